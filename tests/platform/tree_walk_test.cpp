// The tree walk: files before sub-folders, links not followed, and mounts that hold no
// user files (kernel views) or lead back up the tree (bind mounts) never entered.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/mount_table.h"
#include "platform/tree_walk.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using kw::test::TempFolder;
namespace fs = std::filesystem;

class Recorder : public TreeVisitor {
 public:
  WalkStep EnterFolder(const std::string& folder) override {
    folders.push_back(folder);
    return WalkStep::kContinue;
  }
  WalkStep File(const std::string& folder, std::string_view name) override {
    files.push_back(folder + std::string(name));
    return WalkStep::kContinue;
  }
  WalkStep Poll() override { return WalkStep::kContinue; }

  bool Entered(std::string_view folder) const {
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
  }

  std::vector<std::string> folders;
  std::vector<std::string> files;
};

FileSystem DriveD(const fs::path& folder) {
  DriveMap map;
  map.Map('D', folder);
  return FileSystem(map);
}

TEST(TreeWalk, FilesOfAFolderComeBeforeItsSubFoldersAndLinksAreNotFollowed) {
  TempFolder tmp;
  tmp.File("a/one.jpg");
  tmp.File("a/b/two.jpg");
  tmp.File("top.jpg");
  fs::create_directory_symlink("..", tmp / "a/b/up");
  fs::create_symlink("a/one.jpg", tmp / "link.jpg");
  const FileSystem fs = DriveD(tmp.path());
  Recorder recorder;

  EXPECT_TRUE(WalkTree(fs, "D:\\", recorder));

  EXPECT_EQ(recorder.folders, (std::vector<std::string>{"D:\\", "D:\\a\\", "D:\\a\\b\\"}));
  std::vector<std::string> rootFiles(recorder.files.begin(), recorder.files.begin() + 2);
  std::sort(rootFiles.begin(), rootFiles.end());
  EXPECT_EQ(rootFiles, (std::vector<std::string>{"D:\\link.jpg", "D:\\top.jpg"}));
  EXPECT_EQ(recorder.files.size(), 4u);
}

// Runs `body` in a child with a user and mount namespace of its own, where it may mount;
// returns its exit code, or -1 when the machine allows no such namespace.
int InMountNamespace(const std::function<int()>& body) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWIPC) != 0) ::_exit(200);
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    // Nothing mounted here may reach the host's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(201);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
  return WEXITSTATUS(status) >= 200 ? -1 : WEXITSTATUS(status);
}

TEST(TreeWalk, KernelViewsAndBindMountLoopsAreNotEntered) {
  TempFolder tmp;
  tmp.File("photos/a.jpg");
  tmp.Folder("queues");
  tmp.Folder("photos/loop");
  tmp.Folder("ram");

  const int outcome = InMountNamespace([&tmp] {
    // A kernel view (message queues), the drive's own root again below itself, and a
    // tmpfs, which may hold the user's files and is searched.
    if (::mount("mqueue", (tmp / "queues").c_str(), "mqueue", 0, nullptr) != 0 ||
        ::mount(tmp.path().c_str(), (tmp / "photos/loop").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount("tmpfs", (tmp / "ram").c_str(), "tmpfs", 0, nullptr) != 0) {
      return 202;
    }
    std::ofstream(tmp / "ram/b.jpg") << "b";
    const FileSystem fs = DriveD(tmp.path());
    Recorder recorder;
    (void)WalkTree(fs, "D:\\", recorder);
    int faults = 0;
    if (recorder.Entered("D:\\queues\\")) faults |= 1;
    if (recorder.Entered("D:\\photos\\loop\\")) faults |= 2;
    if (!recorder.Entered("D:\\ram\\")) faults |= 4;
    if (std::find(recorder.files.begin(), recorder.files.end(), "D:\\ram\\b.jpg") ==
        recorder.files.end()) {
      faults |= 8;
    }
    if (recorder.folders.size() != 3) faults |= 16;  // D:\, D:\photos\, D:\ram\ once each
    return faults;
  });
  if (outcome == -1) GTEST_SKIP() << "no user and mount namespaces on this machine";
  EXPECT_EQ(outcome, 0) << "1 kernel view entered, 2 loop entered, 4/8 tmpfs not searched, "
                           "16 folders entered more or less than once";
}

TEST(MountTableTest, MountInfoGivesDeviceNumbersAndTypes) {
  const auto mounts = ParseMountInfo(
      "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
      "25 1 8:1 / / rw,relatime shared:1 master:2 - ext4 /dev/sda1 rw\n"
      "26 25 0:5 / /media/Moje\\040Dane rw - vfat /dev/sdb1 rw\n"
      "broken line\n"
      "27 25 x:1 / /bad rw - ext4 /dev/sdc1 rw\n");
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].type, "proc");
  EXPECT_EQ(mounts[0].minor, 21u);
  EXPECT_EQ(mounts[1].major, 8u);
  EXPECT_EQ(mounts[1].type, "ext4");
  EXPECT_EQ(mounts[2].mountPoint, "/media/Moje Dane");
  EXPECT_TRUE(IsKernelView("proc"));
  EXPECT_FALSE(IsKernelView("tmpfs"));
}

}  // namespace
}  // namespace platform
