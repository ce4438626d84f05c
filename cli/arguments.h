#pragma once
// The command line of archiwumkw-cli, parsed and checked against what each command takes.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kwcli {

// A command line that cannot be understood; the text says why, in Polish.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Arguments {
  std::string command;  // list, verify, backup, restore; empty with --help
  bool help = false;
  bool version = false;  // --version: the version and where the licences are
  std::optional<std::string> stick;
  int threads = 0;  // --threads: 0 = one per core, 1 = everything on one thread
  std::vector<std::string> positional;  // after the command (the archive ID)
  bool json = false;
  bool all = false;
  std::optional<std::string> dataFile;
  std::optional<std::string> name;
  std::optional<std::string> comment;
  std::optional<std::string> limitMb;
  std::optional<std::string> passwordFile;
  std::optional<std::string> to;           // restore into a new folder under this one
  std::optional<std::string> dataFolder;
  std::optional<std::string> mediaFolder;
  bool keepLastFolder = false;
  bool original = false;                   // restore to the original places
  bool replaceMedia = false;
  bool dryRun = false;                     // restore: print the plan, write nothing
  bool yes = false;                        // restore --original: the plan is confirmed
  bool check = false;                      // update: only ask whether a newer version exists
  bool exact = false;                      // diff: compare contents by CRC-32
};

// Options may come before or after the command, as "--opt value" or "--opt=value".
// Raises UsageError for an unknown command or option, a missing value, or an option the
// command does not take.
Arguments ParseArguments(const std::vector<std::string>& args);

// The help text (Polish).
const char* UsageText();

}  // namespace kwcli
