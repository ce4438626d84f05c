// The archiver's interface: defaults, the compression properties, opening, closing, Size,
// FileCount and the errors of calls made in the wrong state.
#include "archive_fixture.h"

namespace engine::testing {
namespace {

using ArchiverTest = ZipFixture;

TEST_F(ArchiverTest, ConstructorDefaults) {
  TZipArchiver z;
  EXPECT_EQ(z.CompressionLevel(), clFastest);
  EXPECT_EQ(z.CompressionMode(), 1);
  EXPECT_EQ(z.Zip64Mode, zmDisabled);
  EXPECT_EQ(z.EncryptionMethod, caPkzipClassic);
  EXPECT_FALSE(z.UnicodeFilenames);
  EXPECT_FALSE(z.ExtractCorruptedFiles);
  EXPECT_EQ(z.SpanningMode(), smNone);
  EXPECT_TRUE(z.Options.Recurse);
  EXPECT_EQ(z.Options.StorePath, spRelativePath);
  EXPECT_EQ(z.Options.ShareMode, smShareDenyNone);
  EXPECT_EQ(z.Options.OverwriteMode, omAlways);
  // This default is checked as a number; it is not spelled out from attribute flags.
  EXPECT_EQ(z.Options.SearchAttr, 10431);
  EXPECT_TRUE(z.Options.FlushBuffers);
  EXPECT_TRUE(z.Options.OEMFileNames);
  // The base class defaults to automatic Zip64, while TZipArchiver turns it off.
  TZABaseArchiver base;
  EXPECT_EQ(base.Zip64Mode, zmAuto);
}

TEST_F(ArchiverTest, CompressionLevelAndModeFollowEachOther) {
  TZipArchiver z;
  // Levels and modes map both ways. clNormal gives mode 6, mode 4 reads back as clNormal, 0 as
  // clNone and 9 as clMax.
  z.SetCompressionLevel(clNormal);
  EXPECT_EQ(z.CompressionMode(), 6);
  z.SetCompressionMode(4);
  EXPECT_EQ(z.CompressionLevel(), clNormal);
  z.SetCompressionMode(0);
  EXPECT_EQ(z.CompressionLevel(), clNone);
  z.SetCompressionMode(9);
  EXPECT_EQ(z.CompressionLevel(), clMax);
  try {
    // Ten is the first value past the 0..9 range. It throws with native error 5 and a message that
    // includes that code.
    z.SetCompressionMode(10);
    FAIL();
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, kZaCompressionMode);
    EXPECT_STREQ(e.what(),
                 "Invalid compression mode. Mode must be in [0-9] range - Native error: 00005");
  }
  // The version cannot be set: after the call, the archiver still reports "6.01 " with its
  // trailing space.
  z.SetCurrentVersion("9.99");
  EXPECT_EQ(z.CurrentVersion(), "6.01 ");
}

TEST_F(ArchiverTest, EmptyArchiveIsTheEndRecordAlone) {
  auto z = NewArchive("empty.zip");
  z->CloseArchive();
  std::string bytes = Read("empty.zip");
  // An archive with no members is just the 22-byte end-of-central-directory record: its signature
  // followed by 18 zero bytes for counts, sizes, offset and comment length.
  ASSERT_EQ(bytes.size(), 22u);
  EXPECT_EQ(bytes, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  auto r = OpenRead("empty.zip");
  EXPECT_EQ(r->FileCount(), 0);
}

TEST_F(ArchiverTest, WrongStateErrors) {
  TZipArchiver z("ZipArchiver1");
  auto native = [](auto&& call) {
    try {
      call();
    } catch (const EZAException& e) {
      return e.NativeError;
    }
    return -1;
  };
  // Before any archive is open, Size, FileCount, AddFiles and ExtractFiles all throw native error
  // 13.
  EXPECT_EQ(native([&] { z.Size(); }), 13);
  EXPECT_EQ(native([&] { z.FileCount(); }), 13);
  EXPECT_EQ(native([&] { z.AddFiles("T:\\x"); }), 13);
  EXPECT_EQ(native([&] { z.ExtractFiles("x"); }), 13);
  // With no FileName set, OpenArchive gives 9 without a mode and 10 with mode 0.
  EXPECT_EQ(native([&] { z.OpenArchive(); }), 9);
  EXPECT_EQ(native([&] { z.OpenArchive(0); }), 10);
  z.FileName = Win("missing.zip");
  try {
    z.OpenArchive(0);
    FAIL();
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, kZaArchiveNotFound);
    EXPECT_STREQ(e.what(),
                 "ZipArchiver1: File \"T:\\missing.zip\" not found - Native error: 00012");
  }
  auto made = NewArchive("a.zip");
  made->CloseArchive();
  z.FileName = Win("a.zip");
  // Mode 0 opens read-only, so starting an update fails with 32. Mode 64 refuses AddFiles the same
  // way.
  z.OpenArchive(0);
  EXPECT_EQ(native([&] { z.BeginUpdate(); }), 32);
  z.OpenArchive(64);  // read-only as well
  EXPECT_EQ(native([&] { z.AddFiles("T:\\x"); }), 32);
  // Changing the spanning mode of an open archive throws a plain runtime_error, not an
  // EZAException.
  EXPECT_THROW(z.SetSpanningMode(smSplitting), std::runtime_error);
}

TEST_F(ArchiverTest, OpenWithoutModeCreatesOrOpensForWriting) {
  TZipArchiver z;
  z.FileName = Win("auto.zip");
  // With no mode, a missing file is created (FileMode 0xFFFF), while an existing one is opened
  // with mode 34. AfterOpen fires on each open.
  z.OpenArchive();
  EXPECT_EQ(z.FileMode(), 0xFFFF);
  z.CloseArchive();
  z.OpenArchive();
  EXPECT_EQ(z.FileMode(), 34);
  bool opened = false;
  z.AfterOpen = [&](TZABaseArchiver*) { opened = true; };
  z.OpenArchive();
  EXPECT_TRUE(opened);
}

TEST_F(ArchiverTest, FileCountLeavesOutFolders) {
  Write("src\\a.txt", "a");
  Write("src\\sub\\b.txt", "b");
  auto z = NewArchive("f.zip");
  z->Options.StorePath = spRelativePath;
  z->Options.Recurse = true;
  z->BaseDir = Win("src");
  z->AddFiles(Win("src\\*.*"), kFaAnyFile);
  // With recursion and relative paths on, the directory holds the folder entry "sub/" as well as
  // the two files. FileCount skips that entry.
  ASSERT_EQ(z->Directory()->Current.Count(), 3);  // a.txt, sub/, sub/b.txt
  EXPECT_EQ(z->FileCount(), 2);
  EXPECT_TRUE(z->Options.Recurse);
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

// A password the ANSI page cannot hold is refused when members would be encrypted with it;
// one it can hold protects and opens the archive.
TEST_F(ArchiverTest, PasswordsOutsideTheAnsiPageAreRefusedOnCreate) {
  // The 3000 bytes of text give the archive a real member to add once a usable password is set.
  Write("a.txt", Text(3000));
  auto z = NewArchive("p.zip", "Жук1");
  try {
    z->AddFiles(Win("a.txt"));
    ADD_FAILURE() << "accepted";
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, kZaPasswordBeyondAnsi);
  }
  // The refusal happens before any member is added, so the directory is still empty and the same
  // archiver can try again.
  EXPECT_EQ(z->Directory()->Current.Count(), 0);
  z->SetPassword("Zażółć1");
  z->AddFiles(Win("a.txt"));
  z->CloseArchive();
  auto r = OpenRead("p.zip");
  r->SetPassword("Zażółć1");
  EXPECT_EQ(r->TestFiles(), 1);
  r->SetPassword("Zazolc1");
  // Skipping the password prompt makes the wrong password count as a failed member instead of
  // asking again, so TestFiles returns 0.
  r->OnPassword = [](TZABaseArchiver*, const std::string&, std::string&, bool& skip) {
    skip = true;
  };
  EXPECT_EQ(r->TestFiles(), 0);
  // Windows made "n1" of "ñ1" (best fit): its archives open with what the user typed there,
  // while a new archive refuses the inexact password.
  auto w = NewArchive("bestfit.zip", "n1");
  w->AddFiles(Win("a.txt"));
  w->CloseArchive();
  auto b = OpenRead("bestfit.zip");
  b->SetPassword("ñ1");
  EXPECT_EQ(b->TestFiles(), 1);
  auto refused = NewArchive("refused.zip", "ñ1");
  EXPECT_THROW(refused->AddFiles(Win("a.txt")), EZAException);
}

}  // namespace
}  // namespace engine::testing
