#include "hooklib/stubs.h"
#include "hooklib/fake_env.h"
#include "hooklib/timers.h"
#include <gtest/gtest.h>

namespace {

HookStubs* s_stubs;

struct TimerCall {
  HWND wnd;
  UINT msg;
  UINT_PTR id;
  DWORD time;
  LONG inside;  // calls the stubs counted while this one ran
};
std::vector<TimerCall> s_timerCalls;

void CALLBACK TimerTarget(HWND wnd, UINT msg, UINT_PTR id, DWORD time)
{
  s_timerCalls.push_back({wnd, msg, id, time, CountHookStubCalls(s_stubs)});
}

struct EventCall {
  HWINEVENTHOOK hook;
  DWORD event;
  HWND wnd;
  LONG object, child;
  DWORD thread, time;
  LONG inside;
};
std::vector<EventCall> s_eventCalls;

void CALLBACK EventTarget(HWINEVENTHOOK hook, DWORD event, HWND wnd, LONG object, LONG child,
                          DWORD thread, DWORD time)
{
  s_eventCalls.push_back({hook, event, wnd, object, child, thread, time, CountHookStubCalls(s_stubs)});
}

struct StubFixture {
  FakeHookEnv env;
  StubFixture()
  {
    s_timerCalls.clear();
    s_eventCalls.clear();
    s_stubs = MakeHookStubs(TimerTarget, EventTarget);
  }
};

// The stubs are machine code of their own: every argument, those on the
// stack too, reaches the library's procedure as it was, and the call is
// counted while it lasts.
TEST(HookStubs, PassCallsOnWhileTheLibraryIsMapped)
{
  StubFixture f;
  ASSERT_TRUE(s_stubs);
  const HWND wnd = (HWND)(INT_PTR)0x12345678;
  const UINT_PTR id = (UINT_PTR)-3;
  for (int slot : {0, 17, kHookStubSlots - 1}) {
    SCOPED_TRACE(slot);
    s_timerCalls.clear();
    HookTimerStub(s_stubs, slot)(wnd, WM_TIMER, id - slot, 0xDEADBEEF);
    ASSERT_EQ(1u, s_timerCalls.size());
    const TimerCall& c = s_timerCalls[0];
    EXPECT_EQ(wnd, c.wnd);
    EXPECT_EQ((UINT)WM_TIMER, c.msg);
    EXPECT_EQ(id - slot, c.id);
    EXPECT_EQ(0xDEADBEEFu, c.time);
    EXPECT_EQ(1, c.inside);
    EXPECT_EQ(0, CountHookStubCalls(s_stubs));
  }
  HookEventStub(s_stubs)((HWINEVENTHOOK)(INT_PTR)0x77, EVENT_OBJECT_CREATE, wnd, OBJID_WINDOW, -7,
                         0x1111, 0x2222);
  ASSERT_EQ(1u, s_eventCalls.size());
  const EventCall& e = s_eventCalls[0];
  EXPECT_EQ((HWINEVENTHOOK)(INT_PTR)0x77, e.hook);
  EXPECT_EQ((DWORD)EVENT_OBJECT_CREATE, e.event);
  EXPECT_EQ(wnd, e.wnd);
  EXPECT_EQ(OBJID_WINDOW, e.object);
  EXPECT_EQ(-7, e.child);
  EXPECT_EQ(0x1111u, e.thread);
  EXPECT_EQ(0x2222u, e.time);
  EXPECT_EQ(1, e.inside);
  EXPECT_EQ(0, CountHookStubCalls(s_stubs));
}

// Once the library has left, a timer stub kills the one timer its slot
// stands for, on that timer's thread and once; the event stub removes its
// hook; nothing reaches the library.
TEST(HookStubs, OnceSealedTheyOnlyEndTheirOwnTimerOrHook)
{
  StubFixture f;
  ASSERT_TRUE(s_stubs);
  TIMERPROC stub = HookTimerStub(s_stubs, 3);
  f.env.thread = 2;
  UINT_PTR id = g_HookEnv.SetTimer(NULL, 0, 500, stub);
  UINT_PTR programs = g_HookEnv.SetTimer(NULL, 0, 500, TimerTarget);
  SetHookStubSlot(s_stubs, 3, 2, id);
  f.env.thread = 3;
  ASSERT_EQ(id, g_HookEnv.SetTimer(NULL, 0, 500, TimerTarget)) << "the same id on another thread";
  HWINEVENTHOOK hook = g_HookEnv.SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, NULL,
                                                 HookEventStub(s_stubs), 0, 0, WINEVENT_OUTOFCONTEXT);
  EXPECT_FALSE(AreHookStubsSealed(s_stubs));
  SealHookStubs(s_stubs);
  EXPECT_TRUE(AreHookStubsSealed(s_stubs));

  struct Case {
    const char* what;
    DWORD thread;
    UINT_PTR id;
    bool killed;
  } cases[] = {
      {"on another thread", 3, id, false},
      {"another id", 2, programs, false},
      {"its own timer", 2, id, true},
      {"a late request, the id the program's again", 2, id, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.env.thread = c.thread;
    if (!f.env.Timer(c.id))
      f.env.timers[{c.thread, c.id}] = {500, TimerTarget};
    stub(NULL, WM_TIMER, c.id, 0);
    EXPECT_EQ(c.killed, f.env.Timer(c.id) == nullptr);
  }
  f.env.thread = 3;
  ASSERT_EQ(1, f.env.winEventHooks);
  HookEventStub(s_stubs)(hook, EVENT_OBJECT_CREATE, NULL, OBJID_WINDOW, 0, 0, 0);
  EXPECT_EQ(0, f.env.winEventHooks) << "removed by its own thread";
  EXPECT_TRUE(s_timerCalls.empty());
  EXPECT_TRUE(s_eventCalls.empty());
  EXPECT_EQ(0, CountHookStubCalls(s_stubs));
}

// A procedure still in the library when it begins to leave (on another
// thread, just past its row): the library waits for it to come out.
struct HeldTarget {
  static inline HANDLE inside, release;
  static inline volatile LONG done;
  static void CALLBACK Timer(HWND, UINT, UINT_PTR, DWORD)
  {
    SetEvent(inside);
    WaitForSingleObject(release, 10000);
    Sleep(20);
    InterlockedExchange(&done, 1);
  }
  static DWORD WINAPI Call(void*)
  {
    HookTimerStub(s_stubs, 0)(NULL, WM_TIMER, 1, 0);
    return 0;
  }
  static DWORD WINAPI Release(void*)
  {
    Sleep(100);
    SetEvent(release);
    return 0;
  }
};

TEST(HookStubs, LeavingWaitsForACallStillInTheLibrary)
{
  HookEnv real = g_HookEnv;
  FakeHookEnv env;
  g_HookEnv.Tick = real.Tick;
  g_HookEnv.Sleep = real.Sleep;
  HeldTarget::inside = CreateEventW(NULL, TRUE, FALSE, NULL);
  HeldTarget::release = CreateEventW(NULL, TRUE, FALSE, NULL);
  HeldTarget::done = 0;
  s_stubs = MakeHookStubs(HeldTarget::Timer, EventTarget);
  ASSERT_TRUE(s_stubs);
  g_HookTimers.stubs = s_stubs;
  HANDLE caller = CreateThread(NULL, 0, HeldTarget::Call, NULL, 0, NULL);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(HeldTarget::inside, 5000));
  HANDLE releaser = CreateThread(NULL, 0, HeldTarget::Release, NULL, 0, NULL);
  EXPECT_EQ(1, CancelHookTimers(kHookTimerLeaveMs));
  EXPECT_EQ(1, HeldTarget::done) << "the library left with a procedure inside";
  EXPECT_TRUE(AreHookStubsSealed(s_stubs));
  WaitForSingleObject(caller, 5000);
  WaitForSingleObject(releaser, 5000);
  CloseHandle(caller);
  CloseHandle(releaser);
  CloseHandle(HeldTarget::inside);
  CloseHandle(HeldTarget::release);
}

}  // namespace
