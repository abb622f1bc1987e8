// Open levels and the item store: a build held while the store deletes one
// of its buttons, levels that show buttons the store frees, and levels of
// child menus the store renumbers. Freed store blocks are filled, so that a
// read of one shows.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "store/history.h"
#include "submenu/submenu.h"
#include "support/canvas.h"
#include "submenu/level_fixture.h"
#include "submenu/records.h"

namespace {

using smtest::LevelTest;

int FillFreed(void* block) {
  memset(block, 0xDD, HeapSize(GetProcessHeap(), 0, block));
  return 0;
}

// Whether the store holds the record (compared by address: it may be gone).
bool Stored(const ButtonInfo* b) {
  const ItemStore& s = g_App.Store;
  for (int p = 0; p < s.PageCount; ++p)
    for (int i = 0; i < s.Pages[p].Count; ++i)
      if (s.PageButtons[p][i] == b) return true;
  for (int m = 0; m < s.SubMenuCount; ++m)
    for (int i = 0; i < s.SubMenus[m].Count; ++i)
      if (s.SubMenuButtons[m][i] == b) return true;
  return false;
}

// Entries that name a button the store no longer holds, one line each.
std::string DeadEntries(const OpenMenu* m) {
  std::string out;
  for (int i = 0; i < m->ItemCount; ++i) {
    const ButtonInfo* b = m->Items[i]->Button;
    if (b && !Stored(b)) out += "entry " + std::to_string(i) + " names a freed button\n";
  }
  return out;
}

ButtonInfo* AddNamed(int list, const wchar_t* name, UINT type = 1) {
  NewButtonTemplate t{};
  t.Button.Type = type;
  t.Button.Name = StoreDupString(name);
  t.Control = NBT_KEEP_FIELDS;
  return AddButton(&t, list);
}

class StoreLevels : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    outlets_ = g_StoreOutlets;
    g_StoreOutlets.SavePages = [](const wchar_t*) { return 1; };
    g_StoreOutlets.WriteSettings = [](const wchar_t*, int) { return 1; };
    g_StoreOutlets.SaveIconCache = [](int) { return 1; };
    g_StoreFreeing = FillFreed;
  }
  void TearDown() override {
    LevelTest::TearDown();
    g_StoreOutlets = outlets_;
    g_SmBuilderSeams = SmBuilderSeams{};
    g_StoreFreeing = nullptr;
    ClearItemStore();
  }
  OpenMenu* Open(UINT type, INT_PTR source) {
    if (!OpenSubMenu(type, source, nullptr, POINT{100, 100}, 0)) return nullptr;
    return g_SmTree.Count ? g_SmTree.Stack[0] : nullptr;
  }
  // Pumps until level 0 took its current build and shows names.
  bool Shows(const std::vector<std::wstring>& names, DWORD ms = 10000) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
      Pump(5);
      if (g_SmTree.Count && !SubMenuBuilding(g_SmTree.Stack[0]) && Names(g_SmTree.Stack[0]) == names) return true;
    }
    return false;
  }
  StoreOutlets outlets_{};
};

using smtest::BuildGate;
BuildGate* g_Gate;
LONG g_HeldBuild;  // the held build's number
// The builder stops once, after it took its entries, until released.
void HoldFirstBuild(OpenMenu* m) {
  if (!g_Gate->Builds) g_HeldBuild = m->BuildNumber;
  g_Gate->Hold();
}

// Two threads: a build of a child menu, or of the history, held after it
// took its entries while this thread (the window's) deletes one of their
// buttons, as the options or a plug-in would. The level never takes an
// entry of the deleted button: the build is dropped (its number is no
// longer the level's when it ends, so it is never adopted) and the level
// built again without it.
TEST_F(StoreLevels, AButtonDeletedWhileABuildIsHeldIsNeverShown) {
  for (bool history : {false, true}) {
    SCOPED_TRACE(history ? "history" : "child menu");
    int child = smtest::MakeChildMenu({L"Alpha", L"Beta", L"Gamma"});
    ASSERT_GE(child, 0);
    int list = LIST_SUBMENU | child;
    if (history) {
      ASSERT_EQ(1, ResizeHistory(10));
      for (int i = 2; i >= 0; --i) AddHistoryEntry(GetItem(list, i), 0, 0);
    }
    BuildGate gate;
    g_Gate = &gate;
    g_SmBuilderSeams.EntriesTaken = HoldFirstBuild;
    ASSERT_NE(nullptr, history ? Open(SMT_HISTORY, 0) : Open(SMT_CHILDMENU, child + 1));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gate.Reached, 10000));
    ASSERT_EQ(1, DeleteButton(GetItem(list, 1), 0, -1, 0));
    OpenMenu* m = g_SmTree.Stack[0];
    HANDLE held = m->Builder;
    SetEvent(gate.Release);
    // Its end, before this thread takes any message that could adopt it.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held, 10000));
    EXPECT_NE(g_HeldBuild, m->BuildNumber) << "the held build is still the level's";
    for (int i = 0; m->Built && i < m->BuiltCount; ++i)
      EXPECT_TRUE(!m->Built[i]->Button || Stored(m->Built[i]->Button)) << "built entry " << i << " names a freed button";
    EXPECT_TRUE(Shows({L"Alpha", L"Gamma"})) << "shows " << Names(g_SmTree.Stack[0]).size() << " entries";
    EXPECT_EQ("", DeadEntries(g_SmTree.Stack[0]));
    EXPECT_GE(gate.Builds, 2) << "built again";
    g_SmBuilderSeams = SmBuilderSeams{};
    CloseSubMenus(0, 1);
    Pump(20);
  }
}

// Two threads: a build of the history waits for the history's busy flag,
// which this thread (the window's) holds while it lets the history go, as
// a new size of zero from the options does. The build looks at the array
// only once the flag is its own: it shows no button and reads nothing
// freed.
TEST_F(StoreLevels, AHistoryLetGoWhileItsBuildWaitsForTheBusyFlagIsNotRead) {
  int child = smtest::MakeChildMenu({L"Alpha", L"Beta"});
  ASSERT_GE(child, 0);
  ASSERT_EQ(1, ResizeHistory(10));
  for (int i = 1; i >= 0; --i) AddHistoryEntry(GetItem(LIST_SUBMENU | child, i), 0, 0);
  ASSERT_EQ(1, BeginModelBusy());
  ASSERT_NE(nullptr, Open(SMT_HISTORY, 0));
  // The build holds the store's lock from before it asks for the flag.
  DWORD start = GetTickCount();
  while (TryLockStore() && GetTickCount() - start < 2000) {
    UnlockStore();
    Sleep(1);
  }
  bool waiting = GetTickCount() - start < 2000;
  Sleep(50);
  References& r = g_App.Store.Refs;
  StoreFree(r.History);
  r.History = nullptr;
  r.MaxMemories = 0;
  EndModelBusy();
  ASSERT_TRUE(waiting) << "the build never took the store's lock";
  start = GetTickCount();
  while (g_SmTree.Count && SubMenuBuilding(g_SmTree.Stack[0]) && GetTickCount() - start < 5000) Pump(5);
  if (g_SmTree.Count) {
    const OpenMenu* m = g_SmTree.Stack[0];
    for (int i = 0; i < m->ItemCount; ++i) EXPECT_EQ(nullptr, m->Items[i]->Button) << "entry " << i << " shows a button";
    CloseSubMenus(0, 1);
  }
  Pump(20);
}

// Open levels let go of the buttons the store frees, before it frees them:
// a button deleted, or moved to a page (a new record; the old one is
// freed), elsewhere than through the level. Until each level is built
// again it shows blank rows, never the freed record.
TEST_F(StoreLevels, OpenLevelsLetGoOfButtonsTheStoreFrees) {
  struct Case {
    const char* What;
    int (*Change)(ButtonInfo* b);
  } cases[] = {
      {"deleted", [](ButtonInfo* b) { return DeleteButton(b, 0, -1, 0); }},
      {"moved to a page", [](ButtonInfo* b) {
         ItemPos at{5, 0};
         MoveOrCopyButton(b->List, b->Index, b, 0, -1, nullptr, 2, &at);
         return GetItemCount(0) == 2 ? 1 : 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    int child = smtest::MakeChildMenu({L"Alpha", L"Beta", L"Gamma"});
    ASSERT_GE(child, 0);
    ASSERT_NE(nullptr, Open(SMT_CHILDMENU, child + 1));
    ASSERT_TRUE(Shows({L"Alpha", L"Beta", L"Gamma"}));
    OpenMenu* m = g_SmTree.Stack[0];
    ASSERT_EQ(1, c.Change(GetItem(LIST_SUBMENU | child, 1)));
    EXPECT_EQ("", DeadEntries(m));
    for (const std::wstring& n : Names(m)) EXPECT_EQ(std::wstring::npos, n.find(L'\xDDDD')) << "a freed name shows";
    EXPECT_TRUE(Shows({L"Alpha", L"Gamma"}));
    CloseSubMenus(0, 1);
    Pump(20);
  }
}

// The store replaces a button's icon (a new icon cache, the item's
// properties) while a level shows the button: the old icon is destroyed,
// and the entry draws the new one.
TEST_F(StoreLevels, AnEntryDrawsItsButtonsIconAsItIsNow) {
  int child = smtest::MakeChildMenu({L"Alpha"});
  ASSERT_GE(child, 0);
  ButtonInfo* b = GetItem(LIST_SUBMENU | child, 0);
  const COLORREF kOld = RGB(250, 0, 0), kNew = RGB(0, 0, 250);
  b->Icon[0] = MakeSolidIcon(32, kOld, 255);
  b->Icon[1] = MakeSolidIcon(16, kOld, 255);
  ASSERT_NE(nullptr, Open(SMT_CHILDMENU, child + 1));
  ASSERT_TRUE(Shows({L"Alpha"}));
  for (int k = 0; k < 2; ++k) {
    DestroyIcon(b->Icon[k]);
    b->Icon[k] = MakeSolidIcon(k ? 16 : 32, kNew, 255);
  }
  const OpenMenu* m = g_SmTree.Stack[0];
  const SmItem* it = m->Items[0];
  int w = it->Rect.right - it->Rect.left + 1, h = it->Rect.bottom - it->Rect.top + 1;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, it->Rect.right + 1, it->Rect.bottom + 1);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all = {0, 0, it->Rect.right, it->Rect.bottom};
  DrawSmItem(dc, it, nullptr, m->IconSize, nullptr, 96, SMD_FULL, nullptr, &all);
  int found = 0;
  for (int y = it->Rect.top; y < it->Rect.top + h; ++y)
    for (int x = it->Rect.left; x < it->Rect.left + w; ++x) found += GetPixel(dc, x, y) == kNew;
  EXPECT_GT(found, 16 * 16 / 2) << "the new icon is not drawn";
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  CloseSubMenus(0, 1);
  Pump(20);
}

// Levels follow the child menus the store renumbers: after an earlier
// child menu goes, a level built again shows its own child menu; a level
// whose child menu goes closes.
TEST_F(StoreLevels, LevelsFollowRenumberedChildMenus) {
  ClearItemStore();
  ASSERT_EQ(0, AddPage(L"P1"));
  ButtonInfo* first = AddNamed(0, L"First", IT_CHILDMENU);
  ButtonInfo* second = AddNamed(0, L"Second", IT_CHILDMENU);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(AddNamed(LIST_SUBMENU | first->SubMenuIdx, L"a0"));
  for (const wchar_t* n : {L"b0", L"b1"}) ASSERT_TRUE(AddNamed(LIST_SUBMENU | second->SubMenuIdx, n));
  ASSERT_NE(nullptr, Open(SMT_CHILDMENU, second->SubMenuIdx + 1));
  ASSERT_TRUE(Shows({L"b0", L"b1"}));

  ASSERT_EQ(1, DeleteButton(first, 0, -1, 0));
  ASSERT_EQ(1, g_SmTree.Count);
  EXPECT_EQ(1, RebuildSubMenuLevel(0));
  EXPECT_TRUE(Shows({L"b0", L"b1"})) << "shows " << Names(g_SmTree.Stack[0]).size() << " entries";

  ASSERT_EQ(1, DeleteButton(GetItem(0, 0), 0, -1, 0));
  EXPECT_EQ("", DeadEntries(g_SmTree.Stack[0]));
  DWORD start = GetTickCount();
  while (IsSubMenuTreeOpen() && GetTickCount() - start < 5000) Pump(10);
  EXPECT_FALSE(IsSubMenuTreeOpen());
}

}  // namespace
