#include "common/syslib.h"

#include <wchar.h>

void RestrictDllSearch(DWORD flags) {
  typedef BOOL(WINAPI * SetDirsFn)(DWORD);
  SetDirsFn setDirs = (SetDirsFn)(void*)GetProcAddress(GetModuleHandleW(L"kernel32"), "SetDefaultDllDirectories");
  if (setDirs) setDirs(flags);
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n + 2 + wcslen(name) >= MAX_PATH) return nullptr;
  path[n] = L'\\';
  wcscpy(path + n + 1, name);
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE LoadCommonControls() {
  // A bare name goes through the activation context first; the flag keeps
  // the fallback search in the system folder.
  HMODULE cc = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Systems without the search flags refuse it; the full path is as safe.
  return cc ? cc : LoadSystemLibrary(L"comctl32.dll");
}

void* SystemFunction(const wchar_t* library, const char* name) {
  HMODULE m = GetModuleHandleW(library);
  if (!m) m = LoadSystemLibrary(library);
  return m ? (void*)GetProcAddress(m, name) : nullptr;
}
