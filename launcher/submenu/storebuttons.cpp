// Open levels and the item store. Levels of child menus and of the history
// show the store's buttons: before the store frees a button or its texts,
// every such level lets go of its buttons (its rows are blank for the
// moment, a build of it is dropped) and is built again once the change is
// over; levels follow child menus that were renumbered.
#include "core/hookbind.h"
#include "state.h"
#include "store/outlets.h"
#include "submenu/drag.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"

static int ShowsButtons(const OpenMenu* m) { return (m->Kind >= 1 && m->Kind <= 10000) || m->Kind == SMK_HISTORY; }

static void ReleaseStoreButtons() {
  for (int i = 0; i < g_SmTree.Count; ++i) {
    OpenMenu* m = g_SmTree.Stack[i];
    if (!ShowsButtons(m)) continue;
    SmHeap* heap = OwnersOf(m)->Heap;
    for (int k = 0; m->Items && k < m->ItemCount; ++k)
      if (m->Items[k]->Button) DetachSmButton(heap, m->Items[k]);
    // A build running, or finished and not yet taken, holds buttons too:
    // a new number drops it. The rebuild starts when the window's thread
    // is back at its messages, after the change.
    InterlockedIncrement(&m->BuildNumber);
    if (!InterlockedExchange(&m->RebuildQueued, 1) && m->Window)
      PostMessageW(m->Window, WMA_WORKERDONE, (WPARAM)m, 0);
  }
  ForgetSmDragButtons();
}

static void FollowRenumberedChildMenus(const int* map, int oldCount) {
  for (int i = 0; i < g_SmTree.Count; ++i) {
    OpenMenu* m = g_SmTree.Stack[i];
    int n = m->Kind - 1;
    if (m->Kind < 1 || m->Kind > 10000 || n >= oldCount || map[n] == n) continue;
    if (map[n] >= 0) {
      m->Kind = map[n] + 1;
      continue;
    }
    // Its child menu is gone: it shows nothing until it closes.
    m->Kind = SMK_NONE;
    PostCloseSubMenus(i);
  }
}

void BindSubMenuStoreOutlets() {
  g_StoreOutlets.ReleaseSubMenuButtons = ReleaseStoreButtons;
  g_StoreOutlets.SubMenusRenumbered = FollowRenumberedChildMenus;
}
