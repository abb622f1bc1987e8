// Dragging in the sub-menus: where dropped buttons end up (worked out on a
// model of the store's lists), the insertion point under the cursor, the
// drag image size, and real levels: the mark over a child menu, buttons
// moved in the store, files dropped on a folder level and on a child menu
// through the level's own drop target, and the reference counts of the
// OLE objects.
#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "core/dragdrop.h"
#include "core/fileops.h"
#include "render/dragfeedback.h"
#include "store/items.h"
#include "store/lists.h"
#include "store/outlets.h"
#include "submenu/commands.h"
#include "submenu/drag.h"
#include "submenu/level_fixture.h"
#include "submenu/mouse.h"
#include "tools/render_scene.h"
#include "support/settings_env.h"

namespace {

// --- where dropped buttons go ----------------------------------------------------------

// Runs the plan on letters as the store moves and copies: a copy is
// inserted before To; a move inside one list lands before To; between
// lists the button leaves the source.
void Apply(std::string& src, std::string& dst, const std::vector<int>& dragged, int at, bool same, bool copy,
           int* openChild = nullptr) {
  std::vector<SmDropStep> steps(dragged.size());
  PlanSmButtonDrop(dragged.data(), (int)dragged.size(), at, same, copy, steps.data(), openChild);
  std::string& target = same ? src : dst;
  for (const SmDropStep& s : steps) {
    if (s.Skip) continue;
    ASSERT_GE(s.From, 0);
    ASSERT_LT(s.From, (int)src.size());
    ASSERT_GE(s.To, 0);
    ASSERT_LE(s.To, (int)target.size());
    char c = src[s.From];
    if (copy) {
      target.insert(target.begin() + s.To, c);
    } else if (same) {
      ASSERT_NE(s.From, s.To) << "a button is never moved before itself";
      src.erase(src.begin() + s.From);
      src.insert(src.begin() + (s.To > s.From ? s.To - 1 : s.To), c);
    } else {
      src.erase(src.begin() + s.From);
      dst.insert(dst.begin() + s.To, c);
    }
  }
}

TEST(SmButtonDrop, ButtonsLandTogetherAtTheMarkInTheirOrder) {
  const struct {
    const char* Src;
    std::vector<int> Dragged;
    int At;
    bool Copy;
    const char* Want;
  } cases[] = {
      // A copy before a dragged button pushes that button along too.
      {"ABCDEF", {2, 5}, 5, true, "ABCDECFF"},
      {"ABCDEF", {0, 1}, 6, true, "ABCDEFAB"},
      {"ABCDEF", {4}, 0, true, "EABCDEF"},
      {"ABCDEF", {0}, 3, false, "BCADEF"},
      {"ABCDEF", {4}, 1, false, "AEBCDF"},
      {"ABCDEF", {1, 3}, 5, false, "ACEBDF"},
      {"ABCDEF", {1, 2, 3}, 0, false, "BCDAEF"},
      {"ABCDEF", {0, 5}, 3, false, "BCAFDE"},
      // A move back before a later one pushes the button at the mark along.
      {"ABCDEF", {4, 1}, 0, false, "EBACDF"},
      // The first one already lies at the mark: the next one follows it.
      {"ABCDEF", {1, 3}, 1, false, "ABDCEF"},
      {"ABCDEF", {1, 3}, 2, false, "ABDCEF"},
      // Right before or right after itself: nothing moves.
      {"ABCDEF", {3}, 3, false, "ABCDEF"},
      {"ABCDEF", {3}, 4, false, "ABCDEF"},
      {"ABCDEF", {2, 3}, 4, false, "ABCDEF"},
      {"ABCDEF", {3}, 6, false, "ABCEFD"},
  };
  for (const auto& c : cases) {
    std::string src = c.Src, dst;
    SCOPED_TRACE(testing::Message() << c.Src << " at " << c.At << (c.Copy ? " copy" : " move"));
    Apply(src, dst, c.Dragged, c.At, true, c.Copy);
    EXPECT_EQ(c.Want, src);
  }
}

TEST(SmButtonDrop, BetweenTwoMenusAMoveEmptiesTheSourceAndACopyKeepsIt) {
  const struct {
    std::vector<int> Dragged;
    int At;
    bool Copy;
    const char *WantSrc, *WantDst;
  } cases[] = {
      {{1, 3}, 1, false, "AC", "xBDy"},
      {{1, 3}, 1, true, "ABCD", "xBDy"},
      {{0, 1, 2, 3}, 2, false, "", "xyABCD"},
      {{3, 0}, 0, false, "BC", "DAxy"},
  };
  for (const auto& c : cases) {
    std::string src = "ABCD", dst = "xy";
    SCOPED_TRACE(testing::Message() << "at " << c.At << (c.Copy ? " copy" : " move"));
    Apply(src, dst, c.Dragged, c.At, false, c.Copy);
    EXPECT_EQ(c.WantSrc, src);
    EXPECT_EQ(c.WantDst, dst);
  }
}

TEST(SmButtonDrop, TheOpenChildFollowsTheButtonsThatMove) {
  const struct {
    std::vector<int> Dragged;
    int At;
    bool Same, Copy;
    int Child, Want;
  } cases[] = {
      {{1}, 6, true, false, 4, 3},   // a button before it went behind it
      {{5}, 0, true, false, 4, 5},   // one from behind came before it
      {{4}, 0, true, false, 4, 0},   // it moved itself
      {{0}, 3, true, true, 4, 5},    // a copy before it
      {{0}, 5, true, true, 4, 4},    // a copy behind it
      {{2}, 0, false, false, 4, 3},  // moved out of this menu
      {{4}, 0, false, false, 4, -1},
      {{4}, 0, false, true, 4, 4},
      {{1}, 6, true, false, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "child " << c.Child << " at " << c.At);
    std::string src = "ABCDEF", dst = "xy";
    int child = c.Child;
    char was = c.Child >= 0 ? src[c.Child] : 0;
    Apply(src, dst, c.Dragged, c.At, c.Same, c.Copy, &child);
    EXPECT_EQ(c.Want, child);
    if (child >= 0) {
      EXPECT_EQ(was, src[child]) << "the same button";
    }
  }
}

// --- the insertion point ----------------------------------------------------------------

TEST(SmInsertPoint, TheEntryUnderThePointOrTheEndBelowTheLast) {
  // Three entries of 20 rows from y 3, x 3..102; a scroll button at the bottom.
  RECT rects[3] = {{3, 3, 102, 22}, {3, 23, 102, 42}, {3, 43, 102, 62}};
  SmMarkInput in = {rects, 3, 0, 3, {{3, 0, 102, 2}, {3, 80, 102, 90}}, 0};
  const struct {
    POINT P;
    int First, Visible, Scroll;
    int Want;
    POINT Mark;
  } cases[] = {
      {{50, 10}, 0, 3, 0, 0, {3, 3}},
      {{50, 30}, 0, 3, 0, 1, {3, 23}},
      {{102, 42}, 0, 3, 0, 1, {3, 23}},  // right and bottom edges belong to the entry
      {{50, 70}, 0, 3, 0, 3, {3, 63}},   // below the last: after it
      {{1, 70}, 0, 3, 0, -1, {0, 0}},    // below, but left of it
      {{50, 85}, 0, 3, 1, -1, {0, 0}},   // over a shown scroll button
      {{50, 85}, 0, 3, 0, 3, {3, 63}},
      {{50, 30}, 2, 1, 0, -1, {0, 0}},   // a hidden entry
      {{50, 70}, 0, 2, 0, -1, {0, 0}},   // the last one is scrolled away
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.P.x << "," << c.P.y);
    in.First = c.First;
    in.Visible = c.Visible;
    in.ScrollShown = c.Scroll;
    POINT mark = {0, 0};
    EXPECT_EQ(c.Want, SmInsertIndexAt(in, c.P, &mark));
    if (c.Want >= 0) {
      EXPECT_EQ(c.Mark.x, mark.x);
      EXPECT_EQ(c.Mark.y, mark.y);
    }
  }
  SmMarkInput none = {rects, 0, 0, 0, {}, 0};
  EXPECT_EQ(-1, SmInsertIndexAt(none, POINT{50, 70}, nullptr));
}

TEST(SmDragImage, SeveralEntriesMakeTheImageLargerByTheStackOfFaces) {
  const struct {
    int Count, Dpi;
    SIZE Want;
  } cases[] = {
      {1, 96, {100, 20}}, {3, 96, {110, 30}}, {2, 144, {115, 35}}, {1, 144, {100, 20}},
  };
  for (const auto& c : cases) {
    SIZE s = SmDragImageSize(RECT{0, 0, 99, 19}, c.Count, c.Dpi);
    EXPECT_EQ(c.Want.cx, s.cx) << c.Count << " at " << c.Dpi;
    EXPECT_EQ(c.Want.cy, s.cy) << c.Count << " at " << c.Dpi;
  }
  EXPECT_EQ(4, SmMarkThickness(96));
  EXPECT_EQ(4, SmMarkThickness(72));
  EXPECT_EQ(6, SmMarkThickness(144));
}

// A drop into a menu's folder moves nothing when the first file already
// lies right there, however long its name.
TEST(SmDropFolder, TheFirstFileLiesInTheFolderWhateverItsLength) {
  std::wstring deep = L"C:\\" + std::wstring(250, L'd'), name = std::wstring(120, L'n') + L".txt";
  const struct {
    const wchar_t* What;
    std::wstring First, Folder;
    int Want;
  } cases[] = {
      {L"in the folder", L"C:\\data\\a.txt", L"C:\\data", 1},
      {L"a trailing separator", L"C:\\data\\a.txt", L"C:\\data\\", 1},
      {L"case aside", L"C:\\Data\\a.txt", L"c:\\DATA", 1},
      {L"at a drive's root", L"C:\\a.txt", L"C:\\", 1},
      {L"in a subfolder", L"C:\\data\\sub\\a.txt", L"C:\\data", 0},
      {L"a folder of a longer name", L"C:\\database\\a.txt", L"C:\\data", 0},
      {L"the parent of the folder", L"C:\\a.txt", L"C:\\data", 0},
      {L"a long path in its folder", deep + L"\\" + name, deep, 1},
      {L"a long path elsewhere", deep + L"x\\" + name, deep, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Want, FirstLiesIn(c.First.c_str(), c.Folder.c_str())) << c.What;
  EXPECT_EQ(0, FirstLiesIn(nullptr, L"C:\\data"));
}

// --- real levels ------------------------------------------------------------------------

RECT WindowRect(HWND w) {
  RECT r = {};
  GetWindowRect(w, &r);
  return r;
}

class SmDragLevel : public smtest::LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    InitDragDrop();
    drop_ = g_DropPlatform;
    files_ = g_FileOpsPlatform;
    // File operations run here and now; the buttons added are only counted.
    g_FileOpsPlatform.StartFileWorker = [](FileOpRequest* r) {
      int ok = RunFileOperation(r);
      FreeFileOpRequest(r);
      return ok;
    };
    g_DropPlatform.AfterAdd = [](int added, int) { Added() += added; };
    g_DropPlatform.ConfirmMany = [](int) { return 1; };
    Added() = 0;
  }
  void TearDown() override {
    if (SmButtonMoveActive()) CancelSubMenuDrag(0);
    g_DropPlatform = drop_;
    g_FileOpsPlatform = files_;
    LevelTest::TearDown();
  }
  static int& Added() {
    static int n;
    return n;
  }
  OpenMenu* OpenChild(const std::vector<std::wstring>& names) {
    int sub = smtest::MakeChildMenu(names);
    if (sub < 0 || !OpenSubMenu(SMT_CHILDMENU, sub + 1, L"", POINT{100, 100}, 0)) return nullptr;
    list_ = LIST_SUBMENU | sub;
    return WaitLevel();
  }
  std::wstring Order() const {
    std::wstring s;
    for (int i = 0; ButtonInfo* b = GetItem(list_, i); ++i) s += b->Name[0];
    return s;
  }
  static POINT ScreenOf(const OpenMenu* m, int i) {
    const RECT& r = m->Items[i]->Rect;
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(m->Window, &p);
    return p;
  }
  static void At(const OpenMenu* m, POINT screen) { NoteSubMenuEventPoint(m->Window, MAKELPARAM(screen.x, screen.y), 1); }
  // A press on entry i and the cursor far enough away for a drag.
  int Press(OpenMenu* m, int i) {
    m->Hover = m->Pressed = i;
    g_SmInput.PressPoint = ScreenOf(m, i);
    POINT away = g_SmInput.PressPoint;
    away.y += 25;
    At(m, away);
    return SubMenuDragStart(m, 1);
  }
  DropTargetPlatform drop_{};
  FileOpsPlatform files_{};
  int list_ = 0;
};

TEST_F(SmDragLevel, TheMarkShowsBeforeTheEntryUnderTheCursorButNeverAtTheDraggedOne) {
  OpenMenu* m = OpenChild({L"A", L"B", L"C", L"D"});
  ASSERT_NE(nullptr, m);
  Pump(50);
  HWND w = nullptr;
  ASSERT_EQ(1, Press(m, 1));
  ASSERT_TRUE(SmButtonMoveActive());

  const struct {
    int Item, Dy;
    bool Shown;
    int Top;
  } steps[] = {{2, 0, true, 2}, {1, 0, false, 0}, {0, 0, true, 0}, {3, 0, true, 3}, {2, 0, true, 2}};
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "over " << s.Item);
    POINT p = ScreenOf(m, s.Item);
    At(m, p);
    SubMenuDragHover(1);
    RECT r = CurrentSmInsertMark(&w);
    if (!s.Shown) {
      EXPECT_LT(r.bottom, r.top) << "no mark";
      continue;
    }
    ASSERT_EQ(m->Window, w);
    int top = m->Items[s.Top]->Rect.top;
    EXPECT_EQ(top, r.top);
    EXPECT_EQ(m->Items[0]->Rect.left, r.left);
    EXPECT_EQ(3, r.bottom - r.top) << "four pixels high at 96 DPI";
  }
  // Escape ends the drag; letting go afterwards drops nothing.
  SendMessageW(m->Window, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(SmButtonMoveActive());
  EXPECT_FALSE(g_SmTree.State & SMTS_DRAGGING);
  EXPECT_LT(CurrentSmInsertMark(&w).bottom, CurrentSmInsertMark(&w).top);
  EXPECT_TRUE(IsSubMenuTreeOpen()) << "the Escape of a drag closes no menu";
  DropSmButtons();
  EXPECT_EQ(L"ABCD", Order()) << "a cancelled drag moves nothing";
}

// A button rearranged in the launcher window over an open child menu: the
// menu shows where it would go and answers that place at the drop.
TEST_F(SmDragLevel, ALauncherButtonDraggedOverAChildMenuGetsItsMarkAndPlace) {
  OpenMenu* m = OpenChild({L"A", L"B", L"C"});
  ASSERT_NE(nullptr, m);
  Pump(50);
  g_App.Input.RearrangeDrag = 1;
  HWND w = nullptr;
  const struct {
    const char* What;
    int Item;  // under the cursor, -1 off the menu
    int Over;
  } steps[] = {{"over B", 1, 1}, {"over A", 0, 1}, {"off the menu", -1, 0}, {"over C", 2, 1}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.What);
    POINT p = s.Item >= 0 ? ScreenOf(m, s.Item) : POINT{5, 5};
    ASSERT_TRUE(SetCursorPos(p.x, p.y));
    EXPECT_EQ(s.Over, LauncherDragHover());
    RECT r = CurrentSmInsertMark(&w);
    if (s.Item < 0) {
      EXPECT_LT(r.bottom, r.top) << "no mark off the menu";
      continue;
    }
    EXPECT_EQ(m->Window, w);
    EXPECT_EQ(m->Items[s.Item]->Rect.top, r.top);
  }
  EXPECT_EQ((2 << 16) | (list_ & ~LIST_SUBMENU), LauncherDropPlace()) << "before C, in this child menu";
  EXPECT_LT(CurrentSmInsertMark(&w).bottom, CurrentSmInsertMark(&w).top) << "the drop takes the mark away";
  EXPECT_EQ(-1, LauncherDropPlace());
  // Cancelled over the menu: the mark goes, the menu stays.
  ASSERT_TRUE(SetCursorPos(ScreenOf(m, 0).x, ScreenOf(m, 0).y));
  LauncherDragHover();
  CancelSubMenuDrag(0);
  EXPECT_LT(CurrentSmInsertMark(&w).bottom, CurrentSmInsertMark(&w).top);
  EXPECT_TRUE(IsSubMenuTreeOpen());
  g_App.Input.RearrangeDrag = 0;
  EXPECT_EQ(L"ABC", Order()) << "the menu's side moves nothing itself";
}

TEST_F(SmDragLevel, TheMarkIsDrawnOverTheMenuAndItsPixelsComeBack) {
  OpenMenu* m = OpenChild({L"A", L"B", L"C"});
  ASSERT_NE(nullptr, m);
  Pump(50);
  ASSERT_EQ(1, Press(m, 0));
  const RECT& r2 = m->Items[2]->Rect;
  POINT in = {(r2.left + r2.right) / 2, r2.top + 1};
  HDC dc = GetDC(m->Window);
  // The first hover redraws the entry as current; the pixels it has then
  // are those the mark covers.
  At(m, ScreenOf(m, 2));
  SubMenuDragHover(1);
  UpdateSmDragMark(m, SMDM_REMOVE, 1);
  COLORREF before = GetPixel(dc, in.x, in.y);
  SubMenuDragHover(1);
  COLORREF marked = GetPixel(dc, in.x, in.y);
  UpdateSmDragMark(m, SMDM_REMOVE, 1);
  COLORREF after = GetPixel(dc, in.x, in.y);
  ReleaseDC(m->Window, dc);
  EXPECT_NE(before, marked) << "the mark inverts what it covers";
  EXPECT_EQ(before, after) << "the saved strip is put back";
}

TEST_F(SmDragLevel, DroppedButtonsMoveInTheStoreAndTheLevelShowsThem) {
  OpenMenu* m = OpenChild({L"A", L"B", L"C", L"D"});
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(1, Press(m, 0));
  At(m, ScreenOf(m, 3));
  SubMenuDragHover(1);
  DropSmButtons();
  EXPECT_FALSE(SmButtonMoveActive());
  EXPECT_FALSE(g_SmTree.State & SMTS_DRAGGING);
  EXPECT_EQ(L"BCAD", Order());
  WaitRebuilt(m);
  EXPECT_EQ((std::vector<std::wstring>{L"B", L"C", L"A", L"D"}), Names(m));

  // Let go right after itself: nothing moves.
  ASSERT_EQ(1, Press(m, 1));
  At(m, ScreenOf(m, 2));
  SubMenuDragHover(1);
  DropSmButtons();
  EXPECT_EQ(L"BCAD", Order());

  // Let go off every entry: nothing moves either.
  ASSERT_EQ(1, Press(m, 1));
  RECT wr;
  GetWindowRect(m->Window, &wr);
  At(m, POINT{wr.right + 200, wr.bottom + 200});
  SubMenuDragHover(1);
  DropSmButtons();
  EXPECT_EQ(L"BCAD", Order());
}

// Two selected entries dropped together: the first is where it goes
// already, the second moves. The drop is saved once, after all its steps,
// whatever each did; a drop that moves nothing saves nothing.
TEST_F(SmDragLevel, SeveralDroppedButtonsAreSavedOnceAfterTheirSteps) {
  static int saves;
  saves = 0;
  StoreOutlets outlets = g_StoreOutlets;
  g_StoreOutlets.SavePages = [](const wchar_t*) { return ++saves, 1; };
  g_StoreOutlets.WriteSettings = [](const wchar_t*, int) { return ++saves, 1; };
  g_StoreOutlets.SaveIconCache = [](int) { return 1; };
  OpenMenu* m = OpenChild({L"A", L"B", L"C", L"D"});
  ASSERT_NE(nullptr, m);
  const struct {
    const char* What;
    std::vector<int> Dragged;
    int Over;  // the entry the drop goes before
    const wchar_t* Order;
    int Saves;
  } cases[] = {{"B and D before C", {1, 3}, 2, L"ABDC", 1}, {"D right after itself", {2}, 3, L"ABDC", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    saves = 0;
    m->SelectionCount = 0;
    if (c.Dragged.size() > 1)
      for (int i : c.Dragged) ToggleSmItemSelection(m, i, 0, 0);
    ASSERT_EQ(1, Press(m, c.Dragged[0]));
    At(m, ScreenOf(m, c.Over));
    SubMenuDragHover(1);
    DropSmButtons();
    EXPECT_EQ(c.Order, Order());
    EXPECT_EQ(c.Saves, saves);
    WaitRebuilt(m);
  }
  g_StoreOutlets = outlets;
}

TEST_F(SmDragLevel, ADragStartsOnlyFarFromThePressAndNotFromTheHistory) {
  OpenMenu* m = OpenChild({L"A", L"B"});
  ASSERT_NE(nullptr, m);
  m->Hover = m->Pressed = 0;
  g_SmInput.PressPoint = ScreenOf(m, 0);
  POINT spot = g_SmInput.PressPoint;
  spot.x += 19;
  spot.y -= 19;
  At(m, spot);
  EXPECT_EQ(0, SubMenuDragStart(m, 1)) << "19 pixels are not a drag";
  m->Pressed = -1;
  spot.x += 1;
  At(m, spot);
  EXPECT_EQ(0, SubMenuDragStart(m, 1)) << "nothing pressed";
  m->Hover = 1;
  m->Pressed = 0;
  EXPECT_EQ(0, SubMenuDragStart(m, 1)) << "the cursor entry is another";
  m->Hover = 0;
  int kind = m->Kind;
  m->Kind = SMK_HISTORY;
  EXPECT_EQ(0, SubMenuDragStart(m, 1));
  m->Kind = kind;
  EXPECT_EQ(1, SubMenuDragStart(m, 1));
  EXPECT_EQ(1, DescribeSmDragItems(DII_COUNT, 0, nullptr)) << "no selection: the entry itself";
  CancelSubMenuDrag(1);
  EXPECT_EQ(0, DescribeSmDragItems(DII_COUNT, 0, nullptr)) << "nothing dragged";
}

// An HDROP data object of paths.
CDataObject* FilesObject(const std::vector<std::wstring>& paths) {
  SIZE_T bytes = sizeof(DROPFILES) + sizeof(wchar_t);
  for (const std::wstring& p : paths) bytes += (p.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  BYTE* p = (BYTE*)GlobalLock(block);
  ((DROPFILES*)p)->pFiles = sizeof(DROPFILES);
  ((DROPFILES*)p)->fWide = TRUE;
  wchar_t* at = (wchar_t*)(p + sizeof(DROPFILES));
  for (const std::wstring& s : paths) {
    memcpy(at, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
    at += s.size() + 1;
  }
  GlobalUnlock(block);
  CDataObject* data = new CDataObject(3);
  FORMATETC f = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m = {};
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = block;
  data->SetData(&f, &m, TRUE);
  return data;
}

struct DropOutcome {
  HRESULT Enter, Drop;
  DWORD Effect;
};

DropOutcome DropOn(HWND w, IDataObject* data, POINT screen, DWORD keys) {
  IDropTarget* t = NewSmDropTarget(w);
  DropOutcome o = {E_FAIL, E_FAIL, 0};
  POINTL pt = {screen.x, screen.y};
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  o.Enter = t->DragEnter(data, keys, pt, &effect);
  o.Effect = effect;
  DWORD e2 = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  o.Drop = t->Drop(data, keys, pt, &e2);
  EXPECT_EQ((DWORD)DROPEFFECT_NONE, e2) << "the source never deletes after a drop here";
  t->Release();
  return o;
}

TEST_F(SmDragLevel, FilesDroppedOnAFolderEntryOrTheMenuLandInThatFolder) {
  MakeDir(L"sub");
  MakeFile(L"here.txt");
  TempDir other;
  WriteFileBytes(other.File(L"new.txt"), "payload");
  OpenMenu* m = OpenFolder(dir_->Path);
  ASSERT_NE(nullptr, m);
  int sub = IndexOf(m, L"sub"), here = IndexOf(m, L"here.txt");
  ASSERT_GE(sub, 0);
  ASSERT_GE(here, 0);
  CDataObject* data = FilesObject({other.File(L"new.txt")});

  // Ctrl copies on the same drive.
  DropOutcome o = DropOn(m->Window, data, ScreenOf(m, sub), MK_LBUTTON | MK_CONTROL);
  EXPECT_EQ((DWORD)DROPEFFECT_COPY, o.Effect);
  EXPECT_EQ(S_OK, o.Drop);
  EXPECT_EQ("payload", ReadFileBytes(dir_->File(L"sub\\new.txt")));
  EXPECT_TRUE(Exists(other.File(L"new.txt")));

  // Over a plain file the menu's own folder takes it.
  o = DropOn(m->Window, data, ScreenOf(m, here), MK_LBUTTON | MK_CONTROL);
  EXPECT_EQ(S_OK, o.Drop);
  EXPECT_EQ("payload", ReadFileBytes(dir_->File(L"new.txt")));
  data->Release();

  // A file of the menu's own folder dropped on the menu goes nowhere.
  CDataObject* own = FilesObject({dir_->File(L"here.txt")});
  o = DropOn(m->Window, own, ScreenOf(m, here), MK_LBUTTON);
  EXPECT_EQ((DWORD)DROPEFFECT_NONE, o.Effect);
  EXPECT_EQ(E_INVALIDARG, o.Drop);
  own->Release();
  EXPECT_TRUE(smtest::Messages().empty());
}

TEST_F(SmDragLevel, ADragHeldOverAScrollButtonScrollsTheLevel) {
  for (int i = 0; i < 20; ++i) MakeFile(L"f" + std::to_wstring(100 + i) + L".txt");
  TempDir other;
  WriteFileBytes(other.File(L"new.txt"), "payload");
  OpenMenu* m = OpenFolder(dir_->Path, L"/r5 /c1");
  ASSERT_NE(nullptr, m);
  ASSERT_TRUE(m->State & SMS_VSCROLL);
  ASSERT_EQ(0, m->FirstVisible);
  POINT at = {(m->Scroll[1].left + m->Scroll[1].right) / 2, (m->Scroll[1].top + m->Scroll[1].bottom) / 2};
  ClientToScreen(m->Window, &at);
  SetCursorPos(at.x, at.y);
  CDataObject* data = FilesObject({other.File(L"new.txt")});
  IDropTarget* t = NewSmDropTarget(m->Window);
  POINTL pt = {at.x, at.y};
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  t->DragEnter(data, MK_LBUTTON, pt, &effect);
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  t->DragOver(MK_LBUTTON, pt, &effect);
  // The button held under the drag keeps scrolling: the mouse button is
  // down, so nothing else could.
  DWORD start = GetTickCount();
  while (m->FirstVisible < 2 && GetTickCount() - start < 10000) Pump(20);
  EXPECT_GE(m->FirstVisible, 2);
  t->DragLeave();
  t->Release();
  data->Release();
  SetCursorPos(1270, 1010);
}

TEST_F(SmDragLevel, FilesDroppedOnAChildMenuBecomeItsButtons) {
  OpenMenu* m = OpenChild({L"A", L"B"});
  ASSERT_NE(nullptr, m);
  WriteFileBytes(dir_->File(L"tool.txt"), "x");
  CDataObject* data = FilesObject({dir_->File(L"tool.txt")});
  // A web address takes no files: the menu itself takes them.
  GetItem(list_, 1)->Type = 4;
  DropOutcome o = DropOn(m->Window, data, ScreenOf(m, 1), MK_LBUTTON);
  data->Release();
  EXPECT_EQ(S_OK, o.Drop);
  EXPECT_EQ(1, Added());
  ASSERT_EQ(3, GetItemCount(list_));
  ButtonInfo* b = GetItem(list_, 2);
  ASSERT_NE(nullptr, b);
  ASSERT_NE(nullptr, b->File);
  EXPECT_NE(nullptr, wcsstr(b->File, L"tool.txt"));
}

TEST_F(SmDragLevel, DropObjectsAreFreedWhenTheirLastReferenceGoes) {
  LONG sources = g_SmDragDropLive[0], targets = g_SmDragDropLive[1];
  IDropSource* s = NewSmDropSource();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(sources + 1, g_SmDragDropLive[0]);
  IUnknown* u = nullptr;
  ASSERT_EQ(S_OK, s->QueryInterface(IID_IUnknown, (void**)&u));
  void* wrong = (void*)1;
  EXPECT_EQ(E_NOINTERFACE, s->QueryInterface(IID_IDropTarget, &wrong));
  EXPECT_EQ(nullptr, wrong);
  EXPECT_EQ(1u, u->Release());
  EXPECT_EQ(0u, s->Release());
  EXPECT_EQ(sources, g_SmDragDropLive[0]);

  // Each level holds one target while its window lives.
  OpenMenu* m = OpenChild({L"A"});
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(targets + 1, g_SmDragDropLive[1]);
  CloseSubMenus(0, 1);
  Pump(20);
  EXPECT_EQ(targets, g_SmDragDropLive[1]);
}

TEST_F(SmDragLevel, TheLevelDraggedFromClosesHiddenAndItsWindowGoesWithTheDrag) {
  OpenMenu* m = OpenChild({L"A", L"B", L"C"});
  ASSERT_NE(nullptr, m);
  HWND w = m->Window;
  ASSERT_EQ(1, Press(m, 0));
  EXPECT_EQ(1, CloseSubMenus(0, 0)) << "the menus close";
  EXPECT_FALSE(IsSubMenuTreeOpen());
  ASSERT_TRUE(IsWindow(w)) << "the window that holds the mouse stays";
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_TRUE(SmButtonMoveActive());
  // Moves and the release still reach the drag.
  RECT wr;
  GetWindowRect(w, &wr);
  SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(SmButtonMoveActive());
  EXPECT_EQ(L"ABC", Order()) << "nowhere to drop: nothing moves";
  Pump(50);
  EXPECT_FALSE(IsWindow(w)) << "closed once the drag is over";
}

TEST_F(SmDragLevel, TheDragImageHasTheEntrysSizeScalesWithTheMonitorAndGoesAtTheEnd) {
  OpenMenu* m = OpenChild({L"A", L"B"});
  ASSERT_NE(nullptr, m);
  auto layered = g_App.Api.UpdateLayeredWindow;
  g_App.Api.UpdateLayeredWindow = ::UpdateLayeredWindow;
  ASSERT_EQ(1, Press(m, 0));
  HWND image = CurrentSmDragWindow();
  ASSERT_NE(nullptr, image);
  const RECT& it = m->Items[0]->Rect;
  RECT r = WindowRect(image);
  EXPECT_EQ(it.right - it.left + 1, r.right - r.left);
  EXPECT_EQ(it.bottom - it.top + 1, r.bottom - r.top);
  EXPECT_TRUE(GetWindowLongW(image, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SendMessageW(image, WM_DPICHANGED, MAKEWPARAM(192, 192), 0);
  RECT big = WindowRect(image);
  EXPECT_EQ(2 * (r.right - r.left), big.right - big.left) << "twice the DPI, twice the size";
  EXPECT_EQ(2 * (r.bottom - r.top), big.bottom - big.top);
  SendMessageW(m->Window, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsWindow(image));
  EXPECT_EQ(nullptr, CurrentSmDragWindow());
  g_App.Api.UpdateLayeredWindow = layered;
}

TEST_F(SmDragLevel, EntriesDraggedOutOfAFolderLevelCarryTheirPathsAndIDLists) {
  MakeFile(L"a.txt");
  MakeFile(L"b c.txt");
  MakeFile(L"z.txt");
  OpenMenu* m = OpenFolder(dir_->Path);
  ASSERT_NE(nullptr, m);
  int a = IndexOf(m, L"a.txt"), b = IndexOf(m, L"b c.txt");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ToggleSmItemSelection(m, a, 0, 0);
  ToggleSmItemSelection(m, b, 0, 0);
  m->Hover = a;
  SaveSmDragSource(m, a);
  InterlockedOr(&g_SmTree.State, SMTS_DRAGGING);
  EXPECT_EQ(2, DescribeSmDragItems(DII_COUNT, 0, nullptr));
  EXPECT_EQ(1, DescribeSmDragItems(DII_FILES, 0, nullptr));
  EXPECT_EQ(0, DescribeSmDragItems(DII_TEXT, 2, nullptr)) << "beyond the list";

  IDropSource* source = NewSmDropSource();
  CDataObject* data = BuildDragData(static_cast<CItemDropSource*>(source));
  ASSERT_NE(nullptr, data);
  FORMATETC text = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m1 = {};
  ASSERT_EQ(S_OK, data->GetData(&text, &m1));
  std::wstring joined = (const wchar_t*)GlobalLock(m1.hGlobal);
  GlobalUnlock(m1.hGlobal);
  ReleaseStgMedium(&m1);
  EXPECT_EQ(dir_->File(L"a.txt") + L" " + dir_->File(L"b c.txt"), joined) << "one blank between the two";
  FORMATETC files = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m2 = {};
  ASSERT_EQ(S_OK, data->GetData(&files, &m2));
  HDROP drop = (HDROP)GlobalLock(m2.hGlobal);
  ASSERT_EQ(2u, DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
  wchar_t second[MAX_PATH];
  DragQueryFileW(drop, 1, second, MAX_PATH);
  EXPECT_EQ(dir_->File(L"b c.txt"), std::wstring(second));
  GlobalUnlock(m2.hGlobal);
  ReleaseStgMedium(&m2);
  FORMATETC ids = {(CLIPFORMAT)g_ShellIdListFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(S_OK, data->QueryGetData(&ids)) << "the shell's ID lists too";
  data->Release();
  source->Release();

  // The level closing meanwhile leaves the saved entries readable.
  CloseSubMenus(0, 1);
  Pump(20);
  wchar_t path[MAX_PATH] = L"";
  EXPECT_EQ((int)dir_->File(L"a.txt").size(), DescribeSmDragItems(DII_TEXT, 0, path));
  EXPECT_EQ(dir_->File(L"a.txt"), std::wstring(path));
  InterlockedAnd(&g_SmTree.State, ~SMTS_DRAGGING);
  ReleaseSmDragSource();
}

// Entries of a child menu dropped on a cell of the launcher's page, drawn
// as the program draws it: the menu opened beside the window, its entries
// dragged onto a cell. A page with room for only some of them takes those
// (the others stay, with the limit's message), and the drop is saved once
// after all its steps, whichever was refused.
class SmDropOnPage : public SmDragLevel {
 protected:
  static constexpr int kX = 60, kY = 70;
  void SetUp() override {
    SmDragLevel::SetUp();
    saved_ = new AppState(g_App);
    g_App.MainWnd = nullptr;
    lstrcpynW(g_App.DataFolderPath, dir_->Path.c_str(), ARRAYSIZE(g_App.DataFolderPath));
  }
  void TearDown() override {
    if (SmButtonMoveActive()) CancelSubMenuDrag(0);
    CloseSubMenus(0, 1);
    Pump(20);
    ShowDragFeedback(DFK_CANCEL, DFT_BUTTON, 0);
    if (g_App.MainWnd) DestroyWindow(g_App.MainWnd);
    Pump(20);
    FreeDrawingResources();
    FreeSlotBitmaps();
    FreeLayout();
    ClearItemStore();
    RestoreAppState(*saved_);
    delete saved_;
    g_App.Render = RenderState{};
    g_App.Layout = LayoutState{};
    SmDragLevel::TearDown();
  }
  // Page 1 with a child-menu button in cell 0 and filler more buttons
  // below the grid, the child menu holding A, B, C, open to the right.
  OpenMenu* Build(int filler) {
    if (!BuildRenderScene(RenderScene{1, 0})) return nullptr;
    ButtonInfo* owner = AddSceneButton(0, L"Menu", 0, 0, IT_CHILDMENU);
    if (!owner) return nullptr;
    list_ = LIST_SUBMENU | owner->SubMenuIdx;
    int row = 0;
    for (const wchar_t* n : {L"A", L"B", L"C"})
      if (!AddSceneButton(list_, n, 0, row++, 1)) return nullptr;
    for (int i = 0; i < filler; ++i)
      if (!AddSceneButton(0, L"filler", 0, 100 + i, 1)) return nullptr;
    RebuildButtonGrid(0);
    MoveWindow(g_App.MainWnd, kX, kY, g_App.Layout.Width, g_App.Layout.Height, FALSE);
    ShowWindow(g_App.MainWnd, SW_SHOWNA);
    RepaintMainWindow(RP_FRAME | RP_TABS | RP_BUTTONS | RP_PUSH);
    int left = kX + g_App.Layout.Width + 40;
    if (!OpenSubMenu(SMT_CHILDMENU, owner->SubMenuIdx + 1, L"", POINT{left, kY}, 0)) return nullptr;
    return WaitLevel();
  }
  AppState* saved_ = nullptr;
};

TEST_F(SmDropOnPage, SeveralEntriesDroppedOnAPageAreSavedOnceWhateverTheLastStepDid) {
  static int saves;
  const struct {
    const char* What;
    int Filler;                // buttons on the page besides the child-menu button
    const wchar_t* MenuAfter;  // what stays in the child menu
    int PageAfter;
    int Saves;
    bool LimitShown;
  } cases[] = {
      {"room for both", 0, L"C", 3, 1, false},
      {"room for the first only", kMaxListButtons - 2, L"BC", kMaxListButtons, 1, true},
      {"no room", kMaxListButtons - 1, L"ABC", kMaxListButtons, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    OpenMenu* m = Build(c.Filler);
    ASSERT_NE(nullptr, m);
    saves = 0;
    g_StoreOutlets.SavePages = [](const wchar_t*) { return ++saves, 1; };
    g_StoreOutlets.WriteSettings = [](const wchar_t*, int) { return ++saves, 1; };
    g_StoreOutlets.SaveIconCache = [](int) { return 1; };
    smtest::Messages().clear();
    ToggleSmItemSelection(m, 0, 0, 0);
    ToggleSmItemSelection(m, 1, 0, 0);
    ASSERT_EQ(1, Press(m, 0));
    const RECT& cell = g_App.Layout.CellRects[2];
    POINT over = {kX + (cell.left + cell.right) / 2, kY + (cell.top + cell.bottom) / 2};
    ASSERT_TRUE(SetCursorPos(over.x, over.y));
    At(m, over);
    EXPECT_EQ(0, SubMenuDragHover(1)) << "off the menus";
    RECT mark = CurrentInsertMark();
    ASSERT_FALSE(IsRectEmpty(&mark)) << "the grid marks the cell";
    DropSmButtons();
    EXPECT_EQ(c.MenuAfter, Order());
    EXPECT_EQ(c.PageAfter, GetItemCount(0));
    EXPECT_EQ(c.Saves, saves);
    bool limit = false;
    for (const auto& shown : smtest::Messages()) limit |= shown.Id == IDS_LIMIT_ITEMS;
    EXPECT_EQ(c.LimitShown, limit);
    CloseSubMenus(0, 1);
    Pump(20);
  }
}

}  // namespace
