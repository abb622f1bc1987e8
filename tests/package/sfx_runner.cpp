// Starts the package program with the given arguments, answers every message
// box it shows with OK (a password question with Cancel: the runner knows
// none) and prints what it saw, one line each:
//   box <caption>: <text>
//   exit <exit code>            ("exit timeout" when it had to be ended)
// Arguments that are no switch are passed in double quotes.
//   sfx_runner <program> [argument ...]
#include <windows.h>
#include <stdio.h>

#include <set>
#include <string>

namespace {

const DWORD kTimeoutMs = 120000;

struct Watch {
  DWORD Process;
  std::set<HWND> Answered;
};

void Print(const std::wstring& text) {
  char b[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, b, sizeof b, nullptr, nullptr);
  if (n > 0) fwrite(b, 1, n - 1, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

BOOL CALLBACK StaticText(HWND child, LPARAM l) {
  wchar_t cls[32] = L"", text[1024] = L"";
  GetClassNameW(child, cls, 32);
  if (!_wcsicmp(cls, L"Static") && GetWindowTextW(child, text, 1024) > 0) *(std::wstring*)l += text;
  return TRUE;
}

BOOL CALLBACK Answer(HWND w, LPARAM l) {
  Watch* watch = (Watch*)l;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != watch->Process || !IsWindowVisible(w) || watch->Answered.count(w)) return TRUE;
  wchar_t caption[128] = L"";
  GetWindowTextW(w, caption, 128);
  std::wstring text;
  EnumChildWindows(w, StaticText, (LPARAM)&text);
  // The progress and CRC windows close by themselves.
  if (!wcscmp(caption, L"Decompressing...") || text == L"CRC checking...") return TRUE;
  Print(std::wstring(L"box ") + caption + L": " + text);
  watch->Answered.insert(w);
  PostMessageW(w, WM_COMMAND, wcscmp(caption, L"Password needed") ? IDOK : IDCANCEL, 0);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: sfx_runner <program> [argument ...]\n");
    return 2;
  }
  std::wstring line = L"\"" + std::wstring(argv[1]) + L"\"";
  for (int i = 2; i < argc; i++)
    line += argv[i][0] == L'/' ? L" " + std::wstring(argv[i]) : L" \"" + std::wstring(argv[i]) + L"\"";
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(argv[1], &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    fprintf(stderr, "sfx_runner: cannot start the program (%lu)\n", GetLastError());
    return 2;
  }
  Watch watch = {pi.dwProcessId, {}};
  DWORD waited = 0;
  while (WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT && waited < kTimeoutMs) {
    waited += 50;
    EnumWindows(Answer, (LPARAM)&watch);
  }
  if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(pi.hProcess, 1);
    Print(L"exit timeout");
  } else {
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    printf("exit %d\n", (int)code);
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return 0;
}
