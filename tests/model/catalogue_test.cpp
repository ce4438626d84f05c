// The catalogue: loading from descriptors, sorting, group keys, rows, deleting, names.
#include <gtest/gtest.h>

#include "model/text_compare.h"
#include "model_fixture.h"
#include "platform/date_time.h"
#include "platform/format.h"
#include "tests/support/unprivileged.h"

namespace kw::test {
namespace {

// The catalogue's texts are the Polish locale's (no-break space, comma, "mar").
class Catalogue : public ModelTest {
 protected:
  // Polish format settings produce the month names, the no-break space and the decimal comma
  // checked below, and the destructor puts back the host's settings for later tests.
  Catalogue() { platform::SetUserFormatSettings(platform::PolishFormatSettings()); }
  ~Catalogue() override { platform::SetUserFormatSettings(platform::HostFormatSettings()); }

  // The returned reference points into model_.Projects and stays valid only until the next
  // push_back, so callers set fields on it at once.
  KWPlusProjekt& Add(std::string nazwa, double created = 0, std::int32_t osoby = 0) {
    KWPlusProjekt p;
    p.Nazwa = std::move(nazwa);
    p.Created = created;
    p.LiczbaOsob = osoby;
    model_.Projects.push_back(p);
    return model_.Projects.back();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const KWPlusProjekt& p : model_.Projects) names.push_back(p.Nazwa);
    return names;
  }
};

TEST_F(Catalogue, NamesSortOrdinallyAndDescendingIsTheExactReverse) {
  for (const char* n : {"album", "Zbiór", "Łąka", "Akta"}) Add(n);
  // Ordinal order compares code units: capitals come before small letters, and "Ł" comes after
  // every ASCII letter. The first click on a column sorts ascending, and a second click on the
  // same column reverses it.
  model_.SortCatalogue(0, false);
  EXPECT_TRUE(model_.SortAscending);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Akta", "Zbiór", "album", "Łąka"}));
  model_.SortCatalogue(0, false);
  EXPECT_FALSE(model_.SortAscending);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Łąka", "album", "Zbiór", "Akta"}));
}

TEST_F(Catalogue, SortStateFollowsTheClicks) {
  Add("a", 3, 10);
  Add("b", 1, 30);
  Add("c", 2, 20);
  model_.SortCatalogue(2, false);  // "Osoby" first: ascending
  EXPECT_EQ(model_.SortColumn, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c", "b"}));
  model_.SortCatalogue(2, false);  // again: descending
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "a"}));
  model_.SortCatalogue(0, false);  // another column: ascending
  EXPECT_TRUE(model_.SortAscending);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
  model_.SortCatalogue(5, true);  // reset: creation time, newest first
  // A reset ignores the column argument 5: SortColumn becomes 1, and the Created values 3, 2, 1
  // give a, c, b.
  EXPECT_EQ(model_.SortColumn, 1);
  EXPECT_FALSE(model_.SortAscending);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(Catalogue, EqualKeysDescendInTheReverseOfTheirAscendingOrder) {
  // Forty projects share only 7 names and 3 creation times, so most keys tie; Komentarz keeps each
  // project's index so tied projects can be told apart.
  for (int i = 0; i < 40; ++i) Add("n" + std::to_string(i % 7), 46000.5 + (i % 3)).Komentarz = std::to_string(i);
  const std::vector<KWPlusProjekt> start = model_.Projects;
  for (std::int32_t column : {0, 1}) {
    SCOPED_TRACE(column);
    model_.Projects = start;
    // With SortColumn already on this column and SortAscending false, the click switches to
    // ascending; with SortAscending true, the same click gives descending.
    model_.SortColumn = column;
    model_.SortAscending = false;
    model_.SortCatalogue(column, false);  // the same column again: ascending
    std::vector<std::string> ascending;
    for (const KWPlusProjekt& p : model_.Projects) ascending.push_back(p.Komentarz);
    model_.Projects = start;
    model_.SortAscending = true;
    model_.SortCatalogue(column, false);  // descending from the same start
    std::vector<std::string> descending;
    for (const KWPlusProjekt& p : model_.Projects) descending.push_back(p.Komentarz);
    std::reverse(ascending.begin(), ascending.end());
    // Descending must reverse even the order among ties, which a stable sort with the comparison
    // reversed would not do.
    EXPECT_EQ(descending, ascending);
  }
}

TEST_F(Catalogue, GroupKeys) {
  KWPlusProjekt p;
  p.Nazwa = "Kopia";
  p.Plik = "C:\\Dane\\Rodzina.kw";
  p.Created = *platform::EncodeDate(2026, 3, 9) + *platform::EncodeTime(7, 5, 0, 0);
  struct Row {
    std::int32_t mode;
    const char* sortable;
    const char* shown;
  };
  for (const Row& r : {Row{10, "Kopia", "Kopia"}, Row{20, "C:\\Dane\\Rodzina.kw", "C:\\Dane\\Rodzina.kw"},
                       Row{300, "2026-03-09#2026-mar-09", "2026-mar-09"},
                       Row{301, "2026-03#2026-mar", "2026-mar"}, Row{302, "2026#2026", "2026"},
                       Row{-1, "+", "+"}, Row{7, "+", "+"}}) {
    // Modes 10 and 20 give the name and the data file path. The date modes prefix the shown text
    // with a numeric form that sorts correctly ("2026-03#2026-mar"), and any other mode, such as
    // -1 or 7, gives "+".
    EXPECT_EQ(KWPlus::GroupKey(p, r.mode, true), r.sortable) << r.mode;
    EXPECT_EQ(KWPlus::GroupKey(p, r.mode, false), r.shown) << r.mode;
  }
  p.Created = *platform::EncodeDate(2025, 10, 1);
  EXPECT_EQ(KWPlus::GroupKey(p, 301, false), "2025-paź");
  // A Created of 0 falls in 1899, so a zero date groups under that year and never gives an empty
  // key.
  p.Created = 0;
  EXPECT_EQ(KWPlus::GroupKey(p, 302, false), "1899");
}

// The groups the window shows: each with its title and its rows (catalogue indexes, in the
// catalogue's order).
TEST_F(Catalogue, GroupsInDisplayOrder) {
  // year builds the 15th day of a month, June by default.
  const auto year = [](int y, int m = 6) { return *platform::EncodeDate(y, m, 15); };
  Add("kopia", year(2014)).Plik = "C:\\b.kw";
  Add("Album", year(2016, 3)).Plik = "C:\\a.kw";
  Add("Kopia", year(2015)).Plik = "c:\\B.KW";
  Add("Łąka", year(2016, 11)).Plik = "C:\\a.kw";
  struct Row {
    std::int32_t mode;
    std::vector<std::pair<std::string, std::vector<std::int32_t>>> groups;
  };
  // Date groups run newest first, while the rows inside each group keep catalogue order. Data file
  // groups join "C:\b.kw" and "c:\B.KW", so paths are compared without case, and kGroupNone gives
  // one untitled group.
  const Row rows[] = {
      {kGroupByYear, {{"2016", {1, 3}}, {"2015", {2}}, {"2014", {0}}}},
      {kGroupByMonth, {{"2016-lis", {3}}, {"2016-mar", {1}}, {"2015-cze", {2}}, {"2014-cze", {0}}}},
      // Names in the locale's order, letter case ignored; the first form met is the title.
      {kGroupByName, {{"Album", {1}}, {"kopia", {0, 2}}, {"Łąka", {3}}}},
      {kGroupByDataFile, {{"C:\\a.kw", {1, 3}}, {"C:\\b.kw", {0, 2}}}},
      {kGroupNone, {{"", {0, 1, 2, 3}}}},
      {7, {{"+", {0, 1, 2, 3}}}},  // a mode no menu item carries
  };
  for (const Row& row : rows) {
    model_.SetGroupMode(row.mode);
    std::vector<std::pair<std::string, std::vector<std::int32_t>>> got;
    for (const CatalogueGroup& g : model_.CatalogueGroups()) got.emplace_back(g.Title, g.Rows);
    EXPECT_EQ(got, row.groups) << "mode " << row.mode;
  }
  // After the catalogue is cleared there is no group at all, not one empty group.
  model_.ClearCatalogue();
  model_.SetGroupMode(kGroupByYear);
  EXPECT_TRUE(model_.CatalogueGroups().empty());
}

TEST_F(Catalogue, MegabytesAndListRows) {
  // FormatMegabytes divides by 1024: 1263411 / 1024 = 1233.799..., shown to two places with a
  // no-break space between thousands and a decimal comma; 1536 gives 1,50. So Size and SizeKWFile
  // count kilobytes.
  EXPECT_EQ(KWPlus::FormatMegabytes(1263411), "1\u00A0233,80");
  EXPECT_EQ(KWPlus::FormatMegabytes(0), "0,00");
  EXPECT_EQ(KWPlus::FormatMegabytes(1536), "1,50");

  KWPlusProjekt& p = Add("Kopia", *platform::EncodeDate(2026, 12, 9) + *platform::EncodeTime(17, 5, 0, 0), 1532);
  p.LiczbaZw = 498;
  p.Size = 1263411;
  p.SizeKWFile = 2048;
  p.FileCount = 12;
  p.Komentarz = "przed świętami";
  p.Plik = "C:\\Dane\\Rodzina.kw";
  p.ID = "{A}";
  CatalogueRow row;
  row.Caption = "x";
  // The first argument is shown as the row number in the first column, and the caption is cleared.
  // The columns run: number, name, date and time, persons, relations, archive megabytes, data file
  // megabytes, file count, comment and data file.
  model_.FillListItem(3, 0, row);
  EXPECT_EQ(row.Caption, "");
  EXPECT_EQ(row.SubItems, (std::vector<std::string>{"3", "Kopia", "09-12-2026 17:05", "1532", "498",
                                                    "1\u00A0233,80", "2,00", "12", "przed świętami",
                                                    "C:\\Dane\\Rodzina.kw"}));
  // Data points at the catalogue's own project, and Item checks its index, throwing
  // std::out_of_range past either end.
  EXPECT_EQ(row.Data, &model_.Item(0));
  // A descriptor whose ID names no archive shows its own file and why it is damaged.
  p.ID = "..\\..\\x";
  p.DescriptorPath = "E:\\ArchiwumKW\\{zły}.kwbackup";
  model_.FillListItem(3, 0, row);
  EXPECT_EQ(row.SubItems[1], "(uszkodzony opis) {zły}.kwbackup");
  EXPECT_EQ(row.SubItems[8], "ID archiwum nie jest nazwą pliku: ..\\..\\x");
  EXPECT_THROW(model_.Item(1), std::out_of_range);
  EXPECT_THROW(model_.Item(-1), std::out_of_range);
}

TEST_F(Catalogue, RebuildFromDescriptorsNewestFirst) {
  EXPECT_EQ(model_.Count(), 0);
  const fs::path folder = machine_.E() / "Kopie" / "ArchiwumKW";
  WriteBytes(folder / "{1}.kwbackup", "[Ogolne]\r\nNazwa=stara\r\nData=01-02-2020\r\nGodzina=10:00\r\n");
  WriteBytes(folder / "{2}.kwbackup", "[Ogolne]\r\nNazwa=nowa\r\nData=01-02-2024\r\nGodzina=10:00\r\n");
  WriteBytes(folder / "{3}.kwbackup", "zepsuty\x01\x02");
  // Files written straight to the host are seen by the model only after InvalidateCache.
  model_.Fs().InvalidateCache();
  model_.ClearCatalogue();
  std::vector<std::string> names;
  model_.ListFiles(model_.ArchiveFolder(), names, model_.DescriptorExt());
  for (const std::string& n : names) model_.LoadCatalogueEntry(model_.ArchiveFolder() + n);
  // The unreadable descriptor still becomes an entry, with an empty name and its own path, and it
  // sorts last when newest come first.
  model_.SortCatalogue(1, true);
  ASSERT_EQ(model_.Count(), 3);
  EXPECT_EQ(model_.Item(0).Nazwa, "nowa");
  EXPECT_EQ(model_.Item(1).Nazwa, "stara");
  EXPECT_EQ(model_.Item(2).Nazwa, "");  // unreadable: an entry of defaults
  EXPECT_EQ(model_.Item(2).DescriptorPath, "E:\\Kopie\\ArchiwumKW\\{3}.kwbackup");
}

// A host name that cannot be a Windows name is not listed: read as path text, the name
// "..\..\victim.kwbackup" would make "Usuń archiwum" delete files outside the folder.
TEST_F(Catalogue, HostNamesThatCannotBeWindowsNamesAreNotListed) {
  const fs::path folder = machine_.E() / "Kopie" / "ArchiwumKW";
  // On the host a backslash is an ordinary name character, so this is one file inside the folder.
  // A colon cannot appear in a Windows name either, so only "{1}.kwbackup" passes, and the decoy
  // outside the folder stays as written.
  WriteBytes(folder / "..\\..\\victim.kwbackup", "[Ogolne]\r\nNazwa=pułapka\r\n");
  WriteBytes(folder / "a:b.kwbackup", "[Ogolne]\r\n");
  WriteBytes(folder / "{1}.kwbackup", "[Ogolne]\r\nNazwa=prawdziwa\r\n");
  WriteBytes(machine_.E() / "victim.kwbackup", "cudzy plik");
  model_.Fs().InvalidateCache();
  std::vector<std::string> names;
  model_.ListFiles(model_.ArchiveFolder(), names, model_.DescriptorExt());
  EXPECT_EQ(names, std::vector<std::string>{"{1}.kwbackup"});
  EXPECT_EQ(ReadBytes(machine_.E() / "victim.kwbackup"), "cudzy plik");
}

class DeleteArchive : public Catalogue {
 protected:
  fs::path Folder() const { return machine_.E() / "Kopie" / "ArchiwumKW"; }
  // Every entry gets the ID "{ID}"; the tests below show the archive is found in the files folder
  // by the descriptor's base name, not by that ID.
  KWPlusProjekt Entry(const std::string& descriptorName) {
    KWPlusProjekt p;
    p.ID = "{ID}";
    p.DescriptorPath = model_.ArchiveFolder() + descriptorName;
    return p;
  }
};

TEST_F(DeleteArchive, ArchiveThenDescriptor) {
  WriteBytes(Folder() / "{A}.kwbackup", "[Ogolne]\r\n");
  WriteBytes(Folder() / "files" / "{A}.zip", "PK");
  model_.Fs().InvalidateCache();
  // Both files\{A}.zip and its descriptor are deleted, and DeleteArchive reports success.
  EXPECT_TRUE(model_.DeleteArchive(Entry("{A}.kwbackup")));
  EXPECT_FALSE(fs::exists(Folder() / "{A}.kwbackup"));
  EXPECT_FALSE(fs::exists(Folder() / "files" / "{A}.zip"));
  // A missing archive does not stop the descriptor from going.
  WriteBytes(Folder() / "{B}.kwbackup", "[Ogolne]\r\n");
  model_.Fs().InvalidateCache();
  EXPECT_TRUE(model_.DeleteArchive(Entry("{B}.kwbackup")));
  EXPECT_FALSE(fs::exists(Folder() / "{B}.kwbackup"));
}

TEST_F(DeleteArchive, DescriptorRenamedByHandFindsTheArchiveByItsName) {
  WriteBytes(Folder() / "moja kopia.kwbackup", "[Ogolne]\r\nID={ID}\r\n");
  WriteBytes(Folder() / "files" / "moja kopia.zip", "PK");
  WriteBytes(Folder() / "files" / "{ID}.zip", "PK");
  model_.Fs().InvalidateCache();
  // The archive named after the descriptor is deleted, while "{ID}.zip", named after the ID, is
  // kept.
  EXPECT_TRUE(model_.DeleteArchive(Entry("moja kopia.kwbackup")));
  EXPECT_FALSE(fs::exists(Folder() / "files" / "moja kopia.zip"));
  EXPECT_TRUE(fs::exists(Folder() / "files" / "{ID}.zip"));
}

// An archive that cannot be deleted keeps both files. The folder refuses changes; root
// would ignore that, so the delete runs as an ordinary user.
TEST_F(DeleteArchive, LockedArchiveKeepsBothFiles) {
  WriteBytes(Folder() / "{L}.kwbackup", "[Ogolne]\r\n");
  const fs::path archive = Folder() / "files" / "{L}.zip";
  WriteBytes(archive, "PK");
  model_.Fs().InvalidateCache();
  // OpenToUnprivileged lets the ordinary user reach the tree, and removing every write bit on the
  // files folder makes the archive impossible to delete.
  kw::test::OpenToUnprivileged(machine_.E().parent_path());
  fs::permissions(Folder() / "files", fs::perms::owner_write | fs::perms::group_write |
                                          fs::perms::others_write,
                  fs::perm_options::remove);
  // The lambda returns true only when DeleteArchive fails. The descriptor still exists afterwards,
  // so it is not removed when its archive could not be.
  EXPECT_TRUE(kw::test::RunUnprivileged([&] { return !model_.DeleteArchive(Entry("{L}.kwbackup")); }));
  EXPECT_TRUE(fs::exists(archive));
  EXPECT_TRUE(fs::exists(Folder() / "{L}.kwbackup"));
  // Write access is restored so the folder can be removed after the test.
  fs::permissions(Folder() / "files", fs::perms::owner_all, fs::perm_options::add);
}

TEST_F(Catalogue, ArchiveNamesForDropsCaseDuplicatesAndGivesTheLastMatch) {
  Add("Kopia").Plik = "C:\\Dane\\Rodzina.kw";
  Add("kopia").Plik = "C:\\Dane\\Inna.kw";
  Add("Kopia").Plik = "C:\\Dane\\Rodzina.kw";
  Add("Ósma").Plik = "C:\\Dane\\Rodzina.kw";
  Add("Zima").Plik = "c:\\dane\\rodzina.kw";
  std::vector<std::string> list{"stale"};
  // The list is replaced, not appended to, so "stale" goes. Paths match without case, so "Zima"
  // with its lower-case path is listed, and the second "Kopia" is dropped as a duplicate. The
  // returned name is "Ósma", and a path no project uses gives an empty string.
  EXPECT_EQ(model_.ArchiveNamesFor(list, "C:\\Dane\\Rodzina.kw"), "Ósma");
  EXPECT_EQ(list, (std::vector<std::string>{"Kopia", "Ósma", "Zima"}));
  EXPECT_EQ(model_.ArchiveNamesFor(list, "C:\\Dane\\Brak.kw"), "");
}

TEST(TextCompare, OrdinalAndLocale) {
  // In ordinal order "Z" comes before "a", ASCII comes before "Ł", and a prefix comes before the
  // longer text.
  EXPECT_LT(CompareOrdinal("Zbiór", "album"), 0);
  EXPECT_LT(CompareOrdinal("album", "Łąka"), 0);
  EXPECT_LT(CompareOrdinal("ab", "abc"), 0);
  EXPECT_EQ(CompareOrdinal("Łąka", "Łąka"), 0);
  // U+FFFD against an astral character: UTF-16 puts the surrogate (D83D) first.
  EXPECT_GT(CompareOrdinal("\xEF\xBF\xBD", "\xF0\x9F\x98\x80"), 0);

  // Locale comparison ignores letter case and places Polish letters in the alphabet (L, Ł, M and
  // Z, Ź, Ż). Accents stay distinct, digits come before letters, and the empty text comes first.
  EXPECT_EQ(CompareTextLocale("Kopia", "kOPIA"), 0);
  EXPECT_EQ(CompareTextLocale("ŁĄKA", "łąka"), 0);
  EXPECT_LT(CompareTextLocale("album", "Łąka"), 0);
  EXPECT_LT(CompareTextLocale("Łąka", "Mak"), 0);
  EXPECT_LT(CompareTextLocale("Lato", "łąka"), 0);
  EXPECT_LT(CompareTextLocale("Zima", "Żaba"), 0);
  EXPECT_LT(CompareTextLocale("Źródło", "Żaba"), 0);
  EXPECT_NE(CompareTextLocale("e", "é"), 0);
  EXPECT_LT(CompareTextLocale("2020", "Akta"), 0);
  EXPECT_LT(CompareTextLocale("", "a"), 0);
}

}  // namespace
}  // namespace kw::test
