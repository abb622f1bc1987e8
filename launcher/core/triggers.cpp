/*
 * Turns global trigger events into launcher actions: mouse actions from the hook (held back while
 * a double or triple click may follow), hot keys (held while more presses may follow),
 * press-and-hold and hot edges polled by the ticker, button shortcut keys, and drag-hover timers.
 * Every outside call goes through g_TriggerPlatform, which InitTriggerPlatform fills; it also
 * hooks the ticker outlets and the hot-key handler, so it must run before those deliver events.
 * Held choices live in s_t and s_dragHover while a launcher-window timer runs; the timer handler
 * then resolves them by list and index, fetching the button again so one removed meanwhile is
 * dropped. Launches are posted to the main window as WMA_EXECUTE rather than run here.
 */
#include "core/triggers.h"

#include <shellapi.h>

#include "core/eventlists.h"
#include "core/hookbind.h"
#include "core/hookctl.h"
#include "core/mainwnd.h"
#include "core/showhide.h"
#include "state.h"
#include "core/ticker.h"
#include "store/items.h"
#include "core/commands.h"
#include "core/dragdrop.h"
#include "core/menucmd.h"
#include "core/winhelpers.h"

// Option1 bits read here.
static const UINT OPT1_MOUSE_AUTOHIDE = 0x2000;
static const UINT OPT1_EDGE_AUTOHIDE = 0x4000;
static const UINT OPT1_CIRCLE_AUTOHIDE = 0x8000;
static const UINT OPT1_HOTKEY_SHOW_AUTOHIDE = 0x10000;
static const UINT OPT1_MULTICLICK = 0x40000;       // tell single from multiple clicks
static const UINT OPT1_HOLD_NEEDS_RELEASE = 0x80000;
static const UINT OPT1_EDGE_NEEDS_BUTTON = 0x200000;
static const UINT KBO_MULTIPRESS = 0x1;
// OR'd into the show mode of a family whose Option1 auto-hide bit is set.
static const int kShowAutoHide = 0x100;
// Bit of the hook suspend word that stops press-and-hold detection.
static const UINT kSuspendMouseActions = 0x2;

// Bounds of MouseTargets (actions by places) and of the edge types; EdgeAssignment holds kEdges
// entries for entering an edge and kEdges more, at edge + kEdges, for leaving it.
static const int kActions = 100, kPlaces = 12, kEdges = 8;
// Edge assignments at or above this show the launcher with the page in the low word; lower values
// hold list + 1 in the high word and the index in the low word.
static const UINT kEdgeShowFlag = 0xFFFF0000u;
static const UINT LF_TRIGGER_LAUNCH = 0x80;   // global trigger: menus open at the cursor
static const DWORD kF0RepeatMs = 500;
// Used when the matching setting is zero or negative.
static const int kDefaultHoldMs = 800, kDefaultHotKeyMs = 500;
static const DWORD kButtonKeyPressMs = 500;
static const UINT LF_FOLDER_AS_MENU = 0x4000, LF_OWN_OPTIONS = 0x8000;
static const UINT kOpenAsMenuOption = 0x80000;

// Nothing pending, no edge seen, press-and-hold armed.
static TriggerState s_t = {0, 0, -1, -1, 0, 0, 0, {0, 0}, 0, 1, 0, -1, 0, 0, 0, 0, 0, -1, 0, -1, 0, 0};

// Entries that InitTriggerPlatform does not set, such as OpenInSubMenu, stay null and are checked
// before use.
TriggerPlatform g_TriggerPlatform;

// --- real platform ----------------------------------------------------------------------------

static DWORD RealTick() { return GetTickCount(); }
// Timers belong to the launcher window, so none is set before it exists.
static void RealSetTimer(UINT_PTR id, UINT ms) {
  if (g_App.MainWnd) SetTimer(g_App.MainWnd, id, ms, nullptr);
}
static void RealKillTimer(UINT_PTR id) {
  if (g_App.MainWnd) KillTimer(g_App.MainWnd, id);
}
static BOOL RealPost(HWND w, UINT m, WPARAM wp, LPARAM lp) { return PostMessageW(w, m, wp, lp); }
static UINT RealDoubleClickTime() { return GetDoubleClickTime(); }
static int RealMetric(int index) { return GetSystemMetrics(index); }
static HWND RealWindowAt(POINT pt) { return WindowFromPoint(pt); }
static LRESULT RealNcHitTest(HWND w, POINT pt) {
  DWORD_PTR answer = 0;
  // A timeout with abort-if-hung keeps a hung window from stalling the caller; a failure reads as
  // 0, which never equals HTCAPTION.
  if (!SendMessageTimeoutW(w, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y), SMTO_ABORTIFHUNG, 200, &answer)) return 0;
  return (LRESULT)answer;
}
static BOOL RealPtOnEdge(POINT pt, int type) {
  VnCheckPtOnEdgeFn f = g_Hook.CheckPtOnEdge;
  // Without the hook library no point counts as on an edge.
  return f ? f(pt, type) : FALSE;
}
static int RealExplorerPlace(HWND w, POINT pt, UINT bits, int action) {
  VnIsExplorerWindowFn f = g_Hook.IsExplorerWindow;
  // -1 without the hook library, which FindHoldPlace treats as no Explorer place.
  return f ? f(w, pt, bits, action) : -1;
}
// The button runs from the window's message loop (WMA_EXECUTE), fetched
// again by list and index there, as hot-edge buttons do.
static void RealLaunch(ButtonInfo* item, UINT flags) {
  // wParam packs the list into the high word and the index into the low 16 bits, e.g. list 2,
  // index 5 gives 0x00020005; the launch flags travel in lParam.
  if (item && g_App.MainWnd)
    PostMessageW(g_App.MainWnd, WMA_EXECUTE, (WPARAM)(((UINT)item->List << 16) | (item->Index & 0xFFFF)), flags);
}
static BOOL RealScreenToClient(HWND w, POINT* pt) { return ScreenToClient(w, pt); }
static SHORT RealKeyState(int vk) { return GetAsyncKeyState(vk); }
static UINT RealSuspendWord() { return (UINT)g_App.Hooks.SuspendWord; }
// Leaving a hot edge ends the keep-awake state an item switched on.
static void RealEndKeepAwake() { EndKeepAwakeOnEdgeLeave(); }

void InitTriggerPlatform() {
  TriggerPlatform& p = g_TriggerPlatform;
  p.Tick = RealTick;
  p.Show = ShowLauncher;
  p.Launch = RealLaunch;
  p.SetTimer = RealSetTimer;
  p.KillTimer = RealKillTimer;
  p.Post = RealPost;
  p.DoubleClickTime = RealDoubleClickTime;
  p.Metric = RealMetric;
  p.WindowAt = RealWindowAt;
  p.NcHitTest = RealNcHitTest;
  p.PtOnEdge = RealPtOnEdge;
  p.ExplorerPlace = RealExplorerPlace;
  p.ScreenToClient = RealScreenToClient;
  p.KeyState = RealKeyState;
  p.SuspendWord = RealSuspendWord;
  p.ModifierState = GetKeyModifierState;  // read for key messages
  p.EndKeepAwake = RealEndKeepAwake;
  g_TickerOutlets.CheckHotEdge = CheckHotEdge;
  g_TickerOutlets.CheckHoldAction = CheckHoldAction;
  g_TickerOutlets.ClearReleaseBits = ClearTriggerReleaseBits;
  g_HotKeyRowHandler = OnHotKey;
}

// Same values as s_t's initializer: -1 marks no edge, row or list, and press-and-hold starts
// armed.
void ResetTriggers() {
  TriggerState fresh = {};
  fresh.LastEdge = -1;
  fresh.PendingHotKeyRow = -1;
  fresh.PendingAction = -1;
  fresh.HoldArmed = 1;
  fresh.KeyPendingList = -1;
  fresh.KeptList = -1;
  s_t = fresh;
}

UINT TriggerReleaseBits() { return (UINT)s_t.ReleaseBits; }

// An atomic AND, so bits set by another thread between the read and the clear are kept.
void ClearTriggerReleaseBits(UINT bits) { InterlockedAnd(&s_t.ReleaseBits, ~(LONG)bits); }

int TriggerShowMode(int family) {
  static const UINT autoHide[4] = {OPT1_MOUSE_AUTOHIDE, OPT1_EDGE_AUTOHIDE, OPT1_CIRCLE_AUTOHIDE,
                                   OPT1_HOTKEY_SHOW_AUTOHIDE};
  // Unknown families get plain mode 1 without auto-hide.
  if (family < 0 || family > 3) return 1;
  const SettingsState& s = g_App.Settings;
  // Each family owns 4 bits of DispPosition: with DispPosition 0x0321 the edge family (1) reads
  // 0x2.
  int mode = ShowModeFromPositionBits((s.DispPosition >> (4 * family)) & 0xF);
  if (s.Option1 & autoHide[family]) mode |= kShowAutoHide;
  return mode;
}

static UINT SuspendWord() {
  return g_TriggerPlatform.SuspendWord ? g_TriggerPlatform.SuspendWord() : 0;
}

static void LaunchStored(int list, int index, UINT flags) {
  ButtonInfo* item = GetItem(list, index);
  // A button that went away since the trigger was set is dropped.
  if (item && g_TriggerPlatform.Launch) g_TriggerPlatform.Launch(item, flags);
}

// --- mouse actions ------------------------------------------------------------------------------

static void RunMouseTarget(int action, int list, int index) {
  // An assigned button launches at the cursor; with no button the action shows the launcher, index
  // serving as its page.
  if (list != LIST_NONE) {
    LaunchStored(list, index, LF_TRIGGER_LAUNCH);
    return;
  }
  // The release of a double or triple click must not act on the launcher
  // window that it just showed.
  LONG bits = 0;
  // Actions 25-27 are the double and 50-52 the triple clicks of actions 0-2; the bits mark left
  // (0x3), right (0xC) or middle (0x10) per TriggerState.
  if (action == 25 || action == 50) bits = 0x3;
  else if (action == 26 || action == 51) bits = 0xC;
  else if (action == 27 || action == 52) bits = 0x10;
  if (bits) InterlockedOr(&s_t.ReleaseBits, bits);
  const SettingsState& s = g_App.Settings;
  g_TriggerPlatform.Show(TriggerShowMode(FAMILY_MOUSE), s.ShowPosX, s.ShowPosY, index, 1);
}

void DispatchTrigger(int type, int action, int where) {
  TriggerPlatform& p = g_TriggerPlatform;
  // Type 3 comes from the multi-click timer and runs the action held back, if one still is.
  if (type == 3) {
    p.KillTimer(TIMER_MULTICLICK);
    if (s_t.PendingAction < 0) return;
    int pending = s_t.PendingAction;
    s_t.PendingAction = -1;
    RunMouseTarget(pending, s_t.PendingList, s_t.PendingIndex);
    return;
  }
  if (type != 2) return;
  // Values from the hook library index our tables: check them here too.
  if (action < 0 || action >= kActions || where < 0 || where >= kPlaces) return;
  const References& refs = g_App.Store.Refs;
  MouseTarget target = refs.MouseTargets[action][where];
  // A new action drops any held one unrun: a held single click is replaced by the double click
  // that follows it.
  p.KillTimer(TIMER_MULTICLICK);
  s_t.PendingAction = -1;
  if (g_App.Settings.Option1 & OPT1_MULTICLICK) {
    // The masks are tested for place 0 as well as this place.
    UINT m = 1u | (1u << where);
    UINT dbl = p.DoubleClickTime();
    UINT wait = 0;
    // A single click waits two double-click times when a triple click is assigned, one when only a
    // double is; a double waits one when a triple is assigned; a triple runs at once. With 500 ms,
    // a left click with a triple assigned waits 1000 ms.
    if (action < 25) {
      if (refs.MousePlaceMask[action + 50] & m) wait = 2 * dbl;
      else if (refs.MousePlaceMask[action + 25] & m) wait = dbl;
    } else if (action < 50 && (refs.MousePlaceMask[action + 25] & m)) {
      wait = dbl;
    }
    if (wait) {
      s_t.PendingAction = action;
      s_t.PendingList = target.List;
      s_t.PendingIndex = target.Index;
      // On expiry OnTriggerTimer calls DispatchTrigger(3, ...), which runs the held target.
      p.SetTimer(TIMER_MULTICLICK, wait);
      return;
    }
  }
  RunMouseTarget(action, target.List, target.Index);
}

// --- hot keys -----------------------------------------------------------------------------------

static int PressesOf(int code) { return (code >> 12) & 0xF; }

void OnHotKey(int row) {
  TriggerPlatform& p = g_TriggerPlatform;
  const HotKeyTable& hk = g_App.Store.Refs.HotKeys;
  const SettingsState& s = g_App.Settings;
  if (!hk.Rows) return;
  // Rows 0 through Count are valid; -1 comes from the hot-key timer.
  if (row < -1 || row > hk.Count) return;
  if (row >= 0 && (hk.Rows[row].Code & 0xFF) == 0xF0) {
    // Some keyboards send this key twice for one press.
    DWORD now = p.Tick();
    // F0Seen keeps the very first press from being compared with a LastF0Tick of 0; a repeat
    // within 500 ms is dropped.
    if (s_t.F0Seen && now - s_t.LastF0Tick < kF0RepeatMs) return;
    s_t.F0Seen = 1;
    s_t.LastF0Tick = now;
  }
  if (s.KeyboardOption & KBO_MULTIPRESS) {
    // Timer expiry: the held row runs, with the wait cleared first.
    if (row < 0) {
      row = s_t.PendingHotKeyRow;
      s_t.PendingHotKeyCode = 0;
      s_t.PendingHotKeyRow = -1;
      p.KillTimer(TIMER_HOTKEY);
      if (row < 0 || row > hk.Count) return;
    } else {
      // The low 12 bits are the key code; bits 12-15 the press count. The loop looks for another
      // row with the same key that needs more presses.
      int code = hk.Rows[row].Code & 0xFFF;
      bool more = false;
      for (int i = 0; i <= hk.Count && !more; i++)
        more = i != row && (hk.Rows[i].Code & 0xFFF) == code && PressesOf(hk.Rows[i].Code) > PressesOf(hk.Rows[row].Code);
      if (more) {
        s_t.PendingHotKeyRow = row;
        // Another press of the code already waited on only updates the held row; the timer keeps
        // running.
        if (s_t.PendingHotKeyCode == code) return;
        s_t.PendingHotKeyCode = code;
        int ms = s.HotkeyTimeout > 0 ? s.HotkeyTimeout : kDefaultHotKeyMs;
        p.SetTimer(TIMER_HOTKEY, (UINT)ms);
        return;
      }
      // No row needs more presses: the wait for this code ends and this row runs now.
      if (s_t.PendingHotKeyCode == code) {
        p.KillTimer(TIMER_HOTKEY);
        s_t.PendingHotKeyCode = 0;
        s_t.PendingHotKeyRow = -1;
      }
    }
  } else if (row < 0) {
    // Without multi-press a timer call has nothing held to run.
    return;
  }
  // Row 0 shows the launcher, with its List used as the page.
  if (row == 0) {
    p.Show(TriggerShowMode(FAMILY_HOTKEY), s.ShowPosX, s.ShowPosY, hk.Rows[0].List, 1);
    return;
  }
  LaunchStored(hk.Rows[row].List, hk.Rows[row].Index, 0);
}

int OnTriggerTimer(UINT_PTR id) {
  if (id == TIMER_MULTICLICK) {
    DispatchTrigger(3, 0, 0);
    return 1;
  }
  if (id == TIMER_HOTKEY) {
    OnHotKey(-1);
    return 1;
  }
  if (id == TIMER_BUTTONKEY) {
    MatchButtonKey(0, 0, 1);
    return 1;
  }
  return 0;
}

// --- press and hold -----------------------------------------------------------------------------

int HoldActionOfButtons(UINT buttons) {
  // Single buttons 0x1-0x10 give 85-89 and two-button pairs 90-99 in ascending order; three or
  // more buttons give -1.
  switch (buttons) {
    case 0x1: return 85;
    case 0x2: return 86;
    case 0x4: return 87;
    case 0x8: return 88;
    case 0x10: return 89;
    case 0x3: return 90;
    case 0x5: return 91;
    case 0x9: return 92;
    case 0x11: return 93;
    case 0x6: return 94;
    case 0xA: return 95;
    case 0x12: return 96;
    case 0xC: return 97;
    case 0x14: return 98;
    case 0x18: return 99;
  }
  return -1;
}

// bits is the action's place mask: bits 1-8 are edge types (place type + 1), 0x200 a caption (9),
// 0xC00 Explorer places (10, 11), bit 0 place 0. Earlier tests win, so 0x201 over a caption gives
// 9.
static int FindHoldPlace(UINT bits, int action, HWND window, POINT pt) {
  TriggerPlatform& p = g_TriggerPlatform;
  for (int type = 0; type < kEdges; type++)
    if ((bits & (0x2u << type)) && p.PtOnEdge(pt, type)) return type + 1;
  if ((bits & 0x200) && window && p.NcHitTest(window, pt) == HTCAPTION) return 9;
  if (bits & 0xC00) {
    int place = p.ExplorerPlace(window, pt, bits, action);
    if (place == 10 || place == 11) return place;
  }
  if (bits & 0x1) return 0;
  return -1;
}

// Posts a button message to window with pt in its client coordinates.
static void PostButton(HWND window, UINT message, WPARAM keys, POINT pt) {
  TriggerPlatform& p = g_TriggerPlatform;
  p.ScreenToClient(window, &pt);
  p.Post(window, message, keys, MAKELPARAM(pt.x, pt.y));
}

void CheckHoldAction(UINT buttons, POINT pt) {
  // Only while RunState has press-and-hold on.
  if (!(g_App.RunState & RS_HOLD_ACTION)) return;
  TriggerPlatform& p = g_TriggerPlatform;
  // Releasing all buttons, or suspending mouse actions, re-arms for the next hold.
  if (!buttons || (SuspendWord() & kSuspendMouseActions)) {
    s_t.HoldButtons = 0;
    s_t.HoldArmed = 1;
    return;
  }
  // A changed button set restarts timing from this point.
  if (buttons != s_t.HoldButtons) {
    s_t.HoldButtons = buttons;
    s_t.HoldStart = pt;
    s_t.HoldTick = p.Tick();
    return;
  }
  LONG dx = pt.x - s_t.HoldStart.x, dy = pt.y - s_t.HoldStart.y;
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  // Moving beyond half the double-click rectangle (over 2 px when SM_CXDOUBLECLK is 4) restarts
  // timing; with OPT1_HOLD_NEEDS_RELEASE it also disarms until release.
  if (dx > p.Metric(SM_CXDOUBLECLK) / 2 || dy > p.Metric(SM_CYDOUBLECLK) / 2) {
    s_t.HoldStart = pt;
    s_t.HoldTick = p.Tick();
    if (g_App.Settings.Option1 & OPT1_HOLD_NEEDS_RELEASE) s_t.HoldArmed = 0;
    return;
  }
  int holdMs = g_App.Settings.PressHoldG > 0 ? g_App.Settings.PressHoldG : kDefaultHoldMs;
  // The action fires once; HoldArmed stays 0 until the buttons are released.
  if (!s_t.HoldArmed || p.Tick() - s_t.HoldTick < (DWORD)holdMs) return;
  int action = HoldActionOfButtons(buttons);
  if (action < 0) return;
  UINT bits = g_App.Store.Refs.MousePlaceMask[action];
  if (!bits) return;
  HWND window = p.WindowAt(pt);
  int place = FindHoldPlace(bits, action, window, pt);
  if (place < 0) return;
  // The window under the pointer saw the presses: let it see them end.
  if (window) {
    if (buttons & 0x1) PostButton(window, WM_LBUTTONUP, MK_LBUTTON, pt);
    if (buttons & 0x2) {
      PostButton(window, WM_RBUTTONUP, MK_RBUTTON, pt);
      // A right-button hold also closes the launcher's menus.
      if (g_App.MainWnd) p.Post(g_App.MainWnd, WMA_CLOSEMENUS, 0, 0);
    }
    if (buttons & 0x4) {
      PostButton(window, WM_MBUTTONDOWN, MK_MBUTTON, pt);
      PostButton(window, WM_MBUTTONUP, MK_MBUTTON, pt);
    }
  }
  s_t.HoldArmed = 0;
  if (g_App.MainWnd) p.Post(g_App.MainWnd, WMA_MOUSEACTION, (WPARAM)action, place);
}

// --- hot edges ----------------------------------------------------------------------------------

static void ReloadEdgeCountdowns() {
  // The delays are in ms and the ticker runs every 100 ms: ShowDelay 300 gives 3 ticks, anything
  // below 100 gives 0.
  s_t.ShowCountdown = g_App.Settings.ShowDelay / 100;
  s_t.ItemCountdown = g_App.Settings.EdgeBootDelay / 100;
}

void CheckHotEdge(int edge) {
  TriggerPlatform& p = g_TriggerPlatform;
  if (edge < -1 || edge >= kEdges) edge = -1;
  const UINT* ea = g_App.Store.Refs.EdgeAssignment;
  int prev = s_t.LastEdge;
  int entry = -1;
  // Leaving the last edge takes its leave action when it has one; otherwise the entering action of
  // the current edge applies.
  if (prev >= 0 && edge != prev && ea[prev + kEdges]) entry = prev + kEdges;
  else if (edge >= 0) entry = edge;
  UINT action = entry >= 0 ? ea[entry] : 0;
  // No action: the edge is recorded, the countdowns reload and keep-awake ends.
  if (!action) {
    s_t.LastEdge = edge;
    ReloadEdgeCountdowns();
    if (p.EndKeepAwake) p.EndKeepAwake();
    return;
  }
  // LastEdge changes only when an action fires, so ticks keep counting down until then; afterwards
  // staying on the edge only reloads the countdowns, so it fires once per arrival.
  if (entry == prev) {  // still on the edge it fired for
    ReloadEdgeCountdowns();
    return;
  }
  const SettingsState& s = g_App.Settings;
  if (action < kEdgeShowFlag) {
    // With ItemCountdown 3 the item runs on the third tick on the edge; at 0 it runs on the first.
    if (--s_t.ItemCountdown > 0) return;
    // 0x00030007 gives list 2, index 7.
    int list = (int)(action >> 16) - 1, index = (int)(action & 0xFFFF);
    // The ticker's thread: the tables are read under the store lock, which
    // the window's thread holds while it changes them.
    LockStore();
    bool exists = GetItem(list, index) != nullptr;
    UnlockStore();
    // Posted with the same list and index packing as RealLaunch.
    if (exists && g_App.MainWnd)
      p.Post(g_App.MainWnd, WMA_EXECUTE, (WPARAM)((list << 16) | index), LF_TRIGGER_LAUNCH);
  } else {
    if (--s_t.ShowCountdown > 0) return;
    // Either button will do, so swapping them does not matter.
    if ((s.Option1 & OPT1_EDGE_NEEDS_BUTTON) && !(p.KeyState(VK_LBUTTON) & 0x8000) &&
        !(p.KeyState(VK_RBUTTON) & 0x8000))
      return;
    UINT page = action & 0xFFFF;
    if (g_App.MainWnd)
      p.Post(g_App.MainWnd, WMA_SHOWLAUNCHER, (WPARAM)((TriggerShowMode(FAMILY_EDGE) & 0xFFFF) | (page << 16)),
             (LPARAM)(((UINT)(WORD)s.ShowPosY << 16) | (WORD)s.ShowPosX));
  }
  s_t.LastEdge = edge;
}

// --- button shortcut keys -------------------------------------------------------------------------

static bool IsFolderLike(const ButtonInfo* item) {
  UINT type = ItemTypeOf(item->Type);
  if (type == IT_FOLDER || (type & IT_FOLDERLIKE)) return true;
  // A shell item counts when the shell reports SFGAO_FOLDER for its pidl.
  if (type != IT_SHELLITEM || !item->ShellItem) return false;
  SHFILEINFOW info = {};
  info.dwAttributes = SFGAO_FOLDER;
  return SHGetFileInfoW((LPCWSTR)item->ShellItem, 0, &info, sizeof info,
                        SHGFI_PIDL | SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED) &&
         (info.dwAttributes & SFGAO_FOLDER);
}

int IsMenuLikeItem(const ButtonInfo* item, UINT flags) {
  if (!item) return 0;
  UINT type = ItemTypeOf(item->Type);
  if (type == IT_CHILDMENU || type == 0x4066 || type == IT_HISTORY || type == 0x406A) return 1;
  if (!IsFolderLike(item)) return 0;
  if (flags & LF_FOLDER_AS_MENU) return 1;
  // LF_OWN_OPTIONS makes flags themselves the option word; RunKeyItem passes 0x80000 with it, so
  // there any folder-like item counts as menu-like.
  UINT options = (flags & LF_OWN_OPTIONS) ? flags : item->Type;
  return (options & kOpenAsMenuOption) ? 1 : 0;
}

static void RunKeyItem(ButtonInfo* item) {
  TriggerPlatform& p = g_TriggerPlatform;
  // In a sub-menu list a menu-like button opens as a child menu when the platform provides that;
  // otherwise it launches.
  if ((item->List & LIST_SUBMENU) && item->List != LIST_NONE && p.OpenInSubMenu &&
      IsMenuLikeItem(item, kOpenAsMenuOption | LF_OWN_OPTIONS)) {
    p.OpenInSubMenu(item);
    return;
  }
  if (p.Launch) p.Launch(item, 0);
}

static bool IsShiftCtrlAlt(UINT key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || (key >= VK_LSHIFT && key <= VK_RMENU);
}

int MatchButtonKey(int list, UINT key, int timer) {
  TriggerPlatform& p = g_TriggerPlatform;
  // Timer 3 fired: the button held for more presses runs, fetched again by list and index.
  if (timer) {
    p.KillTimer(TIMER_BUTTONKEY);
    int pl = s_t.KeyPendingList, pi = s_t.KeyPendingIndex;
    s_t.KeyPendingList = -1;
    if (pl < 0) return -1;
    // Fetched again: the button may have gone while we waited.
    if (ButtonInfo* item = GetItem(pl, pi)) RunKeyItem(item);
    return -1;
  }
  // Modifiers go into bits 8-11 and the key into the low byte, giving the 12-bit code compared
  // with Keyboard & 0xFFF.
  UINT mods = p.ModifierState ? p.ModifierState() & 0xF : 0;
  WORD code;
  bool keyUp;
  if (IsShiftCtrlAlt(key)) {
    // A modifier alone stands for itself together with a held Windows key.
    UINT win = (p.KeyState(VK_LWIN) & 0x8000) ? VK_LWIN : (p.KeyState(VK_RWIN) & 0x8000) ? VK_RWIN : 0;
    // A Windows key held through our own hook shows only in the modifier bits.
    if (!win && (mods & 0x8)) win = VK_LWIN;
    code = (WORD)((mods << 8) | win);
    keyUp = true;
  } else {
    code = (WORD)((mods << 8) | (key & 0xFF));
    // Win-key and modifier-only codes with no press count are kept for key-up (RunHoveredItem)
    // instead of running now.
    keyUp = (key & 0xFF) == VK_LWIN || (key & 0xFF) == VK_RWIN;
  }
  if (!code) return 0;

  const ItemStore& st = g_App.Store;
  const bool multiPress = (g_App.Settings.KeyboardOption & KBO_MULTIPRESS) != 0;
  DWORD now = p.Tick();
  bool first = true, wait = false, repeated = false;
  ButtonInfo* candidate = nullptr;
  // Locked buttons show on every page, so their keys work on every page.
  int lockedCount = (list & LIST_SUBMENU) ? 0 : st.LockedCount;
  int count = GetItemCount(list);
  if (count < 0) count = 0;
  // Locked buttons are tried first, then the list's own.
  for (int n = 0; n < lockedCount + count; n++) {
    ButtonInfo* item = n < lockedCount ? st.Locked[n] : GetItem(list, n - lockedCount);
    if (!item || (item->Keyboard & 0xFFF) != code) continue;
    if (first) {
      first = false;
      // A new sequence starts when the code differs or over 500 ms passed since the last matching
      // press.
      if (code != s_t.KeyLastCode || now - s_t.KeyLastTick > kButtonKeyPressMs) s_t.KeyPresses = 0;
    }
    int presses = item->Keyboard >> 12;
    if (presses) repeated = true;
    // Only items whose press count equals the presses so far match. With a 0-press and a 1-press
    // item on one key, the first press picks the 0-press item but waits; a second press within 500
    // ms runs the other.
    if (presses != s_t.KeyPresses) {
      if (presses > s_t.KeyPresses && multiPress) wait = true;
      continue;
    }
    if (keyUp && presses == 0) {
      s_t.KeptList = item->List;
      s_t.KeptIndex = item->Index;
      continue;
    }
    candidate = item;
    if (wait) break;
  }
  // The count advances only when some matching item uses press counts.
  if (repeated) {
    s_t.KeyLastCode = code;
    s_t.KeyLastTick = now;
    s_t.KeyPresses++;
  } else {
    s_t.KeyLastCode = 0;
    s_t.KeyPresses = 0;
  }
  if (!candidate) return 0;
  p.KillTimer(TIMER_BUTTONKEY);
  s_t.KeyPendingList = -1;
  // Held until timer 3 or the next press.
  if (wait) {
    s_t.KeyPendingList = candidate->List;
    s_t.KeyPendingIndex = candidate->Index;
    int ms = g_App.Settings.HotkeyTimeout > 0 ? g_App.Settings.HotkeyTimeout : kDefaultHotKeyMs;
    p.SetTimer(TIMER_BUTTONKEY, (UINT)ms);
    return 1;
  }
  RunKeyItem(candidate);
  return 1;
}

void ClearKeptItem() { s_t.KeptList = -1; }

int RunHoveredItem() {
  int list = s_t.KeptList, index = s_t.KeptIndex;
  s_t.KeptList = -1;
  if (list < 0) return 0;
  ButtonInfo* item = GetItem(list, index);
  if (!item) return 0;
  RunKeyItem(item);
  return 1;
}

// --- drag hover ----------------------------------------------------------------------------

static const UINT kTypeOpenOnHover = 0x100000;
static const UINT kTypeMenuPlace = 0x600000;
static const UINT kLaunchAsTrigger = 0x80;  // the child menu opens at the cursor

// Pure: the first matching case wins; hover time defaults to 400 ms, the auto-menu delay to 400
// and the drag-menu delay to 1500.
DragHoverPlan PlanDragHoverTimers(const DragHoverInput& in) {
  DragHoverPlan p = {0, 0, 0};
  UINT hover = in.HoverTime ? in.HoverTime : 400;
  if (in.Type && !in.OwnsOpenMenu) {
    UINT t = ItemTypeOf(in.Type);
    int autoDelay = in.AutoMenuDelay > 0 ? in.AutoMenuDelay : 400;
    int dragDelay = in.DragMenuDelay > 0 ? in.DragMenuDelay : 1500;
    if (in.FolderLike && (in.Type & kTypeOpenOnHover)) {
      p.OpenMs = autoDelay;
      p.Mode = 1;
    } else if (t == IT_CHILDMENU && in.OutsideDrag && in.OtherMenuOpen) {
      p.OpenMs = (int)hover;
      // Mode 3 marks that the 400 ms default stood in for an unread hover time.
      p.Mode = in.HoverTime ? 2 : 3;
    } else if (t == IT_CHILDMENU && !in.OutsideDrag && (in.Type & kTypeOpenOnHover)) {
      p.OpenMs = autoDelay;
      p.Mode = 1;
    } else if (in.OutsideDrag && in.DropsIntoMenu) {
      p.OpenMs = dragDelay;
      p.Mode = 2;
    }
  }
  if (in.MenuByHover && !in.OwnsOpenMenu) p.CloseMs = (int)hover;
  // A close that would come just before an open is left to the open.
  if (p.CloseMs && p.OpenMs && p.CloseMs + 100 >= p.OpenMs) p.CloseMs = 0;
  return p;
}

static struct {
  int Mode;       // of the timer 8 pending
  int Cell;       // the cell timer 8 opens
  int MenuCell;   // the cell whose menu hover opened, -1 none
} s_dragHover = {0, -1, -1};

static int IsFolderLikeButton(const ButtonInfo* b) {
  UINT t = ItemTypeOf(b->Type);
  if (t == IT_FOLDER || (b->Type & IT_FOLDERLIKE)) return 1;
  if (t != IT_SHELLITEM || !b->ShellItem) return 0;
  SFGAOF attr = SFGAO_FOLDER;
  SHFILEINFOW info = {};
  info.dwAttributes = attr;
  return SHGetFileInfoW((LPCWSTR)b->ShellItem, 0, &info, sizeof info, SHGFI_PIDL | SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED) &&
         (info.dwAttributes & SFGAO_FOLDER);
}

// Out-of-range cells and a missing grid give null.
static ButtonInfo* CellButton(int cell) {
  ItemStore& s = g_App.Store;
  return cell >= 0 && cell < s.GridCells && s.Grid ? s.Grid[cell].Button : nullptr;
}

int StartDragHoverTimers(int cell) {
  // Both timers restart for each new hover cell.
  g_TriggerPlatform.KillTimer(TIMER_DRAGHOVER_PAGE);
  g_TriggerPlatform.KillTimer(TIMER_DRAGHOVER_MENU);
  ButtonInfo* b = CellButton(cell);
  int menuOpen = (g_App.Wnd.Flags & WSF_SUBMENU_OPEN) != 0;
  // Once no sub-menu is open, the cell that opened one is forgotten.
  if (!menuOpen) s_dragHover.MenuCell = -1;
  DragHoverInput in = {};
  in.Type = b ? b->Type : 0;
  in.OwnsOpenMenu = menuOpen && cell >= 0 && cell == s_dragHover.MenuCell;
  in.FolderLike = b && IsFolderLikeButton(b);
  // A button rearranged in the window carries what a child menu takes too.
  in.OutsideDrag = LauncherDragKeys() != 0 || g_App.Layout.DragActive || g_App.Input.RearrangeDrag;
  in.OtherMenuOpen = menuOpen && !in.OwnsOpenMenu;
  in.DropsIntoMenu = b && (in.FolderLike || ItemTypeOf(b->Type) == IT_CHILDMENU);
  in.MenuByHover = menuOpen && s_dragHover.MenuCell >= 0;
  UINT hover = 0;
  // A failed read leaves 0, for which the plan uses its default.
  if (!SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &hover, 0)) hover = 0;
  in.HoverTime = hover;
  in.AutoMenuDelay = g_App.Settings.AutoMenuDelay;
  in.DragMenuDelay = g_App.Settings.DragMenuDelay;
  DragHoverPlan p = PlanDragHoverTimers(in);
  s_dragHover.Mode = p.Mode;
  s_dragHover.Cell = p.OpenMs ? cell : -1;
  if (p.OpenMs) g_TriggerPlatform.SetTimer(TIMER_DRAGHOVER_PAGE, (UINT)p.OpenMs);
  if (p.CloseMs) g_TriggerPlatform.SetTimer(TIMER_DRAGHOVER_MENU, (UINT)p.CloseMs);
  // Only during a drag does a pending close count as something happening.
  return p.OpenMs || (p.CloseMs && in.OutsideDrag);
}

void StopDragHoverTimers() {
  g_TriggerPlatform.KillTimer(TIMER_DRAGHOVER_PAGE);
  s_dragHover.Cell = -1;
}

void OnDragHoverTimer(UINT_PTR id) {
  // Both timers fire once.
  g_TriggerPlatform.KillTimer(id);
  if (id == TIMER_DRAGHOVER_MENU) {
    if (s_dragHover.MenuCell >= 0 && g_InputOutlets.CloseSubMenus) g_InputOutlets.CloseSubMenus(0, 0);
    s_dragHover.MenuCell = -1;
    return;
  }
  int cell = s_dragHover.Cell;
  s_dragHover.Cell = -1;
  ButtonInfo* b = CellButton(cell);
  // A rearrange drag draws no hover: the cell it holds over counts.
  int over = g_App.Input.RearrangeDrag ? g_App.Input.DragOverCell : g_App.Store.HoverCell;
  // Nothing opens unless the pointer is still over the cell and no dialog is open.
  if (!b || cell != over || GetTopOpenDialog()) return;
  if ((g_App.Wnd.Flags & WSF_SUBMENU_OPEN) && cell == s_dragHover.MenuCell) return;
  // When the open menus refuse to close, nothing new opens.
  if (g_InputOutlets.CloseSubMenus && !g_InputOutlets.CloseSubMenus(0, 0)) return;
  // Mode 1 keeps the button's menu-place bits: 0x200000 gives (0x200000 | 0x40000) >> 11 = 0x480,
  // which includes the trigger bit 0x80.
  UINT flags = s_dragHover.Mode == 1 ? ((b->Type & kTypeMenuPlace) | 0x40000) >> 11 : kLaunchAsTrigger;
  if (ItemTypeOf(b->Type) == IT_CHILDMENU) {
    g_TriggerPlatform.Launch(b, flags);
  } else {
    int out = 0;
    DoItemCommand(40067, b, (int)flags, &out);
  }
  // Remembered, so hovering it again opens nothing and leaving it lets timer 9 close the menu.
  s_dragHover.MenuCell = cell;
}
