// The bytes the engine writes: local and central headers, versions, flags, methods, the AES
// field, DOS times, attributes, empty files and the sync-flush marker between blocks.
#include <zlib.h>

#include "platform/date_time.h"
#include "archive_fixture.h"

namespace engine::testing {
namespace {

using WriterBytesTest = ZipFixture;

struct Central {
  std::size_t at;
  std::uint16_t madeBy, needed, flags, method, time, date, nameLen, extraLen, commentLen;
  std::uint32_t crc, packed, size, attr, offset;
};

// The central headers of an archive written by the engine (no archive comment).
std::vector<Central> CentralHeaders(const std::string& b) {
  // Without an archive comment, the end-of-central-directory record is its fixed 22 bytes at the
  // very end of the archive. Its entry count at offset 10 and its central directory start at
  // offset 16 drive the walk below.
  const std::size_t end = b.size() - 22;
  std::vector<Central> out;
  std::size_t p = ZipFixture::U32(b, end + 16);
  for (int i = 0; i < ZipFixture::U16(b, end + 10); ++i) {
    // Field offsets follow the ZIP central header: 4 version made by, 6 version needed, 8 flags,
    // 10 method, 12 time, 14 date, 16 CRC, 20 compressed size, 24 size, 28, 30 and 32 the three
    // lengths, 38 external attributes and 42 the local header offset.
    Central c{p, ZipFixture::U16(b, p + 4), ZipFixture::U16(b, p + 6), ZipFixture::U16(b, p + 8),
              ZipFixture::U16(b, p + 10), ZipFixture::U16(b, p + 12), ZipFixture::U16(b, p + 14),
              ZipFixture::U16(b, p + 28), ZipFixture::U16(b, p + 30), ZipFixture::U16(b, p + 32),
              ZipFixture::U32(b, p + 16), ZipFixture::U32(b, p + 20), ZipFixture::U32(b, p + 24),
              ZipFixture::U32(b, p + 38), ZipFixture::U32(b, p + 42)};
    out.push_back(c);
    // Each record is 46 fixed bytes followed by its name, extra field and comment, so their three
    // lengths give the start of the next record.
    p += 46u + c.nameLen + c.extraLen + c.commentLen;
  }
  return out;
}

TEST_F(WriterBytesTest, PlainDeflateMember) {
  Write("in\\ABCDEF.txt", Text(5000));
  // Setting the write time to now lets the DOS time check at the end compare the stored value with
  // the clock.
  std::filesystem::last_write_time(Host("in\\ABCDEF.txt"),
                                   std::filesystem::file_time_type::clock::now());
  auto z = NewArchive("p.zip");
  // The callback sees the stored name without the "in\" folder and the full source path, and the
  // comment it sets is written into the central header's comment field.
  z->OnStoreFile = [](TZABaseArchiver*, std::string& name, int&, std::string& comment,
                      const std::string& original) {
    EXPECT_EQ(name, "ABCDEF.txt");
    EXPECT_EQ(original, "T:\\in\\ABCDEF.txt");
    comment = "c:\\dane\\abcdef.txt";
  };
  z->AddFiles(Win("in\\ABCDEF.txt"), kFaAnyFile);
  z->CloseArchive();
  const std::string b = Read("p.zip");
  // Local header.
  EXPECT_EQ(U32(b, 0), 0x04034B50u);
  // Local header: version needed 0x0014, no flags, method 8 (deflate), a 10-byte name and no extra
  // field.
  EXPECT_EQ(U16(b, 4), 0x0014);
  EXPECT_EQ(U16(b, 6), 0);
  EXPECT_EQ(U16(b, 8), 8);
  EXPECT_EQ(U16(b, 26), 10);
  EXPECT_EQ(U16(b, 28), 0);
  EXPECT_EQ(b.substr(30, 10), "ABCDEF.txt");
  auto c = CentralHeaders(b);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].madeBy, 0x0014);
  EXPECT_EQ(c[0].needed, 0x0014);
  EXPECT_EQ(c[0].flags, 0);
  EXPECT_EQ(c[0].method, 8);
  EXPECT_EQ(c[0].size, 5000u);
  // With flags 0 the local header itself carries the CRC and compressed size (offsets 14 and 18),
  // and the central header must repeat them exactly.
  EXPECT_EQ(c[0].crc, U32(b, 14));
  EXPECT_EQ(c[0].packed, U32(b, 18));
  const std::string data = Text(5000);
  EXPECT_EQ(c[0].crc, crc32(0, reinterpret_cast<const Bytef*>(data.data()), 5000));
  // The high 16 bits of the external attributes stay zero.
  EXPECT_EQ(c[0].attr & 0xFFFF0000u, 0u);
  EXPECT_EQ(c[0].offset, 0u);
  // The comment starts after the 46 fixed bytes and the 10-byte name, which assumes the central
  // header has no extra field either.
  EXPECT_EQ(b.substr(c[0].at + 46 + 10, c[0].commentLen), "c:\\dane\\abcdef.txt");
  // The DOS time is the file's last write (local time, two-second steps).
  const std::uint32_t dos = (std::uint32_t{c[0].date} << 16) | c[0].time;
  // The date fills the high half and the time the low half; the 5-second tolerance absorbs the
  // two-second rounding and the time the test takes.
  EXPECT_LE(std::abs(static_cast<long>(platform::DosToUnixTime(dos) - std::time(nullptr))), 5);
}

TEST_F(WriterBytesTest, AesMemberCarriesMethod99AndTheAeField) {
  Write("in\\a.jpg", Text(3000));
  // The second argument is the archive password, so this member is encrypted.
  auto z = NewArchive("aes.zip", "hasło");
  z->AddFiles(Win("in\\a.jpg"), kFaAnyFile);
  z->CloseArchive();
  const std::string b = Read("aes.zip");
  EXPECT_EQ(U16(b, 4), 0x0014);
  // Flag bit 0 marks encryption, and method 99 is AES; the real method is held in the 11-byte
  // extra field compared below.
  EXPECT_EQ(U16(b, 6), 1);
  EXPECT_EQ(U16(b, 8), 99);
  ASSERT_EQ(U16(b, 28), 11);
  const std::size_t extra = 30 + U16(b, 26);
  EXPECT_EQ(b.substr(extra, 11), std::string("\x01\x99\x07\x00\x02\x00" "AE" "\x01\x08\x00", 11));
  auto c = CentralHeaders(b);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].method, 99);
  EXPECT_EQ(c[0].flags, 1);
  // The central header repeats the local AES field byte for byte, right after its name.
  EXPECT_EQ(b.substr(c[0].at + 46 + c[0].nameLen, 11), b.substr(extra, 11));
  // Salt 8 + verifier 2 + deflated data + code 10.
  z = OpenRead("aes.zip");
  const TDirItem& m = z->Directory()->Current.Item(0);
  EXPECT_EQ(m.AesStrength, 1);
  EXPECT_EQ(m.ActualMethod, 8);
  // The packed size includes the 20 bytes of salt, verifier and code, so anything above 20 means
  // some deflated data is present.
  EXPECT_GT(m.CompressedSize64, 20u);
  // With one member and no data descriptor, the central directory starts right where the member's
  // data ends, CompressedSize64 bytes after the extra field.
  EXPECT_EQ(U32(b, extra + 11 + m.CompressedSize64), 0x02014B50u);
}

TEST_F(WriterBytesTest, NoPasswordMeansNoAesWhateverTheMethod) {
  Write("a.txt", "abc");
  auto z = NewArchive("n.zip");
  // Without a password, EncryptionMethod has no effect: flags stay 0, the method is plain deflate,
  // no extra field is written, and the CRC field holds the CRC-32 of "abc".
  z->EncryptionMethod = caAES_256;
  z->AddFiles(Win("a.txt"));
  z->CloseArchive();
  const std::string b = Read("n.zip");
  EXPECT_EQ(U16(b, 6), 0);
  EXPECT_EQ(U16(b, 8), 8);
  EXPECT_EQ(U16(b, 28), 0);
  EXPECT_EQ(U32(b, 14), 0x352441C2u);
}

TEST_F(WriterBytesTest, EmptyFilesAreStored) {
  Write("e1", "");
  Write("e2", "");
  auto z = NewArchive("e.zip");
  z->AddFiles(Win("e1"));
  // The password set between the two calls applies only to e2, so one archive gets a plain empty
  // member and an encrypted empty member.
  z->SetPassword("pw");
  z->AddFiles(Win("e2"));
  z->CloseArchive();
  auto c = CentralHeaders(Read("e.zip"));
  ASSERT_EQ(c.size(), 2u);
  // An empty plain member is stored with CRC, packed size and size all zero.
  EXPECT_EQ(c[0].method, 0);
  EXPECT_EQ(c[0].crc, 0u);
  EXPECT_EQ(c[0].packed, 0u);
  EXPECT_EQ(c[0].size, 0u);
  // Encrypted: only salt, verifier and code; the AES field says stored.
  EXPECT_EQ(c[1].method, 99);
  // With no data bytes, the packed size is exactly the 20-byte overhead.
  EXPECT_EQ(c[1].packed, 20u);
  EXPECT_EQ(c[1].crc, 0u);
  auto r = OpenRead("e.zip");
  // The reader takes the real method from the AES field, not from the header's 99.
  EXPECT_EQ(r->Directory()->Current.Item(1).ActualMethod, 0);
}

TEST_F(WriterBytesTest, BlocksAreJoinedBySyncFlush) {
  // Level 1 cuts 512 KiB blocks: one byte more gives two, the first ending in 00 00 FF FF.
  const std::string data = Text(524289, 7);
  Write("big.txt", data);
  auto z = NewArchive("s.zip");
  z->AddFiles(Win("big.txt"));
  z->CloseArchive();
  const std::string b = Read("s.zip");
  const std::uint32_t packed = U32(b, 18);
  // The data starts after the 30-byte local header and the 7-byte name "big.txt", which assumes no
  // local extra field.
  const std::string stored = b.substr(30 + 7, packed);
  EXPECT_NE(stored.find(std::string("\x00\x00\xFF\xFF", 4)), std::string::npos);
  // Raw deflate: no zlib header, inflates to the source.
  z_stream zs{};
  // A window-bits value of -15 makes zlib inflate raw deflate data, with no header or trailer
  // expected.
  ASSERT_EQ(inflateInit2(&zs, -15), Z_OK);
  // The 16 spare bytes keep the output space from running out before Z_STREAM_END, so one Z_FINISH
  // call can complete.
  std::string out(data.size() + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
  zs.avail_in = static_cast<uInt>(stored.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  EXPECT_EQ(out, data);
}

// A name other tools cannot read back from its code page bytes also goes into Info-ZIP's
// Unicode path field, in the local header and the directory; the engine reads it back.
TEST_F(WriterBytesTest, NamesBeyondAsciiCarryAUnicodePathField) {
  // The first three names hold characters outside ASCII; "plain.txt" is the control and must get
  // no extra field.
  const std::string names[] = {"cena 5€.txt", "„cytat”.txt", "ślub babci.jpg", "plain.txt"};
  auto z = NewArchive("u.zip");
  for (const std::string& name : names) {
    Write(name, name);
    z->AddFiles(Win(name));
  }
  z->CloseArchive();
  const std::string b = Read("u.zip");
  const auto c = CentralHeaders(b);
  ASSERT_EQ(c.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(c[i].flags & 0x0800, 0);  // the code page bytes stay
    const std::string stored = b.substr(c[i].at + 46, c[i].nameLen);
    const std::string extra = b.substr(c[i].at + 46 + c[i].nameLen, c[i].extraLen);
    if (i == 3) {
      EXPECT_TRUE(extra.empty());
      continue;
    }
    // The 9 bytes are tag and size (4), version (1) and CRC (4), which come before the UTF-8 name.
    ASSERT_GE(extra.size(), 9u);
    EXPECT_EQ(U16(extra, 0), 0x7075);
    // The data size counts the version byte, the 4-byte CRC and the UTF-8 name. For example, "cena
    // 5€.txt" is 13 bytes in UTF-8 (€ takes 3), so the size is 18.
    EXPECT_EQ(U16(extra, 2), 5 + names[i].size());
    EXPECT_EQ(extra[4], 1);
    // The CRC covers the stored code page name bytes, which ties the Unicode name to exactly those
    // bytes.
    EXPECT_EQ(U32(extra, 5), crc32(0, reinterpret_cast<const Bytef*>(stored.data()),
                                   static_cast<uInt>(stored.size())));
    EXPECT_EQ(extra.substr(9), names[i]);
    // The local header carries the same name bytes and the same field.
    const std::size_t local = c[i].offset;
    // The offset leads to the member's local header, whose name and extra lengths sit at offsets
    // 26 and 28.
    EXPECT_EQ(b.substr(local + 30, U16(b, local + 26)), stored);
    EXPECT_EQ(b.substr(local + 30 + U16(b, local + 26), U16(b, local + 28)), extra);
  }
  auto r = OpenRead("u.zip");
  // Read back, each name equals its original UTF-8 text, and TestFiles checks all four members.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r->Directory()->Current.At(i).Name, names[i]);
  EXPECT_EQ(r->TestFiles(), 4);
}

// The engine's own Unicode name field is made by the platform's UTF-8 decoder: an overlong
// form of "/" stays a replacement character and never makes a folder.
TEST_F(WriterBytesTest, EngineUnicodeFieldNeverDecodesOverlongForms) {
  Write("x.txt", "x");
  auto z = NewArchive("n.zip");
  // UnicodeFilenames makes the engine write its own Unicode name field, and the callback replaces
  // the stored name with raw bytes holding the overlong pair.
  z->UnicodeFilenames = true;
  z->OnStoreFile = [](TZABaseArchiver*, std::string& name, int&, std::string&,
                      const std::string&) { name = "a\xC0\xAF" "b.txt"; };
  z->AddFiles(Win("x.txt"));
  z->CloseArchive();
  auto r = OpenRead("n.zip");
  ASSERT_EQ(r->Directory()->Current.Count(), 1);
  const std::string name = r->Directory()->Current.At(0).Name;
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  // Each byte of the overlong form becomes its own U+FFFD.
  EXPECT_EQ(name, "a\uFFFD\uFFFDb.txt");
}

TEST_F(WriterBytesTest, VersionAndNamesWithoutOemNames) {
  Write("αβγ.txt", "x");
  Write("żółw.txt", "y");
  auto z = NewArchive("v.zip");
  // With OEMFileNames off, the first name gets flag bit 11 (UTF-8 name) and the version value
  // 0x0B14, while the second keeps flags 0.
  z->Options.OEMFileNames = false;
  z->AddFiles(Win("αβγ.txt"));
  z->AddFiles(Win("żółw.txt"));
  z->CloseArchive();
  auto c = CentralHeaders(Read("v.zip"));
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].needed, 0x0B14);
  EXPECT_EQ(c[0].flags, 0x0800);
  EXPECT_EQ(c[1].flags, 0);
  // The reader is opened with OEMFileNames off as well, and both names come back as written.
  auto r = std::make_unique<TZipArchiver>();
  r->Options.OEMFileNames = false;
  r->FileName = Win("v.zip");
  r->OpenArchive(0);
  EXPECT_EQ(r->Directory()->Current.Item(0).Name, "αβγ.txt");
  EXPECT_EQ(r->Directory()->Current.Item(1).Name, "żółw.txt");
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

TEST_F(WriterBytesTest, NoCompressionMasksStoreMatchingFiles) {
  Write("photo.JPG", Text(4000));
  Write("note.txt", Text(4000));
  auto z = NewArchive("m.zip");
  // The mask "*.jpg" matches "photo.JPG" despite the letter case, so that file is stored: method
  // 0, with a packed size equal to its 4000 bytes.
  z->NoCompressionMasks = {"*.jpg"};
  z->AddFiles(Win("photo.JPG"));
  z->AddFiles(Win("note.txt"));
  z->CloseArchive();
  auto c = CentralHeaders(Read("m.zip"));
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].method, 0);
  EXPECT_EQ(c[0].packed, 4000u);
  EXPECT_EQ(c[1].method, 8);
}

}  // namespace
}  // namespace engine::testing
