// The launcher window's procedure: input, requests from other processes and
// threads (private WMA_ messages), and system notifications.
#pragma once
#include <windows.h>
#include <shlobj.h>

// MainWindowState::Flags.
enum : UINT {
  WSF_SHOWN_NOACTIVATE = 0x20,   // shown without activation
  WSF_MENU_OPEN = 0x40,          // a context menu of the window is tracked
  WSF_TRAY_MENU = 0x80,          // the tray menu is open
  // A keyboard or menu interaction (a launcher command not from the mouse,
  // a right press, the menu key): a context menu may open, and hiding
  // brings the window to the front before it goes.
  WSF_MENU_PENDING = 0x100,
  WSF_SUBMENU_OPEN = 0x400,      // a sub-menu window is open
  WSF_STANDBY = 0x80000000,      // parked at the standby position
};

// Power state bits (WM_POWERBROADCAST).
enum : UINT {
  PWS_SUSPENDED = 0x1,
  PWS_RESUMED = 0x2,
  PWS_SKIP_LISTS = 0x4,
};

const int kSkinNameChars = 260;


// WMA_OPENLOCATION (lParam) from the sub-menus.
enum : UINT {
  OLF_AT_POINT = 0x2000,      // opens at LocationPoint
  OLF_ITEM_AS_MENU = 0x4000,  // the button itself opens as a menu ("Open as Menu")
};

struct MainWindowState {
  UINT Flags;
  UINT TaskbarCreatedMsg;
  HWND PrevForeground;   // window in front before the launcher was shown
  int AutoHide;          // armed by show mode 0x100
  int Activated;         // the last show activated the window
  int ImeWasOn;          // the IME was switched off on activation
  UINT PowerState;
  DWORD SubMenuOpenedTick;  // when the last sub-menu window opened
  int PendingCloseLevel;    // 1 + the lowest level a refused close still has to reach; 0 none
  DWORD PendingCloseTree;   // the tree that close was meant for; 0 whichever is open
  // The sub-menus may lose the foreground for a moment (a committed rename
  // until the menu took the name): the focus check leaves them open.
  int FocusCheckSuspended;
  // Where a location asked for by a sub-menu opens as a menu (WMA_OPENLOCATION
  // with 0x2000); valid while LocationPointSet.
  POINT LocationPoint;
  int LocationPointSet;
  // The one skin-name buffer WMA_SELECTSKIN accepts (QueueSkinSelection).
  wchar_t SkinRequest[kSkinNameChars];
};

// Timer ids of the launcher window.
enum {
  TIMER_MULTICLICK = 1,
  TIMER_HOTKEY = 2,
  TIMER_BUTTONKEY = 3,
  TIMER_PRESSHOLD = 4,
  TIMER_TRAYCLICK = 5,
  TIMER_PROCWATCH = 6,
  TIMER_PAGEDELAY = 7,
  TIMER_DRAGHOVER_PAGE = 8,
  TIMER_DRAGHOVER_MENU = 9,
  TIMER_BALLOON = 14,
  TIMER_HOOKSTATE = 15,
  TIMER_MENUCLOSER = 16,
  // The process watch's retries (procwatch.cpp), run through its own callback.
  TIMER_GUARD_RETRY = 17,
  TIMER_CHECK_RETRY = 18,
  TIMER_WATCH_RETRY = 19,
  TIMER_RELEASE_RETRY = 20,  // buttons let go of while the lock was held elsewhere
  TIMER_CLOSESUBMENUS = 21,  // asks the sub-menus again after a refused close
  TIMER_FIRSTSHOW = 22,      // PrepareFirstShow once the start-up is over
};

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Creates the launcher window (hidden, 1x1 at 0,0); NULL on failure.
HWND CreateMainWindow(HINSTANCE instance);

// 1 when a private message from another thread or process carries values
// the launcher may act on; the window drops it otherwise.
int IsPrivateMessageValid(UINT message, WPARAM wParam, LPARAM lParam);

// Copies the name into the launcher's skin-request buffer and posts
// WMA_SELECTSKIN with it; 0 when refused (a dialog or menu is open).
int QueueSkinSelection(const wchar_t* name);

// Waits, polling every 100 ms, for window to be the foreground window;
// gives up after timeoutMs. 1 when it came to the front.
int WaitForForeground(HWND window, DWORD timeoutMs);

// The sub-menu focus check (ticker, WM_ACTIVATE): unless suspended
// (MainWindowState::FocusCheckSuspended), when no dialog is open,
// 400 ms after the last sub-menu opened, and nothing holds the tree (the
// sub-menus' own answer; without it, neither the foreground window nor the
// cursor is in an open sub-menu), WMA_CLOSESUBMENUS closes them.
void CheckSubMenuFocus();
// The same from another thread (the ticker): asked of the window's thread.
void PostSubMenuFocusCheck();
int ShouldCloseSubMenus(int dialogOpen, DWORD sinceOpenedMs, int foregroundInMenu, int cursorInMenu);
// A refused WMA_CLOSESUBMENUS (level, tree) joins the close a timer asks
// again (pending: 1 + level, 0 none): a close of another tree replaces it,
// one of the same tree keeps the lower level.
void MergeRefusedClose(int* pendingLevel, DWORD* pendingTree, int level, DWORD tree);

// The program ends when hidden in /n mode with nothing running; otherwise
// hiding may trim the working set (Option1 0x1000). 1 when it was asked to
// end (WM_CLOSE posted).
int EndIfIdleAfterHide();
