#pragma once
// The temporary files a restore writes beside each target ("~kw" + the run's ID + "_" +
// twelve hexadecimal digits + ".tmp", the engine's and the restore's own alike), and the
// clearing away of those a killed run left. A live run holds a marker (platform/run_marker.h)
// in the program's temporary folder; its files are never touched.
#include <memory>
#include <string>
#include <string_view>

#include "model/kwplus.h"
#include "platform/run_marker.h"

namespace kw {

// The marker of one restore run and the prefix of its temporary files.
class RestoreRunMark {
 public:
  explicit RestoreRunMark(KWPlus& model);
  // "~kw1A2B3C4D_"; a run without a marker (its folder could not be written) gets an ID no
  // marker has, and its files count as leftovers to other runs.
  const std::string& TempPrefix() const { return prefix_; }

 private:
  std::unique_ptr<platform::RunMarker> marker_;
  std::string prefix_;
};

// Deletes from `folder` the restore temporaries of runs that are no longer alive (and those
// named before runs had IDs); returns how many went.
int RemoveRestoreLeftovers(KWPlus& model, std::string_view folder);

}  // namespace kw
