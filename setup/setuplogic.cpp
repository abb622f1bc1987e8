/*
 * Pure string checks behind the installer's choices: whether a typed install folder is a full
 * drive path the installer may use, which folder an Uninstall entry's command points at, what the
 * command line asks for, and how version and language-list text is read. Nothing here touches
 * files, windows or the registry. RemovableInstallFolder chains ParseUninstallString into
 * CheckInstallFolder.
 */
#include "setup/setuplogic.h"

#include <stdio.h>
#include <wchar.h>

static int IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

int CheckInstallFolder(const wchar_t* folder, const wchar_t* setupFolder) {
  // An empty setupFolder never matches, which is how RemovableInstallFolder skips this case.
  if (setupFolder[0] && !_wcsicmp(folder, setupFolder)) return FOLDER_SETUP;
  size_t n = wcslen(folder);
  if (!wcscmp(folder, L"\\") || (n == 3 && IsDriveLetter(folder[0]) && folder[1] == L':' && folder[2] == L'\\'))
    return FOLDER_ROOT;
  if (n < 4 || !IsDriveLetter(folder[0]) || folder[1] != L':' || folder[2] != L'\\') return FOLDER_NOT_FULL;
  // Each level must be a real name: no empty, "." or ".." segment, no
  // character a folder name cannot hold.
  const wchar_t* seg = folder + 3;
  for (const wchar_t* p = seg;; ++p) {
    if (*p == L'\\' || !*p) {
      size_t len = (size_t)(p - seg);
      // The empty piece after a final backslash is allowed, so "C:\A\" and "C:\A" both pass.
      // "C:\A\\B" fails on its empty middle piece.
      if (*p || len) {
        if (!len || (len == 1 && seg[0] == L'.') || (len == 2 && seg[0] == L'.' && seg[1] == L'.'))
          return FOLDER_NOT_FULL;
      }
      if (!*p) break;
      seg = p + 1;
    } else if (wcschr(L"/:*?\"<>|", *p) || *p < 32) {
      return FOLDER_NOT_FULL;
    }
  }
  return FOLDER_OK;
}

BOOL ParseUninstallString(const wchar_t* text, wchar_t* folder) {
  const wchar_t* start = text;
  const wchar_t* end;
  // A quoted path ends at its closing quote and an unquoted one at the first blank. An unquoted
  // path with nothing after it therefore yields FALSE. Example: a quoted C:\P\Setup.exe followed
  // by /r gives C:\P\.
  if (*start == L'"') {
    ++start;
    end = wcschr(start, L'"');
  } else {
    end = wcschr(start, L' ');
  }
  if (!end) return FALSE;
  const wchar_t* slash = nullptr;
  for (const wchar_t* p = start; p < end; ++p)
    if (*p == L'\\') slash = p;
  // The bound keeps len plus the terminator within MAX_PATH.
  if (!slash || (size_t)(slash + 1 - start) >= MAX_PATH) return FALSE;
  size_t len = (size_t)(slash + 1 - start);
  wmemcpy(folder, start, len);
  folder[len] = 0;
  return TRUE;
}

int ParseSetupCommand(const wchar_t* cmdline, wchar_t* library) {
  library[0] = 0;
  while (*cmdline == L' ' || *cmdline == L'\t') ++cmdline;
  // Only two characters are looked at: "/remove" also asks, while "/X" in upper case opens the
  // wizard.
  if (cmdline[0] == L'/' && (cmdline[1] == L'r' || cmdline[1] == L'R')) return SETUP_ASK_REMOVE;
  if (cmdline[0] != L'/' || cmdline[1] != L'x') return SETUP_WIZARD;
  const wchar_t* next = wcschr(cmdline + 2, L'/');
  if (next) {
    ++next;
    while (*next == L' ') ++next;
    // Example: /x /"C:\T\L.tmp" gives C:\T\L.tmp, once trailing blanks and quotes are cut and the
    // opening quote is skipped.
    size_t len = wcslen(next);
    while (len && (next[len - 1] == L' ' || next[len - 1] == L'"')) --len;
    if (*next == L'"') ++next, --len;
    if (len && len < MAX_PATH) {
      wmemcpy(library, next, len);
      library[len] = 0;
    }
  }
  return SETUP_REMOVE;
}

void FormatDisplayVersion(DWORD ms, DWORD ls, wchar_t* out) {
  // Example: ms 0x00040002 and ls 0x00000000 give "4.20"; the third part is written straight after
  // the minor one.
  swprintf(out, 16, L"%u.%u%u", (unsigned)HIWORD(ms), (unsigned)LOWORD(ms), (unsigned)HIWORD(ls));
}

LANGID ParseLanguageListId(const wchar_t* text) {
  while (*text == L' ' || *text == L'\t') ++text;
  if (text[0] == L'0' && (text[1] | 0x20) == L'x') text += 2;
  unsigned v = 0;
  int digits = 0;
  for (;; ++text, ++digits) {
    wchar_t c = *text;
    int d = c >= L'0' && c <= L'9' ? c - L'0' : (c | 0x20) >= L'a' && (c | 0x20) <= L'f' ? (c | 0x20) - L'a' + 10 : -1;
    // The bound is tested before each new digit, so a fifth significant digit leaves v above
    // 0xFFFF and the result is 0, as with "0x12345". Any other character, such as a blank before a
    // comment, ends the number.
    if (d < 0 || v > 0xFFFF) break;
    v = v * 16 + (unsigned)d;
  }
  return digits && v <= 0xFFFF ? (LANGID)v : 0;
}

int AcceptSetupLanguageVersion(const wchar_t* t) {
  if (wcslen(t) != 4 || t[1] != L'.') return 0;
  static const int kDigits[] = {0, 2, 3};
  for (int i : kDigits)
    if (t[i] < L'0' || t[i] > L'9') return 0;
  // Each of A, B and C gets its own byte so that one comparison orders them. "4.20" packs to
  // 0x04020000, the lowest accepted; "4.19" packs to 0x04010900 and fails.
  unsigned packed = (unsigned)(t[0] - L'0') << 24 | (unsigned)(t[2] - L'0') << 16 | (unsigned)(t[3] - L'0') << 8;
  return packed >= 0x04020000;
}

BOOL RemovableInstallFolder(const wchar_t* uninstallString, const wchar_t* location, wchar_t* folder) {
  folder[0] = 0;
  if (!ParseUninstallString(uninstallString, folder)) return FALSE;
  // A root, a relative or climbing path, or two values that disagree: not
  // ours to empty.
  if (CheckInstallFolder(folder, L"") != FOLDER_OK || (location && location[0] && _wcsicmp(location, folder))) {
    folder[0] = 0;
    return FALSE;
  }
  return TRUE;
}
