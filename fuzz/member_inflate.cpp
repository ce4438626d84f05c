// Raw Deflate data through the engine's reader (igzip), checked against zlib's inflate of the
// same bytes. The first byte picks the input piece size fed to the inflater directly, the
// second the output limit. Whatever zlib decodes completely the engine must decode to the
// same bytes (size and CRC-32) and stop at the limit exactly as it promises; on any input it
// must never crash, hang or write past the limit.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/compression.h"
#include "engine/compression_coders.h"

namespace {

constexpr std::uint64_t kOutputCap = 8u << 20;  // decoding beyond this proves nothing new

// Counts, and keeps zlib's CRC-32 of everything and of the first `mark` bytes.
class CrcSink final : public engine::TNullStream {
 public:
  explicit CrcSink(std::uint64_t mark = UINT64_MAX) : mark_(mark) {}
  void Write(std::span<const std::uint8_t> bytes) override {
    Add(bytes);
    TNullStream::Write(bytes);
  }
  void Add(std::span<const std::uint8_t> bytes) {
    if (size < mark_) {
      const auto head = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), mark_ - size));
      crcAtMark = static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(head)));
    }
    crc = static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
    size += bytes.size();
  }
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint32_t crcAtMark = 0;

 private:
  std::uint64_t mark_;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t piece = 1 + (data[0] & 63);
  const std::uint64_t limit = data[1] == 0 ? kOutputCap : std::uint64_t{data[1]} * 997;
  const std::span<const std::uint8_t> stream(data + 2, size - 2);

  // zlib's verdict, up to the cap.
  CrcSink reference(limit);
  bool zlibFinished = false;
  {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return 0;
    std::vector<std::uint8_t> out(65536);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    int rc = Z_OK;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      reference.Add(std::span(out).first(out.size() - z.avail_out));
    } while (rc == Z_OK && reference.size <= kOutputCap);
    zlibFinished = rc == Z_STREAM_END;
    inflateEnd(&z);
  }

  // The member reader, with the limit as the declared size.
  {
    engine::ByteViewStream in(stream);
    CrcSink out;
    engine::DecompressRequest request;
    request.dataLength = stream.size();
    request.outputLimit = limit;
    const auto result = engine::DecompressMemberData(request, in, out);
    Check(out.size <= limit && result.uncompressedSize == out.size && result.crc32 == out.crc);
    if (zlibFinished && reference.size <= limit) {
      Check(result.Decoded() && result.streamFinished);
      Check(out.size == reference.size && out.crc == reference.crc);
    } else if (zlibFinished) {
      // A valid stream longer than the limit: the reader stops exactly there.
      Check(result.status == engine::DecodeStatus::kLimitExceeded);
      Check(out.size == limit && out.crc == reference.crcAtMark);
    }
  }

  // The inflater itself, fed in small pieces, so that every state can straddle a boundary.
  {
    engine::Inflater inflater;
    CrcSink out;
    std::vector<std::uint8_t> buffer(4096 + piece);
    bool finished = false, corrupt = false;
    for (std::size_t at = 0; at < stream.size() && !finished && !corrupt && out.size <= kOutputCap;) {
      const std::size_t n = std::min(piece, stream.size() - at);
      inflater.SetInput(stream.subspan(at, n));
      at += n;
      for (;;) {
        std::size_t produced = 0;
        const auto step = inflater.Step(buffer, produced);
        out.Add(std::span(buffer).first(produced));
        if (step == engine::Inflater::StepResult::kFinished) finished = true;
        if (step == engine::Inflater::StepResult::kCorrupt) corrupt = true;
        if (step != engine::Inflater::StepResult::kAgain || out.size > kOutputCap) break;
      }
    }
    if (zlibFinished && reference.size <= kOutputCap) {
      Check(finished && out.size == reference.size && out.crc == reference.crc);
    }
  }
  return 0;
}
