/*
 * Keeps a list of launched buttons whose hooks stay on while their process, the process's windows
 * or a trigger program's windows live, and calls the platform's SetHooks(1, 1) once no entry holds
 * them. WatchLaunchedItem adds or updates an entry, CheckWatchedProcesses enumerates the top-level
 * windows once and drops entries whose condition is gone, and WinEvent hooks on window creation
 * and destruction call both. Each pass runs under a named mutex. When the mutex is busy or the
 * same kind of pass ran under 20 ms ago, a one-shot retry timer on the main window runs it again.
 * Buttons the store lets go of while the lock is elsewhere wait in a spin-locked side array until
 * a later pass under the lock frees them, and a foreground guard, apart from the list, keeps the
 * main window topmost and in front.
 */
#include "core/procwatch.h"

#include <string.h>

#include "core/hookbind.h"
#include "core/launch.h"
#include "core/mainwnd.h"
#include "state.h"
#include "core/winhelpers.h"
#include "store/items.h"
#include "store/paths.h"

// Minimum gap between two passes of the same kind, and also the period of every retry timer.
static const UINT kRetryMs = 20;
// Delay before the guard looks again when the foreground window is an ApplicationFrameWindow.
static const UINT kFrameGuardMs = 100;
// How long list passes wait for the named mutex before they defer or go on without it.
static const DWORD kMutexWaitMs = 500;

// Heap array of g_Count entries that grows and shrinks one entry at a time; null whenever the
// count is 0.
static WatchEntry* g_Entries;
static int g_Count;
static ButtonInfo* g_Waiting;  // waits for its trigger program's window
// A request that could not take the lock or came too soon. WatchLaunchedItem(nullptr, 0) from
// TIMER_WATCH_RETRY replays it; a newer request overwrites it, so only the latest is kept.
static ButtonInfo* g_PendingItem;
static DWORD g_PendingPid;
static int g_PendingSet;
// Set and removed on the main window's thread; other threads post WMA_WATCHCREATE or
// WMA_WATCHDESTROY to it instead.
static HWINEVENTHOOK g_CreateHook;
static HWINEVENTHOOK g_DestroyHook;
static HWINEVENTHOOK g_ForegroundHook;
// Tick counts for the 20 ms throttles; the unsigned subtraction in the checks stays right when
// GetTickCount wraps.
static DWORD g_LastChange;
static DWORD g_LastCheck;
static DWORD g_LastGuard;
// g_GuardOn says whether the guard acts; g_GuardBusy keeps a second GuardForeground out while one
// runs.
static volatile LONG g_GuardOn;
static volatile LONG g_GuardBusy;
// One flag per retry timer, indexed by id minus TIMER_GUARD_RETRY, so the ids from
// TIMER_GUARD_RETRY to TIMER_RELEASE_RETRY must be consecutive.
static volatile LONG g_Armed[TIMER_RELEASE_RETRY - TIMER_GUARD_RETRY + 1];
// Buttons the store let go of while the list's lock was held elsewhere:
// kept alive (entries may still name them) until a pass under the lock
// drops their entries and frees them. The array has a spin lock of its
// own, held only to add one or take all: it changes exactly while the
// list's lock is held by someone else.
static ButtonInfo** g_Released;
// Count is read without the spin lock as a quick emptiness test; the array itself is touched only
// under g_ReleasedBusy.
static volatile LONG g_ReleasedCount;
static volatile LONG g_ReleasedBusy;

// --- lock --------------------------------------------------------------------------

// The named mutex, opened for this use and taken within 500 ms; null when
// it cannot be had. An abandoned mutex counts as taken.
static HANDLE TakeWatchMutex(DWORD waitMs) {
  // The mutex is only opened, never created. If it does not exist the result is null, the same as
  // a timeout, and the callers treat it as busy.
  HANDLE m = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kProcWatchMutexName);
  if (!m) return nullptr;
  DWORD r = WaitForSingleObject(m, waitMs);
  if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) return m;
  CloseHandle(m);
  return nullptr;
}

// Accepts null so callers can hand back TakeWatchMutex's result without checking it.
static void GiveWatchMutex(HANDLE m) {
  if (!m) return;
  ReleaseMutex(m);
  CloseHandle(m);
}

static void CALLBACK OnRetryTimer(HWND, UINT, UINT_PTR id, DWORD);

// The exchange makes arming idempotent, so a second call while the timer is pending does nothing.
// A failed SetTimer clears the flag so a later call can try again, and without a main window
// nothing is armed.
static void ArmTimer(UINT_PTR id) {
  volatile LONG* armed = &g_Armed[id - TIMER_GUARD_RETRY];
  if (!g_App.MainWnd || InterlockedExchange(armed, 1)) return;
  if (!SetTimer(g_App.MainWnd, id, kRetryMs, OnRetryTimer)) InterlockedExchange(armed, 0);
}

// Clears the flag even if the timer was not set, so the next ArmTimer starts fresh.
static void DisarmTimer(UINT_PTR id) {
  if (g_App.MainWnd) KillTimer(g_App.MainWnd, id);
  InterlockedExchange(&g_Armed[id - TIMER_GUARD_RETRY], 0);
}

static int OnUiThread() {
  return g_App.MainWnd && GetWindowThreadProcessId(g_App.MainWnd, nullptr) == GetCurrentThreadId();
}

// --- list ---------------------------------------------------------------------------

static int FindEntry(ButtonInfo* item) {
  // Linear search; there is at most one entry per button because WatchLaunchedItem reuses a found
  // index.
  for (int i = 0; i < g_Count; ++i)
    if (g_Entries[i].Item == item) return i;
  return -1;
}

static void UnhookOnUi(HWINEVENTHOOK* hook, UINT message) {
  if (!*hook) return;
  // A WinEvent hook goes on the thread that set it: others ask that thread.
  if (OnUiThread()) {
    UnhookWinEvent(*hook);
    *hook = nullptr;
  } else if (g_App.MainWnd) {
    // The handle is left as it is here; the thread that gets the message takes the hook down.
    PostMessageW(g_App.MainWnd, message, 0, 0);
  }
}

// Clears the button's WatchState and shifts the later entries down. For example, removing index 1
// of 4 moves 4-1-1 = 2 entries. The array then shrinks, and a failed shrink keeps the larger block
// while the count still bounds its use. Removing the last entry frees the array and takes down the
// destroy hook, since nothing is left to check.
void RemoveWatchEntry(int index) {
  if (index < 0 || index >= g_Count) return;
  if (g_Entries[index].Item) g_Entries[index].Item->WatchState = 0;
  memmove(&g_Entries[index], &g_Entries[index + 1], (g_Count - index - 1) * sizeof(WatchEntry));
  --g_Count;
  if (!g_Count) {
    HeapFree(GetProcessHeap(), 0, g_Entries);
    g_Entries = nullptr;
    UnhookOnUi(&g_DestroyHook, WMA_WATCHDESTROY);
  } else {
    void* smaller = HeapReAlloc(GetProcessHeap(), 0, g_Entries, g_Count * sizeof(WatchEntry));
    if (smaller) g_Entries = (WatchEntry*)smaller;
  }
}

static void RemoveEntriesOf(ButtonInfo* item) {
  // Walks backwards so the shift done by RemoveWatchEntry never skips an entry still to be tested.
  for (int i = g_Count - 1; i >= 0; --i)
    if (g_Entries[i].Item == item) RemoveWatchEntry(i);
}

// Under the lock: no entry, waiting slot or pending request names item.
static void ForgetButton(ButtonInfo* item) {
  RemoveEntriesOf(item);
  if (g_Waiting == item) g_Waiting = nullptr;
  if (g_PendingItem == item) {
    g_PendingItem = nullptr;
    g_PendingSet = 0;
  }
  // Cleared even when the button had no entry, such as a button only named by the waiting slot.
  item->WatchState = 0;
}

static void LockReleased() {
  while (InterlockedExchange(&g_ReleasedBusy, 1)) Sleep(0);
}
static void UnlockReleased() { InterlockedExchange(&g_ReleasedBusy, 0); }

// Under the lock: the buttons let go of earlier leave the list and are
// freed. 1 when about was one of them.
static int DropReleasedButtons(const ButtonInfo* about = nullptr) {
  // Unlocked quick test; a button parked just after it is picked up by the next pass.
  if (!g_ReleasedCount) return 0;
  LockReleased();
  // The whole array is taken and the shared one reset under the spin lock, so KeepReleased can
  // start a new array while this pass frees the old one.
  ButtonInfo** released = g_Released;
  int n = g_ReleasedCount;
  g_Released = nullptr;
  g_ReleasedCount = 0;
  UnlockReleased();
  int found = 0;
  for (int k = 0; k < n; ++k) {
    found |= released[k] == about;
    ForgetButton(released[k]);
    // The record is freed only after ForgetButton, so no entry, waiting slot or pending request is
    // left naming freed memory.
    DestroyButtonRecord(released[k]);
  }
  if (released) HeapFree(GetProcessHeap(), 0, released);
  // With about null the result is always 0.
  return found && about;
}

static int KeepReleased(ButtonInfo* item) {
  LockReleased();
  // Grows by one pointer per parked button. On failure the array and count stay as they were and 0
  // is returned.
  size_t bytes = (g_ReleasedCount + 1) * sizeof(ButtonInfo*);
  void* grown = g_Released ? HeapReAlloc(GetProcessHeap(), 0, g_Released, bytes) : HeapAlloc(GetProcessHeap(), 0, bytes);
  if (grown) {
    g_Released = (ButtonInfo**)grown;
    g_Released[g_ReleasedCount] = item;
    InterlockedIncrement(&g_ReleasedCount);
  }
  UnlockReleased();
  return grown != nullptr;
}

// Returns 1 when the button was forgotten now and the caller may free it. Returns 0 when it was
// parked instead; then DropReleasedButtons frees it later under the lock, and the caller must not.
// A null button returns 1.
int RemoveWatchEntries(ButtonInfo* item) {
  if (!item) return 1;
  // Once the lock was not to be had, later buttons only try it: deleting a
  // page must not wait half a second per button.
  HANDLE m = TakeWatchMutex(g_ReleasedCount ? 0 : kMutexWaitMs);
  if (!m && KeepReleased(item)) {
    ArmTimer(TIMER_RELEASE_RETRY);
    return 0;
  }
  // Out of memory even for that: wait for the lock rather than leave an
  // entry pointing at freed memory.
  if (!m) m = TakeWatchMutex(INFINITE);
  // Earlier parked buttons go first while the lock is held.
  DropReleasedButtons();
  ForgetButton(item);
  GiveWatchMutex(m);
  return 1;
}

// Never waits for the mutex; it re-arms itself every 20 ms until the lock is free.
static void RetryReleasedButtons() {
  HANDLE m = TakeWatchMutex(0);
  if (!m) {
    ArmTimer(TIMER_RELEASE_RETRY);
    return;
  }
  DropReleasedButtons();
  GiveWatchMutex(m);
}

// Removes the waiting slot, the create hook and every entry except WATCH_BY_PID ones, that is the
// entries that kept hooks on. It goes ahead even when the mutex cannot be had within 500 ms, but
// parked buttons are freed only when it was taken.
void DropHookHoldingWatches() {
  HANDLE m = TakeWatchMutex(kMutexWaitMs);
  if (m) DropReleasedButtons();
  g_Waiting = nullptr;
  UnhookOnUi(&g_CreateHook, WMA_WATCHCREATE);
  for (int i = g_Count - 1; i >= 0; --i)
    if (!(g_Entries[i].Flags & WATCH_BY_PID)) RemoveWatchEntry(i);
  GiveWatchMutex(m);
}

// Returns the total count even when it exceeds max or out is null, so a call with out null gives
// the size to allocate.
int GetWatchEntries(WatchEntry* out, int max) {
  HANDLE m = TakeWatchMutex(kMutexWaitMs);
  if (m) DropReleasedButtons();
  int n = g_Count;
  for (int i = 0; out && i < n && i < max; ++i) out[i] = g_Entries[i];
  GiveWatchMutex(m);
  return n;
}

ButtonInfo* GetWaitingWatchItem() { return g_Waiting; }

// --- windows ------------------------------------------------------------------------

struct TriggerSearch {
  const wchar_t* Path;
  int Found;
};

// Stops the enumeration, by returning FALSE, at the first top-level window whose executable path
// matches the trigger, ignoring case.
static BOOL CALLBACK FindTriggerWindow(HWND w, LPARAM lp) {
  TriggerSearch* s = (TriggerSearch*)lp;
  wchar_t exe[kExePathChars];
  exe[0] = 0;
  if (GetWindowExePath(w, exe, 0) && exe[0] && !lstrcmpiW(exe, s->Path)) {
    s->Found = 1;
    return FALSE;
  }
  return TRUE;
}

// The returned path is heap memory the caller frees with HeapFree; null when the button has no
// trigger.
static wchar_t* TriggerPath(const ButtonInfo* item) {
  if (!item || !item->RehookTrigger || !item->RehookTrigger[0]) return nullptr;
  return ExpandFullPath(item->RehookTrigger);
}

// Under the lock, adds or updates item's entry and chooses its flags; returns 1 when the entry is
// stored. A null item replays the saved pending request. With hooks not on and not in N mode, a
// hold-hooks button with a process id watches while that process has a window, and a button with a
// trigger watches while the trigger has a window if one exists now, or waits until one appears.
// Otherwise a process id alone gives WATCH_BY_PID, and an entry left with flags 0 is dropped by
// the next check.
int WatchLaunchedItem(ButtonInfo* item, DWORD processId) {
  HANDLE m = TakeWatchMutex(kMutexWaitMs);
  if (m && DropReleasedButtons(item)) {
    // The store let go of it (the waiting button of a create event).
    GiveWatchMutex(m);
    return 0;
  }
  // Busy lock or a change under 20 ms ago: the request is saved for TIMER_WATCH_RETRY. A null call
  // here keeps the request already saved.
  if (!m || GetTickCount() - g_LastChange < kRetryMs) {
    if (item) {
      g_PendingItem = item;
      g_PendingPid = processId;
      g_PendingSet = 1;
    }
    GiveWatchMutex(m);
    ArmTimer(TIMER_WATCH_RETRY);
    return 0;
  }
  DisarmTimer(TIMER_WATCH_RETRY);
  // A replay with nothing saved ends here and returns 0.
  if (!item) {
    if (!g_PendingSet || !g_PendingItem) {
      GiveWatchMutex(m);
      return 0;
    }
    item = g_PendingItem;
    processId = g_PendingPid;
  }
  g_PendingItem = nullptr;
  g_PendingSet = 0;
  int flags = 0;
  if (!(g_App.RunState & (RS_HOOKS_ON | RS_N_MODE))) {
    if ((item->Type & ITEM_HOLD_HOOKS) && processId) flags = WATCH_WHILE_WINDOW;
    // Only one button waits for a trigger at a time; a different waiting button loses its entries.
    if (g_Waiting && g_Waiting != item) {
      RemoveEntriesOf(g_Waiting);
      g_Waiting = nullptr;
    }
    if (wchar_t* trigger = TriggerPath(item)) {
      TriggerSearch s = {trigger, 0};
      EnumWindows(FindTriggerWindow, (LPARAM)&s);
      HeapFree(GetProcessHeap(), 0, trigger);
      if (s.Found) {
        flags |= WATCH_WHILE_TRIGGER;
        // Trigger already running, so there is nothing to wait for and the create hook can go.
        UnhookOnUi(&g_CreateHook, WMA_WATCHCREATE);
        g_Waiting = nullptr;
      } else {
        g_Waiting = item;
        flags |= WATCH_UNTIL_TRIGGER;
        // The create hook is set on the main window's thread through the posted message; it then
        // fires on every window creation outside this process.
        if (!g_CreateHook && g_App.MainWnd) PostMessageW(g_App.MainWnd, WMA_WATCHCREATE, 0, 0);
      }
    }
  }
  if (!flags && processId) flags = WATCH_BY_PID;
  // An existing entry is reused and its flags replaced, not added to.
  int index = FindEntry(item);
  if (index < 0) {
    size_t bytes = (g_Count + 1) * sizeof(WatchEntry);
    void* grown = g_Entries ? HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, g_Entries, bytes)
                            : HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
    // Nothing was stored, so the waiting slot is cleared too, or a waiting button would have no
    // entry. The pending request is already gone at this point.
    if (!grown) {
      if (g_Waiting == item) g_Waiting = nullptr;
      GiveWatchMutex(m);
      return 0;
    }
    g_Entries = (WatchEntry*)grown;
    index = g_Count++;
  }
  // WatchState holds the process id; CountWatchedWindows matches windows against it and
  // OnWindowCreated passes it back in.
  item->WatchState = (int)processId;
  g_Entries[index].Item = item;
  g_Entries[index].Flags = flags;
  // The destroy hook is set through the main window's thread, as the create hook is.
  if (!g_DestroyHook && g_App.MainWnd) PostMessageW(g_App.MainWnd, WMA_WATCHDESTROY, 0, 0);
  g_LastChange = GetTickCount();
  GiveWatchMutex(m);
  return 1;
}

// Bits has one int per entry: bit 1 means the entry's process has a top-level window, and bit 2
// means its trigger executable has one. Triggers holds each entry's expanded trigger path, or
// null.
struct WindowCensus {
  int* Bits;
  wchar_t** Triggers;
};

// For each top-level window, sets the bits of every matching entry. The window's executable path
// is looked up at most once, and only when some entry has a trigger: haveExe is -1 for not yet
// looked up, 0 for no path and 1 for a path.
static BOOL CALLBACK CountWatchedWindows(HWND w, LPARAM lp) {
  WindowCensus* c = (WindowCensus*)lp;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t exe[kExePathChars];
  int haveExe = -1;
  for (int i = 0; i < g_Count; ++i) {
    if (pid && (DWORD)g_Entries[i].Item->WatchState == pid) c->Bits[i] |= 1;
    if (c->Triggers[i]) {
      if (haveExe < 0) {
        exe[0] = 0;
        GetWindowExePath(w, exe, 0);
        haveExe = exe[0] != 0;
      }
      if (haveExe && !lstrcmpiW(exe, c->Triggers[i])) c->Bits[i] |= 2;
    }
  }
  return TRUE;
}

// Under the lock and at most once per 20 ms, enumerates windows once and keeps only the entries
// whose condition still holds. For example, a WATCH_WHILE_TRIGGER entry whose trigger closed its
// last window is removed. If every remaining entry is WATCH_BY_PID, release stays 1, SetHooks(1,
// 1) is called, and on success the hook-holding entries go.
void CheckWatchedProcesses() {
  HANDLE m = TakeWatchMutex(kMutexWaitMs);
  if (!m) {
    ArmTimer(TIMER_CHECK_RETRY);
    return;
  }
  DropReleasedButtons();
  if (GetTickCount() - g_LastCheck < kRetryMs) {
    ArmTimer(TIMER_CHECK_RETRY);
    GiveWatchMutex(m);
    return;
  }
  DisarmTimer(TIMER_CHECK_RETRY);
  // Release can only start true with hooks not on and not in N mode; any entry that still holds
  // hooks clears it.
  int release = !(g_App.RunState & (RS_HOOKS_ON | RS_N_MODE));
  int n = g_Count;
  int* bits = n ? (int*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, n * sizeof(int)) : nullptr;
  wchar_t** triggers = n ? (wchar_t**)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, n * sizeof(wchar_t*)) : nullptr;
  if (n && (!bits || !triggers)) {
    // Try again shortly rather than drop entries on a guess.
    if (bits) HeapFree(GetProcessHeap(), 0, bits);
    if (triggers) HeapFree(GetProcessHeap(), 0, triggers);
    ArmTimer(TIMER_CHECK_RETRY);
    GiveWatchMutex(m);
    return;
  }
  for (int i = 0; i < n; ++i) triggers[i] = TriggerPath(g_Entries[i].Item);
  WindowCensus census = {bits, triggers};
  if (n) EnumWindows(CountWatchedWindows, (LPARAM)&census);
  // Walks backwards because a removal shifts only later entries, which are already done, so
  // bits[i] and triggers[i] keep matching g_Entries[i]. A waiting entry always stays and blocks
  // release. A WATCH_BY_PID entry with a live window stays but does not block release.
  for (int i = n - 1; i >= 0; --i) {
    int f = g_Entries[i].Flags;
    if (f & WATCH_UNTIL_TRIGGER) {
      release = 0;
    } else if ((f & WATCH_BY_PID) && (bits[i] & 1)) {
    } else if (((f & WATCH_WHILE_WINDOW) && (bits[i] & 1)) || ((f & WATCH_WHILE_TRIGGER) && (bits[i] & 2))) {
      release = 0;
    } else {
      RemoveWatchEntry(i);
    }
  }
  // Frees by the original count n, since entries may have been removed meanwhile.
  for (int i = 0; i < n; ++i)
    if (triggers[i]) HeapFree(GetProcessHeap(), 0, triggers[i]);
  if (bits) HeapFree(GetProcessHeap(), 0, bits);
  if (triggers) HeapFree(GetProcessHeap(), 0, triggers);
  // DropHookHoldingWatches waits for the same named mutex again; this thread already owns it, so
  // the wait returns at once and the ownership count is balanced by its own release.
  if (release && g_LaunchPlatform.SetHooks && g_LaunchPlatform.SetHooks(1, 1)) DropHookHoldingWatches();
  g_LastCheck = GetTickCount();
  GiveWatchMutex(m);
}

// --- WinEvent hooks -----------------------------------------------------------------

static void CALLBACK OnWindowCreated(HWINEVENTHOOK, DWORD, HWND, LONG idObject, LONG, DWORD, DWORD) {
  // Any window creation re-runs WatchLaunchedItem for the waiting button with its stored process
  // id. That searches for the trigger again, and once it is found the create hook goes.
  if (idObject != OBJID_WINDOW || !g_Waiting) return;
  ButtonInfo* item = g_Waiting;
  WatchLaunchedItem(item, (DWORD)item->WatchState);
}

static void CALLBACK OnWindowDestroyed(HWINEVENTHOOK, DWORD, HWND, LONG idObject, LONG, DWORD, DWORD) {
  // Each window destruction outside this process starts a check; the 20 ms throttle folds bursts
  // into one pass plus a retry.
  if (idObject == OBJID_WINDOW) CheckWatchedProcesses();
}

// Replaces any earlier hook and sets none when no button waits. It is out of context and skips
// this process's own windows.
void InstallWatchCreateHook() {
  if (g_CreateHook) UnhookWinEvent(g_CreateHook);
  g_CreateHook = nullptr;
  if (!g_Waiting) return;
  g_CreateHook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, OnWindowCreated, 0, 0,
                                 WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
}

// Set only while the list has entries; replaces any earlier hook.
void InstallWatchDestroyHook() {
  if (g_DestroyHook) UnhookWinEvent(g_DestroyHook);
  g_DestroyHook = nullptr;
  if (!g_Count) return;
  g_DestroyHook = SetWinEventHook(EVENT_OBJECT_DESTROY, EVENT_OBJECT_DESTROY, nullptr, OnWindowDestroyed, 0, 0,
                                  WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
}

// Takes everything down: the guard, both hooks, parked buttons, all entries, the pending request
// and all retry timers. It goes ahead even if the mutex was not had within 500 ms.
void StopProcessWatch() {
  HANDLE m = TakeWatchMutex(kMutexWaitMs);
  StopForegroundGuard();
  if (g_CreateHook) UnhookWinEvent(g_CreateHook);
  if (g_DestroyHook) UnhookWinEvent(g_DestroyHook);
  g_CreateHook = g_DestroyHook = nullptr;
  // Launch threads have ended by now: the records go even without the lock.
  DropReleasedButtons();
  for (int i = 0; i < g_Count; ++i)
    if (g_Entries[i].Item) g_Entries[i].Item->WatchState = 0;
  if (g_Entries) HeapFree(GetProcessHeap(), 0, g_Entries);
  g_Entries = nullptr;
  g_Count = 0;
  g_Waiting = g_PendingItem = nullptr;
  g_PendingSet = 0;
  // Covers every id from TIMER_GUARD_RETRY to TIMER_RELEASE_RETRY, so no pass runs after the stop.
  for (UINT_PTR id = TIMER_GUARD_RETRY; id <= TIMER_RELEASE_RETRY; ++id) DisarmTimer(id);
  GiveWatchMutex(m);
}

// --- foreground guard ----------------------------------------------------------------

static void GuardForeground();

// One-shot: looks at the foreground once more. It remembers the foreground window unless that is
// the top open dialog, then brings the main window back.
static void CALLBACK OnFrameGuardTimer(HWND w, UINT, UINT_PTR id, DWORD) {
  KillTimer(w, id);
  HWND main = g_App.MainWnd;
  HWND front = GetForegroundWindow();
  if (!g_GuardOn || !main || front == main) return;
  if (front != GetTopOpenDialog()) g_App.Wnd.PrevForeground = front;
  BringToForeground(main, 0);
}

// Throttled to once per 20 ms like the list passes; a call that overlaps another or comes too soon
// is turned into a TIMER_GUARD_RETRY pass.
static void GuardForeground() {
  HWND main = g_App.MainWnd;
  if (!g_GuardOn || !main) return;
  if (InterlockedExchange(&g_GuardBusy, 1)) {
    ArmTimer(TIMER_GUARD_RETRY);
    return;
  }
  if (GetTickCount() - g_LastGuard < kRetryMs) {
    InterlockedExchange(&g_GuardBusy, 0);
    ArmTimer(TIMER_GUARD_RETRY);
    return;
  }
  DisarmTimer(TIMER_GUARD_RETRY);
  HWND front = GetForegroundWindow();
  if (front && front != main) {
    wchar_t cls[64];
    if (GetClassNameW(front, cls, 64) && !lstrcmpW(cls, L"ApplicationFrameWindow")) {
      // The frame of a packaged app takes its place a moment later.
      SetTimer(main, TIMER_PROCWATCH, kFrameGuardMs, OnFrameGuardTimer);
    } else {
      // The window taken from the front is kept in PrevForeground, except the launcher's own top
      // dialog.
      if (front != GetTopOpenDialog()) g_App.Wnd.PrevForeground = front;
      BringToForeground(main, 0);
    }
  }
  g_LastGuard = GetTickCount();
  InterlockedExchange(&g_GuardBusy, 0);
}

// The main window's own foreground events do not trigger the guard.
static void CALLBACK OnForegroundChanged(HWINEVENTHOOK, DWORD, HWND w, LONG idObject, LONG, DWORD, DWORD) {
  if (idObject != OBJID_WINDOW || w == g_App.MainWnd) return;
  GuardForeground();
}

// Makes the main window topmost without moving, sizing or activating it, then replaces any earlier
// foreground hook.
void StartForegroundGuard() {
  HWND main = g_App.MainWnd;
  InterlockedExchange(&g_GuardOn, 1);
  if (main && !(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_TOPMOST))
    SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (g_ForegroundHook) UnhookWinEvent(g_ForegroundHook);
  g_ForegroundHook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, OnForegroundChanged,
                                     0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
}

void StopForegroundGuard() {
  InterlockedExchange(&g_GuardOn, 0);
  if (g_ForegroundHook) UnhookWinEvent(g_ForegroundHook);
  g_ForegroundHook = nullptr;
  // A pending frame-guard timer is killed too, so it cannot pull the window forward after the
  // stop.
  if (g_App.MainWnd) KillTimer(g_App.MainWnd, TIMER_PROCWATCH);
  DisarmTimer(TIMER_GUARD_RETRY);
}

// Reports on while either the flag is set or a hook is still installed.
int IsForegroundGuardOn() { return g_GuardOn || g_ForegroundHook; }

// One-shot: the timer is killed and its flag cleared before the pass runs, so the pass can arm it
// again.
static void CALLBACK OnRetryTimer(HWND w, UINT, UINT_PTR id, DWORD) {
  KillTimer(w, id);
  InterlockedExchange(&g_Armed[id - TIMER_GUARD_RETRY], 0);
  if (id == TIMER_WATCH_RETRY) WatchLaunchedItem(nullptr, 0);
  else if (id == TIMER_CHECK_RETRY) CheckWatchedProcesses();
  else if (id == TIMER_RELEASE_RETRY) RetryReleasedButtons();
  else GuardForeground();
}

// --- application user model id -------------------------------------------------------

typedef LONG(WINAPI* GetApplicationUserModelIdFn)(HANDLE, UINT32*, PWSTR);

// For an ApplicationFrameWindow, its CoreWindow child is asked instead when one exists. Returns
// the window whose process gave the id, or null. On success *out is a heap string the caller frees
// with HeapFree. The function is looked up once in kernel32; where it is absent the result is
// always null.
HWND GetAppUserModelId(HWND window, wchar_t** out) {
  if (out) *out = nullptr;
  if (!window || !out) return nullptr;
  wchar_t cls[64];
  if (GetClassNameW(window, cls, 64) && !lstrcmpW(cls, L"ApplicationFrameWindow")) {
    HWND core = FindWindowExW(window, nullptr, L"Windows.UI.Core.CoreWindow", nullptr);
    if (core) window = core;
  }
  static GetApplicationUserModelIdFn fn =
      (GetApplicationUserModelIdFn)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetApplicationUserModelId");
  if (!fn) return nullptr;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = pid ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) : nullptr;
  if (!process) return nullptr;
  UINT32 length = 0;
  HWND used = nullptr;
  // The first call with a null buffer only asks for the length; the buffer then gets one character
  // more than reported.
  if (fn(process, &length, nullptr) == ERROR_INSUFFICIENT_BUFFER && length) {
    wchar_t* id = (wchar_t*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (length + 1) * sizeof(wchar_t));
    UINT32 size = length + 1;
    if (id && fn(process, &size, id) == ERROR_SUCCESS) {
      *out = id;
      used = window;
    } else if (id) {
      HeapFree(GetProcessHeap(), 0, id);
    }
  }
  CloseHandle(process);
  return used;
}
