/*
 * Carries out an installation as a numbered sequence of steps, each run by one call to
 * RunInstallStep. Step 0 creates the install folder and lists the data files, steps 1 to 4 copy
 * the four program files, the next FileCount steps copy one listed file each, and the last step
 * sets up the start at logon, the desktop shortcut and the Uninstall key. All state lives in
 * g_Setup: folders, options, the file list, the step counter and the Failed flag. Moves, waits,
 * messages and outside programs go through g_SetupPlatform. A copy blocked by a running program
 * moves the old file aside and tries once more.
 */
#include "setup/install.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <stdio.h>
#include <wchar.h>

#include <initializer_list>

#include "common/versioninfo.h"
#include "setup/heldfile.h"
#include "setup/platform.h"
#include "setup/resources/setup_res.h"
#include "setup/setuplogic.h"
#include "setup/state.h"
#include "setup/taskxml.h"

// Steps 1 to 4 take these by index step - 1, so their count is the 4 that, together with step 0,
// makes the 5 added to FileCount in RunInstallStep.
static const wchar_t* const kProgramFiles[] = {L"Vantrel.exe", L"VnHook.dll", L"Setup.exe", L"VnAdmin.exe"};
// Each of these is created in the install folder even when no files are copied; only "Skins" is
// listed with its subfolders.
static const wchar_t* const kDataFolders[] = {L"Docs", L"Languages", L"Plugins", L"Skins"};

BOOL CreateFolderLevel(const wchar_t* folder) {
  size_t n = wcslen(folder);
  // A drive ("C:" or "C:\") is always there and needs no creating.
  if ((n == 3 && folder[1] == L':') || (n == 2 && folder[1] == L':')) return TRUE;
  wchar_t path[MAX_PATH];
  // folder must fit in MAX_PATH characters with its terminator.
  wcscpy(path, folder);
  // Without the trailing backslash, the attribute check and CreateDirectoryW name the folder
  // itself.
  if (n && path[n - 1] == L'\\') path[n - 1] = 0;
  DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A folder already there is accepted, but a file of that name blocks the level.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TRUE;
    g_SetupPlatform.ShowMessage(IDS_SETUP_FILE_EXISTS, MB_ICONERROR, path);
    return FALSE;
  }
  if (CreateDirectoryW(path, nullptr)) return TRUE;
  g_SetupPlatform.ShowMessage(IDS_SETUP_CREATE_FAILED, MB_ICONERROR, path);
  return FALSE;
}

BOOL EnsureInstallFolder(const wchar_t* folder) {
  // Only a path of the form drive, colon, backslash is walked level by level; any other path is
  // created as a single level, so its parent must already exist.
  if (!(folder[0] && folder[1] == L':' && folder[2] == L'\\')) return CreateFolderLevel(folder);
  wchar_t level[MAX_PATH];
  // Each backslash after the root ends a level: "C:\Program Files\Vantrel\" makes "C:\Program
  // Files", then "C:\Program Files\Vantrel".
  for (size_t i = 3; folder[i]; ++i) {
    if (folder[i] != L'\\') continue;
    wmemcpy(level, folder, i);
    level[i] = 0;
    if (!CreateFolderLevel(level)) return FALSE;
  }
  size_t n = wcslen(folder);
  // With a trailing backslash the loop has already made the last level; without one it is made
  // here.
  return folder[n - 1] == L'\\' || CreateFolderLevel(folder);
}

BOOL MakeTempName(const wchar_t* prefix, wchar_t* out) {
  wchar_t folder[MAX_PATH];
  // GetTempFileNameW with 0 creates an empty file to reserve a unique name. It is deleted so that
  // callers can create the file themselves with CREATE_NEW, which fails if someone took the name
  // in the meantime.
  if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, prefix, 0, out)) return FALSE;
  DeleteFileW(out);
  return TRUE;
}

BOOL MoveFileAside(const wchar_t* path) {
  const SetupPlatform& p = g_SetupPlatform;
  // A plain move only: one across volumes would copy the file and leave it
  // where it is.
  wchar_t aside[MAX_PATH];
  // Flags 0 leave out MOVEFILE_COPY_ALLOWED, so a move to another volume fails instead of copying.
  // The check afterwards makes sure nothing remains under path.
  if (MakeTempName(L"~VN", aside) && p.MoveFileExW(path, aside, 0))
    return GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES;
  // The temporary folder lies on another volume: beside the file, under a
  // name of ours that goes at the next restart.
  wchar_t folder[MAX_PATH];
  lstrcpynW(folder, path, MAX_PATH);
  // With its file name stripped, path gives its own folder, and the name reserved there lies on
  // the same volume.
  if (!PathRemoveFileSpecW(folder) || !GetTempFileNameW(folder, L"~VN", 0, aside)) return FALSE;
  DeleteFileW(aside);
  if (!p.MoveFileExW(path, aside, 0)) return FALSE;
  // Only this fallback schedules a deletion; a file moved into the temporary folder is left there.
  DeleteAtRestart(aside);
  return GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES;
}

BOOL DeleteAtRestart(const wchar_t* path) {
  // A null target with MOVEFILE_DELAY_UNTIL_REBOOT asks the system to delete the file at the next
  // restart.
  if (!g_SetupPlatform.MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return FALSE;
  int n = g_Setup.AtRestartCount;
  // Paths beyond the first kAtRestartKept are still scheduled but not kept, so IsDeletedAtRestart
  // does not find them.
  if (n < kAtRestartKept) {
    lstrcpynW(g_Setup.AtRestart[n], path, MAX_PATH);
    g_Setup.AtRestartCount = n + 1;
  }
  return TRUE;
}

BOOL IsDeletedAtRestart(const wchar_t* path) {
  for (int i = 0; i < g_Setup.AtRestartCount; ++i)
    if (!_wcsicmp(g_Setup.AtRestart[i], path)) return TRUE;
  return FALSE;
}

static BOOL JoinPath(const wchar_t* folder, const wchar_t* path, wchar_t* out) {
  // Plain concatenation: callers pass folders that end in a backslash, such as "C:\Vantrel\" with
  // "Docs". Results of MAX_PATH characters or more are refused, so the terminator always fits.
  if (wcslen(folder) + wcslen(path) >= MAX_PATH) return FALSE;
  wcscpy(out, folder);
  wcscat(out, path);
  return TRUE;
}

static BOOL CopyInstallFileOnce(const wchar_t* source, const wchar_t* target, int depth) {
  // FALSE lets the copy overwrite the target. Setting the attributes to normal clears a read-only
  // flag taken over from the source, so a later update can overwrite the file again.
  if (CopyFileW(source, target, FALSE)) {
    SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
    return TRUE;
  }
  DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_USER_MAPPED_FILE) {
    // A running program's file can be moved though not overwritten.
    if (depth == 0 && GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES) {
      g_SetupPlatform.Sleep(500);
      if (MoveFileAside(target) && CopyInstallFileOnce(source, target, 1)) return TRUE;
    }
    g_SetupPlatform.ShowMessage(IDS_SETUP_IN_USE, MB_ICONERROR, target);
    return FALSE;
  }
  // The target counts as installed when it exists.
  if (error == ERROR_FILE_EXISTS) return TRUE;
  // Other errors name the source, such as a file missing from the setup folder.
  g_SetupPlatform.ShowMessage(IDS_SETUP_COPY_FAILED, MB_ICONERROR, source);
  return FALSE;
}

BOOL CopyInstallFile(const wchar_t* path) {
  wchar_t source[MAX_PATH], target[MAX_PATH];
  // A joined path that is too long is reported as a failed copy of the relative name.
  if (!JoinPath(g_Setup.SetupFolder, path, source) || !JoinPath(g_Setup.InstallFolder, path, target)) {
    g_SetupPlatform.ShowMessage(IDS_SETUP_COPY_FAILED, MB_ICONERROR, path);
    return FALSE;
  }
  return CopyInstallFileOnce(source, target, 0);
}

static void AddInstallFile(const wchar_t* relative) {
  // Files grows by one pointer for each listed file. It must already be a heap block, which
  // ListInstallFiles allocates before listing. When the block cannot grow, the file is left out
  // without a message.
  wchar_t** grown = (wchar_t**)HeapReAlloc(GetProcessHeap(), 0, g_Setup.Files, (g_Setup.FileCount + 1) * sizeof(wchar_t*));
  if (!grown) return;
  g_Setup.Files = grown;
  size_t bytes = (wcslen(relative) + 1) * sizeof(wchar_t);
  wchar_t* copy = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, bytes);
  // When the name cannot be copied, the block has grown but FileCount has not, so the next call
  // grows it from the same count.
  if (!copy) return;
  memcpy(copy, relative, bytes);
  g_Setup.Files[g_Setup.FileCount++] = copy;
}

// A file or folder of the distribution whose path is too long for the
// install folder: said, and the installation counts as failed.
static void ReportUnlisted(const wchar_t* relative, const wchar_t* name) {
  // The path reported here is one that was too long, so it gets twice the usual room.
  wchar_t path[2 * MAX_PATH];
  _snwprintf(path, 2 * MAX_PATH, L"%ls%ls\\%ls", g_Setup.SetupFolder, relative, name);
  // _snwprintf leaves out the terminator when the text fills the buffer.
  path[2 * MAX_PATH - 1] = 0;
  g_SetupPlatform.ShowMessage(IDS_SETUP_COPY_FAILED, MB_ICONERROR, path);
  g_Setup.Failed = TRUE;
}

// relative: "Skins" or "Skins\Basalt" (no trailing backslash).
static void ListFolder(const wchar_t* relative, BOOL subfolders) {
  wchar_t pattern[MAX_PATH];
  // A pattern that does not fit leaves this folder unlisted.
  if (swprintf(pattern, MAX_PATH, L"%ls%ls\\*.*", g_Setup.SetupFolder, relative) < 0) return;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!wcscmp(found.cFileName, L".") || !wcscmp(found.cFileName, L"..")) continue;
    BOOL folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link could lead anywhere; only real folders are part of a skin.
    if (folder && (!subfolders || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) continue;
    // A folder needs room for its search pattern too.
    size_t room = folder ? MAX_PATH - 5 : MAX_PATH - 1;
    wchar_t child[MAX_PATH];
    if (swprintf(child, MAX_PATH, L"%ls\\%ls", relative, found.cFileName) < 0 ||
        wcslen(g_Setup.InstallFolder) + wcslen(child) >= room || wcslen(g_Setup.SetupFolder) + wcslen(child) >= room) {
      ReportUnlisted(relative, found.cFileName);
      continue;
    }
    if (folder) {
      wchar_t target[MAX_PATH];
      // The folder is created before its contents are listed. Parents come first, since each level
      // is created before the recursion goes into it.
      if (JoinPath(g_Setup.InstallFolder, child, target)) CreateFolderLevel(target);
      ListFolder(child, TRUE);
    } else {
      // Files are only listed here; the copying happens one file per step in RunInstallStep.
      AddInstallFile(child);
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

int ListInstallFiles() {
  // Any earlier list is dropped before a new one is made.
  FreeInstallFiles();
  // A block for one pointer, so that AddInstallFile can always grow it with HeapReAlloc.
  g_Setup.Files = (wchar_t**)HeapAlloc(GetProcessHeap(), 0, sizeof(wchar_t*));
  for (const wchar_t* folder : kDataFolders) {
    wchar_t target[MAX_PATH];
    if (JoinPath(g_Setup.InstallFolder, folder, target)) CreateFolderLevel(target);
    if (g_Setup.CopyFiles) ListFolder(folder, !wcscmp(folder, L"Skins"));
  }
  return g_Setup.FileCount;
}

void FreeInstallFiles() {
  for (int i = 0; i < g_Setup.FileCount; ++i)
    if (g_Setup.Files[i]) HeapFree(GetProcessHeap(), 0, g_Setup.Files[i]);
  if (g_Setup.Files) HeapFree(GetProcessHeap(), 0, g_Setup.Files);
  g_Setup.Files = nullptr;
  g_Setup.FileCount = 0;
}

BOOL GetShortcutPath(int csidl, wchar_t* out) {
  wchar_t folder[MAX_PATH];
  // 13 counts the 12 characters of "\Vantrel.lnk" and its terminator.
  if (FAILED(g_SetupPlatform.GetUserFolderPath(csidl, folder)) || wcslen(folder) + 13 >= MAX_PATH) {
    // out is emptied on failure; CreateShortcut checks out[0] rather than the return value.
    out[0] = 0;
    return FALSE;
  }
  swprintf(out, MAX_PATH, L"%ls\\Vantrel.lnk", folder);
  return GetFileAttributesW(out) != INVALID_FILE_ATTRIBUTES;
}

BOOL ReadShortcutArguments(wchar_t* path, wchar_t* arguments) {
  // CoUninitialize is balanced only when this call's initialization succeeded; S_FALSE counts as
  // success and also needs a CoUninitialize.
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&link);
  if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, (void**)&file);
  if (SUCCEEDED(hr)) hr = file->Load(path, STGM_READ);
  if (SUCCEEDED(hr)) {
    // SLR_NO_UI keeps Resolve from showing any dialog; whether it finds the target is not checked.
    link->Resolve(nullptr, SLR_ANY_MATCH | SLR_NO_UI);
    wchar_t target[MAX_PATH], args[kStartOptionChars];
    // path is both input and output: it becomes the shortcut's target when that can be read, so it
    // needs MAX_PATH characters.
    if (SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_UNCPRIORITY))) wcscpy(path, target);
    if (SUCCEEDED(hr = link->GetArguments(args, kStartOptionChars))) wcscpy(arguments, args);
  }
  if (file) file->Release();
  if (link) link->Release();
  if (SUCCEEDED(init)) CoUninitialize();
  // TRUE only when the shortcut was loaded and its arguments were read into arguments.
  return SUCCEEDED(hr);
}

void CreateShortcut(int csidl, BOOL create, BOOL toHelper) {
  wchar_t path[MAX_PATH];
  GetShortcutPath(csidl, path);
  if (!path[0]) return;
  if (!create) {
    // With create FALSE an existing shortcut is removed and nothing else is done.
    DeleteFileW(path);
    return;
  }
  wchar_t target[MAX_PATH];
  if (!JoinPath(g_Setup.InstallFolder, toHelper ? L"VnAdmin.exe" : L"Vantrel.exe", target)) return;
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&link))) {
    link->SetPath(target);
    link->SetWorkingDirectory(g_Setup.InstallFolder);
    // A shortcut in the Startup folder gets the start options; any other gets the desktop options.
    link->SetArguments(csidl == CSIDL_STARTUP ? g_Setup.StartupOptions : g_Setup.DesktopOptions);
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
      // TRUE makes path the link's current file; a failed save is not reported.
      file->Save(path, TRUE);
      file->Release();
    }
    link->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
}

BOOL ReadTaskArguments() {
  if (g_SetupPlatform.OsVersion() < 600) return FALSE;
  wchar_t file[MAX_PATH], arguments[80];
  if (!MakeTempName(L"~VN", file)) return FALSE;
  // SCHTASKS writes into our own handle of a new file: no CMD for a
  // redirection (it would run the user's AutoRun command elevated), and
  // nobody else can write the file while we hold it.
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  // The handle is inheritable so that SCHTASKS can take it as its output.
  // FILE_FLAG_DELETE_ON_CLOSE removes the file when CloseHandle runs at the end.
  HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  swprintf(arguments, 80, L"/Query /TN \"%ls\" /XML ONE", kTaskName);
  RunSystemProgram(L"schtasks.exe", arguments, h);
  BOOL found = FALSE;
  DWORD size = GetFileSize(h, nullptr), got = 0;
  // SCHTASKS has left the shared file pointer at the end of its output, so it goes back to 0
  // before reading. Output of 1 MiB or more is not read.
  if (size != INVALID_FILE_SIZE && size < (1u << 20) && SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0) {
    char* bytes = (char*)HeapAlloc(GetProcessHeap(), 0, size + 1);
    wchar_t* text = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (size + 1) * sizeof(wchar_t));
    if (bytes && text && ReadFile(h, bytes, size, &got, nullptr)) {
      // Each byte gives at most one wide character, so the converted text fits within size
      // characters, and text has room for a terminator after them.
      int n = MultiByteToWideChar(CP_ACP, 0, bytes, (int)got, text, (int)size);
      text[n > 0 ? n : 0] = 0;
      wchar_t args[kStartOptionChars];
      found = ReadTaskXmlArguments(text, args);
      // Only a task whose XML yields arguments changes the start options.
      if (found) wcscpy(g_Setup.StartupOptions, args);
    }
    if (bytes) HeapFree(GetProcessHeap(), 0, bytes);
    if (text) HeapFree(GetProcessHeap(), 0, text);
  }
  CloseHandle(h);
  return found;
}

void RegisterLogonTask() {
  wchar_t* xml = g_SetupPlatform.OsVersion() >= 600 ? BuildLogonTaskXml(g_Setup.InstallFolder, g_Setup.StartupOptions)
                                                    : nullptr;
  // With -1 the length includes the terminator; the first call only measures, the second converts.
  int bytes = xml ? WideCharToMultiByte(CP_ACP, 0, xml, -1, nullptr, 0, nullptr, nullptr) : 0;
  char* text = bytes > 0 ? (char*)HeapAlloc(GetProcessHeap(), 0, (size_t)bytes) : nullptr;
  wchar_t file[MAX_PATH];
  if (text && WideCharToMultiByte(CP_ACP, 0, xml, -1, text, bytes, nullptr, nullptr) > 0 && MakeTempName(L"~VN", file)) {
    // The task runs at the highest level what this file names: it is held
    // unchanged until SCHTASKS has read it. The text alone: its terminator
    // stays out of the file.
    HANDLE held = WriteHeldFile(file, text, (DWORD)(bytes - 1));
    if (held != INVALID_HANDLE_VALUE) {
      wchar_t arguments[MAX_PATH + 80];
      swprintf(arguments, MAX_PATH + 80, L"/Create /TN \"%ls\" /F /XML \"%ls\"", kTaskName, file);
      RunSystemProgram(L"schtasks.exe", arguments);
      CloseHandle(held);
    }
    // The file name is deleted after the held handle is closed, whether or not SCHTASKS was run.
    DeleteFileW(file);
  }
  if (text) HeapFree(GetProcessHeap(), 0, text);
  if (xml) HeapFree(GetProcessHeap(), 0, xml);
  // The task alone starts the program at logon, so any Startup shortcut is removed.
  CreateShortcut(CSIDL_STARTUP, FALSE, FALSE);
}

static void SetValue(HKEY key, const wchar_t* name, const wchar_t* text) {
  // REG_SZ wants its size in bytes, terminator included.
  RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)text, (DWORD)((wcslen(text) + 1) * sizeof(wchar_t)));
}

void WriteUninstallKey() {
  HKEY key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  // version stays empty when the program's version resource cannot be read.
  wchar_t launcher[MAX_PATH], version[16] = L"", uninstall[MAX_PATH + 8];
  JoinPath(g_Setup.InstallFolder, L"Vantrel.exe", launcher);
  VS_FIXEDFILEINFO info;
  if (ReadFileFixedVersion(launcher, &info)) FormatDisplayVersion(info.dwProductVersionMS, info.dwProductVersionLS, version);
  // InstallFolder ends in a backslash, so the quoted path is the installed Setup.exe, started with
  // /r.
  swprintf(uninstall, MAX_PATH + 8, L"\"%lsSetup.exe\" /r", g_Setup.InstallFolder);
  SetValue(key, L"DisplayName", L"Vantrel");
  SetValue(key, L"DisplayIcon", launcher);
  SetValue(key, L"DisplayVersion", version);
  SetValue(key, L"Publisher", L"Dravensko");
  SetValue(key, L"InstallLocation", g_Setup.InstallFolder);
  SetValue(key, L"UninstallString", uninstall);
  SetValue(key, L"URLInfoAbout", L"https://www.dravensko.example/");
  SetValue(key, L"HelpLink", L"https://www.dravensko.example/");
  SetValue(key, L"URLUpdateInfo", L"https://www.dravensko.example/vantrel/download/");
  SetValue(key, L"Contact", L"vantrel@dravensko.example");
  RegCloseKey(key);
}

static void DeleteIfExists(const wchar_t* path) {
  if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) DeleteFileW(path);
}

static void FinishInstall() {
  // The list is freed first; every entry copied has already been freed.
  FreeInstallFiles();
  if (g_Setup.RegisterAtStartup && g_Setup.StartThroughAdmin) {
    RegisterLogonTask();
  } else if (g_Setup.RegisterAtStartup) {
    CreateShortcut(CSIDL_STARTUP, TRUE, FALSE);
    if (g_SetupPlatform.OsVersion() >= 600) {
      wchar_t arguments[80];
      swprintf(arguments, 80, L"/Delete /TN \"%ls\" /F", kTaskName);
      RunSystemProgram(L"schtasks.exe", arguments);
    }
  }
  if (g_Setup.DesktopShortcut) CreateShortcut(CSIDL_DESKTOPDIRECTORY, TRUE, g_Setup.DesktopThroughAdmin);
  WriteUninstallKey();
  wchar_t path[MAX_PATH];
  if (JoinPath(g_Setup.InstallFolder, L"Vantrel.chm", path)) DeleteIfExists(path);
  // Room for a user name of up to 256 characters and its terminator.
  wchar_t user[257];
  DWORD chars = 257;
  if (!GetUserNameW(user, &chars)) user[0] = 0;
  for (const wchar_t* name : {L"Mode1.vic", L"Mode2.vic"}) {
    wchar_t own[MAX_PATH], shared[MAX_PATH];
    swprintf(own, MAX_PATH, L"%lsData\\%ls\\%ls", g_Setup.InstallFolder, user, name);
    swprintf(shared, MAX_PATH, L"%lsData\\%ls", g_Setup.InstallFolder, name);
    DeleteIfExists(user[0] && GetFileAttributesW(own) != INVALID_FILE_ATTRIBUTES ? own : shared);
  }
}

BOOL RunInstallStep(HWND status, HWND progress) {
  wchar_t text[512];
  int step = g_Setup.Step;
  if (step == 0) {
    g_Setup.Failed = FALSE;
    if (status && LoadSetupString(IDS_SETUP_UPDATING, text, 512)) SetWindowTextW(status, text);
    // A folder that cannot be made shows its own message; the copies that follow then fail and set
    // Failed.
    EnsureInstallFolder(g_Setup.InstallFolder);
    ListInstallFiles();
    // With 3 listed files Total is 8: step 0 lists, 1 to 4 copy program files, 5 to 7 copy the
    // list, and step 8 finishes and returns FALSE.
    g_Setup.Total = g_Setup.FileCount + 5;
    if (progress) SendMessageW(progress, PBM_SETRANGE32, 0, g_Setup.Total);
    if (g_Setup.CopyFiles) {
      if (status && LoadSetupString(IDS_SETUP_COPYING, text, 512)) SetWindowTextW(status, text);
    } else {
      // Without copying, FileCount is 0 and Total 5. Step becomes 4 and is raised to 5 below, so
      // the next call finishes; the bar moves 4 here and 1 more below.
      g_Setup.Step = g_Setup.Total - 1;
      if (progress) SendMessageW(progress, PBM_DELTAPOS, g_Setup.Total - 1, 0);
    }
  } else if (step <= 4) {
    if (!CopyInstallFile(kProgramFiles[step - 1])) g_Setup.Failed = TRUE;
  } else if (step < g_Setup.Total) {
    int index = step - 5;
    // An entry already freed, or an index past the list, does nothing, but the step still counts.
    if (index < g_Setup.FileCount && g_Setup.Files[index]) {
      if (!CopyInstallFile(g_Setup.Files[index])) g_Setup.Failed = TRUE;
      // Each name is freed as soon as it is copied, so the list shrinks in memory as the steps go
      // on.
      HeapFree(GetProcessHeap(), 0, g_Setup.Files[index]);
      g_Setup.Files[index] = nullptr;
    }
  } else {
    FinishInstall();
  }
  if (progress) SendMessageW(progress, PBM_DELTAPOS, 1, 0);
  g_Setup.Step++;
  // Step has already moved on; the test uses the step just run, so only the finishing step returns
  // FALSE.
  return step < g_Setup.Total;
}
