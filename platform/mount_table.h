#pragma once
// The host's mount table (/proc/self/mounts): which mount holds a path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MountEntry {
  std::string source;      // "/dev/sdb1", "//server/share", "tmpfs"
  std::string mountPoint;  // unescaped ("\040" is a space)
  std::string type;        // "vfat", "ext4", "cifs", "fuse.sshfs"
};

// A mount as /proc/self/mountinfo gives it: the device number its files carry in st_dev.
struct MountDevice {
  unsigned major = 0;
  unsigned minor = 0;
  std::string mountPoint;  // unescaped
  std::string type;        // "proc", "ext4", "fuse.sshfs"
};

// Kinds of file system by their mount type.
bool IsNetworkFileSystem(std::string_view type);  // nfs, cifs, sshfs, 9p, ...
bool IsRamFileSystem(std::string_view type);      // tmpfs, ramfs
bool IsDiscFileSystem(std::string_view type);     // iso9660, udf
bool IsKernelView(std::string_view type);         // proc, sysfs, devtmpfs, cgroup, ...

// One entry per well-formed line; malformed lines are passed over.
std::vector<MountEntry> ParseMountTable(std::string_view text);
std::vector<MountEntry> ReadMountTable(const std::filesystem::path& file);
// The same for the mountinfo form, which also names each mount's device number.
std::vector<MountDevice> ParseMountInfo(std::string_view text);
std::vector<MountDevice> ReadMountInfo(const std::filesystem::path& file);

// The mount with the longest mount point holding `hostPath` (an absolute path without
// symbolic links); of equal mount points the later one, which hides the earlier.
std::optional<MountEntry> MountHolding(const std::vector<MountEntry>& table,
                                       const std::filesystem::path& hostPath);

}  // namespace platform
