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

UINT_PTR SetHookTimer(int kind, UINT ms, TIMERPROC proc, SharedHookData* data, LONG serial)
{
  UINT_PTR id = g_HookEnv.SetTimer(NULL, 0, ms, proc);
  if (!id)
    return 0;
  DWORD thread = g_HookEnv.ThreadId();
  bool kept = false;
  LockTimers();
  for (HookTimer& r : g_HookTimers.rows)
    if (!r.kind) {
      r = HookTimer{kind, thread, id, proc, serial, data, 0};
      kept = true;
      break;
    }
  UnlockTimers();
  // A timer we could not keep might outlive the library.
  if (!kept) {
    g_HookEnv.KillTimer(NULL, id);
    return 0;
  }
  return id;
}

HookTimer EndHookTimer(UINT_PTR id)
{
  DWORD thread = g_HookEnv.ThreadId();
  HookTimer found = {};
  LockTimers();
  for (HookTimer& r : g_HookTimers.rows)
    if (r.kind && r.thread == thread && r.id == id) {
      found = r;
      r = HookTimer();
      break;
    }
  UnlockTimers();
  if (found.kind)
    g_HookEnv.KillTimer(NULL, id);
  return found;
}

void EndHookTimersOfKind(int kind)
{
  DWORD thread = g_HookEnv.ThreadId();
  for (;;) {
    UINT_PTR id = FindHookTimer(kind, thread);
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
    if (r.kind == kind && r.thread == thread)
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

int CancelHookTimers(DWORD waitMs)
{
  DWORD self = g_HookEnv.ThreadId();
  // Ours end here, the others are marked: from now on they only end.
  HookTimer asks[kMaxHookTimers];
  int n = 0;
  HookTimer own[kMaxHookTimers];
  int owned = 0;
  LockTimers();
  for (HookTimer& r : g_HookTimers.rows) {
    if (!r.kind)
      continue;
    if (r.thread == self) {
      own[owned++] = r;
      r = HookTimer();
    } else {
      r.leaving = 1;
      asks[n++] = r;
    }
  }
  UnlockTimers();
  for (int i = 0; i < owned; i++)
    g_HookEnv.KillTimer(NULL, own[i].id);
  if ((DWORD)g_HookTimers.menuThread == self) {
    if (g_HookTimers.menuWatch)
      g_HookEnv.UnhookWinEvent(g_HookTimers.menuWatch);
    g_HookTimers.menuWatch = NULL;
    InterlockedExchange(&g_HookTimers.menuThread, 0);
  }
  for (int i = 0; i < n; i++) {
    if (g_HookEnv.PostThread(asks[i].thread, WM_TIMER, asks[i].id, (LPARAM)asks[i].proc))
      continue;
    // No such thread any more: its timers and its event hook went with it.
    LockTimers();
    for (HookTimer& r : g_HookTimers.rows)
      if (r.kind && r.thread == asks[i].thread && r.id == asks[i].id)
        r = HookTimer();
    UnlockTimers();
    if ((DWORD)g_HookTimers.menuThread == asks[i].thread) {
      g_HookTimers.menuWatch = NULL;
      InterlockedExchange(&g_HookTimers.menuThread, 0);
    }
  }
  DWORD start = g_HookEnv.Tick();
  while (CountHookTimers()) {
    if (g_HookEnv.Tick() - start >= waitMs)
      return 0;
    g_HookEnv.Sleep(5);
  }
  return 1;
}
