// The drives the search offers, with their labels and ticks, over a fake sysfs, /dev and
// mount table.
#include <gtest/gtest.h>

#include <fstream>

#include "../model/model_fixture.h"
#include "search/missing_search.h"

namespace kw::test {
namespace {

class FakeDisks {
 public:
  FakeDisks() {
    const std::string pci = "devices/pci0000:00/";
    AddDisk("sda", pci + "0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block", false, "sda1");
    AddDisk("sr0", pci + "0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block", true, "");
    AddDisk("sdb", pci + "0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block", true,
            "sdb1");
    AddDisk("sdc", pci + "0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block", false, "sdc1");
    fs::create_directories(Root() / "dev/disk/by-label");
    for (auto [label, device] : {std::pair{"System", "sda1"}, {"FOTO", "sr0"}, {"KW", "sdb1"}}) {
      fs::create_symlink(std::string("../../") + device, Root() / "dev/disk/by-label" / label);
    }
    platform::DriveMap map;
    for (auto [letter, folder] :
         {std::pair{'C', "c"}, {'D', "cd"}, {'E', "stick"}, {'F', "data"}, {'N', "net"}}) {
      fs::create_directories(Root() / folder);
      map.Map(letter, Root() / folder);
    }
    files_ = std::make_unique<platform::FileSystem>(std::move(map));
    const std::string root = Root().string();
    std::ofstream(Root() / "mounts") << "/dev/sda1 " << root << "/c ext4 rw 0 0\n"
                                     << "/dev/sr0 " << root << "/cd iso9660 ro 0 0\n"
                                     << "/dev/sdb1 " << root << "/stick vfat rw 0 0\n"
                                     << "/dev/sdc1 " << root << "/data ext4 rw 0 0\n"
                                     << "//server/share " << root << "/net cifs rw 0 0\n";
  }

  KWPlusSetup Setup() {
    KWPlusSetup setup;
    setup.fs = files_.get();
    setup.executablePath = "E:\\Kopie\\ArchiwumKW.exe";
    setup.systemRoots = {Root() / "sys", Root() / "mounts", Root() / "dev"};
    return setup;
  }

 private:
  const fs::path& Root() const { return dir_.Path(); }
  void AddDisk(const std::string& disk, const std::string& parent, bool removable,
               const std::string& partition) {
    const fs::path diskDir = Root() / "sys" / parent / disk;
    WriteBytes(diskDir / "removable", removable ? "1\n" : "0\n");
    fs::create_directories(Root() / "sys/class/block");
    fs::create_directory_symlink("../../" + parent + "/" + disk, Root() / "sys/class/block" / disk);
    WriteBytes(Root() / "dev" / disk, "");
    if (partition.empty()) return;
    WriteBytes(diskDir / partition / "partition", "1\n");
    fs::create_directory_symlink("../../" + parent + "/" + disk + "/" + partition,
                                 Root() / "sys/class/block" / partition);
    WriteBytes(Root() / "dev" / partition, "");
  }

  TempDir dir_;
  std::unique_ptr<platform::FileSystem> files_;
};

TEST(SearchDrives, LabelsAndTicksByDriveType) {
  FakeDisks machine;
  KWPlus model(machine.Setup());

  const std::vector<SearchDrive> drives = ListSearchDrives(model);

  ASSERT_EQ(drives.size(), 4u);  // the network share is not offered
  const std::pair<std::string, bool> expected[] = {{"C:\\ [System]", true},
                                                   {"D:\\ [FOTO] [CD/DVD]", false},
                                                   {"E:\\ [KW]", true},
                                                   {"F:\\ []", true}};
  for (std::size_t i = 0; i < drives.size(); ++i) {
    EXPECT_EQ(drives[i].caption, expected[i].first);
    EXPECT_EQ(drives[i].ticked, expected[i].second) << drives[i].caption;
    EXPECT_EQ(drives[i].root, drives[i].caption.substr(0, 3));
  }
}

}  // namespace
}  // namespace kw::test
