#pragma once
// Putting a finished archive on the stick so that it can be trusted: a copy under a temporary
// name, flushed, read back from the device (its cached pages dropped) and compared with the
// original, and only then renamed to its final name. A failure leaves nothing of the copy.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "pipeline/face.h"
#include "platform/file_system.h"

namespace kw {

class StickTarget;

// A failure the user is told about in Polish (the log's message).
class BuildFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user stopped the work through the face.
class BuildStopped : public std::exception {};

struct StickCopyOptions {
  std::function<std::optional<std::uint64_t>(const std::string& folder)> freeSpace;
  std::function<void(const std::string& copyPath)> afterCopy;
  bool verify = true;
};

// Copies `from` to `to` through `partial` (a temporary name in the same folder of `stick`,
// whose files\ folder is ready). Reports progress as the item's percent; asks the face
// whether to stop after each piece. Throws BuildFailure (too little room, a write that
// failed, a copy that reads back different, the stick gone) or BuildStopped; either way
// nothing of the copy is left.
void CopyToStick(platform::FileSystem& fs, const std::string& from, const std::string& to,
                 const std::string& partial, const StickTarget& stick, PipelineFace& face,
                 const StickCopyOptions& options);

}  // namespace kw
