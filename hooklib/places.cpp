#include "hooklib/places.h"
#include "hooklib/hookenv.h"
#include "hooklib/local.h"
#include <commctrl.h>
#include <ole2.h>

BOOL CheckPtOnEdge(const SharedHookData* d, POINT pt, int type)
{
  if (type < 0 || type > 7)
    return FALSE;
  int count = ReadOnce(d->monitorCount);
  if (count > kMaxMonitors)
    count = kMaxMonitors;
  // Rectangles and margins as read once, in a range no sum of them leaves.
  const EdgeMargin margin = ReadOnce(d->edgeMargins.type[type]);
  const LONGLONG x = pt.x, y = pt.y, cx = margin.cx, cy = margin.cy;
  BOOL hit = FALSE;
  for (int i = 0; i < count; i++) {
    const RECT rect = ReadOnce(d->monitors[i]);
    const LONGLONG left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    bool inRows = top <= y && y < bottom;      // the point's row crosses the rectangle
    bool inColumns = left <= x && x < right;   // the point's column crosses it
    bool veto = false, here = false;
    switch (type) {
    case 0:
      veto = (inRows && x >= left + cx) || (inColumns && y >= top + cy);
      here = inRows && inColumns && y < top + cy && x < left + cx;
      break;
    case 1:
      veto = (inRows && x < right - cx) || (inColumns && y >= top + cy);
      here = top <= y && y < top + cy && right - cx <= x && x < right;
      break;
    case 2:
      veto = (inRows && x >= left + cx) || (inColumns && y < bottom - cy);
      here = bottom - cy <= y && y < bottom && left <= x && x < left + cx;
      break;
    case 3:
      veto = (inRows && x < right - cx) || (inColumns && y < bottom - cy);
      here = bottom - cy <= y && y < bottom && right - cx <= x && x < right;
      break;
    case 4: {
      bool span = top + cx <= y && y < bottom - cy;
      veto = span && x > left;
      here = span && x == left;
      break;
    }
    case 5: {
      bool span = left + cx <= x && x < right - cy;
      veto = span && y > top;
      here = span && y == top;
      break;
    }
    case 6: {
      bool span = top + cx <= y && y < bottom - cy;
      veto = span && x < right - 1;
      here = span && x == right - 1;
      break;
    }
    case 7: {
      bool span = left + cx <= x && x < right - cy;
      veto = span && y < bottom - 1;
      here = span && y == bottom - 1;
      break;
    }
    }
    // A monitor beside or beyond the point makes it an inner corner or edge.
    if (veto)
      return FALSE;
    if (here)
      hit = TRUE;
  }
  return hit;
}

static bool IsClass(HWND wnd, const wchar_t* name)
{
  wchar_t cls[64];
  if (!wnd || !g_HookEnv.ClassName(wnd, cls, 64))
    return false;
  return lstrcmpW(cls, name) == 0;
}

enum ViewKind { VIEWKIND_NONE, VIEWKIND_LIST, VIEWKIND_ITEMS };

// What is left of the wait that ends at deadline.
static DWORD MsLeft(DWORD deadline)
{
  LONG left = (LONG)(deadline - g_HookEnv.Tick());
  return left > 0 ? (DWORD)left : 0;
}

static int ExplorerPlaceBy(HWND window, POINT pt, UINT whereBits, int actionIndex, DWORD deadline)
{
  wchar_t cls[1024];
  if (!window || !g_HookEnv.ClassName(window, cls, 1024))
    return -1;
  HWND view = NULL;
  ViewKind kind = VIEWKIND_NONE;
  if (!lstrcmpW(cls, L"SHELLDLL_DefView")) {
    // The view itself is hit only where its list is hidden: a desktop
    // without icons.
    HWND list = g_HookEnv.FindWindowEx(window, NULL, L"SysListView32", NULL);
    if (!list || g_HookEnv.Visible(list))
      return -1;
    view = window;
  } else {
    if (!lstrcmpW(cls, L"SysListView32"))
      kind = VIEWKIND_LIST;
    else if (!lstrcmpW(cls, L"DirectUIHWND"))
      kind = VIEWKIND_ITEMS;
    else if (lstrcmpW(cls, L"Internet Explorer_Server"))
      return -1;
    HWND w = window;
    for (int level = 0; level < 4 && !view; level++) {
      w = g_HookEnv.Parent(w);
      if (!w)
        break;
      if (IsClass(w, L"SHELLDLL_DefView"))
        view = w;
    }
    if (!view)
      return -1;
  }

  HWND parent = g_HookEnv.Parent(view);
  int place = -1;
  if ((whereBits & WHERE_DESKTOP) && (IsClass(parent, L"Progman") || IsClass(parent, L"WorkerW"))) {
    place = PLACE_DESKTOP;
  } else {
    if (!(whereBits & WHERE_FOLDER))
      return -1;
    // Bounded: a window tree of another process may change while we climb.
    HWND w = parent;
    for (int level = 0; w && level < 64 && place < 0; level++) {
      if (IsClass(w, L"CabinetWClass") || IsClass(w, L"ExploreWClass"))
        place = PLACE_FOLDER;
      else
        w = g_HookEnv.Parent(w);
    }
    if (place < 0)
      return -1;
  }

  // Only clicks that would act on an item need the empty background.
  if (kind == VIEWKIND_NONE || (actionIndex != 0 && actionIndex != 1 && actionIndex != 25))
    return place;
  // No time left: no answer, which counts as on an item.
  DWORD ms = MsLeft(deadline);
  if (kind == VIEWKIND_LIST)
    return !ms || g_HookEnv.ListViewItemAt(window, pt, ms) ? -1 : place;
  return IsItemsViewBackground(window, pt, ms) ? place : -1;
}

int IsExplorerWindow(HWND window, POINT pt, UINT whereBits, int actionIndex)
{
  return ExplorerPlaceBy(window, pt, whereBits, actionIndex, g_HookEnv.Tick() + kPlaceWaitMs);
}

BOOL IsItemsViewBackground(HWND window, POINT pt, DWORD ms)
{
  // UI Automation asks the window's thread, which is this one when the
  // ordinary hook runs on the thread that owns the window.
  bool own = g_HookEnv.WindowThread(window, NULL) == g_HookEnv.ThreadId();
  return ms && ItemsViewBackgroundWithin(pt, ms, own);
}

// One query at a time in a process: a click while an earlier answer is
// still late waits for nothing.
static volatile LONG s_queryRunning;

struct ItemsViewQuery {
  BOOL (*ask)(POINT pt);
  POINT pt;
  BOOL answer;
  HANDLE done;
  HMODULE pin;         // the library, kept mapped while the pool runs in it
  volatile LONG refs;  // the asking and the answering thread
};

static void ReleaseQuery(ItemsViewQuery* q)
{
  if (InterlockedDecrement(&q->refs))
    return;
  CloseHandle(q->done);
  HeapFree(GetProcessHeap(), 0, q);
}

// Runs on a thread of the process's pool: starting a thread per click
// costs a millisecond, a pool thread is already there.
static void CALLBACK AnswerItemsViewQuery(PTP_CALLBACK_INSTANCE instance, void* p)
{
  ItemsViewQuery* q = (ItemsViewQuery*)p;
  // The pool lets go of the library only once this has returned, however
  // late: the asker may have given up and the library begun to leave.
  FreeLibraryWhenCallbackReturns(instance, q->pin);
  q->answer = q->ask(q->pt);
  // The next click may ask at once; what is left here is this query's own.
  InterlockedExchange(&s_queryRunning, 0);
  SetEvent(q->done);
  ReleaseQuery(q);
}

// Waits ms at most for done. Meanwhile, with answerSent, this thread
// handles what other threads send it (the questions of UI Automation to
// its windows), and nothing else: no input, nothing posted.
static bool WaitForAnswer(HANDLE done, DWORD ms, bool answerSent)
{
  if (!answerSent)
    return WaitForSingleObject(done, ms) == WAIT_OBJECT_0;
  DWORD start = GetTickCount();
  for (;;) {
    DWORD spent = GetTickCount() - start;
    DWORD r = MsgWaitForMultipleObjectsEx(1, &done, spent < ms ? ms - spent : 0, QS_SENDMESSAGE, 0);
    if (r == WAIT_OBJECT_0)
      return true;
    if (r != WAIT_OBJECT_0 + 1 || spent >= ms)
      return false;
    MSG m;
    PeekMessageW(&m, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

BOOL ItemsViewBackgroundWithin(POINT pt, DWORD ms, bool answerSent)
{
  if (InterlockedExchange(&s_queryRunning, 1))
    return FALSE;
  ItemsViewQuery* q = (ItemsViewQuery*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(*q));
  HMODULE pin = NULL;
  if (q) {
    q->ask = g_HookEnv.ItemsViewBackgroundAt;
    q->pt = pt;
    q->refs = 2;
    q->done = CreateEventW(NULL, TRUE, FALSE, NULL);
  }
  bool submitted = false;
  if (q && q->done &&
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCWSTR)(void*)AnswerItemsViewQuery, &pin)) {
    q->pin = pin;
    submitted = TrySubmitThreadpoolCallback(AnswerItemsViewQuery, q, NULL) != FALSE;
  }
  if (!submitted) {
    if (pin)
      FreeLibrary(pin);
    if (q && q->done)
      CloseHandle(q->done);
    if (q)
      HeapFree(GetProcessHeap(), 0, q);
    InterlockedExchange(&s_queryRunning, 0);
    return FALSE;
  }
  BOOL background = WaitForAnswer(q->done, ms, answerSent) && q->answer;
  ReleaseQuery(q);
  return background;
}

int FindActionPlace(const SharedHookData* d, UINT whereBits, int actionIndex, HWND window,
                    POINT pt)
{
  if (whereBits & WHERE_CORNERS_EDGES) {
    for (int type = 0; type < 8; type++)
      if ((whereBits & (0x2u << type)) && CheckPtOnEdge(d, pt, type))
        return type + 1;
  }
  // One wait for all the programs asked below.
  DWORD deadline = g_HookEnv.Tick() + kPlaceWaitMs;
  if ((whereBits & WHERE_TITLEBAR) && window &&
      g_HookEnv.NcHitTest(window, pt, MsLeft(deadline)) == HTCAPTION)
    return PLACE_TITLEBAR;
  if (whereBits & (WHERE_DESKTOP | WHERE_FOLDER)) {
    int place = ExplorerPlaceBy(window, pt, whereBits, actionIndex, deadline);
    if (place >= 0)
      return place;
  }
  if (whereBits & WHERE_ANYWHERE)
    return PLACE_ANYWHERE;
  return -1;
}

BOOL SendMessageBriefly(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD ms,
                        DWORD_PTR* answer)
{
  // A hung program must not stall the mouse: the system removes a low-level
  // hook that keeps input waiting.
  return ms && SendMessageTimeoutW(wnd, msg, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, ms,
                                   answer) != 0;
}

BOOL HitTestRemoteListView(HWND list, POINT pt, DWORD ms)
{
  if (!ScreenToClient(list, &pt))
    return TRUE;
  LVHITTESTINFO info = {};
  info.pt = pt;
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  if (!pid)
    return TRUE;
  // The list view reads and writes the record in its own address space. Even
  // in this process the record is not on our stack: a message that timed out
  // may still be handled later.
  bool own = pid == GetCurrentProcessId();
  HANDLE process =
      own ? GetCurrentProcess()
          : OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process)
    return TRUE;
  const UINT onItem = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
  BOOL on = TRUE;
  void* remote = VirtualAllocEx(process, NULL, sizeof(info), MEM_COMMIT, PAGE_READWRITE);
  if (remote) {
    bool sent = false, answered = false;
    SIZE_T done = 0;
    if (WriteProcessMemory(process, remote, &info, sizeof(info), &done) && done == sizeof(info)) {
      sent = true;
      DWORD_PTR result = 0;
      answered = SendMessageBriefly(list, LVM_HITTEST, 0, (LPARAM)remote, ms, &result);
      LVHITTESTINFO back = {};
      if (answered && ReadProcessMemory(process, remote, &back, sizeof(back), &done) &&
          done == sizeof(back))
        on = (back.flags & onItem) != 0;
    }
    // Unanswered, the message may still reach the list view, which then
    // writes to the record: leave it to that process rather than free it.
    if (!sent || answered)
      VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  if (!own)
    CloseHandle(process);
  return on;
}

// The few UI Automation members used here, in their interface order; the
// unused ones only hold their places.
struct VnUiaElement : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeId(void** ids) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFirst(int scope, void* cond, void** found) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAll(int scope, void* cond, void** found) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFirstBuildCache(int scope, void* cond, void* req, void** found) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAllBuildCache(int scope, void* cond, void* req, void** found) = 0;
  virtual HRESULT STDMETHODCALLTYPE BuildUpdatedCache(void* req, void** updated) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue(int propertyId, VARIANT* value) = 0;
};

struct VnUiAutomation : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CompareElements(void* a, void* b, BOOL* same) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareRuntimeIds(void* a, void* b, BOOL* same) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRootElement(VnUiaElement** root) = 0;
  virtual HRESULT STDMETHODCALLTYPE ElementFromHandle(HWND wnd, VnUiaElement** element) = 0;
  virtual HRESULT STDMETHODCALLTYPE ElementFromPoint(POINT pt, VnUiaElement** element) = 0;
};

static const CLSID kClsidUiAutomation = {
    0xFF48DBA4, 0x60EF, 0x4201, {0xAA, 0x87, 0x54, 0x10, 0x3E, 0xEF, 0x59, 0x4E}};
static const IID kIidUiAutomation = {
    0x30CBE57D, 0xD9D0, 0x452A, {0xAB, 0x13, 0x7A, 0xC5, 0xAC, 0x48, 0x25, 0xEE}};
static const int kUiaClassNameProperty = 30012;

// COM is loaded only when a click needs it: the library runs inside every
// program on the desktop, and most of them never use COM. Once loaded it
// stays, as it would for any other user of it in that process.
static FARPROC ComCall(const wchar_t* dll, const char* name)
{
  HMODULE module = GetModuleHandleW(dll);
  if (!module)
    module = LoadLibraryW(dll);
  return module ? GetProcAddress(module, name) : NULL;
}

BOOL IsItemsViewBackgroundAt(POINT pt)
{
  auto coInitializeEx = (decltype(&CoInitializeEx))ComCall(L"ole32.dll", "CoInitializeEx");
  auto coUninitialize = (decltype(&CoUninitialize))ComCall(L"ole32.dll", "CoUninitialize");
  auto coCreateInstance = (decltype(&CoCreateInstance))ComCall(L"ole32.dll", "CoCreateInstance");
  auto variantClear = (decltype(&VariantClear))ComCall(L"oleaut32.dll", "VariantClear");
  if (!coInitializeEx || !coUninitialize || !coCreateInstance || !variantClear)
    return FALSE;
  // A pool thread comes without COM, or with what the program's own work
  // on it left: a multithreaded apartment serves as well.
  HRESULT init = coInitializeEx(NULL, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(init) && init != RPC_E_CHANGED_MODE)
    return FALSE;
  BOOL background = FALSE;
  VnUiAutomation* uia = NULL;
  // Systems without UI Automation (older ones, Wine) fail here: no place.
  if (SUCCEEDED(coCreateInstance(kClsidUiAutomation, NULL, CLSCTX_INPROC_SERVER, kIidUiAutomation,
                                 (void**)&uia)) && uia) {
    VnUiaElement* element = NULL;
    if (SUCCEEDED(uia->ElementFromPoint(pt, &element)) && element) {
      VARIANT v = {};  // VT_EMPTY
      if (SUCCEEDED(element->GetCurrentPropertyValue(kUiaClassNameProperty, &v)) &&
          v.vt == VT_BSTR && v.bstrVal)
        background = lstrcmpW(v.bstrVal, L"UIItemsView") == 0;
      variantClear(&v);
      element->Release();
    }
    uia->Release();
  }
  if (SUCCEEDED(init))
    coUninitialize();
  return background;
}
