/*
 * Exercises the launcher's main window in this process through the messages it receives. Each test
 * gets a fresh window on a reset copy of the global state g_App, and the fixture restores g_App
 * afterwards. Tests send or post window messages and then check g_App fields, window styles and
 * geometry, queued messages, files written and drawn pixels. Several tests swap the function
 * tables g_InputOutlets, g_MenuEntries and g_Hook for recording fakes, and ScopedRestore puts the
 * tables back. The drawn-window fixtures render a real skin scene. Plain table tests pin down the
 * pure helpers IsPrivateMessageValid, ShouldCloseSubMenus and MergeRefusedClose.
 */
#include "core/mainwnd.h"
#include "core/ticker.h"

#include <gtest/gtest.h>

#include <shellapi.h>
#include <shlobj.h>

#include "core/menucmd.h"
#include "core/shellhelp.h"
#include "core/showhide.h"
#include "core/startup.h"
#include "state.h"
#include "core/switches.h"
#include "core/tray.h"
#include "core/ticker.h"
#include "core/hookbind.h"
#include "resources/resource.h"
#include "store/items.h"
#include "store/lists.h"
#include "core_child.h"
#include "core/mouseinput.h"
#include "scene_fixture.h"
#include "render/skin_scene.h"
#include "support/canvas.h"
#include "support/message_recorder.h"
#include "support/settings_env.h"
#include "support/test_support.h"

namespace {

// The launcher window in this process, on a fresh state record.
class MainWndTest : public testing::Test {
 protected:
  // The copy of g_App is taken before anything that can fail. If an ASSERT below returns early,
  // TearDown still runs and restores this copy.
  void SetUp() override {
    saved_ = g_App;
    ASSERT_TRUE(EnsureLauncherClasses());
    BindOptionalFunctions();
    // These resets clear every run-state bit, every open-dialog count and running-work count. Only
    // auto-hide is left allowed, so no state from a previous test or from start-up leaks in.
    g_App.RunState = 0;
    g_App.OpenDialogCount = 0;
    g_App.UiStateFlags = UIS_AUTOHIDE_ALLOWED;
    g_App.Wnd = MainWindowState{};
    g_App.Settings = SettingsState{};
    g_App.Core.RunningWork = 0;
    // Settings a test leaves pending are written when the window ends: here,
    // not beside the test program.
    lstrcpynW(g_App.DataFolderPath, data_.Path.c_str(), ARRAYSIZE(g_App.DataFolderPath));
    // CreateMainWindow also stores the handle in g_App.MainWnd, and the first test checks that.
    window_ = CreateMainWindow(GetModuleHandleW(nullptr));
    ASSERT_NE(nullptr, window_);
  }
  void TearDown() override {
    // The window is destroyed while g_App still points at the temporary data folder, so any
    // settings written on destroy land there.
    if (IsWindow(window_)) DestroyWindow(window_);
    for (HWND w : extra_)
      if (IsWindow(w)) DestroyWindow(w);
    // Destroying the main window posts WM_QUIT. Draining the queue here keeps that quit, and any
    // stray posts, out of the next test.
    Pump();
    RestoreAppState(saved_);
  }

  // Runs what is queued; true when the quit message came.
  static bool Pump() {
    // The loop goes on after WM_QUIT, so everything queued behind the quit is still dispatched.
    // The result only reports whether a quit was seen.
    bool quit = false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) quit = true;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return quit;
  }

  // A full snapshot of g_App, handed back by RestoreAppState at teardown.
  AppState saved_;
  // A member, so the directory exists before SetUp copies its path and lives until the fixture is
  // gone.
  TempDir data_;
  HWND window_ = nullptr;
  // Windows a test creates for itself. TearDown destroys those still alive before it drains the
  // queue.
  std::vector<HWND> extra_;
};

// Checks the style and title CreateMainWindow leaves on a hidden window.
TEST_F(MainWndTest, TheWindowIsATopmostToolPopupTakingFiles) {
  EXPECT_EQ(window_, g_App.MainWnd);
  LONG ex = GetWindowLongW(window_, GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(ex & WS_EX_ACCEPTFILES);
  // Compares two truths: the layered style is present exactly when UpdateLayeredWindow was bound,
  // and absent otherwise.
  EXPECT_EQ(g_App.Api.UpdateLayeredWindow != nullptr, (ex & WS_EX_LAYERED) != 0);
  // Clip styles are masked out, so the remainder must be WS_POPUP alone: no caption, border or
  // system menu.
  EXPECT_EQ((LONG)WS_POPUP, GetWindowLongW(window_, GWL_STYLE) & ~(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
  EXPECT_FALSE(IsWindowVisible(window_));
  wchar_t title[16];
  GetWindowTextW(window_, title, 16);
  EXPECT_STREQ(L"Vantrel", title);
  // A non-zero value shows the taskbar-created message was registered during creation.
  EXPECT_NE(0u, g_App.Wnd.TaskbarCreatedMsg);
}

// Each class is looked up by name in this module. Any class left unregistered fails its own check.
TEST_F(MainWndTest, SixClassesAreRegistered) {
  for (const wchar_t* cls : {kMainWndClass, kDragWndClass, kSubMenuWndClass, kSmDragWndClass,
                             kSearchWndClass, kEdgeWndClass}) {
    WNDCLASSEXW wc = {sizeof wc};
    EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), cls, &wc));
  }
  WNDCLASSEXW wc = {sizeof wc};
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), kMainWndClass, &wc));
  // The main class style is exactly CS_DBLCLKS and nothing more.
  EXPECT_EQ((UINT)CS_DBLCLKS, wc.style);
  // A second registration fails, and start-up then ends.
  EXPECT_EQ(0, RegisterWindowClasses(GetModuleHandleW(nullptr)));
}

// An execute is queued and then overtaken by destruction. The destroy handler must drop the
// pending bit itself, because the posted WMA_EXECUTE never reaches a live window.
TEST_F(MainWndTest, DestroyClearsAQueuedExecuteAndQuits) {
  InterlockedOr(&g_App.RunState, RS_EXECUTE_PENDING);
  PostMessageW(window_, WMA_EXECUTE, 0x00020003, 0);
  DestroyWindow(window_);
  // Checked before pumping, so the bit must be cleared during DestroyWindow itself.
  EXPECT_FALSE(g_App.RunState & RS_EXECUTE_PENDING);
  EXPECT_EQ(nullptr, g_App.MainWnd);
  // The pump returns true because the destroy posted WM_QUIT.
  EXPECT_TRUE(Pump());
}

// Whatever the handler makes of these wParam values, it must clear the pending bit. A bit left set
// would block every later execute request.
TEST_F(MainWndTest, ExecuteClearsThePendingBitEvenForBadItems) {
  for (WPARAM wp : {(WPARAM)0, (WPARAM)0xFFFFFFFF, (WPARAM)0x7FFF7FFF}) {
    InterlockedOr(&g_App.RunState, RS_EXECUTE_PENDING);
    // SendMessage runs the handler synchronously, so the bit can be checked right after.
    SendMessageW(window_, WMA_EXECUTE, wp, 0x80);
    EXPECT_FALSE(g_App.RunState & RS_EXECUTE_PENDING);
  }
}

// The system close only hides the window and posts no quit. The exit command destroys the window
// and posts WM_QUIT.
TEST_F(MainWndTest, SystemCloseHidesButExitEnds) {
  ShowLauncher(SHOW_LAST_POSITION, 0, 0, 0xFFFF, 1);
  ASSERT_TRUE(IsWindowVisible(window_));
  SendMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindowVisible(window_));
  EXPECT_FALSE(Pump());
  EXPECT_TRUE(IsWindow(window_));

  SendMessageW(window_, WM_COMMAND, CMD_EXIT, 0);
  EXPECT_TRUE(Pump());
  EXPECT_FALSE(IsWindow(window_));
}

// In N mode the system close ends the launcher, but only when RunningWork is 0. With work running,
// the window survives and no quit is posted.
TEST_F(MainWndTest, SystemCloseEndsNModeOnlyWhenNothingRuns) {
  g_App.RunState |= RS_N_MODE;
  ShowLauncher(SHOW_LAST_POSITION, 0, 0, 0xFFFF, 1);
  g_App.Core.RunningWork = 1;
  SendMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(Pump());
  EXPECT_TRUE(IsWindow(window_));

  g_App.Core.RunningWork = 0;
  ShowLauncher(SHOW_LAST_POSITION, 0, 0, 0xFFFF, 1);
  SendMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(Pump());
  EXPECT_FALSE(IsWindow(window_));
}

// The recorder catches the launcher's message reports. The five other wParam values are ignored
// without a report or a quit.
TEST_F(MainWndTest, AdminErrorThreeReportsAndCloses) {
  MessageRecorder rec;
  for (WPARAM wp : {(WPARAM)1, (WPARAM)2, (WPARAM)0, (WPARAM)4, (WPARAM)-3}) SendMessageW(window_, WMA_ADMINERROR, wp, 0);
  EXPECT_TRUE(rec.Calls.empty());
  EXPECT_FALSE(Pump());
  // Only wParam 3 reports IDS_ERR_HOOK and then closes the window, which posts the quit seen
  // below.
  SendMessageW(window_, WMA_ADMINERROR, 3, 0);
  ASSERT_EQ(1u, rec.Calls.size());
  EXPECT_EQ(IDS_ERR_HOOK, rec.Calls[0].Id);
  EXPECT_TRUE(Pump());
  EXPECT_FALSE(IsWindow(window_));
}

TEST_F(MainWndTest, ShowAndHideRequests) {
  // The low word of wParam holds the show flags and the high word a page index. lParam carries the
  // point as x in the low word and y in the high word.
  SendMessageW(window_, WMA_SHOWLAUNCHER, MAKEWPARAM(SHOW_AT_POINT | SHOW_FROM_OUTSIDE, 0xFFFF),
               MAKELPARAM(123, 77));
  EXPECT_TRUE(IsWindowVisible(window_));
  RECT r;
  GetWindowRect(window_, &r);
  EXPECT_EQ(123, r.left);
  EXPECT_EQ(77, r.top);
  // Showing at a point also records it as the last position.
  EXPECT_EQ(123, g_App.Settings.LastPosX);
  EXPECT_EQ(77, g_App.Settings.LastPosY);
  // From now on changes are tracked.
  EXPECT_TRUE(g_App.RunState & RS_TRACK_CHANGES);

  // Negative points arrive as signed 16-bit values.
  SendMessageW(window_, WMA_SHOWLAUNCHER, SHOW_AT_POINT, MAKELPARAM((WORD)-20, (WORD)-30));
  GetWindowRect(window_, &r);
  EXPECT_EQ(-20, r.left);
  EXPECT_EQ(-30, r.top);
  // Changes are tracked by now, so the moved position marks the settings for saving.
  EXPECT_EQ(1, g_App.Settings.PendingSave);

  // wParam 1 is the hide mode that always hides, as the standby test shows.
  SendMessageW(window_, WMA_HIDELAUNCHER, 1, 0);
  EXPECT_FALSE(IsWindowVisible(window_));
}

// Both display options are set, so the window's topmost style follows the pinned state in both
// directions.
TEST_F(MainWndTest, PinCommandTogglesAndShows) {
  g_App.Settings.DispOption = DISP_ALWAYS_ON_TOP | DISP_TOPMOST_WHEN_PINNED;
  g_App.Settings.DispPosition = 8;  // at the show point
  g_App.Settings.ShowPosX = 40;
  g_App.Settings.ShowPosY = 50;
  // Pinning also shows the window at the show point, because DispPosition 8 is set above.
  SendMessageW(window_, WM_COMMAND, CMD_PIN, 0);
  EXPECT_TRUE(g_App.Settings.Status & STATUS_PINNED);
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_TRUE(GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT r;
  GetWindowRect(window_, &r);
  EXPECT_EQ(40, r.left);
  EXPECT_EQ(50, r.top);

  SendMessageW(window_, WM_COMMAND, CMD_PIN, 0);
  EXPECT_FALSE(g_App.Settings.Status & STATUS_PINNED);
  EXPECT_FALSE(GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// A hide clears the pinned status unless OPT1_KEEP_PINNED is set. In neither case does the hide
// mark settings for saving.
TEST_F(MainWndTest, HidingUnpinsWithoutASave) {
  ShowLauncher(SHOW_LAST_POSITION, 0, 0, 0xFFFF, 1);
  g_App.Settings.Status |= STATUS_PINNED;
  // PendingSave is zeroed after the show, so only the hide could set it.
  g_App.Settings.PendingSave = 0;
  HideLauncher(1, 0, 0);
  EXPECT_FALSE(g_App.Settings.Status & STATUS_PINNED);
  EXPECT_EQ(0, g_App.Settings.PendingSave);

  g_App.Settings.Option1 = OPT1_KEEP_PINNED;
  ShowLauncher(SHOW_LAST_POSITION, 0, 0, 0xFFFF, 1);
  g_App.Settings.Status |= STATUS_PINNED;
  HideLauncher(1, 0, 0);
  EXPECT_TRUE(g_App.Settings.Status & STATUS_PINNED);
}

// With a standby position configured, hide mode 0 parks the window at the standby point. It stays
// visible, sets WSF_STANDBY, and HideLauncher returns 1.
TEST_F(MainWndTest, StandbyParksInsteadOfHiding) {
  g_App.Settings.StandbyPosition = 5;
  g_App.Settings.StandbyPosX = 300;
  g_App.Settings.StandbyPosY = 200;
  ShowLauncher(SHOW_AT_POINT, 10, 10, 0xFFFF, 1);
  EXPECT_EQ(1, HideLauncher(0, 0, 0));
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_TRUE(g_App.Wnd.Flags & WSF_STANDBY);
  RECT r;
  GetWindowRect(window_, &r);
  EXPECT_EQ(300, r.left);
  EXPECT_EQ(200, r.top);
  // Hide mode 1 always hides.
  HideLauncher(1, 0, 0);
  EXPECT_FALSE(IsWindowVisible(window_));
}

// A table of each private message with edge values around its accepted range. Want 1 means the
// parameters are accepted. Examples: WMA_MOUSECIRCLE accepts wParam 0 and 1 only. WMA_MOUSEACTION
// needs wParam below 100 and lParam in 0..11. WMA_CLOSESUBMENUS accepts levels 0 to 63.
TEST_F(MainWndTest, PrivateMessageChecks) {
  // Holds a plausible skin name but lies outside g_App.Wnd.SkinRequest. A skin request is accepted
  // only for that buffer's own address, as the cases show.
  wchar_t foreign[260] = L"Skin";
  struct Case {
    UINT Message;
    WPARAM W;
    LPARAM L;
    int Want;
  } cases[] = {
      {WMA_MOUSECIRCLE, 0, 0, 1},
      {WMA_MOUSECIRCLE, 1, 0, 1},
      {WMA_MOUSECIRCLE, 2, 0, 0},
      {WMA_MOUSECIRCLE, (WPARAM)-1, 0, 0},
      {WMA_MOUSEACTION, 0, 0, 1},
      {WMA_MOUSEACTION, 99, 11, 1},
      {WMA_MOUSEACTION, 100, 0, 0},
      {WMA_MOUSEACTION, 5, 12, 0},
      {WMA_MOUSEACTION, 5, -1, 0},
      {WMA_BUTTONUP, 0x80000001, 0, 1},
      {WMA_BUTTONUP, 0x80000010, 0, 1},
      {WMA_BUTTONUP, 0x80000003, 0, 0},  // never two buttons at once
      {WMA_BUTTONUP, 0x80000020, 0, 0},
      {WMA_BUTTONUP, 0x80000000, 0, 0},
      {WMA_BUTTONUP, 0x1, 0, 0},
      {WMA_BUTTONUP, (WPARAM)-1, 0, 0},
      {WMA_HOTKEY, 0, 0, 1},
      {WMA_HOTKEY, (WPARAM)-1, 0, 0},
      {WMA_HOTKEY, 1025, 0, 0},
      {WMA_WINKEYDOWN, 0x5B, 0, 1},
      {WMA_WINKEYDOWN, 0x1005B, 0, 0},
      {WMA_WINKEYUP, 0x5C, 1, 1},
      {WMA_WINKEYUP, 0x5C, 2, 0},
      {WMA_CLOSESUBMENUS, 0, 0, 1},
      {WMA_CLOSESUBMENUS, 63, 0, 1},
      {WMA_CLOSESUBMENUS, 64, 0, 0},
      {WMA_CLOSESUBMENUS, (WPARAM)-1, 0, 0},
      {WMA_SELECTSKIN, (WPARAM)foreign, 0, 0},
      {WMA_SELECTSKIN, (WPARAM)g_App.Wnd.SkinRequest, 0, 1},
      {WMA_SELECTSKIN, 0, 0, 0},
      {WMA_OPENLOCATION, (WPARAM)foreign, 0, 0},
      {WMA_OPENLOCATION, 0, 0, 0},
      {WMA_TRAY, 101, WM_RBUTTONUP, 1},
      {WMA_TRAY, 101, WM_MOUSEMOVE, 1},
      {WMA_TRAY, 102, WM_RBUTTONUP, 0},
      {WMA_TRAY, 101, WM_KEYDOWN, 0},
      {WMA_ADMINERROR, 3, 0, 1},
      {WMA_ADMINERROR, 4, 0, 0},
      {WMA_SHOWLAUNCHER, 0xFFFFFFFF, -1, 1},
  };
  // Streaming the row index names the failing case, since every row shares the same line.
  for (const Case& c : cases)
    EXPECT_EQ(c.Want, IsPrivateMessageValid(c.Message, c.W, c.L)) << "case " << (&c - cases);
}

// Requests that name pages, buttons and hot-key rows against a real store.
TEST_F(MainWndTest, RequestsCheckedAgainstTheStore) {
  // Starts from an empty store so page and button lookups see only what this test adds.
  ClearItemStore();
  for (const wchar_t* name : {L"P1", L"P2", L"P3"}) ASSERT_GE(AddPage(name), 0);
  NewButtonTemplate t{};
  t.Button.Type = 1;
  t.Button.Name = StoreDupString(L"b");
  t.Control = NBT_KEEP_FIELDS;
  ButtonInfo* b = AddButton(&t, 1);
  ASSERT_NE(nullptr, b);

  // Only the exact address of a stored button is accepted. A pointer 8 bytes into the button is
  // refused, and so is the store's own address.
  EXPECT_EQ(1, IsPrivateMessageValid(WMA_OPENLOCATION, (WPARAM)b, 0x2000));
  EXPECT_EQ(0, IsPrivateMessageValid(WMA_OPENLOCATION, (WPARAM)b + 8, 0x2000));
  EXPECT_EQ(0, IsPrivateMessageValid(WMA_OPENLOCATION, (WPARAM)&g_App.Store, 0x2000));

  // Three rows exist, but Count is 2. Index 2 is accepted and 3 refused, so the check follows
  // Count, not the size of the array.
  HotKeyEntry rows[3] = {};
  g_App.Store.Refs.HotKeys.Rows = rows;
  g_App.Store.Refs.HotKeys.Count = 2;
  EXPECT_EQ(1, IsPrivateMessageValid(WMA_HOTKEY, 2, 0));
  EXPECT_EQ(0, IsPrivateMessageValid(WMA_HOTKEY, 3, 0));
  // The rows are a stack array, so the store is detached from them before the test returns.
  g_App.Store.Refs.HotKeys.Rows = nullptr;
  g_App.Store.Refs.HotKeys.Count = 0;

  // A second start's page: taken when it exists, ignored otherwise.
  SendMessageW(window_, WMA_SHOWLAUNCHER, MAKEWPARAM(0x205, 2), 0);
  // Page 2 exists among the three added, so it becomes both the current and the last page.
  EXPECT_EQ(2, g_App.Store.CurrentPage);
  EXPECT_EQ(2, g_App.Settings.LastPage);
  // Page 3 does not exist and 0x8001 is not a page either. Neither changes the current page, and
  // neither does 0xFFFF.
  SendMessageW(window_, WMA_SHOWLAUNCHER, MAKEWPARAM(0x205, 3), 0);
  SendMessageW(window_, WMA_SHOWLAUNCHER, MAKEWPARAM(0x205, 0x8001), 0);
  EXPECT_EQ(2, g_App.Store.CurrentPage);
  SendMessageW(window_, WMA_SHOWLAUNCHER, MAKEWPARAM(0x205, 0xFFFF), 0);
  EXPECT_EQ(2, g_App.Store.CurrentPage);
  ClearItemStore();
}

// A log shared by the fakes below, compared whole so that both order and count are checked.
std::vector<std::string> g_LocationCalls;
// What the fake close returns: 0 refuses the close, 1 accepts it.
int g_SubMenusClose = 1;
int RecordCloseSubMenus(int level, int) {
  g_LocationCalls.push_back("close " + std::to_string(level));
  return g_SubMenusClose;
}
// Logs the menu type, the folder path the item list resolves to, and only the flag bits 0x1002.
// Other flag bits do not affect the comparison.
void RecordLocationMenu(int type, const void* source, const wchar_t*, POINT, int flags) {
  wchar_t path[MAX_PATH] = L"";
  if (source) SHGetPathFromIDListW((LPCITEMIDLIST)source, path);
  std::wstring w(path);
  g_LocationCalls.push_back("menu " + std::to_string(type) + " " + std::string(w.begin(), w.end()) + " " +
                            std::to_string(flags & 0x1002));
}

// A sub-menu's request to open a button's location: the menus close first,
// then its folder opens as a menu; while they refuse to close nothing opens.
TEST_F(MainWndTest, LocationRequestsOpenTheButtonsFolderOnceTheMenusAreClosed) {
  ClearItemStore();
  ASSERT_GE(AddPage(L"P1"), 0);
  TempDir dir;
  std::wstring file = dir.File(L"tool.exe");
  // Two bytes are enough for the button's file to exist on disk in its folder.
  WriteFileBytes(file, "MZ");
  NewButtonTemplate t{};
  t.Button.Type = 1;
  t.Button.Name = StoreDupString(L"b");
  t.Button.File = StoreDupString(file.c_str());
  t.Control = NBT_KEEP_FIELDS;
  ButtonInfo* b = AddButton(&t, 0);
  ASSERT_NE(nullptr, b);
  // Both tables are restored when the test ends, even after a failed assertion.
  ScopedRestore<InputOutlets> input(g_InputOutlets);
  ScopedRestore<MenuEntryPoints> menus(g_MenuEntries);
  // The shell helpers work through the start-up's desktop folder and allocator.
  IShellFolder* desktop = nullptr;
  IMalloc* malloc = nullptr;
  // The test fills these only when start-up has not. The locals remember what the test itself
  // acquired and must release at the end.
  if (!g_App.Core.DesktopFolder) SHGetDesktopFolder(&desktop);
  if (desktop) g_App.Core.DesktopFolder = desktop;
  if (!g_App.Core.ShellMalloc) SHGetMalloc(&malloc);
  if (malloc) g_App.Core.ShellMalloc = malloc;
  g_InputOutlets.CloseSubMenus = RecordCloseSubMenus;
  g_MenuEntries.OpenSubMenu = RecordLocationMenu;
  g_LocationCalls.clear();

  // A refusal: the close is attempted once, no menu opens, and the sub-menu flag stays set.
  g_SubMenusClose = 0;
  g_App.Wnd.Flags |= WSF_SUBMENU_OPEN;
  SendMessageW(window_, WMA_OPENLOCATION, (WPARAM)b, 0);
  EXPECT_EQ(std::vector<std::string>{"close 0"}, g_LocationCalls);
  EXPECT_NE(0u, g_App.Wnd.Flags & WSF_SUBMENU_OPEN);

  // Accepted: the close comes first and then the menu of type 6 for the folder holding tool.exe.
  // 4098 is 0x1002, so both masked flag bits are set.
  g_SubMenusClose = 1;
  g_LocationCalls.clear();
  SendMessageW(window_, WMA_OPENLOCATION, (WPARAM)b, 0);
  std::string folder(dir.Path.begin(), dir.Path.end());
  EXPECT_EQ((std::vector<std::string>{"close 0", "menu 6 " + folder + " 4098"}), g_LocationCalls);
  // The flag is cleared only after the menus agreed to close.
  EXPECT_EQ(0u, g_App.Wnd.Flags & WSF_SUBMENU_OPEN);

  // Only what this test acquired is released, and the global is cleared first so nothing keeps a
  // dangling pointer.
  if (desktop) {
    g_App.Core.DesktopFolder = nullptr;
    desktop->Release();
  }
  if (malloc) {
    g_App.Core.ShellMalloc = nullptr;
    malloc->Release();
  }
  ClearItemStore();
}

// QueueSkinSelection copies the name into the window's own buffer and posts that buffer's address.
// That is the one address IsPrivateMessageValid accepts for WMA_SELECTSKIN.
TEST_F(MainWndTest, SkinRequestsUseTheOwnBuffer) {
  EXPECT_EQ(1, QueueSkinSelection(L"Glass"));
  EXPECT_STREQ(L"Glass", g_App.Wnd.SkinRequest);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, window_, WMA_SELECTSKIN, WMA_SELECTSKIN, PM_REMOVE));
  EXPECT_EQ((WPARAM)g_App.Wnd.SkinRequest, msg.wParam);
  // Refused while a dialog or a menu is open.
  g_App.OpenDialogs[0] = window_;
  g_App.OpenDialogCount = 1;
  EXPECT_EQ(0, QueueSkinSelection(L"Other"));
  g_App.OpenDialogCount = 0;
  // Bit 1 of UiStateFlags is set while no dialog is open, so this refusal rests on that bit alone.
  g_App.UiStateFlags |= 1;
  EXPECT_EQ(0, QueueSkinSelection(L"Other"));
  EXPECT_STREQ(L"Glass", g_App.Wnd.SkinRequest);
}

// The hidden popup can never become the foreground window, so the wait runs for its whole timeout
// and returns 0.
TEST_F(MainWndTest, WaitForForegroundGivesUp) {
  HWND hidden = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  extra_.push_back(hidden);
  DWORD start = GetTickCount();
  EXPECT_EQ(0, WaitForForeground(hidden, 1000));
  DWORD took = GetTickCount() - start;
  // The upper bound of 1300 ms leaves room for the tick counter's coarse resolution and for
  // scheduling.
  EXPECT_GE(took, 1000u);
  EXPECT_LE(took, 1300u);

  // Already in front, the wait returns 1 at once, well under the timeout.
  ShowLauncher(SHOW_LAST_POSITION, 0, 0, 0xFFFF, 1);
  SetForegroundWindow(window_);
  start = GetTickCount();
  EXPECT_EQ(1, WaitForForeground(window_, 1000));
  EXPECT_LE(GetTickCount() - start, 100u);
}

TEST_F(MainWndTest, TypedKeysGoToTheSearchBox) {
  // The search window is owned by the launcher. Its Edit child is where forwarded characters are
  // expected to appear.
  HWND search = CreateWindowExW(0, kSearchWndClass, L"", WS_POPUP, 200, 200, 200, 30, window_, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  HWND edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 30, search, nullptr,
                              nullptr, nullptr);
  extra_.push_back(search);
  ShowLauncher(SHOW_LAST_POSITION, 0, 0, 0xFFFF, 1);

  // Switched off, or not a printable character: nothing arrives.
  SendMessageW(window_, WM_CHAR, 'a', 1);
  g_App.Settings.KeyboardOption = 0x4;
  SendMessageW(window_, WM_CHAR, ' ', 1);
  // The pump runs anything the window posted, so an empty edit proves nothing was forwarded.
  Pump();
  wchar_t text[16];
  GetWindowTextW(edit, text, 16);
  EXPECT_STREQ(L"", text);
  EXPECT_FALSE(g_App.Settings.Status & STATUS_SEARCH);

  // With the option on, a letter reaches the edit and turns on the search status.
  SendMessageW(window_, WM_CHAR, 'a', 1);
  Pump();
  GetWindowTextW(edit, text, 16);
  EXPECT_STREQ(L"a", text);
  EXPECT_TRUE(g_App.Settings.Status & STATUS_SEARCH);
}

// A Windows-key combination the launcher's own hook caught goes to the
// search window while that is in front (it takes the key), else to the
// launcher's keys.
int g_SearchKeys;
// g_SearchKeys counts calls to the fake, and g_SearchTakes is the value it returns.
int g_SearchTakes;
int FakeSearchWinKey(UINT) {
  g_SearchKeys++;
  return g_SearchTakes;
}

// Each combination is offered to the search window first, exactly once. The key reaches the
// launcher's pin only when the search window returns 0.
TEST_F(MainWndTest, WindowsKeyCombinationsGoFirstToTheSearchWindow) {
  ScopedRestore<MenuEntryPoints> entries(g_MenuEntries);
  g_MenuEntries.SearchWinKeyDown = FakeSearchWinKey;
  g_App.Settings.Keyboard[39] = VK_F9;  // the pin
  ShowLauncher(SHOW_LAST_POSITION, 0, 0, 0xFFFF, 1);
  for (int takes : {1, 0}) {
    g_SearchKeys = 0;
    g_SearchTakes = takes;
    // The pin is cleared every round, so the check sees only that round's effect.
    g_App.Settings.Status &= ~STATUS_PINNED;
    SendMessageW(window_, WMA_WINKEYDOWN, VK_F9, 0);
    EXPECT_EQ(1, g_SearchKeys);
    EXPECT_EQ(!takes, (g_App.Settings.Status & STATUS_PINNED) != 0) << "search window takes the key: " << takes;
  }
}

// Session end (whether or not the session really ends) and suspend write
// pending settings to the data folder; with nothing pending nothing is written.
TEST_F(MainWndTest, SessionEndAndSuspendAnswer) {
  TempDir data;
  MessageRecorder messages;
  // Points the data folder at this test's own directory, where the settings file is looked for.
  wcscpy(g_App.DataFolderPath, data.Path.c_str());
  std::wstring file = data.File(L"Vantrel.ini");
  struct Case {
    UINT Message;
    WPARAM WParam;
    int Pending;
    LRESULT Answer;
  } cases[] = {
      {WM_ENDSESSION, FALSE, 1, 0},
      {WM_ENDSESSION, TRUE, 1, 0},
      {WM_POWERBROADCAST, PBT_APMSUSPEND, 1, TRUE},
      {WM_ENDSESSION, FALSE, 0, 0},
      {WM_POWERBROADCAST, PBT_APMSUSPEND, 0, TRUE},
  };
  for (const Case& c : cases) {
    // The file is removed first, so its presence afterwards proves this case wrote it.
    DeleteFileW(file.c_str());
    g_App.Settings.PendingSave = c.Pending;
    // WM_ENDSESSION answers 0 and a suspend answers TRUE, whatever is pending.
    EXPECT_EQ(c.Answer, SendMessageW(window_, c.Message, c.WParam, 0)) << c.Message << " " << c.WParam;
    EXPECT_EQ(c.Pending != 0, GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES)
        << c.Message << " " << c.WParam << " pending " << c.Pending;
    // Every case leaves nothing pending, whether or not it wrote.
    EXPECT_EQ(0, g_App.Settings.PendingSave);
  }
  EXPECT_TRUE(messages.Calls.empty());
  EXPECT_TRUE(IsWindow(window_)) << "a session end that is called off leaves the launcher running";
  // The low three bits of PowerState are 0 before a resume and 3 after it.
  EXPECT_EQ(0u, g_App.Wnd.PowerState & 7);
  EXPECT_EQ(TRUE, SendMessageW(window_, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0));
  EXPECT_EQ(3u, g_App.Wnd.PowerState & 7);
  // The local TempDir is deleted as the test returns, so the global path is emptied rather than
  // left naming a removed folder.
  g_App.DataFolderPath[0] = 0;
}

// Back from sleep the tray shows the launcher's icon again: the picture is
// sent anew, an icon the tray lost meanwhile is added again, and the failed
// change has the ticker send the picture again within a second.
TEST_F(MainWndTest, ResumeFromSleepBringsTheTrayIconBack) {
  g_App.Settings.DispOption = DISP_TRAY_ICON;
  // Loads the tray icons this test needs and returns 1 on success.
  ASSERT_EQ(1, LoadTrayIcons(nullptr));
  NOTIFYICONDATAW icon = {};
  icon.cbSize = sizeof icon;
  icon.hWnd = window_;
  icon.uID = kTrayIconId;
  // A change of nothing answers whether the tray holds the icon.
  auto inTray = [&] { return Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE; };
  struct Case {
    const char* What;
    WPARAM Event;
    LONG RunState;
    bool Before, After;
    LONG Tick;
  } cases[] = {
      {"no icon in one-shot mode", PBT_APMRESUMESUSPEND, RS_N_MODE, false, false, 0},
      {"lost, the user woke the system", PBT_APMRESUMESUSPEND, 0, false, true, kTickRetrySoon},
      {"kept, woken by itself", PBT_APMRESUMEAUTOMATIC, 0, true, true, 0},
      {"lost, woken by itself", PBT_APMRESUMEAUTOMATIC, 0, false, true, kTickRetrySoon},
  };
  // The cases start with the icon absent from the tray.
  Shell_NotifyIconW(NIM_DELETE, &icon);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts from what the one before left (a removal from the
    // tray takes Wine two seconds here).
    if (!c.Before && inTray()) Shell_NotifyIconW(NIM_DELETE, &icon);
    ASSERT_EQ(c.Before, inTray());
    g_App.RunState = c.RunState;
    // Tick is zeroed so that any value seen afterwards comes from this power message.
    g_App.Ticker.Tick = 0;
    EXPECT_EQ(TRUE, SendMessageW(window_, WM_POWERBROADCAST, c.Event, 0));
    EXPECT_EQ(c.After, inTray());
    // A re-added icon leaves kTickRetrySoon in Tick. A kept icon, or no icon at all in N mode,
    // leaves 0.
    EXPECT_EQ(c.Tick, g_App.Ticker.Tick);
  }
  // Removes the icon and frees the loaded icons, so neither outlives the test.
  Shell_NotifyIconW(NIM_DELETE, &icon);
  FreeTrayIcons();
}

// --- an open shell context menu gets the menu messages of the window ---

// A shell folder whose items have a context menu with one owner-drawn
// entry; the menu notes the messages passed on to it.
std::vector<UINT> g_ForwardedToMenu;

// A stack-owned context menu: Release never deletes it. QueryInterface hands out the same pointer
// for IUnknown and all three menu interfaces.
class FakeShellMenu : public IContextMenu3 {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IContextMenu || iid == IID_IContextMenu2 || iid == IID_IContextMenu3) {
      *out = static_cast<IContextMenu3*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }
  STDMETHODIMP QueryContextMenu(HMENU menu, UINT index, UINT first, UINT, UINT) override {
    // Adds one owner-drawn entry with the first command id. The success code 1 is the count of ids
    // used.
    InsertMenuW(menu, index, MF_BYPOSITION | MF_OWNERDRAW, first, nullptr);
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1);
  }
  STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO*) override { return S_OK; }
  STDMETHODIMP GetCommandString(UINT_PTR, UINT, UINT*, CHAR*, UINT) override { return E_NOTIMPL; }
  STDMETHODIMP HandleMenuMsg(UINT message, WPARAM wParam, LPARAM lParam) override {
    return HandleMenuMsg2(message, wParam, lParam, nullptr);
  }
  // Records every message passed on. It answers TRUE for measure and draw, and MNC_CLOSE for
  // WM_MENUCHAR, so the test can tell the menu's answer from the window's.
  STDMETHODIMP HandleMenuMsg2(UINT message, WPARAM, LPARAM, LRESULT* result) override {
    g_ForwardedToMenu.push_back(message);
    if (message == WM_MEASUREITEM || message == WM_DRAWITEM) {
      if (result) *result = TRUE;
    } else if (result) {
      *result = message == WM_MENUCHAR ? MAKELRESULT(0, MNC_CLOSE) : 0;
    }
    return S_OK;
  }
  // Starts at 1 for the stack owner.
  ULONG refs_ = 1;
};

// A desktop folder where only GetUIObjectOf does anything: it hands out the fake menu for any
// items. Fixed reference counts suit an object living on the stack.
class FakeDesktop : public IShellFolder {
 public:
  explicit FakeDesktop(FakeShellMenu* menu) : menu_(menu) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IShellFolder) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, PIDLIST_RELATIVE*, ULONG*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP EnumObjects(HWND, SHCONTF, IEnumIDList**) override { return E_NOTIMPL; }
  STDMETHODIMP BindToObject(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override { return E_NOTIMPL; }
  STDMETHODIMP BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override { return E_NOTIMPL; }
  STDMETHODIMP CompareIDs(LPARAM, PCUIDLIST_RELATIVE, PCUIDLIST_RELATIVE) override { return E_NOTIMPL; }
  STDMETHODIMP CreateViewObject(HWND, REFIID, void**) override { return E_NOTIMPL; }
  STDMETHODIMP GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY, SFGAOF*) override { return E_NOTIMPL; }
  STDMETHODIMP GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID iid, UINT*, void** out) override {
    return menu_->QueryInterface(iid, out);
  }
  STDMETHODIMP GetDisplayNameOf(PCUITEMID_CHILD, SHGDNF, STRRET*) override { return E_NOTIMPL; }
  STDMETHODIMP SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD*) override { return E_NOTIMPL; }
  FakeShellMenu* menu_;
};

// -1 marks an answer never received. The timer callback overwrites both fields.
struct MenuAnswers {
  LRESULT MenuChar = -1;
  LRESULT Measure = -1;
};
MenuAnswers g_MenuAnswers;

// Runs inside the menu's modal loop. It kills its timer so it fires once, sends the menu messages
// to the window while the menu is up, then ends the menu so ShellContextMenu returns.
void CALLBACK AskWhileMenuOpen(HWND w, UINT, UINT_PTR id, DWORD) {
  KillTimer(w, id);
  MEASUREITEMSTRUCT mis = {};
  mis.CtlType = ODT_MENU;
  g_MenuAnswers.Measure = SendMessageW(w, WM_MEASUREITEM, 0, (LPARAM)&mis);
  g_MenuAnswers.MenuChar = SendMessageW(w, WM_MENUCHAR, 'x', 0);
  EndMenu();
}

TEST_F(MainWndTest, AnOpenShellMenuGetsTheMenuMessages) {
  FakeShellMenu menu;
  FakeDesktop desktop(&menu);
  ScopedRestore<IShellFolder*> keepDesktop(g_App.Core.DesktopFolder);
  g_App.Core.DesktopFolder = &desktop;
  g_ForwardedToMenu.clear();
  g_MenuAnswers = MenuAnswers();
  // The fake desktop never parses the item; the list only has to be well formed.
  BYTE item[6] = {4, 0, 'a', 'b', 0, 0};  // one item of 4 bytes, then the end
  LPCITEMIDLIST child = (LPCITEMIDLIST)item;
  // Fires after 200 ms, by which time the context menu's modal loop is running.
  SetTimer(window_, 77, 200, AskWhileMenuOpen);
  // Blocks in the menu loop until the timer callback calls EndMenu.
  ShellContextMenu(nullptr, &child, 1, window_, POINT{40, 40});
  auto seen = [](UINT m) {
    for (UINT x : g_ForwardedToMenu)
      if (x == m) return true;
    return false;
  };
  EXPECT_TRUE(seen(WM_INITMENUPOPUP));  // sent by the menu itself
  EXPECT_TRUE(seen(WM_MEASUREITEM));
  EXPECT_TRUE(seen(WM_MENUCHAR));
  EXPECT_EQ(TRUE, g_MenuAnswers.Measure);
  EXPECT_EQ(MAKELRESULT(0, MNC_CLOSE), g_MenuAnswers.MenuChar);  // the menu's answer, not ours
  // Closed: the window answers for itself again.
  g_ForwardedToMenu.clear();
  // After the menu closed, WM_MENUCHAR is no longer passed on to the fake.
  SendMessageW(window_, WM_MENUCHAR, 'x', 0);
  EXPECT_TRUE(g_ForwardedToMenu.empty());
}

// --- on a drawn window: gestures, the menu key, display changes ---

std::vector<std::string> g_Launched;
// Logs the button name narrowed to chars, with "?" when there is none, followed by the flags in
// hex.
void RecordLaunch(ButtonInfo* b, int flags, POINT*) {
  char f[16];
  wsprintfA(f, " %x", flags);
  std::string name;
  for (const wchar_t* c = b && b->Name ? b->Name : L"?"; *c; ++c) name += (char)*c;
  g_Launched.push_back(name + f);
}

class DrawnWindowTest : public SceneWindowTest {
 protected:
  RenderScene Scene() override { return RenderScene{4, 3}; }
  void SetUp() override {
    SceneWindowTest::SetUp();
    g_Launched.clear();
    // Launches are recorded instead of run, so the gesture tests can check what would have
    // started.
    g_InputOutlets.LaunchItem = RecordLaunch;
  }
  // The full rectangle of the primary monitor, which the circle position is centred on.
  static RECT PrimaryMonitor() {
    POINT origin = {0, 0};
    MONITORINFO mi = {sizeof mi};
    GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &mi);
    return mi.rcMonitor;
  }
};

TEST_F(DrawnWindowTest, CircleGestureShowsItsPageWhereDispPositionSays) {
  CircleGestureSettings& row = g_App.Store.Refs.Circle[0];
  // With Page LIST_NONE, the row's Button field picks the page to show: 3 here, and nothing is
  // launched.
  row.Page = LIST_NONE;
  row.Button = 3;
  g_App.Settings.ShowPosX = 40;
  g_App.Settings.ShowPosY = 50;
  // Circle bits 8..11 of DispPosition: bit 10 centres on the primary monitor.
  g_App.Settings.DispPosition = 0x400;
  g_App.Settings.Option1 = 0;
  PostMessageW(Window(), WMA_MOUSECIRCLE, 0, 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_TRUE(IsWindowVisible(Window()));
  EXPECT_EQ(3, g_App.Store.CurrentPage);
  RECT r, m = PrimaryMonitor();
  GetWindowRect(Window(), &r);
  // Compares centres within 1 pixel to allow for halving odd sizes. The primary monitor's origin
  // is 0,0, so half its size is its centre.
  EXPECT_NEAR((m.right - m.left) / 2, (r.left + r.right) / 2, 1);
  EXPECT_NEAR((m.bottom - m.top) / 2, (r.top + r.bottom) / 2, 1);
  EXPECT_EQ(0, g_App.Wnd.AutoHide);
  EXPECT_TRUE(g_Launched.empty());

  // Bit 11: at the show point, here with auto-hide (Option1 0x8000); the
  // index 0xFFFF keeps the page.
  row.Button = LIST_NONE;
  g_App.Settings.DispPosition = 0x800;
  g_App.Settings.Option1 = 0x8000;
  SendMessageW(Window(), WMA_MOUSECIRCLE, 0, 0);
  GetWindowRect(Window(), &r);
  EXPECT_EQ(40, r.left);
  EXPECT_EQ(50, r.top);
  EXPECT_EQ(3, g_App.Store.CurrentPage);
  EXPECT_NE(0, g_App.Wnd.AutoHide);
}

TEST_F(DrawnWindowTest, CircleGestureLaunchesItsButton) {
  // Row 1 names page 0 and button index 1. Row 0 names an index with no button.
  g_App.Store.Refs.Circle[1].Page = 0;
  g_App.Store.Refs.Circle[1].Button = 1;
  g_App.Store.Refs.Circle[0].Page = 0;
  g_App.Store.Refs.Circle[0].Button = 7;  // no such button
  SendMessageW(Window(), WMA_MOUSECIRCLE, 0, 0);
  SendMessageW(Window(), WMA_MOUSECIRCLE, 1, 0);
  // Only row 1 launches: button index 1 is the scene's "Button 2", and the launch flags are 0x80.
  // Row 0 is dropped, and the window stays hidden.
  ASSERT_EQ(1u, g_Launched.size());
  EXPECT_EQ("Button 2 80", g_Launched[0]);
  EXPECT_FALSE(IsWindowVisible(Window()));
}

// Where the popup menu opened, and closes it.
POINT g_MenuAt;
// Counts menus seen by NoteMenu. #32768 is the system class of popup menu windows. The callback
// returns without killing its timer when no menu is visible yet, so it retries on the next tick.
int g_MenuSeen;
void CALLBACK NoteMenu(HWND w, UINT, UINT_PTR id, DWORD) {
  HWND menu = FindWindowW(L"#32768", nullptr);
  if (!menu || !IsWindowVisible(menu)) return;
  KillTimer(w, id);
  RECT r;
  GetWindowRect(menu, &r);
  g_MenuAt = POINT{r.left, r.top};
  g_MenuSeen++;
  EndMenu();
}

// An lParam of -1 is the keyboard form of WM_CONTEXTMENU. The menu then opens at the button area's
// top-left, offset by the window's position of 100,120.
TEST_F(DrawnWindowTest, MenuKeyOpensTheMenuAtTheButtonAreaOrTheCurrentCell) {
  SetWindowPos(Window(), nullptr, 100, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(Window(), SW_SHOWNA);
  const RECT& area = g_App.Skin.Slots[SLOT_BUTTONAREA].Target;
  g_App.Store.HoverCell = -1;
  g_MenuSeen = 0;
  SetTimer(Window(), 77, 50, NoteMenu);
  SendMessageW(Window(), WM_CONTEXTMENU, (WPARAM)Window(), -1);
  ASSERT_EQ(1, g_MenuSeen);
  EXPECT_EQ(100 + area.left, g_MenuAt.x);
  EXPECT_EQ(120 + area.top, g_MenuAt.y);
  EXPECT_FALSE(g_App.Wnd.Flags & WSF_MENU_OPEN);

  // With a hovered cell, the menu opens at that cell's centre, and the cell is recorded as
  // LastMenuItem.
  g_App.Store.HoverCell = 2;
  SetTimer(Window(), 77, 50, NoteMenu);
  SendMessageW(Window(), WM_CONTEXTMENU, (WPARAM)Window(), -1);
  ASSERT_EQ(2, g_MenuSeen);
  EXPECT_EQ(100 + (Cell(2).left + Cell(2).right) / 2, g_MenuAt.x);
  EXPECT_EQ(120 + (Cell(2).top + Cell(2).bottom) / 2, g_MenuAt.y);
  EXPECT_EQ(2, g_App.Input.LastMenuItem);

  // While a menu of the window is open the key does nothing.
  g_App.Wnd.Flags |= WSF_MENU_OPEN;
  SetTimer(Window(), 77, 50, NoteMenu);
  SendMessageW(Window(), WM_CONTEXTMENU, (WPARAM)Window(), -1);
  // No menu opens here, so NoteMenu never kills the timer; the test kills it instead.
  KillTimer(Window(), 77);
  EXPECT_EQ(2, g_MenuSeen);
  g_App.Wnd.Flags = 0;
  ShowWindow(Window(), SW_HIDE);
}

// The caption font's height: the fonts are made for the DPI stored.
LONG CaptionFontHeight() {
  LOGFONTW lf = {};
  GetObjectW(g_App.Design.ViewMode[0].Fonts[0].Font, sizeof lf, &lf);
  return lf.lfHeight;
}

// Fonts made for another DPI than the window's monitor has.
void MakeFontsFor(int dpi) {
  g_App.Design.Dpi = dpi;
  for (int i = 0; i < FONT_COUNT; i++) RecreateFont(i, 0);
}

int g_SearchRelayouts;
void CountSearchRelayout() { g_SearchRelayouts++; }

// A display change resets the stored DPI to the monitor's and rebuilds the fonts. A DPI change
// does the same unless RS_DPI_RELAYOUT is already set. Neither path asks the search window to
// relayout.
TEST_F(DrawnWindowTest, DisplayAndDpiChangesLayTheWindowOutAgain) {
  ScopedRestore<MenuEntryPoints> entries(g_MenuEntries);
  g_MenuEntries.RelayoutSearchWindow = CountSearchRelayout;
  g_SearchRelayouts = 0;
  const int dpi = g_App.Design.Dpi;
  const LONG height = CaptionFontHeight();
  RECT r;
  GetWindowRect(Window(), &r);
  const int width = r.right - r.left;
  // Using 1.5 times the DPI changes the font height, which the ASSERT confirms before the test
  // relies on it.
  MakeFontsFor(dpi * 3 / 2);
  ASSERT_NE(height, CaptionFontHeight());
  SendMessageW(Window(), WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024));
  EXPECT_EQ(dpi, g_App.Design.Dpi);
  EXPECT_EQ(height, CaptionFontHeight());
  EXPECT_FALSE(g_App.RunState & RS_DPI_RELAYOUT);

  // WM_DPICHANGED: the same, but not while a re-layout runs.
  MakeFontsFor(dpi * 3 / 2);
  InterlockedOr(&g_App.RunState, RS_DPI_RELAYOUT);
  EXPECT_EQ(0, SendMessageW(Window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0));
  // While the re-layout bit is set, the mismatched DPI is left untouched.
  EXPECT_EQ(dpi * 3 / 2, g_App.Design.Dpi);
  InterlockedAnd(&g_App.RunState, ~RS_DPI_RELAYOUT);
  EXPECT_EQ(0, SendMessageW(Window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0));
  EXPECT_EQ(dpi, g_App.Design.Dpi);
  EXPECT_EQ(height, CaptionFontHeight());

  // The search window follows its own DPI messages.
  EXPECT_EQ(0, g_SearchRelayouts);

  // Same DPI: a display change (or a new work area) applies the design
  // again, with the fonts it has, and lays an open search window out again.
  HFONT font = g_App.Design.ViewMode[0].Fonts[0].Font;
  // One extra button column widens the layout, but only if the design is applied again.
  g_App.Design.ViewMode[0].ButtonNumX += 1;
  SendMessageW(Window(), WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  GetWindowRect(Window(), &r);
  EXPECT_GT(r.right - r.left, width);
  // Same DPI: the font handle is unchanged, so the fonts were reused, not rebuilt.
  EXPECT_EQ(font, g_App.Design.ViewMode[0].Fonts[0].Font);
  EXPECT_EQ(1, g_SearchRelayouts);
  SendMessageW(Window(), WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024));
  EXPECT_EQ(2, g_SearchRelayouts);
  // Other settings changes leave the window alone.
  g_App.Design.ViewMode[0].ButtonNumX -= 1;
  // After the column is removed, the wallpaper change must leave the window at its widened size.
  SendMessageW(Window(), WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, 0);
  RECT same;
  GetWindowRect(Window(), &same);
  EXPECT_EQ(r.right - r.left, same.right - same.left);
  EXPECT_EQ(2, g_SearchRelayouts);
}

// --- the system buttons as the mouse and the commands leave them ---

// The drawn window under the colour-key fixture skin, whose close, pin and
// mode buttons have one flat colour per state.
class SkinnedSceneTest : public SceneWindowTest {
 protected:
  RenderScene Scene() override {
    // Static, so the c_str handed to the scene stays valid after Scene returns.
    static const std::wstring skin = fixture_skin::Path("FixtureKey");
    RenderScene s{2, 3};
    s.Skin = skin.c_str();
    return s;
  }
  // The colour the window shows inside a system button.
  static COLORREF ButtonFace(int piece) {
    // Samples one pixel at (2,7) inside the button's target rectangle, a point taken to lie within
    // the button's flat colour.
    const RECT& r = g_App.Skin.Slots[piece].Target;
    return Pixel(r.left + 2, r.top + 7);
  }
  static bool CursorOnPiece(int piece) { return PutCursorOn(g_App.Skin.Slots[piece].Target); }
  // On the caption, off every system button.
  static bool CursorOffButtons() { return PutCursorOn(g_App.Skin.Slots[SLOT_CAPTION].Target); }
  // Sends the message and then drains the queue, so posted follow-ups are drawn before the pixel
  // check.
  static void Send(UINT message, WPARAM wp = 0) {
    SendMessageW(Window(), message, wp, 0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
};

// The cases run in order, and each starts from the state the previous one left. Reordering them
// changes what they test.
TEST_F(SkinnedSceneTest, SystemButtonsShowHoverPressAndTheirToggledStateWhileShown) {
  using namespace fixture_skin;
  // The fixture skin must use clipping transparency mode. The test asserts it before relying on
  // it.
  ASSERT_EQ(SKINMODE_CLIPPING, g_App.Skin.TransparencyMode);
  ShowWindow(Window(), SW_SHOWNA);
  struct Case {
    const char* What;
    bool (*Place)();  // where the cursor goes first, or null
    UINT Message;
    WPARAM WParam;
    int Piece;
    COLORREF Want;
  } cases[] = {
      {"close hovered", [] { return CursorOnPiece(SLOT_CLOSEBUTTON); }, WM_MOUSEMOVE, 0, SLOT_CLOSEBUTTON, kClose[1]},
      {"close pressed", nullptr, WM_LBUTTONDOWN, MK_LBUTTON, SLOT_CLOSEBUTTON, kClose[2]},
      {"close held, moved off", CursorOffButtons, WM_MOUSEMOVE, MK_LBUTTON, SLOT_CLOSEBUTTON, kClose[0]},
      {"close let go elsewhere", nullptr, WM_LBUTTONUP, 0, SLOT_CLOSEBUTTON, kClose[0]},
      {"pin hovered", [] { return CursorOnPiece(SLOT_PINBUTTON); }, WM_MOUSEMOVE, 0, SLOT_PINBUTTON, kPin[1]},
      {"pin pressed: pinned under the cursor", nullptr, WM_LBUTTONDOWN, MK_LBUTTON, SLOT_PINBUTTON, kPin[3]},
      {"pin let go", nullptr, WM_LBUTTONUP, 0, SLOT_PINBUTTON, kPin[3]},
      {"pinned, cursor gone", CursorOffButtons, WM_MOUSEMOVE, 0, SLOT_PINBUTTON, kPin[2]},
      {"unpinned by the command", nullptr, WM_COMMAND, 40005, SLOT_PINBUTTON, kPin[0]},
      {"pinned by the command", nullptr, WM_COMMAND, 40005, SLOT_PINBUTTON, kPin[2]},
      {"unpinned again", nullptr, WM_COMMAND, 40005, SLOT_PINBUTTON, kPin[0]},
      {"mode hovered", [] { return CursorOnPiece(SLOT_MODEBUTTON); }, WM_MOUSEMOVE, 0, SLOT_MODEBUTTON, kMode[1]},
      {"second view mode by the command", CursorOffButtons, WM_COMMAND, 40009, SLOT_MODEBUTTON, kMode[2]},
      {"first view mode by the command", nullptr, WM_COMMAND, 40008, SLOT_MODEBUTTON, kMode[0]},
      {"mode pressed: second view mode under the cursor", [] { return CursorOnPiece(SLOT_MODEBUTTON); },
       WM_LBUTTONDOWN, MK_LBUTTON, SLOT_MODEBUTTON, kMode[3]},
  };
  for (const Case& c : cases) {
    if (c.Place) {
      ASSERT_TRUE(c.Place()) << c.What << ": the cursor cannot be placed";
    }
    Send(c.Message, c.WParam);
    EXPECT_TRUE(IsWindowVisible(Window())) << c.What;
    EXPECT_EQ(Hex(ButtonFace(c.Piece)), Hex(c.Want)) << c.What;
  }
  // The final release completes the press on the mode button and switches to the second view mode.
  Send(WM_LBUTTONUP);
  EXPECT_TRUE(g_App.Settings.Status & STATUS_VIEWMODE2);
  // The mouse gone from the window: nothing stays highlighted.
  SetWindowPos(Window(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(SetCursorPos(900, 700));
  Send(WM_MOUSELEAVE);
  // With no hover left, the mode button shows the second view mode's plain face and close shows
  // its normal face.
  EXPECT_EQ(Hex(ButtonFace(SLOT_MODEBUTTON)), Hex(kMode[2]));
  EXPECT_EQ(Hex(ButtonFace(SLOT_CLOSEBUTTON)), Hex(kClose[0]));
  ShowWindow(Window(), SW_HIDE);
}

// Shift held for the release's click code; the key itself is no key of
// the launcher's here.
void SendShift(bool up) {
  INPUT in = {};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = VK_SHIFT;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
  Sleep(30);
  MSG m;
  while (PeekMessageW(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
}

// A press of the close button whose release goes elsewhere lets the button
// go, drawn released again, and hides nothing: a click action takes the
// release, a gesture drops it, another window takes the capture.
TEST_F(SkinnedSceneTest, ThePressedCloseButtonLetsGoWhenItsReleaseGoesElsewhere) {
  using namespace fixture_skin;
  ShowWindow(Window(), SW_SHOWNA);
  g_App.Settings.Mouse.Caption[13] = LC_NEXT_PAGE + 1;  // left release with Shift: the next page
  HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, other);
  struct Case {
    const char* What;
    void (*Exit)(HWND other);
  } cases[] = {
      {"a click action takes the release",
       [](HWND) {
         SendShift(false);
         ASSERT_LT(GetAsyncKeyState(VK_SHIFT), 0) << "Shift cannot be held here";
         Send(WM_LBUTTONUP);
         SendShift(true);
         EXPECT_EQ(1, g_App.Store.CurrentPage) << "the click action ran";
       }},
      {"a gesture drops the release",
       [](HWND) {
         // Marks the coming left release as one for the handler to skip.
         g_App.Input.Gesture |= GS_SKIP_LUP;
         Send(WM_LBUTTONUP);
       }},
      {"another window takes the capture",
       [](HWND other) {
         // Taking and releasing the capture elsewhere makes the window lose its capture without
         // ever seeing a release.
         SetCapture(other);
         ReleaseCapture();
       }},
  };
  // For each way out, the close button is pressed and then left another way. A following move must
  // show it hovered, not pressed, with ClosePressed 0 and the window still shown.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(CursorOnPiece(SLOT_CLOSEBUTTON));
    Send(WM_MOUSEMOVE);
    Send(WM_LBUTTONDOWN, MK_LBUTTON);
    ASSERT_EQ(Hex(ButtonFace(SLOT_CLOSEBUTTON)), Hex(kClose[2])) << "pressed";
    c.Exit(other);
    Send(WM_MOUSEMOVE);
    EXPECT_EQ(0, g_App.Input.ClosePressed);
    EXPECT_EQ(Hex(ButtonFace(SLOT_CLOSEBUTTON)), Hex(kClose[1])) << "hovered, not pressed";
    EXPECT_TRUE(IsWindowVisible(Window()));
  }
  // Releases Shift in case a failed assertion left it held.
  if (GetAsyncKeyState(VK_SHIFT) < 0) SendShift(true);
  DestroyWindow(other);
  ShowWindow(Window(), SW_HIDE);
}

// --- activation of the application ---

int g_SuspendSends;
// Counts only the suspend notices among the calls bound as SetDllData.
void WINAPI CountSuspendSends(int kind, void*, void*) {
  if (kind == DLLDATA_SUSPEND) g_SuspendSends++;
}

// Deactivation with hooks on clears every press kind, resets PressCell to -1, and sends one
// suspend notice to the hook side.
TEST_F(MainWndTest, LosingActivationCancelsAPressAndRefreshesTheHooks) {
  ScopedRestore<HookBindings> hook(g_Hook);
  g_Hook.SetDllData = CountSuspendSends;
  g_SuspendSends = 0;
  g_App.Hooks.SuspendSent = 0;
  g_App.RunState |= RS_HOOKS_ON;
  g_App.Input.Press = PRESS_LEFT | 4;
  g_App.Input.PressCell = 4;
  SendMessageW(window_, WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_EQ(0u, g_App.Input.Press & PRESS_KINDS);
  EXPECT_EQ(-1, g_App.Input.PressCell);
  EXPECT_EQ(1, g_SuspendSends);
}

// With DispOption 0x2, Render.Alpha follows activation: the Alpha setting of 128 when the app is
// inactive, 255 when it is active.
TEST_F(MainWndTest, TranslucentInTheBackgroundOpaqueInFront) {
  HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 500, 500, 20, 20, nullptr, nullptr, nullptr,
                               nullptr);
  extra_.push_back(other);
  ShowWindow(window_, SW_SHOWNA);
  g_App.Settings.Alpha = 128;
  g_App.Settings.DispOption = 0x2;
  g_App.Render.Alpha = 255;
  SetForegroundWindow(other);
  SendMessageW(window_, WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_EQ(128, g_App.Render.Alpha);
  SetForegroundWindow(window_);
  SendMessageW(window_, WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_EQ(255, g_App.Render.Alpha);
  // Without the option the setting holds either way.
  g_App.Settings.DispOption = 0;
  SetForegroundWindow(other);
  SendMessageW(window_, WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_EQ(255, g_App.Render.Alpha);
}

// --- sub-menu focus ---

TEST(SubMenuFocus, ClosesOnlyWhenNothingHoldsTheMenus) {
  // Arguments are the dialog count, milliseconds since opening, front and cursor. A close needs no
  // dialog, at least 400 ms open, and neither front nor cursor set: 400 closes, 399 does not.
  struct Case {
    int Dialog;
    DWORD Since;
    int Front, Cursor;
    int Want;
  } cases[] = {
      {0, 400, 0, 0, 1}, {0, 5000, 0, 0, 1}, {1, 5000, 0, 0, 0},
      {0, 399, 0, 0, 0}, {0, 5000, 1, 0, 0}, {0, 5000, 0, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.Want, ShouldCloseSubMenus(c.Dialog, c.Since, c.Front, c.Cursor)) << "case " << (&c - cases);
}

TEST(SubMenuFocus, ARefusedCloseIsAskedAgainForItsOwnTree) {
  // The stored level is one above the refused level, as the rows show: refusing level 2 with
  // nothing pending stores 3. A refusal for the same tree keeps the lower stored level. A refusal
  // for another tree replaces the pending one outright.
  struct Case {
    int Level;
    DWORD Tree;
    int NewLevel;
    DWORD NewTree;
    int WantLevel;
    DWORD WantTree;
  } cases[] = {
      {0, 0, 2, 7, 3, 7},  // nothing pending
      {3, 7, 0, 7, 1, 7},  // the same tree: the lower level
      {1, 7, 2, 7, 1, 7},
      {1, 7, 2, 8, 3, 8},  // a newer tree: its close alone, not level 0 of it
      {3, 8, 0, 7, 1, 7},
  };
  for (const Case& c : cases) {
    int level = c.Level;
    DWORD tree = c.Tree;
    MergeRefusedClose(&level, &tree, c.NewLevel, c.NewTree);
    EXPECT_EQ(c.WantLevel, level) << "case " << (&c - cases);
    EXPECT_EQ(c.WantTree, tree) << "case " << (&c - cases);
  }
}

DWORD g_OpenTree;
// Stands in for the id of the sub-menu tree open now.
DWORD OpenTree() { return g_OpenTree; }

// A close names the tree it was posted for: another tree open by now stays;
// 0 closes whichever is open; a refused one is retried for its tree.
TEST_F(MainWndTest, ACloseForAnotherTreeClosesNothingAndARefusedOneIsRetriedForItsTree) {
  ScopedRestore<InputOutlets> input(g_InputOutlets);
  g_InputOutlets.CloseSubMenus = RecordCloseSubMenus;
  g_InputOutlets.SubMenuTreeId = OpenTree;
  g_OpenTree = 7;
  g_SubMenusClose = 1;
  g_LocationCalls.clear();
  // The close names tree 6 while tree 7 is open, so nothing is closed.
  SendMessageW(window_, WMA_CLOSESUBMENUS, 0, 6);
  EXPECT_TRUE(g_LocationCalls.empty());
  SendMessageW(window_, WMA_CLOSESUBMENUS, 1, 7);
  SendMessageW(window_, WMA_CLOSESUBMENUS, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"close 1", "close 0"}), g_LocationCalls);

  // Refused, asked for whichever tree: retried for tree 7.
  g_SubMenusClose = 0;
  // Level 2 is refused for whichever tree is open. The close timer then posts a retry carrying
  // level 2 and the open tree, 7.
  SendMessageW(window_, WMA_CLOSESUBMENUS, 2, 0);
  SendMessageW(window_, WM_TIMER, TIMER_CLOSESUBMENUS, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, window_, WMA_CLOSESUBMENUS, WMA_CLOSESUBMENUS, PM_REMOVE));
  EXPECT_EQ(2u, msg.wParam);
  EXPECT_EQ(7, msg.lParam);
  // Tree 8 opened meanwhile: the retry for 7 closes nothing of it.
  g_OpenTree = 8;
  g_LocationCalls.clear();
  // By the time the retry arrives tree 8 is open, so the retry, which is for tree 7, closes
  // nothing.
  DispatchMessageW(&msg);
  EXPECT_TRUE(g_LocationCalls.empty());
  g_SubMenusClose = 1;
}

std::vector<UINT> g_HostMessages;
// Logs each message handed to the sub-menu host outlet and answers 0.
LRESULT RecordHostMessage(UINT message, LPARAM) {
  g_HostMessages.push_back(message);
  return 0;
}

// The sub-menus' own requests to the launcher's window go to them: the
// parent folder a level asked for (WMA_DEFERREDDROP) among them.
TEST_F(MainWndTest, TheSubMenusRequestsGoBackToThem) {
  ScopedRestore<InputOutlets> input(g_InputOutlets);
  g_InputOutlets.SubMenuHostMessage = RecordHostMessage;
  g_HostMessages.clear();
  // Both messages are passed on in the order sent.
  for (UINT m : {(UINT)WMA_DEFERREDDROP, (UINT)WMA_SMHOSTREFRESH}) SendMessageW(window_, m, 0, 0);
  EXPECT_EQ((std::vector<UINT>{WMA_DEFERREDDROP, WMA_SMHOSTREFRESH}), g_HostMessages);
  g_InputOutlets.SubMenuHostMessage = nullptr;
  SendMessageW(window_, WMA_DEFERREDDROP, 0, 0);  // no sub-menus bound: nothing
}

TEST_F(MainWndTest, FocusCheckClosesAnOpenSubMenuTheUserLeft) {
  // Nothing open: nothing to close.
  CheckSubMenuFocus();
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, window_, WMA_CLOSESUBMENUS, WMA_CLOSESUBMENUS, PM_REMOVE));
  // A sub-menu window away from the cursor, opened long ago.
  POINT pt;
  GetCursorPos(&pt);
  // Places the menu 200 pixels right of the cursor, or at x 10 when that would pass 900, so the
  // cursor is off it.
  HWND menu = CreateWindowExW(WS_EX_TOOLWINDOW, kSubMenuWndClass, L"", WS_POPUP, pt.x + 200 > 900 ? 10 : pt.x + 200,
                              10, 50, 50, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
  extra_.push_back(menu);
  ShowWindow(menu, SW_SHOWNA);
  // 1000 ms is well past the 400 ms minimum, so the check posts a close for level 0.
  g_App.Wnd.SubMenuOpenedTick = GetTickCount() - 1000;
  CheckSubMenuFocus();
  ASSERT_TRUE(PeekMessageW(&msg, window_, WMA_CLOSESUBMENUS, WMA_CLOSESUBMENUS, PM_REMOVE));
  EXPECT_EQ(0u, msg.wParam);
  // Just opened: it stays.
  g_App.Wnd.SubMenuOpenedTick = GetTickCount();
  CheckSubMenuFocus();
  EXPECT_FALSE(PeekMessageW(&msg, window_, WMA_CLOSESUBMENUS, WMA_CLOSESUBMENUS, PM_REMOVE));
  // A committed rename on its way to the menu: it stays too.
  g_App.Wnd.SubMenuOpenedTick = GetTickCount() - 1000;
  // While FocusCheckSuspended is set, the check posts nothing even for an old menu.
  g_App.Wnd.FocusCheckSuspended = 1;
  CheckSubMenuFocus();
  EXPECT_FALSE(PeekMessageW(&msg, window_, WMA_CLOSESUBMENUS, WMA_CLOSESUBMENUS, PM_REMOVE));
  g_App.Wnd.FocusCheckSuspended = 0;
  // The launcher window coming to the front checks too.
  g_App.Wnd.SubMenuOpenedTick = GetTickCount() - 1000;
  g_App.Wnd.Flags |= WSF_SUBMENU_OPEN;
  ShowWindow(window_, SW_SHOWNA);
  // Activation with WSF_SUBMENU_OPEN set runs the same check and posts the close.
  SendMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_TRUE(PeekMessageW(&msg, window_, WMA_CLOSESUBMENUS, WMA_CLOSESUBMENUS, PM_REMOVE));
  g_App.Wnd.Flags = 0;
}

int g_TreeHold;
int g_HoldAsked;
// Counts each question and answers with g_TreeHold.
int HoldAsTold(HWND, POINT) { return ++g_HoldAsked, g_TreeHold; }
DWORD WINAPI PostThreeFocusChecks(LPVOID) {
  // Three posts from a thread other than the window's, to show that repeats collapse into one
  // request.
  for (int i = 0; i < 3; ++i) PostSubMenuFocusCheck();
  return 0;
}

// With the sub-menus bound, their answer decides: a level busy under a box
// of its own (1) keeps the tree whatever the foreground and the cursor; the
// ticker's thread only asks the window's thread, once until it is handled.
TEST_F(MainWndTest, FocusCheckTakesTheTreesAnswerOnTheWindowsThread) {
  ScopedRestore<InputOutlets> input(g_InputOutlets);
  g_InputOutlets.SubMenusHoldFocus = HoldAsTold;
  g_App.Wnd.SubMenuOpenedTick = GetTickCount() - 1000;
  MSG msg;
  const struct {
    int Hold, Closes;
  } cases[] = {{-1, 0}, {1, 0}, {0, 1}};
  // Answers -1 and 1 post nothing; only 0 posts a close.
  for (const auto& c : cases) {
    g_TreeHold = c.Hold;
    CheckSubMenuFocus();
    EXPECT_EQ(c.Closes, PeekMessageW(&msg, window_, WMA_CLOSESUBMENUS, WMA_CLOSESUBMENUS, PM_REMOVE)) << c.Hold;
  }
  g_App.Wnd.Flags |= WSF_SUBMENU_OPEN;
  g_TreeHold = 0;
  g_HoldAsked = 0;
  HANDLE t = CreateThread(nullptr, 0, PostThreeFocusChecks, nullptr, 0, nullptr);
  ASSERT_NE(nullptr, t);
  // Waits up to 5 seconds for the posting thread to finish before the queue is inspected.
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  // The outlet is never called on the posting thread; the posts only queue work for the window's
  // thread.
  EXPECT_EQ(0, g_HoldAsked) << "not on the ticker's thread";
  ASSERT_TRUE(PeekMessageW(&msg, window_, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ((WPARAM)TICKER_SUBMENU_FOCUS, msg.wParam);
  // Three posts left a single WM_TIMER, so only one request is queued until it is handled.
  EXPECT_FALSE(PeekMessageW(&msg, window_, WM_TIMER, WM_TIMER, PM_NOREMOVE)) << "one request at a time";
  DispatchMessageW(&msg);
  // Dispatching the request asks the bound outlet once, and its 0 answer posts a close.
  EXPECT_EQ(1, g_HoldAsked);
  EXPECT_TRUE(PeekMessageW(&msg, window_, WMA_CLOSESUBMENUS, WMA_CLOSESUBMENUS, PM_REMOVE));
  // Once the request is handled, a new post queues a request again.
  PostSubMenuFocusCheck();  // handled: the next one is posted again
  EXPECT_TRUE(PeekMessageW(&msg, window_, WM_TIMER, WM_TIMER, PM_REMOVE));
  DispatchMessageW(&msg);
  PeekMessageW(&msg, window_, WMA_CLOSESUBMENUS, WMA_CLOSESUBMENUS, PM_REMOVE);
  g_App.Wnd.Flags = 0;
}

}  // namespace
