// Parsing, querying, changing and writing out the text of an INI file.
#include "platform/ini_text.h"

#include <stdexcept>

#include "platform/code_page.h"

namespace platform {
namespace {

// The three byte-order marks recognised on reading and written back on saving; a file with none of
// them is read and written in the ANSI code page.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// Only spaces and tabs count as blanks here; a CR never reaches Trim, because ParseImpl has
// already split lines at CR and LF.
bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankChar(s.back())) s.remove_suffix(1);
  return s;
}

// Lower-cases one code point from U+00C0 to U+017F. Every other code point is returned unchanged,
// so names written in other scripts compare exactly.
char32_t FoldCodePoint(char32_t cp) {
  // For example 0xC0 becomes 0xE0, and 0xDE becomes 0xFE. 0xD7 is left as it is, and so is
  // anything already in the lower half.
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
  // In these ranges the pairs start on an even number, so setting the low bit lowers the case:
  // 0x100 becomes 0x101, and 0x101 stays 0x101.
  if ((cp >= 0x100 && cp <= 0x12F) || (cp >= 0x132 && cp <= 0x137) ||
      (cp >= 0x14A && cp <= 0x177)) {
    return cp | 1;  // upper case even, lower case odd
  }
  // In these ranges the pairs start on an odd number: 0x139 becomes 0x13A, while an even code
  // point such as 0x13A is already lower case.
  if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
    return (cp & 1) != 0 ? cp + 1 : cp;  // upper case odd, lower case even
  }
  // 0x178 has its lower-case partner outside its own block, at 0xFF.
  if (cp == 0x178) return 0xFF;
  return cp;
}

// A value written into one line: line breaks would split it into lines of their own.
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

// A line holding only spaces and tabs counts as blank. Write uses this to place new keys before a
// section's trailing blank lines.
bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

// The profile functions drop one pair of matching quotes around a value ("C:\a b" and 'x').
std::string_view Unquote(std::string_view value) {
  // Only a pair of the same quote is dropped: "x" becomes x, but "x' and a lone " are kept. Any
  // quotes inside the value stay.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value.remove_prefix(1);
    value.remove_suffix(1);
  }
  return value;
}

}  // namespace

// Makes the key used by every name lookup. ASCII letters are lowered, and so are the two-byte
// UTF-8 letters whose first byte is 0xC3, 0xC4 or 0xC5. Any other byte is copied unchanged, so the
// result has the same length as the input.
std::string FoldIniName(std::string_view utf8) {
  std::string out(utf8);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if ((c == 0xC3 || c == 0xC4 || c == 0xC5) && i + 1 < out.size()) {
      const auto next = static_cast<unsigned char>(out[i + 1]);
      if ((next & 0xC0) != 0x80) continue;
      const char32_t cp = (char32_t{c & 0x1Fu} << 6) | (next & 0x3Fu);
      const char32_t lower = FoldCodePoint(cp);
      // Each folded result is below 0x800, so it re-encodes into the same two bytes. For example,
      // 0x178 (bytes C5 B8) becomes 0xFF (bytes C3 BF).
      out[i] = static_cast<char>(0xC0 | (lower >> 6));
      out[i + 1] = static_cast<char>(0x80 | (lower & 0x3F));
      ++i;
    }
  }
  return out;
}

namespace {

// Sign and radix prefix of an integer text; `text` keeps the digits.
struct IntegerPrefix {
  bool negative = false;
  std::uint32_t base = 10;
};

// The text is trimmed before the sign but not after it, so "- 5" leaves " 5", and its space then
// fails as a digit. The caller's view is narrowed to just the digits.
IntegerPrefix SplitIntegerPrefix(std::string_view& text, bool dollarHex) {
  IntegerPrefix prefix;
  text = Trim(text);
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    prefix.negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // The size test needs a digit after "0x". "0x" alone stays decimal text, and its 'x' ends or
  // rejects the number.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    prefix.base = 16;
    text.remove_prefix(2);
  } else if (dollarHex && text.size() > 1 && text[0] == '$') {
    prefix.base = 16;
    text.remove_prefix(1);
  }
  return prefix;
}

// The value of one digit in the base, or nullopt.
std::optional<std::uint32_t> DigitValue(char c, std::uint32_t base) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (base == 16 && c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  if (base == 16 && c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

// Strict parse. One character that is not a digit anywhere gives nullopt, and so does an empty
// text or a value past 32 bits.
std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
  const auto [negative, base] = SplitIntegerPrefix(text, true);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = DigitValue(c, base);
    if (!digit) return std::nullopt;
    value = value * base + *digit;
    // Checked after every digit, so the value never goes past 0xFFFFFFFF * 16 + 15. That always
    // fits in the 64-bit accumulator.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  // "0xFFFFFFFF" gives -1, and "-0x1" gives 0u - 1, which is also -1. Negating 0x80000000 wraps to
  // itself.
  if (base == 16) {
    // Hexadecimal covers the 32 bits: 0xFFFFFFFF is -1.
    const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(bits)) : bits;
  }
  if (negative) {
    // Decimal allows -2147483648 but nothing lower, and 2147483647 but nothing higher.
    if (value > 0x80000000ull) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
  }
  if (value > 0x7FFFFFFFull) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Lenient parse: it stops at the first character that is not a digit, so "" and "abc" give 0 and
// "12abc" gives 12. Past 32 bits the value wraps: "4294967296" gives 0.
std::int32_t ParseProfileInt(std::string_view text) {
  const auto [negative, base] = SplitIntegerPrefix(text, false);
  std::uint32_t value = 0;  // unsigned: wraps without undefined behaviour
  for (const char c : text) {
    const auto digit = DigitValue(c, base);
    if (!digit) break;
    value = value * base + *digit;
  }
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

IniDocument IniDocument::Parse(std::string_view bytes) {
  return ParseImpl(bytes, nullptr, true, nullptr);
}

IniDocument IniDocument::ParseSection(std::string_view bytes, std::string_view section,
                                      bool atEndOfFile, bool& complete) {
  // The wanted name is trimmed and folded once here, so AddLine can compare it against each folded
  // header.
  const std::string folded = FoldIniName(Trim(section));
  IniDocument doc = ParseImpl(bytes, &folded, atEndOfFile, &complete);
  // Marked partial whether or not the section was found. Both CheckWritable and CheckComplete then
  // refuse this document.
  doc.partial_ = true;
  return doc;
}

IniDocument IniDocument::ParseImpl(std::string_view bytes, const std::string* stopAfter,
                                   bool atEndOfFile, bool* complete) {
  IniDocument doc;
  std::string converted;  // the whole text, for UTF-16 files
  std::string_view text = bytes;
  if (bytes.substr(0, 3) == kUtf8Bom) {
    doc.encoding_ = IniEncoding::kUtf8Bom;
    text.remove_prefix(3);
  } else if (bytes.substr(0, 2) == kUtf16LeBom || bytes.substr(0, 2) == kUtf16BeBom) {
    const bool little = bytes.substr(0, 2) == kUtf16LeBom;
    doc.encoding_ = little ? IniEncoding::kUtf16LeBom : IniEncoding::kUtf16BeBom;
    // Only whole code units; a half unit at the end of a partial read waits for more.
    std::string_view body = bytes.substr(2);
    // An odd byte left at the end of an unfinished read is dropped. The caller reads more and
    // parses the whole buffer again.
    if (!atEndOfFile) body = body.substr(0, body.size() & ~std::size_t{1});
    converted = little ? Utf16LeToUtf8(body) : Utf16BeToUtf8(body);
    text = converted;
  }
  const bool ansi = doc.encoding_ == IniEncoding::kAnsi;

  bool sawCrLf = false, sawLf = false, stop = false;
  std::size_t start = 0;
  while (start < text.size() && !stop) {
    // A line ends at LF, at CR LF, or at a CR alone, as in the profile functions; a run of
    // CRs counts as one end, so a line never ends in one and the text keeps its line-end
    // style when written out.
    const std::size_t end = text.find_first_of("\r\n", start);
    std::size_t next = text.size();
    if (end == std::string_view::npos) {
      // Without atEndOfFile, a last line with no line end is not added. The caller's next, longer
      // read parses it whole.
      if (!atEndOfFile) break;  // an incomplete last line
    } else if (text[end] == '\n') {
      sawLf = true;
      next = end + 1;
    } else {
      std::size_t after = end;
      while (after < text.size() && text[after] == '\r') ++after;
      // A CR at the very end of an unfinished buffer may be the first half of a CR LF, so the line
      // waits. Otherwise "a\r\r\nb" yields the line "a", and parsing goes on at "b".
      if (after == text.size() && !atEndOfFile) break;  // an LF may follow
      if (after < text.size() && text[after] == '\n') {
        sawCrLf = true;
        ++after;
      }
      next = after;
    }
    const std::string_view raw =
        text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
    // Only ANSI files with bytes outside ASCII are converted. Files with a byte-order mark are
    // already UTF-8 at this point.
    std::string line = ansi && !IsAscii(raw) ? CodePageToUtf8(raw, CodePage::kAnsi)
                                             : std::string(raw);
    doc.AddLine(std::move(line), stopAfter, stop);
    start = next;
  }
  // LF is kept on writing only when no CR LF was seen. Files that use a lone CR are written back
  // with CR LF.
  doc.lfOnly_ = sawLf && !sawCrLf;
  // Complete means the line after the wanted section was reached, or the whole file was read. A
  // missing section is therefore complete only at the end of the file.
  if (complete != nullptr) *complete = stop || atEndOfFile;
  return doc;
}

void IniDocument::AddLine(std::string line, const std::string* stopAfter, bool& stop) {
  const std::string_view trimmed = Trim(line);
  if (!trimmed.empty() && trimmed.front() == '[') {
    // The name runs up to the last ']', so "[a]b]" names the section "a]b". A '[' line with no ']'
    // falls through and is stored as an ordinary line.
    const auto close = trimmed.rfind(']');
    if (close != std::string_view::npos) {
      // When the section is wanted, the next header after it stops the parse. That header is not
      // stored.
      if (stopAfter != nullptr && stopSeen_) {
        stop = true;
        return;
      }
      Section section;
      section.name = std::string(Trim(trimmed.substr(1, close - 1)));
      const std::string folded = FoldIniName(section.name);
      if (stopAfter != nullptr && folded == *stopAfter) stopSeen_ = true;
      section.header = std::move(line);
      // emplace leaves an existing entry alone, so with repeated names the first section stays the
      // one found.
      sectionIndex_.emplace(folded, sections_.size());
      sections_.push_back(std::move(section));
      return;
    }
  }
  // Lines before any section, including keys there, are kept for Serialize but never indexed.
  if (sections_.empty()) {
    // Keys before the first section belong to no section and are never found.
    preamble_.push_back(std::move(line));
    return;
  }
  Section& section = sections_.back();
  Line entry;
  const auto eq = trimmed.find('=');
  // Lines starting with ';' and lines without '=' are kept as text only. A blank line never
  // reaches front() because find has already returned npos.
  if (eq != std::string_view::npos && trimmed.front() != ';') {
    entry.isKey = true;
    entry.key = std::string(Trim(trimmed.substr(0, eq)));
    // "key = \"a b\" " stores the value a b. The line's text is kept as it was, so it is written
    // back unchanged.
    entry.value = std::string(Unquote(Trim(trimmed.substr(eq + 1))));
    section.keyIndex.emplace(FoldIniName(entry.key), section.lines.size());
  }
  entry.text = std::move(line);
  section.lines.push_back(std::move(entry));
}

// Lines are joined in UTF-8 and then converted to the file's own encoding, so a file keeps its
// byte-order mark and code page.
std::string IniDocument::Serialize() const {
  const std::string_view eol = lfOnly_ ? "\n" : "\r\n";
  std::string text;
  std::size_t size = 0;
  // Two bytes per line is the longer of the two line ends, so the reserve is never too small.
  for (const auto& line : preamble_) size += line.size() + 2;
  for (const auto& section : sections_) {
    size += section.header.size() + 2;
    for (const auto& line : section.lines) size += line.text.size() + 2;
  }
  text.reserve(size);
  for (const auto& line : preamble_) text.append(line).append(eol);
  for (const auto& section : sections_) {
    text.append(section.header).append(eol);
    for (const auto& line : section.lines) text.append(line.text).append(eol);
  }
  switch (encoding_) {
    case IniEncoding::kAnsi:
      return Utf8ToCodePage(text, CodePage::kAnsi);
    case IniEncoding::kUtf8Bom:
      return std::string(kUtf8Bom) + text;
    case IniEncoding::kUtf16LeBom:
      return std::string(kUtf16LeBom) + Utf8ToUtf16Le(text);
    case IniEncoding::kUtf16BeBom:
      return std::string(kUtf16BeBom) + Utf8ToUtf16Be(text);
  }
  return text;
}

IniDocument::Section* IniDocument::FindSection(std::string_view section) {
  const auto it = sectionIndex_.find(FoldIniName(Trim(section)));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniDocument::Section* IniDocument::FindSection(std::string_view section) const {
  const auto it = sectionIndex_.find(FoldIniName(Trim(section)));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

// The pointer refers into the section's lines. Any change to the document may make it invalid.
const std::string* IniDocument::Find(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return nullptr;
  const auto it = s->keyIndex.find(FoldIniName(Trim(key)));
  return it == s->keyIndex.end() ? nullptr : &s->lines[it->second].value;
}

bool IniDocument::SectionExists(std::string_view section) const {
  return FindSection(section) != nullptr;
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    // Only the first of sections with the same name.
    if (sectionIndex_.at(FoldIniName(sections_[i].name)) == i) names.push_back(sections_[i].name);
  }
  return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  const Section* s = FindSection(section);
  if (s == nullptr) return keys;
  for (std::size_t i = 0; i < s->lines.size(); ++i) {
    const Line& line = s->lines[i];
    if (line.isKey && s->keyIndex.at(FoldIniName(line.key)) == i) keys.push_back(line.key);
  }
  return keys;
}

// Every change goes through this check, so a document from ParseSection can be read but never
// altered.
void IniDocument::CheckWritable() const {
  if (partial_) throw std::logic_error("INI text read up to one section cannot be changed");
}

// When the section is missing it is created at the end of the file. Line breaks in the section,
// key or value become spaces, so one call always writes exactly one line.
void IniDocument::Write(std::string_view section, std::string_view key, std::string_view value) {
  CheckWritable();
  Section* s = FindSection(section);
  if (s == nullptr) {
    Section fresh;
    fresh.name = OneLine(Trim(section));
    fresh.header = "[" + fresh.name + "]";
    sectionIndex_.emplace(FoldIniName(fresh.name), sections_.size());
    sections_.push_back(std::move(fresh));
    s = &sections_.back();
  }
  const std::string lineValue = OneLine(value);
  const std::string folded = FoldIniName(Trim(key));
  if (const auto it = s->keyIndex.find(folded); it != s->keyIndex.end()) {
    Line& line = s->lines[it->second];
    line.value = std::string(Unquote(Trim(lineValue)));
    // An existing key keeps its first spelling and is written as key=value. Any spaces or trailing
    // text the old line had are lost.
    line.text = line.key + "=" + lineValue;
    return;
  }
  Line line;
  line.isKey = true;
  line.key = OneLine(Trim(key));
  line.value = std::string(Unquote(Trim(lineValue)));
  line.text = line.key + "=" + lineValue;
  // After the section's last line that is not blank; blank lines hold no keys, so no
  // stored index moves.
  std::size_t at = s->lines.size();
  while (at > 0 && IsBlankLine(s->lines[at - 1].text)) --at;
  // Only blank lines follow the insertion point, and they have no index entries, so the later
  // emplace is the only change to the index.
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  s->keyIndex.emplace(folded, at);
}

void IniDocument::EraseSection(std::string_view section) {
  CheckWritable();
  const std::string folded = FoldIniName(Trim(section));
  // Every section of that name goes, not just the first one that lookups find. The indices then
  // shift, so Reindex rebuilds them.
  std::erase_if(sections_, [&](const Section& s) { return FoldIniName(s.name) == folded; });
  Reindex();
}

void IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  CheckWritable();
  const std::string sectionName = FoldIniName(Trim(section));
  const std::string keyName = FoldIniName(Trim(key));
  // The key is removed from every section with that name, including repeats that lookups never
  // reach.
  for (Section& s : sections_) {
    if (FoldIniName(s.name) != sectionName) continue;
    std::erase_if(s.lines,
                  [&](const Line& line) { return line.isKey && FoldIniName(line.key) == keyName; });
  }
  Reindex();
}

// Rebuilt in file order with emplace, so the first section and the first key of each name win,
// just as they do after parsing.
void IniDocument::Reindex() {
  sectionIndex_.clear();
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    Section& s = sections_[i];
    sectionIndex_.emplace(FoldIniName(s.name), i);
    s.keyIndex.clear();
    for (std::size_t j = 0; j < s.lines.size(); ++j) {
      if (s.lines[j].isKey) s.keyIndex.emplace(FoldIniName(s.lines[j].key), j);
    }
  }
}

}  // namespace platform
