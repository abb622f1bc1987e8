// The register-item dialog: the first step of adding a button. The user
// names a target (typed, browsed, a running program's window, a special
// folder, a built-in command or a plug-in's item) and the dialog fills the
// new-button template.
#pragma once
#include <windows.h>

struct NewButtonTemplate;

INT_PTR CALLBACK RegisterItemDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// 1 when the template was filled, 0 when cancelled.
int RunRegisterItemDialog(NewButtonTemplate* tmpl);

// Row r of the special-folder list and its CSIDL (24 rows).
const int kSpecialFolderRows = 24;
extern const int kSpecialFolderCsidl[kSpecialFolderRows];
// String of command row r (0-19) on Windows version os (GetOSVersion);
// 0 when the row is left out there.
int CommandRowString(int row, int os);
