/*
 * Runs the update check and the install for both forms of the program. CheckForUpdate fetches the
 * reply, reads it with ReadReply and accepts an offer only when CheckManifest passes; the verified
 * manifest in its CheckResult is what InstallUpdate requires. For the executable, InstallUpdate
 * downloads, swaps the file in and test-starts it, restoring the previous program if that start
 * fails. For the stick's bundle, InstallBundle unpacks into the spare folder, test-starts it there
 * and switches folders only afterwards. Refusals are built through Unchanged, so their messages
 * share one form.
 */
#include "app/update/update_steps.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "app/update/update_bundle.h"
#include "app/update/update_install.h"
#include "app/update/update_settings.h"
#include "platform/date_time.h"
#include "platform/file_lock.h"
#include "platform/ini_file.h"
#include "platform/process.h"
#include "platform/shell_folders.h"

namespace kw::update {

namespace {

std::string UserAgent(const UpdateSettings& s) { return "ArchiwumKW/" + s.programVersion; }

// Moves the next reminder a week ahead by storing the whole part of platform::Now() plus 7 under
// the update section. Without a config path nothing is written, and a failed write is swallowed.
void NoteOffer(const UpdateSettings& s, platform::FileSystem& fs) {
  if (s.configPath.empty()) return;
  try {
    platform::IniFile ini(s.configPath, fs);
    const auto today = static_cast<std::int32_t>(std::floor(platform::Now()));
    ini.WriteInteger(kUpdateSection, kNextUpdateCheckKey, today + 7);
    ini.SaveAtomically();
  } catch (const std::exception&) {
    // The date of the next reminder is only a note; the check's answer stands.
  }
}

}  // namespace

UpdateSettings DefaultUpdateSettings(platform::FileSystem& fs, const std::string& exePath,
                                     const std::string& configPath,
                                     const std::string& programVersion) {
  UpdateSettings s;
  s.serviceAddress = ServiceAddress(configPath, fs);
  // A nullopt key here makes CheckForUpdate report kDisabled without any network request.
  s.key = BuiltInPublicKey();
  s.programVersion = programVersion;
  s.exePath = exePath;
  s.configPath = configPath;
  // Bundle mode decides which kind of release is asked for and checked, and which install path
  // InstallUpdate takes.
  s.bundle = IsBundleLauncher(fs, exePath);
  if (s.bundle) {
    // Started through the loader, the process's own file is the loader.
    if (const auto loader = fs.ToWindows(platform::ExecutableFacts::FromProcess().self)) {
      s.loaderPath = *loader;
    }
  }
  return s;
}

std::string CannotCheckText(const std::string& reason) {
  return "Nie można teraz sprawdzić, czy jest nowa wersja programu.\n\n" + reason +
         "\n\nSpróbuj ponownie później.";
}

std::string OfferQuestion(const std::string& offered, const std::string& own) {
  return "Dostępna jest nowa wersja programu: " + offered + " (używana wersja: " + own +
         ").\n\nCzy chcesz dokonać aktualizacji programu teraz?";
}

namespace {
constexpr char kLauncherReason[] =
    "Program został uruchomiony skryptem startowym z pamięci USB i nie może sam wymienić "
    "swoich plików. Nową wersję należy skopiować na pamięć USB w całości.";
}  // namespace

std::string LauncherText(const std::string& offered, const std::string& own) {
  return "Dostępna jest nowa wersja programu: " + offered + " (używana wersja: " + own +
         ").\n\n" + kLauncherReason;
}

CheckResult CheckForUpdate(const UpdateSettings& settings, platform::FileSystem& fs,
                           kw::PipelineFace& face) {
  CheckResult result;
  // Without a built-in key no offer could be verified, so none is fetched.
  if (!settings.key) {
    result.state = CheckState::kDisabled;
    return result;
  }
  face.Status("Sprawdzanie, czy jest nowa wersja programu...");
  std::string body;
  platform::HttpRequest request;
  request.url = CheckAddress(settings.serviceAddress, settings.programVersion);
  // The stick asks for its bundle, and CheckManifest below then demands kKindBundle as well.
  if (settings.bundle) request.url += "&rodzaj=" + std::string(kKindBundle);
  request.userAgent = UserAgent(settings);
  request.caBundle = settings.caBundle;
  request.limits = settings.checkLimits;
  // The body is collected whole, and returning true lets the transfer continue. A body over the
  // limits ends as kTooLarge, which is reported below.
  request.body = [&](std::span<const std::byte> piece) {
    body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  };
  request.shouldStop = [&] { return face.ShouldStop(); };
  const platform::HttpResult got = platform::HttpGet(request);
  if (got.error != platform::HttpError::kNone) {
    // A too-long reply gets its own text naming the host; every other transfer error goes through
    // HttpFailureText.
    result.reason = got.error == platform::HttpError::kTooLarge
                        ? "Odpowiedź serwera " + got.host + " jest zbyt długa."
                        : HttpFailureText(got);
    return result;
  }
  const Reply reply = ReadReply(body, settings.programVersion);
  if (reply.kind == ReplyKind::kNothingNewer) {
    result.state = CheckState::kNewest;
    return result;
  }
  if (reply.kind == ReplyKind::kMalformed) {
    result.reason = "Odpowiedź serwera aktualizacji jest nieczytelna.";
    return result;
  }
  // The offer is kept even when it is refused below, so the caller can still see what was offered.
  result.offer = reply.offer;
  if (reply.offer.manifest.empty() || reply.offer.signature.empty()) {
    result.reason = "Serwer aktualizacji nie przesłał podpisanego opisu nowej wersji.";
    return result;
  }
  // The expected kind follows the mode, and settings.today, when set, replaces the clock's UTC
  // day.
  const ManifestCheck check =
      CheckManifest(reply.offer.manifest, reply.offer.signature, *settings.key,
                    settings.bundle ? kKindBundle : kKindProgram,
                    settings.programVersion, reply.offer.version,
                    settings.today.value_or(TodayUtc()));
  if (check.verdict != ManifestVerdict::kAccepted) {
    result.reason = VerdictText(check.verdict);
    return result;
  }
  result.state = CheckState::kOffer;
  result.manifest = check.manifest;
  // The reminder is moved only for an accepted offer.
  NoteOffer(settings, fs);
  return result;
}

namespace {

std::string HostText(platform::FileSystem& fs, const std::string& path) {
  const auto host = fs.ToHost(path);
  // A path that cannot be converted becomes "", and callers pass that on unchanged.
  return host ? host->string() : std::string();
}

// An install that left the program as it was, and why.
InstallResult Unchanged(InstallState state, const std::string& why) {
  InstallResult result;
  result.state = state;
  // Only refusals get the opening sentence; every message from Unchanged ends by saying the
  // program was not changed.
  result.message = (state == InstallState::kRefused ? "Aktualizacja została odrzucona.\n\n"
                                                    : std::string()) +
                   why + "\n\nProgram nie został zmieniony.";
  return result;
}

// What an install says of a download that did not save the release; nothing when it did.
std::optional<std::pair<InstallState, std::string>> UnsavedDownload(
    const DownloadOutcome& download) {
  // Maps the download result to an install state. kRefused passes on the download's own reason,
  // while kFailed wraps it in a general failure text.
  switch (download.result) {
    case DownloadResult::kSaved: return std::nullopt;
    case DownloadResult::kStopped:
      return std::pair{InstallState::kStopped,
                       std::string("Pobieranie nowej wersji zostało przerwane.")};
    case DownloadResult::kRefused: return std::pair{InstallState::kRefused, download.reason};
    case DownloadResult::kFailed: break;
  }
  return std::pair{InstallState::kFailed,
                   "Nie udało się pobrać nowej wersji programu.\n\n" + download.reason};
}

// Whether two files hold the same bytes; false when either cannot be read.
bool SameContents(platform::FileSystem& fs, const std::string& a, const std::string& b) {
  std::ifstream first(HostText(fs, a), std::ios::binary);
  std::ifstream second(HostText(fs, b), std::ios::binary);
  if (!first || !second) return false;
  // The byte-by-byte comparison also reports a difference when one file is a prefix of the other,
  // since both ranges must end together.
  return std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

// The stick's bundle: download, unpack beside the current folder, try, then switch folders
// (docs/UPDATES.md, "The stick"). Until the first rename the current bundle is untouched.
InstallResult InstallBundle(const UpdateSettings& settings, platform::FileSystem& fs,
                            const ReleaseManifest& manifest, const UpdateOffer& offer,
                            kw::PipelineFace& face) {
  InstallResult result;
  // When bundleStepDone is set and returns false for a step name, the install stops at that point
  // and returns a default InstallResult.
  const auto step = [&](const char* name) {
    return !settings.bundleStepDone || settings.bundleStepDone(name);
  };
  const BundlePaths b = BundlePathsFor(settings.exePath);
  platform::FileLock lock;
  // The lock on the stick's lock file is taken for the rest of this install, so a second run on
  // the same stick is turned away as busy.
  switch (platform::TryLockFile(fs, b.lock, "Archiwum KW: aktualizacja", lock)) {
    case platform::LockAttempt::kTaken: break;
    case platform::LockAttempt::kBusy:
      return Unchanged(InstallState::kFailed,
                       "Program na tym dysku jest właśnie aktualizowany przez inne "
                       "uruchomienie Archiwum KW. Poczekaj, aż się zakończy.");
    case platform::LockAttempt::kFailed:
      return Unchanged(InstallState::kFailed,
                       "Nie można zapisać pliku " + b.lock + " (dysk tylko do odczytu?).");
  }
  SettleBundleLeftovers(fs, b);
  // A trial marker means a switched bundle has not yet been confirmed by a start, so a new install
  // must wait.
  if (fs.FileExists(b.trial)) {
    return Unchanged(InstallState::kFailed,
                     "Poprzednia aktualizacja czeka na pierwsze uruchomienie okna programu w "
                     "nowej wersji. Uruchom program, a potem sprawdź aktualizację ponownie.");
  }
  const std::string active = ActiveBundle(fs, b);
  // The spare is the folder that is not active. It receives the new bundle and is cleared first,
  // even when it is only a symbolic link.
  const std::string spareName = b.Other(active);
  const std::string spare = b.Folder(spareName);
  if (!IsCompleteBundle(fs, b.Folder(active))) {
    return Unchanged(InstallState::kFailed, "Brak folderu programu " + b.Folder(active) + ".");
  }
  if ((fs.DirectoryExists(spare) || fs.IsSymbolicLink(spare)) && !RemoveTree(fs, spare)) {
    return Unchanged(InstallState::kFailed, "Nie można usunąć folderu " + spare + ".");
  }
  face.Status("Pobieranie wersji " + manifest.version + "...");
  const DownloadOutcome download = DownloadRelease(fs, offer.downloadUrl, manifest, b.download,
                                                   settings.downloadLimits,
                                                   "ArchiwumKW/" + settings.programVersion, face,
                                                   settings.caBundle);
  if (const auto problem = UnsavedDownload(download)) {
    return Unchanged(problem->first, problem->second);
  }
  // The downloaded archive is deleted whatever the unpack result.
  const UnpackOutcome unpacked = UnpackBundle(fs, b.download, spare, {}, face);
  (void)fs.DeleteFile(b.download);
  if (unpacked.stopped) {
    return Unchanged(InstallState::kStopped, "Instalowanie nowej wersji zostało przerwane.");
  }
  if (!unpacked.ok) return Unchanged(InstallState::kRefused, unpacked.reason);
  if (!step("rozpakowany")) return result;

  // The new bundle must come up from its own folder before anything is switched.
  if (!settings.selfTestArguments.empty()) {
    face.Status("Próbne uruchomienie wersji " + manifest.version + "...");
    std::string loader = settings.loaderPath;
    if (loader.empty()) {
      (void)RemoveTree(fs, spare);
      return Unchanged(InstallState::kFailed,
                       "Nie można wypróbować nowej wersji: nie wiadomo, którym programem "
                       "ładującym system uruchamia ten program.");
    }
    // This takes the loader's file name after the last backslash. With no backslash, npos + 1
    // wraps to 0 and the whole path is the name.
    const std::size_t slash = loader.find_last_of('\\');
    const std::string own = spare + "\\lib\\" + loader.substr(slash + 1);
    // A bundle brings its own loader. On a stick without execute bits the one running us is
    // a runnable copy; the new bundle's serves only when it is another loader.
    if (fs.FileExists(own) && !SameContents(fs, own, loader)) loader = own;
    // The loader is run directly, with the spare's lib folder as its library path and the spare's
    // program as its target.
    std::vector<std::string> arguments = {"--library-path", HostText(fs, spare + "\\lib"),
                                          HostText(fs, spare + "\\bin\\ArchiwumKW")};
    arguments.insert(arguments.end(), settings.selfTestArguments.begin(),
                     settings.selfTestArguments.end());
    // Offscreen Qt and the spare's plugin folder let the test start run without a display.
    const platform::ProgramRun run = platform::RunProgram(
        loader, arguments,
        {"QT_QPA_PLATFORM=offscreen", "QT_PLUGIN_PATH=" + HostText(fs, spare + "\\plugins")},
        settings.selfTestLimit, fs);
    // A loader that cannot start leaves the install failed and points to the stick install script,
    // whereas a non-zero exit below reports kRestored.
    if (!run.started) {
      (void)RemoveTree(fs, spare);
      return Unchanged(InstallState::kFailed,
                       "Nie można wypróbować nowej wersji " + manifest.version +
                           ": ten dysk nie pozwala uruchomić jej programu ładującego " + loader +
                           ". Zainstaluj nową wersję programem install-to-stick.sh.");
    }
    // On a non-zero exit or timeout the spare folder is dropped; the active folder was never
    // touched, so the old version stays.
    if (run.exitCode != 0) {
      (void)RemoveTree(fs, spare);
      result.state = InstallState::kRestored;
      result.message = "Nowa wersja programu " + manifest.version +
                       " nie uruchomiła się poprawnie" +
                       (run.timedOut ? " (nie zakończyła próby w wyznaczonym czasie)" : "") +
                       ", więc pozostaje używana wersja " + settings.programVersion + ".";
      return result;
    }
  }
  if (!step("sprawdzony")) return result;
  // The marker names the folder on trial: until the switch it is not the current one, and
  // a start that finds it so removes both.
  if (!WriteTrialMarker(fs, b.trial,
                        "wersja=" + manifest.version + "\npoprzednia=" + settings.programVersion +
                            "\nuruchomienia=0\nfolder=" + spareName + "\n")) {
    (void)RemoveTree(fs, spare);
    return Unchanged(InstallState::kFailed, "Nie można zapisać pliku " + b.trial + ".");
  }
  if (!step("oznaczony")) return result;
  // The switch is the step that changes which folder starts. If it fails, the marker and the spare
  // are removed, so the next start finds the old state.
  if (!SwitchBundle(fs, b, spareName)) {
    (void)fs.DeleteFile(b.trial);
    (void)RemoveTree(fs, spare);
    return Unchanged(InstallState::kFailed, "Nie można zapisać pliku " + b.current + ".");
  }
  (void)step("przelaczony");
  // On success the trial marker stays in place for the next window start to settle.
  result.state = InstallState::kInstalled;
  return result;
}

}  // namespace

InstallResult InstallUpdate(const UpdateSettings& settings, platform::FileSystem& fs,
                            const CheckResult& offer, kw::PipelineFace& face) {
  InstallResult result;
  // Only an accepted offer carries a verified manifest; anything else is refused before any
  // download.
  if (offer.state != CheckState::kOffer || !offer.manifest) {
    return Unchanged(InstallState::kRefused, "Nie ma podpisanej nowej wersji do zainstalowania.");
  }
  if (settings.bundle) return InstallBundle(settings, fs, *offer.manifest, offer.offer, face);
  // A launcher script cannot be replaced by a downloaded executable, so this case gets the same
  // guidance text as the stick's launcher.
  if (!IsReplaceableExecutable(fs, settings.exePath)) {
    return Unchanged(InstallState::kRefused, kLauncherReason);
  }
  const UpdatePaths paths = PathsFor(settings.exePath);
  face.Status("Pobieranie wersji " + offer.manifest->version + "...");
  const DownloadOutcome download =
      DownloadRelease(fs, offer.offer.downloadUrl, *offer.manifest, paths.update,
                      settings.downloadLimits, UserAgent(settings), face, settings.caBundle);
  if (const auto problem = UnsavedDownload(download)) {
    return Unchanged(problem->first, problem->second);
  }
  // If either the backup copy or the rename fails, the verified download is deleted and the old
  // program remains at its path.
  if (!SwapExecutable(fs, paths.exe, paths.update, paths.old)) {
    (void)fs.DeleteFile(paths.update);
    return Unchanged(InstallState::kFailed,
                     "Nie można zastąpić programu jego nową wersją: folder programu nie pozwala "
                     "na zapis lub zmianę nazw plików.");  // the copy or the rename failed
  }
  // The new program must come up before the old one lets go.
  if (!settings.selfTestArguments.empty()) {
    face.Status("Próbne uruchomienie wersji " + offer.manifest->version + "...");
    // The new program is test-started at the executable's own path. Unlike the bundle, a run that
    // never started also counts as a failure here and leads to a restore.
    const platform::ProgramRun run =
        platform::RunProgram(paths.exe, settings.selfTestArguments, {"QT_QPA_PLATFORM=offscreen"},
                             settings.selfTestLimit, fs);
    if (!run.started || run.exitCode != 0) {
      result.state = InstallState::kRestored;
      // The message depends on whether the previous program could be put back.
      const bool back = RestorePrevious(fs, paths);
      result.message = "Nowa wersja programu " + offer.manifest->version +
                       " nie uruchomiła się poprawnie" +
                       (run.timedOut ? " (nie zakończyła próby w wyznaczonym czasie)" : "") +
                       (back ? ", więc pozostaje używana wersja " + settings.programVersion + "."
                             : ", a poprzedniej wersji nie można przywrócić. Skopiuj program na "
                               "pamięć USB ponownie.");
      return result;
    }
  }
  (void)BeginTrial(fs, paths, offer.manifest->version, settings.programVersion);
  result.state = InstallState::kInstalled;
  return result;
}

}  // namespace kw::update
