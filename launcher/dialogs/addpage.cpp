/*
 * Asks for a page name, seeded with the default name for the next page number. On OK it passes the
 * name to AddNamedPage, whose result becomes the dialog's result.
 */
#include "dialogs/addpage.h"

#include "core/commands.h"
#include "core/winhelpers.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/dialoghelpers.h"
#include "resources/resource.h"
#include "state.h"
#include "store/lists.h"
#include "store/outlets.h"

enum { IDD_ADD_PAGE = 153, IDC_PAGE_NAME = 1380, PN_PAGEADDED = 0x10005 };
const int kPageNameChars = 260;

// UpdateCursor(1) switches the cursor, and it is restored on both the failure path and the success
// path. Any outlet left null is skipped.
int AddNamedPage(const wchar_t* name) {
  if (g_StoreOutlets.UpdateCursor) g_StoreOutlets.UpdateCursor(1);
  // AddPage sets the name and design before the page counts, so plug-ins
  // told of it below already see both.
  int page = AddPage(name);
  if (page < 0) {
    if (g_StoreOutlets.UpdateCursor) g_StoreOutlets.UpdateCursor(0);
    return 0;
  }
  if (g_StoreOutlets.SaveIconCache) g_StoreOutlets.SaveIconCache(0);
  // The event carries the page count after the append.
  if (g_StoreOutlets.BroadcastPluginEvent) g_StoreOutlets.BroadcastPluginEvent(PN_PAGEADDED, g_App.Store.PageCount);
  if (g_InputOutlets.ApplyDesign) g_InputOutlets.ApplyDesign();
  if (g_StoreOutlets.SelectPage) g_StoreOutlets.SelectPage(page, 1);
  MarkSettingsChanged();
  // Settings are marked changed first, then written at once.
  if (g_StoreOutlets.WriteSettings) g_StoreOutlets.WriteSettings(nullptr, 0);
  if (g_StoreOutlets.UpdateCursor) g_StoreOutlets.UpdateCursor(0);
  return 1;
}

INT_PTR CALLBACK AddPageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  TrackOpenDialog(dialog, message);
  switch (message) {
    case WM_INITDIALOG: {
      // Limits typed names to 260 characters.
      SendDlgItemMessageW(dialog, IDC_PAGE_NAME, EM_LIMITTEXT, kPageNameChars, 0);
      wchar_t* name = MakeDefaultListName(g_App.Store.PageCount + 1, 0);
      SetDlgItemTextW(dialog, IDC_PAGE_NAME, name ? name : L"");
      StoreFree(name);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // The text is freed whether or not the page was added. A null name still reaches
        // AddNamedPage.
        wchar_t* name = GetEditTextAlloc(dialog, IDC_PAGE_NAME, EDIT_TEXT_PLAIN);
        int done = AddNamedPage(name);
        if (name) HeapFree(GetProcessHeap(), 0, name);
        EndDialog(dialog, done);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

void ShowAddPageDialog() { RunDialog(IDD_ADD_PAGE, g_App.MainWnd, AddPageDlgProc, 0); }
