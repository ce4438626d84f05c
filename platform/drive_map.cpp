/*
 * Keeps a table of drive letters and the host folders they stand for, and converts host paths back
 * into Windows paths. FromEnvironment picks a Wine prefix (WINEPREFIX, or .wine in the home
 * folder) and reads its dosdevices links. If that yields no drive, it maps the whole host as Z:,
 * and then MapRemovableMedia gives free letters to removable mounts. Map, Unmap and HostFolderOf
 * all upper-case the letter first, so "c" and "C" name the same entry. ToWindows walks the reverse
 * way, from a host path to a drive letter plus components.
 */
#include "platform/drive_map.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/drives.h"
#include "platform/windows_path.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Only ASCII a-z is shifted ('c' -> 'C'); anything else comes back unchanged, so a digit or '@' is
// then rejected by IsLetter.
char UpperLetter(char letter) {
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  return letter;
}

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

std::string HomeFolder() {
  // HOME wins when it is set and not empty; otherwise the home folder comes from the password
  // entry of the real user id. When both fail the result is empty and FromEnvironment looks at no
  // prefix at all.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return {};
}

}  // namespace

DriveMap DriveMap::FromWinePrefix(const fs::path& prefix) {
  DriveMap map;
  std::error_code ec;
  const fs::path devices = prefix / "dosdevices";
  // The error_code overloads keep a missing or unreadable dosdevices folder from throwing: the
  // loop just ends, keeping whatever was mapped so far.
  for (fs::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // "c:" is a drive; "c::" (the raw device), an upper-case "C:" (Wine looks only for
    // lower-case names) and anything else is not.
    if (name.size() != 2 || name[1] != ':' || name[0] < 'a' || name[0] > 'z') continue;
    std::error_code linkEc;
    // canonical follows the link to its target; a dangling link, or one that leads to something
    // other than a folder, is skipped rather than mapped.
    const fs::path target = fs::canonical(it->path(), linkEc);
    if (linkEc || !fs::is_directory(target, linkEc)) continue;
    map.Map(name[0], target);
  }
  return map;
}

DriveMap DriveMap::FromEnvironment() {
  fs::path prefix;
  if (const char* env = std::getenv("WINEPREFIX"); env != nullptr && *env != '\0') {
    prefix = env;
  } else if (const std::string home = HomeFolder(); !home.empty()) {
    prefix = fs::path(home) / ".wine";
  }
  std::error_code ec;
  DriveMap map;
  if (!prefix.empty() && fs::is_directory(prefix / "dosdevices", ec)) {
    map = FromWinePrefix(prefix);
  }
  // With no drive from a prefix, "/" as Z: lets every absolute host path still convert: in
  // ToWindows, parts[0] is "/" and matches Z: by name.
  if (map.folders_.empty()) map.Map('Z', "/");
  // This runs after the Wine drives and Z: are in place, so removable mounts only take letters
  // those left free.
  MapRemovableMedia(map);
  return map;
}

void DriveMap::Map(char letter, fs::path hostFolder) {
  letter = UpperLetter(letter);
  if (!IsLetter(letter)) return;
  // lexically_normal drops "." and ".." but keeps a trailing slash ("/mnt/usb/"), which ToWindows
  // strips before comparing. Mapping a letter again replaces its folder.
  folders_[letter] = fs::path(std::move(hostFolder)).lexically_normal();
}

void DriveMap::Unmap(char letter) { folders_.erase(UpperLetter(letter)); }

std::optional<fs::path> DriveMap::HostFolderOf(char letter) const {
  const auto it = folders_.find(UpperLetter(letter));
  if (it == folders_.end()) return std::nullopt;
  return it->second;
}

std::vector<char> DriveMap::Letters() const {
  std::vector<char> letters;
  letters.reserve(folders_.size());
  for (const auto& [letter, folder] : folders_) letters.push_back(letter);
  return letters;
}

std::optional<std::string> DriveMap::ToWindows(const fs::path& host) const {
  std::error_code ec;
  // A relative path is resolved against the current directory; if that fails there is no answer.
  const fs::path absolute = fs::absolute(host, ec).lexically_normal();
  if (ec) return std::nullopt;
  std::vector<std::string> parts;
  for (const auto& part : absolute) {
    if (!part.empty()) parts.push_back(part.native());
  }
  // Each drive's folder, by name and by identity (device and inode).
  struct Root {
    char letter;
    std::string folder;
    bool present = false;
    struct stat st {};
  };
  std::vector<Root> roots;
  for (const auto& [letter, folder] : folders_) {
    Root root{letter, folder.native()};
    if (root.folder.size() > 1 && root.folder.back() == '/') root.folder.pop_back();
    // Each drive folder is stat'ed once, before the search. A folder that is missing can still
    // match by name, but never by identity.
    root.present = ::stat(root.folder.c_str(), &root.st) == 0;
    roots.push_back(std::move(root));
  }
  // From the whole path up to "/", as Wine does: the first prefix that is a drive's folder,
  // by name or as the same folder reached through a link (dosdevices/c: is drive_c),
  // gives the drive; the rest are the components.
  for (std::size_t n = parts.size(); n-- > 0;) {
    // Rebuilds the prefix parts[0..n]; e.g. parts {"/","home","u","x"} with n = 2 gives "/home/u".
    // The check on the last character avoids "//home" after the root "/".
    std::string prefix = parts[0];
    for (std::size_t i = 1; i <= n; ++i) {
      if (prefix.back() != '/') prefix += '/';
      prefix += parts[i];
    }
    const Root* drive = nullptr;
    for (const Root& root : roots) {
      if (root.folder == prefix) {
        drive = &root;
        break;
      }
    }
    struct stat st {};
    // The identity test, which costs one stat per prefix, only runs when no folder matched by
    // name.
    if (drive == nullptr && ::stat(prefix.c_str(), &st) == 0) {
      for (const Root& root : roots) {
        if (root.present && root.st.st_dev == st.st_dev && root.st.st_ino == st.st_ino) {
          drive = &root;
          break;
        }
      }
    }
    if (drive == nullptr) continue;
    // The components after the drive folder; e.g. C: at /h/.wine/drive_c and
    // /h/.wine/drive_c/Users/x give {"Users","x"}.
    std::vector<std::string> rest(parts.begin() + static_cast<std::ptrdiff_t>(n) + 1, parts.end());
    for (const std::string& name : rest) {
      // A component IsWindowsName rejects fails the whole conversion at once, even if a shorter
      // prefix would also match a drive.
      if (!IsWindowsName(name)) return std::nullopt;
    }
    return JoinWindowsPath(drive->letter, rest);
  }
  // No prefix down to "/" belonged to any drive.
  return std::nullopt;
}

}  // namespace platform
