#pragma once
// The Deflate coders behind the member data loop: one raw Deflate stream per member, fed one
// block at a time. Modes 1-3 are written by igzip (ISA-L), modes 4-9 by zlib; every Deflate
// member is read by igzip's inflater. docs/ENGINE.md says why.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace engine {

enum class DeflateCoder { kZlib, kIgzip };

// The coder that writes a compression mode (1..9), and igzip's level for the modes it writes.
DeflateCoder DeflateCoderFor(int mode) noexcept;
int IgzipLevelFor(int mode) noexcept;

// Takes each piece of output as it is produced; returns false to stop the member's data.
using DeflateSink = std::function<bool(std::span<std::uint8_t>)>;

class Deflater {
 public:
  virtual ~Deflater() = default;
  // Compresses one block. Ends with a sync flush (an empty stored block, 00 00 FF FF) unless
  // `last`, which ends the stream instead. Throws ECompressionError ("error " + the coder's
  // code) on a coder failure; returns false when the sink refused a piece.
  virtual bool Block(std::span<const std::uint8_t> block, bool last, const DeflateSink& sink) = 0;
  // Releases the stream; the coder's result code (zlib: negative for an unfinished stream).
  virtual int End() = 0;
};

// A raw Deflate stream (no zlib header, no Adler-32) for mode 1..9, blocks up to `blockSize`.
std::unique_ptr<Deflater> MakeDeflater(int mode, std::size_t blockSize);

// igzip's raw inflate with the engine's buffers.
class Inflater {
 public:
  enum class StepResult {
    kMore,      // the input is used up and the output buffer had room: give more input
    kAgain,     // output is pending or input is left: call again
    kFinished,  // the final block ended
    kCorrupt,   // the data cannot be decoded
  };
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Hands the next stored bytes over; they must stay alive until Step has used them up.
  void SetInput(std::span<const std::uint8_t> input) noexcept;
  // Decodes into `out`; `produced` is the number of bytes written there.
  StepResult Step(std::span<std::uint8_t> out, std::size_t& produced) noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace engine
