/*
 * Wraps a POSIX file descriptor opened through a FileSystem's mapping of Windows paths to host
 * paths. A File is move-only and owns its descriptor, which is closed by Close or the destructor.
 * Every operation first throws an invalid-handle error on a closed File, then turns a failing
 * system call into an OsError that carries both a Windows code (WinErrorFromErrno) and the errno.
 * Open maps OpenMode to open flags, refines errno into the codes Windows would give, and reports
 * files it created back to the FileSystem through NoteCreated.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host_file.h"
#include "platform/win_error.h"

namespace platform {
namespace {

// The message is "what: strerror text"; the Windows code comes from WinErrorFromErrno, and the
// errno is kept alongside it.
[[noreturn]] void Throw(const std::string& what, int err) {
  throw OsError(what + ": " + std::strerror(err), WinErrorFromErrno(err), err);
}

[[noreturn]] void ThrowClosed() {
  throw OsError("The file is not open", kErrorInvalidHandle, EBADF);
}

}  // namespace

File File::Open(std::string_view windowsPath, OpenMode mode, FileSystem& fs) {
  const std::string shown(windowsPath);
  const auto host = fs.ToHost(windowsPath);
  if (!host) {
    // The code is the FileSystem's LastError when one is set, and path-not-found otherwise.
    throw OsError("Cannot open \"" + shown + "\": the path has no drive on this computer",
                  fs.LastError() == kErrorSuccess ? kErrorPathNotFound : fs.LastError());
  }
  int flags = 0;
  switch (mode) {
    case OpenMode::kRead: flags = O_RDONLY; break;
    case OpenMode::kReadWrite: flags = O_RDWR; break;
    case OpenMode::kCreate: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    // With O_CREAT|O_EXCL, anything already at the name fails with EEXIST, which is reported below
    // as kErrorFileExists.
    case OpenMode::kCreateNew: flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
  }
  int err = 0;
  // The 0666 mode is further reduced by the process umask.
  detail::Descriptor fd = detail::OpenRegularFile(host->native(), flags, 0666, err);
  if (!fd.valid()) {
    std::uint32_t code = WinErrorFromErrno(err);
    std::string why = std::strerror(err);
    struct stat st {};
    // The path is stat'ed after the failure to tell the cases apart. ENOENT with an existing entry
    // that is not a regular file is treated as a special file.
    const bool present = ::stat(host->c_str(), &st) == 0;
    if (err == ENOENT && present && !S_ISREG(st.st_mode)) {
      // A FIFO, socket or device: never a file here; creating one in its place is refused.
      why = "it is not a regular file";
      code = mode == OpenMode::kCreate || mode == OpenMode::kCreateNew ? kErrorAccessDenied
                                                                      : kErrorFileNotFound;
    } else if (err == ENOENT && !std::filesystem::is_directory(host->parent_path())) {
      code = kErrorPathNotFound;
    } else if (err == EEXIST) {
      code = kErrorFileExists;
    } else if (err == EISDIR) {
      why = "it is a folder";
      code = kErrorAccessDenied;
    }
    throw OsError("Cannot open \"" + shown + "\": " + why, code, err);
  }
  // Release hands the descriptor from Descriptor to File, so only one of them closes it.
  File file(fd.Release());
  // Files are only noted after a successful open; kCreate notes the file even when it already
  // existed and was truncated.
  if (mode == OpenMode::kCreate || mode == OpenMode::kCreateNew) fs.NoteCreated(*host);
  return file;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// The source gets -1, so its destructor closes nothing and IsOpen reports false.
File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The current descriptor is closed before taking the other's; self-move is skipped so it is
    // not closed under itself.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::size_t File::Read(std::span<std::byte> buffer) {
  if (fd_ < 0) ThrowClosed();
  const long long n = detail::ReadFull(fd_, buffer.data(), buffer.size());
  // errno is read straight after ReadFull's negative result, before anything else can change it.
  if (n < 0) Throw("Read failed", errno);
  return static_cast<std::size_t>(n);
}

void File::Write(std::span<const std::byte> data) {
  if (fd_ < 0) ThrowClosed();
  if (const int err = detail::WriteAll(fd_, data.data(), data.size())) Throw("Write failed", err);
}

void File::Seek(std::uint64_t offset) {
  if (fd_ < 0) ThrowClosed();
  // off_t is signed, so a larger offset would turn negative; it is refused with invalid-parameter
  // instead.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    throw OsError("Seek beyond the largest file offset", kErrorInvalidParameter, EINVAL);
  }
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) Throw("Seek failed", errno);
}

std::uint64_t File::Position() const {
  if (fd_ < 0) ThrowClosed();
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) Throw("Cannot tell the file position", errno);
  return static_cast<std::uint64_t>(at);
}

std::uint64_t File::Size() const {
  if (fd_ < 0) ThrowClosed();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Throw("Cannot tell the file size", errno);
  return static_cast<std::uint64_t>(st.st_size);
}

void File::Truncate(std::uint64_t size) {
  if (fd_ < 0) ThrowClosed();
  if (size > static_cast<std::uint64_t>(INT64_MAX)) {
    throw OsError("Size beyond the largest file offset", kErrorInvalidParameter, EINVAL);
  }
  int rc = 0;
  // An ftruncate interrupted by a signal is retried until it succeeds or fails for another reason.
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) Throw("Cannot set the file size", errno);
}

void File::Flush() {
  if (fd_ < 0) ThrowClosed();
  if (::fsync(fd_) != 0) Throw("Cannot write the file to the device", errno);
}

void File::AllowExecute() {
  if (fd_ < 0) ThrowClosed();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Throw("Cannot read the file's permissions", errno);
  // Permission bits including setuid, setgid and sticky are kept. E.g. 0644 -> 0755, 0600 -> 0700,
  // 0640 -> 0750.
  mode_t mode = st.st_mode & 07777;
  mode |= S_IXUSR;
  if (mode & S_IRGRP) mode |= S_IXGRP;
  if (mode & S_IROTH) mode |= S_IXOTH;
  if (const int err = detail::SetModeIfKept(fd_, mode); err != 0) {
    Throw("Cannot make the file executable", err);
  }
}

void File::DropCachedPages() {
  // Offset 0 with length 0 covers the whole file; the result is discarded.
  if (fd_ < 0) ThrowClosed();
  (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
}

void File::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // The field is cleared before close, so even when this throws the File counts as closed and the
  // destructor does not close the descriptor again. EINTR is not thrown.
  fd_ = -1;
  // Some file systems (NFS, FUSE) report a failed write only here.
  if (::close(fd) != 0 && errno != EINTR) Throw("Closing the file failed", errno);
}

}  // namespace platform
