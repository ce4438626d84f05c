// What a restore leaves behind when it cannot finish: the folders a wrong password made,
// the temporaries of a killed run (cleared by the next run into the same place, never a
// live run's), and an archive that vanished meanwhile (a failure, never success).
#include <gmock/gmock.h>

#include "platform/run_marker.h"
#include "restore/archive_verify.h"
#include "tests/restore/restore_fixture.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kDataFile = "C:\\Dane\\rodzina.kw";

TEST_F(RestoreTest, AWrongPasswordLeavesNoFoldersItMade) {
  Add(kDataFile, "KWFILE", "dane");
  Add("C:\\Dane\\foto\\a.jpg", "MULTIMEDIA", "zdjęcie");
  RestoreSettings s = NewFolder(Build("Tajne1"));
  s.mainFolder = "C:\\Nowe\\Odtworz";
  s.password = "zle";
  const RestoreResult r = Restore(s);
  EXPECT_EQ(r.outcome, RestoreOutcome::kWrongPassword);
  EXPECT_FALSE(fs::exists(Host("C:\\Nowe")));
  EXPECT_THAT(LeftoverTemporaries(), IsEmpty());
}

TEST_F(RestoreTest, ARerunClearsAKilledRunsTemporariesButNeverALiveRunsOnes) {
  Add(kDataFile, "KWFILE", "dane");
  Add("C:\\Dane\\foto\\a.jpg", "MULTIMEDIA", "zdjęcie");
  const KWPlusProjekt record = Build();
  // Left by killed runs (one named before runs had IDs), by a run still going, and a file of
  // the user's that only looks alike.
  const platform::RunMarker live(model_->TempFolder(), "~kwrun", model_->Fs());
  const std::vector<std::string> dead{"~kw0123ABCD_0123456789AB.tmp", "~kw0123456789AB.tmp"};
  const std::string alive = "~kw" + live.Id() + "_0123456789AB.tmp";
  for (const std::string& name : dead) Write("C:\\Dane\\foto\\" + name, "resztki");
  Write("C:\\Dane\\foto\\" + alive, "w toku");
  Write("C:\\Dane\\foto\\~kwiatki.tmp", "moje");

  const RestoreResult r = Restore(OriginalPlaces(record, /*replace=*/true));
  ASSERT_EQ(r.outcome, RestoreOutcome::kCompleted);
  EXPECT_THAT(Tree(Host("C:\\Dane\\foto")), ElementsAre("a.jpg", alive, "~kwiatki.tmp"));
}

TEST_F(RestoreTest, AnArchiveThatVanishesIsAFailure) {
  Add(kDataFile, "KWFILE", "dane");
  Add("C:\\Dane\\foto\\a.jpg", "MULTIMEDIA", "zdjęcie");
  const KWPlusProjekt record = Build();
  const fs::path archive = Host(model_->ArchivePathOf(record.ID));
  // The stick goes once the run has begun; what was open may still read.
  auto pullTheStick = [&] {
    std::error_code ec;
    fs::remove(archive, ec);
    return false;
  };
  face_.stopWhen = pullTheStick;
  const RestoreResult r = Restore(NewFolder(record));
  EXPECT_EQ(r.outcome, RestoreOutcome::kArchiveVanished);
  ASSERT_FALSE(face_.notices.empty());
  EXPECT_THAT(face_.notices.back().first,
              ::testing::StartsWith("Plik archiwum zniknął w trakcie odtwarzania"));

  Build();
  face_ = RecordingFace();
  face_.stopWhen = pullTheStick;
  const VerifyResult v = RunVerify(*model_, record, face_);
  EXPECT_EQ(v.status, VerifyStatus::kNoArchive);
  EXPECT_FALSE(v.Sound());
}

}  // namespace
}  // namespace kw::test
