// Passwords reach the engine as UTF-8 and become the ANSI bytes the key is derived from;
// a password that page cannot hold is refused before anything is built.
#include "build_fixture.h"
#include "engine/zip_archiver.h"

namespace kw::test {
namespace {

class PasswordTest : public BuildTest {
 protected:
  void OnePhoto() {
    DataFile({"C:\\Foto\\ślub.jpg"});
    File("C:\\Foto\\ślub.jpg", std::string(30000, 'x') + "koniec");
    Analyse();
  }

  // Members of the built archive that decode and verify with `password`.
  int PassingWith(const std::string& archive, const std::string& password) {
    engine::TZipArchiver zip("test");
    zip.FileSystem = &model_.Fs();
    zip.FileName = archive;
    zip.OpenArchive(engine::TZABaseArchiver::kModeRead);
    zip.SetPassword(password);
    zip.OnPassword = [](engine::TZABaseArchiver*, const std::string&, std::string&,
                        bool& skip) { skip = true; };
    zip.OnProcessFileFailure = [](engine::TZABaseArchiver*, const std::string&,
                                  engine::TZAProcessOperation, int, int, const std::string&,
                                  engine::TZAAction& action) { action = engine::fxaIgnore; };
    const int passed = zip.TestFiles();
    zip.CloseArchive();
    return passed;
  }
};

TEST_F(PasswordTest, PolishLettersProtectTheArchiveAndOpenIt) {
  OnePhoto();
  const BuildResult r = Build("Kowalscy", "Zażółć gęślą jaźń 1");
  ASSERT_EQ(r.outcome, BuildResult::Outcome::kCreated) << r.error;
  EXPECT_EQ(PassingWith(r.archivePath, "Zażółć gęślą jaźń 1"), 2);
  EXPECT_EQ(PassingWith(r.archivePath, "Zazolc gesla jazn 1"), 0);
}

TEST_F(PasswordTest, PasswordBeyondTheAnsiPageIsRefusedAndNothingIsBuilt) {
  OnePhoto();
  EXPECT_FALSE(PasswordFitsArchive("Жук1"));
  const BuildResult r = Build("Kowalscy", "Жук1");
  EXPECT_EQ(r.outcome, BuildResult::Outcome::kFailed);
  EXPECT_EQ(r.error, kPasswordBeyondAnsi);
  EXPECT_TRUE(FilesIn(model_.FilesFolder()).empty());
}

}  // namespace
}  // namespace kw::test
