/*
 * Checks File and FileSystem against Windows-style paths by mapping drive C to a fresh temporary
 * folder and drive D to /dev through a DriveMap. Every path is resolved without regard to letter
 * case, and each failure arrives as an OsError that carries a Windows error code. The tests cover
 * a full write, seek, read and truncate cycle, the codes for failed opens, a File that is not
 * open, the errno-to-Windows mapping for a full disk, and FIFOs and devices, which must never
 * count as files.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host_file.h"
#include "platform/win_error.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using kw::test::ReadBytes;
using kw::test::TempFolder;

// The span borrows the characters of text and copies nothing, so the text must outlive the span;
// the string literals these tests pass always do.
std::span<const std::byte> Bytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

class FileTest : public ::testing::Test {
 protected:
  FileTest() : fs_(MakeMap()) {}
  DriveMap MakeMap() const {
    DriveMap map;
    map.Map('C', tmp_.path());
    map.Map('D', "/dev");
    return map;
  }
  // Returns the Windows code of the OsError that File::Open throws, or kErrorSuccess if the open
  // works; a File opened successfully is a temporary and is closed straight away.
  std::uint32_t OpenError(std::string_view path, OpenMode mode) {
    try {
      File::Open(path, mode, fs_);
    } catch (const OsError& e) {
      return e.WinErrorCode();
    }
    return kErrorSuccess;
  }
  // tmp_ must stay declared before fs_: members are built in declaration order, and the
  // constructor's MakeMap reads tmp_.path() to map drive C.
  TempFolder tmp_;
  FileSystem fs_;
};

TEST_F(FileTest, WritesReadsSeeksAndTruncates) {
  tmp_.Folder("Dane");
  // The folder is created as "Dane" but opened as "DANE", so each path component is matched
  // without regard to case; the new file keeps the spelling "Nowy.bin" on the host, as the
  // ReadBytes check below shows.
  File file = File::Open("C:\\DANE\\Nowy.bin", OpenMode::kCreate, fs_);
  file.Write(Bytes("Archiwum KW"));
  EXPECT_EQ(file.Size(), 11u);
  EXPECT_EQ(file.Position(), 11u);
  file.Seek(9);
  std::vector<std::byte> buffer(16);
  // The written text is 11 bytes, so a seek to 9 leaves 2 bytes and a 16-byte read returns 2.
  EXPECT_EQ(file.Read(buffer), 2u) << "fewer bytes only at the end";
  EXPECT_EQ(std::memcmp(buffer.data(), "KW", 2), 0);
  // Truncating to 8 keeps the first 8 bytes, which the host-side read below expects.
  file.Truncate(8);
  file.Flush();
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadBytes(tmp_ / "Dane/Nowy.bin"), "Archiwum");
  EXPECT_TRUE(fs_.FileExists("C:\\dane\\NOWY.BIN")) << "the listing knows the new file";

  File again = File::Open("C:\\dane\\nowy.bin", OpenMode::kReadWrite, fs_);
  // Seeking to Size(), 8 here, makes the next write an append.
  again.Seek(again.Size());
  again.Write(Bytes(" KW"));
  // The move hands the open handle to moved, and closing moved still leaves the appended bytes in
  // the file.
  File moved = std::move(again);
  moved.Close();
  EXPECT_EQ(ReadBytes(tmp_ / "Dane/Nowy.bin"), "Archiwum KW");
}

TEST_F(FileTest, OpenFailuresGiveWindowsCodes) {
  tmp_.File("jest.txt");
  tmp_.Folder("Folder");
  struct Row {
    const char* path;
    OpenMode mode;
    std::uint32_t error;
  };
  // An existing folder opened for reading gives access denied. A path that goes through a file, or
  // uses the unmapped drive Q, gives path not found. A UNC path gives invalid name. kCreateNew
  // finds "jest.txt" even when it is spelled in capitals.
  const Row rows[] = {
      {"C:\\brak.txt", OpenMode::kRead, kErrorFileNotFound},
      {"C:\\Brak\\x.txt", OpenMode::kCreate, kErrorPathNotFound},
      {"C:\\JEST.TXT", OpenMode::kCreateNew, kErrorFileExists},
      {"C:\\folder", OpenMode::kRead, kErrorAccessDenied},
      {"C:\\jest.txt\\x", OpenMode::kCreate, kErrorPathNotFound},
      {"Q:\\x.txt", OpenMode::kRead, kErrorPathNotFound},
      {"\\\\server\\share\\x.txt", OpenMode::kRead, kErrorInvalidName},
  };
  for (const Row& row : rows) EXPECT_EQ(OpenError(row.path, row.mode), row.error) << row.path;
}

TEST_F(FileTest, ClosedFileRefusesWork) {
  // A default-constructed File has no handle: Read reports kErrorInvalidHandle, Size throws, and
  // Close does nothing.
  File file;
  std::vector<std::byte> buffer(4);
  try {
    file.Read(buffer);
    FAIL() << "no exception";
  } catch (const OsError& e) {
    EXPECT_EQ(e.WinErrorCode(), kErrorInvalidHandle);
  }
  EXPECT_THROW(file.Size(), OsError);
  EXPECT_NO_THROW(file.Close());
}

TEST_F(FileTest, FullDiskIsReportedAsDiskFull) {
  // /dev/full is no file for File::Open (see below); its descriptor still shows what a
  // full disk does to a write.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  // WriteAll returns an errno value instead of throwing, which lets the test check both the raw
  // ENOSPC and its Windows translation.
  const int err = detail::WriteAll(fd, "data", 4);
  ::close(fd);
  EXPECT_EQ(err, ENOSPC);
  EXPECT_EQ(WinErrorFromErrno(err), kErrorDiskFull);
}

// A FIFO or a device in a file's place is no file: opening never blocks (a FIFO without a
// writer would wait for ever) and a device is never read as endless or empty data.
TEST_F(FileTest, FifosAndDevicesAreNoFiles) {
  // The FIFO is named *.jpg so that the C:\*.jpg listing below would match it if FIFOs were
  // listed.
  ASSERT_EQ(::mkfifo((tmp_ / "pipe.jpg").c_str(), 0644), 0);
  tmp_.File("real.jpg", "jpg");
  ::alarm(30);  // a blocking open ends the test instead of hanging it
  // The same FIFO in two spellings, plus three character devices reached through drive D.
  for (const char* path : {"C:\\pipe.jpg", "C:\\PIPE.JPG", "D:\\zero", "D:\\null", "D:\\full"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(fs_.FileExists(path));
    EXPECT_FALSE(fs_.Stat(path));
    EXPECT_EQ(OpenError(path, OpenMode::kRead), kErrorFileNotFound);
    EXPECT_EQ(OpenError(path, OpenMode::kReadWrite), kErrorFileNotFound);
  }
  // Creating a file over the FIFO is refused with access denied, not not found, because the name
  // is taken.
  EXPECT_EQ(OpenError("C:\\pipe.jpg", OpenMode::kCreate), kErrorAccessDenied);
  std::vector<std::string> names;
  for (const FileInfo& info : fs_.FindFiles("C:\\*.jpg")) names.push_back(info.name);
  EXPECT_EQ(names, std::vector<std::string>{"real.jpg"});
  // CopyFile reports failure through its bool result, and LastError holds the Windows code.
  EXPECT_FALSE(fs_.CopyFile("C:\\pipe.jpg", "C:\\copy.jpg", false));
  EXPECT_EQ(fs_.LastError(), kErrorFileNotFound);
  ::alarm(0);
  // The FIFO is still on disk, so no failed call above replaced it.
  EXPECT_TRUE(fs::is_fifo(tmp_ / "pipe.jpg"));
}

}  // namespace
}  // namespace platform
