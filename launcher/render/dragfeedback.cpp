/*
 * Shows drag-and-drop feedback for moving tabs and buttons: an insertion mark drawn into the
 * launcher's picture, and a layered window with a copy of the dragged piece that follows the
 * cursor. ShowDragFeedback handles each drag event. It moves the drag window through
 * UpdateDragWindow, unless HoldDragWindow holds it, and then places, clears or frees the mark. On
 * a drop, IndexAtMark turns the mark back into an insertion index. DrawInsertMark saves the pixels
 * under each mark and restores them before the next one, so the window is never redrawn in full.
 * The drag window's DragImage is made in WM_CREATE and freed in WM_DESTROY.
 */
#include "render/dragfeedback.h"

#include <objidl.h>
#include <gdiplus.h>

#include "core/startup.h"
#include "render/backbuffer.h"
#include "render/draw.h"
#include "render/hittest.h"
#include "render/layout.h"
#include "state.h"
#include "store/items.h"

// A 32-bit top-down DIB (negative height); the bits pointer is not kept. Returns null on failure.
HBITMAP MakeBitmap(HDC like, int w, int h) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  return CreateDIBSection(like, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

namespace {

struct FeedbackState {
  // Mark is the insertion mark in client coordinates, empty when none is shown. Saved is the area
  // whose old pixels SaveDc holds, empty once they are restored. SaveSize is the size of the save
  // bitmap.
  RECT Mark;
  RECT Saved;
  HDC SaveDc;
  HBITMAP SaveBitmap;
  HGDIOBJ SaveOld;
  SIZE SaveSize;
  HWND DragWnd;
};

FeedbackState s_fb;
// Nonzero keeps ShowDragFeedback from moving the drag window.
int s_imageHeld;

// Parts of the drag window kept with it.
struct DragImage {
  // DPI the window's current size belongs to, used to rescale it on WM_DPICHANGED.
  int Dpi;
  int Kind;
  SIZE Size;
  // The dragged piece at its original size, copied once when the window is made.
  HDC CopyDc;
  HBITMAP CopyBitmap;
  HGDIOBJ CopyOld;
  // The copy scaled to the window's current size, the image given to the layered window.
  HDC PushDc;
  HBITMAP PushBitmap;
  HGDIOBJ PushOld;
};

// 153 of 255, about 60% opaque.
const BYTE kDragAlpha = 153;

// A RECT{} counts as empty, which is how "no mark" and "nothing saved" are stored.
int IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

int Scaled(int v) { return ScaleForDpi(v, LauncherDpi()); }

// The DC the window is drawn into: the back buffer, or a window DC.
HDC TargetDc(int* release) {
  *release = 0;
  // In layered mode, drawing goes to the back buffer and Push shows it; otherwise it goes to a
  // window DC that must be released.
  if (LayeredMode() && g_App.Render.Back.Dc) return g_App.Render.Back.Dc;
  if (!g_App.MainWnd) return nullptr;
  *release = 1;
  return GetDC(g_App.MainWnd);
}

void DoneDc(HDC dc, int release) {
  if (release && dc) ReleaseDC(g_App.MainWnd, dc);
}

// Only the layered path needs a push; a window DC drew straight onto the screen.
void Push(int push) {
  if (push && LayeredMode() && g_App.Render.Back.Dc)
    PushLayeredWindow(g_App.MainWnd, g_App.Render.Back.Dc, 0, g_App.Render.Alpha);
}

void FreeSaved() {
  if (s_fb.SaveDc) {
    // The old bitmap goes back in before the DC is deleted, so the save bitmap is free to delete.
    SelectObject(s_fb.SaveDc, s_fb.SaveOld);
    DeleteDC(s_fb.SaveDc);
  }
  if (s_fb.SaveBitmap) DeleteObject(s_fb.SaveBitmap);
  s_fb.SaveDc = nullptr;
  s_fb.SaveBitmap = nullptr;
  s_fb.SaveOld = nullptr;
  s_fb.Saved = RECT{};
}

void RestoreSaved(HDC dc) {
  // Clearing Saved afterwards makes a second restore a no-op.
  if (!dc || !s_fb.SaveDc || IsEmpty(s_fb.Saved)) return;
  const RECT& r = s_fb.Saved;
  BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, s_fb.SaveDc, 0, 0, SRCCOPY);
  s_fb.Saved = RECT{};
}

// The tab or cell under the cursor and its client rectangle.
int TargetUnderCursor(int target, RECT* out) {
  POINT pt;
  // -1 means no target: the cursor cannot be read or lies outside the window.
  if (!g_App.MainWnd || !GetCursorPos(&pt)) return -1;
  RECT wr;
  if (!GetWindowRect(g_App.MainWnd, &wr) || !PtInRect(&wr, pt)) return -1;
  int kind = target == DFT_TAB ? HIT_TABS : HIT_BUTTONS;
  int hit = GetItemFromPoint(&pt, kind, 0);
  const LayoutState& l = g_App.Layout;
  if (target == DFT_TAB) {
    // Past the last tab: the point is stepped left by one tab width plus 1. For example, with the
    // last tab at 100..158 and the cursor at 190, the probe is 131; it hits the last tab, so the
    // mark goes after it with index TabRectCount.
    if (hit < 0 && l.TabRectCount > 0) {
      // Right of the last tab: the mark goes after it.
      const RECT& last = l.TabRects[l.TabRectCount - 1];
      POINT moved = {pt.x - (last.right - last.left) - 1, pt.y};
      if (GetItemFromPoint(&moved, kind, 0) == l.TabRectCount - 1) {
        *out = last;
        // The rectangle is moved just right of the last tab and keeps its width.
        out->left = last.right + 1;
        return l.TabRectCount;
      }
      return -1;
    }
    if (hit < 0 || hit >= l.TabRectCount) return -1;
    *out = l.TabRects[hit];
    return hit;
  }
  if (hit < 0 || !GetCellRect(hit, out)) return -1;
  // Inclusive cell rectangles: the mark's arithmetic uses exclusive ones.
  out->right += 1;
  out->bottom += 1;
  ButtonInfo* b = hit < g_App.Store.GridCells && g_App.Store.Grid ? g_App.Store.Grid[hit].Button : nullptr;
  // -2 is negative, so PlaceMark shows no mark over a locked button.
  if (b && (b->Type & 0x80000000u)) return -2;  // locked: no mark
  return hit;
}

// In a vertical view mode, the mark lies above a cell instead of left of it.
int ButtonsAbove() { return ViewModeVertical(CurrentViewMode()); }

int GapFor(int target) {
  int dpi = LauncherDpi();
  int pitch = target == DFT_TAB ? g_App.Skin.TabPitch.x
                                : (ButtonsAbove() ? g_App.Skin.ButtonPitch.y : g_App.Skin.ButtonPitch.x);
  // The gap is the pitch clamped to 0..thickness. At 96 DPI a pitch of 2 gives 2, and a pitch of
  // 10 gives 4.
  return InsertGap(Scaled(pitch), dpi);
}

void PlaceMark(int target, int push) {
  RECT r = {};
  int hit = TargetUnderCursor(target, &r);
  RECT mark = {};
  if (hit >= 0) {
    int above = target == DFT_BUTTON && ButtonsAbove();
    mark = InsertMarkRect(r, GapFor(target), InsertMarkThickness(LauncherDpi()), above);
  }
  // Only left and top are compared: a mark already at this spot is not redrawn.
  if (!IsEmpty(mark) && !IsEmpty(s_fb.Mark) && mark.left == s_fb.Mark.left && mark.top == s_fb.Mark.top) return;
  if (IsEmpty(mark) && IsEmpty(s_fb.Mark)) return;
  // Old pixels go back before the new mark saves what lies under it.
  DrawInsertMark(0, nullptr, 0);
  s_fb.Mark = mark;
  if (!IsEmpty(mark)) DrawInsertMark(DIM_SHOW, &mark, 0);
  Push(push);
}

int IndexAtMark(int target) {
  if (IsEmpty(s_fb.Mark) || !g_App.MainWnd) return -1;
  int gap = GapFor(target);
  // InsertMarkRect put the mark gap before the target's edge, so adding gap and thickness lands
  // inside the target. For example, target.left 100, gap 2 and thickness 4 give mark.left 98 and
  // probe 104.
  POINT probe = target == DFT_BUTTON && ButtonsAbove() ? POINT{s_fb.Mark.left, s_fb.Mark.top + gap}
                                                       : POINT{s_fb.Mark.left + gap, s_fb.Mark.top};
  // The probe lies on the mark's edge; step onto the target itself.
  if (target == DFT_BUTTON && ButtonsAbove()) probe.y += InsertMarkThickness(LauncherDpi());
  else probe.x += InsertMarkThickness(LauncherDpi());
  // GetItemFromPoint works in screen coordinates, like the cursor position used in
  // TargetUnderCursor.
  ClientToScreen(g_App.MainWnd, &probe);
  int kind = target == DFT_TAB ? HIT_TABS : HIT_BUTTONS;
  int index = GetItemFromPoint(&probe, kind, 0);
  // A mark after the last tab hits nothing. One tab width back finds the last page, meaning append
  // (PageCount).
  if (target == DFT_TAB && index < 0) {
    POINT back = {probe.x - Scaled(g_App.Design.ViewMode[CurrentViewMode() ? 1 : 0].TabSizeX), probe.y};
    int last = GetItemFromPoint(&back, kind, 0);
    if (last >= 0 && last == g_App.Store.PageCount - 1) return g_App.Store.PageCount;
    return last;
  }
  return index;
}

void FreeImage(DragImage* img) {
  if (!img) return;
  if (img->CopyDc) {
    SelectObject(img->CopyDc, img->CopyOld);
    DeleteDC(img->CopyDc);
  }
  if (img->CopyBitmap) DeleteObject(img->CopyBitmap);
  if (img->PushDc) {
    SelectObject(img->PushDc, img->PushOld);
    DeleteDC(img->PushDc);
  }
  if (img->PushBitmap) DeleteObject(img->PushBitmap);
  delete img;
}


// The dragged thing's client rectangle (exclusive).
int SourceRect(int kind, RECT* out) {
  if (kind == DFT_TAB) {
    int p = g_App.Store.CurrentPage;
    if (p < 0 || p >= g_App.Layout.TabRectCount) return 0;
    *out = g_App.Layout.TabRects[p];
    return 1;
  }
  // The pressed cell's index is in the low word of Input.Press.
  int cell = (int)LOWORD(g_App.Input.Press);
  if (!GetCellRect(cell, out)) return 0;
  out->right += 1;
  out->bottom += 1;
  return 1;
}

// Scales the copied piece to width x height and pushes it at kDragAlpha. The previous push image
// is replaced only after the new one exists, so a failure keeps the old one.
void MakePushImage(HWND w, DragImage* img, int width, int height) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = dc ? MakeBitmap(screen, width, height) : nullptr;
  ReleaseDC(nullptr, screen);
  if (!bmp) {
    if (dc) DeleteDC(dc);
    return;
  }
  HGDIOBJ old = SelectObject(dc, bmp);
  SetStretchBltMode(dc, HALFTONE);
  StretchBlt(dc, 0, 0, width, height, img->CopyDc, 0, 0, img->Size.cx, img->Size.cy, SRCCOPY);
  if (img->PushDc) {
    SelectObject(img->PushDc, img->PushOld);
    DeleteDC(img->PushDc);
    DeleteObject(img->PushBitmap);
  }
  img->PushDc = dc;
  img->PushBitmap = bmp;
  img->PushOld = old;
  PushLayeredWindow(w, dc, 0, kDragAlpha);
}

}  // namespace

// 4 px up to 96 DPI, dpi/24 above: 120 gives 5, 144 gives 6, 192 gives 8.
int InsertMarkThickness(int dpi) { return dpi <= 96 ? 4 : dpi / 24; }

int InsertGap(int scaledPitch, int dpi) {
  int t = InsertMarkThickness(dpi);
  return scaledPitch < 0 ? 0 : scaledPitch > t ? t : scaledPitch;
}

// Above: a horizontal bar starting gap above the target's top. Otherwise: a vertical bar of the
// target's full height, gap left of its left edge.
RECT InsertMarkRect(RECT target, int gap, int thickness, int above) {
  if (above) return RECT{target.left, target.top - gap, target.right, target.top - gap + thickness};
  return RECT{target.left - gap, target.top, target.left - gap + thickness, target.bottom};
}

void HoldDragWindow(int held) { s_imageHeld = held; }

RECT CurrentInsertMark() { return s_fb.Mark; }
HWND CurrentDragWindow() { return s_fb.DragWnd; }

// Mode 0 only restores the saved pixels; DIM_SHOW with a rectangle saves under it and paints
// there; DIM_FREE also drops the save bitmap.
void DrawInsertMark(UINT mode, const RECT* rect, int push) {
  int release = 0;
  HDC dc = TargetDc(&release);
  if (!dc) return;
  if (mode & DIM_SHOW) {
    if (rect && !IsEmpty(*rect)) {
      // Restoring first keeps an overlapping old mark out of the pixels about to be saved.
      RestoreSaved(dc);
      int w = rect->right - rect->left, h = rect->bottom - rect->top;
      // Made at the first mark with its size, kept until the drag ends; a
      // larger mark later would not fit, so it gets a larger one.
      if (s_fb.SaveDc && (w > s_fb.SaveSize.cx || h > s_fb.SaveSize.cy)) FreeSaved();
      if (!s_fb.SaveDc) {
        s_fb.SaveSize = SIZE{w, h};
        s_fb.SaveDc = CreateCompatibleDC(dc);
        s_fb.SaveBitmap = s_fb.SaveDc ? MakeBitmap(dc, w, h) : nullptr;
        // If the bitmap cannot be made, everything is freed and no mark is drawn.
        if (s_fb.SaveBitmap) s_fb.SaveOld = SelectObject(s_fb.SaveDc, s_fb.SaveBitmap);
        else FreeSaved();
      }
      if (s_fb.SaveDc) {
        BitBlt(s_fb.SaveDc, 0, 0, w, h, dc, rect->left, rect->top, SRCCOPY);
        s_fb.Saved = *rect;
        // Alpha skins get a fill in the inverse of the centre pixel's colour, at alpha 254. For
        // example, a centre of 0x202020 gives 223,223,223.
        if (g_App.Skin.TransparencyMode == SKINMODE_ALPHA) {
          COLORREF c = GetPixel(dc, (rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2);
          // An unreadable pixel counts as black, giving a white fill.
          if (c == CLR_INVALID) c = 0;
          Gdiplus::Graphics g(dc);
          Gdiplus::SolidBrush brush(Gdiplus::Color(254, 255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)));
          g.FillRectangle(&brush, (INT)rect->left, (INT)rect->top, (INT)w, (INT)h);
        } else {
          // Either way, the mark is removed by restoring the saved pixels, not by painting again.
          InvertRect(dc, rect);
        }
      }
    }
  } else {
    RestoreSaved(dc);
  }
  if (mode & DIM_FREE) FreeSaved();
  DoneDc(dc, release);
  Push(push);
}

int ShowDragFeedback(int kind, int target, int push) {
  // On DFK_LEFT the window is only moved here. Hiding it is the separate DFK_LEFT command of
  // UpdateDragWindow.
  if (!s_imageHeld) UpdateDragWindow(kind == DFK_LEFT ? DFK_MOVE : kind, target);
  switch (kind) {
    case DFK_START:
    case DFK_MOVE:
      PlaceMark(target, push);
      return -1;
    case DFK_LEFT:
      // The cursor left the window: the mark is cleared, but the save bitmap stays for a return.
      DrawInsertMark(0, nullptr, push);
      s_fb.Mark = RECT{};
      return -1;
    case DFK_CANCEL:
    case DFK_DROP: {
      DrawInsertMark(DIM_FREE, nullptr, push);
      // IndexAtMark reads s_fb.Mark, so it runs before the mark is cleared.
      int index = kind == DFK_DROP ? IndexAtMark(target) : -1;
      s_fb.Mark = RECT{};
      return index;
    }
    default:
      return -1;
  }
}

void HideDragFeedback() {
  // Draws only when there is a mark or saved pixels to undo.
  if (!IsEmpty(s_fb.Mark) || s_fb.SaveDc) DrawInsertMark(DIM_FREE, nullptr, 1);
  s_fb.Mark = RECT{};
  UpdateDragWindow(DFK_CANCEL, DFT_BUTTON);
}

void UpdateDragWindow(int command, int kind) {
  // Without UpdateLayeredWindow there is no drag window.
  if (!g_App.Api.UpdateLayeredWindow || command < 1 || command > 7) return;
  HWND w = s_fb.DragWnd;
  POINT pt;
  GetCursorPos(&pt);
  switch (command) {
    case DFK_START: {
      // Only one drag window exists at a time: an earlier one is closed first.
      if (w) SendMessageW(w, WM_CLOSE, 0, 0);
      s_fb.DragWnd = nullptr;
      RECT src;
      if (!SourceRect(kind, &src)) return;
      // Shown without activation: the keys (Ctrl for a copy, Escape) stay
      // with the launcher window during the drag.
      s_fb.DragWnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kDragWndClass,
                                     L"", WS_POPUP, pt.x + Scaled(6), pt.y + Scaled(14), src.right - src.left,
                                     src.bottom - src.top, nullptr, nullptr, g_App.Instance, (void*)(INT_PTR)kind);
      // The window has the dragged piece's size and sits down and right of the cursor. kind
      // reaches WM_CREATE through lpCreateParams.
      if (s_fb.DragWnd) ShowWindow(s_fb.DragWnd, SW_SHOWNOACTIVATE);
      return;
    }
    case DFK_MOVE: {
      if (!w) return;
      // The offset is scaled by the drag window's own DPI, which can differ from the launcher's on
      // another monitor.
      int dpi = GetWindowDpi(w, nullptr);
      if (!dpi) dpi = LauncherDpi();
      POINT to = {pt.x + ScaleForDpi(6, dpi), pt.y + ScaleForDpi(14, dpi)};
      RECT r;
      // The window moves only when the target position differs.
      if (GetWindowRect(w, &r) && (r.left != to.x || r.top != to.y))
        SetWindowPos(w, nullptr, to.x, to.y, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
      return;
    }
    case DFK_TOPMOST:
      if (w && IsWindowVisible(w))
        SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE);
      return;
    case DFK_LEFT:
      // Hidden only while the cursor is not over the launcher window.
      if (w && IsWindowVisible(w) && WindowFromPoint(pt) != g_App.MainWnd) ShowWindow(w, SW_HIDE);
      return;
    case DFK_ENTERED:
      if (w && !IsWindowVisible(w)) ShowWindow(w, SW_SHOWNOACTIVATE);
      return;
    default:
      if (w) SendMessageW(w, WM_CLOSE, 0, 0);
      s_fb.DragWnd = nullptr;
      return;
  }
}

LRESULT CALLBACK DragWndProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  DragImage* img = (DragImage*)GetWindowLongPtrW(w, GWLP_USERDATA);
  // Keyboard and mouse messages in these ranges go to the launcher window, which handles the
  // drag's keys and clicks.
  if ((message >= WM_KEYFIRST && message <= 0x109) || (message >= WM_MOUSEFIRST && message <= 0x20E))
    return g_App.MainWnd ? SendMessageW(g_App.MainWnd, message, wParam, lParam) : 0;
  switch (message) {
    case WM_CREATE: {
      // If allocation fails, the window lives without an image: it paints nothing and is never
      // pushed.
      img = new (std::nothrow) DragImage();
      if (!img) return 0;
      SetWindowLongPtrW(w, GWLP_USERDATA, (LONG_PTR)img);
      CREATESTRUCTW* cs = (CREATESTRUCTW*)lParam;
      // The copy is taken from the launcher's pixels, so its size belongs to the launcher's DPI.
      img->Dpi = g_App.MainWnd ? GetWindowDpi(g_App.MainWnd, nullptr) : 96;
      img->Kind = (int)(INT_PTR)cs->lpCreateParams;
      img->Size = SIZE{cs->cx, cs->cy};
      RECT src;
      // On any failure here, CopyDc stays null, so WM_PAINT falls through and nothing is pushed.
      if (!SourceRect(img->Kind, &src)) return 0;
      int release = 0;
      HDC from = TargetDc(&release);
      if (!from) return 0;
      img->CopyDc = CreateCompatibleDC(from);
      img->CopyBitmap = img->CopyDc ? MakeBitmap(from, img->Size.cx, img->Size.cy) : nullptr;
      if (img->CopyBitmap) {
        img->CopyOld = SelectObject(img->CopyDc, img->CopyBitmap);
        // Copies the piece from the back buffer or window DC at its client rectangle.
        BitBlt(img->CopyDc, 0, 0, img->Size.cx, img->Size.cy, from, src.left, src.top, SRCCOPY);
      } else if (img->CopyDc) {
        DeleteDC(img->CopyDc);
        img->CopyDc = nullptr;
      }
      DoneDc(from, release);
      if (img->CopyDc && LayeredMode()) MakePushImage(w, img, img->Size.cx, img->Size.cy);
      return 0;
    }
    case WM_PAINT: {
      // Alpha skins and a missing copy fall through to DefWindowProcW.
      if (g_App.Skin.TransparencyMode == SKINMODE_ALPHA || !img || !img->CopyDc) break;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r;
      GetClientRect(w, &r);
      StretchBlt(dc, 0, 0, r.right, r.bottom, img->CopyDc, 0, 0, img->Size.cx, img->Size.cy, SRCCOPY);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_DPICHANGED: {
      int dpi = HIWORD(wParam);
      if (!img || !dpi || dpi == img->Dpi) return 0;
      RECT r;
      GetWindowRect(w, &r);
      // Size follows the DPI ratio: 58 px at 96 DPI becomes 87 px at 144 DPI.
      int width = (r.right - r.left) * dpi / img->Dpi, height = (r.bottom - r.top) * dpi / img->Dpi;
      img->Dpi = dpi;
      SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (img->CopyDc && LayeredMode()) MakePushImage(w, img, width, height);
      return 0;
    }
    case WM_DESTROY:
      // GWLP_USERDATA is cleared before freeing, so later messages read null instead of the freed
      // image.
      SetWindowLongPtrW(w, GWLP_USERDATA, 0);
      FreeImage(img);
      // s_fb forgets the window only when it is the current drag window.
      if (s_fb.DragWnd == w) s_fb.DragWnd = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(w, message, wParam, lParam);
}
