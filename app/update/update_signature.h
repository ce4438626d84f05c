#pragma once
// Ed25519 signatures of released executables. The maker signs each release with a private
// key kept outside the repository; the program holds the public key and installs a download
// only when its detached signature verifies.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kw::update {

inline constexpr std::size_t kPublicKeySize = 32;
inline constexpr std::size_t kSignatureSize = 64;
using PublicKey = std::array<std::uint8_t, kPublicKeySize>;

// A key written as 64 hexadecimal digits (either case); nullopt for anything else.
std::optional<PublicKey> PublicKeyFromHex(std::string_view hex);

// Standard base64 with its padding; nullopt for characters outside the alphabet, a wrong
// length or bits left over.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

// Whether `signature` (base64 of 64 bytes) is the key's Ed25519 signature of `data`.
[[nodiscard]] bool VerifySignature(const PublicKey& key, std::span<const std::byte> data,
                                   std::string_view signature);

}  // namespace kw::update
