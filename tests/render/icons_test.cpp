// Icon images: serialising, checking image resources, .ico directories and
// the choice of an .ico entry.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "render/icon_fixture.h"
#include "render/draw.h"
#include "render/icons.h"
#include "state.h"
#include "support/canvas.h"
#include "support/test_support.h"

namespace {

// The header of a square icon image resource.
std::string Header(int side, int bpp) {
  BITMAPINFOHEADER h = {};
  h.biSize = 40;
  h.biWidth = side;
  // An icon image resource's height counts the colour rows and the AND-mask rows together, so a
  // square image of side 16 says 32.
  h.biHeight = side * 2;
  h.biPlanes = 1;
  h.biBitCount = (WORD)bpp;
  // Only the colour bits are counted, each row rounded up to whole DWORDs: side 16 at 1 bit gives
  // ((16 + 31) / 32) * 4 = 4 bytes a row, 64 in all, and the mask is left out.
  h.biSizeImage = ((side * bpp + 31) / 32) * 4 * side;
  return std::string((const char*)&h, sizeof h);
}

// One icon image resource: header, colour table, colour bits, mask.
std::string Image(int side, int bpp, DWORD fill = 0xFF336699) {
  int stride = ((side * bpp + 31) / 32) * 4;
  std::string s = Header(side, bpp);
  // At 8 bits or fewer a full colour table of 2^bpp four-byte entries follows the header (4u <<
  // bpp): 1024 bytes at 8 bits, 8 bytes at 1 bit.
  if (bpp <= 8) s.append(4u << bpp, '\x40');
  // The colour bits are filled four bytes at a time; stride * side is always a multiple of 4, so
  // no partial fill value is written.
  for (int i = 0; i < stride * side; i += 4) s.append((const char*)&fill, 4);
  // The 1-bit AND mask has its rows rounded to DWORDs too, and it is all zero, so every pixel is
  // shown.
  s.append(((side + 31) / 32) * 4 * side, '\0');
  return s;
}

// One .ico directory entry to build: W and H go into one-byte fields, so 256 is written as 0; a
// nonzero Offset or Bytes overrides what the entry claims, which lets a test build damaged
// directories.
struct Entry {
  int W, H, Bpp;
  std::string Bits;
  DWORD Offset = 0;  // 0: where the image is placed
  DWORD Bytes = 0;   // 0: the image's length
};

// Builds an .ico file from a 6-byte header (reserved 0, type 1, count), then 16 directory bytes
// per entry, then the images in entry order; a nonzero count replaces the real number so the
// header can claim entries that are not there.
std::string Ico(std::vector<Entry> entries, WORD count = 0) {
  std::string dir, images;
  WORD head[3] = {0, 1, count ? count : (WORD)entries.size()};
  dir.append((const char*)head, 6);
  // The first image starts right after the directory: with two entries it starts at 6 + 2 * 16 =
  // 38.
  DWORD at = 6 + 16 * (DWORD)entries.size();
  for (Entry& e : entries) {
    // The entry layout is width, height, colour count, reserved, a two-byte plane count of 1, a
    // two-byte bit count, then the byte count and offset copied in below.
    BYTE d[16] = {(BYTE)(e.W & 0xFF), (BYTE)(e.H & 0xFF), 0, 0, 1, 0, (BYTE)e.Bpp, 0};
    // By default the byte count is the image's own length, and the offset is the running position
    // just past the images already appended.
    DWORD bytes = e.Bytes ? e.Bytes : (DWORD)e.Bits.size(), offset = e.Offset ? e.Offset : at + (DWORD)images.size();
    memcpy(d + 8, &bytes, 4);
    memcpy(d + 12, &offset, 4);
    dir.append((const char*)d, 16);
    images += e.Bits;
  }
  return dir + images;
}

TEST(Icons, SerialisedIconRoundTripsPixelEqual) {
  for (int side : {16, 24, 32, 48, 256}) {
    HICON icon = MakeTestIcon(side, side * 7u);
    ASSERT_NE(nullptr, icon);
    BYTE* image;
    DWORD length;
    ASSERT_EQ(1, SerializeIcon(icon, GetProcessHeap(), &image, &length));
    // Header, 32-bit colour, 1-bit mask; a valid cache image.
    EXPECT_EQ(40u + side * side * 4 + ((side + 31) / 32) * 4 * side, length);
    // Flag 1 asks for the exact check, which also refuses PNG data, trailing bytes and a
    // disagreeing image size, so a serialised icon must match its header to the byte.
    EXPECT_EQ(1, CheckIconImage(image, length, 1));
    HICON back = IconFromImage(image, length);
    ASSERT_NE(nullptr, back);
    // The icon rebuilt from the bytes serialises back to the same bytes, so the header, the colour
    // bits and the mask all survive the round trip.
    EXPECT_EQ(std::string((const char*)image, length), IconPixels(back)) << side;
    HeapFree(GetProcessHeap(), 0, image);
    DestroyIcon(back);
    DestroyIcon(icon);
  }
  BYTE* image;
  DWORD length;
  // A null icon fails and sets the output pointer to null, so there is nothing to free.
  EXPECT_EQ(0, SerializeIcon(nullptr, GetProcessHeap(), &image, &length));
  EXPECT_EQ(nullptr, image);
}

TEST(Icons, ImageChecksBoundEveryPart) {
  // The PNG case is the eight-byte signature plus 40 filler bytes: the loose check takes it on its
  // signature, and the exact check refuses it.
  std::string good32 = Image(32, 32), good8 = Image(16, 8), good1 = Image(32, 1), png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x');
  // Copies the image and overwrites a BITMAPINFOHEADER field at its offset: 0 size, 4 width, 8
  // height, 14 bit count (2 bytes), 16 compression, 20 image size, 32 colours used.
  auto with = [](std::string s, int offset, DWORD value, int bytes = 4) {
    memcpy(&s[offset], &value, bytes);
    return s;
  };
  struct Case {
    const char* Name;
    std::string Bits;
    // Loose is the result with flag 0 and Exact the result with flag 1; only PNG data, trailing
    // bytes and a disagreeing biSizeImage tell them apart. For side 32, a height of 66 claims 33
    // rows, and an 8-bit table cut at 512 bytes is half of its 1024.
    int Loose, Exact;
  } cases[] = {
      {"32-bit", good32, 1, 1},
      {"8-bit with table", good8, 1, 1},
      {"1-bit", good1, 1, 1},
      {"png", png, 1, 0},
      {"short of its mask", good32.substr(0, good32.size() - 1), 0, 0},
      {"trailing bytes", good32 + "xx", 1, 0},
      {"colour table cut", good8.substr(0, 40 + 512), 0, 0},
      {"header only", good32.substr(0, 40), 0, 0},
      {"less than a header", good32.substr(0, 39), 0, 0},
      {"empty", "", 0, 0},
      {"header size huge", with(good32, 0, 0x7FFFFFFF), 0, 0},
      {"header size small", with(good32, 0, 12), 0, 0},
      {"width 0", with(good32, 4, 0), 0, 0},
      {"width huge", with(good32, 4, 0x40000000), 0, 0},
      {"negative height", with(good32, 8, (DWORD)-64), 0, 0},
      {"height claims more rows", with(good32, 8, 66), 0, 0},
      {"bit count 7", with(good32, 14, 7, 2), 0, 0},
      {"compressed", with(good32, 16, BI_RLE8), 0, 0},
      {"image size disagrees", with(good32, 20, 5), 1, 0},
      {"colours used beyond 8 bits", with(good8, 32, 257), 0, 0},
      {"colours used beside 32 bits", with(good32, 32, 4), 0, 0},
      {"png cut short", png.substr(0, 20), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Loose, CheckIconImage((const BYTE*)c.Bits.data(), (DWORD)c.Bits.size(), 0)) << c.Name;
    EXPECT_EQ(c.Exact, CheckIconImage((const BYTE*)c.Bits.data(), (DWORD)c.Bits.size(), 1)) << c.Name;
  }
}

TEST(Icons, IcoDirectoryBoundsEachEntry) {
  std::string a = Image(16, 32), b = Image(32, 32);
  std::string good = Ico({{16, 16, 32, a}, {32, 32, 32, b}});
  struct Case {
    const char* Name;
    std::string File;
    int Want;  // usable entries, -1 refused
  } cases[] = {
      {"good", good, 2},
      {"count beyond the directory", Ico({{16, 16, 32, a}}, 5000), -1},
      {"count 0", Ico({}), -1},
      {"reserved set", std::string("\1\0", 2) + good.substr(2), -1},
      {"cursor type", good.substr(0, 2) + std::string("\2\0", 2) + good.substr(4), -1},
      {"header cut", good.substr(0, 5), -1},
      {"directory cut", good.substr(0, 6 + 20), -1},
      {"image past the end", good.substr(0, good.size() - 10), 1},
      {"offset past the end", Ico({{16, 16, 32, a, 0x7FFFFFF0}, {32, 32, 32, b}}), 1},
      {"offset + bytes wraps", Ico({{16, 16, 32, a, 0xFFFFFF00, 0x200}, {32, 32, 32, b}}), 1},
      {"bytes beyond the file", Ico({{16, 16, 32, a, 0, 0x10000}, {32, 32, 32, b}}), 1},
      {"bytes too few for the image", Ico({{16, 16, 32, a, 0, 100}, {32, 32, 32, b}}), 1},
      {"offset inside the directory", Ico({{16, 16, 32, a, 2}, {32, 32, 32, b}}), 1},
      {"all entries bad", Ico({{16, 16, 32, a, 0x7FFFFFF0}}), 0},
  };
  // A fault in the whole file (header cut, reserved field set, cursor type, a count past the
  // directory, a directory cut at 26 of the 38 bytes it needs) gives -1. A bad entry is only
  // dropped, so one good entry of two gives 1, and no good entries gives 0 rather than -1.
  for (const Case& c : cases) {
    // The last argument is the capacity of this array.
    IcoEntry entries[8];
    EXPECT_EQ(c.Want, ReadIcoDirectory((const BYTE*)c.File.data(), c.File.size(), entries, 8)) << c.Name;
  }
  IcoEntry entries[8];
  ASSERT_EQ(2, ReadIcoDirectory((const BYTE*)good.data(), good.size(), entries, 8));
  EXPECT_EQ(32, entries[1].Width);
  EXPECT_EQ(32, entries[1].BitCount);
  // The entry kept reports the byte count as the directory gives it, which is the image's length
  // here.
  EXPECT_EQ(b.size(), entries[1].Bytes);
}

TEST(Icons, IcoEntryChoice) {
  struct Case {
    const char* Name;
    std::vector<IcoEntry> Entries;
    // Size is the wanted pixel size, Screen the screen's bit depth, and Want the index expected.
    // The cases show that the exact size and depth wins, then the largest entry not above Size,
    // then 48 over 64 and 128 when all are too big. At one size the deepest entry not above the
    // screen wins, except that 32 bits pass on a 24-bit screen, and a lone entry is taken whatever
    // its size.
    int Size, Screen, Want;
  } cases[] = {
      {"exact size and depth", {{16, 16, 32}, {32, 32, 32}, {24, 24, 8}, {24, 24, 32}}, 24, 32, 3},
      {"largest that fits", {{16, 16, 32}, {32, 32, 32}, {24, 24, 8}}, 24, 32, 2},
      {"smaller than the first one that is too big", {{64, 64, 32}, {48, 48, 32}, {128, 128, 32}}, 24, 32, 1},
      {"deeper at the same size below the screen", {{24, 24, 4}, {24, 24, 8}, {24, 24, 16}}, 32, 16, 1},
      {"32 bits allowed on a 24-bit screen", {{16, 16, 4}, {16, 16, 32}}, 16, 24, 1},
      {"not above the screen's depth", {{16, 16, 4}, {16, 16, 32}}, 16, 16, 0},
      {"first alone", {{48, 48, 32}}, 16, 32, 0},
      {"256 pixels from a 0 in the file", {{256, 256, 32}, {16, 16, 32}}, 256, 32, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.Want, SelectIcoEntry(c.Entries.data(), (int)c.Entries.size(), c.Size, c.Screen)) << c.Name;
  // With no entries there is nothing to choose, so the result is -1.
  EXPECT_EQ(-1, SelectIcoEntry(nullptr, 0, 16, 32));
}

// Read in pieces: every byte of a file several pieces long, two zero bytes
// behind it, and a refusal for files at the size limit or empty.
TEST(Icons, ReadWholeFileReadsEveryByte) {
  TempDir dir;
  std::wstring path = dir.File(L"whole.bin");
  // Three 64 KB pieces plus 7 bytes, so the last read is a partial one.
  std::string bytes(3 * 65536 + 7, '\0');
  // Each byte depends on both its index and the piece it lies in, so a piece read twice or in the
  // wrong place would not compare equal.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)(i * 131 + i / 65536);
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  struct Case {
    DWORD MaxBytes;
    DWORD Expected;
  } cases[] = {{0x7FFFFFF0, (DWORD)bytes.size()}, {(DWORD)bytes.size() + 1, (DWORD)bytes.size()}, {(DWORD)bytes.size(), 0}};
  for (const Case& c : cases) {
    BYTE* block = nullptr;
    DWORD n = ReadWholeFile(path.c_str(), GetProcessHeap(), &block, c.MaxBytes);
    ASSERT_EQ(c.Expected, n) << c.MaxBytes;
    if (!n) {
      EXPECT_EQ(nullptr, block);
      continue;
    }
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0, memcmp(block, bytes.data(), n));
    // The block holds two zero bytes after the data, which makes it safe to read as a terminated
    // string.
    EXPECT_EQ(0, block[n]);
    EXPECT_EQ(0, block[n + 1]);
    HeapFree(GetProcessHeap(), 0, block);
  }
  ASSERT_TRUE(WriteFileBytes(path, ""));
  BYTE* block = nullptr;
  // An empty file gives 0 and no block; this call uses the default limit.
  EXPECT_EQ(0u, ReadWholeFile(path.c_str(), GetProcessHeap(), &block));
  EXPECT_EQ(nullptr, block);
}

TEST(Icons, LoadIcoFileTakesTheWantedSize) {
  TempDir dir;
  std::wstring path = dir.File(L"four.ico");
  // The two 24-pixel entries differ in depth, and only the 32-bit one is filled 0xFF00FF00, so its
  // first pixel shows which entry was chosen.
  ASSERT_TRUE(WriteFileBytes(path, Ico({{16, 16, 32, Image(16, 32)},
                                        {32, 32, 32, Image(32, 32)},
                                        {24, 24, 8, Image(24, 8)},
                                        {24, 24, 32, Image(24, 32, 0xFF00FF00)}})));
  HICON icon = LoadIcoFile(path.c_str(), 24);
  ASSERT_NE(nullptr, icon);
  std::string px = IconPixels(icon);
  ASSERT_GE(px.size(), 44u);
  BITMAPINFOHEADER h;
  memcpy(&h, px.data(), sizeof h);
  EXPECT_EQ(24, h.biWidth);
  DWORD first;
  // The first colour DWORD sits right after the 40-byte header, because a 32-bit image has no
  // colour table.
  memcpy(&first, px.data() + 40, 4);
  EXPECT_EQ(0xFF00FF00u, first);  // the 32-bit one
  DestroyIcon(icon);
  icon = LoadIconFromModule(path.c_str(), 0, 32);
  ASSERT_NE(nullptr, icon);
  DestroyIcon(icon);

  // Damaged files give no icon, and at once.
  std::string good = Ico({{16, 16, 32, Image(16, 32)}});
  // Empty; cut at 21 bytes, inside the first 16-byte entry that needs 22; cut at 60, inside the
  // image's header; an entry claiming 0x7FFFFFFF bytes; and a count of 65535 against a single
  // entry.
  for (std::string bad : {std::string(), good.substr(0, 21), good.substr(0, 60), Ico({{16, 16, 32, Image(16, 32), 0, 0x7FFFFFFF}}),
                          Ico({{16, 16, 32, Image(16, 32)}}, 0xFFFF)}) {
    ASSERT_TRUE(WriteFileBytes(path, bad));
    EXPECT_EQ(nullptr, LoadIcoFile(path.c_str(), 16)) << bad.size();
  }
  EXPECT_EQ(nullptr, LoadIcoFile(dir.File(L"missing.ico").c_str(), 16));
}

TEST(Icons, ModuleIconsAtSize) {
  wchar_t shell32[MAX_PATH];
  GetSystemDirectoryW(shell32, MAX_PATH);
  wcscat(shell32, L"\\shell32.dll");
  for (int size : {16, 32, 48}) {
    // Icon index 3 of shell32.dll is loaded at each size, and the width in the serialised header
    // shows the size actually got.
    HICON icon = LoadIconFromModule(shell32, 3, size);
    ASSERT_NE(nullptr, icon) << size;
    BITMAPINFOHEADER h;
    std::string px = IconPixels(icon);
    ASSERT_GE(px.size(), 40u);
    memcpy(&h, px.data(), sizeof h);
    EXPECT_EQ(size, h.biWidth);
    DestroyIcon(icon);
  }
  // An empty path gives no icon.
  EXPECT_EQ(nullptr, LoadIconFromModule(L"", 0, 32));
  wchar_t path[MAX_PATH];
  wcscpy(path, shell32);
  EXPECT_GT(ExtractItemIcon(path), 10);
}

// An image of every bit depth with colours that differ per pixel (from the
// colour table where there is one) and a mask that hides a few pixels; as
// in the icons of programs, a hidden pixel is black (any other colour there
// would invert the screen).
std::string VariedImage(int side, int bpp, bool alpha) {
  int stride = ((side * bpp + 31) / 32) * 4, maskStride = ((side + 31) / 32) * 4;
  std::string s = Header(side, bpp);
  for (DWORD i = 0; bpp <= 8 && i < (1u << bpp); i++) {
    // Entry 0 stays black because hidden pixels have all their bits cleared below, and at 8 bits
    // or fewer that is index 0; the other entries come from a fixed multiplier masked to 24 bits.
    DWORD c = i ? (i * 2654435761u) & 0xFFFFFF : 0;
    s.append((const char*)&c, 4);
  }
  // The colour bytes vary with their position, so neighbouring pixels differ at every depth.
  for (int i = 0; i < stride * side; i++) s += (char)(i * 37 + 11);
  // In a 32-bit image byte 3 of each pixel is alpha; p * 51 kept in a byte gives 0, 255 and
  // partial values in between.
  if (bpp == 32) {
    // Alpha 0, partial and full; without alpha every alpha byte is 0.
    for (int p = 0; p < side * side; p++) s[s.size() - stride * side + p * 4 + 3] = alpha ? (char)(p * 51) : 0;
  }
  size_t colour = s.size() - stride * side;
  // Every fifth mask byte is 0x81, which hides the first and the last pixel of its group of 8.
  for (int i = 0; i < maskStride * side; i++) s += (char)(i % 5 == 0 ? 0x81 : 0);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      // The mask bits run most significant first: pixel x is bit 7 - x % 8 of byte x / 8, and a
      // set bit hides the pixel.
      if (!((s[s.size() - maskStride * side + y * maskStride + x / 8] >> (7 - x % 8)) & 1)) continue;
      // Clears the hidden pixel's colour bits one at a time, so 1-bit and 4-bit pixels that share
      // a byte with visible ones are cleared without touching them.
      for (int b = x * bpp; b < (x + 1) * bpp; b++) s[colour + y * stride + b / 8] &= (char)~(0x80 >> (b % 8));
    }
  return s;
}

// Draws onto a fresh canvas of the given colour and returns its pixels with the top byte masked
// off, so only RGB is compared.
std::vector<DWORD> Drawn(int side, COLORREF background, void (*draw)(HDC, const std::string&, int),
                         const std::string& image, int size) {
  Canvas cv(side, side, background);
  draw(cv.Dc, image, size);
  GdiFlush();
  std::vector<DWORD> px(cv.Bits, cv.Bits + side * side);
  for (DWORD& p : px) p &= 0xFFFFFF;
  return px;
}

// Drawn from its pixels, an image looks as the system draws the icon made
// of it, over black and over white (so transparency and alpha both show).
TEST(Icons, ImagePixelsDrawAsTheIconMadeOfThem) {
  auto bound = g_App.Api.AlphaBlend;
  // The API table's AlphaBlend is pointed at the system function for this test and restored at the
  // end.
  g_App.Api.AlphaBlend = ::AlphaBlend;
  const int side = 16;
  struct Case {
    int Bpp;
    bool Alpha;
  } cases[] = {{1, false}, {4, false}, {8, false}, {16, false}, {24, false}, {32, false}, {32, true}};
  for (const Case& c : cases) {
    std::string image = VariedImage(side, c.Bpp, c.Alpha);
    ASSERT_EQ(1, CheckIconImage((const BYTE*)image.data(), (DWORD)image.size(), 1)) << c.Bpp;
    // At its own size, larger and smaller.
    for (int size : {16, 24, 11})
      for (COLORREF background : {RGB(0, 0, 0), RGB(255, 255, 255)}) {
        // The reference picture comes from the system: the image is turned into an icon and drawn
        // with DrawIconEx at the requested size.
        std::vector<DWORD> system = Drawn(32, background, [](HDC dc, const std::string& im, int size) {
          HICON icon = IconFromImage((const BYTE*)im.data(), (DWORD)im.size());
          DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
          DestroyIcon(icon);
        }, image, size);
        // DrawIconPixels draws straight from the bytes; the count below requires every pixel to
        // match exactly, with no tolerance.
        std::vector<DWORD> ours = Drawn(32, background, [](HDC dc, const std::string& im, int size) {
          EXPECT_EQ(1, DrawIconPixels(dc, (const BYTE*)im.data(), (DWORD)im.size(), 0, 0, size));
        }, image, size);
        int differ = 0;
        for (size_t i = 0; i < ours.size(); i++) differ += ours[i] != system[i];
        EXPECT_EQ(0, differ) << c.Bpp << " bits at " << size << " over " << std::hex << background;
      }
  }
  // Only images that pass the exact check are read.
  std::string image = VariedImage(side, 8, false);
  std::vector<DWORD> out(side * side);
  // One byte short fails the exact check, so no pixels are read.
  EXPECT_EQ(0, IconImagePixels((const BYTE*)image.data(), (DWORD)image.size() - 1, out.data(), side));
  // The size argument must match the image's side, so 15 for a 16-pixel image is refused.
  EXPECT_EQ(0, IconImagePixels((const BYTE*)image.data(), (DWORD)image.size(), out.data(), side - 1));
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x');
  EXPECT_EQ(0, IconImagePixels((const BYTE*)png.data(), (DWORD)png.size(), out.data(), side));
  g_App.Api.AlphaBlend = bound;
}

}  // namespace
