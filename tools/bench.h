// Shared by the benchmark programs: a millisecond clock and icons with
// pixels that differ per seed.
#pragma once
#include <windows.h>

#include <string>

#include "render/draw.h"
#include "state.h"
#include "support/test_support.h"

inline double Now() {
  static LARGE_INTEGER freq;
  if (!freq.QuadPart) QueryPerformanceFrequency(&freq);
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
}

inline HICON MakeIcon(int side, DWORD seed) {
  BITMAPINFO bi = {};
  bi.bmiHeader = DibHeader(side, side, 32);
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour) return nullptr;
  for (int i = 0; i < side * side; i++) ((DWORD*)bits)[i] = (seed * 2654435761u + i) | 0xFF000000u;
  HBITMAP mask = CreateBitmap(side, side, 1, 1, nullptr);
  ICONINFO ii = {TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&ii);
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

// A store change saves the settings: into a temporary folder of the
// benchmark's own, not the Data folder beside the program, where the
// launcher would take them for the user's. RemoveTree it at the end.
inline std::wstring UseTempDataFolder(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  lstrcpynW(g_App.DataFolderPath, folder.c_str(), ARRAYSIZE(g_App.DataFolderPath));
  return folder;
}
