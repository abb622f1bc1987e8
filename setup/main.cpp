// Setup.exe: installs Vantrel from the folder it was started in, or with
// /r and /x removes it.
#include <windows.h>

#include "common/syslib.h"
#include "setup/platform.h"
#include "setup/start.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR cmdline, int) {
  // It runs elevated from a temporary folder others can write to: no DLL is
  // ever taken from there.
  RestrictDllSearch(LOAD_LIBRARY_SEARCH_SYSTEM32);
  BindSetupPlatform();
  return RunSetup(instance, cmdline);
}
