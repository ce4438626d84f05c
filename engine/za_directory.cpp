/*
 * Keeps the member records as shared pointers, with a map from lower-cased name to index that is
 * rebuilt lazily. Each change goes through a method that calls Touch, so changedFrom_ holds the
 * lowest index changed. Before a change, a record is copied if another array shares it. Deleting
 * from the middle and Assign invalidate the map, and the next Find rebuilds it.
 */
#include "engine/za_directory.h"

#include <algorithm>

#include "engine/za_exception.h"
#include "engine/zip_names.h"

namespace engine {

void TZADirArray::Clear() {
  items_.clear();
  index_.clear();
  indexValid_ = true;
  changedFrom_ = 0;
}

TDirItem& TZADirArray::Item(int i) {
  if (i < 0 || i >= Count()) throw EZAException(kZaIndexAccess);
  Touch(static_cast<std::size_t>(i));
  auto& slot = items_[static_cast<std::size_t>(i)];
  // A use count above 1 means the rollback copy or another holder shares this record; changing it
  // in place would change theirs too.
  if (slot.use_count() > 1) slot = std::make_shared<TDirItem>(*slot);  // copy on write
  return *slot;
}

const TDirItem& TZADirArray::At(int i) const {
  if (i < 0 || i >= Count()) throw EZAException(kZaIndexAccess);
  return *items_[static_cast<std::size_t>(i)];
}

std::shared_ptr<const TDirItem> TZADirArray::Ptr(int i) const {
  if (i < 0 || i >= Count()) throw EZAException(kZaIndexAccess);
  return items_[static_cast<std::size_t>(i)];
}

TDirItem TZADirArray::GetItem(int i) const {
  if (i < 0 || i >= Count()) throw EZAException(kZaIndexCopy);
  return *items_[static_cast<std::size_t>(i)];
}

void TZADirArray::SetItem(int i, const TDirItem& item) {
  if (i == Count()) {
    Append(item);
    return;
  }
  if (i < 0 || i > Count()) throw EZAException(kZaIndexStore);
  Touch(static_cast<std::size_t>(i));
  auto& slot = items_[static_cast<std::size_t>(i)];
  if (indexValid_) {
    auto it = index_.find(LowerName(slot->Name));
    // The old name's entry is erased only if it still points to this index, so an entry for
    // another record with the same name stays.
    if (it != index_.end() && it->second == i) index_.erase(it);
    index_.emplace(LowerName(item.Name), i);
  }
  slot = std::make_shared<TDirItem>(item);
}

void TZADirArray::Append(const TDirItem& item) {
  Touch(items_.size());
  items_.push_back(std::make_shared<TDirItem>(item));
  if (indexValid_) index_.emplace(LowerName(item.Name), Count() - 1);
}

void TZADirArray::Delete(int i) {
  if (i < 0 || i >= Count()) throw EZAException(kZaIndexDelete);
  Touch(static_cast<std::size_t>(i));
  if (indexValid_ && i == Count() - 1) {
    // The last record (a failed add): no index shifts.
    auto it = index_.find(LowerName(items_.back()->Name));
    if (it != index_.end() && it->second == i) index_.erase(it);
    items_.pop_back();
    return;
  }
  // Removing any other record shifts every index after it, so the map is left to be rebuilt.
  items_.erase(items_.begin() + i);
  indexValid_ = false;
}

void TZADirArray::Assign(const TZADirArray& other, int knownSame) {
  // Keep the common prefix: after an append only the new records differ.
  const std::size_t n = std::min(items_.size(), other.items_.size());
  // Comparison starts after the records the caller vouches for. For example, knownSame 100 with
  // 101 records on each side compares only record 100, by pointer.
  std::size_t same = std::min(static_cast<std::size_t>(std::max(knownSame, 0)), n);
  while (same < n && items_[same] == other.items_[same]) ++same;
  // The arrays already hold the same pointers, so nothing is touched.
  if (same == items_.size() && same == other.items_.size()) return;
  Touch(same);
  items_.resize(same);
  items_.insert(items_.end(), other.items_.begin() + static_cast<std::ptrdiff_t>(same),
                other.items_.end());
  if (!index_.empty()) index_.clear();
  indexValid_ = false;  // rebuilt on the first lookup
}

void TZADirArray::ClearSelected() {
  for (int i = 0; i < Count(); ++i) {
    // Checks through the const At first, so only selected records are copied on write.
    if (At(i).Selected) Item(i).Selected = false;
  }
}

void TZADirArray::Reindex() const {
  index_.clear();
  index_.reserve(items_.size());
  for (int i = 0; i < Count(); ++i) {
    // When two names lower-case alike, emplace keeps the first index.
    index_.emplace(LowerName(items_[static_cast<std::size_t>(i)]->Name), i);
  }
  indexValid_ = true;
}

int TZADirArray::Find(std::string_view name) const {
  if (!indexValid_) Reindex();
  auto it = index_.find(LowerName(name));
  return it == index_.end() ? -1 : it->second;
}

void TZADirArray::SetName(int i, const std::string& name) {
  int other = Find(name);
  // A name held by another record is refused; renaming a record to its own name, or to a case
  // variant of it, is allowed.
  if (other >= 0 && other != i) throw EZAException(kZaNameTaken);
  TDirItem& item = Item(i);
  if (indexValid_) {
    auto it = index_.find(LowerName(item.Name));
    if (it != index_.end() && it->second == i) index_.erase(it);
    index_[LowerName(name)] = i;
  }
  item.Name = name;
}

}  // namespace engine
