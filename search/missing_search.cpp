#include "search/missing_search.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <exception>
#include <limits>
#include <unordered_map>

#include "model/kwplus.h"
#include "model/path_text.h"
#include "platform/case_fold.h"
#include "platform/drives.h"
#include "platform/tree_walk.h"

namespace kw {
namespace {

// Names compare with the letters a-z turned to upper case and nothing else: "ślub.jpg" is
// not "ŚLUB.JPG".
void UpperAsciiInto(std::string_view text, std::string& out) {
  out.assign(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// FNV-1a over the name with a-z turned to upper case, for the filter of missing names.
std::uint32_t FoldedHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    hash = (hash ^ byte) * 16777619u;
  }
  return hash;
}

// The last part of an entry's path. A slash separates folders as a backslash does.
std::string_view FileNameOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::vector<SearchDrive> ListSearchDrives(KWPlus& model) {
  std::vector<SearchDrive> drives;
  const platform::DriveInfo info(model.Fs(), model.Roots());
  for (const std::string& root : model.Drives(true)) {
    SearchDrive drive{root, root, true};
    try {
      // A volume is known by its label; one without a label by the folder it is mounted at,
      // the name the computer's file manager shows for it.
      if (const auto label = info.VolumeLabel(root)) {
        std::string known = *label;
        if (known.empty()) {
          if (const auto host = model.Fs().ToHost(root)) known = host->string();
          while (known.size() > 1 && known.back() == '/') known.pop_back();
        }
        if (!known.empty()) drive.caption += " [" + known + "]";
      }
      if (info.TypeOf(root) == platform::DriveType::kCdRom) {
        drive.caption += " [CD/DVD]";
        drive.ticked = false;
      }
    } catch (const std::exception&) {
      // A drive that cannot be examined is still offered, by its root alone.
    }
    drives.push_back(std::move(drive));
  }
  return drives;
}

std::int32_t FileCount(const KWPlus& model) {
  return static_cast<std::int32_t>(model.Current.Files.size());
}

std::int32_t MissingCount(const KWPlus& model) {
  return static_cast<std::int32_t>(std::count_if(model.Current.Files.begin(),
                                                 model.Current.Files.end(),
                                                 [](const KWPlusFile& f) { return !f.Exists; }));
}

// Matches the files the walk meets against the missing entries, by name.
class MissingSearch::Visitor : public platform::TreeVisitor {
 public:
  explicit Visitor(MissingSearch& search) : search_(search) {
    std::vector<KWPlusFile>& files = search_.model_.Current.Files;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i].Exists) continue;
      const std::string_view name = FileNameOf(files[i].Path);
      if (name.empty()) continue;
      std::string key;
      UpperAsciiInto(name, key);
      filter_.set(FoldedHash(key) % filter_.size());
      byName_[key].push_back(i);  // in list order: the first missing entry is settled first
      ++missing_;
    }
  }

  bool NothingMissing() const { return missing_ == 0; }

  platform::WalkStep EnterFolder(const std::string& folder) override {
    search_.face_.Status(folder);
    return platform::WalkStep::kContinue;
  }

  platform::WalkStep File(const std::string& folder, std::string_view name) override {
    // Nearly every name misses the filter and is passed over without a copy or a lookup.
    if (!filter_.test(FoldedHash(name) % filter_.size())) return platform::WalkStep::kContinue;
    UpperAsciiInto(name, key_);
    const auto it = byName_.find(key_);
    if (it == byName_.end()) return platform::WalkStep::kContinue;
    std::vector<std::size_t>& waiting = it->second;
    KWPlusFile& entry = search_.model_.Current.Files[waiting.front()];
    const std::string found = folder + std::string(name);
    switch (search_.CopyBack(entry.Path, found)) {
      case 2:
        entry.Location = entry.Path;
        entry.Exists = true;
        break;
      case 1:
        entry.Location = found;
        entry.Exists = true;
        break;
      default:
        // Left missing; a later file of this name may still settle it.
        entry.Location = entry.Path;
        break;
    }
    if (entry.Exists) {
      // The build logs and limits the file by its real size.
      if (const auto info = search_.model_.Fs().Stat(entry.Location)) {
        entry.ByteSize = static_cast<std::int64_t>(
            std::min<std::uint64_t>(info->size, std::numeric_limits<std::int64_t>::max()));
      }
      // Every other reference to the same file is settled with it: a copy put back is
      // there for all of them, and a later file of the name could not be copied over it.
      const std::string settled = platform::FoldCase(entry.Path);
      std::size_t settledCount = 0;
      std::erase_if(waiting, [&](std::size_t i) {
        KWPlusFile& other = search_.model_.Current.Files[i];
        if (&other != &entry && platform::FoldCase(other.Path) != settled) return false;
        if (&other != &entry) {
          other.Location = entry.Location;
          other.Exists = true;
          other.ByteSize = entry.ByteSize;
        }
        ++settledCount;
        return true;
      });
      if (waiting.empty()) byName_.erase(it);
      missing_ -= settledCount;
      search_.found_ += static_cast<std::int32_t>(settledCount);
      search_.face_.Progress(search_.found_, search_.sought_);
    }
    return NothingMissing() ? platform::WalkStep::kStop : platform::WalkStep::kContinue;
  }

  platform::WalkStep Poll() override {
    if (!search_.face_.ShouldStop()) return platform::WalkStep::kContinue;
    search_.stopped_ = true;
    return platform::WalkStep::kStop;
  }

 private:
  MissingSearch& search_;
  std::unordered_map<std::string, std::vector<std::size_t>> byName_;
  std::bitset<1 << 16> filter_;  // folded hashes of the missing names
  std::size_t missing_ = 0;
  std::string key_;
};

MissingSearch::MissingSearch(KWPlus& model, PipelineFace& face, bool copyBack)
    : model_(model), face_(face), copyBack_(copyBack) {}

SearchResult MissingSearch::Run(const std::vector<SearchDrive>& drives) {
  stopped_ = false;
  found_ = 0;
  sought_ = MissingCount(model_);
  face_.Progress(0, sought_);
  for (const SearchDrive& drive : drives) {
    if (face_.ShouldStop()) stopped_ = true;
    if (stopped_ || MissingCount(model_) == 0) break;
    if (!drive.ticked) continue;
    std::vector<std::string> otherRoots;
    for (const SearchDrive& other : drives) {
      if (other.root != drive.root) otherRoots.push_back(other.root);
    }
    SearchFolder(drive.root, otherRoots);
  }
  return {sought_, found_, MissingCount(model_), stopped_};
}

void MissingSearch::SearchFolder(std::string_view folder,
                                 const std::vector<std::string>& otherRoots) {
  if (stopped_) return;
  Visitor visitor(*this);
  if (visitor.NothingMissing()) return;
  platform::WalkOptions options;
  options.otherRoots = otherRoots;
  (void)platform::WalkTree(model_.Fs(), folder, visitor, options);
}

int MissingSearch::CopyBack(const std::string& path, const std::string& foundPath) {
  if (!copyBack_) return 1;
  try {
    platform::FileSystem& fs = model_.Fs();
    if (!fs.CreateDirectories(ExtractFilePath(path))) return -1;
    // A file that appeared at the target meanwhile is never replaced.
    return fs.CopyFile(foundPath, path, /*failIfExists=*/true) ? 2 : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

SearchResult RunMissingSearch(KWPlus& model, const SearchSettings& settings, PipelineFace& face) {
  MissingSearch search(model, face, settings.copyBack);
  return search.Run(settings.drives);
}

}  // namespace kw
