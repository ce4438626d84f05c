#pragma once
// Runs the built archiwumkw-cli on a stick in a temporary folder. The child sees no Wine
// prefix, so drive Z: is the host's root; the test's own model uses the same map to make
// archives on the stick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/kwplus.h"
#include "platform/file_system.h"
#include "tests/support/temp_folder.h"
#include "tests/support/catalogued_archive.h"

namespace kw::test {

struct CliRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string Quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class CliTest : public ::testing::Test {
 public:
  CliTest() {
    fs::create_directories(Stick());
    fs::create_directories(Home());
    platform::DriveMap map;
    map.Map('Z', "/");
    files_ = std::make_unique<platform::FileSystem>(std::move(map));
    KWPlusSetup setup;
    setup.fs = files_.get();
    setup.executablePath = Win(Stick() / "ArchiwumKW.exe");
    setup.localAppDataFolder = Win(Home() / "local");
    model_ = std::make_unique<KWPlus>(setup);

    WriteBytes(Source() / "rodzina.kw", std::string(4000, 'k'));
    std::string photo;
    for (unsigned i = 0; i < 200000; ++i) photo += static_cast<char>((i * 7919u) % 251u);
    WriteBytes(Source() / "foto" / "slub.jpg", photo);
    WriteBytes(Source() / "foto" / "chrzest.jpg", photo.substr(1000) + "chrzest");
    spec_.files = {{Win(Source() / "rodzina.kw"), "KWFILE"},
                   {Win(Source() / "foto" / "slub.jpg"), "MULTIMEDIA"},
                   {Win(Source() / "foto" / "chrzest.jpg"), "MULTIMEDIA"}};
  }

  fs::path Stick() const { return dir_.path() / "stick"; }
  fs::path Home() const { return dir_.path() / "home"; }
  fs::path Source() const { return dir_.path() / "dane"; }
  std::string Win(const fs::path& host) const { return *files_->ToWindows(host); }
  KWPlus& Model() { return *model_; }
  platform::FileSystem& Files() { return *files_; }
  const std::string& Slub() const { return spec_.files[1].first; }

  // Runs the program with the stick and `args`; standard input from `input` (a file) or
  // from /dev/null.
  CliRun Run(const std::vector<std::string>& args, const std::string& input = {}) {
    std::vector<std::string> all{"--stick", Stick().string()};
    all.insert(all.end(), args.begin(), args.end());
    return RunBare(all, input);
  }

  // The same without the stick given.
  CliRun RunBare(const std::vector<std::string>& args, const std::string& input = {}) {
    const fs::path out = dir_.path() / "out.txt";
    const fs::path err = dir_.path() / "err.txt";
    const fs::path rc = dir_.path() / "rc.txt";
    std::string command = "env -u WINEPREFIX HOME=" + Quoted(Home().string()) + " " +
                          Quoted(KW_CLI_PATH);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    command += " <" + Quoted(input.empty() ? "/dev/null" : input) + " >" + Quoted(out.string()) +
               " 2>" + Quoted(err.string());
    const std::string shell = "(" + command + "); echo $? >" + Quoted(rc.string());
    EXPECT_EQ(std::system(shell.c_str()), 0);
    CliRun run;
    run.code = std::stoi(ReadBytes(rc));
    run.out = ReadBytes(out);
    run.err = ReadBytes(err);
    return run;
  }

 protected:
  TempFolder dir_;
  std::unique_ptr<platform::FileSystem> files_;
  std::unique_ptr<KWPlus> model_;
  ArchiveRecipe spec_;
};

}  // namespace kw::test
