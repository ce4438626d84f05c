// Archive engine benchmarks: building, extracting, one commit per file, peak memory;
// each against its peers in the same run. Sizes come from the environment so a quick run
// is possible (docs/BENCHMARKS.md gives the full-size command):
//   KW_BENCH_MIXED_MB   mixed input, half text-like, half incompressible (default 64)
//   KW_BENCH_SMALL      number of 10 KiB files for the one-commit-per-file case (default 2000)
//   KW_BENCH_BIG_MB     size of the single file for the peak-memory case (default 256)
//   KW_BENCH_ROUNDS     rounds of each comparison; every contender keeps its best (default 1)
#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_corpus.h"
#include "engine/zip_archiver.h"
#include "platform/file_system.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The inputs, made once per run in a temporary folder.
struct Inputs {
  kw::test::TempFolder temp;
  fs::path root = temp.path();
  std::vector<fs::path> mixed;
  std::uint64_t mixedBytes = 0;
  std::vector<fs::path> small;
  fs::path big;
  fs::path tools;  // build/<preset>/tools

  Inputs() {
    fs::create_directories(root / "mixed");
    const std::size_t mixedMb = kwbench::EnvSize("KW_BENCH_MIXED_MB", 64);
    const std::size_t fileMb = 8;
    for (std::size_t i = 0; i * fileMb < mixedMb; ++i) {
      fs::path p = root / "mixed" / ("f" + std::to_string(i) + (i % 2 ? ".jpg" : ".txt"));
      kwbench::WriteCorpusFile(p, fileMb << 20, i % 2 == 0, static_cast<unsigned>(i));
      mixed.push_back(p);
      mixedBytes += fileMb << 20;
    }
    fs::create_directories(root / "small");
    for (std::size_t i = 0, n = kwbench::EnvSize("KW_BENCH_SMALL", 2000); i < n; ++i) {
      fs::path p = root / "small" / ("s" + std::to_string(i) + ".dat");
      kwbench::WriteCorpusFile(p, 10240, i % 2 == 0, static_cast<unsigned>(i + 1000));
      small.push_back(p);
    }
    big = root / "big.bin";
    kwbench::WriteCorpusFile(big, kwbench::EnvSize("KW_BENCH_BIG_MB", 256) << 20, false, 99);
    tools = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools";
    // Every contender starts from a warm page cache.
    std::vector<char> buf(1 << 20);
    for (const auto& p : mixed) {
      std::ifstream f(p, std::ios::binary);
      while (f.read(buf.data(), static_cast<std::streamsize>(buf.size()))) {
      }
    }
  }
  std::string Win(const fs::path& p) const {
    return platform::DefaultFileSystem().ToWindows(p).value_or("");
  }
  std::string FileList() const {
    std::string s;
    for (const auto& p : mixed) s += " '" + p.filename().string() + "'";
    return s;
  }
};

Inputs& In() {
  static Inputs inputs;
  return inputs;
}

using kwbench::Have;
using kwbench::Shell;

// Processor seconds (user + system) of this process and of the children it waited for.
double CpuSeconds() {
  auto seconds = [](const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return seconds(self) + seconds(children);
}

// Wall-clock and processor seconds of one call. On a shared machine the wall clock also
// counts the time spent waiting for a core; the processor time does not, but neither does
// it count waiting for the disk.
struct Timing {
  double wall = 0;
  double cpu = 0;
};

template <typename F>
Timing Seconds(F&& f) {
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), CpuSeconds() - cpu0};
}

// The contenders of one comparison run back to back in every round; each keeps its best
// round (wall and processor time separately), so a burst of load on the shared machine hurts
// one round, not one contender.
struct Race {
  std::map<std::string, double> best;     // wall
  std::map<std::string, double> bestCpu;  // processor
  void Lap(const std::string& name, Timing t) {
    auto [it, fresh] = best.emplace(name, t.wall);
    if (!fresh) it->second = std::min(it->second, t.wall);
    auto [cit, cfresh] = bestCpu.emplace(name, t.cpu);
    if (!cfresh) cit->second = std::min(cit->second, t.cpu);
  }
  void Report(benchmark::State& state, const std::string& reference, double bytes) const {
    for (const auto& [name, sec] : best) {
      state.counters[name + "_s"] = sec;
      state.counters[name + "_cpu_s"] = bestCpu.at(name);
      if (bytes > 0) state.counters[name + "_MBps"] = bytes / sec / 1e6;
      if (name != reference && best.count(reference)) {
        state.counters[name + "_vs_" + reference] = best.at(reference) / sec;
      }
    }
  }
  // How many times faster `name` is than `peer`, by wall clock and by processor time.
  void Ratio(benchmark::State& state, const std::string& counter, const std::string& name,
             const std::string& peer) const {
    if (!best.count(name) || !best.count(peer)) return;
    state.counters[counter] = best.at(peer) / best.at(name);
    state.counters[counter + "_cpu"] = bestCpu.at(peer) / bestCpu.at(name);
  }
};

int Rounds() { return static_cast<int>(kwbench::EnvSize("KW_BENCH_ROUNDS", 1)); }

// Bare zlib level 1 over the files in 512 KiB pieces with a sync flush between them, as the
// engine wrote before igzip; output discarded. Returns the compressed bytes.
std::uint64_t ZlibLevel1(const std::vector<fs::path>& files) {
  std::vector<unsigned char> in(512 << 10), out(600 << 10);
  std::uint64_t produced = 0;
  for (const auto& p : files) {
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::ifstream f(p, std::ios::binary);
    const auto size = fs::file_size(p);
    std::uint64_t done = 0;
    while (done < size) {
      f.read(reinterpret_cast<char*>(in.data()), static_cast<std::streamsize>(in.size()));
      const auto n = static_cast<uInt>(f.gcount());
      if (n == 0) break;
      done += n;
      z.next_in = in.data();
      z.avail_in = n;
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, done == size ? Z_FINISH : Z_SYNC_FLUSH);
        produced += out.size() - z.avail_out;
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
  }
  return produced;
}

// The limit: bare igzip level 1 plus the CRC-32 over the same pieces, output discarded.
std::uint64_t IgzipLevel1(const std::vector<fs::path>& files) {
  std::vector<unsigned char> in(512 << 10), out(600 << 10), levelBuf(ISAL_DEF_LVL1_DEFAULT);
  auto z = std::make_unique<isal_zstream>();
  std::uint64_t produced = 0;
  std::uint32_t crc = 0;
  for (const auto& p : files) {
    isal_deflate_init(z.get());
    z->level = 1;
    z->level_buf = levelBuf.data();
    z->level_buf_size = static_cast<std::uint32_t>(levelBuf.size());
    std::ifstream f(p, std::ios::binary);
    const auto size = fs::file_size(p);
    std::uint64_t done = 0;
    crc = 0;
    while (done < size) {
      f.read(reinterpret_cast<char*>(in.data()), static_cast<std::streamsize>(in.size()));
      const auto n = static_cast<std::uint32_t>(f.gcount());
      if (n == 0) break;
      done += n;
      crc = crc32_gzip_refl(crc, in.data(), n);
      z->next_in = in.data();
      z->avail_in = n;
      z->end_of_stream = done == size ? 1 : 0;
      z->flush = done == size ? NO_FLUSH : SYNC_FLUSH;
      do {
        z->next_out = out.data();
        z->avail_out = static_cast<std::uint32_t>(out.size());
        isal_deflate(z.get());
        produced += out.size() - z->avail_out;
      } while (z->avail_out == 0 || (z->end_of_stream && z->internal_state.state != ZSTATE_END));
    }
  }
  benchmark::DoNotOptimize(crc);
  return produced;
}

// The limit of reading: bare igzip inflate plus the CRC-32 of every member of a plain archive
// the engine wrote (found by walking the local headers), from 1 MiB reads, output discarded.
std::uint64_t IgzipInflateArchive(const fs::path& archive) {
  std::ifstream f(archive, std::ios::binary);
  std::vector<unsigned char> in(1 << 20), out(1 << 20);
  auto state = std::make_unique<inflate_state>();
  std::uint64_t produced = 0;
  std::uint32_t crc = 0;
  unsigned char header[30];
  auto u16 = [&](int at) { return static_cast<std::uint32_t>(header[at] | header[at + 1] << 8); };
  while (f.read(reinterpret_cast<char*>(header), 30) && u16(0) == 0x4b50 && u16(2) == 0x0403) {
    std::uint64_t left = u16(18) | static_cast<std::uint64_t>(u16(20)) << 16;
    f.seekg(u16(26) + u16(28), std::ios::cur);
    isal_inflate_init(state.get());
    crc = 0;
    while (left != 0) {
      f.read(reinterpret_cast<char*>(in.data()), static_cast<std::streamsize>(std::min<std::uint64_t>(in.size(), left)));
      const auto got = static_cast<std::uint32_t>(f.gcount());
      if (got == 0) break;
      left -= got;
      state->next_in = in.data();
      state->avail_in = got;
      do {
        state->next_out = out.data();
        state->avail_out = static_cast<std::uint32_t>(out.size());
        if (isal_inflate(state.get()) < 0) return 0;
        const std::size_t n = out.size() - state->avail_out;
        crc = crc32_gzip_refl(crc, out.data(), n);
        produced += n;
      } while (state->block_state != ISAL_BLOCK_FINISH && (state->avail_in != 0 || state->avail_out == 0));
    }
  }
  benchmark::DoNotOptimize(crc);
  return produced;
}

void EngineBuild(const fs::path& archive, const std::vector<fs::path>& files, bool aes,
                 bool oneUpdate = false) {
  fs::remove(archive);
  engine::TZipArchiver z;
  z.FileName = In().Win(archive);
  z.OpenArchive(engine::TZipArchiver::kModeCreate);
  z.Options.Recurse = false;
  z.Options.StorePath = engine::spNoPath;
  z.Options.FlushBuffers = false;
  z.SetPassword(aes ? "haslo" : "");
  z.EncryptionMethod = engine::caAES_128;
  if (oneUpdate) z.BeginUpdate();
  for (const auto& p : files) z.AddFiles(In().Win(p));  // one AddFiles per file
  if (oneUpdate) z.EndUpdate();
  z.CloseArchive();
}

// Building the mixed archive at level 1: the engine against a bare igzip level-1 + CRC-32
// loop over the same bytes (the limit), a bare zlib level-1 loop (the size to stay within),
// 7-Zip and Info-ZIP. Arg 1: AES-128 (7-Zip with -mem=AES128).
void BM_BuildMixed(benchmark::State& state) {
  const bool aes = state.range(0) != 0;
  const std::string mixed = (In().root / "mixed").string();
  const fs::path archive = In().root / "engine.zip";
  Race race;
  std::uint64_t zlibBytes = 0;
  for (auto _ : state) {
    for (int r = 0; r < Rounds(); ++r) {
      race.Lap("igzip", Seconds([&] { benchmark::DoNotOptimize(IgzipLevel1(In().mixed)); }));
      race.Lap("zlib", Seconds([&] { zlibBytes = ZlibLevel1(In().mixed); }));
      race.Lap("engine", Seconds([&] { EngineBuild(archive, In().mixed, aes); }));
      if (Have("7z")) {
        fs::remove(In().root / "7z.zip");
        race.Lap("7z", Seconds([&] {
                   Shell(state, "cd '" + mixed + "' && 7z a -tzip -mx1 -mmt=1" +
                                    (aes ? " -mem=AES128 -phaslo" : "") + " ../7z.zip" +
                                    In().FileList());
                 }));
      }
      if (!aes && Have("zip")) {
        fs::remove(In().root / "infozip.zip");
        race.Lap("zip", Seconds([&] {
                   Shell(state, "cd '" + mixed + "' && zip -1 -q ../infozip.zip" + In().FileList());
                 }));
      }
    }
  }
  race.Report(state, "engine", static_cast<double>(In().mixedBytes));
  race.Ratio(state, "engine_of_igzip_limit", "engine", "igzip");
  race.Ratio(state, "engine_x_7z", "engine", "7z");
  state.counters["archive_over_zlib1"] =
      static_cast<double>(fs::file_size(archive)) / static_cast<double>(zlibBytes);
}

// Extracting the engine's plain archive against unzip, 7-Zip and a bare igzip inflate + CRC-32
// loop over its members (the limit).
void BM_ExtractMixed(benchmark::State& state) {
  EngineBuild(In().root / "extract.zip", In().mixed, false);
  const std::string archive = (In().root / "extract.zip").string();
  Race race;
  for (auto _ : state) {
    for (int r = 0; r < Rounds(); ++r) {
      fs::remove_all(In().root / "out_engine");
      fs::create_directories(In().root / "out_engine");
      race.Lap("engine", Seconds([&] {
                 engine::TZipArchiver z;
                 z.FileName = In().Win(archive);
                 z.OpenArchive(engine::TZipArchiver::kModeRead);
                 z.Options.FlushBuffers = false;
                 z.BaseDir = In().Win(In().root / "out_engine");
                 z.ExtractFiles("*.*");
               }));
      if (Have("unzip")) {
        race.Lap("unzip", Seconds([&] {
                   Shell(state, "unzip -q -o '" + archive + "' -d '" +
                                    (In().root / "out_unzip").string() + "'");
                 }));
      }
      if (Have("7z")) {
        race.Lap("7z", Seconds([&] {
                   Shell(state, "7z x -y -mmt=1 -o'" + (In().root / "out_7z").string() + "' '" +
                                    archive + "'");
                 }));
      }
      race.Lap("igzip", Seconds([&] { benchmark::DoNotOptimize(IgzipInflateArchive(archive)); }));
    }
  }
  race.Report(state, "engine", static_cast<double>(In().mixedBytes));
  race.Ratio(state, "engine_of_igzip_limit", "engine", "igzip");
  race.Ratio(state, "engine_x_7z", "engine", "7z");
  race.Ratio(state, "engine_x_unzip", "engine", "unzip");
}

// The program's pattern, one AddFiles (one commit) per 10 KiB file, against the same files
// in one BeginUpdate / EndUpdate.
void BM_SmallFilesOneCommitEach(benchmark::State& state) {
  Race race;
  for (auto _ : state) {
    for (int r = 0; r < Rounds(); ++r) {
      race.Lap("one_update", Seconds([&] { EngineBuild(In().root / "small1.zip", In().small, false, true); }));
      race.Lap("per_file", Seconds([&] { EngineBuild(In().root / "small2.zip", In().small, false); }));
    }
  }
  race.Report(state, "one_update", 0);
  state.counters["per_file_over_one_update"] = race.best.at("per_file") / race.best.at("one_update");
  state.counters["files"] = static_cast<double>(In().small.size());
}

// ---- peak memory of kwzip adding and extracting one big file ----

// The peak resident set of a command. A spawned child's count starts from its parent's
// resident pages, so the command runs under /usr/bin/time, a small parent, when it is there.
long PeakKiB(std::vector<std::string> args) {
  const fs::path report = In().root / "peak.txt";
  const bool timed = fs::exists("/usr/bin/time");
  if (timed) args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", report.string()});
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  if (!timed) return usage.ru_maxrss;
  long kib = -1;
  std::ifstream(report) >> kib;
  return kib;
}

void BM_PeakMemoryBigFile(benchmark::State& state) {
  const std::string kwzip = (In().tools / "kwzip").string();
  const fs::path archive = In().root / "big.zip";
  long addKiB = 0, extractKiB = 0;
  for (auto _ : state) {
    fs::remove(archive);
    fs::remove_all(In().root / "out_big");
    const std::string level = state.range(0) ? "--password" : "--level";
    const std::string value = state.range(0) ? "haslo" : "1";
    addKiB = PeakKiB({kwzip, "add", level, value, archive.string(), In().big.string()});
    extractKiB = PeakKiB({kwzip, "extract", "--password", "haslo", archive.string(),
                          (In().root / "out_big").string()});
    if (addKiB < 0 || extractKiB < 0) state.SkipWithError("kwzip failed");
  }
  state.counters["add_peak_MiB"] = static_cast<double>(addKiB) / 1024.0;
  state.counters["extract_peak_MiB"] = static_cast<double>(extractKiB) / 1024.0;
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(In().big) >> 20);
}

// A directory lost behind members whose data descriptors cannot be found (30-byte local
// headers with bit 3 and nothing else): the rebuild must stay linear in the file's size,
// so the tenfold file takes about ten times as long.
void BM_RebuildDescriptorHeaders(benchmark::State& state) {
  const auto headers = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> bytes(headers * 30, 0);
  for (std::size_t i = 0; i < headers; ++i) {
    std::uint8_t* h = bytes.data() + i * 30;
    h[0] = 'P', h[1] = 'K', h[2] = 3, h[3] = 4, h[4] = 20, h[6] = 8;
  }
  int members = 0;
  for (auto _ : state) {
    engine::TZipArchiver zip;
    zip.OpenArchive(std::make_unique<engine::MemoryStream>(bytes),
                    engine::TZipArchiver::kModeRead);
    members = zip.Directory()->Current.Count();
    benchmark::DoNotOptimize(members);
  }
  state.counters["members"] = members;
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}

}  // namespace

BENCHMARK(BM_RebuildDescriptorHeaders)
    ->Arg(40000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BuildMixed)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExtractMixed)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SmallFilesOneCommitEach)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeakMemoryBigFile)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
