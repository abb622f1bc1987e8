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
  EXPECT_EQ(1, CancelHookTimers(kHookTimerLeaveMs));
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

}  // namespace
