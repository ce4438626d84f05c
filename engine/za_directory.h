#pragma once
// The open archive's member directory with its case-insensitive name index, and the manager
// that owns it, its rollback copy and the end-of-directory records.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/dir_item.h"
#include "engine/zip_records.h"

namespace engine {

// Items are shared between the current directory and its rollback copy until one side
// changes them, so copying a directory of thousands of members at every BeginUpdate costs
// a vector of pointers, not thousands of records.
class TZADirArray {
 public:
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  void Clear();
  TDirItem& Item(int i);                  // for changing in place; NativeError 3 outside
  const TDirItem& Item(int i) const { return At(i); }
  const TDirItem& At(int i) const;        // read only; NativeError 3 outside
  // The shared record itself (the directory writer keys its cache on it).
  std::shared_ptr<const TDirItem> Ptr(int i) const;
  // Item i's record without a bounds check or a reference count (loops over all members).
  const TDirItem* Raw(int i) const noexcept { return items_[static_cast<std::size_t>(i)].get(); }
  TDirItem GetItem(int i) const;          // NativeError 2 outside
  void SetItem(int i, const TDirItem& item);  // NativeError 1 outside; appends at Count
  void Append(const TDirItem& item);
  void Delete(int i);                     // NativeError 4 outside
  // Becomes a copy of other. The caller may vouch that the first knownSame records are
  // already the same (other's ChangedFrom after a copy from this one), which makes an
  // append's transaction cost O(1) instead of a comparison per member.
  void Assign(const TZADirArray& other, int knownSame = 0);
  // The lowest index whose record may have changed, or moved, since MarkUnchanged (Count
  // when none has): every change goes through this class, so the records below it are the
  // same ones, unchanged, as at the mark.
  int ChangedFrom() const noexcept {
    return static_cast<int>(std::min(changedFrom_, items_.size()));
  }
  void MarkUnchanged() noexcept { changedFrom_ = items_.size(); }
  void ClearSelected();
  int Find(std::string_view name) const;  // case-insensitive; -1 when absent
  void SetName(int i, const std::string& name);  // NativeError 59 on a taken name

 private:
  void Reindex() const;
  void Touch(std::size_t i) noexcept { changedFrom_ = std::min(changedFrom_, i); }
  std::vector<std::shared_ptr<TDirItem>> items_;
  std::size_t changedFrom_ = 0;  // see ChangedFrom
  // Lower-cased name -> index; rebuilt lazily after a delete shifts the indexes.
  mutable std::unordered_map<std::string, int> index_;
  mutable bool indexValid_ = true;
};

// The central directory bytes last written, record by record, for the members they were
// made from: an append rewrites the directory by copying them and encoding only the new
// member's record.
struct DirectoryBytes {
  std::vector<std::shared_ptr<const TDirItem>> items;
  std::vector<std::size_t> ends;  // end of item i's record in `bytes`
  std::string bytes;
  bool oemNames = false;
};

struct TZADirManager {
  TZADirArray Current;
  TZADirArray Rollback;
  bool Zip64 = false;             // a Zip64 end record was found
  std::uint64_t StubSize = 0;     // bytes in front of the first member
  EndRecord End;
  Zip64EndRecord End64;
  std::string Comment;            // archive comment, raw bytes
  std::uint64_t DirectoryOffset = 0;  // central directory offset last read or written
  // Appends left the directory out (DeferDirectory): it belongs at DirectoryOffset, where
  // the members end, and is not in the file yet.
  bool DirectoryPending = false;
  DirectoryBytes WrittenDirectory;
  // The members by local header offset (extraction's overlap checks), built on first use.
  std::vector<std::pair<std::uint64_t, int>> Layout;
  bool LayoutValid = false;
};

}  // namespace engine
