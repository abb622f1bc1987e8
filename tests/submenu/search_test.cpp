// The search worker over a real item store: what it lists, that it searches
// its own copy of the text, that it stops when asked and before the store
// changes, and that listed names outlive the buttons they came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/dialoghelpers.h"
#include "core/hookbind.h"
#include "state.h"
#include "store/items.h"
#include "store/lists.h"
#include "store/outlets.h"
#include "submenu/search.h"
#include "support/test_support.h"

namespace {

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearItemStore();
    g_StoreOutlets = StoreOutlets{};
    g_StoreOutlets.StopSearch = PauseSearchForStoreChange;
    saved_ = g_DialogSeams.MessageBoxFn;
    g_DialogSeams.MessageBoxFn = [](HWND, int, const wchar_t*, const wchar_t*, UINT) { return IDOK; };
    g_App.Settings = SettingsState();
    for (ViewModeDesign& d : g_App.Design.ViewMode) {
      d.Flag = 0;
      d.ButtonNumX = 10;
      d.ButtonNumY = 10;
    }
    notify_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    StopSearchWorker();
    FreeSearchResults(&shown_);
    DestroyWindow(notify_);
    ClearItemStore();
    g_StoreOutlets = StoreOutlets{};
    g_DialogSeams.MessageBoxFn = saved_;
  }
  ButtonInfo* Add(int list, const wchar_t* name, int column = 0, int row = 0, const wchar_t* tip = nullptr,
                  UINT type = 1) {
    NewButtonTemplate t{};
    t.Button.Type = type;
    t.Button.Name = StoreDupString(name);
    t.Button.Tip = tip ? StoreDupString(tip) : nullptr;
    t.Button.Position[0] = t.Button.Position[1] = ItemPos{column, row};
    t.Control = NBT_KEEP_FIELDS;
    return AddButton(&t, list);
  }
  int Menu(int page, const wchar_t* name) { return LIST_SUBMENU | Add(page, name, 9, 9, nullptr, IT_CHILDMENU)->SubMenuIdx; }
  std::vector<std::wstring> Collect(const wchar_t* text, int withTips = 0, int vertical = 0) {
    SearchResults r{};
    EXPECT_EQ(1, CollectSearchResults(text, withTips, 0, vertical, nullptr, &r));
    std::vector<std::wstring> names;
    for (int i = 0; i < r.Count; i++) names.push_back(r.Items[i]->Name);
    FreeSearchResults(&r);
    return names;
  }
  // Waits for the worker's message, then takes its set on this thread, as
  // the window does: the notice of a set a later start dropped brings none.
  int WaitForResults(DWORD ms = 5000) {
    DWORD start = GetTickCount();
    MSG m;
    while (GetTickCount() - start < ms) {
      while (PeekMessageW(&m, notify_, 0, 0, PM_REMOVE))
        if (m.message == WMA_WORKERDONE && TakeSearchResults(&shown_)) return 1;
      Sleep(1);
    }
    return 0;
  }
  // Many pages of many buttons, so that a scan takes a while.
  void MakeLargeStore() {
    for (int p = 0; p < 60; p++) {
      AddPage((L"P" + std::to_wstring(p)).c_str());
      for (int i = 0; i < 400; i++) Add(p, (L"item " + std::to_wstring(p) + L"." + std::to_wstring(i)).c_str(), i % 20, i / 20);
    }
  }

  HWND notify_ = nullptr;
  SearchResults shown_{};
  int (*saved_)(HWND, int, const wchar_t*, const wchar_t*, UINT) = nullptr;
};

TEST_F(SearchTest, ListsPagesAndChildMenusInOffsetGridAndScanOrder) {
  AddPage(L"one");
  AddPage(L"two");
  Add(0, L"Note later", 3, 0);
  Add(0, L"Notes", 1, 1);   // same offset, later row
  Add(0, L"my note", 0, 0);  // offset 3
  Add(0, L"NOTE first", 2, 0);
  Add(1, L"notebook", 0, 0);
  int m = Menu(0, L"Menu");
  Add(m, L"note in menu");
  Add(m, L"Calc");
  Add(1, L"Editor", 1, 0, L"takes notes");
  const std::vector<std::wstring> expected = {L"NOTE first", L"Note later", L"Notes", L"notebook", L"note in menu",
                                              L"my note"};
  EXPECT_EQ(expected, Collect(L"note"));
  std::vector<std::wstring> withTips = Collect(L"note", 1);
  EXPECT_EQ(7u, withTips.size());
  EXPECT_EQ(L"Editor", withTips.back()) << "found at offset 6 of its tip";
  // Columns first: (2,0) and (3,0) now come after (1,1).
  const std::vector<std::wstring> vertical = {L"Notes", L"NOTE first", L"Note later", L"notebook", L"note in menu",
                                              L"my note"};
  EXPECT_EQ(vertical, Collect(L"note", 0, 1));
  EXPECT_TRUE(Collect(L"").empty()) << "an empty text lists nothing";
  EXPECT_TRUE(Collect(L"zzz").empty());
}

TEST_F(SearchTest, ResultsHoldCopiesAndCheckTheirButtonOnUse) {
  AddPage(L"one");
  AddPage(L"two");
  ButtonInfo* b = Add(1, L"Paint");
  SearchResults r{};
  ASSERT_EQ(1, CollectSearchResults(L"pa", 0, 0, 0, nullptr, &r));
  ASSERT_EQ(1, r.Count);
  EXPECT_NE(b->Name, r.Items[0]->Name);
  EXPECT_EQ(b, SearchResultButton(r.Items[0]));

  // Another button in the same slot is not the listed one.
  g_App.Store.CurrentPage = 1;
  DeletePage();
  EXPECT_EQ(nullptr, SearchResultButton(r.Items[0]));
  EXPECT_STREQ(L"Paint", r.Items[0]->Name);
  AddPage(L"again");
  Add(1, L"Other");
  EXPECT_EQ(nullptr, SearchResultButton(r.Items[0]));
  FreeSearchResults(&r);
}

TEST_F(SearchTest, CancelledScanGivesNothing) {
  AddPage(L"one");
  Add(0, L"abc");
  volatile LONG cancel = 1;
  SearchResults r{};
  EXPECT_EQ(0, CollectSearchResults(L"a", 0, 0, 0, &cancel, &r));
  EXPECT_EQ(nullptr, r.Heap);
  EXPECT_EQ(0, r.Count);
}

TEST_F(SearchTest, StartDelayAllowsOneStartPer20Ms) {
  struct Case {
    DWORD Now, Last, Delay;
  } cases[] = {{1000, 1000, 20}, {1005, 1000, 15}, {1019, 1000, 1}, {1020, 1000, 0}, {5000, 1000, 0},
               {4, 0xFFFFFFF0u, 0}, {2, 0xFFFFFFF0u, 2}};  // across the tick count's wrap
  for (const Case& c : cases) EXPECT_EQ(c.Delay, SearchStartDelay(c.Now, c.Last)) << c.Now << " " << c.Last;
}

TEST_F(SearchTest, WorkerSearchesItsOwnCopyAndPublishesOnTheCallersThread) {
  AddPage(L"one");
  Add(0, L"alpha");
  Add(0, L"beta");
  wchar_t text[8] = L"alp";
  ASSERT_EQ(1, StartSearchWorker(text, notify_));
  lstrcpyW(text, L"bet");  // the caller's buffer changes at once
  ASSERT_EQ(1, WaitForResults());
  ASSERT_EQ(1, shown_.Count);
  EXPECT_STREQ(L"alpha", shown_.Items[0]->Name);
  EXPECT_EQ(0, SearchWorkerRunning());

  ASSERT_EQ(1, StartSearchWorker(L"a", notify_));
  ASSERT_EQ(1, WaitForResults());
  EXPECT_EQ(2, shown_.Count) << "the new set replaces the old";
}

TEST_F(SearchTest, NewStartCancelsTheRunningScan) {
  MakeLargeStore();
  ASSERT_EQ(1, StartSearchWorker(L"item", notify_));
  ASSERT_EQ(1, StartSearchWorker(L"59.399", notify_));
  ASSERT_EQ(1, WaitForResults());
  ASSERT_EQ(1, shown_.Count);
  EXPECT_STREQ(L"item 59.399", shown_.Items[0]->Name);
  // The first scan may have finished before the second start: its notice
  // then comes too, but its set was dropped and nothing replaces the last.
  MSG m;
  while (PeekMessageW(&m, notify_, WMA_WORKERDONE, WMA_WORKERDONE, PM_REMOVE))
    EXPECT_EQ(0, TakeSearchResults(&shown_)) << "a dropped set is shown";
  EXPECT_STREQ(L"item 59.399", shown_.Items[0]->Name);
}

// Changes that free or move what the worker reads: each stops a running
// scan first, which is then run again (or, finished, shown).
TEST_F(SearchTest, StoreChangeDuringAScanStopsItAndAsksForANewOne) {
  MakeLargeStore();
  struct Change {
    const char* What;
    std::function<void()> Make;
  } changes[] = {
      {"delete a page", [] {  // frees buttons the worker may be reading
         g_App.Store.CurrentPage = 0;
         ASSERT_EQ(1, DeletePage());
       }},
      {"add a page", [] { ASSERT_GE(AddPage(L"more"), 0); }},  // moves the page tables
      {"add a child menu", [this] { Menu(0, L"menu"); }},      // moves the child-menu tables
  };
  for (const Change& c : changes) {
    for (int round = 0; round < 3; round++) {
      ASSERT_EQ(1, StartSearchWorker(L"item", notify_));
      c.Make();
      EXPECT_EQ(0, SearchWorkerRunning()) << c.What;
      MSG m;
      int research = 0, done = 0;
      while (PeekMessageW(&m, notify_, 0, 0, PM_REMOVE)) {
        research += m.message == WMA_RESEARCH;
        done += m.message == WMA_WORKERDONE;
      }
      EXPECT_EQ(1, research + done) << c.What << ": a cut scan is run again; a finished one is shown";
      if (done) {
        ASSERT_EQ(1, TakeSearchResults(&shown_));
        for (int i = 0; i < shown_.Count; i++) {
          ASSERT_EQ(0, wcsncmp(shown_.Items[i]->Name, L"item ", 5));  // copies, still readable
          ButtonInfo* b = SearchResultButton(shown_.Items[i]);
          if (b) {
            ASSERT_STREQ(shown_.Items[i]->Name, b->Name);
          }
        }
      }
    }
  }
  // The next search sees the store as it is now.
  ASSERT_EQ(1, StartSearchWorker(L"item 0.", notify_));
  ASSERT_EQ(1, WaitForResults());
  EXPECT_EQ(0, shown_.Count);
}

HANDLE s_atSecondPage, s_scanGoesOn;

// A scan held in the test's hooks, let go however the test ends (an ASSERT
// returns early): the hooks are taken out, a held scan goes on and is
// stopped, and only then are the events closed, so that no later test's
// scan waits in them or on a closed handle.
class HeldScan {
 public:
  HeldScan() {
    s_atSecondPage = Event();
    s_scanGoesOn = Event();
  }
  ~HeldScan() {
    g_SearchListScanning = nullptr;
    SetEvent(s_scanGoesOn);
    StopSearchWorker();
    g_StoreFreeing = nullptr;
    for (HANDLE h : events_) CloseHandle(h);
    s_atSecondPage = s_scanGoesOn = nullptr;
  }
  HeldScan(const HeldScan&) = delete;
  HeldScan& operator=(const HeldScan&) = delete;
  // A manual-reset event closed with the rest.
  HANDLE Event() {
    events_.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return events_.back();
  }

 private:
  std::vector<HANDLE> events_;
};

// A tab dragged to the front while a scan is between two pages: the move
// waits until the scan has stopped, so that no page is listed twice or
// left out.
TEST_F(SearchTest, PageMovedDuringAScanWaitsForTheScanToStop) {
  for (const wchar_t* name : {L"A", L"B", L"C"}) Add(AddPage(name), (std::wstring(L"hit ") + name).c_str());
  HeldScan held;
  g_SearchListScanning = [](int list) {
    if (list != 1) return;
    SetEvent(s_atSecondPage);
    WaitForSingleObject(s_scanGoesOn, 5000);
  };
  ASSERT_EQ(1, StartSearchWorker(L"hit", notify_));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s_atSecondPage, 5000));
  HANDLE moved = held.Event();
  std::thread window([moved] {
    g_App.Store.DragPage = 2;
    MovePage(0);
    SetEvent(moved);
  });
  bool movedUnderTheScan = WaitForSingleObject(moved, 300) == WAIT_OBJECT_0;
  SetEvent(s_scanGoesOn);
  window.join();
  g_SearchListScanning = nullptr;
  EXPECT_FALSE(movedUnderTheScan);
  EXPECT_STREQ(L"C", g_App.Store.Pages[0].Name);
  // The cut scan is run again by the window; its pages half scanned are
  // never shown.
  int research = 0;
  std::vector<std::wstring> listed;
  MSG m;
  for (DWORD start = GetTickCount(); GetTickCount() - start < 300; Sleep(5))
    while (PeekMessageW(&m, notify_, 0, 0, PM_REMOVE)) {
      research += m.message == WMA_RESEARCH;
      if (m.message == WMA_WORKERDONE && TakeSearchResults(&shown_))
        for (int i = 0; i < shown_.Count; i++) listed.push_back(shown_.Items[i]->Name);
    }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(std::vector<std::wstring>{}, listed);
  EXPECT_EQ(1, research);
}

int s_heldList;

// An entry of a child menu moved while a scan is held between two child
// menus: the move waits until the scan has stopped, so that no hit of it
// names a button by its old place (a click on such a row would do nothing,
// or launch the other of two buttons of one name).
TEST_F(SearchTest, ChildMenuEntryMovedDuringAScanWaitsForTheScanToStop) {
  AddPage(L"A");
  int moved = Menu(0, L"first");
  int next = Menu(0, L"second");
  ButtonInfo* front = Add(moved, L"hit");
  Add(moved, L"other");
  Add(moved, L"hit");  // the same name
  Add(next, L"hit too");
  s_heldList = next;
  HeldScan held;
  g_SearchListScanning = [](int list) {
    if (list != s_heldList) return;
    SetEvent(s_atSecondPage);
    WaitForSingleObject(s_scanGoesOn, 5000);
  };
  ASSERT_EQ(1, StartSearchWorker(L"hit", notify_));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s_atSecondPage, 5000));
  HANDLE done = held.Event();
  std::thread window([moved, done] {
    MoveSubMenuButton(moved, 0, 3, 2);  // the first "hit" to the end
    SetEvent(done);
  });
  bool movedUnderTheScan = WaitForSingleObject(done, 300) == WAIT_OBJECT_0;
  SetEvent(s_scanGoesOn);
  window.join();
  g_SearchListScanning = nullptr;
  EXPECT_FALSE(movedUnderTheScan);
  EXPECT_EQ(front, GetItem(moved, 2));
  EXPECT_STREQ(L"other", GetItem(moved, 0)->Name);
  // The cut scan is run again by the window; none of its hits is shown.
  int research = 0;
  std::vector<std::wstring> listed;
  MSG m;
  for (DWORD start = GetTickCount(); GetTickCount() - start < 300; Sleep(5))
    while (PeekMessageW(&m, notify_, 0, 0, PM_REMOVE)) {
      research += m.message == WMA_RESEARCH;
      if (m.message == WMA_WORKERDONE && TakeSearchResults(&shown_))
        for (int i = 0; i < shown_.Count; i++) listed.push_back(shown_.Items[i]->Name);
    }
  EXPECT_EQ(std::vector<std::wstring>{}, listed);
  EXPECT_EQ(1, research);
}

HANDLE s_freedWhileHeld;
volatile LONG s_scanHeld;

// A scan that does not stop within the store's wait (held here well past
// it): a button deleted meanwhile is freed only once the scan has ended.
TEST_F(SearchTest, ButtonIsFreedOnlyOnceAScanHeldPastTheWaitHasEnded) {
  for (const wchar_t* name : {L"A", L"B", L"C"}) Add(AddPage(name), (std::wstring(L"hit ") + name).c_str());
  ButtonInfo* doomed = GetItem(2, 0);
  HeldScan held;
  s_freedWhileHeld = held.Event();
  s_scanHeld = 1;
  g_SearchListScanning = [](int list) {
    if (list != 1) return;
    SetEvent(s_atSecondPage);
    WaitForSingleObject(s_scanGoesOn, 10000);  // deaf to the cancel meanwhile
    InterlockedExchange(&s_scanHeld, 0);
  };
  g_StoreFreeing = [](void*) {
    if (s_scanHeld) SetEvent(s_freedWhileHeld);
    return 0;
  };
  ASSERT_EQ(1, StartSearchWorker(L"hit", notify_));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s_atSecondPage, 5000));
  HANDLE done = held.Event();
  std::thread window([doomed, done] {
    DeleteButton(doomed, 2, -1, 0);
    SetEvent(done);
  });
  // Past the store's wait of 3 s, with room for a loaded machine.
  bool freedUnderTheScan = WaitForSingleObject(s_freedWhileHeld, 4500) == WAIT_OBJECT_0;
  bool deletedUnderTheScan = WaitForSingleObject(done, 0) == WAIT_OBJECT_0;
  SetEvent(s_scanGoesOn);
  window.join();
  g_SearchListScanning = nullptr;
  g_StoreFreeing = nullptr;
  EXPECT_FALSE(freedUnderTheScan);
  EXPECT_FALSE(deletedUnderTheScan);
  EXPECT_EQ(0, GetItemCount(2));
  // The cut scan is run again by the window.
  int research = 0;
  MSG m;
  for (DWORD start = GetTickCount(); GetTickCount() - start < 300; Sleep(5))
    while (PeekMessageW(&m, notify_, 0, 0, PM_REMOVE)) research += m.message == WMA_RESEARCH;
  EXPECT_EQ(1, research);
}

int s_menu, s_otherMenu;
HANDLE s_stopping;

// 1 when another thread (a launch thread, say) gets the store lock within 1 s.
int AnotherThreadTakesTheStore() {
  int got = 0;
  std::thread other([&got] {
    for (DWORD start = GetTickCount(); !got && GetTickCount() - start < 1000; Sleep(5))
      if (TryLockStore()) {
        got = 1;
        UnlockStore();
      }
  });
  other.join();
  return got;
}

// Every store change waits for a running scan before it takes the store
// lock: a launch thread that looks a button up meanwhile is not held too.
TEST_F(SearchTest, StoreChangeWaitsForAScanOffTheStoreLock) {
  const struct {
    const char* What;
    std::function<void()> Make;
  } changes[] = {
      {"an entry moved inside its child menu", [] { MoveSubMenuButton(s_menu, 0, 3, 2); }},
      {"an entry dragged into another child menu",
       [] { MoveOrCopyButton(s_menu, 0, nullptr, s_otherMenu, 0, nullptr, 2, nullptr); }},
      {"an entry copied onto a page", [] { CopyButton(GetItem(s_menu, 0), 0, -1, 1, nullptr); }},
      {"a button deleted", [] { DeleteButton(GetItem(0, 0), 0, -1, 0); }},
      {"a button released", [] { ReleaseButton(s_menu, 1, 0, 0); }},
      {"a button added", [this] { Add(s_menu, L"new"); }},
      {"a child menu added", [this] { Menu(0, L"new menu"); }},
      {"a child menu sorted", [] { SortList(s_menu, 0); }},
      {"a child menu deleted", [] { DeleteSubMenu(s_otherMenu & 0x7FFF); }},
      {"a page added", [] { AddPage(L"new page"); }},
      {"the store emptied", [] { ClearItemStore(); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.What);
    ClearItemStore();
    AddPage(L"A");
    AddPage(L"B");
    Add(0, L"hit A");
    Add(1, L"hit B");
    s_menu = Menu(0, L"menu");
    for (const wchar_t* name : {L"hit 1", L"hit 2", L"hit 3"}) Add(s_menu, name);
    s_otherMenu = Menu(1, L"other");
    Add(s_otherMenu, L"hit 4");
    HeldScan held;
    g_SearchListScanning = [](int list) {
      if (list != 1) return;
      SetEvent(s_atSecondPage);
      WaitForSingleObject(s_scanGoesOn, 10000);  // deaf to the cancel meanwhile
    };
    ASSERT_EQ(1, StartSearchWorker(L"hit", notify_));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s_atSecondPage, 5000));
    s_stopping = held.Event();
    g_StoreOutlets.StopSearch = [] {
      SetEvent(s_stopping);
      return PauseSearchForStoreChange();
    };
    HANDLE done = held.Event();
    std::thread window([&c, done] {
      c.Make();
      SetEvent(done);
    });
    // The change is at its wait for the scan.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s_stopping, 5000));
    int lockFree = AnotherThreadTakesTheStore();
    bool changedUnderTheScan = WaitForSingleObject(done, 0) == WAIT_OBJECT_0;
    SetEvent(s_scanGoesOn);
    window.join();
    g_StoreOutlets.StopSearch = PauseSearchForStoreChange;
    EXPECT_EQ(1, lockFree) << "the change held the store lock while it waited";
    EXPECT_FALSE(changedUnderTheScan);
    MSG m;
    while (PeekMessageW(&m, notify_, 0, 0, PM_REMOVE)) {
    }
  }
}

DWORD s_workerId;

// The search thread is not the one the worker can use any more: the
// window's close did not see it end in time (it was not scheduled, as on a
// loaded machine) and the next window started a search, or it died in the
// middle of a scan. A store change must still return, and the next search
// must have a thread that runs it.
TEST_F(SearchTest, StoreChangeReturnsWhenTheSearchThreadWouldNotEndOrDied) {
  const struct {
    const char* What;
    bool Died;
  } cases[] = {{"the close timed out, then a search began", false}, {"the thread died mid-scan", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ClearItemStore();
    for (const wchar_t* name : {L"A", L"B"}) Add(AddPage(name), (std::wstring(L"hit ") + name).c_str());
    HeldScan held;
    s_heldList = c.Died ? 1 : -1;
    g_SearchListScanning = [](int list) {
      s_workerId = GetCurrentThreadId();
      if (list != s_heldList) return;
      SetEvent(s_atSecondPage);
      WaitForSingleObject(s_scanGoesOn, 10000);
    };
    ASSERT_EQ(1, StartSearchWorker(L"hit", notify_));
    HANDLE thread = nullptr;
    if (c.Died) {
      ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s_atSecondPage, 5000));
      thread = OpenThread(THREAD_TERMINATE | SYNCHRONIZE, FALSE, s_workerId);
      ASSERT_NE(nullptr, thread);
      ASSERT_TRUE(TerminateThread(thread, 1));
    } else {
      ASSERT_EQ(1, WaitForResults());
      thread = OpenThread(THREAD_SUSPEND_RESUME | SYNCHRONIZE, FALSE, s_workerId);
      ASSERT_NE(nullptr, thread);
      ASSERT_NE((DWORD)-1, SuspendThread(thread));
      EXPECT_EQ(0, EndSearchWorker()) << "the close saw a thread end that never ran";
      EXPECT_EQ(1, StartSearchWorker(L"hit", notify_));
      ResumeThread(thread);  // it sees it was told to end
    }
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
    CloseHandle(thread);
    g_SearchListScanning = nullptr;
    HANDLE done = held.Event();
    std::thread window([done] {
      DeleteButton(GetItem(0, 0), 0, -1, 0);
      SetEvent(done);
    });
    if (WaitForSingleObject(done, 10000) != WAIT_OBJECT_0) {
      // An endless wait asks the outlet again and again: this one lets it
      // (and every later store change of the test) go.
      g_StoreOutlets.StopSearch = [] { return 1; };
      window.join();
      FAIL() << "the store change waited for a scan that never ends";
    }
    window.join();
    EXPECT_EQ(0, GetItemCount(0));
    MSG m;
    while (PeekMessageW(&m, notify_, 0, 0, PM_REMOVE)) {
    }
    ASSERT_EQ(1, StartSearchWorker(L"hit", notify_));
    ASSERT_EQ(1, WaitForResults());
    ASSERT_EQ(1, shown_.Count);
    EXPECT_STREQ(L"hit B", shown_.Items[0]->Name);
  }
}

}  // namespace

namespace {

// The window's close ends the worker in the middle of a scan; the next
// window's first keystroke gets a worker again.
TEST_F(SearchTest, EndingTheWorkerStopsItsScanAndTheNextStartMakesANewOne) {
  MakeLargeStore();
  ASSERT_EQ(1, StartSearchWorker(L"item", notify_));
  ASSERT_EQ(1, EndSearchWorker());
  EXPECT_EQ(0, SearchWorkerRunning());
  EXPECT_EQ(0, WaitForResults(300)) << "a set from a worker that was ended";
  ASSERT_EQ(1, EndSearchWorker()) << "ending twice is harmless";

  ASSERT_EQ(1, StartSearchWorker(L"59.399", notify_));
  ASSERT_EQ(1, WaitForResults());
  ASSERT_EQ(1, shown_.Count);
  EXPECT_STREQ(L"item 59.399", shown_.Items[0]->Name);
  // Many keystrokes in a row: one thread, each start cancels the last scan.
  for (int i = 0; i < 20; i++) ASSERT_EQ(1, StartSearchWorker(i % 2 ? L"item" : L"0.1", notify_));
  ASSERT_EQ(1, StopSearchWorker());
  MSG m;
  while (PeekMessageW(&m, notify_, 0, 0, PM_REMOVE)) {
  }  // notices of sets dropped by the starts that followed them
  ASSERT_EQ(1, StartSearchWorker(L"59.39", notify_));
  ASSERT_EQ(1, WaitForResults());
  EXPECT_EQ(11, shown_.Count);  // 59.39 and 59.390 to 59.399
}

}  // namespace
