#pragma once
// EZAException: every error the archive engine detects itself. It carries the engine's
// code of the failure site (NativeError, 0..68) and the index of its message text
// (ErrorCode, 0..41); several sites share one text.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The engine's failure sites, as NativeError values (the message table maps each to its text).
enum ZANativeError : int {
  kZaUnknown = 0,  // a failure without a site of its own
  kZaIndexStore = 1,  // directory: store outside 0..count
  kZaIndexCopy = 2,  // directory: copy outside
  kZaIndexAccess = 3,  // directory: access outside
  kZaIndexDelete = 4,  // directory: delete outside
  kZaCompressionMode = 5,  // CompressionMode above 9
  kZaCopiedMemberMissing = 7,  // commit: a member to copy is not in the rollback directory
  kZaMemberDamaged = 8,  // extraction: failed verification, unknown method, bad headers
  kZaBlankFileName = 9,  // OpenArchive() with a blank name
  kZaBlankFileNameMode = 10,  // OpenArchive(Mode) with a blank name
  kZaArchiveNotFound = 12,  // OpenArchive(Mode): no such file
  kZaNotOpen = 13,  // an operation on a closed archive
  kZaMemberIndex = 16,  // extraction: member index outside the directory
  kZaCannotCreateFile = 19,  // a file cannot be created
  kZaCannotCreateFolder = 20,  // a folder cannot be created (or is a link)
  kZaExtractInUpdate = 26,  // ExtractFiles inside an update
  kZaInMemoryExisting = 28,  // OpenArchive(Mode) of an existing file InMemory
  kZaReadOnlyUpdate = 32,  // BeginUpdate on a read-only archive
  kZaCannotOpenSource = 33,  // adding: a source cannot be opened
  kZaSourceChanged = 34,  // adding: the source changed size
  kZaNotAnArchive = 35,  // opening: no member found
  kZaZip64RecordMissing = 40,  // opening: a Zip64 locator without its record
  kZaZip64AfterCompressing = 41,  // adding: Zip64 needed after compressing
  kZaZip64BeforeWriting = 43,  // adding: Zip64 needed before writing
  kZaVolumeCancelled = 45,  // a volume request was cancelled
  kZaWriteError = 46,  // a header, the directory or the tail could not be written
  kZaDeflate64 = 55,  // extraction: Deflate64
  kZaNameTaken = 59,  // the name index is inconsistent
  kZaPathTooLong = 61,  // adding: a path over 259 characters
  kZaDiskFull = 65,  // a short write with OnDiskFull unassigned
  kZaInvalidPassword = 67,  // a wrong password
  kZaPasswordBeyondAnsi = 68,  // adding: a password the ANSI page cannot hold
};

// The English text of an ErrorCode (0..41), with its "%s" / "%d" placeholders; "" outside.
std::string_view ZAMessageText(int errorCode) noexcept;
// The ErrorCode a NativeError maps to; 0 for a code absent from the map.
int ZAErrorCodeOf(int nativeError) noexcept;

class EZAException : public std::runtime_error {
 public:
  // componentName: the raising archiver's Name; empty when the failure site adds no prefix.
  // args fill the text's placeholders in order (numbers already written in decimal).
  explicit EZAException(int nativeError, std::string_view componentName = {},
                        const std::vector<std::string>& args = {});

  int ErrorCode = 0;
  int NativeError = 0;

  // The message as it is built: [Name + ": "] + text + " - Native error: " + "%05d".
  static std::string BuildMessage(int nativeError, std::string_view componentName,
                                  const std::vector<std::string>& args);
};

}  // namespace engine
