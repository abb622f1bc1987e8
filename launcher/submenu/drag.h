// Dragging in the sub-menus: buttons of a child menu moved or copied to
// another place of a child menu (an insertion mark between the entries and
// a small image that follows the cursor), entries dragged out to other
// programs through OLE, and the drop target of every level.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

struct ButtonInfo;
struct OpenMenu;
struct SmItem;

// --- rules without windows -------------------------------------------------------------

// One dragged button at its turn: whether it stays where it is, its index
// in the source list then, and the insertion point it is moved or copied to.
struct SmDropStep {
  int Skip;
  int From;
  int To;
};
// The drop of dragged indexes (in drag order) at insertion point at of the
// target list (sameList: the source list itself). Every later index follows
// the shifts the earlier buttons caused. openChild, when given, is an
// index of the source list that follows them too (-1 stays -1).
void PlanSmButtonDrop(const int* dragged, int count, int at, int sameList, int copy, SmDropStep* steps,
                      int* openChild);

// The insertion index under a client point: the visible entry whose
// rectangle (inclusive) holds it, or the count below the last entry and
// not left of it; -1 elsewhere and over a shown scroll button. *mark: the
// mark's top-left.
struct SmMarkInput {
  const RECT* Rects;  // Rects[i] for entry i
  int Count, First, Visible;
  RECT Scroll[2];
  int ScrollShown;
};
int SmInsertIndexAt(const SmMarkInput& in, POINT client, POINT* mark);
// Mark height: 4 pixels up to 96 DPI, DPI / 24 above.
int SmMarkThickness(int dpi);
// Size of the drag image for the dragged entry's rectangle (inclusive).
SIZE SmDragImageSize(RECT item, int dragged, int dpi);

// The first dropped file lies right in folder (case and trailing
// separators aside); the drop there would move nothing.
int FirstLiesIn(const wchar_t* first, const wchar_t* folder);

// --- the drag --------------------------------------------------------------------------

// UpdateSmDragMark modes.
enum : int { SMDM_FIRST = 1, SMDM_MOVE = 2, SMDM_REMOVE = 4, SMDM_END = 6, SMDM_DROP = 7 };
// The place to drop that mode 7 answers (or -1): the insertion index in the
// high 16 bits, the child menu's kind - 1 (its child-menu number) in the
// low 16. Only these read or make one.
inline int MakeSmDropPlace(int index, int kind) { return (index << 16) | ((kind - 1) & 0xFFFF); }
inline int SmDropIndex(int place) { return place >> 16; }
inline int SmDropKind(int place) { return (place & 0xFFFF) + 1; }
int UpdateSmDragMark(OpenMenu* m, int mode, int push);
// mode SMIM_DRAW draws the mark at r (client, inclusive), otherwise the
// current mark is erased; SMIM_FREE also frees the level's saved pixels.
enum : UINT { SMIM_DRAW = 0x40000000u, SMIM_FREE = 0x80000000u };
void DrawSmInsertMark(OpenMenu* m, UINT mode, const RECT* r, int push);
// Frees a level's saved pixels (the level goes).
void FreeSmMarkBuffer(OpenMenu* m);
// The mark shown now (empty when none) and its window.
RECT CurrentSmInsertMark(HWND* window);

// Drag image window: 1 create, 2 follow the cursor, 3 raise, 4 hide when
// off the menus, 5 show, 6 and 7 close.
void ShowSmDragWindow(int mode);
HWND CurrentSmDragWindow();
LRESULT CALLBACK SmDragWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Ends every feedback of a drag from a sub-menu (Escape, lost capture).
void CancelSubMenuDrag(int alsoLauncher);

// The dragged entries, copied aside: their levels may close meanwhile.
void SaveSmDragSource(OpenMenu* m, int item);
void ReleaseSmDragSource();
// The store is about to free buttons: the saved entries let go of theirs.
void ForgetSmDragButtons();
// WM_CLOSE of the level dragged from: 1 when its window is to be hidden and
// kept (it is closed when the drag ends).
int KeepSmDragSourceWindow(HWND window);
HWND KeptSmDragSourceWindow();
// A move of buttons inside the menus runs.
int SmButtonMoveActive();
// Entry i of level m is one of those dragged out of it now.
int IsSmDraggedEntry(const OpenMenu* m, int i);
// Mouse move with a button down over a level: starts a drag once the
// cursor is far enough from the press. 1 when a drag ran or runs.
int SubMenuDragStart(OpenMenu* m, int primary);
int BeginSmButtonDrag(OpenMenu* m, int item);
// A mouse move during the move of buttons (fromMouse 1 from a level), or
// of a launcher button rearranged in its window; 1 when over a level.
int SubMenuDragHover(int fromMouse);
// The launcher's side of its rearrange drag: the hover step at the cursor,
// and the child-menu place the mark shows ((index << 16) | child menu, or
// -1), which ends the mark.
int LauncherDragHover();
int LauncherDropPlace();
// The button let go: moves or copies the dragged buttons to the mark.
void DropSmButtons();
// What the drop source tells about the dragged entries (DII_* kinds).
int DescribeSmDragItems(int kind, int index, void* out);

// --- OLE -------------------------------------------------------------------------------

// The drop target of a level window: registered when it is made, revoked
// when it goes.
int RegisterSmDropTarget(HWND window);
void RevokeSmDropTarget(HWND window);
// 1 while an outside drag is over the level window (its drop target).
int IsSmDropOver(HWND window);
// Runs an OLE drag of the saved entries; 1 when a drag took place.
int RunSmOleDrag();
// New objects with one reference (tests count them).
IDropSource* NewSmDropSource();
IDropTarget* NewSmDropTarget(HWND window);
// Live sub-menu drop sources and targets, for the reference-count checks.
extern volatile LONG g_SmDragDropLive[2];
