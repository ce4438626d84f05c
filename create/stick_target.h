#pragma once
// The stick a backup writes to, as it was when the backup started: its archive folder's
// device and place. Every write onto the stick first checks that the folder is still that
// one, so a stick pulled or unmounted meanwhile (its mount point then an empty folder on the
// computer's own disk) or another stick in its place is a failure, never a write elsewhere.
#include <string>

#include "model/kwplus.h"
#include "platform/folder_identity.h"

namespace kw {

class StickTarget {
 public:
  // Remembers the archive folder; throws BuildFailure when it is not there.
  explicit StickTarget(KWPlus& model);

  // Throws BuildFailure when the archive folder is gone or is another folder now.
  void Check() const;
  // Checks, then makes files\ inside the archive folder when it is missing (that folder
  // only: never the archive folder or anything above it).
  void PrepareFilesFolder() const;

 private:
  KWPlus& model_;
  platform::FolderIdentity folder_;
};

// The pending mark of one archive in files\ (see PendingMarkName): written before the
// archive gets its final name; removed on destruction unless the archive is there without
// its descriptor, which the next clean-up then removes.
class PendingMark {
 public:
  // Throws BuildFailure when the mark cannot be written.
  PendingMark(KWPlus& model, const std::string& archiveId);
  ~PendingMark();
  PendingMark(const PendingMark&) = delete;
  PendingMark& operator=(const PendingMark&) = delete;

 private:
  KWPlus& model_;
  std::string archiveId_;
  std::string path_;
};

}  // namespace kw
