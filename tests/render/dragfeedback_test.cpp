// The insertion mark of a drag: its size and place before a tab or cell,
// and the pixels under it, which come back exactly when it moves or goes.
#include <gtest/gtest.h>

#include "render/dragfeedback.h"
#include "state.h"
#include "support/canvas.h"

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
    g_App = *saved_;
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

}  // namespace
