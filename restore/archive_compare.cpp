/*
 * Compares an archive with the disk and with the data file it holds. CompareArchive reads the
 * archive's contents, requires exactly one undamaged KWFILE entry, loads that data file into the
 * model while KeptCurrent keeps the model's own project, and hands the references it yields to
 * Comparison. Run folds both sides into keys, reports stored files no longer referenced as
 * removed, reads CRC candidates with progress and stop checks, judges each kept file, and then
 * adds unarchived references to existing files as new. ChangeSummary and ChangeKindText turn the
 * result into Polish text.
 */
#include "restore/archive_compare.h"

#include <zlib.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/listed_path.h"
#include "model/path_text.h"
#include "platform/case_fold.h"
#include "platform/file.h"

namespace kw {
namespace {

// The one key under which a listed path and a reference meet: the place the listed-path
// rule gives it, or, for a path it refuses, the text itself (so it meets only its twin).
std::string KeyOf(const std::string& path) {
  const ListedPath listed = ParseListedPath(path);
  // The "?" prefix keeps a refused path from ever equalling a sound path's folded place.
  return listed.Sound() ? platform::FoldCase(listed.Full()) : "?" + platform::FoldCase(path);
}

class Comparison {
 public:
  Comparison(const KWPlus& model, const ArchiveContents& contents,
             const std::vector<KWPlusFile>& current, const CompareSettings& settings,
             PipelineFace& face)
      : model_(model), contents_(contents), current_(current), settings_(settings), face_(face) {}

  CompareResult Run() {
    std::unordered_set<std::string> referenced;
    referenced.reserve(current_.size());
    // Keys rather than path texts, so two spellings of one place count once.
    for (const KWPlusFile& file : current_) referenced.insert(KeyOf(file.Path));

    std::unordered_set<std::string> archived;
    archived.reserve(contents_.files.size());
    std::vector<const ArchivedFile*> toRead;  // exact: files whose sizes agree
    std::vector<const ArchivedFile*> kept;  // the stored files referenced now (or the data file)
    for (const ArchivedFile& f : contents_.files) {
      // A damaged entry is reported at once and never enters archived, so a current reference to
      // its place can still be reported as new.
      if (f.state == DiskState::kDamaged) {
        Add(ChangeKind::kDamaged, f, f.reason);
        continue;
      }
      if (!f.stored) continue;  // listed but absent: a new backup would take it as new
      const std::string key = platform::FoldCase(f.place);
      archived.insert(key);
      // The data file is the tree itself: it is compared even though nothing refers to it.
      if (f.type != "KWFILE" && !referenced.contains(key)) {
        Add(ChangeKind::kRemoved, f, "");
        continue;
      }
      kept.push_back(&f);
      // Only files present with the archived size and a known CRC are read; a size mismatch
      // already proves a change, and without a CRC there is nothing to compare with.
      if (settings_.exact && f.state != DiskState::kMissing && f.diskSize == f.size && f.crcKnown) {
        toRead.push_back(&f);
      }
    }

    // The exact check: the CRC decides wherever the sizes agree.
    std::unordered_map<const ArchivedFile*, std::string> crcVerdict;  // "" = same content
    // All reading comes before any judgement, so a stop returns result_ holding only the damaged
    // and removed entries found above, with status kStopped.
    for (std::size_t i = 0; i < toRead.size(); ++i) {
      face_.Progress(static_cast<std::int64_t>(i), static_cast<std::int64_t>(toRead.size()));
      face_.Status(toRead[i]->place);
      std::string verdict = ContentVerdict(*toRead[i]);
      // ContentVerdict returns an empty text when stopped, which would read as same content, so
      // stopped_ is checked before the verdict is stored.
      if (stopped_) {
        result_.status = CompareStatus::kStopped;
        result_.problem = "Porównanie przerwane.";
        return std::move(result_);
      }
      crcVerdict[toRead[i]] = std::move(verdict);
    }
    // The loop reported only 0 to n−1; this shows n of n once the last file is read.
    if (!toRead.empty()) face_.Progress(static_cast<std::int64_t>(toRead.size()),
                                        static_cast<std::int64_t>(toRead.size()));

    for (const ArchivedFile* f : kept) Judge(*f, crcVerdict);

    // References a new backup would take that the archive does not hold.
    std::unordered_set<std::string> seen;
    for (const KWPlusFile& file : current_) {
      const std::string key = KeyOf(file.Path);
      // A key already seen or held by the archive is skipped, so two references to one place give
      // at most one entry; references to files that do not exist now are left out.
      if (!seen.insert(key).second || archived.contains(key)) continue;
      if (file.Exists) result_.changes.push_back({ChangeKind::kNew, file.Path, file.Type, ""});
    }
    return std::move(result_);
  }

 private:
  void Add(ChangeKind kind, const ArchivedFile& f, std::string detail) {
    result_.changes.push_back({kind, f.path, f.type, std::move(detail)});
    // Every change of the data file except a damaged entry marks dataFileChanged.
    if (f.type == "KWFILE" && kind != ChangeKind::kDamaged) result_.dataFileChanged = true;
  }

  // Order of precedence: missing, then size, then the CRC verdict, then the disk state; a file
  // whose CRC matches counts as unchanged even when its state is kChanged.
  void Judge(const ArchivedFile& f,
             const std::unordered_map<const ArchivedFile*, std::string>& crcVerdict) {
    if (f.state == DiskState::kMissing) return Add(ChangeKind::kMissing, f, "");
    if (f.diskSize != f.size) {
      // Archived 100 and 120 on disk gives "rozmiar 100 → 120 B".
      return Add(ChangeKind::kChanged, f,
                 "rozmiar " + std::to_string(f.size) + " → " + std::to_string(f.diskSize) + " B");
    }
    if (auto it = crcVerdict.find(&f); it != crcVerdict.end()) {
      if (it->second.empty()) {
        ++result_.unchanged;
      } else {
        Add(ChangeKind::kChanged, f, it->second);
      }
      return;
    }
    if (f.state == DiskState::kChanged) return Add(ChangeKind::kChanged, f, "inna data");
    ++result_.unchanged;
  }

  // "" when the file at the entry's place holds what the archive holds (its CRC-32),
  // otherwise why not. Reads at most one byte past the archived size: a file that grew
  // while being read (or something endless behind a link) is different, whatever follows.
  std::string ContentVerdict(const ArchivedFile& f) {
    try {
      platform::File file = platform::File::Open(f.place, platform::OpenMode::kRead, model_.Fs());
      std::vector<std::byte> buffer(1 << 20);
      uLong crc = crc32(0L, Z_NULL, 0);
      std::uint64_t read = 0;
      // The bound lets reading reach f.size + 1 bytes: with size 10, want is min(1 MiB, 11) = 11,
      // and if 11 bytes arrive, read is 11, not 10, so the file counts as changed.
      while (read <= f.size) {
        if (face_.ShouldStop()) {
          stopped_ = true;
          return {};
        }
        const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), f.size + 1 - read);
        const std::size_t n = file.Read(std::span(buffer.data(), static_cast<std::size_t>(want)));
        if (n == 0) break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
        read += n;
        face_.ItemProgress(
            f.size ? static_cast<int>(std::min<std::uint64_t>(100, read * 100 / f.size)) : 100);
      }
      if (read != f.size) return "rozmiar zmienił się podczas odczytu";
      return static_cast<std::uint32_t>(crc) == f.crc ? "" : "inna zawartość (suma CRC)";
    } catch (const std::exception& e) {
      // An open or read failure becomes this file's reason for a change instead of ending the
      // comparison.
      return std::string("nie można odczytać pliku: ") + e.what();
    }
  }

  const KWPlus& model_;
  const ArchiveContents& contents_;
  const std::vector<KWPlusFile>& current_;
  const CompareSettings& settings_;
  PipelineFace& face_;
  CompareResult result_;
  bool stopped_ = false;
};

CompareResult Failed(CompareStatus status, std::string problem) {
  CompareResult r;
  r.status = status;
  r.problem = std::move(problem);
  return r;
}

// model.Current back as it was, however the reading ends.
class KeptCurrent {
 public:
  // The current project is moved out on construction and back on destruction, so loading the data
  // file, which fills model.Current, leaves the caller's project in place even when it throws.
  explicit KeptCurrent(KWPlus& model) : model_(model), saved_(std::move(model.Current)) {}
  ~KeptCurrent() { model_.Current = std::move(saved_); }
  KeptCurrent(const KeptCurrent&) = delete;
  KeptCurrent& operator=(const KeptCurrent&) = delete;

 private:
  KWPlus& model_;
  KWPlusProjekt saved_;
};

}  // namespace

int CompareResult::Count(ChangeKind kind) const {
  return static_cast<int>(std::count_if(changes.begin(), changes.end(),
                                        [&](const ChangedFile& c) { return c.kind == kind; }));
}

CompareResult CompareWithTree(const KWPlus& model, const ArchiveContents& contents,
                              const std::vector<KWPlusFile>& current,
                              const CompareSettings& settings, PipelineFace& face) {
  return Comparison(model, contents, current, settings, face).Run();
}

CompareResult CompareArchive(KWPlus& model, const KWPlusProjekt& entry,
                             const CompareSettings& settings, PipelineFace& face) {
  const ArchiveContents contents = ReadArchiveContents(model, entry);
  switch (contents.status) {
    case ContentsStatus::kRead:
      break;
    case ContentsStatus::kDamagedDescriptor:
      return Failed(CompareStatus::kDamagedDescriptor, contents.problem);
    case ContentsStatus::kNoArchive:
      return Failed(CompareStatus::kNoArchive, contents.problem);
    case ContentsStatus::kUnreadable:
      return Failed(CompareStatus::kUnreadable, contents.problem);
  }
  // The tree is the data file the archive holds, read at the place it came from.
  const ArchivedFile* dataFile = nullptr;
  for (const ArchivedFile& f : contents.files) {
    if (f.type != "KWFILE") continue;
    // A second KWFILE entry, or a damaged one, makes the whole descriptor count as damaged; the
    // message says which.
    if (dataFile || f.state == DiskState::kDamaged) {
      return Failed(CompareStatus::kDamagedDescriptor,
                    "Opis archiwum " + ExtractFileName(entry.DescriptorPath) +
                        " jest uszkodzony: " +
                        (dataFile ? "wymienia więcej niż jeden plik danych"
                                  : "ścieżka pliku danych: " + PrintablePath(f.reason)));
    }
    dataFile = &f;
  }
  if (!dataFile) {
    return Failed(CompareStatus::kDamagedDescriptor,
                  "Opis archiwum " + ExtractFileName(entry.DescriptorPath) +
                      " nie wymienia pliku danych: nie ma z czym porównać.");
  }
  if (dataFile->state == DiskState::kMissing) {
    CompareResult r = Failed(CompareStatus::kDataFileUnreadable,
                             "Brak pliku danych " + dataFile->place +
                                 ": drzewa nie można porównać z archiwum.");
    r.dataFile = dataFile->place;
    // The tree itself is gone, so the data file counts as changed.
    r.dataFileChanged = true;
    return r;
  }

  face.Status("Odczyt pliku danych " + dataFile->place);
  std::vector<KWPlusFile> current;
  try {
    // KeptCurrent lives inside the try: the project is restored before the catch runs, and Files
    // has already been moved out by then.
    KeptCurrent kept(model);
    model.ReadDataFile(dataFile->place);
    model.AddMonographFiles();
    current = std::move(model.Current.Files);
  } catch (const std::exception& e) {
    CompareResult r = Failed(CompareStatus::kDataFileUnreadable,
                             "Nie można odczytać pliku danych " + dataFile->place + ": " + e.what());
    r.dataFile = dataFile->place;
    return r;
  }
  CompareResult result = CompareWithTree(model, contents, current, settings, face);
  result.dataFile = dataFile->place;
  return result;
}

std::string CountWithNoun(int n, const char* one, const char* few, const char* many) {
  // Polish plural: 1 takes `one`; units 2–4 take `few` unless tens are 12–14; all else takes
  // `many`. So 22 gives few, while 12, 25, 21 and 0 give many.
  const int tens = n % 100, units = n % 10;
  const char* noun = n == 1 ? one
                     : (units >= 2 && units <= 4 && !(tens >= 12 && tens <= 14)) ? few
                                                                                   : many;
  return std::to_string(n) + " " + noun;
}

std::string ChangeSummary(const CompareResult& r) {
  std::string line = "Od utworzenia archiwum: " +
                     CountWithNoun(r.Count(ChangeKind::kNew), "nowy", "nowe", "nowych") + ", " +
                     CountWithNoun(r.Count(ChangeKind::kChanged), "zmieniony", "zmienione",
                                   "zmienionych") +
                     ", " +
                     CountWithNoun(r.Count(ChangeKind::kMissing), "brakujący", "brakujące",
                                   "brakujących");
  // Removed entries appear only when there are some, unlike the other three counts.
  if (const int removed = r.Count(ChangeKind::kRemoved); removed > 0) {
    line += ", " + CountWithNoun(removed, "usunięty z drzewa", "usunięte z drzewa",
                                 "usuniętych z drzewa");
  }
  return line;
}

const char* ChangeKindText(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::kNew:
      return "nowy";
    case ChangeKind::kChanged:
      return "zmieniony";
    case ChangeKind::kMissing:
      return "brakujący";
    case ChangeKind::kRemoved:
      return "usunięty z drzewa";
    case ChangeKind::kDamaged:
      return "uszkodzony wpis";
  }
  return "";
}

}  // namespace kw
