#pragma once
// A mark that a run of the program is alive, which another run can test: a small file
// holding an advisory lock for as long as the run lasts. The lock goes with the process,
// so the temporary files of a run that was killed can be told from those of a live run,
// and only the first are cleared away.
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace platform {

class RunMarker {
 public:
  // Creates `folder` + `prefix` + a new random ID + ".lock" (the folder too) and locks it.
  // Raises OsError when it cannot; marker files of runs no longer alive found there go.
  RunMarker(std::string_view folder, std::string_view prefix, FileSystem& fs);
  ~RunMarker();  // unlocks and deletes the marker
  RunMarker(const RunMarker&) = delete;
  RunMarker& operator=(const RunMarker&) = delete;

  // Eight upper-case hexadecimal digits.
  const std::string& Id() const { return id_; }

 private:
  FileSystem& fs_;
  std::string path_;
  std::string id_;
  int fd_ = -1;
};

// True while the run that made the marker `folder` + `prefix` + `id` + ".lock" is alive.
// A marker of a run that is gone is deleted.
bool RunIsAlive(std::string_view folder, std::string_view prefix, std::string_view id,
                FileSystem& fs);

}  // namespace platform
