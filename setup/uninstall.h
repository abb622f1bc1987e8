// The uninstaller: "/r" asks and hands over to a temporary copy, which with
// "/x" removes what the installer made.
#pragma once
#include <windows.h>

// TRUE when the command line was an uninstall switch (the installer ends).
BOOL ParseSetupCommandLine(const wchar_t* cmdline);
INT_PTR CALLBACK UninstallDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Widens and lengthens the uninstall dialog until its status text fits
// unwrapped (a path cut at a line's end would name nothing), within the
// screen, with Close below it.
void FitStatusText(HWND dialog);
// Asks whether the settings go too when any settings place exists; the
// answer (kept when not asked or not Yes) into g_Setup.RemoveSettings.
BOOL AskRemoveSettings();
// Program files, data folders, the install folder, and with
// g_Setup.RemoveSettings the settings places; then the key, the shortcuts
// and the task. TRUE when everything that was to go went.
BOOL RunUninstall();
// The last page's text after RunUninstall gave ok: the result, then the
// settings folders kept and what could not be deleted, each by its path.
void FormatUninstallResult(BOOL ok, wchar_t* out, int chars);
BOOL DeleteInstallFile(const wchar_t* folder, const wchar_t* name);
// Removes folder and everything in it; links inside are removed as links,
// never followed.
BOOL DeleteFolderTree(const wchar_t* folder);
LONG DeleteRegKeyTree(HKEY root, const wchar_t* path);
// The install folder of the Uninstall entry when it is safe to remove:
// a full path that is not a root and agrees with InstallLocation.
BOOL ReadRemovableInstallFolder(wchar_t* folder);
