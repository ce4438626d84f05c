// Archives the engine did not write: extra fields that run past their block, end records
// inside archive comments, entry counts that disagree with the directory. 7-Zip and Python's
// zipfile serve as oracles that the fixtures are what they claim to be; without them those
// checks are skipped (in CI, where both are installed, a missing one fails).
#include <zlib.h>

#include <cstdlib>

#include "archive_fixture.h"
#include "engine/zip_bytes.h"
#include "engine/zip_records.h"
#include "tests/support/shell.h"

namespace engine::testing {
namespace {

using kw::test::Have;
using kw::test::Shell;

std::string Str(const ByteWriter& w) { return {w.Data().begin(), w.Data().end()}; }

std::uint32_t Crc(const std::string& s) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

std::string Extra(std::uint16_t id, std::uint16_t declaredSize, const std::string& data) {
  ByteWriter w;
  w.U16(id);
  w.U16(declaredSize);
  w.Bytes(data);
  return Str(w);
}

// One member "a.txt" holding `data` as it is (stored unless told otherwise) with the given extra blocks, a directory and an end record.
std::string OneStoredMember(const std::string& data, const std::string& localExtra,
                            const std::string& centralExtra, std::uint16_t method = 0) {
  const std::string name = "a.txt";
  ByteWriter w;
  LocalHeader lh;
  lh.versionNeeded = kVersionOem;
  lh.method = method;
  lh.crc = Crc(data);
  lh.compressedSize = lh.uncompressedSize = static_cast<std::uint32_t>(data.size());
  lh.nameLength = static_cast<std::uint16_t>(name.size());
  lh.extraLength = static_cast<std::uint16_t>(localExtra.size());
  WriteLocalHeader(w, lh);
  w.Bytes(name);
  w.Bytes(localExtra);
  w.Bytes(data);
  const auto dirStart = static_cast<std::uint32_t>(w.Data().size());
  CentralHeader ch;
  ch.versionMadeBy = ch.versionNeeded = kVersionOem;
  ch.method = method;
  ch.crc = lh.crc;
  ch.compressedSize = ch.uncompressedSize = lh.compressedSize;
  ch.nameLength = lh.nameLength;
  ch.extraLength = static_cast<std::uint16_t>(centralExtra.size());
  ch.externalAttributes = 32;
  WriteCentralHeader(w, ch);
  w.Bytes(name);
  w.Bytes(centralExtra);
  EndRecord e;
  e.entriesThisDisk = e.totalEntries = 1;
  e.directorySize = static_cast<std::uint32_t>(w.Data().size()) - dirStart;
  e.directoryOffset = dirStart;
  WriteEndRecord(w, e);
  return Str(w);
}

// Where CI runs, the oracles must be there; elsewhere their checks are skipped.
bool Oracle(const std::string& tool) {
  if (Have(tool)) return true;
  if (std::getenv("CI") != nullptr) ADD_FAILURE() << tool << " missing in CI";
  return false;
}

class ForeignArchiveTest : public ZipFixture {
 protected:
  std::string Q(const std::string& rel) const { return "'" + Host(rel).string() + "'"; }

  // An engine archive of two members; its end record is the last 22 bytes.
  std::string TwoMembers() {
    Write("a.txt", Text(3000, 1));
    Write("b.txt", Text(4000, 2));
    auto z = NewArchive("two.zip");
    z->AddFiles(Win("a.txt"));
    z->AddFiles(Win("b.txt"));
    z->CloseArchive();
    return Read("two.zip");
  }

  // Opens, tests and extracts everything; the NativeErrors of the members that failed.
  std::vector<int> TestAndExtract(const std::string& rel, bool extractCorrupted = false) {
    std::vector<int> errors;
    auto z = OpenRead(rel);
    z->ExtractCorruptedFiles = extractCorrupted;
    z->OnProcessFileFailure = [&](TZABaseArchiver*, const std::string&, TZAProcessOperation,
                                  int native, int, const std::string&,
                                  TZAAction& action) {
      errors.push_back(native);
      action = fxaIgnore;
    };
    z->TestFiles();
    z->BaseDir = Win("out");
    z->ExtractFiles("*.*");
    return errors;
  }

  void ExpectSevenZipPasses(const std::string& rel) {
    if (!Oracle("7z")) return;
    auto r = Shell("7z t " + Q(rel));
    EXPECT_EQ(r.status, 0) << r.output;
  }
  void ExpectZipfileReads(const std::string& rel, int members) {
    if (!Oracle("python3")) return;
    auto r = Shell("python3 -c \"import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                   "assert z.testzip() is None\nprint(len(z.infolist()))\" " + Q(rel));
    EXPECT_EQ(r.output, std::to_string(members) + "\n");
  }
};

// First the shape found in the wild: a central entry whose extra block declares field 0x3AFF with
// 14,199 bytes where 4 remain. The entry is listed, its data refused as damaged unless
// ExtractCorruptedFiles asks for it; a short tail of padding is no damage.
TEST_F(ForeignArchiveTest, ExtraFieldRunningPastItsBlock) {
  const std::string data = "zawartość";
  struct Case {
    const char* what;
    std::string localExtra, centralExtra;
    bool damaged;
  } cases[] = {
      {"central field past its block", "", Extra(0x3AFF, 14199, "xxxx"), true},
      {"local field past its block", Extra(0x3AFF, 9, "xxxx"), "", true},
      {"a field then 3 bytes of padding", Extra(0x3AFF, 2, "xx") + std::string(3, '\0'),
       Extra(0x3AFF, 2, "xx") + std::string(3, '\0'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Host("out"));
    Write("x.zip", OneStoredMember(data, c.localExtra, c.centralExtra));
    EXPECT_EQ(OpenRead("x.zip")->FileCount(), 1);
    const std::vector<int> errors = TestAndExtract("x.zip");
    if (c.damaged) {
      EXPECT_EQ(errors, (std::vector<int>{8, 8}));
      EXPECT_FALSE(Exists("out\\a.txt"));
      EXPECT_TRUE(TestAndExtract("x.zip", true).empty());
    } else {
      EXPECT_TRUE(errors.empty());
    }
    EXPECT_EQ(Read("out\\a.txt"), data);
  }
}

// A comment that holds another archive's end record (at the very end, so it too seems to
// reach the end of the file) does not hide the archive's own record, with or without the
// Zip64 records; the comment survives an update.
TEST_F(ForeignArchiveTest, EndRecordInsideTheCommentIsNotTaken) {
  const std::string plain = TwoMembers();
  const std::size_t endPos = plain.size() - kEndRecordSize;
  EndRecord other;  // a one-member archive's record: directory of 51 bytes at 40
  other.entriesThisDisk = other.totalEntries = 1;
  other.directorySize = 51;
  other.directoryOffset = 40;
  ByteWriter inner;
  WriteEndRecord(inner, other);
  const std::string comment = "kopia z pendrive'a " + Str(inner);

  // The Zip64 form of the same archive: its records in front of an end record of markers.
  const std::uint32_t dirSize = U32(plain, endPos + 12), dirOffset = U32(plain, endPos + 16);
  ByteWriter z64;
  Zip64EndRecord rec;
  rec.entriesThisDisk = rec.totalEntries = 2;
  rec.directorySize = dirSize;
  rec.directoryOffset = dirOffset;
  WriteZip64EndRecord(z64, rec);
  WriteZip64Locator(z64, Zip64Locator{0, endPos, 1});
  EndRecord markers;
  markers.thisDisk = markers.directoryDisk = 0;
  markers.entriesThisDisk = markers.totalEntries = kMarker16;
  markers.directorySize = markers.directoryOffset = kMarker32;
  markers.commentLength = static_cast<std::uint16_t>(comment.size());
  WriteEndRecord(z64, markers);

  std::string withComment = plain;
  withComment[withComment.size() - 2] = static_cast<char>(comment.size());
  for (const auto& [rel, bytes] :
       {std::pair{std::string("plain.zip"), withComment + comment},
        std::pair{std::string("zip64.zip"), plain.substr(0, endPos) + Str(z64) + comment}}) {
    SCOPED_TRACE(rel);
    Write(rel, bytes);
    ExpectSevenZipPasses(rel);  // zipfile takes the last record it finds and fails
    {
      auto z = OpenRead(rel);
      EXPECT_EQ(z->FileCount(), 2);
      EXPECT_EQ(z->ArchiveComment(), comment);
      EXPECT_EQ(z->TestFiles(), 2);
    }
    TZipArchiver z;
    z.FileName = Win(rel);
    z.OpenArchive();
    z.Options.StorePath = spNoPath;
    Write("c.txt", "trzeci");
    z.AddFiles(Win("c.txt"));
    z.CloseArchive();
    auto again = OpenRead(rel);
    EXPECT_EQ(again->FileCount(), 3);
    EXPECT_EQ(again->ArchiveComment(), comment);
    EXPECT_EQ(again->TestFiles(), 3);
  }
}

// An end record whose entry count disagrees with a directory that is whole: the headers
// the directory holds are read, as the peers read them (a count that wrapped past 65535
// looks like the first case). The archive comment shows the directory was read, not
// rebuilt from the local headers.
TEST_F(ForeignArchiveTest, EntryCountDisagreeingWithTheDirectory) {
  const std::string plain = TwoMembers();
  for (const unsigned count : {1u, 5u, 0xFFFFu}) {
    SCOPED_TRACE(count);
    std::string b = plain;
    for (const std::size_t at : {b.size() - 14, b.size() - 12}) {
      b[at] = static_cast<char>(count & 0xFF);
      b[at + 1] = static_cast<char>((count >> 8) & 0xFF);
    }
    b[b.size() - 2] = 5;
    Write("count.zip", b + "uwaga");
    ExpectZipfileReads("count.zip", 2);  // 7-Zip lists both and warns
    auto z = OpenRead("count.zip");
    EXPECT_EQ(z->FileCount(), 2);
    EXPECT_EQ(z->ArchiveComment(), "uwaga");
    EXPECT_EQ(z->TestFiles(), 2);
  }
}

// Methods the engine lacks fail as damage does (NativeError 8, no file left); the command
// line tool names the method.
TEST_F(ForeignArchiveTest, UnsupportedMethodIsNamed) {
  for (const auto& [method, name] : {std::pair{14, "LZMA"}, std::pair{12, "bzip2"}}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(Host("out"));
    Write("m.zip", OneStoredMember("dane", "", "", static_cast<std::uint16_t>(method)));
    EXPECT_EQ(TestAndExtract("m.zip"), (std::vector<int>{8, 8}));
    EXPECT_FALSE(Exists("out\\a.txt"));
    const auto r = Shell(std::string(KW_KWZIP) + " test " + Q("m.zip"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("compression method " + std::to_string(method) + ", " + name +
                            ", is not supported"),
              std::string::npos)
        << r.output;
  }
}

}  // namespace
}  // namespace engine::testing
