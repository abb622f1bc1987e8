// Small subclassed dialog controls: the colour button, the colour-pair combo
// box with its presets, the arrow glyph button and the click forwarder.
// The owner subclasses the control (SetWindowSubclass, subclass id = the
// control id, reference data = the address of a pointer slot it owns) and
// sends WMA_CTLINIT; the control keeps its record in that slot until
// WM_NCDESTROY.
#pragma once
#include <windows.h>
#include <commctrl.h>

const UINT WMA_SETCOLOR = 0x8023;       // lParam COLORREF
const UINT WMA_GETCOLOR = 0x8024;       // returns the COLORREF
const UINT WMA_SELECTCOLORS = 0x8025;   // wParam first, lParam second colour
const UINT WMA_DRAWCOMBOEDIT = 0x8026;  // lParam DRAWITEMSTRUCT* of the selection field
const UINT WMA_LOADDESIGN = 0x8028;     // the design editor reloads its controls

// The command the click forwarder posts to its parent.
const int kForwardedClickId = 1070;

struct ColorPair {
  COLORREF First, Second;
};
const int kColorPairPresetCount = 17;
extern const ColorPair ColorPairPresets[kColorPairPresetCount];
// Index (0-16) of the first preset the pair matches, -1 when none. In
// single mode only the first colour counts.
int FindColorPairPreset(COLORREF first, COLORREF second, int single);
// Item height of the combo at a DPI: 16 up to 96, else DPI / 6.
int ColorComboItemHeight(int dpi);

struct ColorButtonState {
  LPARAM Param;
  COLORREF Color;
};
struct ColorComboState {
  LPARAM Param;
  int Single;  // non-zero: single-colour mode
};
struct ArrowGlyphState {
  LPARAM Param;
  int Direction;  // 0 up, 1 down, 2 left, 3 right; others draw nothing
};

LRESULT CALLBACK ColorButtonProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                 DWORD_PTR slot);
LRESULT CALLBACK ColorComboProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                DWORD_PTR slot);
LRESULT CALLBACK ArrowGlyphProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                DWORD_PTR slot);
LRESULT CALLBACK ClickForwardProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR slot);

// Subclasses control id of dialog with proc and sends WMA_CTLINIT with
// param; 1 when the control took its record, 0 when memory failed (the
// subclass is then removed). A missing control gives -1.
int InitSubclassedControl(HWND dialog, int id, SUBCLASSPROC proc, void** slot, LPARAM param);
