// The commands of a sub-menu level (48 to 79): whether one may run, the
// cursor item, the multiple selection, scrolling of the item grid and the
// item tooltips. Keys, clicks and the general menu all end here. The grid
// arithmetic is in pure functions below the window code.
#pragma once
#include <windows.h>
#include <commctrl.h>

struct OpenMenu;
struct ButtonInfo;

enum : int {
  SMCMD_UP = 48,
  SMCMD_DOWN = 49,
  SMCMD_LEFT = 50,
  SMCMD_RIGHT = 51,
  SMCMD_FIRST = 52,
  SMCMD_LAST = 53,
  SMCMD_TOGGLE_SELECT = 54,
  SMCMD_SELECT_RANGE = 55,
  SMCMD_SELECT_ALL = 56,
  SMCMD_DESELECT_ALL = 57,
  SMCMD_SCROLL_UP = 58,
  SMCMD_SCROLL_DOWN = 59,
  SMCMD_SCROLL_LEFT = 60,
  SMCMD_SCROLL_RIGHT = 61,
  SMCMD_PAGE_UP = 62,
  SMCMD_PAGE_DOWN = 63,
  SMCMD_CLOSE_CHILD = 64,
  SMCMD_CLOSE_ALL = 65,
  SMCMD_OPEN = 66,
  SMCMD_CUT = 67,
  SMCMD_COPY = 68,
  SMCMD_COPY_PATH = 69,
  SMCMD_PASTE = 70,
  SMCMD_DELETE = 71,
  SMCMD_PROPERTIES = 72,
  SMCMD_RENAME = 73,
  SMCMD_NEW_FOLDER = 74,
  SMCMD_OPEN_FOLDER = 75,
  SMCMD_PARENT_AS_MENU = 76,
  SMCMD_TOGGLE_TIPS = 77,
  SMCMD_SHELL_MENU = 78,
  SMCMD_GENERAL_MENU = 79,
};

// Process-wide input state of the sub-menu windows.
struct SmInputState {
  int Wheel;           // wheel amount of the next scroll step (120 = one notch)
  POINT KeptCursor;    // cursor when the tree state SMTS_CURSOR_KEPT was set
  POINT PressPoint;    // screen point of the last button-down on an item
  DWORD ScrollPressTick;
  wchar_t Typed[260];  // type-ahead prefix
  DWORD TypedTick;
  int Cycling;         // typing one letter again steps through its items
  int KeyLevel;        // level a button shortcut key was matched in, -1 none
};
extern SmInputState g_SmInput;

// --- the grid, without windows ------------------------------------------------------------

struct SmGridView {
  int Count, Rows, Columns, First, Current;
};
// Index the cursor command (48..53) moves to; -1 when refused.
int ComputeCursorTarget(const SmGridView& g, int command);
// First visible index after scroll command 58..63 with the wheel amount;
// -1 when the command does not apply (wrong kind of grid, already at the
// end). Never less than one line or one column per step.
int ComputeScrollFirst(const SmGridView& g, int command, int scrollLines, int wheel);
// First visible index that makes index visible (index outside the range).
int ComputeRevealFirst(const SmGridView& g, int index);
// The first visible index kept within the grid's range.
int ClampScrollFirst(int first, int count, int rows, int columns);
// Indices added by a range selection from the cursor to the highest
// selected index: [*from, *to]; 0 when there are none.
int ComputeRangeToAdd(int current, int highestSelected, int* from, int* to);
// 1 when a history menu accepts the command.
int HistoryMenuAccepts(int command);
// The sort word after choosing a sort key: the same key again toggles the
// reverse bit, another key replaces the old word.
UINT NextSortWord(UINT old, UINT key);
// Tooltip text of a shell entry into out (1024 characters).
void FormatSmTooltip(const wchar_t* name, const FILETIME* written, ULONGLONG size, int plainFolder, wchar_t* out,
                     int outChars);

// --- on a level ---------------------------------------------------------------------------

int RunSubMenuCommand(OpenMenu* m, int command, int fromMouse);
int MoveSubMenuCursor(OpenMenu* m, int command);
void SelectSubMenuIndex(OpenMenu* m, int index, int withShift);
// index -1 means the item whose child is open. 1 when the cursor moved.
int SetCurrentSmItem(OpenMenu* m, int index);
void ToggleSmItemSelection(OpenMenu* m, int index, int mayRemove, int redraw);
void SelectSmItemRange(OpenMenu* m);
void SelectAllSmItems(OpenMenu* m);
void DeselectAllSmItems(OpenMenu* m);
void ScrollSubMenu(OpenMenu* m, int commandOrIndex, int isIndex);
void ToggleSubMenuTooltips();
// The level's tooltip window, and one tool per visible item.
HWND CreateSubMenuTooltip(HWND owner);
void UpdateSubMenuTooltipTools(OpenMenu* m);
void SubMenuTooltipText(HWND window, NMTTDISPINFOW* request);
int IsSmItemSelected(const OpenMenu* m, int index);
// Index of the visible item under a client point, -1 none.
int SmItemAtPoint(const OpenMenu* m, POINT client);
// Index of the visible item under the cursor, -1 none.
int SmItemUnderCursor(const OpenMenu* m);
void RedrawWholeSubMenu(OpenMenu* m);
// Remembers the cursor: the mouse takes the hover back only after moving.
void KeepSubMenuCursor();
// Asks the launcher window to close the menus and then open the button's
// location as a menu where this level stands (flags OLF_ITEM_AS_MENU: the
// button itself as a menu, at the cursor). Posted: opening a menu ends
// this tree, which a handler on the stack may still use.
void PostSmOpenLocation(const OpenMenu* m, ButtonInfo* b, UINT flags);
