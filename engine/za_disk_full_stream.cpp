/*
 * Retries a write the device refuses as full from its start position, until diskFull gives up or
 * throws.
 */
#include "engine/za_disk_full_stream.h"

#include "platform/win_error.h"

namespace engine {

void DiskFullStream::Write(std::span<const std::uint8_t> data) {
  const std::uint64_t start = s_.Position();
  for (;;) {
    try {
      s_.Write(data);
      return;
    } catch (const platform::OsError& e) {
      if (e.WinErrorCode() != platform::kErrorDiskFull) throw;
      if (diskFull_()) throw WriteGivenUp();
      // Rewinds so the retried block overwrites any part already written.
      s_.Seek(start);
    }
  }
}

}  // namespace engine
