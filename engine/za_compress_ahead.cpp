/*
 * Compresses, and encrypts when a password is set, the files of a list on a pool of threads, ahead
 * of a committing thread that takes them in list order. The constructor packs every path into one
 * string and a small Job, opens the first files on its own thread and starts the workers. Workers
 * claim opened jobs and keep the result. Take finds the named job, drops those passed over,
 * compresses the named one itself or waits for it, then opens more. Job states, counters and the
 * cursor are shared under mutex_, with changed_ waking threads after each change; only Make runs
 * unlocked.
 */
#include "engine/za_compress_ahead.h"

#include <algorithm>
#include <stdexcept>

#include "engine/crypto/aes_crypto_transform.h"
#include "engine/crypto/member_cipher.h"

namespace engine {
namespace {

// Further than this past the cursor a name is not looked for: the commits follow the
// list, so a file missing from it is not among the next few.
constexpr std::size_t kLookAhead = 256;

}  // namespace

CompressAheadWorkers::CompressAheadWorkers(platform::FileSystem& fs, std::vector<File> files,
                                           std::string password, int aesKeyBits, int workers,
                                           Limits limits)
    : fs_(fs), password_(std::move(password)), aesKeyBits_(aesKeyBits), limits_(limits) {
  // Summing the path lengths first lets paths_ be reserved once, so appending every path below
  // does not reallocate it again and again.
  std::size_t total = 0;
  for (const File& f : files) total += f.path.size();
  paths_.reserve(total);
  jobs_.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    Job& job = jobs_[i];
    // Each job keeps an offset and a length into paths_ rather than its own string, which keeps
    // Job small; PathOf slices the path back out.
    job.pathAt = paths_.size();
    job.pathLength = static_cast<std::uint32_t>(files[i].path.size());
    paths_ += files[i].path;
    job.level = static_cast<std::uint8_t>(files[i].level);
    job.method = static_cast<std::uint8_t>(files[i].method);
  }
  // Frees the caller's list, since everything needed has been copied into jobs_ and paths_.
  files = {};
  {
    std::lock_guard lock(mutex_);
    // OpenAhead changes the shared counters and is always called with the mutex held, here too,
    // before any worker exists.
    OpenAhead();
  }
  workers = std::max(workers, 1);
  // Each worker runs Work until the destructor sets stop_; one is started even when zero or fewer
  // are asked for.
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

CompressAheadWorkers::~CompressAheadWorkers() {
  // stopping_ is set first, without the lock, so a Make already running sees it in its progress
  // callback and cancels; stop_ then ends the workers' waits.
  stopping_ = true;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // Every thread is joined before the members are destroyed, so no worker touches jobs_ after it
  // is gone.
  for (std::thread& t : workers_) t.join();
}

void CompressAheadWorkers::OpenAhead() {
  while (opened_ < jobs_.size()) {
    // Jobs the cursor has already passed are never opened: opened_ jumps to the cursor.
    if (opened_ < cursor_) {
      opened_ = cursor_;
      continue;
    }
    // Stops at the file-count limit; Finish frees a slot and the next Take calls OpenAhead again.
    if (filesInFlight_ >= limits_.filesInFlight) return;
    Job& job = jobs_[opened_];
    try {
      job.source = std::make_unique<FileStream>(PathOf(job), platform::OpenMode::kRead, fs_);
    } catch (...) {
      // The commit tries again and reports what it finds.
      job.source.reset();
    }
    const std::uint64_t size = job.source ? job.source->Size() : 0;
    // A file that could not be opened, or is over largestFile, is left for the commit and counts
    // against neither limit.
    if (!job.source || size > limits_.largestFile) {
      job.source.reset();
      job.state = State::kNotMade;
      ++opened_;
      continue;
    }
    // Deflate can grow incompressible data a little; AES adds its header and trailer.
    const std::uint64_t cost = size + size / 64 + 4096;
    // The first file in flight is admitted even when its cost alone is over the limit, so opening
    // never stalls. With the default limits, a 16 MiB file costs 16777216 + 262144 + 4096 =
    // 17043456 bytes; three fit in 67108864, and the fourth waits.
    if (filesInFlight_ > 0 && bytesInFlight_ + cost > limits_.bytesInFlight) {
      job.source.reset();  // opened again when there is room
      return;
    }
    // The cost stays on the job until Finish gives it back.
    job.cost = cost;
    bytesInFlight_ += cost;
    ++filesInFlight_;
    job.state = State::kOpen;
    ++opened_;
  }
}

// Only jobs counted in OpenAhead (cost nonzero) give back their bytes and file slot; cost is
// reset, so a second call changes nothing.
void CompressAheadWorkers::Finish(Job& job) {
  job.source.reset();
  if (job.cost != 0) {
    bytesInFlight_ -= job.cost;
    --filesInFlight_;
    job.cost = 0;
  }
}

// Returns true only when the whole source was compressed and the bytes read match the size seen
// now. A read failure, an exception or a file that changed size leaves the job to the commit.
bool CompressAheadWorkers::Make(Job& job, Prepared& out) const {
  try {
    ByteStream& source = *job.source;
    const std::uint64_t size = source.Size();
    std::optional<TAESCryptoTransform> transform;
    std::unique_ptr<MemberCipher> cipher;
    // An empty password means no encryption: cipher stays null and the request carries none.
    if (!password_.empty()) {
      transform.emplace(aesKeyBits_, job.method, 2);
      transform->SetTransformMode(kTransformEncryption);
      transform->SetPassword(password_);
      cipher = std::make_unique<AesMemberCipher>(*transform);
    }
    // job.cost, the estimate of the largest output, is passed to the sink.
    AppendingSink sink(out.data, static_cast<std::size_t>(job.cost));
    CompressRequest req;
    req.level = job.level;
    // Any method other than deflate is stored.
    req.method = job.method == kMethodDeflate ? kMethodDeflate : kMethodStored;
    req.sourceSize = size;
    req.cipher = cipher.get();
    req.progress = [this](std::uint64_t, bool& cancel) {
      // Read without the lock: a stale answer costs one block at most.
      if (stopping_.load(std::memory_order_relaxed)) cancel = true;
    };
    out.result = CompressMemberData(req, source, sink);
    out.sourceSize = size;
    if (!out.result.Complete() || out.result.uncompressedSize != size) return false;
    return true;
  } catch (...) {
    return false;  // the commit compresses it again and reports the failure
  }
}

// Each pass waits under the lock for an open job, marks it kWorking, compresses it unlocked, then
// publishes the result or releases the job.
void CompressAheadWorkers::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::size_t i = jobs_.size();
    changed_.wait(lock, [&] {
      if (stop_) return true;
      // claimFrom_ never falls behind the cursor and moves past each job that is neither pending
      // nor open, so later scans skip settled jobs.
      claimFrom_ = std::max(claimFrom_, cursor_);
      for (std::size_t k = claimFrom_; k < opened_; ++k) {
        if (jobs_[k].state == State::kOpen) {
          i = k;
          return true;
        }
        if (jobs_[k].state != State::kPending) claimFrom_ = k + 1;
      }
      return false;
    });
    if (stop_) return;
    Job& job = jobs_[i];
    job.state = State::kWorking;
    lock.unlock();
    auto made = std::make_unique<Prepared>();
    const bool ok = Make(job, *made);
    lock.lock();
    job.source.reset();
    // A job Take passed over while this worker had it becomes kGone. A failed one becomes
    // kNotMade, so Take returns nothing and the commit compresses it. Both return their bytes and
    // slot.
    if (job.dropped || !ok) {
      job.state = job.dropped ? State::kGone : State::kNotMade;
      Finish(job);
    } else {
      // A made result keeps its cost counted until Take hands it over, which bounds the memory
      // held by finished results.
      job.made = std::move(made);
      job.state = State::kDone;
    }
    changed_.notify_all();
  }
}

// Only the next kLookAhead jobs from the cursor are searched; when the path is not among them,
// nothing changes and nothing is returned.
std::optional<CompressAheadWorkers::Prepared> CompressAheadWorkers::Take(const std::string& path, int level,
                                                                 int method,
                                                                 const std::string& password,
                                                                 std::uint64_t size) {
  std::unique_lock lock(mutex_);
  const std::size_t end = std::min(jobs_.size(), cursor_ + kLookAhead);
  std::size_t found = end;
  for (std::size_t k = cursor_; k < end; ++k) {
    if (PathOf(jobs_[k]) == path) {
      found = k;
      break;
    }
  }
  if (found == end) return std::nullopt;
  // The files passed over were not added (vanished, refused): their work is dropped.
  for (std::size_t k = cursor_; k < found; ++k) {
    Job& job = jobs_[k];
    // A job a worker is compressing cannot be released here; dropped tells the worker to release
    // it when it is done.
    if (job.state == State::kWorking) {
      job.dropped = true;
    } else {
      job.made.reset();
      job.state = State::kGone;
      Finish(job);
    }
  }
  // Every job up to the found one is now behind the cursor and is never claimed again.
  cursor_ = found + 1;
  Job& job = jobs_[found];
  std::optional<Prepared> out;
  if (job.state == State::kOpen) {
    // No worker has reached it: this thread compresses it rather than wait.
    job.state = State::kWorking;
    lock.unlock();
    auto made = std::make_unique<Prepared>();
    const bool ok = Make(job, *made);
    lock.lock();
    if (ok) job.made = std::move(made);
    job.state = ok ? State::kDone : State::kNotMade;
  } else {
    // Waits only while a worker holds the job; a done, not-made or never-opened job returns at
    // once.
    changed_.wait(lock, [&] { return job.state != State::kWorking; });
  }
  // The result is used only if it was made with the same level, method and password and read to
  // the size the caller expects. For example, a file read as 1000 bytes here but seen as 1200 by
  // the caller is compressed again by the caller.
  if (job.state == State::kDone && job.level == level && job.method == method &&
      password == password_ && job.made->sourceSize == size) {
    out = std::move(*job.made);
  }
  // Used or not, the result and cost are released, and the room freed lets more files open.
  job.made.reset();
  job.state = State::kGone;
  Finish(job);
  OpenAhead();
  lock.unlock();
  // Wakes the workers for any jobs just opened.
  changed_.notify_all();
  return out;
}

}  // namespace engine
