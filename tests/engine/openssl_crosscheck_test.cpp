// Our primitives against OpenSSL on random inputs, on both implementations.
#ifdef KW_HAVE_OPENSSL
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

#include "engine/crypto/hmac_sha1.h"
#include "engine/crypto/pbkdf2.h"
#include "engine/crypto/rijndael.h"
#include "engine/crypto/sha1.h"
#include "model/md5.h"
#include "test_support.h"

namespace engine::test {
namespace {

// Returns OpenSSL's one-shot EVP_Digest of the data as the reference value. The buffer starts at
// EVP_MAX_MD_SIZE and is cut to the length OpenSSL reports, so MD5 gives 16 bytes and SHA-1 gives
// 20. A failed call is recorded as a test failure without stopping the test.
std::vector<std::uint8_t> OpenSslDigest(const EVP_MD* md, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned length = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr), 1);
  out.resize(length);
  return out;
}

// Views the same bytes as characters without copying, for calls that take text such as Md5Digest
// and the TPBKDF2 password. The span must outlive the view.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(OpenSslCrossCheck, Sha1AndMd5) {
  FixedRandom lengths(1);
  for (int i = 0; i < 300; ++i) {
    // The first 200 inputs cover every length from 0 to 199, including empty input and each fill
    // of the last 64-byte block. The last 100 draw lengths below 100000 from a fixed seed, so any
    // failure repeats.
    const std::size_t n = i < 200 ? static_cast<std::size_t>(i) : lengths.Next() % 100000;
    const auto data = RandomBytes(n, 100 + i);
    // MD5 is checked once per input, outside the path loop; only SHA-1 runs on both
    // implementations.
    const auto md5 = kw::Md5Digest(AsText(data));
    EXPECT_EQ(ToHex(md5), ToHex(OpenSslDigest(EVP_md5(), data))) << n;
    for (const bool portable : kBothPaths) {
      // The guard lasts one loop pass, so Sha1::Hash runs once on the CPU's instructions (when
      // present) and once on the portable code.
      ScopedCryptoPath path(portable);
      EXPECT_EQ(ToHex(Sha1::Hash(data)), ToHex(OpenSslDigest(EVP_sha1(), data)))
          << PathName(portable) << " " << n;
    }
  }
}

TEST(OpenSslCrossCheck, HmacSha1) {
  FixedRandom sizes(2);
  for (int i = 0; i < 200; ++i) {
    // Keys run from 0 to 149 bytes, on both sides of SHA-1's 64-byte block, so HMAC's hashed-key
    // branch is covered as well as the padded-key one.
    const auto key = RandomBytes(sizes.Next() % 150, 200 + i);
    const auto data = RandomBytes(sizes.Next() % 5000, 400 + i);
    std::uint8_t expected[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    ASSERT_NE(HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(),
                   expected, &length),
              nullptr);
    for (const bool portable : kBothPaths) {
      ScopedCryptoPath path(portable);
      EXPECT_EQ(ToHex(HmacSha1::Compute(key, data)), ToHex(std::span(expected, length)))
          << PathName(portable) << " key " << key.size() << " data " << data.size();
    }
  }
}

TEST(OpenSslCrossCheck, Pbkdf2HmacSha1) {
  FixedRandom sizes(3);
  for (int i = 0; i < 40; ++i) {
    const auto password = RandomBytes(sizes.Next() % 80, 600 + i);
    const auto salt = RandomBytes(sizes.Next() % 20, 700 + i);
    // The +1 keeps iterations in 1..1200 and lengths in 1..70, so neither is ever zero. Lengths
    // above 20 need several HMAC-SHA1 blocks; for example, 70 bytes takes 4 blocks, with the last
    // one cut. The salt may be empty.
    const unsigned iterations = 1 + static_cast<unsigned>(sizes.Next() % 1200);
    const std::size_t length = 1 + sizes.Next() % 70;
    std::vector<std::uint8_t> expected(length);
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(password.data()),
                                     static_cast<int>(password.size()), salt.data(),
                                     static_cast<int>(salt.size()), static_cast<int>(iterations),
                                     static_cast<int>(length), expected.data()),
              1);
    for (const bool portable : kBothPaths) {
      ScopedCryptoPath path(portable);
      // The KDF is built inside the guard so that it uses the chosen implementation.
      const TPBKDF2 kdf(AsText(password), salt, iterations);
      EXPECT_EQ(ToHex(kdf.GetBytes(length)), ToHex(expected)) << PathName(portable) << " " << i;
    }
  }
}

// The counter stream: OpenSSL's AES (ECB) over our counter blocks - 1, 2, 3 ... as a
// little-endian integer in bytes 0-7 - XORed with the data, against EncryptBuffer in random
// cuts.
TEST(OpenSslCrossCheck, AesCounterStream) {
  FixedRandom sizes(4);
  for (int i = 0; i < 30; ++i) {
    // i % 3 cycles the key through 16, 24 and 32 bytes, covering AES-128, 192 and 256.
    const std::size_t keyBytes = 16 + 8 * (i % 3);
    const auto key = RandomBytes(keyBytes, 800 + i);
    const auto plain = RandomBytes(1 + sizes.Next() % 20000, 900 + i);
    // Rounds up to whole blocks: 33 bytes gives 3 blocks, and keystream bytes past the data are
    // ignored.
    const std::size_t blocks = (plain.size() + 15) / 16;
    std::vector<std::uint8_t> counters(blocks * 16, 0);
    for (std::size_t b = 0; b < blocks; ++b) {
      // Block b holds counter b + 1 little-endian in bytes 0-7, and bytes 8-15 stay zero. For
      // example, b = 255 holds 256, stored as 00 01 00 00 00 00 00 00.
      for (int k = 0; k < 8; ++k) counters[16 * b + k] = static_cast<std::uint8_t>((b + 1) >> (8 * k));
    }
    const EVP_CIPHER* ecb = keyBytes == 16 ? EVP_aes_128_ecb() : keyBytes == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, ecb, nullptr, key.data(), nullptr), 1);
    // With padding off, the ECB output is exactly as long as the counter input, which is a
    // multiple of 16.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::vector<std::uint8_t> keystream(counters.size());
    int written = 0;
    // ECB encrypts each counter block on its own, so this output is the counter-mode keystream.
    ASSERT_EQ(EVP_EncryptUpdate(ctx, keystream.data(), &written, counters.data(), static_cast<int>(counters.size())), 1);
    EVP_CIPHER_CTX_free(ctx);
    auto expected = plain;
    for (std::size_t k = 0; k < expected.size(); ++k) expected[k] ^= keystream[k];

    for (const bool portable : kBothPaths) {
      ScopedCryptoPath path(portable);
      auto data = plain;
      TCipher_Rijndael aes(key);
      // One cipher object takes cuts of 1 to 300 bytes, mostly not multiples of 16, so
      // EncryptBuffer has to carry its keystream position and counter from call to call to match.
      for (std::size_t at = 0; at < data.size();) {
        // The last cut is clamped to the bytes left.
        const std::size_t n = std::min<std::size_t>(1 + sizes.Next() % 300, data.size() - at);
        aes.EncryptBuffer(std::span(data).subspan(at, n));
        at += n;
      }
      EXPECT_EQ(data, expected) << PathName(portable) << " key " << keyBytes << " size " << plain.size();
    }
  }
}

}  // namespace
}  // namespace engine::test
#endif
