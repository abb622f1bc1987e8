// The item properties dialog: every field of one button, edited on a
// working copy and written back on OK.
#pragma once
#include <windows.h>

struct ButtonInfo;

INT_PTR CALLBACK ItemPropDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Menu command 40041: shows the page that holds the button, then the
// dialog; nothing while another dialog is open. 1 when the button changed.
int OpenItemProperties(ButtonInfo* button);
