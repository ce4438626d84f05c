/*
 * Implements the ZIP application note's traditional cipher. Three keys evolve with every plain
 * byte, first from the password and then from the header and data. Each ciphertext byte depends on
 * all earlier plain bytes, so the 12-byte header must be made or checked before the member's data
 * goes through EncryptBuffer or DecryptBuffer on the same object.
 */
#include "engine/crypto/traditional_cipher.h"

#include "engine/crypto/crc32.h"

namespace engine {

TraditionalCipher::TraditionalCipher(std::string_view password) noexcept {
  for (const char c : password) UpdateKeys(static_cast<std::uint8_t>(c));
}

TraditionalCipher::~TraditionalCipher() {
  key0_ = key1_ = key2_ = 0;
  // The empty asm with a memory clobber keeps the compiler from dropping the zeroing stores of a
  // dying object.
  __asm__ __volatile__("" : : "r"(this) : "memory");
}

void TraditionalCipher::UpdateKeys(std::uint8_t plain) noexcept {
  key0_ = Crc32Step(key0_, plain);
  key1_ = (key1_ + (key0_ & 0xFFu)) * 134775813u + 1u;
  key2_ = Crc32Step(key2_, static_cast<std::uint8_t>(key1_ >> 24));
}

std::uint8_t TraditionalCipher::KeystreamByte() const noexcept {
  // Setting bit 1 makes t nonzero in its low bits, and only the low 16 bits of key2 take part.
  const std::uint32_t t = (key2_ | 2u) & 0xFFFFu;
  return static_cast<std::uint8_t>((t * (t ^ 1u)) >> 8);
}

void TraditionalCipher::EncryptBuffer(std::span<std::uint8_t> bytes) noexcept {
  for (auto& b : bytes) {
    const std::uint8_t plain = b;
    b = plain ^ KeystreamByte();
    UpdateKeys(plain);
  }
}

void TraditionalCipher::DecryptBuffer(std::span<std::uint8_t> bytes) noexcept {
  for (auto& b : bytes) {
    b ^= KeystreamByte();
    // b now holds the plain byte, so the keys follow the same sequence as in EncryptBuffer.
    UpdateKeys(b);
  }
}

TraditionalCipher::Header TraditionalCipher::MakeHeader(std::uint32_t crc32,
                                                               RandomSource& random) {
  Header header{};
  // Only bytes 0 to 9 are random; bytes 10 and 11 carry the CRC bits that CheckHeader compares.
  random.Fill(std::span<std::uint8_t>(header).first(10));
  header[10] = static_cast<std::uint8_t>(crc32 >> 16);
  header[11] = static_cast<std::uint8_t>(crc32 >> 24);
  EncryptBuffer(header);
  return header;
}

bool TraditionalCipher::CheckHeader(std::span<const std::uint8_t, kHeaderSize> header,
                                       std::uint8_t checkByte) noexcept {
  Header plain{};
  // The copy is decrypted, leaving the caller's header intact while the keys still advance over
  // all 12 bytes.
  std::copy(header.begin(), header.end(), plain.begin());
  DecryptBuffer(plain);
  return plain[11] == checkByte;
}

std::uint8_t TraditionalCipher::CheckByte(std::uint32_t crc32, std::uint16_t dosTime,
                                             bool hasDataDescriptor) noexcept {
  return hasDataDescriptor ? static_cast<std::uint8_t>(dosTime >> 8)
                           : static_cast<std::uint8_t>(crc32 >> 24);
}

}  // namespace engine
