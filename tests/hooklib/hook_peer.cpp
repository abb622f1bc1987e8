// A second process for the hook library tests. It maps VnHook.dll from its
// own folder and does one thing, named by the first argument:
//   set-and-wait READY GO a b   queue a window request (a, b), tell the test
//                               it is ready, wait to be let go
//   install-hooks READY GO      install both hooks, tell the test, pump until
//                               let go, end without removing them
//   list-view READY GO HANG ms  run a list view (listhost.h)
//   unload-with-timers          let a right click and a held-back middle
//                               click set the library's timers and menu
//                               watch, then unload it and live on
//   unload-with-timers-elsewhere [busy] the same with the hook, its timers
//                               and its watch on a second thread that goes
//                               on pumping (busy: that pumps nothing until
//                               the library has left, then goes on), while
//                               the first thread unloads
//   com-on-demand               map the library, then take its UI Automation
//                               path; COM must load for that path only
//   reload-with-timers FILE     load and unload the library 100 times, each
//                               time with a timer and a menu watch set by
//                               its hook on a second thread that reads no
//                               message while the library leaves; 0 when no
//                               unload took 250 ms (20) and the memory after
//                               the last unload is within one stub page of
//                               that after the first (21; 22 both), each
//                               request to end the second thread's timer
//                               ended it (23) and some round asked (24);
//                               the figures go to FILE
//   stub-record READY GO PLANT  tell the test it may make what it plants,
//                               wait to be let go; plant PLANT in our own
//                               environment (none, garbage, unmapped,
//                               readonly, guarded, mapped: a record naming
//                               such memory; inherited and section: what
//                               the test planted); load the library, let
//                               its hook set its timers and watch (twice:
//                               6 when it stops working), unload it, twice:
//                               the record must name a stub page of ours
//                               (12), the same both times (13);
//                               tell the test, wait to be let go again
// Exit code 0 = done; others name the step that failed. The process links
// no COM library itself.
#include "hooklib/vnhook.h"
#include "hooklib/listhost.h"
#include "hooklib/stubs.h"
#include <stdlib.h>
#include <wchar.h>

static HMODULE LoadHookLibrary()
{
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  if (!n || n >= MAX_PATH)
    return NULL;
  wchar_t* slash = wcsrchr(path, L'\\');
  if (!slash)
    return NULL;
  wcscpy(slash + 1, L"VnHook.dll");
  return LoadLibraryW(path);
}

// Handles the messages that came; a posted msg seen on the way is counted.
static void Pump(DWORD ms, UINT msg = 0, int* seen = nullptr)
{
  DWORD start = GetTickCount();
  do {
    MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
      if (msg && m.message == msg && seen)
        ++*seen;
      DispatchMessageW(&m);
    }
  } while (GetTickCount() - start < ms);
}

static int SetAndWait(HMODULE lib, wchar_t** argv)
{
  VnSetAdminReqFn set = (VnSetAdminReqFn)GetProcAddress(lib, "_VnSetAdminReq");
  if (!set)
    return 4;
  set(ADMINREQ_WINDOWOP, (INT_PTR)_wcstoui64(argv[4], NULL, 0), (INT_PTR)wcstol(argv[5], NULL, 0));
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
  if (!ready || !go)
    return 5;
  SetEvent(ready);
  DWORD r = WaitForSingleObject(go, 10000);
  FreeLibrary(lib);
  return r == WAIT_OBJECT_0 ? 0 : 6;
}

static int InstallHooks(HMODULE lib, wchar_t** argv)
{
  auto mouse = (VnOperateMouseHookFn)GetProcAddress(lib, "_VnOperateMouseHook");
  auto keyboard = (VnOperateKeyboardHookFn)GetProcAddress(lib, "_VnOperateKeyboardHook");
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
  if (!mouse || !keyboard || !ready || !go)
    return 4;
  HWND wnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
  if (!mouse(HOOKOP_INSTALL, wnd, TRUE) || !keyboard(HOOKOP_INSTALL, wnd))
    return 5;
  SetEvent(ready);
  // Low-level hooks run on this thread: it keeps pumping while it waits.
  while (MsgWaitForMultipleObjects(1, &go, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
    Pump(0);
  ExitProcess(0);
}

static int ListView(wchar_t** argv)
{
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
  HANDLE hang = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, argv[4]);
  if (!ready || !go || !hang)
    return 4;
  return RunListHost(ready, go, hang, (DWORD)wcstoul(argv[5], NULL, 0));
}

static DWORD WINAPI SendClicks(void*)
{
  const DWORD flags[] = {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_MIDDLEDOWN,
                         MOUSEEVENTF_MIDDLEUP};
  for (DWORD f : flags) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = f;
    SendInput(1, &in, sizeof(in));
    Sleep(30);
  }
  return 0;
}

static int UnloadWithTimers(HMODULE lib)
{
  auto setData = (VnSetDllDataFn)GetProcAddress(lib, "_VnSetDllData");
  auto mouse = (VnOperateMouseHookFn)GetProcAddress(lib, "_VnOperateMouseHook");
  if (!setData || !mouse)
    return 4;
  // Action 1 (right click) closes menus: a timer and an event hook. Action 27
  // (middle double click) with hold-back: a lone middle click waits on a
  // replay timer.
  UINT32 where[kMouseSettingCount] = {};
  where[1] = 1;
  where[27] = 1;
  setData(DLLDATA_MOUSE, where, NULL);
  UINT32 options[kOptionWordCount] = {0x20000};
  setData(DLLDATA_OPTIONS, options, NULL);
  HWND wnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
  if (!mouse(HOOKOP_INSTALL, wnd, TRUE))
    return 5;
  // Low-level hooks run on this thread: pump while the clicks go out, and
  // unload well before the timers (500 ms) come due.
  HANDLE sender = CreateThread(NULL, 0, SendClicks, NULL, 0, NULL);
  int actions = 0;
  while (sender && MsgWaitForMultipleObjects(1, &sender, FALSE, 5000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
    Pump(0, WMA_MOUSEACTION, &actions);
  Pump(50, WMA_MOUSEACTION, &actions);
  if (!actions)
    return 6;  // the hook never saw the right click
  for (int i = 0; i < 300 && !mouse(HOOKOP_REMOVE, NULL, FALSE); i++)
    Sleep(10);

  FreeLibrary(lib);
  if (GetModuleHandleW(L"VnHook.dll"))
    return 7;  // still mapped: nothing to show
  // A window being made is what the menu watch listens for.
  HWND made = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 1500) {
    MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
      if (m.message == WM_TIMER && !m.hwnd)
        return 8;  // a timer of the library outlived it: this process sets none
      DispatchMessageW(&m);
    }
  }
  DestroyWindow(made);
  return 0;
}

// A thread that sends a right click each time it is asked to, until asked
// with no event to answer: one for all the rounds of a test, whose memory
// no thread made and ended per round muddles.
struct RightClicker {
  HANDLE ask = CreateEventW(NULL, FALSE, FALSE, NULL);
  volatile LONG stop = 0;
  HANDLE thread = CreateThread(NULL, 0, Run, this, 0, NULL);

  static DWORD WINAPI Run(void* p)
  {
    RightClicker* c = (RightClicker*)p;
    while (WaitForSingleObject(c->ask, 30000) == WAIT_OBJECT_0 && !c->stop) {
      INPUT in[2] = {};
      in[0].type = in[1].type = INPUT_MOUSE;
      in[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
      in[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
      SendInput(2, in, sizeof(INPUT));
    }
    return 0;
  }
  ~RightClicker()
  {
    InterlockedExchange(&stop, 1);
    SetEvent(ask);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(ask);
  }
};

// Clicks through the library's low-level hook on this thread, with wnd as
// its target, set its timers and menu watch here; 0, or the step that
// failed. A right click and a middle click (a replay timer too), or, with
// a clicker, its right click alone (the menu watch and its timer).
static int SetTimersHere(HMODULE lib, HWND wnd, int* actions, RightClicker* clicker = nullptr)
{
  auto setData = (VnSetDllDataFn)GetProcAddress(lib, "_VnSetDllData");
  auto mouse = (VnOperateMouseHookFn)GetProcAddress(lib, "_VnOperateMouseHook");
  if (!setData || !mouse)
    return 4;
  UINT32 where[kMouseSettingCount] = {};
  where[1] = 1;
  where[27] = 1;
  setData(DLLDATA_MOUSE, where, NULL);
  UINT32 options[kOptionWordCount] = {0x20000};
  setData(DLLDATA_OPTIONS, options, NULL);
  if (!mouse(HOOKOP_INSTALL, wnd, TRUE))
    return 5;
  if (clicker) {
    SetEvent(clicker->ask);
  } else {
    HANDLE sender = CreateThread(NULL, 0, SendClicks, NULL, 0, NULL);
    while (sender && MsgWaitForMultipleObjects(1, &sender, FALSE, 5000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
      Pump(0, WMA_MOUSEACTION, actions);
    if (sender)
      CloseHandle(sender);
  }
  // The right click's action, and its up, which the hook takes too.
  for (DWORD start = GetTickCount(); !*actions && GetTickCount() - start < 2000;)
    Pump(0, WMA_MOUSEACTION, actions);
  Pump(clicker ? 10 : 50, WMA_MOUSEACTION, actions);
  if (!*actions)
    return 6;  // the hook never saw the right click
  for (int i = 0; i < 300 && !mouse(HOOKOP_REMOVE, NULL, FALSE); i++)
    Sleep(10);
  return 0;
}

struct Elsewhere {
  HMODULE lib;
  HANDLE timersSet;  // the second thread has its timers
  HANDLE unloaded;   // the first thread has unloaded the library
  bool busy;         // the second thread reads no message meanwhile
  int result;
};

// The second thread: its timers and watch, then its message loop, in which
// nothing of the library may come after the unload.
static DWORD WINAPI TimersElsewhere(void* p)
{
  Elsewhere* e = (Elsewhere*)p;
  int actions = 0;
  HWND wnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
  e->result = SetTimersHere(e->lib, wnd, &actions);
  SetEvent(e->timersSet);
  if (e->result)
    return 0;
  // Pumping while the first thread unloads: its request to end our timers
  // comes through here. Busy, this thread finds the request, and its timers
  // and watch, only after the library has left.
  if (e->busy) {
    WaitForSingleObject(e->unloaded, 10000);
    Pump(0);
  } else {
    while (MsgWaitForMultipleObjects(1, &e->unloaded, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
      Pump(0);
  }
  // A window being made is what the menu watch listens for.
  HWND made = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 1500) {
    MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
      if (m.message == WM_TIMER && !m.hwnd) {
        e->result = 8;  // a timer of the library outlived it: this process sets none
        return 0;
      }
      DispatchMessageW(&m);
    }
  }
  DestroyWindow(made);
  return 0;
}

static int UnloadWithTimersElsewhere(HMODULE lib, bool busy)
{
  Elsewhere e = {lib, CreateEventW(NULL, TRUE, FALSE, NULL), CreateEventW(NULL, TRUE, FALSE, NULL),
                 busy, 0};
  HANDLE second = CreateThread(NULL, 0, TimersElsewhere, &e, 0, NULL);
  if (!second || !e.timersSet || !e.unloaded)
    return 9;
  if (WaitForSingleObject(e.timersSet, 10000) != WAIT_OBJECT_0)
    return 10;
  if (e.result)
    return e.result;
  FreeLibrary(lib);
  bool mapped = GetModuleHandleW(L"VnHook.dll") != NULL;
  SetEvent(e.unloaded);
  WaitForSingleObject(second, 20000);
  if (mapped)
    return 7;  // still mapped: nothing to show
  return e.result;
}

// The address space of this process: what is committed, and what is taken
// at all (reserved or committed).
struct MemoryUse {
  SIZE_T committed, taken;
};

static MemoryUse MeasureMemory()
{
  MemoryUse use = {};
  MEMORY_BASIC_INFORMATION m;
  for (BYTE* at = NULL; VirtualQuery(at, &m, sizeof(m)) == sizeof(m);) {
    if (m.State == MEM_COMMIT)
      use.committed += m.RegionSize;
    if (m.State != MEM_FREE)
      use.taken += m.RegionSize;
    BYTE* next = (BYTE*)m.BaseAddress + m.RegionSize;
    if (next <= at)
      break;
    at = next;
  }
  return use;
}

struct Reloads {
  HMODULE lib;       // this round's load
  HANDLE go;         // the second thread sets its timers with lib
  HANDLE set;        // it has (result says how it went)
  HANDLE unloaded;   // the library has left
  HANDLE settled;    // the second thread has read what was left to it
  volatile LONG stop;
  int result;
  int asked;         // rounds in which the leaving library asked this thread to end its timer
};

// The second thread: per round its timer and watch, then no message until
// the library has left; then it reads the request to end its timer, and
// makes a window, which the watch would see.
static DWORD WINAPI ReloadRounds(void* p)
{
  Reloads* r = (Reloads*)p;
  HWND wnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
  RightClicker clicker;
  while (WaitForSingleObject(r->go, 30000) == WAIT_OBJECT_0 && !r->stop) {
    int actions = 0;
    r->result = SetTimersHere(r->lib, wnd, &actions, &clicker);
    SetEvent(r->set);
    if (r->result)
      return 0;
    WaitForSingleObject(r->unloaded, 30000);
    // The request to end this thread's timer runs its stub: the timer is
    // gone after it (killing it again fails).
    bool asked = false;
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
      bool request = m.message == WM_TIMER && !m.hwnd && m.lParam;
      DispatchMessageW(&m);
      if (request && KillTimer(NULL, m.wParam))
        r->result = 23;  // the request left its timer running
      asked |= request;
    }
    r->asked += asked;
    HWND made = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    int late = 0;
    Pump(10, WM_TIMER, &late);
    DestroyWindow(made);
    Pump(0, WM_TIMER, &late);
    if (late)
      r->result = 8;  // a timer of the library came due after its request
    SetEvent(r->settled);
  }
  DestroyWindow(wnd);
  return 0;
}

static int ReloadWithTimers(const wchar_t* report)
{
  const int kRounds = 100;
  // A wait for the other thread (about a second before) stands far above
  // what a busy machine adds to one unload (seen: 58 ms).
  const double kUnloadLimitMs = 250;
  const SIZE_T kStubPageReservation = 64 * 1024;
  Reloads r = {NULL, CreateEventW(NULL, FALSE, FALSE, NULL), CreateEventW(NULL, FALSE, FALSE, NULL),
               CreateEventW(NULL, FALSE, FALSE, NULL), CreateEventW(NULL, FALSE, FALSE, NULL), 0, 0, 0};
  HANDLE second = CreateThread(NULL, 0, ReloadRounds, &r, 0, NULL);
  if (!second || !r.go || !r.set || !r.unloaded || !r.settled)
    return 9;
  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  double slowest = 0;
  MemoryUse first = {}, last = {};
  int result = 0;
  for (int round = 0; round < kRounds && !result; round++) {
    r.lib = LoadHookLibrary();
    if (!r.lib) {
      result = 3;
      break;
    }
    SetEvent(r.go);
    if (WaitForSingleObject(r.set, 30000) != WAIT_OBJECT_0) {
      result = 10;
      break;
    }
    result = r.result;
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    FreeLibrary(r.lib);
    QueryPerformanceCounter(&t1);
    bool mapped = GetModuleHandleW(L"VnHook.dll") != NULL;
    double ms = (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)freq.QuadPart;
    if (ms > slowest)
      slowest = ms;
    SetEvent(r.unloaded);
    if (result)
      break;
    if (WaitForSingleObject(r.settled, 30000) != WAIT_OBJECT_0) {
      result = 10;
      break;
    }
    result = r.result;
    if (mapped)
      result = 7;  // still mapped: nothing to show
    (round ? last : first) = MeasureMemory();
  }
  InterlockedExchange(&r.stop, 1);
  SetEvent(r.go);
  WaitForSingleObject(second, 30000);
  CloseHandle(second);
  CloseHandle(r.go);
  CloseHandle(r.set);
  CloseHandle(r.unloaded);
  CloseHandle(r.settled);
  // Every round's timer normally outlives its load; the machine may be slow
  // enough that some come due first, but not all.
  if (!result && !r.asked)
    result = 24;
  LONGLONG committed = (LONGLONG)last.committed - (LONGLONG)first.committed;
  LONGLONG taken = (LONGLONG)last.taken - (LONGLONG)first.taken;
  if (report) {
    HANDLE f = CreateFileW(report, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (f != INVALID_HANDLE_VALUE) {
      char line[200];
      int n = wsprintfA(line, "slowest unload %d us; after the last unload against the first: "
                        "committed %d KB, reserved %d KB more (one stub page %d KB); "
                        "%d of %d rounds asked the other thread to end its timer",
                        (int)(slowest * 1000), (int)(committed / 1024), (int)(taken / 1024),
                        (int)(kStubPageReservation / 1024), r.asked, kRounds);
      DWORD written;
      WriteFile(f, line, (DWORD)n, &written, NULL);
      CloseHandle(f);
    }
  }
  if (result)
    return result;
  bool slow = slowest > kUnloadLimitMs;
  bool grew = committed > (LONGLONG)kStubPageReservation || taken > (LONGLONG)kStubPageReservation;
  return slow && grew ? 22 : slow ? 20 : grew ? 21 : 0;
}

// This process's start, as the stub page's record names it.
static UINT64 OwnStart()
{
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  return (UINT64)created.dwHighDateTime << 32 | created.dwLowDateTime;
}

static void SetStubRecord(const void* page)
{
  wchar_t name[32], text[80];
  HookStubRecordVariable(name);
  FormatStubPageRecord(GetCurrentProcessId(), OwnStart(), (UINT64)(UINT_PTR)page, text);
  SetEnvironmentVariableW(name, text);
}

// What a program may hold in its environment before the library's first
// load in it: a record that is none, or one naming memory that is not a
// stub page of the library. False when it could not be made.
static bool PlantStubRecord(const wchar_t* plant)
{
  if (!wcscmp(plant, L"none") || !wcscmp(plant, L"inherited") || !wcscmp(plant, L"section"))
    return true;
  if (!wcscmp(plant, L"garbage")) {
    wchar_t name[32];
    HookStubRecordVariable(name);
    return SetEnvironmentVariableW(name, L"zz:not a record:\x01");
  }
  const DWORD kPages = 2 * 4096;
  void* page = NULL;
  if (!wcscmp(plant, L"unmapped")) {
    page = VirtualAlloc(NULL, kPages, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (page)
      VirtualFree(page, 0, MEM_RELEASE);
  } else if (!wcscmp(plant, L"readonly")) {
    page = VirtualAlloc(NULL, kPages, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY);
  } else if (!wcscmp(plant, L"guarded")) {
    page = VirtualAlloc(NULL, kPages, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD);
  } else if (!wcscmp(plant, L"mapped")) {
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, kPages, NULL);
    page = section ? MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0) : NULL;
    if (page)
      memset(page, 0x56, kPages);
  }
  if (!page)
    return false;
  SetStubRecord(page);
  return true;
}

// The page this process's record names, when it is executable private
// memory of this process: a stub page; null otherwise.
static void* RecordedStubPage()
{
  wchar_t name[32], text[80];
  HookStubRecordVariable(name);
  DWORD n = GetEnvironmentVariableW(name, text, 80);
  DWORD process = 0;
  UINT64 started = 0, page = 0;
  if (!n || n >= 80 || !ParseStubPageRecord(text, &process, &started, &page) ||
      process != GetCurrentProcessId() || started != OwnStart())
    return NULL;
  MEMORY_BASIC_INFORMATION m;
  void* at = (void*)(UINT_PTR)page;
  if (VirtualQuery(at, &m, sizeof(m)) != sizeof(m) || m.AllocationBase != at ||
      m.State != MEM_COMMIT || m.Type != MEM_PRIVATE || m.Protect != PAGE_EXECUTE_READ)
    return NULL;
  return at;
}

// One load of the library whose hook sets its timers and watch here, twice
// (the hook must still work after its first timers), and its unload; 0 or
// the step that failed.
static int LoadWithTimers(HWND wnd)
{
  HMODULE lib = LoadHookLibrary();
  if (!lib)
    return 3;
  int result = 0;
  for (int round = 0; round < 2 && !result; round++) {
    int actions = 0;
    result = SetTimersHere(lib, wnd, &actions);
  }
  FreeLibrary(lib);
  return result;
}

static int StubRecord(wchar_t** argv)
{
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
  if (!ready || !go)
    return 4;
  SetEvent(ready);
  int result = WaitForSingleObject(go, 30000) == WAIT_OBJECT_0 ? 0 : 10;
  if (!result && !PlantStubRecord(argv[4]))
    result = 11;
  HWND wnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
  if (!result)
    result = LoadWithTimers(wnd);
  void* first = result ? NULL : RecordedStubPage();
  if (!result && !first)
    result = 12;  // no record of a page of ours
  if (!result)
    result = LoadWithTimers(wnd);
  if (!result && RecordedStubPage() != first)
    result = 13;  // the next load did not take the same page
  DestroyWindow(wnd);
  if (!result) {
    SetEvent(ready);
    WaitForSingleObject(go, 30000);
  }
  CloseHandle(ready);
  CloseHandle(go);
  return result;
}

// Shell-like windows of our own: a folder window with its view and an items
// view, whose background test goes through UI Automation.
static HWND MakeWindow(const wchar_t* cls, HWND parent)
{
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.lpszClassName = cls;
  RegisterClassW(&wc);
  return CreateWindowExW(0, cls, L"", parent ? WS_CHILD : WS_POPUP, 0, 0, 100, 100, parent, NULL,
                         wc.hInstance, NULL);
}

static int ComOnDemand(HMODULE lib)
{
  if (GetModuleHandleW(L"ole32.dll") || GetModuleHandleW(L"oleaut32.dll"))
    return 10;  // mapping the library brought COM in
  auto isExplorer = (VnIsExplorerWindowFn)GetProcAddress(lib, "_VnIsExplorerWindow");
  if (!isExplorer)
    return 4;
  HWND cabinet = MakeWindow(L"CabinetWClass", NULL);
  HWND view = MakeWindow(L"SHELLDLL_DefView", cabinet);
  HWND items = MakeWindow(L"DirectUIHWND", view);
  if (!items)
    return 5;
  // Not a real items view: whatever UI Automation says, no background.
  if (isExplorer(items, {5, 5}, 0x800, 0) != -1)
    return 11;
  // Asked on a thread of its own, which may still be at it: wait a while.
  for (int i = 0; i < 300 && !GetModuleHandleW(L"ole32.dll"); i++)
    Sleep(10);
  if (!GetModuleHandleW(L"ole32.dll"))
    return 12;  // the UI Automation path did not run
  DestroyWindow(cabinet);
  return 0;
}

int wmain(int argc, wchar_t** argv)
{
  if (argc < 2)
    return 1;
  const wchar_t* mode = argv[1];
  if (!wcscmp(mode, L"list-view"))
    return argc == 6 ? ListView(argv) : 1;
  if (!wcscmp(mode, L"reload-with-timers"))
    return ReloadWithTimers(argc > 2 ? argv[2] : NULL);
  if (!wcscmp(mode, L"stub-record"))
    return argc == 5 ? StubRecord(argv) : 1;
  HMODULE lib = LoadHookLibrary();
  if (!lib)
    return 3;
  if (!wcscmp(mode, L"set-and-wait") && argc == 6)
    return SetAndWait(lib, argv);
  if (!wcscmp(mode, L"install-hooks") && argc == 4)
    return InstallHooks(lib, argv);
  if (!wcscmp(mode, L"unload-with-timers"))
    return UnloadWithTimers(lib);
  if (!wcscmp(mode, L"unload-with-timers-elsewhere"))
    return UnloadWithTimersElsewhere(lib, argc > 2 && !wcscmp(argv[2], L"busy"));
  if (!wcscmp(mode, L"com-on-demand"))
    return ComOnDemand(lib);
  return 1;
}
