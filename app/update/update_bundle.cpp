/*
 * Derives the stick's paths from the launcher path, picks which of the two program folders is in
 * use, unpacks a release ZIP into the spare place after vetting every member, and tidies what an
 * interrupted update left. BundlePathsFor feeds every other call: first and second are bare names
 * joined through Folder() and swapped through Other(), while current, download, trial and lock are
 * full paths. SwitchBundle writes the name that ActiveBundle reads back, and SettleBundleLeftovers
 * builds on ActiveBundle and IsCompleteBundle. Stick paths use backslashes; archive member names
 * use slashes.
 */
#include "app/update/update_bundle.h"

#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include "app/update/update_trial.h"
#include "engine/zip_archiver.h"
#include "platform/case_fold.h"

namespace kw::update {

namespace {

// Cuts the extension only when its dot lies after the last backslash: "E:\ArchiwumKW-Linux.sh"
// gives "E:\ArchiwumKW-Linux", while "E:\a.b\run" has its only dot in a folder name and comes back
// whole.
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

// With "E:\ArchiwumKW-Linux.sh", root is "E:\" with its backslash kept so Folder can append a
// name, and first is "ArchiwumKW-Linux". A path with no backslash gives an empty root and the
// whole stem as first.
BundlePaths BundlePathsFor(const std::string& launcherPath) {
  const std::string stem = Stem(launcherPath);
  const std::size_t slash = stem.find_last_of('\\');
  BundlePaths p;
  p.launcher = launcherPath;
  p.root = slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
  p.first = slash == std::string::npos ? stem : stem.substr(slash + 1);
  p.second = p.first + ".2";
  p.current = stem + ".current";
  p.download = stem + ".update";
  p.trial = stem + ".trial";
  p.lock = stem + ".lock";
  return p;
}

bool IsCompleteBundle(platform::FileSystem& fs, const std::string& folder) {
  return fs.FileExists(folder + "\\bin\\ArchiwumKW");
}

bool IsBundleLauncher(platform::FileSystem& fs, const std::string& exePath) {
  if (!exePath.ends_with(".sh") || !fs.FileExists(exePath)) return false;
  const BundlePaths paths = BundlePathsFor(exePath);
  return fs.DirectoryExists(paths.Folder(paths.first)) ||
         fs.DirectoryExists(paths.Folder(paths.second));
}

// Only the first line of the current file counts, and only an exact match with the second name
// selects it; any other text, or no file, means the first. If the file names ".2" but only the
// first folder holds bin\ArchiwumKW, the first is returned. If neither folder is complete, the
// named one is returned.
std::string ActiveBundle(platform::FileSystem& fs, const BundlePaths& paths) {
  std::string named = paths.first;
  if (const std::optional<std::string> text = ReadTrialMarker(fs, paths.current)) {
    const std::string line = text->substr(0, text->find('\n'));
    if (line == paths.second) named = paths.second;
  }
  if (!IsCompleteBundle(fs, paths.Folder(named)) &&
      IsCompleteBundle(fs, paths.Folder(paths.Other(named)))) {
    return paths.Other(named);
  }
  return named;
}

bool SwitchBundle(platform::FileSystem& fs, const BundlePaths& paths, const std::string& name) {
  return WriteTrialMarker(fs, paths.current, name + "\n");
}

// Errors of remove_all are ignored and success is judged afterwards with symlink_status, which
// does not follow links, so even a dangling link left at the path counts as failure.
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

// "bin/ArchiwumKW" splits into "bin" and "ArchiwumKW", both accepted, so "" comes back. "bin//x"
// has an empty component and "a /x" one ending in a space, so both are refused. Only one trailing
// slash is dropped, and the length limit applies after that.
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

namespace {

// Names that differ only in letter case are one file on a stick (FAT folds case, and so do
// our paths), so the folder would not hold what the archive lists: a second spelling of a
// folder or a file, or a file listed twice, is a problem.
std::string CaseClash(std::map<std::string, std::string>& spellings, std::string_view name) {
  const bool folder = name.ends_with('/');
  if (folder) name.remove_suffix(1);
  // Each prefix ending at a slash, then the whole name, is stored under its folded key with its
  // first spelling. After "bin/a", the name "Bin/b" clashes at prefix "Bin", and "bin/a" listed
  // again clashes as a whole file. The folder entry "bin/" finds the same spelling and, being a
  // folder, passes.
  for (std::size_t end = name.find('/');; end = name.find('/', end + 1)) {
    const std::string_view path = name.substr(0, end);
    const bool whole = end == std::string_view::npos;
    const auto [it, added] = spellings.emplace(platform::FoldCase(path), std::string(path));
    if (!added && (it->second != path || (whole && !folder))) {
      return "powtórzona nazwa lub nazwy różniące się tylko wielkością liter";
    }
    if (whole) return {};
  }
}

}  // namespace

UnpackOutcome UnpackBundle(platform::FileSystem& fs, const std::string& zipPath,
                           const std::string& target, const UnpackLimits& limits,
                           kw::PipelineFace& face) {
  UnpackOutcome out;
  // refuse returns a copy of out with only reason set. It is used only before target is created,
  // so nothing needs removing.
  const auto refuse = [&](const std::string& why) {
    out.reason = "Archiwum nowej wersji jest nieprawidłowe: " + why + ".";
    return out;
  };
  if (fs.DirectoryExists(target) || fs.FileExists(target) || fs.IsSymbolicLink(target)) {
    return refuse("folder " + target + " już istnieje");
  }
  engine::TZipArchiver zip;
  zip.FileSystem = &fs;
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
    std::map<std::string, std::string> spellings;
    engine::TZAArchiveItem item;
    for (bool more = zip.FindFirst("*.*", item); more; more = zip.FindNext(item)) {
      // Backslashes become slashes before any check, so a backslash in a stored name acts as a
      // separator rather than counting as a forbidden character.
      std::string name = item.StoredPath + item.FileName;
      for (char& c : name) {
        if (c == '\\') c = '/';
      }
      if (const std::string problem = MemberNameProblem(name, limits); !problem.empty()) {
        return refuse(problem + " \"" + name + "\"");
      }
      if (const std::string clash = CaseClash(spellings, name); !clash.empty()) {
        return refuse(clash + " \"" + name + "\"");
      }
      // Type 0 means no Unix type was recorded and is accepted, as are regular files and folders;
      // every other type, such as a link or a device, is refused.
      const std::uint32_t type = (item.ExternalAttributes >> 16) & kTypeMask;
      if (type != 0 && type != kRegular && type != kFolder) {
        return refuse("\"" + name + "\" jest dowiązaniem lub plikiem specjalnym");
      }
      if (item.Encrypted) return refuse("\"" + name + "\" jest zaszyfrowany");
      if (item.UncompressedSize < 0) return refuse("\"" + name + "\" ma błędny rozmiar");
      total += static_cast<std::uint64_t>(item.UncompressedSize);
      // The count is raised before the test, so with maxEntries 20000 the 20001st member is
      // refused; the total is tested after each member's size is added.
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
  // A stop wins over any failure and leaves reason empty. Success also needs no recorded failure
  // and the program file present after extraction.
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

// Suppose the current file names the second folder, which is incomplete, while the first is
// complete. Then active is the first. A trial marker naming the second, and not saying restored,
// is deleted. With no marker left, the second folder and the download are removed. Finally the
// current file is rewritten to name the first.
void SettleBundleLeftovers(platform::FileSystem& fs, const BundlePaths& paths) {
  const std::string active = ActiveBundle(fs, paths);
  if (!IsCompleteBundle(fs, paths.Folder(active))) return;  // someone else's mess: untouched
  if (const std::optional<std::string> marker = ReadTrialMarker(fs, paths.trial)) {
    // The marker names the folder on trial; when that is not the one in use the switch
    // never happened (or the launcher already switched back and says so in the marker).
    if (TrialMarkerValue(*marker, "folder") != active &&
        TrialMarkerValue(*marker, "uruchomienia") != "przywrocona") {
      (void)fs.DeleteFile(paths.trial);
    }
  }
  if (!fs.FileExists(paths.trial)) {
    const std::string spare = paths.Folder(paths.Other(active));
    if (fs.DirectoryExists(spare) || fs.IsSymbolicLink(spare)) (void)RemoveTree(fs, spare);
    if (fs.FileExists(paths.download) || fs.IsSymbolicLink(paths.download)) {
      (void)fs.DeleteFile(paths.download);
    }
  }
  // The current file names the folder the launcher starts (a missing one means the first).
  const bool named = fs.FileExists(paths.current);
  // With no current file and the first folder active there is nothing to write, since a missing
  // file already means the first. Otherwise the file is rewritten only when its text differs from
  // the active name plus a newline.
  if ((named || active != paths.first) &&
      ReadTrialMarker(fs, paths.current).value_or("") != active + "\n") {
    (void)SwitchBundle(fs, paths, active);
  }
}

}  // namespace kw::update
