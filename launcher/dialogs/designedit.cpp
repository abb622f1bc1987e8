/*
 * Implements a colour editor for one DesignColors record, plus the modal tab and button design
 * dialogs built on it. DesignColorsEditorProc subclasses six colour buttons and five preset
 * combos, one row per colour field. It loads the record into the controls through WMA_LOADDESIGN
 * and writes them back on a WM_COMMAND IDOK. The owner forwards its messages to the editor, clears
 * Changed after each user edit, and decides when to store. DesignDlgProc edits a heap-held working
 * copy of one design set of a page, repaints a preview from the controls on every paint, and
 * copies the result into the page only on OK.
 */
#include "dialogs/designedit.h"

#include <commctrl.h>
#include <prsht.h>

#include "core/ticker.h"
#include "core/winhelpers.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/options.h"
#include "render/draw.h"
#include "render/icons.h"
#include "render/layout.h"
#include "resources/resource.h"
#include "state.h"

// The ids 1293-1304 run without a gap, which lets designpages.cpp enable and disable this block as
// one range. Ids 1312 and 1315 have no name here but are switched together with the shadow width
// and alpha controls.
enum {
  IDC_BG_COMBO = 1293, IDC_BG1 = 1294, IDC_BG2 = 1295, IDC_BG_SWAP = 1296,
  IDC_GRADIENT = 1297, IDC_SOLID = 1298,
  IDC_FRAME1_COMBO = 1299, IDC_FRAME2_COMBO = 1300, IDC_FRAME1 = 1301, IDC_FRAME2 = 1302, IDC_FRAME_SWAP = 1303,
  IDC_AUTO_FRAME = 1304,
  IDC_TEXT1_COMBO = 1305, IDC_TEXT2_COMBO = 1306, IDC_TEXT1 = 1307, IDC_TEXT2 = 1308, IDC_TEXT_SWAP = 1309,
  IDC_TEXT_LABEL = 1310, IDC_SHADOW = 1311, IDC_SHADOW_WIDTH = 1313, IDC_SHADOW_WIDTH_SPIN = 1314,
  IDC_SHADOW_ALPHA = 1316, IDC_SHADOW_ALPHA_SPIN = 1317,
  IDC_PATTERN = 1381, IDC_PATTERN_SPIN = 1382, IDC_GRADIENT_LIST = 1383, IDC_PREVIEW = 1384, IDC_HELP_BUTTON = 9,
};

enum { IDS_SHADOW_NONE = 625, IDS_TAB_DESIGN = 306, IDS_BUTTON_DESIGN = 307, IDS_PREVIEW = 338 };

// One colour row: the button that shows a colour, the combo of preset pairs that matches it, and
// the swap button it shares with its partner row.
struct ColorRow {
  int Button, Combo, Swap;
};
// The row order is the order RowField uses. Rows are paired (0-1 text, 2-3 frame, 4-5 background)
// and each pair shares a swap button. Rows 0-3 each own a combo, but rows 4 and 5 share the
// background combo, which shows both colours. That is why the editor keeps six button records but
// only five combo records, with Combos[4] belonging to the background.
static const ColorRow kRows[6] = {
    {IDC_TEXT1, IDC_TEXT1_COMBO, IDC_TEXT_SWAP},   {IDC_TEXT2, IDC_TEXT2_COMBO, IDC_TEXT_SWAP},
    {IDC_FRAME1, IDC_FRAME1_COMBO, IDC_FRAME_SWAP}, {IDC_FRAME2, IDC_FRAME2_COMBO, IDC_FRAME_SWAP},
    {IDC_BG1, IDC_BG_COMBO, IDC_BG_SWAP},           {IDC_BG2, IDC_BG_COMBO, IDC_BG_SWAP},
};

// Maps a row index to its DesignColors field. Every index other than 0-4 falls through to BG2, so
// row 5 and any stray index land there.
static COLORREF* RowField(DesignColors* d, int row) {
  switch (row) {
    case 0: return &d->TextClr1;
    case 1: return &d->TextClr2;
    case 2: return &d->Frame1;
    case 3: return &d->Frame2;
    case 4: return &d->BG1;
  }
  return &d->BG2;
}

// Items 0-3 give codes 1-4 and items 4-7 give the same codes with bit 0x10 set. For example, item
// 5 gives (5 - 3) | 0x10 = 0x12. Any other item, including LB_ERR (-1) from a list with no
// selection, gives code 1.
UINT GradientCodeOfItem(int item) {
  if (item < 0 || item > 7) return 1;
  return item < 4 ? (UINT)item + 1 : (UINT)(item - 3) | 0x10;
}

// The inverse of GradientCodeOfItem. It takes the low nibble, adds 4 when bit 0x10 is set, and
// subtracts 1, so 0x12 gives 2 + 4 - 1 = 5. A low nibble of 0 or above 4 gives item 0.
int GradientItemOfFlag(UINT flag) {
  int item = (int)(flag & 0xF) + (int)((flag >> 4) & 1) * 4 - 1;
  return (flag & 0xF) >= 1 && (flag & 0xF) <= 4 ? item : 0;
}

// Bits above the low five, such as the solid bit 0x40 and the shadow bits 0x100-0x400, pass
// through unchanged.
UINT ReplaceGradientCode(UINT flag, UINT code) { return (flag & ~0x1Fu) | (code & 0x1F); }

// Alpha is rounded up to a percent and then inverted, so opaque 255 shows 0 and 0 shows 100. For
// example, alpha 128 gives (12800 + 254) / 255 = 51, shown as 49.
int ShadowPercentOfAlpha(int alpha) {
  if (alpha < 0) alpha = 0;
  if (alpha > 255) alpha = 255;
  return 100 - (alpha * 100 + 254) / 255;
}

// Rounds down the other way: 49 gives (25500 - 12495) / 100 = 130. A round trip from 128 therefore
// ends at 130.
int ShadowAlphaOfPercent(int percent) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  return (25500 - 255 * percent) / 100;
}

// Rows are scanned in order and the first match wins. A combo id maps to itself, which is how
// WM_DRAWITEM recognises the colour combos.
int FindColorRowCombo(int id) {
  for (const ColorRow& r : kRows)
    if (r.Button == id || r.Combo == id || r.Swap == id) return r.Combo;
  return -1;
}

// Samples the dialog pixel one pixel left of the control at its vertical middle, with the offsets
// taken between the two window rectangles. It then fills the control's client area with that
// colour, so the preview sits on what surrounds it. Button face colour is used when no DC is
// available or the pixel cannot be read.
void FillWithBackdropColor(HWND dialog, HWND control, HDC dc) {
  RECT d, c;
  GetWindowRect(dialog, &d);
  GetWindowRect(control, &c);
  HDC source = GetDC(dialog);
  COLORREF color = source ? GetPixel(source, c.left - d.left - 1, (c.top + c.bottom) / 2 - d.top) : CLR_INVALID;
  if (source) ReleaseDC(dialog, source);
  if (color == CLR_INVALID) color = GetSysColor(COLOR_BTNFACE);
  RECT r;
  GetClientRect(control, &r);
  HBRUSH brush = CreateSolidBrush(color);
  if (brush) {
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
}

// --- the colour editor ----------------------------------------------------------------------

static HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
// These thin wrappers talk to the subclassed controls through their private messages; see
// colorctl.h for the message meanings.
static COLORREF GetColor(HWND dialog, int id) { return (COLORREF)SendDlgItemMessageW(dialog, id, WMA_GETCOLOR, 0, 0); }
static void SetColor(HWND dialog, int id, COLORREF c) { SendDlgItemMessageW(dialog, id, WMA_SETCOLOR, 0, (LPARAM)c); }
static void SelectPair(HWND dialog, int combo, COLORREF a, COLORREF b) {
  SendDlgItemMessageW(dialog, combo, WMA_SELECTCOLORS, (WPARAM)a, (LPARAM)b);
}
// Reads a signed number and returns fallback when the field is empty or not a number.
static int ReadInt(HWND dialog, int id, int fallback) {
  BOOL ok = FALSE;
  int v = (int)GetDlgItemInt(dialog, id, &ok, TRUE);
  return ok ? v : fallback;
}
static int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Replaces an out-of-range value by the nearer bound; returns the value (the
// lower bound for an empty field, which is left as it is while typing).
static int ClampEdit(HWND dialog, int id, int lo, int hi) {
  BOOL ok = FALSE;
  int v = (int)GetDlgItemInt(dialog, id, &ok, TRUE);
  if (!ok) return lo;
  int c = Clamp(v, lo, hi);
  // Writing the clamped value back raises a fresh EN_CHANGE. That second pass finds the value in
  // range and stops here.
  if (c != v) SetDlgItemInt(dialog, id, (UINT)c, TRUE);
  return c;
}

// The text colours count only while a caption is drawn: a caption mode is
// chosen and the skin does not suppress it.
static void EnableTextControls(HWND dialog) {
  // Skin flag 0x2 suppresses the caption. 0x100C is the union of the three caption-mode bits that
  // the Design 1 page writes.
  int text = !(g_App.Skin.Flags & 0x2) && (g_App.Settings.DispOption & 0x100C);
  // The second text colour and the shadow controls also need a shadow chosen; row 0 of the shadow
  // combo means none.
  int shadow = text && SendDlgItemMessageW(dialog, IDC_SHADOW, CB_GETCURSEL, 0, 0) > 0;
  for (int id : {IDC_TEXT1_COMBO, IDC_TEXT1, IDC_TEXT_LABEL, IDC_SHADOW})
    if (HWND w = Item(dialog, id)) EnableWindow(w, text);
  for (int id : {(int)IDC_TEXT2_COMBO, (int)IDC_TEXT2, (int)IDC_TEXT_SWAP, 1312, 1313, 1314, 1315, 1316, 1317})
    if (HWND w = Item(dialog, id)) EnableWindow(w, shadow);
}

// Called for either radio. It reads the current radio state instead of the id, so it also serves
// as a plain refresh. The second background colour, its swap button and the gradient list only
// mean something for a gradient. Switching the background combo's mode and reselecting the pair
// makes the combo match presets again under the new rule, since single mode compares only the
// first colour.
static void OnGradientRadio(HWND dialog, DesignEditorState* s) {
  int gradient = IsDlgButtonChecked(dialog, IDC_GRADIENT) == BST_CHECKED;
  if (HWND w = Item(dialog, IDC_BG2)) EnableWindow(w, gradient);
  if (HWND w = Item(dialog, IDC_BG_SWAP)) EnableWindow(w, gradient);
  if (HWND w = Item(dialog, IDC_GRADIENT_LIST)) ShowWindow(w, gradient ? SW_SHOWNA : SW_HIDE);
  if (s->Combos[4]) {
    s->Combos[4]->Single = !gradient;
    SelectPair(dialog, IDC_BG_COMBO, GetColor(dialog, IDC_BG1), GetColor(dialog, IDC_BG2));
  }
  for (int id : {IDC_BG_COMBO, IDC_BG2})
    if (HWND w = Item(dialog, id)) InvalidateRect(w, nullptr, TRUE);
}

// Loading stays set while the radio and shadow commands below are sent, so the WM_COMMAND handler
// does not count them as user changes. Changed is cleared at the end for the same reason.
static void LoadDesign(HWND dialog, DesignEditorState* s) {
  DesignColors* d = s->Edited;
  if (!d) return;
  s->Loading = 1;
  for (int r = 0; r < 6; r++)
    if (s->Buttons[r]) SetColor(dialog, kRows[r].Button, *RowField(d, r));
  // Rows 0-3 hold one colour each, so their combos run in single mode and get the colour twice.
  for (int r = 0; r < 4; r++)
    if (s->Combos[r]) {
      s->Combos[r]->Single = 1;
      SelectPair(dialog, kRows[r].Combo, *RowField(d, r), *RowField(d, r));
    }
  // The background combo's single or gradient mode is set later, when the radio command below
  // reaches OnGradientRadio, which reselects the pair using the buttons filled above.
  if (s->Combos[4]) SelectPair(dialog, IDC_BG_COMBO, d->BG1, d->BG2);
  int solid = (d->Flag & 0x40) != 0;
  if (Item(dialog, IDC_GRADIENT)) {
    CheckRadioButton(dialog, IDC_GRADIENT, IDC_SOLID, solid ? IDC_SOLID : IDC_GRADIENT);
    SendMessageW(dialog, WM_COMMAND, solid ? IDC_SOLID : IDC_GRADIENT, 0);
  }
  // Only one shadow bit is expected. If several are set, the first in the order 0x100, 0x200,
  // 0x400 decides the row.
  int shadow = (d->Flag & 0x100) ? 1 : (d->Flag & 0x200) ? 2 : (d->Flag & 0x400) ? 3 : 0;
  if (Item(dialog, IDC_SHADOW)) {
    SendDlgItemMessageW(dialog, IDC_SHADOW, CB_SETCURSEL, (WPARAM)shadow, 0);
    // This selection change runs EnableTextControls through the owner's procedure.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SHADOW, CBN_SELCHANGE), (LPARAM)Item(dialog, IDC_SHADOW));
  }
  if (Item(dialog, IDC_SHADOW_WIDTH)) SetDlgItemInt(dialog, IDC_SHADOW_WIDTH, (UINT)d->ShadowWidth, TRUE);
  if (Item(dialog, IDC_SHADOW_ALPHA))
    SetDlgItemInt(dialog, IDC_SHADOW_ALPHA, (UINT)ShadowPercentOfAlpha(d->ShadowAlpha), TRUE);
  s->Loading = 0;
  s->Changed = 0;
}

// The reverse of LoadDesign. Each field is written only when its control exists, so a dialog
// template without a control leaves that part of the record as it was.
static void StoreControls(HWND dialog, DesignEditorState* s) {
  DesignColors* d = s->Edited;
  if (!d) return;
  for (int r = 0; r < 6; r++)
    if (s->Buttons[r]) *RowField(d, r) = GetColor(dialog, kRows[r].Button);
  if (Item(dialog, IDC_SOLID)) {
    if (IsDlgButtonChecked(dialog, IDC_SOLID) == BST_CHECKED) {
      d->Flag |= 0x40;
      // A solid background stores its single colour in both background fields.
      d->BG2 = d->BG1;
    } else {
      d->Flag &= ~0x40u;
    }
  }
  if (Item(dialog, IDC_SHADOW)) {
    static const UINT kShadowBits[4] = {0, 0x100, 0x200, 0x400};
    int sel = (int)SendDlgItemMessageW(dialog, IDC_SHADOW, CB_GETCURSEL, 0, 0);
    // With no selection (CB_ERR, -1) the shadow bits are cleared.
    d->Flag = (d->Flag & ~0x700u) | kShadowBits[sel >= 0 && sel < 4 ? sel : 0];
  }
  // An empty width stores 1. An empty transparency stores percent 0, which becomes alpha 255.
  if (Item(dialog, IDC_SHADOW_WIDTH)) d->ShadowWidth = ClampEdit(dialog, IDC_SHADOW_WIDTH, 1, 100);
  if (Item(dialog, IDC_SHADOW_ALPHA)) d->ShadowAlpha = ShadowAlphaOfPercent(ClampEdit(dialog, IDC_SHADOW_ALPHA, 0, 100));
}

// Exchanges the colours of two rows. The background pair shares one combo, so it gets the swapped
// pair. The other pairs have a combo per row, and each combo gets its new colour in single form.
static void SwapRows(HWND dialog, int a, int b) {
  COLORREF ca = GetColor(dialog, kRows[a].Button), cb = GetColor(dialog, kRows[b].Button);
  SetColor(dialog, kRows[a].Button, cb);
  SetColor(dialog, kRows[b].Button, ca);
  if (kRows[a].Combo == kRows[b].Combo) {
    SelectPair(dialog, kRows[a].Combo, cb, ca);
  } else {
    SelectPair(dialog, kRows[a].Combo, cb, cb);
    SelectPair(dialog, kRows[b].Combo, ca, ca);
  }
}

// Returns 1 for every notification it acts on. The caller then marks a user change and tells the
// property sheet.
static int HandleCommand(HWND dialog, DesignEditorState* s, int id, int code) {
  switch (id) {
    case IDC_BG1: case IDC_BG2: case IDC_FRAME1: case IDC_FRAME2: case IDC_TEXT1: case IDC_TEXT2: {
      // A click notification from a colour button. The matching combo is reselected to the
      // button's current colour, keeping the other background colour when one of the background
      // buttons was clicked.
      if (code != STN_CLICKED) return 0;
      COLORREF c = GetColor(dialog, id);
      if (id == IDC_BG1) SelectPair(dialog, IDC_BG_COMBO, c, GetColor(dialog, IDC_BG2));
      else if (id == IDC_BG2) SelectPair(dialog, IDC_BG_COMBO, GetColor(dialog, IDC_BG1), c);
      else SelectPair(dialog, FindColorRowCombo(id), c, c);
      return 1;
    }
    case IDC_BG_COMBO: case IDC_FRAME1_COMBO: case IDC_FRAME2_COMBO: case IDC_TEXT1_COMBO: case IDC_TEXT2_COMBO: {
      if (code != CBN_SELCHANGE) return 0;
      HWND combo = Item(dialog, id);
      int sel = (int)SendMessageW(combo, CB_GETCURSEL, 0, 0);
      const ColorPair* p = (const ColorPair*)SendMessageW(combo, CB_GETITEMDATA, (WPARAM)sel, 0);
      // CB_GETITEMDATA returns CB_ERR when the index is bad, so that value is rejected as well as
      // a null pointer.
      if (sel < 0 || !p || p == (const ColorPair*)CB_ERR) return 1;
      int row = 0;
      while (kRows[row].Combo != id) row++;
      SetColor(dialog, kRows[row].Button, p->First);
      if (id == IDC_BG_COMBO) {
        // In solid mode BG2 keeps its value, and StoreControls copies BG1 over it anyway.
        if (IsDlgButtonChecked(dialog, IDC_SOLID) != BST_CHECKED) SetColor(dialog, IDC_BG2, p->Second);
        // Runs the auto-frame case so the frame colours follow the new background when that box is
        // checked.
        SendMessageW(dialog, WM_COMMAND, IDC_AUTO_FRAME, 0);
      }
      return 1;
    }
    case IDC_TEXT_SWAP: SwapRows(dialog, 0, 1); return 1;
    case IDC_FRAME_SWAP: SwapRows(dialog, 2, 3); return 1;
    case IDC_BG_SWAP: SwapRows(dialog, 4, 5); return 1;
    case IDC_GRADIENT: case IDC_SOLID: OnGradientRadio(dialog, s); return 1;
    case IDC_AUTO_FRAME:
      // With the box checked, frame 1 takes the first background colour and frame 2 becomes black
      // (0). Unchecking changes nothing.
      if (IsDlgButtonChecked(dialog, IDC_AUTO_FRAME) == BST_CHECKED) {
        COLORREF bg = GetColor(dialog, IDC_BG1);
        SelectPair(dialog, IDC_FRAME1_COMBO, bg, bg);
        SelectPair(dialog, IDC_FRAME2_COMBO, 0, 0);
        SetColor(dialog, IDC_FRAME1, bg);
        SetColor(dialog, IDC_FRAME2, 0);
      }
      return 1;
    case IDC_SHADOW:
      if (code != CBN_SELCHANGE) return 0;
      EnableTextControls(dialog);
      return 1;
    case IDC_SHADOW_WIDTH: case IDC_SHADOW_ALPHA:
      if (code != EN_CHANGE) return 0;
      // The range check applies only while the dialog is visible. Values set during setup, while
      // the dialog is still hidden, are not rewritten.
      if (IsWindowVisible(dialog)) {
        if (id == IDC_SHADOW_WIDTH) ClampEdit(dialog, id, 1, 100);
        else ClampEdit(dialog, id, 0, 100);
      }
      return 1;
  }
  return 0;
}

// The swap icon is 16 pixels scaled to the dialog's DPI. LR_SHARED makes the system own the icon,
// so it is not destroyed here.
static HICON LoadSwapIcon(HWND dialog) {
  int dpi = GetWindowDpi(dialog, nullptr);
  int size = ScaleForDpi(16, dpi);
  HINSTANCE self = g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr);
  return (HICON)LoadImageW(self, MAKEINTRESOURCEW(IDI_SWAP), IMAGE_ICON, size, size, LR_SHARED);
}

// A null state makes every message unhandled.
INT_PTR DesignColorsEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, DesignEditorState* s) {
  if (!s) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      // The editor keeps a pointer to the caller's record, not a copy. It stays valid until
      // WM_DESTROY clears it.
      s->Edited = (DesignColors*)lParam;
      for (int r = 0; r < 6; r++)
        if (!InitSubclassedControl(dialog, kRows[r].Button, ColorButtonProc, (void**)&s->Buttons[r], 0)) s->Failed = 1;
      for (int r = 0; r < 5; r++)
        if (!InitSubclassedControl(dialog, kRows[r].Combo, ColorComboProc, (void**)&s->Combos[r], 0)) s->Failed = 1;
      if (s->Failed) return FALSE;
      if (HWND shadow = Item(dialog, IDC_SHADOW)) {
        for (int i = 0; i < 4; i++) {
          wchar_t text[64] = L"";
          // Four consecutive strings from IDS_SHADOW_NONE fill the shadow rows 0-3 in bit order.
          LoadStoreString(IDS_SHADOW_NONE + i, text, 64);
          SendMessageW(shadow, CB_ADDSTRING, 0, (LPARAM)text);
        }
      }
      if (Item(dialog, IDC_SHADOW_WIDTH)) SetEditRange(dialog, IDC_SHADOW_WIDTH, IDC_SHADOW_WIDTH_SPIN, 100, 1);
      if (Item(dialog, IDC_SHADOW_ALPHA)) SetEditRange(dialog, IDC_SHADOW_ALPHA, IDC_SHADOW_ALPHA_SPIN, 100, 0);
      HICON swap = LoadSwapIcon(dialog);
      for (int id : {IDC_TEXT_SWAP, IDC_FRAME_SWAP, IDC_BG_SWAP})
        if (HWND w = Item(dialog, id)) SendMessageW(w, BM_SETIMAGE, IMAGE_ICON, (LPARAM)swap);
      // Sent to the dialog rather than calling LoadDesign directly. An owner that handles
      // WMA_LOADDESIGN (the Design 1 page) refreshes its own fields and then forwards it back
      // here.
      SendMessageW(dialog, WMA_LOADDESIGN, 0, 0);
      return TRUE;
    }
    case WMA_LOADDESIGN:
      LoadDesign(dialog, s);
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      // Stores the controls but reports the message as unhandled, so the owner still runs its own
      // OK handling.
      if (id == IDOK) {
        StoreControls(dialog, s);
        return FALSE;
      }
      // Commands whose id is not a control on this template, such as ones aimed at another
      // dialog's layout, are ignored.
      if (!Item(dialog, id)) return FALSE;
      if (!HandleCommand(dialog, s, id, code)) return FALSE;
      if (!s->Loading) {
        s->Changed = 1;
        // Only a page tells its sheet; a design dialog's owner is the sheet too.
        if (GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD) SendMessageW(GetParent(dialog), PSM_CHANGED, (WPARAM)dialog, 0);
      }
      return TRUE;
    }
    case WM_DRAWITEM: {
      const DRAWITEMSTRUCT* d = (const DRAWITEMSTRUCT*)lParam;
      // Only owner-drawn colour combos are drawn here. FindColorRowCombo returns the id itself
      // only for a combo id.
      if (d->CtlType != ODT_COMBOBOX || FindColorRowCombo((int)d->CtlID) != (int)d->CtlID) return FALSE;
      // The selection field is drawn by the combo's WMA_DRAWCOMBOEDIT; list items go back to the
      // combo as WM_DRAWITEM.
      if (d->itemState & ODS_COMBOBOXEDIT) SendMessageW(d->hwndItem, WMA_DRAWCOMBOEDIT, 0, lParam);
      else SendMessageW(d->hwndItem, WM_DRAWITEM, wParam, lParam);
      return TRUE;
    }
    // The DPI notice is passed on to each of the five colour combos.
    case WMA_DPIREFRESH:
      for (int r = 0; r < 5; r++)
        if (HWND w = Item(dialog, kRows[r].Combo)) SendMessageW(w, WMA_DPIREFRESH, wParam, lParam);
      return TRUE;
    case WM_DESTROY:
      // With Edited cleared, a later WMA_LOADDESIGN or IDOK does nothing.
      s->Edited = nullptr;
      return FALSE;
  }
  return FALSE;
}

// --- the design dialogs --------------------------------------------------------------------

struct DesignDialogState {
  // The editor edits Working, not the page. Cancel therefore leaves the page untouched, and
  // StoreDesign copies Working back only on OK.
  DesignEditorState Editor;
  DesignEditRequest* Request;
  DesignColors Working;
  // Only button designs load this icon, for the preview; it is destroyed on WM_DESTROY.
  HICON Icon;
  int Count;  // the skin's design columns for this kind
};

// Types from PD_BUTTONN on are button designs; types before it are tab designs.
static int IsButtonType(int type) { return type >= PD_BUTTONN; }

// The eight gradient items are laid out in a grid of four columns by two rows. This runs again
// after a DPI change because the client size changes.
static void LayoutGradientList(HWND dialog) {
  HWND list = Item(dialog, IDC_GRADIENT_LIST);
  if (!list) return;
  RECT r;
  GetClientRect(list, &r);
  SendMessageW(list, LB_SETCOLUMNWIDTH, (WPARAM)((r.right - r.left) / 4), 0);
  SendMessageW(list, LB_SETITEMHEIGHT, 0, (LPARAM)((r.bottom - r.top) / 2));
}

// The preview rectangle of a design of size w x h (scaled) in a control.
static RECT PreviewRect(const RECT& client, int w, int h, int button, int centredRule) {
  RECT r;
  int cw = client.right - client.left, ch = client.bottom - client.top;
  if (!centredRule) {
    r.left = (cw - w) / 2;
    r.right = r.left + w - 1;
    if (h <= ch) {
      r.top = (ch - h) / 2;
      r.bottom = r.top + h - 1;
    } else {
      r.top = 1;
      r.bottom = ch - 1;
    }
    return r;
  }
  if (cw < w) {
    r.left = 1;
    r.right = cw - 1;
  } else {
    r.left = (cw - w - 1) / 2;
    r.right = r.left + w - (button ? 1 : 0);
  }
  if (ch < h) {
    r.top = 1;
    r.bottom = ch - 1;
  } else {
    r.top = (ch - h - 1) / 2;
    r.bottom = r.top + h - (button ? 1 : 0);
  }
  return r;
}

// The size comes from the current view-mode design, scaled to the control's DPI; in the dialog
// (pagesRule 0) buttons are drawn one pixel smaller. Halftone stretching is used while the scaled
// parts are drawn and the old mode is restored afterwards. A tab gets its face and the page name.
// A button gets its face, the icon, and then the text at the point DrawButtonIcon reports; type -
// PD_BUTTONN converts the type to its 0-2 button state.
static void DrawPreview(HWND control, HDC dc, const DesignColors* design, const PageInfo* page, HICON icon, int type,
                        int pagesRule) {
  int dpi = GetWindowDpi(control, nullptr);
  const ViewModeDesign* v = CurrentViewDesign();
  int button = IsButtonType(type);
  int w = button ? ScaleForDpi(v->ButtonSizeX, dpi) - (pagesRule ? 0 : 1) : ScaleForDpi(v->TabSizeX, dpi);
  int h = button ? ScaleForDpi(v->ButtonSizeY, dpi) - (pagesRule ? 0 : 1) : ScaleForDpi(v->TabSizeY, dpi);
  RECT client;
  GetClientRect(control, &client);
  RECT r = PreviewRect(client, w, h, button, pagesRule);
  int oldMode = SetStretchBltMode(dc, HALFTONE);
  if (!button) {
    DrawPartFace(dc, r, 0, design, type);
    DrawTabText(dc, r, page && page->Name ? page->Name : L"", design, type);
  } else {
    DrawPartFace(dc, r, 1, design, type - PD_BUTTONN);
    POINT at = {};
    DrawButtonIcon(dc, r, &at, icon, type - PD_BUTTONN, nullptr, dpi);
    wchar_t text[64] = L"Preview";
    LoadStoreString(IDS_PREVIEW, text, 64);
    DrawButtonText(dc, r, at, text, design, type - PD_BUTTONN, dpi);
  }
  SetStretchBltMode(dc, oldMode);
}

// Draws the design the page already stores, not a working copy, using the centred rule.
void DrawPagePreview(HWND control, HDC dc, const PageInfo* page, HICON icon, int type) {
  if (!page || type < 0 || type >= PD_COUNT) return;
  DrawPreview(control, dc, &page->Design.Sets[type], page, icon, type, 1);
}

static void ShowDesignHelp() {
  ShowHelpTopic(g_App.SkinName[0] ? L"dlgDesignModern.htm" : L"dlgDesignClassic.htm");
}

// Background changes also repaint the gradient list, because its items are drawn with both
// background colours.
static void RepaintPreview(HWND dialog, int withList) {
  if (HWND w = Item(dialog, IDC_PREVIEW)) InvalidateRect(w, nullptr, TRUE);
  if (withList)
    if (HWND w = Item(dialog, IDC_GRADIENT_LIST)) InvalidateRect(w, nullptr, TRUE);
}

// The title, the working copy and the editor come first. If the editor could not take its
// controls, setup stops there and the caller ends the dialog.
static void InitDesignDialog(HWND dialog, DesignDialogState* s) {
  int type = s->Request->Type;
  wchar_t title[128] = L"";
  LoadStoreString(IsButtonType(type) ? IDS_BUTTON_DESIGN : IDS_TAB_DESIGN, title, 128);
  SetWindowTextW(dialog, title);
  s->Working = s->Request->Page->Design.Sets[type];
  DesignColorsEditorProc(dialog, WM_INITDIALOG, 0, (LPARAM)&s->Working, &s->Editor);
  if (s->Editor.Failed) return;
  if (IsButtonType(type)) {
    wchar_t shell32[MAX_PATH];
    // The buffer keeps 12 characters free for the backslash and file name that follow.
    // GetSystemDirectoryW returns the size it needs when the buffer is too small, so only a result
    // below the limit is used.
    UINT n = GetSystemDirectoryW(shell32, MAX_PATH - 12);
    if (n && n < MAX_PATH - 12) {
      lstrcatW(shell32, L"\\shell32.dll");
      s->Icon = LoadIconFromModule(shell32, 0, CurrentViewDesign()->IconSizeGet);
    }
  }
  // The skin counts patterns separately for tabs (index 0) and buttons (index 1). A count below 1
  // is raised to 1, which also makes the pattern field read-only.
  s->Count = g_App.Skin.DesignCount[IsButtonType(type) ? 1 : 0];
  if (s->Count < 1) s->Count = 1;
  if (Item(dialog, IDC_PATTERN)) {
    SetEditRange(dialog, IDC_PATTERN, IDC_PATTERN_SPIN, s->Count, 1);
    // Pattern is zero-based but shown one-based; stored pattern 2 shows as 3.
    SetDlgItemInt(dialog, IDC_PATTERN, (UINT)(Clamp(s->Working.Pattern, 0, s->Count - 1) + 1), TRUE);
    EnableWindow(Item(dialog, IDC_PATTERN), s->Count > 1);
    EnableWindow(Item(dialog, IDC_PATTERN_SPIN), s->Count > 1);
  }
  if (HWND list = Item(dialog, IDC_GRADIENT_LIST)) {
    LayoutGradientList(dialog);
    // The eight items are empty owner-drawn entries painted in WM_DRAWITEM.
    for (int i = 0; i < 8; i++) SendMessageW(list, LB_ADDSTRING, 0, 0);
    SendMessageW(list, LB_SETCURSEL, (WPARAM)GradientItemOfFlag(s->Working.Flag), 0);
  }
  if (Item(dialog, IDC_GRADIENT) && !(s->Working.Flag & 0x40)) CheckDlgButton(dialog, IDC_GRADIENT, BST_CHECKED);
  // The posted command is handled after WM_INITDIALOG returns. It refreshes the radio-dependent
  // enabling, and through the editor's Changed flag it repaints the preview and the list.
  PostMessageW(dialog, WM_COMMAND, IDC_SOLID, 0);
}

// The gradient code the working copy gets when it is stored or previewed.
static UINT WorkingGradient(HWND dialog, const DesignColors& d) {
  if (HWND list = Item(dialog, IDC_GRADIENT_LIST))
    return GradientCodeOfItem((int)SendMessageW(list, LB_GETCURSEL, 0, 0));
  // Without the list the code is kept; a design without one gets the first.
  return (d.Flag & 0xF) ? (d.Flag & 0x1F) : 1;
}

static void StoreDesign(HWND dialog, DesignDialogState* s) {
  s->Working.Flag = ReplaceGradientCode(s->Working.Flag, WorkingGradient(dialog, s->Working));
  PageDesign& pd = s->Request->Page->Design;
  int type = s->Request->Type;
  pd.Sets[type] = s->Working;
  int first = IsButtonType(type) ? PD_BUTTONN : PD_TABN;
  // The pattern is shared: it is written to all three states of the same kind, tabs 0-2 or buttons
  // 3-5.
  for (int i = first; i < first + 3; i++) pd.Sets[i].Pattern = s->Working.Pattern;
}

INT_PTR CALLBACK DesignDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackOpenDialog(dialog, message);
  // The state is null before WM_INITDIALOG and after WM_NCDESTROY, and stays null when setup
  // bailed out early.
  DesignDialogState* s = (DesignDialogState*)GetWindowLongPtrW(dialog, DWLP_USER);
  switch (message) {
    case WM_INITDIALOG: {
      DesignEditRequest* request = (DesignEditRequest*)lParam;
      if (!request || !request->Page || request->Type < 0 || request->Type >= PD_COUNT) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      s = (DesignDialogState*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DesignDialogState));
      if (!s) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      s->Request = request;
      SetWindowLongPtrW(dialog, DWLP_USER, (LONG_PTR)s);
      InitDesignDialog(dialog, s);
      // The state allocated above is freed on WM_NCDESTROY even when the dialog ends here.
      if (s->Editor.Failed) EndDialog(dialog, 0);
      return TRUE;
    }
    case WM_COMMAND: {
      if (!s) {
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
        return FALSE;
      }
      int id = LOWORD(wParam), code = HIWORD(wParam);
      // OK, Cancel and Help pass through even if the template lacks a control with that id.
      if (id != IDCANCEL && id != IDOK && id != IDC_HELP_BUTTON && !Item(dialog, id)) return FALSE;
      // The editor sees the command first. For IDOK this fills Working from the controls before
      // StoreDesign copies it into the page.
      DesignColorsEditorProc(dialog, message, wParam, lParam, &s->Editor);
      switch (id) {
        case IDOK:
          StoreDesign(dialog, s);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case IDC_HELP_BUTTON:
          ShowDesignHelp();
          return TRUE;
        case IDC_PATTERN:
          // Only while visible, so values set during setup are not treated as edits. An empty or
          // non-numeric field reads as 1.
          if (code == EN_CHANGE && IsWindowVisible(dialog)) {
            int v = ReadInt(dialog, IDC_PATTERN, 1), c = Clamp(v, 1, s->Count);
            if (c != v) SetDlgItemInt(dialog, IDC_PATTERN, (UINT)c, TRUE);
            s->Working.Pattern = c - 1;
            RepaintPreview(dialog, 0);
          }
          return TRUE;
        case IDC_GRADIENT_LIST:
          if (code == LBN_SELCHANGE) RepaintPreview(dialog, 0);
          return TRUE;
      }
      // The editor marks real user edits. Background edits also repaint the gradient list.
      if (s->Editor.Changed) {
        s->Editor.Changed = 0;
        int bg = id == IDC_BG_COMBO || id == IDC_BG1 || id == IDC_BG2 || id == IDC_BG_SWAP || id == IDC_GRADIENT ||
                 id == IDC_SOLID;
        RepaintPreview(dialog, bg);
      }
      return TRUE;
    }
    case WM_DRAWITEM: {
      const DRAWITEMSTRUCT* d = (const DRAWITEMSTRUCT*)lParam;
      if (d->CtlID != IDC_GRADIENT_LIST) break;
      // itemID is -1 when the list has no items but still draws focus.
      if (d->itemID == (UINT)-1) return TRUE;
      FillRect(d->hDC, &d->rcItem, GetSysColorBrush(COLOR_WINDOW));
      RECT r = {d->rcItem.left + 1, d->rcItem.top + 1, d->rcItem.right - 2, d->rcItem.bottom - 2};
      DrawFrameEdges(d->hDC, r, GetColor(dialog, IDC_BG1), GetColor(dialog, IDC_BG2), GradientCodeOfItem((int)d->itemID));
      // A selected or hot item is outlined with a black three-pixel pen drawn inside the
      // rectangle, with a null brush so the swatch stays visible.
      if (d->itemState & (ODS_SELECTED | ODS_HOTLIGHT)) {
        HPEN pen = CreatePen(PS_INSIDEFRAME, 3, 0);
        HGDIOBJ oldPen = SelectObject(d->hDC, pen);
        HGDIOBJ oldBrush = SelectObject(d->hDC, GetStockObject(NULL_BRUSH));
        Rectangle(d->hDC, d->rcItem.left + 1, d->rcItem.top + 1, d->rcItem.right - 1, d->rcItem.bottom - 1);
        SelectObject(d->hDC, oldBrush);
        SelectObject(d->hDC, oldPen);
        DeleteObject(pen);
      }
      return TRUE;
    }
    // The preview is a static control, and this colour request comes with each of its paints.
    // Every paint fills the backdrop, copies the current gradient choice and the controls into
    // Working, and draws it. The preview therefore always shows the controls' state, even for
    // edits that set no Changed.
    case WM_CTLCOLORSTATIC: {
      HWND control = (HWND)lParam;
      if (!s || GetDlgCtrlID(control) != IDC_PREVIEW) break;
      HDC dc = (HDC)wParam;
      FillWithBackdropColor(dialog, control, dc);
      if (Item(dialog, IDC_GRADIENT_LIST))
        s->Working.Flag = ReplaceGradientCode(s->Working.Flag, WorkingGradient(dialog, s->Working));
      DesignColorsEditorProc(dialog, WM_COMMAND, IDOK, 0, &s->Editor);
      DrawPreview(control, dc, &s->Working, s->Request->Page, s->Icon, s->Request->Type, 0);
      // The null stock brush is returned as the control's background brush.
      return (INT_PTR)GetStockObject(NULL_BRUSH);
    }
    case WM_HELP:
      ShowDesignHelp();
      return TRUE;
    case WM_DPICHANGED:
      // The DPI notice reaches the combos through the editor. The list is laid out again, and
      // FALSE lets default processing go on.
      if (s) DesignColorsEditorProc(dialog, WMA_DPIREFRESH, wParam, lParam, &s->Editor);
      LayoutGradientList(dialog);
      return FALSE;
    case WM_DESTROY:
      if (s) {
        // The editor drops its pointer to Working before the state holding it is freed on
        // WM_NCDESTROY.
        DesignColorsEditorProc(dialog, message, wParam, lParam, &s->Editor);
        if (s->Icon) DestroyIcon(s->Icon);
      }
      return FALSE;
    case WM_NCDESTROY:
      if (s) HeapFree(GetProcessHeap(), 0, s);
      // Clearing the pointer makes any later message see no state.
      SetWindowLongPtrW(dialog, DWLP_USER, 0);
      return FALSE;
  }
  // Everything not fully handled here goes to the editor, including combo drawing that falls out
  // of WM_DRAWITEM and WMA_LOADDESIGN.
  return s ? DesignColorsEditorProc(dialog, message, wParam, lParam, &s->Editor) : FALSE;
}

int EditPageDesign(HWND owner, PageInfo* page, int type) {
  // The request lives on this stack frame, which outlasts the modal dialog.
  DesignEditRequest request = {page, type};
  int id = g_App.SkinName[0] ? IDD_DESIGN_SKIN : IDD_DESIGN_CLASSIC;
  // Only an ending value of 1 (OK) counts; Cancel and failed setup end with 0.
  return RunDialog(id, owner, DesignDlgProc, (LPARAM)&request) == 1;
}
