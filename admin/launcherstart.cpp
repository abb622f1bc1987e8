#include "admin/launcherstart.h"

#include <wchar.h>

#include "admin/platform.h"
#include "admin/startup.h"
#include "admin/state.h"
#include "common/procinfo.h"

static const size_t kMaxCommandLineChars = 32767;
static const DWORD kRetryMs = 100;
static const DWORD kInputIdleMs = 3000;

wchar_t* BuildLauncherCommandLine(const wchar_t* launcherPath, int withAdminSwitch, const wchar_t* options) {
  if (!launcherPath) return nullptr;
  if (!options) options = L"";
  size_t chars = wcslen(launcherPath) + 2 + (withAdminSwitch ? 1 + wcslen(kAdminSwitch) : 0) + 1 + wcslen(options);
  if (chars >= kMaxCommandLineChars) return nullptr;
  wchar_t* line = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (chars + 1) * sizeof(wchar_t));
  if (!line) return nullptr;
  line[0] = L'"';
  wcscpy(line + 1, launcherPath);
  wcscat(line, L"\"");
  if (withAdminSwitch) {
    wcscat(line, L" ");
    wcscat(line, kAdminSwitch);
  }
  wcscat(line, L" ");
  wcscat(line, options);
  return line;
}

struct ProgramWindowSearch {
  const wchar_t* Class;
  const wchar_t* Path;
  DWORD Pid, NotPid;
  HWND Found;
};

// EnumWindows callback: a window of the class whose process runs the
// expected image.
static BOOL CALLBACK EnumProgramWindowProc(HWND w, LPARAM lp) {
  ProgramWindowSearch* s = (ProgramWindowSearch*)lp;
  wchar_t cls[1024];
  if (!GetClassNameW(w, cls, 1024) || _wcsicmp(cls, s->Class)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (!pid || (s->Pid && pid != s->Pid) || pid == s->NotPid) return TRUE;
  wchar_t image[kLauncherPathChars];
  if (!QueryProcessImagePath(pid, image, kLauncherPathChars) || _wcsicmp(image, s->Path)) return TRUE;
  s->Found = w;
  return FALSE;
}

HWND FindProgramWindow(const wchar_t* windowClass, const wchar_t* imagePath, DWORD pid, DWORD notPid) {
  ProgramWindowSearch s = {windowClass, imagePath, pid, notPid, nullptr};
  EnumWindows(EnumProgramWindowProc, (LPARAM)&s);
  return s.Found;
}

HWND FindLauncherWindow(const wchar_t* launcherPath, DWORD pid) {
  return FindProgramWindow(kLauncherWndClass, launcherPath, pid, 0);
}

BOOL IsOwnLauncherWindow() {
  HWND w = g_Admin.LauncherWnd;
  DWORD pid = 0;
  wchar_t cls[64];
  return w && g_Admin.LauncherPid && GetWindowThreadProcessId(w, &pid) && pid == g_Admin.LauncherPid &&
         GetClassNameW(w, cls, 64) && !_wcsicmp(cls, kLauncherWndClass);
}

BOOL PostToOwnLauncher(UINT message, WPARAM wParam, LPARAM lParam) {
  return IsOwnLauncherWindow() && PostMessageW(g_Admin.LauncherWnd, message, wParam, lParam);
}

// The shell may not be up yet at logon: wait for its window, unless a
// newer helper takes over meanwhile.
static HANDLE TakeShellToken() {
  const AdminPlatform& p = g_AdminPlatform;
  DWORD start = p.GetTickCount();
  HWND shell;
  while (!(shell = p.GetShellWindow())) {
    if (p.GetTickCount() - start >= kLauncherStartWaitMs || AskedToEnd()) return nullptr;
    p.Sleep(kRetryMs);
  }
  return p.DuplicateShellToken(shell);
}

// The started launcher's window; NULL when it does not come in time or the
// launcher ends first (another instance took over, or it failed to start).
// A newer helper's request to end does not cut this short: a launcher
// without its window could not be found, and closed, by that helper.
static HWND WaitForLauncherWindow(const PROCESS_INFORMATION& pi) {
  const AdminPlatform& p = g_AdminPlatform;
  DWORD start = p.GetTickCount();
  for (;;) {
    if (p.WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) return nullptr;
    if (p.WaitForInputIdle(pi.hProcess, kInputIdleMs) != WAIT_TIMEOUT) {
      HWND w = FindLauncherWindow(g_Admin.LauncherPath, pi.dwProcessId);
      if (w) return w;
    }
    if (p.GetTickCount() - start >= kLauncherStartWaitMs) return nullptr;
    p.Sleep(kRetryMs);
  }
}

static BOOL StartWithToken(HANDLE token, wchar_t* line, const wchar_t* folder, STARTUPINFOW* si,
                           PROCESS_INFORMATION* pi) {
  const AdminPlatform& p = g_AdminPlatform;
  LPVOID environment = nullptr;
  if (!p.CreateEnvironmentBlock(&environment, token, FALSE)) environment = nullptr;
  DWORD start = p.GetTickCount();
  BOOL started = FALSE;
  // The secondary logon service may not run yet at logon.
  while (!AskedToEnd() &&
         !(started = p.CreateProcessWithTokenW(token, 0, g_Admin.LauncherPath, line, CREATE_UNICODE_ENVIRONMENT,
                                               environment, folder, si, pi))) {
    if (p.GetTickCount() - start >= kLauncherStartWaitMs) break;
    p.Sleep(kRetryMs);
  }
  if (environment) p.DestroyEnvironmentBlock(environment);
  return started;
}

BOOL StartLauncherDeElevated(const wchar_t* options) {
  const AdminPlatform& p = g_AdminPlatform;
  HANDLE token = nullptr;
  if (p.OsVersion() >= 600 && p.ElevationType() == TokenElevationTypeFull) {
    token = TakeShellToken();
    // A newer helper took over while we waited: the start is its own now.
    if (!token && AskedToEnd()) return FALSE;
  }

  wchar_t* line = BuildLauncherCommandLine(g_Admin.LauncherPath, token != nullptr, options);
  wchar_t folder[kLauncherPathChars];
  lstrcpynW(folder, g_Admin.LauncherPath, kLauncherPathChars);
  wchar_t* slash = wcsrchr(folder, L'\\');
  if (slash) slash[1] = 0;
  if (!line || !slash) {
    if (line) HeapFree(GetProcessHeap(), 0, line);
    if (token) p.CloseHandle(token);
    return FALSE;
  }

  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi = {};
  BOOL result;
  if (token) {
    // The hooks' data and the requests are the launcher's user's, in this
    // session: the library takes them as the user this thread acts as when
    // it first needs them. So does an administrator who elevated us with
    // another account's credentials.
    BOOL acting = p.ImpersonateLoggedOnUser(token);
    DropLeftoverRequests();
    if (acting) p.RevertToSelf();
    result = StartWithToken(token, line, folder, &si, &pi);
    if (result) {
      g_Admin.LauncherWnd = WaitForLauncherWindow(pi);
      g_Admin.LauncherPid = g_Admin.LauncherWnd ? pi.dwProcessId : 0;
      result = g_Admin.LauncherWnd != nullptr;
    }
  } else {
    // Not elevated, an older system, or no shell token: the launcher runs
    // on its own, hooks and all.
    DropLeftoverRequests();
    result = p.CreateProcessW(g_Admin.LauncherPath, line, nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                              nullptr, folder, &si, &pi);
  }
  if (pi.hProcess) p.CloseHandle(pi.hProcess);
  if (pi.hThread) p.CloseHandle(pi.hThread);
  if (token) p.CloseHandle(token);
  HeapFree(GetProcessHeap(), 0, line);
  return result;
}
