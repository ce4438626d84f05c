#include "engine/crypto/crc32.h"

#include <isa-l/crc.h>

namespace engine {
namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

const std::array<std::uint32_t, 256> kCrc32Table = MakeTable();

void RunningCrc32::Update(std::span<const std::uint8_t> bytes) noexcept {
  // ISA-L's folding CRC (carry-less multiply where the processor has it) works on the
  // complemented register, as zlib's does, and takes any length.
  if (bytes.empty()) return;
  reg_ = ~crc32_gzip_refl(~reg_, bytes.data(), bytes.size());
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) noexcept {
  RunningCrc32 crc;
  crc.Update(bytes);
  return crc.Value();
}

std::uint32_t Crc32(std::string_view bytes) noexcept {
  return Crc32({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace engine
