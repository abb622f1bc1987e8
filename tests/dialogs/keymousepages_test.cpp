/*
 * Drives the keyboard and mouse pages of the options sheet the way a user would, and checks the
 * rules behind them: how a launcher key moves between commands, how a press count steps, how mouse
 * targets map rows to codes and functions, and how the move and OLE drag gestures keep out of each
 * other's way. Each page case arms a WhenDialogOpens callback before calling ShowOptionsDialog.
 * The callback works the controls through the helpers here and presses OK or Cancel. The test then
 * checks the settings, the hot-key table, the written file and the kinds sent through the replaced
 * outlet.
 */
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <prsht.h>

#include <string>
#include <vector>

#include "core/menucmd.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/hotkeyfield.h"
#include "dialogs/keyboardpage.h"
#include "dialogs/mousepage.h"
#include "dialogs/options.h"
#include "state.h"
#include "store/hotkeys.h"
#include "store/lists.h"
#include "store/outlets.h"
#include "store/settings.h"
#include "support/dialog_driver.h"
#include "support/settings_env.h"

namespace {

// Asks the property sheet for the window of its selected page, so control IDs are looked up on
// that page and not on the sheet itself.
HWND CurrentPage(HWND sheet) { return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0); }

// Reads at most 1023 characters of a control's text; GetDlgItemTextW cuts longer text short.
std::wstring Text(HWND dialog, int id) {
  wchar_t text[1024];
  GetDlgItemTextW(dialog, id, text, 1024);
  return text;
}

// Formats a code the way the page renders it, so checks compare against the page's own text and
// not a fixed string.
std::wstring KeyName(int code) {
  wchar_t text[256];
  FormatHotKeyName(code, text, 256, 0);
  return text;
}

// Returns a combo row's text, or an empty string when the row is 256 characters or longer and
// would not fit the buffer.
std::wstring ComboRow(HWND page, int id, int row) {
  wchar_t text[256] = L"";
  if (SendDlgItemMessageW(page, id, CB_GETLBTEXTLEN, (WPARAM)row, 0) < 256)
    SendDlgItemMessageW(page, id, CB_GETLBTEXT, (WPARAM)row, (LPARAM)text);
  return text;
}

// Sends a message with no arguments to a control and returns the result as an int; it serves for
// item counts and, through the overload below, the selected row.
int Count(HWND page, int id, UINT message) { return (int)SendDlgItemMessageW(page, id, message, 0, 0); }
// Selected row of a combo box, or CB_ERR (-1) when nothing is selected.
int ComboRow(HWND page, int id) { return Count(page, id, CB_GETCURSEL); }

// A row picked by the user: the control and then its notification.
void Pick(HWND page, int id, int row) {
  // A list box is told from a combo box by its class name, compared without case; every other
  // class is driven with combo messages.
  wchar_t cls[32];
  GetClassNameW(GetDlgItem(page, id), cls, 32);
  bool list = !lstrcmpiW(cls, L"ListBox");
  SendDlgItemMessageW(page, id, list ? LB_SETCURSEL : CB_SETCURSEL, (WPARAM)row, 0);
  // Setting the selection by message raises no notification, so the page's WM_COMMAND handler is
  // called directly with the matching selection-change code, as a real pick would do.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, list ? LBN_SELCHANGE : CBN_SELCHANGE), (LPARAM)GetDlgItem(page, id));
}

void Toggle(HWND page, int id) {
  // Flips the check state first, then sends BN_CLICKED so the page reacts to the new state as it
  // would after a real click.
  CheckDlgButton(page, id, IsDlgButtonChecked(page, id) ? BST_UNCHECKED : BST_CHECKED);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(page, id));
}

void Spin(HWND page, int id, int delta) {
  // Builds the UDN_DELTAPOS notification an up-down control would send, and the page reads iDelta
  // from it; in the cases below a delta of -1 raises the press count and +1 lowers it.
  NMUPDOWN n = {};
  n.hdr.hwndFrom = GetDlgItem(page, id);
  n.hdr.idFrom = (UINT_PTR)id;
  n.hdr.code = UDN_DELTAPOS;
  n.iDelta = delta;
  SendMessageW(page, WM_NOTIFY, (WPARAM)id, (LPARAM)&n);
}

// Runs the message loop for at least ms milliseconds, sleeping 5 ms between drains so that input
// queued by SendInput reaches the focused window; the unsigned subtraction stays right across a
// GetTickCount wrap.
void PumpKeys(DWORD ms) {
  DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  } while (GetTickCount() - start < ms);
}

// Types a combination into a hot-key field: keys down in order, then up.
void Type(HWND field, std::initializer_list<WORD> keys) {
  // SendInput delivers to the focused window of the foreground thread, so the sheet is brought
  // forward and the field focused before any key is sent.
  SetForegroundWindow(GetAncestor(field, GA_ROOT));
  SetFocus(field);
  PumpKeys(30);
  std::vector<WORD> order(keys);
  // Each key goes down in the given order with a pause between them, so the field sees the
  // modifiers held when the last key arrives.
  for (WORD vk : order) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    SendInput(1, &in, sizeof in);
    PumpKeys(40);
  }
  // Keys are released in reverse order, so the modifiers stay held until the main key is up.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = *it;
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
    PumpKeys(40);
  }
}

// Arms a handler for the next dialog that opens: it selects the given row of combo 1379 and
// confirms with OK. It must be called before the click that opens the chooser.
void ChooseRowWhenAsked(int row) {
  WhenDialogOpens([row](HWND chooser) {
    SendDlgItemMessageW(chooser, 1379, CB_SETCURSEL, (WPARAM)row, 0);
    ClickButton(chooser, IDOK);
  });
}

// Each case fills a zeroed table from Before, assigns Code to Command, and checks Taken (the
// number of commands that lost the key) and the table afterwards. Commands up to 47 form one group
// and 48 onward another, so a key can be held once in each group: giving 0x41 to 48 takes it from
// 79 but leaves 47 alone.
TEST(LauncherKeys, AKeyServesOneCommandOfEachGroup) {
  struct Case {
    const char* What;
    std::vector<std::pair<int, WORD>> Before;
    int Command;
    WORD Code;
    std::vector<std::pair<int, WORD>> After;
    int Taken;
  } cases[] = {
      {"taken from the other main-window command", {{0, 0x221}, {60, 0x221}}, 1, 0x221, {{0, 0}, {1, 0x221}, {60, 0x221}}, 1},
      {"the last main-window command is of the first group", {{0, 0x41}, {48, 0x41}}, 47, 0x41, {{0, 0}, {47, 0x41}, {48, 0x41}}, 1},
      {"the first sub-menu command is of the second group", {{47, 0x41}, {79, 0x41}}, 48, 0x41, {{47, 0x41}, {48, 0x41}, {79, 0}}, 1},
      {"every holder in the group loses it", {{3, 0x24}, {9, 0x24}, {20, 0x24}}, 5, 0x24, {{3, 0}, {9, 0}, {20, 0}, {5, 0x24}}, 3},
      {"another press count is another key", {{0, 0x1221}}, 1, 0x221, {{0, 0x1221}, {1, 0x221}}, 0},
      {"no key takes nothing", {{0, 0}, {2, 0x224}}, 2, 0, {{0, 0}, {2, 0}}, 0},
  };
  for (const Case& c : cases) {
    WORD codes[kLauncherKeyCount] = {};
    for (auto& b : c.Before) codes[b.first] = b.second;
    EXPECT_EQ(c.Taken, AssignLauncherKey(codes, c.Command, c.Code)) << c.What;
    for (auto& a : c.After) EXPECT_EQ(a.second, codes[a.first]) << c.What << ": command " << a.first;
  }
  // An index equal to kLauncherKeyCount and a null table are both refused with 0.
  WORD codes[kLauncherKeyCount] = {};
  EXPECT_EQ(0, AssignLauncherKey(codes, kLauncherKeyCount, 0x41));
  EXPECT_EQ(0, AssignLauncherKey(nullptr, 0, 0x41));
}

// StepPressCount moves the top hex digit of a code by one. 0x64B up gives 0x164B, 0x964B up stays
// at nine, and 0x64B down stays at zero. A code of 0 never gets a count because it holds no key,
// while 0x100 counts as a key and steps to 0x1100.
TEST(LauncherKeys, PressCountStaysWithinNineAndNeedsAKey) {
  const struct {
    WORD Code;
    int Up;
    WORD Want;
  } cases[] = {{0x64B, 1, 0x164B}, {0x864B, 1, 0x964B}, {0x964B, 1, 0x964B}, {0x364B, 0, 0x264B},
               {0x64B, 0, 0x64B},  {0, 1, 0},           {0x100, 1, 0x1100}};
  for (const auto& c : cases) EXPECT_EQ(c.Want, StepPressCount(c.Code, c.Up)) << std::hex << c.Code << " " << c.Up;
}

// Rows map to operation codes per target. Target 2 jumps from code 1 to 12 at row 2, so its row 4
// is 14 and its last row, 14, is 24. A row past the count, a negative row, or target 4 gives -1.
// Function rows map to values the same way, with -1 one row past each target's count.
TEST(MouseTargets, OperationsAndFunctionsOfEachTarget) {
  const struct {
    int Target, Row, Code;
  } ops[] = {{0, 0, 0},   {0, 24, 24}, {0, 25, -1}, {1, 0, 0},  {1, 24, 24}, {2, 0, 0},  {2, 1, 1},
             {2, 2, 12},  {2, 4, 14},  {2, 14, 24}, {2, 15, -1}, {3, 13, 13}, {4, 0, -1}, {0, -1, -1}};
  for (const auto& c : ops) EXPECT_EQ(c.Code, GetMouseOperationCode(c.Target, c.Row)) << c.Target << "/" << c.Row;
  EXPECT_EQ(25, GetMouseOperationCount(0));
  EXPECT_EQ(15, GetMouseOperationCount(2));
  const int functionCounts[kMouseTargets] = {26, 16, 8, 24};
  for (int t = 0; t < kMouseTargets; t++) EXPECT_EQ(functionCounts[t], GetMouseFunctionCount(t)) << t;
  const struct {
    int Target, Row, Value;
  } functions[] = {{0, 0, 0},  {0, 1, 40},  {0, 7, 48},  {0, 8, 1},   {0, 25, 34}, {0, 26, -1}, {1, 15, 24},
                   {1, 16, -1}, {2, 7, 48}, {2, 8, -1},  {3, 1, 53},  {3, 23, 80}, {3, 24, -1}};
  for (const auto& c : functions) EXPECT_EQ(c.Value, GetMouseFunctionValue(c.Target, c.Row)) << c.Target << "/" << c.Row;
}

TEST(DragCombos, NeverHoldTheSameGesture) {
  // Move rows: Simple, Shift, Ctrl, Alt; OLE rows: None, Simple, Shift, Ctrl, Alt.
  const struct {
    int Move, Ole, OleChanged, WantMove, WantOle;
  } cases[] = {
      {0, 1, 0, 0, 0},  // the move took the OLE gesture: OLE gives way
      {2, 3, 0, 2, 0},
      {0, 1, 1, 1, 1},  // the OLE took Simple from the move: the move goes to Shift
      {1, 2, 1, 0, 2},  // ... any other: the move goes to Simple
      {3, 4, 1, 0, 4},
      {1, 0, 1, 1, 0},  // no clash
      {0, 2, 0, 0, 2},
  };
  // ResolveDragCombos changes the two rows in place; OleChanged says which side the user just
  // changed, and that decides which side gives way.
  for (const auto& c : cases) {
    int move = c.Move, ole = c.Ole;
    ResolveDragCombos(&move, &ole, c.OleChanged);
    EXPECT_EQ(c.WantMove, move) << c.Move << "/" << c.Ole << "/" << c.OleChanged;
    EXPECT_EQ(c.WantOle, ole) << c.Move << "/" << c.Ole << "/" << c.OleChanged;
  }
  const struct {
    UINT Option;
    int Move, Ole;
    UINT Stored;
  } stored[] = {{0x10000000, 0, 0, 0x10000000}, {0x00020004, 3, 3, 0x00020004},
                {0x00010001, 1, 0, 0x10000001},  // one gesture for both: the move keeps it
                {0x00070009, 0, 0, 0x10000000}};  // unknown gestures read as the defaults
  // Each stored word is split into rows and then rebuilt, showing how it is normalized: 0x00010001
  // comes back as 0x10000001, and unknown gestures come back as 0x10000000.
  for (const auto& c : stored) {
    int move = -1, ole = -1;
    GetDragRows(c.Option, &move, &ole);
    EXPECT_EQ(c.Move, move) << std::hex << c.Option;
    EXPECT_EQ(c.Ole, ole) << std::hex << c.Option;
    EXPECT_EQ(c.Stored, MakeDragOption(move, ole)) << std::hex << c.Option;
  }
}

// Adds a button to list 0 or 1 with only a type and a name. The duplicated name is freed here only
// when AddButton fails, so on success the store holds it.
ButtonInfo* AddNamed(int list, const wchar_t* name) {
  NewButtonTemplate t{};
  t.Button.Type = 1;
  t.Button.Name = StoreDupString(name);
  t.Control = NBT_KEEP_FIELDS;
  ButtonInfo* b = AddButton(&t, list);
  if (!b) StoreFree(t.Button.Name);
  return b;
}

// Kinds passed to the data outlet, in call order. It is a global because the outlet is a plain
// function pointer, which only a lambda with no captures can convert to.
std::vector<int> s_sentKinds;

class KeyMousePagesTest : public testing::Test {
 protected:
  // Swaps in a recording outlet, builds two pages that each have one named button holding a key,
  // and writes a known keyboard state. The record is cleared after the write so that Sent counts
  // only what the test itself causes.
  void SetUp() override {
    saved_ = g_StoreOutlets._VnSetDllData;
    s_sentKinds.clear();
    g_StoreOutlets._VnSetDllData = [](int kind, void*, void*) { s_sentKinds.push_back(kind); };
    AddPage(L"Tools");
    AddPage(L"Games");
    ASSERT_TRUE(AddNamed(0, L"Notes"));
    ASSERT_TRUE(AddNamed(1, L"Chess"));
    // Notes gets 0x241; Chess gets 0x64B, the code typed later as the show hot key.
    ASSERT_EQ(1, SetHotKey(0x241, 0, 0, 1));
    ASSERT_EQ(1, SetHotKey(0x64B, 1, 0, 1));
    SettingsState& st = g_App.Settings;
    st.Version = 0x04020200;  // read back as it is, not upgraded
    memset(st.Keyboard, 0, sizeof st.Keyboard);
    st.Keyboard[0] = 0x221;  // Previous Page
    st.Keyboard[1] = 0x222;  // Next Page
    st.Keyboard[2] = 0x224;  // First Page
    st.Keyboard[60] = 0x221;  // a sub-menu command with the same key
    st.KeyboardOption = 0x1;
    st.HotkeyTimeout = 500;
    st.Option1 &= ~0x10000u;
    ASSERT_TRUE(WriteSettings(nullptr, 0));
    s_sentKinds.clear();
  }
  // Puts the original outlet back so later tests no longer append to s_sentKinds.
  void TearDown() override { g_StoreOutlets._VnSetDllData = saved_; }
  // Counts how often the outlet received this kind since SetUp cleared the record.
  int Sent(int kind) const {
    int n = 0;
    for (int k : s_sentKinds) n += k == kind;
    return n;
  }

  SettingsEnv env_;
  void (*saved_)(int, void*, void*) = nullptr;
};

// Runs outside the fixture, with its own SettingsEnv and outlet swap. Three buttons of one page
// hold 0x241, 0x242 and 0x243, so the table starts with three button rows.
TEST(ShowHotKey, TakesTheKeyFromAButtonAndSendsTheTableOnce) {
  SettingsEnv env;
  auto saved = g_StoreOutlets._VnSetDllData;
  s_sentKinds.clear();
  g_StoreOutlets._VnSetDllData = [](int kind, void*, void*) { s_sentKinds.push_back(kind); };
  AddPage(L"Tools");
  for (const wchar_t* name : {L"A", L"B", L"C"}) ASSERT_TRUE(AddNamed(0, name));
  ASSERT_EQ(1, SetHotKey(0x241, 0, 0, 1));
  ASSERT_EQ(1, SetHotKey(0x242, 0, 1, 1));
  ASSERT_EQ(1, SetHotKey(0x243, 0, 2, 1));
  const HotKeyTable& t = g_App.Store.Refs.HotKeys;
  s_sentKinds.clear();
  // A key of the middle button: the last row moves up.
  EXPECT_EQ(1, StoreShowHotKey(0x242, 0));
  // Taking a key from a button sends kind 2 exactly once. Count drops from 3 to 2, and the row
  // that was last (0x243, button index 2) moves into row 2.
  EXPECT_EQ(std::vector<int>{2}, s_sentKinds);
  ASSERT_EQ(2, t.Count);
  EXPECT_EQ(0x242, t.Rows[0].Code);
  EXPECT_EQ(0, t.Rows[0].List);
  EXPECT_EQ(0x241, t.Rows[1].Code);
  EXPECT_EQ(0x243, t.Rows[2].Code);
  EXPECT_EQ(2, t.Rows[2].Index);
  // The same key again: only the page changes, nothing is sent.
  s_sentKinds.clear();
  EXPECT_EQ(0, StoreShowHotKey(0x242, 0xFFFF));
  EXPECT_TRUE(s_sentKinds.empty());
  EXPECT_EQ(0xFFFF, t.Rows[0].List);
  // Another press count is another key; clearing takes nothing from a button,
  // and the page goes with the key.
  EXPECT_EQ(1, StoreShowHotKey(0x1241, 1));
  // Clearing to 0 still counts as a change and returns 1. It resets the page to 0, and Count stays
  // 2 because no button holds 0.
  EXPECT_EQ(1, StoreShowHotKey(0, 1));
  EXPECT_EQ(0, t.Rows[0].List);
  EXPECT_EQ(2, t.Count);
  // Two sends in total, one for each call above that returned 1.
  EXPECT_EQ(2, (int)s_sentKinds.size());
  // Restored by hand, since no fixture TearDown runs for this test.
  g_StoreOutlets._VnSetDllData = saved;
}

// The page opens with 4 categories and 14 commands. The test moves a key between commands, clears
// one, sets the show hot key that Chess holds, steps its press count, picks its page, toggles two
// options and types an out-of-range timeout, then presses OK.
TEST_F(KeyMousePagesTest, KeyboardPageWritesKeysShowHotKeyAndOptions) {
  std::wstring shownFirst, pageName, afterSpins;
  int categories = 0, commands = 0, menuCommands = 0;
  BOOL changeEnabledAtStart = TRUE, changeEnabledAfterKey = FALSE, timeoutEnabled = FALSE;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    categories = Count(page, 1193, CB_GETCOUNT);
    commands = Count(page, 9500, LB_GETCOUNT);
    shownFirst = Text(page, 1065);
    changeEnabledAtStart = IsWindowEnabled(GetDlgItem(page, 1202));
    timeoutEnabled = IsWindowEnabled(GetDlgItem(page, 1089));
    // Next Page takes Ctrl+PageUp from Previous Page.
    Pick(page, 9500, 1);
    // Ctrl+PageUp is stored on command 1 as 0x221. That takes it from command 0, while command 60,
    // in the other group, keeps it.
    Type(GetDlgItem(page, 1065), {VK_CONTROL, VK_PRIOR});
    // First Page loses its key.
    Pick(page, 9500, 2);
    // Button 1066 clears the key of the selected command, so command 2 ends at 0.
    ClickButton(page, 1066);
    // Category row 3 lists 32 commands; menuCommands checks this.
    Pick(page, 1193, 3);
    menuCommands = Count(page, 9500, LB_GETCOUNT);
    // The show hot key, which the button "Chess" holds.
    Type(GetDlgItem(page, 1067), {VK_CONTROL, VK_MENU, 'K'});
    // Button 1202 starts disabled because SetUp sets no show key, and it is enabled once a key is
    // typed.
    changeEnabledAfterKey = IsWindowEnabled(GetDlgItem(page, 1202));
    // Twelve steps up stop at nine and give 0x964B; nine steps down bring the count back to zero,
    // so 0x64B is stored.
    for (int i = 0; i < 12; i++) Spin(page, 1021, -1);
    afterSpins = Text(page, 1067);
    for (int i = 0; i < 9; i++) Spin(page, 1021, 1);
    // Armed before the click so that it runs on the chooser that 1202 opens; row 2 yields the page
    // name Games and List 1.
    ChooseRowWhenAsked(2);
    ClickButton(page, 1202);
    pageName = Text(page, 1201);
    Toggle(page, 1147);
    Toggle(page, 1195);
    // Typed and applied with Enter: clamped all the same.
    SetDlgItemTextW(page, 1089, L"20000");
    // No control notification commits 20000, yet OK stores 10000, so the page reads and clamps the
    // edit when it applies.
    PropSheet_PressButton(sheet, PSBTN_OK);
  });
  EXPECT_GT(ShowOptionsDialog(OPT_PAGE_KEYBOARD), 0);
  EXPECT_EQ(4, categories);
  EXPECT_EQ(14, commands);
  EXPECT_EQ(32, menuCommands);
  EXPECT_EQ(KeyName(0x221), shownFirst);
  EXPECT_FALSE(changeEnabledAtStart);
  EXPECT_TRUE(changeEnabledAfterKey);
  EXPECT_TRUE(timeoutEnabled);
  EXPECT_EQ(KeyName(0x964B), afterSpins);
  EXPECT_EQ(L"Games", pageName);

  const SettingsState& st = g_App.Settings;
  EXPECT_EQ(0, st.Keyboard[0]);
  EXPECT_EQ(0x221, st.Keyboard[1]);
  EXPECT_EQ(0, st.Keyboard[2]);
  EXPECT_EQ(0x221, st.Keyboard[60]);
  const HotKeyTable& t = g_App.Store.Refs.HotKeys;
  // Chess lost 0x64B to the show key: row 0 holds it with page 1, Count drops to 1, and Notes
  // keeps 0x241. Exactly one kind-2 send goes out for the change.
  EXPECT_EQ(0x64B, t.Rows[0].Code);
  EXPECT_EQ(1, t.Rows[0].List);
  ASSERT_EQ(1, t.Count);
  EXPECT_EQ(0x241, t.Rows[1].Code);
  EXPECT_EQ(1, Sent(2));
  // KeyboardOption goes from 0x1 to 0x5, and bit 0x10000 of Option1, which SetUp cleared, is set
  // by the two toggles.
  EXPECT_EQ(0x5u, st.KeyboardOption);
  EXPECT_EQ(0x10000u, st.Option1 & 0x10000u);
  EXPECT_EQ(10000, st.HotkeyTimeout);

  // A second start reads what OK wrote.
  g_App.Settings.Keyboard[1] = 0;
  g_App.Settings.HotkeyTimeout = 0;
  // The values were zeroed in memory first, so these checks prove ReadSettings took them from the
  // file.
  ASSERT_EQ(1, ReadSettings());
  EXPECT_EQ(0x221, g_App.Settings.Keyboard[1]);
  EXPECT_EQ(0, g_App.Settings.Keyboard[0]);
  EXPECT_EQ(10000, g_App.Settings.HotkeyTimeout);
  EXPECT_EQ(0x5u, g_App.Settings.KeyboardOption);
  EXPECT_EQ(0x64B, g_App.Store.Refs.HotKeys.Rows[0].Code);
  EXPECT_EQ(1, g_App.Store.Refs.HotKeys.Rows[0].List);
  EXPECT_EQ(1, g_App.Store.Refs.HotKeys.Count);
}

TEST_F(KeyMousePagesTest, ClearedShowHotKeyDisablesItsControlsAndCancelKeepsEverything) {
  // The show key is set straight through the store and written, so the file bytes can be compared
  // after Cancel.
  ASSERT_EQ(1, StoreShowHotKey(0x253, 0));
  ASSERT_TRUE(WriteSettings(nullptr, 0));
  std::string file = env_.Bytes(L"Vantrel.ini");
  s_sentKinds.clear();
  BOOL enabledBefore = FALSE, focusAfterName = FALSE, timeoutEnabledUnchecked = TRUE, focusOnTimeout = FALSE;
  BOOL enabledAfter[4] = {TRUE, TRUE, TRUE, TRUE};
  std::wstring shown;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    enabledBefore = IsWindowEnabled(GetDlgItem(page, 1147));
    shown = Text(page, 1201);
    // The read-only page name hands the focus on to its button.
    SetFocus(GetDlgItem(page, 1201));
    PumpKeys(30);
    // Focus placed on the read-only page name has moved to button 1202 once the messages are
    // pumped.
    focusAfterName = GetFocus() == GetDlgItem(page, 1202);
    // Button 1068 clears the show key; the press-count up-down, box 1147, the page name and its
    // button all turn disabled.
    ClickButton(page, 1068);
    const int ids[4] = {1021, 1147, 1201, 1202};
    for (int i = 0; i < 4; i++) enabledAfter[i] = IsWindowEnabled(GetDlgItem(page, ids[i]));
    // No key: the press count does not move.
    Spin(page, 1021, -1);
    // These edits clear command 1's key and toggle box 1199; Cancel below must undo all of them.
    Pick(page, 9500, 1);
    ClickButton(page, 1066);
    Toggle(page, 1199);
    // Unchecking 1199 disables the timeout edit, and checking it again enables the edit and moves
    // focus to it; the third toggle leaves the box unchecked before Cancel.
    timeoutEnabledUnchecked = IsWindowEnabled(GetDlgItem(page, 1089));
    Toggle(page, 1199);
    focusOnTimeout = GetFocus() == GetDlgItem(page, 1089);
    Toggle(page, 1199);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  // Cancel makes ShowOptionsDialog return 0 or less. The file bytes, the show key, command 1's
  // key, KeyboardOption and the send count all stay as they were.
  EXPECT_LE(ShowOptionsDialog(OPT_PAGE_KEYBOARD), 0);
  EXPECT_TRUE(enabledBefore);
  EXPECT_TRUE(focusAfterName);
  EXPECT_FALSE(timeoutEnabledUnchecked);
  EXPECT_TRUE(focusOnTimeout);
  EXPECT_EQ(L"Tools", shown);
  for (BOOL e : enabledAfter) EXPECT_FALSE(e);
  EXPECT_EQ(0x253, g_App.Store.Refs.HotKeys.Rows[0].Code);
  EXPECT_EQ(0x222, g_App.Settings.Keyboard[1]);
  EXPECT_EQ(0x1u, g_App.Settings.KeyboardOption);
  EXPECT_EQ(file, env_.Bytes(L"Vantrel.ini"));
  EXPECT_EQ(0, Sent(2));

  // The same with OK: no show key, no page for it (the page name says
  // so at once), and no button lost a key for it.
  std::wstring pageAfterClear;
  // A page is set so the test can see the clear reset it to 0.
  g_App.Store.Refs.HotKeys.Rows[0].List = 1;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    ClickButton(page, 1068);
    // KeyName(0) is how an empty key is displayed.
    EXPECT_EQ(KeyName(0), Text(page, 1067));
    pageAfterClear = Text(page, 1201);
    PropSheet_PressButton(sheet, PSBTN_OK);
  });
  EXPECT_GT(ShowOptionsDialog(OPT_PAGE_KEYBOARD), 0);
  EXPECT_EQ(L"Last Displayed Page", pageAfterClear);
  EXPECT_EQ(0, g_App.Store.Refs.HotKeys.Rows[0].Code);
  EXPECT_EQ(0, g_App.Store.Refs.HotKeys.Rows[0].List);
  // Count stays 2 because clearing takes no key from Notes or Chess; one kind-2 send still goes
  // out for the changed key.
  EXPECT_EQ(2, g_App.Store.Refs.HotKeys.Count);
  EXPECT_EQ(1, Sent(2));
}

// Writes a known mouse state, then works the mouse page: function picks per target, the
// recycle-bin option tied to an operation, the tray and title-bar targets and both drag gestures.
// It does this once with OK, once with Cancel, and then reloads.
TEST_F(KeyMousePagesTest, MousePageWritesClickFunctionsSpecialsAndDragGestures) {
  SettingsState& st = g_App.Settings;
  memset(&st.Mouse, 0, sizeof st.Mouse);
  st.Mouse.Button[4] = 2;   // Wheel Up: Next Page
  st.Mouse.Caption[0] = 3;  // double-click: First Page
  st.EmptyTrash = 1;       // by press and hold
  st.ForceShutdown = 0;
  st.DragOption = 0x10000000;
  st.PressHoldB = 1000;
  ASSERT_TRUE(WriteSettings(nullptr, 0));
  std::wstring trashCaption, trashAfter, trayRow4, wheelFunction, titleFunction;
  int trayOps = 0, trayFunctions = 0, moveRow = -1, oleRow = -1, moveAfterOle = -1;
  BOOL trashEnabledOnButtons = FALSE, trashEnabledOnTray = TRUE;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    // With EmptyTrash at 1 the caption names press and hold; the caption is built from the
    // operation the option is tied to.
    trashCaption = Text(page, 1206);
    trashEnabledOnButtons = IsWindowEnabled(GetDlgItem(page, 1206));
    Pick(page, 1204, 4);
    // Row 4 of target 0 is Wheel Up, and the function combo then shows what Button[4] holds, Next
    // Page.
    wheelFunction = ComboRow(page, 1205, ComboRow(page, 1205));
    // Shift + Left click empties the recycle bin from now on.
    Pick(page, 1204, 13);
    // Toggling twice ties the option to the operation now selected, Shift + Left click; the
    // caption follows it and EmptyTrash is stored as 14.
    Toggle(page, 1206);
    Toggle(page, 1206);
    trashAfter = Text(page, 1206);
    // Box 1207 is tied to the same operation and stored in ForceShutdown as 14.
    Toggle(page, 1207);
    // The tray icon: its fifth row and the Options function.
    Pick(page, 1203, 2);
    // Target 2 has 15 operations and 8 functions, and the recycle-bin box is disabled there.
    trayOps = Count(page, 1204, CB_GETCOUNT);
    trayFunctions = Count(page, 1205, CB_GETCOUNT);
    trayRow4 = ComboRow(page, 1204, 4);
    trashEnabledOnTray = IsWindowEnabled(GetDlgItem(page, 1206));
    // Row 4 of target 2 is operation code 14 by the mapping tested above, so function row 6 lands
    // in TrayIcon[14], stored as 45.
    Pick(page, 1204, 4);
    Pick(page, 1205, 6);
    // The title bar: double-click does nothing any more.
    Pick(page, 1203, 1);
    titleFunction = ComboRow(page, 1205, ComboRow(page, 1205));
    // Function row 0 is value 0, so Caption[0] becomes 0.
    Pick(page, 1205, 0);
    // OLE takes Simple drag from the move, then the move takes Shift back.
    Pick(page, 1210, 1);
    // OLE row 1 (Simple) clashes with the move's Simple and pushes the move to Shift, row 1; OLE
    // row 2 (Shift) then sends the move back to Simple, row 0.
    moveAfterOle = ComboRow(page, 1209);
    Pick(page, 1210, 2);
    moveRow = ComboRow(page, 1209);
    oleRow = ComboRow(page, 1210);
    // 12345 is over the limit, and PressHoldB is stored as 10000.
    SetDlgItemTextW(page, 1208, L"12345");
    PropSheet_PressButton(sheet, PSBTN_OK);
  });
  EXPECT_GT(ShowOptionsDialog(OPT_PAGE_MOUSE), 0);
  EXPECT_EQ(L"&Empty Recycle Bin by Press and Hold on the Recycle Bin button", trashCaption);
  EXPECT_EQ(L"&Empty Recycle Bin by Shift + Left click on the Recycle Bin button", trashAfter);
  EXPECT_TRUE(trashEnabledOnButtons);
  EXPECT_FALSE(trashEnabledOnTray);
  EXPECT_EQ(L"Next Page", wheelFunction);
  EXPECT_EQ(L"First Page", titleFunction);
  EXPECT_EQ(15, trayOps);
  EXPECT_EQ(8, trayFunctions);
  EXPECT_EQ(L"Ctrl + Left click", trayRow4);
  EXPECT_EQ(1, moveAfterOle);
  EXPECT_EQ(0, moveRow);
  EXPECT_EQ(2, oleRow);

  EXPECT_EQ(2, st.Mouse.Button[4]);
  EXPECT_EQ(45, st.Mouse.TrayIcon[14]);
  EXPECT_EQ(0, st.Mouse.TrayIcon[13]);
  EXPECT_EQ(0, st.Mouse.Caption[0]);
  EXPECT_EQ(14, st.EmptyTrash);
  EXPECT_EQ(14, st.ForceShutdown);
  EXPECT_EQ(10000, st.PressHoldB);
  // Move row 0 with OLE row 2 is stored as 0x00010000.
  EXPECT_EQ(0x00010000u, st.DragOption);

  // The bytes OK wrote; the Cancel pass below must leave them and every value unchanged.
  std::string file = env_.Bytes(L"Vantrel.ini");
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    Pick(page, 1205, 3);
    Toggle(page, 1206);
    Pick(page, 1209, 3);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  EXPECT_LE(ShowOptionsDialog(OPT_PAGE_MOUSE), 0);
  EXPECT_EQ(file, env_.Bytes(L"Vantrel.ini"));
  EXPECT_EQ(45, st.Mouse.TrayIcon[14]);
  EXPECT_EQ(14, st.EmptyTrash);
  EXPECT_EQ(0x00010000u, st.DragOption);

  // A second start reads what OK wrote.
  memset(&st.Mouse, 0, sizeof st.Mouse);
  st.EmptyTrash = st.ForceShutdown = 0;
  st.DragOption = 0;
  // Zeroed in memory first, so these checks prove ReadSettings restored the values from the file.
  ASSERT_EQ(1, ReadSettings());
  EXPECT_EQ(45, st.Mouse.TrayIcon[14]);
  EXPECT_EQ(2, st.Mouse.Button[4]);
  EXPECT_EQ(14, st.EmptyTrash);
  EXPECT_EQ(10000, st.PressHoldB);
  EXPECT_EQ(0x00010000u, st.DragOption);
}

}  // namespace
