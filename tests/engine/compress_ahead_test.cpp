// New members compressed ahead on worker threads: the archive's bytes do not depend on the
// number of threads, and what the workers could not make the commit makes as before.
#include "engine/za_compress_ahead.h"

#include <chrono>

#include "archive_fixture.h"
#include "engine/za_threads.h"

namespace engine::testing {
namespace {

class CompressAheadTest : public ZipFixture {
 protected:
  ~CompressAheadTest() override { SetEngineThreads(0); }

  std::string Unpacked(const CompressAheadWorkers::Prepared& p) {
    ByteViewStream in(p.data);
    MemoryStream out;
    DecompressRequest req;
    req.method = p.result.method;
    req.dataLength = p.data.size();
    EXPECT_TRUE(DecompressMemberData(req, in, out).Decoded());
    return std::string(out.Bytes().begin(), out.Bytes().end());
  }
};

TEST_F(CompressAheadTest, HandsOutEachListedFileOnceWithinItsLimits) {
  std::vector<CompressAheadWorkers::File> files;
  for (int i = 0; i < 8; ++i) {
    Write("f" + std::to_string(i), Text(20000 + i, i));
    files.push_back({Win("f" + std::to_string(i)), 1, kMethodDeflate});
  }
  Write("big", Noise(60000));
  files.insert(files.begin() + 5, {Win("big"), 1, kMethodDeflate});
  CompressAheadWorkers::Limits limits;
  limits.bytesInFlight = 70000;  // three small files at a time
  limits.filesInFlight = 2;
  limits.largestFile = 50000;
  CompressAheadWorkers ahead(platform::DefaultFileSystem(), files, "", 128, 2, limits);

  auto take = [&](const std::string& rel, std::uint64_t size, int level = 1) {
    return ahead.Take(Win(rel), level, kMethodDeflate, "", size);
  };
  EXPECT_FALSE(take("unlisted", 5));
  auto f0 = take("f0", 20000);
  ASSERT_TRUE(f0);
  EXPECT_EQ(Unpacked(*f0), Text(20000, 0));
  EXPECT_EQ(f0->result.uncompressedSize, 20000u);
  EXPECT_FALSE(take("f1", 12345));     // another size than was read: the commit reads it
  EXPECT_FALSE(take("f2", 20002, 3));  // another level
  auto f4 = take("f4", 20004);         // f3 passed over
  ASSERT_TRUE(f4);
  EXPECT_EQ(Unpacked(*f4), Text(20004, 4));
  EXPECT_FALSE(take("f3", 20003));     // passed over: dropped
  EXPECT_FALSE(take("big", 60000));    // over the largest size
  for (int i = 5; i < 8; ++i) {
    auto f = take("f" + std::to_string(i), 20000 + i);
    ASSERT_TRUE(f) << i;
    EXPECT_EQ(Unpacked(*f), Text(20000 + i, i));
  }
}

TEST_F(CompressAheadTest, StopsWithWorkLeft) {
  std::vector<CompressAheadWorkers::File> files;
  for (int i = 0; i < 40; ++i) {
    Write("f" + std::to_string(i), Noise(300000, i));
    files.push_back({Win("f" + std::to_string(i)), 1, kMethodDeflate});
  }
  auto ahead = std::make_unique<CompressAheadWorkers>(platform::DefaultFileSystem(), files, "pw", 256, 3);
  ASSERT_TRUE(ahead->Take(Win("f0"), 1, kMethodDeflate, "pw", 300000));
  ahead.reset();  // joins the workers with members half made
}

// The build's way: the files announced, then one AddFiles each. Members compressed ahead,
// passed over (a file gone before its turn), changed after it was read ahead (written
// anew, shorter), unannounced, stored by a no-compression mask, empty: the same archive,
// byte for byte, on 1, 2 and 4 threads.
TEST_F(CompressAheadTest, ArchiveBytesAreTheSameForAnyThreadCount) {
  std::vector<std::string> announced;
  for (int i = 0; i < 30; ++i) announced.push_back("m" + std::to_string(i));
  announced.push_back("photo.jpg");
  announced.push_back("empty");
  announced.push_back("gone");
  announced.push_back("shrinks");
  // The files are written anew for every run: the same time for each keeps the members'
  // dates apart from the clock.
  const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  auto write = [&](const std::string& rel, const std::string& bytes) {
    Write(rel, bytes);
    std::filesystem::last_write_time(Host(rel), when);
  };
  std::string previous;
  for (const int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    for (int i = 0; i < 30; ++i) {
      write("m" + std::to_string(i), i % 3 == 0 ? Noise(1000 + 7919 * i, i) : Text(500 + 9001 * i, i));
    }
    write("photo.jpg", Text(40000));
    write("empty", "");
    write("gone", Text(5000));
    write("shrinks", Text(90000, 7));
    write("unannounced", Text(7000, 9));
    std::filesystem::remove(Host("t.zip"));
    SetEngineThreads(threads);
    auto z = NewArchive("t.zip");
    z->DeferDirectory = true;
    z->NoCompressionMasks = {"*.jpg"};
    std::vector<std::string> sources;
    for (const std::string& a : announced) sources.push_back(Win(a));
    z->CompressAhead(sources);
    std::filesystem::remove(Host("gone"));
    write("shrinks", Text(30000, 8));
    fs_->InvalidateCache();
    for (const std::string& a : announced) {
      z->AddFiles(Win(a));
      if (a == "m10") z->AddFiles(Win("unannounced"));
    }
    z->CloseArchive();
    const std::string bytes = Read("t.zip");
    if (!previous.empty()) {
      EXPECT_TRUE(bytes == previous) << "archives differ";
    }
    previous = bytes;

    auto r = OpenRead("t.zip");
    EXPECT_EQ(r->TestFiles(), 34);
    r->BaseDir = Win("out");
    r->ExtractFiles("shrinks");
    EXPECT_EQ(Read("out\\shrinks"), Text(30000, 8));
  }
}

// AES salts are random, so the members differ in their bytes; with two threads every member
// still has the size it has with one and opens with the password.
TEST_F(CompressAheadTest, AesMembersMadeAheadOpenAndKeepTheirSizes) {
  std::vector<std::string> sources;
  for (int i = 0; i < 20; ++i) {
    Write("a" + std::to_string(i), i % 2 ? Noise(3000 * i, i) : Text(4000 * i + 1, i));
    sources.push_back(Win("a" + std::to_string(i)));
  }
  std::vector<std::uint64_t> sizes[2];
  for (const int threads : {1, 2}) {
    SetEngineThreads(threads);
    auto z = NewArchive("aes" + std::to_string(threads) + ".zip", "tajne hasło");
    z->CompressAhead(sources);
    for (const std::string& s : sources) z->AddFiles(s);
    for (int i = 0; i < 20; ++i) sizes[threads - 1].push_back(z->Directory()->Current.At(i).CompressedSize64);
    z->CloseArchive();
  }
  EXPECT_EQ(sizes[0], sizes[1]);
  auto r = OpenRead("aes2.zip");
  r->SetPassword("tajne hasło");
  EXPECT_EQ(r->TestFiles(), 20);
  r->BaseDir = Win("out");
  r->ExtractFiles("*.*");
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Read("out\\a" + std::to_string(i)), i % 2 ? Noise(3000 * i, i) : Text(4000 * i + 1, i));
  }
}

}  // namespace
}  // namespace engine::testing
