/*
 * Holds the archiver's core state: compression settings, opening a file, memory or stub-prefixed
 * archive, closing it, and the update transaction. BeginUpdate and EndUpdate count a nesting
 * depth, and only the outermost EndUpdate calls Commit; CloseArchive forces any pending commit.
 * The events fall back to a per-instance or process-wide prompt when no handler is set. Callers
 * that must see only closed or only open state are guarded by RequireOpen, and SetSpanningMode
 * works only while closed.
 */
#include <stdexcept>

#include "engine/crypto/key_derivation_ahead.h"
#include "engine/crypto/random_source.h"
#include "engine/za_compress_ahead.h"
#include "engine/za_test_ahead.h"
#include "engine/za_lock.h"
#include "engine/zip_archiver.h"
#include "engine/zip_directory_io.h"
#include "engine/zip_names.h"
#include "platform/code_page.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/temp_folder.h"
#include "platform/win_error.h"

namespace engine {

namespace {
ArchiverPrompt* g_defaultPrompt = nullptr;
}  // namespace

void SetDefaultZAPrompt(ArchiverPrompt* prompt) noexcept { g_defaultPrompt = prompt; }
ArchiverPrompt* DefaultZAPrompt() noexcept { return g_defaultPrompt; }

// A function-local static: one recursive mutex per process, built on first use, which a thread
// already holding it may lock again.
std::recursive_mutex& ZAProcessLock() {
  static std::recursive_mutex lock;
  return lock;
}

TZABaseArchiver::TZABaseArchiver(std::string name) : Name(std::move(name)) {}

// CloseArchive may commit and write a directory, and either step can throw; the exception is
// swallowed here.
TZABaseArchiver::~TZABaseArchiver() {
  try {
    CloseArchive();
  } catch (...) {
    // A destructor must not throw; the archive stays as the last commit left it.
  }
}

EZAException TZABaseArchiver::Error(int nativeError, const std::vector<std::string>& args) const {
  return EZAException(nativeError, Name, args);
}

// Passwords reach the ciphers as ANSI bytes. AddFiles refuses passwords that do not fit that code
// page, so they arrive unaltered.
std::string TZABaseArchiver::PasswordBytes(const std::string& utf8) {
  return platform::Utf8ToCodePage(utf8, platform::CodePage::kAnsi);
}

// The level's value masked to 0..3 picks mode 0, 1, 6 or 9; for example, index 2 gives mode 6 and
// method 8.
void TZABaseArchiver::SetCompressionLevel(TZACompressionLevel level) {
  static constexpr int kModes[] = {0, 1, 6, 9};
  compressionLevel_ = level;
  compressionMode_ = kModes[static_cast<int>(level) & 3];
  newMemberMethod_ = MethodForMode(compressionMode_);
}

// Maps the mode back to a level: 0 is none, 1 to 3 fastest, 4 to 6 normal and 7 to 9 max. For
// example, mode 5 gives clNormal with method 8.
void TZABaseArchiver::SetCompressionMode(int mode) {
  if (mode < 0 || mode > 9) throw Error(kZaCompressionMode);
  compressionMode_ = mode;
  compressionLevel_ = mode == 0 ? clNone : mode <= 3 ? clFastest : mode <= 6 ? clNormal : clMax;
  newMemberMethod_ = MethodForMode(compressionMode_);
}

void TZABaseArchiver::SetSpanningMode(TZASpanningMode mode) {
  if (active_) throw std::runtime_error("Cannot set spanning mode on open archive");
  spanningMode_ = mode;
}

// Mode 0 stores with method 0; every other mode gives method 8.
std::uint16_t TZABaseArchiver::MethodForMode(int mode) const { return mode == 0 ? 0 : 8; }

// A static empty string keeps the returned reference valid while no archive is open.
const std::string& TZABaseArchiver::ArchiveComment() const {
  static const std::string kEmpty;
  return dir_ ? dir_->Comment : kEmpty;
}

TZipArchiver::TZipArchiver(std::string name) : TZABaseArchiver(std::move(name)) {
  Zip64Mode = zmDisabled;
}

// ---- opening and closing ----

void TZABaseArchiver::OpenArchive() {
  // Chooses the open mode from the file itself. In-memory or missing files are created. Otherwise
  // a read-write probe, closed at once, decides: success opens read-write, denying others write;
  // an OsError opens read-only, sharing everything.
  if (!InMemory && NamePart(FileName).empty()) throw Error(kZaBlankFileName);
  auto& fs = Files();
  if (InMemory || !fs.FileExists(FileName)) {
    OpenArchive(kModeCreate);
    return;
  }
  try {
    FileStream probe(FileName, platform::OpenMode::kReadWrite, fs);
    probe.Close();
  } catch (const platform::OsError&) {
    OpenArchive(kModeReadDenyNone);
    return;
  }
  OpenArchive(kModeReadWriteDenyWrite);
}

void TZABaseArchiver::OpenArchive(std::uint16_t mode) {
  if (!InMemory && NamePart(FileName).empty()) throw Error(kZaBlankFileNameMode);
  auto& fs = Files();
  // In spanning mode a missing file is not an error at this point.
  if (mode != kModeCreate && !fs.FileExists(FileName) && spanningMode_ != smSpanning) {
    throw Error(kZaArchiveNotFound, {FileName});
  }
  if (mode != kModeCreate && InMemory) throw Error(kZaInMemoryExisting, {FileName});
  std::unique_ptr<ByteStream> stream;
  if (InMemory) {
    stream = std::make_unique<MemoryStream>();
  } else {
    // Mode bits 0 and 1 clear means a read-only open; any bit set means read-write.
    platform::OpenMode how = mode == kModeCreate ? platform::OpenMode::kCreate
                             : (mode & 3) == 0   ? platform::OpenMode::kRead
                                                 : platform::OpenMode::kReadWrite;
    try {
      stream = std::make_unique<FileStream>(FileName, how, fs);
    } catch (const platform::OsError&) {
      if (mode == kModeCreate) throw Error(kZaCannotCreateFile, {FileName});
      throw Error(mode == kModeCreate ? 19 : 12, {FileName});
    }
  }
  // Recorded so AddFiles can exclude the opened file even when FileName later changes.
  openPath_ = InMemory ? std::string() : FileName;
  OpenArchive(std::move(stream), InMemory ? kModeCreate : mode);
}

// Any open archive is closed first. A created archive is truncated, and the SFX stub is copied in
// 64 KiB chunks, so the first member and the directory start right after the stub. An existing
// archive has its directory read. The new stream and directory are installed only after this
// succeeds.
void TZABaseArchiver::OpenArchive(std::unique_ptr<ByteStream> stream, std::uint16_t mode) {
  if (active_) CloseArchive();
  fileMode_ = mode;
  auto dir = std::make_unique<TZADirManager>();
  if (mode == kModeCreate) {
    stream->Truncate(0);
    if (!SFXStub.empty()) {
      FileStream stub(SFXStub, platform::OpenMode::kRead, Files());
      std::vector<std::uint8_t> buf(65536);
      while (std::size_t n = stub.Read(buf)) stream->Write({buf.data(), n});
      dir->StubSize = stream->Size();
      dir->DirectoryOffset = dir->StubSize;
    }
  } else {
    ReadArchiveDirectory(*stream, *dir, Options.OEMFileNames);
  }
  stream_ = std::move(stream);
  dir_ = std::move(dir);
  active_ = true;
  if (AfterOpen) AfterOpen(this);
}

// Writes a deferred directory at its recorded offset, turning an OsError into the engine's write
// error. The file is flushed only for file streams.
void TZABaseArchiver::WriteDeferredDirectory() {
  RequireOpen();
  if (!dir_->DirectoryPending) return;
  stream_->Seek(dir_->DirectoryOffset);
  try {
    WriteCentralDirectory(*stream_, *dir_, Options.OEMFileNames);
  } catch (const platform::OsError&) {
    throw Error(kZaWriteError);
  }
  dir_->DirectoryPending = false;
  if (Options.FlushBuffers && stream_->IsFile()) stream_->Flush();
}

// A stream no longer than the stub means nothing was ever written, so a created archive with no
// members still gets a central directory.
void TZABaseArchiver::WriteEmptyDirectoryIfUnwritten() {
  if (stream_->Size() != dir_->StubSize) return;
  dir_->DirectoryPending = false;
  stream_->Seek(dir_->StubSize);
  WriteCentralDirectory(*stream_, *dir_, Options.OEMFileNames);
  if (Options.FlushBuffers) stream_->Flush();
}

// A pending transaction is collapsed to its outermost level and committed, and a failing commit
// does not stop the close. Writable modes then write any deferred or missing directory. If that
// throws, state is reset before rethrowing, so the archiver is closed either way.
void TZABaseArchiver::CloseArchive() {
  if (active_) {
    if (updateDepth_ > 0) {
      try {
        updateDepth_ = 1;
        EndUpdate();
      } catch (...) {
        // Closing always succeeds; the commit rolled itself back.
      }
    }
    try {
      if (fileMode_ == kModeCreate || (fileMode_ & 3) != 0) {
        WriteDeferredDirectory();
        WriteEmptyDirectoryIfUnwritten();
      }
    } catch (...) {
      stream_.reset();
      dir_.reset();
      active_ = false;
      updateDepth_ = 0;
      throw;
    }
  }
  stream_.reset();
  dir_.reset();
  active_ = false;
  updateDepth_ = 0;
  flushFolders_.clear();  // a stick may be changed between archives
  keysAhead_.reset();
  saltedKeys_.reset();
  compressAhead_.reset();
  decodeAhead_.reset();
  extractAheadOrder_.clear();
  extractAheadPlace_.clear();
}

void TZABaseArchiver::RequireOpen() const {
  if (!active_ || !stream_ || !dir_) throw Error(kZaNotOpen);
}

std::int64_t TZABaseArchiver::Size() {
  RequireOpen();
  return static_cast<std::int64_t>(stream_->Size());
}

// Recurse is forced on so FindFirst reaches every folder, and it is restored on both exits. Folder
// entries are counted and subtracted from all records, leaving the file count.
int TZABaseArchiver::FileCount() {
  RequireOpen();
  const bool recurse = Options.Recurse;
  Options.Recurse = true;
  int folders = 0;
  try {
    TZAArchiveItem item;
    for (bool found = FindFirst("*.*", item, kFaDirectory); found; found = FindNext(item)) {
      if (item.ExternalAttributes & kFaDirectory) ++folders;
    }
  } catch (...) {
    Options.Recurse = recurse;
    throw;
  }
  Options.Recurse = recurse;
  return dir_->Current.Count() - folders;
}

// ---- update transaction ----

void TZABaseArchiver::BeginUpdate() {
  // Work is done only at the outermost level; each call raises the depth by one. Records written
  // by the last commit lose their source path, and their password bytes are wiped. Then the
  // rollback copy is refreshed from the first changed record on.
  if (updateDepth_ == 0) {
    if (!active_) OpenArchive();
    // Modes 0 and 64 open the file for reading only: neither can take an update.
    if (fileMode_ != kModeCreate && (fileMode_ & 3) == 0) throw Error(kZaReadOnlyUpdate);
    // Only the records changed since the last transaction began can carry a mark or differ
    // from the rollback copy, which was the directory then: an append costs O(1) here.
    auto& cur = dir_->Current;
    const int changed = cur.ChangedFrom();
    for (int i = changed; i < cur.Count(); ++i) {
      if (!cur.Raw(i)->Modified) continue;
      // Written: its source and password are no longer needed (a hundred bytes a member).
      TDirItem& item = cur.Item(i);
      item.Modified = false;
      item.SourceFileName = std::string();
      SecureWipe(std::span(reinterpret_cast<std::uint8_t*>(item.MemberPassword.data()),
                           item.MemberPassword.size()));
      item.MemberPassword = std::string();
    }
    dir_->Rollback.Assign(cur, changed);
    cur.MarkUnchanged();
  }
  ++updateDepth_;
}

// Does nothing outside a transaction. At depth one it commits, and ArchiveCommit::Run zeroes the
// depth; deeper levels only decrement.
void TZABaseArchiver::EndUpdate() {
  if (updateDepth_ <= 0) return;
  if (updateDepth_ == 1) {
    Commit();
    return;
  }
  --updateDepth_;
}

// Does not restore the directory; callers such as AddFiles do that themselves before calling it.
void TZABaseArchiver::CancelUpdate() {
  if (updateDepth_ > 0) updateDepth_ = 0;
}

// The current folder is read once and cached for later calls.
std::string TZABaseArchiver::ResolvedWorkDir() {
  if (workDir_.empty()) workDir_ = platform::CurrentFolder(Files());
  return workDir_;
}

// ---- events and their default behaviours ----

platform::FileSystem& TZABaseArchiver::Files() const {
  return FileSystem != nullptr ? *FileSystem : platform::DefaultFileSystem();
}

ArchiverPrompt* TZABaseArchiver::ActivePrompt() const {
  return Prompt != nullptr ? Prompt : DefaultZAPrompt();
}

// Returns cancelled_, which stays set once any handler cancels, until ArchiveCommit::Run clears it
// at the next commit.
bool TZABaseArchiver::FireFileProgress(const std::string& name, double progress,
                                       TZAProcessOperation op, TZAProgressPhase phase) {
  if (OnFileProgress) {
    bool cancel = false;
    OnFileProgress(this, name, progress, op, phase, cancel);
    if (cancel) cancelled_ = true;
  }
  return cancelled_;
}

bool TZABaseArchiver::FireOverallProgress(double progress, TZAProcessOperation op,
                                          TZAProgressPhase phase) {
  if (OnOverallProgress) {
    bool cancel = false;
    OnOverallProgress(this, progress, op, phase, cancel);
    if (cancel) cancelled_ = true;
  }
  return cancelled_;
}

// A handler's action is returned as set, and ignore is the default. Without a handler, native
// error 45 or a missing prompt aborts. For 61 any answer other than ignore becomes abort. All
// other errors are asked with a disk-full hint.
TZAAction TZABaseArchiver::FireProcessFileFailure(const std::string& name,
                                                  TZAProcessOperation op,
                                                  const EZAException& e) {
  TZAAction action = fxaIgnore;
  if (OnProcessFileFailure) {
    OnProcessFileFailure(this, name, op, e.NativeError, e.ErrorCode, e.what(), action);
    return action;
  }
  if (e.NativeError == 45) return fxaAbort;
  ArchiverPrompt* prompt = ActivePrompt();
  if (prompt == nullptr) return fxaAbort;  // nobody to ask: stop rather than guess
  if (e.NativeError == 61) {
    TZAAction a = prompt->AskFailure(e.what(), false);
    return a == fxaIgnore ? fxaIgnore : fxaAbort;
  }
  return prompt->AskFailure(std::string(e.what()) + ". File processing error, possibly disk is full",
                            true);
}

bool TZABaseArchiver::FireConfirmProcessFile(const std::string& name, TZAProcessOperation op) {
  bool confirm = true;
  if (OnConfirmProcessFile) OnConfirmProcessFile(this, name, op, confirm);
  return confirm;
}

// The handler starts from confirmStart. Without a handler the prompt's to-all answers rewrite
// Options.OverwriteMode, so later MayOverwrite calls stop asking.
bool TZABaseArchiver::FireConfirmOverwrite(const std::string& source, std::string& dest,
                                           bool confirmStart) {
  bool confirm = confirmStart;
  if (OnConfirmOverwrite) {
    OnConfirmOverwrite(this, source, dest, confirm);
    return confirm;
  }
  ArchiverPrompt* prompt = ActivePrompt();
  if (prompt == nullptr) return false;  // keep what is there
  switch (prompt->AskOverwrite(dest, source)) {
    case ArchiverPrompt::OverwriteAnswer::kYes:
      return true;
    case ArchiverPrompt::OverwriteAnswer::kNo:
      return false;
    case ArchiverPrompt::OverwriteAnswer::kNoToAll:
      Options.OverwriteMode = omNever;
      return false;
    case ArchiverPrompt::OverwriteAnswer::kYesToAll:
      Options.OverwriteMode = omAlways;
      return true;
  }
  return false;
}

// DOS stamps compare as integers, with the date in the high half. Equal stamps therefore fail both
// omIfNewer and omIfOlder.
bool TZABaseArchiver::MayOverwrite(const std::string& source, std::string& dest,
                                   std::uint32_t newDos, std::uint32_t oldDos,
                                   bool confirmStart) {
  switch (Options.OverwriteMode) {
    case omPrompt:
      return FireConfirmOverwrite(source, dest, confirmStart);
    case omAlways:
      return true;
    case omNever:
      return false;
    case omIfNewer:
      return newDos > oldDos;
    case omIfOlder:
      return newDos < oldDos;
  }
  return false;
}

// The handler edits a copy; returning the same password counts as a skip. Without a handler, the
// typed password is cut to its first 255 bytes, and a refused or missing prompt means a skip.
void TZABaseArchiver::FirePassword(const std::string& memberName) {
  bool skip = false;
  if (OnPassword) {
    std::string pw = password_;
    OnPassword(this, memberName, pw, skip);
    // The same wrong password again would ask forever: take it as a skip.
    if (pw == password_) skip = true;
    SetPassword(pw);
  } else {
    ArchiverPrompt* prompt = ActivePrompt();
    std::string typed;
    if (prompt != nullptr && prompt->AskPassword(memberName, typed)) {
      SetPassword(typed.substr(0, 255));
    } else {
      skip = true;
    }
  }
  if (skip) skipFile_ = true;
}

// Without a handler, a non-spanning archive throws and a spanning one cancels. With a handler,
// cancel starts true, so the handler must clear it for writing to go on.
void TZABaseArchiver::DiskFull(const std::string& volumeName) {
  if (!OnDiskFull) {
    if (spanningMode_ != smSpanning) throw EZAException(kZaDiskFull);
    cancelled_ = true;
    return;
  }
  bool cancel = true;
  OnDiskFull(this, 0, volumeName, cancel);
  if (cancel) cancelled_ = true;
}

}  // namespace engine
