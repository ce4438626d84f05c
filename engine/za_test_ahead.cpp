#include "engine/za_test_ahead.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "engine/compression.h"
#include "engine/crypto/aes_crypto_transform.h"
#include "engine/crypto/member_cipher.h"
#include "engine/za_stream.h"
#include "engine/zip_bytes.h"
#include "engine/zip_directory_io.h"
#include "engine/zip_records.h"

namespace engine {

namespace {
// How far the workers may run ahead of the loop: bounds the results waiting and what a
// cancel throws away.
constexpr std::size_t kWindow = 64;
// A larger member stays with the loop, which shows its progress and sees a cancel within it;
// the workers go on with the members behind it.
constexpr std::uint64_t kLoopTestsFrom = 4u << 20;
// Keeping what members decode to: a smaller window and smaller members, so that at most
// 16 × 2 MiB wait in memory.
constexpr std::size_t kKeepWindow = 16;
constexpr std::uint64_t kKeepUpTo = 2u << 20;

}  // namespace

TestAheadWorkers::TestAheadWorkers(std::string archivePath, platform::FileSystem& fs,
                                   std::uint64_t archiveSize, std::uint64_t directoryOffset,
                                   std::string passwordBytes, std::vector<Member> members,
                                   int workers, bool keepData)
    : path_(std::move(archivePath)),
      fs_(fs),
      archiveSize_(archiveSize),
      directoryOffset_(directoryOffset),
      password_(std::move(passwordBytes)),
      members_(std::move(members)),
      state_(members_.size(), kOpen),
      keepData_(keepData),
      data_(keepData ? members_.size() : 0) {
  for (std::size_t k = 0; k < members_.size(); ++k) {
    if (members_[k].item->CompressedSize64 >= kLoopTestsFrom ||
        (keepData_ && members_[k].item->UncompressedSize64 > kKeepUpTo)) {
      state_[k] = kLoop;
    }
  }
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

TestAheadWorkers::~TestAheadWorkers() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopping_ = true;
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
  std::fill(password_.begin(), password_.end(), '\0');
}

std::size_t TestAheadWorkers::Window() const noexcept { return keepData_ ? kKeepWindow : kWindow; }

void TestAheadWorkers::TestAndRecord(std::size_t k, ByteStream* archive,
                                 std::unique_lock<std::mutex>& lock) {
  state_[k] = kTaken;
  lock.unlock();
  std::vector<std::uint8_t> kept;
  bool sound = false;
  if (archive) {
    try {
      sound = Test(members_[k], *archive, keepData_ ? &kept : nullptr);
    } catch (...) {
      sound = false;  // the loop meets it again and reports it
    }
  }
  lock.lock();
  state_[k] = sound ? kSound : kNotSound;
  // A member the loop has passed meanwhile keeps nothing.
  if (sound && keepData_ && k >= droppedTo_) data_[k] = std::move(kept);
  changed_.notify_all();
}

std::vector<std::uint8_t> TestAheadWorkers::TakeData(std::size_t k) {
  std::lock_guard lock(mutex_);
  if (k >= data_.size()) return {};
  return std::move(data_[k]);
}

bool TestAheadWorkers::SoundAhead(std::size_t k, ByteStream& archive) {
  std::unique_lock lock(mutex_);
  if (k >= members_.size()) return false;
  loopAt_ = k;
  for (; keepData_ && droppedTo_ < k; ++droppedTo_) std::vector<std::uint8_t>().swap(data_[droppedTo_]);
  changed_.notify_all();  // the window moved on
  for (;;) {
    if (state_[k] == kSound || state_[k] == kNotSound || state_[k] == kLoop) {
      return state_[k] == kSound;
    }
    if (next_ <= k || state_[k] == kOpen) {
      // The loop tests this one itself; the workers go on behind it. (A member the loop
      // jumped over earlier is left open behind the workers.)
      next_ = std::max(next_, k + 1);
      state_[k] = kLoop;
      return false;
    }
    while (next_ < members_.size() && state_[next_] == kLoop) ++next_;
    if (next_ >= members_.size() || next_ >= loopAt_ + Window()) {
      changed_.wait(lock, [&] { return state_[k] != kTaken; });
      continue;
    }
    // A worker is on it: meanwhile this thread tests the next member as a worker would,
    // so both cores test.
    TestAndRecord(next_++, &archive, lock);
  }
}

void TestAheadWorkers::Work() {
  std::unique_ptr<FileStream> archive;
  try {
    archive = std::make_unique<FileStream>(path_, platform::OpenMode::kRead, fs_);
    // Another file under the same name is not the archive the loop reads.
    if (archive->Size() != archiveSize_) archive.reset();
  } catch (...) {
    archive.reset();
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] {
      return stop_ || next_ >= members_.size() || next_ < loopAt_ + Window();
    });
    while (next_ < members_.size() && state_[next_] == kLoop) ++next_;
    if (stop_ || next_ >= members_.size()) return;
    if (next_ >= loopAt_ + Window()) continue;
    TestAndRecord(next_++, archive.get(), lock);
  }
}

// The member loop's checks of one member, every one strict: a member that passes here
// would pass there.
bool TestAheadWorkers::Test(const Member& member, ByteStream& s, std::vector<std::uint8_t>* kept) const {
  const TDirItem& m = *member.item;
  if (m.IsFolder() || member.sharesHeader) return false;
  const std::uint64_t offset = m.LocalHeaderOffset64;
  const std::vector<std::uint8_t> lhBytes = ReadBytesAt(s, offset, kLocalHeaderSize);
  ByteReader lr(lhBytes);
  const auto lh = ReadLocalHeader(lr);
  if (!lh) return false;
  const std::size_t nameExtra = std::size_t{lh->nameLength} + lh->extraLength;
  const std::vector<std::uint8_t> nameAndExtra = ReadBytesAt(s, offset + kLocalHeaderSize, nameExtra);
  if (nameAndExtra.size() != nameExtra) return false;
  const std::uint64_t dataStart = offset + kLocalHeaderSize + nameExtra;
  const std::uint64_t compSize = m.CompressedSize64;
  if (dataStart + compSize > member.nextOffset) return false;
  if (!LocalHeaderAgrees(*lh, nameAndExtra, m)) return false;
  const std::uint64_t limit = std::min(std::max(directoryOffset_, dataStart), archiveSize_);
  if (dataStart > limit || compSize > limit - dataStart) return false;

  const bool aes = m.IsAes();
  if (m.Encrypted() && !aes) return false;  // the traditional cipher stays with the loop
  std::optional<TAESCryptoTransform> transform;
  std::unique_ptr<MemberCipher> cipher;
  std::uint64_t headerSize = 0, trailerSize = 0;
  if (aes) {
    const int keyBits = 64 * (m.AesStrength + 1);
    headerSize = static_cast<std::uint64_t>(keyBits / 16 + 2);
    trailerSize = 10;
    if (compSize < headerSize + trailerSize || password_.empty()) return false;
    s.Seek(dataStart);
    std::vector<std::uint8_t> header(static_cast<std::size_t>(headerSize));
    if (!s.ReadExact(header)) return false;
    transform.emplace(keyBits, m.ActualMethod, 2);
    transform->SetTransformMode(kTransformDecryption);
    if (!transform->ReadHeader(std::span<const std::uint8_t>(header)) ||
        !transform->CheckPassword(password_)) {
      return false;
    }
    cipher = std::make_unique<AesMemberCipher>(*transform);
  }
  const std::uint16_t method = m.ActualMethod;
  if (method != kMethodStored && method != kMethodDeflate) return false;
  const std::uint64_t dataLength = compSize - headerSize - trailerSize;
  s.Seek(dataStart + headerSize);
  TNullStream discard;
  std::optional<AppendingSink> keep;
  if (kept) keep.emplace(*kept, static_cast<std::size_t>(m.UncompressedSize64));
  ByteStream& sink = keep ? static_cast<ByteStream&>(*keep) : discard;
  DecompressRequest req;
  req.method = method;
  req.dataLength = dataLength;
  req.outputLimit = m.UncompressedSize64;
  req.cipher = cipher.get();
  req.progress = [this](std::uint64_t, bool& cancel) { cancel = stopping_.load(); };
  DecompressResult res;
  try {
    res = DecompressMemberData(req, s, sink);
  } catch (...) {
    return false;
  }
  if (!res.Decoded() || res.uncompressedSize != m.UncompressedSize64) return false;
  if (aes) {
    std::vector<std::uint8_t> code(10);
    s.Seek(dataStart + headerSize + dataLength);
    if (!s.ReadExact(code) || !transform->ReadAuthenticationCode(std::span<const std::uint8_t>(code)) ||
        transform->AuthenticationFailed()) {
      return false;
    }
    bool vendor1 = false;
    for (const ExtraField& f : m.Extras) {
      if (f.id == kExtraAes) {
        if (auto a = ParseAesExtra(f.data)) vendor1 = a->vendorVersion == 1;
      }
    }
    return !vendor1 || res.crc32 == m.Header.crc;
  }
  return res.crc32 == m.Header.crc;
}

}  // namespace engine
