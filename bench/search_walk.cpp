// The missing-file search over a tree of 200,000 files in 20,020 folders, looking for 50
// names that are not there (so the whole tree is walked), against a bare readdir() walk of
// the same tree and against `find TREE -iname n1 -o -iname n2 ...` for the same names, all
// three timed back to back in each iteration. Cold runs drop the kernel's caches before
// each contender (root only).
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/kwplus.h"
#include "search/missing_search.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kTopFolders = 20;
constexpr int kFoldersEach = 1000;
constexpr int kFilesPerFolder = 10;
constexpr int kMissing = 50;

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// User and system CPU seconds of this thread, or of the waited-for children.
double CpuSeconds(int who) {
  rusage usage {};
  ::getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall and CPU seconds of one pass.
struct Pass {
  double wall = 1e9;
  double cpu = 1e9;
  void KeepBest(const Pass& other) {
    wall = std::min(wall, other.wall);
    cpu = std::min(cpu, other.cpu);
  }
};

template <typename Body>
Pass Time(int who, Body body) {
  const double cpu = CpuSeconds(who);
  const auto start = Clock::now();
  body();
  return {Since(start), CpuSeconds(who) - cpu};
}

// Rodzina_07/Album_0420_Ślub/IMG_074209.jpg, ...; the missing names have the same length
// and shape as the present ones (IMG_9000xx.jpg).
struct Tree {
  Tree() {
    base = temp.path();
    root = base / "c";
    int n = 0;
    for (int t = 0; t < kTopFolders; ++t) {
      for (int f = 0; f < kFoldersEach; ++f) {
        char folder[64];
        std::snprintf(folder, sizeof folder, "Rodzina_%02d/Album_%04d_Ślub", t, f);
        const fs::path dir = root / folder;
        fs::create_directories(dir);
        for (int i = 0; i < kFilesPerFolder; ++i, ++n) {
          char name[32];
          std::snprintf(name, sizeof name, "IMG_%06d.jpg", n);
          const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
          if (fd >= 0) ::close(fd);
        }
      }
    }
    for (int m = 0; m < kMissing; ++m) {
      char name[32];
      std::snprintf(name, sizeof name, "img_9%05d.jpg", m);
      missing.emplace_back(name);
    }
    fs::create_directories(base / "e");
  }
  kw::test::TempFolder temp;
  fs::path base;
  fs::path root;
  std::vector<std::string> missing;
};

const Tree& TheTree() {
  static const Tree tree;
  return tree;
}

// The peer: every folder opened relative to its parent and read, sub-folders known from
// the listing's type, nothing else.
long BareWalk(int dirFd) {
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return 0;
  }
  long entries = 0;
  std::vector<std::string> subfolders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    ++entries;
    if (entry->d_type == DT_DIR) subfolders.emplace_back(name);
  }
  for (const std::string& name : subfolders) {
    const int fd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) entries += BareWalk(fd);
  }
  ::closedir(dir);
  return entries;
}

Pass BareWalkPass(const Tree& tree) {
  return Time(RUSAGE_THREAD, [&] {
    const long entries =
        BareWalk(::open(tree.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entries != kTopFolders * (1 + kFoldersEach * (1 + kFilesPerFolder))) std::abort();
  });
}

Pass FindPass(const Tree& tree) {
  std::vector<std::string> args{"find", tree.root.string()};
  for (int m = 0; m < kMissing; ++m) {
    if (m > 0) args.emplace_back("-o");
    args.emplace_back("-iname");
    args.push_back(tree.missing[static_cast<std::size_t>(m)]);
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const Pass pass = Time(RUSAGE_CHILDREN, [&] {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  });
  posix_spawn_file_actions_destroy(&actions);
  return pass;
}

// A face like the window's: it reads the clock at every 64th poll and would pump every
// 30 ms.
class ClockFace : public kw::PipelineFace {
 public:
  void Log(const std::string&) override {}
  void Progress(std::int64_t, std::int64_t) override {}
  void Status(const std::string& text) override { folder_ = text; }
  bool ShouldStop() override {
    if (++polls_ % 64 != 0) return false;
    const Clock::time_point now = Clock::now();
    longestGap = std::max(longestGap, now - lastLook_);
    lastLook_ = now;
    if (now - lastPump_ >= std::chrono::milliseconds(30)) lastPump_ = now;
    return false;
  }
  kw::Answer Ask(const kw::Question&) override { return kw::Answer::kCancel; }
  void Notify(const std::string&, kw::NoticeKind) override {}
  // The longest time between two looks at the clock: how long a press of the stop button
  // may wait beyond the pump interval.
  Clock::duration longestGap{};

 private:
  std::string folder_;
  std::uint32_t polls_ = 0;
  Clock::time_point lastPump_ = Clock::now();
  Clock::time_point lastLook_ = Clock::now();
};

struct Search {
  explicit Search(const Tree& tree) {
    platform::DriveMap map;
    map.Map('C', tree.root);
    map.Map('E', tree.base / "e");
    files = std::make_unique<platform::FileSystem>(std::move(map));
    kw::KWPlusSetup setup;
    setup.fs = files.get();
    setup.executablePath = "E:\\ArchiwumKW.exe";
    model = std::make_unique<kw::KWPlus>(std::move(setup));
    for (const std::string& name : tree.missing) {
      kw::KWPlusFile file;
      file.Path = "c:\\stare zdjęcia\\" + name;
      model->Current.Files.push_back(file);
    }
  }
  Pass Run() {
    ClockFace face;
    kw::MissingSearch search(*model, face, /*copyBack=*/false);
    const Pass pass = Time(RUSAGE_THREAD, [&] { search.SearchFolder("C:\\"); });
    if (kw::MissingCount(*model) != kMissing) std::abort();
    longestGap = std::max(longestGap, std::chrono::duration<double>(face.longestGap).count());
    return pass;
  }
  std::unique_ptr<platform::FileSystem> files;
  std::unique_ptr<kw::KWPlus> model;
  double longestGap = 0;
};

bool DropCaches() {
  ::sync();
  std::ofstream drop("/proc/sys/vm/drop_caches");
  drop << "3\n";
  drop.flush();
  return static_cast<bool>(drop);
}

// Each round runs the contenders back to back, in an order that turns each round, and
// each keeps its best round, so a burst of load on the shared machine spoils a round, not
// a contender. find, 15-20 times slower, runs in the first three rounds only.
void Race(benchmark::State& state, bool cold) {
  const Tree& tree = TheTree();
  Search search(tree);
  if (cold && !DropCaches()) {
    state.SkipWithError("dropping the caches needs root");
    return;
  }
  if (!cold) {
    BareWalkPass(tree);
    (void)search.Run();
  }
  Pass bestSearch;
  Pass bestWalk;
  Pass bestFind;
  int round = 0;
  for (auto _ : state) {
    double wall = 0;
    for (int k = 0; k < 3; ++k) {
      const int who = (round + k) % 3;
      if (who == 2 && round >= 3) continue;
      if (cold) DropCaches();
      if (who == 0) {
        const Pass pass = search.Run();
        bestSearch.KeepBest(pass);
        wall = pass.wall;
      } else if (who == 1) {
        bestWalk.KeepBest(BareWalkPass(tree));
      } else {
        bestFind.KeepBest(FindPass(tree));
      }
    }
    ++round;
    state.SetIterationTime(wall);
  }
  state.counters["search_ms"] = bestSearch.wall * 1000;
  state.counters["readdir_ms"] = bestWalk.wall * 1000;
  state.counters["find_ms"] = bestFind.wall * 1000;
  state.counters["x_readdir"] = bestSearch.wall / bestWalk.wall;
  state.counters["x_readdir_cpu"] = bestSearch.cpu / bestWalk.cpu;
  state.counters["find_x_readdir"] = bestFind.wall / bestWalk.wall;
  state.counters["find_x_readdir_cpu"] = bestFind.cpu / bestWalk.cpu;
  state.counters["poll_gap_ms"] = search.longestGap * 1000;
}

void BM_SearchWarm(benchmark::State& state) { Race(state, false); }
void BM_SearchCold(benchmark::State& state) { Race(state, true); }

BENCHMARK(BM_SearchWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_SearchCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
