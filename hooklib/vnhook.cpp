// VnHook.dll: the exports and the hook procedures over this process's view
// of the session's hook data (session.cpp). The gesture logic lives in
// plain functions over that record (settings.cpp, keyboard.cpp, mouse.cpp,
// places.cpp, circle.cpp, adminring.cpp, hooks.cpp).
#include "hooklib/vnhook.h"
#include "hooklib/adminring.h"
#include "hooklib/circle.h"
#include "hooklib/hooks.h"
#include "hooklib/keyboard.h"
#include "hooklib/local.h"
#include "hooklib/mouse.h"
#include "hooklib/places.h"
#include "hooklib/session.h"
#include "hooklib/settings.h"
#include "hooklib/timers.h"
#include <type_traits>

// This process's view of the session's hook data, mapped at the first
// export or hook call that needs it (never under the loader lock), and a
// failure remembered for a second: a process that may not open it (another
// user's, a low-integrity one) asks again rarely.
static SharedHookData* volatile s_data;
static HANDLE s_dataSection;
static SRWLOCK s_dataLock = SRWLOCK_INIT;
static DWORD s_dataFailedAt;
static bool s_dataFailed;
static const DWORD kDataRetryMs = 1000;

static SharedHookData* Data()
{
  if (SharedHookData* d = s_data)
    return d;
  AcquireSRWLockExclusive(&s_dataLock);
  SharedHookData* d = s_data;
  if (!d && !(s_dataFailed && GetTickCount() - s_dataFailedAt < kDataRetryMs)) {
    HookDataOwner owner;
    HANDLE section = NULL;
    if (OwnHookDataOwner(&owner))
      d = MapHookData(owner, &section);
    if (d) {
      s_dataSection = section;
      s_data = d;
    } else {
      s_dataFailed = true;
      s_dataFailedAt = GetTickCount();
    }
  }
  ReleaseSRWLockExclusive(&s_dataLock);
  return d;
}

// Per process.
static HINSTANCE s_module;
static volatile LONG s_keyBusy;    // ordinary keyboard hook
static volatile LONG s_llKeyBusy;  // low-level keyboard hook
static UINT32 s_osVersion;

// Windows 2000 (500) brought the low-level hooks.
static UINT32 HookOsVersion()
{
  if (s_osVersion)
    return s_osVersion;
  static const WORD versions[] = {0x0A00, 0x0603, 0x0602, 0x0601, 0x0600, 0x0502, 0x0501, 0x0500};
  UINT32 found = 400;
  for (WORD v : versions) {
    OSVERSIONINFOEXW vi = {sizeof(vi)};
    vi.dwMajorVersion = HIBYTE(v);
    vi.dwMinorVersion = LOBYTE(v);
    DWORDLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    if (VerifyVersionInfoW(&vi, VER_MAJORVERSION | VER_MINORVERSION, mask)) {
      found = HIBYTE(v) * 100 + LOBYTE(v);
      break;
    }
  }
  s_osVersion = found;
  return found;
}

static LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam)
{
  if (code == HC_ACTION && !InterlockedExchange(&s_keyBusy, 1)) {
    SharedHookData* d = Data();
    BOOL down = (lParam & 0x80000000) == 0;
    BOOL swallow = d && MatchHotKey(d, (BYTE)wParam, GetTickCount(), down, false);
    InterlockedExchange(&s_keyBusy, 0);
    if (swallow)
      return 1;
  }
  return CallNextHookEx(NULL, code, wParam, lParam);
}

static LRESULT CALLBACK LowLevelKeyboardHookProc(int code, WPARAM wParam, LPARAM lParam)
{
  if (code == HC_ACTION && g_HookLocal.keyboardTarget) {
    const KBDLLHOOKSTRUCT* k = (const KBDLLHOOKSTRUCT*)lParam;
    if (!IsInjectSignature(k->dwExtraInfo) && !InterlockedExchange(&s_llKeyBusy, 1)) {
      SharedHookData* d = Data();
      BOOL down = wParam != WM_KEYUP && wParam != WM_SYSKEYUP && !(k->flags & LLKHF_UP);
      BOOL swallow = d && MatchHotKey(d, (BYTE)k->vkCode, k->time, down, true);
      InterlockedExchange(&s_llKeyBusy, 0);
      if (swallow)
        return 1;
    }
  }
  return CallNextHookEx(NULL, code, wParam, lParam);
}

static LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam)
{
  if (code == HC_ACTION && lParam) {
    const MOUSEHOOKSTRUCTEX* m = (const MOUSEHOOKSTRUCTEX*)lParam;
    SharedHookData* d = Data();
    if (d && OnMouseHookEvent(d, (UINT)wParam, m->pt, m->mouseData, m->dwExtraInfo, false))
      return 1;
  }
  return CallNextHookEx(NULL, code, wParam, lParam);
}

static LRESULT CALLBACK LowLevelMouseHookProc(int code, WPARAM wParam, LPARAM lParam)
{
  if (code == HC_ACTION && lParam) {
    const MSLLHOOKSTRUCT* m = (const MSLLHOOKSTRUCT*)lParam;
    SharedHookData* d = Data();
    if (d && OnMouseHookEvent(d, (UINT)wParam, m->pt, m->mouseData, m->dwExtraInfo, true))
      return 1;
  }
  return CallNextHookEx(NULL, code, wParam, lParam);
}

extern "C" {

UINT32 WINAPI VnGetDllVersion(void)
{
  return HOOKDLL_VERSION;
}

void WINAPI VnSetDllData(int kind, void* p, void* q)
{
  if (SharedHookData* d = Data())
    ApplyDllData(d, kind, p, q);
}

BOOL WINAPI VnOperateMouseHook(int op, HWND target, BOOL lowLevel)
{
  SharedHookData* d = Data();
  if (op == HOOKOP_INSTALL) {
    if (!d)
      return FALSE;
    bool ll = lowLevel && HookOsVersion() >= 500;
    HookChoice c = {false, ll, ll ? LowLevelMouseHookProc : MouseHookProc, s_module};
    if (InstallDataHook(d, c, target))
      return TRUE;
    RemoveDataHook(d, false);
    return FALSE;
  }
  if (op == HOOKOP_REMOVE)
    return !d || RemoveDataHook(d, false);
  return TRUE;
}

BOOL WINAPI VnOperateKeyboardHook(int op, HWND target)
{
  SharedHookData* d = Data();
  if (op == HOOKOP_INSTALL) {
    if (!d)
      return FALSE;
    bool ll = HookOsVersion() >= 500;
    HookChoice c = {true, ll, ll ? LowLevelKeyboardHookProc : KeyboardHookProc, s_module};
    return InstallDataHook(d, c, target);
  }
  if (op == HOOKOP_REMOVE)
    return !d || RemoveDataHook(d, true);
  return TRUE;
}

int WINAPI VnSetAdminReq(int kind, INT_PTR a, INT_PTR b)
{
  SharedHookData* d = Data();
  return d ? SetAdminRequest(d, kind, a, b) : 0;
}

BOOL WINAPI VnClearAdminReq(int index)
{
  SharedHookData* d = Data();
  return d && ClearAdminRequest(d, index);
}

BOOL WINAPI VnGetAdminReq(int* kind, INT_PTR* a, INT_PTR* b)
{
  SharedHookData* d = Data();
  return d && GetAdminRequest(d, kind, a, b);
}

// No component calls it; kept for callers that feed moves themselves.
void WINAPI VnCheckMouseCircle(POINT pt)
{
  SharedHookData* d = Data();
  if (d && ReadOnce(d->circleEnables) && !(ReadOnce(d->suspendFlags) & HOOKSUSPEND_CIRCLES))
    OnMouseHookEvent(d, WM_MOUSEMOVE, pt, 0, 0, true);
}

BOOL WINAPI VnCheckPtOnEdge(POINT pt, int type)
{
  SharedHookData* d = Data();
  return d && CheckPtOnEdge(d, pt, type);
}

int WINAPI VnIsExplorerWindow(HWND window, POINT pt, UINT whereBits, int actionIndex)
{
  return IsExplorerWindow(window, pt, whereBits, actionIndex);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
  if (reason == DLL_PROCESS_ATTACH) {
    s_module = instance;
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH && !reserved) {
    // Timers and the menu watch call into the library: end ours, ask the
    // other threads to end theirs, and leave what is left to the stub page.
    // Nothing waits here, under the loader lock, inside another program.
    CancelHookTimers();
    CloseAdminMutex();
    UnmapHookData(s_data, s_dataSection);
    s_data = NULL;
  }
  return TRUE;
}

}  // extern "C"
// The binders call through the header's types: keep the definitions in step.
static_assert(std::is_same<decltype(&VnGetDllVersion), VnGetDllVersionFn>::value, "");
static_assert(std::is_same<decltype(&VnSetDllData), VnSetDllDataFn>::value, "");
static_assert(std::is_same<decltype(&VnOperateMouseHook), VnOperateMouseHookFn>::value, "");
static_assert(std::is_same<decltype(&VnOperateKeyboardHook), VnOperateKeyboardHookFn>::value, "");
static_assert(std::is_same<decltype(&VnSetAdminReq), VnSetAdminReqFn>::value, "");
static_assert(std::is_same<decltype(&VnClearAdminReq), VnClearAdminReqFn>::value, "");
static_assert(std::is_same<decltype(&VnGetAdminReq), VnGetAdminReqFn>::value, "");
static_assert(std::is_same<decltype(&VnCheckMouseCircle), VnCheckMouseCircleFn>::value, "");
static_assert(std::is_same<decltype(&VnCheckPtOnEdge), VnCheckPtOnEdgeFn>::value, "");
static_assert(std::is_same<decltype(&VnIsExplorerWindow), VnIsExplorerWindowFn>::value, "");
