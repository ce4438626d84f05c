#pragma once
// A walk through a folder and every folder below it, as a search of whole drives needs it:
// each folder is read once, its files are reported before any of its sub-folders is
// entered, symbolic links to folders are never followed, and the walk never enters kernel
// views (/proc, /sys, /dev, /run and any proc-, sysfs- or devtmpfs-like mount), network
// mounts, or the folders of other drives, which are walked as drives of their own.
// Folders that cannot be read are passed over.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace platform {

enum class WalkStep { kContinue, kStop };

class TreeVisitor {
 public:
  virtual ~TreeVisitor() = default;
  // A folder is about to be read: its Windows text, ending with a backslash.
  virtual WalkStep EnterFolder(const std::string& folder) = 0;
  // A file of `folder`: a regular file, or a symbolic link to one; never a folder, a
  // device or a pipe.
  virtual WalkStep File(const std::string& folder, std::string_view name) = 0;
  // Asked between entries; kStop ends the walk at once.
  virtual WalkStep Poll() = 0;
};

struct WalkOptions {
  // Windows folders walked as drives of their own ("E:\"), never entered from this walk.
  std::vector<std::string> otherRoots;
  // Host folders that hold kernel views rather than files.
  std::vector<std::filesystem::path> kernelFolders{"/proc", "/sys", "/dev", "/run"};
  // Where the mounts and their device numbers are read from.
  std::filesystem::path mountInfo = "/proc/self/mountinfo";
};

// Walks `folder` ("C:\", "C:\Zdjęcia\") depth-first, entries in the host's order. Returns
// false when the visitor stopped the walk; a folder that does not exist or cannot be read
// is walked with nothing in it.
bool WalkTree(const FileSystem& fs, std::string_view folder, TreeVisitor& visitor,
              const WalkOptions& options = {});

}  // namespace platform
