/*
 * Tests the event lists and system commands: delay normalising and grid sorting, timed launches of
 * the startup, suspend, resume and exit lists, chained launches, launch-all, and the power,
 * keep-awake and recycle-bin commands. Every launch goes through the LaunchItem outlet to
 * TimedLaunch, which logs name, milliseconds since g_Timed.Start, thread and flags under a lock,
 * and every question goes through RecordBox. EventListTest installs these seams in SetUp and in
 * TearDown stops waiting runners before the window goes and the four AutoBoot lists are cleared,
 * so no delayed launch reaches a later test. SystemTest also swaps the system seams for fakes that
 * append to g_Sys instead of acting on the machine.
 */
#include "core/eventlists.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/hookctl.h"
#include "core/mainwnd.h"
#include "core/startup.h"
#include "core/ticker.h"
#include "core/triggers.h"
#include "core_child.h"
#include "dialogs/dialoghelpers.h"
#include "input_fixture.h"
#include "support/test_support.h"

namespace {

TEST(NormaliseChainDelays, NegativeDelayMovesTheOthersLater) {
  EventEntry e[4] = {{0, 0, 0, 0}, {0, 1, -500, 0}, {0, 2, 0, 0}, {0, 3, 1000, 0}};
  // The lowest delay, -500, is raised to 0 by adding 500 to every entry: 0 becomes 500, -500
  // becomes 0, 0 becomes 500 and 1000 becomes 1500.
  NormaliseChainDelays(e, 4, 0, 0);
  EXPECT_EQ(500, e[0].Delay);  // the item itself
  EXPECT_EQ(0, e[1].Delay);
  EXPECT_EQ(500, e[2].Delay);
  EXPECT_EQ(1500, e[3].Delay);
  EventEntry f[3] = {{0, 0, 0, 0}, {0, 1, 200, 0}, {0, 2, 700, 0}};
  // No delay is negative here, yet 250 is added to each: 0 to 250, 200 to 450, 700 to 950.
  NormaliseChainDelays(f, 3, 1, 250);  // hooks released: everything later
  EXPECT_EQ(250, f[0].Delay);
  EXPECT_EQ(450, f[1].Delay);
  EXPECT_EQ(950, f[2].Delay);
}

TEST(SortByGridPosition, RowsFirstUnlessVertical) {
  const int column[5] = {2, 0, 1, 0, 2};
  const int row[5] = {0, 1, 0, 0, 0};  // 0 and 4 share a place: stable
  int order[5] = {0, 1, 2, 3, 4};
  // Rows first: row 0 holds 3 (column 0), 2 (column 1), then 0 and 4 (both column 2, kept in input
  // order); row 1 holds 1, giving 3 2 0 4 1.
  SortByGridPosition(order, column, row, 5, 0);
  EXPECT_EQ(3, order[0]);
  EXPECT_EQ(2, order[1]);
  EXPECT_EQ(0, order[2]);
  EXPECT_EQ(4, order[3]);
  EXPECT_EQ(1, order[4]);
  int v[5] = {0, 1, 2, 3, 4};
  // Columns first: column 0 gives 3 (row 0) then 1 (row 1), column 1 gives 2, column 2 gives 0 and
  // 4, so 3 1 2 0 4.
  SortByGridPosition(v, column, row, 5, 1);
  EXPECT_EQ(3, v[0]);
  EXPECT_EQ(1, v[1]);
  EXPECT_EQ(2, v[2]);
  EXPECT_EQ(0, v[3]);
  EXPECT_EQ(4, v[4]);
}

// Launches with the time they came, from any thread.
struct TimedLog {
  std::mutex Lock;
  // Each name paired with the milliseconds between Start and its launch.
  std::vector<std::pair<std::string, DWORD>> Items;
  std::vector<DWORD> Threads;
  std::vector<int> Flags;
  DWORD Start = 0;
} g_Timed;

void TimedLaunch(ButtonInfo* b, int flags, POINT*) {
  std::lock_guard<std::mutex> g(g_Timed.Lock);
  std::string n;
  // Narrows each character, which keeps the ASCII names the tests use intact.
  for (const wchar_t* p = b->Name; *p; ++p) n += (char)*p;
  g_Timed.Items.push_back({n, GetTickCount() - g_Timed.Start});
  // Kept so tests can tell whether a launch came on the window's thread.
  g_Timed.Threads.push_back(GetCurrentThreadId());
  g_Timed.Flags.push_back(flags);
}

std::vector<int> g_Boxes;
int g_BoxAnswer = IDOK;
// Logs the message id and answers with whatever the test set in g_BoxAnswer.
int RecordBox(HWND, int id, const wchar_t*, const wchar_t*, UINT) {
  g_Boxes.push_back(id);
  return g_BoxAnswer;
}

class EventListTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    {
      std::lock_guard<std::mutex> g(g_Timed.Lock);
      g_Timed.Items.clear();
      g_Timed.Threads.clear();
      g_Timed.Flags.clear();
      g_Timed.Start = GetTickCount();
    }
    g_InputOutlets.LaunchItem = TimedLaunch;
    g_Boxes.clear();
    g_BoxAnswer = IDOK;
    // Kept so TearDown can put back the seam, which some tests replace again.
    savedBox_ = g_DialogSeams.MessageBoxFn;
    g_DialogSeams.MessageBoxFn = RecordBox;
    MakePages(1);
  }
  void TearDown() override {
    // Runners still waiting are stopped first, so none launches into the window being destroyed or
    // into the next test.
    StopDelayedLaunches(3000);
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    Pump();
    // The lists point into lists_, which dies with the fixture, so the globals are emptied before
    // that pointer can dangle.
    g_App.Store.Refs.AutoBoot[0] = g_App.Store.Refs.AutoBoot[1] = g_App.Store.Refs.AutoBoot[2] =
        g_App.Store.Refs.AutoBoot[3] = EventList{};
    g_DialogSeams.MessageBoxFn = savedBox_;
    InputTest::TearDown();
  }
  void MakeWindow() {
    ASSERT_TRUE(EnsureLauncherClasses());
    window_ = CreateMainWindow(GetModuleHandleW(nullptr));
    ASSERT_NE(nullptr, window_);
  }
  static void Pump() {
    // Dispatches everything queued for this thread without waiting; launches that arrive through
    // the window happen only while this runs.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // Pumps until n launches came or ms passed.
  size_t PumpUntil(size_t n, DWORD ms) {
    // Returns as soon as n launches are logged, otherwise after ms; callers asking for one more
    // than expected with a short ms check that nothing extra comes.
    DWORD start = GetTickCount();
    for (;;) {
      Pump();
      {
        std::lock_guard<std::mutex> g(g_Timed.Lock);
        if (g_Timed.Items.size() >= n) return g_Timed.Items.size();
      }
      if (GetTickCount() - start > ms) break;
      Sleep(10);
    }
    std::lock_guard<std::mutex> g(g_Timed.Lock);
    return g_Timed.Items.size();
  }
  void SetList(int list, std::vector<EventEntry> entries) {
    lists_[list] = entries;
    // Reassigning the vector may move its storage, so the global count and pointer are set again
    // on every call.
    g_App.Store.Refs.AutoBoot[list] = EventList{(int)lists_[list].size(), lists_[list].data()};
  }
  std::vector<EventEntry> lists_[4];
  HWND window_ = nullptr;
  int (*savedBox_)(HWND, int, const wchar_t*, const wchar_t*, UINT) = nullptr;
};

TEST_F(EventListTest, StartupListRunsThroughTheWindowInOrderWithItsDelays) {
  Add(0, "a", 0, 0);
  Add(0, "b", 1, 0);
  Add(0, "c", 2, 0);
  MakeWindow();
  // c first at once, a after 300 ms, b after 600 ms; a missing button is skipped.
  SetList(EVENT_STARTUP, {{0, 0, 300, 0}, {0, 1, 600, 0}, {0, 2, 0, 0}, {0, 9, 0, 0}});
  g_Timed.Start = GetTickCount();
  // The lower bounds sit 50 ms under the delays, leaving room for the coarse ticks of
  // GetTickCount.
  ASSERT_EQ(1, StartEventList(EVENT_STARTUP));
  ASSERT_EQ(3u, PumpUntil(3, 5000));
  EXPECT_EQ("c", g_Timed.Items[0].first);
  EXPECT_EQ("a", g_Timed.Items[1].first);
  EXPECT_EQ("b", g_Timed.Items[2].first);
  EXPECT_GE(g_Timed.Items[1].second, 250u);
  EXPECT_GE(g_Timed.Items[2].second, 550u);
  // Launched on this (the window's) thread.
  for (DWORD t : g_Timed.Threads) EXPECT_EQ(GetCurrentThreadId(), t);
  // Waits 300 ms for a fourth launch that must not come, since no button answers the entry with
  // index 9.
  PumpUntil(4, 300);
  EXPECT_EQ(3u, g_Timed.Items.size());
  EXPECT_EQ(0, StartEventList(EVENT_EXIT));  // empty: nothing starts
}

TEST_F(EventListTest, SuspendWithTwoEntriesAnswersWithinSeconds) {
  Add(0, "a", 0, 0);
  Add(0, "b", 1, 0);
  Add(0, "late", 2, 0);
  MakeWindow();
  SetList(EVENT_SUSPEND, {{0, 0, 0, 0}, {0, 1, 200, 0}, {0, 2, 5000, 0}});
  DWORD start = GetTickCount();
  // SendMessageW returns only when the handler has, so took is the handler's wait; within it the
  // entries due at 0 and 200 ms have launched, while the 5000 ms one is left to come later.
  LRESULT r = SendMessageW(window_, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  DWORD took = GetTickCount() - start;
  EXPECT_EQ(TRUE, r);
  EXPECT_LT(took, 4000u);
  {
    std::lock_guard<std::mutex> g(g_Timed.Lock);
    ASSERT_EQ(2u, g_Timed.Items.size());
    EXPECT_EQ("a", g_Timed.Items[0].first);
    EXPECT_EQ("b", g_Timed.Items[1].first);
  }
  // The entry beyond the wait still comes, later, through the window.
  ASSERT_EQ(3u, PumpUntil(3, 8000));
  EXPECT_EQ("late", g_Timed.Items[2].first);
  // 500 ms under the 5000 ms delay, for timer slack.
  EXPECT_GE(g_Timed.Items[2].second, 4500u);
}

// The resume list runs once the user is back: once for a resume from
// suspend, never for an automatic resume alone (a timer woke the system),
// once when both arrive, and not again for a second notice of one wake.
TEST_F(EventListTest, ResumeListRunsOnceTheUserIsBack) {
  Add(0, "r", 0, 0);
  MakeWindow();
  SetList(EVENT_RESUME, {{0, 0, 0, 0}});
  struct Case {
    const char* What;
    std::vector<WPARAM> Events;
    size_t Runs;
  } cases[] = {
      {"woken by the user", {PBT_APMRESUMESUSPEND}, 1},
      {"woken by a timer", {PBT_APMRESUMEAUTOMATIC}, 0},
      {"woken by a timer, then the user came", {PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND}, 1},
      {"one wake told twice", {PBT_APMRESUMESUSPEND, PBT_APMRESUMESUSPEND}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    {
      std::lock_guard<std::mutex> g(g_Timed.Lock);
      g_Timed.Items.clear();
    }
    // Each case starts with a suspend so its resume notices belong to a fresh wake; waiting for
    // Runs + 1 launches for 700 ms proves no extra run.
    EXPECT_EQ(TRUE, SendMessageW(window_, WM_POWERBROADCAST, PBT_APMSUSPEND, 0));
    for (WPARAM e : c.Events) EXPECT_EQ(TRUE, SendMessageW(window_, WM_POWERBROADCAST, e, 0));
    EXPECT_EQ(c.Runs, PumpUntil(c.Runs + 1, 700));
  }
}

TEST_F(EventListTest, ExitListRunsOnTheCallingThreadWithoutAWindow) {
  Add(0, "a", 0, 0);
  Add(0, "b", 1, 0);
  SetList(EVENT_EXIT, {{0, 1, 250, 0}, {0, 0, 0, 0}});
  DWORD start = GetTickCount();
  // Runs on this thread and returns only after both launches, counting 2; a comes before b because
  // its delay is 0, though b is listed first.
  EXPECT_EQ(2, RunEventListNow(EVENT_EXIT, INFINITE));
  EXPECT_GE(GetTickCount() - start, 200u);
  ASSERT_EQ(2u, g_Timed.Items.size());
  EXPECT_EQ("a", g_Timed.Items[0].first);
  EXPECT_EQ("b", g_Timed.Items[1].first);
}

TEST_F(EventListTest, ShutdownStopsARunnerThatStillWaits) {
  Add(0, "a", 0, 0);
  // A 60 s delay keeps the runner waiting, so stopping must cut the wait short: it returns in
  // under a second and leaves no runner or running work behind.
  SetList(EVENT_STARTUP, {{0, 0, 60000, 0}});
  ASSERT_EQ(1, StartEventList(EVENT_STARTUP));
  EXPECT_EQ(1, GetRunnerCount());
  DWORD start = GetTickCount();
  EXPECT_EQ(1, StopDelayedLaunches(3000));
  EXPECT_LT(GetTickCount() - start, 1000u);
  EXPECT_EQ(0, GetRunnerCount());
  EXPECT_EQ(0, (int)g_App.Core.RunningWork);
  EXPECT_TRUE(g_Timed.Items.empty());
  // Later lists run again.
  SetList(EVENT_STARTUP, {{0, 0, 0, 0}});
  ASSERT_EQ(1, StartEventList(EVENT_STARTUP));
  EXPECT_EQ(1u, PumpUntil(1, 3000));
}

TEST_F(EventListTest, ChainStartsWithTheItemAndItsDelays) {
  ButtonInfo* a = Add(0, "a", 0, 0);
  Add(0, "b", 1, 0);
  Add(0, "c", 2, 0);
  // Static because the button keeps the pointer. Trace: -300 is lowest, so b launches at 0, a at
  // 300 and c at 200 + 300 = 500, matching the 250 and 450 bounds with slack.
  static EventEntry chain[2] = {{0, 1, -300, 0}, {0, 2, 200, 0}};
  a->ChainBoot = chain;
  a->ChainBootCount = 2;
  g_Timed.Start = GetTickCount();
  ASSERT_EQ(1, StartDelayedLaunches(a, 0));
  EXPECT_EQ(3u, PumpUntil(3, 5000));
  // Cleared so the last call sees no chain.
  a->ChainBoot = nullptr;
  a->ChainBootCount = 0;
  ASSERT_EQ(3u, g_Timed.Items.size());
  EXPECT_EQ("b", g_Timed.Items[0].first);
  EXPECT_EQ("a", g_Timed.Items[1].first);
  EXPECT_EQ("c", g_Timed.Items[2].first);
  EXPECT_GE(g_Timed.Items[1].second, 250u);
  EXPECT_GE(g_Timed.Items[2].second, 450u);
  EXPECT_EQ(0, StartDelayedLaunches(a, 0));  // nothing chained, no hooks to release
}

TEST_F(EventListTest, LaunchAllAsksFirstAndGoesInGridOrder) {
  // Grid order puts y (row 0) first, then x and z in row 1 by column.
  Add(0, "z", 1, 1);
  Add(0, "y", 3, 0);
  Add(0, "x", 0, 1);
  g_BoxAnswer = IDCANCEL;
  // The Cancel answer gives one question and no launch within 300 ms.
  LaunchAllItems(0);
  ASSERT_EQ(1u, g_Boxes.size());
  EXPECT_EQ(660, g_Boxes[0]);
  EXPECT_EQ(0u, PumpUntil(1, 300));
  g_BoxAnswer = IDOK;
  LaunchAllItems(0);
  ASSERT_EQ(3u, PumpUntil(3, 3000));
  EXPECT_EQ("y", g_Timed.Items[0].first);
  EXPECT_EQ("x", g_Timed.Items[1].first);
  EXPECT_EQ("z", g_Timed.Items[2].first);
}

// The question lets other work run: what launches is what the list holds
// once it is answered, in grid order, whatever happened to its table.
std::function<void()> g_WhileAsked;
int AnswerOkAfterOtherWork(HWND, int id, const wchar_t*, const wchar_t*, UINT) {
  g_Boxes.push_back(id);
  // std::exchange clears the work before it runs, so only the first question triggers it.
  if (std::function<void()> work = std::exchange(g_WhileAsked, nullptr)) work();
  return IDOK;
}

// The list is named by its number, which other work may give to another
// list meanwhile (a plug-in deletes or moves a page): OK launches the list
// that was asked about, wherever it is now, or nothing once it is gone.
TEST_F(EventListTest, LaunchAllTakesTheListAsItIsOnceAnswered) {
  g_DialogSeams.MessageBoxFn = AnswerOkAfterOtherWork;
  // Child menu lists are named by LIST_SUBMENU with the menu index; the asserts below check the
  // first two menus get 0 and 1.
  const int menu0 = LIST_SUBMENU, menu1 = LIST_SUBMENU | 1;
  auto deleteShownPage = [](int page) {
    return [page] {
      g_App.Store.CurrentPage = page;
      // DeletePage acts on the current page, hence the page is made current first.
      EXPECT_EQ(1, DeletePage());
    };
  };
  const struct {
    const char* What;
    int List;
    std::function<void()> WhileAsked;
    std::vector<std::string> Launched;
  } cases[] = {
      {"buttons added (the table grows and moves)", 0,
       [this] {
         // 20 buttons fill columns 0 to 3 of rows 1 to 5, so grid order after a, b and c is n0 to
         // n19.
         for (int i = 0; i < 20; i++) Add(0, ("n" + std::to_string(i)).c_str(), i % 4, 1 + i / 4);
       },
       {"a", "b", "c", "n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "n11", "n12", "n13", "n14",
        "n15", "n16", "n17", "n18", "n19"}},
      {"a button deleted", 0, [] { ReleaseButton(0, 1, 0, 0); }, {"a", "c"}},
      {"every button deleted", 0, [] { while (GetItemCount(0)) ReleaseButton(0, 0, 0, 1); }, {}},
      {"the page deleted: its number names the next page", 0, deleteShownPage(0), {}},
      {"an earlier page deleted: the page has the number before", 1, deleteShownPage(0), {"x", "y"}},
      {"the page moved to the front",
       1,
       [] {
         g_App.Store.DragPage = 1;
         MovePage(0);
       },
       {"x", "y"}},
      {"the child menu's page deleted: its number names another menu", menu0, deleteShownPage(0), {}},
      {"an earlier child menu's page deleted: the menu has the number before", menu1, deleteShownPage(0),
       {"1a", "1b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // P1: a b c and menu 0 (0a); P2: x y, menu 1 (1a 1b) and menu 2 (2a).
    ClearItemStore();
    MakePages(2);
    Add(0, "a", 0, 0);
    Add(0, "b", 1, 0);
    Add(0, "c", 2, 0);
    int m0 = LIST_SUBMENU | Add(0, "menu 0", 3, 0, IT_CHILDMENU)->SubMenuIdx;
    Add(1, "x", 0, 0);
    Add(1, "y", 1, 0);
    int m1 = LIST_SUBMENU | Add(1, "menu 1", 2, 0, IT_CHILDMENU)->SubMenuIdx;
    int m2 = LIST_SUBMENU | Add(1, "menu 2", 3, 0, IT_CHILDMENU)->SubMenuIdx;
    ASSERT_EQ(menu0, m0);
    ASSERT_EQ(menu1, m1);
    Add(m0, "0a", 0, 0);
    Add(m1, "1a", 0, 0);
    Add(m1, "1b", 0, 0);
    Add(m2, "2a", 0, 0);
    {
      std::lock_guard<std::mutex> g(g_Timed.Lock);
      g_Timed.Items.clear();
    }
    g_WhileAsked = c.WhileAsked;
    LaunchAllItems(c.List);
    PumpUntil(c.Launched.size(), 5000);
    PumpUntil(c.Launched.size() + 1, 300);  // and nothing more
    std::vector<std::string> launched;
    {
      std::lock_guard<std::mutex> g(g_Timed.Lock);
      for (const auto& item : g_Timed.Items) launched.push_back(item.first);
    }
    EXPECT_EQ(c.Launched, launched);
  }
}

// Every kind of folder opens as a window in a launch-all, whatever its own
// options say: 0x8000 with its options less the menu and tree bits. A
// shell item counts when it is a folder.
TEST_F(EventListTest, LaunchAllOpensEveryKindOfFolderWithItsOwnFlags) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File(L"note.txt"), "x"));
  auto shellItem = [&](const std::wstring& path) {
    LPITEMIDLIST list = nullptr;
    EXPECT_TRUE(SUCCEEDED(SHParseDisplayName(path.c_str(), nullptr, &list, 0, nullptr))) << path.c_str();
    return list;
  };
  struct Case {
    const char* Name;
    UINT Type;
    std::wstring ShellPath;  // type 6: the item's place
    int Flags;
  } cases[] = {
      {"program", 0x90001, L"", 0},
      {"folder", 0x90003, L"", 0x18000},
      {"special", 0x80000 | 0x2005, L"", 0x8000},
      {"shellfolder", 0xC0006, dir.Path, 0x8000},
      {"shellfile", 0x80006, dir.File(L"note.txt"), 0},
  };
  int column = 0;
  for (const Case& c : cases) {
    // Columns rise with the case order on row 0, so grid order equals case order, which the check
    // below relies on.
    ButtonInfo* b = Add(0, c.Name, column++, 0, c.Type);
    if (!c.ShellPath.empty()) b->ShellItem = shellItem(c.ShellPath);
  }
  LaunchAllItems(0);
  ASSERT_EQ(5u, PumpUntil(5, 3000));
  for (size_t i = 0; i < 5; i++) {
    EXPECT_EQ(cases[i].Name, g_Timed.Items[i].first);
    // The 0x18 bits are left out of the comparison.
    EXPECT_EQ(cases[i].Flags, g_Timed.Flags[i] & ~0x18) << cases[i].Name << std::hex << " " << g_Timed.Flags[i];
  }
}

TEST_F(EventListTest, ManyFilesAskFromTwenty) {
  // 19 files pass without a question; 20 and 25 both ask and, with Cancel, give 0, the last
  // argument choosing the message: 1 gave 669 and 0 gave 668.
  EXPECT_EQ(1, ConfirmManyFiles(nullptr, 19, 1));
  EXPECT_TRUE(g_Boxes.empty());
  g_BoxAnswer = IDCANCEL;
  EXPECT_EQ(0, ConfirmManyFiles(nullptr, 20, 1));
  EXPECT_EQ(0, ConfirmManyFiles(nullptr, 25, 0));
  ASSERT_EQ(2u, g_Boxes.size());
  EXPECT_EQ(669, g_Boxes[0]);
  EXPECT_EQ(668, g_Boxes[1]);
}

// --- system commands through the seam ---

std::vector<std::string> g_Sys;
// -1 matches no action, so every read succeeds.
int g_FailRead = -1;  // SPI_GET... that fails

BOOL FakeExit(UINT flags, DWORD) {
  g_Sys.push_back("exit " + std::to_string(flags));
  return TRUE;
}
BOOL FakeSuspend(BOOL hibernate) {
  g_Sys.push_back(hibernate ? "hibernate" : "sleep");
  return TRUE;
}
HRESULT FakeEmpty() {
  g_Sys.push_back("empty " + std::to_string(GetCurrentThreadId()));
  return S_OK;
}
void FakeMonitor() { g_Sys.push_back("monitor"); }
BOOL FakeSpi(UINT action, UINT param, void* value, UINT) {
  if ((int)action == g_FailRead) return FALSE;
  // A read returns its own action code, so a later set shows by its parameter which read it
  // restores.
  if (value) *(int*)value = (int)action;  // a value of its own per timeout
  else g_Sys.push_back("set " + std::to_string(action) + " " + std::to_string(param));
  return TRUE;
}
int FakePrivilege(const wchar_t*) { return 1; }
void NoSleep(DWORD) {}

class SystemTest : public EventListTest {
 protected:
  void SetUp() override {
    EventListTest::SetUp();
    g_Sys.clear();
    g_FailRead = -1;
    g_SystemSeams = SystemSeams{FakeExit, FakeSuspend, FakeEmpty, FakeMonitor, nullptr, FakeSpi, FakePrivilege, NoSleep};
    // Reset so each test starts with keep-awake off and nothing saved.
    g_PowerSave = PowerSaveState{};
  }
};

TEST_F(SystemTest, PowerCommands) {
  RunPowerCommand(0x1000 | 0x10000);  // confirm, and the answer is Cancel
  g_BoxAnswer = IDCANCEL;
  g_Sys.clear();
  g_Boxes.clear();
  // With Cancel nothing reaches the seams, and one question is asked.
  RunPowerCommand(0x1001 | 0x10000);
  EXPECT_TRUE(g_Sys.empty());
  ASSERT_EQ(1u, g_Boxes.size());
  EXPECT_EQ(678, g_Boxes[0]);
  // This forced shutdown and the next three commands each add one entry, matched in order by want;
  // 0x1005 adds none.
  RunPowerCommand(0x1000 | 0x20000);  // forced, no question
  RunPowerCommand(0x1002);
  RunPowerCommand(0x1003);
  RunPowerCommand(0x1004);
  RunPowerCommand(0x1005);  // not a power command
  std::vector<std::string> want = {"exit " + std::to_string(EWX_SHUTDOWN | EWX_FORCE | EWX_FORCEIFHUNG),
                                   "exit " + std::to_string(EWX_LOGOFF), "sleep", "hibernate"};
  EXPECT_EQ(want, g_Sys);
}

TEST_F(SystemTest, PowerSavingRestoresOnlyWhatWasRead) {
  g_FailRead = SPI_GETLOWPOWERTIMEOUT;
  // With the low-power read failing, only the screen-saver and power-off timeouts are set to 0,
  // and only those two are set back.
  TogglePowerSaving(0x10000);
  EXPECT_EQ(1, g_PowerSave.KeepAwake);
  EXPECT_EQ(1, g_PowerSave.RestoreOnEdgeLeave);
  std::vector<std::string> on = {"set " + std::to_string(SPI_SETSCREENSAVETIMEOUT) + " 0",
                                 "set " + std::to_string(SPI_SETPOWEROFFTIMEOUT) + " 0"};
  EXPECT_EQ(on, g_Sys);
  g_Sys.clear();
  TogglePowerSaving(0);
  EXPECT_EQ(0, g_PowerSave.KeepAwake);
  std::vector<std::string> off = {
      "set " + std::to_string(SPI_SETSCREENSAVETIMEOUT) + " " + std::to_string(SPI_GETSCREENSAVETIMEOUT),
      "set " + std::to_string(SPI_SETPOWEROFFTIMEOUT) + " " + std::to_string(SPI_GETPOWEROFFTIMEOUT)};
  EXPECT_EQ(off, g_Sys);
}

std::string SetCall(UINT action, int value) { return "set " + std::to_string(action) + " " + std::to_string(value); }

// Leaving the hot edge ends keep-awake only for an item that asked for it,
// and sets back only the timeouts that were read.
TEST_F(SystemTest, PowerSavingEndsWhenTheCursorLeavesTheEdge) {
  // Each expected set restores the value FakeSpi returned for the read, its get action code.
  const std::string screen = SetCall(SPI_SETSCREENSAVETIMEOUT, SPI_GETSCREENSAVETIMEOUT);
  const std::string low = SetCall(SPI_SETLOWPOWERTIMEOUT, SPI_GETLOWPOWERTIMEOUT);
  const std::string off = SetCall(SPI_SETPOWEROFFTIMEOUT, SPI_GETPOWEROFFTIMEOUT);
  struct Case {
    const char* Name;
    UINT Options;
    int FailRead;
    std::vector<std::string> Want;  // set calls on leaving
    int Ended;
  } cases[] = {
      {"all read", 0x10000, -1, {screen, low, off}, 1},
      {"low power unreadable", 0x10000, SPI_GETLOWPOWERTIMEOUT, {screen, off}, 1},
      {"screen saver unreadable", 0x10000, SPI_GETSCREENSAVETIMEOUT, {low, off}, 1},
      {"not asked for", 0, -1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    g_PowerSave = PowerSaveState{};
    g_FailRead = c.FailRead;
    TogglePowerSaving(c.Options);
    // Keep-awake is on in every case; only an item with 0x10000 has it ended on leaving, after
    // which the toggle turns it on again rather than off.
    ASSERT_EQ(1, (int)g_PowerSave.KeepAwake);
    g_Sys.clear();
    EXPECT_EQ(c.Ended, EndKeepAwakeOnEdgeLeave());
    EXPECT_EQ(c.Want, g_Sys);
    EXPECT_EQ(c.Ended ? 0 : 1, (int)g_PowerSave.KeepAwake);
    // Once only; and the next toggle turns it on again, not off.
    g_Sys.clear();
    EXPECT_EQ(0, EndKeepAwakeOnEdgeLeave());
    EXPECT_TRUE(g_Sys.empty());
    TogglePowerSaving(0);
    EXPECT_EQ(c.Ended ? 1 : 0, (int)g_PowerSave.KeepAwake);
  }
}

// Ending the program with keep-awake on gives the system its timeouts back
// (only those read), whether or not the item ends it at the edge.
TEST_F(SystemTest, KeepAwakeEndsWithTheProgram) {
  const std::string screen = SetCall(SPI_SETSCREENSAVETIMEOUT, SPI_GETSCREENSAVETIMEOUT);
  const std::string off = SetCall(SPI_SETPOWEROFFTIMEOUT, SPI_GETPOWEROFFTIMEOUT);
  for (UINT options : {0u, 0x10000u}) {
    g_PowerSave = PowerSaveState{};
    g_FailRead = SPI_GETLOWPOWERTIMEOUT;
    TogglePowerSaving(options);
    g_Sys.clear();
    // Ends keep-awake whether or not the item asked for the edge, restoring the two timeouts read;
    // a second call finds nothing to end.
    EXPECT_EQ(1, EndKeepAwakeAtExit());
    EXPECT_EQ((std::vector<std::string>{screen, off}), g_Sys);
    EXPECT_EQ(0, (int)g_PowerSave.KeepAwake);
    g_Sys.clear();
    EXPECT_EQ(0, EndKeepAwakeAtExit());
    EXPECT_TRUE(g_Sys.empty());
  }
}

// The ticker's hot-edge check reaches it through the triggers' binding.
TEST_F(SystemTest, HotEdgeCheckRestoresThroughTheTriggers) {
  // Saved and put back at the end so the binding set up here doesn't stay for later tests.
  TriggerPlatform savedPlatform = g_TriggerPlatform;
  TickerOutlets savedTicker = g_TickerOutlets;
  void (*savedHandler)(int) = g_HotKeyRowHandler;
  InitTriggerPlatform();
  ResetTriggers();
  g_FailRead = SPI_GETPOWEROFFTIMEOUT;
  TogglePowerSaving(0x10000);
  g_Sys.clear();
  CheckHotEdge(-1);  // on no edge with an action
  // The power-off read failed, so only these two are restored.
  std::vector<std::string> want = {SetCall(SPI_SETSCREENSAVETIMEOUT, SPI_GETSCREENSAVETIMEOUT),
                                   SetCall(SPI_SETLOWPOWERTIMEOUT, SPI_GETLOWPOWERTIMEOUT)};
  EXPECT_EQ(want, g_Sys);
  EXPECT_EQ(0, (int)g_PowerSave.KeepAwake);
  ResetTriggers();
  g_TriggerPlatform = savedPlatform;
  g_TickerOutlets = savedTicker;
  g_HotKeyRowHandler = savedHandler;
}

TEST_F(SystemTest, RecycleBinIsEmptiedOnItsWorker) {
  ASSERT_EQ(1, StartEmptyRecycleBin());
  DWORD start = GetTickCount();
  while (g_App.Core.RunningWork > 0 && GetTickCount() - start < 3000) Sleep(10);
  EXPECT_EQ(0, (int)g_App.Core.RunningWork);
  ASSERT_EQ(1u, g_Sys.size());
  EXPECT_NE("empty " + std::to_string(GetCurrentThreadId()), g_Sys[0]);
}

TEST_F(SystemTest, MonitorOffAndBuiltInCommands) {
  ButtonInfo* monitor = Add(0, "m", 0, 0, 0x4067);
  // This button type reaches the monitor seam once, without a window.
  RunSpecialCommand(monitor, 0);
  ASSERT_EQ(1u, g_Sys.size());
  EXPECT_EQ("monitor", g_Sys[0]);
  // The second command is posted to g_App.MainWnd as WM_COMMAND instead of acting directly, so a
  // window must exist.
  MakeWindow();
  g_App.MainWnd = window_;
  ButtonInfo* pin = Add(0, "p", 1, 0, 0x4002);
  RunSpecialCommand(pin, 0);
  MSG m;
  // PM_REMOVE takes the posted command off the queue, so TearDown's pump never dispatches it.
  ASSERT_TRUE(PeekMessageW(&m, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(40005u, LOWORD(m.wParam));
}

}  // namespace
