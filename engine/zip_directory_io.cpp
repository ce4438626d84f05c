#include "engine/zip_directory_io.h"

#include <algorithm>
#include <vector>
#include <zlib.h>

#include "engine/za_exception.h"
#include "engine/zip_names.h"
#include "platform/code_page.h"

namespace engine {
namespace {

constexpr std::uint64_t kEndSearchSpan = 65600;

std::span<const std::uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string ToString(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

struct FoundEnd {
  std::uint64_t position = 0;
  EndRecord record;  // its comment follows it: read only for the record that is taken
};

// The end records in the file's last 65600 bytes that pass the plausibility checks, best
// first. A record whose comment reaches exactly to the end of the file, and whose directory
// offset names the place the directory must start, beats one found later: an archive
// comment may itself hold another archive's end record.
std::vector<FoundEnd> FindEndRecords(ByteStream& s) {
  std::vector<FoundEnd> found;
  const std::uint64_t size = s.Size();
  if (size < kEndRecordSize) return found;
  const std::uint64_t span = std::min(size, kEndSearchSpan);
  const std::uint64_t start = size - span;
  std::vector<std::uint8_t> tail = ReadBytesAt(s, start, static_cast<std::size_t>(span));
  if (tail.size() < kEndRecordSize) return found;
  std::vector<int> rank;
  for (std::size_t p = tail.size() - kEndRecordSize + 1; p-- > 0;) {
    if (tail[p] != 'P' || tail[p + 1] != 'K' || tail[p + 2] != 5 || tail[p + 3] != 6) continue;
    ByteReader r(std::span<const std::uint8_t>(tail).subspan(p));
    auto e = ReadEndRecord(r);
    if (!e) continue;
    const std::uint64_t after = start + p + kEndRecordSize;  // P
    const std::uint64_t remaining = tail.size() - p - kEndRecordSize;
    if (e->directoryDisk > e->thisDisk) continue;
    if (e->entriesThisDisk > e->totalEntries) continue;
    if (e->directorySize != kMarker32 && e->directorySize >= after) continue;
    if (e->directoryDisk == e->thisDisk && e->directoryOffset != kMarker32 &&
        e->directorySize != kMarker32 && e->directoryOffset >= after - e->directorySize) {
      continue;
    }
    if (remaining < e->commentLength) continue;
    const bool reachesEnd = remaining == e->commentLength;
    const bool offsetFits = e->directoryOffset == kMarker32 || e->directorySize == kMarker32 ||
                            e->directoryOffset == start + p - e->directorySize;
    found.push_back({start + p, *e});
    rank.push_back((reachesEnd ? 0 : 2) + (offsetFits ? 0 : 1));
  }
  std::vector<std::size_t> order(found.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return rank[a] < rank[b]; });
  std::vector<FoundEnd> sorted;
  sorted.reserve(found.size());
  for (std::size_t i : order) sorted.push_back(std::move(found[i]));
  return sorted;
}

// The item a central header describes, with its name, extra fields and comment.
bool ReadCentralItem(ByteReader& r, bool oemNames, TDirItem& item) {
  auto h = ReadCentralHeader(r);
  if (!h) return false;
  std::string rawName = r.Bytes(h->nameLength);
  std::string extra = r.Bytes(h->extraLength);
  std::string comment = r.Bytes(h->commentLength);
  if (!r.Ok()) return false;
  item = TDirItem{};
  item.Header = *h;
  item.ActualMethod = h->method;
  item.UncompressedSize64 = h->uncompressedSize;
  item.CompressedSize64 = h->compressedSize;
  item.LocalHeaderOffset64 = h->localHeaderOffset;
  item.DiskNumber32 = h->diskStart;
  item.Name = DecodeName(rawName, h->flags, oemNames);
  item.RawName = rawName;
  item.Comment = std::move(comment);
  ApplyExtraFields(item, extra, rawName);
  return true;
}

// Does the local header at `pos` describe `item` (the stub check)?
bool LocalHeaderMatches(ByteStream& s, std::uint64_t pos, const TDirItem& item) {
  auto bytes = ReadBytesAt(s, pos, kLocalHeaderSize);
  ByteReader r(bytes);
  auto h = ReadLocalHeader(r);
  if (!h) return false;
  if (pos == 0) return true;
  if (h->method != item.Header.method || h->time != item.Header.time ||
      h->date != item.Header.date) {
    return false;
  }
  if (h->flags & kFlagDescriptor) return true;
  return h->crc == item.Header.crc &&
         (h->compressedSize == item.Header.compressedSize || h->compressedSize == kMarker32) &&
         (h->uncompressedSize == item.Header.uncompressedSize ||
          h->uncompressedSize == kMarker32);
}

void DetectStub(ByteStream& s, TZADirManager& dir, std::uint64_t endPosition) {
  auto& cur = dir.Current;
  if (cur.Count() == 0) {
    dir.StubSize = endPosition;
    return;
  }
  const TDirItem& first = cur.At(0);
  std::uint64_t recorded = first.LocalHeaderOffset64;
  if (LocalHeaderMatches(s, recorded, first)) {
    dir.StubSize = recorded;
    return;
  }
  // Search forward for the first member's header: the bytes before it are a stub the
  // recorded offsets do not count.
  std::uint64_t from = recorded;
  while (auto found = FindSignature(s, from, kLocalHeaderSig)) {
    if (*found >= dir.DirectoryOffset) break;
    if (LocalHeaderMatches(s, *found, first)) {
      const std::uint64_t shift = *found - recorded;
      dir.StubSize = *found;
      for (int i = 0; i < cur.Count(); ++i) cur.Item(i).LocalHeaderOffset64 += shift;
      return;
    }
    from = *found + 4;
  }
  dir.StubSize = 0;
}

// Reads the directory the end record `end` describes; false when it is not there. A Zip64
// locator without its record throws only for the first (best) candidate: for a later one
// it is a stray in a comment.
bool ReadDirectoryAt(ByteStream& s, TZADirManager& dir, bool oemNames, const FoundEnd& end,
                     bool first) {
  const std::uint64_t size = s.Size();
  std::uint64_t entries = end.record.totalEntries;
  std::uint64_t dirSize = end.record.directorySize;
  std::uint64_t base = end.position;  // the directory ends here
  bool zip64 = false;
  Zip64EndRecord end64;
  if (end.position >= kZip64LocatorSize) {
    auto locBytes = ReadBytesAt(s, end.position - kZip64LocatorSize, kZip64LocatorSize);
    ByteReader lr(locBytes);
    if (auto loc = ReadZip64Locator(lr)) {
      std::optional<Zip64EndRecord> rec;
      std::uint64_t recPos = loc->offset;
      if (recPos <= size && size - recPos >= kZip64EndRecordSize &&
          recPos <= end.position - kZip64LocatorSize) {
        auto recBytes = ReadBytesAt(s, recPos, kZip64EndRecordSize);
        ByteReader rr(recBytes);
        rec = ReadZip64EndRecord(rr);
      }
      if (!rec) {
        if (first) throw EZAException(kZaZip64RecordMissing);
        return false;
      }
      zip64 = true;
      end64 = *rec;
      entries = rec->totalEntries;
      dirSize = rec->directorySize;
      base = recPos;
    }
  }
  if (dirSize > base) return false;
  const std::uint64_t dirStart = base - dirSize;
  // A directory that is not where the record says is not read at all.
  if (dirSize != 0) {
    const auto head = ReadBytesAt(s, dirStart, 4);
    if (head.size() < 4 || GetU32(head.data()) != kCentralHeaderSig) return false;
  }
  // The whole directory is in the file (dirSize <= base <= size), so this is bounded by it.
  std::vector<std::uint8_t> block = ReadBytesAt(s, dirStart, static_cast<std::size_t>(dirSize));
  if (block.size() != dirSize) return false;
  // Headers are read for as long as the directory holds them. The count of the end record
  // only has to agree when headers are followed by other bytes or there are none: an
  // archive of more members than the 16-bit count holds, or one whose count is simply
  // wrong, is read as the directory's own bytes say. Each header takes at least 46 bytes,
  // so the loop ends.
  ByteReader r(block);
  dir.Current.Clear();
  std::uint64_t read = 0;
  while (r.Remaining() >= kCentralHeaderSize && GetU32(block.data() + r.Position()) ==
                                                    kCentralHeaderSig) {
    TDirItem item;
    if (!ReadCentralItem(r, oemNames, item)) {
      dir.Current.Clear();
      return false;
    }
    dir.Current.Append(item);
    ++read;
  }
  if (read != entries && (r.Remaining() != 0 || read == 0)) {
    dir.Current.Clear();
    return false;
  }
  dir.End = end.record;
  dir.End64 = end64;
  dir.Zip64 = zip64;
  const auto comment = ReadBytesAt(s, end.position + kEndRecordSize, end.record.commentLength);
  dir.Comment = ToString(comment);
  dir.DirectoryOffset = dirStart;
  DetectStub(s, dir, end.position);
  // An entry whose local header would lie in or behind the directory names bytes a commit
  // writes over: the directory is damaged, and the local headers tell the truth.
  for (int i = 0; i < dir.Current.Count(); ++i) {
    if (dir.Current.Raw(i)->LocalHeaderOffset64 + kLocalHeaderSize > dirStart) {
      dir.Current.Clear();
      return false;
    }
  }
  return true;
}

bool ReadDirectoryFromEnd(ByteStream& s, TZADirManager& dir, bool oemNames) {
  // Each try may read a whole directory: a tail made of end records that all lead to one
  // that fails late must not make opening cost thousands of directory reads.
  constexpr std::size_t kMostTried = 8;
  const std::vector<FoundEnd> ends = FindEndRecords(s);
  for (std::size_t i = 0; i < std::min(ends.size(), kMostTried); ++i) {
    if (ReadDirectoryAt(s, dir, oemNames, ends[i], i == 0)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::uint8_t> ReadBytesAt(ByteStream& s, std::uint64_t pos, std::size_t n) {
  std::vector<std::uint8_t> buf;
  const std::uint64_t size = s.Size();
  if (pos >= size || n == 0) return buf;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - pos));
  buf.resize(n);
  s.Seek(pos);
  buf.resize(s.Read(buf));
  return buf;
}

std::optional<std::uint64_t> FindSignature(ByteStream& s, std::uint64_t from, std::uint32_t sig) {
  constexpr std::size_t kWindow = 10000;
  const std::uint64_t size = s.Size();
  while (from + 4 <= size) {
    auto buf = ReadBytesAt(s, from, kWindow);
    if (buf.size() < 4) return std::nullopt;
    for (std::size_t i = 0; i + 4 <= buf.size(); ++i) {
      if (GetU32(buf.data() + i) == sig) return from + i;
    }
    from += buf.size() - 3;  // windows overlap by the signature's length
  }
  return std::nullopt;
}

void ApplyExtraFields(TDirItem& item, const std::string& extraBlock, const std::string& rawName) {
  if (item.Encrypted() && item.Header.versionNeeded < kVersionAesLimit) item.AesStrength = 0;
  for (ExtraField& f : SplitExtraFields(extraBlock, &item.DamagedExtra)) {
    if (f.id == kExtraZip64) {
      ByteReader r(AsBytes(f.data));
      if (item.Header.uncompressedSize == kMarker32) {
        std::uint64_t v = r.U64();
        if (r.Ok()) item.UncompressedSize64 = v;
      }
      if (item.Header.compressedSize == kMarker32) {
        std::uint64_t v = r.U64();
        if (r.Ok()) item.CompressedSize64 = v;
      }
      if (item.Header.localHeaderOffset == kMarker32) {
        std::uint64_t v = r.U64();
        if (r.Ok()) item.LocalHeaderOffset64 = v;
      }
      if (item.Header.diskStart == kMarker16) {
        std::uint32_t v = r.U32();
        if (r.Ok()) item.DiskNumber32 = v;
      }
      item.NeedsZip64 = true;
      continue;  // rebuilt from the 64-bit values on writing
    }
    if (f.id == kExtraAes && item.Header.versionNeeded < kVersionAesLimit) {
      if (auto aes = ParseAesExtra(f.data)) {
        item.AesStrength = aes->strength;
        item.ActualMethod = aes->actualMethod;
      }
    } else if (f.id == kExtraEngineUnicode && f.data.size() >= 8 &&
               f.data.compare(0, 4, "NUCX") == 0) {
      ByteReader r(AsBytes(f.data));
      r.Skip(4);
      std::uint64_t units = r.U32();
      if (units * 2 <= f.data.size() - 8) {
        item.Name = platform::Utf16LeToUtf8(std::string_view(f.data).substr(8, units * 2));
      }
    } else if (f.id == kExtraUnicodePath && f.data.size() >= 5 && f.data[0] == 1) {
      // Info-ZIP's UTF-8 path: valid only while it belongs to the name beside it.
      std::uint32_t crc = GetU32(reinterpret_cast<const std::uint8_t*>(f.data.data()) + 1);
      uLong actual = crc32(0L, reinterpret_cast<const Bytef*>(rawName.data()),
                           static_cast<uInt>(rawName.size()));
      std::string name = f.data.substr(5);
      if (crc == actual && platform::IsValidUtf8(name) && !name.empty()) item.Name = name;
    }
    item.Extras.push_back(std::move(f));
  }
}

void ReadArchiveDirectory(ByteStream& archive, TZADirManager& dir, bool oemNames) {
  if (!ReadDirectoryFromEnd(archive, dir, oemNames)) RebuildDirectory(archive, dir, oemNames);
}

}  // namespace engine
