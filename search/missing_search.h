#pragma once
// The missing-file search: walks the chosen drives for files named like the entries of
// KWPlus.Current.Files that are not on the disk, and settles each entry with the first file
// of its name it meets, either copied back to the entry's own path or used from where it
// was found. Reports the folder being searched (Status), the number found of the number
// sought (Progress) and asks whether to stop between entries (ShouldStop).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/face.h"

namespace kw {

class KWPlus;

// One drive the search offers: its root, the text of its list item and whether it starts
// ticked ("C:\ [System]" ticked, "D:\ [FOTO] [CD/DVD]" not).
struct SearchDrive {
  std::string root;
  std::string caption;
  bool ticked = true;
};

// The drives of KWPlus::Drives(true), with their volume labels and types.
std::vector<SearchDrive> ListSearchDrives(KWPlus& model);

// Entries of Current.Files, and those of them without Exists.
std::int32_t FileCount(const KWPlus& model);
std::int32_t MissingCount(const KWPlus& model);

struct SearchResult {
  std::int32_t sought = 0;        // missing when the search started
  std::int32_t found = 0;         // settled by this search
  std::int32_t stillMissing = 0;  // missing when it ended
  bool stopped = false;           // the face asked to stop

  RunEnd End() const { return stopped ? RunEnd::kStopped : RunEnd::kDone; }
};

struct SearchSettings {
  std::vector<SearchDrive> drives;  // in their order; only the ticked ones are searched
  // Found files are copied to the path the entry names; otherwise the entry is used from
  // where it was found.
  bool copyBack = true;
};

// Searches the ticked drives for the missing entries of model.Current.Files.
SearchResult RunMissingSearch(KWPlus& model, const SearchSettings& settings, PipelineFace& face);

// The search's steps, for RunMissingSearch, the dialog's needs and the tests.
class MissingSearch {
 public:
  // `copyBack`: found files are copied to the path the entry names; otherwise the entry is
  // used from where it was found.
  MissingSearch(KWPlus& model, PipelineFace& face, bool copyBack);

  // Searches the ticked drives in their order; the drives not ticked are neither searched
  // nor entered from another drive (Z: holds the whole host).
  SearchResult Run(const std::vector<SearchDrive>& drives);

  // The two steps, public for the dialog's needs and the tests.
  // Walks `folder` and every folder below it; `otherRoots` are never entered.
  void SearchFolder(std::string_view folder, const std::vector<std::string>& otherRoots = {});
  // 1 not copied by choice, 2 copied, -1 the copy failed (target folder not made, target
  // already there, read error, full disk). Never replaces a file.
  int CopyBack(const std::string& path, const std::string& foundPath);

 private:
  class Visitor;

  KWPlus& model_;
  PipelineFace& face_;
  bool copyBack_;
  bool stopped_ = false;
  std::int32_t sought_ = 0;
  std::int32_t found_ = 0;
};

}  // namespace kw
