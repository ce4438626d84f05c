#pragma once
// New members' data compressed (and AES-encrypted) ahead on worker threads while the
// committing thread writes the members before them. Members are independent, so with
// several cores several are compressed at once; each one's bytes wait in memory until the
// commit reaches that member and writes them in order, so the archive's bytes are the same
// for any number of threads (AES salts aside, which are random in every run).
//
// Bounded: only files up to a size are prepared, and the files opened ahead (at most a
// number of them, at most a number of bytes in all) are the only ones whose data may wait
// in memory. Files are opened on the committing thread alone, the drive map and its folder
// listings are not shared with the workers. A worker only hands over a member it compressed
// completely; anything else (a read error, a file that changed size, a file too big) the
// commit compresses itself as it would without workers, so failures are reported as
// before, for the right file.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/compression.h"
#include "engine/za_stream.h"

namespace engine {

class CompressAheadWorkers {
 public:
  // A file about to be added, in the order the commits will reach it.
  struct File {
    std::string path;         // the source as the member will name it (SourceFileName)
    int level = 1;            // compression mode 0..9
    int method = kMethodDeflate;
  };
  struct Limits {
    std::size_t bytesInFlight = 64u << 20;  // source bytes of the files opened ahead
    std::size_t filesInFlight = 64;
    std::size_t largestFile = 16u << 20;    // bigger files are compressed by the commit
  };
  // The member's stored bytes (the AES header and trailer included) and how they came out.
  struct Prepared {
    std::vector<std::uint8_t> data;
    CompressResult result;
    std::uint64_t sourceSize = 0;
  };

  // `password` the ANSI bytes to encrypt with (empty: none), `aesKeyBits` 128, 192 or 256.
  // `workers` threads besides the committing one, at least 1. Files open through `fs`.
  CompressAheadWorkers(platform::FileSystem& fs, std::vector<File> files, std::string password,
                   int aesKeyBits, int workers, Limits limits);
  CompressAheadWorkers(platform::FileSystem& fs, std::vector<File> files, std::string password,
                   int aesKeyBits, int workers)
      : CompressAheadWorkers(fs, std::move(files), std::move(password), aesKeyBits, workers,
                         Limits{}) {}
  ~CompressAheadWorkers();  // stops the workers and drops what they made
  CompressAheadWorkers(const CompressAheadWorkers&) = delete;
  CompressAheadWorkers& operator=(const CompressAheadWorkers&) = delete;

  // The data of the next file named `path` (among the next few), compressed with `level`,
  // `method` and `password` and read to exactly `size` bytes; nothing when it was not
  // prepared or does not match (the caller compresses it itself). Files passed over are
  // dropped. Compresses the file on this thread when no worker has started it, waits when a
  // worker is at it. Called by the committing thread only.
  std::optional<Prepared> Take(const std::string& path, int level, int method,
                               const std::string& password, std::uint64_t size);

  const std::string& Password() const noexcept { return password_; }
  int AesKeyBits() const noexcept { return aesKeyBits_; }

 private:
  enum class State : std::uint8_t {
    kPending,    // not opened yet
    kOpen,       // opened, waiting for a thread
    kWorking,
    kDone,
    kNotMade,    // too big, not opened, or a worker failed: the commit does it
    kGone,       // taken or passed over
  };
  // Small, as there is one per file of the build (100,000 and more): the path lives in
  // paths_.
  struct Job {
    std::uint64_t pathAt = 0;
    std::uint32_t pathLength = 0;
    std::uint8_t level = 1;
    std::uint8_t method = kMethodDeflate;
    State state = State::kPending;
    bool dropped = false;  // passed over while a worker had it
    std::uint64_t cost = 0;  // counted against the bytes in flight from opening to the end
    std::unique_ptr<FileStream> source;
    std::unique_ptr<Prepared> made;
  };
  std::string_view PathOf(const Job& job) const noexcept {
    return std::string_view(paths_).substr(job.pathAt, job.pathLength);
  }

  void Work();
  void OpenAhead();  // committing thread: opens files up to the limits
  bool Make(Job& job, Prepared& out) const;  // compresses without the lock
  void Finish(Job& job);  // under the lock: releases what the job held

  platform::FileSystem& fs_;
  std::string password_;
  const int aesKeyBits_;
  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string paths_;  // every file's path, one after the other
  std::vector<Job> jobs_;
  std::size_t cursor_ = 0;  // the first job not taken or passed over
  std::size_t opened_ = 0;  // the first job not opened yet
  std::size_t claimFrom_ = 0;  // no job before it waits for a worker
  std::uint64_t bytesInFlight_ = 0;
  std::size_t filesInFlight_ = 0;
  bool stop_ = false;
  std::atomic<bool> stopping_{false};  // stop_ for the compress loops, read without the lock
  std::vector<std::thread> workers_;
};

}  // namespace engine
