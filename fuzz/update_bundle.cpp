// A stick bundle release on arbitrary bytes: unpacked into a sandbox, it either lands whole
// in its new folder (regular files and folders only, the program among them) or leaves
// nothing; it never writes beside the folder, never a link, never crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/update/update_bundle.h"
#include "pipeline/face.h"
#include "platform/file_system.h"

namespace {

namespace fs = std::filesystem;

fs::path ScratchRoot() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

class QuietFace final : public kw::PipelineFace {
 public:
  void Log(const std::string&) override {}
  void Progress(std::int64_t, std::int64_t) override {}
  bool ShouldStop() override { return false; }
  kw::Answer Ask(const kw::Question&) override { return kw::Answer::kCancel; }
  void Notify(const std::string&, kw::NoticeKind) override {}
};

// Drive T: mapped to a temporary folder: the release and the stick's root in "stick".
class Sandbox {
 public:
  Sandbox() {
    std::string tmpl = (ScratchRoot() / "kwfuzzXXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    host_ = tmpl;
    platform::DriveMap map;
    map.Map('T', host_);
    fs_ = std::make_unique<platform::FileSystem>(map);
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(host_, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  const fs::path& host() const { return host_; }
  platform::FileSystem& files() { return *fs_; }

 private:
  fs::path host_;
  std::unique_ptr<platform::FileSystem> fs_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Sandbox sandbox;
  std::error_code ec;
  fs::remove_all(sandbox.host() / "stick", ec);
  fs::create_directories(sandbox.host() / "stick", ec);
  {
    std::ofstream out(sandbox.host() / "release.zip", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  sandbox.files().InvalidateCache();
  QuietFace face;
  kw::update::UnpackLimits limits;
  limits.maxTotalBytes = 16 * 1024 * 1024;
  const kw::update::UnpackOutcome out = kw::update::UnpackBundle(
      sandbox.files(), "T:\\release.zip", "T:\\stick\\ArchiwumKW-Linux.new", limits, face);

  // Nothing but the new folder in the stick's root, and that only when unpacked whole.
  std::size_t besides = 0;
  for (const auto& entry : fs::directory_iterator(sandbox.host() / "stick", ec)) {
    if (entry.path().filename() != "ArchiwumKW-Linux.new") ++besides;
  }
  const fs::path folder = sandbox.host() / "stick" / "ArchiwumKW-Linux.new";
  if (besides != 0 || out.ok != fs::exists(folder, ec)) std::abort();
  if (out.ok) {
    if (!fs::is_regular_file(folder / "bin" / "ArchiwumKW", ec)) std::abort();
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
      const fs::file_status st = entry.symlink_status(ec);
      if (!fs::is_regular_file(st) && !fs::is_directory(st)) std::abort();
    }
  } else if (out.reason.empty()) {
    std::abort();
  }
  return 0;
}
