/*
 * This is the Mouse options page. For each mouse target it keeps a table from operation codes to
 * function values: the user picks a target, then an operation, then that operation's function. The
 * tables live in a zeroed heap copy that is attached to the page through DWLP_USER, filled from
 * the settings at init and copied back at apply. The page also stores the click that empties the
 * trash and the one that forces shutdown, each as click code plus 1 and only for target 0. Two
 * drag combos are encoded into DragOption, and a hold delay is kept within 0-10000.
 */
#include "dialogs/mousepage.h"

#include <commctrl.h>
#include <prsht.h>
#include <string.h>

#include "dialogs/dialoghelpers.h"
#include "dialogs/options.h"
#include "resources/resource.h"
#include "state.h"

enum {
  IDC_TARGET = 1203,
  IDC_OPERATION = 1204,
  IDC_FUNCTION = 1205,
  IDC_EMPTY_TRASH = 1206,
  IDC_FORCE_SHUTDOWN = 1207,
  IDC_HOLD_DELAY = 1208,
  IDC_HOLD_SPIN = 1021,
  IDC_MOVE_DRAG = 1209,
  IDC_OLE_DRAG = 1210,
  IDS_DRAG_NONE = 570,
  IDS_TARGET_FIRST = 575,
  IDS_DOUBLE_CLICK_OP = 579,
  IDS_OPERATION_FIRST = 580,
  IDS_EMPTY_TRASH_BY = 605,
  IDS_FORCE_SHUTDOWN_BY = 606,
  IDS_COMMAND_BEFORE_FIRST = 488,
};
const int kMaxHoldDelay = 10000;

// Values (command + 1) after "None" in the function lists.
static const int kButtonFunctions[] = {40, 41, 42, 43, 44, 45, 48, 1, 2, 3, 4, 21, 22,
                                       23, 24, 26, 27, 28, 29, 30, 31, 35, 36, 37, 34};
static const int kMenuFunctions[] = {53, 54, 55, 56, 57, 58, 59, 60, 63, 64, 65, 68,
                                     69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 80};
const int kButtonFunctionCount = 1 + (int)(sizeof kButtonFunctions / sizeof kButtonFunctions[0]);
const int kMenuFunctionCount = 1 + (int)(sizeof kMenuFunctions / sizeof kMenuFunctions[0]);

// Gesture codes of the drag combos' rows.
static const int kMoveCodes[4] = {0, 1, 2, 4};
// The OLE combo has one more leading row (0x1000) than the move combo, so the same gesture sits at
// OLE row = move row + 1.
static const int kOleCodes[5] = {0x1000, 0, 1, 2, 4};

int GetMouseOperationCount(int target) {
  if (target < 0 || target >= kMouseTargets) return 0;
  // Every target has kClickCodes operations except the tray icon, which has 15.
  return target == 2 ? 15 : kClickCodes;
}

int GetMouseOperationCode(int target, int row) {
  if (row < 0 || row >= GetMouseOperationCount(target)) return -1;
  // The tray icon skips the wheels and tilts: its rows from 2 on are 12-24.
  return target == 2 && row >= 2 ? row + 10 : row;
}

int GetMouseFunctionCount(int target) {
  switch (target) {
    case 0: return kButtonFunctionCount;
    // Captions and the tray icon use the first 15 and the first 7 entries of kButtonFunctions,
    // after None.
    case 1: return 16;
    case 2: return 8;
    case 3: return kMenuFunctionCount;
  }
  return 0;
}

int GetMouseFunctionValue(int target, int row) {
  if (row < 0 || row >= GetMouseFunctionCount(target)) return -1;
  if (row == 0) return 0;
  return target == 3 ? kMenuFunctions[row - 1] : kButtonFunctions[row - 1];
}

static int OleRowOfMove(int moveRow) { return moveRow + 1; }

void ResolveDragCombos(int* moveRow, int* oleRow, int oleChanged) {
  // There is a clash only when both combos name the same gesture. If move changed, OLE drops to
  // row 0. If OLE changed, move goes to row 1, or to row 0 when it was not 0. For move 0 and a new
  // OLE 1, move becomes 1.
  if (*oleRow != OleRowOfMove(*moveRow)) return;
  if (!oleChanged) *oleRow = 0;
  else *moveRow = *moveRow == 0 ? 1 : 0;
}

void GetDragRows(UINT dragOption, int* moveRow, int* oleRow) {
  // The low word holds the move code and the high word the OLE code; an unknown code leaves its
  // row at 0.
  int move = (int)(dragOption & 0xFFFF), ole = (int)(dragOption >> 16);
  *moveRow = 0;
  *oleRow = 0;
  for (int r = 0; r < 4; r++)
    if (kMoveCodes[r] == move) *moveRow = r;
  for (int r = 0; r < 5; r++)
    if (kOleCodes[r] == ole) *oleRow = r;
  // A file that gives both the same gesture: the move keeps it.
  ResolveDragCombos(moveRow, oleRow, 0);
}

UINT MakeDragOption(int moveRow, int oleRow) {
  int move = moveRow >= 0 && moveRow < 4 ? kMoveCodes[moveRow] : 0;
  // Rows out of range give move 0 and OLE 0x1000. Move row 2 with OLE row 0 gives 0x10000002.
  int ole = oleRow >= 0 && oleRow < 5 ? kOleCodes[oleRow] : 0x1000;
  return (UINT)ole << 16 | (UINT)move;
}

struct MousePageState {
  // Rows are working copies of each target's table. EmptyTrash and ForceShutdown hold click code +
  // 1, or 0 for none; Target is the selected target, 0-3.
  int Rows[kMouseTargets][kClickCodes];
  int EmptyTrash;
  int ForceShutdown;
  int Target;
};

static MousePageState* State(HWND page) { return (MousePageState*)GetWindowLongPtrW(page, DWLP_USER); }

static void Changed(HWND page) { PropSheet_Changed(GetParent(page), page); }

static int* TargetRow(const SettingsState& st, int target) {
  // Apply writes through the returned pointer into g_App.Settings, which is not const there. The
  // order Button, Caption, TrayIcon, Menu gives targets 0-3.
  ClickActionTable& t = const_cast<ClickActionTable&>(st.Mouse);
  int* rows[kMouseTargets] = {t.Button, t.Caption, t.TrayIcon, t.Menu};
  return rows[target];
}

static int Selected(HWND page, int id) { return (int)SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0); }

static int SelectedCode(HWND page, const MousePageState* s) {
  return GetMouseOperationCode(s->Target, Selected(page, IDC_OPERATION));
}

static void OperationName(int target, int code, wchar_t* out, int size) {
  // Code 0 of the caption and of the tray icon is named as the double click; every other code is
  // named by IDS_OPERATION_FIRST + code.
  LoadStoreString((target == 1 || target == 2) && code == 0 ? IDS_DOUBLE_CLICK_OP : IDS_OPERATION_FIRST + code, out, size);
}

static void ShowSpecialCaptions(HWND page, const MousePageState* s) {
  int selected = SelectedCode(page, s);
  const int values[2] = {s->EmptyTrash, s->ForceShutdown};
  const int ids[2] = {IDC_EMPTY_TRASH, IDC_FORCE_SHUTDOWN};
  const int formats[2] = {IDS_EMPTY_TRASH_BY, IDS_FORCE_SHUTDOWN_BY};
  for (int k = 0; k < 2; k++) {
    // A stored value of 1..kClickCodes names its own click. Otherwise the caption names the
    // selected operation, which is what checking the box would store.
    int code = values[k] > 0 && values[k] <= kClickCodes ? values[k] - 1 : selected;
    wchar_t op[128] = L"", format[256], text[1024];
    if (code >= 0) OperationName(0, code, op, 128);
    LoadStoreString(formats[k], format, 256);
    // wsprintfW: %s of a language's format is a wide string here.
    if (GetFormatConversion(format) == 's') wsprintfW(text, format, op);
    else lstrcpynW(text, format, 1024);
    SetDlgItemTextW(page, ids[k], text);
    CheckDlgButton(page, ids[k], values[k] ? BST_CHECKED : BST_UNCHECKED);
    // Only target 0 can change these boxes, and OnCommand checks the target again.
    EnableWindow(GetDlgItem(page, ids[k]), s->Target == 0);
  }
}

static void OnOperationChange(HWND page, MousePageState* s) {
  ShowSpecialCaptions(page, s);
  int code = SelectedCode(page, s);
  int value = code >= 0 ? s->Rows[s->Target][code] : 0;
  int row = -1;
  for (int r = 0; r < GetMouseFunctionCount(s->Target); r++)
    if (GetMouseFunctionValue(s->Target, r) == value) row = r;
  SendDlgItemMessageW(page, IDC_FUNCTION, CB_SETCURSEL, (WPARAM)row, 0);
}

static void FillTarget(HWND page, MousePageState* s) {
  HWND ops = GetDlgItem(page, IDC_OPERATION), functions = GetDlgItem(page, IDC_FUNCTION);
  SendMessageW(ops, CB_RESETCONTENT, 0, 0);
  SendMessageW(functions, CB_RESETCONTENT, 0, 0);
  for (int r = 0; r < GetMouseOperationCount(s->Target); r++) {
    wchar_t name[128];
    OperationName(s->Target, GetMouseOperationCode(s->Target, r), name, 128);
    SendMessageW(ops, CB_ADDSTRING, 0, (LPARAM)name);
  }
  for (int r = 0; r < GetMouseFunctionCount(s->Target); r++) {
    int v = GetMouseFunctionValue(s->Target, r);
    wchar_t name[256];
    // Function value v names string IDS_COMMAND_BEFORE_FIRST + v, and 0 names the None key string.
    LoadStoreString(v ? IDS_COMMAND_BEFORE_FIRST + v : IDS_KEY_NONE, name, 256);
    SendMessageW(functions, CB_ADDSTRING, 0, (LPARAM)name);
  }
  // A new target always starts at its first operation.
  SendMessageW(ops, CB_SETCURSEL, 0, 0);
  OnOperationChange(page, s);
}

static int ReadHoldDelay(HWND page) {
  BOOL ok;
  int v = (int)GetDlgItemInt(page, IDC_HOLD_DELAY, &ok, TRUE);
  // Text of 12000 becomes 10000, and text that is not a number becomes 0; either way the box is
  // rewritten.
  int clamped = !ok || v < 0 ? 0 : v > kMaxHoldDelay ? kMaxHoldDelay : v;
  if (!ok || clamped != v) SetDlgItemInt(page, IDC_HOLD_DELAY, (UINT)clamped, TRUE);
  return clamped;
}

static int InitPage(HWND page) {
  // The zeroed memory makes Target start at 0, which matches the selection made below.
  MousePageState* s = (MousePageState*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(MousePageState));
  if (!s) return 0;
  SetWindowLongPtrW(page, DWLP_USER, (LONG_PTR)s);
  const SettingsState& st = g_App.Settings;
  for (int t = 0; t < kMouseTargets; t++) memcpy(s->Rows[t], TargetRow(st, t), sizeof s->Rows[t]);
  s->EmptyTrash = st.EmptyTrash;
  s->ForceShutdown = st.ForceShutdown;
  for (int t = 0; t < kMouseTargets; t++) {
    wchar_t name[128];
    LoadStoreString(IDS_TARGET_FIRST + t, name, 128);
    SendDlgItemMessageW(page, IDC_TARGET, CB_ADDSTRING, 0, (LPARAM)name);
  }
  SendDlgItemMessageW(page, IDC_TARGET, CB_SETCURSEL, 0, 0);
  FillTarget(page, s);
  for (int r = 0; r < 5; r++) {
    wchar_t name[128];
    LoadStoreString(IDS_DRAG_NONE + r, name, 128);
    // The move combo skips the none string, so its row r shows the same label as OLE row r + 1.
    if (r) SendDlgItemMessageW(page, IDC_MOVE_DRAG, CB_ADDSTRING, 0, (LPARAM)name);
    SendDlgItemMessageW(page, IDC_OLE_DRAG, CB_ADDSTRING, 0, (LPARAM)name);
  }
  int move, ole;
  GetDragRows(st.DragOption, &move, &ole);
  SendDlgItemMessageW(page, IDC_MOVE_DRAG, CB_SETCURSEL, (WPARAM)move, 0);
  SendDlgItemMessageW(page, IDC_OLE_DRAG, CB_SETCURSEL, (WPARAM)ole, 0);
  // The hold delay is clamped to 0-10000 here as well as when read back.
  int hold = st.PressHoldB < 0 ? 0 : st.PressHoldB > kMaxHoldDelay ? kMaxHoldDelay : st.PressHoldB;
  SetDlgItemInt(page, IDC_HOLD_DELAY, (UINT)hold, TRUE);
  SetEditRange(page, IDC_HOLD_DELAY, IDC_HOLD_SPIN, kMaxHoldDelay, 0);
  return 1;
}

static void Apply(HWND page) {
  BeginPageApply(page);
  MousePageState* s = State(page);
  // Without state, because init failed, nothing is copied back.
  if (!s) return;
  SettingsState& st = g_App.Settings;
  for (int t = 0; t < kMouseTargets; t++) memcpy(TargetRow(st, t), s->Rows[t], sizeof s->Rows[t]);
  st.EmptyTrash = s->EmptyTrash;
  st.ForceShutdown = s->ForceShutdown;
  MarkOptionsDirty();
  // Reading the delay also puts the clamped number back into the box.
  st.PressHoldB = ReadHoldDelay(page);
  st.DragOption = MakeDragOption(Selected(page, IDC_MOVE_DRAG), Selected(page, IDC_OLE_DRAG));
  MarkOptionsDirty();
}

static void OnDragChange(HWND page, int oleChanged) {
  int move = Selected(page, IDC_MOVE_DRAG), ole = Selected(page, IDC_OLE_DRAG);
  int wasMove = move, wasOle = ole;
  ResolveDragCombos(&move, &ole, oleChanged);
  // Only a combo whose row changed is reselected.
  if (move != wasMove) SendDlgItemMessageW(page, IDC_MOVE_DRAG, CB_SETCURSEL, (WPARAM)move, 0);
  if (ole != wasOle) SendDlgItemMessageW(page, IDC_OLE_DRAG, CB_SETCURSEL, (WPARAM)ole, 0);
  Changed(page);
}

static void OnCommand(HWND page, MousePageState* s, int id, int code) {
  switch (id) {
    case IDC_TARGET:
      if (code == CBN_SELCHANGE) {
        int t = Selected(page, IDC_TARGET);
        // A failed read of the selection (-1) falls back to target 0.
        s->Target = t >= 0 && t < kMouseTargets ? t : 0;
        FillTarget(page, s);
      }
      break;
    case IDC_OPERATION:
      if (code == CBN_SELCHANGE) OnOperationChange(page, s);
      break;
    case IDC_FUNCTION:
      if (code == CBN_SELCHANGE) {
        int c = SelectedCode(page, s), v = GetMouseFunctionValue(s->Target, Selected(page, IDC_FUNCTION));
        // A missing operation or function selection reads as -1 and leaves the table unchanged.
        if (c >= 0 && v >= 0) {
          s->Rows[s->Target][c] = v;
          Changed(page);
        }
      }
      break;
    case IDC_EMPTY_TRASH:
    case IDC_FORCE_SHUTDOWN:
      if (code == BN_CLICKED && s->Target == 0) {
        int c = SelectedCode(page, s);
        // Checking with operation code 3 selected stores 4; unchecking stores 0.
        int v = IsDlgButtonChecked(page, id) == BST_CHECKED && c >= 0 ? c + 1 : 0;
        (id == IDC_EMPTY_TRASH ? s->EmptyTrash : s->ForceShutdown) = v;
        ShowSpecialCaptions(page, s);
        Changed(page);
      }
      break;
    case IDC_MOVE_DRAG:
    case IDC_OLE_DRAG:
      if (code == CBN_SELCHANGE) OnDragChange(page, id == IDC_OLE_DRAG);
      break;
    case IDC_HOLD_DELAY:
      if (code == EN_CHANGE) Changed(page);
      else if (code == EN_KILLFOCUS) ReadHoldDelay(page);
      break;
  }
}

INT_PTR CALLBACK MousePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // If the state cannot be allocated, the page presses the sheet's Cancel, and State stays
      // null so the handlers skip it.
      if (!InitPage(page)) PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
      return TRUE;
    case WM_COMMAND:
      if (MousePageState* s = State(page)) OnCommand(page, s, LOWORD(wParam), HIWORD(wParam));
      return FALSE;
    case WM_NOTIFY:
      return HandlePageNotify(page, (const NMHDR*)lParam, OPT_PAGE_MOUSE, Apply) ? TRUE : FALSE;
    case WM_DESTROY:
      if (MousePageState* s = State(page)) {
        // Cleared before the free so that any later message finds no state.
        SetWindowLongPtrW(page, DWLP_USER, 0);
        HeapFree(GetProcessHeap(), 0, s);
      }
      return FALSE;
  }
  return FALSE;
}
