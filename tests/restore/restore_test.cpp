// The restore pipeline driven without a window: round trips through an archive built as the
// create dialog builds it, the placing rules, passwords, failures and what is left on disk.
#include <gmock/gmock.h>

#include <random>

#include "create/archive_build.h"
#include "model/path_text.h"
#include "pipeline/failure_text.h"
#include "platform/code_page.h"
#include "tests/restore/restore_fixture.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The data file sits in C:\Dane, so in the original-places runs the kept copy of the replaced data
// file lands in that same folder, as the kept-copy name checked further down shows.
const std::string kDataFile = "C:\\Dane\\rodzina.kw";

// Gives content that differs from tag to tag but repeats exactly for the same tag and size within
// one run. A restored file can then be compared with a fresh call instead of a stored copy;
// std::hash only has to be stable within one program run, which is all these comparisons need. One
// byte is added per draw, so the result is exactly size bytes long, 3000 by default.
std::string Photo(const std::string& tag, std::size_t size = 3000) {
  std::string s;
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>{}(tag)));
  while (s.size() < size) s += static_cast<char>(rng());
  return s;
}

// A data file saved with a byte-order mark and LF line ends, one reference per path.
std::string DataFile(const std::vector<std::string>& references) {
  // The three leading bytes are the UTF-8 byte-order mark. The Liczba count and the Opis
  // attributes pass through the rewrite unchanged; only the Plik values are replaced.
  std::string text = "\xEF\xBB\xBF<KronikaWiekow>\n<Osoby Liczba=\"3\"/>\n";
  // Each reference is quoted inside Plik, which matters because the rewrite replaces only whole
  // quoted paths, as the RewriteDataFileText test at the end shows.
  for (const std::string& r : references) text += "<Osoba Plik=\"" + r + "\" Opis=\"x\"/>\n";
  return text + "</KronikaWiekow>\n";
}

// Two source files share the folder name x and the name foto.jpg, so with the last folder kept
// both map to multimedia\x\foto.jpg, and the second in list order gets foto (1).jpg. The first
// reference differs from its file only in letter case, and the third repeats the second.
TEST_F(RestoreTest, NewFolderRestoresEveryFileAndPointsTheDataFileAtThem) {
  Add(kDataFile, "KWFILE",
      DataFile({"C:\\A\\X\\FOTO.JPG", "c:\\b\\x\\foto.jpg", "c:\\b\\x\\foto.jpg"}));
  Add("C:\\a\\x\\foto.jpg", "MULTIMEDIA", Photo("a"));
  Add("C:\\b\\x\\foto.jpg", "MULTIMEDIA", Photo("b"));
  Add("C:\\Dane\\rodzina_monografie\\opis.rvf", "MONOGRAFIA", "{\\rtf1 opis}");
  // NewFolder settings place everything under C:\Odtworz\Kowalscy, with the multimedia and
  // monograph folders inside it, as the paths below show.
  const RestoreResult r = Restore(NewFolder(Build()));

  ASSERT_EQ(r.outcome, RestoreOutcome::kCompleted);
  // Four counts every extracted member, the data file and the monograph included, not only the
  // multimedia files.
  EXPECT_EQ(r.restored, 4);
  EXPECT_THAT(r.failed, IsEmpty());
  EXPECT_THAT(r.missing, IsEmpty());
  const std::string base = "C:\\Odtworz\\Kowalscy\\";
  EXPECT_EQ(r.dataFolder, "C:\\Odtworz\\Kowalscy");
  // The monograph folder is reported with a trailing backslash, the data folder without one.
  EXPECT_EQ(r.monographFolder, base + "rodzina_monografie\\");
  EXPECT_EQ(Read(base + "multimedia\\x\\foto.jpg"), Photo("a"));
  EXPECT_EQ(Read(base + "multimedia\\x\\foto (1).jpg"), Photo("b"));
  EXPECT_EQ(Read(base + "rodzina_monografie\\opis.rvf"), "{\\rtf1 opis}");
  // Tree lists paths relative to the given folder, sorted and with "/" separators: "foto (1).jpg"
  // comes before "foto.jpg" because a space (0x20) sorts before a dot (0x2E).
  EXPECT_THAT(Tree(Host("C:\\Odtworz")),
              ElementsAre("Kowalscy/multimedia/x/foto (1).jpg", "Kowalscy/multimedia/x/foto.jpg",
                          "Kowalscy/rodzina.kw", "Kowalscy/rodzina_monografie/opis.rvf"));
  // Both references rewritten, the one in other letter case too; no byte-order mark, CR LF.
  EXPECT_EQ(Read(base + "rodzina.kw"),
            "<KronikaWiekow>\r\n<Osoby Liczba=\"3\"/>\r\n"
            "<Osoba Plik=\"" + base + "multimedia\\x\\foto.jpg\" Opis=\"x\"/>\r\n"
            "<Osoba Plik=\"" + base + "multimedia\\x\\foto (1).jpg\" Opis=\"x\"/>\r\n"
            "<Osoba Plik=\"" + base + "multimedia\\x\\foto (1).jpg\" Opis=\"x\"/>\r\n"
            "</KronikaWiekow>\r\n");
  EXPECT_TRUE(r.dataFileRewritten);
  // On success exactly one message is shown, and it names the data folder.
  EXPECT_THAT(Shown(), ElementsAre("Dane z archiwum zostały odtworzone do folderu:\n\n" +
                                   r.dataFolder));
  ASSERT_FALSE(face_.progress.empty());
  // Progress is reported as done and total; the last report reaches 4 of 4.
  EXPECT_EQ(face_.progress.back(), (std::pair<std::int64_t, std::int64_t>(4, 4)));
  // A completed run leaves no temporary file behind.
  EXPECT_THAT(LeftoverTemporaries(), IsEmpty());
}

// The whole road: the create pipeline builds a protected archive of a data file, and both
// methods bring every file back byte for byte.
TEST_F(RestoreTest, RoundTripThroughTheCreatePipeline) {
  // The references differ in letter case from the files written below (Slub.JPG against slub.jpg),
  // yet they still lead to the restored photo, whose name comes out in lower case, as the reads
  // below show.
  const std::string data = DataFile({"C:\\Zdjecia\\Slub.JPG", "c:\\inne\\x\\foto.jpg"});
  Write(kDataFile, data);
  // A larger photo, 200000 bytes, that must come back byte for byte after the round trip.
  Write("C:\\zdjecia\\slub.jpg", Photo("slub", 200000));
  Write("C:\\inne\\x\\foto.jpg", Photo("foto"));
  Write("C:\\Dane\\rodzina_monografie\\opis.rvf", "{\\rtf1 opis}");
  // The analysis runs before RunBuild. The resulting descriptor lists four files: the data file,
  // both photos, and the monograph found in rodzina_monografie next to the data file, which no
  // reference names.
  AnalyseDataFile(*model_, kDataFile, -1);
  BuildSettings build;
  build.dataFile = kDataFile;
  build.name = "Kopia";
  build.password = "Zażółć1";
  const BuildResult built = RunBuild(*model_, build, face_);
  ASSERT_EQ(built.outcome, BuildResult::Outcome::kCreated) << built.error;
  ASSERT_THAT(built.failedFiles, IsEmpty());
  KWPlusProjekt record;
  // Reading the descriptor back from disk gives the record a restore would get, rather than
  // anything the build kept in memory.
  model_->ReadDescriptor(record, built.descriptorPath, true);
  ASSERT_EQ(record.Files.size(), 4u);

  // A fresh face, so Shown() and the progress hold only what this restore reports.
  face_ = RecordingFace();
  RestoreSettings s = NewFolder(record);
  // The same non-ASCII password given to the build has to open the archive here.
  s.password = "Zażółć1";
  const RestoreResult r = Restore(s);
  ASSERT_EQ(r.outcome, RestoreOutcome::kCompleted) << ::testing::PrintToString(Shown());
  EXPECT_EQ(r.restored, 4);
  const std::string base = "C:\\Odtworz\\Kowalscy\\";
  EXPECT_EQ(Read(base + "multimedia\\zdjecia\\slub.jpg"), Photo("slub", 200000));
  EXPECT_EQ(Read(base + "multimedia\\x\\foto.jpg"), Photo("foto"));
  EXPECT_EQ(Read(base + "rodzina_monografie\\opis.rvf"), "{\\rtf1 opis}");
  EXPECT_THAT(Read(base + "rodzina.kw"),
              HasSubstr("Plik=\"" + base + "multimedia\\zdjecia\\slub.jpg\""));

  // Back to the original places over files changed since, replacing them.
  Write("C:\\zdjecia\\slub.jpg", "edited");
  // Both files now differ from the archive; with replace set, the restore must put the archived
  // versions back over them.
  Write(kDataFile, "changed");
  face_ = RecordingFace();
  RestoreSettings back = OriginalPlaces(record, true);
  back.password = "Zażółć1";
  const RestoreResult b = Restore(back);
  ASSERT_EQ(b.outcome, RestoreOutcome::kCompleted);
  EXPECT_EQ(Read("C:\\zdjecia\\slub.jpg"), Photo("slub", 200000));
  // In its original place the data file comes back exactly as archived, byte-order mark and LF
  // line ends included, because it is not rewritten there.
  EXPECT_EQ(Read(kDataFile), data);
  // The edited data file that was replaced survives under the kept name the result reports.
  EXPECT_EQ(Read(b.keptDataFile), "changed");
}

// With keepLastFolder false every multimedia file goes straight into multimedia. The three
// foto.jpg names collide, so in list order a, b and c become foto.jpg, foto (1).jpg and foto
// (2).jpg.
TEST_F(RestoreTest, WithoutTheLastFolderSameNamesAreNumbered) {
  Add(kDataFile, "KWFILE",
      DataFile({"c:\\a\\x\\foto.jpg", "c:\\b\\x\\foto.jpg", "c:\\c\\foto.jpg"}));
  Add("C:\\a\\x\\foto.jpg", "MULTIMEDIA", Photo("a"));
  Add("C:\\b\\x\\foto.jpg", "MULTIMEDIA", Photo("b"));
  Add("C:\\c\\foto.jpg", "MULTIMEDIA", Photo("c"));
  const RestoreResult r = Restore(NewFolder(Build(), /*keepLastFolder=*/false));
  ASSERT_EQ(r.outcome, RestoreOutcome::kCompleted);
  const std::string mm = "C:\\Odtworz\\Kowalscy\\multimedia\\";
  EXPECT_EQ(Read(mm + "foto.jpg"), Photo("a"));
  EXPECT_EQ(Read(mm + "foto (1).jpg"), Photo("b"));
  EXPECT_EQ(Read(mm + "foto (2).jpg"), Photo("c"));
  // The third reference, c:\c\foto.jpg, is rewritten to the (2) name, so numbering and rewriting
  // agree.
  EXPECT_THAT(Read("C:\\Odtworz\\Kowalscy\\rodzina.kw"), HasSubstr("\"" + mm + "foto (2).jpg\""));
}

TEST_F(RestoreTest, APathListedTwiceIsRestoredOnce) {
  Add(kDataFile, "KWFILE", DataFile({"c:\\a\\foto.jpg"}));
  Add("C:\\a\\foto.jpg", "MULTIMEDIA", Photo("a"));
  KWPlusProjekt record = Build();
  // The copied entry differs from its twin only in letter case, so both entries name the same
  // source file.
  record.Files.push_back(record.Files.back());
  record.Files.back().Path = "C:\\A\\FOTO.JPG";
  const RestoreResult r = Restore(NewFolder(record));
  ASSERT_EQ(r.outcome, RestoreOutcome::kCompleted);
  // The record holds three entries, yet restored is 2: the data file, and the photo once. The twin
  // gets the first entry's target instead of a numbered one and is not extracted a second time.
  EXPECT_EQ(r.restored, 2);
  EXPECT_THAT(Tree(Host("C:\\Odtworz\\Kowalscy\\multimedia")), ElementsAre("a/foto.jpg"));
  EXPECT_EQ(r.files[1].Target, r.files[2].Target);
}

// Direct calls to RestoreTargetPath(folder, source path, keep last folder); an empty expected
// value means the path gets no place at all.
TEST_F(RestoreTest, TargetPathRules) {
  const std::string f = "C:\\Odtworz\\Kowalscy\\multimedia";
  // This file makes the first row collide, so that row gets slub (1).jpg; the second row drops
  // babcia and finds slub.jpg free at the top.
  Write(f + "\\babcia\\slub.jpg", "taken");
  // With folder x already there, the doubled-separator row reuses it rather than numbering it.
  Write(f + "\\x\\.keep", "");          // a folder x exists
  // A folder with the file's name makes nazwa.jpg count as taken, so the name is numbered just as
  // if a file held it.
  fs::create_directories(Host(f + "\\nazwa.jpg"));  // a folder named like the file
  // The files above were made through std::filesystem, not through files_, so its cache is dropped
  // for the lookups below to see them.
  files_->InvalidateCache();
  struct Row {
    const char* path;
    bool keep;
    std::string expected;
  } rows[] = {
      {"c:\\zdjecia\\babcia\\slub.jpg", true, f + "\\babcia\\slub (1).jpg"},
      {"c:\\zdjecia\\babcia\\slub.jpg", false, f + "\\slub.jpg"},
      {"c:\\slub.jpg", true, f + "\\slub.jpg"},
      {"c:\\\\stare\\\\x\\\\plik", true, f + "\\x\\plik"},  // doubled separators, no extension
      {"c:\\a\\..\\b.jpg", true, f + "\\b.jpg"},            // ".." is no folder to keep
      {"c:\\a\\nazwa.jpg", false, f + "\\nazwa (1).jpg"},   // a folder blocks the name
      {"c:\\genealogia/zdjecia/slub.jpg", true, f + "\\zdjecia\\slub.jpg"},  // "/" separates
      {"c:\\m\\..\\/../../../home/x.jpg", true, f + "\\home\\x.jpg"},  // ".." stops at the root
      {"foto.jpg", true, ""},  // no drive: a damaged entry, no place at all
  };
  // Traced example: c:\m\..\/../../../home/x.jpg loses m at the first "..", stays at the root for
  // the later ones, and keeps home as the last folder, giving multimedia\home\x.jpg.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(model_->RestoreTargetPath(f, row.path, row.keep), row.expected);
  }
}

// Numbering gives up after (1000): with foto.jpg and foto (1).jpg through foto (1000).jpg all
// taken, 1001 names in all, no place is found.
TEST_F(RestoreTest, AThousandTakenNamesStopTheRunWithoutRewriting) {
  const std::string original = DataFile({"c:\\a\\foto.jpg"});
  Add(kDataFile, "KWFILE", original);
  Add("C:\\a\\foto.jpg", "MULTIMEDIA", Photo("a"));
  const KWPlusProjekt record = Build();
  // An earlier, failed run left the names behind in a folder of the same name.
  const std::string mm = "C:\\Odtworz\\Kowalscy\\multimedia\\";
  Write(mm + "foto.jpg", "");
  for (int i = 1; i <= 1000; ++i) Write(mm + "foto (" + std::to_string(i) + ").jpg", "");
  // Empty means no free name. Removing foto (1000).jpg next shows that 1000 is the last number
  // tried.
  EXPECT_EQ(model_->RestoreTargetPath(mm, "c:\\a\\foto.jpg", false), "");
  fs::remove(Host(mm + "foto (1000).jpg"));
  files_->InvalidateCache();
  EXPECT_EQ(model_->RestoreTargetPath(mm, "c:\\a\\foto.jpg", false), mm + "foto (1000).jpg");
  // The name is taken again, so the run below meets all 1001 of them.
  Write(mm + "foto (1000).jpg", "");

  // The folder holds files, so the run would stop at the folder check; the data folder is
  // kept apart from the multimedia folder to reach the collision.
  RestoreSettings s = NewFolder(record, false);
  // The data folder goes to the empty C:\Odtworz\Nowi, while the relative multimedia name climbs
  // back to C:\Odtworz\Kowalscy\multimedia, the folder full of taken names.
  s.dataFolderName = "Nowi";
  s.multimediaFolderName = "..\\Kowalscy\\multimedia";
  const RestoreResult r = Restore(s);
  // The collision stops the run with kTooManyNames and a single message.
  EXPECT_EQ(r.outcome, RestoreOutcome::kTooManyNames);
  EXPECT_THAT(Shown(), ElementsAre("Zbyt wiele plików o tej samej nazwie. Usuń pliki z tego "
                                   "folderu lub zmień folder na odtwarzane dane!"));
  EXPECT_EQ(Read("C:\\Odtworz\\Nowi\\rodzina.kw"), original);  // restored, never rewritten
}

TEST_F(RestoreTest, OriginalPlacesKeepsTheReplacedDataFileAndHonoursTheReplaceBox) {
  Add(kDataFile, "KWFILE", DataFile({"c:\\a\\foto.jpg"}));
  Add("C:\\a\\foto.jpg", "MULTIMEDIA", Photo("old photo"));
  Add("C:\\Dane\\rodzina_monografie\\opis.rvf", "MONOGRAFIA", "archived");
  const KWPlusProjekt record = Build();
  // Work done since the archive was made.
  Write(kDataFile, "changed since");
  Write("C:\\a\\foto.jpg", "edited photo");
  Write("C:\\Dane\\rodzina_monografie\\opis.rvf", "edited");

  // Both settings of the replace box. The data file is restored either way; the photo and the
  // monograph are replaced only when the box is ticked and are counted in leftAlone otherwise.
  // After both passes C:\Dane holds four files: rodzina.kw, two kept copies and the monograph.
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    face_ = RecordingFace();
    // Each pass puts back the archived data file, so the changed one is written again for this
    // pass to keep.
    Write(kDataFile, "changed since");
    const RestoreResult r = Restore(OriginalPlaces(record, replace));
    ASSERT_EQ(r.outcome, RestoreOutcome::kCompleted);
    EXPECT_EQ(Read(kDataFile), DataFile({"c:\\a\\foto.jpg"}));  // never rewritten
    EXPECT_EQ(Read("C:\\a\\foto.jpg"), replace ? Photo("old photo") : "edited photo");
    EXPECT_EQ(Read("C:\\Dane\\rodzina_monografie\\opis.rvf"), replace ? "archived" : "edited");
    // The 2 are the photo and the monograph left as they were; the data file never counts here.
    EXPECT_EQ(r.leftAlone, replace ? 0 : 2);
    // The kept copy sits next to the data file under a lower-cased path with a suffix. Only a
    // substring is compared because the rest of the name differs from run to run.
    ASSERT_THAT(r.keptDataFile, HasSubstr("c:\\dane\\rodzina.kw.przed-odtworzeniem-"));
    EXPECT_EQ(Read(r.keptDataFile), "changed since");
    EXPECT_THAT(Shown(), ElementsAre("Odtwarzanie danych zostało zakończone\n\nDotychczasowy "
                                     "plik danych został zachowany jako:\n\n" + r.keptDataFile));
  }
  // The second run within the same minute kept its copy under another name.
  EXPECT_EQ(Tree(Host("C:\\Dane")).size(), 4u);
  // Neither pass leaves a temporary, whichever way the replace box is set.
  EXPECT_THAT(LeftoverTemporaries(), IsEmpty());
}

// Every row restores to the original places over current work, so a refused password has existing
// files it must leave alone.
TEST_F(RestoreTest, PasswordRules) {
  Add(kDataFile, "KWFILE", DataFile({"c:\\a\\foto.jpg"}));
  Add("C:\\a\\foto.jpg", "MULTIMEDIA", Photo("a"));
  // Build("Tajne1") protects the archive with that password.
  const KWPlusProjekt record = Build("Tajne1");
  Write(kDataFile, "current work");
  Write("C:\\a\\foto.jpg", "current photo");
  const std::string wrong = "Błędne hasło do archiwum.\n\nWprowadź poprawne hasło do archiwum!";

  struct Row {
    const char* name;
    std::optional<std::string> password;  // nullopt: the face is asked
    std::deque<std::optional<std::string>> typed;
    bool opens;
  } rows[] = {
      {"right", "Tajne1", {}, true},
      {"wrong", "tajne1", {}, false},
      {"empty", "", {}, false},
      {"asked and right", std::nullopt, {"Tajne1"}, true},
      {"asked and declined", std::nullopt, {std::nullopt}, false},
  };
  // The face is asked only when no password is set at all. An empty string counts as set, so the
  // empty row is refused without a prompt.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    face_ = RecordingFace();
    // Answers the face gives, one per prompt; a nullopt entry declines the prompt.
    face_.passwords = row.typed;
    Write(kDataFile, "current work");
    RestoreSettings s = OriginalPlaces(record, true);
    s.password = row.password;
    const RestoreResult r = Restore(s);
    EXPECT_EQ(face_.passwordPrompts.size(), row.password ? 0u : 1u);
    if (row.opens) {
      EXPECT_EQ(r.outcome, RestoreOutcome::kCompleted);
      EXPECT_EQ(Read("C:\\a\\foto.jpg"), Photo("a"));
      EXPECT_EQ(r.restored, 2);
    } else {
      // Every existing file untouched, the data file included, and no copy made of it.
      EXPECT_EQ(r.outcome, RestoreOutcome::kWrongPassword);
      EXPECT_THAT(Shown(), ElementsAre(wrong));
      EXPECT_EQ(Read(kDataFile), "current work");
      EXPECT_EQ(Read("C:\\a\\foto.jpg"), "current photo");
      EXPECT_EQ(r.keptDataFile, "");
      EXPECT_EQ(r.restored, 0);
      // C:\a holds foto.jpg alone: no temporary or partly written file sits beside it.
      EXPECT_THAT(Tree(Host("C:\\a")), ElementsAre("foto.jpg"));
    }
    EXPECT_THAT(LeftoverTemporaries(), IsEmpty());
    // The rows whose password opens the archive overwrite foto.jpg with the archived photo, so
    // C:\a is reset before the next row.
    fs::remove_all(Host("C:\\a"));
    Write("C:\\a\\foto.jpg", "current photo");
  }
}

// The archive is built without a password, so a nullopt password brings no prompt. Restored is 2,
// the data file and the photo, even though no reference names the photo.
TEST_F(RestoreTest, AnUnprotectedArchiveNeverAsksForThePassword) {
  Add(kDataFile, "KWFILE", DataFile({}));
  Add("C:\\a\\foto.jpg", "MULTIMEDIA", Photo("a"));
  RestoreSettings s = NewFolder(Build());
  s.password = std::nullopt;
  const RestoreResult r = Restore(s);
  EXPECT_EQ(r.outcome, RestoreOutcome::kCompleted);
  EXPECT_THAT(face_.passwordPrompts, IsEmpty());
  EXPECT_EQ(r.restored, 2);
}

TEST_F(RestoreTest, FailuresAreCountedListedAndShownOncePerKind) {
  // The archive was made on a machine with a drive D:, which this one has not got; one
  // file's add failed when the archive was built, so the archive lacks it.
  Add(kDataFile, "KWFILE", DataFile({"c:\\a\\brak.jpg", "c:\\a\\jest.jpg"}));
  Add("C:\\a\\jest.jpg", "MULTIMEDIA", Photo("jest"));
  // brak.jpg is added but then left out of the archive through Build's second argument below.
  Add("C:\\a\\brak.jpg", "MULTIMEDIA", Photo("brak"));
  for (int i = 0; i < 3; ++i) {
    const std::string folder = "\\d" + std::to_string(i) + "\\zdjecie.jpg";
    // The fourth argument records each file under D:, while its content comes from C:. All three
    // paths on the absent drive fail.
    Add("C:" + folder, "MULTIMEDIA", Photo("d"), "D:" + folder);
  }
  const KWPlusProjekt record = Build({}, {"C:\\a\\brak.jpg"});
  // The single Yes answers the completion question, and that answer is what sets listRequested.
  face_.answers = {Answer::kYes};
  const RestoreResult r = Restore(OriginalPlaces(record, true));

  ASSERT_EQ(r.outcome, RestoreOutcome::kCompleted);
  EXPECT_EQ(r.restored, 2);  // the data file and jest.jpg
  ASSERT_EQ(r.failed.size(), 3u);
  // Failed paths come back lower-cased, d0 first.
  EXPECT_EQ(r.failed[0].path, "d:\\d0\\zdjecie.jpg");
  EXPECT_THAT(r.missing, ElementsAre("c:\\a\\brak.jpg"));
  // One message for the missing drive, not three; then the completion with the counts.
  ASSERT_EQ(face_.notices.size(), 1u);
  // The notice names only the first failing folder, d:\d0, but all three failures reach the log,
  // as counted below.
  EXPECT_EQ(face_.notices[0].first, "Wystąpił błąd podczas tworzenia folderu: d:\\d0");
  ASSERT_EQ(face_.questions.size(), 1u);
  EXPECT_THAT(face_.questions[0].text, HasSubstr("Nie udało się odtworzyć plików: 3."));
  EXPECT_THAT(face_.questions[0].text, HasSubstr("Pliki, których brakuje w archiwum: 1."));
  EXPECT_TRUE(r.listRequested);
  EXPECT_EQ(std::count_if(face_.log.begin(), face_.log.end(),
                          [](const std::string& line) {
                            return line.find("tworzenia folderu") != std::string::npos;
                          }),
            3);
  // Nothing was made in the fake root for the missing drive.
  EXPECT_FALSE(fs::exists(root_ / "drive_d"));

  // The list is written under a fixed name in the temporary folder, in the ANSI code page, so it
  // is converted to UTF-8 before the search. Each entry is its path and CR LF, then the reason in
  // brackets indented by two spaces, then CR LF.
  const std::string list = SaveFailedList(*model_, r);
  EXPECT_EQ(list, model_->TempFolder() + "listaNieodtworzonych.txt");
  const std::string bytes = platform::CodePageToUtf8(Read(list), platform::CodePage::kAnsi);
  EXPECT_THAT(bytes, HasSubstr("d:\\d2\\zdjecie.jpg\r\n  [Wystąpił błąd podczas tworzenia "
                               "folderu: d:\\d2]\r\n"));
  // A member missing from the archive gets its own fixed reason instead of an error text.
  EXPECT_THAT(bytes, HasSubstr("c:\\a\\brak.jpg\r\n  [brak pliku w archiwum]\r\n"));
}

// A missing member has no target, so its reference stays as written while the present file's
// reference is rewritten.
TEST_F(RestoreTest, AMissingMemberKeepsItsReferenceInTheNewDataFile) {
  Add(kDataFile, "KWFILE", DataFile({"c:\\a\\brak.jpg", "c:\\a\\jest.jpg"}));
  Add("C:\\a\\jest.jpg", "MULTIMEDIA", Photo("jest"));
  Add("C:\\a\\brak.jpg", "MULTIMEDIA", Photo("brak"));
  const RestoreResult r = Restore(NewFolder(Build({}, {"C:\\a\\brak.jpg"})));
  ASSERT_EQ(r.outcome, RestoreOutcome::kCompleted);
  const std::string text = Read("C:\\Odtworz\\Kowalscy\\rodzina.kw");
  EXPECT_THAT(text, HasSubstr("\"c:\\a\\brak.jpg\""));
  EXPECT_THAT(text, HasSubstr("\"C:\\Odtworz\\Kowalscy\\multimedia\\a\\jest.jpg\""));
  EXPECT_THAT(r.missing, ElementsAre("c:\\a\\brak.jpg"));
}

// A member whose data fails its check, or whose extraction is stopped half-way, leaves no
// file under its name, and the file it would have replaced stays as it was.
TEST_F(RestoreTest, NeverHalfAFile) {
  // 3 << 20 is 3 MiB, large enough for the extraction to report progress strictly between 0 and
  // 100.
  Add(kDataFile, "KWFILE", DataFile({"c:\\a\\duze.bin"}));
  Add("C:\\a\\duze.bin", "MULTIMEDIA", Photo("big", 3 << 20));
  const KWPlusProjekt record = Build();
  Write("C:\\a\\duze.bin", "current");

  {
    SCOPED_TRACE("stopped inside the big file");
    // Stops only once the big file is partly extracted, with its item progress strictly between 0
    // and 100.
    face_.stopWhen = [&] {
      return !face_.itemProgress.empty() && face_.itemProgress.back() > 0 &&
             face_.itemProgress.back() < 100;
    };
    const RestoreResult r = Restore(OriginalPlaces(record, true));
    EXPECT_EQ(r.outcome, RestoreOutcome::kStopped);
    EXPECT_EQ(Read("C:\\a\\duze.bin"), "current");
    EXPECT_THAT(Tree(Host("C:\\a")), ElementsAre("duze.bin"));  // nothing beside it either
    EXPECT_THAT(LeftoverTemporaries(), IsEmpty());
  }
  {
    SCOPED_TRACE("corrupt data");
    // Flip a byte in the middle of the big member's compressed data.
    const fs::path zip = Host(model_->ArchivePathOf(record.ID));
    // The big member makes up almost all of the archive, so the middle byte falls in its
    // compressed data. XOR with any nonzero mask is sure to change the byte.
    std::string bytes = Read(model_->ArchivePathOf(record.ID));
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
    std::ofstream(zip, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    face_ = RecordingFace();
    const RestoreResult r = Restore(OriginalPlaces(record, true));
    // A damaged member fails that file alone; the run still completes.
    EXPECT_EQ(r.outcome, RestoreOutcome::kCompleted);
    ASSERT_EQ(r.failed.size(), 1u);
    // A sentence that names the file and says what to do; the engine's text behind it.
    const auto [sentence, detail] = SplitDetail(r.failed[0].reason);
    EXPECT_EQ(sentence,
              "Plik c:\\a\\duze.bin w archiwum jest uszkodzony — sprawdź archiwum na innym "
              "komputerze lub użyj starszej kopii.");
    EXPECT_THAT(detail, HasSubstr("Native error"));
    // The reason never shows a temporary's name, and temporaries here start with ~kw.
    EXPECT_THAT(r.failed[0].reason, ::testing::Not(HasSubstr("~kw")));
    EXPECT_EQ(Read("C:\\a\\duze.bin"), "current");
    EXPECT_THAT(Tree(Host("C:\\a")), ElementsAre("duze.bin"));  // nothing beside it either
    EXPECT_THAT(LeftoverTemporaries(), IsEmpty());
  }
}

// 4 << 20 is 4 MiB, and no reference names the file. Its item progress must pass through at least
// two values between 0 and 100.
TEST_F(RestoreTest, ProgressMovesInsideABigFile) {
  Add(kDataFile, "KWFILE", DataFile({}));
  Add("C:\\a\\duze.bin", "MULTIMEDIA", Photo("big", 4 << 20));
  const RestoreResult r = Restore(NewFolder(Build()));
  ASSERT_EQ(r.outcome, RestoreOutcome::kCompleted);
  const auto between = std::count_if(face_.itemProgress.begin(), face_.itemProgress.end(),
                                     [](int p) { return p > 0 && p < 100; });
  EXPECT_GE(between, 2);
  EXPECT_GT(face_.stopPolls, 4);  // the window pumps its events inside the file too
}

// Each setting problem stops the run with its own message before anything is restored.
TEST_F(RestoreTest, NewFolderChecks) {
  Add(kDataFile, "KWFILE", DataFile({}));
  const KWPlusProjekt record = Build();
  struct Row {
    const char* name;
    std::string main, data, multimedia;
    RestoreOutcome outcome;
    std::string message;
  } rows[] = {
      {"no main folder", "", "Kowalscy", "m", RestoreOutcome::kNoMainFolder,
       "Wybierz folder główny, w którym będą odtworzone dane!"},
      {"blank data folder", "C:\\Odtworz", "   ", "m", RestoreOutcome::kNoDataFolderName,
       "Wpisz nazwę folderu, gdzie będą odtworzone dane!"},
      {"blank multimedia folder", "C:\\Odtworz", "Kowalscy", "",
       RestoreOutcome::kNoMultimediaFolderName,
       "Wpisz nazwę folderu, gdzie będą odtworzone pliki multimedialne!"},
      {"data folder holds a file", "C:\\Odtworz", "Pelny", "m",
       RestoreOutcome::kDataFolderNotEmpty,
       "Nie można odtworzyć danych do folderu, który zawiera dane.\n\nUsuń folder [Pelny] z "
       "folderu [C:\\Odtworz] lub podaj inną nazwę folderu na dane!"},
      {"folder on a missing drive", "Q:\\Odtworz", "Kowalscy", "m",
       RestoreOutcome::kFolderNotCreated,
       "Wystąpił błąd podczas tworzenia folderu:\n\nQ:\\Odtworz\\Kowalscy\n\nPopraw nazwę "
       "folderu i spróbuj ponownie."},
  };
  // One file two levels down, in Pelny\m, is enough for Pelny to count as holding data.
  Write("C:\\Odtworz\\Pelny\\m\\stary.jpg", "x");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    face_ = RecordingFace();
    RestoreSettings s = NewFolder(record);
    s.mainFolder = row.main;
    s.dataFolderName = row.data;
    s.multimediaFolderName = row.multimedia;
    const RestoreResult r = Restore(s);
    EXPECT_EQ(r.outcome, row.outcome);
    EXPECT_THAT(Shown(), ElementsAre(row.message));
    // Even a run stopped by a check returns one entry per record file.
    EXPECT_EQ(r.files.size(), record.Files.size());
  }
  // The folder that holds data is left untouched by every row.
  EXPECT_EQ(Read("C:\\Odtworz\\Pelny\\m\\stary.jpg"), "x");

  // Empty folders of an earlier failed attempt go without a word.
  fs::create_directories(Host("C:\\Odtworz\\Kowalscy\\multimedia"));
  // Empty folders from an earlier attempt do not count as data.
  fs::create_directories(Host("C:\\Odtworz\\Kowalscy\\rodzina_monografie"));
  files_->InvalidateCache();
  face_ = RecordingFace();
  const RestoreResult done = Restore(NewFolder(record));
  EXPECT_EQ(done.outcome, RestoreOutcome::kCompleted);
  // Only the completion notice appears, with no warning about the old folders.
  EXPECT_EQ(face_.notices.size(), 1u);
  EXPECT_TRUE(Exists("C:\\Odtworz\\Kowalscy\\rodzina.kw"));
}

// With no KWFILE member, the multimedia file is still restored and nothing is rewritten. The
// single notice says the data file was not restored.
TEST_F(RestoreTest, WithoutTheDataFileTheRunEndsWithAClearMessage) {
  Add("C:\\a\\foto.jpg", "MULTIMEDIA", Photo("a"));
  const RestoreResult r = Restore(NewFolder(Build()));
  ASSERT_EQ(r.outcome, RestoreOutcome::kCompleted);
  EXPECT_EQ(r.restored, 1);
  EXPECT_FALSE(r.dataFileRewritten);
  ASSERT_EQ(face_.notices.size(), 1u);
  EXPECT_THAT(face_.notices[0].first, HasSubstr("Plik danych nie został odtworzony"));
}

TEST_F(RestoreTest, MissingOrDamagedArchive) {
  Add(kDataFile, "KWFILE", DataFile({}));
  const KWPlusProjekt record = Build();
  const std::string archive = model_->ArchivePathOf(record.ID);
  // ArchiveProblem returns an empty string for a readable archive and a message otherwise;
  // RunRestore stops on the same problems.
  EXPECT_EQ(ArchiveProblem(*model_, archive), "");

  // Plain text in place of the archive makes it unreadable, not missing.
  Write(archive, "not an archive at all, just text");
  EXPECT_THAT(ArchiveProblem(*model_, archive), HasSubstr("Nie można odczytać pliku archiwum"));
  EXPECT_EQ(RunRestore(*model_, NewFolder(record), face_).outcome,
            RestoreOutcome::kArchiveUnreadable);
  // The unreadable archive stopped the run before the data folder was made.
  EXPECT_FALSE(Exists("C:\\Odtworz\\Kowalscy"));

  fs::remove(Host(archive));
  // The removal bypassed files_, so its cache is dropped before the archive is checked again.
  files_->InvalidateCache();
  face_ = RecordingFace();
  EXPECT_EQ(ArchiveProblem(*model_, archive), "Brak pliku archiwum!");
  EXPECT_EQ(RunRestore(*model_, NewFolder(record), face_).outcome,
            RestoreOutcome::kArchiveMissing);
  EXPECT_THAT(Shown(), ElementsAre("Brak pliku archiwum!"));
}

// An archive and descriptor as the Windows program writes them: cp1250 descriptor with
// CR LF, AES-128 members named by the MD5 of cp1250 paths, cp1250 comments.
TEST_F(RestoreTest, AnArchiveMadeOnWindowsRestores) {
  const std::string id = "{5E1B7C2A-9D3F-4A61-8B0E-2F4C6D8A1E37}";
  const fs::path data = KW_TEST_DATA_DIR;
  // The descriptor is named after the ID with .kwbackup in the archive folder, and the archive is
  // copied to ArchivePathOf(id).
  const std::string descriptor = model_->ArchiveFolder() + id + ".kwbackup";
  Write(descriptor, ReadFile(data / "windows_made.kwbackup"));
  Write(model_->ArchivePathOf(id), ReadFile(data / "windows_made.zip"));
  KWPlusProjekt record;
  model_->ReadDescriptor(record, descriptor, true);
  ASSERT_EQ(record.Files.size(), 4u);
  // The comment stored in cp1250 comes out as UTF-8.
  EXPECT_EQ(record.Komentarz, "Zdjęcia ze ślubu babci i dziadka, źródła w Łodzi");
  EXPECT_TRUE(record.Protection);

  RestoreSettings s = NewFolder(record);
  s.password = "Kronika1850";
  const RestoreResult r = Restore(s);
  ASSERT_EQ(r.outcome, RestoreOutcome::kCompleted) << ::testing::PrintToString(Shown());
  EXPECT_EQ(r.restored, 4);
  const std::string base = "C:\\Odtworz\\Kowalscy\\";
  // Each file holds its own original path repeated 3000 times, so a file restored to the wrong
  // place would not match.
  auto photo = [](const std::string& path) {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += path + " ";
    return bytes;
  };
  EXPECT_EQ(Read(base + "multimedia\\babcia\\ślub.jpg"), photo("c:\\zdjęcia\\babcia\\ślub.jpg"));
  EXPECT_EQ(Read(base + "multimedia\\dziadek\\ślub.jpg"), photo("c:\\zdjęcia\\dziadek\\ślub.jpg"));
  EXPECT_EQ(Read(base + "rodzina_monografie\\żółw.rvf"), "{\\rtf1 monografia}");
  const std::string text = Read(base + "rodzina.kw");
  EXPECT_THAT(text, HasSubstr("Plik=\"" + base + "multimedia\\babcia\\ślub.jpg\""));
  EXPECT_THAT(text, HasSubstr("Plik=\"" + base + "multimedia\\dziadek\\ślub.jpg\""));
}

TEST(RewriteDataFileText, QuotedReferencesOnlyAndEachOnce) {
  // Builds a multimedia entry with only the path and target that the rewrite reads.
  auto file = [](std::string path, std::string target) {
    KWPlusFile f;
    f.Path = std::move(path);
    f.Type = "MULTIMEDIA";
    f.Target = std::move(target);
    return f;
  };
  // The second file's path equals the first file's target, so a replacement fed into a later one
  // would show up in the output.
  const std::vector<KWPlusFile> files = {
      file("c:\\a.jpg", "D:\\n\\a.jpg"),
      file("d:\\n\\a.jpg", "D:\\n\\a (1).jpg"),
      file("c:\\b.jpg", ""),  // not restored: no target
  };
  // Traced: the quoted C:\A.JPG and c:\a.jpg both become D:\n\a.jpg, letter case ignored. The bare
  // c:\a.jpg and the quoted c:\a.jpgx are not whole quoted paths, so they stay. c:\b.jpg has no
  // target and stays. The lone CR becomes CR LF, a final CR LF is added, and d:\n\a.jpg becomes a
  // (1).jpg.
  const std::string in =
      "x=\"C:\\A.JPG\"\"c:\\a.jpg\" c:\\a.jpg \"c:\\a.jpgx\" \"c:\\b.jpg\"\r\"d:\\n\\a.jpg\"";
  // The target written for the first file is not taken for the second file's path.
  EXPECT_EQ(RewriteDataFileText(in, files),
            "x=\"D:\\n\\a.jpg\"\"D:\\n\\a.jpg\" c:\\a.jpg \"c:\\a.jpgx\" \"c:\\b.jpg\"\r\n"
            "\"D:\\n\\a (1).jpg\"\r\n");
}

}  // namespace
}  // namespace kw::test
