// The Display page: where the launcher shows for each way of calling it,
// its z-order, the standby position, the tooltips and the tray icon.
#pragma once
#include <windows.h>

INT_PTR CALLBACK DisplayPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Position row (0 around the cursor .. 4 specified coordinates) of way k
// (0 clicks, 1 edges, 2 circles, 3 hot key) in a DispPosition word.
int DisplayPositionRow(UINT dispPosition, int way);
// The word with way k set to row, the other ways kept.
UINT SetDisplayPosition(UINT dispPosition, int way, int row);
