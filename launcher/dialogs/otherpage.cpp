/*
 * Shows and applies the Other page of the options sheet. InitPage fills the controls from the
 * settings, the backup controls are enabled only while their box is checked, and each edit marks
 * the sheet changed. On PSN_APPLY, HandlePageNotify calls Apply. Apply stores the backup through
 * StoreBackupChoice and copies each option box into its Option1 bit. It toggles data-folder
 * sharing only when the box differs, and sets the process priority only when it changed.
 */
#include "dialogs/otherpage.h"

#include <commctrl.h>
#include <prsht.h>
#include <wchar.h>

#include "core/startup.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/itemoptions.h"
#include "dialogs/options.h"
#include "resources/resource.h"
#include "state.h"
#include "store/datafolder.h"
#include "store/items.h"

// IDC_SINGLE_USER and the option box ids 1367 to 1378 are contiguous; the range test in WM_COMMAND
// relies on this.
enum {
  IDC_BACKUP = 1361,
  IDC_BACKUP_FILE = 1362,
  IDC_BACKUP_DAYS = 1363,
  IDC_BACKUP_SPIN = 1021,
  IDC_EVERY = 1364,
  IDC_DAYS_LABEL = 1365,
  IDC_BROWSE = 1056,
  IDC_SINGLE_USER = 1366,
  IDC_PRIORITY = 1063,
};
// Option1 bit for the backup itself; the option boxes use other bits.
const UINT kBackupBit = 0x1;
// Edit limit in characters; the buffers below are one larger for the terminator.
const int kBackupFileChars = 259;

struct OptionBox {
  int Id;
  UINT Bit;
};
// Pairs each check box id with its Option1 bit. The bits do not follow the ids: 1371 holds 0x800.
static const OptionBox kOptionBoxes[] = {
    {1367, 0x2},   {1368, 0x4},   {1369, 0x8},   {1370, 0x10},  {1371, 0x800},  {1372, 0x20},
    {1373, 0x40},  {1374, 0x80},  {1375, 0x100}, {1376, 0x200}, {1377, 0x400},  {1378, 0x1000},
};

// Out-of-range values are pinned to the nearest bound: 0 becomes 1 and 150 becomes 99.
int ClampBackupDays(int days) {
  return days < kMinBackupDays ? kMinBackupDays : days > kMaxBackupDays ? kMaxBackupDays : days;
}

int StoreBackupChoice(SettingsState* st, int checked, int days, const wchar_t* file) {
  if (!file) file = L"";
  size_t n = wcslen(file);
  // One pair of surrounding quotes is dropped: a text of 4 characters, quote a b quote, leaves a
  // and b with n = 2. A lone quote character is not stripped.
  if (n >= 2 && file[0] == L'"' && file[n - 1] == L'"') {
    file++;
    n -= 2;
  }
  // Unchecked or empty: only the bit is cleared, and the stored file and days stay as they were.
  if (!checked || n == 0) {
    st->Option1 &= ~kBackupBit;
    return 1;
  }
  days = ClampBackupDays(days);
  const wchar_t* old = st->BackupFile ? st->BackupFile : L"";
  // Compares the length and then n characters, because file is not terminated at n after the
  // quotes are stripped.
  int changed = !(st->Option1 & kBackupBit) || days != st->BackupCycle || wcslen(old) != n || wcsncmp(old, file, n);
  wchar_t* kept = (wchar_t*)StoreAlloc((n + 1) * sizeof(wchar_t));
  // Fails before any field is touched, so the settings stay as they were.
  if (!kept) return 0;
  wmemcpy(kept, file, n);
  kept[n] = 0;
  StoreFree(st->BackupFile);
  st->BackupFile = kept;
  st->BackupCycle = days;
  // A last backup of 0 makes the next backup due at once.
  if (changed) st->LastBackup = 0;
  st->Option1 |= kBackupBit;
  return 1;
}

// A non-number reads as 1, and any out-of-range value is written back to the edit: typing 150
// shows and returns 99.
static int ReadDays(HWND page) {
  BOOL ok;
  int v = (int)GetDlgItemInt(page, IDC_BACKUP_DAYS, &ok, FALSE);
  int clamped = ClampBackupDays(ok ? v : kMinBackupDays);
  if (!ok || clamped != v) SetDlgItemInt(page, IDC_BACKUP_DAYS, (UINT)clamped, FALSE);
  return clamped;
}

static void EnableBackup(HWND page) {
  BOOL on = IsDlgButtonChecked(page, IDC_BACKUP) == BST_CHECKED;
  const int ids[] = {IDC_BACKUP_FILE, IDC_BACKUP_DAYS, IDC_BACKUP_SPIN, IDC_EVERY, IDC_DAYS_LABEL, IDC_BROWSE};
  for (int id : ids) EnableWindow(GetDlgItem(page, id), on);
}

static void InitPage(HWND page) {
  const SettingsState& st = g_App.Settings;
  CheckDlgButton(page, IDC_BACKUP, st.Option1 & kBackupBit ? BST_CHECKED : BST_UNCHECKED);
  // SetEditRange takes the maximum before the minimum.
  SetEditRange(page, IDC_BACKUP_DAYS, IDC_BACKUP_SPIN, kMaxBackupDays, kMinBackupDays);
  SetDlgItemInt(page, IDC_BACKUP_DAYS, (UINT)ClampBackupDays(st.BackupCycle), FALSE);
  SendDlgItemMessageW(page, IDC_BACKUP_FILE, EM_LIMITTEXT, kBackupFileChars, 0);
  SetDlgItemTextW(page, IDC_BACKUP_FILE, st.BackupFile ? st.BackupFile : L"");
  EnableBackup(page);
  CheckDlgButton(page, IDC_SINGLE_USER, g_App.DataFolderMode & DATA_MODE_SHARED ? BST_CHECKED : BST_UNCHECKED);
  for (const OptionBox& b : kOptionBoxes) CheckDlgButton(page, b.Id, st.Option1 & b.Bit ? BST_CHECKED : BST_UNCHECKED);
  for (int r = 0; r < 6; r++) {  // strings 343-348: Realtime to Low
    wchar_t name[64];
    LoadStoreString(343 + r, name, 64);
    SendDlgItemMessageW(page, IDC_PRIORITY, CB_ADDSTRING, 0, (LPARAM)name);
  }
  // The priority class is mapped to its combo row, so rows must stay in the order of strings 343
  // to 348.
  SendDlgItemMessageW(page, IDC_PRIORITY, CB_SETCURSEL, (WPARAM)PriorityRowOfClass((int)st.Priority), 0);
}

static void Apply(HWND page) {
  // BeginPageApply runs first, as the page protocol requires.
  BeginPageApply(page);
  SettingsState& st = g_App.Settings;
  int days = ReadDays(page);
  wchar_t file[kBackupFileChars + 1] = L"";
  GetDlgItemTextW(page, IDC_BACKUP_FILE, file, kBackupFileChars + 1);
  StoreBackupChoice(&st, IsDlgButtonChecked(page, IDC_BACKUP) == BST_CHECKED, days, file);
  for (const OptionBox& b : kOptionBoxes) {
    if (IsDlgButtonChecked(page, b.Id) == BST_CHECKED) st.Option1 |= b.Bit;
    else st.Option1 &= ~b.Bit;
  }
  MarkOptionsDirty();
  int single = IsDlgButtonChecked(page, IDC_SINGLE_USER) == BST_CHECKED;
  // Sharing is toggled only when the box differs from the current mode, since the call flips it.
  if (single != ((g_App.DataFolderMode & DATA_MODE_SHARED) != 0)) ToggleDataFolderSharing();
  UINT priority = (UINT)PriorityClassOfRow((int)SendDlgItemMessageW(page, IDC_PRIORITY, CB_GETCURSEL, 0, 0));
  if (priority != st.Priority) {
    st.Priority = priority;
    SetProcessPriority(priority, GetCurrentProcessId());
    MarkOptionsDirty();
  }
}

// Only 259 characters plus a terminator are read from the edit, even though the buffer is larger.
// The sheet is marked changed only when a file was picked.
static void Browse(HWND page) {
  wchar_t path[1024] = L"";
  GetDlgItemTextW(page, IDC_BACKUP_FILE, path, kBackupFileChars + 1);
  const int kinds[] = {FK_SETTINGS, FK_ALL};
  if (BrowseForFile(page, path, 2, kinds, 1, 0, 0)) {
    SetDlgItemTextW(page, IDC_BACKUP_FILE, path);
    PropSheet_Changed(GetParent(page), page);
  }
}

INT_PTR CALLBACK OtherPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitPage(page);
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDC_BACKUP && code == BN_CLICKED) {
        EnableBackup(page);
        // Checking the box moves the focus to the file edit with its text selected, ready to be
        // typed over.
        if (IsDlgButtonChecked(page, IDC_BACKUP) == BST_CHECKED) {
          HWND edit = GetDlgItem(page, IDC_BACKUP_FILE);
          SetFocus(edit);
          SendMessageW(edit, EM_SETSEL, 0, -1);
        }
        PropSheet_Changed(GetParent(page), page);
      } else if (id == IDC_BROWSE && code == BN_CLICKED) {
        Browse(page);
      } else if ((id == IDC_BACKUP_DAYS || id == IDC_BACKUP_FILE) && code == EN_CHANGE) {
        PropSheet_Changed(GetParent(page), page);
      } else if (id == IDC_BACKUP_DAYS && code == EN_KILLFOCUS) {
        // On leaving the days edit the value is clamped and shown, before any apply.
        ReadDays(page);
      } else if (id == IDC_PRIORITY && code == CBN_SELCHANGE) {
        PropSheet_Changed(GetParent(page), page);
      } else if (code == BN_CLICKED && id >= IDC_SINGLE_USER && id <= 1378) {
        PropSheet_Changed(GetParent(page), page);
      }
      return FALSE;
    }
    case WM_NOTIFY:
      return HandlePageNotify(page, (const NMHDR*)lParam, OPT_PAGE_OTHER, Apply) ? TRUE : FALSE;
  }
  return FALSE;
}
