// Shows message boxes the ways the programs under test do, for the box
// watcher's test. The first argument says which, the second names a file
// that gets a line "<string id> <answer>" for each box, as it is answered:
//   nested  box 101 (OK, Cancel), and box 102 (Yes, No; a name in its text)
//           opened while 101 is up
//   hidden  box 103 (Yes, No, Cancel) owned by a hidden window
//   child   starts this program as "plain" and waits for it to end
//   plain   box 104 (OK)
//   foreign a box whose text is none of this program's strings
#include <windows.h>
#include <stdio.h>

static const wchar_t* s_results;

static void Note(int id, int answer) {
  HANDLE f = INVALID_HANDLE_VALUE;
  for (int i = 0; i < 500 && f == INVALID_HANDLE_VALUE; ++i, Sleep(10))
    f = CreateFileW(s_results, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  char line[32];
  int n = snprintf(line, sizeof line, "%d %d\r\n", id, answer);
  DWORD put;
  WriteFile(f, line, (DWORD)n, &put, nullptr);
  CloseHandle(f);
}

static int Box(HWND owner, int id, UINT flags, const wchar_t* arg = nullptr) {
  wchar_t format[256], text[512];
  LoadStringW(GetModuleHandleW(nullptr), id, format, 256);
  swprintf(text, 512, format, arg);
  int answer = MessageBoxW(owner, text, L"Vantrel", flags);
  Note(id, answer);
  return answer;
}

// The inner box comes from the outer one's message loop. The outer box's
// showing posts the request, so it is queued ahead of any answer to it.
static HWND s_inner;
static HHOOK s_hook;

static LRESULT CALLBACK ShowInner(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_APP) return DefWindowProcW(w, message, wParam, lParam);
  Box(nullptr, 102, MB_YESNO | MB_ICONQUESTION, L"C:\\Work\\notes.txt");
  return 0;
}

static LRESULT CALLBACK WatchShowing(int code, WPARAM wParam, LPARAM lParam) {
  const CWPSTRUCT* m = (const CWPSTRUCT*)lParam;
  wchar_t cls[16] = L"";
  if (code == HC_ACTION && m->message == WM_WINDOWPOSCHANGING &&
      (((const WINDOWPOS*)m->lParam)->flags & SWP_SHOWWINDOW) && GetClassNameW(m->hwnd, cls, 16) &&
      !wcscmp(cls, L"#32770")) {
    PostMessageW(s_inner, WM_APP, 0, 0);
    UnhookWindowsHookEx(s_hook);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  if (__argc < 3) return 2;
  const wchar_t* mode = __wargv[1];
  s_results = __wargv[2];
  if (!wcscmp(mode, L"nested")) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ShowInner;
    wc.lpszClassName = L"BoxMakerInner";
    RegisterClassW(&wc);
    s_inner = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    s_hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchShowing, nullptr, GetCurrentThreadId());
    Box(nullptr, 101, MB_OKCANCEL | MB_ICONWARNING);
  } else if (!wcscmp(mode, L"hidden")) {
    HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    Box(owner, 103, MB_YESNOCANCEL);
    DestroyWindow(owner);
  } else if (!wcscmp(mode, L"child")) {
    wchar_t self[MAX_PATH], line[2 * MAX_PATH + 32];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    swprintf(line, ARRAYSIZE(line), L"\"%ls\" plain \"%ls\"", self, s_results);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(self, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  } else if (!wcscmp(mode, L"plain")) {
    Box(nullptr, 104, MB_OK | MB_ICONERROR);
  } else if (!wcscmp(mode, L"foreign")) {
    Note(0, MessageBoxW(nullptr, L"Nothing of ours", L"Vantrel", MB_OKCANCEL));
  }
  return 0;
}
