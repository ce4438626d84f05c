#pragma once
// The commands of archiwumkw-cli over the pipelines and the catalogue the windows use.
#include <iosfwd>
#include <optional>
#include <string>

#include "cli/arguments.h"
#include "cli/terminal_face.h"
#include "model/kwplus.h"
#include "platform/file_system.h"

namespace kwcli {

// How a command ended: the exit status and, unless it is 0, the one line for standard error.
struct Outcome {
  int code = 0;
  std::string failure;
};

struct Context {
  std::string exePath;  // Windows path of the program the stick holds (its folder is the stick)
  kw::KWPlus& model;
  TerminalFace& face;
  const Arguments& args;
  std::ostream& out;
};

Outcome ListCommand(Context& c);
Outcome VerifyCommand(Context& c);
Outcome BackupCommand(Context& c);  // the create dialog's analysis and build
Outcome RestoreCommand(Context& c);  // the restore dialog's pipeline
Outcome UpdateCommand(Context& c);   // the update check and install, without a window
Outcome ContentsCommand(Context& c);  // ls: one archive's files and their state now
Outcome DiffCommand(Context& c);      // diff: the family tree against its archive

// The failure to report when the stick has no archive folder (or a file in its place):
// such a stick says nothing about archives and takes none. nullopt when the folder is there.
std::optional<Outcome> MissingArchiveFolder(const Context& c);

// A path from the command line as a Windows path: a drive path ("E:\Kopie") as it is, a
// host path through the drive map. Raises UsageError when no drive holds it.
std::string WindowsPathOf(const platform::FileSystem& fs, const std::string& arg);

// The password source for --password-file: the file's first line ("-": standard input),
// read once and reused; without the option, a prompt when standard input is a terminal.
TerminalFace::PasswordSource MakePasswordSource(const Arguments& args, const platform::FileSystem& fs);

}  // namespace kwcli
