// What a build does when something goes wrong: a file that cannot be added, a stick without
// room, a copy that reads back different, a copy a killed run left behind. Nothing that is
// not in the archive is recorded, and nothing half-done stays on the stick.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>

#include "build_fixture.h"
#include "pipeline/failure_text.h"
#include "tests/support/unprivileged.h"

namespace kw::test {
namespace {

class BuildFaultTest : public BuildTest {
 protected:
  void TwoPhotos() {
    DataFile({"C:\\Foto\\a.jpg", "C:\\Foto\\b.jpg"});
    File("C:\\Foto\\a.jpg", std::string(300000, 'a'));
    File("C:\\Foto\\b.jpg", std::string(300000, 'b'));
    Analyse();
  }

  // Nothing of the build on the stick: no descriptor, no archive, no partial copy.
  void ExpectStickUntouched() {
    EXPECT_EQ(FilesIn(model_.ArchiveFolder()), std::vector<std::string>{"files"});
    EXPECT_TRUE(FilesIn(model_.ArchiveFolder() + "files").empty());
    EXPECT_TRUE(TempArchivesLeft().empty());
  }

  std::string LogText() const {
    std::string all;
    for (const std::string& l : face_.log) all += l + "\n";
    return all;
  }
};

// A regular file no one can open for reading, root included: a write-only sysfs attribute
// (the kernel refuses to open it for reading whatever the caller's rights).
std::optional<fs::path> UnreadableFile() {
  std::error_code ec;
  for (const auto& bus : fs::directory_iterator("/sys/bus", ec)) {
    const fs::path attribute = bus.path() / "uevent";
    if (!fs::is_regular_file(attribute, ec)) continue;
    if (!std::ifstream(attribute).is_open()) return attribute;
  }
  return std::nullopt;
}

// A file that cannot be read and one that vanished after the analysis: both are reported,
// the others are archived, and the descriptor lists only what the archive holds.
TEST_F(BuildFaultTest, FailedAddsAreReportedAndNotRecorded) {
  const std::optional<fs::path> unreadable = UnreadableFile();
  if (!unreadable) GTEST_SKIP() << "no write-only sysfs attribute to stand for an unreadable file";
  DataFile({"C:\\Foto\\zly.jpg", "C:\\Foto\\dobry.jpg", "C:\\Foto\\znikniety.jpg"});
  fs::create_directories(Host("C:\\Foto"));
  fs::create_symlink(*unreadable, Host("C:\\Foto\\zly.jpg"));
  File("C:\\Foto\\dobry.jpg", "ok");
  File("C:\\Foto\\znikniety.jpg", "x");
  Analyse();
  ASSERT_TRUE(model_.Current.Files[1].Exists);
  fs::remove(Host("C:\\Foto\\znikniety.jpg"));

  const BuildResult r = Build();
  ASSERT_EQ(r.outcome, BuildResult::Outcome::kCreated) << r.error;
  EXPECT_EQ(r.failedFiles,
            (std::vector<std::string>{"c:\\foto\\zly.jpg", "c:\\foto\\znikniety.jpg"}));
  const std::string log = LogText();
  EXPECT_NE(log.find("c:\\foto\\zly.jpg\n  Rozmiar pliku: ~0,00 MB\n"
                     "  !!!!  wystąpił błąd podczas dodawania pliku !!!!\n  \n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("c:\\foto\\znikniety.jpg\n  Rozmiar pliku: ~0,00 MB\n"
                     "  !!!!  wystąpił błąd podczas dodawania pliku !!!!\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(face_.log.back(), "Liczba plików, których nie udało się dodać do archiwum: 2");
  // The unreadable file got a sentence naming it; the engine's codes only behind it.
  ASSERT_EQ(face_.notices.size(), 1u);
  const auto [sentence, detail] = SplitDetail(face_.notices[0].first);
  EXPECT_TRUE(sentence.starts_with("Nie można odczytać pliku ")) << sentence;
  EXPECT_EQ(sentence.find("Native"), std::string::npos) << sentence;
  EXPECT_NE(detail.find("NativeError: "), std::string::npos) << detail;
  EXPECT_EQ(face_.notices[0].second, NoticeKind::kError);
  EXPECT_EQ(model_.Current.FileCount, 2);
  EXPECT_EQ(DescribedFiles(r.descriptorPath),
            (std::vector<std::string>{"c:\\dane\\rodzina.kw", "c:\\foto\\dobry.jpg"}));
  EXPECT_EQ(r.filesArchived, 2);
}

// A file inside a folder that may not be entered cannot be read: a failure, as an
// unreadable file is, not a missing file. Run as an ordinary user (root enters anything).
TEST_F(BuildFaultTest, FileInAFolderThatCannotBeEnteredIsAFailure) {
  DataFile({"C:\\Zamkniety\\a.jpg", "C:\\Foto\\b.jpg"});
  File("C:\\Zamkniety\\a.jpg", "a");
  File("C:\\Foto\\b.jpg", "b");
  OpenToUnprivileged(machine_.C().parent_path(), true);
  fs::permissions(Host("C:\\Zamkniety"), fs::perms::none);
  BuildResult r;
  const bool ran = RunUnprivileged([&] {
    Analyse();
    r = Build();
    return r.outcome == BuildResult::Outcome::kCreated && r.filesMissing == 0 &&
           r.failedFiles == std::vector<std::string>{"c:\\zamkniety\\a.jpg"} &&
           r.filesArchived == 2;
  });
  fs::permissions(Host("C:\\Zamkniety"), fs::perms::owner_all);
  EXPECT_TRUE(ran) << "the child's build did not report the file as a failure";
}

TEST_F(BuildFaultTest, StickWithoutRoomFailsAndLeavesNothing) {
  TwoPhotos();
  BuildHooks hooks;
  hooks.freeSpace = [](const std::string&) { return std::optional<std::uint64_t>(1024); };
  const BuildResult r = Build("Kowalscy", {}, hooks);
  EXPECT_EQ(r.outcome, BuildResult::Outcome::kFailed);
  EXPECT_TRUE(r.error.starts_with("Za mało wolnego miejsca na pamięci lub dysku USB: archiwum "
                                  "zajmuje "))
      << r.error;
  EXPECT_NE(r.error.find(", a wolne jest 0,00 MB."), std::string::npos) << r.error;
  EXPECT_EQ(face_.log.back(), "Archiwum nie zostało utworzone.");
  EXPECT_EQ(std::count(face_.log.begin(), face_.log.end(), "  [OK]"), 1);  // the build only
  ExpectStickUntouched();
}

TEST_F(BuildFaultTest, CopyThatReadsBackDifferentIsNotRecorded) {
  TwoPhotos();
  BuildHooks hooks;
  std::string copied;
  hooks.afterCopy = [&](const std::string& copy) {
    copied = copy;
    std::fstream f(Host(copy), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);
    f.put('\x5A');
  };
  const BuildResult r = Build("Kowalscy", {}, hooks);
  EXPECT_EQ(r.outcome, BuildResult::Outcome::kFailed);
  EXPECT_EQ(copied, model_.FilesFolder() + "~kw" + r.archiveId + ".zip.tmp");
  EXPECT_NE(r.error.find("różni się"), std::string::npos) << r.error;
  EXPECT_EQ(std::count(face_.log.begin(), face_.log.end(), "  [OK]"), 1);
  ExpectStickUntouched();
}

// A real stick that is full: a 256 KiB tmpfs mounted over drive E: in a mount namespace of
// its own (unshare -rm works unprivileged and as root). The test runs the one below in
// such a namespace.
TEST_F(BuildFaultTest, RealFullStick) {
  if (Shell("unshare -rm true").status != 0) GTEST_SKIP() << "no user and mount namespaces here";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const ShellResult child =
      Shell("KW_FULL_STICK_CHILD=1 unshare -rm '" + self +
            "' --gtest_filter=BuildFaultTest.FullStickInsideNamespace");
  EXPECT_EQ(child.status, 0) << child.output;
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

TEST_F(BuildFaultTest, FullStickInsideNamespace) {
  if (std::getenv("KW_FULL_STICK_CHILD") == nullptr) {
    GTEST_SKIP() << "runs only inside the mount namespace RealFullStick makes for it";
  }
  DataFile({"C:\\Foto\\a.jpg"});
  std::string photo(600000, '\0');  // incompressible, as photographs are
  std::mt19937 noise(7);
  for (char& c : photo) c = static_cast<char>(noise() >> 24);
  File("C:\\Foto\\a.jpg", photo);
  Analyse();
  const fs::path stick = Host("E:\\Kopie");
  ASSERT_EQ(Shell("mount -t tmpfs -o size=256k none '" + stick.string() + "'").status, 0);
  fs::create_directories(Host(model_.FilesFolder()));
  machine_.Fs().InvalidateCache();

  // The free space the stick reports is checked first, with both sizes in the message.
  BuildResult r = Build();
  EXPECT_EQ(r.outcome, BuildResult::Outcome::kFailed);
  EXPECT_TRUE(r.error.starts_with("Za mało wolnego miejsca na pamięci lub dysku USB: archiwum "
                                  "zajmuje 0,57 MB, a wolne jest "))
      << r.error;
  ExpectStickUntouched();

  // A stick that fills up while the copy is written (the free space it reported was wrong).
  BuildHooks hooks;
  hooks.freeSpace = [](const std::string&) { return std::optional<std::uint64_t>(1ull << 40); };
  r = Build("Kowalscy", {}, hooks);
  EXPECT_EQ(r.outcome, BuildResult::Outcome::kFailed);
  EXPECT_EQ(r.error, "Na pamięci lub dysku USB zabrakło miejsca podczas kopiowania archiwum.");
  ExpectStickUntouched();
}

// A real stick unmounted while the build runs (lazily, as the desktop does with a busy
// stick), and another stick mounted at its place: the build fails and writes nothing at
// the mount point, which is now the computer's own disk or the other stick. Runs in a mount
// namespace as the full stick above does.
TEST_F(BuildFaultTest, RealStickUnmounted) {
  if (Shell("unshare -rm true").status != 0) GTEST_SKIP() << "no user and mount namespaces here";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const ShellResult child =
      Shell("KW_PULLED_STICK_CHILD=1 unshare -rm '" + self +
            "' --gtest_filter=BuildFaultTest.StickUnmountedInsideNamespace");
  EXPECT_EQ(child.status, 0) << child.output;
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

TEST_F(BuildFaultTest, StickUnmountedInsideNamespace) {
  if (std::getenv("KW_PULLED_STICK_CHILD") == nullptr) {
    GTEST_SKIP() << "runs only inside the mount namespace RealStickUnmounted makes for it";
  }
  TwoPhotos();
  const fs::path stick = Host("E:\\Kopie");
  fs::remove_all(Host(model_.ArchiveFolder()));  // the mount point empty, as a real one is
  for (const bool another : {false, true}) {
    SCOPED_TRACE(another ? "another stick mounted" : "unmounted");
    ASSERT_EQ(Shell("mount -t tmpfs -o size=4m none '" + stick.string() + "'").status, 0);
    fs::create_directories(Host(model_.FilesFolder()));
    machine_.Fs().InvalidateCache();
    bool pulled = false;
    face_.stopWhen = [&] {
      const bool added = std::any_of(face_.log.begin(), face_.log.end(), [](const std::string& l) {
        return l.starts_with("  dodano do archiwum");
      });
      if (added && !pulled) {
        pulled = true;
        EXPECT_EQ(Shell("umount -l '" + stick.string() + "'").status, 0);
        if (another) {
          EXPECT_EQ(Shell("mount -t tmpfs -o size=4m none '" + stick.string() + "'").status, 0);
          fs::create_directories(stick / "ArchiwumKW" / "files");
        }
      }
      return false;
    };
    const BuildResult r = Build();
    ASSERT_TRUE(pulled);
    EXPECT_EQ(r.outcome, BuildResult::Outcome::kFailed);
    EXPECT_TRUE(r.error.starts_with("Pamięć lub dysk USB została odłączona")) << r.error;
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(stick)) {
      left.push_back(fs::relative(e.path(), stick).string());
    }
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected =
        another ? std::vector<std::string>{"ArchiwumKW", "ArchiwumKW/files"}
                : std::vector<std::string>{};
    EXPECT_EQ(left, expected);
    if (another) {
      EXPECT_EQ(Shell("umount '" + stick.string() + "'").status, 0);
    }
    face_.log.clear();
  }
}

// A descriptor that cannot be written takes its archive with it: no archive without a row.
TEST_F(BuildFaultTest, DescriptorThatCannotBeWrittenRemovesTheArchive) {
  TwoPhotos();
  BuildHooks hooks;
  hooks.afterCopy = [&](const std::string&) {
    fs::create_directories(Host(model_.CurrentDescriptorPath()));  // a folder in its place
  };
  const BuildResult r = Build("Kowalscy", {}, hooks);
  EXPECT_EQ(r.outcome, BuildResult::Outcome::kFailed);
  EXPECT_TRUE(r.error.starts_with("Nie można zapisać opisu archiwum")) << r.error;
  EXPECT_TRUE(FilesIn(model_.ArchiveFolder() + "files").empty());
}

// A stop asked while the archive is being copied: the copy goes, nothing is recorded.
TEST_F(BuildFaultTest, StopDuringTheCopyLeavesNothing) {
  TwoPhotos();
  face_.stopWhen = [this] {
    return face_.log.back() == "Kopiowanie archiwum na pamięć lub dysk USB";
  };
  const BuildResult r = Build();
  EXPECT_EQ(r.outcome, BuildResult::Outcome::kStopped);
  EXPECT_EQ(face_.log.back(), kLogStopped);
  ExpectStickUntouched();
}

// The stick changing under a running build: files\ is made again inside the archive folder
// it started with, but an archive folder that vanished or is another one now is a failure,
// and nothing is made in its place (an unmounted stick leaves an empty folder on the
// computer's own disk at its path).
struct StickChange {
  const char* name;
  std::function<void(const fs::path& archiveFolder)> change;
  bool created;
};

class StickChangeTest : public BuildFaultTest, public ::testing::WithParamInterface<StickChange> {};

TEST_P(StickChangeTest, DuringTheBuild) {
  TwoPhotos();
  const fs::path folder = Host(model_.ArchiveFolder());
  bool changed = false;
  // The change comes while the archive is built on the computer, before the copy.
  face_.stopWhen = [&] {
    const bool added = std::any_of(face_.log.begin(), face_.log.end(), [](const std::string& l) {
      return l.starts_with("  dodano do archiwum");
    });
    if (!changed && added) {
      GetParam().change(folder);
      changed = true;
    }
    return false;
  };
  const BuildResult r = Build();
  ASSERT_TRUE(changed);
  if (GetParam().created) {
    ASSERT_EQ(r.outcome, BuildResult::Outcome::kCreated) << r.error;
    EXPECT_TRUE(fs::exists(Host(r.archivePath)));
    EXPECT_TRUE(fs::exists(Host(r.descriptorPath)));
    return;
  }
  EXPECT_EQ(r.outcome, BuildResult::Outcome::kFailed);
  EXPECT_TRUE(r.error.starts_with("Pamięć lub dysk USB została odłączona albo folder archiwów "))
      << r.error;
  // Nothing but what the change left: no folder made again, no archive, no descriptor.
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(folder.parent_path())) {
    left.push_back(fs::relative(e.path(), folder.parent_path()).string());
  }
  std::sort(left.begin(), left.end());
  const std::vector<std::string> only =
      fs::exists(folder) ? std::vector<std::string>{"ArchiwumKW"} : std::vector<std::string>{};
  EXPECT_EQ(left, only);
  EXPECT_TRUE(TempArchivesLeft().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Create, StickChangeTest,
    ::testing::Values(
        StickChange{"FilesFolderRemoved", [](const fs::path& f) { fs::remove_all(f / "files"); },
                    true},
        StickChange{"ArchiveFolderRemoved", [](const fs::path& f) { fs::remove_all(f); }, false},
        StickChange{"ArchiveFolderMadeAnew",
                    [](const fs::path& f) {
                      // Made while the old one still exists, so it cannot take its place on
                      // the disk.
                      const fs::path other = f.parent_path() / "inny";
                      fs::create_directories(other);
                      fs::remove_all(f);
                      fs::rename(other, f);
                    },
                    false}),
    [](const auto& row) { return std::string(row.param.name); });

// An archive folder missing when the build starts is not made either.
TEST_F(BuildFaultTest, MissingArchiveFolderIsNotMade) {
  TwoPhotos();
  fs::remove_all(Host(model_.ArchiveFolder()));
  const BuildResult r = Build();
  EXPECT_EQ(r.outcome, BuildResult::Outcome::kFailed);
  EXPECT_TRUE(r.error.starts_with("Brak folderu archiwów ")) << r.error;
  EXPECT_FALSE(fs::exists(Host(model_.ArchiveFolder())));
}

// The archive on the stick is in place before the descriptor that points at it.
TEST_F(BuildFaultTest, ArchiveIsOnTheStickBeforeItsDescriptor) {
  TwoPhotos();
  BuildHooks hooks;
  hooks.afterCopy = [&](const std::string&) {
    for (const std::string& name : FilesIn(model_.ArchiveFolder())) {
      EXPECT_FALSE(name.ends_with(".kwbackup")) << name;
    }
  };
  const BuildResult r = Build("Kowalscy", {}, hooks);
  ASSERT_EQ(r.outcome, BuildResult::Outcome::kCreated) << r.error;
  EXPECT_TRUE(fs::exists(Host(r.descriptorPath)));
}

// Past 4 GiB the engine switches to Zip64 instead of failing member by member. The file is
// sparse: it takes no room on disk, only time to compress.
TEST_F(BuildFaultTest, ArchiveOfAFileOver4GiBIsCreated) {
  if (!Have("python3")) GTEST_SKIP() << "python3 missing";
  DataFile({"C:\\Film\\wesele.avi"});
  fs::create_directories(Host("C:\\Film"));
  MakeSparseFile(Host("C:\\Film\\wesele.avi"), (std::uintmax_t{4} << 30) + 4096);
  Analyse();
  const BuildResult r = Build();
  ASSERT_EQ(r.outcome, BuildResult::Outcome::kCreated) << r.error;
  EXPECT_TRUE(r.failedFiles.empty());
  ShellResult py = Shell("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                         "print(max(i.file_size for i in z.infolist()))\" '" +
                         Host(r.archivePath).string() + "'");
  EXPECT_EQ(py.output, std::to_string((std::uint64_t{4} << 30) + 4096) + "\n");
}

}  // namespace
}  // namespace kw::test
