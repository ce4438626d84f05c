// Rebuilding the member directory from the local headers of a file whose central directory
// is missing or damaged: one pass over the file finds every signature, data descriptors are
// matched to their members through an index, and the data of an accepted member is never
// searched for further headers.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/za_exception.h"
#include "engine/zip_directory_io.h"
#include "engine/zip_names.h"

namespace engine {
namespace {

struct Signatures {
  std::vector<std::uint64_t> local;       // local headers
  std::vector<std::uint64_t> descriptor;  // data descriptors with their signature
  std::vector<std::uint64_t> record;      // any record an unsigned descriptor may precede
};

Signatures ScanSignatures(ByteStream& s) {
  constexpr std::size_t kBlock = 1 << 20;
  Signatures out;
  const std::uint64_t size = s.Size();
  for (std::uint64_t pos = 0; pos + 4 <= size; pos += kBlock) {
    const std::vector<std::uint8_t> buf = ReadBytesAt(s, pos, kBlock + 3);
    if (buf.size() < 4) break;
    const std::uint8_t* p = buf.data();
    const std::size_t starts = std::min(buf.size() - 3, kBlock);  // signature starts here
    for (std::size_t i = 0; i < starts; ++i) {
      const void* hit = std::memchr(p + i, 'P', starts - i);
      if (hit == nullptr) break;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p);
      if (p[i + 1] != 'K') continue;
      const std::uint64_t at = pos + i;
      switch (GetU32(p + i)) {
        case kLocalHeaderSig:
          out.local.push_back(at);
          out.record.push_back(at);
          break;
        case kCentralHeaderSig:
        case kEndRecordSig:
          out.record.push_back(at);
          break;
        case kDataDescriptorSig:
          out.descriptor.push_back(at);
          break;
        default:
          break;
      }
    }
  }
  return out;
}

// A data descriptor and the member data it closes: its size names where that data began.
struct Descriptor {
  std::uint64_t position = 0;
  int form = 0;  // 0: signature and 32-bit sizes, 1: signature and 64-bit sizes, 2: no signature
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  std::uint64_t Length() const noexcept { return form == 0 ? 16 : form == 1 ? 24 : 12; }
};

// Data start -> the first descriptor that fits it (nearest, then by form).
std::unordered_map<std::uint64_t, Descriptor> IndexDescriptors(ByteStream& s,
                                                               const Signatures& sigs) {
  std::vector<Descriptor> found;
  const std::uint64_t size = s.Size();
  for (const std::uint64_t c : sigs.descriptor) {
    const auto b = ReadBytesAt(s, c, 24);
    ByteReader r32(b);
    r32.Skip(4);
    const std::uint32_t crc = r32.U32();
    const std::uint32_t packed = r32.U32();
    const std::uint32_t plain = r32.U32();
    if (r32.Ok()) found.push_back({c, 0, crc, packed, plain});
    ByteReader r64(b);
    r64.Skip(8);
    const std::uint64_t packed64 = r64.U64();
    const std::uint64_t plain64 = r64.U64();
    if (r64.Ok()) found.push_back({c, 1, crc, packed64, plain64});
  }
  for (const std::uint64_t at : sigs.record) {
    if (at < 12 || at + 4 > size) continue;
    const auto b = ReadBytesAt(s, at - 12, 12);
    ByteReader r(b);
    const std::uint32_t crc = r.U32();
    const std::uint32_t packed = r.U32();
    const std::uint32_t plain = r.U32();
    if (r.Ok()) found.push_back({at - 12, 2, crc, packed, plain});
  }
  std::sort(found.begin(), found.end(), [](const Descriptor& a, const Descriptor& b) {
    return a.position != b.position ? a.position < b.position : a.form < b.form;
  });
  std::unordered_map<std::uint64_t, Descriptor> index;
  index.reserve(found.size());
  for (const Descriptor& d : found) {
    if (d.compressed <= d.position) index.emplace(d.position - d.compressed, d);
  }
  return index;
}

struct Candidate {
  TDirItem item;
  std::uint64_t end = 0;  // behind its data (and descriptor)
};

// The member whose local header is at q, or nullopt for a header the rebuild cannot use:
// unreadable, implausible, cut off by the end of the file, or still carrying the
// provisional values a commit writes before the data (CRC 0xFFFFFFFF, compressed size 0).
std::optional<Candidate> ReadCandidate(
    ByteStream& s, std::uint64_t q, bool oemNames,
    const std::unordered_map<std::uint64_t, Descriptor>& descriptors) {
  const std::uint64_t size = s.Size();
  const auto bytes = ReadBytesAt(s, q, kLocalHeaderSize);
  ByteReader r(bytes);
  const auto h = ReadLocalHeader(r);
  if (!h || h->compressedSize >= size || h->extraLength > 260) return std::nullopt;
  const bool streamed = (h->flags & kFlagDescriptor) != 0;
  if (!streamed && h->crc == kMarker32 && h->compressedSize == 0) return std::nullopt;
  const std::uint64_t nameStart = q + kLocalHeaderSize;
  const std::uint64_t dataStart = nameStart + h->nameLength + h->extraLength;
  if (dataStart > size) return std::nullopt;
  const auto nb = ReadBytesAt(s, nameStart, h->nameLength);
  const auto eb = ReadBytesAt(s, nameStart + h->nameLength, h->extraLength);
  Candidate c;
  TDirItem& item = c.item;
  item.Header.versionMadeBy = h->versionNeeded;
  item.Header.versionNeeded = h->versionNeeded;
  item.Header.flags = h->flags;
  item.Header.method = h->method;
  item.Header.time = h->time;
  item.Header.date = h->date;
  item.Header.crc = h->crc;
  item.Header.compressedSize = h->compressedSize;
  item.Header.uncompressedSize = h->uncompressedSize;
  item.Header.externalAttributes =
      (h->uncompressedSize != 0 || streamed) ? kFaArchive : kFaDirectory;
  item.Header.localHeaderOffset = q >= kMarker32 ? kMarker32 : static_cast<std::uint32_t>(q);
  item.ActualMethod = h->method;
  item.CompressedSize64 = h->compressedSize;
  item.UncompressedSize64 = h->uncompressedSize;
  item.LocalHeaderOffset64 = q;
  item.RawName.assign(nb.begin(), nb.end());
  item.Name = DecodeName(item.RawName, h->flags, oemNames);
  ApplyExtraFields(item, std::string(eb.begin(), eb.end()), item.RawName);
  if (q >= kMarker32) item.NeedsZip64 = true;
  c.end = dataStart + item.CompressedSize64;
  if (streamed) {
    c.end = dataStart;
    if (auto d = descriptors.find(dataStart); d != descriptors.end()) {
      item.Header.crc = d->second.crc;
      item.CompressedSize64 = d->second.compressed;
      item.UncompressedSize64 = d->second.uncompressed;
      if (d->second.form == 1) item.NeedsZip64 = true;
      c.end = d->second.position + d->second.Length();
    }
  }
  if (c.end > size) return std::nullopt;
  return c;
}

// May the bytes from `pos` to the end be written over? Only when they are what an
// interrupted commit leaves: a member still in its provisional or cut-off form, directory
// records, end records. Anything else stays, and the next member goes behind it.
bool LeftByACommit(ByteStream& s, std::uint64_t pos, const Signatures& sigs, bool oemNames) {
  const std::uint64_t size = s.Size();
  if (pos >= size) return true;
  const auto head = ReadBytesAt(s, pos, 4);
  if (head.size() < 4) return false;
  switch (GetU32(head.data())) {
    case kLocalHeaderSig:
    case kCentralHeaderSig:
    case kEndRecordSig:
    case kZip64EndRecordSig:
      break;
    default:
      return false;
  }
  const std::unordered_map<std::uint64_t, Descriptor> none;
  auto first = std::lower_bound(sigs.local.begin(), sigs.local.end(), pos);
  for (auto it = first; it != sigs.local.end(); ++it) {
    if (ReadCandidate(s, *it, oemNames, none)) return false;  // a member we do not know
  }
  return true;
}

}  // namespace

void RebuildDirectory(ByteStream& s, TZADirManager& dir, bool oemNames) {
  dir.Current.Clear();
  dir.Zip64 = false;
  dir.Comment.clear();
  const Signatures sigs = ScanSignatures(s);
  if (sigs.local.empty()) throw EZAException(kZaNotAnArchive);
  const auto descriptors = IndexDescriptors(s, sigs);
  std::uint64_t resume = 0;   // headers inside an accepted member's data are not headers
  std::uint64_t appendAt = 0;
  for (const std::uint64_t q : sigs.local) {
    if (q < resume) continue;
    auto c = ReadCandidate(s, q, oemNames, descriptors);
    if (!c) continue;
    resume = c->end;
    appendAt = std::max(appendAt, c->end);
    dir.Current.Append(c->item);
  }
  // Signatures but no member: a damaged file, not an empty archive to write over.
  if (dir.Current.Count() == 0) throw EZAException(kZaNotAnArchive);
  if (!LeftByACommit(s, appendAt, sigs, oemNames)) appendAt = s.Size();
  dir.DirectoryOffset = appendAt;
  dir.StubSize = 0;
  dir.End = EndRecord{};
}

}  // namespace engine
