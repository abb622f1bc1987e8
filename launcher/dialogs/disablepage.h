// The Disabling page (Restraint bits 0-13) and the list of applications
// in front of which chosen functions are switched off.
#pragma once
#include <windows.h>

INT_PTR CALLBACK DisablePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog 182: replaces the live suppression list on OK; 1 for OK.
INT_PTR CALLBACK AppDisableDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int EditAppDisableList(HWND owner);
