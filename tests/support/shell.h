#pragma once
// Running a shell command from a test (the other ZIP tools, namespaces, mounts): its exit
// status and everything it wrote to either stream.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace kw::test {

struct ShellResult {
  int status = -1;  // -1 when it could not start or did not exit normally
  std::string output;
};

inline ShellResult Shell(const std::string& command) {
  ShellResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Whether a program of that name is on the search path.
inline bool Have(const std::string& tool) { return Shell("command -v " + tool).status == 0; }

}  // namespace kw::test
