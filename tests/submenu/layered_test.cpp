// Levels are layered windows whenever the system has layered windows, in
// the classic look and with skins alike; their first picture comes whole
// from the redraw posted when the items are adopted; redraw messages from
// elsewhere are not trusted.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/startup.h"
#include "core/hookbind.h"
#include "render/skin.h"
#include "submenu/level_fixture.h"
#include "submenu/commands.h"
#include "submenu/drag.h"
#include "submenu/options.h"
#include "submenu/records.h"

namespace {

using smtest::LevelTest;

DWORD Opaque(COLORREF c) { return 0xFF000000 | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
DWORD Opaque(int sysColor) { return Opaque(GetSysColor(sysColor)); }

// The 32-bit pixels of a level's back buffer (alpha in the top byte).
struct BackPixels {
  int Width = 0, Height = 0;
  std::vector<DWORD> Px;
  explicit BackPixels(const OpenMenu* m) {
    BITMAP bm = {};
    if (!m->BackBitmap || !GetObjectW(m->BackBitmap, sizeof bm, &bm)) return;
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB};
    std::vector<DWORD> px((size_t)bm.bmWidth * bm.bmHeight);
    GdiFlush();
    if (!GetDIBits(m->BackDc, m->BackBitmap, 0, bm.bmHeight, px.data(), &bi, DIB_RGB_COLORS)) return;
    Width = bm.bmWidth;
    Height = bm.bmHeight;
    Px.swap(px);
  }
  DWORD At(int x, int y) const { return Px[(size_t)y * Width + x]; }
  // Beside an entry's top right corner: no icon, text or arrow there.
  DWORD Corner(const OpenMenu* m, int i) const { return At(m->Items[i]->Rect.right - 1, m->Items[i]->Rect.top + 1); }
  bool Blank() const {
    for (DWORD p : Px)
      if (p) return false;
    return !Px.empty();
  }
};

LPARAM Middle(const OpenMenu* m, int i) {
  RECT r = m->Items[i]->Rect;
  return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class SubMenuLayered : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    api_ = g_App.Api;
    BindOptionalFunctions();
    SetClassicLook();
    MakeDir(L"inner");
    MakeFile(L"inner\\deep.txt");
    for (const wchar_t* f : {L"b.txt", L"c.txt", L"d.txt"}) MakeFile(f);
  }
  void TearDown() override {
    LevelTest::TearDown();
    SetClassicLook();
    g_App.Api = api_;
  }
  OptionalApi api_{};
};

// With layered windows every look (classic, a colour-key skin without
// images, which draws the classic pieces over its clipping colour) makes
// layered levels drawn into a back buffer of the window's size: the frame
// in the shadow colour, faces in the back colour (the menu colour, or the
// skin's sub-menu back colour), the entry under the
// mouse in the highlight colour, the cascade layered too, and nothing
// waiting to be painted. Without them the level is an ordinary window
// without a back buffer.
TEST_F(SubMenuLayered, EveryLookIsLayeredExactlyWhenTheSystemHasLayeredWindows) {
  ASSERT_NE(nullptr, g_App.Api.UpdateLayeredWindow);
  auto push = g_App.Api.UpdateLayeredWindow;
  const COLORREF kSkinBack = RGB(20, 120, 40);
  const struct {
    const char* Look;
    int Mode;
    bool Layered;
    COLORREF Back;
  } cases[] = {
      {"classic", SKINMODE_NONE, true, GetSysColor(COLOR_MENU)},
      {"colour key", SKINMODE_CLIPPING, true, kSkinBack},
      {"classic, no layered windows", SKINMODE_NONE, false, GetSysColor(COLOR_MENU)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Look);
    g_App.Api.UpdateLayeredWindow = c.Layered ? push : nullptr;
    g_App.Skin.TransparencyMode = c.Mode;
    g_App.Skin.BackColor = kSkinBack;
    OpenMenu* m = OpenFolder(dir_->Path, nullptr);
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(4, m->ItemCount);
    HWND w = m->Window;
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(c.Layered, (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED) != 0);
    if (!c.Layered) {
      EXPECT_EQ(nullptr, m->BackDc);
      ASSERT_TRUE(CloseSubMenus(0, 1));
      continue;
    }
    RECT pending;
    EXPECT_FALSE(GetUpdateRect(w, &pending, FALSE));
    RECT wr;
    GetWindowRect(w, &wr);
    BackPixels b(m);
    ASSERT_EQ(wr.right - wr.left, b.Width);
    ASSERT_EQ(wr.bottom - wr.top, b.Height);
    EXPECT_EQ(Opaque(COLOR_BTNSHADOW), b.At(0, 0));
    EXPECT_EQ(Opaque(c.Back), b.At(1, 1));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Opaque(c.Back), b.Corner(m, i)) << i;

    SendMessageW(w, WM_MOUSEMOVE, 0, Middle(m, 2));
    BackPixels hot(m);
    EXPECT_EQ(Opaque(COLOR_HIGHLIGHT), hot.Corner(m, 2));
    EXPECT_EQ(Opaque(c.Back), hot.Corner(m, 1));

    // "inner" sorts first and cascades.
    ASSERT_EQ(std::wstring(L"inner"), m->Items[0]->Name);
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, Middle(m, 0));
    SendMessageW(w, WM_LBUTTONUP, 0, Middle(m, 0));
    DWORD start = GetTickCount();
    while ((g_SmTree.Count < 2 || !g_SmTree.Stack[1]->Items || g_SmTree.Stack[1]->RedrawPending) &&
           GetTickCount() - start < 10000)
      Pump(10);
    ASSERT_EQ(2, g_SmTree.Count);
    OpenMenu* child = g_SmTree.Stack[1];
    EXPECT_TRUE(GetWindowLongW(child->Window, GWL_EXSTYLE) & WS_EX_LAYERED);
    BackPixels cb(child);
    ASSERT_FALSE(cb.Px.empty());
    EXPECT_EQ(Opaque(COLOR_BTNSHADOW), cb.At(0, 0));
    ASSERT_TRUE(CloseSubMenus(0, 1));
    Pump(20);
  }
}

// A pixel of a per-pixel alpha buffer: nearly opaque (254, or 255 where
// the system's GDI+ stores it so) and, taken back from its premultiplied
// form, c within rounding.
::testing::AssertionResult NearlyOpaque(COLORREF c, DWORD px) {
  int a = px >> 24;
  auto back = [&](int shift) { return a ? (int)(((px >> shift) & 0xFF) * 255 + a / 2) / a : 0; };
  int r = back(16), g = back(8), b = back(0);
  if (a >= 0xFE && abs(r - GetRValue(c)) <= 2 && abs(g - GetGValue(c)) <= 2 && abs(b - GetBValue(c)) <= 2)
    return ::testing::AssertionSuccess();
  char text[96];
  wsprintfA(text, "pixel %08lX, want alpha FE or FF and colour %06lX", (unsigned long)px, (unsigned long)c);
  return ::testing::AssertionFailure() << text;
}

// A per-pixel alpha skin without sub-menu pieces falls back to the classic
// pieces; filled by GDI they would have alpha 0 and the level would show
// nothing where its background, frame and faces are.
TEST_F(SubMenuLayered, AnAlphaSkinWithoutPiecesShowsItsClassicPiecesNearlyOpaque) {
  g_App.Skin.TransparencyMode = SKINMODE_ALPHA;
  const COLORREF kBack = RGB(20, 120, 40);
  g_App.Skin.BackColor = kBack;
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  Pump(20);
  HWND w = m->Window;
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED);
  BackPixels b(m);
  ASSERT_FALSE(b.Px.empty());
  EXPECT_TRUE(NearlyOpaque(GetSysColor(COLOR_BTNSHADOW), b.At(0, 0)));
  EXPECT_TRUE(NearlyOpaque(kBack, b.At(1, 1)));
  EXPECT_TRUE(NearlyOpaque(kBack, b.At(b.Width / 2, b.Height - 2)));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(NearlyOpaque(kBack, b.Corner(m, i))) << i;
  SendMessageW(w, WM_MOUSEMOVE, 0, Middle(m, 2));
  BackPixels hot(m);
  EXPECT_TRUE(NearlyOpaque(GetSysColor(COLOR_HIGHLIGHT), hot.Corner(m, 2)));
}

// Dispatches everything but WMA_SMREDRAW until pred holds.
template <typename Pred>
bool PumpAllButRedraw(Pred pred, DWORD ms = 10000) {
  DWORD start = GetTickCount();
  while (!pred()) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, WMA_SMREDRAW - 1, PM_REMOVE) ||
        PeekMessageW(&msg, nullptr, WMA_SMREDRAW + 1, 0xFFFF, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      Sleep(5);
    }
    if (GetTickCount() - start > ms) return false;
  }
  return true;
}

int QueuedRedraws(HWND w) {
  int n = 0;
  MSG msg;
  while (PeekMessageW(&msg, w, WMA_SMREDRAW, WMA_SMREDRAW, PM_REMOVE)) ++n;
  return n;
}

// Adopting the items posts one whole redraw: until it comes, an entry
// drawn alone (the mouse moving over it) would push a lone face on an
// empty buffer, so it waits; the redraw then draws the level as it is,
// the hovered entry highlighted. Asking again while one is on its way
// posts no second one.
TEST_F(SubMenuLayered, TheFirstPictureComesWholeFromThePostedRedraw) {
  // The real pointer well away: a level shown under it would take its
  // hover from there.
  SetCursorPos(1200, 950);
  ASSERT_TRUE(OpenSubMenu(3, (INT_PTR)dir_->Path.c_str(), nullptr, POINT{100, 100}, 0));
  ASSERT_TRUE(PumpAllButRedraw([] { return g_SmTree.Count == 1 && g_SmTree.Stack[0]->Items; }));
  OpenMenu* m = g_SmTree.Stack[0];
  HWND w = m->Window;
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(1, m->RedrawPending);
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, w, WMA_SMREDRAW, WMA_SMREDRAW, PM_NOREMOVE));
  EXPECT_TRUE(BackPixels(m).Blank());
  SendMessageW(w, WM_MOUSEMOVE, 0, Middle(m, 1));
  EXPECT_EQ(1, m->Hover);
  EXPECT_TRUE(BackPixels(m).Blank());

  Pump(20);
  EXPECT_EQ(0, m->RedrawPending);
  BackPixels b(m);
  ASSERT_FALSE(b.Px.empty());
  EXPECT_EQ(Opaque(COLOR_BTNSHADOW), b.At(0, 0));
  EXPECT_EQ(Opaque(COLOR_HIGHLIGHT), b.Corner(m, 1));
  EXPECT_EQ(Opaque(COLOR_MENU), b.Corner(m, 2));

  PostSubMenuRedraw(m);
  PostSubMenuRedraw(m);
  EXPECT_EQ(1, QueuedRedraws(w));
  // The redraw taken off the queue above never came: a direct one ends
  // the wait, and items draw alone again.
  SendMessageW(w, WMA_SMREDRAW, 0, 0);
  EXPECT_EQ(0, m->RedrawPending);
  SendMessageW(w, WM_MOUSEMOVE, 0, Middle(m, 3));
  BackPixels after(m);
  EXPECT_EQ(Opaque(COLOR_HIGHLIGHT), after.Corner(m, 3));
  EXPECT_EQ(Opaque(COLOR_MENU), after.Corner(m, 1));
}

// A level shown under a resting mouse gets a mouse move from the system at
// that very point: it must not make the entry under the pointer current.
// Only a real move does.
TEST_F(SubMenuLayered, ALevelShownUnderARestingMouseKeepsItsCurrentEntry) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  Pump(20);
  RECT r = m->Items[2]->Rect;
  POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(m->Window, &p);
  ASSERT_TRUE(SetCursorPos(p.x, p.y));
  // The system's own move to that point is handled before the rebuild.
  Pump(100);
  // A new file: showing the level again builds it anew, under the mouse.
  MakeFile(L"e.txt");
  ASSERT_EQ(1, ShowSubMenuWindow(0, 0));
  WaitRebuilt(m);
  Pump(20);
  ASSERT_EQ(5, m->ItemCount);
  ASSERT_EQ(-1, m->Hover);
  POINT at;
  GetCursorPos(&at);
  ScreenToClient(m->Window, &at);
  SendMessageW(m->Window, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
  EXPECT_EQ(-1, m->Hover);
  SendMessageW(m->Window, WM_MOUSEMOVE, 0, Middle(m, 0));
  EXPECT_EQ(0, m->Hover);
}

// 1 when a lies above b among the top-level windows.
bool Above(HWND a, HWND b) {
  for (HWND w = GetWindow(a, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
    if (w == b) return true;
  return false;
}

// Levels are topmost layered windows placed as they show: a drag image
// shown meanwhile (a drag hover opening levels) must stay above them, the
// root and its cascade alike.
TEST_F(SubMenuLayered, ADragImageStaysAboveLevelsThatShowDuringTheDrag) {
  HWND drag = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kSmDragWndClass, L"", WS_POPUP, 500,
                              500, 20, 20, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, drag);
  ShowWindow(drag, SW_SHOWNOACTIVATE);
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  EXPECT_TRUE(Above(drag, m->Window));
  SendMessageW(m->Window, WM_LBUTTONDOWN, MK_LBUTTON, Middle(m, 0));
  SendMessageW(m->Window, WM_LBUTTONUP, 0, Middle(m, 0));
  DWORD start = GetTickCount();
  while ((g_SmTree.Count < 2 || !g_SmTree.Stack[1]->Items) && GetTickCount() - start < 10000) Pump(10);
  ASSERT_EQ(2, g_SmTree.Count);
  EXPECT_TRUE(Above(drag, g_SmTree.Stack[1]->Window));
  EXPECT_TRUE(Above(drag, m->Window));
  DestroyWindow(drag);
}

// The insertion mark of a drag lands in the back buffer on the rows it
// stands for (whatever the buffer's header says of its row order), and
// its going gives them back.
TEST_F(SubMenuLayered, AnInsertMarkCoversItsOwnRowsOfTheBackBuffer) {
  for (int mode : {SKINMODE_NONE, SKINMODE_ALPHA}) {
    SCOPED_TRACE(mode);
    g_App.Skin.TransparencyMode = mode;
    OpenMenu* m = OpenFolder(dir_->Path, nullptr);
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(4, m->ItemCount);
    Pump(50);
    const RECT& item = m->Items[2]->Rect;
    RECT mark = {item.left, item.top, item.right, item.top + 3};
    BackPixels before(m);
    ASSERT_FALSE(before.Px.empty());
    DrawSmInsertMark(m, SMIM_DRAW, &mark, 1);
    BackPixels marked(m);
    int x = item.left + 5;
    for (int y = 0; y < marked.Height; ++y) {
      bool inside = y >= mark.top && y <= mark.bottom;
      EXPECT_EQ(inside, marked.At(x, y) != before.At(x, y)) << "row " << y;
    }
    DrawSmInsertMark(m, 0, nullptr, 1);
    BackPixels after(m);
    EXPECT_EQ(before.Px, after.Px) << "the strip comes back as it was";
    ASSERT_TRUE(CloseSubMenus(0, 1));
  }
}

int g_Pushes = 0;
decltype(OptionalApi::UpdateLayeredWindow) g_RealPush = nullptr;
BOOL WINAPI CountingPush(HWND w, HDC dst, POINT* pos, SIZE* size, HDC src, POINT* at, COLORREF key, BLENDFUNCTION* bf,
                         DWORD flags) {
  ++g_Pushes;
  return g_RealPush(w, dst, pos, size, src, at, key, bf, flags);
}

// Shift extends the selection from its highest entry to the cursor: the
// entries it adds show the selection frame (drawn after they joined it,
// not before) and the window is pushed once for all of them; a cursor move
// pushes once for the two entries it changes.
TEST_F(SubMenuLayered, ARangeAddedToTheSelectionShowsFramedWithOnePush) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  Pump(20);
  ASSERT_EQ(4, m->ItemCount);
  ToggleSmItemSelection(m, 0, 0, 1);
  SetCurrentSmItem(m, 3);
  g_RealPush = g_App.Api.UpdateLayeredWindow;
  g_App.Api.UpdateLayeredWindow = CountingPush;
  g_Pushes = 0;
  SelectSmItemRange(m);
  g_App.Api.UpdateLayeredWindow = g_RealPush;
  EXPECT_EQ(1, g_Pushes);
  ASSERT_EQ(4, m->SelectionCount);
  // Moving the cursor draws the old and the new entry, pushed together.
  g_App.Api.UpdateLayeredWindow = CountingPush;
  g_Pushes = 0;
  SetCurrentSmItem(m, 1);
  g_App.Api.UpdateLayeredWindow = g_RealPush;
  EXPECT_EQ(1, g_Pushes);
  SetCurrentSmItem(m, 3);
  BackPixels b(m);
  ASSERT_FALSE(b.Px.empty());
  for (int i : {1, 2}) {
    RECT r = m->Items[i]->Rect;
    SCOPED_TRACE(i);
    EXPECT_EQ(Opaque(COLOR_3DDKSHADOW), b.At(r.left, r.top + 2));
    EXPECT_EQ(Opaque(COLOR_MENU), b.At(r.right - 3, r.top + 3));
  }
}

// Any program may post to a level's window: the icon message takes nothing
// but an entry index and a build number from it, so neither a pointer nor
// a number of another build does anything.
TEST_F(SubMenuLayered, ForgedIconMessagesAreIgnored) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  Pump(20);
  int forged[5] = {4, 1, 1, 1, 1};
  PostMessageW(m->Window, WMA_SMREDRAWITEM, (WPARAM)-1, (LPARAM)0x10);
  PostMessageW(m->Window, WMA_SMREDRAWITEM, (WPARAM)-1, (LPARAM)forged);
  PostMessageW(m->Window, WMA_SMREDRAWITEM, 2, m->BuildNumber + 1);
  PostMessageW(m->Window, WMA_SMREDRAWITEM, 99, m->BuildNumber);
  Pump(50);
  EXPECT_EQ(4, forged[0]);
  ASSERT_EQ(1, g_SmTree.Count);
  EXPECT_EQ(4, m->ItemCount);
}

// Icons after showing, on a first build: the shown entries get theirs one
// message each (the builder learns what is shown from the window's layout
// of its build); the two scrolled out of sight only with the builder's
// whole set, which is held back here until the builder has ended.
TEST_F(SubMenuLayered, DeferredIconsOfShownEntriesComeFirst) {
  UINT saved = g_App.Settings.Option1;
  g_App.Settings.Option1 |= OPT1_DEFERRED_MENU_ICONS;
  ASSERT_TRUE(OpenSubMenu(3, (INT_PTR)dir_->Path.c_str(), L"/r2", POINT{100, 100}, 0));
  OpenMenu* m = g_SmTree.Stack[0];
  MSG held = {};
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WMA_SMREDRAWITEM && msg.wParam == (WPARAM)-1) held = msg;
      else DispatchMessageW(&msg);
    }
    if ((held.message && !SubMenuBuilderRunning(m)) || GetTickCount() - start > 10000) break;
    Sleep(5);
  }
  g_App.Settings.Option1 = saved;
  ASSERT_EQ(WMA_SMREDRAWITEM, held.message);
  ASSERT_EQ(4, m->ItemCount);
  EXPECT_EQ(2, m->Rows * m->Columns);
  EXPECT_EQ(0, m->FirstVisible);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(i < 2, (m->Items[i]->Attributes & SMA_ICON_LOADED) != 0) << i;
  DispatchMessageW(&held);
  EXPECT_EQ(nullptr, m->IconResults);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(m->Items[i]->Attributes & SMA_ICON_LOADED) << i;
    EXPECT_TRUE(m->Items[i]->ImageIndex >= 0 || m->Items[i]->Icon) << i;
  }
}

}  // namespace
