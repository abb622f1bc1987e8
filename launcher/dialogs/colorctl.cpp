/*
 * Subclasses dialog controls into a colour button, a combo of colour pairs, an arrow glyph and a
 * click forwarder. InitSubclassedControl attaches a procedure with the address of the caller's
 * pointer as its reference data, then sends WMA_CTLINIT. On that message the procedure allocates a
 * zeroed state record and stores it through that address. WM_NCDESTROY removes the subclass, frees
 * the record and nulls the pointer. After that, state is read and changed only through the WMA_
 * messages each procedure answers.
 */
#include "dialogs/colorctl.h"

#include <commdlg.h>

#include "dialogs/dialoghelpers.h"
#include "dialogs/hotkeyfield.h"
#include "dialogs/options.h"
#include "render/draw.h"
#include "render/layout.h"
#include "state.h"

// The order is fixed: a pair's index here is its item index in every colour combo.
const ColorPair ColorPairPresets[kColorPairPresetCount] = {
    {0xFFFFFF, 0xA0A0A0}, {0x97FDFB, 0x1D8BA3}, {0xFFA4A4, 0xD90000}, {0xA0A0FF, 0x2020A0},
    {0xA0FFA0, 0x20A020}, {0xFFA4A4, 0x404000}, {0xFBFFFF, 0x24CEFF}, {0x000000, 0x000000},
    {0x0000FF, 0x0000FF}, {0x00FF00, 0x00FF00}, {0x00FFFF, 0x00FFFF}, {0xFF0000, 0xFF0000},
    {0xFF00FF, 0xFF00FF}, {0xFFFF00, 0xFFFF00}, {0xFFFFFF, 0xFFFFFF}, {0x202020, 0x202020},
    {0x006AFF, 0x006AFF},
};

// The colour dialog's custom colours: one set for every button, kept for the
// life of the process.
static COLORREF s_customColors[16];

// Returns the first match in table order, or -1. With single set only First is compared, so single
// black finds index 7.
int FindColorPairPreset(COLORREF first, COLORREF second, int single) {
  for (int i = 0; i < kColorPairPresetCount; i++)
    if (ColorPairPresets[i].First == first && (single || ColorPairPresets[i].Second == second)) return i;
  return -1;
}

// For example, 120 DPI gives 20 and 144 gives 24; 96 and below give 16.
int ColorComboItemHeight(int dpi) { return dpi <= 96 ? 16 : dpi / 6; }

template <typename T>
static T* NewRecord(DWORD_PTR slot, LPARAM param) {
  // The record is zeroed, so every field but Param starts at 0. It becomes reachable through the
  // caller's pointer, whose address is slot.
  T* r = (T*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(T));
  if (!r) return nullptr;
  r->Param = param;
  *(T**)slot = r;
  return r;
}

// Removes the subclass first. A null slot frees nothing, and the pointer is nulled so the caller
// never keeps a freed record.
static void FreeRecord(HWND control, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR slot) {
  RemoveWindowSubclass(control, proc, id);
  if (!slot) return;
  void** p = (void**)slot;
  if (*p) HeapFree(GetProcessHeap(), 0, *p);
  *p = nullptr;
}

// Returns -1 when the control is missing and 0 when subclassing fails or the procedure refuses
// WMA_CTLINIT. Returns 1 when the record is made. On refusal the subclass is taken off again.
int InitSubclassedControl(HWND dialog, int id, SUBCLASSPROC proc, void** slot, LPARAM param) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return -1;
  if (!SetWindowSubclass(control, proc, (UINT_PTR)id, (DWORD_PTR)slot)) return 0;
  if (SendMessageW(control, WMA_CTLINIT, 0, param)) return 1;
  RemoveWindowSubclass(control, proc, (UINT_PTR)id);
  return 0;
}

LRESULT CALLBACK ColorButtonProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                 DWORD_PTR slot) {
  ColorButtonState* s = slot ? *(ColorButtonState**)slot : nullptr;
  switch (message) {
    case WMA_CTLINIT:
      return NewRecord<ColorButtonState>(slot, lParam) ? 1 : 0;
    case WM_PAINT:
      // A disabled control, or one without a record, gets the default painting instead of the
      // colour fill.
      if (s && IsWindowEnabled(control)) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(control, &ps);
        HBRUSH brush = CreateSolidBrush(s->Color);
        if (brush) {
          FillRect(dc, &ps.rcPaint, brush);
          DeleteObject(brush);
        }
        EndPaint(control, &ps);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
      if (s) {
        CHOOSECOLORW cc = {};
        cc.lStructSize = sizeof cc;
        cc.hwndOwner = control;
        cc.rgbResult = s->Color;
        cc.lpCustColors = s_customColors;
        cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
        // On OK the new colour goes through WMA_SETCOLOR, which stores it and repaints. On cancel
        // nothing changes.
        if (g_DialogSeams.ChooseColorFn(&cc)) SendMessageW(control, WMA_SETCOLOR, 0, (LPARAM)cc.rgbResult);
      }
      break;  // the default handling gives the owner its STN_CLICKED
    case WMA_SETCOLOR:
      if (s) s->Color = (COLORREF)lParam;
      InvalidateRect(control, nullptr, TRUE);
      return 0;
    case WMA_GETCOLOR:
      return s ? (LRESULT)s->Color : 0;
    case WM_NCDESTROY:
      FreeRecord(control, ColorButtonProc, id, slot);
      break;
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

static int ParentDpi(HWND control) {
  int dpi = GetWindowDpi(GetParent(control), nullptr);
  return dpi ? dpi : LauncherDpi();
}

static const int kCustomItem = kColorPairPresetCount;

LRESULT CALLBACK ColorComboProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                DWORD_PTR slot) {
  ColorComboState* s = slot ? *(ColorComboState**)slot : nullptr;
  switch (message) {
    case WMA_CTLINIT:
      if (!NewRecord<ColorComboState>(slot, lParam)) return 0;
      // Each item's data is a pointer into ColorPairPresets, which is drawn as the item instead of
      // a string.
      for (int i = 0; i < kColorPairPresetCount; i++)
        SendMessageW(control, CB_ADDSTRING, 0, (LPARAM)&ColorPairPresets[i]);
      SendMessageW(control, WMA_DPIREFRESH, 0, 0);
      return 1;
    case WM_DRAWITEM: {
      const DRAWITEMSTRUCT* d = (const DRAWITEMSTRUCT*)lParam;
      // The edit part, disabled items and the empty item are not drawn here. The edit part is
      // drawn through WMA_DRAWCOMBOEDIT.
      if (!s || (d->itemState & (ODS_COMBOBOXEDIT | ODS_DISABLED)) || d->itemID == (UINT)-1) return TRUE;
      const ColorPair* pair = (const ColorPair*)d->itemData;
      if (!pair || pair == (const ColorPair*)CB_ERR) return TRUE;
      RECT r = {d->rcItem.left, d->rcItem.top, d->rcItem.right - 1, d->rcItem.bottom - 1};
      DrawFrameEdges(d->hDC, r, pair->First, pair->Second, s->Single ? 65 : 1);
      // Selected or hot items get a two-pixel black frame inside the item rectangle.
      if (d->itemState & (ODS_SELECTED | ODS_HOTLIGHT)) {
        HPEN pen = CreatePen(PS_INSIDEFRAME, 2, 0);
        HGDIOBJ oldPen = SelectObject(d->hDC, pen);
        HGDIOBJ oldBrush = SelectObject(d->hDC, GetStockObject(NULL_BRUSH));
        Rectangle(d->hDC, d->rcItem.left, d->rcItem.top, d->rcItem.right, d->rcItem.bottom);
        SelectObject(d->hDC, oldBrush);
        SelectObject(d->hDC, oldPen);
        DeleteObject(pen);
      }
      return TRUE;
    }
    case WMA_SELECTCOLORS: {
      if (!s) return 0;
      // wParam is the first colour and lParam the second. A single combo ignores lParam and uses
      // the first colour twice.
      COLORREF first = (COLORREF)wParam, second = s->Single ? first : (COLORREF)lParam;
      int at = FindColorPairPreset(first, second, s->Single);
      // A pair not among the presets goes into one extra item after them. It is allocated and
      // appended the first time, then overwritten in place.
      if (at < 0) {
        int count = (int)SendMessageW(control, CB_GETCOUNT, 0, 0);
        ColorPair* custom = nullptr;
        if (count == kColorPairPresetCount) {
          custom = (ColorPair*)HeapAlloc(GetProcessHeap(), 0, sizeof(ColorPair));
          if (!custom) return 0;
          if (SendMessageW(control, CB_ADDSTRING, 0, (LPARAM)custom) < 0) {
            HeapFree(GetProcessHeap(), 0, custom);
            return 0;
          }
        } else {
          custom = (ColorPair*)SendMessageW(control, CB_GETITEMDATA, kCustomItem, 0);
          if (!custom || custom == (ColorPair*)CB_ERR) return 0;
        }
        custom->First = first;
        custom->Second = second;
        at = kCustomItem;
      }
      SendMessageW(control, CB_SETCURSEL, (WPARAM)at, 0);
      InvalidateRect(control, nullptr, TRUE);
      return 0;
    }
    case WMA_DRAWCOMBOEDIT: {
      // Works on a copy: the edit flag is cleared and the current selection filled in, so the same
      // WM_DRAWITEM code draws the edit part.
      DRAWITEMSTRUCT d = *(const DRAWITEMSTRUCT*)lParam;
      d.itemState &= ~ODS_COMBOBOXEDIT;
      d.itemID = (UINT)SendMessageW(control, CB_GETCURSEL, 0, 0);
      d.itemData = (ULONG_PTR)SendMessageW(control, CB_GETITEMDATA, d.itemID, 0);
      SendMessageW(control, WM_DRAWITEM, (WPARAM)id, (LPARAM)&d);
      return 0;
    }
    case WMA_DPIREFRESH: {
      int h = ColorComboItemHeight(ParentDpi(control));
      SendMessageW(control, CB_SETITEMHEIGHT, (WPARAM)-1, h);
      SendMessageW(control, CB_SETITEMHEIGHT, 0, h);
      return 1;
    }
    case WM_NCDESTROY:
      // The custom pair is freed here only when it was appended, that is, when the list holds more
      // items than the presets.
      if (SendMessageW(control, CB_GETCOUNT, 0, 0) > kColorPairPresetCount) {
        void* custom = (void*)SendMessageW(control, CB_GETITEMDATA, kCustomItem, 0);
        if (custom && custom != (void*)CB_ERR) HeapFree(GetProcessHeap(), 0, custom);
      }
      FreeRecord(control, ColorComboProc, id, slot);
      break;
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

LRESULT CALLBACK ArrowGlyphProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                DWORD_PTR slot) {
  ArrowGlyphState* s = slot ? *(ArrowGlyphState**)slot : nullptr;
  switch (message) {
    case WMA_CTLINIT:
      return NewRecord<ArrowGlyphState>(slot, lParam) ? 1 : 0;
    case WM_PAINT: {
      // Default painting runs first. The arrow is then drawn on top through a separate DC.
      LRESULT r = DefSubclassProc(control, message, wParam, lParam);
      if (s && s->Direction >= 0 && s->Direction <= 3) {
        HDC dc = GetDC(control);
        RECT rc;
        GetClientRect(control, &rc);
        COLORREF color = GetSysColor(IsWindowEnabled(control) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        DrawArrow(dc, rc, s->Direction, 9, 7, color, ParentDpi(control), 1);
        ReleaseDC(control, dc);
      }
      return r;
    }
    case WM_NCDESTROY:
      FreeRecord(control, ArrowGlyphProc, id, slot);
      break;
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

LRESULT CALLBACK ClickForwardProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR) {
  switch (message) {
    case WM_LBUTTONDOWN:
      // The click is posted to the parent as WM_COMMAND with kForwardedClickId and lParam 0.
      // Returning 0 keeps the default handling from ever seeing it.
      PostMessageW(GetParent(control), WM_COMMAND, kForwardedClickId, 0);
      return 0;
    case WM_NCDESTROY:
      RemoveWindowSubclass(control, ClickForwardProc, id);
      break;
  }
  return DefSubclassProc(control, message, wParam, lParam);
}
