#pragma once
// Which folder a Windows path names, as the host knows it: its device and its place on it.
// A folder that vanished with its stick, or was made anew at the same path (another stick
// mounted there, the folder removed and made again), has another identity or none.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file_system.h"

namespace platform {

struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Birth time where the file system keeps one (inode numbers are reused); 0 otherwise.
  std::int64_t bornSeconds = 0;
  std::uint32_t bornNanoseconds = 0;
  bool operator==(const FolderIdentity&) const = default;
};

// nullopt when the path names no folder now (missing, a file, unreachable).
std::optional<FolderIdentity> IdentityOfFolder(const FileSystem& fs, std::string_view windowsPath);

}  // namespace platform
