#pragma once
// The portable stick's bundle: the launcher "ArchiwumKW-Linux.sh" at the stick's root starts
// the programs in the folder "ArchiwumKW-Linux" beside it. A bundle release is that folder as
// one signed ZIP. It is unpacked beside the folder into "ArchiwumKW-Linux.new", tried there,
// and switched in by renaming folders: the current one becomes "ArchiwumKW-Linux.old", the
// new one takes its name. The launcher stays outside the folders it switches and knows every
// state in between (see docs/UPDATES.md, "The stick"), so it starts a complete program at
// every moment; the trial marker "ArchiwumKW-Linux.trial" is the one a single program uses.
#include <cstdint>
#include <string>

#include "pipeline/face.h"
#include "platform/file_system.h"

namespace kw::update {

struct BundlePaths {
  std::string launcher;  // "<stick>\ArchiwumKW-Linux.sh"
  std::string folder;    // "<stick>\ArchiwumKW-Linux": the programs the launcher starts
  std::string newFolder;     // ".new": the release being unpacked and tried
  std::string oldFolder;     // ".old": the previous bundle, kept until the new one came up
  std::string failedFolder;  // ".failed": a new bundle that did not come up, on its way out
  std::string download;      // ".update": the downloaded release archive
  std::string trial;         // ".trial": the marker of the trial (as for a single program)
};
BundlePaths BundlePathsFor(const std::string& launcherPath);

// Whether `exePath` is the stick's launcher with its program folder beside it.
bool IsBundleLauncher(platform::FileSystem& fs, const std::string& exePath);

// Whether a bundle folder holds the windowed program (the launcher's own test).
bool IsCompleteBundle(platform::FileSystem& fs, const std::string& folder);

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
// device or other special file, no encryption, the caps on count and size; the folder holds
// nothing else, and on any failure it is removed again.
UnpackOutcome UnpackBundle(platform::FileSystem& fs, const std::string& zipPath,
                           const std::string& target, const UnpackLimits& limits,
                           kw::PipelineFace& face);

// Settles what an interrupted update left (at the program's start and before an install):
// a missing program folder is put back from the new one (when its trial was under way) or
// from the previous one; an unfinished or abandoned new folder, a failed one, and a
// previous one without a trial go. Returns true when it changed anything.
bool SettleBundleLeftovers(platform::FileSystem& fs, const BundlePaths& paths);

}  // namespace kw::update
