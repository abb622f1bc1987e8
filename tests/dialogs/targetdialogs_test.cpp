// The dialogs that name other programs' windows: the window picker, the
// per-application disabling list and its page, and the already-running and
// auto-unhook options of a program button.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <prsht.h>

#include <functional>
#include <string>
#include <vector>

#include "core/hookbind.h"
#include "core/hookctl.h"
#include "core/iteminfo.h"
#include "core/winhelpers.h"
#include "dialogs/disablepage.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/itemprops.h"
#include "dialogs/options.h"
#include "dialogs/programopts.h"
#include "dialogs/rowlist.h"
#include "dialogs/windowpicker.h"
#include "hooklib/peer.h"
#include "state.h"
#include "store/lists.h"
#include "store/outlets.h"
#include "store/settings.h"
#include "support/dialog_driver.h"
#include "support/settings_env.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace {

// Reads at most 1023 characters into a zero-filled buffer, so a missing control or a failed read
// yields an empty string rather than garbage.
std::wstring Text(HWND d, int id) {
  wchar_t text[1024] = L"";
  GetDlgItemTextW(d, id, text, 1024);
  return text;
}
// Tests only the control's own WS_VISIBLE bit and not its parents', so a list hidden while finder
// mode runs reads false even though the dialog itself stays shown.
bool Visible(HWND d, int id) { return (GetWindowLongW(GetDlgItem(d, id), GWL_STYLE) & WS_VISIBLE) != 0; }
bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
void SetText(HWND d, int id, const wchar_t* text) { SetDlgItemTextW(d, id, text); }
void Click(HWND d, int id) { SendDlgItemMessageW(d, id, BM_CLICK, 0, 0); }
// CB_SETCURSEL raises no notification of its own, so the CBN_SELCHANGE a user's choice would send
// is sent by hand; without it the dialog would never react to the new row.
void Select(HWND d, int id, int row) {
  SendDlgItemMessageW(d, id, CB_SETCURSEL, (WPARAM)row, 0);
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, id));
}
int Rows(HWND d, int list) { return (int)SendDlgItemMessageW(d, list, LVM_GETITEMCOUNT, 0, 0); }
int SelectedRow(HWND d, int list) { return SelectedListRow(GetDlgItem(d, list)); }
// Pumping after the selection lets the dialog handle the list view's change notification before
// the caller reads the fields that follow the selected row.
void SelectRow(HWND d, int list, int row) {
  SelectListRow(GetDlgItem(d, list), row);
  Pump(0);
}
// Fetches the text of sub-item sub of a list-view row through LVM_GETITEMTEXTW into a
// 1024-character buffer; column 0 holds the row number in the lists checked here.
std::wstring Cell(HWND d, int list, int row, int sub) {
  wchar_t text[1024] = L"";
  LVITEMW it = {};
  it.iSubItem = sub;
  it.pszText = text;
  it.cchTextMax = 1024;
  SendDlgItemMessageW(d, list, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&it);
  return text;
}

// A window of ours: a top-level one with a child holding a grandchild, and
// a captioned popup it owns.
struct OwnWindows {
  // Members are created in declaration order, so Top exists before Child, Grandchild and Popup
  // name it; Popup is a WS_POPUP given Top as parent, which makes Top its owner rather than its
  // parent in the window tree.
  HWND Top = CreateWindowExW(0, L"STATIC", L"VnPickerTop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 80, 260, 160,
                             nullptr, nullptr, nullptr, nullptr);
  HWND Child = CreateWindowExW(0, L"BUTTON", L"child", WS_CHILD | WS_VISIBLE, 10, 10, 120, 60, Top, nullptr, nullptr,
                               nullptr);
  HWND Grandchild = CreateWindowExW(0, L"STATIC", L"inner", WS_CHILD | WS_VISIBLE, 5, 5, 40, 20, Child, nullptr,
                                    nullptr, nullptr);
  HWND Popup = CreateWindowExW(0, L"STATIC", L"VnPickerPopup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 980, 80, 150, 90,
                               Top, nullptr, nullptr, nullptr);
  // Popup is destroyed before Top; Child and Grandchild go with Top as its descendants.
  ~OwnWindows() {
    DestroyWindow(Popup);
    DestroyWindow(Top);
  }
};

// Another program with a window and a child control, placed where the
// dialogs leave it in sight.
struct Editor : EditorProcess {
  // Moves the editor's top window to 700,420 and pumps for 200 ms, below where the picker and list
  // dialogs are placed, so a centre click posted at it lands on the editor itself.
  bool Start() {
    if (!EditorProcess::Start()) return false;
    SetWindowPos(Top, HWND_TOP, 700, 420, 400, 300, SWP_SHOWWINDOW);
    Pump(200);
    return true;
  }
};

// Scans every row of list 1397 and parses column 4 as a hexadecimal handle, returning the first
// row whose value equals w, or -1 when none does.
int RowOfHandle(HWND d, HWND w) {
  for (int i = 0; i < Rows(d, 1397); i++)
    if ((HWND)(UINT_PTR)wcstoull(Cell(d, 1397, i, 4).c_str(), nullptr, 16) == w) return i;
  return -1;
}

// A click of finder mode as the captured mouse delivers it.
void PostFinderClick(HWND d, HWND at) {
  // Aims at the centre of the target in screen coordinates, then turns it into dialog client
  // coordinates; the point lies outside the dialog, so x or y can be negative, and MAKELPARAM
  // keeps their low 16 bits as the mouse message would.
  RECT r;
  GetWindowRect(at, &r);
  POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ScreenToClient(d, &p);
  PostMessageW(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  Pump(100);
}

// ---------------------------------------------------------------------------
// Window picker

TEST(WindowPicker, OffersOnlyVisibleEnabledMainWindows) {
  // HasTitle says whether the window has a title; Want is the expected candidate answer. The table
  // expects any visible, enabled overlapped window with or without a title, and a popup only with
  // a full WS_CAPTION and a title, or when minimized.
  struct Case {
    DWORD Style;
    int HasTitle;
    int Want;
  } cases[] = {
      {WS_OVERLAPPEDWINDOW | WS_VISIBLE, 1, 1},
      {WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 1},  // untitled frames stay
      {WS_OVERLAPPEDWINDOW, 1, 0},
      {WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_DISABLED, 1, 0},
      {WS_POPUP | WS_VISIBLE, 1, 0},
      {WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0},
      {WS_POPUP | WS_BORDER | WS_VISIBLE, 1, 0},  // half a caption
      {WS_POPUP | WS_CAPTION | WS_VISIBLE, 1, 1},
      {WS_POPUP | WS_MINIMIZE | WS_VISIBLE, 0, 1},
  };
  // The style is printed in hex on failure so the failing row can be told apart.
  for (const Case& c : cases)
    EXPECT_EQ(c.Want, IsPickerCandidate(c.Style, c.HasTitle)) << std::hex << c.Style << " title " << c.HasTitle;
}

TEST(WindowPicker, ClickClimbsToTheTopLevelWindowAndIgnoresTheOwnProcess) {
  OwnWindows w;
  ASSERT_TRUE(w.Top && w.Child && w.Grandchild && w.Popup);
  // Passing 0 as the own process id lets windows of this process be resolved like any other
  // program's; passing the real id makes the same clicks give nullptr.
  const DWORD other = 0, own = GetCurrentProcessId();
  struct Case {
    HWND Clicked;
    DWORD OwnPid;
    HWND Want;
  } cases[] = {
      {w.Grandchild, other, w.Top}, {w.Child, other, w.Top}, {w.Top, other, w.Top},
      {w.Popup, other, w.Popup},  // its parent is its owner: a window of its own
      {w.Child, own, nullptr},      {w.Popup, own, nullptr}, {nullptr, other, nullptr},
  };
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  for (const Case& c : cases) {
    // exe starts as "stale": for any non-null click it must be overwritten with this program's
    // path, even when the own-process rule gives nullptr, and for a null click it must be emptied.
    wchar_t exe[kExePathChars] = L"stale";
    EXPECT_EQ(c.Want, ResolvePickedWindow(c.Clicked, c.OwnPid, exe)) << (void*)c.Clicked;
    if (c.Clicked) EXPECT_EQ(0, _wcsicmp(self, exe)) << "the clicked window's program";
    else EXPECT_STREQ(L"", exe);
  }
}

// A window whose thread has stopped answering gives no title instead of
// holding the caller (the picker's list, the launcher's foreground check).
struct BusyWindow {
  // W is written by the worker thread before Made is signalled, so it is read only after that
  // wait.
  HWND W = nullptr;
  // Both events are manual-reset and start unsignalled: Made reports that the window exists,
  // Release lets the thread destroy it and end.
  HANDLE Made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

// The thread owns the window but pumps no messages while it waits, so any message sent to W blocks
// the sender until that sender's own timeout.
DWORD WINAPI RunBusyWindow(void* p) {
  BusyWindow* x = (BusyWindow*)p;
  x->W = CreateWindowExW(0, L"STATIC", L"Busy", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  SetEvent(x->Made);
  WaitForSingleObject(x->Release, 10000);  // no messages meanwhile
  DestroyWindow(x->W);
  return 0;
}

// Checks that a title request to a window whose thread is stuck returns 0 and an emptied buffer
// well within 2 seconds, then that a normal and a null window still behave.
TEST(WindowPicker, TitleOfAWindowThatDoesNotAnswerIsEmptyAndDoesNotWait) {
  BusyWindow w;
  HANDLE t = CreateThread(nullptr, 0, RunBusyWindow, &w, 0, nullptr);
  ASSERT_TRUE(t);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(w.Made, 5000));
  wchar_t title[64] = L"stale";
  DWORD start = GetTickCount();
  // The last argument gives a 200 ms limit; the window's thread is still blocked in its wait.
  EXPECT_EQ(0, GetWindowTitleNoWait(w.W, title, 64, 200));
  // The difference of two GetTickCount values is unsigned, so it stays correct across a counter
  // wrap.
  EXPECT_LT(GetTickCount() - start, 2000u);
  EXPECT_STREQ(L"", title);
  SetEvent(w.Release);
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  OwnWindows own;
  // Called without a limit; 11 is the length of "VnPickerTop", the title copied into the buffer.
  EXPECT_EQ(11, GetWindowTitleNoWait(own.Top, title, 64));
  EXPECT_STREQ(L"VnPickerTop", title);
  EXPECT_EQ(0, GetWindowTitleNoWait(nullptr, title, 64));
}

TEST(WindowPicker, ListsOtherProgramsAndFinderModeSelectsTheClickedWindow) {
  OwnWindows own;
  Editor editor;
  ASSERT_TRUE(editor.Start());
  WindowPickResult result = {};
  // A marker in Caller checks that the picker fills only its own fields.
  result.Caller[0] = 7;
  wchar_t editorClass[256];
  GetClassNameW(editor.Top, editorClass, 256);
  int rowsAtStart = -1;
  // The lambda is registered before PickRunningWindow opens the dialog and drives that dialog
  // while it is up; the expectations after the call read the result it produced.
  WhenDialogOpens([&](HWND d) {
    // Moves the picker to the screen's top-left without resizing, clear of the windows at x 700
    // and beyond that the finder clicks aim at.
    SetWindowPos(d, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    rowsAtStart = Rows(d, 1397);
    EXPECT_EQ(-1, RowOfHandle(d, own.Top)) << "own windows are not offered";
    int editorRow = RowOfHandle(d, editor.Top);
    EXPECT_GE(editorRow, 0);
    EXPECT_FALSE(Enabled(d, IDOK)) << "nothing selected yet";
    // Column 4 holds the handle that RowOfHandle parses and has zero width, so it is present but
    // not shown.
    EXPECT_EQ(0, (int)SendDlgItemMessageW(d, 1397, LVM_GETCOLUMNWIDTH, 4, 0));

    // A click on one of our own windows ends the mode and changes nothing.
    ClickButton(d, 1041);
    // Button 1041 starts finder mode: list 1397 is hidden and control 1396 shown in its place
    // until a click ends the mode.
    EXPECT_FALSE(Visible(d, 1397));
    EXPECT_TRUE(Visible(d, 1396));
    // A click on a child of our own window ends the mode, restoring the list, yet selects nothing
    // and adds no row.
    PostFinderClick(d, own.Child);
    EXPECT_TRUE(Visible(d, 1397));
    EXPECT_FALSE(Visible(d, 1396));
    EXPECT_EQ(-1, SelectedRow(d, 1397));
    EXPECT_EQ(rowsAtStart, Rows(d, 1397));

    // The editor's child control picks the editor's listed row.
    ClickButton(d, 1041);
    // The editor's child control climbs to the editor's top-level window, which is already listed,
    // so that row is selected instead of a new row being added.
    PostFinderClick(d, editor.Edit);
    EXPECT_EQ(editorRow, SelectedRow(d, 1397));
    EXPECT_EQ(rowsAtStart, Rows(d, 1397)) << "no second row for a listed window";
    EXPECT_TRUE(Enabled(d, IDOK));

    // Cancel in finder mode only ends the mode.
    ClickButton(d, 1041);
    ClickButton(d, IDCANCEL);
    Pump(100);
    EXPECT_TRUE(IsWindow(d));
    EXPECT_TRUE(Visible(d, 1397));
    EXPECT_EQ(editorRow, SelectedRow(d, 1397));
    ClickButton(d, IDOK);
  });
  // OK returns 1 and fills Class, Title and Exe from the selected window.
  ASSERT_EQ(1, PickRunningWindow(nullptr, &result));
  EXPECT_GT(rowsAtStart, 0);
  EXPECT_EQ(7, result.Caller[0]) << "the caller's fields are left alone";
  EXPECT_STREQ(editorClass, result.Class);
  wchar_t title[1024];
  GetWindowTextW(editor.Top, title, 1024);
  EXPECT_STREQ(title, result.Title);
  std::wstring exe = result.Exe;
  // The editor process is expected to run notepad, so its executable path contains that name.
  EXPECT_NE(std::wstring::npos, exe.find(L"notepad")) << exe;
}

// The first Cancel only leaves finder mode and the dialog stays; the second closes it with 0 and
// leaves Title empty.
TEST(WindowPicker, CancelTwiceClosesWithoutAResult) {
  WindowPickResult result = {};
  WhenDialogOpens([&](HWND d) {
    ClickButton(d, 1041);
    ClickButton(d, IDCANCEL);
    Pump(100);
    EXPECT_TRUE(IsWindow(d));
    ClickButton(d, IDCANCEL);
  });
  EXPECT_EQ(0, PickRunningWindow(nullptr, &result));
  EXPECT_STREQ(L"", result.Title);
}

// ---------------------------------------------------------------------------
// Working lists with a blank row

TEST(RowList, GrowSwapRemoveAndCollectKeepTheSpareBlank) {
  // Two conditions, one with only a title and one with only a class, seed the list.
  TargetWindowCondition start[2] = {};
  wcscpy(start[0].Title, L"a");
  wcscpy(start[1].Class, L"b");
  RowList<TargetWindowCondition> l = {};
  // After init Items holds Count entries plus one spare blank at Items[Count], here Items[2].
  ASSERT_TRUE(RowListInit(&l, start, 2));
  EXPECT_EQ(2, l.Count);
  EXPECT_STREQ(L"", l.Items[2].Title);
  // Text typed into the spare blank becomes a real entry on RowListGrow, which raises Count to 3
  // and clears a fresh blank at Items[3].
  wcscpy(l.Items[2].Title, L"typed");
  ASSERT_TRUE(RowListGrow(&l));
  EXPECT_EQ(3, l.Count);
  EXPECT_STREQ(L"typed", l.Items[2].Title);
  EXPECT_STREQ(L"", l.Items[3].Title);
  // Any swap touching the blank at index Count, or a negative index, is refused and changes
  // nothing.
  EXPECT_FALSE(RowListSwap(&l, 2, 3)) << "the blank row does not move";
  EXPECT_FALSE(RowListSwap(&l, -1, 0));
  ASSERT_TRUE(RowListSwap(&l, 0, 1));
  EXPECT_STREQ(L"b", l.Items[0].Class);
  EXPECT_FALSE(RowListRemove(&l, 3)) << "nor is it deleted";
  // Removing row 0 shifts the rest up, so "a" moves from row 1 to row 0, and the freed last slot
  // becomes the cleared spare.
  ASSERT_TRUE(RowListRemove(&l, 0));
  EXPECT_EQ(2, l.Count);
  EXPECT_STREQ(L"a", l.Items[0].Title);
  EXPECT_STREQ(L"", l.Items[2].Title) << "the spare is cleared";
  // Row 1 now has neither title nor class, so the predicate below rejects it.
  wcscpy(l.Items[1].Title, L"");
  TargetWindowCondition* kept = nullptr;
  int n = -1;
  // Copies only the rows the predicate accepts into a new block returned in kept with its size in
  // n; here only "a" survives, and the caller frees the block with StoreFree.
  ASSERT_TRUE(RowListCollect(&l, [](const TargetWindowCondition& c) { return c.Title[0] || c.Class[0]; }, &kept, &n));
  ASSERT_EQ(1, n);
  EXPECT_STREQ(L"a", kept[0].Title);
  StoreFree(kept);

  // A failing enlargement frees the list: the dialog ends on it.
  g_StoreFailAllocation = [] { return 1; };
  EXPECT_FALSE(RowListGrow(&l));
  g_StoreFailAllocation = nullptr;
  EXPECT_EQ(nullptr, l.Items);
  EXPECT_EQ(0, l.Count);
}

// Row numbers take three characters: below 100 they get a leading space and two digits, so 1
// becomes " 01" and 9 becomes " 09", while 100 and 123 print as they are.
TEST(RowList, RowNumbersLineUpAcrossHundred) {
  struct Case {
    int Row;
    const wchar_t* Want;
  } cases[] = {{1, L" 01"}, {9, L" 09"}, {99, L" 99"}, {100, L"100"}, {123, L"123"}};
  for (const Case& c : cases) {
    wchar_t text[16];
    FormatRowNumber(c.Row, text, 16);
    EXPECT_STREQ(c.Want, text);
  }
}

// ---------------------------------------------------------------------------
// Disabling page and the per-application list

SuppressTarget Target(int flags, const wchar_t* caption, const wchar_t* cls, const wchar_t* exe) {
  // lstrcpynW bounds each copy at 1024, 1024 and 260 characters, truncating longer text and always
  // ending it with a terminator.
  SuppressTarget t = {};
  t.Flags = flags;
  lstrcpynW(t.Caption, caption, 1024);
  lstrcpynW(t.Class, cls, 1024);
  lstrcpynW(t.Exe, exe, 260);
  return t;
}

// Each test starts with two suppress targets in the global settings and a settings environment,
// with settings writing routed to the real WriteSettings; TearDown restores the saved outlets and
// empties the list.
class DisablingTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_StoreOutlets;
    // The hook library's data setter is replaced by a no-op, so dialog changes do not reach a
    // library here except where a test loads one.
    g_StoreOutlets._VnSetDllData = [](int, void*, void*) {};
    g_StoreOutlets.WriteSettings = [](const wchar_t* p, int f) { return WriteSettings(p, (UINT)f); };
    // Alpha matches by caption with flags 0x1F; the second entry matches by executable with flags
    // 0x02.
    SetTargets({Target(0x1F, L"Alpha", L"", L""), Target(0x02, L"", L"", L"beta.exe")});
  }
  void TearDown() override {
    g_StoreOutlets = saved_;
    SetTargets({});
  }
  // Frees the current array and installs a copy made with StoreAlloc, so code under test can
  // replace and free it with StoreFree; an empty vector leaves Targets null and TargetCount 0.
  static void SetTargets(const std::vector<SuppressTarget>& targets) {
    SettingsState& s = g_App.Settings;
    StoreFree(s.Targets);
    s.Targets = nullptr;
    s.TargetCount = (int)targets.size();
    if (targets.empty()) return;
    s.Targets = (SuppressTarget*)StoreAlloc(targets.size() * sizeof(SuppressTarget));
    memcpy(s.Targets, targets.data(), targets.size() * sizeof(SuppressTarget));
  }
  // Copies the current array out so it can be compared after the global list has been replaced.
  static std::vector<SuppressTarget> Targets() {
    const SettingsState& s = g_App.Settings;
    return std::vector<SuppressTarget>(s.Targets, s.Targets + s.TargetCount);
  }
  // env_ gives access to the settings file written during a test, through Text and Exists.
  SettingsEnv env_;
  StoreOutlets saved_;
};

TEST_F(DisablingTest, ListEditsRowsAndOkKeepsEntriesWithText) {
  WhenDialogOpens([&](HWND d) {
    // Two stored entries plus the blank row make 3 rows, and the blank is selected at first.
    EXPECT_EQ(3, Rows(d, 1393));
    EXPECT_EQ(2, SelectedRow(d, 1393)) << "the blank row is selected";
    EXPECT_EQ(L" 01", Cell(d, 1393, 0, 0));
    EXPECT_EQ(L"Alpha", Cell(d, 1393, 0, 1));
    EXPECT_EQ(L"beta.exe", Cell(d, 1393, 1, 3));
    // All five flag boxes start checked for the blank row, so a new entry starts with flags 0x1F.
    for (int id = 1246; id <= 1250; id++) EXPECT_TRUE(Checked(d, id)) << id;
    EXPECT_FALSE(Enabled(d, 1093)) << "the blank row cannot be deleted";

    // Typing into the blank row makes an entry with the boxes' flags at once.
    Click(d, 1246);  // show the launcher: off
    // Typing turns the blank into an entry at once: the list grows to 4 rows and the new entry,
    // numbered " 03", can be deleted.
    SetText(d, 1319, L"Gamma");
    EXPECT_EQ(4, Rows(d, 1393));
    EXPECT_EQ(L"Gamma", Cell(d, 1393, 2, 1));
    EXPECT_EQ(L" 03", Cell(d, 1393, 2, 0));
    EXPECT_TRUE(Enabled(d, 1093));

    // Row 0 shows its own flags; "Up" is off on the first row, "Down" on the last.
    SelectRow(d, 1393, 0);
    EXPECT_EQ(L"Alpha", Text(d, 1319));
    EXPECT_TRUE(Checked(d, 1246));
    // Up is disabled on the first row; Down stays enabled because rows follow it.
    EXPECT_FALSE(Enabled(d, 1091));
    EXPECT_TRUE(Enabled(d, 1092));
    SelectRow(d, 1393, 2);
    // Gamma keeps the cleared box 1246 set before its title was typed.
    EXPECT_FALSE(Checked(d, 1246));
    EXPECT_FALSE(Enabled(d, 1092));
    ClickButton(d, 1091);  // Gamma up
    // The selection follows the moved entry to row 1.
    EXPECT_EQ(1, SelectedRow(d, 1393));
    EXPECT_EQ(L"Gamma", Cell(d, 1393, 1, 1));
    EXPECT_EQ(L"beta.exe", Cell(d, 1393, 2, 3));
    // Row numbers follow position, not entry, so beta.exe, now third, shows " 03".
    EXPECT_EQ(L" 03", Cell(d, 1393, 2, 0));

    // A box changes the selected entry's flags.
    SelectRow(d, 1393, 2);
    // Box 1250 adds bit 0x10 to beta's 0x02, giving the 0x12 checked after OK.
    Click(d, 1250);  // hot keys on for beta
    // An entry whose texts are emptied again is dropped on OK.
    SelectRow(d, 1393, 3);
    SetText(d, 1395, L"Cls");
    SetText(d, 1395, L"");
    EXPECT_EQ(5, Rows(d, 1393));
    // Deleting the first row moves the rest up.
    SelectRow(d, 1393, 0);
    // Deleting Alpha from row 0 leaves Gamma, beta, the empty entry and the blank, 4 rows, with
    // the selection staying on row 0.
    ClickButton(d, 1093);
    EXPECT_EQ(4, Rows(d, 1393));
    EXPECT_EQ(L"Gamma", Cell(d, 1393, 0, 1));
    EXPECT_EQ(L" 01", Cell(d, 1393, 0, 0));
    EXPECT_EQ(0, SelectedRow(d, 1393));
    ClickButton(d, IDOK);
  });
  // After OK only entries with text are kept: Gamma with 0x1F minus box 1246's bit 0x01, giving
  // 0x1E, and beta with 0x12; the emptied entry is gone.
  ASSERT_EQ(1, EditAppDisableList(nullptr));
  std::vector<SuppressTarget> t = Targets();
  ASSERT_EQ(2u, t.size());
  EXPECT_STREQ(L"Gamma", t[0].Caption);
  EXPECT_EQ(0x1E, t[0].Flags);
  EXPECT_STREQ(L"beta.exe", t[1].Exe);
  EXPECT_EQ(0x12, t[1].Flags);

  // Written and read back as the list shows it.
  ASSERT_TRUE(WriteSettings(nullptr, 0));
  SetTargets({});
  ASSERT_TRUE(ReadSettings());
  t = Targets();
  ASSERT_EQ(2u, t.size());
  EXPECT_STREQ(L"Gamma", t[0].Caption);
  EXPECT_EQ(0x12, t[1].Flags);
}

// Button 1041 opens the picker from the list dialog; the inner callback is registered inside the
// outer one so it drives that nested picker.
TEST_F(DisablingTest, PickedWindowFillsTheBlankRowWithItsThreeTexts) {
  Editor editor;
  ASSERT_TRUE(editor.Start());
  wchar_t title[1024], cls[256];
  GetWindowTextW(editor.Top, title, 1024);
  GetClassNameW(editor.Top, cls, 256);
  WhenDialogOpens([&](HWND d) {
    WhenDialogOpens([&](HWND picker) {
      SelectRow(picker, 1397, RowOfHandle(picker, editor.Top));
      ClickButton(picker, IDOK);
    });
    ClickButton(d, 1041);
    // The picked window's title and class fill columns 1 and 2 of the former blank row 2.
    EXPECT_EQ(4, Rows(d, 1393)) << "the blank row became an entry";
    EXPECT_EQ(title, Cell(d, 1393, 2, 1));
    EXPECT_EQ(cls, Cell(d, 1393, 2, 2));
    ClickButton(d, IDOK);
  });
  ASSERT_EQ(1, EditAppDisableList(nullptr));
  std::vector<SuppressTarget> t = Targets();
  ASSERT_EQ(3u, t.size());
  EXPECT_STREQ(title, t[2].Caption);
  EXPECT_STREQ(cls, t[2].Class);
  EXPECT_NE(nullptr, wcsstr(t[2].Exe, L"notepad")) << t[2].Exe;
  // The new entry takes the flags of the still all-checked boxes, 0x1F, and its executable path
  // comes from the picked window's program.
  EXPECT_EQ(0x1F, t[2].Flags);
}

// A failed allocation while the blank row becomes an entry ends the dialog by itself, returning 0,
// and the stored list is byte-for-byte unchanged.
TEST_F(DisablingTest, NoMemoryForANewEntryEndsTheDialogAndKeepsTheList) {
  std::vector<SuppressTarget> before = Targets();
  WhenDialogOpens([&](HWND d) {
    g_StoreFailAllocation = [] { return 1; };
    SetText(d, 1319, L"New");
    g_StoreFailAllocation = nullptr;
  });
  EXPECT_EQ(0, EditAppDisableList(nullptr));
  std::vector<SuppressTarget> after = Targets();
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(0, memcmp(before.data(), after.data(), before.size() * sizeof(SuppressTarget)));
}

// Typing and deleting change only the dialog's working copy; Cancel returns 0 and stores none of
// it.
TEST_F(DisablingTest, CancelLeavesTheListAsItWas) {
  std::vector<SuppressTarget> before = Targets();
  WhenDialogOpens([&](HWND d) {
    SetText(d, 1319, L"New");
    SelectRow(d, 1393, 0);
    ClickButton(d, 1093);
    ClickButton(d, IDCANCEL);
  });
  EXPECT_EQ(0, EditAppDisableList(nullptr));
  std::vector<SuppressTarget> after = Targets();
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(0, memcmp(before.data(), after.data(), before.size() * sizeof(SuppressTarget)));
}

// The entry made in the dialog reaches the hook library while a matching
// window is in front.
TEST_F(DisablingTest, NewEntrySuspendsHotKeysInTheHookLibrary) {
  // Loads the hook library and reaches its shared data through a session object.
  ASSERT_TRUE(LoadHookLibrary(1));
  SessionData session;
  SharedHookData* shared = session.d;
  ASSERT_TRUE(shared);
  // The run state is saved to restore at the end; hooks are marked on and RS_N_MODE cleared before
  // the suspend check runs.
  UINT runState = g_App.RunState;
  g_App.RunState |= RS_HOOKS_ON;
  g_App.RunState &= ~(UINT)RS_N_MODE;
  HWND front = CreateWindowExW(0, L"STATIC", L"VnSuppressedFront", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 80, 200,
                               100, nullptr, nullptr, nullptr, nullptr);
  WhenDialogOpens([&](HWND d) {
    // The entry is matched by title "Suppressed" and class "stat" against a window titled
    // "VnSuppressedFront" of class STATIC, so the test expects these partial texts to match.
    for (int id : {1246, 1247, 1248, 1249}) Click(d, id);  // hot keys only
    SetText(d, 1319, L"Suppressed");
    SetText(d, 1395, L"stat");
    ClickButton(d, IDOK);
  });
  ASSERT_EQ(1, EditAppDisableList(nullptr));
  ASSERT_TRUE(BringToFront(front));
  UpdateHookSuspend();
  Pump(100);
  // Only the low five bits are compared, in both the app's copy and the library's shared data.
  EXPECT_EQ((LONG)SUSPEND_HOTKEYS, g_App.Hooks.SuspendWord & 0x1F);
  EXPECT_EQ((UINT32)SUSPEND_HOTKEYS, shared->suspendFlags & 0x1F);

  // Another window in front: nothing suspended.
  SetWindowTextW(front, L"VnOrdinaryFront");
  Sleep(30);
  UpdateHookSuspend();
  Pump(100);
  EXPECT_EQ(0u, shared->suspendFlags & 0x1F);
  DestroyWindow(front);
  g_App.RunState = runState;
  g_StoreOutlets._VnSetDllData = [](int, void*, void*) {};
  LoadHookLibrary(0);
}

// Counts PSM_CANCELTOCLOSE messages seen by the hook below.
int s_cancelToClose;
// A WH_GETMESSAGE hook sees only messages taken from this thread's queue, so it counts the
// cancel-to-close request when it is posted to the sheet.
LRESULT CALLBACK RecordCancelToClose(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION && ((const MSG*)lp)->message == PSM_CANCELTOCLOSE) s_cancelToClose++;
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(DisablingTest, PageShowsAndStoresRestraintBitsAndConfigureTurnsCancelToClose) {
  // Box 1242 + i shows bit i of Restraint. For 0x800000C9, toggling 1242 clears bit 0 and toggling
  // 1255 sets bit 13, giving 0x800020C8; for 0x3FFF, toggling 1246 and 1251 clears 0x10 and 0x200,
  // giving 0x3DEF; a cancelled run keeps its start value.
  struct Case {
    UINT Start;
    std::vector<int> Toggle;
    bool Ok;
    UINT Want;
  } cases[] = {
      {0x800000C9, {1242, 1255}, true, 0x800020C8},
      {0x3FFF, {1246, 1251}, true, 0x3DEF},
      {0x00C9, {1242, 1243}, false, 0x00C9},
  };
  for (const Case& c : cases) {
    g_App.Settings.Restraint = c.Start;
    std::vector<bool> shown;
    WhenDialogOpens([&](HWND sheet) {
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      for (int i = 0; i < 14; i++) shown.push_back(Checked(page, 1242 + i));
      for (int id : c.Toggle) Click(page, id);
      ClickButton(sheet, c.Ok ? IDOK : IDCANCEL);
    });
    // A positive result means the sheet closed with OK.
    int r = ShowOptionsDialog(OPT_PAGE_DISABLING);
    EXPECT_EQ(c.Ok, r > 0);
    ASSERT_EQ(14u, shown.size());
    for (int i = 0; i < 14; i++) EXPECT_EQ(((c.Start >> i) & 1) != 0, shown[i]) << "box " << 1242 + i;
    EXPECT_EQ(c.Want, g_App.Settings.Restraint) << std::hex << c.Start;
  }

  // The sheet's own reaction to it differs between systems: the request
  // itself is what the page owes.
  int cancelToClose = 0;
  s_cancelToClose = 0;
  // The hook is installed for this thread only, where the sheet's messages are retrieved.
  HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, RecordCancelToClose, nullptr, GetCurrentThreadId());
  WhenDialogOpens([&](HWND sheet) {
    HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    // Button 1256 on the page opens the list dialog; its callback adds an entry by executable name
    // before OK.
    WhenDialogOpens([&](HWND list) {
      SetText(list, 1394, L"gamma.exe");
      ClickButton(list, IDOK);
    });
    ClickButton(page, 1256);
    Pump(50);
    cancelToClose = s_cancelToClose;
    ClickButton(sheet, IDOK);
  });
  EXPECT_GT(ShowOptionsDialog(OPT_PAGE_DISABLING), 0);
  UnhookWindowsHookEx(hook);
  // Exactly one request is expected after the list dialog closes with OK.
  EXPECT_EQ(1, cancelToClose);
  ASSERT_EQ(3, g_App.Settings.TargetCount);
  EXPECT_STREQ(L"gamma.exe", g_App.Settings.Targets[2].Exe);
  // The new third entry is stored and written to the settings file as "Exe=gamma.exe".
  EXPECT_NE(std::wstring::npos, env_.Text(L"Vantrel.ini").find(L"Exe=gamma.exe"));
}

// ---------------------------------------------------------------------------
// Already running program options and auto-unhook settings

struct ProgramCopy {
  // B starts pointing at the copy's own Program and Cond buffers, as a button copy handed to the
  // dialogs would; the dialogs replace pointers with blocks of their own when they store a change.
  ButtonInfo B = {};
  TargetWindowCondition Cond[2] = {};
  wchar_t Program[64] = L"C:\\old\\tool.exe";
  ProgramCopy(UINT type) {
    B.Type = type;
    wcscpy(Cond[0].Title, L"Main");
    wcscpy(Cond[1].Class, L"Cls");
    B.TargetProgram = Program;
    B.TargetWindows = Cond;
    B.TargetWindowCount = 2;
  }
  // What the dialog gave the copy is its own.
  void Release() {
    // Only pointers that differ from the copy's own buffers are freed; RehookTrigger is compared
    // with Program because the unhook tests point it there.
    if (B.TargetProgram != Program) StoreFree(B.TargetProgram);
    if (B.TargetWindows != Cond) StoreFree(B.TargetWindows);
    if (B.RehookTrigger != Program) StoreFree(B.RehookTrigger);
  }
};

TEST(RunningOptions, ShowsTheStoredChoice) {
  struct Case {
    UINT Type;
    int Action;
    bool Option;
    const wchar_t* OptionText;
    int Filter;
    // Each row pairs stored Type bits with what the dialog is expected to show: the action row in
    // combo 1118, the state, text and enabled state of box 1119, and the checked filter radio.
    bool OptionEnabled;
  } cases[] = {
      {1 | 0x10000 | 0x100000, 1, true, L"Show hidd&en windows", 1122, true},
      {1 | 0x20000 | 0x4000000, 2, false, L"T&erminate the process forcefully", 1124, true},
      {1 | 0x20000 | 0x80000 | 0x2000000, 2, true, L"T&erminate the process forcefully", 1123, true},
      {1 | 0x8000000, 3, false, L"None", 1122, false},
      {1, 0, false, L"None", 1122, false},
  };
  for (const Case& c : cases) {
    ProgramCopy copy(c.Type);
    WhenDialogOpens([&](HWND d) {
      EXPECT_EQ(c.Action, (int)SendDlgItemMessageW(d, 1118, CB_GETCURSEL, 0, 0));
      EXPECT_EQ(c.Option, Checked(d, 1119));
      EXPECT_EQ(c.OptionText, Text(d, 1119));
      EXPECT_EQ(c.OptionEnabled, Enabled(d, 1119));
      EXPECT_TRUE(Checked(d, c.Filter));
      EXPECT_TRUE(Checked(d, 1121));
      EXPECT_EQ(L"C:\\old\\tool.exe", Text(d, 1036));
      // The path edit is enabled only when an action other than row 0 is shown, and list 1125 also
      // needs a filter other than 1122.
      EXPECT_EQ(c.Action > 0, Enabled(d, 1036));
      EXPECT_EQ(c.Action > 0 && c.Filter != 1122, Enabled(d, 1125));
      // Two stored conditions plus the blank row give 3 rows, with the blank selected.
      EXPECT_EQ(3, Rows(d, 1125));
      EXPECT_EQ(2, SelectedRow(d, 1125));
      ClickButton(d, IDCANCEL);
    });
    // Cancel returns 0 and leaves Type and both pointers exactly as they were, so no new block was
    // made.
    EXPECT_EQ(0, EditRunningOptions(nullptr, &copy.B));
    EXPECT_EQ(c.Type, copy.B.Type) << "Cancel changes nothing";
    EXPECT_EQ(copy.Program, copy.B.TargetProgram);
    EXPECT_EQ(copy.Cond, copy.B.TargetWindows);
  }
}

TEST(RunningOptions, OkStoresActionTargetAndConditions) {
  struct Case {
    const char* Name;
    UINT Type;
    std::function<void(HWND)> Edit;
    UINT WantBits;  // of mask 0x0E1F0000
    const wchar_t* WantProgram;
    std::vector<std::wstring> WantTitles;
  } cases[] = {
      {"close forcefully, own processes, exclude; a new condition; empty ones dropped", 1 | 0x10000,
       [](HWND d) {
         // Trace: row 0 ("Main") loses its title and, having no class, is dropped; row 1 keeps
         // class "Cls" and an empty title; "Typed" is added, giving titles {"", "Typed"}. The
         // quoted path is stored without its quotes.
         Select(d, 1118, 2);
         Click(d, 1119);
         Click(d, 1120);
         Click(d, 1124);
         SetText(d, 1036, L"\"C:\\new\\app.exe\"");
         SetText(d, 1319, L"Typed");  // blank row: a new condition at once
         EXPECT_EQ(4, Rows(d, 1125));
         SelectRow(d, 1125, 0);
         SetText(d, 1319, L"");  // condition 0 now empty
       },
       0x20000 | 0x80000 | 0x40000 | 0x4000000, L"C:\\new\\app.exe", {L"", L"Typed"}},
      {"default clears every action bit; path and filter stay as shown", 1 | 0x10000 | 0x2000000,
       [](HWND d) { Select(d, 1118, 0); }, 0x2000000, L"C:\\old\\tool.exe", {L"Main", L""}},
      {"all windows stores no conditions", 1 | 0x20000 | 0x2000000,
       [](HWND d) {
         // With filter 1122 no conditions are stored, and clearing box 1121 stores no program, so
         // both come back empty.
         Click(d, 1122);
         Click(d, 1121);  // and no program either
       },
       0x20000, nullptr, {}},
      {"limit to matching, condition moved down", 1 | 0x8000000,
       [](HWND d) {
         Select(d, 1118, 1);
         Click(d, 1123);
         SelectRow(d, 1125, 0);
         // Button 1092 moves the selected condition down one row and the selection follows it, so
         // the stored order becomes the class-only condition, then "Main".
         ClickButton(d, 1092);
         EXPECT_EQ(1, SelectedRow(d, 1125));
         EXPECT_EQ(L"Main", Cell(d, 1125, 1, 1));
       },
       0x10000 | 0x2000000, L"C:\\old\\tool.exe", {L"", L"Main"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ProgramCopy copy(c.Type);
    WhenDialogOpens([&](HWND d) {
      c.Edit(d);
      ClickButton(d, IDOK);
    });
    ASSERT_EQ(1, EditRunningOptions(nullptr, &copy.B));
    // Only the bits under 0x0E1F0000 are compared, and ItemTypeOf must still give 1, so the dialog
    // keeps the item's type part.
    EXPECT_EQ(c.WantBits, copy.B.Type & 0x0E1F0000u) << std::hex << copy.B.Type;
    EXPECT_EQ(1u, ItemTypeOf(copy.B.Type));
    if (c.WantProgram) EXPECT_STREQ(c.WantProgram, copy.B.TargetProgram);
    else EXPECT_EQ(nullptr, copy.B.TargetProgram);
    // The stored program is always a new block, never the copy's own buffer, including when
    // unchanged.
    EXPECT_NE(copy.Program, copy.B.TargetProgram) << "a block of the copy's own";
    ASSERT_EQ((int)c.WantTitles.size(), copy.B.TargetWindowCount);
    for (size_t i = 0; i < c.WantTitles.size(); i++) EXPECT_EQ(c.WantTitles[i], copy.B.TargetWindows[i].Title);
    // Frees the blocks the dialog gave this copy before the next case.
    copy.Release();
  }
}

// Settings writing is routed to the real WriteSettings so the file can be read back; the outlets
// are restored afterwards.
class AutoUnhookTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_StoreOutlets;
    g_StoreOutlets.WriteSettings = [](const wchar_t* p, int f) { return WriteSettings(p, (UINT)f); };
  }
  void TearDown() override { g_StoreOutlets = saved_; }
  SettingsEnv env_;
  StoreOutlets saved_;
};

TEST_F(AutoUnhookTest, OkStoresBitsTriggerAndTheSharedValues) {
  struct Case {
    const char* Name;
    UINT Type;
    bool HasTrigger;
    std::function<void(HWND)> Edit;
    UINT WantBits;  // of 0x1800000
    const wchar_t* WantTrigger;
    int WantDelay;
    UINT WantFlag;
  } cases[] = {
      {"unchecking unhook clears both resume choices and the path", 1 | 0x800000 | 0x1000000, true,
       [](HWND d) {
         // With both unhook bits and a trigger stored, boxes 1127 and 1128 and the path start on;
         // unchecking 1126 disables the resume choices and the path, and OK then stores no bits
         // and no trigger.
         EXPECT_TRUE(Checked(d, 1127));
         EXPECT_TRUE(Checked(d, 1128));
         EXPECT_TRUE(Enabled(d, 1036));
         Click(d, 1126);
         EXPECT_FALSE(Enabled(d, 1127));
         EXPECT_FALSE(Enabled(d, 1036));
       },
       0, nullptr, 100, 0},
      {"a delay above the range becomes 10000", 1, false,
       [](HWND d) {
         // Box 1127 stays disabled until 1126 is checked. A delay of 20000 is stored as 10000, the
         // quoted path without quotes, and box 1129 sets Flag to 1.
         EXPECT_FALSE(Enabled(d, 1127)) << "off until unhooking is chosen";
         Click(d, 1126);
         Click(d, 1128);
         EXPECT_TRUE(Enabled(d, 1039));
         SetText(d, 1036, L"\"C:\\game\\game.exe\"");
         SetText(d, 1089, L"20000");
         Click(d, 1129);
       },
       0x800000, L"C:\\game\\game.exe", 10000, 1},
      {"a pasted negative delay becomes 0", 1 | 0x800000, false,
       [](HWND d) {
         // Box 1127 adds 0x1000000 to the stored 0x800000; the delay "-5" is stored as 0 and no
         // trigger is kept.
         Click(d, 1127);
         SetText(d, 1089, L"-5");
       },
       0x800000 | 0x1000000, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Delay and flag live in the global settings, not in the button, so each case starts them from
    // 100 and 0.
    g_App.Settings.Unhook.DelayTime = 100;
    g_App.Settings.Unhook.Flag = 0;
    ProgramCopy copy(c.Type);
    // Pointing the trigger at the copy's own buffer lets Release tell it from a block the dialog
    // stored.
    copy.B.RehookTrigger = c.HasTrigger ? copy.Program : nullptr;
    WhenDialogOpens([&](HWND d) {
      c.Edit(d);
      ClickButton(d, IDOK);
    });
    ASSERT_EQ(1, EditAutoUnhook(nullptr, &copy.B));
    EXPECT_EQ(c.WantBits, copy.B.Type & 0x1800000u);
    if (c.WantTrigger) EXPECT_STREQ(c.WantTrigger, copy.B.RehookTrigger);
    else EXPECT_EQ(nullptr, copy.B.RehookTrigger);
    EXPECT_EQ(c.WantDelay, g_App.Settings.Unhook.DelayTime);
    EXPECT_EQ(c.WantFlag, g_App.Settings.Unhook.Flag);
    // Written at once: they are no part of the button.
    std::wstring file = env_.Text(L"Vantrel.ini");
    // The file must already hold the new delay after OK, with no separate save.
    EXPECT_NE(std::wstring::npos, file.find(L"DelayTime=" + std::to_wstring(c.WantDelay))) << c.Name;
    copy.Release();
  }
}

// Cancel returns 0, keeps the button's Type and the delay of 300, and writes no settings file at
// all.
TEST_F(AutoUnhookTest, CancelChangesNothing) {
  g_App.Settings.Unhook.DelayTime = 300;
  ProgramCopy copy(1 | 0x800000);
  WhenDialogOpens([&](HWND d) {
    Click(d, 1126);
    SetText(d, 1089, L"50");
    Click(d, 1129);
    ClickButton(d, IDCANCEL);
  });
  EXPECT_EQ(0, EditAutoUnhook(nullptr, &copy.B));
  EXPECT_EQ(1u | 0x800000u, copy.B.Type);
  EXPECT_EQ(300, g_App.Settings.Unhook.DelayTime);
  EXPECT_FALSE(env_.Exists(L"Vantrel.ini"));
}

// Both dialogs open from the item properties of a program button; what they
// set reaches the button only with the properties' OK.
TEST_F(AutoUnhookTest, ItemPropertiesOpenBothDialogsAndOkStoresTheirChoice) {
  // A template button of type 1 running notepad is added to a new page; the outlets let the
  // properties dialog classify the target and save pages through WriteSettings.
  NewButtonTemplate t{};
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  std::wstring notepad = std::wstring(windows) + L"\\notepad.exe";
  AddPage(L"Tools");
  t.Button.Type = 1;
  t.Button.Name = StoreDupString(L"Editor");
  t.Button.File = StoreDupString(notepad.c_str());
  t.Control = NBT_KEEP_FIELDS;
  BindDialogEntries();
  g_StoreOutlets.ClassifyItemTarget = ClassifyItemTarget;
  g_StoreOutlets.SavePages = [](const wchar_t*) { return WriteSettings(nullptr, 0); };
  // Runs once ending with Cancel and once with OK, each on a freshly added button.
  for (bool ok : {false, true}) {
    ButtonInfo* b = AddButton(&t, 0);
    ASSERT_TRUE(b);
    // Fresh copies of the name and path are put in the template after each AddButton; the last
    // pair is freed at the end.
    t.Button.Name = StoreDupString(L"Editor");
    t.Button.File = StoreDupString(notepad.c_str());
    WhenDialogOpens([&](HWND d) {
      // Button 1072 is disabled while combo 1071 shows row 0 and enabled once row 1 is chosen;
      // button 1073 is enabled from the start.
      EXPECT_FALSE(Enabled(d, 1072)) << "Default offers no advanced options";
      EXPECT_TRUE(Enabled(d, 1073));
      Select(d, 1071, 1);
      EXPECT_TRUE(Enabled(d, 1072));
      WhenDialogOpens([&](HWND running) {
        Select(running, 1118, 3);
        Click(running, 1124);
        SetText(running, 1319, L"Untitled");
        ClickButton(running, IDOK);
      });
      ClickButton(d, 1072);
      // Choosing action row 3 in the running dialog moves combo 1071 to row 3 as well.
      EXPECT_EQ(3, (int)SendDlgItemMessageW(d, 1071, CB_GETCURSEL, 0, 0)) << "the list follows the dialog";
      WhenDialogOpens([&](HWND unhook) {
        Click(unhook, 1126);
        Click(unhook, 1128);
        SetText(unhook, 1036, notepad.c_str());
        ClickButton(unhook, IDOK);
      });
      ClickButton(d, 1073);
      ClickButton(d, ok ? IDOK : IDCANCEL);
    });
    // The properties return 1 on OK and 0 on Cancel; after Cancel the button keeps Type 1, no
    // trigger and no conditions.
    EXPECT_EQ(ok ? 1 : 0, OpenItemProperties(b));
    if (!ok) {
      EXPECT_EQ(1u, b->Type);
      EXPECT_EQ(nullptr, b->RehookTrigger);
      EXPECT_EQ(0, b->TargetWindowCount);
      continue;
    }
    // The bits above the item type must be exactly the running dialog's action and filter bits
    // plus the unhook bit.
    EXPECT_EQ(0x8000000u | 0x4000000u | 0x800000u, b->Type & 0x0FFF0000u);
    EXPECT_STREQ(notepad.c_str(), b->RehookTrigger);
    ASSERT_EQ(1, b->TargetWindowCount);
    EXPECT_STREQ(L"Untitled", b->TargetWindows[0].Title);
    std::wstring file = env_.Text(L"Vantrel.ini");
    // Saving the pages writes the condition's title under a numbered key.
    EXPECT_NE(std::wstring::npos, file.find(L"TargetWindowTitle000=Untitled")) << "saved with the pages";
  }
  // Frees the name and path copies still held by the template.
  StoreFree(t.Button.Name);
  StoreFree(t.Button.File);
}

}  // namespace
