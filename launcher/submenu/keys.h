// Keys while sub-menus are open: which level takes a key, assigned keys as
// sub-menu commands, a child menu's buttons by their own shortcut keys, and
// selecting items by typing the beginning of their names.
#pragma once
#include <windows.h>

struct ButtonInfo;
struct OpenMenu;

// window may be null: the key goes to the top level.
void SubMenuKeyDown(HWND window, UINT key, int forward);
void SubMenuKeyUp(HWND window, UINT key, int forward);
void SubMenuChar(HWND window, wchar_t character, int forward);
HWND FindKeyTargetMenu(OpenMenu* m, int fromMouse, int forward, int command);
void SelectHoverMenuItem(int ignored, ButtonInfo* button);

// Command (48..79) assigned to a key code (modifiers 0x100 Shift, 0x200
// Ctrl, 0x400 Alt, 0x800 Win above the virtual key) in the 80 launcher key
// slots; -1 none. Without a match a Shift code tries the cursor moves.
int FindSubMenuKeyCommand(const WORD* keys, UINT code);
// Item the type-ahead prefix selects, walking once from start and skipping
// unnamed entries; -1 none. names[i] null for entries that cannot be chosen.
int FindTypedItem(const wchar_t* const* names, int count, int start, const wchar_t* prefix, int chars);
