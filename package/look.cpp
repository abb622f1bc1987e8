/*
 * Chooses the dialogs' light or dark look and applies it to windows. The first call that finds
 * g_SfxLook not Ready reads visual-style state, release, app colour setting and DPI through
 * g_SfxLookSeams and keeps that decision; colours and brushes are remade on each
 * SetupDialogColours call. uxtheme and dwmapi entry points are looked up on first use into
 * g_Theme, and every caller checks a pointer before calling it. ApplyDialogTheme walks a dialog's
 * children, subclassing buttons and combo boxes so that painting and WM_CTLCOLOR* replies follow
 * g_SfxLook. ReleaseDialogLook frees brushes, theme data and libraries and clears both globals, so
 * a later call decides and loads again.
 */
#include "package/look.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>
#include <wchar.h>

#include "common/syslib.h"

namespace {

bool RealThemeActive();
void RealReleaseId(char* out, DWORD bytes);
DWORD RealAppsUseLightTheme();
UINT RealSystemDpi();

typedef BOOL(WINAPI* IsThemeActiveFn)();
typedef HRESULT(WINAPI* SetWindowThemeFn)(HWND, LPCWSTR, LPCWSTR);
typedef HRESULT(WINAPI* EnableThemeDialogTextureFn)(HWND, DWORD);
typedef HTHEME(WINAPI* OpenThemeDataFn)(HWND, LPCWSTR);
typedef HRESULT(WINAPI* DrawThemeBackgroundFn)(HTHEME, HDC, int, int, const RECT*, const RECT*);
typedef HRESULT(WINAPI* CloseThemeDataFn)(HTHEME);
typedef HRESULT(WINAPI* DwmSetWindowAttributeFn)(HWND, DWORD, LPCVOID, DWORD);

// Entry points bound from uxtheme and dwmapi; each stays null when its library or export is
// missing. Button is the "Button" theme data, and ButtonTried records that opening it was
// attempted.
struct Theme {
  bool Loaded;
  HMODULE UxTheme, Dwm;
  IsThemeActiveFn IsThemeActive;
  SetWindowThemeFn SetWindowTheme;
  EnableThemeDialogTextureFn EnableTexture;
  OpenThemeDataFn Open;
  DrawThemeBackgroundFn Draw;
  CloseThemeDataFn Close;
  DwmSetWindowAttributeFn DwmSet;
  HTHEME Button;
  bool ButtonTried;
};
Theme g_Theme;

// Loaded is set before the lookups, so a missing uxtheme.dll is not looked for again until
// ReleaseDialogLook clears g_Theme.
void LoadTheme() {
  if (g_Theme.Loaded) return;
  g_Theme.Loaded = true;
  g_Theme.UxTheme = LoadSystemLibrary(L"uxtheme.dll");
  if (HMODULE u = g_Theme.UxTheme) {
    g_Theme.IsThemeActive = (IsThemeActiveFn)(void*)GetProcAddress(u, "IsThemeActive");
    g_Theme.SetWindowTheme = (SetWindowThemeFn)(void*)GetProcAddress(u, "SetWindowTheme");
    g_Theme.EnableTexture = (EnableThemeDialogTextureFn)(void*)GetProcAddress(u, "EnableThemeDialogTexture");
    g_Theme.Open = (OpenThemeDataFn)(void*)GetProcAddress(u, "OpenThemeData");
    g_Theme.Draw = (DrawThemeBackgroundFn)(void*)GetProcAddress(u, "DrawThemeBackground");
    g_Theme.Close = (CloseThemeDataFn)(void*)GetProcAddress(u, "CloseThemeData");
  }
}

bool RealThemeActive() {
  LoadTheme();
  return g_Theme.IsThemeActive && g_Theme.IsThemeActive();
}

// out always ends up terminated: empty when the key or value is missing or the value is not
// REG_SZ.
void RealReleaseId(char* out, DWORD bytes) {
  out[0] = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return;
  // One byte is held back from the query so a terminator still fits when the stored text fills the
  // buffer.
  DWORD type = 0, size = bytes - 1;
  if (RegQueryValueExA(key, "ReleaseId", nullptr, &type, (BYTE*)out, &size) != ERROR_SUCCESS || type != REG_SZ)
    size = 0;
  out[size < bytes ? size : bytes - 1] = 0;
  RegCloseKey(key);
}

// Any failure counts as the light setting (1), so only an explicit 0 can lead to the dark look.
DWORD RealAppsUseLightTheme() {
  DWORD value = 1, size = sizeof value, type = 0;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return 1;
  if (RegQueryValueExW(key, L"AppsUseLightTheme", nullptr, &type, (BYTE*)&value, &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    value = 1;
  RegCloseKey(key);
  return value;
}

// Prefers GetDpiForSystem when user32 exports it, otherwise the screen DC's vertical pixels per
// inch, and 96 when no DC is available.
UINT RealSystemDpi() {
  typedef UINT(WINAPI * GetDpiForSystemFn)();
  GetDpiForSystemFn get = (GetDpiForSystemFn)(void*)GetProcAddress(GetModuleHandleW(L"user32"), "GetDpiForSystem");
  if (get) return get();
  HDC dc = GetDC(nullptr);
  UINT dpi = dc ? (UINT)GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi;
}

// Dark background and control fill, plus the fills for a pressed and a hovered push button.
const COLORREF kDarkBackground = RGB(25, 25, 25), kDarkControl = RGB(32, 32, 32);
const COLORREF kPushed = RGB(114, 114, 114), kHot = RGB(80, 80, 80);

// --- the one subclass a window gets ------------------------------------------

const wchar_t kOldProc[] = L"VnSfxOldProc", kOurProc[] = L"VnSfxProc", kOurData[] = L"VnSfxData",
              kOurId[] = L"VnSfxId";

// Subclass state lives in properties on the window itself. Without a saved old procedure, messages
// fall to DefWindowProcW; with no proc of ours, they go straight to the old one.
LRESULT CALLBACK SubclassEntry(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  SfxSubclassProc proc = (SfxSubclassProc)(void*)GetPropW(w, kOurProc);
  WNDPROC old = (WNDPROC)(void*)GetPropW(w, kOldProc);
  if (!old) return DefWindowProcW(w, m, wp, lp);
  if (!proc) return CallWindowProcW(old, w, m, wp, lp);
  LRESULT r = proc(w, m, wp, lp, (UINT_PTR)GetPropW(w, kOurId), (DWORD_PTR)GetPropW(w, kOurData));
  // The window is gone for good: give it back its own procedure.
  if (m == WM_NCDESTROY) SfxRemoveSubclass(w, proc, (UINT_PTR)GetPropW(w, kOurId));
  return r;
}

// --- painting -------------------------------------------------------------------

void PaintGroupBox(HWND button, HDC dc, const RECT& rc, const wchar_t* text) {
  SIZE size = {0, 0};
  wchar_t next[256] = L"";
  const wchar_t* caption = text;
  // A group box with no caption measures the next sibling's text instead; that height only sets
  // where the top line runs, and no gap is left for text.
  if (!caption[0]) {
    HWND after = GetWindow(button, GW_HWNDNEXT);
    if (after) GetWindowTextW(after, next, 256);
    caption = next;
  }
  GetTextExtentPoint32W(dc, caption, (int)wcslen(caption), &size);
  int top = rc.top + size.cy / 2;
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ was = SelectObject(dc, pen);
  // The gap leaves room for the caption, 8 units in from the left, with 4 more after it. The top
  // edge is drawn from the gap to the right, around, and back to 6 units in.
  int gap = text[0] ? 8 + size.cx + 4 : 0;
  MoveToEx(dc, rc.left + (gap ? gap : 0), top, nullptr);
  LineTo(dc, rc.right - 1, top);
  LineTo(dc, rc.right - 1, rc.bottom - 1);
  LineTo(dc, rc.left, rc.bottom - 1);
  LineTo(dc, rc.left, top);
  if (gap) LineTo(dc, rc.left + 6, top);
  SelectObject(dc, was);
  DeleteObject(pen);
  if (text[0]) {
    RECT t = {rc.left + 8, rc.top, rc.left + 8 + size.cx + 2, rc.top + size.cy};
    DrawTextW(dc, text, -1, &t, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
}

// Paints the whole button itself. Messages that change its state or look go to the original
// procedure first and are then followed by a full repaint, so the button shows our painting of the
// new state.
LRESULT CALLBACK DarkButtonProc(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    PaintDarkButton(w, dc);
    EndPaint(w, &ps);
    return 0;
  }
  if (m == WM_ENABLE || m == WM_SETFOCUS || m == WM_KILLFOCUS || BM_SETSTATE == m || m == BM_SETCHECK) {
    LRESULT r = SfxDefSubclass(w, m, wp, lp);
    InvalidateRect(w, nullptr, TRUE);
    return r;
  }
  return SfxDefSubclass(w, m, wp, lp);
}

// The combo box's own list and edit parts send WM_CTLCOLOR* to the combo, so answering here
// colours them as the dialog does.
LRESULT CALLBACK DarkComboProc(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (m == WM_CTLCOLORLISTBOX || m == WM_CTLCOLOREDIT) {
    if (HBRUSH b = DialogColour(m, wp)) return (LRESULT)b;
  }
  return SfxDefSubclass(w, m, wp, lp);
}

// Gives one child control the dark treatment by class. A tree view gets explicit background and
// text colours, and an edit loses its static edge.
void ThemeChild(HWND child) {
  wchar_t cls[64] = L"";
  GetClassNameW(child, cls, 64);
  if (!_wcsicmp(cls, L"SysTreeView32")) {
    SetControlTheme(child);
    SendMessageW(child, TVM_SETBKCOLOR, 0, (LPARAM)g_SfxLook.Background);
    SendMessageW(child, TVM_SETTEXTCOLOR, 0, (LPARAM)g_SfxLook.Text);
  } else if (!_wcsicmp(cls, L"Button")) {
    // Buttons whose style has all of the 0xB bits set are left to their own painting and get only
    // the control theme.
    if ((GetWindowLongW(child, GWL_STYLE) & 0xB) != 0xB) SfxSetSubclass(child, DarkButtonProc, 1, 0);
    SetControlTheme(child);
  } else if (!_wcsicmp(cls, L"ComboBox")) {
    SfxSetSubclass(child, DarkComboProc, 1, 0);
    SetControlTheme(child);
  } else if (!_wcsicmp(cls, L"Edit")) {
    SetWindowLongW(child, GWL_EXSTYLE, GetWindowLongW(child, GWL_EXSTYLE) & ~WS_EX_STATICEDGE);
    // SWP_FRAMECHANGED makes the edit recompute its frame after its extended style changes.
    SetWindowPos(child, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    SetControlTheme(child);
  } else {
    SetControlTheme(child);
  }
}

// EnumChildWindows context: the class to look for (may be null), the first match, and whether to
// theme each child.
struct ChildWalk {
  const wchar_t* ClassName;
  HWND Found;
  bool Dark;
};

// Always returns TRUE, so every descendant is visited and themed even after a match is found;
// Found keeps only the first match.
BOOL CALLBACK EachChild(HWND child, LPARAM l) {
  ChildWalk* walk = (ChildWalk*)l;
  if (walk->ClassName) {
    wchar_t cls[64] = L"";
    GetClassNameW(child, cls, 64);
    if (!walk->Found && !_wcsicmp(cls, walk->ClassName)) walk->Found = child;
  }
  if (walk->Dark) ThemeChild(child);
  return TRUE;
}

}  // namespace

SfxLookSeams g_SfxLookSeams = {RealThemeActive, RealReleaseId, RealAppsUseLightTheme, RealSystemDpi};
SfxLook g_SfxLook;

bool DecideDark(bool themed, const char* releaseId, DWORD appsUseLightTheme) {
  // The release is compared as text: "1809" falls below "1903" and "2004" does not; an empty
  // ReleaseId is never dark.
  return themed && lstrcmpA(releaseId, "1903") >= 0 && appsUseLightTheme == 0;
}

// 120 DPI (125%) is not large, while 144 (150%) is.
bool IsLargeDpi(UINT systemDpi) { return systemDpi > 125; }

// The decision is taken once; colours follow the current system colours on each call, and the
// background brush is replaced each time. The control brush is made only in the dark look and kept
// until ReleaseDialogLook.
int SetupDialogColours() {
  SfxLook& k = g_SfxLook;
  if (!k.Ready) {
    k.Ready = true;
    k.Themed = g_SfxLookSeams.ThemeActive();
    g_SfxLookSeams.ReleaseId(k.ReleaseId, sizeof k.ReleaseId);
    k.ReleaseId[sizeof k.ReleaseId - 1] = 0;
    k.Dark = DecideDark(k.Themed, k.ReleaseId, g_SfxLookSeams.AppsUseLightTheme());
    k.LargeDpi = IsLargeDpi(g_SfxLookSeams.SystemDpi());
  }
  k.Background = k.Dark ? kDarkBackground : GetSysColor(COLOR_WINDOW);
  k.Text = k.Dark ? RGB(255, 255, 255) : GetSysColor(COLOR_WINDOWTEXT);
  if (k.BackgroundBrush) DeleteObject(k.BackgroundBrush);
  k.BackgroundBrush = CreateSolidBrush(k.Background);
  if (k.Dark && !k.ControlBrush) k.ControlBrush = CreateSolidBrush(kDarkControl);
  return k.Themed;
}

HBRUSH DialogColour(UINT message, WPARAM wParam) {
  // Only WM_CTLCOLORMSGBOX through WM_CTLCOLORSTATIC get a brush; the look is decided on first use
  // if nothing set it up.
  if (message < WM_CTLCOLORMSGBOX || message > WM_CTLCOLORSTATIC) return nullptr;
  if (!g_SfxLook.Ready) SetupDialogColours();
  const SfxLook& k = g_SfxLook;
  HDC dc = (HDC)wParam;
  // In the light look, every control gets the window-colour brush and the DC is left as it was.
  if (!k.Dark) return k.BackgroundBrush;
  switch (message) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, k.Text);
      return k.ControlBrush;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
      SetBkMode(dc, TRANSPARENT);
      SetBkColor(dc, k.Background);
      return k.ControlBrush;
    case WM_CTLCOLORSCROLLBAR:
      SetBkMode(dc, TRANSPARENT);
      return k.ControlBrush;
  }
  return k.BackgroundBrush;
}

void SetControlTheme(HWND control, bool off) {
  LoadTheme();
  if (!g_Theme.SetWindowTheme) return;
  // Passing " " for both names turns visual styles off for the control. WM_THEMECHANGED is sent
  // only on success, so the control redraws with its new theme.
  HRESULT hr = off ? g_Theme.SetWindowTheme(control, L" ", L" ")
                   : g_Theme.SetWindowTheme(control, g_SfxLook.Dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
  if (SUCCEEDED(hr)) SendMessageW(control, WM_THEMECHANGED, 0, 0);
}

void EnableDialogTexture(HWND dialog, bool on) {
  LoadTheme();
  if (g_Theme.EnableTexture) g_Theme.EnableTexture(dialog, on ? 14 : 1);
}

int ApplyDialogTheme(HWND dialog, const wchar_t* className, HWND* found) {
  if (found) *found = nullptr;
  if (!g_SfxLook.Ready) SetupDialogColours();
  if (!g_SfxLook.Themed) return 0;
  // Themed but older than 1903: success without walking the children, so found stays null even
  // when className is given.
  if (lstrcmpA(g_SfxLook.ReleaseId, "1903") < 0) return 1;
  ChildWalk walk = {className, nullptr, g_SfxLook.Dark};
  if (g_SfxLook.Dark) {
    // dwmapi is loaded on first dark use only; DwmSet stays null if it or the export is missing.
    if (!g_Theme.Dwm) {
      g_Theme.Dwm = LoadSystemLibrary(L"dwmapi.dll");
      if (g_Theme.Dwm)
        g_Theme.DwmSet = (DwmSetWindowAttributeFn)(void*)GetProcAddress(g_Theme.Dwm, "DwmSetWindowAttribute");
    }
    BOOL on = TRUE;
    if (g_Theme.DwmSet) g_Theme.DwmSet(dialog, 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &on, sizeof on);
  }
  // Covers all descendants, theming them only in the dark look but always searching for className.
  EnumChildWindows(dialog, EachChild, (LPARAM)&walk);
  if (found) *found = walk.Found;
  return 1;
}

void PaintDarkButton(HWND button, HDC dc) {
  RECT rc;
  GetClientRect(button, &rc);
  LONG style = GetWindowLongW(button, GWL_STYLE);
  int type = style & BS_TYPEMASK;
  bool enabled = IsWindowEnabled(button) != 0;
  LRESULT state = SendMessageW(button, BM_GETSTATE, 0, 0);
  bool focused = GetFocus() == button;
  wchar_t text[256] = L"";
  GetWindowTextW(button, text, 256);
  HFONT font = (HFONT)SendMessageW(button, WM_GETFONT, 0, 0);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  COLORREF textColour = g_SfxLook.Dark ? RGB(255, 255, 255) : GetSysColor(COLOR_WINDOWTEXT);
  SetTextColor(dc, enabled ? textColour : GetSysColor(COLOR_GRAYTEXT));
  // Without a control brush (the light look), the standard button face colour fills the button.
  HBRUSH control = g_SfxLook.ControlBrush ? g_SfxLook.ControlBrush : GetSysColorBrush(COLOR_BTNFACE);
  // Follows the window's UI state, so mnemonic underlines are hidden while keyboard cues are off.
  UINT hide = (SendMessageW(button, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) ? DT_HIDEPREFIX : 0;
  if (type == BS_GROUPBOX) {
    PaintGroupBox(button, dc, rc, text);
  } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
    // A pressed or hovered push button is a flat fill; otherwise a one-unit gray border surrounds
    // the control fill.
    HBRUSH face = nullptr;
    if (state & BST_PUSHED) face = CreateSolidBrush(kPushed);
    else if (state & BST_HOT) face = CreateSolidBrush(kHot);
    if (face) {
      FillRect(dc, &rc, face);
      DeleteObject(face);
    } else {
      FillRect(dc, &rc, GetSysColorBrush(COLOR_GRAYTEXT));
      RECT inner = {rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
      FillRect(dc, &inner, control);
    }
    RECT t = rc;
    // With focus, the text area shrinks by one unit so the focus rectangle sits inside the border.
    if (focused) InflateRect(&t, -1, -1);
    DrawTextW(dc, text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | hide);
    if (focused) DrawFocusRect(dc, &t);
  } else {
    FillRect(dc, &rc, control);
    bool large = g_SfxLook.LargeDpi;
    // The glyph box is 13 square, or 21 at large DPI, then centred vertically. A 20-unit-high
    // small button moves it by (20 - 13) / 2 - 5 = -2, to top 3 and bottom 16.
    RECT glyph = large ? RECT{0, 5, 21, 26} : RECT{0, 5, 13, 18};
    int height = rc.bottom - rc.top;
    OffsetRect(&glyph, 0, (height - (glyph.bottom - glyph.top)) / 2 - glyph.top);
    bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    bool checked = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
    LoadTheme();
    // The Button theme data is opened only once; after a failure, every later paint uses
    // DrawFrameControl without trying again.
    if (!g_Theme.ButtonTried) {
      g_Theme.ButtonTried = true;
      if (g_Theme.Open) g_Theme.Button = g_Theme.Open(nullptr, L"Button");
    }
    if (g_Theme.Button && g_Theme.Draw) {
      int part = radio ? 2 : 3;
      int st = checked ? (radio ? 7 : 6) : 2;
      g_Theme.Draw(g_Theme.Button, dc, part, st, &glyph, nullptr);
    } else {
      UINT f = radio ? DFCS_BUTTONRADIO : (type == BS_3STATE || type == BS_AUTO3STATE) ? DFCS_BUTTON3STATE
                                                                                       : DFCS_BUTTONCHECK;
      if (checked) f |= DFCS_CHECKED;
      if (!enabled) f |= DFCS_INACTIVE;
      DrawFrameControl(dc, &glyph, DFC_BUTTON, f | DFCS_FLAT | DFCS_ADJUSTRECT);
    }
    RECT t = rc;
    // The text starts past the glyph: 18 units in, or 30 at large DPI.
    t.left += large ? 30 : 18;
    DrawTextW(dc, text, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | hide);
    if (focused) {
      SIZE size = {0, 0};
      GetTextExtentPoint32W(dc, text, (int)wcslen(text), &size);
      RECT f = {rc.left, rc.top, rc.left + size.cx + (large ? 22 : 13), rc.bottom};
      // The focus rectangle spans the glyph and the measured text; the previous raster mode is put
      // back afterwards.
      int mode = SetROP2(dc, R2_XORPEN);
      DrawFocusRect(dc, &f);
      SetROP2(dc, mode);
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
}

// Frees brushes, theme data and both libraries, then zeroes g_SfxLook and g_Theme, so the next use
// decides the look and loads uxtheme again.
void ReleaseDialogLook() {
  SfxLook& k = g_SfxLook;
  if (k.BackgroundBrush) DeleteObject(k.BackgroundBrush);
  if (k.ControlBrush) DeleteObject(k.ControlBrush);
  k = SfxLook{};
  if (g_Theme.Button && g_Theme.Close) g_Theme.Close(g_Theme.Button);
  if (g_Theme.UxTheme) FreeLibrary(g_Theme.UxTheme);
  if (g_Theme.Dwm) FreeLibrary(g_Theme.Dwm);
  g_Theme = Theme{};
}

// One subclass per window: fails on a null window or when an old procedure is already stored, and
// also when the current procedure cannot be read or saved.
int SfxSetSubclass(HWND w, SfxSubclassProc proc, UINT_PTR id, DWORD_PTR data) {
  if (!w || GetPropW(w, kOldProc)) return 0;
  WNDPROC old = (WNDPROC)GetWindowLongPtrW(w, GWLP_WNDPROC);
  if (!old || !SetPropW(w, kOldProc, (HANDLE)(void*)old)) return 0;
  SetPropW(w, kOurProc, (HANDLE)(void*)proc);
  SetPropW(w, kOurData, (HANDLE)data);
  SetPropW(w, kOurId, (HANDLE)id);
  // The procedure is swapped last, after all properties are set, so SubclassEntry always finds
  // them.
  SetWindowLongPtrW(w, GWLP_WNDPROC, (LONG_PTR)SubclassEntry);
  return 1;
}

// Only the proc that was installed can remove the subclass; id is not compared. The old procedure
// is put back before the properties go.
int SfxRemoveSubclass(HWND w, SfxSubclassProc proc, UINT_PTR) {
  WNDPROC old = (WNDPROC)(void*)GetPropW(w, kOldProc);
  if (!old || (SfxSubclassProc)(void*)GetPropW(w, kOurProc) != proc) return 0;
  SetWindowLongPtrW(w, GWLP_WNDPROC, (LONG_PTR)old);
  RemovePropW(w, kOldProc);
  RemovePropW(w, kOurProc);
  RemovePropW(w, kOurData);
  RemovePropW(w, kOurId);
  return 1;
}

// Calls the procedure saved at subclassing time, or DefWindowProcW once the subclass has been
// removed.
LRESULT SfxDefSubclass(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  WNDPROC old = (WNDPROC)(void*)GetPropW(w, kOldProc);
  return old ? CallWindowProcW(old, w, m, wp, lp) : DefWindowProcW(w, m, wp, lp);
}
