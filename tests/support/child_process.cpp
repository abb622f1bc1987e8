/*
 * Child side of the test program and a launcher for the system editor: RunStubbornChild makes two
 * popup windows whose procedure swallows WM_CLOSE and runs a loop that a 60 s timer ends, while
 * EditorProcess starts the editor and polls for its visible top window and Edit control.
 */
#include "support/child_process.h"

static LRESULT CALLBACK StubbornWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Returning 0 without DefWindowProcW means a close request never destroys the window.
  if (m == WM_CLOSE) return 0;  // ignores polite requests
  return DefWindowProcW(w, m, wp, lp);
}

// Two windows that ignore WM_CLOSE; runs until killed (or 60 s pass).
int RunStubbornChild(bool hung) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = StubbornWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kChildWindowClass;
  RegisterClassW(&wc);
  for (int i = 0; i < 2; ++i)
    CreateWindowExW(0, kChildWindowClass, L"child", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                    wc.hInstance, nullptr);
  // A program that does not answer: whatever is sent to its windows waits.
  if (hung) Sleep(kHungChildMs);
  // A windowless timer posts WM_TIMER to this queue, so the loop ends after 60 s.
  SetTimer(nullptr, 0, 60000, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER) break;
    DispatchMessageW(&msg);
  }
  return 0;
}

namespace {

struct TopFind {
  DWORD Pid;
  HWND Top;
};

BOOL CALLBACK FindVisibleTop(HWND w, LPARAM lp) {
  TopFind* f = (TopFind*)lp;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  // Returning FALSE stops the enumeration at the first visible, parentless window of the process.
  if (pid != f->Pid || !IsWindowVisible(w) || GetParent(w)) return TRUE;
  f->Top = w;
  return FALSE;
}

}  // namespace

bool EditorProcess::Start() {
  wchar_t cmd[] = L"notepad.exe";
  STARTUPINFOW si = {sizeof si};
  if (!CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &Info)) return false;
  // Polls every 20 ms, 500 times (about 10 s); Top can be set even when Start fails.
  for (int i = 0; i < 500 && !Edit; i++) {
    Sleep(20);
    TopFind f = {Info.dwProcessId, nullptr};
    EnumWindows(FindVisibleTop, (LPARAM)&f);
    Top = f.Top;
    if (Top) Edit = FindWindowExW(Top, nullptr, L"Edit", nullptr);
  }
  return Edit != nullptr;
}

EditorProcess::~EditorProcess() {
  if (!Info.hProcess) return;
  TerminateProcess(Info.hProcess, 0);
  WaitForSingleObject(Info.hProcess, 5000);
  CloseHandle(Info.hProcess);
  CloseHandle(Info.hThread);
}
