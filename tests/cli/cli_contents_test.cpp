// archiwumkw-cli ls and diff, run as a program: what an archive holds, what changed since,
// and the exit codes scripts rely on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/cli_fixture.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class CliContentsTest : public CliTest {
 protected:
  // The fixture's data file made a family tree that refers to its two photos.
  KWPlusProjekt MakeTree(const std::string& password = {}) {
    // The data file is rewritten before the archive is made, so the archive records a tree that
    // refers to exactly these two photos.
    WriteBytes(Source() / "rodzina.kw", Tree({Slub(), spec_.files[2].first}));
    // Assigned on every call, so an empty default leaves no password from an earlier MakeTree in
    // the same test.
    spec_.password = password;
    return MakeCataloguedArchive(Model(), spec_);
  }
  // Each reference becomes one Osoba element whose Plik attribute holds the path exactly as given.
  static std::string Tree(const std::vector<std::string>& references) {
    std::string text = "<KronikaWiekow>\n<Osoby Liczba=\"2\"/>\n";
    for (const std::string& r : references) text += "<Osoba Plik=\"" + r + "\"/>\n";
    return text;
  }
};

TEST_F(CliContentsTest, LsListsAProtectedArchiveByFolderWithoutAPassword) {
  const KWPlusProjekt entry = MakeTree("sekret");
  // Removed after the archive is made, so ls must still list chrzest.jpg but mark it as missing on
  // disk.
  fs::remove(Source() / "foto" / "chrzest.jpg");

  const CliRun text = Run({"ls", entry.ID});
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("Plik danych:\n"));
  // The descriptor keeps paths with A-Z lowered.
  std::string folder = Win(Source() / "foto");
  for (char& ch : folder) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  // Three files: the data file and the two photos.
  EXPECT_THAT(text.out, HasSubstr(": 3 pliki\nPlik danych:\n"));
  EXPECT_THAT(text.out, HasSubstr("Zdjęcia i dokumenty:\n  " + folder + "\n"));
  EXPECT_THAT(text.out, HasSubstr("    slub.jpg  200000 B  "));
  EXPECT_THAT(text.out, HasSubstr("  jest\n"));
  EXPECT_THAT(text.out, HasSubstr("  brak\n"));  // chrzest.jpg is gone

  const CliRun json = Run({"ls", entry.ID, "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_THAT(json.out, HasSubstr("\"group\": \"media\""));
  EXPECT_THAT(json.out, HasSubstr("\"size\": 200000"));
  EXPECT_THAT(json.out, HasSubstr("\"encrypted\": true"));
  EXPECT_THAT(json.out, HasSubstr("\"state\": \"missing\""));
  // The JSON output must be one object whose last member is an array, so the first character and
  // the last three bytes are checked.
  EXPECT_EQ(json.out.front(), '{');
  EXPECT_EQ(json.out.substr(json.out.size() - 3), "]}\n");
}

TEST_F(CliContentsTest, DiffExitsZeroWhenUnchangedAndOneWhenChanged) {
  const KWPlusProjekt entry = MakeTree();
  // Right after the archive is made, both the default comparison and --exact must report no
  // change; SCOPED_TRACE names the mode that failed.
  for (const char* mode : {"", "--exact"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args{"diff", entry.ID};
    // The empty mode adds no argument, which gives the default comparison.
    if (*mode) args.emplace_back(mode);
    const CliRun same = Run(args);
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_THAT(same.err, Not(HasSubstr("archiwumkw-cli:")));  // progress only
    EXPECT_THAT(same.out, HasSubstr(": bez zmian\n"));
    EXPECT_THAT(same.out,
                HasSubstr("Od utworzenia archiwum: 0 nowych, 0 zmienionych, 0 brakujących\n"));
  }

  // A new photo in the tree, one photo gone.
  WriteBytes(Source() / "foto" / "wesele.jpg", "wesele");
  const std::string wesele = Win(Source() / "foto" / "wesele.jpg");
  // The tree now refers to a third, new photo, and slub.jpg is removed below, so the diff must
  // count one new file and one missing file.
  WriteBytes(Source() / "rodzina.kw", Tree({Slub(), spec_.files[2].first, wesele}));
  fs::remove(Source() / "foto" / "slub.jpg");
  const CliRun changed = Run({"diff", entry.ID});
  // Exit code 1 means the tree changed, not that the command failed; stderr carries no error line.
  EXPECT_EQ(changed.code, 1);
  EXPECT_THAT(changed.err, Not(HasSubstr("archiwumkw-cli:")));
  EXPECT_THAT(changed.out, HasSubstr(": zmienił się od utworzenia archiwum\n"));
  EXPECT_THAT(changed.out, HasSubstr("  nowy: "));
  EXPECT_THAT(changed.out, HasSubstr("  brakujący: "));
  EXPECT_THAT(changed.out,
              HasSubstr("Od utworzenia archiwum: 1 nowy, 1 zmieniony, 1 brakujący\n"));

  const CliRun json = Run({"diff", entry.ID, "--json"});
  EXPECT_EQ(json.code, 1);
  EXPECT_THAT(json.out, HasSubstr("\"data_file_changed\": true"));
  EXPECT_THAT(json.out, HasSubstr("\"new\": 1, \"changed\": 1, \"missing\": 1, \"removed\": 0"));
  // With --json, the text summary is replaced rather than added to.
  EXPECT_THAT(json.out, Not(HasSubstr("Od utworzenia")));
}

TEST_F(CliContentsTest, ErrorsHaveTheirOwnCodes) {
  const KWPlusProjekt entry = MakeTree();
  struct Row {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // Usage mistakes exit with 2; an ID with no catalogue entry exits with 6.
  const std::vector<Row> rows{
      {{"ls"}, 2, "wymaga ID archiwum"},
      {{"diff", entry.ID, "--all"}, 2, "nie przyjmuje opcji --all"},
      {{"ls", entry.ID, "--exact"}, 2, "nie przyjmuje opcji --exact"},
      {{"ls", "{00000000-0000-0000-0000-000000000000}"}, 6, "brak archiwum o ID"},
      {{"diff", "{00000000-0000-0000-0000-000000000000}"}, 6, "brak archiwum o ID"},
  };
  for (const Row& row : rows) {
    const CliRun run = Run(row.args);
    EXPECT_EQ(run.code, row.code) << row.args.front();
    EXPECT_THAT(run.err, HasSubstr(row.err));
  }
  // Only the archive file is deleted and its catalogue entry stays, so both commands must exit
  // with 4, not the 6 used for an unknown ID; value() throws if the path has no host form.
  fs::remove(Model().Fs().ToHost(Model().ArchivePathOf(entry.ID)).value());
  for (const char* command : {"ls", "diff"}) {
    const CliRun gone = Run({command, entry.ID});
    EXPECT_EQ(gone.code, 4) << command;
    EXPECT_THAT(gone.err, HasSubstr("Brak pliku archiwum"));
  }
}

}  // namespace
}  // namespace kw::test
