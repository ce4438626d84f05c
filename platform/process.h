#pragma once
// Running another program and waiting for it, within a time limit.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

struct ProgramRun {
  bool started = false;
  bool timedOut = false;         // killed at the time limit
  std::optional<int> exitCode;   // when it ended by itself; a signal counts as 128 + signal
};

// Runs the program at the Windows path `program` with `arguments` and extra `environment`
// entries ("NAME=value"), its output discarded, and waits at most `limit`; a program still
// running then is killed. A program that is a script without a "#!" line runs through sh.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, std::chrono::milliseconds limit,
                      const FileSystem& fs = DefaultFileSystem());

}  // namespace platform
