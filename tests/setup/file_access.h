// What another program of the user could do to a file at one moment: the
// installer's tests ask it while a file the installer holds is in use.
#pragma once
#include <windows.h>

#include <string>

namespace setuptest {

// Whether path opens with access and share now.
inline bool Opens(const std::wstring& path, DWORD access,
                  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) {
  HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

struct FileAccess {
  bool Write = false, Delete = false, Rename = false;
  bool Read = false;  // by a reader that shares reading alone, as most do
  bool Load = false;  // as the loader maps a program or library
};

inline FileAccess AccessNow(const std::wstring& path) {
  FileAccess a;
  a.Write = Opens(path, GENERIC_WRITE);
  a.Delete = Opens(path, DELETE);
  std::wstring moved = path + L".moved";
  a.Rename = MoveFileW(path.c_str(), moved.c_str()) != FALSE;
  if (a.Rename) MoveFileW(moved.c_str(), path.c_str());
  a.Read = Opens(path, GENERIC_READ, FILE_SHARE_READ);
  a.Load = Opens(path, GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE);
  return a;
}

// Held for reading: others read and load it, nobody changes it.
inline bool HeldForReading(const FileAccess& a) { return a.Read && a.Load && !a.Write && !a.Delete && !a.Rename; }

}  // namespace setuptest
