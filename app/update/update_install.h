#pragma once
// Installing a release: the download is streamed beside the program and checked against its
// signed manifest before anything is renamed; a refused download is deleted. The swap keeps
// the previous program under the ".old" name and replaces the executable in one rename.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/update/update_manifest.h"
#include "app/update/update_signature.h"
#include "pipeline/face.h"
#include "platform/http_client.h"
#include "platform/file_system.h"

namespace kw::update {

// Whether the bytes start as an ELF executable (or position-independent executable) of
// this machine's class, byte order and architecture.
bool IsExecutableForThisMachine(std::span<const std::byte> bytes);

// Whether the file at `exePath` is a program for this machine that a downloaded one can take
// the place of. The portable stick's launcher stands for the program (its folders are the
// launcher's) but is a script that starts the bundled program and its libraries: it is not.
bool IsReplaceableExecutable(platform::FileSystem& fs, const std::string& exePath);

// The version the windowed program's file carries in its mark (KW_VERSION_MARK); nullopt
// when the file cannot be read or holds no mark. Reads at most 512 MiB.
std::optional<std::string> ProgramFileVersion(platform::FileSystem& fs, const std::string& path);

enum class DownloadResult {
  kSaved,    // complete, the manifest's size and SHA-256, executable, at the update path
  kStopped,  // the user stopped it
  kFailed,   // the transfer failed (no connection, silent, too slow, too large, ...)
  kRefused,  // what arrived is not the release the manifest describes
};

struct DownloadOutcome {
  DownloadResult result = DownloadResult::kFailed;
  std::string reason;  // Polish, for the user; empty for kSaved
};

// Streams the release at `url` into a new file at `updatePath` (a file left there is removed
// first; the new one is created exclusively and never through a link), hashing it as it
// arrives and cutting it at the manifest's size, then checks size, SHA-256 and, for a
// program, that it is an executable for this machine, and marks it executable. Progress and
// the stop request go through `face`. Anything but kSaved leaves no file there.
DownloadOutcome DownloadRelease(platform::FileSystem& fs, const std::string& url,
                                const ReleaseManifest& manifest, const std::string& updatePath,
                                const platform::HttpLimits& limits, const std::string& userAgent,
                                kw::PipelineFace& face, const std::string& caBundle = {});

// Polish words for a failed transfer: what went wrong, with the host.
std::string HttpFailureText(const platform::HttpResult& result);

// Puts the downloaded program in the executable's place: a copy of the running executable
// is kept at `oldPath` first, then one rename replaces the executable, so there is a program
// at `exePath` at every moment. False (and nothing changed but possibly `oldPath`) when
// either step fails.
bool SwapExecutable(platform::FileSystem& fs, const std::string& exePath,
                    const std::string& updatePath, const std::string& oldPath);

}  // namespace kw::update
