// AddFiles: finding the source files by mask and attributes and queueing each one as a
// member; the commit behind it is in za_commit.cpp.
#include <algorithm>

#include "engine/za_lock.h"
#include "engine/zip_archiver.h"
#include "engine/zip_names.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/file_system.h"

namespace engine {

// Walks the file system for one AddFiles call and turns each qualifying, non-excluded file or
// folder into a record in the archiver's current directory. Run must come first, because it sets
// base_, which StoredName later strips for relative paths.
class AddQueue {
 public:
  AddQueue(TZABaseArchiver& a, std::vector<std::string> exclusions, int searchAttr)
      : a_(a), fs_(a.Files()), exclusions_(std::move(exclusions)),
        searchAttr_(searchAttr) {}

  // The base is resolved before anything is queued. A relative mask is joined to it, and the mask
  // is listed rather than stat'ed when it was joined or holds wildcards. For example, "a.txt" with
  // base "C:\w" becomes "C:\w\a.txt" and is listed; a plain absolute "C:\w\a.txt" is only stat'ed.
  void Run(const std::string& mask) {
    base_ = ResolveBase();
    std::string resolved = IsAbsolute(mask) ? mask : JoinPath(base_, mask);
    Search(resolved, resolved != mask || HasWildcards(mask), true);
  }

 private:
  // A colon anywhere counts as a drive, so "C:x" is absolute. Two leading backslashes or slashes
  // count as a server path.
  static bool IsAbsolute(std::string_view p) {
    return p.find(':') != std::string_view::npos || p.starts_with("\\\\") || p.starts_with("//");
  }
  // A backslash is added only when the folder does not already end in a separator, so "C:\w" + "a"
  // and "C:\w\" + "a" both give "C:\w\a". An empty folder returns the name unchanged.
  static std::string JoinPath(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string out = folder;
    if (out.back() != '\\' && out.back() != '/') out += '\\';
    out += name;
    return out;
  }

  // BaseDir holding a colon is used as is, and an empty one means the work folder. Otherwise it is
  // tried under the work folder and kept there only if that folder exists; if not, BaseDir is
  // returned unchanged.
  std::string ResolveBase() {
    const std::string work = a_.ResolvedWorkDir();
    const std::string& base = a_.BaseDir;
    if (base.find(':') != std::string::npos) return base;
    if (base.empty()) return work;
    std::string candidate = JoinPath(work, base);
    if (fs_.DirectoryExists(candidate)) return candidate;
    return base;
  }

  // The directory bit is dropped from the requested attributes, and a file passes if it shares any
  // remaining bit. A file with no attributes at all passes only when archive, read-only, hidden
  // and system are all requested.
  bool Qualifies(std::uint32_t attr) const {
    const std::uint32_t set = static_cast<std::uint32_t>(searchAttr_) & ~kFaDirectory;
    if ((attr & set) != 0) return true;
    constexpr std::uint32_t kPlain = kFaArchive | kFaReadOnly | kFaHidden | kFaSysFile;
    return attr == 0 && (set & kPlain) == kPlain;
  }

  // A mask with no folder part is matched against the name alone, so "*.tmp" excludes
  // "C:\w\x.tmp". A mask with a folder part is matched against the whole path. Empty masks are
  // skipped.
  bool Excluded(const std::string& path) const {
    for (const std::string& mask : exclusions_) {
      if (mask.empty()) continue;
      if (FolderPart(mask).empty()) {
        if (MaskMatches(NamePart(path), mask)) return true;
      } else if (MaskMatches(path, mask)) {
        return true;
      }
    }
    return false;
  }

  // The first pass queues matching files only, never folders, either from a listing or from a
  // single Stat. The second pass lists the subfolders of the mask's folder and recurses with
  // enumerate set and top cleared.
  void Search(const std::string& resolvedMask, bool enumerate, bool top) {
    const std::string folder(FolderPart(resolvedMask));
    const std::string namePart(NamePart(resolvedMask));
    if (enumerate) {
      for (const platform::FileInfo& e : fs_.FindFiles(resolvedMask)) {
        if (e.name == "." || e.name == ".." || (e.attributes & kFaDirectory)) continue;
        if (Qualifies(e.attributes)) Take(folder + e.name, e, false);
      }
    } else if (auto info = fs_.Stat(resolvedMask)) {
      if (!(info->attributes & kFaDirectory) && Qualifies(info->attributes)) {
        Take(resolvedMask, *info, false);
      }
    }
    const bool folderBit = (searchAttr_ & kFaDirectory) != 0;
    const bool wild = HasWildcards(namePart);
    // Subfolders matter only when one may be queued or searched: skipping the listing
    // otherwise keeps one AddFiles per file from reading the whole folder every time.
    const bool mayQueueFolder =
        folderBit && (wild || (top && fs_.DirectoryExists(resolvedMask)));
    // Leaves unless recursion applies (Recurse with a wildcard name, or any level below the top)
    // or a folder may be queued. A top-level mask without wildcards and without the folder bit
    // never lists subfolders, even with Recurse.
    if (!(a_.Options.Recurse && (wild || !top)) && !mayQueueFolder) return;
    for (const platform::FileInfo& e : fs_.FindFiles(folder + "*")) {
      if (e.name == "." || e.name == ".." || !(e.attributes & kFaDirectory)) continue;
      const std::string sub = folder + e.name;
      if (Excluded(sub)) continue;
      // A matching subfolder is queued as a folder member, then searched with the same wildcard
      // name. When the mask named the folder itself, it is searched with "*", so the folder's
      // whole contents follow it.
      if (folderBit && MaskMatches(sub, resolvedMask)) {
        Take(sub, e, true);
        Search(sub + "\\" + (wild ? namePart : std::string("*")), true, false);
      } else if (a_.Options.Recurse && (wild || !top)) {
        Search(sub + "\\" + namePart, true, false);
      }
    }
  }

  // Files reach the exclusion check here. Subfolders were already checked in Search, so for them
  // this check repeats.
  void Take(const std::string& path, const platform::FileInfo& info, bool isFolder) {
    if (Excluded(path)) return;
    Queue(path, info, isFolder);
  }

  // Trailing separators and one trailing dot are removed before the StorePath choice. With
  // spRelativePath, base "C:\w" and path "C:\W\d\a.txt" give "d\a.txt" because the prefix compare
  // ignores case; the result is "d/a.txt". A path outside the base is kept whole and then loses
  // its drive.
  std::string StoredName(std::string path, bool isFolder) const {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    if (!path.empty() && path.back() == '.') path.pop_back();
    std::string name;
    switch (a_.Options.StorePath) {
      case spNoPath:
        name = std::string(NamePart(path));
        break;
      case spRelativePath: {
        std::string prefix = base_;
        if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
        if (!prefix.empty() && path.size() > prefix.size() &&
            LowerName(path.substr(0, prefix.size())) == LowerName(prefix)) {
          name = path.substr(prefix.size());
        } else {
          name = path;
        }
        break;
      }
      case spFullPath:
      case spFullPathWithDrive:
        name = path;
        break;
    }
    if (a_.Options.StorePath != spFullPathWithDrive) {
      // Drive, or server and share, go, then the separator after them.
      name = WithoutDriveOrShare(name);
      if (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.erase(0, 1);
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    if (isFolder && !name.empty()) name += '/';
    return name;
  }

  // The confirm event can veto the file. OnStoreFile sees the name with backslashes and may rename
  // it or empty it. A name already in the directory is replaced in place as poUpdate only if
  // MayOverwrite allows; otherwise the record is appended as poAdd.
  void Queue(const std::string& path, const platform::FileInfo& info, bool isFolder) {
    if (!a_.FireConfirmProcessFile(path, poAdd)) return;
    std::string stored = StoredName(path, isFolder);
    // A source reporting no attributes is stored with the archive bit instead.
    int attr = static_cast<int>(info.attributes != 0 ? info.attributes : kFaArchive);
    std::string comment;
    if (a_.OnStoreFile) {
      std::string shown = stored;
      std::replace(shown.begin(), shown.end(), '/', '\\');
      a_.OnStoreFile(&a_, shown, attr, comment, path);
      std::replace(shown.begin(), shown.end(), '\\', '/');
      stored = shown;
      // A handler that dropped a folder's trailing slash gets it back, so the member stays a
      // folder.
      if (isFolder && !stored.empty() && stored.back() != '/') stored += '/';
    }
    // An empty name here, for example one cleared by OnStoreFile, queues nothing.
    if (stored.empty()) return;
    const std::uint32_t dos = platform::DateTimeToDos(
        info.lastWriteTime != 0 ? info.lastWriteTime : platform::Now());
    auto& cur = a_.dir_->Current;
    int index = cur.Find(stored);
    TDirItem item;
    if (index >= 0) {
      const TDirItem& old = cur.At(index);
      // Date in the high half and time in the low half, the same layout as dos, so omIfNewer and
      // omIfOlder can compare the two as plain integers.
      const std::uint32_t oldDos = (std::uint32_t{old.Header.date} << 16) | old.Header.time;
      std::string dest = old.Name;
      const bool replace = a_.MayOverwrite(path, dest, dos, oldDos, true);
      if (!replace) return;
      item.Operation = poUpdate;
    } else {
      item.Operation = poAdd;
    }
    const bool oem = a_.Options.OEMFileNames;
    CentralHeader& h = item.Header;
    h.versionMadeBy = h.versionNeeded = oem ? kVersionOem : kVersionNtfs;
    h.method = isFolder ? 0 : a_.newMemberMethod_;
    h.flags = isFolder ? 2 : (a_.Password().empty() ? 0 : kFlagEncrypted);
    h.time = static_cast<std::uint16_t>(dos & 0xFFFF);
    h.date = static_cast<std::uint16_t>(dos >> 16);
    // Placeholder for files; the commit writes the computed CRC into the header once the data is
    // written.
    h.crc = isFolder ? 0 : 0xFFFFFFFF;
    h.externalAttributes = static_cast<std::uint32_t>(attr) | (isFolder ? kFaDirectory : 0);
    item.Name = stored;
    item.Modified = true;
    item.MemberPassword = isFolder ? std::string() : a_.Password();
    item.SourceFileName = path;
    item.Level = isFolder ? 0 : static_cast<std::uint8_t>(a_.CompressionMode());
    item.ActualMethod = h.method;
    item.Comment = comment;
    bool noCompression = false;
    // A match against either the full path or the name alone forces level 0 and method 0, as
    // CompressAhead also does, so prepared data agrees with the queued record.
    for (const std::string& m : a_.NoCompressionMasks) {
      if (MaskMatches(path, m) || MaskMatches(NamePart(path), m)) noCompression = true;
    }
    if (noCompression) {
      item.Level = 0;
      h.method = item.ActualMethod = 0;
    }
    item.UncompressedSize64 = isFolder ? 0 : info.size;
    // A size at or past kMarker32, or zmAlways, marks the record for Zip64 and puts the marker in
    // its 32-bit size field.
    if (item.UncompressedSize64 >= kMarker32 || a_.Zip64Mode == zmAlways) {
      item.NeedsZip64 = true;
      h.uncompressedSize = kMarker32;
    }
    if (index >= 0) {
      cur.SetItem(index, item);
    } else {
      cur.Append(item);
    }
  }

  TZABaseArchiver& a_;
  platform::FileSystem& fs_;
  std::vector<std::string> exclusions_;
  int searchAttr_;
  std::string base_;
};

// Queues the matches inside an update transaction; the commit happens at EndUpdate only when this
// call opened the outermost level.
void TZABaseArchiver::AddFiles(const std::string& FileMask, int SearchAttr,
                               const std::string& ExclusionMask) {
  RequireOpen();
  // A password the ANSI page cannot hold would be stored weakened ("Жук1" as "???1"): the
  // archive is refused before anything is queued.
  if (!Password().empty() && !platform::FitsCodePage(Password(), platform::CodePage::kAnsi)) {
    throw Error(kZaPasswordBeyondAnsi);
  }
  // The archive's own file name and the path it was opened from are excluded, so an archive lying
  // under the mask is not added into itself.
  std::vector<std::string> exclusions;
  if (!ExclusionMask.empty()) exclusions.push_back(ExclusionMask);
  if (!FileName.empty()) exclusions.push_back(FileName);
  if (!openPath_.empty() && openPath_ != FileName) exclusions.push_back(openPath_);
  const bool outermost = updateDepth_ == 0;
  BeginUpdate();
  // The directory as it was before this call: an exception anywhere below, a handler's
  // included, leaves no half-queued member behind for a later commit. In the outermost
  // transaction that is the rollback copy BeginUpdate just made (copying it again for every
  // file would cost the whole directory per call).
  TZADirArray before;
  if (!outermost) before.Assign(dir_->Current);
  try {
    {
      // The process-wide lock covers only the walk and queueing. EndUpdate, and with it any
      // commit, runs after the lock is released.
      std::lock_guard lock(ZAProcessLock());
      AddQueue queue(*this, std::move(exclusions), SearchAttr);
      queue.Run(FileMask);
    }
    EndUpdate();
  } catch (...) {
    if (dir_) {
      auto& cur = dir_->Current;
      if (outermost) {
        cur.Assign(dir_->Rollback, cur.ChangedFrom());
      } else {
        cur.Assign(before);
      }
    }
    // Sets the depth straight to zero, so any enclosing BeginUpdate level ends here as well,
    // without a commit.
    CancelUpdate();
    throw;
  }
}

}  // namespace engine
