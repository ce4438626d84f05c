// archiwumkw-cli backup, run as a program on a fixture tree: the new archive in the
// catalogue and sound, protected or not, and each failure with its exit code and line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace kw::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// A family tree referring to the fixture's photos (one of them twice) and one missing file.
class CliBackupTest : public CliTest {
 protected:
  CliBackupTest() {
    const std::string text =
        "<KronikaWiekow>\r\n<Osoby Liczba=\"3\">\r\n"
        "<Osoba Id=\"1\" Plik=\"" + Slub() + "\"/>\r\n"
        "<Osoba Id=\"2\" Plik=\"" + spec_.files[2].first + "\"/>\r\n"
        "<Osoba Id=\"3\" Plik=\"" + Slub() + "\"/>\r\n"
        "<Zdjecie Plik=\"" + Win(Source() / "brak.jpg") + "\"/>\r\n"
        "</Osoby>\r\n<Rodziny Liczba=\"1\">\r\n</Rodziny>\r\n</KronikaWiekow>\r\n";
    WriteBytes(Source() / "rodzina.kw", text);
    original_ = ReadBytes(Source() / "rodzina.kw");
    slub_ = ReadBytes(Source() / "foto" / "slub.jpg");
    chrzest_ = ReadBytes(Source() / "foto" / "chrzest.jpg");
  }

  // The new archive's ID: the last line of the backup's output.
  static std::string LastLine(const std::string& out) {
    std::string text = out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
  }

  std::string Backup(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"backup", "--data-file", (Source() / "rodzina.kw").string(),
                                  "--name", "Kowalscy", "--comment", "co tydzień"};
    args.insert(args.end(), extra.begin(), extra.end());
    const CliRun run = Run(args);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    const std::string id = LastLine(run.out);
    EXPECT_EQ(id.size(), 38u) << run.out;
    return id;
  }

  std::string original_, slub_, chrzest_;
};

TEST_F(CliBackupTest, BackupIsCataloguedAndSound) {
  const std::vector<std::string> args{"backup", "--data-file", (Source() / "rodzina.kw").string(),
                                      "--name", "Kowalscy", "--comment", "co tydzień"};
  const CliRun run = Run(args);
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  const std::string id = LastLine(run.out);
  ASSERT_EQ(id.size(), 38u) << run.out;
  // The dialog's log: the missing file named, the archive made.
  std::string missing = Win(Source() / "brak.jpg");
  for (char& ch : missing) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  EXPECT_THAT(run.out, HasSubstr(missing + "\n  [brak pliku]\n"));
  EXPECT_THAT(run.out, HasSubstr("Archiwum o nazwie [Kowalscy] zostało utworzone.\n"));
  EXPECT_EQ(run.err.find("archiwumkw-cli:"), std::string::npos) << run.err;

  const CliRun list = Run({"list", "--json"});
  EXPECT_THAT(list.out, HasSubstr("\"id\": \"" + id + "\", \"name\": \"Kowalscy\""));
  EXPECT_THAT(list.out, HasSubstr("\"persons\": 3, \"relations\": 1"));
  EXPECT_THAT(list.out, HasSubstr("\"protected\": false"));
  EXPECT_THAT(list.out, HasSubstr("\"comment\": \"co tydzień\""));
  const CliRun verify = Run({"verify", id});
  EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
  // The data file and two photos (one referred to twice) are in the archive.
  EXPECT_THAT(verify.out, HasSubstr("Sprawdzono plików: 3.\n"));

  // A second backup of the same tree is another archive.
  EXPECT_NE(Backup(), id);
}

TEST_F(CliBackupTest, ProtectedBackupNeedsItsPasswordToVerify) {
  WriteBytes(dir_.path() / "haslo.txt", "Zażółć 1\n");
  const std::string id = Backup({"--password-file", (dir_.path() / "haslo.txt").string()});
  EXPECT_THAT(Run({"list", "--json"}).out, HasSubstr("\"protected\": true"));
  EXPECT_EQ(Run({"verify", id}).code, 3);
  WriteBytes(dir_.path() / "stdin.txt", "Zażółć 1\n");
  const CliRun with = Run({"verify", id, "--password-file", "-"},
                          (dir_.path() / "stdin.txt").string());
  EXPECT_EQ(with.code, 0) << with.out << with.err;
}

TEST_F(CliBackupTest, FailuresExitWithTheirCodes) {
  WriteBytes(dir_.path() / "pusty.txt", "\n");
  WriteBytes(dir_.path() / "cyrylica.txt", "пароль\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // how the line on standard error begins
  };
  const Case cases[] = {
      {{"backup", "--data-file", (Source() / "nie-ma.kw").string()}, 1,
       "archiwumkw-cli: nie można odczytać pliku danych "},
      {{"backup", "--data-file", (Source() / "rodzina.kw").string(), "--limit-mb", "dużo"}, 2,
       "archiwumkw-cli: --limit-mb wymaga liczby całkowitej"},
      {{"backup", "--data-file", (Source() / "rodzina.kw").string(), "--password-file",
        (dir_.path() / "pusty.txt").string()}, 3,
       "archiwumkw-cli: pusty plik z hasłem"},
      {{"backup", "--data-file", (Source() / "rodzina.kw").string(), "--password-file",
        (dir_.path() / "cyrylica.txt").string()}, 3,
       "archiwumkw-cli: Hasło zawiera znaki, których nie można użyć w haśle archiwum"},
      {{"backup"}, 2, "archiwumkw-cli: polecenie backup wymaga opcji --data-file"},
      {{"--threads", "0", "backup", "--data-file", (Source() / "rodzina.kw").string()}, 2,
       "archiwumkw-cli: --threads wymaga liczby wątków od 1 do 256: 0"},
  };
  for (const Case& c : cases) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.code, c.code) << c.err << run.err;
    EXPECT_THAT(run.err, ::testing::StartsWith(c.err));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // Nothing was added to the catalogue.
  EXPECT_THAT(Run({"list", "--json"}).out, ::testing::Eq("[]\n"));
}

}  // namespace
}  // namespace kw::test
