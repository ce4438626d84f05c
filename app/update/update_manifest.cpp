/*
 * Reads, writes and judges the signed release manifest. ParseManifest turns the key=value text
 * into a ReleaseManifest and rejects anything off-form; ManifestText writes the same fields back
 * in a fixed order. CheckManifest is the gate an offer passes before the user is asked. It
 * verifies the Ed25519 signature over the raw text first and parses only after that. It then tests
 * product, architecture, expiry and version in a fixed order, and the first test that fails
 * decides the verdict, which VerdictText turns into the user's message.
 */
#include "app/update/update_manifest.h"

#include <charconv>
#include <ctime>
#include <map>

#include "app/update/update_reply.h"

namespace kw::update {

namespace {

// Each of these keys must appear, or ParseManifest rejects the text; keys outside this list are
// read into the map and then ignored.
constexpr std::string_view kKeys[] = {"produkt", "kanal",  "wersja", "architektura", "rodzaj",
                                      "rozmiar", "sha256", "wygasa", "nastepny-klucz"};

// Lowercase hex, two digits per byte with the high nibble first: byte 0xA5 gives "a5".
std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Strict decimal with no sign, spaces or trailing characters, so "" and "12a" give nullopt. The
// 19-digit cap keeps the value within 64 bits, because nineteen nines is below 2^64.
std::optional<std::uint64_t> Number(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Parts of a dotted version; nullopt unless it is 1 to 8 numbers of at most 9 digits.
std::optional<std::vector<std::uint32_t>> VersionParts(std::string_view text) {
  std::vector<std::uint32_t> parts;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // Empty parts reject "1..2", ".1" and "1.". Nine digits keep each part below 2^32, so the cast
    // below is exact, and the count check stops a ninth part.
    if (part.empty() || part.size() > 9 || parts.size() == 8) return std::nullopt;
    for (const char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    // This cannot fail: the part is 1 to 9 decimal digits, which Number always accepts.
    parts.push_back(static_cast<std::uint32_t>(*Number(part)));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool ParseDate(std::string_view text, ReleaseManifest& m) {
  // Only the exact form YYYY-MM-DD is read.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  const auto year = Number(text.substr(0, 4));
  const auto month = Number(text.substr(5, 2));
  const auto day = Number(text.substr(8, 2));
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int y = static_cast<int>(*year);
  // February gains a day in leap years. 2028-02-29 passes, while 2100-02-29 fails because 2100 is
  // divisible by 100 but not by 400.
  const int last = kDays[*month - 1] + (*month == 2 && IsLeapYear(y) ? 1 : 0);
  if (static_cast<int>(*day) > last) return false;
  // The fields of m are written only once the whole date has proved valid.
  m.expiresYear = y;
  m.expiresMonth = static_cast<int>(*month);
  m.expiresDay = static_cast<int>(*day);
  return true;
}

}  // namespace

std::string ManifestText(const ReleaseManifest& m) {
  char date[16];
  // Zero padding gives the exact form ParseDate requires, for example 2027-06-30.
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", m.expiresYear, m.expiresMonth,
                m.expiresDay);
  std::string text;
  text += "produkt=" + m.product + "\n";
  text += "kanal=" + m.channel + "\n";
  text += "wersja=" + m.version + "\n";
  text += "architektura=" + m.architecture + "\n";
  text += "rodzaj=" + m.kind + "\n";
  text += "rozmiar=" + std::to_string(m.size) + "\n";
  text += "sha256=" + Hex(m.sha256) + "\n";
  text += std::string("wygasa=") + date + "\n";
  // An absent next key is written as an empty value, which ParseManifest reads back as nullopt.
  text += "nastepny-klucz=" + (m.nextKey ? Hex(*m.nextKey) : std::string()) + "\n";
  return text;
}

std::optional<ReleaseManifest> ParseManifest(std::string_view text) {
  // The text is rejected before splitting, using the same limit CheckManifest applies to the
  // signed text.
  if (text.size() > kMaxManifestBytes) return std::nullopt;
  std::map<std::string, std::string, std::less<>> values;
  for (const std::string& line : ReplyLines(text)) {
    const std::size_t eq = line.find('=');
    // A line without '=' is allowed only when blank. The value is everything after the first '=',
    // untrimmed, so "rozmiar= 5" later fails Number.
    if (eq == std::string::npos) {
      if (line.empty()) continue;
      return std::nullopt;
    }
    const std::string key = line.substr(0, eq);
    // A repeated key rejects the whole text rather than letting one of the occurrences win.
    if (!values.emplace(key, line.substr(eq + 1)).second) return std::nullopt;  // twice
  }
  for (const std::string_view key : kKeys) {
    if (!values.contains(key)) return std::nullopt;
  }
  ReleaseManifest m;
  m.product = values["produkt"];
  m.channel = values["kanal"];
  m.version = values["wersja"];
  m.architecture = values["architektura"];
  m.kind = values["rodzaj"];
  // The version is only checked for shape here; whether it is newer is left to CheckManifest.
  if (!VersionParts(m.version)) return std::nullopt;
  const auto size = Number(values["rozmiar"]);
  if (!size) return std::nullopt;
  m.size = *size;
  const auto digest = PublicKeyFromHex(values["sha256"]);  // the same 32 bytes in hex
  if (!digest) return std::nullopt;
  std::copy(digest->begin(), digest->end(), m.sha256.begin());
  if (!ParseDate(values["wygasa"], m)) return std::nullopt;
  const std::string& next = values["nastepny-klucz"];
  // An empty value means the key stays; a non-empty value must be exactly 64 hex digits.
  if (!next.empty()) {
    m.nextKey = PublicKeyFromHex(next);
    if (!m.nextKey) return std::nullopt;
  }
  return m;
}

std::optional<std::strong_ordering> CompareVersions(std::string_view a, std::string_view b) {
  auto left = VersionParts(a);
  auto right = VersionParts(b);
  if (!left || !right) return std::nullopt;
  const std::size_t n = std::max(left->size(), right->size());
  left->resize(n, 0);
  right->resize(n, 0);
  return *left <=> *right;
}

// The name is chosen at compile time, and a build for any other target stops at the #error.
std::string_view ThisArchitecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i386";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv)
  return "riscv64";
#elif defined(__powerpc64__)
  return "ppc64";
#elif defined(__s390x__)
  return "s390x";
#else
#error "the architecture name of this machine is missing"
#endif
}

UtcDay TodayUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  // This is the calendar day in UTC, which is how the manifest's expiry date is meant, not the
  // local day.
  gmtime_r(&now, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

ManifestCheck CheckManifest(std::string_view manifestText, std::string_view signature,
                            const PublicKey& key, std::string_view kind,
                            std::string_view ownVersion, std::string_view offeredVersion,
                            UtcDay today) {
  ManifestCheck check;
  // Nothing of an unsigned text is believed, not even to say why it is refused.
  if (manifestText.size() > kMaxManifestBytes ||
      !VerifySignature(key, std::as_bytes(std::span(manifestText)), signature)) {
    check.verdict = ManifestVerdict::kBadSignature;
    return check;
  }
  // Parsing happens only after the signature holds, so kUnreadable always describes signed text.
  check.manifest = ParseManifest(manifestText);
  if (!check.manifest) {
    check.verdict = ManifestVerdict::kUnreadable;
    return check;
  }
  const ReleaseManifest& m = *check.manifest;
  // If the program's own version is not dotted numbers, this is nullopt and the verdict ends as
  // kNotNewer.
  const auto newer = CompareVersions(m.version, ownVersion);
  const std::tuple<int, int, int> expires{m.expiresYear, m.expiresMonth, m.expiresDay};
  if (m.product != kProductName || m.channel != kChannel || m.kind != kind) {
    check.verdict = ManifestVerdict::kOtherProduct;
  } else if (m.architecture != ThisArchitecture()) {
    check.verdict = ManifestVerdict::kOtherArchitecture;
  } else if (expires < std::tuple<int, int, int>{today.year, today.month, today.day}) {
    check.verdict = ManifestVerdict::kExpired;
  } else if (!newer || *newer != std::strong_ordering::greater) {
    check.verdict = ManifestVerdict::kNotNewer;
  } else if (m.version != offeredVersion) {
    check.verdict = ManifestVerdict::kLabelMismatch;
  } else {
    check.verdict = ManifestVerdict::kAccepted;
  }
  return check;
}

std::string VerdictText(ManifestVerdict verdict) {
  switch (verdict) {
    case ManifestVerdict::kAccepted: return {};
    case ManifestVerdict::kBadSignature:
      return "Opis nowej wersji nie ma prawidłowego podpisu autora programu.";
    case ManifestVerdict::kUnreadable: return "Opis nowej wersji jest nieczytelny.";
    case ManifestVerdict::kOtherProduct:
      return "Serwer aktualizacji zaproponował plik przeznaczony dla innego programu.";
    case ManifestVerdict::kOtherArchitecture:
      return "Serwer aktualizacji zaproponował wersję dla innego rodzaju komputera.";
    case ManifestVerdict::kExpired:
      return "Opis nowej wersji stracił ważność (serwer aktualizacji podaje nieaktualne dane).";
    case ManifestVerdict::kNotNewer:
      return "Serwer aktualizacji zaproponował wersję, która nie jest nowsza od używanej.";
    case ManifestVerdict::kLabelMismatch:
      return "Numer wersji podany przez serwer nie zgadza się z podpisanym opisem wersji.";
  }
  // Reached only for a value outside the listed enumerators.
  return {};
}

}  // namespace kw::update
