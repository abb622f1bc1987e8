// The Folders page (how folder buttons open, what a drop on them does, an
// alternative file manager) and the Menus page (sub-menu defaults).
#pragma once
#include <windows.h>

INT_PTR CALLBACK FolderPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MenuPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// FolderDefault from the two radio groups: open 0 open, 1 Explorer, 2 menu;
// drop 0 copy, 1 move, 2 system default.
UINT MakeFolderDefault(int open, int drop);
// The rows the radio groups show for a FolderDefault.
void SplitFolderDefault(UINT folderDefault, int* open, int* drop);
