/*
 * Reads the kernel's two mount listings, the plain mounts form and the mountinfo form, into
 * entries, and finds the mount holding a host path. Both parsers take the same path: ReadText
 * loads the whole file, ForEachLineFields cuts it into lines of blank-separated fields, and any
 * line failing a shape check is dropped without stopping the parse. Mount points go through
 * Unescape, so they compare with real paths.
 */
#include "platform/mount_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// The kernel writes space, tab, newline and backslash in mount fields as \ooo.
std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
  for (std::size_t i = 0; i < field.size(); ++i) {
    // An escape needs a backslash and three octal digits after it; a short "\04" at the field's
    // end, or "\09", is copied as plain text.
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) &&
        octal(i + 3)) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // Three octal digits reach 0777 = 511, so only byte-sized values are decoded: "\040" is 32,
      // a space, while "\777" stays four literal characters.
      if (value <= 0xFF) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

// Runs of spaces and tabs separate fields; leading, trailing or repeated blanks make no empty
// fields, and a blank line gives none.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > i) fields.push_back(line.substr(i, end - i));
    i = end;
  }
  return fields;
}

// Calls `onLine` with the blank-separated fields of each line of `text`.
template <typename OnLine>
void ForEachLineFields(std::string_view text, OnLine onLine) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    onLine(Fields(text.substr(start, end - start)));
    // Stepping past the '\n' means a final newline adds no empty line.
    start = end + 1;
  }
}

constexpr std::array<std::string_view, 18> kNetworkTypes{
    "nfs",   "nfs4",       "cifs",        "smb3",        "smbfs",     "ncpfs",
    "9p",    "afs",        "ceph",        "glusterfs",   "lustre",    "davfs",
    "sshfs", "fuse.sshfs", "fuse.rclone", "fuse.davfs2", "fuse.s3fs", "fuse.glusterfs"};
constexpr std::array<std::string_view, 2> kRamTypes{"tmpfs", "ramfs"};
constexpr std::array<std::string_view, 2> kDiscTypes{"iso9660", "udf"};
// Kernel views with no storage behind them.
constexpr std::array<std::string_view, 21> kVirtualTypes{
    "proc",    "sysfs",   "devtmpfs",    "devpts",   "cgroup", "cgroup2",    "securityfs",
    "debugfs", "tracefs", "pstore",      "bpf",      "mqueue", "hugetlbfs",  "configfs",
    "fusectl", "autofs",  "binfmt_misc", "efivarfs", "nsfs",   "rpc_pipefs", "selinuxfs"};

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file reads as empty text, which both parsers turn into an empty list.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ParseUnsigned(std::string_view text, unsigned& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits fitting in unsigned: "98" passes, "" and "9a" fail.
  return ec == std::errc() && end == text.data() + text.size();
}

bool Holds(std::string_view mountPoint, std::string_view path) {
  if (mountPoint == "/") return !path.empty() && path.front() == '/';
  if (!path.starts_with(mountPoint)) return false;
  // A prefix counts only at a component boundary: "/mnt" holds "/mnt" and "/mnt/usb" but not
  // "/mnt2".
  return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

}  // namespace

std::vector<MountEntry> ParseMountTable(std::string_view text) {
  std::vector<MountEntry> table;
  ForEachLineFields(text, [&](const std::vector<std::string_view>& fields) {
    if (fields.size() < 3 || fields[1].empty() || fields[1].front() != '/') return;
    // Trailing slashes are trimmed after unescaping, down to a lone "/", so the root stays "/".
    std::string mountPoint = Unescape(fields[1]);
    while (mountPoint.size() > 1 && mountPoint.back() == '/') mountPoint.pop_back();
    table.push_back({Unescape(fields[0]), std::move(mountPoint), std::string(fields[2])});
  });
  return table;
}

std::vector<MountEntry> ReadMountTable(const std::filesystem::path& file) {
  return ParseMountTable(ReadText(file));
}

bool IsNetworkFileSystem(std::string_view type) { return OneOf(kNetworkTypes, type); }
bool IsRamFileSystem(std::string_view type) { return OneOf(kRamTypes, type); }
bool IsDiscFileSystem(std::string_view type) { return OneOf(kDiscTypes, type); }
bool IsKernelView(std::string_view type) { return OneOf(kVirtualTypes, type); }

// "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw": the optional
// fields before "-" vary in number.
std::vector<MountDevice> ParseMountInfo(std::string_view text) {
  std::vector<MountDevice> mounts;
  ForEachLineFields(text, [&](const std::vector<std::string_view>& fields) {
    // The "-" is found by value because the optional fields vary in number; it must sit at index 6
    // or later with the type after it, as index 7 and "ext3" in the example above.
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 6 || dash - fields.begin() < 6 || dash + 1 == fields.end()) return;
    const std::string_view device = fields[2];
    const std::size_t colon = device.find(':');
    MountDevice mount;
    // Field 2 is "major:minor", so "98:0" gives 98 and 0; no colon, non-digits or a mount point
    // that is not absolute drops the line.
    if (colon == std::string_view::npos || !ParseUnsigned(device.substr(0, colon), mount.major) ||
        !ParseUnsigned(device.substr(colon + 1), mount.minor) || fields[4].empty() ||
        fields[4].front() != '/') {
      return;
    }
    mount.mountPoint = Unescape(fields[4]);
    mount.type = std::string(dash[1]);
    mounts.push_back(std::move(mount));
  });
  return mounts;
}

std::vector<MountDevice> ReadMountInfo(const std::filesystem::path& file) {
  return ParseMountInfo(ReadText(file));
}

std::optional<MountEntry> MountHolding(const std::vector<MountEntry>& table,
                                       const std::filesystem::path& hostPath) {
  const std::string& path = hostPath.native();
  const MountEntry* best = nullptr;
  for (const auto& entry : table) {
    if (!Holds(entry.mountPoint, path)) continue;
    // With ">=" a later entry of equal length replaces an earlier one; for "/home/a", "/home"
    // beats "/".
    if (best == nullptr || entry.mountPoint.size() >= best->mountPoint.size()) best = &entry;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace platform
