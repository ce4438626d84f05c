#pragma once
// Installing a downloaded version: the download is saved beside the program, marked
// executable and checked on disk (not empty, an executable for this machine, signed by the
// maker) before anything is renamed; a refused download is deleted. The swap renames the
// running executable to the ".old" name and the download to the executable's name.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/update/update_signature.h"
#include "platform/file_system.h"

namespace kw::update {

enum class SaveResult {
  kSaved,          // on disk, executable, verified
  kNoKey,          // the program holds no key to verify with
  kEmpty,
  kNotExecutable,  // not a program for this machine
  kNoSignature,    // the service sent none
  kBadSignature,   // tampered with, or not signed by the maker
  kWriteFailed,    // could not be written or marked executable
  kLauncher,       // the program was started by a launcher script, which one file cannot replace
};

// Whether the bytes start as an ELF executable (or position-independent executable) of
// this machine's class, byte order and architecture.
bool IsExecutableForThisMachine(std::span<const std::byte> bytes);

// Whether the file at `exePath` is a program for this machine that a downloaded one can take
// the place of. The portable stick's launcher stands for the program (its folders are the
// launcher's) but is a script that starts the bundled program and its libraries: it is not.
bool IsReplaceableExecutable(platform::FileSystem& fs, const std::string& exePath);

struct SaveOutcome {
  SaveResult result = SaveResult::kWriteFailed;
  std::string error;  // the file system's text, for kWriteFailed
};

// Saves `bytes` at `updatePath` (replacing a file of that name), gives it the execute
// permission and checks what is on disk. Anything but kSaved leaves no file there.
SaveOutcome SaveUpdate(platform::FileSystem& fs, const std::string& updatePath,
                       std::span<const std::byte> bytes, std::string_view signature,
                       const std::optional<PublicKey>& key);

enum class SwapResult {
  kSwapped,     // the executable is the new one, the previous one has the ".old" name
  kNotMoved,    // the running executable could not be renamed: nothing changed
  kRolledBack,  // the new one could not take its place: the previous one is back
};

// A ".old" file left from an earlier update is replaced.
SwapResult SwapExecutable(platform::FileSystem& fs, const std::string& exePath,
                          const std::string& updatePath, const std::string& oldPath);

// The Polish sentence telling the user why an update was refused (kSaved gives "").
std::string RefusalText(const SaveOutcome& outcome);

}  // namespace kw::update
