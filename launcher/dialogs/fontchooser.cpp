/*
 * Shows the system font dialog for one font of the current view mode's design and writes the
 * answer back into its FontEntry. BuildChooserLogfont turns the entry into the dialog's starting
 * LOGFONT. FontDialogHookProc turns the strikeout box into an anti-alias box whose state travels
 * in lCustData. TakeChosenFont reads the answer back, and ChooseDesignFont runs these steps in
 * that order and then recreates the font.
 */
#include "dialogs/fontchooser.h"

#include <wchar.h>

#include "dialogs/dialoghelpers.h"
#include "render/design.h"
#include "render/layout.h"
#include "resources/resource.h"
#include "state.h"
#include "store/items.h"
#include "store/settings.h"

const int kStrikeoutCheckId = 1040;
const int kMinPoints = 1, kMaxPoints = 72;

// The dialog is modal, so one at a time; the hook keeps what it was given.
static CHOOSEFONTW* s_choosing;

// DPI of the design, or 96 when none is stored; used when the window's DPI can't be read.
static int StoredDpi() { return g_App.Design.Dpi > 0 ? g_App.Design.Dpi : 96; }

void BuildChooserLogfont(const FontEntry* entry, int dpi, LOGFONTW* out) {
  *out = LOGFONTW{};
  // A negative height asks for character height in pixels: 9 points at 144 DPI gives -18.
  out->lfHeight = -MulDiv(entry->Size, dpi, 72);
  out->lfWeight = (entry->Flag & FEF_BOLD) ? FW_BOLD : 0;
  out->lfItalic = (entry->Flag & FEF_ITALIC) ? 1 : 0;
  out->lfCharSet = DEFAULT_CHARSET;
  out->lfPitchAndFamily = 0x12;
  lstrcpynW(out->lfFaceName, entry->Face, LF_FACESIZE < kFaceChars ? LF_FACESIZE : kFaceChars);
}

void TakeChosenFont(FontEntry* entry, const CHOOSEFONTW* cf) {
  // iPointSize is in tenths of a point, so 105 gives 10.
  int points = cf->iPointSize / 10;
  // The dialog limits the size, but a stored size outside 1..72 would make
  // fonts nobody can pick again.
  if (points < kMinPoints) points = kMinPoints;
  if (points > kMaxPoints) points = kMaxPoints;
  entry->Size = points;
  // Bold and italic also come from the chosen LOGFONT. Anti-alias comes only from lCustData, which
  // the hook sets on OK.
  UINT flags = (cf->nFontType & (FEF_BOLD | FEF_ITALIC)) | ((UINT)cf->lCustData & FEF_ANTIALIAS);
  if (cf->lpLogFont->lfWeight >= FW_BOLD) flags |= FEF_BOLD;
  if (cf->lpLogFont->lfItalic) flags |= FEF_ITALIC;
  entry->Flag = flags;
  lstrcpynW(entry->Face, cf->lpLogFont->lfFaceName, kFaceChars);
}

UINT_PTR CALLBACK FontDialogHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The lParam of a font dialog hook's WM_INITDIALOG is the CHOOSEFONTW given to the dialog.
    s_choosing = (CHOOSEFONTW*)lParam;
    HWND box = GetDlgItem(dialog, kStrikeoutCheckId);
    if (box) {
      SetWindowLongPtrW(box, GWLP_ID, kAntiAliasCheckId);
      RECT r;
      GetWindowRect(box, &r);
      MapWindowPoints(nullptr, dialog, (POINT*)&r, 2);
      int dpi = GetWindowDpi(dialog, nullptr);
      if (dpi <= 0) dpi = StoredDpi();
      // The box is widened to fit the longer label: by 30 pixels at 96 DPI or below, and by 45 at
      // 144.
      int extra = dpi > 96 ? MulDiv(30, dpi, 96) : 30;
      MoveWindow(box, r.left, r.top, r.right - r.left + extra, r.bottom - r.top, FALSE);
      wchar_t text[64];
      LoadStoreString(IDS_ANTIALIAS, text, 64);
      SetWindowTextW(box, text);
      EnableWindow(box, TRUE);
      CheckDlgButton(dialog, kAntiAliasCheckId,
                     s_choosing && (s_choosing->lCustData & FEF_ANTIALIAS) ? BST_CHECKED : BST_UNCHECKED);
      ShowWindow(box, SW_SHOW);
    }
    return 1;
  }
  // On OK the box's state replaces lCustData, which TakeChosenFont reads after the dialog closes.
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK && s_choosing)
    s_choosing->lCustData = IsDlgButtonChecked(dialog, kAntiAliasCheckId) == BST_CHECKED ? (LPARAM)FEF_ANTIALIAS : 0;
  return 0;
}

int ChooseDesignFont(HWND owner, int index) {
  if (index < 0 || index >= FONT_COUNT) return 0;
  // Fonts of the second view mode's design are edited when its status bit is set.
  int mode = (g_App.Settings.Status & STATUS_VIEWMODE2) ? 1 : 0;
  FontEntry* entry = &g_App.Design.ViewMode[mode].Fonts[index];

  int dpi = GetWindowDpi(owner, nullptr);
  if (dpi <= 0) dpi = StoredDpi();
  LOGFONTW lf;
  BuildChooserLogfont(entry, dpi, &lf);

  CHOOSEFONTW cf = {};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = owner;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_ENABLEHOOK | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE;
  cf.nSizeMin = kMinPoints;
  cf.nSizeMax = kMaxPoints;
  cf.lCustData = entry->Flag & FEF_ANTIALIAS;
  cf.lpfnHook = FontDialogHookProc;
  BOOL chosen = g_DialogSeams.ChooseFontFn(&cf);
  // Cleared so the hook's pointer never outlives cf, which lives on this stack frame.
  s_choosing = nullptr;
  if (!chosen) return 0;
  TakeChosenFont(entry, &cf);
  RecreateFont(index, 1);
  return 1;
}
