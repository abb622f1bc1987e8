// Sub-menus in the real launcher: folder-menu buttons open a sorted level
// that cascades into sub-folders, a child-menu button shows its buttons,
// WMA_CLOSESUBMENUS closes the tree, and the last menu is written at exit
// and reopened by a second start.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "e2e/submenu_windows.h"
#include "e2e/screen_capture.h"
#include "support/shortcut_files.h"
#include "support/skin_files.h"
#include "hooklib/vnhook.h"
#include "support/test_support.h"

namespace e2e {
namespace {

class SubMenuE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // a (1 entry), b.txt, c (3 entries), d.txt: in mixed name order the
    // folders lie on rows 0 and 2; reversed on rows 1 and 3.
    root_ = files_.File(L"menu");
    CreateDirectoryW(root_.c_str(), nullptr);
    for (const wchar_t* d : {L"a", L"c"}) CreateDirectoryW((root_ + L"\\" + d).c_str(), nullptr);
    WriteFileBytes(root_ + L"\\a\\one.txt", "1");
    for (const wchar_t* f : {L"c\\x1.txt", L"c\\x2.txt", L"c\\x3.txt", L"b.txt", L"d.txt"})
      WriteFileBytes(root_ + L"\\" + f, "12");
    // kit and four files of different sizes, for the name and size orders.
    sizes_ = files_.File(L"sizes");
    CreateDirectoryW(sizes_.c_str(), nullptr);
    CreateDirectoryW((sizes_ + L"\\kit").c_str(), nullptr);
    const struct {
      const wchar_t* Name;
      int Bytes;
    } sized[] = {{L"mid.txt", 20}, {L"tiny.txt", 1}, {L"big.txt", 300}, {L"small.txt", 5}};
    for (const auto& f : sized) WriteFileBytes(sizes_ + L"\\" + f.Name, std::string(f.Bytes, 'x'));
    std::vector<std::wstring> buttons = {
        Button(0x80003, L"Mixed", root_, L"/sd", 0),
        Button(0x80003, L"Reversed", root_, L"/sdr", 1),
        Button(0x10, L"Child", L"", L"/t", 2, L"SubMenuIdx=0\r\n"),
        Button(0x406A, L"Last", L"", L"", 3),
        Button(0x80003, L"ByName", sizes_, L"", 4),
        Button(0x80003, L"BySize", sizes_, L"/ss", 5),
    };
    folder_.SeedSettings(1, L"", buttons);
    ASSERT_TRUE(SeedChildMenu(folder_, 2));
  }
  // Starts the launcher, its window shown, and opens the menu of the
  // button at index; no level when either failed.
  std::vector<HWND> StartAndOpen(Launcher& l, HWND* w, int index) {
    *w = StartAndShow(l, folder_);
    if (!*w) {
      ADD_FAILURE() << ReadFileBytes(folder_.MessageLog());
      return {};
    }
    PostMessageW(*w, WMA_EXECUTE, (WPARAM)index, 0);
    return WaitMenus(l, 1);
  }
  ProgramFolder folder_{true};
  TempDir files_;
  std::wstring root_, sizes_;
};

using Names = std::vector<std::wstring>;

// The folder an ID list written as hex in the settings names.
std::wstring FolderOfHex(const std::wstring& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back((char)wcstoul(hex.substr(i, 2).c_str(), nullptr, 16));
  bytes.append(4, '\0');
  wchar_t path[MAX_PATH] = L"";
  if (!SHGetPathFromIDListW((LPCITEMIDLIST)bytes.data(), path)) return L"(not a folder: " + hex + L")";
  return path;
}

// A folder menu lists the folder's entries sorted by name, folders first;
// with "/ss" files go by size.
TEST_F(SubMenuE2e, FolderMenuListsItsEntriesByNameThenBySize) {
  Launcher l;
  HWND w = nullptr;
  std::vector<HWND> m = StartAndOpen(l, &w, 4);  // "ByName"
  ASSERT_EQ(1u, m.size());
  ASSERT_EQ(0, (ClientHeight(m[0]) - 6) % 5);
  Keep({w, m[0]}, L"submenu-byname.png");
  EXPECT_EQ((Names{L"kit", L"big.txt", L"mid.txt", L"small.txt", L"tiny.txt"}), FolderEntryNames(m[0]));
  PostMessageW(w, WMA_EXECUTE, 5, 0);  // "BySize" replaces the tree
  DWORD start = GetTickCount();
  while (IsWindow(m[0]) && GetTickCount() - start < 5000) Sleep(50);
  m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  Keep({w, m[0]}, L"submenu-bysize.png");
  EXPECT_EQ((Names{L"kit", L"tiny.txt", L"small.txt", L"mid.txt", L"big.txt"}), FolderEntryNames(m[0]));
  EXPECT_EQ(0, l.Quit());
  EXPECT_EQ("", ReadFileBytes(folder_.MessageLog()));
}

// The last menu: closing a tree records its deepest level (the child menu
// or the folder, with the tree's option text); exit writes all five keys,
// and a second start reopens the last folder from them.
TEST_F(SubMenuE2e, TheLastMenuIsWrittenAtExitAndReopenedByTheNextStart) {
  {
    Launcher l;
    HWND w = StartAndShow(l, folder_);
    ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
    PostMessageW(w, WMA_EXECUTE, 2, 0);  // "Child", options "/t"
    ASSERT_EQ(1u, WaitMenus(l, 1).size());
    PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
    ASSERT_EQ(0u, WaitMenus(l, 0).size());
    PostMessageW(w, WMA_EXECUTE, 1, 0);  // "Reversed": c and its entries
    std::vector<HWND> m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    int item = (ClientHeight(m[0]) - 6) / 4;
    Click(m[0], 1, item);
    m = WaitMenus(l, 2);
    ASSERT_EQ(2u, m.size());
    PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
    ASSERT_EQ(0u, WaitMenus(l, 0).size());
    EXPECT_EQ(0, l.Quit());
  }
  EXPECT_EQ(L"2", folder_.GeneralValue(L"LastMenuType"));
  EXPECT_EQ(L"00000001", folder_.GeneralValue(L"LastSubMenu"));
  EXPECT_EQ(L"/t", folder_.GeneralValue(L"LastOptionS"));
  EXPECT_EQ(L"/sdr", folder_.GeneralValue(L"LastOptionF"));
  EXPECT_EQ(0, lstrcmpiW((root_ + L"\\c").c_str(), FolderOfHex(folder_.GeneralValue(L"LastFolder")).c_str()))
      << FolderOfHex(folder_.GeneralValue(L"LastFolder"));

  Launcher again;
  HWND w = StartAndShow(again, folder_);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
  PostMessageW(w, WMA_EXECUTE, 3, 0);  // "Last"
  std::vector<HWND> m = WaitMenus(again, 1);
  ASSERT_EQ(1u, m.size());
  // The stored "/sdr": reversed names.
  Keep({w, m[0]}, L"submenu-last-folder.png");
  EXPECT_EQ((Names{L"x3.txt", L"x2.txt", L"x1.txt"}), FolderEntryNames(m[0]));
  EXPECT_EQ(0, again.Quit());
  EXPECT_EQ("", ReadFileBytes(folder_.MessageLog()));
}

TEST_F(SubMenuE2e, FolderMenusSortCascadeAndClose) {
  Launcher l;
  HWND w = StartAndShow(l, folder_);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());

  PostMessageW(w, WMA_EXECUTE, 0, 0);  // "Mixed"
  std::vector<HWND> m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  // Four entries in one column.
  ASSERT_EQ(0, (ClientHeight(m[0]) - 6) % 4);
  int item = (ClientHeight(m[0]) - 6) / 4;
  ASSERT_GT(item, 10);
  Keep({w, m[0]}, L"submenu-folder.png");
  EXPECT_EQ((Names{L"a", L"b.txt", L"c", L"d.txt"}), FolderEntryNames(m[0]));

  // Row 2 is the folder with three entries: it cascades beside row 2.
  Click(m[0], 2, item);
  m = WaitMenus(l, 2);
  ASSERT_EQ(2u, m.size());
  EXPECT_EQ(3, RowsOf(m[1], item));
  EXPECT_EQ((Names{L"x1.txt", L"x2.txt", L"x3.txt"}), FolderEntryNames(m[0]));
  EXPECT_GE(WindowRect(m[1]).left, WindowRect(m[0]).right - 6);
  EXPECT_EQ(WindowRect(m[0]).top + 2 * item, WindowRect(m[1]).top);
  Keep({w, m[0], m[1]}, L"submenu-cascade.png");
  // Row 0 (the one-entry folder) replaces the cascade; the mouse resting
  // on row 1, a file, closes it after the menu delay.
  Click(m[0], 0, item);
  m = WaitMenus(l, 2);
  ASSERT_EQ(2u, m.size());
  EXPECT_EQ(1, RowsOf(m[1], item));
  RECT c;
  GetClientRect(m[0], &c);
  PostMessageW(m[0], WM_MOUSEMOVE, 0, MAKELPARAM(c.right / 2, 3 + item + item / 2));
  EXPECT_EQ(1u, WaitMenus(l, 1).size());

  PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
  EXPECT_EQ(0u, WaitMenus(l, 0).size());

  // Reversed: the three-entry folder is on row 1, the other on row 3.
  PostMessageW(w, WMA_EXECUTE, 1, 0);
  m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  Click(m[0], 1, item);
  m = WaitMenus(l, 2);
  ASSERT_EQ(2u, m.size());
  EXPECT_EQ(3, RowsOf(m[1], item));
  Click(m[0], 3, item);
  m = WaitMenus(l, 2);
  ASSERT_EQ(2u, m.size());
  EXPECT_EQ(1, RowsOf(m[1], item));
  PostMessageW(w, WMA_CLOSESUBMENUS, 1, 0);  // only the cascade
  EXPECT_EQ(1u, WaitMenus(l, 1).size());
  PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
  EXPECT_EQ(0u, WaitMenus(l, 0).size());
  EXPECT_TRUE(l.Running());
  EXPECT_EQ(0, l.Quit());
  EXPECT_EQ(L"2", folder_.GeneralValue(L"LastMenuType"));
  EXPECT_EQ(L"/sdr", folder_.GeneralValue(L"LastOptionF"));
  EXPECT_EQ(0, lstrcmpiW(root_.c_str(), FolderOfHex(folder_.GeneralValue(L"LastFolder")).c_str()));
  EXPECT_EQ("", ReadFileBytes(folder_.MessageLog()));
}

// A close the menus post for their own tree waits in the queue behind a
// request that opens another tree (a hot key or a button pressed while a
// file opens): it must not close the newer tree.
TEST_F(SubMenuE2e, ACloseQueuedForAnEarlierTreeLeavesTheNextOneOpen) {
  Launcher l;
  HWND w = nullptr;
  std::vector<HWND> m = StartAndOpen(l, &w, 0);  // "Mixed"
  ASSERT_EQ(1u, m.size());
  // A press beside the level asks for its tree to close; "Reversed" is
  // asked for before that close is taken from the queue. The launcher's
  // thread waits until all three are queued.
  ASSERT_NE((DWORD)-1, SuspendThread(l.Info.hThread));
  PostMessageW(m[0], WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-40, -40));
  PostMessageW(m[0], WM_LBUTTONUP, 0, MAKELPARAM(-40, -40));
  PostMessageW(w, WMA_EXECUTE, 1, 0);
  ResumeThread(l.Info.hThread);
  Sleep(1000);
  m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size()) << "the close meant for the first tree closed the second";
  EXPECT_EQ((Names{L"d.txt", L"c", L"b.txt", L"a"}), FolderEntryNames(m[0]));
  // A close naming another tree leaves it; one naming none closes it.
  PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0x7FFF0000);
  Sleep(500);
  EXPECT_EQ(1u, WaitMenus(l, 1).size());
  PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
  EXPECT_EQ(0u, WaitMenus(l, 0).size());
  EXPECT_EQ(0, l.Quit());
  EXPECT_EQ("", ReadFileBytes(folder_.MessageLog()));
}

// Without a skin the levels are layered windows too: the screen shows the
// classic frame, faces and the highlighted entry they pushed, the cascade
// likewise, and the screen under them changes when they close.
TEST_F(SubMenuE2e, ClassicFolderMenusAreLayeredAndShowOnTheScreen) {
  Launcher l;
  HWND w = nullptr;
  std::vector<HWND> m = StartAndOpen(l, &w, 0);  // "Mixed"
  ASSERT_EQ(1u, m.size());
  EXPECT_TRUE(GetWindowLongW(m[0], GWL_EXSTYLE) & WS_EX_LAYERED);
  int item = (ClientHeight(m[0]) - 6) / 4;
  ASSERT_GT(item, 10);
  RECT c;
  GetClientRect(m[0], &c);
  // The cursor rests on the level, so the tree stays open; row 1 (b.txt,
  // a file) is the entry under it.
  POINT p = {c.right / 2, 3 + item + item / 2};
  ClientToScreen(m[0], &p);
  SetCursorPos(p.x, p.y);
  PostMessageW(m[0], WM_MOUSEMOVE, 0, MAKELPARAM(c.right / 2, 3 + item + item / 2));
  Sleep(300);
  RECT shown = WindowRect(m[0]);
  std::unique_ptr<Canvas> open = CaptureScreen(shown);
  // Beside each row's right end: face colour only, no text or arrow.
  auto corner = [&](int row) { return open->At(c.right - 4, 3 + row * item + 2); };
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), open->At(0, 0));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), corner(1));
  for (int row : {0, 2, 3}) EXPECT_EQ(GetSysColor(COLOR_MENU), corner(row)) << row;
  Keep({w, m[0]}, L"submenu-classic-layered.png");

  Click(m[0], 2, item);
  m = WaitMenus(l, 2);
  ASSERT_EQ(2u, m.size());
  EXPECT_TRUE(GetWindowLongW(m[1], GWL_EXSTYLE) & WS_EX_LAYERED);
  Sleep(300);
  std::unique_ptr<Canvas> child = CaptureScreen(WindowRect(m[1]));
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), child->At(0, 0));
  EXPECT_EQ(3, child->Count(GetSysColor(COLOR_MENU), child->Width - 4, 0, child->Width - 4, child->Height - 1) / item);
  Keep({w, m[0], m[1]}, L"submenu-classic-cascade.png");

  PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
  ASSERT_EQ(0u, WaitMenus(l, 0).size());
  // Without a window manager Wine keeps an activated window's picture on X
  // until the window is destroyed (it waits up to 2 s for a withdrawal).
  HWND root = m[0];
  for (DWORD start = GetTickCount(); IsWindow(root) && GetTickCount() - start < 10000;) Sleep(20);
  EXPECT_FALSE(IsWindow(root));
  Sleep(300);
  std::unique_ptr<Canvas> closed = CaptureScreen(shown);
  // The launcher's own grey lies under the level: the highlighted row is
  // what must be gone.
  int lit = open->Count(GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_GT(lit, c.right * item / 2);
  EXPECT_LT(closed->Count(GetSysColor(COLOR_HIGHLIGHT)), lit / 10);
  EXPECT_GT(DifferentPixels(*open, *closed), open->Width * open->Height / 5);
  EXPECT_TRUE(l.Running());
  EXPECT_EQ(0, l.Quit());
  EXPECT_EQ("", ReadFileBytes(folder_.MessageLog()));
}

TEST_F(SubMenuE2e, ChildMenuShowsItsButtonsAndIsTheLastMenuOfTheNextStart) {
  int item = 0;
  {
    Launcher l;
    HWND w = StartAndShow(l, folder_);
    ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
    // The row height from the four-entry folder menu.
    PostMessageW(w, WMA_EXECUTE, 0, 0);
    std::vector<HWND> m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    ASSERT_EQ(0, (ClientHeight(m[0]) - 6) % 4);
    item = (ClientHeight(m[0]) - 6) / 4;
    PostMessageW(w, WMA_EXECUTE, 2, 0);  // "Child" closes the folder menu first
    DWORD start = GetTickCount();
    while (IsWindow(m[0]) && GetTickCount() - start < 5000) Sleep(50);
    EXPECT_FALSE(IsWindow(m[0]));
    m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    Keep({w, m[0]}, L"submenu-child.png");
    EXPECT_EQ(3 * item + 6, ClientHeight(m[0]));
    EXPECT_EQ((Names{L"First", L"Second", L"Third"}), EntryNames(m[0], 3));
    // A click on a button the window does not run yet changes nothing.
    Click(m[0], 1, item);
    EXPECT_EQ(1u, WaitMenus(l, 1).size());
    EXPECT_EQ(0, l.Quit());  // exit with the menu open records it
    EXPECT_EQ(L"1", folder_.GeneralValue(L"LastMenuType"));
    EXPECT_EQ(L"00000001", folder_.GeneralValue(L"LastSubMenu"));
    EXPECT_EQ(L"/t", folder_.GeneralValue(L"LastOptionS"));
  }
  // A second start from what was written: the last-menu button reopens it.
  Launcher again;
  HWND w = StartAndShow(again, folder_);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
  PostMessageW(w, WMA_EXECUTE, 3, 0);
  std::vector<HWND> m = WaitMenus(again, 1);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(3 * item + 6, ClientHeight(m[0]));
  EXPECT_EQ((Names{L"First", L"Second", L"Third"}), EntryNames(m[0], 3));
  Keep({w, m[0]}, L"submenu-last.png");
  EXPECT_EQ(0, again.Quit());
  EXPECT_EQ("", ReadFileBytes(folder_.MessageLog()));
}

// "/max 900": the number after the blank is the count limit, no name
// pattern; every file shows, and again when the next start reopens the
// last menu from the option text it wrote.
TEST(SubMenuOptionsE2e, ACountWrittenAfterABlankShowsEveryFile) {
  ProgramFolder folder(true);
  TempDir files;
  std::wstring dir = files.File(L"many");
  CreateDirectoryW(dir.c_str(), nullptr);
  Names want;
  for (int i = 1; i <= 6; ++i) {
    std::wstring name = L"f" + std::to_wstring(i) + L".txt";
    WriteFileBytes(dir + L"\\" + name, "1");
    want.push_back(name);
  }
  folder.SeedSettings(1, L"", {Button(0x80003, L"Many", dir, L"/max 900", 0), Button(0x406A, L"Last", L"", L"", 1)});
  int rows = 0;
  {
    Launcher l;
    HWND w = StartAndShow(l, folder);
    ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
    PostMessageW(w, WMA_EXECUTE, 0, 0);
    std::vector<HWND> m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    rows = ClientHeight(m[0]);
    Keep({w, m[0]}, L"submenu-max900.png");
    EXPECT_EQ(want, FolderEntryNames(m[0]));
    PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
    ASSERT_EQ(0u, WaitMenus(l, 0).size());
    EXPECT_EQ(0, l.Quit());
  }
  EXPECT_EQ(L"/max 900", folder.GeneralValue(L"LastOptionF"));
  Launcher again;
  HWND w = StartAndShow(again, folder);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
  PostMessageW(w, WMA_EXECUTE, 1, 0);  // "Last"
  std::vector<HWND> m = WaitMenus(again, 1);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(rows, ClientHeight(m[0]));
  Keep({w, m[0]}, L"submenu-max900-last.png");
  EXPECT_EQ(want, FolderEntryNames(m[0]));
  EXPECT_EQ(0, again.Quit());
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// The pixels of a kept picture within the inclusive rectangle, row by row;
// empty when the picture cannot be read.
std::vector<COLORREF> PicturePixels(const std::wstring& shot, RECT r) {
  std::vector<COLORREF> px;
  HBITMAP bmp = (HBITMAP)LoadImageW(nullptr, shot.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  if (!bmp) return px;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) px.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  return px;
}

// A shortcut to a place without a path (the computer) that names an icon
// shows that icon in a folder menu, not the one the same shortcut without
// an icon location shows; again when the next start reopens the folder as
// the last menu.
TEST(SubMenuIconE2e, AShortcutToTheComputerShowsTheIconItNames) {
  ProgramFolder folder(true);
  TempDir files;
  std::wstring dir = files.File(L"links");
  CreateDirectoryW(dir.c_str(), nullptr);
  ASSERT_TRUE(MakeSpecialFolderShortcut(dir + L"\\Computer plain.lnk", CSIDL_DRIVES));
  ASSERT_TRUE(MakeSpecialFolderShortcut(dir + L"\\Computer with icon.lnk", CSIDL_DRIVES,
                                        L"%SystemRoot%\\system32\\shell32.dll", 8));
  folder.SeedSettings(1, L"", {Button(0x80003, L"Links", dir, L"", 0), Button(0x406A, L"Last", L"", L"", 1)});
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start ? "the last menu at the next start" : "the folder-menu button");
    Launcher l;
    HWND w = StartAndShow(l, folder);
    ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
    PostMessageW(w, WMA_EXECUTE, (WPARAM)start, 0);
    std::vector<HWND> m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    const int item = (ClientHeight(m[0]) - 6) / 2;
    ASSERT_GT(item, 0);
    // The icon's square at the left of each row (the client lies at the
    // window's corner, rows below the 3-pixel frame).
    const RECT first = {3, 3, 3 + item - 1, 3 + item - 1}, second = {3, 3 + item, 3 + item - 1, 3 + 2 * item - 1};
    const wchar_t* shot = start ? L"submenu-link-icons-last.bmp" : L"submenu-link-icons.bmp";
    bool differ = false;
    // Icons may come after the level shows.
    for (int tries = 0; tries < 4 && !differ; ++tries) {
      Sleep(300);
      Keep({m[0]}, shot);
      std::vector<COLORREF> plain = PicturePixels(BuildFile(shot), first);
      ASSERT_FALSE(plain.empty());
      differ = plain != PicturePixels(BuildFile(shot), second);
    }
    EXPECT_TRUE(differ) << "the shortcut with an icon location shows the icon of the plain one";
    Keep({w, m[0]}, start ? L"submenu-link-icons-last.png" : L"submenu-link-icons.png");
    EXPECT_EQ((Names{L"Computer plain.lnk", L"Computer with icon.lnk"}), FolderEntryNames(m[0]));
    PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
    ASSERT_EQ(0u, WaitMenus(l, 0).size());
    EXPECT_EQ(0, l.Quit());
  }
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// A word that only begins with a switch's number stays a pattern ("/max 9*",
// "/c 2024*.log"), and "/fi" with no pattern leaves out every file ("/fid"
// every folder too, which leaves the "(None)" row); the next start reopens
// the last menu from the option text it wrote and shows the same.
TEST(SubMenuOptionsE2e, PatternsAfterNumbersAndTheLeaveOutLetterAlone) {
  ProgramFolder folder(true);
  TempDir files;
  std::wstring dir = files.File(L"mixed");
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"\\sub").c_str(), nullptr);
  for (const wchar_t* f : {L"9 lives.txt", L"a.txt", L"2024-05.log", L"notes.log"})
    WriteFileBytes(dir + L"\\" + f, "1");
  const struct {
    const wchar_t* Options;
    Names Shown;  // empty: the "(None)" row alone
  } cases[] = {
      {L"/max 9*", {L"sub", L"9 lives.txt"}},
      {L"/c 2024*.log", {L"sub", L"2024-05.log"}},
      {L"/fi", {L"sub"}},
      {L"/fid", {}},
  };
  std::vector<std::wstring> buttons;
  int n = 0;
  for (const auto& c : cases) {
    buttons.push_back(Button(0x80003, L"M" + std::to_wstring(n), dir, c.Options, n));
    ++n;
  }
  buttons.push_back(Button(0x406A, L"Last", L"", L"", n));
  folder.SeedSettings(1, L"", buttons);
  int oneRow = 0;
  {
    Launcher l;
    HWND w = StartAndShow(l, folder);
    ASSERT_NE(nullptr, w);
    for (int i = 0; i < n; ++i) {
      const auto& c = cases[i];
      SCOPED_TRACE(::testing::PrintToString(std::wstring(c.Options)));
      PostMessageW(w, WMA_EXECUTE, (WPARAM)i, 0);
      std::vector<HWND> m = WaitMenus(l, 1);
      ASSERT_EQ(1u, m.size());
      if (c.Shown.size() == 1) oneRow = ClientHeight(m[0]);
      wchar_t shot[64];
      wsprintfW(shot, L"submenu-options-%d.png", i);
      Keep({w, m[0]}, shot);
      if (c.Shown.empty()) {
        ASSERT_NE(0, oneRow);
        EXPECT_EQ(oneRow, ClientHeight(m[0])) << "one row";
      }
      EXPECT_EQ(c.Shown, FolderEntryNames(m[0]));
      PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
      ASSERT_EQ(0u, WaitMenus(l, 0).size());
    }
    EXPECT_EQ(0, l.Quit());
  }
  // The last menu closed was the "/fid" one.
  EXPECT_EQ(L"/fid", folder.GeneralValue(L"LastOptionF"));
  Launcher again;
  HWND w = StartAndShow(again, folder);
  ASSERT_NE(nullptr, w);
  PostMessageW(w, WMA_EXECUTE, (WPARAM)n, 0);  // "Last"
  std::vector<HWND> m = WaitMenus(again, 1);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(oneRow, ClientHeight(m[0]));
  EXPECT_EQ(Names{}, FolderEntryNames(m[0]));
  PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
  ASSERT_EQ(0u, WaitMenus(again, 0).size());
  PostMessageW(w, WMA_EXECUTE, 0, 0);  // "/max 9*" as the next start reads it
  m = WaitMenus(again, 1);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(cases[0].Shown, FolderEntryNames(m[0]));
  EXPECT_EQ(0, again.Quit());
}

// Backspace in a folder menu: the menus close, and the launcher's window,
// told by WMA_DEFERREDDROP once they are gone, opens the folder above in
// their place with the folder left current; the same message from another
// program opens nothing. That folder is the last menu the next start shows.
TEST(SubMenuParentE2e, BackspaceOpensTheFolderAboveInPlaceOfTheMenus) {
  ProgramFolder folder(true);
  TempDir files;
  std::wstring top = files.File(L"top");
  CreateDirectoryW(top.c_str(), nullptr);
  for (const wchar_t* d : {L"\\left", L"\\right"}) CreateDirectoryW((top + d).c_str(), nullptr);
  WriteFileBytes(top + L"\\left\\x.txt", "1");
  folder.SeedSettings(1, L"", {Button(0x80003, L"Left", top + L"\\left", L"/sd", 0), Button(0x406A, L"Last", L"", L"", 1)});
  int item = 0;
  {
    Launcher l;
    HWND w = StartAndShow(l, folder);
    ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
    ReleaseHeldInput();
    PostMessageW(w, WMA_EXECUTE, 0, 0);
    std::vector<HWND> m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    item = ClientHeight(m[0]) - 6;  // x.txt alone
    for (DWORD start = GetTickCount(); GetForegroundWindow() != m[0] && GetTickCount() - start < 3000;) Sleep(50);
    InjectKeys({VK_BACK});
    HWND parent = nullptr;
    for (DWORD start = GetTickCount(); !parent && GetTickCount() - start < 10000; Sleep(50)) {
      std::vector<HWND> now = Menus(l);
      if (now.size() == 1 && now[0] != m[0]) parent = WaitMenus(l, 1)[0];
    }
    ASSERT_NE(nullptr, parent);
    EXPECT_FALSE(IsWindow(m[0]));
    EXPECT_EQ(2 * item + 6, ClientHeight(parent));
    Keep({w, parent}, L"submenu-parent-folder.png");
    // The folder left is the current entry: its rename box says so.
    for (DWORD start = GetTickCount(); GetForegroundWindow() != parent && GetTickCount() - start < 3000;) Sleep(50);
    InjectKeys({VK_F2});
    HWND box = WaitBox(parent);
    ASSERT_NE(nullptr, box);
    wchar_t text[32] = L"";
    SendMessageW(box, WM_GETTEXT, 32, (LPARAM)text);
    EXPECT_STREQ(L"left", text);
    InjectKeys({VK_ESCAPE});
    ASSERT_TRUE(BoxGone(parent));
    EXPECT_EQ((Names{L"left", L"right"}), FolderEntryNames(parent));
    // Nothing asked for: the message changes nothing.
    PostMessageW(w, WMA_DEFERREDDROP, 0, 0);
    Sleep(500);
    m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    EXPECT_EQ(parent, m[0]);
    PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
    ASSERT_EQ(0u, WaitMenus(l, 0).size());
    EXPECT_EQ(0, l.Quit());
  }
  EXPECT_EQ(L"/sd", folder.GeneralValue(L"LastOptionF"));
  EXPECT_EQ(0, lstrcmpiW(top.c_str(), FolderOfHex(folder.GeneralValue(L"LastFolder")).c_str()))
      << FolderOfHex(folder.GeneralValue(L"LastFolder"));
  Launcher again;
  HWND w = StartAndShow(again, folder);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
  PostMessageW(w, WMA_EXECUTE, 1, 0);  // "Last"
  std::vector<HWND> m = WaitMenus(again, 1);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(2 * item + 6, ClientHeight(m[0]));
  Keep({w, m[0]}, L"submenu-parent-folder-last.png");
  EXPECT_EQ((Names{L"left", L"right"}), FolderEntryNames(m[0]));
  EXPECT_EQ(0, again.Quit());
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// The shipped skin: the item under the mouse shows the skin's selected
// face rather than the classic highlight (the picture of a folder taller
// than the screen also shows the skin's scroll buttons).
TEST(SubMenuSkinE2e, TheShippedSkinDrawsItemFacesAndScrollButtons) {
  ProgramFolder folder(true);
  InstallSettingsTool(folder.Dir.Path);
  TempDir files;
  std::wstring many = files.File(L"many");
  CreateDirectoryW(many.c_str(), nullptr);
  for (int i = 0; i < 150; ++i) {
    wchar_t name[32];
    wsprintfW(name, L"\\file%03d.txt", i);
    WriteFileBytes(many + name, "1");
  }
  folder.SeedSettings(1, L"", {Button(0x80003, L"Many", many, L"", 0)});
  ToolRun r = RunSettingsTool(folder.Dir.Path, folder.Dir.File(L"Data"), {L"skin", L"\\Basalt"});
  ASSERT_EQ(0, r.Code) << r.Output;

  Launcher l;
  HWND w = StartAndShow(l, folder);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  std::vector<HWND> m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  RECT c;
  GetClientRect(m[0], &c);
  const int x = c.right / 2, y = c.bottom / 2;
  PostMessageW(m[0], WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  Sleep(300);
  Keep({m[0]}, L"submenu-skin.bmp");
  HBITMAP shot = (HBITMAP)LoadImageW(nullptr, BuildFile(L"submenu-skin.bmp").c_str(), IMAGE_BITMAP, 0, 0,
                                     LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  ASSERT_NE(nullptr, shot);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot);
  // The client lies at the window's corner (no frame); the hovered row
  // around y holds none of the classic highlight.
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  int highlighted = 0;
  for (int dy = -4; dy <= 4; ++dy)
    for (int px = 10; px < c.right - 10; px += 3) highlighted += GetPixel(dc, px, y + dy) == highlight;
  EXPECT_EQ(0, highlighted);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);
  EXPECT_TRUE(l.Running());
  EXPECT_EQ(0, l.Quit());
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// With the shipped skin (per-pixel alpha) every level is a layered window:
// the root and its cascade show what they pushed, and the screen over them
// changes when they close.
TEST(SubMenuSkinE2e, LevelsOfTheShippedSkinAreLayeredAndShowOnTheScreen) {
  ProgramFolder folder(true);
  InstallSettingsTool(folder.Dir.Path);
  TempDir files;
  std::wstring top = files.File(L"top");
  CreateDirectoryW(top.c_str(), nullptr);
  CreateDirectoryW((top + L"\\Inner").c_str(), nullptr);
  for (const wchar_t* name : {L"\\Inner\\Amber.txt", L"\\Inner\\Cobalt.txt", L"\\Inner\\Umber.txt"})
    WriteFileBytes(top + name, "1");
  folder.SeedSettings(1, L"", {Button(0x80003, L"Top", top, L"", 0)});
  ToolRun r = RunSettingsTool(folder.Dir.Path, folder.Dir.File(L"Data"), {L"skin", L"\\Basalt"});
  ASSERT_EQ(0, r.Code) << r.Output;

  Launcher l;
  HWND w = StartAndShow(l, folder);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  std::vector<HWND> m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  EXPECT_TRUE(GetWindowLongW(m[0], GWL_EXSTYLE) & WS_EX_LAYERED);
  // The only entry fills the middle of the level.
  RECT c;
  GetClientRect(m[0], &c);
  LPARAM at = MAKELPARAM(c.right / 2, c.bottom / 2);
  // The cursor rests on the entry, as it does when it is clicked: the
  // tree stays open while it is over a level.
  POINT p = {c.right / 2, c.bottom / 2};
  ClientToScreen(m[0], &p);
  SetCursorPos(p.x, p.y);
  PostMessageW(m[0], WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(m[0], WM_LBUTTONUP, 0, at);
  m = WaitMenus(l, 2);
  ASSERT_EQ(2u, m.size());
  EXPECT_TRUE(GetWindowLongW(m[1], GWL_EXSTYLE) & WS_EX_LAYERED);
  GetClientRect(m[1], &c);
  PostMessageW(m[1], WM_MOUSEMOVE, 0, MAKELPARAM(c.right / 2, c.bottom / 2));
  Sleep(300);
  Keep({w, m[0], m[1]}, L"submenu-layered.bmp");
  Keep({w, m[0], m[1]}, L"submenu-layered.png");
  RECT shown = WindowRect(m[1]);
  std::unique_ptr<Canvas> open = CaptureScreen(shown);
  PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
  ASSERT_EQ(0u, WaitMenus(l, 0).size());
  Sleep(300);
  std::unique_ptr<Canvas> closed = CaptureScreen(shown);
  EXPECT_GT(DifferentPixels(*open, *closed), open->Width * open->Height / 2);
  EXPECT_TRUE(l.Running());
  EXPECT_EQ(0, l.Quit());
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// Pixels of a band of rows around y darker than the entry's face: a dark
// text shadow over a bright face makes them; smoothed light text does not.
// The face of each pixel row is its most frequent shade; the icon at the
// left and the face's rounded ends are left out.
int DarkTextPixels(const std::wstring& shot, int y) {
  HBITMAP bmp = (HBITMAP)LoadImageW(nullptr, shot.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  if (!bmp) return -1;
  BITMAP info = {};
  GetObjectW(bmp, sizeof info, &info);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  auto luma = [](COLORREF c) { return (GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10; };
  int dark = 0;
  for (int py = y - 8; py <= y + 8; ++py) {
    std::vector<int> row(info.bmWidth), count(256);
    for (int px = 0; px < info.bmWidth; ++px) count[row[px] = luma(GetPixel(dc, px, py))]++;
    int face = (int)(std::max_element(count.begin(), count.end()) - count.begin());
    int left = -1, right = -1;
    for (int px = 0; px < info.bmWidth; ++px)
      if (abs(row[px] - face) <= 12) right = px, left = left < 0 ? px : left;
    if (left < 0) continue;
    for (int px = left + (right - left) * 3 / 10; px < right - 6; ++px) dark += row[px] < face - 25;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  return dark;
}

// The shipped skin gives the selected entry's name a dark lower shadow and
// the others none: the entry under the mouse shows it, and loses it when
// the mouse moves on.
TEST(SubMenuSkinE2e, TheSelectedEntryShowsTheSkinsTextShadow) {
  ProgramFolder folder(true);
  InstallSettingsTool(folder.Dir.Path);
  TempDir files;
  std::wstring few = files.File(L"few");
  CreateDirectoryW(few.c_str(), nullptr);
  for (const wchar_t* name : {L"\\Harbour.txt", L"\\Meadow.txt", L"\\Quarry.txt", L"\\Valley.txt", L"\\Window.txt"})
    WriteFileBytes(few + name, "1");
  folder.SeedSettings(1, L"", {Button(0x80003, L"Few", few, L"", 0)});
  ToolRun r = RunSettingsTool(folder.Dir.Path, folder.Dir.File(L"Data"), {L"skin", L"\\Basalt"});
  ASSERT_EQ(0, r.Code) << r.Output;

  Launcher l;
  HWND w = StartAndShow(l, folder);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  std::vector<HWND> m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  RECT c;
  GetClientRect(m[0], &c);
  // Five entries between frames of about the same height: the middle one
  // lies at half the height, the first two fifths above it.
  const int y = c.bottom / 2, away = y - 2 * c.bottom / 5;
  PostMessageW(m[0], WM_MOUSEMOVE, 0, MAKELPARAM(c.right / 2, y));
  Sleep(300);
  Keep({m[0]}, L"submenu-decoration.bmp");
  Keep({m[0]}, L"submenu-decoration.png");
  int selected = DarkTextPixels(BuildFile(L"submenu-decoration.bmp"), y);
  PostMessageW(m[0], WM_MOUSEMOVE, 0, MAKELPARAM(c.right / 2, away));
  Sleep(300);
  Keep({m[0]}, L"submenu-decoration-moved.bmp");
  int normal = DarkTextPixels(BuildFile(L"submenu-decoration-moved.bmp"), y);
  EXPECT_GT(selected, 15);
  EXPECT_LT(normal, 4);
  EXPECT_TRUE(l.Running());
  EXPECT_EQ(0, l.Quit());
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// A hot key bound to a child-menu button, the launcher hidden: the menu
// opens just below and right of the pointer with the buttons; near the
// screen's corner it is pulled back onto the screen.
TEST(SubMenuTriggerE2e, AHotKeyOpensAChildMenuAtThePointer) {
  ProgramFolder folder(true);
  // Row 0 (the show key) unset; row 1: Ctrl+Alt+M runs page 0, button 0.
  folder.SeedSettings(1,
                      L"ShowDelay=0\r\n\r\n[HotKey]\r\nCount=1\r\n\r\n[HotKey000]\r\nCode=0000\r\nPage=65535\r\n"
                      L"Button=0\r\n\r\n[HotKey001]\r\nCode=064d\r\nPage=0\r\nButton=0\r\n",
                      {Button(0x10, L"Child", L"", L"", 0, L"SubMenuIdx=0\r\n")}, L"00100021");
  ASSERT_TRUE(SeedChildMenu(folder, 0));
  Launcher l;
  HWND w = l.StartReady(folder, L"");
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
  ASSERT_FALSE(Visible(w));
  const struct {
    POINT At;
    bool Corner;
  } cases[] = {{{400, 300}, false}, {{1275, 1020}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Corner ? "corner" : "middle");
    ASSERT_TRUE(MovePointer(c.At.x, c.At.y));
    InjectKeys({VK_CONTROL, VK_MENU, 'M'});
    std::vector<HWND> m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    RECT r = WindowRect(m[0]);
    if (!c.Corner) {
      EXPECT_EQ(c.At.x + 1, r.left);
      EXPECT_EQ(c.At.y + 1, r.top);
    } else {
      // Flush with the work area's (the screen's) last column and row.
      EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), r.right);
      EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), r.bottom);
    }
    EXPECT_EQ(0, (ClientHeight(m[0]) - 6) % 3);
    Keep({m[0]}, c.Corner ? L"submenu-hotkey-corner.png" : L"submenu-hotkey.png");
    if (!c.Corner) {
      EXPECT_EQ((Names{L"First", L"Second", L"Third"}), EntryNames(m[0], 3));
    }
    PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
    ASSERT_EQ(0u, WaitMenus(l, 0).size());
  }
  EXPECT_FALSE(Visible(w));
  EXPECT_EQ(0, l.Quit());
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// --- opening entries with keys and clicks ---------------------------------------------------

// Documents of a type of this test's own open in the recorder, which notes
// each command line in record.txt beside itself.
struct RecorderDocuments {
  std::wstring Ext, Class;
  explicit RecorderDocuments(const std::wstring& recorder) {
    std::wstring id = std::to_wstring(GetCurrentProcessId());
    Ext = L".vnsm" + id;
    Class = L"VnSmE2EDocument" + id;
    Set(Ext, Class);
    Set(Class + L"\\shell\\open\\command", L"\"" + recorder + L"\" /doc \"%1\"");
  }
  ~RecorderDocuments() {
    for (const std::wstring& k : {Ext, Class}) RegDeleteTreeW(HKEY_CLASSES_ROOT, k.c_str());
  }
  static void Set(const std::wstring& key, const std::wstring& value) {
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                                             nullptr));
    RegSetValueExW(k, nullptr, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
  }
};

std::string WaitForRecord(const std::wstring& file, size_t lines, DWORD ms = 15000) {
  DWORD start = GetTickCount();
  std::string bytes;
  for (;;) {
    bytes = ReadFileBytes(file);
    if ((size_t)std::count(bytes.begin(), bytes.end(), '\n') >= lines || GetTickCount() - start > ms) return bytes;
    Sleep(50);
  }
}

void Press(WORD vk) {
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = vk;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
  Sleep(150);
}

void ClickAt(POINT p) {
  INPUT in[3] = {};
  for (INPUT& i : in) {
    i.type = INPUT_MOUSE;
    i.mi.dx = AbsoluteX(p.x);
    i.mi.dy = AbsoluteY(p.y);
  }
  in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in[0], sizeof(INPUT));
  Sleep(100);
  SendInput(2, &in[1], sizeof(INPUT));
  Sleep(150);
}

TEST(SubMenuOpenE2e, KeysAndClicksOpenFilesOfAFolderMenu) {
  ProgramFolder folder(true);
  std::wstring recorder = folder.Dir.File(L"vnrecorder.exe");
  ASSERT_TRUE(CopyFileW(BuildFile(L"vnrecorder.exe").c_str(), recorder.c_str(), FALSE));
  std::wstring record = folder.Dir.File(L"record.txt");
  RecorderDocuments docs(recorder);
  TempDir files;
  std::wstring many = files.File(L"many"), few = files.File(L"few");
  CreateDirectoryW(many.c_str(), nullptr);
  CreateDirectoryW(few.c_str(), nullptr);
  for (int i = 0; i < 30; ++i) {
    wchar_t name[32];
    wsprintfW(name, L"\\doc%02d", i);
    WriteFileBytes(many + name + docs.Ext, "1");
  }
  for (const wchar_t* n : {L"\\first", L"\\second", L"\\third"}) WriteFileBytes(few + n + docs.Ext, "1");
  // Eight rows of the 30 documents; the three in one column without scrolling.
  folder.SeedSettings(1, L"", {Button(0x80003, L"Many", many, L"/r8", 0), Button(0x80003, L"Few", few, L"", 1)});

  Launcher l;
  HWND w = StartAndShow(l, folder);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  std::vector<HWND> m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  Sleep(300);
  // Down three times: the third document; Page Down: the next eight.
  for (int i = 0; i < 3; ++i) Press(VK_DOWN);
  Keep({m[0]}, L"submenu-keys-selected.png");
  Press(VK_NEXT);
  Press(VK_DOWN);
  Keep({m[0]}, L"submenu-keys-scrolled.png");
  Press(VK_RETURN);
  std::string text = WaitForRecord(record, 1);
  EXPECT_NE(std::string::npos, text.find("doc09")) << text;
  EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n')) << text;
  // The open closes the menus.
  EXPECT_EQ(0u, WaitMenus(l, 0).size());

  // A click on the middle one of three opens it.
  PostMessageW(w, WMA_EXECUTE, 1, 0);
  m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  int item = (ClientHeight(m[0]) - 6) / 3;
  RECT r = WindowRect(m[0]);
  ClickAt(POINT{(r.left + r.right) / 2, r.top + 3 + item + item / 2});
  text = WaitForRecord(record, 2);
  EXPECT_NE(std::string::npos, text.find("second")) << text;
  EXPECT_EQ(0u, WaitMenus(l, 0).size());
  EXPECT_TRUE(l.Running());
  EXPECT_EQ(0, l.Quit());
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

}  // namespace
}  // namespace e2e
