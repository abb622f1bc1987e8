#include "submenu/searchwnd.h"

#include <commctrl.h>

#include "core/commands.h"
#include "core/hookctl.h"
#include "render/iconcache.h"
#include "core/keyinput.h"
#include "core/input.h"
#include "core/launch.h"
#include "core/mainwnd.h"
#include "core/menucmd.h"
#include "core/mouseinput.h"
#include "core/showhide.h"
#include "core/startup.h"
#include "core/ticker.h"
#include "core/winhelpers.h"
#include "core/hookbind.h"
#include "render/backbuffer.h"
#include "render/design.h"
#include "render/draw.h"
#include "render/hittest.h"
#include "render/layout.h"
#include "render/paint.h"
#include "render/skin.h"
#include "state.h"
#include "store/items.h"
#include "store/outlets.h"
#include "submenu/records.h"
#include "submenu/search.h"
#include "submenu/searchrules.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"

static const int kMaxText = 260, kIconSide = 16, kLargeIconSide = 32;
static const UINT kDebounceTimer = 1, kDpiTimer = 2, kFocusTimer = 3;
// Checks of the focus after it was given to the edit, 50 ms apart.
static const int kFocusChecks = 10;
static void CheckEditFocus();
static const UINT kLaunchFlags = 512, kMouseLaunchFlags = 640;
static const UINT_PTR kFirstTool = 2200;
static const UINT DISP_LARGE_ICONS = 0x200;

// Window flags.
enum : UINT {
  SWF_MENU = 0x1,        // a menu of a hit is open
  SWF_HOVER_HOLD = 0x8,  // the selection stays until the mouse moves 10 pixels
  SWF_REANCHOR = 0x10,
  SWF_KEY_HELD = 0x20,   // key-downs wait for a key-up (the key that opened the window)
  SWF_COMMAND = 0x40,    // a menu command runs
};

namespace {
struct SearchWindowState {
  HWND Wnd, Edit, Tip;
  HHOOK Hook;
  HFONT Font;
  int LayoutDpi;
  SearchPlace Place;
  int Height;
  int RowHeight, EditHeight, EditLeft, EditTop, EditWidth, RowsTop;
  int Rows;       // hits listed: no more than the work area holds
  int ToolCount;  // tooltip tools, one per listed row
  HDC BackDc;
  HBITMAP BackBitmap;
  int Selected, Pressed;
  int Sizing;
  POINT SizingAnchor, HoverAnchor;
  UINT Flags;
  int RightPress;
  int Ready;
  int FocusChecks;  // left to run after the edit was given the focus
  SearchResults Shown;  // swapped in on this thread only
};
SearchWindowState g_Search;
}  // namespace

static void ShowSearchCursor();

HWND SearchWindow() { return g_Search.Wnd; }
HWND SearchEdit() { return g_Search.Edit; }

static int Classic() { return !HasSkin(); }

static int WindowDpi() {
  int dpi = g_Search.Wnd ? GetWindowDpi(g_Search.Wnd, nullptr) : 0;
  return dpi > 0 ? dpi : 96;
}

static RECT Frame(int dpi) { return SkinFrameWidths(SLOT_SEARCHFRAME, dpi); }

// Exclusive client rectangle of row i.
static RECT RowRect(int i) {
  const SearchWindowState& s = g_Search;
  RECT f = Frame(WindowDpi());
  int top = s.RowsTop + i * s.RowHeight;
  return RECT{f.left, top, f.left + s.EditWidth, top + s.RowHeight};
}

static int IconSide(int dpi) {
  return ScaleForDpi((g_App.Settings.DispOption & DISP_LARGE_ICONS) ? kLargeIconSide : kIconSide, dpi);
}

static void MakeTip() {
  SearchWindowState& s = g_Search;
  if (s.Tip) DestroyWindow(s.Tip);
  s.ToolCount = 0;
  DWORD style = WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP;
  if (g_App.Settings.DispOption & DISP_TOOLTIPS_BALLOON) style |= TTS_BALLOON;
  if (!EnsureCommonControls()) return;
  s.Tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", style, 0, 0, 10, 10, s.Wnd, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  if (!s.Tip) return;
  SendMessageW(s.Tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(g_App.Settings.TipsDelay, 0));
  int width = g_App.Settings.TipsWidth;
  SendMessageW(s.Tip, TTM_SETMAXTIPWIDTH, 0, width ? width : -1);
}

// One tool per listed row; each row's rectangle (inclusive) is kept in its
// result. Tools of rows that stay only move: a layout costs one message per
// row, not a rebuild of the tool list.
static void RenewTools() {
  SearchWindowState& s = g_Search;
  for (int i = 0; i < s.Rows; i++) {
    RECT r = RowRect(i);
    s.Shown.Items[i]->Rect = RECT{r.left, r.top, r.right - 1, r.bottom - 1};
  }
  if (!s.Tip) return;
  for (; s.ToolCount > s.Rows; s.ToolCount--) {
    TOOLINFOW ti = {sizeof ti};
    ti.hwnd = s.Wnd;
    ti.uId = kFirstTool + s.ToolCount - 1;
    SendMessageW(s.Tip, TTM_DELTOOLW, 0, (LPARAM)&ti);
  }
  for (int i = 0; i < s.Rows; i++) {
    TOOLINFOW ti = {sizeof ti};
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = s.Wnd;
    ti.uId = kFirstTool + i;
    ti.rect = RowRect(i);
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    if (i < s.ToolCount) {
      SendMessageW(s.Tip, TTM_NEWTOOLRECTW, 0, (LPARAM)&ti);
    } else if (SendMessageW(s.Tip, TTM_ADDTOOLW, 0, (LPARAM)&ti)) {
      s.ToolCount = i + 1;
    } else {
      break;
    }
  }
}

static void MakeFont(int dpi) {
  SearchWindowState& s = g_Search;
  FontEntry e = g_App.Design.ViewMode[CurrentViewMode()].Fonts[FONT_SUBMENU];
  e.Font = nullptr;
  HFONT f = CreateFontForDpi(&e, dpi);
  if (!f) return;
  if (s.Font) DeleteObject(s.Font);
  s.Font = f;
}

// The edit field's height and place inside the window.
static void LayoutEdit(int dpi) {
  SearchWindowState& s = g_Search;
  if (s.Font) SendMessageW(s.Edit, WM_SETFONT, (WPARAM)s.Font, 0);
  HDC dc = GetDC(s.Edit);
  HGDIOBJ old = SelectObject(dc, s.Font ? (HGDIOBJ)s.Font : GetStockObject(DEFAULT_GUI_FONT));
  SIZE z = {};
  GetTextExtentPoint32W(dc, L"Dummy", 5, &z);
  SelectObject(dc, old);
  ReleaseDC(s.Edit, dc);
  s.EditHeight = z.cy * 3 / 2 < 22 ? 22 : z.cy * 3 / 2;
  RECT f = Frame(dpi);
  s.EditWidth = s.Place.Width - (f.left + f.right);
  if (Classic()) {
    s.EditLeft = f.left + 1;
    s.EditTop = f.top + 1;
    s.RowsTop = s.EditTop + s.EditHeight + ScaleForDpi(2, dpi);
  } else {
    const RECT& m = g_App.Skin.ItemMargin;
    s.EditLeft = f.left + ScaleForDpi(m.left, dpi);
    s.EditTop = f.top + ScaleForDpi(m.top, dpi);
    s.RowsTop = s.EditTop + s.EditHeight + ScaleForDpi(m.top, dpi);
  }
}

static int FieldWidth(int dpi) {
  const SearchWindowState& s = g_Search;
  if (Classic()) return s.EditWidth - 2;
  const RECT& m = g_App.Skin.ItemMargin;
  return s.EditWidth - ScaleForDpi(m.left + m.right, dpi);
}

static void PlaceEdit(int dpi) {
  SearchWindowState& s = g_Search;
  if (s.Edit)
    MoveWindow(s.Edit, s.Place.X + s.EditLeft, s.Place.Y + s.EditTop, FieldWidth(dpi), s.EditHeight, TRUE);
}

static void FreeBackBuffer() {
  SearchWindowState& s = g_Search;
  if (s.BackDc) DeleteDC(s.BackDc);
  if (s.BackBitmap) DeleteObject(s.BackBitmap);
  s.BackDc = nullptr;
  s.BackBitmap = nullptr;
}

enum : UINT { LS_X = 1, LS_Y = 2, LS_W = 4, LS_KEEP = 8, LS_BY_LAUNCHER = 0x10 };

// Places and sizes the window (flags LS_*); the place is kept in the
// design relative to the launcher, so that moving the launcher takes the
// window along and the next start finds it there.
static int LayoutSearchWindow(UINT flags, int x, int y, int width) {
  SearchWindowState& s = g_Search;
  if (!s.Wnd || !g_App.MainWnd) return 0;
  RECT l;
  GetWindowRect(g_App.MainWnd, &l);
  ViewModeDesign& d = g_App.Design.ViewMode[CurrentViewMode()];
  int dpi = WindowDpi();
  SearchPlace old = s.Place;
  int oldHeight = s.Height;
  if (!(flags & LS_KEEP)) {
    if (flags & LS_BY_LAUNCHER) {
      s.Place = SearchPlaceFromDesign(d, l, g_App.Skin.MainShadow, g_App.Skin.SearchShadow, dpi);
      if (d.SearchWindowW <= 0) s.LayoutDpi = dpi;
    } else {
      if (flags & LS_X) s.Place.X = x;
      if (flags & LS_Y) s.Place.Y = y;
      if (flags & LS_W) s.Place.Width = width;
    }
    if (s.Place.Width < SearchMinWidth(dpi)) s.Place.Width = SearchMinWidth(dpi);
    int dpiChanged = s.LayoutDpi && s.LayoutDpi != dpi;
    s.Place = KeepSearchPlace(&d, l, s.Place, s.LayoutDpi, dpi);
    if ((flags & LS_BY_LAUNCHER) || dpiChanged || !s.Font) MakeFont(dpi);
    s.LayoutDpi = dpi;
  }
  LayoutEdit(dpi);
  HDC dc = GetDC(s.Wnd);
  HGDIOBJ oldFont = SelectObject(dc, s.Font ? (HGDIOBJ)s.Font : GetStockObject(DEFAULT_GUI_FONT));
  SIZE z = {};
  GetTextExtentPoint32W(dc, L"Dummy", 5, &z);
  SelectObject(dc, oldFont);
  ReleaseDC(s.Wnd, dc);
  const RECT& m = g_App.Skin.ItemMargin;
  int pad = ScaleForDpi(m.top + m.bottom, dpi), icon = IconSide(dpi);
  s.RowHeight = (icon > z.cy ? icon : z.cy) + pad;
  RECT f = Frame(dpi);
  int fixed = s.RowsTop + f.bottom + (Classic() ? 0 : ScaleForDpi(m.bottom, dpi));
  // A one-letter text finds nearly every button: the list stops where the
  // screen does, and the window, its buffer and its tools stay small.
  MONITORINFO mi = {sizeof mi};
  int work = GetMonitorInfoW(MonitorFromPoint(POINT{s.Place.X, s.Place.Y}, MONITOR_DEFAULTTONEAREST), &mi)
                 ? mi.rcWork.bottom - mi.rcWork.top
                 : GetSystemMetrics(SM_CYSCREEN);
  s.Rows = SearchShownRows(s.Shown.Count, work, fixed, s.RowHeight);
  if (s.Selected >= s.Rows) s.Selected = s.Rows - 1;
  s.Height = fixed + s.Rows * s.RowHeight;
  MoveWindow(s.Wnd, s.Place.X, s.Place.Y, s.Place.Width, s.Height, FALSE);
  PlaceEdit(dpi);
  RenewTools();
  if (LayeredMode() && ((flags & LS_BY_LAUNCHER) || !s.BackDc || old.Width != s.Place.Width || oldHeight != s.Height) &&
      !CreateBackBuffer(s.Wnd, &s.BackDc, &s.BackBitmap, s.Place.Width, s.Height))
    FreeBackBuffer();  // the old one has the old size: nothing may be drawn from it
  if (s.Ready && (old.Y != s.Place.Y || old.Width != s.Place.Width || old.X != s.Place.X)) MarkSettingsChanged();
  return s.Place.Width;
}

static void Paint(HDC dc) {
  SearchWindowState& s = g_Search;
  RECT c;
  GetClientRect(s.Wnd, &c);
  int dpi = WindowDpi();
  RECT client = {c.left, c.top, c.right - 1, c.bottom - 1};
  // The frame as the window is laid out; the rows take the sub-menu item
  // faces and text decorations on it.
  DrawSearchWindowBackground(dc, client, dpi, Frame(dpi));
  FontEntry font = {};
  font.Font = s.Font;
  int icon = IconSide(dpi);
  int large = (g_App.Settings.DispOption & DISP_LARGE_ICONS) != 0;
  for (int i = 0; i < s.Rows; i++) {
    SearchResult* r = s.Shown.Items[i];
    RECT row = RowRect(i);
    r->Rect = row;
    ButtonInfo* b = SearchResultButton(r);
    SmItem item = {};
    item.Name = r->Name;
    if (b) MakeCachedIcons(b, -1);  // a page draws its buttons from the cache images
    item.Icon = b ? (b->Icon[large] ? b->Icon[large] : b->Icon[!large]) : nullptr;
    item.ImageIndex = -1;
    item.Rect = RECT{row.left, row.top, row.right - 1, row.bottom - 1};
    UINT flags = SMD_SEARCH | SMD_FULL | SMD_NO_ARROW | (i == s.Selected ? (UINT)SMD_CURRENT : 0u);
    DrawSmItem(dc, &item, &font, icon, s.Wnd, dpi, flags, nullptr, &client);
  }
}

// Layered: into the back buffer and pushed; otherwise the window repaints.
static void RedrawSearchWindow() {
  SearchWindowState& s = g_Search;
  if (!s.Wnd) return;
  if (LayeredMode() && s.BackDc) {
    Paint(s.BackDc);
    PushLayeredWindow(s.Wnd, s.BackDc, 0, g_App.Render.Alpha);
  } else {
    RedrawWindow(s.Wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  }
  if (s.Edit) RedrawWindow(s.Edit, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

static int SelectSearchResult(int i) {
  SearchWindowState& s = g_Search;
  if (i < -1 || i >= s.Rows || i == s.Selected || (s.Flags & SWF_MENU)) return 0;
  s.Selected = i;
  RedrawSearchWindow();
  return 1;
}

static int SearchResultAtCursor() {
  SearchWindowState& s = g_Search;
  POINT pt;
  if (!s.Wnd || !GetCursorPos(&pt) || WindowFromPoint(pt) != s.Wnd) return -1;
  ScreenToClient(s.Wnd, &pt);
  for (int i = 0; i < s.Rows; i++) {
    RECT r = RowRect(i);
    if (PtInRect(&r, pt)) return i;
  }
  return -1;
}

static void HoldHover() {
  GetCursorPos(&g_Search.HoverAnchor);
  g_Search.Flags |= SWF_HOVER_HOLD;
}

static ButtonInfo* SelectedButton() {
  SearchWindowState& s = g_Search;
  if (s.Selected < 0 || s.Selected >= s.Rows) return nullptr;
  return SearchResultButton(s.Shown.Items[s.Selected]);  // null: gone from the store since the search
}

// Cursor from the mouse or without a selection, else 2/3 across the selected row.
static POINT ActionPoint(int fromMouse) {
  SearchWindowState& s = g_Search;
  POINT pt = {};
  if (fromMouse || s.Selected < 0) {
    GetCursorPos(&pt);
    return pt;
  }
  RECT row = RowRect(s.Selected);
  pt = POINT{row.left + (row.right - row.left) * 2 / 3, (row.top + row.bottom) / 2};
  ClientToScreen(s.Wnd, &pt);
  return pt;
}

static void FocusEdit() {
  if (!g_Search.Edit) return;
  if (GetForegroundWindow() != g_Search.Edit) BringToForeground(g_Search.Edit, 0);
  SetFocus(g_Search.Edit);
}

static void ShowSearchButtonMenu(int index, int atCursor) {
  SearchWindowState& s = g_Search;
  if (index >= 0) SelectSearchResult(index);
  ButtonInfo* b = SelectedButton();
  if (!b) return;
  POINT pt = ActionPoint(atCursor);
  HMENU popup;
  HMENU top = BuildItemMenu(b, &popup);
  if (!top) return;
  s.Flags |= SWF_MENU | SWF_COMMAND;
  g_App.Wnd.Flags |= WSF_MENU_OPEN;
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  int chosen = (int)TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, pt.x, pt.y, s.Wnd, nullptr);
  DestroyMenu(top);
  ShowSearchCursor();
  g_App.Wnd.Flags &= ~WSF_MENU_OPEN;
  s.Flags &= ~(SWF_MENU | SWF_COMMAND);
  if (chosen) {
    b = SelectedButton();  // the menu's own message loop may have run a store change
    if (b) DoItemCommand(chosen, b, kLaunchFlags, nullptr, &pt);
    if ((chosen == 40022 || chosen == 40023) && g_StoreOutlets.SaveIconCache) g_StoreOutlets.SaveIconCache(0);
  }
  HoldHover();
}

static void ShowSearchShellMenu(int index, int atCursor) {
  SearchWindowState& s = g_Search;
  if (index >= 0) SelectSearchResult(index);
  ButtonInfo* b = SelectedButton();
  if (!b) return;
  POINT pt = ActionPoint(atCursor);
  s.Flags |= SWF_MENU | SWF_COMMAND;
  DoItemCommand(40031, b, kLaunchFlags, nullptr, &pt);
  s.Flags &= ~(SWF_MENU | SWF_COMMAND);
  HoldHover();
}

// A launcher command in the search window; 1 when taken.
static int SearchCommand(int command, int fromMouse) {
  SearchWindowState& s = g_Search;
  SearchAction a = SearchActionFor(command, CurrentViewMode());
  if (a.Kind == SA_NONE) return 0;
  if (SearchActionNeedsHit(a.Kind)) {
    if (fromMouse) {
      int at = SearchResultAtCursor();
      if (at >= 0) SelectSearchResult(at);
    }
    if (!SelectedButton()) return 0;
  }
  ButtonInfo* b = SelectedButton();
  POINT pt = ActionPoint(fromMouse);
  int flags = fromMouse ? kMouseLaunchFlags : kLaunchFlags;
  switch (a.Kind) {
    case SA_SELECT_UP:
      if (s.Selected > 0) SelectSearchResult(s.Selected - 1);
      break;
    case SA_SELECT_DOWN:
      SelectSearchResult(s.Selected + 1);
      break;
    case SA_LAUNCH:
      LaunchItem(b, flags, &pt);
      break;
    case SA_ITEM:
      DoItemCommand(a.Id, b, flags, nullptr);
      break;
    case SA_ITEM_AT:  // the folder menus open beside the hit (at the cursor from the mouse)
      DoItemCommand(a.Id, b, flags, nullptr, &pt);
      break;
    case SA_SHELL_MENU:
      ShowSearchShellMenu(-1, fromMouse);
      break;
    case SA_BUTTON_MENU:
      ShowSearchButtonMenu(-1, fromMouse);
      break;
    case SA_CLOSE:
      PerformLauncherCommand(LC_HIDE, 0);
      break;
    case SA_MENU:
      s.Flags |= SWF_COMMAND;
      OnMenuCommand(a.Id, -1, fromMouse ? CF_MOUSE : 0);
      s.Flags &= ~SWF_COMMAND;
      break;
  }
  HoldHover();
  return 1;
}

static int HandleSearchKey(WPARAM vk) {
  g_App.Input.PendingKeyCommand = 0;
  UINT mods = GetKeyModifierState();
  if (vk == VK_TAB && !mods) {
    if (g_App.MainWnd) BringToForeground(g_App.MainWnd, 0);
    return 1;
  }
  int command = SearchKeyCommand(g_App.Settings.Keyboard, kLauncherCommands, (int)vk, mods,
                                 IsKeyHeldForKey(VK_LWIN), IsKeyHeldForKey(VK_RWIN));
  if (command < 0) return 0;
  // Commands may close the window: nothing of it is touched afterwards.
  return SearchCommand(command, 0);
}

static int KeyIsCommand(WPARAM vk) {
  int command = SearchKeyCommand(g_App.Settings.Keyboard, kLauncherCommands, (int)vk, GetKeyModifierState(),
                                 IsKeyHeldForKey(VK_LWIN), IsKeyHeldForKey(VK_RWIN));
  return command >= 0 && SearchActionFor(command, 0).Kind != SA_NONE;
}

// Keys typed into the edit: the user's launcher keys act on the hits
// before the edit (and the character translation) sees them.
static LRESULT CALLBACK KeyHook(int code, WPARAM vk, LPARAM lp) {
  SearchWindowState& s = g_Search;
  if (code == HC_ACTION && s.Edit && GetFocus() == s.Edit && !IsImeComposing(s.Edit) && !(s.Flags & SWF_COMMAND) &&
      !SearchKeyStaysInEdit((int)vk, GetKeyModifierState())) {
    if (lp & 0x80000000) {
      s.Flags &= ~SWF_KEY_HELD;
      if (KeyIsCommand(vk)) return 1;
    } else if (!(s.Flags & SWF_KEY_HELD) && HandleSearchKey(vk)) {
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, vk, lp);
}

static LRESULT CALLBACK EditProc(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
  switch (m) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Keys the hook did not see (posted ones) come this way.
      if (!IsImeComposing(w) && !SearchKeyStaysInEdit((int)wp, GetKeyModifierState()) && !(g_Search.Flags & SWF_KEY_HELD) &&
          HandleSearchKey(wp))
        return 0;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      g_Search.Flags &= ~SWF_KEY_HELD;
      break;
    case WM_CHAR:  // the keys above would only beep here
      if (wp == '\r' || wp == 27 || wp == '\t') return 0;
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(w, EditProc, id);
      break;
  }
  return DefSubclassProc(w, m, wp, lp);
}

static int RowAt(LPARAM lp) {
  POINT pt = {(short)LOWORD(lp), (short)HIWORD(lp)};
  for (int i = 0; i < g_Search.Rows; i++) {
    RECT r = RowRect(i);
    if (PtInRect(&r, pt)) return i;
  }
  return -1;
}

static int SetSearchCursor(HCURSOR* cursor) {
  SearchWindowState& s = g_Search;
  int code = SEARCH_MOVE;
  POINT pt;
  if (s.Wnd && GetCursorPos(&pt) && WindowFromPoint(pt) == s.Wnd) {
    RECT r;
    GetWindowRect(s.Wnd, &r);
    int dpi = WindowDpi();
    ShrinkByShadowArea(&r, SHADOW_SEARCH, dpi);
    code = SearchHitCode(r, g_App.Skin.SearchSizeArea, dpi, pt);
  }
  if (cursor) *cursor = LoadCursorW(nullptr, code == SEARCH_MOVE ? IDC_ARROW : IDC_SIZEWE);
  return code;
}

// The sizing arrows over the two edges and while sizing by them, else the arrow.
static void ShowSearchCursor() {
  HCURSOR c = nullptr;
  SetSearchCursor(&c);
  int sizing = g_Search.Sizing;
  if (sizing) c = LoadCursorW(nullptr, sizing == SEARCH_MOVE ? IDC_ARROW : IDC_SIZEWE);
  SetCursor(c);
}

static void OnSearchMouseMove(LPARAM lp) {
  SearchWindowState& s = g_Search;
  ClearHoverState(1 | 2, 1);
  POINT now;
  GetCursorPos(&now);
  if (s.Sizing) {
    HCURSOR c;
    SetSearchCursor(&c);
    if (s.Sizing != SEARCH_MOVE) SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
    int dx = now.x - s.SizingAnchor.x, dy = now.y - s.SizingAnchor.y;
    if (!dx && !dy) return;
    SearchPlace p = SizeSearchPlace(s.Place, s.Sizing, dx, dy, WindowDpi());
    // The anchor follows only as far as the window did: a stop at the
    // least width holds until the cursor comes back.
    s.SizingAnchor.x += s.Sizing == SEARCH_SIZE_RIGHT ? p.Width - s.Place.Width : p.X - s.Place.X;
    if (s.Sizing == SEARCH_MOVE) s.SizingAnchor.y = now.y;
    if (s.Sizing == SEARCH_SIZE_RIGHT && p.Width == s.Place.Width) return;
    int widthChanged = p.Width != s.Place.Width;
    LayoutSearchWindow(LS_X | LS_Y | LS_W, p.X, p.Y, p.Width);
    if (widthChanged || LayeredMode()) RedrawSearchWindow();
    return;
  }
  if (GetKeyState(VK_LBUTTON) < 0 || GetKeyState(VK_RBUTTON) < 0) return;
  if ((g_App.Input.Press & PRESS_KINDS) || g_App.Input.RearrangeDrag) {
    s.Flags |= SWF_REANCHOR;
    return;
  }
  if (s.Flags & SWF_HOVER_HOLD) {
    if (s.Flags & SWF_REANCHOR) {
      s.Flags &= ~SWF_REANCHOR;
      s.HoverAnchor = now;
      return;
    }
    if (abs(now.x - s.HoverAnchor.x) < 10 && abs(now.y - s.HoverAnchor.y) < 10) return;
    s.Flags &= ~SWF_HOVER_HOLD;
  }
  int i = RowAt(lp);
  if (i >= 0 && SelectSearchResult(i)) s.Pressed = -1;
  // The launcher's press-hold and drag-hover waits end over this window.
  if (g_App.MainWnd)
    for (UINT t : {TIMER_PRESSHOLD, TIMER_DRAGHOVER_PAGE, TIMER_DRAGHOVER_MENU}) KillTimer(g_App.MainWnd, t);
}

// A search keeps the launcher up as long as its hide delay.
static void RestartHideCountdown() { g_App.Ticker.AutoHide.HideCountdown = g_App.Settings.HideDelay / 100; }

// Buttons and wheels: the user's click actions first, then pressing and sizing.
static void OnSearchMouseButton(UINT m, WPARAM wp, LPARAM lp) {
  SearchWindowState& s = g_Search;
  ReleaseCapture();
  int over = RowAt(lp);
  int code = GetClickCode(m, wp, over >= 0);
  int command = SearchClickCommand(g_App.Settings.Mouse, code, over >= 0);
  if (command >= 0 && SearchCommand(command, 1)) {
    s.Pressed = -1;
    return;
  }
  switch (m) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      if (!IsWindow(s.Wnd)) return;
      SetCapture(s.Wnd);
      if (m == WM_RBUTTONDOWN) s.RightPress = 1;
      int hit = SetSearchCursor(nullptr);
      if (over >= 0 && hit == SEARCH_MOVE) {
        SelectSearchResult(over);
        s.Pressed = over;
        GetCursorPos(&s.HoverAnchor);
      } else if (m == WM_LBUTTONDOWN) {
        s.Sizing = hit;
        GetCursorPos(&s.SizingAnchor);
        SetCursor(LoadCursorW(nullptr, hit == SEARCH_MOVE ? IDC_ARROW : IDC_SIZEWE));
      }
      return;
    }
    case WM_LBUTTONUP: {
      int launch = over >= 0 && over == s.Pressed && over == s.Selected && !s.Sizing;
      s.Sizing = 0;
      s.Pressed = -1;
      ReleaseCapture();
      if (launch) {
        ButtonInfo* b = SelectedButton();
        POINT pt = ActionPoint(1);
        if (b) LaunchItem(b, kMouseLaunchFlags, &pt);
      }
      FocusEdit();
      return;
    }
    case WM_RBUTTONUP: {
      int pressed = s.RightPress && over >= 0 && over == s.Pressed && over == s.Selected;
      s.RightPress = 0;
      s.Pressed = -1;
      ReleaseCapture();
      if (pressed) {
        ButtonInfo* b = SelectedButton();
        int shift = GetKeyState(VK_SHIFT) < 0, buttonMenu = b && (b->Type & 0x20000000);
        if (b && (shift != buttonMenu)) ShowSearchButtonMenu(-1, 1);
        else if (b) ShowSearchShellMenu(-1, 1);
      }
      FocusEdit();
      return;
    }
  }
}

static void StartSearch() {
  SearchWindowState& s = g_Search;
  if (!s.Wnd) return;
  wchar_t text[kMaxText + 1] = L"";
  GetWindowTextW(s.Edit, text, kMaxText + 1);
  SettingsState& set = g_App.Settings;
  if (!text[0] && (set.KeyboardOption & KBO_TYPE_TO_SEARCH)) {
    if (set.Search.LastWord && set.Search.LastWord[0]) set.Search.LastWord[0] = 0;
    // Typing opened the window; erasing the text closes it again.
    g_App.Settings.Status &= ~STATUS_SEARCH;
    if (s.Ready) MarkSettingsChanged();
    RestartHideCountdown();
    if (g_App.MainWnd) BringToForeground(g_App.MainWnd, 0);
    PostMessageW(s.Wnd, WM_CLOSE, 0, 0);
    SetSystemButtonState(SLOT_SEARCHBUTTON, GetSearchButtonState());
    return;
  }
  DWORD wait = SearchStartDelay(GetTickCount(), LastSearchStart());
  if (wait) {
    SetTimer(s.Wnd, kDebounceTimer, wait, nullptr);
    return;
  }
  if (!set.Search.LastWord || lstrcmpW(set.Search.LastWord, text)) {
    wchar_t* copy = StoreDupString(text);
    if (copy) {
      StoreFree(set.Search.LastWord);
      set.Search.LastWord = copy;
      if (s.Ready) MarkSettingsChanged();
    }
  }
  if (!text[0]) {  // nothing to look for: an empty list, no worker
    StopSearchWorker();
    FreeSearchResults(&s.Shown);
    s.Rows = 0;
    s.Selected = -1;
    LayoutSearchWindow(LS_KEEP, 0, 0, 0);
    RedrawSearchWindow();
    return;
  }
  if (s.Tip) SendMessageW(s.Tip, TTM_POP, 0, 0);
  StartSearchWorker(text, s.Wnd);  // a worker that will not stop: the next change tries again
}

static void CloseSearch() {
  if (g_App.Settings.Status & STATUS_SEARCH) {
    OnMenuCommand(CMD_SEARCH, -1, 0);
    return;
  }
  if (g_Search.Wnd) DestroyWindow(g_Search.Wnd);
  // Closed after a launch: the search state went off on the launch's thread.
  SetSystemButtonState(SLOT_SEARCHBUTTON, GetSearchButtonState());
}

static void RefreshSearchResults() {
  if (!g_Search.Wnd) return;
  LayoutSearchWindow(LS_BY_LAUNCHER, 0, 0, 0);
  RedrawSearchWindow();
}

// The launcher moved: the window goes to its kept place beside it. Placed
// from the design, never moved by the launcher's step, so that however
// often the move is reported the place stays the same.
static void FollowLauncher() {
  SearchWindowState& s = g_Search;
  if (!s.Wnd || !g_App.MainWnd) return;
  RECT l;
  GetWindowRect(g_App.MainWnd, &l);
  SearchPlace p = SearchPlaceFromDesign(g_App.Design.ViewMode[CurrentViewMode()], l, g_App.Skin.MainShadow,
                                        g_App.Skin.SearchShadow, WindowDpi());
  if (p.X == s.Place.X && p.Y == s.Place.Y && p.Width == s.Place.Width) return;
  int widthChanged = p.Width != s.Place.Width;
  LayoutSearchWindow(LS_X | LS_Y | LS_W, p.X, p.Y, p.Width);
  if (widthChanged) RedrawSearchWindow();
}

// The launcher's opacity changed: the list is pushed with it, the edit
// field (a layered window of its own) takes it too.
static void FollowLauncherAlpha() {
  SearchWindowState& s = g_Search;
  if (!s.Wnd || !LayeredMode()) return;
  if (s.Edit && g_App.Api.SetLayeredWindowAttributes)
    g_App.Api.SetLayeredWindowAttributes(s.Edit, 0, g_App.Render.Alpha, LWA_ALPHA);
  if (s.BackDc) PushLayeredWindow(s.Wnd, s.BackDc, 0, g_App.Render.Alpha);
}

// A Windows-key combination the launcher's own hook caught while this
// window is in front; 0 when it is not.
static int SearchWinKeyDown(UINT vk) {
  SearchWindowState& s = g_Search;
  if (!s.Wnd || !IsWindowVisible(s.Wnd) || (s.Flags & SWF_COMMAND)) return 0;
  HWND front = GetForegroundWindow();
  if (front != s.Wnd && front != s.Edit) return 0;
  return HandleSearchKey(vk);
}

LRESULT CALLBACK SearchWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  SearchWindowState& s = g_Search;
  if (w != s.Wnd) return DefWindowProcW(w, m, wp, lp);
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      // Drawn off screen and copied in one go: the frame, faces and names
      // would otherwise show one after the other.
      RECT c;
      GetClientRect(w, &c);
      HDC mem = CreateCompatibleDC(dc);
      HBITMAP bmp = mem ? CreateCompatibleBitmap(dc, c.right, c.bottom) : nullptr;
      if (bmp) {
        HGDIOBJ was = SelectObject(mem, bmp);
        Paint(mem);
        BitBlt(dc, 0, 0, c.right, c.bottom, mem, 0, 0, SRCCOPY);
        SelectObject(mem, was);
        DeleteObject(bmp);
      } else {
        Paint(dc);
      }
      if (mem) DeleteDC(mem);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SHOWWINDOW:  // the edit is a window of its own
      if (s.Edit) ShowWindow(s.Edit, wp ? SW_SHOWNA : SW_HIDE);
      break;
    case WM_CLOSE:
      CloseSearch();
      return 0;
    case WM_COMMAND:
      if ((HWND)lp == s.Edit && HIWORD(wp) == EN_CHANGE) StartSearch();
      return 0;
    case WMA_RESEARCH:
      StartSearch();
      return 0;
    case WM_TIMER:
      KillTimer(w, wp);
      if (wp == kDebounceTimer) StartSearch();
      else if (wp == kDpiTimer) RefreshSearchResults();
      else if (wp == kFocusTimer) CheckEditFocus();
      return 0;
    case WM_DPICHANGED:
      RefreshSearchResults();
      SetTimer(w, kDpiTimer, 100, nullptr);
      return 0;
    case WMA_WORKERDONE:
      if (TakeSearchResults(&s.Shown)) {
        s.Selected = s.Shown.Count ? 0 : -1;
        s.Pressed = -1;
        RestartHideCountdown();
        HoldHover();
        LayoutSearchWindow(LS_KEEP, 0, 0, 0);
        RedrawSearchWindow();
      }
      return 0;
    case WM_NOTIFY: {
      NMHDR* h = (NMHDR*)lp;
      if (h->hwndFrom == s.Tip && h->code == TTN_GETDISPINFOW) {
        NMTTDISPINFOW* d = (NMTTDISPINFOW*)lp;
        d->lpszText = const_cast<wchar_t*>(L"");
        UINT_PTR i = d->hdr.idFrom - kFirstTool;
        if (i < (UINT_PTR)s.Rows) {
          ButtonInfo* b = SearchResultButton(s.Shown.Items[i]);
          if (b && b->Tip) d->lpszText = b->Tip;
        }
        return 0;
      }
      break;
    }
    case WM_SETCURSOR:
      ShowSearchCursor();
      return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (HandleSearchKey(wp)) return 0;
      break;
    case WM_MOUSEMOVE:
      if (!SearchWorkerRunning()) OnSearchMouseMove(lp);
      ShowSearchCursor();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_LBUTTONDBLCLK:
      if (!SearchWorkerRunning()) OnSearchMouseButton(m, wp, lp);
      ShowSearchCursor();
      return 0;
    case WM_CAPTURECHANGED:
      s.Sizing = 0;
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE) FocusEdit();
      return 0;
    case WM_DESTROY:
      KillTimer(w, kDebounceTimer);
      KillTimer(w, kDpiTimer);
      if (s.Hook) UnhookWindowsHookEx(s.Hook);
      EndSearchWorker();
      FreeSearchResults(&s.Shown);
      if (s.Font) DeleteObject(s.Font);
      FreeBackBuffer();
      {
        UINT keep = s.Flags & SWF_KEY_HELD;
        s = SearchWindowState{};
        s.Flags = keep;
      }
      return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

// Opened by the search key: its repeats and its release must not act in
// the new window (the same key there would close it again).
static UINT HeldSearchKey() {
  int vk = g_App.Settings.Keyboard[41] & 0xFF;
  return vk && GetKeyState(vk) < 0 ? (UINT)SWF_KEY_HELD : 0u;
}

static int OpenSearchWindow() {
  SearchWindowState& s = g_Search;
  if (s.Wnd) return 1;
  UINT keep = (s.Flags & SWF_KEY_HELD) | HeldSearchKey();
  s = SearchWindowState{};
  s.Flags = keep;
  s.Selected = s.Pressed = -1;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  int layered = LayeredMode();
  // Messages before s.Wnd is set go to DefWindowProcW: nothing is needed of them.
  if (!EnsureCommonControls()) return 0;
  HWND w = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES | (layered ? WS_EX_LAYERED : 0), kSearchWndClass, L"",
                           WS_POPUP, 0, 0, 1, 1, g_App.MainWnd, nullptr, inst, nullptr);
  if (!w) return 0;
  s.Wnd = w;
  // The edit is a window of its own above the search window: a layered
  // window shows no child windows.
  s.Edit = CreateWindowExW(WS_EX_CLIENTEDGE | WS_EX_TOOLWINDOW | (layered ? WS_EX_LAYERED : 0), L"EDIT", L"",
                           WS_POPUP | ES_AUTOHSCROLL, 0, 0, 1, 1, w, nullptr, inst, nullptr);
  if (!s.Edit) {
    DestroyWindow(w);
    return 0;
  }
  SendMessageW(s.Edit, EM_LIMITTEXT, kMaxText, 0);
  SetWindowSubclass(s.Edit, EditProc, 1, 0);
  s.Hook = SetWindowsHookExW(WH_KEYBOARD, KeyHook, nullptr, GetCurrentThreadId());
  MakeTip();
  LayoutSearchWindow(LS_BY_LAUNCHER, 0, 0, 0);
  if (layered && g_App.Api.SetLayeredWindowAttributes)
    g_App.Api.SetLayeredWindowAttributes(s.Edit, 0, g_App.Render.Alpha, LWA_ALPHA);
  RedrawSearchWindow();
  const wchar_t* last = g_App.Settings.Search.LastWord;
  if (last && *last) SetWindowTextW(s.Edit, last);  // searches through EN_CHANGE
  ShowWindow(w, SW_SHOW);
  ShowWindow(s.Edit, SW_SHOW);
  RedrawSearchWindow();
  s.Ready = 1;
  return 1;
}

static void ShowSearchWindow(int activate) {
  if (!g_Search.Wnd) return;
  ShowWindow(g_Search.Wnd, SW_SHOW);
  ShowWindow(g_Search.Edit, SW_SHOW);
  if (!activate) return;
  FocusEdit();
  SendMessageW(g_Search.Edit, EM_SETSEL, 0, -1);
  // The activation of a dialog's owner as the dialog goes may still be on
  // its way (the X server's focus events come late): the edit takes the
  // focus back from the launcher window for a short while.
  g_Search.FocusChecks = kFocusChecks;
  SetTimer(g_Search.Wnd, kFocusTimer, 50, nullptr);
}

static void CheckEditFocus() {
  SearchWindowState& s = g_Search;
  if (s.FocusChecks <= 0 || !s.Edit || !IsWindowVisible(s.Edit)) {
    s.FocusChecks = 0;
    return;
  }
  s.FocusChecks--;
  if (GetForegroundWindow() == g_App.MainWnd && g_App.MainWnd) FocusEdit();
  if (s.FocusChecks > 0) SetTimer(s.Wnd, kFocusTimer, 50, nullptr);
}

static void ToggleSearchWindow(int on, int focus) {
  if (!on) {
    if (g_Search.Wnd) DestroyWindow(g_Search.Wnd);
    if (g_App.MainWnd && IsWindowVisible(g_App.MainWnd)) BringToForeground(g_App.MainWnd, 0);
    return;
  }
  if (!OpenSearchWindow()) {
    g_App.Settings.Status &= ~STATUS_SEARCH;
    return;
  }
  ShowSearchWindow(focus || GetForegroundWindow() == g_App.MainWnd);
}

static void PostResearch() {
  if (g_Search.Wnd) PostMessageW(g_Search.Wnd, WMA_RESEARCH, 0, 0);
}

void BindSearchWindow() {
  g_MenuEntries.ToggleSearchWindow = ToggleSearchWindow;
  g_MenuEntries.RelayoutSearchWindow = RefreshSearchResults;
  g_MenuEntries.MoveSearchWindowAlong = FollowLauncher;
  g_MenuEntries.SearchAlphaChanged = FollowLauncherAlpha;
  g_MenuEntries.SearchWinKeyDown = SearchWinKeyDown;
  g_StoreOutlets.PostResearch = PostResearch;
  g_StoreOutlets.StopSearch = PauseSearchForStoreChange;
}
