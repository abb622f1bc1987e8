#include "core/startup.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <set>
#include <string>
#include <vector>

#include "core/hookbind.h"
#include "core/launch.h"
#include "core/mainwnd.h"
#include "core/winhelpers.h"
#include "plugins/host.h"
#include "render/backbuffer.h"
#include "store/backup.h"
#include "store/outlets.h"
#include "submenu/open.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"
#include "core/showhide.h"
#include "state.h"
#include "store/items.h"
#include "store/lists.h"
#include "core_child.h"
#include "support/settings_env.h"
#include "support/test_support.h"

namespace {

// Switches applied to a launcher window of this process.
class StartOptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_App;
    ASSERT_TRUE(EnsureLauncherClasses());
    BindOptionalFunctions();
    g_App.RunState = 0;
    g_App.OpenDialogCount = 0;
    g_App.Wnd = MainWindowState{};
    g_App.Settings = SettingsState{};
    // A switch that changes the page or the pin leaves a save pending, which
    // the window's end writes: here, not beside the test program.
    lstrcpynW(g_App.DataFolderPath, data_.Path.c_str(), ARRAYSIZE(g_App.DataFolderPath));
    for (ViewModeDesign& d : g_App.Design.ViewMode) d.ButtonNumX = d.ButtonNumY = 4;
    ClearItemStore();
    for (const wchar_t* name : {L"P1", L"P2", L"P3"}) ASSERT_GE(AddPage(name), 0);
    window_ = CreateMainWindow(GetModuleHandleW(nullptr));
    ASSERT_NE(nullptr, window_);
    MoveWindow(window_, 10, 20, 1, 1, FALSE);
  }
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    ClearItemStore();
    RestoreAppState(saved_);
  }
  void Apply(const wchar_t* cmdline) { ApplyStartOptions(cmdline, SO_APPLY, window_); }
  POINT Pos() {
    RECT r;
    GetWindowRect(window_, &r);
    return {r.left, r.top};
  }

  AppState saved_;
  TempDir data_;
  HWND window_ = nullptr;
};

TEST_F(StartOptionsTest, PageAloneSelectsWithoutShowing) {
  Apply(L"/p2");
  EXPECT_EQ(1, g_App.Store.CurrentPage);
  EXPECT_EQ(1, g_App.Settings.LastPage);
  EXPECT_FALSE(IsWindowVisible(window_));
  // No pending save before the launcher was shown once.
  EXPECT_EQ(0, g_App.Settings.PendingSave);
}

TEST_F(StartOptionsTest, PagesOutOfRangeSelectNothing) {
  const wchar_t* cases[] = {L"/p0", L"/p-2", L"/p4", L"/p99999999999"};
  for (const wchar_t* const& c : cases) {
    Apply(c);
    EXPECT_EQ(0, g_App.Store.CurrentPage) << "case " << (&c - cases);
  }
}

TEST_F(StartOptionsTest, PointWithoutColonNeitherMovesNorShows) {
  Apply(L"/s100");
  EXPECT_FALSE(IsWindowVisible(window_));
  EXPECT_EQ(10, Pos().x);
  Apply(L"/s100:200");
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_EQ(100, Pos().x);
  EXPECT_EQ(200, Pos().y);
}

TEST_F(StartOptionsTest, PinShowsAndPins) {
  Apply(L"/l");
  EXPECT_TRUE(g_App.Settings.Status & STATUS_PINNED);
  EXPECT_TRUE(IsWindowVisible(window_));
}

TEST_F(StartOptionsTest, HookModes) {
  struct Case {
    const wchar_t* Cmdline;
    LONG Bits;  // of RS_N_MODE | RS_VNADMIN_MODE | RS_NOHOOKS_SWITCH
    bool Shown;
  } cases[] = {
      {L"/n", RS_N_MODE, true},
      {L"/n5", RS_N_MODE, true},
      {L"/nh", RS_NOHOOKS_SWITCH, false},
      {L"/nh /n", RS_N_MODE | RS_NOHOOKS_SWITCH, true},
      {L"/vnadmin /n", RS_VNADMIN_MODE, false},
      {L"/N", RS_N_MODE, true},
  };
  for (const Case& c : cases) {
    g_App.RunState = 0;
    ShowWindow(window_, SW_HIDE);
    Apply(c.Cmdline);
    EXPECT_EQ(c.Bits, g_App.RunState & (RS_N_MODE | RS_VNADMIN_MODE | RS_NOHOOKS_SWITCH)) << "case " << (&c - cases);
    EXPECT_EQ(c.Shown, IsWindowVisible(window_) != FALSE) << "case " << (&c - cases);
  }
}

TEST_F(StartOptionsTest, ButtonGridOfTheCurrentViewMode) {
  Apply(L"/b7:3");
  EXPECT_EQ(7, g_App.Design.ViewMode[0].ButtonNumX);
  EXPECT_EQ(3, g_App.Design.ViewMode[0].ButtonNumY);
  EXPECT_EQ(4, g_App.Design.ViewMode[1].ButtonNumX);
  g_App.Settings.Status = STATUS_VIEWMODE2;
  Apply(L"/b2:9");
  EXPECT_EQ(2, g_App.Design.ViewMode[1].ButtonNumX);
  EXPECT_EQ(9, g_App.Design.ViewMode[1].ButtonNumY);
  for (const wchar_t* c : {L"/b0:5", L"/b101:5", L"/b7", L"/b5:0"}) Apply(c);
  EXPECT_EQ(7, g_App.Design.ViewMode[0].ButtonNumX);
  EXPECT_EQ(2, g_App.Design.ViewMode[1].ButtonNumX);
}

TEST_F(StartOptionsTest, StandbyPositionParksAtStart) {
  g_App.Settings.StandbyPosition = 5;
  g_App.Settings.StandbyPosX = 300;
  g_App.Settings.StandbyPosY = 40;
  Apply(L"");
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_TRUE(g_App.Wnd.Flags & WSF_STANDBY);
  EXPECT_EQ(300, Pos().x);
  EXPECT_EQ(40, Pos().y);
  // A show switch with a standby position still shows it there, unparked.
  Apply(L"/s50:60");
  EXPECT_EQ(50, Pos().x);
  EXPECT_FALSE(g_App.Wnd.Flags & WSF_STANDBY);
}

// At the end what every button holds outside the store goes, in pages and
// child menus alike: its shell item list, plug-in values and icons. The
// records stay for whatever may still read them.
TEST(ReleaseButtonHandles, ShellItemsPluginValuesAndIconsOfEveryList) {
  AppState* saved = new AppState(g_App);
  ClearItemStore();
  ASSERT_GE(AddPage(L"P1"), 0);
  auto add = [](int list, UINT type) {
    NewButtonTemplate t{};
    t.Button.Type = type;
    t.Control = NBT_KEEP_FIELDS;
    return AddButton(&t, list);
  };
  ButtonInfo* menu = add(0, IT_CHILDMENU);
  ASSERT_NE(nullptr, menu);
  ButtonInfo* inside = add(LIST_SUBMENU | menu->SubMenuIdx, IT_SHELLITEM);
  ButtonInfo* plain = add(0, 1);
  ASSERT_TRUE(inside && plain);
  std::vector<HICON> icons;
  for (ButtonInfo* b : {menu, inside, plain}) {
    for (int v = 0; v < 2; ++v) {
      b->Icon[v] = CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
      b->Overlay[v].Icon = CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
      icons.push_back(b->Icon[v]);
      icons.push_back(b->Overlay[v].Icon);
    }
  }
  ASSERT_EQ(S_OK, SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOPDIRECTORY, &inside->ShellItem));
  inside->PluginInts = new std::vector<int>{7};
  plain->PluginStrs = new std::vector<wchar_t*>{StoreDupString(L"kept by a plug-in")};

  ReleaseButtonHandles();
  for (ButtonInfo* b : {menu, inside, plain}) {
    EXPECT_EQ(nullptr, b->ShellItem);
    EXPECT_EQ(nullptr, b->PluginInts);
    EXPECT_EQ(nullptr, b->PluginStrs);
    for (int v = 0; v < 2; ++v) {
      EXPECT_EQ(nullptr, b->Icon[v]);
      EXPECT_EQ(nullptr, b->Overlay[v].Icon);
    }
  }
  for (HICON icon : icons) {
    ICONINFO info = {};
    EXPECT_FALSE(GetIconInfo(icon, &info)) << "icon " << icon << " still exists";
  }
  EXPECT_EQ(menu, GetItem(0, 0));
  EXPECT_EQ(inside, GetItem(LIST_SUBMENU | menu->SubMenuIdx, 0));
  ClearItemStore();
  RestoreAppState(*saved);
  delete saved;
}

// ShutdownLauncher in this process, from a launcher that holds only what a
// test puts in place; the rest of the program is as it was afterwards.
class ShutdownTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = new AppState(g_App);
    launch_ = g_LaunchPlatform;
    outlets_ = g_StoreOutlets;
    backup_ = g_BackupSeams;
    hook_ = g_Hook;
    plugins_ = g_PluginHostSeams;
    GetCurrentDirectoryW(MAX_PATH, cwd_);
    g_App.MainWnd = nullptr;
    g_App.RunState = 0;
    g_App.LangModule = nullptr;
    g_App.Core = CoreState{};
    g_App.Hooks = HookControlState{};
    g_App.Ticker = TickerState{};
    g_App.Tray = TrayState{};
    g_App.Settings.DispOption = 0;
    g_App.Render = RenderState{};
    g_App.Skin = SkinSettings{};
    g_App.SkinZip = SkinArchive{};
    g_App.Layout = LayoutState{};
    g_App.Plugins = nullptr;
    wcscpy(g_App.ProgramPath, dir_.File(L"Vantrel.exe").c_str());
    wcscpy(g_App.DataFolderPath, dir_.Path.c_str());
    CreateDirectoryW(dir_.File(L"Plugins").c_str(), nullptr);
    ClearItemStore();
  }
  void TearDown() override {
    StopCloseWatcher();
    DropParentFolderRequest();
    delete g_App.Plugins;
    ClearItemStore();
    SetCurrentDirectoryW(cwd_);
    g_LaunchPlatform = launch_;
    g_StoreOutlets = outlets_;
    g_BackupSeams = backup_;
    g_Hook = hook_;
    g_PluginHostSeams = plugins_;
    RestoreAppState(*saved_);
    delete saved_;
  }

  TempDir dir_;
  AppState* saved_ = nullptr;
  LaunchPlatform launch_;
  StoreOutlets outlets_;
  BackupSeams backup_;
  HookBindings hook_;
  PluginHostSeams plugins_;
  wchar_t cwd_[MAX_PATH] = L"";
};

// A plug-in behind the host's seams that, as it leaves, has a window
// closed and its program ended (what its window service does).
struct CloserPlugin {
  enum : UINT { kQuery = 1, kInit = 2, kUnload = 3 };
  static const int kVersion = 0x04020000;
  static inline HWND target = nullptr;
  static inline int inits = 0;
  static int WINAPI Handler(UINT event, INT_PTR, INT_PTR) {
    if (event == kQuery) return kVersion;
    if (event == kInit) inits++;
    if (event == kUnload) RequestCloseWindow(target, 1);
    return 1;
  }
  static HMODULE WINAPI Load(LPCWSTR) { return GetModuleHandleW(nullptr); }
  static FARPROC WINAPI Bind(HMODULE, LPCSTR) { return (FARPROC)(void*)Handler; }
  static BOOL WINAPI Free(HMODULE) { return TRUE; }
};

// The close watch stops once the plug-ins have left: a request one makes at
// its unload is let go with the rest, and nothing of the watch outlives the
// end to end that program a second later.
TEST_F(ShutdownTest, TheCloseWatchStopsAfterThePluginsLeft) {
  ChildProcess child;
  ASSERT_TRUE(child.Start());
  CloserPlugin::target = child.Windows[0];
  g_PluginHostSeams.LoadLibraryW = CloserPlugin::Load;
  g_PluginHostSeams.GetProcAddress = CloserPlugin::Bind;
  g_PluginHostSeams.FreeLibrary = CloserPlugin::Free;
  ASSERT_EQ(1, AddPlugin(L"Closer.dll", 1));

  ASSERT_EQ(1, CloserPlugin::inits);

  ShutdownLauncher(0);
  Sleep(1600);  // the watch ends a program about 1000-1200 ms after the request
  EXPECT_TRUE(child.Running()) << "a close watch left running after the end ended the program";
}

// The shell's allocator, counting what goes through it; at its last
// release it notes what was still there.
struct CountingMalloc : IMalloc {
  LONG Refs = 1;
  IMalloc* Real = nullptr;
  std::set<void*> Live;
  std::set<void*> LiveAtEnd;
  HDC Watched = nullptr;
  bool WatchedGoneAtEnd = false;
  bool Ended = false;
  CountingMalloc() { CoGetMalloc(1, &Real); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == IID_IUnknown || id == IID_IMalloc) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&Refs); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&Refs);
    if (n == 0) {
      Ended = true;
      LiveAtEnd = Live;
      WatchedGoneAtEnd = Watched && GetObjectType(Watched) == 0;
    }
    return (ULONG)n;
  }
  void* STDMETHODCALLTYPE Alloc(SIZE_T bytes) override {
    void* p = Real->Alloc(bytes);
    if (p) Live.insert(p);
    return p;
  }
  void* STDMETHODCALLTYPE Realloc(void* p, SIZE_T bytes) override {
    Live.erase(p);
    void* q = Real->Realloc(p, bytes);
    if (q) Live.insert(q);
    return q;
  }
  void STDMETHODCALLTYPE Free(void* p) override {
    Live.erase(p);
    Real->Free(p);
  }
  SIZE_T STDMETHODCALLTYPE GetSize(void* p) override { return Real->GetSize(p); }
  int STDMETHODCALLTYPE DidAlloc(void* p) override { return Real->DidAlloc(p); }
  void STDMETHODCALLTYPE HeapMinimize() override { Real->HeapMinimize(); }
};

// By the time the shell's allocator goes, and OLE with it, the drawing
// resources are freed and the parent folder kept for a folder menu (the
// sub-menus were closing to open it) is freed through that allocator.
TEST_F(ShutdownTest, DrawingAndTheKeptParentFolderGoBeforeTheShellAllocator) {
  CountingMalloc shell;
  ASSERT_NE(nullptr, shell.Real);
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  g_App.Core.OleReady = 1;
  g_App.Core.ShellMalloc = &shell;

  // A back buffer of the launcher window.
  ImageCache& back = g_App.Render.Background;
  back.Dc = CreateCompatibleDC(nullptr);
  back.Bitmap = CreateCompatibleBitmap(back.Dc, 8, 8);
  back.OldBitmap = SelectObject(back.Dc, back.Bitmap);
  shell.Watched = back.Dc;

  // A folder menu whose parent folder was asked for.
  std::wstring inner = dir_.File(L"inner");
  ASSERT_TRUE(CreateDirectoryW(inner.c_str(), nullptr));
  OpenMenu root = {};
  root.Kind = SMK_FOLDER;
  ASSERT_EQ(S_OK, SHParseDisplayName(inner.c_str(), nullptr, &root.Folder, 0, nullptr));
  OpenMenu* stack[1] = {&root};
  SubMenuTree tree = g_SmTree;
  g_SmTree.Stack = stack;
  g_SmTree.Count = 1;
  g_SmTree.State = 0;
  g_SmTree.Host = nullptr;
  ASSERT_EQ(1, OpenParentFolderMenu(0));
  std::set<void*> kept = shell.Live;
  g_SmTree.Stack = tree.Stack;
  g_SmTree.Count = tree.Count;
  g_SmTree.Host = tree.Host;
  CoTaskMemFree(root.Folder);
  ASSERT_FALSE(kept.empty());

  ShutdownLauncher(0);
  ASSERT_TRUE(shell.Ended);
  EXPECT_TRUE(shell.WatchedGoneAtEnd) << "the back buffer was still there";
  for (void* p : kept) EXPECT_EQ(0u, shell.LiveAtEnd.count(p)) << "the kept parent folder was not freed";
  EXPECT_EQ(nullptr, g_App.Core.ShellMalloc);
  EXPECT_EQ(0, g_App.Core.OleReady);
  g_SmTree.State = tree.State;
}

// The tree kept for the parent folder a level asked for, whose message the
// launcher's window never took (it went first): the end frees its heap and
// the fonts it made.
TEST_F(ShutdownTest, TheTreeKeptForAParentFolderEndsWithTheLauncher) {
  SubMenuTree tree = g_SmTree;
  SmHeap* heap = (SmHeap*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(SmHeap));
  ASSERT_NE(nullptr, heap);
  heap->Heap = HeapCreate(0, 0, 0);
  heap->Refs = 2;  // the tree's and this test's
  g_SmTree.Open = 1;
  g_SmTree.Heap = heap;
  g_SmTree.Stack = (OpenMenu**)SmAlloc(heap, sizeof(OpenMenu*));
  g_SmTree.Count = 0;
  g_SmTree.State = 0;
  g_SmTree.Host = nullptr;
  HFONT font = CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
  ASSERT_NE(nullptr, font);
  g_SmTree.FontCount = 2;
  g_SmTree.Fonts[1] = SubMenuFontEntry{};
  g_SmTree.Fonts[1].Dpi = 144;  // made for a monitor of another DPI
  g_SmTree.Fonts[1].Font.Font = font;
  g_SmTree.Fonts[1].Owned = 1;

  ShutdownLauncher(0);
  EXPECT_FALSE(IsSubMenuTreeOpen());
  EXPECT_EQ(nullptr, g_SmTree.Heap);
  EXPECT_EQ(1, heap->Refs) << "the tree kept its heap";
  EXPECT_EQ(0u, GetObjectType(font)) << "the tree kept its font";
  while (heap->Refs > 1) ReleaseSmHeap(heap);
  ReleaseSmHeap(heap);
  if (GetObjectType(font)) DeleteObject(font);
  g_SmTree = tree;
}

TEST(ApplyStartOptions, AskAndDelay) {
  EXPECT_EQ(1, ApplyStartOptions(L"/r", SO_ASK_REBUILD, nullptr));
  EXPECT_EQ(0, ApplyStartOptions(L"/ra", SO_ASK_REBUILD, nullptr));
  // The performance counter: GetTickCount's coarse steps can read 285 ms
  // for a 300 ms wait.
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  auto elapsedMs = [&] {
    QueryPerformanceCounter(&t1);
    return (t1.QuadPart - t0.QuadPart) * 1000 / freq.QuadPart;
  };
  QueryPerformanceCounter(&t0);
  EXPECT_EQ(0, ApplyStartOptions(L"/d300", SO_DELAY, nullptr));
  EXPECT_GE(elapsedMs(), 290);
  QueryPerformanceCounter(&t0);
  ApplyStartOptions(L"/d-5000", SO_DELAY, nullptr);
  EXPECT_LT(elapsedMs(), 100);
}

}  // namespace
