/*
 * Controls the input hooks: the mouse and keyboard hooks of a separately loaded library reached
 * through g_Hook, a low-level Windows-key hook of its own, WinEvent watchers for foreground
 * changes and stray popup menus, and the suspend word sent to the library. Pure helpers turn plain
 * inputs into decisions; the rest applies those decisions to g_App.Hooks and the library. Suspend
 * updates are spaced at least 20 ms apart and are coalesced through TIMER_HOOKSTATE on the main
 * window's thread. Hook removals are retried for up to 3 s. StopHookControl undoes everything, and
 * leaves the library mapped unless the ticker has stopped.
 */
#include "core/hookctl.h"

#include <process.h>
#include <stddef.h>
#include <wchar.h>

#include "core/hookbind.h"
#include "core/mainwnd.h"
#include "core/procwatch.h"
#include "core/switches.h"
#include "state.h"
#include "core/ticker.h"
#include "core/tray.h"
#include "core/winhelpers.h"
#include "dialogs/dialoghelpers.h"
#include "resources/resource.h"
#include "store/items.h"
#include "store/settings.h"

// Upper bound for any hand-over with the mouse hook thread and for retrying a hook removal.
static const DWORD kHandOverMs = 3000;
static const DWORD kPollMs = 10;
// Minimum gap between two suspend words sent to the library.
static const DWORD kSuspendSpacingMs = 20;
// How long a deferred Windows-key hook removal waits for held keys before its state is simply
// reset.
static const DWORD kWinKeyRemovalMs = 1000;
// Lifetime of the menu-create watcher after the last menu it closed.
static const UINT kMenuCloserMs = 500;

static HookControlState& H() { return g_App.Hooks; }

// --- pure parts ---------------------------------------------------------------------------

UINT ComputeSuspendWord(const SuspendInput* in) {
  // Builds the word from Restraint's fields. Bits 0-3 move to bits 1-4 when the launcher is in
  // front or a dialog is open, bits 4-8 drop to 0-4 when restricted, and bits 9-13 apply unchanged
  // in place at 0-4 on full screen. Example: Restraint 0x203, in front, full screen, nothing else:
  // (3<<1) | 1 gives 7, then any TargetFlags are ORed in.
  UINT word = in->DialogOpen ? (UINT)SUSPEND_DIALOG : 0u;
  UINT r = in->Restraint;
  if (in->InFront || in->DialogOpen) word |= (r & 0xF) << 1;
  if (in->Restricted) word |= (r >> 4) & 0x1F;
  UINT full = (r >> 9) & 0x1F;
  if (full && in->FullScreen) word |= full;
  return word | (UINT)in->TargetFlags;
}

static int StartsWithNoCase(const wchar_t* s, const wchar_t* prefix) {
  size_t n = wcslen(prefix);
  return _wcsnicmp(s, prefix, n) == 0;
}

static int ContainsNoCase(const wchar_t* s, const wchar_t* part) {
  size_t n = wcslen(part), len = wcslen(s);
  for (size_t i = 0; i + n <= len; ++i)
    if (!_wcsnicmp(s + i, part, n)) return 1;
  return 0;
}

// An empty want matches every program. A bare name is compared with the file name of path only. A
// want containing a backslash must be a case-insensitive prefix of the path, so a folder matches
// everything below it.
static int MatchesExe(const wchar_t* want, const wchar_t* path) {
  if (!want[0]) return 1;
  if (!wcschr(want, L'\\')) {
    const wchar_t* slash = wcsrchr(path, L'\\');
    return !_wcsicmp(want, slash ? slash + 1 : path);
  }
  return StartsWithNoCase(path, want);
}

// Returns the index of the first matching target, or -1. Entries with all three fields empty are
// skipped. Each non-empty field must match: exe as in MatchesExe, class as a prefix, and caption
// as a substring of the title.
int FindSuppressTarget(const SuppressTarget* targets, int count, const wchar_t* exePath,
                       const wchar_t* className, const wchar_t* title) {
  for (int i = 0; targets && i < count; ++i) {
    const SuppressTarget& t = targets[i];
    if (!t.Exe[0] && !t.Class[0] && !t.Caption[0]) continue;
    if (!MatchesExe(t.Exe, exePath)) continue;
    if (t.Class[0] && !StartsWithNoCase(className, t.Class)) continue;
    if (t.Caption[0] && !ContainsNoCase(title, t.Caption)) continue;
    return i;
  }
  return -1;
}

static const UINT kWinLeft = 1, kWinRight = 2;

static UINT WinBitOfKey(BYTE vk) {
  return vk == VK_LWIN ? kWinLeft : vk == VK_RWIN ? kWinRight : 0;
}

// The low byte of code is the key and bits 0x100, 0x200, 0x400, 0x800 are Shift, Ctrl, Alt and
// Win. Returns 1 for a Windows key itself or any key with the Win bit. A Windows key with none of
// Shift, Ctrl or Alt also marks that key as usable alone: VK_LWIN with no modifier bits sets
// kWinLeft, while Win+A returns 1 and sets nothing.
int ClassifyWinKeyCode(WORD code, UINT* aloneKeys) {
  BYTE key = LOBYTE(code);
  UINT bit = WinBitOfKey(key);
  if (!bit && !(code & 0x800)) return 0;
  if (bit && !(code & 0x700)) *aloneKeys |= bit;
  return 1;
}

// Shift, Ctrl and Alt in both their generic and left/right forms; the Windows keys are not counted
// here.
static int IsModifierVk(BYTE vk) { return (vk >= VK_SHIFT && vk <= VK_MENU) || (vk >= VK_LSHIFT && vk <= VK_RMENU); }

// Compares only the low twelve bits, that is the key and the four modifier bits.
static int HasWinKeyCode(const WORD* codes, int n, WORD code) {
  for (int i = 0; i < n; ++i)
    if ((codes[i] & 0xFFF) == (code & 0xFFF)) return 1;
  return 0;
}

// A pending removal may finish only once no Windows key is held, consumed, or waiting for its
// combination key to come up.
static int WinKeyRemovalReady(const WinKeyState* s, int removalPending) {
  return removalPending && !s->Held && !s->Consumed && !s->ComboKey;
}

// Down: a Windows key is swallowed and announced. A key held with Win is either a registered
// combination, which is posted and marked consumed, or is replayed to the system together with the
// Windows keys. Up: a consumed Windows key, or a registered alone key pressed and released with
// nothing between, is posted. Any other Windows key up is replayed as a plain tap. Modifiers, and
// everything while a removal is pending, pass untouched.
void StepWinKeyHook(WinKeyState* s, const WORD* codes, int codeCount, UINT aloneKeys,
                    const WinKeyEvent* e, WinKeyAction* out) {
  WinKeyAction a = {};
  BYTE vk = e->Vk;
  UINT win = WinBitOfKey(vk);
  if (e->Down) {
    // Remembered for repeat detection in WinKeyHookProc and for the alone test on key up.
    s->LastKeyDown = vk;
    if (IsModifierVk(vk) || e->RemovalPending) {
      *out = a;
      return;
    }
    a.Swallow = 1;
    if (win) {
      s->Held |= win;
      if (!e->Repeat) {
        a.PostMessage = WMA_WINKEYDOWN;
        a.PostKey = vk;
      }
    } else if (s->Held && !e->Repeat) {
      // Forces the Win bit into the code, matching how ClassifyWinKeyCode stored it. For example,
      // Ctrl+Win+A gives modifier bits 0xA.
      WORD code = (WORD)(((e->Modifiers | 8) << 8) | vk);
      if (HasWinKeyCode(codes, codeCount, code)) {
        a.PostMessage = WMA_WINKEYDOWN;
        a.PostKey = vk;
        s->Consumed |= s->Held;
        s->ComboKey = vk;
      } else {
        // Not ours: the system gets the Windows key(s) and this key after all.
        if (s->Held & kWinLeft) a.Replay[a.ReplayCount++] = VK_LWIN;
        if (s->Held & kWinRight) a.Replay[a.ReplayCount++] = VK_RWIN;
        a.Replay[a.ReplayCount++] = vk;
        // Cleared so the later physical Windows key up passes through, matching the down that was
        // just replayed.
        s->Held = 0;
      }
    } else if (!s->Held) {
      a.Swallow = 0;  // an ordinary key
    }
    *out = a;
    return;
  }

  // Taken before clearing, so the alone test can check that the Windows key was the last key
  // pressed.
  BYTE lastDown = (BYTE)s->LastKeyDown;
  s->LastKeyDown = 0;
  if (IsModifierVk(vk)) {
    *out = a;
    return;
  }
  if (win && ((s->Held | s->Consumed) & win)) {
    s->Held &= ~win;
    a.Swallow = 1;
    if (s->Consumed & win) {
      s->Consumed &= ~win;
      a.PostMessage = WMA_WINKEYUP;
      a.PostKey = vk;
    } else if (!(aloneKeys & win) || lastDown != vk || (e->Modifiers & 7) || s->Held) {
      // The plain Windows key the system would have seen.
      a.Replay[0] = vk;
      a.ReplayCount = 1;
      a.Tap = 1;
    } else {
      a.PostMessage = WMA_WINKEYUP;
      a.PostKey = vk;
    }
  } else if (vk == s->ComboKey && vk) {
    s->ComboKey = 0;
    a.Swallow = 1;
    a.PostMessage = WMA_WINKEYUP;
    a.PostKey = vk;
  }
  // Rides along as lParam, so the window can finish a deferred hook removal as soon as the last
  // key is up.
  if (a.PostMessage == WMA_WINKEYUP) a.PostRemoval = WinKeyRemovalReady(s, e->RemovalPending);
  *out = a;
}

// --- settings sent to the library ------------------------------------------------------------

static VnSetDllDataFn BoundSetDllData() { return g_Hook.SetDllData; }

// The count travels in the pointer argument; nothing is sent while no monitors are known.
void SendMonitorsToHook() {
  VnSetDllDataFn send = BoundSetDllData();
  const MonitorList& m = g_App.Ticker.Monitors;
  if (send && m.Count > 0) send(DLLDATA_MONITORS, (void*)(INT_PTR)m.Count, m.Monitors);
}

void SendHookSettings() {
  VnSetDllDataFn send = BoundSetDllData();
  if (!send) return;
  References& r = g_App.Store.Refs;
  send(DLLDATA_MOUSE, r.MousePlaceMask, r.Circle);
  // A count of -1 tells the library there is no hot key table at all.
  send(DLLDATA_HOTKEYS, (void*)(INT_PTR)(r.HotKeys.Rows ? r.HotKeys.Count : -1), r.HotKeys.Rows);
  send(DLLDATA_OPTIONS, &g_App.Settings.Option1, g_App.Settings.EdgeMargins);
  SendMonitorsToHook();
}

// The library reads these blocks by their raw layout, so a change in the size or order of these
// fields must fail the build.
static_assert(sizeof(CircleGestureSettings) == 24, "kind 1 sends the store's circle records as they are");
static_assert(sizeof(HotKeyEntry) == 12, "kind 2 sends the store's rows as they are");
static_assert(sizeof(EdgeRange) * kEdgeTypes == 64, "kind 3 sends the edge margins as they are");
static_assert(offsetof(SettingsState, Restraint) - offsetof(SettingsState, Option1) == 10 * sizeof(UINT),
              "kind 3 takes eleven words from Option1");

// --- hooks on and off ----------------------------------------------------------------------

static int IsOneShot() { return (g_App.RunState & RS_N_MODE) != 0; }
static int IsAdminMode() { return (g_App.RunState & RS_VNADMIN_MODE) != 0; }
static int HooksOn() { return (g_App.RunState & RS_HOOKS_ON) != 0; }

// Polls *flag every 10 ms until it is not 0; 0 after 3 s.
// The hook thread's answer, taken as soon as it is given (a start must not
// sleep in steps while the thread is long done).
static LONG WaitForFlag(volatile LONG* flag) {
  // Returns the flag's value, which may be negative for a refusal. With the auto-reset event
  // present, it waits only for the remaining time and wakes as soon as SetThreadFlag signals.
  DWORD start = GetTickCount();
  for (;;) {
    LONG v = *flag;
    if (v) return v;
    DWORD spent = GetTickCount() - start;
    if (spent >= kHandOverMs) return 0;
    HANDLE signal = H().MouseThreadSignal;
    if (signal)
      WaitForSingleObject(signal, kHandOverMs - spent);
    else
      Sleep(kPollMs);
  }
}

// The event is set after the exchange, so a waiter that wakes always reads the new value.
static void SetThreadFlag(volatile LONG* flag, LONG value) {
  InterlockedExchange(flag, value);
  if (H().MouseThreadSignal) SetEvent(H().MouseThreadSignal);
}

// A low-level hook lives on a thread that pumps messages.
static unsigned __stdcall MouseHookThread(void*) {
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // make the queue first
  // Signalled only after the queue exists, so the installer's PostThreadMessageW cannot fail for a
  // missing queue.
  SetThreadFlag(&H().MouseThreadReady, 1);
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Only the thread message, whose hwnd is null, installs the hook. Window messages are
    // dispatched as usual, which also keeps the low-level hook served.
    if (msg.message == WMA_HOOKTHREAD_INSTALL && !msg.hwnd) {
      VnOperateMouseHookFn op = g_Hook.OperateMouseHook;
      if (op && op(HOOKOP_INSTALL, g_App.MainWnd, TRUE)) {
        SetThreadFlag(&H().MouseThreadResult, 1);
      } else {
        ShowMessage(IDS_ERR_HOOK, MB_ICONERROR);
        SetThreadFlag(&H().MouseThreadResult, -1);
      }
      continue;
    }
    DispatchMessageW(&msg);
  }
  return 0;
}

// WM_QUIT ends the GetMessageW loop. The handle is closed even when the 3 s wait times out.
static void EndMouseHookThread() {
  HookControlState& h = H();
  if (!h.MouseThread) return;
  PostThreadMessageW(h.MouseThreadId, WM_QUIT, 0, 0);
  WaitForSingleObject(h.MouseThread, kHandOverMs);
  CloseHandle(h.MouseThread);
  h.MouseThread = nullptr;
  h.MouseThreadId = 0;
}

// Returns 1 when installed, -1 when the thread reports failure (it has already shown the message),
// and 0 when the thread did not start or did not answer, in which case the caller installs on its
// own thread.
static int InstallMouseHookOnThread() {
  HookControlState& h = H();
  EndMouseHookThread();
  h.MouseThreadReady = 0;
  h.MouseThreadResult = 0;
  // Created once and reused for every hand-over; StopHookControl closes it.
  if (!h.MouseThreadSignal) h.MouseThreadSignal = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  unsigned id = 0;
  h.MouseThread = (HANDLE)_beginthreadex(nullptr, 0, MouseHookThread, nullptr, 0, &id);
  if (!h.MouseThread) return 0;
  h.MouseThreadId = id;
  if (WaitForFlag(&h.MouseThreadReady)) {
    // Reset before posting the install request.
    InterlockedExchange(&h.MouseThreadReady, 0);
    PostThreadMessageW(h.MouseThreadId, WMA_HOOKTHREAD_INSTALL, 0, 0);
    LONG result = WaitForFlag(&h.MouseThreadResult);
    if (result > 0) return 1;
    if (result < 0) {
      EndMouseHookThread();
      return -1;
    }
  }
  EndMouseHookThread();
  return 0;  // timed out: try on this thread
}

// One-shot mode never touches the hooks and reports success. Admin mode hands the request to the
// admin side. Turning on with the low-level option tries the hook thread first: -1 fails, and 0
// falls back to installing here. Turning off retries for up to 3 s; a null library call counts as
// removed.
int SetMouseHook(int on) {
  if (IsOneShot()) return 1;
  if (on) {
    // RS_HOOKS_ON is set by SetHooks only after both hooks are in place.
    if (HooksOn()) return 1;
    if (IsAdminMode()) {
      QueueAdminRequest(ADMINREQ_MOUSEHOOK, 1, 0);
      return 1;
    }
    if (g_App.Settings.Option1 & OPT1_LOWLEVEL_MOUSE) {
      int r = InstallMouseHookOnThread();
      if (r > 0) return 1;
      if (r < 0) return 0;
    }
    VnOperateMouseHookFn op = g_Hook.OperateMouseHook;
    if (!op || !op(HOOKOP_INSTALL, g_App.MainWnd, FALSE)) {
      ShowMessage(IDS_ERR_HOOK, MB_ICONERROR);
      return 0;
    }
    return 1;
  }
  if (!HooksOn()) return 1;
  if (IsAdminMode()) {
    QueueAdminRequest(ADMINREQ_MOUSEHOOK, 0, 0);
    return 1;
  }
  int removed = 0;
  DWORD start = GetTickCount();
  for (;;) {
    VnOperateMouseHookFn op = g_Hook.OperateMouseHook;
    if (!op || op(HOOKOP_REMOVE, nullptr, FALSE)) {
      removed = 1;
      break;
    }
    if (GetTickCount() - start >= kHandOverMs) break;
    Sleep(kPollMs);
  }
  EndMouseHookThread();
  return removed;
}

// Has no one-shot check of its own, because SetHooks skips it in one-shot mode.
static int SetKeyboardHook(int on) {
  if (IsAdminMode()) {
    QueueAdminRequest(ADMINREQ_KEYBOARDHOOK, on ? 1 : 0, 0);
    return 1;
  }
  if (on) {
    VnOperateKeyboardHookFn op = g_Hook.OperateKeyboardHook;
    if (!op || !op(HOOKOP_INSTALL, g_App.MainWnd)) {
      ShowMessage(IDS_ERR_HOOK, MB_ICONERROR);
      return 0;
    }
    return 1;
  }
  DWORD start = GetTickCount();
  for (;;) {
    VnOperateKeyboardHookFn op = g_Hook.OperateKeyboardHook;
    if (!op || op(HOOKOP_REMOVE, nullptr)) return 1;
    if (GetTickCount() - start >= kHandOverMs) return 0;
    Sleep(kPollMs);
  }
}

// The mouse hook goes first. The keyboard hook and RS_HOOKS_ON change only when the flag differs
// from the request. In one-shot mode only the tray and the balloon react.
int SetHooks(int on, int balloon) {
  if (!SetMouseHook(on)) return 0;
  if (!IsOneShot()) {
    int matches = on ? HooksOn() : !HooksOn();
    if (!matches) {
      if (!SetKeyboardHook(on)) return 0;
      if (on)
        InterlockedOr(&g_App.RunState, RS_HOOKS_ON);
      else
        InterlockedAnd(&g_App.RunState, ~RS_HOOKS_ON);
    }
  }
  // Hooks on again: no watched program holds them released any more.
  if (on) DropHookHoldingWatches();
  RefreshTrayStateIcon();
  if (balloon) ShowBalloonTextId(on ? IDS_HOOKS_RESUMED : IDS_HOOKS_RELEASED, 3000);
  return 1;
}

// --- suspend word ---------------------------------------------------------------------------

static void ArmSuspendTimer() {
  HWND w = g_App.MainWnd;
  // Arms at most once until OnHookSuspendTimer clears the flag, so bursts of events cost one
  // timer.
  if (!w || InterlockedExchange(&H().SuspendTimerArmed, 1)) return;
  // A timer belongs to the window's own thread; from elsewhere the same
  // WM_TIMER is posted.
  if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId())
    SetTimer(w, TIMER_HOOKSTATE, kSuspendSpacingMs, nullptr);
  else
    PostMessageW(w, WM_TIMER, TIMER_HOOKSTATE, 0);
}

// Returns the Flags of the first matching target, or 0. Without a foreground window all three
// strings stay empty and no entry can match, since entries with every field empty are skipped.
static int ForegroundTargetFlags() {
  const SettingsState& s = g_App.Settings;
  if (s.TargetCount <= 0 || !s.Targets) return 0;
  HWND front = GetForegroundWindow();
  static wchar_t exe[kExePathChars], cls[1024], title[1024];  // ticker and UI never run this at once
  exe[0] = cls[0] = title[0] = 0;
  if (front) {
    GetWindowExePath(front, exe, 0);
    GetClassNameW(front, cls, 1024);
    // A program that has stopped answering must not stop the launcher.
    GetWindowTitleNoWait(front, title, 1024);
  }
  int i = FindSuppressTarget(s.Targets, s.TargetCount, exe, cls, title);
  return i >= 0 ? s.Targets[i].Flags : 0;
}

// The Windows-key hook is wanted only while codes exist and the launcher is in front. Example of
// the spacing: with the last word sent at tick 1000 and this call at tick 1012, 12 < 20, so the
// timer is armed and the word is sent later.
static void UpdateHookSuspendOnce() {
  HookControlState& h = H();
  int front = IsLauncherInFront(0);
  int wantWinKeys = h.WinKeyCount > 0 && front;
  HWND w = g_App.MainWnd;
  int onUiThread = !w || GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId();
  // The hook belongs to the window's thread, which pumps its messages; the
  // ticker has that thread run this again instead.
  if (onUiThread)
    SetWinKeyHook(wantWinKeys);
  else if (wantWinKeys != (h.WinKeyHook != nullptr))
    ArmSuspendTimer();
  if (!HooksOn() || IsOneShot()) return;
  DWORD now = GetTickCount();
  if (h.SuspendSent && now - h.LastSuspendTick < kSuspendSpacingMs) {
    ArmSuspendTimer();
    return;
  }
  // This run serves any timer already pending, so it is stopped here.
  if (w && onUiThread) KillTimer(w, TIMER_HOOKSTATE);
  SuspendInput in = {};
  in.DialogOpen = GetTopOpenDialog() != nullptr;
  in.InFront = front;
  in.Restricted = (g_App.Settings.Status & STATUS_RESTRICTED) != 0;
  in.Restraint = g_App.Settings.Restraint;
  // The full-screen check runs only when Restraint has full-screen bits, which spares the query
  // otherwise.
  in.FullScreen = ((in.Restraint >> 9) & 0x1F) && IsFullScreenForeground();
  in.TargetFlags = ForegroundTargetFlags();
  UINT word = ComputeSuspendWord(&in);
  // Stored before sending, so other readers see the same word the library gets.
  InterlockedExchange(&h.SuspendWord, (LONG)word);
  if (VnSetDllDataFn send = g_Hook.SetDllData) send(DLLDATA_SUSPEND, (void*)(INT_PTR)word, nullptr);
  h.LastSuspendTick = now;
  h.SuspendSent = 1;
}

// A call arriving while another update runs, for example from a WinEvent callback, arms the timer,
// so its update is delayed rather than lost.
void UpdateHookSuspend() {
  HookControlState& h = H();
  if (InterlockedExchange(&h.SuspendBusy, 1)) {
    ArmSuspendTimer();
    return;
  }
  UpdateHookSuspendOnce();
  InterlockedExchange(&h.SuspendBusy, 0);
}

void OnHookSuspendTimer() {
  if (g_App.MainWnd) KillTimer(g_App.MainWnd, TIMER_HOOKSTATE);
  // Cleared before updating, so the update may arm the timer again.
  InterlockedExchange(&H().SuspendTimerArmed, 0);
  UpdateHookSuspend();
}

// Only window-level events count. Title changes matter because targets may match on the caption.
static void CALLBACK ForegroundEventProc(HWINEVENTHOOK, DWORD, HWND, LONG idObject, LONG, DWORD, DWORD) {
  if (idObject == OBJID_WINDOW) UpdateHookSuspend();
}

// Safe to call repeatedly. Out-of-context WinEvent callbacks arrive on this thread, so it must
// pump messages.
void StartForegroundTracking() {
  StopForegroundTracking();
  HookControlState& h = H();
  h.ForegroundHook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                     ForegroundEventProc, 0, 0, WINEVENT_OUTOFCONTEXT);
  h.NameChangeHook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                                     ForegroundEventProc, 0, 0, WINEVENT_OUTOFCONTEXT);
}

void StopForegroundTracking() {
  HookControlState& h = H();
  if (h.ForegroundHook) UnhookWinEvent(h.ForegroundHook);
  if (h.NameChangeHook) UnhookWinEvent(h.NameChangeHook);
  h.ForegroundHook = h.NameChangeHook = nullptr;
}

// --- Win-key codes and the own keyboard hook ----------------------------------------------------

static void AppendWinKeyCode(WORD code) {
  // Keeps only codes that ClassifyWinKeyCode accepts. The table starts at 16 codes and doubles;
  // when an allocation fails, the code is dropped.
  HookControlState& h = H();
  if (!ClassifyWinKeyCode(code, &h.WinAloneKeys)) return;
  if (h.WinKeyCount == h.WinKeyCap) {
    int cap = h.WinKeyCap ? h.WinKeyCap * 2 : 16;
    HANDLE heap = GetProcessHeap();
    void* p = h.WinKeyCodes ? HeapReAlloc(heap, HEAP_ZERO_MEMORY, h.WinKeyCodes, cap * sizeof(WORD))
                            : HeapAlloc(heap, HEAP_ZERO_MEMORY, cap * sizeof(WORD));
    if (!p) return;
    h.WinKeyCodes = (WORD*)p;
    h.WinKeyCap = cap;
  }
  h.WinKeyCodes[h.WinKeyCount++] = code;
}

// Empty slots are skipped, and only the low 16 bits of Keyboard are used.
static void CollectListWinKeys(int list) {
  int n = 0;
  ButtonInfo** table = ListTable(list, &n);
  for (int i = 0; table && i < n; ++i)
    if (table[i]) AppendWinKeyCode((WORD)table[i]->Keyboard);
}

// A second call while one is collecting returns at once and collects nothing. The table is rebuilt
// from the launcher's own keys, then every page, then every submenu list.
void CollectWinKeyCodes() {
  HookControlState& h = H();
  if (InterlockedExchange(&h.CollectBusy, 1)) return;
  h.WinKeyCount = 0;
  h.WinAloneKeys = 0;
  for (int i = 0; i < kLauncherKeyCount; ++i) AppendWinKeyCode(g_App.Settings.Keyboard[i]);
  for (int p = 0; p < g_App.Store.PageCount; ++p) CollectListWinKeys(p);
  for (int m = 0; m < g_App.Store.SubMenuCount; ++m) CollectListWinKeys(LIST_SUBMENU | m);
  InterlockedExchange(&h.CollectBusy, 0);
}

// Bits 1, 2, 4, 8 for Shift, Ctrl, Alt and Win, the layout StepWinKeyHook expects. Win also counts
// while the own hook holds a Windows key back.
UINT GetModifierState() {
  UINT m = 0;
  if (GetAsyncKeyState(VK_SHIFT) & 0x8000) m |= 1;
  if (GetAsyncKeyState(VK_CONTROL) & 0x8000) m |= 2;
  if (GetAsyncKeyState(VK_MENU) & 0x8000) m |= 4;
  if ((GetAsyncKeyState(VK_LWIN) & 0x8000) || (GetAsyncKeyState(VK_RWIN) & 0x8000) || H().WinKeys.Held) m |= 8;
  return m;
}

// Input that came from the hook is checked against the async state; otherwise the thread's key
// state is used, matching the message being handled.
int IsKeyHeldForKey(int vk) {
  return (g_App.Input.KeyFromHook ? GetAsyncKeyState(vk) : GetKeyState(vk)) < 0;
}

UINT GetKeyModifierState() {
  if (g_App.Input.KeyFromHook) return GetModifierState();
  UINT m = 0;
  if (GetKeyState(VK_SHIFT) < 0) m |= 1;
  if (GetKeyState(VK_CONTROL) < 0) m |= 2;
  if (GetKeyState(VK_MENU) < 0) m |= 4;
  if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0 || H().WinKeys.Held) m |= 8;
  return m;
}

// Each key carries INJECT_SIGNATURE, so WinKeyHookProc passes it on. A single tap key is sent as a
// down followed by an up. Other replays send downs only, and their physical ups follow later.
static void ReplayKeys(const WinKeyAction& a) {
  INPUT in[6] = {};
  int n = 0;
  for (int i = 0; i < a.ReplayCount; ++i) {
    in[n].type = INPUT_KEYBOARD;
    in[n].ki.wVk = a.Replay[i];
    in[n].ki.dwExtraInfo = INJECT_SIGNATURE;
    ++n;
  }
  if (a.Tap && n == 1) {
    in[1] = in[0];
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    n = 2;
  }
  if (n) SendInput(n, in, sizeof(INPUT));
}

// Injected input with the signature is passed on unchanged. A key counts as a repeat when it
// equals the last key down. Returning 1 keeps a swallowed key from the rest of the hook chain and
// the system.
static LRESULT CALLBACK WinKeyHookProc(int code, WPARAM wParam, LPARAM lParam) {
  HWND w = g_App.MainWnd;
  if (code == HC_ACTION && w) {
    const KBDLLHOOKSTRUCT* k = (const KBDLLHOOKSTRUCT*)lParam;
    if (!IsInjectSignature(k->dwExtraInfo)) {
      HookControlState& h = H();
      WinKeyEvent e = {};
      e.Vk = (BYTE)k->vkCode;
      e.Down = wParam != WM_KEYUP && wParam != WM_SYSKEYUP && !(k->flags & LLKHF_UP);
      e.Repeat = e.Down && h.WinKeys.LastKeyDown == e.Vk;
      e.Modifiers = GetModifierState();
      e.RemovalPending = h.RemovalPending;
      WinKeyAction a;
      StepWinKeyHook(&h.WinKeys, h.WinKeyCodes, h.WinKeyCount, h.WinAloneKeys, &e, &a);
      if (a.ReplayCount) ReplayKeys(a);
      if (a.PostMessage) PostMessageW(w, a.PostMessage, a.PostKey, a.PostRemoval);
      if (a.Swallow) return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Within 1 s of a deferred removal nothing changes. After that the key state is reset. A removal
// while keys are held is only marked pending, so their ups are still handled, and
// FinishWinKeyHookRemoval completes it.
void SetWinKeyHook(int install) {
  HookControlState& h = H();
  if (h.RemovalPending) {
    if (GetTickCount() - h.RemovalTick < kWinKeyRemovalMs) return;
    // Keys held that long will not come up through us.
    WinKeyState none = {};
    h.WinKeys = none;
    h.RemovalPending = 0;
  }
  if (install) {
    if (!h.WinKeyHook)
      h.WinKeyHook = SetWindowsHookExW(WH_KEYBOARD_LL, WinKeyHookProc, GetModuleHandleW(nullptr), 0);
    return;
  }
  if (!h.WinKeyHook) return;
  if (h.WinKeys.Held || h.WinKeys.Consumed || h.WinKeys.ComboKey) {
    h.RemovalPending = 1;
    h.RemovalTick = GetTickCount();
    return;
  }
  UnhookWindowsHookEx(h.WinKeyHook);
  h.WinKeyHook = nullptr;
  WinKeyState none = {};
  h.WinKeys = none;
}

// Removes the hook unconditionally and drops all key state.
void FinishWinKeyHookRemoval() {
  HookControlState& h = H();
  h.RemovalPending = 0;
  WinKeyState none = {};
  h.WinKeys = none;
  if (h.WinKeyHook) UnhookWindowsHookEx(h.WinKeyHook);
  h.WinKeyHook = nullptr;
}

// --- popup-menu closer --------------------------------------------------------------------------

static void CALLBACK MenuCreateProc(HWINEVENTHOOK, DWORD, HWND w, LONG idObject, LONG, DWORD, DWORD) {
  // Closes every newly created popup menu window and restarts the 500 ms timer, so watching ends
  // 500 ms after the last menu closed.
  if (idObject != OBJID_WINDOW || !w) return;
  wchar_t cls[16];
  if (!GetClassNameW(w, cls, 16) || lstrcmpW(cls, L"#32768")) return;
  PostMessageW(w, WM_CLOSE, 0, 0);
  if (g_App.MainWnd) SetTimer(g_App.MainWnd, TIMER_MENUCLOSER, kMenuCloserMs, nullptr);
}

// Closes the menu open now and watches for new ones for 500 ms. The WinEvent hook is installed
// only once.
void CloseMenusNow() {
  HWND w = g_App.MainWnd;
  if (!w) return;
  if (HWND menu = FindWindowW(L"#32768", nullptr)) PostMessageW(menu, WM_CLOSE, 0, 0);
  KillTimer(w, TIMER_MENUCLOSER);
  HookControlState& h = H();
  if (!h.MenuCreateHook)
    h.MenuCreateHook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, MenuCreateProc, 0, 0,
                                       WINEVENT_OUTOFCONTEXT);
  SetTimer(w, TIMER_MENUCLOSER, kMenuCloserMs, nullptr);
}

// Also called from StopHookControl, where it only unhooks whatever is still installed.
void OnMenuCloserTimer() {
  if (g_App.MainWnd) KillTimer(g_App.MainWnd, TIMER_MENUCLOSER);
  HookControlState& h = H();
  if (h.MenuCreateHook) UnhookWinEvent(h.MenuCreateHook);
  h.MenuCreateHook = nullptr;
}

// --- hot keys ---------------------------------------------------------------------------------------

void (*g_HotKeyRowHandler)(int row);

void OnHotKeyMessage(int row) {
  const HotKeyTable& hk = g_App.Store.Refs.HotKeys;
  // Rows 0 through Count are passed on; anything else, or a missing table, is ignored.
  if (row < 0 || !hk.Rows || row > hk.Count) return;
  // Row 0 too: the 0xF0 repeat filter and multi-press apply to every row.
  if (g_HotKeyRowHandler) g_HotKeyRowHandler(row);
}

// --- shutdown -------------------------------------------------------------------------------------

void ForgetHookLibrary() {
  // Every call site checks its binding for null, so all library calls stop from here on.
  HookBindings empty = {};
  g_Hook = empty;
}

// The order runs from the watchers, through the own hook and the library hooks, to the mouse
// thread and its event. The library hooks are released only while a module is bound.
void StopHookControl(int tickerStopped) {
  StopForegroundTracking();
  OnMenuCloserTimer();
  HookControlState& h = H();
  if (h.WinKeyHook) UnhookWindowsHookEx(h.WinKeyHook);
  h.WinKeyHook = nullptr;
  if (g_Hook.Module) SetHooks(0, 0);
  EndMouseHookThread();
  if (h.MouseThreadSignal) CloseHandle(h.MouseThreadSignal);
  h.MouseThreadSignal = nullptr;
  if (!tickerStopped) {
    // The ticker may be inside the library right now: leave it mapped and
    // let nothing call it again.
    ForgetHookLibrary();
    return;
  }
  // The library is handed back through LoadHookLibrary(0) only once the ticker can no longer be
  // inside it.
  LoadHookLibrary(0);
}
