#pragma once
// What changed in an archive's family tree since the archive was made: the data file is read
// again at its original place, with the files it refers to now and its monograph folder, as a
// new backup would read them, and set against the archive's own list.
//
// The quick check compares sizes, then dates; the exact one reads each file whose size
// agrees and compares its CRC-32 with the archive's, with progress and stop through the
// face. Nothing is decoded from the archive, so no password is asked; nothing is written.
#include <cstdint>
#include <string>
#include <vector>

#include "model/kwplus.h"
#include "pipeline/face.h"
#include "restore/archive_contents.h"

namespace kw {

enum class ChangeKind {
  kNew,      // referenced now, exists, not in the archive
  kChanged,  // in the archive and referenced, but the file differs
  kMissing,  // in the archive and referenced, but no file at its place
  kRemoved,  // in the archive, no longer referenced by the data file
  kDamaged,  // the archive's entry cannot be placed; reported, never followed
};

struct ChangedFile {
  ChangeKind kind = ChangeKind::kChanged;
  std::string path;    // the archive's listed path, or the data file's reference
  std::string type;    // "KWFILE", "MULTIMEDIA", "MONOGRAFIA"
  std::string detail;  // why, in Polish ("rozmiar 10 → 12 B", "inna data", "inna suma CRC")
};

enum class CompareStatus {
  kCompared,
  kDamagedDescriptor,   // ID no file name, no sound data file entry, or more than one
  kNoArchive,
  kUnreadable,          // the archive's central directory could not be read
  kDataFileUnreadable,  // the data file is gone or malformed: the tree cannot be read
  kStopped,
};

struct CompareSettings {
  bool exact = false;  // CRC-32 of every file whose size agrees
};

struct CompareResult {
  CompareStatus status = CompareStatus::kCompared;
  std::string problem;   // not kCompared: why, in Polish
  std::string dataFile;  // where the family tree was read now
  bool dataFileChanged = false;
  std::vector<ChangedFile> changes;  // the archive's files in its order, then the new ones
  int unchanged = 0;

  int Count(ChangeKind kind) const;
  bool AnyChange() const { return !changes.empty(); }
};

// Compares a catalogue entry's archive with its family tree as it is now. model.Current is
// used to read the tree and given back as it was.
CompareResult CompareArchive(KWPlus& model, const KWPlusProjekt& entry,
                             const CompareSettings& settings, PipelineFace& face);

// The comparison itself: the archive's contents against `current`, the files a build would
// take now (the data file first, as KWPlus::ReadDataFile and AddMonographFiles give them).
CompareResult CompareWithTree(const KWPlus& model, const ArchiveContents& contents,
                              const std::vector<KWPlusFile>& current,
                              const CompareSettings& settings, PipelineFace& face);

// "Od utworzenia archiwum: 12 nowych, 3 zmienione, 1 brakujący", with the files no longer
// in the tree after it when there are any.
std::string ChangeSummary(const CompareResult& result);

// One of the three Polish forms for `n`: "1 plik", "2 pliki", "5 plików".
std::string CountWithNoun(int n, const char* one, const char* few, const char* many);

// "nowy", "zmieniony", "brakujący", "usunięty z drzewa", "uszkodzony wpis".
const char* ChangeKindText(ChangeKind kind);

}  // namespace kw
