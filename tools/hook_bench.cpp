// Times the hot-key detector: one million synthetic key events through the
// keyboard hook's logic, as the low-level hook would feed them. Prints the
// time per event for a small and a full hot-key table, with a synthetic key
// state and with the system's own (GetAsyncKeyState; the synthetic keys never
// reach it, so there modifiers read as up and nothing fires). Then the one
// slow step of the mouse hook: a click on a folder window's background,
// whose UI Automation question (answered at once here) the hook asks on a
// thread of its own, answering meanwhile what is sent to its own windows.
#include "hooklib/hookenv.h"
#include "hooklib/keyboard.h"
#include "hooklib/local.h"
#include "hooklib/places.h"
#include "hooklib/settings.h"
#include <stdio.h>
#include <string.h>
#include <vector>

static const int kEvents = 1000000;

static DWORD s_tick;
static bool s_keys[256];
static long s_posted, s_injected;

static DWORD WINAPI BenchTick(void) { return s_tick; }
static SHORT WINAPI BenchKeyState(int vk) { return s_keys[vk & 0xFF] ? (SHORT)0x8000 : 0; }
static BOOL WINAPI BenchPost(HWND, UINT, WPARAM, LPARAM)
{
  s_posted++;
  return TRUE;
}
static UINT WINAPI BenchInject(UINT count, LPINPUT, int)
{
  s_injected += count;
  return count;
}

struct KeyEvent {
  BYTE vk;
  bool down;
};

// Ordinary typing: letters, digits and blanks, with Ctrl+Alt+K now and then.
static std::vector<KeyEvent> MakeTyping()
{
  std::vector<KeyEvent> ev;
  ev.reserve(kEvents);
  unsigned seed = 12345;
  while ((int)ev.size() < kEvents - 6) {
    seed = seed * 1103515245 + 12345;
    unsigned r = (seed >> 16) % 40;
    if (r == 39) {
      BYTE seq[3] = {VK_LCONTROL, VK_LMENU, 'K'};
      for (BYTE k : seq)
        ev.push_back({k, true});
      for (int i = 2; i >= 0; i--)
        ev.push_back({seq[i], false});
      continue;
    }
    BYTE vk = r < 26 ? (BYTE)('A' + r) : r < 36 ? (BYTE)('0' + r - 26) : (BYTE)VK_SPACE;
    ev.push_back({vk, true});
    ev.push_back({vk, false});
  }
  while ((int)ev.size() < kEvents)
    ev.push_back({VK_SPACE, (ev.size() & 1) == 0});
  return ev;
}

// Row 0 Ctrl+Alt+K, then rows - 1 codes spread over letters, digits and
// function keys with every modifier mix, some of them multi-press.
static std::vector<HotKeyEntry> MakeRows(int rows)
{
  std::vector<HotKeyEntry> t;
  t.push_back({0x64B, 0xFFFF, 0});
  static const BYTE keys[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'L', 'M', 'N',
                              'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '0',
                              '1', '2', '3', '4', '5', '6', '7', '8', '9', VK_F1, VK_F2, VK_F3,
                              VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12};
  static const WORD mods[] = {0x300, 0x500, 0x600, 0x700, 0x900, 0xA00, 0xC00, 0x1600};
  for (int i = 1; i < rows; i++) {
    WORD code = keys[i % (sizeof(keys))] | mods[(i / sizeof(keys)) % 8];
    t.push_back({code, 1, i});
  }
  return t;
}

static double RunOnce(const std::vector<KeyEvent>& ev, int rows, bool realKeyState)
{
  static SharedHookData d;
  memset(&d, 0, sizeof(d));
  g_HookLocal = HookLocal();
  g_HookLocal.keyboardTarget = (HWND)(INT_PTR)1;
  g_HookEnv = {BenchTick, realKeyState ? GetAsyncKeyState : BenchKeyState, BenchPost, BenchInject};
  std::vector<HotKeyEntry> table = MakeRows(rows);
  ApplyDllData(&d, DLLDATA_HOTKEYS, (void*)(INT_PTR)(table.size() - 1), table.data());
  memset(s_keys, 0, sizeof(s_keys));
  s_posted = s_injected = 0;

  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&t0);
  for (const KeyEvent& e : ev) {
    s_tick += 7;
    BOOL swallow = MatchHotKey(&d, e.vk, s_tick, e.down, true);
    if (!swallow) {
      s_keys[e.vk] = e.down;
      if (e.vk == VK_LCONTROL)
        s_keys[VK_CONTROL] = e.down;
      if (e.vk == VK_LMENU)
        s_keys[VK_MENU] = e.down;
    }
  }
  QueryPerformanceCounter(&t1);
  return (double)(t1.QuadPart - t0.QuadPart) * 1e9 / (double)freq.QuadPart / (double)ev.size();
}

// A folder window's items view in a synthetic window tree: CabinetWClass >
// SHELLDLL_DefView > DirectUIHWND.
static HWND const kCabinet = (HWND)(INT_PTR)0x10, kView = (HWND)(INT_PTR)0x11,
                  kItems = (HWND)(INT_PTR)0x12;
static int WINAPI TreeClass(HWND w, LPWSTR name, int size)
{
  const wchar_t* cls = w == kCabinet ? L"CabinetWClass" : w == kView ? L"SHELLDLL_DefView"
                                                                     : L"DirectUIHWND";
  lstrcpynW(name, cls, size);
  return lstrlenW(name);
}
static HWND WINAPI TreeParent(HWND w)
{
  return w == kItems ? kView : w == kView ? kCabinet : NULL;
}
static BOOL PromptBackground(POINT) { return TRUE; }
static DWORD WINAPI BenchThreadId(void) { return 1; }
static DWORD WINAPI ThisThreadsWindow(HWND, LPDWORD) { return 1; }
static DWORD WINAPI OtherThreadsWindow(HWND, LPDWORD) { return 2; }

// Microseconds per click on the background, and how many were found there:
// UI Automation is asked on a thread of its own, about a window of the
// hook's own thread (the ordinary hook, which answers what it is sent while
// it waits) or of another thread (the low-level hook).
static double FolderClicks(int clicks, bool ownThread, int* found)
{
  HookEnv saved = g_HookEnv;
  g_HookEnv.ClassName = TreeClass;
  g_HookEnv.Parent = TreeParent;
  g_HookEnv.ItemsViewBackgroundAt = PromptBackground;
  g_HookEnv.ThreadId = BenchThreadId;
  g_HookEnv.WindowThread = ownThread ? ThisThreadsWindow : OtherThreadsWindow;
  *found = 0;
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&t0);
  for (int i = 0; i < clicks; i++)
    *found += IsExplorerWindow(kItems, {5, 5}, 0x800, 0) == PLACE_FOLDER;
  QueryPerformanceCounter(&t1);
  g_HookEnv = saved;
  return (double)(t1.QuadPart - t0.QuadPart) * 1e6 / (double)freq.QuadPart / clicks;
}

int wmain(int argc, wchar_t** argv)
{
  std::vector<KeyEvent> ev = MakeTyping();
  struct Run {
    const char* name;
    int rows;
    bool realKeyState;
  } runs[] = {
      {"10 hot keys, synthetic key state", 10, false},
      {"1025 hot keys, synthetic key state", 1025, false},
      {"10 hot keys, GetAsyncKeyState", 10, true},
      {"1025 hot keys, GetAsyncKeyState", 1025, true},
  };
  bool met = true;
  printf("hook_bench: %d key events per run\n", (int)ev.size());
  for (const Run& r : runs) {
    RunOnce(ev, r.rows, r.realKeyState);  // warm-up
    double ns = RunOnce(ev, r.rows, r.realKeyState);
    printf("  %-38s %8.1f ns/event  (%ld hot keys posted)\n", r.name, ns, s_posted);
    if (!r.realKeyState && ns >= 1000.0)
      met = false;
  }
  printf("hook_bench: target under 1000 ns/event with the synthetic key state: %s\n",
         met ? "met" : "NOT met");
  for (bool own : {false, true}) {
    int found;
    FolderClicks(50, own, &found);  // warm-up
    double us = FolderClicks(2000, own, &found);
    printf("  %-38s %8.1f us/click  (%d of 2000 on the background)\n",
           own ? "folder clicks, window of this thread" : "folder clicks, another thread's",
           us, found);
  }
  return met ? 0 : 1;
}
