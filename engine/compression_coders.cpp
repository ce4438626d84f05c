#include "engine/compression_coders.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/compression.h"

namespace engine {
namespace {

std::size_t DeflateOutputSize(std::size_t n) {
  const std::size_t size = n + n / 10 + 12;
  return (size + 255) / 256 * 256;
}

[[noreturn]] void Fail(int code) { throw ECompressionError(code); }

// zlib in raw mode: window bits -15, memory level 8, default strategy.
class ZlibDeflater final : public Deflater {
 public:
  ZlibDeflater(int level, std::size_t blockSize) : out_(DeflateOutputSize(blockSize)) {
    const int rc = deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (rc < 0) Fail(rc);
  }
  ~ZlibDeflater() override {
    if (!ended_) deflateEnd(&z_);
  }
  ZlibDeflater(const ZlibDeflater&) = delete;
  ZlibDeflater& operator=(const ZlibDeflater&) = delete;

  bool Block(std::span<const std::uint8_t> block, bool last, const DeflateSink& sink) override {
    z_.next_in = const_cast<Bytef*>(block.data());
    z_.avail_in = static_cast<uInt>(block.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      z_.next_out = out_.data();
      z_.avail_out = static_cast<uInt>(out_.size());
      const int rc = deflate(&z_, flush);
      if (rc < 0 && rc != Z_BUF_ERROR) Fail(rc);
      if (!sink(std::span(out_).first(out_.size() - z_.avail_out))) return false;
      if (rc == Z_STREAM_END || rc == Z_BUF_ERROR) return true;
      if (flush == Z_SYNC_FLUSH && z_.avail_out != 0) return true;
    }
  }
  int End() override {
    ended_ = true;
    return deflateEnd(&z_);
  }

 private:
  z_stream z_{};
  bool ended_ = false;
  std::vector<std::uint8_t> out_;
};

// igzip, raw Deflate with the full 32 KiB window.
class IgzipDeflater final : public Deflater {
 public:
  // The level buffer and the output buffer are left uninitialised: igzip sets up the parts of
  // its level buffer it reads, and output is only ever read after igzip wrote it. Zeroing
  // them cost more than compressing a small file.
  IgzipDeflater(int level, std::size_t blockSize)
      : z_(std::make_unique<isal_zstream>()),
        levelBufSize_(LevelBufferSize(level)),
        levelBuf_(std::make_unique_for_overwrite<std::uint8_t[]>(levelBufSize_)),
        outSize_(DeflateOutputSize(blockSize)),
        out_(std::make_unique_for_overwrite<std::uint8_t[]>(outSize_)) {
    isal_deflate_init(z_.get());
    z_->level = static_cast<std::uint32_t>(level);
    z_->level_buf = levelBufSize_ == 0 ? nullptr : levelBuf_.get();
    z_->level_buf_size = static_cast<std::uint32_t>(levelBufSize_);
    z_->gzip_flag = IGZIP_DEFLATE;
    z_->hist_bits = 0;
  }

  bool Block(std::span<const std::uint8_t> block, bool last, const DeflateSink& sink) override {
    z_->next_in = const_cast<std::uint8_t*>(block.data());
    z_->avail_in = static_cast<std::uint32_t>(block.size());
    z_->end_of_stream = last ? 1 : 0;
    z_->flush = last ? NO_FLUSH : SYNC_FLUSH;
    for (;;) {
      z_->next_out = out_.get();
      z_->avail_out = static_cast<std::uint32_t>(outSize_);
      const std::uint32_t inBefore = z_->avail_in;
      const int rc = isal_deflate(z_.get());
      if (rc != COMP_OK) Fail(rc);
      const std::size_t produced = outSize_ - z_->avail_out;
      if (!sink(std::span(out_.get(), produced))) return false;
      // The stream is complete at ZSTATE_END; a sync flush is complete once all input is
      // taken and the output buffer kept room (igzip's documented test).
      if (last ? z_->internal_state.state == ZSTATE_END : z_->avail_in == 0 && z_->avail_out != 0) {
        return true;
      }
      // A call that neither takes input nor gives output would repeat forever.
      if (produced == 0 && z_->avail_in == inBefore) Fail(ISAL_INVALID_STATE);
    }
  }
  int End() override { return 0; }

 private:
  static std::size_t LevelBufferSize(int level) {
    switch (level) {
      case 1: return ISAL_DEF_LVL1_DEFAULT;
      case 2: return ISAL_DEF_LVL2_DEFAULT;
      case 3: return ISAL_DEF_LVL3_DEFAULT;
      default: return 0;
    }
  }

  std::unique_ptr<isal_zstream> z_;
  std::size_t levelBufSize_;
  std::unique_ptr<std::uint8_t[]> levelBuf_;
  std::size_t outSize_;
  std::unique_ptr<std::uint8_t[]> out_;
};

}  // namespace

DeflateCoder DeflateCoderFor(int mode) noexcept {
  return mode >= 1 && mode <= 3 ? DeflateCoder::kIgzip : DeflateCoder::kZlib;
}

int IgzipLevelFor(int mode) noexcept { return mode >= 1 && mode <= 3 ? mode : 0; }

std::unique_ptr<Deflater> MakeDeflater(int mode, std::size_t blockSize) {
  if (DeflateCoderFor(mode) == DeflateCoder::kIgzip) {
    return std::make_unique<IgzipDeflater>(IgzipLevelFor(mode), blockSize);
  }
  return std::make_unique<ZlibDeflater>(mode, blockSize);
}

struct Inflater::State {
  inflate_state s;  // isal_inflate_init sets what is read; the window is written before use
};

// Not zeroed: clearing the 85 KiB state cost more than inflating a small member.
Inflater::Inflater() : state_(std::make_unique_for_overwrite<State>()) {
  isal_inflate_init(&state_->s);
  state_->s.crc_flag = ISAL_DEFLATE;
  state_->s.hist_bits = 0;
}

Inflater::~Inflater() = default;

void Inflater::SetInput(std::span<const std::uint8_t> input) noexcept {
  state_->s.next_in = const_cast<std::uint8_t*>(input.data());
  state_->s.avail_in = static_cast<std::uint32_t>(input.size());
}

Inflater::StepResult Inflater::Step(std::span<std::uint8_t> out, std::size_t& produced) noexcept {
  inflate_state& s = state_->s;
  s.next_out = out.data();
  s.avail_out = static_cast<std::uint32_t>(out.size());
  const std::uint32_t inBefore = s.avail_in;
  const int rc = isal_inflate(&s);
  produced = out.size() - s.avail_out;
  // Raw Deflate never asks for a dictionary; a stream that does is not ours to decode.
  if (rc < 0 || rc == ISAL_NEED_DICT) return StepResult::kCorrupt;
  if (s.block_state == ISAL_BLOCK_FINISH) return StepResult::kFinished;
  if (s.avail_out == 0) return StepResult::kAgain;
  if (s.avail_in == 0) return StepResult::kMore;
  // Input left and room for output: again if the call moved, else it never will.
  return produced != 0 || s.avail_in != inBefore ? StepResult::kAgain : StepResult::kCorrupt;
}

}  // namespace engine
