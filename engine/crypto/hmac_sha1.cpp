/*
 * Keys HMAC-SHA1 once by compressing the key block XORed with each pad into two saved SHA-1
 * states. Every message then resumes from those states, so Final can restart inner_ for the next
 * message and PBKDF2 can read the states directly.
 */
#include "engine/crypto/hmac_sha1.h"

#include <algorithm>

#include "engine/crypto/random_source.h"

namespace engine {

HmacSha1::HmacSha1(std::span<const std::uint8_t> key) noexcept {
  std::array<std::uint8_t, Sha1::kBlockSize> block{};
  // A key longer than one 64-byte block is replaced by its 20-byte SHA-1 digest; a shorter key is
  // zero-padded by the block's initialiser.
  if (key.size() > Sha1::kBlockSize) {
    const Sha1::Digest hashed = Sha1::Hash(key);
    std::copy(hashed.begin(), hashed.end(), block.begin());
  } else {
    std::copy(key.begin(), key.end(), block.begin());
  }
  for (auto& b : block) b ^= 0x36;
  innerState_ = Sha1::kInitialState;
  Sha1::Compress(innerState_, block.data(), 1);
  // XORing with 0x36 ^ 0x5C turns the inner pad block into the outer one in place.
  for (auto& b : block) b ^= 0x36 ^ 0x5C;
  outerState_ = Sha1::kInitialState;
  Sha1::Compress(outerState_, block.data(), 1);
  SecureWipe(block);
  inner_ = Sha1::Resume(innerState_, Sha1::kBlockSize);
}

HmacSha1::~HmacSha1() {
  SecureWipe({reinterpret_cast<std::uint8_t*>(innerState_.data()), sizeof innerState_});
  SecureWipe({reinterpret_cast<std::uint8_t*>(outerState_.data()), sizeof outerState_});
}

Sha1::Digest HmacSha1::Final() noexcept {
  const Sha1::Digest innerDigest = inner_.Final();
  Sha1 outer = Sha1::Resume(outerState_, Sha1::kBlockSize);
  outer.Update(innerDigest);
  // Restarts the inner hash from the keyed state so the same object authenticates the next
  // message.
  inner_ = Sha1::Resume(innerState_, Sha1::kBlockSize);
  return outer.Final();
}

Sha1::Digest HmacSha1::Compute(std::span<const std::uint8_t> key,
                                 std::span<const std::uint8_t> message) noexcept {
  HmacSha1 hmac(key);
  hmac.Update(message);
  return hmac.Final();
}

}  // namespace engine
