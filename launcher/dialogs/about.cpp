/*
 * Fills and runs the About box: on WM_INITDIALOG it sets the icon for the window's DPI, the
 * version line and the link texts. It then colours each link from hover flags that WM_SETCURSOR
 * keeps up to date. A click over a visible link builds its target from the text shown, closes the
 * box and hands the target to the shell through g_DialogSeams. With the English library, or no
 * language module, the translator block is hidden and the box is shortened to fit.
 */
#include "dialogs/about.h"

#include <stdio.h>
#include <wchar.h>

#include "core/winhelpers.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/dialoghelpers.h"
#include "render/layout.h"
#include "resources/resource.h"
#include "state.h"
#include "store/paths.h"

enum { IDC_ABOUT_ICON = 1400, IDC_ABOUT_VERSION = 1401, IDC_ABOUT_CREDIT = 1402 };
// Cap on the address taken from a link's text. With the mailto prefix and the subject suffix
// added, the result still fits in kLinkTargetChars.
const int kMaxLinkAddress = 1017;

// Id is the static control that shows the link. A nonzero Mail makes BuildLinkTarget wrap its text
// as a mailto address.
struct Link {
  int Id;
  int Mail;
};
static const Link kLinks[] = {{1403, 0}, {1404, 0}, {1405, 1}, {1406, 0}, {1407, 1}};
const int kLinkCount = 5;
// Holds 1 for the link under the cursor, in kLinks order. It is static, so InitAbout clears it for
// every new box.
static int s_hover[kLinkCount];

// Addresses of the program's home; the translated pages are a second pair.
static const wchar_t kCredit[] = L"Vantrel - made by the Vantrel project";
static const wchar_t* const kWebBuiltin[2] = {L"https://vantrel.example/", L"https://vantrel.example/download/"};
static const wchar_t* const kWebOther[2] = {L"https://vantrel.example/en/", L"https://vantrel.example/en/download/"};
static const wchar_t kMail[] = L"support@vantrel.example";

// The low byte of version is not shown. If swprintf fails, for example because the buffer is too
// short, out becomes empty and 0 is returned.
int FormatAboutVersion(DWORD version, int is64, wchar_t* out, int chars) {
  // One character per part, as the Uninstall entry and the language
  // libraries write a version: 4.2.2 reads "4.22".
  int n = swprintf(out, chars, L"%ls %lc.%lc%lc", is64 ? L"Vantrel 64-bit Version" : L"Vantrel Version",
                   (wint_t)(L'0' + (version >> 24 & 0xFF)), (wint_t)(L'0' + (version >> 16 & 0xFF)),
                   (wint_t)(L'0' + (version >> 8 & 0xFF)));
  if (n < 0) out[0] = 0;
  return n < 0 ? 0 : n;
}

int BuildLinkTarget(const wchar_t* text, int mail, wchar_t* out, int chars) {
  int n = mail ? swprintf(out, chars, L"mailto:%.*ls?subject=[Vantrel]", kMaxLinkAddress, text)
               : swprintf(out, chars, L"%.*ls", kMaxLinkAddress, text);
  if (n < 0) out[0] = 0;
  return n < 0 ? 0 : n;
}

// Running with no language module counts as English.
static int IsEnglishLibrary() { return !_wcsicmp(g_App.LangFile, L"English.dll") || !g_App.LangModule; }

static RECT ChildRect(HWND dialog, int id) {
  RECT r = {};
  HWND c = GetDlgItem(dialog, id);
  if (c) {
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, dialog, (POINT*)&r, 2);
  }
  return r;
}

static void InitAbout(HWND dialog) {
  for (int& h : s_hover) h = 0;
  int dpi = GetWindowDpi(dialog, nullptr);
  // The icon side scales from 32 at 96 DPI, so 144 DPI gives 48.
  int size = dpi > 96 ? 32 * dpi / 96 : 32;
  HINSTANCE program = g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr);
  HICON icon = (HICON)LoadImageW(program, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON, size, size, LR_SHARED);
  HWND iconWnd = GetDlgItem(dialog, IDC_ABOUT_ICON);
  SendMessageW(iconWnd, STM_SETICON, (WPARAM)icon, 0);
  RECT ir = ChildRect(dialog, IDC_ABOUT_ICON);
  SetWindowPos(iconWnd, nullptr, ir.left, ir.top, size, size, SWP_NOZORDER | SWP_NOACTIVATE);

  wchar_t text[128];
  FormatAboutVersion(GetModuleVersion(nullptr), sizeof(void*) == 8, text, 128);
  SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, text);
  SetDlgItemTextW(dialog, IDC_ABOUT_CREDIT, kCredit);
  // Either pair goes into the same two controls. The choice rests only on whether a language
  // module is loaded.
  const wchar_t* const* web = g_App.LangModule ? kWebOther : kWebBuiltin;
  SetDlgItemTextW(dialog, 1403, web[0]);
  SetDlgItemTextW(dialog, 1404, web[1]);
  SetDlgItemTextW(dialog, 1405, kMail);

  if (IsEnglishLibrary()) {
    static const int kBlock[] = {1406, 1407, 1001, 1002, 1003, 1004};
    for (int id : kBlock) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    // All three rectangles are read before OK moves. OK takes the top of 1001 and keeps its own x.
    RECT top = ChildRect(dialog, 1001), ok = ChildRect(dialog, IDOK), last = ChildRect(dialog, 1406);
    SetWindowPos(GetDlgItem(dialog, IDOK), nullptr, ok.left, top.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT client, window;
    GetClientRect(dialog, &client);
    GetWindowRect(dialog, &window);
    // Cuts the height below the bottom of 1406. With the client bottom at 300 and 1406 ending at
    // 180, the window loses 120 pixels.
    int cut = client.bottom - last.bottom;
    SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, window.bottom - window.top - cut,
                 SWP_NOMOVE | SWP_NOZORDER);
  }
}

// Compares screen coordinates, and hidden links never match, so in the English layout 1406 and
// 1407 cannot be clicked. Returns the index of the first hit, or -1.
static int LinkAtCursor(HWND dialog) {
  POINT pt;
  GetCursorPos(&pt);
  for (int i = 0; i < kLinkCount; i++) {
    HWND c = GetDlgItem(dialog, kLinks[i].Id);
    RECT r;
    if (c && IsWindowVisible(c) && GetWindowRect(c, &r) && PtInRect(&r, pt)) return i;
  }
  return -1;
}

static void OpenLink(HWND dialog, int i) {
  wchar_t text[kMaxLinkAddress + 1], target[kLinkTargetChars];
  GetDlgItemTextW(dialog, kLinks[i].Id, text, kMaxLinkAddress + 1);
  BuildLinkTarget(text, kLinks[i].Mail, target, kLinkTargetChars);
  s_hover[i] = 0;
  // The box is closed before the shell call, so it is gone while the target opens.
  EndDialog(dialog, 1);
  SHELLEXECUTEINFOW info = {sizeof info};
  info.lpFile = target;
  info.nShow = SW_SHOWNORMAL;
  g_DialogSeams.ShellExecuteExFn(&info);
}

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackOpenDialog(dialog, message);
  switch (message) {
    case WM_INITDIALOG:
      InitAbout(dialog);
      return TRUE;
    case WM_SETCURSOR: {
      int at = LinkAtCursor(dialog);
      SetCursor(LoadCursorW(nullptr, at >= 0 ? IDC_HAND : IDC_ARROW));
      for (int i = 0; i < kLinkCount; i++) {
        int hover = i == at;
        if (hover == s_hover[i]) continue;
        s_hover[i] = hover;
        InvalidateRect(GetDlgItem(dialog, kLinks[i].Id), nullptr, TRUE);
        break;
      }
      // Without a DWLP_MSGRESULT of TRUE, the default handling would reset the cursor. The loop
      // repaints at most one changed link per message.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      int id = GetDlgCtrlID((HWND)lParam);
      for (int i = 0; i < kLinkCount; i++) {
        if (kLinks[i].Id != id) continue;
        HDC dc = (HDC)wParam;
        // Red under the cursor and blue otherwise, over a transparent background. Other statics
        // keep the default colours.
        SetTextColor(dc, s_hover[i] ? RGB(0xFF, 0, 0) : RGB(0, 0, 0xFF));
        SetBkMode(dc, TRANSPARENT);
        return (INT_PTR)GetStockObject(NULL_BRUSH);
      }
      return FALSE;
    }
    case WM_LBUTTONDOWN: {
      int at = LinkAtCursor(dialog);
      if (at >= 0) OpenLink(dialog, at);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam) == IDOK);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

void ShowAboutDialog() { RunDialog(IDD_ABOUT, GetDialogOwner(), AboutDlgProc, 0); }
