/*
 * These tests check how the program's Windows-style folder paths are found from a drive map and
 * the user's environment. AppData comes from a Wine prefix's users tree when C: maps one, or else
 * from the XDG folders seen through Z:. The executable path is taken from facts about the process,
 * and the launcher stands in only when the loader started the program. The bundled licence folder
 * is found only beside a bin folder and only when it holds the index file.
 */
#include "platform/shell_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

// The fields are the user name, the home folder, and the XDG config and data values; empty values
// leave the defaults under the home folder.
SpecialFolderEnvironment Jan(std::string config = "", std::string data = "") {
  return {"jan", "/home/jan", std::move(config), std::move(data)};
}

// Although Z: also maps the root, C: holding the prefix's drive_c gives the users\jan\AppData
// folders.
TEST(SpecialFoldersTest, InsideTheWinePrefix) {
  DriveMap map;
  map.Map('C', "/home/jan/.wine/drive_c");
  map.Map('Z', "/");
  const FileSystem fs(map);
  EXPECT_EQ(RoamingAppDataFolder(fs, Jan()), "C:\\users\\jan\\AppData\\Roaming");
  EXPECT_EQ(LocalAppDataFolder(fs, Jan()), "C:\\users\\jan\\AppData\\Local");
}

TEST(SpecialFoldersTest, WithoutAPrefixTheXdgFoldersThroughZ) {
  DriveMap map;
  map.Map('Z', "/");
  const FileSystem fs(map);
  EXPECT_EQ(RoamingAppDataFolder(fs, Jan()), "Z:\\home\\jan\\.config");
  EXPECT_EQ(LocalAppDataFolder(fs, Jan()), "Z:\\home\\jan\\.local\\share");
  // A trailing slash is dropped, so "/srv/cfg/" becomes Z:\srv\cfg.
  EXPECT_EQ(RoamingAppDataFolder(fs, Jan("/srv/cfg/", "/srv/dane")), "Z:\\srv\\cfg");
  EXPECT_EQ(LocalAppDataFolder(fs, Jan("/srv/cfg/", "/srv/dane")), "Z:\\srv\\dane");
  // Relative XDG values do not count.
  EXPECT_EQ(RoamingAppDataFolder(fs, Jan("cfg", "dane")), "Z:\\home\\jan\\.config");
}

// E: maps a folder that holds neither the home folder nor a prefix, so both results are empty, as
// they also are with an empty home.
TEST(SpecialFoldersTest, EmptyWhenNoDriveHoldsThem) {
  DriveMap map;
  map.Map('E', "/media/jan/KW");
  const FileSystem fs(map);
  EXPECT_EQ(RoamingAppDataFolder(fs, Jan()), "");
  EXPECT_EQ(LocalAppDataFolder(fs, {"jan", "", "", ""}), "");
}

TEST(SpecialFoldersTest, ExecutablePathInWindowsForm) {
  DriveMap map;
  map.Map('Z', "/");
  const FileSystem fs(map);
  const std::string path = ExecutablePath(fs);
  EXPECT_EQ(path.rfind("Z:\\", 0), 0u) << path;
  EXPECT_NE(path.find("platform_tests"), std::string::npos) << path;
  // With no drives there is no Windows form of any path, so the result is empty.
  EXPECT_EQ(ExecutablePath(FileSystem(DriveMap())), "");
}

// How the program was started decides which file stands for the executable.
class ExecutableStart : public testing::Test {
 protected:
  // The files are placed so that both the loader and a second file at cache/ld.so exist under E:,
  // which the cases below rely on.
  void SetUp() override {
    for (const char* name : {"ld.so", "ArchiwumKW", "ArchiwumKW-Linux.sh", "cache/ld.so"}) {
      tmp_.File(name);
    }
    map_.Map('E', tmp_.path().string());
  }
  // At gives the host path, not the Windows form, since ExecutableFacts holds host paths.
  std::string At(const char* name) const { return (tmp_ / name).string(); }
  kw::test::TempFolder tmp_;
  DriveMap map_;
};

// The launcher is used only when the process itself is the loader, even when the loader is named
// by another path or is the copy at cache/ld.so. It must also be absolute, present, and a regular
// file. Otherwise the third fact, the program, is used; failing that, the process's own file; and
// with no self, the result is empty.
TEST_F(ExecutableStart, TheLauncherStandsForTheProgramOnlyWhenTheLoaderRanIt) {
  const FileSystem fs(map_);
  struct Case {
    const char* what;
    ExecutableFacts facts;
    std::string expected;
  };
  const std::string loader = At("ld.so");
  const std::string program = At("ArchiwumKW");
  const std::string launcher = At("ArchiwumKW-Linux.sh");
  const std::string folder = tmp_.path().string();
  const Case cases[] = {
      {"started normally, the launcher's variable is ignored",
       {program, loader, program, launcher}, "E:\\ArchiwumKW"},
      {"started by the loader", {loader, loader, program, launcher}, "E:\\ArchiwumKW-Linux.sh"},
      {"the loader named by another path", {loader, folder + "/./ld.so", program, launcher},
       "E:\\ArchiwumKW-Linux.sh"},
      {"by a copy of the loader elsewhere", {At("cache/ld.so"), loader, program, launcher},
       "E:\\ArchiwumKW-Linux.sh"},
      {"by the loader without a launcher", {loader, loader, program, ""}, "E:\\ArchiwumKW"},
      {"a launcher that is not there", {loader, loader, program, At("gone.sh")}, "E:\\ArchiwumKW"},
      {"a relative launcher", {loader, loader, program, "ArchiwumKW-Linux.sh"}, "E:\\ArchiwumKW"},
      {"a launcher that is a folder", {loader, loader, program, folder}, "E:\\ArchiwumKW"},
      {"by the loader, nothing else known", {loader, loader, "", ""}, "E:\\ld.so"},
      {"a static program", {program, "", program, launcher}, "E:\\ArchiwumKW"},
      {"no /proc", {"", loader, program, launcher}, ""},
  };
  // Each case's text goes with its failure, so a broken row is named.
  for (const Case& c : cases) EXPECT_EQ(ExecutablePath(fs, c.facts), c.expected) << c.what;
}

// The licence folder counts only as licencje beside the binary's bin folder, and only when it
// holds SPIS.txt. The path "bin/../bin" resolves to the same folder. Without a match, the notice
// points to /usr/share/doc.
TEST(BundledLicencesTest, FoundOnlyBesideTheBundlesBinFolder) {
  kw::test::TempFolder tmp;
  tmp.File("bundle/licencje/SPIS.txt");
  tmp.File("bundle/bin/ArchiwumKW");
  tmp.File("bare/licencje/ArchiwumKW.txt");  // no index: not the bundle's folder
  tmp.File("other/ArchiwumKW");
  tmp.File("other/licencje/SPIS.txt");       // beside a program outside bin/
  const std::string licences = (tmp / "bundle" / "licencje").string();
  EXPECT_EQ(BundledLicencesFolder((tmp / "bundle/bin/ArchiwumKW").string()), licences);
  EXPECT_EQ(BundledLicencesFolder((tmp / "bundle/bin/../bin/ArchiwumKW").string()), licences);
  EXPECT_EQ(BundledLicencesFolder((tmp / "bare/bin/ArchiwumKW").string()), "");
  EXPECT_EQ(BundledLicencesFolder((tmp / "other/ArchiwumKW").string()), "");
  EXPECT_EQ(BundledLicencesFolder(""), "");
  EXPECT_NE(LicenceNotice((tmp / "bundle/bin/ArchiwumKW").string()).find(licences), std::string::npos);
  EXPECT_NE(LicenceNotice("ArchiwumKW").find("/usr/share/doc"), std::string::npos);
}

// The test binary is a dynamic program started normally, so its interpreter exists as a regular
// file and is a different file from the binary.
TEST(ExecutableFactsTest, ThisProcessWasStartedNormally) {
  const ExecutableFacts facts = ExecutableFacts::FromProcess();
  EXPECT_NE(facts.self.find("platform_tests"), std::string::npos) << facts.self;
  ASSERT_FALSE(facts.interpreter.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(facts.interpreter)) << facts.interpreter;
  EXPECT_FALSE(std::filesystem::equivalent(facts.self, facts.interpreter));
}

}  // namespace
}  // namespace platform
