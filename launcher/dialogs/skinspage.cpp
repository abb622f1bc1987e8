/*
 * Runs the Skins page of the options sheet. WM_INITDIALOG creates a page state with a private heap
 * and fills a list box: row 0 is the classic look, then each folder under Skins that holds a
 * skin.xml, then each zip that LoadSkinZip accepts. Each skin row carries its stored name as item
 * data. Picking a row first writes the current skin's design file once, then switches the skin at
 * once and tells the Design pages and the sheet. The private heap holds the names until WM_DESTROY
 * destroys it along with the state.
 */
#include "dialogs/skinspage.h"

#include <commctrl.h>
#include <prsht.h>
#include <shellapi.h>
#include <wchar.h>

#include "core/menucmd.h"
#include "core/showhide.h"
#include "dialogs/colorctl.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/options.h"
#include "render/design.h"
#include "render/layout.h"
#include "render/skinsel.h"
#include "render/skinxml.h"
#include "resources/resource.h"
#include "state.h"
#include "store/datafolder.h"
#include "store/designfile.h"
#include "store/items.h"
#include "store/paths.h"

enum {
  IDC_SKIN_LIST = 1285,
  IDC_SKIN_INFO = 1286,
  IDC_RECOMMENDED = 1287,
  IDC_RESET_TEXT = 1288,
  IDC_OPEN_SKINS = 1260,
};
const UINT kSkinsPageOpened = 0x02;

struct SkinsPageState {
  HANDLE Heap;      // the rows' skin names
  int DesignSaved;  // the current skin's design file was written this time
};

static SkinsPageState* State(HWND page) { return (SkinsPageState*)GetWindowLongPtrW(page, DWLP_USER); }

// Keeps the listing's indexes, so entries[picked[k]] is the k-th candidate; e.g. ".", "..", a file
// and "Blue" give picked = {3} and a count of 1.
int PickSkinFolders(const WIN32_FIND_DATAW* entries, int count, int* picked) {
  int n = 0;
  for (int i = 0; i < count; i++) {
    const WIN32_FIND_DATAW& e = entries[i];
    if (!(e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (!wcscmp(e.cFileName, L".") || !wcscmp(e.cFileName, L"..")) continue;
    picked[n++] = i;
  }
  return n;
}

static void RefreshSearch() {
  if (g_MenuEntries.RelayoutSearchWindow) g_MenuEntries.RelayoutSearchWindow();
}

static HWND List(HWND page) { return GetDlgItem(page, IDC_SKIN_LIST); }

// A row with the skin's title (or its name when it has none); the name is
// kept in the page's heap as the row's data.
static int AddRow(HWND page, SkinsPageState* s, const wchar_t* name) {
  // The name is copied into the page heap so it outlives the call; it is freed again when the list
  // box refuses the row, and otherwise only with the heap at WM_DESTROY.
  size_t n = wcslen(name);
  wchar_t* kept = (wchar_t*)HeapAlloc(s->Heap, 0, (n + 1) * sizeof(wchar_t));
  if (!kept) return -1;
  wmemcpy(kept, name, n + 1);
  wchar_t* title = nullptr;
  // Folder skins are stored as "\name" and the fallback text drops that backslash; zips show their
  // file name.
  const wchar_t* shown = name[0] == L'\\' ? name + 1 : name;
  if (GetSkinInfoText(&title, name, 1) && title && title[0]) shown = title;
  int row = (int)SendMessageW(List(page), LB_ADDSTRING, 0, (LPARAM)shown);
  if (title) HeapFree(GetProcessHeap(), 0, title);
  if (row < 0) {
    HeapFree(s->Heap, 0, kept);
    return -1;
  }
  SendMessageW(List(page), LB_SETITEMDATA, (WPARAM)row, (LPARAM)kept);
  return row;
}

static const wchar_t* RowName(HWND page, int row) {
  LRESULT data = SendMessageW(List(page), LB_GETITEMDATA, (WPARAM)row, 0);
  // Row 0 is the classic row and has no data, so it and any failed lookup give the empty name, the
  // same one OnSelect passes for the classic row.
  return row > 0 && data != LB_ERR && data ? (const wchar_t*)data : L"";
}

// Every entry of Skins\<pattern> into a block of the process heap (HeapFree).
static int ListSkinsFolder(const wchar_t* pattern, WIN32_FIND_DATAW** out) {
  *out = nullptr;
  wchar_t path[MAX_PATH], relative[MAX_PATH];
  swprintf(relative, MAX_PATH, L"Skins\\%ls", pattern);
  if (!BuildProgramFilePath(relative, path, MAX_PATH)) return 0;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(path, &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int count = 0, room = 0;
  WIN32_FIND_DATAW* list = nullptr;
  do {
    // Room doubles from 16 (16, 32, 64...); if growing fails, the entries found so far are still
    // returned.
    if (count == room) {
      int more = room ? room * 2 : 16;
      void* grown = list ? HeapReAlloc(GetProcessHeap(), 0, list, more * sizeof *list)
                         : HeapAlloc(GetProcessHeap(), 0, more * sizeof *list);
      if (!grown) break;
      list = (WIN32_FIND_DATAW*)grown;
      room = more;
    }
    list[count++] = found;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  *out = list;
  // When nothing was found, or the first block could not be had, the result is 0 with *out null;
  // callers free *out only when it is set.
  return list ? count : 0;
}

static void ShowDescription(HWND page) {
  wchar_t* text = nullptr;
  if (g_App.SkinName[0] && GetSkinInfoText(&text, g_App.SkinName, 0) && text) {
    SetDlgItemTextW(page, IDC_SKIN_INFO, text);
    HeapFree(GetProcessHeap(), 0, text);
  } else {
    SetDlgItemTextW(page, IDC_SKIN_INFO, L"");
  }
}

static void EnableSkinButtons(HWND page, int on) {
  EnableWindow(GetDlgItem(page, IDC_RECOMMENDED), on);
  EnableWindow(GetDlgItem(page, IDC_RESET_TEXT), on);
}

// The row of the current skin is selected: a folder match wins over any zip match. With no match,
// row 0 (classic) stays selected and the skin buttons are disabled.
static void FillList(HWND page, SkinsPageState* s) {
  wchar_t classic[64];
  LoadStoreString(IDS_SKIN_CLASSIC, classic, 64);
  SendMessageW(List(page), LB_ADDSTRING, 0, (LPARAM)classic);
  int selected = 0;
  const wchar_t* current = g_App.SkinName;

  WIN32_FIND_DATAW* entries;
  int count = ListSkinsFolder(L"*.*", &entries);
  if (count > 0) {
    int* picked = (int*)HeapAlloc(GetProcessHeap(), 0, count * sizeof(int));
    int n = picked ? PickSkinFolders(entries, count, picked) : 0;
    for (int k = 0; k < n; k++) {
      const wchar_t* folder = entries[picked[k]].cFileName;
      wchar_t name[MAX_PATH + 1], xml[MAX_PATH];
      if (wcslen(folder) >= MAX_PATH - 1) continue;
      swprintf(name, MAX_PATH + 1, L"\\%ls", folder);
      if (!BuildSkinFilePath(name, L"skin.xml", xml, MAX_PATH)) continue;
      DWORD a = GetFileAttributesW(xml);
      // Only a folder with a plain skin.xml file in it is listed.
      if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) continue;
      int row = AddRow(page, s, name);
      // The current skin name may carry a folder skin's leading backslash, so it is compared
      // without it and ignoring case; e.g. "\Blue" matches folder "blue".
      const wchar_t* bare = current[0] == L'\\' ? current + 1 : current;
      if (row > 0 && !selected && current[0] && !_wcsicmp(folder, bare)) selected = row;
    }
    if (picked) HeapFree(GetProcessHeap(), 0, picked);
  }
  if (entries) HeapFree(GetProcessHeap(), 0, entries);

  // Remembered so that a zip can never take the selection from a matching folder.
  int folderSelected = selected != 0;
  count = ListSkinsFolder(L"*.zip", &entries);
  for (int i = 0; i < count; i++) {
    const WIN32_FIND_DATAW& e = entries[i];
    if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!LoadSkinZip(e.cFileName, nullptr)) continue;
    int row = AddRow(page, s, e.cFileName);
    size_t n = wcslen(current);
    // A zip matches when its file name starts with the whole current name, ignoring case; an empty
    // current name matches nothing.
    if (row > 0 && !folderSelected && selected == 0 && n && !_wcsnicmp(e.cFileName, current, n)) selected = row;
  }
  if (entries) HeapFree(GetProcessHeap(), 0, entries);
  SendMessageW(List(page), LB_SETCURSEL, (WPARAM)selected, 0);

  RECT r;
  HWND info = GetDlgItem(page, IDC_SKIN_INFO);
  GetClientRect(info, &r);
  r.left += 5;
  r.top += 5;
  r.right -= 5;
  SendMessageW(info, EM_SETRECT, 0, (LPARAM)&r);
  if (selected) ShowDescription(page);
  else EnableSkinButtons(page, 0);
}

// Tells the page itself (and through it the Design pages) that the design
// changed, and the sheet that there is something to apply.
static void DesignChanged(HWND page) {
  PostMessageW(page, WMA_LOADDESIGN, 0, 0);
  PropSheet_Changed(GetParent(page), page);
}

static void PostToDesignPages(HWND page) {
  HWND sheet = GetParent(page);
  // The ids of the two Design pages. A page the sheet has not created yet has no window and is
  // skipped.
  const int ids[2] = {176, 177};
  for (int id : ids) {
    int index = (int)SendMessageW(sheet, PSM_IDTOINDEX, 0, (LPARAM)id);
    HWND p = index >= 0 ? (HWND)SendMessageW(sheet, PSM_INDEXTOHWND, (WPARAM)index, 0) : nullptr;
    if (p) PostMessageW(p, WMA_LOADDESIGN, 0, 0);
  }
}

static void OnSelect(HWND page, SkinsPageState* s) {
  if (!s->DesignSaved) {
    // The design of the skin left behind, edits of this sheet included, so
    // that choosing it again brings it back; Cancel puts the file back.
    wchar_t path[MAX_PATH];
    if (GetDesignFilePath(path, g_App.SkinName) && (!HasOptionsSnapshot() || KeepFileForCancel(path)))
      WriteDesign(nullptr, path);
    // Set even when no path was had or the file could not be kept for Cancel, so the design file
    // is written at most once per page.
    s->DesignSaved = 1;
  }
  int row = (int)SendMessageW(List(page), LB_GETCURSEL, 0, 0);
  // When the chosen skin cannot be selected, the list falls back to the classic row and the
  // buttons that act on a skin are disabled.
  if (!SelectSkin(row > 0 ? RowName(page, row) : L"")) {
    SendMessageW(List(page), LB_SETCURSEL, 0, 0);
    EnableSkinButtons(page, 0);
  } else {
    EnableSkinButtons(page, 1);
  }
  ShowDescription(page);
  PostMessageW(GetParent(page), WM_MOVE, 0, 0);
  DesignChanged(page);
}

static void OnRecommended(HWND page) {
  // Sizes are applied first; then the design is applied and the search window is laid out again to
  // match.
  ApplyRecommendedSizes();
  ApplyDesign();
  RefreshSearch();
  PostMessageW(GetParent(page), WM_MOVE, 0, 0);
  DesignChanged(page);
}

static void OnResetText(HWND page) {
  LoadSkin(1);
  SyncViewModeDesign(-1);
  for (int i = 0; i < FONT_COUNT; i++) RecreateFont(i, 0);
  ApplyDesign();
  RefreshSearch();
  DesignChanged(page);
}

static void OpenSkinsFolder(HWND page) {
  wchar_t path[MAX_PATH];
  if (!BuildProgramFilePath(L"Skins", path, MAX_PATH)) return;
  SHELLEXECUTEINFOW info = {sizeof info};
  info.hwnd = page;
  info.lpFile = path;
  info.nShow = SW_SHOWNORMAL;
  g_DialogSeams.ShellExecuteExFn(&info);
}

static int InitPage(HWND page) {
  // Zeroed so that DesignSaved starts at 0. On any failure nothing is stored in DWLP_USER and the
  // page stays empty.
  SkinsPageState* s = (SkinsPageState*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(SkinsPageState));
  if (!s) return 0;
  // A growable private heap; destroying it frees every row name at once.
  s->Heap = HeapCreate(0, 0, 0);
  if (!s->Heap) {
    HeapFree(GetProcessHeap(), 0, s);
    return 0;
  }
  SetWindowLongPtrW(page, DWLP_USER, (LONG_PTR)s);
  RequestLauncherPreview(GetParent(page));
  // Filling reads every skin folder and zip, so the wait cursor shows meanwhile and the old cursor
  // is restored afterwards.
  HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  FillList(page, s);
  SetCursor(old);
  UpdateCursor();
  SetLiveChange(kSkinsPageOpened);
  return 1;
}

INT_PTR CALLBACK SkinsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // Without its heap the page stays empty.
      InitPage(page);
      return TRUE;
    case WM_COMMAND: {
      SkinsPageState* s = State(page);
      // Commands that come before a successful InitPage, or after WM_DESTROY, are ignored.
      if (!s) return FALSE;
      int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDC_SKIN_LIST && code == LBN_SELCHANGE) OnSelect(page, s);
      else if (id == IDC_RECOMMENDED && code == BN_CLICKED) OnRecommended(page);
      else if (id == IDC_RESET_TEXT && code == BN_CLICKED) OnResetText(page);
      else if (id == IDC_OPEN_SKINS && code == BN_CLICKED) OpenSkinsFolder(page);
      return FALSE;
    }
    // Arrives through DesignChanged's post, so the Design pages are told only after the current
    // message is done.
    case WMA_LOADDESIGN:
      PostToDesignPages(page);
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* h = (const NMHDR*)lParam;
      if (h->code == PSN_APPLY) {
        // Every change is made already.
        BeginPageApply(page);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      }
      return HandlePageNotify(page, h, OPT_PAGE_SKINS) ? TRUE : FALSE;
    }
    case WM_DESTROY:
      if (SkinsPageState* s = State(page)) {
        // DWLP_USER is cleared first so that no later message finds the freed state.
        SetWindowLongPtrW(page, DWLP_USER, 0);
        HeapDestroy(s->Heap);
        HeapFree(GetProcessHeap(), 0, s);
      }
      return FALSE;
  }
  return FALSE;
}
