// The Mouse page of the options sheet: what extra clicks do on buttons, the
// title bar, the tray icon and the sub-menus, the press-and-hold delay on
// buttons and the gestures that start dragging a button.
#pragma once
#include <windows.h>

INT_PTR CALLBACK MousePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Targets: 0 buttons, 1 title bar, 2 tray icon, 3 sub-menus.
const int kMouseTargets = 4;
// Operation rows a target offers and the click code of a row (-1 for none).
int GetMouseOperationCount(int target);
int GetMouseOperationCode(int target, int row);
// Function rows of a target and the stored value of a row (launcher command
// + 1, 0 = none; -1 for no such row).
int GetMouseFunctionCount(int target);
int GetMouseFunctionValue(int target, int row);
// Drag combos: the move combo has rows Simple, Shift, Ctrl, Alt; the OLE
// combo None and the same four. They never hold the same gesture: after a
// change of one (oleChanged says which) the other gives way.
void ResolveDragCombos(int* moveRow, int* oleRow, int oleChanged);
// Combo rows of a stored DragOption and back.
void GetDragRows(UINT dragOption, int* moveRow, int* oleRow);
UINT MakeDragOption(int moveRow, int oleRow);
