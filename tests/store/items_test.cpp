// Records, accessors, limits and the add/copy/move/delete operations.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/iteminfo.h"
#include "dialogs/dialoghelpers.h"
#include "store/grid.h"
#include "store/history.h"
#include "store/hotkeys.h"
#include "store/lists.h"
#include "store/outlets.h"
#include "store/paths.h"
#include "store/refs.h"
#include "store/settings.h"
#include "store_fixture.h"
#include "support/settings_env.h"
#include "support/shortcut_files.h"
#include "support/test_support.h"

namespace {

using ItemsTest = StoreTest;

TEST_F(ItemsTest, ItemRefPacksAndUnpacks) {
  struct Case {
    int list, index, ref;
  } cases[] = {
      {0, 0, 0x00010000},
      {0x8002, 5, static_cast<int>(0x80030005u)},
      {LIST_NONE, 3, static_cast<int>(0xFFFF0003u)},
      {LIST_PLACEHOLDER, 7, static_cast<int>(0xFFFE0007u)},
      {99, 999, 0x006403E7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.ref, MakeItemRef(c.list, c.index)) << c.list;
    EXPECT_EQ(c.list, ItemRefList(c.ref)) << c.list;
    EXPECT_EQ(c.index, ItemRefIndex(c.ref)) << c.list;
  }
}

TEST_F(ItemsTest, GetItemChecksListAndIndex) {
  MakePages(2);
  ButtonInfo* a = Add(0, "a");
  ButtonInfo* m = AddMenu(1, "m");
  ButtonInfo* inner = Add(MenuOf(m), "inner");
  EXPECT_EQ(a, GetItem(0, 0));
  EXPECT_EQ(inner, GetItem(LIST_SUBMENU | 0, 0));
  struct Case {
    int list, index;
  } none[] = {{0, 1}, {0, -1}, {2, 0}, {-1, 0}, {LIST_NONE, 0}, {LIST_PLACEHOLDER, 0},
              {LIST_SUBMENU | 1, 0}, {LIST_SUBMENU | 0, 1}, {static_cast<int>(0x80008000u), 0}};
  for (const Case& c : none) EXPECT_EQ(nullptr, GetItem(c.list, c.index)) << c.list << "/" << c.index;
  EXPECT_EQ(1, GetItemCount(0));
  EXPECT_EQ(1, GetItemCount(LIST_SUBMENU));
  EXPECT_EQ(0, GetItemCount(5));
  EXPECT_EQ(0, GetItemCount(LIST_SUBMENU | 3));
  EXPECT_EQ(21, GetItemCount(-1));  // 7 x 3 cells
  EXPECT_STREQ(L"m", GetListOwnerName(LIST_SUBMENU));
  EXPECT_STREQ(L"P2", GetListOwnerName(1));
  EXPECT_EQ(nullptr, GetListOwnerName(LIST_SUBMENU | 4));
}

// 1 when a second thread (a launch thread, say) gets the store lock within 1 s.
static int AnotherThreadTakesTheStore() {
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

// A copy into a list of another icon size loads its icons anew from the
// disk: with the store lock free (a launch thread takes it meanwhile), and
// the icons come to the new button.
TEST_F(ItemsTest, IconsOfACopyOfAnotherSizeAreLoadedWithTheStoreFree) {
  MakePages(1);
  ButtonInfo* m = AddMenu(0, "menu");
  ButtonInfo* b = Add(0, "copied", 1, 0);
  int savedSize = g_App.Design.ViewMode[0].IconSizeGet;
  auto savedLoad = g_StoreOutlets.GetItemIcon;
  g_App.Design.ViewMode[0].IconSizeGet = 48;
  static std::vector<int> s_lockFree;  // per load: another thread had the lock within 1 s
  s_lockFree.clear();
  g_StoreOutlets.GetItemIcon = [](ButtonInfo* c) {
    s_lockFree.push_back(AnotherThreadTakesTheStore());
    c->Icon[0] = CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
  };
  MoveOrCopyButton(0, b->Index, b, MenuOf(m), 0, nullptr, 3, nullptr);
  g_StoreOutlets.GetItemIcon = savedLoad;
  g_App.Design.ViewMode[0].IconSizeGet = savedSize;
  EXPECT_EQ(std::vector<int>{1}, s_lockFree);
  ButtonInfo* copy = GetItem(MenuOf(m), 0);
  ASSERT_TRUE(copy);
  EXPECT_STREQ(L"copied", copy->Name);
  EXPECT_TRUE(copy->Icon[0]);
}

// A dropped shortcut is read and its icons loaded before the store lock is
// taken: a launch thread (here a second one) takes the lock meanwhile.
TEST_F(ItemsTest, AddButtonReadsTheShortcutAndLoadsIconsWithTheStoreFree) {
  MakePages(1);
  TempDir dir;
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  std::wstring target = std::wstring(windows) + L"\\notepad.exe", lnk = dir.File(L"pad.lnk");
  ASSERT_TRUE(MakeShortcut(lnk, target, nullptr, windows, L"Edits text", 0, SW_SHOWNORMAL));
  auto savedClassify = g_StoreOutlets.ClassifyItemTarget;
  static std::vector<int> s_lockFree;  // per classification: another thread had the lock within 1 s
  s_lockFree.clear();
  g_StoreOutlets.ClassifyItemTarget = [](ButtonInfo* c, int mode) {
    s_lockFree.push_back(AnotherThreadTakesTheStore());
    ClassifyItemTarget(c, mode);
  };
  NewButtonTemplate t{};
  t.Button.File = StoreDupString(lnk.c_str());
  t.Control = 4 | 2 | NBT_WITH_DIALOG;  // as a dropped file: resolved, with defaults
  ButtonInfo* b = AddButton(&t, 0);
  g_StoreOutlets.ClassifyItemTarget = savedClassify;
  if (!b) FreeNewButtonTemplate(&t);
  ASSERT_TRUE(b);
  EXPECT_EQ(std::vector<int>{1}, s_lockFree);
  EXPECT_EQ(0, _wcsicmp(target.c_str(), b->File)) << Narrow(b->File);
  EXPECT_STREQ(L"Edits text", b->Tip);
  EXPECT_TRUE(b->Icon[0] && b->Icon[1]);
}

TEST_F(ItemsTest, FindItemByHotkey) {
  MakePages(1);
  Add(0, "none")->Keyboard = 0x1000;  // a press count alone is no key
  Add(0, "a")->Keyboard = 0x0241;
  Add(0, "b")->Keyboard = 0x0241;
  EXPECT_EQ(1, FindItemByHotkey(0x0241, 0, -1));
  EXPECT_EQ(2, FindItemByHotkey(0x0241, -1, 1));  // skips the button being edited
  EXPECT_EQ(-1, FindItemByHotkey(0x1000, 0, -1));
  EXPECT_EQ(-1, FindItemByHotkey(0, 0, -1));
  EXPECT_EQ(-1, FindItemByHotkey(0x0242, 0, -1));
}

TEST_F(ItemsTest, FullListRefusesAndChangesNothing) {
  MakePages(2);
  for (int i = 0; i < kMaxListButtons; i++) ASSERT_TRUE(Add(0, "x", i % 7, i / 7)) << i;
  g_Log.Calls.clear();
  EXPECT_EQ(nullptr, Add(0, "one too many"));
  EXPECT_EQ(nullptr, AddMenu(0, "menu too many"));
  EXPECT_EQ(kMaxListButtons, GetItemCount(0));
  EXPECT_EQ(0, S().SubMenuCount);
  EXPECT_EQ(2, g_Log.Count("Msg 664 48: Up to 1000 items can be registered per page."));

  // Copying or moving into the full list is refused the same way.
  ButtonInfo* b = Add(1, "b");
  g_Log.Calls.clear();
  EXPECT_EQ(0, MoveOrCopyButton(1, 0, b, 0, 0, nullptr, 2, nullptr));
  EXPECT_EQ(0, MoveOrCopyButton(1, 0, b, 0, 0, nullptr, 3, nullptr));
  EXPECT_EQ(2, g_Log.Count("Msg 664"));
  EXPECT_EQ(1, GetItemCount(1));
  EXPECT_EQ(b, GetItem(1, 0));
  EXPECT_FALSE(g_Log.Has("SavePages"));
}

TEST_F(ItemsTest, ChildMenuLimitRefusesOnlyNewChildMenus) {
  MakePages(11);
  for (int p = 0; p < 10; p++)
    for (int i = 0; i < kMaxListButtons; i++) ASSERT_TRUE(AddMenu(p, "m")) << p << "/" << i;
  ASSERT_EQ(kMaxSubMenus, S().SubMenuCount);
  g_Log.Calls.clear();
  EXPECT_EQ(nullptr, AddMenu(10, "10001st"));
  EXPECT_EQ(1, g_Log.Count("Msg 664 48: Up to 1000 items can be registered per page."));
  EXPECT_EQ(kMaxSubMenus, S().SubMenuCount);
  EXPECT_EQ(0, GetItemCount(10));
  // A copy would need a new child menu; a move keeps its own.
  EXPECT_EQ(0, MoveOrCopyButton(0, 0, nullptr, 10, 0, nullptr, 3, nullptr));
  EXPECT_EQ(0, GetItemCount(10));
  ButtonInfo* moved = GetItem(0, 5);
  int menu = moved->SubMenuIdx;
  MoveOrCopyButton(0, 5, moved, 10, 0, nullptr, 2, nullptr);
  ASSERT_EQ(1, GetItemCount(10));
  EXPECT_EQ(menu, GetItem(10, 0)->SubMenuIdx);
  EXPECT_EQ(kMaxSubMenus, S().SubMenuCount);
  // Plain buttons are still welcome.
  EXPECT_NE(nullptr, Add(10, "plain"));
}

// Every allocation of an add may fail; each failure must leave the store
// exactly as it was.
TEST_F(ItemsTest, FailedAddRollsBackFully) {
  MakePages(1);
  Add(0, "first");
  AddMenu(0, "menu");
  int failures = 0;
  for (int k = 0; k < 20; k++) {
    ButtonInfo* before0 = GetItem(0, 0);
    ButtonInfo* before1 = GetItem(0, 1);
    NewButtonTemplate t{};
    t.Button.Type = IT_CHILDMENU;
    t.Button.Name = StoreDupString(L"new menu");
    t.Control = NBT_KEEP_FIELDS;
    g_Log.Calls.clear();
    g_Log.FailAfter = k;
    ButtonInfo* b = AddButton(&t, 0);
    g_Log.FailAfter = -1;
    if (b) {
      EXPECT_EQ(3, GetItemCount(0));
      EXPECT_EQ(2, S().SubMenuCount);
      break;
    }
    failures++;
    StoreFree(t.Button.Name);
    EXPECT_EQ(2, GetItemCount(0)) << k;
    EXPECT_EQ(1, S().SubMenuCount) << k;
    EXPECT_EQ(before0, GetItem(0, 0));
    EXPECT_EQ(before1, GetItem(0, 1));
    EXPECT_EQ(1, g_Log.Count("Msg 654 16: Memory allocation failed.")) << k;
    EXPECT_EQ("", CheckStoreInvariants()) << k;
  }
  EXPECT_GE(failures, 4);  // record, child-menu records, their tables, the list table
}

TEST_F(ItemsTest, NewButtonStepsAlongItsLine) {
  MakePages(2);
  Add(0, "a", 0, 0);
  Add(0, "b", 1, 0);
  ButtonInfo* lockedElsewhere = Add(1, "locked", 2, 0);
  lockedElsewhere->Type |= ITEM_LOCKED;
  CollectLockedButtons();
  ButtonInfo* c = Add(0, "c", 0, 0);
  EXPECT_EQ(3, c->Position[0].PosX);  // past a, b and the locked home at 2
  EXPECT_EQ(0, c->Position[0].PosY);
  ButtonInfo* d = Add(0, "d", 6, 0);
  ButtonInfo* e = Add(0, "e", 6, 0);
  EXPECT_EQ(6, d->Position[0].PosX);
  EXPECT_EQ(7, e->Position[0].PosX);  // never wraps to the next row
  EXPECT_EQ(0, e->Position[0].PosY);

  g_App.Design.ViewMode[0].Flag = VMF_VERTICAL;
  ButtonInfo* f = Add(0, "f", 0, 0);
  EXPECT_EQ(0, f->Position[0].PosX);
  EXPECT_EQ(1, f->Position[0].PosY);
}

TEST_F(ItemsTest, OtherViewModePosition) {
  MakePages(1);
  ButtonInfo* a = Add(0, "a", 2, 1);
  EXPECT_EQ(2, a->Position[1].PosX);  // shared positions: a copy
  EXPECT_EQ(1, a->Position[1].PosY);

  g_App.Settings.DispOption = DISP_SEPARATE_VIEWMODES;
  Add(0, "b", 4, 0)->Position[1] = ItemPos{4, 0};
  ButtonInfo* c = Add(0, "c", 5, 2);
  EXPECT_EQ(5, c->Position[1].PosX);  // just past the end of row 0
  EXPECT_EQ(0, c->Position[1].PosY);
  g_App.Design.ViewMode[1].Flag = VMF_VERTICAL;
  ButtonInfo* d = Add(0, "d", 6, 2);
  EXPECT_EQ(0, d->Position[1].PosX);  // no button in column 0 yet
  EXPECT_EQ(0, d->Position[1].PosY);
  d->Position[1] = ItemPos{0, 2};
  ButtonInfo* e = Add(0, "e", 6, 1);
  EXPECT_EQ(0, e->Position[1].PosX);
  EXPECT_EQ(3, e->Position[1].PosY);  // past the largest row of column 0
}

TEST_F(ItemsTest, CopyOfChildMenuButtonGetsNewEmptyChildMenu) {
  MakePages(2);
  ButtonInfo* m = AddMenu(0, "menu");
  Add(MenuOf(m), "inside");
  m->Directory = StoreDupString(L"/max");
  MoveOrCopyButton(0, 0, m, 1, 0, nullptr, 3, nullptr);
  ButtonInfo* copy = GetItem(1, 0);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(2, S().SubMenuCount);
  EXPECT_NE(m->SubMenuIdx, copy->SubMenuIdx);
  EXPECT_EQ(0, GetItemCount(MenuOf(copy)));
  EXPECT_EQ(1, GetItemCount(MenuOf(m)));
  EXPECT_STREQ(L"/max", copy->Directory);
  EXPECT_NE(m->Directory, copy->Directory);  // its own text
  EXPECT_EQ(1, S().SubMenus[copy->SubMenuIdx].Page);
  EXPECT_TRUE(g_Log.Has("SavePages"));
  EXPECT_TRUE(g_Log.Has("SaveIconCache"));
}

TEST_F(ItemsTest, MovedChildMenuButtonKeepsItsChildMenu) {
  MakePages(2);
  Add(0, "before");
  ButtonInfo* m = AddMenu(0, "menu");
  Add(0, "after");
  ButtonInfo* inside = Add(MenuOf(m), "inside");
  int menu = m->SubMenuIdx;
  SetHotKey(0x41, MenuOf(m), 0, 1);
  SetHotKey(0x42, 0, 2, 1);
  MoveOrCopyButton(0, 1, m, 1, 0, nullptr, 2, nullptr);
  EXPECT_EQ(2, GetItemCount(0));
  EXPECT_STREQ(L"after", GetItem(0, 1)->Name);
  ButtonInfo* moved = GetItem(1, 0);
  EXPECT_EQ(menu, moved->SubMenuIdx);
  EXPECT_EQ(1, S().SubMenuCount);
  EXPECT_EQ(1, S().SubMenus[menu].Page);
  EXPECT_EQ(0, S().SubMenus[menu].Button);
  EXPECT_EQ(inside, GetItem(MenuOf(moved), 0));
  // The key of "after" followed it to its new index.
  EXPECT_EQ(1, S().Refs.HotKeys.Rows[2].Index);
  EXPECT_TRUE(g_Log.Has("WriteSettings"));
}

TEST_F(ItemsTest, ChildMenuCannotMoveIntoItsOwnSubtree) {
  MakePages(1);
  ButtonInfo* m = AddMenu(0, "outer");
  ButtonInfo* n = AddMenu(MenuOf(m), "inner");
  EXPECT_EQ(0, MoveOrCopyButton(0, 0, m, MenuOf(n), 0, nullptr, 2, nullptr));
  EXPECT_EQ(0, MoveOrCopyButton(0, 0, m, MenuOf(m), 0, nullptr, 2, nullptr));
  EXPECT_EQ(m, GetItem(0, 0));
  EXPECT_EQ(0, GetItemCount(MenuOf(n)));
  // A copy is fine: it gets a child menu of its own.
  MoveOrCopyButton(0, 0, m, MenuOf(n), 0, nullptr, 3, nullptr);
  EXPECT_EQ(1, GetItemCount(MenuOf(n)));
  EXPECT_EQ(3, S().SubMenuCount);
}

TEST_F(ItemsTest, MoveIntoChildMenuLandsAtTheRequestedIndex) {
  MakePages(1);
  ButtonInfo* m = AddMenu(0, "menu");
  Add(MenuOf(m), "x");
  Add(MenuOf(m), "y");
  ButtonInfo* z = Add(0, "z");
  SetHotKey(0x41, 0, 1, 1);
  MoveOrCopyButton(0, 1, z, MenuOf(m), 1, nullptr, 2, nullptr);
  EXPECT_STREQ(L"z", GetItem(MenuOf(m), 1)->Name);
  EXPECT_STREQ(L"y", GetItem(MenuOf(m), 2)->Name);
  EXPECT_EQ(MenuOf(m), S().Refs.HotKeys.Rows[1].List);
  EXPECT_EQ(1, S().Refs.HotKeys.Rows[1].Index);
  EXPECT_TRUE(g_Log.Has("ShowSubMenuWindow"));
}

TEST_F(ItemsTest, MoveSubMenuButtonReordersAndKeepsReferences) {
  MakePages(1);
  ButtonInfo* m = AddMenu(0, "menu");
  int list = MenuOf(m);
  for (const char* n : {"a", "b", "c", "d"}) Add(list, n);
  for (int i = 0; i < 4; i++) SetHotKey(0x41 + i, list, i, 1);
  // The search window is open: its hits name their buttons by place.
  g_App.Settings.Status |= STATUS_SEARCH;
  g_Log.Calls.clear();
  EXPECT_EQ(0, MoveSubMenuButton(list, 1, 1, 2));
  EXPECT_EQ(0, MoveSubMenuButton(list, 1, 2, 2));
  EXPECT_FALSE(g_Log.Has("SavePages"));
  EXPECT_FALSE(g_Log.Has("PostResearch")) << "nothing moved";
  MoveSubMenuButton(list, 0, 3, 2);  // a before d
  EXPECT_EQ(1, g_Log.Count("PostResearch"));
  std::string order;
  for (int i = 0; i < 4; i++) order += Narrow(GetItem(list, i)->Name);
  EXPECT_EQ("bcad", order);
  for (int i = 0; i < 4; i++) {
    const HotKeyEntry& row = S().Refs.HotKeys.Rows[i + 1];
    EXPECT_EQ(std::string(1, 'a' + i), Narrow(GetItem(row.List, row.Index)->Name));
  }
  MoveSubMenuButton(list, 3, 0, 0);  // d to the front
  EXPECT_EQ(2, g_Log.Count("PostResearch")) << "also as a step of a drop";
  order.clear();
  for (int i = 0; i < 4; i++) order += Narrow(GetItem(list, i)->Name);
  EXPECT_EQ("dbca", order);
}

TEST_F(ItemsTest, ReleaseRemovesWatchEntriesAndCloseSlots) {
  MakePages(1);
  Add(0, "a");
  ButtonInfo* b = Add(0, "b");
  Add(0, "c");
  b->WatchState = 1234;
  AddHistoryEntry(b, 0, 0);
  EXPECT_EQ(b, S().LastLaunched);
  ReleaseButton(0, 1, 0, 1);
  ASSERT_EQ(1u, g_Log.WatchRemoved.size());
  EXPECT_EQ(b, g_Log.WatchRemoved[0]);
  EXPECT_EQ(nullptr, S().LastLaunched);
  EXPECT_EQ(2, GetItemCount(0));
  EXPECT_STREQ(L"c", GetItem(0, 1)->Name);
}

TEST_F(ItemsTest, DeleteButtonAsksAndClosesGaps) {
  MakePages(1);
  ButtonInfo* a = Add(0, "a", 0, 0);
  Add(0, "b", 1, 0);
  Add(0, "c", 2, 0);
  Add(0, "d", 0, 1);
  RebuildButtonGrid(0);
  g_Log.MessageAnswer = IDCANCEL;
  EXPECT_EQ(0, DeleteButton(a, 0, 0, 4 | 2));
  EXPECT_EQ(4, GetItemCount(0));
  EXPECT_EQ(1, g_Log.Count("Msg 665 33: Are you sure you want to delete \"a\"?"));
  EXPECT_FALSE(g_Log.Has("SavePages"));

  g_Log.MessageAnswer = IDOK;
  S().Set.Option1 = OPT1_CLOSE_GAPS;
  EXPECT_EQ(1, DeleteButton(a, 0, 0, 4 | 2));
  EXPECT_EQ(3, GetItemCount(0));
  EXPECT_EQ(0, GetItem(0, 0)->Position[0].PosX);  // b and c stepped back
  EXPECT_EQ(1, GetItem(0, 1)->Position[0].PosX);
  EXPECT_EQ(1, GetItem(0, 2)->Position[0].PosY);  // d on the next row stays
  EXPECT_EQ(0, GetItem(0, 2)->Position[0].PosX);
  EXPECT_TRUE(g_Log.Has("SavePages"));
  EXPECT_TRUE(g_Log.Has("HideTooltip"));
  EXPECT_EQ(S().Grid[0].Button, GetItem(0, 0));
}

// What a plug-in handler, or a box, may do while it is up: wait for a
// thread of its own that takes a copy of a button under the store lock, as
// a launch thread does. 1 when the copy was made within 2 s.
int WaitForACopyOnAnotherThread() {
  struct Probe {
    static DWORD WINAPI Run(LPVOID) {
      LockStore();
      if (ButtonInfo* b = GetItem(0, 0)) {
        ButtonInfo copy{};
        if (CopyButtonForThread(b, &copy)) FreeButtonCopy(&copy);
      }
      UnlockStore();
      return 0;
    }
  };
  HANDLE t = CreateThread(nullptr, 0, Probe::Run, nullptr, 0, nullptr);
  if (!t) return 0;
  // A probe left waiting ends by itself once the lock is free.
  DWORD waited = WaitForSingleObject(t, 2000);
  CloseHandle(t);
  return waited == WAIT_OBJECT_0 ? 1 : 0;
}

// Two threads: the window's thread in an item operation that tells the
// plug-ins of a page change, shows a box or saves (a failed write shows
// one), and a thread the handler or the box waits for, which takes a copy
// of a button as a launch thread does. None of that runs under the store
// lock: the copy is made while the handler or box is up, nothing hangs.
TEST_F(ItemsTest, NoticesBoxesAndSavesOfItemOperationsRunOffTheStoreLock) {
  static std::vector<std::string> s_waited;  // what waited for the copy: "+" made, "-" not
  static decltype(this) s_t;
  s_t = this;
  struct Wait {
    static void In(const std::string& where) {
      s_waited.push_back((WaitForACopyOnAnotherThread() ? "+" : "-") + where);
    }
  };
  struct Case {
    const char* What;
    void (*Run)();
    const char* Waits;
  } cases[] = {
      {"a button of another page deleted: its page is selected", [] {
         ButtonInfo* b = s_t->Add(1, "other");
         EXPECT_EQ(1, DeleteButton(b, 1, -1, 0));
       }, "+SelectPage"},
      {"a page moved: it is selected", [] {
         s_t->S().DragPage = 1;
         MovePage(0);
         EXPECT_STREQ(L"P2", s_t->S().Pages[0].Name);
       }, "+SelectPage"},
      {"a button deleted and saved", [] { EXPECT_EQ(1, DeleteButton(s_t->Add(0, "gone"), 0, -1, 2)); }, "+SavePages"},
      {"a child menu sorted and saved", [] {
         ButtonInfo* m = s_t->AddMenu(0, "menu");
         s_t->Add(s_t->MenuOf(m), "b");
         s_t->Add(s_t->MenuOf(m), "a");
         EXPECT_EQ(1, SortList(s_t->MenuOf(m), 1));
       }, "+WriteSettings"},
      {"a move into a full list refused", [] {
         ButtonInfo* m = s_t->AddMenu(0, "full");
         for (int i = 0; i < kMaxListButtons; i++) s_t->Add(s_t->MenuOf(m), "x");
         ButtonInfo* b = s_t->Add(0, "b");
         MoveOrCopyButton(0, b->Index, b, s_t->MenuOf(m), 0, nullptr, 2, nullptr);
         EXPECT_EQ(kMaxListButtons, GetItemCount(s_t->MenuOf(m)));
       }, "+Msg 664"},
      {"a button added without memory", [] {
         g_Log.FailAfter = 1;  // its name is made, its record is not
         EXPECT_EQ(nullptr, s_t->Add(0, "no memory"));
       }, "+Msg 654"},
      {"a button added to a full list refused", [] {
         for (int i = 0; i < kMaxListButtons; i++) s_t->Add(1, "x");
         EXPECT_EQ(nullptr, s_t->Add(1, "one too many"));
       }, "+Msg 664"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ClearItemStore();
    g_Log = OutletLog();
    s_waited.clear();
    MakePages(2);
    Add(0, "first");
    g_StoreOutlets.SelectPage = [](int, int) { Wait::In("SelectPage"); };
    g_StoreOutlets.SavePages = [](const wchar_t*) {
      Wait::In("SavePages");
      return 1;
    };
    g_StoreOutlets.WriteSettings = [](const wchar_t*, int) {
      Wait::In("WriteSettings");
      return 1;
    };
    g_DialogSeams.MessageBoxFn = [](HWND, int id, const wchar_t*, const wchar_t*, UINT) {
      Wait::In("Msg " + std::to_string(id));
      return IDOK;
    };
    c.Run();
    EXPECT_NE(s_waited.end(), std::find(s_waited.begin(), s_waited.end(), c.Waits)) << c.Waits << " never waited";
    for (const std::string& w : s_waited) EXPECT_EQ('+', w[0]) << w << ": the copy waited for the store lock";
  }
}

TEST_F(ItemsTest, DeletingChildMenuButtonDeletesItsSubtreeAndReferences) {
  MakePages(1);
  ButtonInfo* keep = AddMenu(0, "keep");
  ButtonInfo* outer = AddMenu(0, "outer");
  ButtonInfo* inner = AddMenu(MenuOf(outer), "inner");
  ButtonInfo* deep = Add(MenuOf(inner), "deep");
  ButtonInfo* kept = Add(MenuOf(keep), "kept");
  (void)kept;
  ResizeHistory(10);
  AddHistoryEntry(GetItem(MenuOf(keep), 0), 0, 0);
  AddHistoryEntry(GetItem(MenuOf(inner), 0), 0, 0);
  SetHotKey(0x41, MenuOf(inner), 0, 1);
  SetHotKey(0x42, MenuOf(keep), 0, 1);
  g_Log.WatchRemoved.clear();
  DeleteButton(outer, 0, -1, 2);
  // Every freed button left the process watch: outer, inner and deep.
  EXPECT_EQ((std::vector<ButtonInfo*>{outer, inner, deep}), g_Log.WatchRemoved);
  EXPECT_EQ(1, S().SubMenuCount);
  EXPECT_EQ(1, GetItemCount(0));
  EXPECT_STREQ(L"kept", GetItem(MenuOf(keep), 0)->Name);
  EXPECT_EQ(1, S().Refs.HotKeys.Count);
  EXPECT_EQ(MenuOf(keep), S().Refs.HotKeys.Rows[1].List);
  EXPECT_EQ(MakeItemRef(MenuOf(keep), 0), S().Refs.History[0].Ref);
  EXPECT_EQ(0, S().Refs.History[1].Ref);
  EXPECT_TRUE(g_Log.Has("WriteSettings"));
}

// A nested child menu with a lower number than its parent: deleting the
// parent must delete exactly that subtree.
TEST_F(ItemsTest, NestedChildMenuWithLowerNumberDeletesTheRightMenus) {
  MakePages(1);
  ButtonInfo* m0 = AddMenu(0, "m0");  // child menu 0
  AddMenu(0, "m1");                   // child menu 1
  ButtonInfo* m2 = AddMenu(0, "m2");  // child menu 2
  Add(MenuOf(m0), "in0");
  Add(LIST_SUBMENU | 1, "in1");
  Add(MenuOf(m2), "in2");
  SetHotKey(0x41, LIST_SUBMENU | 2, 0, 1);
  // m0 (child menu 0) now hangs below child menu 1.
  MoveOrCopyButton(0, 0, m0, LIST_SUBMENU | 1, 1, nullptr, 2, nullptr);
  ASSERT_EQ(LIST_SUBMENU | 1, S().SubMenus[0].Page);
  ButtonInfo* m1 = GetItem(0, 0);
  ASSERT_STREQ(L"m1", m1->Name);
  DeleteButton(m1, 0, -1, 0);
  ASSERT_EQ(1, S().SubMenuCount);
  ButtonInfo* survivor = GetItem(0, 0);
  EXPECT_STREQ(L"m2", survivor->Name);
  EXPECT_EQ(0, survivor->SubMenuIdx);
  EXPECT_STREQ(L"in2", GetItem(LIST_SUBMENU | 0, 0)->Name);
  EXPECT_EQ(LIST_SUBMENU | 0, S().Refs.HotKeys.Rows[1].List);
}

TEST_F(ItemsTest, SortingAPageLeavesLockedButtonsWhereTheyAre) {
  MakePages(1);
  g_App.Design.ViewMode[0].ButtonNumX = 3;
  Add(0, "delta", 0, 0);
  ButtonInfo* locked = Add(0, "Alpha", 1, 0);
  Add(0, "charlie", 2, 0);
  Add(0, "bravo", 0, 1);
  Add(0, "Echo", 1, 1);
  locked->Type |= ITEM_LOCKED;
  CollectLockedButtons();
  SortList(0, 1);
  auto at = [&](const char* name) {
    for (int i = 0; i < GetItemCount(0); i++)
      if (Narrow(GetItem(0, i)->Name) == name) return GetItem(0, i)->Position[0];
    return ItemPos{-1, -1};
  };
  EXPECT_EQ(1, at("Alpha").PosX);
  EXPECT_EQ(0, at("bravo").PosX);
  EXPECT_EQ(2, at("charlie").PosX);  // skips the locked home at (1, 0)
  EXPECT_EQ(0, at("delta").PosX);
  EXPECT_EQ(1, at("delta").PosY);
  EXPECT_EQ(1, at("Echo").PosX);
  EXPECT_EQ(1, at("Echo").PosY);
  EXPECT_STREQ(L"delta", GetItem(0, 0)->Name);  // table order stays
  EXPECT_TRUE(g_Log.Has("SavePages"));
}

TEST_F(ItemsTest, SortingAChildMenuRenumbersEveryReference) {
  MakePages(1);
  ButtonInfo* m = AddMenu(0, "menu");
  int list = MenuOf(m);
  for (const char* n : {"b", "D", "a", "c", "a"}) Add(list, n);
  ButtonInfo* firstA = GetItem(list, 2);
  ButtonInfo* secondA = GetItem(list, 4);
  SetHotKey(0x41, list, 2, 1);
  S().Refs.EdgeAssignment[0] = MakeItemRef(list, 4);
  EventEntry* e = static_cast<EventEntry*>(StoreAlloc(sizeof(EventEntry)));
  *e = EventEntry{list, 1, 0, 0};
  S().Refs.AutoBoot[0] = EventList{1, e};
  SortList(list, 1);
  std::string order;
  for (int i = 0; i < 5; i++) order += Narrow(GetItem(list, i)->Name);
  EXPECT_EQ("aabcD", order);
  EXPECT_EQ(firstA, GetItem(list, 0));  // equal names keep their order
  EXPECT_EQ(secondA, GetItem(list, 1));
  EXPECT_EQ(0, S().Refs.HotKeys.Rows[1].Index);
  EXPECT_EQ(MakeItemRef(list, 1), static_cast<int>(S().Refs.EdgeAssignment[0]));
  EXPECT_EQ(4, S().Refs.AutoBoot[0].Entries[0].Index);  // D
  EXPECT_TRUE(g_Log.Has("WriteSettings"));
  SortList(list, 0);
  order.clear();
  for (int i = 0; i < 5; i++) order += Narrow(GetItem(list, i)->Name);
  EXPECT_EQ("Dcbaa", order);
  EXPECT_EQ(firstA, GetItem(list, 3));
}

TEST_F(ItemsTest, AddButtonWithoutDialogMakesANamedChildMenu) {
  MakePages(1);
  AddMenu(0, "existing");
  ButtonInfo* b = AddButtonWithDialog(0, 4, 0);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(static_cast<UINT>(IT_CHILDMENU), ItemTypeOf(b->Type));
  EXPECT_STREQ(L"Submenu 02", b->Name);
  EXPECT_EQ(4, b->Position[0].PosX);  // the cell's position
  EXPECT_EQ(2, S().SubMenuCount);
  EXPECT_TRUE(g_Log.Has("SavePages"));
  EXPECT_TRUE(g_Log.Has("SaveIconCache"));
}

TEST_F(ItemsTest, AddButtonWithDialogRefusesFullListBeforeTheDialog) {
  MakePages(1);
  int dialogs = 0;
  static int* counter;
  counter = &dialogs;
  g_StoreOutlets.RegisterItemDialog = [](NewButtonTemplate* t) {
    ++*counter;
    t->Button.Type = 1;
    t->Button.Name = StoreDupString(L"from dialog");
    t->Button.Tip = StoreDupString(L"a tip");
    return 1;
  };
  ButtonInfo* b = AddButtonWithDialog(0, -1, 1);
  ASSERT_NE(nullptr, b);
  EXPECT_STREQ(L"from dialog", b->Name);
  for (int i = 1; i < kMaxListButtons; i++) Add(0, "x", i, 1);
  g_Log.Calls.clear();
  EXPECT_EQ(nullptr, AddButtonWithDialog(0, -1, 1));
  EXPECT_EQ(1, dialogs);
  EXPECT_EQ(1, g_Log.Count("Msg 664"));
}

// A batch of changes in a child menu (entries dragged, a selection
// deleted) saves once, with its last change. References that an earlier
// change moved are in the file that the next start reads, whatever the
// last change did itself; a change not saved yet marks the settings to be
// written at exit.
TEST(ItemBatches, ABatchSavedAtItsEndKeepsEveryReferenceItMoved) {
  struct Step {
    bool Delete;  // else a move
    int From, To;
  };
  struct Case {
    const char* What;
    Step Steps[2];  // the second moves no reference itself
  } cases[] = {
      {"a selection deleted", {{true, 0, 0}, {true, 2, 0}}},
      {"entries dragged", {{false, 0, 4}, {false, 2, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SettingsEnv env;
    ASSERT_EQ(0, AddPage(L"P1"));
    NewButtonTemplate t{};
    t.Button.Type = IT_CHILDMENU;
    t.Button.Name = StoreDupString(L"Menu");
    t.Control = NBT_KEEP_FIELDS;
    ButtonInfo* owner = AddButton(&t, 0);
    ASSERT_NE(nullptr, owner);
    int list = LIST_SUBMENU | owner->SubMenuIdx;
    for (const wchar_t* name : {L"A", L"B", L"X", L"D"}) {
      NewButtonTemplate b{};
      b.Button.Type = 1;
      b.Button.Name = StoreDupString(name);
      b.Control = NBT_KEEP_FIELDS;
      ASSERT_NE(nullptr, AddButton(&b, list));
    }
    // Every kind of reference outside the page sections names X.
    References& r = g_App.Store.Refs;
    ASSERT_EQ(1, SetHotKey(0x241, list, 2, 1));
    r.EdgeAssignment[0] = static_cast<UINT>(MakeItemRef(list, 2));
    r.MousePlaceMask[3] = 1u << 5;
    r.MouseTargets[3][5] = MouseTarget{list, 2};
    r.AutoBoot[0].Entries = static_cast<EventEntry*>(StoreAlloc(sizeof(EventEntry)));
    r.AutoBoot[0].Entries[0] = EventEntry{list, 2, 0, 0};
    r.AutoBoot[0].Count = 1;
    ASSERT_EQ(1, ResizeHistory(10));
    ASSERT_EQ(1, AddHistoryEntry(GetItem(list, 2), 0, 0));
    g_App.Settings.Version = GetModuleVersion(nullptr);  // no upgrade at the next start
    ASSERT_EQ(1, WriteSettings(nullptr, 0));
    g_App.RunState |= RS_TRACK_CHANGES;

    for (int k = 0; k < 2; k++) {
      const Step& s = c.Steps[k];
      int save = k == 1 ? 2 : 0;
      if (s.Delete) {
        ASSERT_EQ(1, DeleteButton(GetItem(list, s.From), 0, -1, save));
      } else {
        MoveOrCopyButton(list, s.From, nullptr, list, s.To, nullptr, save, nullptr);
      }
      if (k == 0) {
        EXPECT_EQ(1, g_App.Settings.PendingSave) << "moved references not marked for saving";
      }
    }

    // The next start.
    ASSERT_EQ(1, ReadSettings());
    auto name = [](int l, int i) {
      ButtonInfo* b = GetItem(l, i);
      return std::wstring(b && b->Name ? b->Name : L"(none)");
    };
    ASSERT_EQ(1, r.HotKeys.Count);
    EXPECT_EQ(L"X", name(r.HotKeys.Rows[1].List, r.HotKeys.Rows[1].Index)) << "hot key";
    EXPECT_EQ(L"X", name(ItemRefList(r.EdgeAssignment[0]), ItemRefIndex(r.EdgeAssignment[0]))) << "edge";
    EXPECT_EQ(L"X", name(r.MouseTargets[3][5].List, r.MouseTargets[3][5].Index)) << "mouse action";
    ASSERT_EQ(1, r.AutoBoot[0].Count);
    EXPECT_EQ(L"X", name(r.AutoBoot[0].Entries[0].List, r.AutoBoot[0].Entries[0].Index)) << "start-up entry";
    ASSERT_TRUE(r.History);
    EXPECT_EQ(L"X", name(ItemRefList(r.History[0].Ref), ItemRefIndex(r.History[0].Ref))) << "history";
  }
}

}  // namespace
