// The sub-menu windows: menu trees opened from the launcher (child menus,
// folders, the history, the last menu, the clipboard folder), their levels
// and cascades, closing from the top down, and a read-only view of the open
// levels. Everything here runs on the launcher's thread; OpenSubMenu may
// be called from launch threads and hands the request over.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

struct ButtonInfo;
struct FontEntry;
struct OpenMenu;
struct SmItem;

// Menu types of OpenSubMenu besides a folder path (3) and a shell item (6).
enum : UINT {
  SMT_CHILDMENU = 16,
  SMT_CLIPBOARD = 0x4066,
  SMT_HISTORY = 0x4069,
  SMT_LAST = 0x406A,
  SMT_SPECIAL = 0x2000,   // with a CSIDL in the low byte
  SMT_LAST_CHILD = 0x10000,
  SMT_LAST_FOLDER = 0x20000,
};

// type: a menu type; source: child-menu number + 1, a path, or an ID list
// (copied); flags: caller flags (SMF_*) among the launch flags. Nonzero
// when the root level was created.
int OpenSubMenu(UINT type, INT_PTR source, const wchar_t* options, POINT pt, UINT flags);
// One level: kind, folder (copied), second folder (taken over), owner,
// anchor, cursor name (copied; (wchar_t*)-1 puts the cursor on the first
// item). 1 when the window and its builder were made.
int CreateSubMenuWindow(int kind, LPCITEMIDLIST folder, LPITEMIDLIST second, HWND owner, RECT anchor,
                        const wchar_t* cursorName);
// Closes the levels from the top down to level. The second argument is
// force: a level whose builder does not stop within 100 ms is hidden and
// left to its builder (force), or keeps the tree open (0: answer 0, the
// caller asks again). Closing from level 0 records the last menu.
int CloseSubMenus(int level, int force);
int ShowSubMenuWindow(int level, int keep);
int IsSubMenuTreeOpen();
// The open tree's number, 0 when none is open. WMA_CLOSESUBMENUS names it
// in lParam; 0 there closes whichever tree is open.
DWORD SubMenuTreeId();
// Posts WMA_CLOSESUBMENUS (level) for the tree open now to the launcher's
// window, or the helper window without one: a tree opened meanwhile by a
// request queued before it stays open.
void PostCloseSubMenus(int level);
// Opens the child menu or folder of a button that lies in an open child
// menu beside its item, else as a new tree at the cursor.
void OpenButtonInSubMenu(ButtonInfo* item);
LRESULT CALLBACK SubMenuWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Fills the launcher's outlets with the sub-menu entry points and makes
// the helper window that takes requests from other threads (start-up, on
// the launcher's thread).
void BindSubMenuOutlets(HINSTANCE instance);
// After a file operation: a folder level in front is built again, a Recycle
// Bin level in front closes the menus.
void RefreshFrontFolderMenu();
// Closes every level at exit, whatever the builders do.
void ShutdownSubMenus();

// The text of the clipboard turned into one folder path: blanks for tabs,
// line ends and quotes, trimmed; at most outChars - 1 characters.
void CleanClipboardPath(const wchar_t* text, size_t textChars, wchar_t* out, int outChars);
int ClipboardFolderPidl(LPITEMIDLIST* out, UINT type, UINT flags);

// --- whether the open tree stays (focus.cpp) -----------------------------------------

struct SmFocusLevel {
  int Front;         // it (or a window it owns) is the foreground window
  int Busy;          // in a mouse, key or command handler (a box or popup up), or closing
  int DragOver;      // an OLE drag is over it
  int Rebuilding;    // shown, and built again, for a short while so far
  int CursorInBody;  // shown with the cursor inside it, its shadow aside
};
struct SmFocusView {
  int Creating, Building;  // a level's builder has not begun; builders run
  int RootVisible;
  int Dragging;     // entries are dragged out of a level
  int RenameFront;  // the rename box is the foreground window
  int Count;
  const SmFocusLevel* Levels;
};
// 1 when nothing may close the tree now: a level still has the user or
// work under way.
int SubMenuTreeHeld(const SmFocusView& v);
// The same for the open tree, with the foreground window and the cursor
// (screen): -1 no level is open, else as above (launcher's thread).
int SubMenusHoldFocus(HWND front, POINT cursor);

// A copy of the open levels, for tests and tools.
struct SmLevelView {
  int Kind;
  HWND Window;
  int Rows, Columns, FirstVisible, Hover;
  int Building;  // the builder still runs or its items were not adopted
  RECT Rect;     // window rectangle on the screen
  std::vector<std::wstring> Names;
  std::vector<RECT> ItemRects;
  LONG State;
};
std::vector<SmLevelView> SnapshotSubMenus();
// Number of builder threads still running (also of levels already closed).
int RunningSubMenuBuilders();

// Item drawing flags.
enum : UINT {
  SMD_CURRENT = 0x1,
  SMD_SELECTED = 0x2,
  SMD_ICON_ONLY = 0x4,
  SMD_FULL = 0x8,  // the background is already drawn
  SMD_NO_ARROW = 0x10,
  SMD_FACE_ONLY = 0x20,
  SMD_SEARCH = 0x8000,  // a search-window row: its pieces and text designs
};
// DrawSubMenuBackground flags besides SMD_SEARCH.
enum : UINT { SMB_BACK_ONLY = 0x1 };

// Background and frame pieces over r (inclusive), from the skin or classic.
void DrawSubMenuBackground(HDC dc, RECT r, int dpi, UINT flags);
// One entry: face, icon (iconSize at 96 DPI, 0 = 16), name in font with the
// skin's text decorations, cascade arrow. rect: where (null: the item's
// own); clip: the client area whose background a face drawn alone sits on
// (inclusive; null: the window's client area).
void DrawSmItem(HDC dc, const SmItem* item, const FontEntry* font, int iconSize, HWND window, int dpi, UINT flags,
                const RECT* rect, const RECT* clip);
// Draws one visible item of a level again, as current and selected as it
// is now, straight to the window (or its layered back buffer); nothing
// else of the window is touched.
void RedrawSubMenuItem(int level, int index);
// The same for the level m.
void RedrawSubMenuItem(OpenMenu* m, int index);

// --- context menus, shell verbs, rename and new folder of a level --------------------
// (shellmenu.cpp, rename.cpp). They take the level's record and run on the
// launcher's thread.

// Sub-menu commands these entry points serve.
enum : int {
  SMC_SELECT_ALL = 56,
  SMC_DESELECT_ALL = 57,
  SMC_CUT = 67,
  SMC_COPY = 68,
  SMC_COPY_PATH = 69,
  SMC_PASTE = 70,
  SMC_DELETE = 71,
  SMC_PROPERTIES = 72,
  SMC_RENAME = 73,
  SMC_NEW_FOLDER = 74,
  SMC_OPEN_FOLDER = 75,
  SMC_PARENT_MENU = 76,
  SMC_TOGGLE_TIPS = 77,
  SMC_SHELL_MENU = 78,
  SMC_GENERAL_MENU = 79,
};

// Platform calls of these entry points; tests replace them. Filled with
// the real calls.
struct SubMenuShellPlatform {
  // Runs a verb ("cut", "copy", "paste", "delete", "properties") of the
  // shell's context menu of count items in parent; owner gets the shell's UI.
  HRESULT (*InvokeVerb)(LPCITEMIDLIST parent, LPCITEMIDLIST* items, int count, HWND owner, const char* verb);
  // The shell context menu of items; answers a verb code (SCM_*).
  int (*ContextMenu)(LPCITEMIDLIST parent, LPCITEMIDLIST* items, int count, HWND owner, POINT pt);
  // Renames from to to (double-NUL terminated); 0 on success.
  int (*RenamePath)(HWND owner, const wchar_t* from, const wchar_t* to);
  // Tracks a popup menu and answers the chosen command or 0.
  UINT (*TrackMenu)(HMENU menu, UINT flags, int x, int y, HWND owner);
};
extern SubMenuShellPlatform g_SubMenuShellPlatform;

// Shell verbs on the entries (commands 67, 68, 70, 71, 72); folder menus only.
int InvokeSmShellVerb(OpenMenu* m, int command);
// Relative ID lists of the entries an operation works on (the selection,
// else the current item), all of one folder: *folder is that folder. The
// list (process heap) is the caller's to free; the lists in it are not.
int CollectSmItemPidls(OpenMenu* m, LPCITEMIDLIST** list, LPCITEMIDLIST* folder);
// Command 69: the full paths of the entries as clipboard text. 1 when put.
int CopySmItemPaths(OpenMenu* m);
// Command 78: the shell context menu of the entries. 1 when shown.
int ShowSmShellMenu(OpenMenu* m, int fromMouse);
// Command 79: the general menu of the level. Answers a sub-menu command
// the caller runs (56, 57, 75, 76 or 77) for the entries that ask for one,
// else 0.
int ShowSubMenuGeneralMenu(OpenMenu* m, int fromMouse);
// The button menu of the current entry of a child menu of buttons (byCommand
// 0 from a right click, 1 from command 79). 1 when a menu was shown.
int ShowSmButtonMenu(OpenMenu* m, int byCommand);
// Command 71 in child menus of buttons. 1 when something was deleted.
int DeleteSmButtons(OpenMenu* m);
// After an operation that may have changed what a level shows: a Recycle
// Bin level closes (closeAll: every level, else it and those above), any
// other is anchored on its parent's entry and placed again unless it
// already was.
void ShowSmLevelAgain(OpenMenu* m, int closeAll);
// The sort word after choosing a sort key in the general menu: the same key
// again reverses the order, another key sorts ascending by it alone.
UINT NextSmSortBits(UINT sortBits, UINT key);
// Whole entries of paths joined for the clipboard (each followed by CRLF
// when lineEnds); an entry that does not fit in outChars - 1 characters is
// left out with all after it. Answers the characters written.
int FormatSmPathText(const wchar_t* const* paths, int count, int lineEnds, wchar_t* out, int outChars);

// Command 73 and WMA_SMRENAME: the rename box over the current entry.
int BeginSmRename(OpenMenu* m);
// WMA_SMRENAMED: the name the box committed, given to RenameSmItem for
// the current entry. Only the box's own buffer is taken.
void FinishSmRename(OpenMenu* m, WPARAM text);
// 1 done or nothing to do, 0 refused (by us or by the shell).
int RenameSmItem(OpenMenu* m, int index, const wchar_t* name);
// Command 74 and general-menu entry 40056.
int CreateSmNewFolder(OpenMenu* m);
// 1 while the in-place rename box is open (every command is refused).
int IsSmRenameOpen();
// The rename box, while one is open (it blocks the sub-menu commands).
HWND SmRenameBox();
// 1 from Enter in the box until the menu took the new name.
int SmRenameCommitted();
// A level window ends: a name committed for it is dropped.
void ForgetSmRename(HWND menu);
// Why a new file name cannot be used: 0 it can, else a reason (SMN_*).
enum : int { SMN_OK = 0, SMN_EMPTY = 1, SMN_DOTS = 2, SMN_BAD_CHAR = 3 };
int CheckSmNewName(const wchar_t* name);
// The first free name of base, "base (2)" ... "base (9999)" in folder;
// exists decides which are taken. 0 when none is free or it does not fit.
int PickSmNewFolderName(const wchar_t* folder, const wchar_t* base, int (*exists)(const wchar_t* path),
                        wchar_t* out, int outChars);
