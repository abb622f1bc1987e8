// The add-page dialog: asks for a name and appends a page after the last.
#pragma once
#include <windows.h>

INT_PTR CALLBACK AddPageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Menu command 40020 once the page limit is checked.
void ShowAddPageDialog();
// Appends the page named name (null: no name) with the default design,
// tells the plug-ins, shows it and writes the settings. 1 done, 0 when
// memory ran out (nothing changed; the message is shown).
int AddNamedPage(const wchar_t* name);
