// The update against a service on the loopback address that lies: every attack on the way
// from the service to the installed program, one row each, and the trial of a new program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <openssl/evp.h>
#include <zlib.h>

#include "app/update/update_bundle.h"
#include "app/update/update_install.h"
#include "app/update/update_steps.h"
#include "app/update/update_trial.h"
#include "tests/support/recording_face.h"
#include "tests/support/temp_folder.h"
#include "tests/support/update_signer.h"
#include "platform/file_lock.h"
#include "platform/shell_folders.h"

namespace kw::update {
namespace {

namespace fs = std::filesystem;
using kw::test::ReadBytes;
using kw::test::TempFolder;
using namespace std::chrono_literals;

// EVP_EncodeBlock writes four characters for every three bytes, padding the last group, then a
// terminating NUL and no line breaks; that sets the buffer size. It returns the length without the
// NUL, which the resize drops. Example: 5 bytes give a buffer of 4*((5+2)/3)+1 = 9 and n = 8.
// Base64 keeps binary bodies and manifest text on one line of JSON or of the reply.
std::string Base64(std::string_view data) {
  std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// One-shot SHA-256 of the bytes, matched by the update against the manifest's sha256. The reported
// length is not used, because the digest always fills the 32 bytes.
std::array<std::uint8_t, 32> Sha256(std::string_view data) {
  std::array<std::uint8_t, 32> out{};
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr);
  return out;
}

// The lying service: one python process for all tests; each test writes its routes.
class LyingService {
 public:
  // Started on first use and shared by every test in the program; each test replaces the whole
  // route table through Serve.
  static LyingService& Get() {
    static LyingService service(false);
    return service;
  }
  // The same over TLS, with a certificate for 127.0.0.1 from an authority of its own.
  static LyingService& GetTls() {
    // A separate process on its own port, so plain and TLS rows can run side by side and redirect
    // to each other.
    static LyingService service(true);
    return service;
  }
  // Only the TLS instance's constructor makes ca.pem; the settings pass its path as caBundle.
  std::string Authority() const { return (routes_.path() / "ca.pem").string(); }
  // The builder methods take and return rvalues, so a temporary chains as
  // Route().Length(std::nullopt).Mode("endless"). The converting constructor lets a braced string
  // such as {good.bytes} stand for a 200 reply.
  struct Route {
    Route(std::string b = {}, int s = 200) : body(std::move(b)), status(s) {}
    Route&& Mode(std::string m) && {
      mode = std::move(m);
      return std::move(*this);
    }
    Route&& RedirectTo(std::string target) && {
      status = 302;
      location = std::move(target);
      return std::move(*this);
    }
    // A value is announced as the Content-Length whatever the body's size, e.g. 300 MiB over the
    // small program. nullopt sends no Content-Length at all.
    Route&& Length(std::optional<std::uint64_t> n) && {
      announce = n.has_value();
      length = n;
      return std::move(*this);
    }
    std::string body;
    int status = 200;
    std::optional<std::uint64_t> length;  // announced; the body's own size when unset
    bool announce = true;                 // false: no Content-Length at all
    std::string mode = "normal";
    std::string location;  // a redirect's target
  };
  // Writes the routes as one JSON object keyed by request path. The service reads routes.json, so
  // every call replaces all earlier routes rather than adding to them.
  void Serve(const std::map<std::string, Route>& routes) {
    std::string json = "{";
    for (const auto& [path, r] : routes) {
      // A comma goes before every entry but the first; the string starts as "{", hence the test
      // size > 1.
      if (json.size() > 1) json += ",";
      json += "\"" + path + "\":{\"status\":" + std::to_string(r.status) + ",\"body\":\"" +
              Base64(r.body) + "\",\"mode\":\"" + r.mode + "\",\"length\":" +
              (r.announce ? std::to_string(r.length.value_or(r.body.size())) : "null") +
              ",\"headers\":{" + (r.location.empty() ? "" : "\"Location\":\"" + r.location + "\"") +
              "}}";
    }
    json += "}";
    const fs::path temporary = routes_.path() / "routes.tmp";
    { std::ofstream(temporary) << json; }
    // The table is written under a temporary name and renamed over routes.json. Rename on one
    // POSIX file system replaces the target in one step, so the running service sees either the
    // old table or the new one, never a half-written file.
    fs::rename(temporary, routes_.path() / "routes.json");
  }
  // The host parameter reaches the same port under another name, which the certificate and
  // redirect rows use.
  std::string Address(const char* host = "127.0.0.1") const {
    return std::string(tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_);
  }

 private:
  // Serve({}) runs first so that routes.json exists before the script starts. exec replaces
  // popen's shell with python, and the script prints its port and pid, which fscanf reads.
  explicit LyingService(bool tls) : tls_(tls) {
    Serve({});
    std::string command = std::string("exec python3 ") + KW_LYING_SERVICE + " " +
                          (routes_.path() / "routes.json").string();
    if (tls) {
      const std::string dir = routes_.path().string();
      // Makes a CA certificate allowed to sign certificates, and a server certificate for the
      // loopback IP signed by that CA. The server certificate names its host only as an IP in
      // subjectAltName, which is why the "localhost" row fails on the name.
      const std::string make =
          "cd '" + dir + "' && printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext && "
          "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key "
          "-out ca.pem -days 2 -subj /CN=KW-test-CA -addext basicConstraints=critical,CA:TRUE "
          "-addext keyUsage=critical,keyCertSign >/dev/null 2>&1 && "
          "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key "
          "-out server.csr -subj /CN=127.0.0.1 >/dev/null 2>&1 && "
          "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
          "-extfile ext -out server.pem >/dev/null 2>&1";
      // A failure throws out of the first Get or GetTls call. The function-local static is then
      // left unbuilt, and a later call tries to build it again.
      if (std::system(make.c_str()) != 0) throw std::runtime_error("no certificates");
      command += " " + dir + "/server.pem " + dir + "/server.key";
    }
    pipe_ = ::popen(command.c_str(), "r");
    // Both numbers must be read; without them there is no port to talk to.
    if (!pipe_ || std::fscanf(pipe_, "%d %d", &port_, &pid_) != 2) {
      throw std::runtime_error("no service");
    }
  }
  // Runs at program exit. It sends SIGTERM to the reported pid, then pclose waits for the process
  // and closes the pipe.
  ~LyingService() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    if (pipe_) ::pclose(pipe_);
  }
  // Ends with the test program; the service dies with its pipe's reader.
  TempFolder routes_;
  bool tls_ = false;
  std::FILE* pipe_ = nullptr;
  // port_ and pid_ come from the two numbers the service prints on its pipe.
  int port_ = 0;
  int pid_ = 0;
};

// A port on the loopback address that nothing listens on (the service's, plus some).
std::string DeadAddress() { return "http://127.0.0.1:9"; }

// A release file's bytes together with the manifest describing them.
struct Release {
  std::string bytes;
  ReleaseManifest manifest;
};

// Each test gets a fresh folder mapped as drive E:, holding the old program as E:\ArchiwumKW. Its
// bytes are kept so that, after every attempt, the test can check that the program on the stick is
// unchanged.
class UpdateAttacks : public ::testing::Test {
 protected:
  // fs_ is built from Map(), which reads tmp_. This works only because tmp_ is declared before
  // fs_, so the fields must keep that order.
  UpdateAttacks() : fs_(Map()) {
    fs::copy_file(KW_STANDIN_OLD, tmp_.path() / "ArchiwumKW");
    oldProgram_ = ReadBytes(tmp_.path() / "ArchiwumKW");
  }
  platform::DriveMap Map() const {
    platform::DriveMap map;
    map.Map('E', tmp_.path());
    return map;
  }
  UpdateSettings Settings() const {
    UpdateSettings s;
    s.serviceAddress = LyingService::Get().Address();
    s.key = maker_.PublicKey();
    s.programVersion = "1.0.2.0";
    s.exePath = "E:\\ArchiwumKW";
    s.checkLimits = {1s, 2s, 64 * 1024};
    s.downloadLimits = {500ms, 1500ms, 256ull * 1024 * 1024};
    s.selfTestLimit = 20s;
    s.today = UtcDay{2026, 12, 13};
    return s;
  }
  // A manifest matching this build's product, channel, architecture and program kind, with the
  // size and hash of the file read; each row changes one field of a copy.
  static Release Make(const char* file, const std::string& version) {
    Release r;
    r.bytes = ReadBytes(file);
    r.manifest.product = std::string(kProductName);
    r.manifest.channel = std::string(kChannel);
    r.manifest.version = version;
    r.manifest.architecture = std::string(ThisArchitecture());
    r.manifest.kind = std::string(kKindProgram);
    r.manifest.size = r.bytes.size();
    r.manifest.sha256 = Sha256(r.bytes);
    r.manifest.expiresYear = 2027;
    r.manifest.expiresMonth = 1;
    r.manifest.expiresDay = 31;
    return r;
  }
  // The service offers `label` with the manifest of `release`, signed by `signer`, and
  // serves `served` as the file.
  void Offer(const std::string& label, const ReleaseManifest& manifest,
             const test::UpdateSigner& signer, LyingService::Route served,
             LyingService& service = LyingService::Get()) {
    // Replaces all routes with just two: the check reply at kCheck and the file at the path the
    // reply names.
    service.Serve({{kCheck, {Reply(label, manifest, signer, service)}},
                   {"/pliki/ArchiwumKW", std::move(served)}});
  }
  static std::string Reply(const std::string& label, const ReleaseManifest& manifest,
                           const test::UpdateSigner& signer, const LyingService& service) {
    const std::string text = ManifestText(manifest);
    return "OK:" + label + "\r\nPLIK:" + service.Address() + "/pliki/ArchiwumKW\r\nMANI:" +
           Base64(text) + "\r\nPODP:" + signer.Sign(text) + "\r\n";
  }
  // Route key for the check request; its query carries the programVersion from Settings.
  static constexpr const char* kCheck = "/akt.php?akc=check&id=QZ&ver=1.0.2.0";

  TempFolder tmp_;
  platform::FileSystem fs_;
  // The signer whose public key Settings gives as the update key; the row signed by any other
  // signer cannot be checked.
  test::UpdateSigner maker_;
  std::string oldProgram_;
};

TEST_F(UpdateAttacks, EachAttackIsStoppedAndLeavesTheProgramAsItWas) {
  const Release good = Make(KW_STANDIN_NEW, "1.0.3.0");
  const Release older = Make(KW_STANDIN_NEW, "1.0.1.0");
  const Release crashing = Make(KW_STANDIN_CRASH, "1.0.3.0");
  const test::UpdateSigner stranger;
  // A file outside the program's place; it must still read "do not touch" after all rows.
  const fs::path victim = tmp_.File("obcy/ofiara.txt", "do not touch");

  // play sets up the service or changes the settings. Installing is tried only when the row sets
  // install.
  struct Attack {
    const char* name;
    std::function<void(UpdateSettings&)> play;
    CheckState check;                 // what the check answers
    std::optional<InstallState> install;  // what installing answers, when it is offered
  };
  // Copies the good manifest and applies one change. The copy is still signed by maker_, so only
  // the content checks can turn it down.
  const auto changed = [&](std::function<void(ReleaseManifest&)> change) {
    ReleaseManifest m = good.manifest;
    change(m);
    return m;
  };
  const std::vector<Attack> attacks = {
      {"rollback: an older signed release",
       [&](UpdateSettings&) { Offer("1.0.1.0", older.manifest, maker_, {older.bytes}); },
       CheckState::kNewest, std::nullopt},
      {"rollback: an older signed manifest relabelled as a high version",
       [&](UpdateSettings&) { Offer("9.9.9.9", older.manifest, maker_, {older.bytes}); },
       CheckState::kCannotCheck, std::nullopt},
      {"the offer's own version again",
       [&](UpdateSettings&) {
         // The manifest carries the running version itself, so the check answers kNewest instead
         // of offering it.
         Offer("1.0.2.0", changed([](auto& m) { m.version = "1.0.2.0"; }), maker_, {good.bytes});
       },
       CheckState::kNewest, std::nullopt},
      {"relabelled file: another file under a valid manifest",
       [&](UpdateSettings&) { Offer("1.0.3.0", good.manifest, maker_, {oldProgram_}); },
       CheckState::kOffer, InstallState::kRefused},
      {"another product",
       [&](UpdateSettings&) {
         Offer("1.0.3.0", changed([](auto& m) { m.product = "InnyProgram"; }), maker_, {good.bytes});
       },
       CheckState::kCannotCheck, std::nullopt},
      {"another architecture",
       [&](UpdateSettings&) {
         Offer("1.0.3.0", changed([](auto& m) { m.architecture = "vax"; }), maker_, {good.bytes});
       },
       CheckState::kCannotCheck, std::nullopt},
      {"the stick's bundle offered to the program",
       [&](UpdateSettings&) {
         Offer("1.0.3.0", changed([](auto& m) { m.kind = "pakiet"; }), maker_, {good.bytes});
       },
       CheckState::kCannotCheck, std::nullopt},
      {"expired manifest (a frozen mirror)",
       [&](UpdateSettings&) {
         // The comma operator sets both fields in one expression, which moves the expiry to before
         // the settings' today.
         Offer("1.0.3.0", changed([](auto& m) { m.expiresYear = 2026, m.expiresDay = 12; }), maker_,
               {good.bytes});
       },
       CheckState::kCannotCheck, std::nullopt},
      {"signed by another key",
       [&](UpdateSettings&) { Offer("1.0.3.0", good.manifest, stranger, {good.bytes}); },
       CheckState::kCannotCheck, std::nullopt},
      {"no manifest at all",
       [&](UpdateSettings&) {
         // A reply with OK and PLIK lines but no MANI or PODP line.
         LyingService::Get().Serve({{kCheck, {"OK:1.0.3.0\r\nPLIK:http://h/ArchiwumKW\r\n"}}});
       },
       CheckState::kCannotCheck, std::nullopt},
      {"a page that is not a reply (a captive portal)",
       [&](UpdateSettings&) { LyingService::Get().Serve({{kCheck, {"<html>Zaloguj</html>"}}}); },
       CheckState::kCannotCheck, std::nullopt},
      {"service error",
       [&](UpdateSettings&) { LyingService::Get().Serve({{kCheck, {"OK:9.0", 500}}}); },
       CheckState::kCannotCheck, std::nullopt},
      {"no service",
       [&](UpdateSettings& s) { s.serviceAddress = DeadAddress(); },
       CheckState::kCannotCheck, std::nullopt},
      {"endless check reply",
       [&](UpdateSettings&) {
         // No Content-Length, with the service's "endless" mode for the check reply.
         LyingService::Get().Serve({{kCheck, LyingService::Route().Length(std::nullopt).Mode("endless")}});
       },
       CheckState::kCannotCheck, std::nullopt},
      {"endless download",
       [&](UpdateSettings&) {
         Offer("1.0.3.0", good.manifest, maker_, LyingService::Route().Length(std::nullopt).Mode("endless"));
       },
       CheckState::kOffer, InstallState::kRefused},
      {"slow download (a byte now and then)",
       [&](UpdateSettings&) { Offer("1.0.3.0", good.manifest, maker_, LyingService::Route(good.bytes).Mode("slow")); },
       CheckState::kOffer, InstallState::kFailed},
      {"silent download",
       [&](UpdateSettings&) { Offer("1.0.3.0", good.manifest, maker_, LyingService::Route(good.bytes).Mode("silent")); },
       CheckState::kOffer, InstallState::kFailed},
      {"oversize Content-Length",
       [&](UpdateSettings&) {
         // Announces 300 MiB over the real program bytes, more than the 256 MiB in the download
         // limits, and the install refuses.
         Offer("1.0.3.0", good.manifest, maker_,
               LyingService::Route(good.bytes).Length(300ull * 1024 * 1024));
       },
       CheckState::kOffer, InstallState::kRefused},
      {"https: the service's certificate from the authority it is told to trust",
       [&](UpdateSettings& s) {
         // With the generated CA given as caBundle, the TLS check offers the release; this row
         // does not install.
         s.serviceAddress = LyingService::GetTls().Address();
         s.caBundle = LyingService::GetTls().Authority();
         Offer("1.0.3.0", good.manifest, maker_, {good.bytes}, LyingService::GetTls());
       },
       CheckState::kOffer, std::nullopt},
      {"https: a certificate no trusted authority signed",
       [&](UpdateSettings& s) {
         // No caBundle here, so the server certificate's issuer is unknown to the check, and it
         // cannot complete.
         s.serviceAddress = LyingService::GetTls().Address();
         Offer("1.0.3.0", good.manifest, maker_, {good.bytes}, LyingService::GetTls());
       },
       CheckState::kCannotCheck, std::nullopt},
      {"https: a certificate for another host name",
       [&](UpdateSettings& s) {
         // Same CA, but the address names localhost while the certificate names only the loopback
         // IP.
         s.serviceAddress = LyingService::GetTls().Address("localhost");
         s.caBundle = LyingService::GetTls().Authority();
         Offer("1.0.3.0", good.manifest, maker_, {good.bytes}, LyingService::GetTls());
       },
       CheckState::kCannotCheck, std::nullopt},
      {"https: the check redirected to http",
       [&](UpdateSettings& s) {
         // The file is offered on the plain service, and the TLS check answers with a redirect to
         // that plain http address. Following it would drop TLS, and the check answers
         // kCannotCheck.
         s.serviceAddress = LyingService::GetTls().Address();
         s.caBundle = LyingService::GetTls().Authority();
         Offer("1.0.3.0", good.manifest, maker_, {good.bytes});
         LyingService::GetTls().Serve(
             {{kCheck, LyingService::Route().RedirectTo(LyingService::Get().Address() + kCheck)}});
       },
       CheckState::kCannotCheck, std::nullopt},
      {"the check redirected in a loop",
       [&](UpdateSettings&) {
         // The check path redirects to itself.
         LyingService::Get().Serve({{kCheck, LyingService::Route().RedirectTo(kCheck)}});
       },
       CheckState::kCannotCheck, std::nullopt},
      {"the download redirected to another host serving another file",
       [&](UpdateSettings&) {
         // The download redirects to another host name serving the old program under a different
         // path. Its hash then differs from the manifest's, and the install is refused.
         LyingService::Get().Serve({{kCheck, {Reply("1.0.3.0", good.manifest, maker_, LyingService::Get())}},
                                    {"/pliki/ArchiwumKW", LyingService::Route().RedirectTo(
                                         LyingService::Get().Address("localhost") + "/inny")},
                                    {"/inny", {oldProgram_}}});
       },
       CheckState::kOffer, InstallState::kRefused},
      {"the download redirected to a local file",
       [&](UpdateSettings&) {
         LyingService::Get().Serve(
             {{kCheck, {Reply("1.0.3.0", good.manifest, maker_, LyingService::Get())}},
              {"/pliki/ArchiwumKW",
               LyingService::Route().RedirectTo(std::string("file://") + KW_STANDIN_NEW)}});
       },
       CheckState::kOffer, InstallState::kFailed},
      {"crashing release",
       [&](UpdateSettings&) { Offer("1.0.3.0", crashing.manifest, maker_, {crashing.bytes}); },
       CheckState::kOffer, InstallState::kRestored},
  };

  // Rows run in order against the shared service. A row that only changes settings, such as "no
  // service", leaves the previous row's routes in place.
  for (const Attack& attack : attacks) {
    // SCOPED_TRACE names the row in every failure inside the loop.
    SCOPED_TRACE(attack.name);
    UpdateSettings settings = Settings();
    attack.play(settings);
    test::RecordingFace face;
    const CheckResult checked = CheckForUpdate(settings, fs_, face);
    EXPECT_EQ(checked.state, attack.check) << checked.reason;
    // A kCannotCheck must come with a reason to show.
    if (attack.check == CheckState::kCannotCheck) {
      EXPECT_FALSE(checked.reason.empty());
    }
    if (attack.install) {
      const InstallResult installed = InstallUpdate(settings, fs_, checked, face);
      EXPECT_EQ(installed.state, *attack.install) << installed.message;
      EXPECT_FALSE(installed.message.empty());
    }
    // Whatever the row, the stick keeps the old program, and no .update or .trial file is left
    // behind.
    EXPECT_EQ(ReadBytes(tmp_.path() / "ArchiwumKW"), oldProgram_);
    EXPECT_FALSE(fs::exists(tmp_.path() / "ArchiwumKW.update"));
    EXPECT_FALSE(fs::exists(tmp_.path() / "ArchiwumKW.trial"));
    // Any .old a row left is removed here, so it does not carry over into the next row.
    fs::remove(tmp_.path() / "ArchiwumKW.old");
  }
  EXPECT_EQ(ReadBytes(victim), "do not touch");
}

// ArchiwumKW.update already exists as a link to a file outside the program's place. The install
// must put the download in its place without writing through the link.
TEST_F(UpdateAttacks, AValidReleaseGoesInThroughAPlantedLinkWithoutFollowingIt) {
  const Release good = Make(KW_STANDIN_NEW, "1.0.3.0");
  Offer("1.0.3.0", good.manifest, maker_, {good.bytes});
  const fs::path victim = tmp_.File("obcy/ofiara.txt", "do not touch");
  // The victim is left without execute bits, so a chmod made through the link would show in the
  // permission check below.
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(victim, tmp_.path() / "ArchiwumKW.update");
  test::RecordingFace face;
  const UpdateSettings settings = Settings();

  const CheckResult checked = CheckForUpdate(settings, fs_, face);
  ASSERT_EQ(checked.state, CheckState::kOffer) << checked.reason;
  EXPECT_EQ(checked.manifest->version, "1.0.3.0");
  const InstallResult installed = InstallUpdate(settings, fs_, checked, face);
  ASSERT_EQ(installed.state, InstallState::kInstalled) << installed.message;

  EXPECT_EQ(ReadBytes(victim), "do not touch");
  EXPECT_EQ(fs::status(victim).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(ReadBytes(tmp_.path() / "ArchiwumKW"), good.bytes);
  EXPECT_NE(fs::status(tmp_.path() / "ArchiwumKW").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  // The replaced program is kept as ArchiwumKW.old, and a .trial file marks the new one as on
  // trial until it is confirmed.
  EXPECT_EQ(ReadBytes(tmp_.path() / "ArchiwumKW.old"), oldProgram_);
  EXPECT_TRUE(fs::exists(tmp_.path() / "ArchiwumKW.trial"));
  EXPECT_FALSE(fs::exists(tmp_.path() / "ArchiwumKW.update"));
  // The download reported its progress against the signed size.
  ASSERT_FALSE(face.progress.empty());
  // The last progress report is (size, size) with the signed size, so progress is counted against
  // the manifest.
  EXPECT_EQ(face.progress.back(),
            std::make_pair(static_cast<std::int64_t>(good.bytes.size()),
                           static_cast<std::int64_t>(good.bytes.size())));
}

// stopWhen turns true after more than three progress reports on a slow download.
// downloadLimits.total is raised to 20 s so that the stop ends the download, not the limit, and
// kStopped must leave no .update file.
TEST_F(UpdateAttacks, AStoppedDownloadLeavesNothing) {
  const Release good = Make(KW_STANDIN_NEW, "1.0.3.0");
  Offer("1.0.3.0", good.manifest, maker_, LyingService::Route(good.bytes).Mode("slow"));
  test::RecordingFace face;
  face.stopWhen = [&] { return face.progress.size() > 3; };
  UpdateSettings settings = Settings();
  settings.downloadLimits.total = 20s;
  const CheckResult checked = CheckForUpdate(settings, fs_, face);
  ASSERT_EQ(checked.state, CheckState::kOffer);
  EXPECT_EQ(InstallUpdate(settings, fs_, checked, face).state, InstallState::kStopped);
  EXPECT_FALSE(fs::exists(tmp_.path() / "ArchiwumKW.update"));
  EXPECT_EQ(ReadBytes(tmp_.path() / "ArchiwumKW"), oldProgram_);
}

// With no key and a dead address, the check answers kDisabled rather than the kCannotCheck that a
// dead address gives. The missing key is therefore decided before any request.
TEST_F(UpdateAttacks, WithoutAKeyNothingIsAsked) {
  UpdateSettings settings = Settings();
  settings.key.reset();
  settings.serviceAddress = DeadAddress();
  test::RecordingFace face;
  EXPECT_EQ(CheckForUpdate(settings, fs_, face).state, CheckState::kDisabled);
}

// The trial: a new program that never confirms is replaced by the previous one at the next
// start; one that confirms removes the kept previous program.
TEST_F(UpdateAttacks, AnUnconfirmedStartPutsThePreviousProgramBack) {
  // PathsFor derives the sibling names from the program's path, e.g. E:\ArchiwumKW.old.
  const UpdatePaths paths = PathsFor("E:\\ArchiwumKW");
  EXPECT_EQ(paths.old, "E:\\ArchiwumKW.old");
  tmp_.File("ArchiwumKW.old", "previous");
  tmp_.File("ArchiwumKW", "new, crashes after its first start was counted");
  // BeginTrial records the new and the previous version; the first StartTrial counts the start and
  // answers kOnTrial.
  ASSERT_TRUE(BeginTrial(fs_, paths, "1.0.3.0", "1.0.2.0"));
  EXPECT_EQ(StartTrial(fs_, paths).state, TrialState::kOnTrial);

  // A second start without ConfirmTrial puts .old back as the program, removes .trial, and names
  // both versions in its text.
  const TrialStart next = StartTrial(fs_, paths);
  EXPECT_EQ(next.state, TrialState::kRestored);
  EXPECT_NE(TrialText(next).find("1.0.3.0"), std::string::npos);
  EXPECT_NE(TrialText(next).find("1.0.2.0"), std::string::npos);
  EXPECT_EQ(ReadBytes(tmp_.path() / "ArchiwumKW"), "previous");
  EXPECT_FALSE(fs::exists(tmp_.path() / "ArchiwumKW.trial"));
  // Once the previous program is restored, a start finds no trial.
  EXPECT_EQ(StartTrial(fs_, paths).state, TrialState::kNone);

  tmp_.File("ArchiwumKW.old", "previous");
  ASSERT_TRUE(BeginTrial(fs_, paths, "1.0.3.0", "1.0.2.0"));
  EXPECT_EQ(StartTrial(fs_, paths).state, TrialState::kOnTrial);
  // Confirming removes the kept previous program and the trial mark.
  ConfirmTrial(fs_, paths);
  EXPECT_FALSE(fs::exists(tmp_.path() / "ArchiwumKW.old"));
  EXPECT_FALSE(fs::exists(tmp_.path() / "ArchiwumKW.trial"));
  EXPECT_EQ(StartTrial(fs_, paths).state, TrialState::kNone);

  // Without a trial, a ".old" is never removed by a start.
  tmp_.File("ArchiwumKW.old", "kept");
  // With no trial mark, ConfirmTrial leaves .old alone.
  ConfirmTrial(fs_, paths);
  EXPECT_TRUE(fs::exists(tmp_.path() / "ArchiwumKW.old"));
}


// The stick's bundle: the launcher ArchiwumKW-Linux.sh at the stick's root starts
// ArchiwumKW-Linux/bin/ArchiwumKW through the dynamic loader. The stand-in programs tell by
// "started.txt" beside themselves which one the launcher started.

struct ZipMember {
  std::string name;
  std::string data;
  // POSIX st_mode bits: 0100644 is a regular file that everyone can read. The rows use 0100755 for
  // executables, 0120777 for a link and 0020666 for a character device.
  std::uint32_t unixMode = 0100644;
};

// A ZIP of stored members, as the maker's packing script makes one (or a hostile one).
std::string StoredZip(const std::vector<ZipMember>& members) {
  // Builds a ZIP by hand. Each member gets a local header followed by its name and data, plus a
  // central directory entry that repeats the header fields, adds the Unix mode and points back at
  // the header's offset. An end record after the directory gives the member count, the directory
  // size and the directory start. Because the data is stored uncompressed, both sizes get the same
  // value.
  std::string out, directory;
  // Little-endian writers, as ZIP stores all its numbers: u16(s, 0x0314) appends 0x14 then 0x03,
  // and u32 writes its low half first.
  const auto u16 = [](std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xff), s += static_cast<char>((v >> 8) & 0xff);
  };
  const auto u32 = [&](std::string& s, std::uint32_t v) { u16(s, v & 0xffff), u16(s, v >> 16); };
  for (const ZipMember& m : members) {
    // zlib's crc32 over the member's data, written into both headers.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
    // The offset of this member's local header, recorded in its directory entry.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto size = static_cast<std::uint32_t>(m.data.size());
    u32(out, 0x04034b50), u16(out, 20), u16(out, 0x0800), u16(out, 0), u16(out, 0), u16(out, 0x21);
    u32(out, crc), u32(out, size), u32(out, size);
    u16(out, static_cast<std::uint32_t>(m.name.size())), u16(out, 0);
    out += m.name + m.data;
    u32(directory, 0x02014b50), u16(directory, 0x0314), u16(directory, 20);
    u16(directory, 0x0800), u16(directory, 0), u16(directory, 0), u16(directory, 0x21);
    u32(directory, crc), u32(directory, size), u32(directory, size);
    u16(directory, static_cast<std::uint32_t>(m.name.size()));
    u16(directory, 0), u16(directory, 0), u16(directory, 0), u16(directory, 0);
    // The Unix mode sits in the high 16 bits of the external attributes; this is how link and
    // device members are described.
    u32(directory, m.unixMode << 16), u32(directory, offset);
    directory += m.name;
  }
  // at is where the central directory starts, and it is written into the end record.
  const auto at = static_cast<std::uint32_t>(out.size());
  out += directory;
  u32(out, 0x06054b50), u16(out, 0), u16(out, 0);
  // Entry counts are 16-bit fields.
  u16(out, static_cast<std::uint32_t>(members.size())), u16(out, static_cast<std::uint32_t>(members.size()));
  u32(out, static_cast<std::uint32_t>(directory.size())), u32(out, at), u16(out, 0);
  return out;
}

// A bundle brings its own dynamic loader; the stand-ins are built for this machine's.
std::string LoaderPath() { return platform::ExecutableFacts::FromProcess().interpreter; }
// The loader's file name: BundleMembers places the loader's copy in lib/ under it, and it fills
// @LOADER@ in the launcher.
std::string LoaderName() { return fs::path(LoaderPath()).filename().string(); }

// The program at bin/ArchiwumKW and the loader in lib/ are executable. The other members are short
// text files whose contents the tests read back, such as "biblioteka".
std::vector<ZipMember> BundleMembers(const char* program) {
  return {{"bin/ArchiwumKW", ReadBytes(program), 0100755},
          {"lib/" + LoaderName(), ReadBytes(LoaderPath()), 0100755},
          {"lib/libprzyklad.so.1", "biblioteka"},
          {"plugins/platforms/libqoffscreen.so", "wtyczka"},
          {"archiwumkw.svg", "<svg/>"}};
}

// Replaces the single program with the bundle layout: the launcher at the stick's root and the old
// program's bundle in ArchiwumKW-Linux, with drive Z mapped so that the loader's host path also
// has a drive path.
class BundleUpdate : public UpdateAttacks {
 protected:
  BundleUpdate() {
    fs::remove(tmp_.path() / "ArchiwumKW");
    platform::DriveMap map = Map();
    map.Map('Z', "/");  // the loader's own path, as Wine maps the whole file system
    fs_ = platform::FileSystem(map);
    // The launcher, made as the bundle script makes it, with this machine's loader.
    std::string text = ReadBytes(KW_LAUNCHER_TEMPLATE);
    const auto put = [&](const std::string& key, const std::string& value) {
      // Replaces every occurrence of the key, searching from the start each time.
      for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    };
    put("@LOADER@", LoaderName());
    put("@MACHINE@", MachineName());
    put("@ARCH@", "Linux");
    // Where the stick gives no execute bit, the launcher runs a copy of the loader from the
    // user's cache: this test's own.
    ::setenv("XDG_CACHE_HOME", cache_.path().c_str(), 1);
    // The launcher is written at the root, then the old bundle is laid out member by member in
    // ArchiwumKW-Linux.
    tmp_.File("ArchiwumKW-Linux.sh", text);
    for (const ZipMember& m : BundleMembers(KW_STANDIN_OLD)) tmp_.File("ArchiwumKW-Linux/" + m.name, m.data);
  }
  // Unsets XDG_CACHE_HOME so that no later test points at this fixture's cache folder, which goes
  // away with the fixture.
  ~BundleUpdate() override { ::unsetenv("XDG_CACHE_HOME"); }
  static std::string Loader() { return LoaderPath(); }
  // uname's machine name fills @MACHINE@; "x86_64" is used when uname fails.
  static std::string MachineName() {
    struct utsname name {};
    return ::uname(&name) == 0 ? name.machine : "x86_64";
  }
  // The launcher stands as the program path, and the loader's host path is turned into its Z:
  // drive path, or left empty when it cannot be converted.
  UpdateSettings BundleSettings() const {
    UpdateSettings s = Settings();
    s.exePath = "E:\\ArchiwumKW-Linux.sh";
    s.bundle = true;
    s.loaderPath = fs_.ToWindows(Loader()).value_or("");
    return s;
  }
  // Like Offer, but the manifest is marked as a bundle and carries the zip's size and hash instead
  // of the program's. The check route adds rodzaj=pakiet, so bundle and program offers sit under
  // different keys.
  void OfferBundle(const std::string& zip, const std::string& version = "1.0.3.0") {
    ReleaseManifest m = Make(KW_STANDIN_NEW, version).manifest;
    m.kind = std::string(kKindBundle);
    m.size = zip.size();
    m.sha256 = Sha256(zip);
    const std::string text = ManifestText(m);
    const std::string reply = "OK:" + version + "\r\nPLIK:" + LyingService::Get().Address() +
                              "/pliki/pakiet\r\nMANI:" + Base64(text) + "\r\nPODP:" +
                              maker_.Sign(text) + "\r\n";
    LyingService::Get().Serve({{kBundleCheck, {reply}}, {"/pliki/pakiet", {zip}}});
  }
  static constexpr const char* kBundleCheck = "/akt.php?akc=check&id=QZ&ver=1.0.2.0&rodzaj=pakiet";

  // The offer is expected rather than asserted, so a failed check still goes on to InstallUpdate
  // and its answer shows too. stepDone reaches the install through the settings as bundleStepDone.
  InstallResult Install(std::function<bool(const std::string&)> stepDone = {}) {
    UpdateSettings settings = BundleSettings();
    settings.bundleStepDone = std::move(stepDone);
    test::RecordingFace face;
    const CheckResult checked = CheckForUpdate(settings, fs_, face);
    EXPECT_EQ(checked.state, CheckState::kOffer) << checked.reason;
    return InstallUpdate(settings, fs_, checked, face);
  }
  // Starts the window's program through the launcher; which stand-in ran ("" for none).
  std::string Launch() {
    // started.txt is cleared in both folders first, so only this launch's output is read.
    const char* folders[] = {"ArchiwumKW-Linux", "ArchiwumKW-Linux.2"};
    for (const char* folder : folders) fs::remove(tmp_.path() / folder / "bin/started.txt");
    // Runs the launcher through sh with stderr discarded. Its exit code is ignored, because the
    // result is which program wrote started.txt.
    const std::string command = "sh '" + (tmp_.path() / "ArchiwumKW-Linux.sh").string() + "' 2>/dev/null";
    (void)std::system(command.c_str());
    // The launcher may change files behind fs_, so fs_'s cached view is dropped.
    fs_.InvalidateCache();
    std::string started;
    for (const char* folder : folders) {
      const fs::path file = tmp_.path() / folder / "bin/started.txt";
      // Both folders are read and joined: two programs starting would show as two names, and none
      // as "".
      if (fs::exists(file)) started += ReadBytes(file);
    }
    return started;
  }
  // What the stick's root holds besides the launcher.
  std::vector<std::string> Root() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp_.path())) {
      const std::string name = e.path().filename().string();
      if (name != "ArchiwumKW-Linux.sh") names.push_back(name);
    }
    // Sorted so the result compares with Names literals whatever the directory order.
    std::sort(names.begin(), names.end());
    return names;
  }
  using Names = std::vector<std::string>;
  // Only the first folder and no .current: the state before any switch.
  const Names first_{"ArchiwumKW-Linux"};
  // After a switch: the second folder and the .current file.
  const Names second_{"ArchiwumKW-Linux.2", "ArchiwumKW-Linux.current"};
  // Trial paths derived from the launcher's path, so StartTrial and ConfirmTrial can act as the
  // window's own start would.
  const UpdatePaths launcher_ = PathsFor("E:\\ArchiwumKW-Linux.sh");
  // Cache folder that the constructor sets as XDG_CACHE_HOME, one per fixture.
  TempFolder cache_;
};

TEST_F(BundleUpdate, ABundleReleaseIsTriedSwitchedAndConfirmedByTheWindowsFirstStart) {
  OfferBundle(StoredZip(BundleMembers(KW_STANDIN_NEW)));
  const InstallResult installed = Install();
  ASSERT_EQ(installed.state, InstallState::kInstalled) << installed.message;
  EXPECT_EQ(ReadBytes(tmp_.path() / "ArchiwumKW-Linux.2/lib/libprzyklad.so.1"), "biblioteka");
  EXPECT_EQ(Root(), (Names{"ArchiwumKW-Linux", "ArchiwumKW-Linux.2", "ArchiwumKW-Linux.current",
                           "ArchiwumKW-Linux.trial"}));

  EXPECT_EQ(Launch(), "new\n");
  EXPECT_EQ(StartTrial(fs_, launcher_).state, TrialState::kOnTrial);
  ConfirmTrial(fs_, launcher_);
  EXPECT_EQ(Root(), second_);
  EXPECT_EQ(Launch(), "new\n");

  // The next release goes back into the first place.
  OfferBundle(StoredZip(BundleMembers(KW_STANDIN_OLD)), "1.0.4.0");
  // With .2 now current, the next release is unpacked into ArchiwumKW-Linux again; after
  // confirming, .2 is gone and .current remains.
  ASSERT_EQ(Install().state, InstallState::kInstalled);
  EXPECT_EQ(Launch(), "old\n");
  EXPECT_EQ(StartTrial(fs_, launcher_).state, TrialState::kOnTrial);
  ConfirmTrial(fs_, launcher_);
  EXPECT_EQ(Root(), (Names{"ArchiwumKW-Linux", "ArchiwumKW-Linux.current"}));
}

// Two runs at once: while one holds the stick's update lock, another neither installs nor
// takes the first one's unpacked folder for a leftover.
TEST_F(BundleUpdate, ASecondRunLeavesTheFirstRunsUpdateAlone) {
  // The test takes the update lock itself, as the first run, and TryLockFile must report kTaken.
  platform::FileLock held;
  ASSERT_EQ(platform::TryLockFile(fs_, "E:\\ArchiwumKW-Linux.lock", "pierwsze", held),
            platform::LockAttempt::kTaken);
  for (const ZipMember& m : BundleMembers(KW_STANDIN_NEW)) {
    tmp_.File("ArchiwumKW-Linux.2/" + m.name, m.data);  // the first run's unpack under way
  }
  OfferBundle(StoredZip(BundleMembers(KW_STANDIN_NEW)));
  const InstallResult second = Install();
  // The second run fails with a message saying the stick is being updated, and it installs
  // nothing.
  EXPECT_EQ(second.state, InstallState::kFailed);
  EXPECT_NE(second.message.find("właśnie aktualizowany"), std::string::npos) << second.message;
  (void)StartTrial(fs_, launcher_);
  // A start made while the lock is held leaves the first run's .2 folder in place instead of
  // clearing it as a leftover.
  EXPECT_TRUE(fs::exists(tmp_.path() / "ArchiwumKW-Linux.2/bin/ArchiwumKW"));

  // Once the lock is released, the same offer installs.
  held.Release();
  OfferBundle(StoredZip(BundleMembers(KW_STANDIN_NEW)));
  EXPECT_EQ(Install().state, InstallState::kInstalled);
}

// A kill at each moment of the switch: the launcher still starts a complete program, and the
// next start leaves one program folder and no leftovers.
TEST_F(BundleUpdate, ASwitchKilledAtAnyStepStillStartsACompleteProgram) {
  // after names the step after which the install is halted; started is the program the launcher
  // must start next.
  struct Kill {
    const char* after;
    const char* started;  // the program the launcher starts next
  };
  // Up to and including marking, the old folder stays current; only after the switch does the
  // launcher start the new program.
  const std::vector<Kill> kills = {{"rozpakowany", "old\n"}, {"sprawdzony", "old\n"},
                                   {"oznaczony", "old\n"},   {"przelaczony", "new\n"}};
  const std::string zip = StoredZip(BundleMembers(KW_STANDIN_NEW));
  for (const Kill& kill : kills) {
    SCOPED_TRACE(kill.after);
    // Every row starts from a stick holding only the old bundle.
    for (const std::string& name : Root()) fs::remove_all(tmp_.path() / name);
    for (const ZipMember& m : BundleMembers(KW_STANDIN_OLD)) tmp_.File("ArchiwumKW-Linux/" + m.name, m.data);
    OfferBundle(zip);
    (void)Install([&](const std::string& step) { return step != kill.after; });

    // At every kill point the launcher starts a complete program. The trial start and confirm then
    // leave exactly one program folder.
    EXPECT_EQ(Launch(), kill.started);
    (void)StartTrial(fs_, launcher_);
    ConfirmTrial(fs_, launcher_);
    // Only the "przelaczony" row ends with the second folder current.
    EXPECT_EQ(Root(), kill.started == std::string("new\n") ? second_ : first_);
    EXPECT_EQ(Launch(), kill.started);
  }
  // Killed while unpacking: half a folder in the other place.
  for (const std::string& name : Root()) fs::remove_all(tmp_.path() / name);
  for (const ZipMember& m : BundleMembers(KW_STANDIN_OLD)) tmp_.File("ArchiwumKW-Linux/" + m.name, m.data);
  // Half a .2 folder and a partial .update file, with no .current. The launcher still starts the
  // old program, and a start removes both.
  tmp_.File("ArchiwumKW-Linux.2/lib/libprzyklad.so.1", "połowa");
  tmp_.File("ArchiwumKW-Linux.update", "połowa");
  EXPECT_EQ(Launch(), "old\n");
  (void)StartTrial(fs_, launcher_);
  EXPECT_EQ(Root(), first_);
  // A current file naming a folder without the program is not followed.
  tmp_.File("ArchiwumKW-Linux.current", "ArchiwumKW-Linux.2\n");
  tmp_.File("ArchiwumKW-Linux.2/lib/libprzyklad.so.1", "połowa");
  EXPECT_EQ(Launch(), "old\n");
  (void)StartTrial(fs_, launcher_);
  EXPECT_EQ(Root(), (Names{"ArchiwumKW-Linux", "ArchiwumKW-Linux.current"}));
  EXPECT_EQ(ReadBytes(tmp_.path() / "ArchiwumKW-Linux.current"), "ArchiwumKW-Linux\n");
}

// Each row adds one bad member to an otherwise valid bundle. The install must be refused before
// writing anything: the root keeps only the old folder and obcy, the victim is unchanged, and the
// launcher still starts the old program.
TEST_F(BundleUpdate, AReleaseThatEscapesItsFolderOrHoldsLinksIsRefusedAndWritesNothing) {
  const std::string victim = ReadBytes(tmp_.File("obcy/ofiara.txt", "do not touch"));
  struct Hostile {
    const char* name;
    ZipMember member;
  };
  const std::vector<Hostile> releases = {
      {"climbs out", {"../obcy/ofiara.txt", "zmienione"}},
      {"climbs out from below", {"lib/../../obcy/ofiara.txt", "zmienione"}},
      {"absolute path", {"/tmp/kw-ofiara.txt", "zmienione"}},
      {"drive letter", {"C:/ofiara.txt", "zmienione"}},
      {"backslashes", {"..\\obcy\\ofiara.txt", "zmienione"}},
      {"a link", {"lib/libprzyklad.so.2", "../../obcy/ofiara.txt", 0120777}},
      {"a device", {"lib/urzadzenie", "", 0020666}},
      {"a control character", {"lib/a\x01b", "x"}},
      {"the program again in other letter case", {"bin/ARCHIWUMKW", "zmienione"}},
      {"a folder in other letter case", {"BIN/inny", "zmienione"}},
  };
  for (const Hostile& hostile : releases) {
    SCOPED_TRACE(hostile.name);
    std::vector<ZipMember> members = BundleMembers(KW_STANDIN_NEW);
    members.push_back(hostile.member);
    OfferBundle(StoredZip(members));
    const InstallResult installed = Install();
    EXPECT_EQ(installed.state, InstallState::kRefused) << installed.message;
    EXPECT_EQ(Root(), (Names{"ArchiwumKW-Linux", "obcy"}));
    EXPECT_EQ(ReadBytes(tmp_.path() / "obcy/ofiara.txt"), victim);
    // The absolute-path row must not have created this file.
    EXPECT_FALSE(fs::exists("/tmp/kw-ofiara.txt"));
    EXPECT_EQ(Launch(), "old\n");
  }
}

TEST_F(BundleUpdate, ACrashingBundleReleaseGivesWayToThePreviousOne) {
  // It fails its trial run: nothing is switched.
  OfferBundle(StoredZip(BundleMembers(KW_STANDIN_CRASH)));
  const InstallResult tried = Install();
  EXPECT_EQ(tried.state, InstallState::kRestored);
  EXPECT_NE(tried.message.find("1.0.2.0"), std::string::npos);
  EXPECT_EQ(Root(), first_);
  EXPECT_EQ(Launch(), "old\n");

  // It passes the trial run but its window never comes up: the launcher's next start makes
  // the previous folder current again, and the program says so.
  OfferBundle(StoredZip(BundleMembers(KW_STANDIN_NEW)));
  ASSERT_EQ(Install().state, InstallState::kInstalled);
  // The launcher counts this start. The program never confirms, so the next launch goes back to
  // the old folder.
  EXPECT_EQ(Launch(), "new\n");  // counted by the launcher; dies before confirming
  EXPECT_EQ(Launch(), "old\n");
  const TrialStart start = StartTrial(fs_, launcher_);
  EXPECT_EQ(start.state, TrialState::kRestored);
  EXPECT_NE(TrialText(start).find("1.0.3.0"), std::string::npos);
  EXPECT_EQ(Root(), (Names{"ArchiwumKW-Linux", "ArchiwumKW-Linux.current"}));

  // The program came up once (counted itself) but not its window: the next start restores.
  OfferBundle(StoredZip(BundleMembers(KW_STANDIN_NEW)));
  ASSERT_EQ(Install().state, InstallState::kInstalled);
  EXPECT_EQ(Launch(), "new\n");
  // This time the window's start is counted once, answering kOnTrial, with no confirm, and the
  // next start restores.
  EXPECT_EQ(StartTrial(fs_, launcher_).state, TrialState::kOnTrial);
  EXPECT_EQ(StartTrial(fs_, launcher_).state, TrialState::kRestored);
  EXPECT_EQ(Launch(), "old\n");
  EXPECT_EQ(Root(), (Names{"ArchiwumKW-Linux", "ArchiwumKW-Linux.current"}));
}

// MemberNameProblem returns an empty string for an acceptable name and a reason otherwise;
// "plugins/" passes as a folder entry. The bad names cover empty, absolute, climbing, a doubled
// slash, dot segments, a colon, a backslash, a trailing dot or space, a wildcard, and a
// 300-character name under the default UnpackLimits.
TEST(BundleMemberNames, OnlyPlainRelativeNamesPass) {
  const UnpackLimits limits;
  for (const char* good : {"bin/ArchiwumKW", "lib/libQt6Core.so.6", "plugins/", "a b/c-d_e.f"}) {
    EXPECT_EQ(MemberNameProblem(good, limits), "") << good;
  }
  const std::vector<std::string> bad = {"", "/etc/passwd", "../x", "a/../../x", "a//b", "./a",
                                       "a/./b", "a:b", "a\\b", "a/b.", "a/b ", "a*",
                                       std::string(300, 'a')};
  for (const std::string& name : bad) {
    EXPECT_NE(MemberNameProblem(name, limits), "") << name;
  }
}

}  // namespace
}  // namespace kw::update
