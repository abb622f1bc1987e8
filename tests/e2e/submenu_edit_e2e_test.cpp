// Editing in the sub-menus of the real launcher: a file of a folder menu
// renamed on disk through its rename box, a name that would move it out of
// its folder refused with a message, a new folder made from the general
// menu, the shell's context menu of an entry, and a renamed child-menu
// button written to the settings and read again by the next start; then
// the same from the devices (keys and clicks as SendInput makes them).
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

// The page's only button, "Child", owns a child menu of these buttons (the
// settings text of their fields).
bool SeedChildMenuOf(ProgramFolder& folder, const std::vector<std::wstring>& buttons) {
  folder.SeedSettings(1, L"", {Button(0x10, L"Child", L"", L"", 0, L"SubMenuIdx=0\r\n")});
  std::wstring text = SettingsText(folder);
  size_t at = text.find(L"[SubMenus]");
  if (at == std::wstring::npos) return false;
  text = text.substr(0, at) + L"[SubMenus]\r\nCount=1\r\n\r\n[SubMenu000]\r\nPage=00000000\r\nButton=0\r\nCount=" +
         std::to_wstring(buttons.size()) + L"\r\n";
  for (size_t i = 0; i < buttons.size(); i++) {
    wchar_t section[16];
    wsprintfW(section, L"\r\n[Btn%03u]\r\n", (unsigned)i);
    text += section + buttons[i];
  }
  return WriteUtf16File(folder.Settings(), text);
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
  EXPECT_TRUE(folder_.WaitForMessage(9200)) << ReadFileBytes(folder_.MessageLog());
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
  PostMessageW(m[0], WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(1, 1));
  PostMessageW(m[0], WM_RBUTTONUP, 0, MAKELPARAM(1, 1));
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
  ScreenToClient(m[0], &at);
  PostMessageW(m[0], WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
  PostMessageW(m[0], WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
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
  ASSERT_TRUE(SeedChildMenuOf(folder, {Button(1, L"First", L"C:\\windows\\notepad.exe", L"", 0),
                                       Button(1, L"Second", L"C:\\windows\\notepad.exe", L"", 1)}));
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
  std::wstring text = SettingsText(folder);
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

// The same work with the devices only: keys and clicks as SendInput makes
// them, and the pointer moved for real.
std::wstring BoxText(HWND box) {
  wchar_t text[64] = L"";
  SendMessageW(box, WM_GETTEXT, 64, (LPARAM)text);
  return text;
}

// Waits for one visible level other than old.
HWND WaitOtherMenu(const Launcher& l, HWND old, DWORD timeoutMs = 10000) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    std::vector<HWND> m = Menus(l);
    if (m.size() == 1 && m[0] != old) return WaitMenus(l, 1)[0];
    Sleep(50);
  }
  return nullptr;
}

TEST_F(SubMenuEditE2e, KeysAndClicksFromTheDevicesRenameMakeAFolderCascadeClimbAndClose) {
  CreateDirectoryW((root_ + L"\\sub").c_str(), nullptr);
  WriteFileBytes(root_ + L"\\sub\\inner.txt", "inner");
  folder_.SeedSettings(1, L"", {Button(0x80003, L"Files", root_, L"", 0)});
  Launcher l;
  HWND w = StartAndShow(l, folder_);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
  ReleaseHeldInput();
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  std::vector<HWND> m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  int item = (ClientHeight(m[0]) - 6) / 3;  // sub, a.txt, b.txt
  ASSERT_EQ(3 * item + 6, ClientHeight(m[0]));
  Sleep(300);

  // Down twice and F2: the box over a.txt; typed letters replace the name.
  InjectKeys({VK_DOWN});
  InjectKeys({VK_DOWN});
  InjectKeys({VK_F2});
  HWND box = WaitBox(m[0]);
  ASSERT_NE(nullptr, box);
  EXPECT_EQ(L"a.txt", BoxText(box));
  InjectKeys({'Z'});
  InjectKeys({'Z'});
  EXPECT_EQ(L"zz", BoxText(box));
  Keep({m[0], box}, L"submenu-rename-typed.png");
  InjectKeys({VK_RETURN});
  EXPECT_TRUE(WaitFor(Exists, root_ + L"\\zz", true));
  EXPECT_FALSE(Exists(root_ + L"\\a.txt"));
  EXPECT_EQ("alpha", ReadFileBytes(root_ + L"\\zz"));
  ASSERT_TRUE(BoxGone(m[0]));

  // Ctrl+N: a new folder, its box open at once under its name.
  m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  InjectKeys({VK_CONTROL, 'N'});
  EXPECT_TRUE(WaitFor(Exists, root_ + L"\\New Folder", true));
  box = WaitBox(m[0]);
  ASSERT_NE(nullptr, box);
  EXPECT_EQ(L"New Folder", BoxText(box));
  InjectKeys({'M'});
  InjectKeys({'D'});
  InjectKeys({VK_RETURN});
  EXPECT_TRUE(WaitFor(Exists, root_ + L"\\md", true));
  EXPECT_FALSE(Exists(root_ + L"\\New Folder"));
  ASSERT_TRUE(BoxGone(m[0]));

  // A right click on b.txt: the shell's menu of that file; Esc closes it
  // and leaves the level.
  m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  ASSERT_EQ(4 * item + 6, ClientHeight(m[0]));  // md, sub, b.txt, zz
  POINT at = RowPoint(m[0], 2, item);
  ASSERT_TRUE(MovePointer(at.x, at.y));
  InjectClick(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, &at);
  HWND popup = WaitClass(l, L"#32768");
  ASSERT_NE(nullptr, popup);
  RECT pr = WindowRect(popup);
  EXPECT_LE(abs(pr.left - at.x), 2) << "the menu opens where the click was";
  Keep({m[0], popup}, L"submenu-shellmenu-click.png");
  InjectKeys({VK_ESCAPE});
  EXPECT_TRUE(WaitGone(l, L"#32768"));
  EXPECT_EQ(1u, WaitMenus(l, 1).size());

  // Home, Down: sub; Right opens it beside, Left closes it again.
  InjectKeys({VK_HOME});
  InjectKeys({VK_DOWN});
  InjectKeys({VK_RIGHT});
  m = WaitMenus(l, 2);
  ASSERT_EQ(2u, m.size());
  EXPECT_EQ(item + 6, ClientHeight(m[1]));  // inner.txt
  InjectKeys({VK_LEFT});
  m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());

  // Backspace: the folder above as the menu, the folder left current.
  InjectKeys({VK_BACK});
  HWND parent = WaitOtherMenu(l, m[0]);
  ASSERT_NE(nullptr, parent);
  EXPECT_EQ(item + 6, ClientHeight(parent));  // "menu" alone
  Keep({parent}, L"submenu-parent.png");

  // Esc closes every level.
  InjectKeys({VK_ESCAPE});
  EXPECT_EQ(0u, WaitMenus(l, 0).size());
  EXPECT_TRUE(l.Running());
  EXPECT_EQ(0, l.Quit());
  EXPECT_TRUE(Exists(root_ + L"\\b.txt"));
  EXPECT_EQ("", ReadFileBytes(folder_.MessageLog()));
}

// The button menu of a folder button in a child menu, reached by a right
// click: "Open as Menu" and "Open Parent Folder as Menu" put a folder menu
// in place of the child menu (the launcher opens it once the right click
// has been handled).
TEST(SubMenuButtonMenuE2e, OpenAsMenuAndParentAsMenuReplaceTheChildMenu) {
  ProgramFolder folder(true);
  TempDir files;
  std::wstring docs = files.File(L"docs");
  CreateDirectoryW(docs.c_str(), nullptr);
  WriteFileBytes(docs + L"\\one.txt", "1");
  WriteFileBytes(docs + L"\\two.txt", "2");
  ASSERT_TRUE(SeedChildMenuOf(folder, {Button(3, L"Docs", docs, L"", 0)}));
  Launcher l;
  HWND w = StartAndShow(l, folder);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
  ReleaseHeldInput();
  const struct {
    WORD Key;    // the entry's mnemonic
    int Rows;    // of the folder menu that opens
  } cases[] = {{'M', 2}, {'U', 1}};  // docs itself; its parent, holding docs
  for (const auto& c : cases) {
    SCOPED_TRACE((char)c.Key);
    PostMessageW(w, WMA_EXECUTE, 0, 0);
    std::vector<HWND> m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    int item = ClientHeight(m[0]) - 6;  // Docs alone
    POINT p = RowPoint(m[0], 0, item);
    ASSERT_TRUE(MovePointer(p.x, p.y));
    InjectClick(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, &p);
    HWND popup = WaitClass(l, L"#32768");
    ASSERT_NE(nullptr, popup);
    if (c.Key == 'M') Keep({m[0], popup}, L"submenu-buttonmenu.png");
    InjectKeys({c.Key});
    HWND opened = WaitOtherMenu(l, m[0]);
    ASSERT_NE(nullptr, opened);
    EXPECT_EQ(c.Rows * item + 6, ClientHeight(opened));
    InjectKeys({VK_ESCAPE});
    EXPECT_EQ(0u, WaitMenus(l, 0).size());
    ASSERT_TRUE(l.Running());
  }
  EXPECT_EQ(0, l.Quit());
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// "Open Parent Folder" from the button menu of a child menu's entry: the
// folder's window comes up in place of the launcher and of the menus,
// which all close, as when the button itself runs from them.
TEST(SubMenuButtonMenuE2e, OpenParentFolderClosesTheMenusAndTheLauncherMakesWay) {
  ProgramFolder folder(true);
  TempDir files;
  std::wstring parent = files.File(L"VnSmParent");
  ASSERT_TRUE(CreateDirectoryW(parent.c_str(), nullptr));
  std::wstring target = parent + L"\\target.txt";
  ASSERT_TRUE(WriteFileBytes(target, "1"));
  ASSERT_TRUE(SeedChildMenuOf(folder, {Button(2, L"Target", target, L"", 0)}));
  Launcher l;
  HWND w = StartAndShow(l, folder);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
  ReleaseHeldInput();
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  std::vector<HWND> m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  POINT p = RowPoint(m[0], 0, ClientHeight(m[0]) - 6);
  ASSERT_TRUE(MovePointer(p.x, p.y));
  InjectClick(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, &p);
  ASSERT_NE(nullptr, WaitClass(l, L"#32768")) << "the button menu";
  InjectKeys({'P'});
  HWND shown = WaitTitledWindow(L"VnSmParent", l.Info.dwProcessId);
  ASSERT_NE(nullptr, shown) << "the folder in a window";
  // The pointer still rests where the menu was: nothing else closes it.
  EXPECT_TRUE(WaitMenus(l, 0).empty()) << "every menu closed";
  EXPECT_TRUE(BecomesVisible(w, false)) << "the launcher made way";
  CloseOtherProgramsWindow(shown);
  ASSERT_TRUE(l.Running());
  EXPECT_EQ(0, l.Quit());
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

}  // namespace
}  // namespace e2e
