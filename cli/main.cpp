// archiwumkw-cli: the catalogue, backups, verification and restoring of the archives on the
// stick, from a terminal or a scheduler, over the pipelines the windows use.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/terminal_face.h"
#include "engine/za_threads.h"
#include "kw_version.h"
#include "model/kwplus.h"
#include "platform/file_system.h"
#include "platform/shell_folders.h"
#include "platform/terminal.h"

namespace {

constexpr char kProgram[] = "archiwumkw-cli: ";

int Fail(int code, const std::string& line) {
  std::cerr << kProgram << line << '\n';
  return code;
}

int Run(const kwcli::Arguments& args) {
  engine::SetEngineThreads(args.threads);
  platform::FileSystem& fs = platform::DefaultFileSystem();
  kw::KWPlusSetup setup = kw::KWPlusSetup::FromSystem();
  if (args.stick) {
    // The stick folder stands where the program's executable would.
    const std::string folder = kwcli::WindowsPathOf(fs, *args.stick);
    if (!fs.DirectoryExists(folder)) {
      return Fail(kwcli::kExitFailure, "brak folderu " + *args.stick);
    }
    setup.executablePath = folder + (folder.ends_with("\\") ? "" : "\\") + "ArchiwumKW.exe";
    // Only the program started from the stick makes its archive folder; a folder named here
    // may be the empty mount point of a stick that is not there.
    setup.makeArchiveFolders = false;
  }
  const std::string exePath = setup.executablePath;
  kw::KWPlus model(std::move(setup));

  platform::CatchInterrupts();
  kwcli::TerminalFace face(std::cout, std::cerr, platform::IsTerminal(platform::StdStream::kErr));
  face.SetPasswordSource(kwcli::MakePasswordSource(args, fs));
  kwcli::Context context{exePath, model, face, args, std::cout};
  kwcli::Outcome outcome;
  if (args.command == "list") {
    outcome = kwcli::ListCommand(context);
  } else if (args.command == "verify") {
    outcome = kwcli::VerifyCommand(context);
  } else if (args.command == "backup") {
    outcome = kwcli::BackupCommand(context);
  } else if (args.command == "restore") {
    outcome = kwcli::RestoreCommand(context);
  } else if (args.command == "ls") {
    outcome = kwcli::ContentsCommand(context);
  } else if (args.command == "diff") {
    outcome = kwcli::DiffCommand(context);
  } else if (args.command == "update") {
    outcome = kwcli::UpdateCommand(context);
  } else {
    throw kwcli::UsageError("nieznane polecenie: " + args.command);
  }
  face.EndProgress();
  std::cout.flush();
  if (outcome.code != kwcli::kExitOk) {
    if (outcome.failure.empty() && !face.Warnings().empty()) outcome.failure = face.Warnings().back();
    // A status that is an answer (diff: changed) has nothing to add on standard error.
    if (outcome.failure.empty()) return outcome.code;
    return Fail(outcome.code, outcome.failure);
  }
  // Success with something the user should still know.
  for (const std::string& warning : face.Warnings()) std::cerr << kProgram << "uwaga: " << warning << '\n';
  return kwcli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  kwcli::Arguments parsed;
  try {
    parsed = kwcli::ParseArguments(args);
  } catch (const kwcli::UsageError& e) {
    return Fail(kwcli::kExitUsage, std::string(e.what()) + " (pomoc: archiwumkw-cli --help)");
  }
  if (parsed.help) {
    std::cout << kwcli::UsageText();
    return kwcli::kExitOk;
  }
  if (parsed.version) {
    std::cout << "archiwumkw-cli " << kw::kProgramVersion << '\n'
              << platform::LicenceNotice(argc > 0 ? argv[0] : "") << '\n';
    return kwcli::kExitOk;
  }
  try {
    return Run(parsed);
  } catch (const kwcli::UsageError& e) {
    return Fail(kwcli::kExitUsage, e.what());
  } catch (const std::exception& e) {
    return Fail(kwcli::kExitFailure, e.what());
  }
}
