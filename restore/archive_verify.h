#pragma once
// Verification of one catalogued archive: does it still restore? An archive is sound when
// every member its descriptor lists is present, every member inflates with the right CRC-32
// and, when encrypted, the right authentication code, and it holds no member the
// descriptor does not list. Reports through the face; never writes a file.
#include <string>
#include <vector>

#include "model/kwplus.h"
#include "pipeline/face.h"

namespace kw {

enum class VerifyFault {
  kMissing,   // listed by the descriptor, absent from the archive
  kDamaged,   // present but fails to inflate, its CRC-32 or its authentication code
  kUnlisted,  // in the archive, not in the descriptor
  kBadEntry,  // the descriptor's entry itself cannot be restored (its path or its type)
};

struct VerifyProblem {
  VerifyFault fault = VerifyFault::kDamaged;
  std::string member;  // the stored name (32 hexadecimal digits for the program's members)
  std::string path;    // the file's recorded path; for an unlisted member its comment
  int nativeError = 0; // the engine's code for a damaged member
};

enum class VerifyStatus {
  kSound,
  kDamaged,        // problems found (see `problems`), or the archive cannot be read at all
  kNoArchive,      // the archive file is not on the stick
  kNoPassword,     // protected and no password was given
  kWrongPassword,
  kStopped,        // the user stopped it
};

struct VerifyResult {
  VerifyStatus status = VerifyStatus::kSound;
  std::string archivePath;  // Windows path of the archive file
  int listed = 0;           // distinct members the descriptor lists
  int members = 0;          // members in the archive
  int passed = 0;           // members that decoded and checked out
  std::vector<VerifyProblem> problems;
  // What the user is told: a first line with the verdict, then one line per problem.
  std::vector<std::string> report;

  bool Sound() const { return status == VerifyStatus::kSound; }
  // Done when a verdict was reached (sound or damaged); failed when the archive could not
  // be verified (not there, no or a wrong password).
  RunEnd End() const {
    return status == VerifyStatus::kSound || status == VerifyStatus::kDamaged ? RunEnd::kDone
           : status == VerifyStatus::kStopped                                 ? RunEnd::kStopped
                                                                              : RunEnd::kFailed;
  }
  std::string ReportText() const;  // the lines joined by "\n"
};

// Verifies the archive of a catalogue entry (read again with its file list from
// entry.DescriptorPath). A protected archive's password comes from face.AskPassword, asked
// at most once. Progress: members tested of all, and percent within the member.
VerifyResult RunVerify(const KWPlus& model, const KWPlusProjekt& entry, PipelineFace& face);

// The line the report gives one problem ("  uszkodzony plik: c:\foto\a.jpg (0123…)").
std::string ProblemLine(const VerifyProblem& problem);

}  // namespace kw
