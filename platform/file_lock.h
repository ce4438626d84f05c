#pragma once
// Advisory locks between runs of the program (windows and command lines, in one process or
// several): a lock file that names its holder, and temporaries that stay locked while they
// are in use, so that the clean-up of one run's leftovers never takes another's live file.
// Locks are the kernel's (flock): released when the holder ends, however it ends, and they
// work on FAT and exFAT sticks.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_system.h"

namespace platform {

enum class LockAttempt {
  kTaken,
  kBusy,    // another holder has it
  kFailed,  // the file could not be made or opened (a missing folder, a read-only stick)
};

// One held lock on an open file. Moving keeps the lock; destruction releases it (and, for a
// lock file, removes the file first, so nothing of it stays once the holder is done).
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  // Windows path of the locked file.
  const std::string& Path() const { return path_; }
  void Release();

 private:
  friend LockAttempt TryLockFile(const FileSystem&, const std::string&, std::string_view,
                                 FileLock&, std::string*);
  friend std::optional<std::string> CreateLockedTemporary(const FileSystem&, const std::string&,
                                                          const std::string&, const std::string&,
                                                          FileLock&, int&);
  FileLock(int fd, std::string path, std::string host, bool removeOnRelease)
      : fd_(fd), path_(std::move(path)), host_(std::move(host)), removeOnRelease_(removeOnRelease) {}
  int fd_ = -1;
  std::string path_;
  std::string host_;
  bool removeOnRelease_ = false;
};

// Takes the lock file at `windowsPath` without waiting, making the file when needed, and
// writes `holder` into it (what and who holds it). kBusy: `current` (when given) receives
// what the holder wrote. The file is removed again when the lock is released.
LockAttempt TryLockFile(const FileSystem& fs, const std::string& windowsPath,
                        std::string_view holder, FileLock& lock, std::string* current = nullptr);

// Creates a new, empty file `prefix` + six random characters + `suffix` in `windowsFolder`,
// exclusively, and keeps it locked until `lock` is released (the file itself stays: its
// owner deletes it). Returns its Windows path; nullopt with `error` (an errno) on failure.
std::optional<std::string> CreateLockedTemporary(const FileSystem& fs,
                                                 const std::string& windowsFolder,
                                                 const std::string& prefix,
                                                 const std::string& suffix, FileLock& lock,
                                                 int& error);

// Deletes the file at `windowsPath` unless a live run holds a lock on it. True when it is
// gone (also when it was gone already).
bool DeleteIfUnlocked(const FileSystem& fs, const std::string& windowsPath);

// "archiwumkw-cli, proces 1234" for this process: enough for a user to find the other run.
std::string ThisProcessText();

}  // namespace platform
