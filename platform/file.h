#pragma once
// An open file addressed by a Windows path: read, write, seek, truncate, flush.
// Failures throw OsError with the Windows error code.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/file_system.h"

namespace platform {

enum class OpenMode {
  kRead,           // existing file, read only
  kReadWrite,      // existing file
  kCreate,         // create or truncate, read and write
  kCreateNew,      // fails when the file exists
};

class File {
 public:
  File() = default;
  static File Open(std::string_view windowsPath, OpenMode mode,
                   FileSystem& fs = DefaultFileSystem());
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const noexcept { return fd_ >= 0; }
  std::size_t Read(std::span<std::byte> buffer);  // fewer bytes only at the end
  void Write(std::span<const std::byte> data);    // all or throw (disk full: kErrorDiskFull)
  void Seek(std::uint64_t offset);
  std::uint64_t Position() const;
  std::uint64_t Size() const;
  void Truncate(std::uint64_t size);
  void Flush();  // to the device (fsync)
  // Gives the open file the execute permission wherever it may be read (the owner's always);
  // through the descriptor, so no link is followed. A file system that keeps no permissions
  // is no error.
  void AllowExecute();
  // Asks the system to forget the file's cached pages (written ones must be flushed first),
  // so that the next read comes from the device. Advice only: no error when it is ignored.
  void DropCachedPages();
  void Close();

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace platform
