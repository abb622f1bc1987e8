#include "package/zipread.h"

#include <string.h>

#include <algorithm>

#include "common/zip.h"
#include "package/pipeline.h"
#include "package/stream.h"

const uint32_t kEndSignature = 0x06054B50;
const uint32_t kZip64LocatorSignature = 0x07064B50;
const uint32_t kZip64EndSignature = 0x06064B50;
const uint32_t kCentralSignature = 0x02014B50;
const int kEndRecordBytes = 22;
const int kMaxCommentBytes = 0xFFFF;
const int kCentralRecordBytes = 46;  // fixed part, signature included
const int kZip64EndBytes = 56;       // fixed part, signature included
const int kZip64LocatorBytes = 20;
const uint32_t kDescriptorSignature = 0x08074B50;
const int64_t kScanBlock = 65536;
const int kMaxNameUnits = kZipWideNameUnits - 1;
const int64_t kFiletimeTo1970 = 116444736000000000LL;

static uint64_t ReadLe64(const uint8_t* p) { return (uint64_t)ReadLe32(p) | (uint64_t)ReadLe32(p + 4) << 32; }
static bool Aborted() { return g_Sfx.ExtractAbortCode != ABORT_NONE; }

static int64_t Refuse() {
  g_Sfx.NextCentral = 0;
  g_Sfx.CentralStart = g_Sfx.CentralEnd = 0;
  ArchiveSeek(0);
  return 0;
}

// Zip64 values stand in a fixed order, each only when its 32-bit field holds
// the marker; a field too short for the next value ends the read.
static void ReadZip64Field(const uint8_t* f, uint32_t size, uint64_t* uncompressed, uint64_t* compressed,
                           uint64_t* offset) {
  uint32_t at = 0;
  uint64_t* slots[3] = {uncompressed, compressed, offset};
  for (uint64_t* slot : slots) {
    if (!slot || *slot != kZip64Marker) continue;
    if (size - at < 8) return;
    *slot = ReadLe64(f + at);
    at += 8;
  }
}

// The central record at the next central position, its name (cut as a
// local header's is) and its extra block (the first scratch-full); its
// Zip64 values are taken at once, for the local header's offset.
static int ReadCentralRecord(uint8_t* extra, uint32_t* extraLength) {
  uint8_t b[kCentralRecordBytes];
  int64_t at = g_Sfx.NextCentral;
  if (!ArchiveSeek(at) || ArchiveRead(b, sizeof b) != (int64_t)sizeof b || ReadLe32(b) != kCentralSignature)
    return 0;
  ZipCentralRecord& c = g_Sfx.Central;
  c.versionMadeBy = ReadLe16(b + 4);
  c.versionNeeded = ReadLe16(b + 6);
  c.flags = ReadLe16(b + 8);
  c.method = ReadLe16(b + 10);
  c.dosTime = ReadLe16(b + 12);
  c.dosDate = ReadLe16(b + 14);
  c.crc32 = ReadLe32(b + 16);
  c.compressedSize = ReadLe32(b + 20);
  c.uncompressedSize = ReadLe32(b + 24);
  c.nameLength = ReadLe16(b + 28);
  c.extraLength = ReadLe16(b + 30);
  c.commentLength = ReadLe16(b + 32);
  c.diskStart = ReadLe16(b + 34);
  c.internalAttributes = ReadLe16(b + 36);
  c.externalAttributes = ReadLe32(b + 38);
  c.localHeaderOffset = ReadLe32(b + 42);
  g_Sfx.NextCentral = at + kCentralRecordBytes + c.nameLength + c.extraLength + c.commentLength;
  uint32_t kept = c.nameLength < kZipRawNameBytes ? c.nameLength : kZipRawNameBytes - 1;
  uint32_t n = c.extraLength < kZipScratchBytes ? c.extraLength : kZipScratchBytes;
  char* name = g_Sfx.CentralName;
  if (ArchiveRead(name, kept) != kept || !ArchiveSeek(at + kCentralRecordBytes + c.nameLength) ||
      ArchiveRead(extra, n) != n)
    return 0;
  name[kept] = 0;
  *extraLength = n;
  for (uint32_t i = 0; n - i > 4;) {
    uint16_t id = ReadLe16(extra + i), size = ReadLe16(extra + i + 2);
    i += 4;
    if (size > n - i) break;
    if (id == 0x0001) ReadZip64Field(extra + i, size, &c.uncompressedSize, &c.compressedSize, &c.localHeaderOffset);
    i += size;
  }
  return 1;
}

// Each 0x0001 field of a local extra block, as ParseExtraFields takes them:
// whether there was one (a data descriptor then holds 64-bit sizes).
static bool TakeLocalZip64(const uint8_t* data, uint32_t length, uint64_t* uncompressed, uint64_t* compressed) {
  bool found = false;
  for (uint32_t at = 0; length - at > 4;) {
    uint16_t id = ReadLe16(data + at), size = ReadLe16(data + at + 2);
    at += 4;
    if (size > length - at) break;
    if (id == 0x0001) {
      found = true;
      ReadZip64Field(data + at, size, uncompressed, compressed, nullptr);
    }
    at += size;
  }
  return found;
}

// The stored size the reader goes by: the local header's, unless a data
// descriptor or a missing value leaves it to the central record.
static uint64_t StoredSize(uint16_t localFlags, uint64_t local, const ZipCentralRecord& c) {
  if ((localFlags & ZIPFLAG_DESCRIPTOR) || local == 0 || local == kZip64Marker) return c.compressedSize;
  return local;
}

// An end record that may be the archive's, and where its central directory
// lies (the stored offset corrected for bytes in front of the zip).
struct EndRecord {
  int64_t Position;  // of its signature
  bool OtherDisk;
  int64_t DirectoryStart, DirectoryEnd;  // the end: the Zip64 end record, else this one
  int64_t Shift;
};

// What the end record search has read: the block being scanned, and a small
// block read for a look elsewhere. That one ends where the look did: the
// records further down mostly look a little further down too.
struct ScanBytes {
  const uint8_t* Block;
  int64_t BlockStart, BlockLength;
  int64_t NearStart, NearLength;
  uint8_t Near[8192];
};

static bool ReadScanned(ScanBytes* v, int64_t at, void* out, uint32_t count) {
  if (at < 0) return false;
  if (at >= v->BlockStart && at + count <= v->BlockStart + v->BlockLength) {
    memcpy(out, v->Block + (at - v->BlockStart), count);
    return true;
  }
  if (!(at >= v->NearStart && at + count <= v->NearStart + v->NearLength)) {
    int64_t start = at + count - (int64_t)sizeof v->Near;
    if (start < 0) start = 0;
    int64_t got = ArchiveReadAt(start, v->Near, sizeof v->Near);
    v->NearStart = start;
    v->NearLength = got > 0 ? got : 0;
    if (at + count > v->NearStart + v->NearLength) return false;
  }
  memcpy(out, v->Near + (at - v->NearStart), count);
  return true;
}

// The Zip64 end record named by the locator in front of the end record, or
// the one standing right before the locator when the zip was put behind other
// bytes (its stored offset then counts from the zip's start). -1 when none.
static int64_t FindZip64End(ScanBytes* v, int64_t endPosition, uint8_t record[kZip64EndBytes]) {
  int64_t locator = endPosition - kZip64LocatorBytes;
  uint8_t b[kZip64LocatorBytes];
  if (!ReadScanned(v, locator, b, sizeof b) || ReadLe32(b) != kZip64LocatorSignature) return -1;
  int64_t candidates[2] = {(int64_t)ReadLe64(b + 8), locator - kZip64EndBytes};
  for (int64_t at : candidates) {
    if (at < 0 || at > locator - kZip64EndBytes) continue;
    if (ReadScanned(v, at, record, kZip64EndBytes) && ReadLe32(record) == kZip64EndSignature) return at;
  }
  return -1;
}

// Whether the end record at position is sound: its central directory lies
// in the file before it and begins with a central record, or is empty with
// nothing behind the record but its comment; a Zip64 one needs its locator
// and Zip64 end record. Every file search looks at bytes already read first.
static bool ReadEndRecord(ScanBytes* v, int64_t position, EndRecord* r) {
  uint8_t b[kEndRecordBytes - 4];
  if (!ReadScanned(v, position + 4, b, sizeof b)) return false;
  r->Position = position;
  r->OtherDisk = ReadLe16(b) != 0 || ReadLe16(b + 2) != 0;
  uint64_t size = ReadLe32(b + 8), offset = ReadLe32(b + 12);
  r->DirectoryEnd = position;
  uint8_t z[kZip64EndBytes];
  int64_t zip64End = FindZip64End(v, position, z);
  if (zip64End >= 0) {
    r->OtherDisk = ReadLe32(z + 16) != 0 || ReadLe32(z + 20) != 0;
    size = ReadLe64(z + 40);
    offset = ReadLe64(z + 48);
    r->DirectoryEnd = zip64End;
  } else if (offset == kZip64Marker) {
    return false;
  }
  if (offset > (uint64_t)r->DirectoryEnd || size > (uint64_t)r->DirectoryEnd - offset) return false;
  r->Shift = r->DirectoryEnd - (int64_t)(offset + size);
  r->DirectoryStart = r->DirectoryEnd - (int64_t)size;
  if (r->DirectoryStart <= 0) return false;
  // An empty directory has no record to show for it: junk holding an end
  // signature and zeros would pass for one, so its comment must reach the end.
  if (size == 0) return position + kEndRecordBytes + ReadLe16(b + 16) == ArchiveSize();
  uint8_t s[4];
  return ReadScanned(v, r->DirectoryStart, s, 4) && ReadLe32(s) == kCentralSignature;
}

// The end signatures from top down to bottom, nearest to top first: the
// first one take(position, bytes read) accepts, or -1.
template <typename Take>
static int64_t ScanBackForEndRecord(int64_t top, int64_t bottom, Take take) {
  static uint8_t block[kScanBlock + kEndRecordBytes];
  static ScanBytes v;
  v.Block = block;
  v.BlockStart = v.BlockLength = v.NearStart = v.NearLength = 0;
  if (top > ArchiveSize() - kEndRecordBytes) top = ArchiveSize() - kEndRecordBytes;
  if (bottom < 0) bottom = 0;
  for (int64_t high = top + 1; high > bottom && !Aborted();) {  // the positions low .. high - 1
    int64_t low = high - kScanBlock > bottom ? high - kScanBlock : bottom;
    int64_t want = high - low + kEndRecordBytes - 1;
    if (ArchiveReadAt(low, block, (uint32_t)want) != want) return -1;
    v.BlockStart = low;
    v.BlockLength = want;
    for (int64_t p = high - 1; p >= low; p--) {
      const uint8_t* at = block + (p - low);
      if (at[0] == 0x50 && ReadLe32(at) == kEndSignature && take(&v, p)) return p;
    }
    high = low;
  }
  return -1;
}

// The sound end record nearest to the end of the file.
static bool FindEndOfCentralDir(EndRecord* r) {
  auto sound = [r](ScanBytes* v, int64_t p) { return ReadEndRecord(v, p, r); };
  return ScanBackForEndRecord(ArchiveSize(), 0, sound) >= 0;
}

struct Span {
  int64_t Start, End;
};

// The bytes reading an entry takes, with the sizes the reader goes by: its
// local header through its data and data descriptor. False when no local
// header stands there or the data runs past the end of the file (the entry
// then fails by itself, and nothing of it is read).
static bool EntrySpan(const ZipCentralRecord& c, Span* s) {
  int64_t size = ArchiveSize();
  if (c.localHeaderOffset >= (uint64_t)(size - g_Sfx.Shift)) return false;
  int64_t header = (int64_t)c.localHeaderOffset + g_Sfx.Shift;
  uint8_t b[kZipLocalHeaderBytes];
  ZipLocalHeader h;
  if (ArchiveReadAt(header, b, sizeof b) != (int64_t)sizeof b || ParseZipLocalHeader(b, sizeof b, &h) != ZIP_OK)
    return false;
  int64_t data = header + (int64_t)sizeof b + h.NameLength + h.ExtraLength;
  uint64_t compressed = h.CompressedSize, uncompressed = h.UncompressedSize;
  bool descriptor = (h.Flags & ZIPFLAG_DESCRIPTOR) != 0, zip64 = false;
  if (h.ExtraLength > 0 && (descriptor || compressed == kZip64Marker || uncompressed == kZip64Marker)) {
    uint8_t extra[kZipScratchBytes];
    uint32_t n = h.ExtraLength < kZipScratchBytes ? h.ExtraLength : kZipScratchBytes;
    if (ArchiveReadAt(header + (int64_t)sizeof b + h.NameLength, extra, n) != n) return false;
    zip64 = TakeLocalZip64(extra, n, &uncompressed, &compressed);
  }
  compressed = StoredSize(h.Flags, compressed, c);
  if (data > size || compressed > (uint64_t)(size - data)) return false;
  int64_t end = data + (int64_t)compressed;
  if (descriptor) {
    uint8_t d[4];
    int64_t length = zip64 ? 20 : 12;
    if (ArchiveReadAt(end, d, 4) == 4 && ReadLe32(d) == kDescriptorSignature) length += 4;
    end = length < size - end ? end + length : size;
  }
  s->Start = header;
  s->End = end;
  return true;
}

// What an end record's central directory names: whether its records fill
// it exactly, the bytes it takes, and whether two of its entries share bytes
// or one shares the directory's (a zip bomb).
struct ArchiveExtent {
  bool Filled;
  bool Overlapping;
  int64_t Lowest, Highest;
};

// False when there is no memory to check the archive.
static bool MeasureArchive(const EndRecord& r, ArchiveExtent* x) {
  x->Filled = x->Overlapping = false;
  x->Lowest = r.DirectoryStart;
  x->Highest = r.DirectoryEnd;
  g_Sfx.Shift = r.Shift;
  HANDLE heap = GetProcessHeap();
  size_t count = 0, room = 64;
  Span* spans = (Span*)HeapAlloc(heap, 0, room * sizeof(Span));
  if (!spans) return false;
  // The directory, its Zip64 records and the end record: no entry's bytes.
  spans[count++] = {r.DirectoryStart, r.Position + kEndRecordBytes};
  uint8_t extra[kZipScratchBytes];
  uint32_t extraLength;
  g_Sfx.NextCentral = r.DirectoryStart;
  bool filled = true;
  while (g_Sfx.NextCentral != r.DirectoryEnd) {
    if (Aborted() || r.DirectoryEnd - g_Sfx.NextCentral < kCentralRecordBytes ||
        !ReadCentralRecord(extra, &extraLength) || g_Sfx.NextCentral > r.DirectoryEnd) {
      filled = false;
      break;
    }
    Span s;
    if (!EntrySpan(g_Sfx.Central, &s)) continue;
    if (count == room) {
      Span* more = nullptr;
      if (room <= SIZE_MAX / 2 / sizeof(Span)) more = (Span*)HeapReAlloc(heap, 0, spans, room * 2 * sizeof(Span));
      if (!more) {
        HeapFree(heap, 0, spans);
        return false;
      }
      spans = more;
      room *= 2;
    }
    spans[count++] = s;
    if (s.Start < x->Lowest) x->Lowest = s.Start;
    if (s.End > x->Highest) x->Highest = s.End;
  }
  std::sort(spans, spans + count, [](const Span& a, const Span& b) { return a.Start < b.Start; });
  int64_t reached = 0;
  for (size_t i = 0; i < count; i++) {
    if (i > 0 && spans[i].Start < reached) x->Overlapping = true;
    if (spans[i].End > reached) reached = spans[i].End;
  }
  HeapFree(heap, 0, spans);
  x->Filled = filled;
  return true;
}

int64_t OpenZipArchive(int64_t fileSize) {
  Refuse();
  g_Sfx.Shift = 0;
  // The sound end record nearest to the end of the file; bytes behind it
  // (a comment said to be shorter, padding, junk) change nothing.
  EndRecord chosen;
  if (!FindEndOfCentralDir(&chosen)) return Refuse();
  ArchiveExtent extent;
  for (;;) {
    if (!MeasureArchive(chosen, &extent)) return Refuse();
    // An archive lying whole in an earlier end record's comment is that
    // comment's text: the earlier one is the archive.
    EndRecord outer;
    auto holds = [&](ScanBytes* v, int64_t p) {
      const uint8_t* b = v->Block + (p - v->BlockStart);
      return p + kEndRecordBytes + ReadLe16(b + 20) >= extent.Highest && ReadEndRecord(v, p, &outer);
    };
    int64_t top = extent.Lowest - kEndRecordBytes;
    if (top < 0 || ScanBackForEndRecord(top, extent.Highest - kEndRecordBytes - kMaxCommentBytes, holds) < 0) break;
    chosen = outer;
  }
  // Entries that share bytes are refused before anything is written: each
  // would pass its CRC, and a few kilobytes would write terabytes.
  if (!extent.Filled || extent.Overlapping || chosen.OtherDisk) return Refuse();
  int64_t result = chosen.DirectoryStart;
  if (result <= 0 || result > fileSize) return Refuse();
  g_Sfx.Shift = chosen.Shift;
  g_Sfx.NextCentral = result;
  g_Sfx.CentralStart = result;
  g_Sfx.CentralEnd = chosen.DirectoryEnd;
  ArchiveSeek(0);
  return result;
}

// A name longer than the buffer is kept cut and marked: the worker refuses
// it rather than write the entry under another name.
static void TakeCentralName(ZipEntry* entry) {
  strcpy(entry->rawName, g_Sfx.CentralName);
  entry->wideName[0] = 0;
  entry->nameTooLong = g_Sfx.Central.nameLength >= kZipRawNameBytes;
}

// An entry of the directory whose data cannot be read: the worker reports
// it and goes on with the next.
static int DamagedEntry(ZipEntry* entry) {
  entry->damaged = true;
  entry->nameTooLong = false;
  entry->flags = 0;
  entry->attributes = 0;
  entry->compressedSize = entry->uncompressedSize = entry->storedSize = 0;
  entry->rawName[0] = 0;
  entry->wideName[0] = 0;
  entry->headerPosition = entry->dataPosition = 0;
  return 1;
}

int FindNextLocalHeader(ZipEntry* entry) {
  entry->rawName[0] = 0;
  entry->wideName[0] = 0;
  entry->damaged = false;
  if (Aborted() || g_Sfx.NextCentral <= 0 || g_Sfx.NextCentral >= g_Sfx.CentralEnd) return 0;
  uint8_t centralExtra[kZipScratchBytes], scratch[kZipScratchBytes];
  uint32_t centralExtraLength = 0;
  if (!ReadCentralRecord(centralExtra, &centralExtraLength)) {
    // The directory was whole when the archive was opened: a read error.
    g_Sfx.NextCentral = 0;
    return DamagedEntry(entry);
  }
  const ZipCentralRecord& c = g_Sfx.Central;
  uint64_t offset = c.localHeaderOffset;
  int64_t room = g_Sfx.CentralStart - g_Sfx.Shift;  // local headers stand before the directory
  uint8_t signature[4];
  if (offset >= (uint64_t)room || !ArchiveSeek((int64_t)offset + g_Sfx.Shift) || ArchiveRead(signature, 4) != 4 ||
      ReadLe32(signature) != kZipLocalSignature)
    return DamagedEntry(entry);
  int read = ReadLocalHeader(entry, scratch);
  if (Aborted()) return 0;
  if (!read) return DamagedEntry(entry);
  int64_t data = ArchiveTell();
  entry->attributes = DecodeEntryName(entry, centralExtra, centralExtraLength);
  // The data lies between its local header and the directory.
  if (data > g_Sfx.CentralStart || entry->compressedSize > (uint64_t)(g_Sfx.CentralStart - data))
    return DamagedEntry(entry);
  entry->dataPosition = data;
  entry->storedSize = entry->compressedSize;
  ArchiveSeek(data);
  return 1;
}

int ReadLocalHeader(ZipEntry* entry, uint8_t* scratch) {
  int64_t header = ArchiveTell() - 4;
  uint8_t b[kZipLocalHeaderBytes];
  b[0] = 0x50, b[1] = 0x4B, b[2] = 3, b[3] = 4;
  if (ArchiveRead(b + 4, 26) != 26) return 0;
  ZipLocalHeader h;
  ParseZipLocalHeader(b, sizeof b, &h);
  if ((h.Flags & ZIPFLAG_STRONG) && (h.Flags >> 8) == 0x33) {
    g_Sfx.LastErrorString = kNotSupportedString;
    g_Sfx.ExtractAbortCode = ABORT_ERROR;
    return 0;
  }
  entry->accessTime = entry->creationTime = entry->writeTime = 0;
  entry->rawName[0] = 0;
  entry->wideName[0] = 0;
  entry->nameTooLong = false;
  entry->cipher = 0;
  entry->versionNeeded = ReadLe16(b + 4);
  entry->flags = h.Flags;
  entry->method = h.Method;
  entry->dosTime = ReadLe16(b + 10);
  entry->dosDate = ReadLe16(b + 12);
  entry->crc32 = h.Crc32;
  entry->compressedSize = h.CompressedSize;
  entry->uncompressedSize = h.UncompressedSize;
  entry->nameLength = g_Sfx.Central.nameLength;
  entry->extraLength = h.ExtraLength;
  // The name is the central record's; the local one (another code page,
  // or none at all) only tells where the data begins.
  TakeCentralName(entry);
  if (!ArchiveSeek(ArchiveTell() + h.NameLength)) return 0;
  if (h.ExtraLength > 0) {
    // Only the first scratch-full of a longer block is looked at.
    uint32_t n = h.ExtraLength < kZipScratchBytes ? h.ExtraLength : kZipScratchBytes;
    if (ArchiveRead(scratch, n) != n) return 0;
    if (n < h.ExtraLength && !ArchiveSeek(ArchiveTell() + (h.ExtraLength - n))) return 0;
    ParseExtraFields(entry, scratch, n, 1);
  }
  entry->headerPosition = header;
  return 1;
}

// The decoded name cut to what wideName holds, never inside a surrogate pair;
// a cut name is marked too long.
static void StoreWideName(ZipEntry* entry, const wchar_t* name, int units) {
  if (units > kMaxNameUnits) {
    entry->nameTooLong = true;
    units = kMaxNameUnits;
    if (IS_HIGH_SURROGATE(name[units - 1])) units--;
  }
  memcpy(entry->wideName, name, units * sizeof(wchar_t));
  entry->wideName[units] = 0;
}

static void DecodeRawName(ZipEntry* entry) {
  wchar_t wide[kZipRawNameBytes];
  bool utf8 = (entry->flags & ZIPFLAG_UTF8) || IsUtf8Name(entry->rawName);
  if (utf8) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, entry->rawName, -1, wide, kZipRawNameBytes);
    if (n > 0) {
      StoreWideName(entry, wide, n - 1);
      char narrow[kZipWideNameUnits];
      int m = WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK | WC_DEFAULTCHAR, entry->wideName, -1, narrow,
                                  kZipWideNameUnits, nullptr, nullptr);
      if (m > 0) memcpy(entry->rawName, narrow, m);
      return;
    }
  }
  int n = MultiByteToWideChar(CP_ACP, 0, entry->rawName, -1, wide, kZipRawNameBytes);
  if (n > 0) StoreWideName(entry, wide, n - 1);
}

// Folders and read-only files. The MS-DOS attribute byte counts only from
// hosts that write one (MS-DOS, OS/2, NTFS, VFAT and the like); the others,
// Unix first, keep the file's mode in the high half, whose type and owner
// write bit count instead. A name ending in a slash is a folder anyway.
static uint32_t EntryAttributes(const ZipCentralRecord& c, const char* name) {
  uint32_t a;
  switch (c.versionMadeBy >> 8) {
    case 0:
    case 6:
    case 10:
    case 11:
    case 14:
      a = c.externalAttributes & 0xFF & ~0x08u;
      break;
    default: {
      uint32_t mode = c.externalAttributes >> 16;
      if ((mode & 0xF000) == 0x4000) {
        a = FILE_ATTRIBUTE_DIRECTORY;
      } else {
        a = FILE_ATTRIBUTE_ARCHIVE;
        if (mode != 0 && !(mode & 0x80)) a |= FILE_ATTRIBUTE_READONLY;
      }
    }
  }
  size_t n = strlen(name);
  if (n > 0 && (name[n - 1] == '/' || name[n - 1] == '\\')) a |= FILE_ATTRIBUTE_DIRECTORY;
  return a;
}

uint32_t DecodeEntryName(ZipEntry* entry, const uint8_t* centralExtra, uint32_t centralExtraLength) {
  const ZipCentralRecord& c = g_Sfx.Central;
  g_Sfx.CentralMatched = true;
  uint32_t attributes = EntryAttributes(c, entry->rawName);
  if (entry->rawName[0] && centralExtraLength > 0) {
    // A local Unicode path field may have taken the name's place.
    TakeCentralName(entry);
    ParseExtraFields(entry, centralExtra, centralExtraLength, 0);
  }
  if (entry->rawName[0] && !entry->wideName[0]) DecodeRawName(entry);
  if (entry->extraLength == 0) entry->extraLength = c.extraLength;
  // Behind a data descriptor the local values are placeholders (a writer to
  // a pipe may even store the time as CRC); the central record has the truth.
  bool descriptor = (entry->flags & ZIPFLAG_DESCRIPTOR) != 0;
  if (descriptor || entry->crc32 == 0) entry->crc32 = c.crc32;
  entry->compressedSize = StoredSize(entry->flags, entry->compressedSize, c);
  if (descriptor || entry->uncompressedSize == 0 || entry->uncompressedSize == kZip64Marker)
    entry->uncompressedSize = c.uncompressedSize;
  return attributes;
}

static int64_t FiletimeToUnix(uint64_t ft) {
  return ft > (uint64_t)kFiletimeTo1970 ? (int64_t)(ft - kFiletimeTo1970) / 10000000 : 0;
}

static int IsStrongAlgorithm(uint16_t id) {
  static const uint16_t known[] = {0x6601, 0x6602, 0x6603, 0x6609, 0x660E, 0x660F, 0x6610, 0x6702, 0x6801};
  for (uint16_t k : known)
    if (k == id) return 1;
  return 0;
}

void ParseExtraFields(ZipEntry* entry, const uint8_t* data, uint32_t length, int local) {
  entry->accessTime = entry->creationTime = entry->writeTime = 0;
  uint32_t at = 0;
  while (length - at > 4) {
    uint16_t id = ReadLe16(data + at), size = ReadLe16(data + at + 2);
    at += 4;
    if (size > length - at) break;
    const uint8_t* f = data + at;
    switch (id) {
      case 0x0001:
        // The central record's was taken as it was read: a second pass would
        // take a real size of 0xFFFFFFFF for a marker.
        if (local) ReadZip64Field(f, size, &entry->uncompressedSize, &entry->compressedSize, nullptr);
        break;
      case 0x000A:
        if (size >= 32 && ReadLe16(f + 4) == 1 && ReadLe16(f + 6) == 24) {
          entry->writeTime = FiletimeToUnix(ReadLe64(f + 8));
          entry->accessTime = FiletimeToUnix(ReadLe64(f + 16));
          entry->creationTime = FiletimeToUnix(ReadLe64(f + 24));
        }
        break;
      case 0x0017:
        entry->cipher = 0;
        if (size >= 8 && IsStrongAlgorithm(ReadLe16(f + 2))) entry->cipher = ReadLe16(f + 2);
        break;
      case 0x7075:
        if (!entry->wideName[0] && size >= 5 && f[0] <= 1 &&
            ReadLe32(f + 1) == UpdateCrc32(0, entry->rawName, strlen(entry->rawName))) {
          uint32_t n = size - 5u < (uint32_t)kZipRawNameBytes - 1 ? size - 5u : (uint32_t)kZipRawNameBytes - 1;
          if (n < size - 5u) entry->nameTooLong = true;
          memcpy(entry->rawName, f + 5, n);
          entry->rawName[n] = 0;
          wchar_t wide[kZipRawNameBytes];
          int units = MultiByteToWideChar(CP_UTF8, 0, entry->rawName, -1, wide, kZipRawNameBytes);
          if (units > 0) StoreWideName(entry, wide, units - 1);
        }
        break;
      case 0x9901:
        if (size >= 7) {
          entry->cipher = f[4];
          entry->method = ReadLe16(f + 5);
        }
        break;
      default:  // padding 0xA220 and every other field
        break;
    }
    at += size;
  }
}

int IsUtf8Name(const char* name) {
  const uint8_t* p = (const uint8_t*)name;
  int extra = 0, sequences = 0;
  bool firstChecked = false;
  uint8_t singleLead = 0;
  for (size_t i = 0; p[i]; i++) {
    if (p[i] == '\n') {
      extra = sequences = 0;
      continue;
    }
    int ones = 0;
    while (ones < 8 && (p[i] & (0x80 >> ones))) ones++;
    if (ones == 0) continue;
    if (ones == 1 || ones > 4) return 0;
    for (int k = 1; k < ones; k++)
      if ((p[i + k] & 0xC0) != 0x80) return 0;  // also stops at the terminator
    if (!firstChecked) {
      firstChecked = true;
      // Shift-JIS text can pass as UTF-8; these patterns are kana, not text in UTF-8.
      if (IsDBCSLeadByte(p[i]) && p[i + 1] && p[i + 2] && p[i + 3] && p[i + 2] == 0x82 && !IsDBCSLeadByte(p[i + 3]) &&
          (p[i + 3] & 0x50) && !(p[i] == 0xE3 && (p[i + 1] >= 0x81 && p[i + 1] <= 0x83)))
        return 0;
    }
    if (sequences == 0) singleLead = p[i];
    sequences++;
    extra += ones - 1;
    i += ones - 1;
  }
  if (extra == 0) return 0;
  if (extra == 1) return !IsDBCSLeadByte(singleLead);
  return 1;
}
