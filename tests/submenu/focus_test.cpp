// Whether the open tree stays when the focus check asks: the rule from a
// table, and a real tree whose level deletes buttons behind a box of its
// own, is built again and comes to the front, or whose rebuild does not end.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/hookbind.h"
#include "submenu/commands.h"
#include "submenu/level_fixture.h"
#include "submenu/open.h"
#include "submenu/records.h"
#include "submenu/tree.h"

namespace {

using smtest::LevelTest;

TEST(SubMenuTreeHeld, StaysWhileALevelHasTheUserOrWorkUnderWay) {
  const SmFocusLevel idle = {}, front = {1, 0, 0, 0, 0}, busy = {0, 1, 0, 0, 0}, dragOver = {0, 0, 1, 0, 0},
                     rebuilding = {0, 0, 0, 1, 0}, cursor = {0, 0, 0, 0, 1};
  const struct {
    const char* What;
    int Creating, Building, RootVisible, Dragging, RenameFront;
    std::vector<SmFocusLevel> Levels;
    int Held;
  } cases[] = {
      {"nothing holds it", 0, 0, 1, 0, 0, {idle, idle}, 0},
      {"the child level in front", 0, 0, 1, 0, 0, {idle, front}, 1},
      {"the child level under a box of its handler", 0, 0, 1, 0, 0, {idle, busy}, 1},
      {"an OLE drag over the root", 0, 0, 1, 0, 0, {dragOver, idle}, 1},
      {"the child level built again", 0, 0, 1, 0, 0, {idle, rebuilding}, 1},
      {"the cursor in a level", 0, 0, 1, 0, 0, {cursor, idle}, 1},
      {"entries dragged out", 0, 0, 1, 1, 0, {idle}, 1},
      {"the rename box in front", 0, 0, 1, 0, 1, {idle}, 1},
      {"the root being made", 1, 0, 0, 0, 0, {idle}, 1},
      {"builders before the root shows", 0, 1, 0, 0, 0, {idle}, 1},
      // Once the root shows, builders alone (a cascade, icons) hold nothing.
      {"builders with the root shown", 1, 1, 1, 0, 0, {idle, idle}, 0},
  };
  for (const auto& c : cases) {
    SmFocusView v = {c.Creating, c.Building, c.RootVisible, c.Dragging, c.RenameFront, (int)c.Levels.size(),
                     c.Levels.data()};
    EXPECT_EQ(c.Held, SubMenuTreeHeld(v)) << c.What;
  }
}

class SmFocusHold : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    other_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 900, 900, 50, 50, nullptr, nullptr, nullptr,
                             nullptr);
    shadow_ = g_App.Skin.SubMenuShadow;
  }
  void TearDown() override {
    g_App.Skin.SubMenuShadow = shadow_;
    DestroyWindow(other_);
    LevelTest::TearDown();
  }
  HWND other_ = nullptr;  // another window in front
  RECT shadow_{};
};

const POINT kAway = {1270, 1010};

TEST_F(SmFocusHold, ALevelHoldsTheTreeByItsStateTheForegroundAndTheCursorInItsBody) {
  EXPECT_EQ(-1, SubMenusHoldFocus(other_, kAway)) << "nothing open";
  MakeFile(L"a.txt");
  MakeFile(L"b.txt");
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(1, SubMenusHoldFocus(m->Window, kAway));
  EXPECT_EQ(0, SubMenusHoldFocus(other_, kAway));
  EXPECT_EQ(0, SubMenusHoldFocus(nullptr, kAway));
  for (LONG bit : {(LONG)SMS_IN_BUTTON, (LONG)SMS_CLOSING}) {
    InterlockedOr(&m->State, bit);
    EXPECT_EQ(1, SubMenusHoldFocus(other_, kAway)) << bit;
    InterlockedAnd(&m->State, ~bit);
  }
  // The cursor counts inside the window less the skin's shadow.
  g_App.Skin.SubMenuShadow = RECT{6, 6, 6, 6};
  RECT r;
  GetWindowRect(m->Window, &r);
  EXPECT_EQ(1, SubMenusHoldFocus(other_, POINT{r.left + 8, r.top + 8}));
  EXPECT_EQ(0, SubMenusHoldFocus(other_, POINT{r.left + 2, r.top + 8})) << "on the shadow";
  EXPECT_EQ(0, SubMenusHoldFocus(other_, POINT{r.left + 8, r.bottom - 3})) << "on the shadow";
  // A cascade shown and built again: held until the build is taken over,
  // then in front.
  MakeDir(L"sub");
  MakeFile(L"sub\\inner.txt");
  ASSERT_TRUE(RebuildSubMenuLevel(0));
  WaitRebuilt(m);
  ASSERT_EQ(0, IndexOf(m, L"sub"));
  ASSERT_TRUE(OpenCascadeMenu(m, 0, 1));
  DWORD start = GetTickCount();
  while ((g_SmTree.Count < 2 || SubMenuBuilding(g_SmTree.Stack[1])) && GetTickCount() - start < 10000) Pump(10);
  ASSERT_EQ(2, g_SmTree.Count);
  OpenMenu* child = g_SmTree.Stack[1];
  ShowWindow(other_, SW_SHOWNA);
  ASSERT_TRUE(BringToFront(other_));
  FrontWatch front;
  ASSERT_TRUE(RebuildSubMenuLevel(1));
  EXPECT_EQ(1, SubMenusHoldFocus(other_, kAway));
  WaitRebuilt(child);
  EXPECT_FALSE(SubMenuBuilding(child));
  // Taken from the other window.
  EXPECT_TRUE(front.WaitFor(child->Window)) << "in front: " << GetForegroundWindow() << ", the level "
                                            << child->Window << ", the other window " << other_;
}

smtest::BuildGate* g_Gate;

// Two threads: a level built again whose build does not end (held where it
// took its entries, as a folder on a share that does not answer would hold
// it) keeps the tree only as long as a build takes; then a user who turned
// to another window sees the menus close.
TEST_F(SmFocusHold, ARebuildThatDoesNotEndHoldsTheTreeOnlyAWhile) {
  int child = smtest::MakeChildMenu({L"B0", L"B1"});
  ASSERT_GE(child, 0);
  ASSERT_TRUE(OpenSubMenu(SMT_CHILDMENU, child + 1, nullptr, POINT{100, 100}, 0));
  OpenMenu* m = WaitLevel();
  ASSERT_NE(nullptr, m);
  smtest::BuildGate gate;
  g_Gate = &gate;
  g_SmBuilderSeams.EntriesTaken = [](OpenMenu*) { g_Gate->Hold(); };
  DWORD began = GetTickCount();
  ASSERT_TRUE(RebuildSubMenuLevel(0));
  ASSERT_TRUE(gate.PumpUntilReached());
  EXPECT_EQ(1, SubMenusHoldFocus(other_, kAway)) << "just begun";
  while (GetTickCount() - began < 2500) Pump(20);
  ASSERT_TRUE(SubMenuBuilding(m));
  EXPECT_EQ(0, SubMenusHoldFocus(other_, kAway)) << "built for 2.5 s";
  EXPECT_EQ(1, SubMenusHoldFocus(m->Window, kAway)) << "the level still has the user";
  SetEvent(gate.Release);
  WaitRebuilt(m);
  g_SmBuilderSeams = SmBuilderSeams{};
  ClearItemStore();
}

// The confirmation box of a level's delete: the level is held while the
// box is up; answered OK it is built again (held meanwhile) and then in
// front; answered Cancel (one entry or several selected) it is in front at
// once, though the box took the front from it.
TEST_F(SmFocusHold, TheLevelStaysThroughItsDeleteBoxAndComesToTheFront) {
  StoreOutlets kept = g_StoreOutlets;
  g_StoreOutlets.SavePages = [](const wchar_t*) { return 1; };
  g_StoreOutlets.WriteSettings = [](const wchar_t*, int) { return 1; };
  static HWND s_other;
  static int s_heldUnderBox, s_answer;
  static FrontWatch* s_front;
  s_other = other_;
  const struct {
    const char* What;
    int Answer;
    bool All;
    std::vector<std::wstring> After;
  } cases[] = {
      {"OK on one entry", IDOK, false, {L"B0", L"B2"}},
      {"Cancel on one entry", IDCANCEL, false, {L"B0", L"B1", L"B2"}},
      {"Cancel on every entry selected", IDCANCEL, true, {L"B0", L"B1", L"B2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    int child = smtest::MakeChildMenu({L"B0", L"B1", L"B2"});
    ASSERT_GE(child, 0);
    ASSERT_TRUE(OpenSubMenu(SMT_CHILDMENU, child + 1, nullptr, POINT{100, 100}, 0));
    OpenMenu* m = WaitLevel();
    ASSERT_NE(nullptr, m);
    m->Hover = 1;
    if (c.All) RunSubMenuCommand(m, SMCMD_SELECT_ALL, 0);
    s_heldUnderBox = -2;
    s_answer = c.Answer;
    // The box takes the foreground from the menus while it is up; what
    // came to the front before does not count.
    g_DialogSeams.MessageBoxFn = [](HWND, int, const wchar_t*, const wchar_t*, UINT) {
      SetForegroundWindow(s_other);
      s_front->Fronts.clear();
      s_heldUnderBox = SubMenusHoldFocus(GetForegroundWindow(), kAway);
      return s_answer;
    };
    ShowWindow(other_, SW_SHOWNA);
    FrontWatch front;
    s_front = &front;
    RunSubMenuCommand(m, SMCMD_DELETE, 0);
    EXPECT_EQ(1, s_heldUnderBox);
    if (c.Answer == IDOK) {
      SetForegroundWindow(other_);
      front.Fronts.clear();
      EXPECT_EQ(1, SubMenusHoldFocus(GetForegroundWindow(), kAway)) << "built again";
      WaitRebuilt(m);
    }
    EXPECT_EQ(c.After, Names(m));
    EXPECT_TRUE(front.WaitFor(m->Window)) << "the level took the front back; in front: " << GetForegroundWindow()
                                          << ", the level " << m->Window << ", the other window " << other_;
    ASSERT_TRUE(CloseSubMenus(0, 0));
  }
  g_StoreOutlets = kept;
  ClearItemStore();
}

}  // namespace
