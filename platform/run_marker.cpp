/*
 * Creates a uniquely named lock file in a folder, holds an exclusive flock on it while the object
 * lives, and lets any run test another's marker by trying that lock. The constructor sweeps stale
 * markers through RunIsAlive before creating its own; the destructor deletes the file before
 * closing the descriptor that holds the lock.
 */
#include "platform/run_marker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/random.h"
#include "platform/win_error.h"

namespace platform {
namespace {

std::string Folder(std::string_view folder) {
  std::string out(folder);
  // An empty folder stays empty, so marker paths are then just the prefix and ID.
  if (!out.empty() && out.back() != '\\') out += '\\';
  return out;
}

std::string NewId() {
  std::array<std::byte, 4> bytes{};
  SecureRandomBytes(bytes);
  std::string id;
  for (std::byte b : bytes) {
    char hex[3];
    // Each byte becomes two digits, so four bytes give eight; 0x0A gives "0A".
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(b));
    id += hex;
  }
  return id;
}

// Locks the open marker without waiting; true when this process now holds it.
bool TryLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace

RunMarker::RunMarker(std::string_view folder, std::string_view prefix, FileSystem& fs) : fs_(fs) {
  const std::string base = Folder(folder);
  (void)fs_.CreateDirectories(base);
  // Markers of killed runs are swept first, so they never pile up.
  const std::string pattern = base + std::string(prefix) + "*.lock";
  for (const FileInfo& f : fs_.FindFiles(pattern)) {
    if (f.attributes & kAttrDirectory) continue;
    const std::string& name = f.name;
    // ".lock" is five characters, so this leaves a non-empty ID: prefix "run" and
    // "runAB12CD34.lock" give "AB12CD34".
    if (name.size() <= prefix.size() + 5) continue;
    (void)RunIsAlive(base, prefix, name.substr(prefix.size(), name.size() - prefix.size() - 5),
                     fs_);
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    id_ = NewId();
    path_ = base + std::string(prefix) + id_ + ".lock";
    const auto host = fs_.ToHost(path_);
    if (!host) throw OsError("Cannot create \"" + path_ + "\": no such drive", kErrorPathNotFound);
    // O_EXCL makes a name clash fail with EEXIST instead of reusing another run's file, so a new
    // ID is drawn; 16 clashes in a row raise kErrorFileExists.
    const int fd = ::open(host->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      const int err = errno;
      throw OsError("Cannot create \"" + path_ + "\": " + std::strerror(err),
                    WinErrorFromErrno(err), err);
    }
    fs_.NoteCreated(*host);
    // A refused lock on a file just created leaves no marker behind: it is closed and deleted
    // before the error is raised.
    if (!TryLock(fd)) {
      const int err = errno;
      ::close(fd);
      (void)fs_.DeleteFile(path_);
      throw OsError("Cannot lock \"" + path_ + "\": " + std::strerror(err),
                    WinErrorFromErrno(err), err);
    }
    fd_ = fd;
    return;
  }
  throw OsError("Cannot create a run marker in \"" + base + "\"", kErrorFileExists);
}

RunMarker::~RunMarker() {
  // Deleted while still locked, so no other run can take it for a dead one's and race us.
  (void)fs_.DeleteFile(path_);
  if (fd_ >= 0) ::close(fd_);
}

bool RunIsAlive(std::string_view folder, std::string_view prefix, std::string_view id,
                FileSystem& fs) {
  const std::string path = Folder(folder) + std::string(prefix) + std::string(id) + ".lock";
  const auto host = fs.ToHost(path);
  if (!host) return false;
  // Without O_CREAT a missing marker means not alive, and nothing is created.
  const int fd = ::open(host->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // flock locks belong to the open file description, so a lock held by any live run, this process
  // included through another descriptor, refuses this one.
  if (!TryLock(fd)) {
    ::close(fd);
    return true;
  }
  (void)fs.DeleteFile(path);  // a run that is gone: its marker goes too
  ::close(fd);
  return false;
}

}  // namespace platform
