// The builder of a level and the window's side of it: a rebuild asked for
// while icons still load, notices of builds that are not the level's, a
// build that could not be handed over, file data by the name on disk, the
// tray's busy picture, the tree's layout values in cascades, scroll
// buttons after placing, the option string's tips, and the leave-out
// letter without a pattern.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "core/launch.h"
#include "core/hookbind.h"
#include "submenu/commands.h"
#include "submenu/level_fixture.h"
#include "submenu/options.h"
#include "submenu/records.h"
#include "support/shortcut_files.h"

namespace {

using smtest::LevelTest;

class SubMenuBuilder : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    option1_ = g_App.Settings.Option1;
    disp_ = g_App.Settings.DispOption;
  }
  void TearDown() override {
    LevelTest::TearDown();
    g_App.Settings.Option1 = option1_;
    g_App.Settings.DispOption = disp_;
  }
  // Opens the folder menu of dir_, icons coming with the build or, deferred,
  // after showing: level 0 once its count entries have their icons, else null.
  OpenMenu* OpenWithIcons(int count, int deferred) {
    if (deferred) g_App.Settings.Option1 |= OPT1_DEFERRED_MENU_ICONS;
    if (!OpenSubMenu(3, (INT_PTR)dir_->Path.c_str(), nullptr, POINT{100, 100}, 0)) return nullptr;
    bool built = PumpUntil(
        [count](OpenMenu* m) { return m->ItemCount == count && !SubMenuBuilderRunning(m) && !m->IconResults; });
    return built ? g_SmTree.Stack[0] : nullptr;
  }
  // Pumps until level 0's current build was adopted and pred holds.
  template <class Pred>
  bool PumpUntil(Pred pred, DWORD ms = 15000) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
      Pump(5);
      if (g_SmTree.Count && !SubMenuBuilding(g_SmTree.Stack[0]) && pred(g_SmTree.Stack[0])) return true;
    }
    return false;
  }
  UINT option1_ = 0, disp_ = 0;
};

// A file added while the icons of a big folder still load: showing the
// level again replaces the builder and the new entry comes.
TEST_F(SubMenuBuilder, ARebuildWhileIconsLoadIsNotLost) {
  for (int i = 0; i < 1500; ++i) MakeFile(L"p" + std::to_wstring(i) + L".exe");
  g_App.Settings.Option1 |= OPT1_DEFERRED_MENU_ICONS;
  ASSERT_TRUE(OpenSubMenu(3, (INT_PTR)dir_->Path.c_str(), nullptr, POINT{100, 100}, 0));
  ASSERT_TRUE(PumpUntil([](OpenMenu* m) { return m->ItemCount == 1500; }));
  OpenMenu* m = g_SmTree.Stack[0];
  ASSERT_TRUE(SubMenuBuilderRunning(m)) << "the icon pass ended before the test could ask";
  MakeFile(L"added.txt");
  EXPECT_EQ(1, ShowSubMenuWindow(0, 0));
  // The icons of 1500 programs again: a busy machine needs its time.
  EXPECT_TRUE(PumpUntil([](OpenMenu* m) { return m->ItemCount == 1501 && !SubMenuBuilderRunning(m); }, 60000));
  EXPECT_LE(0, IndexOf(m, L"added.txt"));
  EXPECT_TRUE(IsWindowVisible(m->Window));
}

// Anyone may post WMA_WORKERDONE, and a build replaced by a newer one still
// posts its own: neither a number other than the level's build nor the
// same notice twice takes (or frees) the level's items.
TEST_F(SubMenuBuilder, NoticesOfOtherBuildsAreIgnored) {
  MakeFile(L"a.txt");
  MakeFile(L"b.txt");
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  SmItem** items = m->Items;
  for (LPARAM build : {(LPARAM)m->BuildNumber - 1, (LPARAM)m->BuildNumber, (LPARAM)m->BuildNumber + 1})
    PostMessageW(m->Window, WMA_WORKERDONE, (WPARAM)m, build);
  PostMessageW(m->Window, WMA_WORKERDONE, (WPARAM)m, 0);
  Pump(50);
  ASSERT_EQ(1, g_SmTree.Count);
  EXPECT_EQ(items, m->Items);
  EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"b.txt"}), Names(m));
  EXPECT_TRUE(IsWindowVisible(m->Window));
}

// A build whose items could not be handed over (out of memory) leaves no
// empty, invisible level in the tree: the tree closes.
TEST_F(SubMenuBuilder, AFailedHandOverClosesALevelThatShowsNothing) {
  MakeFile(L"a.txt");
  // Icons after showing would keep the builder waiting for the window.
  g_App.Settings.Option1 &= ~OPT1_DEFERRED_MENU_ICONS;
  ASSERT_TRUE(OpenSubMenu(3, (INT_PTR)dir_->Path.c_str(), nullptr, POINT{100, 100}, 0));
  OpenMenu* m = g_SmTree.Stack[0];
  MSG done = {};
  DWORD start = GetTickCount();
  while (!done.message && GetTickCount() - start < 10000) {
    MSG msg;
    while (!done.message && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WMA_WORKERDONE) done = msg;
      else DispatchMessageW(&msg);
    }
    Sleep(5);
  }
  ASSERT_EQ(WMA_WORKERDONE, done.message);
  for (start = GetTickCount(); SubMenuBuilderRunning(m) && GetTickCount() - start < 10000;) Sleep(5);
  ASSERT_FALSE(SubMenuBuilderRunning(m));
  // What the builder does when its array cannot be had.
  FreeSmItemArray(g_SmTree.Heap, m->Built, m->BuiltCount);
  m->Built = nullptr;
  m->BuiltCount = 0;
  m->BuildResult = SMB_NO_MEMORY;
  DispatchMessageW(&done);
  start = GetTickCount();
  while (IsSubMenuTreeOpen() && GetTickCount() - start < 5000) Pump(10);
  EXPECT_FALSE(IsSubMenuTreeOpen());
}

// Sorting by size takes each entry's data by its name on disk: a file whose
// extension the shell hides shows the same name as a file without one, and
// must not take that file's size.
TEST_F(SubMenuBuilder, FileDataIsTakenByTheNameOnDisk) {
  HKEY k;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, L".vnhid18", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
  RegSetValueExW(k, nullptr, 0, REG_SZ, (const BYTE*)L"VnHid18File", 24);
  RegCloseKey(k);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, L"VnHid18File", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
  RegSetValueExW(k, L"NeverShowExt", 0, REG_SZ, (const BYTE*)L"", 2);
  RegCloseKey(k);
  MakeFile(L"foo.vnhid18", 300);
  MakeFile(L"foo", 1);
  MakeFile(L"bar.vnhid18", 50);
  // By name first and by size from the general menu: the sizes are read then.
  g_SubMenuShellPlatform.TrackMenu = [](HMENU, UINT, int, int, HWND) -> UINT { return 40049; };
  for (const wchar_t* options : {L"/ss", L"/se", L""}) {
    SCOPED_TRACE(options);
    OpenMenu* m = OpenFolder(dir_->Path, options);
    ASSERT_NE(nullptr, m);
    if (!*options) {
      ShowSubMenuGeneralMenu(m, 1);
      options = L"/ss";
    }
    ASSERT_EQ(3, m->ItemCount);
    std::vector<ULONGLONG> sizes;
    std::vector<std::wstring> exts;
    for (int i = 0; i < 3; ++i) {
      sizes.push_back(m->Items[i]->Size);
      exts.push_back(m->Items[i]->Extension ? m->Items[i]->Extension : L"");
    }
    if (!lstrcmpW(options, L"/ss")) {
      EXPECT_EQ((std::vector<ULONGLONG>{1, 50, 300}), sizes);
      EXPECT_EQ((std::vector<std::wstring>{L"foo", L"bar", L"foo"}), Names(m));
    } else {
      // No extension sorts first; the hidden ones are still the files'.
      EXPECT_EQ((std::vector<std::wstring>{L"", L"vnhid18", L"vnhid18"}), exts);
      EXPECT_EQ(1u, sizes[0]);
    }
    ASSERT_TRUE(CloseSubMenus(0, 0));
  }
  RegDeleteKeyW(HKEY_CLASSES_ROOT, L".vnhid18");
  RegDeleteKeyW(HKEY_CLASSES_ROOT, L"VnHid18File");
}

// The letter i after "/f" with no pattern leaves out every entry the filter
// applies to: files, and folders too with d (then the "(None)" row shows).
TEST_F(SubMenuBuilder, TheLeaveOutLetterWithoutAPatternLeavesOutEveryEntry) {
  MakeDir(L"sub");
  MakeFile(L"a.txt");
  MakeFile(L"b.log");
  const struct {
    const wchar_t* Options;
    std::vector<std::wstring> Names;
  } cases[] = {
      {L"/fi", {L"sub"}},
      {L"/fi *.log", {L"sub", L"a.txt"}},
      {L"/f", {L"sub", L"a.txt", L"b.log"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.Options)));
    OpenMenu* m = OpenFolder(dir_->Path, c.Options);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(c.Names, Names(m));
    ASSERT_TRUE(CloseSubMenus(0, 0));
  }
  ASSERT_TRUE(OpenSubMenu(3, (INT_PTR)dir_->Path.c_str(), L"/fid", POINT{100, 100}, 0));
  ASSERT_TRUE(PumpUntil([](OpenMenu* m) { return m->ItemCount > 0; }));
  OpenMenu* m = g_SmTree.Stack[0];
  ASSERT_EQ(1, m->ItemCount);
  EXPECT_EQ(nullptr, m->Items[0]->Pidl) << "the \"(None)\" row";
}

// A level over two folders (a Start Menu and its all-users twin): a name
// of the second folder shows only when the first has no entry of that name,
// compared without case, of the same folder-ness.
TEST_F(SubMenuBuilder, ASecondFolderAddsOnlyNamesTheFirstLacks) {
  MakeDir(L"one");
  MakeDir(L"one\\Games");
  MakeFile(L"one\\notes.txt");
  MakeFile(L"one\\Setup");
  MakeDir(L"two");
  MakeDir(L"two\\GAMES");
  MakeDir(L"two\\setup");
  MakeFile(L"two\\Notes.TXT");
  MakeFile(L"two\\extra.txt");
  MakeFile(L"root.txt");
  ASSERT_NE(nullptr, OpenFolder(dir_->Path, nullptr));
  LPITEMIDLIST one = nullptr, two = nullptr;
  ASSERT_TRUE(ParsePathToPidl(dir_->File(L"one").c_str(), &one));
  ASSERT_TRUE(ParsePathToPidl(dir_->File(L"two").c_str(), &two));
  ASSERT_TRUE(CreateSubMenuWindow(SMK_FOLDER, one, two, nullptr, RECT{300, 100, 400, 120}, nullptr));
  FreePidl(one);
  OpenMenu* m = g_SmTree.Stack[1];
  DWORD start = GetTickCount();
  while ((SubMenuBuilding(m) || !m->ItemCount) && GetTickCount() - start < 10000) Pump(10);
  EXPECT_EQ((std::vector<std::wstring>{L"Games", L"setup", L"extra.txt", L"notes.txt", L"Setup"}), Names(m));
  std::vector<int> second;
  for (int i = 0; i < m->ItemCount; ++i) second.push_back((m->Items[i]->Attributes & SMA_SECOND) != 0);
  EXPECT_EQ((std::vector<int>{0, 1, 1, 0, 0}), second);
}

std::vector<int>& TrayCalls() {
  static std::vector<int> calls;
  return calls;
}

// With the busy-tray display bit the tray shows its busy picture while a
// folder is read and its own afterwards; not without the bit, and never for
// a launcher that ends after one use (/n).
TEST_F(SubMenuBuilder, TheTrayIsBusyWhileAFolderIsRead) {
  MakeFile(L"a.txt");
  void (*saved)(int) = g_LaunchPlatform.SetTrayBusy;
  LONG runState = g_App.RunState;
  g_LaunchPlatform.SetTrayBusy = [](int busy) { TrayCalls().push_back(busy); };
  const struct {
    UINT Disp;
    LONG RunState;
    std::vector<int> Want;
  } cases[] = {
      {DISP_TRAY_BUSY, 0, {1, 0}},
      {0, 0, {}},
      {DISP_TRAY_BUSY, RS_N_MODE, {}},
  };
  for (const auto& c : cases) {
    TrayCalls().clear();
    g_App.Settings.DispOption = c.Disp;
    g_App.RunState = (runState & ~RS_N_MODE) | c.RunState;
    ASSERT_NE(nullptr, OpenFolder(dir_->Path, nullptr));
    EXPECT_EQ(c.Want, TrayCalls()) << c.Disp << " " << c.RunState;
    ASSERT_TRUE(CloseSubMenus(0, 0));
  }
  g_App.RunState = runState;
  g_LaunchPlatform.SetTrayBusy = saved;
}

// Rows and item width of the option string are the tree's: a cascade takes
// them as the root does (only patterns, sorting and the limit stay with the
// root).
TEST_F(SubMenuBuilder, CascadesTakeTheTreesRowsAndWidth) {
  MakeDir(L"inner");
  for (const wchar_t* f : {L"inner\\one.txt", L"inner\\two.txt", L"inner\\three.txt", L"a.txt", L"b.txt"}) MakeFile(f);
  OpenMenu* root = OpenFolder(dir_->Path, L"/r2 /w40");
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(2, root->Rows);
  EXPECT_EQ(2, root->Columns * root->Rows);
  ASSERT_EQ(0, IndexOf(root, L"inner"));
  RECT r = root->Items[0]->Rect;
  LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessageW(root->Window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(root->Window, WM_LBUTTONUP, 0, at);
  DWORD start = GetTickCount();
  while ((g_SmTree.Count < 2 || SubMenuBuilding(g_SmTree.Stack[1])) && GetTickCount() - start < 10000) Pump(10);
  ASSERT_EQ(2, g_SmTree.Count);
  OpenMenu* child = g_SmTree.Stack[1];
  EXPECT_EQ(3, child->ItemCount);
  EXPECT_EQ(2, child->Rows);
  EXPECT_TRUE(child->State & SMS_VSCROLL);
  EXPECT_EQ(root->ItemWidth, child->ItemWidth);
  EXPECT_LE(child->ItemWidth, 40 * child->Dpi / 96);
}

// After placing, the scroll buttons show what lies beyond: none above the
// first entry, none below the last page.
TEST_F(SubMenuBuilder, ScrollButtonsFollowTheFirstVisibleEntry) {
  for (int i = 0; i < 20; ++i) MakeFile(L"f" + std::to_wstring(100 + i) + L".txt");
  OpenMenu* m = OpenFolder(dir_->Path, L"/r5");
  ASSERT_NE(nullptr, m);
  ASSERT_TRUE(m->State & SMS_VSCROLL);
  EXPECT_EQ(3, m->ScrollState[0]);
  EXPECT_EQ(0, m->ScrollState[1]);
  m->FirstVisible = 15;
  EXPECT_EQ(0, ShowSubMenuWindow(0, 1));
  EXPECT_EQ(15, m->FirstVisible);
  EXPECT_EQ(0, m->ScrollState[0]);
  EXPECT_EQ(3, m->ScrollState[1]);
  m->FirstVisible = 7;
  EXPECT_EQ(0, ShowSubMenuWindow(0, 1));
  EXPECT_EQ(0, m->ScrollState[0]);
  EXPECT_EQ(0, m->ScrollState[1]);
}

// "/t" turns the entries' tips on though the display option does not.
TEST_F(SubMenuBuilder, TheTipsSwitchTurnsTipsOn) {
  MakeFile(L"a.txt");
  g_App.Settings.DispOption &= ~DISP_MENU_TIPS;
  const struct {
    const wchar_t* Options;
    bool Tips;
  } cases[] = {{L"/t", true}, {L"/sd", false}, {L"/T /sd", true}};
  for (const auto& c : cases) {
    ASSERT_NE(nullptr, OpenFolder(dir_->Path, c.Options));
    EXPECT_EQ(c.Tips, (g_SmTree.State & SMTS_TIPS) != 0) << c.Options;
    ASSERT_TRUE(CloseSubMenus(0, 0));
  }
}

// 32-bit pixels of an icon drawn on black.
std::vector<DWORD> IconPixels(HICON icon) {
  std::vector<DWORD> px(16 * 16);
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
  GdiFlush();
  memcpy(px.data(), bits, px.size() * sizeof(DWORD));
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return px;
}

// The pixels of shell32's small icon at index, empty when it cannot be had.
std::vector<DWORD> Shell32IconPixels(int index) {
  HICON icon = nullptr;
  if (ExtractIconExW(L"C:\\windows\\system32\\shell32.dll", index, nullptr, &icon, 1) != 1 || !icon) return {};
  std::vector<DWORD> px = IconPixels(icon);
  DestroyIcon(icon);
  return px;
}

// A shortcut to a place without a path (the computer) shows the icon its
// icon location names, whether icons come with the build or after showing.
TEST_F(SubMenuBuilder, AShortcutToAPlaceWithoutAPathShowsTheIconItNames) {
  ASSERT_TRUE(MakeSpecialFolderShortcut(dir_->File(L"Computer.lnk"), CSIDL_DRIVES,
                                        L"%SystemRoot%\\system32\\shell32.dll", 8));
  std::vector<DWORD> wanted = Shell32IconPixels(8);
  ASSERT_FALSE(wanted.empty());
  for (int deferred = 0; deferred < 2; ++deferred) {
    SCOPED_TRACE(deferred ? "icons after showing" : "icons with the build");
    OpenMenu* m = OpenWithIcons(1, deferred);
    ASSERT_NE(nullptr, m);
    SmItem* link = m->Items[0];
    EXPECT_TRUE(link->Attributes & SMA_ICON_LOADED);
    ASSERT_NE(nullptr, link->Icon) << "image " << link->ImageIndex;
    EXPECT_EQ(wanted, IconPixels(link->Icon));
    ASSERT_TRUE(CloseSubMenus(0, 0));
  }
}

// An Internet shortcut the system shows with the generic icon gets its own:
// the icon its IconFile and IconIndex name, else the common default icon of
// Internet shortcuts; whether icons come with the build or after showing.
TEST_F(SubMenuBuilder, InternetShortcutsShowTheirOwnIcons) {
  WriteFileBytes(dir_->File(L"site.url"),
                 "[InternetShortcut]\r\nURL=http://example.com/\r\nIconFile=%SystemRoot%\\system32\\shell32.dll\r\n"
                 "IconIndex=8\r\n");
  WriteFileBytes(dir_->File(L"plain.url"), "[InternetShortcut]\r\nURL=http://example.com/\r\n");
  WriteFileBytes(dir_->File(L"other.url"), "[InternetShortcut]\r\nURL=http://example.org/\r\n");
  std::vector<DWORD> wanted = Shell32IconPixels(8);
  ASSERT_FALSE(wanted.empty());
  for (int deferred = 0; deferred < 2; ++deferred) {
    SCOPED_TRACE(deferred ? "icons after showing" : "icons with the build");
    OpenMenu* m = OpenWithIcons(3, deferred);
    ASSERT_NE(nullptr, m);
    HICON site = m->Items[IndexOf(m, L"site")]->Icon;
    HICON plain = m->Items[IndexOf(m, L"plain")]->Icon;
    HICON other = m->Items[IndexOf(m, L"other")]->Icon;
    ASSERT_TRUE(site && plain && other);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(m->Items[i]->Attributes & SMA_ICON_LOADED) << i;
    EXPECT_EQ(wanted, IconPixels(site));
    EXPECT_NE(wanted, IconPixels(plain));
    // One default icon, a copy for each entry.
    EXPECT_NE(plain, other);
    EXPECT_EQ(IconPixels(plain), IconPixels(other));
    ASSERT_TRUE(CloseSubMenus(0, 0));
  }
}

}  // namespace
