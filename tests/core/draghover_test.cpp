// What a drag held over a launcher button opens, and after how long: the
// planner of the drag-hover timers, by button kind, drag and open menus.
#include <gtest/gtest.h>
#include <windows.h>

#include "core/triggers.h"
#include "store/items.h"

namespace {

TEST(DragHoverTimers, TheButtonKindTheDragAndTheOpenMenuChooseTheDelays) {
  const UINT kHover = 0x100000, kChild = IT_CHILDMENU, kFolder = IT_FOLDER;
  const struct {
    const char* What;
    DragHoverInput In;
    DragHoverPlan Want;
  } cases[] = {
      {"empty cell", {0, 0, 0, 1, 0, 0, 0, 300, 400, 1500}, {0, 0, 0}},
      {"folder opening on hover", {kFolder | kHover, 0, 1, 1, 0, 1, 0, 300, 250, 1500}, {250, 0, 1}},
      {"folder, no option, files dragged", {kFolder, 0, 1, 1, 0, 1, 0, 300, 250, 1500}, {1500, 0, 2}},
      {"folder, nothing a menu takes", {kFolder, 0, 1, 1, 0, 0, 0, 300, 250, 1500}, {0, 0, 0}},
      {"child menu while another is open", {kChild, 0, 0, 1, 1, 1, 0, 300, 400, 1500}, {300, 0, 2}},
      {"the same, hover time unreadable", {kChild, 0, 0, 1, 1, 1, 0, 0, 400, 1500}, {400, 0, 3}},
      {"child menu, first drag over it", {kChild, 0, 0, 1, 0, 1, 0, 300, 400, 1500}, {1500, 0, 2}},
      {"child menu, no drag, hover option", {kChild | kHover, 0, 0, 0, 0, 0, 0, 300, 350, 1500}, {350, 0, 1}},
      {"child menu, no drag, no option", {kChild, 0, 0, 0, 0, 0, 0, 300, 350, 1500}, {0, 0, 0}},
      {"its own menu is open", {kChild, 1, 0, 1, 0, 1, 1, 300, 400, 1500}, {0, 0, 0}},
      {"a program under a hover menu", {1, 0, 0, 1, 1, 0, 1, 300, 400, 1500}, {0, 300, 0}},
      {"delays 0 take the defaults", {kFolder | kHover, 0, 1, 1, 0, 1, 0, 300, 0, 0}, {400, 0, 1}},
      {"drag delay default", {kFolder, 0, 1, 1, 0, 1, 0, 300, 0, 0}, {1500, 0, 2}},
      // A close just before the open is left out; an earlier one stays.
      {"close near the open", {kChild, 0, 0, 1, 1, 1, 1, 300, 400, 1500}, {300, 0, 2}},
      {"close well before the open", {kFolder, 0, 1, 1, 1, 1, 1, 300, 400, 1500}, {1500, 300, 2}},
  };
  for (const auto& c : cases) {
    DragHoverPlan p = PlanDragHoverTimers(c.In);
    EXPECT_EQ(c.Want.OpenMs, p.OpenMs) << c.What;
    EXPECT_EQ(c.Want.CloseMs, p.CloseMs) << c.What;
    EXPECT_EQ(c.Want.Mode, p.Mode) << c.What;
  }
}

}  // namespace
