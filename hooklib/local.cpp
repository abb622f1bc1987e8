#include "hooklib/local.h"
#include "hooklib/hookenv.h"

HookLocal g_HookLocal;

// An ordinary hook runs inside whatever program gets the input: it posts
// only to a window of the launcher's class, whatever the data names.
static HWND CheckedSharedTarget(const HWND& shared)
{
  HWND target = ReadOnce(shared);
  wchar_t cls[32];
  if (!target || !g_HookEnv.ClassName(target, cls, 32) || lstrcmpW(cls, VN_LAUNCHER_WND_CLASS))
    return NULL;
  return target;
}

HWND MouseHookTarget(const SharedHookData* d, bool lowLevel)
{
  return lowLevel ? g_HookLocal.mouseTarget : CheckedSharedTarget(d->mouseTarget);
}

HWND KeyboardHookTarget(const SharedHookData* d, bool lowLevel)
{
  return lowLevel ? g_HookLocal.keyboardTarget : CheckedSharedTarget(d->keyboardTarget);
}
