// archiwumkw-cli restore, run as a program on an archive the backup command made: both
// methods byte for byte, the new data file pointing at the restored files, protected and
// damaged archives, and the calls it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Lowers only the ASCII capitals A–Z. This matches how the expected paths are built in the tests
// above.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // Each search resumes after the inserted text, so a replacement that contains `from` is not
  // scanned again. For example, "a" with "a" replaced by "aa" gives "aa".
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The lines of standard error that are not progress lines.
std::vector<std::string> ErrorLines(const std::string& err) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits the text on '\n' and keeps every line that does not start with "postęp: ". A last piece
  // with no newline after it is left out.
  for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = err.substr(start, end - start);
    if (!line.starts_with("postęp: ")) lines.push_back(line);
  }
  return lines;
}

// A family tree referring to the fixture's photos (one of them twice), backed up by the
// command itself.
class CliRestoreTest : public CliTest {
 protected:
  CliRestoreTest() {
    // The photo slub is referenced twice, by a person and by a picture, and chrzest once, all
    // through the fixture's Windows paths.
    const std::string text =
        "<KronikaWiekow>\r\n<Osoby Liczba=\"2\">\r\n"
        "<Osoba Id=\"1\" Plik=\"" + Slub() + "\"/>\r\n"
        "<Osoba Id=\"2\" Plik=\"" + Chrzest() + "\"/>\r\n"
        "<Zdjecie Plik=\"" + Slub() + "\"/>\r\n"
        "</Osoby>\r\n<Rodziny Liczba=\"1\">\r\n</Rodziny>\r\n</KronikaWiekow>\r\n";
    WriteBytes(Source() / "rodzina.kw", text);
    // The original data file and photo contents are kept so that later restores can be compared
    // byte for byte.
    original_ = text;
    slub_ = ReadBytes(Source() / "foto" / "slub.jpg");
    chrzest_ = ReadBytes(Source() / "foto" / "chrzest.jpg");
    // The right and the wrong password differ only in the case of their first letter.
    WriteBytes(dir_.path() / "haslo.txt", "Zażółć 1\n");
    WriteBytes(dir_.path() / "zle-haslo.txt", "zażółć 1\n");
  }

  const std::string& Chrzest() const { return spec_.files[2].first; }
  fs::path Password() const { return dir_.path() / "haslo.txt"; }
  fs::path Target() const { return dir_.path() / "cel"; }

  // Returns the last non-empty line of the backup output, which the tests take as the new
  // archive's ID. Any extra arguments, such as a password file, go after the name.
  std::string Backup(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"backup", "--data-file", (Source() / "rodzina.kw").string(),
                                  "--name", "Kowalscy"};
    args.insert(args.end(), extra.begin(), extra.end());
    const CliRun run = Run(args);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    std::string out = run.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out.substr(out.rfind('\n') + 1);
  }

  // The source tree as a later week left it: the data file changed, one photo gone, the
  // other one edited.
  void ChangeSources() {
    // After this, restoring to the original places must replace the data file, recreate slub and
    // decide what to do with the edited chrzest.
    WriteBytes(Source() / "rodzina.kw", "zmieniony");
    fs::remove(Source() / "foto" / "slub.jpg");
    WriteBytes(Source() / "foto" / "chrzest.jpg", "inny");
  }

  // Copies of replaced data files kept beside the data file.
  std::vector<fs::path> KeptCopies() const {
    std::vector<fs::path> kept;
    // Finds the copies of replaced data files by their file name prefix in the source folder.
    for (const auto& e : fs::directory_iterator(Source())) {
      if (e.path().filename().string().starts_with("rodzina.kw.przed-odtworzeniem-")) {
        kept.push_back(e.path());
      }
    }
    return kept;
  }

  std::string original_, slub_, chrzest_;
};

TEST_F(CliRestoreTest, NewFolderHoldsTheFilesAndTheDataFilePointsAtThem) {
  const std::string id = Backup();
  struct Case {
    std::string to;  // host or Windows path
    std::string dataFolder;
    bool keepLastFolder;
    std::string photoFolder;  // under the data folder
  };
  // The first case gives a host path and places the photos directly under Multimedia. The second
  // gives a Windows path with --keep-last-folder, which keeps the source's last folder, so the
  // photos land under Multimedia\foto.
  const Case cases[] = {
      {Target().string(), "Odtworzone", false, "Multimedia"},
      {Win(Target()), "Z ostatnim folderem", true, "Multimedia\\foto"},
  };
  // Both cases share the same target but use different data folders, so the second run does not
  // meet a folder the first one filled.
  for (const Case& c : cases) {
    std::vector<std::string> args{"restore", id, "--to", c.to, "--data-folder", c.dataFolder,
                                  "--media-folder", "Multimedia"};
    if (c.keepLastFolder) args.push_back("--keep-last-folder");
    const CliRun run = Run(args);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::string dataFolder = Win(Target()) + "\\" + c.dataFolder;
    EXPECT_THAT(run.out, HasSubstr("Dane z archiwum zostały odtworzone do folderu: " +
                                   dataFolder + "\n"));
    EXPECT_EQ(run.err.find("archiwumkw-cli:"), std::string::npos) << run.err;

    const std::string photos = dataFolder + "\\" + c.photoFolder;
    EXPECT_EQ(ReadBytes(*Files().ToHost(photos + "\\slub.jpg")), slub_);
    EXPECT_EQ(ReadBytes(*Files().ToHost(photos + "\\chrzest.jpg")), chrzest_);
    // The expected data file is the original text with each old photo path replaced by the photo's
    // new place.
    const std::string expected = ReplaceAll(ReplaceAll(original_, Slub(), photos + "\\slub.jpg"),
                                            Chrzest(), photos + "\\chrzest.jpg");
    EXPECT_EQ(ReadBytes(*Files().ToHost(dataFolder + "\\rodzina.kw")), expected);
  }
  // The sources were only read.
  EXPECT_EQ(ReadBytes(Source() / "rodzina.kw"), original_);
}

TEST_F(CliRestoreTest, OriginalPlacesReplaceMediaOnlyWhenAsked) {
  const std::string id = Backup();
  ChangeSources();
  const CliRun kept = Run({"restore", id, "--original"});
  ASSERT_EQ(kept.code, 0) << kept.out << kept.err;
  EXPECT_THAT(kept.out, HasSubstr("Odtwarzanie danych zostało zakończone"));
  // The count of 1 is chrzest, which still existed (edited) and was left alone. slub was missing,
  // so it was restored without --replace-media.
  EXPECT_THAT(kept.out, HasSubstr("Pozostawiono istniejące pliki multimedialne: 1"));
  EXPECT_EQ(ReadBytes(Source() / "rodzina.kw"), original_);
  EXPECT_EQ(ReadBytes(Source() / "foto" / "slub.jpg"), slub_);
  EXPECT_EQ(ReadBytes(Source() / "foto" / "chrzest.jpg"), "inny");
  // The replaced data file is kept beside it exactly once, holding the text it had before the
  // restore.
  const std::vector<fs::path> copies = KeptCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadBytes(copies.front()), "zmieniony");

  // With --replace-media the edited chrzest is overwritten too.
  const CliRun replaced = Run({"restore", id, "--original", "--replace-media"});
  ASSERT_EQ(replaced.code, 0) << replaced.out << replaced.err;
  EXPECT_EQ(ReadBytes(Source() / "foto" / "chrzest.jpg"), chrzest_);
  EXPECT_EQ(ReadBytes(Source() / "rodzina.kw"), original_);
}

TEST_F(CliRestoreTest, ProtectedArchiveNeedsItsPassword) {
  const std::string id = Backup({"--password-file", Password().string()});
  ChangeSources();
  struct Case {
    std::vector<std::string> extra;
    std::string stdinFile;
  };
  // A wrong password file, no password at all, and an empty standard input with "-" must all exit
  // with 3 and print the same single error line.
  const Case wrong[] = {
      {{"--password-file", (dir_.path() / "zle-haslo.txt").string()}, ""},
      {{}, ""},  // no password and no terminal to ask on
      {{"--password-file", "-"}, ""},  // standard input empty
  };
  for (const Case& c : wrong) {
    std::vector<std::string> args{"restore", id, "--original"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliRun run = Run(args, c.stdinFile);
    EXPECT_EQ(run.code, 3) << run.out << run.err;
    EXPECT_THAT(ErrorLines(run.err),
                ::testing::ElementsAre("archiwumkw-cli: Błędne hasło do archiwum. Wprowadź "
                                       "poprawne hasło do archiwum!"));
  }
  // Nothing was replaced.
  EXPECT_EQ(ReadBytes(Source() / "rodzina.kw"), "zmieniony");
  EXPECT_FALSE(fs::exists(Source() / "foto" / "slub.jpg"));
  // No copy of the data file was kept, which confirms that none of the three runs replaced
  // anything.
  EXPECT_TRUE(KeptCopies().empty());

  const CliRun right =
      Run({"restore", id, "--original", "--password-file", "-"}, Password().string());
  ASSERT_EQ(right.code, 0) << right.out << right.err;
  EXPECT_EQ(ReadBytes(Source() / "rodzina.kw"), original_);
  EXPECT_EQ(ReadBytes(Source() / "foto" / "slub.jpg"), slub_);
}

TEST_F(CliRestoreTest, DamagedMemberIsListedAndExitsFour) {
  const std::string id = Backup();
  KWPlusFile slub;
  slub.Path = Lower(Slub());
  const std::string zip = Model().ArchivePathOf(id);
  // The member is named from the lowered path, the same name the archive uses for slub.
  FlipByteInMember(Files(), zip, KWPlus::ArchiveMemberName(slub));

  const CliRun run = Run({"restore", id, "--to", Target().string(), "--data-folder", "Dane",
                          "--media-folder", "Multimedia"});
  EXPECT_EQ(run.code, 4) << run.out << run.err;
  // The photo is listed twice, so it fails twice.
  const std::vector<std::string> errors = ErrorLines(run.err);
  // slub fails twice because it is referenced twice, yet standard error carries only one summary
  // line, with a count of 2.
  ASSERT_EQ(errors.size(), 1u) << run.err;
  EXPECT_THAT(errors.front(), StartsWith("archiwumkw-cli: nie odtworzono plików: 2 (pierwszy: " +
                                         Lower(Slub()) + ": "));
  // The completion message's paragraphs are lines of their own.
  EXPECT_THAT(run.out, HasSubstr(Win(Target()) + "\\Dane\nNie udało się odtworzyć plików: 2.\n"));
  EXPECT_THAT(run.out, HasSubstr("Pliki, których nie odtworzono:\n" + Lower(Slub()) + "\n  ["));
  // The sound files are there, the damaged one is not, not even in part.
  const fs::path photos = Target() / "Dane" / "Multimedia";
  EXPECT_EQ(ReadBytes(photos / "chrzest.jpg"), chrzest_);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(photos)) names.push_back(e.path().filename());
  // The folder holds only chrzest.jpg, so not even part of the damaged photo was written.
  EXPECT_THAT(names, ::testing::ElementsAre("chrzest.jpg"));
}

TEST_F(CliRestoreTest, RefusedCallsWriteNothing) {
  const std::string id = Backup();
  // A folder already holding a file, so the last case below is refused with exit code 1.
  WriteBytes(Target() / "Pelny" / "notatka.txt", "moje");
  const std::string to = Target().string();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // how the line on standard error begins
  };
  // Bad combinations of options exit with 2, an unknown ID with 6, and a non-empty data folder
  // with 1. Each case is checked only by how its single error line begins.
  const Case cases[] = {
      {{"restore", id}, 2, "archiwumkw-cli: polecenie restore wymaga opcji --to FOLDER albo"},
      {{"restore", "--original"}, 2, "archiwumkw-cli: polecenie restore wymaga ID archiwum"},
      {{"restore", id, "--original", "--to", to}, 2,
       "archiwumkw-cli: polecenie restore wymaga opcji --to FOLDER albo"},
      {{"restore", id, "--to", to, "--data-folder", "D"}, 2,
       "archiwumkw-cli: opcja --to wymaga opcji --media-folder NAZWA"},
      {{"restore", id, "--to", to, "--data-folder", "D", "--media-folder", "M",
        "--replace-media"}, 2, "archiwumkw-cli: opcja --replace-media dotyczy"},
      {{"restore", id, "--original", "--keep-last-folder"}, 2,
       "archiwumkw-cli: opcja --keep-last-folder dotyczy"},
      {{"restore", id, "--to", to, "--data-folder", " ", "--media-folder", "M"}, 2,
       "archiwumkw-cli: Wpisz nazwę folderu, gdzie będą odtworzone dane!"},
      {{"restore", id, "--to", to, "--data-folder", "D", "--media-folder", ""}, 2,
       "archiwumkw-cli: Wpisz nazwę folderu, gdzie będą odtworzone pliki multimedialne!"},
      {{"restore", "{00000000-0000-0000-0000-000000000000}", "--original"}, 6,
       "archiwumkw-cli: brak archiwum o ID {00000000-0000-0000-0000-000000000000}"},
      {{"restore", id, "--to", to, "--data-folder", "Pelny", "--media-folder", "M"}, 1,
       "archiwumkw-cli: Nie można odtworzyć danych do folderu, który zawiera dane. Usuń "
       "folder [Pelny]"},
  };
  for (const Case& c : cases) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.code, c.code) << c.err << run.out << run.err;
    const std::vector<std::string> errors = ErrorLines(run.err);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_THAT(errors.front(), StartsWith(c.err));
  }
  std::vector<std::string> names;
  // After all the refused calls the target holds only the folder and file made before them.
  for (const auto& e : fs::recursive_directory_iterator(Target())) {
    names.push_back(fs::relative(e.path(), Target()));
  }
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("Pelny", "Pelny/notatka.txt"));
}

}  // namespace
}  // namespace kw::test
