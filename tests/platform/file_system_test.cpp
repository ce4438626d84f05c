/*
 * Checks FileSystem, which takes Windows paths, maps their drive letters through a DriveMap to
 * host folders and matches each name against the host without regard to case, as NTFS does.
 * Failures are reported as Windows error codes through LastError, read right after each call. The
 * tests cover how paths resolve, existence checks, Stat attributes, sizes and times, wildcard
 * listing, symbolic links, copy, move, delete and folder creation with their error codes, and free
 * space. They also cover the listing cache, which must follow both its own changes and changes
 * made on disk, and the scoped replacement of the default instance. Each test gets a fresh
 * temporary folder mapped as C:.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <set>

#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"
#include "platform/win_error.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using kw::test::ReadBytes;
using kw::test::TempFolder;

// Each test owns a folder mapped as C:.
class FileSystemTest : public ::testing::Test {
 protected:
  // tmp_ is declared before fs_, so the folder exists when MakeMap reads its path.
  FileSystemTest() : fs_(MakeMap()) {}
  DriveMap MakeMap() const {
    DriveMap map;
    map.Map('C', tmp_.path());
    return map;
  }
  std::string Relative(const std::optional<fs::path>& host) const {
    if (!host) return "<none>";
    return host->lexically_relative(tmp_.path()).string();
  }
  // A set hides duplicate entries, so tests that must see each name once also compare counts.
  std::set<std::string> Names(const std::vector<FileInfo>& infos) const {
    std::set<std::string> names;
    for (const auto& info : infos) names.insert(info.name);
    return names;
  }

  TempFolder tmp_;
  FileSystem fs_;
};

TEST_F(FileSystemTest, ResolvesLikeNtfs) {
  tmp_.File("Zdjęcia/Ślub/Foto.JPG");
  tmp_.File("Dane/rodzina.kw");
  struct Row {
    const char* windows;
    const char* host;
  };
  const Row rows[] = {
      {"C:\\ZDJĘCIA\\ŚLUB\\foto.jpg", "Zdjęcia/Ślub/Foto.JPG"},
      {"c:\\zdjęcia\\ślub\\FOTO.JPG", "Zdjęcia/Ślub/Foto.JPG"},
      {"\\\\?\\C:\\Zdjęcia\\Ślub\\Foto.JPG", "Zdjęcia/Ślub/Foto.JPG"},
      {"C:/zdjęcia/ślub/foto.jpg", "Zdjęcia/Ślub/Foto.JPG"},
      {"C:\\Dane\\\\rodzina.KW", "Dane/rodzina.kw"},
      {"C:\\Dane\\.\\..\\DANE\\.\\Rodzina.kw", "Dane/rodzina.kw"},
      {"C:\\..\\..\\dane\\rodzina.kw", "Dane/rodzina.kw"},
      {"C:\\Dane\\Nowy\\Plik.txt", "Dane/Nowy/Plik.txt"},
      {"C:\\DANE\\nowy.TXT", "Dane/nowy.TXT"},
      {"C:\\zdjecia\\slub", "zdjecia/slub"},  // a letter without its mark is another name
      {"C:\\Dane\\rodzina.kw. . ", "Dane/rodzina.kw"},
      {"\\\\?\\C:\\Dane\\rodzina.kw.", "Dane/rodzina.kw."},  // verbatim: kept as written
      {"C:\\", "."},
      {"C:", "."},
  };
  for (const Row& row : rows) EXPECT_EQ(Relative(fs_.ToHost(row.windows)), row.host) << row.windows;
}

// When neither spelling matches exactly, the expected choice is the spelling that sorts first by
// bytes: "A.TXT" before "a.txt", "Dir" before "dir".
TEST_F(FileSystemTest, ExactNameWinsOverOtherCase) {
  tmp_.File("a.txt", "lower");
  tmp_.File("A.TXT", "upper");
  tmp_.File("Dir/x", "");
  tmp_.File("dir/x", "");
  EXPECT_EQ(Relative(fs_.ToHost("C:\\a.txt")), "a.txt");
  EXPECT_EQ(Relative(fs_.ToHost("C:\\A.TXT")), "A.TXT");
  // "dir" matches exactly, and only then is X matched in any case to x.
  EXPECT_EQ(Relative(fs_.ToHost("C:\\dir\\X")), "dir/x");
  // Neither spelling exact: the answer does not depend on the listing order.
  EXPECT_EQ(Relative(fs_.ToHost("C:\\a.TXT")), "A.TXT");
  EXPECT_EQ(Relative(fs_.ToHost("C:\\DIR\\x")), "Dir/x");
  // With one spelling gone the other answers.
  ASSERT_TRUE(fs_.DeleteFile("C:\\A.TXT"));
  EXPECT_EQ(Relative(fs_.ToHost("C:\\a.TXT")), "a.txt");
}

TEST_F(FileSystemTest, PathsThatNameNoDriveHereFail) {
  tmp_.File("x.txt");
  // An unmapped letter, a relative path, a rooted path with no drive, UNC paths in both forms, a
  // device path and an empty string.
  for (const char* path : {"Q:\\x.txt", "x.txt", "\\x.txt", "\\\\server\\share\\x.txt",
                           "\\\\?\\UNC\\server\\share\\x.txt", "\\\\.\\C:", ""}) {
    EXPECT_FALSE(fs_.ToHost(path)) << path;
    EXPECT_FALSE(fs_.FileExists(path)) << path;
  }
  EXPECT_FALSE(fs_.CreateDirectories("Q:\\nowy"));
  EXPECT_EQ(fs_.LastError(), kErrorPathNotFound);
  EXPECT_FALSE(fs_.FreeSpace("Q:\\"));
  EXPECT_TRUE(fs_.FindFiles("Q:\\*").empty());
  // The view is 10 bytes long, so the NUL is inside the path and does not end it.
  EXPECT_FALSE(fs_.ToHost(std::string_view("C:\\x.txt\0y", 10))) << "an embedded NUL";
}

TEST_F(FileSystemTest, ExistsTellsFilesFromFolders) {
  tmp_.File("Kopie/ArchiwumKW/{A}.kwbackup");
  EXPECT_TRUE(fs_.FileExists("C:\\kopie\\archiwumkw\\{a}.KWBACKUP"));
  EXPECT_FALSE(fs_.DirectoryExists("C:\\kopie\\archiwumkw\\{a}.KWBACKUP"));
  EXPECT_TRUE(fs_.DirectoryExists("C:\\KOPIE\\ArchiwumKW\\"));
  // "files" does not exist, but ".." cancels it before anything is looked up.
  EXPECT_TRUE(fs_.DirectoryExists("C:\\KOPIE\\ArchiwumKW\\\\files\\.."));
  EXPECT_FALSE(fs_.FileExists("C:\\KOPIE\\ArchiwumKW"));
  EXPECT_TRUE(fs_.DirectoryExists("C:\\"));
  EXPECT_FALSE(fs_.FileExists("C:\\Kopie\\brak.zip"));
  // A missing file in an existing folder gives kErrorFileNotFound; a missing folder on the way
  // gives kErrorPathNotFound.
  EXPECT_EQ(fs_.LastError(), kErrorFileNotFound);
  EXPECT_FALSE(fs_.FileExists("C:\\Brak\\brak.zip"));
  EXPECT_EQ(fs_.LastError(), kErrorPathNotFound);
}

TEST_F(FileSystemTest, StatGivesTheAttributeWordSizeAndTime) {
  tmp_.File("plik.txt", "12345");
  tmp_.File(".ukryty", "");
  tmp_.Folder("Folder");
  ::chmod(tmp_.File("tylko.txt").c_str(), 0444);
  // 5 GiB without the disk space: the size must not be cut to 32 bits.
  ASSERT_EQ(::truncate(tmp_.File("duzy.bin", "").c_str(), 5LL << 30), 0);
  struct Row {
    const char* path;
    std::uint32_t attributes;
    std::uint64_t size;
  };
  // A leading dot gives Hidden, mode 0444 gives ReadOnly, and a folder has only Directory, without
  // Archive.
  const Row rows[] = {
      {"C:\\PLIK.TXT", kAttrArchive, 5},
      {"C:\\.UKRYTY", kAttrArchive | kAttrHidden, 0},
      {"C:\\folder", kAttrDirectory, 0},
      {"C:\\Tylko.txt", kAttrArchive | kAttrReadOnly, 1},
      {"C:\\duzy.bin", kAttrArchive, 5ULL << 30},
  };
  for (const Row& row : rows) {
    const auto info = fs_.Stat(row.path);
    ASSERT_TRUE(info) << row.path;
    EXPECT_EQ(info->attributes, row.attributes) << row.path;
    EXPECT_EQ(info->size, row.size) << row.path;
  }
  EXPECT_EQ(fs_.Stat("C:\\PLIK.TXT")->name, "plik.txt");

  // A fresh file's time is now in local time, to the minute.
  tm local{};
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &local);
  // 25569 is the day count of the Unix epoch in TDateTime's scale. Local seconds are the UTC
  // seconds plus tm_gmtoff, divided by 86400 seconds a day; the tolerance 1/1440 of a day is one
  // minute.
  const double nowLocal = 25569.0 + static_cast<double>(now + local.tm_gmtoff) / 86400.0;
  EXPECT_NEAR(fs_.Stat("C:\\plik.txt")->lastWriteTime, nowLocal, 1.0 / 1440);

  const TDateTime set = 45000.5 + 13.0 / 86400;  // 2023-03-15 12:00:13
  ASSERT_TRUE(fs_.SetLastWriteTime("C:\\plik.txt", set));
  // 1e-8 of a day is under a millisecond, so the seconds must survive the round trip.
  EXPECT_NEAR(fs_.Stat("C:\\plik.txt")->lastWriteTime, set, 1e-8);

  ASSERT_TRUE(fs_.SetAttributes("C:\\plik.txt", kAttrReadOnly | kAttrArchive));
  EXPECT_EQ(fs_.Stat("C:\\plik.txt")->attributes, kAttrArchive | kAttrReadOnly);
  // kAttrNormal clears ReadOnly; Archive is still reported, as for every plain file here.
  ASSERT_TRUE(fs_.SetAttributes("C:\\plik.txt", kAttrNormal));
  EXPECT_EQ(fs_.Stat("C:\\plik.txt")->attributes, kAttrArchive);
  EXPECT_FALSE(fs_.Stat("C:\\brak.txt"));
}

struct FindRow {
  const char* name;
  const char* pattern;
  std::set<std::string> names;
};

class FindFilesTest : public FileSystemTest, public ::testing::WithParamInterface<FindRow> {
 protected:
  // Archiwum holds a folder named like a backup, files in both cases, a double extension, a name
  // with no dot and a dotfile.
  void SetUp() override {
    tmp_.Folder("Archiwum/a.kwbackup");
    for (const char* name : {"x.kwbackup", "Y.KWBACKUP", "z.kwbackup.bak", "README", ".hidden",
                             "notes.txt"}) {
      tmp_.File(std::string("Archiwum/") + name);
    }
  }
};

TEST_P(FindFilesTest, MatchesLikeTheFileLookupFunctions) {
  const FindRow& row = GetParam();
  const auto found = fs_.FindFiles(std::string("C:\\ARCHIWUM\\") + row.pattern);
  EXPECT_EQ(Names(found), row.names);
  // Names folds duplicates, so counting the raw results catches an entry listed twice.
  EXPECT_EQ(found.size(), row.names.size()) << "no entry twice";
  // An empty match must set kErrorFileNotFound, and a non-empty one must set success.
  EXPECT_EQ(fs_.LastError(), row.names.empty() ? kErrorFileNotFound : kErrorSuccess);
}

// "." and ".." appear because Archiwum is not a drive root.
const std::set<std::string> kEverything{".",         "..",     "a.kwbackup", "x.kwbackup",
                                        "Y.KWBACKUP", "z.kwbackup.bak", "README", ".hidden",
                                        "notes.txt"};

// As on Windows, "*.*" also matches names with no dot; "*." matches only names without an
// extension, which includes "." and ".." but not ".hidden". Matching ignores case, and the folder
// a.kwbackup is listed too.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FindFilesTest,
    ::testing::Values(
        FindRow{"Star", "*", kEverything},
        FindRow{"StarDotStar", "*.*", kEverything},
        FindRow{"Extension", "*.kwbackup", {"a.kwbackup", "x.kwbackup", "Y.KWBACKUP"}},
        FindRow{"NoExtension", "*.", {".", "..", "README"}},
        FindRow{"Question", "?otes.TXT", {"notes.txt"}},
        FindRow{"PlainName", "NOTES.TXT", {"notes.txt"}},
        FindRow{"Nothing", "*.jpg", {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FileSystemTest, FindFilesGivesAttributesAndSkipsDotsAtTheRoot) {
  tmp_.Folder("Archiwum/a.kwbackup");
  tmp_.File("Archiwum/x.kwbackup", "123");
  tmp_.File("Archiwum/.ukryty.kwbackup");
  // What the descriptor listing does: files only, names longer than two characters.
  std::vector<std::string> listed;
  for (const auto& info : fs_.FindFiles("C:\\Archiwum\\*.kwbackup")) {
    // Keeps only non-folders with names over two characters, which drops the folder a.kwbackup.
    if ((info.attributes & kAttrDirectory) == 0 && info.name.size() > 2) {
      listed.push_back(info.name);
    }
    if (info.name == "a.kwbackup") {
      EXPECT_EQ(info.attributes, kAttrDirectory);
    } else if (info.name == "x.kwbackup") {
      EXPECT_EQ(info.size, 3u);
    } else if (info.name == ".ukryty.kwbackup") {
      EXPECT_EQ(info.attributes, kAttrArchive | kAttrHidden);
    }
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{".ukryty.kwbackup", "x.kwbackup"}));

  // At the drive root "." and ".." are left out, and "C:*" lists the same as "C:\\*".
  EXPECT_EQ(Names(fs_.FindFiles("C:\\*")), (std::set<std::string>{"Archiwum"}));
  EXPECT_EQ(Names(fs_.FindFiles("C:*")), (std::set<std::string>{"Archiwum"}));
  EXPECT_TRUE(fs_.FindFiles("C:\\Brak\\*").empty());
  EXPECT_EQ(fs_.LastError(), kErrorPathNotFound);
  // A path that ends in a separator has no pattern and finds nothing.
  EXPECT_TRUE(fs_.FindFiles("C:\\Archiwum\\").empty());
}

TEST_F(FileSystemTest, LinksAreMarkedSoWalksCanSkipLoops) {
  tmp_.File("Dane/plik.txt", "abc");
  // A link to its own parent makes a loop that a recursive walk must skip by the ReparsePoint
  // mark.
  fs::create_directory_symlink("..", tmp_ / "Dane/petla");
  fs::create_symlink("plik.txt", tmp_ / "Dane/skrot.txt");
  fs::create_symlink("brak.txt", tmp_ / "Dane/zerwany.txt");
  std::map<std::string, FileInfo> byName;
  for (auto& info : fs_.FindFiles("C:\\Dane\\*")) byName[info.name] = info;
  EXPECT_EQ(byName["plik.txt"].attributes, kAttrArchive);
  EXPECT_EQ(byName["petla"].attributes, kAttrDirectory | kAttrReparsePoint);
  EXPECT_EQ(byName["skrot.txt"].attributes, kAttrArchive | kAttrReparsePoint);
  // A file link reports its target's size; the broken link below has no target and reports 0.
  EXPECT_EQ(byName["skrot.txt"].size, 3u);
  EXPECT_EQ(byName["zerwany.txt"].attributes, kAttrArchive | kAttrReparsePoint);
  EXPECT_EQ(byName["zerwany.txt"].size, 0u);
  // Stat reports the link itself as a reparse point too, not just FindFiles.
  EXPECT_EQ(fs_.Stat("C:\\DANE\\PETLA")->attributes, kAttrDirectory | kAttrReparsePoint);
}

TEST_F(FileSystemTest, CopyReplacesThroughATemporary) {
  const auto source = tmp_.File("Dane/Źródło.jpg", "new content");
  // A fixed time in the past, so a copy that keeps the source time can be told from one stamped
  // now.
  const std::array<timespec, 2> times{timespec{1000000000, 0}, timespec{1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times.data(), 0), 0);
  const auto target = tmp_.File("Kopia/cel.jpg", "old");

  // The target keeps its host spelling cel.jpg, and its contents and write time become the
  // source's.
  ASSERT_TRUE(fs_.CopyFile("C:\\DANE\\źródło.JPG", "C:\\kopia\\CEL.JPG", false));
  EXPECT_EQ(ReadBytes(target), "new content");
  EXPECT_EQ(fs::last_write_time(target), fs::last_write_time(source));

  ASSERT_TRUE(fs_.CopyFile("C:\\Dane\\Źródło.jpg", "C:\\Kopia\\Nowy.jpg", true));
  EXPECT_EQ(ReadBytes(tmp_ / "Kopia/Nowy.jpg"), "new content");
  EXPECT_EQ(Names(fs_.FindFiles("C:\\Kopia\\*")),
            (std::set<std::string>{".", "..", "cel.jpg", "Nowy.jpg"}))
      << "no temporary left behind";
}

// Rows cover: an existing target with failIfExists set, a missing source file against a missing
// source folder, a target parent that is missing or is a file, a folder as source or target, a
// read-only target and an unmapped drive.
TEST_F(FileSystemTest, CopyFailuresGiveWindowsCodes) {
  tmp_.File("src.txt", "source");
  tmp_.File("dst.txt", "keep");
  tmp_.Folder("Folder");
  ::chmod(tmp_.File("ro.txt", "read-only").c_str(), 0444);
  tmp_.File("plik", "a file, not a folder");
  struct Row {
    const char* from;
    const char* to;
    bool failIfExists;
    std::uint32_t error;
  };
  const Row rows[] = {
      {"C:\\src.txt", "C:\\DST.TXT", true, kErrorFileExists},
      {"C:\\brak.txt", "C:\\nowy.txt", false, kErrorFileNotFound},
      {"C:\\Brak\\x.txt", "C:\\nowy.txt", false, kErrorPathNotFound},
      {"C:\\src.txt", "C:\\Brak\\nowy.txt", false, kErrorPathNotFound},
      {"C:\\src.txt", "C:\\plik\\nowy.txt", false, kErrorPathNotFound},
      {"C:\\Folder", "C:\\nowy.txt", false, kErrorAccessDenied},
      {"C:\\src.txt", "C:\\folder", false, kErrorAccessDenied},
      {"C:\\src.txt", "C:\\RO.TXT", false, kErrorAccessDenied},
      {"C:\\src.txt", "Q:\\nowy.txt", false, kErrorPathNotFound},
  };
  for (const Row& row : rows) {
    EXPECT_FALSE(fs_.CopyFile(row.from, row.to, row.failIfExists)) << row.from << " " << row.to;
    EXPECT_EQ(fs_.LastError(), row.error) << row.from << " -> " << row.to;
  }
  // The failed copies left their targets as they were.
  EXPECT_EQ(ReadBytes(tmp_ / "dst.txt"), "keep");
  EXPECT_EQ(ReadBytes(tmp_ / "ro.txt"), "read-only");
}

TEST_F(FileSystemTest, UnwritableFolderRefusesCopiesAndFolders) {
  tmp_.File("src.txt");
  ::chmod(tmp_.Folder("Zamkniety").c_str(), 0555);
  kw::test::OpenToUnprivileged(tmp_.path());
  // Runs as an unprivileged user, since root is not held back by mode bits.
  EXPECT_TRUE(kw::test::RunUnprivileged([&] {
    return !fs_.CopyFile("C:\\src.txt", "C:\\zamkniety\\x.txt", false) &&
           fs_.LastError() == kErrorAccessDenied &&
           !fs_.CreateDirectories("C:\\Zamkniety\\Nowy") &&
           fs_.LastError() == kErrorAccessDenied;
  }));
  // Nothing was created even though the copy reported failure.
  EXPECT_FALSE(fs::exists(tmp_ / "Zamkniety/x.txt"));
}

// sysfs refuses new files and folders even to root.
TEST_F(FileSystemTest, FolderNobodyMayWriteRefusesCopiesAndFolders) {
  if (!fs::is_directory("/sys/kernel")) GTEST_SKIP() << "no sysfs here";
  tmp_.File("src.txt");
  DriveMap map = MakeMap();
  map.Map('S', "/sys");
  FileSystem withSys(map);
  // Containers often mount /sys read-only, which Windows calls write-protected.
  const auto refused = ::testing::AnyOf(kErrorAccessDenied, kErrorWriteProtect);
  EXPECT_FALSE(withSys.CopyFile("C:\\src.txt", "S:\\KERNEL\\x.txt", false));
  EXPECT_THAT(withSys.LastError(), refused);
  EXPECT_FALSE(withSys.CreateDirectories("S:\\kernel\\Nowy"));
  EXPECT_THAT(withSys.LastError(), refused);
  EXPECT_FALSE(fs::exists("/sys/kernel/x.txt"));
}

// A move replaces an existing file, renames by case only, and moves folders; it fails with
// kErrorAlreadyExists when the target folder exists and with kErrorFileNotFound when the source is
// missing.
TEST_F(FileSystemTest, MoveRenamesAndReplacesFiles) {
  tmp_.File("a.txt", "A");
  tmp_.File("Cel/b.txt", "B");
  tmp_.File("Folder/x");
  tmp_.Folder("Inny");
  ASSERT_TRUE(fs_.MoveFile("C:\\A.TXT", "C:\\CEL\\b.TXT"));
  EXPECT_EQ(ReadBytes(tmp_ / "Cel/b.txt"), "A");
  EXPECT_FALSE(fs_.FileExists("C:\\a.txt"));

  ASSERT_TRUE(fs_.MoveFile("C:\\cel\\b.txt", "C:\\Cel\\B.TXT")) << "a change of case only";
  // Only the new spelling is listed, so the old name is gone and not left beside it.
  EXPECT_EQ(Names(fs_.FindFiles("C:\\Cel\\*.txt")), (std::set<std::string>{"B.TXT"}));

  ASSERT_TRUE(fs_.MoveFile("C:\\folder", "C:\\Przeniesiony"));
  EXPECT_TRUE(fs_.FileExists("C:\\PRZENIESIONY\\X"));
  EXPECT_FALSE(fs_.DirectoryExists("C:\\Folder"));

  EXPECT_FALSE(fs_.MoveFile("C:\\Przeniesiony", "C:\\inny"));
  EXPECT_EQ(fs_.LastError(), kErrorAlreadyExists);
  EXPECT_FALSE(fs_.MoveFile("C:\\brak", "C:\\nowy"));
  EXPECT_EQ(fs_.LastError(), kErrorFileNotFound);
}

TEST_F(FileSystemTest, MoveToAnotherVolumeCopiesFilesButNotFolders) {
  struct stat here {}, shm {};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(tmp_.path().c_str(), &here) != 0 ||
      here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no second volume at /dev/shm";
  }
  const TempFolder shmFolder("/dev/shm");
  const fs::path& other = shmFolder.path();
  DriveMap map = MakeMap();
  map.Map('R', other);
  FileSystem both(map);
  tmp_.File("Folder/plik.txt", "zawartość");

  // The file crosses to another device, so it is copied and its source removed; a folder is not.
  EXPECT_TRUE(both.MoveFile("C:\\folder\\PLIK.TXT", "R:\\Przeniesiony.txt"));
  EXPECT_EQ(ReadBytes(other / "Przeniesiony.txt"), "zawartość");
  EXPECT_FALSE(fs::exists(tmp_ / "Folder/plik.txt"));
  EXPECT_FALSE(both.MoveFile("C:\\Folder", "R:\\Folder"));
  EXPECT_EQ(both.LastError(), 17u) << "not the same device";
  EXPECT_TRUE(fs::is_directory(tmp_ / "Folder"));
}

TEST_F(FileSystemTest, DeleteAndRemoveFolders) {
  tmp_.File("Pelny/plik.txt");
  tmp_.Folder("Pusty");
  ::chmod(tmp_.File("ro.txt").c_str(), 0444);
  EXPECT_TRUE(fs_.DeleteFile("C:\\PELNY\\PLIK.TXT"));
  EXPECT_FALSE(fs::exists(tmp_ / "Pelny/plik.txt"));
  struct Row {
    bool folder;
    const char* path;
    std::uint32_t error;
  };
  // Pelny gets another file, so it is not empty once plik.txt is gone.
  tmp_.File("Pelny/inny.txt");
  // DeleteFile refuses a folder and a read-only file with kErrorAccessDenied. RemoveDirectory on a
  // missing folder gives kErrorFileNotFound, though a missing parent in DeleteFile gives
  // kErrorPathNotFound.
  const Row rows[] = {
      {false, "C:\\pelny\\plik.txt", kErrorFileNotFound},
      {false, "C:\\brak\\plik.txt", kErrorPathNotFound},
      {false, "C:\\Pusty", kErrorAccessDenied},
      {false, "C:\\ro.txt", kErrorAccessDenied},
      {true, "C:\\Pelny", kErrorDirNotEmpty},
      {true, "C:\\ro.txt", 267},
      {true, "C:\\brak", kErrorFileNotFound},
  };
  for (const Row& row : rows) {
    EXPECT_FALSE(row.folder ? fs_.RemoveDirectory(row.path) : fs_.DeleteFile(row.path)) << row.path;
    EXPECT_EQ(fs_.LastError(), row.error) << row.path;
  }
  EXPECT_TRUE(fs_.RemoveDirectory("C:\\PUSTY"));
  EXPECT_FALSE(fs::exists(tmp_ / "Pusty"));
}

TEST_F(FileSystemTest, CreateDirectoriesMakesEveryMissingParent) {
  tmp_.Folder("Kopie");
  tmp_.File("plik");
  // The existing Kopie spelling is reused and no KOPIE is made; doubled and trailing separators
  // are ignored.
  EXPECT_TRUE(fs_.CreateDirectories("C:\\KOPIE\\ArchiwumKW\\\\files\\"));
  EXPECT_TRUE(fs::is_directory(tmp_ / "Kopie/ArchiwumKW/files"));
  EXPECT_FALSE(fs::exists(tmp_ / "KOPIE"));
  EXPECT_TRUE(fs_.CreateDirectories("C:\\kopie\\archiwumkw")) << "already there";
  EXPECT_TRUE(fs_.CreateDirectories("C:\\"));

  // A file on the way gives kErrorPathNotFound; a file with the very name gives
  // kErrorAlreadyExists.
  EXPECT_FALSE(fs_.CreateDirectories("C:\\plik\\pod"));
  EXPECT_EQ(fs_.LastError(), kErrorPathNotFound);
  EXPECT_FALSE(fs_.CreateDirectories("C:\\PLIK"));
  EXPECT_EQ(fs_.LastError(), kErrorAlreadyExists);
}

TEST_F(FileSystemTest, FreeSpaceOfTheVolumeHoldingAPath) {
  const auto root = fs_.FreeSpace("C:\\");
  ASSERT_TRUE(root);
  EXPECT_GT(root->totalBytes, 0u);
  EXPECT_LE(root->freeBytes, root->totalBytes);
  const auto missing = fs_.FreeSpace("C:\\nie\\ma\\takiego");
  ASSERT_TRUE(missing);
  // A path that does not exist still reports the volume its nearest existing folder sits on, which
  // here is the same as C:\.
  EXPECT_EQ(missing->totalBytes, root->totalBytes);
}

// Folders whose last change is long past, so that a listing of them is settled at once
// (the change time moves when the times are set, so a moment must pass after that too).
void AgeFolders(const fs::path& root) {
  // Each folder's times are set to 1'500'000'000 seconds, long before the test runs.
  const std::array<timespec, 2> old{timespec{1'500'000'000, 0}, timespec{1'500'000'000, 0}};
  ::utimensat(AT_FDCWD, root.c_str(), old.data(), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Only folder times are set, since it is folder listings that the cache keeps.
    if (entry.is_directory()) ::utimensat(AT_FDCWD, entry.path().c_str(), old.data(), 0);
  }
  ::usleep(100'000);
}

// After the first lookups, the cache's own copy, folder creation, move, delete and removal must
// each show up at once without any folder being listed again.
TEST_F(FileSystemTest, CacheSeesOurOwnChangesWithoutReadingAgain) {
  tmp_.File("Dane/zrodlo.jpg");
  tmp_.Folder("Cel");
  AgeFolders(tmp_.path());
  EXPECT_FALSE(fs_.FileExists("C:\\CEL\\KOPIA.JPG"));
  EXPECT_TRUE(fs_.FileExists("C:\\DANE\\ZRODLO.JPG"));
  // The count after the first lookups, which every later step must leave unchanged.
  const std::size_t listings = fs_.DirectoryListingsRead();

  ASSERT_TRUE(fs_.CopyFile("C:\\Dane\\zrodlo.jpg", "C:\\Cel\\Kopia.jpg", false));
  EXPECT_TRUE(fs_.FileExists("C:\\CEL\\KOPIA.JPG"));
  ASSERT_TRUE(fs_.CreateDirectories("C:\\Cel\\Głęboki"));
  EXPECT_TRUE(fs_.DirectoryExists("C:\\cel\\GŁĘBOKI"));
  ASSERT_TRUE(fs_.MoveFile("C:\\Cel\\Kopia.jpg", "C:\\Cel\\Przeniesiona.jpg"));
  EXPECT_TRUE(fs_.FileExists("C:\\CEL\\PRZENIESIONA.JPG"));
  EXPECT_FALSE(fs_.FileExists("C:\\Cel\\Kopia.jpg"));
  ASSERT_TRUE(fs_.DeleteFile("C:\\Cel\\Przeniesiona.jpg"));
  EXPECT_FALSE(fs_.FileExists("C:\\Cel\\Przeniesiona.jpg"));
  ASSERT_TRUE(fs_.RemoveDirectory("C:\\Cel\\Głęboki"));
  EXPECT_FALSE(fs_.DirectoryExists("C:\\cel\\GŁĘBOKI"));
  // Each change patched the listing of Cel; none was read again.
  EXPECT_EQ(fs_.DirectoryListingsRead(), listings);
}

// Files added, removed or renamed on disk, and the folder replaced by one of another spelling,
// must all be seen on the next lookup. The replaced folders are fresh, so their listings are not
// settled.
TEST_F(FileSystemTest, CacheNoticesChangesBehindItsBack) {
  tmp_.File("Dane/stary.jpg");
  AgeFolders(tmp_.path());
  EXPECT_TRUE(fs_.FileExists("C:\\DANE\\STARY.JPG"));
  EXPECT_FALSE(fs_.FileExists("C:\\DANE\\NOWY.JPG"));

  tmp_.File("Dane/nowy.jpg");
  EXPECT_TRUE(fs_.FileExists("C:\\DANE\\NOWY.JPG"));
  fs::remove(tmp_ / "Dane/stary.jpg");
  EXPECT_FALSE(fs_.FileExists("C:\\DANE\\STARY.JPG"));
  fs::rename(tmp_ / "Dane/nowy.jpg", tmp_ / "Dane/Inny.jpg");
  fs::rename(tmp_ / "Dane", tmp_ / "DANE2");
  tmp_.File("Dane/NOWY.jpg");
  EXPECT_TRUE(fs_.FileExists("C:\\dane\\nowy.jpg"));
  // The answer follows the new folder's host spelling, Dane/NOWY.jpg.
  EXPECT_EQ(Relative(fs_.ToHost("C:\\dane\\nowy.jpg")), "Dane/NOWY.jpg");
  // The folder replaced by one of another spelling.
  fs::rename(tmp_ / "Dane", tmp_ / "DANE3");
  tmp_.File("dAne/Ostatni.jpg");
  EXPECT_TRUE(fs_.FileExists("C:\\DANE\\OSTATNI.JPG"));
  fs::rename(tmp_ / "dAne", tmp_ / "DANE4");
  tmp_.Folder("daNe");
  // A name not yet on disk takes its folder's current host spelling daNe.
  EXPECT_EQ(Relative(fs_.ToHost("C:\\DANE\\Nowy.txt")), "daNe/Nowy.txt") << "for a new file";
}

TEST_F(FileSystemTest, ListsEachFolderAboutOnce) {
  constexpr int kFolders = 30;
  constexpr int kFiles = 20;
  for (int f = 0; f < kFolders; ++f) {
    for (int i = 0; i < kFiles; ++i) {
      tmp_.File("Zdjęcia/Rok" + std::to_string(f) + "/Foto_" + std::to_string(i) + ".Jpg");
    }
  }
  // 30 folders times 20 files times 2 passes makes 1200 lookups.
  for (int pass = 0; pass < 2; ++pass) {
    for (int f = 0; f < kFolders; ++f) {
      for (int i = 0; i < kFiles; ++i) {
        ASSERT_TRUE(fs_.FileExists("C:\\ZDJĘCIA\\ROK" + std::to_string(f) + "\\FOTO_" +
                                   std::to_string(i) + ".JPG"));
      }
    }
  }
  // One listing per Rok folder plus the root and Zdjęcia gives at most kFolders + 2 = 32.
  EXPECT_LE(fs_.DirectoryListingsRead(), static_cast<std::size_t>(kFolders + 2));
  fs_.InvalidateCache();
  EXPECT_TRUE(fs_.FileExists("C:\\zdjęcia\\rok0\\foto_0.jpg"));
  // After invalidation, listing the root, Zdjęcia and Rok0 again pushes the count past 32.
  EXPECT_GT(fs_.DirectoryListingsRead(), static_cast<std::size_t>(kFolders + 2));
}

TEST(DefaultFileSystemTest, ScopeReplacesAndRestores) {
  FileSystem& original = DefaultFileSystem();
  FileSystem replacement{DriveMap()};
  {
    // The scope points DefaultFileSystem at the replacement and restores the previous instance
    // when it ends; the test compares addresses.
    ScopedDefaultFileSystem scope(replacement);
    EXPECT_EQ(&DefaultFileSystem(), &replacement);
  }
  EXPECT_EQ(&DefaultFileSystem(), &original);
}

}  // namespace
}  // namespace platform
