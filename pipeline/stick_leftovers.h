#pragma once
// The names of everything a run writes before its work is committed, and the removal of
// what a killed run left. On the stick every such name starts with "~kw" and ends with
// ".tmp" (restore targets use the same pattern); the temporary archive on the computer is
// "archiwumTemp-" + six characters + ".zip", locked while its build runs. Names of other
// programs' files are never touched.
#include <string>
#include <string_view>

#include "model/kwplus.h"

namespace kw {

inline constexpr const char* kTempArchivePrefix = "archiwumTemp-";
inline constexpr const char* kTempArchiveSuffix = ".zip";

// files\ + this: the archive on its way to the stick, before it is checked and renamed.
std::string PartialCopyName(std::string_view archiveId);
// files\ + this: written before the archive gets its final name and removed once its
// descriptor is written. Found with no descriptor beside it, it marks an archive a killed
// run left without a catalogue row.
std::string PendingMarkName(std::string_view archiveId);

// Removes killed runs' leftovers from the archive folder and files\: temporaries of ours,
// archives whose pending mark is there and whose descriptor is not (then the mark too), and
// the names earlier versions used. The caller holds the stick's lock, so no live run's files
// are there. Returns how many files it removed.
int RemoveStickLeftovers(KWPlus& model);

// Removes temporary archives of builds that no longer run from the temporary folder.
int RemoveTempArchiveLeftovers(KWPlus& model);

}  // namespace kw
