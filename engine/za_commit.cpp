// The commit of an update transaction: members from the first changed one are written anew
// or copied back from a tail file, then a new central directory; an abort, a cancel or an
// unexpected exception rolls the archive back to its state at BeginUpdate.
#include <algorithm>
#include <optional>

#include "engine/compression.h"
#include "engine/crypto/aes_crypto_transform.h"
#include "engine/crypto/key_derivation_ahead.h"
#include "engine/crypto/member_cipher.h"
#include "engine/crypto/traditional_cipher.h"
#include "engine/za_compress_ahead.h"
#include "engine/za_disk_full_stream.h"
#include "engine/za_test_ahead.h"
#include "engine/za_threads.h"
#include "engine/zip_archiver.h"
#include "engine/zip_directory_io.h"
#include "engine/zip_names.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/temp_folder.h"
#include "platform/win_error.h"
#include "platform/windows_path.h"

namespace engine {
namespace {

using platform::Backslashed;

// The temporary file holding the archive's old bytes behind the first changed member;
// deleted when the commit ends, however it ends.
struct TailFile {
  std::string path;
  std::unique_ptr<FileStream> stream;
  platform::FileSystem* fs = nullptr;
  ~TailFile() { Remove(); }
  void Remove() {
    if (!stream) return;
    stream.reset();
    (void)fs->DeleteFile(path);
  }
};

void CopyBytes(ByteStream& from, ByteStream& to, std::uint64_t length) {
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20)));
  while (length > 0) {
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, buf.size()));
    if (!from.ReadExact({buf.data(), n})) throw EZAException(kZaWriteError);
    to.Write({buf.data(), n});
    length -= n;
  }
}

}  // namespace

class ArchiveCommit {
 public:
  explicit ArchiveCommit(TZABaseArchiver& a) : a_(a), s_(*a.stream_), dir_(*a.dir_) {}

  void Run() {
    dir_.LayoutValid = false;
    a_.updateDepth_ = 0;
    a_.processedCount_ = a_.totalCount_ = 0;
    a_.totalBytes_ = a_.doneBytes_ = 0;
    a_.cancelled_ = false;
    auto& cur = dir_.Current;
    auto& old = dir_.Rollback;
    TZAProcessOperation firstOp = poDelete;
    bool haveFirst = false;
    // The records below ChangedFrom are those of BeginUpdate, the rollback copy's own and
    // unmarked: the walks start there, so an append costs O(1) in the directory.
    const int changed = cur.ChangedFrom();
    for (int i = changed; i < cur.Count(); ++i) {
      const TDirItem& item = *cur.Raw(i);
      if (!item.Modified) continue;
      a_.totalBytes_ += static_cast<std::int64_t>(item.UncompressedSize64);
      ++a_.totalCount_;
      if (!haveFirst) {
        firstOp = item.Operation;
        haveFirst = true;
      }
    }
    const int common = std::min(cur.Count(), old.Count());
    int first = common;
    for (int i = std::min(changed, common); i < common; ++i) {
      if (cur.Raw(i) == old.Raw(i)) continue;  // the record as it was at BeginUpdate
      if (cur.At(i).Modified || LowerName(cur.At(i).Name) != LowerName(old.At(i).Name)) {
        first = i;
        break;
      }
    }
    a_.FireOverallProgress(0.0, firstOp, ppStart);
    bool aborted = false;
    if (!a_.cancelled_) {
      try {
        if (first < old.Count()) {
          truncatePos_ = old.At(first).LocalHeaderOffset64;
          for (int i = first; i < old.Count(); ++i) {
            truncatePos_ = std::min(truncatePos_, old.At(i).LocalHeaderOffset64);
          }
          MakeTail();
        } else {
          // Behind the last member: the old directory's place (where a rebuilt directory
          // says to append; never the start of a file that holds anything).
          truncatePos_ = dir_.DirectoryOffset;
          deferred_ = a_.DeferDirectory;
        }
        // Written over from here on; the file is cut behind the new directory.
        written_ = true;
        s_.Seek(truncatePos_);
        // Without a tail nothing before the first change moves.
        for (int i = tail_.stream ? 0 : first; i < cur.Count() && !a_.cancelled_ && !aborted;) {
          if (i < first) {
            // Before the first change in directory order, but its data may lie behind the
            // truncate position when the data order differs: then it is copied back too.
            if (cur.At(i).LocalHeaderOffset64 >= truncatePos_ && tail_.stream) CopyOld(i);
            ++i;
            continue;
          }
          const TDirItem& item = cur.At(i);
          if (item.Modified && item.Operation != poRename && item.Operation != poChangeComment &&
              item.Operation != poChangeAttr) {
            bool ok = false;
            TZAAction action = fxaIgnore;
            for (;;) {
              action = fxaIgnore;
              bool failed = false;
              try {
                ok = WriteMember(i);
              } catch (const EZAException& e) {
                ok = false;
                failed = true;
                const TDirItem& m = cur.At(i);
                const std::string name =
                    m.Operation == poAdd || m.Operation == poMove ? m.SourceFileName : m.Name;
                action = a_.FireProcessFileFailure(name, m.Operation, e);
              }
              if (failed && action == fxaRetry) continue;  // again at the current position
              if (failed && action == fxaAbort) aborted = true;
              break;
            }
            if (aborted || a_.cancelled_) break;
            if (ok) {
              ++a_.processedCount_;
              ++i;
            } else if (cur.At(i).Operation == poAdd) {
              cur.Delete(i);
            } else {
              CopyOld(i);
              ++i;
            }
          } else {
            CopyOld(i);
            ++i;
          }
        }
        if (!a_.cancelled_ && !aborted) {
          if (deferred_) {
            // A directory written before may still lie behind the new member.
            if (s_.Size() > s_.Position()) s_.Truncate(s_.Position());
            dir_.DirectoryOffset = s_.Position();
            dir_.DirectoryPending = true;
          } else {
            try {
              WriteCentralDirectory(s_, dir_, a_.Options.OEMFileNames);
            } catch (const platform::OsError&) {
              throw a_.Error(kZaWriteError);
            }
            dir_.DirectoryPending = false;
          }
          tail_.Remove();
        }
      } catch (...) {
        Rollback();
        throw;
      }
    }
    if (!a_.cancelled_ && !aborted) a_.FireOverallProgress(100.0, firstOp, ppEnd);
    if (a_.cancelled_ || aborted) {
      Rollback();
    } else if (a_.Options.FlushBuffers && s_.IsFile() && !deferred_) {
      s_.Flush();
    }
  }

 private:
  // Saves the archive's bytes from the truncate position on. Nothing in the archive has
  // been touched yet: a tail that cannot be made complete fails the commit with the
  // archive as it was.
  void MakeTail() {
    platform::FileSystem& fs = a_.Files();
    std::string folder = a_.TempDir.empty() ? platform::TempFolder(fs) : a_.TempDir;
    if (folder.empty()) folder = std::string(FolderPart(a_.FileName));  // no mapped temp folder
    tail_.path = platform::UniqueTempFileName(folder, "FC", fs);
    try {
      tail_.fs = &fs;
      tail_.stream = std::make_unique<FileStream>(tail_.path, platform::OpenMode::kCreateNew, fs);
    } catch (const platform::OsError&) {
      throw a_.Error(kZaCannotCreateFile, {tail_.path});
    }
    const std::uint64_t length = s_.Size() - truncatePos_;
    try {
      s_.Seek(truncatePos_);
      CopyBytes(s_, *tail_.stream, length);
      tail_.stream->Flush();
    } catch (const platform::OsError&) {
      throw a_.Error(kZaWriteError);
    }
    if (tail_.stream->Size() != length) throw a_.Error(kZaWriteError);
  }

  void Rollback() {
    try {
      dir_.Current.Assign(dir_.Rollback, dir_.Current.ChangedFrom());
      if (!written_) return;  // the archive is as it was
      s_.Truncate(truncatePos_);
      s_.Seek(truncatePos_);
      if (tail_.stream) {
        tail_.stream->Seek(0);
        CopyBytes(*tail_.stream, s_, tail_.stream->Size());
        tail_.Remove();
        // The old directory is back byte for byte; the records point where they did.
      } else if (deferred_) {
        dir_.DirectoryOffset = truncatePos_;
        dir_.DirectoryPending = true;
      } else {
        WriteCentralDirectory(s_, dir_, a_.Options.OEMFileNames);
        dir_.DirectoryPending = false;
      }
    } catch (...) {
      // The original failure is the one to report.
    }
  }

  // Header bytes: a write that fails is the engine's write error, for the failure event.
  void WriteHeaderBytes(std::span<const std::uint8_t> bytes) {
    try {
      s_.Write(bytes);
    } catch (const platform::OsError&) {
      throw a_.Error(kZaWriteError);
    }
  }

  // Copies a member's old bytes from the tail file to the archive's end.
  void CopyOld(int i) {
    TDirItem& item = dir_.Current.Item(i);
    const int r = dir_.Rollback.Find(item.Name);
    if (r < 0 || !tail_.stream) throw a_.Error(kZaCopiedMemberMissing);
    item = dir_.Rollback.At(r);
    if (item.LocalHeaderOffset64 < truncatePos_) throw a_.Error(kZaCopiedMemberMissing);
    const std::uint64_t at = item.LocalHeaderOffset64 - truncatePos_;
    std::vector<std::uint8_t> header(kLocalHeaderSize);
    tail_.stream->Seek(at);
    if (!tail_.stream->ReadExact(header)) throw a_.Error(kZaCopiedMemberMissing);
    ByteReader r0(header);
    auto lh = ReadLocalHeader(r0);
    if (!lh) throw a_.Error(kZaCopiedMemberMissing);
    const std::uint64_t length =
        kLocalHeaderSize + lh->nameLength + lh->extraLength + item.CompressedSize64;
    if (at + length > tail_.stream->Size()) throw a_.Error(kZaCopiedMemberMissing);
    const std::uint64_t newOffset = s_.Position();
    tail_.stream->Seek(at);
    CopyBytes(*tail_.stream, s_, length);
    item.LocalHeaderOffset64 = newOffset;
    if (newOffset >= kMarker32) item.NeedsZip64 = true;
  }

  bool WriteMember(int i) {
    TDirItem& item = dir_.Current.Item(i);
    const bool isFolder = item.IsFolder();
    const std::string shownName =
        item.Operation == poAdd || item.Operation == poMove ? item.SourceFileName
                                                            : Backslashed(item.Name);
    if (a_.FireFileProgress(shownName, 0.0, item.Operation, ppStart)) return false;
    const bool oem = a_.Options.OEMFileNames;
    EncodedName enc = EncodeName(item.Name, oem);
    const bool encrypted = !item.MemberPassword.empty() && !isFolder;
    const bool aes = encrypted && a_.EncryptionMethod != caPkzipClassic;
    const int keyBits = a_.EncryptionMethod == caAES_256   ? 256
                        : a_.EncryptionMethod == caAES_192 ? 192
                                                           : 128;
    // Made ahead on a worker: the source was read there, the bytes wait in memory.
    std::optional<CompressAheadWorkers::Prepared> prepared;
    const std::string& sourcePath = item.SourceFileName;
    const bool tooLong = sourcePath.size() > 259 && sourcePath.find("\\\\?\\") == std::string::npos;
    if (!isFolder && !tooLong && a_.compressAhead_ && encrypted == aes &&
        (!aes || a_.compressAhead_->AesKeyBits() == keyBits)) {
      prepared = a_.compressAhead_->Take(
          item.SourceFileName, item.Level, item.ActualMethod,
          aes ? TZABaseArchiver::PasswordBytes(item.MemberPassword) : std::string(),
          item.UncompressedSize64);
    }
    std::unique_ptr<FileStream> source;
    if (!isFolder && !prepared) {
      const std::string& path = item.SourceFileName;
      if (path.size() > 259 && path.find("\\\\?\\") == std::string::npos) {
        throw a_.Error(kZaPathTooLong, {path});
      }
      try {
        source = std::make_unique<FileStream>(path, platform::OpenMode::kRead, a_.Files());
      } catch (const platform::OsError&) {
        throw a_.Error(kZaCannotOpenSource, {path});
      }
    }
    const std::uint64_t srcSize = prepared ? prepared->sourceSize : source ? source->Size() : 0;
    const std::uint64_t pos = s_.Position();
    bool needs64 = pos >= kMarker32 || a_.Zip64Mode == zmAlways;
    if (needs64 || srcSize >= kMarker32) {
      if (a_.Zip64Mode == zmDisabled) throw a_.Error(kZaZip64BeforeWriting, {item.SourceFileName});
      needs64 = true;
    }
    const std::uint16_t version = needs64 ? kVersionZip64 : oem ? kVersionOem : kVersionNtfs;
    std::uint16_t flags = isFolder ? 2 : encrypted ? kFlagEncrypted : 0;
    if (enc.utf8) flags |= kFlagUtf8;

    LocalHeader lh;
    lh.versionNeeded = version;
    lh.flags = flags;
    lh.method = aes ? kMethodAes : item.ActualMethod;
    lh.time = item.Header.time;
    lh.date = item.Header.date;
    lh.crc = isFolder ? 0 : 0xFFFFFFFF;
    lh.compressedSize = 0;
    lh.uncompressedSize = needs64 ? kMarker32 : static_cast<std::uint32_t>(srcSize);
    lh.nameLength = static_cast<std::uint16_t>(std::min<std::size_t>(enc.bytes.size(), 0xFFFF));
    std::vector<ExtraField> extras;
    if (a_.UnicodeFilenames) extras.push_back(EngineUnicodeField(item.Name));
    if (enc.needsUnicodePath) {
      extras.push_back(
          UnicodePathField(std::string_view(enc.bytes).substr(0, lh.nameLength), item.Name));
    }
    std::optional<TAESCryptoTransform> transform;
    const std::uint8_t strength = static_cast<std::uint8_t>(keyBits / 64 - 1);
    if (aes && !prepared) {
      transform.emplace(keyBits, item.ActualMethod, 2);
      transform->SetTransformMode(kTransformEncryption);
      const std::string pw = TZABaseArchiver::PasswordBytes(a_.Password());
      std::vector<std::uint8_t> salt, derived;
      if (!a_.SaltedKeysAhead(pw, keyBits / 8, salt, derived) ||
          !transform->SetPasswordDerived(pw, std::move(salt), std::move(derived))) {
        transform->SetPassword(pw);
      }
    }
    if (aes) extras.push_back(MakeAesExtra(strength, item.ActualMethod));
    std::size_t extraLength = needs64 ? 20 : 0;
    for (const ExtraField& f : extras) extraLength += 4 + f.data.size();
    lh.extraLength = static_cast<std::uint16_t>(extraLength);
    // The local header with its name and extra fields, first with the provisional values,
    // then again in place with the final ones.
    auto writeLocalHeader = [&](std::uint64_t compressedSize) {
      ByteWriter w;
      WriteLocalHeader(w, lh);
      w.Bytes(std::string_view(enc.bytes).substr(0, lh.nameLength));
      if (needs64) {
        ByteWriter z;
        z.U64(srcSize);
        z.U64(compressedSize);
        WriteExtraField(w, {kExtraZip64, std::string(z.Data().begin(), z.Data().end())});
      }
      for (const ExtraField& f : extras) WriteExtraField(w, f);
      WriteHeaderBytes(w.Data());
    };
    writeLocalHeader(0);

    CompressResult result;
    if (prepared) {
      result = prepared->result;
      DiskFullStream out(s_, [this] {
        a_.DiskFull(a_.FileName);
        return a_.cancelled_;
      });
      try {
        out.Write(prepared->data);
      } catch (const WriteGivenUp&) {
        result.writeFailed = true;
      }
      prepared->data = {};
      a_.doneBytes_ += static_cast<std::int64_t>(srcSize);
      const double total = static_cast<double>(a_.totalBytes_);
      a_.FireFileProgress(shownName, 100.0, item.Operation, ppProcess);
      a_.FireOverallProgress(
          total > 0 ? static_cast<double>(a_.doneBytes_) * 100.0 / total : 50.0,
          item.Operation, ppProcess);
      if (result.writeFailed || a_.cancelled_) return false;
    } else if (!isFolder) {
      std::optional<TraditionalCipher> traditional;
      std::unique_ptr<MemberCipher> cipher;
      if (aes) {
        cipher = std::make_unique<AesMemberCipher>(*transform);
      } else if (encrypted) {
        traditional.emplace(TZABaseArchiver::PasswordBytes(item.MemberPassword));
        cipher = std::make_unique<TraditionalMemberCipher>(*traditional);
      }
      DiskFullStream out(s_, [this] {
        a_.DiskFull(a_.FileName);
        return a_.cancelled_;
      });
      CompressRequest req;
      req.level = item.Level;
      req.method = item.ActualMethod == kMethodDeflate ? kMethodDeflate : kMethodStored;
      req.sourceSize = srcSize;
      req.cipher = cipher.get();
      const double total = static_cast<double>(a_.totalBytes_);
      req.progress = [&](std::uint64_t done, bool& cancel) {
        const double pct = srcSize ? static_cast<double>(done) * 100.0 / static_cast<double>(srcSize) : 100.0;
        a_.FireFileProgress(shownName, pct, item.Operation, ppProcess);
        const double overall =
            total > 0 ? (static_cast<double>(a_.doneBytes_) + static_cast<double>(done)) * 100.0 / total
                      : 50.0;
        a_.FireOverallProgress(overall, item.Operation, ppProcess);
        if (a_.cancelled_) cancel = true;
      };
      try {
        result = CompressMemberData(req, *source, out);
      } catch (const ECompressionError&) {
        throw a_.Error(kZaUnknown);
      }
      a_.doneBytes_ += static_cast<std::int64_t>(srcSize);
      if (result.cancelled || result.writeFailed || a_.cancelled_) return false;
      if (result.shortRead || result.sourceChanged || result.uncompressedSize != srcSize) {
        throw a_.Error(kZaSourceChanged, {std::to_string(srcSize), std::to_string(result.uncompressedSize)});
      }
    }
    const std::uint64_t compressed = result.compressedSize;
    if (!needs64 && compressed >= kMarker32) {
      if (a_.Zip64Mode == zmDisabled) throw a_.Error(kZaZip64AfterCompressing, {item.SourceFileName});
    }
    // The data is complete: put the final values into the local header.
    const auto actual = static_cast<std::uint16_t>(
        isFolder || srcSize == 0 ? kMethodStored : result.method);
    const std::uint16_t method = aes ? kMethodAes : actual;
    if (aes && actual != item.ActualMethod) {
      extras.back() = MakeAesExtra(strength, actual);
    }
    lh.method = method;
    lh.crc = isFolder ? 0 : result.crc32;
    lh.compressedSize =
        needs64 || compressed >= kMarker32 ? kMarker32 : static_cast<std::uint32_t>(compressed);
    const std::uint64_t end = s_.Position();
    s_.Seek(pos);
    writeLocalHeader(compressed);
    s_.Seek(end);

    CentralHeader& h = item.Header;
    h.versionMadeBy = h.versionNeeded = version;
    h.flags = flags;
    h.method = method;
    h.crc = lh.crc;
    h.compressedSize = lh.compressedSize;
    h.uncompressedSize = needs64 ? kMarker32 : static_cast<std::uint32_t>(srcSize);
    h.localHeaderOffset = needs64 && pos >= kMarker32 ? kMarker32 : static_cast<std::uint32_t>(pos);
    item.NeedsZip64 = needs64 || compressed >= kMarker32;
    item.CompressedSize64 = compressed;
    item.UncompressedSize64 = srcSize;
    item.LocalHeaderOffset64 = pos;
    item.Extras = extras;
    item.RawName = enc.bytes.substr(0, lh.nameLength);
    item.AesStrength = aes ? strength : 0;
    item.ActualMethod = actual;
    if (a_.cancelled_) return false;
    a_.FireFileProgress(shownName, 100.0, item.Operation, ppEnd);
    return true;
  }

  // The engine's own Unicode name field: "NUCX", the length in UTF-16 units, the units.
  static ExtraField EngineUnicodeField(const std::string& utf8Name) {
    const std::string units = platform::Utf8ToUtf16Le(utf8Name);
    ByteWriter w;
    w.Bytes(std::string_view("NUCX"));
    w.U32(static_cast<std::uint32_t>(units.size() / 2));
    w.Bytes(units);
    return {kExtraEngineUnicode, std::string(w.Data().begin(), w.Data().end())};
  }

  TZABaseArchiver& a_;
  ByteStream& s_;
  TZADirManager& dir_;
  std::uint64_t truncatePos_ = 0;
  bool written_ = false;  // the archive has been written to since BeginUpdate
  bool deferred_ = false;  // an append whose directory waits for WriteDeferredDirectory
  TailFile tail_;
};

bool TZABaseArchiver::SaltedKeysAhead(const std::string& password, int keyBytes,
                                      std::vector<std::uint8_t>& salt,
                                      std::vector<std::uint8_t>& derived) {
  if (password.empty() || EngineThreads() < 2) return false;
  if (!saltedKeys_ || saltedKeys_->Password() != password || saltedKeys_->KeyBytes() != keyBytes) {
    saltedKeys_.reset();
    saltedKeys_ = std::make_unique<SaltedKeysMaker>(password, keyBytes);
  }
  auto keys = saltedKeys_->Take();
  if (!keys) return false;
  salt = std::move(keys->salt);
  derived = std::move(keys->derived);
  return true;
}

void TZABaseArchiver::CompressAhead(const std::vector<std::string>& sourceFiles) {
  RequireOpen();
  compressAhead_.reset();
  const int threads = EngineThreads();
  const bool encrypted = !Password().empty();
  if (threads < 2 || sourceFiles.empty() || (encrypted && EncryptionMethod == caPkzipClassic)) return;
  const int keyBits = EncryptionMethod == caAES_256 ? 256 : EncryptionMethod == caAES_192 ? 192 : 128;
  std::vector<CompressAheadWorkers::File> files;
  files.reserve(sourceFiles.size());
  for (const std::string& path : sourceFiles) {
    CompressAheadWorkers::File f;
    f.path = path;
    f.level = CompressionMode();
    f.method = newMemberMethod_;
    // As AddFiles queues it (za_add.cpp): a no-compression mask stores the file.
    for (const std::string& m : NoCompressionMasks) {
      if (MaskMatches(path, m) || MaskMatches(NamePart(path), m)) f.level = f.method = 0;
    }
    files.push_back(std::move(f));
  }
  // The committing thread compresses too when its member is not started yet.
  compressAhead_ = std::make_unique<CompressAheadWorkers>(
      Files(), std::move(files), encrypted ? PasswordBytes(Password()) : std::string(), keyBits,
      threads - 1);
}

void TZABaseArchiver::Commit() {
  keysAhead_.reset();  // the members move
  decodeAhead_.reset();
  extractAheadOrder_.clear();
  extractAheadPlace_.clear();
  ArchiveCommit commit(*this);
  commit.Run();
}

}  // namespace engine
