// The package dialogs' look: dark on Windows 10 1903 and later when visual
// styles are on and apps are set to dark, otherwise the standard look on the
// window colour. The theme functions are bound at run time.
#pragma once
#include <windows.h>

// The decision from what the system says: visual styles active, the
// "ReleaseId" text ("" when absent) and "AppsUseLightTheme" (1 when absent).
bool DecideDark(bool themed, const char* releaseId, DWORD appsUseLightTheme);
// Large DPI: the system DPI above 125.
bool IsLargeDpi(UINT systemDpi);

// What the decision reads, replaceable by tests.
struct SfxLookSeams {
  bool (*ThemeActive)();
  void (*ReleaseId)(char* out, DWORD bytes);
  DWORD (*AppsUseLightTheme)();
  UINT (*SystemDpi)();
};
extern SfxLookSeams g_SfxLookSeams;

struct SfxLook {
  bool Ready;
  bool Themed;
  bool Dark;
  bool LargeDpi;
  char ReleaseId[261];
  COLORREF Background, Text;
  HBRUSH BackgroundBrush, ControlBrush;
};
extern SfxLook g_SfxLook;

// Decides once and (re)makes the brushes; nonzero when visual styles are on.
int SetupDialogColours();
// The brush for a WM_CTLCOLOR* message (and its DC set up), or null for
// other messages.
HBRUSH DialogColour(UINT message, WPARAM wParam);
// Dark title bar and themed children in the dark look; 0 when not themed.
// The child of class className (may be null) is given back in found.
int ApplyDialogTheme(HWND dialog, const wchar_t* className, HWND* found = nullptr);
// Control theme ("DarkMode_Explorer" or "Explorer", or off) and the dialog
// texture, when uxtheme has them.
void SetControlTheme(HWND control, bool off = false);
void EnableDialogTexture(HWND dialog, bool on);
// Paints a button as the dark look wants (exposed for tests).
void PaintDarkButton(HWND button, HDC dc);
// The end of the program: brushes, theme data and libraries.
void ReleaseDialogLook();

// SetWindowSubclass and friends from the common controls the program
// loaded by full path; 0 when they are missing.
typedef LRESULT(CALLBACK* SfxSubclassProc)(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
int SfxSetSubclass(HWND w, SfxSubclassProc proc, UINT_PTR id, DWORD_PTR data);
int SfxRemoveSubclass(HWND w, SfxSubclassProc proc, UINT_PTR id);
LRESULT SfxDefSubclass(HWND w, UINT m, WPARAM wp, LPARAM lp);
