// archiwumkw-cli backup, run as a program on a fixture tree: the new archive in the
// catalogue and sound, protected or not, and each failure with its exit code and line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/stick_lock.h"
#include "platform/file_lock.h"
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
  // Written by a Windows editor: a byte order mark and CR LF, neither of them the password.
  WriteBytes(dir_.path() / "haslo.txt", "\xEF\xBB\xBFZażółć 1\r\n");
  const std::string id = Backup({"--password-file", (dir_.path() / "haslo.txt").string()});
  EXPECT_THAT(Run({"list", "--json"}).out, HasSubstr("\"protected\": true"));
  EXPECT_EQ(Run({"verify", id}).code, 3);
  const CliRun withMark = Run({"verify", id, "--password-file", (dir_.path() / "haslo.txt").string()});
  EXPECT_EQ(withMark.code, 0) << withMark.out << withMark.err;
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


// A backup started in the background: its output files and exit code, read by Finish.
struct Started {
  fs::path out, err, rc;
};

class CliTwoBackupsTest : public CliBackupTest {
 protected:
  Started Start(const fs::path& stick, const std::string& tag) {
    Started s{dir_.path() / (tag + ".out"), dir_.path() / (tag + ".err"), dir_.path() / (tag + ".rc")};
    std::string command = "env -u WINEPREFIX HOME=" + Quoted(Home().string()) + " " +
                          Quoted(KW_CLI_PATH) + " --stick " + Quoted(stick.string()) +
                          " backup --data-file " + Quoted((Source() / "rodzina.kw").string()) +
                          " --name " + tag;
    command += " </dev/null >" + Quoted(s.out.string()) + " 2>" + Quoted(s.err.string());
    const std::string shell =
        "((" + command + "); echo $? >" + Quoted(s.rc.string() + ".part") + "; mv " +
        Quoted(s.rc.string() + ".part") + " " + Quoted(s.rc.string()) + ") &";
    EXPECT_EQ(std::system(shell.c_str()), 0);
    return s;
  }

  // Waits (at most a minute) for `until` to hold.
  static bool WaitFor(const std::function<bool()>& until) {
    for (int i = 0; i < 600; ++i) {
      if (until()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  CliRun Finish(const Started& s) {
    CliRun run;
    if (!WaitFor([&] { return fs::exists(s.rc); })) return run;
    run.code = std::stoi(ReadBytes(s.rc));
    run.out = ReadBytes(s.out);
    run.err = ReadBytes(s.err);
    return run;
  }
};

// A second backup onto a stick another run holds waits, naming that run, and goes on once
// it ends.
TEST_F(CliTwoBackupsTest, SecondBackupOntoTheSameStickWaitsForTheFirst) {
  platform::FileLock other;
  ASSERT_EQ(TryStickLock(Model(), "tworzenie archiwum", other), platform::LockAttempt::kTaken);
  const Started waiting = Start(Stick(), "Czeka");
  ASSERT_TRUE(WaitFor([&] {
    return ReadBytes(waiting.out).find("Na tej pamięci lub dysku USB trwa inna operacja: "
                                       "tworzenie archiwum (") != std::string::npos;
  })) << ReadBytes(waiting.out) << ReadBytes(waiting.err);
  EXPECT_FALSE(fs::exists(waiting.rc));
  EXPECT_TRUE(fs::is_empty(Stick() / "ArchiwumKW" / "files"));
  other.Release();
  const CliRun run = Finish(waiting);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_EQ(LastLine(run.out).size(), 38u) << run.out;
}

// Backups started together, onto one stick and onto two, all succeed and all their archives
// are sound: each has its own temporary archive, and one stick's writers take turns.
TEST_F(CliTwoBackupsTest, BackupsStartedTogetherAllSucceed) {
  const fs::path second = dir_.path() / "stick2";
  fs::create_directories(second / "ArchiwumKW");
  const std::vector<std::pair<fs::path, std::string>> runs{
      {Stick(), "Pierwsza"}, {Stick(), "Druga"}, {second, "Trzecia"}, {second, "Czwarta"}};
  std::vector<Started> started;
  for (const auto& [stick, tag] : runs) started.push_back(Start(stick, tag));
  for (const Started& s : started) {
    const CliRun run = Finish(s);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
  }
  for (const fs::path& stick : {Stick(), second}) {
    const CliRun verify = RunBare({"--stick", stick.string(), "verify", "--all"});
    EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
    EXPECT_THAT(verify.out, HasSubstr("Sprawdzono archiwów: 2, z błędami: 0."));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(stick / "ArchiwumKW")) {
      names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names.size(), 3u);  // two descriptors and files\, nothing else
  }
}

}  // namespace
}  // namespace kw::test
