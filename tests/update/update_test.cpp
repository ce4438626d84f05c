// The update's rules without a window: reading the service's reply, checking signatures,
// saving a download and swapping the executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/update/update_install.h"
#include "app/update/update_reply.h"
#include "app/update/update_signature.h"
#include "tests/support/temp_folder.h"
#include "tests/support/update_signer.h"

namespace kw::update {
namespace {

namespace fs = std::filesystem;
using kw::test::ReadBytes;
using kw::test::TempFolder;

std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

// This test program: an executable for this machine.
std::string OwnExecutable() { return ReadBytes("/proc/self/exe"); }

TEST(UpdateReply, CheckAddressCarriesProductAndVersionUnchanged) {
  EXPECT_EQ(CheckAddress("https://example.org/", "1.0.2.0"),
            "https://example.org/akt.php?akc=check&id=QZ&ver=1.0.2.0");
  EXPECT_EQ(CheckAddress("http://127.0.0.1:8080/kw", "1.0.2.0"),
            "http://127.0.0.1:8080/kw/akt.php?akc=check&id=QZ&ver=1.0.2.0");
}

TEST(UpdateReply, LinesEndAtCrLfLfOrCrAndAFinalBreakAddsNone) {
  EXPECT_EQ(ReplyLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(ReplyLines("a\r\n"), std::vector<std::string>{"a"});
  EXPECT_EQ(ReplyLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(ReplyLines("").empty());
}

TEST(UpdateReply, VersionAndAddressAreCutAtHundredCharacters) {
  const std::string longVersion(150, '9');
  const std::string longUrl = "http://e.org/" + std::string(200, 'x');
  const auto offer = ParseReply("OK:" + longVersion + "\r\nPLIK:" + longUrl, "1.0.2.0");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->version, std::string(100, '9'));
  EXPECT_EQ(offer->downloadUrl, longUrl.substr(0, 100));
  // A version that differs only after the hundredth character is the same version.
  EXPECT_FALSE(ParseReply("OK:" + longVersion + "\r\nx", std::string(100, '9')));
  // Characters, not bytes: a two-byte letter counts once.
  EXPECT_EQ(Characters("żółw", 2, 2), "ół");
}

TEST(UpdateReply, SignatureComesFromALabelledThirdLine) {
  const auto signedOffer = ParseReply("OK:2.0\r\nPLIK:http://h/a\r\nPODP: c2ln \r\nmore", "1.0");
  ASSERT_TRUE(signedOffer);
  EXPECT_EQ(signedOffer->signature, "c2ln");
  const auto other = ParseReply("OK:2.0\r\nPLIK:http://h/a\r\nINNE:c2ln", "1.0");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->signature, "");
}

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

TEST(UpdateInstall, OnlyAnElfProgramOfThisMachinePasses) {
  const std::string own = OwnExecutable();
  ASSERT_GT(own.size(), 64u);
  EXPECT_TRUE(IsExecutableForThisMachine(Bytes(own)));

  struct Case {
    const char* name;
    std::size_t offset;
    char value;
  };
  for (const Case& c : {Case{"magic", 1, 'X'}, Case{"class", 4, 3}, Case{"byte order", 5, 3},
                        Case{"relocatable object", 16, 1}, Case{"machine", 18, 0x7e}}) {
    std::string changed = own;
    changed[c.offset] = c.value;
    EXPECT_FALSE(IsExecutableForThisMachine(Bytes(changed))) << c.name;
  }
  EXPECT_FALSE(IsExecutableForThisMachine(Bytes(own.substr(0, 40))));
  EXPECT_FALSE(IsExecutableForThisMachine(Bytes("#!/bin/sh\nrm -rf ~\n")));
}

class UpdateFiles : public ::testing::Test {
 protected:
  UpdateFiles() : fs_(Map()) {}
  platform::DriveMap Map() const {
    platform::DriveMap map;
    map.Map('E', tmp_.path());
    return map;
  }
  TempFolder tmp_;
  platform::FileSystem fs_;
  test::UpdateSigner maker_;
};

TEST_F(UpdateFiles, AcceptedDownloadIsOnDiskAndExecutable) {
  const std::string release = OwnExecutable();
  tmp_.File("ArchiwumKW.update", "an older, partial download");
  const SaveOutcome outcome =
      SaveUpdate(fs_, "E:\\ArchiwumKW.update", Bytes(release), maker_.Sign(release),
                 maker_.PublicKey());
  ASSERT_EQ(outcome.result, SaveResult::kSaved) << outcome.error;
  EXPECT_EQ(ReadBytes(tmp_ / "ArchiwumKW.update"), release);
  const fs::perms perms = fs::status(tmp_ / "ArchiwumKW.update").permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(RefusalText(outcome), "");
}

TEST_F(UpdateFiles, RefusedDownloadLeavesNoFile) {
  const std::string release = OwnExecutable();
  std::string tampered = release;
  tampered[tampered.size() / 2] ^= 1;
  const std::string text = "not a program";
  const test::UpdateSigner stranger;
  struct Case {
    const char* name;
    std::string bytes;
    std::string signature;
    bool withKey;
    SaveResult expected;
  };
  const Case cases[] = {
      {"empty", "", maker_.Sign(""), true, SaveResult::kEmpty},
      {"not a program", text, maker_.Sign(text), true, SaveResult::kNotExecutable},
      {"unsigned", release, "", true, SaveResult::kNoSignature},
      {"tampered", tampered, maker_.Sign(release), true, SaveResult::kBadSignature},
      {"signed by another key", release, stranger.Sign(release), true,
       SaveResult::kBadSignature},
      {"garbage signature", release, "!!!!", true, SaveResult::kBadSignature},
      {"no key built in", release, maker_.Sign(release), false, SaveResult::kNoKey},
  };
  for (const Case& c : cases) {
    tmp_.File("ArchiwumKW.update", "left from before");
    const SaveOutcome outcome =
        SaveUpdate(fs_, "E:\\ArchiwumKW.update", Bytes(c.bytes), c.signature,
                   c.withKey ? std::optional(maker_.PublicKey()) : std::nullopt);
    EXPECT_EQ(outcome.result, c.expected) << c.name;
    if (c.expected != SaveResult::kNoKey) {
      EXPECT_FALSE(fs::exists(tmp_ / "ArchiwumKW.update")) << c.name;
    }
    const std::string message = RefusalText(outcome);
    EXPECT_TRUE(message.starts_with("Aktualizacja została odrzucona.")) << c.name;
    EXPECT_TRUE(message.ends_with("Program nie został zmieniony.")) << c.name;
  }
}

TEST_F(UpdateFiles, UnwritableTargetIsAWriteFailure) {
  const std::string release = OwnExecutable();
  const SaveOutcome outcome = SaveUpdate(fs_, "E:\\brak\\ArchiwumKW.update", Bytes(release),
                                         maker_.Sign(release), maker_.PublicKey());
  EXPECT_EQ(outcome.result, SaveResult::kWriteFailed);
  EXPECT_FALSE(outcome.error.empty());
  EXPECT_NE(RefusalText(outcome).find(outcome.error), std::string::npos);
}

TEST_F(UpdateFiles, SwapKeepsThePreviousProgramAsOld) {
  tmp_.File("ArchiwumKW", "old program");
  tmp_.File("ArchiwumKW.update", "new program");
  tmp_.File("ArchiwumKW.old", "left from an earlier update");
  EXPECT_EQ(SwapExecutable(fs_, "E:\\ArchiwumKW", "E:\\ArchiwumKW.update", "E:\\ArchiwumKW.old"),
            SwapResult::kSwapped);
  EXPECT_EQ(ReadBytes(tmp_ / "ArchiwumKW"), "new program");
  EXPECT_EQ(ReadBytes(tmp_ / "ArchiwumKW.old"), "old program");
  EXPECT_FALSE(fs::exists(tmp_ / "ArchiwumKW.update"));
}

TEST_F(UpdateFiles, FailedSwapLeavesTheProgramInPlace) {
  // The running program cannot be renamed: nothing moves.
  tmp_.File("ArchiwumKW.update", "new program");
  tmp_.Folder("ArchiwumKW.old/taken");
  tmp_.File("ArchiwumKW", "old program");
  EXPECT_EQ(SwapExecutable(fs_, "E:\\ArchiwumKW", "E:\\ArchiwumKW.update", "E:\\ArchiwumKW.old"),
            SwapResult::kNotMoved);
  EXPECT_EQ(ReadBytes(tmp_ / "ArchiwumKW"), "old program");

  // The new one cannot take its place: the previous one comes back.
  fs::remove_all(tmp_ / "ArchiwumKW.old");
  fs::remove(tmp_ / "ArchiwumKW.update");
  EXPECT_EQ(SwapExecutable(fs_, "E:\\ArchiwumKW", "E:\\ArchiwumKW.update", "E:\\ArchiwumKW.old"),
            SwapResult::kRolledBack);
  EXPECT_EQ(ReadBytes(tmp_ / "ArchiwumKW"), "old program");
  EXPECT_FALSE(fs::exists(tmp_ / "ArchiwumKW.old"));
}

}  // namespace
}  // namespace kw::update
