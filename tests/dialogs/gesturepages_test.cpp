/*
 * Drives the circle-gesture and screen-edge option pages, the edge-range dialog and its on-screen
 * marker through real windows, and checks the plain helpers behind them: revolution text, marker
 * placement, range slots and delay clamping. Each dialog test queues a callback with
 * WhenDialogOpens before the call that shows the modal dialog, because that call blocks until the
 * callback presses OK or Cancel. Choosers, range dialogs and popup menus opened from a page are
 * answered the same way, queued just before the click that opens them. After OK a test checks the
 * stored values and often re-reads the settings file; after Cancel it checks that nothing changed,
 * file bytes included.
 */
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <prsht.h>

#include <string>
#include <vector>

#include "core/tray.h"
#include "core/winhelpers.h"
#include "dialogs/circlespage.h"
#include "dialogs/edgerange.h"
#include "dialogs/edgespage.h"
#include "dialogs/options.h"
#include "state.h"
#include "store/history.h"
#include "store/lists.h"
#include "store/outlets.h"
#include "store/settings.h"
#include "support/dialog_driver.h"
#include "support/settings_env.h"

namespace {

// Controls live on the page dialog, not on the sheet, so every lookup first asks the sheet for its
// active page.
HWND CurrentPage(HWND sheet) { return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0); }

// Text longer than 1023 characters comes back cut off.
std::wstring Text(HWND dialog, int id) {
  wchar_t text[1024];
  GetDlgItemTextW(dialog, id, text, 1024);
  return text;
}

// An up-down arrow as the control reports it: delta -1 is the up arrow here.
void Spin(HWND page, int id, int delta) {
  // Sending WM_NOTIFY straight to the page runs its up-down handler synchronously, with no real
  // arrow click.
  NMUPDOWN n = {};
  n.hdr.hwndFrom = GetDlgItem(page, id);
  n.hdr.idFrom = (UINT_PTR)id;
  n.hdr.code = UDN_DELTAPOS;
  n.iDelta = delta;
  SendMessageW(page, WM_NOTIFY, (WPARAM)id, (LPARAM)&n);
}

// The initial page chooser takes combo row `row` (0 = page shown last) and OK.
void ChooseRowWhenAsked(int row) {
  // Queues a handler for the next dialog to open, so it has to be called before the click that
  // opens the chooser.
  WhenDialogOpens([row](HWND chooser) {
    SendDlgItemMessageW(chooser, 1379, CB_SETCURSEL, (WPARAM)row, 0);
    ClickButton(chooser, IDOK);
  });
}

// Picks an entry of the next popup menu by its mnemonic, posted into the
// menu's loop (a posted Enter would leave a character for the next dialog).
wchar_t s_menuKey;

// Timer callback: it fires every 60 ms and returns at once until the thread's modal menu loop is
// running. Then it kills its own timer, so the key goes in only once, and posts the mnemonic to
// the menu owner. The key sits in s_menuKey, so only one pick can be pending at a time.
void CALLBACK PostMenuKey(HWND, UINT, UINT_PTR id, DWORD) {
  GUITHREADINFO gui = {sizeof gui};
  if (!GetGUIThreadInfo(GetCurrentThreadId(), &gui) || !(gui.flags & GUI_INMENUMODE)) return;
  KillTimer(nullptr, id);
  PostMessageW(gui.hwndMenuOwner, WM_CHAR, s_menuKey, 0);
}

// Must be called before the click that tracks the menu, since that click returns only after the
// menu closes; the thread timer keeps firing inside the menu's loop.
void PickMenuEntryWhenTracked(wchar_t mnemonic) {
  s_menuKey = mnemonic;
  SetTimer(nullptr, 0, 60, PostMenuKey);
}

// The marker's class as start-up registers it.
void RegisterMarkerClass() {
  // Needed before ShowEdgeRangeDialog so the dialog can create a marker of this class. The result
  // is not checked, so a repeated registration in the same process simply fails.
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = EdgeWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VnEdgeWndClass";
  RegisterClassExW(&wc);
}

// CheckDlgButton sends no notification, so the state is flipped first and the click then makes the
// page react to the new state.
void Toggle(HWND page, int id) {
  CheckDlgButton(page, id, IsDlgButtonChecked(page, id) ? BST_UNCHECKED : BST_CHECKED);
  ClickButton(page, id);
}

// The cases read quarters as whole turns plus a remaining quarter fraction: 10 is 2 turns and 2
// quarters, "2 +1/2"; exact multiples such as 40 show no fraction. The returned count must equal
// the string's length.
TEST(RevolutionsText, QuarterCountsReadAsRevolutions) {
  struct Case {
    int Quarters;
    const wchar_t* Text;
  } cases[] = {{1, L"1/4"}, {2, L"1/2"}, {3, L"3/4"}, {4, L"1"}, {5, L"1 +1/4"},
               {7, L"1 +3/4"}, {10, L"2 +1/2"}, {39, L"9 +3/4"}, {40, L"10"}};
  for (const Case& c : cases) {
    wchar_t out[32];
    int n = FormatRevolutions(c.Quarters, out, 32);
    EXPECT_STREQ(c.Text, out) << c.Quarters;
    EXPECT_EQ((int)wcslen(c.Text), n) << c.Quarters;
  }
}

// On a 1280 x 1024 monitor, types 0 to 3 put a cx by cy box in a corner: type 1 spans 1280 - 30 =
// 1250 to 1280 across and 0 to 20 down. Types 4 to 7 are 5-pixel strips along a side with cx and
// cy cut off its two ends: type 4 runs from 100 down to 1024 - 24 = 1000.
TEST(EdgeMarker, PlacesEachEdgeTypeOnTheMonitor) {
  const RECT m = {0, 0, 1280, 1024};
  struct Case {
    int Type, cx, cy;
    RECT Want;
    int Shown;
  } cases[] = {
      {0, 30, 20, {0, 0, 30, 20}, 1},
      {1, 30, 20, {1250, 0, 1280, 20}, 1},
      {2, 30, 20, {0, 1004, 30, 1024}, 1},
      {3, 30, 20, {1250, 1004, 1280, 1024}, 1},
      {4, 100, 24, {0, 100, 5, 1000}, 1},
      {5, 10, 70, {10, 0, 1210, 5}, 1},
      {6, 0, 0, {1275, 0, 1280, 1024}, 1},
      {7, 40, 60, {40, 1019, 1220, 1024}, 1},
      // Excluded ends that cover the whole side leave nothing to show.
      {4, 600, 424, {0, 600, 5, 600}, 0},
      {7, 700, 700, {700, 1019, 580, 1024}, 0},
  };
  // In the last two cases the cut ends meet or cross (600 + 424 = 1024, 700 + 700 > 1280), so the
  // rectangle is empty or inverted and the call returns 0.
  for (const Case& c : cases) {
    RECT r;
    EXPECT_EQ(c.Shown, GetEdgeMarkerRect(c.Type, c.cx, c.cy, m, &r)) << c.Type;
    EXPECT_TRUE(EqualRect(&c.Want, &r)) << c.Type << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  // Each type has one slot per value; the range-dialog test adds them to the first label and field
  // ids, so these pairs fix which rows a type uses.
  const int slots[8][2] = {{1, 0}, {1, 2}, {3, 0}, {3, 2}, {1, 3}, {0, 2}, {1, 3}, {0, 2}};
  for (int t = 0; t < 8; t++) {
    EXPECT_EQ(slots[t][0], GetEdgeRangeSlot(t, 0)) << t;
    EXPECT_EQ(slots[t][1], GetEdgeRangeSlot(t, 1)) << t;
  }
}

// Delays are held to 0 through 10000 with both ends kept: -5 becomes 0, 10001 becomes 10000.
TEST(EdgeDelay, ClampsIntoRange) {
  const int cases[][2] = {{-5, 0}, {0, 0}, {300, 300}, {10000, 10000}, {10001, 10000}, {99999, 10000}};
  for (const auto& c : cases) EXPECT_EQ(c[1], ClampEdgeDelay(c[0])) << c[0];
}

class GesturePagesTest : public testing::Test {
 protected:
  // The outlet becomes a no-op for the test; TearDown puts the original back so later tests see it
  // unchanged.
  void SetUp() override {
    saved_ = g_StoreOutlets._VnSetDllData;
    g_StoreOutlets._VnSetDllData = [](int, void*, void*) {};
    // Two pages give the page chooser rows to pick.
    AddPage(L"Tools");
    AddPage(L"Games");
    g_App.Store.Refs.MousePlaceMask[2] = 1;
    g_App.Store.Refs.MouseTargets[2][0] = MouseTarget{LIST_NONE, LIST_NONE};
    // Clockwise: an item of page 0; counterclockwise: off.
    g_App.Store.Refs.Circle[0] = CircleGestureSettings{1, 6, 300, 20, 0, 3};
    // Counterclockwise starts disabled at 39 quarters. As the tests read them the fields run
    // Enable, RequiredSteps, MaxJump, MinTravel, Page, Button.
    g_App.Store.Refs.Circle[1] = CircleGestureSettings{0, 39, 500, 5, 0, 7};
    // These bits are set and cleared here so the OK test can show the page flipping them.
    g_App.Settings.Option1 |= 0x8000;
    g_App.Settings.Restraint &= ~0x1C000u;
    // Writes the starting state to the test's settings file, so later reloads and byte comparisons
    // have a baseline.
    ASSERT_TRUE(WriteSettings(nullptr, 0));
    settings_ = env_.Bytes(L"Vantrel.ini");
  }
  void TearDown() override { g_StoreOutlets._VnSetDllData = saved_; }

  SettingsEnv env_;
  std::string settings_;
  void (*saved_)(int, void*, void*) = nullptr;
};

TEST_F(GesturePagesTest, CirclesPageShowsAndStoresBothCircles) {
  std::wstring turns[2], afterSpin;
  BOOL ccwMaxEnabled = TRUE, commonEnabled = FALSE;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    // Steps show as revolutions: 6 quarters reads "1 +1/2", 39 reads "9 +3/4".
    turns[0] = Text(page, 1178);
    turns[1] = Text(page, 1179);
    // The counterclockwise gesture starts disabled, so 1181 is expected disabled too.
    ccwMaxEnabled = IsWindowEnabled(GetDlgItem(page, 1181));
    commonEnabled = IsWindowEnabled(GetDlgItem(page, 1190));
    // Up twice from 39 quarters: 40 is the most.
    Spin(page, 1185, -1);
    Spin(page, 1185, -1);
    // 39 + 1 = 40; the second step would pass 40 and stays there, which reads "10".
    afterSpin = Text(page, 1179);
    // Maximum below minimum.
    SetDlgItemTextW(page, 1180, L"12");
    SetDlgItemTextW(page, 1182, L"40");
    CheckDlgButton(page, 1147, BST_UNCHECKED);
    CheckDlgButton(page, 1191, BST_CHECKED);
    // Unchecking 1147 and checking 1191 are what clear 0x8000 in Option1 and leave only 0x8000 of
    // the 0x1C000 bits set in Restraint after OK.
    PropSheet_PressButton(sheet, PSBTN_OK);
  });
  EXPECT_GT(ShowOptionsDialog(OPT_PAGE_CIRCLES), 0);
  EXPECT_EQ(L"1 +1/2", turns[0]);
  EXPECT_EQ(L"9 +3/4", turns[1]);
  EXPECT_EQ(L"10", afterSpin);
  EXPECT_FALSE(ccwMaxEnabled);
  EXPECT_TRUE(commonEnabled);

  const CircleGestureSettings& cw = g_App.Store.Refs.Circle[0];
  const CircleGestureSettings& ccw = g_App.Store.Refs.Circle[1];
  // The item assignment stays while its box was not clicked.
  EXPECT_EQ(1, cw.Enable);
  EXPECT_EQ(0, cw.Page);
  EXPECT_EQ(3, cw.Button);
  EXPECT_EQ(6, cw.RequiredSteps);
  // The typed maximum of 12 was below the minimum of 40, and both are stored as 40.
  EXPECT_EQ(40, cw.MinTravel);
  EXPECT_EQ(40, cw.MaxJump);
  // Unchecked: stored as showing the launcher at the page shown last.
  EXPECT_EQ(0, ccw.Enable);
  EXPECT_EQ(LIST_NONE, ccw.Page);
  EXPECT_EQ(LIST_NONE, ccw.Button);
  // Both spins acted on the counterclockwise gesture: 39 became 40.
  EXPECT_EQ(40, ccw.RequiredSteps);
  EXPECT_EQ(0u, g_App.Settings.Option1 & 0x8000u);
  EXPECT_EQ(0x8000u, g_App.Settings.Restraint & 0x1C000u);

  // A second start reads the same.
  CircleGestureSettings wrote[2] = {cw, ccw};
  // Copies are taken before the globals are zeroed, since cw and ccw are references into them.
  UINT restraint = g_App.Settings.Restraint;
  g_App.Store.Refs.Circle[0] = g_App.Store.Refs.Circle[1] = CircleGestureSettings{};
  g_App.Settings.Restraint = 0;
  // With the globals zeroed, matching values can only have come from the file that OK wrote.
  ASSERT_EQ(1, ReadSettings());
  for (int c = 0; c < 2; c++) {
    const CircleGestureSettings& g = g_App.Store.Refs.Circle[c];
    EXPECT_EQ(wrote[c].Enable, g.Enable) << c;
    EXPECT_EQ(wrote[c].RequiredSteps, g.RequiredSteps) << c;
    EXPECT_EQ(wrote[c].MaxJump, g.MaxJump) << c;
    EXPECT_EQ(wrote[c].MinTravel, g.MinTravel) << c;
    EXPECT_EQ(wrote[c].Page, g.Page) << c;
    EXPECT_EQ(wrote[c].Button, g.Button) << c;
  }
  EXPECT_EQ(restraint, g_App.Settings.Restraint);
}

TEST_F(GesturePagesTest, CirclesPageAssignsTheChoosersPageAndCancelKeepsEverything) {
  std::wstring shown;
  BOOL enabledAfterCheck = FALSE;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    // Switching off first means the next switch on opens the chooser.
    Toggle(page, 1166);  // off
    // Queued before the toggle below, which blocks while the chooser is modal.
    ChooseRowWhenAsked(2);
    Toggle(page, 1166);  // on: the chooser opens
    // Row 0 is the page shown last. Clockwise gets row 2, stored as Page LIST_NONE and Button 1;
    // counterclockwise gets row 1, stored as Button 0, the Tools page that 1169 then names.
    ChooseRowWhenAsked(1);
    Toggle(page, 1167);
    // Once the second gesture has an assignment, 1181 is expected enabled.
    enabledAfterCheck = IsWindowEnabled(GetDlgItem(page, 1181));
    shown = Text(page, 1169);
    PropSheet_PressButton(sheet, PSBTN_OK);
  });
  EXPECT_GT(ShowOptionsDialog(OPT_PAGE_CIRCLES), 0);
  EXPECT_TRUE(enabledAfterCheck);
  EXPECT_NE(std::wstring::npos, shown.find(L"Tools")) << shown;
  const CircleGestureSettings& cw = g_App.Store.Refs.Circle[0];
  EXPECT_EQ(1, cw.Enable);
  EXPECT_EQ(LIST_NONE, cw.Page);
  EXPECT_EQ(1, cw.Button);
  EXPECT_EQ(1, g_App.Store.Refs.Circle[1].Enable);
  EXPECT_EQ(0, g_App.Store.Refs.Circle[1].Button);

  // Snapshot of the file after OK; Cancel must leave it identical byte for byte.
  std::string okFile = env_.Bytes(L"Vantrel.ini");
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    Toggle(page, 1166);
    SetDlgItemTextW(page, 1180, L"999");
    Spin(page, 1184, -1);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  // Cancel returns zero or less and keeps Enable 1, MaxJump 300 and 6 steps despite the typed 999
  // and the spin.
  EXPECT_LE(ShowOptionsDialog(OPT_PAGE_CIRCLES), 0);
  EXPECT_EQ(1, g_App.Store.Refs.Circle[0].Enable);
  EXPECT_EQ(300, g_App.Store.Refs.Circle[0].MaxJump);
  EXPECT_EQ(6, g_App.Store.Refs.Circle[0].RequiredSteps);
  EXPECT_EQ(okFile, env_.Bytes(L"Vantrel.ini"));
}

struct MarkerSearch {
  HWND Owner, Marker;
};

// Returns TRUE to keep enumerating past windows of another class or owner, and FALSE to stop at
// the first marker owned by the dialog.
BOOL CALLBACK FindMarkerOf(HWND w, LPARAM p) {
  MarkerSearch* m = (MarkerSearch*)p;
  wchar_t name[64];
  GetClassNameW(w, name, 64);
  if (lstrcmpW(name, L"VnEdgeWndClass") || GetWindow(w, GW_OWNER) != m->Owner) return TRUE;
  m->Marker = w;
  return FALSE;
}

// Stays null when no marker owned by the dialog exists on this thread.
HWND FindMarker(HWND dialog) {
  MarkerSearch m = {dialog, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindMarkerOf, (LPARAM)&m);
  return m.Marker;
}

TEST_F(GesturePagesTest, EdgeRangeDialogFollowsEveryChangeWithItsMarker) {
  struct Case {
    int Type, cx, cy;
    const wchar_t* Title;
    int HiddenRow;
    const wchar_t* Typed;  // into the first value's row
    int WantCx;
    BOOL MarkerShownAfter;
  } cases[] = {
      {0, 40, 30, L"Range of Top Left Corner", 3, L"0", 1, TRUE},        // a corner is at least 1
      {3, 40, 30, L"Range of Bottom Right Corner", 1, L"20000", 10000, TRUE},
      {4, 10, 10, L"Excluded Range of Left Side", 0, L"0", 0, TRUE},     // a side may exclude nothing
      {5, 10, 10, L"Excluded Range of Top Side", 1, L"5000", 5000, FALSE},  // more than the side
  };
  RegisterMarkerClass();
  for (const Case& c : cases) {
    EdgeRangeParam range = {c.Type, c.cx, c.cy};
    std::wstring title, label;
    BOOL hiddenRowVisible = TRUE, markerShown = FALSE, markerAfter = TRUE;
    RECT markerRect = {};
    BYTE alpha = 0;
    DWORD layered = 0;
    WhenDialogOpens([&](HWND dialog) {
      wchar_t t[128];
      GetWindowTextW(dialog, t, 128);
      title = t;
      // The row this type does not use must stay hidden.
      hiddenRowVisible = IsWindowVisible(GetDlgItem(dialog, 1389 + c.HiddenRow));
      // The first value's slot picks both its label (1385 + slot) and its field (1389 + slot).
      int slot = GetEdgeRangeSlot(c.Type, 0);
      label = Text(dialog, 1385 + slot);
      HWND marker = FindMarker(dialog);
      if (marker) {
        markerShown = IsWindowVisible(marker);
        GetWindowRect(marker, &markerRect);
        // The marker is translucent: alpha 0xCC with LWA_ALPHA, as checked below.
        GetLayeredWindowAttributes(marker, nullptr, &alpha, &layered);
      }
      // Typing updates the marker at once; 5000 on the top side leaves nothing to show, so it
      // hides.
      SetDlgItemTextW(dialog, 1389 + slot, c.Typed);
      if (marker) markerAfter = IsWindowVisible(marker);
      ClickButton(dialog, IDOK);
    });
    // Returns 1 on OK and writes the clamped value: 0 on a corner becomes 1, 20000 becomes 10000,
    // and a side keeps 0 and 5000.
    ASSERT_EQ(1, ShowEdgeRangeDialog(nullptr, &range)) << c.Type;
    EXPECT_EQ(c.Title, title);
    EXPECT_FALSE(hiddenRowVisible) << c.Type;
    EXPECT_TRUE(markerShown) << c.Type;
    EXPECT_EQ(0xCC, alpha) << c.Type;
    EXPECT_EQ((DWORD)LWA_ALPHA, layered) << c.Type;
    MONITORINFO mi = {sizeof mi};
    // The marker must match GetEdgeMarkerRect for the monitor nearest 0,0, computed from the
    // values before typing.
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), &mi);
    RECT want;
    GetEdgeMarkerRect(c.Type, c.cx, c.cy, mi.rcMonitor, &want);
    EXPECT_TRUE(EqualRect(&want, &markerRect)) << c.Type;
    EXPECT_EQ(c.MarkerShownAfter, markerAfter) << c.Type;
    EXPECT_EQ(c.WantCx, range.cx) << c.Type;
    EXPECT_EQ(c.cy, range.cy) << c.Type;
    // Corners label their first value Width; the left side (type 4) says Top and the top side
    // (type 5) says Left.
    if (c.Type >= 4) EXPECT_EQ(c.Type == 4 ? L"&Top:" : L"&Left:", label);
    else EXPECT_EQ(L"&Width:", label);
  }
  // Cancel leaves the range as it was, whatever was typed.
  EdgeRangeParam range = {1, 40, 30};
  WhenDialogOpens([](HWND dialog) {
    SetDlgItemTextW(dialog, 1390, L"900");
    ClickButton(dialog, IDCANCEL);
  });
  // Cancel returns 0, and no dialog stays open afterwards.
  EXPECT_EQ(0, ShowEdgeRangeDialog(nullptr, &range));
  EXPECT_EQ(40, range.cx);
  EXPECT_EQ(30, range.cy);
  EXPECT_EQ(nullptr, GetTopOpenDialog());
}

// The middle 16 x 16 pixels of a button, drawn anew.
std::vector<COLORREF> MiddlePixels(HWND button) {
  // RDW_UPDATENOW paints before the read, so the sample shows the current drawing.
  RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT rc;
  GetClientRect(button, &rc);
  HDC dc = GetDC(button);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) pixels.push_back(GetPixel(dc, (rc.right - 16) / 2 + x, (rc.bottom - 16) / 2 + y));
  ReleaseDC(button, dc);
  return pixels;
}

int Differing(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
  int n = 0;
  // Counts mismatches only over the shorter of the two vectors.
  for (size_t i = 0; i < a.size() && i < b.size(); i++) n += a[i] != b[i];
  return n;
}

// Each edge button shows what it does: the launcher's own icon, or the
// item's, even before the tray or the item had loaded an icon.
TEST_F(GesturePagesTest, EdgeButtonsDrawTheIconOfWhatTheyDo) {
  // With the tray icons freed and the new item never drawn, neither icon is loaded when the page
  // first paints.
  FreeTrayIcons();
  NewButtonTemplate t{};
  t.Button.Type = 1;
  t.Button.Name = StoreDupString(L"Pad");
  wchar_t notepad[MAX_PATH];
  GetWindowsDirectoryW(notepad, MAX_PATH);
  lstrcatW(notepad, L"\\notepad.exe");
  t.Button.File = StoreDupString(notepad);
  t.Control = NBT_KEEP_FIELDS;
  ButtonInfo* b = AddButton(&t, 0);
  ASSERT_TRUE(b);
  ASSERT_FALSE(b->Icon[0] || b->Icon[1]);
  References& r = g_App.Store.Refs;
  memset(r.EdgeAssignment, 0, sizeof r.EdgeAssignment);
  // 0xFFFF0000 is the value the edges test gets from the menu's Show entry, and edge 1 refers to
  // the new item on page 0; every other edge stays zero.
  r.EdgeAssignment[0] = 0xFFFF0000u;
  r.EdgeAssignment[1] = (UINT)MakeItemRef(0, b->Index);
  std::vector<COLORREF> shown, item, none, none2;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    SetFocus(GetDlgItem(page, 1162));  // no button drawn as the focused one
    // 1153 and 1154 draw edges 0 and 1; 1155 and 1156 are two unassigned buttons.
    shown = MiddlePixels(GetDlgItem(page, 1153));
    item = MiddlePixels(GetDlgItem(page, 1154));
    none = MiddlePixels(GetDlgItem(page, 1155));
    none2 = MiddlePixels(GetDlgItem(page, 1156));
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(OPT_PAGE_EDGES);
  // Buttons without an assignment look alike; the others carry an icon.
  ASSERT_EQ(256u, none.size());
  EXPECT_EQ(0, Differing(none, none2));
  // More than 20 of the 256 pixels must differ, so an icon is really drawn.
  EXPECT_GT(Differing(shown, none), 20);
  EXPECT_GT(Differing(item, none), 20);
  EXPECT_GT(Differing(item, shown), 20) << "the item's own icon, not the launcher's";
  // Drawing the page loaded the tray icons and the item's icon as it needed them.
  EXPECT_TRUE(g_App.Tray.Icons && g_App.Tray.Count > 0);
  EXPECT_TRUE(b->Icon[0] || b->Icon[1]);
  FreeTrayIcons();
}

TEST_F(GesturePagesTest, EdgesPageStoresRangesAssignmentsAndClampedDelays) {
  g_App.Store.Refs.EdgeAssignment[0] = 0;
  g_App.Store.Refs.EdgeAssignment[1] = 0;
  // All eight edges start unassigned.
  for (int t = 2; t < 8; t++) g_App.Store.Refs.EdgeAssignment[t] = 0;
  // Top right starts at 40 x 30; the range dialog below changes it to 55 x 66.
  g_App.Settings.EdgeMargins[1] = EdgeRange{40, 30};
  g_App.Settings.Option1 |= 0x200000 | 0x4000;
  ASSERT_TRUE(WriteSettings(nullptr, 0));
  BOOL enabledAtStart = TRUE, enabledAfterShow = FALSE;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    // With no edge assigned, 1161 starts disabled; assigning Show enables it.
    enabledAtStart = IsWindowEnabled(GetDlgItem(page, 1161));
    // Top right: Configure Edge Range, then 55 x 66.
    PickMenuEntryWhenTracked(L'r');
    // Queued before the click as well: the click tracks the menu, the picked entry opens the range
    // dialog, and ClickButton returns only after both close.
    WhenDialogOpens([](HWND range) {
      SetDlgItemTextW(range, 1390, L"55");
      SetDlgItemTextW(range, 1391, L"66");
      ClickButton(range, IDOK);
    });
    ClickButton(page, 1154);
    // Top left: Show Vantrel at the chooser's first page.
    PickMenuEntryWhenTracked(L's');
    // Answers the chooser that the Show entry opens.
    ChooseRowWhenAsked(1);
    ClickButton(page, 1153);
    enabledAfterShow = IsWindowEnabled(GetDlgItem(page, 1161));
    CheckDlgButton(page, 1147, BST_UNCHECKED);
    // Typed and applied with Enter: the field never lost the focus.
    SetDlgItemTextW(page, 1162, L"99999");
    SetDlgItemTextW(page, 1165, L"250");
    PropSheet_PressButton(sheet, PSBTN_OK);
  });
  EXPECT_GT(ShowOptionsDialog(OPT_PAGE_EDGES), 0);
  EXPECT_FALSE(enabledAtStart);
  EXPECT_TRUE(enabledAfterShow);
  EXPECT_EQ(55, g_App.Settings.EdgeMargins[1].cx);
  EXPECT_EQ(66, g_App.Settings.EdgeMargins[1].cy);
  EXPECT_EQ(0xFFFF0000u, g_App.Store.Refs.EdgeAssignment[0]);
  EXPECT_EQ(10000, g_App.Settings.ShowDelay);
  EXPECT_EQ(250, g_App.Settings.PageDelay);
  // Unchecking 1147 cleared 0x4000 while 0x200000 stayed set.
  EXPECT_EQ(0x200000u, g_App.Settings.Option1 & 0x204000u);

  // Cancel after changing everything leaves the file and the settings alone.
  std::string okFile = env_.Bytes(L"Vantrel.ini");
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    PickMenuEntryWhenTracked(L'r');
    WhenDialogOpens([](HWND range) {
      SetDlgItemTextW(range, 1390, L"7");
      ClickButton(range, IDOK);
    });
    ClickButton(page, 1154);
    // Menu choice, range and 1163 all change here, and none of it may survive Cancel.
    PickMenuEntryWhenTracked(L'n');
    ClickButton(page, 1153);
    SetDlgItemTextW(page, 1163, L"1");
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  EXPECT_LE(ShowOptionsDialog(OPT_PAGE_EDGES), 0);
  EXPECT_EQ(okFile, env_.Bytes(L"Vantrel.ini"));
  EXPECT_EQ(55, g_App.Settings.EdgeMargins[1].cx);
  EXPECT_EQ(0xFFFF0000u, g_App.Store.Refs.EdgeAssignment[0]);

  // A second start reads what OK wrote.
  EXPECT_NE(std::wstring::npos, env_.Text(L"Vantrel.ini").find(L"Edge000=ffff0000"));
  g_App.Settings.EdgeMargins[1] = EdgeRange{};
  g_App.Settings.ShowDelay = 0;
  // The fields zeroed above are refilled from the file.
  ASSERT_EQ(1, ReadSettings());
  EXPECT_EQ(55, g_App.Settings.EdgeMargins[1].cx);
  EXPECT_EQ(66, g_App.Settings.EdgeMargins[1].cy);
  EXPECT_EQ(10000, g_App.Settings.ShowDelay);
}

}  // namespace
