#pragma once
// The lock every writer of one stick's catalogue holds while it works (a backup, a
// deletion): two runs onto the same stick take turns, runs onto different sticks go side
// by side. A lock file in the archive folder names its holder for the one who waits.
#include <string>
#include <string_view>

#include "model/kwplus.h"
#include "pipeline/face.h"
#include "platform/file_lock.h"

namespace kw {

// The lock file's name in the archive folder.
inline constexpr const char* kStickLockName = "~kw.lock";

enum class StickLockResult {
  kTaken,
  kStopped,  // the user stopped the wait
  kFailed,   // the lock file cannot be made (a missing archive folder, a read-only stick)
};

// Takes the lock of model's stick for `work` ("tworzenie archiwum"). While another run
// holds it, says once through the face who that is and waits, asking the face whether to
// stop, until the other run ends.
StickLockResult TakeStickLock(const KWPlus& model, PipelineFace& face, std::string_view work,
                              platform::FileLock& lock);

// The same without waiting. kBusy: `holder` (when given) receives who holds it, fit for a
// message.
platform::LockAttempt TryStickLock(const KWPlus& model, std::string_view work,
                                   platform::FileLock& lock, std::string* holder = nullptr);

}  // namespace kw
