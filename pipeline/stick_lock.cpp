/*
 * Takes the stick's lock file "~kw.lock" in the archive folder and writes into it the work, the
 * process and the start time. TakeStickLock retries every 100 ms while another run holds the lock,
 * logs the holder only when its text changes, and returns kStopped once the face asks to stop.
 * TryStickLock makes a single attempt. Holder text read back from the stick passes through
 * Printable before it reaches the log.
 */
#include "pipeline/stick_lock.h"

#include <chrono>
#include <thread>

#include "platform/date_time.h"
#include "platform/format.h"

namespace kw {
namespace {

std::string HolderText(std::string_view work) {
  return std::string(work) + " (" + platform::ThisProcessText() + ", od " +
         platform::FormatDateTime("hh:nn:ss", platform::Now(), platform::PolishFormatSettings()) +
         ")";
}

std::string LockPath(const KWPlus& model) { return model.ArchiveFolder() + kStickLockName; }

// What another holder wrote, fit for one line of the log (it comes from the stick).
std::string Printable(const std::string& text) {
  // The 200-byte cut comes before control bytes are dropped, so the result may be shorter; bytes
  // from 0x80 up stay.
  std::string line;
  for (char c : text.substr(0, 200)) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) line += c;
  }
  // Cut at 200 bytes: no half of a letter at the end.
  std::size_t lead = line.size();
  while (lead > 0 && (static_cast<unsigned char>(line[lead - 1]) & 0xC0) == 0x80) --lead;
  // Steps back over continuation bytes to the lead byte and drops the whole sequence when fewer
  // bytes follow than it announces. A line ending in a lone 0xC5 loses that byte.
  if (lead > 0 && static_cast<unsigned char>(line[lead - 1]) >= 0xC0) {
    const auto first = static_cast<unsigned char>(line[lead - 1]);
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    if (line.size() - (lead - 1) < length) line.resize(lead - 1);
  }
  return line.empty() ? "inny program" : line;
}

}  // namespace

StickLockResult TakeStickLock(const KWPlus& model, PipelineFace& face, std::string_view work,
                              platform::FileLock& lock) {
  const std::string holder = HolderText(work);
  std::string told;
  for (;;) {
    std::string other;
    switch (platform::TryLockFile(model.Fs(), LockPath(model), holder, lock, &other)) {
      case platform::LockAttempt::kTaken:
        return StickLockResult::kTaken;
      case platform::LockAttempt::kFailed:
        return StickLockResult::kFailed;
      case platform::LockAttempt::kBusy:
        break;
    }
    other = Printable(other);
    // told starts empty, so the first busy round always logs, and the same holder is not logged
    // twice in a row.
    if (other != told) {
      face.Log("Na tej pamięci lub dysku USB trwa inna operacja: " + other +
               ". Czekam na jej zakończenie...");
      face.Status("Czekanie na zakończenie innej operacji na pamięci lub dysku USB");
      told = other;
    }
    if (face.ShouldStop()) return StickLockResult::kStopped;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

platform::LockAttempt TryStickLock(const KWPlus& model, std::string_view work,
                                   platform::FileLock& lock, std::string* holder) {
  std::string other;
  const platform::LockAttempt attempt =
      platform::TryLockFile(model.Fs(), LockPath(model), HolderText(work), lock, &other);
  if (holder && attempt == platform::LockAttempt::kBusy) *holder = Printable(other);
  return attempt;
}

}  // namespace kw
