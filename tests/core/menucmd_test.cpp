#include "core/menucmd.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <thread>
#include <vector>

#include "core/fileops.h"
#include "core/launch.h"
#include "core/ticker.h"
#include "core/tray.h"
#include "input_fixture.h"
#include "store/history.h"
#include "support/test_support.h"

namespace {

std::string Name(int code, int shortNames = 0) {
  wchar_t text[128];
  FormatHotKeyName(code, text, 128, shortNames);
  std::string s;
  for (const wchar_t* p = text; *p; ++p) s += (char)*p;
  return s;
}

TEST(FormatHotKeyName, ModifiersInOrderAndNamedKeys) {
  EXPECT_EQ("None", Name(0));
  EXPECT_EQ("Ctrl + Shift + Alt + Page Up", Name(0x721));
  EXPECT_EQ("PgUp", Name(0x21, 1));
  EXPECT_EQ("Ctrl + Del", Name(0x22E, 1));
  EXPECT_EQ("Delete", Name(0x2E));
  EXPECT_EQ("Alt + Win + Down", Name(0xC28));
  EXPECT_EQ("Shift + Win (L)", Name(0x100 | VK_LWIN));
  EXPECT_EQ("Win (R)", Name(VK_RWIN));
  EXPECT_EQ("Caps Lock", Name(0x15));
  EXPECT_EQ("Kanji", Name(0x19));
  EXPECT_EQ("Home  x  3 times", Name(0x2024));  // press count 2 means three presses
}

class MenuTest : public InputTest {
 protected:
  UINT State(HMENU m, UINT id) { return GetMenuState(m, id, MF_BYCOMMAND); }
};

TEST_F(MenuTest, GeneralMenuMarks) {
  MakePages(1);
  g_App.Settings.Status = STATUS_PINNED | STATUS_VIEWMODE2;
  g_App.RunState = RS_N_MODE;
  g_App.Settings.Keyboard[47] = 0x473;  // Alt+F4 on exit
  HMENU popup;
  HMENU top = BuildLauncherMenu(0, 1, &popup);
  ASSERT_NE(nullptr, top);
  EXPECT_TRUE(State(popup, 40005) & MF_CHECKED);
  EXPECT_FALSE(State(popup, 40006) & MF_CHECKED);
  EXPECT_TRUE(State(popup, 40009) & MF_CHECKED);
  EXPECT_FALSE(State(popup, 40008) & MF_CHECKED);
  EXPECT_TRUE(State(popup, 40010) & MF_GRAYED);  // no hooks in /n mode
  wchar_t text[64];
  GetMenuStringW(popup, 40004, text, 64, MF_BYCOMMAND);
  EXPECT_STREQ(L"E&xit\tAlt + F4", text);
  DestroyMenu(top);
  // From the tray: no key names.
  top = BuildLauncherMenu(0, 0, &popup);
  GetMenuStringW(popup, 40004, text, 64, MF_BYCOMMAND);
  EXPECT_STREQ(L"E&xit", text);
  DestroyMenu(top);
}

TEST_F(MenuTest, PageMenuFollowsTheStore) {
  MakePages(1);
  HMENU popup;
  HMENU top = BuildLauncherMenu(MENU_TAB | 0, 1, &popup);
  ASSERT_NE(nullptr, top);
  EXPECT_TRUE(State(popup, 40021) & MF_GRAYED);  // the one page stays
  EXPECT_TRUE(State(popup, 40024) & MF_GRAYED);  // nothing to launch
  EXPECT_FALSE(State(popup, 40020) & MF_GRAYED);
  DestroyMenu(top);
  AddPage(L"P2");
  Add(0, "a", 0, 0);
  top = BuildLauncherMenu(MENU_TAB | 0, 1, &popup);
  EXPECT_FALSE(State(popup, 40021) & MF_GRAYED);
  EXPECT_FALSE(State(popup, 40024) & MF_GRAYED);
  DestroyMenu(top);
}

TEST_F(MenuTest, ButtonMenuEntriesByType) {
  MakePages(1);
  Add(0, "program", 0, 0, 2);
  Add(0, "folder", 1, 0, 3 | 0x80000);
  Add(0, "url", 2, 0, 4);
  g_App.Core.ElevationType = 2;  // limited token: run as administrator offered
  HMENU popup;
  HMENU top = BuildLauncherMenu(MENU_CELL | 0, 1, &popup);
  ASSERT_NE(nullptr, top);
  EXPECT_NE((UINT)-1, State(popup, 40063));
  EXPECT_EQ((UINT)-1, State(popup, 40062));
  EXPECT_NE((UINT)-1, State(popup, 40064));
  EXPECT_EQ((UINT)-1, State(popup, 40065));
  DestroyMenu(top);
  top = BuildLauncherMenu(MENU_CELL | 1, 1, &popup);
  EXPECT_NE((UINT)-1, State(popup, 40065));
  EXPECT_EQ(40067u, GetMenuDefaultItem(popup, FALSE, 0));  // opens as a menu
  EXPECT_EQ((UINT)-1, State(popup, 40064));
  DestroyMenu(top);
  top = BuildLauncherMenu(MENU_CELL | 2, 1, &popup);
  EXPECT_TRUE(State(popup, 40031) & MF_GRAYED);  // no shell menu for a URL
  DestroyMenu(top);
  // An empty cell gets the empty-cell menu.
  top = BuildLauncherMenu(MENU_CELL | 5, 1, &popup);
  EXPECT_NE((UINT)-1, State(popup, 40026));
  EXPECT_EQ((UINT)-1, State(popup, 40036));
  DestroyMenu(top);
}

TEST_F(MenuTest, CommandsOnCellsAndPages) {
  MakePages(2);
  ButtonInfo* a = Add(0, "a", 0, 0);
  // Lock toggles the cell's button.
  OnMenuCommand(40034, 0, 0);
  EXPECT_TRUE(a->Type & ITEM_LOCKED);
  OnMenuCommand(40034, 0, 0);
  EXPECT_FALSE(a->Type & ITEM_LOCKED);
  // Insert an empty button before it: it moves on by one.
  OnMenuCommand(40035, 0, 0);
  EXPECT_EQ(1, a->Position[0].PosX);
  // Open as standard user: the option bits replace the item's own.
  a->Type = 2 | 0x400000;
  OnMenuCommand(40062, 1, 0);
  ASSERT_EQ(1u, g_InputLog.Launches.size());
  EXPECT_EQ("a 208000", g_InputLog.Launches[0]);
  // Exit posts WM_CLOSE to the window (none here: nothing happens).
  OnMenuCommand(40004, -1, 0);
}

// --- commands that end at an entry point or a bound implementation ---

std::vector<std::string> g_Calls;

void Note(const std::string& s) { g_Calls.push_back(s); }
void FakeAbout() { Note("about"); }
void FakeLanguage() { Note("language"); }
void FakeHotkeys() { Note("hotkeys"); }
void FakeOptions(int page) { Note("options " + std::to_string(page)); }
void FakeAddPage() { Note("addpage"); }
void FakeIcons() { Note("icons"); }
void FakeHelp() { Note("help"); }
void FakeSearch(int on, int focus) { Note("search " + std::to_string(on) + " " + std::to_string(focus)); }
std::string At(const POINT* where) {
  return where ? " at " + std::to_string(where->x) + "," + std::to_string(where->y) : "";
}
void FakeShellMenu(ButtonInfo* b, POINT* where) { Note(std::string("shellmenu ") + (b ? "button" : "?") + At(where)); }
void FakeLocation(ButtonInfo*, int how, const POINT* where) {
  Note("location " + std::to_string(how & LOC_AS_MENU) + At(where));
}
void FakeProperties(ButtonInfo*) { Note("properties"); }

class MenuEntryTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    g_Calls.clear();
    g_MenuEntries.AboutDialog = FakeAbout;
    g_MenuEntries.LanguageDialog = FakeLanguage;
    g_MenuEntries.HotkeyListDialog = FakeHotkeys;
    g_MenuEntries.OptionsDialog = FakeOptions;
    g_MenuEntries.AddPageDialog = FakeAddPage;
    g_MenuEntries.UpdateAllIcons = FakeIcons;
    g_MenuEntries.ToggleSearchWindow = FakeSearch;
    g_MenuEntries.ShowItemContextMenu = FakeShellMenu;
    g_MenuEntries.OpenItemLocation = FakeLocation;
    g_StoreOutlets.OpenItemProperties = FakeProperties;
    g_InputOutlets.ShowHelpTopic = FakeHelp;
  }
};

// Each command reaches its entry point once; those that open a dialog, the
// help or the options stay quiet while one of our dialogs is open.
TEST_F(MenuEntryTest, CommandsReachTheirEntryPoints) {
  MakePages(1);
  Add(0, "a", 0, 0);
  struct Case {
    int Id;
    int Cell;
    int Flags;
    const char* Want;        // with no dialog open
    const char* WantDialog;  // with one open
  } cases[] = {
      {40001, -1, 0, "about", ""},
      {40002, -1, 0, "language", ""},
      {40003, -1, 0, "help", "help"},
      {40007, -1, 0, "search 1 1", "search 1 1"},
      {40007, -1, CF_MOUSE, "search 1 0", "search 1 0"},
      {40011, -1, 0, "hotkeys", ""},
      {40017, -1, 0, "icons", "icons"},
      {40018, -1, 0, "options 11", ""},
      {40019, -1, 0, "options -1", ""},
      {40020, -1, 0, "addpage", ""},
      {40025, -1, 0, "options 14", ""},
      {40031, 0, 0, "shellmenu button", "shellmenu button"},
      {40032, 0, 0, "location 0", "location 0"},
      {40033, 0, 0, "location 1", "location 1"},
      {40041, 0, 0, "properties", "properties"},
      {40031, 3, 0, "", ""},  // an empty cell: nothing to act on
      {40041, -1, 0, "", ""},
  };
  HWND dialog = (HWND)(INT_PTR)0x4242;
  for (int open = 0; open < 2; ++open) {
    g_App.OpenDialogs[0] = open ? dialog : nullptr;
    g_App.OpenDialogCount = open;
    for (const Case& c : cases) {
      g_Calls.clear();
      g_App.Settings.Status &= ~STATUS_SEARCH;
      OnMenuCommand(c.Id, c.Cell, c.Flags);
      std::string want = open ? c.WantDialog : c.Want;
      std::vector<std::string> expected;
      if (!want.empty()) expected.push_back(want);
      EXPECT_EQ(expected, g_Calls) << c.Id << " cell " << c.Cell << (open ? " with a dialog open" : "");
    }
  }
  g_App.OpenDialogCount = 0;
  g_App.OpenDialogs[0] = nullptr;
}

// A point given with a button's command is where its menus open and what
// its launch carries (the search window passes the hit's row); without one
// each finds its own.
TEST_F(MenuEntryTest, ItemCommandsCarryAGivenPoint) {
  MakePages(1);
  ButtonInfo* folder = Add(0, "f", 0, 0, IT_FOLDER);
  ButtonInfo* program = Add(0, "p", 1, 0, 1);
  const POINT at = {321, 54};
  struct Case {
    int Id;
    ButtonInfo* Button;
    const char* Call;  // entry point reached, with the point
    const char* Launch;  // or the launch, with its point
  } cases[] = {
      {40031, program, "shellmenu button at 321,54", nullptr},
      {40032, program, "location 0 at 321,54", nullptr},
      {40033, program, "location 1 at 321,54", nullptr},
      {40067, program, "location 1 at 321,54", nullptr},  // no folder: its parent as a menu
      {40067, folder, nullptr, "321,54"},
      {40063, program, nullptr, "321,54"},
      {40064, program, nullptr, "321,54"},
  };
  for (const Case& c : cases) {
    for (int given = 0; given < 2; given++) {
      g_Calls.clear();
      g_InputLog = InputLog();
      EXPECT_EQ(1, DoItemCommand(c.Id, c.Button, 512, nullptr, given ? &at : nullptr)) << c.Id;
      if (c.Call) {
        std::string want = c.Call;
        if (!given) want = want.substr(0, want.find(" at "));
        EXPECT_EQ(std::vector<std::string>{want}, g_Calls) << c.Id;
      } else {
        ASSERT_EQ(1u, g_InputLog.Where.size()) << c.Id;
        EXPECT_EQ(std::string(given ? c.Launch : ""), g_InputLog.Where[0]) << c.Id;
      }
    }
  }
}

int RecordIconCache(int flags) {
  Note("iconcache " + std::to_string(flags));
  return 1;
}
void RecordLayout() { Note("layout"); }
void RecordRepaint(UINT parts) { Note("repaint " + std::to_string(parts)); }

// After start-up binding, "Update Icons" runs the tray's UpdateAllIcons.
TEST_F(MenuTest, UpdateIconsIsBound) {
  MakePages(1);
  TrayOutlets savedTray = g_TrayOutlets;
  g_MenuEntries = MenuEntryPoints();
  BindInputOutlets();
  g_Calls.clear();
  g_StoreOutlets.SaveIconCache = RecordIconCache;
  g_StoreOutlets.CalcMainWindowLayout = RecordLayout;
  g_StoreOutlets.RepaintMainWindow = RecordRepaint;
  OnMenuCommand(40017, -1, 0);
  std::vector<std::string> want = {"iconcache 1", "layout",
                                   "repaint " + std::to_string(RP_FRAME | RP_TABS | RP_BUTTONS | RP_PUSH)};
  EXPECT_EQ(want, g_Calls);
  g_TrayOutlets = savedTray;
}

struct HelpCall {
  HWND Caller;
  std::wstring File;
  UINT Command;
};
std::vector<HelpCall> g_Help;
HWND RecordHelp(HWND caller, const wchar_t* file, UINT command, DWORD_PTR) {
  g_Help.push_back({caller, file, command});
  return nullptr;
}

// "Help" opens the help file beside the program through the viewer seam.
TEST_F(MenuTest, HelpOpensTheHelpFile) {
  TrayOutlets savedTray = g_TrayOutlets;
  BindInputOutlets();
  g_Help.clear();
  g_SystemSeams.HtmlHelp = RecordHelp;
  wchar_t program[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  std::wstring folder(program, wcsrchr(program, L'\\') + 1);
  OnMenuCommand(40003, -1, 0);
  EXPECT_EQ(1, ShowHelpTopic(L"keys.htm"));
  ASSERT_EQ(2u, g_Help.size());
  EXPECT_EQ(folder + L"Docs\\Vantrel_en.chm", g_Help[0].File);
  EXPECT_EQ(GetDesktopWindow(), g_Help[0].Caller);
  EXPECT_EQ(0u, g_Help[0].Command);  // display the topic
  EXPECT_EQ(folder + L"Docs\\Vantrel_en.chm::/keys.htm", g_Help[1].File);
  // No viewer: nothing to open, and no crash.
  g_SystemSeams.HtmlHelp = nullptr;
  EXPECT_EQ(0, ShowHelpTopic(nullptr));
  g_TrayOutlets = savedTray;
}

int FakeCellRect(int cell, RECT* r) {
  if (cell != 1) return 0;
  *r = RECT{40, 20, 80, 60};
  return 1;
}

// A visible launcher window at the screen's top-left, client = screen.
class MenuPointTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VnMenuPointWindow";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                              wc.hInstance, nullptr);
    ShowWindow(window_, SW_SHOWNA);
    g_App.MainWnd = window_;
    g_InputOutlets.GetCellRect = FakeCellRect;
  }
  void TearDown() override {
    g_App.MainWnd = nullptr;
    DestroyWindow(window_);
    MenuTest::TearDown();
  }
  HWND window_ = nullptr;
};

TEST_F(MenuPointTest, ItemMenuPoints) {
  POINT cursor;
  GetCursorPos(&cursor);
  POINT offCursor = {cursor.x + 1, cursor.y + 1};
  POINT saved = {500, 600};
  struct Case {
    int Cell;
    const POINT* Saved;
    int Flags;
    bool Visible;
    POINT Want;
  } cases[] = {
      {1, nullptr, 0, true, {60, 40}},           // the cell's centre
      {1, nullptr, 0x400, true, {81, 20}},       // right of it
      {1, nullptr, 0x800, true, {40, 61}},       // below it
      {1, nullptr, 0x80, true, offCursor},       // a global trigger: at the cursor
      {1, nullptr, 0x480, true, {81, 20}},
      {1, &saved, 0x2000, true, saved},
      {1, nullptr, 0x2000, true, {60, 40}},      // no point saved
      {2, nullptr, 0, true, offCursor},          // no such cell
      {-1, nullptr, 0, true, offCursor},
      {1, nullptr, 0, false, offCursor},         // the window is hidden
  };
  for (const Case& c : cases) {
    ShowWindow(window_, c.Visible ? SW_SHOWNA : SW_HIDE);
    POINT pt = GetItemMenuPoint(c.Cell, c.Saved, c.Flags);
    EXPECT_EQ(c.Want.x, pt.x) << "case " << (&c - cases);
    EXPECT_EQ(c.Want.y, pt.y) << "case " << (&c - cases);
  }
}

RECT g_MenuRect;
void CALLBACK NoteMenuAndClose(HWND w, UINT, UINT_PTR id, DWORD) {
  KillTimer(w, id);
  if (HWND menu = FindWindowW(L"#32768", nullptr)) GetWindowRect(menu, &g_MenuRect);
  EndMenu();
}

// "Show Shell Menu" from the button menu opens the shell's menu of the
// button's file at its cell.
TEST_F(MenuPointTest, ShellMenuOpensAtTheCell) {
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ASSERT_TRUE(SUCCEEDED(SHGetMalloc(&g_App.Core.ShellMalloc)));
  ASSERT_TRUE(SUCCEEDED(SHGetDesktopFolder(&g_App.Core.DesktopFolder)));
  TempDir dir;
  std::wstring file = dir.File(L"target.txt");
  ASSERT_TRUE(WriteFileBytes(file, "x"));
  MakePages(1);
  ButtonInfo* b = Add(0, "a", 1, 0);
  ASSERT_NE(nullptr, b);
  b->File = StoreDupString(file.c_str());
  TrayOutlets savedTray = g_TrayOutlets;
  BindInputOutlets();
  g_InputOutlets.GetCellRect = FakeCellRect;
  g_MenuRect = RECT{-1, -1, -1, -1};
  SetTimer(window_, 1, 300, NoteMenuAndClose);
  OnMenuCommand(40031, 1, 0);
  EXPECT_EQ(60, g_MenuRect.left);
  EXPECT_EQ(40, g_MenuRect.top);
  g_TrayOutlets = savedTray;
  g_App.Core.DesktopFolder->Release();
  g_App.Core.ShellMalloc->Release();
  g_App.Core.DesktopFolder = nullptr;
  g_App.Core.ShellMalloc = nullptr;
  if (SUCCEEDED(init)) CoUninitialize();
}

// --- Open Parent Folder and the launcher making way for it ---

// What the location seam saw: a window or a menu asked for, and whether the
// launcher was still on screen at that moment.
std::vector<std::string> g_Located;
void NoteLocationAndLauncher(ButtonInfo*, int how, const POINT*) {
  g_Located.push_back(std::string(how & LOC_AS_MENU ? "menu" : "window") +
                      (IsWindowVisible(g_App.MainWnd) ? " beside the launcher" : " after the launcher went"));
}

// "Open Parent Folder" (40032, and 40065 on a button that is no folder)
// makes way for the folder's window before it opens, as a launch does:
// unless pinned, and not for what never hides (a launch from the window
// the foreground guard keeps, one without history). As a menu (40033, and
// 40067 on no folder) it opens by the button, which stays.
TEST_F(MenuPointTest, OpenParentFolderHidesTheLauncherBeforeTheFolderOpens) {
  MakePages(1);
  ButtonInfo* file = Add(0, "file", 0, 0, 1);
  g_MenuEntries.OpenItemLocation = NoteLocationAndLauncher;
  const char* kAfter = "window after the launcher went";
  const char* kBeside = "window beside the launcher";
  const char* kMenu = "menu beside the launcher";
  const struct {
    int Id;
    int Flags;
    bool Pinned;
    const char* Seen;  // by the seam, when the folder opened
    bool Visible;      // the launcher afterwards
  } cases[] = {
      {40032, 0, false, kAfter, false},
      {40032, 128, false, kAfter, false},  // a sub-menu's button menu
      {40032, 0, true, kBeside, true},
      {40032, 128, true, kBeside, true},
      {40032, LF_FROM_WINDOW, false, kBeside, true},
      {40032, LF_NO_HISTORY, false, kBeside, true},
      {40065, 0, false, kAfter, false},
      {40065, 0, true, kBeside, true},
      {40065, LF_FROM_WINDOW, false, kBeside, true},
      {40065, LF_NO_HISTORY, false, kBeside, true},
      {40033, 0, false, kMenu, true},
      {40033, 128, true, kMenu, true},
      {40067, 0, false, kMenu, true},
      {40067, 0, true, kMenu, true},
  };
  for (const auto& c : cases) {
    ShowWindow(window_, SW_SHOWNA);
    g_App.Settings.Status = c.Pinned ? (UINT)STATUS_PINNED : 0u;
    g_Located.clear();
    EXPECT_EQ(1, DoItemCommand(c.Id, file, c.Flags, nullptr));
    std::string what = std::to_string(c.Id) + " flags " + std::to_string(c.Flags) + (c.Pinned ? " pinned" : "");
    EXPECT_EQ(std::vector<std::string>{c.Seen}, g_Located) << what;
    EXPECT_EQ(c.Visible, IsWindowVisible(window_) != FALSE) << what;
  }
}

int g_ShellOpens;
BOOL WINAPI CountShellOpen(SHELLEXECUTEINFOW*) {
  ++g_ShellOpens;
  return TRUE;
}

int TakeQueuedCloses(HWND w) {
  MSG msg;
  int n = 0;
  while (PeekMessageW(&msg, w, WM_CLOSE, WM_CLOSE, PM_REMOVE)) ++n;
  return n;
}

// In /n mode the folder's window ends the program once the launcher went:
// one WM_CLOSE whichever way the window opens (Explorer selecting a file,
// the shell opening a location), also when a sub-menu asks for the window
// of a hidden launcher; a pinned launcher stays, and so does the program.
TEST_F(MenuPointTest, InOneShotModeTheFolderWindowEndsTheProgramOnce) {
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ASSERT_TRUE(SUCCEEDED(SHGetMalloc(&g_App.Core.ShellMalloc)));
  ASSERT_TRUE(SUCCEEDED(SHGetDesktopFolder(&g_App.Core.DesktopFolder)));
  ScopedRestore<LaunchPlatform> launch(g_LaunchPlatform);
  ScopedRestore<FileOpsPlatform> fileOps(g_FileOpsPlatform);
  g_LaunchPlatform.ShellExecuteExW = CountShellOpen;
  InitFileOpsPlatform();  // the location opener itself
  TempDir dir;
  std::wstring path = dir.File(L"target.txt");
  ASSERT_TRUE(WriteFileBytes(path, "x"));
  MakePages(1);
  ButtonInfo* file = Add(0, "file", 0, 0, 1);
  file->File = StoreDupString(path.c_str());
  ButtonInfo* documents = Add(0, "documents", 1, 0, IT_FOLDERLIKE | CSIDL_PERSONAL);
  g_App.RunState = RS_N_MODE;
  const struct {
    const char* Way;
    ButtonInfo* Button;
    bool Pinned;
    bool Command;  // 40032; else the sub-menu's request with the launcher hidden
    int Closes;
  } cases[] = {
      {"a file: Explorer selects it", file, false, true, 1},
      {"a special folder: the shell opens its parent", documents, false, true, 1},
      {"pinned", file, true, true, 0},
      {"pinned, a special folder", documents, true, true, 0},
      {"a sub-menu asks, a file", file, false, false, 1},
      {"a sub-menu asks, a special folder", documents, false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Way);
    ShowWindow(window_, c.Command ? SW_SHOWNA : SW_HIDE);
    g_App.Settings.Status = c.Pinned ? (UINT)STATUS_PINNED : 0u;
    TakeQueuedCloses(window_);
    g_ShellOpens = 0;
    if (c.Command) EXPECT_EQ(1, DoItemCommand(40032, c.Button, 0, nullptr));
    else g_MenuEntries.OpenItemLocation(c.Button, 0, nullptr);
    EXPECT_EQ(1, g_ShellOpens) << "the folder's window";
    EXPECT_EQ(c.Pinned, IsWindowVisible(window_) != FALSE);
    EXPECT_EQ(c.Closes, TakeQueuedCloses(window_));
  }
  g_App.Core.DesktopFolder->Release();
  g_App.Core.ShellMalloc->Release();
  g_App.Core.DesktopFolder = nullptr;
  g_App.Core.ShellMalloc = nullptr;
  if (SUCCEEDED(init)) CoUninitialize();
}

// What Explorer was asked to select, in order.
std::vector<std::wstring> g_Selected;
BOOL WINAPI NoteShellSelect(SHELLEXECUTEINFOW* sei) {
  g_Selected.push_back(sei->lpParameters ? sei->lpParameters : L"");
  return TRUE;
}

// The command is held where it has found what to open, before the opener
// runs: a launch thread records another button in the history meanwhile.
void (*g_RealOpener)(ButtonInfo*, int, const POINT*);
ButtonInfo* g_LaunchedMeanwhile;
void OpenAfterALaunchMeanwhile(ButtonInfo* b, int how, const POINT* where) {
  if (g_LaunchedMeanwhile) {
    std::thread launch([] { EXPECT_EQ(1, AddHistoryEntry(g_LaunchedMeanwhile, 0, 0)); });
    launch.join();
  }
  g_RealOpener(b, how, where);
}

// Open Parent Folder of a history button opens where its newest entry
// lies, read once when the command comes, and the launcher makes way for
// that window first; with no entry nothing opens, and the launcher stays
// where it is. An entry a launch records meanwhile changes neither.
TEST_F(MenuPointTest, HistoryButtonsParentFolderHidesTheLauncherOnlyForAFolderToOpen) {
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ASSERT_TRUE(SUCCEEDED(SHGetMalloc(&g_App.Core.ShellMalloc)));
  ASSERT_TRUE(SUCCEEDED(SHGetDesktopFolder(&g_App.Core.DesktopFolder)));
  ScopedRestore<LaunchPlatform> launch(g_LaunchPlatform);
  ScopedRestore<FileOpsPlatform> fileOps(g_FileOpsPlatform);
  g_LaunchPlatform.ShellExecuteExW = NoteShellSelect;
  InitFileOpsPlatform();  // the location opener itself
  g_RealOpener = g_MenuEntries.OpenItemLocation;
  g_MenuEntries.OpenItemLocation = OpenAfterALaunchMeanwhile;
  TempDir dir;
  MakePages(1);
  ButtonInfo* files[2] = {};
  std::wstring select[2];
  for (int i = 0; i < 2; i++) {
    std::wstring path = dir.File(i ? L"later.txt" : L"target.txt");
    ASSERT_TRUE(WriteFileBytes(path, "x"));
    files[i] = Add(0, i ? "later" : "file", i, 0, 1);
    files[i]->File = StoreDupString(path.c_str());
    select[i] = L"/select,\"" + path + L"\"";
  }
  ButtonInfo* history = Add(0, "history", 2, 0, IT_HISTORY | ITEM_SHOW_NEWEST);
  const struct {
    const char* Way;
    int Capacity;
    int Newest;      // the file launched last: 0, 1, or -1 for none
    int Meanwhile;   // the file a launch records meanwhile, or -1
    int Selected;    // the file Explorer selects, or -1 for nothing opened
  } cases[] = {
      {"no history kept", 0, -1, -1, -1},
      {"an empty history", 10, -1, -1, -1},
      {"the file launched last", 10, 0, -1, 0},
      {"an empty history, a file launched meanwhile", 10, -1, 1, -1},
      {"the file launched last, another launched meanwhile", 10, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Way);
    ASSERT_EQ(1, ResizeHistory(0));
    ASSERT_EQ(1, ResizeHistory(c.Capacity));
    if (c.Newest >= 0) {
      ASSERT_EQ(1, AddHistoryEntry(files[c.Newest], 0, 0));
    }
    g_LaunchedMeanwhile = c.Meanwhile >= 0 ? files[c.Meanwhile] : nullptr;
    ShowWindow(window_, SW_SHOWNA);
    g_App.Settings.Status = 0;
    g_Selected.clear();
    EXPECT_EQ(1, DoItemCommand(40032, history, 0, nullptr));
    std::vector<std::wstring> want;
    if (c.Selected >= 0) want.push_back(select[c.Selected]);
    EXPECT_EQ(want, g_Selected) << "Explorer selecting the file";
    bool opened = c.Selected >= 0;
    EXPECT_EQ(!opened, IsWindowVisible(window_) != FALSE) << (opened ? "it made way" : "nothing opened: it stays");
  }
  g_LaunchedMeanwhile = nullptr;
  g_App.Core.DesktopFolder->Release();
  g_App.Core.ShellMalloc->Release();
  g_App.Core.DesktopFolder = nullptr;
  g_App.Core.ShellMalloc = nullptr;
  if (SUCCEEDED(init)) CoUninitialize();
}

}  // namespace
