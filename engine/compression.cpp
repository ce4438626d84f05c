/*
 * Moves one member's data between a source and an archive stream. CompressMemberData reads the
 * source in level-sized blocks, keeps a running CRC-32, optionally deflates the blocks, passes
 * them through the member cipher and writes them via MemberWriter. DecompressMemberData reads the
 * stored bytes, decrypts them, inflates Deflate data and hands the output to DecodedWriter, which
 * enforces the declared size and keeps the CRC. Cancellation, given-up writes and short input
 * become flags or statuses, not exceptions, so the caller decides what a partial member means.
 */
#include "engine/compression.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/compression_coders.h"
#include "engine/crypto/crc32.h"

namespace engine {
namespace {

// Writes one piece of member data, counting only what was written whole.
class MemberWriter {
 public:
  explicit MemberWriter(ByteStream& archive, CompressResult& result) : archive_(archive), result_(result) {}
  // Empty pieces never reach the stream. Only WriteGivenUp is caught, and it becomes writeFailed
  // and false. compressedSize grows only after Write returned, so it counts the bytes the archive
  // really took.
  bool Put(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return true;
    try {
      archive_.Write(bytes);
    } catch (const WriteGivenUp&) {
      result_.writeFailed = true;
      return false;
    }
    result_.compressedSize += bytes.size();
    return true;
  }

 private:
  ByteStream& archive_;
  CompressResult& result_;
};

}  // namespace

// Level 2 gives 524288 and level 8 gives 1572864. Every other value, including 0, 4 to 6 and
// out-of-range levels, gets 1048576.
std::size_t CompressionBlockSize(int level) noexcept {
  if (level >= 1 && level <= 3) return 524288;
  if (level >= 7 && level <= 9) return 1572864;
  return 1048576;
}

// Four statuses share one message, so text alone cannot tell them apart. The return after the
// switch covers values outside the enumerators.
const char* DecodeStatusMessage(DecodeStatus status) noexcept {
  switch (status) {
    case DecodeStatus::kOk:
      return "";
    case DecodeStatus::kDeflate64:
      return "Deflate64 compression method is not supported";
    case DecodeStatus::kUnsupportedMethod:
    case DecodeStatus::kCorrupt:
    case DecodeStatus::kLimitExceeded:
    case DecodeStatus::kTruncated:
      return "Invalid size or check sum of file or unsupported compression format";
    case DecodeStatus::kCancelled:
      return "Cancelled";
    case DecodeStatus::kWriteFailed:
      return "Write to stream error";
  }
  return "";
}

CompressResult CompressMemberData(const CompressRequest& request, ByteStream& source, ByteStream& archive) {
  // zlib itself refuses such a level with Z_STREAM_ERROR; say so whatever the method.
  if (request.level < 0 || request.level > 9) throw ECompressionError(Z_STREAM_ERROR);
  if (request.method != kMethodStored && request.method != kMethodDeflate) {
    throw std::invalid_argument("CompressMemberData writes methods 0 and 8 only");
  }
  CompressResult result;
  // An empty source is stored whatever was asked, so no Deflater is made for it.
  result.method = request.sourceSize == 0 ? kMethodStored : request.method;
  MemberWriter writer(archive, result);
  // The buffer is the level's block size, shrunk to a smaller source and never below one byte.
  // Level 5 with a 1000-byte source gives a 1000-byte buffer, and an empty source a 1-byte one.
  const std::size_t blockSize = static_cast<std::size_t>(
      std::min<std::uint64_t>(CompressionBlockSize(request.level), std::max<std::uint64_t>(request.sourceSize, 1)));
  std::vector<std::uint8_t> in(blockSize);

  // The traditional header carries the CRC, so the source is read once before the data.
  std::uint32_t headerCrc = 0;
  MemberCipher* const cipher = request.cipher;
  if (cipher != nullptr && cipher->HeaderNeedsCrc()) {
    // The data pass must start where the pre-pass started. A short read stops the pre-pass, and
    // any difference between the passes shows as sourceChanged below.
    const std::uint64_t start = source.Position();
    RunningCrc32 pre;
    std::uint64_t seen = 0;
    while (seen < request.sourceSize) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, request.sourceSize - seen));
      const std::size_t got = source.Read(std::span(in).first(n));
      pre.Update(std::span(in).first(got));
      seen += got;
      if (got < n) break;
    }
    headerCrc = pre.Value();
    source.Seek(start);
  }
  // The cipher header precedes all data. A given-up write here ends the member with nothing else
  // written.
  if (cipher != nullptr && !writer.Put(cipher->MakeHeader(headerCrc))) return result;

  std::unique_ptr<Deflater> deflater;
  if (result.method == kMethodDeflate) deflater = MakeDeflater(request.level, blockSize);
  // Deflate output is encrypted in place in the deflater's buffer before it is written. A refused
  // write makes Block return false.
  const DeflateSink sink = [&](std::span<std::uint8_t> produced) {
    if (cipher != nullptr) cipher->EncryptBuffer(produced);
    return writer.Put(produced);
  };

  RunningCrc32 crc;
  std::uint64_t done = 0;
  while (done < request.sourceSize) {
    // Progress runs before each read, so a cancel leaves done at whole blocks already handled.
    if (request.progress) {
      bool cancel = false;
      request.progress(done, cancel);
      if (cancel) {
        result.cancelled = true;
        break;
      }
    }
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, request.sourceSize - done));
    const std::size_t got = source.Read(std::span(in).first(n));
    const auto block = std::span(in).first(got);
    // The CRC is taken before the stored branch encrypts the block in place, so it covers the
    // plain bytes.
    crc.Update(block);
    done += got;
    result.shortRead = got < n;
    // A short read also counts as last, so the Deflate stream is still finished. For example, 3
    // MiB read of a declared 10 MiB still yields a complete stream.
    const bool last = result.shortRead || done == request.sourceSize;

    if (result.method == kMethodStored) {
      if (cipher != nullptr) cipher->EncryptBuffer(block);
      if (!writer.Put(block)) break;
    } else if (!deflater->Block(block, last, sink)) {
      break;
    }
    if (result.shortRead) break;
  }
  result.uncompressedSize = done;
  result.crc32 = crc.Value();
  if (cipher != nullptr && cipher->HeaderNeedsCrc() && headerCrc != result.crc32) {
    result.sourceChanged = true;
  }

  // The trailer is skipped after a cancel or failed write, but still written after a short read.
  if (cipher != nullptr && !result.cancelled && !result.writeFailed) writer.Put(cipher->MakeTrailer());
  if (deflater) {
    const int rc = deflater->End();
    // An unfinished stream (cancel, full device) makes zlib complain; that is expected.
    if (rc < 0 && !result.cancelled && !result.writeFailed) {
      throw ECompressionError(rc);
    }
  }
  return result;
}

namespace {

// Hands decoded bytes to the destination, keeping the CRC and the declared-size limit.
class DecodedWriter {
 public:
  DecodedWriter(ByteStream& destination, std::uint64_t limit, DecompressResult& result)
      : destination_(destination), limit_(limit), result_(result) {}
  // Bytes past the limit are cut. With limit 10 and 8 written, a 5-byte piece writes 2 and returns
  // false with kLimitExceeded. uncompressedSize never passes limit_, so the subtraction cannot
  // wrap. The CRC covers only accepted bytes.
  bool Put(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return true;
    bool overLimit = false;
    if (bytes.size() > limit_ - result_.uncompressedSize) {
      bytes = bytes.first(static_cast<std::size_t>(limit_ - result_.uncompressedSize));
      overLimit = true;
    }
    if (!bytes.empty()) {
      try {
        destination_.Write(bytes);
      } catch (const WriteGivenUp&) {
        result_.status = DecodeStatus::kWriteFailed;
        return false;
      }
    }
    crc_.Update(bytes);
    result_.uncompressedSize += bytes.size();
    result_.crc32 = crc_.Value();
    if (overLimit) {
      result_.status = DecodeStatus::kLimitExceeded;
      return false;
    }
    return true;
  }

 private:
  ByteStream& destination_;
  std::uint64_t limit_;
  DecompressResult& result_;
  RunningCrc32 crc_;
};

bool ReportProgress(const DecompressRequest& request, DecompressResult& result) {
  if (!request.progress) return true;
  bool cancel = false;
  request.progress(result.storedBytesRead, cancel);
  if (cancel) result.status = DecodeStatus::kCancelled;
  return !cancel;
}

}  // namespace

DecompressResult DecompressMemberData(const DecompressRequest& request, ByteStream& archive,
                                         ByteStream& destination) {
  DecompressResult result;
  // Deflate64 is tested first so it gets its own message.
  if (request.method == kMethodDeflate64) {
    result.status = DecodeStatus::kDeflate64;
    return result;
  }
  if (request.method != kMethodStored && request.method != kMethodDeflate) {
    result.status = DecodeStatus::kUnsupportedMethod;
    return result;
  }
  DecodedWriter writer(destination, request.outputLimit, result);
  std::uint64_t remaining = request.dataLength;

  // Each piece is decrypted and written before the short-read check, so bytes the archive did hold
  // reach the destination ahead of kTruncated. A zero dataLength writes nothing and returns kOk.
  if (request.method == kMethodStored) {
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(
        std::min<std::uint64_t>(kStoredPieceSize, std::max<std::uint64_t>(remaining, 1))));
    while (remaining != 0) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), remaining));
      const std::size_t got = archive.Read(std::span(piece).first(n));
      const auto bytes = std::span(piece).first(got);
      result.storedBytesRead += got;
      remaining -= got;
      if (request.cipher != nullptr) request.cipher->DecryptBuffer(bytes);
      if (!writer.Put(bytes)) return result;
      if (got < n) {
        result.status = DecodeStatus::kTruncated;
        return result;
      }
      if (!ReportProgress(request, result)) return result;
    }
    return result;
  }

  Inflater inflater;
  // Neither buffer is zeroed (only the bytes read or produced are used); the output is sized
  // to the member, a byte beyond its declared size showing a member that is longer.
  const auto inSize = static_cast<std::size_t>(
      std::min<std::uint64_t>(kReadBlockSize, std::max<std::uint64_t>(remaining, 1)));
  const auto outSize = static_cast<std::size_t>(
      request.outputLimit < kReadBlockSize ? request.outputLimit + 1 : kReadBlockSize);
  const auto inBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(inSize);
  const auto outBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(outSize);
  const std::span<std::uint8_t> in(inBuffer.get(), inSize);
  const std::span<std::uint8_t> out(outBuffer.get(), outSize);
  // The loop stops at the final block even if stored bytes remain, so storedBytesRead can end
  // below dataLength.
  while (remaining != 0 && !result.streamFinished) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), remaining));
    const std::size_t got = archive.Read(std::span(in).first(n));
    result.storedBytesRead += got;
    remaining -= got;
    if (request.cipher != nullptr) request.cipher->DecryptBuffer(std::span(in).first(got));
    // `in` is refilled only after the inner loop left on kMore, when the inflater has used up the
    // previous input it points into.
    inflater.SetInput(std::span(in).first(got));
    // Until this piece is used up with room left in the output, or the final block ends. Data
    // that simply runs out before the final block ends the member normally: the caller checks
    // its size and CRC.
    for (;;) {
      std::size_t produced = 0;
      const Inflater::StepResult step = inflater.Step(out, produced);
      // Output is handed over before the step is judged, so bytes decoded ahead of a corrupt spot
      // still reach the destination.
      if (!writer.Put(std::span(out).first(produced))) return result;
      if (step == Inflater::StepResult::kCorrupt) {
        result.status = DecodeStatus::kCorrupt;
        return result;
      }
      if (step == Inflater::StepResult::kFinished) {
        result.streamFinished = true;
        break;
      }
      if (step == Inflater::StepResult::kMore) break;
    }
    // The archive ending early matters only while the stream still wants data.
    if (got < n && !result.streamFinished) {
      result.status = DecodeStatus::kTruncated;
      return result;
    }
    if (!ReportProgress(request, result)) return result;
  }
  return result;
}

}  // namespace engine
