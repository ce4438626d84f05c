// Installing a downloaded release: SaveUpdate (write, flush, read back, ELF check, Ed25519
// verification) against the same write, flush and read back without the checks, on a 20 MiB
// release (the program is about 19 MB).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/update/update_install.h"
#include "platform/file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/update_signer.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReleaseSize = 20u << 20;

struct Fixture {
  Fixture() : folder(temp.path()) {
    platform::DriveMap map;
    map.Map('E', folder);
    fs_ = std::make_unique<platform::FileSystem>(map);
    // This benchmark's own executable, padded: a valid program header for this machine.
    const fs::path own = fs::read_symlink("/proc/self/exe");
    const auto size = static_cast<std::size_t>(fs::file_size(own));
    if (size > kReleaseSize) std::abort();
    release.resize(kReleaseSize);
    std::ifstream(own, std::ios::binary)
        .read(reinterpret_cast<char*>(release.data()), static_cast<std::streamsize>(size));
    signature = signer.Sign(std::span<const std::byte>(release));
  }
  kw::test::TempFolder temp;
  fs::path folder;
  std::unique_ptr<platform::FileSystem> fs_;
  std::vector<std::byte> release;
  kw::test::UpdateSigner signer;
  std::string signature;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_SaveUpdate(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    const kw::update::SaveOutcome outcome = kw::update::SaveUpdate(
        *f.fs_, "E:\\ArchiwumKW.update", f.release, f.signature, f.signer.PublicKey());
    if (outcome.result != kw::update::SaveResult::kSaved) state.SkipWithError("refused");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.release.size()));
}

// The peer: the same bytes written, flushed and read back with no checks.
void BM_SavePlain(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<std::byte> back(f.release.size());
  for (auto _ : state) {
    platform::File out =
        platform::File::Open("E:\\plain.update", platform::OpenMode::kCreate, *f.fs_);
    out.Write(f.release);
    out.Flush();
    out.Close();
    platform::File in =
        platform::File::Open("E:\\plain.update", platform::OpenMode::kRead, *f.fs_);
    benchmark::DoNotOptimize(in.Read(back));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.release.size()));
}

void BM_VerifyOnly(benchmark::State& state) {
  Fixture& f = Shared();
  const kw::update::PublicKey key = f.signer.PublicKey();
  for (auto _ : state) {
    benchmark::DoNotOptimize(kw::update::VerifySignature(key, f.release, f.signature));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.release.size()));
}

BENCHMARK(BM_SaveUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SavePlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifyOnly)->Unit(benchmark::kMillisecond);

}  // namespace
