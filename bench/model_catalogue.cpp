// Model benchmarks: rebuilding the catalogue from 1,000 large descriptors, and reading a
// 50 MB data file with 20,000 references in 500 folders. Each reports its ratio to the goal,
// and the data file reader also its ratio to a bare scan of the same text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string_view>
#include <string>
#include <vector>

#include "model/data_file_text.h"
#include "model/kwplus.h"
#include "platform/file_system.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The catalogue check after the timed loop requires exactly this many entries, so it must match
// the number of copies made in CatalogueMachine.
constexpr int kDescriptors = 1000;
constexpr int kFilesPerDescriptor = 5000;
constexpr int kReferences = 20000;
constexpr int kFolders = 500;
// 50 MiB is 52,428,800 bytes, so each of the 20,000 references gets 2,621 bytes of padding
// (52,428,800 / 20,000, truncated).
constexpr std::size_t kDataFileBytes = 50u * 1024 * 1024;

// A temporary drive C: and E: with a KWPlus over them, removed at exit.
class Machine {
 public:
  // root_ may be initialised from temp_ only because temp_ is declared before it. The copy loop in
  // CatalogueMachine builds the archive's host folder e/Kopie/ArchiwumKW by hand to match this
  // executablePath, so the two must change together.
  Machine() : root_(temp_.path()) {
    fs::create_directories(root_ / "c");
    fs::create_directories(root_ / "e");
    platform::DriveMap map;
    map.Map('C', root_ / "c");
    map.Map('E', root_ / "e");
    files_ = std::make_unique<platform::FileSystem>(std::move(map));
    kw::KWPlusSetup setup;
    setup.fs = files_.get();
    setup.executablePath = "E:\\Kopie\\ArchiwumKW.exe";
    setup.roamingAppDataFolder = "C:\\users\\jan\\AppData\\Roaming";
    setup.localAppDataFolder = "C:\\users\\jan\\AppData\\Local";
    model_ = std::make_unique<kw::KWPlus>(std::move(setup));
  }
  // model_ goes first because it was handed files_.get() and must not outlive it. The TempFolder,
  // holding both drives, is destroyed after both.
  ~Machine() {
    model_.reset();
    files_.reset();
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const fs::path& Root() const { return root_; }
  kw::KWPlus& Model() { return *model_; }

 private:
  kw::test::TempFolder temp_;
  fs::path root_;
  std::unique_ptr<platform::FileSystem> files_;
  std::unique_ptr<kw::KWPlus> model_;
};

std::string FolderName(int f) { return "Folder" + std::to_string(f); }
// The capitals in "Zdjecie_" and ".JPG" matter. DataFileMachine creates the files on disk as
// "zdjecie_N.jpg", so every reference differs in case from the host name.
std::string FileName(int i) { return "Zdjecie_" + std::to_string(i) + ".JPG"; }

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// 1,000 descriptors of 5,000 listed files each: one written by the model, then copied.
Machine& CatalogueMachine() {
  // Built once, on the first call, and kept to program exit. Each iteration and the closing checks
  // reuse the same files.
  static const std::unique_ptr<Machine> machine = [] {
    auto m = std::make_unique<Machine>();
    kw::KWPlus& model = m->Model();
    kw::KWPlusProjekt p;
    p.ID = "{00000000-0000-4000-8000-000000000000}";
    p.Plik = "C:\\Dane\\Rodzina.kw";
    p.Nazwa = "Kopia";
    p.Komentarz = "Zdjęcia rodzinne";
    // i % 500 gives 10 listed files per folder. The files are only listed with Exists set and are
    // never created on disk.
    for (int i = 0; i < kFilesPerDescriptor; ++i) {
      kw::KWPlusFile f;
      f.Path = "c:\\zdjęcia\\" + FolderName(i % kFolders) + "\\" + FileName(i);
      f.Type = "MULTIMEDIA";
      f.Exists = true;
      p.Files.push_back(f);
    }
    // Only {0} goes through the model. The other 999 are byte copies named {1}..{999}; d starts at
    // 1 because copy_file would throw on the existing {0}.
    model.WriteDescriptor(p, model.ArchiveFolder() + "{0}.kwbackup");
    const fs::path folder = m->Root() / "e" / "Kopie" / "ArchiwumKW";
    for (int d = 1; d < kDescriptors; ++d) {
      fs::copy_file(folder / "{0}.kwbackup", folder / ("{" + std::to_string(d) + "}.kwbackup"));
    }
    // The copies were made with std::filesystem, outside the model's FileSystem, so any listing it
    // cached before them is dropped.
    model.Fs().InvalidateCache();
    return m;
  }();
  return *machine;
}

// The main window's rebuild: clear, list the descriptors, load each ([Ogolne] only), sort.
void BM_LoadCatalogue(benchmark::State& state) {
  kw::KWPlus& model = CatalogueMachine().Model();
  // Declared outside the loop, so ListFiles receives the same vector on every iteration.
  std::vector<std::string> names;
  for (auto _ : state) {
    model.ClearCatalogue();
    model.ListFiles(model.ArchiveFolder(), names, model.DescriptorExt());
    for (const std::string& n : names) model.LoadCatalogueEntry(model.ArchiveFolder() + n);
    model.SortCatalogue(1, true);
    benchmark::DoNotOptimize(model.Count());
  }
  // Checked after all iterations. A missing or doubled descriptor makes Count() differ from 1,000.
  if (model.Count() != kDescriptors) state.SkipWithError("catalogue incomplete");
  // One descriptor read with its file list, for comparison with the [Ogolne]-only read.
  kw::KWPlusProjekt full;
  // Timed once, outside the state loop, so it does not count toward the iteration time. The
  // files_each counter should then read 5,000.
  const auto t0 = std::chrono::steady_clock::now();
  model.ReadDescriptor(full, model.ArchiveFolder() + "{0}.kwbackup", true);
  const double fullRead = Seconds(std::chrono::steady_clock::now() - t0);
  state.counters["descriptors"] = kDescriptors;
  state.counters["files_each"] = static_cast<double>(full.Files.size());
  state.counters["one_full_read_s"] = fullRead;
  // Reported beside the result only; nothing fails when the rebuild is slower.
  state.counters["goal_s"] = 0.5;
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond)->Iterations(5);

// 20,000 references to files in 500 folders, written in another letter case than on disk,
// padded with person records to 50 MB.
Machine& DataFileMachine() {
  static const std::unique_ptr<Machine> machine = [] {
    auto m = std::make_unique<Machine>();
    // The host folder is lowercase "zdjecia", while references spell it "ZDJECIA". Lookups must
    // therefore ignore case to find the files.
    for (int f = 0; f < kFolders; ++f) fs::create_directories(m->Root() / "c" / "zdjecia" / FolderName(f));
    // The first three bytes are the UTF-8 byte order mark. The reserve below keeps the 50 MB
    // string from reallocating while it grows.
    std::string text = "\xEF\xBB\xBF<KronikaWiekow>\n<Osoby Liczba=\"150000\">\n";
    text.reserve(kDataFileBytes + 4096);
    const std::string person =
        "<Osoba Imie=\"Jan\" Nazwisko=\"Kowalski\" Urodzony=\"1901-02-03\" Miejsce=\"Kraków\" "
        "Uwagi=\"Notatka o osobie, wpisana przez użytkownika.\"/>\n";
    const std::size_t fillerPerReference = (kDataFileBytes / kReferences);
    for (int i = 0; i < kReferences; ++i) {
      const int folder = i % kFolders;
      std::ofstream(m->Root() / "c" / "zdjecia" / FolderName(folder) / ("zdjecie_" + std::to_string(i) + ".jpg"));
      text += "<Multimedia Plik=\"C:\\ZDJECIA\\" + FolderName(folder) + "\\" + FileName(i) + "\"/>\n";
      // Padding is added until the text reaches (i + 1) × 2,621 bytes, so references are spread
      // evenly. The last target is 52,420,000, just under 50 MiB plus one person record and the
      // closing tags.
      const std::size_t target = static_cast<std::size_t>(i + 1) * fillerPerReference;
      while (text.size() < target) text += person;
    }
    text += "</Osoby>\n<Rodziny Liczba=\"40000\">\n</Rodziny>\n</KronikaWiekow>\n";
    fs::create_directories(m->Root() / "c" / "Dane");
    // Binary mode keeps each "\n" as a single byte, so the sizes built above are the sizes on
    // disk.
    std::ofstream(m->Root() / "c" / "Dane" / "Rodzina.kw", std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    // The file was written outside the model's FileSystem. The cache is dropped, then one untimed
    // read fills it, so the timed reads start warm.
    m->Model().Fs().InvalidateCache();
    m->Model().ReadDataFile("C:\\Dane\\Rodzina.kw");  // warm the page and listing caches
    return m;
  }();
  return *machine;
}

void BM_ReadDataFile(benchmark::State& state) {
  Machine& machine = DataFileMachine();
  kw::KWPlus& model = machine.Model();
  const fs::path host = machine.Root() / "c" / "Dane" / "Rodzina.kw";
  double readSeconds = 0, scanSeconds = 0;
  std::size_t scanned = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    model.ReadDataFile("C:\\Dane\\Rodzina.kw");
    const double read = Seconds(std::chrono::steady_clock::now() - t0);
    readSeconds += read;
    // With UseManualTime only this read is reported per iteration. The bare scan below is timed
    // separately and kept out of it.
    state.SetIterationTime(read);

    // The bare scan: load the same bytes, make the text, find the references; no lookups.
    t0 = std::chrono::steady_clock::now();
    std::ifstream in(host, std::ios::binary);
    // The buffer is sized from the host file and filled in one read, as the model's own read must
    // also load every byte.
    std::string bytes(static_cast<std::size_t>(fs::file_size(host)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    scanned = 0;
    kw::ScanFileReferences(kw::DataFileText(bytes), "bench", [&](std::string_view) { ++scanned; });
    scanSeconds += Seconds(std::chrono::steady_clock::now() - t0);
  }
  std::size_t found = 0;
  for (const kw::KWPlusFile& f : model.Current.Files) found += f.Exists ? 1 : 0;
  // Among the model's files, one existing entry beyond the 20,000 references is expected. The bare
  // scan must count exactly the references.
  if (found != kReferences + 1 || scanned != kReferences) state.SkipWithError("references lost");
  state.counters["references"] = kReferences;
  state.counters["MB"] = static_cast<double>(fs::file_size(host)) / 1048576.0;
  state.counters["bare_scan_s"] = scanSeconds / static_cast<double>(state.iterations());
  // Ratio of totals over all iterations. For example, 3.0 means the full read took three times the
  // bare scan.
  state.counters["read_to_scan"] = readSeconds / scanSeconds;
  state.counters["goal_s"] = 2.0;
}
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
