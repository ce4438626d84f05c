// The read side: FindFirst / FindNext, ExtractFiles with its member loop, the test
// operation, and the decoding and verification of one member's data.
#include <algorithm>
#include <limits>
#include <optional>

#include "engine/compression.h"
#include "engine/crypto/aes_crypto_transform.h"
#include "engine/crypto/key_derivation_ahead.h"
#include "engine/crypto/member_cipher.h"
#include "engine/crypto/traditional_cipher.h"
#include "engine/za_disk_full_stream.h"
#include "engine/za_lock.h"
#include "engine/za_test_ahead.h"
#include "engine/za_threads.h"
#include "engine/zip_archiver.h"
#include "engine/zip_directory_io.h"
#include "engine/zip_names.h"
#include "platform/date_time.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/temp_folder.h"
#include "platform/win_error.h"
#include "platform/windows_path.h"

namespace engine {
namespace {

using platform::Backslashed;

// Drops at most one trailing separator, so a folder entry like "docs/sub/" ends like a file name
// before its parts are taken; an empty string is returned unchanged.
std::string WithoutTrailingSeparator(std::string s) {
  if (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

// A name that would leave the target folder: absolute, with a drive or a server, or with
// a ".." part. The archive's word alone never puts a file outside the folder.
bool EscapesTarget(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '\\' || name.front() == '/') return true;
  // Any colon counts, not only a drive's, so both "c:x" and "a:b" are refused.
  if (name.find(':') != std::string_view::npos) return true;
  std::size_t start = 0;
  // The <= bound also checks the part after the last separator. For "a/../b" the parts are "a",
  // "..", "b", and the second returns true; "a..b" or "..x" are ordinary parts.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Checks that the local header repeats the directory entry: the name (only when the entry kept its
// raw name), the method, the encrypted and descriptor flags, and a cleanly split extra block.
// Without a descriptor it also checks the CRC and both sizes.
bool LocalHeaderAgrees(const LocalHeader& lh, const std::vector<std::uint8_t>& nameAndExtra,
                       const TDirItem& m) {
  const std::string name(nameAndExtra.begin(), nameAndExtra.begin() + lh.nameLength);
  if (!m.RawName.empty() && name != m.RawName) return false;
  if (lh.method != m.Header.method) return false;
  constexpr std::uint16_t kCompared = kFlagEncrypted | kFlagDescriptor;
  // XOR keeps the differing bits, and the mask limits them to the two compared flags; other flag
  // bits may disagree.
  if (((lh.flags ^ m.Header.flags) & kCompared) != 0) return false;
  // A local extra block whose fields run past its end is damage as much as a wrong size.
  const std::string extra(nameAndExtra.begin() + lh.nameLength, nameAndExtra.end());
  bool damaged = false;
  const std::vector<ExtraField> fields = SplitExtraFields(extra, &damaged);
  if (damaged) return false;
  // With a data descriptor the local CRC and sizes are not the member's values, so the check ends
  // here as agreed.
  if ((lh.flags & kFlagDescriptor) != 0) return true;
  std::uint64_t compressed = lh.compressedSize;
  std::uint64_t uncompressed = lh.uncompressedSize;
  // Only a size holding the 32-bit marker is read from the Zip64 field, uncompressed before
  // compressed, the order the field stores them in.
  if (compressed == kMarker32 || uncompressed == kMarker32) {
    for (const ExtraField& f : fields) {
      if (f.id != kExtraZip64) continue;
      ByteReader r({reinterpret_cast<const std::uint8_t*>(f.data.data()), f.data.size()});
      if (uncompressed == kMarker32) uncompressed = r.U64();
      if (compressed == kMarker32) compressed = r.U64();
      if (!r.Ok()) return false;
    }
  }
  return lh.crc == m.Header.crc && compressed == m.CompressedSize64 &&
         uncompressed == m.UncompressedSize64;
}

// ---- the members' places in the file ----

const std::vector<std::pair<std::uint64_t, int>>& TZABaseArchiver::MemberLayout() const {
  // Built on demand and kept until LayoutValid is cleared: (local header offset, index) pairs
  // sorted by offset, with equal offsets ordered by index. It lives behind dir_, so this const
  // method can refill it.
  TZADirManager& dir = *dir_;
  if (!dir.LayoutValid) {
    dir.Layout.clear();
    dir.Layout.reserve(static_cast<std::size_t>(dir.Current.Count()));
    for (int i = 0; i < dir.Current.Count(); ++i) {
      dir.Layout.emplace_back(dir.Current.Raw(i)->LocalHeaderOffset64, i);
    }
    std::sort(dir.Layout.begin(), dir.Layout.end());
    dir.LayoutValid = true;
  }
  return dir.Layout;
}

std::uint64_t TZABaseArchiver::NextMemberOffset(int index) const {
  const auto& layout = MemberLayout();
  const std::uint64_t offset = dir_->Current.At(index).LocalHeaderOffset64;
  // Searching with the largest index passes every pair at this offset, this member's own included.
  // With pairs (0,2),(100,0),(100,1),(250,3), member 1 at offset 100 gets 250.
  auto it = std::upper_bound(layout.begin(), layout.end(),
                             std::make_pair(offset, std::numeric_limits<int>::max()));
  if (it != layout.end()) return it->first;
  // The last member in the file ends at the central directory when that lies beyond it, otherwise
  // at the end of the stream.
  return dir_->DirectoryOffset > offset ? dir_->DirectoryOffset : stream_->Size();
}

bool TZABaseArchiver::SharesLocalHeader(int index) const {
  const auto& layout = MemberLayout();
  const std::uint64_t offset = dir_->Current.At(index).LocalHeaderOffset64;
  // Searching with index 0 lands on the lowest index at this offset. In the layout above, member 0
  // gets false and member 1 true, so only the later entries naming a shared header are flagged.
  auto first = std::lower_bound(layout.begin(), layout.end(), std::make_pair(offset, 0));
  return first != layout.end() && first->first == offset && first->second != index;
}

// ---- finding ----

bool TZABaseArchiver::FindFirst(const std::string& FileMask, TZAArchiveItem& Item,
                                int SearchAttr, const std::string& ExclusionMask) {
  // Drive or share prefixes are dropped unless names are stored with them, and backslashes become
  // '/' as in the stored names.
  std::string mask =
      Options.StorePath != spFullPathWithDrive ? WithoutDriveOrShare(FileMask) : FileMask;
  std::replace(mask.begin(), mask.end(), '\\', '/');
  if (mask.size() > 259) mask.resize(259);
  // Clears any earlier search state, so an item can be reused for a new search.
  Item.SearchState = TInternalSearchRec{};
  Item.SearchState.FileMask = mask;
  Item.SearchState.ExclusionMask = ExclusionMask;
  Item.SearchState.HasWildcards = HasWildcards(mask);
  Item.SearchState.SearchAttr = SearchAttr;
  // SearchFrom scans from ItemNo inclusive; FindNext steps past the last hit before calling it.
  Item.SearchState.ItemNo = 0;
  return SearchFrom(Item);
}

bool TZABaseArchiver::FindNext(TZAArchiveItem& Item) {
  ++Item.SearchState.ItemNo;
  return SearchFrom(Item);
}

bool TZABaseArchiver::SearchFrom(TZAArchiveItem& item) {
  if (!dir_) return false;
  const auto& cur = dir_->Current;
  TInternalSearchRec& st = item.SearchState;
  int found = -1;
  // Wildcards or recursion scan the entries from ItemNo onward; a plain name goes to the name
  // index.
  if (st.HasWildcards || Options.Recurse) {
    // The mask's folder is compared lowercased and backslashed against each entry's folder, so
    // case and separator style do not matter.
    const std::string maskFolder = LowerName(Backslashed(std::string(FolderPart(st.FileMask))));
    // Hidden, system, volume and folder entries are excluded unless SearchAttr names them. With
    // SearchAttr = kFaDirectory, folders match but hidden entries still do not.
    const std::uint32_t forbidden =
        (kFaHidden | kFaSysFile | kFaVolumeId | kFaDirectory) & ~static_cast<std::uint32_t>(st.SearchAttr);
    for (int i = std::max(st.ItemNo, 0); i < cur.Count(); ++i) {
      const TDirItem& m = cur.Item(i);
      const std::string name = WithoutTrailingSeparator(m.Name);
      if (!Options.Recurse &&
          LowerName(Backslashed(std::string(FolderPart(name)))) != maskFolder) {
        continue;
      }
      // Matching the whole path or the bare name lets "*.txt" find "docs/a.txt" when recursing.
      bool match = MaskMatches(name, st.FileMask) || MaskMatches(NamePart(name), st.FileMask);
      // The exclusion mask is tested against the whole path only.
      if (match && !st.ExclusionMask.empty() && MaskMatches(name, st.ExclusionMask)) match = false;
      if (match && (m.Header.externalAttributes & forbidden) == 0) {
        found = i;
        break;
      }
    }
  } else {
    int k = cur.Find(st.FileMask);
    // Find gives at most one index. Requiring it to be at or past ItemNo makes FindNext, which has
    // moved past it, end the search.
    if (k >= 0 && k >= st.ItemNo) found = k;
  }
  if (found < 0) return false;
  st.ItemNo = found;
  const TDirItem& m = cur.Item(found);
  const std::string shown = WithoutTrailingSeparator(Backslashed(m.Name));
  item.FileName = std::string(NamePart(shown));
  item.StoredPath = std::string(FolderPart(shown));
  item.CompressedSize = static_cast<std::int64_t>(m.CompressedSize64);
  item.UncompressedSize = static_cast<std::int64_t>(m.UncompressedSize64);
  if (m.UncompressedSize64 == 0) {
    // An empty member reports 100 percent, which avoids dividing by zero.
    item.CompressionRate = 100.0;
  } else {
    // Saving as a percentage of the original: 30 compressed of 100 gives 70. Data larger than the
    // original would go negative and is clipped to 0.
    item.CompressionRate = (1.0 - static_cast<double>(m.CompressedSize64) /
                                      static_cast<double>(m.UncompressedSize64)) * 100.0;
    if (item.CompressionRate < 0) item.CompressionRate = 0.0;
  }
  item.Encrypted = m.Encrypted();
  item.DosDate = m.Header.date;
  item.DosTime = m.Header.time;
  item.Crc32 = m.Header.crc;
  item.ExternalAttributes = m.Header.externalAttributes;
  item.Comment = m.Comment;
  return true;
}

// ---- extracting ----

void TZABaseArchiver::ExtractFiles(const std::string& FileMask, int SearchAttr,
                                   const std::string& ExclusionMask) {
  RequireOpen();
  if (updateDepth_ > 0) throw Error(kZaExtractInUpdate);
  auto& cur = dir_->Current;
  // A single exact name with default filters takes the name index path, and the other members'
  // Selected marks are left as they were.
  if (!Options.Recurse && !HasWildcards(FileMask) && ExclusionMask.empty() &&
      SearchAttr == kFaAnyFile) {
    // The one member found by the name index; the others keep their marks.
    TZAArchiveItem item;
    if (!FindFirst(FileMask, item, SearchAttr, ExclusionMask)) return;
    cur.Item(item.SearchState.ItemNo).Selected = true;
    RunMemberLoop({item.SearchState.ItemNo}, false);
    return;
  }
  // Otherwise every mark is cleared, and only the members found here end up Selected.
  cur.ClearSelected();
  std::vector<int> selected;
  TZAArchiveItem item;
  for (bool f = FindFirst(FileMask, item, SearchAttr, ExclusionMask); f; f = FindNext(item)) {
    cur.Item(item.SearchState.ItemNo).Selected = true;
    selected.push_back(item.SearchState.ItemNo);
  }
  RunMemberLoop(selected, false);
}

int TZABaseArchiver::TestFiles(const std::string& FileMask, int SearchAttr,
                               const std::string& ExclusionMask) {
  RequireOpen();
  if (updateDepth_ > 0) throw Error(kZaExtractInUpdate);
  auto& cur = dir_->Current;
  cur.ClearSelected();
  std::vector<int> selected;
  TZAArchiveItem item;
  for (bool f = FindFirst(FileMask, item, SearchAttr, ExclusionMask); f; f = FindNext(item)) {
    cur.Item(item.SearchState.ItemNo).Selected = true;
    selected.push_back(item.SearchState.ItemNo);
  }
  // Returns how many members passed; folders always count as passed.
  return RunMemberLoop(selected, true);
}

int TZABaseArchiver::RunMemberLoop(const std::vector<int>& selected, bool testOnly) {
  std::lock_guard lock(ZAProcessLock());
  auto& cur = dir_->Current;
  const TZAProcessOperation op = testOnly ? poTest : poExtract;
  // These counters feed the overall progress fractions here, in WriteMemberData and in
  // WriteDecodedAhead.
  processedCount_ = 0;
  totalCount_ = static_cast<int>(selected.size());
  cancelled_ = false;
  int passed = 0;
  bool aborted = false;
  // Testing on several threads: started behind the first member this thread found sound, so
  // the password the workers use is the one that opened it.
  std::unique_ptr<TestAheadWorkers> ahead;
  std::size_t aheadFrom = 0;  // the position in `selected` of the workers' first member
  // Clears testingAhead_ on every exit, exceptions included, so KeysAhead works again after the
  // loop.
  struct AheadEnds {
    bool& flag;
    ~AheadEnds() { flag = false; }
  } aheadEnds{testingAhead_};
  FireOverallProgress(0.0, op, ppStart);
  for (std::size_t pos = 0; pos < selected.size(); ++pos) {
    const int index = selected[pos];
    if (cancelled_ || aborted) break;
    // Runs once per member; only a Retry answer continues and repeats the same member.
    for (;;) {
      TDirItem& m = cur.Item(index);
      m.Operation = op;
      const std::string name = Backslashed(m.Name);
      // A declined confirmation skips the member without counting it as processed.
      if (!FireConfirmProcessFile(name, op)) break;
      std::string folder = BaseDir.empty() ? ResolvedWorkDir() : BaseDir;
      if (!folder.empty() && folder.back() != '\\') folder += '\\';
      if (FireFileProgress(name, 0.0, op, ppStart)) break;
      try {
        if (testOnly) {
          if (!m.IsFolder()) {
            // A worker's verdict is used only for positions the workers were given, and only once
            // they found the member sound. The password must also still be the one they started
            // with; anything else is tested here.
            if (ahead && pos >= aheadFrom && ahead->SoundAhead(pos - aheadFrom, *stream_) &&
                ahead->PasswordBytes() == PasswordBytes(Password())) {
              skipFile_ = false;
              FireFileProgress(name, 100.0, op, ppProcess);
              FireOverallProgress((processedCount_ + 1.0) / std::max(totalCount_, 1) * 100.0, op,
                                  ppProcess);
              if (!cancelled_) ++passed;
            } else {
              TNullStream sink;
              // Decodes into a null sink; the member passes when decoding returns true and no
              // handler skipped it.
              if (WriteMemberData(index, sink) && !skipFile_) {
                ++passed;
                // Workers start once, after the first member found sound here, and cover the
                // positions after it.
                if (!ahead) ahead = TestAhead(selected, pos + 1, aheadFrom);
              }
            }
          } else {
            ++passed;
          }
        } else {
          ExtractMemberToFile(index, folder);
        }
        FireFileProgress(name, 100.0, op, ppEnd);
        ++processedCount_;
      } catch (const EZAException& e) {
        TZAAction action = FireProcessFileFailure(name, op, e);
        if (action == fxaRetry) continue;
        // Any action other than Retry or Abort moves on to the next member.
        if (action == fxaAbort) aborted = true;
      }
      break;
    }
  }
  FireOverallProgress(100.0, op, ppEnd);
  // Zeroing updateDepth_ lets a later ExtractFiles or TestFiles pass its in-update check.
  if (cancelled_ || aborted) updateDepth_ = 0;
  return passed;
}

std::unique_ptr<TestAheadWorkers> TZABaseArchiver::TestAhead(const std::vector<int>& selected,
                                                         std::size_t from, std::size_t& aheadFrom) {
  const int workers = EngineThreads() - 1;
  // Workers open the archive by its path, so a non-file stream or one without a path gets none.
  // Fewer than two remaining members are not worth starting them for.
  if (workers < 1 || !stream_->IsFile() || openPath_.empty() || from + 2 > selected.size()) {
    return nullptr;
  }
  std::vector<TestAheadWorkers::Member> members;
  members.reserve(selected.size() - from);
  for (std::size_t k = from; k < selected.size(); ++k) {
    const int i = selected[k];
    // Each member carries its record, the offset its data must end by, and whether it shares a
    // header: the same inputs WriteMemberData checks.
    members.push_back({dir_->Current.Ptr(i), NextMemberOffset(i), SharesLocalHeader(i)});
  }
  keysAhead_.reset();  // the workers derive their members' keys themselves
  // While this is set, KeysAhead returns nothing.
  testingAhead_ = true;
  aheadFrom = from;
  return std::make_unique<TestAheadWorkers>(openPath_, Files(), stream_->Size(), dir_->DirectoryOffset,
                                        PasswordBytes(Password()), std::move(members), workers);
}

// Creates the folders of `relative` (backslashed, below `base`) one level at a time. A
// component that is a symbolic link is refused: the archive's names never reach through a
// link into another folder.
void TZABaseArchiver::CreateFoldersBelow(const std::string& base, std::string_view relative) {
  auto& fs = Files();
  std::string path = base;
  std::size_t start = 0;
  // Empty components, as from a doubled backslash, are skipped.
  while (start < relative.size()) {
    std::size_t end = relative.find('\\', start);
    if (end == std::string_view::npos) end = relative.size();
    if (end > start) {
      path.append(relative.substr(start, end - start));
      // Each level is checked before it is created or entered, so a link at any depth stops this
      // member.
      if (fs.IsSymbolicLink(path)) throw Error(kZaCannotCreateFolder, {path});
      if (!fs.DirectoryExists(path) && !fs.CreateDirectories(path)) {
        throw Error(kZaCannotCreateFolder, {path});
      }
      path += '\\';
    }
    start = end + 1;
  }
}

std::optional<std::vector<std::uint8_t>> TZABaseArchiver::KeysAhead(
    int index, const std::string& password, std::span<const std::uint8_t> salt) {
  // Derivation ahead needs a password, a second thread and a file stream. It is off while test or
  // decode workers run, because they derive their own keys.
  if (password.empty() || EngineThreads() < 2 || !stream_->IsFile() || testingAhead_ ||
      decodeAhead_) {
    return std::nullopt;
  }
  if (!keysAhead_ || keysAhead_->Password() != password) {
    keysAhead_.reset();
    // The salt of every AES member, in directory order (the order restore and the test read
    // them in). A member whose header cannot be read here is left out: its own read fails
    // or derives on this thread.
    const auto& cur = dir_->Current;
    std::vector<KeyDerivationAhead::Member> members;
    // Maps each directory index to its place among the planned members, or -1 for none.
    keysAheadIndex_.assign(static_cast<std::size_t>(cur.Count()), -1);
    ByteStream& s = *stream_;
    for (int i = 0; i < cur.Count(); ++i) {
      const TDirItem& m = cur.At(i);
      if (!m.IsAes()) continue;
      const std::uint64_t offset = m.LocalHeaderOffset64;
      const std::vector<std::uint8_t> lhBytes = ReadBytesAt(s, offset, kLocalHeaderSize);
      ByteReader lr(lhBytes);
      const auto lh = ReadLocalHeader(lr);
      if (!lh) continue;
      // AesStrength 1, 2 and 3 give 16, 24 and 32 key bytes. The salt read after the name and
      // extra fields is half that.
      const std::size_t keyBytes = 8 * (static_cast<std::size_t>(m.AesStrength) + 1);
      KeyDerivationAhead::Member member;
      member.salt = ReadBytesAt(
          s, offset + kLocalHeaderSize + lh->nameLength + lh->extraLength, keyBytes / 2);
      if (member.salt.size() != keyBytes / 2) continue;
      // Room for two keys of keyBytes plus the password verifier.
      member.derivedLength = 2 * keyBytes + TAESCryptoTransform::kVerifierSize;
      keysAheadIndex_[static_cast<std::size_t>(i)] = static_cast<int>(members.size());
      members.push_back(std::move(member));
    }
    if (members.size() < 2) return std::nullopt;  // nothing to gain
    keysAhead_ = std::make_unique<KeyDerivationAhead>(password, std::move(members));
  }
  if (index < 0 || static_cast<std::size_t>(index) >= keysAheadIndex_.size()) return std::nullopt;
  const int at = keysAheadIndex_[static_cast<std::size_t>(index)];
  if (at < 0) return std::nullopt;
  return keysAhead_->Take(static_cast<std::size_t>(at), password, salt);
}

bool TZABaseArchiver::FlushesFilesIn(const std::string& folder) {
  if (const auto known = flushFolders_.find(folder); known != flushFolders_.end()) {
    return known->second;
  }
  const platform::DriveInfo drives(Files());
  // Only drive-letter folders qualify: A:, B:, or a drive reported as removable. A UNC or relative
  // folder never flushes.
  const bool flush = folder.size() >= 2 && folder[1] == ':' &&
                     (std::toupper(static_cast<unsigned char>(folder[0])) == 'A' ||
                      std::toupper(static_cast<unsigned char>(folder[0])) == 'B' ||
                      drives.TypeOf(folder) == platform::DriveType::kRemovable);
  flushFolders_.emplace(folder, flush);
  return flush;
}

void TZABaseArchiver::ExtractMemberToFile(int index, const std::string& targetFolder) {
  auto& fs = Files();
  const TDirItem& m = dir_->Current.At(index);
  std::string fileName = Backslashed(m.Name);
  std::uint32_t attr = m.Header.externalAttributes;
  const bool isFolder = m.IsFolder();
  // Packs the date into the high 16 bits and the time into the low 16.
  const std::uint32_t memberDos = (std::uint32_t{m.Header.date} << 16) | m.Header.time;
  const std::string fromArchive = fileName;
  if (OnExtractFile) OnExtractFile(this, fileName, attr, m.Comment);
  // The handler may rename the member. A name it changed is used as given, and the escape and link
  // checks below are skipped.
  const bool trusted = fileName != fromArchive;  // a handler chose the path
  if (!trusted && EscapesTarget(fileName)) {
    throw Error(kZaCannotCreateFile, {targetFolder + fileName});
  }
  // A drive colon or a doubled backslash makes the name a full path, so the target folder is not
  // put in front.
  const bool complete =
      fileName.find(':') != std::string::npos || fileName.find("\\\\") != std::string::npos;
  std::string folder = complete ? std::string() : targetFolder;
  // Without CreateDirs only the bare name is kept, and even a full path lands in the target
  // folder.
  if (!Options.CreateDirs) {
    fileName = std::string(NamePart(WithoutTrailingSeparator(fileName)));
    if (complete) folder = targetFolder;
  } else if (trusted || complete) {
    std::string dirPath = folder + std::string(FolderPart(fileName));
    if (!dirPath.empty() && !fs.DirectoryExists(dirPath) && !fs.CreateDirectories(dirPath)) {
      throw Error(kZaCannotCreateFolder, {dirPath});
    }
  } else {
    // For the archive's own names, the target folder is made first and each level below it goes
    // through CreateFoldersBelow. A folder member has its whole path made.
    if (!folder.empty() && !fs.DirectoryExists(folder) && !fs.CreateDirectories(folder)) {
      throw Error(kZaCannotCreateFolder, {folder});
    }
    CreateFoldersBelow(folder, isFolder ? WithoutTrailingSeparator(fileName)
                                        : std::string(FolderPart(fileName)));
  }
  if (isFolder) return;
  const std::string target = folder + fileName;
  // A link in the target's place counts as an existing file; if it goes, the extracted file
  // replaces the link itself and is never written through it.
  const bool link = !trusted && fs.IsSymbolicLink(target);
  const auto info = fs.Stat(target);
  if (link || (info && !(info->attributes & kFaDirectory))) {
    // An existing read-only file is silently kept unless ReplaceReadOnly is set; a link is not
    // held to this.
    if (!link && !Options.ReplaceReadOnly && (info->attributes & kFaReadOnly)) return;
    std::string dest = target;
    // 0 stands for an unknown old time when Stat found nothing.
    const std::uint32_t oldDos = info ? platform::DateTimeToDos(info->lastWriteTime) : 0;
    if (!MayOverwrite(fileName, dest, memberDos, oldDos, false)) return;
  }
  // The data goes to a new file beside the target, which replaces the target only once the
  // member has been verified: a wrong password, a damaged member or a cancel leaves the
  // existing file as it was.
  const std::string temporary =
      platform::UniqueTempFileName(FolderPart(target), Options.TempPrefix, fs);
  std::optional<FileStream> out;
  try {
    out.emplace(temporary, platform::OpenMode::kCreateNew, fs);
  } catch (const platform::OsError&) {
    throw Error(kZaCannotCreateFile, {target});
  }
  // Until keep is set, any exit closes and deletes the temporary file. Its attributes are cleared
  // first, because those set before the move may include read-only, which would block the delete.
  struct Discard {
    platform::FileSystem& fs;
    const std::string& path;
    std::optional<FileStream>& stream;
    bool keep = false;
    ~Discard() {
      if (keep) return;
      try {
        if (stream) stream->Close();
      } catch (...) {
        // The file goes anyway.
      }
      (void)fs.SetAttributes(path, 0);
      (void)fs.DeleteFile(path);
    }
  } discard{fs, temporary, out};
  // Data the decode-ahead workers produced is used when available; otherwise the member is decoded
  // here.
  if (!WriteDecodedAhead(index, *out)) WriteMemberData(index, *out);
  // A skip or cancel leaves keep unset, so the temporary file is deleted and the target stays as
  // it was.
  if (skipFile_ || cancelled_) return;
  if (Options.FlushBuffers && FlushesFilesIn(std::string(FolderPart(target)))) out->Flush();
  try {
    out->Close();
  } catch (const platform::OsError&) {
    throw Error(kZaCannotCreateFile, {target});
  }
  (void)fs.SetLastWriteTime(temporary, platform::DosToDateTime(memberDos));
  if (Options.SetAttributes) (void)fs.SetAttributes(temporary, attr);
  // The temporary file is kept only after a successful move.
  if (!fs.MoveFile(temporary, target)) throw Error(kZaCannotCreateFile, {target});
  discard.keep = true;
}

void TZABaseArchiver::ExtractAhead(const std::vector<std::string>& memberNames) {
  RequireOpen();
  decodeAhead_.reset();
  extractAheadOrder_.clear();
  extractAheadPlace_.clear();
  // Without a second thread or a file path the plan stays empty, and each member is decoded when
  // extracted.
  if (EngineThreads() < 2 || !stream_->IsFile() || openPath_.empty()) return;
  const auto& cur = dir_->Current;
  extractAheadPlace_.assign(static_cast<std::size_t>(cur.Count()), -1);
  // The names come in about the directory's order: each is looked for a little way on from
  // the last one found (the directory's name index would cost tens of MiB at 100,000
  // members). A name not found there is decoded when it is extracted, as without workers.
  constexpr int kLookAhead = 64;
  int from = 0;
  for (std::string name : memberNames) {
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::string lower = LowerName(name);
    // The window covers 64 entries from the last hit. A name outside it leaves the window where it
    // was.
    for (int i = from; i < cur.Count() && i < from + kLookAhead; ++i) {
      if (cur.At(i).Name.size() != name.size() || LowerName(cur.At(i).Name) != lower) continue;
      // A name listed twice is planned once.
      if (extractAheadPlace_[static_cast<std::size_t>(i)] < 0) {
        extractAheadPlace_[static_cast<std::size_t>(i)] = static_cast<int>(extractAheadOrder_.size());
        extractAheadOrder_.push_back(i);
      }
      from = i + 1;
      break;
    }
  }
}

bool TZABaseArchiver::WriteDecodedAhead(int index, ByteStream& destination) {
  if (index < 0 || static_cast<std::size_t>(index) >= extractAheadPlace_.size()) return false;
  const int place = extractAheadPlace_[static_cast<std::size_t>(index)];
  if (place < 0) return false;
  const auto at = static_cast<std::size_t>(place);
  const std::string pw = PasswordBytes(Password());
  // The workers hold the records of the members they are given, and a record the member
  // loop changes meanwhile (its marks) is copied: given a few hundred at a time, the copies
  // stay a few hundred, not the whole directory again.
  constexpr std::size_t kMembersAtATime = 512;
  // Workers restart when the password changed or the position falls outside the current batch of
  // 512. With a batch from 512, position 600 is its member 88; position 1100 starts a new batch
  // there.
  if (!decodeAhead_ || decodeAhead_->PasswordBytes() != pw || at < decodeAheadFrom_ ||
      at >= decodeAheadFrom_ + kMembersAtATime) {
    decodeAhead_.reset();
    if (extractAheadOrder_.size() < at + 2) return false;  // nothing to gain
    const std::size_t end = std::min(extractAheadOrder_.size(), at + kMembersAtATime);
    std::vector<TestAheadWorkers::Member> members;
    members.reserve(end - at);
    for (std::size_t k = at; k < end; ++k) {
      const int i = extractAheadOrder_[k];
      members.push_back({dir_->Current.Ptr(i), NextMemberOffset(i), SharesLocalHeader(i)});
    }
    keysAhead_.reset();  // the workers derive their members' keys themselves
    decodeAhead_ = std::make_unique<TestAheadWorkers>(openPath_, Files(), stream_->Size(),
                                                  dir_->DirectoryOffset, pw, std::move(members), EngineThreads() - 1,
                                                  /*keepData=*/true);
    decodeAheadFrom_ = at;
  }
  // A member the workers did not find sound goes back to WriteMemberData, which reports the
  // failure on this thread.
  if (!decodeAhead_->SoundAhead(at - decodeAheadFrom_, *stream_)) return false;
  const std::vector<std::uint8_t> bytes = decodeAhead_->TakeData(at - decodeAheadFrom_);
  const TDirItem& m = dir_->Current.At(index);
  // Data whose length differs from the directory's size is not used.
  if (bytes.size() != m.UncompressedSize64) return false;
  skipFile_ = false;
  // A full device calls DiskFull. Returning cancelled_ gives the write up once the handler
  // cancelled; otherwise the block is retried.
  DiskFullStream writer(destination, [this] {
    DiskFull(FileName);
    return cancelled_;
  });
  try {
    writer.Write(bytes);
  } catch (const WriteGivenUp&) {
    return true;  // cancelled while the device was full: the file is thrown away
  }
  const std::string shownName = Backslashed(m.Name);
  FireFileProgress(shownName, 100.0, m.Operation, ppProcess);
  const int total = std::max(totalCount_, 1);
  FireOverallProgress((1.0 + processedCount_) / total * 100.0, m.Operation, ppProcess);
  return true;
}

bool TZABaseArchiver::WriteMemberData(int index, ByteStream& destination) {
  auto& cur = dir_->Current;
  if (index < 0 || index >= cur.Count()) throw Error(kZaMemberIndex);
  skipFile_ = false;
  const TDirItem& m = cur.At(index);
  ByteStream& s = *stream_;
  const std::uint64_t fileSize = s.Size();
  // Returns false without throwing after a cancel or skip, or when ExtractCorruptedFiles keeps
  // damaged members; otherwise throws kZaMemberDamaged.
  auto corrupt = [&]() -> bool {
    if (cancelled_ || skipFile_) return false;
    if (ExtractCorruptedFiles) return false;
    throw Error(kZaMemberDamaged);
  };
  // The local header must describe the member its directory entry names.
  const std::uint64_t offset = m.LocalHeaderOffset64;
  const std::vector<std::uint8_t> lhBytes = ReadBytesAt(s, offset, kLocalHeaderSize);
  ByteReader lr(lhBytes);
  auto lh = ReadLocalHeader(lr);
  if (!lh) return corrupt();
  const std::vector<std::uint8_t> nameAndExtra = ReadBytesAt(
      s, offset + kLocalHeaderSize, std::size_t{lh->nameLength} + lh->extraLength);
  if (nameAndExtra.size() != std::size_t{lh->nameLength} + lh->extraLength) return corrupt();
  // The data start follows the local header's name and extra lengths, not the directory's.
  const std::uint64_t dataStart = offset + kLocalHeaderSize + lh->nameLength + lh->extraLength;
  // Data that runs into another member's header is refused outright, as is a second entry
  // for a header another entry already names: such overlaps make a small file decode to
  // many times its size.
  if (const std::uint64_t next = NextMemberOffset(index);
      SharesLocalHeader(index) || dataStart + m.CompressedSize64 > next) {
    throw Error(kZaMemberDamaged);
  }
  // A header that disagrees marks a damaged member, decoded only for ExtractCorruptedFiles.
  if ((m.DamagedExtra || !LocalHeaderAgrees(*lh, nameAndExtra, m)) && !ExtractCorruptedFiles) {
    throw Error(kZaMemberDamaged);
  }
  std::uint64_t compSize = m.CompressedSize64;
  // Data may not run past the central directory or the file. With a 1000-byte file, the directory
  // at 900 and data at 100, the limit is 900, so a compressed size of 850 is cut to 800.
  const std::uint64_t limit = std::max(dir_->DirectoryOffset, dataStart) > fileSize
                                  ? fileSize
                                  : std::max(dir_->DirectoryOffset, dataStart);
  if (dataStart > limit) return corrupt();
  if (compSize > limit - dataStart) compSize = limit - dataStart;
  const std::uint64_t uncompSize = m.UncompressedSize64;

  const bool encrypted = m.Encrypted();
  const bool aes = m.IsAes();
  const int keyBits = aes ? 64 * (m.AesStrength + 1) : 0;
  std::optional<TAESCryptoTransform> transform;
  std::optional<TraditionalCipher> traditional;
  std::unique_ptr<MemberCipher> cipher;
  std::uint64_t headerSize = 0, trailerSize = 0;
  if (encrypted) {
    // The AES header is salt plus a 2-byte verifier, so 256 bits give 16 + 2 = 18 bytes; the
    // traditional header is 12. The 10-byte AES trailer is the authentication code.
    headerSize = aes ? static_cast<std::uint64_t>(keyBits / 16 + 2) : 12;
    trailerSize = aes ? 10 : 0;
    if (compSize < headerSize + trailerSize) return corrupt();
    // Repeats with each password the handler supplies until one passes or the member is skipped.
    for (;;) {
      s.Seek(dataStart);
      std::vector<std::uint8_t> header(static_cast<std::size_t>(headerSize));
      if (!s.ReadExact(header)) return corrupt();
      const std::string pw = PasswordBytes(Password());
      bool ok = false;
      if (aes) {
        // A fresh transform per attempt, so nothing from a failed password carries over.
        transform.reset();
        transform.emplace(keyBits, m.ActualMethod, 2);
        transform->SetTransformMode(kTransformDecryption);
        // One key derivation per member: CheckPassword keeps the keys of a password that
        // passes; with a second thread it was usually made there already.
        if (transform->ReadHeader(std::span<const std::uint8_t>(header))) {
          // The salt is the header without its verifier; keys derived ahead are used when the
          // planner has them.
          auto ahead = KeysAhead(index, pw, std::span<const std::uint8_t>(header).first(
                                                header.size() - TAESCryptoTransform::kVerifierSize));
          ok = ahead ? transform->CheckDerivedPassword(pw, std::move(*ahead))
                     : transform->CheckPassword(pw);
        }
      } else if (!pw.empty()) {
        traditional.reset();
        traditional.emplace(pw);
        std::array<std::uint8_t, 12> h12{};
        std::copy(header.begin(), header.end(), h12.begin());
        ok = traditional->CheckHeader(
            h12, TraditionalCipher::CheckByte(m.Header.crc, m.Header.time,
                                                 (m.Header.flags & kFlagDescriptor) != 0));
      }
      if (ok) break;
      FirePassword(m.Name);
      if (skipFile_) return false;
    }
    if (aes) {
      cipher = std::make_unique<AesMemberCipher>(*transform);
    } else {
      cipher = std::make_unique<TraditionalMemberCipher>(*traditional);
    }
  }
  // The compressed data length, once the encryption header and AES trailer are taken off.
  const std::uint64_t dataLength = compSize - headerSize - trailerSize;
  const std::string shownName = Backslashed(m.Name);
  const std::uint16_t method = m.ActualMethod;
  // Deflate64 throws without the component prefix, even with ExtractCorruptedFiles set.
  if (method == kMethodDeflate64) throw EZAException(kZaDeflate64);
  if (method != kMethodStored && method != kMethodDeflate) return corrupt();

  s.Seek(dataStart + headerSize);
  DiskFullStream writer(destination, [this] {
    DiskFull(FileName);
    return cancelled_;
  });
  DecompressRequest req;
  req.method = method;
  req.dataLength = dataLength;
  // Output beyond the directory's uncompressed size stops decoding with kLimitExceeded, which
  // always throws below.
  req.outputLimit = uncompSize;
  req.cipher = cipher.get();
  const int done = processedCount_;
  const int total = std::max(totalCount_, 1);
  req.progress = [&](std::uint64_t bytes, bool& cancel) {
    // The fraction of compressed input read: 40 of 200 bytes is 0.2. With 3 of 10 members done,
    // overall progress is (0.2 + 3) / 10 = 32 percent. Empty data reports 1.0.
    const double frac = dataLength ? static_cast<double>(bytes) / static_cast<double>(dataLength) : 1.0;
    FireFileProgress(shownName, frac * 100.0, m.Operation, ppProcess);
    FireOverallProgress((frac + done) / total * 100.0, m.Operation, ppProcess);
    if (cancelled_) cancel = true;
  };
  DecompressResult res;
  try {
    res = DecompressMemberData(req, s, writer);
  } catch (const EZlibError&) {
    return corrupt();
  }
  // A cancel returns false without error, before the size and CRC checks.
  if (res.status == DecodeStatus::kCancelled || cancelled_) return false;
  if (res.status == DecodeStatus::kLimitExceeded) throw Error(kZaMemberDamaged);
  bool ok = res.Decoded() && res.uncompressedSize == uncompSize;
  // AES members are verified by the authentication code after the data. The CRC is compared only
  // for vendor version 1, since version 2 entries carry no usable CRC.
  if (aes) {
    std::vector<std::uint8_t> code(10);
    s.Seek(dataStart + headerSize + dataLength);
    bool vendor1 = false;
    for (const ExtraField& f : m.Extras) {
      if (f.id == kExtraAes) {
        if (auto a = ParseAesExtra(f.data)) vendor1 = a->vendorVersion == 1;
      }
    }
    if (!s.ReadExact(code) || !transform->ReadAuthenticationCode(std::span<const std::uint8_t>(code)) ||
        transform->AuthenticationFailed()) {
      ok = false;
    }
    if (vendor1 && res.crc32 != m.Header.crc) ok = false;
  } else if (res.crc32 != m.Header.crc) {
    ok = false;
  }
  // With ExtractCorruptedFiles set, a failed check returns false and leaves the written output as
  // it is.
  if (!ok) return corrupt();
  return true;
}

}  // namespace engine
