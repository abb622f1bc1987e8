// Shell verbs, copied path names and context menus of real sub-menu
// levels. Which verb goes to which items is checked at the sub-menu seam:
// under Wine the shell's "delete" asks in its own modal box and
// "properties" opens its modal sheet, neither of which a test can answer,
// and the shell's context menu is modal too. "copy" runs for real once;
// copying paths uses the real clipboard.
#include "submenu/level_fixture.h"

#include "core/hookbind.h"
#include "submenu/options.h"
#include "submenu/open.h"
#include "core/menucmd.h"
#include "submenu/commands.h"
#include "store/history.h"
#include "submenu/tree.h"

#include <algorithm>

namespace {

using smtest::LevelTest;

struct VerbCall {
  std::string Verb;
  std::vector<std::wstring> Paths;
  POINT At;
};
std::vector<VerbCall> g_Verbs;
HRESULT RecordVerb(LPCITEMIDLIST parent, LPCITEMIDLIST* items, int count, HWND, const char* verb) {
  VerbCall c{verb, {}, {}};
  for (int i = 0; i < count; ++i) c.Paths.push_back(smtest::PathOf(parent, items[i]));
  g_Verbs.push_back(c);
  return S_OK;
}

int g_MenuAnswer;
std::vector<VerbCall> g_Menus;
int RecordMenu(LPCITEMIDLIST parent, LPCITEMIDLIST* items, int count, HWND, POINT at) {
  VerbCall c{"menu", {}, at};
  for (int i = 0; i < count; ++i) c.Paths.push_back(smtest::PathOf(parent, items[i]));
  g_Menus.push_back(c);
  return g_MenuAnswer;
}

// The general menu: what it offered, and the entry "chosen".
UINT g_Choice;
std::vector<std::pair<UINT, UINT>> g_Offered;  // command, state
int g_Tracked;
POINT g_TrackedAt;
UINT ChooseEntry(HMENU menu, UINT, int x, int y, HWND) {
  ++g_Tracked;
  g_TrackedAt = POINT{x, y};
  g_Offered.clear();
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    UINT id = GetMenuItemID(menu, i);
    if (id && id != (UINT)-1) g_Offered.push_back({id, GetMenuState(menu, id, MF_BYCOMMAND)});
  }
  return g_Choice;
}
UINT StateOf(UINT id) {
  for (auto& o : g_Offered)
    if (o.first == id) return o.second;
  return (UINT)-1;
}

// The launcher window as far as these need it: what was posted to it.
struct Posted {
  UINT Message;
  WPARAM W;
  LPARAM L;
};
std::vector<Posted> g_Posted;
LRESULT CALLBACK RecordPosted(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_APP) g_Posted.push_back({message, wParam, lParam});
  return DefWindowProcW(w, message, wParam, lParam);
}
HWND MakeLauncherStandIn() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = RecordPosted;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VnSmShellMenuLauncher";
  RegisterClassW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}
std::vector<Posted> PostedOf(UINT message) {
  std::vector<Posted> v;
  for (const Posted& p : g_Posted)
    if (p.Message == message) v.push_back(p);
  return v;
}

std::vector<std::wstring> g_Opened;
BOOL WINAPI RecordOpen(SHELLEXECUTEINFOW* info) {
  g_Opened.push_back(info->lpFile ? info->lpFile : L"(list)");
  return TRUE;
}

class SmShellMenu : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    g_Verbs.clear();
    g_Menus.clear();
    g_Offered.clear();
    g_Tracked = 0;
    g_MenuAnswer = SCM_NONE;
    g_SubMenuShellPlatform.InvokeVerb = RecordVerb;
    g_SubMenuShellPlatform.ContextMenu = RecordMenu;
    g_SubMenuShellPlatform.TrackMenu = ChooseEntry;
    g_Posted.clear();
    g_Opened.clear();
    open_ = g_SmOpenPlatform;
    g_SmOpenPlatform.ShellExecuteExW = RecordOpen;
    g_SmOpenPlatform.Elevation = [] { return 0; };
    g_SmOpenPlatform.HideLauncher = [] {};
    entries_ = g_MenuEntries;
    outlets_ = g_StoreOutlets;
    main_ = MakeLauncherStandIn();
    g_App.MainWnd = main_;
    MakeDir(L"sub");
    MakeFile(L"a.txt", 30);
    MakeFile(L"b.txt", 10);
    MakeFile(L"c.doc", 20);
  }
  void TearDown() override {
    LevelTest::TearDown();
    g_App.MainWnd = nullptr;
    DestroyWindow(main_);
    g_SmOpenPlatform = open_;
    g_MenuEntries = entries_;
    g_StoreOutlets = outlets_;
  }
  SmOpenPlatform open_{};
  MenuEntryPoints entries_{};
  StoreOutlets outlets_{};
  HWND main_ = nullptr;
  void Select(OpenMenu* m, std::vector<int> indices) {
    m->Selection = (int*)HeapReAlloc(g_SmTree.Heap->Heap, 0, m->Selection, (indices.size() + 1) * sizeof(int));
    for (size_t i = 0; i < indices.size(); ++i) m->Selection[i] = indices[i];
    m->SelectionCount = (int)indices.size();
  }
  // A right click as the window gets it: down on entry i, up on entry j.
  static POINT RightClick(OpenMenu* m, int i, int j = -2) {
    if (j == -2) j = i;
    auto at = [&](int k) {
      const RECT& r = m->Items[k]->Rect;
      return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    HWND w = m->Window;
    SendMessageW(w, WM_RBUTTONDOWN, MK_RBUTTON, at(i));
    LPARAM up = at(j);
    SendMessageW(w, WM_RBUTTONUP, 0, up);
    POINT p = {(short)LOWORD(up), (short)HIWORD(up)};
    ClientToScreen(w, &p);
    return p;
  }
  std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"(not opened)";
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
      const wchar_t* p = (const wchar_t*)GlobalLock(h);
      if (p) text = p;
      GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
  }
};

TEST(SmSortWord, TheSameKeyReversesAndAnotherKeySortsAscending) {
  const struct {
    UINT Old, Key, New;
  } cases[] = {
      {SMO_BY_NAME, SMO_BY_NAME, SMO_BY_NAME | SMO_REVERSE},
      {SMO_BY_NAME | SMO_REVERSE, SMO_BY_NAME, SMO_BY_NAME},
      {SMO_BY_NAME | SMO_REVERSE, SMO_BY_SIZE, SMO_BY_SIZE},
      {SMO_BY_SIZE | SMO_MIXED, SMO_BY_SIZE, SMO_BY_SIZE | SMO_MIXED | SMO_REVERSE},
      {0, SMO_BY_EXT, SMO_BY_EXT},
      {SMO_BY_WRITE | SMO_REVERSE, SMO_BY_WRITE, SMO_BY_WRITE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Old);
    EXPECT_EQ(c.New, NextSmSortBits(c.Old, c.Key));
  }
}

TEST(SmPathText, WholeEntriesWithLineEndsAndNeverPastTheBuffer) {
  const wchar_t* paths[] = {L"C:\\a.txt", L"", L"C:\\bb.txt", nullptr, L"C:\\ccc.txt"};
  wchar_t out[64];
  EXPECT_EQ(33, FormatSmPathText(paths, 5, 1, out, 64));
  EXPECT_STREQ(L"C:\\a.txt\r\nC:\\bb.txt\r\nC:\\ccc.txt\r\n", out);
  EXPECT_EQ(8, FormatSmPathText(paths, 1, 0, out, 64));
  EXPECT_STREQ(L"C:\\a.txt", out);
  // Room for the first entry and half the second: only the first.
  wchar_t small[16];
  for (wchar_t& c : small) c = L'#';
  EXPECT_EQ(10, FormatSmPathText(paths, 5, 1, small, 15));
  EXPECT_STREQ(L"C:\\a.txt\r\n", small);
  EXPECT_EQ(L'#', small[15]);
  EXPECT_EQ(0, FormatSmPathText(paths, 5, 1, small, 5));
  EXPECT_STREQ(L"", small);
}

TEST_F(SmShellMenu, CopyPathNameGivesOneLinePerSelectedEntryOrThePlainPath) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  ASSERT_EQ((std::vector<std::wstring>{L"sub", L"a.txt", L"b.txt", L"c.doc"}), Names(m));
  Select(m, {1, 2, 3});
  ASSERT_EQ(1, CopySmItemPaths(m));
  EXPECT_EQ(dir_->File(L"a.txt") + L"\r\n" + dir_->File(L"b.txt") + L"\r\n" + dir_->File(L"c.doc") + L"\r\n",
            ClipboardText());
  m->SelectionCount = 0;
  m->Hover = 2;
  ASSERT_EQ(1, CopySmItemPaths(m));
  EXPECT_EQ(dir_->File(L"b.txt"), ClipboardText());
  // The clipboard was closed again: this process can open it.
  ASSERT_TRUE(OpenClipboard(nullptr));
  CloseClipboard();
  m->Hover = -1;
  EXPECT_EQ(0, CopySmItemPaths(m));
}

TEST_F(SmShellMenu, VerbsGoToTheSelectionElseTheCurrentEntry) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  m->Hover = 1;
  const struct {
    int Command;
    const char* Verb;
  } verbs[] = {{SMC_CUT, "cut"}, {SMC_COPY, "copy"}, {SMC_DELETE, "delete"}, {SMC_PROPERTIES, "properties"}};
  for (const auto& v : verbs) {
    SCOPED_TRACE(v.Verb);
    g_Verbs.clear();
    ASSERT_EQ(1, InvokeSmShellVerb(m, v.Command));
    ASSERT_EQ(1u, g_Verbs.size());
    EXPECT_EQ(v.Verb, g_Verbs[0].Verb);
    EXPECT_EQ(std::vector<std::wstring>{dir_->File(L"a.txt")}, g_Verbs[0].Paths);
  }
  Select(m, {0, 3});
  g_Verbs.clear();
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_COPY));
  ASSERT_EQ(1u, g_Verbs.size());
  EXPECT_EQ((std::vector<std::wstring>{dir_->File(L"sub"), dir_->File(L"c.doc")}), g_Verbs[0].Paths);
  EXPECT_EQ(2, m->SelectionCount);  // copying keeps the selection
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_DELETE));
  EXPECT_EQ(0, m->SelectionCount);  // deleting empties it
  m->Hover = -1;
  g_Verbs.clear();
  EXPECT_EQ(0, InvokeSmShellVerb(m, SMC_COPY));
  EXPECT_TRUE(g_Verbs.empty());
  // Only the properties sheet stays: every menu closes, none else does.
  Pump(20);
  std::vector<Posted> closes = PostedOf(WMA_CLOSESUBMENUS);
  ASSERT_EQ(1u, closes.size());
  EXPECT_EQ(0u, closes[0].W);
}

TEST_F(SmShellMenu, TheRealCopyVerbPutsTheFileOnTheClipboard) {
  g_SubMenuShellPlatform = platform_;
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  m->Hover = 1;
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_COPY));
  ASSERT_TRUE(OpenClipboard(nullptr));
  wchar_t path[MAX_PATH] = L"";
  if (HANDLE drop = GetClipboardData(CF_HDROP)) DragQueryFileW((HDROP)drop, 0, path, MAX_PATH);
  CloseClipboard();
  EXPECT_EQ(dir_->File(L"a.txt"), std::wstring(path));
  EXPECT_TRUE(Exists(dir_->File(L"a.txt")));
}

TEST_F(SmShellMenu, PasteGoesIntoAFolderEntryElseIntoTheMenusFolder) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  m->Hover = 1;  // a.txt
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_PASTE));
  m->Hover = 0;  // sub
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_PASTE));
  ASSERT_EQ(2u, g_Verbs.size());
  EXPECT_EQ("paste", g_Verbs[0].Verb);
  EXPECT_EQ(std::vector<std::wstring>{dir_->Path}, g_Verbs[0].Paths);
  EXPECT_EQ(std::vector<std::wstring>{dir_->File(L"sub")}, g_Verbs[1].Paths);
}

TEST_F(SmShellMenu, ASelectionOverTwoMergedFoldersKeepsTheFirstEntrysFolder) {
  TempDir other;
  WriteFileBytes(other.File(L"b2.txt"), "1");
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  // Entry 2 as if it came from the second folder of a merged Start Menu.
  ASSERT_TRUE(ParsePathToPidl(other.Path.c_str(), &m->SecondFolder));
  LPITEMIDLIST b2 = nullptr;
  ASSERT_TRUE(ParsePathToPidl(other.File(L"b2.txt").c_str(), &b2));
  LPITEMIDLIST parent = nullptr;
  LPITEMIDLIST last = ClonePidl(SplitPidl(b2, &parent));
  FreePidl(parent);
  FreePidl(b2);
  FreePidl(m->Items[2]->Pidl);
  m->Items[2]->Pidl = last;
  m->Items[2]->Attributes |= SMA_SECOND;

  Select(m, {1, 2, 3});
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_DELETE));
  ASSERT_EQ(1u, g_Verbs.size());
  EXPECT_EQ((std::vector<std::wstring>{dir_->File(L"a.txt"), dir_->File(L"c.doc")}), g_Verbs[0].Paths);
  Select(m, {2, 3});
  g_Verbs.clear();
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_CUT));
  EXPECT_EQ(std::vector<std::wstring>{other.File(L"b2.txt")}, g_Verbs[0].Paths);
}

TEST_F(SmShellMenu, RightClickOverAnEntryShowsItsShellMenuElseTheGeneralMenu) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  // Down and up on b.txt: its shell menu, where the click was.
  POINT at = RightClick(m, 2);
  ASSERT_EQ(1u, g_Menus.size());
  EXPECT_EQ(std::vector<std::wstring>{dir_->File(L"b.txt")}, g_Menus[0].Paths);
  EXPECT_EQ(at.x, g_Menus[0].At.x);
  EXPECT_EQ(at.y, g_Menus[0].At.y);
  EXPECT_EQ(2, m->Hover);
  EXPECT_EQ(-1, m->Pressed);
  EXPECT_EQ(0, g_Tracked);
  // Released over another entry than it went down on: the general menu.
  at = RightClick(m, 2, 1);
  EXPECT_EQ(1, g_Tracked);
  EXPECT_EQ(at.x, g_TrackedAt.x);
  EXPECT_EQ(1u, g_Menus.size());
  // The shell menu command from the keyboard: at the current entry's centre.
  m->Hover = 3;
  ASSERT_TRUE(RunSubMenuCommand(m, SMC_SHELL_MENU, 0));
  ASSERT_EQ(2u, g_Menus.size());
  EXPECT_EQ(std::vector<std::wstring>{dir_->File(L"c.doc")}, g_Menus[1].Paths);
  RECT r = m->Items[3]->Rect;
  POINT centre = {(r.left + r.right + 1) / 2, (r.top + r.bottom + 1) / 2};
  ClientToScreen(m->Window, &centre);
  EXPECT_EQ(centre.y, g_Menus[1].At.y);
  EXPECT_EQ(0, m->State & SMS_IN_BUTTON);
}

TEST_F(SmShellMenu, AShellMenuThatOpenedOrDeletedLeavesTheLevelByItsRules) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  m->Hover = 1;
  Select(m, {1, 2});
  g_MenuAnswer = SCM_DELETE;
  ASSERT_EQ(1, ShowSmShellMenu(m, 0));
  ASSERT_EQ(1u, g_Menus.size());
  EXPECT_EQ(2u, g_Menus[0].Paths.size());
  EXPECT_EQ(0, m->SelectionCount);
  EXPECT_EQ(0, g_SmTree.State & SMTS_POPUP);
  EXPECT_EQ(0, m->State & SMS_IN_BUTTON);
  // Nothing to show a menu for.
  m->Hover = -1;
  EXPECT_EQ(0, ShowSmShellMenu(m, 0));
}

TEST_F(SmShellMenu, GeneralMenuSortEntriesReverseOnASecondChoice) {
  OpenMenu* m = OpenFolder(dir_->Path, L"/ss");
  ASSERT_NE(nullptr, m);
  ASSERT_EQ((std::vector<std::wstring>{L"sub", L"b.txt", L"c.doc", L"a.txt"}), Names(m));
  const struct {
    UINT Choice;
    UINT Checked;  // the radio mark shown before the choice
    std::vector<std::wstring> After;
  } steps[] = {
      {40048, 40049, {L"sub", L"a.txt", L"b.txt", L"c.doc"}},
      {40048, 40048, {L"sub", L"c.doc", L"b.txt", L"a.txt"}},  // name twice: reversed, not by size
      {40048, 40048, {L"sub", L"a.txt", L"b.txt", L"c.doc"}},
      {40049, 40048, {L"sub", L"b.txt", L"c.doc", L"a.txt"}},
      // Equal extensions keep the order they had (by size), not the folder's.
      {40050, 40049, {L"sub", L"c.doc", L"b.txt", L"a.txt"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Choice);
    g_Choice = s.Choice;
    EXPECT_EQ(0, ShowSubMenuGeneralMenu(m, 1));
    EXPECT_NE(0u, StateOf(s.Checked) & MF_CHECKED);
    WaitRebuilt(m);
    EXPECT_EQ(s.After, Names(m));
  }
}

// Another sort key orders the entries shown at once, in memory: no build
// starts and a file added since does not come.
TEST_F(SmShellMenu, AnotherSortKeyReordersTheShownEntriesWithoutReadingTheFolder) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  ASSERT_EQ((std::vector<std::wstring>{L"sub", L"a.txt", L"b.txt", L"c.doc"}), Names(m));
  for (int i = 0; i < m->ItemCount; ++i) ASSERT_FALSE(m->Items[i]->Attributes & SMA_DATA_READ) << "sizes come with the sort";
  std::vector<SmItem*> before(m->Items, m->Items + m->ItemCount);
  HWND w = m->Window;
  MakeFile(L"0.txt", 5);
  g_Choice = 40049;  // by size
  EXPECT_EQ(0, ShowSubMenuGeneralMenu(m, 1));
  EXPECT_EQ(0, RunningSubMenuBuilders());
  EXPECT_FALSE(SubMenuBuilding(m));
  EXPECT_EQ((std::vector<std::wstring>{L"sub", L"b.txt", L"c.doc", L"a.txt"}), Names(m));
  std::vector<SmItem*> after(m->Items, m->Items + m->ItemCount);
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after) << "the same entries, only their order changed";
  EXPECT_EQ(w, m->Window);
  // Laid out in the new order, from the top.
  for (int i = 1; i < m->ItemCount; ++i) EXPECT_LT(m->Items[i - 1]->Rect.top, m->Items[i]->Rect.top);
  EXPECT_EQ(0, m->FirstVisible);
  EXPECT_EQ(-1, m->Hover);
  EXPECT_EQ(SMO_BY_SIZE, m->Bits & SMO_SORT_MASK);
}

// Icons that load after showing name their entry by its place in the
// build; sorted again before the window took them, each still goes to its
// own entry.
TEST_F(SmShellMenu, IconsLoadedAfterShowingFindTheirEntriesSortedAgain) {
  UINT option1 = g_App.Settings.Option1;
  g_App.Settings.Option1 |= OPT1_DEFERRED_MENU_ICONS;
  auto indexOf = [&](const wchar_t* name) {
    SHFILEINFOW fi = {};
    SHGetFileInfoW(dir_->File(name).c_str(), 0, &fi, sizeof fi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    return fi.iIcon;
  };
  ASSERT_NE(indexOf(L"sub"), indexOf(L"a.txt")) << "a folder and a file must look different here";
  ASSERT_TRUE(OpenSubMenu(3, (INT_PTR)dir_->Path.c_str(), L"/sd", POINT{100, 100}, 0));
  // Only the hand-over is taken: the icon notices stay queued.
  OpenMenu* m = g_SmTree.Stack[0];
  for (DWORD start = GetTickCount(); SubMenuBuilding(m) && GetTickCount() - start < 10000; Sleep(5)) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WMA_WORKERDONE, WMA_WORKERDONE, PM_REMOVE)) DispatchMessageW(&msg);
  }
  ASSERT_FALSE(SubMenuBuilding(m));
  for (DWORD start = GetTickCount(); RunningSubMenuBuilders() && GetTickCount() - start < 10000;) Sleep(5);
  ASSERT_EQ((std::vector<std::wstring>{L"a.txt", L"b.txt", L"c.doc", L"sub"}), Names(m));
  for (int i = 0; i < m->ItemCount; ++i) ASSERT_FALSE(m->Items[i]->Attributes & SMA_ICON_LOADED);
  g_Choice = 40048;  // the name again: reversed
  ShowSubMenuGeneralMenu(m, 1);
  ASSERT_EQ((std::vector<std::wstring>{L"sub", L"c.doc", L"b.txt", L"a.txt"}), Names(m));
  Pump(100);
  for (int i = 0; i < m->ItemCount; ++i) {
    SCOPED_TRACE(m->Items[i]->Name);
    EXPECT_TRUE(m->Items[i]->Attributes & SMA_ICON_LOADED);
    EXPECT_EQ(indexOf(m->Items[i]->Name), m->Items[i]->ImageIndex);
  }
  g_App.Settings.Option1 = option1;
}

smtest::BuildGate* g_PassBegins;
smtest::BuildGate* g_PassEnds;
int g_HeldLevel;
// The icon pass of level g_HeldLevel stops where it begins and, when a
// gate is given, where it ends.
void HoldIconPass(OpenMenu* m, int ended) {
  if (m->Level != g_HeldLevel) return;
  if (!ended && g_PassBegins) g_PassBegins->Hold();
  if (ended && g_PassEnds) g_PassEnds->Hold();
}

// Two threads: the icon pass of a big folder held before it begins while
// the level is sorted again. The entries then on screen (build places at
// the other end) get their icons as they come, not with the whole set at
// the end of the pass.
TEST_F(SmShellMenu, SortedAgainWhileIconsLoadTheEntriesOnScreenGetThemFirst) {
  UINT option1 = g_App.Settings.Option1;
  g_App.Settings.Option1 |= OPT1_DEFERRED_MENU_ICONS;
  for (int i = 0; i < 120; ++i) {
    wchar_t name[16];
    wsprintfW(name, L"f%03d.txt", i);
    MakeFile(name);
  }
  smtest::BuildGate begins, ends;
  g_PassBegins = &begins;
  g_PassEnds = &ends;
  g_HeldLevel = 0;
  g_SmBuilderSeams.IconPass = HoldIconPass;
  ASSERT_TRUE(OpenSubMenu(3, (INT_PTR)dir_->Path.c_str(), L"/r 10 /c 1", POINT{100, 100}, 0));
  ASSERT_TRUE(begins.PumpUntilReached());
  OpenMenu* m = g_SmTree.Stack[0];
  ASSERT_EQ(10, m->Rows * m->Columns);
  g_Choice = 40048;  // the name again: reversed
  ShowSubMenuGeneralMenu(m, 1);
  ASSERT_EQ(L"f119.txt", Names(m)[1]);
  SetEvent(begins.Release);
  ASSERT_TRUE(ends.PumpUntilReached());
  Pump(50);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(m->Items[i]->Name);
    EXPECT_TRUE(m->Items[i]->Attributes & SMA_ICON_LOADED) << "on screen";
  }
  SetEvent(ends.Release);
  for (DWORD start = GetTickCount(); SubMenuBuilderRunning(m) && GetTickCount() - start < 10000;) Pump(10);
  Pump(50);
  for (int i = 0; i < m->ItemCount; ++i) EXPECT_TRUE(m->Items[i]->Attributes & SMA_ICON_LOADED) << m->Items[i]->Name;
  g_SmBuilderSeams = SmBuilderSeams{};
  g_App.Settings.Option1 = option1;
}

// Two threads: the level above a folder level stays through a sort of it
// when it will not close (its builder held at its icon pass). It follows
// its entry: that entry is still the open one, and the level stands beside
// it in its new place.
TEST_F(SmShellMenu, ALevelAboveThatStaysThroughASortFollowsItsEntry) {
  UINT option1 = g_App.Settings.Option1;
  g_App.Settings.Option1 |= OPT1_DEFERRED_MENU_ICONS;
  MakeDir(L"sub2");
  MakeDir(L"zz");
  MakeFile(L"sub\\in.txt");
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  ASSERT_EQ((std::vector<std::wstring>{L"sub", L"sub2", L"zz", L"a.txt", L"b.txt", L"c.doc"}), Names(m));
  smtest::BuildGate begins;
  g_PassBegins = &begins;
  g_PassEnds = nullptr;
  g_HeldLevel = 1;
  g_SmBuilderSeams.IconPass = HoldIconPass;
  ASSERT_TRUE(OpenCascadeMenu(m, 0, 0));
  ASSERT_TRUE(begins.PumpUntilReached());
  ASSERT_EQ(2, g_SmTree.Count);
  OpenMenu* child = g_SmTree.Stack[1];
  ASSERT_TRUE(IsWindowVisible(child->Window));
  RECT before;
  GetWindowRect(child->Window, &before);
  LONG besides = before.top - child->Anchor.top;
  g_Choice = 40048;  // the name again: reversed
  ShowSubMenuGeneralMenu(m, 1);
  ASSERT_EQ((std::vector<std::wstring>{L"zz", L"sub2", L"sub", L"c.doc", L"b.txt", L"a.txt"}), Names(m));
  ASSERT_EQ(2, g_SmTree.Count) << "the level above closed after all";
  int at = IndexOf(m, L"sub");
  EXPECT_EQ(at, m->OpenChild);
  RECT row = m->Items[at]->Rect;
  MapWindowPoints(m->Window, nullptr, (POINT*)&row, 2);
  EXPECT_EQ(row.top, child->Anchor.top);
  RECT now;
  GetWindowRect(child->Window, &now);
  EXPECT_EQ(besides, now.top - row.top) << "beside its entry";
  EXPECT_EQ(before.left, now.left);
  SetEvent(begins.Release);
  for (DWORD start = GetTickCount(); SubMenuBuilderRunning(child) && GetTickCount() - start < 10000;) Pump(10);
  g_SmBuilderSeams = SmBuilderSeams{};
  g_App.Settings.Option1 = option1;
}

TEST_F(SmShellMenu, GeneralMenuMarksAndTheCommandsItHandsBack) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  m->Hover = -1;
  g_Choice = 0;
  EXPECT_EQ(0, ShowSubMenuGeneralMenu(m, 0));
  EXPECT_NE(0u, StateOf(40054) & MF_GRAYED);
  EXPECT_EQ(0u, StateOf(40052) & MF_CHECKED);
  m->Hover = 1;
  const struct {
    UINT Choice;
    int Command;
  } back[] = {{40052, SMC_TOGGLE_TIPS}, {40053, SMC_SELECT_ALL}, {40054, SMC_DESELECT_ALL}, {40058, SMC_PARENT_MENU}};
  for (const auto& b : back) {
    SCOPED_TRACE(b.Choice);
    g_Choice = b.Choice;
    EXPECT_EQ(b.Command, ShowSubMenuGeneralMenu(m, 1));
    EXPECT_EQ(0u, StateOf(40054) & MF_GRAYED);
  }
  // Paste from the general menu goes into the menu's folder.
  m->Hover = -1;
  g_Choice = 40055;
  ShowSubMenuGeneralMenu(m, 1);
  ASSERT_EQ(1u, g_Verbs.size());
  EXPECT_EQ("paste", g_Verbs[0].Verb);
  EXPECT_EQ(std::vector<std::wstring>{dir_->Path}, g_Verbs[0].Paths);
  // Create Folder makes one.
  g_Choice = 40056;
  ShowSubMenuGeneralMenu(m, 1);
  EXPECT_TRUE(PathIsDirectoryW(dir_->File(L"New Folder").c_str()));
}

TEST_F(SmShellMenu, OpenThisFolderOpensTheMenusFolderNotTheEntryUnderTheCursor) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  m->Hover = IndexOf(m, L"sub");
  ASSERT_GE(m->Hover, 0);
  g_Choice = 40057;
  EXPECT_EQ(0, ShowSubMenuGeneralMenu(m, 1));
  EXPECT_EQ(std::vector<std::wstring>{dir_->Path}, g_Opened);
  Pump(20);
  std::vector<Posted> closes = PostedOf(WMA_CLOSESUBMENUS);
  ASSERT_EQ(1u, closes.size());
  EXPECT_EQ(0u, closes[0].W);
}

TEST_F(SmShellMenu, NoGeneralMenuInTheHistory) {
  ASSERT_TRUE(OpenSubMenu(SMT_HISTORY, 0, nullptr, POINT{100, 100}, 0));
  OpenMenu* m = WaitLevel();
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(0, ShowSubMenuGeneralMenu(m, 1));
  EXPECT_EQ(0, g_Tracked);
}

TEST_F(SmShellMenu, DeletingSelectedButtonsDeletesThoseRecordsAndSavesOnce) {
  int child = smtest::MakeChildMenu({L"B0", L"B1", L"B2", L"B3", L"B4", L"B5", L"B6", L"B7"});
  ASSERT_GE(child, 0);
  int saves = 0;
  static int* s_saves;
  s_saves = &saves;
  StoreOutlets kept = g_StoreOutlets;
  g_StoreOutlets.SavePages = [](const wchar_t*) { return ++*s_saves, 1; };
  g_StoreOutlets.WriteSettings = [](const wchar_t*, int) { return ++*s_saves, 1; };
  ASSERT_TRUE(OpenSubMenu(SMT_CHILDMENU, child + 1, nullptr, POINT{100, 100}, 0));
  OpenMenu* m = WaitLevel();
  ASSERT_NE(nullptr, m);
  Select(m, {2, 5, 7});
  ASSERT_EQ(1, DeleteSmButtons(m));
  ASSERT_EQ(1u, smtest::Messages().size());
  EXPECT_EQ(IDS_ASK_DELETE_SELECTED, smtest::Messages()[0].Id);
  EXPECT_NE(std::wstring::npos, smtest::Messages()[0].Text.find(L"3"));
  std::vector<std::wstring> left;
  for (int i = 0; i < GetItemCount(LIST_SUBMENU | child); ++i) left.push_back(GetItem(LIST_SUBMENU | child, i)->Name);
  EXPECT_EQ((std::vector<std::wstring>{L"B0", L"B1", L"B3", L"B4", L"B6"}), left);
  EXPECT_EQ(1, saves);
  WaitRebuilt(m);
  EXPECT_EQ(left, Names(m));
  g_StoreOutlets = kept;
  ClearItemStore();
}

// The button menu of a child menu's entry: commands that open another
// menu are left to the launcher window (that menu replaces this tree, which
// the right click's handler is still using), and a dialog opened from it
// finds the level held by that handler.
TEST_F(SmShellMenu, ButtonMenuCommandsThatOpenAMenuAreLeftToTheLauncher) {
  int child = smtest::MakeChildMenu({L"B0", L"B1"});
  ASSERT_GE(child, 0);
  static std::wstring s_folder;
  s_folder = dir_->Path;
  // What opening a location at once does: a new tree over this one.
  g_MenuEntries.OpenItemLocation = [](ButtonInfo*, int, const POINT*) {
    OpenSubMenu(3, (INT_PTR)s_folder.c_str(), nullptr, POINT{200, 200}, 0);
  };
  ASSERT_TRUE(OpenSubMenu(SMT_CHILDMENU, child + 1, nullptr, POINT{100, 100}, 0));
  OpenMenu* m = WaitLevel();
  ASSERT_NE(nullptr, m);
  ButtonInfo* b1 = GetItem(LIST_SUBMENU | child, 1);
  const struct {
    UINT Choice;
    LPARAM Flags;
  } cases[] = {{40033, OLF_AT_POINT}, {40067, OLF_AT_POINT | OLF_ITEM_AS_MENU}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Choice);
    g_Posted.clear();
    g_Choice = c.Choice;
    RightClick(m, 1);
    ASSERT_EQ(1, g_Tracked);
    g_Tracked = 0;
    ASSERT_EQ(1, g_SmTree.Count);
    ASSERT_EQ(m, g_SmTree.Stack[0]);
    EXPECT_EQ(child + 1, m->Kind);
    EXPECT_EQ(-1, m->Pressed);
    EXPECT_EQ(0, m->State & SMS_IN_BUTTON);
    EXPECT_EQ(0, g_SmTree.State & SMTS_POPUP);
    Pump(20);
    std::vector<Posted> asked = PostedOf(WMA_OPENLOCATION);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ((WPARAM)b1, asked[0].W);
    EXPECT_EQ(c.Flags, asked[0].L);
    EXPECT_EQ(1, g_App.Wnd.LocationPointSet);
  }
  g_App.Wnd.LocationPointSet = 0;

  static LONG s_held;
  s_held = -1;
  g_StoreOutlets.OpenItemProperties = [](ButtonInfo*) { s_held = g_SmTree.Stack[0]->State & SMS_IN_BUTTON; };
  g_Choice = 40041;
  RightClick(m, 0);
  EXPECT_EQ(SMS_IN_BUTTON, s_held);
  EXPECT_EQ(0, m->State & SMS_IN_BUTTON);
  ClearItemStore();
}

// "Open Parent Folder" from an entry's button menu opens the folder's
// window, which takes the place of the menus: the whole tree closes, as
// after a button ran from it. The other commands leave the tree open.
TEST_F(SmShellMenu, OpenParentFolderFromTheButtonMenuClosesTheTree) {
  int child = smtest::MakeChildMenu({L"B0", L"B1"});
  ASSERT_GE(child, 0);
  static std::vector<std::wstring> s_opened;
  s_opened.clear();
  g_MenuEntries.OpenItemLocation = [](ButtonInfo* b, int how, const POINT*) {
    s_opened.push_back(std::wstring(b->Name) + (how & LOC_AS_MENU ? L" menu" : L" window"));
  };
  g_StoreOutlets.OpenItemProperties = [](ButtonInfo*) {};
  ASSERT_TRUE(OpenSubMenu(SMT_CHILDMENU, child + 1, nullptr, POINT{100, 100}, 0));
  OpenMenu* m = WaitLevel();
  ASSERT_NE(nullptr, m);
  const struct {
    UINT Choice;
    std::vector<std::wstring> Opened;
    size_t Closes;  // of the whole tree
  } cases[] = {
      {40032, {L"B1 window"}, 1},
      {40041, {}, 0},  // properties: the menu stays for what comes after
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Choice);
    g_Posted.clear();
    s_opened.clear();
    g_Choice = c.Choice;
    RightClick(m, 1);
    ASSERT_EQ(1, g_Tracked);
    g_Tracked = 0;
    EXPECT_EQ(c.Opened, s_opened);
    Pump(20);
    std::vector<Posted> closes = PostedOf(WMA_CLOSESUBMENUS);
    ASSERT_EQ(c.Closes, closes.size());
    if (c.Closes) {
      EXPECT_EQ(0u, closes[0].W) << "level 0: every level";
      EXPECT_EQ((LPARAM)g_SmTree.Serial, closes[0].L) << "this tree";
    }
    EXPECT_TRUE(PostedOf(WMA_OPENLOCATION).empty()) << "the window opens at once, not through the launcher";
    ASSERT_EQ(1, g_SmTree.Count);  // the stand-in launcher closes nothing
  }
  CloseSubMenus(0, 1);
  ClearItemStore();
}

TEST_F(SmShellMenu, TheHistorysButtonMenuExcludesAButtonFromTheHistory) {
  int child = smtest::MakeChildMenu({L"B0", L"B1", L"B2"});
  ASSERT_GE(child, 0);
  int list = LIST_SUBMENU | child;
  ASSERT_TRUE(ResizeHistory(8));
  for (int i = 0; i < 3; ++i) AddHistoryEntry(GetItem(list, i), 0, 0);
  static int s_writes;
  s_writes = 0;
  g_StoreOutlets.WriteSettings = [](const wchar_t*, int) { return ++s_writes, 1; };
  ASSERT_TRUE(OpenSubMenu(SMT_HISTORY, 0, nullptr, POINT{100, 100}, 0));
  OpenMenu* m = WaitLevel();
  ASSERT_NE(nullptr, m);
  ASSERT_EQ((std::vector<std::wstring>{L"B2", L"B1", L"B0"}), Names(m));
  g_Choice = 40069;
  RightClick(m, 1);
  EXPECT_NE((UINT)-1, StateOf(40069));
  WaitRebuilt(m);
  EXPECT_EQ((std::vector<std::wstring>{L"B2", L"B0"}), Names(m));
  EXPECT_TRUE(IsHistoryExcluded(GetItem(list, 1)));
  EXPECT_FALSE(IsHistoryExcluded(GetItem(list, 0)));
  EXPECT_EQ(1, s_writes);
  // Launched again, it stays out.
  AddHistoryEntry(GetItem(list, 1), 0, 0);
  EXPECT_EQ(MakeItemRef(list, 2), g_App.Store.Refs.History[0].Ref);
  CloseSubMenus(0, 1);

  // A child menu's button menu has no such entry.
  ASSERT_TRUE(OpenSubMenu(SMT_CHILDMENU, child + 1, nullptr, POINT{100, 100}, 0));
  m = WaitLevel();
  ASSERT_NE(nullptr, m);
  g_Choice = 0;
  RightClick(m, 0);
  EXPECT_EQ((UINT)-1, StateOf(40069));
  ClearItemStore();
}

}  // namespace
