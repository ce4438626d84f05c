// AES keys derived on a second thread while members are read: the same keys, in any order
// of taking, and the same results whatever the number of threads.
#include "engine/crypto/key_derivation_ahead.h"

#include "archive_fixture.h"
#include "engine/crypto/aes_crypto_transform.h"
#include "engine/crypto/pbkdf2.h"
#include "engine/za_threads.h"

namespace engine::testing {
namespace {

std::vector<KeyDerivationAhead::Member> Members(int count) {
  std::vector<KeyDerivationAhead::Member> out;
  for (int i = 0; i < count; ++i) {
    KeyDerivationAhead::Member m;
    for (int k = 0; k < 8; ++k) m.salt.push_back(static_cast<std::uint8_t>(i * 31 + k));
    m.derivedLength = 34;
    out.push_back(m);
  }
  return out;
}

std::vector<std::uint8_t> Direct(const std::string& pw, const KeyDerivationAhead::Member& m) {
  return TPBKDF2(pw, m.salt, kAesKeyDerivationIterations).GetBytes(m.derivedLength);
}

TEST(KeyDerivationAhead, GivesTheSameKeysInAnyOrderAndRefusesWhatItWasNotGiven) {
  const auto members = Members(40);
  KeyDerivationAhead ahead("hasło", members, 4);
  // In order, then a jump ahead (the skipped ones are still right when asked), then back.
  for (const std::size_t i : {0u, 1u, 2u, 3u, 20u, 21u, 7u, 39u}) {
    const auto got = ahead.Take(i, "hasło", members[i].salt);
    ASSERT_TRUE(got) << i;
    EXPECT_EQ(*got, Direct("hasło", members[i])) << i;
  }
  EXPECT_FALSE(ahead.Take(0, "hasło", members[0].salt));        // handed out already
  EXPECT_FALSE(ahead.Take(5, "inne", members[5].salt));         // another password
  EXPECT_FALSE(ahead.Take(5, "hasło", members[6].salt));        // another salt
  EXPECT_FALSE(ahead.Take(40, "hasło", members[0].salt));       // no such member
  ASSERT_TRUE(ahead.Take(5, "hasło", members[5].salt));
}

TEST(KeyDerivationAhead, StopsWhileTheWorkerIsBusy) {
  const auto members = Members(200);
  auto ahead = std::make_unique<KeyDerivationAhead>("x", members, 64);
  ASSERT_TRUE(ahead->Take(0, "x", members[0].salt));
  ahead.reset();  // joins without deriving the rest
}

class ThreadsTest : public ZipFixture {
 protected:
  ~ThreadsTest() override { SetEngineThreads(0); }
};

// An AES archive written on one thread or two (salts and keys made ahead) reads alike on
// one thread and on two: verify and extract, with the right password and with a wrong one.
TEST_F(ThreadsTest, AesArchiveWrittenAndReadAlikeOnOneAndTwoThreads) {
  for (int i = 0; i < 12; ++i) Write("f" + std::to_string(i), Text(3000 + 500 * i, i));
  for (const int writers : {1, 2}) {
    SetEngineThreads(writers);
    auto z = NewArchive("t" + std::to_string(writers) + ".zip", "tajne");
    for (int i = 0; i < 12; ++i) z->AddFiles(Win("f" + std::to_string(i)));
    z->CloseArchive();
  }
  for (const int threads : {1, 2, 3, 4}) {
    const std::string archive = "t" + std::to_string(threads % 2 + 1) + ".zip";
    SCOPED_TRACE(threads);
    SetEngineThreads(threads <= 2 ? threads : 2);
    auto r = OpenRead(archive);
    r->SetPassword("tajne");
    EXPECT_EQ(r->TestFiles(), 12);
    r->BaseDir = Win("out" + std::to_string(threads));
    for (int i = 11; i >= 0; i -= 3) r->ExtractFiles("f" + std::to_string(i));  // out of order
    for (int i = 0; i < 12; ++i) r->ExtractFiles("f" + std::to_string(i));
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(Read("out" + std::to_string(threads) + "\\f" + std::to_string(i)),
                Text(3000 + 500 * i, i));
    }
    auto wrong = OpenRead(archive);
    wrong->SetPassword("zle");
    wrong->OnPassword = [](TZABaseArchiver*, const std::string&, std::string&, bool& skip) {
      skip = true;
    };
    wrong->OnProcessFileFailure = [](TZABaseArchiver*, const std::string&, TZAProcessOperation,
                                     int, int, const std::string&, TZAAction&) {};
    EXPECT_EQ(wrong->TestFiles(), 0);
  }
}

// Testing on several threads gives what one thread gives: the same members passed, the same
// events in the same order, the same damaged members reported first to last, and a cancel
// that stops at the same member. Without a password and with AES (asked for at the first
// member, as a dialog would).
TEST_F(ThreadsTest, TestOnSeveralThreadsReportsAsOneThread) {
  constexpr int kMembers = 40;
  for (int i = 0; i < kMembers; ++i) {
    // Member 20 is large enough to stay with the loop while the workers go on behind it.
    Write("m" + std::to_string(i), Noise(i == 20 ? 5u << 20 : 2000 + 97 * i, i));
  }
  for (const std::string password : {"", "tajne"}) {
    SCOPED_TRACE(password);
    SetEngineThreads(1);
    auto z = NewArchive("d.zip", password);
    for (int i = 0; i < kMembers; ++i) z->AddFiles(Win("m" + std::to_string(i)));
    std::vector<std::uint64_t> damageAt;
    for (const int i : {9, 10, 27}) {  // inside the data of three members
      const TDirItem& m = z->Directory()->Current.At(i);
      damageAt.push_back(m.LocalHeaderOffset64 + 30 + m.Name.size() + 40);
    }
    z->CloseArchive();
    std::string bytes = Read("d.zip");
    for (const std::uint64_t at : damageAt) bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    Write("d.zip", bytes);

    struct Run {
      int passed = 0;
      std::vector<std::string> events;
      bool operator==(const Run&) const = default;
    };
    auto test = [&](int threads, int cancelAt) {
      SetEngineThreads(threads);
      Run run;
      auto r = OpenRead("d.zip");
      int started = 0;
      r->OnPassword = [&](TZABaseArchiver*, const std::string& name, std::string& given,
                          bool& skip) {
        run.events.push_back("password " + name);
        given = password;
        skip = false;
      };
      r->OnFileProgress = [&](TZABaseArchiver*, const std::string& name, double, TZAProcessOperation,
                              TZAProgressPhase phase, bool& cancel) {
        if (phase == ppStart) {
          run.events.push_back("start " + name);
          if (++started == cancelAt) cancel = true;
        } else if (phase == ppEnd) {
          run.events.push_back("end " + name);
        }
      };
      r->OnProcessFileFailure = [&](TZABaseArchiver*, const std::string& name, TZAProcessOperation,
                                    int native, int, const std::string&, TZAAction& action) {
        run.events.push_back("failed " + name + " " + std::to_string(native));
        action = fxaIgnore;
      };
      run.passed = r->TestFiles();
      return run;
    };
    for (const int cancelAt : {0, 25}) {
      SCOPED_TRACE(cancelAt);
      const Run one = test(1, cancelAt);
      EXPECT_EQ(one.passed, cancelAt ? 22 : kMembers - 3);
      for (const int threads : {2, 3}) EXPECT_EQ(test(threads, cancelAt), one) << threads;
    }
  }
}

// Extracting one member per call, as restore does, with the members announced and decoded
// ahead on workers: the same files, events and failures as on one thread, whether the
// members come in the announced order or some are passed over, without a password and with
// AES asked for at the first member. Damaged members are never written.
TEST_F(ThreadsTest, ExtractAheadWritesWhatOneThreadWrites) {
  constexpr int kMembers = 30;
  for (int i = 0; i < kMembers; ++i) {
    Write("m" + std::to_string(i), i == 12 ? Noise(3u << 20, i) : Text(1000 + 4999 * i, i));
  }
  for (const std::string password : {"", "tajne"}) {
    SCOPED_TRACE(password);
    SetEngineThreads(1);
    auto z = NewArchive("d.zip", password);
    for (int i = 0; i < kMembers; ++i) z->AddFiles(Win("m" + std::to_string(i)));
    std::vector<std::uint64_t> damageAt;
    for (const int i : {5, 6, 20}) {
      const TDirItem& m = z->Directory()->Current.At(i);
      damageAt.push_back(m.LocalHeaderOffset64 + 30 + m.Name.size() + 40);
    }
    z->CloseArchive();
    std::string bytes = Read("d.zip");
    for (const std::uint64_t at : damageAt) bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    Write("d.zip", bytes);

    auto run = [&](int threads, const std::string& out) {
      SetEngineThreads(threads);
      std::vector<std::string> events;
      auto r = OpenRead("d.zip");
      r->OnPassword = [&](TZABaseArchiver*, const std::string& name, std::string& given, bool& skip) {
        events.push_back("password " + name);
        given = password;
        skip = false;
      };
      r->OnFileProgress = [&](TZABaseArchiver*, const std::string& name, double, TZAProcessOperation,
                              TZAProgressPhase phase, bool&) {
        if (phase != ppProcess) events.push_back(std::to_string(phase) + " " + name);
      };
      r->OnProcessFileFailure = [&](TZABaseArchiver*, const std::string& name, TZAProcessOperation,
                                    int native, int, const std::string&, TZAAction& action) {
        events.push_back("failed " + name + " " + std::to_string(native));
        action = fxaIgnore;
      };
      std::vector<std::string> names;
      for (int i = 0; i < kMembers; ++i) names.push_back("M" + std::to_string(i));  // any case
      r->ExtractAhead(names);
      r->BaseDir = Win(out);
      for (int i = 0; i < kMembers; ++i) {
        if (i == 3 || i == 17 || i == 18) continue;  // passed over
        r->ExtractFiles("m" + std::to_string(i));
      }
      r->ExtractFiles("m3");  // behind the announced order
      return events;
    };
    const auto one = run(1, "one");
    for (const int threads : {2, 3}) {
      SCOPED_TRACE(threads);
      const std::string out = "t" + std::to_string(threads) + password;
      EXPECT_EQ(run(threads, out), one);
      for (int i = 0; i < kMembers; ++i) {
        const std::string name = out + "\\m" + std::to_string(i);
        if (i == 5 || i == 6 || i == 20 || i == 17 || i == 18) {
          EXPECT_FALSE(Exists(name)) << i;
        } else {
          EXPECT_EQ(Read(name), i == 12 ? Noise(3u << 20, i) : Text(1000 + 4999 * i, i)) << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace engine::testing
