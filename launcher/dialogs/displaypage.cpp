#include "dialogs/displaypage.h"

#include <commctrl.h>
#include <prsht.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <wchar.h>

#include "core/showhide.h"
#include "core/ticker.h"
#include "core/tray.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/options.h"
#include "render/backbuffer.h"
#include "render/layout.h"
#include "resources/resource.h"
#include "state.h"
#include "store/items.h"
#include "store/paths.h"
#include "store/settings.h"

enum {
  IDC_BROWSE = 1056,
  IDC_WAY = 1204,
  IDC_POSITION = 1261,
  IDC_SHOW_X_LABEL = 10200,
  IDC_SHOW_Y_LABEL = 10201,
  IDC_SHOW_X = 1264,
  IDC_SHOW_Y = 1265,
  IDC_TOPMOST = 1266,
  IDC_TOPMOST_PINNED = 1267,
  IDC_STANDBY = 1268,
  IDC_STANDBY_POS = 1270,
  IDC_STANDBY_X_LABEL = 10202,
  IDC_STANDBY_Y_LABEL = 10203,
  IDC_STANDBY_X = 1273,
  IDC_STANDBY_Y = 1274,
  IDC_TIPS = 1234,
  IDC_TIPS_FIRST = 1275,  // 1275-1281: tabs, balloon, delay, width and their labels
  IDC_TIPS_LAST = 1281,
  IDC_TIPS_DELAY = 1278,
  IDC_TIPS_WIDTH = 1281,
  IDC_TRAY = 1282,
  IDC_TRAY_FILE_ON = 1283,
  IDC_TRAY_FILE = 1284,
  IDC_SPIN_SHOW_X = 1021,
  IDC_SPIN_SHOW_Y = 1022,
  IDC_SPIN_STANDBY_X = 1023,
  IDC_SPIN_STANDBY_Y = 1024,
  IDC_SPIN_DELAY = 1025,
  IDC_SPIN_WIDTH = 1026,
};

enum : UINT {
  DISP_TOOLTIPS = 0x10,
  DISP_TIPS_TABS = 0x20,
};

const int kWays = 4, kPositionRows = 5, kStandbyRows = 5;
const int kSpecifiedRow = 4;
const int kCoordMax = 10000;
const int kTrayFileChars = 259;
const int kTrayFileMinIcons = 5;

struct DisplayPageState {
  UINT DispPosition;  // working copy while the page is open
  int Ready;          // edits filled: later changes are the user's
};

int DisplayPositionRow(UINT dispPosition, int way) {
  if (way < 0 || way >= kWays) return 0;
  UINT bits = (dispPosition >> (4 * way)) & 0xF;
  for (int b = 0; b < 4; b++)
    if (bits & (1u << b)) return b + 1;
  return 0;
}

UINT SetDisplayPosition(UINT dispPosition, int way, int row) {
  if (way < 0 || way >= kWays) return dispPosition;
  dispPosition &= ~(0xFu << (4 * way));
  if (row >= 1 && row <= 4) dispPosition |= 1u << (4 * way + row - 1);
  return dispPosition;
}

static DisplayPageState* State(HWND page) { return (DisplayPageState*)GetWindowLongPtrW(page, DWLP_USER); }
static bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
static void Check(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }
static void Enable(HWND page, int id, bool on) { EnableWindow(GetDlgItem(page, id), on); }

static void FillCombo(HWND page, int id, int firstString, int count) {
  for (int i = 0; i < count; i++) {
    wchar_t text[128];
    LoadStoreString(firstString + i, text, 128);
    SendDlgItemMessageW(page, id, CB_ADDSTRING, 0, (LPARAM)text);
  }
}

static int ComboRow(HWND page, int id) {
  int row = (int)SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
  return row < 0 ? 0 : row;
}

static void EnablePositionCoords(HWND page) {
  bool on = ComboRow(page, IDC_POSITION) == kSpecifiedRow;
  for (int id : {IDC_SHOW_X_LABEL, IDC_SHOW_Y_LABEL, IDC_SHOW_X, IDC_SHOW_Y, IDC_SPIN_SHOW_X, IDC_SPIN_SHOW_Y})
    Enable(page, id, on);
}

static void EnableTopmost(HWND page) { Enable(page, IDC_TOPMOST_PINNED, Checked(page, IDC_TOPMOST)); }

static void EnableStandby(HWND page) {
  bool on = Checked(page, IDC_STANDBY);
  Enable(page, IDC_STANDBY_POS, on);
  bool coords = on && ComboRow(page, IDC_STANDBY_POS) == kSpecifiedRow;
  for (int id : {IDC_STANDBY_X_LABEL, IDC_STANDBY_Y_LABEL, IDC_STANDBY_X, IDC_STANDBY_Y, IDC_SPIN_STANDBY_X,
                 IDC_SPIN_STANDBY_Y})
    Enable(page, id, coords);
}

static void EnableTips(HWND page) {
  bool on = Checked(page, IDC_TIPS);
  for (int id = IDC_TIPS_FIRST; id <= IDC_TIPS_LAST; id++) Enable(page, id, on);
  Enable(page, IDC_SPIN_DELAY, on);
  Enable(page, IDC_SPIN_WIDTH, on);
}

static void EnableTray(HWND page) {
  bool tray = Checked(page, IDC_TRAY);
  Enable(page, IDC_TRAY_FILE_ON, tray);
  bool file = tray && Checked(page, IDC_TRAY_FILE_ON);
  Enable(page, IDC_TRAY_FILE, file);
  Enable(page, IDC_BROWSE, file);
}

static void ShowWayPosition(HWND page) {
  DisplayPageState* s = State(page);
  int row = DisplayPositionRow(s->DispPosition, ComboRow(page, IDC_WAY));
  SendDlgItemMessageW(page, IDC_POSITION, CB_SETCURSEL, (WPARAM)row, 0);
  EnablePositionCoords(page);
}

// The tray file edit names a library with fewer icons than the tray needs.
static void CheckTrayFile(HWND page) {
  wchar_t text[kTrayFileChars + 1] = L"";
  GetDlgItemTextW(page, IDC_TRAY_FILE, text, kTrayFileChars + 1);
  PathUnquoteSpacesW(text);
  if (!text[0]) return;
  // The file Apply hands to the tray: a relative one lies in the program folder.
  wchar_t* full = ExpandFullPath(text);
  UINT icons = ExtractIconExW(full ? full : text, -1, nullptr, nullptr, 0);
  StoreFree(full);
  if ((int)icons < kTrayFileMinIcons) ShowMessageF(IDS_TRAY_FILE_ICONS, MB_ICONWARNING, kTrayFileMinIcons);
}

static int InitPage(HWND page) {
  DisplayPageState* s = (DisplayPageState*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DisplayPageState));
  if (!s) return 0;
  SetWindowLongPtrW(page, DWLP_USER, (LONG_PTR)s);
  const SettingsState& st = g_App.Settings;
  s->DispPosition = st.DispPosition;
  SetEditRange(page, IDC_SHOW_X, IDC_SPIN_SHOW_X, kCoordMax, -kCoordMax);
  SetEditRange(page, IDC_SHOW_Y, IDC_SPIN_SHOW_Y, kCoordMax, -kCoordMax);
  SetEditRange(page, IDC_STANDBY_X, IDC_SPIN_STANDBY_X, kCoordMax, -kCoordMax);
  SetEditRange(page, IDC_STANDBY_Y, IDC_SPIN_STANDBY_Y, kCoordMax, -kCoordMax);
  SetEditRange(page, IDC_TIPS_DELAY, IDC_SPIN_DELAY, 10000, 0);
  SetEditRange(page, IDC_TIPS_WIDTH, IDC_SPIN_WIDTH, 10000, 0);
  SendDlgItemMessageW(page, IDC_TRAY_FILE, EM_LIMITTEXT, kTrayFileChars, 0);
  FillCombo(page, IDC_WAY, IDS_SHOW_WAY_FIRST, kWays);
  FillCombo(page, IDC_POSITION, IDS_SHOW_POSITION_FIRST, kPositionRows);
  FillCombo(page, IDC_STANDBY_POS, IDS_STANDBY_POSITION_FIRST, kStandbyRows);
  SendDlgItemMessageW(page, IDC_WAY, CB_SETCURSEL, 0, 0);
  ShowWayPosition(page);
  SetDlgItemInt(page, IDC_SHOW_X, (UINT)st.ShowPosX, TRUE);
  SetDlgItemInt(page, IDC_SHOW_Y, (UINT)st.ShowPosY, TRUE);
  Check(page, IDC_TOPMOST, st.DispOption & DISP_ALWAYS_ON_TOP);
  Check(page, IDC_TOPMOST_PINNED, st.DispOption & DISP_TOPMOST_WHEN_PINNED);
  Check(page, IDC_STANDBY, st.StandbyPosition != 0);
  int standbyRow = st.StandbyPosition >= 1 && st.StandbyPosition <= (UINT)kStandbyRows ? (int)st.StandbyPosition - 1 : 0;
  SendDlgItemMessageW(page, IDC_STANDBY_POS, CB_SETCURSEL, (WPARAM)standbyRow, 0);
  SetDlgItemInt(page, IDC_STANDBY_X, (UINT)st.StandbyPosX, TRUE);
  SetDlgItemInt(page, IDC_STANDBY_Y, (UINT)st.StandbyPosY, TRUE);
  Check(page, IDC_TIPS, st.DispOption & DISP_TOOLTIPS);
  Check(page, IDC_TIPS_FIRST, st.DispOption & DISP_TIPS_TABS);
  Check(page, IDC_TIPS_FIRST + 1, st.DispOption & DISP_TOOLTIPS_BALLOON);
  SetDlgItemInt(page, IDC_TIPS_DELAY, (UINT)st.TipsDelay, TRUE);
  SetDlgItemInt(page, IDC_TIPS_WIDTH, (UINT)st.TipsWidth, TRUE);
  Check(page, IDC_TRAY, st.DispOption & DISP_TRAY_ICON);
  Check(page, IDC_TRAY_FILE_ON, st.DispOption & DISP_TRAY_ICON_FILE);
  SetDlgItemTextW(page, IDC_TRAY_FILE, st.TrayIconFile ? st.TrayIconFile : L"");
  EnableTopmost(page);
  EnableStandby(page);
  EnableTips(page);
  EnableTray(page);
  s->Ready = 1;
  return 1;
}

static void SetBit(UINT* word, UINT bit, bool on) {
  if (on) *word |= bit;
  else *word &= ~bit;
}

static bool NoTrayMode() { return (g_App.RunState & RS_N_MODE) != 0; }

static void Apply(HWND page) {
  BeginPageApply(page);
  DisplayPageState* s = State(page);
  if (!s) return;
  SettingsState& st = g_App.Settings;
  int showX = ClampEditValue(page, IDC_SHOW_X, -kCoordMax, kCoordMax);
  int showY = ClampEditValue(page, IDC_SHOW_Y, -kCoordMax, kCoordMax);
  int standbyX = ClampEditValue(page, IDC_STANDBY_X, -kCoordMax, kCoordMax);
  int standbyY = ClampEditValue(page, IDC_STANDBY_Y, -kCoordMax, kCoordMax);
  int delay = ClampEditValue(page, IDC_TIPS_DELAY, 0, 10000);
  int width = ClampEditValue(page, IDC_TIPS_WIDTH, 0, 10000);

  st.DispPosition = s->DispPosition;
  st.ShowPosX = showX;
  st.ShowPosY = showY;
  MarkOptionsDirty();

  UINT before = st.DispOption;
  SetBit(&st.DispOption, DISP_ALWAYS_ON_TOP, Checked(page, IDC_TOPMOST));
  SetBit(&st.DispOption, DISP_TOPMOST_WHEN_PINNED, Checked(page, IDC_TOPMOST_PINNED));
  MarkOptionsDirty();
  if ((before ^ st.DispOption) & (DISP_ALWAYS_ON_TOP | DISP_TOPMOST_WHEN_PINNED)) UpdateTopmost(0);

  st.StandbyPosition = Checked(page, IDC_STANDBY) ? (UINT)ComboRow(page, IDC_STANDBY_POS) + 1 : 0;
  st.StandbyPosX = standbyX;
  st.StandbyPosY = standbyY;
  MarkOptionsDirty();

  const UINT tipBits = DISP_TOOLTIPS | DISP_TIPS_TABS | DISP_TOOLTIPS_BALLOON;
  before = st.DispOption;
  SetBit(&st.DispOption, DISP_TOOLTIPS, Checked(page, IDC_TIPS));
  SetBit(&st.DispOption, DISP_TIPS_TABS, Checked(page, IDC_TIPS_FIRST));
  SetBit(&st.DispOption, DISP_TOOLTIPS_BALLOON, Checked(page, IDC_TIPS_FIRST + 1));
  bool tipsChanged = ((before ^ st.DispOption) & tipBits) || delay != st.TipsDelay || width != st.TipsWidth;
  st.TipsDelay = delay;
  st.TipsWidth = width;
  MarkOptionsDirty();
  if (tipsChanged && g_App.MainWnd) {
    CreateToolTip();
    CalcMainWindowLayout();
    LayoutTabs();
    BuildTabImages();
    BuildBackgroundBitmaps();
    LayoutButtons();
  }

  // The tray icon; the alternative icons go with it.
  if (!Checked(page, IDC_TRAY)) Check(page, IDC_TRAY_FILE_ON, false);
  before = st.DispOption;
  SetBit(&st.DispOption, DISP_TRAY_ICON, Checked(page, IDC_TRAY));
  if ((before ^ st.DispOption) & DISP_TRAY_ICON) {
    if (st.DispOption & DISP_TRAY_ICON) {
      if (!NoTrayMode() && g_App.MainWnd) SetTrayIconState(TRAY_ADD);
    } else {
      SetTrayIconState(TRAY_DELETE);
    }
  }

  wchar_t file[kTrayFileChars + 1] = L"";
  bool useFile = Checked(page, IDC_TRAY_FILE_ON);
  if (useFile) {
    GetDlgItemTextW(page, IDC_TRAY_FILE, file, kTrayFileChars + 1);
    PathUnquoteSpacesW(file);
    // Alternative icons without a file are the built-in ones.
    if (!file[0]) useFile = false;
  }
  bool fileWas = (before & DISP_TRAY_ICON_FILE) != 0;
  const wchar_t* oldFile = st.TrayIconFile ? st.TrayIconFile : L"";
  if (useFile != fileWas || wcscmp(file, oldFile) != 0) {
    if (useFile) {
      wchar_t* full = ExpandFullPath(file);
      int ok = LoadTrayIcons(full ? full : file);
      StoreFree(full);
      if (!ok) {
        useFile = false;
        file[0] = 0;
      }
    } else {
      LoadTrayIcons(nullptr);
    }
  }
  SetBit(&st.DispOption, DISP_TRAY_ICON_FILE, useFile);
  ReplaceSettingText(&st.TrayIconFile, useFile ? file : nullptr);
  MarkOptionsDirty();

  if ((st.DispOption & DISP_TRAY_ICON) && !NoTrayMode() && g_App.MainWnd) {
    // A failed update comes back with the ticker's five-minute pass, made due now.
    if (!SetTrayIconState(TRAY_STATE)) InterlockedExchange(&g_App.Ticker.Tick, kTickRetrySoon);
  }
}

static void BrowseTrayFile(HWND page) {
  wchar_t path[1024] = L"";
  if (wchar_t* text = GetEditTextAlloc(page, IDC_TRAY_FILE, EDIT_TEXT_ABSOLUTE_PATH)) {
    lstrcpynW(path, text, 1024);
    HeapFree(GetProcessHeap(), 0, text);
  }
  PathUnquoteSpacesW(path);
  static const int kinds[2] = {FK_ICONLIBS, FK_ALL};
  if (!BrowseForFile(page, path, 2, kinds, 1, 0, 1)) return;
  path[kTrayFileChars] = 0;
  SetDlgItemTextW(page, IDC_TRAY_FILE, path);
  CheckTrayFile(page);
  PropSheet_Changed(GetParent(page), page);
}

INT_PTR CALLBACK DisplayPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (!InitPage(page)) PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      DisplayPageState* s = State(page);
      if (!s) return FALSE;
      HWND sheet = GetParent(page);
      if (code == CBN_SELCHANGE) {
        if (id == IDC_WAY) {
          ShowWayPosition(page);
        } else if (id == IDC_POSITION) {
          s->DispPosition = SetDisplayPosition(s->DispPosition, ComboRow(page, IDC_WAY), ComboRow(page, IDC_POSITION));
          EnablePositionCoords(page);
          PropSheet_Changed(sheet, page);
        } else if (id == IDC_STANDBY_POS) {
          EnableStandby(page);
          PropSheet_Changed(sheet, page);
        }
      } else if (code == BN_CLICKED) {
        if (id == IDC_TOPMOST) EnableTopmost(page);
        else if (id == IDC_STANDBY) EnableStandby(page);
        else if (id == IDC_TIPS) EnableTips(page);
        else if (id == IDC_TRAY || id == IDC_TRAY_FILE_ON) EnableTray(page);
        if (id == IDC_BROWSE) BrowseTrayFile(page);
        else PropSheet_Changed(sheet, page);
      } else if (code == EN_CHANGE) {
        if (s->Ready) PropSheet_Changed(sheet, page);
      } else if (code == EN_KILLFOCUS) {
        switch (id) {
          case IDC_SHOW_X: case IDC_SHOW_Y: case IDC_STANDBY_X: case IDC_STANDBY_Y:
            ClampEditValue(page, id, -kCoordMax, kCoordMax);
            break;
          case IDC_TIPS_DELAY: case IDC_TIPS_WIDTH:
            ClampEditValue(page, id, 0, 10000);
            break;
          case IDC_TRAY_FILE:
            CheckTrayFile(page);
            break;
        }
      }
      return FALSE;
    }
    case WM_NOTIFY:
      return HandlePageNotify(page, (const NMHDR*)lParam, OPT_PAGE_DISPLAY, Apply) ? TRUE : FALSE;
    case WM_DESTROY:
      if (DisplayPageState* s = State(page)) {
        SetWindowLongPtrW(page, DWLP_USER, 0);
        HeapFree(GetProcessHeap(), 0, s);
      }
      return FALSE;
  }
  return FALSE;
}
