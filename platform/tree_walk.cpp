#include "platform/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "platform/mount_table.h"

namespace platform {
namespace {

// A folder is known by its device and inode: a link, a bind mount or a second drive letter
// may reach it under another name.
struct FolderId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FolderId&) const = default;
};

FolderId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd& operator=(UniqueFd&&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

enum class Kind { kOther, kFile, kFolder };

// What an entry is, without following a link to a folder. The type from the listing is
// used where the file system gives one, so a walk costs no stat() per entry.
Kind KindOf(int dirFd, const char* name, unsigned char type) {
  struct stat st {};
  switch (type) {
    case DT_REG:
      return Kind::kFile;
    case DT_DIR:
      return Kind::kFolder;
    case DT_LNK:
      // A link counts as a file only when it leads to one.
      return ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode) ? Kind::kFile
                                                                                 : Kind::kOther;
    case DT_UNKNOWN:
      if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::kOther;
      if (S_ISDIR(st.st_mode)) return Kind::kFolder;
      if (S_ISREG(st.st_mode)) return Kind::kFile;
      if (S_ISLNK(st.st_mode)) {
        return ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode) ? Kind::kFile
                                                                                   : Kind::kOther;
      }
      return Kind::kOther;
    default:
      return Kind::kOther;
  }
}

class Walk {
 public:
  Walk(TreeVisitor& visitor, std::vector<FolderId> fenced, std::unordered_set<dev_t> avoided)
      : visitor_(visitor), fenced_(std::move(fenced)), avoided_(std::move(avoided)) {}

  // Reads the open folder `fd`, whose Windows text is in folder_, and everything below it.
  bool Folder(UniqueFd fd, const struct stat& st) {
    ancestors_.push_back(IdOf(st));
    const bool carryOn = ReadFolder(std::move(fd), st.st_dev);
    ancestors_.pop_back();
    return carryOn;
  }

  std::string folder_;

 private:
  // The listing is read straight into one buffer shared by the whole walk (a folder is
  // read to its end before any sub-folder is entered), which saves the directory stream's
  // own checks and allocation on every folder.
  bool ReadFolder(UniqueFd fd, dev_t dev) {
    if (visitor_.EnterFolder(folder_) == WalkStep::kStop) return false;
    std::vector<std::pair<ino64_t, std::string>> subfolders;
    for (;;) {
      const ssize_t got = ::getdents64(fd.get(), buffer_.data(), buffer_.size());
      if (got <= 0) break;  // the end, or a folder that cannot be read further
      for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        dirent64 entry;
        // The records are packed at 8-byte steps; copy the fixed part out to read it.
        std::memcpy(&entry, buffer_.data() + at, offsetof(dirent64, d_name));
        const char* name = buffer_.data() + at + offsetof(dirent64, d_name);
        at += entry.d_reclen;
        if (entry.d_reclen == 0) return true;
        if (visitor_.Poll() == WalkStep::kStop) return false;
        const std::string_view view(name);
        if (view == "." || view == "..") continue;
        switch (KindOf(fd.get(), name, entry.d_type)) {
          case Kind::kFile:
            if (visitor_.File(folder_, view) == WalkStep::kStop) return false;
            break;
          case Kind::kFolder:
            subfolders.emplace_back(entry.d_ino, view);
            break;
          case Kind::kOther:
            break;
        }
      }
    }
    // Sub-folders in inode order: on a cold cache their inodes are read from the disk in
    // one sweep instead of in the listing's hash order.
    std::sort(subfolders.begin(), subfolders.end());
    for (const auto& [inode, name] : subfolders) {
      if (visitor_.Poll() == WalkStep::kStop) return false;
      if (!Enter(fd.get(), name, dev)) return false;
    }
    return true;
  }

  bool Enter(int parentFd, const std::string& name, dev_t parentDev) {
    // A name with a backslash cannot be written as a Windows path.
    if (name.find('\\') != std::string::npos) return true;
    // O_NOFOLLOW: a folder that became a link since the listing is not followed either.
    UniqueFd fd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return true;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return true;
    const FolderId id = IdOf(st);
    if (std::find(fenced_.begin(), fenced_.end(), id) != fenced_.end()) return true;
    // A bind mount of a folder below itself would otherwise be a loop.
    if (std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end()) return true;
    if (st.st_dev != parentDev && avoided_.contains(st.st_dev)) return true;
    const std::size_t length = folder_.size();
    folder_ += name;
    folder_ += '\\';
    const bool carryOn = Folder(std::move(fd), st);
    folder_.resize(length);
    return carryOn;
  }

  TreeVisitor& visitor_;
  std::vector<FolderId> fenced_;       // other drives and kernel folders
  std::unordered_set<dev_t> avoided_;  // kernel views and network mounts
  std::vector<FolderId> ancestors_;
  std::vector<char> buffer_ = std::vector<char>(32 * 1024);
};

std::optional<FolderId> HostFolderId(const std::filesystem::path& host) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return IdOf(st);
}

}  // namespace

bool WalkTree(const FileSystem& fs, std::string_view folder, TreeVisitor& visitor,
              const WalkOptions& options) {
  const auto host = fs.ToHost(folder);
  if (!host) return true;
  UniqueFd fd(::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return true;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return true;

  std::vector<FolderId> fenced;
  for (const std::string& root : options.otherRoots) {
    if (const auto other = fs.ToHost(root)) {
      if (const auto id = HostFolderId(*other)) fenced.push_back(*id);
    }
  }
  for (const auto& kernel : options.kernelFolders) {
    if (const auto id = HostFolderId(kernel)) fenced.push_back(*id);
  }
  std::unordered_set<dev_t> avoided;
  for (const MountDevice& mount : ReadMountInfo(options.mountInfo)) {
    if (IsKernelView(mount.type) || IsNetworkFileSystem(mount.type)) {
      avoided.insert(makedev(mount.major, mount.minor));
    }
  }

  Walk walk(visitor, std::move(fenced), std::move(avoided));
  walk.folder_ = std::string(folder);
  if (walk.folder_.empty() || walk.folder_.back() != '\\') walk.folder_ += '\\';
  return walk.Folder(std::move(fd), st);
}

}  // namespace platform
