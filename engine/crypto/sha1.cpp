/*
 * Computes SHA-1 digests, either incrementally through Update and Final or in one call through
 * Hash. Each path ends in Compress or CompressTwo, which pick the SHA instruction path on x86 when
 * UseShaInstructions allows it and otherwise run the portable rounds. The object holds the
 * chaining state, a 64-byte buffer for a partial block, and the total byte count. Update and Final
 * find the fill level of the buffer from that count. HMAC and PBKDF2 can call Compress directly on
 * saved states and continue through Resume.
 */
#include "engine/crypto/sha1.h"

#include <algorithm>
#include <cstring>

#include "engine/crypto/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KW_SHA_NI 1
#endif

namespace engine {
namespace {

// n must be between 1 and 31; a shift by 32 is undefined. It is only called with 1, 5 and 30.
constexpr std::uint32_t Rol(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

std::uint32_t LoadBig(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

// The schedule keeps only 16 words in a ring. For i >= 16, slots (i+13)&15, (i+8)&15, (i+2)&15 and
// i&15 hold W[i-3], W[i-8], W[i-14] and W[i-16]. For example, i=16 reads w[13]^w[8]^w[2]^w[0] and
// overwrites w[0], which is no longer needed.
void CompressPortable(Sha1::State& state, const std::uint8_t* data, std::size_t blocks) {
  for (; blocks != 0; --blocks, data += Sha1::kBlockSize) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBig(data + 4 * i);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
      std::uint32_t wi = 0;
      if (i < 16) {
        wi = w[i];
      } else {
        wi = Rol(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
        w[i & 15] = wi;
      }
      std::uint32_t f = 0, k = 0;
      if (i < 20) {
        // This is the choose function (b ? c : d) written with one AND.
        f = d ^ (b & (c ^ d));
        k = 0x5A827999u;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1u;
      } else if (i < 60) {
        // This is the majority of b, c and d.
        f = (b & c) | (d & (b | c));
        k = 0x8F1BBCDCu;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6u;
      }
      const std::uint32_t t = Rol(a, 5) + f + e + k + wi;
      e = d;
      d = c;
      c = Rol(b, 30);
      b = a;
      a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

#ifdef KW_SHA_NI
// The target attribute lets these functions use the SHA intrinsics without enabling them for the
// whole build. They are only reached after the runtime check in Compress and CompressTwo.
#define KW_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Four rounds of group G (rounds 4G..4G+3) with the message schedule interleaved; m[G % 4]
// holds words 4G..4G+3 when the group starts.
template <int G>
KW_SHA_TARGET inline __attribute__((always_inline)) void ShaGroup(__m128i& abcd, __m128i& e0,
                                                                  __m128i& e1, __m128i* m) {
  // Each group of five covers twenty rounds, so G/5 is the round function and constant index, from
  // 0 to 3.
  constexpr int f = G / 5;
  // Group 0 has no earlier abcd to derive E from, so the initial E, already in the top lane of e0,
  // is added to the quad directly.
  if constexpr (G == 0) {
    e0 = _mm_add_epi32(e0, m[0]);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, f);
  } else if constexpr (G % 2 == 0) {
    e0 = _mm_sha1nexte_epu32(e0, m[G % 4]);
    e1 = abcd;
    if constexpr (G >= 3 && G <= 18) m[(G + 1) % 4] = _mm_sha1msg2_epu32(m[(G + 1) % 4], m[G % 4]);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, f);
  } else {
    // Odd and even groups swap e0 and e1. One holds the abcd saved before the rounds, from which
    // sha1nexte derives the next E, while the other feeds the rounds.
    e1 = _mm_sha1nexte_epu32(e1, m[G % 4]);
    e0 = abcd;
    if constexpr (G >= 3 && G <= 18) m[(G + 1) % 4] = _mm_sha1msg2_epu32(m[(G + 1) % 4], m[G % 4]);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, f);
  }
  // Quad Q (from 4 to 19) is built in slot Q % 4 across groups Q-3 (msg1), Q-2 (XOR) and Q-1
  // (msg2), then consumed by group Q. The G bounds on these three steps follow from that, and no
  // quad past 19 is prepared.
  if constexpr (G >= 1 && G <= 16) m[(G + 3) % 4] = _mm_sha1msg1_epu32(m[(G + 3) % 4], m[G % 4]);
  if constexpr (G >= 2 && G <= 17) m[(G + 2) % 4] = _mm_xor_si128(m[(G + 2) % 4], m[G % 4]);
}

template <int... G>
KW_SHA_TARGET inline __attribute__((always_inline)) void ShaGroups(
    __m128i& abcd, __m128i& e0, __m128i& e1, __m128i* m, const std::uint8_t* data,
    const __m128i& mask, std::integer_sequence<int, G...>) {
  // Groups 0-3 load the block's four message quads first.
  ((G < 4 ? (void)(m[G] = _mm_shuffle_epi8(
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * G)), mask))
          : (void)0,
    ShaGroup<G>(abcd, e0, e1, m)),
   ...);
}

KW_SHA_TARGET void CompressShaNi(Sha1::State& state, const std::uint8_t* data,
                                 std::size_t blocks) {
  // Reverses all 16 bytes, so each big-endian message word becomes a native lane and word 4G sits
  // in the highest lane.
  const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data())),
                                   0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks != 0; --blocks, data += Sha1::kBlockSize) {
    const __m128i abcdSaved = abcd;
    const __m128i e0Saved = e0;
    __m128i e1;
    __m128i m[4];
    ShaGroups(abcd, e0, e1, m, data, mask, std::make_integer_sequence<int, 20>{});
    // After group 19, e0 holds the abcd from before the last four rounds. sha1nexte turns its A,
    // rotated by 30, into the final E and adds the E saved at the block start.
    e0 = _mm_sha1nexte_epu32(e0, e0Saved);
    abcd = _mm_add_epi32(abcd, abcdSaved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), _mm_shuffle_epi32(abcd, 0x1B));
  // E lives in lane 3, the top lane.
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

template <int... G>
KW_SHA_TARGET inline __attribute__((always_inline)) void ShaGroupsTwo(
    __m128i& a1, __m128i& e01, __m128i& e11, __m128i* m1, const std::uint8_t* d1, __m128i& a2,
    __m128i& e02, __m128i& e12, __m128i* m2, const std::uint8_t* d2, const __m128i& mask,
    std::integer_sequence<int, G...>) {
  ((G < 4 ? (void)(m1[G] = _mm_shuffle_epi8(
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(d1 + 16 * G)), mask),
                   m2[G] = _mm_shuffle_epi8(
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(d2 + 16 * G)), mask))
          : (void)0,
    ShaGroup<G>(a1, e01, e11, m1), ShaGroup<G>(a2, e02, e12, m2)),
   ...);
}

// Two independent one-block compressions in one stream of instructions, so that the rounds
// of one fill the other's waits.
KW_SHA_TARGET void CompressTwoShaNi(Sha1::State& s1, const std::uint8_t* d1, Sha1::State& s2,
                                    const std::uint8_t* d2) {
  const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i a1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s1.data())), 0x1B);
  __m128i a2 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s2.data())), 0x1B);
  __m128i e01 = _mm_set_epi32(static_cast<int>(s1[4]), 0, 0, 0);
  __m128i e02 = _mm_set_epi32(static_cast<int>(s2[4]), 0, 0, 0);
  const __m128i a1Saved = a1, a2Saved = a2, e01Saved = e01, e02Saved = e02;
  __m128i e11, e12, m1[4], m2[4];
  ShaGroupsTwo(a1, e01, e11, m1, d1, a2, e02, e12, m2, d2, mask,
               std::make_integer_sequence<int, 20>{});
  e01 = _mm_sha1nexte_epu32(e01, e01Saved);
  e02 = _mm_sha1nexte_epu32(e02, e02Saved);
  a1 = _mm_add_epi32(a1, a1Saved);
  a2 = _mm_add_epi32(a2, a2Saved);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(s1.data()), _mm_shuffle_epi32(a1, 0x1B));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(s2.data()), _mm_shuffle_epi32(a2, 0x1B));
  s1[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e01, 3));
  s2[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e02, 3));
}
#endif

}  // namespace

void Sha1::CompressTwo(State& s1, const std::uint8_t* b1, State& s2,
                        const std::uint8_t* b2) noexcept {
#ifdef KW_SHA_NI
  if (UseShaInstructions()) {
    CompressTwoShaNi(s1, b1, s2, b2);
    return;
  }
#endif
  // The portable fallback does the two blocks one after the other; the results are the same.
  CompressPortable(s1, b1, 1);
  CompressPortable(s2, b2, 1);
}

void Sha1::Compress(State& state, const std::uint8_t* blocks, std::size_t blockCount) noexcept {
#ifdef KW_SHA_NI
  if (UseShaInstructions()) {
    CompressShaNi(state, blocks, blockCount);
    return;
  }
#endif
  CompressPortable(state, blocks, blockCount);
}

Sha1::Sha1() noexcept : state_(kInitialState) {}

// The buffer starts empty, so bytesHashed must be a multiple of 64. Otherwise Update and Final
// would take zero bytes from buffer_ as message. The count still matters for the length padding.
Sha1 Sha1::Resume(const State& state, std::uint64_t bytesHashed) noexcept {
  Sha1 sha;
  sha.state_ = state;
  sha.length_ = bytesHashed;
  return sha;
}

void Sha1::Update(std::span<const std::uint8_t> bytes) noexcept {
  // Example: 70 bytes hashed leaves 6 buffered. Updating with 100 copies 58, compresses the
  // buffer, finds no whole block in the remaining 42, and buffers them. The new length of 170
  // gives 170 % 64 = 42, which matches.
  std::size_t used = length_ % kBlockSize;
  length_ += bytes.size();
  if (used != 0) {
    const std::size_t take = std::min(bytes.size(), kBlockSize - used);
    std::memcpy(buffer_.data() + used, bytes.data(), take);
    bytes = bytes.subspan(take);
    // The block is still incomplete, including when the input is empty, so nothing is compressed
    // yet.
    if (used + take < kBlockSize) return;
    Compress(state_, buffer_.data(), 1);
  }
  const std::size_t whole = bytes.size() / kBlockSize;
  if (whole != 0) Compress(state_, bytes.data(), whole);
  bytes = bytes.subspan(whole * kBlockSize);
  if (!bytes.empty()) std::memcpy(buffer_.data(), bytes.data(), bytes.size());
}

void Sha1::Update(std::string_view bytes) noexcept {
  Update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

Sha1::Digest Sha1::Final() noexcept {
  // The length is appended in bits, big-endian, in the last 8 bytes of the final block.
  const std::uint64_t bits = length_ * 8;
  std::size_t used = length_ % kBlockSize;
  buffer_[used++] = 0x80;
  // The 0x80 marker leaves too little room for the 8-byte length, so the zero-padded block is
  // compressed and the length goes into an extra block. For example, 56 bytes hashed gives used 57
  // > 56, which needs two blocks, while 55 gives 56 and fits in one.
  if (used > kBlockSize - 8) {
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(used), buffer_.end(), 0);
    Compress(state_, buffer_.data(), 1);
    used = 0;
  }
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(used), buffer_.end() - 8, 0);
  for (int i = 0; i < 8; ++i) buffer_[kBlockSize - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  Compress(state_, buffer_.data(), 1);
  Digest digest{};
  for (std::size_t i = 0; i < kDigestSize; ++i) {
    // The state words are emitted big-endian, 4 bytes each.
    digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
  }
  *this = Sha1();
  return digest;
}

Sha1::Digest Sha1::Hash(std::span<const std::uint8_t> bytes) noexcept {
  Sha1 sha;
  sha.Update(bytes);
  return sha.Final();
}

Sha1::Digest Sha1::Hash(std::string_view bytes) noexcept {
  Sha1 sha;
  sha.Update(bytes);
  return sha.Final();
}

}  // namespace engine
