#include "hooklib/timers.h"
#include "hooklib/hookenv.h"

HookTimers g_HookTimers;

static void LockTimers()
{
  while (InterlockedExchange(&g_HookTimers.busy, 1))
    g_HookEnv.Sleep(0);
}

static void UnlockTimers()
{
  InterlockedExchange(&g_HookTimers.busy, 0);
}

// Every timer's procedure, reached through its slot's stub: the row's own.
static void CALLBACK RunHookTimer(HWND wnd, UINT msg, UINT_PTR id, DWORD time)
{
  DWORD thread = g_HookEnv.ThreadId();
  TIMERPROC proc = NULL;
  LockTimers();
  for (const HookTimer& r : g_HookTimers.rows)
    if (r.kind && r.thread == thread && r.id == id)
      proc = r.proc;
  UnlockTimers();
  // Not in the list: a request that came after the timer had ended.
  if (proc)
    proc(wnd, msg, id, time);
}

static void CALLBACK RunHookEvent(HWINEVENTHOOK hook, DWORD event, HWND wnd, LONG idObject,
                                  LONG idChild, DWORD thread, DWORD time)
{
  if (g_HookTimers.eventProc)
    g_HookTimers.eventProc(hook, event, wnd, idObject, idChild, thread, time);
}

// This load's stubs, made at the first need; null when they cannot be made
// or the library is leaving.
static HookStubs* Stubs()
{
  HookTimers& t = g_HookTimers;
  if (g_HookTimers.closed)
    return NULL;
  if (!t.stubs) {
    HookStubs* made = MakeHookStubs(RunHookTimer, RunHookEvent);
    if (!made)
      return NULL;
    if (InterlockedCompareExchangePointer((void* volatile*)&t.stubs, made, NULL))
      FreeUnusedHookStubs(made);  // another thread made them first
  }
  return AreHookStubsSealed(t.stubs) ? NULL : t.stubs;
}

static void ClearRow(int slot)
{
  g_HookTimers.rows[slot] = HookTimer();
}

static void ClearSlot(int slot)
{
  if (g_HookTimers.stubs)
    SetHookStubSlot(g_HookTimers.stubs, slot, 0, 0);
}

// A free row for a timer about to be set, or -1.
static int ReserveRow(const HookTimer& row)
{
  int slot = -1;
  LockTimers();
  for (int i = 0; i < kMaxHookTimers && slot < 0 && !g_HookTimers.closed; i++)
    if (!g_HookTimers.rows[i].kind) {
      g_HookTimers.rows[i] = row;
      slot = i;
    }
  UnlockTimers();
  return slot;
}

UINT_PTR SetHookTimer(int kind, UINT ms, TIMERPROC proc, SharedHookData* data, LONG serial)
{
  HookStubs* stubs = Stubs();
  if (!stubs)
    return 0;
  DWORD thread = g_HookEnv.ThreadId();
  HookTimer row = {kind, thread, 0, proc, serial, data, 0, 0};
  int slot = ReserveRow(row);
  if (slot < 0) {
    // Threads that ended leave their rows behind.
    ForgetEndedHookThreads();
    slot = ReserveRow(row);
  }
  // A timer we could not keep might outlive the library.
  if (slot < 0)
    return 0;
  UINT_PTR id = g_HookEnv.SetTimer(NULL, 0, ms, HookTimerStub(stubs, slot));
  LockTimers();
  if (id)
    g_HookTimers.rows[slot].id = id;
  else
    ClearRow(slot);
  UnlockTimers();
  if (id)
    SetHookStubSlot(stubs, slot, thread, id);
  return id;
}

HookTimer BeginHookTimerWork(UINT_PTR id)
{
  DWORD thread = g_HookEnv.ThreadId();
  HookTimer found = {};
  LockTimers();
  for (HookTimer& r : g_HookTimers.rows)
    if (r.kind && r.thread == thread && r.id == id && !r.working) {
      r.working = 1;
      found = r;
      break;
    }
  UnlockTimers();
  if (found.kind)
    g_HookEnv.KillTimer(NULL, id);
  return found;
}

HookTimer EndHookTimer(UINT_PTR id)
{
  DWORD thread = g_HookEnv.ThreadId();
  HookTimer found = {};
  int slot = -1;
  LockTimers();
  for (int i = 0; i < kMaxHookTimers; i++) {
    HookTimer& r = g_HookTimers.rows[i];
    if (r.kind && r.thread == thread && r.id == id) {
      found = r;
      slot = i;
      ClearRow(i);
      break;
    }
  }
  UnlockTimers();
  if (slot >= 0)
    ClearSlot(slot);
  // A working timer was killed when its procedure began.
  if (found.kind && !found.working)
    g_HookEnv.KillTimer(NULL, id);
  return found;
}

void EndHookTimersOfKind(int kind)
{
  DWORD thread = g_HookEnv.ThreadId();
  for (;;) {
    UINT_PTR id = 0;
    LockTimers();
    for (const HookTimer& r : g_HookTimers.rows)
      if (r.kind == kind && r.thread == thread && r.id && !r.working)
        id = r.id;
    UnlockTimers();
    if (!id)
      return;
    EndHookTimer(id);
  }
}

UINT_PTR FindHookTimer(int kind, DWORD thread)
{
  UINT_PTR id = 0;
  LockTimers();
  for (const HookTimer& r : g_HookTimers.rows)
    if (r.kind == kind && r.thread == thread && r.id)
      id = r.id;  // ids of one thread grow: the last is the newest
  UnlockTimers();
  return id;
}

int CountHookTimers()
{
  int n = 0;
  LockTimers();
  for (const HookTimer& r : g_HookTimers.rows)
    n += r.kind != 0;
  UnlockTimers();
  return n;
}

HWINEVENTHOOK SetHookWinEvent(DWORD eventMin, DWORD eventMax, WINEVENTPROC proc)
{
  HookStubs* stubs = Stubs();
  if (!stubs)
    return NULL;
  g_HookTimers.eventProc = proc;
  return g_HookEnv.SetWinEventHook(eventMin, eventMax, NULL, HookEventStub(stubs), 0, 0,
                                   WINEVENT_OUTOFCONTEXT);
}

// Forgets what a thread that has ended left: its rows, and the watch when it
// owned it (taken over for the moment, so that no new owner's watch is
// touched).
static void ForgetThread(DWORD thread)
{
  int cleared[kMaxHookTimers];
  int n = 0;
  LockTimers();
  for (int i = 0; i < kMaxHookTimers; i++)
    if (g_HookTimers.rows[i].kind && g_HookTimers.rows[i].thread == thread) {
      ClearRow(i);
      cleared[n++] = i;
    }
  UnlockTimers();
  for (int i = 0; i < n; i++)
    ClearSlot(cleared[i]);
  HookTimers& t = g_HookTimers;
  LONG self = (LONG)g_HookEnv.ThreadId();
  if (InterlockedCompareExchange(&t.menuThread, self, (LONG)thread) == (LONG)thread) {
    t.menuWatch = NULL;
    InterlockedExchange(&t.menuThread, 0);
  }
}

void ForgetEndedHookThreads()
{
  DWORD self = g_HookEnv.ThreadId();
  DWORD threads[kMaxHookTimers + 1];
  int n = 0;
  LockTimers();
  for (const HookTimer& r : g_HookTimers.rows) {
    bool listed = !r.kind || r.thread == self;
    for (int i = 0; i < n && !listed; i++)
      listed = threads[i] == r.thread;
    if (!listed)
      threads[n++] = r.thread;
  }
  UnlockTimers();
  DWORD owner = (DWORD)g_HookTimers.menuThread;
  bool listed = !owner || owner == self;
  for (int i = 0; i < n && !listed; i++)
    listed = threads[i] == owner;
  if (!listed)
    threads[n++] = owner;
  for (int i = 0; i < n; i++)
    if (!g_HookEnv.ThreadAlive(threads[i]))
      ForgetThread(threads[i]);
}

int CancelHookTimers(DWORD waitMs)
{
  HookTimers& t = g_HookTimers;
  DWORD self = g_HookEnv.ThreadId();
  LockTimers();
  InterlockedExchange(&g_HookTimers.closed, 1);
  UnlockTimers();
  // A request to a thread id that now names another thread would be lost.
  ForgetEndedHookThreads();
  // Ours end here, the others are marked: from now on they only end.
  struct Ask {
    DWORD thread;
    UINT_PTR id;
    int slot;
  } asks[kMaxHookTimers], own[kMaxHookTimers];
  int n = 0, owned = 0;
  LockTimers();
  for (int i = 0; i < kMaxHookTimers; i++) {
    HookTimer& r = t.rows[i];
    if (!r.kind)
      continue;
    if (r.thread == self) {
      own[owned++] = {r.thread, r.id, i};
      ClearRow(i);
    } else {
      r.leaving = 1;
      // One being set or running ends by itself.
      if (r.id && !r.working)
        asks[n++] = {r.thread, r.id, i};
    }
  }
  UnlockTimers();
  for (int i = 0; i < owned; i++) {
    ClearSlot(own[i].slot);
    if (own[i].id)
      g_HookEnv.KillTimer(NULL, own[i].id);
  }
  if ((DWORD)t.menuThread == self) {
    if (t.menuWatch)
      g_HookEnv.UnhookWinEvent(t.menuWatch);
    t.menuWatch = NULL;
    InterlockedExchange(&t.menuThread, 0);
  }
  HookStubs* stubs = t.stubs;
  for (int i = 0; i < n; i++) {
    if (!g_HookEnv.PostThread(asks[i].thread, WM_TIMER, asks[i].id,
                              (LPARAM)HookTimerStub(stubs, asks[i].slot)))
      ForgetThread(asks[i].thread);  // gone: its timers and event hook went with it
  }
  // The rows go last in each procedure, the watch's owner lets go after its
  // hook, and a procedure may still be on its way out.
  DWORD start = g_HookEnv.Tick();
  int left = 0;
  while (CountHookTimers() || t.menuThread || (stubs && CountHookStubCalls(stubs))) {
    if (g_HookEnv.Tick() - start >= waitMs) {
      left = 1;
      break;
    }
    g_HookEnv.Sleep(5);
  }
  if (stubs) {
    SealHookStubs(stubs);
    // Calls counted before the seal are in the library now, and short.
    start = g_HookEnv.Tick();
    while (CountHookStubCalls(stubs) && g_HookEnv.Tick() - start < waitMs)
      g_HookEnv.Sleep(5);
  }
  return !left;
}
