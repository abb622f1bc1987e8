/*
 * Lists the visible top-level windows of other processes in a five-column list view and lets the
 * user pick one, either from the list or in a finder mode that captures the mouse and takes the
 * window under the next click. The file-wide s_pick holds the mode: InitPicker resets it and keeps
 * the caller's result buffer, the finder command sets Picking, and EndPicking clears it when a
 * click or a loss of capture ends the mode. A click pick selects the row whose stored handle
 * matches, or appends one. OK or a double-click copies the selected row into the result and ends
 * the dialog with 1.
 */
#include "dialogs/windowpicker.h"

#include <commctrl.h>
#include <wchar.h>
#include <windowsx.h>

#include "common/osversion.h"
#include "core/startup.h"
#include "core/winhelpers.h"
#include "dialogs/dialogboxes.h"
#include "state.h"
#include "store/language.h"

enum : int {
  IDD_WINDOW_PICKER = 183,
  IDC_PICK_LIST = 1397,
  IDC_PICK_FINDER = 1041,
  IDC_PICK_HINT = 1396,
  IDS_COL_TITLE = 641,
  IDS_COL_CLASS = 642,
  IDS_COL_FILE = 643,
  TIMER_REFRONT = 1,
};
const DWORD kDwmCloaked = 14;  // DWMWA_CLOAKED

// Picking is set while the dialog holds the mouse capture. Cancelled makes the next EndPicking
// restore the dialog without picking. Result is the WM_INITDIALOG buffer and may be null.
struct PickerState {
  int Picking;
  int Cancelled;
  WindowPickResult* Result;
};
static PickerState s_pick;

// WS_CAPTION is WS_BORDER|WS_DLGFRAME, so a visible, enabled WS_POPUP with only WS_BORDER is
// refused unless it is minimized, and so is a captioned popup with an empty title.
int IsPickerCandidate(DWORD style, int hasTitle) {
  if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) return 0;
  // Menus, tips and other captionless popups are no one's main window.
  if ((style & WS_POPUP) && !(style & WS_MINIMIZE) && ((style & WS_CAPTION) != WS_CAPTION || !hasTitle)) return 0;
  return 1;
}

HWND ResolvePickedWindow(HWND clicked, DWORD ownPid, wchar_t* exe) {
  if (exe) exe[0] = 0;
  if (!clicked) return nullptr;
  DWORD pid = GetWindowExePath(clicked, exe, 0);
  if (!pid) GetWindowThreadProcessId(clicked, &pid);
  HWND w = clicked;
  // GetParent gives the owner of an owned top-level window, so the climb stops there instead of
  // rising into the owner.
  for (HWND parent; (parent = GetParent(w)) && parent != GetWindow(w, GW_OWNER);) w = parent;
  // The process test uses the clicked window's process, not the one of the window that was climbed
  // to.
  if (pid == ownPid) return nullptr;
  return w;
}

// Column 0 is zero-width and left empty. The handle goes into hidden column 4 as 16 hex digits,
// which EndPicking parses back to find the row.
static void AddPickerRow(HWND list, HWND w, const wchar_t* title, const wchar_t* cls, const wchar_t* path) {
  LVITEMW it = {};
  it.mask = LVIF_TEXT;
  it.iItem = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  it.pszText = (wchar_t*)L"";
  int row = (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&it);
  if (row < 0) return;
  wchar_t handle[24];
  swprintf(handle, 24, L"%016llx", (unsigned long long)(UINT_PTR)w);
  const wchar_t* cells[4] = {title, cls, path, handle};
  for (int i = 0; i < 4; i++) {
    LVITEMW sub = {};
    sub.iSubItem = i + 1;
    sub.pszText = (wchar_t*)cells[i];
    SendMessageW(list, LVM_SETITEMTEXTW, (WPARAM)row, (LPARAM)&sub);
  }
}

static BOOL CALLBACK EnumPickerWindows(HWND w, LPARAM lParam) {
  HWND list = (HWND)lParam;
  // Cloaked windows are skipped only above version 601 and only when BindDwmFunctions found the
  // function.
  if (GetOSVersion() > 601 && g_App.Api.DwmGetWindowAttribute) {
    DWORD cloaked = 0;
    if (SUCCEEDED(g_App.Api.DwmGetWindowAttribute(w, kDwmCloaked, &cloaked, sizeof cloaked)) && cloaked) return TRUE;
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
  WINDOWINFO info = {sizeof info};
  if (!GetWindowInfo(w, &info)) return TRUE;
  // These buffers are static and shared by every callback, so each is cleared before it is filled.
  static wchar_t title[1024], cls[1024], path[kExePathChars];
  title[0] = cls[0] = path[0] = 0;
  GetWindowTitleNoWait(w, title, 1024);
  // The title is read before the style test because that test needs to know whether the title is
  // empty.
  if (!IsPickerCandidate(info.dwStyle, title[0] != 0)) return TRUE;
  GetClassNameW(w, cls, 1024);
  GetWindowExePath(w, path, 0);
  AddPickerRow(list, w, title, cls, path);
  return TRUE;
}

static void AddColumn(HWND list, int index, int stringId, int width) {
  wchar_t text[128] = L"";
  if (stringId) LoadStoreString(stringId, text, 128);
  LVCOLUMNW c = {};
  c.mask = LVCF_TEXT | LVCF_WIDTH;
  c.pszText = text;
  c.cx = width;
  SendMessageW(list, LVM_INSERTCOLUMNW, (WPARAM)index, (LPARAM)&c);
}

static int SelectedRow(HWND list) { return (int)SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); }

static void SelectRow(HWND list, int row) {
  LVITEMW it = {};
  it.stateMask = it.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&it);
  SendMessageW(list, LVM_ENSUREVISIBLE, (WPARAM)row, FALSE);
}

static void CellText(HWND list, int row, int sub, wchar_t* out, int size) {
  LVITEMW it = {};
  it.iSubItem = sub;
  it.pszText = out;
  it.cchTextMax = size;
  out[0] = 0;
  SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&it);
}

// While picking, the list, the finder and OK are hidden and the hint is shown. Afterwards the
// reverse holds.
static void ShowFinder(HWND d, int picking) {
  for (int id : {(int)IDC_PICK_LIST, (int)IDC_PICK_FINDER, IDOK}) ShowWindow(GetDlgItem(d, id), picking ? SW_HIDE : SW_SHOW);
  ShowWindow(GetDlgItem(d, IDC_PICK_HINT), picking ? SW_SHOW : SW_HIDE);
}

static void EndPicking(HWND d, POINT at) {
  // Picking is cleared before ReleaseCapture because releasing sends WM_CAPTURECHANGED, which
  // would otherwise enter EndPicking a second time.
  s_pick.Picking = 0;
  ReleaseCapture();
  ShowFinder(d, 0);
  // After 100 ms the timer brings the dialog back to the foreground.
  SetTimer(d, TIMER_REFRONT, 100, nullptr);
  HWND list = GetDlgItem(d, IDC_PICK_LIST);
  SetFocus(list);
  if (s_pick.Cancelled) {
    s_pick.Cancelled = 0;
    return;
  }
  static wchar_t path[kExePathChars], title[1024], cls[1024];
  HWND top = ResolvePickedWindow(WindowFromPoint(at), GetCurrentProcessId(), path);
  if (!top) return;
  GetClassNameW(top, cls, 1024);
  GetWindowTitleNoWait(top, title, 1024);
  int rows = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  // Rows are matched by handle, not by text. With no match, the new row lands at index rows and is
  // selected there.
  for (int i = 0; i < rows; i++) {
    wchar_t handle[24];
    CellText(list, i, 4, handle, 24);
    if ((HWND)(UINT_PTR)wcstoull(handle, nullptr, 16) == top) {
      SelectRow(list, i);
      return;
    }
  }
  AddPickerRow(list, top, title, cls, path);
  SelectRow(list, rows);
}

static void InitPicker(HWND d, WindowPickResult* result) {
  s_pick = PickerState{};
  s_pick.Result = result;
  HWND list = GetDlgItem(d, IDC_PICK_LIST);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  RECT r;
  GetClientRect(list, &r);
  int w = r.right - r.left;
  AddColumn(list, 0, 0, 0);
  // For a 400-pixel client area the columns get 100, 100 and 190 pixels.
  AddColumn(list, 1, IDS_COL_TITLE, w * 25 / 100);
  AddColumn(list, 2, IDS_COL_CLASS, w * 25 / 100);
  AddColumn(list, 3, IDS_COL_FILE, w * 476 / 1000);
  AddColumn(list, 4, 0, 0);
  if (GetOSVersion() < 500) EnableWindow(GetDlgItem(d, IDC_PICK_FINDER), FALSE);
  // The DWM functions are bound before enumeration so the cloaking test can use them.
  BindDwmFunctions();
  EnumWindows(EnumPickerWindows, (LPARAM)list);
}

static void TakeSelection(HWND d) {
  HWND list = GetDlgItem(d, IDC_PICK_LIST);
  int row = SelectedRow(list);
  // With no row selected or no result buffer, the dialog stays open.
  if (row < 0 || !s_pick.Result) return;
  WindowPickResult* r = s_pick.Result;
  CellText(list, row, 1, r->Title, 1024);
  CellText(list, row, 2, r->Class, 1024);
  // The limits 1024, 1024 and 260 match the sizes of the WindowPickResult fields.
  CellText(list, row, 3, r->Exe, 260);
  EndDialog(d, 1);
}

INT_PTR CALLBACK WindowPickerDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackOpenDialog(d, message);
  switch (message) {
    case WM_INITDIALOG:
      InitPicker(d, (WindowPickResult*)lParam);
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* h = (const NMHDR*)lParam;
      if (h->idFrom != IDC_PICK_LIST) break;
      if (h->code == LVN_ITEMCHANGED || h->code == NM_CLICK) {
        // OK only while a row is selected: a notification of a row losing
        // the selection names an item too.
        EnableWindow(GetDlgItem(d, IDOK), SelectedRow(h->hwndFrom) >= 0);
      } else if (h->code == NM_DBLCLK && ((const NMITEMACTIVATE*)lParam)->iItem >= 0) {
        TakeSelection(d);
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          TakeSelection(d);
          return TRUE;
        case IDCANCEL:
          // Cancel during picking posts WM_CAPTURECHANGED so the mode ends through EndPicking,
          // which sees Cancelled and only restores the dialog.
          if (s_pick.Picking) {
            s_pick.Cancelled = 1;
            PostMessageW(d, WM_CAPTURECHANGED, 0, 0);
          } else {
            EndDialog(d, 0);
          }
          return TRUE;
        case IDC_PICK_FINDER:
          SetCapture(d);
          s_pick.Picking = 1;
          s_pick.Cancelled = 0;
          ShowFinder(d, 1);
          return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
      if (s_pick.Picking) {
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // WindowFromPoint needs screen coordinates, while the message gives client ones.
        ClientToScreen(d, &at);
        EndPicking(d, at);
      }
      return TRUE;
    case WM_CAPTURECHANGED:
      // Capture lost to another window ends the mode with a pick at the message's cursor position,
      // unless Cancelled was set.
      if (s_pick.Picking) {
        DWORD pos = GetMessagePos();
        POINT at = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
        EndPicking(d, at);
      }
      return TRUE;
    case WM_TIMER:
      if (wParam == TIMER_REFRONT) {
        KillTimer(d, TIMER_REFRONT);
        BringToForeground(d, 0);
      }
      return TRUE;
  }
  return FALSE;
}

int PickRunningWindow(HWND owner, WindowPickResult* result) {
  // Any other dialog result, including 0 from Cancel, means no window was picked.
  return RunDialog(IDD_WINDOW_PICKER, owner, WindowPickerDlgProc, (LPARAM)result) == 1;
}
