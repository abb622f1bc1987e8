// Menu trees over real folders: the builder's order, filters and limits,
// the "(None)" level, cascades, closing (also while a builder is busy), the
// last menu, and levels leaving the stack by identity.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/hookbind.h"
#include "core/mainwnd.h"
#include "core/shellhelp.h"
#include "core/startup.h"
#include "render/skin.h"
#include "state.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"
#include "support/test_support.h"

namespace {

// Pumps until every open level has adopted its items (or the time is up).
std::vector<SmLevelView> WaitBuilt(int levels, DWORD ms = 10000) {
  DWORD start = GetTickCount();
  for (;;) {
    Pump(10);
    std::vector<SmLevelView> v = SnapshotSubMenus();
    bool done = (int)v.size() == levels;
    for (auto& l : v) done = done && !l.Building && !l.Names.empty();
    if (done || GetTickCount() - start > ms) return v;
  }
}

void MakeFile(const std::wstring& path, int bytes) {
  std::string data(bytes, 'x');
  WriteFileBytes(path, data);
}

class SubMenuTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    SHGetMalloc(&g_App.Core.ShellMalloc);
    SHGetDesktopFolder(&g_App.Core.DesktopFolder);
    g_App.Instance = GetModuleHandleW(nullptr);
    RegisterWindowClasses(g_App.Instance);
    BindSubMenuOutlets(g_App.Instance);
  }
  void SetUp() override {
    dir_ = new TempDir;
    MakeFile(dir_->File(L"c.txt"), 10);
    MakeFile(dir_->File(L"a.txt"), 300);
    MakeFile(dir_->File(L"b.doc"), 20);
    CreateDirectoryW(dir_->File(L"sub").c_str(), nullptr);
    MakeFile(dir_->File(L"sub\\inner.txt"), 1);
    CreateDirectoryW(dir_->File(L"empty").c_str(), nullptr);
  }
  void TearDown() override {
    CloseSubMenus(0, 1);
    Pump(20);
    ASSERT_FALSE(IsSubMenuTreeOpen());
    delete dir_;
  }
  int OpenFolder(const std::wstring& path, const wchar_t* options, UINT flags = 0) {
    return OpenSubMenu(3, (INT_PTR)path.c_str(), options, POINT{100, 100}, flags);
  }
  TempDir* dir_ = nullptr;
};

TEST_F(SubMenuTree, FolderMenusListEntriesByTheOptionString) {
  using V = std::vector<std::wstring>;
  const struct {
    const wchar_t* Options;
    V Names;
  } cases[] = {
      {nullptr, {L"empty", L"sub", L"a.txt", L"b.doc", L"c.txt"}},
      {L"/ss", {L"empty", L"sub", L"c.txt", L"b.doc", L"a.txt"}},
      {L"/ssr", {L"sub", L"empty", L"a.txt", L"b.doc", L"c.txt"}},
      {L"/sd", {L"a.txt", L"b.doc", L"c.txt", L"empty", L"sub"}},
      {L"*.txt", {L"empty", L"sub", L"a.txt", L"c.txt"}},
      {L"/fid *.txt e*", {L"sub", L"b.doc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options ? c.Options : L"(none)");
    ASSERT_TRUE(OpenFolder(dir_->Path, c.Options));
    std::vector<SmLevelView> v = WaitBuilt(1);
    ASSERT_EQ(1u, v.size());
    EXPECT_EQ(c.Names, v[0].Names);
    EXPECT_EQ(0, v[0].Kind);
    EXPECT_TRUE(IsWindowVisible(v[0].Window));
    ASSERT_TRUE(CloseSubMenus(0, 0));
    EXPECT_FALSE(IsSubMenuTreeOpen());
  }
  // The limit counts entries as the folder gives them; the kept ones are
  // sorted.
  ASSERT_TRUE(OpenFolder(dir_->Path, L"/max2 /sd"));
  std::vector<SmLevelView> v = WaitBuilt(1);
  ASSERT_EQ(1u, v.size());
  ASSERT_EQ(2u, v[0].Names.size());
  EXPECT_LT(lstrcmpiW(v[0].Names[0].c_str(), v[0].Names[1].c_str()), 0);
}

TEST_F(SubMenuTree, EmptyFolderShowsNoneAndAFileIsRefused) {
  ASSERT_TRUE(OpenFolder(dir_->File(L"empty"), nullptr));
  std::vector<SmLevelView> v = WaitBuilt(1);
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(std::vector<std::wstring>{L"(None)"}, v[0].Names);
  ASSERT_TRUE(CloseSubMenus(0, 0));

  EXPECT_FALSE(OpenFolder(dir_->File(L"a.txt"), nullptr));
  EXPECT_FALSE(IsSubMenuTreeOpen());
  EXPECT_FALSE(OpenFolder(L"", nullptr));
  EXPECT_FALSE(OpenFolder(dir_->File(L"missing"), nullptr));
  EXPECT_FALSE(IsSubMenuTreeOpen());
}

// A press on a folder opens its level beside the item; closing above
// level 0 keeps the root; closing from 0 records the deepest folder.
TEST_F(SubMenuTree, CascadeAndLastFolder) {
  ASSERT_TRUE(OpenFolder(dir_->Path, L"/ss"));
  std::vector<SmLevelView> v = WaitBuilt(1);
  ASSERT_EQ(1u, v.size());
  ASSERT_EQ(L"sub", v[0].Names[1]);
  RECT r = v[0].ItemRects[1];
  LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessageW(v[0].Window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(v[0].Window, WM_LBUTTONUP, 0, at);
  v = WaitBuilt(2);
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(std::vector<std::wstring>{L"inner.txt"}, v[1].Names);
  // Beside the parent item, first item level with it.
  RECT parent = v[0].ItemRects[1];
  MapWindowPoints(v[0].Window, nullptr, (POINT*)&parent, 2);
  EXPECT_GE(v[1].Rect.left, parent.right - 3);
  EXPECT_EQ(parent.top + 0, v[1].Rect.top + v[1].ItemRects[0].top);

  ASSERT_TRUE(CloseSubMenus(1, 0));
  v = SnapshotSubMenus();
  ASSERT_EQ(1u, v.size());

  SendMessageW(v[0].Window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(v[0].Window, WM_LBUTTONUP, 0, at);
  ASSERT_EQ(2u, WaitBuilt(2).size());
  ASSERT_TRUE(CloseSubMenus(0, 0));
  const auto& s = g_App.Settings.SubMenu;
  EXPECT_EQ(2, s.LastMenuType);
  ASSERT_TRUE(s.LastFolder);
  wchar_t path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(s.LastFolder, path));
  EXPECT_EQ(0, lstrcmpiW(dir_->File(L"sub").c_str(), path));
  EXPECT_STREQ(L"/ss", s.LastOptionF);

  // The last menu reopens the stored folder with its stored options.
  ASSERT_TRUE(OpenSubMenu(0x406A, 0, nullptr, POINT{50, 50}, 0));
  v = WaitBuilt(1);
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(std::vector<std::wstring>{L"inner.txt"}, v[0].Names);
}

// Moving the cursor to another entry draws the old and the new current
// entry again and nothing else: the rest of the window keeps what was there
// (a marker colour painted over it), and no full repaint is queued.
TEST_F(SubMenuTree, HoverRedrawsOnlyTheTwoEntriesConcerned) {
  ASSERT_TRUE(OpenFolder(dir_->Path, nullptr));
  std::vector<SmLevelView> v = WaitBuilt(1);
  ASSERT_EQ(1u, v.size());
  ASSERT_EQ(5u, v[0].Names.size());
  HWND w = v[0].Window;
  auto centre = [&](int i) {
    const RECT& r = v[0].ItemRects[i];
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  auto moveTo = [&](int i) {
    POINT p = centre(i);
    SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  };
  moveTo(1);
  UpdateWindow(w);
  ASSERT_EQ(1, SnapshotSubMenus()[0].Hover);

  const COLORREF kMarker = RGB(255, 0, 255);
  HDC dc = GetDC(w);
  RECT c;
  GetClientRect(w, &c);
  HBRUSH b = CreateSolidBrush(kMarker);
  FillRect(dc, &c, b);
  DeleteObject(b);
  GdiFlush();
  moveTo(3);
  EXPECT_EQ(3, SnapshotSubMenus()[0].Hover);
  RECT pending;
  EXPECT_FALSE(GetUpdateRect(w, &pending, FALSE));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const RECT& r = v[0].ItemRects[i];
    bool redrawn = i == 1 || i == 3;
    // Every corner of a redrawn entry is covered; the others keep the marker.
    for (POINT p : {POINT{r.left, r.top}, POINT{r.right, r.top}, POINT{r.left, r.bottom}, POINT{r.right, r.bottom}})
      EXPECT_EQ(redrawn, GetPixel(dc, p.x, p.y) != kMarker) << p.x << "," << p.y;
  }
  // The new current entry is highlighted, the old one is not (beside the
  // top right corner: no icon, text or arrow there).
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), GetPixel(dc, v[0].ItemRects[3].right - 1, v[0].ItemRects[3].top + 1));
  EXPECT_EQ(GetSysColor(COLOR_MENU), GetPixel(dc, v[0].ItemRects[1].right - 1, v[0].ItemRects[1].top + 1));
  // The frame is not touched.
  EXPECT_EQ(kMarker, GetPixel(dc, 0, 0));
  EXPECT_EQ(kMarker, GetPixel(dc, c.right - 1, c.bottom - 1));
  ReleaseDC(w, dc);
}

// The display names the shell gives the entries of a folder, sorted.
std::vector<std::wstring> ShellNames(const std::wstring& dir) {
  std::vector<std::wstring> out;
  IShellFolder* desktop = nullptr;
  IShellFolder* sf = nullptr;
  LPITEMIDLIST pidl = nullptr;
  SHGetDesktopFolder(&desktop);
  if (desktop && SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, (LPWSTR)dir.c_str(), nullptr, &pidl, nullptr)) &&
      SUCCEEDED(desktop->BindToObject(pidl, nullptr, IID_IShellFolder, (void**)&sf))) {
    IEnumIDList* en = nullptr;
    if (sf->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &en) == S_OK) {
      LPITEMIDLIST child;
      while (en->Next(1, &child, nullptr) == S_OK) {
        STRRET sr;
        wchar_t name[MAX_PATH];
        if (SUCCEEDED(sf->GetDisplayNameOf(child, SHGDN_INFOLDER, &sr)) &&
            SUCCEEDED(StrRetToBufW(&sr, child, name, MAX_PATH)))
          out.push_back(name);
        CoTaskMemFree(child);
      }
      en->Release();
    }
    sf->Release();
  }
  if (desktop) desktop->Release();
  CoTaskMemFree(pidl);
  std::sort(out.begin(), out.end());
  return out;
}

// Entry names are the shell's display names, also where the shell hides an
// extension (a class marked never to show it), for files without one, and
// in a folder whose desktop.ini may rename its entries.
TEST_F(SubMenuTree, EntryNamesAreTheShellsDisplayNames) {
  HKEY k;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, L".vnhidden", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
  RegSetValueExW(k, nullptr, 0, REG_SZ, (const BYTE*)L"VnHiddenFile", 26);
  RegCloseKey(k);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, L"VnHiddenFile", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
  RegSetValueExW(k, L"NeverShowExt", 0, REG_SZ, (const BYTE*)L"", 2);
  RegCloseKey(k);
  TempDir mixed;
  for (const wchar_t* f : {L"one.vnhidden", L"two.vnhidden", L"three.vnhidden", L"plain", L"also plain", L"x.txt",
                           L"y.txt", L"name.with.dots.vnhidden", L"UPPER.TXT"})
    MakeFile(mixed.File(f), 1);
  CreateDirectoryW(mixed.File(L"folder.vnhidden").c_str(), nullptr);
  for (int withIni = 0; withIni < 2; ++withIni) {
    SCOPED_TRACE(withIni ? "desktop.ini" : "plain folder");
    if (withIni) MakeFile(mixed.File(L"desktop.ini"), 1);
    std::vector<std::wstring> want = ShellNames(mixed.Path);
    // The shell hides the marked extension (so both rules are tried).
    ASSERT_NE(want.end(), std::find(want.begin(), want.end(), L"one"));
    ASSERT_NE(want.end(), std::find(want.begin(), want.end(), L"x.txt"));
    ASSERT_TRUE(OpenFolder(mixed.Path, nullptr));
    std::vector<SmLevelView> v = WaitBuilt(1);
    ASSERT_EQ(1u, v.size());
    std::vector<std::wstring> got = v[0].Names;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(want, got);
    ASSERT_TRUE(CloseSubMenus(0, 1));
  }
  RegDeleteKeyW(HKEY_CLASSES_ROOT, L".vnhidden");
  RegDeleteKeyW(HKEY_CLASSES_ROOT, L"VnHiddenFile");
}

// Showing a folder level again rebuilds it when the folder's entries
// changed in number, and only places it when they did not.
TEST_F(SubMenuTree, ShowingAgainRebuildsAChangedFolderOnly) {
  ASSERT_TRUE(OpenFolder(dir_->Path, nullptr));
  ASSERT_EQ(5u, WaitBuilt(1)[0].Names.size());
  EXPECT_EQ(0, ShowSubMenuWindow(0, 0));
  MakeFile(dir_->File(L"added.txt"), 1);
  EXPECT_EQ(0, ShowSubMenuWindow(0, 1));  // told to keep its items
  EXPECT_EQ(1, ShowSubMenuWindow(0, 0));
  std::vector<SmLevelView> v = WaitBuilt(1);
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(6u, v[0].Names.size());
  EXPECT_TRUE(IsWindowVisible(v[0].Window));
  EXPECT_EQ(0, ShowSubMenuWindow(0, 0));
}

// The Recycle Bin is built but never shown: the tree closes from its level.
TEST_F(SubMenuTree, RecycleBinIsNeverShown) {
  ASSERT_TRUE(OpenSubMenu(SMT_SPECIAL | CSIDL_BITBUCKET, 0, nullptr, POINT{100, 100}, 0)) << "the Recycle Bin opens";
  bool seen = false;
  DWORD start = GetTickCount();
  while (IsSubMenuTreeOpen() && GetTickCount() - start < 10000) {
    Pump(10);
    for (const SmLevelView& l : SnapshotSubMenus()) seen = seen || IsWindowVisible(l.Window);
  }
  EXPECT_FALSE(IsSubMenuTreeOpen());
  EXPECT_FALSE(seen);
}

// A level removed from the middle of the tree leaves by identity: the
// levels around it stay and renumber.
TEST_F(SubMenuTree, LevelLeavesTheStackByIdentity) {
  ASSERT_TRUE(OpenFolder(dir_->Path, nullptr));
  std::vector<SmLevelView> v = WaitBuilt(1);
  ASSERT_EQ(L"sub", v[0].Names[1]);
  RECT r = v[0].ItemRects[1];
  LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessageW(v[0].Window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(v[0].Window, WM_LBUTTONUP, 0, at);
  v = WaitBuilt(2);
  ASSERT_EQ(2u, v.size());
  HWND root = v[0].Window, child = v[1].Window;
  ASSERT_TRUE(OpenFolder(dir_->Path, nullptr));  // a new tree closes the old one first
  v = WaitBuilt(1);
  ASSERT_EQ(1u, v.size());
  EXPECT_FALSE(IsWindow(root));
  EXPECT_FALSE(IsWindow(child));
  SendMessageW(v[0].Window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(v[0].Window, WM_LBUTTONUP, 0, at);
  v = WaitBuilt(2);
  ASSERT_EQ(2u, v.size());
  DestroyWindow(v[0].Window);  // not the top one
  std::vector<SmLevelView> after = SnapshotSubMenus();
  ASSERT_EQ(1u, after.size());
  EXPECT_EQ(v[1].Window, after[0].Window);
  EXPECT_TRUE(IsSubMenuTreeOpen());
  ASSERT_TRUE(CloseSubMenus(0, 0));
  EXPECT_FALSE(IsSubMenuTreeOpen());
}

// Closing while the builder still reads a big folder: without force the
// close waits about 100 ms for the builder to stop and is refused when it
// has not (whether it has depends on where the shell is in the folder);
// with force it always closes, and the builder ends by itself without
// touching a freed level.
TEST_F(SubMenuTree, ClosingWhileTheBuilderReadsABigFolder) {
  std::wstring big = dir_->File(L"big");
  CreateDirectoryW(big.c_str(), nullptr);
  for (int i = 0; i < 10000; ++i) MakeFile(big + L"\\f" + std::to_wstring(i) + L".dat", 0);
  ASSERT_TRUE(OpenFolder(big, L"/ss"));
  Pump(30);
  DWORD t0 = GetTickCount();
  int closed = CloseSubMenus(0, 0);
  EXPECT_LT(GetTickCount() - t0, 1000u);
  EXPECT_EQ(!closed, IsSubMenuTreeOpen());
  if (!closed) {
    EXPECT_TRUE(CloseSubMenus(0, 1));
  }
  EXPECT_FALSE(IsSubMenuTreeOpen());
  DWORD start = GetTickCount();
  while (RunningSubMenuBuilders() && GetTickCount() - start < 30000) Pump(20);
  EXPECT_EQ(0, RunningSubMenuBuilders());
  // A new tree opens at once and works.
  ASSERT_TRUE(OpenFolder(dir_->Path, nullptr));
  EXPECT_EQ(6u, WaitBuilt(1)[0].Names.size());  // with the big folder
}

// The top of a level's first entry lies level with the top of its parent's
// entry at index, in screen coordinates.
void ExpectBeside(const SmLevelView& parent, int index, const SmLevelView& child) {
  RECT p = parent.ItemRects[index];
  MapWindowPoints(parent.Window, nullptr, (POINT*)&p, 2);
  EXPECT_GE(child.Rect.left, p.right - 3);
  EXPECT_EQ(p.top, child.Rect.top + child.ItemRects[0].top);
}

int IndexOf(const SmLevelView& v, const wchar_t* name) {
  auto it = std::find(v.Names.begin(), v.Names.end(), name);
  return it == v.Names.end() ? -1 : (int)(it - v.Names.begin());
}

// A rebuilt level finds the entry whose child level is open again by its
// name, though it moved, keeps that child level (the same window) and
// moves it beside the entry; when the entry is gone the child level goes.
TEST_F(SubMenuTree, RebuildKeepsTheOpenChildBesideItsEntry) {
  ASSERT_TRUE(OpenFolder(dir_->Path, nullptr));
  std::vector<SmLevelView> v = WaitBuilt(1);
  ASSERT_EQ(1, IndexOf(v[0], L"sub"));
  RECT r = v[0].ItemRects[1];
  LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessageW(v[0].Window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(v[0].Window, WM_LBUTTONUP, 0, at);
  v = WaitBuilt(2);
  ASSERT_EQ(2u, v.size());
  HWND child = v[1].Window;

  CreateDirectoryW(dir_->File(L"aaa").c_str(), nullptr);  // sorts before "sub"
  ASSERT_EQ(1, ShowSubMenuWindow(0, 0));
  v = WaitBuilt(2);
  ASSERT_EQ(2u, v.size());
  ASSERT_EQ(6u, v[0].Names.size());
  ASSERT_EQ(2, IndexOf(v[0], L"sub"));
  EXPECT_EQ(2, v[0].Hover);
  EXPECT_EQ(child, v[1].Window);
  EXPECT_EQ(std::vector<std::wstring>{L"inner.txt"}, v[1].Names);
  ExpectBeside(v[0], 2, v[1]);
  // Only moved, not rebuilt: the parent keeps its entry.
  EXPECT_EQ(0, ShowSubMenuWindow(0, 0));
  v = WaitBuilt(2);
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(2, v[0].Hover);
  ExpectBeside(v[0], 2, v[1]);

  ASSERT_TRUE(MoveFileW(dir_->File(L"sub").c_str(), dir_->File(L"zzz").c_str()));
  RemoveDirectoryW(dir_->File(L"empty").c_str());
  ASSERT_EQ(1, ShowSubMenuWindow(0, 0));
  DWORD start = GetTickCount();
  while ((SnapshotSubMenus().size() != 1 || SnapshotSubMenus()[0].Building) && GetTickCount() - start < 10000)
    Pump(10);
  v = SnapshotSubMenus();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(-1, IndexOf(v[0], L"sub"));
  EXPECT_FALSE(IsWindow(child));
}

// Marks of the entry to keep: folder levels by name among folders (or
// among entries with an ID list), other kinds by the index plus one.
TEST(SubMenuMarks, FoundByNameInFoldersAndByPlaceInChildMenus) {
  SmItem items[4] = {};
  const wchar_t* names[4] = {L"Notes.txt", L"notes", L"Tools", L"Tools"};
  int dummy = 0;
  for (int i = 0; i < 4; ++i) {
    items[i].Name = (wchar_t*)names[i];
    items[i].Pidl = (LPITEMIDLIST)&dummy;
  }
  items[1].Attributes = SFGAO_FOLDER;
  items[3].Attributes = SFGAO_FOLDER;
  items[2].Pidl = nullptr;  // neither ID list nor button: never the cursor's
  SmItem* list[4] = {&items[0], &items[1], &items[2], &items[3]};
  SmHeap heap = {HeapCreate(0, 0, 0), 1};
  const struct {
    int Kind;
    int Index;
    const wchar_t* Name;
    int FoldersOnly;
    int Want;
  } cases[] = {
      {SMK_FOLDER, 9, L"NOTES", 1, 1},       // case ignored, the folder only
      {SMK_FOLDER, 9, L"notes.TXT", 1, -1},  // a file is no open child
      {SMK_FOLDER, 9, L"notes.TXT", 0, 0},   // but takes the cursor
      {SMK_FOLDER, 9, L"Tools", 1, 3},       // the first folder of that name
      {SMK_FOLDER, 9, L"Tools", 0, 3},       // entries without ID list skipped
      {SMK_FOLDER, 9, L"Gone", 0, -1},
      {3, 2, L"ignored", 1, 2},              // child menus: the place
      {3, 0, nullptr, 0, 0},
      {3, 4, nullptr, 0, -1},                // beyond the entries
      {SMK_HISTORY, 3, nullptr, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Kind << " " << c.Index << " " << (c.Name ? c.Name : L"-"));
    wchar_t* mark = c.Kind == SMK_FOLDER ? SmCopyText(&heap, c.Name) : MakeSmItemMark(c.Kind, &heap, c.Index, c.Name);
    ASSERT_NE(nullptr, mark);
    EXPECT_EQ(c.Want, FindMarkedSmItem(c.Kind, list, 4, mark, c.FoldersOnly));
    FreeSmItemMark(c.Kind, &heap, &mark);
    EXPECT_EQ(nullptr, mark);
  }
  wchar_t* byName = MakeSmItemMark(SMK_FOLDER, &heap, 1, L"notes");
  ASSERT_NE(nullptr, byName);
  EXPECT_STREQ(L"notes", byName);
  FreeSmItemMark(SMK_FOLDER, &heap, &byName);
  EXPECT_EQ(nullptr, MakeSmItemMark(3, &heap, -1, nullptr));
  // A name given to a child-menu level is still a name.
  wchar_t* named = SmCopyText(&heap, L"tools");
  EXPECT_EQ(3, FindMarkedSmItem(3, list, 4, named, 0));
  FreeSmItemMark(3, &heap, &named);
  EXPECT_EQ(nullptr, named);
  EXPECT_EQ(-1, FindMarkedSmItem(SMK_FOLDER, list, 4, nullptr, 0));
  HeapDestroy(heap.Heap);
}

// An opaque image of one colour standing in for a skin slot's picture.
struct OpaqueSlot {
  HDC Dc = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  OpaqueSlot(int slot, COLORREF color) {
    const int w = 8, h = 8;
    Dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
    void* bits = nullptr;
    Bitmap = CreateDIBSection(Dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    Old = SelectObject(Dc, Bitmap);
    DWORD px = 0xFF000000 | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
    for (int i = 0; i < w * h; ++i) ((DWORD*)bits)[i] = px;
    SkinSlot& s = g_App.Skin.Slots[slot];
    s.Dc = Dc;
    s.Bitmap = Bitmap;
    s.ImageWidth = s.SourceWidth = w;
    s.ImageHeight = s.SourceHeight = h;
  }
  ~OpaqueSlot() {
    SelectObject(Dc, Old);
    DeleteObject(Bitmap);
    DeleteDC(Dc);
  }
};

struct OpenFromThread {
  std::wstring Path;
  int Result = -1;
};

DWORD WINAPI OpenFolderOnAnotherThread(void* param) {
  OpenFromThread* o = static_cast<OpenFromThread*>(param);
  o->Result = OpenSubMenu(3, (INT_PTR)o->Path.c_str(), nullptr, POINT{100, 100}, 0);
  return 0;
}

// The tree's host and the launcher window as they were, whatever happens.
struct HostSwap {
  HWND Host = g_SmTree.Host, Main = g_App.MainWnd;
  ~HostSwap() {
    g_SmTree.Host = Host;
    g_App.MainWnd = Main;
  }
};

// A launch thread's request is opened on the window thread, through the
// tree's own message window or through the launcher's window when there is
// one (then the tree makes no window of its own). The request message is
// taken only with the address of the request a thread waits on, even while
// one waits, and without being read otherwise.
TEST_F(SubMenuTree, RequestsFromOtherThreadsOpenOnTheWindowThread) {
  HostSwap keep;
  HWND own = g_SmTree.Host;
  ASSERT_NE(nullptr, own);
  HWND launcher = CreateMainWindow(g_App.Instance);
  ASSERT_NE(nullptr, launcher);
  static const char kJunk[64] = {};
  const LPARAM bogus[] = {0, 1, 0x10, (LPARAM)kJunk};
  for (int useLauncher = 0; useLauncher < 2; ++useLauncher) {
    SCOPED_TRACE(useLauncher ? "the launcher's window" : "the tree's window");
    if (useLauncher) {
      g_SmTree.Host = nullptr;
      g_App.MainWnd = launcher;
      BindSubMenuOutlets(g_App.Instance);
      EXPECT_EQ(nullptr, g_SmTree.Host);
    }
    HWND host = useLauncher ? launcher : own;
    for (LPARAM b : bogus) EXPECT_EQ(0, SendMessageW(host, WMA_SMHOSTOPEN, 0, b));
    EXPECT_FALSE(IsSubMenuTreeOpen());

    static OpenFromThread o;  // outlives the thread should it hang
    o = OpenFromThread{};
    o.Path = dir_->Path;
    HANDLE t = CreateThread(nullptr, 0, OpenFolderOnAnotherThread, &o, 0, nullptr);
    ASSERT_NE(nullptr, t);
    // The request waits in this thread's queue: other addresses are still refused.
    DWORD start = GetTickCount();
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) && GetTickCount() - start < 10000) Sleep(1);
    for (LPARAM b : bogus) EXPECT_EQ(0, SendMessageW(host, WMA_SMHOSTOPEN, 0, b));
    EXPECT_FALSE(IsSubMenuTreeOpen());
    DWORD waited;
    while ((waited = MsgWaitForMultipleObjects(1, &t, FALSE, 10000, QS_ALLINPUT)) == WAIT_OBJECT_0 + 1) Pump(0);
    CloseHandle(t);
    ASSERT_EQ(WAIT_OBJECT_0, waited);
    EXPECT_EQ(1, o.Result);
    std::vector<SmLevelView> v = WaitBuilt(1);
    ASSERT_EQ(1u, v.size());
    EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(v[0].Window, nullptr));
    ASSERT_TRUE(CloseSubMenus(0, 1));
  }
  // Once the window is gone (the launcher ending) a request opens nothing.
  g_SmTree.Host = nullptr;
  g_App.MainWnd = nullptr;
  static OpenFromThread late;
  late.Path = dir_->Path;
  HANDLE t = CreateThread(nullptr, 0, OpenFolderOnAnotherThread, &late, 0, nullptr);
  ASSERT_NE(nullptr, t);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 10000));
  CloseHandle(t);
  EXPECT_EQ(0, late.Result);
  EXPECT_FALSE(IsSubMenuTreeOpen());
  DestroyWindow(launcher);
}

// The 32-bit pixels of a level's back buffer (alpha in the top byte).
std::vector<DWORD> BackPixels(const OpenMenu* m, int* w, int* h) {
  BITMAP bm = {};
  if (!m->BackBitmap || !GetObjectW(m->BackBitmap, sizeof bm, &bm)) return {};
  *w = bm.bmWidth;
  *h = bm.bmHeight;
  std::vector<DWORD> px((size_t)bm.bmWidth * bm.bmHeight);
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB};
  GdiFlush();
  if (!GetDIBits(m->BackDc, m->BackBitmap, 0, bm.bmHeight, px.data(), &bi, DIB_RGB_COLORS)) return {};
  return px;
}

// With a per-pixel alpha skin a level is a layered window drawn into its
// back buffer: opaque skin pixels there, the entry under the mouse drawn
// again in it with the current face, and a buffer that follows the window
// when a rebuild makes it taller.
TEST_F(SubMenuTree, AlphaSkinLevelsAreLayeredAndDrawnIntoTheirBackBuffer) {
  OptionalApi saved = g_App.Api;
  BindOptionalFunctions();
  ASSERT_NE(nullptr, g_App.Api.UpdateLayeredWindow);
  SetClassicLook();
  g_App.Skin.TransparencyMode = SKINMODE_ALPHA;
  const COLORREF kBack = RGB(20, 120, 40), kFace = RGB(200, 30, 30), kCurrent = RGB(30, 30, 210);
  {
    OpaqueSlot back(SLOT_SUBMENU, kBack), face(33, kFace), current(34, kCurrent);
    ASSERT_TRUE(OpenFolder(dir_->Path, nullptr));
    std::vector<SmLevelView> v = WaitBuilt(1);
    ASSERT_EQ(1u, v.size());
    HWND w = v[0].Window;
    EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_TRUE(IsWindowVisible(w));
    const OpenMenu* m = g_SmTree.Stack[0];
    int bw = 0, bh = 0;
    std::vector<DWORD> px = BackPixels(m, &bw, &bh);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(v[0].Rect.right - v[0].Rect.left, bw);
    EXPECT_EQ(v[0].Rect.bottom - v[0].Rect.top, bh);
    auto at = [&](POINT p) { return px[(size_t)p.y * bw + p.x]; };
    auto opaque = [](COLORREF c) { return 0xFF000000 | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); };
    // Beside an entry's top right corner: no icon, text or arrow there.
    auto corner = [&](int i) { return POINT{v[0].ItemRects[i].right - 1, v[0].ItemRects[i].top + 1}; };
    EXPECT_EQ(opaque(kFace), at(corner(1)));
    EXPECT_EQ(opaque(kFace), at(corner(3)));
    // Painting does not draw over a layered window: nothing waits to be painted.
    RECT pending;
    EXPECT_FALSE(GetUpdateRect(w, &pending, FALSE));

    POINT c3 = {(v[0].ItemRects[3].left + v[0].ItemRects[3].right) / 2,
                (v[0].ItemRects[3].top + v[0].ItemRects[3].bottom) / 2};
    SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(c3.x, c3.y));
    px = BackPixels(m, &bw, &bh);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(opaque(kCurrent), at(corner(3)));
    EXPECT_EQ(opaque(kFace), at(corner(1)));

    // Its cascade is layered too and drawn into its own buffer.
    RECT sub = v[0].ItemRects[1];
    LPARAM press = MAKELPARAM((sub.left + sub.right) / 2, (sub.top + sub.bottom) / 2);
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, press);
    SendMessageW(w, WM_LBUTTONUP, 0, press);
    v = WaitBuilt(2);
    ASSERT_EQ(2u, v.size());
    EXPECT_TRUE(GetWindowLongW(v[1].Window, GWL_EXSTYLE) & WS_EX_LAYERED);
    int cw = 0, ch = 0;
    std::vector<DWORD> childPx = BackPixels(g_SmTree.Stack[1], &cw, &ch);
    ASSERT_FALSE(childPx.empty());
    EXPECT_EQ(opaque(kFace), childPx[(size_t)(v[1].ItemRects[0].top + 1) * cw + v[1].ItemRects[0].right - 1]);
    ASSERT_TRUE(CloseSubMenus(1, 0));

    for (int i = 0; i < 4; ++i) MakeFile(dir_->File((L"more" + std::to_wstring(i) + L".txt").c_str()), 1);
    ASSERT_EQ(1, ShowSubMenuWindow(0, 0));
    v = WaitBuilt(1);
    ASSERT_EQ(9u, v[0].Names.size());
    px = BackPixels(g_SmTree.Stack[0], &bw, &bh);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(v[0].Rect.bottom - v[0].Rect.top, bh);
    EXPECT_EQ(opaque(kFace), at(POINT{v[0].ItemRects[8].right - 1, v[0].ItemRects[8].top + 1}));
    ASSERT_TRUE(CloseSubMenus(0, 1));
    for (int s : {(int)SLOT_SUBMENU, 33, 34}) g_App.Skin.Slots[s] = SkinSlot{};
  }
  SetClassicLook();
  g_App.Api = saved;
}

TEST(SubMenuClipboard, TextBecomesOnePathWithinItsBuffer) {
  const struct {
    const wchar_t* Text;
    int Chars;
    const wchar_t* Want;
  } cases[] = {
      {L"\"C:\\Data\"\r\n", 100, L"C:\\Data"},
      {L"\tC:\\a b\t", 100, L"C:\\a b"},
      {L"C:\\abcdef", 5, L"C:\\a"},  // cut to the buffer
      {L"", 10, L""},
  };
  for (const auto& c : cases) {
    wchar_t out[100];
    CleanClipboardPath(c.Text, wcslen(c.Text), out, c.Chars);
    EXPECT_STREQ(c.Want, out);
  }
  // Text without a terminator inside its block is read only to the block.
  wchar_t block[4] = {L'C', L':', L'\\', L'x'};
  wchar_t out[16];
  CleanClipboardPath(block, 3, out, 16);
  EXPECT_STREQ(L"C:\\", out);
}

}  // namespace
