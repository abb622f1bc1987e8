// Drawing of a level: background and frame pieces, item faces and the
// scroll buttons (skin images or the classic look), icons, texts and
// cascade arrows.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <commctrl.h>
#include <shellapi.h>

#include "core/hookbind.h"
#include "render/backbuffer.h"
#include "render/draw.h"
#include "render/iconcache.h"
#include "render/image.h"
#include "render/paint.h"
#include "render/skin.h"
#include "state.h"
#include "store/items.h"
#include "store/language.h"
#include "submenu/options.h"
#include "submenu/layout.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"

// Skin slots of the items (normal, selected, multi-selected), the scroll
// buttons by state and their arrows; the search window's rows (normal,
// selected).
const int kSmFaceSlot = 33, kSmScrollSlot = 36, kSmArrowSlot = 40, kSearchFaceSlot = 61;

void LoadSubMenuString(int id, wchar_t* buf, int count) { LoadLanguageString(id, buf, count); }

// A per-pixel alpha buffer shows what GDI fills as transparent: there the
// classic pieces are filled nearly opaque (alpha 254) through GDI+.
static int AlphaFills() { return CurrentSkinMode() == SKINMODE_ALPHA; }

static Gdiplus::Color Argb(COLORREF c) { return Gdiplus::Color(0xFE, GetRValue(c), GetGValue(c), GetBValue(c)); }

// Rectangles are inclusive on all four sides: one whose right lies left of its left, or whose
// bottom lies above its top, is empty and nothing is drawn. Example: {0, 0, 9, 4} fills 10 by 5
// pixels on either path.
static void Fill(HDC dc, RECT r, COLORREF c) {
  if (r.right < r.left || r.bottom < r.top) return;
  if (AlphaFills()) {
    Gdiplus::Graphics g(dc);
    Gdiplus::SolidBrush brush(Argb(c));
    // GDI+ takes a width and height, so the inclusive span gets one added here as well as on the
    // GDI path below.
    g.FillRectangle(&brush, (INT)r.left, (INT)r.top, (INT)(r.right - r.left + 1), (INT)(r.bottom - r.top + 1));
    return;
  }
  // Inclusive rectangles: filling adds one.
  r.right += 1;
  r.bottom += 1;
  // A brush is made for each call and deleted again once FillRect is done, so no brush outlives
  // the fill.
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// A frame of the given pen width just inside the inclusive rectangle r.
static void Frame(HDC dc, RECT r, COLORREF c, int width) {
  if (r.right < r.left || r.bottom < r.top) return;
  if (AlphaFills()) {
    Gdiplus::Graphics g(dc);
    Gdiplus::SolidBrush brush(Argb(c));
    int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    // When twice the pen width reaches the width or the height, the four bands would overlap or
    // get a negative height, so the whole rectangle is filled. Example: width 3 on a 5-pixel-wide
    // rectangle gives 6 >= 5 and a solid fill.
    if (2 * width >= w || 2 * width >= h) {
      g.FillRectangle(&brush, (INT)r.left, (INT)r.top, (INT)w, (INT)h);
      return;
    }
    // The top and bottom bands run the full width, and the side bands only fill the h − 2·width
    // rows between them, so no corner pixel is painted twice.
    g.FillRectangle(&brush, (INT)r.left, (INT)r.top, (INT)w, (INT)width);
    g.FillRectangle(&brush, (INT)r.left, (INT)(r.bottom - width + 1), (INT)w, (INT)width);
    g.FillRectangle(&brush, (INT)r.left, (INT)(r.top + width), (INT)width, (INT)(h - 2 * width));
    g.FillRectangle(&brush, (INT)(r.right - width + 1), (INT)(r.top + width), (INT)width, (INT)(h - 2 * width));
    return;
  }
  // PS_INSIDEFRAME keeps the pen's width inside the bounding box. Rectangle's right and bottom are
  // exclusive, hence the +1 below.
  HPEN pen = CreatePen(PS_INSIDEFRAME, width, c);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The null brush leaves the interior untouched, so only the outline is drawn.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
  // The pen is deselected before DeleteObject, because a pen still selected into a DC cannot be
  // deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

static COLORREF BackColor() { return HasSkin() ? g_App.Skin.BackColor : GetSysColor(COLOR_MENU); }

static int BackSlotOf(UINT flags) { return (flags & SMD_SEARCH) ? SLOT_SEARCHWINDOW : SLOT_SUBMENU; }

// base: SLOT_SUBMENU or SLOT_SEARCHWINDOW; the four frame slots follow it.
static void DrawClassicSubMenuPiece(HDC dc, int base, int slot, RECT r) {
  if (slot == base) {
    Fill(dc, r, BackColor());
    return;
  }
  // A frame piece is first filled with the shadow colour, then refilled with the back colour inset
  // by one pixel, leaving a one-pixel line. Left (0) keeps its left column, top (1) its top row
  // and both side columns, right (2) its right column, and bottom (3) its bottom row and both side
  // columns.
  Fill(dc, r, GetSysColor(COLOR_BTNSHADOW));
  switch (slot - base - 1) {
    case 0: r.left += 1; break;
    case 1: r.left += 1; r.top += 1; r.right -= 1; break;
    case 2: r.right -= 1; break;
    case 3: r.left += 1; r.right -= 1; r.bottom -= 1; break;
  }
  // A piece only one pixel thick has nothing left after the inset, so the second fill is skipped.
  if (r.right >= r.left && r.bottom >= r.top) Fill(dc, r, BackColor());
}

static void DrawPieceOf(HDC dc, int base, int slot, RECT r, int dpi) {
  SkinSlot& s = g_App.Skin.Slots[slot];
  // The target is stored before the emptiness test. DrawSkinSlot takes no rectangle and works from
  // the slot itself.
  s.Target = r;
  if (r.right < r.left || r.bottom < r.top) return;
  // The skin image is used only when a skin is loaded and this slot has an image DC. Every other
  // case falls back to the system-coloured classic piece.
  if (HasSkin() && s.Dc) DrawSkinSlot(dc, &s, CurrentSkinMode() == SKINMODE_ALPHA, dpi);
  else DrawClassicSubMenuPiece(dc, base, slot, r);
}

static void DrawPiece(HDC dc, int slot, RECT r, int dpi) {
  // Slots numbered at or above SLOT_SEARCHWINDOW count as search-window pieces, so the classic
  // look picks the right base.
  DrawPieceOf(dc, slot >= SLOT_SEARCHWINDOW ? SLOT_SEARCHWINDOW : SLOT_SUBMENU, slot, r, dpi);
}

// The back piece inside the frame widths, then the left, right, top and
// bottom frame pieces.
static void DrawFramedBackground(HDC dc, RECT r, int dpi, int base, RECT f) {
  // In clipping mode, the whole rectangle gets the skin's clip colour first, and the pieces are
  // then drawn over it.
  if (CurrentSkinMode() == SKINMODE_CLIPPING) Fill(dc, r, g_App.Skin.ClipColor);
  RECT back = {r.left + f.left, r.top + f.top, r.right - f.right, r.bottom - f.bottom};
  DrawPieceOf(dc, base, base, back, dpi);
  // Left and right pieces span only the rows between the top and bottom pieces, which run the full
  // width. Example: r from 0 to 99 with frame left 3 puts the left piece in columns 0 to 2 and the
  // back piece from column 3.
  DrawPieceOf(dc, base, base + 1, RECT{r.left, r.top + f.top, r.left + f.left - 1, r.bottom - f.bottom}, dpi);
  DrawPieceOf(dc, base, base + 3, RECT{r.right - f.right + 1, r.top + f.top, r.right, r.bottom - f.bottom}, dpi);
  DrawPieceOf(dc, base, base + 2, RECT{r.left, r.top, r.right, r.top + f.top - 1}, dpi);
  DrawPieceOf(dc, base, base + 4, RECT{r.left, r.bottom - f.bottom + 1, r.right, r.bottom}, dpi);
}

// The background piece: r less the frame (the classic search window has
// none around its background).
static RECT BackPieceRect(RECT r, int dpi, UINT flags) {
  if ((flags & SMD_SEARCH) && !HasSkin()) return r;
  // The frame widths are read from the four slots that follow the back slot of the submenu or the
  // search window.
  RECT f = SkinFrameWidths(BackSlotOf(flags) + 1, dpi);
  return RECT{r.left + f.left, r.top + f.top, r.right - f.right, r.bottom - f.bottom};
}

void DrawSubMenuBackground(HDC dc, RECT r, int dpi, UINT flags) {
  if (!dc) return;
  int back = BackSlotOf(flags);
  // With SMB_BACK_ONLY, neither the clip-colour fill nor the frame pieces are drawn, only the back
  // piece.
  if (CurrentSkinMode() == SKINMODE_CLIPPING && !(flags & SMB_BACK_ONLY)) Fill(dc, r, g_App.Skin.ClipColor);
  DrawPiece(dc, back, BackPieceRect(r, dpi, flags), dpi);
  if (flags & SMB_BACK_ONLY) return;
  RECT f = SkinFrameWidths(back + 1, dpi);
  DrawPiece(dc, back + 1, RECT{r.left, r.top + f.top, r.left + f.left - 1, r.bottom - f.bottom}, dpi);
  DrawPiece(dc, back + 3, RECT{r.right - f.right + 1, r.top + f.top, r.right, r.bottom - f.bottom}, dpi);
  DrawPiece(dc, back + 2, RECT{r.left, r.top, r.right, r.top + f.top - 1}, dpi);
  DrawPiece(dc, back + 4, RECT{r.left, r.bottom - f.bottom + 1, r.right, r.bottom}, dpi);
}

// The search window takes its frame widths from the caller rather than from SkinFrameWidths.
void DrawSearchWindowBackground(HDC dc, RECT r, int dpi, RECT frame) {
  DrawFramedBackground(dc, r, dpi, SLOT_SEARCHWINDOW, frame);
}

// The system image list is one per process and size: asked once.
static HIMAGELIST SystemImageList(int large) {
  // Indexed by large, which must be 0 or 1; the caller passes the result of a comparison. The list
  // is never destroyed here.
  static HIMAGELIST lists[2];
  if (!lists[large]) {
    SHFILEINFOW info = {};
    // With SHGFI_SYSICONINDEX, SHGetFileInfoW returns the system image list handle itself; the
    // path only has to exist.
    lists[large] = (HIMAGELIST)SHGetFileInfoW(L"C:\\", 0, &info, sizeof info,
                                              SHGFI_SYSICONINDEX | (large ? 0 : SHGFI_SMALLICON));
  }
  return lists[large];
}

static int IsPlaceholder(const SmItem* it) { return (it->Attributes & SMA_PLACEHOLDER) != 0; }

static int SlotHasImage(int slot) { return HasSkin() && g_App.Skin.Slots[slot].Dc != nullptr; }

// Draws the window's background piece where rect lies, so that a face or
// button drawn alone sits on what the full paint would have shown.
static void DrawBackgroundUnder(HDC dc, RECT rect, RECT client, int dpi, UINT flags) {
  // SaveDC and RestoreDC undo the clip narrowing. The clip's right and bottom are exclusive, hence
  // the +1.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1);
  // The back piece is laid out over the whole client, as in a full paint, and the clip keeps only
  // the part under rect.
  DrawPiece(dc, BackSlotOf(flags), BackPieceRect(client, dpi, flags), dpi);
  RestoreDC(dc, saved);
}

static void DrawSkinPieceAt(HDC dc, int slot, RECT r, int dpi) {
  SkinSlot& s = g_App.Skin.Slots[slot];
  s.Target = r;
  // Unlike DrawPieceOf, this always passes 1 for the alpha argument.
  DrawSkinSlot(dc, &s, 1, dpi);
}

// Skinned face: normal or selected image, the multi-selection image over it
// (sub-menus only).
static void DrawSubMenuItemFace(HDC dc, RECT r, RECT clip, UINT flags, int dpi) {
  // A full paint has already drawn the background, so only a face drawn alone repaints what lies
  // under it.
  if (!(flags & SMD_FULL)) DrawBackgroundUnder(dc, r, clip, dpi, flags);
  int base = (flags & SMD_SEARCH) ? kSearchFaceSlot : kSmFaceSlot;
  int saved = SaveDC(dc);
  // The face images are limited to clip, which callers set to the inclusive client rectangle.
  IntersectClipRect(dc, clip.left, clip.top, clip.right + 1, clip.bottom + 1);
  // The current (hover) item uses the slot after the normal face image.
  DrawSkinPieceAt(dc, (flags & SMD_CURRENT) ? base + 1 : base, r, dpi);
  // The multi-selection image is laid over the face, and only in submenus and only when that slot
  // has an image.
  if ((flags & SMD_SELECTED) && !(flags & SMD_SEARCH) && SlotHasImage(base + 2)) DrawSkinPieceAt(dc, base + 2, r, dpi);
  RestoreDC(dc, saved);
}

static void DrawClassicItemFace(HDC dc, RECT r, UINT flags, int dpi) {
  Fill(dc, r, (flags & SMD_CURRENT) ? GetSysColor(COLOR_HIGHLIGHT) : BackColor());
  if (!(flags & SMD_SELECTED)) return;
  // The frame is one pixel per 96 dpi, never less than one. Example: 120 → 1, 192 → 2.
  int width = dpi / 96 < 1 ? 1 : dpi / 96;
  Frame(dc, RECT{r.left, r.top + 1, r.right, r.bottom - 1}, GetSysColor(COLOR_3DDKSHADOW), width);
}

static int IsSelectedItem(const OpenMenu* m, int index) {
  // A null Selection array means no item is selected, whatever SelectionCount holds.
  for (int i = 0; m->Selection && i < m->SelectionCount; ++i)
    if (m->Selection[i] == index) return 1;
  return 0;
}

DesignColors ClassicItemDesign(int which) {
  static const int kSystem[SKT_COUNT] = {COLOR_MENUTEXT, COLOR_HIGHLIGHTTEXT, COLOR_GRAYTEXT, COLOR_MENUTEXT,
                                         COLOR_HIGHLIGHTTEXT};
  DesignColors d = {};
  // A which outside 0 to SKT_COUNT−1 falls back to the menu-text colour. All fields other than the
  // text colour and the shadow alpha stay zero.
  d.TextClr1 = GetSysColor(which >= 0 && which < SKT_COUNT ? kSystem[which] : COLOR_MENUTEXT);
  d.ShadowAlpha = 255;
  return d;
}

static DesignColors ItemDesign(const SmItem* it, UINT flags) {
  // The search flag decides first; a placeholder shows as disabled even when it is hovered.
  int which = (flags & SMD_SEARCH) ? ((flags & SMD_CURRENT) ? SKT_SEARCH_SELECTED : SKT_SEARCH_NORMAL)
              : IsPlaceholder(it)  ? SKT_ITEM_DISABLED
              : (flags & SMD_CURRENT) ? SKT_ITEM_SELECTED
                                      : SKT_ITEM_NORMAL;
  // The search window may show before any menu seeded the classic designs.
  return HasSkin() ? g_App.SkinText.TextColors[which] : ClassicItemDesign(which);
}

void DrawSmItem(HDC dc, const SmItem* it, const FontEntry* font, int iconSize, HWND window, int dpi, UINT flags,
                const RECT* rect, const RECT* clipRect) {
  if (!dc || !it) return;
  const SkinSettings& k = g_App.Skin;
  // A dpi below 96 (for example 0) is treated as unknown and replaced with the launcher's dpi.
  if (dpi < 96) dpi = LauncherDpi();
  RECT r = rect ? *rect : it->Rect;
  RECT clip = {0, 0, -1, -1};
  if (clipRect) clip = *clipRect;
  else if (window && GetClientRect(window, &clip)) clip.right -= 1, clip.bottom -= 1;
  // SMD_ICON_ONLY skips the face and the text; SMD_FACE_ONLY stops right after the face.
  if (!(flags & SMD_ICON_ONLY)) {
    if (SlotHasImage((flags & SMD_SEARCH) ? kSearchFaceSlot : kSmFaceSlot)) DrawSubMenuItemFace(dc, r, clip, flags, dpi);
    else DrawClassicItemFace(dc, r, flags, dpi);
  }
  if (flags & SMD_FACE_ONLY) return;
  DesignColors design = ItemDesign(it, flags);
  int icon = ScaleForDpi(iconSize > 0 ? iconSize : 16, dpi);
  int ml = ScaleForDpi(k.ItemMargin.left, dpi), mt = ScaleForDpi(k.ItemMargin.top, dpi);
  int mr = ScaleForDpi(k.ItemMargin.right, dpi), mb = ScaleForDpi(k.ItemMargin.bottom, dpi);
  // The text starts after the left margin, the item interval and the icon. Right and bottom get +1
  // because DrawFontText is given an exclusive rectangle. Example at 96 dpi: left 0, margin 2,
  // interval 4 and icon 16 put the text at 22.
  RECT text = {r.left + ScaleForDpi(k.ItemInterval, dpi) + ml + icon, r.top + mt, r.right - mr + 1, r.bottom - mb + 1};
  int arrow = ScaleForDpi(15, dpi);
  // The cascade arrow takes a 15-pixel (scaled) strip on the right, which is also taken off the
  // text rectangle.
  int cascades = it->Cascades && !(flags & SMD_NO_ARROW);
  if (cascades) text.right -= arrow;
  if (it->Name && !(flags & SMD_ICON_ONLY))
    DrawFontText(dc, text, it->Name, font, &design, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, dpi);
  if (cascades && !(flags & SMD_ICON_ONLY))
    DrawArrow(dc, RECT{r.right - arrow + 1, r.top, r.right, r.bottom}, ARROW_RIGHT, 7, 4, design.TextClr1, dpi, 0);
  int x = r.left + ml;
  // This centres the icon in the height left after the margins. Example: top 0, bottom 23, margins
  // 2 and 2, icon 16 gives (24 − 4 − 16 + 1) / 2 = 2, so y = 4.
  int y = r.top + mt + (r.bottom - r.top + 1 - mt - mb - icon + 1) / 2;
  HICON own = it->Icon;
  if (it->Button) {
    // A history button that shows its newest entry shows that entry's icon.
    ButtonInfo* shown = ShownButton(it->Button);
    // Slot 0 of Icon holds the large image and slot 1 the small one; the display option chooses
    // between them.
    int which = (g_App.Settings.DispOption & DISP_LARGE_MENU_ICONS) ? 0 : 1;
    if (shown != it->Button) {
      MakeCachedIcons(shown, -1);  // a page draws its buttons from the cache images
      // If the chosen size is missing, the other size is used.
      own = shown->Icon[which] ? shown->Icon[which] : shown->Icon[1 - which];
    } else {
      // The item's own button picks its size from the item's attribute, not from the display
      // option.
      own = it->Button->Icon[(it->Attributes & SMA_LARGE_ICON) ? 0 : 1];
    }
  }
  if (own) {
    DrawIconImage(dc, own, x, y, icon, nullptr, dpi, 0);
  } else if (it->ImageIndex >= 0) {
    // The large list is used for icon sizes above 16, the small one otherwise.
    HIMAGELIST list = SystemImageList(iconSize > 16);
    int cx = 0, cy = 0;
    // A whole column of entries each making and destroying an icon took
    // most of a big menu's first paint; at the list's own size and without
    // an alpha channel to keep, the list draws its image directly.
    if (list && CurrentSkinMode() != SKINMODE_ALPHA && ImageList_GetIconSize(list, &cx, &cy) && cx == icon &&
        cy == icon && ImageList_Draw(list, it->ImageIndex, dc, x, y, ILD_TRANSPARENT))
      return;
    // ImageList_GetIcon makes a new icon, so it is destroyed once drawn.
    HICON h = list ? ImageList_GetIcon(list, it->ImageIndex, ILD_NORMAL) : nullptr;
    if (h) {
      DrawIconImage(dc, h, x, y, icon, nullptr, dpi, 0);
      DestroyIcon(h);
    }
  }
}

static const FontEntry* LevelFont(const OpenMenu* m) { return m->Font ? &m->Font->Font : nullptr; }

// The hover index marks the item as current; membership in Selection marks it as selected. Both
// can hold at once.
static UINT ItemFlags(const OpenMenu* m, int i) {
  UINT flags = 0;
  if (i == m->Hover) flags |= SMD_CURRENT;
  if (IsSelectedItem(m, i)) flags |= SMD_SELECTED;
  return flags;
}

// Skinned button: the state's image, then the arrow image centred on it.
static void DrawSubMenuScrollButton(HDC dc, RECT r, RECT clip, int buttonSlot, int arrowSlot, int withBackground,
                                    int dpi) {
  if (withBackground) DrawBackgroundUnder(dc, r, clip, dpi, 0);
  DrawSkinPieceAt(dc, buttonSlot, r, dpi);
  SkinSlot& a = g_App.Skin.Slots[arrowSlot];
  if (!a.Dc) return;
  // The arrow image is scaled only above 96 dpi. Example: an 8-pixel source at 144 dpi becomes 12.
  int aw = dpi > 96 ? a.SourceWidth * dpi / 96 : a.SourceWidth;
  int ah = dpi > 96 ? a.SourceHeight * dpi / 96 : a.SourceHeight;
  // Example: a button from 0 to 19 with an 8-pixel arrow gives (19 − 8 + 1) / 2 + 1 = 7, so the
  // arrow covers 7 to 14.
  int left = r.left + (r.right - r.left - aw + 1) / 2 + 1;
  int top = r.top + (r.bottom - r.top - ah + 1) / 2 + 1;
  DrawSkinPieceAt(dc, arrowSlot, RECT{left, top, left + aw - 1, top + ah - 1}, dpi);
}

static void DrawClassicScrollButton(HDC dc, RECT r, int state, int direction, int dpi) {
  const DesignColors* t = g_App.SkinText.TextColors;
  COLORREF fill = BackColor();
  Fill(dc, r, fill);
  // States 1 and 2 get a one-pixel frame, using the skin's normal text colour when skinned and a
  // system shadow colour otherwise. State 2 also shifts the arrow by one pixel to look pressed,
  // and state 3 draws the arrow in the disabled text colour.
  if (state == 1 || state == 2) {
    COLORREF line = HasSkin() ? t[SKT_ITEM_NORMAL].TextClr1
                              : GetSysColor(state == 1 ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
    Frame(dc, r, line, 1);
  }
  if (state == 2) OffsetRect(&r, 1, 1);
  DrawArrow(dc, r, direction, 7, 4, state == 3 ? t[SKT_ITEM_DISABLED].TextClr1 : t[SKT_ITEM_NORMAL].TextClr1, dpi, 0);
}

static void DrawSmScrollButton(HDC dc, const OpenMenu* m, int which, int withBackground, RECT clip) {
  RECT r = m->Scroll[which];
  // A negative state counts as 3 and anything above 3 is clamped, so the state always indexes one
  // of the four button slots.
  int state = m->ScrollState[which] < 0 ? 3 : m->ScrollState[which];
  if (state > 3) state = 3;
  int vertical = (m->State & SMS_VSCROLL) != 0;
  // Arrow images: up, down, left, right, four states each.
  int code = vertical ? (which ? 1 : 0) : (which ? 3 : 2);
  if (SlotHasImage(kSmScrollSlot + state)) {
    // Each direction has four state images. Example: a pressed down button (code 1, state 2) uses
    // kSmArrowSlot + 6. A missing state image falls back to that direction's state 0.
    int arrow = kSmArrowSlot + 4 * code + state;
    if (!g_App.Skin.Slots[arrow].Dc) arrow = kSmArrowSlot + 4 * code;
    DrawSubMenuScrollButton(dc, r, clip, kSmScrollSlot + state, arrow, withBackground, m->Dpi);
    return;
  }
  static const int kDirections[4] = {ARROW_UP, ARROW_DOWN, ARROW_LEFT, ARROW_RIGHT};
  DrawClassicScrollButton(dc, r, state, kDirections[code], m->Dpi);
}

void DrawSmScrollButtons(HDC dc, OpenMenu* m, int which, int alone) {
  // Nothing is drawn unless the level scrolls and which is 0 or 1.
  if (!dc || !m || !(m->State & (SMS_VSCROLL | SMS_HSCROLL)) || which < 0 || which > 1) return;
  RECT c = m->Scroll[which];
  // Without a window, the clip is the button's own rectangle.
  if (m->Window && GetClientRect(m->Window, &c)) c.right -= 1, c.bottom -= 1;
  DrawSmScrollButton(dc, m, which, alone, c);
}

void PaintSubMenu(HDC dc, OpenMenu* m, RECT c) {
  if (!dc || !m) return;
  DrawSubMenuBackground(dc, c, m->Dpi, 0);
  // last is exclusive: only the Rows × Columns items from FirstVisible are drawn, and never past
  // ItemCount.
  int last = m->FirstVisible + m->Rows * m->Columns;
  for (int i = m->FirstVisible; i < m->ItemCount && i < last; ++i)
    DrawSmItem(dc, m->Items[i], LevelFont(m), m->IconSize, nullptr, m->Dpi, SMD_FULL | ItemFlags(m, i), nullptr, &c);
  if (m->State & (SMS_VSCROLL | SMS_HSCROLL)) {
    DrawSmScrollButton(dc, m, 0, 0, c);
    DrawSmScrollButton(dc, m, 1, 0, c);
  }
}

void RedrawSubMenu(HDC dc, OpenMenu* m) {
  RECT c;
  // The client rectangle is made inclusive, matching every other rectangle in this file.
  GetClientRect(m->Window, &c);
  c.right -= 1;
  c.bottom -= 1;
  PaintSubMenu(dc, m, c);
}

void DrawSubMenuItemInto(HDC dc, OpenMenu* m, int index, RECT client) {
  if (!dc || !m || index < 0 || index >= m->ItemCount) return;
  // Without SMD_FULL, the face first repaints the background under the item.
  DrawSmItem(dc, m->Items[index], LevelFont(m), m->IconSize, nullptr, m->Dpi, ItemFlags(m, index), nullptr, &client);
}

void RedrawSubMenuItem(int level, int index) {
  if (level < 0 || level >= g_SmTree.Count) return;
  OpenMenu* m = g_SmTree.Stack[level];
  // Items scrolled out of view or past ItemCount are skipped, as is a level without a window or
  // items.
  if (!m->Window || !m->Items || index < m->FirstVisible || index >= m->ItemCount ||
      index >= m->FirstVisible + m->Rows * m->Columns)
    return;
  RECT c;
  GetClientRect(m->Window, &c);
  c.right -= 1;
  c.bottom -= 1;
  if (m->BackDc) {
    // The posted whole redraw shows this item as it is then.
    if (m->RedrawPending) return;
    DrawSubMenuItemInto(m->BackDc, m, index, c);
    // The whole back buffer is pushed, with the changed item drawn into it.
    PushLayeredWindow(m->Window, m->BackDc, 0, 255);
    return;
  }
  // Drawn off screen and copied in one go: the face, background and text
  // would otherwise flicker one after the other.
  RECT r = m->Items[index]->Rect;
  int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  if (w <= 0 || h <= 0) return;
  HDC dc = GetDC(m->Window);
  if (!dc) return;
  HDC mem = CreateCompatibleDC(dc);
  // The bitmap is only as large as the item. Shifting the viewport origin makes the item's client
  // coordinates land at 0,0. Example: an item at (0,48)–(199,71) gets origin (0,−48).
  HBITMAP bmp = mem ? CreateCompatibleBitmap(dc, w, h) : nullptr;
  if (bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    SetViewportOrgEx(mem, -r.left, -r.top, nullptr);
    DrawSubMenuItemInto(mem, m, index, c);
    // The origin is reset so that BitBlt reads the bitmap from its top-left corner.
    SetViewportOrgEx(mem, 0, 0, nullptr);
    BitBlt(dc, r.left, r.top, w, h, mem, 0, 0, SRCCOPY);
    // The bitmap is deselected before deletion, because a bitmap selected into a DC cannot be
    // deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
  }
  if (mem) DeleteDC(mem);
  ReleaseDC(m->Window, dc);
}

int SubMenusLayered() { return LayeredMode(); }

static int IsLayeredLevel(const OpenMenu* m) {
  // This tests the window's actual extended style, not the configured mode.
  return m && m->Window && (GetWindowLongW(m->Window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
}

// The back buffer of a layered level at the window's size and cleared:
// pixels the skin leaves out stay transparent rather than keeping the last
// picture. 0 when none could be made.
static int PrepareBackBuffer(OpenMenu* m) {
  RECT w;
  BITMAP bm = {};
  if (!GetWindowRect(m->Window, &w)) return 0;
  // The buffer follows the window rectangle, not the client one. Any missing part or size change
  // drops both objects and makes a new pair.
  if (!m->BackDc || !m->BackBitmap || !GetObjectW(m->BackBitmap, sizeof bm, &bm) || bm.bmWidth != w.right - w.left ||
      bm.bmHeight != w.bottom - w.top) {
    // The old pair had its bitmap selected: the DC goes first.
    if (m->BackDc) DeleteDC(m->BackDc);
    if (m->BackBitmap) DeleteObject(m->BackBitmap);
    m->BackDc = nullptr;
    m->BackBitmap = nullptr;
    return CreateBackBufferForWindow(m->Window, &m->BackDc, &m->BackBitmap);
  }
  RECT all = {0, 0, bm.bmWidth, bm.bmHeight};
  // Pending GDI drawing is flushed before the bits are written directly. Zeroed bits are fully
  // transparent. Without direct bits, the buffer is filled black instead.
  GdiFlush();
  if (bm.bmBits) ZeroMemory(bm.bmBits, (size_t)bm.bmWidthBytes * bm.bmHeight);
  else FillRect(m->BackDc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
  return 1;
}

void RefreshSubMenu(OpenMenu* m) {
  if (!m || !m->Window) return;
  if (!IsLayeredLevel(m)) {
    // A plain window redraws through its own paint later; nothing is drawn here.
    InvalidateRect(m->Window, nullptr, FALSE);
    return;
  }
  if (!PrepareBackBuffer(m)) return;
  // This full draw covers any posted redraw, so the pending mark is cleared. A level without items
  // pushes the cleared buffer.
  m->RedrawPending = 0;
  if (m->Items) RedrawSubMenu(m->BackDc, m);
  PushLayeredWindow(m->Window, m->BackDc, 0, 255);
}

void PostSubMenuRedraw(OpenMenu* m) {
  if (!m || !m->Window) return;
  if (!IsLayeredLevel(m)) {
    InvalidateRect(m->Window, nullptr, FALSE);
    return;
  }
  // Drawn on the window's turn: a redraw already on its way does it all.
  if (!PrepareBackBuffer(m) || m->RedrawPending) return;
  // The level number travels in wParam. If posting fails, the level is drawn at once instead.
  // While the mark is set, single-item redraws are skipped.
  if (PostMessageW(m->Window, WMA_SMREDRAW, (WPARAM)m->Level, 0)) m->RedrawPending = 1;
  else RefreshSubMenu(m);
}

void DrawWholeSubMenu(OpenMenu* m) {
  if (!m || !m->Window) return;
  if (IsLayeredLevel(m)) {
    RefreshSubMenu(m);
    return;
  }
  RECT c;
  GetClientRect(m->Window, &c);
  // A client area with no width or height leaves nothing to draw.
  if (c.right <= 0 || c.bottom <= 0) return;
  HDC dc = GetDC(m->Window);
  if (!dc) return;
  // Composed off screen and copied in one go, as a paint does.
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = mem ? CreateCompatibleBitmap(dc, c.right, c.bottom) : nullptr;
  if (bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    if (m->Items) RedrawSubMenu(mem, m);
    else FillRect(mem, &c, GetSysColorBrush(COLOR_MENU));
    BitBlt(dc, 0, 0, c.right, c.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    // The client has just been drawn, so it is marked valid and no paint for it follows.
    ValidateRect(m->Window, nullptr);
  }
  if (mem) DeleteDC(mem);
  ReleaseDC(m->Window, dc);
}

void RedrawSubMenuItem(OpenMenu* m, int index) {
  // Goes through the level number, so it looks the level up in the tree stack again.
  if (m) RedrawSubMenuItem(m->Level, index);
}

void RedrawSubMenuItemPair(OpenMenu* m, int a, int b) {
  if (!m || !m->Window || !m->Items) return;
  if (!m->BackDc) {
    // A plain window draws each item off screen and copies it in on its own.
    RedrawSubMenuItem(m, a);
    RedrawSubMenuItem(m, b);
    return;
  }
  if (m->RedrawPending) return;
  RECT c;
  GetClientRect(m->Window, &c);
  c.right -= 1;
  c.bottom -= 1;
  int last = m->FirstVisible + m->Rows * m->Columns;
  int drawn = 0;
  // Each index outside the visible items is skipped, and the buffer is pushed once, only if
  // something was drawn.
  for (int i : {a, b})
    if (i >= m->FirstVisible && i < m->ItemCount && i < last) {
      DrawSubMenuItemInto(m->BackDc, m, i, c);
      drawn = 1;
    }
  if (drawn) PushLayeredWindow(m->Window, m->BackDc, 0, 255);
}

void RedrawSubMenuItems(OpenMenu* m, int from, int to) {
  if (!m || !m->Window || !m->Items) return;
  // The range is clamped to the visible items that exist. Example: FirstVisible 10, 5 rows, 2
  // columns and 15 items turn 3–25 into 10–14.
  if (from < m->FirstVisible) from = m->FirstVisible;
  int last = m->FirstVisible + m->Rows * m->Columns - 1;
  if (to > last) to = last;
  if (to >= m->ItemCount) to = m->ItemCount - 1;
  if (from > to) return;
  if (!m->BackDc) {
    for (int i = from; i <= to; ++i) RedrawSubMenuItem(m, i);
    return;
  }
  // A posted whole redraw will show these items, so nothing is drawn now.
  if (m->RedrawPending) return;
  RECT c;
  GetClientRect(m->Window, &c);
  c.right -= 1;
  c.bottom -= 1;
  // All items in the range go into the back buffer before a single push.
  for (int i = from; i <= to; ++i) DrawSubMenuItemInto(m->BackDc, m, i, c);
  PushLayeredWindow(m->Window, m->BackDc, 0, 255);
}
