#pragma once
// Whole-file chores on Windows paths: read a file at once, replace one's contents so that a
// crash leaves either the old or the new bytes, write a text file in the ANSI code page.
// Failures throw OsError.
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// The file's bytes (fewer than its size when it shrank while being read).
std::string ReadAll(std::string_view path, FileSystem& fs);

// Writes `bytes` to a temporary named tempPrefix + random hex + ".tmp" beside `path`,
// flushed, and renames it over `path`; the temporary never outlives a failure.
void ReplaceContents(const std::string& path, std::string_view bytes, FileSystem& fs,
                     std::string_view tempPrefix);

// Creates or truncates `path` and writes `lines` (UTF-8) in the ANSI code page, each ended
// with CR LF.
void WriteAnsiLines(const std::string& path, const std::vector<std::string>& lines,
                    FileSystem& fs);

}  // namespace platform
