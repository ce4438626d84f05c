#pragma once
// Restoring one archive of the catalogue: every file its descriptor lists is extracted,
// either into new folders (the multimedia files gathered in one folder, the restored data
// file rewritten to point at them) or back to the places the files came from.
//
// The restore dialog and the command line drive the same pipeline; it reports through a
// PipelineFace (messages, the password, progress) and returns what happened. A file never
// appears half-written under its own name: each member is extracted to a temporary name
// beside its target and renamed into place only after its checks passed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/kwplus.h"
#include "pipeline/face.h"
#include "restore/restore_plan.h"

namespace kw {

enum class RestoreMethod : int {
  kNewFolder = 0,       // "odtwórz dane do nowego folderu"
  kOriginalPlaces = 1,  // "odtwórz dane do pierwotnej lokalizacji"
};

struct RestoreSettings {
  // The archive's record with its Files read from the descriptor (ReadDescriptor with files).
  KWPlusProjekt project;
  // The archive file; empty means model.ArchivePathOf(project.ID).
  std::string archivePath;
  RestoreMethod method = RestoreMethod::kNewFolder;

  // New folder: the main folder, the data folder's and the multimedia folder's names, and
  // whether a multimedia file keeps the last folder of its original place.
  std::string mainFolder;
  std::string dataFolderName;
  std::string multimediaFolderName;
  bool keepLastFolder = true;

  // Original places: whether existing multimedia and monograph files are replaced (the
  // data file always is, after a dated copy of it was kept beside it).
  bool replaceExisting = false;
  // Original places: the user saw the plan (MakeRestorePlan) and agreed to files being
  // written outside the data file's own folder. Without it such a run writes nothing.
  bool confirmedOutside = false;

  // Given to the engine at the first member it does not open; nullopt: the face is asked.
  std::optional<std::string> password;
};

// How a run ended.
enum class RestoreOutcome {
  kCompleted,             // every listed file handled (some may have failed; see below)
  kArchiveMissing,        // "Brak pliku archiwum!"
  kArchiveUnreadable,     // the archive could not be opened
  kNoMainFolder,          // new folder: no main folder chosen
  kNoDataFolderName,      // new folder: the data folder's name is blank
  kNoMultimediaFolderName,
  kDataFolderNotEmpty,    // new folder: the data folder exists and holds something
  kFolderNotCreated,      // new folder: one of the three folders could not be made
  kWrongPassword,         // the password did not open a member; nothing after it was written
  kTooManyNames,          // 1000 numbered names of one file taken
  kStopped,               // the face asked to stop
  kDamagedDescriptor,     // its ID is no file name, or it lists more than one data file
  kNotConfirmed,          // original places: writes outside the data file's folder unconfirmed
  kArchiveVanished,       // the archive went away during the run (the stick was pulled)
};

// A listed file that was not restored.
struct RestoreFailure {
  std::string path;    // as the descriptor lists it
  std::string target;  // where it was to be written ("" when not known)
  std::string reason;  // the message, in Polish
  bool damaged = false;  // the member itself failed its checks (the archive is damaged)
};

struct RestoreResult {
  RestoreOutcome outcome = RestoreOutcome::kCompleted;
  std::string dataFolder, multimediaFolder, monographFolder;  // new folder only
  std::string restoredDataFile;  // where the data file was written ("" when it was not)
  std::string keptDataFile;      // original places: the copy of the replaced data file
  bool dataFileRewritten = false;
  int restored = 0;  // files written
  int leftAlone = 0; // original places: existing files kept because replacing was off
  std::vector<RestoreFailure> failed;   // could not be written (or failed its checks)
  std::vector<std::string> missing;     // listed in the descriptor, absent from the archive
  std::vector<KWPlusFile> files;        // the list, Target filled for restored multimedia
  bool listRequested = false;           // the user asked to see the failed and missing files
  RestorePlan plan;                     // what the run set out to do

  RunEnd End() const {
    return outcome == RestoreOutcome::kCompleted ? RunEnd::kDone
           : outcome == RestoreOutcome::kStopped ? RunEnd::kStopped
                                                 : RunEnd::kFailed;
  }
};

// Restores the archive of settings.project as the settings say.
RestoreResult RunRestore(KWPlus& model, const RestoreSettings& settings, PipelineFace& face);

// The lines of the list of files not restored: each path, then its reason indented.
std::vector<std::string> FailedListLines(const RestoreResult& result);

// Writes the list of files not restored to the model's temporary folder
// ("listaNieodtworzonych.txt", the ANSI code page, CR LF) and returns the file's path;
// platform::OsError on failure.
std::string SaveFailedList(KWPlus& model, const RestoreResult& result);

// "" when the archive can be opened; otherwise why not, in Polish (for the details).
std::string ArchiveProblem(KWPlus& model, const std::string& archivePath);

// The data file's text with every quoted reference to a restored multimedia file (its Path,
// letter case ignored) replaced by its Target. Lines end with CR LF; no byte-order mark.
std::string RewriteDataFileText(std::string_view bytes, const std::vector<KWPlusFile>& files);

}  // namespace kw
