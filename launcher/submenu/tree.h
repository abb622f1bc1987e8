// The open tree shared by the files of the sub-menu subsystem.
#pragma once
#include <windows.h>

#include "submenu/options.h"
#include "submenu/records.h"

// Heap of one tree: kept by the tree and by every builder still running,
// destroyed by whoever lets go last.
struct SmHeap {
  HANDLE Heap;
  volatile LONG Refs;
};

// SubMenuTree::State bits.
enum : LONG {
  SMTS_CREATING = 0x1,
  SMTS_REBUILDING = 0x2,
  SMTS_CLOSING = 0x4,
  SMTS_DRAGGING = 0x8,
  SMTS_TIPS = 0x10,
  SMTS_REOPEN_PARENT = 0x20,
  SMTS_POPUP = 0x40,        // a modal popup menu is up: the cursor item stays
  SMTS_CURSOR_KEPT = 0x80,  // the mouse leaves the hover alone until it moves
  SMTS_KEYBOARD = 0x100,    // the last navigation came from the keyboard
  SMTS_KEY_TAKEN = 0x200,   // a key-down ran a command: its character is not typed
};

const int kSmFontSlots = 8;
const int kSmOptionChars = 1024;

struct SubMenuTree {
  int Open;
  SmHeap* Heap;
  OpenMenu** Stack;
  int Count;
  volatile LONG State;
  DWORD OpenedTick;
  SubMenuOptions Options;
  wchar_t OptionText[kSmOptionChars + 1];
  SubMenuFontEntry Fonts[kSmFontSlots];
  int FontCount;
  HWND Host;  // takes OpenSubMenu requests from other threads when no launcher window does
  DWORD Serial;  // of the tree open now; a close posted for it names it
};
extern SubMenuTree g_SmTree;
extern volatile LONG g_SmBuilders;

void* SmAlloc(SmHeap* heap, size_t bytes);
void SmFree(SmHeap* heap, void* block);
void ReleaseSmHeap(SmHeap* heap);
wchar_t* SmCopyText(SmHeap* heap, const wchar_t* text);

// Per-level owner count: the window and the running builder each hold one;
// the last to let go frees the record (builder.cpp).
struct SmLevelOwners {
  OpenMenu Menu;
  SmHeap* Heap;
  volatile LONG Owners;
};
inline SmLevelOwners* OwnersOf(OpenMenu* m) { return reinterpret_cast<SmLevelOwners*>(m); }
void ReleaseSmLevel(OpenMenu* m);
void FreeSmItem(SmHeap* heap, SmItem* item);
// An entry of a button lets go of it (a blank row until the level is built
// again): its button, name and icon.
void DetachSmButton(SmHeap* heap, SmItem* item);
void FreeSmItemArray(SmHeap* heap, SmItem** items, int count);

// builder.cpp
// Calls of the builder that tests hold a build at; empty in the program.
struct SmBuilderSeams {
  // A build of buttons (a child menu or the history) took its entries
  // from the store and let go of the store's lock.
  void (*EntriesTaken)(OpenMenu* m);
  // A folder level's icon pass after showing begins (ended 0, the window
  // took the build) or has every icon (ended 1, before they go over).
  void (*IconPass)(OpenMenu* m, int ended);
};
extern SmBuilderSeams g_SmBuilderSeams;
// Starts a build of the level; a builder still running is told to stop and
// the new one starts when it has ended (at once when it ends within 100
// ms). 1 when started or queued.
int StartSubMenuBuilder(OpenMenu* m);
// Stops the level's builds (the stop bit and a new build number).
void StopSubMenuBuild(OpenMenu* m);
// 1 from the start of a build until the window adopted its items.
int SubMenuBuilding(const OpenMenu* m);
// The build on the calling thread (the window thread's second try).
int BuildSubMenuNow(OpenMenu* m);
// Size, times and extension of the level's folder entries built without
// them (sorted by name), for a sort by another key (window thread).
void ReadMissingSmFileData(OpenMenu* m);
// Entries of the folders on disk ("." and ".." aside), the second one's
// added; -1 when the first has no path or cannot be read.
int CountFolderEntries(LPCITEMIDLIST folder, LPCITEMIDLIST second);
void FreeSmIconSet(SmHeap* heap, SmIconSet* set);
// After the level's entries were sorted again: where each entry of the
// build stands now, for the build's icon pass (window thread).
void NoteSmItemPlaces(OpenMenu* m);
// The default icons of Internet shortcuts kept while a tree is open.
void FreeSmUrlIcons();
void DestroyOpenMenu(OpenMenu* m);
// The shell folder of an ID list (the desktop for an empty one), or null.
IShellFolder* BindShellFolder(LPCITEMIDLIST folder);
// Makes the items the builder finished the level's own, and lays it out
// (window thread).
void AdoptBuiltItems(OpenMenu* m);
// The design values of a level at its DPI.
struct SmMetrics;
void SubMenuMetrics(int dpi, SmMetrics* out);
// Widths of the four frame pieces from firstSlot (left, top, right,
// bottom) at dpi.
RECT SkinFrameWidths(int firstSlot, int dpi);
// The window's layout from its items: size, position, item rectangles.
void SizeAndPlaceSubMenu(OpenMenu* m);

// storebuttons.cpp: the store's outlets of the open levels.
void BindSubMenuStoreOutlets();

// place.cpp
// Which entry a level keeps (its open child, where the cursor goes): a
// folder level by the entry's name (a heap copy), other kinds by the
// index plus one held in the pointer itself. Null for index -1. A name
// given to a level of any kind is found by name.
wchar_t* MakeSmItemMark(int kind, SmHeap* heap, int index, const wchar_t* name);
void FreeSmItemMark(int kind, SmHeap* heap, wchar_t** mark);
// The entry a mark names, or -1: folder levels compare names without case
// among folders (foldersOnly) or among entries with a button or ID list.
int FindMarkedSmItem(int kind, SmItem* const* items, int count, const wchar_t* mark, int foldersOnly);
void PrepareLevelFont(OpenMenu* m);
// 1 while the level's builder thread runs; a finished one's handle is
// closed (window thread).
int SubMenuBuilderRunning(OpenMenu* m);
void LayoutSubMenuItems(OpenMenu* m);
// Places a level again; a folder or child menu whose entries changed in
// number (unless SMS_KEEP_ITEMS) is built again instead: 1 then.
int PlaceSubMenuWindow(OpenMenu* m);
// The entry in its parent a level cascades from moved (a sort): from that
// level up each goes beside its entry again, keeping its items.
void ReanchorSubMenuLevels(int from);
// The level's items changed (buttons moved, renamed or deleted): it is
// built again beside its entry, keeping its window. 1 when started.
int RebuildSubMenuLevel(int level);
// Every level above the launcher's window again, each over the one it
// cascades from.
void RaiseSubMenuLevels();
// The drag images shown (the launcher's and a sub-menu item's) go above
// the topmost levels again, when levels are layered.
void RaiseDragWindows();

// paint.cpp
void RedrawSubMenu(HDC dc, OpenMenu* m);
// The whole level into dc over the client rectangle c (inclusive).
void PaintSubMenu(HDC dc, OpenMenu* m, RECT c);
// One scroll button (0 up or left, 1 down or right) as its state is now;
// alone: over the background under it, for a redraw of the button alone.
void DrawSmScrollButtons(HDC dc, OpenMenu* m, int which, int alone);
// Levels are layered windows drawn through their back buffer whenever the
// system has layered windows, with or without a skin.
int SubMenusLayered();
// The whole level again: into its back buffer and pushed when layered
// (the buffer follows the window's size), else a repaint is queued.
void RefreshSubMenu(OpenMenu* m);
// The same on the window's turn: a layered level gets its back buffer at
// the window's size now and WMA_SMREDRAW posted (one at a time); a painted
// one is invalidated.
void PostSubMenuRedraw(OpenMenu* m);
// WMA_SMREDRAW: the whole level into its back buffer and pushed, or
// straight into a window DC when the window is painted.
void DrawWholeSubMenu(OpenMenu* m);
// One item as it is now into dc, over the client rectangle (inclusive).
void DrawSubMenuItemInto(HDC dc, OpenMenu* m, int index, RECT client);
// The visible items from .. to as they are now, pushed once when layered.
void RedrawSubMenuItems(OpenMenu* m, int from, int to);
// Two items (the old and the new current one) with one push.
void RedrawSubMenuItemPair(OpenMenu* m, int a, int b);
// A text design of the classic look from the system colours (SKT_*).
DesignColors ClassicItemDesign(int which);
// The search window's back and frame pieces over r (inclusive).
void DrawSearchWindowBackground(HDC dc, RECT r, int dpi, RECT frame);
void LoadSubMenuString(int id, wchar_t* buf, int count);
int FindLevelOfWindow(HWND w);
