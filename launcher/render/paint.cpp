/*
 * Paints the launcher window's caption, system buttons, tabs and button cells, and redraws them
 * when hover or button state changes. Each drawer gets its DC from AcquireTarget: the DC it is
 * given, the back buffer in layered mode, or a window DC it releases afterwards. It then copies
 * the cached window background under its area and blits skin faces, icons and text over it. All
 * rectangles are inclusive, so sizes add one. With a skin on the back buffer, tabs and cells are
 * composed in cached pieces keyed by a hash of their inputs and copied back. The hover setters
 * store the new hover index before redrawing, then push the back buffer once.
 */
#include "render/paint.h"

#include "state.h"
#include "render/backbuffer.h"
#include "render/design.h"
#include "render/draw.h"
#include "render/hittest.h"
#include "render/iconcache.h"
#include "render/icons.h"
#include "render/layout.h"
#include "render/skin.h"
#include "store/history.h"
#include "store/items.h"

// DispOption bits of the caption text.
enum : UINT {
  DISP_CAPTION_NAME = 0x4,
  DISP_CAPTION_TIP = 0x8,
  DISP_CAPTION_TEXT = 0x1000,
};

// Scales a design value to the launcher's current DPI; every margin, offset and size taken from
// the design passes through it.
static int S(int v) { return ScaleForDpi(v, LauncherDpi()); }

// Maps a system button's skin slot to its index in SysButtons and SysButtonState; any other slot
// gives -1, which callers treat as no button.
static int SysIndex(int piece) {
  switch (piece) {
    case SLOT_CLOSEBUTTON: return SYSBTN_CLOSE;
    case SLOT_PINBUTTON: return SYSBTN_PIN;
    case SLOT_MODEBUTTON: return SYSBTN_MODE;
    case SLOT_SEARCHBUTTON: return SYSBTN_SEARCH;
    default: return -1;
  }
}

// The DC to draw into: the given one, else the back buffer (layered), else
// a DC of the window, released by ReleaseTarget.
static HDC AcquireTarget(HDC given, bool* release) {
  *release = false;
  if (given) return given;
  // The back buffer belongs to the render state, so release stays false; it may be null, which
  // callers treat as no target.
  if (LayeredMode()) return g_App.Render.Back.Dc;
  if (!g_App.MainWnd) return nullptr;
  HDC dc = GetDC(g_App.MainWnd);
  *release = dc != nullptr;
  return dc;
}

static void ReleaseTarget(HDC dc, bool release) {
  if (release) ReleaseDC(g_App.MainWnd, dc);
}

static void PushBackBuffer() {
  // Nothing is pushed outside layered mode, where drawing went straight to a window DC, or while
  // Offscreen is set.
  if (LayeredMode() && g_App.Render.Back.Dc && g_App.MainWnd && !g_App.Render.Offscreen)
    PushLayeredWindow(g_App.MainWnd, g_App.Render.Back.Dc, 0, g_App.Render.Alpha);
}

// Rectangles are inclusive here: left 10 and right 19 give a width of 10.
static int Width(const RECT& r) { return r.right - r.left + 1; }
static int Height(const RECT& r) { return r.bottom - r.top + 1; }

// Overlap test on inclusive edges, so shared edges count: 0..9 meets 9..20. A null clip lets
// everything be drawn.
static bool Meets(const RECT& part, const RECT* clip) {
  if (!clip) return true;
  return part.left <= clip->right && clip->left <= part.right && part.top <= clip->bottom &&
         clip->top <= part.bottom;
}

// Copies the window background under an inclusive rectangle.
static void CopyBackground(HDC dc, const RECT& r) {
  const ImageCache& bg = g_App.Render.Background;
  // Without a background image, or for an inverted rectangle, nothing is copied.
  if (!bg.Dc || r.right < r.left || r.bottom < r.top) return;
  BitBlt(dc, r.left, r.top, Width(r), Height(r), bg.Dc, r.left, r.top, SRCCOPY);
}


// Where a piece of the back buffer is composed: its cached image when the
// look allows one, else the target itself.
static HDC PieceTarget(HDC dc, int kind, int index, int state, const RECT& area, UINT64 key, int* cached) {
  *cached = 0;
  // A piece is cached only when a skin is on and the drawing goes to the back buffer; otherwise
  // the caller composes straight into dc.
  if (!HasSkin() || dc != g_App.Render.Back.Dc) return dc;
  // A nonzero *cached means the piece already holds the picture for key, so the caller skips
  // composing and only copies it.
  HDC piece = ComposedPieceDc(kind, index, state, area, key, cached);
  return piece ? piece : dc;
}

static void CopyPiece(HDC dc, HDC piece, const RECT& area) {
  if (piece != dc) BitBlt(dc, area.left, area.top, Width(area), Height(area), piece, area.left, area.top, SRCCOPY);
}

// ---------------------------------------------------------------------------
// Caption and system buttons

const wchar_t* CurrentCaptionText() {
  // Hover text set by SetCaptionText wins over the Caption setting; an empty string stands in for
  // null so callers may test *text.
  const wchar_t* t = g_App.Render.CaptionText;
  if (!t) t = g_App.Settings.Caption;
  return t ? t : L"";
}

// Points the caption at a text: the Caption setting when null or empty.
static void SetCaptionText(const wchar_t* text) {
  if (!text || !*text) {
    g_App.Render.CaptionText = nullptr;
    return;
  }
  // The caption keeps its own copy, cut to kCaptionChars - 1 characters.
  lstrcpynW(g_App.Render.CaptionBuffer, text, kCaptionChars);
  g_App.Render.CaptionText = g_App.Render.CaptionBuffer;
}

void DrawCaption(HDC given, const RECT* clip, int push) {
  const RECT& cap = g_App.Skin.Slots[SLOT_CAPTION].Target;
  // An inverted caption target draws nothing.
  if (cap.right < cap.left || cap.bottom < cap.top) return;
  if (!Meets(cap, clip)) return;
  bool release;
  HDC dc = AcquireTarget(given, &release);
  if (!dc) return;
  CopyBackground(dc, cap);
  const wchar_t* text = CurrentCaptionText();
  // Text is drawn only when there is some, one of the three caption bits is set, and the skin
  // lacks SKF_NO_CAPTION; otherwise only the background is restored, which also erases the old
  // text.
  if (*text && (g_App.Settings.DispOption & (DISP_CAPTION_NAME | DISP_CAPTION_TIP | DISP_CAPTION_TEXT)) &&
      !(g_App.Skin.Flags & SKF_NO_CAPTION)) {
    const ViewModeDesign* v = CurrentViewDesign();
    const RECT& m = v->Margin[MARGIN_CAPTION];
    // Margins move each edge inward after scaling: a left of 10 with margin 4 at 150% gives 16.
    RECT r = {cap.left + S(m.left), cap.top + S(m.top), cap.right - S(m.right), cap.bottom - S(m.bottom)};
    // Bit 0x100 of the view design's Flag selects wrapped multi-line text, otherwise a single
    // line; bit 0x80 adds centring.
    UINT format = (v->Flag & 0x100) ? (DT_EDITCONTROL | DT_NOPREFIX | DT_WORDBREAK | DT_VCENTER)
                                    : (DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    if (v->Flag & 0x80) format |= DT_CENTER;
    DrawDesignText(dc, r, text, FONT_CAPTION, &g_App.Design.Window, format);
  }
  ReleaseTarget(dc, release);
  if (push) PushBackBuffer();
}

void DrawSystemButton(int piece, HDC given, const RECT* clip, int state, int push) {
  int i = SysIndex(piece);
  if (i < 0 || state < 0) return;
  const ImageCache& strip = g_App.Render.SysButtons[i];
  const RECT& t = g_App.Skin.Slots[piece].Target;
  int w = Width(t), h = Height(t);
  // The strip stacks states vertically, h pixels each: state 2 with h 20 is read from y 40 and
  // needs a strip at least 60 tall. States outside the strip draw nothing.
  if (!strip.Dc || w <= 0 || h <= 0 || (state + 1) * h > strip.Height) return;
  if (!Meets(t, clip)) return;
  bool release;
  HDC dc = AcquireTarget(given, &release);
  if (!dc) return;
  CopyBackground(dc, t);
  BlitSkinPiece(dc, t.left, t.top, w, h, strip.Dc, 0, state * h, w, h, 1);
  ReleaseTarget(dc, release);
  if (push) PushBackBuffer();
}

// The Status bit a toggling button shows as its down half; 0 for close.
static UINT ToggledStatusBit(int i) {
  switch (i) {
    case SYSBTN_PIN: return STATUS_PINNED;
    case SYSBTN_MODE: return STATUS_VIEWMODE2;
    case SYSBTN_SEARCH: return STATUS_SEARCH;
    default: return 0;
  }
}

int SystemButtonState(int piece) {
  int i = SysIndex(piece);
  if (i < 0) return 0;
  // Bit 2 comes from the setting and bit 1 from the stored state: a stored 1 with STATUS_PINNED
  // set gives 3 for the pin button. Close returns its stored state unchanged.
  int s = g_App.Render.SysButtonState[i];
  // The down half of a toggling button always follows the setting, also
  // when a start or another window changed it while nothing was drawn.
  if (UINT bit = ToggledStatusBit(i)) s = (s & 1) | ((g_App.Settings.Status & bit) ? 2 : 0);
  return s;
}

void SetSystemButtonState(int piece, int state) {
  int i = SysIndex(piece);
  // An unchanged state draws nothing. A change is drawn at once with push, so it reaches the
  // screen without a further call.
  if (i < 0 || g_App.Render.SysButtonState[i] == state) return;
  g_App.Render.SysButtonState[i] = state;
  DrawSystemButton(piece, nullptr, nullptr, state, 1);
}

void UpdateSystemButtonState(int piece) {
  int state;
  switch (piece) {
    case SLOT_CLOSEBUTTON: state = GetCloseButtonState(); break;
    case SLOT_PINBUTTON: state = GetPinButtonState(); break;
    case SLOT_MODEBUTTON: state = GetModeButtonState(); break;
    case SLOT_SEARCHBUTTON: state = GetSearchButtonState(); break;
    // Any slot other than the four system buttons returns without storing or drawing.
    default: return;
  }
  SetSystemButtonState(piece, state);
}

void UpdateSystemButtonStates() {
  for (int piece : {SLOT_CLOSEBUTTON, SLOT_PINBUTTON, SLOT_MODEBUTTON, SLOT_SEARCHBUTTON})
    UpdateSystemButtonState(piece);
}

// ---------------------------------------------------------------------------
// Tabs

static int CurrentPage() { return g_App.Store.CurrentPage; }

static int TabState(int page) {
  // Selection (2) wins over hover (1), so hovering the current tab still shows it selected.
  if (page == CurrentPage()) return 2;
  if (page == g_App.Layout.HoverTab) return 1;
  return 0;
}

void DrawTab(HDC given, int page, int state, int copyBackground) {
  const LayoutState& L = g_App.Layout;
  const ImageCache& faces = g_App.Render.TabFaces;
  // The page must exist both in the store and among the layout's tab rectangles, and state must be
  // 0 to 2.
  if (page < 0 || page >= g_App.Store.PageCount || page >= L.TabRectCount || state < 0 || state > 2) return;
  if (!faces.Dc || !L.TabRects) return;
  bool release;
  HDC dc = AcquireTarget(given, &release);
  if (!dc) return;
  const RECT& tab = L.TabRects[page];
  const RECT& area = g_App.Skin.Slots[SLOT_TABAREA].Target;
  const RECT& m = g_App.Skin.TabAreaMargin;
  // inner is the tab area less its scaled margins. Like shown, it is made exclusive (+1) for
  // IntersectRect and IntersectClipRect, since the tab rectangles are inclusive.
  RECT inner = {area.left + S(m.left), area.top + S(m.top), area.right - S(m.right) + 1,
                area.bottom - S(m.bottom) + 1};
  RECT shown = {tab.left, tab.top, tab.right + 1, tab.bottom + 1};
  RECT clipRect;
  // A tab wholly outside the inner area draws nothing; a partly visible one is clipped to it.
  if (IntersectRect(&clipRect, &shown, &inner)) {
    const PageInfo& p = g_App.Store.Pages[page];
    const DesignColors* set = &p.Design.Sets[PD_TABN + state];
    const FontEntry* fonts = CurrentViewDesign()->Fonts;
    // Back to inclusive for the piece cache and CopyPiece.
    RECT area = {clipRect.left, clipRect.top, clipRect.right - 1, clipRect.bottom - 1};
    // The key covers the tab rectangle, its colour set, its font handle (FONT_TABA when selected,
    // FONT_TABB otherwise) and its name text, so a change in any of them composes the tab anew.
    UINT64 key = HashBytes(kHashStart, &tab, sizeof tab);
    key = HashBytes(key, set, sizeof *set);
    key = HashBytes(key, &fonts[state == 2 ? FONT_TABA : FONT_TABB].Font, sizeof(HFONT));
    key = HashText(key, p.Name);
    int cached = 0;
    HDC target = copyBackground ? PieceTarget(dc, PIECE_TAB, page, state, area, key, &cached) : dc;
    if (!cached) {
      // Clip to the tab inside the strip, on top of any clip the DC has.
      HRGN saved = CreateRectRgn(0, 0, 0, 0);
      // GetClipRgn gives 1 when the DC had a clip region; the selection further down restores that
      // region, or removes clipping when there was none.
      int hadClip = saved ? GetClipRgn(target, saved) : 0;
      IntersectClipRect(target, clipRect.left, clipRect.top, clipRect.right, clipRect.bottom);
      if (copyBackground) CopyBackground(target, tab);
      int rowH = S(CurrentViewDesign()->TabSizeY);
      // Faces hold three state rows per page: page 1 hovered reads row 1 + 3*1 = 4, at y 4*rowH.
      BlitSkinPiece(target, tab.left, tab.top, Width(tab), Height(tab), faces.Dc, 0, (state + 3 * page) * rowH,
                    Width(tab), rowH, 1);
      DrawTabText(target, tab, p.Name, set, state);
      SelectClipRgn(target, hadClip == 1 ? saved : nullptr);
      if (saved) DeleteObject(saved);
    }
    CopyPiece(dc, target, area);
  }
  ReleaseTarget(dc, release);
}

void DrawTabStrip(HDC given, const RECT* clip) {
  bool release;
  HDC dc = AcquireTarget(given, &release);
  if (!dc) return;
  CopyBackground(dc, g_App.Skin.Slots[SLOT_TABAREA].Target);
  const LayoutState& L = g_App.Layout;
  // Only pages that have both a store entry and a tab rectangle are drawn.
  int n = g_App.Store.PageCount < L.TabRectCount ? g_App.Store.PageCount : L.TabRectCount;
  for (int p = 0; p < n; p++)
    if (Meets(L.TabRects[p], clip)) DrawTab(dc, p, TabState(p), HasSkin());
  ReleaseTarget(dc, release);
}

// ---------------------------------------------------------------------------
// Buttons

static ButtonInfo* CellItem(int cell) {
  const ItemStore& s = g_App.Store;
  // A missing grid or an out-of-range cell means an empty cell.
  if (!s.Grid || cell < 0 || cell >= s.GridCells) return nullptr;
  return s.Grid[cell].Button;
}

static int IsPageList(int list) { return list >= 0 && list < g_App.Store.PageCount; }

static int ButtonState(int cell) {
  // Pressed wins over hover.
  if (cell == g_App.Store.PressedCell) return 2;
  if (cell == g_App.Store.HoverCell) return 1;
  return 0;
}

void DrawLockMarker(HDC dc, int x, int y, int w, int h, int cell) {
  const ImageCache& marker = g_App.Render.LockMarker;
  ButtonInfo* b = CellItem(cell);
  // Only locked items get the marker.
  if (!dc || !marker.Dc || !b || !(b->Type & ITEM_LOCKED)) return;
  const int* off = g_App.Skin.Slots[SLOT_LOCKMARKER].Offset;
  // The offsets widen the cell box: left -2 and right 2 start the marker 2 to the left and make it
  // w + 4 wide, before scaling.
  BlitSkinPiece(dc, x + S(off[EDGE_LEFT]), y + S(off[EDGE_TOP]), w + S(off[EDGE_RIGHT] - off[EDGE_LEFT]),
                h + S(off[EDGE_BOTTOM] - off[EDGE_TOP]), marker.Dc, 0, 0, marker.Width, marker.Height, 1);
}

ButtonInfo* ShownButton(ButtonInfo* b) {
  // Only history items with ITEM_SHOW_NEWEST show another item.
  if (ItemTypeOf(b->Type) != IT_HISTORY || !(b->Type & ITEM_SHOW_NEWEST)) return b;
  const References& refs = g_App.Store.Refs;
  // With no history slots or an empty newest entry, the button shows itself.
  if (!refs.History || refs.MaxMemories <= 0 || !refs.History[0].Ref) return b;
  int ref = 0, option = 0;
  if (!ReadNewestHistory(&ref, &option) || !ref) return b;
  // The reference yields list and index; an item that no longer exists falls back to b.
  ButtonInfo* shown = GetItem(ItemRefList(ref), ItemRefIndex(ref));
  return shown ? shown : b;
}

// Composes one cell into dc: background under it (when asked), lock marker,
// face, icon and text.
static void ComposeButton(HDC dc, int cell, int state, int copyBackground, const RECT& under, ButtonInfo* item,
                          ButtonInfo* shown, int iconMode, const PendingImages* pending) {
  const LayoutState& L = g_App.Layout;
  const RenderState& R = g_App.Render;
  const RECT& r = L.CellRects[cell];
  const ViewModeDesign* v = CurrentViewDesign();
  // An item on a page uses that page; an empty cell or an item of another list uses the current
  // page. With SharedDesign, every page reads face column 0.
  int page = item && IsPageList(item->List) ? item->List : CurrentPage();
  int column = R.SharedDesign ? 0 : page;
  int w = S(v->ButtonSizeX), h = S(v->ButtonSizeY);
  // LockMarkerOrder decides the layer of the marker: 2 under the face, 1 between face and icon, 0
  // on top of everything.
  const int zOrder = g_App.Skin.LockMarkerOrder;

  if (copyBackground) CopyBackground(dc, under);
  HDC faces = R.ButtonFaces.Dc;
  bool locked = item && (item->Type & ITEM_LOCKED);
  if (locked) {
    if (zOrder == 2) DrawLockMarker(dc, r.left, r.top, w, h, cell);
    // Locked items take LockedFaces when that image exists, otherwise the normal faces.
    if (R.LockedFaces.Dc) faces = R.LockedFaces.Dc;
  }
  BlitSkinPiece(dc, r.left, r.top, w, h, faces, column * w, state * h, w, h, 1);
  if (item) {
    if (zOrder == 1) DrawLockMarker(dc, r.left, r.top, w, h, cell);
    POINT at;
    // DrawButtonIcon reports in at where the text goes.
    DrawButtonIcon(dc, r, &at, shown->Icon[iconMode], state, &shown->Overlay[iconMode], 0, pending);
    // Text is drawn only when bit 0x10 of the view design's Flag is set.
    if (v->Flag & 0x10) {
      int textPage = IsPageList(item->List) ? item->List : CurrentPage();
      // A page outside the store's range uses the default page design.
      const PageDesign& pd = textPage >= 0 && textPage < g_App.Store.PageCount ? g_App.Store.Pages[textPage].Design
                                                                                : g_App.Design.PageDefault;
      DrawButtonText(dc, r, at, shown->Name, &pd.Sets[PD_BUTTONN + state], state, 0);
    }
  }
  if (zOrder == 0) DrawLockMarker(dc, r.left, r.top, w, h, cell);
}

// Everything ComposeButton's picture of a cell depends on besides the
// cached faces and background.
static UINT64 ButtonKey(ButtonInfo* item, ButtonInfo* shown, int iconMode, const PendingImages* pending) {
  const ViewModeDesign* v = CurrentViewDesign();
  int page = item && IsPageList(item->List) ? item->List : CurrentPage();
  struct {
    const void* Item;
    const void* Shown;
    HICON Icon;
    OverlaySetting Overlay;
    const void* Images[2];  // cache images drawn instead of icons not made
    DWORD ImageSet;
    HFONT Font;
    UINT Type, Flag;
    int Page, MarkerOrder;
  } k;
  // Zeroing makes padding and unset fields hash alike; an empty cell hashes only its font, flag,
  // page and marker order.
  ZeroMemory(&k, sizeof k);
  k.Item = item;
  k.Shown = shown;
  k.Font = v->Fonts[FONT_BUTTON].Font;
  k.Flag = v->Flag;
  k.Page = page;
  k.MarkerOrder = g_App.Skin.LockMarkerOrder;
  if (item) {
    k.Icon = shown->Icon[iconMode];
    k.Overlay = shown->Overlay[iconMode];
    k.Images[0] = pending->Icon;
    k.Images[1] = pending->Overlay;
    // A new generation of cached icon images changes the key, so cells are composed again.
    k.ImageSet = g_App.Store.IconImages.Generation;
    k.Type = item->Type;
  }
  UINT64 key = HashBytes(kHashStart, &k, sizeof k);
  if (page >= 0 && page < g_App.Store.PageCount)
    key = HashBytes(key, &g_App.Store.Pages[page].Design, sizeof(PageDesign));
  // The name is hashed by its text, not its pointer.
  return item ? HashText(key, shown->Name) : key;
}

void DrawButton(HDC given, int cell, int state, int copyBackground, int push) {
  const LayoutState& L = g_App.Layout;
  const RenderState& R = g_App.Render;
  // Cells need a layout rectangle, a state of 0 to 2, and loaded button faces.
  if (cell < 0 || cell >= L.CellCount || !L.CellRects || state < 0 || state > 2 || !R.ButtonFaces.Dc) return;
  bool release;
  HDC dc = AcquireTarget(given, &release);
  if (!dc) return;
  RECT under = L.CellRects[cell];
  // With a lock marker, the area grows by its offsets, so the marker is cleared and cached
  // together with the cell.
  if (R.LockMarker.Dc) {
    const int* off = g_App.Skin.Slots[SLOT_LOCKMARKER].Offset;
    under.left += S(off[EDGE_LEFT]);
    under.top += S(off[EDGE_TOP]);
    under.right += S(off[EDGE_RIGHT]);
    under.bottom += S(off[EDGE_BOTTOM]);
  }
  ButtonInfo* item = CellItem(cell);
  ButtonInfo* shown = nullptr;
  int iconMode = 0;
  PendingImages pending = {};
  if (item) {
    shown = ShownButton(item);
    int vm = (g_App.Settings.Status & STATUS_VIEWMODE2) ? 1 : 0;
    // One icon serves both view modes while they take icons of one size.
    iconMode = g_App.Design.ViewMode[0].IconSizeGet == g_App.Design.ViewMode[1].IconSizeGet ? 0 : vm;
    // When PendingIconImages reports nothing to draw instead, the cached icons are made now.
    if (!PendingIconImages(shown, iconMode, &pending)) MakeCachedIcons(shown, iconMode);
  }
  int cached = 0;
  HDC target = copyBackground
                   ? PieceTarget(dc, PIECE_CELL, cell, state, under, ButtonKey(item, shown, iconMode, &pending), &cached)
                   : dc;
  if (!cached) {
    // A composed piece holds nothing beyond its area.
    if (target != dc) IntersectClipRect(target, under.left, under.top, under.right + 1, under.bottom + 1);
    ComposeButton(target, cell, state, copyBackground, under, item, shown, iconMode, &pending);
    // The clip is removed again so it does not stay on the piece's DC.
    if (target != dc) SelectClipRgn(target, nullptr);
  }
  CopyPiece(dc, target, under);
  ReleaseTarget(dc, release);
  if (push) PushBackBuffer();
}

void DrawButtonArea(HDC given, const RECT* clip) {
  bool release;
  HDC dc = AcquireTarget(given, &release);
  if (!dc) return;
  CopyBackground(dc, g_App.Skin.Slots[SLOT_BUTTONAREA].Target);
  const LayoutState& L = g_App.Layout;
  for (int c = 0; c < L.CellCount; c++)
    if (Meets(L.CellRects[c], clip)) DrawButton(dc, c, ButtonState(c), HasSkin(), 0);
  ReleaseTarget(dc, release);
}

// ---------------------------------------------------------------------------
// Hover

static bool CaptionFollowsHover() { return (g_App.Settings.DispOption & (DISP_CAPTION_NAME | DISP_CAPTION_TIP)) != 0; }

void SetHoverTab(int page) {
  LayoutState& L = g_App.Layout;
  if (page == L.HoverTab) return;
  int old = L.HoverTab;
  L.HoverTab = page;
  bool drawn = false;
  if (old >= 0 && old < g_App.Store.PageCount) {
    // The old tab is redrawn after HoverTab changes, so it loses its hot face; the selected tab
    // stays in state 2.
    DrawTab(nullptr, old, old == CurrentPage() ? 2 : 0, 1);
    drawn = true;
  }
  if (page >= 0 && page < g_App.Store.PageCount) {
    DrawTab(nullptr, page, page == CurrentPage() ? 2 : 1, 1);
    drawn = true;
  }
  if (CaptionFollowsHover()) {
    // Leaving every tab (page -1) returns the caption to the Caption setting.
    SetCaptionText(page >= 0 && page < g_App.Store.PageCount ? g_App.Store.Pages[page].Name : nullptr);
    DrawCaption(nullptr, nullptr, 0);
    drawn = true;
  }
  if (drawn) PushBackBuffer();
}

void SetHoverButton(int cell, int force) {
  ItemStore& s = g_App.Store;
  // force redraws the cell even when the hover did not move.
  if (cell == s.HoverCell && !force) return;
  int old = s.HoverCell;
  s.HoverCell = cell;
  bool drawn = false;
  // A rearrange drag keeps the cells as its insertion mark saved them;
  // any other drag leaves no stale hot face behind.
  if (old >= 0 && old != cell && !g_App.Input.RearrangeDrag) {
    DrawButton(nullptr, old, ButtonState(old), 1, 0);
    drawn = true;
  }
  if (cell >= 0) {
    // The pressed cell keeps state 2 while under the cursor.
    DrawButton(nullptr, cell, cell == s.PressedCell ? 2 : 1, 1, 0);
    drawn = true;
  }
  if (CaptionFollowsHover()) {
    ButtonInfo* b = CellItem(cell);
    const wchar_t* text = nullptr;
    // The name bit selects the name, otherwise the tip; an empty cell returns the caption to the
    // setting.
    if (b) text = (g_App.Settings.DispOption & DISP_CAPTION_NAME) ? b->Name : b->Tip;
    SetCaptionText(text);
    DrawCaption(nullptr, nullptr, 0);
    drawn = true;
  }
  if (drawn) PushBackBuffer();
}

int ClearHoverState(UINT flags, int push) {
  bool changed = false;
  // flags bit 1 clears the tab hover, bit 2 the button hover; a rearrange drag keeps the button
  // hover.
  if ((flags & 1) && g_App.Layout.HoverTab >= 0) {
    int old = g_App.Layout.HoverTab;
    g_App.Layout.HoverTab = -1;
    DrawTab(nullptr, old, old == CurrentPage() ? 2 : 0, 1);
    changed = true;
  }
  if ((flags & 2) && g_App.Store.HoverCell >= 0 && !g_App.Input.RearrangeDrag) {
    int old = g_App.Store.HoverCell;
    g_App.Store.HoverCell = -1;
    DrawButton(nullptr, old, ButtonState(old), 1, 0);
    changed = true;
  }
  // The caption is reset only when some hover was cleared.
  if (changed && CaptionFollowsHover()) {
    SetCaptionText(nullptr);
    DrawCaption(nullptr, nullptr, 0);
  }
  if (changed && push) PushBackBuffer();
  // Nonzero when a tab or a button was redrawn.
  return changed;
}
