// Verifying a catalogued archive: `archiwumkw-cli verify ID` against `7z t` and `unzip -t`
// on the same archive, back to back in every round; each contender keeps its best round.
//   KW_BENCH_VERIFY_MB   archive input, half text-like, half incompressible (default 64)
//   KW_BENCH_ROUNDS      rounds (default 1)
// Needs the command line program built beside the windows (target archiwumkw-cli).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_corpus.h"
#include "platform/file_system.h"
#include "tests/support/catalogued_archive.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// A stick with one archive of 8 MiB files, made as the program stores them, and its
// descriptor; removed at exit.
struct Stick {
  fs::path root;
  std::string archive;  // host path
  std::string id;
  std::uint64_t bytes = 0;
  fs::path cli;

  Stick() {
    root = fs::temp_directory_path() / ("kw_bench_verify_" + std::to_string(::getpid()));
    fs::create_directories(root / "stick");
    fs::create_directories(root / "home");
    fs::create_directories(root / "dane");
    platform::DriveMap map;
    map.Map('Z', "/");
    platform::FileSystem files(std::move(map));
    kw::KWPlusSetup setup;
    setup.fs = &files;
    setup.executablePath = *files.ToWindows(root / "stick" / "ArchiwumKW.exe");
    setup.localAppDataFolder = *files.ToWindows(root / "home");
    kw::KWPlus model(setup);
    kw::test::ArchiveRecipe recipe;
    const std::size_t mb = kwbench::EnvSize("KW_BENCH_VERIFY_MB", 64);
    for (std::size_t i = 0; i * 8 < mb; ++i) {
      const fs::path p = root / "dane" / ("f" + std::to_string(i) + (i % 2 ? ".jpg" : ".txt"));
      kwbench::WriteCorpusFile(p, 8 << 20, i % 2 == 0, static_cast<unsigned>(i));
      recipe.files.emplace_back(*files.ToWindows(p), i == 0 ? "KWFILE" : "MULTIMEDIA");
      bytes += 8 << 20;
    }
    const kw::KWPlusProjekt entry = kw::test::MakeCataloguedArchive(model, recipe);
    id = entry.ID;
    archive = files.ToHost(model.ArchivePathOf(id))->string();
    fs::remove_all(root / "dane");
    cli = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" /
          "archiwumkw-cli";
  }
  ~Stick() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

double Seconds(const std::string& command) {
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system((command + " >/dev/null 2>&1").c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return rc == 0 ? s : -1.0;
}

void BM_VerifyAgainstTools(benchmark::State& state) {
  static Stick stick;
  const std::map<std::string, std::string> contenders{
      {"cli", "env -u WINEPREFIX HOME=" + Quoted((stick.root / "home").string()) + " " +
                  Quoted(stick.cli.string()) + " --stick " +
                  Quoted((stick.root / "stick").string()) + " verify " + Quoted(stick.id)},
      {"7z", "7z t " + Quoted(stick.archive)},
      {"unzip", "unzip -tqq " + Quoted(stick.archive)},
  };
  // Every contender starts from a warm page cache.
  Seconds("cat " + Quoted(stick.archive));
  std::map<std::string, double> best;
  for (auto _ : state) {
    for (std::size_t round = 0, n = kwbench::EnvSize("KW_BENCH_ROUNDS", 1); round < n; ++round) {
      for (const auto& [name, command] : contenders) {
        const double s = Seconds(command);
        if (s < 0) {
          state.SkipWithError(("failed: " + command).c_str());
          return;
        }
        auto [it, fresh] = best.emplace(name, s);
        if (!fresh && s < it->second) it->second = s;
      }
    }
  }
  for (const auto& [name, s] : best) {
    state.counters[name + "_s"] = s;
    state.counters[name + "_MBps"] = static_cast<double>(stick.bytes) / s / 1e6;
  }
  state.counters["7z_over_cli"] = best.at("7z") / best.at("cli");
  state.counters["unzip_over_cli"] = best.at("unzip") / best.at("cli");
}

BENCHMARK(BM_VerifyAgainstTools)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
