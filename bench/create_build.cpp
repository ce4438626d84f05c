// The whole build of an archive (analysis, engine, log, copy to the stick, read-back,
// descriptor) against its floor in the same run: the engine alone adding the same files,
// then a plain `cp` of the archive to the stick folder. Inputs: the demo family tree scaled
// with bulk media (half incompressible photos, half text), written once to a temporary
// folder and removed at exit. See docs/BENCHMARKS.md.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "create/archive_build.h"
#include "engine/zip_archiver.h"
#include "model/kwplus.h"
#include "platform/file_system.h"
#include "tests/support/temp_folder.h"
#include "tools/demo_genealogy.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::stoull(v) : fallback;
}

// A face that keeps nothing: what a window costs is not the pipeline's.
class QuietFace : public kw::PipelineFace {
 public:
  void Log(const std::string& line) override { bytes += line.size(); }
  void Progress(std::int64_t, std::int64_t) override {}
  bool ShouldStop() override { return false; }
  kw::Answer Ask(const kw::Question&) override { return kw::Answer::kNo; }
  void Notify(const std::string&, kw::NoticeKind) override {}
  std::size_t bytes = 0;
};

// The machine: drive C: is the demo prefix's drive_c, drive E: the stick folder.
class Machine {
 public:
  Machine() : root_(temp_.path()) {
    kwdemo::GenealogyOptions options;
    options.user = "bench";
    const std::uint64_t mib = EnvNumber("KW_BENCH_BUILD_MB", 64);
    options.bulkBytes = mib * 1048576 - std::min<std::uint64_t>(mib * 1048576, 13 * 1048576);
    demo_ = kwdemo::WriteDemoGenealogy(root_ / "wine", options);
    fs::create_directories(root_ / "stick");
    platform::DriveMap map;
    map.Map('C', demo_.driveC);
    map.Map('E', root_ / "stick");
    files_ = std::make_unique<platform::FileSystem>(std::move(map));
    kw::KWPlusSetup setup;
    setup.fs = files_.get();
    setup.executablePath = "E:\\ArchiwumKW.exe";
    setup.roamingAppDataFolder = "C:\\users\\bench\\AppData\\Roaming";
    setup.localAppDataFolder = "C:\\users\\bench\\AppData\\Local";
    setup.systemRoots = {root_ / "sys", root_ / "mounts", root_ / "dev"};
    model_ = std::make_unique<kw::KWPlus>(setup);
    for (const kwdemo::DemoMedia& m : demo_.media) inputBytes_ += m.size;
  }

  kw::KWPlus& Model() { return *model_; }
  platform::FileSystem& Fs() { return *files_; }
  const kwdemo::DemoGenealogy& Demo() const { return demo_; }
  std::uint64_t InputBytes() const { return inputBytes_; }
  fs::path Host(const std::string& windows) const { return *files_->ToHost(windows); }

  // Empties the stick's archive folders between rounds.
  void ClearStick() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Host(model_->ArchiveFolder()), ec)) {
      if (e.is_regular_file()) fs::remove(e.path(), ec);
    }
    for (const auto& e : fs::directory_iterator(Host(model_->FilesFolder()), ec)) {
      fs::remove(e.path(), ec);
    }
  }

 private:
  kw::test::TempFolder temp_;
  fs::path root_;
  kwdemo::DemoGenealogy demo_;
  std::unique_ptr<platform::FileSystem> files_;
  std::unique_ptr<kw::KWPlus> model_;
  std::uint64_t inputBytes_ = 0;
};

Machine& TheMachine() {
  static Machine machine;
  return machine;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU seconds of this process and its finished children (cp), user and system.
double CpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

struct Timing {
  double wall = std::numeric_limits<double>::max();
  double cpu = std::numeric_limits<double>::max();
  void Keep(double w, double c) {
    wall = std::min(wall, w);
    cpu = std::min(cpu, c);
  }
};

// The floor: the engine adding the files the analysis finds, as the build sets it up, then
// `cp` of the archive to the stick.
double EngineThenCp(Machine& m) {
  kw::KWPlus& model = m.Model();
  (void)kw::AnalyseDataFile(model, m.Demo().dataFile, -1);
  const std::string temp = model.TempFolder() + "engine.zip";
  const Clock::time_point start = Clock::now();
  {
    engine::TZipArchiver zip("bench");
    zip.FileSystem = &m.Fs();
    zip.SetCompressionLevel(engine::clFastest);
    zip.SetCompressionMode(1);
    zip.Options.FlushBuffers = true;
    zip.Zip64Mode = engine::zmAuto;
    const kw::KWPlusFile* current = nullptr;
    zip.OnStoreFile = [&](engine::TZABaseArchiver*, std::string& name, int&, std::string&,
                          const std::string&) { name = kw::KWPlus::ArchiveMemberName(*current); };
    zip.FileName = temp;
    zip.OpenArchive(engine::TZABaseArchiver::kModeCreate);
    zip.Options.Recurse = false;
    zip.Options.StorePath = engine::spNoPath;
    for (const kw::KWPlusFile& f : model.Current.Files) {
      if (!f.Exists || f.Skipped) continue;
      current = &f;
      zip.AddFiles(f.Location, engine::kFaAnyFile, "");
    }
    zip.CloseArchive();
  }
  const std::string cp = "cp '" + m.Host(temp).string() + "' '" +
                         m.Host(model.FilesFolder()).string() + "/engine.zip'";
  if (std::system(cp.c_str()) != 0) throw std::runtime_error("cp failed");
  const double seconds = Seconds(Clock::now() - start);
  fs::remove(m.Host(temp));
  m.ClearStick();
  return seconds;
}

double WholeBuild(Machine& m, bool readBack, std::int64_t* archiveBytes = nullptr) {
  kw::KWPlus& model = m.Model();
  QuietFace face;
  kw::BuildHooks hooks;
  hooks.verifyCopy = readBack;
  kw::BuildSettings settings;
  settings.dataFile = m.Demo().dataFile;
  settings.name = "Kowalscy";
  const Clock::time_point start = Clock::now();
  (void)kw::AnalyseDataFile(model, settings.dataFile, -1);
  const kw::BuildResult r = kw::RunBuild(model, settings, face, hooks);
  const double seconds = Seconds(Clock::now() - start);
  if (r.outcome != kw::BuildResult::Outcome::kCreated) throw std::runtime_error(r.error);
  if (archiveBytes != nullptr) *archiveBytes = r.archiveBytes;
  m.ClearStick();
  return seconds;
}

// Rounds of the three contenders back to back (the order turning each round, so that none
// always runs first on a cold page cache); each keeps its best round, wall and CPU apart.
void BM_BuildRace(benchmark::State& state) {
  Machine& m = TheMachine();
  const std::uint64_t rounds = EnvNumber("KW_BENCH_ROUNDS", 1);
  Timing floor, build, checked;
  std::int64_t archive = 0;
  auto run = [&](int which) {
    const double cpu0 = CpuSeconds();
    double wall = 0;
    switch (which) {
      case 0: wall = EngineThenCp(m); floor.Keep(wall, CpuSeconds() - cpu0); break;
      case 1: wall = WholeBuild(m, false, &archive); build.Keep(wall, CpuSeconds() - cpu0); break;
      default: wall = WholeBuild(m, true); checked.Keep(wall, CpuSeconds() - cpu0); break;
    }
  };
  for (auto _ : state) {
    for (std::uint64_t r = 0; r < rounds; ++r) {
      for (int k = 0; k < 3; ++k) run(static_cast<int>((r + static_cast<std::uint64_t>(k)) % 3));
    }
    state.SetIterationTime(build.wall);
  }
  state.counters["input_MiB"] = static_cast<double>(m.InputBytes()) / 1048576.0;
  state.counters["archive_MiB"] = static_cast<double>(archive) / 1048576.0;
  state.counters["engine_cp_s"] = floor.wall;
  state.counters["build_s"] = build.wall;
  state.counters["overhead_pct"] = (build.wall / floor.wall - 1.0) * 100.0;
  state.counters["engine_cp_cpu_s"] = floor.cpu;
  state.counters["build_cpu_s"] = build.cpu;
  state.counters["overhead_cpu_pct"] = (build.cpu / floor.cpu - 1.0) * 100.0;
  state.counters["readback_s"] = checked.wall - build.wall;
  state.counters["readback_pct"] = (checked.wall / build.wall - 1.0) * 100.0;
}
BENCHMARK(BM_BuildRace)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One whole build with its read-back, alone in the process: its peak resident memory.
// Run it on its own (--benchmark_filter=BM_PeakMemory) so nothing else sets the peak.
void BM_PeakMemory(benchmark::State& state) {
  Machine& m = TheMachine();
  for (auto _ : state) WholeBuild(m, true);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["input_MiB"] = static_cast<double>(m.InputBytes()) / 1048576.0;
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
