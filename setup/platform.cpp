/*
 * Provides the setup globals and the system functions behind the SetupPlatform table, which
 * BindSetupPlatform fills so that the rest of setup reaches the system only through
 * g_SetupPlatform. Strings and dialog templates come from the language DLL when it has them, else
 * from Setup.exe itself. When elevated, the token of the process that owns the shell window stands
 * in for the desktop user, so folder paths are that user's. System programs are started hidden by
 * their full system-folder path, optionally writing into a given handle, and each is awaited for
 * at most five seconds.
 */
#include "setup/platform.h"

#include <shlobj.h>
#include <userenv.h>
#include <wchar.h>

#include "common/desktopshell.h"
#include "common/syslib.h"
#include "common/osversion.h"
#include "setup/state.h"

SetupPlatform g_SetupPlatform;
SetupState g_Setup;

int LoadSetupString(int id, wchar_t* out, int chars) {
  // out is emptied first, so a string found nowhere leaves it empty and the result is 0.
  out[0] = 0;
  if (g_Setup.LanguageDll && LoadStringW(g_Setup.LanguageDll, (UINT)id, out, chars) > 0) return 1;
  // Without a stored instance, the module of the running program holds the strings.
  return LoadStringW(g_Setup.Instance ? g_Setup.Instance : GetModuleHandleW(nullptr), (UINT)id, out, chars) > 0;
}

HINSTANCE SetupTemplateModule(int id) {
  // A dialog template missing from the language DLL comes from Setup.exe.
  if (g_Setup.LanguageDll && FindResourceW(g_Setup.LanguageDll, MAKEINTRESOURCEW(id), (LPCWSTR)RT_DIALOG))
    return g_Setup.LanguageDll;
  return g_Setup.Instance ? g_Setup.Instance : GetModuleHandleW(nullptr);
}

// The profile functions: userenv is no known system library, so it is bound
// from the system folder, never looked for beside Setup.exe.
static FARPROC UserEnvFunction(const char* name) {
  // Loaded once, on first use. A failed load stays null, so every later lookup returns null.
  static HMODULE userenv = LoadSystemLibrary(L"userenv.dll");
  return userenv ? GetProcAddress(userenv, name) : nullptr;
}

BOOL UnloadShellProfile(HANDLE token, HANDLE profile) {
  typedef BOOL(WINAPI * UnloadFn)(HANDLE, HANDLE);
  UnloadFn unload = (UnloadFn)(void*)UserEnvFunction("UnloadUserProfile");
  // FALSE also when the function cannot be found.
  return unload && unload(token, profile);
}

static BOOL RealTakeShellUserToken() {
  typedef BOOL(WINAPI * IsUserAnAdminFn)();
  HMODULE shell32 = LoadSystemLibrary(L"shell32.dll");
  IsUserAnAdminFn isAdmin = shell32 ? (IsUserAnAdminFn)(void*)GetProcAddress(shell32, "IsUserAnAdmin") : nullptr;
  // IsUserAnAdmin missing or FALSE means no token is needed, and ShellToken stays unset.
  if (!isAdmin || !isAdmin()) return TRUE;  // not elevated: our own token is the user's
  HWND shell = GetShellWindow();
  DWORD pid = 0;
  // The shell window's process runs as the desktop user, not as the elevated account.
  if (!shell || !GetWindowThreadProcessId(shell, &pid) || !pid) return FALSE;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, TRUE, pid);
  if (!process) return FALSE;
  HANDLE token = nullptr;
  BOOL opened = OpenProcessToken(process, TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY, &token);
  CloseHandle(process);
  if (!opened) return FALSE;
  // ShellToken is kept even when the profile then fails to load.
  g_Setup.ShellToken = token;
  PROFILEINFOW profile = {};
  profile.dwSize = sizeof profile;
  profile.dwFlags = PI_NOUI;
  wchar_t blank[] = L" ";
  profile.lpUserName = blank;
  typedef BOOL(WINAPI * LoadProfileFn)(HANDLE, PROFILEINFOW*);
  LoadProfileFn load = (LoadProfileFn)(void*)UserEnvFunction("LoadUserProfileW");
  if (!load || !load(token, &profile)) return FALSE;
  g_Setup.Profile = profile.hProfile;
  return TRUE;
}

// Value names under the Shell Folders key, used only when GetOSVersion reports below 500.
static const struct { int csidl; const wchar_t* name; } kShellFolderNames[] = {
    {CSIDL_DESKTOPDIRECTORY, L"Desktop"}, {CSIDL_PROGRAMS, L"Programs"}, {CSIDL_PERSONAL, L"Personal"},
    {CSIDL_FAVORITES, L"Favorites"}, {CSIDL_STARTUP, L"Startup"}, {CSIDL_RECENT, L"Recent"},
    {CSIDL_SENDTO, L"SendTo"}, {CSIDL_STARTMENU, L"Start Menu"}, {CSIDL_MYMUSIC, L"My Music"},
    {CSIDL_MYVIDEO, L"My Video"}, {CSIDL_HISTORY, L"History"}, {CSIDL_MYPICTURES, L"My Pictures"},
};

static HRESULT RealGetUserFolderPath(int csidl, wchar_t* out) {
  out[0] = 0;
  HRESULT hr = E_FAIL;
  if (GetOSVersion() >= 500) {
    // With ShellToken set, the folder is the desktop user's; with none, the current user's.
    hr = SHGetFolderPathW(nullptr, csidl, g_Setup.ShellToken, SHGFP_TYPE_CURRENT, out);
  } else {
    for (const auto& f : kShellFolderNames) {
      if (f.csidl != csidl) continue;
      HKEY key;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                        0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD bytes = MAX_PATH * sizeof(wchar_t), type;
        if (RegQueryValueExW(key, f.name, nullptr, &type, (BYTE*)out, &bytes) == ERROR_SUCCESS && type == REG_SZ)
          hr = S_OK;
        // A registry string need not end in a terminator, so one is forced at the buffer's end.
        out[MAX_PATH - 1] = 0;
        RegCloseKey(key);
      }
    }
  }
  if (FAILED(hr) && csidl == CSIDL_PROGRAM_FILES) {
    wchar_t windows[MAX_PATH];
    UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    // The drive of the Windows folder is used: "D:\Windows" gives "D:\Program Files". An
    // unreadable Windows folder gives drive C.
    if (n >= 2 && windows[1] == L':') swprintf(out, MAX_PATH, L"%c:\\Program Files", windows[0]);
    else wcscpy(out, L"C:\\Program Files");
    hr = S_OK;
  }
  return hr;
}

static BOOL RealRunHidden(const wchar_t* application, const wchar_t* cmdline, HANDLE output) {
  // CreateProcessW may write to the command line.
  size_t chars = wcslen(cmdline) + 1;
  wchar_t* line = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, chars * sizeof(wchar_t));
  if (!line) return FALSE;
  memcpy(line, cmdline, chars * sizeof(wchar_t));
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  if (output) {
    // Only standard output is set. Handles are inherited only when output is given, so the child
    // can write into it.
    si.dwFlags |= STARTF_USESTDHANDLES;
    si.hStdOutput = output;
  }
  PROCESS_INFORMATION pi;
  BOOL started = CreateProcessW(application, line, nullptr, nullptr, output != nullptr, CREATE_UNICODE_ENVIRONMENT,
                                nullptr, nullptr, &si, &pi);
  HeapFree(GetProcessHeap(), 0, line);
  if (!started) return FALSE;
  CloseHandle(pi.hThread);
  // After five seconds the wait gives up; TRUE says only that the program was started.
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hProcess);
  return TRUE;
}

BOOL SystemProgramPath(const wchar_t* name, wchar_t* out) {
  UINT n = GetSystemDirectoryW(out, MAX_PATH);
  if (!n || n + 1 + wcslen(name) >= MAX_PATH) {
    out[0] = 0;
    return FALSE;
  }
  // "C:\Windows\system32" with "schtasks.exe" becomes "C:\Windows\system32\schtasks.exe"; a result
  // that would not fit is refused with out emptied.
  out[n] = L'\\';
  wcscpy(out + n + 1, name);
  return TRUE;
}

BOOL RunSystemProgram(const wchar_t* name, const wchar_t* arguments, HANDLE output) {
  wchar_t program[MAX_PATH];
  if (!SystemProgramPath(name, program)) return FALSE;
  // The 4 extra characters are the two quotes, the space and the terminator.
  size_t chars = wcslen(program) + wcslen(arguments) + 4;
  wchar_t* line = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, chars * sizeof(wchar_t));
  if (!line) return FALSE;
  swprintf(line, chars, L"\"%ls\" %ls", program, arguments);
  // The full path is passed as the application too, so the program is never searched for.
  BOOL started = g_SetupPlatform.RunHidden(program, line, output);
  HeapFree(GetProcessHeap(), 0, line);
  return started;
}

// Started through the desktop's shell view, the program runs as the desktop
// user without elevation.
static HRESULT RealShellExecuteAsShellUser(const wchar_t* program) {
  return ShellExecuteViaDesktop(program, g_Setup.StartupOptions, g_Setup.InstallFolder, nullptr, SW_SHOWNORMAL);
}

void FormatSetupString(int id, const wchar_t* arg, wchar_t* out, int chars) {
  wchar_t format[1024];
  // A missing string shows its number, so the message is never empty.
  if (!LoadSetupString(id, format, 1024)) swprintf(format, 1024, L"%d", id);
  // The argument goes in as text: a library's string is no format we trust.
  wchar_t* mark = wcsstr(format, L"%s");
  // Only the first "%s", or the first "%u" when there is none, takes the argument. "Cannot copy
  // %s." with "C:\x" gives "Cannot copy C:\x."; with no marker the argument is appended.
  if (!mark) mark = wcsstr(format, L"%u");
  if (mark && arg) {
    *mark = 0;
    swprintf(out, chars, L"%ls%ls%ls", format, arg, mark + 2);
  } else {
    swprintf(out, chars, L"%ls%ls", format, arg ? arg : L"");
  }
}

static int RealShowMessage(int id, UINT flags, const wchar_t* arg) {
  wchar_t text[2048];
  FormatSetupString(id, arg, text, 2048);
  // The sheet owns the box, which is brought to the foreground.
  return MessageBoxW(g_Setup.Sheet, text, L"Vantrel", flags | MB_SETFOREGROUND);
}

void BindSetupPlatform() {
  // This must run before any g_SetupPlatform call; wWinMain does it right after limiting the DLL
  // search.
  SetupPlatform& p = g_SetupPlatform;
  p.OsVersion = GetOSVersion;
  p.TakeShellUserToken = RealTakeShellUserToken;
  p.GetUserFolderPath = RealGetUserFolderPath;
  p.RunHidden = RealRunHidden;
  p.ShellExecuteAsShellUser = RealShellExecuteAsShellUser;
  p.ShellExecuteExW = ShellExecuteExW;
  p.MoveFileExW = MoveFileExW;
  p.FindFirstFileW = FindFirstFileW;
  p.FindNextFileW = FindNextFileW;
  p.FindClose = FindClose;
  p.Sleep = Sleep;
  p.ShowMessage = RealShowMessage;
}
