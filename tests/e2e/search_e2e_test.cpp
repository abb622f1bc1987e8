// The search window of the real Vantrel.exe: opened by its menu command,
// typed into, launching the selected hit with Enter and closed with Esc.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "e2e/submenu_windows.h"
#include "e2e/screen_capture.h"
#include "e2e/submenu_windows.h"
#include "support/skin_files.h"
#include "support/test_support.h"

namespace {

using namespace e2e;

HWND FindSearchWindowOf(DWORD pid, DWORD timeoutMs = 5000) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    for (HWND w = FindWindowExW(nullptr, nullptr, L"VnSearchWndClass", nullptr); w;
         w = FindWindowExW(nullptr, w, L"VnSearchWndClass", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pid && IsWindowVisible(w)) return w;
    }
    Sleep(20);
  }
  return nullptr;
}


// The edit field is a window of its own, owned by the search window.
HWND FindSearchEdit(HWND search) {
  for (HWND w = FindWindowExW(nullptr, nullptr, L"Edit", nullptr); w; w = FindWindowExW(nullptr, w, L"Edit", nullptr))
    if (GetWindow(w, GW_OWNER) == search) return w;
  return nullptr;
}

// The windows of a fresh start whose search window the search command
// opened. again: a window open at the last exit comes back with the
// launcher, and only without one the command opens it.
struct SearchWindows {
  HWND Launcher, Search, Edit;
};
SearchWindows StartWithSearchWindow(Launcher& l, const ProgramFolder& folder, bool again = false) {
  SearchWindows s = {};
  s.Launcher = l.StartReady(folder, L"/n /l");
  if (!s.Launcher || !BecomesVisible(s.Launcher)) return s;
  if (again) s.Search = FindSearchWindowOf(l.Info.dwProcessId, 1000);
  if (!s.Search) {
    PostMessageW(s.Launcher, WM_COMMAND, 40007, 0);
    s.Search = FindSearchWindowOf(l.Info.dwProcessId);
  }
  if (s.Search) s.Edit = FindSearchEdit(s.Search);
  return s;
}

bool BecomesForeground(HWND w) {
  for (int i = 0; i < 100 && GetForegroundWindow() != w; i++) Sleep(20);
  return GetForegroundWindow() == w;
}

// The window grows by one row per hit; waits until its height stops changing.
int SettledHeight(HWND w) {
  int last = -1;
  for (int i = 0; i < 50; i++) {
    Sleep(60);
    int h = WindowRect(w).bottom - WindowRect(w).top;
    if (h == last) return h;
    last = h;
  }
  return last;
}

void Type(HWND edit, const wchar_t* text) {
  for (const wchar_t* p = text; *p; p++) PostMessageW(edit, WM_CHAR, *p, 1);
}

// Types text that finds hits hits into an empty field: the height of one row.
int RowHeightOfHits(HWND search, HWND edit, const wchar_t* text, int hits) {
  int empty = SettledHeight(search);
  Type(edit, text);
  return (SettledHeight(search) - empty) / hits;
}

void Key(HWND edit, WORD vk) {
  PostMessageW(edit, WM_KEYDOWN, vk, 1);
  PostMessageW(edit, WM_KEYUP, vk, 0xC0000001);
}

// A child menu opened from the search window belongs to it (so it stays in
// front of it); one opened from the launcher belongs to the launcher.
TEST(SearchE2E, AChildMenuOpenedFromTheSearchWindowBelongsToIt) {
  ProgramFolder folder(false);
  folder.SeedSettings(1, L"KeyboardOption=00000005\r\n", {Button(0x10, L"Drawer", L"", L"", 0, L"SubMenuIdx=0\r\n")},
                      L"00b4e001");
  ASSERT_TRUE(SeedChildMenu(folder, 0));
  Launcher l;
  HWND w = l.StartReady(folder, L"/n /l");
  ASSERT_NE(nullptr, w);
  ASSERT_TRUE(BecomesVisible(w));
  PostMessageW(w, WM_COMMAND, 40007, 0);
  HWND search = FindSearchWindowOf(l.Info.dwProcessId);
  ASSERT_NE(nullptr, search);
  HWND edit = FindSearchEdit(search);
  ASSERT_NE(nullptr, edit);
  Type(edit, L"drawer");
  SettledHeight(search);
  Key(edit, VK_RETURN);
  std::vector<HWND> m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(search, GetWindow(m[0], GW_OWNER));
  PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
  ASSERT_EQ(0u, WaitMenus(l, 0).size());
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(w, GetWindow(m[0], GW_OWNER));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, l.Quit());
}

// With the shipped skin the hits are drawn like sub-menu entries: the
// selected one on the skin's selected face (no classic highlight) in the
// skin's white, the others in its light grey on the skin's dark background.
TEST(SearchE2E, SkinnedRowsTakeTheSkinsFacesAndTextColours) {
  ProgramFolder folder(true);
  InstallSettingsTool(folder.Dir.Path);
  folder.SeedSettings(1, L"", {folder.MarkerButton(L"Notebook", 1, 0), folder.MarkerButton(L"Mynote", 0, 1)});
  ToolRun r = RunSettingsTool(folder.Dir.Path, folder.Dir.File(L"Data"), {L"skin", L"\\Basalt"});
  ASSERT_EQ(0, r.Code) << r.Output;
  Launcher l;
  SearchWindows sw = StartWithSearchWindow(l, folder);
  ASSERT_NE(nullptr, sw.Edit) << "no search window";
  HWND search = sw.Search, edit = sw.Edit;
  int row = RowHeightOfHits(search, edit, L"note", 2);
  ASSERT_GT(row, 0);
  std::unique_ptr<Canvas> shot = CaptureAndKeep(search, L"search_window_skin.bmp");
  // Rows lie below the edit field, the selected one first.
  auto count = [&](int top, COLORREF want, int tolerance, int fromX = 0) {
    int n = 0;
    for (int y = top; y < top + row && y < shot->Height; y++)
      for (int x = fromX; x < shot->Width; x++) {
        DWORD p = shot->Bits[y * shot->Width + x];
        int dr = abs((int)((p >> 16) & 0xFF) - GetRValue(want)), dg = abs((int)((p >> 8) & 0xFF) - GetGValue(want)),
            db = abs((int)(p & 0xFF) - GetBValue(want));
        n += dr <= tolerance && dg <= tolerance && db <= tolerance;
      }
    return n;
  };
  // The rows begin under the edit field (the frame below them is the skin's).
  int first = (int)(WindowRect(edit).bottom - WindowRect(search).top), second = first + row;
  EXPECT_EQ(0, count(first, GetSysColor(COLOR_HIGHLIGHT), 0)) << "no classic highlight";
  EXPECT_GT(count(first, RGB(255, 255, 255), 8), 10) << "the selected name in the skin's white";
  EXPECT_GT(count(second, RGB(0xD5, 0xDB, 0xE2), 24), 10) << "the other name in the skin's grey";
  // Right of the icon and the name.
  // A classic background would fill thousands of these pixels; a few come
  // from a stray window of an earlier test that lies over the screen copy.
  EXPECT_LT(count(second, GetSysColor(COLOR_MENU), 0, shot->Width / 2), 100) << "no classic background behind it";
  EXPECT_EQ(0, l.Quit());
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

TEST(SearchE2E, TypedTextListsHitsInOrderEnterLaunchesAndEscCloses) {
  ProgramFolder folder(false);
  // Row, column: "NOTES" sits in an earlier row than "Notebook"; "Mynote"
  // matches further in; "Calc" not at all.
  folder.SeedSettings(1, L"KeyboardOption=00000005\r\n", {folder.MarkerButton(L"Notebook", 1, 0), folder.MarkerButton(L"Mynote", 0, 1),
                                folder.MarkerButton(L"NOTES", 0, 4), folder.MarkerButton(L"Calc", 0, 2)},
                      L"00b4e001");  // without "close the search window after a launch"
  Launcher l;
  SearchWindows sw = StartWithSearchWindow(l, folder);
  ASSERT_NE(nullptr, sw.Edit) << "no search window";
  HWND w = sw.Launcher, search = sw.Search, edit = sw.Edit;
  RECT lr = WindowRect(w), sr = WindowRect(search);
  EXPECT_EQ(lr.left, sr.left) << "attached below the launcher";
  EXPECT_EQ(lr.bottom, sr.top);
  int empty = SettledHeight(search);

  Type(edit, L"note");
  int three = SettledHeight(search);
  EXPECT_GT(three, empty);
  // The selected first row is drawn highlighted.
  std::unique_ptr<Canvas> shot = CaptureAndKeep(search, L"search_window.bmp");
  COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
  int lit = 0;
  for (int i = 0; i < shot->Width * shot->Height; i++) {
    DWORD p = shot->Bits[i];
    lit += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) == hl;
  }
  EXPECT_GT(lit, shot->Width * 10) << "no highlighted row";
  EXPECT_LT(lit, shot->Width * shot->Height / 2) << "only one row is highlighted";
  Key(edit, VK_RETURN);  // the first hit is selected
  WaitForMarks(folder, 1);
  EXPECT_EQ("NOTES", MarkNames(folder));
  Key(edit, VK_DOWN);
  Key(edit, VK_RETURN);
  WaitForMarks(folder, 2);
  Key(edit, VK_DOWN);
  Key(edit, VK_RETURN);
  WaitForMarks(folder, 3);
  EXPECT_EQ("NOTES Notebook Mynote", MarkNames(folder));

  // One more letter narrows the list to one row.
  Type(edit, L"b");
  int one = SettledHeight(search);
  EXPECT_LT(one, three);
  EXPECT_GT(one, empty);
  EXPECT_EQ((three - empty) / 3, one - empty) << "one row per hit";

  // Moving the launcher takes the window along.
  SetWindowPos(w, nullptr, lr.left + 40, lr.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Sleep(300);
  EXPECT_EQ(WindowRect(w).left, WindowRect(search).left);
  EXPECT_EQ(WindowRect(w).bottom, WindowRect(search).top);

  // The search command closes it again.
  PostMessageW(w, WM_COMMAND, 40007, 0);
  DWORD start = GetTickCount();
  while (IsWindow(search) && GetTickCount() - start < 5000) Sleep(20);
  EXPECT_FALSE(IsWindow(search));
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_TRUE(IsWindow(w));

  // A character typed over the launcher opens the window with it.
  PostMessageW(w, WM_CHAR, 'c', 1);
  search = FindSearchWindowOf(l.Info.dwProcessId);
  ASSERT_NE(nullptr, search);
  edit = FindSearchEdit(search);
  EXPECT_EQ(one, SettledHeight(search)) << "only Calc";
  wchar_t typed[16] = L"";
  SendMessageW(edit, WM_GETTEXT, 16, (LPARAM)typed);  // GetWindowTextW sees only the caption across processes
  EXPECT_STREQ(L"c", typed);
  Key(edit, VK_RETURN);
  WaitForMarks(folder, 4);
  EXPECT_EQ("NOTES Notebook Mynote Calc", MarkNames(folder));
  // Opened by typing, it closes when its text is erased.
  PostMessageW(edit, WM_CHAR, VK_BACK, 1);
  start = GetTickCount();
  while (IsWindow(search) && GetTickCount() - start < 5000) Sleep(20);
  EXPECT_FALSE(IsWindow(search));
  EXPECT_TRUE(Visible(w));
  PostMessageW(w, WM_CHAR, 'c', 1);
  search = FindSearchWindowOf(l.Info.dwProcessId);
  ASSERT_NE(nullptr, search);
  edit = FindSearchEdit(search);
  EXPECT_EQ(one, SettledHeight(search));
  // Esc is the launcher's Close key: the launcher hides, the search window
  // and its edit field with it.
  Key(edit, VK_ESCAPE);
  EXPECT_TRUE(BecomesVisible(w, false));
  EXPECT_TRUE(BecomesVisible(search, false));
  EXPECT_FALSE(Visible(edit));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, l.Quit());

  // Started again, the window comes back with the last text and its hits.
  Launcher again;
  sw = StartWithSearchWindow(again, folder, true);
  ASSERT_NE(nullptr, sw.Edit) << "no search window";
  w = sw.Launcher, search = sw.Search, edit = sw.Edit;
  typed[0] = 0;
  SendMessageW(edit, WM_GETTEXT, 16, (LPARAM)typed);
  EXPECT_STREQ(L"c", typed);
  EXPECT_EQ(one, SettledHeight(search));
  EXPECT_EQ(0, again.Quit());
}

// A press, moves in steps and a release, as a device would send them.
// A drag with the real pointer: moves injected alone snap back to the X
// pointer when the machine is slow to read them.
void InjectDrag(POINT from, POINT to) {
  std::wstring steps = L"mousemove " + std::to_wstring(from.x) + L" " + std::to_wstring(from.y) + L" sleep 0.2 mousedown 1";
  for (int k = 1; k <= 5; k++)
    steps += L" sleep 0.05 mousemove " + std::to_wstring(from.x + (to.x - from.x) * k / 5) + L" " +
             std::to_wstring(from.y + (to.y - from.y) * k / 5);
  // The last step, one pixel on after the release, tells when all is done.
  steps += L" sleep 0.1 mouseup 1 sleep 0.1 mousemove " + std::to_wstring(to.x + 1) + L" " + std::to_wstring(to.y);
  ASSERT_TRUE(RunXdotool(steps));
  DWORD start = GetTickCount();
  POINT at = {};
  while (GetTickCount() - start < 10000 && !(GetCursorPos(&at) && at.x == to.x + 1 && at.y == to.y)) Sleep(20);
  Sleep(300);
}

RECT Relative(RECT r, RECT to) { return RECT{r.left - to.left, r.top - to.top, r.right - to.left, r.bottom - to.top}; }

TEST(SearchE2E, UserKeysActOnTheHitAndTheDraggedPlaceComesBackAtTheNextStart) {
  ProgramFolder folder(false);
  // Only the user's own keys: up, down, F5 to press, Esc to close. Enter
  // is nothing here.
  folder.SeedSettings(1,
                      L"KeyboardOption=00000001\r\n[Keyboard]\r\nButton001=00000026\r\nButton003=00000028\r\n"
                      L"Button010=00000074\r\nGeneral000=0000001B\r\n",
                      {folder.MarkerButton(L"Alpha", 0, 0), folder.MarkerButton(L"Albert", 0, 1)}, L"00b4e001");
  Launcher l;
  SearchWindows sw = StartWithSearchWindow(l, folder);
  ASSERT_NE(nullptr, sw.Edit) << "no search window";
  HWND w = sw.Launcher, search = sw.Search, edit = sw.Edit;
  Type(edit, L"al");
  int two = SettledHeight(search);

  // One tooltip tool per row.
  HWND tip = nullptr;
  for (HWND t = FindWindowExW(nullptr, nullptr, L"tooltips_class32", nullptr); t && !tip;
       t = FindWindowExW(nullptr, t, L"tooltips_class32", nullptr))
    if (GetWindow(t, GW_OWNER) == search) tip = t;
  ASSERT_NE(nullptr, tip);
  EXPECT_EQ(2, (int)SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));

  Key(edit, VK_RETURN);
  Sleep(500);
  EXPECT_EQ("", MarkNames(folder)) << "Enter is no key of this user";
  Key(edit, VK_F5);
  WaitForMarks(folder, 1);
  Key(edit, VK_DOWN);
  Key(edit, VK_F5);
  WaitForMarks(folder, 2);
  EXPECT_EQ("Alpha Albert", MarkNames(folder));
  // Typed on the keyboard (through the thread's key hook): one launch per
  // press, and the keys never reach the text. A click puts the caret back
  // into the field the launches took the focus from.
  RECT field = WindowRect(edit);
  POINT inField = {(field.left + field.right) / 2, (field.top + field.bottom) / 2};
  InjectClick(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, &inField);
  ASSERT_TRUE(BecomesForeground(edit));
  InjectKeys({VK_UP});
  InjectKeys({VK_F5});
  WaitForMarks(folder, 3);
  Sleep(500);
  EXPECT_EQ("Alpha Albert Alpha", MarkNames(folder));
  wchar_t typed[16] = L"";
  SendMessageW(edit, WM_GETTEXT, 16, (LPARAM)typed);
  EXPECT_STREQ(L"al", typed);

  // The right edge widens it, a press beside the rows moves it.
  RECT lr = WindowRect(w), before = WindowRect(search);
  InjectDrag(POINT{before.right - 2, before.bottom - 8}, POINT{before.right + 58, before.bottom - 8});
  RECT wider = WindowRect(search);
  EXPECT_EQ(before.left, wider.left);
  EXPECT_EQ(before.right + 60, wider.right);
  InjectDrag(POINT{(wider.left + wider.right) / 2, wider.bottom - 2},
             POINT{(wider.left + wider.right) / 2 - 30, wider.bottom - 2 + 25});
  RECT moved = WindowRect(search);
  EXPECT_EQ(wider.left - 30, moved.left);
  EXPECT_EQ(wider.top + 25, moved.top);
  EXPECT_EQ(wider.right - wider.left, moved.right - moved.left);
  EXPECT_EQ(two, moved.bottom - moved.top);
  RECT editRect = WindowRect(edit);
  EXPECT_GT(editRect.left, moved.left);
  EXPECT_LT(editRect.right, moved.right);
  EXPECT_GT(editRect.top, moved.top) << "the edit field went along";
  RECT kept = Relative(moved, lr);
  EXPECT_EQ(0, l.Quit());

  // The next start puts it where it was, relative to the launcher.
  Launcher again;
  sw = StartWithSearchWindow(again, folder, true);
  ASSERT_NE(nullptr, sw.Edit) << "no search window";
  w = sw.Launcher, search = sw.Search, edit = sw.Edit;
  EXPECT_EQ(two, SettledHeight(search)) << "the last text and its hits";
  RECT back = Relative(WindowRect(search), WindowRect(w));
  EXPECT_EQ(kept.left, back.left);
  EXPECT_EQ(kept.top, back.top);
  EXPECT_EQ(kept.right, back.right);
  // Esc hides the launcher and the search window with it.
  Key(edit, VK_ESCAPE);
  EXPECT_TRUE(BecomesVisible(search, false));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, again.Quit());
}

// Typing in the search window is using the launcher: with the edit in
// front and the pointer elsewhere it neither hides nor takes the front.
// With another window in front, the pointer resting on the search window
// keeps it as the pointer on the launcher would.
TEST(SearchE2E, TheEditInFrontKeepsTheLauncherShown) {
  ProgramFolder folder(false);
  folder.SeedSettings(1, L"", {folder.MarkerButton(L"Notebook", 0, 0)});
  Launcher l;
  SearchWindows sw = {};
  sw.Launcher = l.StartReady(folder, L"/n");  // not pinned: it may hide
  ASSERT_TRUE(sw.Launcher);
  ASSERT_TRUE(MovePointer(1250, 1000));
  SendMessageW(sw.Launcher, WMA_SHOWLAUNCHER, 0, 0);
  ASSERT_TRUE(BecomesVisible(sw.Launcher));
  ASSERT_TRUE(BringToFront(sw.Launcher));  // it has been active since it was shown
  Sleep(700);
  PostMessageW(sw.Launcher, WM_COMMAND, 40007, 0);
  sw.Search = FindSearchWindowOf(l.Info.dwProcessId);
  ASSERT_TRUE(sw.Search);
  sw.Edit = FindSearchEdit(sw.Search);
  ASSERT_TRUE(sw.Edit);
  ASSERT_TRUE(BringToFront(sw.Edit));
  HWND front = sw.Edit;
  for (DWORD start = GetTickCount(); GetTickCount() - start < 1500 && front == sw.Edit; Sleep(10))
    front = GetForegroundWindow();
  EXPECT_EQ(sw.Edit, front) << (front == sw.Launcher ? "the launcher took the front" : "");
  EXPECT_TRUE(IsWindowVisible(sw.Launcher));
  EXPECT_TRUE(IsWindowVisible(sw.Search));

  RECT lr = WindowRect(sw.Launcher), sr = WindowRect(sw.Search);
  POINT onSearch = {(sr.left + sr.right) / 2, (sr.top + sr.bottom) / 2};
  ASSERT_FALSE(PtInRect(&lr, onSearch)) << "the search window lies beside the launcher";
  ASSERT_TRUE(MovePointer(onSearch.x, onSearch.y));
  HWND other = CreateWindowExW(0, L"STATIC", L"VnTestFront", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 900, 700, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(other);
  ASSERT_TRUE(BringToFront(other));
  Sleep(1000);
  EXPECT_TRUE(IsWindowVisible(sw.Launcher)) << "hidden with the pointer on the search window";
  ASSERT_TRUE(MovePointer(1250, 1000));
  EXPECT_TRUE(BecomesVisible(sw.Launcher, false)) << "the pointer left both windows";
  DestroyWindow(other);
  EXPECT_EQ(0, l.Quit());
}

// Shown at the cursor, the launcher moves; the search window goes along and
// keeps its place beside it, however often that happens, and the place it
// kept comes back at the next start.
TEST(SearchE2E, ShowingAtTheCursorKeepsTheSearchWindowBesideTheLauncher) {
  ProgramFolder folder(false);
  folder.SeedSettings(1, L"", {folder.MarkerButton(L"Notebook", 0, 0), folder.MarkerButton(L"Notes", 1, 0)});
  Launcher l;
  SearchWindows sw = StartWithSearchWindow(l, folder);
  ASSERT_NE(nullptr, sw.Edit) << "no search window";
  HWND w = sw.Launcher, search = sw.Search, edit = sw.Edit;
  Type(edit, L"note");
  SettledHeight(search);
  RECT kept = Relative(WindowRect(search), WindowRect(w));
  RECT keptEdit = Relative(WindowRect(edit), WindowRect(w));
  RECT last = WindowRect(w);
  for (POINT at : {POINT{300, 200}, POINT{560, 380}, POINT{300, 200}}) {
    ASSERT_TRUE(MovePointer(at.x, at.y));
    SendMessageW(w, WMA_SHOWLAUNCHER, MAKEWPARAM(0x202, 0xFFFF), 0);  // the body's corner to the cursor
    Sleep(200);
    RECT lr = WindowRect(w);
    EXPECT_FALSE(EqualRect(&lr, &last)) << "the launcher moved to " << at.x << "," << at.y;
    last = lr;
    RECT now = Relative(WindowRect(search), lr), nowEdit = Relative(WindowRect(edit), lr);
    EXPECT_TRUE(EqualRect(&kept, &now)) << "at " << at.x << "," << at.y << ": " << now.left << "," << now.top
                                        << " instead of " << kept.left << "," << kept.top;
    EXPECT_TRUE(EqualRect(&keptEdit, &nowEdit)) << "the edit field went along";
  }
  EXPECT_EQ(0, l.Quit());

  Launcher again;
  sw = StartWithSearchWindow(again, folder, true);
  ASSERT_NE(nullptr, sw.Edit) << "no search window";
  w = sw.Launcher, search = sw.Search, edit = sw.Edit;
  SettledHeight(search);
  RECT back = Relative(WindowRect(search), WindowRect(w));
  EXPECT_TRUE(EqualRect(&kept, &back)) << back.left << "," << back.top << " instead of " << kept.left << ","
                                       << kept.top;
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, again.Quit());
}

// "Open Folder as Menu" from a key acts on the selected hit and opens its
// folder's menu beside the hit's row (two thirds across, half down), not
// at the mouse pointer.
TEST(SearchE2E, FolderAsMenuFromAKeyOpensBesideTheSelectedHit) {
  ProgramFolder folder(false);
  TempDir stuff;
  for (const wchar_t* name : {L"one.txt", L"two.txt"}) ASSERT_TRUE(WriteFileBytes(stuff.File(name), "x"));
  // Down selects the next hit, F6 opens the folder as a menu.
  folder.SeedSettings(1, L"[Keyboard]\r\nButton003=00000028\r\nButton016=00000075\r\n",
                      {folder.MarkerButton(L"Notebook", 0, 0),
                       L"Type=00000003\r\nName=Notes\r\nFile=" + stuff.Path +
                           L"\r\nViewMode1Pos=1,0\r\nViewMode2Pos=1,0\r\n"});
  Launcher l;
  SearchWindows sw = StartWithSearchWindow(l, folder);
  ASSERT_NE(nullptr, sw.Edit) << "no search window";
  HWND search = sw.Search, edit = sw.Edit;
  int row = RowHeightOfHits(search, edit, L"note", 2);
  ASSERT_GT(row, 0);
  ASSERT_TRUE(MovePointer(900, 900));  // far from the hits
  Key(edit, VK_DOWN);
  Key(edit, VK_F6);
  std::vector<HWND> menus = WaitMenus(l, 1);
  ASSERT_EQ(1u, menus.size()) << "no folder menu";
  // The rows lie below the edit field (2 pixels apart) and span the field
  // and its border.
  RECT e = WindowRect(edit);
  int left = e.left - 1, right = e.right + 1, top = e.bottom + 2 + row;
  POINT want = {left + (right - left) * 2 / 3, top + row / 2};
  RECT m = WindowRect(menus[0]);
  EXPECT_EQ(want.x, m.left);
  EXPECT_EQ(want.y, m.top);
  std::unique_ptr<Canvas> shot = CaptureAndKeep(GetDesktopWindow(), L"search_folder_menu.bmp");
  EXPECT_TRUE(MarkNames(folder).empty()) << "the program hit was not run";
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, l.Quit());
}

// Opens the window of a fresh start, types text and keeps a capture.
std::unique_ptr<Canvas> SearchShot(const ProgramFolder& folder, const wchar_t* text, const wchar_t* bmpName,
                                   RECT* window, RECT* edit) {
  Launcher l;
  SearchWindows sw = StartWithSearchWindow(l, folder, true);
  HWND search = sw.Search, field = sw.Edit;
  EXPECT_NE(nullptr, field) << "no search window";
  if (!field) return nullptr;
  SendMessageW(field, WM_SETTEXT, 0, (LPARAM)L"");
  Type(field, text);
  SettledHeight(search);
  std::unique_ptr<Canvas> shot = CaptureAndKeep(search, bmpName);
  *window = WindowRect(search);
  *edit = WindowRect(field);
  EXPECT_EQ(0, l.Quit());
  return shot;
}

TEST(SearchE2E, TheSkinsMenuPiecesDrawTheWindowAroundTheEditField) {
  ProgramFolder folder(false);
  CopyTree(BuildFile(L"Skins"), folder.Dir.File(L"Skins"));
  folder.SeedSettings(1, L"", {folder.MarkerButton(L"Notebook", 0, 0), folder.MarkerButton(L"Notes", 0, 1)});
  RECT classicWnd, classicEdit, skinWnd, skinEdit;
  std::unique_ptr<Canvas> classic = SearchShot(folder, L"note", L"search_window_classic.bmp", &classicWnd, &classicEdit);
  ASSERT_TRUE(classic);
  std::wstring design = ReadUtf16Text(folder.Dir.File(L"Data\\Design.ini"));
  const std::wstring none = L"[Skin]\r\nName=\r\n";
  size_t at = design.find(none);
  ASSERT_NE(std::wstring::npos, at);
  design.replace(at, none.size(), L"[Skin]\r\nName=\\Basalt\r\n");
  ASSERT_TRUE(WriteUtf16File(folder.Dir.File(L"Data\\Design.ini"), design));
  std::unique_ptr<Canvas> skinned = SearchShot(folder, L"note", L"search_window_skin.bmp", &skinWnd, &skinEdit);
  ASSERT_TRUE(skinned);
  // The edit field sits inside the frame in both looks.
  for (const RECT* r : {&classicWnd, &skinWnd}) {
    const RECT& e = r == &classicWnd ? classicEdit : skinEdit;
    EXPECT_GT(e.left, r->left);
    EXPECT_GT(e.top, r->top);
    EXPECT_LT(e.right, r->right);
    EXPECT_LT(e.bottom, r->bottom);
  }
  // The skin's frame is not the classic one: compare the left frame column
  // halfway down, below the edit field.
  auto pixel = [](const Canvas& c, int x, int y) { return c.Bits[y * c.Width + x] & 0xFFFFFF; };
  int y = (classic->Height + (classicEdit.bottom - classicWnd.top)) / 2;
  int ys = (skinned->Height + (skinEdit.bottom - skinWnd.top)) / 2;
  int differ = 0;
  for (int x = 0; x < 3; x++) differ += pixel(*classic, x, y) != pixel(*skinned, x, ys);
  EXPECT_GT(differ, 0) << "the skinned frame looks classic";
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

}  // namespace
