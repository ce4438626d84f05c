// Reading and writing INI files on host paths with POSIX calls.
#include "platform/ini_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

#include "platform/host_file.h"

namespace platform {
namespace {

using detail::Descriptor;

// A real descriptor's [Ogolne] section is a few kilobytes; a stray file of that name may be
// any size. The section reader stops here, so such a file cannot hold up the catalogue.
constexpr std::size_t kSectionReadLimit = 1 << 20;

// Appends up to `want` bytes; false on a read error. `atEnd` set at end of file.
bool ReadMore(int fd, std::string& buffer, std::size_t want, bool& atEnd) {
  const std::size_t old = buffer.size();
  buffer.resize(old + want);
  const long long got = detail::ReadFull(fd, buffer.data() + old, want);
  if (got < 0) {
    buffer.resize(old);
    return false;
  }
  buffer.resize(old + static_cast<std::size_t>(got));
  atEnd = static_cast<std::size_t>(got) < want;
  return true;
}

// Opens the file to read, never blocking on a FIFO. `exists` tells a missing file from one
// that is there but cannot be read as a file.
Descriptor OpenToRead(const std::filesystem::path& host, bool& exists, struct stat& st) {
  int error = 0;
  Descriptor fd = detail::OpenRegularFile(host.native(), O_RDONLY, 0, error, &st);
  struct stat any {};
  exists = fd.valid() || ((error != ENOENT || ::stat(host.c_str(), &any) == 0) &&
                          error != ENOTDIR);
  return fd;
}

void CheckComplete(const IniDocument& doc) {
  if (doc.IsPartial()) {
    throw std::logic_error("An INI text read up to one section cannot be saved");
  }
}

// The profile functions refuse to change a read-only file (or anything but a file); a
// missing file may be made.
bool MayWrite(const std::filesystem::path& host, bool& exists, mode_t& mode) {
  struct stat st {};
  exists = ::stat(host.c_str(), &st) == 0;
  if (!exists) return true;
  mode = st.st_mode & 07777;
  return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0;
}

}  // namespace

IniDocument LoadIni(const std::filesystem::path& host, bool* unreadable) {
  bool exists = false;
  struct stat st {};
  IniDocument doc;
  Descriptor fd = OpenToRead(host, exists, st);
  bool failed = exists && !fd.valid();
  if (fd.valid()) {
    std::string bytes;
    bool atEnd = false;
    // The size is a hint only: the loop reads to the end whatever it is now.
    std::size_t chunk = static_cast<std::size_t>(st.st_size) + 1;
    while (!atEnd && !failed) {
      failed = !ReadMore(fd.get(), bytes, chunk, atEnd);
      chunk = 64 * 1024;
    }
    if (!failed) doc = IniDocument::Parse(bytes);
  }
  if (unreadable != nullptr) *unreadable = failed;
  return doc;
}

IniDocument LoadIniSection(const std::filesystem::path& host, std::string_view section) {
  bool exists = false;
  struct stat st {};
  Descriptor fd = OpenToRead(host, exists, st);
  if (!fd.valid()) return {};
  std::string bytes;
  bool atEnd = false;
  // A descriptor's [Ogolne] section fits in the first piece; the pieces double so that a
  // section that does not end early costs linear time.
  std::size_t chunk = 4096;
  for (;;) {
    if (!ReadMore(fd.get(), bytes, chunk, atEnd)) return {};
    bool complete = false;
    IniDocument doc = IniDocument::ParseSection(bytes, section, atEnd, complete);
    // At the limit, the whole lines read so far are all there is.
    if (complete || bytes.size() >= kSectionReadLimit) return doc;
    chunk = std::min(bytes.size(), kSectionReadLimit - bytes.size());
  }
}

bool SaveIni(const std::filesystem::path& host, const IniDocument& doc) {
  CheckComplete(doc);
  bool exists = false;
  mode_t mode = 0;
  if (!MayWrite(host, exists, mode)) return false;
  const std::string bytes = doc.Serialize();
  int error = 0;
  Descriptor fd = detail::OpenRegularFile(host.native(), O_WRONLY | O_CREAT | O_TRUNC, 0666, error);
  if (!fd.valid()) return false;
  if (detail::WriteAll(fd.get(), bytes.data(), bytes.size()) != 0) return false;
  return fd.Close() == 0;
}

bool SaveIniAtomically(const std::filesystem::path& host, const IniDocument& doc) {
  CheckComplete(doc);
  bool exists = false;
  mode_t mode = 0644;
  if (!MayWrite(host, exists, mode)) return false;
  const std::string bytes = doc.Serialize();
  const int error = detail::ReplaceFile(host.native(), mode, [&](int fd) {
    return detail::WriteAll(fd, bytes.data(), bytes.size());
  });
  if (error == 0) return true;
  // A folder that refuses new files may still hold a file that can be written: Windows
  // writes such a file in place, and so do we.
  if (exists && (error == EACCES || error == EPERM)) return SaveIni(host, doc);
  return false;
}

}  // namespace platform
