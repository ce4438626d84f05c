#pragma once
// The keys of the AES members still to be read, derived ahead on a second thread. Each
// member has its own salt, so each costs one PBKDF2 run (1,000 rounds): with many small
// files that is most of the work. The reading thread takes a member's keys when they are
// ready, waits when the worker is making them, and meanwhile derives a later member's keys
// itself, so that both cores derive. A salt or password that differs from the one given
// here (a damaged or hostile archive, a password changed on the way) is no match: the
// caller derives as it would without this.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

class KeyDerivationAhead {
 public:
  struct Member {
    std::vector<std::uint8_t> salt;
    std::size_t derivedLength = 0;  // 2 × key length + 2
  };

  // Starts the worker over `members`, in their order, at most `window` ahead of the last one
  // taken. `password` is the bytes the keys are derived from.
  KeyDerivationAhead(std::string password, std::vector<Member> members, std::size_t window = 32);
  ~KeyDerivationAhead();  // stops the worker and wipes what it holds
  KeyDerivationAhead(const KeyDerivationAhead&) = delete;
  KeyDerivationAhead& operator=(const KeyDerivationAhead&) = delete;

  // The derived bytes of member `index` for `password` and `salt`; nothing when they do not
  // match what the worker was given. Each member's bytes are handed out once.
  std::optional<std::vector<std::uint8_t>> Take(std::size_t index, std::string_view password,
                                                std::span<const std::uint8_t> salt);

  const std::string& Password() const noexcept { return password_; }

 private:
  enum class State { kWaiting, kWorking, kDone, kTaken };
  struct Entry {
    State state = State::kWaiting;
    std::vector<std::uint8_t> derived;
  };

  void Work();
  // The first member from `from` within the window still waiting for a thread; npos if none.
  std::size_t NextWaiting(std::size_t from) const;
  std::vector<std::uint8_t> Derive(std::size_t index) const;
  void Store(std::size_t index, std::vector<std::uint8_t> derived);

  std::string password_;
  const std::vector<Member> members_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
  std::size_t cursor_ = 0;  // the member the reader takes next (or last took + 1)
  bool stop_ = false;
  std::thread worker_;
};

// Salts and their keys for new AES members, made ahead on a second thread while the
// writing thread compresses: up to `depth` wait ready. Take hands out the oldest ready one,
// or nothing when none is ready (the writer then makes its own, so both cores derive).
// Salts come from the system source, as a member's own would.
class SaltedKeysMaker {
 public:
  struct Keys {
    std::vector<std::uint8_t> salt;
    std::vector<std::uint8_t> derived;
  };

  SaltedKeysMaker(std::string password, int keyBytes, std::size_t depth = 4);
  ~SaltedKeysMaker();  // stops the worker and wipes what it holds
  SaltedKeysMaker(const SaltedKeysMaker&) = delete;
  SaltedKeysMaker& operator=(const SaltedKeysMaker&) = delete;

  std::optional<Keys> Take();

  const std::string& Password() const noexcept { return password_; }
  int KeyBytes() const noexcept { return keyBytes_; }

 private:
  void Work();

  std::string password_;
  const int keyBytes_;
  const std::size_t depth_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Keys> ready_;  // oldest first
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace engine
