/*
 * Restores one archive's files, either to their original places or into a new folder. RunRestore
 * builds a RestoreRun whose Run method refuses early when the ID is damaged, the archive is
 * missing, the plan refuses, or writes outside the data file's folder are unconfirmed. Only after
 * those checks does it open the archive and, for a new folder, prepare the folders. Each listed
 * file is extracted in list order, paired by index with its planned target. The engine callbacks
 * rename the member to a temporary in the target folder, and PlaceFile then moves that temporary
 * onto the target. RestoreEntry sets currentEntry_, currentMember_, tempName_ and finalName_
 * before each extraction, and the engine handlers read them during it. Failures and missing
 * members pile up in the result, and Complete sums them up at the end.
 */
#include "restore/archive_restore.h"

#include <cstdio>
#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/za_exception.h"
#include "engine/zip_archiver.h"
#include "model/data_file_text.h"
#include "model/listed_path.h"
#include "model/path_text.h"
#include "pipeline/engine_session.h"
#include "pipeline/failure_text.h"
#include "platform/case_fold.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/file.h"
#include "platform/temp_folder.h"
#include "platform/whole_file.h"
#include "platform/win_error.h"
#include "platform/windows_path.h"
#include "restore/restore_leftovers.h"

namespace kw {
namespace {

constexpr const char* kArchiveMissing = "Brak pliku archiwum!";
constexpr const char* kWrongPassword =
    "Błędne hasło do archiwum.\n\nWprowadź poprawne hasło do archiwum!";
constexpr const char* kTooManyNames =
    "Zbyt wiele plików o tej samej nazwie. Usuń pliki z tego folderu lub zmień folder na "
    "odtwarzane dane!";
// Also written under each missing file in the list of files that were not restored.
constexpr const char* kMissingInArchive = "brak pliku w archiwum";
constexpr const char* kFailedListName = "listaNieodtworzonych.txt";

// Every byte up to and including the space, control characters among them, is stripped from both
// ends.
std::string Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. For example, ReplaceAll("a\nb\n", "\n", " ") gives "a b ".
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// "rodzina.kw.przed-odtworzeniem-2026-12-12-1530": the moment a data file was replaced.
std::string KeptSuffix() {
  // The suffix has minute precision; PlaceFile adds "-2", "-3" and so on when a name built in the
  // same minute is already taken.
  const platform::TDateTime now = platform::Now();
  const platform::DateParts d = platform::DecodeDate(now);
  const platform::TimeParts t = platform::DecodeTime(now);
  char buf[64];
  std::snprintf(buf, sizeof buf, ".przed-odtworzeniem-%04d-%02d-%02d-%02d%02d", d.year, d.month,
                d.day, t.hour, t.minute);
  return buf;
}

// Copies `from` to the new file `to` through a temporary of the run's own pattern beside
// it, so that a killed run leaves nothing a rerun does not recognise. False on failure.
bool CopyToNewFile(const std::string& from, const std::string& to, platform::FileSystem& fs,
                   const std::string& tempPrefix) {
  // The temporary sits in the target's own folder, so the final step is a move within that folder.
  const std::string temp = platform::UniqueTempFileName(ExtractFileDir(to), tempPrefix, fs);
  try {
    platform::File in = platform::File::Open(from, platform::OpenMode::kRead, fs);
    platform::File out = platform::File::Open(temp, platform::OpenMode::kCreateNew, fs);
    std::vector<std::byte> buffer(1 << 20);
    for (std::size_t got; (got = in.Read(buffer)) > 0;) out.Write(std::span(buffer.data(), got));
    out.Flush();
    out.Close();
  } catch (const std::exception&) {
    (void)fs.DeleteFile(temp);
    return false;
  }
  // An existing `to` is never overwritten; in that case, or when the move fails, the temporary is
  // deleted and the caller gets false.
  if (fs.FileExists(to) || !fs.MoveFile(temp, to)) {
    (void)fs.DeleteFile(temp);
    return false;
  }
  return true;
}

// One run: the engine, its handlers and the state they share.
class RestoreRun {
 public:
  // r_.files is a copy of the project's list; RestoreEntry writes the Target fields into this
  // copy, not into the settings.
  RestoreRun(KWPlus& model, PipelineFace& face, const RestoreSettings& settings)
      : model_(model),
        fs_(model.Fs()),
        face_(face),
        s_(settings),
        session_(fs_, face, EngineUse::kRestore, "OdtwarzanieDanych"),
        zip_(session_.Zip()),
        mark_(model) {
    // The settings are held by reference (s_), so they must outlive the run; RunRestore keeps them
    // alive for the whole call.
    r_.files = s_.project.Files;
  }

  RestoreResult Run();

 private:
  bool PrepareFolders();
  void SetUpEngine();
  // False when the loop has to end (wrong password, too many names, stop).
  bool RestoreEntry(KWPlusFile& entry, const PlannedFile& planned);
  // Before the first write into a folder: the temporaries killed runs left there go.
  void ClearLeftoversOnce(const std::string& folder);
  // Notes the folders of `folder`'s chain that do not exist yet, which a run that ends
  // without restoring anything removes again (when empty).
  void NoteFoldersToBeMade(const std::string& folder);
  void RemoveFoldersMade();
  bool ArchiveGone();
  bool PlaceFile(KWPlusFile& entry, const std::string& temp, const std::string& target);
  void RewriteDataFile();
  void Complete();
  void Fail(const KWPlusFile& entry, const std::string& target, const std::string& kind,
            const std::string& text, bool damaged = false, const std::string& shownPath = {});
  // Ends the run with `outcome`, telling the user why.
  RestoreResult Stop(RestoreOutcome outcome, const std::string& message) {
    Refuse(outcome, message);
    return std::move(r_);
  }
  void Refuse(RestoreOutcome outcome, const std::string& message) {
    r_.outcome = outcome;
    face_.Notify(message, NoticeKind::kError);
  }

  KWPlus& model_;
  platform::FileSystem& fs_;
  PipelineFace& face_;
  const RestoreSettings& s_;
  RestoreResult r_;
  // zip_ is bound to the engine that session_ owns, so session_ must stay declared before zip_ for
  // the reference to be initialised.
  EngineSession session_;
  engine::TZipArchiver& zip_;
  RestoreRunMark mark_;
  std::string archive_;
  std::unordered_set<std::string> cleared_;  // folded folders cleared of leftovers
  std::vector<std::string> foldersMade_;

  // The member being extracted, the temporary name it is written under and the name it
  // gets once it passed its checks.
  std::string currentMember_, tempName_, finalName_;
  // Read by the failure handler, which dereferences it; RestoreEntry sets it before every
  // ExtractFiles call.
  const KWPlusFile* currentEntry_ = nullptr;
  bool memberFailed_ = false;
  bool stopped_ = false;
  // Failure kinds already shown to the user, so that each kind pops up only once.
  std::set<std::string> kindsShown_;
  std::unordered_set<std::string> restoredTargets_;  // folded targets written by this run
};

RestoreResult RestoreRun::Run() {
  // The ID names the archive's files: one that is no plain name is never made into a path.
  if (const std::string problem = ArchiveIdProblem(s_.project.ID); !problem.empty()) {
    return Stop(RestoreOutcome::kDamagedDescriptor,
                "Opis archiwum jest uszkodzony: " + PrintablePath(problem) +
                    ".\n\nNic nie zostało odtworzone.");
  }
  // A path given in the settings takes precedence over the one built from the ID.
  const std::string archive =
      s_.archivePath.empty() ? model_.ArchivePathOf(s_.project.ID) : s_.archivePath;
  archive_ = archive;
  if (!fs_.FileExists(archive)) return Stop(RestoreOutcome::kArchiveMissing, kArchiveMissing);
  // Every target is decided, and checked, before the first write.
  r_.plan = MakeRestorePlan(model_, s_);
  if (!r_.plan.refusal.empty()) return Stop(RestoreOutcome::kDamagedDescriptor, r_.plan.refusal);
  if (s_.method == RestoreMethod::kOriginalPlaces && r_.plan.WritesOutside() > 0 &&
      !s_.confirmedOutside) {
    return Stop(RestoreOutcome::kNotConfirmed,
                "Archiwum zapisałoby pliki poza folderem pliku danych (" +
                    std::to_string(r_.plan.WritesOutside()) +
                    "). Nic nie zostało odtworzone: najpierw obejrzyj plan odtwarzania i "
                    "potwierdź go.");
  }
  SetUpEngine();
  // Every temporary this run writes carries the run mark's prefix, which is how
  // RemoveRestoreLeftovers finds them after a killed run.
  zip_.Options.TempPrefix = mark_.TempPrefix();
  zip_.SetPassword("");
  if (const std::string problem = session_.Open(archive, engine::TZipArchiver::kModeRead);
      !problem.empty()) {
    return Stop(RestoreOutcome::kArchiveUnreadable,
                ArchiveOpenFailureText(ShownPath(archive, fs_), problem));
  }
  // When preparing the folders fails, Refuse has already set the outcome, and the archive is
  // closed before returning.
  if (s_.method == RestoreMethod::kNewFolder && !PrepareFolders()) {
    zip_.CloseArchive();
    return std::move(r_);
  }
  zip_.Options.Recurse = false;
  // Overwriting is forced because each member is written under a fresh temporary name; whether a
  // target may be replaced is decided in RestoreEntry.
  zip_.Options.OverwriteMode = engine::omAlways;
  // Other cores read and check the next members while one is written.
  std::vector<std::string> members;
  // The members are handed over in the same order the loop below takes them.
  for (const KWPlusFile& entry : r_.files) members.push_back(KWPlus::ArchiveMemberName(entry));
  zip_.ExtractAhead(members);

  const auto total = static_cast<std::int64_t>(r_.files.size());
  face_.Progress(0, total);
  for (std::size_t i = 0; i < r_.files.size(); ++i) {
    if (session_.PollStop()) stopped_ = true;
    if (stopped_ || !RestoreEntry(r_.files[i], r_.plan.files[i])) break;
    face_.Progress(static_cast<std::int64_t>(i) + 1, total);
  }
  zip_.CloseArchive();
  // Folders are removed only after a wrong password or a stop; any other ending keeps the folders
  // it made.
  if (r_.outcome == RestoreOutcome::kWrongPassword || stopped_) RemoveFoldersMade();
  if (stopped_) return Stop(RestoreOutcome::kStopped, "Odtwarzanie danych zostało przerwane.");
  if (r_.outcome == RestoreOutcome::kCompleted && ArchiveGone()) {
    return Stop(RestoreOutcome::kArchiveVanished,
                "Plik archiwum zniknął w trakcie odtwarzania:\n\n" + archive_ +
                    "\n\nSprawdź, czy pamięć USB jest podłączona, i powtórz odtwarzanie.");
  }
  // When an entry set some other outcome, such as too many names or a vanished archive, neither
  // the data file rewrite nor the summary follows.
  if (r_.outcome != RestoreOutcome::kCompleted) return std::move(r_);
  if (s_.method == RestoreMethod::kNewFolder) RewriteDataFile();
  Complete();
  return std::move(r_);
}

bool RestoreRun::PrepareFolders() {
  if (Trim(s_.mainFolder).empty()) {
    Refuse(RestoreOutcome::kNoMainFolder,
           "Wybierz folder główny, w którym będą odtworzone dane!");
    return false;
  }
  if (Trim(s_.dataFolderName).empty()) {
    Refuse(RestoreOutcome::kNoDataFolderName,
           "Wpisz nazwę folderu, gdzie będą odtworzone dane!");
    return false;
  }
  if (Trim(s_.multimediaFolderName).empty()) {
    Refuse(RestoreOutcome::kNoMultimediaFolderName,
           "Wpisz nazwę folderu, gdzie będą odtworzone pliki multimedialne!");
    return false;
  }
  NewFolderPaths(s_, r_.dataFolder, r_.multimediaFolder, r_.monographFolder);
  // An existing data folder is allowed only if, once the run's own temporaries are gone, all three
  // folders can be removed as empty.
  if (fs_.DirectoryExists(r_.dataFolder)) {
    // Temporaries a killed run left count as nothing, as do empty folders.
    for (const std::string* folder : {&r_.multimediaFolder, &r_.monographFolder, &r_.dataFolder}) {
      ClearLeftoversOnce(*folder);
    }
    // Empty folders left by an earlier attempt go; anything else stays and stops the run.
    (void)fs_.RemoveDirectory(r_.multimediaFolder);
    (void)fs_.RemoveDirectory(r_.monographFolder);
    (void)fs_.RemoveDirectory(r_.dataFolder);
    if (fs_.DirectoryExists(r_.dataFolder)) {
      Refuse(RestoreOutcome::kDataFolderNotEmpty,
             "Nie można odtworzyć danych do folderu, który zawiera dane.\n\nUsuń folder [" +
                 s_.dataFolderName + "] z folderu [" + s_.mainFolder +
                 "] lub podaj inną nazwę folderu na dane!");
      return false;
    }
  }
  for (const std::string* folder : {&r_.dataFolder, &r_.multimediaFolder, &r_.monographFolder}) {
    // The missing chain is noted before CreateDirectories makes it, so a stopped run knows which
    // folders are its own.
    NoteFoldersToBeMade(*folder);
    if (!fs_.CreateDirectories(*folder)) {
      Refuse(RestoreOutcome::kFolderNotCreated,
             "Wystąpił błąd podczas tworzenia folderu:\n\n" + *folder +
                 "\n\nPopraw nazwę folderu i spróbuj ponownie.");
      return false;
    }
  }
  return true;
}

void RestoreRun::SetUpEngine() {
  zip_.OnExtractFile = [this](engine::TZABaseArchiver*, std::string& fileName, std::uint32_t&,
                              const std::string&) {
    // The name index matched the member ignoring case; so does this.
    if (platform::EqualsIgnoringCase(fileName, currentMember_)) fileName = tempName_;
  };
  session_.AskPasswordWith("Hasło do archiwum", s_.password);
  session_.onFailure = [this](const EngineFailure& f, engine::TZAAction&) {
    memberFailed_ = true;
    // Error codes 21 and 10 during extraction are reported as a folder that could not be made, and
    // share one failure kind, so they are shown only once.
    const bool folder =
        f.operation == engine::poExtract && (f.errorCode == 21 || f.errorCode == 10);
    const std::string text =
        folder ? "Wystąpił błąd podczas tworzenia folderu: " + ShownPath(zip_.BaseDir, fs_)
               : ExtractFailureText({PrintablePath(currentEntry_->Path), f.nativeError,
                                     ReplaceAll(f.message, tempName_, finalName_)});
    Fail(*currentEntry_, platform::JoinPath(zip_.BaseDir, finalName_),
         folder ? "folder" : "engine " + std::to_string(f.errorCode), text,
         f.nativeError == engine::kZaMemberDamaged);
  };
}

bool RestoreRun::RestoreEntry(KWPlusFile& entry, const PlannedFile& planned) {
  const bool newFolder = s_.method == RestoreMethod::kNewFolder;
  const bool dataFile = entry.Type == "KWFILE";
  const bool multimedia = entry.Type == "MULTIMEDIA";
  // Cleared first, so an entry that is skipped or fails never leaves a stale target for
  // RewriteDataFile.
  entry.Target.clear();
  if (entry.Path.empty()) {
    r_.missing.push_back(entry.Path);
    face_.Log("(pusta ścieżka): " + std::string(kMissingInArchive));
    return true;
  }
  // A damaged entry is never looked up or written; the rest of the list goes on.
  if (planned.action == PlannedAction::kFail && !planned.tooManyNames) {
    Fail(entry, planned.target, "plan", planned.reason, false, PrintablePath(entry.Path));
    return true;
  }
  // A file listed twice is one file: written once, and both entries point there.
  const std::string key = platform::FoldCase(planned.target);
  // A duplicate is skipped only when its first copy was actually written; if the first copy
  // failed, the duplicate is tried again.
  if (planned.sameAs >= 0 && restoredTargets_.count(key)) {
    if (newFolder && multimedia) entry.Target = planned.target;
    return true;
  }
  currentEntry_ = &entry;
  currentMember_ = KWPlus::ArchiveMemberName(entry);
  engine::TZAArchiveItem item;
  if (!zip_.FindFirst(currentMember_, item, engine::kFaAnyFile, "")) {
    r_.missing.push_back(entry.Path);
    face_.Log(entry.Path + ": " + kMissingInArchive);
    return true;
  }
  if (planned.tooManyNames) {
    r_.outcome = RestoreOutcome::kTooManyNames;
    face_.Notify(kTooManyNames, NoticeKind::kError);
    return false;
  }

  // The plan placed the file and checked that it stays under its folder.
  const std::string& target = planned.target;
  const std::string folder = ExtractFileDir(target);
  const std::string name = ExtractFileName(target);
  // The data file is always replaced, and in a new folder every file is; elsewhere an existing
  // file stays unless replaceExisting is set, and is counted in leftAlone.
  const bool replace = newFolder || dataFile || s_.replaceExisting;
  if (!replace && fs_.FileExists(target)) {
    ++r_.leftAlone;
    return true;
  }
  // Leftovers are cleared and new folders noted before the temporary name is chosen, so the new
  // name cannot collide with a leftover.
  ClearLeftoversOnce(folder);
  NoteFoldersToBeMade(folder);

  const std::string temp = platform::UniqueTempFileName(folder, mark_.TempPrefix(), fs_);
  tempName_ = ExtractFileName(temp);
  finalName_ = name;
  zip_.BaseDir = folder;
  memberFailed_ = false;
  // Resets the session's per-item state, so the checks below reflect only this member.
  session_.NewItem();
  try {
    zip_.ExtractFiles(currentMember_, engine::kFaAnyFile, "");
  } catch (const std::exception& e) {
    Fail(entry, target, "exception",
         ExtractFailureText({PrintablePath(entry.Path), engine::kZaUnknown, e.what()}));
  }
  if (session_.Stopped()) stopped_ = true;
  // A wrong password is checked before a stop; either one deletes the temporary and ends the loop.
  if (session_.PasswordFailed()) {
    (void)fs_.DeleteFile(temp);
    r_.outcome = RestoreOutcome::kWrongPassword;
    face_.Notify(kWrongPassword, NoticeKind::kError);
    return false;
  }
  if (stopped_) {
    (void)fs_.DeleteFile(temp);
    return false;
  }
  if (memberFailed_) {
    (void)fs_.DeleteFile(temp);
    // When a member fails, the archive is checked for being gone; only a vanished archive ends the
    // run, and any other member failure lets the loop go on.
    if (ArchiveGone()) {
      r_.outcome = RestoreOutcome::kArchiveVanished;
      face_.Notify("Plik archiwum zniknął w trakcie odtwarzania:\n\n" + archive_ +
                       "\n\nSprawdź, czy pamięć USB jest podłączona, i powtórz odtwarzanie.",
                   NoticeKind::kError);
      return false;
    }
    return true;
  }
  // The engine reported no failure, yet no file was written; this is still recorded as a failure.
  if (!fs_.FileExists(temp)) {
    Fail(entry, target, "unwritten", "Plik nie został zapisany: " + target);
    return true;
  }
  // PlaceFile has already recorded its own failure, so the loop simply moves on.
  if (!PlaceFile(entry, temp, target)) return true;
  ++r_.restored;
  // The target is recorded only after a successful move, which is what lets a duplicate entry be
  // skipped.
  restoredTargets_.insert(key);
  if (dataFile) r_.restoredDataFile = target;
  if (newFolder && multimedia) entry.Target = target;
  face_.Log(entry.Path + " -> " + target);
  return true;
}

void RestoreRun::ClearLeftoversOnce(const std::string& folder) {
  // Runs once per case-folded folder per run.
  if (!cleared_.insert(platform::FoldCase(folder)).second) return;
  if (const int removed = RemoveRestoreLeftovers(model_, folder); removed > 0) {
    face_.Log(folder + ": usunięto pliki tymczasowe przerwanego odtwarzania: " +
              std::to_string(removed));
  }
}

void RestoreRun::NoteFoldersToBeMade(const std::string& folder) {
  // Walks up while the folder does not exist. For example, for "c:\a\b" with only "c:\" present,
  // it notes "c:\a\b" and then "c:\a". At the root, ExtractFileDir returns its input, which ends
  // the walk.
  for (std::string f = folder; !f.empty() && !fs_.DirectoryExists(f);) {
    if (std::find(foldersMade_.begin(), foldersMade_.end(), f) == foldersMade_.end()) {
      foldersMade_.push_back(f);
    }
    std::string parent = ExtractFileDir(f);
    if (parent == f) break;
    f = std::move(parent);
  }
}

void RestoreRun::RemoveFoldersMade() {
  // The deepest first; a folder that holds anything stays.
  std::sort(foldersMade_.begin(), foldersMade_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& f : foldersMade_) (void)fs_.RemoveDirectory(f);
}

bool RestoreRun::ArchiveGone() {
  // The file system cache is dropped so the stick is asked again rather than answered from memory.
  fs_.InvalidateCache();
  return !fs_.FileExists(archive_);
}

// Moves the verified temporary file onto its target. The data file that restoring to the
// original places replaces is first copied beside itself under a dated name.
bool RestoreRun::PlaceFile(KWPlusFile& entry, const std::string& temp,
                           const std::string& target) {
  if (entry.Type == "KWFILE" && s_.method == RestoreMethod::kOriginalPlaces &&
      fs_.FileExists(target)) {
    // For example, the kept name is "rodzina.kw.przed-odtworzeniem-2026-12-12-1530", or that name
    // with "-2" when it is taken.
    const std::string base = target + KeptSuffix();
    std::string kept = base;
    for (int i = 2; fs_.FileExists(kept) || fs_.DirectoryExists(kept); ++i) {
      kept = base + "-" + std::to_string(i);
    }
    // The old data file is copied, not moved, so it stays at its place if this fails; the new
    // temporary is then discarded and the target is left untouched.
    if (!CopyToNewFile(target, kept, fs_, mark_.TempPrefix())) {
      (void)fs_.DeleteFile(temp);
      Fail(entry, target, "keep",
           "Nie można zachować kopii dotychczasowego pliku danych: " + kept +
               "\nPlik danych nie został zastąpiony.");
      return false;
    }
    r_.keptDataFile = kept;
  }
  bool moved = fs_.MoveFile(temp, target);
  if (!moved && fs_.FileExists(target)) {
    // A read-only file is replaced as the engine would replace it.
    (void)fs_.SetAttributes(target, 0);
    moved = fs_.MoveFile(temp, target);
  }
  if (!moved) {
    // The error is taken before DeleteFile, which could replace it.
    const std::uint32_t error = fs_.LastError();
    (void)fs_.DeleteFile(temp);
    Fail(entry, target, "place",
         "Nie można zapisać pliku: " + target + " (kod błędu " + std::to_string(error) + ")");
    return false;
  }
  return true;
}

void RestoreRun::RewriteDataFile() {
  // Only a data file restored by this run is rewritten; a failure is only logged, and Complete
  // then reports that the references stayed unchanged.
  if (r_.restoredDataFile.empty()) return;
  try {
    const std::string bytes = platform::ReadAll(r_.restoredDataFile, fs_);
    platform::ReplaceContents(r_.restoredDataFile, RewriteDataFileText(bytes, r_.files), fs_,
                              mark_.TempPrefix());
    r_.dataFileRewritten = true;
  } catch (const std::exception& e) {
    face_.Log(r_.restoredDataFile + ": " + e.what());
  }
}

void RestoreRun::Complete() {
  std::string text = s_.method == RestoreMethod::kNewFolder
                         ? "Dane z archiwum zostały odtworzone do folderu:\n\n" + r_.dataFolder
                         : std::string("Odtwarzanie danych zostało zakończone");
  if (!r_.keptDataFile.empty()) {
    text += "\n\nDotychczasowy plik danych został zachowany jako:\n\n" + r_.keptDataFile;
  }
  if (s_.method == RestoreMethod::kNewFolder && !r_.dataFileRewritten) {
    text += r_.restoredDataFile.empty()
                ? "\n\nPlik danych nie został odtworzony, więc odwołania do plików "
                  "multimedialnych nie zostały zmienione."
                : "\n\nNie udało się zapisać zmienionych odwołań do plików multimedialnych "
                  "w pliku danych:\n\n" + r_.restoredDataFile;
  }
  // Files left alone are not counted as not restored; only failures and missing members are.
  const std::size_t notRestored = r_.failed.size() + r_.missing.size();
  if (!r_.failed.empty()) {
    text += "\n\nNie udało się odtworzyć plików: " + std::to_string(r_.failed.size()) + ".";
  }
  if (!r_.missing.empty()) {
    text += "\n\nPliki, których brakuje w archiwum: " + std::to_string(r_.missing.size()) + ".";
  }
  if (notRestored == 0) {
    face_.Notify(text, NoticeKind::kInformation);
    return;
  }
  Question q;
  q.text = text + "\n\nCzy chcesz zobaczyć listę tych plików?";
  q.answers = {Answer::kYes, Answer::kNo};
  q.kind = NoticeKind::kWarning;
  // The caller reads listRequested to decide whether to show the list from SaveFailedList.
  r_.listRequested = face_.Ask(q) == Answer::kYes;
}

void RestoreRun::Fail(const KWPlusFile& entry, const std::string& target,
                      const std::string& kind, const std::string& text, bool damaged,
                      const std::string& shownPath) {
  // shownPath lets plan failures show the printable form of the listed path.
  const std::string& path = shownPath.empty() ? entry.Path : shownPath;
  r_.failed.push_back({path, target, text, damaged});
  face_.Log(path + ": " + text);
  // One message per kind of failure; a drive that is not there fails every file on it.
  if (kindsShown_.insert(kind).second) face_.Notify(text, NoticeKind::kError);
}

}  // namespace

RestoreResult RunRestore(KWPlus& model, const RestoreSettings& settings, PipelineFace& face) {
  RestoreRun run(model, face, settings);
  return run.Run();
}

// Gives two lines per file, the path and then its bracketed reason with line breaks turned into
// spaces; failures come first, then missing members.
std::vector<std::string> FailedListLines(const RestoreResult& result) {
  std::vector<std::string> lines;
  for (const RestoreFailure& f : result.failed) {
    lines.push_back(f.path);
    lines.push_back("  [" + ReplaceAll(f.reason, "\n", " ") + "]");
  }
  for (const std::string& m : result.missing) {
    lines.push_back(m);
    lines.push_back(std::string("  [") + kMissingInArchive + "]");
  }
  return lines;
}

std::string SaveFailedList(KWPlus& model, const RestoreResult& result) {
  platform::FileSystem& fs = model.Fs();
  const std::string folder = model.TempFolder();
  (void)fs.CreateDirectories(folder);
  const std::string path = platform::JoinPath(folder, kFailedListName);
  platform::WriteAnsiLines(path, FailedListLines(result), fs);
  return path;
}

// Returns an empty string when the archive opens; otherwise the missing-archive text or the open
// failure text.
std::string ArchiveProblem(KWPlus& model, const std::string& archivePath) {
  if (!model.Fs().FileExists(archivePath)) return kArchiveMissing;
  try {
    engine::TZipArchiver zip("OdtwarzanieDanych");
    zip.FileSystem = &model.Fs();
    zip.FileName = archivePath;
    zip.OpenArchive(engine::TZipArchiver::kModeRead);
    zip.CloseArchive();
  } catch (const std::exception& e) {
    return ArchiveOpenFailureText(ShownPath(archivePath, model.Fs()), e.what());
  }
  return {};
}

// Only multimedia entries that have both a path and a new target take part, matched ignoring case.
// For example, with Path "c:\foto\A.JPG" and Target "D:\Nowe\a.jpg", the text x "C:\Foto\a.jpg" y
// becomes x "D:\Nowe\a.jpg" y.
std::string RewriteDataFileText(std::string_view bytes, const std::vector<KWPlusFile>& files) {
  const std::string text = DataFileText(bytes);
  std::unordered_map<std::string, const std::string*> targets;
  for (const KWPlusFile& f : files) {
    if (f.Type == "MULTIMEDIA" && !f.Target.empty() && !f.Path.empty()) {
      targets.emplace(platform::FoldCase(f.Path), &f.Target);  // the first in the list wins
    }
  }
  // With nothing to replace, the decoded text is returned unchanged.
  if (targets.empty()) return text;
  // Every quoted run is a candidate; a match takes its closing quote with it, a miss leaves
  // that quote to open the next run.
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t open = text.find('"');
  while (open != std::string::npos) {
    const std::size_t close = text.find('"', open + 1);
    // A quote with no closing partner ends the scan; the rest of the text is copied as it stands.
    if (close == std::string::npos) break;
    const std::string_view inner(text.data() + open + 1, close - open - 1);
    auto it = targets.find(platform::FoldCase(inner));
    if (it != targets.end()) {
      out.append(text, copied, open + 1 - copied);
      out += *it->second;
      out += '"';
      copied = close + 1;
      open = text.find('"', close + 1);
      continue;
    }
    open = close;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace kw
