// mobral64W / mobralW: the self-extracting package program.
#include <windows.h>

#include "common/syslib.h"
#include "package/driver.h"
#include "package/look.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR line, int) {
  // Before anything else loads: no DLL from the package's own folder.
  RestrictDllSearch(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS);
  // The common controls are no known system library: a static import
  // would be looked for beside the package first.
  HMODULE cc = LoadCommonControls();
  typedef void(WINAPI * InitFn)();
  InitFn init = cc ? (InitFn)(void*)GetProcAddress(cc, "InitCommonControls") : nullptr;
  if (init) init();
  ClearSfxSettings(&g_SfxSettings);
  wchar_t archive[MAX_PATH] = L"", destination[MAX_PATH] = L"";
  int parsed = -1;
  if (line && line[0]) {
    if (!ScanSfxCommandLine(line, &g_SfxSettings, archive, MAX_PATH, destination, MAX_PATH)) return 1;
    parsed = 1;
    if (archive[0]) {
      wchar_t found[MAX_PATH];
      DWORD a = SearchPathW(nullptr, archive, nullptr, MAX_PATH, found, nullptr) ? GetFileAttributesW(found)
                                                                                  : INVALID_FILE_ATTRIBUTES;
      if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return 0;
      wcscpy(archive, found);
    }
    if (destination[0]) {
      DWORD a = GetFileAttributesW(destination);
      if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) destination[0] = 0;
    }
  }
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  SfxRunResult r = RunSfx(module, archive, destination);
  ReleaseDialogLook();
  return SfxExitCode(r, parsed);
}
