#pragma once
// A fake machine for restore tests: drive C: (the user's disk) and E: (the stick with the
// program at E:\Kopie\ArchiwumKW.exe) in a temporary folder, the engine's file system
// pointed at them, a KWPlus, and archives built the way the create dialog builds them
// (one member per file named by its MD5, a descriptor beside it).
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/zip_archiver.h"
#include "model/kwplus.h"
#include "platform/case_fold.h"
#include "platform/file_system.h"
#include "restore/archive_restore.h"
#include "tests/support/recording_face.h"
#include "tests/support/temp_folder.h"

namespace kw::test {

namespace fs = std::filesystem;

class RestoreTest : public ::testing::Test {
 protected:
  RestoreTest() : root_(temp_.path()) {
    fs::create_directories(root_ / "drive_c");
    fs::create_directories(root_ / "drive_e");
    platform::DriveMap map;
    map.Map('C', root_ / "drive_c");
    map.Map('E', root_ / "drive_e");
    files_ = std::make_unique<platform::FileSystem>(std::move(map));
    KWPlusSetup setup;
    setup.fs = files_.get();
    setup.executablePath = "E:\\Kopie\\ArchiwumKW.exe";
    setup.roamingAppDataFolder = "C:\\users\\jan\\AppData\\Roaming";
    setup.localAppDataFolder = "C:\\users\\jan\\AppData\\Local";
    setup.systemRoots.sys = root_ / "sys";
    setup.systemRoots.mounts = root_ / "mounts";
    setup.systemRoots.dev = root_ / "dev";
    model_ = std::make_unique<KWPlus>(std::move(setup));
  }
  ~RestoreTest() override {
    model_.reset();
    files_.reset();
  }

  // Host path of a Windows path on C: or E: ("C:\a\b" -> <root>/drive_c/a/b), spelled as
  // given (the tests create what they read back in the same spelling).
  fs::path Host(const std::string& windows) const {
    auto host = files_->ToHost(windows);
    EXPECT_TRUE(host.has_value()) << windows;
    return host.value_or(root_ / "unmapped");
  }
  void Write(const std::string& windows, const std::string& bytes) {
    const fs::path p = Host(windows);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    files_->InvalidateCache();
  }
  std::string Read(const std::string& windows) const {
    const fs::path p = Host(windows);
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    if (ec) return "<none>";
    std::string out(static_cast<std::size_t>(size), '\0');
    std::ifstream(p, std::ios::binary).read(out.data(), static_cast<std::streamsize>(size));
    return out;
  }
  bool Exists(const std::string& windows) const { return fs::exists(Host(windows)); }

  // Every file below a host folder, as paths relative to it, sorted.
  static std::vector<std::string> Tree(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file()) out.push_back(fs::relative(it->path(), folder).string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Names of temporary files left anywhere on the two drives.
  std::vector<std::string> LeftoverTemporaries() const {
    std::vector<std::string> out;
    for (const std::string& f : Tree(root_)) {
      if (f.find("~kw") != std::string::npos) out.push_back(f);
    }
    return out;
  }

  static std::string ReadFile(const fs::path& host) {
    std::error_code ec;
    const auto size = fs::file_size(host, ec);
    std::string out(ec ? 0 : static_cast<std::size_t>(size), '\0');
    std::ifstream(host, std::ios::binary)
        .read(out.data(), static_cast<std::streamsize>(out.size()));
    return out;
  }

  // A file to archive: where it is on this machine, its type and contents, and the path
  // the descriptor records for it (the same path unless it was made on another machine).
  struct Source {
    std::string path, type, bytes, recorded;
  };
  void Add(const std::string& path, const std::string& type, const std::string& bytes,
           const std::string& recordedAs = {}) {
    Write(path, bytes);
    sources_.push_back({path, type, bytes, recordedAs.empty() ? path : recordedAs});
  }

  // Builds the archive and its descriptor from the sources (leaving out the files in
  // `leaveOut`, as a build whose add failed) and returns the record with its files read
  // back from the descriptor, as the dialog has it.
  KWPlusProjekt Build(const std::string& password = {},
                      const std::vector<std::string>& leaveOut = {}) {
    KWPlusProjekt project;
    project.ID = "{0B1A6E1C-36D4-4E3A-9F20-7C55A1D2E8B3}";
    project.Nazwa = "Kopia";
    project.Protection = !password.empty();
    for (const Source& s : sources_) {
      model_->AddFile(project, s.recorded, false, -1.0, s.type);
      if (s.type == "KWFILE") project.Plik = s.recorded;
    }
    engine::TZipArchiver zip("ZipArchiver1");
    zip.FileSystem = files_.get();
    zip.FileName = model_->ArchivePathOf(project.ID);
    zip.OpenArchive(engine::TZipArchiver::kModeCreate);
    zip.Options.Recurse = false;
    zip.Options.StorePath = engine::spNoPath;
    zip.SetPassword(password);
    zip.EncryptionMethod = engine::caAES_128;
    std::string memberName;
    zip.OnStoreFile = [&](engine::TZABaseArchiver*, std::string& name, int&, std::string&,
                          const std::string&) { name = memberName; };
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      const Source& s = sources_[i];
      if (std::find(leaveOut.begin(), leaveOut.end(), s.path) != leaveOut.end()) continue;
      memberName = KWPlus::ArchiveMemberName(project.Files[i]);
      zip.AddFiles(s.path, engine::kFaAnyFile, "");
    }
    project.FileCount = zip.FileCount();
    zip.CloseArchive();
    const std::string descriptor = model_->ArchiveFolder() + project.ID + ".kwbackup";
    model_->WriteDescriptor(project, descriptor);
    KWPlusProjekt record;
    model_->ReadDescriptor(record, descriptor, true);
    return record;
  }

  RestoreSettings NewFolder(const KWPlusProjekt& record, bool keepLastFolder = true) {
    RestoreSettings s;
    s.project = record;
    s.method = RestoreMethod::kNewFolder;
    s.mainFolder = "C:\\Odtworz";
    s.dataFolderName = "Kowalscy";
    s.multimediaFolderName = "multimedia";
    s.keepLastFolder = keepLastFolder;
    s.password = std::string();
    return s;
  }
  RestoreSettings OriginalPlaces(const KWPlusProjekt& record, bool replace) {
    RestoreSettings s;
    s.project = record;
    s.method = RestoreMethod::kOriginalPlaces;
    s.replaceExisting = replace;
    s.confirmedOutside = true;  // as the dialog does once the user agreed to its plan
    s.password = std::string();
    return s;
  }

  RestoreResult Restore(const RestoreSettings& settings) {
    return RunRestore(*model_, settings, face_);
  }

  // The texts of every notice and question shown, in order.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (const auto& n : face_.notices) out.push_back(n.first);
    for (const auto& q : face_.questions) out.push_back(q.text);
    return out;
  }

  TempFolder temp_;
  fs::path root_;
  std::unique_ptr<platform::FileSystem> files_;
  std::unique_ptr<KWPlus> model_;
  std::vector<Source> sources_;
  RecordingFace face_;
};

}  // namespace kw::test
