// The direct mouse launch dialog: which clicks, edges and circles start one
// button straight away. It edits the live assignment tables; the item
// properties dialog keeps a snapshot to restore on its own Cancel.
#pragma once
#include <windows.h>

// Edge slot of an edge-list row: the rows pair each place's entering slot
// (0-7) with its leaving slot (8-15).
int EdgeSlotOfRow(int row);
// The 16 edge rows with their check boxes, each row's parameter the slot's value.
void FillEdgeList(HWND owner, HWND listView);
// A row's check box changed to checked: it takes the button's ItemRef and
// name; unchecked: 0 and no name.
void OnEdgeListCheck(HWND listView, int row, int checked, int list, int index);

// lParam: the button's list in the low 16 bits, its index in the high 16.
INT_PTR CALLBACK MouseLaunchDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// 1 after OK.
int OpenMouseLaunch(HWND owner, int list, int index);
