// The Other page of the options sheet: the automatic backup, the general
// option bits, single user mode and the process priority, written on apply.
#pragma once
#include <windows.h>

struct SettingsState;

INT_PTR CALLBACK OtherPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

const int kMinBackupDays = 1, kMaxBackupDays = 99;
int ClampBackupDays(int days);
// The backup as the page leaves it: on only when checked with a file (quotes
// around it dropped). A change of file or days, or turning it on, makes the
// next backup due at once; turned off, the file and days stay. 0 when the
// file could not be kept (nothing changed then).
int StoreBackupChoice(SettingsState* st, int checked, int days, const wchar_t* file);

