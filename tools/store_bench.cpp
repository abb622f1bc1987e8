// Times the item store's structural operations on a full store: 100 pages of
// 1000 buttons with child menus and references of every kind.
//   wine store_bench.exe
#include <stdio.h>

#include "state.h"
#include "core/launch.h"
#include "dialogs/dialoghelpers.h"
#include "store/grid.h"
#include "store/history.h"
#include "store/hotkeys.h"
#include "store/items.h"
#include "store/lists.h"
#include "tools/bench.h"

// Passes NBT_KEEP_FIELDS with the template so AddButton takes the type, name and position set
// here; i=57 lands at {7, 5}.
static ButtonInfo* AddPlain(int list, int i, UINT type) {
  NewButtonTemplate t{};
  t.Button.Type = type;
  t.Button.Name = StoreDupString(L"button");
  t.Button.Position[0] = t.Button.Position[1] = ItemPos{i % 10, i / 10};
  t.Control = NBT_KEEP_FIELDS;
  return AddButton(&t, list);
}

// pages x 1000 buttons (10 of them child menus of 20 buttons each) and
// references into all of it. Returns the milliseconds per added button.
static double BuildStore(int pages) {
  // Only the adding of pages and buttons is timed; the references set up after it are not.
  ClearItemStore();
  double start = Now();
  int added = 0;
  for (int p = 0; p < pages; p++) {
    wchar_t name[16];
    wsprintfW(name, L"P%d", p + 1);
    AddPage(name);
    for (int i = 0; i < kMaxListButtons; i++) {
      // Indices 99, 199, 299 and so on become child menus: ten per page of 1000.
      bool menu = i % 100 == 99;
      ButtonInfo* b = AddPlain(p, i, menu ? static_cast<UINT>(IT_CHILDMENU) : 1u);
      added++;
      if (!menu) continue;
      // Child lists are addressed as LIST_SUBMENU | SubMenuIdx, and their buttons count in added,
      // so a 1000-button page makes 1200 adds to average over.
      for (int k = 0; k < 20; k++, added++) AddPlain(LIST_SUBMENU | b->SubMenuIdx, k, 1);
    }
  }
  // Milliseconds per add; wmain prints it times 1000 as microseconds.
  double perButton = (Now() - start) / added;

  References& r = g_App.Store.Refs;
  ResizeHistory(kMaxHistory);
  // i * 7 % 990 keeps indices below 990: i=200 gives 1400 % 990 = 410.
  for (int i = 0; i < kMaxHistory; i++) AddHistoryEntry(GetItem(i % pages, i * 7 % 990), 0, 0);
  for (int i = 0; i < 200; i++) AddHistoryExclusion(MakeItemRef(i % pages, i * 3 % 990));
  for (int i = 0; i < kMaxHotKeys; i++) SetHotKey(0x1000 | i, i % pages, i % 990, 1);
  // The event lists are filled directly with store-allocated arrays rather than through any add
  // function.
  for (int k = 0; k < kEventLists; k++) {
    r.AutoBoot[k].Count = 250;
    r.AutoBoot[k].Entries = static_cast<EventEntry*>(StoreAlloc(250 * sizeof(EventEntry)));
    for (int i = 0; i < 250; i++) r.AutoBoot[k].Entries[i] = EventEntry{(i + k) % pages, i, 0, 0};
  }
  for (int a = 0; a < kMouseActions; a++) {
    r.MousePlaceMask[a] = 0xFFF;
    for (int p = 0; p < kMousePlaces; p++)
      r.MouseTargets[a][p] = p == 11 ? MouseTarget{LIST_NONE, a % pages} : MouseTarget{(a + p) % pages, a};
  }
  // Edges 0 to 7 hold button references; the rest hold 0xFFFF0000 | page, e.g. e=10 with 25 pages
  // gives 0xFFFF000A.
  for (int e = 0; e < kEdgeCount; e++) r.EdgeAssignment[e] = e < 8 ? MakeItemRef(e % pages, e) : 0xFFFF0000u | (e % pages);
  r.Circle[0] = CircleGestureSettings{1, 4, 20, 30, pages - 1, 5};
  r.Circle[1] = CircleGestureSettings{1, 4, 20, 30, LIST_NONE, pages - 1};
  for (int p = 0; p < pages; p++) {  // chained launches on one button per page
    ButtonInfo* b = GetItem(p, 0);
    b->ChainBootCount = 10;
    b->ChainBoot = static_cast<EventEntry*>(StoreAlloc(10 * sizeof(EventEntry)));
    for (int i = 0; i < 10; i++) b->ChainBoot[i] = EventEntry{(p + i) % pages, i + 1, 0, 0};
  }
  CollectLockedButtons();
  RebuildButtonGrid(1);
  return perButton;
}

int wmain() {
  std::wstring data = UseTempDataFolder(L"vn-store-bench-");
  g_DialogSeams.MessageBoxFn = [](HWND, int, const wchar_t*, const wchar_t*, UINT) { return IDOK; };
  g_App.Design.ViewMode[0].ButtonNumX = g_App.Design.ViewMode[1].ButtonNumX = 10;
  g_App.Design.ViewMode[0].ButtonNumY = g_App.Design.ViewMode[1].ButtonNumY = 10;
  g_App.Design.ViewMode[0].IconSizeGet = g_App.Design.ViewMode[1].IconSizeGet = 32;

  printf("store: 1000 buttons a page (10 child menus of 20 buttons), 100 history, 1024 hot keys,\n"
         "1000 event entries, 1200 mouse places, 16 edges, 2 circles, 10 chained launches a page\n\n");
  printf("%-6s %10s %12s %12s %12s %12s %12s\n", "pages", "add (us)", "del page", "move page", "del btn 0",
         "move btn", "copy btn");
  const int sizes[] = {25, 50, 100};
  for (int pages : sizes) {
    double add = BuildStore(pages);
    ItemStore& s = g_App.Store;
    const int rounds = 5;

    double t = Now();
    for (int i = 0; i < rounds; i++) {
      // Set before every call: if each DeletePage removes one page, 25 pages give 12, 12, 11, 11
      // and 10.
      s.CurrentPage = s.PageCount / 2;
      DeletePage();
    }
    double delPage = (Now() - t) / rounds;

    t = Now();
    for (int i = 0; i < rounds; i++) {
      // Pages 1 to 5 in turn are dragged toward the end, to PageCount - 1 - i.
      s.DragPage = 1 + i;
      MovePage(s.PageCount - 1 - i);
    }
    double movePage = (Now() - t) / rounds;

    t = Now();
    // GetItem runs each round, so each call deletes whatever button is at index 0 of page 2 by
    // then.
    for (int i = 0; i < rounds; i++) DeleteButton(GetItem(2, 0), 2, -1, 0);
    double delButton = (Now() - t) / rounds;

    t = Now();
    for (int i = 0; i < rounds; i++) {
      ItemPos pos{9, 99};
      // Both calls of a round, the refused one included, are in the per-round time.
      MoveOrCopyButton(3, 0, nullptr, 4, -1, nullptr, 2, &pos);  // into a full list: refused
      MoveOrCopyButton(3, 0, nullptr, 2, -1, nullptr, 2, &pos);  // 2 has room after the deletes
    }
    double moveButton = (Now() - t) / rounds;

    t = Now();
    for (int i = 0; i < rounds; i++) {
      ItemPos pos{9, 99};
      MoveOrCopyButton(5, 99, nullptr, 3, -1, nullptr, 3, &pos);  // a child-menu button
    }
    double copyButton = (Now() - t) / rounds;

    // The add time is converted from milliseconds to microseconds; the rest stay in milliseconds.
    printf("%-6d %10.2f %9.2f ms %9.2f ms %9.2f ms %9.2f ms %9.2f ms\n", pages, add * 1000.0, delPage, movePage,
           delButton, moveButton, copyButton);
  }

  // What a launch thread adds to its road: the button copied under the
  // store's lock (every text set), and the look for it again before
  // anything starts, where it was and, gone, through the whole store.
  ButtonInfo* b = GetItem(2, 5);
  // Seven texts get a long path so each copy pays for long strings; Name and OverlayIcon keep
  // their values.
  for (wchar_t** t : {&b->File, &b->Parameter, &b->Directory, &b->Tip, &b->RehookTrigger, &b->IconFile,
                      &b->TargetProgram}) {
    StoreFree(*t);
    *t = StoreDupString(L"C:\\Program Files\\Some Vendor\\Some Program\\program.exe");
  }
  const int copies = 20000;
  double t = Now();
  // An empty callback leaves only the copy's own cost; milliseconds times 1000 over copies gives
  // microseconds per call.
  for (int i = 0; i < copies; i++) RunOnButtonCopy(2, 5, b, b->Serial, [](ButtonInfo*, void*) {}, nullptr);
  double copy = (Now() - t) * 1000.0 / copies;
  int list = 2, index = 5;
  t = Now();
  for (int i = 0; i < copies; i++) {
    LockStore();
    // list and index start at 2 and 5, the button's known place, and are passed by address on
    // every call.
    FindStoredButton(b, b->Serial, &list, &index);
    UnlockStore();
  }
  double found = (Now() - t) * 1000.0 / copies;
  // A zeroed button with serial 0 stands for one no longer stored; only 100 searches, as the miss
  // walks the whole store.
  ButtonInfo gone{};
  t = Now();
  for (int i = 0; i < 100; i++) {
    LockStore();
    FindStoredButton(&gone, 0, &list, &index);
    UnlockStore();
  }
  double missing = (Now() - t) * 1000.0 / 100;
  printf("\nlaunch thread (%d pages): copy %.2f us, look again %.3f us, gone %.1f us\n", g_App.Store.PageCount, copy,
         found, missing);
  ClearItemStore();
  // Removes the temporary data folder UseTempDataFolder set up.
  RemoveTree(data);
  return 0;
}
