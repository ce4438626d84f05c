/*
 * Turns a path listed in a descriptor into a drive letter, a folded folder list and a file name,
 * or into a damaged result whose only content is a Polish reason. ParseListedPath runs its checks
 * from the whole text down to each part: emptiness, control bytes, UTF-8 validity, UNC or device
 * prefixes, the drive letter, forbidden characters after the drive. It then hands folding to
 * platform::FoldPathComponents and checks every part it returns. Folder and Full rebuild texts
 * from the parsed parts, and the free functions test file names, archive IDs and folder
 * containment.
 */
#include "model/listed_path.h"

#include "platform/case_fold.h"
#include "platform/utf8.h"
#include "platform/windows_path.h"

namespace kw {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// The cast matters where char is signed: UTF-8 bytes of 0x80 and above would otherwise be negative
// and count as control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A name made of dots and spaces only ("...", " ") has no meaning Windows would keep.
bool OnlyDotsAndSpaces(std::string_view part) {
  return part.find_first_not_of(". ") == std::string_view::npos;
}

// A damaged result keeps drive 0 and empty folders and name, so callers must test Sound() before
// reading them.
ListedPath Damaged(std::string reason) {
  ListedPath p;
  p.reason = std::move(reason);
  return p;
}

}  // namespace

std::string ListedPath::Folder() const {
  std::string out{drive, ':', '\\'};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i) out += '\\';
    out += folders[i];
  }
  return out;
}

std::string ListedPath::Full() const {
  std::string out = Folder();
  // Only the root form "c:\" already ends in a backslash, so a file in the root gives "c:\x.jpg"
  // and not "c:\\x.jpg".
  if (out.back() != '\\') out += '\\';
  return out + name;
}

std::string ListedPath::LastFolder() const { return folders.empty() ? std::string() : folders.back(); }

ListedPath ParseListedPath(std::string_view listed) {
  if (listed.empty()) return Damaged("pusta ścieżka");
  for (char c : listed) {
    if (IsControl(c)) return Damaged("znak sterujący w ścieżce");
  }
  if (!platform::utf8::IsValid(listed)) return Damaged("nieprawidłowe znaki w ścieżce");
  // This test comes before the drive-letter test so a "\\server\share" path gets its own reason
  // instead of the missing-drive one.
  if (listed.size() >= 2 && IsSeparator(listed[0]) && IsSeparator(listed[1])) {
    return Damaged("ścieżka sieciowa lub urządzenia zamiast ścieżki na dysku");
  }
  if (listed.size() < 2 || !IsAsciiLetter(listed[0]) || listed[1] != ':') {
    return Damaged("ścieżka bez litery dysku");
  }
  const std::string_view rest = listed.substr(2);
  // The search starts after "c:", so the drive's own colon is allowed while a second one, as in
  // "c:a:b", makes the path damaged.
  if (const std::size_t bad = rest.find_first_of("<>:\"|?*"); bad != std::string_view::npos) {
    return Damaged(std::string("niedozwolony znak w ścieżce: ") + rest[bad]);
  }
  ListedPath p;
  p.drive = listed[0];
  std::vector<std::string> parts = platform::FoldPathComponents(rest);
  const bool endsInSeparator = IsSeparator(rest.empty() ? ':' : rest.back());
  if (parts.empty() || endsInSeparator) return Damaged("ścieżka nie wskazuje pliku");
  // The file's name loses its trailing dots and spaces, as Windows drops them.
  std::string& last = parts.back();
  while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
  // A folder named with a trailing dot or space cannot exist on Windows (it drops them), so
  // no real file was ever listed under one.
  for (const std::string& part : parts) {
    // The file name was already trimmed above, so a name made only of dots and spaces is now empty
    // and fails here.
    if (part.empty() || OnlyDotsAndSpaces(part) || part.back() == '.' || part.back() == ' ') {
      return Damaged("nieprawidłowa nazwa w ścieżce");
    }
  }
  p.name = std::move(parts.back());
  parts.pop_back();
  p.folders = std::move(parts);
  return p;
}

bool IsPlainFileName(std::string_view name) {
  if (name == "." || name == ".." || !platform::IsWindowsName(name)) return false;
  if (name.find(static_cast<char>(0x7F)) != std::string_view::npos) return false;
  return name.back() != '.' && name.back() != ' ';
}

std::string ArchiveIdProblem(std::string_view id) {
  if (id.empty()) return "opis archiwum nie podaje ID archiwum";
  if (!IsPlainFileName(id)) return "ID archiwum nie jest nazwą pliku: " + std::string(id);
  return {};
}

std::string PrintablePath(std::string_view listed) {
  std::string out(listed);
  for (char& c : out) {
    // Replaced byte by byte, so the text keeps its length and its UTF-8 sequences.
    if (IsControl(c)) c = '?';
  }
  return out;
}

bool LiesUnder(std::string_view path, std::string_view folder) {
  const auto p = platform::ParseWindowsPath(path);
  const auto f = platform::ParseWindowsPath(folder);
  if (!p || !f || p->drive != f->drive) return false;
  // An equal count means the same folder, so "c:\a" does not lie under "c:\a".
  if (p->components.size() <= f->components.size()) return false;
  for (std::size_t i = 0; i < f->components.size(); ++i) {
    if (!platform::EqualsIgnoringCase(p->components[i], f->components[i])) return false;
  }
  return true;
}

}  // namespace kw
