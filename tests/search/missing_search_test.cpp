// The missing-file search over fake drives: matching by name, copy back or use in place,
// counts, stopping, and what the walk must never do (follow links, match folders).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "search_fixture.h"
#include "tests/support/unprivileged.h"

namespace kw::test {
namespace {

// Exact whole-string match, so a status has to equal the folder text including its trailing
// backslash.
bool Contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Copy back: the found file is copied to the path the data file names, and the source stays where
// it was.
TEST(MissingSearch, FoundByUpperCaseNameCopiedBackIntoNewFolder) {
  SearchMachine m;
  m.AddMissing("c:\\zdjecia\\slub.jpg");
  m.File('D', "Kopie/SLUB.JPG", "photo");
  RecordingFace face;

  const SearchResult result = m.Run(face, /*copyBack=*/true);

  EXPECT_EQ(result.sought, 1);
  EXPECT_EQ(result.found, 1);
  EXPECT_EQ(result.stillMissing, 0);
  EXPECT_FALSE(result.stopped);
  // Location keeps the original path because the copy now lives there.
  const KWPlusFile& entry = m.Files()[0];
  EXPECT_TRUE(entry.Exists);
  EXPECT_EQ(entry.Location, "c:\\zdjecia\\slub.jpg");
  EXPECT_EQ(ReadBytes(m.Drive('C') / "zdjecia/slub.jpg"), "photo");
  EXPECT_EQ(ReadBytes(m.Drive('D') / "Kopie/SLUB.JPG"), "photo");
  // The found count of the sought one, and the folder being searched, reach the face.
  EXPECT_EQ(face.progress.front(), std::make_pair(std::int64_t{0}, std::int64_t{1}));
  // Progress pairs are found against sought: (0, 1) at the start, (1, 1) once the file is settled.
  EXPECT_EQ(face.progress.back(), std::make_pair(std::int64_t{1}, std::int64_t{1}));
  // Statuses name folders in drive-letter form with a trailing backslash.
  EXPECT_TRUE(Contains(face.statuses, "D:\\Kopie\\"));
}

// Without copying, Location points at the found file in drive-letter form with its real letter
// case, and nothing is made on C.
TEST(MissingSearch, FoundFileUsedInPlaceWhenNotCopying) {
  SearchMachine m;
  m.AddMissing("c:\\zdjecia\\slub.jpg");
  m.File('D', "Kopie/SLUB.JPG", "photo");
  RecordingFace face;

  const SearchResult result = m.Run(face, /*copyBack=*/false);

  EXPECT_EQ(result.found, 1);
  EXPECT_TRUE(m.Files()[0].Exists);
  EXPECT_EQ(m.Files()[0].Location, "D:\\Kopie\\SLUB.JPG");
  EXPECT_FALSE(fs::exists(m.Drive('C') / "zdjecia"));
}

// One row: the missing file's name, the name on disk, and whether the file should be found.
struct NameRow {
  const char* name;
  const char* missing;
  const char* onDisk;
  bool found;
};

class MissingSearchNames : public ::testing::TestWithParam<NameRow> {};

// Only ASCII letters fold: ślub.jpg matches ślub.JPG but not ŚLUB.JPG. A name must also match
// whole, so slub.jpg.bak and xslub.jpg are rejected.
TEST_P(MissingSearchNames, OnlyAsciiLettersIgnoreCase) {
  const NameRow& row = GetParam();
  SearchMachine m;
  // The folder names carry Polish letters too, and the found path must reach Location unchanged.
  m.AddMissing(std::string("c:\\zdjęcia\\") + row.missing);
  m.File('D', std::string("Ślubne Zdjęcia/") + row.onDisk);
  RecordingFace face;

  const SearchResult result = m.Run(face, /*copyBack=*/false);

  EXPECT_EQ(result.found, row.found ? 1 : 0);
  EXPECT_EQ(m.Files()[0].Exists, row.found);
  if (row.found) {
    EXPECT_EQ(m.Files()[0].Location, std::string("D:\\Ślubne Zdjęcia\\") + row.onDisk);
  }
}

// The last argument names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Rows, MissingSearchNames,
    ::testing::Values(NameRow{"Upper", "slub.jpg", "SLUB.JPG", true},
                      NameRow{"Mixed", "img_0001.jpeg", "Img_0001.JPEG", true},
                      NameRow{"PolishKept", "ślub.jpg", "ślub.JPG", true},
                      NameRow{"PolishUpper", "ślub.jpg", "ŚLUB.JPG", false},
                      NameRow{"LongerName", "slub.jpg", "slub.jpg.bak", false},
                      NameRow{"Prefix", "slub.jpg", "xslub.jpg", false}),
    [](const auto& row) { return std::string(row.param.name); });

// Two missing entries share a name, but one found file settles only the first in list order.
TEST(MissingSearch, OneFoundFileSettlesOneEntryInListOrder) {
  SearchMachine m;
  m.AddMissing("c:\\a\\slub.jpg");
  m.AddMissing("c:\\b\\slub.jpg");
  m.File('D', "x/SLUB.JPG");
  RecordingFace face;

  const SearchResult result = m.Run(face, /*copyBack=*/false);

  EXPECT_EQ(result.found, 1);
  EXPECT_EQ(result.stillMissing, 1);
  EXPECT_TRUE(m.Files()[0].Exists);
  EXPECT_EQ(m.Files()[0].Location, "D:\\x\\SLUB.JPG");
  EXPECT_FALSE(m.Files()[1].Exists);
}

// A data file that names one file twice: one find settles both references, copied back or
// used in place, and both carry the found file's real size for the build's log.
TEST(MissingSearch, OneFindSettlesEveryReferenceToTheSameFile) {
  // Entries 0 and 2 are the same path. found is 2 because both references count, stillMissing is 1
  // for c:\b, and progress ends at (2, 3).
  for (const bool copyBack : {true, false}) {
    SCOPED_TRACE(copyBack ? "copy back" : "in place");
    SearchMachine m;
    m.AddMissing("c:\\a\\slub.jpg");
    m.AddMissing("c:\\b\\slub.jpg");
    m.AddMissing("c:\\a\\slub.jpg");
    m.File('D', "x/SLUB.JPG", std::string(3000, 'p'));
    RecordingFace face;

    const SearchResult result = m.Run(face, copyBack);

    EXPECT_EQ(result.found, 2);
    EXPECT_EQ(result.stillMissing, 1);
    EXPECT_EQ(face.progress.back(), std::make_pair(std::int64_t{2}, std::int64_t{3}));
    for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
      EXPECT_TRUE(m.Files()[i].Exists) << i;
      EXPECT_EQ(m.Files()[i].Location, copyBack ? "c:\\a\\slub.jpg" : "D:\\x\\SLUB.JPG") << i;
      // ByteSize is the found file's 3000 bytes, whether it was copied or used in place.
      EXPECT_EQ(m.Files()[i].ByteSize, 3000) << i;
    }
    EXPECT_FALSE(m.Files()[1].Exists);
  }
}

// D is searched before E, so the first file met settles the first entry and the next settles the
// second.
TEST(MissingSearch, TwoFoundFilesSettleTwoEntriesInTheOrderMet) {
  SearchMachine m;
  m.AddMissing("c:\\a\\slub.jpg");
  m.AddMissing("c:\\b\\slub.jpg");
  m.File('D', "x/SLUB.JPG");
  m.File('E', "y/slub.jpg");
  RecordingFace face;

  const SearchResult result = m.Run(face, /*copyBack=*/false);

  EXPECT_EQ(result.found, 2);
  EXPECT_EQ(m.Files()[0].Location, "D:\\x\\SLUB.JPG");
  EXPECT_EQ(m.Files()[1].Location, "E:\\y\\slub.jpg");
}

// With no entry missing, sought is 0 and no folder is visited, so no status is reported.
TEST(MissingSearch, NothingMissingVisitsNoFolder) {
  SearchMachine m;
  m.File('D', "a/b/c.jpg");
  KWPlusFile present;
  present.Path = "d:\\a\\b\\c.jpg";
  present.Exists = true;
  m.Files().push_back(present);
  RecordingFace face;

  const SearchResult result = m.Run(face, /*copyBack=*/true);

  EXPECT_EQ(result.sought, 0);
  EXPECT_EQ(result.found, 0);
  EXPECT_FALSE(result.stopped);
  EXPECT_TRUE(face.statuses.empty());
}

// The search ends once everything is found, so only C: folders show up in the statuses.
TEST(MissingSearch, AllFoundOnFirstDriveLeavesTheOthersUnvisited) {
  SearchMachine m;
  m.AddMissing("c:\\old\\a.jpg");
  m.File('C', "zdjecia/A.JPG");
  m.File('D', "deep/er/a.jpg");
  m.File('E', "more/a.jpg");
  RecordingFace face;

  const SearchResult result = m.Run(face, /*copyBack=*/false);

  EXPECT_EQ(result.found, 1);
  EXPECT_EQ(m.Files()[0].Location, "C:\\zdjecia\\A.JPG");
  for (const std::string& folder : face.statuses) {
    EXPECT_EQ(folder.rfind("C:\\", 0), 0u) << folder;
  }
}

TEST(MissingSearch, UntickedDrivesAreNeitherSearchedNorEnteredFromAnother) {
  SearchMachine m;
  // D: is mounted inside C: on this machine, as a stick is inside Z: (the whole host).
  platform::DriveMap map;
  // D is a folder inside C's tree, mounted there the way a stick would be.
  map.Map('C', m.Drive('C'));
  map.Map('D', m.Drive('C') / "media" / "stick");
  platform::FileSystem files(std::move(map));
  KWPlusSetup setup;
  setup.fs = &files;
  setup.executablePath = "C:\\ArchiwumKW.exe";
  // The model gets this file system, so drive letters resolve through the map above.
  KWPlus model(std::move(setup));
  m.File('C', "media/stick/slub.jpg");
  KWPlusFile missing;
  missing.Path = "c:\\zdjecia\\slub.jpg";
  model.Current.Files.push_back(missing);
  RecordingFace face;
  // Unlike SearchMachine::Run, this passes the drives explicitly; the third field ticks each
  // drive.
  MissingSearch search(model, face, /*copyBack=*/false);

  // With D unticked, C's walk does not descend into the folder where D is mounted, so the file
  // there stays missing.
  SearchResult result = search.Run({{"C:\\", "C:\\", true}, {"D:\\", "D:\\", false}});
  EXPECT_EQ(result.found, 0);
  EXPECT_FALSE(Contains(face.statuses, "C:\\media\\stick\\"));

  // Ticked, it is searched once, as its own drive.
  face.statuses.clear();
  // Ticked, D is walked as its own drive and the file is reported at D:\slub.jpg, never under C:.
  result = search.Run({{"C:\\", "C:\\", true}, {"D:\\", "D:\\", true}});
  EXPECT_EQ(result.found, 1);
  EXPECT_EQ(model.Current.Files[0].Location, "D:\\slub.jpg");
  EXPECT_FALSE(Contains(face.statuses, "C:\\media\\stick\\"));
}

TEST(MissingSearch, StopSkipsTheRestOfTheDriveAndTheRemainingDrives) {
  SearchMachine m;
  m.AddMissing("c:\\x\\a.jpg");
  m.AddMissing("c:\\x\\b.jpg");
  m.AddMissing("c:\\x\\e.jpg");
  m.File('D', "a.jpg");
  // Twenty folders on D give the stop check somewhere to fire before the walk reaches E.
  for (int i = 0; i < 20; ++i) m.File('D', "f" + std::to_string(i) + "/zzz.txt");
  m.File('E', "e.jpg");
  RecordingFace face;
  // The user presses the stop button once the search has reached a folder of D:.
  face.stopWhen = [&face] {
    return std::any_of(face.statuses.begin(), face.statuses.end(),
                       [](const std::string& s) { return s.starts_with("D:\\f"); });
  };

  const SearchResult result = m.Run(face, /*copyBack=*/false);

  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.found, 1);  // a.jpg, met before the stop
  EXPECT_EQ(result.stillMissing, 2);
  EXPECT_TRUE(m.Files()[0].Exists);
  EXPECT_FALSE(m.Files()[2].Exists);  // E: was never searched
  // Exactly one D:\f folder was reported, so the stop takes effect right after the first one and
  // skips the other nineteen and all of E.
  EXPECT_EQ(std::count_if(face.statuses.begin(), face.statuses.end(),
                          [](const std::string& s) { return s.starts_with("D:\\f"); }),
            1);
  EXPECT_FALSE(std::any_of(face.statuses.begin(), face.statuses.end(),
                           [](const std::string& s) { return s.starts_with("E:"); }));
}

TEST(MissingSearch, SymbolicLinksToFoldersAreNotFollowed) {
  SearchMachine m;
  m.AddMissing("c:\\x\\a.jpg");
  m.File('D', "real/sub/A.JPG");
  // up points at its own parent folder, so following it would loop; alias below is a second route
  // into real.
  fs::create_directory_symlink("..", m.Drive('D') / "real" / "sub" / "up");  // a loop
  fs::create_directory_symlink(m.Drive('D') / "real", m.Drive('D') / "alias");
  RecordingFace face;

  const SearchResult result = m.Run(face, /*copyBack=*/false);

  // The file is found once, at its real path only.
  EXPECT_EQ(result.found, 1);
  EXPECT_EQ(m.Files()[0].Location, "D:\\real\\sub\\A.JPG");
  for (const std::string& folder : face.statuses) {
    EXPECT_EQ(folder.find("\\up\\"), std::string::npos) << folder;
    EXPECT_EQ(folder.find("\\alias\\"), std::string::npos) << folder;
  }
}

TEST(MissingSearch, OnlyFilesSettleAnEntry) {
  SearchMachine m;
  m.AddMissing("c:\\x\\slub.jpg");
  m.AddMissing("c:\\x\\pipe.jpg");
  m.AddMissing("c:\\x\\dangling.jpg");
  m.AddMissing("c:\\x\\link.jpg");
  // A folder, a FIFO and a dangling link all carry wanted names, but none of them is a file.
  fs::create_directories(m.Drive('D') / "a" / "SLUB.JPG");       // a folder of that name
  // mkfifo returns 0 on success.
  ASSERT_EQ(::mkfifo((m.Drive('D') / "a" / "pipe.jpg").c_str(), 0644), 0);
  fs::create_symlink("nowhere.jpg", m.Drive('D') / "a" / "dangling.jpg");
  m.File('D', "b/target.jpg", "t");
  // link.jpg points at a regular file, so it is the one entry found.
  fs::create_symlink("../b/target.jpg", m.Drive('D') / "a" / "link.jpg");
  RecordingFace face;

  const SearchResult result = m.Run(face, /*copyBack=*/true);

  EXPECT_EQ(result.found, 1);
  EXPECT_FALSE(m.Files()[0].Exists);
  EXPECT_FALSE(m.Files()[1].Exists);
  EXPECT_FALSE(m.Files()[2].Exists);
  // A link to a file is a file: its content is copied.
  EXPECT_TRUE(m.Files()[3].Exists);
  // Copy back reads through the link and writes the target's content at the original path.
  EXPECT_EQ(ReadBytes(m.Drive('C') / "x/link.jpg"), "t");
  EXPECT_FALSE(fs::exists(m.Drive('C') / "x/slub.jpg"));
}

TEST(MissingSearch, FailedCopyBackLeavesTheEntryMissingAndUncounted) {
  SearchMachine m;
  // A file named zdjecia stands where the folder has to be made.
  m.AddMissing("c:\\zdjecia\\slub.jpg");   // its folder cannot be made: a file is in the way
  m.File('C', "zdjecia", "not a folder");
  // wesele.jpg now exists at its target, and the copy must not overwrite it.
  m.AddMissing("c:\\nowe\\wesele.jpg");    // a file appeared at the target since the analysis
  m.File('C', "nowe/wesele.jpg", "newer");
  m.File('D', "SLUB.JPG", "photo");
  m.File('D', "Wesele.jpg", "older");
  RecordingFace face;

  const SearchResult result = m.Run(face, /*copyBack=*/true);

  // Neither copy can be made, so neither entry counts as found and Location stays equal to Path.
  EXPECT_EQ(result.found, 0);
  EXPECT_EQ(result.stillMissing, 2);
  for (const KWPlusFile& entry : m.Files()) {
    EXPECT_FALSE(entry.Exists) << entry.Path;
    EXPECT_EQ(entry.Location, entry.Path);
  }
  EXPECT_EQ(ReadBytes(m.Drive('C') / "zdjecia"), "not a folder");
  EXPECT_EQ(ReadBytes(m.Drive('C') / "nowe/wesele.jpg"), "newer");
  // Progress ends at (0, 2).
  EXPECT_EQ(face.progress.back(), std::make_pair(std::int64_t{0}, std::int64_t{2}));
}

TEST(MissingSearch, FoldersThatCannotBeListedArePassedOver) {
  SearchMachine m;
  m.AddMissing("c:\\x\\a.jpg");
  m.AddMissing("c:\\x\\b.jpg");
  m.File('D', "locked/a.jpg");
  m.File('D', "open/b.jpg");
  // With no permissions at all, the locked folder cannot be listed.
  fs::permissions(m.Drive('D') / "locked", fs::perms::none);

  // Permission bits may not stop a privileged user, so the search runs unprivileged; the root is
  // opened first so that user can reach the fake drives.
  OpenToUnprivileged(m.Root());
  // b.jpg found, a.jpg still missing.
  const bool ok = RunUnprivileged([&m] {
    RecordingFace face;
    const SearchResult result = m.Run(face, /*copyBack=*/false, "D");
    return result.found == 1 && !m.Files()[0].Exists && m.Files()[1].Exists &&
           m.Files()[1].Location == "D:\\open\\b.jpg";
  });
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace kw::test
