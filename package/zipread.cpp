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
const int kMaxNameUnits = kZipWideNameUnits - 1;
const int64_t kFiletimeTo1970 = 116444736000000000LL;

static uint64_t ReadLe64(const uint8_t* p) { return (uint64_t)ReadLe32(p) | (uint64_t)ReadLe32(p + 4) << 32; }
static bool Aborted() { return g_Sfx.ExtractAbortCode != ABORT_NONE; }

static int64_t Refuse() {
  g_Sfx.NextCentral = 0;
  g_Sfx.DirectoryRepaired = g_Sfx.LocalNamesMustMatch = false;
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

// How far back from the end of a file of this size its end record is looked
// for: as far as Info-ZIP's unzip looks (66,000 bytes, in 8 KiB blocks
// counted from the end of the file's last whole block). The window read
// reaches a comment's length further, for end records whose comment holds
// the archive found; a crafted file costs no more than this window and the
// one directory it names.
static int64_t SearchReach(int64_t size) {
  const int64_t kBlock = 8192, kLeast = 66000;
  if (size <= kBlock) return size;
  int64_t tail = size % kBlock, want = size < kLeast ? size : kLeast;
  return tail + (want - tail + kBlock - 1) / kBlock * kBlock;
}
// End records looked at as holding the archive in their comment; a file
// full of them is not an archive anyone wrote.
const int kMaxOuterLooks = 32;

struct Window {
  uint8_t* Bytes;
  int64_t Start, Length;
};

static bool ReadAt(const Window& w, int64_t at, void* out, uint32_t count) {
  if (at < 0) return false;
  if (at >= w.Start && at + count <= w.Start + w.Length) {
    memcpy(out, w.Bytes + (at - w.Start), count);
    return true;
  }
  return ArchiveReadAt(at, out, count) == (int64_t)count;
}

// An end record and the central directory it was found to name: the
// records from DirectoryStart up to DirectoryEnd (the Zip64 end record, or
// the end record), local offsets counted from Shift. Repaired: found at its
// stored offset rather than where its size puts it, or behind a Zip64 end
// record that was not where the locator names it, or said to be on a disk
// of its own (a part of a split archive, though its directory is here).
struct EndRecord {
  int64_t Position;
  int64_t DirectoryStart, DirectoryEnd;
  int64_t Shift;
  bool Repaired;
};

struct Span {
  int64_t Start, End;
};

// The data descriptor behind a bit-3 entry's data: with or without its
// signature, 32-bit or Zip64 sizes; the form whose sizes are the central
// record's, else the one the local header suggests.
static int64_t DescriptorLength(int64_t at, bool zip64, const ZipCentralRecord& c) {
  uint8_t d[24] = {};
  int64_t got = ArchiveReadAt(at, d, sizeof d);
  if (got < 0) got = 0;
  bool signature = got >= 4 && ReadLe32(d) == kDescriptorSignature;
  const uint8_t* sizes = d + (signature ? 8 : 4);
  int64_t base = signature ? 16 : 12;
  bool narrow = got >= base && ReadLe32(sizes) == c.compressedSize && ReadLe32(sizes + 4) == c.uncompressedSize;
  bool wide = got >= base + 8 && ReadLe64(sizes) == c.compressedSize && ReadLe64(sizes + 8) == c.uncompressedSize;
  if (narrow && (!wide || !zip64)) return base;
  if (wide) return base + 8;
  return zip64 ? base + 8 : base;
}

// The bytes reading an entry takes, with the sizes the reader goes by: its
// local header and name, and its data with the data descriptor (none when
// it has no stored bytes: its extra block is never written anywhere). False
// when no local header stands there or the data runs past the end of the
// file (the entry then fails by itself, and nothing of it is read).
static bool EntrySpans(const ZipCentralRecord& c, Span* header, Span* body) {
  int64_t size = ArchiveSize();
  if (c.localHeaderOffset >= (uint64_t)(size - g_Sfx.Shift)) return false;
  int64_t at = (int64_t)c.localHeaderOffset + g_Sfx.Shift;
  uint8_t b[kZipLocalHeaderBytes];
  ZipLocalHeader h;
  if (at < 0 || ArchiveReadAt(at, b, sizeof b) != (int64_t)sizeof b ||
      ParseZipLocalHeader(b, sizeof b, &h) != ZIP_OK)
    return false;
  int64_t data = at + (int64_t)sizeof b + h.NameLength + h.ExtraLength;
  uint64_t compressed = h.CompressedSize, uncompressed = h.UncompressedSize;
  bool descriptor = (h.Flags & ZIPFLAG_DESCRIPTOR) != 0, zip64 = false;
  if (h.ExtraLength > 0 && (descriptor || compressed == kZip64Marker || uncompressed == kZip64Marker)) {
    uint8_t extra[kZipScratchBytes];
    uint32_t n = h.ExtraLength < kZipScratchBytes ? h.ExtraLength : kZipScratchBytes;
    if (ArchiveReadAt(at + (int64_t)sizeof b + h.NameLength, extra, n) != n) return false;
    zip64 = TakeLocalZip64(extra, n, &uncompressed, &compressed);
  }
  compressed = StoredSize(h.Flags, compressed, c);
  if (data > size || compressed > (uint64_t)(size - data)) return false;
  int64_t end = data + (int64_t)compressed;
  if (descriptor) {
    int64_t length = DescriptorLength(end, zip64, c);
    end = length < size - end ? end + length : size;
  }
  header->Start = at;
  header->End = at + (int64_t)sizeof b + h.NameLength;
  body->Start = data;
  body->End = end;
  return true;
}

// What a central directory names: whether its records fill it (up to its
// end, or to a Zip64 end record standing where they stop), the bytes it
// takes, and whether two of its entries share bytes or one shares the
// directory's (a zip bomb).
struct ArchiveExtent {
  bool Filled;
  bool Overlapping;
  int64_t Lowest, Highest;
};

// False when there is no memory to check the archive.
static bool MeasureArchive(const EndRecord& r, ArchiveExtent* x) {
  x->Filled = x->Overlapping = false;
  x->Lowest = r.DirectoryStart;
  x->Highest = r.Position + kEndRecordBytes;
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
    uint8_t s[4];
    if (g_Sfx.NextCentral > r.DirectoryStart && ArchiveReadAt(g_Sfx.NextCentral, s, 4) == 4 &&
        ReadLe32(s) == kZip64EndSignature)
      break;
    if (Aborted() || r.DirectoryEnd - g_Sfx.NextCentral < kCentralRecordBytes ||
        !ReadCentralRecord(extra, &extraLength) || g_Sfx.NextCentral > r.DirectoryEnd) {
      filled = false;
      break;
    }
    Span header, body;
    if (!EntrySpans(g_Sfx.Central, &header, &body)) continue;
    if (room - count < 2) {
      Span* more = nullptr;
      if (room <= SIZE_MAX / 2 / sizeof(Span)) more = (Span*)HeapReAlloc(heap, 0, spans, room * 2 * sizeof(Span));
      if (!more) {
        HeapFree(heap, 0, spans);
        return false;
      }
      spans = more;
      room *= 2;
    }
    spans[count++] = header;
    if (body.End > body.Start) spans[count++] = body;
    if (header.Start < x->Lowest) x->Lowest = header.Start;
    if (body.End > x->Highest) x->Highest = body.End;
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

// The Zip64 end record of the end record at position: where its locator
// names it (counted from the file, or from the zip behind a program), or
// right before the locator (moved: the locator is wrong). -1 when none
// stands there.
static int64_t FindZip64End(const Window& w, int64_t position, int64_t zipStart, uint8_t record[kZip64EndBytes],
                            bool* moved) {
  int64_t locator = position - kZip64LocatorBytes;
  uint8_t b[kZip64LocatorBytes];
  if (!ReadAt(w, locator, b, sizeof b) || ReadLe32(b) != kZip64LocatorSignature) return -1;
  uint64_t named = ReadLe64(b + 8);
  int64_t last = locator - kZip64EndBytes;
  uint64_t tries[3] = {named + (uint64_t)zipStart, named, (uint64_t)last};
  for (int i = 0; i < 3; i++) {
    if (last < 0 || tries[i] > (uint64_t)last) continue;
    *moved = i == 2;
    if (ReadAt(w, (int64_t)tries[i], record, kZip64EndBytes) && ReadLe32(record) == kZip64EndSignature)
      return (int64_t)tries[i];
  }
  return -1;
}

// Whether the zip begins with a local header. A zip found behind it, its
// offsets counting from somewhere further on, lies in that one's entry or
// comment; in an entry (the outer one's end record gone or damaged) none of
// its names is an entry of the archive.
static bool ZipInFront(const Window& w, int64_t zipStart) {
  uint8_t s[4];
  return ReadAt(w, zipStart, s, 4) && ReadLe32(s) == kZipLocalSignature;
}

// Whether the zip taking the bytes from start to end is the data of an
// entry of another one: a local header stands in front whose data begins
// exactly there and holds it whole (a stored zip, the outer archive's own
// end record gone or damaged).
static bool InsideAnEntry(const Window& w, int64_t start, int64_t end, int64_t zipStart) {
  const int64_t kReach = (int64_t)kZipLocalHeaderBytes + 2 * 0xFFFF;
  int64_t from = start - kReach > zipStart ? start - kReach : zipStart;
  if (from >= start || start - from > 0x7FFFFFFF) return false;
  uint32_t n = (uint32_t)(start - from);
  uint8_t* b = w.Bytes;
  bool owned = !(from >= w.Start && start <= w.Start + w.Length);
  if (owned) {
    b = (uint8_t*)HeapAlloc(GetProcessHeap(), 0, n);
    if (!b || ArchiveReadAt(from, b, n) != n) {
      if (b) HeapFree(GetProcessHeap(), 0, b);
      return false;
    }
  } else {
    b += from - w.Start;
  }
  bool inside = false;
  for (uint32_t at = 0; at + kZipLocalHeaderBytes <= n && !inside; at++) {
    if (b[at] != 0x50 || ReadLe32(b + at) != kZipLocalSignature) continue;
    inside = at + kZipLocalHeaderBytes + ReadLe16(b + at + 26) + ReadLe16(b + at + 28) == n &&
             ReadLe32(b + at + 18) >= (uint64_t)(end - start);
  }
  if (owned) HeapFree(GetProcessHeap(), 0, b);
  return inside;
}

// Finds the central directory of the end record at position as it says, or
// as its other fields put it when one is wrong: where its size puts it,
// then at its stored offset (from the file or from the zip behind a
// program), by the Zip64 values first and the 32-bit ones when those miss.
// An empty directory counts only when the comment reaches the end of the
// file: junk holding an end signature and zeros would pass for one. False
// when no directory is found or there is no memory to check one.
static bool LocateDirectory(const Window& w, int64_t position, int64_t zipStart, EndRecord* r, ArchiveExtent* x) {
  uint8_t b[kEndRecordBytes];
  if (!ReadAt(w, position, b, sizeof b)) return false;
  r->Position = position;
  uint8_t z[kZip64EndBytes];
  bool moved = false;
  int64_t zip64 = FindZip64End(w, position, zipStart, z, &moved);
  // The disk holding the directory counts for nothing; the number of this
  // disk the tools do not overlook (0xFFFF: the Zip64 end record's counts).
  uint16_t disk = ReadLe16(b + 4);
  bool otherDisk = (disk != 0 && !(zip64 >= 0 && disk == 0xFFFF)) || (zip64 >= 0 && ReadLe32(z + 16) != 0);
  uint8_t l[4];
  bool locator = ReadAt(w, position - kZip64LocatorBytes, l, 4) && ReadLe32(l) == kZip64LocatorSignature;
  struct Fields {
    uint64_t Count, Size, Offset;
    int64_t End;
  } sets[2];
  int n = 0;
  if (zip64 >= 0) sets[n++] = {ReadLe64(z + 32), ReadLe64(z + 40), ReadLe64(z + 48), zip64};
  if (ReadLe32(b + 16) != kZip64Marker && ReadLe32(b + 12) != kZip64Marker)
    sets[n++] = {ReadLe16(b + 10), ReadLe32(b + 12), ReadLe32(b + 16),
                 zip64 >= 0 ? zip64 : locator ? position - kZip64LocatorBytes : position};
  bool reachesEnd = position + kEndRecordBytes + ReadLe16(b + 20) == ArchiveSize();
  for (int i = 0; i < n; i++) {
    if (sets[i].Size == 0 && sets[i].Count == 0 && reachesEnd) {
      r->DirectoryStart = r->DirectoryEnd = sets[i].End;
      r->Shift = zipStart;
      r->Repaired = otherDisk;
      x->Filled = true;
      x->Overlapping = false;
      x->Lowest = sets[i].End;
      x->Highest = position + kEndRecordBytes;
      return true;
    }
  }
  // Each guess: the directory's start, and the shift of the stored offsets.
  struct Guess {
    int64_t Start, Shift;
    bool Repaired;
  } guesses[6];
  int count = 0;
  auto guess = [&](uint64_t start, int64_t end, int64_t shift, bool byOffset) {
    if (start >= (uint64_t)end || shift < 0) return;
    for (int k = 0; k < count; k++)
      if (guesses[k].Start == (int64_t)start && guesses[k].Shift == shift) return;
    guesses[count++] = {(int64_t)start, shift, byOffset || moved || otherDisk};
  };
  for (int i = 0; i < n; i++)
    if (sets[i].Size <= (uint64_t)sets[i].End && sets[i].Offset <= (uint64_t)sets[i].End)
      guess(sets[i].End - sets[i].Size, sets[i].End, sets[i].End - (int64_t)(sets[i].Size + sets[i].Offset), false);
  for (int i = 0; i < n; i++) {
    if (sets[i].Offset > (uint64_t)sets[i].End) continue;
    guess(sets[i].Offset + zipStart, sets[i].End, zipStart, true);
    guess(sets[i].Offset, sets[i].End, 0, true);
  }
  // Behind the local header of another zip, the stored offsets counting
  // from the file's start come first (see ZipInFront).
  uint8_t s[4];
  bool zipInFront = ZipInFront(w, zipStart);
  for (int round = 0; round < 2; round++) {
    for (int k = 0; k < count; k++) {
      if ((zipInFront && guesses[k].Shift > zipStart) != (round == 1) || !ReadAt(w, guesses[k].Start, s, 4) ||
          ReadLe32(s) != kCentralSignature)
        continue;
      r->DirectoryStart = guesses[k].Start;
      r->DirectoryEnd = zip64 >= 0 ? zip64 : locator ? position - kZip64LocatorBytes : position;
      r->Shift = guesses[k].Shift;
      r->Repaired = guesses[k].Repaired;
      if (!MeasureArchive(*r, x)) return false;
      if (x->Filled) return true;
    }
  }
  return false;
}

static bool EndSignatureAt(const Window& w, int64_t p) {
  const uint8_t* at = w.Bytes + (p - w.Start);
  return at[0] == 0x50 && ReadLe32(at) == kEndSignature;
}

// The end record nearest to the end of the file, whole, at lowest or
// behind it; -1 when there is none.
static int64_t FindEndOfCentralDir(const Window& w, int64_t lowest) {
  for (int64_t p = w.Start + w.Length - kEndRecordBytes; p >= lowest; p--)
    if (EndSignatureAt(w, p)) return p;
  return -1;
}

int64_t OpenZipArchive(int64_t fileSize, int64_t zipStart) {
  Refuse();
  g_Sfx.Shift = 0;
  if (zipStart < 0 || zipStart > fileSize) zipStart = 0;
  int64_t lowest = fileSize - SearchReach(fileSize);
  if (lowest < zipStart) lowest = zipStart;
  Window w;
  w.Start = lowest - kEndRecordBytes - kMaxCommentBytes > zipStart ? lowest - kEndRecordBytes - kMaxCommentBytes
                                                                  : zipStart;
  w.Length = fileSize - w.Start;
  if (w.Length < kEndRecordBytes) return Refuse();
  w.Bytes = (uint8_t*)HeapAlloc(GetProcessHeap(), 0, (size_t)w.Length);
  if (!w.Bytes) return Refuse();
  auto done = [&](int64_t result) {
    HeapFree(GetProcessHeap(), 0, w.Bytes);
    return result;
  };
  if (ArchiveReadAt(w.Start, w.Bytes, (uint32_t)w.Length) != w.Length) return done(Refuse());
  // The end record nearest to the end of the file is the archive's: when
  // its directory cannot be found, no earlier one in the file's data is.
  int64_t nearest = FindEndOfCentralDir(w, lowest);
  EndRecord chosen;
  ArchiveExtent extent;
  if (nearest < 0 || Aborted() || !LocateDirectory(w, nearest, zipStart, &chosen, &extent)) return done(Refuse());
  // An archive lying whole in an earlier end record's comment is that
  // comment's text: the earlier one is the archive, when its own offsets
  // count from where the zip begins (with other bytes in front, the tools
  // take neither).
  int looks = 0;
  bool inComment = false;
  for (bool outer = true; outer;) {
    outer = false;
    int64_t bottom = extent.Highest - kEndRecordBytes - kMaxCommentBytes;
    if (bottom < w.Start) bottom = w.Start;
    for (int64_t p = extent.Lowest - kEndRecordBytes; p >= bottom && !outer; p--) {
      if (!EndSignatureAt(w, p) || p + kEndRecordBytes + ReadLe16(w.Bytes + (p - w.Start) + 20) < extent.Highest)
        continue;
      if (++looks > kMaxOuterLooks || Aborted()) return done(Refuse());
      EndRecord r;
      ArchiveExtent x;
      if (LocateDirectory(w, p, zipStart, &r, &x) && x.Highest <= p + kEndRecordBytes &&
          (r.Shift == zipStart || r.Shift == 0)) {
        chosen = r;
        extent = x;
        outer = inComment = true;
      }
    }
  }
  // Entries that share bytes are refused before anything is written: each
  // would pass its CRC, and a few kilobytes would write terabytes.
  if (!extent.Filled || extent.Overlapping) return done(Refuse());
  if ((chosen.Shift > zipStart && ZipInFront(w, zipStart)) || InsideAnEntry(w, extent.Lowest, extent.Highest, zipStart))
    return done(Refuse());
  int64_t result = chosen.DirectoryStart;
  if (result <= 0 || result > fileSize) return done(Refuse());
  g_Sfx.Shift = chosen.Shift;
  g_Sfx.NextCentral = result;
  g_Sfx.CentralStart = result;
  g_Sfx.CentralEnd = chosen.DirectoryEnd;
  g_Sfx.DirectoryRepaired = chosen.Repaired;
  g_Sfx.LocalNamesMustMatch = inComment;
  ArchiveSeek(0);
  return done(result);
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

// Whether the local header says what the central record says of the entry:
// its method, its encryption, its disk and, unless a data descriptor
// follows the data, its CRC and sizes. Where they differ nothing tells
// which one is right, and the entry fails.
static bool LocalAgrees(const ZipLocalHeader& h, const ZipEntry& local, const ZipCentralRecord& c) {
  if (h.Method != c.method || c.diskStart != 0 || ((h.Flags ^ c.flags) & (ZIPFLAG_ENCRYPTED | ZIPFLAG_STRONG)))
    return false;
  if (h.Flags & ZIPFLAG_DESCRIPTOR) return true;
  return local.compressedSize == c.compressedSize && local.uncompressedSize == c.uncompressedSize &&
         (local.crc32 == c.crc32 || c.crc32 == 0);
}

// Whether the local header at header holds the central record's name.
static bool SameLocalName(const ZipLocalHeader& h, int64_t header) {
  if (h.NameLength != g_Sfx.Central.nameLength || h.NameLength >= kZipRawNameBytes) return false;
  char name[kZipRawNameBytes];
  return ArchiveReadAt(header + (int64_t)kZipLocalHeaderBytes, name, h.NameLength) == h.NameLength &&
         memcmp(name, g_Sfx.CentralName, h.NameLength) == 0;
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
  uint8_t b[kZipLocalHeaderBytes];
  ZipLocalHeader h;
  if (offset >= (uint64_t)room || !ArchiveSeek((int64_t)offset + g_Sfx.Shift) || ArchiveRead(b, sizeof b) != sizeof b ||
      ParseZipLocalHeader(b, sizeof b, &h) != ZIP_OK || !ArchiveSeek((int64_t)offset + g_Sfx.Shift + 4))
    return DamagedEntry(entry);
  int read = ReadLocalHeader(entry, scratch);
  if (Aborted()) return 0;
  if (!read || !LocalAgrees(h, *entry, c) ||
      (g_Sfx.LocalNamesMustMatch && !SameLocalName(h, (int64_t)offset + g_Sfx.Shift)))
    return DamagedEntry(entry);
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
  TakeCentralName(entry);
  if (entry->rawName[0] && centralExtraLength > 0) ParseExtraFields(entry, centralExtra, centralExtraLength, 0);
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
        // Only the central record names a file.
        if (!local && !entry->wideName[0] && size >= 5 && f[0] <= 1 &&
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
