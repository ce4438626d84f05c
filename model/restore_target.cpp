// The place of a restored multimedia file in the new multimedia folder.
#include <string>
#include <vector>

#include "model/kwplus.h"
#include "model/path_text.h"

namespace kw {
namespace {

// Every "\\" replaced by "\" in one pass, as the recorded paths are split below.
std::string SingleBackslashes(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    out += path[i];
    if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') ++i;
  }
  return out;
}

// The next-to-last part of `path` split at every backslash (empty parts count), when there
// are more than two parts; "." and ".." would lead out of the folder and give nothing.
std::string LastFolder(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('\\', start);
    parts.push_back(path.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (parts.size() <= 2) return {};
  const std::string_view folder = parts[parts.size() - 2];
  if (folder == "." || folder == "..") return {};
  return std::string(folder) + "\\";
}

}  // namespace

std::string KWPlus::RestoreTargetPath(std::string_view multimediaFolder, std::string_view path,
                                      bool keepLastFolder) const {
  const std::string name = ExtractFileName(path);
  std::string sub;
  if (keepLastFolder && path.find('\\') != std::string_view::npos) {
    sub = LastFolder(SingleBackslashes(path));
  }
  std::string folder(multimediaFolder);
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  const std::string plain = folder + "\\" + sub + name;
  // A folder of the name would make the file impossible to create, so it blocks too.
  auto taken = [this](const std::string& t) {
    return fs_->FileExists(t) || fs_->DirectoryExists(t);
  };
  if (!taken(plain)) return plain;
  const std::string ext = ExtractFileName(plain).find('.') == std::string::npos
                              ? std::string()
                              : plain.substr(plain.find_last_of('.'));
  for (int i = 1; i <= 1000; ++i) {
    std::string numbered = ChangeFileExt(plain, " (" + std::to_string(i) + ")" + ext);
    if (!taken(numbered)) return numbered;
  }
  return {};
}

}  // namespace kw
