// The Design 1 and Design 2 option pages (the current view mode's look,
// previewed live) and the Adjust Position dialog they open.
#pragma once
#include <windows.h>

enum { IDD_ADJUST_POSITION = 181 };

INT_PTR CALLBACK Design1PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK Design2PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// lParam: margin 0 caption, 1 tab text, 2 button icon, 3 button text.
INT_PTR CALLBACK AdjustPositionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Transparency trackbar (0-20) of an Alpha, and the Alpha a position stores
// (never below position 2).
int AlphaTrackbarPosition(int alpha);
int AlphaOfTrackbarPosition(int position);
// Caption mode row of the caption combo for DispOption, and its bits.
int CaptionModeRow(UINT dispOption);
UINT CaptionModeBits(int row);
