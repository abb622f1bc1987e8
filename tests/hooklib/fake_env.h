// A synthetic platform for the hook logic: a settable clock, a key-state
// table, a small window tree, thread timers that fire when the test says so,
// and records of what would be posted and injected.
#pragma once
#include "hooklib/hookenv.h"
#include "hooklib/local.h"
#include "hooklib/mouse.h"
#include "hooklib/timers.h"
#include "hooklib/vnhook.h"
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string.h>
#include <utility>
#include <vector>

// The library's timer list, read by a test while nothing else runs in it:
// this thread's newest timer of kind (0 = none), and the rows in use.
inline UINT_PTR FindHookTimer(int kind, DWORD thread)
{
  UINT_PTR id = 0;
  for (const HookTimer& r : g_HookTimers.rows)
    if (r.kind == kind && r.thread == thread && r.id)
      id = r.id;  // ids of one thread grow: the last is the newest
  return id;
}

inline int CountHookTimers()
{
  int n = 0;
  for (const HookTimer& r : g_HookTimers.rows)
    n += r.kind != 0;
  return n;
}

struct PostedMessage {
  HWND wnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// A window of the fake tree; handles are small numbers.
struct FakeWindow {
  std::wstring cls;
  HWND parent = NULL;
  HWND next = NULL;  // further down the z-order
  bool visible = true;
  RECT rect = {};
  LRESULT ncHit = HTCLIENT;
  bool itemAt = false;  // a list view: the point is on an item
  DWORD thread = 0;     // the thread that owns it; 0: one the hook does not run on
  DWORD answerMs = 0;   // how long it takes to answer the title bar or hit test
};

struct FakeTimer {
  UINT ms;
  TIMERPROC proc;
};

// Thread timers: each thread numbers its own, so two threads may hold timers
// of the same id, and a thread sees and kills only its own.
typedef std::pair<DWORD, UINT_PTR> FakeTimerKey;  // thread, id

struct FakeHookEnv {
  DWORD tick = 100000;
  bool keys[256] = {};
  bool injectFails = false;
  bool setTimerFails = false;
  bool swapButtons = false;
  UINT doubleClickMs = 500;
  int doubleClickCx = 4, doubleClickCy = 4;
  int screenCx = 1920, screenCy = 1080;  // the primary monitor
  POINT cursor = {0, 0};
  std::vector<PostedMessage> posted;
  std::vector<INPUT> injected;
  std::map<HWND, FakeWindow> windows;
  HWND windowAtPoint = NULL;  // what WindowFromPoint answers
  bool itemsViewBackground = false;
  // Each question put to a window (title bar, list view hit test), with the
  // time it was given; the threads UI Automation was asked on.
  std::vector<std::pair<HWND, DWORD>> windowWaits;
  DWORD automationThreads[64] = {};
  volatile LONG automationAsks = 0;
  DWORD thread = 1;  // the thread the hook code runs on
  std::map<FakeTimerKey, FakeTimer> timers;
  std::map<DWORD, UINT_PTR> nextTimer;
  int winEventHooks = 0;
  WINEVENTPROC winEventProc = nullptr;
  HWINEVENTHOOK winEventHook = NULL;  // the last one set
  std::map<HWINEVENTHOOK, DWORD> winEventThreads;  // the thread of each hook set
  // Messages posted to threads' queues, in order, which stay there until a
  // test runs that thread's loop; threads that have ended (posting to them
  // fails).
  std::vector<std::pair<DWORD, PostedMessage>> threadPosted;
  std::vector<DWORD> threadPostLog;  // every thread posted to, in order
  std::set<DWORD> goneThreads;
  // Threads that ended whose ids now name threads of another process:
  // posting to them works, but nothing of ours runs there.
  std::set<DWORD> reusedThreads;
  // At each removal of an event hook: the thread, and the timers the
  // library still listed then.
  std::vector<std::pair<DWORD, int>> unhooks;
  // Runs as an event hook is being set (another thread acting meanwhile);
  // as a message is posted to a thread's queue.
  std::function<void()> whileSettingWinEvent;
  std::function<void(DWORD to)> whilePostingTo;
  // Runs while a window is asked its hit test: its program runs code
  // meanwhile, and may write the hook data.
  std::function<void()> whileHitTesting;
  // The stub page recorded in this process, as a new process starts
  // without one; the modules the stubs hold (pins less unpins), how often
  // they took one, and what happens as they take one (the library leaving
  // meanwhile, or gone: pinFails).
  void* recordedStubPage = nullptr;
  int stubPageRecords = 0;
  LONG modulesHeld = 0, pins = 0;
  bool pinFails = false;
  std::function<void()> whilePinning;

  // The timers, menu watch and process-own state of the library start
  // empty, as in a process that has just loaded it.
  FakeHookEnv() : saved_(g_HookEnv)
  {
    g_HookLocal = HookLocal();
    current_ = this;
    g_HookEnv = {Tick, KeyState, Post, Inject, Metric, DoubleClickTime, CursorPos, WindowAt,
                 ClassName, RelatedWindow, Parent, Visible, WindowRect, FindWindowEx, NcHitTest,
                 ListViewItemAt, ItemsViewBackgroundAt, ThreadId, SetTimer, KillTimer,
                 SetWinEventHook, UnhookWinEvent, PostThread, ThreadAlive, WindowThread,
                 RecordedStubPage, RecordStubPage, PinModule, UnpinModule};
    g_HookTimers = HookTimers();
  }
  ~FakeHookEnv()
  {
    g_HookLocal = HookLocal();
    g_HookTimers = HookTimers();
    g_HookEnv = saved_;
    current_ = nullptr;
  }
  FakeHookEnv(const FakeHookEnv&) = delete;
  FakeHookEnv& operator=(const FakeHookEnv&) = delete;

  // The system's view of a key going down or up, with the generic
  // Shift/Ctrl/Alt codes following their left and right keys.
  void SetKey(BYTE vk, bool down)
  {
    keys[vk] = down;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT)
      keys[VK_SHIFT] = keys[VK_LSHIFT] || keys[VK_RSHIFT];
    if (vk == VK_LCONTROL || vk == VK_RCONTROL)
      keys[VK_CONTROL] = keys[VK_LCONTROL] || keys[VK_RCONTROL];
    if (vk == VK_LMENU || vk == VK_RMENU)
      keys[VK_MENU] = keys[VK_LMENU] || keys[VK_RMENU];
  }

  // This thread's timer of that id, or null.
  const FakeTimer* Timer(UINT_PTR id) const
  {
    auto it = timers.find({thread, id});
    return it == timers.end() ? nullptr : &it->second;
  }

  // Runs this thread's timer with the given id as its message loop would.
  void FireTimer(UINT_PTR id)
  {
    const FakeTimer* t = Timer(id);
    if (t)
      t->proc(NULL, WM_TIMER, id, tick);
  }

  // The message loop of a thread takes what was posted to it: a WM_TIMER
  // naming a procedure runs that procedure there (as DispatchMessage does).
  void RunThreadLoop(DWORD which)
  {
    DWORD was = thread;
    thread = which;
    for (size_t i = 0; i < threadPosted.size();) {
      if (threadPosted[i].first != which) {
        i++;
        continue;
      }
      PostedMessage m = threadPosted[i].second;
      threadPosted.erase(threadPosted.begin() + i);
      if (m.msg == WM_TIMER && m.lParam)
        ((TIMERPROC)m.lParam)(NULL, WM_TIMER, m.wParam, tick);
    }
    thread = was;
  }

 private:
  HookEnv saved_;
  static inline FakeHookEnv* current_;

  static int WINAPI Metric(int index)
  {
    switch (index) {
    case SM_SWAPBUTTON: return current_->swapButtons;
    case SM_CXDOUBLECLK: return current_->doubleClickCx;
    case SM_CYDOUBLECLK: return current_->doubleClickCy;
    case SM_CXSCREEN: return current_->screenCx;
    case SM_CYSCREEN: return current_->screenCy;
    }
    return 0;
  }
  static UINT WINAPI DoubleClickTime(void) { return current_->doubleClickMs; }
  static BOOL WINAPI CursorPos(LPPOINT pt)
  {
    *pt = current_->cursor;
    return TRUE;
  }
  static const FakeWindow* Find(HWND wnd)
  {
    auto it = current_->windows.find(wnd);
    return it == current_->windows.end() ? nullptr : &it->second;
  }
  static HWND WINAPI WindowAt(POINT) { return current_->windowAtPoint; }
  static int WINAPI ClassName(HWND wnd, LPWSTR name, int size)
  {
    const FakeWindow* w = Find(wnd);
    if (!w || size <= 0)
      return 0;
    lstrcpynW(name, w->cls.c_str(), size);
    return lstrlenW(name);
  }
  static HWND WINAPI RelatedWindow(HWND wnd, UINT cmd)
  {
    const FakeWindow* w = Find(wnd);
    return w && cmd == GW_HWNDNEXT ? w->next : NULL;
  }
  static HWND WINAPI Parent(HWND wnd)
  {
    const FakeWindow* w = Find(wnd);
    return w ? w->parent : NULL;
  }
  static BOOL WINAPI Visible(HWND wnd)
  {
    const FakeWindow* w = Find(wnd);
    return w && w->visible;
  }
  static BOOL WINAPI WindowRect(HWND wnd, LPRECT rect)
  {
    const FakeWindow* w = Find(wnd);
    if (!w)
      return FALSE;
    *rect = w->rect;
    return TRUE;
  }
  // Children of parent (NULL = top level) in handle order, by class.
  static HWND WINAPI FindWindowEx(HWND parent, HWND after, LPCWSTR cls, LPCWSTR)
  {
    for (auto& [h, w] : current_->windows)
      if (w.parent == parent && (!after || h > after) && (!cls || w.cls == cls))
        return h;
    return NULL;
  }
  // A window slower than the time it is given uses all of it, and does not
  // answer.
  static bool Answers(const FakeWindow* w, HWND wnd, DWORD ms)
  {
    current_->windowWaits.push_back({wnd, ms});
    if (!w)
      return false;
    current_->tick += w->answerMs < ms ? w->answerMs : ms;
    return w->answerMs <= ms;
  }
  static LRESULT NcHitTest(HWND wnd, POINT, DWORD ms)
  {
    if (current_->whileHitTesting)
      current_->whileHitTesting();
    const FakeWindow* w = Find(wnd);
    return Answers(w, wnd, ms) ? w->ncHit : 0;
  }
  static BOOL ListViewItemAt(HWND wnd, POINT, DWORD ms)
  {
    const FakeWindow* w = Find(wnd);
    return !Answers(w, wnd, ms) || w->itemAt;
  }
  // Asked on whichever real thread the library chose.
  static BOOL ItemsViewBackgroundAt(POINT)
  {
    LONG n = InterlockedIncrement(&current_->automationAsks);
    if (n <= 64)
      current_->automationThreads[n - 1] = GetCurrentThreadId();
    return current_->itemsViewBackground;
  }
  static DWORD WINAPI WindowThread(HWND wnd, LPDWORD)
  {
    const FakeWindow* w = Find(wnd);
    return w ? w->thread : 0;
  }
  static void* RecordedStubPage() { return current_->recordedStubPage; }
  static void RecordStubPage(void* page)
  {
    current_->recordedStubPage = page;
    current_->stubPageRecords++;
  }
  static BOOL WINAPI PinModule(DWORD, LPCWSTR, HMODULE* module)
  {
    current_->pins++;
    if (current_->whilePinning)
      current_->whilePinning();
    if (current_->pinFails)
      return FALSE;
    current_->modulesHeld++;
    *module = GetModuleHandleW(NULL);
    return TRUE;
  }
  static BOOL WINAPI UnpinModule(HMODULE)
  {
    current_->modulesHeld--;
    return TRUE;
  }
  static DWORD WINAPI ThreadId(void) { return current_->thread; }
  static UINT_PTR WINAPI SetTimer(HWND, UINT_PTR, UINT ms, TIMERPROC proc)
  {
    if (current_->setTimerFails)
      return 0;
    UINT_PTR& next = current_->nextTimer[current_->thread];
    UINT_PTR id = ++next;
    current_->timers[{current_->thread, id}] = {ms, proc};
    return id;
  }
  static BOOL WINAPI KillTimer(HWND, UINT_PTR id)
  {
    return current_->timers.erase({current_->thread, id}) > 0;
  }
  static HWINEVENTHOOK WINAPI SetWinEventHook(DWORD, DWORD, HMODULE, WINEVENTPROC proc, DWORD,
                                              DWORD, DWORD)
  {
    if (current_->whileSettingWinEvent)
      current_->whileSettingWinEvent();
    current_->winEventHooks++;
    current_->winEventProc = proc;
    static int made;
    current_->winEventHook = (HWINEVENTHOOK)(INT_PTR)(0x7700 + ++made);
    current_->winEventThreads[current_->winEventHook] = current_->thread;
    return current_->winEventHook;
  }
  static BOOL WINAPI UnhookWinEvent(HWINEVENTHOOK hook)
  {
    // An event hook can be removed only by the thread that set it.
    auto it = current_->winEventThreads.find(hook);
    if (it != current_->winEventThreads.end() && it->second != current_->thread)
      return FALSE;
    current_->unhooks.push_back({current_->thread, CountHookTimers()});
    current_->winEventThreads.erase(hook);
    current_->winEventHooks--;
    return TRUE;
  }
  static BOOL WINAPI PostThread(DWORD to, UINT msg, WPARAM wParam, LPARAM lParam)
  {
    if (current_->whilePostingTo)
      current_->whilePostingTo(to);
    if (current_->goneThreads.count(to))
      return FALSE;
    current_->threadPostLog.push_back(to);
    if (!current_->reusedThreads.count(to))
      current_->threadPosted.push_back({to, {NULL, msg, wParam, lParam}});
    return TRUE;
  }
  static BOOL ThreadAlive(DWORD t)
  {
    return !current_->goneThreads.count(t) && !current_->reusedThreads.count(t);
  }
  static DWORD WINAPI Tick(void) { return current_->tick; }
  static SHORT WINAPI KeyState(int vk) { return current_->keys[vk & 0xFF] ? (SHORT)0x8000 : 0; }
  static BOOL WINAPI Post(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
  {
    current_->posted.push_back({wnd, msg, wParam, lParam});
    return TRUE;
  }
  // Injected key-downs reach the system: their keys read as down afterwards.
  static UINT WINAPI Inject(UINT count, LPINPUT inputs, int size)
  {
    if (size != (int)sizeof(INPUT) || current_->injectFails)
      return 0;
    for (UINT i = 0; i < count; i++) {
      current_->injected.push_back(inputs[i]);
      if (inputs[i].type == INPUT_KEYBOARD)
        current_->SetKey((BYTE)inputs[i].ki.wVk, !(inputs[i].ki.dwFlags & KEYEVENTF_KEYUP));
    }
    return count;
  }
};

// The window the ordinary hooks post to, as the launcher's main window.
inline void AddLauncherWindow(FakeHookEnv& env, HWND wnd)
{
  env.windows[wnd].cls = VN_LAUNCHER_WND_CLASS;
}

// A zeroed shared record per test, as the library sees it after loading.
inline std::unique_ptr<SharedHookData> NewSharedHookData()
{
  std::unique_ptr<SharedHookData> d(new SharedHookData);
  memset(d.get(), 0, sizeof(SharedHookData));
  return d;
}
