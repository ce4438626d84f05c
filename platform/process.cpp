/*
 * Starts a program named by a Windows path through posix_spawn, its standard streams on /dev/null,
 * then polls for its end until a deadline and kills it past that. FileSystem maps the path to the
 * host, and the file's first bytes decide whether it runs directly or through /bin/sh.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

namespace {

bool StartsWithShebang(const std::string& path) {
  char head[2] = {};
  // O_NONBLOCK keeps the open from waiting on a FIFO; a file that cannot be opened or is shorter
  // than two bytes counts as having no "#!" line.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, head, 2);
  ::close(fd);
  return n == 2 && head[0] == '#' && head[1] == '!';
}

bool IsElf(const std::string& path) {
  char head[4] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, head, 4);
  ::close(fd);
  return n == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, std::chrono::milliseconds limit,
                      const FileSystem& fs) {
  ProgramRun run;
  const std::optional<std::filesystem::path> host = fs.ToHost(program);
  if (!host) return run;
  std::vector<std::string> argv;
  // A launcher script needs no execute bit (a FAT stick has none to give).
  if (!IsElf(host->string()) && !StartsWithShebang(host->string())) argv.push_back("/bin/sh");
  argv.push_back(host->string());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  // These pointers point into argv's strings, so argv must not change until the spawn is done.
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  std::vector<std::string> env;
  // The child gets this process's environment followed by the extra entries.
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn does no PATH search, so args[0] must be a full path: "/bin/sh" or the mapped host
  // path.
  const int spawned = ::posix_spawn(&pid, args.front(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn returns with started false, as does a path with no host mapping.
  if (spawned != 0) return run;
  run.started = true;

  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // A waitpid error other than EINTR returns with started set but neither an exit code nor a
    // timeout.
    if (done < 0 && errno != EINTR) return run;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      // The blocking wait reaps the killed child so no zombie is left; it retries only on EINTR.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      run.timedOut = true;
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  // A child killed by signal 9 reports 137.
  if (WIFSIGNALED(status)) run.exitCode = 128 + WTERMSIG(status);
  return run;
}

}  // namespace platform
