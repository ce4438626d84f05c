// The place of a restored multimedia file in the new multimedia folder.
#include <string>

#include "model/kwplus.h"
#include "model/listed_path.h"
#include "model/path_text.h"

namespace kw {

std::string KWPlus::RestoreTargetPath(std::string_view multimediaFolder, std::string_view path,
                                      bool keepLastFolder) const {
  return RestoreTargetPath(multimediaFolder, path, keepLastFolder, {});
}

std::string KWPlus::RestoreTargetPath(std::string_view multimediaFolder, std::string_view path,
                                      bool keepLastFolder,
                                      const std::function<bool(const std::string&)>& planned) const {
  // The name and the last folder come from the path as Windows reads it: "/" separates
  // too and ".." folds, so neither can lead out of the multimedia folder.
  const ListedPath listed = ParseListedPath(path);
  if (!listed.Sound()) return {};
  const std::string& name = listed.name;
  std::string sub;
  if (keepLastFolder && !listed.LastFolder().empty()) sub = listed.LastFolder() + "\\";
  std::string folder(multimediaFolder);
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  const std::string plain = folder + "\\" + sub + name;
  // A folder of the name would make the file impossible to create, so it blocks too.
  auto taken = [&](const std::string& t) {
    return (planned && planned(t)) || fs_->FileExists(t) || fs_->DirectoryExists(t);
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
