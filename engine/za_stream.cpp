/*
 * Implements the stream types. The file stream passes each call to its platform file. The memory
 * and view streams keep their own position and read through one shared copy helper. ReadExact
 * works on top of any implementation's Read, since each Read already reads until the buffer is
 * full.
 */
#include "engine/za_stream.h"

#include <algorithm>
#include <cstring>

namespace engine {
namespace {

// Copies what `from` holds after `position` into `to`, as much as fits; the bytes copied.
std::size_t CopyOut(std::span<const std::uint8_t> from, std::uint64_t position, std::span<std::uint8_t> to) {
  // A position at or past the end copies nothing, and Seek allows such a position.
  if (position >= from.size()) return 0;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(to.size(), from.size() - position));
  if (n != 0) std::memcpy(to.data(), from.data() + position, n);
  return n;
}

}  // namespace

bool ByteStream::ReadExact(std::span<std::uint8_t> buffer) {
  return Read(buffer) == buffer.size();
}

FileStream::FileStream(std::string_view windowsPath, platform::OpenMode mode,
                         platform::FileSystem& fs)
    : path_(windowsPath), file_(platform::File::Open(windowsPath, mode, fs)) {}

std::size_t FileStream::Read(std::span<std::uint8_t> buffer) {
  return file_.Read(std::as_writable_bytes(buffer));
}

void FileStream::Write(std::span<const std::uint8_t> data) { file_.Write(std::as_bytes(data)); }

std::size_t MemoryStream::Read(std::span<std::uint8_t> buffer) {
  const std::size_t n = CopyOut(data_, pos_, buffer);
  pos_ += n;
  return n;
}

void MemoryStream::Write(std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  // Room left below the capacity. For example, with capacity 10 and pos_ 8, a 5-byte write stores
  // 2 bytes and then throws.
  const std::size_t room = pos_ >= capacity_ ? 0 : static_cast<std::size_t>(capacity_ - pos_);
  const std::size_t n = std::min(data.size(), room);
  // Writing past the end grows the vector, and a seek beyond the end leaves zeros in the gap.
  if (pos_ + n > data_.size()) data_.resize(static_cast<std::size_t>(pos_ + n));
  if (n != 0) std::memcpy(data_.data() + pos_, data.data(), n);
  pos_ += n;
  if (n != data.size()) throw WriteGivenUp();
}

void MemoryStream::Truncate(std::uint64_t size) { data_.resize(size); }

std::size_t ByteViewStream::Read(std::span<std::uint8_t> buffer) {
  const std::size_t n = CopyOut(bytes_, pos_, buffer);
  pos_ += n;
  return n;
}

}  // namespace engine
