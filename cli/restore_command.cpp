// archiwumkw-cli restore: the restore dialog's pipeline, without the dialog.
#include <iostream>
#include <ostream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/json_text.h"
#include "model/listed_path.h"
#include "pipeline/catalogue.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "restore/archive_restore.h"

namespace kwcli {
namespace {

// The exit status of a run the pipeline refused or ended early; its message is the face's
// last warning.
int CodeOf(kw::RestoreOutcome outcome) {
  // Each refusal or early end maps to an exit status: missing, unreadable or vanished archives and
  // a damaged descriptor give kExitDamaged, missing folder settings give kExitUsage, and folder or
  // name problems give kExitCopyFailed.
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
    case kw::RestoreOutcome::kDamagedDescriptor:
    case kw::RestoreOutcome::kArchiveVanished:
      return kExitDamaged;
    case kw::RestoreOutcome::kNotConfirmed:
      return kExitFailure;
  }
  // Reached only for a value outside the listed enumerators, which counts as a general failure.
  return kExitFailure;
}

// Newlines become spaces, then each run of spaces shrinks to one, so "a\n\nb" becomes "a  b" and
// then "a b".
std::string OneLine(std::string text) {
  for (char& ch : text) {
    if (ch == '\n') ch = ' ';
  }
  std::string out;
  for (char ch : text) {
    // Non-space characters are always kept; a space is kept only at the start or after a
    // non-space.
    if (ch != ' ' || out.empty() || out.back() != ' ') out += ch;
  }
  return out;
}

// A run that handled every listed file: 0 only when each was written (or, to the original
// places, deliberately left as it was) and the new data file points at the restored files.
Outcome Judge(const kw::RestoreResult& r, const kw::RestoreSettings& s) {
  // Failed copies and members missing from the archive are counted together: 2 failed and 1
  // missing give "nie odtworzono plików: 3".
  const std::size_t notRestored = r.failed.size() + r.missing.size();
  if (notRestored > 0) {
    // A single missing member, or a single failure flagged as damage, turns the whole run into
    // kExitDamaged; plain copy failures give kExitCopyFailed.
    bool damaged = !r.missing.empty();
    for (const kw::RestoreFailure& f : r.failed) damaged = damaged || f.damaged;
    // Only the first problem is named, and failures take precedence over missing members.
    const std::string first =
        r.failed.empty() ? r.missing.front() + ": brak pliku w archiwum"
                         : r.failed.front().path + ": " + OneLine(r.failed.front().reason);
    return {damaged ? kExitDamaged : kExitCopyFailed,
            "nie odtworzono plików: " + std::to_string(notRestored) + " (pierwszy: " + first +
                ")"};
  }
  // Only a new-folder restore must rewrite the data file's references; a restore to the original
  // places skips this check.
  if (s.method == kw::RestoreMethod::kNewFolder && !r.dataFileRewritten) {
    // An empty restoredDataFile tells "never restored" apart from "restored but its references not
    // saved".
    return {kExitCopyFailed, r.restoredDataFile.empty()
                                 ? "plik danych nie został odtworzony"
                                 : "nie udało się zapisać zmienionych odwołań w pliku danych " +
                                       r.restoredDataFile};
  }
  // Reached only when nothing went wrong, so the default Outcome is returned.
  return {};
}

const char* ActionKey(kw::PlannedAction action) {
  switch (action) {
    case kw::PlannedAction::kCreate:
      return "create";
    case kw::PlannedAction::kReplace:
      return "replace";
    case kw::PlannedAction::kKeep:
      return "keep";
    case kw::PlannedAction::kFail:
      return "fail";
  }
  // A value outside the enumerators is written as "action": "".
  return "";
}

void PrintPlanJson(std::ostream& out, const kw::RestorePlan& plan) {
  auto textOrNull = [](const std::string& text) {
    // Empty text is written as JSON null rather than "".
    return text.empty() ? std::string("null") : JsonString(text);
  };
  // The folder keys that follow depend on the method: three target folders for a new folder,
  // otherwise the data file's folder and the count of writes outside it.
  out << "{\"method\": " << (plan.newFolder ? "\"new-folder\"" : "\"original\"")
      << ", \"refusal\": " << textOrNull(plan.refusal);
  if (plan.newFolder) {
    out << ", \"data_folder\": " << JsonString(plan.dataFolder)
        << ", \"media_folder\": " << JsonString(plan.multimediaFolder)
        << ", \"monograph_folder\": " << JsonString(plan.monographFolder);
  } else {
    out << ", \"data_file_folder\": " << textOrNull(plan.dataFileFolder)
        << ", \"writes_outside\": " << plan.WritesOutside();
  }
  out << ", \"files\": [";
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const kw::PlannedFile& f = plan.files[i];
    // Each file object starts on a new line, with a comma before every object except the first, so
    // two files print as "[\n  {…},\n  {…}\n]}".
    out << (i ? ",\n" : "\n") << "  {\"path\": " << JsonString(f.path)
        << ", \"type\": " << JsonString(f.type) << ", \"target\": " << textOrNull(f.target)
        << ", \"action\": \"" << ActionKey(f.action) << "\""
        << ", \"reason\": " << textOrNull(f.reason)
        << ", \"outside\": " << (f.outside ? "true" : "false")
        << ", \"same_as\": " << (f.sameAs < 0 ? std::string("null") : std::to_string(f.sameAs))
        << "}";
  }
  // An empty list closes on the same line as "[]}".
  out << (plan.files.empty() ? "]}\n" : "\n]}\n");
}

// Writes outside the data file's folder need the user's word: --yes, or "t" typed on a
// terminal after the plan was shown. Nothing is written without it.
bool ConfirmOutside(Context& c, const kw::RestorePlan& plan) {
  // With --yes the plan is neither shown nor asked about.
  if (c.args.yes) return true;
  // Without a terminal on standard input nobody can answer, so the restore is refused.
  if (!platform::IsTerminal(platform::StdStream::kIn)) return false;
  // The plan and the prompt go to standard error, which keeps standard output for the command's
  // own output.
  for (const std::string& line : kw::PlanLines(plan)) std::cerr << line << '\n';
  std::cerr << "Zapisać pliki poza folderem pliku danych (" << plan.WritesOutside()
            << ")? [t/N] " << std::flush;
  std::string answer;
  // End of input counts as a refusal.
  if (!std::getline(std::cin, answer)) return false;
  // Only these four exact spellings agree; for example "Tak" or " t" refuse.
  return answer == "t" || answer == "T" || answer == "tak" || answer == "TAK";
}

}  // namespace

Outcome RestoreCommand(Context& c) {
  kw::KWPlus& model = c.model;
  kw::LoadCatalogue(model);
  // The archive ID is the first positional argument; a null from FindArchive means the catalogue
  // has no entry with that ID.
  const std::string& id = c.args.positional.front();
  const kw::KWPlusProjekt* entry = kw::FindArchive(model, id);
  if (!entry) return {kExitNoSuchArchive, "brak archiwum o ID " + id};

  kw::RestoreSettings s;
  // The catalogue entry is copied and then filled from its descriptor; entry stays in use below
  // for the descriptor's path in messages.
  s.project = *entry;
  model.ReadDescriptor(s.project, entry->DescriptorPath, true);
  s.archivePath = model.ArchivePathOf(s.project.ID);
  if (c.args.original) {
    s.method = kw::RestoreMethod::kOriginalPlaces;
    s.replaceExisting = c.args.replaceMedia;
  } else {
    s.method = kw::RestoreMethod::kNewFolder;
    // The --to, --data-folder and --media-folder values are dereferenced only on the new-folder
    // path.
    s.mainFolder = WindowsPathOf(model.Fs(), *c.args.to);
    s.dataFolderName = *c.args.dataFolder;
    s.multimediaFolderName = *c.args.mediaFolder;
    s.keepLastFolder = c.args.keepLastFolder;
  }
  // The password is asked for (from --password-file, standard input or the terminal) only
  // when a member is protected.

  if (const std::string problem = kw::ArchiveIdProblem(s.project.ID); !problem.empty()) {
    // A bad ID read from the descriptor stops the command before any plan is made or anything is
    // written.
    return {kExitDamaged, "opis archiwum " + kw::PrintablePath(entry->DescriptorPath) +
                              " jest uszkodzony: " + kw::PrintablePath(problem)};
  }
  // One plan serves both the dry run and the confirmation, so the user confirms exactly what was
  // shown.
  const kw::RestorePlan plan = kw::MakeRestorePlan(model, s);
  if (c.args.dryRun) {
    if (c.args.json) {
      PrintPlanJson(c.out, plan);
    } else {
      for (const std::string& line : kw::PlanLines(plan)) c.out << kw::PrintablePath(line) << '\n';
    }
    // A dry run still reports a refused plan through kExitDamaged after printing it.
    if (!plan.refusal.empty()) return {kExitDamaged, plan.refusal};
    return {};
  }
  // Confirmation is needed only for original-places restores whose plan is not refused and writes
  // at least one file outside the folder.
  if (s.method == kw::RestoreMethod::kOriginalPlaces && plan.refusal.empty() &&
      plan.WritesOutside() > 0) {
    if (!ConfirmOutside(c, plan)) {
      return {kExitFailure,
              "odtwarzanie zapisałoby pliki poza folderem pliku danych (" +
                  std::to_string(plan.WritesOutside()) +
                  "); nic nie zostało zapisane. Obejrzyj plan (--dry-run) i potwierdź go "
                  "opcją --yes"};
    }
    // The run learns of the user's consent through the settings.
    s.confirmedOutside = true;
  }

  // The closing message asks whether to show the files not restored: its last paragraph is
  // that question, the rest goes to the log, and the list is printed below.
  c.face.SetAnswerer([&c](const kw::Question& q) {
    // Everything before the last blank line is logged and the closing question is dropped; for
    // example "A\n\nB\n\nQ?" logs "A\n\nB" and answers No.
    const std::size_t question = q.text.rfind("\n\n");
    c.face.Notify(question == std::string::npos ? q.text : q.text.substr(0, question),
                  kw::NoticeKind::kInformation);
    return kw::Answer::kNo;
  });
  const kw::RestoreResult result = kw::RunRestore(model, s, c.face);
  // The bar is cleared before the list and the final message are printed.
  c.face.EndProgress();
  // The message is left empty here, because the face's last warning carries the reason.
  if (result.outcome != kw::RestoreOutcome::kCompleted) return {CodeOf(result.outcome), {}};

  if (result.leftAlone > 0) {
    c.face.Log("Pozostawiono istniejące pliki multimedialne: " +
               std::to_string(result.leftAlone) + " (zastąpienie: --replace-media).");
  }
  const std::vector<std::string> lines = kw::FailedListLines(result);
  if (!lines.empty()) {
    c.out << "Pliki, których nie odtworzono:\n";
    for (const std::string& line : lines) c.out << line << '\n';
  }
  // Even a completed run can end nonzero when files were left out or the data file was not
  // rewritten.
  return Judge(result, s);
}

}  // namespace kwcli
