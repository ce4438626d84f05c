// archiwumkw-cli restore: the restore dialog's pipeline, without the dialog.
#include <ostream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "pipeline/catalogue.h"
#include "platform/file_system.h"
#include "restore/archive_restore.h"

namespace kwcli {
namespace {

// The exit status of a run the pipeline refused or ended early; its message is the face's
// last warning.
int CodeOf(kw::RestoreOutcome outcome) {
  switch (outcome) {
    case kw::RestoreOutcome::kCompleted:
      return kExitOk;
    case kw::RestoreOutcome::kArchiveMissing:
    case kw::RestoreOutcome::kArchiveUnreadable:
      return kExitDamaged;
    case kw::RestoreOutcome::kNoMainFolder:
    case kw::RestoreOutcome::kNoDataFolderName:
    case kw::RestoreOutcome::kNoMultimediaFolderName:
      return kExitUsage;
    case kw::RestoreOutcome::kDataFolderNotEmpty:
      return kExitFailure;
    case kw::RestoreOutcome::kFolderNotCreated:
    case kw::RestoreOutcome::kTooManyNames:
      return kExitCopyFailed;
    case kw::RestoreOutcome::kWrongPassword:
      return kExitPassword;
    case kw::RestoreOutcome::kStopped:
      return kExitStopped;
  }
  return kExitFailure;
}

std::string OneLine(std::string text) {
  for (char& ch : text) {
    if (ch == '\n') ch = ' ';
  }
  std::string out;
  for (char ch : text) {
    if (ch != ' ' || out.empty() || out.back() != ' ') out += ch;
  }
  return out;
}

// A run that handled every listed file: 0 only when each was written (or, to the original
// places, deliberately left as it was) and the new data file points at the restored files.
Outcome Judge(const kw::RestoreResult& r, const kw::RestoreSettings& s) {
  const std::size_t notRestored = r.failed.size() + r.missing.size();
  if (notRestored > 0) {
    bool damaged = !r.missing.empty();
    for (const kw::RestoreFailure& f : r.failed) damaged = damaged || f.damaged;
    const std::string first =
        r.failed.empty() ? r.missing.front() + ": brak pliku w archiwum"
                         : r.failed.front().path + ": " + OneLine(r.failed.front().reason);
    return {damaged ? kExitDamaged : kExitCopyFailed,
            "nie odtworzono plików: " + std::to_string(notRestored) + " (pierwszy: " + first +
                ")"};
  }
  if (s.method == kw::RestoreMethod::kNewFolder && !r.dataFileRewritten) {
    return {kExitCopyFailed, r.restoredDataFile.empty()
                                 ? "plik danych nie został odtworzony"
                                 : "nie udało się zapisać zmienionych odwołań w pliku danych " +
                                       r.restoredDataFile};
  }
  return {};
}

}  // namespace

Outcome RestoreCommand(Context& c) {
  kw::KWPlus& model = c.model;
  kw::LoadCatalogue(model);
  const std::string& id = c.args.positional.front();
  const kw::KWPlusProjekt* entry = kw::FindArchive(model, id);
  if (!entry) return {kExitNoSuchArchive, "brak archiwum o ID " + id};

  kw::RestoreSettings s;
  s.project = *entry;
  model.ReadDescriptor(s.project, entry->DescriptorPath, true);
  s.archivePath = model.ArchivePathOf(s.project.ID);
  if (c.args.original) {
    s.method = kw::RestoreMethod::kOriginalPlaces;
    s.replaceExisting = c.args.replaceMedia;
  } else {
    s.method = kw::RestoreMethod::kNewFolder;
    s.mainFolder = WindowsPathOf(model.Fs(), *c.args.to);
    s.dataFolderName = *c.args.dataFolder;
    s.multimediaFolderName = *c.args.mediaFolder;
    s.keepLastFolder = c.args.keepLastFolder;
  }
  // The password is asked for (from --password-file, standard input or the terminal) only
  // when a member is protected.

  // The closing message asks whether to show the files not restored: its last paragraph is
  // that question, the rest goes to the log, and the list is printed below.
  c.face.SetAnswerer([&c](const kw::Question& q) {
    const std::size_t question = q.text.rfind("\n\n");
    c.face.Notify(question == std::string::npos ? q.text : q.text.substr(0, question),
                  kw::NoticeKind::kInformation);
    return kw::Answer::kNo;
  });
  kw::RestoreResult result;
  {
    // The engine reaches files through the default file system: make it the model's.
    platform::ScopedDefaultFileSystem sameFiles(model.Fs());
    result = kw::ArchiveRestore(model, c.face).Run(s);
  }
  c.face.EndProgress();
  if (result.outcome != kw::RestoreOutcome::kCompleted) return {CodeOf(result.outcome), {}};

  if (result.leftAlone > 0) {
    c.face.Log("Pozostawiono istniejące pliki multimedialne: " +
               std::to_string(result.leftAlone) + " (zastąpienie: --replace-media).");
  }
  const std::vector<std::string> lines = kw::ArchiveRestore::FailedListLines(result);
  if (!lines.empty()) {
    c.out << "Pliki, których nie odtworzono:\n";
    for (const std::string& line : lines) c.out << line << '\n';
  }
  return Judge(result, s);
}

}  // namespace kwcli
