// What killed runs leave on the stick, removed by the next backup and by the catalogue's
// load: our temporaries, old versions' names, archives a pending mark names whose descriptor
// never came. The Windows program's files and a live run's files are never touched.

#include "build_fixture.h"
#include "model/path_text.h"
#include "pipeline/catalogue.h"
#include "pipeline/stick_lock.h"
#include "platform/file_lock.h"

namespace kw::test {
namespace {

class LeftoversTest : public BuildTest {
 protected:
  LeftoversTest() {
    DataFile({"C:\\Foto\\a.jpg"});
    File("C:\\Foto\\a.jpg", "zdjęcie");
    Analyse();
    const std::string files = model_.FilesFolder();
    const std::string archives = model_.ArchiveFolder();
    // Killed between the archive's rename and its descriptor's: goes with its mark.
    File(files + "~kw{ORPHAN}.pending.tmp", "");
    File(files + "{ORPHAN}.zip", "whole archive, no row");
    // Killed after the descriptor was written: only the mark goes.
    File(files + "~kw{DONE}.pending.tmp", "");
    File(files + "{DONE}.zip", "archive");
    File(archives + "{DONE}.kwbackup", "descriptor");
    // Temporaries of ours, and of earlier versions.
    File(files + "~kw{HALF}.zip.tmp", "half a copy");
    File(files + "{OLD}.zip.kwpart", "half a copy");
    File(archives + "~kwAb12Cd.tmp", "half a descriptor");
    File(archives + ".kwtmp-Ab12Cd", "half a descriptor");
    // The Windows program's files and others' files: kept.
    File(files + "{KEEP}.zip", "archive without a descriptor, never ours");
    File(archives + "notatki.tmp", "someone else's");
  }

  std::vector<std::string> Kept() const {
    std::vector<std::string> kept{"{DONE}.kwbackup", "files/{DONE}.zip", "files/{KEEP}.zip",
                                  "notatki.tmp"};
    std::sort(kept.begin(), kept.end());
    return kept;
  }

  // Files under the archive folder, as "name" or "files/name".
  std::vector<std::string> OnStick(const std::string& except = {}) {
    std::vector<std::string> names;
    for (const std::string& n : FilesIn(model_.ArchiveFolder())) {
      if (n != "files" && n != except) names.push_back(n);
    }
    for (const std::string& n : FilesIn(model_.FilesFolder())) {
      if (n != except) names.push_back("files/" + n);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(LeftoversTest, CatalogueLoadRemovesOnlyOurLeftovers) {
  LoadCatalogue(model_);
  EXPECT_EQ(OnStick(), Kept());
}

TEST_F(LeftoversTest, BackupRemovesOurLeftoversHereAndInTheTemporaryFolder) {
  File(model_.TempFolder() + "archiwumTemp.zip", "an earlier version's");
  File(model_.TempFolder() + "archiwumTemp-x1Y2z3.zip", "a killed build's");
  // A live build's temporary archive, on another stick's behalf: locked, kept.
  platform::FileLock live;
  int error = 0;
  const std::optional<std::string> liveArchive = platform::CreateLockedTemporary(
      machine_.Fs(), model_.TempFolder(), "archiwumTemp-", ".zip", live, error);
  ASSERT_TRUE(liveArchive) << error;

  const BuildResult r = Build();
  ASSERT_EQ(r.outcome, BuildResult::Outcome::kCreated) << r.error;
  std::vector<std::string> kept = Kept();
  kept.push_back(r.archiveId + ".kwbackup");
  kept.push_back("files/" + r.archiveId + ".zip");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(OnStick(), kept);
  EXPECT_EQ(TempArchivesLeft(), std::vector<std::string>{ExtractFileName(*liveArchive)});
}

// While another run holds the stick its files are not leftovers: the load leaves them.
TEST_F(LeftoversTest, CatalogueLoadLeavesALiveRunsFiles) {
  platform::FileLock other;
  ASSERT_EQ(TryStickLock(model_, "tworzenie archiwum", other), platform::LockAttempt::kTaken);
  const std::vector<std::string> before = OnStick();
  LoadCatalogue(model_);
  EXPECT_EQ(OnStick(), before);
  other.Release();
  LoadCatalogue(model_);
  EXPECT_EQ(OnStick(), Kept());
}

}  // namespace
}  // namespace kw::test
