#pragma once
// The test of an archive on several threads. Worker threads, each reading the archive through
// a stream of its own, test the members ahead of the member loop; the loop, on the caller's
// thread, takes a member a worker found sound and tests every other one itself as before, so
// the events, the failures reported and their order are those of one thread. A worker only
// ever says "sound": anything else it met (a damaged or odd member, another password, a
// cipher it does not run) the loop tests again and reports itself.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/dir_item.h"
#include "engine/zip_records.h"
#include "platform/file_system.h"

namespace engine {

class ByteStream;

// Does a local header agree with the member's directory entry: the same name bytes, method,
// encryption and descriptor flags, and (without a descriptor) the same CRC and sizes?
bool LocalHeaderAgrees(const LocalHeader& lh, const std::vector<std::uint8_t>& nameAndExtra,
                       const TDirItem& m);

class TestAheadWorkers {
 public:
  // What a worker needs of one member, taken on the caller's thread.
  struct Member {
    std::shared_ptr<const TDirItem> item;  // shared: the loop copies a record it changes
    std::uint64_t nextOffset = 0;          // where the next member or the directory begins
    bool sharesHeader = false;             // another entry names the same local header
  };

  // members in the loop's order; passwordBytes as the member loop would use them. With
  // keepData the workers keep what a sound member decodes to (members small enough only, a
  // few at a time), for extraction to write instead of decoding again.
  TestAheadWorkers(std::string archivePath, platform::FileSystem& fs, std::uint64_t archiveSize,
               std::uint64_t directoryOffset, std::string passwordBytes,
               std::vector<Member> members, int workers, bool keepData = false);
  ~TestAheadWorkers();  // stops the workers and wipes the password
  TestAheadWorkers(const TestAheadWorkers&) = delete;
  TestAheadWorkers& operator=(const TestAheadWorkers&) = delete;

  const std::string& PasswordBytes() const noexcept { return password_; }

  // The loop has come to member k: true when a worker tested it and found it sound. False
  // when the loop is to test it itself (nobody had taken it yet, or a worker did not find
  // it sound; asked again, as when the loop retries a member, the same answer); waits while
  // a worker is on it, testing later members through `archive` (the loop's own stream)
  // meanwhile.
  bool SoundAhead(std::size_t k, ByteStream& archive);
  // With keepData, after SoundAhead(k) said true: member k's uncompressed bytes, verified
  // (CRC and authentication), handed out once. What members before k kept is dropped.
  std::vector<std::uint8_t> TakeData(std::size_t k);

 private:
  enum : std::uint8_t { kOpen, kTaken, kLoop, kSound, kNotSound };  // kTaken: by a worker
  void Work();
  // Decodes into `kept` when given, else discards what it decodes.
  bool Test(const Member& member, ByteStream& archive, std::vector<std::uint8_t>* kept) const;
  // Tests member k without the lock and records the answer under it.
  void TestAndRecord(std::size_t k, ByteStream* archive, std::unique_lock<std::mutex>& lock);
  std::size_t Window() const noexcept;

  const std::string path_;
  platform::FileSystem& fs_;
  const std::uint64_t archiveSize_;
  const std::uint64_t directoryOffset_;
  std::string password_;
  const std::vector<Member> members_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> state_;  // per member, under mutex_
  const bool keepData_;
  std::vector<std::vector<std::uint8_t>> data_;  // with keepData, per member, under mutex_
  std::size_t droppedTo_ = 0;  // data_ before it is released
  std::size_t next_ = 0;             // the first member nobody has taken
  std::size_t loopAt_ = 0;           // the member the loop is at
  bool stop_ = false;
  std::atomic<bool> stopping_ = false;  // stop_, read while a member is decoded
  std::vector<std::thread> threads_;
};

}  // namespace engine
