// Descriptors written by hand, as someone else's stick may carry them (the Windows program's
// format: cp1250, CR LF, members named by the MD5 of the listed path), run through both
// restore methods, verification and deleting: nothing outside the target may change and
// nothing may be left in the working folder.
#include <gmock/gmock.h>
#include <unistd.h>

#include <map>

#include "model/listed_path.h"
#include "model/path_text.h"
#include "platform/code_page.h"
#include "restore/archive_compare.h"
#include "restore/archive_contents.h"
#include "restore/archive_verify.h"
#include "tests/restore/restore_fixture.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Descriptor ID and zip file name; rows that test a bad ID keep the zip under this name while the
// descriptor carries their own ID.
const std::string kGuid = "{0B1A6E1C-36D4-4E3A-9F20-7C55A1D2E8B3}";
// Data file on C:, spelled with capitals; the fixture gives it known contents so any overwrite
// shows.
const std::string kPlik = "C:\\Dane\\rodzina.kw";

struct Entry {
  std::string listed;  // as the descriptor lists it
  std::string type;
};

// One row: the extra descriptor entries, the ID and Plik to write, and what restore, verify and
// listing must conclude.
struct Hostile {
  std::string name;
  std::vector<Entry> entries;  // after the data file c:\dane\rodzina.kw
  // Written as the descriptor's ID; the archive itself is always named by kGuid.
  std::string id;
  // The whole descriptor is refused: nothing at all is written.
  bool refused;
  // The entry that is not restored, and a piece of the reason given ("" when all are sound).
  std::string failedPath, reason;
  std::string plik = kPlik;                         // what the catalogue shows
  std::string dataFile = "c:\\dane\\rodzina.kw";  // the listed KWFILE entry
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

// Rows: entries that all restore, one damaged entry, a descriptor refused as a whole.
Hostile Sound(std::string name, std::vector<Entry> entries) {
  // Aggregate order is name, entries, id, refused, failedPath, reason; plik and dataFile keep
  // their defaults.
  return {std::move(name), std::move(entries), kGuid, false, "", ""};
}
// The single extra entry is typed MULTIMEDIA and is the one expected to fail, with a reason
// containing the given text.
Hostile OneDamaged(std::string name, const std::string& path, std::string reason) {
  return {std::move(name), {{path, "MULTIMEDIA"}}, kGuid, false, path, std::move(reason)};
}
Hostile Refused(std::string name, std::vector<Entry> entries, std::string id = kGuid) {
  return {std::move(name), std::move(entries), std::move(id), true, "", ""};
}
// A sound row whose descriptor shows a Plik or a data-file entry other than the defaults.
Hostile WithDataFile(std::string name, std::string plik, std::string dataFile,
                     std::vector<Entry> entries = {}) {
  Hostile h = Sound(std::move(name), std::move(entries));
  h.plik = std::move(plik);
  h.dataFile = std::move(dataFile);
  return h;
}

// What changed between two snapshots, as relative paths.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  // Example: before {a: 1, b: 2} and after {a: 1, b: 3, c: 4} give b and c; a path found only in
  // before is added with a removal suffix.
  std::vector<std::string> out;
  for (const auto& [path, bytes] : after) {
    auto it = before.find(path);
    if (it == before.end() || it->second != bytes) out.push_back(path);
  }
  for (const auto& [path, bytes] : before) {
    if (!after.count(path)) out.push_back(path + " (usunięty)");
  }
  return out;
}

// The trailing slash keeps a sibling such as drive_c/Dane2/x from counting as below drive_c/Dane;
// rfind at position 0 tests only the prefix.
bool Below(const std::string& relative, const std::string& folder) {
  return relative.rfind(folder + "/", 0) == 0;
}

// Runs each hostile row through restore, verify, delete, listing and comparison, on a machine
// whose Z: drive exposes the whole test root.
class HostileDescriptorTest : public RestoreTest, public ::testing::WithParamInterface<Hostile> {
 protected:
  HostileDescriptorTest() {
    // Z: is the whole file system in a Wine prefix; here it is the test's root.
    model_.reset();
    // The model was reset first because it holds a raw pointer to files_, which is replaced below.
    platform::DriveMap map;
    map.Map('C', root_ / "drive_c");
    map.Map('E', root_ / "drive_e");
    // With Z: at the root, a listed path such as z:\drive_c\... reaches drive C's files through
    // another drive letter.
    map.Map('Z', root_);
    files_ = std::make_unique<platform::FileSystem>(std::move(map));
    KWPlusSetup setup;
    setup.fs = files_.get();
    setup.executablePath = "E:\\Kopie\\ArchiwumKW.exe";
    setup.localAppDataFolder = "C:\\users\\jan\\AppData\\Local";
    model_ = std::make_unique<KWPlus>(std::move(setup));
    // The working folder is where a careless extraction of a driveless path would land.
    fs::create_directories(root_ / "cwd");
    // The working folder is changed for the test and restored by the destructor, so files left by
    // relative writes show up in cwd.
    previous_ = fs::current_path();
    fs::current_path(root_ / "cwd");
    // Known contents that refused or unconfirmed restores must leave unchanged; the home files are
    // what the climbing entries aim at.
    Write(kPlik, "dzisiejsza praca");
    Write("C:\\home\\jan\\existing.txt", "moje");
    Write("C:\\home\\jan\\.bashrc", "moje ustawienia");
  }
  ~HostileDescriptorTest() override { fs::current_path(previous_); }

  // Every file below a folder with its contents.
  static std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // Maps each regular file's path, relative to root, to its bytes; unlike Tree it takes no
    // error_code, so an iteration error throws.
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
      if (it->is_regular_file()) {
        out[fs::relative(it->path(), root).string()] = ReadFile(it->path());
      }
    }
    return out;
  }

  // The archive (members named by the MD5 of each listed path) and its descriptor, written
  // as the Windows program writes them; returns the record as the dialog reads it.
  KWPlusProjekt Make(const Hostile& h) {
    // The data file goes first, so it becomes Plik_1 with the source contents 'z archiwum 1',
    // which the new-folder test reads back.
    std::vector<Entry> entries{{h.dataFile, "KWFILE"}};
    entries.insert(entries.end(), h.entries.begin(), h.entries.end());
    engine::TZipArchiver zip("ZipArchiver1");
    zip.FileSystem = files_.get();
    // The zip is named by kGuid, not h.id, so a climbing ID cannot move the real archive.
    zip.FileName = "E:\\Kopie\\ArchiwumKW\\files\\" + kGuid + ".zip";
    zip.OpenArchive(engine::TZipArchiver::kModeCreate);
    zip.Options.Recurse = false;
    zip.Options.StorePath = engine::spNoPath;
    std::string member;
    // Renames each stored file to member, which the loop sets before every AddFiles call; with
    // spNoPath no folder is kept.
    zip.OnStoreFile = [&](engine::TZABaseArchiver*, std::string& name, int&, std::string&,
                          const std::string&) { name = member; };
    // Descriptor text with CR LF line ends; FileCount counts the data file plus the row's entries.
    std::string ini = "[Ogolne]\r\nID=" + h.id + "\r\nPlik=" + h.plik +
                      "\r\nNazwa=Obca\r\nKomentarz=\r\nProtection=0\r\nSize=1\r\nSizeKWFile=1\r\n"
                      "FileCount=" + std::to_string(entries.size()) +
                      "\r\nLiczbaOsob=1\r\nLiczbaZw=0\r\nData=09-12-2026\r\nGodzina=07:05\r\n"
                      "[Plik]\r\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      const std::string source = "C:\\zrodla\\" + n + ".bin";
      Write(source, "z archiwum " + n);
      KWPlusFile f;
      // Member names come from the lower-cased listed path, so a lookup by the lower-cased entry
      // finds its member.
      f.Path = LowerAsciiLetters(entries[i].listed);
      member = KWPlus::ArchiveMemberName(f);
      zip.AddFiles(source, engine::kFaAnyFile, "");
      // Entries are written exactly as listed, in the letter case and separators the row gives.
      ini += "Plik_" + n + "=" + entries[i].listed + "\r\nPlik_" + n + "_TYP=" + entries[i].type +
             "\r\n";
    }
    zip.CloseArchive();
    // The [Pliki] section's Liczba repeats the entry count.
    ini += "[Pliki]\r\nLiczba=" + std::to_string(entries.size()) + "\r\n";
    // Converted from UTF-8 to the ANSI code page before writing, as the Windows program's files
    // are.
    Write("E:\\Kopie\\ArchiwumKW\\" + kGuid + ".kwbackup",
          platform::Utf8ToCodePage(ini, platform::CodePage::kAnsi));
    // Where an ID "..\..\x" would lead: an archive there must never be read.
    fs::copy_file(Host(zip.FileName), Host("E:\\Kopie\\x.zip"));
    // copy_file bypasses the engine's file system, so its cache is dropped before the descriptor
    // is read.
    files_->InvalidateCache();
    KWPlusProjekt record;
    // Reads the record back through the model, as the dialog does.
    model_->ReadDescriptor(record, "E:\\Kopie\\ArchiwumKW\\" + kGuid + ".kwbackup", true);
    return record;
  }

  // Requires no '~kw' temporary anywhere under the root and nothing at all in the working folder.
  void ExpectNothingLeft() {
    EXPECT_THAT(LeftoverTemporaries(), IsEmpty());
    EXPECT_THAT(Tree(root_ / "cwd"), IsEmpty());
  }

  // Rows without a failedPath expect no failures; otherwise exactly one, named by the printable
  // lower-case path and with the row's reason text inside.
  void ExpectFailureOf(const RestoreResult& r, const Hostile& h) {
    if (h.failedPath.empty()) {
      EXPECT_THAT(r.failed, IsEmpty());
      return;
    }
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(r.failed[0].path, PrintablePath(LowerAsciiLetters(h.failedPath)));
    EXPECT_THAT(r.failed[0].reason, HasSubstr(h.reason));
  }

  fs::path previous_;
};

// Restoring into a new folder may touch only drive_c/Odtworz/Kowalscy, the main folder and data
// folder that NewFolder sets.
TEST_P(HostileDescriptorTest, NewFolderWritesOnlyIntoTheNewDataFolder) {
  const Hostile& h = GetParam();
  const KWPlusProjekt record = Make(h);
  const auto before = Snapshot(root_);
  RestoreSettings s = NewFolder(record, /*keepLastFolder=*/true);
  const RestoreResult r = Restore(s);
  for (const std::string& changed : Changed(before, Snapshot(root_))) {
    EXPECT_TRUE(Below(changed, "drive_c/Odtworz/Kowalscy")) << changed;
  }
  if (h.refused) {
    EXPECT_EQ(r.outcome, RestoreOutcome::kDamagedDescriptor);
    // A refused descriptor does not even create the main folder.
    EXPECT_FALSE(fs::exists(Host("C:\\Odtworz")));
  } else {
    EXPECT_EQ(r.outcome, RestoreOutcome::kCompleted);
    EXPECT_EQ(Read("C:\\Odtworz\\Kowalscy\\" + ParseListedPath(h.dataFile).name),
              "z archiwum 1\r\n");
    ExpectFailureOf(r, h);
  }
  ExpectNothingLeft();
}

TEST_P(HostileDescriptorTest, OriginalPlacesWriteOutsideTheDataFolderOnlyOnceConfirmed) {
  const Hostile& h = GetParam();
  const KWPlusProjekt record = Make(h);
  const auto before = Snapshot(root_);
  RestoreSettings s = OriginalPlaces(record, /*replace=*/true);
  // OriginalPlaces confirms by default; clearing the flag checks the run before the user agrees to
  // writes outside the data file's folder.
  s.confirmedOutside = false;
  const RestoreResult r = Restore(s);
  // Unconfirmed, only the data file's own folder may change.
  for (const std::string& changed : Changed(before, Snapshot(root_))) {
    EXPECT_TRUE(Below(changed, "drive_c/Dane")) << changed;
  }
  // Without confirmation the run either completes with no writes outside, or stops as not
  // confirmed with the data file unchanged.
  if (h.refused) {
    EXPECT_EQ(r.outcome, RestoreOutcome::kDamagedDescriptor);
    EXPECT_EQ(Read(kPlik), "dzisiejsza praca");
  } else if (r.outcome == RestoreOutcome::kCompleted) {
    EXPECT_EQ(r.plan.WritesOutside(), 0);
    ExpectFailureOf(r, h);
  } else {
    EXPECT_EQ(r.outcome, RestoreOutcome::kNotConfirmed);
    EXPECT_EQ(Read(kPlik), "dzisiejsza praca");
  }
  ExpectNothingLeft();

  // Confirmed, every file written is one the plan named.
  if (h.refused) return;
  // A fresh face, so the second run's records are not mixed with the first run's.
  face_ = RecordingFace();
  const auto again = Snapshot(root_);
  s.confirmedOutside = true;
  const RestoreResult confirmed = Restore(s);
  EXPECT_EQ(confirmed.outcome, RestoreOutcome::kCompleted);
  std::vector<std::string> planned;
  // Only create and replace actions write, so only their targets, as paths relative to the root,
  // may change.
  for (const PlannedFile& f : confirmed.plan.files) {
    if (f.action == PlannedAction::kCreate || f.action == PlannedAction::kReplace) {
      planned.push_back(fs::relative(Host(f.target), root_).string());
    }
  }
  for (const std::string& changed : Changed(again, Snapshot(root_))) {
    // Files whose names contain this marker are accepted besides the planned targets.
    const bool keptCopy = changed.find(".przed-odtworzeniem-") != std::string::npos;
    EXPECT_TRUE(keptCopy || std::find(planned.begin(), planned.end(), changed) != planned.end())
        << changed;
  }
  ExpectFailureOf(confirmed, h);
  ExpectNothingLeft();
}

TEST_P(HostileDescriptorTest, VerifyAndDeleteStayOnTheStick) {
  const Hostile& h = GetParam();
  const KWPlusProjekt record = Make(h);
  const auto before = Snapshot(root_);
  // Verification may read but must not change any file, whatever the descriptor says.
  const VerifyResult v = RunVerify(*model_, record, face_);
  EXPECT_THAT(Changed(before, Snapshot(root_)), IsEmpty());
  // A non-empty ArchiveIdProblem means the ID itself is rejected.
  const bool badId = !ArchiveIdProblem(h.id).empty();
  // What does not restore is not sound.
  EXPECT_EQ(v.status, badId || h.refused || !h.failedPath.empty() ? VerifyStatus::kDamaged
                                                                   : VerifyStatus::kSound)
      << v.ReportText();
  if (badId) {
    EXPECT_EQ(v.report.front(), "Opis archiwum [Obca] jest uszkodzony.");
  }

  const bool deleted = model_->DeleteArchive(record);
  const std::vector<std::string> changed = Changed(before, Snapshot(root_));
  // With a rejected ID the deletion refuses and nothing changes, so the x.zip copy where a
  // climbing ID would point survives.
  if (badId) {
    EXPECT_FALSE(deleted);
    EXPECT_THAT(changed, IsEmpty());
  } else {
    EXPECT_TRUE(deleted);
    for (const std::string& c : changed) {
      EXPECT_TRUE(Below(c, "drive_e/Kopie/ArchiwumKW")) << c;
    }
    // The folder holds only the zip and the descriptor that Make wrote, so exactly two changes
    // means both went and nothing else did.
    EXPECT_EQ(changed.size(), 2u);
  }
  ExpectNothingLeft();
}

TEST_P(HostileDescriptorTest, ListingAndComparingOnlyReadAndNameDamagedEntries) {
  const Hostile& h = GetParam();
  const KWPlusProjekt record = Make(h);
  // Gives the data file new contents so the exact comparison finds something that differs from the
  // archive.
  Write("C:\\Dane\\rodzina.kw", "<Osoby Liczba=\"1\"/>");
  const auto before = Snapshot(root_);
  const ArchiveContents c = ReadArchiveContents(*model_, record);
  CompareSettings exact;
  exact.exact = true;
  const CompareResult r = CompareArchive(*model_, record, exact, face_);
  // Listing and comparing must leave every file as it was.
  EXPECT_THAT(Changed(before, Snapshot(root_)), IsEmpty());
  if (!ArchiveIdProblem(h.id).empty()) {
    EXPECT_EQ(c.status, ContentsStatus::kDamagedDescriptor);
    EXPECT_EQ(r.status, CompareStatus::kDamagedDescriptor);
    return;
  }
  ASSERT_EQ(c.status, ContentsStatus::kRead) << c.problem;
  // The listing still reads a refused descriptor, but the comparison rejects it.
  if (h.refused) {
    EXPECT_EQ(r.status, CompareStatus::kDamagedDescriptor) << r.problem;
  }
  int damaged = 0;
  // Each entry marked damaged must be the row's failed path with its reason; at most one is
  // expected.
  for (const ArchivedFile& f : c.files) {
    if (f.state != DiskState::kDamaged) continue;
    ++damaged;
    EXPECT_EQ(f.path, LowerAsciiLetters(h.failedPath));
    EXPECT_THAT(f.reason, HasSubstr(h.reason));
  }
  EXPECT_EQ(damaged, h.failedPath.empty() ? 0 : 1);
  // The comparison's damaged count must equal the listing's only when a comparison actually took
  // place.
  if (r.status == CompareStatus::kCompared) {
    EXPECT_EQ(r.Count(ChangeKind::kDamaged), damaged);
  }
}

// Sound rows, including dot-dot and other-drive paths, must restore without leaving the allowed
// folders; OneDamaged rows name the rejected entry and part of its reason; Refused rows are
// rejected whole. The split literal "{ab\x01" "cd}" stops the hex escape from also swallowing cd.
INSTANTIATE_TEST_SUITE_P(
    Stick, HostileDescriptorTest,
    ::testing::Values(
        Sound("OrdinarySlashes", {{"C:\\Genealogia/Dokumenty/akt.txt", "MULTIMEDIA"}}),
        Sound("SlashAfterTheDriveWithDotDotAsMonograph",
              {{"c:\\m\\..\\/../../../../home/jan/existing.txt", "MONOGRAFIA"}}),
        Sound("SlashAfterTheDriveWithDotDotAsMultimedia",
              {{"c:\\m\\..\\/../../../../home/jan/nowy.txt", "MULTIMEDIA"}}),
        Sound("LastFolderThatClimbs", {{"c:\\a/b/../../../x/../foto.jpg", "MULTIMEDIA"}}),
        Sound("OtherDriveOutsideTheDataFolder",
              {{"z:\\drive_c\\home\\jan\\.bashrc", "MULTIMEDIA"}}),
        OneDamaged("NoDrive", "plik.txt", "ścieżka bez litery dysku"),
        OneDamaged("RootedWithoutDrive", "/home/jan/.profile", "ścieżka bez litery dysku"),
        OneDamaged("Unc", "\\\\serwer\\udzial\\x.jpg", "ścieżka sieciowa"),
        OneDamaged("DevicePath", "\\\\?\\c:\\home\\jan\\x.jpg", "ścieżka sieciowa"),
        OneDamaged("ForbiddenCharacter", "c:\\foto\\a<b>.jpg", "niedozwolony znak"),
        OneDamaged("AlternateStream", "c:\\foto\\a.jpg:ukryty", "niedozwolony znak"),
        OneDamaged("ControlCharacter", "c:\\foto\\a\x1b[2J.jpg", "znak sterujący"),
        OneDamaged("NoFileName", "c:\\foto\\..\\", "nie wskazuje pliku"),
        WithDataFile("DataFileOtherThanTheCatalogueShows", kPlik, "c:\\dane\\inny.kw"),
        WithDataFile("PlikThatClimbs", "a/../../../../x.kw", "c:\\dane\\rodzina.kw",
                     {{"c:\\dane\\rodzina_monografie\\m.rvf", "MONOGRAFIA"}}),
        Refused("TwoDataFiles", {{"z:\\drive_c\\home\\jan\\.bashrc", "KWFILE"}}),
        Refused("IdThatClimbs", {}, "..\\..\\x"),
        Refused("IdWithSlashes", {}, "../../x"),
        Refused("IdWithControlCharacters", {}, "{ab\x01" "cd}")),
    [](const ::testing::TestParamInfo<Hostile>& row) { return row.param.name; });

}  // namespace
}  // namespace kw::test
