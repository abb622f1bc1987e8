// The installer's one state record: the desktop user's token, the folders,
// the language library, the wizard's choices and the step counter.
#pragma once
#include <windows.h>

#include "setup/startoptions.h"

const int kLeftBehindNamed = 8;
const int kAtRestartKept = 16;

struct SetupState {
  HINSTANCE Instance;
  HANDLE ShellToken;   // the desktop shell's token, or NULL
  HANDLE Profile;      // its loaded profile, or NULL
  wchar_t SetupFolder[MAX_PATH];    // with trailing backslash
  wchar_t InstallFolder[MAX_PATH];  // with trailing backslash
  BOOL PreviousInstall;
  HMODULE LanguageDll;  // NULL: the program's own resources
  wchar_t LanguagePath[MAX_PATH];
  HWND Sheet;           // owner of message boxes once the wizard exists

  BOOL RegisterAtStartup, StartThroughAdmin, DesktopShortcut, DesktopThroughAdmin;
  BOOL CopyFiles;
  wchar_t StartupOptions[kStartOptionChars];
  wchar_t DesktopOptions[kStartOptionChars];

  BOOL RemoveSettings;  // the uninstaller deletes the settings folders and Data too
  // What the uninstaller could not remove, named on its last page: the
  // count of all, the first kLeftBehindNamed of them.
  int LeftBehindCount;
  wchar_t LeftBehind[kLeftBehindNamed][MAX_PATH];
  // What goes at the next restart of Windows: files in use moved aside
  // beside themselves, and the folders that stay only for them; the first
  // kAtRestartKept, in the order they were scheduled.
  int AtRestartCount;
  wchar_t AtRestart[kAtRestartKept][MAX_PATH];

  int Step, Total;
  BOOL Failed;
  wchar_t** Files;  // relative paths of the data files to copy
  int FileCount;
};

extern SetupState g_Setup;

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantrel";
const wchar_t kLauncherClass[] = L"VantrelWndClass";
