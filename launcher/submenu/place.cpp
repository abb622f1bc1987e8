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
#include "core/hookbind.h"
#include "state.h"
#include "submenu/commands.h"
#include "submenu/layout.h"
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
  out->Frame = SkinFrameWidths(SLOT_SUBMENUFRAME, dpi);
  out->Shadow = RECT{ScaleForDpi(k.SubMenuShadow.left, dpi), ScaleForDpi(k.SubMenuShadow.top, dpi),
                     ScaleForDpi(k.SubMenuShadow.right, dpi), ScaleForDpi(k.SubMenuShadow.bottom, dpi)};
  out->ScrollGap = ScaleForDpi(k.ScrollButtonInterval, dpi);
  out->ScrollWidth = ScaleForDpi(k.ScrollButtonWidth, dpi);
  out->ScrollHeight = ScaleForDpi(k.ScrollButtonHeight, dpi);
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
  if (m->Bits & SMO_FULL) {
    in.OptRows = g_SmTree.Options.Rows;
    in.OptColumns = g_SmTree.Options.Columns;
    in.OptItemWidth = ScaleForDpi(g_SmTree.Options.ItemWidth, m->Dpi);
  } else {
    in.OptColumns = g_SmTree.Options.Columns;
  }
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
  for (int i = 0; i < m->ItemCount; ++i) m->Items[i]->Rect = RECT{0, 0, -1, -1};
  int x0 = mt.Frame.left + (g.ScrollBits == SMS_HSCROLL ? mt.ScrollGap + mt.ScrollWidth : 0);
  int y0 = mt.Frame.top + (g.ScrollBits == SMS_VSCROLL ? mt.ScrollGap + mt.ScrollHeight : 0);
  for (int c = 0, i = m->FirstVisible; c < g.Columns; ++c)
    for (int r = 0; r < g.Rows && i < m->ItemCount; ++r, ++i) {
      int x = x0 + c * g.ItemWidth, y = y0 + r * g.ItemHeight;
      m->Items[i]->Rect = RECT{x, y, x + g.ItemWidth - 1, y + g.ItemHeight - 1};
    }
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
  m->ScrollState[0] = m->ScrollState[1] = g.ScrollBits ? 0 : 3;
  if (m->Level > 0 && m->Level - 1 < g_SmTree.Count) {
    LONG left = g_SmTree.Stack[m->Level - 1]->State & SMS_LEFTWARDS;
    InterlockedAnd(&m->State, ~SMS_LEFTWARDS);
    InterlockedOr(&m->State, left);
  }
  RestoreSelection(m);
  if (g.ScrollBits && m->FirstVisible == 0) m->ScrollState[0] = -1;  // nothing above the first item
  LayoutSubMenuItems(m);
  UpdateSubMenuTooltipTools(m);
  SmPlaceInput in = {m->Level, (m->State & SMS_LEFTWARDS) != 0, m->Anchor, SIZE{g.Width, g.Height}, work, mt};
  int left = 0;
  POINT p = ComputeSubMenuPosition(in, &left);
  InterlockedAnd(&m->State, ~SMS_LEFTWARDS);
  if (left) InterlockedOr(&m->State, SMS_LEFTWARDS);
  SetWindowPos(m->Window, HWND_TOPMOST, p.x, p.y, g.Width, g.Height, SWP_NOACTIVATE);
}

// Entries of the level's folders as the builder counts them (before any
// filter); -1 when a folder cannot be read.
static int CountFolderEntries(const OpenMenu* m) {
  int total = 0;
  for (LPCITEMIDLIST folder : {(LPCITEMIDLIST)m->Folder, (LPCITEMIDLIST)m->SecondFolder}) {
    if (!folder) continue;
    IShellFolder* sf = BindShellFolder(folder);
    if (!sf) return -1;
    IEnumIDList* en = nullptr;
    SHCONTF what = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN | SHCONTF_INCLUDESUPERHIDDEN;
    if (sf->EnumObjects(nullptr, what, &en) == S_OK && en) {
      LPITEMIDLIST child = nullptr;
      while (en->Next(1, &child, nullptr) == S_OK && child) {
        total++;
        FreePidl(child);
      }
      en->Release();
    }
    sf->Release();
  }
  return total;
}

// The Recycle Bin is never shown as a menu: the tree closes from its level.
static int RefuseRecycleBin(OpenMenu* m) {
  if (m->Kind != SMK_FOLDER || !IsSpecialFolderPidl(m->Folder, CSIDL_BITBUCKET)) return 0;
  int level = FindLevelOfWindow(m->Window);
  HWND to = g_App.MainWnd ? g_App.MainWnd : g_SmTree.Host;
  if (level >= 0 && to) PostMessageW(to, WMA_CLOSESUBMENUS, (WPARAM)level, 0);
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

void AdoptBuiltItems(OpenMenu* m) {
  SmHeap* heap = OwnersOf(m)->Heap;
  FreeSmItemArray(heap, m->Items, m->ItemCount);
  m->Items = m->Built;
  m->ItemCount = m->BuiltCount;
  m->EntryCount = m->BuiltEntries;
  m->ItemWidth = m->BuiltWidth;
  m->ItemHeight = m->BuiltHeight;
  m->Built = nullptr;
  m->BuiltCount = 0;
  if (!m->Items || RefuseRecycleBin(m)) return;
  int again = IsWindowVisible(m->Window);
  SizeAndPlaceSubMenu(m);
  // A layered level shows nothing until its first push, which the posted
  // redraw makes once the window has its size.
  PostSubMenuRedraw(m);
  // A level appearing under a resting mouse gets a mouse move from the
  // system: the entry the keys or the build chose stays current until the
  // mouse really moves.
  KeepSubMenuCursor();
  ShowWindow(m->Window, SW_SHOWNOACTIVATE);
  InterlockedOr(&m->State, SMS_SHOWN);
  if (m->Level == 0) BringToForeground(m->Window, 0);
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

int ShowSubMenuWindow(int level, int keep) {
  if (level < 0 || level >= g_SmTree.Count) return 0;
  OpenMenu* m = g_SmTree.Stack[level];
  if (RefuseRecycleBin(m)) return 0;
  if (!m->Window || SubMenuBuilderRunning(m) || (g_SmTree.State & SMTS_CLOSING)) return 0;
  // The items changed under an open child menu, or the folder holds another
  // number of entries now: build it again with the same window.
  int count = !keep && m->Kind == SMK_FOLDER ? CountFolderEntries(m) : -1;
  // Beside the parent's entry whose child this is, wherever it lies now.
  if (level > 0) {
    OpenMenu* parent = g_SmTree.Stack[level - 1];
    int at = parent->OpenChild;
    if (parent->Window && at >= 0 && at < parent->ItemCount) {
      RECT r = parent->Items[at]->Rect;
      MapWindowPoints(parent->Window, nullptr, (POINT*)&r, 2);
      m->Anchor = r;
    }
  }
  if (!keep && ((m->Kind >= 1 && m->Kind <= 10000) || (count >= 0 && count != m->EntryCount))) {
    // The levels above stay while it builds; the open child's mark finds
    // its entry again afterwards.
    m->Hover = m->Pressed = m->OpenChild = -1;
    return StartSubMenuBuilder(m);
  }
  SizeAndPlaceSubMenu(m);
  RefreshSubMenu(m);
  if (level + 1 < g_SmTree.Count && m->OpenChild >= 0) ShowSubMenuWindow(level + 1, 0);
  return 0;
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
    v.Building = m->Built != nullptr || (m->Builder && WaitForSingleObject(m->Builder, 0) != WAIT_OBJECT_0);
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
