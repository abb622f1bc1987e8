// The end of a rearrange drag over the grid, as the window's left release
// gives it: a move from another page goes through the store's move, which
// shows and saves the change. Over an open child menu the button goes into
// that menu, and held over a child-menu button the drag opens its menu.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/mainwnd.h"
#include "core/mouseinput.h"
#include "core/triggers.h"
#include "input_fixture.h"
#include "store/hotkeys.h"

namespace {

std::vector<std::string> g_Saves;
int g_DropCell = -1;

int RecordSavePages(const wchar_t*) {
  g_Saves.push_back("SavePages");
  return 1;
}
int RecordWriteSettings(const wchar_t*, int) {
  g_Saves.push_back("WriteSettings");
  return 1;
}
int RecordIconCache(int) {
  g_Saves.push_back("SaveIconCache");
  return 1;
}
void RecordRepaint(UINT parts) { g_Saves.push_back("Repaint " + std::to_string(parts & 7)); }
// Tabs are never under the pointer; the grid cell is the one the test drops on.
int ItemUnderPointer(POINT*, int kind, int) { return kind == 2 ? g_DropCell : -1; }

class RearrangeDropTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    g_Saves.clear();
    g_StoreOutlets.SavePages = RecordSavePages;
    g_StoreOutlets.WriteSettings = RecordWriteSettings;
    g_StoreOutlets.SaveIconCache = RecordIconCache;
    g_StoreOutlets.RepaintMainWindow = RecordRepaint;
    g_InputOutlets.GetItemFromPoint = ItemUnderPointer;
    // Clicks count only on a visible launcher window.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"", WS_POPUP, 0, 0, 20, 20, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window_);
    ShowWindow(window_, SW_SHOWNA);
    g_App.MainWnd = window_;
  }
  void TearDown() override {
    g_App.MainWnd = nullptr;
    DestroyWindow(window_);
    InputTest::TearDown();
  }
  // The drag of b as the press and the drag start leave it, then the release over cell.
  void DropAt(ButtonInfo* b, int cell) {
    g_App.Input.PressList = b->List;
    g_App.Input.PressIndex = b->Index;
    g_App.Input.RearrangeDrag = 1;
    g_DropCell = cell;
    OnMouseButton(WM_LBUTTONUP, 0, 0);
  }
  HWND window_ = nullptr;
};

TEST_F(RearrangeDropTest, AMoveToAnotherPageIsSaved) {
  struct Case {
    bool HotKey;  // a reference outside the page sections follows the button
    int Cell;     // dropped on; cell 1 holds a button of that page
    int MovedColumn, ThereColumn;
    std::vector<std::string> Saves;
  } cases[] = {
      {false, 0, 0, 1, {"Repaint 4", "SavePages", "SaveIconCache"}},
      {true, 0, 0, 1, {"Repaint 4", "WriteSettings", "SaveIconCache"}},
      {false, 1, 1, 2, {"Repaint 4", "SavePages", "SaveIconCache"}},  // room is made at the cell
  };
  for (const Case& c : cases) {
    ClearItemStore();
    MakePages(2);
    ButtonInfo* moved = Add(0, "moved", 0, 0);
    ButtonInfo* there = Add(1, "there", 1, 0);
    if (c.HotKey) {
      ASSERT_EQ(1, SetHotKey(0x41, 0, 0, 1));
    }
    // The drag went over the tab of page 2 and ends on one of its cells.
    SelectPage(1, 1);
    g_Saves.clear();
    DropAt(moved, c.Cell);
    EXPECT_EQ(0, g_App.Input.RearrangeDrag);
    EXPECT_EQ(0, GetItemCount(0));
    ASSERT_EQ(2, GetItemCount(1));
    ButtonInfo* now = S().Grid[c.Cell].Button;
    ASSERT_NE(nullptr, now);
    EXPECT_STREQ(L"moved", now->Name);
    EXPECT_EQ(c.MovedColumn, now->Position[0].PosX);
    EXPECT_EQ(c.ThereColumn, there->Position[0].PosX);
    EXPECT_EQ(c.Saves, g_Saves) << "hot key " << c.HotKey << " cell " << c.Cell;
    if (c.HotKey) {
      EXPECT_EQ(1, S().Refs.HotKeys.Rows[1].List);
    }
  }
}

TEST_F(RearrangeDropTest, AMoveOnTheSamePageIsSavedOnce) {
  MakePages(1);
  ButtonInfo* a = Add(0, "a", 0, 0);
  Add(0, "b", 1, 0);
  g_Saves.clear();
  DropAt(a, 3);
  EXPECT_EQ(3, a->Position[0].PosX);
  EXPECT_EQ(1, (int)std::count(g_Saves.begin(), g_Saves.end(), "SavePages"));
  EXPECT_EQ(0, (int)std::count(g_Saves.begin(), g_Saves.end(), "WriteSettings"));
}

// What the sub-menus answer during the drag, and what the window asks of
// them and of its timers.
int g_MenuPlace = -1;
int g_OverMenu = 0;
std::vector<std::string> g_Asked;
int MenuPlace() { return g_MenuPlace; }
int OverMenu() { return g_OverMenu; }
int RecordClose(int level, int) {
  g_Asked.push_back("close menus " + std::to_string(level));
  return 1;
}
void RecordSetTimer(UINT_PTR id, UINT ms) { g_Asked.push_back("set " + std::to_string(id) + " " + std::to_string(ms)); }
void IgnoreKillTimer(UINT_PTR) {}
void RecordTriggerLaunch(ButtonInfo* b, UINT flags) {
  std::string name;
  for (const wchar_t* n = b->Name; *n; ++n) name += (char)*n;
  g_Asked.push_back("open " + name + " " + std::to_string(flags));
}

class RearrangeIntoMenuTest : public RearrangeDropTest {
 protected:
  void SetUp() override {
    RearrangeDropTest::SetUp();
    savedTriggers_ = g_TriggerPlatform;
    g_TriggerPlatform.SetTimer = RecordSetTimer;
    g_TriggerPlatform.KillTimer = IgnoreKillTimer;
    g_TriggerPlatform.Launch = RecordTriggerLaunch;
    g_InputOutlets.SubMenuDropPlace = MenuPlace;
    g_InputOutlets.SubMenuDragHover = OverMenu;
    g_InputOutlets.CloseSubMenus = RecordClose;
    g_MenuPlace = -1;
    g_OverMenu = 0;
    g_Asked.clear();
  }
  void TearDown() override {
    g_TriggerPlatform = savedTriggers_;
    RearrangeDropTest::TearDown();
  }
  std::vector<std::string> Names(int list) {
    std::vector<std::string> out;
    for (int i = 0; ButtonInfo* b = GetItem(list, i); ++i) {
      std::string n;
      for (const wchar_t* c = b->Name; *c; ++c) n += (char)*c;
      out.push_back(n);
    }
    return out;
  }
  TriggerPlatform savedTriggers_;
};

TEST_F(RearrangeIntoMenuTest, ALauncherButtonLetGoOverAChildMenuGoesInAtItsMark) {
  struct Case {
    const char* What;
    const char* Dragged;
    int Index;  // the menu's mark; -1 none (the grid's cell 3 then), -2 none over a menu
    std::vector<std::string> Menu, Page;
    bool Closed;
  } cases[] = {
      {"before the second entry", "moved", 1, {"x", "moved", "y"}, {"Menu"}, false},
      {"below the last entry", "moved", 2, {"x", "y", "moved"}, {"Menu"}, false},
      {"a child menu into its own menu", "Menu", 0, {"x", "y"}, {"Menu", "moved"}, false},
      {"no mark in a menu: the grid", "moved", -1, {"x", "y"}, {"Menu", "moved"}, true},
      {"over a menu without a mark: nowhere", "moved", -2, {"x", "y"}, {"Menu", "moved"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ClearItemStore();
    MakePages(1);
    ButtonInfo* menu = Add(0, "Menu", 0, 0, IT_CHILDMENU);
    ASSERT_NE(nullptr, menu);
    int list = LIST_SUBMENU | menu->SubMenuIdx;
    Add(list, "x", 0, 0);
    Add(list, "y", 0, 1);
    ButtonInfo* moved = Add(0, "moved", 1, 0);
    g_Asked.clear();
    g_MenuPlace = c.Index >= 0 ? (c.Index << 16) | menu->SubMenuIdx : -1;
    g_App.Input.DragOverMenu = c.Index == -2;  // the last move was over a level (a folder's, say)
    DropAt(std::string(c.Dragged) == "Menu" ? menu : moved, 3);
    if (c.Index == -2) {
      EXPECT_EQ(1, moved->Position[0].PosX) << "the cell under the menu does not take it";
    } else if (c.Index == -1) {
      EXPECT_EQ(3, moved->Position[0].PosX);
    }
    EXPECT_EQ(0, g_App.Input.RearrangeDrag);
    EXPECT_EQ(c.Menu, Names(list));
    EXPECT_EQ(c.Page, Names(0));
    EXPECT_EQ(c.Closed, std::count(g_Asked.begin(), g_Asked.end(), "close menus 0") > 0)
        << "the menus stay open when one took the button";
  }
}

TEST_F(RearrangeIntoMenuTest, HeldOverAChildMenuButtonTheDragOpensItsMenu) {
  MakePages(1);
  Add(0, "Menu", 0, 0, IT_CHILDMENU);
  ButtonInfo* dragged = Add(0, "dragged", 1, 0, IT_CHILDMENU);
  Add(0, "program", 2, 0);
  g_App.Settings.DragMenuDelay = 700;
  InputState& in = g_App.Input;
  in.Press = PRESS_LEFT | 1;
  in.PressCell = 1;
  in.PressList = dragged->List;
  in.PressIndex = dragged->Index;
  in.RearrangeDrag = 1;
  in.DragOverCell = -1;
  struct Step {
    const char* What;
    int Cell;        // under the cursor; -2 fires the open timer
    int OverMenu;    // the cursor is over an open menu
    std::vector<std::string> Want;
  } steps[] = {
      {"over the child-menu button", 0, 0, {"set 8 700"}},
      {"still there: the timer runs on", 0, 0, {}},
      {"over the dragged button itself", 1, 0, {}},
      {"over a program", 2, 0, {}},
      {"back over the child-menu button", 0, 0, {"set 8 700"}},
      {"the delay is up", -2, 0, {"close menus 0", "open Menu 128"}},
      {"over the open menu: its own timers run", 2, 1, {}},
  };
  for (const Step& s : steps) {
    g_Asked.clear();
    g_OverMenu = s.OverMenu;
    if (s.Cell == -2) {
      OnDragHoverTimer(TIMER_DRAGHOVER_PAGE);
    } else {
      g_DropCell = s.Cell;
      OnMouseMove(MK_LBUTTON, 0);
    }
    EXPECT_EQ(s.Want, g_Asked) << s.What;
  }
  in.RearrangeDrag = 0;
}

TEST_F(RearrangeDropTest, ADropOutsideTheGridChangesAndSavesNothing) {
  MakePages(2);
  ButtonInfo* a = Add(0, "a", 0, 0);
  SelectPage(1, 1);
  g_Saves.clear();
  DropAt(a, -1);
  EXPECT_EQ(1, GetItemCount(0));
  EXPECT_EQ(0, GetItemCount(1));
  EXPECT_TRUE(g_Saves.empty());
}

}  // namespace

// A tab dragged along the strip and let go over another tab: the page it
// belongs to moves there.
int g_TabUnder = -1;
int TabUnderPointer(POINT*, int kind, int) { return kind == 1 ? g_TabUnder : -1; }

TEST_F(RearrangeDropTest, ATabDroppedOnAnotherTabMovesItsPage) {
  struct Case {
    int Dragged, Over;
    const char* Order;
  } cases[] = {
      {0, 2, "P2 P1 P3"},  // before the tab it was let go over
      {2, 0, "P3 P1 P2"},
      {1, 1, "P1 P2 P3"},  // on itself: nothing moves
  };
  g_InputOutlets.GetItemFromPoint = TabUnderPointer;
  for (const Case& c : cases) {
    ClearItemStore();
    MakePages(3);
    SelectPage(c.Dragged, 1);
    InputState& in = g_App.Input;
    in.TabPressed = c.Dragged;
    in.TabDrag = 1;
    S().DragPage = c.Dragged;
    g_TabUnder = c.Over;
    OnMouseButton(WM_LBUTTONUP, 0, 0);
    std::string order;
    for (int p = 0; p < S().PageCount; ++p) {
      if (p) order += " ";
      for (const wchar_t* n = S().Pages[p].Name; *n; ++n) order += (char)*n;
    }
    EXPECT_EQ(c.Order, order) << "dragged " << c.Dragged << " over " << c.Over;
    EXPECT_EQ(-1, S().DragPage);
    EXPECT_EQ(0, in.TabDrag);
  }
}
