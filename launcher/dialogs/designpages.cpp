/*
 * Implements the Design 1 and Design 2 property pages and the Adjust Position dialog they open.
 * Each page edits the global settings and the current view mode's ViewModeDesign in place rather
 * than copies. Each change is pushed to the live launcher at once (SetLiveChange plus ApplyDesign
 * or RelayoutLauncher) and the sheet is told through PropSheet_Changed. Each window keeps heap
 * state in DWLP_USER, freed on WM_NCDESTROY. A Ready flag there keeps values the code writes into
 * controls from being taken as user edits. Design 1 also hosts the colour editor on the window
 * design, and Adjust Position edits one margin live, restoring it on Cancel.
 */
#include "dialogs/designpages.h"

#include <commctrl.h>
#include <prsht.h>
#include <stdio.h>
#include <wchar.h>

#include "core/menucmd.h"
#include "core/hookbind.h"
#include "core/winhelpers.h"
#include "dialogs/designedit.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/fontchooser.h"
#include "dialogs/options.h"
#include "render/draw.h"
#include "render/layout.h"
#include "render/paint.h"
#include "state.h"

// The five spin ids serve both pages and Adjust Position, where edit IDC_MARGIN_FIRST + i pairs
// with IDC_SPIN1 + i. Caption ids 1319-1323 and button-text ids 1339-1342 are contiguous because
// they are enabled in loops.
enum {
  IDC_SPIN1 = 1021, IDC_SPIN2 = 1022, IDC_SPIN3 = 1023, IDC_SPIN4 = 1024, IDC_SPIN5 = 1025,
  IDC_TITLE_HEIGHT = 1289, IDC_FRAME_WIDTH = 1290, IDC_ALPHA = 1291, IDC_ALPHA_INACTIVE = 1292,
  IDC_CAPTION_MODE = 1318, IDC_CAPTION_TEXT = 1319, IDC_CAPTION_CENTRED = 1320, IDC_MULTILINE = 1321,
  IDC_CAPTION_ADJUST = 1322, IDC_CAPTION_FONT = 1323,
  IDC_TAB_W = 1324, IDC_TAB_H = 1325, IDC_TAB_FIXED = 1326, IDC_TAB_MULTI = 1327, IDC_TAB_LEFT = 1328,
  IDC_TAB_ADJUST = 1329, IDC_TAB_FONT_A = 1330, IDC_TAB_FONT_B = 1331,
  IDC_BUTTON_W = 1332, IDC_BUTTON_H = 1333, IDC_ICON_SOURCE = 1334, IDC_ICON_SIZE = 1335, IDC_ICON_POS = 1336,
  IDC_ICON_ADJUST = 1337, IDC_SHOW_TEXT = 1338, IDC_SINGLE_LINE = 1339, IDC_BUTTON_LEFT = 1340,
  IDC_TEXT_ADJUST = 1341, IDC_BUTTON_FONT = 1342, IDC_SEPARATE = 1343, IDC_FILL = 1344,
  IDC_MARGIN_FIRST = 1389,
};

// Caption modes use four strings from 621 and fill styles two from 629.
enum { IDS_CAPTION_MODE_FIRST = 621, IDS_FILL_FIRST = 629, IDS_ICON_LEFT = 386, IDS_ICON_TOP = 387,
       IDS_ASK_JOIN_VIEWMODES = 683 };

// Row 0 means no caption. The three bits together make the 0x100C mask that is cleared before a
// row's bit is set.
static const UINT kCaptionModes[4] = {0, 0x4, 0x8, 0x1000};

// Maps alpha to one of 21 trackbar positions: 255 gives (5100 + 20) / 255 = 20, 128 gives 10, and
// 0 gives 0.
int AlphaTrackbarPosition(int alpha) {
  int p = (alpha * 20 + 20) / 255;
  return p < 0 ? 0 : p > 20 ? 20 : p;
}

// Positions below 2 are raised to 2, so the lowest alpha stored is 2 * 255 / 20 = 25. Position 10
// gives 127.
int AlphaOfTrackbarPosition(int position) {
  if (position < 2) position = 2;
  if (position > 20) position = 20;
  return position * 255 / 20;
}

// The first of the three mode bits set decides the row; none gives row 0.
int CaptionModeRow(UINT dispOption) {
  for (int i = 1; i < 4; i++)
    if (dispOption & kCaptionModes[i]) return i;
  return 0;
}

UINT CaptionModeBits(int row) { return row > 0 && row < 4 ? kCaptionModes[row] : 0; }

// Pages edit whichever view-mode design the Status bit currently selects.
static ViewModeDesign& Current() { return g_App.Design.ViewMode[g_App.Settings.Status & STATUS_VIEWMODE2]; }
static int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// An edit clamped to lo..hi in place; the value (lo for an empty field).
static int ClampedEdit(HWND page, int id, int lo, int hi) {
  BOOL ok = FALSE;
  int v = (int)GetDlgItemInt(page, id, &ok, TRUE);
  if (!ok) return lo;
  int c = Clamp(v, lo, hi);
  if (c != v) SetDlgItemInt(page, id, (UINT)c, TRUE);
  return c;
}

// The search window is relaid out only when its hook is set.
static void RelayoutLauncher() {
  ApplyDesign();
  if (g_MenuEntries.RelayoutSearchWindow) g_MenuEntries.RelayoutSearchWindow();
}

static void Changed(HWND page) { PropSheet_Changed(GetParent(page), page); }

// The page asks the sheet to keep the launcher shown beside it.
static void OpenPreview(HWND page, UINT bit) {
  SetLiveChange(bit);
  RequestLauncherPreview(GetParent(page));
}

// Loads count consecutive strings from first and adds each one, with the prefix in front, to the
// combo.
static void AddStrings(HWND page, int id, int first, int count, const wchar_t* prefix) {
  for (int i = 0; i < count; i++) {
    wchar_t text[128] = L"", shown[132];
    LoadStoreString(first + i, text, 128);
    swprintf(shown, 132, L"%ls%ls", prefix, text);
    SendDlgItemMessageW(page, id, CB_ADDSTRING, 0, (LPARAM)shown);
  }
}

static void AdjustMargin(HWND page, int margin) {
  // The rectangle is copied first because the dialog changes the margin live and restores it only
  // on Cancel.
  RECT before = Current().Margin[margin];
  // Kept with OK, a changed margin is something to apply.
  if (RunDialog(IDD_ADJUST_POSITION, GetParent(page), AdjustPositionDlgProc, margin) > 0 &&
      !EqualRect(&before, &Current().Margin[margin]))
    Changed(page);
}

// A chosen font changes the layout: the launcher follows at once.
static void ChooseFont(HWND page, int font, UINT liveBit) {
  // A cancelled font choice changes nothing and pushes nothing.
  if (!ChooseDesignFont(GetParent(page), font)) return;
  SetLiveChange(liveBit);
  RelayoutLauncher();
  Changed(page);
}

// --- Design 1 ---------------------------------------------------------------------------------

struct Design1State {
  // The colour editor of Design 1 edits g_App.Design.Window itself.
  DesignEditorState Editor;
  int Ready;  // set up: commands are user changes
};

// Null before WM_INITDIALOG and when allocation failed.
static Design1State* D1(HWND page) { return (Design1State*)GetWindowLongPtrW(page, DWLP_USER); }

// Caption text, centring, multi-line, margin and font are usable only when a caption mode other
// than none is chosen and the skin allows a caption.
static void EnableCaption(HWND page) {
  int on = SendDlgItemMessageW(page, IDC_CAPTION_MODE, CB_GETCURSEL, 0, 0) > 0 && !(g_App.Skin.Flags & SKF_NO_CAPTION);
  for (int id = IDC_CAPTION_TEXT; id <= IDC_CAPTION_FONT; id++) EnableWindow(GetDlgItem(page, id), on);
}

// A skin slot edge flagged variable lets the user change the size that edge controls.
static int FrameVariable(int slot, int edge) { return (g_App.Skin.Slots[slot].Edge[edge] & ARR_VARIABLE) != 0; }

static void RefreshDesign1(HWND page) {
  Design1State* s = D1(page);
  // Ready is cleared while fields are filled so the EN_CHANGE notices those writes raise are
  // ignored, then restored to its previous value.
  int ready = s->Ready;
  s->Ready = 0;
  const ViewModeDesign& v = Current();
  SetDlgItemInt(page, IDC_TITLE_HEIGHT, (UINT)v.CaptionHeight, TRUE);
  SetDlgItemInt(page, IDC_FRAME_WIDTH, (UINT)v.FrameWidth, TRUE);
  // The title height follows the top frame's bottom edge. The frame width is editable when any of
  // the left, right or bottom frame edges is variable.
  EnableWindow(GetDlgItem(page, IDC_TITLE_HEIGHT), FrameVariable(SLOT_FRAMETOP, EDGE_BOTTOM));
  EnableWindow(GetDlgItem(page, IDC_SPIN1), FrameVariable(SLOT_FRAMETOP, EDGE_BOTTOM));
  int frame = FrameVariable(SLOT_FRAMELEFT, EDGE_RIGHT) || FrameVariable(SLOT_FRAMERIGHT, EDGE_RIGHT) ||
              FrameVariable(SLOT_FRAMEBOTTOM, EDGE_BOTTOM);
  EnableWindow(GetDlgItem(page, IDC_FRAME_WIDTH), frame);
  EnableWindow(GetDlgItem(page, IDC_SPIN2), frame);
  int classic = !g_App.SkinName[0];
  // The classic colour block (1293-1304) is usable only when no skin is in use.
  for (int id = 1293; id <= 1304; id++)
    if (HWND w = GetDlgItem(page, id)) EnableWindow(w, classic);
  CheckDlgButton(page, IDC_CAPTION_CENTRED, (v.Flag & 0x80) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, IDC_MULTILINE, (v.Flag & 0x100) ? BST_CHECKED : BST_UNCHECKED);
  int noCaption = (g_App.Skin.Flags & SKF_NO_CAPTION) != 0;
  EnableWindow(GetDlgItem(page, IDC_CAPTION_MODE), !noCaption);
  // A skin without caption forces row 0, whatever DispOption holds.
  SendDlgItemMessageW(page, IDC_CAPTION_MODE, CB_SETCURSEL, noCaption ? 0 : CaptionModeRow(g_App.Settings.DispOption), 0);
  SetDlgItemTextW(page, IDC_CAPTION_TEXT, g_App.Settings.Caption ? g_App.Settings.Caption : L"");
  // Classic controls follow the skin: the editor reloads and re-enables them.
  DesignColorsEditorProc(page, WMA_LOADDESIGN, 0, 0, &s->Editor);
  if (!classic)
    for (int id = 1293; id <= 1304; id++)
      if (HWND w = GetDlgItem(page, id)) EnableWindow(w, FALSE);
  EnableCaption(page);
  s->Ready = ready;
}

// Without SetLayeredWindowAttributes the window cannot be translucent, so alpha is reset to 255
// and the trackbar disabled. The inactive-alpha box needs both layering and a position below 20.
static void ShowAlpha(HWND page) {
  int layered = g_App.Api.SetLayeredWindowAttributes != nullptr;
  if (!layered) g_App.Settings.Alpha = 255;
  int pos = AlphaTrackbarPosition(g_App.Settings.Alpha);
  SendDlgItemMessageW(page, IDC_ALPHA, TBM_SETPOS, TRUE, pos);
  EnableWindow(GetDlgItem(page, IDC_ALPHA), layered);
  CheckDlgButton(page, IDC_ALPHA_INACTIVE, (g_App.Settings.DispOption & 0x2) ? BST_CHECKED : BST_UNCHECKED);
  EnableWindow(GetDlgItem(page, IDC_ALPHA_INACTIVE), layered && pos < 20);
}

static void PushAlpha() {
  // The back buffer is pushed only when UpdateWindowAlpha reports a change and a window and back
  // buffer exist.
  if (UpdateWindowAlpha() && g_App.MainWnd && g_App.Render.Back.Dc)
    PushLayeredWindow(g_App.MainWnd, g_App.Render.Back.Dc, 0, g_App.Render.Alpha);
  if (g_MenuEntries.SearchAlphaChanged) g_MenuEntries.SearchAlphaChanged();
}

// Runs only at the end of a drag, so the window is not re-pushed on every step.
static void OnAlphaTrack(HWND page) {
  int pos = (int)SendDlgItemMessageW(page, IDC_ALPHA, TBM_GETPOS, 0, 0);
  g_App.Settings.Alpha = AlphaOfTrackbarPosition(pos);
  EnableWindow(GetDlgItem(page, IDC_ALPHA_INACTIVE), pos < 20);
  // At full opacity the inactive-alpha flag has nothing to do and is cleared.
  if (g_App.Settings.Alpha == 255) g_App.Settings.DispOption &= ~0x2u;
  SetLiveChange(0x04);
  MarkOptionsDirty();
  PushAlpha();
  Changed(page);
}

static void OnAlphaInactive(HWND page) {
  int on = IsDlgButtonChecked(page, IDC_ALPHA_INACTIVE) == BST_CHECKED;
  // The flag is set only while the window is translucent; a checked box at alpha 255 still clears
  // it.
  if (on && g_App.Settings.Alpha < 255) g_App.Settings.DispOption |= 0x2;
  else g_App.Settings.DispOption &= ~0x2u;
  SetLiveChange(0x04);
  PushAlpha();
  Changed(page);
}

static void RedrawCaption() {
  if (g_App.MainWnd) DrawCaption(nullptr, nullptr, 1);
}

// The edit is limited to kCaptionChars - 1 characters at setup, so the text fits this buffer. The
// copy is made before the old caption is freed, so a failed allocation keeps the old caption.
static void StoreCaptionText(HWND page) {
  wchar_t text[kCaptionChars];
  GetDlgItemTextW(page, IDC_CAPTION_TEXT, text, kCaptionChars);
  wchar_t* copy = StoreDupString(text);
  if (!copy) return;
  StoreFree(g_App.Settings.Caption);
  g_App.Settings.Caption = copy;
  SetLiveChange(0x04);
  RedrawCaption();
}

// Returns 1 for every id this page owns, even when it ignores the notification, so those commands
// never reach the colour editor.
static int Design1Command(HWND page, Design1State* s, int id, int code) {
  ViewModeDesign& v = Current();
  switch (id) {
    case IDC_TITLE_HEIGHT:
    case IDC_FRAME_WIDTH:
      // Both fields are read together, so editing one also commits the other. An empty field
      // stores 0.
      if (code != EN_CHANGE || !s->Ready || !IsWindowVisible(page)) return 1;
      v.CaptionHeight = ClampedEdit(page, IDC_TITLE_HEIGHT, 0, 100);
      v.FrameWidth = ClampedEdit(page, IDC_FRAME_WIDTH, 0, 100);
      SetLiveChange(0x04);
      RelayoutLauncher();
      Changed(page);
      return 1;
    case IDC_ALPHA_INACTIVE:
      OnAlphaInactive(page);
      return 1;
    case IDC_CAPTION_MODE: {
      if (code != CBN_SELCHANGE || !s->Ready) return 1;
      int row = (int)SendDlgItemMessageW(page, IDC_CAPTION_MODE, CB_GETCURSEL, 0, 0);
      g_App.Settings.DispOption = (g_App.Settings.DispOption & ~0x100Cu) | CaptionModeBits(row);
      EnableCaption(page);
      SetLiveChange(0x04);
      RedrawCaption();
      // The caption text colours follow the caption mode.
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(1311, CBN_SELCHANGE), (LPARAM)GetDlgItem(page, 1311));
      Changed(page);
      return 1;
    }
    case IDC_CAPTION_TEXT:
      if (code != EN_CHANGE || !s->Ready) return 1;
      StoreCaptionText(page);
      Changed(page);
      return 1;
    case IDC_CAPTION_CENTRED:
    case IDC_MULTILINE: {
      // In the view-mode Flag, 0x80 centres the caption and 0x100 allows several lines.
      UINT bit = id == IDC_CAPTION_CENTRED ? 0x80 : 0x100;
      if (IsDlgButtonChecked(page, id) == BST_CHECKED) v.Flag |= bit;
      else v.Flag &= ~bit;
      SetLiveChange(0x04);
      RelayoutLauncher();
      Changed(page);
      return 1;
    }
    case IDC_CAPTION_ADJUST:
      AdjustMargin(page, MARGIN_CAPTION);
      return 1;
    case IDC_CAPTION_FONT:
      ChooseFont(page, FONT_CAPTION, 0x04);
      return 1;
  }
  return 0;
}

// The live edits are already in the global state; Apply only hands the page to BeginPageApply and
// marks the options to be saved.
static void ApplyDesign1(HWND page) {
  BeginPageApply(page);
  MarkOptionsDirty();
}

INT_PTR CALLBACK Design1PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  Design1State* s = D1(page);
  switch (message) {
    case WM_INITDIALOG: {
      s = (Design1State*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Design1State));
      // On allocation failure the page stays up without state, and every handler that needs state
      // ignores its messages.
      if (!s) return TRUE;
      SetWindowLongPtrW(page, DWLP_USER, (LONG_PTR)s);
      SetEditRange(page, IDC_TITLE_HEIGHT, IDC_SPIN1, 100, 0);
      SetEditRange(page, IDC_FRAME_WIDTH, IDC_SPIN2, 100, 0);
      // Positions 0-20 match AlphaTrackbarPosition.
      SendDlgItemMessageW(page, IDC_ALPHA, TBM_SETRANGE, TRUE, MAKELPARAM(0, 20));
      AddStrings(page, IDC_CAPTION_MODE, IDS_CAPTION_MODE_FIRST, 4, L"");
      SendDlgItemMessageW(page, IDC_CAPTION_TEXT, EM_LIMITTEXT, kCaptionChars - 1, 0);
      // The caption mode decides the text colours' enabling: set it first.
      SendDlgItemMessageW(page, IDC_CAPTION_MODE, CB_SETCURSEL, CaptionModeRow(g_App.Settings.DispOption), 0);
      // The editor's WM_INITDIALOG sends WMA_LOADDESIGN back to this page, which then already has
      // its state and runs RefreshDesign1.
      DesignColorsEditorProc(page, WM_INITDIALOG, wParam, (LPARAM)&g_App.Design.Window, &s->Editor);
      ShowAlpha(page);
      RefreshDesign1(page);
      // Bit 0x04 is the live-change bit every Design 1 edit uses.
      OpenPreview(page, 0x04);
      // Ready is set last, so every notice raised during setup is ignored.
      s->Ready = 1;
      return TRUE;
    }
    case WMA_LOADDESIGN:
      if (s) RefreshDesign1(page);
      return TRUE;
    case WM_HSCROLL:
      if (s && (HWND)lParam == GetDlgItem(page, IDC_ALPHA) && LOWORD(wParam) == TB_ENDTRACK) OnAlphaTrack(page);
      return TRUE;
    case WM_COMMAND: {
      if (!s) return FALSE;
      int id = LOWORD(wParam), code = HIWORD(wParam);
      if (Design1Command(page, s, id, code)) return TRUE;
      // Commands this page did not take go to the editor. A user edit there, on a ready and
      // visible page, is stored straight into the window design and shown at once.
      INT_PTR r = DesignColorsEditorProc(page, message, wParam, lParam, &s->Editor);
      if (s->Editor.Changed) {
        s->Editor.Changed = 0;
        if (s->Ready && IsWindowVisible(page)) {
          DesignColorsEditorProc(page, WM_COMMAND, IDOK, 0, &s->Editor);
          SetLiveChange(0x04);
          RelayoutLauncher();
        }
      }
      return r;
    }
    case WM_NOTIFY:
      if (HandlePageNotify(page, (const NMHDR*)lParam, OPT_PAGE_DESIGN1, ApplyDesign1)) return TRUE;
      return FALSE;
    case WM_NCDESTROY:
      if (s) HeapFree(GetProcessHeap(), 0, s);
      SetWindowLongPtrW(page, DWLP_USER, 0);
      return FALSE;
  }
  // The rest, such as combo drawing and the DPI notice, go to the colour editor.
  return s ? DesignColorsEditorProc(page, message, wParam, lParam, &s->Editor) : FALSE;
}

// --- Design 2 ---------------------------------------------------------------------------------

struct Design2State {
  int Ready;
  // Whether the view modes were separate when the page opened decides if unchecking needs
  // confirmation.
  UINT DispOptionAtOpen;
  // The source icon size last applied, so the icon refresh is posted only when the size really
  // changes.
  int IconSizeAtOpen;
};

static Design2State* D2(HWND page) { return (Design2State*)GetWindowLongPtrW(page, DWLP_USER); }

struct FlagBox {
  int Id;
  UINT Bit;
};
// Maps each check box to its view-mode Flag bit. The multi-line box here controls 0x400, not the
// caption bit Design 1 uses for the same id.
static const FlagBox kDesign2Boxes[] = {
    {IDC_MULTILINE, 0x400}, {IDC_TAB_FIXED, 0x2},   {IDC_TAB_MULTI, 0x1},    {IDC_TAB_LEFT, 0x4},
    {IDC_SHOW_TEXT, 0x10},  {IDC_SINGLE_LINE, 0x20}, {IDC_BUTTON_LEFT, 0x40},
};
// The sizes offered in the source-size combo. The user may also type a size of up to three digits.
static const int kSourceSizes[] = {16, 24, 32, 48, 64, 72, 96, 128, 256};

struct SizeField {
  int Id, Max;
  // A pointer to the ViewModeDesign member the field edits, so one loop can read and write all
  // five fields.
  int ViewModeDesign::*Field;
};
static const SizeField kSizeFields[] = {
    {IDC_TAB_W, 500, &ViewModeDesign::TabSizeX},       {IDC_TAB_H, 100, &ViewModeDesign::TabSizeY},
    {IDC_BUTTON_W, 500, &ViewModeDesign::ButtonSizeX}, {IDC_BUTTON_H, 500, &ViewModeDesign::ButtonSizeY},
    {IDC_ICON_SIZE, 256, &ViewModeDesign::IconSizeDisp},
};

static void EnableButtonText(HWND page) {
  int on = IsDlgButtonChecked(page, IDC_SHOW_TEXT) == BST_CHECKED;
  for (int id = IDC_SINGLE_LINE; id <= IDC_BUTTON_FONT; id++) EnableWindow(GetDlgItem(page, id), on);
}

static void ShowSourceSize(HWND page, int size) {
  wchar_t text[16];
  // "%3d" pads to three characters, for example " 16"; wcstol skips the leading space when reading
  // it back.
  swprintf(text, 16, L"%3d", size);
  SetDlgItemTextW(page, IDC_ICON_SOURCE, text);
}

static int ReadSourceSize(HWND page) {
  wchar_t text[16] = L"";
  GetDlgItemTextW(page, IDC_ICON_SOURCE, text, 16);
  // Text that is not a number reads as 0 and becomes 16; "999" becomes 256.
  return Clamp((int)wcstol(text, nullptr, 10), 16, 256);
}

static void RefreshDesign2(HWND page) {
  Design2State* s = D2(page);
  int ready = s->Ready;
  // The same Ready guard as RefreshDesign1 keeps the writes below from counting as edits.
  s->Ready = 0;
  const ViewModeDesign& v = Current();
  for (const SizeField& f : kSizeFields) SetDlgItemInt(page, f.Id, (UINT)(v.*f.Field), TRUE);
  ShowSourceSize(page, v.IconSizeGet);
  for (const FlagBox& b : kDesign2Boxes) CheckDlgButton(page, b.Id, (v.Flag & b.Bit) ? BST_CHECKED : BST_UNCHECKED);
  // Row 1 of the icon-position combo is the left position and sets bit 0x8. Row 1 of the fill
  // combo sets bit 0x200.
  SendDlgItemMessageW(page, IDC_ICON_POS, CB_SETCURSEL, (v.Flag & 0x8) ? 1 : 0, 0);
  SendDlgItemMessageW(page, IDC_FILL, CB_SETCURSEL, (v.Flag & 0x200) ? 1 : 0, 0);
  EnableButtonText(page);
  s->Ready = ready;
}

static int AskJoinViewModes() {
  wchar_t format[1024] = L"", text[1100];
  LoadStoreString(IDS_ASK_JOIN_VIEWMODES, format, 1024);
  // Exactly two %d, else the built-in text: the format comes from a library.
  int count = 0, other = 0;
  // Counts %d, skips %%, and marks any other conversion, so only a format with exactly two %d and
  // nothing else is used.
  for (const wchar_t* p = format; *p; p++)
    if (*p == L'%') {
      if (p[1] == L'd') count++, p++;
      else if (p[1] == L'%') p++;
      else other = 1;
    }
  if (count != 2 || other) LoadStringW(GetModuleHandleW(nullptr), IDS_ASK_JOIN_VIEWMODES, format, 1024);
  // The current view mode, one-based, goes second and the other mode (3 - current) first; current
  // 2 gives 1 then 2.
  int current = (int)(g_App.Settings.Status & STATUS_VIEWMODE2) + 1;
  swprintf(text, 1100, format, 3 - current, current);
  return ShowMessageText(IDS_ASK_JOIN_VIEWMODES, text, MB_OKCANCEL | MB_ICONQUESTION);
}

static void OnSeparate(HWND page, Design2State* s) {
  int on = IsDlgButtonChecked(page, IDC_SEPARATE) == BST_CHECKED;
  // Only joining modes that were separate when the page opened needs confirmation. On Cancel the
  // box is checked again and nothing changes.
  if (!on && (s->DispOptionAtOpen & DISP_SEPARATE_VIEWMODES) && AskJoinViewModes() != IDOK) {
    CheckDlgButton(page, IDC_SEPARATE, BST_CHECKED);
    return;
  }
  if (on) g_App.Settings.DispOption |= DISP_SEPARATE_VIEWMODES;
  else g_App.Settings.DispOption &= ~DISP_SEPARATE_VIEWMODES;
  Changed(page);
}

static int Design2Command(HWND page, Design2State* s, int id, int code) {
  ViewModeDesign& v = Current();
  for (const SizeField& f : kSizeFields) {
    if (f.Id != id) continue;
    if (code != EN_CHANGE || !s->Ready || !IsWindowVisible(page)) return 1;
    // Clamps the edited field, then rereads all five. An empty field keeps its stored value
    // instead of storing 0.
    ClampedEdit(page, id, 0, f.Max);
    for (const SizeField& g : kSizeFields) {
      BOOL ok = FALSE;
      int value = (int)GetDlgItemInt(page, g.Id, &ok, TRUE);
      if (ok) v.*g.Field = Clamp(value, 0, g.Max);
    }
    SetLiveChange(0x08);
    RelayoutLauncher();
    Changed(page);
    return 1;
  }
  for (const FlagBox& b : kDesign2Boxes) {
    if (b.Id != id) continue;
    if (code != BN_CLICKED) return 1;
    // Any box toggle rewrites every box's bit from its current state.
    if (id == IDC_SHOW_TEXT) EnableButtonText(page);
    for (const FlagBox& c : kDesign2Boxes) {
      if (IsDlgButtonChecked(page, c.Id) == BST_CHECKED) v.Flag |= c.Bit;
      else v.Flag &= ~c.Bit;
    }
    SetLiveChange(0x08);
    RelayoutLauncher();
    Changed(page);
    return 1;
  }
  switch (id) {
    case IDC_ICON_SOURCE:
      // The source size is not stored here; Apply reads it. Typing only marks the page changed.
      if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && s->Ready) {
        if (code == CBN_EDITCHANGE) {
          wchar_t text[16] = L"";
          GetDlgItemTextW(page, IDC_ICON_SOURCE, text, 16);
          int value = (int)wcstol(text, nullptr, 10);
          // Typed values above 256 are replaced at once; lower out-of-range values are clamped on
          // Apply.
          if (value > 256) ShowSourceSize(page, 256);
        }
        Changed(page);
      }
      return 1;
    case IDC_ICON_POS:
      if (code != CBN_SELCHANGE || !s->Ready) return 1;
      if (SendDlgItemMessageW(page, IDC_ICON_POS, CB_GETCURSEL, 0, 0) == 1) v.Flag |= 0x8;
      else v.Flag &= ~0x8u;
      SetLiveChange(0x08);
      ApplyDesign();
      Changed(page);
      return 1;
    case IDC_FILL:
      // The fill style is stored on Apply.
      if (code == CBN_SELCHANGE && s->Ready) Changed(page);
      return 1;
    case IDC_SEPARATE:
      if (code == BN_CLICKED) OnSeparate(page, s);
      return 1;
    case IDC_TAB_ADJUST: AdjustMargin(page, MARGIN_TABTEXT); return 1;
    case IDC_ICON_ADJUST: AdjustMargin(page, MARGIN_BUTTONICON); return 1;
    case IDC_TEXT_ADJUST: AdjustMargin(page, MARGIN_BUTTONTEXT); return 1;
    case IDC_TAB_FONT_A: ChooseFont(page, FONT_TABA, 0x08); return 1;
    case IDC_TAB_FONT_B: ChooseFont(page, FONT_TABB, 0x08); return 1;
    case IDC_BUTTON_FONT: ChooseFont(page, FONT_BUTTON, 0x08); return 1;
  }
  return 0;
}

static void ApplyDesign2(HWND page, int ok) {
  BeginPageApply(page);
  ViewModeDesign& v = Current();
  if (SendDlgItemMessageW(page, IDC_FILL, CB_GETCURSEL, 0, 0) == 1) v.Flag |= 0x200;
  else v.Flag &= ~0x200u;
  // The normalised size is also written back to the field.
  int size = ReadSourceSize(page);
  ShowSourceSize(page, size);
  Design2State* s = D2(page);
  v.IconSizeGet = size;
  // With OK the sheet posts the icon refresh after closing.
  if (!ok && s && size != s->IconSizeAtOpen) {
    // Updating the size at open after each Apply keeps repeated Applies from posting the refresh
    // again.
    s->IconSizeAtOpen = size;
    if (g_App.MainWnd) PostMessageW(g_App.MainWnd, WMA_UPDATEICONS, 0, 0);
  }
  MarkOptionsDirty();
}

INT_PTR CALLBACK Design2PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  Design2State* s = D2(page);
  switch (message) {
    case WM_INITDIALOG: {
      s = (Design2State*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Design2State));
      if (!s) return TRUE;
      SetWindowLongPtrW(page, DWLP_USER, (LONG_PTR)s);
      s->DispOptionAtOpen = g_App.Settings.DispOption;
      s->IconSizeAtOpen = Current().IconSizeGet;
      SetEditRange(page, IDC_TAB_W, IDC_SPIN1, 500, 0);
      SetEditRange(page, IDC_TAB_H, IDC_SPIN2, 100, 0);
      SetEditRange(page, IDC_BUTTON_W, IDC_SPIN3, 500, 0);
      SetEditRange(page, IDC_BUTTON_H, IDC_SPIN4, 500, 0);
      SetEditRange(page, IDC_ICON_SIZE, IDC_SPIN5, 256, 0);
      for (int size : kSourceSizes) {
        wchar_t text[16];
        swprintf(text, 16, L"%3d", size);
        SendDlgItemMessageW(page, IDC_ICON_SOURCE, CB_ADDSTRING, 0, (LPARAM)text);
      }
      SendDlgItemMessageW(page, IDC_ICON_SOURCE, CB_LIMITTEXT, 3, 0);
      // Top is added first, so row 0 is top and row 1 is left, each prefixed with a space.
      AddStrings(page, IDC_ICON_POS, IDS_ICON_TOP, 1, L" ");
      AddStrings(page, IDC_ICON_POS, IDS_ICON_LEFT, 1, L" ");
      AddStrings(page, IDC_FILL, IDS_FILL_FIRST, 2, L"");
      CheckDlgButton(page, IDC_SEPARATE,
                     (g_App.Settings.DispOption & DISP_SEPARATE_VIEWMODES) ? BST_CHECKED : BST_UNCHECKED);
      RefreshDesign2(page);
      OpenPreview(page, 0x08);
      s->Ready = 1;
      return TRUE;
    }
    case WMA_LOADDESIGN:
      if (s) RefreshDesign2(page);
      return TRUE;
    case WM_COMMAND:
      // Every command is reported handled, whether or not this page knows it.
      if (s) Design2Command(page, s, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* h = (const NMHDR*)lParam;
      // Apply is handled here rather than in HandlePageNotify because it needs the notice's
      // lParam, which is non-zero when the sheet closes with OK.
      if (h->code == PSN_APPLY) {
        ApplyDesign2(page, (int)((const PSHNOTIFY*)lParam)->lParam);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      }
      return HandlePageNotify(page, h, OPT_PAGE_DESIGN2) ? TRUE : FALSE;
    }
    case WM_NCDESTROY:
      if (s) HeapFree(GetProcessHeap(), 0, s);
      SetWindowLongPtrW(page, DWLP_USER, 0);
      return FALSE;
  }
  return FALSE;
}

// --- Adjust Position --------------------------------------------------------------------------

struct AdjustState {
  // Saved holds the margin as it was at open, for Cancel.
  int Margin;
  RECT Saved;
  int Ready;
};

static RECT& MarginRect(int index) { return Current().Margin[index]; }

INT_PTR CALLBACK AdjustPositionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackOpenDialog(dialog, message);
  AdjustState* s = (AdjustState*)GetWindowLongPtrW(dialog, DWLP_USER);
  switch (message) {
    case WM_INITDIALOG: {
      int index = (int)lParam;
      // An index outside the margin table ends the dialog with 0 before any state exists.
      if (index < 0 || index >= MARGIN_COUNT) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      s = (AdjustState*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(AdjustState));
      if (!s) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      SetWindowLongPtrW(dialog, DWLP_USER, (LONG_PTR)s);
      s->Margin = index;
      s->Saved = MarginRect(index);
      // The four LONGs of a RECT (left, top, right, bottom) are read as an array, so edit i shows
      // field i.
      const LONG* v = &s->Saved.left;
      for (int i = 0; i < 4; i++) {
        SetEditRange(dialog, IDC_MARGIN_FIRST + i, IDC_SPIN1 + i, 1000, -1000);
        SetDlgItemInt(dialog, IDC_MARGIN_FIRST + i, (UINT)v[i], TRUE);
      }
      s->Ready = 1;
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      if (!s) {
        if (id == IDCANCEL) EndDialog(dialog, 0);
        return FALSE;
      }
      // Each change is written straight into the live margin and applied, so the launcher follows
      // while typing. Fields that are empty keep their current value.
      if (id >= IDC_MARGIN_FIRST && id < IDC_MARGIN_FIRST + 4) {
        if (code != EN_CHANGE || !s->Ready || !IsWindowVisible(dialog)) return TRUE;
        ClampedEdit(dialog, id, -1000, 1000);
        RECT& r = MarginRect(s->Margin);
        LONG* v = &r.left;
        for (int i = 0; i < 4; i++) {
          BOOL ok = FALSE;
          int value = (int)GetDlgItemInt(dialog, IDC_MARGIN_FIRST + i, &ok, TRUE);
          if (ok) v[i] = Clamp(value, -1000, 1000);
        }
        ApplyDesign();
        return TRUE;
      }
      if (id == IDOK) {
        // OK keeps the margin as already edited.
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        // Cancel puts the rectangle saved at open back and shows it again.
        MarginRect(s->Margin) = s->Saved;
        ApplyDesign();
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    case WM_NCDESTROY:
      if (s) HeapFree(GetProcessHeap(), 0, s);
      SetWindowLongPtrW(dialog, DWLP_USER, 0);
      return FALSE;
  }
  return FALSE;
}
