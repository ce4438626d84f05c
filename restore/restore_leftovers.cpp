/*
 * Recognises, by name alone, the temporaries that restore runs leave beside their targets, and
 * deletes those whose run is gone. A run's ID, taken from its marker, becomes part of each
 * temporary's prefix. RemoveRestoreLeftovers reads that ID back out of each matching file name and
 * asks the marker folder whether that run is still alive.
 */
#include "restore/restore_leftovers.h"

#include "platform/file_system.h"

namespace kw {
namespace {

constexpr std::string_view kTempStart = "~kw";
constexpr std::string_view kTempEnd = ".tmp";
constexpr std::string_view kMarkerPrefix = "~kwrun";

// True only for a non-empty run of 0-9, A-F or a-f, so an empty part of a name never passes as an
// ID.
bool IsHex(std::string_view text) {
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!digit && !letter) return false;
  }
  return !text.empty();
}

// The run ID in a temporary's name: "ID" for "~kwID_XXXXXXXXXXXX.tmp", "" for the older
// "~kwXXXXXXXXXXXX.tmp"; nullopt for a name that is not the program's.
std::optional<std::string> RunIdOf(std::string_view name) {
  if (name.size() <= kTempStart.size() + kTempEnd.size()) return std::nullopt;
  const std::string_view start = name.substr(0, kTempStart.size());
  const std::string_view end = name.substr(name.size() - kTempEnd.size());
  if (start != kTempStart || (end != kTempEnd && end != ".TMP")) return std::nullopt;
  const std::string_view middle =
      name.substr(kTempStart.size(), name.size() - kTempStart.size() - kTempEnd.size());
  // Twelve digits is the older form with no ID; twenty-one is eight ID digits, '_' and twelve
  // digits, e.g. "~kw1A2B3C4D_0123456789AB.tmp" gives "1A2B3C4D".
  if (middle.size() == 12 && IsHex(middle)) return std::string();
  if (middle.size() == 21 && middle[8] == '_' && IsHex(middle.substr(0, 8)) &&
      IsHex(middle.substr(9))) {
    return std::string(middle.substr(0, 8));
  }
  return std::nullopt;
}

}  // namespace

RestoreRunMark::RestoreRunMark(KWPlus& model) {
  try {
    marker_ = std::make_unique<platform::RunMarker>(model.TempFolder(), kMarkerPrefix, model.Fs());
    prefix_ = std::string(kTempStart) + marker_->Id() + "_";
  } catch (const std::exception&) {
    // With no marker the run still gets a prefix of the same shape, so its names still parse as
    // IDs.
    prefix_ = std::string(kTempStart) + "00000000_";
  }
}

int RemoveRestoreLeftovers(KWPlus& model, std::string_view folder) {
  platform::FileSystem& fs = model.Fs();
  std::string base(folder);
  if (!base.empty() && base.back() != '\\') base += '\\';
  int removed = 0;
  for (const platform::FileInfo& f : fs.FindFiles(base + "~kw*.tmp")) {
    // Directories and reparse points that match the pattern are passed over; only plain files are
    // deleted.
    if (f.attributes & (platform::kAttrDirectory | platform::kAttrReparsePoint)) continue;
    const std::optional<std::string> id = RunIdOf(f.name);
    if (!id) continue;
    // A name without an ID has no marker to ask, so it is deleted; files of a run that is still
    // alive are kept.
    if (!id->empty() && platform::RunIsAlive(model.TempFolder(), kMarkerPrefix, *id, fs)) continue;
    if (fs.DeleteFile(base + f.name)) ++removed;
  }
  return removed;
}

}  // namespace kw
