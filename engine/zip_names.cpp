/*
 * Converts member names between UTF-8 and the stored bytes and builds the Unicode path extra
 * field. It also answers name and path questions: case folding, stripping of drive or share,
 * wildcard masks, and splitting into name and folder. MaskMatches rewrites the mask by the
 * engine's rules, then hands both sides to Match as case-folded code points.
 */
#include "engine/zip_names.h"

#include <string>
#include <zlib.h>

#include "engine/zip_records.h"

#include "platform/case_fold.h"
#include "platform/code_page.h"

namespace engine {
namespace {

// Both sides come case-folded, so letters compare by plain equality.
bool Match(const std::u32string& n, std::size_t ni, const std::u32string& p, std::size_t pi) {
  // Iterative wildcard match with one backtrack point: linear in practice.
  std::size_t starP = std::string::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (starP != std::string::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

EncodedName EncodeName(std::string_view utf8Name, bool oemNames) {
  if (platform::FitsCodePage(utf8Name, platform::CodePage::kAnsi)) {
    // Such a name never gets bit 11; it asks for a Unicode path field only when it holds a
    // non-ASCII character.
    return {platform::Utf8ToCodePage(
                utf8Name, oemNames ? platform::CodePage::kOem : platform::CodePage::kAnsi),
            false, !platform::IsAscii(utf8Name)};
  }
  std::string bytes(utf8Name.substr(0, 254));
  // Never cut inside a character.
  while (bytes.size() < utf8Name.size() && !bytes.empty() &&
         (static_cast<unsigned char>(utf8Name[bytes.size()]) & 0xC0) == 0x80) {
    bytes.pop_back();
  }
  return {bytes, true};
}

ExtraField UnicodePathField(std::string_view stored, std::string_view utf8Name) {
  ByteWriter w;
  // Version 1, then the CRC-32 of the stored code-page bytes, then the UTF-8 name.
  w.U8(1);
  w.U32(static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(stored.data()),
                                         static_cast<uInt>(stored.size()))));
  w.Bytes(utf8Name);
  return {kExtraUnicodePath, std::string(w.Data().begin(), w.Data().end())};
}

std::string DecodeName(std::string_view bytes, std::uint16_t flags, bool oemNames) {
  if (!platform::IsAscii(bytes) && platform::IsValidUtf8(bytes)) return std::string(bytes);
  // Bit 11 set selects the ANSI page even when oemNames is true; a pure ASCII name also reaches
  // the conversions below.
  if ((flags & 0x0800) == 0 && oemNames) {
    return platform::CodePageToUtf8(bytes, platform::CodePage::kOem);
  }
  return platform::CodePageToUtf8(bytes, platform::CodePage::kAnsi);
}

std::string LowerName(std::string_view utf8) { return platform::FoldCase(utf8); }

std::string WithoutDriveOrShare(std::string_view path) {
  if (path.starts_with("\\\\") || path.starts_with("//")) {
    const std::size_t server = path.find_first_of("\\/", 2);
    const std::size_t share =
        server == std::string_view::npos ? server : path.find_first_of("\\/", server + 1);
    // Example: "//srv/sh/a" gives "/a", while "//srv/sh" with nothing after the share gives an
    // empty string; any character before ":" counts as a drive.
    return share == std::string_view::npos ? std::string() : std::string(path.substr(share));
  }
  if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(2));
  return std::string(path);
}

bool HasWildcards(std::string_view mask) {
  return mask.find_first_of("*?") != std::string_view::npos;
}

bool MaskMatches(std::string_view name, std::string_view mask) {
  if (mask.empty()) return false;
  std::string pattern(mask);
  // Only the first "*.*" is replaced.
  if (auto pos = pattern.find("*.*"); pos != std::string::npos) {
    pattern = pattern.substr(0, pos) + '*' + pattern.substr(pos + 3);
  }
  std::string subject(name);
  bool needNoExtension = false;
  // Example: mask "*." matches "docs/readme" and, with its trailing dot dropped, "readme.", but
  // not "docs/a.txt"; dots in the folder part are not checked.
  if (!pattern.empty() && pattern.back() == '.') {
    pattern.pop_back();
    needNoExtension = true;
  }
  if (!subject.empty() && subject.back() == '.') subject.pop_back();
  if (needNoExtension) {
    std::string_view namePart = NamePart(subject);
    if (namePart.find('.') != std::string_view::npos) return false;
  }
  return Match(platform::FoldToCodePoints(subject), 0, platform::FoldToCodePoints(pattern), 0);
}

std::string_view NamePart(std::string_view path) {
  auto pos = path.find_last_of("\\/");
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::string_view FolderPart(std::string_view path) {
  auto pos = path.find_last_of("\\/");
  return pos == std::string_view::npos ? std::string_view{} : path.substr(0, pos + 1);
}

}  // namespace engine
