#pragma once
// What a restore will do, decided before it writes anything: for each file the descriptor
// lists, where it goes and whether it is created, replaced (the data file after a copy of it
// was kept), left as it is, or not restored and why. The restore follows its plan; the
// dialog and the command line show it first, and a restore to the original places that
// writes outside the data file's own folder is confirmed on it.
//
// Every target comes from the one rule for listed paths (model/listed_path.h) and is checked
// to lie under the folder it belongs to: with a new folder, the data, multimedia or
// monograph folder; at the original places, the folder the path names.
#include <cstdint>
#include <string>
#include <vector>

#include "model/kwplus.h"

namespace kw {

struct RestoreSettings;

enum class PlannedAction {
  kCreate,   // no file there yet
  kReplace,  // an existing file is replaced (the data file: after a dated copy was kept)
  kKeep,     // an existing file stays, as the user asked
  kFail,     // not restored; `reason` says why
};

struct PlannedFile {
  std::string path;    // as the descriptor lists it (its member name is made from this)
  std::string type;    // "KWFILE", "MULTIMEDIA", "MONOGRAFIA" or whatever was listed
  std::string target;  // "" when the entry failed before a place was known
  PlannedAction action = PlannedAction::kFail;
  std::string reason;  // kFail: in Polish
  bool outside = false;  // original places: outside the data file's own folder
  int sameAs = -1;       // the earlier entry naming the same file: written once, by that one
  bool tooManyNames = false;  // every numbered name is taken: the run stops here
};

struct RestorePlan {
  bool newFolder = true;
  std::string dataFolder, multimediaFolder, monographFolder;  // new folder
  std::string dataFileFolder;  // original places: the folder of the archived data file
  std::string dataFile;        // original places: the data file the catalogue shows (Plik)
  std::vector<PlannedFile> files;  // one per listed entry, in the descriptor's order
  // Not empty: the descriptor is damaged as a whole and nothing may be written.
  std::string refusal;

  int Count(PlannedAction action) const;
  // Original places: files created or replaced outside the data file's own folder.
  int WritesOutside() const;
};

// The three folders of a new-folder restore: the data folder (main folder + name), the
// multimedia folder in it and the monograph folder beside the data file ("…\rodzina_monografie\").
void NewFolderPaths(const RestoreSettings& settings, std::string& dataFolder,
                    std::string& multimediaFolder, std::string& monographFolder);

// The plan for `settings` as the disk is now. Reads only.
RestorePlan MakeRestorePlan(const KWPlus& model, const RestoreSettings& settings);

// The plan for people: the files grouped by folder, each marked with what happens to it,
// folders outside the data file's own one called out; the summary line first.
std::vector<std::string> PlanLines(const RestorePlan& plan);

// "utworzony", "zastąpiony", "pozostawiony", "nieodtworzony".
const char* ActionText(PlannedAction action);

}  // namespace kw
