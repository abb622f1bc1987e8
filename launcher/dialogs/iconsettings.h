// The Icon Settings dialog: a button's icon and its overlay icon (size,
// corner and offset for the launcher and for menus), with two previews.
#pragma once
#include <windows.h>

enum { IDD_ICON_SETTINGS = 158 };

// lParam: the item properties dialog's working copy of the ButtonInfo, the
// only thing it changes. Ends with 1 after OK.
INT_PTR CALLBACK IconSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A typed overlay size brought into 0..128.
int ClampOverlaySize(int size);
// The overlay settings as the dialog starts them: size 0 gives 16 for
// buttons (target 0) and 10 for menus, base position 0 gives 4.
void DefaultOverlaySetting(int target, int* size, int* basePos);
