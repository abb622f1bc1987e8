// The Keyboard page of the options sheet: the keys of the 80 launcher
// commands, the hot key that shows the launcher with its initial page, and
// the keyboard options.
#pragma once
#include <windows.h>

INT_PTR CALLBACK KeyboardPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Commands 0-47 act in the launcher window, 48-79 in the sub-menus; a key
// serves one command of each group at most. Gives command the code, takes it
// from the others of its group and returns how many lost it.
int AssignLauncherKey(WORD* codes, int command, WORD code);
// The press count (bits 12-15) one up (up != 0) or down, within 0-9; a code
// without a key stays as it is.
WORD StepPressCount(WORD code, int up);
// Row 0 of the hot-key table takes the show hot key and its page (no key:
// no page, 0); a button that held the same key loses it, and the
// hook library gets the table. Returns 1 when the key changed.
int StoreShowHotKey(WORD code, int page);
