// An existing archive survives every way a commit can fail: a tail that cannot be saved, a
// cancel in any event, a directory whose order differs from the data's, a throwing
// handler, a damaged file, and an interruption at any byte of a commit.
#include <sys/resource.h>

#include <csignal>
#include <map>
#include <optional>

#include "archive_fixture.h"

namespace engine::testing {
namespace {

class IntegrityTest : public ZipFixture {
 protected:
  // a.txt, b.txt, c.txt: about 900 KB in all, so a tail file has something to hold.
  void MakeThree(const std::string& archive = "t.zip") {
    auto z = NewArchive(archive);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      Write(name, Noise(300000, static_cast<unsigned>(name[0])));
      z->AddFiles(Win(name));
    }
    z->CloseArchive();
  }

  std::unique_ptr<TZipArchiver> OpenWrite(const std::string& archive) {
    auto z = std::make_unique<TZipArchiver>("ZipArchiver1");
    z->FileName = Win(archive);
    z->OpenArchive();
    z->Options.Recurse = false;
    z->Options.StorePath = spNoPath;
    z->Options.OverwriteMode = omAlways;
    return z;
  }

  // Every member of the archive extracts and matches the file it came from.
  void ExpectIntact(const std::string& archive, const std::vector<std::string>& names,
                    const std::map<std::string, std::string>& expected = {}) {
    auto z = OpenRead(archive);
    std::vector<std::string> listed;
    for (int i = 0; i < z->Directory()->Current.Count(); ++i) {
      listed.push_back(z->Directory()->Current.At(i).Name);
    }
    EXPECT_EQ(listed, names);
    int failures = 0;
    z->OnProcessFileFailure = [&](TZABaseArchiver*, const std::string& name, TZAProcessOperation,
                                  int, int, const std::string& m, TZAAction&) {
      ++failures;
      ADD_FAILURE() << name << ": " << m;
    };
    z->BaseDir = Win("check");
    z->Options.OverwriteMode = omAlways;
    for (const std::string& name : names) {
      z->ExtractFiles(name);
      const auto it = expected.find(name);
      EXPECT_TRUE(Read("check\\" + name) == (it != expected.end() ? it->second : Read(name)))
          << name;
    }
    EXPECT_EQ(failures, 0);
  }
};

// Writes no file larger than `limit` bytes while alive (a full disk for new files).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit now = old_;
    now.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &now);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

// Replacing a member needs the bytes behind it saved first; when that fails nothing has
// been written and the archive stays byte for byte as it was.
TEST_F(IntegrityTest, ReplacementWhoseTailCannotBeSavedLeavesTheArchiveAlone) {
  MakeThree();
  const std::string before = Read("t.zip");
  Write("a.txt", Text(1000, 5));
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full temporary folder" : "missing temporary folder");
    auto z = OpenWrite("t.zip");
    z->TempDir = Win(full ? "tmp" : "no such folder");
    std::filesystem::create_directories(Host("tmp"));
    try {
      std::optional<FileSizeLimit> limit;
      if (full) limit.emplace(100000);
      z->AddFiles(Win("a.txt"));
      ADD_FAILURE() << "the failure was not reported";
    } catch (const EZAException& e) {
      EXPECT_EQ(e.NativeError, full ? kZaWriteError : kZaCannotCreateFile);
    }
    EXPECT_EQ(z->Directory()->Current.Count(), 3);
    z->CloseArchive();
    EXPECT_TRUE(Read("t.zip") == before);
    EXPECT_TRUE(std::filesystem::is_empty(Host("tmp")));
  }
}

// A header that cannot be written is the engine's write error, reported through the
// failure event; the archive keeps its members.
TEST_F(IntegrityTest, HeaderWriteFailureIsTheEnginesWriteError) {
  MakeThree();
  const std::string before = Read("t.zip");
  const std::uint32_t directory = U32(before, before.size() - 22 + 16);
  Write("d.txt", Text(5000, 4));
  auto z = OpenWrite("t.zip");
  std::vector<int> failures;
  z->OnProcessFileFailure = [&](TZABaseArchiver*, const std::string&, TZAProcessOperation,
                                int native, int, const std::string&, TZAAction& action) {
    failures.push_back(native);
    action = fxaAbort;
  };
  {
    FileSizeLimit limit(directory + 10);  // room for a part of the local header only
    z->AddFiles(Win("d.txt"));
  }
  z->CloseArchive();
  EXPECT_EQ(failures, std::vector<int>{kZaWriteError});
  ExpectIntact("t.zip", {"a.txt", "b.txt", "c.txt"});
}

// A cancel in any event of a commit, appending or replacing, leaves the file as it was.
TEST_F(IntegrityTest, CancelInAnyEventLeavesTheArchiveAsItWas) {
  MakeThree();
  const std::string before = Read("t.zip");
  Write("new.txt", Text(700000, 6));
  Write("b.txt", Text(700000, 7));
  struct Point {
    const char* event;
    TZAProgressPhase phase;
  };
  const Point points[] = {{"overall", ppStart}, {"overall", ppProcess}, {"file", ppStart},
                          {"file", ppProcess}};
  for (const char* source : {"new.txt", "b.txt"}) {
    for (const Point& p : points) {
      SCOPED_TRACE(std::string(source) + " " + p.event + " " + std::to_string(p.phase));
      auto z = OpenWrite("t.zip");
      const std::string event = p.event;
      z->OnOverallProgress = [&](TZABaseArchiver*, double, TZAProcessOperation,
                                 TZAProgressPhase phase, bool& cancel) {
        cancel = event == "overall" && phase == p.phase;
      };
      z->OnFileProgress = [&](TZABaseArchiver*, const std::string&, double, TZAProcessOperation,
                              TZAProgressPhase phase, bool& cancel) {
        cancel = event == "file" && phase == p.phase;
      };
      z->AddFiles(Win(source));
      EXPECT_TRUE(z->Cancelled());
      EXPECT_EQ(z->Directory()->Current.Count(), 3);
      z->CloseArchive();
      EXPECT_EQ(Read("t.zip").size(), before.size());
      EXPECT_TRUE(Read("t.zip") == before);
    }
  }
}

// The central directory lists the members in the reverse order of their data; replacing
// the middle one must carry every member behind the truncate position over.
TEST_F(IntegrityTest, ReplacementCopiesMembersWhateverTheDirectoryOrder) {
  MakeThree();
  std::string b = Read("t.zip");
  const std::size_t end = b.size() - 22;
  const std::size_t start = U32(b, end + 16);
  std::vector<std::string> records;
  for (std::size_t p = start; p < end;) {
    const std::size_t length = 46 + U16(b, p + 28) + U16(b, p + 30) + U16(b, p + 32);
    records.push_back(b.substr(p, length));
    p += length;
  }
  ASSERT_EQ(records.size(), 3u);
  std::string reversed;
  for (auto it = records.rbegin(); it != records.rend(); ++it) reversed += *it;
  b.replace(start, reversed.size(), reversed);
  Write("t.zip", b);
  const std::map<std::string, std::string> expected = {
      {"a.txt", Read("a.txt")}, {"b.txt", Text(5000, 8)}, {"c.txt", Read("c.txt")}};
  Write("b.txt", expected.at("b.txt"));
  auto z = OpenWrite("t.zip");
  z->AddFiles(Win("b.txt"));
  z->CloseArchive();
  ExpectIntact("t.zip", {"c.txt", "b.txt", "a.txt"}, expected);
}

// An exception from a handler after another file was queued leaves nothing queued.
TEST_F(IntegrityTest, ThrowingHandlerLeavesNoPhantomMember) {
  MakeThree();
  Write("in\\1.txt", "jeden");
  Write("in\\2.txt", "dwa");
  auto z = OpenWrite("t.zip");
  int calls = 0;
  z->OnStoreFile = [&](TZABaseArchiver*, std::string&, int&, std::string&, const std::string&) {
    if (++calls == 2) throw std::runtime_error("handler failed");
  };
  EXPECT_THROW(z->AddFiles(Win("in\\*.txt")), std::runtime_error);
  EXPECT_EQ(z->Directory()->Current.Count(), 3);
  z->OnStoreFile = nullptr;
  Write("d.txt", "cztery");
  z->AddFiles(Win("d.txt"));
  z->CloseArchive();
  ExpectIntact("t.zip", {"a.txt", "b.txt", "c.txt", "d.txt"});
}

// A directory entry that points into the directory itself would have the next member
// written over what it names: such a directory is rebuilt from the local headers.
TEST_F(IntegrityTest, EntryPointingIntoTheDirectoryIsNotTrusted) {
  MakeThree();
  std::string b = Read("t.zip");
  const std::size_t directory = U32(b, b.size() - 22 + 16);
  for (int k = 0; k < 4; ++k) {
    b[directory + 42 + static_cast<std::size_t>(k)] = b[b.size() - 22 + 16 + static_cast<std::size_t>(k)];
  }
  Write("t.zip", b);
  Write("d.txt", Text(4000, 5));
  auto z = OpenWrite("t.zip");
  z->AddFiles(Win("d.txt"));
  z->CloseArchive();
  ExpectIntact("t.zip", {"a.txt", "b.txt", "c.txt", "d.txt"});
}

// A file with local header signatures but no member in them is not an empty archive.
TEST_F(IntegrityTest, DamagedFileIsNeverWrittenOver) {
  std::string damaged = Text(5000, 9);
  for (std::size_t at : {100u, 2000u, 4000u}) damaged.replace(at, 4, std::string("PK\3\4", 4));
  Write("damaged.zip", damaged);
  Write("a.txt", "nowy");
  auto z = std::make_unique<TZipArchiver>();
  z->FileName = Win("damaged.zip");
  try {
    z->OpenArchive();
    z->AddFiles(Win("a.txt"));
    ADD_FAILURE() << "opened";
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, kZaNotAnArchive);
  }
  z.reset();
  EXPECT_TRUE(Read("damaged.zip") == damaged);
}


// The end of a process killed during a commit: the writes stop for good after `budget`
// bytes (a truncation counts as one), and nothing the dying commit tries afterwards lands.
struct Killed {};
class InterruptedStream final : public ByteStream {
 public:
  InterruptedStream(MemoryStream& file, std::uint64_t budget) : file_(file), budget_(budget) {}
  std::size_t Read(std::span<std::uint8_t> b) override { return file_.Read(b); }
  void Write(std::span<const std::uint8_t> data) override {
    if (budget_ == kDead) throw Killed{};
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), budget_));
    file_.Write(data.first(n));
    written_ += n;
    boundaries_.push_back(written_);
    budget_ -= n;
    if (n < data.size()) Die();
  }
  void Seek(std::uint64_t position) override { file_.Seek(position); }
  std::uint64_t Position() const override { return file_.Position(); }
  std::uint64_t Size() const override { return file_.Size(); }
  void Truncate(std::uint64_t size) override {
    if (budget_ == kDead || budget_ == 0) Die();
    --budget_;
    ++written_;
    file_.Truncate(size);
  }
  std::uint64_t Written() const noexcept { return written_; }
  const std::vector<std::uint64_t>& Boundaries() const noexcept { return boundaries_; }

 private:
  static constexpr std::uint64_t kDead = ~std::uint64_t{0};
  [[noreturn]] void Die() {
    budget_ = kDead;
    throw Killed{};
  }
  MemoryStream& file_;
  std::uint64_t budget_;
  std::uint64_t written_ = 0;
  std::vector<std::uint64_t> boundaries_;
};

class InterruptionTest : public IntegrityTest {
 protected:
  static constexpr std::uint64_t kUnlimited = ~std::uint64_t{0} - 1;
  std::unique_ptr<TZipArchiver> OpenBytes(std::unique_ptr<ByteStream> stream,
                                          const std::string& password) {
    auto z = std::make_unique<TZipArchiver>("ZipArchiver1");
    z->Options.Recurse = false;
    z->Options.StorePath = spNoPath;
    z->SetPassword(password);
    z->EncryptionMethod = caAES_128;
    z->OpenArchive(std::move(stream), TZipArchiver::kModeReadWriteDenyWrite);
    return z;
  }
  static std::vector<std::string> Names(const TZipArchiver& z) {
    std::vector<std::string> names;
    for (int i = 0; i < z.Directory()->Current.Count(); ++i) {
      names.push_back(z.Directory()->Current.At(i).Name);
    }
    return names;
  }
  // The members follow each other from the first byte and the directory follows the last:
  // no gap, no leftover of an earlier attempt.
  static void ExpectCompact(const TZipArchiver& z, const std::vector<std::uint8_t>& bytes) {
    std::uint64_t pos = 0;
    for (int i = 0; i < z.Directory()->Current.Count(); ++i) {
      const TDirItem& m = z.Directory()->Current.At(i);
      ASSERT_EQ(m.LocalHeaderOffset64, pos) << m.Name;
      ASSERT_LE(pos + 30, bytes.size());
      pos += 30 + GetU16(&bytes[pos + 26]) + GetU16(&bytes[pos + 28]) + m.CompressedSize64;
    }
    EXPECT_EQ(z.Directory()->DirectoryOffset, pos);
  }
};

// A commit interrupted at any byte leaves an archive that opens with the members of the
// last complete commit, or with the new one too once its data was complete, all intact;
// the next commit makes it whole again.
TEST_F(InterruptionTest, InterruptedAppendLeavesTheLastCommittedArchive) {
  for (const std::string password : {"", "haslo"}) {
    SCOPED_TRACE(password.empty() ? "plain" : "aes");
    Write("a.txt", Text(3000, 1));
    Write("b.txt", Noise(2000, 2));
    Write("new.txt", Text(5000, 3));
    Write("next.txt", Text(700, 4));
    auto base = NewArchive("base.zip", password);
    base->AddFiles(Win("a.txt"));
    base->AddFiles(Win("b.txt"));
    base->CloseArchive();
    const std::string baseText = Read("base.zip");
    const std::vector<std::uint8_t> baseBytes(baseText.begin(), baseText.end());
    // A whole commit, to learn how many bytes it writes and where its writes end.
    std::vector<std::uint64_t> budgets;
    {
      MemoryStream file(baseBytes);
      auto stream = std::make_unique<InterruptedStream>(file, kUnlimited);
      InterruptedStream& probe = *stream;
      auto z = OpenBytes(std::move(stream), password);
      z->AddFiles(Win("new.txt"));
      for (std::uint64_t b = 0; b <= probe.Written(); b += 97) budgets.push_back(b);
      for (std::uint64_t edge : probe.Boundaries()) {
        for (std::uint64_t d = 0; d < 3; ++d) {
          if (edge >= d) budgets.push_back(edge - d);
        }
      }
      budgets.push_back(probe.Written());
    }
    const std::vector<std::string> before = {"a.txt", "b.txt"};
    const std::vector<std::string> after = {"a.txt", "b.txt", "new.txt"};
    for (const std::uint64_t budget : budgets) {
      SCOPED_TRACE("killed after " + std::to_string(budget) + " bytes");
      MemoryStream file(baseBytes);
      bool completed = true;
      try {
        auto z = OpenBytes(std::make_unique<InterruptedStream>(file, budget), password);
        z->AddFiles(Win("new.txt"));
      } catch (const Killed&) {
        completed = false;
      }
      MemoryStream survivor(file.Bytes());
      auto reopened =
          OpenBytes(std::make_unique<InterruptedStream>(survivor, kUnlimited), password);
      const auto names = Names(*reopened);
      if (completed) {
        EXPECT_EQ(names, after);
      } else {
        EXPECT_TRUE(names == before || names == after) << ::testing::PrintToString(names);
      }
      EXPECT_EQ(reopened->TestFiles(), static_cast<int>(names.size()));
      reopened->AddFiles(Win("next.txt"));
      reopened->CloseArchive();
      auto next = OpenBytes(std::make_unique<MemoryStream>(survivor.Bytes()), password);
      std::vector<std::string> expected = names;
      expected.push_back("next.txt");
      EXPECT_EQ(Names(*next), expected);
      EXPECT_EQ(next->TestFiles(), static_cast<int>(expected.size()));
      ExpectCompact(*next, survivor.Bytes());
    }
  }
}

}  // namespace
}  // namespace engine::testing
