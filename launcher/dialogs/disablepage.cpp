#include "dialogs/disablepage.h"

#include <commctrl.h>
#include <prsht.h>
#include <wchar.h>

#include "common/osversion.h"
#include "core/hookctl.h"
#include "core/ticker.h"
#include "core/winhelpers.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/options.h"
#include "dialogs/rowlist.h"
#include "dialogs/windowpicker.h"
#include "resources/resource.h"
#include "state.h"
#include "store/settings.h"

enum : int {
  IDC_RESTRAINT_FIRST = 1242,  // 1242-1255: Restraint bits 0-13
  IDC_CONFIGURE = 1256,
  IDD_APP_DISABLE = 182,
  IDC_TARGET_LIST = 1393,
  IDC_UP = 1091,
  IDC_DOWN = 1092,
  IDC_DELETE = 1093,
  IDC_TITLE = 1319,
  IDC_CLASS = 1395,
  IDC_EXE = 1394,
  IDC_BROWSE = 1056,
  IDC_EXISTING = 1041,
  IDC_FLAG_FIRST = 1246,  // 1246-1250: entry flag bits 0-4
  IDS_COL_TITLE = 641,
  IDS_COL_CLASS = 642,
  IDS_COL_FILE = 643,
  TIMER_RESELECT = 1,
};
const int kRestraintBoxes = 14;
const int kFlagBoxes = 5;

// --- page ---------------------------------------------------------------------------------

static void ApplyPage(HWND page) {
  BeginPageApply(page);
  UINT r = g_App.Settings.Restraint & ~0x3FFFu;
  for (int i = 0; i < kRestraintBoxes; i++)
    if (IsDlgButtonChecked(page, IDC_RESTRAINT_FIRST + i) == BST_CHECKED) r |= 1u << i;
  g_App.Settings.Restraint = r;
  MarkOptionsDirty();
}

INT_PTR CALLBACK DisablePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      for (int i = 0; i < kRestraintBoxes; i++)
        CheckDlgButton(page, IDC_RESTRAINT_FIRST + i, (g_App.Settings.Restraint >> i) & 1 ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      if (id >= IDC_RESTRAINT_FIRST && id < IDC_RESTRAINT_FIRST + kRestraintBoxes) {
        PropSheet_Changed(GetParent(page), page);
      } else if (id == IDC_CONFIGURE) {
        if (EditAppDisableList(page)) PropSheet_CancelToClose(GetParent(page));
      }
      return FALSE;
    }
    case WM_NOTIFY:
      return HandlePageNotify(page, (const NMHDR*)lParam, OPT_PAGE_DISABLING, ApplyPage) ? TRUE : FALSE;
  }
  return FALSE;
}

// --- per-application list -----------------------------------------------------------------

struct AppDisableState {
  RowList<SuppressTarget> List;
  int Loading;
};
static AppDisableState s_dis;

static HWND TargetList(HWND d) { return GetDlgItem(d, IDC_TARGET_LIST); }

static void SetTargetRow(HWND d, int row, int insert) {
  const SuppressTarget& t = s_dis.List.Items[row];
  const wchar_t* cells[3] = {t.Caption, t.Class, t.Exe};
  SetRowListRow(TargetList(d), row, insert, cells, 3);
}

static void RenumberFrom(HWND d, int row) {
  for (int i = row; i <= s_dis.List.Count; i++) SetTargetRow(d, i, 0);
}

static int BoxFlags(HWND d) {
  int flags = 0;
  for (int i = 0; i < kFlagBoxes; i++)
    if (IsDlgButtonChecked(d, IDC_FLAG_FIRST + i) == BST_CHECKED) flags |= 1 << i;
  return flags;
}

static void UpdateButtons(HWND d, int row) {
  int n = s_dis.List.Count;
  EnableWindow(GetDlgItem(d, IDC_UP), row >= 1 && row <= n - 1);
  EnableWindow(GetDlgItem(d, IDC_DOWN), row >= 0 && row <= n - 2);
  EnableWindow(GetDlgItem(d, IDC_DELETE), row >= 0 && row < n);
}

static void LoadRow(HWND d, int row) {
  const SuppressTarget& t = s_dis.List.Items[row];
  s_dis.Loading = 1;
  SetDlgItemTextW(d, IDC_TITLE, t.Caption);
  SetDlgItemTextW(d, IDC_CLASS, t.Class);
  SetDlgItemTextW(d, IDC_EXE, t.Exe);
  if (row < s_dis.List.Count)
    for (int i = 0; i < kFlagBoxes; i++) CheckDlgButton(d, IDC_FLAG_FIRST + i, (t.Flags >> i) & 1 ? BST_CHECKED : BST_UNCHECKED);
  s_dis.Loading = 0;
  UpdateButtons(d, row);
}

static int InitAppDisable(HWND d) {
  s_dis = AppDisableState{};
  const SettingsState& st = g_App.Settings;
  if (!RowListInit(&s_dis.List, st.Targets, st.Targets ? st.TargetCount : 0)) return 0;
  HWND list = TargetList(d);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  RECT r;
  GetClientRect(list, &r);
  int w = r.right - r.left;
  AddRowListColumn(list, 0, 0, 0);
  AddRowListColumn(list, 1, IDS_COL_TITLE, w * 25 / 100);
  AddRowListColumn(list, 2, IDS_COL_CLASS, w * 25 / 100);
  AddRowListColumn(list, 3, IDS_COL_FILE, w * 47 / 100);
  for (int i = 0; i <= s_dis.List.Count; i++) SetTargetRow(d, i, 1);
  SendDlgItemMessageW(d, IDC_TITLE, EM_LIMITTEXT, 1023, 0);
  SendDlgItemMessageW(d, IDC_CLASS, EM_LIMITTEXT, 1023, 0);
  SendDlgItemMessageW(d, IDC_EXE, EM_LIMITTEXT, 259, 0);
  for (int i = 0; i < kFlagBoxes; i++) CheckDlgButton(d, IDC_FLAG_FIRST + i, BST_CHECKED);
  if (GetOSVersion() < 500)
    for (int id : {IDC_EXE, IDC_EXISTING, IDC_BROWSE}) EnableWindow(GetDlgItem(d, id), FALSE);
  SelectListRow(list, s_dis.List.Count);
  LoadRow(d, s_dis.List.Count);
  return 1;
}

static void Fail(HWND d) {
  RowListFree(&s_dis.List);
  EndDialog(d, 0);
}

static void OnTextChange(HWND d, int id) {
  if (s_dis.Loading || !s_dis.List.Items) return;
  HWND list = TargetList(d);
  int row = SelectedListRow(list);
  if (row < 0 || row > s_dis.List.Count) return;
  if (row == s_dis.List.Count) {
    int flags = BoxFlags(d);
    if (!RowListGrow(&s_dis.List)) {
      Fail(d);
      return;
    }
    s_dis.List.Items[row].Flags = flags;
    SetTargetRow(d, s_dis.List.Count, 1);
    UpdateButtons(d, row);
  }
  SuppressTarget& t = s_dis.List.Items[row];
  wchar_t* into = id == IDC_TITLE ? t.Caption : id == IDC_CLASS ? t.Class : t.Exe;
  int size = id == IDC_EXE ? 260 : 1024;
  GetDlgItemTextW(d, id, into, size);
  SetRowListCell(list, row, id == IDC_TITLE ? 1 : id == IDC_CLASS ? 2 : 3, into);
}

static void MoveRow(HWND d, int by) {
  HWND list = TargetList(d);
  int row = SelectedListRow(list);
  if (!RowListSwap(&s_dis.List, row, row + by)) return;
  SetTargetRow(d, row, 0);
  SetTargetRow(d, row + by, 0);
  SelectListRow(list, row + by);
}

static void DeleteRow(HWND d) {
  HWND list = TargetList(d);
  int row = SelectedListRow(list);
  if (!RowListRemove(&s_dis.List, row)) return;
  SendMessageW(list, LVM_DELETEITEM, (WPARAM)row, 0);
  RenumberFrom(d, row);
  SelectListRow(list, row);
  LoadRow(d, row);
}

static void PickWindow(HWND d) {
  WindowPickResult pick = {};
  if (!PickRunningWindow(d, &pick)) return;
  // Each edit's change notification writes its text into the row.
  SetDlgItemTextW(d, IDC_TITLE, pick.Title);
  SetDlgItemTextW(d, IDC_CLASS, pick.Class);
  SetDlgItemTextW(d, IDC_EXE, pick.Exe);
}

static void BrowseExe(HWND d) {
  wchar_t path[1024] = L"";
  GetDlgItemTextW(d, IDC_EXE, path, 260);
  const int kinds[2] = {FK_PROGRAMS, FK_ALL};
  if (BrowseForFile(d, path, 2, kinds, 1, 0, 1)) SetDlgItemTextW(d, IDC_EXE, path);
}

static bool HasText(const SuppressTarget& t) { return t.Caption[0] || t.Class[0] || t.Exe[0]; }

static void CommitAppDisable(HWND d) {
  SuppressTarget* kept = nullptr;
  int n = 0;
  if (!RowListCollect(&s_dis.List, HasText, &kept, &n)) {
    ShowMessage(IDS_ERR_MEMORY, MB_ICONERROR);
    return;
  }
  SettingsState& st = g_App.Settings;
  StoreFree(st.Targets);
  st.Targets = kept;
  st.TargetCount = n;
  MarkOptionsDirty();
  UpdateHookSuspend();
  EndDialog(d, 1);
}

INT_PTR CALLBACK AppDisableDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackOpenDialog(d, message);
  switch (message) {
    case WM_INITDIALOG:
      if (!InitAppDisable(d)) Fail(d);
      return TRUE;
    case WM_DESTROY:
      RowListFree(&s_dis.List);
      return FALSE;
    case WM_HELP:
      ShowHelpTopic(L"dlgAppDisable.htm");
      return TRUE;
    case WM_TIMER:
      if (wParam == TIMER_RESELECT) {
        KillTimer(d, TIMER_RESELECT);
        HWND list = TargetList(d);
        if (s_dis.List.Items && SelectedListRow(list) < 0) {
          SelectListRow(list, s_dis.List.Count);
          LoadRow(d, s_dis.List.Count);
        }
      }
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* h = (const NMHDR*)lParam;
      if (h->idFrom != IDC_TARGET_LIST || !s_dis.List.Items) break;
      if (h->code == LVN_ITEMCHANGED) {
        const NMLISTVIEW* v = (const NMLISTVIEW*)lParam;
        if (!(v->uChanged & LVIF_STATE) || v->iItem < 0 || v->iItem > s_dis.List.Count) return TRUE;
        if ((v->uNewState & LVIS_SELECTED) && !(v->uOldState & LVIS_SELECTED)) LoadRow(d, v->iItem);
        else if (!(v->uNewState & LVIS_SELECTED) && (v->uOldState & LVIS_SELECTED)) SetTimer(d, TIMER_RESELECT, 100, nullptr);
      } else if (h->code == LVN_KEYDOWN && ((const NMLVKEYDOWN*)lParam)->wVKey == VK_DELETE) {
        DeleteRow(d);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      if (!s_dis.List.Items && id != IDCANCEL) break;
      switch (id) {
        case IDOK:
          CommitAppDisable(d);
          return TRUE;
        case IDCANCEL:
          EndDialog(d, 0);
          return TRUE;
        case IDHELP:
          ShowHelpTopic(L"dlgAppDisable.htm");
          return TRUE;
        case IDC_UP:
          MoveRow(d, -1);
          return TRUE;
        case IDC_DOWN:
          MoveRow(d, 1);
          return TRUE;
        case IDC_DELETE:
          DeleteRow(d);
          return TRUE;
        case IDC_EXISTING:
          PickWindow(d);
          return TRUE;
        case IDC_BROWSE:
          BrowseExe(d);
          return TRUE;
        case IDC_TITLE:
        case IDC_CLASS:
        case IDC_EXE:
          if (code == EN_CHANGE) OnTextChange(d, id);
          return TRUE;
      }
      if (id >= IDC_FLAG_FIRST && id < IDC_FLAG_FIRST + kFlagBoxes && code == BN_CLICKED) {
        int row = SelectedListRow(TargetList(d));
        if (row >= 0 && row <= s_dis.List.Count) s_dis.List.Items[row].Flags = BoxFlags(d);
        return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

int EditAppDisableList(HWND owner) { return RunDialog(IDD_APP_DISABLE, owner, AppDisableDlgProc, 0) == 1; }
