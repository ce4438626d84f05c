#pragma once
// The one stream interface of the engine: the archive file, source and target files, the
// temporary tail file, memory (tests, fuzzing) and the discarding sink of the test operation
// all read and write through it, and the member data loop of compression.h takes it too.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace engine {

// A write the device could not take whole, and the caller gave up on it (a full disk whose
// OnDiskFull handler cancelled, a memory stream at its capacity). The member data loop turns
// it into a failed member; anywhere else it is an error like any other.
class WriteGivenUp : public std::runtime_error {
 public:
  WriteGivenUp() : std::runtime_error("Write to stream error") {}
};

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Fills the buffer, or as much of it as the stream holds: short only at the end. Every
  // implementation reads until full itself, so callers never loop.
  virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
  virtual void Write(std::span<const std::uint8_t> data) = 0;    // all or throw
  virtual void Seek(std::uint64_t position) = 0;
  virtual std::uint64_t Position() const = 0;
  virtual std::uint64_t Size() const = 0;
  virtual void Truncate(std::uint64_t size) = 0;
  virtual void Flush() {}
  virtual bool IsFile() const { return false; }

  // Reads exactly buffer.size() bytes; false (and a partial buffer) at the end.
  bool ReadExact(std::span<std::uint8_t> buffer);
};

class FileStream : public ByteStream {
 public:
  FileStream(std::string_view windowsPath, platform::OpenMode mode, platform::FileSystem& fs);
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  void Write(std::span<const std::uint8_t> data) override;
  void Seek(std::uint64_t position) override { file_.Seek(position); }
  std::uint64_t Position() const override { return file_.Position(); }
  std::uint64_t Size() const override { return file_.Size(); }
  void Truncate(std::uint64_t size) override { file_.Truncate(size); }
  void Flush() override { file_.Flush(); }
  bool IsFile() const override { return true; }
  void Close() { file_.Close(); }
  const std::string& Path() const noexcept { return path_; }

 private:
  std::string path_;
  platform::File file_;
};

class MemoryStream : public ByteStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  // Past the capacity it stores what fits and throws WriteGivenUp, as a full device would.
  void Write(std::span<const std::uint8_t> data) override;
  void Seek(std::uint64_t position) override { pos_ = position; }
  std::uint64_t Position() const override { return pos_; }
  std::uint64_t Size() const override { return data_.size(); }
  void Truncate(std::uint64_t size) override;
  const std::vector<std::uint8_t>& Bytes() const noexcept { return data_; }
  // Imitates a device that holds at most `bytes` bytes.
  void SetCapacity(std::size_t bytes) noexcept { capacity_ = bytes; }

 private:
  std::vector<std::uint8_t> data_;
  std::uint64_t pos_ = 0;
  std::size_t capacity_ = std::numeric_limits<std::size_t>::max();
};

// Reads bytes the caller keeps alive, without copying them; it cannot be written.
class ByteViewStream final : public ByteStream {
 public:
  explicit ByteViewStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  void Write(std::span<const std::uint8_t>) override { throw std::logic_error("ByteViewStream is read-only"); }
  void Seek(std::uint64_t position) override { pos_ = position; }
  std::uint64_t Position() const override { return pos_; }
  std::uint64_t Size() const override { return bytes_.size(); }
  void Truncate(std::uint64_t) override { throw std::logic_error("ByteViewStream is read-only"); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t pos_ = 0;
};

// Collects what is written into a caller's vector, in one allocation of the expected size:
// what workers decode or compress ahead waits in memory until its turn.
class AppendingSink final : public ByteStream {
 public:
  AppendingSink(std::vector<std::uint8_t>& bytes, std::size_t expected) : bytes_(bytes) {
    bytes_.clear();
    bytes_.reserve(expected);
  }
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  void Write(std::span<const std::uint8_t> data) override {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  void Seek(std::uint64_t) override { throw std::logic_error("AppendingSink only appends"); }
  std::uint64_t Position() const override { return bytes_.size(); }
  std::uint64_t Size() const override { return bytes_.size(); }
  void Truncate(std::uint64_t) override { throw std::logic_error("AppendingSink only appends"); }

 private:
  std::vector<std::uint8_t>& bytes_;
};

// Accepts and discards everything: the sink of the test operation.
class TNullStream : public ByteStream {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  void Write(std::span<const std::uint8_t> data) override {
    pos_ += data.size();
    if (pos_ > size_) size_ = pos_;
  }
  void Seek(std::uint64_t position) override { pos_ = position; }
  std::uint64_t Position() const override { return pos_; }
  std::uint64_t Size() const override { return size_; }
  void Truncate(std::uint64_t size) override { size_ = size; }

 private:
  std::uint64_t pos_ = 0, size_ = 0;
};

}  // namespace engine
