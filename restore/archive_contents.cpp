/*
 * Lists one archive's contents and checks each listed file against the disk, using only the
 * archive's central directory. ListArchiveContents builds one ArchivedFile per distinct stored
 * name from the descriptor's list. It then fills in size, date and CRC from the matching archive
 * members, and collects members that match no listed file. Every entry that could be placed is
 * then checked with Examine, and the list is sorted for display. ReadArchiveContents re-reads the
 * catalogue entry's descriptor, refuses an ID that is no plain name, and passes the archive path
 * built from the ID to ListArchiveContents.
 */
#include "restore/archive_contents.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <optional>
#include <unordered_map>

#include "engine/zip_archiver.h"
#include "engine/zip_records.h"
#include "model/listed_path.h"
#include "model/path_text.h"
#include "platform/case_fold.h"

namespace kw {
namespace {

// Any type other than the three known ones falls into kOther, so an unknown type is still listed,
// in the last group.
ContentGroup GroupOf(const std::string& type) {
  if (type == "KWFILE") return ContentGroup::kDataFile;
  if (type == "MULTIMEDIA") return ContentGroup::kMedia;
  if (type == "MONOGRAFIA") return ContentGroup::kMonograph;
  return ContentGroup::kOther;
}

// AES members of the second kind store 0 for their CRC; the authentication code checks them.
bool StoresCrc(const engine::TDirItem& item) {
  // A member whose AES extra field cannot be found or parsed is treated as storing no CRC.
  if (!item.IsAes()) return true;
  for (const engine::ExtraField& f : item.Extras) {
    if (f.id != engine::kExtraAes) continue;
    if (auto aes = engine::ParseAesExtra(f.data)) return aes->vendorVersion == 1;
  }
  return false;
}

// The file at the entry's original place, compared by size and date.
void Examine(const platform::FileSystem& fs, ArchivedFile& f) {
  // A folder standing at the file's place counts the same as no file.
  const std::optional<platform::FileInfo> info = fs.Stat(f.place);
  if (!info || (info->attributes & platform::kAttrDirectory) != 0) {
    f.state = DiskState::kMissing;
    return;
  }
  f.diskSize = info->size;
  f.diskDate = info->lastWriteTime;
  // A file that lies on the disk but whose member is not in the archive (stored false) counts as
  // kChanged, never kPresent.
  f.state = f.stored && SameSizeAndDate(f.diskSize, f.diskDate, f.size, f.dosTime)
                ? DiskState::kPresent
                : DiskState::kChanged;
}

// A sort key with the group, the case-folded folder and the case-folded name, plus the file's
// position in the unsorted vector.
struct Keyed {
  int group;
  std::string folder, name;
  std::size_t index;
};

// Sorts keys instead of files so that the comparison works on folded strings built once each, and
// each file is moved exactly once into its new place.
void SortByFolder(std::vector<ArchivedFile>& files) {
  std::vector<Keyed> keys;
  keys.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ArchivedFile& f = files[i];
    keys.push_back({static_cast<int>(f.group), platform::FoldCase(f.folder),
                    platform::FoldCase(f.place.empty() ? f.path : f.place), i});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.folder != b.folder) return a.folder < b.folder;
    return a.name < b.name;
  });
  std::vector<ArchivedFile> sorted;
  sorted.reserve(files.size());
  for (const Keyed& k : keys) sorted.push_back(std::move(files[k.index]));
  files = std::move(sorted);
}

}  // namespace

// Counts entries by state; kDamaged entries are counted too, although they were never checked on
// the disk.
int ArchiveContents::Count(DiskState state) const {
  return static_cast<int>(
      std::count_if(files.begin(), files.end(), [&](const ArchivedFile& f) { return f.state == state; }));
}

bool SameSizeAndDate(std::uint64_t diskSize, platform::TDateTime diskDate, std::uint64_t size,
                     std::uint32_t dosTime) {
  // Sizes must match exactly; only the time gets a tolerance.
  if (diskSize != size) return false;
  // Both through the stored form: a tool may have rounded the time up or down.
  const std::time_t disk = platform::DosToUnixTime(platform::DateTimeToDos(diskDate));
  const std::time_t stored = platform::DosToUnixTime(dosTime);
  // The two times match when they are at most 2 seconds apart. For example, stored 10:00:02
  // against a disk time of 10:00:00 after conversion matches, while 10:00:06 does not.
  return (disk > stored ? disk - stored : stored - disk) <= 2;
}

ArchiveContents ListArchiveContents(const KWPlus& model, const KWPlusProjekt& project,
                                    const std::string& archivePath) {
  ArchiveContents result;
  result.archivePath = archivePath;
  platform::FileSystem& fs = model.Fs();
  // A missing archive leaves files empty, so the caller shows only the problem text.
  if (!fs.FileExists(archivePath)) {
    result.status = ContentsStatus::kNoArchive;
    result.problem = "Brak pliku archiwum: " + archivePath;
    return result;
  }

  // Each listed file once, by its stored name (the engine's index ignores letter case).
  std::unordered_map<std::string, std::size_t> byMember;
  byMember.reserve(project.Files.size());
  for (const KWPlusFile& file : project.Files) {
    ArchivedFile f;
    f.path = file.Path;
    f.type = file.Type;
    f.group = GroupOf(file.Type);
    f.member = KWPlus::ArchiveMemberName(file);
    // The first listing of a stored name wins; later listings are dropped before any index is
    // taken, so every map value points at a valid position in result.files.
    if (!byMember.emplace(f.member, result.files.size()).second) continue;
    const ListedPath listed = ParseListedPath(file.Path);
    if (file.Path.empty()) {
      f.state = DiskState::kDamaged;
      f.reason = "pusta ścieżka pliku";
    } else if (!listed.Sound()) {
      f.state = DiskState::kDamaged;
      f.reason = listed.reason;
    } else {
      f.place = listed.Full();
      f.folder = listed.Folder();
    }
    result.files.push_back(std::move(f));
  }

  // Only the central directory is read: names, sizes, dates and CRCs are in the clear, so
  // no password is asked and no member is decoded.
  engine::TZipArchiver zip;
  zip.FileSystem = &fs;
  zip.FileName = archivePath;
  try {
    zip.OpenArchive(engine::TZABaseArchiver::kModeRead);
    const engine::TZADirArray& members = zip.Directory()->Current;
    for (int i = 0; i < members.Count(); ++i) {
      const engine::TDirItem& m = members.At(i);
      // The lookup key is the upper-cased stored name. A member whose upper-cased name is not a
      // key is reported in unlisted and is never matched to a file.
      auto it = byMember.find(platform::UpperAscii(m.Name));
      if (it == byMember.end()) {
        result.unlisted.push_back(m.Name);
        continue;
      }
      ArchivedFile& f = result.files[it->second];
      f.stored = true;
      f.size = m.UncompressedSize64;
      // Packs the stored date into the high half and the time into the low half, which is the form
      // DosToDateTime and SameSizeAndDate read.
      f.dosTime = (static_cast<std::uint32_t>(m.Header.date) << 16) | m.Header.time;
      f.date = platform::DosToDateTime(f.dosTime);
      f.crc = m.Header.crc;
      f.crcKnown = StoresCrc(m);
      f.encrypted = m.Encrypted();
    }
    zip.CloseArchive();
  } catch (const std::exception& e) {
    result.status = ContentsStatus::kUnreadable;
    result.problem = "Nie można odczytać archiwum " + archivePath + ": " + e.what();
    // On failure, both lists are emptied so the caller never sees a half-filled directory reading.
    result.files.clear();
    result.unlisted.clear();
    return result;
  }

  // The disk is checked only after the whole directory is read, because Examine depends on
  // `stored`.
  for (ArchivedFile& f : result.files) {
    if (f.state != DiskState::kDamaged) Examine(fs, f);
  }
  SortByFolder(result.files);
  return result;
}

// Works on a copy, so the catalogue entry passed in is left as it was.
ArchiveContents ReadArchiveContents(const KWPlus& model, const KWPlusProjekt& entry) {
  KWPlusProjekt project = entry;
  model.ReadDescriptor(project, entry.DescriptorPath, true);
  // An ID that is no plain name is never made into a path (it could lead off the stick).
  if (const std::string problem = ArchiveIdProblem(project.ID); !problem.empty()) {
    ArchiveContents result;
    result.status = ContentsStatus::kDamagedDescriptor;
    result.problem = "Opis archiwum " + ExtractFileName(entry.DescriptorPath) +
                     " jest uszkodzony: " + PrintablePath(problem);
    return result;
  }
  // The stick may have changed since the catalogue was read.
  model.Fs().InvalidateCache();
  // The path is built from the checked ID, not taken from the entry.
  return ListArchiveContents(model, project, model.ArchivePathOf(project.ID));
}

const char* GroupTitle(ContentGroup group) {
  switch (group) {
    case ContentGroup::kDataFile:
      return "Plik danych";
    case ContentGroup::kMedia:
      return "Zdjęcia i dokumenty";
    case ContentGroup::kMonograph:
      return "Monografie";
    case ContentGroup::kOther:
      return "Inne pliki";
  }
  return "";
}

const char* DiskStateText(DiskState state) {
  switch (state) {
    case DiskState::kPresent:
      return "jest";
    case DiskState::kChanged:
      return "zmieniony";
    case DiskState::kMissing:
      return "brak";
    case DiskState::kDamaged:
      return "uszkodzony wpis";
  }
  return "";
}

}  // namespace kw
