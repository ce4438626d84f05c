// Resolving Windows paths case-insensitively: 20,000 references spread over 500 folders,
// with a cold and a warm listing cache, against plain stat() of the exact host paths in
// the same run. Each resolving benchmark times the stat() pass too and reports the ratio.
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFolders = 500;
// 500 × 40 = 20,000 files, one per reference.
constexpr int kFilesPerFolder = 40;

// A tree of mixed-case names ("Zdjęcia\Rok_007_Ślub\IMG_Foto_0280.Jpg") and references
// to it with A-Z lowered, as the data file records them.
struct Tree {
  Tree() : root(temp.path()) {
    for (int f = 0; f < kFolders; ++f) {
      char folder[64];
      // "ę" and "Ś" are two UTF-8 bytes each. The longest folder, "Zdjęcia/Rok_499_Ślub", still
      // fits in 64 bytes.
      std::snprintf(folder, sizeof folder, "Zdjęcia/Rok_%03d_Ślub", f);
      fs::create_directories(root / folder);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        char name[64];
        // Numbered f × 40 + i, from 0 to 19,999, so no two files share a name anywhere in the
        // tree.
        std::snprintf(name, sizeof name, "IMG_Foto_%04d.Jpg", f * kFilesPerFolder + i);
        const fs::path host = root / folder / name;
        std::FILE* file = std::fopen(host.c_str(), "w");
        if (file != nullptr) std::fclose(file);
        hostPaths.push_back(host.string());
        std::string windows = std::string("C:\\") + folder + "\\" + name;
        // Only ASCII A-Z are lowered, and the drive letter too. Bytes of multi-byte letters are
        // 0x80 or higher and stay as they are. For example,
        // "C:\Zdjęcia\Rok_007_Ślub\IMG_Foto_0280.Jpg" becomes
        // "c:\zdjęcia\rok_007_Ślub\img_foto_0280.jpg".
        for (char& c : windows) {
          if (c == '/') c = '\\';
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        references.push_back(windows);
        // Drops ".jpg" and appends "_brak.jpg", giving "...img_foto_0280_brak.jpg". The folder
        // exists, but no such file does.
        missing.push_back(windows.substr(0, windows.size() - 4) + "_brak.jpg");
      }
    }
  }
  platform::DriveMap Map() const {
    platform::DriveMap map;
    map.Map('C', root);
    return map;
  }

  kw::test::TempFolder temp;  // first: the tree lives inside it
  fs::path root;
  std::vector<std::string> hostPaths;
  std::vector<std::string> references;
  std::vector<std::string> missing;
};

// Built on the first call, before any timed loop, and shared by all four benchmarks.
const Tree& TheTree() {
  static const Tree tree;
  return tree;
}

double StatPass(const Tree& tree) {
  const auto start = std::chrono::steady_clock::now();
  struct stat st {};
  int found = 0;
  // The count goes to DoNotOptimize so the stat() calls cannot be dropped.
  for (const auto& path : tree.hostPaths) found += ::stat(path.c_str(), &st) == 0 ? 1 : 0;
  benchmark::DoNotOptimize(found);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename Body>
void Measure(benchmark::State& state, const Tree& tree, Body body) {
  double resolveSeconds = 0;
  double statSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    resolveSeconds += seconds;
    statSeconds += StatPass(tree);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(tree.references.size()));
  state.counters["x_stat"] = resolveSeconds / statSeconds;
}

void BM_StatExactHostPaths(benchmark::State& state) {
  const Tree& tree = TheTree();
  for (auto _ : state) state.SetIterationTime(StatPass(tree));
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(tree.hostPaths.size()));
}

// Each body starts by dropping the cache inside the timed region, so every pass pays for rereading
// the listings.
void BM_ResolveColdCache(benchmark::State& state) {
  const Tree& tree = TheTree();
  platform::FileSystem files(tree.Map());
  std::size_t listings = 0;
  std::size_t passes = 0;
  Measure(state, tree, [&] {
    files.InvalidateCache();
    const std::size_t before = files.DirectoryListingsRead();
    int found = 0;
    for (const auto& ref : tree.references) found += files.FileExists(ref) ? 1 : 0;
    if (found != static_cast<int>(tree.references.size())) std::abort();
    // DirectoryListingsRead() is a running total, so the difference gives this pass's reads. The
    // counter reports their average per pass.
    listings += files.DirectoryListingsRead() - before;
    ++passes;
  });
  state.counters["listings"] = static_cast<double>(listings) / static_cast<double>(passes);
}

void BM_ResolveWarmCache(benchmark::State& state) {
  const Tree& tree = TheTree();
  platform::FileSystem files(tree.Map());
  // This untimed pass fills the listing cache before measuring.
  for (const auto& ref : tree.references) files.FileExists(ref);
  Measure(state, tree, [&] {
    int found = 0;
    for (const auto& ref : tree.references) found += files.FileExists(ref) ? 1 : 0;
    if (found != static_cast<int>(tree.references.size())) std::abort();
  });
}

// The usual case of a data file whose files have gone: every answer is "missing".
void BM_ResolveWarmCacheMissingFiles(benchmark::State& state) {
  const Tree& tree = TheTree();
  platform::FileSystem files(tree.Map());
  // The cache is warmed with the existing names, so the timed pass asks about absent files in
  // folders already listed.
  for (const auto& ref : tree.references) files.FileExists(ref);
  Measure(state, tree, [&] {
    int found = 0;
    for (const auto& ref : tree.missing) found += files.FileExists(ref) ? 1 : 0;
    if (found != 0) std::abort();
  });
}

// All four use manual time, so each reports what it passed to SetIterationTime.
BENCHMARK(BM_StatExactHostPaths)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveColdCache)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveWarmCache)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveWarmCacheMissingFiles)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
