#include "app/update/update_bundle.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/za_exception.h"
#include "engine/zip_archiver.h"

namespace kw::update {

namespace {

std::string Stem(const std::string& launcherPath) {
  const std::size_t slash = launcherPath.find_last_of('\\');
  const std::size_t dot = launcherPath.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    return launcherPath.substr(0, dot);
  }
  return launcherPath;
}

bool IsForbiddenInName(unsigned char c) {
  // Control characters and what FAT or Windows refuse in a name; "\" would be a separator.
  return c < 0x20 || c == 0x7f || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
         c == '<' || c == '>' || c == '|';
}

// Unix file types in the high half of a member's external attributes.
constexpr std::uint32_t kTypeMask = 0170000, kRegular = 0100000, kFolder = 0040000;

}  // namespace

BundlePaths BundlePathsFor(const std::string& launcherPath) {
  const std::string stem = Stem(launcherPath);
  return {launcherPath,      stem,           stem + ".new",  stem + ".old",
          stem + ".failed",  stem + ".update", stem + ".trial"};
}

bool IsCompleteBundle(platform::FileSystem& fs, const std::string& folder) {
  return fs.FileExists(folder + "\\bin\\ArchiwumKW");
}

bool IsBundleLauncher(platform::FileSystem& fs, const std::string& exePath) {
  if (!exePath.ends_with(".sh") || !fs.FileExists(exePath)) return false;
  const BundlePaths paths = BundlePathsFor(exePath);
  // The program folder may be missing for a moment while an update switches folders.
  return fs.DirectoryExists(paths.folder) || fs.DirectoryExists(paths.oldFolder) ||
         fs.DirectoryExists(paths.newFolder);
}

bool RemoveTree(platform::FileSystem& fs, const std::string& path) {
  const auto host = fs.ToHost(path);
  if (!host) return false;
  std::error_code ec;
  // remove_all removes a link itself and never what it points to.
  std::filesystem::remove_all(*host, ec);
  fs.InvalidateCache();
  return std::filesystem::symlink_status(*host, ec).type() ==
         std::filesystem::file_type::not_found;
}

std::string MemberNameProblem(std::string_view name, const UnpackLimits& limits) {
  if (name.ends_with('/')) name.remove_suffix(1);  // a folder of the archive
  if (name.empty()) return "pusta nazwa";
  if (name.size() > limits.maxPathBytes) return "zbyt długa nazwa";
  if (name.front() == '/') return "ścieżka bezwzględna";
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return "niedozwolona ścieżka";
    if (part.back() == '.' || part.back() == ' ') return "niedozwolona nazwa";
    for (const char c : part) {
      if (IsForbiddenInName(static_cast<unsigned char>(c))) return "niedozwolony znak w nazwie";
    }
    start = end + 1;
  }
  return {};
}

UnpackOutcome UnpackBundle(platform::FileSystem& fs, const std::string& zipPath,
                           const std::string& target, const UnpackLimits& limits,
                           kw::PipelineFace& face) {
  UnpackOutcome out;
  const auto refuse = [&](const std::string& why) {
    out.reason = "Archiwum nowej wersji jest nieprawidłowe: " + why + ".";
    return out;
  };
  if (fs.DirectoryExists(target) || fs.FileExists(target) || fs.IsSymbolicLink(target)) {
    return refuse("folder " + target + " już istnieje");
  }
  // The engine reaches files through the default file system: this one, for its drive map.
  const platform::ScopedDefaultFileSystem useThis(fs);
  engine::TZipArchiver zip;
  zip.FileName = zipPath;
  zip.Options.OEMFileNames = false;
  zip.Options.OverwriteMode = engine::omNever;
  zip.Options.Recurse = true;
  zip.Options.FlushBuffers = true;
  zip.Options.SetAttributes = false;  // FAT keeps none; the launcher needs none
  std::string failure;
  zip.OnProcessFileFailure = [&](engine::TZABaseArchiver*, const std::string& name,
                                 engine::TZAProcessOperation, int, int,
                                 const std::string& message, engine::TZAAction& action) {
    if (failure.empty()) failure = name + ": " + message;
    action = engine::fxaAbort;
  };
  zip.OnFileProgress = [&](engine::TZABaseArchiver*, const std::string&, double,
                           engine::TZAProcessOperation, engine::TZAProgressPhase, bool& cancel) {
    if (face.ShouldStop()) cancel = true;
  };
  try {
    zip.OpenArchive(engine::TZipArchiver::kModeRead);
    // Every member is vetted before the first byte is written.
    std::uint64_t total = 0;
    std::uint32_t entries = 0;
    bool hasProgram = false;
    engine::TZAArchiveItem item;
    for (bool more = zip.FindFirst("*.*", item); more; more = zip.FindNext(item)) {
      std::string name = item.StoredPath + item.FileName;
      for (char& c : name) {
        if (c == '\\') c = '/';
      }
      if (const std::string problem = MemberNameProblem(name, limits); !problem.empty()) {
        return refuse(problem + " \"" + name + "\"");
      }
      const std::uint32_t type = (item.ExternalAttributes >> 16) & kTypeMask;
      if (type != 0 && type != kRegular && type != kFolder) {
        return refuse("\"" + name + "\" jest dowiązaniem lub plikiem specjalnym");
      }
      if (item.Encrypted) return refuse("\"" + name + "\" jest zaszyfrowany");
      if (item.UncompressedSize < 0) return refuse("\"" + name + "\" ma błędny rozmiar");
      total += static_cast<std::uint64_t>(item.UncompressedSize);
      if (++entries > limits.maxEntries || total > limits.maxTotalBytes) {
        return refuse("zbyt wiele lub zbyt duże pliki");
      }
      if (name == "bin/ArchiwumKW") hasProgram = true;
    }
    if (!hasProgram) return refuse("brak programu bin/ArchiwumKW");
    if (!fs.CreateDirectories(target)) {
      out.reason = "Nie można utworzyć folderu " + target + ".";
      return out;
    }
    zip.BaseDir = target;
    face.Status("Rozpakowywanie nowej wersji...");
    zip.ExtractFiles("*.*");
    zip.CloseArchive();
  } catch (const std::exception& e) {
    if (failure.empty()) failure = e.what();
  }
  if (zip.Cancelled() || face.ShouldStop()) {
    out.stopped = true;
  } else if (failure.empty() && IsCompleteBundle(fs, target)) {
    out.ok = true;
    return out;
  }
  (void)RemoveTree(fs, target);
  if (!out.stopped) {
    out.reason = "Nie można rozpakować nowej wersji programu" +
                 (failure.empty() ? std::string(".") : " (" + failure + ").");
  }
  return out;
}

bool SettleBundleLeftovers(platform::FileSystem& fs, const BundlePaths& paths) {
  bool changed = false;
  const bool trial = fs.FileExists(paths.trial);
  if (!fs.DirectoryExists(paths.folder)) {
    // Killed between the switch's renames (or the way back's): a complete program goes back
    // in place. A new bundle counts only once it passed its trial run, which the marker says.
    if (trial && IsCompleteBundle(fs, paths.newFolder) && fs.DirectoryExists(paths.oldFolder)) {
      changed |= fs.MoveFile(paths.newFolder, paths.folder);
    } else if (IsCompleteBundle(fs, paths.oldFolder)) {
      changed |= fs.MoveFile(paths.oldFolder, paths.folder);
    }
  }
  if (!IsCompleteBundle(fs, paths.folder)) return changed;  // someone else's mess: untouched
  if (fs.DirectoryExists(paths.newFolder) || fs.IsSymbolicLink(paths.newFolder)) {
    // Unfinished, refused, or tried but never switched in: the marker of its trial goes
    // first, so no later start takes the folder for a switch under way.
    if (trial && !fs.DirectoryExists(paths.oldFolder)) (void)fs.DeleteFile(paths.trial);
    changed |= RemoveTree(fs, paths.newFolder);
  }
  if (fs.DirectoryExists(paths.failedFolder) || fs.IsSymbolicLink(paths.failedFolder)) {
    changed |= RemoveTree(fs, paths.failedFolder);
  }
  if (!fs.FileExists(paths.trial) &&
      (fs.DirectoryExists(paths.oldFolder) || fs.IsSymbolicLink(paths.oldFolder))) {
    changed |= RemoveTree(fs, paths.oldFolder);  // a confirmed trial's removal, interrupted
  }
  if (fs.FileExists(paths.download) || fs.IsSymbolicLink(paths.download)) {
    changed |= fs.DeleteFile(paths.download);
  }
  return changed;
}

}  // namespace kw::update
