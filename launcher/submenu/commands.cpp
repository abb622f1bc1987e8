// The sub-menu commands: refusals, the cursor item, the multiple selection,
// scrolling and the tooltips of a level.
#include "submenu/commands.h"

#include <shlwapi.h>

#include "core/hookbind.h"
#include "core/menucmd.h"
#include "core/winhelpers.h"
#include "core/shellhelp.h"
#include "render/draw.h"
#include "state.h"
#include "store/items.h"
#include "submenu/mouse.h"
#include "submenu/options.h"
#include "submenu/open.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"

// Starts with one wheel notch (120) as the scroll amount, no kept or pressed point, an empty
// type-ahead prefix, cycling on, and no level matched by a shortcut key (-1).
SmInputState g_SmInput = {120, {}, {}, 0, {}, 0, 1, -1};

// --- the grid, without windows ------------------------------------------------------------

static int LastVisible(const SmGridView& g) {
  // Items fill the grid down each column, so a page holds Rows * Columns entries; the end is
  // capped by Count. Example: First 10, Rows 5, Columns 2, Count 14 gives min(20, 14) - 1 = 13.
  int end = g.First + g.Rows * g.Columns;
  return (end < g.Count ? end : g.Count) - 1;
}

// Up and down step through the whole list and wrap at both ends. Left and right jump by Rows,
// which is one column over on the same row, and are refused in a single-column grid.
int ComputeCursorTarget(const SmGridView& g, int command) {
  // An empty grid, or one with no rows laid out, refuses every command.
  if (g.Count <= 0 || g.Rows <= 0) return -1;
  // A cursor past the end counts as no cursor, so the first key press lands on a visible item.
  int cur = g.Current < g.Count ? g.Current : -1;
  switch (command) {
    case SMCMD_UP:
      if (cur < 0) return LastVisible(g);
      // Up from item 0 wraps to the last item, for example 0 to 13 when Count is 14.
      return cur == 0 ? g.Count - 1 : cur - 1;
    case SMCMD_DOWN:
      if (cur < 0) return g.First;
      return cur >= g.Count - 1 ? 0 : cur + 1;
    case SMCMD_LEFT:
      // Refused with no cursor, and in the first column while the grid is scrolled to its start.
      // Dispatch makes the same test and closes the level instead.
      if (g.Columns <= 1 || cur < 0 || (cur < g.Rows && g.First == 0)) return -1;
      return cur - g.Rows >= 0 ? cur - g.Rows : -1;
    case SMCMD_RIGHT:
      if (g.Columns <= 1) return -1;
      if (cur < 0) return g.First;
      if (cur + g.Rows < g.Count) return cur + g.Rows;
      // With no next column, the cursor goes to the last item, but only while that item is
      // scrolled out of view. Example: Rows 4, Count 10, cursor 7: 7 + 4 = 11 is past the end, so
      // it goes to 9 unless 9 is already visible.
      return LastVisible(g) >= g.Count - 1 ? -1 : g.Count - 1;
    case SMCMD_FIRST:
      return 0;
    case SMCMD_LAST:
      return g.Count - 1;
  }
  return -1;
}

// In a multi-column grid, the count is rounded up to whole columns so that the last page ends on a
// full column. Example: Count 23, Rows 5, Columns 3 gives whole 25 and a highest first of 25 - 15
// = 10. In a single column, the highest first is Count - Rows. Negative results become 0.
int ClampScrollFirst(int first, int count, int rows, int columns) {
  // Before any layout, a grid without rows or columns scrolls nowhere.
  if (rows <= 0 || columns <= 0) return 0;
  int most;
  if (columns > 1) {
    int whole = count % rows ? count + rows - count % rows : count;
    most = whole - rows * columns;
  } else {
    most = count - rows;
  }
  if (first > most) first = most;
  return first < 0 ? 0 : first;
}

// This is a sentinel and not -1, because ScrollTarget may return a negative first, such as 3 - 5 =
// -2, which ComputeScrollFirst clamps to 0 instead of refusing.
static const int kNoScroll = -0x7FFFFFFF;

// Line scrolling applies only to a single column. Column scrolling applies only to several columns
// and moves whole columns. Paging moves one full page. Moving back is refused at First 0, and
// moving forward is refused once the last item is visible.
static int ScrollTarget(const SmGridView& g, int command, int scrollLines, int wheel) {
  if (g.Rows <= 0 || g.Columns <= 0) return kNoScroll;
  int page = g.Rows * g.Columns;
  // Set when the page starting at First already reaches the last item.
  int endVisible = g.First + page >= g.Count;
  // A zero or negative wheel amount counts as one notch.
  if (wheel <= 0) wheel = 120;
  switch (command) {
    case SMCMD_SCROLL_UP:
    case SMCMD_SCROLL_DOWN: {
      if (g.Columns != 1) return kNoScroll;
      // A fine-grained wheel sends deltas far below a notch; each one must
      // still move the list.
      int step = scrollLines * wheel / 120;
      // With 3 lines per notch, a delta of 30 gives 3 * 30 / 120 = 0, which is raised to 1. A full
      // notch of 120 gives 3.
      if (step < 1) step = 1;
      if (command == SMCMD_SCROLL_UP) return g.First > 0 ? g.First - step : kNoScroll;
      return endVisible ? kNoScroll : g.First + step;
    }
    case SMCMD_SCROLL_LEFT:
    case SMCMD_SCROLL_RIGHT: {
      if (g.Columns < 2) return kNoScroll;
      // Whole columns, at least one, so that the grid stays aligned.
      int columns = wheel / 120;
      // Example: a wheel amount of 240 moves 2 columns, that is 2 * Rows items.
      if (columns < 1) columns = 1;
      int step = g.Rows * columns;
      if (command == SMCMD_SCROLL_LEFT) return g.First > 0 ? g.First - step : kNoScroll;
      return endVisible ? kNoScroll : g.First + step;
    }
    case SMCMD_PAGE_UP:
      // This may go below 0; ComputeScrollFirst raises it to 0. The upper bound is left to
      // ClampScrollFirst in ScrollSubMenu.
      return g.First > 0 ? g.First - page : kNoScroll;
    case SMCMD_PAGE_DOWN:
      return endVisible ? kNoScroll : g.First + page;
  }
  return kNoScroll;
}

int ComputeScrollFirst(const SmGridView& g, int command, int scrollLines, int wheel) {
  int first = ScrollTarget(g, command, scrollLines, wheel);
  if (first == kNoScroll) return -1;
  return first < 0 ? 0 : first;
}

// Only meant for an index outside the visible range. Above the range, the index becomes the first
// item, aligned to the top of its column. Below it, the index's column becomes the last visible
// column. Example: Rows 5, Columns 3, index 23 gives 23 - 10 - 3 = 10, so items 10 to 24 show.
// ScrollSubMenu clamps the result.
int ComputeRevealFirst(const SmGridView& g, int index) {
  if (g.Rows <= 0) return 0;
  if (index < g.First) return g.Columns > 1 ? index - index % g.Rows : index;
  if (g.Columns > 1) return index - (g.Columns - 1) * g.Rows - index % g.Rows;
  return index - g.Rows + 1;
}

// The highest selected index is already selected, so it is left out. Example: cursor 7 and highest
// 3 give 4..7. Cursor 2 and highest 6 give 2..5. No range exists when either index is negative or
// both are equal.
int ComputeRangeToAdd(int current, int highestSelected, int* from, int* to) {
  if (current < 0 || highestSelected < 0 || current == highestSelected) return 0;
  if (highestSelected < current) {
    *from = highestSelected + 1;
    *to = current;
  } else {
    *from = current;
    *to = highestSelected - 1;
  }
  return 1;
}

// Commands 48 to 66 (cursor, selection, scrolling, closing and opening) are accepted, plus five
// others. The editing commands are not.
int HistoryMenuAccepts(int command) {
  return (command >= SMCMD_UP && command <= SMCMD_OPEN) || command == SMCMD_PROPERTIES || command == SMCMD_OPEN_FOLDER ||
         command == SMCMD_PARENT_AS_MENU || command == SMCMD_TOGGLE_TIPS || command == SMCMD_SHELL_MENU;
}

// If old shares any bit with key, the reverse bit flips and key is kept. Otherwise the word
// becomes key alone, which also clears reverse. Example: key gives key | SMO_REVERSE, and the same
// key again gives key.
UINT NextSortWord(UINT old, UINT key) {
  // The key is a bit of the word: combined, never added.
  return (old & key) ? (old ^ SMO_REVERSE) | key : key;
}

// The name comes first, then an indented line with the local short date and a 24-hour time, then
// an indented line with the size. Each part is appended within the room left in out.
void FormatSmTooltip(const wchar_t* name, const FILETIME* written, ULONGLONG size, int plainFolder, wchar_t* out,
                     int outChars) {
  // A zero or negative buffer size leaves out untouched.
  if (outChars <= 0) return;
  lstrcpynW(out, name ? name : L"", outChars);
  // A zero FILETIME means no time is known, and the date line is left out.
  if (written && (written->dwLowDateTime || written->dwHighDateTime)) {
    FILETIME local;
    SYSTEMTIME st;
    // The stored time is UTC and is shown in local time. If either conversion fails, the date line
    // is dropped.
    if (FileTimeToLocalFileTime(written, &local) && FileTimeToSystemTime(&local, &st)) {
      wchar_t date[64] = L"", time[64] = L"";
      GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 64);
      GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS | TIME_FORCE24HOURFORMAT, &st, nullptr, time, 64);
      int n = lstrlenW(out);
      wnsprintfW(out + n, outChars - n, L"\r\n  %s %s", date, time);
    }
  }
  // An all-ones size stands for an unknown size, and folders show no size either.
  if (!plainFolder && size != ~0ULL) {
    wchar_t bytes[64] = L"";
    StrFormatByteSizeW((LONGLONG)size, bytes, 64);
    int n = lstrlenW(out);
    wnsprintfW(out + n, outChars - n, L"\r\n  %s", bytes);
  }
}

// --- helpers on a level --------------------------------------------------------------------

static SmGridView GridOf(const OpenMenu* m) {
  // The level's Hover serves as the grid's cursor.
  return SmGridView{m->ItemCount, m->Rows, m->Columns, m->FirstVisible, m->Hover};
}

// A linear scan over the ascending selection array. A level without an array selects nothing.
int IsSmItemSelected(const OpenMenu* m, int index) {
  for (int i = 0; m->Selection && i < m->SelectionCount; ++i)
    if (m->Selection[i] == index) return 1;
  return 0;
}

// Only the visible slice is tested. Item rectangles are inclusive on all four sides, and the first
// item that contains the point wins.
int SmItemAtPoint(const OpenMenu* m, POINT p) {
  if (!m->Items) return -1;
  int last = m->FirstVisible + m->Rows * m->Columns;
  for (int i = m->FirstVisible; i < m->ItemCount && i < last; ++i) {
    const RECT& r = m->Items[i]->Rect;
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) return i;
  }
  return -1;
}

// Returns -1 when the level has no window or when the cursor position cannot be read or converted.
int SmItemUnderCursor(const OpenMenu* m) {
  POINT p;
  if (!m->Window || !GetCursorPos(&p) || !ScreenToClient(m->Window, &p)) return -1;
  return SmItemAtPoint(m, p);
}

// UpdateWindow paints the invalidated area at once, instead of waiting for a later WM_PAINT.
void RedrawWholeSubMenu(OpenMenu* m) {
  if (!m->Window) return;
  RefreshSubMenu(m);
  UpdateWindow(m->Window);
}

void KeepSubMenuCursor() {
  GetCursorPos(&g_SmInput.KeptCursor);
  InterlockedOr(&g_SmTree.State, SMTS_CURSOR_KEPT);
}

static void HideTip(const OpenMenu* m) {
  if (m->Tooltip) SendMessageW(m->Tooltip, TTM_POP, 0, 0);
}

// Only acts when a deeper level is open.
static void CloseChildren(const OpenMenu* m) {
  if (m->Level + 1 < g_SmTree.Count) CloseSubMenus(m->Level + 1, 0);
}

// Closing is posted to the launcher window, so levels whose handlers are still on the stack are
// not destroyed under them. Without that window, nothing closes.
static void PostClose(int level) {
  if (g_App.MainWnd) PostCloseSubMenus(level);
}

// Only entries with a button or a shell ID list can be selected.
static int Selectable(const OpenMenu* m, int index) {
  return index >= 0 && index < m->ItemCount && (m->Items[index]->Button || m->Items[index]->Pidl);
}

static SmHeap* HeapOf(OpenMenu* m) { return OwnersOf(m)->Heap; }

// Room for n indices; on failure the selection empties and the level closes.
static int GrowSelection(OpenMenu* m, int n) {
  // The block is resized with zero fill, and a request for 0 still keeps one slot. If the resize
  // fails, the old block stays in m->Selection.
  int* grown = (int*)HeapReAlloc(HeapOf(m)->Heap, HEAP_ZERO_MEMORY, m->Selection, sizeof(int) * (n ? n : 1));
  if (!grown) {
    m->SelectionCount = 0;
    PostClose(m->Level);
    return 0;
  }
  m->Selection = grown;
  return 1;
}

// --- cursor ----------------------------------------------------------------------------------

int SetCurrentSmItem(OpenMenu* m, int index) {
  // A cursor past the end becomes -1 (none).
  if (index == -1) index = m->OpenChild;
  if (index >= m->ItemCount) index = -1;
  // Nothing changes while a popup menu is open, or when the index is already current.
  if (index == m->Hover || (g_SmTree.State & SMTS_POPUP)) return 0;
  // A cascade timer still pending for the old item would open that item's child, so it is stopped.
  if (m->Window) KillTimer(m->Window, SM_TIMER_CASCADE);
  int old = m->Hover;
  m->Hover = index;
  // One push for both: every push of a layered level sends all of it.
  RedrawSubMenuItemPair(m, old, index);
  return 1;
}

// Outside the visible range, Hover is set first and the scroll reveals it. ScrollSubMenu then
// clamps Hover into view and redraws everything. Inside the range, only the two items are redrawn.
void SelectSubMenuIndex(OpenMenu* m, int index, int withShift) {
  if (index < 0 || index >= m->ItemCount) return;
  int old = m->Hover;
  SmGridView g = GridOf(m);
  if (index < m->FirstVisible || index >= m->FirstVisible + m->Rows * m->Columns) {
    m->Hover = index;
    ScrollSubMenu(m, ComputeRevealFirst(g, index), 1);
  } else {
    HideTip(m);
    SetCurrentSmItem(m, index);
  }
  // A negative GetAsyncKeyState means Shift is down right now. Holding it extends the selection
  // from the old cursor.
  if (withShift && GetAsyncKeyState(VK_SHIFT) < 0 && old >= 0 && old != index) {
    // The old item joins first (never removed, not redrawn), then the range runs from the new
    // cursor to the highest selected index. Example: old 3, new 6, nothing selected gives {3},
    // then 4..6, ending as {3, 4, 5, 6}.
    if (!IsSmItemSelected(m, old)) ToggleSmItemSelection(m, old, 0, 1);
    SelectSmItemRange(m);
  }
}

// Returns 0 when the grid refuses, so that Dispatch can open the cascade on Right instead.
int MoveSubMenuCursor(OpenMenu* m, int command) {
  int target = ComputeCursorTarget(GridOf(m), command);
  if (target < 0) return 0;
  SelectSubMenuIndex(m, target, 1);
  return 1;
}

// --- selection --------------------------------------------------------------------------------

void ToggleSmItemSelection(OpenMenu* m, int index, int mayRemove, int redraw) {
  // Deeper levels close first, even when the index is then rejected.
  CloseChildren(m);
  if (index < 0 || index >= m->ItemCount) return;
  int at = 0;
  while (at < m->SelectionCount && m->Selection[at] < index) ++at;
  // The array stays ascending and free of duplicates. Here at is the position of index, or the
  // place where it would go.
  if (at < m->SelectionCount && m->Selection[at] == index) {
    // With mayRemove 0, an item that is already selected stays selected and is not redrawn.
    if (!mayRemove) return;
    for (int i = at; i + 1 < m->SelectionCount; ++i) m->Selection[i] = m->Selection[i + 1];
    m->SelectionCount--;
  } else {
    // Unselectable entries never enter. If the array cannot grow, the selection empties and the
    // level closes.
    if (!Selectable(m, index) || !GrowSelection(m, m->SelectionCount + 1)) return;
    // Shifts the tail up one slot. Example: {2, 5, 9} plus 6 gives at 2 and {2, 5, 6, 9}.
    for (int i = m->SelectionCount; i > at; --i) m->Selection[i] = m->Selection[i - 1];
    m->Selection[at] = index;
    m->SelectionCount++;
  }
  if (redraw) RedrawSubMenuItem(m, index);
}

void SelectSmItemRange(OpenMenu* m) {
  if (m->SelectionCount <= 0) return;
  int from = 0, to = -1;
  // Because the array is ascending, its last element is the highest selected index.
  if (!ComputeRangeToAdd(m->Hover, m->Selection[m->SelectionCount - 1], &from, &to)) return;
  if (to >= m->ItemCount) to = m->ItemCount - 1;
  // Merge the range into the ascending array in one pass.
  int n = m->SelectionCount + (to - from + 1);
  // Sized for the worst case, in which none of the range is already selected.
  int* merged = (int*)HeapAlloc(HeapOf(m)->Heap, 0, sizeof(int) * (n > 0 ? n : 1));
  if (!merged) {
    m->SelectionCount = 0;
    PostClose(m->Level);
    return;
  }
  int k = 0, i = 0;
  for (int v = from; v <= to; ++v) {
    while (i < m->SelectionCount && m->Selection[i] < v) merged[k++] = m->Selection[i++];
    // Indices that are already selected are copied once, by the loop above, and not added again.
    if (i < m->SelectionCount && m->Selection[i] == v) continue;
    // Entries without a button or shell ID list are passed over.
    if (!Selectable(m, v)) continue;
    merged[k++] = v;
  }
  while (i < m->SelectionCount) merged[k++] = m->Selection[i++];
  // Example: selection {1, 8} and cursor 5 give the range 5..7 and the selection {1, 5, 6, 7, 8}.
  HeapFree(HeapOf(m)->Heap, 0, m->Selection);
  m->Selection = merged;
  m->SelectionCount = k;
  // Drawn once they are in the selection, with a single push.
  RedrawSubMenuItems(m, from, to);
}

// Nothing happens when the count already covers every item, or when item 0 is not selectable. Only
// item 0 is tested; all indices 0 to ItemCount - 1 are then written.
void SelectAllSmItems(OpenMenu* m) {
  if (m->SelectionCount >= m->ItemCount || !Selectable(m, 0)) return;
  if (!GrowSelection(m, m->ItemCount)) return;
  for (int i = 0; i < m->ItemCount; ++i) m->Selection[i] = i;
  m->SelectionCount = m->ItemCount;
  RedrawWholeSubMenu(m);
}

void DeselectAllSmItems(OpenMenu* m) {
  // A redraw is only needed when a selection or a cursor was showing.
  int changed = m->SelectionCount > 0 || m->Hover >= 0;
  m->SelectionCount = 0;
  // The array shrinks to one slot. If that fails, GrowSelection closes the level.
  GrowSelection(m, 1);
  m->Hover = -1;
  if (changed) RedrawWholeSubMenu(m);
}

// --- scrolling ------------------------------------------------------------------------------

void ScrollSubMenu(OpenMenu* m, int commandOrIndex, int isIndex) {
  // With isIndex, the value is taken directly as the new first index. Otherwise it is a scroll
  // command, scaled by the tree's lines per notch and the last wheel amount.
  int first = isIndex ? commandOrIndex
                      : ComputeScrollFirst(GridOf(m), commandOrIndex, g_SmTree.Options.ScrollLines, g_SmInput.Wheel);
  // A refused command leaves the level as it was. A negative index is clamped instead.
  if (first < 0 && !isIndex) return;
  HideTip(m);
  first = ClampScrollFirst(first, m->ItemCount, m->Rows, m->Columns);
  m->FirstVisible = first;
  int last = first + m->Rows * m->Columns - 1;
  if (last >= m->ItemCount) last = m->ItemCount - 1;
  // The cursor is pulled into the new visible range. Example: Rows 5, one column, first 10 gives
  // last 14, so a hover of 3 becomes 10 and a hover of 20 becomes 14.
  if (m->Hover >= 0 && m->Hover < first) m->Hover = first;
  if (m->Hover > last) m->Hover = last;
  // Open children hang off items that may now have moved or left the view.
  CloseChildren(m);
  LayoutSubMenuItems(m);
  // The tools take the item rectangles from the layout, so they must follow it.
  UpdateSubMenuTooltipTools(m);
  SubMenuScrollButtonState(m, 0, 0);
  RedrawWholeSubMenu(m);
}

// --- tooltips -------------------------------------------------------------------------------

static const UINT_PTR kFirstTipTool = 2200;

// Balloon tips follow the display setting. The initial and reshow delays come from the settings,
// defaulting to 500 ms, and a tip stays up for 30 seconds.
HWND CreateSubMenuTooltip(HWND owner) {
  DWORD style = WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | ((g_App.Settings.DispOption & DISP_BALLOON_TIPS) ? TTS_BALLOON : 0);
  if (!EnsureCommonControls()) return nullptr;
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!tip) return nullptr;
  // Placed topmost again, so the tips show above the topmost menu windows.
  SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  int delay = g_App.Settings.TipsDelay > 0 ? g_App.Settings.TipsDelay : 500;
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, delay);
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_RESHOW, delay);
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
  // Setting a maximum width makes the tooltip multi-line, so the CR LF line breaks from
  // FormatSmTooltip take effect.
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 0xFFFF);
  return tip;
}

// Old tools are removed by the IDs this function gives them: kFirstTipTool plus the position in
// the visible slice. The tool count is read before any removal. TTF_SUBCLASS lets the tooltip
// watch the level's mouse messages itself. The text is asked for later through SubMenuTooltipText.
void UpdateSubMenuTooltipTools(OpenMenu* m) {
  if (!m->Tooltip || !m->Window) return;
  TTTOOLINFOW ti = {};
  ti.cbSize = sizeof ti;
  ti.hwnd = m->Window;
  int n = (int)SendMessageW(m->Tooltip, TTM_GETTOOLCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) {
    ti.uId = kFirstTipTool + i;
    SendMessageW(m->Tooltip, TTM_DELTOOLW, 0, (LPARAM)&ti);
  }
  ti.uFlags = TTF_SUBCLASS;
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  int last = m->FirstVisible + m->Rows * m->Columns;
  for (int i = m->FirstVisible, k = 0; m->Items && i < m->ItemCount && i < last; ++i, ++k) {
    ti.uId = kFirstTipTool + k;
    ti.rect = m->Items[i]->Rect;
    // Item rectangles are inclusive and tool rectangles exclusive, so the right and bottom edges
    // grow by one.
    ti.rect.right++;
    ti.rect.bottom++;
    SendMessageW(m->Tooltip, TTM_ADDTOOLW, 0, (LPARAM)&ti);
  }
}

void ToggleSubMenuTooltips() {
  // InterlockedXor returns the old state, so toggling the bit once more gives the new one.
  LONG now = InterlockedXor(&g_SmTree.State, SMTS_TIPS) ^ SMTS_TIPS;
  POINT p;
  GetCursorPos(&p);
  HWND under = WindowFromPoint(p);
  for (int i = 0; i < g_SmTree.Count; ++i) {
    OpenMenu* m = g_SmTree.Stack[i];
    if (!m->Tooltip) continue;
    // Turning tips off hides every level's tip. Turning them on pops up at once the tip of the
    // level under the cursor.
    if (!(now & SMTS_TIPS)) SendMessageW(m->Tooltip, TTM_POP, 0, 0);
    else if (m->Window == under) SendMessageW(m->Tooltip, TTM_POPUP, 0, 0);
  }
}

// A level sorted by name is built without the entries' file data; a tip
// reads an entry's when first asked.
static void LoadTipDetails(OpenMenu* m, SmItem* it) {
  // Tried at most once per entry; a failure is not retried.
  if (it->Attributes & SMA_DATA_READ) return;
  it->Attributes |= SMA_DATA_READ;  // once, found or not
  // Entries marked SMA_SECOND belong to the level's second folder.
  LPITEMIDLIST full = CombinePidl((it->Attributes & SMA_SECOND) ? m->SecondFolder : m->Folder, it->Pidl);
  wchar_t path[MAX_PATH];
  WIN32_FILE_ATTRIBUTE_DATA d;
  // If any step fails, the entry keeps its earlier size and times.
  if (full && SHGetPathFromIDListW(full, path) && GetFileAttributesExW(path, GetFileExInfoStandard, &d)) {
    it->Size = ((ULONGLONG)d.nFileSizeHigh << 32) | d.nFileSizeLow;
    it->WriteTime = d.ftLastWriteTime;
    it->CreationTime = d.ftCreationTime;
    it->AccessTime = d.ftLastAccessTime;
    const wchar_t* ext = PathFindExtensionW(path);
    // PathFindExtensionW points at the terminating null when there is no extension. The extension
    // is stored without its dot, only for non-folders and only once.
    if (!it->Extension && !IsFolderItem(it) && ext[0] == L'.' && ext[1])
      it->Extension = SmCopyText(HeapOf(m), ext + 1);
  }
  FreePidl(full);
}

// The text lives in a static buffer because the tooltip reads lpszText after this returns. The
// item comes from the cursor position, not from the tool ID. If the text is empty, the tip is
// popped and lpszText is left as it was.
void SubMenuTooltipText(HWND window, NMTTDISPINFOW* request) {
  static wchar_t text[1024];
  int level = FindLevelOfWindow(window);
  // The request is left untouched for unknown windows and while tips are switched off.
  if (!request || level < 0 || !(g_SmTree.State & SMTS_TIPS)) return;
  OpenMenu* m = g_SmTree.Stack[level];
  int i = SmItemUnderCursor(m);
  text[0] = 0;
  if (i >= 0) {
    const SmItem* it = m->Items[i];
    // A button's tip text is shown as it stands, cut at 1024 characters. A shell entry gets its
    // file data loaded and then formatted.
    if (it->Button) {
      if (it->Button->Tip) lstrcpynW(text, it->Button->Tip, 1024);
    } else if (it->Pidl) {
      LoadTipDetails(m, m->Items[i]);
      FormatSmTooltip(it->Name, &it->WriteTime, it->Size, IsFolderItem(it), text, 1024);
    }
  }
  if (!text[0]) {
    if (m->Tooltip) SendMessageW(m->Tooltip, TTM_POP, 0, 0);
    return;
  }
  request->lpszText = text;
}

// --- asking the launcher ---------------------------------------------------------------------

void PostSmOpenLocation(const OpenMenu* m, ButtonInfo* b, UINT flags) {
  // Needs the launcher window and a button. Otherwise nothing is posted.
  if (!g_App.MainWnd || !b) return;
  // Where this menu stands, inside its shadow: the new menu opens there
  // once the launcher has closed these.
  RECT r;
  GetWindowRect(m->Window, &r);
  const SkinSettings& k = g_App.Skin;
  // The window rectangle includes the skin's shadow, so the shadow offset, scaled to the level's
  // DPI, is added to get the corner of the visible menu.
  g_App.Wnd.LocationPoint = POINT{r.left + ScaleForDpi(k.SubMenuShadow.left, m->Dpi),
                                  r.top + ScaleForDpi(k.SubMenuShadow.top, m->Dpi)};
  g_App.Wnd.LocationPointSet = 1;
  // The button pointer travels in wParam. The launcher reads the point from LocationPoint because
  // of OLF_AT_POINT.
  PostMessageW(g_App.MainWnd, WMA_OPENLOCATION, (WPARAM)b, OLF_AT_POINT | flags);
}

// --- the dispatch ---------------------------------------------------------------------------

static int TakesItemUnderCursor(int command) {
  // These commands act on the entry that was clicked, so RunSubMenuCommand first moves the cursor
  // there.
  switch (command) {
    case SMCMD_TOGGLE_SELECT:
    case SMCMD_SELECT_RANGE:
    case SMCMD_CUT:
    case SMCMD_COPY:
    case SMCMD_PASTE:
    case SMCMD_DELETE:
    case SMCMD_PROPERTIES:
    case SMCMD_RENAME:
    case SMCMD_NEW_FOLDER:
      return 1;
  }
  return 0;
}

// Kinds 1 to 10000 are button menus; drag.cpp maps kind k to the list LIST_SUBMENU | (k - 1).
static int IsButtonMenu(const OpenMenu* m) { return m->Kind >= 1 && m->Kind <= 10000; }

// Returns 1 for every listed command, even when the level's kind or state made it do nothing. It
// returns 0 only for values the switch does not list.
static int Dispatch(OpenMenu* m, int command, int fromMouse) {
  switch (command) {
    case SMCMD_UP:
    case SMCMD_DOWN:
    case SMCMD_FIRST:
    case SMCMD_LAST:
      MoveSubMenuCursor(m, command);
      return 1;
    case SMCMD_LEFT:
      // At the left edge, the same refusal as ComputeCursorTarget closes this level and returns to
      // its parent. The root level stays open.
      if (m->Columns <= 1 || m->Hover < 0 || (m->Hover < m->Rows && m->FirstVisible == 0)) {
        if (m->Level > 0) PostClose(m->Level);
      } else {
        MoveSubMenuCursor(m, command);
      }
      return 1;
    case SMCMD_RIGHT:
      // When there is no column to the right, Right opens the current item's child instead.
      if (!MoveSubMenuCursor(m, command)) OpenCurrentCascade(m, 1);
      return 1;
    case SMCMD_TOGGLE_SELECT:
      ToggleSmItemSelection(m, m->Hover, 1, 1);
      return 1;
    case SMCMD_SELECT_RANGE:
      // A range needs an anchor in the selection. Without one, the cursor item is toggled.
      if (m->SelectionCount > 0) SelectSmItemRange(m);
      else ToggleSmItemSelection(m, m->Hover, 1, 1);
      return 1;
    case SMCMD_SELECT_ALL:
      SelectAllSmItems(m);
      return 1;
    case SMCMD_DESELECT_ALL:
      DeselectAllSmItems(m);
      return 1;
    case SMCMD_SCROLL_UP:
    case SMCMD_SCROLL_DOWN:
    case SMCMD_SCROLL_LEFT:
    case SMCMD_SCROLL_RIGHT:
    case SMCMD_PAGE_UP:
    case SMCMD_PAGE_DOWN:
      ScrollSubMenu(m, command, 0);
      return 1;
    case SMCMD_CLOSE_CHILD:
      PostClose(m->Level);
      return 1;
    case SMCMD_CLOSE_ALL:
      PostClose(0);
      return 1;
    case SMCMD_OPEN:
      OpenSubMenuSelection(m, SMO_SRC_KEY);
      return 1;
    case SMCMD_CUT:
    case SMCMD_COPY:
    case SMCMD_PASTE:
      // The clipboard verbs only apply in folder levels.
      if (m->Kind == SMK_FOLDER) InvokeSmShellVerb(m, command);
      return 1;
    case SMCMD_DELETE:
    case SMCMD_PROPERTIES:
      if (m->Kind == SMK_FOLDER) {
        InvokeSmShellVerb(m, command);
      } else if (IsButtonMenu(m) && command == SMCMD_DELETE) {
        DeleteSmButtons(m);
      } else if (IsButtonMenu(m) && m->Hover >= 0 && m->Hover < m->ItemCount && m->Items[m->Hover]->Button) {
        // The window is saved before the item command runs, so the level can be looked up
        // afterwards. m is only used again if that window is still a level.
        CloseChildren(m);
        HWND w = m->Window;
        DoItemCommand(40041, m->Items[m->Hover]->Button, 0, nullptr);
        // The dialog may have changed the button, or closed the menus.
        if (FindLevelOfWindow(w) >= 0) ShowSmLevelAgain(m, 0);
      }
      return 1;
    case SMCMD_COPY_PATH:
      if (m->Kind == SMK_FOLDER) CopySmItemPaths(m);
      return 1;
    case SMCMD_RENAME:
      BeginSmRename(m);
      return 1;
    case SMCMD_NEW_FOLDER:
      CreateSmNewFolder(m);
      return 1;
    case SMCMD_OPEN_FOLDER:
      if (m->Kind == SMK_FOLDER) {
        // In a folder level, a hovered subfolder opens as an item, and otherwise the level's own
        // folder opens.
        if (m->Hover >= 0 && m->Hover < m->ItemCount && m->Items[m->Hover]->Pidl &&
            (m->Items[m->Hover]->Attributes & SFGAO_FOLDER))
          OpenSubMenuItem(m, m->Hover, nullptr);
        else
          OpenSubMenuFolder(m);
      } else if (m->Hover >= 0 && m->Hover < m->ItemCount && m->Items[m->Hover]->Button) {
        SmItem* it = m->Items[m->Hover];
        // A container button that is not menu-like opens as an item. Any other button opens its
        // location, and all menus close.
        if (IsSmContainer(it) && !IsChildMenuLike(it->Button)) {
          OpenSubMenuItem(m, m->Hover, nullptr);
        } else if (g_MenuEntries.OpenItemLocation) {
          g_MenuEntries.OpenItemLocation(it->Button, 0, nullptr);
          PostClose(0);
        }
      }
      return 1;
    case SMCMD_PARENT_AS_MENU:
      if (m->Kind == SMK_FOLDER) {
        // A folder level opens its parent folder as a menu. A button level asks the launcher to
        // open the hovered button's location where this level stands.
        OpenParentFolderMenu(m->Level);
      } else if (m->Hover >= 0 && m->Hover < m->ItemCount && m->Items[m->Hover]->Button) {
        PostSmOpenLocation(m, m->Items[m->Hover]->Button, 0);
      }
      return 1;
    case SMCMD_TOGGLE_TIPS:
      ToggleSubMenuTooltips();
      return 1;
    case SMCMD_SHELL_MENU:
      ShowSmShellMenu(m, fromMouse);
      return 1;
    case SMCMD_GENERAL_MENU:
      // A mouse request in a button menu shows the button menu. Otherwise the command chosen from
      // the general menu runs through RunSubMenuCommand, with the same mouse flag.
      if (IsButtonMenu(m) && fromMouse) ShowSmButtonMenu(m, 1);
      else if (int command = ShowSubMenuGeneralMenu(m, fromMouse)) RunSubMenuCommand(m, command, fromMouse);
      return 1;
  }
  return 0;
}

int RunSubMenuCommand(OpenMenu* m, int command, int fromMouse) {
  // Values outside 48 to 79 are refused, as is anything during a drag, during a rename, or in a
  // history menu that does not accept the command.
  if (!m || command < SMCMD_UP || command > SMCMD_GENERAL_MENU) return 0;
  if ((g_SmTree.State & SMTS_DRAGGING) || IsSmRenameOpen()) return 0;
  if (m->Kind == SMK_HISTORY && !HistoryMenuAccepts(command)) return 0;
  if (fromMouse && TakesItemUnderCursor(command)) {
    // The entry the click was on; the cursor may have moved on since.
    POINT p = SubMenuEventPoint();
    // The event point is in screen coordinates, while the item rectangles are client coordinates.
    ScreenToClient(m->Window, &p);
    SetCurrentSmItem(m, SmItemAtPoint(m, p));
  }
  HWND w = m->Window;
  // Remembers whether an outer call already holds the bit, as when the general menu runs a command
  // inside Dispatch.
  LONG held = m->State & SMS_IN_BUTTON;
  InterlockedOr(&m->State, SMS_IN_BUTTON);
  int handled = Dispatch(m, command, fromMouse);
  // The command may have ended the level (a refused build closes it).
  if (FindLevelOfWindow(w) >= 0 && !held) InterlockedAnd(&m->State, ~SMS_IN_BUTTON);
  if (handled) {
    // The cursor position is kept, so the mouse takes the hover back only after it moves.
    KeepSubMenuCursor();
    // Keyboard cursor moves (48 to 51) and closing a child mark the tree as keyboard-driven.
    if (!fromMouse && ((command >= SMCMD_UP && command <= SMCMD_RIGHT) || command == SMCMD_CLOSE_CHILD))
      InterlockedOr(&g_SmTree.State, SMTS_KEYBOARD);
  }
  return handled;
}
