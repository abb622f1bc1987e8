// The helper's start and end: the command line, the hand-over from a
// helper already running, the hook library bound from the program folder, a running launcher closed,
// the hooks' messages forwarded, and the clean-up.
#include "admin/startup.h"

#include <gtest/gtest.h>

#include <memory>

#include "admin/requests.h"
#include "admin/state.h"
#include "admin_fixture.h"
#include "launcher/resources/resource.h"
#include "support/test_support.h"

namespace {

using namespace admintest;

TEST(AdminCommandLine, CloseSwitchTakesTheDecimalHandleAfterIt) {
  struct Case {
    const wchar_t* Line;
    INT_PTR Want;
  } cases[] = {
      {L"/x1234", 1234},   {L"/p2 /X77 /l", 77}, {L"/l/x5", 5},      {L"/x", 0},
      {L"/xyz /x9", 0},    {L"", 0},             {L"/p2 /l", 0},     {L"/x0012", 12},
      {L"/x4294967295", (INT_PTR)0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ((HWND)c.Want, ParseCloseSwitch(c.Line)) << c.Want;
  EXPECT_EQ(nullptr, ParseCloseSwitch(nullptr));
}

// A program folder of its own with the hook library (or a stand-in) in it.
class AdminBinding : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_Admin;
    g_Admin = AdminState();
    std::wstring folder = dir_.Path + L"\\";
    lstrcpyW(g_Admin.ProgramFolder, folder.c_str());
  }
  void TearDown() override {
    BindHookLibrary(FALSE);
    g_Admin = saved_;
  }
  void Put(const std::wstring& from) {
    ASSERT_TRUE(CopyFileW(from.c_str(), dir_.File(L"VnHook.dll").c_str(), FALSE));
  }
  AdminState saved_;
  TempDir dir_;
  FakePlatform platform_;
};

TEST_F(AdminBinding, BindsTheThreeExportsOfTheRealLibrary) {
  Put(BuildFile(L"VnHook.dll"));
  ASSERT_TRUE(BindHookLibrary(TRUE));
  EXPECT_NE(nullptr, g_Admin.HookModule);
  EXPECT_NE(nullptr, g_Admin.OperateMouseHook);
  EXPECT_NE(nullptr, g_Admin.OperateKeyboardHook);
  EXPECT_NE(nullptr, g_Admin.GetAdminReq);
  EXPECT_TRUE(platform_.Messages.empty());
  EXPECT_TRUE(BindHookLibrary(FALSE));
  EXPECT_EQ(nullptr, g_Admin.HookModule);
  EXPECT_EQ(nullptr, g_Admin.GetAdminReq);
  EXPECT_EQ(nullptr, GetModuleHandleW(dir_.File(L"VnHook.dll").c_str())) << "unloaded";
}

TEST_F(AdminBinding, RefusesWithTheLaunchersMessages) {
  struct Case {
    const char* Name;
    const wchar_t* Fixture;  // NULL: no library at all
    int WantMessage;
    bool StaysLoaded;
  } cases[] = {
      {"another version", L"fakehook_badversion.dll", IDS_ERR_DLLVERSION, true},
      {"no _VnGetAdminReq", L"fakehook_noadmin.dll", IDS_ERR_DLLLOAD, false},
      {"no library", nullptr, IDS_ERR_DLLLOAD, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DeleteFileW(dir_.File(L"VnHook.dll").c_str());
    if (c.Fixture) Put(FixturePath(c.Fixture));
    platform_.Messages.clear();
    EXPECT_FALSE(BindHookLibrary(TRUE));
    EXPECT_EQ(std::vector<int>{c.WantMessage}, platform_.Messages);
    EXPECT_EQ(nullptr, g_Admin.OperateMouseHook);
    EXPECT_EQ(nullptr, g_Admin.GetAdminReq);
    // A library of another version is kept until the clean-up frees it.
    EXPECT_EQ(c.StaysLoaded, g_Admin.HookModule != nullptr);
    EXPECT_TRUE(BindHookLibrary(FALSE));
    EXPECT_EQ(nullptr, GetModuleHandleW(dir_.File(L"VnHook.dll").c_str()));
  }
}

class RunningLauncher : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_Admin;
    lstrcpynW(g_Admin.LauncherPath, OwnExePath().c_str(), kLauncherPathChars);
  }
  void TearDown() override { g_Admin = saved_; }
  AdminState saved_;
  FakePlatform platform_;
};

TEST_F(RunningLauncher, IsAskedEvery100msUntilItsWindowIsGoneThenAwaited) {
  RecordingWindow launcher(L"VantrelWndClass");
  launcher.CloseAfter = 3;
  EXPECT_TRUE(CloseRunningLauncher());
  EXPECT_FALSE(IsWindow(launcher.Handle));
  EXPECT_EQ(3, launcher.Count(WM_CLOSE));
  EXPECT_EQ(300u, platform_.Elapsed());
  // Then its process's end, bounded: its hooks go with it.
  ASSERT_EQ(1u, platform_.Waits.size());
  EXPECT_EQ(kLauncherEndMs, platform_.Waits[0].second);
}

TEST_F(RunningLauncher, ThatNeverClosesFailsTheStartAfter300Seconds) {
  RecordingWindow launcher(L"VantrelWndClass");
  EXPECT_FALSE(CloseRunningLauncher());
  EXPECT_TRUE(IsWindow(launcher.Handle));
  EXPECT_GE(platform_.Elapsed(), kCloseLauncherMs);
  EXPECT_LT(platform_.Elapsed(), kCloseLauncherMs + 200);
  EXPECT_TRUE(platform_.Waits.empty());
}

TEST_F(RunningLauncher, OfAnotherFolderIsLeftAlone) {
  RecordingWindow launcher(L"VantrelWndClass");
  RecordingWindow plain(L"VnAdminTestWindow");
  lstrcpyW(g_Admin.LauncherPath, L"C:\\Elsewhere\\Vantrel.exe");
  EXPECT_TRUE(CloseRunningLauncher());
  PumpMessages();
  EXPECT_EQ(0, launcher.Count(WM_CLOSE));
  EXPECT_EQ(0u, platform_.Elapsed());
}

// The helpers started before this one are asked to end once and awaited to
// their end, for as long as a launcher is; a newer helper (it takes over
// from us), a helper of another folder, and this one, are left alone. This process's window stands for
// the other helper: its process id counts as another's unless it is ours.
TEST_F(RunningLauncher, OlderHelpersAreAwaitedToTheirEnd) {
  DWORD self = GetCurrentProcessId();
  struct Case {
    const char* What;
    std::wstring Path;
    DWORD OwnPid;
    ULONGLONG OthersStart;  // ours is 20
    DWORD EndsAt;           // the other helper's end
    DWORD WantElapsed;
  } cases[] = {
      {"an older helper of the folder", OwnExePath(), self + 4, 10, 700, 700},
      {"an older helper that does not end", OwnExePath(), self + 4, 10, kNever, kLauncherEndMs},
      {"started with us, a lower process id", OwnExePath(), self + 4, 20, 300, 300},
      {"started with us, a higher process id", OwnExePath(), self - 4, 20, kNever, 0},
      {"a newer helper of the folder", OwnExePath(), self + 4, 30, kNever, 0},
      {"this helper alone", OwnExePath(), self, 10, kNever, 0},
      {"a helper of another folder", L"C:\\Elsewhere\\VnAdmin.exe", self + 4, 10, kNever, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    RecordingWindow helper(L"VantrelAdminWndClass");
    FakePlatform platform;
    platform.OthersStart = c.OthersStart;
    platform.OthersEndAtMs = c.EndsAt;
    platform.OnSleep = [&] {
      if (platform.Elapsed() >= c.EndsAt && IsWindow(helper.Handle)) DestroyWindow(helper.Handle);
    };
    // One that does not end is left running: no reason to leave the user
    // without a launcher.
    EXPECT_TRUE(TakeOverFromOlderHelpers(c.Path.c_str(), c.OwnPid));
    EXPECT_EQ(c.WantElapsed, platform.Elapsed());
    EXPECT_EQ(c.WantElapsed > 0, !platform.Waits.empty());
    PumpMessages();
    EXPECT_EQ(c.WantElapsed > 0 ? 1 : 0, helper.Count(WM_CLOSE)) << "asked to end";
  }
}

// A helper still starting when this one starts (before its launcher's
// window exists) is not waited out: its launcher is closed once it is up,
// and that helper, which ends with it, is awaited.
TEST_F(RunningLauncher, AnOlderHelperStillStartingHandsOverOnceItsLauncherIsUp) {
  RecordingWindow helper(L"VantrelAdminWndClass");
  std::unique_ptr<RecordingWindow> launcher;
  platform_.OnSleep = [&] {
    if (!launcher && platform_.Elapsed() >= 400) {
      launcher.reset(new RecordingWindow(L"VantrelWndClass"));
      launcher->CloseAfter = 1;
    } else if (launcher && !IsWindow(launcher->Handle) && IsWindow(helper.Handle)) {
      // Its helper ends at its next tick.
      DestroyWindow(helper.Handle);
      platform_.OthersEndAtMs = platform_.Elapsed() + 100;
    }
  };
  EXPECT_TRUE(TakeOverFromOlderHelpers(OwnExePath().c_str(), GetCurrentProcessId() + 4));
  ASSERT_TRUE(launcher) << "the older helper was waited out before its launcher came";
  EXPECT_EQ(1, launcher->Count(WM_CLOSE));
  EXPECT_EQ(1, helper.Count(WM_CLOSE)) << "the older helper is asked to end";
  EXPECT_FALSE(IsWindow(helper.Handle));
  EXPECT_EQ(600u, platform_.Elapsed());
}

// This helper, asked to end by a newer one (WM_CLOSE to its admin window)
// in each state of its start, stops there without starting a launcher of
// its own, and never serves; a launcher it has already started is first
// awaited to its window, which the newer helper then closes. Once serving,
// the request ends its message loop.
TEST(AdminTakenOver, EndsInEveryStateOfItsStart) {
  static const ATOM own = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = AdminWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VnAdminTestOwnWindow";
    return RegisterClassW(&wc);
  }();
  ASSERT_NE(0, own);
  struct Case {
    const char* State;
    bool StubbornLauncher;  // a launcher of the folder that does not close
    bool OlderHelper;       // a helper started before us that does not end
    DWORD ShellAfterMs;
    int TokenStartFailures;
    DWORD LauncherWindowAtMs;  // the started launcher's window
    DWORD AskedAtMs;           // WM_CLOSE to our admin window
    bool WantServing;
    bool WantStartTried;
    DWORD WantElapsedFrom, WantElapsedTo;
  } cases[] = {
      {"asked before the take-over", false, false, 0, 0, 100, 0, false, false, 0, 0},
      {"closing a launcher that does not close", true, false, 0, 0, kNever, 500, false, false, 500, 600},
      {"awaiting an older helper", false, true, 0, 0, kNever, 400, false, false, 400, 500},
      {"waiting for the shell", false, false, kNever, 0, kNever, 1000, false, false, 1000, 1100},
      {"retrying the start with the shell's token", false, false, 0, -1, kNever, 700, false, true, 700, 800},
      {"waiting for its launcher's window", false, false, 0, 0, 900, 300, false, true, 900, 1000},
      {"serving", false, false, 0, 0, 100, kNever, true, true, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.State);
    FakePlatform platform;
    FakeHookLibrary lib;
    platform.ShellAfterMs = c.ShellAfterMs;
    platform.TokenStartFailures = c.TokenStartFailures;
    HWND admin = CreateWindowExW(0, L"VnAdminTestOwnWindow", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, admin);
    g_Admin.AdminWnd = admin;
    g_Admin.LauncherWnd = nullptr;
    g_Admin.RequestTimer = 0;
    g_Admin.Ending = 0;
    lstrcpynW(g_Admin.LauncherPath, OwnExePath().c_str(), kLauncherPathChars);
    std::unique_ptr<RecordingWindow> stubborn, older, started;
    if (c.StubbornLauncher) stubborn.reset(new RecordingWindow(L"VantrelWndClass"));
    if (c.OlderHelper) older.reset(new RecordingWindow(L"VantrelAdminWndClass"));
    bool asked = false;
    platform.OnSleep = [&] {
      if (!asked && platform.Elapsed() >= c.AskedAtMs) {
        asked = true;
        PostMessageW(admin, WM_CLOSE, 0, 0);
      }
      if (!started && platform.Elapsed() >= c.LauncherWindowAtMs) started.reset(new RecordingWindow(L"VantrelWndClass"));
    };
    if (c.AskedAtMs == 0) platform.OnSleep();
    // Our process id taken for another's: the windows above stand for
    // programs started before us.
    BOOL serving = TakeOverAndStartLauncher(OwnExePath().c_str(), GetCurrentProcessId() + 4, L"/p1");
    EXPECT_EQ(c.WantServing, serving != FALSE);
    EXPECT_EQ(c.WantServing, g_Admin.RequestTimer != 0) << "the request timer";
    EXPECT_EQ(c.WantStartTried, !platform.Starts.empty());
    for (const std::string& s : platform.Starts) EXPECT_EQ("CreateProcessWithTokenW", s);
    EXPECT_GE(platform.Elapsed(), c.WantElapsedFrom);
    EXPECT_LE(platform.Elapsed(), c.WantElapsedTo);
    if (started) {
      // Its window is found; the newer helper closes it, not we.
      EXPECT_EQ(started->Handle, g_Admin.LauncherWnd);
      PumpMessages();
      EXPECT_EQ(0, started->Count(WM_CLOSE));
    }
    if (serving) {
      EXPECT_FALSE(AskedToEnd());
      PostMessageW(admin, WM_CLOSE, 0, 0);
      PumpMessages();
    }
    EXPECT_TRUE(AskedToEnd());
    EXPECT_FALSE(IsWindow(admin)) << "the admin window is gone";
    if (g_Admin.RequestTimer && IsWindow(admin)) KillTimer(admin, g_Admin.RequestTimer);
    if (IsWindow(admin)) DestroyWindow(admin);
    // The quit of the admin window's end, which a message loop would take.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
}

TEST(AdminWindow, ForwardsTheHooksMessagesUnchanged) {
  AdminState saved = g_Admin;
  RecordingWindow launcher(L"VantrelWndClass");
  g_Admin.LauncherWnd = launcher.Handle;
  g_Admin.LauncherPid = GetCurrentProcessId();
  HWND admin = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  struct Case {
    UINT Message;
    WPARAM W;
    LPARAM L;
    bool Forwarded;
  } cases[] = {
      {WMA_HOTKEY, 7, 0, true},           {WMA_MOUSECIRCLE, 1, 0, true},
      {WMA_MOUSEACTION, 5, 3, true},      {WMA_BUTTONUP, 0x80000002u, 0, true},
      {WMA_WINKEYDOWN, VK_LWIN, 0, true}, {WMA_WINKEYUP, VK_RWIN, 1, true},
      {WMA_HOOKTHREAD_INSTALL, 0, 0, false}, {WMA_SHOWLAUNCHER, 0x300, 0, false},
  };
  for (const Case& c : cases) {
    launcher.Messages.clear();
    EXPECT_EQ(0, AdminWndProc(admin, c.Message, c.W, c.L));
    PumpMessages();
    if (!c.Forwarded) {
      EXPECT_TRUE(launcher.Messages.empty()) << std::hex << c.Message;
      continue;
    }
    ASSERT_EQ(1u, launcher.Messages.size()) << std::hex << c.Message;
    EXPECT_EQ(c.Message, launcher.Messages[0].Message);
    EXPECT_EQ(c.W, launcher.Messages[0].W);
    EXPECT_EQ(c.L, launcher.Messages[0].L);
  }
  DestroyWindow(admin);
  g_Admin = saved;
}

// The hooks' findings go to the launcher window the helper started and
// found, and to no other window: not when the handle it keeps now names a
// window of another program (the launcher's window gone, its handle given
// to another), nor one of another class.
TEST(AdminWindow, ForwardsOnlyToTheLauncherItStarted) {
  AdminState saved = g_Admin;
  HWND admin = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  struct Case {
    const char* Name;
    const wchar_t* Class;
    DWORD Pid;
    bool Forwarded;
  } cases[] = {
      {"the launcher it started", L"VantrelWndClass", GetCurrentProcessId(), true},
      {"a launcher window of another process", L"VantrelWndClass", GetCurrentProcessId() + 4, false},
      {"a window of another class", L"VnAdminTestWindow", GetCurrentProcessId(), false},
      {"none found", L"VantrelWndClass", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RecordingWindow target(c.Class);
    g_Admin.LauncherWnd = target.Handle;
    g_Admin.LauncherPid = c.Pid;
    EXPECT_EQ(0, AdminWndProc(admin, WMA_MOUSEACTION, 5, 3));
    PumpMessages();
    EXPECT_EQ(c.Forwarded ? 1 : 0, target.Count(WMA_MOUSEACTION));
  }
  DestroyWindow(admin);
  g_Admin = saved;
}

TEST(AdminCleanup, RemovesOnlyItsOwnHooksAndFreesTheLibrary) {
  struct Case {
    int MouseOwned, KeyboardOwned;
    const char* WantCalls;
  } cases[] = {
      {1, 1, "mouse 2, keyboard 2"},
      {1, 0, "mouse 2"},
      {0, 0, ""},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    FakeHookLibrary lib;
    g_Admin.MouseHookOwned = c.MouseOwned;
    g_Admin.KeyboardHookOwned = c.KeyboardOwned;
    CleanupAdmin();
    EXPECT_EQ(c.WantCalls, lib.Joined());
    EXPECT_EQ(nullptr, g_Admin.OperateMouseHook);
    EXPECT_EQ(nullptr, g_Admin.GetAdminReq);
    EXPECT_EQ(nullptr, g_Admin.AdminWnd);
  }
}

}  // namespace
