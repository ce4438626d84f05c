#pragma once
// A fake machine for model tests: a temporary folder holding drive C: (the user's disk)
// and drive E: (the USB stick with the program at E:\Kopie\ArchiwumKW.exe), a file system
// over that drive map, and a KWPlus made on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "model/kwplus.h"
#include "platform/file_system.h"
#include "tests/support/temp_folder.h"

namespace kw::test {

// The program at E:\Kopie\ArchiwumKW.exe, Jan's application-data folders on C:.
inline KWPlusSetup SetupOn(platform::FileSystem& files, platform::SystemRoots roots) {
  KWPlusSetup setup;
  setup.fs = &files;
  setup.executablePath = "E:\\Kopie\\ArchiwumKW.exe";
  setup.roamingAppDataFolder = "C:\\users\\jan\\AppData\\Roaming";
  setup.localAppDataFolder = "C:\\users\\jan\\AppData\\Local";
  setup.systemRoots = std::move(roots);
  return setup;
}

class FakeMachine {
 public:
  FakeMachine() {
    fs::create_directories(C());
    fs::create_directories(E());
    platform::DriveMap map;
    map.Map('C', C());
    map.Map('E', E());
    files_ = std::make_unique<platform::FileSystem>(std::move(map));
  }

  fs::path C() const { return dir_.path() / "drive_c"; }
  fs::path E() const { return dir_.path() / "drive_e"; }
  platform::FileSystem& Fs() { return *files_; }

  KWPlusSetup Setup() {
    return SetupOn(*files_, {dir_.path() / "sys", dir_.path() / "mounts", dir_.path() / "dev"});
  }

 private:
  TempFolder dir_;
  std::unique_ptr<platform::FileSystem> files_;
};

// A fake machine with its KWPlus, for test fixtures.
class ModelTest : public ::testing::Test {
 protected:
  ModelTest() : model_(machine_.Setup()) {}
  FakeMachine machine_;
  KWPlus model_;
};

}  // namespace kw::test
