/*
 * Draws the launcher's pieces (arrows, gradient frames, classic-theme faces, skin image cells, tab
 * and button text, icons with overlays) from the design, skin and settings held in g_App. Faces go
 * through DrawPartFace, which takes the skin image when there is one and the classic drawing
 * otherwise. Text goes through DrawDesignText or DrawFontText, which pick the GDI+ path (alpha,
 * antialiasing, outline, translucent shadow) or plain GDI by NeedsDecoratedText. MeasureText
 * answers sizes from a hashed memo, and TextFont keeps GDI+ fonts in a small ring that
 * FreeTextFonts empties. A button's icon position from DrawButtonIcon is the origin that
 * DrawButtonText lays its text out from.
 */
#include <objidl.h>
#include <gdiplus.h>

#include <math.h>

#include "render/backbuffer.h"
#include "render/draw.h"
#include "render/icons.h"
#include "render/image.h"
#include "state.h"
#include "store/items.h"

// Scales only upward: at dpi 144 a value of 10 becomes 15, while any dpi at or below 96 returns
// the value unchanged. The integer division truncates, so 7 at dpi 120 gives 840 / 96 = 8.
int ScaleForDpi(int value, int dpi) { return dpi > 96 ? value * dpi / 96 : value; }

// A design dpi of zero or less, meaning unset, falls back to 96.
int LauncherDpi() { return g_App.Design.Dpi > 0 ? g_App.Design.Dpi : 96; }

int CurrentSkinMode() { return g_App.Skin.TransparencyMode; }

const ViewModeDesign* CurrentViewDesign() {
  // The STATUS_VIEWMODE2 bit of the settings picks the second of the two view-mode designs.
  return &g_App.Design.ViewMode[(g_App.Settings.Status & STATUS_VIEWMODE2) ? 1 : 0];
}

static const ViewModeDesign& Active() { return *CurrentViewDesign(); }

// Fills an inclusive rectangle.
static void FillSolid(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
  // Right and bottom are inclusive, so they grow by one for FillRect. For example, (2,3)-(2,3)
  // fills exactly one pixel. A failed brush draws nothing.
  RECT r = {left, top, right + 1, bottom + 1};
  HBRUSH brush = CreateSolidBrush(color);
  if (!brush) return;
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

static void DrawLine(HDC dc, int x1, int y1, int x2, int y2) {
  // LineTo stops short of its end point, which is why callers pass right + 1 or bottom + 1 to
  // reach the last pixel.
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

// ---------------------------------------------------------------------------
// Arrows

void DrawArrow(HDC dc, const RECT& rect, int direction, int b, int c, COLORREF color, int dpi, int forceGdi) {
  // b is the arrow's base and c its length along the pointing direction, both in 96-dpi units and
  // scaled here. A dpi of zero or less takes the launcher's. A null DC, a direction outside
  // ARROW_UP..ARROW_RIGHT, or a size that scales to zero draws nothing.
  if (!dc || direction < ARROW_UP || direction > ARROW_RIGHT) return;
  if (dpi <= 0) dpi = LauncherDpi();
  b = ScaleForDpi(b, dpi);
  c = ScaleForDpi(c, dpi);
  if (b <= 0 || c <= 0) return;
  bool vertical = direction == ARROW_UP || direction == ARROW_DOWN;
  int width = vertical ? b : c, height = vertical ? c : b;
  // Centres the arrow's box in the inclusive rect. For a rect running 0..19 (20 pixels) and a
  // width of 7, x = (19 - 7 + 1) / 2 = 6, so the arrow covers 6..12.
  int x = rect.left + (rect.right - width - rect.left + 1) / 2;
  int y = rect.top + (rect.bottom - height - rect.top + 1) / 2;
  POINT p[3];
  switch (direction) {
    // Points are relative to the box's top-left, and b / 2 puts the tip on the base's centre line.
    // For an up arrow with b = 7 and c = 4, the base runs (0,3)-(6,3) and the tip is (3,0).
    case ARROW_UP: p[0] = {0, c - 1}; p[1] = {b - 1, c - 1}; p[2] = {b / 2, 0}; break;
    case ARROW_DOWN: p[0] = {0, 0}; p[1] = {b / 2, c - 1}; p[2] = {b - 1, 0}; break;
    case ARROW_LEFT: p[0] = {0, b / 2}; p[1] = {c - 1, b - 1}; p[2] = {c - 1, 0}; break;
    default: p[0] = {0, 0}; p[1] = {0, b - 1}; p[2] = {c - 1, b / 2}; break;
  }
  for (POINT& q : p) {
    q.x += x;
    q.y += y;
  }
  // On an alpha skin, GDI+ fills with alpha 0xFE. Smoothing is switched on only after the fill, so
  // the fill stays aliased and only the one-pixel outline drawn over it is antialiased. forceGdi
  // always takes the GDI path.
  if (CurrentSkinMode() == SKINMODE_ALPHA && !forceGdi) {
    Gdiplus::Graphics g(dc);
    Gdiplus::Color argb(0xFE, GetRValue(color), GetGValue(color), GetBValue(color));
    Gdiplus::SolidBrush brush(argb);
    Gdiplus::Point gp[3] = {{p[0].x, p[0].y}, {p[1].x, p[1].y}, {p[2].x, p[2].y}};
    g.FillPolygon(&brush, gp, 3, Gdiplus::FillModeAlternate);
    Gdiplus::Pen pen(&brush, 1.0f);
    g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    g.DrawPolygon(&pen, gp, 3);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, 0, color);
  HBRUSH brush = CreateSolidBrush(color);
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  // The pen and brush share the colour, so Polygon's outline and fill read as one shape.
  Polygon(dc, p, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// ---------------------------------------------------------------------------
// Gradients

static int ClampChannel(double v) {
  // Clamps to 0..255, then truncates toward zero.
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<int>(v);
}

// The rectangle is inclusive. Solid, or equal colours, fills with color1. Otherwise the low four
// bits of flags choose the direction, and any other value draws nothing.
void DrawFrameEdges(HDC dc, const RECT& r, COLORREF color1, COLORREF color2, UINT flags) {
  if (!dc) return;
  if ((flags & FE_SOLID) || color1 == color2) {
    FillSolid(dc, r.left, r.top, r.right, r.bottom, color1);
    return;
  }
  UINT direction = flags & 0xF;
  int width = r.right - r.left, height = r.bottom - r.top;
  if (width < 0 || height < 0) return;
  // A diagonal across a one-pixel column has no slope to follow: run it top
  // to bottom instead of dividing by the zero width.
  if ((direction == FE_DIAGONAL_TOP || direction == FE_DIAGONAL_BOTTOM) && width == 0)
    direction = FE_TOP_TO_BOTTOM;
  int lines;
  switch (direction) {
    // Straight gradients take one line per row or column: a height of 10 gives 11 lines.
    case FE_TOP_TO_BOTTOM: lines = height + 1; break;
    case FE_LEFT_TO_RIGHT: lines = width + 1; break;
    case FE_DIAGONAL_TOP:
    case FE_DIAGONAL_BOTTOM: lines = 4 * width + 1; break;
    default: return;
  }

  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn answers 1 only when the DC already has a clip region and copies it into saved. Any
  // other answer restores to no clip at the end.
  int hadClip = saved ? GetClipRgn(dc, saved) : 0;
  HRGN shape;
  // The cut shapes narrow by the rect's height at each side. For (0,0)-(20,5), FE_CUT_BOTTOM keeps
  // the top edge 0..21 but the bottom edge only 6..15, and FE_CUT_TOP is the same shape upside
  // down.
  if (flags & (FE_CUT_BOTTOM | FE_CUT_TOP)) {
    POINT q[4];
    if (flags & FE_CUT_BOTTOM) {
      q[0] = {r.left, r.top};
      q[1] = {r.right + 1, r.top};
      q[2] = {r.right + r.top - r.bottom, r.bottom};
      q[3] = {r.left + r.bottom - r.top + 1, r.bottom};
    } else {
      q[0] = {r.left + r.bottom - r.top + 1, r.top};
      q[1] = {r.right + r.top - r.bottom, r.top};
      q[2] = {r.right + 1, r.bottom};
      q[3] = {r.left, r.bottom};
    }
    shape = CreatePolygonRgn(q, 4, ALTERNATE);
  } else {
    shape = CreateRectRgn(r.left, r.top, r.right + 1, r.bottom + 1);
  }
  if (shape) {
    // Intersecting with the caller's clip keeps the gradient inside it. SelectClipRgn takes a
    // copy, so shape can be deleted at once.
    if (hadClip == 1) CombineRgn(shape, shape, saved, RGN_AND);
    SelectClipRgn(dc, shape);
    DeleteObject(shape);
  }

  int n = (flags & FE_MIRRORED) ? lines / 2 : lines;
  // One mirrored line has no half to run through: it stays colour1.
  if (n < 1) n = 1;
  double r1 = GetRValue(color1), g1 = GetGValue(color1), b1 = GetBValue(color1);
  // The step is a whole span divided by n, so k = n lands exactly on color2. A non-mirrored run
  // stops one step short: from 0 to 100 over 4 lines gives 0, 25, 50, 75.
  double dr = (GetRValue(color2) - r1) / n, dg = (GetGValue(color2) - g1) / n, db = (GetBValue(color2) - b1) / n;
  for (int i = 0; i < lines; i++) {
    int k = i;
    if ((flags & FE_MIRRORED) && i >= n) k = 2 * n - i;
    COLORREF c = RGB(ClampChannel(r1 + dr * k), ClampChannel(g1 + dg * k), ClampChannel(b1 + db * k));
    // Each line gets its own pen, which is deselected and deleted before the next line.
    HPEN pen = CreatePen(PS_SOLID, 0, c);
    HGDIOBJ old = SelectObject(dc, pen);
    switch (direction) {
      case FE_TOP_TO_BOTTOM: DrawLine(dc, r.left, r.top + i, r.right + 1, r.top + i); break;
      case FE_LEFT_TO_RIGHT: DrawLine(dc, r.left + i, r.top, r.left + i, r.bottom + 1); break;
      case FE_DIAGONAL_TOP:
        DrawLine(dc, r.left + i / 2, r.top, r.left - 1, r.top + i / 2 * height / width);
        break;
      default:
        DrawLine(dc, r.left + i / 2, r.bottom, r.left - 1, r.bottom - i / 2 * height / width);
        break;
    }
    SelectObject(dc, old);
    DeleteObject(pen);
  }

  SelectClipRgn(dc, hadClip == 1 ? saved : nullptr);
  if (saved) DeleteObject(saved);
}

COLORREF ScaleColor(COLORREF color, double factor) {
  // Multiplies each channel, clamps to 0..255 and truncates. RGB(200,100,50) at 0.7 becomes
  // (140,70,35).
  auto scale = [factor](int v) {
    double s = v * factor;
    if (s > 255) return 255;
    if (s < 0) return 0;
    return static_cast<int>(s);
  };
  return RGB(scale(GetRValue(color)), scale(GetGValue(color)), scale(GetBValue(color)));
}

void ComputeClassicShades(COLORREF bg1, COLORREF bg2, COLORREF* shade1, COLORREF* shade2) {
  int sum1 = GetRValue(bg1) + GetGValue(bg1) + GetBValue(bg1);
  int sum2 = GetRValue(bg2) + GetGValue(bg2) + GetBValue(bg2);
  // The colour with the larger channel sum counts as bright, and a tie takes bg1. Both shades are
  // the pair darkened to 70%, bright first.
  COLORREF bright = sum1 >= sum2 ? bg1 : bg2, dark = sum1 >= sum2 ? bg2 : bg1;
  *shade1 = ScaleColor(bright, 0.7);
  *shade2 = ScaleColor(dark, 0.7);
}

// ---------------------------------------------------------------------------
// Classic pieces

static void FrameBox(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
  // Outlines the inclusive rectangle one pixel wide.
  RECT r = {left, top, right + 1, bottom + 1};
  HBRUSH brush = CreateSolidBrush(color);
  if (!brush) return;
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

// Left and top edges in one colour, right and bottom in the other.
static void BoxEdges(HDC dc, const RECT& t, COLORREF lightEdge, COLORREF darkEdge) {
  FillSolid(dc, t.left, t.top, t.right, t.top, lightEdge);
  FillSolid(dc, t.left, t.top, t.left, t.bottom, lightEdge);
  // The dark edges are drawn last, so they take the top-right and bottom-left corners that the
  // light edges also covered.
  FillSolid(dc, t.left, t.bottom, t.right, t.bottom, darkEdge);
  FillSolid(dc, t.right, t.top, t.right, t.bottom, darkEdge);
}

void DrawClassicPiece(HDC dc, int slot, const RECT& t, const ClassicLook& look) {
  if (!dc) return;
  // Clears the direction bits of the look's flag and keeps the rest, so each slot sets its own
  // direction while the other flags still apply.
  UINT style = look.Flag & ~0xFu;
  switch (slot) {
    case 4: {
      RECT r = {t.left, t.top, t.right + 1, t.bottom + 1};
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      break;
    }
    case 56: {
      RECT r = {t.left, t.top, t.right + 1, t.bottom + 1};
      FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
      break;
    }
    case 5: case 7: case 57: case 59:
      DrawFrameEdges(dc, t, look.BG1, look.BG2, style | FE_LEFT_TO_RIGHT);
      break;
    case 6:
      DrawFrameEdges(dc, t, look.BG1, look.BG2, style | FE_TOP_TO_BOTTOM);
      break;
    case 58:
      DrawFrameEdges(dc, t, look.BG1, look.BG2, style | FE_TOP_TO_BOTTOM | FE_CUT_BOTTOM);
      break;
    case 8: case 60:
      DrawFrameEdges(dc, t, look.BG1, look.BG2, style | FE_TOP_TO_BOTTOM | FE_CUT_TOP);
      // Besides the top-cut gradient, these slots outline the look's Client rectangle in black.
      FrameBox(dc, look.Client.left, look.Client.top, look.Client.right, look.Client.bottom, RGB(0, 0, 0));
      break;
    case 9: case 10:
      BoxEdges(dc, t, look.Frame1, look.Frame2);
      break;
    case 11:
      BoxEdges(dc, t, look.Frame2, look.Frame1);
      break;
    case 12: case 13: case 14: case 15: {
      // Slots 12 and 13 use the shades, while 14 and 15 use a fixed pair of colours. All four get
      // the same frame.
      if (slot <= 13) DrawFrameEdges(dc, t, look.Shade1, look.Shade2, FE_TOP_TO_BOTTOM);
      else DrawFrameEdges(dc, t, RGB(0x50, 0xB4, 0x00), RGB(0xB4, 0xF0, 0x00), FE_TOP_TO_BOTTOM);
      FrameBox(dc, t.left, t.top, t.right, t.bottom, look.Frame2);
      // The light line sits just inside the dark box, so both show.
      FillSolid(dc, t.left + 1, t.bottom - 1, t.right - 1, t.bottom - 1, look.Frame1);
      FillSolid(dc, t.right - 1, t.top + 1, t.right - 1, t.bottom - 1, look.Frame1);
      break;
    }
    case 25:
      DrawFrameEdges(dc, t, look.Shade1, look.Shade2, FE_TOP_TO_BOTTOM);
      FrameBox(dc, t.left, t.top, t.right, t.bottom, look.Frame2);
      break;
    case 26: {
      HPEN pen = CreatePen(PS_SOLID, 0, look.Frame2);
      // The fill is Shade1 darkened to 70% inside a Frame2 pen; Rectangle's right and bottom are
      // exclusive, hence the + 1.
      HBRUSH brush = CreateSolidBrush(ScaleColor(look.Shade1, 0.7));
      HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
      Rectangle(dc, t.left, t.top, t.right + 1, t.bottom + 1);
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
      DeleteObject(pen);
      DeleteObject(brush);
      break;
    }
    default:
      // Sub-menu pieces (28-32) belong to the sub-menu drawer; the rest
      // have no classic face.
      break;
  }
}

void DrawClassicLine(HDC dc, const RECT& rect, const DesignColors* d, int state) {
  if (!dc || !d) return;
  // Pressed (state 2) moves the face one pixel down and right, darkens the light edges to 70% and
  // leaves out the dark edges. Any other state raises the face.
  bool pressed = state == 2;
  RECT face = rect;
  if (pressed) {
    face.left++;
    face.top++;
  } else {
    face.right--;
    face.bottom--;
  }
  if (face.right >= face.left && face.bottom >= face.top) DrawFrameEdges(dc, face, d->BG1, d->BG2, d->Flag);
  // The edge width is dpi / 96 truncated, and at least 1: dpi 144 gives 1, dpi 192 gives 2.
  int w = LauncherDpi() / 96;
  if (w < 1) w = 1;
  COLORREF light = pressed ? ScaleColor(d->Frame1, 0.7) : d->Frame1;
  FillSolid(dc, rect.left, rect.top, rect.left + w - 1, rect.bottom, light);
  FillSolid(dc, rect.left, rect.top, rect.right, rect.top + w - 1, light);
  if (!pressed) {
    FillSolid(dc, rect.left, rect.bottom - w + 1, rect.right, rect.bottom, d->Frame2);
    FillSolid(dc, rect.right - w + 1, rect.top, rect.right, rect.bottom, d->Frame2);
  }
}

// ---------------------------------------------------------------------------
// Skin image blits

void BlitSkinPiece(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh,
                   int alphaAllowed) {
  if (!dest || !source) return;
  const SkinSettings& rs = g_App.Skin;
  // A clipping skin uses TransparentBlt keyed on ClipColor. An alpha skin uses AlphaBlend with
  // per-pixel alpha, and only when the caller allows it. A missing entry point or a failed call
  // falls through to a plain StretchBlt.
  if (rs.TransparencyMode == SKINMODE_CLIPPING && g_App.Api.TransparentBlt) {
    if (g_App.Api.TransparentBlt(dest, x, y, w, h, source, sx, sy, sw, sh, rs.ClipColor)) return;
  } else if (rs.TransparencyMode == SKINMODE_ALPHA && alphaAllowed && g_App.Api.AlphaBlend) {
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (g_App.Api.AlphaBlend(dest, x, y, w, h, source, sx, sy, sw, sh, bf)) return;
  }
  StretchBlt(dest, x, y, w, h, source, sx, sy, sw, sh, SRCCOPY);
}

// ---------------------------------------------------------------------------
// Text

int NeedsDecoratedText(const FontEntry* font, const DesignColors* d) {
  // GDI+ text is needed on an alpha skin, for an antialiased font, for an outline, or for a shadow
  // whose alpha lies in 1..254. A shadow at 0 or 255 stays with GDI. Without a design, only the
  // first two tests apply.
  if (CurrentSkinMode() == SKINMODE_ALPHA) return 1;
  if (font && (font->Flag & FEF_ANTIALIAS)) return 1;
  if (!d) return 0;
  if (d->Flag & DCF_OUTLINE) return 1;
  if ((d->Flag & (DCF_SHADOW_UPPER | DCF_SHADOW_LOWER)) && d->ShadowAlpha >= 1 && d->ShadowAlpha <= 254) return 1;
  return 0;
}

static const FontEntry* FontOf(int font) {
  // An index outside 0..FONT_COUNT-1 gives null, and the drawers then use the font already
  // selected in the DC.
  if (font < 0 || font >= FONT_COUNT) return nullptr;
  return &Active().Fonts[font];
}

int GetTextLogfont(HDC dc, HFONT font, LOGFONTW* out) {
  // A null font reads the one selected in the DC. The answer is 1 only when a whole LOGFONTW was
  // filled.
  if (!font && dc) font = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
  if (!font) return 0;
  // The wide form keeps face names outside the ANSI code page.
  return GetObjectW(font, sizeof *out, out) == sizeof *out;
}

// The DC text is measured on: the back buffer when there is one, else a
// 32-bit pixel kept for it like the back buffer's (a window's DC taken for
// each of the tab strip's hundreds of measurements cost milliseconds at
// start-up), else the launcher window's (released by the caller when
// *release).
static HDC MeasureDc(bool* release) {
  *release = false;
  RenderState& r = g_App.Render;
  if (r.Back.Dc) return r.Back.Dc;
  // The 1 x 1 pixel is made on first use and kept. If it cannot be made, the window's DC is
  // borrowed instead.
  if (r.Measure.Dc || MakeDibCache(&r.Measure, 1, 1)) return r.Measure.Dc;
  HDC dc = GetDC(FrameDcWindow());
  *release = dc != nullptr;
  return dc;
}

static int TextLength(const wchar_t* text) { return text ? lstrlenW(text) : 0; }

// Em size in pixels of a GDI+ font, whatever its unit.
static float EmPixels(const Gdiplus::Font& font, int dpi) {
  // Converts the size to pixels: 12 points at dpi 96 gives 12 * 96 / 72 = 16. Pixel and other
  // units return the size as it is.
  float size = font.GetSize();
  switch (font.GetUnit()) {
    case Gdiplus::UnitPoint: return size * dpi / 72.0f;
    case Gdiplus::UnitInch: return size * dpi;
    case Gdiplus::UnitDocument: return size * dpi / 300.0f;
    case Gdiplus::UnitMillimeter: return size * dpi / 25.4f;
    default: return size;
  }
}

UINT64 HashBytes(UINT64 hash, const void* data, size_t size) {
  const BYTE* p = static_cast<const BYTE*>(data);
  // The FNV-1a step: each byte is xored in, then multiplied by the 64-bit FNV prime. Passing one
  // call's result to the next continues a single hash.
  for (size_t i = 0; i < size; i++) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}

UINT64 HashText(UINT64 hash, const wchar_t* text) {
  if (!text) text = L"";
  // The terminating null is hashed too, so a null text hashes like an empty one and consecutive
  // chained texts stay apart.
  return HashBytes(hash, text, sizeof(wchar_t) * (lstrlenW(text) + 1));
}

// The GDI+ font of a LOGFONT at the DC's DPI, made once; null when GDI+
// cannot make it.
static Gdiplus::Font* TextFont(HDC dc, const LOGFONTW& lf) {
  // Fonts are keyed by the LOGFONT's bytes and the DC's vertical dpi. The returned font belongs to
  // the ring and stays valid until its slot is reused or FreeTextFonts runs.
  RenderState& r = g_App.Render;
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  for (TextFontEntry& e : r.TextFonts)
    if (e.Font && e.Dpi == dpi && !memcmp(&e.Logfont, &lf, sizeof lf)) return e.Font;
  Gdiplus::Font* font = new Gdiplus::Font(dc, &lf);  // GDI+ allocates: null on failure
  if (!font) return nullptr;
  if (font->GetLastStatus() != Gdiplus::Ok) {
    delete font;
    return nullptr;
  }
  // A miss replaces the entries in turn, round robin, deleting the font the slot held before.
  TextFontEntry& e = r.TextFonts[r.NextTextFont];
  r.NextTextFont = (r.NextTextFont + 1) % kTextFonts;
  delete e.Font;
  e.Logfont = lf;
  e.Dpi = dpi;
  e.Font = font;
  return font;
}

void FreeTextFonts() {
  RenderState& r = g_App.Render;
  // Deletes every cached font and restarts the ring, so any font handed out earlier is gone after
  // this.
  for (TextFontEntry& e : r.TextFonts) {
    delete e.Font;
    e = TextFontEntry{};
  }
  r.NextTextFont = 0;
}

static SIZE MeasureDecorated(HDC dc, const LOGFONTW& lf, const wchar_t* text) {
  SIZE s = {0, 0};
  Gdiplus::Graphics g(dc);
  Gdiplus::Font* font = TextFont(dc, lf);
  if (!font) return s;
  const Gdiplus::Font& f = *font;
  Gdiplus::RectF box;
  const wchar_t* t = text ? text : L"";
  // An empty layout rectangle lets the text run unbounded. Width and height round up to whole
  // pixels, and a failure leaves 0 x 0.
  if (g.MeasureString(t, TextLength(t), &f, Gdiplus::RectF(0, 0, 0, 0), &box) != Gdiplus::Ok) return s;
  s.cx = static_cast<LONG>(ceilf(box.Width));
  s.cy = static_cast<LONG>(ceilf(box.Height));
  return s;
}

static SIZE MeasurePlain(HDC dc, HFONT font, const wchar_t* text) {
  SIZE s = {0, 0};
  // Selects the font only for the measurement. A null font measures with whatever the DC holds.
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  GetTextExtentPoint32W(dc, text ? text : L"", TextLength(text), &s);
  if (old) SelectObject(dc, old);
  return s;
}

SIZE MeasureText(int font, const DesignColors* design, const wchar_t* text) {
  SIZE s = {0, 0};
  const FontEntry* fe = FontOf(font);
  bool release;
  HDC dc = MeasureDc(&release);
  if (!dc) return s;
  HFONT hf = fe ? fe->Font : nullptr;
  int decorated = NeedsDecoratedText(fe, design);
  // The tab strip measures every page's name for several states and twice
  // per layout; most of those ask what was just measured.
  struct {
    LOGFONTW Font;
    int Decorated, Dpi;
  } what;
  // The whole struct, padding included, is hashed, so zeroing first keeps equal settings hashing
  // alike.
  ZeroMemory(&what, sizeof what);
  MeasuredText* memo = nullptr;
  UINT64 key = 0;
  if (GetTextLogfont(dc, hf, &what.Font)) {
    what.Decorated = decorated;
    what.Dpi = GetDeviceCaps(dc, LOGPIXELSY);
    // The key covers font, path, dpi and text. Setting the low bit makes every key nonzero. The
    // memo is direct-mapped: the slot is key % kMeasuredTexts, and a new key overwrites whatever
    // the slot held.
    key = HashText(HashBytes(kHashStart, &what, sizeof what), text) | 1;
    memo = &g_App.Render.Measured[key % kMeasuredTexts];
    if (memo->Key == key) {
      if (release) ReleaseDC(FrameDcWindow(), dc);
      return memo->Size;
    }
  }
  if (decorated)
    s = memo ? MeasureDecorated(dc, what.Font, text) : s;
  else
    s = MeasurePlain(dc, hf, text);
  if (memo) {
    memo->Key = key;
    memo->Size = s;
  }
  // A borrowed window DC goes back on every return path.
  if (release) ReleaseDC(FrameDcWindow(), dc);
  return s;
}

static void DrawPlainText(HDC dc, const RECT& rect, const wchar_t* text, const FontEntry* fe,
                          const DesignColors* d, UINT format, int dpi) {
  if (!dc || !text || !d) return;
  HGDIOBJ oldFont = fe && fe->Font ? SelectObject(dc, fe->Font) : nullptr;
  int oldMode = SetBkMode(dc, TRANSPARENT);
  int len = TextLength(text);
  // Only a centred single line is checked, since that is the format that loses both ends.
  if ((format & (DT_CENTER | DT_SINGLELINE)) == (DT_CENTER | DT_SINGLELINE)) {
    SIZE s = {0, 0};
    GetTextExtentPoint32W(dc, text, len, &s);
    // A long single line starts at the left instead of losing both ends.
    if (s.cx >= rect.right - rect.left) format &= ~DT_CENTER;
  }
  COLORREF oldColor = GetTextColor(dc);
  if (d->Flag & (DCF_SHADOW_UPPER | DCF_SHADOW_LOWER)) {
    // The shadow is drawn first at the scaled ShadowWidth, down-right, or up-left for an upper
    // shadow. For example, a width of 1 at dpi 192 shifts it 2 pixels. The text then goes over it.
    int off = ScaleForDpi(d->ShadowWidth, dpi);
    if (d->Flag & DCF_SHADOW_UPPER) off = -off;
    RECT shadow = rect;
    OffsetRect(&shadow, off, off);
    SetTextColor(dc, d->TextClr2);
    DrawTextW(dc, text, len, &shadow, format);
  }
  RECT r = rect;
  SetTextColor(dc, d->TextClr1);
  DrawTextW(dc, text, len, &r, format);
  // Colour, background mode and font are restored, so the DC leaves as it came.
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  if (oldFont) SelectObject(dc, oldFont);
}

static Gdiplus::Color WithAlpha(COLORREF c, int alpha) {
  return Gdiplus::Color(static_cast<BYTE>(alpha), GetRValue(c), GetGValue(c), GetBValue(c));
}

static void DrawDecoratedText(HDC dc, const RECT& rect, const wchar_t* text, const FontEntry* fe,
                              const DesignColors* d, UINT format, int dpi) {
  if (!dc || !text || !d) return;
  LOGFONTW lf;
  if (!GetTextLogfont(dc, fe ? fe->Font : nullptr, &lf)) return;
  Gdiplus::Graphics g(dc);
  Gdiplus::Font* made = TextFont(dc, lf);
  if (!made) return;
  const Gdiplus::Font& f = *made;
  int len = TextLength(text);
  // The inclusive rect becomes a GDI+ layout one pixel wider and taller.
  Gdiplus::RectF layout(static_cast<float>(rect.left), static_cast<float>(rect.top),
                        static_cast<float>(rect.right - rect.left + 1), static_cast<float>(rect.bottom - rect.top + 1));
  g.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
  g.SetTextRenderingHint(fe && (fe->Flag & FEF_ANTIALIAS) ? Gdiplus::TextRenderingHintAntiAliasGridFit
                                                           : Gdiplus::TextRenderingHintClearTypeGridFit);
  if ((format & (DT_CENTER | DT_SINGLELINE)) == (DT_CENTER | DT_SINGLELINE)) {
    Gdiplus::RectF box;
    if (g.MeasureString(text, len, &f, Gdiplus::RectF(0, 0, 0, 0), &box) == Gdiplus::Ok &&
        ceilf(box.Width) >= layout.Width)
      format &= ~DT_CENTER;
  }
  // Only centring, vertical centring and no-wrap carry over from the DT flags. Other DT flags have
  // no GDI+ counterpart here.
  Gdiplus::StringFormat sf(0);
  if (format & DT_CENTER) sf.SetAlignment(Gdiplus::StringAlignmentCenter);
  if (format & DT_VCENTER) sf.SetLineAlignment(Gdiplus::StringAlignmentCenter);
  if (format & DT_SINGLELINE) sf.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);

  // Shadow alpha is clamped to 0..254, so 255 becomes 254, matching the text's own alpha of 254.
  int shadowAlpha = d->ShadowAlpha >= 255 ? 254 : d->ShadowAlpha;
  if (shadowAlpha < 0) shadowAlpha = 0;
  float off = static_cast<float>(ScaleForDpi(d->ShadowWidth, dpi));
  Gdiplus::SolidBrush textBrush(WithAlpha(d->TextClr1, 254));
  if (d->Flag & DCF_OUTLINE) {
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    Gdiplus::FontFamily family;
    f.GetFamily(&family);
    Gdiplus::GraphicsPath path;
    // AddString wants the em size in pixels, not the font's own unit. Stroking the path with a pen
    // as wide as the scaled ShadowWidth and then filling it draws the outline around the glyphs.
    // An outline replaces the shadow.
    path.AddString(text, len, &family, f.GetStyle(), EmPixels(f, GetDeviceCaps(dc, LOGPIXELSY)), layout, &sf);
    Gdiplus::Pen pen(WithAlpha(d->TextClr2, shadowAlpha), off);
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    g.DrawPath(&pen, &path);
    g.FillPath(&textBrush, &path);
    return;
  }
  if (d->Flag & (DCF_SHADOW_UPPER | DCF_SHADOW_LOWER)) {
    if (d->Flag & DCF_SHADOW_UPPER) off = -off;
    Gdiplus::RectF shadow = layout;
    shadow.Offset(off, off);
    Gdiplus::SolidBrush shadowBrush(WithAlpha(d->TextClr2, shadowAlpha));
    g.DrawString(text, len, &f, shadow, &sf, &shadowBrush);
  }
  g.DrawString(text, len, &f, layout, &sf, &textBrush);
}

void DrawDesignText(HDC dc, const RECT& rect, const wchar_t* text, int font, const DesignColors* design,
                    UINT format) {
  // The font index reads the active view design, and the size uses the launcher's dpi.
  DrawFontText(dc, rect, text, FontOf(font), design, format, LauncherDpi());
}

void DrawFontText(HDC dc, const RECT& rect, const wchar_t* text, const FontEntry* font, const DesignColors* design,
                  UINT format, int dpi) {
  // The same test as MeasureText, so drawn text matches its measured size.
  if (NeedsDecoratedText(font, design)) DrawDecoratedText(dc, rect, text, font, design, format, dpi);
  else DrawPlainText(dc, rect, text, font, design, format, dpi);
}

int BeginTextMeasure(TextMeasurer* t, HDC dc, const FontEntry* font, const DesignColors* design) {
  *t = TextMeasurer{};
  if (!dc) return 0;
  t->Dc = dc;
  t->Font = font && font->Font ? font->Font : nullptr;
  if (NeedsDecoratedText(font, design) && GetTextLogfont(dc, t->Font, &t->Logfont)) {
    // Made here, not taken from the launcher's font cache: builder threads
    // measure too.
    Gdiplus::Font* f = new Gdiplus::Font(dc, &t->Logfont);
    if (f && f->GetLastStatus() == Gdiplus::Ok) {
      t->GdiFont = f;
      t->Graphics = new Gdiplus::Graphics(dc);
    } else {
      delete f;
    }
  }
  // The GDI font is selected only for the plain path. GDI+ reads the LOGFONT instead.
  if (!t->GdiFont && t->Font) t->OldFont = SelectObject(dc, t->Font);
  return 1;
}

SIZE MeasureWith(TextMeasurer* t, const wchar_t* text) {
  // Follows the path Begin chose. A failed GDI+ measurement gives 0 x 0.
  SIZE s = {0, 0};
  if (!t->Dc) return s;
  const wchar_t* x = text ? text : L"";
  if (t->GdiFont && t->Graphics) {
    Gdiplus::RectF box;
    if (static_cast<Gdiplus::Graphics*>(t->Graphics)
            ->MeasureString(x, TextLength(x), static_cast<Gdiplus::Font*>(t->GdiFont), Gdiplus::RectF(0, 0, 0, 0),
                            &box) == Gdiplus::Ok) {
      s.cx = static_cast<LONG>(ceilf(box.Width));
      s.cy = static_cast<LONG>(ceilf(box.Height));
    }
    return s;
  }
  GetTextExtentPoint32W(t->Dc, x, TextLength(x), &s);
  return s;
}

void EndTextMeasure(TextMeasurer* t) {
  delete static_cast<Gdiplus::Graphics*>(t->Graphics);
  delete static_cast<Gdiplus::Font*>(t->GdiFont);
  // Resets t afterwards, so a second call does nothing.
  if (t->OldFont) SelectObject(t->Dc, t->OldFont);
  *t = TextMeasurer{};
}

// ---------------------------------------------------------------------------
// Faces

// The face from the skin's image: the cell of the design column (Pattern)
// and the state's row, nine-grid scaled into the rectangle.
static void DrawSkinFace(HDC dc, const RECT& rect, int part, const DesignColors* d, int state) {
  // Works on a copy of the slot, so the chosen source cell never sticks to the shared slot. Only
  // Target is written back.
  SkinSlot slot = g_App.Skin.Slots[part];
  if (!slot.Dc || state < 0 || state > 2) return;
  // A skin that claims no columns still has its one image.
  int columns = g_App.Skin.DesignCount[part] > 0 ? g_App.Skin.DesignCount[part] : 1;
  // The column comes from the design's Pattern, and a Pattern outside the columns falls back to
  // column 0. A state outside 0..2 draws nothing.
  int column = d->Pattern >= 0 && d->Pattern < columns ? d->Pattern : 0;
  int rows = 3, row = state;
  if (part == 0 && !(g_App.SkinText.SkinTextFlags & STF_NEW_TEXT_LAYOUT)) {
    // Tab images of the older text layout hold four rows: active first.
    static const int kOldTabRows[3] = {2, 3, 0};
    rows = 4;
    // State 0 takes row 2, state 1 row 3, and state 2 row 0.
    row = kOldTabRows[state];
  }
  // With a 300 x 90 image, 3 columns and 3 rows, each cell is 100 x 30. Pattern 2 in state 1 then
  // starts at (200, 30). An image smaller than the grid draws nothing.
  int cellW = slot.ImageWidth / columns, cellH = slot.ImageHeight / rows;
  if (cellW <= 0 || cellH <= 0) return;
  slot.SourceLeft = column * cellW;
  slot.SourceTop = row * cellH;
  slot.SourceWidth = cellW;
  slot.SourceHeight = cellH;
  slot.Target = rect;
  g_App.Skin.Slots[part].Target = rect;
  DrawSkinSlot(dc, &slot, 1, 0);
}

void DrawPartFace(HDC dc, const RECT& rect, int part, const DesignColors* d, int state) {
  // Only parts 0..2 are drawn, from the skin when there is one.
  if (!dc || !d || part < 0 || part > 2) return;
  if (HasSkin()) {
    DrawSkinFace(dc, rect, part, d, state);
    return;
  }
  if (part == 0) {
    // The tab face's gradient sits one pixel inside its border.
    RECT inner = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    if (inner.right >= inner.left && inner.bottom >= inner.top) DrawFrameEdges(dc, inner, d->BG1, d->BG2, d->Flag);
    HPEN light = CreatePen(PS_SOLID, 0, d->Frame1), dark = CreatePen(PS_SOLID, 0, d->Frame2);
    HGDIOBJ old = SelectObject(dc, light);
    POINT a[3] = {{rect.left, rect.bottom - 1}, {rect.left, rect.top}, {rect.right, rect.top}};
    Polyline(dc, a, 3);
    SelectObject(dc, dark);
    // Polyline leaves each last point undrawn. Running to top - 1 therefore lets the dark right
    // edge take the top-right corner, while the light line stops before it.
    POINT b[3] = {{rect.left, rect.bottom}, {rect.right, rect.bottom}, {rect.right, rect.top - 1}};
    Polyline(dc, b, 3);
    SelectObject(dc, old);
    DeleteObject(light);
    DeleteObject(dark);
    return;
  }
  // Parts 1 and 2 use the raised or pressed classic face.
  DrawClassicLine(dc, rect, d, state);
}

// ---------------------------------------------------------------------------
// Tab and button contents

void DrawTabText(HDC dc, const RECT& tab, const wchar_t* text, const DesignColors* design, int state) {
  if (!text || !*text) return;
  const ViewModeDesign& v = Active();
  int dpi = LauncherDpi();
  const RECT& m = v.Margin[MARGIN_TABTEXT];
  RECT r = {tab.left + ScaleForDpi(m.left, dpi), tab.top + ScaleForDpi(m.top, dpi),
            tab.right - ScaleForDpi(m.right, dpi), tab.bottom - ScaleForDpi(m.bottom, dpi)};
  // View flag 0x400 gives word-broken lines, and flag 0x4 drops centring. State 2 draws with
  // FONT_TABA, any other state with FONT_TABB.
  UINT format = (v.Flag & 0x400) ? (DT_EDITCONTROL | DT_NOPREFIX | DT_WORDBREAK | DT_VCENTER)
                                 : (DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
  if (!(v.Flag & 0x4)) format |= DT_CENTER;
  DrawDesignText(dc, r, text, state == 2 ? FONT_TABA : FONT_TABB, design, format);
}

static POINT ShiftOf(int state) {
  POINT none = {0, 0};
  // Hover (1) and down (2) take the skin's offsets. Any other state gets none.
  if (state == 1) return g_App.Skin.ShiftHover;
  if (state == 2) return g_App.Skin.ShiftDown;
  return none;
}

void DrawButtonIcon(HDC dc, const RECT& cell, POINT* at, HICON icon, int state, const OverlaySetting* overlay,
                    int dpi, const PendingImages* pending) {
  if (dpi <= 0) dpi = LauncherDpi();
  const ViewModeDesign& v = Active();
  const RECT& m = v.Margin[MARGIN_BUTTONICON];
  int size = v.IconSizeDisp;
  // Positions are worked out in design units and scaled afterwards. With ButtonSizeY 40, top and
  // bottom margins of 4 and icon size 32, centre = 4 + (40 - 4 - 4 - 32) / 2 = 4.
  int centre = m.top + (v.ButtonSizeY - m.bottom - m.top - size) / 2;
  POINT p;
  // Flag 0x8 puts the icon at the left margin, vertically centred. Otherwise it is centred across
  // the cell, and flag 0x10 pins it to the top margin.
  if (v.Flag & 0x8) {
    p.x = cell.left + ScaleForDpi(m.left, dpi);
    p.y = cell.top + ScaleForDpi(centre, dpi);
  } else {
    p.x = cell.left + ScaleForDpi(m.left + (v.ButtonSizeX - m.right - m.left - size) / 2, dpi);
    p.y = cell.top + ScaleForDpi((v.Flag & 0x10) ? m.top : centre, dpi);
  }
  // The position is reported even when nothing is drawn, and before the state's shift, because
  // DrawButtonText lays the text out from it.
  if (at) *at = p;
  if ((!icon && !(pending && pending->Icon)) || !dc) return;
  POINT shift = ShiftOf(state);
  DrawIconImage(dc, icon, p.x + ScaleForDpi(shift.x, dpi), p.y + ScaleForDpi(shift.y, dpi),
                ScaleForDpi(size, dpi), overlay, dpi, 0, pending);
}

BITMAPINFOHEADER DibHeader(int width, int height, WORD bits) {
  BITMAPINFOHEADER h = {};
  h.biSize = sizeof h;
  h.biWidth = width;
  // A positive height describes a bottom-up DIB and a negative one a top-down DIB.
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = BI_RGB;
  return h;
}

int IconHasPartialAlpha(HICON icon) {
  ICONINFO ii;
  if (!icon || !GetIconInfo(icon, &ii)) return 0;
  int partial = 0;
  BITMAP bm;
  // Only 32-bit colour bitmaps are examined. Any pixel with alpha 1..254 answers 1, and an
  // allocation or read failure answers 0.
  if (ii.hbmColor && GetObjectW(ii.hbmColor, sizeof bm, &bm) == sizeof bm && bm.bmBitsPixel == 32) {
    BITMAPINFO bi = {};
    bi.bmiHeader = DibHeader(bm.bmWidth, bm.bmHeight, 32);
    size_t count = static_cast<size_t>(bm.bmWidth) * bm.bmHeight;
    DWORD* px = static_cast<DWORD*>(HeapAlloc(GetProcessHeap(), 0, count * 4));
    HDC screen = GetDC(nullptr);
    if (px && screen && GetDIBits(screen, ii.hbmColor, 0, bm.bmHeight, px, &bi, DIB_RGB_COLORS)) {
      for (size_t i = 0; i < count && !partial; i++) {
        BYTE a = static_cast<BYTE>(px[i] >> 24);
        partial = a >= 1 && a <= 254;
      }
    }
    if (screen) ReleaseDC(nullptr, screen);
    if (px) HeapFree(GetProcessHeap(), 0, px);
  }
  // GetIconInfo hands back new bitmaps, so both are deleted here.
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return partial;
}

static void DrawOneIcon(HDC dc, HICON icon, int x, int y, int size, int forceGdi) {
  // GDI+ draws only on an alpha skin and only for icons with no partially transparent pixel.
  // Otherwise DrawIconEx draws, and it is also the fallback when GDI+ cannot convert the icon.
  if (forceGdi || CurrentSkinMode() != SKINMODE_ALPHA || IconHasPartialAlpha(icon)) {
    DrawIconEx(dc, x, y, icon, size, size, 0, nullptr, DI_NORMAL);
    return;
  }
  Gdiplus::Bitmap* bmp = Gdiplus::Bitmap::FromHICON(icon);
  if (bmp && bmp->GetLastStatus() == Gdiplus::Ok) {
    Gdiplus::Graphics g(dc);
    g.DrawImage(bmp, x, y, size, size);
  } else {
    DrawIconEx(dc, x, y, icon, size, size, 0, nullptr, DI_NORMAL);
  }
  delete bmp;
}

int DrawIconPixels(HDC dc, const BYTE* image, DWORD length, int x, int y, int size, int forceGdi) {
  int w, h;
  ImageCache& px = g_App.Render.IconPixels;
  // Answers 1 only when the image was drawn.
  if (!dc || size <= 0 || !g_App.Api.AlphaBlend || !IconImageSize(image, length, &w, &h)) return 0;
  // One scratch image, grown to the largest picture drawn.
  if ((w > px.Width || h > px.Height || !px.Bits) &&
      !MakeDibCache(&px, w > px.Width ? w : px.Width, h > px.Height ? h : px.Height))
    return 0;
  if (!px.Bits) return 0;
  // Pending GDI drawing into the DIB section is flushed before its bits are written directly.
  GdiFlush();
  if (!IconImagePixels(image, length, px.Bits, px.Width)) return 0;
  // The way DrawOneIcon takes for the icon made of the image, so that both
  // give the same pixels: GDI+ for an alpha skin and an image whose pixels
  // are wholly shown or hidden (premultiplied or not, they are the same).
  bool partial = false;
  for (int r = 0; r < h && !partial; r++)
    for (int c = 0; c < w && !partial; c++) {
      BYTE a = static_cast<BYTE>(px.Bits[static_cast<size_t>(r) * px.Width + c] >> 24);
      partial = a >= 1 && a <= 254;
    }
  if (!forceGdi && CurrentSkinMode() == SKINMODE_ALPHA && !partial) {
    // The GDI+ bitmap shares the scratch memory, with a stride of px.Width * 4, and copies
    // nothing.
    Gdiplus::Bitmap bmp(w, h, px.Width * 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(px.Bits));
    if (bmp.GetLastStatus() == Gdiplus::Ok) {
      Gdiplus::Graphics g(dc);
      return g.DrawImage(&bmp, x, y, size, size) == Gdiplus::Ok;
    }
  }
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  return g_App.Api.AlphaBlend(dc, x, y, size, size, px.Dc, 0, 0, w, h, bf) != FALSE;
}

void DrawIconImage(HDC dc, HICON icon, int x, int y, int size, const OverlaySetting* overlay, int dpi,
                   int forceGdi, const PendingImages* pending) {
  // An icon handle wins over a pending image, and the overlay follows the same rule.
  const BYTE* image = !icon && pending ? pending->Icon : nullptr;
  if (!dc || (!icon && !image) || size <= 0) return;
  if (dpi <= 0) dpi = LauncherDpi();
  if (icon)
    DrawOneIcon(dc, icon, x, y, size, forceGdi);
  else
    DrawIconPixels(dc, image, pending->IconLength, x, y, size, forceGdi);
  const BYTE* overlayImage = overlay && !overlay->Icon && pending ? pending->Overlay : nullptr;
  if (!overlay || (!overlay->Icon && !overlayImage)) return;
  // Only the overlay's size is scaled here. The icon's size arrives already scaled.
  int os = ScaleForDpi(overlay->Size, dpi);
  if (os <= 0) return;
  int ox = x, oy = y;
  // BasePos 2 anchors the overlay top-right, 3 bottom-left, 4 bottom-right, and any other value
  // top-left. For example, size 32, overlay 16 and BasePos 4 put it at (x + 16, y + 16) before the
  // scaled offsets are added.
  if (overlay->BasePos == 2 || overlay->BasePos == 4) ox = x + size - os;
  if (overlay->BasePos == 3 || overlay->BasePos == 4) oy = y + size - os;
  ox += ScaleForDpi(overlay->OffsetX, dpi);
  oy += ScaleForDpi(overlay->OffsetY, dpi);
  if (overlay->Icon)
    DrawOneIcon(dc, overlay->Icon, ox, oy, os, forceGdi);
  else
    DrawIconPixels(dc, overlayImage, pending->OverlayLength, ox, oy, os, forceGdi);
}

void DrawButtonText(HDC dc, const RECT& cell, POINT icon, const wchar_t* text, const DesignColors* design,
                    int state, int dpi) {
  if (!dc || !text || !*text) return;
  if (dpi <= 0) dpi = LauncherDpi();
  const ViewModeDesign& v = Active();
  const RECT& im = v.Margin[MARGIN_BUTTONICON];
  const RECT& tm = v.Margin[MARGIN_BUTTONTEXT];
  int size = v.IconSizeDisp;
  RECT r;
  // Flag 0x8 places the text to the right of the icon, starting past its right margin. Otherwise
  // the text goes below the icon, after its bottom margin.
  if (v.Flag & 0x8) {
    r.left = icon.x + ScaleForDpi(im.right + size + tm.left, dpi);
    r.top = cell.top + ScaleForDpi(tm.top, dpi);
  } else {
    r.left = cell.left + ScaleForDpi(tm.left, dpi);
    r.top = icon.y + ScaleForDpi(tm.top + im.bottom + size, dpi);
  }
  r.right = cell.right - ScaleForDpi(tm.right, dpi);
  r.bottom = cell.bottom - ScaleForDpi(tm.bottom, dpi);
  // Hover and down shift the text by the same offsets as the icon, since the icon position passed
  // in is unshifted.
  if (state == 1 || state == 2) {
    POINT s = ShiftOf(state);
    OffsetRect(&r, ScaleForDpi(s.x, dpi), ScaleForDpi(s.y, dpi));
  }
  // Flag 0x20 gives a single, vertically centred line. Otherwise text word-breaks from the top.
  // Flag 0x40 drops centring.
  UINT format = (v.Flag & 0x20) ? (DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER)
                                : (DT_EDITCONTROL | DT_NOPREFIX | DT_WORDBREAK);
  if (!(v.Flag & 0x40)) format |= DT_CENTER;
  DrawDesignText(dc, r, text, FONT_BUTTON, design, format);
}
