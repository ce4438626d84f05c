// Listing an archive of 100,000 files (ls): descriptor, central directory and the state of
// every file on the computer, against the one-second limit and against `unzip -Z1` listing
// the same archive's names in the same iteration.
//   KW_BENCH_CONTENTS_FILES   files in the archive (default 100000)
// The archive is written here directly (one stored byte per member, Zip64 end records), so
// setting up 100,000 members costs seconds, not minutes; its files exist on the disk, in
// 100 folders.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_corpus.h"
#include "engine/zip_archiver.h"
#include "model/kwplus.h"
#include "platform/file_system.h"
#include "restore/archive_contents.h"

namespace {

namespace fs = std::filesystem;

// Appends little-endian fields to a byte string, as ZIP stores them. U32 and U64 are made of two
// smaller writes, low half first.
class Writer {
 public:
  // Only the low 16 bits of v are written.
  void U16(std::uint32_t v) { bytes += static_cast<char>(v & 0xFF), bytes += static_cast<char>((v >> 8) & 0xFF); }
  void U32(std::uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
  void U64(std::uint64_t v) { U32(static_cast<std::uint32_t>(v)), U32(static_cast<std::uint32_t>(v >> 32)); }
  std::string bytes;
};

// The shared fixture: a temporary tree named by process id, with Z: mapped to the host root so
// every host path has a Windows form. On top of that sit a model and one project whose archive and
// descriptor are written once.
struct Tree {
  fs::path root;
  std::unique_ptr<platform::FileSystem> files;
  std::unique_ptr<kw::KWPlus> model;
  kw::KWPlusProjekt entry;
  std::string archive;  // host path
  std::size_t count = 0;

  Tree() {
    root = fs::temp_directory_path() / ("kw_bench_contents_" + std::to_string(::getpid()));
    fs::create_directories(root / "stick" / "ArchiwumKW" / "files");
    fs::create_directories(root / "home");
    platform::DriveMap map;
    map.Map('Z', "/");
    files = std::make_unique<platform::FileSystem>(std::move(map));
    kw::KWPlusSetup setup;
    setup.fs = files.get();
    setup.executablePath = *files->ToWindows(root / "stick" / "ArchiwumKW.exe");
    setup.localAppDataFolder = *files->ToWindows(root / "home");
    model = std::make_unique<kw::KWPlus>(setup);

    // A set but non-numeric variable parses as 0, which gives an empty archive.
    count = kwbench::EnvSize("KW_BENCH_CONTENTS_FILES", 100000);
    kw::KWPlusProjekt project;
    project.ID = "{6F1E2B3C-4D5A-4B6C-8D7E-9F0A1B2C3D4E}";
    project.Nazwa = "Duże drzewo";
    Writer local, central;
    for (std::size_t i = 0; i < count; ++i) {
      // Files go round-robin over 100 folders: file 250 lands in folder_50.
      const fs::path p = root / "dane" / ("folder_" + std::to_string(i % 100)) /
                         ("zdjecie_" + std::to_string(i) + ".jpg");
      // Files 0 to 99 are each the first in their folder, so creating folders only for them covers
      // every folder in use.
      if (i < 100) fs::create_directories(p.parent_path());
      const char byte = static_cast<char>('a' + i % 26);
      std::ofstream(p, std::ios::binary).put(byte);
      model->AddFile(project, *files->ToWindows(p), false, -1.0, i == 0 ? "KWFILE" : "MULTIMEDIA");
      const std::string name = kw::KWPlus::ArchiveMemberName(project.Files.back());
      // CRC-32 of the single content byte; both headers carry it.
      const auto crc = static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(&byte), 1));
      // The local header's offset is taken before the header is written; the central entry points
      // back to it.
      const std::uint32_t offset = static_cast<std::uint32_t>(local.bytes.size());
      // Local file header: signature, version 20, no flags, method 0 (stored), time and date, CRC,
      // both sizes 1, name length and no extra field.
      local.U32(0x04034b50), local.U16(20), local.U16(0), local.U16(0), local.U16(0x6000),
          local.U16(0x5A21), local.U32(crc), local.U32(1), local.U32(1),
          local.U16(static_cast<std::uint32_t>(name.size())), local.U16(0);
      local.bytes += name;
      local.bytes += byte;
      // The central entry repeats those fields, adds zero comment length, disk and internal
      // attributes, then external attributes and the local-header offset.
      central.U32(0x02014b50), central.U16(20), central.U16(20), central.U16(0), central.U16(0),
          central.U16(0x6000), central.U16(0x5A21), central.U32(crc), central.U32(1),
          central.U32(1), central.U16(static_cast<std::uint32_t>(name.size())), central.U16(0),
          central.U16(0), central.U16(0), central.U16(0), central.U32(0x20), central.U32(offset);
      central.bytes += name;
    }
    Writer end;
    // The central directory begins right where the local data ends.
    const std::uint64_t cdOffset = local.bytes.size(), cdSize = central.bytes.size();
    // Zip64 end record: 44 bytes follow the size field, versions 45, both disk numbers 0, and both
    // entry counts equal to count. Then come the directory size and offset as 64-bit values.
    end.U32(0x06064b50), end.U64(44), end.U16(45), end.U16(45), end.U32(0), end.U32(0),
        end.U64(count), end.U64(count), end.U64(cdSize), end.U64(cdOffset);
    // Zip64 locator: the Zip64 end record sits directly after the central directory, and there is
    // one disk in total.
    end.U32(0x07064b50), end.U32(0), end.U64(cdOffset + cdSize), end.U32(1);
    // The classic end record sets its entry counts to 0xFFFF, so readers take the counts from the
    // Zip64 record. Its size and offset fields are truncated to 32 bits.
    end.U32(0x06054b50), end.U16(0), end.U16(0), end.U16(0xFFFF), end.U16(0xFFFF),
        end.U32(static_cast<std::uint32_t>(cdSize)), end.U32(static_cast<std::uint32_t>(cdOffset)),
        end.U16(0);
    // Written where the model expects the project's archive, so ReadArchiveContents finds it by
    // ID.
    archive = files->ToHost(model->ArchivePathOf(project.ID))->string();
    std::ofstream(archive, std::ios::binary) << local.bytes << central.bytes << end.bytes;
    // The descriptor is written, then read back into entry, so entry holds what a listing starts
    // from, including its DescriptorPath.
    const std::string descriptor = model->ArchiveFolder() + project.ID + ".kwbackup";
    model->WriteDescriptor(project, descriptor);
    model->ReadDescriptor(entry, descriptor, false);
  }
  ~Tree() {
    std::error_code ec;
    // Errors go into ec, so the destructor never throws.
    fs::remove_all(root, ec);
  }
};

// Defined below as a function-local static: built on first use by any benchmark and removed at
// exit.
Tree& TheTree();

double Seconds(const std::string& command) {
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system((command + " >/dev/null 2>&1").c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Wall time includes starting the shell. A nonzero exit status gives -1.
  return rc == 0 ? s : -1.0;
}

void BM_ListArchiveContents(benchmark::State& state) {
  Tree& tree = TheTree();
  const bool peer = kwbench::Have("unzip");
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const kw::ArchiveContents c = kw::ReadArchiveContents(*tree.model, tree.entry);
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Any status other than kRead, or a file count differing from the members written, stops the
    // benchmark with the problem text.
    if (c.status != kw::ContentsStatus::kRead || c.files.size() != tree.count) {
      state.SkipWithError(("not listed: " + c.problem).c_str());
      return;
    }
    benchmark::DoNotOptimize(c.files.data());
    // unzip runs inside the same iteration but outside our own timing. The path is single-quoted
    // for the shell.
    if (peer) theirs += Seconds("unzip -Z1 '" + tree.archive + "'");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["files"] = static_cast<double>(tree.count);
  // Mean seconds per listing, which is also the share of the one-second limit: 0.25 means a
  // quarter of it.
  state.counters["of_1s_limit"] = ours / n;
  // Set only when unzip ran and took time. Example: 0.3 s against 0.6 s gives 0.5.
  if (peer && theirs > 0) state.counters["x_unzip_Z1"] = ours / theirs;
}

BENCHMARK(BM_ListArchiveContents)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

Tree& TheTree() {
  static Tree tree;
  return tree;
}

// The parts of a listing, each alone: the descriptor with its file list, the central
// directory through the engine, and the files' state on the disk (folder listings cold).
void BM_PartReadDescriptor(benchmark::State& state) {
  Tree& tree = TheTree();
  for (auto _ : state) {
    kw::KWPlusProjekt project = tree.entry;
    // Works on a copy, so entry stays as the fixture read it.
    tree.model->ReadDescriptor(project, tree.entry.DescriptorPath, true);
    benchmark::DoNotOptimize(project.Files.data());
  }
}
BENCHMARK(BM_PartReadDescriptor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PartOpenCentralDirectory(benchmark::State& state) {
  Tree& tree = TheTree();
  const std::string archive = tree.model->ArchivePathOf(tree.entry.ID);
  for (auto _ : state) {
    engine::TZipArchiver zip;
    zip.FileSystem = tree.files.get();
    zip.FileName = archive;
    // Opening for reading loads the central directory, whose entry count is then read.
    zip.OpenArchive(engine::TZABaseArchiver::kModeRead);
    benchmark::DoNotOptimize(zip.Directory()->Current.Count());
    zip.CloseArchive();
  }
}
BENCHMARK(BM_PartOpenCentralDirectory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PartStatFiles(benchmark::State& state) {
  Tree& tree = TheTree();
  kw::KWPlusProjekt project = tree.entry;
  tree.model->ReadDescriptor(project, tree.entry.DescriptorPath, true);
  for (auto _ : state) {
    tree.files->InvalidateCache();
    std::size_t found = 0;
    // Each found file adds 1, so found should reach count, and keeping it stops the loop from
    // being optimised away.
    for (const kw::KWPlusFile& f : project.Files) found += tree.files->Stat(f.Path).has_value();
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_PartStatFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
