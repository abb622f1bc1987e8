// The library's thread timers in this process (the replay of a held-back
// click, the end of the popup-menu watch) and its menu watch. A thread timer
// or an out-of-context event hook can be ended only by the thread that made
// it and means nothing in another process, so they are kept here, per
// process, not in the shared record: every one, with its thread, so that
// none is left behind when the library leaves the process.
#pragma once
#include "hooklib/vnhook.h"

enum : int {
  HOOKTIMER_REPLAY = 1,  // replays a held-back click
  HOOKTIMER_MENU = 2,    // ends the menu watch
};
const int kMaxHookTimers = 32;
// How long the library, leaving the process, waits for other threads to end
// their timers: the menu watch's 500 ms and a margin.
const DWORD kHookTimerLeaveMs = 1000;

struct HookTimer {
  int kind;               // 0 = free row
  DWORD thread;
  UINT_PTR id;
  TIMERPROC proc;
  LONG serial;            // replay: the record's replaySerial when it was set
  SharedHookData* data;   // replay: the record it was set for
  LONG leaving;           // the library is leaving: end it, do nothing else
};

struct HookTimers {
  volatile LONG busy;     // guards the rows; held for a few instructions only
  HookTimer rows[kMaxHookTimers];
  HWINEVENTHOOK menuWatch;  // closes the next popup menu; NULL = none
  // The one thread that owns the menu watch and its timer, 0 = none; taken
  // and given back with an interlocked exchange. Only that thread touches
  // menuWatch.
  volatile LONG menuThread;
};
extern HookTimers g_HookTimers;

// A thread timer of this thread, kept in the list; its id, or 0 when it could
// not be set or kept (then none runs).
UINT_PTR SetHookTimer(int kind, UINT ms, TIMERPROC proc, SharedHookData* data, LONG serial);
// Takes this thread's timer id out of the list and kills it. The row it had;
// kind 0 when the list does not hold it (a request that came after the
// timer ended: nothing is killed, the id may be someone else's by now).
HookTimer EndHookTimer(UINT_PTR id);
// Ends this thread's timers of kind.
void EndHookTimersOfKind(int kind);
// This thread's newest timer of kind; 0 when none.
UINT_PTR FindHookTimer(int kind, DWORD thread);
// Timers of any thread still in the list.
int CountHookTimers();

// Before the library leaves the process: this thread's timers end here;
// every other thread's timer is asked to end on its own thread (a WM_TIMER
// posted to that thread, whose message loop then runs the timer's procedure
// at once; the timer comes due by itself anyway), and the wait for them ends
// after waitMs. A thread that has ended took its timers along. The menu
// watch ends with its timer. 1 when none is left.
int CancelHookTimers(DWORD waitMs);
