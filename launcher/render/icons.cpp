/*
 * Loads icons at a wanted pixel size from .ico files and from the icon group resources of modules,
 * and checks icon image resources (DIB or PNG) before the system builds icons from them. It also
 * turns such images into premultiplied pixels and writes an HICON back out as an image resource.
 * For a module, LoadIconFromModule tries ExtractIconExW first, then loads the file as data and
 * finds a group by id or by position through FindGroup. The system then picks an image with
 * LookupIconIdFromDirectoryEx, and IconFromImage builds it once CheckIconImage passes it. An .ico
 * file goes through ReadWholeFile, ReadIcoDirectory, which keeps only entries whose image passes
 * CheckIconImage, and SelectIcoEntry. SerializeIcon writes the layout CheckIconImage measures:
 * header, colour table, colour rows, mask rows.
 */
#include "render/icons.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <string.h>

#include "render/draw.h"
#include "store/paths.h"

// The eight bytes every PNG file begins with; an image resource that starts with them is a PNG,
// not a DIB.
static const BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Largest width, and half the largest biHeight, of a DIB icon image, and the largest side
// SerializeIcon keeps.
const int kMaxIconSide = 1024;
const DWORD kMaxIcoFileBytes = 64u << 20;
const DWORD kReadChunk = 64u << 10;

// Returns 0 with *block null when the file cannot be opened, is empty, is maxBytes or larger, no
// block can be had, or fewer bytes arrive than its size; only a complete read reaches the caller,
// who frees it on heap.
DWORD ReadWholeFile(const wchar_t* path, HANDLE heap, BYTE** block, DWORD maxBytes) {
  *block = nullptr;
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size;
  DWORD got = 0;
  if (GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart < (LONGLONG)maxBytes) {
    DWORD n = (DWORD)size.QuadPart;
    // The two extra bytes hold zeros that end the data as a char or wchar_t string.
    BYTE* data = (BYTE*)HeapAlloc(heap, 0, (SIZE_T)n + 2);
    if (data) {
      // Moderate reads: one read of many megabytes is far slower under Wine.
      DWORD at = 0, read = 0;
      // Each read asks for the smaller of what is left and kReadChunk: a 150 KiB file takes reads
      // of 64, 64 and 22 KiB. A failed or empty read ends the loop with at short of n.
      while (at < n && ReadFile(f, data + at, n - at < kReadChunk ? n - at : kReadChunk, &read, nullptr) && read)
        at += read;
      if (at == n) {
        data[n] = data[n + 1] = 0;
        *block = data;
        got = n;
      } else {
        HeapFree(heap, 0, data);
      }
    }
  }
  CloseHandle(f);
  return got;
}

// path is changed in place: surrounding quotes are removed. ExpandFullPath gives a process-heap
// block. ExtractIconExW with index -1 and no outputs returns the icon count.
int ExtractItemIcon(wchar_t* path) {
  if (!path || !*path) return 0;
  PathUnquoteSpacesW(path);
  wchar_t* full = ExpandFullPath(path);
  if (!full) return 0;
  int count = (int)ExtractIconExW(full, -1, nullptr, nullptr, 0);
  // Some systems count no icons in a plain .ico file.
  if (count <= 0 && !wcscmp(PathFindExtensionW(full), L".ico")) count = 1;
  HeapFree(GetProcessHeap(), 0, full);
  return count;
}

// ---------------------------------------------------------------------------
// Image resources

static int IsPng(const BYTE* bits, DWORD length) {
  return length >= sizeof kPngSignature && !memcmp(bits, kPngSignature, sizeof kPngSignature);
}

// A PNG passes only outside exact mode and needs its 8-byte signature plus the 25-byte IHDR chunk
// (length, type, 13 data bytes, CRC); its pixels are not checked.
int CheckIconImage(const BYTE* bits, DWORD length, int exact) {
  if (!bits) return 0;
  if (IsPng(bits, length)) return !exact && length >= 8 + 25;  // signature and IHDR
  BITMAPINFOHEADER h;
  if (length < sizeof h) return 0;
  memcpy(&h, bits, sizeof h);
  if (h.biSize < sizeof h || h.biSize > length || (exact && h.biSize != sizeof h)) return 0;
  // biHeight counts colour and mask rows together, so it runs from 2 to twice kMaxIconSide; a
  // negative (top-down) height is refused.
  if (h.biWidth < 1 || h.biWidth > kMaxIconSide || h.biHeight < 2 || h.biHeight > 2 * kMaxIconSide) return 0;
  if (h.biPlanes != 1 || (exact && (h.biHeight & 1))) return 0;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  ULONGLONG masks = 0;
  // Bit masks are allowed only outside exact mode at 16 or 32 bits; 12 mask bytes follow a 40-byte
  // header, while a longer header holds them within biSize.
  if (h.biCompression == BI_BITFIELDS && !exact && (bpp == 16 || bpp == 32)) {
    if (h.biSize == sizeof h) masks = 12;
  } else if (h.biCompression != BI_RGB) {
    return 0;
  }
  ULONGLONG table;
  // Up to 8 bits, a biClrUsed of 0 means the full 2^bpp table, and exact mode insists on the full
  // table; above 8 bits a table is optional and exact mode allows none.
  if (bpp <= 8) {
    ULONGLONG full = 1ull << bpp;
    if (h.biClrUsed > full || (exact && h.biClrUsed && h.biClrUsed != full)) return 0;
    table = exact || !h.biClrUsed ? full : h.biClrUsed;
  } else {
    if (h.biClrUsed > 256 || (exact && h.biClrUsed)) return 0;
    table = h.biClrUsed;
  }
  ULONGLONG w = (ULONGLONG)h.biWidth, rows = (ULONGLONG)h.biHeight / 2;
  // Rows are padded to 4 bytes. For 32x32 at 4 bits (biHeight 64, 16 colours): colour 16 × 32 =
  // 512, mask 4 × 32 = 128, so needed = 40 + 64 + 512 + 128 = 744.
  ULONGLONG colour = ((w * bpp + 31) / 32) * 4 * rows;
  ULONGLONG mask = ((w + 31) / 32) * 4 * rows;
  ULONGLONG needed = h.biSize + masks + table * 4 + colour + mask;
  // Exact mode wants no spare bytes and a biSizeImage counting the colour bits alone; otherwise
  // trailing bytes are allowed.
  if (exact) return needed == length && h.biSizeImage == colour;
  return needed <= length;
}

// bits must have passed CheckIconImage. For a PNG, width and height stay 0, so
// CreateIconFromResourceEx (without LR_DEFAULTSIZE) takes the image's own size; 0x30000 is the
// format version that function takes.
HICON IconFromImage(const BYTE* bits, DWORD length) {
  int width = 0, height = 0, bpp = 32;
  if (!IsPng(bits, length)) {
    BITMAPINFOHEADER h;
    memcpy(&h, bits, sizeof h);
    width = h.biWidth;
    height = h.biHeight / 2;
    bpp = h.biBitCount;
  }
  HICON icon = CreateIconFromResourceEx((PBYTE)bits, length, TRUE, 0x30000, width, height, LR_DEFAULTCOLOR);
  if (!icon && bpp != 16) icon = CreateIconFromResource((PBYTE)bits, length, TRUE, 0x30000);
  return icon;
}

// Sizes come only from a DIB that passes exact mode; the height is the colour part, half of
// biHeight.
int IconImageSize(const BYTE* bits, DWORD length, int* width, int* height) {
  if (!CheckIconImage(bits, length, 1)) return 0;
  BITMAPINFOHEADER h;
  memcpy(&h, bits, sizeof h);
  *width = h.biWidth;
  *height = h.biHeight / 2;
  return 1;
}

// Widens a 5-bit channel by repeating its top bits below: 31 gives 248 | 7 = 255, 16 gives 128 | 4
// = 132.
static BYTE Expand5(DWORD v) { return static_cast<BYTE>((v << 3) | (v >> 2)); }

// Exact mode fixes the layout: header, full table (8 bits or fewer), colour rows, mask rows, each
// padded to 4 bytes and bottom-up. out must hold h rows of stride pixels. The first pass writes
// plain colours; the second picks alpha and premultiplies.
int IconImagePixels(const BYTE* bits, DWORD length, DWORD* out, int stride) {
  int w, h;
  if (!out || !IconImageSize(bits, length, &w, &h) || stride < w) return 0;
  BITMAPINFOHEADER hd;
  memcpy(&hd, bits, sizeof hd);
  int bpp = hd.biBitCount;
  DWORD colours = bpp <= 8 ? 1u << bpp : 0;
  const BYTE* table = bits + hd.biSize;
  const BYTE* xorBits = table + colours * 4;
  size_t xorStride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4, maskStride = (static_cast<size_t>(w) + 31) / 32 * 4;
  const BYTE* maskBits = xorBits + xorStride * h;
  bool alpha = false;
  // Rows are stored bottom-up.
  for (int y = 0; y < h; y++) {
    const BYTE* row = xorBits + xorStride * (h - 1 - y);
    DWORD* dst = out + static_cast<size_t>(stride) * y;
    for (int x = 0; x < w; x++) {
      DWORD c;
      if (bpp == 32) {
        memcpy(&c, row + x * 4, 4);
        // One nonzero alpha byte anywhere makes the second pass use alpha bytes instead of the
        // mask.
        alpha |= (c >> 24) != 0;
      } else if (bpp == 24) {
        const BYTE* p = row + x * 3;
        c = p[0] | (p[1] << 8) | (static_cast<DWORD>(p[2]) << 16);
      } else if (bpp == 16) {
        DWORD v = row[x * 2] | (row[x * 2 + 1] << 8);
        // Exact mode forbids bit masks, so 16-bit pixels are 5-5-5 with blue lowest.
        c = Expand5(v & 31) | (Expand5((v >> 5) & 31) << 8) | (static_cast<DWORD>(Expand5((v >> 10) & 31)) << 16);
      } else {
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 reads byte 1 with shift 8
        // - 4 × 2 = 0, its low nibble.
        int perByte = 8 / bpp, shift = 8 - bpp * (x % perByte + 1);
        DWORD index = (row[x / perByte] >> shift) & ((1u << bpp) - 1);
        memcpy(&c, table + index * 4, 4);
        // Palette entries are blue, green, red, reserved; dropping the reserved byte leaves
        // 0x00RRGGBB.
        c &= 0xFFFFFF;
      }
      dst[x] = c;
    }
  }
  for (int y = 0; y < h; y++) {
    const BYTE* mask = maskBits + maskStride * (h - 1 - y);
    DWORD* dst = out + static_cast<size_t>(stride) * y;
    for (int x = 0; x < w; x++) {
      DWORD c = dst[x], a;
      if (alpha) {
        a = c >> 24;
      } else {
        // A set mask bit lets the screen show through, giving alpha 0.
        a = (mask[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      }
      // Rounded as the system premultiplies an icon's pixels.
      DWORD r = (((c >> 16) & 0xFF) * a + 127) / 255, g = (((c >> 8) & 0xFF) * a + 127) / 255,
            b = ((c & 0xFF) * a + 127) / 255;
      // For r = 200 and a = 128: (25600 + 127) / 255 = 100.
      dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// .ico files

int ReadIcoDirectory(const BYTE* data, size_t size, IcoEntry* out, int max) {
  // Needs reserved 0, type 1 and a nonzero count, and room for every 16-byte entry; out must hold
  // max entries, and positions in out need not match the file's.
  if (!data || size < 6) return -1;
  WORD head[3];
  memcpy(head, data, sizeof head);
  if (head[0] != 0 || head[1] != 1 || head[2] == 0) return -1;
  if (6 + 16 * (size_t)head[2] > size) return -1;
  int n = 0;
  for (int i = 0; i < head[2] && n < max; i++) {
    const BYTE* e = data + 6 + 16 * i;
    DWORD bytes, offset;
    memcpy(&bytes, e + 8, 4);
    memcpy(&offset, e + 12, 4);
    // offset is checked against size before size - offset is taken, so the subtraction cannot
    // wrap.
    if (offset > size || bytes > size - offset || !CheckIconImage(data + offset, bytes, 0)) continue;
    IcoEntry& o = out[n++];
    o.Width = e[0] ? e[0] : 256;
    o.Height = e[1] ? e[1] : 256;
    WORD dirBits;
    memcpy(&dirBits, e + 6, 2);
    o.BitCount = dirBits;
    if (!IsPng(data + offset, bytes)) {
      WORD imageBits;
      // For a DIB, biBitCount (14 bytes into the image) replaces the directory's bit count; a PNG
      // with a count of 0 is taken as 32.
      memcpy(&imageBits, data + offset + 14, 2);
      o.BitCount = imageBits;
    } else if (!o.BitCount) {
      o.BitCount = 32;
    }
    o.Bytes = bytes;
    o.Offset = offset;
  }
  return n;
}

// An entry of exactly a by a at screenBits wins at once. Otherwise a later entry replaces best
// when it is larger than a yet smaller in both sides than best; fits within a while best does not,
// or is larger in both sides than a fitting best; or has best's size and more bits, below
// screenBits or 32 on a 24-bit screen.
int SelectIcoEntry(const IcoEntry* entries, int count, int a, int screenBits) {
  if (count <= 0) return -1;
  int best = 0;
  for (int i = 0; i < count; i++) {
    const IcoEntry& e = entries[i];
    if (e.Width == a && e.Height == a && e.BitCount == screenBits) return i;
    if (i == 0) continue;
    const IcoEntry& b = entries[best];
    bool larger = e.Width > a || e.Height > a;
    bool bestLarger = b.Width > a || b.Height > a;
    // For a = 32 with 48x48, 16x16 and 32x32 at 8 bits on a 32-bit screen: 16x16 replaces the
    // oversized 48x48, then 32x32 replaces it, so 2 is returned.
    if ((larger && e.Width < b.Width && e.Height < b.Height) ||
        (!larger && (bestLarger || (e.Width > b.Width && e.Height > b.Height))) ||
        (e.Width == b.Width && e.Height == b.Height && e.BitCount > b.BitCount &&
         (e.BitCount < screenBits || (screenBits == 24 && e.BitCount == 32))))
      best = i;
  }
  return best;
}

static int ScreenBits() {
  // Bits per pixel times planes; 32 when no screen DC can be had.
  HDC dc = GetDC(nullptr);
  int bits = dc ? GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) : 32;
  if (dc) ReleaseDC(nullptr, dc);
  return bits;
}

HICON LoadIcoFile(const wchar_t* file, int size) {
  HANDLE heap = GetProcessHeap();
  BYTE* data;
  DWORD n = ReadWholeFile(file, heap, &data, kMaxIcoFileBytes);
  if (!n) return nullptr;
  HICON icon = nullptr;
  // The directory count is a WORD, so 65535 entries hold any directory. A bad header gives count
  // -1 and SelectIcoEntry then returns -1.
  IcoEntry* entries = (IcoEntry*)HeapAlloc(heap, 0, 65535 * sizeof(IcoEntry));
  if (entries) {
    int count = ReadIcoDirectory(data, n, entries, 65535);
    int pick = SelectIcoEntry(entries, count, size, ScreenBits());
    if (pick >= 0) icon = IconFromImage(data + entries[pick].Offset, entries[pick].Bytes);
    HeapFree(heap, 0, entries);
  }
  HeapFree(heap, 0, data);
  return icon;
}

// ---------------------------------------------------------------------------
// Modules

struct GroupSearch {
  // Zero-based position, in enumeration order, of the group wanted.
  int Wanted;
  int Seen;
  // Stays null when there are too few groups or the copy fails.
  LPWSTR Name;  // an id, or a heap copy of the name
};

// TRUE moves on to the next group; FALSE ends the enumeration at the wanted one. A string name is
// copied because it is used after the enumeration ends.
static BOOL CALLBACK FindGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  GroupSearch* s = (GroupSearch*)param;
  if (s->Seen++ < s->Wanted) return TRUE;
  if (IS_INTRESOURCE(name)) {
    s->Name = name;
  } else {
    size_t n = wcslen(name);
    s->Name = (LPWSTR)HeapAlloc(GetProcessHeap(), 0, (n + 1) * sizeof(wchar_t));
    if (s->Name) memcpy(s->Name, name, (n + 1) * sizeof(wchar_t));
  }
  return FALSE;
}

// With 3 entries the directory must hold 6 + 3 × 14 = 48 bytes. The id picked for size names an
// RT_ICON resource of the same module, checked with CheckIconImage before IconFromImage.
static HICON IconFromGroup(HMODULE module, LPCWSTR group, int size) {
  HRSRC found = FindResourceW(module, group, RT_GROUP_ICON);
  if (!found) return nullptr;
  DWORD bytes = SizeofResource(module, found);
  HGLOBAL loaded = LoadResource(module, found);
  const BYTE* dir = loaded ? (const BYTE*)LockResource(loaded) : nullptr;
  if (!dir || bytes < 6) return nullptr;
  WORD count;
  memcpy(&count, dir + 4, 2);
  // A group entry is 14 bytes; the lookup trusts the count.
  if (!count || 6 + 14 * (DWORD)count > bytes) return nullptr;
  int id = LookupIconIdFromDirectoryEx((PBYTE)dir, TRUE, size, size, LR_DEFAULTCOLOR);
  if (!id) return nullptr;
  HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
  if (!image) return nullptr;
  DWORD length = SizeofResource(module, image);
  HGLOBAL imageData = LoadResource(module, image);
  const BYTE* bits = imageData ? (const BYTE*)LockResource(imageData) : nullptr;
  if (!bits || !CheckIconImage(bits, length, 0)) return nullptr;
  return IconFromImage(bits, length);
}

// Sizes 16 and 32 first go to ExtractIconExW. A non-.ico file (any case) is loaded only as data:
// index -101 means group 101, while index 2 is the third group enumerated. Last, ExtractIconExW is
// tried again, taking the large icon above 16.
HICON LoadIconFromModule(const wchar_t* file, int index, int size) {
  if (!file || !*file) return nullptr;
  HICON icon = nullptr;
  if (size == 16 || size == 32) {
    if (ExtractIconExW(file, index, size == 32 ? &icon : nullptr, size == 16 ? &icon : nullptr, 1) && icon)
      return icon;
    icon = nullptr;
  }
  const wchar_t* ext = PathFindExtensionW(file);
  if (_wcsicmp(ext, L".ico")) {
    HMODULE module = LoadLibraryExW(
        file, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_AS_DATAFILE | DONT_RESOLVE_DLL_REFERENCES);
    if (module) {
      if (index < 0) {
        icon = IconFromGroup(module, MAKEINTRESOURCEW(-index), size);
      } else {
        GroupSearch s = {index, 0, nullptr};
        EnumResourceNamesW(module, RT_GROUP_ICON, FindGroup, (LONG_PTR)&s);
        if (s.Name) {
          icon = IconFromGroup(module, s.Name, size);
          if (!IS_INTRESOURCE(s.Name)) HeapFree(GetProcessHeap(), 0, s.Name);
        }
      }
      // The module is freed only after the icon is built from its resource bytes.
      FreeLibrary(module);
    }
  } else {
    icon = LoadIcoFile(file, size);
  }
  if (!icon) {
    HICON got = nullptr;
    if (ExtractIconExW(file, index, size > 16 ? &got : nullptr, size > 16 ? nullptr : &got, 1) && got) icon = got;
  }
  return icon;
}

// ---------------------------------------------------------------------------
// Serialising

struct DibInfo {
  // Room for 256 colours follows, so GetDIBits can write a table for up to 8 bits into the pair
  // read as a BITMAPINFO.
  BITMAPINFOHEADER Header;
  RGBQUAD Colors[256];
};

// Width 17 at 24 bits gives (408 + 31) / 32 × 4 = 52 bytes.
static ULONGLONG RowBytes(LONG width, int bpp) { return (((ULONGLONG)width * bpp + 31) / 32) * 4; }

// Returns 1 with *image (heap, caller frees) and *length set; 0 or -1 leave them null and 0. The
// bitmaps GetIconInfo returns are deleted on every path.
int SerializeIcon(HICON icon, HANDLE heap, BYTE** image, DWORD* length) {
  *image = nullptr;
  *length = 0;
  ICONINFO ii;
  if (!icon || !GetIconInfo(icon, &ii)) return 0;
  int ok = 0;
  HDC dc = GetDC(nullptr);
  BITMAP colourBm, maskBm;
  // An icon without a colour bitmap (monochrome) is not kept.
  if (dc && ii.hbmColor && GetObjectW(ii.hbmColor, sizeof colourBm, &colourBm) &&
      GetObjectW(ii.hbmMask, sizeof maskBm, &maskBm)) {
    LONG w = colourBm.bmWidth, h = colourBm.bmHeight;
    DibInfo bi = {};
    bi.Header.biSize = sizeof bi.Header;
    // With no bits and no lines, GetDIBits only fills the header with the colour bitmap's format.
    GetDIBits(dc, ii.hbmColor, 0, 0, nullptr, (BITMAPINFO*)&bi, DIB_RGB_COLORS);
    int bpp = bi.Header.biBitCount;
    // Depths above 8 become 24 if 24, else 32, so 16 becomes 32; a depth still outside the list,
    // such as 0 after a failed query, becomes 32.
    if (bpp == 16 || bpp > 8) bpp = bpp == 24 ? 24 : 32;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) bpp = 32;
    int table = bpp <= 8 ? 1 << bpp : 0;
    // For 32x32 at 32 bits: 4096 colour bytes, 128 mask bytes and a 40-byte header give 4264.
    ULONGLONG colourBytes = RowBytes(w, bpp) * h;
    ULONGLONG maskBytes = RowBytes(w, 1) * h;
    ULONGLONG headerBytes = sizeof(BITMAPINFOHEADER) + 4ull * table;
    ULONGLONG total = headerBytes + colourBytes + maskBytes;
    // The mask must be as wide as the colour bitmap; an unusable icon leaves ok at 0, a failed
    // allocation sets -1.
    bool usable = w > 0 && h > 0 && w <= kMaxIconSide && h <= kMaxIconSide && maskBm.bmWidth == w;
    BYTE* out = usable ? (BYTE*)HeapAlloc(heap, HEAP_ZERO_MEMORY, (SIZE_T)total) : nullptr;
    if (usable && !out) ok = -1;
    if (out) {
      // Mask: 1 bit per pixel, white (1) where the screen shows through.
      DibInfo mi = {};
      mi.Header = DibHeader(w, h, 1);
      int maskRows = GetDIBits(dc, ii.hbmMask, 0, h, out + headerBytes + colourBytes, (BITMAPINFO*)&mi, DIB_RGB_COLORS);
      memset(&bi, 0, sizeof bi);
      bi.Header = DibHeader(w, h, (WORD)bpp);
      // This read also fills bi.Colors; as Colors follows Header, copying headerBytes writes
      // header and table together.
      int colourRows = GetDIBits(dc, ii.hbmColor, 0, h, out + headerBytes, (BITMAPINFO*)&bi, DIB_RGB_COLORS);
      if (maskRows == h && colourRows == h) {
        // biHeight counts colour and mask rows, biSizeImage the colour bytes alone, and biClrUsed
        // 0 stands for the full table.
        bi.Header.biHeight = 2 * h;
        bi.Header.biCompression = BI_RGB;
        bi.Header.biSizeImage = (DWORD)colourBytes;
        bi.Header.biClrUsed = bi.Header.biClrImportant = 0;
        memcpy(out, &bi, (size_t)headerBytes);
        *image = out;
        *length = (DWORD)total;
        ok = 1;
      } else {
        HeapFree(heap, 0, out);
      }
    }
  }
  if (dc) ReleaseDC(nullptr, dc);
  // hbmColor is null for a monochrome icon.
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return ok;
}
