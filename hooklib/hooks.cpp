#include "hooklib/hooks.h"
#include "hooklib/local.h"

static bool ProcessStart(HANDLE process, FILETIME* started)
{
  FILETIME exited, kernel, user;
  return GetProcessTimes(process, started, &exited, &kernel, &user) != FALSE;
}

static HookOwner OwnHookOwner()
{
  HookOwner owner = {GetCurrentProcessId(), {}};
  if (!ProcessStart(GetCurrentProcess(), &owner.started))
    owner.started = FILETIME();
  return owner;
}

// Whether the process a hook's owner names still runs (the same process,
// not one that got its id since). One out of our reach counts as running.
static bool IsHookOwnerRunning(const HookOwner& owner)
{
  if (!owner.process)
    return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                               owner.process);
  if (!process)
    return GetLastError() == ERROR_ACCESS_DENIED;  // running, out of our reach
  FILETIME started;
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT &&
                 ProcessStart(process, &started) &&
                 CompareFileTime(&started, &owner.started) == 0;
  CloseHandle(process);
  return running;
}

// The fields of one kind of hook, in the data and in this process.
struct HookFields {
  HHOOK* shared;
  HookOwner* owner;
  HWND* sharedTarget;
  HHOOK* own;
  HWND* ownTarget;
  UINT32 lowLevelKind;
};

static HookFields FieldsOf(SharedHookData* d, bool keyboard)
{
  HookLocal& l = g_HookLocal;
  if (keyboard)
    return {&d->keyboardHook, &d->keyboardHookOwner, &d->keyboardTarget, &l.keyboardHook,
            &l.keyboardTarget, HOOKKIND_KEYBOARD_LL};
  return {&d->mouseHook, &d->mouseHookOwner, &d->mouseTarget, &l.mouseHook, &l.mouseTarget,
          HOOKKIND_MOUSE_LL};
}

// Whether the data names a hook of another process that still runs: a
// launcher with hooks of its own, or the helper's.
static bool OtherProcessHookStands(SharedHookData* d, const HookFields& f)
{
  if (!ReadOnce(*f.shared))
    return false;
  HookOwner owner = ReadOnce(*f.owner);
  return owner.process != GetCurrentProcessId() && IsHookOwnerRunning(owner);
}

// A handle the data names for a process that has ended: Windows removed
// that hook with its thread; Wine may keep it in the chain, where it holds
// up the hooks behind it.
static void ForgetStaleHook(const HookFields& f)
{
  if (HHOOK stale = ReadOnce(*f.shared))
    UnhookWindowsHookEx(stale);
  *f.shared = NULL;
}

BOOL InstallDataHook(SharedHookData* d, const HookChoice& c, HWND target)
{
  HookFields f = FieldsOf(d, c.keyboard);
  if (*f.own || OtherProcessHookStands(d, f))
    return TRUE;
  ForgetStaleHook(f);
  *f.ownTarget = target;
  *f.sharedTarget = target;
  UINT32 kinds = ReadOnce(d->hookKinds);
  d->hookKinds = c.lowLevel ? kinds | f.lowLevelKind : kinds & ~f.lowLevelKind;
  int id = c.keyboard ? (c.lowLevel ? WH_KEYBOARD_LL : WH_KEYBOARD)
                      : (c.lowLevel ? WH_MOUSE_LL : WH_MOUSE);
  HHOOK h = SetWindowsHookExW(id, c.proc, c.module, 0);
  *f.own = h;
  *f.owner = OwnHookOwner();
  *f.shared = h;
  return h != NULL;
}

BOOL RemoveDataHook(SharedHookData* d, bool keyboard)
{
  HookFields f = FieldsOf(d, keyboard);
  if (HHOOK own = *f.own) {
    // Kept when the system refuses, so the caller can retry.
    if (!UnhookWindowsHookEx(own))
      return FALSE;
    *f.own = NULL;
    if (ReadOnce(*f.shared) == own)
      *f.shared = NULL;
    return TRUE;
  }
  if (OtherProcessHookStands(d, f))
    return FALSE;
  ForgetStaleHook(f);
  return TRUE;
}
