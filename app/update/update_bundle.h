#pragma once
// The portable stick's bundle: the launcher "ArchiwumKW-Linux.sh" at the stick's root starts
// the programs in a program folder beside it. There are two places for that folder,
// "ArchiwumKW-Linux" and "ArchiwumKW-Linux.2", and the file "ArchiwumKW-Linux.current" names
// the one in use (none: the first). A bundle release is that folder as one signed ZIP: it is
// unpacked into the other place, tried there, and switched in by replacing the one-line
// file, which is one rename. Folders are never renamed (some FAT drivers lose a renamed
// folder's contents). The launcher knows every state in between (docs/UPDATES.md, "The
// stick"), so it starts a complete program at every moment; the trial marker
// "ArchiwumKW-Linux.trial" is the one a single program uses, with the folder on trial.
#include <cstdint>
#include <string>

#include "pipeline/face.h"
#include "platform/file_system.h"

namespace kw::update {

struct BundlePaths {
  std::string launcher;  // "<stick>\ArchiwumKW-Linux.sh"
  std::string root;      // "<stick>\"
  std::string first;     // "ArchiwumKW-Linux": the place the stick's installer fills
  std::string second;    // "ArchiwumKW-Linux.2"
  std::string current;   // "<stick>\ArchiwumKW-Linux.current": the name of the folder in use
  std::string download;  // "<stick>\ArchiwumKW-Linux.update": the downloaded release
  std::string trial;     // "<stick>\ArchiwumKW-Linux.trial": the marker of the trial
  // "<stick>\ArchiwumKW-Linux.lock": held by the run that installs or settles, because
  // another run's unpacked folder and download would look like leftovers.
  std::string lock;
  std::string Folder(const std::string& name) const { return root + name; }
  const std::string& Other(const std::string& name) const {
    return name == first ? second : first;
  }
};
BundlePaths BundlePathsFor(const std::string& launcherPath);

// Whether `exePath` is the stick's launcher with a program folder beside it.
bool IsBundleLauncher(platform::FileSystem& fs, const std::string& exePath);

// Whether a bundle folder holds the windowed program (the launcher's own test).
bool IsCompleteBundle(platform::FileSystem& fs, const std::string& folder);

// The name of the folder the launcher starts: the one the current file names when it is
// complete, else the other one when that is, else the first.
std::string ActiveBundle(platform::FileSystem& fs, const BundlePaths& paths);

// Makes `name` the folder in use: the current file is replaced in one rename.
bool SwitchBundle(platform::FileSystem& fs, const BundlePaths& paths, const std::string& name);

// Removes a folder with everything below it; links are removed, never followed. True when
// nothing is left at `path`.
bool RemoveTree(platform::FileSystem& fs, const std::string& path);

struct UnpackLimits {
  std::uint64_t maxTotalBytes = 1024ull * 1024 * 1024;  // all members, unpacked
  std::uint32_t maxEntries = 20000;
  std::size_t maxPathBytes = 240;  // a member's name, FAT's limit with room for the stick's
};

struct UnpackOutcome {
  bool ok = false;
  bool stopped = false;
  std::string reason;  // Polish, when not ok
};

// Why a member name cannot be a file of the bundle: "" when it can. A name is relative,
// "/"-separated, of plain components (no "." or "..", nothing a FAT or Windows name forbids,
// no control characters); the archive's own folders may end in "/".
std::string MemberNameProblem(std::string_view name, const UnpackLimits& limits);

// Unpacks the release archive at `zipPath` into the new folder `target` (which must not
// exist). Every member is vetted before anything is written: its name (above), no link,
// device or other special file, no encryption, the caps on count and size, and the program
// among them; the folder holds nothing else, and on any failure it is removed again.
UnpackOutcome UnpackBundle(platform::FileSystem& fs, const std::string& zipPath,
                           const std::string& target, const UnpackLimits& limits,
                           kw::PipelineFace& face);

// Settles what an interrupted update left (at the program's start and before an install):
// a marker of a switch that never happened goes; without a trial under way the folder not in
// use (an unfinished unpack, a refused or a confirmed-away release) and a download go; the
// current file is made to name the folder the launcher starts. A marker that says the
// launcher restored the previous folder stays for the program to report.
void SettleBundleLeftovers(platform::FileSystem& fs, const BundlePaths& paths);

}  // namespace kw::update
