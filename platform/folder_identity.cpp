/*
 * Identifies the folder a Windows path names right now, by device, inode and, where the host
 * reports it, birth time. Cached listings are dropped first, so a replaced or remounted folder is
 * resolved afresh.
 */
#include "platform/folder_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

std::optional<FolderIdentity> IdentityOfFolder(const FileSystem& fs, std::string_view windowsPath) {
  fs.InvalidateCache();
  const std::optional<std::filesystem::path> host = fs.ToHost(windowsPath);
  if (!host) return std::nullopt;
  struct statx st {};
  if (::statx(AT_FDCWD, host->c_str(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0 ||
      !S_ISDIR(st.stx_mode)) {
    return std::nullopt;
  }
  FolderIdentity id;
  // Packs the major number into the high 32 bits and the minor into the low 32, so distinct
  // devices give distinct values.
  id.device = (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
  id.inode = st.stx_ino;
  if (st.stx_mask & STATX_BTIME) {
    id.bornSeconds = st.stx_btime.tv_sec;
    id.bornNanoseconds = st.stx_btime.tv_nsec;
  }
  return id;
}

}  // namespace platform
