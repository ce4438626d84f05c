#pragma once
// A fake machine for the build pipeline: drive C: with a genealogy data file and its media,
// drive E: as the stick with the program, the engine working on the same file system, and a
// recording face.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "create/archive_build.h"
#include "platform/file_system.h"
#include "tests/support/recording_face.h"
#include "tests/support/shell.h"
#include "tests/model/model_fixture.h"

namespace kw::test {

class BuildTest : public ModelTest {
 protected:
  static constexpr const char* kDataFile = "C:\\Dane\\Rodzina.kw";

  // The data file: its markup refers to each of `references` once, in order.
  void DataFile(const std::vector<std::string>& references, int persons = 12, int relations = 5) {
    std::string text = "<KW>\n<Osoby Liczba=\"" + std::to_string(persons) + "\">\n<Rodziny Liczba=\"" +
                       std::to_string(relations) + "\">\n";
    for (const std::string& r : references) text += "<Foto Plik=\"" + r + "\"/>\n";
    text += "</KW>\n";
    WriteBytes(Host(kDataFile), text);
  }

  // A file at a Windows path of drive C: or E:.
  void File(const std::string& windowsPath, std::string_view bytes) {
    WriteBytes(Host(windowsPath), bytes);
  }

  fs::path Host(const std::string& windowsPath) { return *machine_.Fs().ToHost(windowsPath); }

  AnalysisCounts Analyse(double maxFileSizeMB = -1) {
    return AnalyseDataFile(model_, kDataFile, maxFileSizeMB);
  }

  BuildResult Build(const std::string& name = "Kowalscy 2016", const std::string& password = {},
                    const BuildHooks& hooks = {}) {
    BuildSettings s;
    s.dataFile = kDataFile;
    s.name = name;
    s.comment = "komentarz";
    s.password = password;
    return RunBuild(model_, s, face_, hooks);
  }

  // Names of the files in a stick folder (host names).
  std::vector<std::string> FilesIn(const std::string& windowsFolder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Host(windowsFolder), ec)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Temporary archives of builds in the temporary folder.
  std::vector<std::string> TempArchivesLeft() {
    std::vector<std::string> names = FilesIn(model_.TempFolder());
    std::erase_if(names, [](const std::string& n) { return !n.starts_with("archiwumTemp"); });
    return names;
  }

  // Windows paths of the descriptor's file list.
  std::vector<std::string> DescribedFiles(const std::string& descriptor) {
    KWPlusProjekt p;
    model_.ReadDescriptor(p, descriptor, true);
    std::vector<std::string> paths;
    for (const KWPlusFile& f : p.Files) paths.push_back(f.Path);
    return paths;
  }

  // The log from the first line equal to `from` on.
  std::vector<std::string> LogFrom(std::size_t from) const {
    return {face_.log.begin() + static_cast<std::ptrdiff_t>(from), face_.log.end()};
  }

  RecordingFace face_;
};

}  // namespace kw::test
