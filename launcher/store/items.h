// The item store: pages, child menus and the buttons in both, with their
// limits. Owned and changed by the UI thread only; other threads fetch a
// button again by list and index (GetItem) before every use.
#pragma once
#include <windows.h>
#include <shlobj.h>
#include <vector>

#include "render/design.h"
#include "store/settings.h"

// List numbers: a page number, or LIST_SUBMENU | n for child menu n.
enum : int {
  LIST_SUBMENU = 0x8000,
  LIST_PLACEHOLDER = 0xFFFE,  // a reference on its way to another place
  LIST_NONE = 0xFFFF,
};

const int kMaxPages = 100;
const int kMaxListButtons = 1000;
const int kMaxSubMenus = 10000;
const int kMaxHotKeys = 1024;
const int kMouseActions = 100;
const int kFirstHoldAction = 85;  // 85-99: press and hold
const int kMousePlaces = 12;
const int kEdgeCount = 16;
const int kEventLists = 4;
const int kMaxHistory = 100;

// Item types (low 16 bits of ButtonInfo::Type) the store itself looks at.
enum : UINT {
  IT_FOLDER = 3,
  IT_PLUGIN = 5,  // File is the plug-in's file name
  IT_SHELLITEM = 6,
  IT_CHILDMENU = 16,
  IT_POWER = 0x1000,          // bit of the power commands
  IT_FOLDERLIKE = 0x2000,     // bit of folder-like types
  IT_RECYCLEBIN = 0x200A,
  IT_BUILTIN = 0x4000,        // bit of the built-in commands
  IT_HISTORY = 0x4069,
};
// High bits of ButtonInfo::Type.
enum : UINT {
  ITEM_SHOW_NEWEST = 0x10000,  // history button shows its newest entry
  ITEM_LOCKED = 0x80000000,    // shown in its own cell on every page
};
inline UINT ItemTypeOf(UINT type) { return type & 0xFFFF; }

// Option1 bits the store reads.
enum : UINT {
  OPT1_RELATIVE_PATHS = 0x100,
  OPT1_PROPERTIES_AFTER_ADD = 0x200,
  OPT1_CLOSE_GAPS = 0x400,
};
// ViewModeDesign Flag bit: the view mode runs down columns instead of rows.
const UINT VMF_VERTICAL = 0x200;

// RepaintMainWindow parts.
enum : UINT {
  RP_FRAME = 1,
  RP_TABS = 2,
  RP_BUTTONS = 4,
  RP_PUSH = 0x80000000,
};

struct ItemPos {
  int PosX;  // column
  int PosY;  // row
};

struct OverlaySetting {
  int Size;
  int BasePos;
  int OffsetX;
  int OffsetY;
  HICON Icon;
};

// One entry of an event list or of a button's chained launches.
struct EventEntry {
  int List;
  int Index;
  int Delay;  // ms
  int Flags;  // launch flags
};

struct TargetWindowCondition {
  wchar_t Title[1024];
  wchar_t Class[1024];
};

struct ButtonInfo {
  int List;
  int Index;  // always its slot in the list's table
  UINT Type;
  wchar_t* Name;
  wchar_t* File;
  wchar_t* Parameter;
  wchar_t* Directory;  // child-menu buttons: the child-menu option string
  wchar_t* Tip;
  int WindowStat;
  WORD Keyboard;  // button shortcut; set when the low 12 bits are nonzero
  int Flag;
  ItemPos Position[2];  // per view mode
  LPITEMIDLIST ShellItem;  // shell allocator
  int SubMenuIdx;          // child-menu buttons: the child menu they own
  wchar_t* RehookTrigger;
  wchar_t* IconFile;
  int IconIndex;
  HICON Icon[2];
  wchar_t* OverlayIcon;
  int OverlayIdx;
  OverlaySetting Overlay[2];
  // Icon cache images not yet made into icons, for Icon[0], Icon[1],
  // Overlay[0].Icon and Overlay[1].Icon: offsets into the store's
  // IconImages of generation CachedIconSet, 0 for none. Only a slot whose
  // icon is null uses its image.
  DWORD CachedIcon[4];
  DWORD CachedIconSet;
  int ChainBootCount;
  EventEntry* ChainBoot;
  wchar_t* TargetProgram;
  int TargetWindowCount;
  TargetWindowCondition* TargetWindows;
  int WatchState;
  std::vector<int>* PluginInts;
  std::vector<wchar_t*>* PluginStrs;
  // Set when the record is made or read, never given twice: a record freed
  // and its block taken by a new button is told apart by it.
  DWORD Serial;
};

// ButtonInfo followed by AddButton's control word.
enum : int {
  NBT_WITH_DIALOG = 1,
  NBT_CLASSIFY_MASK = 6,
  NBT_KEEP_FIELDS = 8,
  NBT_KEEP_SUBMENU = 0x10,
};
struct NewButtonTemplate {
  ButtonInfo Button;
  int Control;
};

struct PageInfo {
  int Count;
  wchar_t* Name;
  int ScrollStat[4];  // row offset vm 0, vm 1; column offset vm 0, vm 1
  int Flag;           // bit 0: scroll reset when the page becomes current
  PageDesign Design;
  // Names the page across work that may move or delete pages (0 until
  // that is first needed); from the buttons' counter, so never repeated.
  DWORD Serial;
};

struct SubMenuInfo {
  int Page;    // list of the owning button
  int Button;  // index of the owning button
  int Count;
  // Read without a button that owns it (a damaged file): kept and written
  // as read, Page and Button as they were.
  int Orphan;
};

struct HistoryEntry {
  int Ref;  // ItemRef; 0 ends the list
  int Option;
};

struct GridCell {
  int Row;
  int Column;
  ButtonInfo* Button;
};

struct EventList {
  int Count;
  EventEntry* Entries;
};

struct MouseTarget {
  int List;  // LIST_NONE: show the launcher, Index = page (LIST_NONE = last page)
  int Index;
};

struct CircleGestureSettings {
  int Enable;
  int RequiredSteps;
  int MaxJump;
  int MinTravel;
  int Page;    // list; LIST_NONE: show the launcher with page Button
  int Button;
};

struct HotKeyEntry {
  int Code;  // HotKeyCode in the low 16 bits
  int List;
  int Index;
};

// Rows 0..Count: row 0 is the launcher's own show key (List = page to show).
struct HotKeyTable {
  int Count;
  HotKeyEntry* Rows;
};

// Every stored reference to a button or list outside the item tables; the
// store keeps them right when buttons and lists move or go away. The settings
// reader fills them.
struct References {
  HistoryEntry* History;  // MaxMemories entries, newest first; null when 0
  int MaxMemories;
  UINT HistoryFlag;
  int* Excluded;  // ItemRef values kept out of the history
  int ExcludedCount;
  EventList AutoBoot[kEventLists];  // start-up, exit, suspend, resume
  UINT MousePlaceMask[kMouseActions];
  MouseTarget MouseTargets[kMouseActions][kMousePlaces];
  UINT EdgeAssignment[kEdgeCount];  // ItemRef, or 0xFFFF0000 | page
  CircleGestureSettings Circle[2];
  HotKeyTable HotKeys;
};

// Settings the store reads besides Status, DispOption and the view-mode
// designs; filled by the settings reader.
struct StoreSettings {
  UINT Option1;
  int SubMenuIconSize;  // [SubMenu] IconSize
};

struct AssignmentSnapshot;

// The icon cache file as last read, kept while buttons make their icons
// from it on first use. A container's images are checked when one of them
// is first asked for, so a start touches only the blocks it shows.
struct CachedIconImages {
  BYTE* Data;  // a read-only view of the file (Mapping set), else process heap
  DWORD Size;
  DWORD Generation;  // never 0 while Data is set
  HANDLE Mapping;
  int Blocks;        // containers of the file
  DWORD* BlockAt;    // per container: its block header
  DWORD** ImageAt;   // per container once checked: its images' offsets
  int Damaged;       // a block failed its check: the file wants writing anew
};
// Frees the images and their tables; the store is otherwise untouched.
void ReleaseIconImages(CachedIconImages* im);
// A mapped file's bytes into a heap copy at the same offsets, so that the
// file can be replaced, moved or deleted; 0 without memory.
int KeepIconImagesInMemory(CachedIconImages* im);

// The button makes no icon from the cache any more.
inline void DropCachedIcons(ButtonInfo* b) {
  for (DWORD& at : b->CachedIcon) at = 0;
  b->CachedIconSet = 0;
}

// One block for the thousands of texts and button records a settings file
// holds: the address range is reserved for the whole file and committed as
// it fills, so a read costs no allocation per field or button (and does not
// hold the process heap's lock, which the window being made meanwhile
// needs). StoreFree leaves whatever lies inside it alone; the block goes
// with the store.
struct TextBlock {
  BYTE* Base;
  size_t Reserved;
  size_t Committed;
  size_t Used;
};
// Room for chars characters and their NUL, else null (the caller takes the
// heap). The first call reserves reserveChars characters.
wchar_t* TextBlockAlloc(TextBlock* block, size_t reserveChars, size_t chars);
// Zero-filled room of bytes on a 16-byte boundary, else null (the caller
// takes the heap).
void* TextBlockRecord(TextBlock* block, size_t reserveChars, size_t bytes);
bool InTextBlock(const TextBlock* block, const void* p);
void FreeTextBlock(TextBlock* block);

struct ItemStore {
  PageInfo* Pages;
  ButtonInfo*** PageButtons;  // one table per page
  int PageCount;
  int CurrentPage;
  int DragPage = -1;  // page being dragged along the tabs

  SubMenuInfo* SubMenus;
  ButtonInfo*** SubMenuButtons;  // one table per child menu
  int SubMenuCount;

  ButtonInfo** Locked;  // locked buttons of all pages, page then index order
  int LockedCount;
  int LockedCap;

  ButtonInfo* LastLaunched;
  // References outside the page sections changed since the settings were
  // last written whole: every save writes them until then.
  int RefsUnsaved;

  GridCell* Grid;
  int GridCells;
  int GridColumns;
  int GridRows;
  int GridMaxColumn;
  int GridMaxRow;
  int PressedCell = -1;
  int HoverCell = -1;

  AssignmentSnapshot* Snapshot;
  References Refs;
  StoreSettings Set;
  CachedIconImages IconImages;
  TextBlock Texts;  // the texts of the pages and buttons read at start-up
};

// The store lock. Only the UI thread changes the store, and it holds the
// lock (StoreChangeScope) while it frees or moves records, their texts or
// the tables; another thread holds it only while it looks a button up and
// copies what it needs. Taken again by the thread that holds it. Nothing
// that waits for the user or for a plug-in runs under it: saves, the
// store's messages, new plug-in items' notices and icons loaded anew asked
// for meanwhile are made once the thread's last hold ends (plug-in handlers
// may wait on threads of their own that take it).
void LockStore();
void UnlockStore();
int TryLockStore();
struct StoreChangeScope {
  StoreChangeScope() { LockStore(); }
  ~StoreChangeScope() { UnlockStore(); }
  StoreChangeScope(const StoreChangeScope&) = delete;
  StoreChangeScope& operator=(const StoreChangeScope&) = delete;
};

// Store allocations (process heap, zero-filled); null on failure.
void* StoreAlloc(size_t bytes);
// Fault injection for tests: nonzero makes the next store allocation fail.
// Always empty in the program.
extern int (*g_StoreFailAllocation)();
// For tests: sees every heap block the store frees, just before; nonzero
// keeps the block from the heap (the test frees it). Always empty in the
// program.
extern int (*g_StoreFreeing)(void* block);
// For tests: the block an allocation of the store takes (a zero-filled
// process-heap block of at least that size), null for a new one. Always
// empty in the program.
extern void* (*g_StoreAllocating)(size_t bytes);
void* StoreReAlloc(void* block, size_t bytes);
void StoreFree(void* block);
wchar_t* StoreDupString(const wchar_t* text);

// A string of the language library, else of the program; 0 when missing.
int LoadStoreString(int id, wchar_t* buffer, int size);
// A message of the store's (a limit, no memory): shown at once, or, while
// this thread holds the store lock, once it lets go.
void ShowStoreMessage(int id, UINT mbFlags, int arg);
// A serial for a new or read record.
DWORD NewButtonSerial();

// Current view mode and its position slot for position operations.
int CurrentViewMode();
int PositionViewMode(int viewMode);  // -1 = current
bool PositionsPerViewMode();
bool ViewModeVertical(int viewMode);

// List tables: the button table and count of a list, or null.
ButtonInfo** ListTable(int list, int* count);
bool ListExists(int list);

// Accessors.
ButtonInfo* GetItem(int list, int index);
int GetItemCount(int list);
const wchar_t* GetListOwnerName(int list);
int FindItemByHotkey(int key, int list, int skipIndex);

// Storage.
int ResizeButtonTable(int list, int n);

// Buttons. "refs changed" results are 1 when a reference outside the page
// sections changed: the caller then writes the whole settings file.
// AddButton classifies the target before it takes the store lock; a new
// plug-in item's plug-in hears of it once the last hold ends. Null also
// when the button went again meanwhile (the template is then empty).
ButtonInfo* AddButton(NewButtonTemplate* tmpl, int list);
// After AddButton returned null: frees what the template still holds, the
// caller's fields and what the classification put in. Not for a template
// of NBT_KEEP_FIELDS, whose fields are another record's.
void FreeNewButtonTemplate(NewButtonTemplate* tmpl);
ButtonInfo* AddButtonWithDialog(int list, int cell, int withDialog);
void SetOtherViewModePosition(ButtonInfo* button);
int CopyButton(ButtonInfo* source, int list, int cell, int flags, ItemPos* pos);
int MoveOrCopyButton(int srcList, int srcIndex, ButtonInfo* source, int dstList, int dstIndex,
                     ButtonInfo* target, int flags, ItemPos* pos);
int MoveSubMenuButton(int list, int from, int to, int flags);
int ReleaseButton(int list, int index, int keepSlots, int cascade);
int DeleteButton(ButtonInfo* button, int page, int cell, int flags);
int SortList(int list, int ascending);
// Saves the store after changes (a batch of them ends with it): the whole
// settings when refsChanged or references changed since the last whole
// write, else the page sections. SaveItemChanges saves the icon cache too.
void SaveStore(int refsChanged);
void SaveItemChanges(int refsChanged);
// References outside the page sections changed: they are written at the
// next save, or at exit at the latest.
void MarkRefsUnsaved();
// Menu commands 40015 (relative) and 40016 (absolute): every button's paths.
void ConvertAllItemPaths(int toRelative);
bool IsInSubMenuTree(int list, int subMenu);

// Drops a button whose references are already gone (no index shifting).
void DiscardButton(ButtonInfo* button);

// Frees a released record's owned data and the record (or hands it to the
// process watch, which destroys it once no entry names it).
void FreeButtonRecord(ButtonInfo* button);
// Frees the owned data and the record at once.
void DestroyButtonRecord(ButtonInfo* button);

// A copy of a button for a thread that works on it while the store may
// change (taken under the store lock): texts, ID list and window
// conditions of its own; no icons, chained launches or plug-in values.
// 0 without memory, the copy then empty.
int CopyButtonForThread(const ButtonInfo* button, ButtonInfo* copy);
void FreeButtonCopy(ButtonInfo* copy);
// Whether record, made with serial, is still one of the store's buttons
// (under the store lock); its place now in list and index. The record is
// only compared until it is found: it may be gone.
int FindStoredButton(const ButtonInfo* record, DWORD serial, int* list, int* index);
