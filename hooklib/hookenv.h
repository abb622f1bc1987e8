// Platform calls of the gesture logic. One table per process, filled with the
// real calls; tests replace entries to feed synthetic time, key states and
// windows, and to see what would be posted, injected or timed.
#pragma once
#include <windows.h>

struct HookEnv {
  DWORD (WINAPI* Tick)(void);
  SHORT (WINAPI* KeyState)(int vk);
  BOOL (WINAPI* Post)(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  UINT (WINAPI* Inject)(UINT count, LPINPUT inputs, int size);

  // Mouse gestures.
  int (WINAPI* Metric)(int index);
  UINT (WINAPI* DoubleClickTime)(void);
  BOOL (WINAPI* CursorPos)(LPPOINT pt);
  HWND (WINAPI* WindowAt)(POINT pt);
  int (WINAPI* ClassName)(HWND wnd, LPWSTR name, int size);
  HWND (WINAPI* RelatedWindow)(HWND wnd, UINT cmd);
  HWND (WINAPI* Parent)(HWND wnd);
  BOOL (WINAPI* Visible)(HWND wnd);
  BOOL (WINAPI* WindowRect)(HWND wnd, LPRECT rect);
  HWND (WINAPI* FindWindowEx)(HWND parent, HWND after, LPCWSTR cls, LPCWSTR title);
  // The answer of the window to WM_NCHITTEST at a screen point; 0 when it
  // does not answer within ms.
  LRESULT (*NcHitTest)(HWND wnd, POINT pt, DWORD ms);
  // TRUE when the point lies on an item of a list view (of any process);
  // failures, and no answer within ms, count as on an item.
  BOOL (*ListViewItemAt)(HWND list, POINT pt, DWORD ms);
  // TRUE when UI Automation names the element at the point "UIItemsView";
  // FALSE when it does not or is not available. It asks the window's thread,
  // which may hang: it is called on a thread of the process's pool, which
  // it leaves as it found it (ItemsViewBackgroundWithin).
  BOOL (*ItemsViewBackgroundAt)(POINT pt);
  // Thread timers and out-of-context event hooks belong to the thread that
  // made them.
  DWORD (WINAPI* ThreadId)(void);
  UINT_PTR (WINAPI* SetTimer)(HWND wnd, UINT_PTR id, UINT ms, TIMERPROC proc);
  BOOL (WINAPI* KillTimer)(HWND wnd, UINT_PTR id);
  HWINEVENTHOOK (WINAPI* SetWinEventHook)(DWORD eventMin, DWORD eventMax, HMODULE module,
                                          WINEVENTPROC proc, DWORD process, DWORD thread,
                                          DWORD flags);
  BOOL (WINAPI* UnhookWinEvent)(HWINEVENTHOOK hook);
  // A message to another thread's queue (the request that ends its timer).
  BOOL (WINAPI* PostThread)(DWORD thread, UINT msg, WPARAM wParam, LPARAM lParam);
  // TRUE while that thread of this process runs; a thread that has ended
  // took its timers and event hooks along.
  BOOL (*ThreadAlive)(DWORD thread);
  // The thread that owns a window (GetWindowThreadProcessId).
  DWORD (WINAPI* WindowThread)(HWND wnd, LPDWORD process);
  // The stub page an earlier load of the library recorded in this process
  // (stubs.h), null when none; and the record of a new one.
  void* (*RecordedStubPage)(void);
  void (*RecordStubPage)(void* page);
  // A stub keeps the module of what it calls mapped for the length of the
  // call (GetModuleHandleExW by address), and lets it go after (FreeLibrary).
  BOOL (WINAPI* PinModule)(DWORD flags, LPCWSTR address, HMODULE* module);
  BOOL (WINAPI* UnpinModule)(HMODULE module);
};

extern HookEnv g_HookEnv;
