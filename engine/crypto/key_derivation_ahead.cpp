/*
 * Runs two PBKDF2 producers, each with one mutex and one condition variable. KeyDerivationAhead
 * moves member entries through waiting, working, done and taken: its worker derives only within
 * window_ entries of cursor_, and the reader's Take moves cursor_ forward. SaltedKeysMaker keeps
 * up to depth_ fresh salt-and-key pairs queued. Every derivation runs with the mutex released, so
 * reader and worker derive different members at once. Each destructor sets stop_, wakes and joins
 * the worker, then wipes the keys and the password.
 */
#include "engine/crypto/key_derivation_ahead.h"

#include <algorithm>

#include "engine/crypto/aes_crypto_transform.h"
#include "engine/crypto/pbkdf2.h"
#include "engine/crypto/random_source.h"

namespace engine {

KeyDerivationAhead::KeyDerivationAhead(std::string password, std::vector<Member> members,
                                         std::size_t window)
    : password_(std::move(password)), members_(std::move(members)),
      window_(std::max<std::size_t>(window, 1)), entries_(members_.size()) {
  // Started in the body, after every member the worker reads has been constructed.
  worker_ = std::thread([this] { Work(); });
}

KeyDerivationAhead::~KeyDerivationAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // Joined before wiping, because the worker may still be storing into entries_.
  worker_.join();
  for (Entry& e : entries_) SecureWipe(e.derived);
  SecureWipe({reinterpret_cast<std::uint8_t*>(password_.data()), password_.size()});
}

std::size_t KeyDerivationAhead::NextWaiting(std::size_t from) const {
  // With cursor_ 5 and window 32, 10 members are searched over 5..9 and 100 members over 5..36.
  const std::size_t end = std::min(entries_.size(), cursor_ + window_);
  for (std::size_t i = from; i < end; ++i) {
    if (entries_[i].state == State::kWaiting) return i;
  }
  return std::string::npos;
}

std::vector<std::uint8_t> KeyDerivationAhead::Derive(std::size_t index) const {
  const Member& m = members_[index];
  const TPBKDF2 kdf(password_, m.salt, kAesKeyDerivationIterations);
  return kdf.GetBytes(m.derivedLength);
}

void KeyDerivationAhead::Store(std::size_t index, std::vector<std::uint8_t> derived) {
  // Kept even when the reader has passed it by: a member read out of order (or the reader
  // waiting for exactly this one) takes it later; the destructor wipes what nobody took.
  Entry& e = entries_[index];
  e.derived = std::move(derived);
  e.state = State::kDone;
}

void KeyDerivationAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::size_t next = std::string::npos;
    changed_.wait(lock, [&] {
      if (stop_) return true;
      next = NextWaiting(cursor_);
      return next != std::string::npos;
    });
    if (stop_) return;
    // Marked kWorking before unlocking so that Take does not derive the same member too.
    entries_[next].state = State::kWorking;
    lock.unlock();
    std::vector<std::uint8_t> derived = Derive(next);
    lock.lock();
    Store(next, std::move(derived));
    changed_.notify_all();
  }
}

std::optional<std::vector<std::uint8_t>> KeyDerivationAhead::Take(
    std::size_t index, std::string_view password, std::span<const std::uint8_t> salt) {
  // Checked before locking: password_ and members_ stay unchanged while the worker runs.
  if (index >= members_.size() || password != password_ ||
      !std::equal(salt.begin(), salt.end(), members_[index].salt.begin(),
                  members_[index].salt.end())) {
    return std::nullopt;
  }
  std::unique_lock lock(mutex_);
  // Members skipped on the way are no longer made.
  if (index >= cursor_) cursor_ = index;
  // A moved cursor shifts the window, so the worker is woken to look again.
  changed_.notify_all();
  for (;;) {
    Entry& e = entries_[index];
    switch (e.state) {
      case State::kDone: {
        std::vector<std::uint8_t> derived = std::move(e.derived);
        // Leaves a defined empty vector behind for the destructor's wipe.
        e.derived.clear();
        e.state = State::kTaken;
        cursor_ = std::max(cursor_, index + 1);
        changed_.notify_all();
        return derived;
      }
      case State::kTaken:
        return std::nullopt;  // asked again (a retry): the caller derives
      // Nobody has started it, so the reader derives it itself and hands it straight out as taken,
      // without storing it.
      case State::kWaiting: {
        e.state = State::kWorking;
        lock.unlock();
        std::vector<std::uint8_t> derived = Derive(index);
        lock.lock();
        entries_[index].state = State::kTaken;
        cursor_ = std::max(cursor_, index + 1);
        changed_.notify_all();
        return derived;
      }
      case State::kWorking: {
        // The worker is on it: derive a later member meanwhile rather than wait idle.
        const std::size_t later = NextWaiting(index + 1);
        if (later == std::string::npos) {
          // Nothing else to derive: sleep until the worker stores something, then check this
          // member's state again.
          changed_.wait(lock);
          continue;
        }
        entries_[later].state = State::kWorking;
        lock.unlock();
        std::vector<std::uint8_t> derived = Derive(later);
        lock.lock();
        Store(later, std::move(derived));
        changed_.notify_all();
        // Loops back to see whether the worker has finished this member in the meantime.
        continue;
      }
    }
  }
}

SaltedKeysMaker::SaltedKeysMaker(std::string password, int keyBytes, std::size_t depth)
    : password_(std::move(password)), keyBytes_(keyBytes), depth_(std::max<std::size_t>(depth, 1)) {
  worker_ = std::thread([this] { Work(); });
}

SaltedKeysMaker::~SaltedKeysMaker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  worker_.join();
  for (Keys& k : ready_) SecureWipe(k.derived);
  SecureWipe({reinterpret_cast<std::uint8_t*>(password_.data()), password_.size()});
}

void SaltedKeysMaker::Work() {
  const auto keyBytes = static_cast<std::size_t>(keyBytes_);
  std::unique_lock lock(mutex_);
  for (;;) {
    // Refills only while fewer than depth_ are ready; Take's notify wakes it after it removes one.
    changed_.wait(lock, [&] { return stop_ || ready_.size() < depth_; });
    if (stop_) return;
    lock.unlock();
    Keys keys;
    // Salt is half the key length: a 32-byte key gets a 16-byte salt and 2 × 32 + 2 = 66 derived
    // bytes.
    keys.salt = MakeSalt(SystemRandom(), keyBytes / 2);
    keys.derived = TPBKDF2(password_, keys.salt, kAesKeyDerivationIterations)
                       .GetBytes(2 * keyBytes + TAESCryptoTransform::kVerifierSize);
    lock.lock();
    ready_.push_back(std::move(keys));
  }
}

std::optional<SaltedKeysMaker::Keys> SaltedKeysMaker::Take() {
  std::lock_guard lock(mutex_);
  if (ready_.empty()) return std::nullopt;
  Keys keys = std::move(ready_.front());
  // Removing from the front keeps ready_ oldest first.
  ready_.erase(ready_.begin());
  changed_.notify_all();
  return keys;
}

}  // namespace engine
