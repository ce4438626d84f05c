#include "app/update/update_trial.h"

#include "app/update/update_bundle.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/win_error.h"

namespace kw::update {

namespace {

constexpr std::size_t kMaxMarkerBytes = 1024;

std::string WithExtension(const std::string& path, const char* extension) {
  const std::size_t slash = path.find_last_of("\\/:");
  const std::size_t dot = path.rfind('.');
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot)
                                                                              : path;
  return stem + extension;
}

std::string Value(const std::string& text, const std::string& key) {
  const std::string prefix = key + "=";
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.starts_with(prefix)) return line.substr(prefix.size());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

bool WriteMarker(platform::FileSystem& fs, const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  try {
    platform::File file = platform::File::Open(temporary, platform::OpenMode::kCreate, fs);
    file.Write(std::as_bytes(std::span(text)));
    file.Flush();
    file.Close();
  } catch (const platform::OsError&) {
    (void)fs.DeleteFile(temporary);
    return false;
  }
  if (fs.MoveFile(temporary, path)) return true;
  (void)fs.DeleteFile(temporary);
  return false;
}

std::optional<std::string> ReadMarker(platform::FileSystem& fs, const std::string& path) {
  try {
    platform::File file = platform::File::Open(path, platform::OpenMode::kRead, fs);
    std::string text(kMaxMarkerBytes, '\0');
    const std::size_t n = file.Read(std::as_writable_bytes(std::span(text)));
    text.resize(n);
    return text;
  } catch (const platform::OsError&) {
    return std::nullopt;
  }
}

std::string MarkerText(const TrialStart& t, int starts) {
  return "wersja=" + t.newVersion + "\npoprzednia=" + t.previousVersion +
         "\nuruchomienia=" + std::to_string(starts) + "\n";
}

// The stick's bundle: the launcher counts a start of the window (0 -> 1) before it starts
// the program, because a bundle that cannot even load never reaches this code; the program
// counts its own start (-> 2) once it runs. A start that finds 2, or a launcher that finds
// 1 or more, knows the new bundle did not come up and makes the previous folder current
// again. The launcher writes "przywrocona" when it did so, for the program to say.
TrialStart StartBundleTrial(platform::FileSystem& fs, const BundlePaths& b) {
  {
    // While another run installs, its unpacked folder and download are not leftovers.
    platform::FileLock lock;
    if (platform::TryLockFile(fs, b.lock, "Archiwum KW: porządkowanie", lock) !=
        platform::LockAttempt::kBusy) {
      SettleBundleLeftovers(fs, b);
    }
  }
  TrialStart start;
  const std::optional<std::string> text = ReadMarker(fs, b.trial);
  if (!text) return start;
  start.newVersion = Value(*text, "wersja");
  start.previousVersion = Value(*text, "poprzednia");
  const std::string starts = Value(*text, "uruchomienia");
  const std::string onTrial = Value(*text, "folder");
  const std::string previous = b.Other(onTrial);
  if (starts == "przywrocona") {
    start.state = TrialState::kRestored;
  } else if (starts == "0" || starts == "1") {
    if (WriteMarker(fs, b.trial, MarkerText(start, 2) + "folder=" + onTrial + "\n")) {
      start.state = TrialState::kOnTrial;
    }
    return start;
  } else {
    start.state = IsCompleteBundle(fs, b.Folder(previous)) && SwitchBundle(fs, b, previous)
                      ? TrialState::kRestored
                      : TrialState::kCannotRestore;
  }
  if (start.state == TrialState::kRestored) {
    (void)fs.DeleteFile(b.trial);
    (void)RemoveTree(fs, b.Folder(onTrial));
  }
  return start;
}

}  // namespace

UpdatePaths PathsFor(const std::string& exePath) {
  return {exePath, WithExtension(exePath, ".update"), WithExtension(exePath, ".old"),
          WithExtension(exePath, ".trial")};
}

bool BeginTrial(platform::FileSystem& fs, const UpdatePaths& paths, const std::string& newVersion,
                const std::string& previousVersion) {
  return WriteMarker(fs, paths.trial, MarkerText({TrialState::kOnTrial, newVersion, previousVersion}, 0));
}

TrialStart StartTrial(platform::FileSystem& fs, const UpdatePaths& paths) {
  if (IsBundleLauncher(fs, paths.exe)) return StartBundleTrial(fs, BundlePathsFor(paths.exe));
  TrialStart start;
  if (!fs.FileExists(paths.trial)) return start;
  const std::optional<std::string> text = ReadMarker(fs, paths.trial);
  if (!text) return start;
  start.newVersion = Value(*text, "wersja");
  start.previousVersion = Value(*text, "poprzednia");
  const std::string starts = Value(*text, "uruchomienia");
  if (starts == "0") {
    // Counted before anything else can fail; a start that dies after this is seen next time.
    if (WriteMarker(fs, paths.trial, MarkerText(start, 1))) start.state = TrialState::kOnTrial;
    return start;
  }
  start.state = RestorePrevious(fs, paths) ? TrialState::kRestored : TrialState::kCannotRestore;
  (void)fs.DeleteFile(paths.trial);
  return start;
}

bool RestorePrevious(platform::FileSystem& fs, const UpdatePaths& paths) {
  return fs.FileExists(paths.old) && fs.MoveFile(paths.old, paths.exe);
}

void ConfirmTrial(platform::FileSystem& fs, const UpdatePaths& paths) {
  if (!fs.FileExists(paths.trial)) return;
  if (IsBundleLauncher(fs, paths.exe)) {
    // The marker first: a removal cut short leaves a spare folder without a trial, which the
    // next start removes, never one that a later start would switch back to.
    const BundlePaths b = BundlePathsFor(paths.exe);
    const std::string active = ActiveBundle(fs, b);
    if (fs.DeleteFile(paths.trial)) (void)RemoveTree(fs, b.Folder(b.Other(active)));
    return;
  }
  (void)fs.DeleteFile(paths.old);
  (void)fs.DeleteFile(paths.trial);
}

std::optional<std::string> ReadTrialMarker(platform::FileSystem& fs, const std::string& path) {
  if (!fs.FileExists(path)) return std::nullopt;
  return ReadMarker(fs, path);
}

std::string TrialMarkerValue(const std::string& text, const std::string& key) {
  return Value(text, key);
}

bool WriteTrialMarker(platform::FileSystem& fs, const std::string& path, const std::string& text) {
  return WriteMarker(fs, path, text);
}

std::string TrialText(const TrialStart& start) {
  const std::string newVersion = start.newVersion.empty() ? "" : " " + start.newVersion;
  const std::string previous =
      start.previousVersion.empty() ? "" : " (" + start.previousVersion + ")";
  switch (start.state) {
    case TrialState::kRestored:
      return "Nowa wersja programu" + newVersion +
             " nie uruchomiła się poprawnie, więc przywrócona została poprzednia wersja" +
             previous + ".\n\nUruchom program ponownie.";
    case TrialState::kCannotRestore:
      return "Nowa wersja programu" + newVersion +
             " nie uruchomiła się poprawnie, a poprzedniej wersji" + previous +
             " nie można przywrócić. Skopiuj program na pamięć USB ponownie.";
    default: return {};
  }
}

}  // namespace kw::update
