/*
 * Runs a background thread that wakes every 100 ms and does the launcher's periodic work, and
 * holds the pure logic that thread relies on. Each tick updates the hook suspension, the tray
 * animation and keep-awake, and checks hot edges and hold actions. Work that touches the store or
 * shows and hides windows is posted to the main window instead: the backup check and release-guard
 * expiry arrive as WM_TIMER ids handled by OnTickerTimer, and auto-hide as a single pending
 * WMA_AUTOHIDE that AutoHideCheck evaluates through StepAutoHide. The monitor list is rebuilt by
 * the UI thread under an SRW lock that the full-screen test reads under. StartTicker must run
 * before StopTicker can wait for the thread.
 */
#include "core/ticker.h"

#include <commctrl.h>
#include <process.h>
#include <shlobj.h>
#include <stdio.h>
#include <wchar.h>

#include "core/eventlists.h"
#include "core/hookbind.h"
#include "core/hookctl.h"
#include "core/iteminfo.h"
#include "core/mainwnd.h"
#include "state.h"
#include "core/tray.h"
#include "core/winhelpers.h"
#include "render/hittest.h"
#include "store/backup.h"
#include "resources/resource.h"
#include "store/items.h"
#include "store/outlets.h"
#include "store/paths.h"
#include "submenu/searchwnd.h"

TickerOutlets g_TickerOutlets;

// At 100 ms a tick, 30 ticks are 3 s between hook-suspend updates, 300 ticks are 30 s between
// keep-awake calls, and show states 1 to 5 (about half a second) count as settling.
static const DWORD kTickMs = 100;
static const DWORD kStopWaitMs = 3000;
static const int kSuspendEveryTicks = 30;
static const int kKeepAwakeTicks = 300;
static const int kSettleTicks = 5;

// Rebuilt by the UI thread while the ticker may read it.
static SRWLOCK s_monitorLock = SRWLOCK_INIT;

static TickerState& T() { return g_App.Ticker; }

// --- pure parts -----------------------------------------------------------------------------

int AddMonitorRects(MonitorList* list, const RECT* monitor, const RECT* work, int primary) {
  // Capacity doubles from 4 (4, 8, 16…). On a failed allocation it returns 0 and Count is
  // unchanged, so the rectangle is not added.
  if (list->Count == list->Cap) {
    int cap = list->Cap ? list->Cap * 2 : 4;
    HANDLE heap = GetProcessHeap();
    RECT* m = (RECT*)(list->Monitors ? HeapReAlloc(heap, 0, list->Monitors, cap * sizeof(RECT))
                                     : HeapAlloc(heap, 0, cap * sizeof(RECT)));
    if (!m) return 0;
    list->Monitors = m;
    RECT* w = (RECT*)(list->Work ? HeapReAlloc(heap, 0, list->Work, cap * sizeof(RECT))
                                 : HeapAlloc(heap, 0, cap * sizeof(RECT)));
    if (!w) return 0;
    list->Work = w;
    list->Cap = cap;
  }
  list->Monitors[list->Count] = *monitor;
  list->Work[list->Count] = *work;
  list->Count++;
  // With several entries flagged primary, the last one wins.
  if (primary) list->Primary = list->Count - 1;
  return 1;
}

// Keeps both buffers so a rebuild reuses them; only the count and primary index reset.
void ClearMonitorList(MonitorList* list) {
  list->Count = 0;
  list->Primary = 0;
}

void FreeMonitorList(MonitorList* list) {
  if (list->Monitors) HeapFree(GetProcessHeap(), 0, list->Monitors);
  if (list->Work) HeapFree(GetProcessHeap(), 0, list->Work);
  // Zeroing leaves Cap at 0, so the next AddMonitorRects allocates fresh buffers.
  MonitorList empty = {};
  *list = empty;
}

// Only full containment counts, equal edges included: a client of 0,0,1920,1080 covers a monitor
// of 0,0,1920,1080, while 0,0,1920,1079 does not.
int CoversAnyMonitor(const RECT* client, const RECT* monitors, int count) {
  for (int i = 0; i < count; ++i) {
    const RECT& m = monitors[i];
    if (client->left <= m.left && client->top <= m.top && client->right >= m.right && client->bottom >= m.bottom)
      return 1;
  }
  return 0;
}

// ShowState 0 means not just shown; BeginShowState(1) starts it at 1 and each auto-hide step
// raises it until it reaches 6, where settling ends.
static int IsSettling(int showState) { return showState >= 1 && showState <= kSettleTicks; }

UINT StepAutoHide(const AutoHideInput* in, AutoHideState* st) {
  // Returns no action at all while hidden or while a dialog, sub-menu or busy state holds.
  if (!in->Visible || in->DialogOpen || in->SubMenuOpen || in->Busy) return 0;
  UINT r = 0;
  int leftOrRight = (in->Buttons & 3) != 0;
  if (leftOrRight) {
    st->DragEnd = 0;
  } else if (st->DragEnd < 5 && ++st->DragEnd == 5) {
    r |= AH_DRAG_ENDED;
  }
  if (in->AutoHideOff) return r;

  if (IsSettling(st->ShowState)) {
    st->ShowState++;
    // Starting from 1, the third settling step makes it 4 and clears the release bits once.
    if (st->ShowState == 4) r |= AH_CLEAR_RELEASE_BITS;
  }
  int active = in->ActiveSinceShown;
  // Front-state handling: in front with tooltips still inactive marks the launcher active; out of
  // front after settling hides at once if it was active, unpinned, not held, the cursor is outside
  // and no left or right button is down; out of front while settling pulls it back unless the
  // search window is showing.
  if (in->OursInFront) {
    if (!in->TooltipsActive) {
      r |= AH_MARK_ACTIVE;
      active = 1;
    }
  } else if (!IsSettling(st->ShowState)) {
    if (active && !in->Pinned && !in->HoldOff && !in->CursorInBody && !leftOrRight) {
      st->HideArmed = 0;
      return r | AH_HIDE;
    }
  } else if (!in->SearchVisible) {
    r |= AH_FORCE_FRONT;
  }

  // Cursor in the body or a drag restarts the countdown in ticks: a HideDelayMs of 500 gives 5,
  // below 100 gives 0.
  if (in->CursorInBody || in->Dragging) {
    st->HideCountdown = in->HideDelayMs / 100;
    if (in->HideOnLeave) st->HideArmed = 1;
    return r;
  }
  // Each step outside the body counts down; with 5 the fifth step hides, with 0 the first does,
  // and the hide also asks for reactivation.
  if (active && st->HideArmed && !in->Pinned && !leftOrRight) {
    if (--st->HideCountdown <= 0) {
      st->HideArmed = 0;
      r |= AH_HIDE_REACTIVATE;
    }
  }
  return r;
}

// Eight edges, each with two assignment slots (e and e+8); the first edge that has either slot set
// and that the check finds the point on wins, else -1, also when no check function is bound.
int FindHotEdge(const UINT* assignments, POINT pt, VnCheckPtOnEdgeFn check) {
  if (!check) return -1;
  for (int e = 0; e < 8; ++e)
    if ((assignments[e] || assignments[e + 8]) && check(pt, e)) return e;
  return -1;
}

// --- helpers -----------------------------------------------------------------------------------

int IsModifierKey(UINT vk) { return (vk >= 16 && vk <= 18) || (vk >= 160 && vk <= 165); }

// GetAsyncKeyState reports physical buttons, so with swapped buttons they are swapped back: bit 1
// is always the primary button and bit 2 the secondary.
UINT GetMouseButtonState() {
  int swap = GetSystemMetrics(SM_SWAPBUTTON);
  UINT b = 0;
  if (GetAsyncKeyState(swap ? VK_RBUTTON : VK_LBUTTON) & 0x8000) b |= 1;
  if (GetAsyncKeyState(swap ? VK_LBUTTON : VK_RBUTTON) & 0x8000) b |= 2;
  if (GetAsyncKeyState(VK_MBUTTON) & 0x8000) b |= 4;
  if (GetAsyncKeyState(VK_XBUTTON1) & 0x8000) b |= 8;
  if (GetAsyncKeyState(VK_XBUTTON2) & 0x8000) b |= 0x10;
  return b;
}

// The window less the skin's shadow borders (the classic look has none).
// The window's rectangle less its skin's shadow.
static int IsPointInBodyOf(HWND window, int shadow, POINT pt) {
  RECT r;
  if (!window || !GetWindowRect(window, &r)) return 0;
  ShrinkByShadowArea(&r, shadow, 0);
  return PtInRect(&r, pt) != 0;
}

int IsPointInLauncherBody(HWND window, POINT pt) { return IsPointInBodyOf(window, SHADOW_MAIN, pt); }

int ClientRectToScreen(HWND window, RECT* rect) {
  POINT a = {rect->left, rect->top}, b = {rect->right, rect->bottom};
  // If either corner fails to convert, the rectangle is left as it was and 0 is returned.
  if (!ClientToScreen(window, &a) || !ClientToScreen(window, &b)) return 0;
  *rect = RECT{a.x, a.y, b.x, b.y};
  return 1;
}

int IsFullScreenForeground() {
  HWND front = GetForegroundWindow();
  if (!front) return 0;
  wchar_t cls[16];
  // The desktop's own windows fill a monitor but never count as full screen.
  if (GetClassNameW(front, cls, 16) && (!lstrcmpW(cls, L"Progman") || !lstrcmpW(cls, L"WorkerW"))) return 0;
  RECT client;
  if (!GetClientRect(front, &client) || !ClientRectToScreen(front, &client)) return 0;
  // Shared lock: BuildMonitorList may be rebuilding the list on the UI thread meanwhile.
  AcquireSRWLockShared(&s_monitorLock);
  const MonitorList& m = T().Monitors;
  int covers = CoversAnyMonitor(&client, m.Monitors, m.Count);
  ReleaseSRWLockShared(&s_monitorLock);
  return covers;
}

// During settling or with a sub-menu open the launcher counts as in front whatever the foreground
// is; open dialogs count only when countDialogs is set.
int IsLauncherInFront(int countDialogs) {
  if (IsSettling(T().AutoHide.ShowState)) return 1;
  if (g_App.Wnd.Flags & WSF_SUBMENU_OPEN) return 1;
  HWND w = g_App.MainWnd;
  if (w && IsWindowVisible(w)) {
    HWND front = GetForegroundWindow(), search = SearchWindow();
    if (front && (front == w || (search && IsWindowVisible(search) && (front == search || front == SearchEdit()))))
      return 1;
  }
  return countDialogs && GetTopOpenDialog() != nullptr;
}

int ShowHelpTopic(const wchar_t* topic) {
  const int kPathChars = MAX_PATH + 128;
  wchar_t path[kPathChars];
  wchar_t name[MAX_PATH];
  const wchar_t* program = GetProgramPath();
  const wchar_t* slash = program ? wcsrchr(program, L'\\') : nullptr;
  if (!slash || !LoadStoreString(IDS_LANG_HELPFILE, name, MAX_PATH) || !g_SystemSeams.HtmlHelp) return 0;
  int folder = (int)(slash - program) + 1;
  // Program C:\L\v.exe, help name help.chm and topic a.htm give C:\L\Docs\help.chm::/a.htm; a null
  // or empty topic leaves off the "::/" part.
  int n = swprintf(path, kPathChars, L"%.*lsDocs\\%ls%ls%ls", folder, program, name, topic && *topic ? L"::/" : L"",
                     topic ? topic : L"");
  if (n < 0 || n >= kPathChars) return 0;  // too long: no cut-off path
  g_SystemSeams.HtmlHelp(GetDesktopWindow(), path, 0 /* HH_DISPLAY_TOPIC */, 0);
  return 1;
}

// Returns TRUE always so enumeration goes on; a monitor whose info cannot be read is skipped.
static BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM lp) {
  MONITORINFO mi = {sizeof mi};
  if (GetMonitorInfoW(monitor, &mi))
    AddMonitorRects((MonitorList*)lp, &mi.rcMonitor, &mi.rcWork, (mi.dwFlags & MONITORINFOF_PRIMARY) != 0);
  return TRUE;
}

// Exclusive lock while the list is emptied and refilled; InitLauncher calls this before the main
// window is made.
void BuildMonitorList() {
  AcquireSRWLockExclusive(&s_monitorLock);
  ClearMonitorList(&T().Monitors);
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, (LPARAM)&T().Monitors);
  ReleaseSRWLockExclusive(&s_monitorLock);
}

void BeginShowState(int shown) {
  AutoHideState& a = T().AutoHide;
  a.ShowState = shown ? 1 : 0;
  a.HideArmed = 0;
  a.HideCountdown = 0;
  // Clearing both flags makes auto-hide wait until the launcher has come to the front again
  // (AH_MARK_ACTIVE sets them back).
  g_App.UiStateFlags &= ~(UIS_TOOLTIPS_ACTIVE | UIS_AUTOHIDE_ALLOWED);
}

// --- auto-hide ---------------------------------------------------------------------------------

void AutoHideCheck() {
  // Cleared first, before any early return, so the ticker may post the next check.
  InterlockedExchange(&T().AutoHidePosted, 0);
  HWND w = g_App.MainWnd;
  if (!w) return;
  AutoHideInput in = {};
  in.Visible = IsWindowVisible(w);
  if (!in.Visible) return;
  UINT ui = g_App.UiStateFlags;
  in.DialogOpen = g_App.OpenDialogCount > 0;
  in.SubMenuOpen = (g_App.Wnd.Flags & WSF_SUBMENU_OPEN) != 0;
  in.Busy = (ui & UIS_BUSY) != 0;
  // Parked at the standby position: it stays.
  in.AutoHideOff = (g_App.Wnd.Flags & WSF_STANDBY) != 0;
  in.Buttons = GetMouseButtonState();
  // The search window and its edit count as the launcher: typing there must
  // neither hide it nor have it pull the front back while it settles.
  HWND front = GetForegroundWindow(), search = SearchWindow();
  in.SearchVisible = search && IsWindowVisible(search);
  in.OursInFront = front && (front == w || (in.SearchVisible && (front == search || front == SearchEdit())));
  in.ActiveSinceShown = (ui & UIS_AUTOHIDE_ALLOWED) != 0;
  in.TooltipsActive = (ui & UIS_TOOLTIPS_ACTIVE) != 0;
  in.Pinned = (g_App.Settings.Status & STATUS_PINNED) != 0;
  in.HoldOff = (ui & UIS_HIDE_HELD) != 0;
  POINT pt;
  GetCursorPos(&pt);
  in.CursorInBody = IsPointInLauncherBody(w, pt) || (in.SearchVisible && IsPointInBodyOf(search, SHADOW_SEARCH, pt));
  in.HideOnLeave = g_App.Wnd.AutoHide;
  in.HideDelayMs = g_App.Settings.HideDelay;
  UINT r = StepAutoHide(&in, &T().AutoHide);
  if ((r & AH_DRAG_ENDED) && g_TickerOutlets.EndDrag) g_TickerOutlets.EndDrag();
  if ((r & AH_CLEAR_RELEASE_BITS) && g_TickerOutlets.ClearReleaseBits) g_TickerOutlets.ClearReleaseBits(0x1 | 0x4 | 0x10);
  if (r & AH_MARK_ACTIVE) {
    g_App.UiStateFlags |= UIS_TOOLTIPS_ACTIVE | UIS_AUTOHIDE_ALLOWED;
    if (HWND tip = g_App.Tray.ToolTip) SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
  }
  if (r & AH_HIDE) PostMessageW(w, WMA_HIDELAUNCHER, 0, 1);
  if (r & AH_HIDE_REACTIVATE) PostMessageW(w, WMA_HIDELAUNCHER, 0x10000, 1);
  if (r & AH_FORCE_FRONT) BringToForeground(w, 0);
}

// --- the Recycle Bin ---------------------------------------------------------------------------------

// Every cell that shows the button now (a locked one is on every page).
static void RedrawShownButton(const ButtonInfo* b) {
  const ItemStore& s = g_App.Store;
  if (!s.Grid || !g_StoreOutlets.DrawButton) return;
  for (int cell = 0; cell < s.GridCells; ++cell) {
    if (s.Grid[cell].Button != b) continue;
    // Draw state 2 for the pressed cell, 1 for the hovered one, 0 otherwise.
    g_StoreOutlets.DrawButton(cell, cell == s.PressedCell ? 2 : cell == s.HoverCell ? 1 : 0);
  }
}

void RefreshRecycleBinIcons() {
  // Counts are read again at every step: the store may change between them.
  for (int n = 0; n < g_App.Store.PageCount + g_App.Store.SubMenuCount; ++n) {
    int pages = g_App.Store.PageCount;
    int list = n < pages ? n : (LIST_SUBMENU | (n - pages));
    // The table is fetched again for each index; Sleep(0) yields between icons, since getting each
    // icon can take a while.
    for (int i = 0;; ++i) {
      int count = 0;
      ButtonInfo** table = ListTable(list, &count);
      if (!table || i >= count) break;
      ButtonInfo* b = table[i];
      if (!b || ItemTypeOf(b->Type) != IT_RECYCLEBIN) continue;
      GetItemIcon(b);
      RedrawShownButton(b);
      Sleep(0);
    }
  }
}

ULONG WatchRecycleBin(HWND window) {
  LPITEMIDLIST bin = nullptr;
  if (!window || FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &bin)) || !bin) return 0;
  SHChangeNotifyEntry entry = {bin, TRUE};
  // Registers for image-update notices anywhere under the bin (recursive), delivered to the window
  // as WMA_RECYCLEBIN; the id kept is 0 when registration failed.
  ULONG id = SHChangeNotifyRegister(window, SHCNRF_ShellLevel | SHCNRF_NewDelivery, SHCNE_UPDATEIMAGE,
                                    WMA_RECYCLEBIN, 1, &entry);
  CoTaskMemFree(bin);
  T().RecycleBinWatch = id;
  return id;
}

// Safe to call twice: the id is zeroed once deregistered.
void UnwatchRecycleBin() {
  TickerState& t = T();
  if (!t.RecycleBinWatch) return;
  SHChangeNotifyDeregister(t.RecycleBinWatch);
  t.RecycleBinWatch = 0;
}

// --- the thread ----------------------------------------------------------------------------------

static void RunTick() {
  TickerState& t = T();
  LONG tick = InterlockedIncrement(&t.Tick);
  // Every 30th tick, about every 3 s.
  if (tick % kSuspendEveryTicks == 0) UpdateHookSuspend();
  if (tick >= kTicksPerCycle) {
    InterlockedExchange(&t.Tick, 0);
    // The store belongs to the window's thread: the backup check runs there.
    if (HWND w = g_App.MainWnd) PostMessageW(w, WM_TIMER, TICKER_BACKUP_CHECK, 0);
    if (!IsTrayAnimating()) RefreshTrayStateIcon();
  }
  AdvanceTrayAnimation();
  // The guarded word belongs to the window's thread.
  if (t.ReleaseGuard > 0 && InterlockedDecrement(&t.ReleaseGuard) == 0)
    if (HWND w = g_App.MainWnd) PostMessageW(w, WM_TIMER, TICKER_RELEASE_GUARD, 0);
  if (g_PowerSave.KeepAwake && --t.KeepAwakeCountdown <= 0) {
    SetThreadExecutionState(ES_DISPLAY_REQUIRED);
    t.KeepAwakeCountdown = kKeepAwakeTicks;
  }
  UINT buttons = GetMouseButtonState();
  // Sub-menu focus is checked only while neither left nor right button is down.
  if ((g_App.Wnd.Flags & WSF_SUBMENU_OPEN) && !(buttons & 3) && g_TickerOutlets.CheckSubMenuFocus)
    g_TickerOutlets.CheckSubMenuFocus();
  if (g_App.RunState & RS_HOOKS_ON) {
    POINT pt;
    GetCursorPos(&pt);
    int edge = -1;
    if (!(g_App.Hooks.SuspendWord & SUSPEND_EDGES))
      edge = FindHotEdge(g_App.Store.Refs.EdgeAssignment, pt, g_Hook.CheckPtOnEdge);
    if (g_TickerOutlets.CheckHotEdge) g_TickerOutlets.CheckHotEdge(edge);
    if (g_TickerOutlets.CheckHoldAction) g_TickerOutlets.CheckHoldAction(buttons, pt);
  }
  // Auto-hide runs on the window's thread: showing and hiding happen there,
  // and a check from here could act on a window hidden meanwhile.
  // One check waits at a time: a window that was busy for a while must not
  // run a burst of them, which would take a release that came meanwhile
  // for half a second without buttons and end the drag it belongs to.
  HWND w = g_App.MainWnd;
  // Posts only when no check was pending; if the post fails the flag is cleared so a later tick
  // can try again.
  if (w && IsWindowVisible(w) && !InterlockedExchange(&t.AutoHidePosted, 1) && !PostMessageW(w, WMA_AUTOHIDE, 0, 0))
    InterlockedExchange(&t.AutoHidePosted, 0);
}

static unsigned __stdcall TickerThread(void*) {
  TickerState& t = T();
  while (t.Run) {
    Sleep(kTickMs);
    // Run is tested again after the sleep so a stop is noticed within one tick.
    if (!t.Run) break;
    RunTick();
  }
  return 0;
}

int StartTicker() {
  TickerState& t = T();
  // A second call while the thread handle exists does nothing and reports success.
  if (t.Thread) return 1;
  t.Run = 1;
  t.KeepAwakeCountdown = kKeepAwakeTicks;
  t.AutoHidePosted = 0;  // a check posted to a window that went never ran
  unsigned id = 0;
  t.Thread = (HANDLE)_beginthreadex(nullptr, 0, TickerThread, nullptr, 0, &id);
  if (!t.Thread) {
    t.Run = 0;
    return 0;
  }
  t.ThreadId = id;
  return 1;
}

int StopTicker() {
  TickerState& t = T();
  // Run is cleared before waiting; 0 is returned when the thread has not ended within 3 s, and the
  // handle is closed either way. ShutdownLauncher hands this result to StopHookControl.
  InterlockedExchange(&t.Run, 0);
  t.ThreadId = 0;
  if (!t.Thread) return 1;
  int ended = WaitForSingleObject(t.Thread, kStopWaitMs) == WAIT_OBJECT_0;
  CloseHandle(t.Thread);
  t.Thread = nullptr;
  return ended;
}

// Returns 1 for ids handled here and 0 so the caller handles the rest; the TICKER_ ids are the
// ones RunTick posts so their work runs on the window's thread.
int OnTickerTimer(UINT_PTR id) {
  switch (id) {
    case TIMER_HOOKSTATE:
      OnHookSuspendTimer();
      return 1;
    case TIMER_MENUCLOSER:
      OnMenuCloserTimer();
      return 1;
    case TIMER_TRAYCLICK:
      OnTrayClickTimer();
      return 1;
    case TICKER_BACKUP_CHECK:
      AutoBackupSettings();
      return 1;
    case TICKER_RELEASE_GUARD:
      if (g_TickerOutlets.ReleaseGuardExpired) g_TickerOutlets.ReleaseGuardExpired();
      return 1;
    default:
      return 0;
  }
}
