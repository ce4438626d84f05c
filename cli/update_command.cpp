// archiwumkw-cli update [--check]: the windowed program's update steps without a window.
#include <ostream>

#include "app/update/update_bundle.h"
#include "app/update/update_install.h"
#include "app/update/update_steps.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "kw_version.h"
#include "model/program_settings.h"

namespace kwcli {

namespace {

// The windowed program beside this one: the file a program release replaces; started by the
// stick's launcher, the launcher, whose bundle folder a bundle release replaces.
std::string ProgramBeside(platform::FileSystem& fs, const std::string& exePath) {
  if (kw::update::IsBundleLauncher(fs, exePath)) return exePath;
  const std::size_t slash = exePath.find_last_of('\\');
  const std::string folder = slash == std::string::npos ? std::string() : exePath.substr(0, slash + 1);
  for (const char* name : {"ArchiwumKW", "ArchiwumKW.run"}) {
    if (fs.FileExists(folder + name)) return folder + name;
  }
  return folder + "ArchiwumKW";
}

// A message's line breaks as spaces, for the one line on standard error.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    if (c != '\n') {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  return line;
}

}  // namespace

Outcome UpdateCommand(Context& c) {
  platform::FileSystem& fs = c.model.Fs();
  const std::string config = kw::ConfigPathBeside(c.exePath);
  kw::update::UpdateSettings settings = kw::update::DefaultUpdateSettings(
      fs, ProgramBeside(fs, c.exePath), config, std::string(kw::kProgramVersion));
  // A program release replaces only the windowed program: after one, that program is newer
  // than this one, and the service is asked with the version it would replace.
  if (!settings.bundle) {
    if (const auto version = kw::update::ProgramFileVersion(fs, settings.exePath)) {
      settings.programVersion = *version;
    }
  }

  const kw::update::CheckResult checked = kw::update::CheckForUpdate(settings, fs, c.face);
  switch (checked.state) {
    case kw::update::CheckState::kDisabled:
      return {kExitFailure, OneLine(kw::update::kDisabledText)};
    case kw::update::CheckState::kCannotCheck:
      return {kExitFailure, OneLine(kw::update::CannotCheckText(checked.reason))};
    case kw::update::CheckState::kNewest:
      c.out << "Używasz najnowszej wersji programu (" << settings.programVersion << ").\n";
      return {};
    case kw::update::CheckState::kOffer: break;
  }
  c.out << "Dostępna jest nowa wersja programu: " << checked.manifest->version
        << " (używana wersja: " << settings.programVersion << ").\n";
  if (c.args.check) return {};

  const kw::update::InstallResult installed =
      kw::update::InstallUpdate(settings, fs, checked, c.face);
  if (installed.state == kw::update::InstallState::kStopped) {
    return {kExitStopped, OneLine(installed.message)};
  }
  if (installed.state != kw::update::InstallState::kInstalled) {
    return {kExitFailure, OneLine(installed.message)};
  }
  c.out << "Zainstalowano wersję " << checked.manifest->version
        << ". Poprzednia wersja pozostaje obok do pierwszego poprawnego uruchomienia nowej.\n";
  return {};
}

}  // namespace kwcli
