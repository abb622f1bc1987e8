// The installer's platform calls that a test must not make for real, or
// that Wine answers differently from Windows: the desktop user's token,
// per-user folders, hidden SCHTASKS runs, the start as the desktop user,
// the uninstaller's start of its copy, moves of files in use, listings of
// folders, the clock's waits and message boxes. Bound with the real calls
// by BindSetupPlatform at start-up.
#pragma once
#include <windows.h>
#include <shellapi.h>

struct SetupPlatform {
  int (*OsVersion)();
  // The shell's token and its loaded profile into g_Setup; FALSE when there
  // is no shell window, process, token or profile (Wine has no shell).
  BOOL (*TakeShellUserToken)();
  // A folder of the desktop user (CSIDL) into out (MAX_PATH).
  HRESULT (*GetUserFolderPath)(int csidl, wchar_t* out);
  // Runs the program application (a full path) with cmdline hidden,
  // waiting up to 5 s; FALSE when it did not start. output, when not NULL,
  // is an inheritable handle that becomes the program's standard output.
  // (Wine's SCHTASKS cannot create or delete tasks.)
  BOOL (*RunHidden)(const wchar_t* application, const wchar_t* cmdline, HANDLE output);
  HRESULT (*ShellExecuteAsShellUser)(const wchar_t* program);
  // The uninstaller's start of its temporary copy.
  BOOL(WINAPI* ShellExecuteExW)(SHELLEXECUTEINFOW* info);
  // Where the temporary folder lies on another volume, Windows moves a file
  // there by copying it.
  BOOL(WINAPI* MoveFileExW)(LPCWSTR from, LPCWSTR to, DWORD flags);
  // The uninstaller's walk of a folder. On Windows a name added to the
  // folder during the walk shows up in it when it sorts after the last one
  // shown; Wine lists what was there at the start.
  HANDLE(WINAPI* FindFirstFileW)(LPCWSTR pattern, LPWIN32_FIND_DATAW found);
  BOOL(WINAPI* FindNextFileW)(HANDLE find, LPWIN32_FIND_DATAW found);
  BOOL(WINAPI* FindClose)(HANDLE find);
  void(WINAPI* Sleep)(DWORD);
  // A message box of string id, %s filled with arg (or arg appended when
  // the text has no %s); caption "Vantrel", owner the wizard.
  int (*ShowMessage)(int id, UINT flags, const wchar_t* arg);
};

extern SetupPlatform g_SetupPlatform;

void BindSetupPlatform();
// <system folder>\name into out (MAX_PATH); FALSE when it does not fit.
BOOL SystemProgramPath(const wchar_t* name, wchar_t* out);
// Runs the system folder's program name (e.g. "schtasks.exe") hidden with
// arguments, by its full path: it runs elevated, and a program of that name
// beside Setup.exe or in the current folder must never be taken instead.
// output: see RunHidden.
BOOL RunSystemProgram(const wchar_t* name, const wchar_t* arguments, HANDLE output = nullptr);
// UnloadUserProfile, bound by name from the system folder.
BOOL UnloadShellProfile(HANDLE token, HANDLE profile);
// A string of the language library, else of the program, into out.
int LoadSetupString(int id, wchar_t* out, int chars);
// String id with its first %s or %u filled with arg (arg appended when it
// has neither; nothing when arg is NULL), into out.
void FormatSetupString(int id, const wchar_t* arg, wchar_t* out, int chars);
// The module that holds dialog template id: the language library when it
// has it, else the program.
HINSTANCE SetupTemplateModule(int id);
