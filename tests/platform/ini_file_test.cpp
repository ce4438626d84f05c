// IniFile and the key-by-key profile functions, on files reached by Windows paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  // temp_ is declared before fs_, so its path exists when Map() maps drive E onto it.
  IniFileTest() : fs_(Map()) {}
  DriveMap Map() const {
    DriveMap map;
    map.Map('E', temp_.path());
    return map;
  }
  kw::test::TempFolder temp_;
  FileSystem fs_;
};

// Both a missing file and a missing folder in the path give the defaults; nothing is created just
// by reading.
TEST_F(IniFileTest, MissingFileGivesDefaults) {
  const IniFile ini("E:\\config.ini", fs_);
  EXPECT_EQ(ini.ReadInteger("Ogolne", "GrupowanieKolumna", 300), 300);
  EXPECT_EQ(ini.ReadString("Ogolne", "Folder", "dflt"), "dflt");
  EXPECT_TRUE(ini.ReadBool("Ogolne", "MultimediaGrupuj", true));
  EXPECT_FALSE(ini.SectionExists("Ogolne"));
  EXPECT_EQ(GetPrivateProfileInt("Ogolne", "MultimediaPominSize", 20, "E:\\config.ini", fs_), 20);
  EXPECT_EQ(GetPrivateProfileString("Dane", "Baza", "", "E:\\none\\kw8.ini", fs_), "");
}

// Section and key names and every path component match without regard to case. The file is opened
// as "E:\KOPIE\Config.INI" but lies at Kopie/config.ini.
TEST_F(IniFileTest, ReadsValuesThroughCaseInsensitivePaths) {
  temp_.File("Kopie/config.ini",
             "[Ogolne]\r\n"
             "GrupowanieKolumna=abc\r\n"
             "MultimediaPominSize=0x14\r\n"
             "LoadFromHDD=1\r\n"
             "MultimediaZastap=0\r\n"
             "Liczba=12abc\r\n");
  const IniFile ini("E:\\KOPIE\\Config.INI", fs_);
  // IniFile takes the default for any value that is not a whole integer, such as "abc" or "12abc".
  EXPECT_EQ(ini.ReadInteger("Ogolne", "GrupowanieKolumna", 300), 300);  // text: the default
  EXPECT_EQ(ini.ReadInteger("OGOLNE", "multimediapominsize", 20), 20);
  EXPECT_TRUE(ini.ReadBool("Ogolne", "LoadFromHDD", false));
  EXPECT_FALSE(ini.ReadBool("Ogolne", "MultimediaZastap", true));
  EXPECT_EQ(ini.ReadInteger("Ogolne", "Liczba", 7), 7);
  EXPECT_TRUE(ini.ValueExists("ogolne", "LOADFROMHDD"));
  // The system function reads the leading digits instead.
  EXPECT_EQ(GetPrivateProfileInt("Ogolne", "Liczba", 7, "E:\\kopie\\config.ini", fs_), 12);
  // With non-numeric text the profile function returns 0, not the default, and it reads the "0x14"
  // value as hexadecimal, giving 20 even though the default is 7.
  EXPECT_EQ(GetPrivateProfileInt("Ogolne", "GrupowanieKolumna", 7, "E:\\kopie\\config.ini", fs_),
            0);
  EXPECT_EQ(GetPrivateProfileInt("Ogolne", "MultimediaPominSize", 7, "E:\\kopie\\config.ini",
                                 fs_),
            20);
}

// A new file gets CRLF line ends, and its value is stored in the single-byte code page, not in
// UTF-8.
TEST_F(IniFileTest, KeyByKeyWritesCreateAnAnsiFileAndKeepHandAddedKeys) {
  ASSERT_TRUE(WritePrivateProfileString("Ogolne", "Folder", "Łódź", "E:\\config.ini", fs_));
  EXPECT_EQ(kw::test::ReadBytes(temp_ / "config.ini"), "[Ogolne]\r\nFolder=\xA3\xF3" "d\x9F\r\n");
  temp_.File("config.ini", "[Ogolne]\r\nLoadFromHDD=1\r\nFolder=x\r\n");
  // Rewriting an existing key matches "ogolne" and "FOLDER" without regard to case but keeps the
  // spelling already in the file. Other keys stay where they are, and a new section is appended at
  // the end.
  ASSERT_TRUE(WritePrivateProfileString("ogolne", "FOLDER", "Dom", "E:\\config.ini", fs_));
  ASSERT_TRUE(WritePrivateProfileString("Aktualizacja", "Sprawdz", "42417", "E:\\config.ini", fs_));
  EXPECT_EQ(kw::test::ReadBytes(temp_ / "config.ini"),
            "[Ogolne]\r\nLoadFromHDD=1\r\nFolder=Dom\r\n[Aktualizacja]\r\nSprawdz=42417\r\n");
  // Both failures return false instead of throwing: a folder that does not exist, and a drive with
  // no mapping.
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "E:\\missing\\x.ini", fs_));
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "Q:\\x.ini", fs_));  // unmapped drive
}

TEST_F(IniFileTest, RoundTripOfIntegersBooleansAndTexts) {
  // This first listing is cached, so the later listing only finds the new file if the save updates
  // the cache.
  EXPECT_TRUE(fs_.FindFiles("E:\\*.kwbackup").empty());  // a listing now cached
  {
    IniFile ini("E:\\d.kwbackup", fs_);
    ini.WriteString("Ogolne", "Komentarz", "Zażółć 漢");
    ini.WriteInteger("Ogolne", "Size", -1);
    ini.WriteBool("Ogolne", "Protection", true);
    ini.SaveAtomically();
  }
  // The file system's listings see the new file.
  EXPECT_EQ(fs_.FindFiles("E:\\*.kwbackup").size(), 1u);
  // OpenSection keeps the path as it was given, capitals included, and reads only the section
  // named.
  const IniFile ini = IniFile::OpenSection("E:\\D.KWBACKUP", "ogolne", fs_);
  EXPECT_EQ(ini.Path(), "E:\\D.KWBACKUP");
  // A character outside the code page is stored as '?', so it comes back as '?'.
  EXPECT_EQ(ini.ReadString("Ogolne", "Komentarz", ""), "Zażółć ?");
  EXPECT_EQ(ini.ReadInteger("Ogolne", "Size", 0), -1);
  EXPECT_TRUE(ini.ReadBool("Ogolne", "Protection", false));
  // Keys are returned in the order they were written.
  EXPECT_EQ(ini.Keys("Ogolne"), (std::vector<std::string>{"Komentarz", "Size", "Protection"}));
}

// The parent "plik" is a regular file, so no file can be created under it.
TEST_F(IniFileTest, WriteFailuresRaiseIniWriteErrorAndLeaveNoTemporaryFile) {
  temp_.File("plik", "not a folder");
  IniFile ini("E:\\plik\\d.kwbackup", fs_);
  ini.WriteString("Ogolne", "ID", "x");
  try {
    ini.SaveAtomically();
    FAIL() << "no IniWriteError";
  } catch (const IniWriteError& e) {
    // The message quotes the Windows path, not the host path.
    EXPECT_STREQ(e.what(), "Unable to write to E:\\plik\\d.kwbackup");
  }
  EXPECT_THROW(ini.Save(), IniWriteError);
  IniFile unmapped("Q:\\d.kwbackup", fs_);
  EXPECT_THROW(unmapped.Save(), IniWriteError);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(temp_.path())) {
    ++entries;
  }
  // Only "plik" remains, so no failed save left a temporary file behind.
  EXPECT_EQ(entries, 1u);
}

TEST_F(IniFileTest, AnUnreadableFileIsNeverOverwritten) {
  // A FIFO stands for a file that exists but cannot be read (root reads any file).
  ASSERT_EQ(::mkfifo((temp_ / "config.ini").c_str(), 0644), 0);
  temp_.Folder("folder.ini");
  // Neither path can be read as a file, so every save refuses rather than replace it with the one
  // key written here.
  for (const char* path : {"E:\\config.ini", "E:\\folder.ini"}) {
    IniFile ini(path, fs_);
    EXPECT_FALSE(ini.SectionExists("Ogolne"));
    ini.WriteString("Ogolne", "Folder", "x");
    EXPECT_THROW(ini.Save(), IniWriteError) << path;
    EXPECT_THROW(ini.SaveAtomically(), IniWriteError) << path;
    EXPECT_FALSE(WritePrivateProfileString("Ogolne", "Folder", "x", path, fs_));
  }
  // The FIFO is still there, so no save replaced it.
  EXPECT_TRUE(std::filesystem::is_fifo(temp_ / "config.ini"));
}

// The file functions report the read-only attribute; the profile functions refuse to
// change such a file, whichever way it is saved, and root is no exception.
TEST_F(IniFileTest, AReadOnlyFileIsNotChanged) {
  // The test file is made read-only with mode 0444.
  const auto path = temp_.File("config.ini", "[Ogolne]\r\nLoadFromHDD=1\r\n");
  ::chmod(path.c_str(), 0444);
  ASSERT_TRUE(fs_.Stat("E:\\config.ini"));
  // On the host, mode 0444 appears as the Windows read-only attribute.
  ASSERT_NE(fs_.Stat("E:\\config.ini")->attributes & kAttrReadOnly, 0u);
  IniFile ini("E:\\config.ini", fs_);
  ini.WriteString("Ogolne", "LoadFromHDD", "0");
  EXPECT_THROW(ini.SaveAtomically(), IniWriteError);
  EXPECT_THROW(ini.Save(), IniWriteError);
  EXPECT_FALSE(WritePrivateProfileString("Ogolne", "LoadFromHDD", "0", "E:\\config.ini", fs_));
  // Neither the content nor the mode changed after the three refused saves.
  EXPECT_EQ(kw::test::ReadBytes(path), "[Ogolne]\r\nLoadFromHDD=1\r\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);
}

// A folder that refuses new files holds a file that may be written: the save that
// normally goes through a temporary writes it in place, as Windows does.
TEST_F(IniFileTest, SavesInPlaceWhenTheFolderRefusesATemporary) {
  const auto folder = temp_.Folder("Zamkniety");
  const auto path = temp_.File("Zamkniety/config.ini", "[Ogolne]\r\nLoadFromHDD=1\r\n");
  // Gives the unprivileged user access to the folders; the chmod to 0555 that follows stops anyone
  // from creating entries in Zamkniety.
  kw::test::OpenToUnprivileged(temp_.path());
  kw::test::OpenToUnprivileged(folder, true);
  ::chmod(folder.c_str(), 0555);
  // The lambda returns true only if the existing file was saved in place and creating a new file
  // was refused.
  EXPECT_TRUE(kw::test::RunUnprivileged([&] {
    try {
      IniFile ini("E:\\zamkniety\\config.ini", fs_);
      ini.WriteString("Ogolne", "GrupowanieKolumna", "301");
      ini.SaveAtomically();
    } catch (const IniWriteError&) {
      return false;
    }
    try {
      IniFile fresh("E:\\zamkniety\\nowy.ini", fs_);  // a new file needs the folder
      fresh.WriteString("s", "k", "v");
      fresh.SaveAtomically();
      return false;
    } catch (const IniWriteError&) {
      return true;
    }
  }));
  ::chmod(folder.c_str(), 0755);
  // The new key is appended to the existing section, and the other lines are unchanged.
  EXPECT_EQ(kw::test::ReadBytes(path), "[Ogolne]\r\nLoadFromHDD=1\r\nGrupowanieKolumna=301\r\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Only config.ini is in the folder, so the in-place save left no temporary file.
  EXPECT_EQ(names, std::vector<std::string>{"config.ini"});
}

TEST_F(IniFileTest, AFileReadUpToOneSectionCannotBeChanged) {
  temp_.File("d.kwbackup", "[Ogolne]\r\nID=x\r\n[Plik]\r\nPlik_1=a\r\n");
  // Only [Ogolne] is read; the later [Plik] section is never loaded.
  IniFile ini = IniFile::OpenSection("E:\\d.kwbackup", "Ogolne", fs_);
  EXPECT_FALSE(ini.SectionExists("Plik"));
  // Changing or saving a partly read document throws std::logic_error, so the unread sections can
  // never be dropped from the file.
  EXPECT_THROW(ini.WriteString("Ogolne", "ID", "y"), std::logic_error);
  EXPECT_THROW(ini.Save(), std::logic_error);
  EXPECT_EQ(kw::test::ReadBytes(temp_ / "d.kwbackup"), "[Ogolne]\r\nID=x\r\n[Plik]\r\nPlik_1=a\r\n");
}

}  // namespace
}  // namespace platform
