/*
 * Reads and writes the fixed parts of ZIP records in their stored field order through ByteReader
 * and ByteWriter. It also splits and writes extra fields and builds or parses the AES extra field.
 * The name, extra and comment bytes that follow a header are left to the caller, who reads or
 * writes them after the fixed part.
 */
#include "engine/zip_records.h"

#include <algorithm>

namespace engine {

std::optional<LocalHeader> ReadLocalHeader(ByteReader& r) {
  // With its signature the header is 30 bytes (kLocalHeaderSize); the reader's Ok() is checked
  // once, after every field has been read.
  if (r.U32() != kLocalHeaderSig) return std::nullopt;
  LocalHeader h;
  h.versionNeeded = r.U16();
  h.flags = r.U16();
  h.method = r.U16();
  h.time = r.U16();
  h.date = r.U16();
  h.crc = r.U32();
  h.compressedSize = r.U32();
  h.uncompressedSize = r.U32();
  h.nameLength = r.U16();
  h.extraLength = r.U16();
  if (!r.Ok()) return std::nullopt;
  return h;
}

std::optional<CentralHeader> ReadCentralHeader(ByteReader& r) {
  // With its signature the header is 46 bytes: six 16-bit fields, three 32-bit values, five 16-bit
  // fields, then attributes and offset.
  if (r.U32() != kCentralHeaderSig) return std::nullopt;
  CentralHeader h;
  h.versionMadeBy = r.U16();
  h.versionNeeded = r.U16();
  h.flags = r.U16();
  h.method = r.U16();
  h.time = r.U16();
  h.date = r.U16();
  h.crc = r.U32();
  h.compressedSize = r.U32();
  h.uncompressedSize = r.U32();
  h.nameLength = r.U16();
  h.extraLength = r.U16();
  h.commentLength = r.U16();
  h.diskStart = r.U16();
  h.internalAttributes = r.U16();
  h.externalAttributes = r.U32();
  h.localHeaderOffset = r.U32();
  if (!r.Ok()) return std::nullopt;
  return h;
}

std::optional<EndRecord> ReadEndRecord(ByteReader& r) {
  // With its signature the record is 22 bytes; the comment follows it.
  if (r.U32() != kEndRecordSig) return std::nullopt;
  EndRecord e;
  e.thisDisk = r.U16();
  e.directoryDisk = r.U16();
  e.entriesThisDisk = r.U16();
  e.totalEntries = r.U16();
  e.directorySize = r.U32();
  e.directoryOffset = r.U32();
  e.commentLength = r.U16();
  if (!r.Ok()) return std::nullopt;
  return e;
}

std::optional<Zip64EndRecord> ReadZip64EndRecord(ByteReader& r) {
  // With its signature the record is 56 bytes; recordSize counts what follows the signature and
  // the size field itself.
  if (r.U32() != kZip64EndRecordSig) return std::nullopt;
  Zip64EndRecord e;
  e.recordSize = r.U64();
  e.versionMadeBy = r.U16();
  e.versionNeeded = r.U16();
  e.thisDisk = r.U32();
  e.directoryDisk = r.U32();
  e.entriesThisDisk = r.U64();
  e.totalEntries = r.U64();
  e.directorySize = r.U64();
  e.directoryOffset = r.U64();
  if (!r.Ok()) return std::nullopt;
  return e;
}

std::optional<Zip64Locator> ReadZip64Locator(ByteReader& r) {
  // With its signature the locator is 20 bytes; offset holds the position of the Zip64 end record.
  if (r.U32() != kZip64LocatorSig) return std::nullopt;
  Zip64Locator l;
  l.disk = r.U32();
  l.offset = r.U64();
  l.totalDisks = r.U32();
  if (!r.Ok()) return std::nullopt;
  return l;
}

// Writes only the fixed 30 bytes, so nameLength and extraLength must match what the caller
// appends.
void WriteLocalHeader(ByteWriter& w, const LocalHeader& h) {
  w.U32(kLocalHeaderSig);
  w.U16(h.versionNeeded);
  w.U16(h.flags);
  w.U16(h.method);
  w.U16(h.time);
  w.U16(h.date);
  w.U32(h.crc);
  w.U32(h.compressedSize);
  w.U32(h.uncompressedSize);
  w.U16(h.nameLength);
  w.U16(h.extraLength);
}

void WriteCentralHeader(ByteWriter& w, const CentralHeader& h) {
  w.U32(kCentralHeaderSig);
  w.U16(h.versionMadeBy);
  w.U16(h.versionNeeded);
  w.U16(h.flags);
  w.U16(h.method);
  w.U16(h.time);
  w.U16(h.date);
  w.U32(h.crc);
  w.U32(h.compressedSize);
  w.U32(h.uncompressedSize);
  w.U16(h.nameLength);
  w.U16(h.extraLength);
  w.U16(h.commentLength);
  w.U16(h.diskStart);
  w.U16(h.internalAttributes);
  w.U32(h.externalAttributes);
  w.U32(h.localHeaderOffset);
}

void WriteEndRecord(ByteWriter& w, const EndRecord& e) {
  w.U32(kEndRecordSig);
  w.U16(e.thisDisk);
  w.U16(e.directoryDisk);
  w.U16(e.entriesThisDisk);
  w.U16(e.totalEntries);
  w.U32(e.directorySize);
  w.U32(e.directoryOffset);
  w.U16(e.commentLength);
}

void WriteZip64EndRecord(ByteWriter& w, const Zip64EndRecord& e) {
  w.U32(kZip64EndRecordSig);
  // The size is always 44, whatever e.recordSize holds, because the writes below add 2+2+4+4+4*8 =
  // 44 bytes.
  w.U64(44);
  w.U16(e.versionMadeBy);
  w.U16(e.versionNeeded);
  w.U32(e.thisDisk);
  w.U32(e.directoryDisk);
  w.U64(e.entriesThisDisk);
  w.U64(e.totalEntries);
  w.U64(e.directorySize);
  w.U64(e.directoryOffset);
}

void WriteZip64Locator(ByteWriter& w, const Zip64Locator& l) {
  w.U32(kZip64LocatorSig);
  w.U32(l.disk);
  w.U64(l.offset);
  w.U32(l.totalDisks);
}

std::vector<ExtraField> SplitExtraFields(const std::string& block, bool* damaged) {
  std::vector<ExtraField> fields;
  ByteReader r({reinterpret_cast<const std::uint8_t*>(block.data()), block.size()});
  // Each pass takes at least the 4-byte field head, so the loop ends within block.size() / 4.
  while (r.Remaining() >= 4) {
    ExtraField f;
    f.id = r.U16();
    const std::size_t declared = r.U16();
    // Example: a 10-byte block whose field declares 20 leaves 6 bytes after the head, so the field
    // gets 6 bytes and *damaged is set. One to three trailing bytes after the last field are
    // ignored and do not set it.
    const std::size_t size = std::min(declared, r.Remaining());
    if (size < declared && damaged != nullptr) *damaged = true;
    f.data = r.Bytes(size);
    fields.push_back(std::move(f));
  }
  return fields;
}

void WriteExtraField(ByteWriter& w, const ExtraField& f) {
  w.U16(f.id);
  // The declared length is the byte count of the data.
  w.U16(static_cast<std::uint16_t>(f.data.size()));
  w.Bytes(f.data);
}

std::string_view CompressionMethodName(std::uint16_t method) noexcept {
  // Numbers without a name here, such as 7, give the empty string; 20 and 93 both give
  // "Zstandard", and 99 is kMethodAes.
  switch (method) {
    case 0: return "stored";
    case 1: return "Shrink";
    case 2: case 3: case 4: case 5: return "Reduce";
    case 6: return "Implode";
    case 8: return "Deflate";
    case 9: return "Deflate64";
    case 10: return "PKWARE DCL Implode";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 16: return "IBM z/OS CMPSC";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    case 20: case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "XZ";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES";
    default: return "";
  }
}

ExtraField MakeAesExtra(std::uint8_t strength, std::uint16_t actualMethod,
                        std::uint16_t vendorVersion) {
  // The 7 bytes: vendor version (2 bytes), the letters "AE", strength (1 byte), actual method (2
  // bytes).
  ByteWriter w;
  w.U16(vendorVersion);
  w.U8('A');
  w.U8('E');
  w.U8(strength);
  w.U16(actualMethod);
  return {kExtraAes, std::string(w.Data().begin(), w.Data().end())};
}

std::optional<AesExtra> ParseAesExtra(const std::string& data) {
  ByteReader r({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
  AesExtra a;
  a.vendorVersion = r.U16();
  std::string vendor = r.Bytes(2);
  a.strength = r.U8();
  a.actualMethod = r.U16();
  // Strengths 1 to 3 are accepted, and any byte after the seventh is ignored.
  if (!r.Ok() || vendor != "AE" || a.strength < 1 || a.strength > 3) return std::nullopt;
  return a;
}

}  // namespace engine
