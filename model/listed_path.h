#pragma once
// The one rule for a path a descriptor lists, which may have been written by anyone: where
// the file it names lies, read as Windows reads it, or why it cannot be restored at all.
// It only places files: the member name is always made from the path exactly as listed.
//
// "/" and "\" both separate, doubled separators count once, "." goes and ".." folds
// lexically, never above the drive's root (as Windows folds it). A path without a drive
// letter, a UNC or device path ("\\server\share", "\\?\", "\\.\"), a control character or a
// character Windows forbids in names (< > : " | ? *) makes the entry damaged.
#include <string>
#include <string_view>
#include <vector>

namespace kw {

struct ListedPath {
  std::string reason;  // why the entry is damaged, in Polish; empty when it is sound
  char drive = 0;      // as listed ("c")
  std::vector<std::string> folders;  // from the root down, folded and checked
  std::string name;                  // the file's name, never empty when sound

  bool Sound() const { return reason.empty(); }
  // "c:\a\b" ("c:\" for the root): the folder the file goes into.
  std::string Folder() const;
  // "c:\a\b\x.jpg".
  std::string Full() const;
  // The folder just above the file ("b"), empty for a file in the root.
  std::string LastFolder() const;
};

ListedPath ParseListedPath(std::string_view listed);

// True when `name` can be one file name on every system the stick meets: not empty, not
// "." or "..", no separator, no control or forbidden character, no trailing dot or space.
// An archive's ID becomes a file name and must pass this before any path is built from it.
bool IsPlainFileName(std::string_view name);

// Why an archive ID cannot name its files ("" when it can).
std::string ArchiveIdProblem(std::string_view id);

// `listed` with every control character shown as "?", for logs and terminals.
std::string PrintablePath(std::string_view listed);

// True when the Windows path `path` names something strictly below the folder `folder`
// after both were folded as Windows folds them (letter case ignored).
bool LiesUnder(std::string_view path, std::string_view folder);

}  // namespace kw
