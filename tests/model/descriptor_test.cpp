// Archive descriptors: writing, reading, compatibility with Windows-made files, naming.
#include <gtest/gtest.h>

#include <cmath>

#include "model_fixture.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/format.h"
#include "platform/ini_file.h"

namespace kw::test {
namespace {

// Path and Location get the same text. ByteSize is set to a non-zero value so the round-trip test
// can show that sizes are not stored: they read back as 0.
KWPlusFile MakeFile(std::string path, std::string type, bool exists, bool skipped) {
  KWPlusFile f;
  f.Path = f.Location = std::move(path);
  f.Type = std::move(type);
  f.Exists = exists;
  f.Skipped = skipped;
  f.ByteSize = 1234;
  return f;
}

// Of the six entries, one does not exist and one is skipped. The round-trip test expects only the
// other four to be listed. FileCount is 4 while Files has six entries, so the count fields are
// only copied through and are not recounted.
KWPlusProjekt SampleProject() {
  KWPlusProjekt p;
  p.ID = "{0B1A6E1C-36D4-4E3A-9F20-7C55A1D2E8B3}";
  p.Plik = "C:\\Dane\\Rodzina.kw";
  p.Nazwa = "Kopia grudniowa";
  p.Komentarz = "Zażółć gęślą jaźń ŻÓŁW";
  p.Protection = true;
  p.Size = 1263411;
  p.SizeKWFile = 2048;
  p.FileCount = 4;
  p.LiczbaOsob = 1532;
  p.LiczbaZw = 498;
  p.Files = {MakeFile("c:\\dane\\rodzina.kw", "KWFILE", true, false),
             MakeFile("c:\\zdjęcia\\a.jpg", "MULTIMEDIA", true, false),
             MakeFile("c:\\zdjęcia\\b.jpg", "MULTIMEDIA", true, false),
             MakeFile("c:\\zdjęcia\\brak.jpg", "MULTIMEDIA", false, false),
             MakeFile("c:\\wideo\\duzy.avi", "MULTIMEDIA", true, true),
             MakeFile("c:\\dane\\rodzina_monografie\\r1.rvf", "MONOGRAFIA", true, false)};
  return p;
}

// t counts days, so t * 1440 counts minutes. The 1e-7 stops a value that lies exactly on a minute,
// but sits just below it after float rounding, from dropping a whole minute. For example, 0.5 days
// gives 720 minutes and stays 0.5.
double FloorToMinute(double t) { return std::floor(t * 1440.0 + 1e-7) / 1440.0; }

TEST_F(ModelTest, DescriptorRoundTripListsOnlyStoredFiles) {
  const KWPlusProjekt written = SampleProject();
  model_.Current.ID = written.ID;
  // The path is the executable's folder, then the ID, then ".kwbackup".
  const std::string path = model_.CurrentDescriptorPath();
  EXPECT_EQ(path, "E:\\Kopie\\ArchiwumKW\\{0B1A6E1C-36D4-4E3A-9F20-7C55A1D2E8B3}.kwbackup");
  const double before = platform::Now();
  model_.WriteDescriptor(written, path);
  const double after = platform::Now();

  KWPlusProjekt read;
  // A leftover empty entry goes in first. The file list compared below would hold it too if
  // ReadDescriptor appended to Files instead of replacing them.
  read.Files.push_back({});
  model_.ReadDescriptor(read, path, true);
  EXPECT_EQ(read.DescriptorPath, path);
  // Member pointers let one loop compare every string field. The numeric fields need a second loop
  // because a braced list holds a single type.
  for (auto field : {&KWPlusProjekt::ID, &KWPlusProjekt::Plik, &KWPlusProjekt::Nazwa,
                     &KWPlusProjekt::Komentarz}) {
    EXPECT_EQ(read.*field, written.*field);
  }
  for (auto field : {&KWPlusProjekt::Size, &KWPlusProjekt::SizeKWFile, &KWPlusProjekt::FileCount,
                     &KWPlusProjekt::LiczbaOsob, &KWPlusProjekt::LiczbaZw}) {
    EXPECT_EQ(read.*field, written.*field);
  }
  EXPECT_TRUE(read.Protection);
  // Created is stored only to the minute, so it may lie up to a minute before `before`. The 1e-9
  // absorbs float rounding.
  EXPECT_GE(read.Created, FloorToMinute(before) - 1e-9);
  EXPECT_LE(read.Created, after);
  // A value equal to its own minute floor carries no seconds.
  EXPECT_DOUBLE_EQ(read.Created, FloorToMinute(read.Created));

  std::vector<std::pair<std::string, std::string>> files;
  for (const KWPlusFile& f : read.Files) {
    // Exists, Skipped and ByteSize are not stored. Whatever was written, entries read back as
    // existing, not skipped and of size 0; only path and type survive.
    EXPECT_TRUE(f.Exists);
    EXPECT_FALSE(f.Skipped);
    EXPECT_EQ(f.ByteSize, 0);
    files.emplace_back(f.Path, f.Type);
  }
  // The missing and the skipped entries are dropped, and the rest keep their written order.
  EXPECT_EQ(files, (std::vector<std::pair<std::string, std::string>>{
                       {"c:\\dane\\rodzina.kw", "KWFILE"},
                       {"c:\\zdjęcia\\a.jpg", "MULTIMEDIA"},
                       {"c:\\zdjęcia\\b.jpg", "MULTIMEDIA"},
                       {"c:\\dane\\rodzina_monografie\\r1.rvf", "MONOGRAFIA"}}));

  // Without files only [Ogolne] is read.
  KWPlusProjekt entry;
  // With false only [Ogolne] is read, so Files stays empty while Nazwa is filled.
  model_.ReadDescriptor(entry, path, false);
  EXPECT_TRUE(entry.Files.empty());
  EXPECT_EQ(entry.Nazwa, written.Nazwa);

  // A catalogue record read again from its own path, as the restore dialog does (the path
  // is longer than a short string, so a view of the replaced text would dangle).
  model_.ReadDescriptor(entry, entry.DescriptorPath, true);
  // Reading into a record from its own DescriptorPath must still leave the full path there
  // afterwards.
  EXPECT_EQ(entry.DescriptorPath, path);
  EXPECT_EQ(entry.Files.size(), 4u);
  EXPECT_EQ(entry.Nazwa, written.Nazwa);
}

// Our descriptor has the sections, keys, order and encoding of a Windows-made one.
TEST_F(ModelTest, DescriptorTextIsAnsiCrLfInTheKnownOrder) {
  // With the data file also skipped, only three entries remain. Plik_1 is therefore the first
  // multimedia file, and Liczba is 3.
  KWPlusProjekt p = SampleProject();
  p.Files[0].Skipped = true;  // a data file skipped for size is not listed
  const std::string path = "E:\\Kopie\\ArchiwumKW\\x.kwbackup";
  model_.WriteDescriptor(p, path);
  const std::string bytes = ReadBytes(machine_.E() / "Kopie" / "ArchiwumKW" / "x.kwbackup");
  // Komentarz must appear as its cp1250 bytes, ended by CRLF.
  EXPECT_NE(bytes.find("Komentarz=" + platform::Utf8ToCodePage(p.Komentarz, platform::CodePage::kAnsi) +
                       "\r\n"),
            std::string::npos);
  EXPECT_EQ(bytes.find("\xC5"), std::string::npos) << "no UTF-8 left in the file";
  // The first bare '\n' sits right after the first "\r", so at least the first line ends in CRLF.
  EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);
  // Each search starts one past the previous match, so the keys must appear in this order. The
  // leading "\n" ties each key to the start of a line.
  std::size_t at = 0;
  for (const char* key :
       {"[Ogolne]", "\nID=", "\nPlik=", "\nNazwa=", "\nKomentarz=", "\nProtection=1", "\nSize=1263411",
        "\nSizeKWFile=2048", "\nFileCount=4", "\nLiczbaOsob=1532", "\nLiczbaZw=498", "\nData=",
        "\nGodzina=", "[Plik]", "\nPlik_1=c:\\", "\nPlik_1_TYP=MULTIMEDIA", "\nPlik_2=",
        "\nPlik_2_TYP=MULTIMEDIA", "\nPlik_3=c:\\dane\\rodzina_monografie\\r1.rvf",
        "\nPlik_3_TYP=MONOGRAFIA", "[Pliki]", "\nLiczba=3"}) {
    const std::size_t found = bytes.find(key, at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found + 1;
  }
  // Only as many Plik_N keys as entries written, so Plik_4 must be absent.
  EXPECT_EQ(bytes.find("Plik_4"), std::string::npos);
}

// Godzina is read with ":" whatever the locale, so it is written with ":" too; a host whose
// time separator is "." must not date its new archives 30-12-1899.
TEST_F(ModelTest, GodzinaIsWrittenWithAColonWhateverTheLocale) {
  // The user's time separator is changed for the write only, and the host settings are restored
  // before the file is read.
  platform::FormatSettings dotted = platform::PolishFormatSettings();
  dotted.timeSeparator = ".";
  platform::SetUserFormatSettings(dotted);
  model_.WriteDescriptor(SampleProject(), "E:\\x.kwbackup");
  platform::SetUserFormatSettings(platform::HostFormatSettings());
  const std::string bytes = ReadBytes(machine_.E() / "x.kwbackup");
  const std::size_t at = bytes.find("Godzina=");
  ASSERT_NE(at, std::string::npos);
  // "Godzina=" is 8 characters and the hour takes 2, so offset 10 is the separator, as in
  // "Godzina=07:05".
  EXPECT_EQ(bytes.substr(at + 10, 1), ":") << bytes.substr(at, 14);
  KWPlusProjekt read;
  model_.ReadDescriptor(read, "E:\\x.kwbackup", false);
  // Created stays 0 when Data or Godzina fails to parse.
  EXPECT_NE(read.Created, 0.0);
}

TEST_F(ModelTest, WindowsMadeDescriptorReadsBack) {
  // The fixture is copied in behind the FileSystem, so its cache is invalidated before reading.
  const fs::path fixture = fs::path(KW_TEST_DATA_DIR) / "windows_descriptor.kwbackup";
  fs::copy_file(fixture, machine_.E() / "Kopie" / "ArchiwumKW" / "{W}.kwbackup");
  model_.Fs().InvalidateCache();
  KWPlusProjekt p;
  model_.ReadDescriptor(p, "E:\\Kopie\\ArchiwumKW\\{W}.kwbackup", true);
  EXPECT_EQ(p.ID, "{0B1A6E1C-36D4-4E3A-9F20-7C55A1D2E8B3}");
  EXPECT_EQ(p.Plik, "C:\\Dane\\Żółkiewscy.kw");
  EXPECT_EQ(p.Nazwa, "Kopia przed świętami");
  EXPECT_EQ(p.Komentarz, "Zdjęcia z Łodzi, ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ");
  EXPECT_TRUE(p.Protection);
  EXPECT_EQ(p.Size, 1263411);
  EXPECT_EQ(p.FileCount, 3);
  EXPECT_EQ(p.LiczbaOsob, 1532);
  EXPECT_EQ(p.LiczbaZw, 498);
  // Created is the date's day number plus the time's fraction of a day, built from Data and
  // Godzina.
  EXPECT_DOUBLE_EQ(p.Created, *platform::EncodeDate(2026, 12, 9) + *platform::EncodeTime(7, 5, 0, 0));
  ASSERT_EQ(p.Files.size(), 3u);
  // FileName and Folder are derived from each entry's Path when it is read.
  EXPECT_EQ(p.Files[0].Path, "c:\\dane\\Żółkiewscy.kw");
  EXPECT_EQ(p.Files[0].FileName, "Żółkiewscy.kw");
  EXPECT_EQ(p.Files[1].Folder, "c:\\zdjęcia");
  EXPECT_EQ(p.Files[2].Type, "MONOGRAFIA");
}

// One damaged-file row: the test name, the raw file bytes, the expected (path, type) list, and
// whether Created should come out non-zero.
struct DamagedDescriptor {
  std::string name;
  std::string text;
  std::vector<std::pair<std::string, std::string>> files;
  bool created;
};

// Lets gtest print a row by its name rather than dumping its bytes.
void PrintTo(const DamagedDescriptor& d, std::ostream* os) { *os << d.name; }

// `listed` followed by `empty` entries with neither path nor type.
std::vector<std::pair<std::string, std::string>> Entries(
    std::vector<std::pair<std::string, std::string>> listed, std::size_t empty) {
  // resize appends pairs of empty strings.
  listed.resize(listed.size() + empty);
  return listed;
}

class DamagedDescriptorTable : public ModelTest,
                               public ::testing::WithParamInterface<DamagedDescriptor> {};

// Nazwa and Created are primed with stale values, so a reader that left fields untouched would
// fail. Every row must read without an exception.
TEST_P(DamagedDescriptorTable, ReadsAsDefaultsWithoutRaising) {
  const DamagedDescriptor& d = GetParam();
  WriteBytes(machine_.E() / "d.kwbackup", d.text);
  KWPlusProjekt p;
  p.Nazwa = "stale";
  p.Created = 5;
  model_.ReadDescriptor(p, "E:\\d.kwbackup", true);
  EXPECT_EQ(p.DescriptorPath, "E:\\d.kwbackup");
  EXPECT_EQ(p.Nazwa, "");
  EXPECT_EQ(p.Created != 0, d.created);
  std::vector<std::pair<std::string, std::string>> files;
  for (const KWPlusFile& f : p.Files) files.emplace_back(f.Path, f.Type);
  EXPECT_EQ(files, d.files);
}

// The entry count follows Liczba, not the keys, so Liczba=3 with two Plik keys gives a third empty
// entry, and a negative Liczba gives none. A time with "." or a date in year-first order leaves
// Created at 0. In HugeCount the key plik_3_typ is matched despite its case. With 3 as the highest
// number listed, the list is entries 1 to 3 plus 64 empty ones.
INSTANTIATE_TEST_SUITE_P(
    Model, DamagedDescriptorTable,
    ::testing::Values(
        DamagedDescriptor{"Empty", "", {}, false},
        DamagedDescriptor{"MissingLastPathKey",
                          "[Ogolne]\r\nData=09-12-2026\r\nGodzina=07:05\r\n[Plik]\r\n"
                          "Plik_1=c:\\a\r\nPlik_1_TYP=KWFILE\r\nPlik_2=c:\\b\r\nPlik_2_TYP=X\r\n"
                          "[Pliki]\r\nLiczba=3\r\n",
                          {{"c:\\a", "KWFILE"}, {"c:\\b", "X"}, {"", ""}},
                          true},
        DamagedDescriptor{"TimeWithAnotherSeparator",
                          "[Ogolne]\r\nData=09-12-2026\r\nGodzina=07.05\r\n", {}, false},
        DamagedDescriptor{"DateInAnotherOrder",
                          "[Ogolne]\r\nData=2026-12-09\r\nGodzina=07:05\r\n", {}, false},
        // Liczba entries, empty where the keys went missing.
        DamagedDescriptor{"CountBeyondThePathKeys",
                          "[Plik]\r\nPlik_1=c:\\a\r\nPlik_2=c:\\b\r\n[Pliki]\r\nLiczba=3\r\n",
                          {{"c:\\a", ""}, {"c:\\b", ""}, {"", ""}},
                          false},
        DamagedDescriptor{"CountWithoutAFileSection", "[Pliki]\r\nLiczba=2\r\n",
                          Entries({}, 2), false},
        // A count of two thousand million does not fill memory with empty entries: no more
        // than 64 past the highest number listed.
        DamagedDescriptor{"HugeCount",
                          "[Plik]\r\nplik_3_typ=X\r\nPlik_1=c:\\a\r\n[Pliki]\r\n"
                          "Liczba=2147483647\r\n",
                          Entries({{"c:\\a", ""}, {"", ""}, {"", "X"}}, 64),
                          false},
        DamagedDescriptor{"NegativeCount", "[Plik]\r\nPlik_1=c:\\a\r\n[Pliki]\r\nLiczba=-3\r\n", {},
                          false}),
    [](const auto& row) { return row.param.name; });

// The project starts full, yet a missing file leaves every field at its default; only
// DescriptorPath is set.
TEST_F(ModelTest, MissingDescriptorReadsAsDefaults) {
  KWPlusProjekt p = SampleProject();
  model_.ReadDescriptor(p, "E:\\brak.kwbackup", true);
  KWPlusProjekt defaults;
  defaults.DescriptorPath = "E:\\brak.kwbackup";
  EXPECT_EQ(p, defaults);
}

// A descriptor is written whole or not at all.
TEST_F(ModelTest, FailedDescriptorWriteRaisesAndLeavesNothing) {
  const KWPlusProjekt p = SampleProject();
  try {
    // E:\brak does not exist, so the write fails with IniWriteError naming the target path.
    model_.WriteDescriptor(p, "E:\\brak\\x.kwbackup");
    FAIL() << "no error";
  } catch (const platform::IniWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to E:\\brak\\x.kwbackup");
  }
  // The failed write must not have created the missing folder either.
  EXPECT_FALSE(fs::exists(machine_.E() / "brak"));

  // The target cannot be replaced (a folder stands there): no temporary is left beside it.
  const fs::path folder = machine_.E() / "Kopie" / "ArchiwumKW";
  // A folder with a file inside stands where the descriptor should go, so the target cannot be
  // replaced.
  WriteBytes(folder / "{X}.kwbackup" / "inside", "x");
  model_.Fs().InvalidateCache();
  EXPECT_THROW(model_.WriteDescriptor(p, "E:\\Kopie\\ArchiwumKW\\{X}.kwbackup"),
               platform::IniWriteError);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // After the failure only the entries that were already there remain, so no temporary file is
  // left behind.
  EXPECT_EQ(left, (std::vector<std::string>{"files", "{X}.kwbackup"}));
}

// The reader's buffer: a value is read cut to 2047 characters (not bytes: cp1250 letters
// are one character each).
TEST_F(ModelTest, LongValuesAreReadCutTo2047Characters) {
  // 5000 ASCII letters are cut to 2047. Each "ż" is one cp1250 byte but two UTF-8 bytes, so 2047
  // characters read back as 4094 UTF-8 bytes. The path "c:\" plus 3000 letters, 3003 in all, is
  // cut to 2047.
  const std::string nazwa(5000, 'n');
  std::string komentarz;
  for (int i = 0; i < 3000; ++i) komentarz += "ż";
  const std::string ini = "[Ogolne]\r\nID={A}\r\nNazwa=" + nazwa + "\r\nKomentarz=" + komentarz +
                          "\r\n[Plik]\r\nPlik_1=c:\\" + std::string(3000, 'p') +
                          "\r\n[Pliki]\r\nLiczba=1\r\n";
  WriteBytes(machine_.E() / "d.kwbackup", platform::Utf8ToCodePage(ini, platform::CodePage::kAnsi));
  KWPlusProjekt p;
  model_.ReadDescriptor(p, "E:\\d.kwbackup", true);
  EXPECT_EQ(p.Nazwa, nazwa.substr(0, 2047));
  EXPECT_EQ(p.Komentarz, komentarz.substr(0, 2047 * 2));
  ASSERT_EQ(p.Files.size(), 1u);
  EXPECT_EQ(p.Files[0].Path.size(), 2047u);
}

TEST_F(ModelTest, ArchiveNamingAndIds) {
  // NewArchiveId stores the new ID in Current.ID and returns it. 38 characters are a brace, 36
  // characters of GUID text and a brace, and a second call must give a different ID.
  const std::string id = model_.NewArchiveId();
  EXPECT_EQ(model_.Current.ID, id);
  ASSERT_EQ(id.size(), 38u);
  EXPECT_EQ(id.front(), '{');
  EXPECT_NE(model_.NewArchiveId(), id);
  model_.Current.ID = "{0B1A6E1C-36D4-4E3A-9F20-7C55A1D2E8B3}";
  // An empty argument stands for Current.ID. The doubled backslash before "files" is part of the
  // expected text.
  EXPECT_EQ(model_.ArchivePathOf(""),
            "E:\\Kopie\\ArchiwumKW\\\\files\\{0B1A6E1C-36D4-4E3A-9F20-7C55A1D2E8B3}.zip");
  EXPECT_EQ(model_.ArchivePathOf("{B}"), "E:\\Kopie\\ArchiwumKW\\\\files\\{B}.zip");
  // An ID is a name: one that would lead elsewhere names no archive at all.
  EXPECT_EQ(model_.ArchivePathOf("..\\..\\x"), "");
  // Forward slashes are refused like backslashes.
  EXPECT_EQ(model_.ArchivePathOf("../x"), "");
}

// The member name is the uppercase hex MD5 of the path lowercased and converted to cp1250. That is
// why the first two rows, which differ only in case, share one name.
TEST(ArchiveMemberName, Md5OfTheLowerCasedPathInCp1250) {
  struct Row {
    const char* path;
    const char* member;
  };
  for (const Row& r : {Row{"c:\\dane\\rodzina.kw", "77749A18231C032D589F7F13341E4B8D"},
                       Row{"C:\\Dane\\RODZINA.kw", "77749A18231C032D589F7F13341E4B8D"},
                       // cp1250 bytes, not UTF-8 (which would give 3F688B83...)
                       Row{"c:\\zdjęcia\\Łąka.jpg", "2DAAC355D9669EC9E40216AD2282E4A6"},
                       // ñ is not in cp1250; Windows writes its best fit n, so the member is
                       // the one a Windows-made archive holds for this file.
                       Row{"c:\\zdjęcia\\muñoz.jpg", "1A8FE8DC74A322FC2337E0969AB0428D"}}) {
    KWPlusFile f;
    f.Path = r.path;
    EXPECT_EQ(KWPlus::ArchiveMemberName(f), r.member) << r.path;
  }
  // Letters the page lacks no longer all become "?": these two files keep apart.
  KWPlusFile soren, saeren;
  soren.Path = "c:\\zdjęcia\\søren.jpg";
  saeren.Path = "c:\\zdjęcia\\særen.jpg";
  // Best fit turns ø into o and æ into a, so the two cp1250 paths differ and their hashes differ.
  EXPECT_NE(KWPlus::ArchiveMemberName(soren), KWPlus::ArchiveMemberName(saeren));
}

}  // namespace
}  // namespace kw::test
