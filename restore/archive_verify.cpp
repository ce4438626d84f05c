#include "restore/archive_verify.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>

#include "engine/zip_archiver.h"
#include "model/listed_path.h"
#include "model/path_text.h"
#include "pipeline/engine_session.h"
#include "pipeline/failure_text.h"
#include "platform/case_fold.h"
#include "platform/code_page.h"

namespace kw {
namespace {

// The restore finds the archive by the descriptor's ID, so the ID is what is checked.
std::string ArchiveFileOf(const KWPlus& model, const KWPlusProjekt& project) {
  return model.ArchivePathOf(project.ID);
}

class Verification {
 public:
  Verification(const KWPlus& model, const KWPlusProjekt& entry, PipelineFace& face)
      : model_(model), face_(face), project_(entry) {}

  VerifyResult Run() {
    model_.ReadDescriptor(project_, project_.DescriptorPath, true);
    if (project_.Nazwa.empty()) project_.Nazwa = DescriptorFileName();
    title_ = "[" + project_.Nazwa + "]";
    face_.Log("Sprawdzanie archiwum " + title_);
    // An ID that is no plain name is never made into a path (it could lead off the stick).
    if (const std::string problem = ArchiveIdProblem(project_.ID); !problem.empty()) {
      Detail("  " + problem + " (" + DescriptorFileName() + ")");
      return Finish(VerifyStatus::kDamaged, "Opis archiwum " + title_ + " jest uszkodzony.");
    }
    result_.archivePath = ArchiveFileOf(model_, project_);

    for (const KWPlusFile& file : project_.Files) {
      const std::string name = KWPlus::ArchiveMemberName(file);
      if (listed_.emplace(name, Listed{file.Path}).second) ++result_.listed;
    }

    // The stick may have changed since the catalogue was read (a file deleted by hand).
    model_.Fs().InvalidateCache();
    if (!model_.Fs().FileExists(result_.archivePath)) {
      return Finish(VerifyStatus::kNoArchive, "Brak pliku archiwum " + title_ + ": " +
                                                  ShownPath(result_.archivePath, model_.Fs()));
    }

    EngineSession session(model_.Fs(), face_, EngineUse::kVerify, {});
    if (const std::string problem =
            session.Open(result_.archivePath, engine::TZABaseArchiver::kModeRead);
        !problem.empty()) {
      Detail("  " + problem);
      return Finish(VerifyStatus::kDamaged,
                    "Archiwum " + title_ + " jest uszkodzone: nie można go odczytać.");
    }

    CheckEntries();
    CompareWithDescriptor(session.Zip());
    Test(session);
    session.CloseQuietly();
    return Conclude(session);
  }

 private:
  struct Listed {
    std::string path;
    bool present = false;
    bool reported = false;
  };

  std::string DescriptorFileName() const { return ExtractFileName(project_.DescriptorPath); }

  // A line under the verdict, logged as soon as it is known.
  void Detail(const std::string& line) {
    details_.push_back(line);
    face_.Log(line);
  }

  void Report(VerifyProblem problem) {
    Detail(ProblemLine(problem));
    result_.problems.push_back(std::move(problem));
  }

  // Entries the restore would refuse: the archive does not restore as its descriptor says.
  void CheckEntries() {
    int dataFiles = 0;
    for (const KWPlusFile& file : project_.Files) {
      if (file.Type == "KWFILE") ++dataFiles;
      if (file.Path.empty()) continue;  // reported as missing below
      const ListedPath listed = ParseListedPath(file.Path);
      const bool knownType =
          file.Type == "KWFILE" || file.Type == "MULTIMEDIA" || file.Type == "MONOGRAFIA";
      if (!listed.Sound() || !knownType) {
        Report({VerifyFault::kBadEntry, listed.Sound() ? "rodzaj " + file.Type : listed.reason,
                file.Path, 0});
      }
    }
    if (dataFiles > 1) {
      Report({VerifyFault::kBadEntry, "KWFILE: " + std::to_string(dataFiles),
              "więcej niż jeden plik danych", 0});
    }
  }

  // Present, missing and unlisted members, by name alone; the engine's name index ignores
  // letter case, and so does the restore that looks members up by it.
  void CompareWithDescriptor(const engine::TZipArchiver& zip) {
    const engine::TZADirArray& members = zip.Directory()->Current;
    result_.members = members.Count();
    for (int i = 0; i < members.Count(); ++i) {
      const engine::TDirItem& m = members.At(i);
      auto it = listed_.find(platform::UpperAscii(m.Name));
      if (it != listed_.end()) {
        it->second.present = true;
      } else {
        Report({VerifyFault::kUnlisted, m.Name,
                platform::CodePageToUtf8(m.Comment, platform::CodePage::kAnsi), 0});
      }
    }
    for (const KWPlusFile& file : project_.Files) {
      const std::string name = KWPlus::ArchiveMemberName(file);
      Listed& entry = listed_.at(name);
      if (!entry.present && !entry.reported) {
        entry.reported = true;
        Report({VerifyFault::kMissing, name, entry.path, 0});
      }
    }
  }

  void Test(EngineSession& session) {
    const int total = result_.members;
    int started = 0;
    session.cancelAfterPasswordFailure = true;
    session.onMemberStart = [&] {
      face_.Progress(started, total);
      ++started;
      face_.ItemProgress(0);
    };
    session.AskPasswordWith("Archiwum " + title_ +
                            " jest chronione hasłem. Podaj hasło do archiwum:");
    session.onFailure = [&](const EngineFailure& f, engine::TZAAction& action) {
      action = engine::fxaIgnore;  // go on: the report names every bad member
      std::string stored = f.member;
      std::replace(stored.begin(), stored.end(), '\\', '/');
      auto it = listed_.find(platform::UpperAscii(stored));
      Report({VerifyFault::kDamaged, stored, it != listed_.end() ? it->second.path : std::string(),
              f.nativeError});
    };
    engine::TZipArchiver& zip = session.Zip();
    try {
      result_.passed = zip.TestFiles("*", engine::kFaAnyFile, "");
    } catch (const std::exception& e) {
      // A read error of the medium itself (a failing stick) ends the test.
      readError_ = std::string("  błąd odczytu archiwum: ") + e.what();
      Detail(readError_);
    }
    if (!session.Stopped() && !session.PasswordFailed()) face_.Progress(total, total);
  }

  VerifyResult Conclude(const EngineSession& session) {
    if (session.Stopped()) {
      return Finish(VerifyStatus::kStopped,
                    "Sprawdzanie archiwum " + title_ + " zostało przerwane przez użytkownika.");
    }
    // A stick pulled out while the archive was read may leave reads that still succeeded
    // from the cache: an archive that is no longer there was not verified.
    model_.Fs().InvalidateCache();
    if (!model_.Fs().FileExists(result_.archivePath)) {
      return Finish(VerifyStatus::kNoArchive, "Plik archiwum " + title_ +
                                                  " zniknął w trakcie sprawdzania: " +
                                                  ShownPath(result_.archivePath, model_.Fs()));
    }
    if (!result_.problems.empty() || !readError_.empty()) {
      return Finish(VerifyStatus::kDamaged, "Archiwum " + title_ + " jest uszkodzone.");
    }
    if (session.Password() == PasswordState::kDeclined) {
      return Finish(VerifyStatus::kNoPassword, "Archiwum " + title_ +
                                                   " jest chronione hasłem. Podaj hasło do "
                                                   "archiwum, aby je sprawdzić!");
    }
    if (session.Password() == PasswordState::kWrong) {
      return Finish(VerifyStatus::kWrongPassword, "Błędne hasło do archiwum " + title_ + ".");
    }
    if (result_.passed != result_.members) {
      // Every member that did not pass should have been reported above; never call an
      // archive sound on a count that does not add up.
      Detail("  sprawdzono " + std::to_string(result_.passed) + " z " +
             std::to_string(result_.members) + " plików");
      return Finish(VerifyStatus::kDamaged, "Archiwum " + title_ + " jest uszkodzone.");
    }
    return Finish(VerifyStatus::kSound, "Archiwum " + title_ + " jest poprawne. Sprawdzono "
                                            "plików: " + std::to_string(result_.passed) + ".");
  }

  VerifyResult Finish(VerifyStatus status, const std::string& verdict) {
    result_.status = status;
    result_.report.clear();
    result_.report.push_back(verdict);
    result_.report.insert(result_.report.end(), details_.begin(), details_.end());
    face_.Log(verdict);
    return std::move(result_);
  }

  const KWPlus& model_;
  PipelineFace& face_;
  KWPlusProjekt project_;
  std::string title_;
  std::map<std::string, Listed> listed_;  // member name -> the first path listed under it
  std::vector<std::string> details_;
  std::string readError_;
  VerifyResult result_;
};

}  // namespace

std::string VerifyResult::ReportText() const {
  std::string text;
  for (const std::string& line : report) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

std::string ProblemLine(const VerifyProblem& problem) {
  const auto withPath = [&](const char* what) {
    std::string line = std::string("  ") + what + ": ";
    if (problem.path.empty()) return line + problem.member;
    return line + problem.path + " (" + problem.member + ")";
  };
  switch (problem.fault) {
    case VerifyFault::kMissing:
      return withPath("brak pliku w archiwum");
    case VerifyFault::kDamaged:
      return withPath("uszkodzony plik");
    case VerifyFault::kUnlisted:
      return withPath("plik spoza opisu archiwum");
    case VerifyFault::kBadEntry:
      return "  uszkodzony wpis opisu archiwum: " + PrintablePath(problem.path) + " (" +
             problem.member + ")";
  }
  return {};
}

VerifyResult RunVerify(const KWPlus& model, const KWPlusProjekt& entry, PipelineFace& face) {
  return Verification(model, entry, face).Run();
}

}  // namespace kw
