#pragma once
// The POSIX file helpers the platform's file functions share: a descriptor guard, whole
// reads and writes, opening that never blocks and admits only regular files, and replacing
// a file through a temporary beside it so that a failure never leaves half a file.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::detail {

// Owns one file descriptor; closes it unless released.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  int Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and reports the close error (some file systems report failed writes only
  // here); 0 or the errno.
  [[nodiscard]] int Close() noexcept;

 private:
  int fd_;
};

// Writes every byte; returns 0 or the errno of the failure (a write of nothing: ENOSPC).
[[nodiscard]] int WriteAll(int fd, const void* data, std::size_t size);
// Reads until `size` bytes or the end; returns the count, or -1 with errno set.
[[nodiscard]] long long ReadFull(int fd, void* data, std::size_t size);

// Opens `path` (flags as for open(2), O_CLOEXEC and O_NOCTTY added) without blocking: a FIFO
// or a device in a file's place can neither hang the caller nor be read as a file. Anything
// but a regular file is refused with ENOENT (a folder with EISDIR); `st`, when given,
// receives the file's status. The descriptor blocks again once open.
Descriptor OpenRegularFile(const std::string& path, int flags, mode_t mode, int& error,
                           struct stat* st = nullptr);

// True when `mode` describes something the file functions treat as existing: a regular
// file or a folder (FIFOs, sockets and devices are none of theirs).
inline bool IsFileOrFolder(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

// Flushes a folder's entries to the device (after a rename into it). Best effort.
void SyncFolder(const std::string& folder);

// Give an open file a mode or times. A file system that keeps none (FAT through a FUSE
// driver answers ENOSYS, the kernel's FAT driver EPERM for modes it cannot hold) is not an
// error: the file is written all the same. Return 0 or the errno of a real failure.
[[nodiscard]] int SetModeIfKept(int fd, mode_t mode);
[[nodiscard]] int SetTimesIfKept(int fd, const struct timespec times[2]);

// Creates `target` anew: `fill` writes the content into a temporary file in the target's
// folder (returning 0 or an errno), which then gets `mode`, is flushed to the device and is
// renamed over the target, and the folder is flushed too. With `noReplace` an existing
// target is never replaced (EEXIST). Returns 0 or an errno; the temporary never stays.
[[nodiscard]] int ReplaceFile(const std::string& target, mode_t mode,
                              const std::function<int(int fd)>& fill, bool noReplace = false);

// Copies `source` (whose stat is `sourceStat`) to folder/name through ReplaceFile with the
// source's permissions and modification time. Returns 0 or a Windows error code.
std::uint32_t CopyThroughTemporary(const std::string& source, const struct stat& sourceStat,
                                   const std::string& folder, const std::string& name,
                                   bool failIfExists);

}  // namespace platform::detail
