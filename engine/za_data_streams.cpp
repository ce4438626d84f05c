/*
 * Wraps other streams: two readers cap how many bytes pass from an inner stream, and a writer
 * retries a write after a disk-full error.
 */
#include "engine/za_data_streams.h"

#include <algorithm>

#include "platform/win_error.h"

namespace engine {

std::size_t TZASourceAdapter::Read(std::span<std::uint8_t> buffer) {
  if (done_ >= size_) return 0;
  // Reads at most the bytes left of size_, and counts only what the source actually returned.
  auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - done_));
  const std::size_t got = s_.Read(buffer.first(want));
  done_ += got;
  return got;
}

std::size_t TZALimitedReader::Read(std::span<std::uint8_t> buffer) {
  if (left_ == 0) return 0;
  auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left_));
  const std::size_t got = s_.Read(buffer.first(want));
  left_ -= got;
  return got;
}

std::size_t TZADiskFullWriter::Write(std::span<const std::uint8_t> bytes) {
  const std::uint64_t start = s_.Position();
  for (;;) {
    try {
      s_.Write(bytes);
      return bytes.size();
    } catch (const platform::OsError& e) {
      // On disk full, diskFull_ decides: true gives up with 0 written; otherwise the stream is
      // rewound to where this write began and the whole buffer is written again.
      if (e.WinErrorCode() != platform::kErrorDiskFull) throw;
      if (diskFull_()) return 0;
      s_.Seek(start);
    }
  }
}

}  // namespace engine
