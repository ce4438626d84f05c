/*
 * Moves a finished archive onto the stick under a temporary name, which a PartialCopy guard
 * deletes on any exit except success. CopyToStick first checks the free space, then checks that
 * the stick is still the same, writes the copy in 1 MiB pieces and optionally reads it back and
 * compares it. It checks the stick again and renames the copy to its final name. Operating-system
 * errors become BuildFailure with a Polish message, and a stop request becomes BuildStopped; the
 * guard's destructor cleans up on either.
 */
#include "create/stick_copy.h"

#include <algorithm>
#include <span>
#include <vector>

#include "create/stick_target.h"
#include "model/kwplus.h"
#include "platform/file.h"
#include "platform/win_error.h"

namespace kw {
namespace {

// 1 MiB per read; progress is reported and a stop is checked after each piece.
constexpr std::size_t kPiece = 1 << 20;

std::string Megabytes(std::uint64_t bytes) {
  // FormatMegabytes is given kilobytes here, as in the missing-files report.
  return KWPlus::FormatMegabytes(static_cast<std::int64_t>(bytes / 1024)) + " MB";
}

void ReportPercent(PipelineFace& face, std::uint64_t done, std::uint64_t total) {
  // An empty source counts as 100%; 512 KiB done of 2 MiB gives 25.
  face.ItemProgress(total == 0 ? 100 : static_cast<int>(done * 100 / total));
}

std::string WriteFailure(const platform::OsError& e) {
  // A full disk gets its own message; any other error cites the system's text.
  if (e.WinErrorCode() == platform::kErrorDiskFull) {
    return "Na pamięci lub dysku USB zabrakło miejsca podczas kopiowania archiwum.";
  }
  return std::string("Nie można zapisać archiwum na pamięci lub dysku USB (") + e.what() + ").";
}

// Deletes the partial copy unless it was renamed into place.
class PartialCopy {
 public:
  PartialCopy(platform::FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  ~PartialCopy() {
    // Runs when a throw unwinds past the guard, including BuildStopped; the result of the delete
    // is ignored.
    if (!kept_) (void)fs_.DeleteFile(path_);
  }
  PartialCopy(const PartialCopy&) = delete;
  PartialCopy& operator=(const PartialCopy&) = delete;
  const std::string& Path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  platform::FileSystem& fs_;
  std::string path_;
  bool kept_ = false;
};

void Copy(platform::FileSystem& fs, const std::string& from, const PartialCopy& partial,
          std::uint64_t total, PipelineFace& face) {
  platform::File in = platform::File::Open(from, platform::OpenMode::kRead, fs);
  platform::File out;
  try {
    out = platform::File::Open(partial.Path(), platform::OpenMode::kCreate, fs);
  } catch (const platform::OsError& e) {
    throw BuildFailure(WriteFailure(e));
  }
  std::vector<std::byte> buffer(kPiece);
  std::uint64_t done = 0;
  try {
    for (;;) {
      const std::size_t n = in.Read(buffer);
      // A read of 0 bytes ends the file.
      if (n == 0) break;
      out.Write(std::span(buffer.data(), n));
      done += n;
      ReportPercent(face, done, total);
      // The throw unwinds through CopyToStick, where PartialCopy deletes what was written.
      if (face.ShouldStop()) throw BuildStopped();
    }
    // Flush, then drop the cached pages, so the read-back reaches the device; Close stays inside
    // the try, so its error counts as a write failure.
    out.Flush();
    out.DropCachedPages();
    out.Close();
  } catch (const platform::OsError& e) {
    throw BuildFailure(WriteFailure(e));
  }
  in.DropCachedPages();
}

// Reads the copy back from the device and compares it with the original, piece by piece.
void Verify(platform::FileSystem& fs, const std::string& from, const std::string& copy,
            std::uint64_t total, PipelineFace& face) {
  const std::string mismatch =
      "Kopia archiwum na pamięci lub dysku USB różni się od utworzonego archiwum "
      "(nośnik może być uszkodzony).";
  try {
    platform::File a = platform::File::Open(from, platform::OpenMode::kRead, fs);
    platform::File b = platform::File::Open(copy, platform::OpenMode::kRead, fs);
    // Drops the copy's cached pages before reading, so its contents come from the device.
    b.DropCachedPages();
    // Different sizes fail before any reading.
    if (b.Size() != a.Size()) throw BuildFailure(mismatch);
    std::vector<std::byte> x(kPiece);
    std::vector<std::byte> y(kPiece);
    std::uint64_t done = 0;
    for (;;) {
      const std::size_t n = a.Read(x);
      const std::size_t m = b.Read(y);
      // The comparison comes before the end test, so one file ending while the other still yields
      // bytes is a mismatch.
      if (n != m || !std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin())) {
        throw BuildFailure(mismatch);
      }
      if (n == 0) break;
      done += n;
      ReportPercent(face, done, total);
      if (face.ShouldStop()) throw BuildStopped();
    }
    b.DropCachedPages();
  } catch (const platform::OsError& e) {
    throw BuildFailure(std::string("Nie można odczytać kopii archiwum z pamięci lub dysku USB (") +
                       e.what() + ").");
  }
}

}  // namespace

void CopyToStick(platform::FileSystem& fs, const std::string& from, const std::string& to,
                 const std::string& partial, const StickTarget& stick, PipelineFace& face,
                 const StickCopyOptions& options) {
  const std::optional<platform::FileInfo> source = fs.Stat(from);
  if (!source) throw BuildFailure("Nie można odczytać utworzonego archiwum " + from + ".");
  const std::uint64_t total = source->size;
  // Keeps the trailing backslash: "E:\KW\a.zip" gives "E:\KW\"; a path with no backslash gives an
  // empty string.
  const std::string folder = to.substr(0, to.find_last_of('\\') + 1);
  fs.InvalidateCache();
  std::optional<std::uint64_t> free;
  // The hook replaces the file system's query.
  if (options.freeSpace) {
    free = options.freeSpace(folder);
  } else if (auto space = fs.FreeSpace(folder); space && space->totalBytes > 0) {
    // A file system that reports no size at all (some FUSE drivers do) says nothing about
    // its free space either; the copy itself finds out when the stick is full.
    free = space->freeBytes;
  }
  // Unknown free space skips the check; 30 MB to copy with 20 MB free fails here.
  if (free && *free < total) {
    throw BuildFailure("Za mało wolnego miejsca na pamięci lub dysku USB: archiwum zajmuje " +
                       Megabytes(total) + ", a wolne jest " + Megabytes(*free) + ".");
  }

  // Created after the space check, so a refusal there deletes nothing.
  PartialCopy copy(fs, partial);
  face.Status("Kopiowanie archiwum na pamięć lub dysk USB");
  stick.Check();
  Copy(fs, from, copy, total, face);
  // Runs after the flush and before the read-back.
  if (options.afterCopy) options.afterCopy(copy.Path());
  if (options.verify) {
    face.Status("Sprawdzanie kopii archiwum");
    Verify(fs, from, copy.Path(), total, face);
  }
  // The copy was written through an open file, which follows a stick unmounted meanwhile;
  // the name it gets must be on the same stick.
  stick.Check();
  if (!fs.MoveFile(copy.Path(), to)) {
    throw BuildFailure("Nie można nadać kopii archiwum jej nazwy na pamięci lub dysku USB "
                       "(błąd systemu " + std::to_string(fs.LastError()) + ").");
  }
  // Marks the guard only after a successful rename, so its destructor does not delete the partial
  // name.
  copy.Keep();
}

}  // namespace kw
