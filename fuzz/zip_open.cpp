// Opens arbitrary bytes as an archive, lists every member, tests each one into a
// discarding stream and extracts them into a sandbox folder; then adds a file to the same
// bytes and checks the commit. Damaged input must end in EZAExceptions or a rebuilt
// directory: never a crash, a hang or unbounded memory; and an add that reports success
// must leave an archive that lists the new member and passes the test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/zip_archiver.h"
#include "platform/file_system.h"

namespace {

// TMPDIR when set (scripts/fuzz.sh gives each run a folder of its own and removes it: the
// fuzzer's exit skips the sandbox's destructor), else a RAM-backed folder when the system
// has one: every input extracts files and commits through a tail file, and a disk would
// set the pace.
std::filesystem::path ScratchRoot() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

// Drive T: mapped to a temporary folder with one source file, for the whole run.
class Sandbox {
 public:
  Sandbox() {
    std::string tmpl = (ScratchRoot() / "kwfuzzXXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    host_ = tmpl;
    std::ofstream(host_ / "src.txt") << "zawartość dodana przez fuzzer\n";
    platform::DriveMap map;
    map.Map('T', host_);
    fs_ = std::make_unique<platform::FileSystem>(map);
    scope_ = std::make_unique<platform::ScopedDefaultFileSystem>(*fs_);
  }
  ~Sandbox() {
    scope_.reset();
    std::error_code ec;
    std::filesystem::remove_all(host_, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  void ClearOutput() {
    std::error_code ec;
    std::filesystem::remove_all(host_ / "out", ec);
    fs_->InvalidateCache();
  }

 private:
  std::filesystem::path host_;
  std::unique_ptr<platform::FileSystem> fs_;
  std::unique_ptr<platform::ScopedDefaultFileSystem> scope_;
};

// The caller's memory stream, lent to an archiver that would otherwise own it.
class Borrowed final : public engine::ByteStream {
 public:
  explicit Borrowed(engine::MemoryStream& s) : s_(s) {}
  std::size_t Read(std::span<std::uint8_t> b) override { return s_.Read(b); }
  void Write(std::span<const std::uint8_t> d) override { s_.Write(d); }
  void Seek(std::uint64_t p) override { s_.Seek(p); }
  std::uint64_t Position() const override { return s_.Position(); }
  std::uint64_t Size() const override { return s_.Size(); }
  void Truncate(std::uint64_t n) override { s_.Truncate(n); }

 private:
  engine::MemoryStream& s_;
};

// No flushes (they test nothing in the archive's bytes and cost a system call each), the
// commit's tail file in the sandbox.
void Quiet(engine::TZipArchiver& zip) {
  zip.Options.FlushBuffers = false;
  zip.TempDir = "T:\\";
  zip.Options.Recurse = true;
  zip.Options.StorePath = engine::spNoPath;
  zip.Options.OverwriteMode = engine::omAlways;
  zip.SetPassword("pw");
  zip.OnPassword = [](engine::TZABaseArchiver*, const std::string&, std::string&, bool& skip) {
    skip = true;
  };
  zip.OnProcessFileFailure = [](engine::TZABaseArchiver*, const std::string&,
                                engine::TZAProcessOperation, int, int, const std::string&,
                                engine::TZAAction& action) { action = engine::fxaIgnore; };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Sandbox sandbox;
  const std::vector<std::uint8_t> input(data, data + size);
  bool opened = false;
  bool extracted = false;
  try {
    engine::TZipArchiver zip("Fuzz");
    Quiet(zip);
    zip.OpenArchive(std::make_unique<engine::MemoryStream>(input),
                    engine::TZipArchiver::kModeRead);
    opened = true;
    engine::TZAArchiveItem item;
    for (bool f = zip.FindFirst("*.*", item); f; f = zip.FindNext(item)) {
    }
    (void)zip.FileCount();
    // Extraction writes files only for an archive with a member that passes the test: the
    // many inputs without one would only repeat the test's failures at a file's cost.
    if (zip.TestFiles("*.*") > 0) {
      extracted = true;
      zip.BaseDir = "T:\\out";
      zip.ExtractFiles("*.*");
    }
    zip.CloseArchive();
  } catch (const engine::EZAException&) {
  }
  if (extracted) sandbox.ClearOutput();
  // Bytes that do not open for reading do not open for writing either (only an empty file
  // becomes a new archive).
  if (!opened && !input.empty()) return 0;

  // The commit on top of whatever the bytes hold.
  engine::MemoryStream file(input);
  int before = 0;
  try {
    engine::TZipArchiver zip("Fuzz");
    Quiet(zip);
    zip.OpenArchive(std::make_unique<Borrowed>(file),
                    engine::TZipArchiver::kModeReadWriteDenyWrite);
    before = zip.Directory()->Current.Count();
    zip.AddFiles("T:\\src.txt");
    zip.CloseArchive();
  } catch (const engine::EZAException&) {
    return 0;  // refused: nothing to check
  }
  engine::TZipArchiver check("Fuzz");
  Quiet(check);
  try {
    check.OpenArchive(std::make_unique<Borrowed>(file), engine::TZipArchiver::kModeRead);
  } catch (const engine::EZAException&) {
    std::abort();  // a commit that succeeded left no archive
  }
  engine::TZAArchiveItem added;
  if (!check.FindFirst("src.txt", added)) std::abort();
  if (check.TestFiles("src.txt") != 1) std::abort();
  if (check.Directory()->Current.Count() < before) std::abort();
  return 0;
}
