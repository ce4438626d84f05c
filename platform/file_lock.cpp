/*
 * Provides cross-process locks built on flock over lock files, temporary files held locked from
 * the moment they are made, and deletion of files that nobody holds locked. TryLockFile opens or
 * creates the lock file and takes a non-blocking exclusive lock. It then checks that the name
 * still leads to the same file, since the previous holder may have unlinked it, and writes the
 * holder text. FileLock owns the descriptor; Release unlinks the file while still locked when
 * removeOnRelease_ is set, then closes it. DeleteIfUnlocked proves that nobody holds a file by
 * taking its lock before unlinking it.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/host_file.h"

namespace platform {
namespace {

// Compares device and inode of the open descriptor with whatever the name leads to now; it is
// false when the name is gone or has been replaced by another file.
bool SameFile(int fd, const std::string& host) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::stat(host.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The lock is non-blocking and retried on EINTR; on failure errno is left from flock, and
// TryLockFile reads it.
bool LockNow(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// pread from offset 0 leaves the file position alone. Reading stops at end of file or once the
// text passes 4096 bytes, so it stays under 4096 + 512.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0 || text.size() > 4096) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

}  // namespace

FileLock::~FileLock() { Release(); }

// The source's descriptor becomes -1, so its destructor releases nothing.
FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      host_(std::move(other.host_)),
      removeOnRelease_(other.removeOnRelease_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // A lock already held is released before this object takes over the other's.
    Release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    host_ = std::move(other.host_);
    removeOnRelease_ = other.removeOnRelease_;
  }
  return *this;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  // Removed while still locked: a waiter that opened this file finds it gone once it gets
  // the lock and starts over with a new one, so two holders never meet.
  if (removeOnRelease_ && SameFile(fd_, host_)) ::unlink(host_.c_str());
  ::close(fd_);
  fd_ = -1;
}

LockAttempt TryLockFile(const FileSystem& fs, const std::string& windowsPath,
                        std::string_view holder, FileLock& lock, std::string* current) {
  const std::optional<std::filesystem::path> host = fs.ToHost(windowsPath);
  if (!host) return LockAttempt::kFailed;
  const std::string name = host->string();
  // The loop only repeats when the file is replaced under us; after 100 such rounds the result is
  // busy.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int error = 0;
    detail::Descriptor fd = detail::OpenRegularFile(name, O_RDWR | O_CREAT, 0666, error);
    if (!fd.valid()) return LockAttempt::kFailed;
    if (!LockNow(fd.get())) {
      // EWOULDBLOCK means another holder has the lock; its written text is handed back through
      // current.
      if (errno != EWOULDBLOCK) return LockAttempt::kFailed;
      if (current) *current = ReadAll(fd.get());
      return LockAttempt::kBusy;
    }
    // The holder before us removed the file as it let go: ours is a dead name.
    if (!SameFile(fd.get(), name)) continue;
    // Truncating first keeps a shorter holder text from leaving the tail of the previous one.
    if (::ftruncate(fd.get(), 0) != 0 ||
        detail::WriteAll(fd.get(), holder.data(), holder.size()) != 0) {
      ::unlink(name.c_str());
      return LockAttempt::kFailed;
    }
    (void)::fsync(fd.get());
    // removeOnRelease is true, so the lock file disappears when this lock is released.
    lock = FileLock(fd.Release(), windowsPath, name, true);
    return LockAttempt::kTaken;
  }
  return LockAttempt::kBusy;
}

std::optional<std::string> CreateLockedTemporary(const FileSystem& fs,
                                                 const std::string& windowsFolder,
                                                 const std::string& prefix,
                                                 const std::string& suffix, FileLock& lock,
                                                 int& error) {
  const std::optional<std::filesystem::path> folder = fs.ToHost(windowsFolder);
  if (!folder) {
    error = ENOENT;
    return std::nullopt;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    // mkostemps replaces the six X's and keeps the suffix; e.g. prefix "t" and suffix ".zip" make
    // "tXXXXXX.zip".
    std::string pattern = (*folder / (prefix + "XXXXXX" + suffix)).string();
    detail::Descriptor fd(
        ::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
    if (!fd.valid()) {
      error = errno;
      return std::nullopt;
    }
    // A clean-up could take it between its making and our lock; then it is gone, try again.
    if (!LockNow(fd.get()) || !SameFile(fd.get(), pattern)) continue;
    // The file name is the last prefix + 6 + suffix characters of the host path, e.g.
    // "ta1B2c3.zip".
    std::string name = pattern.substr(pattern.size() - prefix.size() - 6 - suffix.size());
    std::string windows = windowsFolder;
    // A backslash is added between folder and name unless the folder already ends with one.
    if (!windows.empty() && windows.back() != '\\') windows += '\\';
    windows += name;
    // removeOnRelease is false, so the temporary file stays after the lock is released.
    lock = FileLock(fd.Release(), windows, pattern, false);
    return windows;
  }
  // EEXIST is reported when every one of the 100 rounds lost its file.
  error = EEXIST;
  return std::nullopt;
}

bool DeleteIfUnlocked(const FileSystem& fs, const std::string& windowsPath) {
  const std::optional<std::filesystem::path> host = fs.ToHost(windowsPath);
  if (!host) return false;
  const std::string name = host->string();
  int error = 0;
  detail::Descriptor fd = detail::OpenRegularFile(name, O_RDONLY, 0, error);
  // A file that is already missing counts as deleted.
  if (!fd.valid()) return error == ENOENT;
  // If another holder has the lock, nothing is deleted; otherwise the file is unlinked while our
  // lock is held.
  if (!LockNow(fd.get())) return false;
  return ::unlink(name.c_str()) == 0 || errno == ENOENT;
}

std::string ThisProcessText() {
  std::string program;
  // Reads the first word of this process's name from /proc/self/comm; the result combines it with
  // the process id.
  std::ifstream("/proc/self/comm") >> program;
  if (program.empty()) program = "archiwumkw";
  return program + ", proces " + std::to_string(::getpid());
}

}  // namespace platform
