/*
 * Finds and unpacks the members of a zipped skin whose archive sits whole in a process-heap block.
 * The open and close calls take over or free that block together with the folder prefix.
 * FindZipEntryIn walks the local headers from offset 0. When it searches for skin.xml, it records
 * the folder holding it, and later lookups of images put that folder in front of their names.
 * ExtractZipEntryFrom unpacks a found member into a fresh block.
 */
#include "render/skinzip.h"

#include "state.h"

static void FreePrefix(SkinArchive* a) {
  if (a->Prefix) HeapFree(GetProcessHeap(), 0, a->Prefix);
  a->Prefix = nullptr;
}

// Closing first frees the previous block and prefix. With null data the length becomes 0.
void OpenSkinArchiveIn(SkinArchive* a, BYTE* data, DWORD length) {
  CloseSkinArchiveIn(a);
  a->Data = data;
  a->Length = data ? length : 0;
}

void CloseSkinArchiveIn(SkinArchive* a) {
  if (a->Data) HeapFree(GetProcessHeap(), 0, a->Data);
  a->Data = nullptr;
  a->Length = 0;
  FreePrefix(a);
}

void CloseSkinArchive() { CloseSkinArchiveIn(&g_App.SkinZip); }

static int AsciiLower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

static int EqualNoCase(const BYTE* a, size_t an, const char* b, size_t bn) {
  if (an != bn) return 0;
  for (size_t i = 0; i < an; i++)
    if (AsciiLower(a[i]) != AsciiLower((BYTE)b[i])) return 0;
  return 1;
}

// Offset of the part behind the last '/' of a member name.
static size_t TailStart(const BYTE* name, size_t n) {
  size_t tail = 0;
  for (size_t i = 0; i < n; i++)
    if (name[i] == '/') tail = i + 1;
  return tail;
}

// The new block is allocated before the old prefix is freed, so a failed allocation keeps the old
// prefix. The caller keeps n under kZipPrefixBytes, and the zeroed block supplies the terminator.
static int SetPrefix(SkinArchive* a, const BYTE* name, size_t n) {
  char* block = (char*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kZipPrefixBytes);
  if (!block) return 0;
  FreePrefix(a);
  memcpy(block, name, n);
  a->Prefix = block;
  return 1;
}

int FindZipEntry(const wchar_t* name, ZipLocalHeader* header, int findSkinXml) {
  return FindZipEntryIn(&g_App.SkinZip, name, header, findSkinXml);
}

int FindZipEntryIn(SkinArchive* archive, const wchar_t* name, ZipLocalHeader* header, int findSkinXml) {
  const SkinArchive& a = *archive;
  if (!a.Data || !name || !header) return 0;
  char wanted[kZipPrefixBytes];
  int used = 0;
  // A skin.xml search ignores any earlier prefix, since it sets a new one.
  if (!findSkinXml && a.Prefix) {
    used = lstrlenA(a.Prefix);
    if (used >= kZipPrefixBytes) return 0;
    memcpy(wanted, a.Prefix, used);
  }
  int n = WideCharToMultiByte(CP_ACP, 0, name, -1, wanted + used, kZipPrefixBytes - used, nullptr, nullptr);
  if (n <= 0) return 0;
  // n counts the terminator. With prefix "blue/" and name "bg.png", used is 5, n is 7 and
  // wantedLength is 11.
  size_t wantedLength = used + n - 1;

  ZipLocalHeader h;
  for (uint64_t at = 0; ReadZipLocalHeader(a.Data, a.Length, at, &h) == ZIP_OK; at = h.Next) {
    size_t length = h.NameLength;
    if (length >= kZipPrefixBytes || !IsSafeZipName(h.Name, length)) continue;
    // For "blue/skin.xml", tail is 5, so only "skin.xml" is compared and "blue/" becomes the
    // prefix.
    size_t tail = findSkinXml ? TailStart(h.Name, length) : 0;
    if (!EqualNoCase(h.Name + tail, length - tail, wanted, wantedLength)) continue;
    if (findSkinXml && tail > 0 && !SetPrefix(archive, h.Name, tail)) return 0;
    *header = h;
    return 1;
  }
  return 0;
}

DWORD ExtractZipEntry(const ZipLocalHeader* header, BYTE** buffer) {
  return ExtractZipEntryFrom(&g_App.SkinZip, header, buffer);
}

DWORD ExtractZipEntryFrom(const SkinArchive* archive, const ZipLocalHeader* header, BYTE** buffer) {
  *buffer = nullptr;
  const SkinArchive& a = *archive;
  if (!a.Data || !header) return 0;
  // Read the header again from the open archive: the caller's copy may come
  // from an archive that is gone.
  ZipLocalHeader h;
  if (ReadZipLocalHeader(a.Data, a.Length, header->Offset, &h) != ZIP_OK) return 0;
  if (h.Method != ZIPMETHOD_STORED && h.Method != ZIPMETHOD_DEFLATE) return 0;
  if (CheckZipMemberSize(h, kMaxSkinMemberBytes) != ZIP_OK || h.UncompressedSize == 0) return 0;
  DWORD size = (DWORD)h.UncompressedSize;
  // The size is capped at kMaxSkinMemberBytes, so adding 2 cannot overflow. The two zeroed bytes
  // end the text as UTF-16.
  BYTE* out = (BYTE*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (SIZE_T)size + 2);
  if (!out) return 0;
  if (UnpackZipMember(h, out) != ZIP_OK) {
    HeapFree(GetProcessHeap(), 0, out);
    return 0;
  }
  *buffer = out;
  return size;
}
