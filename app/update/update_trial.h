#pragma once
// The trial of a newly installed program. After the swap a marker beside the program names
// the new and the previous version. The first start of the new program counts itself in the
// marker; once its main window is up it confirms, which removes the marker and the kept
// previous program. A start that finds a counted but unconfirmed trial knows the new
// program did not come up, and puts the previous one back.
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace kw::update {

// The files beside a program: the download, the kept previous program and the trial marker.
struct UpdatePaths {
  std::string exe;
  std::string update;  // "<name>.update"
  std::string old;     // "<name>.old"
  std::string trial;   // "<name>.trial"
};
UpdatePaths PathsFor(const std::string& exePath);

// Writes the marker of a new trial; false when it cannot be written.
bool BeginTrial(platform::FileSystem& fs, const UpdatePaths& paths, const std::string& newVersion,
                const std::string& previousVersion);

enum class TrialState {
  kNone,      // no trial: nothing to do
  kOnTrial,   // this start is the new program's first: confirm once the window is up
  kRestored,  // the new program did not come up before: the previous one is back in place
  kCannotRestore,  // it did not come up and the previous one could not be put back
};

struct TrialStart {
  TrialState state = TrialState::kNone;
  std::string newVersion;
  std::string previousVersion;
};

// Called first thing at every start of the windowed program.
TrialStart StartTrial(platform::FileSystem& fs, const UpdatePaths& paths);

// Puts the kept previous program back in the executable's place in one rename.
bool RestorePrevious(platform::FileSystem& fs, const UpdatePaths& paths);

// The new program's window is up: the trial is over, the previous program goes.
void ConfirmTrial(platform::FileSystem& fs, const UpdatePaths& paths);

// The marker's small files: read (at most 1 KiB; nullopt when missing or unreadable), one
// "key=value" line's value ("" when missing), and written through a flushed temporary
// renamed into place.
std::optional<std::string> ReadTrialMarker(platform::FileSystem& fs, const std::string& path);
std::string TrialMarkerValue(const std::string& text, const std::string& key);
bool WriteTrialMarker(platform::FileSystem& fs, const std::string& path, const std::string& text);

// The Polish message for kRestored and kCannotRestore.
std::string TrialText(const TrialStart& start);

}  // namespace kw::update
