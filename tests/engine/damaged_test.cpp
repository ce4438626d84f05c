// Damaged and unusual archives: the end-record search, comments, the rebuild from local
// headers, and the errors of archives that cannot be read.
#include "archive_fixture.h"

namespace engine::testing {
namespace {

using DamagedTest = ZipFixture;

// Opens the archive at rel and returns the NativeError of the EZAException that OpenArchive
// throws, or -1 when the archive opens without one.
int OpenError(ZipFixture& f, const std::string& rel) {
  TZipArchiver z;
  z.FileName = ZipFixture::Win(rel);
  try {
    z.OpenArchive(0);
  } catch (const EZAException& e) {
    return e.NativeError;
  }
  (void)f;
  return -1;
}

// Builds ok.zip with two members and keeps its bytes in good_, so each test damages its own copy.
// The engine writes no comment here, so the end record is the last 22 bytes.
class DamagedWithArchive : public ZipFixture {
 protected:
  void SetUp() override {
    ZipFixture::SetUp();
    Write("a.txt", Text(3000, 1));
    Write("b.txt", Text(4000, 2));
    auto z = NewArchive("ok.zip");
    z->AddFiles(Win("a.txt"));
    z->AddFiles(Win("b.txt"));
    z->CloseArchive();
    good_ = Read("ok.zip");
  }
  std::string good_;
};

TEST_F(DamagedWithArchive, TruncatedEndRecordIsRebuilt) {
  // Cutting 10 bytes breaks the 22-byte end record, so the directory has to come from the local
  // headers, and the attributes and names must still match.
  Write("cut.zip", good_.substr(0, good_.size() - 10));
  auto z = OpenRead("cut.zip");
  ASSERT_EQ(z->Directory()->Current.Count(), 2);
  EXPECT_EQ(z->Directory()->Current.Item(0).Header.externalAttributes, 32u);
  EXPECT_EQ(z->Directory()->Current.Item(1).Name, "b.txt");
  EXPECT_EQ(z->TestFiles(), 2);
  z->BaseDir = Win("out");
  z->ExtractFiles("b.txt");
  EXPECT_EQ(Read("out\\b.txt"), Text(4000, 2));
}

TEST_F(DamagedWithArchive, CommentIsFoundAndKeptAcrossUpdates) {
  const std::string comment(40, 'K');
  std::string b = good_;
  // Sets the low byte of the end record's comment length to 40, so the 40 bytes appended after it
  // are read as the comment.
  b[b.size() - 2] = 40;
  Write("c.zip", b + comment);
  TZipArchiver z;
  z.FileName = Win("c.zip");
  z.OpenArchive();
  EXPECT_EQ(z.ArchiveComment(), comment);
  Write("c.txt", "third");
  z.Options.StorePath = spNoPath;
  z.AddFiles(Win("c.txt"));
  z.CloseArchive();
  const std::string after = Read("c.zip");
  EXPECT_EQ(after.substr(after.size() - 40), comment);
  EXPECT_EQ(OpenRead("c.zip")->FileCount(), 3);
}

TEST_F(DamagedTest, NotAnArchive) {
  Write("text.zip", Text(100000));
  EXPECT_EQ(OpenError(*this, "text.zip"), 35);
  Write("empty.zip", "");
  EXPECT_EQ(OpenError(*this, "empty.zip"), 35);
}

// The locator points at offset 16, where no Zip64 end record lies, and the open must fail with 40
// rather than fall back to the plain record.
TEST_F(DamagedWithArchive, Zip64LocatorWithoutItsRecord) {
  std::string b = good_;
  const std::string end = b.substr(b.size() - 22);
  std::string locator("PK\x06\x07", 4);
  locator += std::string(4, '\0');
  locator += std::string("\x10\x00\x00\x00\x00\x00\x00\x00", 8);  // offset 16: not a record
  locator += std::string("\x01\x00\x00\x00", 4);
  Write("z64.zip", b.substr(0, b.size() - 22) + locator + end);
  EXPECT_EQ(OpenError(*this, "z64.zip"), 40);
}

TEST_F(DamagedWithArchive, GarbageInFrontIsAStub) {
  // The 1000 prepended bytes shift every offset the directory holds, so the engine must measure
  // the stub to find the members.
  Write("stub.zip", std::string(1000, 'S') + good_);
  auto z = OpenRead("stub.zip");
  EXPECT_EQ(z->Directory()->StubSize, 1000u);
  EXPECT_EQ(z->TestFiles(), 2);
}

TEST_F(DamagedWithArchive, DirectoryCountBeyondItsSizeStillListsTheMembers) {
  std::string b = good_;
  b[b.size() - 12] = static_cast<char>(0xFF);  // total entries: 0x??FF
  // The low byte of the entries-on-this-disk count gets the same change, so both counts disagree
  // with the directory size, and the two entries it holds are still listed.
  b[b.size() - 14] = static_cast<char>(0xFF);
  Write("count.zip", b);
  auto z = OpenRead("count.zip");
  EXPECT_EQ(z->Directory()->Current.Count(), 2);
}

}  // namespace
}  // namespace engine::testing
