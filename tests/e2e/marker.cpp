// Stand-in program the launcher starts in the end-to-end tests: appends
// its first argument, the tick count and its own creation time (FILETIME
// units, the clock process end times use) to the file its second names.
// A window program: a console one would need a console host from Wine,
// which can hang when the launcher ends while it starts. Variables in the
// file name are expanded, so that a package built once records into the
// temporary folder of whichever prefix runs it. Writers take the file in
// turn (no shared writing, so two lines never land on one offset) and wait
// for it rather than lose their line to a reader or another writer.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  if (__argc < 3) return 2;
  FILETIME created = {}, unused[3];
  GetProcessTimes(GetCurrentProcess(), &created, &unused[0], &unused[1], &unused[2]);
  // The moment of the start, not of the turn at the log.
  DWORD tick = GetTickCount();
  wchar_t path[MAX_PATH];
  if (!ExpandEnvironmentStringsW(__wargv[2], path, MAX_PATH)) return 1;
  HANDLE f = INVALID_HANDLE_VALUE;
  for (DWORD start = GetTickCount(); GetTickCount() - start < 15000; Sleep(10)) {
    f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
  }
  if (f == INVALID_HANDLE_VALUE) return 1;
  char line[200];
  int n = snprintf(line, sizeof line, "%ls %lu %llu\r\n", __wargv[1], (unsigned long)tick,
                   ((unsigned long long)created.dwHighDateTime << 32) | created.dwLowDateTime);
  DWORD put = 0;
  WriteFile(f, line, (DWORD)n, &put, nullptr);
  CloseHandle(f);
  return 0;
}
