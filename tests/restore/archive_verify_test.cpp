// Verification of catalogued archives: sound ones, the ways a stick damages them, protected
// ones with and without their password, and a stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>
#include <string>

#include "platform/file_system.h"
#include "pipeline/failure_text.h"
#include "restore/archive_verify.h"
#include "tests/model/model_fixture.h"
#include "tests/support/catalogued_archive.h"
#include "tests/support/recording_face.h"

namespace kw::test {
namespace {

// Fixture that writes three listed files and one unlisted file to drive C, then names the three in
// the recipe; each test may change spec_ before building the catalogued archive from it.
class ArchiveVerifyTest : public ModelTest {
 protected:
  ArchiveVerifyTest() {
    WriteBytes(machine_.C() / "dane" / "rodzina.kw", std::string(5000, 'k'));
    std::string photo;
    // Each byte is (i * 7919) % 251, so values stay below 251 and change from byte to byte: i = 0
    // gives 0, i = 1 gives 138.
    for (unsigned i = 0; i < 300000; ++i) photo += static_cast<char>((i * 7919u) % 251u);
    WriteBytes(machine_.C() / "foto" / "slub.jpg", photo);
    // Prefixing 70000 'c' bytes keeps this file's contents distinct from slub.jpg while sharing
    // its tail.
    WriteBytes(machine_.C() / "foto" / "chrzest.jpg", std::string(70000, 'c') + photo);
    // Present on disk but absent from files, so it reaches the archive only when a recipe adds it
    // to notListed.
    WriteBytes(machine_.C() / "foto" / "obcy.jpg", "not listed");
    // Each pair is a listed path and its type; the paths are written with a capital C, while the
    // expected report lines name them in lower case.
    spec_.files = {{"C:\\dane\\rodzina.kw", "KWFILE"},
                   {"C:\\foto\\slub.jpg", "MULTIMEDIA"},
                   {"C:\\foto\\chrzest.jpg", "MULTIMEDIA"}};
  }

  // Recipe that MakeCataloguedArchive turns into an archive and a catalogue entry; tests edit it
  // before building.
  ArchiveRecipe spec_;
  // Records the log, progress pairs, stop polls and password prompts, and hands out the queued
  // passwords and stop answers.
  RecordingFace face_;
};

// A sound archive gives one report line, which is also the last log line, progress that starts at
// 0 of 3 and ends at 3 of 3, at least one stop poll, and no password prompt.
TEST_F(ArchiveVerifyTest, SoundArchivePassesWithProgressAndNoPrompt) {
  const KWPlusProjekt entry = MakeCataloguedArchive(model_, spec_);
  const VerifyResult r = RunVerify(model_, entry, face_);
  EXPECT_EQ(r.status, VerifyStatus::kSound);
  EXPECT_EQ(r.listed, 3);
  EXPECT_EQ(r.members, 3);
  EXPECT_EQ(r.passed, 3);
  EXPECT_TRUE(r.problems.empty());
  ASSERT_EQ(r.report.size(), 1u);
  EXPECT_EQ(r.report[0], "Archiwum [Kowalscy] jest poprawne. Sprawdzono plików: 3.");
  EXPECT_EQ(face_.log.front(), "Sprawdzanie archiwum [Kowalscy]");
  EXPECT_EQ(face_.log.back(), r.report[0]);
  ASSERT_FALSE(face_.progress.empty());
  // Progress pairs are (done, total), so the first step reports none of the three files done.
  EXPECT_EQ(face_.progress.front(), std::make_pair(std::int64_t{0}, std::int64_t{3}));
  EXPECT_EQ(face_.progress.back(), std::make_pair(std::int64_t{3}, std::int64_t{3}));
  EXPECT_GT(face_.stopPolls, 0);
  EXPECT_TRUE(face_.passwordPrompts.empty());
}

// The extra entry differs from slub.jpg only in letter case, yet listed stays 3 and the result
// stays sound, so such entries count as one member.
TEST_F(ArchiveVerifyTest, SameFileListedTwiceIsOneMember) {
  spec_.files.emplace_back("C:\\FOTO\\Slub.jpg", "MULTIMEDIA");
  const VerifyResult r = RunVerify(model_, MakeCataloguedArchive(model_, spec_), face_);
  EXPECT_EQ(r.status, VerifyStatus::kSound) << r.ReportText();
  EXPECT_EQ(r.listed, 3);
}

// Member name the archive uses for a listed path, built from a file record whose only set field is
// Path; the expected report lines embed it.
std::string MemberOf(const std::string& path) {
  KWPlusFile file;
  file.Path = path;
  return KWPlus::ArchiveMemberName(file);
}

// Lower-case spelling of the slub photo's path, the form in which the expected report lines name
// it.
const std::string kSlub = "c:\\foto\\slub.jpg";

// What a damage step and an expected text may look at.
struct Stick {
  KWPlus& model;
  platform::FileSystem& fs;
  const KWPlusProjekt& entry;
  // Archive path the model derives from the catalogue entry's ID.
  std::string Archive() const { return model.ArchivePathOf(entry.ID); }
  // Dereferences the optional host path directly, so the archive path must map onto one of the
  // test machine's drives.
  std::filesystem::path ArchiveHost() const { return *fs.ToHost(Archive()); }
};

// Each way an archive goes bad, with the verdict and the line that names what is wrong.
struct Damage {
  const char* name;
  // Changes the recipe before the archive is built; null when the build is left as it is.
  std::function<void(ArchiveRecipe&)> prepare;
  // Harms the built archive on the stick; null when prepare alone makes the damage.
  std::function<void(const Stick&)> damage;
  VerifyStatus status;
  // Leading report lines expected; it is given the stick so that paths derived from the entry can
  // be named.
  std::function<std::vector<std::string>(const Stick&)> report;
};

const Damage kDamages[] = {
    {"FlippedByte", nullptr,
     [](const Stick& s) { FlipByteInMember(s.fs, s.Archive(), MemberOf(kSlub)); },
     VerifyStatus::kDamaged,
     [](const Stick&) {
       // A flipped byte inside slub's member gives the verdict line and an indented line naming
       // the path and its member.
       return std::vector<std::string>{"Archiwum [Kowalscy] jest uszkodzone.",
                                       "  uszkodzony plik: " + kSlub + " (" + MemberOf(kSlub) + ")"};
     }},
    {"MemberMissing", [](ArchiveRecipe& recipe) { recipe.notStored.insert(kSlub); }, nullptr,
     VerifyStatus::kDamaged,
     [](const Stick&) {
       // notStored keeps the file out of the zip while the descriptor still lists it.
       return std::vector<std::string>{
           "Archiwum [Kowalscy] jest uszkodzone.",
           "  brak pliku w archiwum: " + kSlub + " (" + MemberOf(kSlub) + ")"};
     }},
    {"MemberNotListed", [](ArchiveRecipe& recipe) { recipe.notListed.push_back("C:\\foto\\obcy.jpg"); },
     nullptr, VerifyStatus::kDamaged,
     [](const Stick&) {
       // notListed stores obcy.jpg in the zip without listing it, so the report names a member
       // outside the description.
       return std::vector<std::string>{
           "Archiwum [Kowalscy] jest uszkodzone.",
           "  plik spoza opisu archiwum: c:\\foto\\obcy.jpg (" + MemberOf("c:\\foto\\obcy.jpg") +
               ")"};
     }},
    {"ArchiveFileDeleted", nullptr,
     [](const Stick& s) { std::filesystem::remove(s.ArchiveHost()); }, VerifyStatus::kNoArchive,
     [](const Stick& s) {
       // Named as the user finds it: no doubled separator.
       return std::vector<std::string>{"Brak pliku archiwum [Kowalscy]: " +
                                       WithoutDoubledSeparators(s.Archive())};
     }},
    {"NotAZipFile", nullptr,
     [](const Stick& s) { WriteBytes(s.ArchiveHost(), std::string(4096, '\0')); },
     VerifyStatus::kDamaged,
     [](const Stick&) {
       // Overwriting the archive with 4096 zero bytes leaves nothing readable as a zip; only this
       // one verdict line is required.
       return std::vector<std::string>{
           "Archiwum [Kowalscy] jest uszkodzone: nie można go odczytać."};
     }},
};

// Lets gtest print a row by its name instead of dumping the struct's bytes.
void PrintTo(const Damage& d, std::ostream* out) { *out << d.name; }

class ArchiveDamageTest : public ArchiveVerifyTest,
                          public ::testing::WithParamInterface<Damage> {};

TEST_P(ArchiveDamageTest, IsReportedByName) {
  const Damage& d = GetParam();
  // The recipe must change before MakeCataloguedArchive reads it, and the damage must come after
  // the build.
  if (d.prepare) d.prepare(spec_);
  const KWPlusProjekt entry = MakeCataloguedArchive(model_, spec_);
  const Stick stick{model_, machine_.Fs(), entry};
  if (d.damage) d.damage(stick);
  const VerifyResult r = RunVerify(model_, entry, face_);
  EXPECT_EQ(r.status, d.status);
  EXPECT_FALSE(r.Sound());
  const std::vector<std::string> expected = d.report(stick);
  // Guards the indexing below; on failure the whole report text is shown.
  ASSERT_GE(r.report.size(), expected.size()) << r.ReportText();
  // A damaged verdict expected as a single line checks only report[0], since the engine may follow
  // it with its own lines; every other case must match the report exactly.
  if (d.status == VerifyStatus::kDamaged && expected.size() == 1) {
    EXPECT_EQ(r.report[0], expected[0]);  // then the engine's own words
  } else {
    EXPECT_EQ(r.report, expected);
  }
  // The log carries every line of the report, the verdict last.
  EXPECT_EQ(face_.log.back(), r.report[0]);
  // Starts at 1 because report[0] was already checked as the log's last line; the other lines only
  // have to appear somewhere in the log.
  for (std::size_t i = 1; i < r.report.size(); ++i) {
    EXPECT_NE(std::find(face_.log.begin(), face_.log.end(), r.report[i]), face_.log.end());
  }
}

INSTANTIATE_TEST_SUITE_P(Verify, ArchiveDamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& row) {
                           // Test names come from the row names, e.g.
                           // Verify/ArchiveDamageTest.IsReportedByName/FlippedByte.
                           return std::string(row.param.name);
                         });

// A protected archive: the password is asked once, whatever the number of members.
struct PasswordCase {
  const char* name;
  // An empty optional makes the face decline the prompt.
  std::optional<std::string> given;
  VerifyStatus status;
  // The single line the report must consist of.
  std::string verdict;
};

void PrintTo(const PasswordCase& c, std::ostream* out) { *out << c.name; }

class ProtectedArchiveTest : public ArchiveVerifyTest,
                             public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(ProtectedArchiveTest, AsksOnceAndJudges) {
  const PasswordCase& c = GetParam();
  spec_.password = "Tajne hasło1";
  const KWPlusProjekt entry = MakeCataloguedArchive(model_, spec_);
  // The case's answer is handed out first; the right password queued behind it would let a second
  // prompt succeed, so the status and the single recorded prompt together show the password is
  // asked only once.
  face_.passwords = {c.given, std::string("Tajne hasło1")};  // a second prompt would pass
  const VerifyResult r = RunVerify(model_, entry, face_);
  EXPECT_EQ(r.status, c.status);
  ASSERT_FALSE(r.report.empty());
  EXPECT_EQ(r.report, std::vector<std::string>{c.verdict});
  EXPECT_EQ(face_.passwordPrompts,
            std::vector<std::string>{
                "Archiwum [Kowalscy] jest chronione hasłem. Podaj hasło do archiwum:"});
}

// Wrong differs from the right password only in the case of its first letter; an empty answer is
// judged like a declined one.
INSTANTIATE_TEST_SUITE_P(
    Verify, ProtectedArchiveTest,
    ::testing::Values(
        PasswordCase{"Right", std::string("Tajne hasło1"), VerifyStatus::kSound,
                     "Archiwum [Kowalscy] jest poprawne. Sprawdzono plików: 3."},
        PasswordCase{"Wrong", std::string("tajne hasło1"), VerifyStatus::kWrongPassword,
                     "Błędne hasło do archiwum [Kowalscy]."},
        PasswordCase{"Declined", std::nullopt, VerifyStatus::kNoPassword,
                     "Archiwum [Kowalscy] jest chronione hasłem. Podaj hasło do archiwum, aby "
                     "je sprawdzić!"},
        PasswordCase{"Empty", std::string(), VerifyStatus::kNoPassword,
                     "Archiwum [Kowalscy] jest chronione hasłem. Podaj hasło do archiwum, aby "
                     "je sprawdzić!"}),
    [](const ::testing::TestParamInfo<PasswordCase>& row) {
      return std::string(row.param.name);
    });

// With a password, a flipped byte in slub's member still gives exactly one kDamaged problem on
// that path, while the other two files pass.
TEST_F(ArchiveVerifyTest, ProtectedArchiveWithFlippedByteFailsItsAuthenticationCode) {
  spec_.password = "haslo";
  const KWPlusProjekt entry = MakeCataloguedArchive(model_, spec_);
  const Stick stick{model_, machine_.Fs(), entry};
  FlipByteInMember(stick.fs, stick.Archive(), MemberOf(kSlub));
  face_.passwords = {std::string("haslo")};
  const VerifyResult r = RunVerify(model_, entry, face_);
  EXPECT_EQ(r.status, VerifyStatus::kDamaged);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].fault, VerifyFault::kDamaged);
  EXPECT_EQ(r.problems[0].path, kSlub);
  EXPECT_EQ(r.passed, 2);
}

TEST_F(ArchiveVerifyTest, StopEndsTheTestAndSaysSo) {
  const KWPlusProjekt entry = MakeCataloguedArchive(model_, spec_);
  // The face answers stop from its second poll on, so verification ends before all three files
  // pass.
  face_.stopWhen = [this] { return face_.stopPolls >= 2; };
  const VerifyResult r = RunVerify(model_, entry, face_);
  EXPECT_EQ(r.status, VerifyStatus::kStopped);
  EXPECT_EQ(r.report.front(),
            "Sprawdzanie archiwum [Kowalscy] zostało przerwane przez użytkownika.");
  EXPECT_LT(r.passed, 3);
}

}  // namespace
}  // namespace kw::test
