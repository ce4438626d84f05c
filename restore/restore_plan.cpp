/*
 * Builds a RestorePlan from the settings and the disk without writing anything, and turns it into
 * lines for people. Planner walks the descriptor's files in order. Each entry is checked, matched
 * against earlier entries naming the same file, given a target under its base folder, and given an
 * action from what the disk holds there. byFile_ and targets_ carry what earlier entries claimed,
 * so the order of Files decides which duplicate writes and which entry collides. Count and
 * WritesOutside skip entries with sameAs set, so a file listed twice counts once.
 */
#include "restore/restore_plan.h"

#include <unordered_map>
#include <unordered_set>

#include "model/listed_path.h"
#include "model/path_text.h"
#include "platform/case_fold.h"
#include "platform/windows_path.h"
#include "restore/archive_restore.h"

namespace kw {
namespace {

constexpr const char* kTooManyNamesReason = "zbyt wiele plików o tej samej nazwie";

class Planner {
 public:
  Planner(const KWPlus& model, const RestoreSettings& s) : model_(model), fs_(model.Fs()), s_(s) {}

  RestorePlan Make() {
    // Any method other than kNewFolder plans to the original places.
    plan_.newFolder = s_.method == RestoreMethod::kNewFolder;
    if (plan_.newFolder) {
      NewFolderPaths(s_, plan_.dataFolder, plan_.multimediaFolder, plan_.monographFolder);
    } else {
      plan_.dataFileFolder = DataFileFolder();
    }
    // Every entry is still planned when several data files are listed; the refusal then marks the
    // plan as a whole.
    int dataFiles = 0;
    for (const KWPlusFile& file : s_.project.Files) {
      if (file.Type == "KWFILE") ++dataFiles;
      plan_.files.push_back(Plan(file));
    }
    if (dataFiles > 1) {
      plan_.refusal = "Opis archiwum jest uszkodzony: wymienia więcej niż jeden plik danych "
                      "(KWFILE: " + std::to_string(dataFiles) + "). Nic nie zostało odtworzone.";
    }
    return std::move(plan_);
  }

 private:
  // The archived data file's folder: from Plik, the path the catalogue shows, or else from
  // the listed data file.
  std::string DataFileFolder() {
    // Plik is parsed after ASCII letters are lower-cased. Only this branch sets plan_.dataFile;
    // the fallback to the listed data file leaves it empty.
    ListedPath p = ParseListedPath(LowerAsciiLetters(s_.project.Plik));
    if (p.Sound()) {
      plan_.dataFile = p.Full();
      return p.Folder();
    }
    for (const KWPlusFile& f : s_.project.Files) {
      if (f.Type != "KWFILE") continue;
      p = ParseListedPath(f.Path);
      if (p.Sound()) return p.Folder();
    }
    // Empty: no data file folder is known, so every target at the original places counts as
    // outside.
    return {};
  }

  PlannedFile Plan(const KWPlusFile& file) {
    PlannedFile f;
    f.path = file.Path;
    f.type = file.Type;
    if (file.Path.empty()) return Failed(f, "pusta ścieżka w opisie archiwum");
    const ListedPath listed = ParseListedPath(file.Path);
    if (!listed.Sound()) return Failed(f, "uszkodzony wpis w opisie archiwum: " + listed.reason);
    const bool dataFile = file.Type == "KWFILE";
    const bool multimedia = file.Type == "MULTIMEDIA";
    const bool monograph = file.Type == "MONOGRAFIA";
    if (!dataFile && !multimedia && !monograph) {
      return Failed(f, "Nieznany rodzaj pliku w opisie archiwum: \"" + file.Type + "\"");
    }
    // One file listed twice (in any spelling Windows reads as the same path) is written once.
    const std::string same = platform::FoldCase(listed.Full());
    // A duplicate copies the first entry's target and outcome and claims no target of its own.
    if (auto it = byFile_.find(same); it != byFile_.end()) {
      const PlannedFile& first = plan_.files[it->second];
      f.sameAs = static_cast<int>(it->second);
      f.target = first.target;
      f.action = first.action;
      f.reason = first.reason;
      f.outside = first.outside;
      return f;
    }
    // Recorded before any target checks, so a later duplicate of an entry that fails below gets
    // the same failure.
    byFile_.emplace(same, plan_.files.size());

    std::string base;
    if (plan_.newFolder) {
      if (dataFile) {
        base = plan_.dataFolder;
        f.target = platform::JoinPath(base, listed.name);
      } else if (multimedia) {
        base = plan_.multimediaFolder;
        // The lambda tells RestoreTargetPath whether a candidate name is already given to an
        // earlier entry, compared case-folded; an empty result is taken as no free name being
        // left.
        f.target = model_.RestoreTargetPath(
            base, file.Path, s_.keepLastFolder,
            [this](const std::string& t) { return targets_.count(platform::FoldCase(t)) > 0; });
        if (f.target.empty()) {
          f.tooManyNames = true;
          return Failed(f, kTooManyNamesReason);
        }
      } else {
        base = plan_.monographFolder;
        f.target = platform::JoinPath(base, listed.name);
      }
    } else {
      base = listed.Folder();
      f.target = listed.Full();
      // Outside when no data file folder is known or the target is not under it.
      f.outside = plan_.dataFileFolder.empty() || !LiesUnder(f.target, plan_.dataFileFolder);
      // The data file replaced is the one the catalogue shows (Plik), or the user is asked.
      if (dataFile && !plan_.dataFile.empty() &&
          platform::FoldCase(f.target) != platform::FoldCase(plan_.dataFile)) {
        f.outside = true;
      }
    }
    // Base is the data, multimedia or monograph folder with a new folder, and the listed path's
    // own folder at the original places.
    if (!LiesUnder(f.target, base)) {
      return Failed(f, "plik znalazłby się poza folderem docelowym: " + f.target);
    }
    // A different listed file that lands on a target already given (case-folded) fails here; the
    // first entry keeps the target.
    if (!targets_.insert(platform::FoldCase(f.target)).second) {
      return Failed(f, "inny plik archiwum ma to samo miejsce docelowe: " + f.target);
    }
    if (fs_.DirectoryExists(f.target)) {
      return Failed(f, "w miejscu pliku jest folder: " + f.target);
    }
    // Nothing there: created. An existing file is replaced in a new folder, for the data file, or
    // with replaceExisting set; otherwise it is kept. E.g. an existing multimedia file at its
    // original place with replaceExisting false is kept.
    if (!fs_.FileExists(f.target)) {
      f.action = PlannedAction::kCreate;
    } else if (plan_.newFolder || dataFile || s_.replaceExisting) {
      f.action = PlannedAction::kReplace;
    } else {
      f.action = PlannedAction::kKeep;
    }
    return f;
  }

  static PlannedFile Failed(PlannedFile f, std::string reason) {
    f.action = PlannedAction::kFail;
    f.reason = std::move(reason);
    return f;
  }

  const KWPlus& model_;
  platform::FileSystem& fs_;
  const RestoreSettings& s_;
  RestorePlan plan_;
  std::unordered_map<std::string, std::size_t> byFile_;  // folded full path -> entry
  std::unordered_set<std::string> targets_;               // folded targets given so far
};

}  // namespace

int RestorePlan::Count(PlannedAction action) const {
  int n = 0;
  // The bool adds as 0 or 1; entries with sameAs set are never counted.
  for (const PlannedFile& f : files) n += f.sameAs < 0 && f.action == action;
  return n;
}

int RestorePlan::WritesOutside() const {
  int n = 0;
  for (const PlannedFile& f : files) {
    // Only files that will actually be written count; kept and failed entries do not.
    n += f.sameAs < 0 && f.outside &&
         (f.action == PlannedAction::kCreate || f.action == PlannedAction::kReplace);
  }
  return n;
}

void NewFolderPaths(const RestoreSettings& s, std::string& dataFolder,
                    std::string& multimediaFolder, std::string& monographFolder) {
  dataFolder = platform::JoinPath(s.mainFolder, s.dataFolderName);
  multimediaFolder = dataFolder + "\\" + s.multimediaFolderName;
  // The data file's name as Windows reads Plik (or the listed data file); its monograph
  // folder is named after it and must stay a plain name in the data folder.
  std::string name = "dane.kw";
  ListedPath listed = ParseListedPath(s.project.Plik);
  for (std::size_t i = 0; !listed.Sound() && i < s.project.Files.size(); ++i) {
    if (s.project.Files[i].Type == "KWFILE") listed = ParseListedPath(s.project.Files[i].Path);
  }
  if (listed.Sound()) name = listed.name;
  // E.g. a data file "rodzina.kw" gives "rodzina_monografie"; a result that is not a plain file
  // name falls back to "dane_monografie".
  std::string folder = ChangeFileExt(name, "_monografie");
  if (!IsPlainFileName(folder)) folder = "dane_monografie";
  // Unlike the other two folders, this one ends with a backslash.
  monographFolder = dataFolder + "\\" + folder + "\\";
}

RestorePlan MakeRestorePlan(const KWPlus& model, const RestoreSettings& settings) {
  return Planner(model, settings).Make();
}

const char* ActionText(PlannedAction action) {
  switch (action) {
    case PlannedAction::kCreate:
      return "utworzony";
    case PlannedAction::kReplace:
      return "zastąpiony";
    case PlannedAction::kKeep:
      return "pozostawiony";
    case PlannedAction::kFail:
      return "nieodtworzony";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

std::vector<std::string> PlanLines(const RestorePlan& plan) {
  std::vector<std::string> lines;
  if (!plan.refusal.empty()) lines.push_back(plan.refusal);
  const int outside = plan.WritesOutside();
  lines.push_back("Plan odtwarzania: do utworzenia " +
                  std::to_string(plan.Count(PlannedAction::kCreate)) + ", do zastąpienia " +
                  std::to_string(plan.Count(PlannedAction::kReplace)) + ", pozostawione " +
                  std::to_string(plan.Count(PlannedAction::kKeep)) + ", nie do odtworzenia " +
                  std::to_string(plan.Count(PlannedAction::kFail)) + ".");
  // The outside warning is shown only at the original places; an unknown data file folder is shown
  // as "nieznany".
  if (!plan.newFolder && outside > 0) {
    lines.push_back("Uwaga: plików zapisywanych poza folderem pliku danych (" +
                    (plan.dataFileFolder.empty() ? std::string("nieznany") : plan.dataFileFolder) +
                    "): " + std::to_string(outside) + ".");
  }
  // Folders in the order their first file is listed.
  std::vector<std::string> folders;
  std::unordered_map<std::string, std::vector<const PlannedFile*>> byFolder;
  std::vector<const PlannedFile*> failed;
  for (const PlannedFile& f : plan.files) {
    // Duplicates are skipped; entries that failed before a target was known go to the separate
    // list at the end.
    if (f.sameAs >= 0) continue;
    if (f.target.empty()) {
      failed.push_back(&f);
      continue;
    }
    const std::string folder = ExtractFileDir(f.target);
    // Folders are grouped case-folded but headed in their first file's spelling, e.g. "C:\A" and
    // "c:\a" form one group headed "C:\A".
    auto [it, added] = byFolder.try_emplace(platform::FoldCase(folder));
    if (added) folders.push_back(folder);
    it->second.push_back(&f);
  }
  for (const std::string& folder : folders) {
    const auto& entries = byFolder[platform::FoldCase(folder)];
    // The folder's tag is taken from its first entry only.
    const bool outsideFolder = !plan.newFolder && entries.front()->outside;
    lines.push_back(folder + (outsideFolder ? "   [POZA FOLDEREM PLIKU DANYCH]" : ""));
    for (const PlannedFile* f : entries) {
      std::string line = "  [" + std::string(ActionText(f->action)) + "] " +
                         ExtractFileName(f->target);
      // The note about the kept copy goes only on the data file replaced at its original place.
      if (f->action == PlannedAction::kReplace && f->type == "KWFILE" && !plan.newFolder) {
        line += " (dotychczasowy plik zostanie zachowany)";
      }
      if (f->action == PlannedAction::kFail) line += ": " + f->reason;
      lines.push_back(line);
    }
  }
  if (!failed.empty()) {
    lines.push_back("Nie do odtworzenia:");
    for (const PlannedFile* f : failed) {
      // An empty path gets a placeholder; other paths go through PrintablePath.
      lines.push_back("  " + (f->path.empty() ? std::string("(pusta ścieżka)")
                                              : PrintablePath(f->path)) +
                      ": " + f->reason);
    }
  }
  return lines;
}

}  // namespace kw
