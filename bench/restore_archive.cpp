// The restore pipeline against the engine's own extraction and the two tools, on the same
// archive in the same run. Sizes come from the environment (docs/BENCHMARKS.md gives the
// full-size command):
//   KW_BENCH_RESTORE_MB   archived multimedia, half text-like, half incompressible (default 64)
//   KW_BENCH_ROUNDS       rounds; every contender keeps its best (default 1)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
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
#include "engine/zip_archiver.h"
#include "model/kwplus.h"
#include "platform/file_system.h"
#include "restore/archive_restore.h"

namespace {

namespace fs = std::filesystem;

class Silent : public kw::PipelineFace {
 public:
  void Log(const std::string&) override {}
  void Progress(std::int64_t, std::int64_t) override {}
  bool ShouldStop() override { return false; }
  kw::Answer Ask(const kw::Question&) override { return kw::Answer::kNo; }
  void Notify(const std::string& text, kw::NoticeKind kind) override {
    if (kind == kw::NoticeKind::kError) error = text;
  }
  std::string error;
};

// A stick (E:) with one archive of a data file and its photos from C:, as the create dialog
// makes it: one member per file named by its MD5, level 1, a descriptor beside it.
struct Inputs {
  fs::path root;
  std::unique_ptr<platform::FileSystem> files;
  std::unique_ptr<kw::KWPlus> model;
  kw::KWPlusProjekt record;
  fs::path archive;
  std::uint64_t bytes = 0;
  fs::path tools;

  Inputs() {
    root = fs::temp_directory_path() / ("kw_bench_restore_" + std::to_string(::getpid()));
    fs::create_directories(root / "c");
    fs::create_directories(root / "e");
    platform::DriveMap map;
    map.Map('C', root / "c");
    map.Map('E', root / "e");
    files = std::make_unique<platform::FileSystem>(std::move(map));
    kw::KWPlusSetup setup;
    setup.fs = files.get();
    setup.executablePath = "E:\\ArchiwumKW.exe";
    setup.roamingAppDataFolder = "C:\\AppData\\Roaming";
    setup.localAppDataFolder = "C:\\AppData\\Local";
    model = std::make_unique<kw::KWPlus>(setup);

    // Photos of 4 MiB, each path once, in folders whose last part repeats, so the new folder
    // numbers the names that meet there.
    const std::size_t mb = kwbench::EnvSize("KW_BENCH_RESTORE_MB", 64);
    std::vector<std::string> photos;
    std::string data = "<KronikaWiekow>\r\n";
    for (std::size_t i = 0; i * 4 < mb; ++i) {
      const std::string rel = "zdjecia\\rok_" + std::to_string(i % 8) + "\\album\\foto_" +
                              std::to_string(i / 8) + ".jpg";
      std::string host = rel;
      for (char& c : host) c = c == '\\' ? '/' : c;
      kwbench::WriteCorpusFile(root / "c" / host, std::size_t{4} << 20, i % 2 == 0, static_cast<unsigned>(i));
      photos.push_back("C:\\" + rel);
      data += "<Osoba Plik=\"C:\\" + rel + "\"/>\r\n";
      bytes += std::size_t{4} << 20;
    }
    data += "</KronikaWiekow>\r\n";
    fs::create_directories(root / "c" / "dane");
    std::ofstream(root / "c" / "dane" / "rodzina.kw", std::ios::binary) << data;
    files->InvalidateCache();

    record.ID = "{6A1D3B5C-8E2F-4A70-9B1C-3D5E7F9A0B2C}";
    record.Plik = "C:\\dane\\rodzina.kw";
    model->AddFile(record, record.Plik, true, -1.0, "KWFILE");
    for (const std::string& p : photos) model->AddFile(record, p, true, -1.0, "MULTIMEDIA");
    engine::TZipArchiver zip("ZipArchiver1");
    zip.FileSystem = files.get();
    zip.FileName = model->ArchivePathOf(record.ID);
    zip.OpenArchive(engine::TZipArchiver::kModeCreate);
    zip.Options.Recurse = false;
    zip.Options.StorePath = engine::spNoPath;
    zip.Options.FlushBuffers = false;
    std::string member;
    zip.OnStoreFile = [&](engine::TZABaseArchiver*, std::string& name, int&, std::string&,
                          const std::string&) { name = member; };
    for (const kw::KWPlusFile& f : record.Files) {
      member = kw::KWPlus::ArchiveMemberName(f);
      zip.AddFiles(f.Path);
    }
    zip.CloseArchive();
    const std::string descriptor = model->ArchiveFolder() + record.ID + ".kwbackup";
    model->WriteDescriptor(record, descriptor);
    model->ReadDescriptor(record, descriptor, true);
    archive = files->ToHost(model->ArchivePathOf(record.ID)).value();
    tools = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools";
  }
  ~Inputs() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Inputs& In() {
  static Inputs inputs;
  return inputs;
}

using kwbench::Have;
using kwbench::Shell;

// Processor seconds (user and system) of this process and of its waited-for children.
double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  auto secs = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

// Wall and processor seconds of one call; the processor time counts this process for work
// done in it and the children for a tool it runs.
struct Timing {
  double wall = 0, cpu = 0;
};
template <typename F>
Timing Measure(bool child, F&& f) {
  const int who = child ? RUSAGE_CHILDREN : RUSAGE_SELF;
  const double c0 = CpuSeconds(who);
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
          CpuSeconds(who) - c0};
}

// Bytes of the files below a folder: every contender must have written the whole archive.
std::uint64_t BytesBelow(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) total += it->file_size(ec);
  }
  return total;
}

// Each contender keeps its best round, in wall time and in processor time: a burst of load
// on the shared machine spoils a round, not a contender.
struct Race {
  std::map<std::string, Timing> best;
  void Lap(const std::string& name, Timing t) {
    auto [it, fresh] = best.emplace(name, t);
    if (!fresh) {
      it->second.wall = std::min(it->second.wall, t.wall);
      it->second.cpu = std::min(it->second.cpu, t.cpu);
    }
  }
};

// Restoring by method 0 against `kwzip extract`, `7z x` and `unzip` of the same archive.
void BM_RestoreNewFolder(benchmark::State& state) {
  Inputs& in = In();
  const std::string archive = in.archive.string();
  const fs::path out = in.root / "c" / "odtworz";
  Race race;
  std::map<std::string, std::uint64_t> written;
  auto collect = [&](const std::string& name, const fs::path& folder) {
    written[name] = BytesBelow(folder);
    fs::remove_all(folder);
  };
  for (auto _ : state) {
    for (std::size_t r = 0, n = kwbench::EnvSize("KW_BENCH_ROUNDS", 1); r < n; ++r) {
      auto pipeline = [&] {
        fs::remove_all(out);
        in.files->InvalidateCache();
        race.Lap("pipeline", Measure(false, [&] {
                   Silent face;
                   kw::RestoreSettings s;
                   s.project = in.record;
                   s.method = kw::RestoreMethod::kNewFolder;
                   s.mainFolder = "C:\\odtworz";
                   s.dataFolderName = "Kowalscy";
                   s.multimediaFolderName = "multimedia";
                   s.keepLastFolder = true;
                   s.password = std::string();
                   const kw::RestoreResult result = kw::RunRestore(*in.model, s, face);
                   if (result.outcome != kw::RestoreOutcome::kCompleted ||
                       !result.failed.empty() || !result.dataFileRewritten) {
                     state.SkipWithError(("restore failed: " + face.error).c_str());
                   }
                 }));
        collect("pipeline", out);
      };
      auto kwzip = [&] {
        race.Lap("kwzip", Measure(true, [&] {
                   Shell(state, "'" + (in.tools / "kwzip").string() + "' extract '" + archive +
                                    "' '" + (in.root / "out_kwzip").string() + "'");
                 }));
        collect("kwzip", in.root / "out_kwzip");
      };
      auto inProcess = [&] {
        race.Lap("engine", Measure(false, [&] {
                   engine::TZipArchiver z;
                   z.FileSystem = in.files.get();
                   z.FileName = in.model->ArchivePathOf(in.record.ID);
                   z.OpenArchive(engine::TZipArchiver::kModeRead);
                   z.Options.FlushBuffers = false;
                   z.BaseDir = "C:\\out_engine";
                   z.ExtractFiles("*.*");
                 }));
        collect("engine", in.root / "c" / "out_engine");
      };
      // The engine in this process as the pipeline calls it: one ExtractFiles per member.
      auto perMember = [&] {
        race.Lap("engine_per_member", Measure(false, [&] {
                   engine::TZipArchiver z;
                   z.FileSystem = in.files.get();
                   z.FileName = in.model->ArchivePathOf(in.record.ID);
                   z.OpenArchive(engine::TZipArchiver::kModeRead);
                   z.Options.FlushBuffers = false;
                   z.Options.Recurse = false;
                   z.BaseDir = "C:\\out_engine";
                   for (const kw::KWPlusFile& f : in.record.Files) {
                     z.ExtractFiles(kw::KWPlus::ArchiveMemberName(f));
                   }
                 }));
        collect("engine_per_member", in.root / "c" / "out_engine");
      };
      inProcess();
      perMember();
      // The two that are compared take turns at going first.
      if (r % 2 == 0) {
        pipeline();
        kwzip();
      } else {
        kwzip();
        pipeline();
      }
      if (Have("7z")) {
        race.Lap("7z", Measure(true, [&] {
                   Shell(state, "7z x -y -mmt=1 -o'" + (in.root / "out_7z").string() + "' '" +
                                    archive + "'");
                 }));
        collect("7z", in.root / "out_7z");
      }
      if (Have("unzip")) {
        race.Lap("unzip", Measure(true, [&] {
                   Shell(state, "unzip -q -o '" + archive + "' -d '" +
                                    (in.root / "out_unzip").string() + "'");
                 }));
        collect("unzip", in.root / "out_unzip");
      }
    }
  }
  state.SetIterationTime(race.best.at("pipeline").wall);
  for (const auto& [name, t] : race.best) {
    state.counters[name + "_s"] = t.wall;
    state.counters[name + "_cpu"] = t.cpu;
    state.counters[name + "_MB"] = static_cast<double>(written[name]) / 1e6;
  }
  state.counters["pipeline_over_kwzip"] =
      race.best.at("pipeline").wall / race.best.at("kwzip").wall;
  state.counters["pipeline_over_kwzip_cpu"] =
      race.best.at("pipeline").cpu / race.best.at("kwzip").cpu;
  state.counters["pipeline_over_per_member_cpu"] =
      race.best.at("pipeline").cpu / race.best.at("engine_per_member").cpu;
  state.counters["files"] = static_cast<double>(in.record.Files.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(in.bytes));
}

}  // namespace

BENCHMARK(BM_RestoreNewFolder)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
