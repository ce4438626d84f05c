#pragma once
// The signed release manifest: what one release is (product, channel, version, architecture,
// kind, size and SHA-256 of its file), until when it may be installed, and the key the
// release after it will be signed with. The maker signs the manifest's bytes with Ed25519;
// the program trusts a download only through a manifest that verifies and was made for it.
//
// Text form, UTF-8, one "key=value" per line (LF or CR LF), each key once, others ignored:
//   produkt=ArchiwumKW
//   kanal=stabilny
//   wersja=1.0.3.0
//   architektura=x86_64
//   rodzaj=program            ("program": the executable; "pakiet": the stick's bundle)
//   rozmiar=5242880           (bytes of the file)
//   sha256=<64 hex digits>
//   wygasa=2027-06-30         (the last day it may be installed, UTC)
//   nastepny-klucz=<64 hex digits, or empty when the key stays>
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/update/update_signature.h"

namespace kw::update {

inline constexpr std::string_view kProductName = "ArchiwumKW";
inline constexpr std::string_view kChannel = "stabilny";
inline constexpr std::string_view kKindProgram = "program";
inline constexpr std::string_view kKindBundle = "pakiet";
// A manifest is a few lines; anything longer is not one.
inline constexpr std::size_t kMaxManifestBytes = 4096;

struct ReleaseManifest {
  std::string product;
  std::string channel;
  std::string version;
  std::string architecture;
  std::string kind;
  std::uint64_t size = 0;
  std::array<std::uint8_t, 32> sha256{};
  int expiresYear = 0, expiresMonth = 0, expiresDay = 0;
  std::optional<PublicKey> nextKey;
};

// The manifest's text, as the signing tool writes it (LF line ends).
std::string ManifestText(const ReleaseManifest& manifest);
// Reads a manifest's text strictly: every key above exactly once, a version of numbers
// separated by dots, a size of digits, 64 hex digits of SHA-256, a real date; nullopt else.
std::optional<ReleaseManifest> ParseManifest(std::string_view text);

// Dotted versions compared number by number ("1.0.10.0" > "1.0.9.0"; missing parts are 0);
// nullopt when either is not numbers separated by dots.
std::optional<std::strong_ordering> CompareVersions(std::string_view a, std::string_view b);

// The architecture name of this build ("x86_64", "aarch64", ...).
std::string_view ThisArchitecture();

struct UtcDay {
  int year = 0, month = 0, day = 0;
};
UtcDay TodayUtc();

enum class ManifestVerdict {
  kAccepted,
  kBadSignature,     // not signed by the maker's key, or changed since
  kUnreadable,       // not a manifest
  kOtherProduct,     // another program, channel or kind of release
  kOtherArchitecture,
  kExpired,
  kNotNewer,         // the program's own version or an older one: never installed
  kLabelMismatch,    // the reply's version line names another version than the manifest
};

struct ManifestCheck {
  ManifestVerdict verdict = ManifestVerdict::kUnreadable;
  std::optional<ReleaseManifest> manifest;  // when read (any verdict but the first two)
};

// What the program requires of an offer before it asks the user: the manifest's signature
// verifies against `key`, and it is this product and channel, `kind`, this architecture,
// not expired on `today`, for a version strictly higher than `ownVersion`, and the version
// `offeredVersion` the reply names.
ManifestCheck CheckManifest(std::string_view manifestText, std::string_view signature,
                            const PublicKey& key, std::string_view kind,
                            std::string_view ownVersion, std::string_view offeredVersion,
                            UtcDay today);

// The Polish reason a verdict gives the user ("" for kAccepted).
std::string VerdictText(ManifestVerdict verdict);

}  // namespace kw::update
