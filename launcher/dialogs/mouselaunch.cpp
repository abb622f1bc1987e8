/*
 * The dialog edits the triggers of one launcher button, whose list and index arrive packed in
 * lParam. It has one trigger tree per category, shown one at a time by radio buttons, a 16-row
 * check-box list of screen edges, and two circle gestures. Each edge row keeps its assignment
 * value as the row's lParam; check changes rewrite that value. OK then reads back the trees,
 * copies all 16 row values into EdgeAssignment, and writes only the circles whose check box was
 * clicked. The state of the button being edited is static, so it is shared by every instance.
 */
#include "dialogs/mouselaunch.h"

#include <commctrl.h>

#include "core/ticker.h"
#include "core/winhelpers.h"
#include "dialogs/clickspage.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/triggertree.h"
#include "render/layout.h"
#include "resources/resource.h"
#include "state.h"
#include "store/history.h"

enum : int {
  IDD_MOUSE_LAUNCH = 162,
  IDC_RADIO_FIRST = 1136,
  IDC_TREE_FIRST = 1141,
  IDC_EDGES = 1146,
  IDC_CIRCLE_CHECK = 1166,  // 1166 clockwise, 1167 counterclockwise
  IDC_CIRCLE_TEXT = 1168,   // 1168, 1169
  IDC_HELP_BUTTON = 9,
  IDS_EDGE_FIRST = 456,
};

// Even rows map to slots 0-7 and odd rows to 8-15: row 0 gives slot 0, row 1 slot 8, row 2 slot 1,
// row 5 slot 10.
int EdgeSlotOfRow(int row) { return (row & 1) ? 8 + row / 2 : row / 2; }

static LPARAM RowParam(HWND list, int row) {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&item);
  return item.lParam;
}

static void SetRow(HWND list, int row, UINT value) {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  item.lParam = (LPARAM)value;
  SendMessageW(list, LVM_SETITEMW, 0, (LPARAM)&item);
  wchar_t name[kActionNameChars] = L"";
  // Values up to 0xFFFF show no name. Above that, the high word is the list plus 1 and the low
  // word the index, and a high word of 0xFFFF means LIST_NONE. So 0x00030005 names list 2, index
  // 5, and 0xFFFF0007 names LIST_NONE, index 7.
  if (value > 0xFFFF) {
    int owner = value >= 0xFFFF0000u ? LIST_NONE : (int)(value >> 16) - 1;
    FormatActionName(owner, (int)(value & 0xFFFF), name, 0);
  }
  LVITEMW text = {};
  text.iSubItem = 1;
  text.pszText = name;
  SendMessageW(list, LVM_SETITEMTEXTW, row, (LPARAM)&text);
}

// The edge list's LVN_ITEMCHANGED handler ignores all changes while this is set.
static int s_filling;  // rows being made: their check boxes change without the user

void FillEdgeList(HWND owner, HWND list) {
  s_filling = 1;
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
               LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  RECT client;
  GetClientRect(list, &client);
  int dpi = GetWindowDpi(owner, nullptr);
  // Sizes are never scaled below their 96-dpi values.
  if (dpi < 96) dpi = 96;
  HDC dc = GetDC(list);
  // The names are measured in the list's own font so the first column fits them.
  HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageW(list, WM_GETFONT, 0, 0));
  int widest = 0;
  wchar_t names[8][64];
  for (int e = 0; e < 8; e++) {
    if (!LoadStoreString(IDS_EDGE_FIRST + e, names[e], 64)) names[e][0] = 0;
    SIZE size = {};
    GetTextExtentPoint32W(dc, names[e], lstrlenW(names[e]), &size);
    if (size.cx > widest) widest = size.cx;
  }
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  // The first column is the widest name plus 45 pixels scaled, e.g. at 144 dpi with a widest name
  // of 80: 68 + 80 = 148.
  int first = MulDiv(45, dpi, 96) + widest;
  LVCOLUMNW c = {};
  c.mask = LVCF_WIDTH;
  c.cx = first;
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, (LPARAM)&c);
  // 16 rows do not fit: leave room for the vertical scroll bar.
  c.cx = client.right - client.left - first - GetSystemMetrics(SM_CXVSCROLL);
  SendMessageW(list, LVM_INSERTCOLUMNW, 1, (LPARAM)&c);
  // Each row's picture of its edge; the list destroys the image list with itself.
  int side = MulDiv(16, dpi, 96);
  HIMAGELIST images = ImageList_Create(side, side, ILC_COLOR32 | ILC_MASK, 16, 0);
  HINSTANCE self = g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr);
  for (int row = 0; images && row < 16; row++) {
    HICON icon = (HICON)LoadImageW(self, MAKEINTRESOURCEW(IDI_EDGE_FIRST + row), IMAGE_ICON, side, side, 0);
    // A failed LoadImageW gives a null icon, the add then fails, and the short count is caught
    // below.
    ImageList_AddIcon(images, icon);
    if (icon) DestroyIcon(icon);
  }
  // A picture missing would shift every later row onto the wrong one.
  if (images && ImageList_GetImageCount(images) != 16) {
    ImageList_Destroy(images);
    images = nullptr;
  }
  if (images) SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)images);
  for (int row = 0; row < 16; row++) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iImage = images ? row : I_IMAGENONE;
    item.iItem = row;
    // Only even rows carry a place name; the odd row under each one is left blank, so 8 names
    // cover 16 rows.
    item.pszText = (row & 1) ? (wchar_t*)L"" : names[row / 2];
    SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
    UINT value = g_App.Store.Refs.EdgeAssignment[EdgeSlotOfRow(row)];
    SetRow(list, row, value);
    LVITEMW state = {};
    state.stateMask = LVIS_STATEIMAGEMASK;
    // Check state 2 for assigned values and 1 for unassigned ones, by the same 0xFFFF test SetRow
    // uses.
    state.state = INDEXTOSTATEIMAGEMASK(value > 0xFFFF ? 2 : 1);
    SendMessageW(list, LVM_SETITEMSTATE, row, (LPARAM)&state);
  }
  s_filling = 0;
}

void OnEdgeListCheck(HWND list, int row, int checked, int l, int index) {
  // Unchecking stores 0, which SetRow shows as an empty name.
  SetRow(list, row, checked ? (UINT)MakeItemRef(l, index) : 0);
}

// --- the dialog ---------------------------------------------------------------------------

struct MouseLaunchState {
  // The button being edited, and for each circle whether its check box was clicked during this
  // run.
  int List, Index;
  int CircleChanged[2];
};
static MouseLaunchState s_launch;

static HWND Tree(HWND d, int category) { return GetDlgItem(d, IDC_TREE_FIRST + category); }

static void ShowCheckedTree(HWND d) {
  // Only the tree of the checked radio button is visible.
  for (int c = 0; c < kTriggerCategories; c++)
    ShowWindow(Tree(d, c), IsDlgButtonChecked(d, IDC_RADIO_FIRST + c) ? SW_SHOW : SW_HIDE);
}

static void ShowCircle(HWND d, int c, int checked, int list, int index) {
  wchar_t name[kActionNameChars] = L"";
  // An unchecked circle shows an empty, disabled name box.
  if (checked) FormatActionName(list, index, name, 0);
  CheckDlgButton(d, IDC_CIRCLE_CHECK + c, checked ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextW(d, IDC_CIRCLE_TEXT + c, name);
  EnableWindow(GetDlgItem(d, IDC_CIRCLE_TEXT + c), checked);
}

static void InitLaunch(HWND d, LPARAM param) {
  // The reset keeps circle flags from an earlier run from carrying over.
  s_launch = MouseLaunchState{};
  // Unpacks what OpenMouseLaunch packed with MAKELPARAM, so list and index each fit in 16 bits.
  s_launch.List = (int)LOWORD(param);
  s_launch.Index = (int)HIWORD(param);
  // The first category starts checked, so its tree is the one shown.
  CheckDlgButton(d, IDC_RADIO_FIRST, BST_CHECKED);
  for (int c = 0; c < kTriggerCategories; c++) FillTriggerTree(Tree(d, c), c, s_launch.List, s_launch.Index, 1);
  ShowCheckedTree(d);
  FillEdgeList(d, GetDlgItem(d, IDC_EDGES));
  for (int c = 0; c < 2; c++) {
    const CircleGestureSettings& g = g_App.Store.Refs.Circle[c];
    // Shows whatever button the circle already starts, which may be a different one.
    ShowCircle(d, c, g.Enable != 0, g.Page, g.Button);
  }
}

static void CommitLaunch(HWND d) {
  for (int c = 0; c < kTriggerCategories; c++) ReadTriggerTree(Tree(d, c), c, s_launch.List, s_launch.Index);
  HWND list = GetDlgItem(d, IDC_EDGES);
  // All 16 rows are written back, changed or not.
  for (int row = 0; row < 16; row++) g_App.Store.Refs.EdgeAssignment[EdgeSlotOfRow(row)] = (UINT)RowParam(list, row);
  for (int c = 0; c < 2; c++) {
    // An untouched circle keeps its assignment. A clicked one takes this button when checked, or
    // is cleared when unchecked.
    if (!s_launch.CircleChanged[c]) continue;
    CircleGestureSettings& g = g_App.Store.Refs.Circle[c];
    if (IsDlgButtonChecked(d, IDC_CIRCLE_CHECK + c) == BST_CHECKED) {
      g.Enable = 1;
      g.Page = s_launch.List;
      g.Button = s_launch.Index;
    } else {
      g.Enable = 0;
      // Button keeps its old value; only Enable and Page mark the circle unused.
      g.Page = LIST_NONE;
    }
  }
}

INT_PTR CALLBACK MouseLaunchDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackOpenDialog(d, message);
  switch (message) {
    case WM_INITDIALOG:
      InitLaunch(d, lParam);
      return TRUE;
    case WM_DESTROY:
      // Each tree gets the same call as in InitPage, but with list, index and the last argument
      // all 0.
      for (int c = 0; c < kTriggerCategories; c++) FillTriggerTree(Tree(d, c), c, 0, 0, 0);
      return FALSE;
    case WM_HELP:
      ShowHelpTopic(L"dlgMouseDirect.htm");
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id >= IDC_RADIO_FIRST && id < IDC_RADIO_FIRST + kTriggerCategories && code == BN_CLICKED) {
        ShowCheckedTree(d);
        return TRUE;
      }
      if ((id == IDC_CIRCLE_CHECK || id == IDC_CIRCLE_CHECK + 1) && code == BN_CLICKED) {
        int c = id - IDC_CIRCLE_CHECK;
        ShowCircle(d, c, IsDlgButtonChecked(d, id) == BST_CHECKED, s_launch.List, s_launch.Index);
        s_launch.CircleChanged[c] = 1;
        return TRUE;
      }
      if ((id == IDC_CIRCLE_TEXT || id == IDC_CIRCLE_TEXT + 1) && code == EN_SETFOCUS) {
        // Focus entering a name box moves to its check box, so the text cannot be edited.
        SetFocus(GetDlgItem(d, IDC_CIRCLE_CHECK + (id - IDC_CIRCLE_TEXT)));
        return TRUE;
      }
      switch (id) {
        case IDOK:
          CommitLaunch(d);
          EndDialog(d, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(d, 0);
          return TRUE;
        case IDC_HELP_BUTTON:
          ShowHelpTopic(L"dlgMouseDirect.htm");
          return TRUE;
      }
      break;
    }
    case WM_NOTIFY: {
      const NMHDR* h = (const NMHDR*)lParam;
      // Only the tree ids give a category in 0..kTriggerCategories-1; notices from other controls
      // fall through.
      int category = (int)h->idFrom - IDC_TREE_FIRST;
      if (category >= 0 && category < kTriggerCategories) {
        HWND tree = h->hwndFrom;
        if (h->code == TVN_ITEMEXPANDEDW) {
          // After an expand, the expanded item becomes the tree's selection.
          SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)((const NMTREEVIEWW*)lParam)->itemNew.hItem);
        } else if (h->code == NM_CLICK) {
          // A click and the space key both reach OnTriggerTreeCheck, with last arguments 1 and 0.
          OnTriggerTreeCheck(tree, category, s_launch.List, s_launch.Index, 1);
        } else if (h->code == TVN_KEYDOWN && ((const NMTVKEYDOWN*)lParam)->wVKey == VK_SPACE) {
          OnTriggerTreeCheck(tree, category, s_launch.List, s_launch.Index, 0);
        } else if (h->code == NM_RCLICK) {
          TrackTreeMenu(d, tree);
          // A result of 1 tells the tree the right click is handled, so its default processing is
          // skipped.
          SetWindowLongPtrW(d, DWLP_MSGRESULT, 1);
          return TRUE;
        }
        return FALSE;
      }
      if (h->idFrom == IDC_EDGES && h->code == LVN_ITEMCHANGED && !s_filling) {
        // Only a check box that really changed, not selection or the rows being made.
        const NMLISTVIEW* v = (const NMLISTVIEW*)lParam;
        // Index 0 means no check box yet, as on a row being inserted, so only changes between 1
        // and 2 count. A change from 1 to 2 is a check.
        UINT was = (v->uOldState & LVIS_STATEIMAGEMASK) >> 12, now = (v->uNewState & LVIS_STATEIMAGEMASK) >> 12;
        if ((v->uChanged & LVIF_STATE) && v->iItem >= 0 && was && now && was != now)
          OnEdgeListCheck(h->hwndFrom, v->iItem, now == 2, s_launch.List, s_launch.Index);
        return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

int OpenMouseLaunch(HWND owner, int list, int index) {
  // RunDialog gives 1 only after OK; Cancel gives 0, and a failure value is not 1 either.
  return RunDialog(IDD_MOUSE_LAUNCH, owner, MouseLaunchDlgProc, MAKELPARAM(list, index)) == 1;
}
