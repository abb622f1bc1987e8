// Opening sub-menu entries: child levels cascade beside their item, buttons
// go down the launch road, files and folders of folder menus open through
// the shell, a selection opens entry by entry, and a menu's own folder or
// its parent folder opens.
#pragma once
#include <windows.h>
#include <shellapi.h>

struct ButtonInfo;
struct OpenMenu;
struct SmItem;

// Calls tests replace; filled with the real ones at start-up.
struct SmOpenPlatform {
  void (*LaunchItem)(ButtonInfo* item, UINT flags, POINT* where);
  BOOL(WINAPI* ShellExecuteExW)(SHELLEXECUTEINFOW* info);
  HRESULT (*ShellExecuteViaDesktop)(const wchar_t* file, const wchar_t* parameters, const wchar_t* directory,
                                    const wchar_t* verb, int show);
  int (*Elevation)();  // 1 full elevated token, 2 limited, 0 other
  int (*ConfirmManyFiles)(HWND owner, int count);  // 1 go on
  void (*HideLauncher)();
};
extern SmOpenPlatform g_SmOpenPlatform;
void InitSubMenuOpenPlatform();

// Sources of OpenSubMenuSelection.
enum : int { SMO_SRC_KEY = 256, SMO_SRC_RELEASE = 514, SMO_SRC_DOUBLE = 515 };
const int kSmManyFiles = 20;

// An entry whose level opens beside it.
int IsSmContainer(const SmItem* it);
// Buttons whose Open cascades instead of launching.
int IsChildMenuLike(const ButtonInfo* b);
int OpenSubMenuSelection(OpenMenu* m, int source);
int OpenSubMenuItem(OpenMenu* m, int index, const wchar_t* parameters);
void OpenCurrentCascade(OpenMenu* m, int byKeyboard);
int OpenCascadeMenu(OpenMenu* m, int item, int byKeyboard);
void CALLBACK SubMenuCascadeTimerProc(HWND window, UINT, UINT_PTR id, DWORD);
void CALLBACK SubMenuCloseChildTimerProc(HWND window, UINT, UINT_PTR id, DWORD);
int OpenSubMenuFolder(OpenMenu* m);
// Closes the tree and opens the folder above the root's (or this level's)
// as a new menu at the same place, its cursor on the folder left. 0 when
// there is none (the desktop) or a request is pending. The tree stays
// while its last level goes, and WMA_DEFERREDDROP to the launcher's
// window opens the folder in it (OpenPendingParentFolder).
int OpenParentFolderMenu(int level);
// WMA_DEFERREDDROP: the stored parent folder as the root level of the
// tree kept for it, owned by owner; the request is used up. 1 when opened.
int OpenPendingParentFolder(HWND owner);
// Forgets a stored request (another tree opens, the launcher ends).
void DropParentFolderRequest();
// The working folder for an entry of a folder with this path (a bare drive
// gets its backslash).
void SmWorkingDirectory(const wchar_t* folderPath, wchar_t* out, int outChars);
