// The item list editor: ordered lists of buttons (a button's chained
// launches, the start-up, exit, suspend and resume lists, the buttons kept
// out of the history) edited in a list view with in-place choosers.
#pragma once
#include <windows.h>

struct ButtonInfo;
struct EventEntry;
struct EventList;

const int kChainDelayMin = -1000000;
const int kDelayMax = 1000000;

// The one record the editor works on (its dialogs are modal).
struct ItemListEditorState {
  int Count;
  int Columns;  // 3 with the delay column, 2 without
  int CurrentRow;
  int EditColumn;  // 1..Columns, what Enter opens next
  int NegativeDelays;
  EventEntry* Entries;  // Count + 1; the last one is the zeroed spare of the empty row
  int OpenChooser;      // control id of the open in-place chooser, 0 none
};

// The buttons of a list in the order the user sees them: a child menu's in
// list order, a page's by grid position in the current view mode. A new
// store array (StoreFree) or null when the list is empty or unknown.
ButtonInfo** GetSortedListItems(int list, int* count);

// An entry names a list that exists and, unless no button was chosen
// (index -1), a button of that list.
int IsEntryValid(const EventEntry& e);
// A store array of count + 1 entries (the last zeroed) holding the valid
// entries of from in order; stale ones are left out, later ones kept.
// Null when it cannot be allocated.
EventEntry* CopyValidEntries(const EventEntry* from, int count, int* outCount);
// A new store array of the entries with a chosen button, in order (null
// when there are none); *outCount their number. 0 when out of memory.
int CollectChosenEntries(const EventEntry* from, int count, EventEntry** out, int* outCount);
// Delay typed into the editor, clamped to its range.
int ClampEntryDelay(long long typed, int negative);
// Replaces the history's excluded buttons by the chosen entries of the
// list; the old list stays when the new one cannot be made complete.
int ReplaceHistoryExclusions(const EventEntry* entries, int count);

INT_PTR CALLBACK ItemListDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// lParam: the caller's EventList; a count stored as its complement marks
// chained launches (negative delays allowed).
INT_PTR CALLBACK ChainItemsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK HistoryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog 157 on list. chained: the result is a new array handed back in
// list (the old one is the caller's); otherwise the old array is released.
// 1 after OK, 0 after Cancel or failure.
int EditItemList(HWND owner, EventList* list, int chained);
// Dialog 161. 1 after OK.
int OpenHistoryManagement(HWND owner);
