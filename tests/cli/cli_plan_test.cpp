// archiwumkw-cli restore --dry-run and the confirmation of writes outside the data file's
// folder; damaged descriptors as list shows them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;

// A family tree in dane/ whose one photo lies elsewhere (inne/), backed up by the command.
class CliPlanTest : public CliTest {
 protected:
  // The data file references a photo in inne/, beside dane/. Restoring to the original places
  // therefore means writing outside the data file's folder.
  CliPlanTest() {
    WriteBytes(Elsewhere(), "zdjęcie");
    WriteBytes(Source() / "rodzina.kw",
               "<KronikaWiekow>\r\n<Osoba Plik=\"" + Win(Elsewhere()) + "\"/>\r\n</KronikaWiekow>\r\n");
  }
  fs::path Elsewhere() const { return dir_.path() / "inne" / "zdjecie.jpg"; }

  // Backs the data file up through the command and returns the last non-empty line of its output,
  // which the tests use as the archive ID. If that output has no newline left, rfind gives npos,
  // npos + 1 wraps to 0, and the whole output is returned.
  std::string Backup() {
    const CliRun run = Run({"backup", "--data-file", (Source() / "rodzina.kw").string(), "--name",
                            "Kowalscy"});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    std::string out = run.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out.substr(out.rfind('\n') + 1);
  }
};

TEST_F(CliPlanTest, OriginalPlacesShowThePlanAndWriteOutsideOnlyWithYes) {
  const std::string id = Backup();
  // Changing the data file and deleting the outside photo gives the plan one file to replace
  // (rodzina.kw) and one to create (zdjecie.jpg).
  WriteBytes(Source() / "rodzina.kw", "zmieniony");
  fs::remove(Elsewhere());

  const CliRun dry = Run({"restore", id, "--original", "--dry-run"});
  ASSERT_EQ(dry.code, 0) << dry.out << dry.err;
  EXPECT_THAT(dry.out, HasSubstr("Plan odtwarzania: do utworzenia 1, do zastąpienia 1, "
                                 "pozostawione 0, nie do odtworzenia 0.\n"));
  EXPECT_THAT(dry.out, HasSubstr("  [zastąpiony] rodzina.kw (dotychczasowy plik zostanie "
                                 "zachowany)\n"));
  // Listed paths are lower case, and so are the places they name.
  std::string elsewhere = Win(Elsewhere().parent_path());
  // The plan lists paths in lower case, so the expected folder is lowered the same way, ASCII
  // letters only.
  for (char& c : elsewhere) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  EXPECT_THAT(dry.out, HasSubstr(elsewhere + "   [POZA FOLDEREM PLIKU "
                                 "DANYCH]\n  [utworzony] zdjecie.jpg\n"));

  const CliRun json = Run({"restore", id, "--original", "--dry-run", "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_THAT(json.out, HasSubstr("\"method\": \"original\", \"refusal\": null"));
  EXPECT_THAT(json.out, HasSubstr("\"writes_outside\": 1"));
  EXPECT_THAT(json.out, HasSubstr("\"action\": \"create\", \"reason\": null, \"outside\": true"));

  // Without a terminal to ask on and without --yes, nothing is written.
  const CliRun refused = Run({"restore", id, "--original"});
  // Without --yes and with no terminal to ask on, the run exits with 1. The checks below show that
  // neither file was touched.
  EXPECT_EQ(refused.code, 1);
  EXPECT_THAT(refused.err, HasSubstr("odtwarzanie zapisałoby pliki poza folderem pliku danych "
                                     "(1); nic nie zostało zapisane"));
  EXPECT_EQ(ReadBytes(Source() / "rodzina.kw"), "zmieniony");
  EXPECT_FALSE(fs::exists(Elsewhere()));
  // The same call with --json is expected to exit with 2 instead of 1.
  EXPECT_EQ(Run({"restore", id, "--original", "--json"}).code, 2);

  // --yes allows the write outside the data file's folder, so the photo is recreated with its
  // backed-up content.
  const CliRun yes = Run({"restore", id, "--original", "--yes"});
  ASSERT_EQ(yes.code, 0) << yes.out << yes.err;
  EXPECT_EQ(ReadBytes(Elsewhere()), "zdjęcie");
}

TEST_F(CliPlanTest, NewFolderDryRunWritesNothing) {
  const std::string id = Backup();
  const fs::path to = dir_.path() / "cel";
  const CliRun dry = Run({"restore", id, "--to", to.string(), "--data-folder", "D",
                          "--media-folder", "M", "--dry-run"});
  ASSERT_EQ(dry.code, 0) << dry.out << dry.err;
  // A new-folder plan names the target as to\D\M, the data folder followed by the media folder.
  EXPECT_THAT(dry.out, HasSubstr(Win(to) + "\\D\\M\n  [utworzony] zdjecie.jpg\n"));
  // A dry run does not even create the target folder.
  EXPECT_FALSE(fs::exists(to));
}

TEST_F(CliPlanTest, DamagedDescriptorsAreNamedByTheirFileAndRefused) {
  // The descriptor's ID "..\..\x" is a relative path, not a file name. list must still show the
  // entry, with a null id and the descriptor's file name.
  WriteBytes(Stick() / "ArchiwumKW" / "obcy.kwbackup",
             "[Ogolne]\r\nID=..\\..\\x\r\nNazwa=Obce\r\n[Plik]\r\n[Pliki]\r\nLiczba=0\r\n");
  const CliRun list = Run({"list", "--json"});
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("{\"id\": null, \"name\": \"Obce\""));
  EXPECT_THAT(list.out, HasSubstr("\"descriptor\": \"obcy.kwbackup\", \"damaged\": "
                                  "\"ID archiwum nie jest nazwą pliku: ..\\\\..\\\\x\"}"));
  const CliRun text = Run({"list"});
  EXPECT_THAT(text.out, HasSubstr("(uszkodzony) obcy.kwbackup"));
  EXPECT_THAT(text.out, HasSubstr("  obcy.kwbackup: ID archiwum nie jest nazwą pliku"));

  // verify and restore both treat that ID as naming the damaged entry and exit with 4, not 6.
  const CliRun verify = Run({"verify", "..\\..\\x"});
  EXPECT_EQ(verify.code, 4) << verify.out << verify.err;
  const CliRun restore = Run({"restore", "..\\..\\x", "--original", "--yes"});
  EXPECT_EQ(restore.code, 4) << restore.out << restore.err;
  EXPECT_THAT(restore.err, HasSubstr("jest uszkodzony: ID archiwum nie jest nazwą pliku"));
}

}  // namespace
}  // namespace kw::test
