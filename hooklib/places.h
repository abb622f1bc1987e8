// Place tests of mouse actions: corners and edges of the desktop, title
// bars, the desktop background and the background of a folder window.
#pragma once
#include "hooklib/vnhook.h"

// Place codes posted with WMA_MOUSEACTION.
enum : int {
  PLACE_ANYWHERE = 0,   // 1..4 corners, 5..8 edges: type + 1
  PLACE_TITLEBAR = 9,
  PLACE_DESKTOP = 10,
  PLACE_FOLDER = 11,
};

// whereBits of a MouseActionEntry.
enum : UINT32 {
  WHERE_ANYWHERE = 0x1,
  WHERE_CORNERS_EDGES = 0x1FE,  // 0x2 << type, type 0..7
  WHERE_TITLEBAR = 0x200,
  WHERE_DESKTOP = 0x400,
  WHERE_FOLDER = 0x800,
};

// TRUE when pt lies in corner (type 0..3) or on edge (4..7) of the desktop
// made of the monitor rectangles of d, with d's margins.
BOOL CheckPtOnEdge(const SharedHookData* d, POINT pt, int type);

// PLACE_DESKTOP, PLACE_FOLDER or -1 for a click on window at pt; the
// programs it asks are waited for kPlaceWaitMs in all at most.
int IsExplorerWindow(HWND window, POINT pt, UINT whereBits, int actionIndex);

// The first place of whereBits that applies to a click of action at pt on
// window, in the order corners, edges, title bar, desktop or folder,
// anywhere; -1 when none does. Within kPlaceWaitMs in all.
int FindActionPlace(const SharedHookData* d, UINT whereBits, int actionIndex, HWND window,
                    POINT pt);

// How long the place tests of one click may wait, in all, for the programs
// they ask (the window's title bar test, a list view's hit test, UI
// Automation about a folder window's background); a late answer counts as
// no such place. The system removes a low-level hook, silently and for
// good, that keeps input waiting beyond its own limit (300 ms, 200 with
// LowLevelHooksTimeout); a hung program must not cost every gesture.
const DWORD kPlaceWaitMs = 160;

// UI Automation's answer about the folder window's background at pt, asked
// on a thread of the process's pool and waited for ms at most, whichever
// hook asks (ItemsViewBackgroundWithin). When window belongs to this thread
// (the ordinary hook runs on the thread that owns the window, which alone
// can answer what UI Automation sends it), this thread answers while it
// waits.
BOOL IsItemsViewBackground(HWND window, POINT pt, DWORD ms);

// The items-view background test of g_HookEnv, asked on a thread of the
// process's pool and waited for ms at most: a late answer, or one still
// running from an earlier click, counts as FALSE (not background). With
// answerSent this thread handles the messages sent to it meanwhile.
BOOL ItemsViewBackgroundWithin(POINT pt, DWORD ms, bool answerSent);

// Sends msg to a window that may belong to a hung program, from inside the
// input path: waits ms at most. FALSE when it did not answer.
BOOL SendMessageBriefly(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD ms,
                        DWORD_PTR* answer);

// Platform tests behind the hook environment (real implementations).
BOOL HitTestRemoteListView(HWND list, POINT pt, DWORD ms);
BOOL IsItemsViewBackgroundAt(POINT pt);
