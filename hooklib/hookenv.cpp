/*
 * Fills the process's one HookEnv table with the real platform calls, with two local adapters
 * where no system call has the needed shape.
 */
#include "hooklib/hookenv.h"
#include "hooklib/places.h"
#include "hooklib/stubs.h"

// A hung window costs at most ms; any failure reads as 0.
static LRESULT RealNcHitTest(HWND wnd, POINT pt, DWORD ms)
{
  DWORD_PTR answer = 0;
  if (!SendMessageBriefly(wnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y), ms, &answer))
    return 0;
  return (LRESULT)answer;
}

// Any open failure other than access denied means the thread is gone; an opened thread counts only
// while its handle is unsignaled.
static BOOL IsOwnThreadRunning(DWORD thread)
{
  HANDLE h = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, thread);
  // Out of reach (a sandboxed process): taken as running, as before.
  if (!h)
    return GetLastError() == ERROR_ACCESS_DENIED;
  // The id of an ended thread may name another process's thread by now.
  BOOL running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT &&
                 GetProcessIdOfThread(h) == GetCurrentProcessId();
  CloseHandle(h);
  return running;
}

// Entries are positional, so their order must follow HookEnv's fields exactly.
HookEnv g_HookEnv = {
    GetTickCount,
    GetAsyncKeyState,
    PostMessageW,
    SendInput,
    GetSystemMetrics,
    GetDoubleClickTime,
    GetCursorPos,
    WindowFromPoint,
    GetClassNameW,
    GetWindow,
    GetParent,
    IsWindowVisible,
    GetWindowRect,
    FindWindowExW,
    RealNcHitTest,
    HitTestRemoteListView,
    IsItemsViewBackgroundAt,
    GetCurrentThreadId,
    SetTimer,
    KillTimer,
    SetWinEventHook,
    UnhookWinEvent,
    PostThreadMessageW,
    IsOwnThreadRunning,
    GetWindowThreadProcessId,
    RecordedHookStubPage,
    RecordHookStubPage,
    GetModuleHandleExW,
    FreeLibrary,
};
