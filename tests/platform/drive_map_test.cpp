#include "platform/drive_map.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using kw::test::TempFolder;

// A Wine prefix with c: -> ../drive_c, d: -> a data folder, z: -> /, and links that are
// not drives (an upper-case H:, the raw device c::, com1) or lead nowhere.
class WinePrefixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.Folder("prefix/drive_c/users");
    tmp_.Folder("data");
    tmp_.Folder("prefix/dosdevices");
    const fs::path devices = tmp_ / "prefix/dosdevices";
    fs::create_directory_symlink("../drive_c", devices / "c:");
    fs::create_directory_symlink(tmp_ / "data", devices / "d:");
    fs::create_directory_symlink(tmp_ / "data", devices / "H:");  // Wine reads only lower case
    fs::create_directory_symlink("/", devices / "z:");
    fs::create_symlink("/dev/null", devices / "c::");
    fs::create_directory_symlink("../missing", devices / "e:");
    fs::create_directory_symlink("/", devices / "com1");
  }
  TempFolder tmp_;
};

TEST_F(WinePrefixTest, ReadsTheDriveLinks) {
  const DriveMap map = DriveMap::FromWinePrefix(tmp_ / "prefix");
  EXPECT_EQ(map.Letters(), (std::vector<char>{'C', 'D', 'Z'}));
  EXPECT_EQ(map.HostFolderOf('c'), fs::canonical(tmp_ / "prefix/drive_c"));
  EXPECT_EQ(map.HostFolderOf('D'), fs::canonical(tmp_ / "data"));
  EXPECT_EQ(map.HostFolderOf('Z'), fs::path("/"));
  EXPECT_FALSE(map.HostFolderOf('E'));
  EXPECT_FALSE(map.HostFolderOf('H'));
}

// A path through the prefix's own links names the drive the link stands for, not the
// folders on the way under Z:; a host name that cannot be a Windows name gives no path.
TEST_F(WinePrefixTest, ToWindowsKnowsTheDriveBehindALink) {
  const DriveMap map = DriveMap::FromWinePrefix(tmp_ / "prefix");
  const fs::path devices = tmp_ / "prefix/dosdevices";
  EXPECT_EQ(map.ToWindows(devices / "c:/users"), "C:\\users");
  EXPECT_EQ(map.ToWindows(devices / "c:/users/nowy.txt"), "C:\\users\\nowy.txt");
  EXPECT_EQ(map.ToWindows(devices / "d:"), "D:\\");
  EXPECT_EQ(map.ToWindows(tmp_ / "prefix/drive_c/users"), "C:\\users");
  tmp_.Folder("data/a\\..\\b");
  EXPECT_EQ(map.ToWindows(tmp_ / "data/a\\..\\b"), std::nullopt);
  EXPECT_EQ(map.ToWindows(tmp_ / "data/a:b"), std::nullopt);
}

TEST_F(WinePrefixTest, EnvironmentPrefixIsUsed) {
  const char* old = std::getenv("WINEPREFIX");
  const std::string saved = old ? old : "";
  ::setenv("WINEPREFIX", (tmp_ / "prefix").c_str(), 1);
  const DriveMap map = DriveMap::FromEnvironment();
  ::setenv("WINEPREFIX", (tmp_ / "no-such-prefix").c_str(), 1);
  const DriveMap without = DriveMap::FromEnvironment();
  if (old) ::setenv("WINEPREFIX", saved.c_str(), 1); else ::unsetenv("WINEPREFIX");

  // Removable media mounted on this machine may add letters from D: on; these stay.
  EXPECT_EQ(map.HostFolderOf('C'), fs::canonical(tmp_ / "prefix/drive_c"));
  EXPECT_EQ(map.HostFolderOf('D'), fs::canonical(tmp_ / "data"));
  EXPECT_EQ(map.HostFolderOf('Z'), fs::path("/"));
  EXPECT_FALSE(without.HostFolderOf('C'));
  EXPECT_EQ(without.HostFolderOf('Z'), fs::path("/"));
}

TEST(DriveMapTest, ToWindowsTakesTheLongestMappedFolder) {
  DriveMap map;
  map.Map('z', "/");
  map.Map('C', "/home/jan/.wine/drive_c");
  map.Map('E', "/media/jan/KW/");
  struct Row {
    const char* host;
    std::optional<std::string> windows;
  };
  const Row rows[] = {
      {"/home/jan/.wine/drive_c/users/jan/Zdjęcia", "C:\\users\\jan\\Zdjęcia"},
      {"/home/jan/.wine/drive_c", "C:\\"},
      {"/home/jan/.wine/drive_c/", "C:\\"},
      {"/home/jan/.wine/drive_cx/a", "Z:\\home\\jan\\.wine\\drive_cx\\a"},
      {"/media/jan/KW/Kopie/ArchiwumKW.exe", "E:\\Kopie\\ArchiwumKW.exe"},
      {"/media/jan/KW/a/../b", "E:\\b"},
      {"/etc/hosts", "Z:\\etc\\hosts"},
      {"/", "Z:\\"},
  };
  for (const Row& row : rows) EXPECT_EQ(map.ToWindows(row.host), row.windows) << row.host;

  map.Unmap('Z');
  EXPECT_EQ(map.ToWindows("/etc/hosts"), std::nullopt);
  EXPECT_EQ(map.Letters(), (std::vector<char>{'C', 'E'}));
}

}  // namespace
}  // namespace platform
