// Painting of a level into a bitmap: item faces by state and the scroll
// buttons with their arrows, from skin images and in the classic look; the
// skin's text decorations on entry names; search-window rows.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "render/draw.h"
#include "render/skin.h"
#include "state.h"
#include "store/history.h"
#include "store/items.h"
#include "submenu/submenu.h"
#include "submenu/records.h"
#include "submenu/tree.h"

namespace {

// The fixture's bitmap is 100 by 120 pixels, and Paint hands PaintSubMenu the inclusive rectangle
// {0, 0, 99, 119}.
const int kW = 100, kH = 120;

// A solid image of one colour standing in for a skin slot's picture.
struct SolidSlot {
  // Dc stays null until Make runs. The destructor uses that to skip entries of a slot vector that
  // were never made.
  HDC Dc = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  // Make builds a memory DC holding a 32-bit DIB of w by h pixels and fills it with one colour. It
  // then points skin slot `slot` at that DC and bitmap, with image and source sizes both w by h.
  // The slot keeps these handles after this object frees them, so every test clears
  // g_App.Skin.Slots before its SolidSlots are destroyed.
  void Make(int slot, COLORREF color, int w, int h) {
    Dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    // The negative height makes the DIB top-down, so row 0 is the top row.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
    void* bits = nullptr;
    Bitmap = CreateDIBSection(Dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    Old = SelectObject(Dc, Bitmap);
    RECT r = {0, 0, w, h};
    HBRUSH b = CreateSolidBrush(color);
    FillRect(Dc, &r, b);
    DeleteObject(b);
    SkinSlot& s = g_App.Skin.Slots[slot];
    s.Dc = Dc;
    s.Bitmap = Bitmap;
    s.ImageWidth = s.SourceWidth = w;
    s.ImageHeight = s.SourceHeight = h;
  }
  // The old object goes back into the DC before DeleteObject, because GDI will not delete a bitmap
  // that is still selected into a DC.
  ~SolidSlot() {
    if (!Dc) return;
    SelectObject(Dc, Old);
    DeleteObject(Bitmap);
    DeleteDC(Dc);
  }
};

// Every test starts in the classic look with a 100 by 120 DIB selected into dc_ and m_ set up as a
// scrolling level of one column. In that level item 0 is plain, item 1 is current and item 2 is
// selected.
class SubMenuPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClassicLook();
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB};
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    // One column of three items between an up and a down button.
    for (int i = 0; i < 3; ++i) {
      SmItem it = {};
      it.ImageIndex = -1;
      // The items start at y = 24, 44 and 64 and end at 43, 63 and 83. This leaves room for the up
      // button at 4..19 and the down button at 90..105.
      it.Rect = RECT{4, 24 + 20 * i, 90, 24 + 20 * i + 19};
      items_.push_back(it);
    }
    // ptrs_ is filled only after items_ is complete. A push_back into items_ could reallocate it
    // and leave earlier pointers dangling.
    for (auto& it : items_) ptrs_.push_back(&it);
    m_.Items = ptrs_.data();
    m_.ItemCount = 3;
    m_.Rows = 3;
    m_.Columns = 1;
    m_.Dpi = 96;
    // Hover = 1 makes item 1 current. Selection points at selected_ (2), so item 2 is selected but
    // not current.
    m_.Hover = 1;
    m_.Selection = &selected_;
    m_.SelectionCount = 1;
    // The up button's state is 0 and the down button's is 2. The tests expect the normal face for
    // 0 and the pressed face for 2, and elsewhere they use 1 for hover and -1 for disabled.
    m_.State = SMS_VSCROLL;
    m_.Scroll[0] = RECT{4, 4, 90, 19};
    m_.Scroll[1] = RECT{4, 90, 90, 105};
    m_.ScrollState[0] = 0;
    m_.ScrollState[1] = 2;
  }
  void TearDown() override {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    // The slots are cleared here because SolidSlot frees its DC without unhooking the slot, and
    // stale handles would otherwise reach the next test.
    for (auto& s : g_App.Skin.Slots) s.Dc = nullptr, s.Bitmap = nullptr;
    SetClassicLook();
  }
  void Paint() { PaintSubMenu(dc_, &m_, RECT{0, 0, kW - 1, kH - 1}); }
  COLORREF At(int x, int y) { return GetPixel(dc_, x, y); }
  // Centre is an integer midpoint. For item 0, {4, 24, 90, 43}, it gives (47, 33).
  POINT Centre(RECT r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::vector<SmItem> items_;
  std::vector<SmItem*> ptrs_;
  int selected_ = 2;
  OpenMenu m_ = {};
};

// Every colour is distinct, so a sampled pixel tells which image drew it.
const COLORREF kNormal = RGB(200, 0, 0), kCurrent = RGB(0, 200, 0), kMulti = RGB(0, 0, 200);
const COLORREF kButton[4] = {RGB(10, 10, 10), RGB(20, 20, 20), RGB(30, 30, 30), RGB(40, 40, 40)};
const COLORREF kArrowNormal = RGB(50, 150, 50), kArrowDown = RGB(150, 50, 150);

TEST_F(SubMenuPaint, SkinImagesDrawFacesByStateAndScrollButtons) {
  const struct {
    const char* What;
    bool MultiImage;   // the skin has a multi-selection image
    bool DownArrows;   // ... and arrow images of the pressed state
    COLORREF Third;    // the selected, not current item
    COLORREF DownArrow;
  } cases[] = {
      {"all images", true, true, kMulti, kArrowDown},
      {"no multi-selection image: the normal face", false, true, kNormal, kArrowDown},
      {"no pressed arrow: the normal arrow", true, false, kMulti, kArrowNormal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts from the classic look and then switches to clipping mode with a magenta
    // clip colour. None of the solid colours equals magenta, so no image pixel is clipped away.
    SetClassicLook();
    g_App.Skin.TransparencyMode = SKINMODE_CLIPPING;
    g_App.Skin.ClipColor = RGB(255, 0, 255);
    g_App.Skin.BackColor = RGB(250, 250, 250);
    // The vector is built at full size and never grows, so no SolidSlot is copied. Entries that
    // are never made own nothing.
    std::vector<SolidSlot> slots(20);
    slots[0].Make(33, kNormal, 8, 8);
    slots[1].Make(34, kCurrent, 8, 8);
    if (c.MultiImage) slots[2].Make(35, kMulti, 8, 8);
    // Slots 36 to 39 get kButton[0] to kButton[3]. The checks below read these as the normal,
    // hover, pressed and disabled faces.
    for (int s = 0; s < 4; ++s) slots[3 + s].Make(36 + s, kButton[s], 8, 8);
    slots[7].Make(40, kArrowNormal, 6, 4);          // up, normal
    slots[8].Make(44, kArrowNormal, 6, 4);          // down, normal
    if (c.DownArrows) slots[9].Make(46, kArrowDown, 6, 4);  // down, pressed

    Paint();
    POINT p0 = Centre(items_[0].Rect), p1 = Centre(items_[1].Rect), p2 = Centre(items_[2].Rect);
    EXPECT_EQ(kNormal, At(p0.x, p0.y));
    EXPECT_EQ(kCurrent, At(p1.x, p1.y));
    EXPECT_EQ(c.Third, At(p2.x, p2.y));
    // Button faces by state: normal above, pressed below; arrows centred.
    EXPECT_EQ(kButton[0], At(m_.Scroll[0].left, m_.Scroll[0].top));
    // ScrollState[1] is 2, so the down button shows kButton[2].
    EXPECT_EQ(kButton[2], At(m_.Scroll[1].left, m_.Scroll[1].top));
    POINT up = Centre(m_.Scroll[0]), down = Centre(m_.Scroll[1]);
    EXPECT_EQ(kArrowNormal, At(up.x, up.y));
    EXPECT_EQ(c.DownArrow, At(down.x, down.y));
    // A disabled button takes its own image.
    m_.ScrollState[0] = -1;
    Paint();
    EXPECT_EQ(kButton[3], At(m_.Scroll[0].left, m_.Scroll[0].top));
    m_.ScrollState[0] = 0;
    // The slots are unhooked before `slots` goes out of scope at the end of the iteration and
    // frees their DCs.
    for (auto& s : g_App.Skin.Slots) s.Dc = nullptr, s.Bitmap = nullptr;
  }
}

TEST_F(SubMenuPaint, ClassicLookFillsFacesAndFramesTheSelection) {
  Paint();
  COLORREF menu = GetSysColor(COLOR_MENU), dark = GetSysColor(COLOR_3DDKSHADOW);
  POINT p0 = Centre(items_[0].Rect), p1 = Centre(items_[1].Rect), p2 = Centre(items_[2].Rect);
  EXPECT_EQ(menu, At(p0.x, p0.y));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), At(p1.x, p1.y));
  // The selected item: the menu colour inside a dark frame from one pixel
  // below its top to one above its bottom, over its full width.
  RECT r = items_[2].Rect;
  EXPECT_EQ(menu, At(p2.x, p2.y));
  EXPECT_EQ(dark, At(r.left, p2.y));
  EXPECT_EQ(dark, At(r.right, p2.y));
  EXPECT_EQ(dark, At(p2.x, r.top + 1));
  EXPECT_EQ(dark, At(p2.x, r.bottom - 1));
  EXPECT_EQ(menu, At(p2.x, r.top));
  // An unselected item has no frame.
  EXPECT_EQ(menu, At(items_[0].Rect.left, p0.y));
  // The pressed button is outlined dark; the normal one is not.
  EXPECT_EQ(dark, At(m_.Scroll[1].left, m_.Scroll[1].top));
  EXPECT_EQ(menu, At(m_.Scroll[0].left, m_.Scroll[0].top));
}

// A button drawn alone changes its own rectangle only, in its state now.
TEST_F(SubMenuPaint, AScrollButtonRedrawnAloneTouchesNothingElse) {
  // The whole bitmap is painted with kMarker first, so any pixel still holding kMarker afterwards
  // was not touched by the lone redraw.
  const COLORREF kMarker = RGB(255, 0, 255);
  for (int skinned = 0; skinned < 2; ++skinned) {
    SCOPED_TRACE(skinned ? "skin images" : "classic");
    std::vector<SolidSlot> slots(4);
    if (skinned) {
      g_App.Skin.TransparencyMode = SKINMODE_CLIPPING;
      g_App.Skin.ClipColor = RGB(1, 2, 3);
      for (int st = 0; st < 4; ++st) slots[st].Make(36 + st, kButton[st], 8, 8);
    }
    RECT all = {0, 0, kW, kH};
    HBRUSH b = CreateSolidBrush(kMarker);
    FillRect(dc_, &all, b);
    DeleteObject(b);
    // State 1 is drawn here. It is set back to 2 at the end so the second pass starts from the
    // fixture's state.
    m_.ScrollState[1] = 1;
    DrawSmScrollButtons(dc_, &m_, 1, 1);
    RECT r = m_.Scroll[1];
    EXPECT_NE(kMarker, At(r.left, r.top));
    EXPECT_NE(kMarker, At(r.right, r.bottom));
    if (skinned) EXPECT_EQ(kButton[1], At(r.left, r.top));
    else EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), At(r.left, r.top));  // the hover outline
    // The pixels just outside the rectangle, one above its top and one past its right, must keep
    // the marker.
    EXPECT_EQ(kMarker, At(r.left, r.top - 1));
    EXPECT_EQ(kMarker, At(r.right + 1, r.bottom));
    EXPECT_EQ(kMarker, At(m_.Scroll[0].left, m_.Scroll[0].top));
    EXPECT_EQ(kMarker, At(Centre(items_[2].Rect).x, Centre(items_[2].Rect).y));
    m_.ScrollState[1] = 2;
    for (auto& s : g_App.Skin.Slots) s.Dc = nullptr, s.Bitmap = nullptr;
    SetClassicLook();
  }
}

// --- text decorations --------------------------------------------------------

const COLORREF kFace = RGB(200, 0, 0), kText = RGB(255, 255, 255), kShadow = RGB(0, 0, 255);

// The boxes of the text pixels and of the shadow (blue-dominated) pixels.
struct InkBoxes {
  // Both boxes start inverted, with a huge left and top and a right and bottom of -1. The first
  // Grow therefore snaps a box to that pixel, and a box that stays inverted means no such pixel
  // was found.
  RECT Text = {10000, 10000, -1, -1}, Shadow = {10000, 10000, -1, -1};
  // Blended counts pixels whose red and blue are both in the range 31..224, which is a mix of the
  // red face and the blue shadow.
  int TextCount = 0, ShadowCount = 0, Blended = 0;
};

// Grow widens the box inclusively to take in (x, y).
void Grow(RECT* r, int x, int y) {
  r->left = std::min<LONG>(r->left, x), r->top = std::min<LONG>(r->top, y);
  r->right = std::max<LONG>(r->right, x), r->bottom = std::max<LONG>(r->bottom, y);
}

class SubMenuItemDrawing : public ::testing::Test {
 protected:
  static const int kW2 = 240, kH2 = 60;
  void SetUp() override {
    SetClassicLook();
    g_App.Skin.TransparencyMode = SKINMODE_CLIPPING;
    g_App.Skin.ClipColor = RGB(255, 0, 255);
    // Both face slots, 33 and 34, are red. Whichever face the item takes, any pixel that is
    // neither text nor shadow stays kFace.
    face_.Make(33, kFace, 8, 8);
    face2_.Make(34, kFace, 8, 8);
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kW2, -kH2, 1, 32, BI_RGB};
    // bits_ points at the DIB's memory. Because the DIB is top-down, pixel (x, y) sits at bits_[y
    // * kW2 + x] as 0x00RRGGBB.
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, (void**)&bits_, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    item_.ImageIndex = -1;
    // Four wide capitals give a solid block of text pixels to measure.
    item_.Name = const_cast<wchar_t*>(L"HHHH");
    item_.Rect = RECT{0, 0, kW2 - 1, kH2 - 1};
  }
  void TearDown() override {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    if (font_.Font) DeleteObject(font_.Font);
    for (auto& s : g_App.Skin.Slots) s.Dc = nullptr, s.Bitmap = nullptr;
    // Draw writes designs into the global g_App.SkinText. Resetting them keeps a shadow design
    // from leaking into later tests.
    for (auto& d : g_App.SkinText.TextColors) d = DesignColors{};
    SetClassicLook();
  }
  // The font is bold Tahoma with a character height of `pixels` at non-antialiased quality, so its
  // edges are hard unless the entry's flag asks for smoothing.
  void MakeFont(int pixels, UINT flag) {
    if (font_.Font) DeleteObject(font_.Font);
    font_ = FontEntry{};
    font_.Flag = flag;
    font_.Font = CreateFontW(-pixels, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0,
                             L"Tahoma");
  }
  // The design goes into the normal search slot or the normal item slot, depending on SMD_SEARCH.
  // The item is drawn with SMD_FULL, and GdiFlush makes GDI's batched drawing land in the DIB
  // before bits_ is read directly.
  InkBoxes Draw(const DesignColors& d, int dpi, UINT flags = 0) {
    g_App.SkinText.TextColors[(flags & SMD_SEARCH) ? SKT_SEARCH_NORMAL : SKT_ITEM_NORMAL] = d;
    RECT c = {0, 0, kW2 - 1, kH2 - 1};
    DrawSmItem(dc_, &item_, &font_, 16, nullptr, dpi, flags | SMD_FULL, nullptr, &c);
    GdiFlush();
    InkBoxes b;
    for (int y = 0; y < kH2; ++y)
      for (int x = 0; x < kW2; ++x) {
        DWORD p = bits_[y * kW2 + x];
        // Near-white pixels count as text. Pixels whose blue beats green by more than 40 count as
        // shadow. The red face, (200, 0, 0), falls in neither group.
        int r = (p >> 16) & 255, g = (p >> 8) & 255, bl = p & 255;
        if (r > 230 && g > 230 && bl > 230) Grow(&b.Text, x, y), b.TextCount++;
        else if (bl > g + 40) Grow(&b.Shadow, x, y), b.ShadowCount++;
        // An opaque shadow, (0, 0, 255), over the face never counts as blended. A half-alpha
        // shadow gives about (100, 0, 128), so r and b are both inside the range and it does
        // count.
        if (bl > 30 && bl < 225 && r > 30 && r < 225) b.Blended++;
      }
    return b;
  }
  static DesignColors Design(UINT flag, int alpha, int width) {
    DesignColors d = {};
    d.Flag = flag;
    d.TextClr1 = kText;
    d.TextClr2 = kShadow;
    d.ShadowAlpha = alpha;
    d.ShadowWidth = width;
    return d;
  }

  SolidSlot face_, face2_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  DWORD* bits_ = nullptr;
  FontEntry font_ = {};
  SmItem item_ = {};
};

TEST_F(SubMenuItemDrawing, ShadowsSitBesideTheNameByTheDesignAtTheMenusDpi) {
  const struct {
    const char* What;
    UINT Flag;
    int Alpha, Width, Dpi;
    // A width of 2 at 96 DPI gives an offset of 2. At 192 DPI it scales to 2 × 192 / 96 = 4, and
    // at 144 DPI to 3. EXPECT_NEAR allows one pixel either way.
    int Dx;  // shadow box edge minus text box edge, right/bottom (upper: left/top)
    bool Blends;  // the shadow is mixed with the face
  } cases[] = {
      {"lower, opaque (GDI)", DCF_SHADOW_LOWER, 255, 2, 96, 2, false},
      {"upper, opaque (GDI)", DCF_SHADOW_UPPER, 255, 2, 96, -2, false},
      {"lower at 192 DPI scales with the menu", DCF_SHADOW_LOWER, 255, 2, 192, 4, false},
      {"lower, half alpha (GDI+)", DCF_SHADOW_LOWER, 128, 2, 96, 2, true},
      {"upper, half alpha at 144 DPI", DCF_SHADOW_UPPER, 128, 2, 144, -3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    MakeFont(24, 0);
    InkBoxes b = Draw(Design(c.Flag, c.Alpha, c.Width), c.Dpi);
    // These guards stop the test before it compares the edges of boxes that are still inverted
    // because they are empty.
    ASSERT_GT(b.TextCount, 50);
    ASSERT_GT(b.ShadowCount, 10);
    if (c.Blends) EXPECT_GT(b.Blended, 10);
    else EXPECT_EQ(0, b.Blended);
    // A lower shadow is measured at the right and bottom edges. An upper shadow is measured at the
    // left and top, where the offset is negative.
    if (c.Dx > 0) {
      EXPECT_NEAR(c.Dx, b.Shadow.right - b.Text.right, 1);
      EXPECT_NEAR(c.Dx, b.Shadow.bottom - b.Text.bottom, 1);
    } else {
      EXPECT_NEAR(c.Dx, b.Shadow.left - b.Text.left, 1);
      EXPECT_NEAR(c.Dx, b.Shadow.top - b.Text.top, 1);
    }
  }
}

TEST_F(SubMenuItemDrawing, OutlineSurroundsTheNameAndPlainTextHasNone) {
  MakeFont(24, 0);
  // With a design flag of 0 no pixel may be blue-dominated, even though TextClr2 is blue.
  InkBoxes plain = Draw(Design(0, 255, 2), 96);
  EXPECT_GT(plain.TextCount, 50);
  EXPECT_EQ(0, plain.ShadowCount);

  // An outline must reach past the text on all four sides, unlike a shadow, which moves to one
  // corner.
  InkBoxes outline = Draw(Design(DCF_OUTLINE, 255, 2), 96);
  ASSERT_GT(outline.TextCount, 20);
  ASSERT_GT(outline.ShadowCount, 50);
  EXPECT_LT(outline.Shadow.left, outline.Text.left);
  EXPECT_LT(outline.Shadow.top, outline.Text.top);
  EXPECT_GT(outline.Shadow.right, outline.Text.right);
  EXPECT_GT(outline.Shadow.bottom, outline.Text.bottom);
}

TEST_F(SubMenuItemDrawing, AntiAliasedFontDrawsSmoothEdges) {
  // Edge pixels between the face and the text colour: none from the
  // hard-edged font, many once the entry asks for smoothing.
  int edges[2] = {0, 0};
  for (int smooth = 0; smooth < 2; ++smooth) {
    MakeFont(24, smooth ? (UINT)FEF_ANTIALIAS : 0u);
    InkBoxes b = Draw(Design(0, 255, 1), 96);
    EXPECT_GT(b.TextCount, 20);
    // The text is white (green 255) and the face has green 0. A green value from 41 to 214 can
    // only come from a smoothed edge between them.
    for (int i = 0; i < kW2 * kH2; ++i) {
      int g = (bits_[i] >> 8) & 255;
      if (g > 40 && g < 215) edges[smooth]++;
    }
  }
  EXPECT_EQ(0, edges[0]);
  EXPECT_GT(edges[1], 20);
}

// --- search-window rows -----------------------------------------------------------

TEST_F(SubMenuItemDrawing, SearchRowsTakeTheirOwnFacesAndDesigns) {
  // Slots 61 and 62 hold the faces the test expects for search rows, green for a normal row and
  // dark blue for the current one.
  const COLORREF kSearchFace = RGB(0, 120, 0), kSearchCurrent = RGB(0, 0, 120);
  SolidSlot search[2];
  search[0].Make(61, kSearchFace, 8, 8);
  search[1].Make(62, kSearchCurrent, 8, 8);
  MakeFont(24, 0);
  // The sub-menu designs would draw a blue shadow; the search one has none.
  g_App.SkinText.TextColors[SKT_ITEM_NORMAL] = Design(DCF_SHADOW_LOWER, 255, 2);
  g_App.SkinText.TextColors[SKT_SEARCH_SELECTED] = Design(DCF_SHADOW_LOWER, 255, 2);
  DesignColors searchNormal = Design(0, 255, 2);
  searchNormal.TextClr1 = RGB(255, 255, 0);
  InkBoxes row = Draw(searchNormal, 96, SMD_SEARCH | SMD_NO_ARROW);
  EXPECT_EQ(kSearchFace, GetPixel(dc_, 1, 1));
  EXPECT_EQ(0, row.ShadowCount);
  int yellow = 0;
  // The top byte is masked off and only exact yellow is counted, which is the normal search
  // design's text colour.
  for (int i = 0; i < kW2 * kH2; ++i) yellow += (bits_[i] & 0xFFFFFF) == 0xFFFF00;
  EXPECT_GT(yellow, 50);
  // The current row: its own face and the selected search design.
  RECT c = {0, 0, kW2 - 1, kH2 - 1};
  DrawSmItem(dc_, &item_, &font_, 16, nullptr, 96, SMD_SEARCH | SMD_FULL | SMD_CURRENT, nullptr, &c);
  EXPECT_EQ(kSearchCurrent, GetPixel(dc_, 1, 1));
  // A sub-menu item in the same place keeps the sub-menu face.
  DrawSmItem(dc_, &item_, &font_, 16, nullptr, 96, SMD_FULL, nullptr, &c);
  EXPECT_EQ(kFace, GetPixel(dc_, 1, 1));
}

TEST_F(SubMenuItemDrawing, ClassicSearchRowsUseSystemColoursAndTheWholeBackground) {
  // Without skin images the drawing falls back to the classic look that this test checks.
  for (auto& s : g_App.Skin.Slots) s.Dc = nullptr, s.Bitmap = nullptr;
  SetClassicLook();
  // Left over from a skin: the classic look must not show it.
  g_App.SkinText.TextColors[SKT_SEARCH_SELECTED] = Design(DCF_SHADOW_LOWER, 255, 2);
  MakeFont(24, 0);
  RECT c = {0, 0, kW2 - 1, kH2 - 1};
  DrawSubMenuBackground(dc_, c, 96, SMD_SEARCH);
  // No frame around the classic search background; the sub-menu has one.
  EXPECT_EQ(GetSysColor(COLOR_MENU), GetPixel(dc_, 0, 0));
  DrawSubMenuBackground(dc_, c, 96, 0);
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), GetPixel(dc_, 0, 0));
  DrawSmItem(dc_, &item_, &font_, 16, nullptr, 96, SMD_SEARCH | SMD_FULL | SMD_CURRENT, nullptr, &c);
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), GetPixel(dc_, 1, 1));
  COLORREF want = GetSysColor(COLOR_HIGHLIGHTTEXT);
  // Every pixel must be either highlight text or highlight background. A leftover shadow design
  // would add pixels of other colours.
  int text = 0, other = 0;
  for (int y = 0; y < kH2; ++y)
    for (int x = 0; x < kW2; ++x) {
      COLORREF p = GetPixel(dc_, x, y);
      if (p == want) text++;
      else if (p != GetSysColor(COLOR_HIGHLIGHT)) other++;
    }
  EXPECT_GT(text, 50);
  EXPECT_EQ(0, other);
}

// A history button that shows its newest entry draws that entry's icon, and
// its own while the history is empty.
TEST_F(SubMenuItemDrawing, NewestHistoryEntryLendsItsIcon) {
  // solidIcon makes a 16 by 16 icon of one colour. Its mask is all black, so the whole icon is
  // opaque. CreateIconIndirect copies both bitmaps, so they are deleted once the icon exists.
  auto solidIcon = [](COLORREF c) {
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen, 16, 16), mask = CreateBitmap(16, 16, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, colour);
    RECT r = {0, 0, 16, 16};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    SelectObject(dc, mask);
    PatBlt(dc, 0, 0, 16, 16, BLACKNESS);  // all opaque
    SelectObject(dc, old);
    DeleteObject(b);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    ICONINFO ii = {TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&ii);
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
  };
  const COLORREF kOwn = RGB(0, 0, 250), kNewest = RGB(0, 250, 0);
  HICON own = solidIcon(kOwn), newest = solidIcon(kNewest);
  ButtonInfo history = {}, entry = {};
  // ITEM_SHOW_NEWEST is the option under test. It is removed at the end to show the button's own
  // icon coming back.
  history.Type = IT_HISTORY | ITEM_SHOW_NEWEST;
  history.Icon[0] = history.Icon[1] = own;
  entry.Icon[1] = newest;
  ButtonInfo* table[2] = {&history, &entry};
  ButtonInfo** tables[1] = {table};
  PageInfo page = {};
  page.Count = 2;
  HistoryEntry entries[2] = {{MakeItemRef(0, 1), 0}, {0, 0}};
  // The store is saved and restored at the end because it is pointed at the stack-local page,
  // tables and history array, which would dangle after the test.
  ItemStore saved = g_App.Store;
  g_App.Store.Pages = &page;
  g_App.Store.PageCount = 1;
  g_App.Store.PageButtons = tables;
  // entries[0] is set per case. Its Ref is MakeItemRef(0, 1) for a history with a newest entry and
  // 0 for an empty one.
  g_App.Store.Refs.History = entries;
  g_App.Store.Refs.MaxMemories = 2;
  SmItem it = {};
  it.Button = &history;
  it.Icon = own;
  it.ImageIndex = -1;
  it.Rect = RECT{0, 0, kW2 - 1, kH2 - 1};
  MakeFont(12, 0);
  RECT c = {0, 0, kW2 - 1, kH2 - 1};
  // The icon's middle: margin left, centred vertically.
  int x = g_App.Skin.ItemMargin.left + 8, y = kH2 / 2;
  const struct {
    const char* What;
    int Newest;
    COLORREF Want;
  } cases[] = {{"newest entry", MakeItemRef(0, 1), kNewest}, {"empty history", 0, kOwn}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.What);
    entries[0].Ref = k.Newest;
    DrawSmItem(dc_, &it, &font_, 16, nullptr, 96, SMD_FULL, nullptr, &c);
    EXPECT_EQ(k.Want, GetPixel(dc_, x, y));
  }
  // Without the newest-entry option the button keeps its own icon.
  entries[0].Ref = MakeItemRef(0, 1);
  history.Type = IT_HISTORY;
  DrawSmItem(dc_, &it, &font_, 16, nullptr, 96, SMD_FULL, nullptr, &c);
  EXPECT_EQ(kOwn, GetPixel(dc_, x, y));
  g_App.Store = saved;
  DestroyIcon(own);
  DestroyIcon(newest);
}

}  // namespace
