// The USB-drive rule and the drive list over a fake sysfs, /dev and mount table.
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "tests/support/fake_system.h"

namespace kw::test {
namespace {

// Drives: C: internal SATA, D: CD on SATA, E: USB stick, F: USB disk reporting fixed,
// K: CD drive on USB, N: network share, R: RAM disk; Q: not mapped.
class FakeDrives {
 public:
  FakeDrives() : system_(dir_.path()) {
    system_.AddDisk("sda", SataParent(0), false, "sda1");
    system_.AddDisk("sr0", SataParent(1), true);
    system_.AddDisk("sdb", UsbParent(2, 6), true, "sdb1");
    system_.AddDisk("sdc", UsbParent(1, 7), false, "sdc1");
    system_.AddDisk("sr1", UsbParent(3, 8), true);
    platform::DriveMap map;
    for (auto [letter, folder] : {std::pair{'C', "c"}, {'D', "cd"}, {'E', "stick"}, {'F', "usbdisk"},
                                  {'K', "usbcd"}, {'N', "net"}, {'R', "ram"}}) {
      map.Map(letter, dir_.Folder(folder));
    }
    files_ = std::make_unique<platform::FileSystem>(std::move(map));
    const std::string root = dir_.path().string();
    system_.Mount("/dev/sda1", root + "/c", "ext4");
    system_.Mount("/dev/sr0", root + "/cd", "iso9660", "ro");
    system_.Mount("/dev/sdb1", root + "/stick", "vfat");
    system_.Mount("/dev/sdc1", root + "/usbdisk", "ext4");
    system_.Mount("/dev/sr1", root + "/usbcd", "iso9660", "ro");
    system_.Mount("//server/share", root + "/net", "cifs");
    system_.Mount("tmpfs", root + "/ram", "tmpfs");
  }

  KWPlusSetup Setup() { return SetupOn(*files_, system_.Roots()); }

 private:
  TempFolder dir_;
  FakeSystem system_;
  std::unique_ptr<platform::FileSystem> files_;
};

TEST(Drives, UsbRuleAndDriveList) {
  FakeDrives machine;
  KWPlus model(machine.Setup());
  struct Row {
    const char* path;
    bool usb;
  };
  for (const Row& r : {Row{"E:\\Kopie\\ArchiwumKW.exe", true}, Row{"F:\\ArchiwumKW.exe", true},
                       Row{"C:\\Program Files\\ArchiwumKW.exe", false}, Row{"D:\\ArchiwumKW.exe", false},
                       Row{"K:\\ArchiwumKW.exe", false}, Row{"N:\\ArchiwumKW.exe", false},
                       Row{"R:\\ArchiwumKW.exe", false}, Row{"Q:\\ArchiwumKW.exe", false},
                       Row{"\\\\server\\share\\ArchiwumKW.exe", false}}) {
    EXPECT_EQ(model.IsOnUsbDrive(r.path), r.usb) << r.path;
  }
  EXPECT_TRUE(model.Drives(false).empty());  // nothing until the first refresh
  EXPECT_EQ(model.Drives(true),
            (std::vector<std::string>{"C:\\", "D:\\", "E:\\", "F:\\", "K:\\"}));
}

}  // namespace
}  // namespace kw::test
