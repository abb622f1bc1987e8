#include "hooklib/timers.h"
#include "hooklib/fake_env.h"
#include <gtest/gtest.h>

namespace {

void CALLBACK NoteFired(HWND, UINT, UINT_PTR, DWORD) {}

// A timer the list cannot hold is not left running: nobody could end it
// when the library leaves.
TEST(HookTimerList, ATimerBeyondTheListIsNotLeftRunning)
{
  FakeHookEnv env;
  for (int i = 0; i < kMaxHookTimers; i++)
    ASSERT_NE(0u, SetHookTimer(HOOKTIMER_REPLAY, 500, NoteFired, nullptr, i));
  EXPECT_EQ(0u, SetHookTimer(HOOKTIMER_MENU, 500, NoteFired, nullptr, 0));
  EXPECT_EQ((size_t)kMaxHookTimers, env.timers.size());
  EXPECT_EQ(kMaxHookTimers, CountHookTimers());
  EXPECT_EQ(1, CancelHookTimers());
  EXPECT_TRUE(env.timers.empty());
}

// Each thread numbers its own timers: the list tells them apart by thread,
// and a thread ends only its own.
TEST(HookTimerList, TimersAreKeptAndEndedPerThread)
{
  FakeHookEnv env;
  env.thread = 1;
  UINT_PTR a = SetHookTimer(HOOKTIMER_REPLAY, 500, NoteFired, nullptr, 7);
  env.thread = 2;
  UINT_PTR b = SetHookTimer(HOOKTIMER_REPLAY, 500, NoteFired, nullptr, 8);
  ASSERT_EQ(a, b) << "the fixture needs the same id on both threads";
  EXPECT_EQ(b, FindHookTimer(HOOKTIMER_REPLAY, 2));
  EXPECT_EQ(0u, FindHookTimer(HOOKTIMER_MENU, 2));
  HookTimer ended = EndHookTimer(b);
  EXPECT_EQ(HOOKTIMER_REPLAY, ended.kind);
  EXPECT_EQ(8, ended.serial);
  EXPECT_EQ(0, EndHookTimer(b).kind) << "ended once";
  EXPECT_EQ(a, FindHookTimer(HOOKTIMER_REPLAY, 1));
  EXPECT_TRUE(env.timers.count({1, a}));
  EXPECT_EQ(1, CountHookTimers());
}

// Two threads of a program need the stub page at once: the second waits
// while the first takes it, without using the processor meanwhile (a spin
// would take a core from the program for as long as the take lasts), and
// the page is taken once.
struct HeldPageTake {
  static inline HANDLE inside, release;
  static inline volatile LONG takes;
  static void* Recorded()
  {
    InterlockedIncrement(&takes);
    SetEvent(inside);
    WaitForSingleObject(release, 10000);
    return nullptr;
  }
  static HWINEVENTHOOK WINAPI SetWatch(DWORD, DWORD, HMODULE, WINEVENTPROC, DWORD, DWORD, DWORD)
  {
    return (HWINEVENTHOOK)(INT_PTR)0x7711;
  }
  static DWORD WINAPI Watch(void*)
  {
    return SetHookWinEvent(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr) != NULL;
  }
};

TEST(HookTimerList, AThreadWaitingForThePageUsesNoProcessor)
{
  FakeHookEnv env;
  HeldPageTake::inside = CreateEventW(NULL, TRUE, FALSE, NULL);
  HeldPageTake::release = CreateEventW(NULL, TRUE, FALSE, NULL);
  HeldPageTake::takes = 0;
  g_HookEnv.RecordedStubPage = HeldPageTake::Recorded;
  g_HookEnv.SetWinEventHook = HeldPageTake::SetWatch;
  HANDLE first = CreateThread(NULL, 0, HeldPageTake::Watch, NULL, 0, NULL);
  ASSERT_TRUE(first);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(HeldPageTake::inside, 10000));
  HANDLE second = CreateThread(NULL, 0, HeldPageTake::Watch, NULL, 0, NULL);
  ASSERT_TRUE(second);
  Sleep(300);
  FILETIME created, exited, kernel, user;
  ASSERT_TRUE(GetThreadTimes(second, &created, &exited, &kernel, &user));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(second, 0)) << "it waits for the page";
  SetEvent(HeldPageTake::release);
  DWORD code = 0;
  for (HANDLE h : {first, second}) {
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 10000));
    EXPECT_TRUE(GetExitCodeThread(h, &code) && code == 1) << "both have their watch";
    CloseHandle(h);
  }
  ULONGLONG used = (((ULONGLONG)kernel.dwHighDateTime << 32 | kernel.dwLowDateTime) +
                    ((ULONGLONG)user.dwHighDateTime << 32 | user.dwLowDateTime)) / 10000;
  EXPECT_LT(used, 30u) << "ms of processor time the waiting thread used in 300 ms";
  EXPECT_EQ(1, HeldPageTake::takes) << "the page was taken once";
  EXPECT_EQ(1, env.stubPageRecords);
  CloseHandle(HeldPageTake::inside);
  CloseHandle(HeldPageTake::release);
}

std::vector<UINT_PTR> s_fired;
void CALLBACK NoteFiredId(HWND, UINT, UINT_PTR id, DWORD) { s_fired.push_back(id); }

// The library is leaving on thread 1 when thread 2's timer comes due, before
// the request to end it is even posted: the page is already sealed, so the
// timer only ends itself and nothing of the leaving library runs.
TEST(HookTimerList, ATimerDueWhileTheLibraryLeavesCallsNothingOfIt)
{
  FakeHookEnv env;
  s_fired.clear();
  env.thread = 2;
  UINT_PTR id = SetHookTimer(HOOKTIMER_REPLAY, 500, NoteFiredId, nullptr, 0);
  ASSERT_TRUE(id);
  int pins = 0;
  env.whilePostingTo = [&](DWORD to) {
    DWORD was = env.thread;
    env.thread = to;
    pins = env.pins;
    env.FireTimer(id);
    pins = env.pins - pins;
    env.thread = was;
  };
  env.thread = 1;
  EXPECT_EQ(0, CancelHookTimers());
  EXPECT_EQ((std::vector<DWORD>{2}), env.threadPostLog);
  EXPECT_TRUE(s_fired.empty()) << "the library's procedure ran while it was leaving";
  EXPECT_EQ(0, pins) << "the library was held while it was leaving";
  env.thread = 2;
  EXPECT_FALSE(env.Timer(id)) << "the timer ended itself";
  // The request that follows finds its timer gone and kills nothing.
  env.timers[{2, id}] = {1000, NoteFiredId};
  env.RunThreadLoop(2);
  EXPECT_TRUE(env.Timer(id));
}

// The library leaves a program whose thread 2 does not get round to its
// timer in time, and is loaded again. The new load takes the same stub
// page, sets its timers beside the one left, which ends itself when it
// comes due without calling the new load; the watch the earlier load left
// is removed at its next event; the slot of a thread that ended is free
// again.
TEST(HookTimerList, ALoadAfterAnotherSharesItsPageAndKeepsClearOfWhatItLeft)
{
  FakeHookEnv env;
  s_fired.clear();
  env.thread = 2;
  UINT_PTR left = SetHookTimer(HOOKTIMER_REPLAY, 500, NoteFiredId, nullptr, 0);
  HWINEVENTHOOK watch = SetHookWinEvent(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr);
  env.thread = 3;
  ASSERT_TRUE(SetHookTimer(HOOKTIMER_REPLAY, 500, NoteFiredId, nullptr, 0));
  HookStubs* page = g_HookTimers.stubs;
  ASSERT_TRUE(page);
  ASSERT_TRUE(left);
  ASSERT_TRUE(watch);
  env.thread = 1;
  EXPECT_EQ(0, CancelHookTimers()) << "other threads' timers left to the page";
  env.goneThreads.insert(3);  // thread 3 ends, its timer with it
  env.timers.erase({3, 1});

  g_HookTimers = HookTimers();  // the library loaded again
  std::vector<UINT_PTR> mine;
  for (UINT_PTR id = 1; id;) {
    id = SetHookTimer(HOOKTIMER_REPLAY, 500, NoteFiredId, nullptr, 0);
    if (id)
      mine.push_back(id);
  }
  EXPECT_EQ(page, g_HookTimers.stubs) << "one page per process";
  EXPECT_EQ((size_t)kMaxHookTimers - 1, mine.size()) << "all slots but the one thread 2 holds";

  // Thread 2 reads the request of the load that left: its timer ends, no
  // procedure of either load runs. The watch goes at its next event.
  env.RunThreadLoop(2);
  env.thread = 2;
  EXPECT_FALSE(env.Timer(left));
  EXPECT_TRUE(s_fired.empty());
  ASSERT_EQ(1, env.winEventHooks);
  env.winEventProc(watch, EVENT_OBJECT_CREATE, NULL, OBJID_WINDOW, 0, 2, 0);
  EXPECT_EQ(0, env.winEventHooks);
  // Its slot is free again for the new load.
  env.thread = 1;
  EXPECT_NE(0u, SetHookTimer(HOOKTIMER_REPLAY, 500, NoteFiredId, nullptr, 0));
  EXPECT_EQ(kMaxHookTimers, CountHookTimers());
  env.FireTimer(mine[0]);
  EXPECT_EQ((std::vector<UINT_PTR>{mine[0]}), s_fired) << "the new load's own timers call it";
}

}  // namespace
