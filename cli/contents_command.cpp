// ls: what one archive holds and where each file stands on the computer now; diff: what
// changed in its family tree since it was made (exit 0 unchanged, 1 changed).
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/json_text.h"
#include "model/listed_path.h"
#include "pipeline/catalogue.h"
#include "platform/format.h"
#include "restore/archive_compare.h"
#include "restore/archive_contents.h"

namespace kwcli {
namespace {

// Unlike list, this format keeps seconds; zero gives an empty text, which becomes null in JSON.
std::string IsoDate(platform::TDateTime value) {
  if (value == 0) return {};
  const platform::FormatSettings settings = platform::PolishFormatSettings();
  return platform::FormatDateTime("yyyy-mm-dd", value, settings) + "T" +
         platform::FormatDateTime("hh:nn:ss", value, settings);
}

std::string Hex8(std::uint32_t value) {
  char text[9];
  // Always eight upper-case hex digits, padded with zeros: 0x1A2B gives "00001A2B". Nine bytes
  // leave room for the terminator.
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// An enum value not named here gives an empty key; the same holds for StateKey and ChangeKey.
const char* GroupKey(kw::ContentGroup group) {
  switch (group) {
    case kw::ContentGroup::kDataFile:
      return "data_file";
    case kw::ContentGroup::kMedia:
      return "media";
    case kw::ContentGroup::kMonograph:
      return "monograph";
    case kw::ContentGroup::kOther:
      return "other";
  }
  return "";
}

const char* StateKey(kw::DiskState state) {
  switch (state) {
    case kw::DiskState::kPresent:
      return "present";
    case kw::DiskState::kChanged:
      return "changed";
    case kw::DiskState::kMissing:
      return "missing";
    case kw::DiskState::kDamaged:
      return "damaged";
  }
  return "";
}

const char* ChangeKey(kw::ChangeKind kind) {
  switch (kind) {
    case kw::ChangeKind::kNew:
      return "new";
    case kw::ChangeKind::kChanged:
      return "changed";
    case kw::ChangeKind::kMissing:
      return "missing";
    case kw::ChangeKind::kRemoved:
      return "removed";
    case kw::ChangeKind::kDamaged:
      return "damaged";
  }
  return "";
}

// Empty texts for the folder, date or reason appear as JSON null, not as "".
std::string JsonOrNull(const std::string& text) {
  return text.empty() ? std::string("null") : JsonString(text);
}

// The catalogue entry named on the command line, or the outcome that says why there is none.
const kw::KWPlusProjekt* ChosenArchive(Context& c, Outcome& outcome) {
  if (std::optional<Outcome> missing = MissingArchiveFolder(c)) {
    outcome = *missing;
    return nullptr;
  }
  kw::LoadCatalogue(c.model);
  const kw::KWPlusProjekt* entry = kw::FindArchive(c.model, c.args.positional.front());
  if (!entry) outcome = {kExitNoSuchArchive, "brak archiwum o ID " + c.args.positional.front()};
  return entry;
}

void PrintContentsJson(std::ostream& out, const kw::KWPlusProjekt& entry,
                       const kw::ArchiveContents& contents) {
  out << "{\"id\": " << JsonString(entry.ID) << ", \"name\": " << JsonString(entry.Nazwa)
      << ", \"archive\": " << JsonString(contents.archivePath) << ", \"files\": [";
  for (std::size_t i = 0; i < contents.files.size(); ++i) {
    const kw::ArchivedFile& f = contents.files[i];
    out << (i ? ",\n" : "\n") << "  {\"path\": " << JsonString(f.path)
        << ", \"type\": " << JsonString(f.type) << ", \"group\": \"" << GroupKey(f.group)
        << "\", \"folder\": " << JsonOrNull(f.folder)
        << ", \"stored\": " << (f.stored ? "true" : "false");
    // Size, date, CRC and the encryption flag are written only for files stored in the archive;
    // the CRC is null when it is not known.
    if (f.stored) {
      out << ", \"size\": " << f.size << ", \"date\": " << JsonOrNull(IsoDate(f.date))
          << ", \"crc\": " << (f.crcKnown ? JsonString(Hex8(f.crc)) : std::string("null"))
          << ", \"encrypted\": " << (f.encrypted ? "true" : "false");
    }
    out << ", \"state\": \"" << StateKey(f.state) << "\"";
    // Disk size and date are written only when the file is present or changed on disk.
    if (f.state == kw::DiskState::kPresent || f.state == kw::DiskState::kChanged) {
      out << ", \"disk_size\": " << f.diskSize
          << ", \"disk_date\": " << JsonOrNull(IsoDate(f.diskDate));
    }
    out << ", \"reason\": " << JsonOrNull(f.reason) << "}";
  }
  // "unlisted" is a plain array of path texts.
  out << (contents.files.empty() ? "]" : "\n]") << ", \"unlisted\": [";
  for (std::size_t i = 0; i < contents.unlisted.size(); ++i) {
    out << (i ? ", " : "") << JsonString(contents.unlisted[i]);
  }
  out << "]}\n";
}

void PrintContentsText(std::ostream& out, const kw::KWPlusProjekt& entry,
                       const kw::ArchiveContents& contents) {
  out << "Archiwum " << entry.Nazwa << " " << entry.ID << ": "
      << kw::CountWithNoun(static_cast<int>(contents.files.size()), "plik", "pliki", "plików")
      << "\n";
  // The impossible group value makes the first file always print a heading. The folder is reset to
  // the same sentinel at each group, so the first file of a group always prints its folder line.
  const kw::ContentGroup none = static_cast<kw::ContentGroup>(-1);
  kw::ContentGroup group = none;
  std::string folder = "\x01";
  for (const kw::ArchivedFile& f : contents.files) {
    // A heading is printed whenever the group differs from the previous file's, so a group that
    // comes back after another gets a second heading.
    if (f.group != group) {
      group = f.group;
      folder = "\x01";
      out << kw::GroupTitle(group) << ":\n";
    }
    // A damaged entry shows its path and reason on one line; it neither prints nor changes the
    // current folder.
    if (f.state == kw::DiskState::kDamaged) {
      out << "  " << kw::PrintablePath(f.path) << "  [" << kw::DiskStateText(f.state) << ": "
          << kw::PrintablePath(f.reason) << "]\n";
      continue;
    }
    if (f.folder != folder) {
      folder = f.folder;
      out << "  " << folder << "\n";
    }
    // The folder and its separator are cut off the place: folder "C:\Dane" with place
    // "C:\Dane\a.jpg" skips 8 characters and leaves "a.jpg", while "C:\" skips only 3. min keeps a
    // shorter place from overrunning.
    out << "    " << kw::PrintablePath(f.place.substr(std::min(f.place.size(), f.folder.size() +
                                                                   (f.folder.ends_with("\\") ? 0 : 1))));
    if (f.stored) {
      out << "  " << f.size << " B  " << IsoDate(f.date)
          << (f.crcKnown ? "  CRC " + Hex8(f.crc) : std::string("  CRC -"));
    } else {
      out << "  [brak w archiwum]";
    }
    out << "  " << kw::DiskStateText(f.state) << "\n";
  }
  if (!contents.unlisted.empty()) {
    out << "Pliki archiwum, których opis nie wymienia: " << contents.unlisted.size() << "\n";
  }
}

// A data file that cannot be read is exit 1; problems with the archive itself are exit 4.
int CodeOf(kw::CompareStatus status) {
  switch (status) {
    case kw::CompareStatus::kCompared:
      return kExitOk;
    case kw::CompareStatus::kDamagedDescriptor:
    case kw::CompareStatus::kNoArchive:
    case kw::CompareStatus::kUnreadable:
      return kExitDamaged;
    case kw::CompareStatus::kDataFileUnreadable:
      return kExitFailure;
    case kw::CompareStatus::kStopped:
      return kExitStopped;
  }
  return kExitFailure;
}

}  // namespace

Outcome ContentsCommand(Context& c) {
  Outcome outcome;
  const kw::KWPlusProjekt* entry = ChosenArchive(c, outcome);
  if (!entry) return outcome;
  const kw::ArchiveContents contents = kw::ReadArchiveContents(c.model, *entry);
  // Any read status other than kRead ends with exit 4 and the reader's own problem text.
  if (contents.status != kw::ContentsStatus::kRead) return {kExitDamaged, contents.problem};
  if (c.args.json) {
    PrintContentsJson(c.out, *entry, contents);
  } else {
    PrintContentsText(c.out, *entry, contents);
  }
  return {};
}

Outcome DiffCommand(Context& c) {
  Outcome outcome;
  const kw::KWPlusProjekt* entry = ChosenArchive(c, outcome);
  if (!entry) return outcome;
  kw::CompareSettings settings;
  // --exact is passed to the comparison, and the JSON output echoes it.
  settings.exact = c.args.exact;
  const kw::CompareResult r = kw::CompareArchive(c.model, *entry, settings, c.face);
  c.face.EndProgress();
  // A comparison that did not finish prints nothing on standard output.
  if (r.status != kw::CompareStatus::kCompared) return {CodeOf(r.status), r.problem};
  // Counted once and used for both the output and the exit code.
  const int damaged = r.Count(kw::ChangeKind::kDamaged);
  if (c.args.json) {
    c.out << "{\"id\": " << JsonString(entry->ID) << ", \"data_file\": " << JsonString(r.dataFile)
          << ", \"data_file_changed\": " << (r.dataFileChanged ? "true" : "false")
          << ", \"exact\": " << (settings.exact ? "true" : "false")
          << ", \"new\": " << r.Count(kw::ChangeKind::kNew)
          << ", \"changed\": " << r.Count(kw::ChangeKind::kChanged)
          << ", \"missing\": " << r.Count(kw::ChangeKind::kMissing)
          << ", \"removed\": " << r.Count(kw::ChangeKind::kRemoved) << ", \"damaged\": " << damaged
          << ", \"unchanged\": " << r.unchanged << ", \"changes\": [";
    for (std::size_t i = 0; i < r.changes.size(); ++i) {
      const kw::ChangedFile& ch = r.changes[i];
      c.out << (i ? ",\n" : "\n") << "  {\"kind\": \"" << ChangeKey(ch.kind)
            << "\", \"path\": " << JsonString(ch.path) << ", \"type\": " << JsonString(ch.type)
            << ", \"detail\": " << JsonOrNull(ch.detail) << "}";
    }
    c.out << (r.changes.empty() ? "]}\n" : "\n]}\n");
  } else {
    // The text output gives one line per change with its optional detail, then the summary.
    c.out << "Plik danych " << r.dataFile
          << (r.dataFileChanged ? ": zmienił się od utworzenia archiwum\n" : ": bez zmian\n");
    for (const kw::ChangedFile& ch : r.changes) {
      c.out << "  " << kw::ChangeKindText(ch.kind) << ": " << kw::PrintablePath(ch.path)
            << (ch.detail.empty() ? std::string() : " (" + kw::PrintablePath(ch.detail) + ")")
            << "\n";
    }
    c.out << kw::ChangeSummary(r) << "\n";
  }
  // Entries that cannot be placed are the archive's fault, not a change of the tree.
  if (damaged > 0) {
    return {kExitDamaged, "opis archiwum " + entry->ID + " ma uszkodzone wpisy: " +
                              std::to_string(damaged)};
  }
  // Exit 1 means the tree changed. The failure text is empty, so main writes a line to standard
  // error only if the face collected a warning.
  return {r.AnyChange() ? kExitChanged : kExitOk, {}};
}

}  // namespace kwcli
