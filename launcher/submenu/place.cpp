// A level's DPI and font, its grid, size and position on the anchor's
// monitor, adopting a finished build, re-showing, and the view of the open
// levels for tests.
#include <shellscalingapi.h>

#include "core/shellhelp.h"
#include "core/startup.h"
#include "core/winhelpers.h"
#include "core/hookbind.h"
#include "render/backbuffer.h"
#include "render/dragfeedback.h"
#include "render/draw.h"
#include "render/layout.h"
#include "state.h"
#include "submenu/commands.h"
#include "submenu/layout.h"
#include "submenu/mouse.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"

static int SystemDpi() {
  HDC dc = GetDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

// DPI of the anchor's monitor and the font made for it (window thread).
void PrepareLevelFont(OpenMenu* m) {
  HMONITOR mon = MonitorFromPoint(POINT{m->Anchor.left, m->Anchor.top}, MONITOR_DEFAULTTONEAREST);
  int dpi = GetWindowDpi(nullptr, mon);
  if (dpi < 96) dpi = SystemDpi();
  m->Dpi = dpi;
  SubMenuTree& t = g_SmTree;
  for (int i = 0; i < t.FontCount; ++i)
    if (t.Fonts[i].Dpi == dpi) {
      if (!t.Fonts[i].Font.Font && i == 0) break;
      m->Font = &t.Fonts[i];
      return;
    }
  if (t.FontCount >= kSmFontSlots) {
    m->Font = &t.Fonts[0];
    return;
  }
  SubMenuFontEntry& e = t.Fonts[t.FontCount];
  e.Dpi = dpi;
  e.Font = t.Fonts[0].Font;
  e.Font.Font = CreateFontForDpi(&e.Font, dpi);
  e.Owned = 1;
  m->Font = &e;
  t.FontCount++;
}

RECT SkinFrameWidths(int firstSlot, int dpi) {
  const SkinSettings& k = g_App.Skin;
  auto width = [&](int slot, int edge) {
    const SkinSlot& s = k.Slots[slot];
    int v = s.Offset[edge] > 0 ? s.Offset[edge] : (edge == EDGE_RIGHT ? s.SourceWidth : s.SourceHeight);
    return ScaleForDpi(v, dpi);
  };
  return RECT{width(firstSlot + 0, EDGE_RIGHT), width(firstSlot + 1, EDGE_BOTTOM), width(firstSlot + 2, EDGE_RIGHT),
              width(firstSlot + 3, EDGE_BOTTOM)};
}

void SubMenuMetrics(int dpi, SmMetrics* out) {
  const SkinSettings& k = g_App.Skin;
  SmMetrics at96 = {SkinFrameWidths(SLOT_SUBMENUFRAME, 96), k.SubMenuShadow, k.ScrollButtonInterval,
                    k.ScrollButtonWidth, k.ScrollButtonHeight};
  *out = ScaleSmMetrics(at96, dpi);
}

static RECT WorkAreaOf(POINT p) {
  MONITORINFO mi = {sizeof mi};
  RECT w = {0, 0, 1023, 767};
  if (GetMonitorInfoW(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &mi))
    w = RECT{mi.rcWork.left, mi.rcWork.top, mi.rcWork.right - 1, mi.rcWork.bottom - 1};
  return w;
}

static SmGrid GridOf(const OpenMenu* m, const SmMetrics& mt, const RECT& work) {
  SmGridInput in = {};
  in.Work = work;
  in.M = mt;
  in.ItemWidth = m->ItemWidth;
  in.ItemHeight = m->ItemHeight;
  in.Count = m->ItemCount;
  // Rows, columns and width are the tree's layout: every level takes them
  // (only patterns, sorting and the count limit stay with the root).
  in.OptRows = g_SmTree.Options.Rows;
  in.OptColumns = g_SmTree.Options.Columns;
  in.OptItemWidth = ScaleForDpi(g_SmTree.Options.ItemWidth, m->Dpi);
  return ComputeSubMenuGrid(in);
}

void LayoutSubMenuItems(OpenMenu* m) {
  SmMetrics mt;
  SubMenuMetrics(m->Dpi, &mt);
  SmGrid g = {};
  g.Rows = m->Rows;
  g.Columns = m->Columns;
  g.ItemWidth = m->ItemWidth;
  g.ItemHeight = m->ItemHeight;
  g.ScrollBits = m->State & (SMS_VSCROLL | SMS_HSCROLL);
  std::vector<RECT> rects(m->ItemCount > 0 ? m->ItemCount : 1);
  LayoutSmItemRects(g, mt, m->FirstVisible, m->ItemCount, rects.data());
  for (int i = 0; i < m->ItemCount; ++i) m->Items[i]->Rect = rects[i];
}

// No block lies in the lowest 64 KB of the address space: a mark there is
// an index.
static int IsIndexMark(const wchar_t* mark) { return mark && ((ULONG_PTR)mark >> 16) == 0; }

wchar_t* MakeSmItemMark(int kind, SmHeap* heap, int index, const wchar_t* name) {
  if (index < 0) return nullptr;
  if (kind != SMK_FOLDER && index < 0xFFFF) return (wchar_t*)(INT_PTR)(index + 1);
  return name ? SmCopyText(heap, name) : nullptr;
}

void FreeSmItemMark(int, SmHeap* heap, wchar_t** mark) {
  if (*mark && !IsIndexMark(*mark)) SmFree(heap, *mark);
  *mark = nullptr;
}

int FindMarkedSmItem(int, SmItem* const* items, int count, const wchar_t* mark, int foldersOnly) {
  if (!mark) return -1;
  if (IsIndexMark(mark)) {
    INT_PTR i = (INT_PTR)mark - 1;
    return i < count ? (int)i : -1;
  }
  for (int i = 0; i < count; ++i) {
    const SmItem* it = items[i];
    if (!it->Name || (foldersOnly ? !IsFolderItem(it) : !(it->Button || it->Pidl))) continue;
    if (CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, it->Name, -1, mark, -1) == CSTR_EQUAL) return i;
  }
  return -1;
}

static void RestoreSelection(OpenMenu* m) {
  if (m->State & SMS_CURSOR_FIRST) {
    m->Hover = 0;
    InterlockedAnd(&m->State, ~SMS_CURSOR_FIRST);
    m->FirstVisible = ClampFirstVisible(m->FirstVisible, m->ItemCount, m->Rows, m->Columns);
    return;
  }
  m->FirstVisible = ClampFirstVisible(m->FirstVisible, m->ItemCount, m->Rows, m->Columns);
  // The entry whose child level stays open is found again by its name
  // (folders) or its place (child menus) after a rebuild.
  if (m->OpenChildName) m->Hover = m->OpenChild = FindMarkedSmItem(m->Kind, m->Items, m->ItemCount, m->OpenChildName, 1);
  if (m->CursorName) {
    m->Hover = FindMarkedSmItem(m->Kind, m->Items, m->ItemCount, m->CursorName, 0);
    FreeSmItemMark(m->Kind, g_SmTree.Heap, &m->CursorName);
  } else if (m->SelectAfter > 0) {
    if (m->SelectAfter <= m->ItemCount) m->Hover = m->SelectAfter - 1;
    m->SelectAfter = 0;
  }
  m->FirstVisible = ClampFirstVisible(m->FirstVisible, m->ItemCount, m->Rows, m->Columns);
  if (m->Hover >= 0 && (m->Hover < m->FirstVisible || m->Hover >= m->FirstVisible + m->Rows * m->Columns))
    m->Hover = m->FirstVisible;
}

// The window of that size beside its anchor, on the anchor's work area,
// opening to the side its parent opens to while it fits.
static void PlaceBesideAnchor(OpenMenu* m, SIZE size, UINT flags) {
  SmMetrics mt;
  SubMenuMetrics(m->Dpi, &mt);
  RECT work = WorkAreaOf(POINT{m->Anchor.left, m->Anchor.top});
  if (m->Level > 0 && m->Level - 1 < g_SmTree.Count) {
    LONG left = g_SmTree.Stack[m->Level - 1]->State & SMS_LEFTWARDS;
    InterlockedAnd(&m->State, ~SMS_LEFTWARDS);
    InterlockedOr(&m->State, left);
  }
  SmPlaceInput in = {m->Level, (m->State & SMS_LEFTWARDS) != 0, m->Anchor, size, work, mt};
  int left = 0;
  POINT p = ComputeSubMenuPosition(in, &left);
  InterlockedAnd(&m->State, ~SMS_LEFTWARDS);
  if (left) InterlockedOr(&m->State, SMS_LEFTWARDS);
  SetWindowPos(m->Window, HWND_TOPMOST, p.x, p.y, size.cx, size.cy, SWP_NOACTIVATE | flags);
}

void SizeAndPlaceSubMenu(OpenMenu* m) {
  SmMetrics mt;
  SubMenuMetrics(m->Dpi, &mt);
  RECT work = WorkAreaOf(POINT{m->Anchor.left, m->Anchor.top});
  SmGrid g = GridOf(m, mt, work);
  m->Rows = g.Rows;
  m->Columns = g.Columns;
  m->ItemWidth = g.ItemWidth;
  m->ItemHeight = g.ItemHeight;
  InterlockedAnd(&m->State, ~(SMS_VSCROLL | SMS_HSCROLL));
  InterlockedOr(&m->State, g.ScrollBits);
  m->Scroll[0] = g.Scroll[0];
  m->Scroll[1] = g.Scroll[1];
  m->ScrollState[0] = m->ScrollState[1] = 3;
  RestoreSelection(m);
  // Which buttons show (nothing above the first item, nothing below the
  // last) and which one the mouse is over; drawn with the level.
  SubMenuScrollButtonState(m, 0, 0);
  LayoutSubMenuItems(m);
  UpdateSubMenuTooltipTools(m);
  PlaceBesideAnchor(m, SIZE{g.Width, g.Height}, 0);
}

// The Recycle Bin is never shown as a menu: the tree closes from its level.
static int RefuseRecycleBin(OpenMenu* m) {
  if (m->Kind != SMK_FOLDER || !IsSpecialFolderPidl(m->Folder, CSIDL_BITBUCKET)) return 0;
  PostCloseSubMenus(FindLevelOfWindow(m->Window));
  return 1;
}

static BOOL CALLBACK RaiseIfSmDragWindow(HWND w, LPARAM) {
  wchar_t cls[32];
  if (IsWindowVisible(w) && GetClassNameW(w, cls, 32) && !lstrcmpW(cls, kSmDragWndClass))
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE);
  return TRUE;
}

void RaiseDragWindows() {
  // Only layered levels cover the drag images; painted ones never reach
  // above them.
  if (!LayeredMode()) return;
  if (HWND d = CurrentDragWindow())
    if (IsWindowVisible(d)) SetWindowPos(d, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE);
  EnumThreadWindows(GetCurrentThreadId(), RaiseIfSmDragWindow, 0);
}

static void CloseLevelFrom(OpenMenu* m) {
  PostCloseSubMenus(FindLevelOfWindow(m->Window));
}

void RaiseSubMenuLevels() {
  for (int i = 0; i < g_SmTree.Count; ++i)
    SetWindowPos(g_SmTree.Stack[i]->Window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The builder's icon pass may go on: the window laid this build out.
static void MarkAdopted(OpenMenu* m, LONG build) {
  InterlockedExchange(&m->AdoptedBuild, build);
  if (m->AdoptEvent) SetEvent(m->AdoptEvent);
}

void AdoptBuiltItems(OpenMenu* m) {
  SmHeap* heap = OwnersOf(m)->Heap;
  LONG build = m->BuildNumber;
  if (!m->Built || m->BuildResult == SMB_NO_MEMORY) {
    // Nothing came: a level keeps what it shows; one that never showed
    // anything is not left invisible in the tree, it closes.
    InterlockedAnd(&m->State, ~(SMS_SHOWN | SMS_KEEP_ITEMS));
    MarkAdopted(m, build);
    if (!m->Items) CloseLevelFrom(m);
    return;
  }
  FreeSmItemArray(heap, m->Items, m->ItemCount);
  m->Items = m->Built;
  m->ItemCount = m->BuiltCount;
  // The builder of the level's last build has ended: nobody reads its places.
  SmFree(heap, (void*)m->Places);
  m->Places = m->BuiltPlaces;
  m->BuiltPlaces = nullptr;
  m->EntryCount = m->BuiltEntries;
  m->OnDiskCount = m->BuiltOnDisk;
  m->ItemWidth = m->BuiltWidth;
  m->ItemHeight = m->BuiltHeight;
  m->Built = nullptr;
  m->BuiltCount = 0;
  if (RefuseRecycleBin(m)) {
    MarkAdopted(m, build);
    return;
  }
  // Shown before this build ended (a rebuild): its child level stays or goes.
  int again = (m->State & SMS_SHOWN) || IsWindowVisible(m->Window);
  InterlockedAnd(&m->State, ~(SMS_SHOWN | SMS_KEEP_ITEMS));
  SizeAndPlaceSubMenu(m);
  MarkAdopted(m, build);
  // A layered level shows nothing until its first push, which the posted
  // redraw makes once the window has its size.
  PostSubMenuRedraw(m);
  // A level appearing under a resting mouse gets a mouse move from the
  // system: the entry the keys or the build chose stays current until the
  // mouse really moves.
  KeepSubMenuCursor();
  ShowWindow(m->Window, SW_SHOWNOACTIVATE);
  // A level built again comes to the front: after a box of its own the
  // launcher's window has it, and would let the focus check close the tree.
  // That window also went above the levels: they go above it again, each
  // over the one it cascades from.
  if (m->Level == 0 || (again && !GetTopOpenDialog())) BringToForeground(m->Window, 0);
  if (again) RaiseSubMenuLevels();
  // A drag going on (a drag hover opened this level) keeps its image above.
  RaiseDragWindows();
  UpdateWindow(m->Window);
  // A new folder was made here: its rename box opens once it is current.
  if (m->State & SMS_RENAME_AFTER) {
    InterlockedAnd(&m->State, ~SMS_RENAME_AFTER);
    PostMessageW(m->Window, WMA_SMRENAME, (WPARAM)m->Level, 0);
  }
  // A rebuilt level keeps its child level beside the entry found again;
  // without that entry the levels above go.
  int level = FindLevelOfWindow(m->Window);
  if (!again || level < 0 || level + 1 >= g_SmTree.Count) return;
  if (m->OpenChild >= 0) ShowSubMenuWindow(level + 1, 0);
  else CloseSubMenus(level + 1, 0);
}

// Beside the parent's entry whose child this is, wherever it lies now.
static void AnchorBesideParent(OpenMenu* m, int level) {
  if (level <= 0) return;
  OpenMenu* parent = g_SmTree.Stack[level - 1];
  int at = parent->OpenChild;
  if (parent->Window && at >= 0 && at < parent->ItemCount) {
    RECT r = parent->Items[at]->Rect;
    MapWindowPoints(parent->Window, nullptr, (POINT*)&r, 2);
    m->Anchor = r;
  }
}

void ReanchorSubMenuLevels(int from) {
  for (int level = from > 0 ? from : 1; level < g_SmTree.Count; ++level) {
    OpenMenu* m = g_SmTree.Stack[level];
    AnchorBesideParent(m, level);
    // A level not shown yet is placed by its anchor when its build ends;
    // one shown moves as it is, whatever its builder does.
    RECT r;
    if (m->Window && IsWindowVisible(m->Window) && GetWindowRect(m->Window, &r))
      PlaceBesideAnchor(m, SIZE{r.right - r.left, r.bottom - r.top}, SWP_NOSIZE);
  }
}

static int IsChildKind(int kind) { return kind >= 1 && kind <= 10000; }

static int ChildButtonCount(int kind) {
  const ItemStore& s = g_App.Store;
  int n = kind - 1;
  return n >= 0 && n < s.SubMenuCount ? s.SubMenus[n].Count : 0;
}

// A level marked shown whose build cannot start is not left marked.
static int StartLevelRebuild(OpenMenu* m) {
  if (StartSubMenuBuilder(m)) return 1;
  InterlockedAnd(&m->State, ~SMS_SHOWN);
  return 0;
}

int ShowSubMenuWindow(int level, int keep) {
  if (level < 0 || level >= g_SmTree.Count) return 0;
  OpenMenu* m = g_SmTree.Stack[level];
  if (RefuseRecycleBin(m)) return 0;
  // Marked while a placement (or the rebuild it started) is under way.
  if (!m->Window || (m->State & SMS_SHOWN)) return 0;
  InterlockedOr(&m->State, SMS_SHOWN | (keep ? (LONG)SMS_KEEP_ITEMS : 0));
  AnchorBesideParent(m, level);
  return PlaceSubMenuWindow(m);
}

int PlaceSubMenuWindow(OpenMenu* m) {
  // Refused while building: the build's end places the level itself.
  if (!m || !m->Window || SubMenuBuilding(m) || !IsWindowVisible(m->Window) || (g_SmTree.State & SMTS_CLOSING))
    return 0;
  int rebuild = 0;
  if (!(m->State & SMS_KEEP_ITEMS)) {
    if (m->Kind == SMK_FOLDER) {
      // A folder that cannot be counted keeps its items.
      int count = CountFolderEntries(m->Folder, m->SecondFolder);
      rebuild = count >= 0 && count != m->OnDiskCount;
    } else if (IsChildKind(m->Kind)) {
      rebuild = ChildButtonCount(m->Kind) != m->EntryCount;
    }
  }
  if (!rebuild) {
    InterlockedAnd(&m->State, ~(SMS_SHOWN | SMS_KEEP_ITEMS));
    SizeAndPlaceSubMenu(m);
    RefreshSubMenu(m);
    int level = FindLevelOfWindow(m->Window);
    if (level >= 0 && level + 1 < g_SmTree.Count && m->OpenChild >= 0) ShowSubMenuWindow(level + 1, 0);
    return 0;
  }
  // Built again with the same window; the levels above stay while it
  // builds and the open child's mark finds its entry again afterwards.
  InterlockedAnd(&m->State, ~SMS_KEEP_ITEMS);
  m->Hover = m->Pressed = m->OpenChild = -1;
  return StartLevelRebuild(m);
}

int RebuildSubMenuLevel(int level) {
  if (level < 0 || level >= g_SmTree.Count || (g_SmTree.State & SMTS_CLOSING)) return 0;
  OpenMenu* m = g_SmTree.Stack[level];
  if (RefuseRecycleBin(m) || !m->Window) return 0;
  AnchorBesideParent(m, level);
  InterlockedOr(&m->State, SMS_SHOWN);
  InterlockedAnd(&m->State, ~SMS_KEEP_ITEMS);
  m->Hover = m->Pressed = m->OpenChild = -1;
  return StartLevelRebuild(m);
}

std::vector<SmLevelView> SnapshotSubMenus() {
  std::vector<SmLevelView> out;
  for (int i = 0; i < g_SmTree.Count; ++i) {
    const OpenMenu* m = g_SmTree.Stack[i];
    SmLevelView v;
    v.Kind = m->Kind;
    v.Window = m->Window;
    v.Rows = m->Rows;
    v.Columns = m->Columns;
    v.FirstVisible = m->FirstVisible;
    v.Hover = m->Hover;
    v.Building = SubMenuBuilding(m) || (m->Builder && WaitForSingleObject(m->Builder, 0) != WAIT_OBJECT_0);
    v.State = m->State;
    GetWindowRect(m->Window, &v.Rect);
    for (int k = 0; k < m->ItemCount; ++k) {
      v.Names.push_back(m->Items[k]->Name ? m->Items[k]->Name : L"");
      v.ItemRects.push_back(m->Items[k]->Rect);
    }
    out.push_back(v);
  }
  return out;
}

int SubMenuBuilderRunning(OpenMenu* m) {
  if (!m->Builder) return 0;
  if (WaitForSingleObject(m->Builder, 0) != WAIT_OBJECT_0) return 1;
  CloseHandle(m->Builder);
  m->Builder = nullptr;
  return 0;
}

int RunningSubMenuBuilders() { return (int)g_SmBuilders; }
