#pragma once
// A temporary folder per test, removed afterwards, with helpers to lay out files in it.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace kw::test {

namespace fs = std::filesystem;

class TempFolder {
 public:
  // Below the system's temporary folder, or below `parent` (another volume, say).
  explicit TempFolder(const fs::path& parent = fs::temp_directory_path()) {
    std::string pattern = (parent / "kw-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    // Folders a test made read-only must be writable again to be removed.
    ::chmod(path_.c_str(), 0755);
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view relative) const {
    return path_ / fs::path(std::string(relative));
  }

  // Makes the file (and its folders) with the given content.
  fs::path File(std::string_view relative, std::string_view content = "x") const;
  fs::path Folder(std::string_view relative) const {
    const auto full = *this / relative;
    fs::create_directories(full);
    return full;
  }

 private:
  fs::path path_;
};

// Writes `bytes` to `file`, making its folders.
inline void WriteBytes(const fs::path& file, std::string_view bytes) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file; "<missing>" when there is none, so a test tells that from empty.
inline std::string ReadBytes(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return "<missing>";
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::ifstream in(file, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// A file of `size` bytes that takes no disk space.
inline void MakeSparseFile(const fs::path& file, std::uintmax_t size) {
  WriteBytes(file, "");
  fs::resize_file(file, size);
}

inline fs::path TempFolder::File(std::string_view relative, std::string_view content) const {
  const auto full = *this / relative;
  WriteBytes(full, content);
  return full;
}

}  // namespace kw::test
