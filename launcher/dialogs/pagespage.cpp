/*
 * Options-sheet page that edits the store's pages one at a time. The number field picks the page,
 * and the name, two reset flags and six design buttons act on it at once. Each handler reads the
 * page through Edited, writes the store directly, then redraws the previews, reapplies the design
 * and marks the sheet changed, so Apply has nothing left to do. PagesPageState is heap-allocated
 * in WM_INITDIALOG, kept in DWLP_USER and freed in WM_DESTROY.
 */
#include "dialogs/pagespage.h"

#include <commctrl.h>
#include <prsht.h>
#include <wchar.h>

#include "core/commands.h"
#include "dialogs/designedit.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/options.h"
#include "render/design.h"
#include "render/icons.h"
#include "render/layout.h"
#include "state.h"
#include "store/items.h"

enum {
  IDC_PAGE_NUMBER = 1165,
  IDC_PAGE_SPIN = 10300,
  IDC_PAGE_NAME = 1380,
  IDC_RESET_SHOWN = 1345,
  IDC_RESET_LAUNCHED = 1346,
  IDC_FIRST_PREVIEW = 1347,  // previews 1347, 1349 ... 1357, design buttons one above each
  IDC_COPY_ALL = 1359,
  IDC_SAVE_DEFAULT = 1360,
};
const UINT kPagesPageOpened = 0x10;
const int kPageNameChars = 260;
const int kDesignCount = 6;

struct PagesPageState {
  HICON Icon;    // the button previews' icon
  int Updating;  // the page fills its own edits: no user change
};

static PagesPageState* State(HWND page) { return (PagesPageState*)GetWindowLongPtrW(page, DWLP_USER); }

static void Changed(HWND page) { PropSheet_Changed(GetParent(page), page); }

// Only decimal digits are accepted; any other character, or empty or null text, gives -1. The
// 100000 check runs before each multiply so n cannot overflow. Example: "3" with count 5 and
// current 0 gives n 3 and page 2. "1" with current 0 gives -1, since that page is already shown,
// and "0" gives page -1.
int PageOfNumberText(const wchar_t* text, int count, int current) {
  if (!text || !*text) return -1;
  int n = 0;
  for (const wchar_t* p = text; *p; p++) {
    if (*p < L'0' || *p > L'9' || n > 100000) return -1;
    n = n * 10 + (*p - L'0');
  }
  int page = n - 1;
  return page >= 0 && page < count && page != current ? page : -1;
}

// Null when CurrentPage lies outside 0..PageCount-1, as with no pages; every handler then does
// nothing.
static PageInfo* Edited() {
  ItemStore& s = g_App.Store;
  return s.CurrentPage >= 0 && s.CurrentPage < s.PageCount ? &s.Pages[s.CurrentPage] : nullptr;
}

// Previews sit at every second ID, so i from 0 to 5 gives 1347, 1349 ... 1357. OnName passes
// tabsOnly to redraw only the first three.
static void RedrawPreviews(HWND page, int tabsOnly) {
  for (int i = 0; i < (tabsOnly ? 3 : kDesignCount); i++)
    InvalidateRect(GetDlgItem(page, IDC_FIRST_PREVIEW + 2 * i), nullptr, TRUE);
}

static void ShowPage(HWND page, PagesPageState* s) {
  const PageInfo* p = Edited();
  // Updating brackets the writes so the EN_CHANGE they raise is not taken for a user's edit of the
  // name.
  s->Updating++;
  SetDlgItemTextW(page, IDC_PAGE_NAME, p && p->Name ? p->Name : L"");
  CheckDlgButton(page, IDC_RESET_SHOWN, p && (p->Flag & 0x1) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, IDC_RESET_LAUNCHED, p && (p->Flag & 0x2) ? BST_CHECKED : BST_UNCHECKED);
  s->Updating--;
}

static void ShowPageNumber(HWND page, PagesPageState* s) {
  s->Updating++;
  SetDlgItemInt(page, IDC_PAGE_NUMBER, (UINT)(g_App.Store.CurrentPage + 1), FALSE);
  s->Updating--;
}

static int InitPage(HWND page) {
  PagesPageState* s = (PagesPageState*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PagesPageState));
  if (!s) return 0;
  SetWindowLongPtrW(page, DWLP_USER, (LONG_PTR)s);
  RequestLauncherPreview(GetParent(page));
  wchar_t shell32[MAX_PATH];
  // The limit keeps 13 characters free: the 12 of "\shell32.dll" plus its terminator. A longer
  // path or a failure leaves Icon null.
  UINT n = GetSystemDirectoryW(shell32, MAX_PATH - 13);
  if (n && n < MAX_PATH - 13) {
    wcscat(shell32, L"\\shell32.dll");
    const ViewModeDesign& d = g_App.Design.ViewMode[g_App.Settings.Status & STATUS_VIEWMODE2 ? 1 : 0];
    s->Icon = LoadIconFromModule(shell32, 0, d.IconSizeGet);
  }
  int count = g_App.Store.PageCount;
  // The range is 1..count, and at least 1 so an empty store still gets a valid range. Number and
  // spin are enabled only when there are two or more pages.
  SetEditRange(page, IDC_PAGE_NUMBER, IDC_PAGE_SPIN, count > 0 ? count : 1, 1);
  ShowPageNumber(page, s);
  EnableWindow(GetDlgItem(page, IDC_PAGE_NUMBER), count > 1);
  EnableWindow(GetDlgItem(page, IDC_PAGE_SPIN), count > 1);
  SendDlgItemMessageW(page, IDC_PAGE_NAME, EM_LIMITTEXT, kPageNameChars - 1, 0);
  ShowPage(page, s);
  SetLiveChange(kPagesPageOpened);
  return 1;
}

static void OnPageNumber(HWND page, PagesPageState* s) {
  wchar_t text[16];
  GetDlgItemTextW(page, IDC_PAGE_NUMBER, text, 16);
  int to = PageOfNumberText(text, g_App.Store.PageCount, g_App.Store.CurrentPage);
  if (to < 0) return;
  // Refill name and flags for the newly selected page and redraw all six previews.
  SelectPage(to, 1);
  ShowPage(page, s);
  RedrawPreviews(page, 0);
  ApplyDesign();
}

static void OnName(HWND page) {
  PageInfo* p = Edited();
  if (!p) return;
  wchar_t text[kPageNameChars];
  GetDlgItemTextW(page, IDC_PAGE_NAME, text, kPageNameChars);
  // Empty text clears the name to null. If the copy fails, the old name stays and nothing is
  // marked changed.
  wchar_t* name = text[0] ? StoreDupString(text) : nullptr;
  if (text[0] && !name) return;
  StoreFree(p->Name);
  p->Name = name;
  RedrawPreviews(page, 1);
  ApplyDesign();
  Changed(page);
}

static void OnFlag(HWND page, int id) {
  PageInfo* p = Edited();
  if (!p) return;
  // These are the same two bits ShowPage reads back into the checkboxes.
  int bit = id == IDC_RESET_SHOWN ? 0x1 : 0x2;
  if (IsDlgButtonChecked(page, id) == BST_CHECKED) p->Flag |= bit;
  else p->Flag &= ~bit;
  Changed(page);
}

static void OnDesign(HWND page, int type) {
  PageInfo* p = Edited();
  if (!p || !EditPageDesign(page, p, type)) return;
  RedrawPreviews(page, 0);
  ApplyDesign();
  Changed(page);
}

// Preview or design button: the design index, or -1.
static int DesignOfControl(int id) {
  // Example: 1350 gives k 3 and design 1. 1347 and 1348 both give design 0; the even offset is the
  // preview and the odd one its button. IDs from 1359 on give -1.
  int k = id - IDC_FIRST_PREVIEW;
  return k >= 0 && k < 2 * kDesignCount ? k / 2 : -1;
}

static void OnCopyToAll(HWND page) {
  const PageInfo* p = Edited();
  if (!p) return;
  ItemStore& s = g_App.Store;
  for (int i = 0; i < s.PageCount; i++) s.Pages[i].Design = p->Design;
  ApplyDesign();
  Changed(page);
}

static void OnSaveDefault() {
  // Only the sheet-wide default is written; there is no redraw and no Changed call.
  if (const PageInfo* p = Edited()) g_App.Design.PageDefault = p->Design;
}

// Every change is made already.
static void Apply(HWND page) { BeginPageApply(page); }

INT_PTR CALLBACK PagesPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // A failed state allocation cancels the whole sheet.
      if (!InitPage(page)) PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
      return TRUE;
    case WM_COMMAND: {
      PagesPageState* s = State(page);
      if (!s) return FALSE;
      int id = LOWORD(wParam), code = HIWORD(wParam);
      // On EN_KILLFOCUS the field is rewritten with the current page, so a number that named no
      // page does not stay shown.
      if (id == IDC_PAGE_NUMBER && code == EN_CHANGE && !s->Updating) OnPageNumber(page, s);
      else if (id == IDC_PAGE_NUMBER && code == EN_KILLFOCUS) ShowPageNumber(page, s);
      else if (id == IDC_PAGE_NAME && code == EN_CHANGE && !s->Updating) OnName(page);
      else if ((id == IDC_RESET_SHOWN || id == IDC_RESET_LAUNCHED) && code == BN_CLICKED) OnFlag(page, id);
      else if (DesignOfControl(id) >= 0 && code == BN_CLICKED) OnDesign(page, DesignOfControl(id));  // STN_CLICKED too
      else if (id == IDC_COPY_ALL && code == BN_CLICKED) OnCopyToAll(page);
      else if (id == IDC_SAVE_DEFAULT && code == BN_CLICKED) OnSaveDefault();
      return FALSE;
    }
    case WM_CTLCOLORSTATIC: {
      PagesPageState* s = State(page);
      HWND control = (HWND)lParam;
      int id = GetDlgCtrlID(control), type = DesignOfControl(id);
      // Only even offsets, the previews, are painted here; odd offsets are design buttons and keep
      // default colouring.
      if (!s || type < 0 || (id - IDC_FIRST_PREVIEW) % 2) return FALSE;
      HDC dc = (HDC)wParam;
      FillWithBackdropColor(page, control, dc);
      DrawPagePreview(control, dc, Edited(), s->Icon, type);
      // After the preview is drawn, the null brush keeps the static from painting its background
      // over it.
      return (INT_PTR)GetStockObject(NULL_BRUSH);
    }
    case WM_NOTIFY:
      return HandlePageNotify(page, (const NMHDR*)lParam, OPT_PAGE_PAGES, Apply) ? TRUE : FALSE;
    case WM_DESTROY:
      if (PagesPageState* s = State(page)) {
        // Clearing the pointer first means any later message finds no state and returns early.
        SetWindowLongPtrW(page, DWLP_USER, 0);
        if (s->Icon) DestroyIcon(s->Icon);
        HeapFree(GetProcessHeap(), 0, s);
      }
      return FALSE;
  }
  return FALSE;
}
