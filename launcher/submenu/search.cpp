#include "submenu/search.h"

#include <process.h>
#include <string.h>

#include <vector>

#include "core/hookbind.h"
#include "state.h"
#include "store/items.h"
#include "submenu/searchmatch.h"

static const DWORD kSearchInterval = 20, kStopWaitMs = 3000;
static const UINT OPT1_SEARCH_TIPS = 0x800;  // the tip text is searched too
static const int kMaxSearchText = 260;

void FreeSearchResults(SearchResults* r) {
  if (r->Heap) HeapDestroy(r->Heap);
  *r = SearchResults{};
}

// The names of the hits are copied while the scan reads them: after the
// ordering, fetching them again from the store would visit every button
// record a second time, scattered (the slowest step for a one-letter text).
void (*g_SearchListScanning)(int list);

static int ScanList(int list, const wchar_t* text, int withTips, int slot, int vertical, volatile LONG* cancel,
                    std::vector<SearchHit>& hits, std::vector<wchar_t>& names) {
  if (g_SearchListScanning) g_SearchListScanning(list);
  int count = 0;
  ButtonInfo** table = ListTable(list, &count);
  for (int i = 0; table && i < count; i++) {
    if (cancel && *cancel) return 0;
    ButtonInfo* b = table[i];
    if (!b) continue;
    int at = MatchSearchButton(b->Name, b->Tip, text, withTips);
    if (at < 0) continue;
    const ItemPos& p = b->Position[slot];
    const wchar_t* name = b->Name ? b->Name : L"";
    hits.push_back({list, i, at, SearchGridPosition(p.PosX, p.PosY, vertical), (int)names.size()});
    names.insert(names.end(), name, name + wcslen(name) + 1);
  }
  return 1;
}

int CollectSearchResults(const wchar_t* text, int withTips, int positionSlot, int vertical, volatile LONG* cancel,
                         SearchResults* out) {
  *out = SearchResults{};
  if (!text || !*text) return 1;  // an empty text lists nothing
  int slot = positionSlot ? 1 : 0;
  std::vector<SearchHit> hits;
  std::vector<wchar_t> names;
  const ItemStore& s = g_App.Store;
  // Room for every button at once: growing the lists hit by hit costs a
  // one-letter text, which finds most of them, more than the matching.
  size_t buttons = 0;
  for (int p = 0; p < s.PageCount; p++) buttons += (size_t)GetItemCount(p);
  for (int m = 0; m < s.SubMenuCount; m++) buttons += (size_t)GetItemCount(LIST_SUBMENU | m);
  hits.reserve(buttons);
  names.reserve(buttons * 24);
  for (int p = 0; p < s.PageCount; p++)
    if (!ScanList(p, text, withTips, slot, vertical, cancel, hits, names)) return 0;
  for (int m = 0; m < s.SubMenuCount; m++)
    if (!ScanList(LIST_SUBMENU | m, text, withTips, slot, vertical, cancel, hits, names)) return 0;
  if (hits.empty()) return 1;
  OrderSearchHits(hits.data(), (int)hits.size());

  // One block for the table, the records and the names: a thousand hits
  // cost one allocation, not a thousand.
  HANDLE heap = HeapCreate(HEAP_NO_SERIALIZE, 0, 0);
  if (!heap) return 0;
  size_t bytes = (hits.size() + 1) * sizeof(SearchResult*) + hits.size() * sizeof(SearchResult) +
                 names.size() * sizeof(wchar_t);
  char* block = (char*)HeapAlloc(heap, 0, bytes);
  if (!block) {
    HeapDestroy(heap);
    return 0;
  }
  SearchResult** items = (SearchResult**)block;
  SearchResult* records = (SearchResult*)(items + hits.size() + 1);
  wchar_t* text0 = (wchar_t*)(records + hits.size());
  memcpy(text0, names.data(), names.size() * sizeof(wchar_t));
  int n = 0;
  for (size_t i = 0; i < hits.size(); i++) {
    SearchResult* r = &records[i];
    *r = SearchResult{};
    r->List = hits[i].List;
    r->Index = hits[i].Index;
    r->Offset = hits[i].Offset;
    r->Name = text0 + hits[i].NameAt;
    items[n++] = r;
  }
  items[n] = nullptr;
  *out = SearchResults{heap, items, n};
  return 1;
}

ButtonInfo* SearchResultButton(const SearchResult* r) {
  if (!r) return nullptr;
  ButtonInfo* b = GetItem(r->List, r->Index);
  if (!b || lstrcmpW(b->Name ? b->Name : L"", r->Name ? r->Name : L"")) return nullptr;
  return b;
}

DWORD SearchStartDelay(DWORD now, DWORD lastStart) {
  DWORD since = now - lastStart;  // unsigned: survives the tick count wrap
  return since < kSearchInterval ? kSearchInterval - since : 0;
}

// One worker thread for the window's life: a start wakes it instead of
// making a thread, which under load costs as much as a whole scan.
namespace {
// What one thread is woken and told to end by. A thread told to end may
// outlive the wait for it (a loaded machine) while the next one starts:
// each has its own, freed by whichever of the thread and the window lets
// go of it last.
struct ThreadControl {
  HANDLE Wake;  // auto-reset: a scan (or the end) is asked for
  volatile LONG Quit;
  volatile LONG Holders;
};
struct Worker {
  HANDLE Thread;
  ThreadControl* Control;  // null once the thread was told to end
  HANDLE Idle;          // manual-reset: set while no scan runs
  volatile LONG Busy;   // a scan was asked for and has not ended
  volatile LONG Cancel;
  volatile LONG Ready;  // the set below is complete and not yet taken
  wchar_t Text[kMaxSearchText + 1];  // the worker's own copy
  HWND Notify;
  int WithTips, Slot, Vertical;
  SearchResults Found;
  DWORD LastStart;
};
Worker g_Worker;
}  // namespace

static void ReleaseControl(ThreadControl* c) {
  if (InterlockedDecrement(&c->Holders)) return;
  CloseHandle(c->Wake);
  HeapFree(GetProcessHeap(), 0, c);
}

static unsigned __stdcall SearchThread(void* arg) {
  ThreadControl* c = (ThreadControl*)arg;
  Worker* w = &g_Worker;
  for (;;) {
    WaitForSingleObject(c->Wake, INFINITE);
    if (c->Quit) break;
    SearchResults found;
    if (CollectSearchResults(w->Text, w->WithTips, w->Slot, w->Vertical, &w->Cancel, &found)) {
      if (w->Cancel) {
        FreeSearchResults(&found);
      } else {
        w->Found = found;
        InterlockedExchange(&w->Ready, 1);
        if (w->Notify) PostMessageW(w->Notify, WMA_WORKERDONE, 0, 0);
      }
    }
    InterlockedExchange(&w->Busy, 0);
    SetEvent(w->Idle);
  }
  ReleaseControl(c);
  return 0;
}

static int ThreadEnded(HANDLE thread) { return thread && WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

// Lets go of the thread: one that ended, or one told to end that may still
// be on its way out (it keeps its own control until then).
static void ForgetThread() {
  Worker& w = g_Worker;
  if (w.Control) ReleaseControl(w.Control);
  w.Control = nullptr;
  if (w.Thread) CloseHandle(w.Thread);
  w.Thread = nullptr;
}

// Waits for a running scan to end (cancelled); 0 when it would not stop.
static int JoinWorker() {
  Worker& w = g_Worker;
  if (!w.Busy) return 1;
  InterlockedExchange(&w.Cancel, 1);
  // A thread that ended mid-scan never sets Idle: its end stops it too.
  HANDLE ends[2] = {w.Idle, w.Thread};
  DWORD r = WaitForMultipleObjects(w.Thread ? 2 : 1, ends, FALSE, kStopWaitMs);
  if (r == WAIT_OBJECT_0) return 1;
  if (r != WAIT_OBJECT_0 + 1) return 0;
  InterlockedExchange(&w.Busy, 0);
  SetEvent(w.Idle);
  return 1;
}

int StopSearchWorker() {
  Worker& w = g_Worker;
  if (!JoinWorker()) return 0;
  if (w.Ready) {
    FreeSearchResults(&w.Found);
    w.Ready = 0;
  }
  return 1;
}

int PauseSearchForStoreChange() {
  Worker& w = g_Worker;
  // Only this thread starts scans: a scan that was not running now cannot
  // be cut. Whether it was is known only after the join: it may finish
  // (and report) before it sees the cancel.
  int wasRunning = w.Busy;
  if (!JoinWorker()) return 0;
  // A finished set holds only copies and checked references: it may stay.
  if (wasRunning && !w.Ready && w.Notify) PostMessageW(w.Notify, WMA_RESEARCH, 0, 0);
  return 1;
}

static int MakeWorkerThread() {
  Worker& w = g_Worker;
  // One that ended, or was told to and may not have yet, is replaced: a
  // start woke it in vain, and the scan it never ran would never stop.
  if (w.Thread && w.Control && !ThreadEnded(w.Thread)) return 1;
  ForgetThread();
  if (!w.Idle) w.Idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (!w.Idle) return 0;
  ThreadControl* c = (ThreadControl*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ThreadControl));
  if (!c) return 0;
  c->Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  c->Holders = 2;  // the thread and the window
  w.Thread = c->Wake ? (HANDLE)_beginthreadex(nullptr, 0, SearchThread, c, 0, nullptr) : nullptr;
  if (!w.Thread) {
    if (c->Wake) CloseHandle(c->Wake);
    HeapFree(GetProcessHeap(), 0, c);
    return 0;
  }
  w.Control = c;
  return 1;
}

int StartSearchWorker(const wchar_t* text, HWND notify) {
  Worker& w = g_Worker;
  if (!StopSearchWorker()) return 0;  // the next change tries again
  if (!MakeWorkerThread()) return 0;
  lstrcpynW(w.Text, text ? text : L"", kMaxSearchText + 1);
  w.Notify = notify;
  w.WithTips = (g_App.Settings.Option1 & OPT1_SEARCH_TIPS) != 0;
  w.Slot = PositionViewMode(-1);
  w.Vertical = ViewModeVertical(CurrentViewMode());
  w.Cancel = 0;
  w.LastStart = GetTickCount();
  InterlockedExchange(&w.Busy, 1);
  ResetEvent(w.Idle);
  SetEvent(w.Control->Wake);
  return 1;
}

int EndSearchWorker() {
  Worker& w = g_Worker;
  if (!StopSearchWorker()) return 0;
  if (!w.Thread) return 1;
  if (w.Control) {
    InterlockedExchange(&w.Control->Quit, 1);
    SetEvent(w.Control->Wake);
    // Told once: the next start makes a new thread whether or not this
    // one has ended by then.
    ReleaseControl(w.Control);
    w.Control = nullptr;
  }
  if (WaitForSingleObject(w.Thread, kStopWaitMs) != WAIT_OBJECT_0) return 0;
  ForgetThread();
  w.Notify = nullptr;
  return 1;
}

int TakeSearchResults(SearchResults* shown) {
  Worker& w = g_Worker;
  if (!w.Ready) return 0;
  WaitForSingleObject(w.Idle, kStopWaitMs);  // the scan has only its end left
  FreeSearchResults(shown);
  *shown = w.Found;
  w.Found = SearchResults{};
  InterlockedExchange(&w.Ready, 0);
  return 1;
}

int SearchWorkerRunning() { return g_Worker.Busy && !g_Worker.Ready; }
DWORD LastSearchStart() { return g_Worker.LastStart; }
