// Sub-menu input: the grid arithmetic of the commands, key and click
// tables, and levels fed with made-up child menus and small folders driven
// by key, character and mouse messages, with launches and shell opens
// caught by the opening seam.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "core/hookbind.h"
#include "core/startup.h"
#include "core/triggers.h"
#include "render/skin.h"
#include "state.h"
#include "store/backup.h"
#include "store/settings.h"
#include "submenu/commands.h"
#include "submenu/keys.h"
#include "submenu/mouse.h"
#include "submenu/open.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"
#include "support/test_support.h"

namespace {

// --- the grid ------------------------------------------------------------------------------

TEST(SubMenuGrid, CursorMovesWrapAndRefuseByTheShapeOfTheGrid) {
  const struct {
    SmGridView G;
    int Command, Want;
  } cases[] = {
      // One column of 10, five visible from 0.
      {{10, 5, 1, 0, 9}, SMCMD_DOWN, 0},   // last wraps to the first
      {{10, 5, 1, 0, 0}, SMCMD_UP, 9},     // first wraps to the last
      {{10, 5, 1, 0, -1}, SMCMD_UP, 4},    // no cursor: last visible
      {{10, 5, 1, 5, -1}, SMCMD_DOWN, 5},  // no cursor: first visible
      {{10, 5, 1, 0, 3}, SMCMD_LEFT, -1},  // single column: no sideways moves
      {{10, 5, 1, 0, 3}, SMCMD_RIGHT, -1},
      {{10, 5, 1, 0, 3}, SMCMD_FIRST, 0},
      {{10, 5, 1, 0, 3}, SMCMD_LAST, 9},
      // Three rows, two visible columns, 8 items (columns 0-2).
      {{8, 3, 2, 0, 1}, SMCMD_RIGHT, 4},
      {{8, 3, 2, 0, 4}, SMCMD_LEFT, 1},
      {{8, 3, 2, 0, 1}, SMCMD_LEFT, -1},   // first column with nothing to the left
      {{8, 3, 2, 3, 4}, SMCMD_LEFT, 1},    // scrolled: column 0 is hidden on the left
      {{8, 3, 2, 0, 5}, SMCMD_RIGHT, 7},   // no item beside it: the last one
      {{8, 3, 2, 3, 6}, SMCMD_RIGHT, -1},  // last item visible: refused (the child opens)
      {{8, 3, 2, 0, -1}, SMCMD_RIGHT, 0},
      {{0, 3, 1, 0, -1}, SMCMD_DOWN, -1},  // empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.G.Count << " cols " << c.G.Columns << " cur " << c.G.Current
                                    << " cmd " << c.Command);
    EXPECT_EQ(c.Want, ComputeCursorTarget(c.G, c.Command));
  }
}

TEST(SubMenuGrid, ScrollStepsWheelAmountsAndPages) {
  const struct {
    SmGridView G;
    int Command, Lines, Wheel, Want;
  } cases[] = {
      {{30, 5, 1, 0, -1}, SMCMD_SCROLL_DOWN, 3, 120, 3},
      {{30, 5, 1, 0, -1}, SMCMD_SCROLL_DOWN, 3, 240, 6},
      {{30, 5, 1, 0, -1}, SMCMD_SCROLL_DOWN, 3, 30, 1},   // a fine wheel still moves one line
      {{30, 5, 1, 0, -1}, SMCMD_SCROLL_DOWN, 3, 39, 1},
      {{30, 5, 1, 6, -1}, SMCMD_SCROLL_UP, 3, 10, 5},
      {{30, 5, 1, 0, -1}, SMCMD_SCROLL_UP, 3, 120, -1},   // already at the top
      {{30, 5, 1, 25, -1}, SMCMD_SCROLL_DOWN, 3, 120, -1},  // last item visible
      {{30, 5, 1, 0, -1}, SMCMD_SCROLL_RIGHT, 3, 120, -1},  // columns need several columns
      {{30, 5, 3, 0, -1}, SMCMD_SCROLL_DOWN, 3, 120, -1},   // lines need one column
      {{30, 5, 3, 0, -1}, SMCMD_SCROLL_RIGHT, 3, 120, 5},
      {{30, 5, 3, 0, -1}, SMCMD_SCROLL_RIGHT, 3, 30, 5},    // at least one column
      {{30, 5, 3, 10, -1}, SMCMD_SCROLL_LEFT, 3, 120, 5},
      {{30, 5, 1, 0, -1}, SMCMD_PAGE_DOWN, 3, 120, 5},
      {{30, 5, 3, 0, -1}, SMCMD_PAGE_DOWN, 3, 120, 15},
      {{30, 5, 1, 3, -1}, SMCMD_PAGE_UP, 3, 120, 0},  // not past the top
      {{30, 5, 1, 0, -1}, SMCMD_PAGE_UP, 3, 120, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "cmd " << c.Command << " first " << c.G.First << " wheel " << c.Wheel);
    EXPECT_EQ(c.Want, ComputeScrollFirst(c.G, c.Command, c.Lines, c.Wheel));
  }
  // The first item never passes the last full page (single column) or the
  // last full set of whole columns.
  EXPECT_EQ(25, ClampScrollFirst(29, 30, 5, 1));
  EXPECT_EQ(0, ClampScrollFirst(-3, 30, 5, 1));
  EXPECT_EQ(0, ClampScrollFirst(4, 4, 5, 1));
  EXPECT_EQ(6, ClampScrollFirst(20, 11, 3, 2));  // 11 items fill 4 columns of 3
  EXPECT_EQ(15, ClampScrollFirst(15, 30, 5, 3));
  // Revealing an item scrolls it just into view.
  EXPECT_EQ(7, ComputeRevealFirst({30, 5, 1, 0, -1}, 11));
  EXPECT_EQ(2, ComputeRevealFirst({30, 5, 1, 5, -1}, 2));
  EXPECT_EQ(15, ComputeRevealFirst({30, 5, 3, 0, -1}, 26));  // its column becomes the last
  EXPECT_EQ(5, ComputeRevealFirst({30, 5, 3, 10, -1}, 7));   // its column becomes the first
}

TEST(SubMenuGrid, RangeSelectionRunsFromTheCursorToTheHighestSelected) {
  const struct {
    int Current, Highest, From, To, Any;
  } cases[] = {
      {5, 9, 5, 8, 1},  // 3 and 9 selected, cursor on 5: 5..8, not 4
      {12, 9, 10, 12, 1},
      {9, 9, 0, 0, 0},
      {-1, 9, 0, 0, 0},
  };
  for (const auto& c : cases) {
    int from = 0, to = 0;
    int any = ComputeRangeToAdd(c.Current, c.Highest, &from, &to);
    EXPECT_EQ(c.Any, any) << c.Current;
    if (any) {
      EXPECT_EQ(c.From, from) << c.Current;
      EXPECT_EQ(c.To, to) << c.Current;
    }
  }
}

TEST(SubMenuGrid, SortChoicesCombineBits) {
  const UINT kName = 0x1000000, kSize = 0x2000000, kReverse = 0x40000000, kMixed = 0x80000000;
  EXPECT_EQ(kName | kReverse, NextSortWord(kName, kName));  // twice: reversed, still by name
  EXPECT_EQ(kName, NextSortWord(kName | kReverse, kName));
  EXPECT_EQ(kSize, NextSortWord(kName | kReverse, kSize));  // another key: ascending
  EXPECT_EQ(kName | kMixed | kReverse, NextSortWord(kName | kMixed, kName));
  UINT w = kName;
  for (int i = 0; i < 4; ++i) w = NextSortWord(w, kName);
  EXPECT_EQ(kName, w);
}

TEST(SubMenuGrid, HistoryMenusRefuseEditingCommands) {
  for (int c : {SMCMD_CUT, SMCMD_COPY, SMCMD_PASTE, SMCMD_DELETE, SMCMD_RENAME, SMCMD_COPY_PATH, SMCMD_NEW_FOLDER,
                SMCMD_GENERAL_MENU})
    EXPECT_FALSE(HistoryMenuAccepts(c)) << c;
  for (int c : {SMCMD_UP, SMCMD_PAGE_DOWN, SMCMD_OPEN, SMCMD_PROPERTIES, SMCMD_OPEN_FOLDER, SMCMD_TOGGLE_TIPS, SMCMD_SHELL_MENU})
    EXPECT_TRUE(HistoryMenuAccepts(c)) << c;
}

TEST(SubMenuGrid, TooltipOfAFileNamesDateAndSize) {
  SYSTEMTIME st = {2024, 3, 0, 5, 14, 7, 0, 0};
  FILETIME local, utc;
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  wchar_t text[1024];
  FormatSmTooltip(L"a.txt", &utc, 2048, 0, text, 1024);
  std::wstring t = text;
  EXPECT_EQ(0u, t.find(L"a.txt\r\n  "));
  EXPECT_NE(std::wstring::npos, t.find(L"14:07")) << t;
  EXPECT_NE(std::wstring::npos, t.find(L"\r\n  2")) << t;  // "2.00 KB" in the shell's format
  FILETIME none = {};
  FormatSmTooltip(L"dir", &none, ~0ULL, 1, text, 1024);
  EXPECT_STREQ(L"dir", text);  // a folder without a time: the name alone
  FormatSmTooltip(L"long name", &utc, 5, 0, text, 6);
  EXPECT_STREQ(L"long ", text);  // cut to the buffer
}

TEST(SubMenuGrid, WorkingFolderOfADriveRootKeepsItsBackslash) {
  wchar_t out[16];
  SmWorkingDirectory(L"C:", out, 16);
  EXPECT_STREQ(L"C:\\", out);
  SmWorkingDirectory(L"C:\\Data", out, 16);
  EXPECT_STREQ(L"C:\\Data", out);
  SmWorkingDirectory(L"D:", out, 3);
  EXPECT_STREQ(L"D:", out);  // no room: unchanged rather than cut
}

// --- key and click tables ---------------------------------------------------------------------

TEST(SubMenuTables, DefaultKeysAndClicksGiveTheirCommands) {
  SetDefaultLauncherKeys();
  SetDefaultClickActions();
  const WORD* k = g_App.Settings.Keyboard;
  const struct {
    UINT Code;
    int Command;
  } keys[] = {
      {VK_DOWN, SMCMD_DOWN},           {VK_UP, SMCMD_UP},
      {VK_HOME, SMCMD_FIRST},          {VK_END, SMCMD_LAST},
      {VK_NEXT, SMCMD_PAGE_DOWN},      {VK_PRIOR, SMCMD_PAGE_UP},
      {VK_RETURN, SMCMD_OPEN},         {VK_ESCAPE, SMCMD_CLOSE_ALL},
      {VK_BACK, SMCMD_PARENT_AS_MENU}, {0x100 | VK_SPACE, SMCMD_SELECT_RANGE},
      {0x200 | 'A', SMCMD_SELECT_ALL}, {0x300 | 'C', SMCMD_COPY_PATH},
      {0x100 | VK_DOWN, SMCMD_DOWN},   // Shift with a move: the move (it extends the selection)
      {0x100 | VK_RETURN, -1},       // Shift with anything else: nothing
      {'B', -1},                     {0x200, -1},
  };
  for (const auto& c : keys) EXPECT_EQ(c.Command, FindSubMenuKeyCommand(k, c.Code)) << std::hex << c.Code;

  const int* row = g_App.Settings.Mouse.Menu;
  EXPECT_EQ(SMCMD_SCROLL_UP, SubMenuClickCommand(row, 4, 0, 1));
  EXPECT_EQ(SMCMD_SCROLL_DOWN, SubMenuClickCommand(row, 5, 0, 1));
  EXPECT_EQ(SMCMD_PAGE_DOWN, SubMenuClickCommand(row, 5, 1, 1));    // over a scroll button
  EXPECT_EQ(SMCMD_SCROLL_RIGHT, SubMenuClickCommand(row, 5, 0, 3));  // several columns
  EXPECT_EQ(SMCMD_PAGE_DOWN, SubMenuClickCommand(row, 5, 1, 3));
  EXPECT_EQ(-1, SubMenuClickCommand(row, 12, 0, 1));
  EXPECT_EQ(-1, SubMenuClickCommand(row, 99, 0, 1));
}

TEST(SubMenuTables, TypedPrefixesFindItemsFromAStartAndWrap) {
  const wchar_t* names[] = {L"Alpha", L"beta", nullptr, L"Bravo", L"Charlie", L"b"};
  EXPECT_EQ(1, FindTypedItem(names, 6, 0, L"b", 1));
  EXPECT_EQ(3, FindTypedItem(names, 6, 2, L"B", 1));
  EXPECT_EQ(5, FindTypedItem(names, 6, 4, L"b", 1));
  EXPECT_EQ(1, FindTypedItem(names, 6, 6, L"b", 1));  // wraps from the end
  EXPECT_EQ(3, FindTypedItem(names, 6, 0, L"br", 2));
  EXPECT_EQ(-1, FindTypedItem(names, 6, 0, L"bz", 2));
  EXPECT_EQ(-1, FindTypedItem(names, 6, 0, L"bravos", 6));  // longer than every name
}

// --- levels ---------------------------------------------------------------------------------

struct OpenRecord {
  std::vector<std::wstring> Launched;  // button names
  std::vector<UINT> LaunchFlags;
  std::vector<std::wstring> Files, Directories;
  std::vector<bool> ByList;
  int Confirms = 0, ConfirmAnswer = 1;
};
OpenRecord* g_Rec;

void RecordLaunch(ButtonInfo* b, UINT flags, POINT*) {
  g_Rec->Launched.push_back(b && b->Name ? b->Name : L"?");
  g_Rec->LaunchFlags.push_back(flags);
}
BOOL WINAPI RecordShell(SHELLEXECUTEINFOW* sei) {
  g_Rec->Files.push_back(sei->lpFile ? sei->lpFile : L"");
  g_Rec->Directories.push_back(sei->lpDirectory ? sei->lpDirectory : L"");
  g_Rec->ByList.push_back((sei->fMask & SEE_MASK_IDLIST) != 0);
  return TRUE;
}
HRESULT FailViaDesktop(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, int) { return E_FAIL; }
int NotElevated() { return 0; }
int RecordConfirm(HWND, int) {
  g_Rec->Confirms++;
  return g_Rec->ConfirmAnswer;
}
void NoHide() {}

std::vector<SmLevelView> WaitLevels(int levels, DWORD ms = 10000) {
  DWORD start = GetTickCount();
  for (;;) {
    Pump(10);
    std::vector<SmLevelView> v = SnapshotSubMenus();
    bool done = (int)v.size() == levels;
    for (auto& l : v) done = done && !l.Building && !l.Names.empty();
    if (done || GetTickCount() - start > ms) return v;
  }
}

class SubMenuInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    SHGetMalloc(&g_App.Core.ShellMalloc);
    SHGetDesktopFolder(&g_App.Core.DesktopFolder);
    g_App.Instance = GetModuleHandleW(nullptr);
    RegisterWindowClasses(g_App.Instance);
    BindSubMenuOutlets(g_App.Instance);
    InitTriggerPlatform();
    SetClassicLook();  // frames and scroll buttons of their classic size
  }
  void SetUp() override {
    ResetSettings();
    SetDefaultLauncherKeys();
    SetDefaultClickActions();
    rec_ = OpenRecord();
    g_Rec = &rec_;
    SmOpenPlatform& p = g_SmOpenPlatform;
    p.LaunchItem = RecordLaunch;
    p.ShellExecuteExW = RecordShell;
    p.ShellExecuteViaDesktop = FailViaDesktop;
    p.Elevation = NotElevated;
    p.ConfirmManyFiles = RecordConfirm;
    p.HideLauncher = NoHide;
    g_SmInput.Typed[0] = 0;
    SetCursorPos(1270, 1010);  // away from the levels: no hover of its own
  }
  void TearDown() override {
    CloseSubMenus(0, 1);
    Pump(20);
    EXPECT_FALSE(IsSubMenuTreeOpen());
    ItemStore& s = g_App.Store;
    s.SubMenus = nullptr;
    s.SubMenuButtons = nullptr;
    s.SubMenuCount = 0;
    for (ButtonInfo* b : buttons_) {
      delete[] b->Name;
      delete b;
    }
    buttons_.clear();
    delete dir_;
    dir_ = nullptr;
    InitSubMenuOpenPlatform();
  }

  // Child menu 0 with these buttons (type 1, programs unless typed).
  void MakeChildMenu(const std::vector<std::pair<std::wstring, UINT>>& items) {
    table_.clear();
    for (const auto& i : items) {
      ButtonInfo* b = new ButtonInfo();
      b->Name = new wchar_t[i.first.size() + 1];
      wcscpy(b->Name, i.first.c_str());
      b->Type = i.second;
      b->List = 0x8000;
      b->Index = (int)table_.size();
      buttons_.push_back(b);
      table_.push_back(b);
    }
    info_ = SubMenuInfo{};
    info_.Count = (int)table_.size();
    tables_[0] = table_.data();
    ItemStore& s = g_App.Store;
    s.SubMenus = &info_;
    s.SubMenuButtons = tables_;
    s.SubMenuCount = 1;
  }
  std::vector<std::pair<std::wstring, UINT>> Programs(int n) {
    std::vector<std::pair<std::wstring, UINT>> v;
    for (int i = 0; i < n; ++i) {
      wchar_t name[16];
      wsprintfW(name, L"Item%02d", i);
      v.push_back({name, 1});
    }
    return v;
  }
  OpenMenu* Open(const wchar_t* options) {
    if (!OpenSubMenu(SMT_CHILDMENU, 1, options, POINT{100, 100}, 0)) return nullptr;
    std::vector<SmLevelView> v = WaitLevels(1);
    return v.size() == 1 ? g_SmTree.Stack[0] : nullptr;
  }
  OpenMenu* OpenFolder(const std::wstring& path, const wchar_t* options) {
    if (!OpenSubMenu(3, (INT_PTR)path.c_str(), options, POINT{100, 100}, 0)) return nullptr;
    std::vector<SmLevelView> v = WaitLevels(1);
    return v.size() == 1 ? g_SmTree.Stack[0] : nullptr;
  }
  static void Key(OpenMenu* m, UINT vk) { SendMessageW(m->Window, WM_KEYDOWN, vk, 0); }
  static void Type(OpenMenu* m, wchar_t c) {
    SendMessageW(m->Window, WM_KEYDOWN, (WPARAM)(UINT)VkKeyScanW(c) & 0xFF, 0);
    SendMessageW(m->Window, WM_CHAR, c, 0);
  }
  static LPARAM ItemPoint(const OpenMenu* m, int i) {
    const RECT& r = m->Items[i]->Rect;
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  static LPARAM ScreenPoint(const OpenMenu* m, POINT client) {
    ClientToScreen(m->Window, &client);
    return MAKELPARAM(client.x, client.y);
  }
  static void Click(const OpenMenu* m, int i) {
    SendMessageW(m->Window, WM_LBUTTONDOWN, MK_LBUTTON, ItemPoint(m, i));
    SendMessageW(m->Window, WM_LBUTTONUP, 0, ItemPoint(m, i));
  }
  // The tip text the level gives with the pointer on entry i.
  static std::wstring TipOf(const OpenMenu* m, int i) {
    POINT p = {(m->Items[i]->Rect.left + m->Items[i]->Rect.right) / 2,
               (m->Items[i]->Rect.top + m->Items[i]->Rect.bottom) / 2};
    ClientToScreen(m->Window, &p);
    SetCursorPos(p.x, p.y);
    NMTTDISPINFOW d = {};
    d.hdr.hwndFrom = m->Tooltip;
    d.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(m->Window, WM_NOTIFY, 0, (LPARAM)&d);
    return std::wstring(d.lpszText ? d.lpszText : L"");
  }
  std::vector<int> Selection(const OpenMenu* m) { return std::vector<int>(m->Selection, m->Selection + m->SelectionCount); }

  OpenRecord rec_;
  std::vector<ButtonInfo*> buttons_;
  std::vector<ButtonInfo*> table_;
  ButtonInfo** tables_[1] = {};
  SubMenuInfo info_ = {};
  TempDir* dir_ = nullptr;
};

TEST_F(SubMenuInput, KeysMoveTheCursorScrollAndPageOneColumn) {
  MakeChildMenu(Programs(12));
  OpenMenu* m = Open(L"/r5 /c1");
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(5, m->Rows);
  ASSERT_EQ(1, m->Columns);
  ASSERT_EQ(-1, m->Hover);
  const struct {
    UINT Key;
    int Hover, First;
  } steps[] = {
      {VK_DOWN, 0, 0},  {VK_UP, 11, 7},  // wraps to the last, which scrolls into view
      {VK_DOWN, 0, 0},  {VK_END, 11, 7}, {VK_HOME, 0, 0},
      {VK_NEXT, 5, 5},   // the cursor moves along to the first visible item
      {VK_NEXT, 7, 7},   // clamped at the end
      {VK_PRIOR, 6, 2},  // the cursor stays at the last visible item
      {VK_RIGHT, 6, 2},  // one column: no sideways move
      {VK_DOWN, 7, 3},   // one past the page scrolls by one
      {VK_UP, 6, 3},    {VK_UP, 5, 3},   {VK_UP, 4, 3},  {VK_UP, 3, 3}, {VK_UP, 2, 2},
  };
  for (const auto& s : steps) {
    Key(m, s.Key);
    EXPECT_EQ(s.Hover, m->Hover) << "after key " << s.Key;
    EXPECT_EQ(s.First, m->FirstVisible) << "after key " << s.Key;
  }
  // Items lie where the first visible one says.
  EXPECT_EQ(m->Items[3]->Rect.top, m->Items[5]->Rect.top - 2 * m->ItemHeight);
  EXPECT_LT(m->Items[1]->Rect.right, m->Items[1]->Rect.left);  // scrolled out: no rectangle
}

TEST_F(SubMenuInput, KeysMoveByColumnsInAMultiColumnGrid) {
  MakeChildMenu(Programs(20));
  OpenMenu* m = Open(L"/r4 /c3");
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(4, m->Rows);
  ASSERT_EQ(3, m->Columns);
  const struct {
    UINT Key;
    int Hover, First;
  } steps[] = {
      {VK_RIGHT, 0, 0},  {VK_RIGHT, 4, 0}, {VK_RIGHT, 8, 0},
      {VK_RIGHT, 12, 4},  // the next column scrolls in
      {VK_LEFT, 8, 4},    {VK_LEFT, 4, 4},  {VK_LEFT, 0, 0},
      {VK_END, 19, 8},    {VK_HOME, 0, 0},
      {VK_NEXT, 8, 8},   // twelve on, clamped to the last whole columns
      {VK_PRIOR, 8, 0},
  };
  for (const auto& s : steps) {
    Key(m, s.Key);
    EXPECT_EQ(s.Hover, m->Hover) << "after key " << s.Key;
    EXPECT_EQ(s.First, m->FirstVisible) << "after key " << s.Key;
  }
  // Right on the last column with the last item visible: nothing to move to.
  Key(m, VK_END);
  Key(m, VK_RIGHT);
  EXPECT_EQ(19, m->Hover);
  EXPECT_EQ(1, (int)SnapshotSubMenus().size());
}

TEST_F(SubMenuInput, SelectionByKeysAndTheRangeRule) {
  MakeChildMenu(Programs(14));
  OpenMenu* m = Open(L"/r20");
  ASSERT_NE(nullptr, m);
  auto go = [&](int index) {
    Key(m, VK_HOME);
    for (int i = 0; i < index; ++i) Key(m, VK_DOWN);
  };
  go(3);
  Key(m, VK_SPACE);
  go(9);
  Key(m, VK_SPACE);
  EXPECT_EQ((std::vector<int>{3, 9}), Selection(m));
  go(5);
  ASSERT_TRUE(RunSubMenuCommand(m, SMCMD_SELECT_RANGE, 0));
  EXPECT_EQ((std::vector<int>{3, 5, 6, 7, 8, 9}), Selection(m));
  go(12);
  ASSERT_TRUE(RunSubMenuCommand(m, SMCMD_SELECT_RANGE, 0));
  EXPECT_EQ((std::vector<int>{3, 5, 6, 7, 8, 9, 10, 11, 12}), Selection(m));
  go(6);
  Key(m, VK_SPACE);  // toggles off
  EXPECT_EQ((std::vector<int>{3, 5, 7, 8, 9, 10, 11, 12}), Selection(m));
  ASSERT_TRUE(RunSubMenuCommand(m, SMCMD_SELECT_ALL, 0));
  EXPECT_EQ(14, m->SelectionCount);
  ASSERT_TRUE(RunSubMenuCommand(m, SMCMD_DESELECT_ALL, 0));
  EXPECT_EQ(0, m->SelectionCount);
  EXPECT_EQ(-1, m->Hover);
}

TEST_F(SubMenuInput, TypingSelectsByPrefixAndCyclesOneLetter) {
  MakeChildMenu({{L"Apple", 1}, {L"banana", 1}, {L"Berry", 1}, {L"cherry", 1}, {L"Blue", 1}, {L"bean", 1}});
  OpenMenu* m = Open(nullptr);
  ASSERT_NE(nullptr, m);
  g_App.Settings.SubMenu.KeySelTimeout = 300;
  Type(m, L'b');
  EXPECT_EQ(1, m->Hover);
  Type(m, L'b');
  EXPECT_EQ(2, m->Hover);  // the same letter steps on
  Type(m, L'b');
  EXPECT_EQ(4, m->Hover);
  Type(m, L'b');
  EXPECT_EQ(5, m->Hover);
  Type(m, L'b');
  EXPECT_EQ(1, m->Hover);  // and wraps
  Sleep(350);
  Type(m, L'b');
  EXPECT_EQ(2, m->Hover);  // a new prefix starts after the cursor
  Type(m, L'l');           // two letters in time: the prefix "bl"
  EXPECT_EQ(4, m->Hover);
  Sleep(350);
  Type(m, L'c');
  EXPECT_EQ(3, m->Hover);
  Type(m, L'z');
  EXPECT_EQ(3, m->Hover);  // no match leaves the cursor
  // A key that runs a command is not typed as well.
  Sleep(350);
  Key(m, VK_SPACE);
  SendMessageW(m->Window, WM_CHAR, L' ', 0);
  EXPECT_EQ(std::wstring::npos, std::wstring(g_SmInput.Typed).find(L' ')) << g_SmInput.Typed;
}

TEST_F(SubMenuInput, OpeningButtonsLaunchesOrCascades) {
  MakeChildMenu({{L"Run", 1}, {L"Child", SMT_CHILDMENU}, {L"Doc", 2}, {L"Folder", 3}});
  buttons_[1]->SubMenuIdx = 0;  // the child menu shows itself again
  dir_ = new TempDir;
  WriteFileBytes(dir_->File(L"inside.txt"), "1");
  std::vector<wchar_t> folder(dir_->Path.begin(), dir_->Path.end());
  folder.push_back(0);
  buttons_[3]->File = folder.data();
  OpenMenu* m = Open(nullptr);
  ASSERT_NE(nullptr, m);
  Key(m, VK_DOWN);
  Key(m, VK_RETURN);  // a program: launched with no options
  ASSERT_EQ(std::vector<std::wstring>{L"Run"}, rec_.Launched);
  EXPECT_EQ(0u, rec_.LaunchFlags[0]);
  Key(m, VK_DOWN);
  Key(m, VK_RETURN);  // a child menu cascades instead of launching
  std::vector<SmLevelView> v = WaitLevels(2);
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(1, v[1].Kind);
  EXPECT_EQ(0, v[1].Hover);  // opened by key: the cursor on its first item
  EXPECT_EQ(1u, rec_.Launched.size());
  // Left in a one-column child level closes it (through the launcher
  // window, none here) and Right opens the current item's level.
  ASSERT_TRUE(CloseSubMenus(1, 0));
  Key(m, VK_RIGHT);
  EXPECT_EQ(2u, WaitLevels(2).size());
  ASSERT_TRUE(CloseSubMenus(1, 0));
  // A release on a button runs it; on a folder button it only cascades.
  Click(m, 2);
  EXPECT_EQ((std::vector<std::wstring>{L"Run", L"Doc"}), rec_.Launched);
  Click(m, 3);
  v = WaitLevels(2);
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(0, v[1].Kind);
  EXPECT_EQ(std::vector<std::wstring>{L"inside.txt"}, v[1].Names);
  EXPECT_EQ(2u, rec_.Launched.size());
  // A folder button that launches folders goes down the launch road with
  // its option bits.
  ASSERT_TRUE(CloseSubMenus(1, 0));
  buttons_[3]->Type = 3 | 0x80000 | 0x100000;
  m->Hover = -1;
  Key(m, VK_END);
  SendMessageW(m->Window, WM_LBUTTONDBLCLK, MK_LBUTTON, ItemPoint(m, 3));
  ASSERT_EQ(3u, rec_.Launched.size());
  EXPECT_EQ(L"Folder", rec_.Launched[2]);
  EXPECT_EQ(0x100000u | 0x8000u, rec_.LaunchFlags[2]);
  buttons_[3]->File = nullptr;
}

// The launcher as far as the end of a run from the menus goes: what was
// posted to it.
std::vector<UINT> g_ToLauncher;
LRESULT CALLBACK NoteToLauncher(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE || message == WMA_CLOSESUBMENUS) {
    g_ToLauncher.push_back(message);
    return 0;
  }
  return DefWindowProcW(w, message, wParam, lParam);
}
std::vector<std::wstring> g_KeyRuns;
void NoteKeyRun(ButtonInfo* b, UINT) { g_KeyRuns.push_back(b->Name); }

// A button run by its key from a child menu ends a hidden /n launcher
// once nothing else runs, as every run from the menus does; while a launch
// still runs the program stays and the menus close.
TEST_F(SubMenuInput, AButtonRunByItsKeyEndsAHiddenOneShotLauncherOnceNothingRuns) {
  MakeChildMenu({{L"Win", 1}});
  buttons_[0]->Keyboard = VK_LWIN;  // the Windows key alone: it runs at its release
  ScopedRestore<TriggerPlatform> triggers(g_TriggerPlatform);
  g_TriggerPlatform.Launch = NoteKeyRun;
  g_TriggerPlatform.ModifierState = [] { return 0u; };
  g_TriggerPlatform.KeyState = [](int) -> SHORT { return 0; };
  WNDCLASSW wc = {};
  wc.lpfnWndProc = NoteToLauncher;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VnSmKeyRunLauncher";
  RegisterClassW(&wc);
  // Hidden: a message-only window.
  HWND launcher = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(nullptr, launcher);
  ScopedRestore<HWND> main(g_App.MainWnd);
  ScopedRestore<volatile LONG> runState(g_App.RunState);
  ScopedRestore<volatile LONG> running(g_App.Core.RunningWork);
  g_App.MainWnd = launcher;
  g_App.RunState |= RS_N_MODE;
  OpenMenu* m = Open(nullptr);
  ASSERT_NE(nullptr, m);
  const struct {
    LONG Running;
    std::vector<UINT> Posted;
  } cases[] = {{1, {WMA_CLOSESUBMENUS}}, {0, {WM_CLOSE}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Running);
    g_App.Core.RunningWork = c.Running;
    g_ToLauncher.clear();
    g_KeyRuns.clear();
    SendMessageW(m->Window, WM_KEYDOWN, VK_LWIN, 0);
    SendMessageW(m->Window, WM_KEYUP, VK_LWIN, 0);
    EXPECT_EQ(std::vector<std::wstring>{L"Win"}, g_KeyRuns);
    MSG msg;
    while (PeekMessageW(&msg, launcher, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(c.Posted, g_ToLauncher);
  }
  g_App.MainWnd = nullptr;
  DestroyWindow(launcher);
}

TEST_F(SubMenuInput, OpeningFolderEntriesGoesThroughTheShell) {
  dir_ = new TempDir;
  CreateDirectoryW(dir_->File(L"sub").c_str(), nullptr);
  WriteFileBytes(dir_->File(L"sub\\inner.txt"), "1");
  WriteFileBytes(dir_->File(L"a.txt"), "1");
  WriteFileBytes(dir_->File(L"b.txt"), "1");
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(3, m->ItemCount);  // sub, a.txt, b.txt
  auto lower = [](std::wstring s) {
    CharLowerW(&s[0]);
    return s;
  };
  // A release on a file opens it, with the menu's folder as working folder.
  Click(m, 1);
  ASSERT_EQ(1u, rec_.Files.size());
  EXPECT_EQ(lower(dir_->File(L"a.txt")), lower(rec_.Files[0]));
  EXPECT_EQ(lower(dir_->Path), lower(rec_.Directories[0]));
  EXPECT_FALSE(rec_.ByList[0]);
  EXPECT_TRUE(rec_.Launched.empty());
  // The double click after it opens nothing more.
  SendMessageW(m->Window, WM_LBUTTONDBLCLK, MK_LBUTTON, ItemPoint(m, 1));
  EXPECT_EQ(1u, rec_.Files.size());
  // On a folder the press cascades and the release opens nothing; the
  // double click opens the folder itself.
  EXPECT_FALSE(IsWindowVisible(m->Window));  // levels hide while the shell opens
  ShowWindow(m->Window, SW_SHOWNOACTIVATE);
  Click(m, 0);
  EXPECT_EQ(2u, WaitLevels(2).size());
  EXPECT_EQ(1u, rec_.Files.size());
  SendMessageW(m->Window, WM_LBUTTONDBLCLK, MK_LBUTTON, ItemPoint(m, 0));
  ASSERT_EQ(2u, rec_.Files.size());
  EXPECT_EQ(lower(dir_->File(L"sub")), lower(rec_.Files[1]));
  // Enter on the folder in one column opens it through the shell as well.
  ASSERT_TRUE(CloseSubMenus(1, 0));
  m->Hover = 0;
  Key(m, VK_RETURN);
  ASSERT_EQ(3u, rec_.Files.size());
  EXPECT_EQ(lower(dir_->File(L"sub")), lower(rec_.Files[2]));
}

TEST_F(SubMenuInput, EnterOnAFolderOfAMultiColumnMenuCascades) {
  dir_ = new TempDir;
  CreateDirectoryW(dir_->File(L"sub").c_str(), nullptr);
  WriteFileBytes(dir_->File(L"sub\\inner.txt"), "1");
  for (int i = 0; i < 5; ++i) WriteFileBytes(dir_->File((L"f" + std::to_wstring(i) + L".txt").c_str()), "1");
  OpenMenu* m = OpenFolder(dir_->Path, L"/r2 /c3");
  ASSERT_NE(nullptr, m);
  ASSERT_GT(m->Columns, 1);
  Key(m, VK_DOWN);
  ASSERT_EQ(0, m->Hover);
  Key(m, VK_RETURN);
  std::vector<SmLevelView> v = WaitLevels(2);
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(std::vector<std::wstring>{L"inner.txt"}, v[1].Names);
  EXPECT_TRUE(rec_.Files.empty());
}

TEST_F(SubMenuInput, ManySelectedEntriesAskFirst) {
  MakeChildMenu(Programs(25));
  OpenMenu* m = Open(L"/r30");
  ASSERT_NE(nullptr, m);
  for (int n : {19, 25}) {
    SCOPED_TRACE(n);
    rec_ = OpenRecord();
    rec_.ConfirmAnswer = 0;
    RunSubMenuCommand(m, SMCMD_DESELECT_ALL, 0);
    for (int i = 0; i < n; ++i) {
      m->Hover = i;
      RunSubMenuCommand(m, SMCMD_TOGGLE_SELECT, 0);
    }
    ASSERT_EQ(n, m->SelectionCount);
    Key(m, VK_RETURN);
    EXPECT_EQ(n >= 20 ? 1 : 0, rec_.Confirms);
    EXPECT_EQ(n >= 20 ? 0u : (size_t)n, rec_.Launched.size());
  }
  // Confirmed: every one in index order.
  rec_ = OpenRecord();
  Key(m, VK_RETURN);
  ASSERT_EQ(25u, rec_.Launched.size());
  EXPECT_EQ(L"Item00", rec_.Launched.front());
  EXPECT_EQ(L"Item24", rec_.Launched.back());
  // A double click on an entry outside the selection opens nothing.
  rec_ = OpenRecord();
  RunSubMenuCommand(m, SMCMD_DESELECT_ALL, 0);
  m->Hover = 2;
  RunSubMenuCommand(m, SMCMD_TOGGLE_SELECT, 0);
  m->Hover = m->Pressed = 4;
  SendMessageW(m->Window, WM_LBUTTONDBLCLK, MK_LBUTTON, ItemPoint(m, 4));
  EXPECT_TRUE(rec_.Launched.empty());
}

TEST_F(SubMenuInput, TheWheelScrollsAtLeastALineAndPagesOverTheScrollButtons) {
  MakeChildMenu(Programs(30));
  OpenMenu* m = Open(L"/r5 /c1");
  ASSERT_NE(nullptr, m);
  ASSERT_TRUE(m->State & SMS_VSCROLL);
  ASSERT_EQ(5, m->Rows);
  POINT mid = {(m->Items[0]->Rect.left + m->Items[0]->Rect.right) / 2, m->Items[2]->Rect.top + 2};
  auto wheel = [&](int delta, POINT at) {
    SendMessageW(m->Window, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)delta), ScreenPoint(m, at));
  };
  const struct {
    int Delta, First;
  } turns[] = {{-120, 3}, {-30, 4}, {-10, 5}, {-240, 11}, {120, 8}, {20, 7}};
  for (const auto& t : turns) {
    wheel(t.Delta, mid);
    EXPECT_EQ(t.First, m->FirstVisible) << "delta " << t.Delta;
  }
  POINT down = {(m->Scroll[1].left + m->Scroll[1].right) / 2, (m->Scroll[1].top + m->Scroll[1].bottom) / 2};
  wheel(-120, down);
  EXPECT_EQ(12, m->FirstVisible) << down.x << "," << down.y << " in " << m->Scroll[1].left << "," << m->Scroll[1].top
                                 << "-" << m->Scroll[1].right << "," << m->Scroll[1].bottom;  // a page
  // A press on the scroll button scrolls at once.
  SendMessageW(m->Window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
  SendMessageW(m->Window, WM_LBUTTONUP, 0, MAKELPARAM(down.x, down.y));
  EXPECT_EQ(15, m->FirstVisible);
  POINT up = {(m->Scroll[0].left + m->Scroll[0].right) / 2, (m->Scroll[0].top + m->Scroll[0].bottom) / 2};
  SendMessageW(m->Window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(up.x, up.y));
  SendMessageW(m->Window, WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
  EXPECT_EQ(12, m->FirstVisible);
  EXPECT_EQ(0, m->ScrollState[0] == 3);  // not at the top: the up button is live
}

TEST_F(SubMenuInput, HoverMovesTheCursorAndCascadesAfterTheShowDelay) {
  dir_ = new TempDir;
  CreateDirectoryW(dir_->File(L"sub").c_str(), nullptr);
  WriteFileBytes(dir_->File(L"sub\\inner.txt"), "1");
  WriteFileBytes(dir_->File(L"a.txt"), "1");
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  SendMessageW(m->Window, WM_MOUSEMOVE, 0, ItemPoint(m, 1));
  EXPECT_EQ(1, m->Hover);
  Pump(SubMenuShowDelay() + 200);
  EXPECT_EQ(1u, SnapshotSubMenus().size());  // a file does not cascade
  SendMessageW(m->Window, WM_MOUSEMOVE, 0, ItemPoint(m, 0));
  EXPECT_EQ(0, m->Hover);
  std::vector<SmLevelView> v = WaitLevels(2, SubMenuShowDelay() + 2000);
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(0, m->OpenChild);
  // A key press keeps the hover from a mouse that barely moves.
  ASSERT_TRUE(CloseSubMenus(1, 0));
  Key(m, VK_DOWN);
  EXPECT_EQ(1, m->Hover);
  POINT kept = g_SmInput.KeptCursor;
  ScreenToClient(m->Window, &kept);
  SendMessageW(m->Window, WM_MOUSEMOVE, 0, MAKELPARAM(kept.x + 3, kept.y + 3));
  EXPECT_EQ(1, m->Hover);
}


TEST_F(SubMenuInput, BackspaceOpensTheParentFolderWithTheCursorOnTheFolderLeft) {
  dir_ = new TempDir;
  CreateDirectoryW(dir_->File(L"a").c_str(), nullptr);
  CreateDirectoryW(dir_->File(L"b").c_str(), nullptr);
  CreateDirectoryW(dir_->File(L"c").c_str(), nullptr);
  WriteFileBytes(dir_->File(L"b\\inner.txt"), "1");
  OpenMenu* m = OpenFolder(dir_->File(L"b"), L"/sd");
  ASSERT_NE(nullptr, m);
  HWND old = m->Window;
  SmHeap* heap = g_SmTree.Heap;
  Key(m, VK_BACK);
  // The menus close first; the tree stays for the parent folder, which the
  // launcher's window opens when WMA_DEFERREDDROP comes.
  HWND host = nullptr;
  for (DWORD start = GetTickCount(); IsWindow(old) && GetTickCount() - start < 5000;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WMA_CLOSESUBMENUS, WMA_CLOSESUBMENUS, PM_REMOVE)) {
      host = msg.hwnd;
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
  ASSERT_FALSE(IsWindow(old));
  EXPECT_EQ(0, g_SmTree.Count);
  EXPECT_TRUE(IsSubMenuTreeOpen());
  MSG drop;
  ASSERT_TRUE(PeekMessageW(&drop, host, WMA_DEFERREDDROP, WMA_DEFERREDDROP, PM_REMOVE));
  DispatchMessageW(&drop);
  ASSERT_EQ(1, g_SmTree.Count);
  EXPECT_EQ(heap, g_SmTree.Heap) << "the same tree";
  std::vector<SmLevelView> v = WaitLevels(1);
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), v[0].Names);
  EXPECT_EQ(1, v[0].Hover);
  EXPECT_STREQ(L"/sd", g_SmTree.OptionText);  // the options go along
  EXPECT_TRUE(g_SmTree.Stack[0]->Bits & SMO_MIXED);
  // The message again (from anyone) opens nothing more.
  PostMessageW(host, WMA_DEFERREDDROP, 0, 0);
  Pump(50);
  EXPECT_EQ(1, g_SmTree.Count);

  // Another tree opened before the message came replaces the request.
  m = g_SmTree.Stack[0];
  m->Hover = 1;  // b
  Key(m, VK_RIGHT);
  v = WaitLevels(2);
  ASSERT_EQ(2u, v.size());
  Key(g_SmTree.Stack[1], VK_BACK);
  for (DWORD start = GetTickCount(); g_SmTree.Count && GetTickCount() - start < 5000;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WMA_CLOSESUBMENUS, WMA_CLOSESUBMENUS, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(5);
  }
  ASSERT_TRUE(OpenSubMenu(3, (INT_PTR)dir_->File(L"c").c_str(), nullptr, POINT{100, 100}, 0));
  Pump(100);
  v = WaitLevels(1);
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ((std::vector<std::wstring>{L"(None)"}), v[0].Names) << "c is empty; the folder asked for before did not come";
  // The desktop has no parent: nothing happens.
  ASSERT_TRUE(CloseSubMenus(0, 0));
  ASSERT_TRUE(OpenSubMenu(SMT_SPECIAL | CSIDL_DESKTOP, 0, nullptr, POINT{100, 100}, 0));
  v = WaitLevels(1);
  ASSERT_EQ(1u, v.size());
  EXPECT_FALSE(OpenParentFolderMenu(0));
  EXPECT_FALSE(g_SmTree.State & SMTS_REOPEN_PARENT);
}

// Opens the clipboard for a window of another thread: 1 when it could.
// (An owner of its own: without one the system may take it for the holder.)
DWORD WINAPI TryClipboard(LPVOID) {
  HWND w = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  int ok = OpenClipboard(w);
  if (ok) CloseClipboard();
  DestroyWindow(w);
  return (DWORD)ok;
}
int ClipboardIsFree() {
  HANDLE t = CreateThread(nullptr, 0, TryClipboard, nullptr, 0, nullptr);
  WaitForSingleObject(t, 5000);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  CloseHandle(t);
  return (int)code;
}
void PutClipboardText(const wchar_t* text, size_t chars) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, chars * sizeof(wchar_t));
  wchar_t* p = (wchar_t*)GlobalLock(block);
  memcpy(p, text, chars * sizeof(wchar_t));
  GlobalUnlock(block);
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
}

TEST_F(SubMenuInput, AClipboardFolderButtonCascadesIntoTheCopiedFolder) {
  dir_ = new TempDir;
  WriteFileBytes(dir_->File(L"copied.txt"), "1");
  MakeChildMenu({{L"Clipboard", SMT_CLIPBOARD}});
  OpenMenu* m = Open(nullptr);
  ASSERT_NE(nullptr, m);
  std::wstring text = L"\"" + dir_->Path + L"\"\r\n";
  PutClipboardText(text.c_str(), text.size() + 1);
  Key(m, VK_DOWN);
  Key(m, VK_RETURN);
  std::vector<SmLevelView> v = WaitLevels(2);
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(std::vector<std::wstring>{L"copied.txt"}, v[1].Names);
  EXPECT_TRUE(ClipboardIsFree());
  ASSERT_TRUE(CloseSubMenus(1, 0));
  // Text far longer than a path and without a terminator: read only within
  // its block, nothing found, and the clipboard is free again.
  std::wstring junk(100000, L'x');
  PutClipboardText(junk.c_str(), junk.size());
  Key(m, VK_RETURN);
  v = WaitLevels(2);
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(SMK_NONE, v[1].Kind);
  EXPECT_TRUE(ClipboardIsFree());
}


TEST_F(SubMenuInput, TooltipsAnswerOnlyWhileTurnedOn) {
  MakeChildMenu({{L"Tipped", 1}, {L"Plain", 1}});
  wchar_t tip[] = L"Runs the tipped program";
  buttons_[0]->Tip = tip;
  OpenMenu* m = Open(nullptr);
  ASSERT_NE(nullptr, m);
  ASSERT_NE(nullptr, m->Tooltip);
  EXPECT_EQ(2, (int)SendMessageW(m->Tooltip, TTM_GETTOOLCOUNT, 0, 0));  // one tool per visible item
  auto ask = [&](int item) { return TipOf(m, item); };
  g_SmTree.State &= ~SMTS_TIPS;
  EXPECT_EQ(L"", ask(0));
  ASSERT_TRUE(RunSubMenuCommand(m, SMCMD_TOGGLE_TIPS, 0));
  EXPECT_TRUE(g_SmTree.State & SMTS_TIPS);
  EXPECT_EQ(tip, ask(0));
  EXPECT_EQ(L"", ask(1));  // no tip text: nothing shown
  ASSERT_TRUE(RunSubMenuCommand(m, SMCMD_TOGGLE_TIPS, 0));
  EXPECT_EQ(L"", ask(0));
  buttons_[0]->Tip = nullptr;
}


// A command of a click takes the entry the click was on, wherever the
// pointer is by the time the message is handled.
TEST_F(SubMenuInput, ACommandOfAClickTakesTheEntryClickedNotTheOneUnderThePointer) {
  MakeChildMenu(Programs(5));
  OpenMenu* m = Open(nullptr);
  ASSERT_NE(nullptr, m);
  g_App.Settings.Mouse.Menu[1] = SMCMD_TOGGLE_SELECT + 1;  // a middle click
  SendMessageW(m->Window, WM_MBUTTONUP, 0, ItemPoint(m, 2));
  EXPECT_EQ(std::vector<int>{2}, Selection(m));
  EXPECT_EQ(2, m->Hover);
  SendMessageW(m->Window, WM_MBUTTONUP, 0, ItemPoint(m, 4));
  EXPECT_EQ((std::vector<int>{2, 4}), Selection(m));
  EXPECT_EQ(4, m->Hover);
}

// A level sorted by name is built without file data: the tip of a file
// reads its date and size when asked.
TEST_F(SubMenuInput, TheTipOfAFileInANameSortedFolderShowsItsDateAndSize) {
  dir_ = new TempDir;
  ASSERT_TRUE(WriteFileBytes(dir_->File(L"notes.txt"), std::string(1536, 'x')));
  CreateDirectoryW(dir_->File(L"sub").c_str(), nullptr);
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(2, m->ItemCount);
  g_SmTree.State |= SMTS_TIPS;
  auto ask = [&](int item) { return TipOf(m, item); };
  WIN32_FILE_ATTRIBUTE_DATA fd;
  ASSERT_TRUE(GetFileAttributesExW(dir_->File(L"notes.txt").c_str(), GetFileExInfoStandard, &fd));
  wchar_t want[1024];
  FormatSmTooltip(L"notes.txt", &fd.ftLastWriteTime, 1536, 0, want, 1024);
  std::wstring tip = ask(1);
  EXPECT_EQ(want, tip);
  EXPECT_NE(std::wstring::npos, tip.find(L"1.50 KB")) << "the shell's byte format";
  // A folder: its date, no size.
  ASSERT_TRUE(GetFileAttributesExW(dir_->File(L"sub").c_str(), GetFileExInfoStandard, &fd));
  FormatSmTooltip(L"sub", &fd.ftLastWriteTime, ~0ULL, 1, want, 1024);
  EXPECT_EQ(want, ask(0));
  g_SmTree.State &= ~SMTS_TIPS;
}

std::vector<WPARAM>* g_Closes;
LRESULT CALLBACK RecordCloses(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMA_CLOSESUBMENUS && g_Closes) g_Closes->push_back(wParam);
  return DefWindowProcW(w, message, wParam, lParam);
}

// Closing goes through the launcher window, which closes from the level
// named up.
TEST_F(SubMenuInput, ClosingKeysAndClicksNameTheLevelToClose) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = RecordCloses;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VnSmCloseRecorder";
  RegisterClassW(&wc);
  HWND main = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(nullptr, main);
  std::vector<WPARAM> closes;
  g_Closes = &closes;
  g_App.MainWnd = main;
  MakeChildMenu({{L"Child", SMT_CHILDMENU}, {L"Run", 1}});
  OpenMenu* m = Open(nullptr);
  ASSERT_NE(nullptr, m);
  Key(m, VK_DOWN);
  Key(m, VK_RIGHT);
  ASSERT_EQ(2u, WaitLevels(2).size());
  OpenMenu* child = g_SmTree.Stack[1];
  const struct {
    const char* What;
    std::function<void()> Do;
    std::vector<WPARAM> Want;
  } cases[] = {
      {"Left in the one-column child", [&] { Key(child, VK_LEFT); }, {1}},
      {"Left in the root", [&] { Key(m, VK_LEFT); }, {1}},  // the key goes to the top level
      {"Esc", [&] { Key(child, VK_ESCAPE); }, {0}},
      {"Close Child Menu", [&] { RunSubMenuCommand(child, SMCMD_CLOSE_CHILD, 0); }, {1}},
      {"middle click", [&] { SendMessageW(child->Window, WM_MBUTTONUP, 0, ItemPoint(child, 0)); }, {1}},
      {"Open on a program", [&] { child->Hover = 1; Key(child, VK_RETURN); }, {0}},
  };
  for (const auto& c : cases) {
    closes.clear();
    c.Do();
    Pump(20);
    EXPECT_EQ(c.Want, closes) << c.What;
  }
  EXPECT_EQ(std::vector<std::wstring>{L"Run"}, rec_.Launched);
  g_App.MainWnd = nullptr;
  g_Closes = nullptr;
  DestroyWindow(main);
}

// "Open Parent Folder as Menu" on a button of a child menu asks the launcher
// window to open the button's location where this menu stands.
struct LocationAsk {
  WPARAM Button = 0;
  LPARAM Flags = 0;
  int Count = 0;
};
LocationAsk* g_Location;
LRESULT CALLBACK RecordLocation(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMA_OPENLOCATION && g_Location) *g_Location = LocationAsk{wParam, lParam, g_Location->Count + 1};
  return DefWindowProcW(w, message, wParam, lParam);
}

TEST_F(SubMenuInput, ParentFolderAsMenuOfAButtonAsksTheLauncherAtTheMenusCorner) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = RecordLocation;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VnSmLocationRecorder";
  RegisterClassW(&wc);
  HWND main = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(nullptr, main);
  LocationAsk asked;
  g_Location = &asked;
  g_App.MainWnd = main;
  g_App.Wnd.LocationPointSet = 0;
  MakeChildMenu({{L"Run", 1}, {L"Doc", 2}});
  OpenMenu* m = Open(nullptr);
  ASSERT_NE(nullptr, m);
  RunSubMenuCommand(m, SMCMD_PARENT_AS_MENU, 0);  // no current button: nothing asked
  Pump(20);
  EXPECT_EQ(0, asked.Count);
  Key(m, VK_DOWN);
  Key(m, VK_DOWN);
  RunSubMenuCommand(m, SMCMD_PARENT_AS_MENU, 0);
  Pump(20);
  EXPECT_EQ(1, asked.Count);
  EXPECT_EQ((WPARAM)buttons_[1], asked.Button);
  EXPECT_EQ(0x2000, asked.Flags);
  RECT r;
  GetWindowRect(m->Window, &r);
  EXPECT_EQ(1, g_App.Wnd.LocationPointSet);
  EXPECT_EQ(r.left, g_App.Wnd.LocationPoint.x) << "the classic look has no shadow";
  EXPECT_EQ(r.top, g_App.Wnd.LocationPoint.y);
  g_App.Wnd.LocationPointSet = 0;
  g_App.MainWnd = nullptr;
  g_Location = nullptr;
  DestroyWindow(main);
}

}  // namespace
