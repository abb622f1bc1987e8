// Installing and removing the global hooks for one session's data: the
// data tells the other processes of the user that a hook stands and who set
// it; the handle that is removed and the window that the low-level hooks
// post to stay in the process that set them (hooklib/local.h).
#pragma once
#include "hooklib/vnhook.h"

// Which hook, and what SetWindowsHookExW gets for it.
struct HookChoice {
  bool keyboard;   // else the mouse hook
  bool lowLevel;
  HOOKPROC proc;
  HMODULE module;
};

// Installs the hook with target as the window it posts to, unless one
// stands already (this process's, or one of a process that still runs):
// then TRUE and nothing changes. FALSE when the system refuses it.
BOOL InstallDataHook(SharedHookData* d, const HookChoice& c, HWND target);
// Removes this process's hook of that kind. A hook the data names for a
// process that has ended is forgotten; one of a process that still runs is
// left to it: FALSE, the caller may retry.
BOOL RemoveDataHook(SharedHookData* d, bool keyboard);
