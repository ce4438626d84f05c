// The build: archives other tools open with the right members, the log of each kind of
// entry, stopping, and the files a build leaves on the stick.
#include <algorithm>

#include "build_fixture.h"
#include "platform/code_page.h"

namespace kw::test {
namespace {

// Returns the last six log lines of a build that succeeded: the build step and its [OK], the copy
// step and its [OK], a blank separator line, then the sentence naming the archive. Tests compare
// this list with the tail of the log.
const std::vector<std::string> kCompletedEnding(const std::string& name) {
  return {"Tworzenie archiwum", "  [OK]", "Kopiowanie archiwum na pamięć lub dysk USB", "  [OK]",
          "  ", "Archiwum o nazwie [" + name + "] zostało utworzone."};
}

// Adds a five-member tree and shell quoting on top of the shared build fixture.
class ArchiveBuildTest : public BuildTest {
 protected:
  // A small tree: a photo with a Polish name, a text document, an empty file, one
  // monograph file.
  void SmallTree() {
    // Three references, plus the data file itself and the monograph file, make the five members
    // the interop test expects.
    DataFile({"C:\\Zdjęcia\\Babcia Łucja.JPG", "C:\\Dokumenty\\akt.txt", "C:\\Puste\\pusty.dat"});
    std::string noise(70000, '\0');
    // Each byte is the low eight bits of (i * 7919) >> 3. For example, i = 1 gives 989, which is
    // stored as 221. The result is varied content, not one run of zeros.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) >> 3);
    File("C:\\Zdjęcia\\Babcia Łucja.JPG", noise);
    File("C:\\Dokumenty\\akt.txt", std::string(50000, 'a') + "koniec");
    // The empty file is still expected to become one of the five members.
    File("C:\\Puste\\pusty.dat", "");
    // The data file does not reference this file. The five-member count relies on it being picked
    // up from the folder named after the data file.
    File("C:\\Dane\\Rodzina_monografie\\rozdzial1.rvf", "monografia");
  }

  // Single quotes keep a host path with spaces or Polish letters, such as "Babcia Łucja.JPG", as
  // one shell word.
  std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }
};

// Python's zipfile lists each member as: name, comment (hex of the bytes), size, encrypted.
constexpr const char* kListScript =
    "import sys, zipfile\n"
    "z = zipfile.ZipFile(sys.argv[1])\n"
    "for i in z.infolist():\n"
    "    print(i.filename, i.comment.hex(), i.file_size, i.flag_bits & 1)\n"
    "if not (i.flag_bits & 1):\n"
    "    assert z.testzip() is None\n";

// One row of the interop suite. The name becomes the test-name suffix, and an empty password means
// an unencrypted archive.
struct Protection {
  const char* name;
  const char* password;
};

class ArchiveInteropTest : public ArchiveBuildTest,
                           public ::testing::WithParamInterface<Protection> {};

TEST_P(ArchiveInteropTest, OneMemberPerFileNamedByPathOpensInOtherTools) {
  // Both 7z and python3 are needed to read the archive back, so the test is skipped rather than
  // failed on a machine without them.
  if (!Have("7z") || !Have("python3")) GTEST_SKIP() << "7z or python3 missing";
  const std::string password = GetParam().password;
  SmallTree();
  Analyse();
  const BuildResult r = Build("Kowalscy 2016", password);
  ASSERT_EQ(r.outcome, BuildResult::Outcome::kCreated) << r.error;
  EXPECT_EQ(r.filesArchived, 5);
  const fs::path zip = Host(r.archivePath);
  // The archive is named by its id, not by the user's name for it, inside the stick's files
  // folder.
  EXPECT_EQ(r.archivePath, model_.FilesFolder() + r.archiveId + ".zip");

  // Every tool agrees on the members; the names are the MD5s, the comments the paths.
  ShellResult t = Shell("7z t -p'" + password + "' " + Q(zip));
  EXPECT_EQ(t.status, 0) << t.output;
  // The summary line of "7z t" gives the member count.
  EXPECT_NE(t.output.find("Files: 5"), std::string::npos) << t.output;
  // unzip gets no password here, so it only tests the plain archive.
  if (password.empty() && Have("unzip")) {
    ShellResult u = Shell("unzip -t " + Q(zip));
    EXPECT_EQ(u.status, 0) << u.output;
  }
  const fs::path script = Host("C:\\list.py");
  WriteBytes(script, kListScript);
  ShellResult py = Shell("python3 " + Q(script) + " " + Q(zip));
  ASSERT_EQ(py.status, 0) << py.output;
  std::string want;
  // The expected listing follows the model's file order, one line per file. The member name comes
  // from ArchiveMemberName, and the comment is the path in the ANSI code page as lowercase hex,
  // matching Python's bytes.hex(). For example, byte 0xA3 gives digits[10] 'a' and digits[3] '3'.
  for (const KWPlusFile& f : model_.Current.Files) {
    std::string hex;
    for (unsigned char ch : platform::Utf8ToCodePage(f.Path, platform::CodePage::kAnsi)) {
      static const char* digits = "0123456789abcdef";
      hex += digits[ch >> 4];
      hex += digits[ch & 15];
    }
    want += KWPlus::ArchiveMemberName(f) + " " + hex + " " + std::to_string(f.ByteSize) + " " +
            (password.empty() ? "0" : "1") + "\n";
  }
  EXPECT_EQ(py.output, want);

  // Contents come back whole.
  const fs::path out = Host("C:\\out");
  ShellResult x = Shell("7z x -y -p'" + password + "' -o" + Q(out) + " " + Q(zip));
  ASSERT_EQ(x.status, 0) << x.output;
  // Index 0 is the data file, so index 1 is the first reference, the photo.
  const KWPlusFile& photo = model_.Current.Files[1];
  EXPECT_EQ(ReadBytes(out / KWPlus::ArchiveMemberName(photo)),
            ReadBytes(Host("C:\\Zdjęcia\\Babcia Łucja.JPG")));

  // The descriptor records the build and lists the archived files.
  KWPlusProjekt d;
  model_.ReadDescriptor(d, r.descriptorPath, true);
  EXPECT_EQ(d.Nazwa, "Kowalscy 2016");
  EXPECT_EQ(d.Komentarz, "komentarz");
  EXPECT_EQ(d.Protection, !password.empty());
  EXPECT_EQ(d.FileCount, 5);
  // The descriptor holds the size in whole KiB, truncated. For example, an archive of 5000 bytes
  // is recorded as 4.
  EXPECT_EQ(d.Size, static_cast<std::int32_t>(fs::file_size(zip) / 1024));
  // Twelve is the default person count that DataFile writes into the markup.
  EXPECT_EQ(d.LiczbaOsob, 12);
  EXPECT_EQ(d.Files.size(), 5u);

  const std::vector<std::string> ending = kCompletedEnding("Kowalscy 2016");
  ASSERT_GE(face_.log.size(), ending.size());
  EXPECT_EQ(LogFrom(face_.log.size() - ending.size()), ending);
  // The last progress report must be five of five.
  EXPECT_EQ(face_.progress.back(), (std::pair<std::int64_t, std::int64_t>{5, 5}));
  // Nothing is left behind but the archive and its descriptor.
  EXPECT_TRUE(TempArchivesLeft().empty());
  // Only the final archive remains in the files folder, with no temporary copy beside it.
  EXPECT_EQ(FilesIn(model_.FilesFolder()), std::vector<std::string>{r.archiveId + ".zip"});
}

INSTANTIATE_TEST_SUITE_P(Create, ArchiveInteropTest,
                         ::testing::Values(Protection{"Plain", ""},
                                           Protection{"Aes128", "Tajne haslo 2016"}),
                         [](const auto& row) { return std::string(row.param.name); });

// The log of each kind of entry, in list order: a file that is added, one skipped for its
// size, a missing one, and the same file twice (one member, two log blocks, two entries).
TEST_F(ArchiveBuildTest, LogBlocksForEachKindOfEntry) {
  // "A.JPG" is the same path as "a.jpg" once lower-cased, as the log shows. "b.jpg" is never
  // created, so it is reported missing.
  DataFile({"C:\\Foto\\a.jpg", "C:\\Foto\\duzy.jpg", "C:\\Brak\\b.jpg", "C:\\Foto\\A.JPG"});
  // 1572864 bytes is 1536 KiB, under the 2 MB limit passed to Analyse below.
  File("C:\\Foto\\a.jpg", std::string(1572864, 'q'));
  // 2 MiB plus one byte is over the limit. Integer division to KiB gives 2048, which is why the
  // expected size line shows FormatMegabytes(2048).
  File("C:\\Foto\\duzy.jpg", std::string(2 * 1048576 + 1, 'd'));
  Analyse(2);
  const BuildResult r = Build();
  ASSERT_EQ(r.outcome, BuildResult::Outcome::kCreated) << r.error;
  const std::string dataFileSize = KWPlus::FormatMegabytes(model_.Current.Files[0].ByteSize / 1024);
  auto added = [&](std::size_t at) { return face_.log.at(at).starts_with("  dodano do archiwum. Rozmiar archiwum: "); };
  // The checks below read log indices 0 to 17.
  ASSERT_GE(face_.log.size(), 18u);
  EXPECT_EQ(face_.log[0], "c:\\dane\\rodzina.kw");
  EXPECT_EQ(face_.log[1], "  Rozmiar pliku: ~" + dataFileSize + " MB");
  EXPECT_TRUE(added(2));
  EXPECT_EQ(face_.log[3], "  ");
  EXPECT_EQ(face_.log[4], "c:\\foto\\a.jpg");
  EXPECT_EQ(face_.log[5], "  Rozmiar pliku: ~" + KWPlus::FormatMegabytes(1536) + " MB");
  EXPECT_TRUE(added(6));
  EXPECT_EQ(LogFrom(7).front(), "  ");
  const std::vector<std::string> skippedAndMissing{
      "c:\\foto\\duzy.jpg", "  Rozmiar pliku: ~" + KWPlus::FormatMegabytes(2048) + " MB",
      "  [plik został pominięty ze względu na rozmiar]", "  ",
      "c:\\brak\\b.jpg", "  [brak pliku]", "  ",
      "c:\\foto\\a.jpg"};
  EXPECT_EQ(std::vector<std::string>(face_.log.begin() + 8, face_.log.begin() + 16), skippedAndMissing);
  EXPECT_TRUE(added(17));

  // The same path twice: one member (the second add replaces the first), two entries.
  EXPECT_EQ(model_.Current.FileCount, 2);
  EXPECT_EQ(DescribedFiles(r.descriptorPath),
            (std::vector<std::string>{"c:\\dane\\rodzina.kw", "c:\\foto\\a.jpg", "c:\\foto\\a.jpg"}));
  EXPECT_EQ(r.filesMissing, 1);
  EXPECT_EQ(r.filesSkipped, 1);
  EXPECT_TRUE(face_.notices.empty());
}

// Even with no media present, the monograph file beside the data file is archived.
TEST_F(ArchiveBuildTest, EveryMediaFileMissingArchivesTheDataFileAndMonographs) {
  DataFile({"C:\\Brak\\1.jpg", "C:\\Brak\\2.jpg"});
  File("C:\\Dane\\Rodzina_monografie\\rozdzial1.rvf", "m");
  Analyse();
  const BuildResult r = Build();
  ASSERT_EQ(r.outcome, BuildResult::Outcome::kCreated) << r.error;
  EXPECT_EQ(model_.Current.FileCount, 2);
  EXPECT_EQ(DescribedFiles(r.descriptorPath),
            (std::vector<std::string>{"c:\\dane\\rodzina.kw",
                                      "c:\\dane\\rodzina_monografie\\rozdzial1.rvf"}));
  for (const char* missing : {"c:\\brak\\1.jpg", "c:\\brak\\2.jpg"}) {
    auto at = std::find(face_.log.begin(), face_.log.end(), missing);
    ASSERT_NE(at, face_.log.end()) << missing;
    EXPECT_EQ(*(at + 1), "  [brak pliku]");
    EXPECT_EQ(*(at + 2), "  ");
  }
}

// The data file over the limit is still archived and listed; the media over it are not.
TEST_F(ArchiveBuildTest, DataFileOverTheLimitIsArchived) {
  DataFile({"C:\\Foto\\a.jpg"});
  File("C:\\Foto\\a.jpg", "a");
  // A limit of zero MB leaves the one-byte photo out, while the data file is archived regardless
  // of the limit.
  Analyse(0);
  const BuildResult r = Build();
  ASSERT_EQ(r.outcome, BuildResult::Outcome::kCreated) << r.error;
  EXPECT_EQ(model_.Current.FileCount, 1);
  EXPECT_EQ(DescribedFiles(r.descriptorPath), std::vector<std::string>{"c:\\dane\\rodzina.kw"});
}

TEST_F(ArchiveBuildTest, StopAfterTheThirdEntryLeavesNothingAndABuildAgainStartsOver) {
  DataFile({"C:\\Foto\\1.jpg", "C:\\Foto\\2.jpg", "C:\\Foto\\3.jpg", "C:\\Foto\\4.jpg"});
  for (const char* f : {"C:\\Foto\\1.jpg", "C:\\Foto\\2.jpg", "C:\\Foto\\3.jpg", "C:\\Foto\\4.jpg"}) {
    File(f, "x");
  }
  Analyse();
  // Each entry block ends with a "  " line. The third one closes the block for 2.jpg, after the
  // data file and 1.jpg, so the stop comes at that point.
  face_.stopWhen = [this] { return std::count(face_.log.begin(), face_.log.end(), "  ") == 3; };
  const BuildResult stopped = Build();
  EXPECT_EQ(stopped.outcome, BuildResult::Outcome::kStopped);
  // The "added" line at index 10 is copied from the log because it carries the running archive
  // size. A second "  " comes before the stop message, which gives 14 lines.
  const std::vector<std::string> tail{"c:\\foto\\2.jpg", "  Rozmiar pliku: ~0,00 MB",
                                      face_.log.at(10), "  ", "  ", kLogStopped};
  ASSERT_EQ(face_.log.size(), 14u);
  EXPECT_EQ(LogFrom(8), tail);
  EXPECT_TRUE(FilesIn(model_.ArchiveFolder() + "files").empty());
  // A stopped build leaves the archive folder holding only the empty files folder.
  EXPECT_EQ(FilesIn(model_.ArchiveFolder()), std::vector<std::string>{"files"});
  EXPECT_TRUE(TempArchivesLeft().empty());

  face_.stopWhen = nullptr;
  face_.log.clear();
  const BuildResult again = Build();
  ASSERT_EQ(again.outcome, BuildResult::Outcome::kCreated) << again.error;
  EXPECT_EQ(face_.log.front(), "c:\\dane\\rodzina.kw");
  // The second build starts over from the data file and archives all five files: the data file and
  // the four photos.
  EXPECT_EQ(model_.Current.FileCount, 5);
  EXPECT_NE(again.archiveId, stopped.archiveId);
}

// A file the search found elsewhere: content from there, name and comment from the path
// the data file records.
TEST_F(ArchiveBuildTest, FileFoundElsewhereIsReadFromItsLocation) {
  DataFile({"C:\\Stare\\portret.jpg"});
  Analyse();
  File("C:\\Nowe\\portret.jpg", "znaleziony");
  // The analysis result is edited directly: the recorded C:\Stare path does not exist, and
  // Location points at the copy that does.
  KWPlusFile& found = model_.Current.Files[1];
  found.Exists = true;
  found.Location = "c:\\nowe\\portret.jpg";
  const BuildResult r = Build();
  ASSERT_EQ(r.outcome, BuildResult::Outcome::kCreated) << r.error;
  const fs::path out = Host("C:\\out");
  ShellResult x = Shell("7z x -y -o'" + out.string() + "' '" + Host(r.archivePath).string() + "'");
  // Exit status 127 is the shell's "command not found", so a missing 7z skips the test.
  if (x.status == 127) GTEST_SKIP() << "7z missing";
  EXPECT_EQ(ReadBytes(out / KWPlus::ArchiveMemberName(found)), "znaleziony");
  EXPECT_EQ(DescribedFiles(r.descriptorPath).back(), "c:\\stare\\portret.jpg");
}

TEST_F(ArchiveBuildTest, TwoArchivesWithTheSameNameAreTwoEntries) {
  DataFile({});
  Analyse();
  const BuildResult a = Build("Kopia");
  const BuildResult b = Build("Kopia");
  ASSERT_EQ(a.outcome, BuildResult::Outcome::kCreated) << a.error;
  ASSERT_EQ(b.outcome, BuildResult::Outcome::kCreated) << b.error;
  EXPECT_NE(a.archiveId, b.archiveId);
  EXPECT_EQ(FilesIn(model_.FilesFolder()).size(), 2u);
  std::vector<std::string> descriptors;
  // Descriptors are found by their "kwbackup" extension. Loading both puts them at catalogue items
  // 0 and 1, each named "Kopia".
  model_.ListFiles(model_.ArchiveFolder(), descriptors, "kwbackup");
  ASSERT_EQ(descriptors.size(), 2u);
  for (const std::string& d : descriptors) {
    model_.LoadCatalogueEntry(model_.ArchiveFolder() + d);
  }
  EXPECT_EQ(model_.Item(0).Nazwa, "Kopia");
  EXPECT_EQ(model_.Item(1).Nazwa, "Kopia");
}

}  // namespace
}  // namespace kw::test
