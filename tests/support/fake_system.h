#pragma once
// A fake machine's kernel view under one folder: sysfs block devices on their buses, /dev
// nodes (plain files) with labels, and a mount table, as the drive functions read them.
#include <filesystem>
#include <string>

#include "platform/drives.h"
#include "tests/support/temp_folder.h"

namespace kw::test {

// Device paths below sys/ of the disks' parents (the "block" folders).
inline std::string SataParent(int port) {
  const std::string n = std::to_string(port);
  return "devices/pci0000:00/0000:00:17.0/ata" + std::to_string(port + 1) + "/host" + n +
         "/target" + n + ":0:0/" + n + ":0:0:0/block";
}
inline std::string UsbParent(int bus, int host) {
  const std::string b = std::to_string(bus);
  const std::string h = std::to_string(host);
  return "devices/pci0000:00/0000:00:14.0/usb" + b + "/" + b + "-1/" + b + "-1:1.0/host" + h +
         "/target" + h + ":0:0/" + h + ":0:0:0/block";
}

class FakeSystem {
 public:
  // Lays the tree out under `root` (which must exist and outlive this object).
  explicit FakeSystem(fs::path root) : root_(std::move(root)) {
    fs::create_directories(root_ / "sys/class/block");
    fs::create_directories(root_ / "dev");
    WriteBytes(root_ / "mounts", "");
  }

  // A disk below `parent` (a path under sys/) with an optional first partition.
  void AddDisk(const std::string& disk, const std::string& parent, bool removable,
               const std::string& partition = "") {
    const fs::path diskDir = root_ / "sys" / parent / disk;
    WriteBytes(diskDir / "removable", removable ? "1\n" : "0\n");
    fs::create_directory_symlink("../../" + parent + "/" + disk,
                                 root_ / "sys/class/block" / disk);
    WriteBytes(root_ / "dev" / disk, "");
    if (partition.empty()) return;
    WriteBytes(diskDir / partition / "partition", "1\n");
    fs::create_directory_symlink("../../" + parent + "/" + disk + "/" + partition,
                                 root_ / "sys/class/block" / partition);
    WriteBytes(root_ / "dev" / partition, "");
  }
  // /dev/disk/by-label/<label> (written as udev escapes it) pointing at `device`.
  void Label(const std::string& label, const std::string& device) {
    fs::create_directories(root_ / "dev/disk/by-label");
    fs::create_symlink("../../" + device, root_ / "dev/disk/by-label" / label);
  }
  // One line of the mount table: `device` mounted on `folder` (spaces as \040 already).
  void Mount(const std::string& device, const std::string& folder, const std::string& type,
             const std::string& options = "rw") {
    mounts_ += device + " " + folder + " " + type + " " + options + " 0 0\n";
    WriteBytes(root_ / "mounts", mounts_);
  }
  // A line as it stands (for malformed tables).
  void MountLine(const std::string& line) {
    mounts_ += line + "\n";
    WriteBytes(root_ / "mounts", mounts_);
  }

  platform::SystemRoots Roots() const {
    return {root_ / "sys", root_ / "mounts", root_ / "dev"};
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
  std::string mounts_;
};

}  // namespace kw::test
