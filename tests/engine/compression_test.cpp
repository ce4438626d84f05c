// The Deflate glue over both coders (igzip for the fast modes, zlib above them): block
// cutting and flushes, raw framing, both inflaters, stored copy, the read side's statuses,
// limits, cancellation and short writes.
#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/compression.h"
#include "engine/compression_coders.h"
#include "engine/crypto/crc32.h"
#include "test_support.h"

namespace engine::test {
namespace {

constexpr std::size_t kLevel1Block = 524288;

// Text-like bytes that compress well but not to nothing.
std::vector<std::uint8_t> Compressible(std::size_t n, std::uint64_t seed) {
  static constexpr std::string_view kWords[] = {"archiwum ", "kronika ", "rodzina ", "plik ",
                                                "zdjecie ", "osoba ", "1887 ", "Krakow "};
  FixedRandom random(seed);
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < n) {
    const auto word = kWords[random.Next() % 8];
    bytes.insert(bytes.end(), word.begin(), word.end());
  }
  bytes.resize(n);
  return bytes;
}

CompressResult Compress(std::span<const std::uint8_t> source, int level, int method,
                           std::vector<std::uint8_t>& out, DataProgress progress = {}) {
  ByteViewStream in(source);
  MemoryStream archive;
  CompressRequest request;
  request.level = level;
  request.method = method;
  request.sourceSize = source.size();
  request.progress = std::move(progress);
  const auto result = CompressMemberData(request, in, archive);
  out = archive.Bytes();
  return result;
}

// What zlib produces in raw mode for the same cutting: sync flush after every block but the
// last, finish on the last.
std::vector<std::uint8_t> ReferenceDeflate(std::span<const std::uint8_t> source, int level,
                                           std::size_t block) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<std::uint8_t> out(deflateBound(&z, source.size()) + 64 * (source.size() / block + 1));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  for (std::size_t at = 0; at < source.size(); at += block) {
    const std::size_t n = std::min(block, source.size() - at);
    z.next_in = const_cast<Bytef*>(source.data() + at);
    z.avail_in = static_cast<uInt>(n);
    const bool last = at + n == source.size();
    EXPECT_EQ(deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
  }
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// Raw inflate of the whole stored data; `finished` tells whether the final block was seen.
std::vector<std::uint8_t> RawInflate(std::span<const std::uint8_t> data, bool& finished) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buffer(65536);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  do {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer.begin(), buffer.end() - z.avail_out);
  } while (rc == Z_OK);
  finished = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

TEST(Compression, BlockSizeByLevel) {
  const std::size_t expected[] = {1048576, 524288,  524288,  524288,  1048576,
                                  1048576, 1048576, 1572864, 1572864, 1572864};
  for (int level = 0; level <= 9; ++level) EXPECT_EQ(CompressionBlockSize(level), expected[level]) << level;
}

// A member's source made on the fly from a repeating table, so that a 2 GiB source needs
// neither a file nor memory. The random table is longer than Deflate's 32 KiB window, so it
// stays incompressible however often it repeats.
class PatternSource final : public ByteStream {
 public:
  enum class Kind { kText, kRandom, kRepetitive, kZeros };
  PatternSource(Kind kind, std::uint64_t size) : table_(Table(kind)), size_(size) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - at_));
    for (std::size_t done = 0; done < n;) {
      const std::size_t from = static_cast<std::size_t>(at_ % table_.size());
      const std::size_t piece = std::min(n - done, table_.size() - from);
      std::copy_n(table_.begin() + static_cast<std::ptrdiff_t>(from), piece, buffer.begin() + static_cast<std::ptrdiff_t>(done));
      done += piece;
      at_ += piece;
    }
    return n;
  }
  void Write(std::span<const std::uint8_t>) override { throw std::logic_error("read-only"); }
  void Seek(std::uint64_t position) override { at_ = position; }
  std::uint64_t Position() const override { return at_; }
  std::uint64_t Size() const override { return size_; }
  void Truncate(std::uint64_t) override { throw std::logic_error("read-only"); }

 private:
  static std::vector<std::uint8_t> Table(Kind kind) {
    switch (kind) {
      case Kind::kText: return Compressible(65521, 11);
      case Kind::kRandom: return RandomBytes(1048583, 12);
      case Kind::kRepetitive: return Bytes("Kronika rodziny Nowakow, 1887. ");
      case Kind::kZeros: break;
    }
    return std::vector<std::uint8_t>(1 << 20, 0);
  }
  std::vector<std::uint8_t> table_;
  std::uint64_t size_;
  std::uint64_t at_ = 0;
};

// zlib's own CRC-32, independent of the engine's.
std::uint32_t ZlibCrc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Counts what it is given and keeps zlib's CRC-32 of it.
class CrcSink final : public TNullStream {
 public:
  void Write(std::span<const std::uint8_t> bytes) override {
    crc = ZlibCrc(crc, bytes);
    size += bytes.size();
    TNullStream::Write(bytes);
  }
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

struct Digest {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  bool finished = false;  // the final Deflate block was seen with no input left over
};

Digest SourceDigest(PatternSource& source) {
  CrcSink sink;
  std::vector<std::uint8_t> buffer(1 << 20);
  source.Seek(0);
  while (const std::size_t n = source.Read(buffer)) sink.Write(std::span(buffer).first(n));
  source.Seek(0);
  return {sink.size, sink.crc, true};
}

// zlib's raw inflate of the whole stored data, the independent reader.
Digest ZlibInflateDigest(std::span<const std::uint8_t> data) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  CrcSink sink;
  std::vector<std::uint8_t> buffer(1 << 20);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  do {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    rc = inflate(&z, Z_NO_FLUSH);
    sink.Write(std::span(buffer).first(buffer.size() - z.avail_out));
  } while (rc == Z_OK);
  inflateEnd(&z);
  return {sink.size, sink.crc, rc == Z_STREAM_END && z.avail_in == 0};
}

// The engine's reader (igzip) over the same data.
Digest EngineInflateDigest(std::span<const std::uint8_t> data, std::uint32_t& engineCrc) {
  ByteViewStream in(data);
  CrcSink sink;
  DecompressRequest request;
  request.dataLength = data.size();
  const auto result = DecompressMemberData(request, in, sink);
  EXPECT_TRUE(result.Decoded()) << DecodeStatusMessage(result.status);
  EXPECT_EQ(result.uncompressedSize, sink.size);
  EXPECT_EQ(result.storedBytesRead, data.size());
  engineCrc = result.crc32;
  return {sink.size, sink.crc, result.streamFinished};
}

struct SourceRow {
  const char* name;
  PatternSource::Kind kind;
  std::uint64_t size;
  std::vector<int> modes;
};

// Modes 1-3 are written by igzip, 4-9 by zlib; both are read back by both inflaters.
const std::vector<int> kAllCoders = {1, 2, 3, 6, 9};

class SourceTable : public ::testing::TestWithParam<SourceRow> {};

INSTANTIATE_TEST_SUITE_P(
    Write, SourceTable,
    ::testing::Values(
        SourceRow{"empty", PatternSource::Kind::kText, 0, kAllCoders},
        SourceRow{"one_byte", PatternSource::Kind::kText, 1, kAllCoders},
        SourceRow{"one_fast_block", PatternSource::Kind::kText, kLevel1Block, kAllCoders},
        SourceRow{"one_fast_block_and_a_byte", PatternSource::Kind::kText, kLevel1Block + 1, kAllCoders},
        SourceRow{"incompressible", PatternSource::Kind::kRandom, 3 * 1048576 + 17, kAllCoders},
        SourceRow{"highly_repetitive", PatternSource::Kind::kRepetitive, 5 * 1048576 + 3, kAllCoders},
        // Past 2^31: every count and offset must be 64-bit; memory stays that of one block.
        // Those counts live in the loop both coders share, so the fast mode (the one the
        // build uses) carries it; zlib would add 6-9 s of processor time for nothing new.
        SourceRow{"sparse_2GiB", PatternSource::Kind::kZeros, 2ull << 30, {1}}),
    [](const ::testing::TestParamInfo<SourceRow>& row) { return std::string(row.param.name); });

// Every mode: the blocks are cut by the mode's size with progress before each, every block
// but the last ends in a sync-flush marker (an empty stored block, 00 00 FF FF), the last
// finishes the stream, and the data inflates to the source with zlib's raw inflate and with
// the engine's reader. zlib's modes give zlib's bytes exactly.
TEST_P(SourceTable, InflatesToTheSourceWithBothInflaters) {
  const auto& row = GetParam();
  PatternSource source(row.kind, row.size);
  const Digest expected = SourceDigest(source);
  for (const int mode : row.modes) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    source.Seek(0);
    MemoryStream archive;
    std::vector<std::uint64_t> reported;
    std::vector<std::size_t> blockStarts;
    CompressRequest request;
    request.level = mode;
    request.sourceSize = row.size;
    request.progress = [&](std::uint64_t done, bool&) {
      reported.push_back(done);
      blockStarts.push_back(archive.Bytes().size());
    };
    const auto result = CompressMemberData(request, source, archive);
    const auto& stored = archive.Bytes();
    EXPECT_TRUE(result.Complete());
    EXPECT_EQ(result.method, row.size == 0 ? kMethodStored : kMethodDeflate);
    EXPECT_EQ(result.uncompressedSize, row.size);
    EXPECT_EQ(result.compressedSize, stored.size());
    EXPECT_EQ(result.crc32, expected.crc);
    if (row.size == 0) {
      EXPECT_TRUE(stored.empty());
      continue;
    }

    const std::uint64_t block = CompressionBlockSize(mode);
    std::vector<std::uint64_t> starts;
    for (std::uint64_t at = 0; at < row.size; at += block) starts.push_back(at);
    EXPECT_EQ(reported, starts);
    ASSERT_FALSE(blockStarts.empty());
    EXPECT_EQ(blockStarts.front(), 0u);
    for (std::size_t i = 1; i < blockStarts.size(); ++i) {
      ASSERT_GE(blockStarts[i], 4u);
      ASSERT_EQ(ToHex(std::span(stored).subspan(blockStarts[i] - 4, 4)), "0000ffff") << "block " << i;
    }
    if (row.kind == PatternSource::Kind::kRandom) {
      EXPECT_LT(stored.size(), row.size + row.size / 100) << "incompressible data grew";
    } else {
      EXPECT_LT(stored.size(), row.size / 2 + 64) << "compressible data did not shrink";
    }

    const Digest byZlib = ZlibInflateDigest(stored);
    EXPECT_EQ(byZlib.size, expected.size);
    EXPECT_EQ(byZlib.crc, expected.crc);
    EXPECT_TRUE(byZlib.finished);
    std::uint32_t engineCrc = 0;
    const Digest byEngine = EngineInflateDigest(stored, engineCrc);
    EXPECT_EQ(byEngine.size, expected.size);
    EXPECT_EQ(byEngine.crc, expected.crc);
    EXPECT_EQ(engineCrc, expected.crc);
    EXPECT_TRUE(byEngine.finished);

    if (DeflateCoderFor(mode) == DeflateCoder::kZlib && row.size < (64u << 20)) {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(row.size));
      source.Seek(0);
      ASSERT_EQ(source.Read(bytes), bytes.size());
      EXPECT_EQ(stored, ReferenceDeflate(bytes, mode, block));
    }
  }
}

// Cancel before the second block, with either coder: the data stops at the first block's sync
// flush, byte for byte what an uncancelled run wrote up to there, and what it holds inflates
// to exactly the first block. A cancel before the first block writes nothing.
TEST(Compression, CancelLeavesOnlyTheFirstBlock) {
  const auto source = Compressible(kLevel1Block * 3, 5);
  for (const int mode : {1, 3, 6}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const std::size_t block = CompressionBlockSize(mode);
    std::vector<std::uint8_t> whole;
    ASSERT_TRUE(Compress(source, mode, kMethodDeflate, whole).Complete());

    std::vector<std::uint64_t> reported;
    std::vector<std::uint8_t> stored;
    const auto result = Compress(source, mode, kMethodDeflate, stored, [&](std::uint64_t done, bool& cancel) {
      reported.push_back(done);
      cancel = done != 0;
    });
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.Complete());
    EXPECT_EQ(reported, (std::vector<std::uint64_t>{0, block}));
    EXPECT_EQ(result.compressedSize, stored.size());
    EXPECT_EQ(result.uncompressedSize, block);
    ASSERT_GE(stored.size(), 4u);
    EXPECT_EQ(ToHex(std::span(stored).last(4)), "0000ffff");
    ASSERT_LE(stored.size(), whole.size());
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), whole.begin()));
    bool finished = true;
    const std::vector<std::uint8_t> first(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(block));
    EXPECT_EQ(RawInflate(stored, finished), first);
    EXPECT_FALSE(finished);

    std::vector<std::uint8_t> none;
    const auto before = Compress(source, mode, kMethodDeflate, none, [](std::uint64_t, bool& cancel) { cancel = true; });
    EXPECT_TRUE(before.cancelled);
    EXPECT_EQ(before.uncompressedSize, 0u);
    EXPECT_TRUE(none.empty());
  }
}

TEST(Compression, StoredMemberIsTheSourceWithItsCrc) {
  const auto source = RandomBytes(200000, 4);
  std::vector<std::uint8_t> stored;
  const auto result = Compress(source, 0, kMethodStored, stored);
  EXPECT_EQ(result.method, kMethodStored);
  EXPECT_EQ(stored, source);
  EXPECT_EQ(result.crc32, Crc32(source));

  // Read back in pieces of at most 65,535 bytes.
  std::vector<std::uint64_t> reported;
  ByteViewStream in(stored);
  MemoryStream out;
  DecompressRequest request;
  request.method = kMethodStored;
  request.dataLength = stored.size();
  request.progress = [&](std::uint64_t done, bool&) { reported.push_back(done); };
  const auto back = DecompressMemberData(request, in, out);
  EXPECT_TRUE(back.Decoded());
  EXPECT_EQ(out.Bytes(), source);
  EXPECT_EQ(reported, (std::vector<std::uint64_t>{65535, 131070, 196605, 200000}));
}

TEST(Compression, EmptySourceIsStoredWithCrcZero) {
  std::vector<std::uint8_t> stored;
  const auto result = Compress({}, 6, kMethodDeflate, stored);
  EXPECT_EQ(result.method, kMethodStored);
  EXPECT_TRUE(stored.empty());
  EXPECT_EQ(result.crc32, 0u);
  EXPECT_TRUE(result.Complete());
}

TEST(Compression, ArgumentsOutsideTheirRange) {
  std::vector<std::uint8_t> stored;
  const auto source = RandomBytes(10, 1);
  try {
    Compress(source, 10, kMethodDeflate, stored);
    ADD_FAILURE() << "level 10 accepted";
  } catch (const ECompressionError& e) {
    EXPECT_STREQ(e.what(), "error -2");
    EXPECT_EQ(e.Code(), Z_STREAM_ERROR);
  }
  EXPECT_THROW(Compress(source, 1, 12, stored), std::invalid_argument);
}

// The read side's statuses and their messages.
struct DecodeRow {
  const char* name;
  int method;
  std::vector<std::uint8_t> data;
  std::uint64_t dataLength;  // may claim more than `data` holds
  std::uint64_t limit;
  DecodeStatus status;
  std::size_t written;  // kPartial: some prefix of the data, not checked
};

constexpr std::size_t kPartial = SIZE_MAX;

class DecodeStatuses : public ::testing::TestWithParam<DecodeRow> {};

std::vector<std::uint8_t> DeflatedHello() {
  const auto text = Bytes("hello hello hello hello");
  return ReferenceDeflate(text, 6, 1 << 20);
}

// "hello hello" deflated against the dictionary "hello ": its first match reaches back
// before the start of the data, which an inflater without that dictionary must refuse.
std::vector<std::uint8_t> DeflatedFromBeforeTheStart() {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  const auto dictionary = Bytes("hello ");
  deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
  auto text = Bytes("hello hello");
  std::vector<std::uint8_t> out(64);
  z.next_in = text.data();
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

std::vector<std::uint8_t> DeflatedHelloWithout(std::size_t lastBytes) {
  auto data = DeflatedHello();
  data.resize(data.size() - lastBytes);
  return data;
}

INSTANTIATE_TEST_SUITE_P(
    Read, DecodeStatuses,
    ::testing::Values(
        DecodeRow{"deflate64", 9, {1, 2, 3}, 3, UINT64_MAX, DecodeStatus::kDeflate64, 0},
        DecodeRow{"method12", 12, {1, 2, 3}, 3, UINT64_MAX, DecodeStatus::kUnsupportedMethod, 0},
        DecodeRow{"corrupt", 8, {0xFF, 0xFF, 0xFF, 0xFF}, 4, UINT64_MAX, DecodeStatus::kCorrupt, 0},
        DecodeRow{"distance_before_the_start", 8, DeflatedFromBeforeTheStart(),
                  DeflatedFromBeforeTheStart().size(), UINT64_MAX, DecodeStatus::kCorrupt, kPartial},
        DecodeRow{"deflate_over_limit", 8, DeflatedHello(), DeflatedHello().size(), 10,
                  DecodeStatus::kLimitExceeded, 10},
        DecodeRow{"deflate_at_limit", 8, DeflatedHello(), DeflatedHello().size(), 23,
                  DecodeStatus::kOk, 23},
        DecodeRow{"stored_over_limit", 0, std::vector<std::uint8_t>(100, 7), 100, 99,
                  DecodeStatus::kLimitExceeded, 99},
        DecodeRow{"stored_truncated", 0, std::vector<std::uint8_t>(100, 7), 150, UINT64_MAX,
                  DecodeStatus::kTruncated, 100},
        DecodeRow{"deflate_finished_before_declared_end", 8, DeflatedHello(),
                  DeflatedHello().size() + 5, UINT64_MAX, DecodeStatus::kOk, 23},
        DecodeRow{"deflate_truncated", 8, DeflatedHelloWithout(3), DeflatedHello().size(),
                  UINT64_MAX, DecodeStatus::kTruncated, kPartial},
        // An unfinished stream that simply runs out ends normally (size and CRC are the
        // caller's to check): the buffer error with no input left is not a failure.
        DecodeRow{"deflate_unfinished", 8,
                  DeflatedHelloWithout(3),
                  DeflatedHello().size() - 3, UINT64_MAX, DecodeStatus::kOk, kPartial}),
    [](const ::testing::TestParamInfo<DecodeRow>& row) { return std::string(row.param.name); });

TEST_P(DecodeStatuses, StatusAndBytesWritten) {
  const auto& row = GetParam();
  ByteViewStream in(row.data);
  MemoryStream out;
  DecompressRequest request;
  request.method = row.method;
  request.dataLength = row.dataLength;
  request.outputLimit = row.limit;
  const auto result = DecompressMemberData(request, in, out);
  EXPECT_EQ(result.status, row.status);
  if (row.written != kPartial) {
    EXPECT_EQ(out.Bytes().size(), row.written);
  }
  EXPECT_EQ(result.uncompressedSize, out.Bytes().size());
  EXPECT_EQ(result.crc32, Crc32(out.Bytes()));
}

TEST(Compression, DecodeMessages) {
  EXPECT_STREQ(DecodeStatusMessage(DecodeStatus::kDeflate64),
               "Deflate64 compression method is not supported");
  EXPECT_STREQ(DecodeStatusMessage(DecodeStatus::kUnsupportedMethod),
               "Invalid size or check sum of file or unsupported compression format");
  EXPECT_STREQ(DecodeStatusMessage(DecodeStatus::kCorrupt),
               "Invalid size or check sum of file or unsupported compression format");
}

TEST(Compression, ShortWriteEndsTheMemberAndIsNotCounted) {
  const auto source = RandomBytes(kLevel1Block * 2, 6);  // incompressible: blocks stay large
  ByteViewStream in(source);
  MemoryStream archive;
  archive.SetCapacity(kLevel1Block + 1000);
  CompressRequest request;
  request.sourceSize = source.size();
  const auto result = CompressMemberData(request, in, archive);
  EXPECT_TRUE(result.writeFailed);
  EXPECT_LT(result.compressedSize, archive.Bytes().size());

  ByteViewStream stored(source);
  MemoryStream small;
  small.SetCapacity(1000);
  DecompressRequest back;
  back.method = kMethodStored;
  back.dataLength = source.size();
  const auto decoded = DecompressMemberData(back, stored, small);
  EXPECT_EQ(decoded.status, DecodeStatus::kWriteFailed);
  EXPECT_EQ(decoded.uncompressedSize, 0u);  // the piece that did not fit whole is not counted
}

// A source that ends before its announced size: what was read is finished properly and the
// result says the read was short.
TEST(Compression, ShortReadFinishesWhatWasRead) {
  const auto source = Compressible(kLevel1Block + 300, 7);
  ByteViewStream in(source);
  MemoryStream archive;
  CompressRequest request;
  request.sourceSize = source.size() + 5000;
  const auto result = CompressMemberData(request, in, archive);
  EXPECT_TRUE(result.shortRead);
  EXPECT_EQ(result.uncompressedSize, source.size());
  EXPECT_EQ(result.crc32, Crc32(source));
  bool finished = false;
  EXPECT_EQ(RawInflate(archive.Bytes(), finished), source);
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace engine::test
