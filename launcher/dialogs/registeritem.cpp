/*
 * Runs the add-item dialog that fills a new button template from one of three sources: a file or
 * folder path, a special folder, or a built-in command or plugin. The path can also come from
 * clicking another program's window. While picking, the dialog holds the mouse capture and hides
 * its controls, and the next click or capture loss ends the pick. A pick of a packaged application
 * also stores a name and icon file in the template; PickedApp records this, and any later browse
 * or edit of the target clears it. Commit turns the checked radio and its list selection into the
 * template's type, name and file.
 */
#include "dialogs/registeritem.h"

#include <shlobj.h>
#include <wchar.h>

#include "common/osversion.h"
#include "core/iteminfo.h"
#include "core/procwatch.h"
#include "core/shellhelp.h"
#include "core/ticker.h"
#include "core/winhelpers.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/itemoptions.h"
#include "plugins/host.h"
#include "state.h"

enum : int {
  IDD_REGISTER_ITEM = 152,
  IDC_FILE_RADIO = 1032,
  IDC_FOLDER_RADIO = 1033,
  IDC_ITEM_RADIO = 1034,
  IDC_TARGET = 1036,
  IDC_FOLDERS = 1037,
  IDC_ITEMS = 1038,
  IDC_BROWSE_FILES = 1039,
  IDC_BROWSE_FOLDERS = 1040,
  IDC_WINDOWS = 1041,
  IDC_CONVERT = 1043,
  IDC_PICK_HINT = 1396,
  IDS_CHOOSE_FOLDER = 336,
  IDS_POWER_OFF = 333,
  IDS_LOG_OFF = 334,
  IDS_SUSPEND = 335,
  kPickTimer = 1,
};
const UINT kAskConfirmation = 0x10000;
const int kTextChars = 1024;

// Each entry is the special-folder identifier for the matching row of the folder list; FillFolders
// adds the rows in this order and Commit indexes the table by the selected row.
const int kSpecialFolderCsidl[kSpecialFolderRows] = {
    0x00, 0x11, 0x12, 0x03, 0x0A, 0x05, 0x27, 0x0D, 0x0E, 0x06, 0x08, 0x22,
    0x09, 0x16, 0x17, 0x18, 0x28, 0x0B, 0x02, 0x07, 0x24, 0x25, 0x26, 0x3D};

// Returns the string ID for a command row, or 0 when the row is out of range or not offered on
// this OS. FillItems stops at the first 0. Example: row 12 below OS version 600 uses IDS_POWER_OFF
// instead of its usual name.
int CommandRowString(int row, int os) {
  if (row < 0 || row >= kCommandCount) return 0;
  int id = kCommandNameFirst + row;
  if (os < 500 && id >= kCommandNameFirst + 16) return 0;  // hibernate and after
  if (os < 600 && row == 12) return IDS_POWER_OFF;
  if (os < 600 && row == 15) return IDS_SUSPEND;
  if (os < 602 && row == 14) return IDS_LOG_OFF;
  return id;
}

// Controls hidden while a window is being picked.
static const int kPickHidden[] = {IDC_FILE_RADIO, IDC_TARGET, IDC_BROWSE_FILES, IDC_BROWSE_FOLDERS, IDC_WINDOWS,
                                  IDC_CONVERT, IDC_FOLDER_RADIO, IDC_FOLDERS, IDC_ITEM_RADIO, IDC_ITEMS, IDOK};

struct RegisterState {
  NewButtonTemplate* Template;
  // Set when a pick produced an app ID, meaning the template's Name and IconFile came from that
  // pick and Commit must keep them.
  int PickedApp;
  // PickCancelled makes EndPicking skip taking the window under the cursor.
  int Picking;
  int PickCancelled;
};
static RegisterState s_reg;

static void Enable(HWND d, int id, bool on) { EnableWindow(GetDlgItem(d, id), on ? TRUE : FALSE); }

static void FillFolders(HWND d) {
  HWND list = GetDlgItem(d, IDC_FOLDERS);
  for (int r = 0; r < kSpecialFolderRows; r++) {
    wchar_t name[MAX_PATH] = L"";
    // A folder missing on this system leaves its name empty but still adds a row, so row indices
    // keep matching the table.
    OpenSpecialFolder((UINT)kSpecialFolderCsidl[r], 0, name, nullptr, nullptr);
    SendMessageW(list, CB_ADDSTRING, 0, (LPARAM)name);
  }
  SendMessageW(list, CB_SETCURSEL, 0, 0);
}

static void FillItems(HWND d) {
  HWND list = GetDlgItem(d, IDC_ITEMS);
  int os = GetOSVersion();
  for (int r = 0; r < kCommandCount; r++) {
    int id = CommandRowString(r, os);
    if (!id) break;
    wchar_t name[256] = L"";
    LoadStoreString(id, name, 256);
    int at = (int)SendMessageW(list, CB_ADDSTRING, 0, (LPARAM)name);
    // Commands are stored as -1 - r, so row 0 becomes -1 and row 5 becomes -6. Plugins below store
    // their list index, 0 or more, and Commit tells the two apart by sign.
    SendMessageW(list, CB_SETITEMDATA, (WPARAM)at, (LPARAM)-1 - r);
  }
  // The plugin list is read under its lock; only plugins with a description and a loaded module
  // are listed.
  LockPlugins();
  for (size_t i = 0; g_App.Plugins && i < g_App.Plugins->List.size(); i++) {
    const PluginRecord& p = *g_App.Plugins->List[i];
    if (!(p.Flags & PRF_DESCRIPTION) || !p.Module) continue;
    int at = (int)SendMessageW(list, CB_ADDSTRING, 0, (LPARAM)p.Description.c_str());
    SendMessageW(list, CB_SETITEMDATA, (WPARAM)at, (LPARAM)i);
  }
  UnlockPlugins();
  SendMessageW(list, CB_SETCURSEL, 0, 0);
}

static void ChooseGroup(HWND d, int radio) {
  // The three choices are not one dialog group: their lists lie between them.
  CheckRadioButton(d, IDC_FILE_RADIO, IDC_ITEM_RADIO, radio);
  bool file = radio == IDC_FILE_RADIO;
  for (int id : {IDC_TARGET, IDC_BROWSE_FILES, IDC_BROWSE_FOLDERS, IDC_CONVERT}) Enable(d, id, file);
  // The window picker needs OS version 500 or later.
  Enable(d, IDC_WINDOWS, file && GetOSVersion() >= 500);
  Enable(d, IDC_FOLDERS, radio == IDC_FOLDER_RADIO);
  Enable(d, IDC_ITEMS, radio == IDC_ITEM_RADIO);
  int focus = file ? IDC_TARGET : radio == IDC_FOLDER_RADIO ? IDC_FOLDERS : IDC_ITEMS;
  SetFocus(GetDlgItem(d, focus));
  // For the file choice, OK needs a non-empty target; the other two choices always have a
  // selection.
  Enable(d, IDOK, !file || GetWindowTextLengthW(GetDlgItem(d, IDC_TARGET)) > 0);
}

static void SetTarget(HWND d, const wchar_t* text) { SetDlgItemTextW(d, IDC_TARGET, text); }

static void BrowseFiles(HWND d) {
  wchar_t path[kTextChars] = L"";
  GetDlgItemTextW(d, IDC_TARGET, path, kTextChars);
  const int kinds[2] = {FK_PROGRAMS, FK_ALL};
  if (!BrowseForFile(d, path, 2, kinds, 2, 0, 1)) return;
  SetTarget(d, path);
  // A browsed path replaces any picked app, so its name and icon are dropped at Commit.
  s_reg.PickedApp = 0;
}

static void BrowseFolders(HWND d) {
  wchar_t title[256] = L"", path[MAX_PATH] = L"";
  LoadStoreString(IDS_CHOOSE_FOLDER, title, 256);
  BROWSEINFOW bi = {};
  bi.hwndOwner = d;
  bi.lpszTitle = title;
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_NEWDIALOGSTYLE;
  LPITEMIDLIST list = SHBrowseForFolderW(&bi);
  if (!list) return;
  if (SHGetPathFromIDListW(list, path)) {
    SetTarget(d, path);
    s_reg.PickedApp = 0;
  }
  FreePidl(list);
}

static void ShowPickControls(HWND d, bool picking) {
  for (int id : kPickHidden) ShowWindow(GetDlgItem(d, id), picking ? SW_HIDE : SW_SHOWNA);
  ShowWindow(GetDlgItem(d, IDC_PICK_HINT), picking ? SW_SHOWNA : SW_HIDE);
}

static void StartPicking(HWND d) {
  // The capture routes the next click anywhere on screen here as WM_LBUTTONDOWN. Topmost keeps the
  // hint visible over other windows.
  SetCapture(d);
  s_reg.Picking = 1;
  s_reg.PickCancelled = 0;
  wchar_t hint[256] = L"";
  LoadStoreString(IDC_PICK_HINT, hint, 256);
  SetDlgItemTextW(d, IDC_PICK_HINT, hint);
  ShowPickControls(d, true);
  SetWindowPos(d, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The window under the cursor gives its program; a window of this process
// leaves the target as it is.
static void TakePickedWindow(HWND d) {
  POINT pt;
  GetCursorPos(&pt);
  HWND w = WindowFromPoint(pt);
  if (!w) return;
  wchar_t exe[kExePathChars] = L"";
  // The process ID is taken from the window under the cursor. The loop then climbs parents until
  // it reaches a top-level window, whose GetParent returns its owner, to read the app ID and title
  // there.
  DWORD pid = GetWindowExePath(w, exe, 0);
  HWND parent;
  while ((parent = GetParent(w)) && parent != GetWindow(w, GW_OWNER)) w = parent;
  if (pid == GetCurrentProcessId()) return;
  wchar_t* aumid = nullptr;
  g_DialogSeams.AppUserModelIdFn(w, &aumid);
  ButtonInfo& t = s_reg.Template->Button;
  if (aumid) {
    SetTarget(d, aumid);
    // The app ID string is freed with HeapFree from the process heap.
    HeapFree(GetProcessHeap(), 0, aumid);
    wchar_t title[kTextChars] = L"";
    GetWindowTextW(w, title, kTextChars);
    StoreFree(t.Name);
    StoreFree(t.IconFile);
    t.Name = StoreDupString(title);
    // With an app ID, the target is that ID, the window title becomes the name and the executable
    // the icon file. Without one, only the executable path is used.
    t.IconFile = exe[0] ? StoreDupString(exe) : nullptr;
    s_reg.PickedApp = 1;
  } else if (exe[0]) {
    SetTarget(d, exe);
  }
}

static void EndPicking(HWND d) {
  if (!s_reg.Picking) return;
  s_reg.Picking = 0;
  // ReleaseCapture raises WM_CAPTURECHANGED, which calls back in here; the Picking flag, already
  // cleared, makes that second call return at once.
  if (GetCapture() == d) ReleaseCapture();
  ShowPickControls(d, false);
  SetWindowPos(d, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!s_reg.PickCancelled) TakePickedWindow(d);
  // After 100 ms the timer brings the dialog back to the foreground, once the clicked window has
  // taken activation.
  SetTimer(d, kPickTimer, 100, nullptr);
}

static wchar_t* ComboText(HWND d, int id, int row) {
  HWND list = GetDlgItem(d, id);
  int n = (int)SendMessageW(list, CB_GETLBTEXTLEN, (WPARAM)row, 0);
  // An empty row, such as a missing folder, gives a null name.
  if (n <= 0) return nullptr;
  wchar_t* text = (wchar_t*)StoreAlloc((n + 1) * sizeof(wchar_t));
  if (text) SendMessageW(list, CB_GETLBTEXT, (WPARAM)row, (LPARAM)text);
  return text;
}

static void Commit(HWND d) {
  ButtonInfo& t = s_reg.Template->Button;
  // Control starts at 4, and 2 is added when a plain file is to be converted. An app picked by its
  // ID becomes IT_PACKAGED instead.
  s_reg.Template->Control = 4;
  t.Type = 0;
  if (!s_reg.PickedApp) {
    StoreFree(t.Name);
    StoreFree(t.IconFile);
    // Without a pick, any name and icon file are cleared so the new button builds them from its
    // target.
    t.Name = t.IconFile = nullptr;
  }
  if (IsDlgButtonChecked(d, IDC_FILE_RADIO) == BST_CHECKED) {
    StoreFree(t.File);
    t.File = GetEditTextAlloc(d, IDC_TARGET, EDIT_TEXT_PLAIN);
    if (s_reg.PickedApp) t.Type = IT_PACKAGED;
    else if (IsDlgButtonChecked(d, IDC_CONVERT) == BST_CHECKED) s_reg.Template->Control |= 2;
  } else if (IsDlgButtonChecked(d, IDC_FOLDER_RADIO) == BST_CHECKED) {
    int row = (int)SendDlgItemMessageW(d, IDC_FOLDERS, CB_GETCURSEL, 0, 0);
    // An invalid selection falls back to row 0.
    if (row < 0 || row >= kSpecialFolderRows) row = 0;
    t.Type = (UINT)kSpecialFolderCsidl[row] | IT_FOLDERLIKE;
    StoreFree(t.Name);
    t.Name = ComboText(d, IDC_FOLDERS, row);
  } else {
    int row = (int)SendDlgItemMessageW(d, IDC_ITEMS, CB_GETCURSEL, 0, 0);
    if (row < 0) row = 0;
    StoreFree(t.Name);
    t.Name = ComboText(d, IDC_ITEMS, row);
    INT_PTR data = SendDlgItemMessageW(d, IDC_ITEMS, CB_GETITEMDATA, (WPARAM)row, 0);
    if (data < 0) {
      // Decodes the stored -1 - r; an index past the command table falls back to command 0. Power
      // commands also get the ask-for-confirmation bit.
      int r = (int)(-1 - data);
      t.Type = kCommandTypes[r < kCommandCount ? r : 0];
      if (t.Type & IT_POWER) t.Type |= kAskConfirmation;
    } else {
      t.Type = IT_PLUGIN;
      StoreFree(t.File);
      t.File = nullptr;
      LockPlugins();
      // The stored index is checked against the current plugin list, under the lock; if it is out
      // of range, File stays null.
      if (g_App.Plugins && (size_t)data < g_App.Plugins->List.size())
        t.File = StoreDupString(g_App.Plugins->List[(size_t)data]->FileName.c_str());
      UnlockPlugins();
    }
  }
}

INT_PTR CALLBACK RegisterItemDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackOpenDialog(d, message);
  switch (message) {
    case WM_INITDIALOG:
      s_reg = RegisterState{};
      s_reg.Template = (NewButtonTemplate*)lParam;
      CheckDlgButton(d, IDC_FILE_RADIO, BST_CHECKED);
      CheckDlgButton(d, IDC_CONVERT, BST_CHECKED);
      SendDlgItemMessageW(d, IDC_TARGET, EM_LIMITTEXT, kTextChars - 1, 0);
      FillFolders(d);
      FillItems(d);
      ChooseGroup(d, IDC_FILE_RADIO);
      return FALSE;  // the focus is set
    case WM_LBUTTONDOWN:
    case WM_CAPTURECHANGED:
      EndPicking(d);
      return TRUE;
    case WM_TIMER:
      if (wParam != kPickTimer) break;
      KillTimer(d, kPickTimer);
      BringToForeground(d, 0);
      return TRUE;
    case WM_HELP:
      ShowHelpTopic(L"dlgAdd.htm");
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case IDOK:
          // OK is ignored while picking, so the template is not committed during a pick.
          if (s_reg.Picking) return TRUE;
          Commit(d);
          EndDialog(d, 1);
          return TRUE;
        case IDCANCEL:
          if (s_reg.Picking) {
            // Cancel during a pick, for example the Escape key, ends only the pick. The posted
            // WM_CAPTURECHANGED runs EndPicking, which then skips taking a window.
            s_reg.PickCancelled = 1;
            PostMessageW(d, WM_CAPTURECHANGED, 0, 0);
            return TRUE;
          }
          // What a pick put into the template is only the dialog's.
          StoreFree(s_reg.Template->Button.Name);
          StoreFree(s_reg.Template->Button.IconFile);
          s_reg.Template->Button.Name = s_reg.Template->Button.IconFile = nullptr;
          EndDialog(d, 0);
          return TRUE;
        case IDHELP:
          ShowHelpTopic(L"dlgAdd.htm");
          return TRUE;
        case IDC_FILE_RADIO:
        case IDC_FOLDER_RADIO:
        case IDC_ITEM_RADIO:
          if (code == BN_CLICKED) ChooseGroup(d, id);
          return TRUE;
        case IDC_TARGET:
          if (code == EN_CHANGE) {
            Enable(d, IDOK, GetWindowTextLengthW(GetDlgItem(d, IDC_TARGET)) > 0);
            s_reg.PickedApp = 0;
          }
          return TRUE;
        case IDC_FOLDERS:
          if (code == CBN_SELCHANGE) {
            int row = (int)SendDlgItemMessageW(d, IDC_FOLDERS, CB_GETCURSEL, 0, 0);
            // A folder this system lacks has an empty row.
            if (row > 0 && SendDlgItemMessageW(d, IDC_FOLDERS, CB_GETLBTEXTLEN, (WPARAM)row, 0) <= 0)
              SendDlgItemMessageW(d, IDC_FOLDERS, CB_SETCURSEL, 0, 0);
          }
          return TRUE;
        case IDC_BROWSE_FILES:
          BrowseFiles(d);
          return TRUE;
        case IDC_BROWSE_FOLDERS:
          BrowseFolders(d);
          return TRUE;
        case IDC_WINDOWS:
          StartPicking(d);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

int RunRegisterItemDialog(NewButtonTemplate* tmpl) {
  // A null template returns 0 without showing the dialog; 1 means OK was pressed and Commit filled
  // the template.
  if (!tmpl) return 0;
  return RunDialog(IDD_REGISTER_ITEM, g_App.MainWnd, RegisterItemDlgProc, (LPARAM)tmpl) == 1;
}
