#include "pipeline/stick_leftovers.h"

#include <algorithm>
#include <vector>

#include "platform/file_lock.h"

namespace kw {
namespace {

constexpr std::string_view kOurs = "~kw";
constexpr std::string_view kTemporary = ".tmp";
constexpr std::string_view kPending = ".pending.tmp";
// Names of earlier versions: the copy on its way and the temporaries of replaced files.
constexpr std::string_view kOldPartialExt = ".kwpart";
constexpr std::string_view kOldTemporary = ".kwtmp-";
constexpr const char* kOldTempArchive = "archiwumTemp.zip";

// The archive ID a pending mark names, when it is one the build could have written (a plain
// file name: nothing that leads out of files\).
std::string PendingId(std::string_view name) {
  // "~kwABC.pending.tmp" gives "ABC". An empty ID, "." or "..", or any path or wildcard character
  // gives "", so files + id + ".zip" cannot name a file outside files\.
  if (!name.starts_with(kOurs) || !name.ends_with(kPending)) return {};
  std::string_view id = name.substr(kOurs.size(), name.size() - kOurs.size() - kPending.size());
  if (id.empty() || id == "." || id == ".." ||
      id.find_first_of("\\/:*?\"<>|") != std::string_view::npos) {
    return {};
  }
  return std::string(id);
}

// Also true for pending marks and for PartialCopyName's names, since both start with "~kw" and end
// with ".tmp".
bool IsOurTemporary(std::string_view name) {
  return (name.starts_with(kOurs) && name.ends_with(kTemporary)) ||
         name.starts_with(kOldTemporary) || name.ends_with(kOldPartialExt);
}

// The folder is joined to "*" and to names without a separator, so it must already end in one;
// subfolders are skipped.
std::vector<std::string> FileNames(const platform::FileSystem& fs, const std::string& folder) {
  std::vector<std::string> names;
  for (const platform::FileInfo& e : fs.FindFiles(folder + "*")) {
    if ((e.attributes & platform::kAttrDirectory) == 0) names.push_back(e.name);
  }
  return names;
}

}  // namespace

std::string PartialCopyName(std::string_view archiveId) {
  return std::string(kOurs) + std::string(archiveId) + ".zip" + std::string(kTemporary);
}

std::string PendingMarkName(std::string_view archiveId) {
  return std::string(kOurs) + std::string(archiveId) + std::string(kPending);
}

int RemoveStickLeftovers(KWPlus& model) {
  platform::FileSystem& fs = model.Fs();
  fs.InvalidateCache();
  int removed = 0;
  const std::string files = model.FilesFolder();
  // Archives without their row first: their marks go only once they are gone.
  std::vector<std::string> kept;
  for (const std::string& name : FileNames(fs, files)) {
    const std::string id = PendingId(name);
    if (id.empty()) continue;
    const std::string archive = files + id + ".zip";
    const bool described = fs.FileExists(model.ArchiveFolder() + id + "." + model.DescriptorExt());
    // A described archive stays. Its mark is then removed in the second pass as a plain temporary.
    if (!described && fs.FileExists(archive)) {
      if (!fs.DeleteFile(archive)) {
        kept.push_back(name);
        continue;
      }
      ++removed;
    }
  }
  for (const std::string& folder : {model.ArchiveFolder(), files}) {
    for (const std::string& name : FileNames(fs, folder)) {
      if (!IsOurTemporary(name) || std::find(kept.begin(), kept.end(), name) != kept.end()) {
        continue;
      }
      if (fs.DeleteFile(folder + name)) ++removed;
    }
  }
  return removed;
}

int RemoveTempArchiveLeftovers(KWPlus& model) {
  platform::FileSystem& fs = model.Fs();
  const std::string folder = model.TempFolder();
  int removed = 0;
  for (const std::string& name : FileNames(fs, folder)) {
    // A current name is the prefix, exactly six characters and the suffix, 23 characters in all,
    // such as "archiwumTemp-a1b2c3.zip". DeleteIfUnlocked leaves one whose build still holds it.
    const bool ours = name == kOldTempArchive ||
                      (name.starts_with(kTempArchivePrefix) && name.ends_with(kTempArchiveSuffix) &&
                       name.size() == std::string_view(kTempArchivePrefix).size() + 6 +
                                          std::string_view(kTempArchiveSuffix).size());
    if (ours && platform::DeleteIfUnlocked(fs, folder + name)) ++removed;
  }
  return removed;
}

}  // namespace kw
