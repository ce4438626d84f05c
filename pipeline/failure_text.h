#pragma once
// Failures of the engine and of the computer turned into what the user reads: a Polish
// sentence that names the file and says what to do. The technical detail (the engine's
// text, its native error, the system's error number) follows after a "Szczegóły:" line, so
// a window can keep it behind a button and the command line prints it last.
#include <string>
#include <utility>

namespace platform {
class FileSystem;
}

namespace kw {

// The line that starts the technical detail of a message.
inline constexpr char kDetailMark[] = "\n\nSzczegóły: ";

// A file the engine failed on, as the user is told of it.
struct FailedFile {
  std::string file;     // the path the user knows (see ShownPath)
  int nativeError = 0;  // the engine's native error
  std::string message;  // the engine's own text, kept as the detail
};

// The sentence for a member the engine could not extract (restore, verify).
std::string ExtractFailureText(const FailedFile& failure);
// The sentence for a file the engine could not add to a new archive (build).
std::string AddFailureText(const FailedFile& failure);
// The sentence for an archive that cannot be opened at all.
std::string ArchiveOpenFailureText(const std::string& archive, const std::string& detail);

// A sentence with its technical detail behind it; the sentence alone when there is none.
std::string WithDetail(const std::string& text, const std::string& detail);
// The sentence and the detail of a message again ("" when it has none).
std::pair<std::string, std::string> SplitDetail(const std::string& message);

// A Windows path as the user knows it: a path on the drive that stands for the whole
// computer (Z:) is shown as the host path, the way the file manager shows the mounted
// stick; doubled separators count once.
std::string ShownPath(const std::string& windowsPath, const platform::FileSystem& fs);
std::string WithoutDoubledSeparators(const std::string& path);

}  // namespace kw
