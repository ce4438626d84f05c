#include "engine/crypto/pbkdf2.h"

#include <algorithm>
#include <stdexcept>

#include "engine/crypto/hmac_sha1.h"

namespace engine {
namespace {

void StoreDigest(const Sha1::State& state, std::uint8_t* out) {
  for (std::size_t i = 0; i < Sha1::kDigestSize; ++i) {
    out[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
  }
}

}  // namespace

TPBKDF2::TPBKDF2(std::string_view password, std::span<const std::uint8_t> salt,
                 unsigned iterations)
    : password_(password), salt_(salt.begin(), salt.end()), iterations_(iterations) {
  if (iterations == 0) throw std::invalid_argument("PBKDF2 needs at least one iteration");
}

TPBKDF2::TPBKDF2(std::string_view password, std::size_t saltLength, unsigned iterations,
                 RandomSource& random)
    : TPBKDF2(password, MakeSalt(random, saltLength), iterations) {}

TPBKDF2::~TPBKDF2() {
  SecureWipe({reinterpret_cast<std::uint8_t*>(password_.data()), password_.size()});
}

std::vector<std::uint8_t> TPBKDF2::GetBytes(std::size_t count) const {
  const HmacSha1 keyed(
      {reinterpret_cast<const std::uint8_t*>(password_.data()), password_.size()});
  std::vector<std::uint8_t> out(count);
  // The output blocks are independent chains of `iterations_` hashes each. They advance
  // together, one iteration of every block in turn, so that the processor works on one
  // chain while the previous one's hash is still in flight (about twice the speed of one
  // chain after the other for the two blocks of an AES-128 key).
  const std::size_t blocks = (count + Sha1::kDigestSize - 1) / Sha1::kDigestSize;
  struct Chain {
    std::array<std::uint8_t, Sha1::kBlockSize> block{};  // u, padded as one 20-byte message
    Sha1::Digest t{};
  };
  std::vector<Chain> chains(blocks);
  constexpr std::uint32_t kBits = (Sha1::kBlockSize + Sha1::kDigestSize) * 8;
  for (std::size_t j = 0; j < blocks; ++j) {
    const auto index = static_cast<std::uint32_t>(j + 1);
    HmacSha1 first = keyed;
    first.Update(salt_);
    const std::uint8_t indexBytes[4] = {static_cast<std::uint8_t>(index >> 24),
                                        static_cast<std::uint8_t>(index >> 16),
                                        static_cast<std::uint8_t>(index >> 8),
                                        static_cast<std::uint8_t>(index)};
    first.Update(indexBytes);
    const Sha1::Digest u = first.Final();
    Chain& c = chains[j];
    c.t = u;
    std::copy(u.begin(), u.end(), c.block.begin());
    c.block[Sha1::kDigestSize] = 0x80;
    c.block[62] = static_cast<std::uint8_t>(kBits >> 8);
    c.block[63] = static_cast<std::uint8_t>(kBits);
  }
  // Each later iteration hashes one 20-byte value: one padded block for the inner and one
  // for the outer hash, resumed from the keyed states.
  for (unsigned i = 1; i < iterations_; ++i) {
    std::size_t j = 0;
    for (; j + 1 < blocks; j += 2) {
      Chain& c1 = chains[j];
      Chain& c2 = chains[j + 1];
      Sha1::State s1 = keyed.InnerState(), s2 = s1;
      Sha1::CompressTwo(s1, c1.block.data(), s2, c2.block.data());
      StoreDigest(s1, c1.block.data());
      StoreDigest(s2, c2.block.data());
      s1 = keyed.OuterState();
      s2 = s1;
      Sha1::CompressTwo(s1, c1.block.data(), s2, c2.block.data());
      StoreDigest(s1, c1.block.data());
      StoreDigest(s2, c2.block.data());
      for (std::size_t k = 0; k < c1.t.size(); ++k) c1.t[k] ^= c1.block[k];
      for (std::size_t k = 0; k < c2.t.size(); ++k) c2.t[k] ^= c2.block[k];
    }
    for (; j < blocks; ++j) {
      Chain& c = chains[j];
      Sha1::State state = keyed.InnerState();
      Sha1::Compress(state, c.block.data(), 1);
      StoreDigest(state, c.block.data());
      state = keyed.OuterState();
      Sha1::Compress(state, c.block.data(), 1);
      StoreDigest(state, c.block.data());
      for (std::size_t k = 0; k < c.t.size(); ++k) c.t[k] ^= c.block[k];
    }
  }
  for (std::size_t j = 0; j < blocks; ++j) {
    const std::size_t at = j * Sha1::kDigestSize;
    const std::size_t take = std::min(Sha1::kDigestSize, count - at);
    std::copy_n(chains[j].t.begin(), take, out.begin() + static_cast<std::ptrdiff_t>(at));
    SecureWipe(chains[j].t);
    SecureWipe(chains[j].block);
  }
  return out;
}

}  // namespace engine
