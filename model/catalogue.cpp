// The archive catalogue: entries from descriptors, sorting, group keys, list rows,
// deleting an archive, archive-name suggestions.
#include <algorithm>
#include <numeric>

#include "model/kwplus.h"
#include "model/listed_path.h"
#include "model/path_text.h"
#include "model/text_compare.h"
#include "platform/format.h"

namespace kw {

namespace {

using TextField = std::string KWPlusProjekt::*;

// Tags 0, 7, 8 are text columns; the others numbers. nullptr for any other tag.
TextField TextKey(std::int32_t column) {
  switch (column) {
    case 0: return &KWPlusProjekt::Nazwa;
    case 7: return &KWPlusProjekt::Komentarz;
    case 8: return &KWPlusProjekt::Plik;
    default: return nullptr;
  }
}

double NumberKey(const KWPlusProjekt& p, std::int32_t column) {
  switch (column) {
    case 1: return p.Created;
    case 2: return p.LiczbaOsob;
    case 3: return p.LiczbaZw;
    case 4: return p.Size;
    case 5: return p.SizeKWFile;
    case 6: return p.FileCount;
    default: return 0;
  }
}

}  // namespace

void KWPlus::LoadCatalogueEntry(std::string_view descriptorPath) {
  KWPlusProjekt entry;
  ReadDescriptor(entry, descriptorPath, false);
  Projects.push_back(std::move(entry));
}

KWPlusProjekt& KWPlus::Item(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= Projects.size()) {
    throw std::out_of_range("Catalogue index " + std::to_string(index) + " out of range (" +
                            std::to_string(Projects.size()) + " entries)");
  }
  return Projects[static_cast<std::size_t>(index)];
}

void KWPlus::SortCatalogue(std::int32_t column, bool reset) {
  if (reset) {
    SortColumn = 1;
    SortAscending = false;
  } else if (column != SortColumn) {
    SortAscending = true;
    SortColumn = column;
  } else {
    SortAscending = !SortAscending;
  }
  // Sort an index, then move the records once.
  std::vector<std::size_t> order(Projects.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const std::int32_t col = SortColumn;
  if (const TextField field = TextKey(col)) {
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return CompareOrdinal(Projects[a].*field, Projects[b].*field) < 0;
    });
  } else {
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return NumberKey(Projects[a], col) < NumberKey(Projects[b], col);
    });
  }
  // Descending is the exact reverse of the ascending result, ties included.
  if (!SortAscending) std::reverse(order.begin(), order.end());
  std::vector<KWPlusProjekt> sorted;
  sorted.reserve(Projects.size());
  for (std::size_t i : order) sorted.push_back(std::move(Projects[i]));
  Projects = std::move(sorted);
}

GroupKeys KWPlus::GroupKeysOf(const KWPlusProjekt& entry, std::int32_t mode) {
  const platform::FormatSettings& fs = platform::UserFormatSettings();
  auto dateKeys = [&](std::string_view sortPattern, std::string_view titlePattern) {
    return GroupKeys{platform::FormatDateTime(sortPattern, entry.Created, fs),
                     platform::FormatDateTime(titlePattern, entry.Created, fs)};
  };
  switch (mode) {
    case kGroupByName: return {entry.Nazwa, entry.Nazwa};
    case kGroupByDataFile: return {entry.Plik, entry.Plik};
    case kGroupByDate: return dateKeys("yyyy-MM-dd", "yyyy-MMM-dd");
    case kGroupByMonth: return dateKeys("yyyy-MM", "yyyy-MMM");
    case kGroupByYear: return dateKeys("yyyy", "yyyy");
    default: return {"+", "+"};
  }
}

std::string KWPlus::GroupKey(const KWPlusProjekt& entry, std::int32_t mode, bool sortable) {
  GroupKeys keys = GroupKeysOf(entry, mode);
  const bool byDate = mode == kGroupByDate || mode == kGroupByMonth || mode == kGroupByYear;
  return sortable && byDate ? keys.Sort + "#" + keys.Title : std::move(keys.Title);
}

std::vector<CatalogueGroup> KWPlus::CatalogueGroups() const {
  std::vector<CatalogueGroup> groups;
  const auto count = static_cast<std::int32_t>(Projects.size());
  if (GroupMode == kGroupNone) {
    CatalogueGroup all;
    for (std::int32_t i = 0; i < count; ++i) all.Rows.push_back(i);
    groups.push_back(std::move(all));
    return groups;
  }
  const bool byDate =
      GroupMode == kGroupByDate || GroupMode == kGroupByMonth || GroupMode == kGroupByYear;
  std::vector<std::string> titles;  // each entry's title, matched against the groups'
  titles.reserve(Projects.size());
  for (const KWPlusProjekt& entry : Projects) {
    GroupKeys keys = GroupKeysOf(entry, GroupMode);
    titles.push_back(keys.Title);
    const bool known = std::any_of(groups.begin(), groups.end(), [&](const CatalogueGroup& g) {
      return CompareTextLocale(g.SortKey, keys.Sort) == 0 &&
             CompareTextLocale(g.Title, keys.Title) == 0;
    });
    if (!known) groups.push_back({std::move(keys.Sort), std::move(keys.Title), {}});
  }
  // Dates newest first by their numeric key; names in the locale's order. Stable, so the
  // first form met of titles that differ only in case stays first.
  std::stable_sort(groups.begin(), groups.end(), [&](const CatalogueGroup& a, const CatalogueGroup& b) {
    if (!byDate) return CompareTextLocale(a.Title, b.Title) < 0;
    const int bySort = CompareOrdinal(a.SortKey, b.SortKey);
    return bySort != 0 ? bySort > 0 : CompareOrdinal(a.Title, b.Title) > 0;
  });
  for (CatalogueGroup& group : groups) {
    for (std::int32_t i = 0; i < count; ++i) {
      if (CompareTextLocale(titles[static_cast<std::size_t>(i)], group.Title) == 0) {
        group.Rows.push_back(i);
      }
    }
  }
  return groups;
}

void KWPlus::FillListItem(std::int32_t number, std::int32_t index, CatalogueRow& item) {
  KWPlusProjekt& entry = Item(index);
  item.Caption.clear();  // the first column is hidden
  item.SubItems = {
      std::to_string(number),
      entry.Nazwa,
      platform::FormatDateTime("dd-MM-yyyy hh:mm", entry.Created, platform::UserFormatSettings()),
      std::to_string(entry.LiczbaOsob),
      std::to_string(entry.LiczbaZw),
      FormatMegabytes(entry.Size),
      FormatMegabytes(entry.SizeKWFile),
      std::to_string(entry.FileCount),
      entry.Komentarz,
      entry.Plik,
  };
  // A descriptor whose ID names no archive is shown by its own file and why it is damaged,
  // so that the user can tell which file on the stick it is.
  if (const std::string damage = ArchiveIdProblem(entry.ID); !damage.empty()) {
    item.SubItems[1] = "(uszkodzony opis) " + PrintablePath(ExtractFileName(entry.DescriptorPath));
    item.SubItems[8] = PrintablePath(damage);
  }
  item.Data = &entry;
}

std::string KWPlus::FormatMegabytes(std::int64_t kilobytes) {
  return platform::FormatNumber(static_cast<double>(kilobytes) / 1024.0, 2,
                                platform::UserFormatSettings());
}

bool KWPlus::DeleteArchive(const KWPlusProjekt& entry) {
  // A descriptor whose ID is no plain name was not written by this program or its
  // Windows sibling: nothing is deleted on its word.
  if (!ArchiveIdProblem(entry.ID).empty()) return false;
  // The archive is found through the descriptor's file name, not through its ID key.
  const std::string archive =
      filesFolder_ + ChangeFileExt(ExtractFileName(entry.DescriptorPath), ".zip");
  if (fs_->FileExists(archive) && !fs_->DeleteFile(archive)) return false;
  (void)fs_->DeleteFile(entry.DescriptorPath);  // not reported: the archive is gone already
  return true;
}

std::string KWPlus::ArchiveNamesFor(std::vector<std::string>& list,
                                    std::string_view dataFile) const {
  list.clear();
  std::vector<std::string> names;
  for (const KWPlusProjekt& entry : Projects) AddSortedUnique(names, entry.Nazwa);
  list = std::move(names);
  for (auto it = Projects.rbegin(); it != Projects.rend(); ++it) {
    if (it->Plik == dataFile) return it->Nazwa;
  }
  return {};
}

}  // namespace kw
