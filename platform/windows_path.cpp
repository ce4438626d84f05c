#include "platform/windows_path.h"

#include "platform/utf8.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::optional<WindowsPath> ParseWindowsPath(std::string_view text) {
  // A NUL would end the host path early and name another file.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // "\\?\C:\x" skips the normalisation; we still fold separators, "." and "..", and only
  // keep the final name's trailing dots and spaces, as Windows does for such paths.
  bool verbatim = false;
  if (text.size() >= 4 && IsSeparator(text[0]) && IsSeparator(text[1]) && text[2] == '?' &&
      IsSeparator(text[3])) {
    text.remove_prefix(4);
    verbatim = true;
  }
  if (text.size() < 2 || !IsAsciiLetter(text[0]) || text[1] != ':') return std::nullopt;
  WindowsPath result;
  result.drive = static_cast<char>(text[0] & ~0x20);
  // "C:x" is relative to the drive's current folder, which is always its root here.
  result.components = FoldPathComponents(text.substr(2));
  // The final name loses its trailing dots and spaces ("C:\\a.txt " is "C:\\a.txt").
  if (!verbatim && !result.components.empty()) {
    std::string& last = result.components.back();
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
    if (last.empty()) result.components.pop_back();
  }
  return result;
}

std::vector<std::string> FoldPathComponents(std::string_view afterDrive) {
  std::vector<std::string> components;
  std::size_t i = 0;
  while (i < afterDrive.size()) {
    while (i < afterDrive.size() && IsSeparator(afterDrive[i])) ++i;
    std::size_t end = i;
    while (end < afterDrive.size() && !IsSeparator(afterDrive[end])) ++end;
    const std::string_view part = afterDrive.substr(i, end - i);
    i = end;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!components.empty()) components.pop_back();  // never above the root
      continue;
    }
    components.emplace_back(part);
  }
  return components;
}

bool IsWindowsName(std::string_view hostName) {
  if (hostName.empty() || !utf8::IsValid(hostName)) return false;
  for (const char c : hostName) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::string JoinWindowsPath(char drive, const std::vector<std::string>& components) {
  std::string out{drive, ':'};
  if (components.empty()) return out + '\\';
  for (const auto& part : components) {
    out += '\\';
    out += part;
  }
  return out;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '\\') out += '\\';
  out += name;
  return out;
}

std::string Backslashed(std::string text) {
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

}  // namespace platform
