// What happens to files dropped on a button: a program or document runs
// with them, a folder-like button copies, moves, updates or links them into
// its folder (optionally after the small drop menu), the Recycle Bin button
// deletes them. The file operations run on worker threads.
#pragma once
#include <windows.h>
#include <shellapi.h>

struct ButtonInfo;

// DropFileOperation drop flags.
enum : UINT {
  DFO_MENU = 0x2,     // show the drop menu first
  DFO_DELETE = 0x4,   // the Recycle Bin button: the files are to be deleted
};

// Drop menu commands (menus 131 and 132).
enum : int {
  DROPCMD_COPY = 40042,
  DROPCMD_MOVE = 40043,
  DROPCMD_UPDATE = 40044,
  DROPCMD_SHORTCUT = 40045,
  DROPCMD_RECYCLE = 40046,
  DROPCMD_DELETE = 40047,
};

// One file operation, handed to the worker (which frees it).
struct FileOpRequest {
  wchar_t* Sources;  // double-NUL list of full paths
  wchar_t* Folder;   // target folder, null for a delete
  UINT Operation;    // FO_MOVE, FO_COPY or FO_DELETE
  UINT Flags;        // FOF_ bits
  int Command;       // chosen drop menu command, 0 without the menu
};

// A double-NUL name list that grows as names are added.
struct NameList {
  wchar_t* Text;
  size_t Chars;  // characters in use, without the final NUL
  size_t Capacity;
};
int AppendName(NameList* list, const wchar_t* name);
void FreeNameList(NameList* list);

// Calls tests replace; filled with the real ones by InitFileOpsPlatform.
struct FileOpsPlatform {
  // Takes the request over (runs it on a worker); 0 when it could not start.
  int (*StartFileWorker)(FileOpRequest* request);
  // Runs item with the argument text on a worker (takes args over).
  int (*StartRunWorker)(ButtonInfo* item, wchar_t* args);
  // The drop menu: the chosen command, 0 when dismissed.
  int (*TrackDropMenu)(int menuId, int defaultCommand);
  int(WINAPI* SHFileOperationW)(LPSHFILEOPSTRUCTW op);
};
extern FileOpsPlatform g_FileOpsPlatform;
void InitFileOpsPlatform();

// The copy-or-move rule of a drop into a folder: FO_COPY or FO_MOVE.
// modifiers: MK_SHIFT / MK_CONTROL bits of the drop.
UINT ChooseFolderOperation(UINT folderDefault, int fromMenu, int sameRoot, UINT modifiers);

// Dropped names: separator 0 gives a double-NUL list; otherwise names are
// quoted when they hold blanks and joined by the separator, appended to
// *text (a separator first when it is not empty). The text grows with what
// is dropped. 0 when nothing was dropped or memory ran out (*text freed).
int HdropToList(HDROP drop, wchar_t** text, wchar_t separator);
// Name i of a drop in a heap block of its own length; null when none.
wchar_t* DropFileName(HDROP drop, UINT index);

// The pairs of an update copy: source and target are added when the target
// is missing or older; folders are compared entry by entry. Reparse points
// (junctions, symbolic links) on either side are never followed.
int CollectUpdatePairs(const wchar_t* source, const wchar_t* folder, NameList* sources, NameList* targets);

// The folder a button stands for (heap path); 1 when it is a folder.
int GetItemFolder(ButtonInfo* item, wchar_t** out, int trustNetwork);

int RunItemWithDroppedFiles(ButtonInfo* item, HDROP drop, const wchar_t* text);
// folder null is refused unless DFO_DELETE asks for a delete: nothing is
// ever deleted for want of a target folder. 1 when the worker started.
int DropFileOperation(HDROP drop, const wchar_t* folder, UINT fofFlags, UINT dropFlags, int fromMenu,
                      UINT modifiers);
// Opens where a button's target lies: flags 0x2 as a child menu at where
// (or at the button), else as a window with the target selected.
void OpenItemLocation(ButtonInfo* item, UINT flags, const POINT* where);
// The button whose location opens for item: a history button that shows
// its newest entry stands for that entry's button (none with an empty
// history, or when the history stayed busy); any other for itself.
ButtonInfo* ItemLocationSource(ButtonInfo* item);
// Explorer with path selected (its folder when path is missing); then the
// steps that follow a launch of item, none without one. 1 when it started.
int SelectInExplorer(const wchar_t* path, ButtonInfo* item);

// The message for a failed file operation's code: a string id, 0 for the
// system's text of an error number, -1 for none (cancelled).
int FileOpErrorText(int code);

// The worker's part, also run directly by tests: 1 when the operation ran.
int RunFileOperation(FileOpRequest* request);
void FreeFileOpRequest(FileOpRequest* request);
