// The colour editor shared by the tab and button design dialogs and the
// Design 1 page (one set of control ids means the same everywhere), the
// design dialogs themselves and the page preview.
#pragma once
#include <windows.h>

#include "dialogs/colorctl.h"
#include "render/design.h"
#include "store/items.h"

enum {
  IDD_DESIGN_SKIN = 154,     // with a skin: pattern number
  IDD_DESIGN_CLASSIC = 155,  // classic look: gradient type list
};

struct DesignEditorState {
  DesignColors* Edited;
  ColorButtonState* Buttons[6];
  ColorComboState* Combos[5];
  int Failed;       // a control could not take its record
  int Loading;      // WMA_LOADDESIGN runs: its commands are no user change
  int Changed;      // set by every handled user command; the owner clears it
};

// Which design of a page a design dialog edits: 0-2 tab normal, hover,
// selected; 3-5 button normal, hover, down.
struct DesignEditRequest {
  PageInfo* Page;
  int Type;
};

// Gradient list item c (0-7) as a Flag code: 1-4, then 1-4 mirrored.
UINT GradientCodeOfItem(int item);
// The list item of a Flag's gradient code; 0 for a code without an item.
int GradientItemOfFlag(UINT flag);
// Flag with its gradient code (low five bits) replaced by code.
UINT ReplaceGradientCode(UINT flag, UINT code);
// ShadowAlpha 0-255 shown as transparency percent, and back.
int ShadowPercentOfAlpha(int alpha);
int ShadowAlphaOfPercent(int percent);

// The owner forwards every message it does not fully handle; WM_INITDIALOG
// with lParam = the DesignColors to edit; WM_COMMAND IDOK stores the controls.
INT_PTR DesignColorsEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, DesignEditorState* state);
// Dialogs 154 and 155; lParam a DesignEditRequest; ends with 1 when stored.
INT_PTR CALLBACK DesignDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Opens 154 with a skin in use, else 155; 1 when the design was stored.
int EditPageDesign(HWND owner, PageInfo* page, int type);
// Combo of the first colour row that holds id in any column, -1 when none.
int FindColorRowCombo(int id);
void FillWithBackdropColor(HWND dialog, HWND control, HDC dc);
// The preview of design type of page into control's DC (the Pages page).
void DrawPagePreview(HWND control, HDC dc, const PageInfo* page, HICON icon, int type);
