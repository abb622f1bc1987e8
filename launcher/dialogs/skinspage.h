// The Skins page of the options sheet: the skins of the Skins folder and the
// classic look, switched at once as a preview that Cancel undoes, the skin's
// recommended sizes and a reset of the text settings.
#pragma once
#include <windows.h>

INT_PTR CALLBACK SkinsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Which entries of a listing of Skins\*.* may be folder skins: directories,
// with "." and ".." left out by name wherever the listing puts them. Writes
// the indexes into picked (room for count) and returns how many.
int PickSkinFolders(const WIN32_FIND_DATAW* entries, int count, int* picked);

