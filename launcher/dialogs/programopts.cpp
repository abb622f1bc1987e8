/*
 * Two modal dialogs that edit a program button's working copy, each holding its state in file
 * statics while it is open. The already-running dialog maps a four-way action combo plus option
 * checkboxes onto Type bits. It also edits an optional replacement target path and a list of
 * title/class window conditions kept in a RowList that always shows one empty row past the last
 * condition. The unhook dialog sets the hook-release bits and trigger path on the button, and also
 * writes two program-wide settings straight away. Both write into the copy only on OK, via their
 * Commit function.
 */
#include "dialogs/programopts.h"

#include <commctrl.h>
#include <wchar.h>

#include "common/osversion.h"
#include "core/iteminfo.h"
#include "core/launch.h"
#include "core/ticker.h"
#include "core/winhelpers.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/rowlist.h"
#include "dialogs/windowpicker.h"
#include "resources/resource.h"
#include "state.h"
#include "store/outlets.h"
#include "store/paths.h"

enum : int {
  IDD_RUNNING = 159,
  IDD_UNHOOK = 160,
  IDC_PATH = 1036,
  IDC_BROWSE = 1039,
  IDC_EXISTING = 1041,
  IDC_ACTION = 1118,
  IDC_ACTION_OPTION = 1119,
  IDC_LIMIT_PROCESS = 1120,
  IDC_CHANGE_TARGET = 1121,
  IDC_ALL_WINDOWS = 1122,
  IDC_ONLY_MATCHING = 1123,
  IDC_EXCLUDE_MATCHING = 1124,
  IDC_CONDITIONS = 1125,
  IDC_UP = 1091,
  IDC_DOWN = 1092,
  IDC_DELETE = 1093,
  IDC_TITLE = 1319,
  IDC_CLASS = 1395,
  IDC_EXISTING_COND = 1042,
  IDC_TITLE_LABEL = 10400,
  IDC_CLASS_LABEL = 10401,
  IDS_ACTION_FIRST = 355,  // Default, Activate, Close, Do Nothing
  IDS_SHOW_HIDDEN = 359,
  IDS_TERMINATE = 360,
  IDC_UNHOOK = 1126,
  IDC_RESUME_ON_EXIT = 1127,
  IDC_RESUME_ON_OTHER = 1128,
  IDC_DELAY = 1089,
  IDC_DELAY_SPIN = 1021,
  IDC_RESUME_ON_SHOW = 1129,
  WMA_CONDBUTTONS = 0x802B,
  TIMER_RESELECT = 1,
};

// The button's type bits these dialogs set are the launch road's; only
// terminate has no name there (for folders the bit means something else).
enum : UINT { RB_TERMINATE = 0x80000 };
const int kMaxDelay = 10000;

static void Enable(HWND d, int id, bool on) { EnableWindow(GetDlgItem(d, id), on ? TRUE : FALSE); }
static bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
static void Check(HWND d, int id, bool on) { CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Bits are tested in the order activate, close, single instance, so the first one set wins; none
// set gives 0, Default.
int RunningActionOf(UINT type) {
  return (type & ITEM_ACTIVATE_RUNNING) ? 1 : (type & ITEM_CLOSE_RUNNING) ? 2 : (type & ITEM_SINGLE_INSTANCE) ? 3 : 0;
}

// Only one surrounding pair of quotes is stripped. Example: "a" quoted has n 3, moves 1 character
// and leaves a. A lone quote is left as it is. Two quotes with nothing between become empty, are
// freed, and give null.
wchar_t* UnquotedPathText(HWND d, int id) {
  wchar_t* text = GetEditTextAlloc(d, id, EDIT_TEXT_PLAIN);
  if (!text) return nullptr;
  size_t n = wcslen(text);
  if (n >= 2 && text[0] == L'"' && text[n - 1] == L'"') {
    memmove(text, text + 1, (n - 2) * sizeof(wchar_t));
    text[n - 2] = 0;
  }
  if (!text[0]) {
    StoreFree(text);
    return nullptr;
  }
  return text;
}

// The open dialog for a program path: it starts from the field, or from a
// program button's own target when the field is empty.
static void BrowseProgram(HWND d, const ButtonInfo* copy) {
  wchar_t path[1024] = L"";
  GetDlgItemTextW(d, IDC_PATH, path, 1024);
  // The button's own File is used only for a program-type item.
  const wchar_t* from = path[0] ? path : (copy && ItemTypeOf(copy->Type) == IT_PROGRAM ? copy->File : nullptr);
  wchar_t start[1024] = L"";
  if (from && from[0]) {
    if (wchar_t* full = ExpandFullPath(from)) {
      lstrcpynW(start, full, 1024);
      StoreFree(full);
    }
    // A path that does not exist is dropped, so the file dialog opens without a start path.
    if (GetFileAttributesW(start) == INVALID_FILE_ATTRIBUTES) start[0] = 0;
  }
  const int kinds[2] = {FK_PROGRAMS, FK_ALL};
  if (BrowseForFile(d, start, 2, kinds, 1, 0, 1)) SetDlgItemTextW(d, IDC_PATH, start);
}

// --- already running ------------------------------------------------------------------------

struct RunningState {
  // Copy is the working copy that CommitRunning writes. Loading is set while UpdateCondButtons
  // fills the title and class edits, so OnCondText ignores the EN_CHANGE those writes raise.
  ButtonInfo* Copy;
  RowList<TargetWindowCondition> Conds;
  int Loading;
};
static RunningState s_run;

static HWND CondList(HWND d) { return GetDlgItem(d, IDC_CONDITIONS); }
static int Action(HWND d) { return (int)SendDlgItemMessageW(d, IDC_ACTION, CB_GETCURSEL, 0, 0); }

static void SetCondRow(HWND d, int row, int insert) {
  const TargetWindowCondition& c = s_run.Conds.Items[row];
  const wchar_t* cells[2] = {c.Title, c.Class};
  SetRowListRow(CondList(d), row, insert, cells, 2);
}

// The conditions matter only when an action is chosen and the All windows radio is not set.
static bool FilterEnabled(HWND d) { return Action(d) > 0 && !Checked(d, IDC_ALL_WINDOWS); }

static void UpdateCondButtons(HWND d, int loadRow) {
  int row = SelectedListRow(CondList(d)), n = s_run.Conds.Count;
  bool on = FilterEnabled(d);
  // The list holds n conditions at rows 0..n-1 and the empty row at n. Example with n 3: row 2
  // allows Up and Delete but not Down, and row 3, the empty row, allows none. All three need the
  // filter enabled.
  Enable(d, IDC_UP, on && row >= 1 && row <= n - 1);
  Enable(d, IDC_DOWN, on && row >= 0 && row <= n - 2);
  Enable(d, IDC_DELETE, on && row >= 0 && row < n);
  // With loadRow set, the selected row's texts are copied into the edits; the empty row n fills
  // them with its blank texts.
  if (loadRow && row >= 0 && row <= n) {
    s_run.Loading = 1;
    SetDlgItemTextW(d, IDC_TITLE, s_run.Conds.Items[row].Title);
    SetDlgItemTextW(d, IDC_CLASS, s_run.Conds.Items[row].Class);
    s_run.Loading = 0;
  }
}

static void UpdatePathControls(HWND d) {
  bool on = Action(d) > 0 && Checked(d, IDC_CHANGE_TARGET);
  for (int id : {IDC_PATH, IDC_BROWSE, IDC_EXISTING}) Enable(d, id, on);
}

static void UpdateWindowFilter(HWND d) {
  bool on = FilterEnabled(d);
  for (int id : {IDC_CONDITIONS, IDC_UP, IDC_DOWN, IDC_DELETE, IDC_TITLE_LABEL, IDC_CLASS_LABEL, IDC_TITLE, IDC_CLASS,
                 IDC_EXISTING_COND})
    Enable(d, id, on);
  // The window picker for conditions stays disabled on OS versions below 500.
  if (GetOSVersion() < 500) Enable(d, IDC_EXISTING_COND, false);
  HWND list = CondList(d);
  LONG style = GetWindowLongW(list, GWL_STYLE);
  // Selection stays visible only while the list is usable, so a disabled list shows no highlighted
  // row.
  SetWindowLongW(list, GWL_STYLE, on ? (style | LVS_SHOWSELALWAYS) : (style & ~LVS_SHOWSELALWAYS));
  InvalidateRect(list, nullptr, TRUE);
  // wParam 0 refreshes the buttons without reloading the edits.
  SendMessageW(d, WMA_CONDBUTTONS, 0, 0);
}

static void OnActionChange(HWND d, int setup) {
  int action = Action(d);
  // On a user's change the option and process checkboxes are cleared, since their meaning depends
  // on the action. During setup (setup 1) the values just loaded are kept.
  if (!setup) {
    Check(d, IDC_ACTION_OPTION, false);
    Check(d, IDC_LIMIT_PROCESS, false);
  }
  for (int id : {IDC_ACTION_OPTION, IDC_LIMIT_PROCESS, IDC_CHANGE_TARGET, IDC_PATH, IDC_BROWSE, IDC_EXISTING,
                 IDC_ALL_WINDOWS, IDC_ONLY_MATCHING, IDC_EXCLUDE_MATCHING})
    Enable(d, id, action > 0);
  // Action 3, Do Nothing, has no option.
  if (action == 3) Enable(d, IDC_ACTION_OPTION, false);
  UpdatePathControls(d);
  UpdateWindowFilter(d);
  if (GetOSVersion() < 500) Enable(d, IDC_LIMIT_PROCESS, false);
  wchar_t text[128] = L"";
  // The option checkbox's label follows the action; actions other than 1 and 2 get the
  // IDS_KEY_NONE text.
  LoadStoreString(action == 1 ? IDS_SHOW_HIDDEN : action == 2 ? IDS_TERMINATE : IDS_KEY_NONE, text, 128);
  SetDlgItemTextW(d, IDC_ACTION_OPTION, text);
  if (!setup) SetFocus(GetDlgItem(d, IDC_ACTION));
}

static int InitRunning(HWND d, ButtonInfo* copy) {
  // Static state is reset at each opening. A null copy or a failed RowListInit returns 0, and the
  // dialog proc then ends with 0.
  s_run = RunningState{};
  s_run.Copy = copy;
  if (!copy) return 0;
  UINT type = copy->Type;
  HWND actions = GetDlgItem(d, IDC_ACTION);
  for (int i = 0; i < 4; i++) {
    wchar_t text[128] = L"";
    LoadStoreString(IDS_ACTION_FIRST + i, text, 128);
    SendMessageW(actions, CB_ADDSTRING, 0, (LPARAM)text);
  }
  int action = RunningActionOf(type);
  SendMessageW(actions, CB_SETCURSEL, (WPARAM)action, 0);
  Check(d, IDC_ACTION_OPTION, action == 1 ? (type & ITEM_SHOW_HIDDEN) != 0 : action == 2 ? (type & RB_TERMINATE) != 0 : false);
  // Below OS version 500, limiting by process is forced on in the copy, and the checkbox is
  // disabled later in OnActionChange.
  if (GetOSVersion() < 500) copy->Type |= ITEM_BY_PROCESS;
  Check(d, IDC_LIMIT_PROCESS, (copy->Type & ITEM_BY_PROCESS) != 0);
  if (copy->TargetProgram && copy->TargetProgram[0]) {
    Check(d, IDC_CHANGE_TARGET, true);
    SetDlgItemTextW(d, IDC_PATH, copy->TargetProgram);
  }
  int filter = (type & ITEM_SKIP_MATCHING) ? IDC_EXCLUDE_MATCHING : (type & ITEM_MATCH_ALL) ? IDC_ONLY_MATCHING : IDC_ALL_WINDOWS;
  CheckRadioButton(d, IDC_ALL_WINDOWS, IDC_EXCLUDE_MATCHING, filter);
  if (!RowListInit(&s_run.Conds, copy->TargetWindows, copy->TargetWindows ? copy->TargetWindowCount : 0)) return 0;
  HWND list = CondList(d);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  RECT r;
  GetClientRect(list, &r);
  int w = r.right - r.left;
  AddRowListColumn(list, 0, 0, 0);
  // Column 0 has width 0. The title and class columns take 60% and 37% of the client width; for
  // example, 300 pixels gives 180 and 111.
  AddRowListColumn(list, 1, 641, w * 60 / 100);
  AddRowListColumn(list, 2, 642, w * 37 / 100);
  // Rows 0..Count are inserted, the last one being the empty row, which is selected for typing a
  // new condition.
  for (int i = 0; i <= s_run.Conds.Count; i++) SetCondRow(d, i, 1);
  SelectListRow(list, s_run.Conds.Count);
  // 1023 characters plus terminator match the 1024 that OnCondText reads into a condition.
  SendDlgItemMessageW(d, IDC_TITLE, EM_LIMITTEXT, 1023, 0);
  SendDlgItemMessageW(d, IDC_CLASS, EM_LIMITTEXT, 1023, 0);
  OnActionChange(d, 1);
  return 1;
}

static void OnCondText(HWND d, int id) {
  if (s_run.Loading || !s_run.Conds.Items) return;
  HWND list = CondList(d);
  int row = SelectedListRow(list);
  if (row < 0 || row > s_run.Conds.Count) return;
  // Typing into the empty row turns it into a condition: the list grows, a fresh empty row is
  // inserted below, and the buttons are refreshed. If the list cannot grow, the dialog ends with
  // 0.
  if (row == s_run.Conds.Count) {
    if (!RowListGrow(&s_run.Conds)) {
      EndDialog(d, 0);
      return;
    }
    SetCondRow(d, s_run.Conds.Count, 1);
    SendMessageW(d, WMA_CONDBUTTONS, 0, 0);
  }
  TargetWindowCondition& c = s_run.Conds.Items[row];
  // The text goes straight into the condition's own buffer and into the matching list column, 1
  // for title and 2 for class.
  wchar_t* into = id == IDC_TITLE ? c.Title : c.Class;
  GetDlgItemTextW(d, id, into, 1024);
  SetRowListCell(list, row, id == IDC_TITLE ? 1 : 2, into);
}

static void MoveCond(HWND d, int by) {
  HWND list = CondList(d);
  int row = SelectedListRow(list);
  // When RowListSwap refuses the pair, nothing is redrawn or reselected.
  if (!RowListSwap(&s_run.Conds, row, row + by)) return;
  SetCondRow(d, row, 0);
  SetCondRow(d, row + by, 0);
  SelectListRow(list, row + by);
}

static void DeleteCond(HWND d) {
  HWND list = CondList(d);
  int row = SelectedListRow(list);
  if (!FilterEnabled(d) || !RowListRemove(&s_run.Conds, row)) return;
  SendMessageW(list, LVM_DELETEITEM, (WPARAM)row, 0);
  // Rows from the deleted index down are rewritten because their indices shifted by one. The same
  // index is then selected, which now holds the following row, or the empty row.
  for (int i = row; i <= s_run.Conds.Count; i++) SetCondRow(d, i, 0);
  SelectListRow(list, row);
  UpdateCondButtons(d, 1);
}

static bool CondHasText(const TargetWindowCondition& c) { return c.Title[0] || c.Class[0]; }

static void CommitRunning(HWND d) {
  ButtonInfo* c = s_run.Copy;
  TargetWindowCondition* kept = nullptr;
  int keptCount = 0;
  bool exclude = Checked(d, IDC_EXCLUDE_MATCHING), only = !exclude && Checked(d, IDC_ONLY_MATCHING);
  // Conditions are kept only when there is at least one and a matching filter is chosen.
  // RowListCollect then keeps those with a title or class text.
  bool hasConds = s_run.Conds.Count > 0 && (exclude || only);
  if (hasConds && !RowListCollect(&s_run.Conds, CondHasText, &kept, &keptCount)) {
    // On allocation failure the dialog stays open and the copy is left unchanged.
    ShowMessage(IDS_ERR_MEMORY, MB_ICONERROR);
    return;
  }
  // The masked old type is the base; the bits chosen by the controls are ORed onto it below.
  UINT type = c->Type & 0xF1E0FFFFu;
  int action = Action(d);
  bool option = Checked(d, IDC_ACTION_OPTION);
  if (action == 1) type |= ITEM_ACTIVATE_RUNNING | (option ? (UINT)ITEM_SHOW_HIDDEN : 0u);
  if (action == 2) type |= ITEM_CLOSE_RUNNING | (option ? (UINT)RB_TERMINATE : 0u);
  if (action == 3) type |= ITEM_SINGLE_INSTANCE;
  // Below OS version 500 the process bit is set whatever the checkbox says, matching InitRunning.
  if (action > 0 && (GetOSVersion() < 500 || Checked(d, IDC_LIMIT_PROCESS))) type |= ITEM_BY_PROCESS;
  if (hasConds) type |= exclude ? ITEM_SKIP_MATCHING : ITEM_MATCH_ALL;
  c->Type = type;
  // Path, window list and count are replaced with newly built values or null.
  c->TargetProgram = Checked(d, IDC_CHANGE_TARGET) ? UnquotedPathText(d, IDC_PATH) : nullptr;
  c->TargetWindows = kept;
  c->TargetWindowCount = keptCount;
  EndDialog(d, 1);
}

static void PickInto(HWND d, int pathId, int titleId, int classId) {
  WindowPickResult pick = {};
  if (!PickRunningWindow(d, &pick)) return;
  if (pathId) SetDlgItemTextW(d, pathId, pick.Exe);
  if (titleId) SetDlgItemTextW(d, titleId, pick.Title);
  if (classId) SetDlgItemTextW(d, classId, pick.Class);
}

INT_PTR CALLBACK RunningProgramDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  // TrackOpenDialog sees every message, before the switch.
  TrackOpenDialog(d, message);
  switch (message) {
    case WM_INITDIALOG:
      if (!InitRunning(d, (ButtonInfo*)lParam)) EndDialog(d, 0);
      return TRUE;
    case WM_DESTROY:
      RowListFree(&s_run.Conds);
      return FALSE;
    case WM_HELP:
      ShowHelpTopic(L"dlgMultiplex.htm");
      return TRUE;
    case WMA_CONDBUTTONS:
      // Guarded so the message does nothing before InitRunning has built the list.
      if (s_run.Conds.Items) UpdateCondButtons(d, wParam == 1);
      return TRUE;
    case WM_TIMER:
      // Fires 100 ms after a row was deselected. If nothing got selected in the meantime, for
      // example after a click on empty space, the empty row is selected again.
      if (wParam == TIMER_RESELECT) {
        KillTimer(d, TIMER_RESELECT);
        if (s_run.Conds.Items && SelectedListRow(CondList(d)) < 0) SelectListRow(CondList(d), s_run.Conds.Count);
      }
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* h = (const NMHDR*)lParam;
      if (h->idFrom != IDC_CONDITIONS || !s_run.Conds.Items) break;
      if (h->code == LVN_ITEMCHANGED) {
        const NMLISTVIEW* v = (const NMLISTVIEW*)lParam;
        if (!(v->uChanged & LVIF_STATE)) return TRUE;
        // Only gaining or losing the selected state matters; other state changes are ignored.
        if ((v->uNewState & LVIS_SELECTED) && !(v->uOldState & LVIS_SELECTED)) UpdateCondButtons(d, 1);
        else if (!(v->uNewState & LVIS_SELECTED) && (v->uOldState & LVIS_SELECTED)) SetTimer(d, TIMER_RESELECT, 100, nullptr);
      } else if (h->code == LVN_KEYDOWN && ((const NMLVKEYDOWN*)lParam)->wVKey == VK_DELETE) {
        DeleteCond(d);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      // When initialisation failed, only Cancel is handled.
      if (!s_run.Conds.Items && id != IDCANCEL) break;
      switch (id) {
        case IDOK:
          CommitRunning(d);
          return TRUE;
        case IDCANCEL:
          EndDialog(d, 0);
          return TRUE;
        case IDHELP:
          ShowHelpTopic(L"dlgMultiplex.htm");
          return TRUE;
        case IDC_ACTION:
          if (code == CBN_SELCHANGE) OnActionChange(d, 0);
          return TRUE;
        case IDC_CHANGE_TARGET:
          UpdatePathControls(d);
          return TRUE;
        case IDC_ALL_WINDOWS:
        case IDC_ONLY_MATCHING:
        case IDC_EXCLUDE_MATCHING:
          if (code == BN_CLICKED) UpdateWindowFilter(d);
          return TRUE;
        case IDC_UP:
          MoveCond(d, -1);
          return TRUE;
        case IDC_DOWN:
          MoveCond(d, 1);
          return TRUE;
        case IDC_DELETE:
          DeleteCond(d);
          return TRUE;
        case IDC_BROWSE:
          BrowseProgram(d, s_run.Copy);
          return TRUE;
        case IDC_EXISTING:
          PickInto(d, IDC_PATH, 0, 0);
          return TRUE;
        case IDC_EXISTING_COND:
          PickInto(d, 0, IDC_TITLE, IDC_CLASS);
          return TRUE;
        case IDC_TITLE:
        case IDC_CLASS:
          if (code == EN_CHANGE) OnCondText(d, id);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

// --- auto-unhook --------------------------------------------------------------------------

static ButtonInfo* s_unhookCopy;

static void UpdateUnhookControls(HWND d) {
  bool unhook = Checked(d, IDC_UNHOOK);
  Enable(d, IDC_RESUME_ON_EXIT, unhook);
  Enable(d, IDC_RESUME_ON_OTHER, unhook);
  // The trigger path applies only when both unhook and resume-on-other are checked.
  bool path = unhook && Checked(d, IDC_RESUME_ON_OTHER);
  for (int id : {IDC_PATH, IDC_BROWSE, IDC_EXISTING}) Enable(d, id, path);
}

// Reads the delay as a signed integer and clamps it to 0..kMaxDelay, writing the clamped value
// back if it changed or was not a number. Example: 25000 becomes 10000, -5 becomes 0, and empty
// text becomes 0.
static int ClampedDelay(HWND d) {
  BOOL ok = FALSE;
  int v = (int)GetDlgItemInt(d, IDC_DELAY, &ok, TRUE);
  if (!ok) v = 0;
  int clamped = v < 0 ? 0 : v > kMaxDelay ? kMaxDelay : v;
  if (clamped != v || !ok) SetDlgItemInt(d, IDC_DELAY, (UINT)clamped, TRUE);
  return clamped;
}

static void InitUnhook(HWND d, ButtonInfo* copy) {
  s_unhookCopy = copy;
  UINT type = copy ? copy->Type : 0;
  // The unhook checkboxes and trigger path are filled only when the copy already releases hooks.
  if (type & ITEM_RELEASE_HOOKS) {
    Check(d, IDC_UNHOOK, true);
    Check(d, IDC_RESUME_ON_EXIT, (type & ITEM_HOLD_HOOKS) != 0);
    if (copy->RehookTrigger && copy->RehookTrigger[0]) {
      Check(d, IDC_RESUME_ON_OTHER, true);
      SetDlgItemTextW(d, IDC_PATH, copy->RehookTrigger);
    }
    UpdateUnhookControls(d);
  }
  // Resume-on-show and the delay come from the program-wide unhook settings, not from the button.
  Check(d, IDC_RESUME_ON_SHOW, (g_App.Settings.Unhook.Flag & 1) != 0);
  SetDlgItemInt(d, IDC_DELAY, (UINT)g_App.Settings.Unhook.DelayTime, TRUE);
  SetEditRange(d, IDC_DELAY, IDC_DELAY_SPIN, kMaxDelay, 0);
  // Five characters are enough for the largest allowed delay, 10000.
  SendDlgItemMessageW(d, IDC_DELAY, EM_LIMITTEXT, 5, 0);
}

static void CommitUnhook(HWND d) {
  ButtonInfo* c = s_unhookCopy;
  bool unhook = Checked(d, IDC_UNHOOK);
  // With unhook off, its dependent boxes are cleared so neither the hold bit nor the trigger path
  // is kept.
  if (!unhook) {
    Check(d, IDC_RESUME_ON_EXIT, false);
    Check(d, IDC_RESUME_ON_OTHER, false);
  }
  UINT type = c->Type & ~(UINT)(ITEM_RELEASE_HOOKS | ITEM_HOLD_HOOKS);
  if (unhook) type |= ITEM_RELEASE_HOOKS;
  if (Checked(d, IDC_RESUME_ON_EXIT)) type |= ITEM_HOLD_HOOKS;
  c->Type = type;
  c->RehookTrigger = Checked(d, IDC_RESUME_ON_OTHER) ? UnquotedPathText(d, IDC_PATH) : nullptr;
  SettingsState& st = g_App.Settings;
  st.Unhook.Flag = Checked(d, IDC_RESUME_ON_SHOW) ? 1 : 0;
  st.Unhook.DelayTime = ClampedDelay(d);
  MarkSettingsChanged();
  // The two shared values are no part of the button: they are written now.
  if (g_StoreOutlets.WriteSettings) g_StoreOutlets.WriteSettings(nullptr, 0);
  EndDialog(d, 1);
}

INT_PTR CALLBACK AutoUnhookDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackOpenDialog(d, message);
  switch (message) {
    case WM_INITDIALOG:
      // A null copy ends the dialog at once with 0.
      if (!lParam) EndDialog(d, 0);
      else InitUnhook(d, (ButtonInfo*)lParam);
      return TRUE;
    case WM_HELP:
      ShowHelpTopic(L"dlgUnhook.htm");
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case IDOK:
          CommitUnhook(d);
          return TRUE;
        case IDCANCEL:
          EndDialog(d, 0);
          return TRUE;
        case IDHELP:
          ShowHelpTopic(L"dlgUnhook.htm");
          return TRUE;
        case IDC_UNHOOK:
        case IDC_RESUME_ON_OTHER:
          if (code == BN_CLICKED) UpdateUnhookControls(d);
          return TRUE;
        case IDC_DELAY:
          // Clamping on EN_KILLFOCUS shows an out-of-range delay corrected as soon as the field
          // loses focus.
          if (code == EN_KILLFOCUS) ClampedDelay(d);
          return TRUE;
        case IDC_BROWSE:
          BrowseProgram(d, s_unhookCopy);
          return TRUE;
        case IDC_EXISTING:
          PickInto(d, IDC_PATH, 0, 0);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

int EditRunningOptions(HWND owner, ButtonInfo* copy) {
  // Only EndDialog with 1, called from a Commit function, counts as OK.
  return RunDialog(IDD_RUNNING, owner, RunningProgramDlgProc, (LPARAM)copy) == 1;
}

int EditAutoUnhook(HWND owner, ButtonInfo* copy) {
  return RunDialog(IDD_UNHOOK, owner, AutoUnhookDlgProc, (LPARAM)copy) == 1;
}
