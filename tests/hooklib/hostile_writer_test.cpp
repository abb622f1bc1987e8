// The built VnHook.dll against a real second program of the same user
// (hostile_writer.cpp) that writes random and extreme values into every
// word of the session's hook data in a tight loop, while this program runs
// the library's low-level mouse and keyboard hooks and its request service
// (both sides of the ring) and sends clicks and keys: left clicks on the
// writer's window, which changes the actions while it answers the hit test,
// middle clicks that are held back and replayed, and letters.
#include "hooklib/input_observer.h"
#include "hooklib/peer.h"
#include "hooklib/vnhook.h"
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

// The library, loaded for one test and unloaded after it.
struct HookLibrary {
  HMODULE module = LoadLibraryW(BuildFolderFile(L"VnHook.dll").c_str());
  ~HookLibrary()
  {
    if (module)
      FreeLibrary(module);
  }
  template <typename Fn>
  Fn Bind(const char* name)
  {
    return module ? (Fn)GetProcAddress(module, name) : nullptr;
  }
};

// A sum of the library image's read-only sections: code, constants,
// exports. A write outside the library's data that reaches them changes it.
unsigned long long ImageSum(HMODULE module)
{
  BYTE* base = (BYTE*)module;
  IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
  IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  unsigned long long sum = 0;
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; i++, section++) {
    if (section->Characteristics & IMAGE_SCN_MEM_WRITE)
      continue;
    const BYTE* at = base + section->VirtualAddress;
    for (DWORD j = 0; j < section->Misc.VirtualSize; j++)
      sum = sum * 131 + at[j];
  }
  return sum;
}

// The hook messages that reached the target.
struct Posted {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Posted> g_posted;

LRESULT CALLBACK TargetProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg >= WMA_HOTKEY && msg <= WMA_BUTTONUP) {
    g_posted.push_back({msg, wParam, lParam});
    return 0;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

INPUT Mouse(DWORD flags, LONG x = 0, LONG y = 0)
{
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    in.mi.dx = (LONG)(((LONGLONG)x * 65536 + GetSystemMetrics(SM_CXSCREEN) - 1) /
                      GetSystemMetrics(SM_CXSCREEN));
    in.mi.dy = (LONG)(((LONGLONG)y * 65536 + GetSystemMetrics(SM_CYSCREEN) - 1) /
                      GetSystemMetrics(SM_CYSCREEN));
  }
  return in;
}

INPUT Key(WORD vk, bool up)
{
  INPUT in = {};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

// The user's input, from a thread of its own as real input comes.
const POINT kTitle = {300, 210};   // the writer's window's top strip
const POINT kMiddle = {600, 500};  // a middle click elsewhere
struct UserInput {
  DWORD ms;
  volatile LONG stop = 0;
  int middleClicks = 0;
  std::vector<WORD> keys;

  static DWORD WINAPI Run(void* p)
  {
    UserInput* u = (UserInput*)p;
    DWORD start = GetTickCount();
    for (int round = 0; GetTickCount() - start < u->ms && !u->stop; round++) {
      std::vector<INPUT> in = {
          Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, kTitle.x, kTitle.y),
          Mouse(MOUSEEVENTF_LEFTDOWN), Mouse(MOUSEEVENTF_LEFTUP)};
      SendInput((UINT)in.size(), in.data(), sizeof(INPUT));
      Sleep(15);
      if (round % 3 == 0) {
        in = {Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, kMiddle.x, kMiddle.y),
              Mouse(MOUSEEVENTF_MIDDLEDOWN), Mouse(MOUSEEVENTF_MIDDLEUP)};
        SendInput((UINT)in.size(), in.data(), sizeof(INPUT));
        u->middleClicks++;
        // Now and then nothing follows it in time: it is replayed.
        Sleep(round % 12 == 0 ? GetDoubleClickTime() + 150 : 15);
      }
      WORD vk = (WORD)('A' + round % 26);
      in = {Key(vk, false), Key(vk, true)};
      SendInput((UINT)in.size(), in.data(), sizeof(INPUT));
      u->keys.push_back(vk);
      Sleep(15);
    }
    return 0;
  }
};

void Pump(DWORD ms)
{
  DWORD start = GetTickCount();
  do {
    MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE))
      DispatchMessageW(&m);
  } while (GetTickCount() - start < ms);
}

// Sends input from another thread while this one pumps (the low-level
// hooks run here).
void SendWhilePumping(std::vector<INPUT> in)
{
  struct Sender {
    std::vector<INPUT> in;
    static DWORD WINAPI Run(void* p)
    {
      Sender* s = (Sender*)p;
      for (const INPUT& i : s->in) {
        SendInput(1, (INPUT*)&i, sizeof(INPUT));
        Sleep(20);
      }
      return 0;
    }
  } sender = {std::move(in)};
  HANDLE t = CreateThread(NULL, 0, Sender::Run, &sender, 0, NULL);
  while (t && MsgWaitForMultipleObjects(1, &t, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
    Pump(0);
  if (t)
    CloseHandle(t);
  Pump(200);
}

bool IsSoundRequest(int kind, INT_PTR a, INT_PTR b)
{
  switch (kind) {
  case ADMINREQ_MOUSEHOOK:
  case ADMINREQ_KEYBOARDHOOK: return a == 0 || a == 1;
  case ADMINREQ_PRIORITY: return a != 0;
  case ADMINREQ_WINDOWOP: return a != 0 && b >= 0 && b <= kAdminWindowOpLast;
  }
  return false;
}

TEST(HostileWriter, NothingCrashesOrIsSentThatTheUserDidNotMake)
{
  HookLibrary lib;
  ASSERT_TRUE(lib.module);
  auto setData = lib.Bind<VnSetDllDataFn>("_VnSetDllData");
  auto mouse = lib.Bind<VnOperateMouseHookFn>("_VnOperateMouseHook");
  auto keyboard = lib.Bind<VnOperateKeyboardHookFn>("_VnOperateKeyboardHook");
  auto setReq = lib.Bind<VnSetAdminReqFn>("_VnSetAdminReq");
  auto getReq = lib.Bind<VnGetAdminReqFn>("_VnGetAdminReq");
  ASSERT_TRUE(setData && mouse && keyboard && setReq && getReq);
  unsigned long long imageBefore = ImageSum(lib.module);

  WNDCLASSW wc = {};
  wc.lpfnWndProc = TargetProc;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.lpszClassName = L"VnHostileTarget";
  RegisterClassW(&wc);
  HWND target = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                wc.hInstance, NULL);
  ASSERT_TRUE(target);
  // The launcher's settings: a left click on a title bar (action 0), a right
  // click anywhere (1), a middle double click anywhere (27: a lone middle
  // click is held back, and replayed), and Ctrl+Alt+K.
  auto configure = [&] {
    UINT32 where[kMouseSettingCount] = {};
    where[0] = 0x200;
    where[1] = 0x1;
    where[27] = 0x1;
    setData(DLLDATA_MOUSE, where, NULL);
    UINT32 options[kOptionWordCount] = {0x20000};
    setData(DLLDATA_OPTIONS, options, NULL);
    HotKeyEntry rows[1] = {{0x64B, 0xFFFF, 0}};
    setData(DLLDATA_HOTKEYS, (void*)(INT_PTR)0, rows);
    setData(DLLDATA_SUSPEND, NULL, NULL);
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    setData(DLLDATA_MONITORS, (void*)1, &screen);
  };
  configure();
  InputObserver observer;
  ASSERT_TRUE(observer.Installed());
  ASSERT_TRUE(mouse(HOOKOP_INSTALL, target, TRUE));
  ASSERT_TRUE(keyboard(HOOKOP_INSTALL, target));

  HANDLE ready = CreateEventW(NULL, TRUE, FALSE, L"VnHostileReady");
  HANDLE stop = CreateEventW(NULL, TRUE, FALSE, L"VnHostileStop");
  ASSERT_TRUE(ready && stop);
  wchar_t args[64];
  wsprintfW(args, L"VnHostileReady VnHostileStop %llx", (unsigned long long)(UINT_PTR)target);
  PROCESS_INFORMATION writer = {};
  std::wstring cmd = L"\"" + BuildFolderFile(L"hostile_writer.exe") + L"\" " + args;
  STARTUPINFOW si = {sizeof(si)};
  ASSERT_TRUE(CreateProcessW(NULL, &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &writer));
  HANDLE both[2] = {ready, writer.hProcess};
  ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, both, FALSE, 20000)) << "the writer did not start";

  // Four seconds of input, with both sides of the ring served meanwhile.
  UserInput user;
  user.ms = 4000;
  HANDLE input = CreateThread(NULL, 0, UserInput::Run, &user, 0, NULL);
  ASSERT_TRUE(input);
  int taken = 0, unsound = 0;
  while (MsgWaitForMultipleObjects(1, &input, FALSE, 10, QS_ALLINPUT) != WAIT_OBJECT_0) {
    Pump(0);
    setReq(ADMINREQ_WINDOWOP, (INT_PTR)target, 9);
    int kind;
    INT_PTR a, b;
    for (int n = 0; n < kAdminRingSize && getReq(&kind, &a, &b); n++) {
      taken++;
      unsound += !IsSoundRequest(kind, a, b);
    }
  }
  CloseHandle(input);
  Pump(GetDoubleClickTime() + 300);  // the last held-back click comes due
  SetEvent(stop);
  DWORD writerCode = STILL_ACTIVE;
  if (WaitForSingleObject(writer.hProcess, 20000) == WAIT_OBJECT_0)
    GetExitCodeProcess(writer.hProcess, &writerCode);
  CloseHandle(writer.hProcess);
  CloseHandle(writer.hThread);
  int actions = 0, titleBars = 0, hotKeys = 0;
  for (const Posted& p : g_posted) {
    actions += p.msg == WMA_MOUSEACTION;
    titleBars += p.msg == WMA_MOUSEACTION && p.lParam == 9;
    hotKeys += p.msg == WMA_HOTKEY;
  }
  printf("hostile writer: %d requests taken; %d actions posted (%d on the title bar), %d hot keys; "
         "%zu events passed on, %zu of them sent by the library; %d middle clicks made\n",
         taken, actions, titleBars, hotKeys, observer.seen.size(), observer.Injected().size(),
         user.middleClicks);

  EXPECT_EQ(0u, writerCode) << "hook messages posted to the writer's window (100+: its failed step)";
  EXPECT_EQ(0, unsound) << "requests taken that the helper may not carry out";
  EXPECT_EQ(imageBefore, ImageSum(lib.module)) << "the library's image was written";
  for (const Posted& p : g_posted) {
    switch (p.msg) {
    case WMA_MOUSEACTION:
      EXPECT_LT(p.wParam, (WPARAM)kMouseActionCount) << "an action outside the table";
      EXPECT_LE((ULONG_PTR)p.lParam, 11u) << "a place outside the table";
      break;
    case WMA_HOTKEY: EXPECT_LT(p.wParam, (WPARAM)kHotKeySlots) << "a row outside the table"; break;
    case WMA_MOUSECIRCLE: EXPECT_LT(p.wParam, 2u); break;
    case WMA_BUTTONUP: EXPECT_EQ(0x80000000u, p.wParam & 0xFFFFFFE0u); break;
    }
  }
  // What the library sent itself: only the user's middle clicks, replayed at
  // the point they were made, never more than were made; never a key.
  int replayedDowns = 0;
  for (const ObservedInput& i : observer.Injected()) {
    EXPECT_FALSE(i.key) << "a key sent: " << i.vk;
    if (i.key || i.msg == WM_MOUSEMOVE)
      continue;
    EXPECT_TRUE(i.msg == WM_MBUTTONDOWN || i.msg == WM_MBUTTONUP) << "a click sent: " << std::hex << i.msg;
    EXPECT_LE(labs(i.pt.x - kMiddle.x) + labs(i.pt.y - kMiddle.y), 2) << "a click sent to " << i.pt.x << "," << i.pt.y;
    replayedDowns += i.msg == WM_MBUTTONDOWN;
  }
  EXPECT_LE(replayedDowns, user.middleClicks) << "more clicks sent than the user made";

  // The hooks still work once the writer is gone: what it left is read as
  // any other state, the launcher's settings come again, and the next
  // presses count (the first of a button or key may only clear what was
  // left).
  configure();
  bool hotKey = false, action = false;
  for (int attempt = 0; attempt < 3 && !(hotKey && action); attempt++) {
    g_posted.clear();
    SendWhilePumping({Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, kMiddle.x, kMiddle.y),
                      Mouse(MOUSEEVENTF_LEFTDOWN), Mouse(MOUSEEVENTF_LEFTUP),
                      Mouse(MOUSEEVENTF_MIDDLEDOWN), Mouse(MOUSEEVENTF_MIDDLEUP),
                      Key(VK_LCONTROL, false), Key(VK_LMENU, false), Key('K', false), Key('K', true),
                      Key(VK_LMENU, true), Key(VK_LCONTROL, true), Mouse(MOUSEEVENTF_RIGHTDOWN),
                      Mouse(MOUSEEVENTF_RIGHTUP)});
    Pump(GetDoubleClickTime() + 200);
    for (const Posted& p : g_posted) {
      hotKey |= p.msg == WMA_HOTKEY && p.wParam == 0;
      action |= p.msg == WMA_MOUSEACTION && p.wParam == 1;
    }
  }
  EXPECT_TRUE(hotKey) << "the keyboard hook no longer works";
  EXPECT_TRUE(action) << "the mouse hook no longer works";
  EXPECT_TRUE(mouse(HOOKOP_REMOVE, NULL, FALSE));
  EXPECT_TRUE(keyboard(HOOKOP_REMOVE, NULL));
  DestroyWindow(target);
  CloseHandle(ready);
  CloseHandle(stop);
}

}  // namespace
