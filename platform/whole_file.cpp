/*
 * Whole-file helpers over File and FileSystem: ReadAll sizes one buffer from File::Size and loops
 * over Read, ReplaceContents writes a fresh temporary in the target's folder and moves it over the
 * target, and WriteAnsiLines converts every line to the ANSI code page and writes them in one
 * call.
 */
#include "platform/whole_file.h"

#include <span>

#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/temp_folder.h"
#include "platform/win_error.h"

namespace platform {

std::string ReadAll(std::string_view path, FileSystem& fs) {
  File file = File::Open(path, OpenMode::kRead, fs);
  // One Read may return fewer bytes than asked, so the loop keeps reading into the rest of the
  // buffer.
  std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t n =
        file.Read(std::as_writable_bytes(std::span(bytes.data() + got, bytes.size() - got)));
    if (n == 0) break;  // the file shrank while it was read
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

void ReplaceContents(const std::string& path, std::string_view bytes, FileSystem& fs,
                     std::string_view tempPrefix) {
  // The temporary is made in the target's own folder; a path with no backslash gives an empty
  // folder text.
  const std::size_t slash = path.find_last_of('\\');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string temp = UniqueTempFileName(folder, tempPrefix, fs);
  // A failed create, write or flush deletes the temporary before the error is passed on.
  try {
    File f = File::Open(temp, OpenMode::kCreateNew, fs);
    f.Write(std::as_bytes(std::span(bytes.data(), bytes.size())));
    f.Flush();
    f.Close();
  } catch (...) {
    (void)fs.DeleteFile(temp);
    throw;
  }
  if (!fs.MoveFile(temp, path)) {
    // The error code is taken before DeleteFile runs, since that call can change it.
    const std::uint32_t error = fs.LastError();
    (void)fs.DeleteFile(temp);
    throw OsError("Nie można zastąpić pliku " + path, error);
  }
}

void WriteAnsiLines(const std::string& path, const std::vector<std::string>& lines,
                    FileSystem& fs) {
  std::string text;
  for (const std::string& line : lines) {
    text += Utf8ToCodePage(line, CodePage::kAnsi);
    text += "\r\n";
  }
  File out = File::Open(path, OpenMode::kCreate, fs);
  out.Write(std::as_bytes(std::span(text.data(), text.size())));
  out.Close();
}

}  // namespace platform
