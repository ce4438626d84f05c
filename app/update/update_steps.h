#pragma once
// The update's steps without a window, shared by the main window (which runs them on a
// worker thread behind a progress dialog) and the command line: asking the service whether a
// newer release exists, and installing an offered one (download, checks, swap, a trial run of
// the new program, and the marker of its first start). Progress and the stop request go
// through the pipeline face; results carry the Polish messages to show.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/update/update_manifest.h"
#include "app/update/update_reply.h"
#include "app/update/update_signature.h"
#include "app/update/update_trial.h"
#include "pipeline/face.h"
#include "platform/file_system.h"
#include "platform/http_client.h"

namespace kw::update {

struct UpdateSettings {
  std::string serviceAddress;        // the service (config.ini's "Adres" or the build's)
  std::optional<PublicKey> key;      // none: updates are turned off
  std::string programVersion;
  std::string exePath;               // Windows path of the program file to replace
  // Started by the stick's launcher (exePath is the launcher): the release is the bundle
  // folder beside it, tried through `loaderPath`, the dynamic loader that runs this program.
  bool bundle = false;
  std::string loaderPath;
  // Tests: called after each step of a bundle's switch ("rozpakowany", "sprawdzony",
  // "oznaczony", "przelaczony"); false ends the install there, as a kill.
  std::function<bool(const std::string&)> bundleStepDone;
  std::string configPath;            // where "Sprawdz" is written; empty: nowhere
  std::string caBundle;              // https trusts this PEM file's authorities; empty: the system's
  // The check's reply is a few lines; the download a few megabytes, never more than this
  // nor than the manifest says.
  platform::HttpLimits checkLimits{std::chrono::seconds(20), std::chrono::seconds(30), 64 * 1024};
  platform::HttpLimits downloadLimits{std::chrono::seconds(20), std::chrono::minutes(15),
                                      256ull * 1024 * 1024};
  // The new program's trial run before the old one ends ("--self-test"); an empty argument
  // list skips it.
  std::vector<std::string> selfTestArguments{"--self-test"};
  std::chrono::milliseconds selfTestLimit{std::chrono::seconds(90)};
  std::optional<UtcDay> today;       // tests fix the date; else today's, UTC
};

// The settings for the program at `exePath`: the build's key and address, config.ini's
// address override, the program's version, and whether it runs from the stick's bundle.
UpdateSettings DefaultUpdateSettings(platform::FileSystem& fs, const std::string& exePath,
                                     const std::string& configPath,
                                     const std::string& programVersion);

enum class CheckState {
  kDisabled,     // the program holds no key: updates are turned off
  kNewest,       // the service knows nothing newer
  kOffer,        // a newer release with a valid manifest
  kCannotCheck,  // the service could not be asked or its answer cannot be trusted
};

struct CheckResult {
  CheckState state = CheckState::kCannotCheck;
  UpdateOffer offer;
  std::optional<ReleaseManifest> manifest;  // for kOffer
  std::string reason;                       // for kCannotCheck
};

CheckResult CheckForUpdate(const UpdateSettings& settings, platform::FileSystem& fs,
                           kw::PipelineFace& face);

enum class InstallState {
  kInstalled,  // the new program is in place, tried, and marked for its first start
  kStopped,    // the user stopped the download: nothing changed
  kRefused,    // the download or the program file is not acceptable: nothing changed
  kFailed,     // the download or the swap failed: nothing changed
  kRestored,   // the new program failed its trial run: the previous one is back
};

struct InstallResult {
  InstallState state = InstallState::kFailed;
  std::string message;  // Polish, for the user (every state but kInstalled)
};

InstallResult InstallUpdate(const UpdateSettings& settings, platform::FileSystem& fs,
                            const CheckResult& offer, kw::PipelineFace& face);

// The user's texts.
inline constexpr char kNewestText[] =
    "Aktualizacja nie jest wymagana. Używasz najnowszej wersji programu.";
inline constexpr char kDisabledText[] =
    "Aktualizacje są wyłączone w tej wersji programu: nie ma ona klucza do sprawdzania "
    "podpisu aktualizacji. Nową wersję można pobrać ze strony autora programu.";
std::string CannotCheckText(const std::string& reason);
std::string OfferQuestion(const std::string& offered, const std::string& own);
// A newer version exists, but the program was started by the stick's launcher, whose bundle
// one downloaded program cannot replace.
std::string LauncherText(const std::string& offered, const std::string& own);

}  // namespace kw::update
