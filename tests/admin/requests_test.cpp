// The helper's request service: what it accepts from the ring (any process
// that maps the hook library can write there), the hooks it installs and
// removes, the priority class, and the window operations.
#include "admin/requests.h"

#include <functional>

#include <gtest/gtest.h>

#include "admin/state.h"
#include "admin_fixture.h"
#include "common/closewatch.h"
#include "support/child_process.h"

namespace {

using namespace admintest;

// kSelf is the process id passed to the checks as the helper's own, and kSession is its session;
// every window target is measured against these two.
const DWORD kSelf = 100, kSession = 1;

// Builds a target that passes every window check by default: a window, top level, of process 200,
// with a known session equal to kSession. The table's "child window" row shows that 0 in the
// second field makes it not top level; the "session unknown" row shows that 0 in the fourth makes
// the session unknown.
RequestTarget Top(DWORD pid = 200, DWORD session = kSession) { return {1, 1, pid, 1, session}; }

// Each row gives a request kind, its two arguments and the described target, with the verdict
// CheckAdminRequest must return. The hook switch passes only 0 and 1. The priority passes only the
// five named classes, each alone, so realtime fails even combined with high. The window operation
// passes only 0 through 9.
TEST(AdminRequestCheck, OnlyKnownRequestsWithSoundArguments) {
  struct Case {
    const char* Name;
    int Kind;
    INT_PTR A, B;
    RequestTarget Target;
    RequestVerdict Want;
  } cases[] = {
      {"mouse hook on", 1, 1, 0, {}, REQUEST_OK},
      {"mouse hook off", 1, 0, 0, {}, REQUEST_OK},
      {"keyboard hook on", 2, 1, 0, {}, REQUEST_OK},
      {"hook switch 2", 2, 2, 0, {}, REQUEST_BAD_ARGUMENT},
      {"hook switch -1", 1, -1, 0, {}, REQUEST_BAD_ARGUMENT},
      {"high priority", 3, HIGH_PRIORITY_CLASS, 0, {}, REQUEST_OK},
      {"idle priority", 3, IDLE_PRIORITY_CLASS, 0, {}, REQUEST_OK},
      {"below normal", 3, BELOW_NORMAL_PRIORITY_CLASS, 0, {}, REQUEST_OK},
      {"above normal", 3, ABOVE_NORMAL_PRIORITY_CLASS, 0, {}, REQUEST_OK},
      {"normal", 3, NORMAL_PRIORITY_CLASS, 0, {}, REQUEST_OK},
      {"realtime", 3, REALTIME_PRIORITY_CLASS, 0, {}, REQUEST_BAD_PRIORITY},
      {"high with realtime", 3, HIGH_PRIORITY_CLASS | REALTIME_PRIORITY_CLASS, 0, {}, REQUEST_BAD_PRIORITY},
      {"no class", 3, 0, 0, {}, REQUEST_BAD_PRIORITY},
      {"made-up class", 3, 0x12345, 0, {}, REQUEST_BAD_PRIORITY},
      {"window op 0", 4, 0x1234, 0, Top(), REQUEST_OK},
      {"window op 9", 4, 0x1234, 9, Top(), REQUEST_OK},
      {"window op 10", 4, 0x1234, 10, Top(), REQUEST_BAD_ARGUMENT},
      {"window op -1", 4, 0x1234, -1, Top(), REQUEST_BAD_ARGUMENT},
      {"no window", 4, 0x1234, 1, {}, REQUEST_NOT_A_WINDOW},
      {"child window", 4, 0x1234, 1, {1, 0, 200, 1, kSession}, REQUEST_NOT_TOP_LEVEL},
      {"the helper's own window", 4, 0x1234, 2, Top(kSelf), REQUEST_OWN_PROCESS},
      {"another session", 4, 0x1234, 2, Top(200, 0), REQUEST_OTHER_SESSION},
      {"session unknown", 4, 0x1234, 2, {1, 1, 200, 0, kSession}, REQUEST_OTHER_SESSION},
      {"empty slot", 0, 0, 0, {}, REQUEST_UNKNOWN_KIND},
      {"kind 5", 5, 1, 0, {}, REQUEST_UNKNOWN_KIND},
      {"negative kind", -4, 1, 0, Top(), REQUEST_UNKNOWN_KIND},
  };
  // The hook and priority rows pass an empty target and still get REQUEST_OK, so only window
  // requests depend on the target.
  for (const Case& c : cases)
    EXPECT_EQ(c.Want, CheckAdminRequest(c.Kind, c.A, c.B, &c.Target, kSelf, kSession)) << c.Name;
  // A null target gets the same verdict as a target that is not a window.
  EXPECT_EQ(REQUEST_NOT_A_WINDOW, CheckAdminRequest(4, 0x1234, 1, nullptr, kSelf, kSession));
}

// Checks DescribeRequestTarget on real windows of this process. A child window and a message-only
// window are not top level, and a destroyed handle or null is not a window at all.
TEST(AdminRequestCheck, DescribesRealWindows) {
  RecordingWindow top;
  HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 5, 5, top.Handle, nullptr, nullptr, nullptr);
  HWND messageOnly = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 5, 5, HWND_MESSAGE, nullptr, nullptr, nullptr);
  DWORD session = 0;
  // The described session must match this process's own session.
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
  RequestTarget t;
  DescribeRequestTarget(top.Handle, &t);
  EXPECT_TRUE(t.IsWindow);
  EXPECT_TRUE(t.TopLevel);
  EXPECT_EQ(GetCurrentProcessId(), t.ProcessId);
  EXPECT_TRUE(t.SessionKnown);
  EXPECT_EQ(session, t.SessionId);
  DescribeRequestTarget(child, &t);
  EXPECT_TRUE(t.IsWindow);
  EXPECT_FALSE(t.TopLevel);
  DescribeRequestTarget(messageOnly, &t);
  EXPECT_FALSE(t.TopLevel);
  DestroyWindow(messageOnly);
  // The handle is checked after DestroyWindow, so it no longer names a window.
  DescribeRequestTarget(messageOnly, &t);
  EXPECT_FALSE(t.IsWindow);
  DescribeRequestTarget(nullptr, &t);
  EXPECT_FALSE(t.IsWindow);
}

// Points g_Admin at two recording windows of this process. admin_ serves as the helper's window.
// launcher_, of the launcher's class and with this process's id, serves as the launcher the helper
// started, so messages to it are delivered. TearDown restores the saved state.
class AdminService : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_Admin;
    g_Admin.AdminWnd = admin_.Handle;
    g_Admin.LauncherWnd = launcher_.Handle;
    g_Admin.LauncherPid = GetCurrentProcessId();
  }
  void TearDown() override {
    // Ends any process watch left by close-and-end requests, and resets the priority that the
    // priority test changes for this whole process.
    StopProcessEndWatch();
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    g_Admin = saved_;
  }
  // Calls the timer procedure as a WM_TIMER would, then pumps so that messages posted during the
  // tick reach the recording windows.
  void Tick() {
    AdminRequestTimerProc(admin_.Handle, WM_TIMER, kRequestTimerId, 0);
    PumpMessages();
  }
  AdminState saved_;
  RecordingWindow admin_;
  RecordingWindow launcher_{L"VantrelWndClass"};
  // platform_.Now is the clock the removal retries advance: five failed removals move it by 50 ms.
  FakePlatform platform_;
};

// Both hook requests are served in one tick, each as a removal followed by an install, and both
// installs target the admin window.
TEST_F(AdminService, HookRequestsInstallOwnHooksWithTheAdminWindowAsTarget) {
  FakeHookLibrary lib;
  lib.Queue(1, 1);
  lib.Queue(2, 1);
  Tick();
  // A handle left in the library by another process is removed first, so
  // that installing cannot be a no-op reporting success.
  EXPECT_EQ("mouse 2, mouse 1, keyboard 2, keyboard 1", lib.Joined());
  EXPECT_EQ((std::vector<HWND>{admin_.Handle, admin_.Handle}), lib.Targets);
  EXPECT_EQ(std::vector<BOOL>{TRUE}, lib.LowLevel);
  EXPECT_TRUE(g_Admin.MouseHookOwned);
  EXPECT_TRUE(g_Admin.KeyboardHookOwned);
  EXPECT_EQ(0, launcher_.Count(WMA_ADMINERROR));

  // Ours already: installing again asks the library only.
  lib.Calls.clear();
  lib.Queue(1, 1);
  lib.Queue(1, 0);
  lib.Queue(2, 0);
  Tick();
  EXPECT_EQ("mouse 1, mouse 2, keyboard 2", lib.Joined());
  EXPECT_FALSE(g_Admin.MouseHookOwned);
  EXPECT_FALSE(g_Admin.KeyboardHookOwned);

  // What we did not install is never removed here.
  lib.Calls.clear();
  lib.Queue(1, 0);
  lib.Queue(2, 0);
  Tick();
  EXPECT_EQ("", lib.Joined());
}

// Any failure sends exactly one WMA_ADMINERROR to the launcher, with wParam 3 and lParam 0, and
// leaves no hook owned. In the third row, the failed removal stops the request before any install.
TEST_F(AdminService, AFailedInstallIsReportedToTheLauncher) {
  struct Case {
    const char* Name;
    int Kind;
    int InstallFailures, RemoveFailures;
    const char* WantCalls;
  } cases[] = {
      {"mouse hook refused", 1, 1, 0, "mouse 2, mouse 1"},
      {"keyboard hook refused", 2, 1, 0, "keyboard 2, keyboard 1"},
      {"another process's hook stays", 1, 0, 1, "mouse 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeHookLibrary lib;
    lib.InstallFailures = c.InstallFailures;
    lib.RemoveFailures = c.RemoveFailures;
    launcher_.Messages.clear();
    lib.Queue(c.Kind, 1);
    Tick();
    EXPECT_EQ(c.WantCalls, lib.Joined());
    ASSERT_EQ(1, launcher_.Count(WMA_ADMINERROR));
    EXPECT_EQ(3u, launcher_.Messages[0].W);
    EXPECT_EQ(0, launcher_.Messages[0].L);
    EXPECT_FALSE(g_Admin.MouseHookOwned || g_Admin.KeyboardHookOwned);
  }
}

// With 5 failures, six attempts 10 ms apart take 50 ms and succeed. With -1 the removal never
// succeeds: it gives up after 3000 ms, allowing 20 ms of slack, and the hook stays owned.
TEST_F(AdminService, RemovalIsRetriedFor3SecondsThenLeft) {
  FakeHookLibrary lib;
  g_Admin.MouseHookOwned = 1;
  lib.RemoveFailures = 5;
  DWORD start = platform_.Now;
  EXPECT_TRUE(SetAdminMouseHook(FALSE));
  EXPECT_EQ(50u, platform_.Now - start) << "every 10 ms";
  EXPECT_FALSE(g_Admin.MouseHookOwned);
  g_Admin.MouseHookOwned = 1;
  lib.RemoveFailures = -1;
  start = platform_.Now;
  EXPECT_FALSE(SetAdminMouseHook(FALSE));
  EXPECT_GE(platform_.Now - start, 3000u);
  EXPECT_LE(platform_.Now - start, 3020u);
  EXPECT_TRUE(g_Admin.MouseHookOwned) << "still ours, still installed";
  EXPECT_EQ(0, launcher_.Count(WMA_ADMINERROR)) << "a removal that fails is not reported";
}

// A refused class leaves the previous class in place, so high survives the realtime and made-up
// requests.
TEST_F(AdminService, PriorityRequestsSetTheHelpersClassButNeverRealtime) {
  FakeHookLibrary lib;
  lib.Queue(3, HIGH_PRIORITY_CLASS);
  Tick();
  EXPECT_EQ((DWORD)HIGH_PRIORITY_CLASS, GetPriorityClass(GetCurrentProcess()));
  lib.Queue(3, REALTIME_PRIORITY_CLASS);
  lib.Queue(3, 0x12345);
  Tick();
  EXPECT_EQ((DWORD)HIGH_PRIORITY_CLASS, GetPriorityClass(GetCurrentProcess()));
  lib.Queue(3, BELOW_NORMAL_PRIORITY_CLASS);
  Tick();
  EXPECT_EQ((DWORD)BELOW_NORMAL_PRIORITY_CLASS, GetPriorityClass(GetCurrentProcess()));
}

// Six requests are queued: unknown kind 7, an empty slot, two window operations on a window of
// this process, hook switch 5, and one valid keyboard request. All six leave the ring, but only
// the keyboard request acts.
TEST_F(AdminService, UnknownAndRefusedRequestsLeaveTheRingAndDoNothing) {
  FakeHookLibrary lib;
  RecordingWindow own;
  lib.Queue(7, 1, 1);
  lib.Queue(0, 0, 0);
  lib.Queue(4, (INT_PTR)own.Handle, 9);  // the helper's own window
  lib.Queue(4, (INT_PTR)own.Handle, 1);
  lib.Queue(1, 5);
  lib.Queue(2, 1);
  Tick();
  EXPECT_EQ(6, lib.Taken);
  EXPECT_TRUE(lib.Ring.empty());
  EXPECT_EQ("keyboard 2, keyboard 1", lib.Joined());
  EXPECT_FALSE(GetWindowLongW(own.Handle, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(0, own.Count(WM_CLOSE));
  // Called directly, close-and-end on a window of this process is refused and posts no WM_CLOSE.
  EXPECT_EQ(REQUEST_OWN_PROCESS, CarryOutAdminRequest(4, (INT_PTR)own.Handle, 2));
  PumpMessages();
  EXPECT_EQ(0, own.Count(WM_CLOSE));
}

// The ring never runs dry, yet the tick stops after kAdminRingSize requests, so it always returns.
TEST_F(AdminService, OneTickTakesAtMostAFullRing) {
  FakeHookLibrary lib;
  lib.EndlessRing = true;
  Tick();
  EXPECT_EQ(kAdminRingSize, lib.Taken);
}

// Once the launcher window is gone, the tick posts WM_CLOSE to the admin window and kills the
// request timer. It serves nothing, so the queued request stays in the ring.
TEST_F(AdminService, EndsWhenTheLaunchersWindowIsGone) {
  FakeHookLibrary lib;
  lib.Queue(1, 1);
  // The timer is set here so that a failing KillTimer afterwards shows the tick killed it. At
  // 60000 ms it does not fire during the test.
  UINT_PTR timer = SetTimer(admin_.Handle, kRequestTimerId, 60000, nullptr);
  ASSERT_NE(0u, timer);
  DestroyWindow(launcher_.Handle);
  Tick();
  EXPECT_EQ(1, admin_.Count(WM_CLOSE));
  EXPECT_EQ(1u, lib.Ring.size()) << "nothing served once the launcher is gone";
  EXPECT_FALSE(KillTimer(admin_.Handle, kRequestTimerId)) << "the timer was killed";
}

// True once cond holds, within ms: the window's own thread carries the
// operation out when it gets to it.
bool Eventually(const std::function<bool()>& cond, DWORD ms = 3000) {
  // Polls every 10 ms and gives up once more than ms have passed. Unsigned subtraction keeps the
  // elapsed time right across a tick-count wrap.
  for (DWORD start = GetTickCount(); !cond(); Sleep(10))
    if (GetTickCount() - start > ms) return false;
  return true;
}

// Operations on a child process's window take effect on that process's thread, so each result is
// polled. Operation 9 sent twice sets topmost, then clears it; 7 shows the window, and 6 hides it.
TEST_F(AdminService, WindowRequestsActOnOtherProgramsWindows) {
  ChildProcess child;
  ASSERT_TRUE(child.Start());
  FakeHookLibrary lib;
  HWND w = child.Windows[0];
  auto topmost = [&] { return (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  lib.Queue(4, (INT_PTR)w, 9);
  Tick();
  EXPECT_TRUE(Eventually(topmost));
  lib.Queue(4, (INT_PTR)w, 9);
  Tick();
  EXPECT_TRUE(Eventually([&] { return !topmost(); }));
  lib.Queue(4, (INT_PTR)w, 7);
  Tick();
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(w) != FALSE; }));
  lib.Queue(4, (INT_PTR)w, 6);
  Tick();
  EXPECT_TRUE(Eventually([&] { return !IsWindowVisible(w); }));
}

// The helper's one thread also runs the low-level hooks, which the system
// removes when they do not return in time: an operation on a window whose
// program does not answer (its thread sleeps) returns at once, and the
// window still gets it once its program answers again.
TEST_F(AdminService, WindowRequestsOnAWindowThatDoesNotAnswerReturnAtOnce) {
  ChildProcess child;
  ASSERT_TRUE(child.Start(true));
  HWND w = child.Windows[0];
  DWORD begun = GetTickCount();
  // Each operation is carried out directly, bypassing the ring and its checks.
  for (int op : {3, 4, 5, 7, 8, 9, 6, 0}) {
    DWORD start = GetTickCount();
    EXPECT_EQ(REQUEST_OK, CarryOutAdminRequest(ADMINREQ_WINDOWOP, (INT_PTR)w, op));
    EXPECT_LT(GetTickCount() - start, 1000u) << "operation " << op << " waited for the window";
  }
  // All eight must be issued while the child still sleeps; otherwise the timings above would not
  // show that the calls avoid waiting.
  ASSERT_LT(GetTickCount() - begun, kHungChildMs) << "the window answered before all were asked";
  // Its last operations, once it answers: hidden (6), then shown again by
  // the foreground request (0) or not; and the z-order toggles (9) came.
  EXPECT_TRUE(Eventually([&] { return (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; },
                         kHungChildMs + 5000));
}

// The first close-and-end starts a one-second watch. The second request, 500 ms later on the
// child's other window, does not restart it, so the child ends 1000 to 1600 ms after the first
// request.
TEST_F(AdminService, CloseAndEndEndsAStubbornProgramAfterASecond) {
  ChildProcess child;
  ASSERT_TRUE(child.Start());
  FakeHookLibrary lib;
  DWORD start = GetTickCount();
  lib.Queue(4, (INT_PTR)child.Windows[0], 2);
  Tick();
  // Asked twice, watched once: the first request's time counts.
  Sleep(500);
  lib.Queue(4, (INT_PTR)child.Windows[1], 2);
  Tick();
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.Info.hProcess, 5000));
  DWORD took = GetTickCount() - start;
  EXPECT_GE(took, 1000u);
  EXPECT_LE(took, 1600u);
}

// A null window fails. Closing without the end flag lets the child outlive the one second after
// which close-and-end would have ended it.
TEST_F(AdminService, ClosingWithoutEndOnlyAsks) {
  ChildProcess child;
  ASSERT_TRUE(child.Start());
  EXPECT_FALSE(CloseWindowAndWatch(nullptr, TRUE));
  EXPECT_TRUE(CloseWindowAndWatch(child.Windows[0], FALSE));
  Sleep(1400);
  EXPECT_TRUE(child.Running());
}

// Operation 1 posts WM_CLOSE, which the recording window counts without being destroyed, and 10
// does nothing. Once the window is destroyed, operations do nothing and the foreground call fails.
TEST(AdminWindowOps, EachOperationOnARealWindow) {
  RecordingWindow w(L"VnAdminTestWindow", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_MAXIMIZEBOX | WS_MINIMIZEBOX);
  HWND h = w.Handle;
  auto topmost = [&] { return (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  DoAdminWindowOp(h, 9);
  EXPECT_TRUE(topmost());
  DoAdminWindowOp(h, 9);
  EXPECT_FALSE(topmost());
  DoAdminWindowOp(h, 3);
  EXPECT_TRUE(IsZoomed(h));
  DoAdminWindowOp(h, 4);
  EXPECT_TRUE(IsIconic(h));
  DoAdminWindowOp(h, 5);
  EXPECT_FALSE(IsIconic(h));
  DoAdminWindowOp(h, 6);
  EXPECT_FALSE(IsWindowVisible(h));
  DoAdminWindowOp(h, 7);
  EXPECT_TRUE(IsWindowVisible(h));
  DoAdminWindowOp(h, 1);
  DoAdminWindowOp(h, 10);  // no such operation
  PumpMessages();
  EXPECT_EQ(1, w.Count(WM_CLOSE));
  EXPECT_TRUE(IsWindow(h));
  DestroyWindow(h);
  DoAdminWindowOp(h, 9);  // gone: nothing happens
  EXPECT_FALSE(ForceForegroundWindow(h, TRUE));
}

// A minimised window brought to the foreground is also restored, even though another window was in
// front.
TEST(AdminWindowOps, ForegroundRestoresAMinimisedWindowFirst) {
  RecordingWindow w(L"VnAdminTestWindow", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_MINIMIZEBOX);
  RecordingWindow front(L"VnAdminTestWindow", WS_POPUP | WS_VISIBLE);
  ShowWindow(w.Handle, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(w.Handle));
  // The window in front is only brought to the top, minimised or not.
  SetForegroundWindow(front.Handle);
  ASSERT_NE(w.Handle, GetForegroundWindow());
  EXPECT_TRUE(ForceForegroundWindow(w.Handle, TRUE));
  EXPECT_FALSE(IsIconic(w.Handle));
}

}  // namespace
