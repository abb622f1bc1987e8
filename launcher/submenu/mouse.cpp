// The mouse over a level. Points come from the messages themselves (their
// lParam), not from the cursor: posted and injected input must hit the
// item it names.
#include "submenu/mouse.h"

#include "core/mainwnd.h"
#include "core/mouseinput.h"
#include "core/winhelpers.h"
#include "core/hookbind.h"
#include "state.h"
#include "submenu/commands.h"
#include "submenu/drag.h"
#include "submenu/layout.h"
#include "submenu/open.h"
#include "submenu/submenu.h"
#include "render/backbuffer.h"
#include "submenu/tree.h"

// Option1: hovering a scroll button scrolls.
static const UINT kOpt1HoverScroll = 0x1000000;
// While the tree keeps the cursor (SMTS_CURSOR_KEPT), a move that stays within this many pixels of
// KeptCursor on both axes is ignored. For example, a 7-pixel wobble leaves the hover alone, while
// an 11-pixel move clears the kept and keyboard flags.
static const int kCursorKeepPixels = 10;

// Screen point of the mouse message being handled.
static POINT g_EventPoint;

// The system's menu show delay times both the cascade and the close-child timers; if the query
// fails, 400 ms is used.
UINT SubMenuShowDelay() {
  UINT delay = 0;
  return SystemParametersInfoW(SPI_GETMENUSHOWDELAY, 0, &delay, 0) ? delay : 400;
}

// Null for a window no longer on the stack; the timer callbacks use this to stop themselves once
// their level is gone.
static OpenMenu* LevelOf(HWND w) {
  int i = FindLevelOfWindow(w);
  return i >= 0 ? g_SmTree.Stack[i] : nullptr;
}

// Hit tests use the point stored from the message, converted to this level's client coordinates,
// rather than the current cursor.
static POINT ClientEventPoint(const OpenMenu* m) {
  POINT p = g_EventPoint;
  ScreenToClient(m->Window, &p);
  return p;
}

static int ItemAtEvent(const OpenMenu* m) { return SmItemAtPoint(m, ClientEventPoint(m)); }

// All four edges count as inside here, unlike PtInRect in InBody, which leaves out the right and
// bottom edges.
static int InRect(const RECT& r, POINT p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// With swapped buttons the primary button is the right one; a negative GetAsyncKeyState means the
// key is down at this moment.
static int PrimaryDown() { return GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) < 0; }
static int AnyButtonDown() { return GetAsyncKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_RBUTTON) < 0; }

// Inside the window less its shadow.
static int InBody(const OpenMenu* m, POINT screen) {
  RECT r;
  if (!GetWindowRect(m->Window, &r)) return 0;
  // The shadow margins come from the level's DPI. With a window left edge of 100 and a left shadow
  // of 4, a press at x=102 is outside the body.
  SmMetrics mt;
  SubMenuMetrics(m->Dpi, &mt);
  r.left += mt.Shadow.left;
  r.top += mt.Shadow.top;
  r.right -= mt.Shadow.right;
  r.bottom -= mt.Shadow.bottom;
  return PtInRect(&r, screen) != 0;
}

// Posted rather than called, so the close runs after the current mouse message is done; nothing is
// posted when the launcher has no main window.
static void PostCloseLevel(int level) {
  if (g_App.MainWnd) PostCloseSubMenus(level);
}

POINT SubMenuEventPoint() { return g_EventPoint; }

void NoteSubMenuEventPoint(HWND w, LPARAM lParam, int screen) {
  // The short casts keep coordinates signed, so points left of or above the primary monitor stay
  // negative. When screen is 0, lParam holds client coordinates of w and is converted here.
  g_EventPoint = POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)};
  if (!screen) ClientToScreen(w, &g_EventPoint);
}

// --- cursor ----------------------------------------------------------------------------------

void SetSubMenuCursor() {
  HCURSOR c = nullptr;
  // During a drag, the Ctrl key state picks between two of the instance's cursors. Otherwise the
  // busiest level decides: any level building gives the wait cursor, and any loading icons gives
  // the app-starting cursor.
  if (g_SmTree.State & SMTS_DRAGGING) {
    c = LoadCursorW(g_App.Instance, MAKEINTRESOURCEW(GetKeyState(VK_CONTROL) < 0 ? 125 : 124));
  } else if (g_SmTree.Open) {
    LONG all = 0;
    for (int i = 0; i < g_SmTree.Count; ++i) all |= g_SmTree.Stack[i]->State;
    const wchar_t* id = (all & SMS_BUILDING) ? IDC_WAIT : (all & SMS_ICONS) ? IDC_APPSTARTING : IDC_ARROW;
    c = LoadCursorW(nullptr, id);
  }
  SetCursor(c ? c : LoadCursorW(nullptr, IDC_ARROW));
}

// --- hover -----------------------------------------------------------------------------------

int SubMenuHoverItem(OpenMenu* m, int fromCursor) {
  int index = -1;
  // The item under the point is taken only when the window under that point is this level;
  // otherwise index -1 clears the hover. If SetCurrentSmItem returns 0, nothing else runs.
  if (fromCursor && WindowFromPoint(g_EventPoint) == m->Window) index = ItemAtEvent(m);
  if (!SetCurrentSmItem(m, index)) return 0;
  UINT delay = SubMenuShowDelay();
  int childOpen = m->Level + 1 < g_SmTree.Count;
  // Hovering the item whose child is open cancels a pending close. Hovering elsewhere closes the
  // child after the delay if it is visible, or at once if it is hidden.
  if (m->OpenChild >= 0 && m->OpenChild == m->Hover) {
    KillTimer(m->Window, SM_TIMER_CLOSECHILD);
  } else if (childOpen) {
    if (IsWindowVisible(g_SmTree.Stack[m->Level + 1]->Window))
      SetTimer(m->Window, SM_TIMER_CLOSECHILD, delay, SubMenuCloseChildTimerProc);
    else
      CloseSubMenus(m->Level + 1, 0);
  }
  // A cascading item arms the cascade timer unless its own child is the one already open.
  if (m->Hover >= 0 && m->Hover < m->ItemCount && m->Items[m->Hover]->Cascades &&
      (m->Hover != m->OpenChild || !childOpen))
    SetTimer(m->Window, SM_TIMER_CASCADE, delay, SubMenuCascadeTimerProc);
  // Pressed survives only while a button is held, so a release that follows a move with no button
  // down activates nothing.
  if (!AnyButtonDown()) m->Pressed = -1;
  return 1;
}

int SubMenuMouseMove(OpenMenu* m, int flag) {
  // When the parent's hover has left the item that opened this level, the posted WM_MOUSELEAVE
  // makes the parent rerun its hover without the cursor.
  if (m->Level > 0 && m->Level - 1 < g_SmTree.Count) {
    OpenMenu* parent = g_SmTree.Stack[m->Level - 1];
    if (parent->Hover != parent->OpenChild) PostMessageW(parent->Window, WM_MOUSELEAVE, 0, 0);
  }
  if (g_SmTree.State & SMTS_CURSOR_KEPT) {
    const POINT& k = g_SmInput.KeptCursor;
    if (abs(g_EventPoint.x - k.x) <= kCursorKeepPixels && abs(g_EventPoint.y - k.y) <= kCursorKeepPixels) return 0;
    InterlockedAnd(&g_SmTree.State, ~(SMTS_CURSOR_KEPT | SMTS_KEYBOARD));
  }
  // While a dialog is up, the move counts as handled and the hover stays as it is.
  if (GetTopOpenDialog()) return 1;
  return SubMenuHoverItem(m, flag);
}

int SubMenuMouseAction(OpenMenu* m, UINT message) {
  switch (message) {
    case WM_MOUSEMOVE:
      if (g_SmTree.State & SMTS_DRAGGING) {
        if (SmButtonMoveActive()) SubMenuDragHover(1);
        return 1;
      }
      // A move with a button down goes to the drag start, which is told whether the primary button
      // is held.
      if (!AnyButtonDown()) return SubMenuMouseMove(m, 1);
      return SubMenuDragStart(m, PrimaryDown());
    case WM_LBUTTONDOWN: {
      int i = ItemAtEvent(m);
      if (i >= 0) {
        SetCurrentSmItem(m, i);
        m->Pressed = i;
        g_SmInput.PressPoint = g_EventPoint;
        // Pressing an item opens its cascade unless that item's child level is already open.
        if (i != m->OpenChild || m->Level + 1 >= g_SmTree.Count) OpenCurrentCascade(m, 0);
        return 1;
      }
      if (m->SelectionCount) {
        m->SelectionCount = 0;
        RedrawWholeSubMenu(m);
      }
      // A press on empty space drops any multiple selection and closes the deeper levels.
      if (m->Level + 1 < g_SmTree.Count) CloseSubMenus(m->Level + 1, 0);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: {
      int i = ItemAtEvent(m);
      // The item must be under the point, hovered and pressed, so pressing one item and releasing
      // over another opens nothing.
      if (i >= 0 && i == m->Hover && i == m->Pressed) return OpenSubMenuSelection(m, (int)message);
      return 0;
    }
    case WM_RBUTTONDOWN: {
      int i = ItemAtEvent(m);
      if (i >= 0) SetCurrentSmItem(m, i);
      m->Pressed = i;
      g_SmInput.PressPoint = g_EventPoint;
      // A right press outside the selection, or on empty space, drops the selection; a right press
      // on a selected item keeps it.
      if (m->SelectionCount && (i < 0 || !IsSmItemSelected(m, i))) {
        m->SelectionCount = 0;
        RedrawWholeSubMenu(m);
      }
      // Only a hidden child level is closed here; a visible one stays open.
      if (m->Level + 1 < g_SmTree.Count && !IsWindowVisible(g_SmTree.Stack[m->Level + 1]->Window))
        CloseSubMenus(m->Level + 1, 0);
      return 1;
    }
    case WM_RBUTTONUP: {
      int i = ItemAtEvent(m);
      int shown;
      HWND w = m->Window;
      // Folder levels show the shell's menu and the other kinds the button menu. On empty space,
      // only history and SMK_NONE levels report handled; the others return 0, and the caller then
      // shows the general menu.
      if (i >= 0 && i == m->Hover && i == m->Pressed)
        shown = m->Kind == SMK_FOLDER ? ShowSmShellMenu(m, 128) : ShowSmButtonMenu(m, 0);
      else
        shown = m->Kind == SMK_HISTORY || m->Kind == SMK_NONE;
      // The menu's command may have ended the level.
      if (FindLevelOfWindow(w) >= 0) m->Pressed = -1;
      return shown;
    }
    case WM_MOUSELEAVE:
      return SubMenuHoverItem(m, 0);
  }
  return 0;
}

// --- scroll buttons --------------------------------------------------------------------------

int SubMenuScrollButtonState(OpenMenu* m, int pressed, int draw) {
  // Button states are 3 when there is nothing to scroll that way, 0 when the point is outside, 2
  // when pressed and 1 when hovered.
  if (!(m->State & (SMS_VSCROLL | SMS_HSCROLL))) return 0;
  POINT p = ClientEventPoint(m);
  int changed = 0;
  for (int which = 0; which < 2; ++which) {
    int old = m->ScrollState[which];
    // With FirstVisible 10, 5 rows, 2 columns and 25 items, 10 + 10 = 20 is below 25, so the
    // forward button shows.
    int shown = which == 0 ? m->FirstVisible > 0 : m->FirstVisible + m->Rows * m->Columns < m->ItemCount;
    int state;
    if (!shown) state = 3;
    else if (!InRect(m->Scroll[which], p)) state = 0;
    else if (pressed) state = 2;
    else state = (!PrimaryDown() || old <= 0 || old == 3) ? 1 : old;  // a held press keeps 2
    if (state == old) continue;
    m->ScrollState[which] = state;
    changed = 1;
    // With a back buffer, only that button is redrawn and the whole bitmap pushed. Otherwise its
    // rectangle, widened by one pixel to cover the inclusive edges, is invalidated.
    if (draw && m->BackDc) {
      // A whole redraw on its way draws the button as it is then.
      if (m->RedrawPending) continue;
      DrawSmScrollButtons(m->BackDc, m, which, 1);
      PushLayeredWindow(m->Window, m->BackDc, 0, 255);
    } else if (draw) {
      RECT r = m->Scroll[which];
      r.right++;
      r.bottom++;
      InvalidateRect(m->Window, &r, FALSE);
    }
  }
  return changed;
}

static int StartAutoRepeat(OpenMenu* m) {
  // Records the press time that the timer measures ScrollWait from, then repeats every
  // ScrollInterval ms, or every 80 ms when that is unset.
  g_SmInput.ScrollPressTick = GetTickCount();
  int every = g_App.Settings.SubMenu.ScrollInterval > 0 ? g_App.Settings.SubMenu.ScrollInterval : 80;
  SetTimer(m->Window, SM_TIMER_SCROLL, (UINT)every, SubMenuScrollTimerProc);
  return 1;
}

int SubMenuScrollButtonAction(OpenMenu* m, UINT message) {
  switch (message) {
    case WM_MOUSEMOVE: {
      if (!SubMenuScrollButtonState(m, 0, 1)) return 0;
      // Hovering scrolls when the options say so, and always for a drag
      // (its button is down: nothing else can scroll the level).
      int dragging = IsSmDropOver(m->Window) || ((g_SmTree.State & SMTS_DRAGGING) && m->Kind >= 1 && m->Kind <= 10000);
      if ((g_App.Settings.Option1 & kOpt1HoverScroll) || dragging) return StartAutoRepeat(m);
      return 1;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!SubMenuScrollButtonState(m, 1, 1)) return 0;
      // One standard wheel notch, so the first scroll on a press moves a single step.
      g_SmInput.Wheel = 120;
      int several = m->Columns > 1;
      if (m->ScrollState[0] == 2) ScrollSubMenu(m, several ? SMCMD_SCROLL_LEFT : SMCMD_SCROLL_UP, 0);
      else if (m->ScrollState[1] == 2) ScrollSubMenu(m, several ? SMCMD_SCROLL_RIGHT : SMCMD_SCROLL_DOWN, 0);
      return StartAutoRepeat(m);
    }
    case WM_LBUTTONUP:
    case WM_MOUSELEAVE:
      // A release or leave only refreshes the button states.
      SubMenuScrollButtonState(m, 0, 1);
      return 0;
  }
  return 0;
}

void CALLBACK SubMenuScrollTimerProc(HWND w, UINT, UINT_PTR id, DWORD) {
  // The timer stops itself once the window leaves the tree, or once the live cursor is over
  // neither button; no message supplies a point here.
  OpenMenu* m = LevelOf(w);
  if (!m) {
    KillTimer(w, id);
    return;
  }
  g_SmInput.Wheel = 120;
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(w, &p);
  int several = m->Columns > 1;
  int command = -1;
  if (InRect(m->Scroll[0], p)) command = several ? SMCMD_SCROLL_LEFT : SMCMD_SCROLL_UP;
  else if (InRect(m->Scroll[1], p)) command = several ? SMCMD_SCROLL_RIGHT : SMCMD_SCROLL_DOWN;
  if (command < 0) {
    KillTimer(w, id);
    return;
  }
  DWORD wait = g_App.Settings.SubMenu.ScrollWait > 0 ? (DWORD)g_App.Settings.SubMenu.ScrollWait : 300;
  // Nothing scrolls until ScrollWait (300 ms by default) has passed since the press. With 80 ms
  // ticks, the first repeated step comes at the 320 ms tick.
  if (GetTickCount() - g_SmInput.ScrollPressTick >= wait) ScrollSubMenu(m, command, 0);
}

void CALLBACK SubMenuHoldTimerProc(HWND w, UINT, UINT_PTR id, DWORD) {
  // A one-shot timer. The hold fires only while the primary button is still down, no drag runs and
  // the cursor stays in the body, over the pressed item or over no item if none was pressed.
  // Pressed is cleared first, so the later release does not also activate.
  KillTimer(w, id);
  OpenMenu* m = LevelOf(w);
  POINT p;
  GetCursorPos(&p);
  if (!PrimaryDown() || (g_SmTree.State & SMTS_DRAGGING)) return;
  if (m && !InBody(m, p)) return;
  int pressed = m ? m->Pressed : -1;
  if (m) m->Pressed = -1;
  g_EventPoint = p;
  int under = m ? ItemAtEvent(m) : -1;
  if (!m || (under >= 0 && under == pressed) || (under < 0 && pressed < 0))
    SubMenuMouseButton(w, kSmHoldMessage, 0, 0);
}

// --- buttons and the wheel ---------------------------------------------------------------------

int SubMenuClickCommand(const int* menuRow, int code, int overScrollButton, int columns) {
  // menuRow holds command plus 1 for each click code, so 0 means unassigned. Page mapping runs
  // first: over a scroll button with 3 columns, scroll up becomes page up, not scroll left.
  if (code < 0 || code >= kClickCodes) return -1;
  int command = menuRow[code] - 1;
  if (command < SMCMD_UP) return -1;
  if (overScrollButton) {
    if (command == SMCMD_SCROLL_UP) command = SMCMD_PAGE_UP;
    else if (command == SMCMD_SCROLL_DOWN) command = SMCMD_PAGE_DOWN;
  }
  if (columns > 1) {
    if (command == SMCMD_SCROLL_UP) command = SMCMD_SCROLL_LEFT;
    else if (command == SMCMD_SCROLL_DOWN) command = SMCMD_SCROLL_RIGHT;
  }
  return command;
}

// The level that takes a wheel or side-button message instead of this one.
static OpenMenu* ForwardTarget(const OpenMenu* m) {
  // By default the topmost level takes the message when this one isn't the top. Outside keyboard
  // mode, the level under the point wins instead, and that yields null when it is this level.
  OpenMenu* target = m->Level != g_SmTree.Count - 1 ? g_SmTree.Stack[g_SmTree.Count - 1] : nullptr;
  if (!(g_SmTree.State & SMTS_KEYBOARD)) {
    int under = FindLevelOfWindow(WindowFromPoint(g_EventPoint));
    if (under >= 0) target = under == m->Level ? nullptr : g_SmTree.Stack[under];
  }
  return target;
}

void SubMenuMouseButton(HWND w, UINT message, WPARAM wParam, int forward) {
  // The end of a move of buttons, before the capture goes (losing it cancels).
  if ((g_SmTree.State & SMTS_DRAGGING) && SmButtonMoveActive()) {
    if (message == WM_LBUTTONUP) DropSmButtons();
    else if (message != WM_MOUSEWHEEL && message != WM_MOUSEHWHEEL) return;
    ReleaseCapture();
    return;
  }
  // For every other message, this level's capture and its cascade, hold and scroll timers end
  // first.
  ReleaseCapture();
  KillTimer(w, SM_TIMER_CASCADE);
  KillTimer(w, SM_TIMER_HOLD);
  KillTimer(w, SM_TIMER_SCROLL);
  // While the rename box is open, every message stops here; only presses outside the box commit
  // the name.
  if (IsSmRenameOpen()) {
    // A press beside the rename box takes the name as typed, as Enter does.
    RECT box;
    int down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
    if (down && GetWindowRect(SmRenameBox(), &box) && !PtInRect(&box, g_EventPoint))
      SendMessageW(SmRenameBox(), WM_KEYDOWN, VK_RETURN, 0);
    return;
  }
  if (GetTopOpenDialog()) return;
  OpenMenu* m = LevelOf(w);
  if (!m || !m->Items) return;
  int wheel = message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL;
  // The forwarded call passes forward as 0, so a message never bounces back.
  if ((wheel || message == WM_XBUTTONDOWN) && forward) {
    if (OpenMenu* other = ForwardTarget(m)) {
      SubMenuMouseButton(other->Window, message, wParam, 0);
      return;
    }
  }
  int code = GetClickCode(message, wParam, 1);
  POINT p = ClientEventPoint(m);
  int overScroll = (m->State & (SMS_VSCROLL | SMS_HSCROLL)) && (InRect(m->Scroll[0], p) || InRect(m->Scroll[1], p));
  int command = SubMenuClickCommand(g_App.Settings.Mouse.Menu, code, overScroll, m->Columns);
  g_SmInput.Wheel = 120;
  // Wheel codes carry their delta's size, so a fine-grained delta of -40 gives Wheel 40. Codes 6
  // and 7 clear the right-press flag, so a later right release shows no menu.
  if (code == 4 || code == 5) {
    int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    g_SmInput.Wheel = delta < 0 ? -delta : delta;
  } else if (code == 6 || code == 7) {
    InterlockedAnd(&m->State, ~SMS_RIGHT_DOWN);
  }
  int handled = command >= 0 && RunSubMenuCommand(m, command, 1);
  g_SmInput.Wheel = 120;
  // The command may have closed the level; from here m must not be touched unless w is still on
  // the stack.
  if (FindLevelOfWindow(w) < 0) return;
  if (handled) {
    m->Pressed = -1;
    return;
  }
  // SMS_IN_BUTTON guards against reentry from message loops run inside the handling; CloseSubMenus
  // also refuses to close a level that has it set.
  LONG held = m->State & SMS_IN_BUTTON;
  if (held) return;  // a message of the same press while the last one runs
  InterlockedOr(&m->State, SMS_IN_BUTTON);
  switch (message) {
    case WM_LBUTTONDOWN:
      // A press outside the body, reaching this window through the capture or on the shadow,
      // closes this level and the levels above it.
      if (InBody(m, g_EventPoint)) {
        SetCapture(w);
        SubMenuMouseAction(m, message);
        if (!SubMenuScrollButtonAction(m, message)) {
          // A press that is not on a scroll button arms the hold timer for PressHoldB ms, or 1000
          // ms when that is unset.
          int hold = g_App.Settings.PressHoldB > 0 ? g_App.Settings.PressHoldB : 1000;
          SetTimer(w, SM_TIMER_HOLD, (UINT)hold, SubMenuHoldTimerProc);
        }
      } else {
        PostCloseLevel(m->Level);
      }
      break;
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      if (!SubMenuMouseAction(m, message)) SubMenuScrollButtonAction(m, message);
      break;
    case WM_RBUTTONDOWN:
      if (InBody(m, g_EventPoint)) {
        SetCapture(w);
        InterlockedOr(&m->State, SMS_RIGHT_DOWN);
        SubMenuMouseAction(m, message);
      } else {
        PostCloseLevel(m->Level);
      }
      break;
    case WM_RBUTTONUP:
      // A right release acts only after a right press inside this level's body. If the item
      // handling declines, the general menu is shown and its chosen command is run.
      if (m->State & SMS_RIGHT_DOWN) {
        InterlockedAnd(&m->State, ~SMS_RIGHT_DOWN);
        if (!SubMenuMouseAction(m, message)) {
          if (int command = ShowSubMenuGeneralMenu(m, 128)) RunSubMenuCommand(m, command, 1);
        }
      }
      break;
  }
  // The flag is cleared only while the level still exists, so a freed level is never written.
  if (FindLevelOfWindow(w) >= 0) InterlockedAnd(&m->State, ~SMS_IN_BUTTON);
}
