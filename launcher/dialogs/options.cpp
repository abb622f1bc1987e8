/*
 * Runs the sixteen-page options sheet and makes Cancel undo what pages previewed live.
 * ShowOptionsDialog builds every page, then takes a snapshot in a private heap: the view-mode
 * designs, window colours, page records, the skin name, the caption and a few display settings. It
 * then runs PropertySheetW modally; while it runs, pages may add files to the snapshot through
 * KeepFileForCancel. After OK or Apply the snapshot is dropped and the settings are written; after
 * Cancel with a flagged live change the snapshot, files included, is put back. A subclass of the
 * sheet window centres it, keeps a launcher preview beside it and forwards help and DPI changes,
 * while HandlePageNotify gives every page the same help, apply and last-page handling.
 */
#include "dialogs/options.h"

#include <commctrl.h>
#include <prsht.h>
#include <stdio.h>
#include <wchar.h>

#include "core/hookctl.h"
#include "core/menucmd.h"
#include "core/showhide.h"
#include "core/ticker.h"
#include "core/winhelpers.h"
#include "dialogs/circlespage.h"
#include "dialogs/clickspage.h"
#include "dialogs/disablepage.h"
#include "dialogs/edgespage.h"
#include "dialogs/displaypage.h"
#include "dialogs/folderpages.h"
#include "dialogs/keyboardpage.h"
#include "dialogs/listpages.h"
#include "dialogs/mousepage.h"
#include "dialogs/otherpage.h"
#include "dialogs/pagespage.h"
#include "dialogs/skinspage.h"
#include "dialogs/designpages.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/triggertree.h"
#include "core/hookbind.h"
#include "render/hittest.h"
#include "render/layout.h"
#include "render/paint.h"
#include "render/skinsel.h"
#include "resources/resource.h"
#include "state.h"
#include "store/designfile.h"
#include "store/outlets.h"

// Indexed by page index, so the order must follow the OPT_PAGE_ enum: index 4, OPT_PAGE_MOUSE,
// gives optMouse.htm.
static const wchar_t* const kHelpTopics[kOptionsPageCount] = {
    L"optClick.htm",   L"optEdge.htm",    L"optCircle.htm", L"optKeyboard.htm",
    L"optMouse.htm",   L"optFolder.htm",  L"optMenu.htm",   L"optEvents.htm",
    L"optDisable.htm", L"optPlugin.htm",  L"optDisplay.htm", L"optSkin.htm",
    L"optDesign1.htm", L"optDesign2.htm", L"optPages.htm",  L"optOther.htm"};


// A file as it was before the sheet first wrote it.
struct KeptFile {
  // Allocated in the snapshot heap, compared case-insensitively to find a file already kept.
  wchar_t* Path;
  BYTE* Bytes;  // null: the file did not exist
  // Bytes actually read, which equals the file size when the file was kept.
  DWORD Size;
};

// Everything except the page names lives in Heap and goes with one HeapDestroy; a non-null Heap is
// what marks a complete snapshot.
struct OptionsSnapshot {
  HANDLE Heap;
  KeptFile* Files;
  int FileCount;
  wchar_t* SkinName;
  wchar_t* Caption;
  // Two records, one per view mode, copied whole from g_App.Design.ViewMode.
  ViewModeDesign* ViewModeDesigns;
  DesignColors* WindowColors;
  PageInfo* Pages;  // record 0: the default page design; i+1: page i
  int PageCount;
  UINT DispOption;
  int Alpha;
  int SubMenuIconSize;
};

static OptionsSnapshot s_snapshot;
// Bits from SetLiveChange, cleared at each opening; any of 0x1F set when the sheet closes without
// OK triggers the restore.
static UINT s_liveChanges;
// Index of the page shown when a page last lost activation or the sheet was cancelled; a negative
// startPage reopens it.
static int s_lastPage;
static int s_previewState;  // 0 none, 1 show beside the sheet at first show, 2 shown
// The sheet's own window procedure, saved when the subclass is installed and put back on
// WM_NCDESTROY.
static WNDPROC s_sheetProc;
static HWND s_sheet;  // the open sheet, on the open-dialog stack

const wchar_t* GetOptionsHelpTopic(int index) {
  return index >= 0 && index < kOptionsPageCount ? kHelpTopics[index] : nullptr;
}

void SetLiveChange(UINT bit) { s_liveChanges |= bit; }
// A state of 2 is left alone, so a preview already shown is not started again; the posted
// WM_SHOWWINDOW reaches the subclass once the sheet is visible, which also skips the centring.
void RequestLauncherPreview(HWND sheet) {
  if (s_previewState != 2) s_previewState = 1;
  PostMessageW(sheet, WM_SHOWWINDOW, TRUE, 0);
}
int GetLastOptionsPage() { return s_lastPage; }
int HasOptionsSnapshot() { return s_snapshot.Heap != nullptr; }
void MarkOptionsDirty() { MarkSettingsChanged(); }

// --- snapshot ---------------------------------------------------------------------------------

static wchar_t* HeapDup(HANDLE heap, const wchar_t* text, size_t limit) {
  if (!text) text = L"";
  size_t n = wcsnlen(text, limit - 1);
  wchar_t* p = (wchar_t*)HeapAlloc(heap, 0, (n + 1) * sizeof(wchar_t));
  if (!p) return nullptr;
  memcpy(p, text, n * sizeof(wchar_t));
  p[n] = 0;
  return p;
}

// All or nothing: a failed allocation destroys the heap and leaves an empty snapshot, so
// HasOptionsSnapshot returns 0 and KeepFileForCancel refuses every file.
static void TakeSnapshot() {
  OptionsSnapshot& s = s_snapshot;
  s = OptionsSnapshot{};
  HANDLE heap = HeapCreate(0, 0, 0);
  if (!heap) return;
  const ItemStore& store = g_App.Store;
  // A negative page count is taken as zero; Pages then holds just record 0, the default page
  // design.
  int pages = store.PageCount > 0 ? store.PageCount : 0;
  s.SkinName = HeapDup(heap, g_App.SkinName, 260);
  s.Caption = HeapDup(heap, g_App.Settings.Caption, kCaptionChars);
  s.ViewModeDesigns = (ViewModeDesign*)HeapAlloc(heap, 0, sizeof(ViewModeDesign) * 2);
  s.WindowColors = (DesignColors*)HeapAlloc(heap, 0, sizeof(DesignColors));
  s.Pages = (PageInfo*)HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(PageInfo) * (pages + 1));
  if (!s.SkinName || !s.Caption || !s.ViewModeDesigns || !s.WindowColors || !s.Pages) {
    HeapDestroy(heap);
    s = OptionsSnapshot{};
    return;
  }
  memcpy(s.ViewModeDesigns, g_App.Design.ViewMode, sizeof(ViewModeDesign) * 2);
  *s.WindowColors = g_App.Design.Window;
  s.Pages[0].Design = g_App.Design.PageDefault;
  for (int i = 0; i < pages; i++) {
    s.Pages[i + 1] = store.Pages[i];
    const wchar_t* name = store.Pages[i].Name;
    // Names are duplicated with the store allocator because a restore hands them straight to the
    // live pages. An empty name is kept as null.
    s.Pages[i + 1].Name = name && *name ? StoreDupString(name) : nullptr;
  }
  s.PageCount = pages;
  s.DispOption = g_App.Settings.DispOption;
  s.Alpha = g_App.Settings.Alpha;
  s.SubMenuIconSize = g_App.Settings.SubMenu.IconSize;
  // Set last, so the snapshot counts as taken only after every field is filled.
  s.Heap = heap;
}

// Page names are outside the private heap and are freed one by one. A restore nulls each name it
// hands over, so none is freed twice.
static void DiscardSnapshot() {
  OptionsSnapshot& s = s_snapshot;
  if (!s.Heap) return;
  for (int i = 1; i <= s.PageCount; i++) StoreFree(s.Pages[i].Name);
  HeapDestroy(s.Heap);
  s = OptionsSnapshot{};
}

// Only the first call for a path keeps bytes. A path that does not exist yet is recorded with null
// Bytes so Cancel deletes it; any other open error returns 0. Files of 0x1000000 bytes or more are
// refused.
int KeepFileForCancel(const wchar_t* path) {
  OptionsSnapshot& s = s_snapshot;
  if (!s.Heap || !path) return 0;
  for (int i = 0; i < s.FileCount; i++)
    if (!_wcsicmp(s.Files[i].Path, path)) return 1;  // its first content counts
  KeptFile kept = {HeapDup(s.Heap, path, MAX_PATH), nullptr, 0};
  if (!kept.Path) return 0;
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return 0;
  } else {
    LARGE_INTEGER size;
    DWORD got = 0;
    int read = GetFileSizeEx(f, &size) && size.QuadPart < 0x1000000 &&
               (kept.Bytes = (BYTE*)HeapAlloc(s.Heap, 0, (SIZE_T)size.QuadPart + 1)) &&
               ReadFile(f, kept.Bytes, (DWORD)size.QuadPart, &got, nullptr) && got == (DWORD)size.QuadPart;
    CloseHandle(f);
    if (!read) return 0;
    kept.Size = got;
  }
  // The array grows by one record for each new file; on failure the path copy stays in the heap
  // until the snapshot is discarded.
  void* grown = s.Files ? HeapReAlloc(s.Heap, 0, s.Files, sizeof(KeptFile) * (s.FileCount + 1))
                        : HeapAlloc(s.Heap, 0, sizeof(KeptFile));
  if (!grown) return 0;
  s.Files = (KeptFile*)grown;
  s.Files[s.FileCount++] = kept;
  return 1;
}

// The kept bytes go to a new file beside the file, which then takes its
// place: a write that fails (a full disk) leaves the current file whole.
static int PutBackFile(const KeptFile& k) {
  wchar_t folder[MAX_PATH], temp[MAX_PATH];
  // The folder is the path up to its last backslash; a path without one is not put back.
  lstrcpynW(folder, k.Path, MAX_PATH);
  wchar_t* name = wcsrchr(folder, L'\\');
  if (!name) return 0;
  *name = 0;
  // With a unique value of 0, GetTempFileNameW creates the empty file, which is why it is opened
  // with TRUNCATE_EXISTING.
  if (!GetTempFileNameW(folder, L"vn", 0, temp)) return 0;
  HANDLE f = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD put = 0;
  int ok = f != INVALID_HANDLE_VALUE && g_DialogSeams.WriteFileFn(f, k.Bytes, k.Size, &put, nullptr) &&
           put == k.Size && FlushFileBuffers(f);
  // A failed close also counts as a failed write.
  if (f != INVALID_HANDLE_VALUE) ok = CloseHandle(f) && ok;
  // The temporary file replaces the target only when every step succeeded; otherwise it is deleted
  // and the target is untouched.
  ok = ok && MoveFileExW(temp, k.Path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(temp);
  return ok;
}

// Files run in the order they were kept, and their results are ignored. A file that had no bytes
// did not exist when first kept, so whatever the sheet created there is deleted.
static void PutBackFiles(const OptionsSnapshot& s) {
  for (int i = 0; i < s.FileCount; i++) {
    const KeptFile& k = s.Files[i];
    if (!k.Bytes) DeleteFileW(k.Path);
    else PutBackFile(k);
  }
}

// Files go back first, then the designs, the pages, the settings, the caption and the skin. The
// fonts are rebuilt last, and then the snapshot is discarded.
static void RestoreSnapshot() {
  OptionsSnapshot& s = s_snapshot;
  if (!s.Heap) return;
  PutBackFiles(s);
  for (int m = 0; m < 2; m++) {
    ViewModeDesign& live = g_App.Design.ViewMode[m];
    // The live font handles survive the record copy, so only the saved font settings come back;
    // RecreateFont rebuilds the fonts from them below.
    HFONT fonts[FONT_COUNT];
    for (int f = 0; f < FONT_COUNT; f++) fonts[f] = live.Fonts[f].Font;
    live = s.ViewModeDesigns[m];
    for (int f = 0; f < FONT_COUNT; f++) live.Fonts[f].Font = fonts[f];
  }
  g_App.Design.Window = *s.WindowColors;
  g_App.Design.PageDefault = s.Pages[0].Design;
  // Only what the sheet edits goes back: the button counts and tables of the
  // pages are the live ones, and pages added meanwhile have no saved record.
  ItemStore& store = g_App.Store;
  int pages = store.PageCount < s.PageCount ? store.PageCount : s.PageCount;
  for (int i = 0; i < pages; i++) {
    PageInfo& live = store.Pages[i];
    PageInfo& saved = s.Pages[i + 1];
    // The saved name moves to the live page and is nulled in the snapshot, so DiscardSnapshot does
    // not free it.
    StoreFree(live.Name);
    live.Name = saved.Name;
    saved.Name = nullptr;
    live.Flag = saved.Flag;
    live.Design = saved.Design;
  }
  SettingsState& st = g_App.Settings;
  st.DispOption = s.DispOption;
  st.Alpha = s.Alpha;
  st.SubMenu.IconSize = s.SubMenuIconSize;
  MarkSettingsChanged();
  // The caption is replaced only when it differs; if the copy fails, the current caption stays.
  if (!st.Caption || wcscmp(st.Caption, s.Caption) != 0) {
    wchar_t* caption = StoreDupString(s.Caption);
    if (caption) {
      StoreFree(st.Caption);
      st.Caption = caption;
    }
  }
  // The skin is reloaded only when its name differs, ignoring case.
  if (_wcsicmp(s.SkinName, g_App.SkinName) != 0) {
    lstrcpynW(g_App.SkinName, s.SkinName, 260);
    LoadSkin(0);
  }
  SyncViewModeDesign(-1);
  for (int i = 0; i < FONT_COUNT; i++) RecreateFont(i, 0);
  DiscardSnapshot();
}

// op 0 discards any earlier snapshot before taking a new one; values other than 0, 1 and 2 do
// nothing.
void SnapshotOptions(int op) {
  if (op == 0) {
    DiscardSnapshot();
    TakeSnapshot();
  } else if (op == 1) {
    RestoreSnapshot();
  } else if (op == 2) {
    DiscardSnapshot();
  }
}

// --- page protocol ----------------------------------------------------------------------------

int HandlePageNotify(HWND page, const NMHDR* header, int index, void (*apply)(HWND page)) {
  HWND sheet = GetParent(page);
  switch (header->code) {
    case PSN_APPLY:
      // Without an apply function PSN_APPLY is not handled here, so the page can answer it itself.
      if (!apply) return 0;
      apply(page);
      SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
      return 1;
    case PSN_HELP:
      ShowHelpTopic(GetOptionsHelpTopic(index));
      return 1;
    case PSN_KILLACTIVE:
    case PSN_RESET: {
      // The index comes from the sheet's current page rather than from index, so s_lastPage is the
      // page on screen when the sheet closes or moves on.
      HWND current = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      int at = (int)SendMessageW(sheet, PSM_HWNDTOINDEX, (WPARAM)current, 0);
      if (at >= 0 && at < kOptionsPageCount) s_lastPage = at;
      // FALSE lets the page lose activation and the sheet close.
      SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
      return 1;
    }
  }
  return 0;
}

// PSM_CANCELTOCLOSE turns Cancel into Close once a page has applied.
void BeginPageApply(HWND page) { PostMessageW(GetParent(page), PSM_CANCELTOCLOSE, 0, 0); }

// --- the sheet window ---------------------------------------------------------------------------

static void ShowLauncherBeside(HWND sheet) {
  RECT r, l = {};
  GetWindowRect(sheet, &r);
  if (g_App.MainWnd) GetWindowRect(g_App.MainWnd, &l);
  int y = r.top + ((r.bottom - r.top) - (l.bottom - l.top)) / 2;
  ShowLauncher(0x304, r.right + 10, y, 0xFFFF, 0);
}

static LRESULT CALLBACK OptionsSheetSubclassProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SHOWWINDOW:
      // The sheet is centred on its nearest monitor only when it goes from hidden to shown, so a
      // later posted WM_SHOWWINDOW does not move it.
      if (wParam && !IsWindowVisible(sheet)) {
        MONITORINFO mi = {sizeof mi};
        RECT r;
        GetWindowRect(sheet, &r);
        if (GetMonitorInfoW(MonitorFromWindow(sheet, MONITOR_DEFAULTTONEAREST), &mi)) {
          int w = r.right - r.left, h = r.bottom - r.top;
          SetWindowPos(sheet, nullptr, mi.rcMonitor.left + (mi.rcMonitor.right - mi.rcMonitor.left - w) / 2,
                       mi.rcMonitor.top + (mi.rcMonitor.bottom - mi.rcMonitor.top - h) / 2, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
      }
      // A design page asks again once the sheet is up (posted, sheet visible).
      if (wParam && s_previewState == 1) {
        s_previewState = 2;
        ShowLauncherBeside(sheet);
        BringToForeground(sheet, 0);
      }
      break;
    case WM_MOVE:
      // While the preview is shown, the launcher follows each move of the sheet.
      if (s_previewState == 2) ShowLauncherBeside(sheet);
      break;
    case WM_HELP: {
      // F1 is forwarded as PSN_HELP to the current page, so it opens the same topic as the Help
      // button through HandlePageNotify.
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      if (page) {
        PSHNOTIFY n = {};
        n.hdr.hwndFrom = sheet;
        n.hdr.code = PSN_HELP;
        SendMessageW(page, WM_NOTIFY, 0, (LPARAM)&n);
      }
      return TRUE;
    }
    case WM_DPICHANGED: {
      // The colour controls sit on Design 1.
      HWND page = (HWND)SendMessageW(sheet, PSM_INDEXTOHWND, OPT_PAGE_DESIGN1, 0);
      if (page) PostMessageW(page, WMA_DPIREFRESH, wParam, lParam);
      break;
    }
    case WM_NCDESTROY: {
      // The original procedure is restored before chaining, and s_sheetProc is cleared for the
      // next opening.
      WNDPROC old = s_sheetProc;
      SetWindowLongPtrW(sheet, GWLP_WNDPROC, (LONG_PTR)old);
      s_sheetProc = nullptr;
      return CallWindowProcW(old, sheet, message, wParam, lParam);
    }
  }
  return CallWindowProcW(s_sheetProc, sheet, message, wParam, lParam);
}

static int CALLBACK OptionsSheetCallback(HWND sheet, UINT message, LPARAM) {
  // At initialization the sheet is registered as an open dialog, hook suspension is updated and
  // the subclass is installed.
  if (message == PSCB_INITIALIZED) {
    s_sheet = sheet;
    TrackOpenDialog(sheet, WM_INITDIALOG);
    UpdateHookSuspend();
    s_sheetProc = (WNDPROC)SetWindowLongPtrW(sheet, GWLP_WNDPROC, (LONG_PTR)OptionsSheetSubclassProc);
  }
  return 0;
}

// noWarning wins over everything. Mask 0 gives IDS_NO_SHOW_TRIGGER. Restraint bit 0x10, or a
// restraint covering every mask bit (mask 0x3, restraint 0x7), gives IDS_NEVER_SHOWN_RESTRICTED.
int GetShowTriggerWarning(UINT mask, UINT restraint, int noWarning) {
  if (noWarning) return 0;
  if (!mask) return IDS_NO_SHOW_TRIGGER;
  if ((restraint & 0x10) || (mask & restraint) == mask) return IDS_NEVER_SHOWN_RESTRICTED;
  return 0;
}

static void WarnWithoutShowTrigger() {
  const SettingsState& st = g_App.Settings;
  int id = GetShowTriggerWarning(CheckShowTriggers(&g_App.Store.Refs), st.Restraint,
                                 (st.DispOption & 0x80) || st.StandbyPosition);
  if (!id) return;
  wchar_t first[512], hint[512], text[1024];
  LoadStoreString(id, first, 512);
  LoadStoreString(IDS_FORCE_SHOW_HINT, hint, 512);
  swprintf(text, 1024, L"%ls%ls", first, hint);
  HWND owner = GetTopOpenDialog();
  // The owner is the top open dialog, otherwise the visible launcher window, otherwise none.
  if (!owner && g_App.MainWnd && IsWindowVisible(g_App.MainWnd)) owner = g_App.MainWnd;
  // The auto-hide bit is cleared while the box is up. Because keep holds only that bit, the OR
  // afterwards restores its earlier value exactly.
  UINT keep = g_App.UiStateFlags & UIS_AUTOHIDE_ALLOWED;
  g_App.UiStateFlags &= ~UIS_AUTOHIDE_ALLOWED;
  g_DialogSeams.MessageBoxFn(owner, id, text, L"Vantrel", MB_ICONWARNING);
  g_App.UiStateFlags |= keep;
}

static void RestartMouseHook(UINT option1AtOpen) {
  // A restart happens only when the hooks are on and bit 0x100000 of Option1 changed since the
  // sheet opened.
  if (!(g_App.RunState & RS_HOOKS_ON) || ((g_App.Settings.Option1 ^ option1AtOpen) & 0x100000) == 0) return;
  if (SetMouseHook(0)) {
    InterlockedAnd(&g_App.RunState, ~RS_HOOKS_ON);
    if (SetMouseHook(1)) InterlockedOr(&g_App.RunState, RS_HOOKS_ON);
  }
  // If the hooks end up off, the launcher's main window is closed.
  if (!(g_App.RunState & RS_HOOKS_ON) && g_App.MainWnd) PostMessageW(g_App.MainWnd, WM_CLOSE, 0, 0);
}

static void SendGestureSettings() {
  // Nothing is sent while the outlet is not bound.
  if (!g_StoreOutlets._VnSetDllData) return;
  References& r = g_App.Store.Refs;
  g_StoreOutlets._VnSetDllData(1, r.MousePlaceMask, r.Circle);
  g_StoreOutlets._VnSetDllData(3, &g_App.Settings.Option1, g_App.Settings.EdgeMargins);
}

static DLGPROC PageProcOf(int index) {
  switch (index) {
    case OPT_PAGE_CLICKS: return ClicksPageProc;
    case OPT_PAGE_EDGES: return EdgesPageProc;
    case OPT_PAGE_CIRCLES: return CirclesPageProc;
    case OPT_PAGE_KEYBOARD: return KeyboardPageProc;
    case OPT_PAGE_MOUSE: return MousePageProc;
    case OPT_PAGE_EVENTS: return EventsPageProc;
    case OPT_PAGE_PLUGINS: return PluginsPageProc;
    case OPT_PAGE_DISABLING: return DisablePageProc;
    case OPT_PAGE_FOLDERS: return FolderPageProc;
    case OPT_PAGE_MENUS: return MenuPageProc;
    case OPT_PAGE_DISPLAY: return DisplayPageProc;
    case OPT_PAGE_SKINS: return SkinsPageProc;
    case OPT_PAGE_DESIGN1: return Design1PageProc;
    case OPT_PAGE_DESIGN2: return Design2PageProc;
    case OPT_PAGE_PAGES: return PagesPageProc;
    case OPT_PAGE_OTHER: return OtherPageProc;
  }
  return nullptr;
}

// Values are scaled up only above 96 DPI: 8 at 144 DPI gives 12, while at 96 or below they stay as
// they are.
static int ScaleAbove96(int v, int dpi) { return dpi > 96 ? MulDiv(v, dpi, 96) : v; }

int ShowOptionsDialog(int startPage) {
  // Returns -1 when the common controls or any page fail; the pages made so far are destroyed
  // first.
  if (!EnsureCommonControls()) return -1;
  PROPSHEETPAGEW pages[kOptionsPageCount];
  HPROPSHEETPAGE handles[kOptionsPageCount];
  int made = 0;
  for (int i = 0; i < kOptionsPageCount; i++) {
    PROPSHEETPAGEW& p = pages[i];
    p = PROPSHEETPAGEW{};
    p.dwSize = sizeof p;
    p.dwFlags = PSP_HASHELP;
    // The template and module of page i are found from IDD_PAGE_FIRST + i, so the resource order
    // must follow the page indexes.
    p.hInstance = GetDialogModule(IDD_PAGE_FIRST + i);
    p.pszTemplate = MAKEINTRESOURCEW(IDD_PAGE_FIRST + i);
    p.pfnDlgProc = PageProcOf(i);
    p.lParam = i;
    handles[i] = CreatePropertySheetPageW(&p);
    if (!handles[i]) break;
    made++;
  }
  if (made < kOptionsPageCount) {
    for (int i = 0; i < made; i++) DestroyPropertySheetPage(handles[i]);
    return -1;
  }

  wchar_t format[256], caption[300];
  LoadStoreString(IDS_OPTIONS_CAPTION, format, 256);
  // Only a format whose conversion is 'd' gets a number; any other format is copied and never
  // passed to swprintf as a format.
  if (GetFormatConversion(format) == 'd') swprintf(caption, 300, format, (int)(g_App.Settings.Status & STATUS_VIEWMODE2) + 1);
  else lstrcpynW(caption, format, 300);

  if (startPage < 0 || startPage >= kOptionsPageCount) startPage = s_lastPage;
  PROPSHEETHEADERW h = {};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_USECALLBACK | PSH_NOCONTEXTHELP;
  h.hwndParent = GetDialogOwner();
  h.hInstance = g_App.Instance;
  h.pszCaption = caption;
  h.nPages = kOptionsPageCount;
  h.nStartPage = (UINT)startPage;
  h.phpage = handles;
  h.pfnCallback = OptionsSheetCallback;

  // Opening on a page from Skins to Pages starts the preview beside the sheet at its first show.
  s_previewState = startPage >= OPT_PAGE_SKINS && startPage <= OPT_PAGE_PAGES ? 1 : 0;
  // The launcher's top-left corner plus its skin shadow, scaled to its DPI; after a preview the
  // launcher is put back there.
  POINT corner = {};
  HWND main = g_App.MainWnd;
  if (main) {
    RECT r;
    GetWindowRect(main, &r);
    int dpi = GetWindowDpi(main, nullptr);
    corner.x = r.left + ScaleAbove96(g_App.Skin.MainShadow.left, dpi);
    corner.y = r.top + ScaleAbove96(g_App.Skin.MainShadow.top, dpi);
  }
  // The visibility, status, icon sizes and Option1 are captured before the sheet so the results
  // can be compared with them afterwards.
  int wasVisible = main && IsWindowVisible(main);
  UINT status = g_App.Settings.Status;
  int iconSizes[2] = {g_App.Design.ViewMode[0].IconSizeGet, g_App.Design.ViewMode[1].IconSizeGet};
  // The snapshot is taken before the live-change bits are cleared, and pages fill both while the
  // sheet runs.
  SnapshotOptions(0);
  s_liveChanges = 0;
  UINT option1 = g_App.Settings.Option1;

  INT_PTR result = PropertySheetW(&h);

  // The sheet is unregistered, and the IME of the launcher is closed only when no other dialog is
  // still open.
  if (s_sheet) TrackOpenDialog(s_sheet, WM_DESTROY);
  s_sheet = nullptr;
  UpdateHookSuspend();
  if (!GetTopOpenDialog() && main) {
    if (HIMC imc = ImmGetContext(main)) {
      if (ImmGetOpenStatus(imc)) ImmSetOpenStatus(imc, FALSE);
      ImmReleaseContext(main, imc);
    }
  }

  const SettingsState& st = g_App.Settings;
  // A positive result means OK or Apply. The snapshot is dropped before the settings are written,
  // so nothing can restore over them.
  if (result > 0) {
    SyncViewModeDesign(-1);
    SnapshotOptions(2);
    WriteSettings(nullptr, 0);
    RestartMouseHook(option1);
    SendGestureSettings();
    WarnWithoutShowTrigger();
  } else if (s_liveChanges & 0x1F) {
    SnapshotOptions(1);
    ApplyDesign();
    if (g_MenuEntries.RelayoutSearchWindow) g_MenuEntries.RelayoutSearchWindow();
  } else {
    SnapshotOptions(2);
  }

  // A standby position wins; otherwise, after a preview, the launcher goes back to the saved
  // corner.
  if (st.StandbyPosition) {
    MoveToStandbyPosition(1);
  } else if (s_previewState == 2) {
    PlaceLauncherWindow(4, corner, 1);
    MarkSettingsChanged();
  }
  // The launcher is shown again if it was visible before the sheet opened, or if it has a standby
  // position.
  if (main && (wasVisible || st.StandbyPosition)) {
    if (!IsWindowVisible(main)) {
      ShowLauncher(0x300, 0, 0, 0xFFFF, 0);
      // An alpha-channel skin lays the search window out with the launcher.
      if (g_App.Skin.TransparencyMode != 2 && g_MenuEntries.RelayoutSearchWindow) g_MenuEntries.RelayoutSearchWindow();
      // The search window is back with its text ready to be typed over.
      if ((g_App.Settings.Status & STATUS_SEARCH) && g_MenuEntries.ToggleSearchWindow) g_MenuEntries.ToggleSearchWindow(1, 1);
      // The pin is restored if the launcher was pinned when the sheet opened and is not pinned
      // now.
      if ((status & STATUS_PINNED) && !(g_App.Settings.Status & STATUS_PINNED)) {
        g_App.Settings.Status |= STATUS_PINNED;
        MarkSettingsChanged();
        UpdateTopmost(0);
        SetSystemButtonState(SLOT_PINBUTTON, GetPinButtonState());
      }
    }
    g_App.Ticker.AutoHide.HideArmed = 1;
    // The countdown runs in tenths of HideDelay: a delay of 1500 gives 15.
    g_App.Ticker.AutoHide.HideCountdown = st.HideDelay / 100;
    if (g_App.Tray.ToolTip) SendMessageW(g_App.Tray.ToolTip, TTM_ACTIVATE, TRUE, 0);
  } else if (main) {
    HideLauncher(1, 0, 0);
  }
  s_previewState = 0;
  // Icons are reloaded only when the icon size of either view mode changed.
  if (main && (g_App.Design.ViewMode[0].IconSizeGet != iconSizes[0] || g_App.Design.ViewMode[1].IconSizeGet != iconSizes[1]))
    PostMessageW(main, WMA_UPDATEICONS, 0, 0);
  return (int)result;
}
