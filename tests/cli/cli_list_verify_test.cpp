// archiwumkw-cli list and verify, run as a program: outputs, exit codes and the one line
// on standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;

// Lowers only the ASCII capitals A–Z, so a letter such as Ł stays as it is, and then asks the
// model for the member name of a file with that path. The failure rows use it both to damage the
// photo's member and to fill in the expected output.
std::string MemberOf(const std::string& path) {
  KWPlusFile file;
  file.Path = path;
  for (char& c : file.Path) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return KWPlus::ArchiveMemberName(file);
}

TEST_F(CliTest, ListShowsTheCatalogueAsTextAndJson) {
  // The quotes in the name check escaping: the text listing prints them as they are, while the
  // JSON output must escape them as \".
  spec_.name = "Kowalscy \"stare\"";
  const KWPlusProjekt plain = MakeCataloguedArchive(Model(), spec_);
  spec_.name = "Nowak";
  // Only the second archive has a password, so it alone should show "tak" in the text and
  // "protected": true in the JSON.
  spec_.password = "sekret";
  const KWPlusProjekt secret = MakeCataloguedArchive(Model(), spec_);

  const CliRun text = Run({"list"});
  EXPECT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.err, "");
  EXPECT_THAT(text.out, HasSubstr("ID"));
  EXPECT_THAT(text.out, HasSubstr("Nazwa archiwum"));
  EXPECT_THAT(text.out, HasSubstr(plain.ID + "  Kowalscy \"stare\""));
  EXPECT_THAT(text.out, HasSubstr(secret.ID + "  Nowak"));
  EXPECT_THAT(text.out, HasSubstr("tak"));
  // Both archives come from the same recipe, so the data file path the listing shows is the same
  // for each.
  EXPECT_THAT(text.out, HasSubstr(spec_.files.front().first));
  // The stick named by its Windows path lists the same.
  EXPECT_EQ(RunBare({"list", "--stick", Win(Stick())}).out, text.out);

  const CliRun json = Run({"list", "--json"});
  EXPECT_EQ(json.code, 0) << json.err;
  std::string dataFile;  // backslashes escaped
  // JSON doubles every backslash of the Windows path, so C:\a becomes C:\\a. The expected value is
  // built the same way here.
  for (char c : spec_.files.front().first) dataFile += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_THAT(json.out, HasSubstr("{\"id\": \"" + plain.ID + "\", \"name\": \"Kowalscy \\\"stare\\\"\""));
  EXPECT_THAT(json.out, HasSubstr("\"id\": \"" + secret.ID + "\", \"name\": \"Nowak\""));
  // A file count of 3 and protected true can only come from the password archive, which is built
  // from the fixture's three files.
  EXPECT_THAT(json.out, HasSubstr("\"file_count\": 3, \"protected\": true, \"data_file\": \"" +
                                  dataFile + "\""));
  EXPECT_THAT(json.out, HasSubstr("\"protected\": false"));
  // The JSON output is one array that starts with '[' and ends with "]\n" and nothing after it.
  EXPECT_EQ(json.out.front(), '[');
  EXPECT_EQ(json.out.substr(json.out.size() - 2), "]\n");
}

TEST_F(CliTest, VerifyOfASoundArchive) {
  const KWPlusProjekt entry = MakeCataloguedArchive(Model(), spec_);
  // The ID as typed: braces optional, any letter case.
  std::string typed = entry.ID.substr(1, entry.ID.size() - 2);
  for (char& c : typed) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const CliRun run = Run({"verify", typed});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            "Sprawdzanie archiwum [Kowalscy]\n"
            "Archiwum [Kowalscy] jest poprawne. Sprawdzono plików: 3.\n");
  // Standard error is not a terminal: plain progress lines, no bar.
  EXPECT_THAT(run.err, HasSubstr("postęp: 100% (3/3)\n"));
  // A terminal bar would redraw itself with '\r'. Standard error here is a file, so no '\r' may
  // appear in it.
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
}

// Describes one verify scenario. The parameterised test below runs each row of kFailures once.
struct Failure {
  const char* name;
  // Runs before the archive is built and may change the recipe, for example to set a password or
  // to leave a file out.
  std::function<void(CliTest&, ArchiveRecipe&)> prepare;
  // Runs after the archive is built, so it can reach the archive through the entry's ID.
  std::function<void(CliTest&, const KWPlusProjekt&)> damage;
  // The placeholders "@password" and "@wrong" stand for password files. The test writes those
  // files into the temporary folder and puts their paths in place of the placeholders.
  std::vector<std::string> extraArgs;
  std::string stdinText;  // written to a file the program reads as its standard input
  int code;
  std::string errTail;    // the stderr line after "archiwumkw-cli: {ID}: "
  // May hold "@slub", which becomes the photo's member name, and "@path", which becomes its
  // lowered Windows path.
  std::string outLine;    // a line standard output must hold; empty for none
};

// gtest prints a failing parameter with this function, so a failure shows the row's name instead
// of the raw bytes of the struct.
void PrintTo(const Failure& f, std::ostream* out) { *out << f.name; }

class CliVerifyFailureTest : public CliTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(CliVerifyFailureTest, ExitsWithItsCodeAndOneLine) {
  const Failure& f = GetParam();
  // The order matters: prepare must edit the recipe before the archive is made, and damage needs
  // the entry that only exists afterwards.
  if (f.prepare) f.prepare(*this, spec_);
  const KWPlusProjekt entry = MakeCataloguedArchive(Model(), spec_);
  if (f.damage) f.damage(*this, entry);
  std::vector<std::string> args{"verify", entry.ID};
  args.insert(args.end(), f.extraArgs.begin(), f.extraArgs.end());
  for (std::string& arg : args) {
    if (arg == "@password") {
      WriteBytes(dir_.path() / "haslo.txt", "sekret\n");
      arg = (dir_.path() / "haslo.txt").string();
    }
    // The wrong password differs from the right one only in the case of its first letter. Code 3
    // for this row therefore shows that the comparison respects letter case.
    if (arg == "@wrong") {
      WriteBytes(dir_.path() / "zle.txt", "Sekret\n");
      arg = (dir_.path() / "zle.txt").string();
    }
  }
  std::string input;
  // With no stdinText the input stays empty, and Run then connects standard input to /dev/null.
  if (!f.stdinText.empty()) {
    WriteBytes(dir_.path() / "stdin.txt", f.stdinText);
    input = (dir_.path() / "stdin.txt").string();
  }
  const CliRun run = Run(args, input);
  EXPECT_EQ(run.code, f.code) << run.out << run.err;
  // A success must print no line with the program's prefix. A failure must end standard error with
  // exactly one such line, carrying the entry's ID.
  if (f.code == 0) {
    EXPECT_EQ(run.err.find("archiwumkw-cli:"), std::string::npos) << run.err;
  } else {
    EXPECT_THAT(run.err, ::testing::EndsWith("archiwumkw-cli: " + entry.ID + ": " + f.errTail +
                                             "\n"));
  }
  std::string outLine = f.outLine;
  // The 5 in each replace is the length of "@slub" and of "@path". Only the first occurrence of
  // each placeholder is replaced.
  if (const auto at = outLine.find("@slub"); at != std::string::npos) {
    outLine.replace(at, 5, MemberOf(Slub()));
  }
  if (const auto at = outLine.find("@path"); at != std::string::npos) {
    std::string lowered = Slub();
    for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    outLine.replace(at, 5, lowered);
  }
  if (!outLine.empty()) {
    EXPECT_THAT(run.out, HasSubstr(outLine + "\n"));
  }
}

// The rows expect exit code 4 for a damaged archive, 3 for a missing or wrong password, and 0 when
// the check passes.
const Failure kFailures[] = {
    {"FlippedByte", nullptr,
     [](CliTest& t, const KWPlusProjekt& e) {
       const std::string zip = t.Model().ArchivePathOf(e.ID);
       // The archive file stays in place, but one byte inside the photo's member is changed. The
       // photo no longer checks out, so verify must report it as damaged.
       FlipByteInMember(t.Files(), zip,
                        MemberOf(t.Slub()));
     },
     {}, "", 4, "Archiwum [Kowalscy] jest uszkodzone.", "  uszkodzony plik: @path (@slub)"},
    {"MemberMissing",
     [](CliTest& t, ArchiveRecipe& s) {
       std::string path = t.Slub();
       for (char& c : path) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
       // The path is lowered to match what MemberOf uses. The photo stays in the catalogue but is
       // not stored in the archive.
       s.notStored.insert(path);
     },
     nullptr, {}, "", 4, "Archiwum [Kowalscy] jest uszkodzone.",
     "  brak pliku w archiwum: @path (@slub)"},
    {"ProtectedWithoutPassword", [](CliTest&, ArchiveRecipe& s) { s.password = "sekret"; }, nullptr,
     {}, "", 3,
     "Archiwum [Kowalscy] jest chronione hasłem. Podaj hasło do archiwum, aby je sprawdzić!", ""},
    {"ProtectedWrongPasswordFile", [](CliTest&, ArchiveRecipe& s) { s.password = "sekret"; },
     nullptr, {"--password-file", "@wrong"}, "", 3, "Błędne hasło do archiwum [Kowalscy].", ""},
    {"ProtectedPasswordFile", [](CliTest&, ArchiveRecipe& s) { s.password = "sekret"; }, nullptr,
     {"--password-file", "@password"}, "", 0, "",
     "Archiwum [Kowalscy] jest poprawne. Sprawdzono plików: 3."},
    {"ProtectedPasswordOnStandardInput", [](CliTest&, ArchiveRecipe& s) { s.password = "sekret"; },
     nullptr, {"--password-file", "-"}, "sekret\n", 0, "",
     "Archiwum [Kowalscy] jest poprawne. Sprawdzono plików: 3."},
};

INSTANTIATE_TEST_SUITE_P(Cli, CliVerifyFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure>& row) {
                           // gtest builds the test names from the row names. Each name must
                           // therefore be unique and contain only letters, digits or underscores.
                           return std::string(row.param.name);
                         });

TEST_F(CliTest, VerifyAllChecksEveryArchiveAndFailsOnAnyBadOne) {
  MakeCataloguedArchive(Model(), spec_);
  spec_.name = "Nowak";
  const KWPlusProjekt bad = MakeCataloguedArchive(Model(), spec_);
  // Only the archive file is deleted, mapped to the host through drive Z:. The catalogue entry for
  // Nowak stays behind with nothing to check.
  fs::remove(*files_->ToHost(Model().ArchivePathOf(bad.ID)));
  const CliRun run = Run({"verify", "--all"});
  // One bad archive out of two is enough for exit code 4. The sound archive is still reported as
  // correct on standard output.
  EXPECT_EQ(run.code, 4);
  EXPECT_THAT(run.out, HasSubstr("Archiwum [Kowalscy] jest poprawne. Sprawdzono plików: 3.\n"));
  EXPECT_THAT(run.out, HasSubstr("Brak pliku archiwum [Nowak]: "));
  EXPECT_THAT(run.out, HasSubstr("Sprawdzono archiwów: 2, z błędami: 1.\n"));
  EXPECT_THAT(run.err, HasSubstr("archiwumkw-cli: " + bad.ID + ": Brak pliku archiwum [Nowak]"));

  // Of several damaged archives the summary names the first one checked.
  spec_.name = "Wiśniewscy";
  const KWPlusProjekt worse = MakeCataloguedArchive(Model(), spec_);
  fs::remove(*files_->ToHost(Model().ArchivePathOf(worse.ID)));
  const CliRun two = Run({"verify", "--all"});
  EXPECT_EQ(two.code, 4);
  // The test does not fix the order in which archives are checked. It reads that order from
  // standard output and expects the summary to name whichever bad archive came first.
  const bool nowakFirst = two.out.find("[Nowak]") < two.out.find("[Wiśniewscy]");
  const KWPlusProjekt& first = nowakFirst ? bad : worse;
  EXPECT_THAT(two.err, HasSubstr("archiwa z błędami: 2 z 3 (pierwsze: " + first.ID + ": "))
      << two.out << two.err;
}

// Without its archive folder the stick says nothing about archives and takes none: an error,
// not "none", and nothing made in its place (the folder given may be the empty mount point
// of a stick that is not there).
TEST_F(CliTest, CommandsFailWithoutTheArchiveFolder) {
  // The data file references no other files, so backup has a readable input. The call can
  // therefore only fail on the archive folder.
  WriteBytes(Source() / "rodzina.kw", "<KronikaWiekow>\r\n</KronikaWiekow>\r\n");
  const std::vector<std::vector<std::string>> commands{
      {"list"},
      {"list", "--json"},
      {"verify", "--all"},
      {"backup", "--data-file", (Source() / "rodzina.kw").string()}};
  // In the first pass the archive folder is absent; in the second a plain file has its name.
  // remove_all resets the stick before each pass.
  for (const bool file : {false, true}) {
    fs::remove_all(Stick() / "ArchiwumKW");
    if (file) WriteBytes(Stick() / "ArchiwumKW", "not a folder");
    for (const std::vector<std::string>& args : commands) {
      const CliRun run = Run(args);
      EXPECT_EQ(run.code, 1) << args[0] << run.err;
      EXPECT_THAT(run.err, HasSubstr(file ? "ArchiwumKW\\ nie jest folderem"
                                          : "brak folderu archiwów "))
          << run.err;
      EXPECT_EQ(run.out, "");
      // After every command the stick is as the pass left it: nothing exists in the first pass,
      // and the plain file is still there in the second. No command creates the folder.
      EXPECT_EQ(fs::is_regular_file(Stick() / "ArchiwumKW"), file);
      EXPECT_EQ(fs::exists(Stick() / "ArchiwumKW"), file);
    }
  }
}

TEST_F(CliTest, CallsThatCannotBeUnderstoodOrNameNothing) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // Calls the program cannot parse exit with 2 and an unknown ID exits with 6. The "x" case exits
  // with 2 and the password file message, not "brak archiwum", so the password file is read before
  // the ID is looked up.
  const Case cases[] = {
      {{}, 2, "archiwumkw-cli: brak polecenia (pomoc: archiwumkw-cli --help)\n"},
      {{"verify"}, 2,
       "archiwumkw-cli: polecenie verify wymaga ID archiwum albo opcji --all (pomoc: "
       "archiwumkw-cli --help)\n"},
      {{"list", "--password", "x"}, 2,
       "archiwumkw-cli: nieznana opcja: --password (pomoc: archiwumkw-cli --help)\n"},
      {{"list", "--all"}, 2,
       "archiwumkw-cli: polecenie list nie przyjmuje opcji --all (pomoc: archiwumkw-cli "
       "--help)\n"},
      {{"verify", "{00000000-0000-0000-0000-000000000000}"}, 6,
       "archiwumkw-cli: brak archiwum o ID {00000000-0000-0000-0000-000000000000}\n"},
      {{"verify", "x", "--password-file", "/nie/ma/takiego/pliku"}, 2,
       "archiwumkw-cli: nie można odczytać pliku z hasłem: /nie/ma/takiego/pliku\n"},
  };
  for (const Case& c : cases) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.code, c.code) << c.err;
    EXPECT_EQ(run.err, c.err);
    // Every refused call leaves standard output empty.
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace kw::test
