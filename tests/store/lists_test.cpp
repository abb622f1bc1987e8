// Pages and child menus as wholes: limits, deleting, moving, and every kind
// of stored reference following them.
#include <functional>
#include <string>
#include <utility>

#include "dialogs/dialoghelpers.h"
#include "store/grid.h"
#include "store/history.h"
#include "store/hotkeys.h"
#include "store/lists.h"
#include "store/positions.h"
#include "store/outlets.h"
#include "store_fixture.h"

namespace {

using ListsTest = StoreTest;

// The store is filled to kMaxPages, and then one more AddPage must fail with -1, leave the count
// as it was and show the limit message exactly once. Clearing the log first means the count sees
// only what this AddPage call logged.
TEST_F(ListsTest, HundredPagesAtMost) {
  MakePages(kMaxPages);
  g_Log.Calls.clear();
  EXPECT_EQ(-1, AddPage(L"one more"));
  EXPECT_EQ(kMaxPages, S().PageCount);
  EXPECT_EQ(1, g_Log.Count("Msg 663 48: You can add pages up to 100."));
}

TEST_F(ListsTest, LastPageCannotBeDeleted) {
  MakePages(1);
  Add(0, "a");
  // With one page, DeletePage returns 0 and keeps both the page and its button. The confirmation
  // question (Msg 665) is never logged, so the one-page refusal comes before any question is
  // asked.
  EXPECT_EQ(0, DeletePage());
  EXPECT_EQ(1, S().PageCount);
  EXPECT_EQ(1, GetItemCount(0));
  EXPECT_EQ(1, g_Log.Count("Msg 662 48: At least one page is required."));
  EXPECT_FALSE(g_Log.Has("Msg 665"));
}

TEST_F(ListsTest, CancelledPageDeleteChangesNothing) {
  MakePages(2);
  Add(1, "a");
  S().CurrentPage = 1;
  // A cancelled question makes DeletePage return the answer itself. The page, its button and the
  // stored settings all stay untouched.
  g_Log.MessageAnswer = IDCANCEL;
  EXPECT_EQ(IDCANCEL, DeletePage());
  // "P2" is the name MakePages gave index 1, so the question names the current page.
  EXPECT_EQ(1, g_Log.Count("Msg 665 33: Are you sure you want to delete \"P2\"?"));
  EXPECT_EQ(2, S().PageCount);
  EXPECT_EQ(1, GetItemCount(1));
  EXPECT_FALSE(g_Log.Has("WriteSettings"));
}

// Deleting index 2 of three pages leaves indices 0 and 1, so the page before it is shown and
// LastPage follows it. That page's scroll state (set to 2 and 3 here) is reset to 0.
TEST_F(ListsTest, DeletingTheLastPageShowsThePageBefore) {
  MakePages(3);
  S().Pages[1].Flag = 1;
  S().Pages[1].ScrollStat[0] = 2;
  S().Pages[1].ScrollStat[2] = 3;
  S().CurrentPage = 2;
  g_App.Settings.LastPage = 2;
  EXPECT_EQ(1, DeletePage());
  EXPECT_EQ(2, S().PageCount);
  EXPECT_EQ(1, S().CurrentPage);
  EXPECT_EQ(1, g_App.Settings.LastPage) << "the page shown is the one the settings name";
  EXPECT_EQ(0, S().Pages[1].ScrollStat[0]);
  EXPECT_EQ(0, S().Pages[1].ScrollStat[2]);
  // After a real delete the settings are written, the icon cache is saved, the window is repainted
  // and exactly one broadcast is sent.
  EXPECT_TRUE(g_Log.Has("WriteSettings"));
  EXPECT_TRUE(g_Log.Has("SaveIconCache"));
  EXPECT_TRUE(g_Log.Has("Repaint 7"));
  EXPECT_EQ(1, g_Log.Count("Broadcast 0x10006 2"));
}

// What runs while a delete's question is up (a plug-in may post another
// delete, move or show pages meanwhile); the box is answered OK after it.
std::function<void()> g_WhileAsked;
// Serves as the message box function. It logs the box in the same "Msg id flags: text" form the
// tests count, runs the pending work once and then answers IDOK.
int AnswerOkAfterOtherWork(HWND, int id, const wchar_t* text, const wchar_t*, UINT flags) {
  g_Log.Calls.push_back("Msg " + std::to_string(id) + " " + std::to_string(flags) + ": " + Narrow(text));
  // std::exchange empties g_WhileAsked before the work runs. A DeletePage called inside the work
  // therefore meets a box with nothing to run, and the nesting stops after one level.
  if (std::function<void()> work = std::exchange(g_WhileAsked, nullptr)) work();
  return IDOK;
}

// OK deletes the page the question named, found again where it is now:
// nothing when it went meanwhile, and never the last page.
TEST_F(ListsTest, PageDeleteFindsItsPageAgainAfterTheQuestion) {
  // Each case gives the page count, the starting current page, the work done while the question is
  // up, the page names expected to remain (space-separated), the current page afterwards and
  // DeletePage's result.
  struct Case {
    const char* What;
    int Pages;
    int Current;
    std::function<void()> WhileAsked;
    const char* Left;  // the pages left, in order
    int Shown;         // the current page afterwards
    int Result;
  } cases[] = {
      {"a second delete of the same page", 3, 1, [] { EXPECT_EQ(1, DeletePage()); }, "P1 P3", 1, 0},
      {"the page moved", 3, 0,
       [] {
         // P1, the page being asked about, is dragged last: the order becomes P2 P3 P1. OK must
         // still delete P1, now at index 2, so index 1 is shown.
         g_App.Store.DragPage = 0;
         MovePage(3);
       },
       "P2 P3", 1, 1},
      {"another page shown", 4, 0, [] { g_App.Store.CurrentPage = 2; }, "P2 P3 P4", 1, 1},
      {"the other page deleted: this one is the last", 2, 0,
       [] {
         // The inner delete removes P2 first, leaving P1 as the only page. The outer OK must then
         // refuse, returning 0 and logging the refusal once.
         g_App.Store.CurrentPage = 1;
         EXPECT_EQ(1, DeletePage());
       },
       "P1", 0, 0},
      {"a second delete of the last page", 3, 2, [] { EXPECT_EQ(1, DeletePage()); }, "P1 P2", 1, 0},
  };
  // Each case starts from an emptied store with one button per page and with LastPage equal to the
  // current page.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ClearItemStore();
    MakePages(c.Pages);
    for (int p = 0; p < c.Pages; p++) Add(p, ("on " + std::to_string(p + 1)).c_str());
    S().CurrentPage = g_App.Settings.LastPage = c.Current;
    // A fresh log keeps the Msg 662 count to this case alone.
    g_Log = OutletLog();
    g_DialogSeams.MessageBoxFn = AnswerOkAfterOtherWork;
    g_WhileAsked = c.WhileAsked;
    EXPECT_EQ(c.Result, DeletePage());
    std::string left;
    // Page names are joined by single spaces so they can be compared with Left.
    for (int p = 0; p < S().PageCount; p++) left += (p ? " " : "") + Narrow(S().Pages[p].Name);
    EXPECT_EQ(c.Left, left);
    EXPECT_EQ(c.Shown, S().CurrentPage);
    EXPECT_EQ(c.Shown, g_App.Settings.LastPage);
    // The refusal message is expected exactly in the cases that end with one page.
    EXPECT_EQ(S().PageCount == 1 ? 1 : 0, g_Log.Count("Msg 662"));
    // An empty string from CheckStoreInvariants means the store passed its own checks.
    EXPECT_EQ("", CheckStoreInvariants());
  }
}

// Page names use the number as given, while child-menu names pad it to two digits: 4 gives "Page
// 4" and 7 gives "Submenu 07". Both strings come from the store allocator and go back through
// StoreFree.
TEST_F(ListsTest, MakeDefaultListName) {
  wchar_t* page = MakeDefaultListName(4, 0);
  wchar_t* menu = MakeDefaultListName(7, 1);
  EXPECT_STREQ(L"Page 4", page);
  EXPECT_STREQ(L"Submenu 07", menu);
  StoreFree(page);
  StoreFree(menu);
}

TEST_F(ListsTest, DeletingAPageUnlocksItsLockedButtons) {
  MakePages(2);
  // Locking the button at x 2 on page 0 pushes page 1's button at the same place to x 3. Once the
  // locking page is deleted, the lock count drops to 0 and that button returns to x 2.
  ButtonInfo* locked = Add(0, "locked", 2, 0);
  Add(1, "pushed", 2, 0);
  ToggleButtonLock(locked, 0);
  EXPECT_EQ(3, GetItem(1, 0)->Position[0].PosX);  // moved out of the locked home
  S().CurrentPage = 0;
  DeletePage();
  EXPECT_EQ(0, S().LockedCount);
  EXPECT_EQ(2, GetItem(0, 0)->Position[0].PosX);  // and back again
}

// One button at index 0 of every page; a child menu under page 1 and one
// under page 2; references of every kind to all of them.
class ReferenceTest : public StoreTest {
 protected:
  // b[p] is the button at index 0 of page p.
  ButtonInfo* b[4];
  ButtonInfo* inner1;  // in the child menu of page 1
  ButtonInfo* inner2;  // in the child menu of page 2

  // Copies the list into a StoreAlloc block, so the store holds event lists it can free like its
  // own.
  static EventEntry* Entries(std::initializer_list<EventEntry> list) {
    EventEntry* e = static_cast<EventEntry*>(StoreAlloc(list.size() * sizeof(EventEntry)));
    int i = 0;
    for (const EventEntry& x : list) e[i++] = x;
    return e;
  }

  void SetUp() override {
    StoreTest::SetUp();
    MakePages(4);
    for (int p = 0; p < 4; p++) b[p] = Add(p, ("b" + std::to_string(p)).c_str());
    ButtonInfo* m1 = AddMenu(1, "m1");
    ButtonInfo* m2 = AddMenu(2, "m2");
    inner1 = Add(MenuOf(m1), "inner1");
    inner2 = Add(MenuOf(m2), "inner2");
    References& r = S().Refs;
    ResizeHistory(10);
    AddHistoryEntry(inner2, 0, 0);
    AddHistoryEntry(inner1, 0, 0);
    // Entries are added oldest first, so the history reads b0 b1 b2 b3 inner1 inner2.
    for (int p = 3; p >= 0; p--) AddHistoryEntry(b[p], 0, 0);  // newest first: b0 b1 b2 b3
    for (int p = 0; p < 4; p++) AddHistoryExclusion(MakeItemRef(p, 0));
    // The button of child menu 1 (m2's menu) is excluded, but inner1 is not.
    AddHistoryExclusion(MakeItemRef(LIST_SUBMENU | 1, 0));
    b[0]->ChainBoot = Entries({{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {LIST_SUBMENU | 1, 0, 0, 0}});
    b[0]->ChainBootCount = 4;
    // The third values, 1 to 4, are unique per entry, so tests can see whether whole entries move
    // or only their List field.
    r.AutoBoot[2] = EventList{4, Entries({{0, 0, 1, 0}, {1, 0, 2, 0}, {2, 0, 3, 0}, {3, 0, 4, 0}})};
    for (int p = 0; p < 4; p++) {
      // For each page p: place p presses b_p, place 10+p shows page p through its second target,
      // edge p names b_p, and edge 8+p carries page p in its low half. A hot key also names b_p.
      r.MousePlaceMask[p] = 1;
      r.MouseTargets[p][0] = MouseTarget{p, 0};
      r.MousePlaceMask[10 + p] = 2;  // show page p
      r.MouseTargets[10 + p][1] = MouseTarget{LIST_NONE, p};
      r.EdgeAssignment[p] = MakeItemRef(p, 0);
      r.EdgeAssignment[8 + p] = 0xFFFF0000u | p;
      SetHotKey(0x41 + p, p, 0, 1);
    }
    SetHotKey(0x45, LIST_SUBMENU | 1, 0, 1);
    // LIST_NONE in both fields names no page, and every renumbering leaves it as it is.
    r.MousePlaceMask[20] = 1;  // show the last page shown
    r.MouseTargets[20][0] = MouseTarget{LIST_NONE, LIST_NONE};
    // Circle 0 names button 0 of page 1. Circle 1 has no page and keeps page 3 in its Button
    // field.
    r.Circle[0] = CircleGestureSettings{1, 4, 20, 30, 1, 0};
    r.Circle[1] = CircleGestureSettings{1, 4, 20, 30, LIST_NONE, 3};
    // Row 0 lies outside rows 1..Count, which HotKeyLists reads, yet tests expect its List to be
    // renumbered too.
    r.HotKeys.Rows[0] = HotKeyEntry{0x70, 2, 0};
    g_Log.Calls.clear();
  }

  std::vector<int> HistoryRefs() {
    std::vector<int> v;
    // The history ends at the first empty Ref or at MaxMemories, whichever comes first.
    for (int i = 0; i < S().Refs.MaxMemories && S().Refs.History[i].Ref; i++) v.push_back(S().Refs.History[i].Ref);
    return v;
  }
  std::vector<int> Excluded() {
    return std::vector<int>(S().Refs.Excluded, S().Refs.Excluded + S().Refs.ExcludedCount);
  }
  std::vector<int> Lists(const EventEntry* e, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; i++) v.push_back(e[i].List);
    return v;
  }
  std::vector<int> HotKeyLists() {
    std::vector<int> v;
    for (int i = 1; i <= S().Refs.HotKeys.Count; i++) v.push_back(S().Refs.HotKeys.Rows[i].List);
    return v;
  }
};

TEST_F(ReferenceTest, DeletingAPageRenumbersEveryReferenceKind) {
  // Deleting page 1 takes b1, m1 and child menu 0 with it. Pages 2 and 3 move down one, and child
  // menu 1 becomes child menu 0.
  S().CurrentPage = 1;
  DeletePage();
  References& r = S().Refs;
  const int sub0 = LIST_SUBMENU | 0;  // the child menu of old page 2
  ASSERT_EQ(3, S().PageCount);
  ASSERT_EQ(1, S().SubMenuCount);
  EXPECT_EQ(b[2], GetItem(1, 0));
  EXPECT_EQ(inner2, GetItem(sub0, 0));
  EXPECT_EQ(1, S().SubMenus[0].Page);

  EXPECT_EQ((std::vector<int>{MakeItemRef(0, 0), MakeItemRef(1, 0), MakeItemRef(2, 0), MakeItemRef(sub0, 0)}),
            HistoryRefs());
  EXPECT_EQ((std::vector<int>{MakeItemRef(0, 0), MakeItemRef(1, 0), MakeItemRef(2, 0), MakeItemRef(sub0, 0)}),
            Excluded());
  EXPECT_EQ((std::vector<int>{1, 2, sub0}), Lists(b[0]->ChainBoot, b[0]->ChainBootCount));
  EXPECT_EQ((std::vector<int>{0, 1, 2}), Lists(r.AutoBoot[2].Entries, r.AutoBoot[2].Count));
  // Delays 3 and 4 belonged to the entries for old pages 2 and 3. Seeing them one slot higher
  // shows that the deleted entry was removed and the rest shifted whole.
  EXPECT_EQ(3, r.AutoBoot[2].Entries[1].Delay);  // whole entries move up
  EXPECT_EQ(4, r.AutoBoot[2].Entries[2].Delay);
  EXPECT_EQ((std::vector<int>{0, 1, 2, sub0}), HotKeyLists());

  EXPECT_EQ(1u, r.MousePlaceMask[0]);
  EXPECT_EQ(0u, r.MousePlaceMask[1]);  // the place that named a deleted button is off
  EXPECT_EQ(1, r.MouseTargets[2][0].List);
  EXPECT_EQ(2, r.MouseTargets[3][0].List);
  // Old page 1 has no successor of its own, so references to it land on index 0. Pages 2 and 3
  // drop to 1 and 2.
  int shown[] = {0, 0, 1, 2};  // a deleted page's references move to the page before it
  for (int p = 0; p < 4; p++) EXPECT_EQ(shown[p], r.MouseTargets[10 + p][1].Index) << p;
  EXPECT_EQ(LIST_NONE, r.MouseTargets[20][0].Index);

  EXPECT_EQ(static_cast<UINT>(MakeItemRef(0, 0)), r.EdgeAssignment[0]);
  EXPECT_EQ(0u, r.EdgeAssignment[1]);
  EXPECT_EQ(static_cast<UINT>(MakeItemRef(1, 0)), r.EdgeAssignment[2]);
  EXPECT_EQ(static_cast<UINT>(MakeItemRef(2, 0)), r.EdgeAssignment[3]);
  for (int p = 0; p < 4; p++) EXPECT_EQ(0xFFFF0000u | shown[p], r.EdgeAssignment[8 + p]) << p;

  EXPECT_EQ(0, r.Circle[0].Enable);  // named a deleted button
  // Disabling circle 0 also clears its page to LIST_NONE.
  EXPECT_EQ(LIST_NONE, r.Circle[0].Page);
  EXPECT_EQ(1, r.Circle[1].Enable);
  EXPECT_EQ(2, r.Circle[1].Button);  // show page 3 -> 2
  EXPECT_EQ(1, r.HotKeys.Rows[0].List);
  // Each DllData call is made exactly once for the whole delete.
  EXPECT_EQ(1, g_Log.Count("DllData 1"));
  EXPECT_TRUE(g_Log.Has("DllData 2 4"));
}

TEST_F(ReferenceTest, MovingAPageRenumbersEveryReferenceKind) {
  // Dropping page 1 at slot 3 places it before old index 3. to[] maps each old index to its new
  // one, and each child menu follows its owner's page.
  S().DragPage = 1;
  MovePage(3);  // order becomes P1 P3 P2 P4
  References& r = S().Refs;
  int to[] = {0, 2, 1, 3};
  ASSERT_EQ(b[1], GetItem(2, 0));
  ASSERT_EQ(b[2], GetItem(1, 0));
  EXPECT_EQ(2, S().CurrentPage);
  EXPECT_EQ(2, g_App.Settings.LastPage);
  EXPECT_EQ(2, S().SubMenus[0].Page);
  EXPECT_EQ(1, S().SubMenus[1].Page);
  EXPECT_EQ((std::vector<int>{MakeItemRef(0, 0), MakeItemRef(2, 0), MakeItemRef(1, 0), MakeItemRef(3, 0),
                              MakeItemRef(LIST_SUBMENU | 0, 0), MakeItemRef(LIST_SUBMENU | 1, 0)}),
            HistoryRefs());
  EXPECT_EQ((std::vector<int>{MakeItemRef(0, 0), MakeItemRef(2, 0), MakeItemRef(1, 0), MakeItemRef(3, 0),
                              MakeItemRef(LIST_SUBMENU | 1, 0)}),
            Excluded());
  EXPECT_EQ((std::vector<int>{2, 1, 3, LIST_SUBMENU | 1}), Lists(b[0]->ChainBoot, b[0]->ChainBootCount));
  EXPECT_EQ((std::vector<int>{0, 2, 1, 3}), Lists(r.AutoBoot[2].Entries, r.AutoBoot[2].Count));
  EXPECT_EQ((std::vector<int>{0, 2, 1, 3, LIST_SUBMENU | 1}), HotKeyLists());
  for (int p = 0; p < 4; p++) {
    EXPECT_EQ(to[p], r.MouseTargets[p][0].List) << p;
    EXPECT_EQ(to[p], r.MouseTargets[10 + p][1].Index) << p;
    EXPECT_EQ(static_cast<UINT>(MakeItemRef(to[p], 0)), r.EdgeAssignment[p]) << p;
    EXPECT_EQ(0xFFFF0000u | to[p], r.EdgeAssignment[8 + p]) << p;
  }
  EXPECT_EQ(2, r.Circle[0].Page);
  EXPECT_EQ(3, r.Circle[1].Button);
  EXPECT_EQ(1, r.HotKeys.Rows[0].List);
  // No broadcast is sent and no DllData call is made, but the settings are still written, because
  // nothing was removed.
  EXPECT_FALSE(g_Log.Has("Broadcast"));
  EXPECT_TRUE(g_Log.Has("WriteSettings"));
  EXPECT_FALSE(g_Log.Has("DllData"));  // nothing was removed
}

TEST_F(ReferenceTest, MovingAPageToItsOwnOrNextPlaceChangesNothing) {
  // Targets 1 and 2 both leave a dragged page 1 where it was, and DragPage -1 means no drag is in
  // progress. An empty log shows nothing was even written.
  S().DragPage = 1;
  MovePage(1);
  MovePage(2);
  S().DragPage = -1;
  MovePage(0);
  EXPECT_EQ(b[1], GetItem(1, 0));
  EXPECT_TRUE(g_Log.Calls.empty());
}

TEST_F(ReferenceTest, MovingTheFirstPageLast) {
  S().DragPage = 0;
  // Target 4 lies past the last of four pages, so old index 0 becomes 3 and every other page moves
  // down one.
  MovePage(4);  // P2 P3 P4 P1
  EXPECT_EQ(b[0], GetItem(3, 0));
  EXPECT_EQ(3, S().Refs.MouseTargets[0][0].List);
  EXPECT_EQ(0, S().Refs.MouseTargets[1][0].List);
  EXPECT_EQ(0xFFFF0003u, S().Refs.EdgeAssignment[8]);
}

TEST_F(ReferenceTest, DeletingPageZeroKeepsPageReferencesOnAPage) {
  // Page 0 has no page before it, so references to it stay on index 0, and so does the current
  // page.
  S().CurrentPage = 0;
  DeletePage();
  EXPECT_EQ(0, S().Refs.MouseTargets[10][1].Index);
  EXPECT_EQ(0xFFFF0000u, S().Refs.EdgeAssignment[8]);
  EXPECT_EQ(0, S().CurrentPage);
}

TEST_F(ReferenceTest, DeletingAChildMenuRenumbersLaterChildMenus) {
  // Removing m1 (index 1 of page 1) drops child menu 0. Child menu 1 becomes 0, and m2's
  // SubMenuIdx follows.
  DeleteButton(GetItem(1, 1), 1, -1, 2);  // m1 and child menu 0
  ASSERT_EQ(1, S().SubMenuCount);
  EXPECT_EQ(inner2, GetItem(LIST_SUBMENU | 0, 0));
  EXPECT_EQ(0, GetItem(2, 1)->SubMenuIdx);
  EXPECT_EQ((std::vector<int>{MakeItemRef(0, 0), MakeItemRef(1, 0), MakeItemRef(2, 0), MakeItemRef(3, 0),
                              MakeItemRef(LIST_SUBMENU | 0, 0)}),
            HistoryRefs());
  EXPECT_EQ(MakeItemRef(LIST_SUBMENU | 0, 0), S().Refs.Excluded[4]);
  EXPECT_EQ(LIST_SUBMENU | 0, b[0]->ChainBoot[3].List);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, LIST_SUBMENU | 0}), HotKeyLists());
}

TEST_F(ReferenceTest, ReleasingAButtonRemovesEveryReferenceToIt) {
  // Removing b2 drops one entry from the history, the exclusions, b0's chain, AutoBoot[2] and the
  // hot keys. It also clears mouse place 2 and edge 2.
  ReleaseButton(2, 0, 0, 1);  // b2; m2 moves to index 0
  References& r = S().Refs;
  EXPECT_EQ((std::vector<int>{MakeItemRef(0, 0), MakeItemRef(1, 0), MakeItemRef(3, 0), MakeItemRef(LIST_SUBMENU | 0, 0),
                              MakeItemRef(LIST_SUBMENU | 1, 0)}),
            HistoryRefs());
  EXPECT_EQ(4, r.ExcludedCount);
  EXPECT_EQ(3, b[0]->ChainBootCount);
  EXPECT_EQ(3, r.AutoBoot[2].Count);
  EXPECT_EQ(0u, r.MousePlaceMask[2]);
  EXPECT_EQ(0u, r.EdgeAssignment[2]);
  EXPECT_EQ(4, r.HotKeys.Count);
  EXPECT_EQ(0, S().SubMenus[1].Button);  // m2's child menu follows its owner
  EXPECT_EQ(1, g_Log.Count("DllData 1"));
  EXPECT_EQ(1, g_Log.Count("DllData 2 4"));
}

// The run-state flag of press-and-hold actions follows the assignments that
// removals leave: the ticker checks holds only while one is assigned.
TEST_F(ReferenceTest, TheHoldFlagFollowsTheHoldsThatRemovalsLeave) {
  References& r = S().Refs;
  // Holds start at kFirstHoldAction. The second hold uses mask 2, so its button sits in the second
  // target slot.
  const int hold = kFirstHoldAction;
  r.MousePlaceMask[hold] = 1;  // on b2
  r.MouseTargets[hold][0] = MouseTarget{2, 0};
  r.MousePlaceMask[hold + 1] = 2;  // on b3
  r.MouseTargets[hold + 1][1] = MouseTarget{3, 0};
  // UpdateHoldActionFlag recomputes RS_HOLD_ACTION from the assignments currently present.
  UpdateHoldActionFlag();
  ASSERT_TRUE(g_App.RunState & RS_HOLD_ACTION);

  ReleaseButton(2, 0, 0, 1);
  EXPECT_EQ(0u, r.MousePlaceMask[hold]);
  EXPECT_TRUE(g_App.RunState & RS_HOLD_ACTION) << "the hold on b3 is still there";
  S().CurrentPage = 3;
  // Deleting page 3 removes b3 and with it the last hold, so the flag clears.
  ASSERT_EQ(1, DeletePage());
  EXPECT_EQ(0u, r.MousePlaceMask[hold + 1]);
  EXPECT_FALSE(g_App.RunState & RS_HOLD_ACTION) << "no hold is left";

  // A hold that shows the launcher names no button: it stays, and so does the flag.
  r.MousePlaceMask[hold + 2] = 1;
  // A LIST_NONE target names no button, so no removal clears it, and it alone keeps the flag set.
  r.MouseTargets[hold + 2][0] = MouseTarget{LIST_NONE, 0};
  r.MousePlaceMask[hold] = 1;
  r.MouseTargets[hold][0] = MouseTarget{1, 0};
  UpdateHoldActionFlag();
  ReleaseButton(1, 0, 0, 1);
  EXPECT_EQ(0u, r.MousePlaceMask[hold]);
  EXPECT_TRUE(g_App.RunState & RS_HOLD_ACTION);
}

TEST_F(ReferenceTest, BusyHistoryIsSkippedButTheRestChanges) {
  // While RS_HISTORY_BUSY is set, ReleaseButton waits, at least 2900 ms here. It then leaves the
  // history untouched but still updates the other tables.
  InterlockedOr(&g_App.RunState, RS_HISTORY_BUSY);
  DWORD start = GetTickCount();
  ReleaseButton(3, 0, 0, 1);
  DWORD waited = GetTickCount() - start;
  // The flag is cleared here so that later work is not made to wait.
  InterlockedAnd(&g_App.RunState, ~static_cast<LONG>(RS_HISTORY_BUSY));
  EXPECT_GE(waited, 2900u);
  EXPECT_EQ(6u, HistoryRefs().size());  // still names b3
  EXPECT_EQ(0u, S().Refs.MousePlaceMask[3]);
  EXPECT_EQ(4, S().Refs.HotKeys.Count);
  // Drop the stale entry so the store is sound again.
  ResizeHistory(0);
}

}  // namespace
