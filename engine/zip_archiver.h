#pragma once
// TZABaseArchiver and TZipArchiver: create, update, list and extract ZIP archives.
//
// One instance works on one archive at a time, on the caller's thread, and calls its events
// back synchronously. Errors the engine detects are EZAExceptions; inside the per-file loops
// of adding and extracting they become OnProcessFileFailure calls instead.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/za_directory.h"
#include "engine/za_exception.h"
#include "engine/za_stream.h"
#include "engine/za_types.h"

namespace engine {

class KeyDerivationAhead;
class SaltedKeysMaker;
class TestAheadWorkers;
class CompressAheadWorkers;

class TZABaseArchiver {
 public:
  explicit TZABaseArchiver(std::string name = {});
  virtual ~TZABaseArchiver();
  TZABaseArchiver(const TZABaseArchiver&) = delete;
  TZABaseArchiver& operator=(const TZABaseArchiver&) = delete;

  // The component name that prefixes the engine's messages ("ZipArchiver1").
  std::string Name;

  // ---- published properties ----
  bool ExtractCorruptedFiles = false;
  TZACompressionLevel CompressionLevel() const noexcept { return compressionLevel_; }
  void SetCompressionLevel(TZACompressionLevel level);
  int CompressionMode() const noexcept { return compressionMode_; }
  void SetCompressionMode(int mode);  // NativeError 5 above 9
  std::string CurrentVersion() const { return "6.01 "; }
  void SetCurrentVersion(const std::string&) {}  // read-only in effect
  const std::string& Password() const noexcept { return password_; }
  virtual void SetPassword(const std::string& password) { password_ = password; }
  std::string FileName;
  std::string BaseDir;
  std::string TempDir;
  TZASpanningMode SpanningMode() const noexcept { return spanningMode_; }
  void SetSpanningMode(TZASpanningMode mode);  // refused while an archive is open
  TZASpanningOptions SpanningOptions;
  std::string SFXStub;
  TZAOptions Options;
  std::vector<std::string> FileMasks;
  std::vector<std::string> ExclusionMasks;
  std::vector<std::string> NoCompressionMasks;
  bool InMemory = false;
  // While set, a commit that only appends members leaves the central directory out (and
  // the flush with it): many one-file AddFiles calls then write each member once instead
  // of the whole directory again after every file. The file is no valid archive until
  // WriteDeferredDirectory or CloseArchive writes the directory; meant for a work file
  // that is thrown away when the process dies.
  bool DeferDirectory = false;
  // Kept here for both classes: TZipArchiver publishes them.
  TZip64Mode Zip64Mode = zmAuto;
  bool UnicodeFilenames = false;
  TZACryptoAlgorithm EncryptionMethod = caPkzipClassic;

  // ---- events ----
  TZAFileProgressEvent OnFileProgress;
  TZAProgressEvent OnOverallProgress;
  TZACopyTempFileProgressEvent OnCopyTempFileProgress;
  TZAConfirmOverwriteEvent OnConfirmOverwrite;
  TZAConfirmProcessFileEvent OnConfirmProcessFile;
  TNotifyEvent AfterOpen;
  TZAOnPasswordEvent OnPassword;
  TZAProcessFileFailureEvent OnProcessFileFailure;
  RequestVolumeEvent OnRequestBlankVolume;
  RequestVolumeEvent OnRequestFirstVolume;
  RequestVolumeEvent OnRequestLastVolume;
  RequestVolumeEvent OnRequestMiddleVolume;
  TZAOnDiskFullEvent OnDiskFull;
  TZAOnStoreFileEvent OnStoreFile;
  TZAOnExtractFileEvent OnExtractFile;

  // The dialogs behind unassigned events; null means the process-wide default.
  ArchiverPrompt* Prompt = nullptr;
  // The files the archiver reads and writes (the archive, added files, extracted files and
  // temporaries); null means the process-wide default.
  platform::FileSystem* FileSystem = nullptr;

  // ---- operations ----
  static constexpr std::uint16_t kModeCreate = 0xFFFF;
  static constexpr std::uint16_t kModeRead = 0;
  static constexpr std::uint16_t kModeReadWriteDenyWrite = 34;
  static constexpr std::uint16_t kModeReadDenyNone = 64;

  void OpenArchive();
  void OpenArchive(std::uint16_t mode);
  // Opens an archive held by the caller's stream (tests and fuzzing); mode as above.
  void OpenArchive(std::unique_ptr<ByteStream> stream, std::uint16_t mode);
  void CloseArchive();

  void AddFiles(const std::string& FileMask, int SearchAttr = kFaAnyFile,
                const std::string& ExclusionMask = {});
  void ExtractFiles(const std::string& FileMask, int SearchAttr = kFaAnyFile,
                    const std::string& ExclusionMask = {});
  // The test operation: every matching member decoded and verified into a discarding
  // stream; failures go through OnProcessFileFailure (poTest). Returns the members that
  // passed.
  int TestFiles(const std::string& FileMask = "*.*", int SearchAttr = kFaAnyFile,
                const std::string& ExclusionMask = {});
  bool FindFirst(const std::string& FileMask, TZAArchiveItem& Item,
                 int SearchAttr = kFaAnyFile, const std::string& ExclusionMask = {});
  bool FindNext(TZAArchiveItem& Item);
  // Writes the central directory that appends under DeferDirectory left out, then flushes
  // when Options.FlushBuffers is set; nothing when none is pending. Size() counts it after.
  void WriteDeferredDirectory();
  // The files the next AddFiles calls will add, in their order, with the compression mode,
  // no-compression masks, password and encryption method now in force: with more than one
  // engine thread their data is compressed (and encrypted) ahead on worker threads and each
  // commit writes what was made for its member (za_compress_ahead.h). Nothing with one
  // thread or the traditional cipher. Dropped when the archive closes.
  void CompressAhead(const std::vector<std::string>& sourceFiles);
  // The members the next ExtractFiles calls will extract, by name, in their order: with
  // more than one engine thread the small ones are read, decoded and verified ahead on
  // worker threads (with the password in force when each is reached), and extracting writes
  // what was decoded; anything a worker did not find sound is decoded as before. Dropped
  // when the archive closes or changes.
  void ExtractAhead(const std::vector<std::string>& memberNames);
  std::int64_t Size();
  int FileCount();
  void BeginUpdate();
  void EndUpdate();
  void CancelUpdate();

  // ---- run-time state ----
  bool Active() const noexcept { return active_; }
  std::uint16_t FileMode() const noexcept { return fileMode_; }
  int UpdateDepth() const noexcept { return updateDepth_; }
  bool Cancelled() const noexcept { return cancelled_; }
  int ProcessedCount() const noexcept { return processedCount_; }
  int TotalCount() const noexcept { return totalCount_; }
  std::int64_t TotalBytes() const noexcept { return totalBytes_; }
  std::int64_t DoneBytes() const noexcept { return doneBytes_; }
  bool SkipFile() const noexcept { return skipFile_; }
  // The member directory of the open archive (null when closed).
  const TZADirManager* Directory() const noexcept { return dir_.get(); }
  // The archive comment of the open archive.
  const std::string& ArchiveComment() const;

 protected:
  // The compression method new members get for a mode (the ZIP variant: 8, or 0 at mode 0).
  virtual std::uint16_t MethodForMode(int mode) const;

 private:
  friend class ArchiveCommit;
  friend class MemberExtractor;
  friend class AddQueue;

  EZAException Error(int nativeError, const std::vector<std::string>& args = {}) const;
  // A password as the ciphers take it: in the ANSI code page, as the Windows program
  // converts it, so archives made there open here.
  static std::string PasswordBytes(const std::string& utf8);
  void RequireOpen() const;                      // NativeError 13
  void Commit();                                 // za_commit.cpp
  void WriteEmptyDirectoryIfUnwritten();
  std::string ResolvedWorkDir();
  ArchiverPrompt* ActivePrompt() const;
  platform::FileSystem& Files() const;

  // Event dispatch with the default behaviours.
  bool FireFileProgress(const std::string& name, double progress, TZAProcessOperation op,
                        TZAProgressPhase phase);  // true when cancelled
  bool FireOverallProgress(double progress, TZAProcessOperation op, TZAProgressPhase phase);
  TZAAction FireProcessFileFailure(const std::string& name, TZAProcessOperation op,
                                   const EZAException& e);
  bool FireConfirmProcessFile(const std::string& name, TZAProcessOperation op);
  bool FireConfirmOverwrite(const std::string& source, std::string& dest, bool confirmStart);
  void FirePassword(const std::string& memberName);  // may change Password, sets SkipFile
  void DiskFull(const std::string& volumeName);      // Cancel -> Cancelled; unassigned: 65
  // The overwrite rule of adding and extracting: may `source` (dated newDos) replace `dest`
  // (dated oldDos) under Options.OverwriteMode? omPrompt asks with `confirmStart`.
  bool MayOverwrite(const std::string& source, std::string& dest, std::uint32_t newDos,
                    std::uint32_t oldDos, bool confirmStart);

  // Extraction internals (za_extract.cpp).
  int RunMemberLoop(const std::vector<int>& selected, bool testOnly);  // in directory order
  bool SearchFrom(TZAArchiveItem& item);
  void ExtractMemberToFile(int index, const std::string& targetFolder);
  void CreateFoldersBelow(const std::string& base, std::string_view relative);
  // Decodes and verifies member `index` into `destination`; false when it was skipped,
  // cancelled or kept although corrupt.
  bool WriteMemberData(int index, ByteStream& destination);
  // Writes member `index` as a worker decoded and verified it (ExtractAhead); false when
  // none did, and then nothing was written.
  bool WriteDecodedAhead(int index, ByteStream& destination);
  // Whether files extracted into `folder` are flushed one by one (a floppy letter or a
  // removable drive). Asked once per folder while the archive is open: the answer reads
  // the mount table and the device's links, too dear for every member.
  bool FlushesFilesIn(const std::string& folder);
  // The PBKDF2 bytes of AES member `index` for `password` (ANSI bytes) and `salt` when
  // another thread has made them or is making them; nothing when the engine runs on one
  // thread or they do not match. Starts the worker at the first AES member read.
  std::optional<std::vector<std::uint8_t>> KeysAhead(int index, const std::string& password,
                                                     std::span<const std::uint8_t> salt);
  // A new member's salt and its PBKDF2 bytes for `password` (ANSI bytes), made on another
  // thread; false when none is ready or the engine runs on one thread (za_commit.cpp).
  bool SaltedKeysAhead(const std::string& password, int keyBytes, std::vector<std::uint8_t>& salt,
                       std::vector<std::uint8_t>& derived);
  // Workers testing selected[from...] ahead of the test's member loop, or none (one thread,
  // too few members left, an archive in memory); sets aheadFrom to `from`.
  std::unique_ptr<TestAheadWorkers> TestAhead(const std::vector<int>& selected, std::size_t from,
                                          std::size_t& aheadFrom);
  // Local header offsets in ascending order with their members' indexes.
  const std::vector<std::pair<std::uint64_t, int>>& MemberLayout() const;
  // Where the next member's header (or the directory) begins behind member `index`.
  std::uint64_t NextMemberOffset(int index) const;
  // True when an earlier entry names the same local header.
  bool SharesLocalHeader(int index) const;

  TZACompressionLevel compressionLevel_ = clFastest;
  int compressionMode_ = 1;
  std::uint16_t newMemberMethod_ = 8;
  std::string password_;
  TZASpanningMode spanningMode_ = smNone;

  bool active_ = false;
  std::uint16_t fileMode_ = 0;
  int updateDepth_ = 0;
  bool cancelled_ = false;
  int processedCount_ = 0;
  int totalCount_ = 0;
  std::int64_t totalBytes_ = 0;
  std::int64_t doneBytes_ = 0;
  bool skipFile_ = false;
  std::string workDir_;
  std::string openPath_;  // the archive file actually open
  std::unordered_map<std::string, bool> flushFolders_;  // FlushesFilesIn's answers
  // AES keys derived ahead on a second thread while members are read (KeysAhead); dropped
  // when the archive closes or changes.
  std::unique_ptr<KeyDerivationAhead> keysAhead_;
  std::vector<int> keysAheadIndex_;  // member index -> its place in keysAhead_, or -1
  bool testingAhead_ = false;  // workers test the members: no keys derived ahead meanwhile
  // Salts and keys for new AES members made ahead on a second thread (SaltedKeysAhead).
  std::unique_ptr<SaltedKeysMaker> saltedKeys_;
  // New members' data made ahead on worker threads (CompressAhead).
  std::unique_ptr<CompressAheadWorkers> compressAhead_;
  // Members decoded ahead on worker threads for extraction (ExtractAhead): the members in
  // their order, each member's place in it (-1: none), and the workers from place
  // decodeAheadFrom_ on, remade when the password changes.
  std::vector<int> extractAheadOrder_;
  std::vector<int> extractAheadPlace_;
  std::unique_ptr<TestAheadWorkers> decodeAhead_;
  std::size_t decodeAheadFrom_ = 0;

  std::unique_ptr<ByteStream> stream_;
  std::unique_ptr<TZADirManager> dir_;
};

class TZipArchiver : public TZABaseArchiver {
 public:
  explicit TZipArchiver(std::string name = {});
};

}  // namespace engine
