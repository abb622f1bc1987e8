/*
 * Turns launcher commands, click codes and keys into search-window actions, and works out the
 * window's place, width, row count and edge hit codes from plain rectangles and DPI values. A
 * place comes from the launcher rectangle plus either the offset kept in the design or the
 * DPI-scaled shadow margins, and is held to the least width. KeepSearchPlace writes a place back
 * as an offset from the launcher, so SearchPlaceFromDesign finds it again after the launcher
 * moves.
 */
#include "submenu/searchrules.h"

#include "core/commands.h"
#include "core/keyinput.h"
#include "render/design.h"
#include "render/draw.h"
#include "store/settings.h"

static const int kMinWidth = 100;

// Commands without a named constant are matched by number. Any other command gives SA_NONE. For
// the view-mode command, viewMode 1 gives 40008 and 0 gives 40009.
SearchAction SearchActionFor(int command, int viewMode) {
  switch (command) {
    case LC_UP: return {SA_SELECT_UP, 0};
    case LC_DOWN: return {SA_SELECT_DOWN, 0};
    case LC_PRESS: return {SA_LAUNCH, 0};
    case 27: return {SA_ITEM, 40063};     // run as administrator
    case 28: return {SA_ITEM, 40064};     // launch with the clipboard
    case 29: return {SA_ITEM, 40065};     // open its folder
    case 30: return {SA_ITEM_AT, 40067};  // the folder as a menu
    case 33: return {SA_ITEM, 40041};     // properties
    case 34: return {SA_ITEM, 40032};     // parent folder
    case 35: return {SA_ITEM_AT, 40033};  // parent folder as a menu
    case LC_SHELL_MENU: return {SA_SHELL_MENU, 0};
    case LC_BUTTON_MENU: return {SA_BUTTON_MENU, 0};
    case LC_HIDE: return {SA_CLOSE, 0};
    case 39: return {SA_MENU, 40005};  // pin
    case 40: return {SA_MENU, 40006};  // restricted mode
    case 41: return {SA_MENU, 40007};  // search
    case LC_VIEW_MODE: return {SA_MENU, viewMode ? 40008 : 40009};
    case 44: return {SA_MENU, 40019};  // options
    case 45: return {SA_MENU, 40003};  // help
    case LC_EXIT: return {SA_MENU, 40004};
  }
  return {SA_NONE, 0};
}

// Relies on the enum order: SA_LAUNCH through SA_BUTTON_MENU are the contiguous kinds that act on
// a hit.
int SearchActionNeedsHit(int kind) { return kind >= SA_LAUNCH && kind <= SA_BUTTON_MENU; }

int SearchClickCommand(const ClickActionTable& t, int code, int overHit) {
  if (code < 0 || code >= kClickCodes) return -1;
  int action = (overHit ? t.Button : t.Caption)[code];
  // A stored 0 means no action, so a stored 1 is command 0.
  return action > 0 ? action - 1 : -1;  // stored as command + 1
}

int SearchKeyCommand(const WORD* keys, int count, int vk, UINT mods, int leftWinDown, int rightWinDown) {
  int code = MakeKeyCode(vk, mods, leftWinDown, rightWinDown);
  // Only the low byte holds the key itself; modifiers alone leave it zero.
  if (!(code & 0xFF)) return -1;  // a lone modifier names nothing
  return FindLauncherKey(keys, count, code);
}

int SearchKeyStaysInEdit(int vk, UINT mods) {
  if (vk == VK_LEFT || vk == VK_RIGHT) return 1;
  // Backspace or Delete with any of the low four modifier bits set goes on to the launcher keys.
  return (vk == VK_BACK || vk == VK_DELETE) && !(mods & 0xF);
}

int SearchMinWidth(int dpi) { return ScaleForDpi(kMinWidth, dpi); }

SearchPlace SearchPlaceFromDesign(const ViewModeDesign& d, RECT l, RECT main, RECT search, int dpi) {
  SearchPlace p;
  if (d.SearchWindowW > 0) {
    p = {l.left + d.SearchWindowX, l.top + d.SearchWindowY, d.SearchWindowW};
  } else {
    auto s = [dpi](LONG v) { return ScaleForDpi((int)v, dpi); };
    // At 96 DPI: launcher left 100, main.left 10, search.left 4 gives X 106, so the two shadows
    // overlap and the bodies line up.
    p.X = l.left + s(main.left) - s(search.left);
    p.Y = l.bottom - s(main.bottom) - s(search.top);
    p.Width = (l.right - l.left) - s(main.left) - s(main.right) + s(search.left) + s(search.right);
  }
  int least = SearchMinWidth(dpi);
  if (p.Width < least) p.Width = least;
  return p;
}

SearchPlace KeepSearchPlace(ViewModeDesign* d, RECT l, SearchPlace p, int layoutDpi, int dpi) {
  d->SearchWindowX = p.X - l.left;
  d->SearchWindowY = p.Y - l.top;
  d->SearchWindowW = p.Width;
  // Rescales only when both DPIs are known and differ.
  if (layoutDpi > 0 && dpi > 0 && layoutDpi != dpi) {
    d->SearchWindowX = MulDiv(d->SearchWindowX, dpi, layoutDpi);
    d->SearchWindowY = MulDiv(d->SearchWindowY, dpi, layoutDpi);
    d->SearchWindowW = MulDiv(d->SearchWindowW, dpi, layoutDpi);
    p.Y = l.top + d->SearchWindowY;
    p.Width = d->SearchWindowW;
  }
  return p;
}

int SearchShownRows(int hits, int workHeight, int fixedHeight, int rowHeight) {
  if (hits <= 0) return 0;
  if (rowHeight <= 0) return 1;
  // Work 1000, fixed 100, row 30 gives room 30, so 50 hits list 30. A fixed part taller than the
  // work area still lists one row.
  int room = (workHeight - fixedHeight) / rowHeight;
  if (room < 1) room = 1;
  return hits < room ? hits : room;
}

SearchPlace SizeSearchPlace(SearchPlace p, int mode, int dx, int dy, int dpi) {
  int least = SearchMinWidth(dpi);
  switch (mode) {
    case SEARCH_SIZE_LEFT:
      // The right edge stays put: at the least width the left one stops.
      if (p.Width - dx < least) dx = p.Width - least;
      p.X += dx;
      p.Width -= dx;
      break;
    case SEARCH_SIZE_RIGHT:
      p.Width += dx;
      if (p.Width < least) p.Width = least;
      break;
    case SEARCH_MOVE:
      p.X += dx;
      p.Y += dy;
      break;
  }
  return p;
}

int SearchHitCode(RECT w, RECT size, int dpi, POINT pt) {
  if (pt.x < w.left || pt.x >= w.right || pt.y < w.top || pt.y >= w.bottom) return SEARCH_MOVE;
  if (pt.x - w.left < ScaleForDpi(size.left, dpi)) return SEARCH_SIZE_LEFT;
  // The right edge is measured from right - 1 because the rectangle is exclusive.
  if (w.right - 1 - pt.x < ScaleForDpi(size.right, dpi)) return SEARCH_SIZE_RIGHT;
  return SEARCH_MOVE;
}
