/*
 * Checks that a CF_HDROP block is accepted only when its file list starts past the header and
 * ends, double terminator included, inside the block, through both the byte check and the HGLOBAL
 * check. Block puts a DROPFILES header with a chosen list offset and width in front of the given
 * bytes, and Wide copies a wide literal, embedded zeros and all, as raw bytes. For each accepted
 * block the name count from DragQueryFileW is compared too, so the checks and the shell read the
 * same list.
 */
#include "core/dropblock.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

// A CF_HDROP block: the header, then the list bytes as given.
std::vector<BYTE> Block(DWORD pFiles, BOOL wide, const std::string& list) {
  // Sized to header plus list only, so a pFiles past the list, as in the list just behind the
  // block, points beyond the buffer.
  std::vector<BYTE> b(sizeof(DROPFILES) + list.size());
  DROPFILES* h = (DROPFILES*)b.data();
  h->pFiles = pFiles;
  h->fWide = wide;
  memcpy(b.data() + sizeof(DROPFILES), list.data(), list.size());
  return b;
}

const DWORD kHeader = sizeof(DROPFILES);
// Takes the length in characters because the literals hold embedded zeros that a length scan would
// stop at.
std::string Wide(const wchar_t* s, size_t chars) { return std::string((const char*)s, chars * sizeof(wchar_t)); }

TEST(DropBlock, OnlyAListThatEndsInsideTheBlockIsRead) {
  struct Case {
    const char* What;
    std::vector<BYTE> Bytes;
    int Valid;
    UINT Names;  // as DragQueryFileW counts them
  };
  const Case cases[] = {
      {"wide, two names", Block(kHeader, TRUE, Wide(L"C:\\a\0C:\\b\0\0", 11)), 1, 2},
      {"narrow, one name", Block(kHeader, FALSE, std::string("C:\\a\0\0", 6)), 1, 1},
      {"an empty name and the end", Block(kHeader, TRUE, Wide(L"\0\0", 2)), 1, 1},
      {"a lone terminator", Block(kHeader, TRUE, Wide(L"\0", 1)), 0, 0},
      {"list further in", Block(kHeader + 4, FALSE, std::string("xxxxC:\\a\0\0", 10)), 1, 1},
      {"wide, not terminated", Block(kHeader, TRUE, Wide(L"C:\\windows", 10)), 0, 0},
      {"wide, one terminator only", Block(kHeader, TRUE, Wide(L"C:\\a\0", 5)), 0, 0},
      {"narrow, one terminator only", Block(kHeader, FALSE, std::string("C:\\a\0", 5)), 0, 0},
      {"wide, half a terminator at the end", Block(kHeader, TRUE, Wide(L"C:\\a\0", 5) + std::string(1, '\0')), 0, 0},
      {"narrow zeros read as wide", Block(kHeader, TRUE, std::string("a\0b\0", 4)), 0, 0},
      {"list far outside", Block(0x7FFFFFF0, TRUE, Wide(L"C:\\a\0\0", 6)), 0, 0},
      {"list just behind the block", Block(kHeader + 12, TRUE, Wide(L"C:\\a\0\0", 6)), 0, 0},
      {"list inside the header", Block(4, FALSE, std::string("\0\0", 2)), 0, 0},
      {"nothing behind the header", Block(kHeader, TRUE, ""), 0, 0},
      {"header cut short", std::vector<BYTE>(kHeader - 1), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(c.Valid, IsDropBlockValid(c.Bytes.data(), c.Bytes.size()));
    // The same bytes as the clipboard or a drop hands them over.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, c.Bytes.size());
    ASSERT_TRUE(g);
    memcpy(GlobalLock(g), c.Bytes.data(), c.Bytes.size());
    GlobalUnlock(g);
    EXPECT_EQ(c.Valid, CheckDropBlock(g));
    if (c.Valid) {
      // An index of 0xFFFFFFFF asks for the number of names; only blocks both checks accepted are
      // handed to it.
      EXPECT_EQ(c.Names, DragQueryFileW((HDROP)g, 0xFFFFFFFF, nullptr, 0));
    }
    GlobalFree(g);
  }
  EXPECT_EQ(0, IsDropBlockValid(nullptr, 100));
  EXPECT_EQ(0, CheckDropBlock(nullptr));
}

}  // namespace
