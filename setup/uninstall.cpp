/*
 * Removes the installed program in two runs. Started with /r, AskAndHandOver confirms and copies
 * Setup.exe and the language library to the temporary folder. It then starts the copy with /x.
 * That copy, in RemoveNow, reads the install folder from the Uninstall entry, asks about settings
 * and shows the uninstall dialog. The dialog's timer runs RunUninstall, then shows
 * FormatUninstallResult's text sized by FitStatusText. The deletion helpers report through
 * g_Setup. Files in use are moved aside, and folders holding only what goes at restart are
 * scheduled too. What stays is listed in LeftBehind.
 */
#include "setup/uninstall.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wchar.h>

#include <initializer_list>

#include "setup/heldfile.h"
#include "setup/install.h"
#include "setup/platform.h"
#include "setup/resources/setup_res.h"
#include "setup/setuplogic.h"
#include "setup/start.h"
#include "setup/state.h"
#include "setup/taskxml.h"
#include "setup/wizard.h"

// Named on the last page; a folder that stays only for what stays inside it
// is not named again.
static void NoteLeftBehind(const wchar_t* path) {
  // Holds the last path noted, across calls. It is only compared while the count is above zero, so
  // once RunUninstall resets the count a stale path never matches.
  static wchar_t s_last[MAX_PATH];
  int n = g_Setup.LeftBehindCount;
  size_t len = wcslen(path);
  // Children are handled before their folder, so a folder noted right after a file inside it is
  // skipped. After C:\P\Skins\a.bmp, C:\P\Skins adds nothing.
  if (n > 0 && !_wcsnicmp(s_last, path, len) && s_last[len] == L'\\') return;
  lstrcpynW(s_last, path, MAX_PATH);
  if (n < kLeftBehindNamed) lstrcpynW(g_Setup.LeftBehind[n], path, MAX_PATH);
  // Counting goes past kLeftBehindNamed so the result can say how many were not named.
  g_Setup.LeftBehindCount = n + 1;
}

BOOL DeleteInstallFile(const wchar_t* folder, const wchar_t* name) {
  wchar_t path[MAX_PATH];
  if (!PathCombineW(path, folder, name)) return FALSE;
  DWORD attributes = GetFileAttributesW(path);
  // A file that is already gone counts as deleted.
  if (attributes == INVALID_FILE_ATTRIBUTES) return TRUE;
  // A read-only file cannot be deleted, so its attributes are cleared first.
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileW(path)) return TRUE;
  // In use: a mapped file can still be moved out of the way.
  g_SetupPlatform.Sleep(500);
  if (MoveFileAside(path)) return TRUE;
  // Reached only when both the deletion and the move failed. The user is told at once and the path
  // is kept for the last page.
  g_SetupPlatform.ShowMessage(IDS_SETUP_DELETE_FAILED, MB_ICONERROR, path);
  NoteLeftBehind(path);
  return FALSE;
}

struct FolderEntry {
  wchar_t Name[MAX_PATH];
  BOOL Folder;
};

// Every entry of folder but "." and "..", in a block of the process heap
// (NULL when there are none or it cannot be read). Taken whole before
// anything in it changes: a file in use renamed beside itself must not be
// met again by the same walk.
static FolderEntry* ListFolderEntries(const wchar_t* folder, int* count) {
  const SetupPlatform& p = g_SetupPlatform;
  *count = 0;
  wchar_t pattern[MAX_PATH];
  if (!PathCombineW(pattern, folder, L"*.*")) return nullptr;
  WIN32_FIND_DATAW found;
  HANDLE find = p.FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return nullptr;
  FolderEntry* entries = nullptr;
  int room = 0;
  do {
    // A continue in a do-while goes to the FindNextFileW test, so these two names are skipped
    // without ending the walk.
    if (!wcscmp(found.cFileName, L".") || !wcscmp(found.cFileName, L"..")) continue;
    if (*count == room) {
      // The block grows to 16, 32, 64 entries and so on. When it cannot grow, the walk ends and
      // the entries gathered so far are returned with their count.
      room = room ? 2 * room : 16;
      void* grown = entries ? HeapReAlloc(GetProcessHeap(), 0, entries, room * sizeof(FolderEntry))
                            : HeapAlloc(GetProcessHeap(), 0, room * sizeof(FolderEntry));
      if (!grown) break;
      entries = (FolderEntry*)grown;
    }
    lstrcpynW(entries[*count].Name, found.cFileName, MAX_PATH);
    entries[*count].Folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ++*count;
  } while (p.FindNextFileW(find, &found));
  p.FindClose(find);
  return entries;
}

// A folder that stays only for what goes at the next restart (files in use
// moved aside beside themselves, folders that stay for them) goes then too,
// after them.
static BOOL DeleteFolderAtRestart(const wchar_t* folder) {
  int count;
  FolderEntry* entries = ListFolderEntries(folder, &count);
  // An empty folder is not scheduled; only a folder whose entries are all already scheduled
  // qualifies.
  BOOL only = count > 0;
  for (int i = 0; i < count && only; ++i) {
    wchar_t path[MAX_PATH];
    only = PathCombineW(path, folder, entries[i].Name) && IsDeletedAtRestart(path);
  }
  if (entries) HeapFree(GetProcessHeap(), 0, entries);
  // Once kAtRestartKept entries are scheduled, no further folder is, so everything scheduled can
  // still be named. Such a folder is then reported by the caller instead.
  return only && g_Setup.AtRestartCount < kAtRestartKept && DeleteAtRestart(folder);
}

BOOL DeleteFolderTree(const wchar_t* folder) {
  DWORD attributes = GetFileAttributesW(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES) return TRUE;
  BOOL ok = TRUE;
  // A junction or link is removed itself; what it points at is not ours.
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    int count;
    FolderEntry* entries = ListFolderEntries(folder, &count);
    // The list is complete before anything is deleted. Children go before their folder, so
    // NoteLeftBehind can skip the folder and DeleteFolderAtRestart sees what its children left.
    for (int i = 0; i < count; ++i) {
      if (entries[i].Folder) {
        wchar_t child[MAX_PATH];
        if (!PathCombineW(child, folder, entries[i].Name) || !DeleteFolderTree(child)) ok = FALSE;
      } else if (!DeleteInstallFile(folder, entries[i].Name)) {
        ok = FALSE;
      }
    }
    if (entries) HeapFree(GetProcessHeap(), 0, entries);
  }
  // Read again: the folder is only removed when it still exists as a folder after its children
  // were handled.
  attributes = GetFileAttributesW(folder);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) && !RemoveDirectoryW(folder)) {
    // A link that RemoveDirectoryW refuses gets one try with DeleteFileW. Failing that, or for a
    // real folder, it can only go at restart, and only when everything left in it goes then too.
    if ((!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !DeleteFileW(folder)) && !DeleteFolderAtRestart(folder)) {
      g_SetupPlatform.ShowMessage(IDS_SETUP_FOLDER_FAILED, MB_ICONERROR, folder);
      NoteLeftBehind(folder);
      return FALSE;
    }
  }
  // A failed child makes the result FALSE even when the folder itself was removed or scheduled.
  return ok;
}

LONG DeleteRegKeyTree(HKEY root, const wchar_t* path) {
  HKEY key;
  if (RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    wchar_t name[513], last[513] = L"";
    DWORD index = 0;
    // The same index is read again after each deletion, because the remaining subkeys move up.
    // Example: with subkeys A and B, A is deleted and then B is found at index 0. If A could not
    // be deleted, it comes back at index 0 and matches last, and index moves to 1 to reach B.
    while (RegEnumKeyW(key, index, name, 513) == ERROR_SUCCESS) {
      if (!wcscmp(name, last)) {
        ++index;  // its deletion failed; the next one is behind it
        continue;
      }
      wcscpy(last, name);
      wchar_t child[1100];
      // A name whose full path would not fit in child is stepped over rather than cut.
      if (wcslen(path) + wcslen(name) + 2 < 1100) {
        wcscpy(child, path);
        wcscat(child, L"\\");
        wcscat(child, name);
        DeleteRegKeyTree(root, child);
      } else {
        ++index;
      }
    }
    RegCloseKey(key);
  }
  // The result is that of deleting path itself, which fails while any subkey remains.
  return RegDeleteKeyW(root, path);
}

BOOL ReadRemovableInstallFolder(wchar_t* folder) {
  HKEY key;
  folder[0] = 0;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  wchar_t command[261] = L"", location[MAX_PATH + 1] = L"";
  DWORD bytes = 520, type = 0;
  BOOL ok = RegQueryValueExW(key, L"UninstallString", nullptr, &type, (BYTE*)command, &bytes) == ERROR_SUCCESS &&
            type == REG_SZ;
  command[260] = 0;
  // bytes allows MAX_PATH characters, so location[MAX_PATH] stays free for the terminator. type is
  // reused, so only a REG_SZ InstallLocation counts.
  bytes = MAX_PATH * sizeof(wchar_t);
  BOOL hasLocation = RegQueryValueExW(key, L"InstallLocation", nullptr, &type, (BYTE*)location, &bytes) ==
                         ERROR_SUCCESS && type == REG_SZ;
  location[MAX_PATH] = 0;
  RegCloseKey(key);
  // A missing or unreadable InstallLocation is passed as empty, which skips the agreement check.
  return ok && RemovableInstallFolder(command, hasLocation ? location : L"", folder);
}

// The settings places: the install folder's Data and, on version 500 or
// higher, the shared and the desktop user's application data folders.
// count is how many were made into places (3 at most).
static int SettingsPlaces(wchar_t places[3][MAX_PATH]) {
  int n = 0;
  if (PathCombineW(places[n], g_Setup.InstallFolder, L"Data")) ++n;
  if (g_SetupPlatform.OsVersion() >= 500) {
    for (int csidl : {CSIDL_COMMON_APPDATA, CSIDL_APPDATA}) {
      wchar_t base[MAX_PATH];
      // A folder that comes back empty is skipped, so places only holds full paths.
      if (SUCCEEDED(g_SetupPlatform.GetUserFolderPath(csidl, base)) && base[0] && PathCombineW(places[n], base, L"Vantrel"))
        ++n;
    }
  }
  return n;
}

BOOL AskRemoveSettings() {
  wchar_t places[3][MAX_PATH];
  int n = SettingsPlaces(places);
  BOOL any = FALSE;
  // No question is asked when no settings place exists, and the default button is No. The answer
  // in RemoveSettings steers both RunUninstall and FormatUninstallResult.
  for (int i = 0; i < n; ++i) any |= GetFileAttributesW(places[i]) != INVALID_FILE_ATTRIBUTES;
  g_Setup.RemoveSettings =
      any && g_SetupPlatform.ShowMessage(IDS_SETUP_ASK_SETTINGS, MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2, nullptr) ==
                 IDYES;
  return g_Setup.RemoveSettings;
}

BOOL RunUninstall() {
  const wchar_t* folder = g_Setup.InstallFolder;
  BOOL ok = TRUE;
  // Reset here so the lists on the last page describe only this run.
  g_Setup.LeftBehindCount = 0;
  g_Setup.AtRestartCount = 0;
  for (const wchar_t* name : {L"Vantrel.exe", L"VnHook.dll", L"Setup.exe", L"VnAdmin.exe"})
    if (!DeleteInstallFile(folder, name)) ok = FALSE;
  for (const wchar_t* name : {L"Docs", L"Languages", L"Plugins", L"Skins"}) {
    wchar_t path[MAX_PATH];
    if (!PathCombineW(path, folder, name) || !DeleteFolderTree(path)) ok = FALSE;
  }
  wchar_t places[3][MAX_PATH];
  int n = SettingsPlaces(places);
  // Data is the first place; kept settings keep the install folder too.
  if (g_Setup.RemoveSettings && n > 0 && !DeleteFolderTree(places[0])) ok = FALSE;
  // When settings are kept and Data exists, the install folder is left in place around it.
  BOOL keptData = !g_Setup.RemoveSettings && n > 0 && GetFileAttributesW(places[0]) != INVALID_FILE_ATTRIBUTES;
  wchar_t bare[MAX_PATH];
  wcscpy(bare, folder);
  PathRemoveBackslashW(bare);
  // A folder that is already gone is not a failure. One that stays is scheduled at restart when it
  // holds only what goes then, and otherwise makes ok FALSE.
  if (!keptData && !RemoveDirectoryW(bare) && GetFileAttributesW(bare) != INVALID_FILE_ATTRIBUTES &&
      !DeleteFolderAtRestart(bare))
    ok = FALSE;
  if (g_Setup.RemoveSettings)
    for (int i = 1; i < n; ++i) DeleteFolderTree(places[i]);
  DeleteRegKeyTree(HKEY_LOCAL_MACHINE, kUninstallKey);
  CreateShortcut(CSIDL_STARTUP, FALSE, FALSE);
  CreateShortcut(CSIDL_DESKTOPDIRECTORY, FALSE, FALSE);
  // The scheduled task is only deleted on version 600 or higher, and the SCHTASKS outcome is not
  // checked.
  if (g_SetupPlatform.OsVersion() >= 600) {
    wchar_t arguments[80];
    swprintf(arguments, 80, L"/Delete /TN \"%ls\" /F", kTaskName);
    RunSystemProgram(L"schtasks.exe", arguments);
  }
  return ok;
}

static void AppendText(wchar_t* out, size_t chars, const wchar_t* text) {
  size_t used = wcslen(out);
  // lstrcpynW's count includes the terminator, so the text is cut to the room left. With chars 10
  // and 8 used, one character is copied; a full buffer gets nothing.
  if (used + 1 < chars) lstrcpynW(out + used, text, (int)(chars - used));
}

static void AppendString(wchar_t* out, size_t chars, int id, const wchar_t* arg) {
  wchar_t text[1024];
  FormatSetupString(id, arg, text, 1024);
  AppendText(out, chars, text);
}

void FormatUninstallResult(BOOL ok, wchar_t* out, int chars) {
  out[0] = 0;
  // On failure the install folder is put into the message.
  AppendString(out, chars, ok ? IDS_SETUP_UNINSTALLED : IDS_SETUP_NOT_EMPTY, ok ? nullptr : g_Setup.InstallFolder);
  if (!g_Setup.RemoveSettings) {
    wchar_t places[3][MAX_PATH];
    int n = SettingsPlaces(places), kept = 0;
    for (int i = 0; i < n; ++i) {
      if (GetFileAttributesW(places[i]) == INVALID_FILE_ATTRIBUTES) continue;
      // The heading appears once, before the first place that still exists.
      if (!kept++) {
        AppendText(out, chars, L"\n\n");
        AppendString(out, chars, IDS_SETUP_KEPT_SETTINGS, nullptr);
      }
      AppendText(out, chars, L"\n");
      AppendText(out, chars, places[i]);
    }
  }
  int left = g_Setup.LeftBehindCount;
  if (left > 0) {
    AppendText(out, chars, L"\n\n");
    AppendString(out, chars, IDS_SETUP_LEFT_BEHIND, nullptr);
    for (int i = 0; i < left && i < kLeftBehindNamed; ++i) {
      AppendText(out, chars, L"\n");
      AppendText(out, chars, g_Setup.LeftBehind[i]);
    }
    // Example: 11 left behind names the first 8 and passes "3" to the closing line.
    if (left > kLeftBehindNamed) {
      wchar_t more[16];
      swprintf(more, 16, L"%d", left - kLeftBehindNamed);
      AppendText(out, chars, L"\n");
      AppendString(out, chars, IDS_SETUP_LEFT_MORE, more);
    }
  }
  // What goes at the next restart; a folder stands for what it holds.
  BOOL named = FALSE;
  for (int i = 0; i < g_Setup.AtRestartCount; ++i) {
    const wchar_t* path = g_Setup.AtRestart[i];
    BOOL inside = FALSE;
    for (int j = 0; j < g_Setup.AtRestartCount && !inside; ++j) {
      size_t len = wcslen(g_Setup.AtRestart[j]);
      // An entry lying inside another entry of the list is not shown. With C:\P\Skins and
      // C:\P\Skins\a both scheduled, only C:\P\Skins appears.
      inside = j != i && !_wcsnicmp(g_Setup.AtRestart[j], path, len) && path[len] == L'\\';
    }
    if (inside) continue;
    if (!named) {
      AppendText(out, chars, L"\n\n");
      AppendString(out, chars, IDS_SETUP_AT_RESTART, nullptr);
      named = TRUE;
    }
    AppendText(out, chars, L"\n");
    AppendText(out, chars, path);
  }
}

void FitStatusText(HWND d) {
  HWND status = GetDlgItem(d, IDC_UNINSTALL_STATUS), close = GetDlgItem(d, IDCANCEL);
  int len = GetWindowTextLengthW(status);
  wchar_t* text = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (len + 1) * sizeof(wchar_t));
  if (!text) return;
  GetWindowTextW(status, text, len + 1);
  HDC dc = GetDC(status);
  HGDIOBJ font = SelectObject(dc, (HGDIOBJ)SendMessageW(status, WM_GETFONT, 0, 0));
  RECT need = {};
  // With an empty rectangle and no word break, DT_CALCRECT gives the width of the longest line and
  // the height of all lines, in the control's own font.
  DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, font);
  ReleaseDC(status, dc);
  HeapFree(GetProcessHeap(), 0, text);

  RECT have, box, button;
  GetWindowRect(status, &have);
  GetWindowRect(d, &box);
  GetWindowRect(close, &button);
  MONITORINFO monitor = {sizeof monitor};
  GetMonitorInfoW(MonitorFromWindow(d, MONITOR_DEFAULTTOPRIMARY), &monitor);
  int roomX = (monitor.rcWork.right - monitor.rcWork.left) - (box.right - box.left);
  int roomY = (monitor.rcWork.bottom - monitor.rcWork.top) - (box.bottom - box.top);
  int dx = need.right - (have.right - have.left), dy = need.bottom - (have.bottom - have.top);
  // Growth stays between zero and the room the work area leaves around the dialog. Example: text
  // 500 wide, a control 300 wide, a work area 1000 wide and a dialog 400 wide give room 600 and dx
  // 200.
  dx = dx < 0 ? 0 : dx > roomX ? (roomX > 0 ? roomX : 0) : dx;
  dy = dy < 0 ? 0 : dy > roomY ? (roomY > 0 ? roomY : 0) : dy;
  if (!dx && !dy) return;
  // SetWindowPos takes child positions in the dialog's client coordinates, so the screen
  // rectangles are mapped first.
  MapWindowPoints(nullptr, d, (POINT*)&have, 2);
  MapWindowPoints(nullptr, d, (POINT*)&button, 2);
  SetWindowPos(status, nullptr, 0, 0, have.right - have.left + dx, have.bottom - have.top + dy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The close button moves right by half the growth, so a button centred under the text stays
  // centred, and down by the full growth.
  SetWindowPos(close, nullptr, button.left + dx / 2, button.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(d, nullptr, 0, 0, box.right - box.left + dx, box.bottom - box.top + dy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindowOnScreen(d);
  // A static control keeps what it drew at its old width where it is only
  // made larger: all of it is drawn again.
  RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

INT_PTR CALLBACK UninstallDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // Message boxes shown while RunUninstall works are owned by this dialog.
      g_Setup.Sheet = d;
      CenterWindowOnScreen(d);
      // The removal waits for a timer so the dialog is shown first. The timer is killed on
      // arrival, so the work runs once.
      SetTimer(d, 1, 300, nullptr);
      return TRUE;
    case WM_TIMER: {
      KillTimer(d, 1);
      SetForegroundWindow(d);
      // RunUninstall runs on this thread, so the dialog does not respond until it returns.
      BOOL ok = RunUninstall();
      wchar_t text[4096];
      FormatUninstallResult(ok, text, 4096);
      SetDlgItemTextW(d, IDC_UNINSTALL_STATUS, text);
      FitStatusText(d);
      HWND close = GetDlgItem(d, IDCANCEL);
      EnableWindow(close, TRUE);
      SetFocus(close);
      SetForegroundWindow(d);
      return TRUE;
    }
    case WM_COMMAND:
      // Until the result is shown the close button is disabled, and IDCANCEL, which Esc also
      // sends, is ignored.
      if (LOWORD(wParam) == IDCANCEL && IsWindowEnabled(GetDlgItem(d, IDCANCEL))) EndDialog(d, 0);
      return TRUE;
  }
  return FALSE;
}

// How long the temporary copy may take to load the library copy (it first
// closes a running launcher, up to 5 s).
static const DWORD kHandOverMs = 20000;

static BOOL AskAndHandOver() {
  const SetupPlatform& p = g_SetupPlatform;
  // Every path returns TRUE, so the wizard never opens after /r, whether the user confirms,
  // cancels or the start fails.
  if (p.ShowMessage(IDS_SETUP_CONFIRM_UNINSTALL, MB_ICONINFORMATION | MB_OKCANCEL, nullptr) != IDOK) return TRUE;
  wchar_t self[MAX_PATH], copy[MAX_PATH], temp[MAX_PATH], parameters[MAX_PATH + 8] = L"/x";
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  GetTempPathW(MAX_PATH, temp);
  // Four characters are kept free for the ".exe" added next.
  if (!MakeTempName(L"VUI", copy) || wcslen(copy) + 4 >= MAX_PATH) {
    p.ShowMessage(IDS_SETUP_UNINSTALL_START, MB_ICONERROR, nullptr);
    return TRUE;
  }
  wcscat(copy, L".exe");
  // The copies run, and are read, elevated from a folder the user can
  // write to: each is held as written until the copy has started and has
  // loaded the library. Reading, and so starting, stays open to all.
  HANDLE program = CopyToHeldFile(self, copy), language = INVALID_HANDLE_VALUE;
  wchar_t library[MAX_PATH];
  if (g_Setup.LanguagePath[0] && MakeTempName(L"VUI", library) &&
      (language = CopyToHeldFile(g_Setup.LanguagePath, library)) != INVALID_HANDLE_VALUE)
    swprintf(parameters, MAX_PATH + 8, L"/x /%ls", library);
  SetCurrentDirectoryW(temp);
  SHELLEXECUTEINFOW start = {};
  start.cbSize = sizeof start;
  start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  start.lpFile = copy;
  start.lpParameters = parameters;
  start.lpDirectory = temp;
  start.nShow = SW_SHOWNORMAL;
  // ShellExecuteExW's start counts only with an hInstApp above 32. Nothing is started when the
  // program copy could not be made.
  BOOL started = program != INVALID_HANDLE_VALUE && p.ShellExecuteExW(&start) && (INT_PTR)start.hInstApp > 32;
  if (started && start.hProcess) {
    // It waits for input first after the library is loaded.
    if (language != INVALID_HANDLE_VALUE) WaitForInputIdle(start.hProcess, kHandOverMs);
    CloseHandle(start.hProcess);
  }
  if (program != INVALID_HANDLE_VALUE) CloseHandle(program);
  if (language != INVALID_HANDLE_VALUE) CloseHandle(language);
  // A failed start removes both copies and tells the user.
  if (!started) {
    DeleteFileW(copy);
    if (language != INVALID_HANDLE_VALUE) DeleteFileW(library);
    p.ShowMessage(IDS_SETUP_UNINSTALL_START, MB_ICONERROR, nullptr);
  }
  return TRUE;
}

static void RemoveNow(const wchar_t* library) {
  if (library[0]) {
    // The library named on the command line replaces any chosen at start-up; if it fails the
    // version check, the earlier choice stays.
    HMODULE loaded = LoadSetupLanguageDll(library);
    if (loaded) {
      if (g_Setup.LanguageDll) FreeLibrary(g_Setup.LanguageDll);
      g_Setup.LanguageDll = loaded;
    }
  }
  // The install folder is read again from the Uninstall entry and replaces the one found at
  // start-up. Only a folder RemovableInstallFolder accepts is emptied.
  if (ReadRemovableInstallFolder(g_Setup.InstallFolder)) {
    AskRemoveSettings();
    DialogBoxParamW(SetupTemplateModule(IDD_UNINSTALL), MAKEINTRESOURCEW(IDD_UNINSTALL), nullptr, UninstallDlgProc, 0);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The running copy cannot delete its own file, so it is scheduled for deletion at the next
    // restart.
    MoveFileExW(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  } else {
    g_SetupPlatform.ShowMessage(IDS_SETUP_NO_UNINSTALL_INFO, MB_ICONERROR, nullptr);
  }
  if (library[0]) {
    if (g_Setup.LanguageDll) FreeLibrary(g_Setup.LanguageDll);
    g_Setup.LanguageDll = nullptr;
    // The library is freed before its file is deleted; if the deletion still fails, the file goes
    // at restart.
    if (!DeleteFileW(library)) MoveFileExW(library, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

BOOL ParseSetupCommandLine(const wchar_t* cmdline) {
  wchar_t library[MAX_PATH];
  // TRUE tells RunSetup that the command line was handled and the wizard must not open.
  switch (ParseSetupCommand(cmdline, library)) {
    case SETUP_ASK_REMOVE: return AskAndHandOver();
    case SETUP_REMOVE: RemoveNow(library); return TRUE;
    default: return FALSE;
  }
}
