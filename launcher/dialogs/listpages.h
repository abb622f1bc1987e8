// The Events option page (the start-up, exit, sleep and resume lists, each
// edited in the item list editor) and the Plugins option page (the DLLs of
// Plugins\, enabled or disabled on apply).
#pragma once
#include <windows.h>

INT_PTR CALLBACK EventsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PluginsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// The apply of the Plugins page, row by row: an unchecked row's plug-in is
// unloaded when loaded, a checked one added and loaded unless present; the
// settings' plug-in list follows.
void ApplyPluginRows(HWND listView);
