// Rules of the search window without windows: what a launcher command does
// there, which keys stay with the edit field, and the window's placement,
// sizing and the place it keeps relative to the launcher.
#pragma once
#include <windows.h>

struct ViewModeDesign;

// What a launcher command does in the search window.
enum SearchActionKind {
  SA_NONE,         // not taken: the key or click is left to others
  SA_SELECT_UP,
  SA_SELECT_DOWN,
  SA_LAUNCH,       // LaunchItem of the selected hit
  SA_ITEM,         // DoItemCommand(Id) on the selected hit
  SA_ITEM_AT,      // the same, at a point
  SA_SHELL_MENU,
  SA_BUTTON_MENU,
  SA_CLOSE,        // hide the launcher
  SA_MENU,         // OnMenuCommand(Id): launcher-wide
};
struct SearchAction {
  int Kind;
  int Id;
};
// viewMode: the current view mode (0 or 1), for switching to the other one.
SearchAction SearchActionFor(int command, int viewMode);
// 1 for the commands that act on a hit (they need a selected one).
int SearchActionNeedsHit(int kind);

struct ClickActionTable;
// The launcher command of a click (click code) in the search window: the
// button row of the user's click actions over a hit, the caption row beside
// the hits; -1 none.
int SearchClickCommand(const ClickActionTable& t, int code, int overHit);

// The launcher command of a key in the search window, -1 none. mods are
// GetModifierState bits; a plain key without modifiers is looked up too.
int SearchKeyCommand(const WORD* keys, int count, int vk, UINT mods, int leftWinDown, int rightWinDown);
// 1 when the key always goes to the edit field: the caret keys, and
// Backspace and Delete without modifiers.
int SearchKeyStaysInEdit(int vk, UINT mods);

// The window's place on the screen: left, top and width (the height follows
// the hits).
struct SearchPlace {
  int X, Y, Width;
};
int SearchMinWidth(int dpi);
// Where the window goes: the place kept in the design relative to the
// launcher, or right below the launcher's body when none is kept (width 0).
// mainShadow and searchShadow are the skin's shadow margins at 96 DPI.
SearchPlace SearchPlaceFromDesign(const ViewModeDesign& d, RECT launcher, RECT mainShadow, RECT searchShadow, int dpi);
// Keeps place in the design relative to the launcher. When the window was
// laid out for another DPI (layoutDpi, 0 unknown), the kept values are
// scaled to dpi and the returned place takes y and width from them.
SearchPlace KeepSearchPlace(ViewModeDesign* d, RECT launcher, SearchPlace place, int layoutDpi, int dpi);
// Rows the window lists: one per hit, but no more than fit into the work
// area's height beside the edit field and the frame (fixed); at least one.
int SearchShownRows(int hits, int workHeight, int fixedHeight, int rowHeight);
// Sizing modes (also SetSearchCursor's hit codes).
enum { SEARCH_SIZE_LEFT = 1, SEARCH_SIZE_RIGHT = 3, SEARCH_MOVE = 9 };
// One step of sizing by the mouse: the left edge, the right edge or the
// whole window follow the cursor by dx, dy; the width stays at least the
// least width.
SearchPlace SizeSearchPlace(SearchPlace p, int mode, int dx, int dy, int dpi);
// Hit code of a screen point: window is the window rectangle, already less
// its shadow; sizeArea holds the edge widths at 96 DPI.
int SearchHitCode(RECT window, RECT sizeArea, int dpi, POINT pt);
