// The update's rules without a window: reading the service's reply and the manifest,
// checking signatures and executables.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/update/update_install.h"
#include "app/update/update_manifest.h"
#include "app/update/update_reply.h"
#include "app/update/update_signature.h"
#include "tests/support/temp_folder.h"
#include "tests/support/update_signer.h"
#include "kw_version.h"

namespace kw::update {
namespace {

namespace fs = std::filesystem;
using kw::test::ReadBytes;
using kw::test::TempFolder;

// Views the string's own characters as bytes without copying them, so the string must outlive the
// returned span.
std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

// This test program: an executable for this machine.
std::string OwnExecutable() { return ReadBytes("/proc/self/exe"); }

// The base may end with or without a slash, and either way exactly one slash comes before akt.php.
// A path in the base such as /kw is kept.
TEST(UpdateReply, CheckAddressCarriesProductAndVersionUnchanged) {
  EXPECT_EQ(CheckAddress("https://example.org/", "1.0.2.0"),
            "https://example.org/akt.php?akc=check&id=QZ&ver=1.0.2.0");
  EXPECT_EQ(CheckAddress("http://127.0.0.1:8080/kw", "1.0.2.0"),
            "http://127.0.0.1:8080/kw/akt.php?akc=check&id=QZ&ver=1.0.2.0");
}

// CR directly followed by LF is a single break. A trailing break adds no empty line, but two
// breaks in a row leave one, and empty input gives no lines.
TEST(UpdateReply, LinesEndAtCrLfLfOrCrAndAFinalBreakAddsNone) {
  EXPECT_EQ(ReplyLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(ReplyLines("a\r\n"), std::vector<std::string>{"a"});
  EXPECT_EQ(ReplyLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(ReplyLines("").empty());
}

TEST(UpdateReply, OnlyAHigherVersionIsAnOffer) {
  struct Case {
    const char* reply;
    ReplyKind kind;
  };
  const Case cases[] = {
      {"OK:1.0.3.0\r\nPLIK:http://h/a", ReplyKind::kOffer},
      {"OK:1.0.10.0\r\nPLIK:http://h/a", ReplyKind::kOffer},  // numbers, not text
      {"OK:1.0.2.0\r\nPLIK:http://h/a", ReplyKind::kNothingNewer},
      {"OK:1.0.2\r\nPLIK:http://h/a", ReplyKind::kNothingNewer},  // the same version
      {"OK:1.0.1.9\r\nPLIK:http://h/a", ReplyKind::kNothingNewer},  // never back
      {"BRAK\r\n", ReplyKind::kNothingNewer},
      {"OK:1.0.3.0\r\n", ReplyKind::kMalformed},  // no address line
      {"ok:1.0.3.0\r\nPLIK:http://h/a", ReplyKind::kMalformed},
      {"OK:\r\nPLIK:http://h/a", ReplyKind::kMalformed},
      {"OK:1.0.3-beta\r\nPLIK:http://h/a", ReplyKind::kMalformed},
      {"<html>", ReplyKind::kMalformed},
      {"", ReplyKind::kMalformed},
  };
  // Streaming the reply into the failure message names the case that failed.
  for (const Case& c : cases) EXPECT_EQ(ReadReply(c.reply, "1.0.2.0").kind, c.kind) << c.reply;
}

// With 1.0 running, 2.0 is an offer. Only the first 100 characters of the address are kept. The
// PODP value loses its surrounding spaces, MANI is base64 that decodes to "abc", and the unknown
// INNE line is ignored rather than rejected.
TEST(UpdateReply, AddressIsCutAtHundredCharactersAndLabelledLinesAreRead) {
  const std::string longUrl = "http://e.org/" + std::string(200, 'x');
  const Reply reply = ReadReply("OK:2.0\r\nPLIK:" + longUrl +
                                    "\r\nINNE:x\r\nPODP: c2ln \r\nMANI:YWJj\r\n",
                                "1.0");
  ASSERT_EQ(reply.kind, ReplyKind::kOffer);
  EXPECT_EQ(reply.offer.downloadUrl, longUrl.substr(0, 100));
  EXPECT_EQ(reply.offer.signature, "c2ln");
  EXPECT_EQ(reply.offer.manifest, "abc");
  // Characters, not bytes: a two-byte letter counts once.
  EXPECT_EQ(Characters("żółw", 2, 2), "ół");
}

// The good text must come back byte for byte from ManifestText. An empty nastepny-klucz means no
// next key, and an unknown extra field is accepted.
TEST(UpdateManifest, ReadStrictlyAndWrittenBack) {
  const std::string good =
      "produkt=ArchiwumKW\nkanal=stabilny\nwersja=1.0.3.0\narchitektura=x86_64\n"
      "rodzaj=program\nrozmiar=123\nsha256=" + std::string(64, 'a') +
      "\nwygasa=2028-02-29\nnastepny-klucz=\n";
  const auto m = ParseManifest(good);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, 123u);
  EXPECT_EQ(m->expiresDay, 29);
  EXPECT_FALSE(m->nextKey);
  EXPECT_EQ(ManifestText(*m), good);
  EXPECT_TRUE(ParseManifest(good + "przyszly-klucz=cokolwiek\n"));  // later fields
  // Each pair replaces the first occurrence of its left text in the good manifest. The bad
  // versions are a non-numeric version, a negative size, a twenty-digit size, 29 February of the
  // non-leap 2027, a word for a date, and a key that isn't one. Also rejected are four non-hex
  // digits in the hash, a missing kanal line and a repeated kanal line.
  const std::pair<std::string, std::string> broken[] = {
      {"wersja=1.0.3.0", "wersja=1.0.x"},        {"rozmiar=123", "rozmiar=-1"},
      {"rozmiar=123", "rozmiar=99999999999999999999"},
      {"wygasa=2028-02-29", "wygasa=2027-02-29"}, {"wygasa=2028-02-29", "wygasa=jutro"},
      {"nastepny-klucz=", "nastepny-klucz=abc"},  {"sha256=aaaa", "sha256=zzzz"},
      {"kanal=stabilny\n", ""},                   {"kanal=stabilny\n", "kanal=a\nkanal=b\n"},
  };
  for (const auto& [from, to] : broken) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    EXPECT_FALSE(ParseManifest(text)) << to;
  }
  // The padding alone reaches the limit, so the text is over it even before the good fields are
  // counted.
  EXPECT_FALSE(ParseManifest(good + std::string(kMaxManifestBytes, '#')));
  EXPECT_EQ(CompareVersions("1.0.10", "1.0.9.0"), std::strong_ordering::greater);
  EXPECT_EQ(CompareVersions("1.0", "1.0.0.0"), std::strong_ordering::equal);
  // An empty part between dots gives no comparison result at all.
  EXPECT_FALSE(CompareVersions("1..0", "1"));
}

// A key needs exactly 64 hex digits. Base64 must come in groups of four, with padding only at the
// end. "YR==" fails because R leaves non-zero bits that no byte uses.
TEST(UpdateSignature, KeysAndBase64AreReadStrictly) {
  EXPECT_TRUE(PublicKeyFromHex(std::string(64, 'a')));
  EXPECT_FALSE(PublicKeyFromHex(std::string(63, 'a')));
  EXPECT_FALSE(PublicKeyFromHex(std::string(63, 'a') + "g"));

  EXPECT_EQ(DecodeBase64("YWJj"), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(DecodeBase64("YWI="), (std::vector<std::uint8_t>{'a', 'b'}));
  EXPECT_EQ(DecodeBase64("YQ=="), (std::vector<std::uint8_t>{'a'}));
  for (const char* bad : {"YWJ", "YW=j", "YR==", "YW*j", "===="}) {
    EXPECT_FALSE(DecodeBase64(bad)) << bad;
  }
}

// Each changed input fails on its own: one byte of the data, a signature from the other key, the
// other public key, a shortened signature and an empty one.
TEST(UpdateSignature, OnlyTheKeysSignatureOfTheseBytesVerifies) {
  const test::UpdateSigner maker;
  const test::UpdateSigner stranger;
  const std::string release = "release bytes";
  const std::string signature = maker.Sign(release);
  EXPECT_TRUE(VerifySignature(maker.PublicKey(), Bytes(release), signature));
  EXPECT_FALSE(VerifySignature(maker.PublicKey(), Bytes("release bytez"), signature));
  EXPECT_FALSE(VerifySignature(maker.PublicKey(), Bytes(release), stranger.Sign(release)));
  EXPECT_FALSE(VerifySignature(stranger.PublicKey(), Bytes(release), signature));
  EXPECT_FALSE(VerifySignature(maker.PublicKey(), Bytes(release), signature.substr(0, 84)));
  EXPECT_FALSE(VerifySignature(maker.PublicKey(), Bytes(release), ""));
}

// The test binary itself is the known-good ELF, and the 64-byte check keeps every offset below
// inside its header.
TEST(UpdateInstall, OnlyAnElfProgramOfThisMachinePasses) {
  const std::string own = OwnExecutable();
  ASSERT_GT(own.size(), 64u);
  EXPECT_TRUE(IsExecutableForThisMachine(Bytes(own)));

  struct Case {
    const char* name;
    std::size_t offset;
    char value;
  };
  // Each case changes one header byte: the magic, an invalid class, an invalid byte order, the
  // file type made relocatable, or the machine field.
  for (const Case& c : {Case{"magic", 1, 'X'}, Case{"class", 4, 3}, Case{"byte order", 5, 3},
                        Case{"relocatable object", 16, 1}, Case{"machine", 18, 0x7e}}) {
    std::string changed = own;
    changed[c.offset] = c.value;
    EXPECT_FALSE(IsExecutableForThisMachine(Bytes(changed))) << c.name;
  }
  EXPECT_FALSE(IsExecutableForThisMachine(Bytes(own.substr(0, 40))));
  EXPECT_FALSE(IsExecutableForThisMachine(Bytes("#!/bin/sh\nrm -rf ~\n")));
}

// The command line asks the service with the version of the windowed program beside it,
// read from the mark that program's file carries.
TEST(UpdateInstall, TheProgramFilesVersionIsReadFromItsMark) {
  TempFolder tmp;
  platform::DriveMap map;
  // Mapping drive E to the temporary folder lets the Windows-style path E:\ArchiwumKW reach the
  // file written there.
  map.Map('E', tmp.path());
  platform::FileSystem files(map);
  const std::string mark = "\1ArchiwumKW-wersja=1.0.3.0\1";
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::string> version;
  };
  // The mark starts 10 bytes before the 1 MiB boundary, so it is split between two reads.
  const std::string padding(1024 * 1024 - 10, 'x');  // the mark across the reader's pieces
  // "\x7f" is kept as a separate literal because E is a hex digit and would otherwise join the
  // escape. In the third case, std::string stops at the embedded NUL, so the bare search text sits
  // directly before the full mark. A 5000-digit version and letters give no version.
  const std::vector<Case> cases = {
      {"in the middle", "\x7f" "ELF..." + mark + "...", "1.0.3.0"},
      {"across two pieces", padding + mark + "tail", "1.0.3.0"},
      {"the search text alone first", std::string("\1ArchiwumKW-wersja=\0x") + mark, "1.0.3.0"},
      {"letters in the version", "\1ArchiwumKW-wersja=1.0.x\1", std::nullopt},
      {"an endless version", "\1ArchiwumKW-wersja=" + std::string(5000, '1') + "\1", std::nullopt},
      {"no mark", "\x7f" "ELF", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tmp.File("ArchiwumKW", c.content);
    EXPECT_EQ(ProgramFileVersion(files, "E:\\ArchiwumKW"), c.version);
  }
  // A missing file gives no version rather than an error.
  EXPECT_EQ(ProgramFileVersion(files, "E:\\brak"), std::nullopt);
#ifdef KW_PROGRAM_FILE
  // The windowed program built here carries its own version.
  platform::DriveMap root;
  // Mapping Z to the root lets ToWindows express any absolute host path.
  root.Map('Z', "/");
  platform::FileSystem whole(root);
  EXPECT_EQ(ProgramFileVersion(whole, *whole.ToWindows(KW_PROGRAM_FILE)),
            std::string(kProgramVersion));
#endif
}

}  // namespace
}  // namespace kw::update
