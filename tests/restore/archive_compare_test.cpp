// An archive's contents read from its central directory, and its family tree compared with
// the computer: each kind of change on one small tree, quick and exact.
#include <gmock/gmock.h>
#include <zlib.h>

#include <map>
#include <optional>

#include "restore/archive_compare.h"
#include "restore/archive_contents.h"
#include "tests/restore/restore_fixture.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// This is the zlib CRC-32 of the whole string, started from 0, as stored for each zip entry.
std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The count attribute is always "3". Only the Plik attributes, one element per reference, matter
// to these tests.
std::string DataFile(const std::vector<std::string>& references) {
  std::string text = "<KronikaWiekow>\n<Osoby Liczba=\"3\"/>\n";
  for (const std::string& r : references) text += "<Osoba Plik=\"" + r + "\" Opis=\"x\"/>\n";
  return text;
}

class ArchiveCompareTest : public RestoreTest {
 protected:
  const std::string kw_ = "C:\\Dane\\rodzina.kw";
  // The paths are in lower case because the contents and changes report paths that way, as the
  // expected "c:\\dane\\rodzina.kw" shows.
  std::string Foto(const std::string& name) { return "c:\\dane\\foto\\" + name; }

  // The archive's descriptor is read afresh from its path, so the record's in-memory fields are
  // not what is tested.
  KWPlusProjekt Entry(const KWPlusProjekt& record) {
    KWPlusProjekt entry;
    model_->ReadDescriptor(entry, record.DescriptorPath, false);
    return entry;
  }

  // Rewrites a file with other bytes of the same size and gives it back its old time.
  void SameSizeOtherBytes(const std::string& windows) {
    const fs::path p = Host(windows);
    const auto time = fs::last_write_time(p);
    std::string bytes = Read(windows);
    // Flipping bits of the middle byte keeps the size, so only the bytes differ.
    bytes[bytes.size() / 2] ^= 0x21;
    Write(windows, bytes);
    // Giving back the old time leaves size and time as before, so only an exact check can see the
    // change.
    fs::last_write_time(p, time);
    // The cached view of the disk would otherwise still show the old state.
    files_->InvalidateCache();
  }
};

TEST_F(ArchiveCompareTest, ContentsComeFromTheCentralDirectoryWithoutAPassword) {
  const std::string photo(5000, 'p');
  Add(Foto("b.jpg"), "MULTIMEDIA", photo + "b");
  Add(kw_, "KWFILE", DataFile({Foto("b.jpg"), Foto("a.jpg")}));
  Add(Foto("a.jpg"), "MULTIMEDIA", photo);
  Add("C:\\Dane\\rodzina_monografie\\m.rvf", "MONOGRAFIA", "monografia");
  // This entry is stored under a network path that no restore may place, which makes it the
  // damaged one.
  Add(Foto("h.jpg"), "MULTIMEDIA", "wrogi", "\\\\serwer\\udzial\\h.jpg");
  const KWPlusProjekt record = Build("sekret");
  // After the build, b.jpg shrinks to 4 bytes and a.jpg is deleted, giving one changed and one
  // missing entry.
  Write(Foto("b.jpg"), "inny");
  fs::remove(Host(Foto("a.jpg")));

  const ArchiveContents c = ReadArchiveContents(*model_, Entry(record));
  ASSERT_EQ(c.status, ContentsStatus::kRead) << c.problem;
  ASSERT_EQ(c.files.size(), 5u);
  // The archive has a password, yet listing it asks for none.
  EXPECT_TRUE(face_.passwordPrompts.empty());
  // The data file, then photos by folder and name, the monograph, and the damaged entry
  // that is no file anyone could place.
  std::vector<std::string> order;
  for (const ArchivedFile& f : c.files) order.push_back(f.path);
  EXPECT_THAT(order, ElementsAre("c:\\dane\\rodzina.kw", "\\\\serwer\\udzial\\h.jpg", Foto("a.jpg"),
                                 Foto("b.jpg"), "c:\\dane\\rodzina_monografie\\m.rvf"));
  const ArchivedFile& a = c.files[2];
  const ArchivedFile& b = c.files[3];
  const ArchivedFile& hostile = c.files[1];
  EXPECT_EQ(c.files[0].group, ContentGroup::kDataFile);
  EXPECT_EQ(c.files[0].state, DiskState::kPresent);
  EXPECT_EQ(a.group, ContentGroup::kMedia);
  EXPECT_EQ(a.folder, "c:\\dane\\foto");
  EXPECT_TRUE(a.stored && a.encrypted);
  EXPECT_EQ(a.size, photo.size());
  // The CRC is compared only when the directory gave one.
  if (a.crcKnown) {
    EXPECT_EQ(a.crc, Crc(photo));
  }
  EXPECT_GT(a.date, 0);
  EXPECT_EQ(a.state, DiskState::kMissing);
  EXPECT_EQ(b.state, DiskState::kChanged);
  EXPECT_EQ(b.diskSize, 4u);
  EXPECT_EQ(c.files[4].group, ContentGroup::kMonograph);
  EXPECT_EQ(c.files[4].state, DiskState::kPresent);
  EXPECT_EQ(hostile.state, DiskState::kDamaged);
  EXPECT_FALSE(hostile.reason.empty());
  EXPECT_EQ(hostile.place, "");
}

// Bytes that are not a zip give kUnreadable, and no file at all gives kNoArchive; the cache must
// be cleared between the two.
TEST_F(ArchiveCompareTest, ArchiveMissingOrUnreadable) {
  Add(kw_, "KWFILE", DataFile({}));
  const KWPlusProjekt record = Build();
  const std::string zip = model_->ArchivePathOf(record.ID);
  Write(zip, "to nie jest archiwum");
  EXPECT_EQ(ReadArchiveContents(*model_, Entry(record)).status, ContentsStatus::kUnreadable);
  fs::remove(Host(zip));
  files_->InvalidateCache();
  EXPECT_EQ(ReadArchiveContents(*model_, Entry(record)).status, ContentsStatus::kNoArchive);
}

// The quick count of 4 unchanged files is same, rewritten, dotted and m.rvf. The exact count drops
// rewritten to make 3. The file nowhere.jpg is neither archived nor on disk, so it is not
// reported.
TEST_F(ArchiveCompareTest, EachKindOfChangeQuickAndExact) {
  const std::string bytes(3000, 'x');
  Add(kw_, "KWFILE", DataFile({Foto("same.jpg"), Foto("bigger.jpg"), Foto("rewritten.jpg"),
                               Foto("gone.jpg"), Foto("dropped.jpg"), Foto("dotted.jpg")}));
  for (const char* name : {"same.jpg", "bigger.jpg", "rewritten.jpg", "gone.jpg", "dropped.jpg",
                           "dotted.jpg"}) {
    Add(Foto(name), "MULTIMEDIA", bytes + name);
  }
  Add("C:\\Dane\\rodzina_monografie\\m.rvf", "MONOGRAFIA", "monografia");
  // A hostile entry: never looked up, reported as damaged.
  Add(Foto("h.jpg"), "MULTIMEDIA", "wrogi", "c:\\dane\\h<.jpg");
  const KWPlusProjekt record = Build();

  // The tree since: one file grew, one got other bytes of the same size and time, one is
  // gone, one is no longer referenced, two references are new (one to a missing file, which
  // a new backup could not take either), the monograph folder gained a file.
  Write(Foto("bigger.jpg"), bytes + "bigger.jpg and more");
  SameSizeOtherBytes(Foto("rewritten.jpg"));
  fs::remove(Host(Foto("gone.jpg")));
  Write(Foto("new.jpg"), "nowe");
  Write("C:\\Dane\\rodzina_monografie\\nowa.rvf", "nowa monografia");
  // The Dotted.jpg reference differs from the archived dotted.jpg in slashes, a ".." step and
  // case, yet it names the same file.
  Write(kw_, DataFile({Foto("same.jpg"), Foto("bigger.jpg"), Foto("rewritten.jpg"),
                       Foto("gone.jpg"), "C:/Dane/foto/../foto/Dotted.jpg", Foto("new.jpg"),
                       Foto("nowhere.jpg")}));

  struct Row {
    std::string path;
    std::optional<ChangeKind> quick, exact;  // nullopt: unchanged
  };
  const std::vector<Row> rows{
      {"c:\\dane\\rodzina.kw", ChangeKind::kChanged, ChangeKind::kChanged},
      {Foto("same.jpg"), std::nullopt, std::nullopt},
      {Foto("bigger.jpg"), ChangeKind::kChanged, ChangeKind::kChanged},
      {Foto("rewritten.jpg"), std::nullopt, ChangeKind::kChanged},
      {Foto("gone.jpg"), ChangeKind::kMissing, ChangeKind::kMissing},
      {Foto("dropped.jpg"), ChangeKind::kRemoved, ChangeKind::kRemoved},
      {Foto("dotted.jpg"), std::nullopt, std::nullopt},  // the same place, spelled otherwise
      {"c:\\dane\\rodzina_monografie\\m.rvf", std::nullopt, std::nullopt},
      {"c:\\dane\\h<.jpg", ChangeKind::kDamaged, ChangeKind::kDamaged},
      {Foto("new.jpg"), ChangeKind::kNew, ChangeKind::kNew},
      {"c:\\dane\\rodzina_monografie\\nowa.rvf", ChangeKind::kNew, ChangeKind::kNew},
      {Foto("nowhere.jpg"), std::nullopt, std::nullopt},
  };
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "quick");
    CompareSettings settings;
    settings.exact = exact;
    const KWPlusProjekt before = model_->Current;
    const CompareResult r = CompareArchive(*model_, Entry(record), settings, face_);
    ASSERT_EQ(r.status, CompareStatus::kCompared) << r.problem;
    // The comparison must work on its own copy of the project.
    EXPECT_EQ(model_->Current, before);  // the window's project is left as it was
    EXPECT_TRUE(r.dataFileChanged);
    std::map<std::string, ChangeKind> got;
    for (const ChangedFile& c : r.changes) {
      // The check fails when a path is reported twice.
      EXPECT_TRUE(got.emplace(c.path, c.kind).second) << "twice: " << c.path;
    }
    for (const Row& row : rows) {
      const std::optional<ChangeKind> want = exact ? row.exact : row.quick;
      const auto it = got.find(row.path);
      if (want) {
        ASSERT_NE(it, got.end()) << row.path;
        EXPECT_EQ(it->second, *want) << row.path;
        got.erase(it);
      } else {
        // Gtest builds the message only on failure, so it->second is read only when the iterator
        // is valid; the same holds for begin() below.
        EXPECT_EQ(it, got.end()) << row.path << " reported as " << ChangeKindText(it->second);
      }
    }
    EXPECT_TRUE(got.empty()) << got.begin()->first;
    EXPECT_EQ(r.unchanged, exact ? 3 : 4);
  }
}

// The count of 2 unchanged files is the data file and a.jpg. A stop request that is always true
// ends the exact check with kStopped.
TEST_F(ArchiveCompareTest, UnchangedTreeAndAStoppedExactCheck) {
  Add(kw_, "KWFILE", DataFile({Foto("a.jpg")}));
  Add(Foto("a.jpg"), "MULTIMEDIA", std::string(100000, 'a'));
  const KWPlusProjekt record = Build();
  CompareSettings exact;
  exact.exact = true;
  const CompareResult r = CompareArchive(*model_, Entry(record), exact, face_);
  ASSERT_EQ(r.status, CompareStatus::kCompared) << r.problem;
  EXPECT_FALSE(r.AnyChange());
  EXPECT_FALSE(r.dataFileChanged);
  EXPECT_EQ(r.unchanged, 2);
  EXPECT_EQ(ChangeSummary(r), "Od utworzenia archiwum: 0 nowych, 0 zmienionych, 0 brakujących");

  face_.stopWhen = [] { return true; };
  EXPECT_EQ(CompareArchive(*model_, Entry(record), exact, face_).status, CompareStatus::kStopped);
}

// An unclosed quote makes the data file unreadable, and the problem names its path. A removed data
// file gives the missing-file text instead.
TEST_F(ArchiveCompareTest, ATreeThatCannotBeRead) {
  Add(kw_, "KWFILE", DataFile({}));
  const KWPlusProjekt record = Build();
  Write(kw_, "<Osoba Plik=\"bez cudzysłowu zamykającego");
  CompareResult r = CompareArchive(*model_, Entry(record), {}, face_);
  EXPECT_EQ(r.status, CompareStatus::kDataFileUnreadable);
  EXPECT_THAT(r.problem, HasSubstr("c:\\dane\\rodzina.kw"));
  fs::remove(Host(kw_));
  files_->InvalidateCache();
  r = CompareArchive(*model_, Entry(record), {}, face_);
  EXPECT_EQ(r.status, CompareStatus::kDataFileUnreadable);
  EXPECT_THAT(r.problem, HasSubstr("Brak pliku danych"));
}

// The singular form is used only for 1. The second form is used for numbers ending in 2 to 4
// except 12 to 14, as with 22 and 104. Every other number takes the third form, as with 112.
TEST(ChangeSummaryTest, PolishPluralForms) {
  const std::vector<std::pair<int, std::string>> rows{
      {0, "0 nowych"}, {1, "1 nowy"},   {2, "2 nowe"},     {4, "4 nowe"},
      {5, "5 nowych"}, {12, "12 nowych"}, {14, "14 nowych"}, {22, "22 nowe"},
      {25, "25 nowych"}, {104, "104 nowe"}, {112, "112 nowych"}};
  for (const auto& [n, text] : rows) EXPECT_EQ(CountWithNoun(n, "nowy", "nowe", "nowych"), text);

  CompareResult r;
  // Only each change's kind counts for the summary, so the three strings are left empty.
  for (int i = 0; i < 12; ++i) r.changes.push_back({ChangeKind::kNew, "", "", ""});
  for (int i = 0; i < 3; ++i) r.changes.push_back({ChangeKind::kChanged, "", "", ""});
  r.changes.push_back({ChangeKind::kMissing, "", "", ""});
  EXPECT_EQ(ChangeSummary(r), "Od utworzenia archiwum: 12 nowych, 3 zmienione, 1 brakujący");
  // The removed part shows here only once there are removed entries, as the earlier summaries
  // without it show.
  r.changes.push_back({ChangeKind::kRemoved, "", "", ""});
  r.changes.push_back({ChangeKind::kRemoved, "", "", ""});
  EXPECT_THAT(ChangeSummary(r), HasSubstr("1 brakujący, 2 usunięte z drzewa"));
}

}  // namespace
}  // namespace kw::test
