// The "Running Applications" picker: a list of other programs' top-level
// windows, and a finder mode in which the next click picks the window
// under the cursor.
#pragma once
#include <windows.h>

struct WindowPickResult {
  INT_PTR Caller[2];  // the opener's own
  wchar_t Title[1024];
  wchar_t Class[1024];
  wchar_t Exe[260];
};

INT_PTR CALLBACK WindowPickerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog 183 over owner; 1 when a window was picked into result.
int PickRunningWindow(HWND owner, WindowPickResult* result);

// A window the list offers, from its style (GetWindowInfo) and whether its
// title is empty.
int IsPickerCandidate(DWORD style, int hasTitle);
// The top-level window a click on window lands in: parents are climbed
// while a window's parent is not its owner. exe (1024 characters) gets the
// clicked window's program. NULL when nothing was hit or the window
// belongs to process ownPid.
HWND ResolvePickedWindow(HWND clicked, DWORD ownPid, wchar_t* exe);
