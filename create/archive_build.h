#pragma once
// Building one archive of a genealogy data file onto the stick, without a window: the
// analysis that fills KWPlus::Current, the report of missing and skipped files, and the
// build itself (temporary archive, one member per file, copy to the stick with a read-back,
// then the descriptor). The create dialog and the command line drive the same functions and
// see them only through a PipelineFace.
//
// Order of use: AnalyseDataFile (fills model.Current), optionally the search for missing
// files (changes Current.Files in place), then RunBuild (archives from model.Current).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/kwplus.h"
#include "pipeline/face.h"

namespace kw {

// What the user chose for one archive.
struct BuildSettings {
  std::string dataFile;        // Windows path of the genealogy data file ("C:\Dane\Rodzina.kw")
  std::string name;            // the archive's name (descriptor key Nazwa); may be empty
  std::string comment;         // may be empty
  double maxFileSizeMB = -1;   // media larger than this are left out; negative = no limit
  std::string password;        // UTF-8; empty = no protection, else AES-128
};

// What the analysis found in the data file (the summary page's numbers).
struct AnalysisCounts {
  std::int32_t persons = 0;
  std::int32_t relations = 0;
  std::int32_t files = 0;    // entries of Current.Files: data file, media, monograph files
  std::int32_t missing = 0;  // entries whose file does not exist
  std::int32_t skipped = 0;  // entries that exist but are left out for their size
};

struct BuildResult {
  enum class Outcome {
    kCreated,  // archive and descriptor are on the stick
    kStopped,  // the user stopped it; nothing was left on the stick
    kFailed,   // something went wrong (see error); nothing was left on the stick
  };
  Outcome outcome = Outcome::kFailed;
  RunEnd End() const {
    return outcome == Outcome::kCreated   ? RunEnd::kDone
           : outcome == Outcome::kStopped ? RunEnd::kStopped
                                          : RunEnd::kFailed;
  }
  std::string archiveId;       // "{GUID}" of this build (also when it did not finish)
  std::string archivePath;     // Windows paths on the stick; set when created
  std::string descriptorPath;
  std::int32_t filesArchived = 0;  // members the descriptor lists
  std::int32_t filesMissing = 0;
  std::int32_t filesSkipped = 0;
  std::vector<std::string> failedFiles;  // recorded paths of the files that could not be added
  std::int64_t archiveBytes = 0;
  std::string error;  // Polish, for the user, when the outcome is kFailed
};

// Fault injection and measurement points for tests and benchmarks; empty in the program.
struct BuildHooks {
  // Free space of the stick's archive folder; default asks the file system.
  std::function<std::optional<std::uint64_t>(const std::string& folder)> freeSpace;
  // Called with the Windows path of the copy on the stick after it was written and flushed,
  // before it is read back.
  std::function<void(const std::string& copyPath)> afterCopy;
  // Set false to leave out the read-back (benchmarks measure its cost separately).
  bool verifyCopy = true;
};

// Reads settings.dataFile into model.Current under the size limit (which it also stores in
// the model), adds the monograph folder's files and counts. The data file itself is never
// left out for its size. Raises platform::OsError when the data file cannot be opened and
// DataFileError when it is malformed.
AnalysisCounts AnalyseDataFile(KWPlus& model, const std::string& dataFile, double maxFileSizeMB);

// Counts over a file list, as AnalyseDataFile gives them (persons and relations from the
// project).
AnalysisCounts CountFiles(const KWPlusProjekt& project);

// The report of missing and skipped files, one block of two lines per entry concerned, in
// list order.
std::vector<std::string> MissingFilesReport(const KWPlusProjekt& project);

// The question asked before a build while files are missing (Yes: search, No: build
// anyway, Cancel: nothing).
Question MissingFilesQuestion();

// Writes `lines` to model.TempFolder() + "listaPlikow.txt" in cp1250 with CR LF, replacing
// it, and returns the file's Windows path. Raises platform::OsError on failure.
std::string ExportLines(const KWPlus& model, const std::vector<std::string>& lines);

// Builds the archive of model.Current (as the analysis and the search left it) with the
// name, comment and password of `settings`, copies it to the stick, checks the copy and
// writes its descriptor. Logs every step through `face`; never throws for a failure of the
// build itself (the result says what happened).
BuildResult RunBuild(KWPlus& model, const BuildSettings& settings, PipelineFace& face,
                     const BuildHooks& hooks = {});

// The name a new archive of `dataFile` is offered under: the name its latest catalogued
// archive had, else the data file's name without its extension. `earlier` receives the
// names its catalogued archives had (the dialog offers them to choose from).
std::string ProposedArchiveName(const KWPlus& model, const std::string& dataFile,
                                std::vector<std::string>& earlier);

// True when `password` (UTF-8) can protect an archive: archives keep passwords in the ANSI
// code page, so a character that page cannot hold would silently weaken the password.
bool PasswordFitsArchive(const std::string& password);

// Messages and log lines other code compares with.
inline constexpr const char* kPasswordBeyondAnsi =
    "Hasło zawiera znaki, których nie można użyć w haśle archiwum (dozwolone są litery "
    "polskie i zachodnioeuropejskie, cyfry i znaki interpunkcyjne). Wybierz inne hasło.";
inline constexpr const char* kLogStopped = "Operacja została przerwana przez użytkownika.";
inline constexpr const char* kExportFileName = "listaPlikow.txt";

}  // namespace kw
