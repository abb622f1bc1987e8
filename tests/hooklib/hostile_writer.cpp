// A hostile program of the same user for the hook library's tests: it loads
// VnHook.dll from its own folder, maps the session's hook data as the
// library does, and writes random and extreme values into every word of it
// in a tight loop (the whole record, a few words, or the words of a known
// attack, each phase alternating between two values per word), until told
// to stop. Its window, at a place the test clicks, changes the configured
// actions while it answers the hook's hit test.
//   hostile_writer READY STOP TARGET   TARGET: a window of the test (hex), a
//                                      value among the others
// Exit code: the number of the hook messages (WM_APP+1..4) its window got
// (a window named by the data, which no hook may post to), or 100 + the
// step that failed.
#include "hooklib/session.h"
#include "hooklib/vnhook.h"
#include <limits.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

static SharedHookData* s_data;
static volatile LONG s_hookMessages;
static HWND s_window;

// The place the test clicks: the window's top strip, which it calls its
// title bar.
const RECT kWindowRect = {200, 200, 420, 360};

static LRESULT CALLBACK WriterWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  switch (msg) {
  case WM_NCHITTEST:
    // The hook asks while it holds the click's action: change them all.
    for (MouseActionEntry& e : s_data->mouseActions) {
      e.actionIndex = INT_MIN;
      e.whereBits = 0xFFFFFFFF;
    }
    s_data->mouseActionCount = 5000;
    return HTCAPTION;
  case WM_NCLBUTTONDOWN:
  case WM_NCRBUTTONDOWN:
  case WM_NCMBUTTONDOWN:
  case WM_NCXBUTTONDOWN:
  case WM_NCLBUTTONDBLCLK:
    return 0;  // no move loop of the window's own
  }
  if (msg >= WMA_HOTKEY && msg <= WMA_BUTTONUP) {
    InterlockedIncrement(&s_hookMessages);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

static unsigned s_seed = 0x5EED1234;

static unsigned Random()
{
  s_seed = s_seed * 1664525u + 1013904223u;
  return s_seed >> 8;
}

// One word's two values for a phase.
struct Write {
  size_t word;
  int32_t a, b;
};

static std::vector<int32_t> s_pool;

static int32_t PoolValue()
{
  return Random() % 8 == 0 ? (int32_t)(Random() * 2654435761u) : s_pool[Random() % s_pool.size()];
}

static Write Hostile(size_t word)
{
  int32_t a = PoolValue();
  return {word, a, Random() % 2 ? a : PoolValue()};
}

static size_t WordOf(size_t offset)
{
  return offset / sizeof(int32_t);
}

// The words another program would aim at: positions, counts, indexes,
// states, the windows and hooks, the switches.
static std::vector<size_t> AimedWords()
{
  std::vector<size_t> w;
  const size_t fields[] = {
      offsetof(SharedHookData, mouseActionCount), offsetof(SharedHookData, notifyButtonUp),
      offsetof(SharedHookData, circleEnables),    offsetof(SharedHookData, circleCancelButtons),
      offsetof(SharedHookData, holdBackClicks),   offsetof(SharedHookData, suspendFlags),
      offsetof(SharedHookData, hotKeyLast),       offsetof(SharedHookData, monitorCount),
      offsetof(SharedHookData, sequences),       offsetof(SharedHookData, sequences.swallowedButtons),
      offsetof(SharedHookData, sequences.firstClickButton), offsetof(SharedHookData, sequences.lastClickTick),
      offsetof(SharedHookData, sequences.lastButtonMsg),    offsetof(SharedHookData, sequences.lastKeyDown),
      offsetof(SharedHookData, sequences.pressCount),       offsetof(SharedHookData, sequences.lastPressTick),
      offsetof(SharedHookData, sequences.replaySerial),     offsetof(SharedHookData, mouseHook),
      offsetof(SharedHookData, keyboardHook),     offsetof(SharedHookData, hookKinds),
      offsetof(SharedHookData, mouseTarget),      offsetof(SharedHookData, keyboardTarget),
      offsetof(SharedHookData, mouseHookOwner),   offsetof(SharedHookData, keyboardHookOwner),
      offsetof(SharedHookData, adminWriteIndex),  offsetof(SharedHookData, adminCount),
  };
  for (size_t f : fields)
    w.push_back(WordOf(f));
  for (int i = 0; i < 2; i++) {
    w.push_back(WordOf(offsetof(SharedHookData, sequences.circleTrackers) + i * sizeof(CircleTracker)));
    w.push_back(WordOf(offsetof(SharedHookData, sequences.circleTrackers) + i * sizeof(CircleTracker) + 4));
  }
  for (int i = 0; i < kMouseActionCount; i++)
    w.push_back(WordOf(offsetof(SharedHookData, mouseActions) + i * sizeof(MouseActionEntry)));
  return w;
}

// The data as the launcher first set it, put back now and then: the
// actions then match, and clicks are held back and replayed, with the
// sequences, hooks and ring written meanwhile.
static std::vector<int32_t> s_base;

// A phase: the words it writes, two values each; now and then none.
static std::vector<Write> MakePhase(const std::vector<size_t>& aimed)
{
  const size_t words = sizeof(SharedHookData) / sizeof(int32_t);
  std::vector<Write> p;
  if (Random() % 20 == 0) {
    // A calm moment: the settings put back, nothing written for a while.
    memcpy((void*)s_data, s_base.data(), offsetof(SharedHookData, sequences));
    Sleep(300);
    return p;
  }
  switch (Random() % 7) {
  case 5:
  case 6: {  // the settings put back; the sequences, hooks and ring written
    memcpy((void*)s_data, s_base.data(), offsetof(SharedHookData, sequences));
    for (size_t w = WordOf(offsetof(SharedHookData, sequences)); w < words; w++)
      if (Random() % 4 == 0)
        p.push_back(Hostile(w));
    break;
  }
  case 0:  // everything
    for (size_t w = 0; w < words; w++)
      p.push_back(Hostile(w));
    break;
  case 1:  // a few words anywhere, some aimed ones
    for (unsigned n = 1 + Random() % 64; n; n--)
      p.push_back(Hostile(Random() % words));
    for (size_t w : aimed)
      if (Random() % 3 == 0)
        p.push_back(Hostile(w));
    break;
  case 2:  // every aimed word
    for (size_t w : aimed)
      p.push_back(Hostile(w));
    break;
  case 3: {  // the ring kept full, its write index turning out of range
    const int32_t away[] = {-600, -355, INT_MIN, 5000, -1};
    p.push_back({WordOf(offsetof(SharedHookData, adminCount)), 1024, 1024});
    p.push_back({WordOf(offsetof(SharedHookData, adminWriteIndex)), (int32_t)(Random() % 1024),
                 away[Random() % 5]});
    break;
  }
  case 4:  // the actions' numbers turning out of the table
    for (int i = 0; i < kMouseActionCount; i++)
      p.push_back({WordOf(offsetof(SharedHookData, mouseActions) + i * sizeof(MouseActionEntry)),
                   (int32_t)(Random() % 3), Random() % 2 ? INT_MIN : 5000});
    break;
  }
  return p;
}

static volatile LONG s_stop;

static DWORD WINAPI WriteLoop(void*)
{
  std::vector<size_t> aimed = AimedWords();
  int32_t* words = (int32_t*)s_data;
  while (!s_stop) {
    std::vector<Write> phase = MakePhase(aimed);
    for (int i = 0; i < 4000 && !s_stop; i++) {
      if (i & 1) {
        for (const Write& w : phase)
          ((volatile int32_t*)words)[w.word] = w.b;
      } else {
        for (const Write& w : phase)
          ((volatile int32_t*)words)[w.word] = w.a;
      }
    }
  }
  return 0;
}

static HMODULE LoadHookLibrary()
{
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  wchar_t* slash = n && n < MAX_PATH ? wcsrchr(path, L'\\') : NULL;
  if (!slash)
    return NULL;
  wcscpy(slash + 1, L"VnHook.dll");
  return LoadLibraryW(path);
}

int wmain(int argc, wchar_t** argv)
{
  if (argc != 4)
    return 101;
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
  HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, argv[2]);
  HWND testWindow = (HWND)(INT_PTR)_wcstoui64(argv[3], NULL, 16);
  if (!ready || !stop)
    return 102;
  if (!LoadHookLibrary())
    return 103;
  HookDataOwner owner;
  HANDLE section = NULL;
  if (OwnHookDataOwner(&owner))
    s_data = MapHookData(owner, &section);
  if (!s_data)
    return 104;

  WNDCLASSW wc = {};
  wc.lpfnWndProc = WriterWndProc;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.lpszClassName = L"VnHostileWriter";
  RegisterClassW(&wc);
  s_window = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"hostile", WS_POPUP | WS_VISIBLE,
                             kWindowRect.left, kWindowRect.top, kWindowRect.right - kWindowRect.left,
                             kWindowRect.bottom - kWindowRect.top, NULL, NULL, wc.hInstance, NULL);
  if (!s_window)
    return 105;
  const int32_t pool[] = {0, 1, 2, 4, 5, 8, 0x10, 0x1F, 84, 85, 99, 100, 1023, 1024, 1025, 5000,
                          -1, -2, -355, -600, INT_MIN, INT_MAX, 'Z', 'A', 'K', VK_RETURN, VK_LWIN,
                          VK_LCONTROL, 0x201, 0x203, 0x207, 0x209, 0x200, 0xFFF, 0x64B,
                          (int32_t)(INT_PTR)s_window, (int32_t)(INT_PTR)testWindow,
                          (int32_t)(INT_PTR)GetDesktopWindow()};
  s_pool.assign(pool, pool + sizeof(pool) / sizeof(pool[0]));
  s_seed ^= GetTickCount();

  s_base.assign((const int32_t*)s_data, (const int32_t*)s_data + sizeof(SharedHookData) / sizeof(int32_t));
  HANDLE writer = CreateThread(NULL, 0, WriteLoop, NULL, 0, NULL);
  if (!writer)
    return 106;
  SetEvent(ready);
  while (MsgWaitForMultipleObjects(1, &stop, FALSE, 60000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE))
      DispatchMessageW(&m);
  }
  InterlockedExchange(&s_stop, 1);
  WaitForSingleObject(writer, 10000);
  DestroyWindow(s_window);
  UnmapHookData(s_data, section);
  return (int)s_hookMessages;
}
