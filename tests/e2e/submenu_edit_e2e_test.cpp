// Editing in the sub-menus of the real launcher: a file of a folder menu
// renamed on disk through its rename box, a name that would move it out of
// its folder refused with a message, a new folder made from the general
// menu, the shell's context menu of an entry, and a renamed child-menu
// button written to the settings and read again by the next start.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "e2e/submenu_windows.h"
#include "hooklib/vnhook.h"
#include "support/test_support.h"

namespace e2e {
namespace {

struct ClassFind {
  DWORD Pid;
  const wchar_t* Class;
  HWND Found;
};

BOOL CALLBACK NoteClass(HWND w, LPARAM lp) {
  ClassFind* f = (ClassFind*)lp;
  wchar_t cls[32];
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == f->Pid && IsWindowVisible(w) && GetClassNameW(w, cls, 32) && !lstrcmpiW(cls, f->Class)) {
    f->Found = w;
    return FALSE;
  }
  return TRUE;
}

// A visible top-level window of the launcher of that class, waiting for it.
HWND WaitClass(const Launcher& l, const wchar_t* cls, DWORD timeoutMs = 5000) {
  DWORD start = GetTickCount();
  for (;;) {
    ClassFind f = {l.Info.dwProcessId, cls, nullptr};
    EnumWindows(NoteClass, (LPARAM)&f);
    if (f.Found || GetTickCount() - start > timeoutMs) return f.Found;
    Sleep(50);
  }
}

bool WaitGone(const Launcher& l, const wchar_t* cls, DWORD timeoutMs = 5000) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    ClassFind f = {l.Info.dwProcessId, cls, nullptr};
    EnumWindows(NoteClass, (LPARAM)&f);
    if (!f.Found) return true;
    Sleep(50);
  }
  return false;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WaitFor(bool (*test)(const std::wstring&), const std::wstring& path, bool want, DWORD timeoutMs = 5000) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    if (test(path) == want) return true;
    Sleep(50);
  }
  return test(path) == want;
}

// The point in the middle of a row of a single-column level, on the screen.
POINT RowPoint(HWND menu, int row, int itemHeight) {
  RECT c;
  GetClientRect(menu, &c);
  POINT p = {c.right / 2, 3 + row * itemHeight + itemHeight / 2};
  ClientToScreen(menu, &p);
  return p;
}

void Commit(HWND box, const wchar_t* text) {
  SendMessageW(box, WM_SETTEXT, 0, (LPARAM)text);
  PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
}

std::wstring SettingsText(const ProgramFolder& folder) {
  std::string bytes = ReadFileBytes(folder.Settings());
  if (bytes.size() < 2) return L"";
  return std::wstring((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
}

class SubMenuEditE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = files_.File(L"menu");
    CreateDirectoryW(root_.c_str(), nullptr);
    WriteFileBytes(root_ + L"\\a.txt", "alpha");
    WriteFileBytes(root_ + L"\\b.txt", "beta");
    folder_.SeedSettings(1, L"", {Button(0x80003, L"Files", root_, L"/sd", 0)});
  }
  ProgramFolder folder_{true};
  TempDir files_;
  std::wstring root_;
};

TEST_F(SubMenuEditE2e, RenameRefuseMakeAFolderAndShowTheShellMenu) {
  Launcher l;
  HWND w = StartAndShow(l, folder_);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  std::vector<HWND> m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  ASSERT_EQ(0, (ClientHeight(m[0]) - 6) % 2);
  int item = (ClientHeight(m[0]) - 6) / 2;  // a.txt, b.txt

  // A name that climbs out of the folder: refused, nothing on disk moves.
  HWND box = OpenRenameBox(m[0], 0, item);
  ASSERT_NE(nullptr, box);
  wchar_t text[64] = L"";
  SendMessageW(box, WM_GETTEXT, 64, (LPARAM)text);
  EXPECT_STREQ(L"a.txt", text);
  Keep({m[0], box}, L"submenu-rename.png");
  Commit(box, L"..\\..\\x.txt");
  ASSERT_TRUE(BoxGone(m[0]));
  // The log names the message by its id: "The name ... cannot be used."
  DWORD start = GetTickCount();
  while (ReadFileBytes(folder_.MessageLog()).find("9200") == std::string::npos && GetTickCount() - start < 5000)
    Sleep(50);
  EXPECT_NE(std::string::npos, ReadFileBytes(folder_.MessageLog()).find("9200")) << ReadFileBytes(folder_.MessageLog());
  EXPECT_EQ("alpha", ReadFileBytes(root_ + L"\\a.txt"));
  EXPECT_FALSE(Exists(files_.File(L"x.txt")));
  EXPECT_FALSE(Exists(root_ + L"\\..\\..\\x.txt"));
  m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());

  // A plain name renames the file on disk.
  box = OpenRenameBox(m[0], 0, item);
  ASSERT_NE(nullptr, box);
  Commit(box, L"renamed.txt");
  EXPECT_TRUE(WaitFor(Exists, root_ + L"\\renamed.txt", true));
  EXPECT_FALSE(Exists(root_ + L"\\a.txt"));
  EXPECT_EQ("alpha", ReadFileBytes(root_ + L"\\renamed.txt"));
  m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());

  // The general menu (a right click away from every entry) makes a new
  // folder, whose rename box opens at once.
  RECT r = WindowRect(m[0]);
  PostMessageW(m[0], WM_CONTEXTMENU, (WPARAM)m[0], MAKELPARAM(r.left + 1, r.top + 1));
  HWND popup = WaitClass(l, L"#32768");
  ASSERT_NE(nullptr, popup);
  Keep({m[0], popup}, L"submenu-general.png");
  PostMessageW(w, WM_CHAR, L'f', 0);  // "Create &Folder"
  EXPECT_TRUE(WaitFor(Exists, root_ + L"\\New Folder", true));
  box = WaitBox(m[0]);
  ASSERT_NE(nullptr, box);
  text[0] = 0;
  SendMessageW(box, WM_GETTEXT, 64, (LPARAM)text);
  EXPECT_STREQ(L"New Folder", text);
  m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(3 * item + 6, ClientHeight(m[0]));
  Keep({m[0], box}, L"submenu-newfolder.png");
  Commit(box, L"Made");
  EXPECT_TRUE(WaitFor(Exists, root_ + L"\\Made", true));
  EXPECT_FALSE(Exists(root_ + L"\\New Folder"));

  // The shell's context menu of an entry.
  m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  POINT at = RowPoint(m[0], 1, item);
  PostMessageW(m[0], WM_CONTEXTMENU, (WPARAM)m[0], MAKELPARAM(at.x, at.y));
  popup = WaitClass(l, L"#32768");
  ASSERT_NE(nullptr, popup);
  Keep({m[0], popup}, L"submenu-shellmenu.png");
  PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(WaitGone(l, L"#32768"));

  EXPECT_TRUE(l.Running());
  EXPECT_EQ(0, l.Quit());
  EXPECT_TRUE(Exists(root_ + L"\\b.txt"));
  // The refusal was the only message.
  std::string log = ReadFileBytes(folder_.MessageLog());
  while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
  EXPECT_EQ("9200", log);
}

TEST(SubMenuButtonRenameE2e, ARenamedButtonIsSavedAndReadByTheNextStart) {
  ProgramFolder folder(true);
  folder.SeedSettings(1, L"", {Button(0x10, L"Child", L"", L"", 0, L"SubMenuIdx=0\r\n")});
  std::wstring text = SettingsText(folder);
  size_t at = text.find(L"[SubMenus]");
  ASSERT_NE(std::wstring::npos, at);
  text = text.substr(0, at) +
         L"[SubMenus]\r\nCount=1\r\n\r\n[SubMenu000]\r\nPage=00000000\r\nButton=0\r\nCount=2\r\n\r\n[Btn000]\r\n" +
         Button(1, L"First", L"C:\\windows\\notepad.exe", L"", 0) + L"\r\n[Btn001]\r\n" +
         Button(1, L"Second", L"C:\\windows\\notepad.exe", L"", 1);
  ASSERT_TRUE(WriteUtf16File(folder.Settings(), text));
  int item = 0;
  {
    Launcher l;
    HWND w = StartAndShow(l, folder);
    ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
    PostMessageW(w, WMA_EXECUTE, 0, 0);
    std::vector<HWND> m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    item = (ClientHeight(m[0]) - 6) / 2;
    HWND box = OpenRenameBox(m[0], 1, item);
    ASSERT_NE(nullptr, box);
    wchar_t name[32] = L"";
    SendMessageW(box, WM_GETTEXT, 32, (LPARAM)name);
    EXPECT_STREQ(L"Second", name);
    // A button's name is text: a separator is no path here.
    Commit(box, L"Tools\\Renamed");
    ASSERT_TRUE(BoxGone(m[0]));
    EXPECT_EQ(1u, WaitMenus(l, 1).size());
    EXPECT_EQ(0, l.Quit());
  }
  text = SettingsText(folder);
  EXPECT_NE(std::wstring::npos, text.find(L"Name=Tools\\Renamed\r\n"));
  EXPECT_EQ(std::wstring::npos, text.find(L"Name=Second\r\n"));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));

  // The next start lists the new name: its box shows it.
  Launcher again;
  HWND w = StartAndShow(again, folder);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  std::vector<HWND> m = WaitMenus(again, 1);
  ASSERT_EQ(1u, m.size());
  HWND box = OpenRenameBox(m[0], 1, item);
  ASSERT_NE(nullptr, box);
  wchar_t name[32] = L"";
  SendMessageW(box, WM_GETTEXT, 32, (LPARAM)name);
  EXPECT_STREQ(L"Tools\\Renamed", name);
  PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(BoxGone(m[0]));
  EXPECT_EQ(0, again.Quit());
}

}  // namespace
}  // namespace e2e
