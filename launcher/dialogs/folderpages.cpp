/*
 * Two property-sheet pages of the options dialog read and write the shared settings in
 * g_App.Settings. The Folders page packs its two radio groups into FolderDefault bits through
 * MakeFolderDefault and SplitFolderDefault, and keeps an optional file-manager path and parameter
 * behind the kUseFiler bit of Option1. The Menus page is table-driven: kMenuNumbers ties each
 * numeric edit and its spin control to a range and a settings field, and kMenuChecks ties each
 * check box to one bit of a settings word. Each page fills its controls on WM_INITDIALOG and flags
 * the sheet changed on edits. It writes back when HandlePageNotify calls its Apply function, but
 * icon size, large icons and the menu font take effect at once.
 */
#include "dialogs/folderpages.h"

#include <commctrl.h>
#include <prsht.h>
#include <shlwapi.h>
#include <wchar.h>

#include "core/menucmd.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/fontchooser.h"
#include "dialogs/options.h"
#include "render/design.h"
#include "state.h"
#include "store/items.h"
#include "store/settings.h"

// Control ids of both pages. Each radio group's three buttons have consecutive ids, so adding a
// row index to the group's first id gives the button for that row.
enum {
  IDC_BROWSE = 1056,
  IDC_OPEN_FIRST = 1211,  // 1211-1213
  IDC_DROP_FIRST = 1214,  // 1214-1216
  IDC_USE_FILER = 1217,
  IDC_FILER_PATH = 1218,
  IDC_FILER_PARAM_LABEL = 1219,
  IDC_FILER_PARAM = 1220,

  IDC_MENU_EDIT_FIRST = 1221,  // 1221-1229, 1231, 1236
  // The spin of the i-th row of kMenuNumbers has id IDC_MENU_SPIN_FIRST + i, so reordering that
  // table pairs edits with other spins.
  IDC_MENU_SPIN_FIRST = 1021,  // 1021-1031 in the order of the edits
  IDC_SCROLL_ON_HOVER = 1230,
  IDC_MENU_FONT = 1232,
  IDC_LARGE_ICONS = 1233,
  IDC_MENU_TIPS = 1234,
  IDC_ICONS_IN_BACKGROUND = 1235,
  IDC_KEYS_UNDER_CURSOR = 1237,
  IDC_ICON_SIZE = 1231,
};

// Bits of FolderDefault: at most one open-mode bit (none for the plain open row) and one drop bit
// (none for the system default row).
const UINT kFolderExplorer = 0x40000, kFolderMenu = 0x80000;
const UINT kDropCopy = 0x1, kDropMove = 0x2;
const UINT kUseFiler = 0x400000;
// Longest text the filer edits accept; buffers read from them hold one more char for the
// terminator.
const int kFilerChars = 259;

// Example: open 2 and drop 1 give kFolderMenu | kDropMove = 0x80002, while open 0 and drop 2 give
// 0.
UINT MakeFolderDefault(int open, int drop) {
  UINT v = open == 1 ? kFolderExplorer : open == 2 ? kFolderMenu : 0;
  return v | (drop == 0 ? kDropCopy : drop == 1 ? kDropMove : 0);
}

// Reverses MakeFolderDefault, so 0x80002 gives open 2 and drop 1. When both bits of a pair are
// set, Explorer and copy win because they are tested first.
void SplitFolderDefault(UINT folderDefault, int* open, int* drop) {
  *open = (folderDefault & kFolderExplorer) ? 1 : (folderDefault & kFolderMenu) ? 2 : 0;
  *drop = (folderDefault & kDropCopy) ? 0 : (folderDefault & kDropMove) ? 1 : 2;
}

// Returns the index of the first checked button among count consecutive ids, or 0 when none is
// checked, so an empty group reads as its first row.
static int CheckedRow(HWND page, int first, int count) {
  for (int i = 0; i < count; i++)
    if (IsDlgButtonChecked(page, first + i) == BST_CHECKED) return i;
  return 0;
}

// --- Folders ----------------------------------------------------------------------------------

static void EnableFiler(HWND page, int focus) {
  // The path, browse button and parameter controls follow the check box. With focus set, turning
  // the box on also moves the focus to the path and selects its text, which the page's startup
  // call skips.
  BOOL on = IsDlgButtonChecked(page, IDC_USE_FILER) == BST_CHECKED;
  const int ids[4] = {IDC_FILER_PATH, IDC_BROWSE, IDC_FILER_PARAM_LABEL, IDC_FILER_PARAM};
  for (int id : ids) EnableWindow(GetDlgItem(page, id), on);
  if (on && focus) {
    SetFocus(GetDlgItem(page, IDC_FILER_PATH));
    SendDlgItemMessageW(page, IDC_FILER_PATH, EM_SETSEL, 0, -1);
  }
}

// Shows the stored settings: FolderDefault is split into radio rows, text limits are set before
// the texts, null filer strings show as empty, and the filer controls are enabled to match the
// check box.
static void InitFolderPage(HWND page) {
  const SettingsState& st = g_App.Settings;
  int open, drop;
  SplitFolderDefault(st.FolderDefault, &open, &drop);
  CheckRadioButton(page, IDC_OPEN_FIRST, IDC_OPEN_FIRST + 2, IDC_OPEN_FIRST + open);
  CheckRadioButton(page, IDC_DROP_FIRST, IDC_DROP_FIRST + 2, IDC_DROP_FIRST + drop);
  SendDlgItemMessageW(page, IDC_FILER_PATH, EM_LIMITTEXT, kFilerChars, 0);
  SendDlgItemMessageW(page, IDC_FILER_PARAM, EM_LIMITTEXT, kFilerChars, 0);
  SetDlgItemTextW(page, IDC_FILER_PATH, st.FilerPath ? st.FilerPath : L"");
  SetDlgItemTextW(page, IDC_FILER_PARAM, st.FilerParam ? st.FilerParam : L"");
  CheckDlgButton(page, IDC_USE_FILER, (st.Option1 & kUseFiler) ? BST_CHECKED : BST_UNCHECKED);
  EnableFiler(page, 0);
}

static void ApplyFolderPage(HWND page) {
  BeginPageApply(page);
  SettingsState& st = g_App.Settings;
  // CheckedRow maps each group's checked button back to the row number MakeFolderDefault expects.
  st.FolderDefault = MakeFolderDefault(CheckedRow(page, IDC_OPEN_FIRST, 3), CheckedRow(page, IDC_DROP_FIRST, 3));
  MarkOptionsDirty();
  wchar_t path[kFilerChars + 1] = L"", param[kFilerChars + 1] = L"";
  GetDlgItemTextW(page, IDC_FILER_PATH, path, kFilerChars + 1);
  GetDlgItemTextW(page, IDC_FILER_PARAM, param, kFilerChars + 1);
  // Quotes around a path with spaces are removed before the path is stored.
  PathUnquoteSpacesW(path);
  // The filer is kept only when it is checked and has a path. Otherwise both strings are freed and
  // the bit is cleared, so a checked box with an empty path reads back unchecked next time.
  if (IsDlgButtonChecked(page, IDC_USE_FILER) == BST_CHECKED && path[0]) {
    ReplaceSettingText(&st.FilerPath, path);
    ReplaceSettingText(&st.FilerParam, param);
    st.Option1 |= kUseFiler;
  } else {
    ReplaceSettingText(&st.FilerPath, nullptr);
    ReplaceSettingText(&st.FilerParam, nullptr);
    st.Option1 &= ~kUseFiler;
  }
  MarkOptionsDirty();
}

static void BrowseFiler(HWND page) {
  // The edit's text is made an absolute path and copied into a buffer larger than the edit allows,
  // for the file dialog to work in.
  wchar_t path[1024] = L"";
  if (wchar_t* text = GetEditTextAlloc(page, IDC_FILER_PATH, EDIT_TEXT_ABSOLUTE_PATH)) {
    lstrcpynW(path, text, 1024);
    HeapFree(GetProcessHeap(), 0, text);
  }
  PathUnquoteSpacesW(path);
  static const int kinds[2] = {FK_PROGRAMS, FK_ALL};
  if (!BrowseForFile(page, path, 2, kinds, 1, 0, 1)) return;
  // The path is cut to the edit's limit before it is shown, so the chosen path never exceeds what
  // ApplyFolderPage reads back.
  path[kFilerChars] = 0;
  SetDlgItemTextW(page, IDC_FILER_PATH, path);
  PropSheet_Changed(GetParent(page), page);
}

INT_PTR CALLBACK FolderPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitFolderPage(page);
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDC_USE_FILER && code == BN_CLICKED) {
        EnableFiler(page, 1);
        PropSheet_Changed(GetParent(page), page);
      } else if (id == IDC_BROWSE && code == BN_CLICKED) {
        BrowseFiler(page);
      } else if (id >= IDC_OPEN_FIRST && id < IDC_OPEN_FIRST + 6 && code == BN_CLICKED) {
        PropSheet_Changed(GetParent(page), page);
      } else if ((id == IDC_FILER_PATH || id == IDC_FILER_PARAM) && code == EN_CHANGE) {
        PropSheet_Changed(GetParent(page), page);
      }
      // Returning FALSE lets default dialog handling run for every command.
      return FALSE;
    }
    case WM_NOTIFY:
      return HandlePageNotify(page, (const NMHDR*)lParam, OPT_PAGE_FOLDERS, ApplyFolderPage) ? TRUE : FALSE;
  }
  return FALSE;
}

// --- Menus ------------------------------------------------------------------------------------

struct MenuNumber {
  // Edit control id, the inclusive range its value is clamped to, and an accessor returning a
  // pointer to the settings field it edits.
  int Edit;
  int Min, Max;
  int* (*Value)();
};

static SettingsState& St() { return g_App.Settings; }

// Row order gives each edit its spin id. It must also keep kIconSizeRow pointing at the
// IDC_ICON_SIZE row, which is index 9.
static const MenuNumber kMenuNumbers[] = {
    {1221, 0, 10000, [] { return &St().SubMenu.CountLimit; }},
    {1222, 0, 1000, [] { return &St().SubMenu.ItemWidth; }},
    {1223, 0, 100, [] { return &St().SubMenu.Rows; }},
    {1224, 1, 100, [] { return &St().SubMenu.Columns; }},
    {1225, 0, 10000, [] { return &St().AutoMenuDelay; }},
    {1226, 0, 10000, [] { return &St().DragMenuDelay; }},
    {1227, 0, 10000, [] { return &St().SubMenu.ScrollWait; }},
    {1228, 10, 10000, [] { return &St().SubMenu.ScrollInterval; }},
    {1229, 1, 100, [] { return &St().SubMenu.ScrollLines; }},
    {IDC_ICON_SIZE, 16, 256, [] { return &St().SubMenu.IconSize; }},
    {1236, 0, 10000, [] { return &St().SubMenu.KeySelTimeout; }},
};
const int kMenuNumberCount = sizeof kMenuNumbers / sizeof kMenuNumbers[0];
// Index of the IDC_ICON_SIZE row in kMenuNumbers; this is the only number previewed while it is
// typed.
const int kIconSizeRow = 9;

static int* MenuValue(int i) { return kMenuNumbers[i].Value(); }

// Ties a check box to one bit of a UINT member of SettingsState, which is read and written through
// a pointer to member.
struct MenuCheck {
  int Id;
  UINT SettingsState::*Word;
  UINT Bit;
};
static const MenuCheck kMenuChecks[] = {
    {IDC_SCROLL_ON_HOVER, &SettingsState::Option1, 0x1000000},
    {IDC_ICONS_IN_BACKGROUND, &SettingsState::Option1, 0x800000},
    {IDC_KEYS_UNDER_CURSOR, &SettingsState::Option1, 0x2000000},
    {IDC_LARGE_ICONS, &SettingsState::DispOption, 0x200},
    {IDC_MENU_TIPS, &SettingsState::DispOption, 0x400},
};

// Maps an edit id to its table row, or to -1 for any other id.
static int MenuRowOfEdit(int id) {
  for (int i = 0; i < kMenuNumberCount; i++)
    if (kMenuNumbers[i].Edit == id) return i;
  return -1;
}

// Asks the search window to lay itself out again when a handler is set, so changes to icon size,
// large icons and font show at once.
static void RefreshSearch() {
  if (g_MenuEntries.RelayoutSearchWindow) g_MenuEntries.RelayoutSearchWindow();
}

// The page is marked opened once its controls hold the settings; edit
// notifications before that come from filling them.
static bool MenuPageOpened(HWND page) { return GetWindowLongPtrW(page, DWLP_USER) != 0; }

// Each edit gets its spin's range and shows the stored value as a signed number. The opened mark
// is written only after every control is filled.
static void InitMenuPage(HWND page) {
  for (int i = 0; i < kMenuNumberCount; i++) {
    const MenuNumber& n = kMenuNumbers[i];
    SetEditRange(page, n.Edit, IDC_MENU_SPIN_FIRST + i, n.Max, n.Min);
    SetDlgItemInt(page, n.Edit, (UINT)*MenuValue(i), TRUE);
  }
  const SettingsState& st = g_App.Settings;
  for (const MenuCheck& c : kMenuChecks) CheckDlgButton(page, c.Id, (st.*c.Word & c.Bit) ? BST_CHECKED : BST_UNCHECKED);
  SetLiveChange(0x01);
  SetWindowLongPtrW(page, DWLP_USER, 1);
}

static void ApplyMenuPage(HWND page) {
  BeginPageApply(page);
  // All values are clamped and read before any is written, so the settings change together.
  int values[kMenuNumberCount];
  for (int i = 0; i < kMenuNumberCount; i++)
    values[i] = ClampEditValue(page, kMenuNumbers[i].Edit, kMenuNumbers[i].Min, kMenuNumbers[i].Max);
  for (int i = 0; i < kMenuNumberCount; i++) *MenuValue(i) = values[i];
  MarkOptionsDirty();
  SettingsState& st = g_App.Settings;
  for (const MenuCheck& c : kMenuChecks) {
    if (IsDlgButtonChecked(page, c.Id) == BST_CHECKED) st.*c.Word |= c.Bit;
    else st.*c.Word &= ~c.Bit;
  }
  MarkOptionsDirty();
}

// EN_CHANGE flags the sheet changed, and it previews the icon size only while the typed text is a
// number inside its range. EN_KILLFOCUS previews ClampEditValue's result instead. For example,
// typing 300 into the icon size edit changes nothing until focus leaves; then the value clamped to
// 16..256 is taken.
static void OnMenuEdit(HWND page, int id, int code) {
  int row = MenuRowOfEdit(id);
  if (row < 0 || !MenuPageOpened(page)) return;
  const MenuNumber& n = kMenuNumbers[row];
  if (code == EN_KILLFOCUS) {
    int v = ClampEditValue(page, id, n.Min, n.Max);
    if (row == kIconSizeRow && v != g_App.Settings.SubMenu.IconSize) {
      g_App.Settings.SubMenu.IconSize = v;
      RefreshSearch();
    }
    return;
  }
  if (code != EN_CHANGE) return;
  PropSheet_Changed(GetParent(page), page);
  if (row != kIconSizeRow) return;
  BOOL ok = FALSE;
  int v = (int)GetDlgItemInt(page, id, &ok, TRUE);
  if (ok && v >= n.Min && v <= n.Max && v != g_App.Settings.SubMenu.IconSize) {
    g_App.Settings.SubMenu.IconSize = v;
    RefreshSearch();
  }
}

INT_PTR CALLBACK MenuPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // Cleared before init, so the page counts as not opened while its edits are filled.
      SetWindowLongPtrW(page, DWLP_USER, 0);
      InitMenuPage(page);
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      if (code == EN_CHANGE || code == EN_KILLFOCUS) {
        OnMenuEdit(page, id, code);
      } else if (code == BN_CLICKED && id == IDC_LARGE_ICONS) {
        // Large icons apply at once, ahead of ApplyMenuPage, so the search window can be laid out
        // again with them.
        if (IsDlgButtonChecked(page, id) == BST_CHECKED) g_App.Settings.DispOption |= 0x200;
        else g_App.Settings.DispOption &= ~0x200u;
        RefreshSearch();
        PropSheet_Changed(GetParent(page), page);
      } else if (code == BN_CLICKED && id == IDC_MENU_FONT) {
        // The font chooser writes the design font itself; the sheet is flagged changed only when a
        // font was chosen.
        if (ChooseDesignFont(page, FONT_SUBMENU)) {
          RefreshSearch();
          PropSheet_Changed(GetParent(page), page);
        }
      } else if (code == BN_CLICKED) {
        // Other check boxes only flag the sheet changed; ApplyMenuPage writes their bits.
        for (const MenuCheck& c : kMenuChecks)
          if (c.Id == id) PropSheet_Changed(GetParent(page), page);
      }
      return FALSE;
    }
    case WM_NOTIFY:
      return HandlePageNotify(page, (const NMHDR*)lParam, OPT_PAGE_MENUS, ApplyMenuPage) ? TRUE : FALSE;
  }
  return FALSE;
}
