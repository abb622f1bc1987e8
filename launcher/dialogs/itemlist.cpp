/*
 * Provides a list-view editor of entries (list, item, delay) used by two dialogs: chained items
 * for an EventList and the history's excluded items. The editor's state is the single static
 * s_editor. ChainItemsDlgProc and HistoryDlgProc each build an ItemListEditorState, hand it to
 * ItemListDlgProc with WM_INITDIALOG, forward the messages they don't handle, and free
 * s_editor.Entries on WM_DESTROY. A cell is edited by placing a hidden combo box or edit over it
 * (OpenChooser) and taking its value when it loses focus (CloseChooser). Entries always holds
 * Count entries plus one zeroed spare, which backs the list view's blank last row.
 */
#include "dialogs/itemlist.h"

#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "core/eventlists.h"
#include "core/ticker.h"
#include "core/winhelpers.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/dialoghelpers.h"
#include "state.h"
#include "store/history.h"
#include "store/settings.h"

enum : int {
  IDD_CHAIN_ITEMS = 157,
  IDD_HISTORY = 161,
  IDC_ITEMS = 1086,
  IDC_LIST_CHOOSER = 1087,
  IDC_BUTTON_CHOOSER = 1088,
  IDC_DELAY = 1089,
  IDC_DELAY_SPIN = 1021,
  IDC_ADD = 1090,
  IDC_UP = 1091,
  IDC_DOWN = 1092,
  IDC_DELETE = 1093,
  IDC_MAX_HISTORY = 1130,
  IDC_MAX_HISTORY_SPIN = 1131,
  IDC_EXCLUDE_FUNCTIONS = 1132,
  IDC_EXCLUDE_POWER = 1133,
  IDC_EXCLUDE_FOLDERS = 1134,
  IDC_CLEAR_HISTORY = 1135,
  IDC_HELP_BUTTON = 9,
  IDS_COLUMN_PAGE = 637,
  IDS_COLUMN_ITEM = 638,
  IDS_COLUMN_DELAY = 639,
  IDS_NONE = 339,
  IDS_SUBMENU_WORD = 644,
};
const int kEditorText = 600;
const int kMaxHistoryItems = 100;

// --- lists and entries ----------------------------------------------------------------------

ButtonInfo** GetSortedListItems(int list, int* count) {
  *count = 0;
  // Returns a StoreAlloc array for the caller to StoreFree, or null with count 0 when the list is
  // empty or allocation fails. Submenu items keep table order. Page items are ordered by
  // SortByGridPosition on their column and row in the current view mode's slot. Null slots are
  // skipped.
  int n = 0;
  ButtonInfo** table = ListTable(list, &n);
  if (!table || n <= 0) return nullptr;
  ButtonInfo** out = (ButtonInfo**)StoreAlloc(sizeof(ButtonInfo*) * n);
  if (!out) return nullptr;
  int kept = 0;
  if (list & LIST_SUBMENU) {
    for (int i = 0; i < n; i++)
      if (table[i]) out[kept++] = table[i];
  } else {
    // One allocation holds three n-int arrays: order, column and row.
    int* order = (int*)StoreAlloc(sizeof(int) * 3 * n);
    if (!order) {
      StoreFree(out);
      return nullptr;
    }
    int *column = order + n, *row = order + 2 * n;
    int slot = PositionViewMode(-1);
    for (int i = 0; i < n; i++) {
      order[i] = i;
      column[i] = table[i] ? table[i]->Position[slot].PosX : 0;
      row[i] = table[i] ? table[i]->Position[slot].PosY : 0;
    }
    SortByGridPosition(order, column, row, n, ViewModeVertical(CurrentViewMode()));
    for (int k = 0; k < n; k++)
      if (table[order[k]]) out[kept++] = table[order[k]];
    StoreFree(order);
  }
  if (!kept) {
    StoreFree(out);
    return nullptr;
  }
  *count = kept;
  return out;
}

// An entry naming a list with no item (Index -1) is valid if the list exists.
int IsEntryValid(const EventEntry& e) {
  if (e.List < 0 || e.List >= LIST_PLACEHOLDER || !ListExists(e.List)) return 0;
  return e.Index == -1 || GetItem(e.List, e.Index) != nullptr;
}

// Allocates count + 1 entries so a zeroed spare always follows the kept ones. For example, 3
// entries with one invalid keep 2, and entries 2 and 3 are zero. A negative count counts as 0, and
// a null source copies nothing. Null is returned only when allocation fails.
EventEntry* CopyValidEntries(const EventEntry* from, int count, int* outCount) {
  *outCount = 0;
  if (count < 0) count = 0;
  EventEntry* copy = (EventEntry*)StoreAlloc(sizeof(EventEntry) * (count + 1));
  if (!copy) return nullptr;
  int kept = 0;
  for (int i = 0; from && i < count; i++)
    if (IsEntryValid(from[i])) copy[kept++] = from[i];
  memset(&copy[kept], 0, sizeof(EventEntry) * (count + 1 - kept));
  *outCount = kept;
  return copy;
}

// Drops entries without an item. With none chosen it returns 1 with null and 0, and it returns 0
// only on allocation failure.
int CollectChosenEntries(const EventEntry* from, int count, EventEntry** out, int* outCount) {
  *out = nullptr;
  *outCount = 0;
  int chosen = 0;
  for (int i = 0; i < count; i++) chosen += from[i].Index != -1;
  if (!chosen) return 1;
  EventEntry* e = (EventEntry*)StoreAlloc(sizeof(EventEntry) * chosen);
  if (!e) return 0;
  int k = 0;
  for (int i = 0; i < count; i++)
    if (from[i].Index != -1) e[k++] = from[i];
  *out = e;
  *outCount = k;
  return 1;
}

// For example, -5 without negative delays gives 0. The long long input lets out-of-range wcstoll
// results still clamp.
int ClampEntryDelay(long long typed, int negative) {
  long long low = negative ? kChainDelayMin : 0;
  if (typed < low) return (int)low;
  if (typed > kDelayMax) return kDelayMax;
  return (int)typed;
}

int ReplaceHistoryExclusions(const EventEntry* entries, int count) {
  References& r = g_App.Store.Refs;
  int* oldList = r.Excluded;
  int oldCount = r.ExcludedCount;
  // The new list is built complete before the old one goes: a failure half
  // way must not leave the history with only part of its exclusions.
  r.Excluded = nullptr;
  r.ExcludedCount = 0;
  int ok = 1;
  for (int i = 0; i < count && ok; i++)
    if (entries[i].Index != -1) ok = AddHistoryExclusion(MakeItemRef(entries[i].List, entries[i].Index));
  if (!ok) {
    StoreFree(r.Excluded);
    r.Excluded = oldList;
    r.ExcludedCount = oldCount;
    return 0;
  }
  StoreFree(oldList);
  return 1;
}

// --- the editor -----------------------------------------------------------------------------

static ItemListEditorState s_editor;

static HWND Items(HWND d) { return GetDlgItem(d, IDC_ITEMS); }

// A page shows its owner's name; a submenu adds the loaded word in parentheses, or empty
// parentheses if it fails to load.
static void ListText(int list, wchar_t* out, int size) {
  out[0] = 0;
  const wchar_t* name = GetListOwnerName(list);
  if (!(list & LIST_SUBMENU)) {
    lstrcpynW(out, name ? name : L"", size);
    return;
  }
  wchar_t word[64];
  if (!LoadStoreString(IDS_SUBMENU_WORD, word, 64)) word[0] = 0;
  swprintf(out, size, L"%ls (%ls)", name ? name : L"", word);
}

// Column 0 has zero width; texts go in columns 1 to 3.
static void SetCell(HWND d, int row, int column, const wchar_t* text) {
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = (wchar_t*)text;
  SendMessageW(Items(d), LVM_SETITEMTEXTW, row, (LPARAM)&item);
}

// Row Count is the blank row, and its cells are cleared. A nonzero delay is shown 7 wide in ms;
// zero shows the loaded none text, padded. The item name appears only when Index is 0 or more and
// the item exists.
static void ShowRowTexts(HWND d, int row) {
  const ItemListEditorState& s = s_editor;
  wchar_t text[kEditorText];
  if (row >= s.Count) {
    for (int c = 1; c <= s.Columns; c++) SetCell(d, row, c, L"");
    return;
  }
  const EventEntry& e = s.Entries[row];
  ListText(e.List, text, kEditorText);
  SetCell(d, row, 1, text);
  ButtonInfo* b = e.Index >= 0 ? GetItem(e.List, e.Index) : nullptr;
  SetCell(d, row, 2, b && b->Name ? b->Name : L"");
  // Two columns are used by the history dialog, which has no delays.
  if (s.Columns < 3) return;
  if (e.Delay) {
    swprintf(text, kEditorText, L"%7dms", e.Delay);
  } else {
    wchar_t none[64];
    if (!LoadStoreString(IDS_NONE, none, 64)) none[0] = 0;
    swprintf(text, kEditorText, L"     %ls", none);
  }
  SetCell(d, row, 3, text);
}

static void InsertRow(HWND d, int row) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = (wchar_t*)L"";
  SendMessageW(Items(d), LVM_INSERTITEMW, 0, (LPARAM)&item);
  ShowRowTexts(d, row);
}

static int SelectedRow(HWND d) { return (int)SendMessageW(Items(d), LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); }

static void SelectRow(HWND d, int row) {
  LVITEMW state = {};
  state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(Items(d), LVM_SETITEMSTATE, row, (LPARAM)&state);
  SendMessageW(Items(d), LVM_ENSUREVISIBLE, row, FALSE);
}

// For example, with Count 3, row 2 may move up but not down. The blank row and any open chooser
// disable all three buttons.
static void UpdateButtons(HWND d) {
  const ItemListEditorState& s = s_editor;
  int row = SelectedRow(d);
  bool open = s.OpenChooser != 0;
  EnableWindow(GetDlgItem(d, IDC_UP), !open && row >= 1 && row <= s.Count - 1);
  EnableWindow(GetDlgItem(d, IDC_DOWN), !open && row >= 0 && row <= s.Count - 2);
  EnableWindow(GetDlgItem(d, IDC_DELETE), !open && row >= 0 && row <= s.Count - 1);
}

// A stringId of 0 gives an empty header.
static void AddColumn(HWND d, int index, int stringId, int width) {
  wchar_t text[64] = L"";
  if (stringId) LoadStoreString(stringId, text, 64);
  LVCOLUMNW c = {};
  c.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  c.cx = width;
  c.pszText = text;
  c.iSubItem = index;
  SendMessageW(Items(d), LVM_INSERTCOLUMNW, index, (LPARAM)&c);
}

// Every page, then every child menu; the item data is the list number.
static void FillListChooser(HWND d) {
  HWND box = GetDlgItem(d, IDC_LIST_CHOOSER);
  const ItemStore& st = g_App.Store;
  wchar_t name[kEditorText], text[kEditorText + 8];
  int number = 1;
  auto add = [&](int list) {
    ListText(list, name, kEditorText);
    // The number runs on across pages into menus.
    swprintf(text, kEditorText + 8, L"%3d. %ls", number++, name);
    int at = (int)SendMessageW(box, CB_ADDSTRING, 0, (LPARAM)text);
    if (at >= 0) SendMessageW(box, CB_SETITEMDATA, at, list);
  };
  for (int p = 0; p < st.PageCount; p++) add(p);
  for (int m = 0; m < st.SubMenuCount; m++) add(LIST_SUBMENU | m);
}

// Labels use 1-based grid positions for pages and a running number for submenus. Item data is the
// button's Index. The entry matching select is selected, and none is when nothing matches.
static void FillButtonChooser(HWND d, int list, int select) {
  HWND box = GetDlgItem(d, IDC_BUTTON_CHOOSER);
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  int n = 0;
  ButtonInfo** sorted = GetSortedListItems(list, &n);
  int slot = PositionViewMode(-1);
  for (int i = 0; i < n; i++) {
    const ButtonInfo* b = sorted[i];
    wchar_t text[kEditorText];
    const wchar_t* name = b->Name ? b->Name : L"";
    if (list & LIST_SUBMENU) swprintf(text, kEditorText, L"%3d. %ls", i + 1, name);
    else swprintf(text, kEditorText, L"%2d.%2d - %ls", b->Position[slot].PosX + 1, b->Position[slot].PosY + 1, name);
    int at = (int)SendMessageW(box, CB_ADDSTRING, 0, (LPARAM)text);
    if (at < 0) continue;
    SendMessageW(box, CB_SETITEMDATA, at, b->Index);
    if (b->Index == select) SendMessageW(box, CB_SETCURSEL, at, 0);
  }
  StoreFree(sorted);
}

// Returns -1 when the list has no items.
static int FirstButtonOf(int list) {
  int n = 0;
  ButtonInfo** sorted = GetSortedListItems(list, &n);
  int index = n > 0 ? sorted[0]->Index : -1;
  StoreFree(sorted);
  return index;
}

// An out-of-range row becomes the blank row, and the blank row or a bad column becomes column 1.
// EditColumn moves to the next column, wrapping to 1, so repeated Enter walks across the cells.
static void OpenChooser(HWND d, int row, int column) {
  ItemListEditorState& s = s_editor;
  if (row < 0 || row > s.Count) row = s.Count;
  if (row == s.Count || column < 1 || column > s.Columns) column = 1;
  s.CurrentRow = row;
  SelectRow(d, row);  // a selection change resets the edit column: first
  s.EditColumn = column >= s.Columns ? 1 : column + 1;
  RECT cell = {};
  cell.top = column;
  // LVM_GETSUBITEMRECT takes the subitem in top and the rectangle kind in left.
  cell.left = LVIR_BOUNDS;
  SendMessageW(Items(d), LVM_GETSUBITEMRECT, row, (LPARAM)&cell);
  MapWindowPoints(Items(d), d, (POINT*)&cell, 2);
  int w = cell.right - cell.left, h = cell.bottom - cell.top;
  // On the blank row this is the zeroed spare entry, which exists only because Entries always
  // keeps one.
  const EventEntry& e = s.Entries[row];
  HWND chooser;
  if (column == 3) {
    chooser = GetDlgItem(d, IDC_DELAY);
    HWND spin = GetDlgItem(d, IDC_DELAY_SPIN);
    SetDlgItemInt(d, IDC_DELAY, (UINT)e.Delay, TRUE);
    // The edit leaves room at the right for the 20-pixel spin control placed over the cell's end.
    SetWindowPos(chooser, HWND_TOP, cell.left, cell.top, w - 19, h, SWP_SHOWWINDOW);
    SetWindowPos(spin, HWND_TOP, cell.left + w - 20, cell.top, 20, h, SWP_SHOWWINDOW);
    s.OpenChooser = IDC_DELAY;
    SetFocus(chooser);
    SendMessageW(chooser, EM_SETSEL, 0, -1);
  } else {
    int id = column == 1 ? IDC_LIST_CHOOSER : IDC_BUTTON_CHOOSER;
    chooser = GetDlgItem(d, id);
    if (column == 1) {
      int at = -1;
      int n = (int)SendMessageW(chooser, CB_GETCOUNT, 0, 0);
      for (int i = 0; i < n && row < s.Count; i++)
        if ((int)SendMessageW(chooser, CB_GETITEMDATA, i, 0) == e.List) at = i;
      SendMessageW(chooser, CB_SETCURSEL, at, 0);
    } else {
      FillButtonChooser(d, e.List, e.Index);
    }
    // The extra 200 pixels give the dropdown room to open.
    SetWindowPos(chooser, HWND_TOP, cell.left, cell.top, w, h + 200, SWP_SHOWWINDOW);
    s.OpenChooser = id;
    SetFocus(chooser);
    SendMessageW(chooser, CB_SHOWDROPDOWN, TRUE, 0);
  }
  UpdateButtons(d);
}

// For example, with Count 2 the array grows to 4. Entry 2, the old spare, becomes the new row with
// List and Index -1, entry 3 is zeroed as the new spare, Count becomes 3, and blank row 3 is
// inserted.
static int GrowForNewRow(HWND d) {
  ItemListEditorState& s = s_editor;
  EventEntry* grown = (EventEntry*)StoreReAlloc(s.Entries, sizeof(EventEntry) * (s.Count + 2));
  if (!grown) return 0;
  s.Entries = grown;
  memset(&s.Entries[s.Count + 1], 0, sizeof(EventEntry));
  s.Entries[s.Count].Index = -1;
  s.Entries[s.Count].List = -1;  // no list yet: any choice is a change
  s.Count++;
  InsertRow(d, s.Count);
  return 1;
}

// The open chooser lost the focus: hide it and take its value.
static void CloseChooser(HWND d, int id) {
  ItemListEditorState& s = s_editor;
  // Ignores a kill-focus from a chooser that is no longer open.
  if (s.OpenChooser != id) return;
  s.OpenChooser = 0;
  ShowWindow(GetDlgItem(d, id), SW_HIDE);
  int row = s.CurrentRow;
  if (id == IDC_DELAY) {
    ShowWindow(GetDlgItem(d, IDC_DELAY_SPIN), SW_HIDE);
    wchar_t text[32] = L"";
    GetDlgItemTextW(d, IDC_DELAY, text, 32);
    if (row < s.Count) {
      // Only an existing row takes a delay; the text is read in base 10 and clamped.
      s.Entries[row].Delay = ClampEntryDelay(wcstoll(text, nullptr, 10), s.NegativeDelays);
      ShowRowTexts(d, row);
    }
  } else {
    HWND box = GetDlgItem(d, id);
    int at = (int)SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (at >= 0) {
      int value = (int)SendMessageW(box, CB_GETITEMDATA, at, 0);
      if (id == IDC_LIST_CHOOSER) {
        // A list chosen on the blank row creates the entry first, and the dialog ends if that
        // fails.
        if (row >= s.Count && !GrowForNewRow(d)) {
          EndDialog(d, 0);
          return;
        }
        EventEntry& e = s.Entries[row];
        // A different list resets the item to its first button and the delay to 0; choosing the
        // same list keeps them.
        if (e.List != value) {
          e.List = value;
          e.Index = FirstButtonOf(value);
          e.Delay = 0;
        }
      } else if (row < s.Count) {
        s.Entries[row].Index = value;
      }
      ShowRowTexts(d, row);
    }
  }
  UpdateButtons(d);
}

// Copies the caller's state, taking over its Entries pointer, which the wrapper dialogs free on
// WM_DESTROY. Column widths are 30/52/14 percent with delays and 30/66 without.
static void InitEditor(HWND d, ItemListEditorState* from) {
  s_editor = *from;
  ItemListEditorState& s = s_editor;
  s.OpenChooser = 0;
  s.CurrentRow = 0;
  s.EditColumn = 1;
  HWND list = Items(d);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0x21, 0x21);
  RECT client;
  GetClientRect(list, &client);
  int width = client.right - client.left;
  AddColumn(d, 0, 0, 0);
  AddColumn(d, 1, IDS_COLUMN_PAGE, width * 30 / 100);
  AddColumn(d, 2, IDS_COLUMN_ITEM, width * (s.Columns == 3 ? 52 : 66) / 100);
  if (s.Columns == 3) AddColumn(d, 3, IDS_COLUMN_DELAY, width * 14 / 100);
  SendDlgItemMessageW(d, IDC_DELAY_SPIN, UDM_SETBUDDY, (WPARAM)GetDlgItem(d, IDC_DELAY), 0);
  SendDlgItemMessageW(d, IDC_DELAY_SPIN, UDM_SETRANGE32, s.NegativeDelays ? kChainDelayMin : 0, kDelayMax);
  if (s.NegativeDelays) {
    HWND edit = GetDlgItem(d, IDC_DELAY);
    // ES_NUMBER is removed so a minus sign can be typed.
    SetWindowLongPtrW(edit, GWL_STYLE, GetWindowLongPtrW(edit, GWL_STYLE) & ~(LONG_PTR)ES_NUMBER);
  }
  FillListChooser(d);
  // Count + 1 rows, the last one blank.
  for (int row = 0; row <= s.Count; row++) InsertRow(d, row);
  SelectRow(d, 0);
  UpdateButtons(d);
}

static void SwapRows(HWND d, int a, int b) {
  ItemListEditorState& s = s_editor;
  EventEntry t = s.Entries[a];
  s.Entries[a] = s.Entries[b];
  s.Entries[b] = t;
  ShowRowTexts(d, a);
  ShowRowTexts(d, b);
  // The selection follows the moved entry.
  SelectRow(d, b);
}

static void DeleteSelected(HWND d) {
  ItemListEditorState& s = s_editor;
  int row = SelectedRow(d);
  if (row < 0 || row >= s.Count) return;
  // Moving Count - row entries carries the zeroed spare down with them. For example, with Count 3,
  // deleting row 1 moves entries 2 and 3 to 1 and 2.
  memmove(&s.Entries[row], &s.Entries[row + 1], sizeof(EventEntry) * (s.Count - row));
  s.Count--;
  SendMessageW(Items(d), LVM_DELETEITEM, row, 0);
  // The same index now selects the next row or the blank row.
  SelectRow(d, row);
}

// Returns 0 when Enter only closed or opened a chooser, and 1 when neither applies, so the
// wrappers commit only then.
static int OnEditorOk(HWND d) {
  ItemListEditorState& s = s_editor;
  HWND focus = GetFocus();
  if (s.OpenChooser) {
    SetFocus(Items(d));  // closes the chooser, which takes its value
    return 0;
  }
  if (focus == Items(d)) {
    int row = SelectedRow(d);
    OpenChooser(d, row < 0 ? s.Count : row, s.EditColumn);
    return 0;
  }
  return 1;
}

INT_PTR CALLBACK ItemListDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  ItemListEditorState& s = s_editor;
  switch (message) {
    case WM_INITDIALOG:
      InitEditor(d, (ItemListEditorState*)lParam);
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* h = (const NMHDR*)lParam;
      if (h->idFrom != IDC_ITEMS) break;
      if (h->code == NM_DBLCLK) {
        const NMITEMACTIVATE* a = (const NMITEMACTIVATE*)lParam;
        // A double-click below the rows edits the blank row.
        OpenChooser(d, a->iItem < 0 ? s.Count : a->iItem, a->iSubItem);
        return TRUE;
      }
      if (h->code == LVN_KEYDOWN && ((const NMLVKEYDOWN*)lParam)->wVKey == VK_DELETE) {
        if (!s.OpenChooser) DeleteSelected(d);
        UpdateButtons(d);
        return TRUE;
      }
      if (h->code == LVN_ITEMCHANGED) {
        const NMLISTVIEW* v = (const NMLISTVIEW*)lParam;
        if ((v->uChanged & LVIF_STATE) && ((v->uNewState ^ v->uOldState) & LVIS_SELECTED)) {
          // A newly selected row starts editing at column 1.
          if (v->uNewState & LVIS_SELECTED) s.EditColumn = 1;
          UpdateButtons(d);
        }
        return TRUE;
      }
      break;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case IDOK:
          return OnEditorOk(d);
        case IDC_LIST_CHOOSER:
        case IDC_BUTTON_CHOOSER:
          // Moving focus to the list raises CBN_KILLFOCUS, which takes the value.
          if (code == CBN_CLOSEUP) SetFocus(Items(d));
          else if (code == CBN_KILLFOCUS) CloseChooser(d, id);
          return TRUE;
        case IDC_DELAY:
          // Focus moving to the spin control keeps the edit open.
          if (code == EN_KILLFOCUS && GetFocus() != GetDlgItem(d, IDC_DELAY_SPIN)) CloseChooser(d, id);
          return TRUE;
        case IDC_ADD:
          OpenChooser(d, s.Count, 1);
          s.EditColumn = 2;
          return TRUE;
        case IDC_DELETE:
          DeleteSelected(d);
          UpdateButtons(d);
          return TRUE;
        case IDC_UP: {
          int row = SelectedRow(d);
          if (row >= 1 && row <= s.Count - 1) SwapRows(d, row, row - 1);
          UpdateButtons(d);
          return TRUE;
        }
        case IDC_DOWN: {
          int row = SelectedRow(d);
          if (row >= 0 && row <= s.Count - 2) SwapRows(d, row, row + 1);
          UpdateButtons(d);
          return TRUE;
        }
      }
      break;
    }
  }
  return FALSE;
}

// --- chained launches and event lists -------------------------------------------------------

struct ChainDialogState {
  // The caller's EventList, written only on OK.
  EventList* Caller;
  // Nonzero when the count arrived NOT-encoded; it allows negative delays and skips freeing the
  // old entries.
  int Chained;
};
static ChainDialogState s_chain;

INT_PTR CALLBACK ChainItemsDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackOpenDialog(d, message);
  switch (message) {
    case WM_INITDIALOG: {
      EventList* caller = (EventList*)lParam;
      s_chain.Caller = caller;
      s_chain.Chained = caller->Count < 0;
      // For example, a count of 5 arrives as -6, and ~(-6) gives 5.
      int count = s_chain.Chained ? ~caller->Count : caller->Count;
      caller->Count = count;
      ItemListEditorState init = {};
      init.Columns = 3;
      init.NegativeDelays = s_chain.Chained;
      init.Entries = CopyValidEntries(caller->Entries, count, &init.Count);
      if (!init.Entries) {
        s_editor = ItemListEditorState{};
        EndDialog(d, 0);
        return TRUE;
      }
      return ItemListDlgProc(d, message, wParam, (LPARAM)&init);
    }
    case WM_DESTROY:
      StoreFree(s_editor.Entries);
      s_editor = ItemListEditorState{};
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // Zero means Enter only handled a chooser, so the dialog stays open.
        if (!ItemListDlgProc(d, message, wParam, lParam)) return TRUE;
        EventEntry* chosen;
        int count;
        if (!CollectChosenEntries(s_editor.Entries, s_editor.Count, &chosen, &count)) return TRUE;
        EventList* caller = s_chain.Caller;
        if (!s_chain.Chained) StoreFree(caller->Entries);
        caller->Entries = chosen;
        // The plain count is stored, so EditItemList copies back an unencoded list.
        caller->Count = count;
        EndDialog(d, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(d, 0);
        return TRUE;
      }
      break;
  }
  return ItemListDlgProc(d, message, wParam, lParam);
}

// The dialog works on a copy, and the list is replaced only when it ends with 1. The chained flag
// travels as the bitwise NOT of the count.
int EditItemList(HWND owner, EventList* list, int chained) {
  EventList param = *list;
  if (chained) param.Count = ~param.Count;
  INT_PTR r = RunDialog(IDD_CHAIN_ITEMS, owner, ChainItemsDlgProc, (LPARAM)&param);
  if (r != 1) return 0;
  *list = param;
  return 1;
}

// --- history management ---------------------------------------------------------------------

static int ReadMaxHistory(HWND d) {
  BOOL ok = FALSE;
  int n = (int)GetDlgItemInt(d, IDC_MAX_HISTORY, &ok, TRUE);
  if (!ok || n < 0) n = 0;
  if (n > kMaxHistoryItems) n = kMaxHistoryItems;
  return n;
}

// HistoryFlag bits 1, 2 and 4 set the three check boxes. Stored references are split into list and
// index, and CopyValidEntries drops those that no longer exist. Allocating n + 1 still gives a
// buffer when n is 0.
static void InitHistory(HWND d) {
  const References& r = g_App.Store.Refs;
  SetEditRange(d, IDC_MAX_HISTORY, IDC_MAX_HISTORY_SPIN, kMaxHistoryItems, 0);
  SetDlgItemInt(d, IDC_MAX_HISTORY, (UINT)r.MaxMemories, FALSE);
  CheckDlgButton(d, IDC_EXCLUDE_FUNCTIONS, (r.HistoryFlag & 1) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(d, IDC_EXCLUDE_POWER, (r.HistoryFlag & 2) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(d, IDC_EXCLUDE_FOLDERS, (r.HistoryFlag & 4) ? BST_CHECKED : BST_UNCHECKED);
  int n = r.ExcludedCount > 0 ? r.ExcludedCount : 0;
  EventEntry* stored = (EventEntry*)StoreAlloc(sizeof(EventEntry) * (n + 1));
  ItemListEditorState init = {};
  init.Columns = 2;
  if (stored) {
    int k = 0;
    for (int i = 0; i < n; i++) {
      UINT v = (UINT)r.Excluded[i];
      if (v >= 0xFFFE0000u) continue;  // names no button
      stored[k++] = EventEntry{ItemRefList((int)v), ItemRefIndex((int)v), 0, 0};
    }
    init.Entries = CopyValidEntries(stored, k, &init.Count);
    StoreFree(stored);
  }
  if (!init.Entries) {
    s_editor = ItemListEditorState{};
    EndDialog(d, 0);
    return;
  }
  ItemListDlgProc(d, WM_INITDIALOG, 0, (LPARAM)&init);
}

static void ClearHistory() {
  References& r = g_App.Store.Refs;
  // A launch thread may be recording an entry meanwhile: the history is
  // written only by whoever holds its busy flag.
  if (r.History && BeginModelBusy()) {
    memset(r.History, 0, sizeof(HistoryEntry) * r.MaxMemories);
    EndModelBusy();
    RedrawHistoryButtons();
  }
  // Settings are written even when the busy flag couldn't be taken.
  WriteSettings(nullptr, 0);
}

static void CommitHistory(HWND d) {
  References& r = g_App.Store.Refs;
  // Bits above the three check boxes are kept.
  UINT flag = r.HistoryFlag & ~7u;
  if (IsDlgButtonChecked(d, IDC_EXCLUDE_FUNCTIONS) == BST_CHECKED) flag |= 1;
  if (IsDlgButtonChecked(d, IDC_EXCLUDE_POWER) == BST_CHECKED) flag |= 2;
  if (IsDlgButtonChecked(d, IDC_EXCLUDE_FOLDERS) == BST_CHECKED) flag |= 4;
  r.HistoryFlag = flag;
  ReplaceHistoryExclusions(s_editor.Entries, s_editor.Count);
  PruneHistory();
  int n = ReadMaxHistory(d);
  if (n != r.MaxMemories) ResizeHistory(n);
  MarkSettingsChanged();
  WriteSettings(nullptr, 0);
}

INT_PTR CALLBACK HistoryDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackOpenDialog(d, message);
  switch (message) {
    case WM_INITDIALOG:
      InitHistory(d);
      return TRUE;
    case WM_DESTROY:
      StoreFree(s_editor.Entries);
      s_editor = ItemListEditorState{};
      return FALSE;
    case WM_HELP:
      ShowHelpTopic(L"dlgHistory.htm");
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case IDOK:
          if (!ItemListDlgProc(d, message, wParam, lParam)) return TRUE;
          CommitHistory(d);
          EndDialog(d, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(d, 0);
          return TRUE;
        case IDC_HELP_BUTTON:
          ShowHelpTopic(L"dlgHistory.htm");
          return TRUE;
        case IDC_CLEAR_HISTORY:
          ClearHistory();
          return TRUE;
        case IDC_MAX_HISTORY:
          // The field is normalized when it loses focus.
          if (code == EN_KILLFOCUS) SetDlgItemInt(d, IDC_MAX_HISTORY, (UINT)ReadMaxHistory(d), FALSE);
          return TRUE;
      }
      break;
    }
  }
  return ItemListDlgProc(d, message, wParam, lParam);
}

// True only when the dialog ends through OK.
int OpenHistoryManagement(HWND owner) { return RunDialog(IDD_HISTORY, owner, HistoryDlgProc, 0) == 1; }
