/*
 * Fills g_AdminPlatform, the table of function pointers through which the helper's start-up,
 * launcher start and request code reach the system, with the real Windows calls. Most entries
 * point straight at the API; a few small wrappers turn token, environment and message-box work
 * into single calls that report failure as 0 or NULL.
 */
#include "admin/platform.h"

#include "common/osversion.h"
#include "common/syslib.h"
#include "launcher/resources/resource.h"

AdminPlatform g_AdminPlatform;

// Reads the elevation type of our own process token; an unopenable token or a failed query both
// give 0, which StartLauncherDeElevated treats as not fully elevated.
static int RealElevationType() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
  TOKEN_ELEVATION_TYPE type;
  DWORD got = 0;
  int result = GetTokenInformation(token, TokenElevationType, &type, sizeof type, &got) ? (int)type : 0;
  CloseHandle(token);
  return result;
}

// The shell runs as the desktop user without elevation: its token, as a
// primary token we may start a process with.
static HANDLE RealDuplicateShellToken(HWND shell) {
  DWORD pid = 0;
  if (!GetWindowThreadProcessId(shell, &pid) || !pid) return nullptr;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return nullptr;
  // Only the duplicate is returned; the shell's own token and process handle are closed on every
  // path, and the caller closes the duplicate.
  HANDLE token = nullptr, primary = nullptr;
  if (OpenProcessToken(process, TOKEN_DUPLICATE | TOKEN_QUERY, &token)) {
    const DWORD access = TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT |
                         TOKEN_ADJUST_SESSIONID;
    if (!DuplicateTokenEx(token, access, nullptr, SecurityImpersonation, TokenPrimary, &primary)) primary = nullptr;
    CloseHandle(token);
  }
  CloseHandle(process);
  return primary;
}

// The environment functions: userenv is no known system library, so it is
// bound from the system folder, never looked for beside the helper.
static BOOL WINAPI RealCreateEnvironmentBlock(LPVOID* environment, HANDLE token, BOOL inherit) {
  typedef BOOL(WINAPI * CreateFn)(LPVOID*, HANDLE, BOOL);
  CreateFn create = (CreateFn)SystemFunction(L"userenv.dll", "CreateEnvironmentBlock");
  // The function is looked up on every call; when it cannot be found the result is FALSE, and the
  // launcher then starts with a NULL environment.
  return create && create(environment, token, inherit);
}

static BOOL WINAPI RealDestroyEnvironmentBlock(LPVOID environment) {
  typedef BOOL(WINAPI * DestroyFn)(LPVOID);
  DestroyFn destroy = (DestroyFn)SystemFunction(L"userenv.dll", "DestroyEnvironmentBlock");
  return destroy && destroy(environment);
}

static int RealShowMessage(int id, UINT flags) {
  wchar_t text[512];
  // A string id missing from the resources shows its number instead, so id 42 gives the text "42".
  if (!LoadStringW(GetModuleHandleW(nullptr), (UINT)id, text, 512)) wsprintfW(text, L"%d", id);
  return MessageBoxW(nullptr, text, L"Vantrel", flags | MB_SETFOREGROUND);
}

// wWinMain calls this before InitAdmin, whose launcher start and waits go through these pointers.
void BindAdminPlatform() {
  AdminPlatform& p = g_AdminPlatform;
  p.OsVersion = GetOSVersion;
  p.ElevationType = RealElevationType;
  p.GetShellWindow = GetShellWindow;
  p.DuplicateShellToken = RealDuplicateShellToken;
  p.CreateEnvironmentBlock = RealCreateEnvironmentBlock;
  p.DestroyEnvironmentBlock = RealDestroyEnvironmentBlock;
  p.CreateProcessWithTokenW = CreateProcessWithTokenW;
  p.CreateProcessW = CreateProcessW;
  p.WaitForInputIdle = WaitForInputIdle;
  p.WaitForSingleObject = WaitForSingleObject;
  p.GetProcessTimes = GetProcessTimes;
  p.CloseHandle = CloseHandle;
  p.GetTickCount = GetTickCount;
  p.Sleep = Sleep;
  p.ImpersonateLoggedOnUser = ImpersonateLoggedOnUser;
  p.RevertToSelf = RevertToSelf;
  p.ShowMessage = RealShowMessage;
}
