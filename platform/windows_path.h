#pragma once
// Splitting a Windows path text into its drive letter and its components, with the
// normalisation the Windows path functions apply: "\\?\" prefix, forward slashes, doubled
// separators, "." and ".." components.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct WindowsPath {
  char drive = 0;                       // upper-case letter
  std::vector<std::string> components;  // no empty, "." or ".." entries
};

// nullopt for a UNC path ("\\server\share", "\\?\UNC\..."), a path without a drive letter,
// or a device path ("\\.\E:").
std::optional<WindowsPath> ParseWindowsPath(std::string_view text);

// True when a host file name can stand as one component of a Windows path: valid UTF-8,
// not empty, none of the characters Windows forbids in names (\ / : * ? " < > | and the
// control characters). Other host names are never handed on as Windows names: read as path
// text, "..\..\x" would name a file outside its folder.
bool IsWindowsName(std::string_view hostName);

// The components of the text after a drive ("\\a/./b\..\c" gives a, c): "/" and "\"
// both separate, doubled separators count once, "." goes and ".." folds lexically, never
// above the root, as Windows folds a path.
std::vector<std::string> FoldPathComponents(std::string_view afterDrive);

// "C:\a\b" from its parts; the root alone is "C:\".
std::string JoinWindowsPath(char drive, const std::vector<std::string>& components);

// `name` in `folder`, with one backslash between them ("C:\a" and "b" give "C:\a\b"; an
// empty folder gives the name alone).
std::string JoinPath(std::string_view folder, std::string_view name);

// The text with every "/" made "\" (a stored member name as a Windows path).
std::string Backslashed(std::string text);

}  // namespace platform
