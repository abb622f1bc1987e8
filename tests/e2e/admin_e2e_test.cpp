// The real VnAdmin.exe with the real launcher and hook library. Wine runs
// every process with a full token and has no desktop shell, so a stand-in
// program registers the shell window; the launcher then runs with that
// program's token, which under Wine is as full as ours: that the launcher
// really runs de-elevated, and the mutex rights that makes necessary, only
// Windows shows (tests/windows-checklist.md).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "e2e/launcher_fixture.h"

namespace {

using namespace e2e;

const wchar_t kShowHotKey[] =
    L"\r\n[HotKey]\r\nCount=0\r\n\r\n[HotKey000]\r\nCode=064b\r\nPage=65535\r\nButton=0\r\n";

// A started program of the build folder or of a program folder.
struct Program {
  PROCESS_INFORMATION Info = {};
  bool Start(const std::wstring& exe, const std::wstring& args, const std::wstring& folder) {
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    std::vector<wchar_t> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    STARTUPINFOW si = {sizeof si};
    return CreateProcessW(exe.c_str(), buf.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &Info) !=
           FALSE;
  }
  bool Running() const { return Info.hProcess && WaitForSingleObject(Info.hProcess, 0) == WAIT_TIMEOUT; }
  long WaitExit(DWORD timeoutMs) const {
    if (WaitForSingleObject(Info.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(Info.hProcess, &code);
    return (long)code;
  }
  ~Program() {
    if (!Info.hProcess) return;
    if (Running()) TerminateProcess(Info.hProcess, 1);
    CloseHandle(Info.hProcess);
    CloseHandle(Info.hThread);
  }
};

// The desktop shell's stand-in, up until the object goes.
struct ShellStandIn {
  Program P;
  bool Start() {
    if (!P.Start(BuildFile(L"shellstandin.exe"), L"", BuildFile(L""))) return false;
    for (int i = 0; i < 250 && !GetShellWindow(); ++i) Sleep(20);
    return GetShellWindow() != nullptr;
  }
  ~ShellStandIn() {
    if (HWND w = GetShellWindow()) PostMessageW(w, WM_CLOSE, 0, 0);
    P.WaitExit(5000);
  }
};

struct AdminFolder : ProgramFolder {
  explicit AdminFolder(bool realLibrary = true) : ProgramFolder(realLibrary) {
    EXPECT_TRUE(CopyFileW(BuildFile(L"VnAdmin.exe").c_str(), Helper().c_str(), FALSE));
  }
  std::wstring Helper() const { return Dir.File(L"VnAdmin.exe"); }
};

// Presses the show hot key until the window shows (the helper serves the
// launcher's hook requests on its 100 ms timer).
bool HotKeyShows(HWND w, DWORD timeoutMs = 5000) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    InjectKeys({VK_CONTROL, VK_MENU, 'K'});
    if (BecomesVisible(w, true, 500)) return true;
  }
  return false;
}

TEST(AdminHelperE2E, TakesOverFromARunningLauncherAndHostsItsHooks) {
  AdminFolder folder;
  folder.SeedSettings(2, kShowHotKey);
  ShellStandIn shell;
  ASSERT_TRUE(shell.Start()) << "no stand-in shell window";
  // This process maps the folder's library as well: its section lives on
  // from one program to the next, with whatever hook handles they leave.
  HMODULE lib = LoadLibraryW(folder.Dir.File(L"VnHook.dll").c_str());
  ASSERT_NE(nullptr, lib);

  Launcher old;
  ASSERT_NE(nullptr, old.StartReady(folder, L""));
  Program helper;
  ASSERT_TRUE(helper.Start(folder.Helper(), L"/p2", folder.Dir.Path));
  EXPECT_EQ(0, old.WaitExit(15000)) << "the running launcher is closed";

  HWND w = nullptr;
  for (int i = 0; i < 750 && !w; ++i) {
    w = FindWindowOfImage(kMainClass, folder.Exe(), old.Info.dwProcessId);
    if (!w) Sleep(20);
  }
  ASSERT_NE(nullptr, w) << "no new launcher";
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  EXPECT_EQ(L"\"" + folder.Exe() + L"\" /vnadmin /p2", ProcessCommandLine(pid));
  DWORD_PTR answer;
  ASSERT_TRUE(SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer));
  EXPECT_TRUE(helper.Running());

  // The launcher installs no hooks itself: the key reaches it through the
  // helper's hooks and the helper's window.
  ASSERT_TRUE(HotKeyShows(w));
  SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(BecomesVisible(w, false));

  // Unhook from the launcher's menu: it queues "hooks off", the helper
  // removes them, and the key no longer shows it.
  PostMessageW(w, WM_COMMAND, 40010, 0);
  Sleep(600);
  InjectKeys({VK_CONTROL, VK_MENU, 'K'});
  EXPECT_TRUE(StaysVisible(w, false, 1500));
  // And on again.
  PostMessageW(w, WM_COMMAND, 40010, 0);
  EXPECT_TRUE(HotKeyShows(w));

  // The launcher ends; so does the helper, with its hooks removed.
  PostMessageW(w, WM_COMMAND, 40004, 0);
  EXPECT_EQ(0, helper.WaitExit(10000));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));

  // Under Wine a hook's removal cannot be told from its thread's end; what
  // shows is that the next launcher of the folder gets hooks of its own.
  Launcher next;
  HWND nw = next.StartReady(folder, L"");
  ASSERT_NE(nullptr, nw);
  EXPECT_TRUE(HotKeyShows(nw));
  EXPECT_EQ(0, next.Quit());
  FreeLibrary(lib);
}

// A second helper started while one runs takes over: the running launcher
// is closed, its helper ends with it, and the second helper's launcher
// comes up with the second command line. Never two launchers at once, one
// launcher and one helper afterwards, hooks and all.
TEST(AdminHelperE2E, ASecondHelperTakesOverFromTheFirst) {
  AdminFolder folder;
  folder.SeedSettings(2, kShowHotKey);
  ShellStandIn shell;
  ASSERT_TRUE(shell.Start()) << "no stand-in shell window";
  Program first;
  ASSERT_TRUE(first.Start(folder.Helper(), L"/p2", folder.Dir.Path));
  HWND old = nullptr;
  for (int i = 0; i < 750 && !old; ++i) {
    old = FindWindowOfImage(kMainClass, folder.Exe());
    if (!old) Sleep(20);
  }
  ASSERT_NE(nullptr, old) << "the first helper started no launcher";
  ASSERT_TRUE(HotKeyShows(old));
  SendMessageW(old, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(BecomesVisible(old, false));

  Program second;
  ASSERT_TRUE(second.Start(folder.Helper(), L"/p1", folder.Dir.Path));
  // Sampled all through the hand-over: at most one launcher window.
  size_t most = 0;
  HWND w = nullptr;
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 20000) {
    std::vector<HWND> now = WindowsOfImage(kMainClass, folder.Exe());
    most = std::max(most, now.size());
    if (now.size() == 1 && now[0] != old && !first.Running()) {
      w = now[0];
      break;
    }
    Sleep(5);
  }
  EXPECT_LE(most, 1u) << "two launcher windows at once";
  EXPECT_EQ(0, first.WaitExit(0)) << "the first helper ends with its launcher";
  ASSERT_NE(nullptr, w) << "no launcher after the hand-over";
  EXPECT_TRUE(second.Running());
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  EXPECT_EQ(L"\"" + folder.Exe() + L"\" /vnadmin /p1", ProcessCommandLine(pid));
  HANDLE launcher = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  ASSERT_NE(nullptr, launcher);

  // The second helper's hooks reach the new launcher.
  ASSERT_TRUE(HotKeyShows(w));
  EXPECT_EQ(1u, WindowsOfImage(kMainClass, folder.Exe()).size());
  EXPECT_EQ(1u, WindowsOfImage(L"VantrelAdminWndClass", folder.Helper()).size()) << "one helper afterwards";

  PostMessageW(w, WM_COMMAND, 40004, 0);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(launcher, 10000));
  DWORD code = 1;
  GetExitCodeProcess(launcher, &code);
  CloseHandle(launcher);
  EXPECT_EQ(0u, code) << "the launcher's exit";
  EXPECT_EQ(0, second.WaitExit(10000));
}

// The processes running image now (compared without case).
std::vector<DWORD> ProcessesOfImage(const std::wstring& image) {
  std::vector<DWORD> found;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W pe = {sizeof pe};
  for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe)) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pe.th32ProcessID);
    if (!p) continue;
    wchar_t path[MAX_PATH];
    DWORD n = MAX_PATH;
    if (QueryFullProcessImageNameW(p, 0, path, &n) && !_wcsicmp(path, image.c_str())) found.push_back(pe.th32ProcessID);
    CloseHandle(p);
  }
  CloseHandle(snap);
  return found;
}

// A second helper started while the first still waits for the desktop
// shell, as at logon: the first is asked to end and does so at once,
// without a launcher; the second waits for the shell in its place, and
// once the shell is up only its launcher starts, with its command line.
TEST(AdminHelperE2E, ASecondHelperEndsOneStillWaitingForTheShell) {
  AdminFolder folder;
  folder.SeedSettings(2, kShowHotKey);
  ASSERT_EQ(nullptr, GetShellWindow()) << "a shell window is left from elsewhere";
  Program first;
  ASSERT_TRUE(first.Start(folder.Helper(), L"/p2", folder.Dir.Path));
  HWND firstWindow = nullptr;
  for (int i = 0; i < 500 && !firstWindow; ++i) {
    firstWindow = FindWindowOfImage(L"VantrelAdminWndClass", folder.Helper());
    if (!firstWindow) Sleep(20);
  }
  ASSERT_NE(nullptr, firstWindow) << "the first helper did not come up";
  // By now it has bound the library and waits for the shell.
  Sleep(500);
  ASSERT_TRUE(first.Running());

  Program second;
  ASSERT_TRUE(second.Start(folder.Helper(), L"/p1", folder.Dir.Path));
  EXPECT_EQ(0, first.WaitExit(5000)) << "the first helper is still waiting for the shell";
  Sleep(500);
  EXPECT_TRUE(second.Running()) << "the second helper waits for the shell in its place";
  std::vector<HWND> helpers = WindowsOfImage(L"VantrelAdminWndClass", folder.Helper());
  EXPECT_EQ(1u, helpers.size()) << "one helper";
  DWORD helperPid = 0;
  if (!helpers.empty()) GetWindowThreadProcessId(helpers.back(), &helperPid);
  EXPECT_EQ(second.Info.dwProcessId, helperPid);
  EXPECT_TRUE(ProcessesOfImage(folder.Exe()).empty()) << "a launcher before the shell";

  // The shell comes: one launcher starts, the second helper's, and no other
  // within the seconds that follow.
  ShellStandIn shell;
  ASSERT_TRUE(shell.Start()) << "no stand-in shell window";
  std::vector<DWORD> seen;
  bool up = false;
  DWORD start = GetTickCount(), upAt = 0;
  while (GetTickCount() - start < 20000 && (!up || GetTickCount() - upAt < 3000)) {
    for (DWORD pid : ProcessesOfImage(folder.Exe()))
      if (std::find(seen.begin(), seen.end(), pid) == seen.end()) seen.push_back(pid);
    if (!up && FindWindowOfImage(kMainClass, folder.Exe())) {
      up = true;
      upAt = GetTickCount();
    }
    Sleep(5);
  }
  HWND w = FindWindowOfImage(kMainClass, folder.Exe());
  ASSERT_NE(nullptr, w) << "no launcher of the second helper";
  EXPECT_EQ(1u, seen.size()) << "launchers started";
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  EXPECT_EQ(L"\"" + folder.Exe() + L"\" /vnadmin /p1", ProcessCommandLine(pid));
  EXPECT_TRUE(second.Running());

  // The second helper's hooks reach its launcher; one of each is left.
  ASSERT_TRUE(HotKeyShows(w));
  EXPECT_EQ(1u, WindowsOfImage(kMainClass, folder.Exe()).size());
  EXPECT_EQ(1u, WindowsOfImage(L"VantrelAdminWndClass", folder.Helper()).size()) << "one helper afterwards";
  PostMessageW(w, WM_COMMAND, 40004, 0);
  EXPECT_EQ(0, second.WaitExit(10000));
}

TEST(AdminHelperE2E, RefusesAHookLibraryOfAnotherVersion) {
  AdminFolder folder(false);
  folder.SeedSettings(1);
  ASSERT_TRUE(CopyFileW(FixturePath(L"fakehook_badversion.dll").c_str(), folder.Dir.File(L"VnHook.dll").c_str(), FALSE));
  ShellStandIn shell;
  ASSERT_TRUE(shell.Start());
  Program helper;
  ASSERT_TRUE(helper.Start(folder.Helper(), L"", folder.Dir.Path));
  EXPECT_EQ(0, helper.WaitExit(10000));
  EXPECT_EQ("651\r\n", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(nullptr, FindWindowOfImage(kMainClass, folder.Exe())) << "no launcher is started";
}

}  // namespace
