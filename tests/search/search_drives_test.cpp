// The drives the search offers, with their labels and ticks, over a fake sysfs, /dev and
// mount table.
#include <gtest/gtest.h>

#include <tuple>

#include "model/kwplus.h"
#include "search/missing_search.h"
#include "tests/support/fake_system.h"

namespace kw::test {
namespace {

TEST(SearchDrives, LabelsAndTicksByDriveType) {
  TempFolder dir;
  FakeSystem system(dir.path());
  system.AddDisk("sda", SataParent(0), false, "sda1");
  system.AddDisk("sr0", SataParent(1), true);
  system.AddDisk("sdb", UsbParent(2, 6), true, "sdb1");
  system.AddDisk("sdc", SataParent(2), false, "sdc1");
  system.Label("System", "sda1");
  system.Label("FOTO", "sr0");
  system.Label("KW", "sdb1");
  platform::DriveMap map;
  for (auto [letter, folder, device, type] :
       {std::tuple{'C', "c", "/dev/sda1", "ext4"}, {'D', "cd", "/dev/sr0", "iso9660"},
        {'E', "stick", "/dev/sdb1", "vfat"}, {'F', "data", "/dev/sdc1", "ext4"},
        {'N', "net", "//server/share", "cifs"}}) {
    map.Map(letter, dir.Folder(folder));
    system.Mount(device, (dir / folder).string(), type);
  }
  platform::FileSystem files(std::move(map));
  KWPlusSetup setup;
  setup.fs = &files;
  setup.executablePath = "E:\\Kopie\\ArchiwumKW.exe";
  setup.systemRoots = system.Roots();
  KWPlus model(std::move(setup));

  const std::vector<SearchDrive> drives = ListSearchDrives(model);

  ASSERT_EQ(drives.size(), 4u);  // the network share is not offered
  // A volume without a label is named by the folder it is mounted at.
  const std::pair<std::string, bool> expected[] = {{"C:\\ [System]", true},
                                                   {"D:\\ [FOTO] [CD/DVD]", false},
                                                   {"E:\\ [KW]", true},
                                                   {"F:\\ [" + dir.Folder("data").string() + "]", true}};
  for (std::size_t i = 0; i < drives.size(); ++i) {
    EXPECT_EQ(drives[i].caption, expected[i].first);
    EXPECT_EQ(drives[i].ticked, expected[i].second) << drives[i].caption;
    EXPECT_EQ(drives[i].root, drives[i].caption.substr(0, 3));
  }
}

}  // namespace
}  // namespace kw::test
