// The installer's own strings and dialogs for its tests: the built
// Setup.exe mapped as resources, as the module the installer takes them from.
#pragma once
#include <windows.h>

#include "setup/state.h"
#include "support/test_support.h"

inline void UseSetupResources() {
  static HINSTANCE s_setup =
      LoadLibraryExW(BuildFile(L"Setup.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  g_Setup.Instance = s_setup;
}
