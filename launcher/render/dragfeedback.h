// Feedback while a tab or button of the launcher window is dragged: the
// insertion mark, a thin bar before the tab or cell under the cursor drawn
// by saving and restoring the pixels under it, and the translucent drag
// image window that follows the cursor (layered mode only).
#pragma once
#include <windows.h>

// Targets of the feedback.
enum { DFT_TAB = 1, DFT_BUTTON = 2 };
// Kinds: 1 drag starts, 2 cursor moved, 4 cursor left, 5 entered (drag
// window only), 6 cancelled, 7 dropped; 3 keeps the image on top.
enum { DFK_START = 1, DFK_MOVE = 2, DFK_TOPMOST = 3, DFK_LEFT = 4, DFK_ENTERED = 5, DFK_CANCEL = 6, DFK_DROP = 7 };

// Kind 7 answers the insertion index (tab or cell), else -1.
int ShowDragFeedback(int kind, int target, int push);
// DIM_SHOW shows the mark at rect (client); other modes hide it; DIM_FREE
// also frees the saved pixels.
enum : UINT { DIM_SHOW = 0x40000000u, DIM_FREE = 0x80000000u };
void DrawInsertMark(UINT mode, const RECT* rect, int push);
void UpdateDragWindow(int command, int kind);
LRESULT CALLBACK DragWndProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam);
// Ends every feedback at once (the launcher hides).
void HideDragFeedback();

// A top-down 32-bit DIB section of w x h (its alpha kept), or null.
HBITMAP MakeBitmap(HDC like, int w, int h);

// Rules without windows.
int InsertMarkThickness(int dpi);
// pitch: the scaled tab or button pitch along the mark's direction.
int InsertGap(int scaledPitch, int dpi);
// The mark before a target rectangle (client); vertical: a bar above.
RECT InsertMarkRect(RECT target, int gap, int thickness, int above);

// While held (a sub-menu drives its own drag), the drag window is left alone.
void HoldDragWindow(int held);

// The current mark (empty = none), for tests and screenshots.
RECT CurrentInsertMark();
HWND CurrentDragWindow();
