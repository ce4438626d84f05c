// Installing a release: DownloadRelease (streamed from a local server into an exclusive file,
// SHA-256 as it arrives, size and hash checked, ELF check, execute bit, flush) against the
// transfer alone into a sink that keeps nothing, on a 20 MiB release (the program is about
// 19 MB). The process's peak resident memory is reported, to show the release is never held.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/update/update_install.h"
#include "tests/support/recording_face.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReleaseSize = 20u << 20;

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The release in a served folder, with its manifest; python's file server on the loopback.
struct Fixture {
  Fixture() {
    platform::DriveMap map;
    map.Map('E', program.path());
    fs_ = std::make_unique<platform::FileSystem>(map);
    // This benchmark's own executable, padded: a valid program header for this machine. It
    // is copied and hashed in pieces, so that the peak memory is the download's alone.
    const fs::path file = served.path() / "ArchiwumKW";
    fs::copy_file(fs::read_symlink("/proc/self/exe"), file);
    fs::resize_file(file, kReleaseSize);
    manifest.kind = "program";
    manifest.size = kReleaseSize;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
    EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr);
    std::ifstream in(file, std::ios::binary);
    std::vector<char> piece(1 << 16);
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
      EVP_DigestUpdate(hash.get(), piece.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned int size = 0;
    EVP_DigestFinal_ex(hash.get(), manifest.sha256.data(), &size);
    const std::string command = "echo $$; exec python3 -u -m http.server --bind 127.0.0.1 "
                                "--directory " + served.path().string() + " 0 2>/dev/null";
    server = ::popen(command.c_str(), "r");
    int port = 0;
    if (!server || std::fscanf(server, "%d Serving HTTP on %*s port %d", &pid, &port) != 2) {
      std::abort();
    }
    url = "http://127.0.0.1:" + std::to_string(port) + "/ArchiwumKW";
  }
  ~Fixture() {
    if (pid > 0) ::kill(pid, SIGTERM);
    if (server) ::pclose(server);
  }
  kw::test::TempFolder served;
  kw::test::TempFolder program;
  std::unique_ptr<platform::FileSystem> fs_;
  kw::update::ReleaseManifest manifest;
  std::FILE* server = nullptr;
  int pid = 0;
  std::string url;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

platform::HttpLimits Limits() {
  return {std::chrono::seconds(20), std::chrono::minutes(5), 256ull << 20};
}

void BM_DownloadRelease(benchmark::State& state) {
  Fixture& f = Shared();
  kw::test::RecordingFace face;
  for (auto _ : state) {
    const kw::update::DownloadOutcome outcome = kw::update::DownloadRelease(
        *f.fs_, f.url, f.manifest, "E:\\ArchiwumKW.update", Limits(), "bench", face);
    if (outcome.result != kw::update::DownloadResult::kSaved) state.SkipWithError("refused");
    face.progress.clear();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kReleaseSize));
  state.counters["peak_MB"] = PeakMegabytes();
}

// The peer: the same transfer, nothing written, hashed or checked.
void BM_TransferOnly(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    platform::HttpRequest request;
    request.url = f.url;
    request.limits = Limits();
    request.body = [](std::span<const std::byte>) { return true; };
    if (platform::HttpGet(request).error != platform::HttpError::kNone) {
      state.SkipWithError("transfer failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kReleaseSize));
  state.counters["peak_MB"] = PeakMegabytes();
}

BENCHMARK(BM_TransferOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadRelease)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
