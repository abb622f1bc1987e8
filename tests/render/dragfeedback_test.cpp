// The insertion mark of a drag: its size and place before a tab or cell,
// the pixels under it, which come back exactly when it moves or goes, and
// on a real window the tab or cell the mark stands for at the drop.
#include <gtest/gtest.h>

#include "render/dragfeedback.h"
#include "render/paint.h"
#include "render/skin_scene.h"
#include "state.h"
#include "support/canvas.h"
#include "support/settings_env.h"

namespace {

TEST(InsertMark, ThicknessGapAndPlaceFollowTheDpiAndPitch) {
  struct Row {
    int Dpi, Pitch;
    int Thickness, Gap;
  } rows[] = {
      {72, 10, 4, 4}, {96, 0, 4, 0}, {96, 2, 4, 2}, {96, 4, 4, 4}, {96, 30, 4, 4},
      {120, 30, 5, 5}, {144, 3, 6, 3}, {192, 30, 8, 8}, {96, -5, 4, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.Thickness, InsertMarkThickness(r.Dpi)) << r.Dpi;
    EXPECT_EQ(r.Gap, InsertGap(r.Pitch, r.Dpi)) << r.Dpi << " pitch " << r.Pitch;
  }
  RECT cell = {100, 50, 158, 108};
  RECT before = InsertMarkRect(cell, 2, 4, 0);
  EXPECT_EQ((RECT{98, 50, 102, 108}).left, before.left);
  EXPECT_EQ(102, before.right);
  EXPECT_EQ(50, before.top);
  EXPECT_EQ(108, before.bottom);
  RECT above = InsertMarkRect(cell, 4, 4, 1);
  EXPECT_EQ(100, above.left);
  EXPECT_EQ(158, above.right);
  EXPECT_EQ(46, above.top);
  EXPECT_EQ(50, above.bottom);
  // A pitch of 0: the mark sits on the cell's own edge.
  EXPECT_EQ(100, InsertMarkRect(cell, 0, 4, 0).left);
}

BOOL WINAPI NoPush(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD) { return TRUE; }

class MarkPixels : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = new AppState(g_App);
    g_App.MainWnd = nullptr;
    g_App.Api.UpdateLayeredWindow = NoPush;  // layered: the mark goes into the back buffer
    g_App.Skin.TransparencyMode = 0;
    back_ = new Canvas(40, 20, RGB(0, 0, 0));
    for (int i = 0; i < back_->Width * back_->Height; ++i) back_->Bits[i] = 0x00102030u + (DWORD)i * 0x010203u;
    original_.assign(back_->Bits, back_->Bits + back_->Width * back_->Height);
    g_App.Render.Back = ImageCache{};
    g_App.Render.Back.Dc = back_->Dc;
    g_App.Render.Back.Width = back_->Width;
    g_App.Render.Back.Height = back_->Height;
  }
  void TearDown() override {
    DrawInsertMark(DIM_FREE, nullptr, 0);
    delete back_;
    RestoreAppState(*saved_);
    delete saved_;
  }
  // Pixels that differ from the picture before any mark, and whether all
  // of them lie inside r.
  int Changed(const RECT* inside, int* outside) {
    GdiFlush();
    int n = 0;
    *outside = 0;
    for (int y = 0; y < back_->Height; ++y)
      for (int x = 0; x < back_->Width; ++x) {
        int i = y * back_->Width + x;
        if ((back_->Bits[i] & 0xFFFFFF) == (original_[i] & 0xFFFFFF)) continue;
        ++n;
        POINT p = {x, y};
        if (!inside || !PtInRect(inside, p)) ++*outside;
      }
    return n;
  }
  AppState* saved_ = nullptr;
  Canvas* back_ = nullptr;
  std::vector<DWORD> original_;
};

TEST_F(MarkPixels, AMarkInvertsOnlyItsStripAndEveryMoveGivesThePixelsBack) {
  RECT first = {10, 0, 14, 20}, second = {20, 0, 24, 20};
  int outside = 0;
  DrawInsertMark(DIM_SHOW, &first, 0);
  EXPECT_EQ(4 * 20, Changed(&first, &outside));
  EXPECT_EQ(0, outside);
  DrawInsertMark(DIM_SHOW, &second, 0);
  EXPECT_EQ(4 * 20, Changed(&second, &outside));
  EXPECT_EQ(0, outside) << "the first strip is back as it was";
  DrawInsertMark(0, nullptr, 0);
  EXPECT_EQ(0, Changed(nullptr, &outside));
  // A taller and wider mark than the first still comes off cleanly.
  RECT wide = {2, 0, 9, 20}, small = {30, 5, 32, 10};
  DrawInsertMark(DIM_SHOW, &small, 0);
  DrawInsertMark(DIM_SHOW, &wide, 0);
  EXPECT_EQ(7 * 20, Changed(&wide, &outside));
  EXPECT_EQ(0, outside);
  DrawInsertMark(0, nullptr, 0);
  EXPECT_EQ(0, Changed(nullptr, &outside));
  // Shown again after hiding, freed at the end: nothing stays behind.
  DrawInsertMark(DIM_SHOW, &first, 0);
  DrawInsertMark(DIM_FREE, nullptr, 0);
  EXPECT_EQ(0, Changed(nullptr, &outside));
}

// The launcher window of two pages with a locked button in cell 5, shown
// at (kX, kY) and pushed for real.
class MarkOnTheWindow : public testing::Test {
 protected:
  static constexpr int kX = 60, kY = 70;
  void SetUp() override {
    RenderScene scene{2, 3, 5};
    ASSERT_TRUE(BuildRenderScene(scene));
    MoveWindow(g_App.MainWnd, kX, kY, g_App.Layout.Width, g_App.Layout.Height, FALSE);
    ShowWindow(g_App.MainWnd, SW_SHOWNA);
    RepaintMainWindow(RP_FRAME | RP_TABS | RP_BUTTONS | RP_PUSH);
  }
  void TearDown() override {
    ShowDragFeedback(DFK_CANCEL, DFT_BUTTON, 0);
    if (g_App.MainWnd) ShowWindow(g_App.MainWnd, SW_HIDE);
    FreeDrawingResources();
    FreeSlotBitmaps();
    g_App.Render = RenderState{};
  }
  static bool PointAt(const RECT& client) {
    return SetCursorPos(kX + (client.left + client.right) / 2, kY + (client.top + client.bottom) / 2) != FALSE;
  }
};

// The mark stands before the cell or tab under the cursor, never at a
// locked button; at the drop it gives back that cell or tab, wherever the
// cursor went since.
TEST_F(MarkOnTheWindow, TheMarkStandsBeforeTheTargetAndTheDropReadsItBack) {
  const int thickness = InsertMarkThickness(GetWindowDpi(g_App.MainWnd, nullptr));
  const RECT lastTab = g_App.Layout.TabRects[1];
  const RECT pastTabs = {lastTab.right + 4, lastTab.top, lastTab.right + 6, lastTab.bottom};
  struct Case {
    const char* What;
    int Target, Index;  // the cell or tab pointed at
    RECT Client;        // where the cursor goes
    int Want;           // read back at the drop, -1 no mark
  } cases[] = {
      {"the first cell", DFT_BUTTON, 0, g_App.Layout.CellRects[0], 0},
      {"a cell with a button", DFT_BUTTON, 2, g_App.Layout.CellRects[2], 2},
      {"an empty cell", DFT_BUTTON, 4, g_App.Layout.CellRects[4], 4},
      {"an empty cell further on", DFT_BUTTON, 7, g_App.Layout.CellRects[7], 7},
      {"a locked button", DFT_BUTTON, 5, g_App.Layout.CellRects[5], -1},
      {"the second tab", DFT_TAB, 1, lastTab, 1},
      {"right of the last tab", DFT_TAB, 2, pastTabs, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(PointAt(c.Client));
    ShowDragFeedback(DFK_MOVE, c.Target, 1);
    RECT mark = CurrentInsertMark();
    if (c.Want < 0) {
      EXPECT_TRUE(IsRectEmpty(&mark));
    } else if (c.Target == DFT_BUTTON) {
      const RECT& cell = g_App.Layout.CellRects[c.Index];
      EXPECT_EQ(cell.top, mark.top);
      EXPECT_EQ(cell.bottom + 1, mark.bottom) << "as tall as the cell";
      EXPECT_EQ(thickness, mark.right - mark.left);
      EXPECT_LE(mark.left, cell.left) << "at the cell's left edge";
      EXPECT_GT(mark.right, cell.left);
    } else {
      EXPECT_EQ(thickness, mark.right - mark.left);
    }
    // Let go far from the window: the mark, not the cursor, says where.
    ASSERT_TRUE(SetCursorPos(kX + g_App.Layout.Width + 50, kY + g_App.Layout.Height + 50));
    EXPECT_EQ(c.Want, ShowDragFeedback(DFK_DROP, c.Target, 1));
    RECT gone = CurrentInsertMark();
    EXPECT_TRUE(IsRectEmpty(&gone));
  }
}

}  // namespace
