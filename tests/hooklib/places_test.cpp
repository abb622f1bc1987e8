#include "hooklib/places.h"
#include "hooklib/mouse.h"
#include "hooklib/settings.h"
#include "hooklib/fake_env.h"
#include "hooklib/listhost.h"
#include "hooklib/peer.h"
#include <commctrl.h>
#include <gtest/gtest.h>

namespace {

enum { TL, TR, BL, BR, LEFT, TOP, RIGHT, BOTTOM };

struct Layout {
  std::vector<RECT> monitors;
  EdgeMargins margins;
};

struct PointCase {
  int type;
  POINT pt;
  bool on;
};

void CheckPoints(const char* name, const Layout& layout, const std::vector<PointCase>& cases)
{
  SCOPED_TRACE(name);
  FakeHookEnv env;
  auto d = NewSharedHookData();
  if (!layout.monitors.empty())
    ApplyDllData(d.get(), DLLDATA_MONITORS, (void*)(INT_PTR)layout.monitors.size(),
                 (void*)layout.monitors.data());
  ApplyDllData(d.get(), DLLDATA_OPTIONS, nullptr, (void*)&layout.margins);
  for (const PointCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " at (" << c.pt.x << ", " << c.pt.y
                                    << ")");
    EXPECT_EQ(c.on, CheckPtOnEdge(d.get(), c.pt, c.type) != FALSE);
  }
}

const EdgeMargins kCorners10 = {{{10, 10}, {10, 10}, {10, 10}, {10, 10}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}};

TEST(CheckPtOnEdge, OneMonitor)
{
  CheckPoints("corners of one monitor", {{{0, 0, 1920, 1080}}, kCorners10},
              {
                  {TL, {0, 0}, true},      {TL, {9, 9}, true},       {TL, {10, 0}, false},
                  {TL, {0, 10}, false},    {TL, {-1, 0}, false},     {TR, {1919, 0}, true},
                  {TR, {1910, 9}, true},   {TR, {1909, 0}, false},   {TR, {1920, 0}, false},
                  {BL, {0, 1079}, true},   {BL, {0, 1069}, false},   {BR, {1919, 1079}, true},
                  {BR, {1910, 1070}, true}, {BR, {1909, 1079}, false}, {BR, {1919, 1080}, false},
                  {LEFT, {0, 500}, true},  {LEFT, {1, 500}, false},  {TOP, {500, 0}, true},
                  {TOP, {500, 1}, false},  {RIGHT, {1919, 500}, true}, {RIGHT, {1918, 500}, false},
                  {BOTTOM, {500, 1079}, true}, {BOTTOM, {500, 1078}, false},
                  {-1, {0, 0}, false},     {8, {0, 0}, false},
              });
  EdgeMargins leftEdge = {};
  leftEdge.type[LEFT] = {50, 50};
  CheckPoints("left edge with margins 50, 50", {{{0, 0, 1920, 1080}}, leftEdge},
              {
                  {LEFT, {0, 49}, false},
                  {LEFT, {0, 50}, true},
                  {LEFT, {0, 1029}, true},
                  {LEFT, {0, 1030}, false},
                  {LEFT, {1, 500}, false},
              });
  EdgeMargins topEdge = {};
  topEdge.type[TOP] = {100, 200};
  CheckPoints("top edge: start and end margins", {{{0, 0, 1920, 1080}}, topEdge},
              {
                  {TOP, {99, 0}, false},
                  {TOP, {100, 0}, true},
                  {TOP, {1719, 0}, true},
                  {TOP, {1720, 0}, false},
              });
}

TEST(CheckPtOnEdge, TwoMonitors)
{
  CheckPoints("side by side", {{{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}}, kCorners10},
              {
                  {TL, {0, 0}, true},
                  {TL, {1920, 0}, false},  // the left monitor vetoes
                  {TR, {1919, 0}, false},  // the right monitor vetoes
                  {TR, {3839, 0}, true},
                  {BR, {3839, 1079}, true},
                  {RIGHT, {1919, 500}, false},
                  {RIGHT, {3839, 500}, true},
                  {LEFT, {1920, 500}, false},
                  {LEFT, {0, 500}, true},
                  {TOP, {1920, 0}, true},  // the top line runs over both
                  {BOTTOM, {2500, 1079}, true},
              });
  CheckPoints("stacked, the lower one smaller",
              {{{0, 0, 1920, 1080}, {0, 1080, 1280, 2104}}, kCorners10},
              {
                  {BL, {0, 1079}, false},   // the lower monitor vetoes
                  {BL, {0, 2103}, true},
                  {BR, {1919, 1079}, true},  // nothing below this part
                  {BR, {1279, 2103}, true},
                  {BOTTOM, {1500, 1079}, true},
                  {BOTTOM, {500, 1079}, false},
                  {BOTTOM, {500, 2103}, true},
                  {TOP, {500, 1080}, false},
              });
}

TEST(CheckPtOnEdge, NoMonitorsSent)
{
  CheckPoints("nothing is a corner or an edge", {{}, kCorners10},
              {{TL, {0, 0}, false}, {BR, {0, 0}, false}, {LEFT, {0, 0}, false}, {TOP, {0, 0}, false}});
}

// A fake shell window tree: the desktop (Progman > SHELLDLL_DefView >
// SysListView32) and a folder window (CabinetWClass > ShellTabWindowClass >
// DUIViewWndClassName > DirectUIHWND > SHELLDLL_DefView > DirectUIHWND).
struct ShellFixture {
  FakeHookEnv env;
  HWND progman = H(1), desktopView = H(2), desktopList = H(3);
  HWND cabinet = H(10), tab = H(11), duiView = H(12), outerDui = H(13), folderView = H(14),
       itemsView = H(15), folderList = H(16);
  HWND workerW = H(20), workerView = H(21), workerViewList = H(22);
  HWND other = H(30), otherChild = H(31);

  static HWND H(int n) { return (HWND)(INT_PTR)(0x1000 + n); }

  ShellFixture()
  {
    Add(progman, L"Progman", NULL);
    Add(desktopView, L"SHELLDLL_DefView", progman);
    Add(desktopList, L"SysListView32", desktopView);
    Add(cabinet, L"CabinetWClass", NULL);
    Add(tab, L"ShellTabWindowClass", cabinet);
    Add(duiView, L"DUIViewWndClassName", tab);
    Add(outerDui, L"DirectUIHWND", duiView);
    Add(folderView, L"SHELLDLL_DefView", outerDui);
    Add(itemsView, L"DirectUIHWND", folderView);
    Add(folderList, L"SysListView32", folderView);
    Add(workerW, L"WorkerW", NULL);
    Add(workerView, L"SHELLDLL_DefView", workerW);
    Add(workerViewList, L"SysListView32", workerView);
    env.windows[workerViewList].visible = false;
    Add(other, L"Notepad", NULL);
    Add(otherChild, L"SysListView32", other);
  }
  void Add(HWND h, const wchar_t* cls, HWND parent)
  {
    env.windows[h].cls = cls;
    env.windows[h].parent = parent;
  }
};

TEST(IsExplorerWindow, DesktopAndFolderBackground)
{
  ShellFixture f;
  const UINT D = WHERE_DESKTOP, F = WHERE_FOLDER;
  struct Case {
    const char* name;
    HWND wnd;
    UINT where;
    int action;
    bool onItem;      // the list view reports an item at the point
    bool background;  // UI Automation reports the items view's background
    int expected;
  } cases[] = {
      {"empty desktop, right click", f.desktopList, D, 1, false, false, PLACE_DESKTOP},
      {"desktop icon, right click", f.desktopList, D, 1, true, false, -1},
      {"desktop icon, middle click: no background test", f.desktopList, D, 2, true, false,
       PLACE_DESKTOP},
      {"desktop icon, left double click", f.desktopList, D, 25, true, false, -1},
      {"desktop without desktop bit", f.desktopList, F, 1, false, false, -1},
      {"desktop view with its list shown", f.desktopView, D, 1, false, false, -1},
      {"desktop view with its list hidden (WorkerW)", f.workerView, D, 1, false, false,
       PLACE_DESKTOP},
      {"folder background via UI Automation", f.itemsView, F, 0, false, true, PLACE_FOLDER},
      {"folder item via UI Automation", f.itemsView, F, 0, false, false, -1},
      {"folder item, no background test for X1", f.itemsView, F, 3, false, false, PLACE_FOLDER},
      {"folder list view background", f.folderList, F, 1, false, false, PLACE_FOLDER},
      {"folder list view item", f.folderList, F, 1, true, false, -1},
      {"folder without folder bit", f.itemsView, D, 0, false, true, -1},
      {"outer DirectUIHWND has no view above it", f.outerDui, F, 0, false, true, -1},
      {"a list view of another program", f.otherChild, D | F, 1, false, false, -1},
      {"an unknown class", f.cabinet, D | F, 1, false, false, -1},
      {"no window", NULL, D | F, 1, false, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.env.itemsViewBackground = c.background;
    if (c.wnd)
      f.env.windows[c.wnd].itemAt = c.onItem;
    EXPECT_EQ(c.expected, IsExplorerWindow(c.wnd, {5, 5}, c.where, c.action));
  }
}

// UI Automation of a hung Explorer: it answers only when the test lets it.
struct HeldAutomation {
  static inline HANDLE entered, release;
  static inline volatile LONG calls, returned;
  static BOOL Ask(POINT)
  {
    InterlockedIncrement(&calls);
    SetEvent(entered);
    WaitForSingleObject(release, 10000);
    InterlockedIncrement(&returned);
    return TRUE;
  }
  static void Start()
  {
    entered = CreateEventW(NULL, TRUE, FALSE, NULL);
    release = CreateEventW(NULL, TRUE, FALSE, NULL);
    calls = returned = 0;
    g_HookEnv.ItemsViewBackgroundAt = Ask;
  }
  // Lets the questions go after a while, unless they were let go before.
  static DWORD WINAPI LetGoLater(void*)
  {
    WaitForSingleObject(release, 1500);
    SetEvent(release);
    return 0;
  }
  // Lets every question go and waits until they have returned (the next
  // test's clicks may ask at once then).
  static void Finish()
  {
    SetEvent(release);
    for (int i = 0; i < 500 && returned < calls; i++)
      Sleep(10);
    Sleep(20);
    CloseHandle(entered);
    CloseHandle(release);
  }
};

// The hook must return well within the system's hook limit, whatever the
// shell does: a late answer is "not background", and a click while that
// answer is still out asks nothing more.
TEST(IsExplorerWindow, AnAutomationAnswerThatIsLateCountsAsNoBackground)
{
  ShellFixture f;
  HeldAutomation::Start();
  DWORD start = GetTickCount();
  EXPECT_EQ(-1, IsExplorerWindow(f.itemsView, {5, 5}, WHERE_FOLDER, 0));
  DWORD took = GetTickCount() - start;
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(HeldAutomation::entered, 0)) << "it was asked";
  EXPECT_GE(took + 20, kPlaceWaitMs) << "it was waited for";
  EXPECT_LT(took, 300u) << "the hook came back within the limit";

  start = GetTickCount();
  EXPECT_EQ(-1, IsExplorerWindow(f.itemsView, {5, 5}, WHERE_FOLDER, 1));
  EXPECT_LT(GetTickCount() - start, 50u) << "no wait while the last answer is out";
  EXPECT_EQ(1, HeldAutomation::calls);

  // Once the shell answered, a later click asks again and takes its answer
  // (a loaded machine may need more than one click for it).
  SetEvent(HeldAutomation::release);
  int place = -1;
  for (DWORD t = GetTickCount(); place < 0 && GetTickCount() - t < 5000; Sleep(10))
    place = IsExplorerWindow(f.itemsView, {5, 5}, WHERE_FOLDER, 0);
  EXPECT_EQ(PLACE_FOLDER, place);
  EXPECT_GE(HeldAutomation::calls, 2);
  HeldAutomation::Finish();
}

// UI Automation may hang with the program it asks: it is asked on a thread
// of its own, whichever hook runs and whoever owns the window.
TEST(IsExplorerWindow, AutomationIsAskedOnAThreadOfItsOwn)
{
  struct Case {
    const char* name;
    bool lowLevel;
    bool windowOfThisThread;
  } cases[] = {
      {"ordinary hook, on the window's own thread", false, true},
      {"low-level hook, a window of another thread", true, false},
      {"low-level hook, a window of its own thread", true, true},
      {"ordinary hook, a window of another thread", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture f;
    auto d = NewSharedHookData();
    d->mouseTarget = g_HookLocal.mouseTarget = (HWND)(INT_PTR)0x4242;
    AddLauncherWindow(f.env, (HWND)(INT_PTR)0x4242);
    UINT32 where[kMouseSettingCount] = {};
    where[0] = WHERE_FOLDER;  // left click on a folder window's background
    ApplyDllData(d.get(), DLLDATA_MOUSE, where, nullptr);
    f.env.windowAtPoint = f.itemsView;
    f.env.windows[f.itemsView].thread = c.windowOfThisThread ? f.env.thread : f.env.thread + 1;
    f.env.itemsViewBackground = true;
    EXPECT_TRUE(OnMouseHookEvent(d.get(), WM_LBUTTONDOWN, {5, 5}, 0, 0, c.lowLevel));
    ASSERT_EQ(1, f.env.automationAsks);
    EXPECT_NE(GetCurrentThreadId(), f.env.automationThreads[0]);
    ASSERT_EQ(1u, f.env.posted.size());
    EXPECT_EQ((LPARAM)PLACE_FOLDER, f.env.posted[0].lParam);
  }
}

// The ordinary hook runs in the shell's own thread: a question UI
// Automation cannot answer holds that thread, and the shell, only
// kPlaceWaitMs, as it does the low-level hook.
TEST(IsExplorerWindow, TheOrdinaryHookWaitsForAHungAnswerNoLongerThanTheLowLevelOne)
{
  ShellFixture f;
  auto d = NewSharedHookData();
  UINT32 where[kMouseSettingCount] = {};
  where[0] = WHERE_FOLDER;
  ApplyDllData(d.get(), DLLDATA_MOUSE, where, nullptr);
  f.env.windowAtPoint = f.itemsView;
  f.env.windows[f.itemsView].thread = f.env.thread;
  HeldAutomation::Start();
  // Asked in place, the question would hold this thread until let go.
  HANDLE letGo = CreateThread(NULL, 0, HeldAutomation::LetGoLater, NULL, 0, NULL);
  DWORD start = GetTickCount();
  EXPECT_FALSE(OnMouseHookEvent(d.get(), WM_LBUTTONDOWN, {5, 5}, 0, 0, false));
  DWORD took = GetTickCount() - start;
  EXPECT_EQ(1, HeldAutomation::calls) << "it was asked";
  EXPECT_GE(took + 20, kPlaceWaitMs) << "it was waited for";
  EXPECT_LT(took, 300u) << "the shell's thread came back within the limit";
  EXPECT_TRUE(f.env.posted.empty()) << "a late answer is no background";
  HeldAutomation::Finish();
  WaitForSingleObject(letGo, 5000);
  CloseHandle(letGo);
}

// UI Automation asks the window's thread, here the very thread that waits
// for its answer: that thread answers what it is sent meanwhile, and takes
// nothing else from its queue.
struct OwnWindowAutomation {
  static inline HWND wnd;
  static inline volatile LONG answered;
  static const UINT kAsk = WM_APP + 7;
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l)
  {
    if (msg == kAsk) {
      InterlockedIncrement(&answered);
      return 42;
    }
    return DefWindowProcW(h, msg, w, l);
  }
  static BOOL Ask(POINT)
  {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(wnd, kAsk, 0, 0, SMTO_BLOCK, 2000, &answer) && answer == 42;
  }
};

TEST(IsExplorerWindow, TheWindowsOwnThreadAnswersAutomationWhileItWaits)
{
  ShellFixture f;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = OwnWindowAutomation::Proc;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.lpszClassName = L"VnHookTestOwnItemsView";
  RegisterClassW(&wc);
  OwnWindowAutomation::wnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                             NULL, wc.hInstance, NULL);
  ASSERT_TRUE(OwnWindowAutomation::wnd);
  OwnWindowAutomation::answered = 0;
  g_HookEnv.ItemsViewBackgroundAt = OwnWindowAutomation::Ask;
  f.env.windows[f.itemsView].thread = f.env.thread;
  ASSERT_TRUE(PostMessageW(OwnWindowAutomation::wnd, WM_APP + 8, 0, 0));
  EXPECT_EQ(PLACE_FOLDER, IsExplorerWindow(f.itemsView, {5, 5}, WHERE_FOLDER, 0));
  EXPECT_EQ(1, OwnWindowAutomation::answered);
  MSG m;
  EXPECT_TRUE(PeekMessageW(&m, OwnWindowAutomation::wnd, WM_APP + 8, WM_APP + 8, PM_REMOVE))
      << "what was posted stays for the program's own loop";
  DestroyWindow(OwnWindowAutomation::wnd);
  // The query thread may still be on its way out.
  Sleep(20);
}

// The thread a question ran on was started for it, at a function of this
// program, or is one of the system's pool.
struct StartOfAskingThread {
  static inline void* starts[32];
  static inline volatile LONG asks;
  static BOOL Ask(POINT)
  {
    typedef LONG(NTAPI * QueryThread)(HANDLE, int, void*, ULONG, ULONG*);
    auto query = (QueryThread)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"),
                                                     "NtQueryInformationThread");
    void* start = NULL;
    const int kWin32StartAddress = 9;
    if (query)
      query(GetCurrentThread(), kWin32StartAddress, &start, sizeof(start), NULL);
    LONG n = InterlockedIncrement(&asks);
    if (n <= 32)
      starts[n - 1] = start;
    return TRUE;
  }
};

// Starting a thread per question costs a millisecond of every such click
// under Wine: the question goes to a thread of the system's pool, which is
// already there.
TEST(IsExplorerWindow, AutomationIsAskedOnAPoolThreadNotStartedForIt)
{
  ShellFixture f;
  g_HookEnv.ItemsViewBackgroundAt = StartOfAskingThread::Ask;
  StartOfAskingThread::asks = 0;
  for (bool own : {true, false}) {
    f.env.windows[f.itemsView].thread = own ? f.env.thread : f.env.thread + 1;
    for (int i = 0; i < 8; i++)
      EXPECT_EQ(PLACE_FOLDER, IsExplorerWindow(f.itemsView, {5, 5}, WHERE_FOLDER, 0));
  }
  ASSERT_EQ(16, StartOfAskingThread::asks);
  HMODULE program = GetModuleHandleW(NULL);
  for (int i = 0; i < 16; i++) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(StartOfAskingThread::starts[i]);
    HMODULE at = NULL;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCWSTR)StartOfAskingThread::starts[i], &at);
    EXPECT_NE(program, at) << "a thread started for the question";
  }
  // The last answer may still be on its way back.
  Sleep(20);
}

// The down of a right click on a folder's background waits for UI
// Automation, its thread answering what is sent to it; the program's answer
// runs a loop of its own, in which the hook sees that click's up. The up
// goes on to the window, and the down, once done, leaves nothing to swallow
// behind: the next up of that button is the program's.
struct ReenteringAutomation {
  static inline HWND wnd;
  static inline SharedHookData* d;
  static inline BOOL upSwallowed;
  static inline volatile LONG ups;
  static const UINT kAsk = WM_APP + 9;
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l)
  {
    if (msg == kAsk) {
      InterlockedIncrement(&ups);
      upSwallowed = OnMouseHookEvent(d, WM_RBUTTONUP, {5, 5}, 0, 0, false);
      return 42;
    }
    return DefWindowProcW(h, msg, w, l);
  }
  static BOOL Ask(POINT)
  {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(wnd, kAsk, 0, 0, SMTO_BLOCK, 2000, &answer) && answer == 42;
  }
};

TEST(ProcessMouseButton, AnUpSeenWhileItsDownWaitsIsNotSwallowedLater)
{
  ShellFixture f;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = ReenteringAutomation::Proc;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.lpszClassName = L"VnHookTestReenteredItemsView";
  RegisterClassW(&wc);
  ReenteringAutomation::wnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0,
                                              HWND_MESSAGE, NULL, wc.hInstance, NULL);
  ASSERT_TRUE(ReenteringAutomation::wnd);
  auto d = NewSharedHookData();
  d->mouseTarget = g_HookLocal.mouseTarget = (HWND)(INT_PTR)0x4242;
  AddLauncherWindow(f.env, (HWND)(INT_PTR)0x4242);
  UINT32 where[kMouseSettingCount] = {};
  where[1] = WHERE_FOLDER;  // right click on a folder window's background
  where[90] = 1;            // and notices of every up
  ApplyDllData(d.get(), DLLDATA_MOUSE, where, nullptr);
  ReenteringAutomation::d = d.get();
  ReenteringAutomation::ups = 0;
  ReenteringAutomation::upSwallowed = -1;
  g_HookEnv.ItemsViewBackgroundAt = ReenteringAutomation::Ask;
  f.env.windowAtPoint = f.itemsView;
  f.env.windows[f.itemsView].thread = f.env.thread;

  EXPECT_TRUE(OnMouseHookEvent(d.get(), WM_RBUTTONDOWN, {5, 5}, 0, 0, false));
  ASSERT_EQ(1, ReenteringAutomation::ups) << "the up came while the down waited";
  EXPECT_FALSE(ReenteringAutomation::upSwallowed) << "that up went on";
  f.env.tick += 1000;
  EXPECT_FALSE(OnMouseHookEvent(d.get(), WM_RBUTTONUP, {5, 5}, 0, 0, false))
      << "a later up of the right button is not swallowed for that down";
  int actions = 0, upNotices = 0;
  for (const PostedMessage& m : f.env.posted) {
    actions += m.msg == WMA_MOUSEACTION;
    upNotices += m.msg == WMA_BUTTONUP && m.wParam == (0x80000000u | MOUSEBIT_RIGHT);
  }
  EXPECT_EQ(1, actions);
  EXPECT_EQ(2, upNotices) << "every up is noticed";
  CancelHookTimers();
  DestroyWindow(ReenteringAutomation::wnd);
  Sleep(20);
}

// The title bar test and the background test ask the window under the
// pointer one after the other: together they wait kPlaceWaitMs at most, and
// each is given what is left.
TEST(FindActionPlace, OneWaitForEveryProgramAsked)
{
  struct Case {
    const char* name;
    DWORD answerMs;  // how long the list view takes for each question
    int expected;
    std::vector<DWORD> given;  // to the title bar test, then to the hit test
  } cases[] = {
      {"answers at once", 0, PLACE_FOLDER, {kPlaceWaitMs, kPlaceWaitMs}},
      {"answers each in 60 ms", 60, PLACE_FOLDER, {kPlaceWaitMs, kPlaceWaitMs - 60}},
      {"answers each in 100 ms: the second one too late", 100, -1, {kPlaceWaitMs, kPlaceWaitMs - 100}},
      {"hung: the hit test is not asked", 5000, -1, {kPlaceWaitMs}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture f;
    auto d = NewSharedHookData();
    f.env.windows[f.folderList].answerMs = c.answerMs;
    DWORD start = f.env.tick;
    EXPECT_EQ(c.expected, FindActionPlace(d.get(), WHERE_TITLEBAR | WHERE_FOLDER, 1, f.folderList, {5, 5}));
    EXPECT_LE(f.env.tick - start, kPlaceWaitMs);
    std::vector<DWORD> given;
    for (auto& w : f.env.windowWaits)
      given.push_back(w.second);
    EXPECT_EQ(c.given, given);
  }
  // The same for UI Automation after a hung title bar: not asked.
  ShellFixture f;
  auto d = NewSharedHookData();
  f.env.windows[f.itemsView].answerMs = 5000;
  f.env.itemsViewBackground = true;
  EXPECT_EQ(-1, FindActionPlace(d.get(), WHERE_TITLEBAR | WHERE_FOLDER, 0, f.itemsView, {5, 5}));
  EXPECT_EQ(0, f.env.automationAsks);
}

// A window of this process's other thread that reads no message for a while.
struct HungWindow {
  HWND wnd = NULL;
  HANDLE ready = CreateEventW(NULL, TRUE, FALSE, NULL);
  HANDLE wake = CreateEventW(NULL, TRUE, FALSE, NULL);
  HANDLE thread = CreateThread(NULL, 0, Run, this, 0, NULL);
  static DWORD WINAPI Run(void* p)
  {
    HungWindow* h = (HungWindow*)p;
    h->wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 50, 50, NULL, NULL, NULL, NULL);
    SetEvent(h->ready);
    WaitForSingleObject(h->wake, 10000);
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE))
      DispatchMessageW(&m);
    DestroyWindow(h->wnd);
    return 0;
  }
  ~HungWindow()
  {
    SetEvent(wake);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(ready);
    CloseHandle(wake);
  }
};

// A hung Explorer: its window answers neither the title bar test nor UI
// Automation. The click still comes back within the system's hook limit.
TEST(FindActionPlace, AHungWindowAndAHungShellTogetherStayWithinTheHookLimit)
{
  HookEnv real = g_HookEnv;
  ShellFixture f;
  g_HookEnv.Tick = real.Tick;
  g_HookEnv.NcHitTest = real.NcHitTest;
  HungWindow hung;
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hung.ready, 5000));
  ASSERT_TRUE(hung.wnd);
  f.Add(hung.wnd, L"DirectUIHWND", f.folderView);
  HeldAutomation::Start();
  auto d = NewSharedHookData();
  DWORD start = GetTickCount();
  EXPECT_EQ(-1, FindActionPlace(d.get(), WHERE_TITLEBAR | WHERE_FOLDER, 0, hung.wnd, {5, 5}));
  DWORD took = GetTickCount() - start;
  EXPECT_GE(took + 20, kPlaceWaitMs) << "the window was waited for";
  EXPECT_LT(took, 300u) << "the hook came back within the limit";
  HeldAutomation::Finish();
}

TEST(IsExplorerWindow, ViewFartherThanFourLevelsIsNotFound)
{
  ShellFixture f;
  HWND a = ShellFixture::H(40), b = ShellFixture::H(41), c = ShellFixture::H(42),
       e = ShellFixture::H(43), list = ShellFixture::H(44);
  f.Add(a, L"Pane", f.desktopView);
  f.Add(b, L"Pane", a);
  f.Add(c, L"Pane", b);
  f.Add(e, L"Pane", c);
  f.Add(list, L"SysListView32", e);
  EXPECT_EQ(-1, IsExplorerWindow(list, {5, 5}, WHERE_DESKTOP, 2));
  f.Add(list, L"SysListView32", c);  // four levels up
  EXPECT_EQ(PLACE_DESKTOP, IsExplorerWindow(list, {5, 5}, WHERE_DESKTOP, 2));
}

TEST(FindActionPlace, OrderOfPlaces)
{
  ShellFixture f;
  auto d = NewSharedHookData();
  RECT screen = {0, 0, 1920, 1080};
  ApplyDllData(d.get(), DLLDATA_MONITORS, (void*)1, &screen);
  ApplyDllData(d.get(), DLLDATA_OPTIONS, nullptr, (void*)&kCorners10);
  f.env.windows[f.other].ncHit = HTCAPTION;
  struct Case {
    const char* name;
    UINT where;
    HWND wnd;
    POINT pt;
    int expected;
  } cases[] = {
      {"corner first", 0x1 | 0x2 | 0x20 | 0x200, f.other, {0, 0}, 1},
      {"edge when not in the corner", 0x1 | 0x2 | 0x20 | 0x200, f.other, {0, 500}, 5},
      {"title bar next", 0x1 | 0x2 | 0x200, f.other, {500, 500}, PLACE_TITLEBAR},
      {"not a title bar", 0x200, f.progman, {500, 500}, -1},
      {"desktop before anywhere", 0x1 | WHERE_DESKTOP, f.desktopList, {500, 500}, PLACE_DESKTOP},
      {"anywhere last", 0x1 | WHERE_DESKTOP, f.other, {500, 500}, PLACE_ANYWHERE},
      {"bottom-right corner", 0x10, f.other, {1915, 1075}, 4},
      {"bottom edge", 0x100, f.other, {800, 1079}, 8},
      {"nothing applies", 0x2 | 0x100, f.other, {800, 800}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, FindActionPlace(d.get(), c.where, 2, c.wnd, c.pt));
  }
}

// Wine has no UI Automation: the test must answer "no background", not fail.
TEST(IsItemsViewBackgroundAt, FallsBackWithoutUiAutomation)
{
  POINT pt = {10, 10};
  BOOL first = IsItemsViewBackgroundAt(pt);
  EXPECT_EQ(first, IsItemsViewBackgroundAt(pt));
  EXPECT_FALSE(first);  // nothing under the point is a shell items view here
}

// A list view of our own: the hit test finds its item and its empty space.
TEST(HitTestRemoteListView, OwnListView)
{
  HWND list = CreateWindowExW(0, L"SysListView32", L"", WS_POPUP | WS_VISIBLE | LVS_LIST, 100, 100,
                              300, 200, NULL, NULL, NULL, NULL);
  if (!list) {
    // comctl32 not registered yet in this process.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    list = CreateWindowExW(0, L"SysListView32", L"", WS_POPUP | WS_VISIBLE | LVS_LIST, 100, 100,
                           300, 200, NULL, NULL, NULL, NULL);
  }
  ASSERT_TRUE(list);
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.pszText = (LPWSTR)L"item";
  ASSERT_EQ(0, (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item));
  RECT r = {LVIR_LABEL};
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 0, (LPARAM)&r));
  POINT on = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(list, &on);
  EXPECT_TRUE(HitTestRemoteListView(list, on, kPlaceWaitMs));
  EXPECT_FALSE(HitTestRemoteListView(list, {100 + 250, 100 + 180}, kPlaceWaitMs));
  DestroyWindow(list);
  // A window that is gone counts as on an item: no place.
  EXPECT_TRUE(HitTestRemoteListView(list, on, kPlaceWaitMs));
}

struct HostThread {
  HANDLE ready, go, hang;
  DWORD hangMs;
  int result = -1;
  static DWORD WINAPI Run(void* p)
  {
    HostThread* h = (HostThread*)p;
    h->result = RunListHost(h->ready, h->go, h->hang, h->hangMs);
    return 0;
  }
};

// The list host window of that process, and its two points.
HWND FindListHost(DWORD pid, POINT* on, POINT* off)
{
  for (HWND w = FindWindowExW(NULL, NULL, kListHostClass, NULL); w;
       w = FindWindowExW(NULL, w, kListHostClass, NULL)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    wchar_t title[64] = {};
    if (owner == pid && InternalGetWindowText(w, title, 64) &&
        swscanf(title, L"%ld %ld %ld %ld", &on->x, &on->y, &off->x, &off->y) == 4)
      return FindWindowExW(w, NULL, WC_LISTVIEWW, NULL);
  }
  return NULL;
}

// The hit test runs inside the mouse hook: a list view whose program hangs
// must not hold up the mouse. It runs in another process (as the desktop's
// does) or on another thread of this one; either way the record it writes
// must stay valid while an unanswered message may still reach it.
TEST(HitTestRemoteListView, ListViewThatDoesNotAnswerIsNotWaitedFor)
{
  const DWORD hangMs = 3000;
  for (bool otherProcess : {true, false}) {
    SCOPED_TRACE(otherProcess ? "list view of another process" : "list view of another thread");
    HANDLE ready = CreateEventW(NULL, TRUE, FALSE, L"VnHookTestListReady");
    HANDLE go = CreateEventW(NULL, TRUE, FALSE, L"VnHookTestListGo");
    HANDLE hang = CreateEventW(NULL, TRUE, FALSE, L"VnHookTestListHang");
    ASSERT_TRUE(ready && go && hang);
    Peer peer;
    HostThread host = {ready, go, hang, hangMs};
    HANDLE thread = NULL;
    if (otherProcess)
      ASSERT_TRUE(peer.Start(L"list-view VnHookTestListReady VnHookTestListGo VnHookTestListHang " +
                             std::to_wstring(hangMs)));
    else
      thread = CreateThread(NULL, 0, HostThread::Run, &host, 0, NULL);
    ASSERT_TRUE(otherProcess || thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 10000));
    POINT on = {}, off = {};
    HWND list = FindListHost(otherProcess ? peer.pi.dwProcessId : GetCurrentProcessId(), &on, &off);
    ASSERT_TRUE(list);

    EXPECT_TRUE(HitTestRemoteListView(list, on, kPlaceWaitMs));
    EXPECT_FALSE(HitTestRemoteListView(list, off, kPlaceWaitMs));

    SetEvent(hang);
    Sleep(200);  // the host is asleep now
    DWORD start = GetTickCount();
    EXPECT_TRUE(HitTestRemoteListView(list, off, kPlaceWaitMs)) << "no answer counts as on an item";
    EXPECT_LT(GetTickCount() - start, 1000u);

    // Awake again, the host answers as before (and has survived whatever
    // became of the message that was not answered in time).
    Sleep(hangMs);
    EXPECT_FALSE(HitTestRemoteListView(list, off, kPlaceWaitMs));
    SetEvent(go);
    if (otherProcess) {
      EXPECT_EQ(0u, peer.Wait(10000));
    } else {
      EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
      EXPECT_EQ(0, host.result);
      CloseHandle(thread);
    }
    CloseHandle(ready);
    CloseHandle(go);
    CloseHandle(hang);
  }
}

}  // namespace
