// The move of child-menu buttons inside the sub-menus: the record of what
// is dragged, the hover over the levels, the insertion mark drawn by saving
// and restoring a strip of pixels, the drag image, and the drop into the
// item store.
#include "submenu/drag.h"

#include <vector>

#include "core/dragdrop.h"
#include "core/hookbind.h"
#include "core/mainwnd.h"
#include "core/shellhelp.h"
#include "render/backbuffer.h"
#include "render/dragfeedback.h"
#include "render/draw.h"
#include "render/layout.h"
#include "render/skin.h"
#include "state.h"
#include "store/grid.h"
#include "store/items.h"
#include "store/lists.h"
#include "submenu/commands.h"
#include "submenu/layout.h"
#include "submenu/mouse.h"
#include "submenu/open.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"

// --- rules without windows ---------------------------------------------------------------

void PlanSmButtonDrop(const int* dragged, int count, int at, int sameList, int copy, SmDropStep* steps,
                      int* openChild) {
  // Later indexes, rewritten as the earlier buttons move.
  int* h = (int*)HeapAlloc(GetProcessHeap(), 0, (count > 0 ? count : 1) * sizeof(int));
  // Without scratch memory, every step is a plain move of its original index to at, with no skips.
  // The open child is left as it was.
  if (!h) {
    for (int k = 0; k < count; ++k) steps[k] = SmDropStep{1, dragged[k], at};
    return;
  }
  // h holds the current positions of the buttons not yet placed. Each step rewrites them.
  for (int k = 0; k < count; ++k) h[k] = dragged[k];
  // n is the insertion point, and it advances as buttons land.
  int n = at;
  int child = openChild ? *openChild : -1;
  for (int k = 0; k < count; ++k) {
    int c = h[k];
    steps[k] = SmDropStep{0, c, n};
    // Only a move within the same list can already be in place. That means right at n, or just
    // before it.
    if (sameList && !copy && (c == n || c == n - 1)) {
      // It already lies at the insertion point; the next one follows it.
      // A copy is always made, even of the button at the mark.
      steps[k].Skip = 1;
      // The next button goes right after this one.
      n = c + 1;
      continue;
    }
    // shift(x): where an index of the source list lies after this step.
    auto shift = [&](int x) {
      if (x < 0) return x;
      // In another list, a move takes the button out of the source, so later source indices drop
      // by one. A copy leaves the source alone.
      if (!sameList) return copy ? x : (x > c ? x - 1 : x);
      // An insertion before n pushes n itself along too.
      if (copy) return x >= n ? x + 1 : x;
      // A forward move takes out c and inserts before n, so the indices between them drop by one.
      // A backward move raises those in [n, c) by one.
      if (c < n) return (x > c && x < n) ? x - 1 : x;
      return (x >= n && x < c) ? x + 1 : x;
    };
    // Example: the same list, moving {2, 5} to 8. Step 1 moves 2, and 5 becomes 4. n stays 8, so
    // step 2 moves 4 to 8 and the pair lands together, in order.
    for (int j = k + 1; j < count; ++j) h[j] = shift(h[j]);
    if (child >= 0) {
      // If the open child is the moved button itself, it follows the button. In the same list it
      // lands at n - 1 when moving forward, or at n when moving back. In another list it leaves
      // this level and becomes -1.
      if (child == c && !copy) child = sameList ? (c < n ? n - 1 : n) : -1;
      else child = shift(child);
    }
    // A copy, another list or a backward move each grow the run before n. A forward move frees a
    // slot before n instead.
    if (!sameList || copy || c > n) ++n;  // moving forward keeps n
  }
  if (openChild) *openChild = child;
  HeapFree(GetProcessHeap(), 0, h);
}

// Both edges count, matching the inclusive item rectangles.
static int InRect(const RECT& r, POINT p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Over a visible item, the insertion goes before it, and the mark sits at the item's top-left
// corner. Below the last item, the insertion goes at the end, and the mark sits just under that
// item. The end case only applies while the last item is visible and the point is right of its
// left edge.
int SmInsertIndexAt(const SmMarkInput& in, POINT p, POINT* mark) {
  int last = in.First + in.Visible;
  if (last > in.Count) last = in.Count;
  for (int i = in.First; i < last; ++i)
    if (InRect(in.Rects[i], p)) {
      if (mark) *mark = POINT{in.Rects[i].left, in.Rects[i].top};
      return i;
    }
  // Points over the shown scroll buttons give no place.
  if (in.ScrollShown && (InRect(in.Scroll[0], p) || InRect(in.Scroll[1], p))) return -1;
  // There is no end place for an empty list, when the view stops before the last item, or when
  // nothing is visible.
  if (in.Count <= 0 || last < in.Count || last <= in.First) return -1;
  const RECT& end = in.Rects[in.Count - 1];
  if (p.y > end.bottom && p.x >= end.left) {
    if (mark) *mark = POINT{end.left, end.bottom + 1};
    return in.Count;
  }
  return -1;
}

// The thickness is 4 pixels up to 96 DPI, and DPI / 24 above that. For example, 144 DPI gives 6
// and 192 DPI gives 8.
int SmMarkThickness(int dpi) { return dpi <= 96 ? 4 : dpi / 24; }

// Two or more dragged entries get room for the stacked faces that PaintSmDragImage draws. At 96
// DPI, e = 11 adds 10 pixels, which is 5 * 2. At 192 DPI, e = 21 adds 20, which is 5 * 4.
SIZE SmDragImageSize(RECT item, int dragged, int dpi) {
  SIZE s = {item.right - item.left + 1, item.bottom - item.top + 1};
  if (dragged >= 2) {
    int e = dpi <= 96 ? 11 : dpi / 48 * 5 + 1;
    s.cx = item.right - item.left + e;
    s.cy = item.bottom - item.top + e;
  }
  return s;
}

// --- the dragged entries -----------------------------------------------------------------

struct SmDragSourceRec {
  int Active;
  int Move;  // buttons moved inside the menus (not an OLE drag)
  OpenMenu Menu;  // the source level's record as it was (its items are not read)
  // Level indices of the dragged entries, ascending when they came from the selection.
  int* List;
  int Count;
  SmItem Item;  // the entry under the cursor, its name copied
  // This copy is owned here, so Item.Name stays valid after the level frees its own items.
  wchar_t* Name;
  // Per dragged entry: its button, or its folder and relative ID list.
  ButtonInfo** Buttons;
  LPITEMIDLIST* Parents;
  LPITEMIDLIST* Children;
  HWND Kept;  // the source level's window after the level closed
};
// One record serves the single drag in progress. ReleaseSmDragSource zeroes it.
static SmDragSourceRec g_SmDrag;
// The window of the level with a pending hover timer (levels may go meanwhile).
static HWND s_hoverTimerLevel;

int SmButtonMoveActive() { return g_SmDrag.Active && g_SmDrag.Move; }

// Memory comes from the process heap, zero-filled. A request for 0 bytes still gets 1 byte, so a
// non-null pointer means success.
static void* HeapZero(size_t bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1); }

// Only the source level's window is kept. Its close waits until ReleaseSmDragSource.
int KeepSmDragSourceWindow(HWND w) {
  if (!g_SmDrag.Active || !w || w != g_SmDrag.Menu.Window) return 0;
  g_SmDrag.Kept = w;
  return 1;
}

HWND KeptSmDragSourceWindow() { return g_SmDrag.Kept; }

void ReleaseSmDragSource() {
  // Read before the record is zeroed. The window is closed last, by a posted message.
  HWND kept = g_SmDrag.Kept;
  for (int i = 0; i < g_SmDrag.Count; ++i) {
    if (g_SmDrag.Parents) FreePidl(g_SmDrag.Parents[i]);
    if (g_SmDrag.Children) FreePidl(g_SmDrag.Children[i]);
  }
  for (void* p : {(void*)g_SmDrag.List, (void*)g_SmDrag.Name, (void*)g_SmDrag.Buttons, (void*)g_SmDrag.Parents,
                  (void*)g_SmDrag.Children})
    if (p) HeapFree(GetProcessHeap(), 0, p);
  memset(&g_SmDrag, 0, sizeof g_SmDrag);
  if (kept && IsWindow(kept)) PostMessageW(kept, WM_CLOSE, 0, 0);
}

// From here on, DescribeSmDragItems answers from the ID lists only, and the drag image draws no
// button.
void ForgetSmDragButtons() {
  for (int i = 0; g_SmDrag.Buttons && i < g_SmDrag.Count; ++i) g_SmDrag.Buttons[i] = nullptr;
  g_SmDrag.Item.Button = nullptr;
}

void SaveSmDragSource(OpenMenu* m, int item) {
  // Any earlier record is freed first, so a failed save leaves the drag inactive.
  ReleaseSmDragSource();
  if (!m || !m->Items || item < 0 || item >= m->ItemCount) return;
  g_SmDrag.Menu = *m;
  // Without a selection, exactly one entry is dragged.
  int n = m->SelectionCount > 0 ? m->SelectionCount : 1;
  g_SmDrag.List = (int*)HeapZero(n * sizeof(int));
  g_SmDrag.Buttons = (ButtonInfo**)HeapZero(n * sizeof(ButtonInfo*));
  g_SmDrag.Parents = (LPITEMIDLIST*)HeapZero(n * sizeof(LPITEMIDLIST));
  g_SmDrag.Children = (LPITEMIDLIST*)HeapZero(n * sizeof(LPITEMIDLIST));
  if (!g_SmDrag.List || !g_SmDrag.Buttons || !g_SmDrag.Parents || !g_SmDrag.Children) {
    ReleaseSmDragSource();
    return;
  }
  for (int k = 0; k < n; ++k) {
    // The selection is used in its ascending order. Without one, the hover is used, and failing
    // that the pressed item.
    int i = m->SelectionCount > 0 ? m->Selection[k] : m->Hover >= 0 ? m->Hover : item;
    g_SmDrag.List[k] = i;
    if (i < 0 || i >= m->ItemCount) continue;
    const SmItem* it = m->Items[i];
    g_SmDrag.Buttons[k] = it->Button;
    if (it->Pidl) {
      // The folder is cloned with each entry, so the description does not depend on the level
      // staying open.
      LPCITEMIDLIST folder = (it->Attributes & SMA_SECOND) && m->SecondFolder ? m->SecondFolder : m->Folder;
      g_SmDrag.Parents[k] = ClonePidl(folder);
      g_SmDrag.Children[k] = ClonePidl(it->Pidl);
    }
  }
  g_SmDrag.Count = n;
  g_SmDrag.Item = *m->Items[item];
  // The copy drops the pointers into the level's heap. Its name is replaced below with an owned
  // copy.
  g_SmDrag.Item.Pidl = nullptr;
  g_SmDrag.Item.Extension = nullptr;
  g_SmDrag.Item.Overlay = nullptr;
  if (const wchar_t* name = m->Items[item]->Name) {
    size_t chars = lstrlenW(name) + 1;
    g_SmDrag.Name = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, chars * sizeof(wchar_t));
    if (g_SmDrag.Name) memcpy(g_SmDrag.Name, name, chars * sizeof(wchar_t));
  }
  g_SmDrag.Item.Name = g_SmDrag.Name;
  g_SmDrag.Active = 1;
}

static int IsDraggedIndex(int i) {
  for (int k = 0; k < g_SmDrag.Count; ++k)
    if (g_SmDrag.List[k] == i) return 1;
  return 0;
}

int IsSmDraggedEntry(const OpenMenu* m, int i) {
  // This only applies during the drag itself, and only to levels of the same kind as the source.
  return g_SmDrag.Active && (g_SmTree.State & SMTS_DRAGGING) && m && m->Kind == g_SmDrag.Menu.Kind && IsDraggedIndex(i);
}

// The caller owns the copy and frees it with the COM allocator. Returns its size in bytes, or 0
// when there is nothing to copy.
static int CopyPidlOut(LPCITEMIDLIST list, void* out) {
  if (!list || !out) return 0;
  UINT size = PidlSize(list);
  LPITEMIDLIST copy = (LPITEMIDLIST)CoTaskMemAlloc(size);
  if (!copy) return 0;
  memcpy(copy, list, size);
  *(LPITEMIDLIST*)out = copy;
  return (int)size;
}

int DescribeSmDragItems(int kind, int index, void* out) {
  if (!g_SmDrag.Active || !(g_SmTree.State & SMTS_DRAGGING)) return 0;
  // The count is never below 1.
  if (kind == DII_COUNT) return g_SmDrag.Count > 0 ? g_SmDrag.Count : 1;
  // The PARENT and CHILD outputs start as null, so a refused request leaves null behind.
  if (out && (kind == DII_PARENT || kind == DII_CHILD)) *(LPITEMIDLIST*)out = nullptr;
  if (index < 0 || index >= g_SmDrag.Count) return 0;
  if (ButtonInfo* b = g_SmDrag.Buttons[index]) {
    if (kind == DII_FILES) {
      UINT t = ItemTypeOf(b->Type);
      // Button types below 4, folder-like buttons and shell items give 1, and type 4 gives 2. Any
      // other button gives 0.
      if (t < 4 || (b->Type & IT_FOLDERLIKE) || t == IT_SHELLITEM) return 1;
      return t == 4 ? 2 : 0;
    }
    return DescribeDraggedButton(b, kind, out);
  }
  LPCITEMIDLIST parent = g_SmDrag.Parents[index], child = g_SmDrag.Children[index];
  if (!child) return 0;
  switch (kind) {
    case DII_FILES:
      return 1;
    case DII_PARENT:
      return CopyPidlOut(parent, out);
    case DII_CHILD:
      return CopyPidlOut(child, out);
    case DII_TEXT: {
      LPITEMIDLIST full = CombinePidl(parent, child);
      wchar_t path[MAX_PATH] = L"";
      // If no file-system path exists, the text is empty.
      if (!full || !SHGetPathFromIDListW(full, path)) path[0] = 0;
      FreePidl(full);
      int n = lstrlenW(path);
      // The caller's buffer must hold MAX_PATH characters. The return value is the length, not
      // counting the terminator.
      if (out) memcpy(out, path, (n + 1) * sizeof(wchar_t));
      return n;
    }
  }
  return 0;
}

// --- the insertion mark ------------------------------------------------------------------

struct SmMarkState {
  HWND Window;
  RECT Rect;  // inclusive; empty when none
  int Index, Kind;
};
// The mark rectangle is inclusive, so {0, 0, -1, -1} is empty, while {0, 0, 0, 0} would cover one
// pixel.
static SmMarkState s_mark = {nullptr, {0, 0, -1, -1}, -1, 0};

static int IsEmptyMark(const RECT& r) { return r.right < r.left || r.bottom < r.top; }

static OpenMenu* LevelOfWindow(HWND w) {
  int i = w ? FindLevelOfWindow(w) : -1;
  return i >= 0 ? g_SmTree.Stack[i] : nullptr;
}

RECT CurrentSmInsertMark(HWND* window) {
  if (window) *window = s_mark.Window;
  return s_mark.Rect;
}

static void FreeMarkBuffer(OpenMenu* m);
void FreeSmMarkBuffer(OpenMenu* m) { FreeMarkBuffer(m); }

// The old bitmap goes back into the DC before the DC is deleted, so the strip bitmap can then be
// deleted too.
static void FreeMarkBuffer(OpenMenu* m) {
  if (m->MarkDc) {
    if (m->MarkOld) SelectObject(m->MarkDc, m->MarkOld);
    DeleteDC(m->MarkDc);
  }
  if (m->MarkBitmap) DeleteObject(m->MarkBitmap);
  m->MarkDc = nullptr;
  m->MarkBitmap = nullptr;
  m->MarkOld = nullptr;
  m->MarkWidth = m->MarkHeight = 0;
}

// A 32-bit DIB: the saved strip keeps the alpha of a layered level.
static int MakeMarkBuffer(OpenMenu* m, int width, int height) {
  // An existing buffer that is large enough is reused.
  if (m->MarkDc && m->MarkWidth >= width && m->MarkHeight >= height) return 1;
  FreeMarkBuffer(m);
  m->MarkBitmap = MakeBitmap(nullptr, width, height);
  m->MarkDc = m->MarkBitmap ? CreateCompatibleDC(nullptr) : nullptr;
  if (!m->MarkDc) {
    FreeMarkBuffer(m);
    return 0;
  }
  m->MarkOld = SelectObject(m->MarkDc, m->MarkBitmap);
  m->MarkWidth = width;
  m->MarkHeight = height;
  return 1;
}

// A layered level draws into its back buffer and is pushed to the screen afterwards. Other levels
// are drawn through the window's DC.
static int Layered(const OpenMenu* m) {
  return m->BackDc && (GetWindowLongW(m->Window, GWL_EXSTYLE) & WS_EX_LAYERED);
}

// The mark over a per-pixel alpha buffer: the inverse of the colour at its
// centre, nearly opaque, written straight into the pixels.
static void FillAlphaMark(HDC dc, const RECT& r) {
  DIBSECTION ds = {};
  HGDIOBJ bmp = GetCurrentObject(dc, OBJ_BITMAP);
  // Only a 32-bit DIB with readable bits takes the alpha path. Anything else is simply inverted.
  if (!bmp || GetObjectW(bmp, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits || ds.dsBm.bmBitsPixel != 32) {
    RECT f = {r.left, r.top, r.right + 1, r.bottom + 1};
    InvertRect(dc, &f);
    return;
  }
  int w = ds.dsBm.bmWidth, h = ds.dsBm.bmHeight;
  // The strip starts no higher or further left than the bitmap's first pixel.
  int px = r.left < 0 ? 0 : r.left, py = r.top < 0 ? 0 : r.top;
  if (px >= w || py >= h) return;
  // The header's sign does not tell the row order (Wine reports a top-down
  // buffer with a positive height): a pixel set through GDI at the strip's
  // corner, which the mark covers next anyway, shows where row py lies.
  DWORD* probe = (DWORD*)((BYTE*)ds.dsBm.bmBits + (size_t)py * ds.dsBm.bmWidthBytes) + px;
  // GDI batches calls, so the flushes make the test pixel land in memory before it is read
  // directly.
  GdiFlush();
  SetPixelV(dc, px, py, RGB(1, 2, 3));
  GdiFlush();
  // RGB(1, 2, 3) appears as 0x010203 in a 32-bit pixel. A match means row py lies py rows from the
  // start of the bits.
  int topDown = (*probe & 0xFFFFFF) == 0x010203;
  auto row = [&](int y) { return (DWORD*)((BYTE*)ds.dsBm.bmBits + (size_t)(topDown ? y : h - 1 - y) * ds.dsBm.bmWidthBytes); };
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // A centre outside the bitmap counts as opaque black.
  DWORD centre = (cx >= 0 && cx < w && cy >= 0 && cy < h) ? row(cy)[cx] : 0xFF000000;
  BYTE a = (BYTE)(centre >> 24);
  // Pixels are premultiplied: the colour is a fraction of the alpha.
  auto plain = [&](int shift) { return a ? (BYTE)(((centre >> shift) & 0xFF) * 255 / a) : (BYTE)0; };
  // Example: a centre alpha of 128 with a stored red of 64 gives a plain red of 127, inverted to
  // 128.
  BYTE red = (BYTE)(255 - plain(16)), green = (BYTE)(255 - plain(8)), blue = (BYTE)(255 - plain(0));
  const BYTE alpha = 254;
  // The pixel is premultiplied again by alpha 254. For example, red 128 gives 128 * 254 / 255 =
  // 127.
  DWORD pixel = ((DWORD)alpha << 24) | ((DWORD)(red * alpha / 255) << 16) | ((DWORD)(green * alpha / 255) << 8) |
                (DWORD)(blue * alpha / 255);
  GdiFlush();
  // Both bounds are inclusive, and the rows stop at the bitmap's edge.
  for (int y = py; y <= r.bottom && y < h; ++y) {
    DWORD* p = row(y);
    for (int x = px; x <= r.right && x < w; ++x) p[x] = pixel;
  }
}

// Without SMIM_DRAW, the current mark is erased by copying the saved strip back into whichever
// level shows it, which need not be m. With SMIM_DRAW, the strip under r is saved and then
// inverted or painted. A mark is only ever drawn after the old one is erased.
void DrawSmInsertMark(OpenMenu* m, UINT mode, const RECT* r, int push) {
  if (!(mode & SMIM_DRAW)) {
    OpenMenu* shown = LevelOfWindow(s_mark.Window);
    if (shown && IsWindow(s_mark.Window) && !IsEmptyMark(s_mark.Rect) && shown->MarkDc) {
      const RECT& k = s_mark.Rect;
      int release = 0;
      HDC dc = Layered(shown) ? shown->BackDc : (release = 1, GetDC(shown->Window));
      if (dc) {
        BitBlt(dc, k.left, k.top, k.right - k.left + 1, k.bottom - k.top + 1, shown->MarkDc, 0, 0, SRCCOPY);
        if (release) ReleaseDC(shown->Window, dc);
        else if (push) PushLayeredWindow(shown->Window, shown->BackDc, 0, 255);
      }
    }
    s_mark.Window = nullptr;
    s_mark.Rect = RECT{0, 0, -1, -1};
    // SMIM_FREE also frees m's buffer, not the buffer of the level that showed the mark.
    if ((mode & SMIM_FREE) && m) FreeMarkBuffer(m);
    return;
  }
  if (!m || !m->Window || !r || IsEmptyMark(*r)) return;
  // The buffer is at least one item wide, so later marks on the same level reuse it.
  int width = m->ItemWidth > r->right - r->left + 1 ? m->ItemWidth : r->right - r->left + 1;
  if (!MakeMarkBuffer(m, width, r->bottom - r->top + 1)) return;
  int release = 0;
  HDC dc = Layered(m) ? m->BackDc : (release = 1, GetDC(m->Window));
  if (!dc) return;
  // The pixels are saved before painting, so erasing can restore exactly what was there.
  BitBlt(m->MarkDc, 0, 0, r->right - r->left + 1, r->bottom - r->top + 1, dc, r->left, r->top, SRCCOPY);
  // The alpha mark is used only when sub-menus are layered and this level is drawn layered.
  if (SubMenusLayered() && Layered(m)) {
    FillAlphaMark(dc, *r);
  } else {
    RECT f = {r->left, r->top, r->right + 1, r->bottom + 1};
    InvertRect(dc, &f);
  }
  if (release) ReleaseDC(m->Window, dc);
  else if (push) PushLayeredWindow(m->Window, m->BackDc, 0, 255);
  s_mark.Window = m->Window;
  s_mark.Rect = *r;
}

static void FreeAllMarkBuffers() {
  for (int i = 0; i < g_SmTree.Count; ++i) FreeMarkBuffer(g_SmTree.Stack[i]);
}

int UpdateSmDragMark(OpenMenu* m, int mode, int push) {
  if (g_SmDrag.Active) {
    // The drag image is created on the first move, follows the cursor on move and remove, and
    // closes at the end or drop.
    if (mode == SMDM_FIRST) ShowSmDragWindow(1);
    else if (mode == SMDM_MOVE || mode == SMDM_REMOVE) ShowSmDragWindow(2);
    else if (mode == SMDM_END || mode == SMDM_DROP) ShowSmDragWindow(6);
  }
  if (mode == SMDM_FIRST || mode == SMDM_MOVE) {
    int index = -1;
    POINT at = {0, 0};
    POINT screen = SubMenuEventPoint();
    // The mark only appears when this level's own window is the one under the point.
    if (m && m->Items && m->Window && WindowFromPoint(screen) == m->Window) {
      POINT client = screen;
      ScreenToClient(m->Window, &client);
      // The item rectangles are copied into one array because SmInsertIndexAt takes plain
      // rectangles.
      RECT* rects = (RECT*)HeapZero(m->ItemCount * sizeof(RECT));
      if (rects) {
        for (int i = 0; i < m->ItemCount; ++i) rects[i] = m->Items[i]->Rect;
        SmMarkInput in = {rects, m->ItemCount, m->FirstVisible, m->Rows * m->Columns, {m->Scroll[0], m->Scroll[1]},
                          (m->State & (SMS_VSCROLL | SMS_HSCROLL)) != 0};
        index = SmInsertIndexAt(in, client, &at);
        HeapFree(GetProcessHeap(), 0, rects);
      }
      // Before a dragged entry of its own level nothing would move.
      if (index >= 0 && g_SmDrag.Active && m->Kind == g_SmDrag.Menu.Kind && IsDraggedIndex(index)) index = -1;
    }
    if (index < 0) {
      DrawSmInsertMark(m, 0, nullptr, push);
      s_mark.Index = -1;
      return -1;
    }
    int thick = SmMarkThickness(m->Dpi);
    // The end place (index == ItemCount) takes its width from the last item.
    const RECT& item = m->Items[index < m->ItemCount ? index : m->ItemCount - 1]->Rect;
    RECT r = {at.x, at.y, at.x + (item.right - item.left), at.y + thick - 1};
    // When the mark is already at this spot, nothing is redrawn, which avoids flicker.
    if (s_mark.Window == m->Window && s_mark.Rect.left == r.left && s_mark.Rect.top == r.top) return index;
    DrawSmInsertMark(m, 0, nullptr, push);
    DrawSmInsertMark(m, SMIM_DRAW, &r, push);
    s_mark.Index = index;
    s_mark.Kind = m->Kind;
    return index;
  }
  if (mode == SMDM_REMOVE) {
    DrawSmInsertMark(m, 0, nullptr, push);
    s_mark.Index = -1;
    return -1;
  }
  if (mode == SMDM_END || mode == SMDM_DROP) {
    // A drop gives a place only while the mark is shown on a level that still exists.
    // MakeSmDropPlace turns its index and level kind into that place.
    int shown = s_mark.Window && !IsEmptyMark(s_mark.Rect) && LevelOfWindow(s_mark.Window);
    int result = shown && s_mark.Index >= 0 ? MakeSmDropPlace(s_mark.Index, s_mark.Kind) : -1;
    DrawSmInsertMark(nullptr, 0, nullptr, push);
    FreeAllMarkBuffers();
    s_mark.Index = -1;
    // An end returns -1 even when a mark was shown.
    return mode == SMDM_DROP ? result : -1;
  }
  return -1;
}

// --- the drag image ----------------------------------------------------------------------

static const wchar_t kSmDragClass[] = L"VnSmDragWndClass";

// The drag image window. It holds a bitmap of the painted image, rescaled when the DPI changes.
struct SmDragWindow {
  HWND Window;
  int Dpi;
  SIZE Size;
  HDC ImageDc;
  HBITMAP Image;
  HGDIOBJ ImageOld;
};
static SmDragWindow s_dragWnd;

HWND CurrentSmDragWindow() { return s_dragWnd.Window; }

// The window sits offset down and to the right of the cursor, scaled to the DPI.
static POINT DragWindowPoint(int dpi) {
  POINT p;
  GetCursorPos(&p);
  p.x += ScaleForDpi(13, dpi);
  p.y += ScaleForDpi(6, dpi);
  return p;
}

// The dragged entry, and with several a stack of faces behind it.
static void PaintSmDragImage(HDC dc, SIZE size) {
  if (!g_SmDrag.Active) return;
  // Menus below 96 DPI paint at 96.
  int dpi = g_SmDrag.Menu.Dpi >= 96 ? g_SmDrag.Menu.Dpi : 96;
  RECT all = {0, 0, size.cx, size.cy};
  // Non-layered windows are filled with the skin's clip colour first.
  if (!SubMenusLayered()) {
    HBRUSH clip = CreateSolidBrush(g_App.Skin.ClipColor);
    FillRect(dc, &all, clip);
    DeleteObject(clip);
  }
  SmMetrics mt;
  SubMenuMetrics(dpi, &mt);
  // The clip reaches out by the frame metrics, so the items draw as they do inside a framed menu.
  RECT clip = {-mt.Frame.left, -mt.Frame.top, size.cx - 1 + mt.Frame.right, size.cy - 1 + mt.Frame.bottom};
  const FontEntry* font = g_SmDrag.Menu.Font ? &g_SmDrag.Menu.Font->Font : nullptr;
  RECT item = {0, 0, size.cx - 1, size.cy - 1};
  if (g_SmDrag.Count >= 2) {
    // Five faces are drawn from the back (k = 5) forward, and every other face is marked as
    // current. At 96 DPI, v = 2 puts them at offsets 10, 8, 6, 4 and 2. The front item then
    // shrinks by 10 so it fits in front of them.
    int v = dpi <= 96 ? 2 : dpi / 48;
    for (int k = 5; k >= 1; --k) {
      RECT face = {k * v, k * v, size.cx - 1 - (5 - k) * v, size.cy - 1 - (5 - k) * v};
      DrawSmItem(dc, &g_SmDrag.Item, font, g_SmDrag.Menu.IconSize, nullptr, dpi,
                 SMD_FACE_ONLY | ((k % 2) ? SMD_CURRENT : 0u), &face, &clip);
    }
    item.right -= 5 * v;
    item.bottom -= 5 * v;
  }
  DrawSmItem(dc, &g_SmDrag.Item, font, g_SmDrag.Menu.IconSize, nullptr, dpi, SMD_NO_ARROW | SMD_CURRENT, &item,
             &clip);
}

static void FreeDragImage() {
  if (s_dragWnd.ImageDc) {
    if (s_dragWnd.ImageOld) SelectObject(s_dragWnd.ImageDc, s_dragWnd.ImageOld);
    DeleteDC(s_dragWnd.ImageDc);
  }
  if (s_dragWnd.Image) DeleteObject(s_dragWnd.Image);
  s_dragWnd.ImageDc = nullptr;
  s_dragWnd.Image = nullptr;
  s_dragWnd.ImageOld = nullptr;
}

LRESULT CALLBACK SmDragWndProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  // Key and mouse messages go to the launcher window, so its drag loop still sees them.
  if ((message >= WM_KEYDOWN && message <= WM_SYSDEADCHAR) || (message >= WM_MOUSEMOVE && message <= WM_MOUSEHWHEEL)) {
    // The drag loop keeps its input.
    if (g_App.MainWnd) return SendMessageW(g_App.MainWnd, message, wParam, lParam);
    return 0;
  }
  switch (message) {
    case WM_CREATE: {
      RECT r;
      GetClientRect(w, &r);
      s_dragWnd.Dpi = LauncherDpi();
      s_dragWnd.Size = SIZE{r.right, r.bottom};
      // The image is the size of the client area at creation.
      s_dragWnd.Image = r.right > 0 && r.bottom > 0 ? MakeBitmap(nullptr, r.right, r.bottom) : nullptr;
      s_dragWnd.ImageDc = s_dragWnd.Image ? CreateCompatibleDC(nullptr) : nullptr;
      if (!s_dragWnd.ImageDc) {
        FreeDragImage();  // no image: the drag goes on without one
        return 0;
      }
      s_dragWnd.ImageOld = SelectObject(s_dragWnd.ImageDc, s_dragWnd.Image);
      PaintSmDragImage(s_dragWnd.ImageDc, s_dragWnd.Size);
      // Layered windows show the image at alpha 179 through one push, so no WM_PAINT is needed.
      if (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED) PushLayeredWindow(w, s_dragWnd.ImageDc, 0, 179);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (dc && s_dragWnd.ImageDc && !(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED)) {
        RECT c;
        GetClientRect(w, &c);
        StretchBlt(dc, 0, 0, c.right, c.bottom, s_dragWnd.ImageDc, 0, 0, s_dragWnd.Size.cx, s_dragWnd.Size.cy, SRCCOPY);
      }
      EndPaint(w, &ps);
      return 0;
    }
    case WM_DPICHANGED: {
      // Another monitor: the same image, scaled to its DPI.
      int dpi = LOWORD(wParam);
      // An unchanged DPI, or an unknown old DPI that would divide by zero, is ignored.
      if (dpi <= 0 || dpi == s_dragWnd.Dpi || !s_dragWnd.Dpi) return 0;
      // Example: a 100 by 30 image moving from 96 to 144 DPI becomes 150 by 45.
      int width = s_dragWnd.Size.cx * dpi / s_dragWnd.Dpi, height = s_dragWnd.Size.cy * dpi / s_dragWnd.Dpi;
      RECT r;
      GetWindowRect(w, &r);
      MoveWindow(w, r.left, r.top, width, height, FALSE);
      if ((GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED) && s_dragWnd.ImageDc && width > 0 && height > 0) {
        HDC dc = CreateCompatibleDC(s_dragWnd.ImageDc);
        HBITMAP bmp = dc ? MakeBitmap(nullptr, width, height) : nullptr;
        if (bmp) {
          HGDIOBJ old = SelectObject(dc, bmp);
          SetStretchBltMode(dc, HALFTONE);
          StretchBlt(dc, 0, 0, width, height, s_dragWnd.ImageDc, 0, 0, s_dragWnd.Size.cx, s_dragWnd.Size.cy, SRCCOPY);
          PushLayeredWindow(w, dc, 0, 153);
          // The scaled copy becomes the image.
          FreeDragImage();
          s_dragWnd.ImageDc = dc;
          s_dragWnd.Image = bmp;
          s_dragWnd.ImageOld = old;
          // Clearing dc keeps the new image from being deleted below.
          dc = nullptr;
        }
        if (dc) DeleteDC(dc);
      }
      s_dragWnd.Dpi = dpi;
      s_dragWnd.Size = SIZE{width, height};
      return 0;
    }
    case WM_MOUSEACTIVATE:
      // The window never takes activation or hit tests, so the pointer acts on the windows beneath
      // it.
      return MA_NOACTIVATE;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_DESTROY:
      FreeDragImage();
      if (s_dragWnd.Window == w) s_dragWnd.Window = nullptr;
      return 0;
  }
  return DefWindowProcW(w, message, wParam, lParam);
}

void ShowSmDragWindow(int mode) {
  // Without UpdateLayeredWindow, only the closing modes (6 and 7) run.
  if (!g_App.Api.UpdateLayeredWindow && mode != 6 && mode != 7) return;
  HWND w = s_dragWnd.Window;
  switch (mode) {
    // Mode 1 creates the window anew, mode 2 follows the cursor, mode 3 raises it to topmost, mode
    // 4 hides it off the launcher and the source level, mode 5 shows it again, and modes 6 and 7
    // close it.
    case 1: {
      if (w) SendMessageW(w, WM_CLOSE, 0, 0);
      s_dragWnd.Window = nullptr;
      if (!g_SmDrag.Active) return;
      SIZE size = SmDragImageSize(g_SmDrag.Item.Rect, g_SmDrag.Count, LauncherDpi());
      POINT p = DragWindowPoint(g_SmDrag.Menu.Dpi >= 96 ? g_SmDrag.Menu.Dpi : 96);
      s_dragWnd.Window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kSmDragClass,
                                         L"", WS_POPUP, p.x, p.y, size.cx, size.cy, nullptr, nullptr,
                                         g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr), nullptr);
      if (s_dragWnd.Window) ShowWindow(s_dragWnd.Window, SW_SHOWNOACTIVATE);
      return;
    }
    case 2: {
      if (!w) return;
      POINT p = DragWindowPoint(GetWindowDpi(w, nullptr));
      RECT r;
      GetWindowRect(w, &r);
      // The window only moves when the cursor point has changed.
      if (r.left != p.x || r.top != p.y)
        SetWindowPos(w, nullptr, p.x, p.y, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
      return;
    }
    case 3:
      if (w && IsWindowVisible(w))
        SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE);
      return;
    case 4: {
      if (!w || !IsWindowVisible(w) || !g_SmDrag.Active) return;
      POINT p;
      GetCursorPos(&p);
      HWND under = WindowFromPoint(p);
      if (under != g_App.MainWnd && under != g_SmDrag.Menu.Window) ShowWindow(w, SW_HIDE);
      return;
    }
    case 5:
      if (w && !IsWindowVisible(w)) ShowWindow(w, SW_SHOWNOACTIVATE);
      return;
    case 6:
    case 7:
      if (w) SendMessageW(w, WM_CLOSE, 0, 0);
      s_dragWnd.Window = nullptr;
      return;
  }
}

// --- the move of buttons -----------------------------------------------------------------

static int IsChildLevel(const OpenMenu* m) { return m->Kind >= 1 && m->Kind <= 10000; }

// Both the old and the new item are redrawn.
static void SetHover(OpenMenu* m, int index) {
  if (m->Hover == index) return;
  int old = m->Hover;
  m->Hover = index;
  RedrawSubMenuItem(m, old);
  RedrawSubMenuItem(m, index);
}

static void EndDragState() {
  InterlockedAnd(&g_SmTree.State, ~SMTS_DRAGGING);
  HoldDragWindow(0);
  s_hoverTimerLevel = nullptr;
}

int BeginSmButtonDrag(OpenMenu* m, int item) {
  if (!m || item < 0 || item >= m->ItemCount) return 0;
  m->Pressed = -1;
  // The open child stays open, and the levels below it close.
  if (m->OpenChild >= 0 && m->Level + 2 < g_SmTree.Count) CloseSubMenus(m->Level + 2, 0);
  // The other levels lose their hover and selection, so only the source shows its dragged entries.
  for (int i = 0; i < g_SmTree.Count; ++i) {
    OpenMenu* o = g_SmTree.Stack[i];
    if (o == m) continue;
    o->Hover = -1;
    o->SelectionCount = 0;
    RefreshSubMenu(o);
  }
  SaveSmDragSource(m, item);
  if (!g_SmDrag.Active) return 0;
  g_SmDrag.Move = 1;
  s_hoverTimerLevel = nullptr;
  InterlockedOr(&g_SmTree.State, SMTS_DRAGGING);
  HoldDragWindow(1);
  UpdateSmDragMark(m, SMDM_FIRST, 1);
  SetSubMenuCursor();
  return 1;
}

// The hover timers of a level the drag left, or of a drag that is over.
static void StopHoverTimerLevel() {
  // Timers are only killed if the window is still a level.
  if (s_hoverTimerLevel && FindLevelOfWindow(s_hoverTimerLevel) >= 0) {
    KillTimer(s_hoverTimerLevel, SM_TIMER_CASCADE);
    KillTimer(s_hoverTimerLevel, SM_TIMER_CLOSECHILD);
  }
  s_hoverTimerLevel = nullptr;
}

int SubMenuDragHover(int) {
  // Without entries of its own the drag is a launcher button's.
  int fromLauncher = !g_SmDrag.Active && g_App.Input.RearrangeDrag;
  if (!g_SmDrag.Active && !fromLauncher) return 0;
  POINT pt = SubMenuEventPoint();
  OpenMenu* hover = nullptr;
  int overLevel = 0;
  // The search runs from the deepest level, so overlapping children win. Any visible level sets
  // overLevel, but only button menus with items can take a hover.
  for (int i = g_SmTree.Count - 1; i >= 0; --i) {
    OpenMenu* o = g_SmTree.Stack[i];
    RECT r;
    if (!o->Window || !IsWindowVisible(o->Window) || !GetWindowRect(o->Window, &r) || !PtInRect(&r, pt)) continue;
    overLevel = 1;
    if (IsChildLevel(o) && o->Items) hover = o;
    break;
  }
  int item = -1;
  if (hover) {
    POINT client = pt;
    ScreenToClient(hover->Window, &client);
    // An item only counts when this window is the top window at the point.
    if (WindowFromPoint(pt) == hover->Window) item = SmItemAtPoint(hover, client);
  }
  int newHover = hover ? item : -1;
  if (hover && newHover != hover->Hover) UpdateSmDragMark(hover, SMDM_REMOVE, 1);  // a redrawn entry wipes the mark
  if (hover && item >= 0) {
    UINT delay = SubMenuShowDelay();
    int childOpen = hover->Level + 1 < g_SmTree.Count;
    // Back on the open child's item, the pending close is cancelled. Over another item, a visible
    // child closes after the delay, and a hidden child closes at once.
    if (item == hover->OpenChild) {
      KillTimer(hover->Window, SM_TIMER_CLOSECHILD);
    } else if (childOpen && hover->OpenChild >= 0) {
      if (IsWindowVisible(g_SmTree.Stack[hover->Level + 1]->Window))
        SetTimer(hover->Window, SM_TIMER_CLOSECHILD, delay, SubMenuCloseChildTimerProc);
      else
        CloseSubMenus(hover->Level + 1, 0);
      s_hoverTimerLevel = hover->Window;
    }
    if (item != hover->Hover) {
      ButtonInfo* b = hover->Items[item]->Button;
      // Dragged entries never cascade. Another child-menu button opens its menu after the delay.
      if (hover->Kind == g_SmDrag.Menu.Kind && IsDraggedIndex(item)) {
        KillTimer(hover->Window, SM_TIMER_CASCADE);
      } else if (b && ItemTypeOf(b->Type) == IT_CHILDMENU && item != hover->OpenChild) {
        SetTimer(hover->Window, SM_TIMER_CASCADE, delay, SubMenuCascadeTimerProc);
        s_hoverTimerLevel = hover->Window;
      } else {
        KillTimer(hover->Window, SM_TIMER_CASCADE);
      }
    }
  }
  if (hover) {
    SetHover(hover, newHover);
    // While over a level, the launcher's press-hold and drag-hover timers are stopped.
    if (g_App.MainWnd)
      for (UINT t : {TIMER_PRESSHOLD, TIMER_DRAGHOVER_PAGE, TIMER_DRAGHOVER_MENU}) KillTimer(g_App.MainWnd, t);
  }
  // Timers of a level the drag has left are stopped.
  if (s_hoverTimerLevel && (!hover || s_hoverTimerLevel != hover->Window)) StopHoverTimerLevel();
  if (hover) {
    UpdateSmDragMark(hover, SMDM_MOVE, 1);
  } else {
    UpdateSmDragMark(nullptr, SMDM_REMOVE, 1);
    // Mode 5 shows the drag image again over any level. Mode 4 hides it away from the launcher and
    // the source level.
    ShowSmDragWindow(overLevel ? 5 : 4);
  }
  // Off the menus the launcher's grid shows where the buttons would go.
  ShowDragFeedback(overLevel ? DFK_LEFT : DFK_MOVE, DFT_BUTTON, 1);
  // A launcher button's drag keeps the launcher's own cursor.
  if (!fromLauncher) SetSubMenuCursor();
  return overLevel;
}

int LauncherDragHover() {
  POINT p;
  GetCursorPos(&p);
  // The current cursor becomes the event point that SubMenuDragHover reads.
  NoteSubMenuEventPoint(nullptr, MAKELPARAM(p.x, p.y), 1);
  return SubMenuDragHover(0);
}

int LauncherDropPlace() {
  StopHoverTimerLevel();
  return UpdateSmDragMark(nullptr, SMDM_DROP, 1);
}

// Holding Ctrl at the drop copies instead of moving.
static int CopyHeld() { return GetAsyncKeyState(VK_CONTROL) < 0; }

// The grid cell at a page position, or -1.
static int CellAt(ItemPos pos) {
  // Cells are matched by column and row, and the first match wins.
  ItemStore& s = g_App.Store;
  for (int c = 0; s.Grid && c < s.GridCells; ++c)
    if (s.Grid[c].Column == pos.PosX && s.Grid[c].Row == pos.PosY) return c;
  return -1;
}

// A list's buttons in their order.
static std::vector<ButtonInfo*> ListButtons(int list) {
  std::vector<ButtonInfo*> out;
  // The walk stops at the first index GetItem does not return.
  for (int i = 0; ButtonInfo* b = GetItem(list, i); ++i) out.push_back(b);
  return out;
}

// The dragged buttons into the current page from cell on, one cell after
// the other along the page's fill direction. 1 when one moved.
static int DropOnPage(int srcList, int cell, int copy, int* openChild) {
  ItemStore& s = g_App.Store;
  if (cell < 0 || cell >= s.GridCells || !s.Grid) return 0;
  SmDropStep* steps = (SmDropStep*)HeapZero(g_SmDrag.Count * sizeof(SmDropStep));
  if (!steps) return 0;
  // Planned as if going into another list at 0, so the plan only supplies the shifted source
  // indices.
  PlanSmButtonDrop(g_SmDrag.List, g_SmDrag.Count, 0, 0, copy, steps, openChild);
  int last = -1;
  // last is the final step whose button still exists. Later steps are not tried.
  for (int k = 0; k < g_SmDrag.Count; ++k)
    if (GetItem(srcList, steps[k].From)) last = k;
  ItemPos pos = {s.Grid[cell].Column, s.Grid[cell].Row};
  int columnFirst = ViewModeVertical(CurrentViewMode());
  int page = s.CurrentPage, moved = 0, changed = 0;
  std::vector<ButtonInfo*> was = ListButtons(srcList), wasOnPage = ListButtons(page);
  for (int k = 0; k <= last; ++k) {
    ButtonInfo* b = GetItem(srcList, steps[k].From);
    if (!b) continue;
    // A position past the grid gives no cell (-1). Whether the button still moves there is up to
    // MoveOrCopyButton.
    int at = CellAt(pos);
    ButtonInfo* target = at >= 0 ? s.Grid[at].Button : nullptr;
    if (target && (target->Type & 0x80000000u)) target = nullptr;  // a locked button stays put
    ItemPos here = pos;
    changed |= MoveOrCopyButton(srcList, steps[k].From, b, page, at, target, copy ? 1 : 0, &here);
    moved = 1;
    // Vertical views fill down the column, and others fill along the row.
    if (columnFirst) pos.PosY += 1;
    else pos.PosX += 1;
  }
  HeapFree(GetProcessHeap(), 0, steps);
  // One picture and one save for the whole drop, whichever of its steps
  // was refused (a full page); none when nothing moved.
  if (was != ListButtons(srcList) || wasOnPage != ListButtons(page)) {
    RebuildButtonGrid(0);
    RepaintMainWindow(RP_BUTTONS | RP_PUSH);
    SaveItemChanges(changed);
  }
  return moved;
}

void DropSmButtons() {
  // The drop place comes from the mark, which is erased here. It is -1 when no mark was shown.
  int at = UpdateSmDragMark(nullptr, SMDM_DROP, 1);
  int moved = 0;
  int srcKind = g_SmDrag.Menu.Kind, dstKind = at >= 0 ? SmDropKind(at) : 0;
  OpenMenu* source = nullptr;
  // The source level is found by its kind and its saved window. If several match, the last one
  // wins.
  for (int i = 0; i < g_SmTree.Count; ++i)
    if (g_SmTree.Stack[i]->Kind == srcKind && g_SmTree.Stack[i]->Window == g_SmDrag.Menu.Window) source = g_SmTree.Stack[i];
  // Not into a child menu: into the page cell the launcher marks.
  int cell = ShowDragFeedback(at >= 0 ? DFK_CANCEL : DFK_DROP, DFT_BUTTON, 1);
  int child = source ? source->OpenChild : -1;
  // Only button menus drop onto the launcher page.
  if (g_SmDrag.Active && at < 0 && cell >= 0 && IsChildLevel(&g_SmDrag.Menu))
    moved = DropOnPage(LIST_SUBMENU | (srcKind - 1), cell, CopyHeld(), &child);
  if (g_SmDrag.Active && at >= 0 && IsChildLevel(&g_SmDrag.Menu) && dstKind >= 1 && dstKind <= 10000) {
    int copy = CopyHeld();
    int srcList = LIST_SUBMENU | (srcKind - 1), dstList = LIST_SUBMENU | (dstKind - 1);
    int sameList = srcList == dstList;
    SmDropStep* steps = (SmDropStep*)HeapZero(g_SmDrag.Count * sizeof(SmDropStep));
    if (steps) {
      // SmDropIndex turns the place into an index in the target list.
      PlanSmButtonDrop(g_SmDrag.List, g_SmDrag.Count, SmDropIndex(at), sameList, copy, steps, &child);
      for (int k = 0; k < g_SmDrag.Count; ++k) {
        ButtonInfo* b = GetItem(srcList, steps[k].From);
        // A child menu never goes into itself or a menu below it.
        if (b && ItemTypeOf(b->Type) == IT_CHILDMENU && IsInSubMenuTree(dstList, b->SubMenuIdx)) steps[k].Skip = 1;
      }
      // Snapshots of both lists decide whether anything changed.
      std::vector<ButtonInfo*> was = ListButtons(srcList), wasDst = ListButtons(dstList);
      int changed = 0;
      for (int k = 0; k < g_SmDrag.Count; ++k) {
        if (steps[k].Skip) continue;
        ButtonInfo* b = GetItem(srcList, steps[k].From);
        if (!b) continue;
        changed |= MoveOrCopyButton(srcList, steps[k].From, b, dstList, steps[k].To, nullptr, copy ? 1 : 0, nullptr);
        moved = 1;
      }
      // One save for the whole drop, whichever of its steps moved nothing;
      // none when no step moved anything.
      if (was != ListButtons(srcList) || wasDst != ListButtons(dstList)) SaveItemChanges(changed);
      HeapFree(GetProcessHeap(), 0, steps);
    }
  }
  // The source level's open child follows its button, and its stored mark is rebuilt for the new
  // index.
  if (moved && source && source->OpenChild != child) {
    FreeSmItemMark(source->Kind, g_SmTree.Heap, &source->OpenChildName);
    source->OpenChild = child;
    source->OpenChildName = MakeSmItemMark(source->Kind, g_SmTree.Heap, child, nullptr);
  }
  EndDragState();
  // Levels the drop did not touch only lose their selection, and their hover goes back to the open
  // child.
  for (int i = 0; i < g_SmTree.Count; ++i) {
    OpenMenu* o = g_SmTree.Stack[i];
    int own = o->Kind == srcKind || (dstKind && o->Kind == dstKind);
    if (!own) {
      o->SelectionCount = 0;
      o->Hover = o->OpenChild;
      RefreshSubMenu(o);
    }
  }
  for (int i = 0; i < g_SmTree.Count; ++i) {
    OpenMenu* o = g_SmTree.Stack[i];
    if (o->Kind != srcKind && !(dstKind && o->Kind == dstKind)) continue;
    o->SelectionCount = 0;
    // Levels of the source or target kind are rebuilt after a move and redrawn otherwise.
    if (moved) RebuildSubMenuLevel(i);
    else RefreshSubMenu(o);
  }
  // The record is released last, because the steps above still read it.
  ReleaseSmDragSource();
  SetSubMenuCursor();
}

void CancelSubMenuDrag(int alsoLauncher) {
  // This branch is for a launcher button's drag, when none of the menus' own drag state is set.
  if (!(g_SmTree.State & SMTS_DRAGGING) && !g_SmDrag.Active) {
    // A launcher button's drag leaves only its mark and timers here.
    StopHoverTimerLevel();
    UpdateSmDragMark(nullptr, SMDM_END, 1);
    return;
  }
  UpdateSmDragMark(nullptr, SMDM_END, 1);
  // The image window closes before the record is released, since painting reads it.
  ShowSmDragWindow(6);
  ReleaseSmDragSource();
  if (alsoLauncher) ShowDragFeedback(DFK_CANCEL, DFT_BUTTON, 1);
  EndDragState();
  // Every level loses its selection after a cancel.
  for (int i = 0; i < g_SmTree.Count; ++i) {
    OpenMenu* o = g_SmTree.Stack[i];
    o->SelectionCount = 0;
    RefreshSubMenu(o);
  }
  SetSubMenuCursor();
}

// --- the start ---------------------------------------------------------------------------

static const int kSmDragPixels = 20;

int SubMenuDragStart(OpenMenu* m, int primary) {
  if (!m || !m->Items || m->Pressed < 0) return 0;
  POINT p = SubMenuEventPoint(), press = g_SmInput.PressPoint;
  int dx = p.x - press.x, dy = p.y - press.y;
  // The pointer must move 20 pixels on either axis from the press. For example, dx 19 with dy -19
  // starts nothing, while dx 20 does.
  if (dx < kSmDragPixels && -dx < kSmDragPixels && dy < kSmDragPixels && -dy < kSmDragPixels) return 0;
  if (m->Kind == SMK_HISTORY || m->Kind == SMK_NONE) return 0;
  int i = m->Pressed;
  // The press must be on the current item, and with a selection it must be one of the selected
  // items.
  if (i != m->Hover || i >= m->ItemCount || (m->SelectionCount && !IsSmItemSelected(m, i))) return 0;
  SmItem* it = m->Items[i];
  if (it->Attributes & SMA_PLACEHOLDER) return 0;
  if (IsChildLevel(m)) {
    ButtonInfo* b = it->Button;
    if (!b) return 0;
    // A primary-button drag in a button menu moves buttons inside the menus.
    if (primary) return BeginSmButtonDrag(m, i);
    UINT t = ItemTypeOf(b->Type);
    // Other buttons go to an OLE drag only when nothing is selected and their type passes the same
    // test as the DII_FILES answer.
    if (m->SelectionCount || !(t <= 4 || (b->Type & IT_FOLDERLIKE) || t == IT_SHELLITEM)) return 0;
  } else if (!it->Pidl) {
    return 0;
  }
  m->Pressed = -1;
  SaveSmDragSource(m, i);
  InterlockedOr(&g_SmTree.State, SMTS_DRAGGING);
  // The OLE drag runs to its end here, and the tree counts as dragging throughout.
  int ran = RunSmOleDrag();
  InterlockedAnd(&g_SmTree.State, ~SMTS_DRAGGING);
  ShowSmDragWindow(6);
  ReleaseSmDragSource();
  if (ran) {
    Sleep(10);
    if (g_SmTree.Count > 0) {
      OpenMenu* root = g_SmTree.Stack[0];
      // After dragging out of a Recycle Bin root, all menus close. A hidden root is shown and
      // placed again.
      if (root->Kind == SMK_FOLDER && IsSpecialFolderPidl(root->Folder, CSIDL_BITBUCKET)) {
        if (g_App.MainWnd) PostCloseSubMenus(0);
      } else if (!(root->State & SMS_SHOWN)) {
        InterlockedOr(&root->State, SMS_SHOWN);
        PlaceSubMenuWindow(root);
      }
    }
  }
  return 1;
}
