#pragma once
// The engine's disk-full handling around a stream it writes member data to.
#include <cstdint>
#include <functional>

#include "engine/za_stream.h"

namespace engine {

// Forwards to `s`; a write the device refuses as full asks `diskFull` (which throws, or says
// to give up) and writes the block again from where it started. Giving up throws
// WriteGivenUp, which the member data loop takes as a failed member.
class DiskFullStream final : public ByteStream {
 public:
  // diskFull returns true when the write is to be given up.
  DiskFullStream(ByteStream& s, std::function<bool()> diskFull) : s_(s), diskFull_(std::move(diskFull)) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override { return s_.Read(buffer); }
  void Write(std::span<const std::uint8_t> data) override;
  void Seek(std::uint64_t position) override { s_.Seek(position); }
  std::uint64_t Position() const override { return s_.Position(); }
  std::uint64_t Size() const override { return s_.Size(); }
  void Truncate(std::uint64_t size) override { s_.Truncate(size); }
  void Flush() override { s_.Flush(); }
  bool IsFile() const override { return s_.IsFile(); }

 private:
  ByteStream& s_;
  std::function<bool()> diskFull_;
};

}  // namespace engine
