#include "app/update/update_steps.h"

#include <cmath>

#include "app/update/update_install.h"
#include "app/update/update_settings.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "platform/process.h"

namespace kw::update {

namespace {

std::string UserAgent(const UpdateSettings& s) { return "ArchiwumKW/" + s.programVersion; }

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
  s.key = BuiltInPublicKey();
  s.programVersion = programVersion;
  s.exePath = exePath;
  s.configPath = configPath;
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
  if (!settings.key) {
    result.state = CheckState::kDisabled;
    return result;
  }
  face.Status("Sprawdzanie, czy jest nowa wersja programu...");
  std::string body;
  platform::HttpRequest request;
  request.url = CheckAddress(settings.serviceAddress, settings.programVersion);
  request.userAgent = UserAgent(settings);
  request.limits = settings.checkLimits;
  request.body = [&](std::span<const std::byte> piece) {
    body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  };
  request.shouldStop = [&] { return face.ShouldStop(); };
  const platform::HttpResult got = platform::HttpGet(request);
  if (got.error != platform::HttpError::kNone) {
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
  result.offer = reply.offer;
  if (reply.offer.manifest.empty() || reply.offer.signature.empty()) {
    result.reason = "Serwer aktualizacji nie przesłał podpisanego opisu nowej wersji.";
    return result;
  }
  const ManifestCheck check =
      CheckManifest(reply.offer.manifest, reply.offer.signature, *settings.key, kKindProgram,
                    settings.programVersion, reply.offer.version,
                    settings.today.value_or(TodayUtc()));
  if (check.verdict != ManifestVerdict::kAccepted) {
    result.reason = VerdictText(check.verdict);
    return result;
  }
  result.state = CheckState::kOffer;
  result.manifest = check.manifest;
  NoteOffer(settings, fs);
  return result;
}

InstallResult InstallUpdate(const UpdateSettings& settings, platform::FileSystem& fs,
                            const CheckResult& offer, kw::PipelineFace& face) {
  InstallResult result;
  const auto unchanged = [&](InstallState state, const std::string& why) {
    result.state = state;
    result.message = (state == InstallState::kRefused ? "Aktualizacja została odrzucona.\n\n"
                                                      : std::string()) +
                     why + "\n\nProgram nie został zmieniony.";
    return result;
  };
  if (offer.state != CheckState::kOffer || !offer.manifest) {
    return unchanged(InstallState::kRefused, "Nie ma podpisanej nowej wersji do zainstalowania.");
  }
  if (!IsReplaceableExecutable(fs, settings.exePath)) {
    return unchanged(InstallState::kRefused, kLauncherReason);
  }
  const UpdatePaths paths = PathsFor(settings.exePath);
  face.Status("Pobieranie wersji " + offer.manifest->version + "...");
  const DownloadOutcome download =
      DownloadRelease(fs, offer.offer.downloadUrl, *offer.manifest, paths.update,
                      settings.downloadLimits, UserAgent(settings), face);
  switch (download.result) {
    case DownloadResult::kSaved: break;
    case DownloadResult::kStopped:
      return unchanged(InstallState::kStopped, "Pobieranie nowej wersji zostało przerwane.");
    case DownloadResult::kRefused: return unchanged(InstallState::kRefused, download.reason);
    case DownloadResult::kFailed:
      return unchanged(InstallState::kFailed,
                       "Nie udało się pobrać nowej wersji programu.\n\n" + download.reason);
  }
  if (!SwapExecutable(fs, paths.exe, paths.update, paths.old)) {
    (void)fs.DeleteFile(paths.update);
    return unchanged(InstallState::kFailed,
                     "Nie można zastąpić programu jego nową wersją: folder programu nie pozwala "
                     "na zapis lub zmianę nazw plików.");  // the copy or the rename failed
  }
  // The new program must come up before the old one lets go.
  if (!settings.selfTestArguments.empty()) {
    face.Status("Próbne uruchomienie wersji " + offer.manifest->version + "...");
    const platform::ProgramRun run =
        platform::RunProgram(paths.exe, settings.selfTestArguments, {"QT_QPA_PLATFORM=offscreen"},
                             settings.selfTestLimit, fs);
    if (!run.started || run.exitCode != 0) {
      result.state = InstallState::kRestored;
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
