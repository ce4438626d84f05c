/*
 * Builds a fake machine under one temporary folder and checks how DriveInfo answers for a Windows
 * path: its drive type, whether it sits on a USB bus, and its volume label. The expected answers
 * follow a chain: the drive letter leads to a host folder, the mount table to the device mounted
 * there, and the sysfs and /dev links to that device's parent and removable flag.
 * MapRemovableMedia is checked for the letters it hands to removable and USB volumes. Listing
 * drive letters, parsing the mount table and choosing the mount that holds a path are checked on
 * their own.
 */
#include "platform/drives.h"

#include <gtest/gtest.h>

#include "tests/support/fake_system.h"
#include "platform/mount_table.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using kw::test::SataParent;
using kw::test::TempFolder;
using kw::test::UsbParent;

// A fake machine: sysfs, /dev and a mount table under one temporary folder, and drive
// letters mapped to the mount points.
class FakeMachine {
 public:
  // fs_ needs a map when it is built, so it starts empty and is replaced once every letter is
  // mapped. tmp_ is declared before system_, so the folder exists before system_ writes into it.
  FakeMachine() : system_(tmp_.path()), fs_(DriveMap()) {
    // The third argument matches the removable flag the table expects: sdb (true) reads as
    // kRemovable, while sdc (false) reads as kFixed even though it is on USB.
    system_.AddDisk("sda", SataParent(0), false, "sda2");
    system_.AddDisk("sdb", UsbParent(2, 6), true, "sdb1");
    system_.AddDisk("sdc", UsbParent(1, 7), false, "sdc1");
    // A PCI path with no USB parent, so G: is expected to be fixed and not on USB.
    system_.AddDisk("nvme0n1", "devices/pci0000:00/0000:00:1d.0/0000:03:00.0/nvme/nvme0", false,
                    "nvme0n1p1");
    // The CD has no partition, so it is mounted by its whole-disk device.
    system_.AddDisk("sr0", SataParent(1), true);
    // A USB stick below a controller whose folder is not named usbN: only the interface's
    // subsystem link tells.
    const std::string musb = "devices/platform/soc/musb-hdrc.1/bus-3/3-1";
    system_.AddDisk("sdd", musb + "/3-1:1.0/host8/target8:0:0/8:0:0:0/block", true, "sdd1");
    // The subsystem link below is relative and climbs to sys/bus/usb, so that folder must exist
    // for the link to resolve.
    tmp_.Folder("sys/bus/usb");
    fs::create_directory_symlink("../../../../../../bus/usb",
                                 tmp_ / ("sys/" + musb + "/subsystem"));
    // An encrypted volume on the USB stick's partition.
    tmp_.Folder("sys/devices/virtual/block/dm-0/slaves");
    // From the slaves folder, four levels up is sys/devices, so the link points to sdb1 under the
    // stick's USB parent.
    fs::create_directory_symlink("../../../../" + UsbParent(2, 6).substr(8) + "/sdb/sdb1",
                                 tmp_ / "sys/devices/virtual/block/dm-0/slaves/sdb1");
    // Lets dm-0 be found by its name, the name the mapper link in /dev leads to.
    fs::create_directory_symlink("../../devices/virtual/block/dm-0", tmp_ / "sys/class/block/dm-0");
    tmp_.File("dev/dm-0", "");
    tmp_.Folder("dev/mapper");
    // The S: mount source is /dev/mapper/tajne; it leads through dm-0 to sdb1, which is why S: is
    // expected to be removable and on USB.
    fs::create_symlink("../dm-0", tmp_ / "dev/mapper/tajne");

    // The escaped label is expected back as "Moje Dane". Volumes given no label, such as G:,
    // answer "" and not nullopt.
    system_.Label("System", "sda2");
    system_.Label("KW", "sdb1");
    system_.Label("Moje\\x20Dane", "sdc1");
    system_.Label("FOTO", "sr0");

    // Z: maps the temporary root itself, so Z: paths reach every mount point below it.
    const std::pair<char, const char*> drives[] = {
        {'C', "c"},       {'D', "cdrom"}, {'E', "media/KW"}, {'F', "media/USB Dysk"},
        {'G', "nvme"},    {'N', "net"},   {'P', "proc"},     {'R', "ram"},
        {'S', "media/tajne"}, {'U', "media/musb"}, {'M', "missing"}, {'Z', ""}};
    DriveMap map;
    for (const auto& [letter, folder] : drives) {
      // M: stays mapped to a folder that is never made, giving kNoRootDir.
      if (letter != 'M') tmp_.Folder(folder);
      map.Map(letter, tmp_ / folder);
    }
    fs_ = FileSystem(map);

    // Only sda2 is mounted at "/", so the temporary root and any folder with no mount of its own
    // belong to sda2.
    const std::string root = tmp_.path().string();
    system_.Mount("/dev/sda2", "/", "ext4", "rw,relatime");
    system_.Mount("proc", root + "/proc", "proc");
    system_.Mount("/dev/sdb1", root + "/media/KW", "vfat");
    // \040 is the mount-table escape for a space, so this line names the folder "media/USB Dysk".
    system_.Mount("/dev/sdc1", root + "/media/USB\\040Dysk", "ext4");
    system_.Mount("/dev/nvme0n1p1", root + "/nvme", "ext4");
    system_.Mount("//server/share", root + "/net", "cifs");
    system_.Mount("/dev/sr0", root + "/cdrom", "iso9660", "ro");
    system_.Mount("tmpfs", root + "/ram", "tmpfs");
    system_.Mount("/dev/mapper/tajne", root + "/media/tajne", "ext4");
    system_.Mount("/dev/sdd1", root + "/media/musb", "vfat");
    // A line too short to parse; the other answers must not change because of it.
    system_.MountLine("garbage");
  }

  SystemRoots Roots() const { return system_.Roots(); }
  // Builds a fresh DriveInfo on each call from the current map and roots.
  DriveInfo Info() const { return DriveInfo(fs_, Roots()); }
  fs::path operator/(std::string_view relative) const { return tmp_ / relative; }

 private:
  TempFolder tmp_;
  kw::test::FakeSystem system_;
  FileSystem fs_;
};

// label is nullopt when there is no drive at all, and "" for a drive whose volume has no label.
struct DriveRow {
  const char* name;
  const char* path;
  DriveType type;
  bool usb;
  std::optional<std::string> label;
};

class DriveInfoTest : public ::testing::TestWithParam<DriveRow> {
 protected:
  FakeMachine machine_;
};

TEST_P(DriveInfoTest, TypeLabelAndUsbBus) {
  const DriveRow& row = GetParam();
  const DriveInfo info = machine_.Info();
  EXPECT_EQ(info.TypeOf(row.path), row.type);
  EXPECT_EQ(info.IsOnUsbBus(row.path), row.usb);
  EXPECT_EQ(info.VolumeLabel(row.path), row.label);
}

// A UNC path is remote without any mapped letter. The last three rows reach the mounts through Z:,
// spelled in another case; the mount point with an escaped space must still be found.
INSTANTIATE_TEST_SUITE_P(
    FakeTrees, DriveInfoTest,
    ::testing::Values(
        DriveRow{"InternalSata", "C:\\", DriveType::kFixed, false, "System"},
        DriveRow{"UsbStick", "E:\\Kopie\\ArchiwumKW.exe", DriveType::kRemovable, true, "KW"},
        DriveRow{"UsbDiskReportingFixed", "F:", DriveType::kFixed, true, "Moje Dane"},
        DriveRow{"Nvme", "G:\\", DriveType::kFixed, false, ""},
        DriveRow{"NetworkMount", "N:\\", DriveType::kRemote, false, ""},
        DriveRow{"UncPath", "\\\\server\\share\\Kopie\\x.exe", DriveType::kRemote, false,
                 std::nullopt},
        DriveRow{"Cd", "D:\\", DriveType::kCdRom, false, "FOTO"},
        DriveRow{"RamDisk", "R:\\", DriveType::kRamDisk, false, ""},
        DriveRow{"VirtualFileSystem", "P:\\", DriveType::kUnknown, false, ""},
        DriveRow{"EncryptedOnUsbStick", "S:\\", DriveType::kRemovable, true, ""},
        DriveRow{"UsbBySubsystemLink", "U:\\", DriveType::kRemovable, true, ""},
        DriveRow{"LetterNotMapped", "Q:\\", DriveType::kNoRootDir, false, std::nullopt},
        DriveRow{"FolderMissing", "M:\\", DriveType::kNoRootDir, false, std::nullopt},
        DriveRow{"WholeHostLetterSeesTheStick", "Z:\\media\\kw\\Kopie\\ArchiwumKW.exe",
                 DriveType::kRemovable, true, "KW"},
        DriveRow{"EscapedMountPoint", "Z:\\MEDIA\\usb dysk\\nowy\\plik", DriveType::kFixed, true,
                 "Moje Dane"},
        DriveRow{"WholeHostLetterRoot", "Z:\\", DriveType::kFixed, false, "System"}),
    [](const auto& row) { return std::string(row.param.name); });

// The expected letters follow the order of the mount table lines. D: and G: are already taken, and
// sdc1 already has G:, so KW, the CD, the encrypted volume and the musb stick get E:, F:, H: and
// I:.
TEST(MapRemovableMediaTest, LettersForUsbAndRemovableVolumesFromD) {
  const FakeMachine machine;
  DriveMap map;
  map.Map('Z', "/");
  map.Map('D', machine / "c");
  map.Map('G', machine / "media/USB Dysk");  // already has a letter
  EXPECT_EQ(MapRemovableMedia(map, machine.Roots()), (std::vector<char>{'E', 'F', 'H', 'I'}));
  EXPECT_EQ(map.HostFolderOf('E'), machine / "media/KW");
  EXPECT_EQ(map.HostFolderOf('F'), machine / "cdrom");
  EXPECT_EQ(map.HostFolderOf('H'), machine / "media/tajne");
  EXPECT_EQ(map.HostFolderOf('I'), machine / "media/musb");
  // The stick's files now have its letter, and the drive part alone answers the USB test.
  EXPECT_EQ(map.ToWindows(machine / "media/KW/Kopie/ArchiwumKW.exe"),
            "E:\\Kopie\\ArchiwumKW.exe");
  const FileSystem fs(map);
  EXPECT_TRUE(DriveInfo(fs, machine.Roots()).IsOnUsbBus("E:"));
  // Every qualifying volume has a letter now, so a second call adds none.
  EXPECT_TRUE(MapRemovableMedia(map, machine.Roots()).empty()) << "nothing twice";
}

// The letters come back in upper case and in letter order, though 'z' was mapped first and in
// lower case.
TEST(DriveInfoLettersTest, LogicalDrivesInLetterOrder) {
  DriveMap map;
  map.Map('z', "/");
  map.Map('C', "/tmp");
  map.Map('E', "/media");
  const FileSystem fs(map);
  EXPECT_EQ(DriveInfo(fs).LogicalDriveStrings(),
            (std::vector<std::string>{"C:\\", "E:\\", "Z:\\"}));
}

// Two of the six lines are dropped: one has too few fields and one has a relative mount point,
// which leaves four.
TEST(MountTableTest, ParsesEscapesAndPicksTheLongestLastMount) {
  const auto table = ParseMountTable(
      "/dev/sda1 / ext4 rw 0 0\n"
      "/dev/sdb1 /media/Moje\\040Dane vfat rw 0 0\n"
      "too-short\n"
      "x relative ext4 rw 0 0\n"
      "/dev/sdc1 /media/Moje\\040Dane/ ext4 rw 0 0\n"
      "/dev/sdd1 /media/Moje ext4 rw 0 0\n");
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[1].mountPoint, "/media/Moje Dane");
  // sdc1 is mounted later on the same point; a trailing slash still counts as the same folder.
  EXPECT_EQ(MountHolding(table, "/media/Moje Dane/x")->source, "/dev/sdc1") << "the later hides";
  EXPECT_EQ(MountHolding(table, "/media/Moje")->source, "/dev/sdd1");
  // "/media/Moje" is not a prefix of "/media/MojeX" by whole folder names, so the root mount holds
  // it.
  EXPECT_EQ(MountHolding(table, "/media/MojeX")->source, "/dev/sda1");
  EXPECT_FALSE(MountHolding({}, "/x"));
}

}  // namespace
}  // namespace platform
