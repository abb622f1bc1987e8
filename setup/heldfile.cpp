#include "setup/heldfile.h"

#include <string.h>

// Files this large are no file of ours.
static const DWORD kMostBytes = 64u << 20;

HANDLE HoldFileWithBytes(const wchar_t* path, const void* bytes, DWORD size) {
  // The link itself, never what it leads to: a link could be pointed
  // elsewhere after the check.
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  BY_HANDLE_FILE_INFORMATION info;
  BOOL same = GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
              !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !info.nFileSizeHigh && info.nFileSizeLow == size;
  char* read = same && size ? (char*)HeapAlloc(GetProcessHeap(), 0, size) : nullptr;
  if (size) {
    DWORD got = 0;
    same = read && ReadFile(h, read, size, &got, nullptr) && got == size && !memcmp(read, bytes, size);
  }
  if (read) HeapFree(GetProcessHeap(), 0, read);
  if (same) return h;
  CloseHandle(h);
  return INVALID_HANDLE_VALUE;
}

HANDLE WriteHeldFile(const wchar_t* path, const void* bytes, DWORD size) {
  // A new file only: a name taken in the meantime may be a link to a file
  // the user could not write.
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  DWORD put = 0;
  BOOL written = !size || (WriteFile(h, bytes, size, &put, nullptr) && put == size);
  CloseHandle(h);
  // Between the close and the new open the file is free to anyone; what
  // happened to it then shows in its bytes, and after the open nothing can.
  return written ? HoldFileWithBytes(path, bytes, size) : INVALID_HANDLE_VALUE;
}

HANDLE CopyToHeldFile(const wchar_t* source, const wchar_t* target) {
  HANDLE from = CreateFileW(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (from == INVALID_HANDLE_VALUE) return from;
  DWORD high = 0, size = GetFileSize(from, &high), got = 0;
  char* bytes = size != INVALID_FILE_SIZE && !high && size <= kMostBytes
                    ? (char*)HeapAlloc(GetProcessHeap(), 0, size ? size : 1)
                    : nullptr;
  BOOL read = bytes && (!size || (ReadFile(from, bytes, size, &got, nullptr) && got == size));
  CloseHandle(from);
  HANDLE held = read ? WriteHeldFile(target, bytes, size) : INVALID_HANDLE_VALUE;
  if (bytes) HeapFree(GetProcessHeap(), 0, bytes);
  return held;
}
