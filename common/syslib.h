// Loading system libraries so that a DLL planted beside a program (in a
// download or temporary folder) is never picked up instead.
#pragma once
#include <windows.h>

// Restricts the search of every later load to the folders of flags
// (LOAD_LIBRARY_SEARCH_*) where the system knows SetDefaultDllDirectories.
void RestrictDllSearch(DWORD flags);
// A system DLL by its full path in the system folder (null when missing).
HMODULE LoadSystemLibrary(const wchar_t* name);
// The common controls: the version the program's manifest names (from the
// side-by-side store), else the system folder's; never the program's folder.
HMODULE LoadCommonControls();
// A function of a system DLL, the DLL loaded at the first call (null when
// either is missing). For libraries only some commands need: an imported
// one is loaded, and set up, at every start.
void* SystemFunction(const wchar_t* library, const char* name);
