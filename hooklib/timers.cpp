#include "hooklib/timers.h"
#include "hooklib/hookenv.h"

HookTimers g_HookTimers;

static void LockTimers()
{
  AcquireSRWLockExclusive(&g_HookTimers.lock);
}

static void UnlockTimers()
{
  ReleaseSRWLockExclusive(&g_HookTimers.lock);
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

// A watch this load did not set (one an earlier load left on this page)
// is removed, by the thread it calls, which is the one that set it.
static void CALLBACK RunHookEvent(HWINEVENTHOOK hook, DWORD event, HWND wnd, LONG idObject,
                                  LONG idChild, DWORD thread, DWORD time)
{
  if (g_HookTimers.eventProc)
    g_HookTimers.eventProc(hook, event, wnd, idObject, idChild, thread, time);
  else
    g_HookEnv.UnhookWinEvent(hook);
}

// Lets go of the page once: whoever exchanges it out seals it.
static void SealStubs()
{
  HookStubs* s = (HookStubs*)InterlockedExchangePointer((void* volatile*)&g_HookTimers.stubs, NULL);
  if (s)
    SealHookStubs(s);
}

// Takes the process's stub page for InitOnce: a failure leaves the next
// call to try again.
static BOOL CALLBACK TakeStubsOnce(PINIT_ONCE, void*, void**)
{
  HookStubs* s = TakeHookStubs(RunHookTimer, RunHookEvent, &g_HookTimers);
  if (!s)
    return FALSE;
  InterlockedExchangePointer((void* volatile*)&g_HookTimers.stubs, s);
  return TRUE;
}

// The process's stub page, taken at the first need (one thread takes it,
// the others wait for that); null when none can be had or the library is
// leaving.
static HookStubs* Stubs()
{
  HookTimers& t = g_HookTimers;
  if (t.closed || !InitOnceExecuteOnce(&t.takeOnce, TakeStubsOnce, NULL, NULL))
    return NULL;
  // The library began to leave meanwhile and may have found no page to
  // seal: the page must not stay ours.
  if (t.closed) {
    SealStubs();
    return NULL;
  }
  return t.stubs;
}

// Under the lock: the row and its slot are free again.
static void ClearRow(int slot)
{
  g_HookTimers.rows[slot] = HookTimer();
  if (HookStubs* s = g_HookTimers.stubs)
    ReleaseHookStubSlot(s, slot);
}

// A free row, whose slot no timer an earlier load left holds, for a timer
// about to be set; -1 when there is none.
static int ReserveRow(HookStubs* stubs, const HookTimer& row)
{
  int slot = -1;
  LockTimers();
  for (int i = 0; i < kMaxHookTimers && slot < 0 && !g_HookTimers.closed; i++)
    if (!g_HookTimers.rows[i].kind && !HookStubSlotThread(stubs, i)) {
      g_HookTimers.rows[i] = row;
      ClaimHookStubSlot(stubs, i);
      slot = i;
    }
  UnlockTimers();
  return slot;
}

UINT_PTR SetHookTimer(int kind, UINT ms, TIMERPROC proc, HookSequences* sequences, LONG serial)
{
  HookStubs* stubs = Stubs();
  if (!stubs)
    return 0;
  DWORD thread = g_HookEnv.ThreadId();
  HookTimer row = {kind, thread, 0, proc, serial, sequences, 0};
  int slot = ReserveRow(stubs, row);
  if (slot < 0) {
    // Threads that ended leave their rows and slots behind.
    ForgetEndedHookThreads();
    slot = ReserveRow(stubs, row);
  }
  // A timer we could not keep might outlive the library.
  if (slot < 0)
    return 0;
  UINT_PTR id = g_HookEnv.SetTimer(NULL, 0, ms, HookTimerStub(stubs, slot));
  LockTimers();
  if (id) {
    g_HookTimers.rows[slot].id = id;
    SetHookStubSlot(stubs, slot, thread, id);
  } else {
    ClearRow(slot);
  }
  UnlockTimers();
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
  LockTimers();
  for (int i = 0; i < kMaxHookTimers; i++) {
    HookTimer& r = g_HookTimers.rows[i];
    if (r.kind && r.thread == thread && r.id == id) {
      found = r;
      ClearRow(i);
      break;
    }
  }
  UnlockTimers();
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

HWINEVENTHOOK SetHookWinEvent(DWORD eventMin, DWORD eventMax, WINEVENTPROC proc)
{
  HookStubs* stubs = Stubs();
  if (!stubs)
    return NULL;
  g_HookTimers.eventProc = proc;
  return g_HookEnv.SetWinEventHook(eventMin, eventMax, NULL, HookEventStub(stubs), 0, 0,
                                   WINEVENT_OUTOFCONTEXT);
}

// Forgets what a thread that has ended left: its rows, the slots an
// earlier load left it, and the watch when it owned it (taken over for the
// moment, so that no new owner's watch is touched).
static void ForgetThread(DWORD thread)
{
  HookTimers& t = g_HookTimers;
  LockTimers();
  for (int i = 0; i < kMaxHookTimers; i++) {
    if (t.rows[i].kind ? t.rows[i].thread == thread
                       : t.stubs && HookStubSlotThread(t.stubs, i) == thread)
      ClearRow(i);
  }
  UnlockTimers();
  LONG self = (LONG)g_HookEnv.ThreadId();
  if (InterlockedCompareExchange(&t.menuThread, self, (LONG)thread) == (LONG)thread) {
    t.menuWatch = NULL;
    InterlockedExchange(&t.menuThread, 0);
  }
}

// Adds thread to the list unless it is there already, or is none or self.
static void ListThread(DWORD thread, DWORD self, DWORD* threads, int* n)
{
  if (!thread || thread == self)
    return;
  for (int i = 0; i < *n; i++)
    if (threads[i] == thread)
      return;
  threads[(*n)++] = thread;
}

void ForgetEndedHookThreads()
{
  HookTimers& t = g_HookTimers;
  DWORD self = g_HookEnv.ThreadId();
  DWORD threads[kMaxHookTimers + 1];
  int n = 0;
  LockTimers();
  for (int i = 0; i < kMaxHookTimers; i++)
    ListThread(t.rows[i].kind ? t.rows[i].thread : t.stubs ? HookStubSlotThread(t.stubs, i) : 0,
               self, threads, &n);
  UnlockTimers();
  ListThread((DWORD)t.menuThread, self, threads, &n);
  for (int i = 0; i < n; i++)
    if (!g_HookEnv.ThreadAlive(threads[i]))
      ForgetThread(threads[i]);
}

int CancelHookTimers()
{
  HookTimers& t = g_HookTimers;
  DWORD self = g_HookEnv.ThreadId();
  LockTimers();
  InterlockedExchange(&t.closed, 1);
  UnlockTimers();
  // From here on no stub calls in: a timer of another thread that comes due
  // while the library leaves only ends itself. The page stays ours until
  // the rows are cleared.
  if (HookStubs* s = t.stubs)
    MuteHookStubs(s);
  // A request to a thread id that now names another thread would be lost.
  ForgetEndedHookThreads();
  // Ours end here; the others are asked to, and are left to the page.
  struct Ask {
    DWORD thread;
    UINT_PTR id;
    int slot;
  } asks[kMaxHookTimers];
  UINT_PTR own[kMaxHookTimers];
  int n = 0, owned = 0, others = 0;
  HookStubs* stubs = t.stubs;
  LockTimers();
  for (int i = 0; i < kMaxHookTimers; i++) {
    HookTimer& r = t.rows[i];
    if (!r.kind)
      continue;
    if (r.thread == self) {
      if (r.id)
        own[owned++] = r.id;
      ClearRow(i);
    } else {
      others++;
      // One being set comes due by itself.
      if (r.id && stubs)
        asks[n++] = {r.thread, r.id, i};
    }
  }
  UnlockTimers();
  for (int i = 0; i < owned; i++)
    g_HookEnv.KillTimer(NULL, own[i]);
  if ((DWORD)t.menuThread == self) {
    if (t.menuWatch)
      g_HookEnv.UnhookWinEvent(t.menuWatch);
    t.menuWatch = NULL;
    InterlockedExchange(&t.menuThread, 0);
  }
  for (int i = 0; i < n; i++) {
    if (!g_HookEnv.PostThread(asks[i].thread, WM_TIMER, asks[i].id,
                              (LPARAM)HookTimerStub(stubs, asks[i].slot)))
      ForgetThread(asks[i].thread);  // gone: its timers and event hook went with it
  }
  // Another thread's watch goes at its next event.
  bool watched = t.menuThread != 0;
  SealStubs();
  return !others && !watched;
}
