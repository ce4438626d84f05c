// The archive descriptor ({GUID}.kwbackup), archive naming and member names.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/kwplus.h"
#include "model/listed_path.h"
#include "model/md5.h"
#include "model/path_text.h"
#include "platform/code_page.h"
#include "platform/format.h"
#include "platform/ini_file.h"
#include "platform/random.h"

namespace kw {

namespace {

constexpr std::string_view kGeneral = "Ogolne";
constexpr std::string_view kFileList = "Plik";
constexpr std::string_view kFileCount = "Pliki";

std::string FileKey(std::int32_t n) { return "Plik_" + std::to_string(n); }

// How many entries past the highest listed number a count may still ask for.
constexpr std::int64_t kMissingEntriesAllowed = 64;

// The highest n of the keys Plik_n and Plik_n_TYP (any letter case); 0 when there is none.
std::int64_t HighestFileNumber(const std::vector<std::string>& keys) {
  std::int64_t highest = 0;
  for (const std::string& key : keys) {
    if (key.size() < 6 || LowerAsciiLetters(key.substr(0, 5)) != "plik_") continue;
    std::size_t end = 5;
    std::int64_t n = 0;
    while (end < key.size() && key[end] >= '0' && key[end] <= '9' && n <= INT32_MAX) {
      n = n * 10 + (key[end] - '0');
      ++end;
    }
    if (end == 5) continue;
    const std::string rest = LowerAsciiLetters(key.substr(end));
    if (rest.empty() || rest == "_typ") highest = std::max(highest, std::min<std::int64_t>(n, INT32_MAX));
  }
  return highest;
}

// The reader's buffer holds 2047 characters of a value; the rest of a longer one is lost.
constexpr std::size_t kValueCharacters = 2047;

std::string CutToReaderBuffer(std::string value) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (++characters > kValueCharacters) {
      value.resize(i);
      break;
    }
  }
  return value;
}

}  // namespace

std::string KWPlus::NewArchiveId() {
  Current.ID = platform::NewGuidText();
  return Current.ID;
}

std::string KWPlus::CurrentDescriptorPath() const {
  return archiveFolder_ + Current.ID + "." + descriptorExt_;
}

std::string KWPlus::ArchivePathOf(std::string_view name) const {
  const std::string_view id = name.empty() ? std::string_view(Current.ID) : name;
  // An ID read from a stick is a name, never a path: "..\..\x" names no archive here.
  if (!IsPlainFileName(id)) return {};
  return filesFolder_ + std::string(id) + ".zip";
}

void KWPlus::WriteDescriptor(const KWPlusProjekt& project, std::string_view path) const {
  // The whole descriptor is built in memory and renamed into place, so a full drive or a
  // pulled stick never leaves one with a truncated file list.
  platform::IniFile ini(path, *fs_);
  // The reader parses Godzina with ":" whatever the locale says, so ":" is what is written
  // (a host whose time separator is "." would otherwise date every new archive 30-12-1899).
  platform::FormatSettings settings = platform::UserFormatSettings();
  settings.timeSeparator = ":";
  const platform::TDateTime now = platform::Now();
  ini.WriteString(kGeneral, "ID", project.ID);
  ini.WriteString(kGeneral, "Plik", project.Plik);
  ini.WriteString(kGeneral, "Nazwa", project.Nazwa);
  ini.WriteString(kGeneral, "Komentarz", project.Komentarz);
  ini.WriteString(kGeneral, "Protection", project.Protection ? "1" : "0");
  ini.WriteInteger(kGeneral, "Size", project.Size);
  ini.WriteInteger(kGeneral, "SizeKWFile", project.SizeKWFile);
  ini.WriteInteger(kGeneral, "FileCount", project.FileCount);
  ini.WriteInteger(kGeneral, "LiczbaOsob", project.LiczbaOsob);
  ini.WriteInteger(kGeneral, "LiczbaZw", project.LiczbaZw);
  ini.WriteString(kGeneral, "Data", platform::FormatDateTime("dd-MM-yyyy", now, settings));
  ini.WriteString(kGeneral, "Godzina", platform::FormatDateTime("hh:nn", now, settings));
  std::int32_t n = 0;
  for (const KWPlusFile& file : project.Files) {
    if (!file.Exists || file.Skipped) continue;  // only stored files are listed
    ++n;
    ini.WriteString(kFileList, FileKey(n), file.Path);
    ini.WriteString(kFileList, FileKey(n) + "_TYP", file.Type);
  }
  ini.WriteInteger(kFileCount, "Liczba", n);
  ini.SaveAtomically();
}

void KWPlus::ReadDescriptor(KWPlusProjekt& project, std::string_view path, bool withFiles) const {
  // `path` may view the record's own DescriptorPath, which the assignment below replaces.
  const std::string descriptor(path);
  project.DescriptorPath = descriptor;
  project.Files.clear();
  // The catalogue reads only [Ogolne]: the file lists of large descriptors are not parsed.
  const platform::IniFile ini =
      withFiles ? platform::IniFile(descriptor, *fs_)
                : platform::IniFile::OpenSection(descriptor, kGeneral, *fs_);
  const auto text = [&ini](std::string_view section, const std::string& key) {
    return CutToReaderBuffer(ini.ReadString(section, key, ""));
  };
  project.Plik = text(kGeneral, "Plik");
  project.Nazwa = text(kGeneral, "Nazwa");
  project.Komentarz = text(kGeneral, "Komentarz");
  project.Protection = ini.ReadBool(kGeneral, "Protection", false);
  project.Size = ini.ReadInteger(kGeneral, "Size", 0);
  project.SizeKWFile = ini.ReadInteger(kGeneral, "SizeKWFile", 0);
  project.FileCount = ini.ReadInteger(kGeneral, "FileCount", 0);
  project.LiczbaOsob = ini.ReadInteger(kGeneral, "LiczbaOsob", 0);
  project.LiczbaZw = ini.ReadInteger(kGeneral, "LiczbaZw", 0);
  project.ID = text(kGeneral, "ID");

  // Data "dd-MM-yyyy" and Godzina "hh:mm" whatever the user's locale says.
  platform::FormatSettings settings = platform::UserFormatSettings();
  settings.shortDateFormat = "dd/MM/yyyy";
  settings.dateSeparator = "-";
  settings.shortTimeFormat = "hh:mm";
  settings.timeSeparator = ":";
  const auto date = platform::TryStrToDate(text(kGeneral, "Data"), settings);
  const auto time = platform::TryStrToTime(text(kGeneral, "Godzina"), settings);
  project.Created = (date && time) ? *date + *time : 0.0;

  if (!withFiles) return;
  // Liczba entries are read, empty where their keys are missing. A damaged list may have
  // lost its last keys, but a count far beyond the highest number listed is no list: a count
  // of two thousand million in a small file must not fill memory with empty entries.
  const std::int64_t limit = HighestFileNumber(ini.Keys(kFileList)) + kMissingEntriesAllowed;
  const std::int64_t n =
      std::clamp<std::int64_t>(ini.ReadInteger(kFileCount, "Liczba", 0), 0, limit);
  for (std::int32_t i = 1; i <= n; ++i) {
    AddFile(project, text(kFileList, FileKey(i)), false, -1.0,
            text(kFileList, FileKey(i) + "_TYP"));
  }
}

std::string KWPlus::ArchiveMemberName(const KWPlusFile& file) {
  return Md5HexUpper(platform::Utf8ToCodePage(LowerAsciiLetters(file.Path),
                                              platform::CodePage::kAnsi));
}

}  // namespace kw
