// The library's thread timers in this process (the replay of a held-back
// click, the end of the popup-menu watch) and its menu watch. A thread timer
// or an out-of-context event hook can be ended only by the thread that made
// it and means nothing in another process, so they are kept here, per
// process, not in the shared record: every one, with its thread, so that
// none is left behind when the library leaves the process. The system calls
// them through stubs outside the library's image (stubs.h).
#pragma once
#include "hooklib/vnhook.h"
#include "hooklib/stubs.h"

enum : int {
  HOOKTIMER_REPLAY = 1,  // replays a held-back click
  HOOKTIMER_MENU = 2,    // ends the menu watch
};
const int kMaxHookTimers = kHookStubSlots;

struct HookTimer {
  int kind;               // 0 = free row
  DWORD thread;
  UINT_PTR id;            // 0 while it is being set
  TIMERPROC proc;
  LONG serial;            // replay: the sequences' replaySerial when it was set
  HookSequences* sequences;  // replay: the sequences it was set for
  LONG working;           // its procedure runs: the row goes when that ends
};

struct HookTimers {
  SRWLOCK lock;           // guards the rows; held for a few instructions only
  HookTimer rows[kMaxHookTimers];  // row i is called through stub slot i
  HWINEVENTHOOK menuWatch;  // closes the next popup menu; NULL = none
  // The one thread that owns the menu watch and its timer, 0 = none; taken
  // and given back with an interlocked exchange. Only that thread touches
  // menuWatch.
  volatile LONG menuThread;
  // The process's stub page, taken at the first timer or watch; let go
  // (sealed) once, by whoever exchanges it out when the library leaves.
  HookStubs* volatile stubs;
  INIT_ONCE takeOnce;         // the page is taken once, the other threads wait
  WINEVENTPROC eventProc;     // the watch's procedure, called through its stub
  volatile LONG closed;       // the library is leaving: no new timer or watch
};
extern HookTimers g_HookTimers;

// A thread timer of this thread, kept in the list; its id, or 0 when it could
// not be set or kept (then none runs), or the library is leaving.
UINT_PTR SetHookTimer(int kind, UINT ms, TIMERPROC proc, HookSequences* sequences, LONG serial);
// A timer's procedure starts with this: the row of this thread's id, its
// timer killed; the row stays until the procedure ends it with
// EndHookTimer. Kind 0 when the list does not hold it (a request that came
// after the timer ended).
HookTimer BeginHookTimerWork(UINT_PTR id);
// Takes this thread's timer id out of the list and kills it. The row it had;
// kind 0 when the list does not hold it (a request that came after the
// timer ended: nothing is killed, the id may be someone else's by now).
HookTimer EndHookTimer(UINT_PTR id);
// Ends this thread's timers of kind, but for one whose procedure is running.
void EndHookTimersOfKind(int kind);
// The menu watch's out-of-context event hook for this thread, called
// through the event stub; NULL when it cannot be set.
HWINEVENTHOOK SetHookWinEvent(DWORD eventMin, DWORD eventMax, WINEVENTPROC proc);

// Rows and the menu watch of threads of this process that have ended (they
// took their timers and event hooks along) are forgotten, and so are stub
// slots an earlier load left to such threads.
void ForgetEndedHookThreads();

// Before the library leaves the process, under the loader lock: waits for
// nothing. This thread's timers and watch end here; every other thread's
// timer is asked to end on its own thread (a WM_TIMER posted to that
// thread, which its message loop hands to the timer's stub), and the stub
// page is sealed: what is left, the asked timers and other threads' watch,
// ends itself through the page whenever it comes due. 1 when nothing was
// left to the page.
int CancelHookTimers();
