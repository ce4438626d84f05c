#include "platform/host_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/win_error.h"

namespace platform::detail {
namespace {

// A temporary file removed again unless it was renamed into place.
class Temporary {
 public:
  explicit Temporary(std::string path) : path_(std::move(path)) {}
  ~Temporary() {
    if (!kept_) ::unlink(path_.c_str());
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  const std::string& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Renames without replacing an existing target, on file systems that cannot refuse for us
// too. 0 or an errno.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A hard link fails on an existing name; the temporary goes, the link stays.
  if (::link(from.c_str(), to.c_str()) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  // Nor hard links (FAT): check, then rename; a race here can only replace a file made in
  // the same instant.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

int Descriptor::Close() noexcept {
  const int fd = Release();
  if (fd < 0) return 0;
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

int WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

long long ReadFull(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

Descriptor OpenRegularFile(const std::string& path, int flags, mode_t mode, int& error,
                           struct stat* st) {
  error = 0;
  Descriptor fd;
  do {
    fd = Descriptor(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode));
  } while (!fd.valid() && errno == EINTR);
  if (!fd.valid()) {
    // A FIFO without a reader refuses a non-blocking open for writing: not a file either.
    error = errno == ENXIO ? ENOENT : errno;
    return fd;
  }
  struct stat own {};
  if (::fstat(fd.get(), &own) != 0) {
    error = errno;
    return Descriptor();
  }
  if (!S_ISREG(own.st_mode)) {
    error = S_ISDIR(own.st_mode) ? EISDIR : ENOENT;
    return Descriptor();
  }
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    error = errno;
    return Descriptor();
  }
  if (st != nullptr) *st = own;
  return fd;
}

void SyncFolder(const std::string& folder) {
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)::fsync(dir.get());
}

namespace {
// Only a temporary of ours is ever changed here, so EPERM means the file system cannot
// hold the mode, not that someone else owns the file.
bool NotKept(int err) {
  return err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EPERM;
}
}  // namespace

int SetModeIfKept(int fd, mode_t mode) {
  if (::fchmod(fd, mode) == 0 || NotKept(errno)) return 0;
  return errno;
}

int SetTimesIfKept(int fd, const struct timespec times[2]) {
  if (::futimens(fd, times) == 0 || NotKept(errno)) return 0;
  return errno;
}

int ReplaceFile(const std::string& target, mode_t mode, const std::function<int(int fd)>& fill,
                bool noReplace) {
  const std::string folder = FolderOf(target);
  // The program's one pattern for temporaries ("~kw" ... ".tmp"): a killed run's leftover
  // is recognised and removed by the next run.
  std::string pattern = folder + "/~kwXXXXXX.tmp";
  Descriptor out(::mkostemps(pattern.data(), 4, O_CLOEXEC));
  if (!out.valid()) return errno;
  Temporary temporary(pattern);
  if (const int err = fill(out.get())) return err;
  // mkstemp makes the file private; it takes the mode asked for.
  if (const int err = SetModeIfKept(out.get(), mode)) return err;
  // Windows writes through to removable drives (quick removal), so a file is on the stick
  // when the call returns; here that takes a flush. It also keeps a crash right after the
  // rename from leaving an empty file where the old one was (FAT keeps no journal).
  if (::fsync(out.get()) != 0) return errno;
  if (const int err = out.Close()) return err;
  if (noReplace) {
    if (const int err = RenameNoReplace(temporary.path(), target)) return err;
  } else if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
    return errno;
  }
  temporary.Keep();
  SyncFolder(folder);
  return 0;
}

std::uint32_t CopyThroughTemporary(const std::string& source, const struct stat& sourceStat,
                                   const std::string& folder, const std::string& name,
                                   bool failIfExists) {
  int error = 0;
  Descriptor in = OpenRegularFile(source, O_RDONLY, 0, error);
  if (!in.valid()) return WinErrorFromErrno(error);
  const std::string target = folder + (folder.back() == '/' ? "" : "/") + name;
  const int err = ReplaceFile(
      target, sourceStat.st_mode & 07777,
      [&](int out) {
        std::vector<std::byte> buffer(1 << 18);
        for (;;) {
          const long long n = ReadFull(in.get(), buffer.data(), buffer.size());
          if (n < 0) return errno;
          if (n == 0) break;
          if (const int e = WriteAll(out, buffer.data(), static_cast<std::size_t>(n))) return e;
        }
        const std::array<timespec, 2> times{sourceStat.st_atim, sourceStat.st_mtim};
        return SetTimesIfKept(out, times.data());
      },
      failIfExists);
  if (err == 0) return kErrorSuccess;
  if (err == EEXIST && failIfExists) return kErrorFileExists;
  // The folder itself missing.
  if (err == ENOENT || err == ENOTDIR) return kErrorPathNotFound;
  return WinErrorFromErrno(err);
}

}  // namespace platform::detail
