#pragma once
// Root (as in CI) writes into read-only folders and files, so a test of such a refusal runs
// its step as an ordinary user: as root in a child process under the "nobody" user, else
// right where it is.
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <system_error>

namespace kw::test {

// Runs `step` and returns what it returned; false when the child could not run it.
inline bool RunUnprivileged(const std::function<bool()>& step) {
  if (::geteuid() != 0) return step();
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return false;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
    ::_exit(dropped && step() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Lets that user reach `folder` and everything below it (read and enter), and write where
// `writable` says: the folder itself (and what is below) is owned by it when true.
inline void OpenToUnprivileged(const std::filesystem::path& folder, bool writable = false) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add,
                  ec);
  if (::geteuid() != 0 || !writable) return;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return;
  (void)::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid);
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    (void)::lchown(it->path().c_str(), nobody->pw_uid, nobody->pw_gid);
  }
}

}  // namespace kw::test
