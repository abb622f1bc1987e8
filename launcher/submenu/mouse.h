// The mouse over a sub-menu level: hover and its timers, presses and
// releases on items, the click actions of the sub-menu row, the wheel, the
// scroll buttons with auto-repeat, press-and-hold, and the cursor shape.
#pragma once
#include <windows.h>

struct OpenMenu;

// Timers on a level's window.
enum : UINT_PTR {
  SM_TIMER_CASCADE = 10,
  SM_TIMER_CLOSECHILD = 11,
  SM_TIMER_HOLD = 12,
  SM_TIMER_SCROLL = 13,
};
// Press-and-hold pseudo message of SubMenuMouseButton.
const UINT kSmHoldMessage = 0x800B;

// SPI_GETMENUSHOWDELAY, or 400 ms.
UINT SubMenuShowDelay();
void SetSubMenuCursor();
void SubMenuMouseButton(HWND window, UINT message, WPARAM wParam, int forward);
int SubMenuMouseAction(OpenMenu* m, UINT message);
int SubMenuMouseMove(OpenMenu* m, int flag);
int SubMenuHoverItem(OpenMenu* m, int fromCursor);
int SubMenuScrollButtonAction(OpenMenu* m, UINT message);
int SubMenuScrollButtonState(OpenMenu* m, int pressed, int draw);
void CALLBACK SubMenuScrollTimerProc(HWND window, UINT, UINT_PTR id, DWORD);
void CALLBACK SubMenuHoldTimerProc(HWND window, UINT, UINT_PTR id, DWORD);
// Command of the sub-menu click row for a click code (-1 none), turned
// into paging over a scroll button and into columns with several columns.
int SubMenuClickCommand(const int* menuRow, int clickCode, int overScrollButton, int columns);
// Takes the point of a mouse message (client coordinates, or screen ones
// for the wheel) as the point the handlers above work on.
void NoteSubMenuEventPoint(HWND window, LPARAM lParam, int screen);
// The screen point noted last.
POINT SubMenuEventPoint();
