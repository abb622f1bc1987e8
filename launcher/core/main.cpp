// Vantrel.exe: one launcher per executable; a second start hands its
// switches to the running one.
#include <windows.h>
#include <shlobj.h>

#include "core/startup.h"
#include "state.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR cmdline, int) {
  g_App.Core.ShellIdListFormat = RegisterClipboardFormatW(CFSTR_SHELLIDLIST);
  BindOptionalFunctions();
  EnablePrivilege(L"SeDebugPrivilege");

  // When a launcher is already running, the switches are forwarded to it and this process ends
  // without creating anything of its own.
  if (HWND running = FindRunningInstance()) {
    ApplyStartOptions(cmdline, SO_FORWARD, running);
    return 0;
  }
  ApplyStartOptions(cmdline, SO_DELAY, nullptr);
  // A failed start-up still goes through ShutdownLauncher, with 0 rather than the 1 that follows
  // the message loop.
  if (!InitLauncher(instance, cmdline)) {
    ShutdownLauncher(0);
    return 0;
  }
  MSG msg;
  int rc;
  // GetMessageW returns -1 on error, which ends the loop too; the exit code is then 0 instead of
  // the quit message's wParam.
  while ((rc = GetMessageW(&msg, nullptr, 0, 0)) != 0 && rc != -1) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  ShutdownLauncher(1);
  return rc == -1 ? 0 : (int)msg.wParam;
}
