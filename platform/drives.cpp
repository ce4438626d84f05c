/*
 * Answers Windows-style questions about drives (type, volume label, USB) from the Linux mount
 * table and block-device information, and gives drive letters to removable mounts. VolumeOf is the
 * shared path behind TypeOf, VolumeLabel and IsOnUsbBus. It parses the Windows path, checks that
 * its drive is mapped to an existing folder, converts the path to a host path and canonicalizes
 * it, then finds the mount that holds it and names the mount's block device. Each step stops early
 * and leaves the later fields empty. SystemRoots give the places the mount table and device trees
 * are read from; both are re-read on every query.
 */
#include "platform/drives.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "platform/block_device.h"
#include "platform/mount_table.h"
#include "platform/windows_path.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// "\\server\share\..." and "\\?\UNC\server\share\...", which name no drive letter.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "\\srv\s" qualifies, and so does "\\?\UNC\srv\s" (index 2 is '?', characters 4-6 are "UNC",
// index 7 is a separator). "\\?\C:\x" and "\\.\..." device paths do not.
bool IsUncPath(std::string_view path) {
  if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
  if (path.size() >= 8 && path[2] == '?' && path.substr(4, 3) == "UNC" && IsSeparator(path[7])) {
    return true;
  }
  return path[2] != '?' && path[2] != '.';
}

}  // namespace

struct DriveInfo::Volume {
  // The fields are filled in order, and a later one is set only when the earlier ones are, so a
  // device implies a mount, which implies mapped.
  bool mapped = false;  // the path's drive is mapped and its folder is there
  std::optional<MountEntry> mount;
  std::optional<std::string> device;  // kernel name of the mounted block device
};

std::vector<char> MapRemovableMedia(DriveMap& map, const SystemRoots& roots) {
  std::vector<char> added;
  const BlockDevices devices(roots.sys, roots.dev);
  for (const MountEntry& mount : ReadMountTable(roots.mounts)) {
    // The root mount never gets a letter here.
    if (mount.mountPoint == "/") continue;
    const auto device = devices.FromSource(mount.source);
    if (!device) continue;
    const std::string disk = devices.DiskOf(*device);
    // A mount qualifies when the disk DiskOf gives for it is marked removable, or when the device
    // sits on USB.
    if (!devices.IsRemovable(disk) && !devices.IsOnUsb(*device)) continue;
    const fs::path folder = fs::path(mount.mountPoint).lexically_normal();
    bool mapped = false;
    std::vector<char> letters = map.Letters();
    // A folder that already has a letter, compared in normal form on both sides, gets no second
    // one.
    for (const char letter : letters) mapped = mapped || map.HostFolderOf(letter) == folder;
    if (mapped) continue;
    char free = 0;
    // Takes the first free letter from D to Y; A-C and Z are never handed out here. E.g. with {C,
    // D, Z} taken, E is chosen.
    for (char letter = 'D'; letter <= 'Y' && free == 0; ++letter) {
      if (std::find(letters.begin(), letters.end(), letter) == letters.end()) free = letter;
    }
    // No letter is left, so the remaining mounts stay unmapped.
    if (free == 0) break;
    map.Map(free, folder);
    added.push_back(free);
  }
  return added;
}

DriveInfo::DriveInfo(const FileSystem& fs, SystemRoots roots)
    : fs_(&fs), roots_(std::move(roots)) {}

std::vector<std::string> DriveInfo::LogicalDriveStrings() const {
  std::vector<std::string> roots;
  for (const char letter : fs_->Drives().Letters()) roots.push_back(std::string{letter, ':', '\\'});
  return roots;
}

// On Linux one letter may span many mounts (Z: is the whole host), so the answer is for
// the mount that holds the path itself, not only the drive's own folder.
DriveInfo::Volume DriveInfo::VolumeOf(std::string_view path) const {
  Volume volume;
  const auto parsed = ParseWindowsPath(path);
  if (!parsed) return volume;
  const auto root = fs_->Drives().HostFolderOf(parsed->drive);
  std::error_code ec;
  // A drive with no folder on the host leaves mapped false, which TypeOf reports as kNoRootDir.
  if (!root || !fs::is_directory(*root, ec)) return volume;
  volume.mapped = true;
  const auto host = fs_->ToHost(path);
  if (!host) return volume;
  // This resolves links in the part of the path that exists, so the mount found is the one the
  // data really lives on; a tail that does not exist yet is kept as written.
  const fs::path real = fs::weakly_canonical(*host, ec);
  if (ec) return volume;
  volume.mount = MountHolding(ReadMountTable(roots_.mounts), real);
  if (!volume.mount) return volume;
  const BlockDevices devices(roots_.sys, roots_.dev);
  volume.device = devices.FromSource(volume.mount->source);
  if (!volume.device && volume.mount->source.starts_with("/dev/")) {
    // "/dev/root" and the like name no node: ask by the mount point's device number.
    struct stat st {};
    if (::stat(volume.mount->mountPoint.c_str(), &st) == 0) {
      volume.device = devices.FromNumber(major(st.st_dev), minor(st.st_dev));
    }
  }
  return volume;
}

DriveType DriveInfo::TypeOf(std::string_view path) const {
  // UNC paths are answered as remote without looking at any drive map.
  if (IsUncPath(path)) return DriveType::kRemote;
  const Volume volume = VolumeOf(path);
  if (!volume.mapped) return DriveType::kNoRootDir;
  if (!volume.mount) return DriveType::kUnknown;
  const std::string& type = volume.mount->type;
  // The file system type is checked before the device, so a network, RAM or disc mount is classed
  // by its type even when it has a device.
  if (IsNetworkFileSystem(type)) return DriveType::kRemote;
  if (IsRamFileSystem(type)) return DriveType::kRamDisk;
  if (IsKernelView(type)) return DriveType::kUnknown;
  if (IsDiscFileSystem(type)) return DriveType::kCdRom;
  if (!volume.device) {
    // Local storage whose device we cannot name (overlay, ZFS): a fixed disk to the user.
    return type.starts_with("fuse") ? DriveType::kUnknown : DriveType::kFixed;
  }
  const BlockDevices devices(roots_.sys, roots_.dev);
  const std::string disk = devices.DiskOf(*volume.device);
  // "sr" names optical drives and "zram"/"ram" RAM-backed disks in Linux device naming.
  if (disk.starts_with("sr")) return DriveType::kCdRom;
  if (disk.starts_with("zram") || disk.starts_with("ram")) return DriveType::kRamDisk;
  if (devices.IsRemovable(disk)) return DriveType::kRemovable;
  return DriveType::kFixed;
}

std::optional<std::string> DriveInfo::VolumeLabel(std::string_view path) const {
  const Volume volume = VolumeOf(path);
  if (!volume.mapped || !volume.mount) return std::nullopt;
  // When the mount is known but its device is not, the label is empty rather than absent.
  if (!volume.device) return std::string();
  return BlockDevices(roots_.sys, roots_.dev).Label(*volume.device);
}

bool DriveInfo::IsOnUsbBus(std::string_view path) const {
  const Volume volume = VolumeOf(path);
  if (!volume.device) return false;
  return BlockDevices(roots_.sys, roots_.dev).IsOnUsb(*volume.device);
}

}  // namespace platform
