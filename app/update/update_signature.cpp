/*
 * Decodes hex keys and base64 text, and checks Ed25519 signatures through OpenSSL's EVP interface.
 * VerifySignature decodes the signature with DecodeBase64 and insists on 64 bytes. It then builds
 * a raw Ed25519 public key and verifies in one call; any failure along the way is a plain false.
 */
#include "app/update/update_signature.h"

#include <openssl/evp.h>

#include <memory>

namespace kw::update {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::optional<PublicKey> PublicKeyFromHex(std::string_view hex) {
  if (hex.size() != 2 * kPublicKeySize) return std::nullopt;
  PublicKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = HexDigit(hex[2 * i]);
    const int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return key;
}

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // At most two '=' count as padding; a third is treated as a digit and rejected below.
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  const std::string_view digits = text.substr(0, text.size() - padding);
  std::vector<std::uint8_t> out;
  out.reserve(digits.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : digits) {
    const int value = Base64Digit(c);
    if (value < 0) return std::nullopt;
    // Bits gather six at a time and each full byte is emitted. For "TWE=", the digits give 18
    // bits: two bytes plus two leftover bits, which must be zero.
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  // A canonical encoding leaves no set bits behind (and at most four of them).
  if (bits != 0 || count >= 6) return std::nullopt;
  return out;
}

bool VerifySignature(const PublicKey& key, std::span<const std::byte> data,
                     std::string_view signature) {
  const std::optional<std::vector<std::uint8_t>> raw = DecodeBase64(signature);
  // Ed25519 signatures are exactly 64 bytes, so any other length is refused before OpenSSL is
  // called.
  if (!raw || raw->size() != kSignatureSize) return false;
  const std::unique_ptr<EVP_PKEY, KeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  if (!pkey || !context) return false;
  // The digest arguments are null because Ed25519 works on the whole message, which
  // EVP_DigestVerify then checks in a single call.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    return false;
  }
  // Only a return of 1 means valid; 0 and negative errors both give false. The unique_ptr deleters
  // free the key and the context on every return path.
  return EVP_DigestVerify(context.get(), raw->data(), raw->size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

}  // namespace kw::update
