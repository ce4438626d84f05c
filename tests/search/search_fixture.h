#pragma once
// A fake machine for the missing-file search: drives C:, D: and E: in a temporary folder,
// a KWPlus over them, and helpers to lay out trees and missing entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/kwplus.h"
#include "model/path_text.h"
#include "search/missing_search.h"
#include "tests/support/recording_face.h"
#include "tests/support/temp_folder.h"

namespace kw::test {

class SearchMachine {
 public:
  SearchMachine() {
    platform::DriveMap map;
    for (const char letter : {'C', 'D', 'E'}) {
      fs::create_directories(Drive(letter));
      map.Map(letter, Drive(letter));
    }
    files_ = std::make_unique<platform::FileSystem>(std::move(map));
    KWPlusSetup setup;
    setup.fs = files_.get();
    setup.executablePath = "E:\\Kopie\\ArchiwumKW.exe";
    setup.systemRoots = {dir_.path() / "sys", dir_.path() / "mounts", dir_.path() / "dev"};
    model_ = std::make_unique<KWPlus>(std::move(setup));
  }

  fs::path Root() const { return dir_.path(); }
  fs::path Drive(char letter) const {
    return dir_.path() / std::string{static_cast<char>(letter - 'A' + 'a')};
  }
  // A host file on a drive: File('D', "Kopie/SLUB.JPG", "photo").
  fs::path File(char letter, std::string_view relative, std::string_view content = "x") const {
    const fs::path path = Drive(letter) / fs::path(std::string(relative));
    WriteBytes(path, content);
    return path;
  }
  KWPlus& Model() { return *model_; }
  std::vector<KWPlusFile>& Files() { return model_->Current.Files; }

  // An entry the analysis found missing; paths have A-Z lowered as the reader records them.
  KWPlusFile& AddMissing(std::string_view path) {
    KWPlusFile file;
    file.Path = std::string(path);
    file.Location = file.Path;
    file.FileName = ExtractFileName(path);
    file.Type = "MULTIMEDIA";
    model_->Current.Files.push_back(file);
    return model_->Current.Files.back();
  }

  // The three drives in letter order, all ticked unless `ticked` says otherwise.
  static std::vector<SearchDrive> Drives(std::string_view ticked = "CDE") {
    std::vector<SearchDrive> drives;
    for (const char letter : {'C', 'D', 'E'}) {
      const std::string root{letter, ':', '\\'};
      drives.push_back({root, root, ticked.find(letter) != std::string_view::npos});
    }
    return drives;
  }

  SearchResult Run(RecordingFace& face, bool copyBack, std::string_view ticked = "CDE") {
    return RunMissingSearch(*model_, {Drives(ticked), copyBack}, face);
  }

 private:
  TempFolder dir_;
  std::unique_ptr<platform::FileSystem> files_;
  std::unique_ptr<KWPlus> model_;
};

}  // namespace kw::test
