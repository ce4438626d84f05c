// Archives made to hurt: entries that overlap, local headers that contradict their
// directory entries, and a directory lost behind members with data descriptors.
#include <zlib.h>

#include "archive_fixture.h"

namespace engine::testing {
namespace {

class HostileTest : public ZipFixture {
 protected:
  struct Run {
    int passed = 0;
    std::vector<int> failures;  // NativeError of each failed member
  };
  Run TestAll(const std::string& archive, bool extractCorrupted = false) {
    auto z = OpenRead(archive);
    z->Options.Recurse = true;
    z->ExtractCorruptedFiles = extractCorrupted;
    Run run;
    z->OnProcessFileFailure = [&](TZABaseArchiver*, const std::string&, TZAProcessOperation,
                                  int native, int, const std::string&, TZAAction& a) {
      run.failures.push_back(native);
      a = fxaIgnore;
    };
    run.passed = z->TestFiles("*.*");
    return run;
  }

  // One member "a.txt" of highly compressible data; returns the archive's bytes.
  std::string OneMember(std::size_t size) {
    Write("a.txt", std::string(size, 'a'));
    auto z = NewArchive("one.zip");
    z->AddFiles(Win("a.txt"));
    z->CloseArchive();
    return Read("one.zip");
  }

  static void Put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  }
  static void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
  }
};

// 200 directory entries for one local header: each would inflate the same data again.
// Every entry past the first is refused, even with ExtractCorruptedFiles.
TEST_F(HostileTest, EntriesSharingALocalHeaderAreRefused) {
  std::string b = OneMember(200000);
  const std::size_t end = b.size() - 22;
  const std::size_t start = U32(b, end + 16);
  const std::string record = b.substr(start, end - start);
  std::string directory;
  for (int i = 0; i < 200; ++i) directory += record;  // the same name: the index keeps one
  std::string bomb = b.substr(0, start) + directory + b.substr(end);
  Put16(bomb, bomb.size() - 22 + 8, 200);
  Put16(bomb, bomb.size() - 22 + 10, 200);
  Put32(bomb, bomb.size() - 22 + 12, static_cast<std::uint32_t>(directory.size()));
  Write("bomb.zip", bomb);
  const Run run = TestAll("bomb.zip", true);
  EXPECT_EQ(run.passed, 1);
  EXPECT_EQ(run.failures, std::vector<int>(199, kZaMemberDamaged));
}

// A member whose data runs on into the next member's header is refused.
TEST_F(HostileTest, DataRunningIntoTheNextMemberIsRefused) {
  Write("b.txt", Text(3000, 2));
  OneMember(50000);
  auto z = std::make_unique<TZipArchiver>();
  z->FileName = Win("one.zip");
  z->OpenArchive();
  z->AddFiles(Win("b.txt"));
  z->CloseArchive();
  std::string b = Read("one.zip");
  const std::size_t central = U32(b, b.size() - 22 + 16);
  const std::uint32_t second = U32(b, central + 46 + 5 + 42);  // b.txt's local header
  ASSERT_EQ(U32(b, second), 0x04034B50u);
  const std::uint32_t packed = U32(b, central + 20);
  Put32(b, central + 20, packed + 100);  // a.txt's data now reaches into b.txt's header
  Put32(b, 18, packed + 100);            // and its local header says the same
  Write("one.zip", b);
  const Run run = TestAll("one.zip", true);
  EXPECT_EQ(run.passed, 1);
  EXPECT_EQ(run.failures, std::vector<int>{kZaMemberDamaged});
}

// A local header that contradicts its directory entry makes a damaged member.
TEST_F(HostileTest, LocalHeaderMustAgreeWithItsEntry) {
  const std::string good = OneMember(20000);
  struct Case {
    const char* what;
    std::size_t at;
    char value;
  };
  const Case cases[] = {{"name", 30, 'b'},        {"method", 8, 0},     {"flags", 6, 1},
                        {"crc", 14, 0x11},        {"packed size", 18, 3},
                        {"plain size", 22, 0x22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = good;
    b[c.at] = c.value;
    ASSERT_NE(b, good);
    Write("bad.zip", b);
    const Run run = TestAll("bad.zip");
    EXPECT_EQ(run.passed, 0);
    EXPECT_EQ(run.failures, std::vector<int>{kZaMemberDamaged});
  }
  EXPECT_EQ(TestAll("one.zip").passed, 1);
}

// Members written with data descriptors and no directory: the rebuild finds each
// descriptor through its size, ignores headers inside member data and lists the rest.
TEST_F(HostileTest, RebuildFindsDataDescriptorsAndSkipsMemberData) {
  std::string file;
  std::vector<std::string> contents = {"pierwszy", std::string(3000, 'x'), "trzeci"};
  // The second member's data holds something that looks like a local header.
  contents[1].replace(100, 4, std::string("PK\3\4", 4));
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::string name = "m" + std::to_string(i) + ".txt";
    const std::string& data = contents[i];
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    std::string h(30, '\0');
    Put32(h, 0, 0x04034B50);
    Put16(h, 4, 20);
    Put16(h, 6, 8);  // sizes in a data descriptor
    Put16(h, 26, static_cast<std::uint16_t>(name.size()));
    std::string d(16, '\0');
    Put32(d, 0, 0x08074B50);
    Put32(d, 4, crc);
    Put32(d, 8, static_cast<std::uint32_t>(data.size()));
    Put32(d, 12, static_cast<std::uint32_t>(data.size()));
    file += h + name + data + d;
  }
  Write("streamed.zip", file);
  auto z = OpenRead("streamed.zip");
  ASSERT_EQ(z->Directory()->Current.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(z->Directory()->Current.At(i).UncompressedSize64, contents[static_cast<std::size_t>(i)].size());
  }
  z.reset();
  const Run run = TestAll("streamed.zip");
  EXPECT_EQ(run.passed, 3);
  EXPECT_TRUE(run.failures.empty());
}

}  // namespace
}  // namespace engine::testing
