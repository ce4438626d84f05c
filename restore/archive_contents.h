#pragma once
// What one archive holds, read from its descriptor and the archive's central directory
// alone: no member is decoded, so no password is needed (names, sizes, dates and CRCs are
// stored in the clear). Each listed file is placed by the one rule for listed paths, as the
// restore to the original places would place it, and compared with what lies there now.
// A damaged entry is reported with its reason and never looked up on the disk.
#include <cstdint>
#include <string>
#include <vector>

#include "model/kwplus.h"
#include "platform/date_time.h"

namespace kw {

// The original folders an archive's files come from, in the order they are shown.
enum class ContentGroup { kDataFile, kMedia, kMonograph, kOther };

// Where an archived file stands on the computer now.
enum class DiskState {
  kPresent,  // a file of the archived size and date is at its original place
  kChanged,  // a file is there, but its size or date differs
  kMissing,  // no file there (or a folder in its place)
  kDamaged,  // the entry cannot be placed: `reason` says why; the disk is not consulted
};

struct ArchivedFile {
  std::string path;    // as the descriptor lists it
  std::string type;    // "KWFILE", "MULTIMEDIA", "MONOGRAFIA" or whatever was listed
  ContentGroup group = ContentGroup::kOther;
  std::string place;   // the folded-and-checked original path ("" when damaged)
  std::string folder;  // its folder ("c:\dane\foto"), "" when damaged
  std::string member;  // the stored name
  bool stored = false;  // the member is in the archive (size, date and CRC below are its)
  std::uint64_t size = 0;
  std::uint32_t dosTime = 0;  // as stored: date in the high 16 bits
  platform::TDateTime date = 0;
  std::uint32_t crc = 0;
  bool crcKnown = false;  // false for members whose format stores no CRC (AES, second kind)
  bool encrypted = false;
  DiskState state = DiskState::kMissing;
  std::string reason;  // kDamaged: in Polish
  std::uint64_t diskSize = 0;          // kPresent, kChanged
  platform::TDateTime diskDate = 0;    // kPresent, kChanged
};

enum class ContentsStatus {
  kRead,
  kDamagedDescriptor,  // its ID is no file name: no path is made from it
  kNoArchive,          // the archive file is not on the stick
  kUnreadable,         // the central directory could not be read
};

struct ArchiveContents {
  ContentsStatus status = ContentsStatus::kRead;
  std::string problem;      // not kRead: why, in Polish
  std::string archivePath;  // Windows path of the archive file
  // Each distinct listed file once, grouped: the data file, then the photos and documents,
  // then the monographs, then anything else, each group by folder and name.
  std::vector<ArchivedFile> files;
  std::vector<std::string> unlisted;  // members the descriptor does not list

  int Count(DiskState state) const;
};

// The contents of a catalogue entry's archive (its descriptor read again with its files).
ArchiveContents ReadArchiveContents(const KWPlus& model, const KWPlusProjekt& entry);

// The same for a project whose Files are already read and an archive file given by path.
ArchiveContents ListArchiveContents(const KWPlus& model, const KWPlusProjekt& project,
                                    const std::string& archivePath);

// True when a file's size and modification time match an archived member's (the stored
// time has two-second steps).
bool SameSizeAndDate(std::uint64_t diskSize, platform::TDateTime diskDate,
                     std::uint64_t size, std::uint32_t dosTime);

// "Plik danych", "Zdjęcia i dokumenty", "Monografie", "Inne pliki".
const char* GroupTitle(ContentGroup group);
// "jest", "zmieniony", "brak", "uszkodzony wpis".
const char* DiskStateText(DiskState state);

}  // namespace kw
