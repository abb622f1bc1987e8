// The sub-menu windows of a launcher under test: finding the visible
// levels, waiting for them to settle, clicking rows, screenshots from X,
// and button records for seeded settings.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "hooklib/vnhook.h"
#include "support/test_support.h"

namespace e2e {

inline const wchar_t kMenuClass[] = L"VnSubMenuWndClass";

struct MenuFind {
  DWORD Pid;
  std::vector<HWND> Found;
};

inline BOOL CALLBACK NoteMenu(HWND w, LPARAM lp) {
  MenuFind* f = (MenuFind*)lp;
  wchar_t cls[32];
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == f->Pid && IsWindowVisible(w) && GetClassNameW(w, cls, 32) && !lstrcmpW(cls, kMenuClass))
    f->Found.push_back(w);
  return TRUE;
}

// The visible sub-menu windows of the launcher, left to right.
inline std::vector<HWND> Menus(const Launcher& l) {
  MenuFind f = {l.Info.dwProcessId, {}};
  EnumWindows(NoteMenu, (LPARAM)&f);
  std::sort(f.Found.begin(), f.Found.end(),
            [](HWND a, HWND b) { return WindowRect(a).left < WindowRect(b).left; });
  return f.Found;
}

// Waits for count visible levels whose sizes stay put for 200 ms.
inline std::vector<HWND> WaitMenus(const Launcher& l, size_t count, DWORD timeoutMs = 10000) {
  DWORD start = GetTickCount();
  std::vector<RECT> last;
  for (;;) {
    std::vector<HWND> m = Menus(l);
    std::vector<RECT> now;
    for (HWND w : m) now.push_back(WindowRect(w));
    bool same = m.size() == count && now.size() == last.size() &&
                std::equal(now.begin(), now.end(), last.begin(), [](const RECT& a, const RECT& b) {
                  return EqualRect(&a, &b) != FALSE;
                });
    if (same && count && WindowRect(m[0]).bottom - WindowRect(m[0]).top > 1) return m;
    if (same && !count) return m;
    if (GetTickCount() - start > timeoutMs) return m;
    last = now;
    Sleep(200);
  }
}

inline int ClientHeight(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  return r.bottom;
}

// Item rows of a single-column level from its height (classic frame 3 + 3).
inline int RowsOf(HWND w, int itemHeight) { return (ClientHeight(w) - 6) / itemHeight; }

inline void Click(HWND menu, int row, int itemHeight) {
  RECT c;
  GetClientRect(menu, &c);
  LPARAM at = MAKELPARAM(c.right / 2, 3 + row * itemHeight + itemHeight / 2);
  PostMessageW(menu, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(menu, WM_LBUTTONUP, 0, at);
}

// Keeps a PNG of the screen over the windows in the build folder. Taken
// from X itself: the screen DC of this process does not show the plain
// (not layered) popups of another one.
inline void KeepArea(const RECT& all, const wchar_t* name) {
  Sleep(300);
  std::wstring path = BuildFile(name);
  if (path.size() > 2 && path[1] == L':') path = path.substr(2);
  for (wchar_t& c : path)
    if (c == L'\\') c = L'/';
  DeleteFileW(BuildFile(name).c_str());
  wchar_t crop[64];
  wsprintfW(crop, L"%dx%d+%d+%d", all.right - all.left, all.bottom - all.top, all.left, all.top);
  // A BMP in the plain format the system's loader reads.
  if (path.size() > 4 && !lstrcmpiW(path.c_str() + path.size() - 4, L".bmp")) path = L"BMP3:" + path;
  ASSERT_TRUE(RunHostCommand(L"xwd -root -silent | /usr/bin/convert xwd:- -crop " + std::wstring(crop) + L" " + path));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(BuildFile(name).c_str())) << "screenshot " << name;
}

// The same over the windows given.
inline void Keep(const std::vector<HWND>& windows, const wchar_t* name) {
  RECT all = WindowRect(windows[0]);
  for (HWND w : windows) {
    RECT r = WindowRect(w);
    UnionRect(&all, &all, &r);
  }
  KeepArea(all, name);
}

// The rename box: an edit popup the level owns.
inline HWND WaitBox(HWND menu, DWORD timeoutMs = 5000) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND box = nullptr;
    while ((box = FindWindowExW(nullptr, box, L"Edit", nullptr)))
      if (GetWindow(box, GW_OWNER) == menu && IsWindowVisible(box)) return box;
    if (GetTickCount() - start > timeoutMs) return nullptr;
    Sleep(50);
  }
}

inline bool BoxGone(HWND menu, DWORD timeoutMs = 5000) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    HWND box = nullptr;
    bool found = false;
    while ((box = FindWindowExW(nullptr, box, L"Edit", nullptr)))
      if (GetWindow(box, GW_OWNER) == menu) found = true;
    if (!found) return true;
    Sleep(50);
  }
  return false;
}

// Makes the row of a single-column level current and opens its rename box;
// the box.
inline HWND OpenRenameBox(HWND menu, int row, int itemHeight) {
  RECT c;
  GetClientRect(menu, &c);
  PostMessageW(menu, WM_MOUSEMOVE, 0, MAKELPARAM(c.right / 2, 3 + row * itemHeight + itemHeight / 2));
  PostMessageW(menu, WMA_SMRENAME, 0, 0);
  return WaitBox(menu);
}

// The names of the first count entries of a level in their order, as
// their rename boxes hold them: the keys walk from the first entry (no
// mouse over a folder, which would open it), each box closes unchanged
// (about 2 s each on bare Xvfb).
inline std::vector<std::wstring> EntryNames(HWND menu, int count) {
  std::vector<std::wstring> names;
  PostMessageW(menu, WM_KEYDOWN, VK_HOME, 0);
  for (int i = 0; i < count; ++i) {
    if (i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WMA_SMRENAME, 0, 0);
    HWND box = WaitBox(menu);
    if (!box) {
      names.push_back(L"(no box)");
      continue;
    }
    // Another process's control answers its text only when asked.
    wchar_t text[280] = L"";
    SendMessageW(box, WM_GETTEXT, 280, (LPARAM)text);
    names.push_back(text);
    PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
    BoxGone(menu);
  }
  return names;
}

// The file names of the entries of the front folder level in their order:
// every entry selected (Ctrl+A) and their paths copied (Ctrl+Shift+C),
// then the selection dropped (Ctrl+D). The keys go to the window in front,
// the root level of the tree (which hands them to the front level).
inline std::vector<std::wstring> FolderEntryNames(HWND root) {
  std::wstring text;
  for (int attempt = 0; attempt < 3 && text.empty(); ++attempt) {
    for (DWORD start = GetTickCount(); GetForegroundWindow() != root && GetTickCount() - start < 3000;) Sleep(50);
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    InjectKeys({VK_CONTROL, 'A'});
    InjectKeys({VK_CONTROL, VK_SHIFT, 'C'});
    for (DWORD start = GetTickCount(); text.empty() && GetTickCount() - start < 3000; Sleep(50)) {
      if (!OpenClipboard(nullptr)) continue;
      if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* t = (const wchar_t*)GlobalLock(data)) {
          text = t;
          GlobalUnlock(data);
        }
      }
      CloseClipboard();
    }
  }
  InjectKeys({VK_CONTROL, 'D'});
  std::vector<std::wstring> names;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(L"\r\n", at);
    std::wstring path = text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
    if (!path.empty()) names.push_back(path.substr(path.find_last_of(L'\\') + 1));
    if (end == std::wstring::npos) break;
    at = end + 2;
  }
  return names;
}

inline std::wstring Hex8(UINT v) {
  wchar_t b[16];
  wsprintfW(b, L"%08x", v);
  return b;
}

inline std::wstring Button(UINT type, const std::wstring& name, const std::wstring& file, const std::wstring& options, int col,
                    const std::wstring& extra = L"") {
  return L"Type=" + Hex8(type) + L"\r\nName=" + name + L"\r\nFile=" + file + L"\r\nParameter=\r\nDirectory=" + options +
         L"\r\nWindowStat=1\r\nFlag=00000020\r\nTip=\r\nKeyboard=0000\r\n" + extra + L"ViewMode1Pos=0," +
         std::to_wstring(col) + L"\r\nViewMode2Pos=0," + std::to_wstring(col) + L"\r\n";
}

// One child menu of three buttons (First, Second, Third) owned by the
// button at index owner of page 0, in settings seeded before.
inline bool SeedChildMenu(const ProgramFolder& folder, int owner) {
  std::string bytes = ReadFileBytes(folder.Settings());
  if (bytes.size() < 2) return false;
  std::wstring text((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
  size_t at = text.find(L"[SubMenus]");
  if (at == std::wstring::npos) return false;
  text = text.substr(0, at) + L"[SubMenus]\r\nCount=1\r\n\r\n[SubMenu000]\r\nPage=00000000\r\nButton=" +
         std::to_wstring(owner) + L"\r\nCount=3\r\n\r\n[Btn000]\r\n" +
         Button(1, L"First", L"C:\\windows\\notepad.exe", L"", 0) + L"\r\n[Btn001]\r\n" +
         Button(1, L"Second", L"C:\\windows\\notepad.exe", L"", 1) + L"\r\n[Btn002]\r\n" +
         Button(1, L"Third", L"C:\\windows\\notepad.exe", L"", 2);
  return WriteUtf16File(folder.Settings(), text);
}

// Started and shown where it stands, so that later changes are saved.
inline HWND StartAndShow(Launcher& l, const ProgramFolder& folder) {
  HWND w = l.StartReady(folder, L"/nh");
  if (!w) return nullptr;
  SendMessageW(w, WMA_SHOWLAUNCHER, MAKEWPARAM(0x300, 0xFFFF), 0);
  return BecomesVisible(w) && l.Answers() ? w : nullptr;
}

}  // namespace e2e
