// archiwumkw-cli backup: the create dialog's analysis and build, without the dialog.
#include <charconv>
#include <ostream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "create/archive_build.h"
#include "model/path_text.h"
#include "model/program_settings.h"
#include "pipeline/catalogue.h"
#include "platform/win_error.h"

namespace kwcli {
namespace {

// --limit-mb: a whole number of megabytes, 0 or more.
double LimitMb(const std::string& text) {
  int value = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number that fits an int and is not negative: "20MB", " 20", "+5",
  // "-1", an empty text and an overflowing value all end in UsageError.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
    throw UsageError("--limit-mb wymaga liczby całkowitej megabajtów (0 lub więcej): " + text);
  }
  return value;
}

// The limit the windowed program would use: its settings file beside it, default 20 MB.
double ConfiguredLimitMb(const Context& c) {
  // Without --limit-mb, the limit comes from the settings file next to the program on the stick.
  return kw::ReadProgramSettings(kw::ConfigPathBeside(c.exePath), c.model.Fs()).maxFileSizeMB;
}

}  // namespace

// Steps run in this order: archive folder, settings, password, catalogue, name, analysis, build. A
// password is asked for only with --password-file; without it, settings.password keeps its
// default.
Outcome BackupCommand(Context& c) {
  kw::KWPlus& model = c.model;
  if (std::optional<Outcome> missing = MissingArchiveFolder(c)) return *missing;
  kw::BuildSettings settings;
  settings.dataFile = WindowsPathOf(model.Fs(), *c.args.dataFile);
  settings.comment = c.args.comment.value_or("");
  settings.maxFileSizeMB = c.args.limitMb ? LimitMb(*c.args.limitMb) : ConfiguredLimitMb(c);
  if (c.args.passwordFile) {
    const std::optional<std::string> password =
        c.face.AskPassword("Hasło do nowego archiwum:");
    // A missing answer and an empty first line are both refused with exit 3 before any file is
    // read.
    if (!password || password->empty()) {
      return {kExitPassword, "pusty plik z hasłem: archiwum nie zostało utworzone"};
    }
    settings.password = *password;
    if (!kw::PasswordFitsArchive(settings.password)) return {kExitPassword, kw::kPasswordBeyondAnsi};
  }

  // The catalogue is loaded before a name is proposed from the model; --name skips the proposal.
  kw::LoadCatalogue(model);
  std::vector<std::string> earlier;
  settings.name = c.args.name ? *c.args.name
                              : kw::ProposedArchiveName(model, settings.dataFile, earlier);
  try {
    // Read errors and damage in the data file both end with exit 1, before any build starts.
    kw::AnalyseDataFile(model, settings.dataFile, settings.maxFileSizeMB);
  } catch (const platform::OsError& e) {
    return {kExitFailure, "nie można odczytać pliku danych " + *c.args.dataFile + " (" +
                              e.what() + ")"};
  } catch (const kw::DataFileError& e) {
    return {kExitFailure, "uszkodzony plik danych " + *c.args.dataFile + " (" + e.what() + ")"};
  }
  // A scheduled backup goes on without the missing files; the log names them.
  const kw::BuildResult result = kw::RunBuild(model, settings, c.face);
  // The progress display is closed before the archive ID is written to standard output.
  c.face.EndProgress();
  switch (result.outcome) {
    case kw::BuildResult::Outcome::kCreated:
      // The ID is printed even when some files failed, so a script gets both the ID and exit 5.
      c.out << result.archiveId << '\n';
      if (!result.failedFiles.empty()) {
        return {kExitCopyFailed, "archiwum " + result.archiveId + " nie zawiera plików, których "
                                 "nie udało się dodać: " + std::to_string(result.failedFiles.size())};
      }
      return {};
    case kw::BuildResult::Outcome::kStopped:
      return {kExitStopped, "przerwano: archiwum nie zostało utworzone"};
    case kw::BuildResult::Outcome::kFailed:
      break;
  }
  // kFailed and any outcome not handled above end here with exit 5.
  return {kExitCopyFailed, result.error.empty() ? "archiwum nie zostało utworzone" : result.error};
}

}  // namespace kwcli
