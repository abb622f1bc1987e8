/*
 * Shows, hides, parks and places the launcher's main window, and picks the mouse cursor over it.
 * Placement is split into pure functions (monitor choice, clamping, standby corners, cursor
 * choice) that take plain inputs, and window-side functions that gather those inputs from g_App,
 * the screen seams and the search window before moving anything. ShowLauncher selects the page,
 * places the window (twice when the new spot has another DPI), remembers the previous foreground
 * window and shows the window. HideLauncher clears drag, press and hover state, then either parks
 * the window at its standby position or hides it and hands the foreground back. Both end with
 * UpdateHookSuspend, after the window flags are final.
 */
#include "core/showhide.h"

#include "render/dragfeedback.h"

#include <commctrl.h>
#include <imm.h>

#include "core/commands.h"
#include "core/dragdrop.h"
#include "core/hookctl.h"
#include "core/mainwnd.h"
#include "core/menucmd.h"
#include "core/mouseinput.h"
#include "core/procwatch.h"
#include "core/startup.h"
#include "state.h"
#include "core/switches.h"
#include "core/ticker.h"
#include "core/winhelpers.h"
#include "render/backbuffer.h"
#include "render/design.h"
#include "render/draw.h"
#include "render/hittest.h"
#include "render/layout.h"
#include "render/paint.h"
#include "resources/resource.h"
#include "store/backup.h"
#include "store/grid.h"
#include "store/items.h"
#include "store/outlets.h"

// DispOption bits that make the caption show page names.
static const UINT kPageCaption = 0x4 | 0x8;

// EnumDisplayMonitors callback: lp carries the MonitorList, a monitor whose info cannot be read is
// skipped, and returning TRUE keeps the enumeration going.
static BOOL CALLBACK AddMonitorOf(HMONITOR monitor, HDC, LPRECT, LPARAM lp) {
  MONITORINFO mi = {sizeof mi};
  if (GetMonitorInfoW(monitor, &mi))
    AddMonitorRects((MonitorList*)lp, &mi.rcMonitor, &mi.rcWork, (mi.dwFlags & MONITORINFOF_PRIMARY) != 0);
  return TRUE;
}

// The caller owns the filled list and releases it with FreeMonitorList.
static int EnumerateMonitors(MonitorList* out) {
  EnumDisplayMonitors(nullptr, nullptr, AddMonitorOf, (LPARAM)out);
  return out->Count;
}

ShowHideSeams g_ShowHideSeams = {GetCursorPos, EnumerateMonitors};

// --- pure placement ---------------------------------------------------------------

static LONGLONG DistanceSquared(RECT r, POINT p) {
  // Distance to the nearest pixel of r, whose right and bottom edges are exclusive. For
  // r={0,0,100,100} and p=(105,50): dx=105-99=6, dy=0, giving 36; a point inside gives 0.
  LONGLONG dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - (r.right - 1) : 0;
  LONGLONG dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - (r.bottom - 1) : 0;
  return dx * dx + dy * dy;
}

// A monitor that holds pt has distance 0 and so wins; ties keep the lower index, and a count of 0
// returns -1.
int FindMonitorNearPoint(const RECT* monitors, int count, POINT pt) {
  int best = -1;
  LONGLONG bestDistance = 0;
  for (int i = 0; i < count; i++) {
    LONGLONG d = DistanceSquared(monitors[i], pt);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

int FindMonitorNearRect(const RECT* monitors, int count, RECT r) {
  int best = -1;
  LONGLONG bestArea = 0;
  for (int i = 0; i < count; i++) {
    RECT x;
    // IntersectRect fails on an empty overlap, so only monitors that really share area take part;
    // the strict comparison keeps the earlier monitor on equal areas.
    if (!IntersectRect(&x, &monitors[i], &r)) continue;
    LONGLONG area = (LONGLONG)(x.right - x.left) * (x.bottom - x.top);
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  if (best >= 0) return best;
  // Off every monitor: the one nearest to the rectangle's nearest corner.
  LONGLONG bestDistance = 0;
  // Reached only when r touches no monitor; the gap counts one extra pixel, so r.right=-10 against
  // m.left=0 gives dx=11.
  for (int i = 0; i < count; i++) {
    const RECT& m = monitors[i];
    LONGLONG dx = r.right <= m.left ? m.left - r.right + 1 : r.left >= m.right ? r.left - m.right + 1 : 0;
    LONGLONG dy = r.bottom <= m.top ? m.top - r.bottom + 1 : r.top >= m.bottom ? r.top - m.bottom + 1 : 0;
    LONGLONG d = dx * dx + dy * dy;
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Works on the body (the window less its shadow margins) and turns the body's top-left back into
// the window's at the end; only the cursor and last-position cases clamp to a monitor.
POINT ComputeWindowPlacement(const PlacementInput* in) {
  const RECT& m = in->Margins;
  const RECT& win = in->Window;
  RECT body = {win.left + m.left, win.top + m.top, win.right - m.right, win.bottom - m.bottom};
  LONG w = body.right - body.left, h = body.bottom - body.top;
  POINT at = {body.left, body.top};
  int clampOn = -1;
  switch (in->Placement) {
    case SHOW_AT_CURSOR: {
      // The button area's centre, in window coordinates (inclusive rectangle).
      const RECT& b = in->ButtonArea;
      // Centre of an inclusive rectangle: b={10,20,109,59} gives cx=60, cy=40; the body's left is
      // then set so the button area's centre lands under the cursor.
      LONG cx = (b.left + b.right + 1) / 2, cy = (b.top + b.bottom + 1) / 2;
      at.x = in->Cursor.x - cx + m.left;
      at.y = in->Cursor.y - cy + m.top;
      clampOn = FindMonitorNearPoint(in->Monitors, in->MonitorCount, in->Cursor);
      break;
    }
    case SHOW_CORNER_AT_CURSOR:
      at = in->Cursor;
      clampOn = FindMonitorNearPoint(in->Monitors, in->MonitorCount, in->Cursor);
      break;
    case SHOW_CENTRED:
      // The primary monitor's top-left is the screen origin, so half its right and bottom edges is
      // its centre; with no valid primary the body keeps its place.
      if (in->Primary >= 0 && in->Primary < in->MonitorCount) {
        const RECT& p = in->Monitors[in->Primary];
        at.x = p.right / 2 - w / 2;
        at.y = p.bottom / 2 - h / 2;
      }
      break;
    case SHOW_AT_POINT:
      at = in->Point;
      break;
    case SHOW_LAST_POSITION:
      // The body stays where it is, only pulled onto the monitor that overlaps the current window
      // most.
      clampOn = FindMonitorNearRect(in->Monitors, in->MonitorCount, win);
      break;
    default:
      break;
  }
  if (clampOn >= 0) {
    // The search window moves by the same offset as the body, so it is added to the rectangle that
    // must fit on the monitor.
    RECT all = {at.x, at.y, at.x + w, at.y + h};
    if (in->HasSearch) {
      RECT s = in->Search;
      OffsetRect(&s, at.x - body.left, at.y - body.top);
      UnionRect(&all, &all, &s);
    }
    // A topmost window may cover the taskbar, so it clamps to the whole monitor; otherwise to the
    // work area.
    const RECT& b = in->Topmost ? in->Monitors[clampOn] : in->Work[clampOn];
    // Right and bottom first, so that what is larger than the monitor
    // shows its top-left part.
    LONG dx = 0, dy = 0;
    // With b={0,0,1920,1040} and all={-100,900,2000,1200}: dx=-80 and dy=-160, then
    // all.left+dx=-180<0 resets dx to 100, so the left edge wins.
    if (all.right > b.right) dx = b.right - all.right;
    if (all.bottom > b.bottom) dy = b.bottom - all.bottom;
    if (all.left + dx < b.left) dx = b.left - all.left;
    if (all.top + dy < b.top) dy = b.top - all.top;
    at.x += dx;
    at.y += dy;
  }
  return POINT{at.x - m.left, at.y - m.top};
}

int ShowModeFromPositionBits(UINT bits) {
  if (bits & 1) return SHOW_CORNER_AT_CURSOR;
  if (bits & 2) return 0;
  if (bits & 4) return SHOW_CENTRED;
  if (bits & 8) return SHOW_AT_POINT;
  return SHOW_AT_CURSOR;
}

// The margins are pushed outside the work area so the body's edge sits on it: work.right=1920,
// m.right=8, window.cx=400 gives x=1528, whose body right is 1528+400-8=1920. Any position other
// than 1 to 4 returns custom.
POINT ComputeStandbyPoint(int position, POINT custom, RECT work, SIZE window, RECT m) {
  switch (position) {
    case 1: return {work.left - m.left, work.top - m.top};
    case 2: return {work.right + m.right - window.cx, work.top - m.top};
    case 3: return {work.left - m.left, work.bottom + m.bottom - window.cy};
    case 4: return {work.right + m.right - window.cx, work.bottom + m.bottom - window.cy};
    default: return custom;
  }
}

int ChooseCursor(const CursorInput* in) {
  // Checks run in priority order: sizing or an OLE drag leaves the cursor alone, a rearrange drag
  // outranks open menus and dialogs, and the sizing cursor is the fallback.
  if (in->Sizing || in->OleDragOver) return CURSOR_KEEP;
  if (in->RearrangeDrag) return in->CtrlHeld ? CURSOR_COPY : CURSOR_MOVE;
  if (in->SubMenuOpen || in->TabDrag || in->DialogOpen || in->MenuOpen) return CURSOR_ARROW;
  if (in->OverItemArea || in->OverSystemButton) return CURSOR_ARROW;
  return CURSOR_SIZING;
}

// --- the window -------------------------------------------------------------------

static int IsTopmost(HWND w) { return (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
static int IsPinned() { return (g_App.Settings.Status & STATUS_PINNED) != 0; }
// A DPI not yet known counts as 96, so scaling stays at 1:1.
static int CurrentDpi() { return g_App.Design.Dpi > 0 ? g_App.Design.Dpi : 96; }

// The skin's shadow borders around the body, at the window's DPI; the
// classic look has none.
static RECT BodyMargins() {
  const RECT& s = g_App.Skin.MainShadow;
  int dpi = CurrentDpi();
  return RECT{ScaleForDpi(s.left, dpi), ScaleForDpi(s.top, dpi), ScaleForDpi(s.right, dpi),
              ScaleForDpi(s.bottom, dpi)};
}

// The button area less its own margins, in window coordinates.
static RECT ButtonAreaInsideMargins() {
  RECT r = g_App.Skin.Slots[SLOT_BUTTONAREA].Target;
  const RECT& k = g_App.Skin.ButtonAreaMargin;
  int dpi = CurrentDpi();
  r.left += ScaleForDpi(k.left, dpi);
  r.top += ScaleForDpi(k.top, dpi);
  r.right -= ScaleForDpi(k.right, dpi);
  r.bottom -= ScaleForDpi(k.bottom, dpi);
  return r;
}

// The launcher's own search window, when one exists.
static HWND FindSearchWindow() {
  // Windows of the search class owned by other processes are skipped; only one in this process
  // counts.
  DWORD self = GetCurrentProcessId();
  for (HWND s = FindWindowExW(nullptr, nullptr, kSearchWndClass, nullptr); s;
       s = FindWindowExW(nullptr, s, kSearchWndClass, nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(s, &pid);
    if (pid == self) return s;
  }
  return nullptr;
}

int UpdateTopmost(int force) {
  HWND w = g_App.MainWnd;
  // With force set, the current state is reported and nothing changes.
  if (force) return w && IsTopmost(w);
  UINT disp = g_App.Settings.DispOption;
  // Topmost is wanted when always-on-top is on and, if it is limited to pinning, the window is
  // pinned; SetWindowPos runs only on a change, and the wanted state is returned.
  int want = (disp & DISP_ALWAYS_ON_TOP) && (!(disp & DISP_TOPMOST_WHEN_PINNED) || IsPinned());
  if (w && want != IsTopmost(w))
    SetWindowPos(w, want ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return want;
}

BOOL PlaceLauncherWindow(int placement, POINT pt, int moveSearch) {
  HWND w = g_App.MainWnd;
  if (!w) return FALSE;
  PlacementInput in = {};
  in.Placement = placement;
  in.Point = pt;
  // A failed cursor read places as if the cursor were at the screen origin.
  if (!g_ShowHideSeams.GetCursorPos(&in.Cursor)) in.Cursor = POINT{0, 0};
  GetWindowRect(w, &in.Window);
  in.Margins = BodyMargins();
  in.ButtonArea = ButtonAreaInsideMargins();
  in.Topmost = IsTopmost(w);
  HWND search = FindSearchWindow();
  RECT searchRect = {};
  // The search window counts only while its status bit is on and its rectangle is readable; its
  // shadow is removed so that only its visible part is clamped.
  if (search && (g_App.Settings.Status & STATUS_SEARCH) && GetWindowRect(search, &searchRect)) {
    in.HasSearch = 1;
    in.Search = searchRect;
    ShrinkByShadowArea(&in.Search, SHADOW_SEARCH, 0);
  }
  MonitorList monitors = {};
  g_ShowHideSeams.GetMonitors(&monitors);
  in.Monitors = monitors.Monitors;
  in.Work = monitors.Work;
  in.MonitorCount = monitors.Count;
  in.Primary = monitors.Primary;
  POINT at = ComputeWindowPlacement(&in);
  // in.Monitors and in.Work point into the list, so it is freed only after the placement is
  // computed.
  FreeMonitorList(&monitors);
  // The size is kept and nothing is repainted; the last position is stored even if the move fails.
  BOOL ok = MoveWindow(w, at.x, at.y, in.Window.right - in.Window.left, in.Window.bottom - in.Window.top, FALSE);
  g_App.Settings.LastPosX = at.x;
  g_App.Settings.LastPosY = at.y;
  // The search window takes its kept place beside the launcher (the move
  // has already told it once; placing it again changes nothing).
  if (moveSearch && search && g_MenuEntries.MoveSearchWindowAlong) g_MenuEntries.MoveSearchWindowAlong();
  return ok;
}

int MoveToStandbyPosition(int reactivate) {
  HWND w = g_App.MainWnd;
  UINT position = g_App.Settings.StandbyPosition;
  // Position 0 means no standby and anything above 5 is rejected; the caller then hides the window
  // instead.
  if (!w || !position || position > 5) return 0;
  MonitorList monitors = {};
  g_ShowHideSeams.GetMonitors(&monitors);
  if (monitors.Count < 1) {
    FreeMonitorList(&monitors);
    return 0;
  }
  // A primary index outside the list falls back to the first monitor.
  int primary = monitors.Primary >= 0 && monitors.Primary < monitors.Count ? monitors.Primary : 0;
  RECT work = monitors.Work[primary];
  FreeMonitorList(&monitors);
  RECT win;
  GetWindowRect(w, &win);
  SIZE size = {win.right - win.left, win.bottom - win.top};
  RECT m = BodyMargins();
  POINT custom = {g_App.Settings.StandbyPosX, g_App.Settings.StandbyPosY};
  POINT at = ComputeStandbyPoint((int)position, custom, work, size, m);
  // The standby point is the window's; placement 4 takes the body's.
  PlaceLauncherWindow(SHOW_AT_POINT, POINT{at.x + m.left, at.y + m.top}, 1);
  // A window that is not topmost goes to the bottom of the z-order so the parked launcher stays
  // behind other windows.
  if (!UpdateTopmost(0))
    SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
  if (reactivate && g_App.Wnd.PrevForeground) BringToForeground(g_App.Wnd.PrevForeground, 0);
  g_App.Wnd.Flags |= WSF_STANDBY;
  g_App.Wnd.PrevForeground = nullptr;
  UpdateHookSuspend();
  return 1;
}

static int ViewModeIndex() { return (g_App.Settings.Status & STATUS_VIEWMODE2) ? 1 : 0; }

int ResetPageScroll(int p) {
  ItemStore& s = g_App.Store;
  if (p < 0 || p >= s.PageCount) return 0;
  PageInfo& page = s.Pages[p];
  int vm = ViewModeIndex();
  // Index vm and 2+vm hold the two scroll values of the current view mode; when both are already 0
  // there is nothing to save or redraw.
  if (page.ScrollStat[vm] == 0 && page.ScrollStat[2 + vm] == 0) return 0;
  page.ScrollStat[vm] = 0;
  page.ScrollStat[2 + vm] = 0;
  MarkSettingsChanged();
  // Another page's grid is built when it becomes current.
  if (p != s.CurrentPage) return 1;
  if (HWND w = g_App.MainWnd) {
    // Pending press-hold and drag-hover timers are stopped before the grid is rebuilt.
    KillTimer(w, TIMER_PRESSHOLD);
    KillTimer(w, TIMER_DRAGHOVER_PAGE);
  }
  if (g_StoreOutlets.HideTooltip) g_StoreOutlets.HideTooltip();
  RebuildButtonGrid(0);
  if ((g_App.Settings.DispOption & kPageCaption) && g_StoreOutlets.ResetCaption) g_StoreOutlets.ResetCaption();
  RepaintMainWindow(RP_BUTTONS | RP_PUSH);
  return 1;
}

// Back on the current page: a page that resets its scroll on return starts
// at its top-left again.
static void ResetScrollOnReturn() {
  ItemStore& s = g_App.Store;
  int p = s.CurrentPage;
  if (p >= 0 && p < s.PageCount && (s.Pages[p].Flag & PAGE_RESET_ON_SHOW)) ResetPageScroll(p);
}

void RelayoutForDpi(int dpi) {
  // The new DPI is stored first, since CurrentDpi and the margin scaling read it; then the
  // view-mode design, every font and the design are made again.
  g_App.Design.Dpi = dpi;
  SyncViewModeDesign(-1);
  for (int i = 0; i < FONT_COUNT; i++) RecreateFont(i, 0);
  ApplyDesign();
}

void PrepareFirstShow(HWND w) {
  if (!w) return;
  RegisterLauncherDropTarget(w);
  // Wine makes the context at the first activation, a third of that showing.
  if (HIMC context = ImmGetContext(w)) ImmReleaseContext(w, context);
}

void ShowLauncher(int mode, int x, int y, int page, int activate) {
  HWND w = g_App.MainWnd;
  if (!w) return;
  // The foreground program holds triggers off; outside requests still show.
  if ((g_App.Hooks.SuspendWord & SUSPEND_SHOW) && !(mode & SHOW_FROM_OUTSIDE)) return;
  g_App.Wnd.Flags &= ~WSF_STANDBY;
  UpdateTopmost(0);
  // The current page only resets its scroll if it asks to; any other page is selected.
  if (page == kKeepCurrentPage || page == g_App.Store.CurrentPage)
    ResetScrollOnReturn();
  else
    SelectPage(page, 1);

  RECT before;
  GetWindowRect(w, &before);
  // The flag is held across both placements and the DPI relayout and cleared once the window has
  // settled.
  InterlockedOr(&g_App.RunState, RS_DPI_RELAYOUT);
  int placement = mode & 0xFF;
  PlaceLauncherWindow(placement, POINT{x, y}, 1);
  int oldDpi = CurrentDpi();
  int newDpi = GetWindowDpi(w, nullptr);
  // The point is rescaled from the old DPI to the new before the second placement: x=300 going
  // from 96 to 144 gives MulDiv(300,96,144)=200.
  if (newDpi != oldDpi) {
    x = MulDiv(x, oldDpi, newDpi);
    y = MulDiv(y, oldDpi, newDpi);
    RelayoutForDpi(newDpi);
    PlaceLauncherWindow(placement, POINT{x, y}, 1);
  }
  InterlockedAnd(&g_App.RunState, ~RS_DPI_RELAYOUT);
  RECT after;
  GetWindowRect(w, &after);
  // Only a moved top-left marks the settings as changed; a move back to the same spot does not.
  if (before.left != after.left || before.top != after.top) MarkSettingsChanged();
  InterlockedOr(&g_App.RunState, RS_TRACK_CHANGES);

  // The window to give the foreground back to on hide; the launcher itself and an open dialog are
  // never kept.
  if (!IsLauncherInFront(0)) {
    HWND front = GetForegroundWindow();
    if (front && front != w && front != GetTopOpenDialog()) g_App.Wnd.PrevForeground = front;
  }
  g_App.Wnd.AutoHide = (mode & SHOW_AUTOHIDE) != 0;
  if (!activate) g_App.Wnd.Flags |= WSF_SHOWN_NOACTIVATE;
  g_App.Wnd.Activated = activate != 0;

  BeginShowState(1);
  PushPendingFrame();
  // Hooks and the plug-in shown event come only when the window turns visible; an already visible
  // window is just brought forward when activating.
  if (!IsWindowVisible(w)) {
    ShowWindow(w, activate ? SW_SHOW : SW_SHOWNA);
    LONG rs = g_App.RunState;
    if ((g_App.Settings.Unhook.Flag & 1) && !(rs & RS_N_MODE) && !(rs & RS_HOOKS_ON)) SetHooks(1, 1);
    if (g_StoreOutlets.BroadcastPluginEvent) g_StoreOutlets.BroadcastPluginEvent(PN_SHOWN, 0);
  } else if (activate) {
    BringToForeground(w, 0);
  }
  // An existing search window is shown without activation; otherwise it is created through the
  // menu entry.
  if (g_App.Settings.Status & STATUS_SEARCH) {
    if (HWND search = FindSearchWindow())
      ShowWindow(search, SW_SHOWNA);
    else if (g_MenuEntries.ToggleSearchWindow)
      g_MenuEntries.ToggleSearchWindow(1, 0);
  }
  UpdateHookSuspend();
}

int HideLauncher(int hideMode, int reactivate, int endAfter) {
  // A launch from the window left the guard on; a hidden (or parked)
  // launcher must not keep taking the foreground back.
  StopForegroundGuard();
  HWND w = g_App.MainWnd;
  if (!w || !IsWindowVisible(w)) return 0;
  // While a menu is pending and no reactivation is asked for, the launcher takes the foreground
  // first.
  if (!reactivate && (g_App.Wnd.Flags & WSF_MENU_PENDING)) BringToForeground(w, 0);

  KillTimer(w, TIMER_PRESSHOLD);
  KillTimer(w, TIMER_DRAGHOVER_PAGE);
  g_App.Wnd.AutoHide = 0;
  g_App.Wnd.Activated = 0;
  // Clearing every flag also drops WSF_STANDBY and WSF_MENU_PENDING.
  g_App.Wnd.Flags = 0;
  InputState& in = g_App.Input;
  in.Gesture = 0;
  CancelRearrangeDrag();
  CancelPress();
  in.TabDrag = 0;
  in.TabPressed = -1;
  HideDragFeedback();
  g_App.Layout.DragActive = 0;
  g_App.Store.DragPage = -1;
  ClearHoverState(1 | 2, 0);
  g_App.Store.HoverCell = -1;
  if ((g_App.Settings.DispOption & kPageCaption) && g_StoreOutlets.ResetCaption) g_StoreOutlets.ResetCaption();

  // Hide mode 0 parks the window when a standby position is set and returns without hiding; with
  // none set it falls through to a real hide.
  if (hideMode == 0) {
    int parked = MoveToStandbyPosition(reactivate);
    if (parked) return parked;
  }

  ShowWindow(w, SW_HIDE);
  BeginShowState(0);
  if (HWND tip = g_App.Tray.ToolTip) SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  if (HWND search = FindSearchWindow()) ShowWindow(search, SW_HIDE);

  // The pin is dropped on hide unless the option keeps it, and the topmost state follows.
  if (!(g_App.Settings.Option1 & OPT1_KEEP_PINNED) && IsPinned()) {
    // Not a change the user asked for: no pending save.
    g_App.Settings.Status &= ~STATUS_PINNED;
    UpdateTopmost(0);
  }
  // Redraws the pin (and any other) button whose state changed.
  UpdateSystemButtonStates();

  if (reactivate && g_App.Wnd.PrevForeground) BringToForeground(g_App.Wnd.PrevForeground, 0);
  g_App.Wnd.PrevForeground = nullptr;
  if (g_StoreOutlets.BroadcastPluginEvent) g_StoreOutlets.BroadcastPluginEvent(PN_HIDDEN, 0);
  AutoBackupSettings();
  if (endAfter) EndIfIdleAfterHide();
  UpdateHookSuspend();
  return 1;
}

// Gathers the window's state into a CursorInput and lets ChooseCursor decide.
void UpdateCursor() {
  HWND w = g_App.MainWnd;
  if (!w) return;
  const InputState& input = g_App.Input;
  CursorInput in = {};
  in.Sizing = input.SizingMode != 0;
  in.OleDragOver = g_App.Layout.DragActive;
  in.RearrangeDrag = input.RearrangeDrag;
  // GetAsyncKeyState sets its high bit while the key is down, making the value negative.
  in.CtrlHeld = GetAsyncKeyState(VK_CONTROL) < 0;
  in.SubMenuOpen = (g_App.Wnd.Flags & WSF_SUBMENU_OPEN) != 0;
  in.TabDrag = input.TabDrag;
  in.DialogOpen = GetTopOpenDialog() != nullptr;
  in.MenuOpen = (g_App.Wnd.Flags & (WSF_MENU_OPEN | WSF_TRAY_MENU)) != 0;
  POINT pt = {};
  g_ShowHideSeams.GetCursorPos(&pt);
  in.OverItemArea = IsPointInItemArea(pt, ITEMAREA_TABS | ITEMAREA_BUTTONS);
  POINT client = pt;
  // System buttons are hit-tested in client coordinates; a failed conversion leaves
  // OverSystemButton at 0.
  if (ScreenToClient(w, &client)) {
    const int slots[] = {SLOT_CLOSEBUTTON, SLOT_PINBUTTON, SLOT_MODEBUTTON, SLOT_SEARCHBUTTON};
    for (int slot : slots)
      if (HitTestSkinPart(slot, client.x, client.y)) in.OverSystemButton = 1;
  }
  HCURSOR cursor = nullptr;
  switch (ChooseCursor(&in)) {
    case CURSOR_KEEP:
      return;
    case CURSOR_MOVE:
    case CURSOR_COPY: {
      // The rearrange cursors are resources of the launcher's instance, or of the executable when
      // no instance is stored.
      HINSTANCE self = g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr);
      int id = in.CtrlHeld ? IDC_REARRANGE_COPY : IDC_REARRANGE_MOVE;
      cursor = LoadCursorW(self, MAKEINTRESOURCEW(id));
      break;
    }
    case CURSOR_SIZING:
      // The sizing hit test may leave the cursor null; that case, like CURSOR_ARROW, ends with the
      // standard arrow.
      HitTestSizing(&cursor);
      break;
    default:
      break;
  }
  SetCursor(cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW));
}
