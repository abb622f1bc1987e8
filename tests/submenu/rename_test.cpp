// Renaming entries of real sub-menu levels in their box (files on disk,
// buttons of a child menu), names that would leave the folder, and new
// folders that open their rename box.
#include "submenu/level_fixture.h"

#include <commctrl.h>
#include <shlwapi.h>

#include "core/hookbind.h"
#include "submenu/open.h"

namespace {

using smtest::LevelTest;
using smtest::Messages;

// CheckSmNewName refuses any separator, drive or stream colon, wildcard, quote, angle bracket,
// pipe or tab, as well as names made only of dots and blanks and the empty name. Leading dots and
// spaces inside a name are accepted.
TEST(SmNewName, NamesThatWouldNotStayAPlainEntryAreRefused) {
  const struct {
    const wchar_t* Name;
    int Why;
  } cases[] = {
      {L"b.txt", SMN_OK},
      {L".profile", SMN_OK},
      {L"two words (2).txt", SMN_OK},
      {L"..\\..\\x", SMN_BAD_CHAR},
      {L"sub\\x.txt", SMN_BAD_CHAR},
      {L"sub/x.txt", SMN_BAD_CHAR},
      {L"C:x.txt", SMN_BAD_CHAR},
      {L"file.txt:stream", SMN_BAD_CHAR},
      {L"*.txt", SMN_BAD_CHAR},
      {L"a?.txt", SMN_BAD_CHAR},
      {L"\"quoted\"", SMN_BAD_CHAR},
      {L"a<b>", SMN_BAD_CHAR},
      {L"a|b", SMN_BAD_CHAR},
      {L"tab\there", SMN_BAD_CHAR},
      {L".", SMN_DOTS},
      {L"..", SMN_DOTS},
      {L"...", SMN_DOTS},
      {L". .", SMN_DOTS},
      {L"", SMN_EMPTY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Why, CheckSmNewName(c.Name));
  }
}

// g_Taken points at the current case's list of used paths. Taken compares case-insensitively,
// because lstrcmpiW returns 0 on equality.
std::vector<std::wstring>* g_Taken;
int Taken(const wchar_t* path) {
  for (const std::wstring& t : *g_Taken)
    if (!lstrcmpiW(t.c_str(), path)) return 1;
  return 0;
}
// When every candidate is taken, PickSmNewFolderName returns 0 and leaves an empty string in out.
int AllTaken(const wchar_t*) { return 1; }

TEST(SmNewFolderName, FirstFreeNumberedName) {
  const struct {
    const wchar_t* Folder;
    std::vector<std::wstring> Taken;
    const wchar_t* Expected;
  } cases[] = {
      {L"C:\\d", {}, L"C:\\d\\New Folder"},
      {L"C:\\", {}, L"C:\\New Folder"},
      {L"C:\\d", {L"C:\\d\\New Folder", L"C:\\d\\New Folder (2)"}, L"C:\\d\\New Folder (3)"},
      // A gap is taken: the first free number, not one past the highest.
      {L"C:\\d", {L"C:\\d\\New Folder", L"C:\\d\\New Folder (3)"}, L"C:\\d\\New Folder (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    // The case's list is copied because `c` is const and g_Taken needs a mutable vector.
    std::vector<std::wstring> taken = c.Taken;
    g_Taken = &taken;
    wchar_t out[MAX_PATH];
    ASSERT_EQ(1, PickSmNewFolderName(c.Folder, L"New Folder", Taken, out, MAX_PATH));
    EXPECT_STREQ(c.Expected, out);
  }
  wchar_t out[MAX_PATH] = L"x";
  EXPECT_EQ(0, PickSmNewFolderName(L"C:\\d", L"New Folder", AllTaken, out, MAX_PATH));
  EXPECT_STREQ(L"", out);
  std::vector<std::wstring> none;
  g_Taken = &none;
  // "C:\d\New Folder" needs 16 characters with its terminator, so a 12-character buffer cannot
  // hold it and the call returns 0.
  wchar_t small[12];
  EXPECT_EQ(0, PickSmNewFolderName(L"C:\\d", L"New Folder", Taken, small, 12));
}

class SmRename : public LevelTest {
 protected:
  // RecordRename records each call and returns 0. RenameSmItem treats 0 as success.
  static int RecordRename(HWND, const wchar_t* from, const wchar_t* to) {
    Renames().push_back({from, to});
    return 0;
  }
  // The list is a function-local static so that the captureless static callback can reach it.
  static std::vector<std::pair<std::wstring, std::wstring>>& Renames() {
    static std::vector<std::pair<std::wstring, std::wstring>> r;
    return r;
  }
  void SetUp() override {
    LevelTest::SetUp();
    Renames().clear();
    // Change tracking is switched on and PendingSave is cleared so the button test can see a
    // rename mark the settings for saving. TearDown undoes both and empties the item store.
    g_App.RunState |= RS_TRACK_CHANGES;
    g_App.Settings.PendingSave = 0;
  }
  void TearDown() override {
    LevelTest::TearDown();
    g_App.RunState &= ~RS_TRACK_CHANGES;
    g_App.Settings.PendingSave = 0;
    ClearItemStore();
  }
  // Current opens the test folder and makes the named entry current. It returns null if the folder
  // fails to open or the name is not found.
  OpenMenu* Current(const wchar_t* name) {
    OpenMenu* m = OpenFolder(dir_->Path);
    if (!m) return nullptr;
    m->Hover = IndexOf(m, name);
    return m->Hover >= 0 ? m : nullptr;
  }
};

TEST_F(SmRename, ANameWithASeparatorIsRefusedWithAMessageAndNothingMoves) {
  MakeDir(L"in");
  WriteFileBytes(dir_->File(L"in\\a.txt"), "data");
  // Every name is refused before anything on disk moves. The message quotes the name and is owned
  // by the level's window.
  const wchar_t* bad[] = {L"..\\..\\x", L"..\\a.txt", L"sub/x", L"C:x", L"..", L"a*.txt"};
  for (const wchar_t* name : bad) {
    SCOPED_TRACE(name);
    Messages().clear();
    OpenMenu* m = OpenFolder(dir_->File(L"in"));
    ASSERT_NE(nullptr, m);
    m->Hover = IndexOf(m, L"a.txt");
    ASSERT_GE(m->Hover, 0);
    EXPECT_EQ(0, RenameSmItem(m, m->Hover, name));
    ASSERT_EQ(1u, Messages().size());
    EXPECT_NE(std::wstring::npos, Messages()[0].Text.find(name));
    // The level owns the box: closing it hands the foreground back to the
    // menus, which stay open.
    EXPECT_EQ(m->Window, Messages()[0].Owner);
    EXPECT_EQ("data", ReadFileBytes(dir_->File(L"in\\a.txt")));
    EXPECT_FALSE(Exists(dir_->File(L"x")));
    EXPECT_FALSE(Exists(dir_->File(L"a.txt")));
    EXPECT_EQ(std::vector<std::wstring>{L"a.txt"}, Names(m));
    // Closing the menus lets each name start again from a freshly opened level.
    ASSERT_TRUE(CloseSubMenus(0, 0));
  }
}

TEST_F(SmRename, AFileIsRenamedOnDiskAndStaysCurrentUnderItsNewName) {
  MakeFile(L"a.txt");
  MakeFile(L"c.txt");
  OpenMenu* m = Current(L"a.txt");
  ASSERT_NE(nullptr, m);
  // After the rebuild the level is sorted by name, so c.txt comes before z.txt and the hover
  // follows the renamed entry to index 1.
  EXPECT_EQ(1, RenameSmItem(m, m->Hover, L"z.txt"));
  WaitRebuilt(m);
  EXPECT_TRUE(Exists(dir_->File(L"z.txt")));
  EXPECT_FALSE(Exists(dir_->File(L"a.txt")));
  EXPECT_EQ((std::vector<std::wstring>{L"c.txt", L"z.txt"}), Names(m));
  EXPECT_EQ(1, m->Hover);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SmRename, TheShellGetsTheSamePathWithTheNewLeafAndNoCallForACaseChange) {
  MakeFile(L"a.txt");
  g_SubMenuShellPlatform.RenamePath = RecordRename;
  OpenMenu* m = Current(L"a.txt");
  ASSERT_NE(nullptr, m);
  // A change only of case is reported as done, yet it reaches no shell rename.
  EXPECT_EQ(1, RenameSmItem(m, m->Hover, L"A.TXT"));
  EXPECT_TRUE(Renames().empty());
  EXPECT_EQ(1, RenameSmItem(m, m->Hover, L"b.txt"));
  ASSERT_EQ(1u, Renames().size());
  EXPECT_EQ(dir_->File(L"a.txt"), Renames()[0].first);
  EXPECT_EQ(dir_->File(L"b.txt"), Renames()[0].second);
}

TEST_F(SmRename, ARefusalOfTheShellLeavesTheLevelAsItWas) {
  MakeFile(L"a.txt");
  // A non-zero result from the shell makes RenameSmItem return 0. No rebuild starts and no cursor
  // name is set.
  g_SubMenuShellPlatform.RenamePath = [](HWND, const wchar_t*, const wchar_t*) { return 0x7C; };
  OpenMenu* m = Current(L"a.txt");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(0, RenameSmItem(m, m->Hover, L"b.txt"));
  EXPECT_FALSE(SubMenuBuilderRunning(m));
  EXPECT_EQ(nullptr, m->CursorName);
}

TEST_F(SmRename, TheBoxOpensOverTheEntryAndEnterEscapeAndEmptyDoWhatTheySay) {
  MakeFile(L"a.txt");
  OpenMenu* m = Current(L"a.txt");
  ASSERT_NE(nullptr, m);
  // A second BeginSmRename returns 0 while a box is open.
  ASSERT_EQ(1, BeginSmRename(m));
  HWND box = SmRenameBox();
  ASSERT_NE(nullptr, box);
  EXPECT_EQ(0, BeginSmRename(m));  // one box at a time
  wchar_t text[64];
  GetWindowTextW(box, text, 64);
  EXPECT_STREQ(L"a.txt", text);
  DWORD from = 1, to = 0;
  SendMessageW(box, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
  EXPECT_EQ(0u, from);
  // The whole name "a.txt" is preselected, characters 0 to 5.
  EXPECT_EQ(5u, to);
  RECT item = m->Items[m->Hover]->Rect, r;
  // The item's rectangle is converted to screen coordinates so it can be compared with
  // GetWindowRect. The box starts to the right of the item's left edge, on the same top.
  MapWindowPoints(m->Window, nullptr, (POINT*)&item, 2);
  GetWindowRect(box, &r);
  EXPECT_GT(r.left, item.left);
  EXPECT_EQ(item.top, r.top);

  // Escape: gone, nothing renamed.
  SendMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
  // Pump lets the box's posted close run before it is checked.
  Pump(50);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_EQ(nullptr, SmRenameBox());
  EXPECT_TRUE(Exists(dir_->File(L"a.txt")));

  // An empty text keeps the box; a name commits it.
  ASSERT_EQ(1, BeginSmRename(m));
  box = SmRenameBox();
  // Enter on empty text neither commits nor closes the box.
  SetWindowTextW(box, L"");
  SendMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
  Pump(50);
  EXPECT_TRUE(IsWindow(box));
  EXPECT_FALSE(SmRenameCommitted());
  SetWindowTextW(box, L"b.txt");
  SendMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(SmRenameCommitted());
  // Focus checks stay suspended from the commit until the rename is applied, so the menus do not
  // close in between.
  EXPECT_TRUE(g_App.Wnd.FocusCheckSuspended) << "the menus stay while the name is on its way";
  Pump(50);
  WaitRebuilt(m);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_FALSE(SmRenameCommitted());
  EXPECT_FALSE(g_App.Wnd.FocusCheckSuspended);
  EXPECT_TRUE(Exists(dir_->File(L"b.txt")));
  EXPECT_EQ(std::vector<std::wstring>{L"b.txt"}, Names(m));
}

TEST_F(SmRename, ARenamedMessageFromElsewhereIsIgnored) {
  MakeFile(L"a.txt");
  OpenMenu* m = Current(L"a.txt");
  ASSERT_NE(nullptr, m);
  static wchar_t foreign[] = L"b.txt";
  // Only a name that the box itself sent is acted on. A foreign buffer and a bogus value both do
  // nothing.
  SendMessageW(m->Window, WMA_SMRENAMED, (WPARAM)foreign, 0);
  SendMessageW(m->Window, WMA_SMRENAMED, (WPARAM)0x1234, 0);
  Pump(50);
  EXPECT_TRUE(Exists(dir_->File(L"a.txt")));
  EXPECT_FALSE(Exists(dir_->File(L"b.txt")));
}

TEST_F(SmRename, NoBoxWithASelectionOrWithoutACurrentEntry) {
  MakeFile(L"a.txt");
  MakeFile(L"b.txt");
  OpenMenu* m = Current(L"a.txt");
  ASSERT_NE(nullptr, m);
  // A selection of one entry is enough to refuse the box, and so is the lack of a current entry.
  m->Selection[0] = 0;
  m->SelectionCount = 1;
  EXPECT_EQ(0, BeginSmRename(m));
  m->SelectionCount = 0;
  m->Hover = -1;
  EXPECT_EQ(0, BeginSmRename(m));
  EXPECT_EQ(nullptr, SmRenameBox());
}

TEST_F(SmRename, ADriveRootIsNotRenamed) {
  LPITEMIDLIST computer = nullptr;
  // The Computer folder lists the drives, whose paths are roots.
  ASSERT_EQ(S_OK, SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer));
  ASSERT_TRUE(OpenSubMenu(6, (INT_PTR)computer, nullptr, POINT{100, 100}, 0));
  CoTaskMemFree(computer);
  OpenMenu* m = WaitLevel();
  ASSERT_NE(nullptr, m);
  for (int i = 0; i < m->ItemCount; ++i) {
    wchar_t path[MAX_PATH] = L"";
    LPITEMIDLIST full = CombinePidl(m->Folder, m->Items[i]->Pidl);
    if (full && SHGetPathFromIDListW(full, path) && PathIsRootW(path)) m->Hover = i;
    FreePidl(full);
  }
  ASSERT_GE(m->Hover, 0) << "no drive in the Computer folder";
  EXPECT_EQ(0, BeginSmRename(m));
  EXPECT_EQ(nullptr, SmRenameBox());
  // A drive root gets no box. RenameSmItem still returns 1, but no rebuild starts.
  EXPECT_EQ(1, RenameSmItem(m, m->Hover, L"x"));
  EXPECT_FALSE(SubMenuBuilderRunning(m));
}

TEST_F(SmRename, ANewFolderTakesTheFirstFreeNameAndOpensItsBox) {
  // With "New Folder" and "New Folder (2)" present, the first free name is "New Folder (3)".
  MakeDir(L"New Folder");
  MakeDir(L"New Folder (2)");
  MakeFile(L"a.txt");
  OpenMenu* m = OpenFolder(dir_->Path);
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(1, CreateSmNewFolder(m));
  EXPECT_TRUE(PathIsDirectoryW(dir_->File(L"New Folder (3)").c_str()));
  DWORD start = GetTickCount();
  while (!SmRenameBox() && GetTickCount() - start < 5000) Pump(10);
  HWND box = SmRenameBox();
  ASSERT_NE(nullptr, box);
  EXPECT_EQ(L"New Folder (3)", std::wstring(m->Items[m->Hover]->Name));
  wchar_t text[64];
  GetWindowTextW(box, text, 64);
  EXPECT_STREQ(L"New Folder (3)", text);
  DWORD from = 1, to = 0;
  SendMessageW(box, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
  EXPECT_EQ(0u, from);
  EXPECT_EQ(14u, to);
  // SMS_RENAME_AFTER is cleared once the box has opened for the new folder.
  EXPECT_EQ(0, m->State & SMS_RENAME_AFTER);
}

TEST_F(SmRename, ARenamedButtonKeepsItsNameAndMarksTheSettingsForSaving) {
  int child = smtest::MakeChildMenu({L"First", L"Second", L"Third"});
  ASSERT_GE(child, 0);
  ASSERT_TRUE(OpenSubMenu(SMT_CHILDMENU, child + 1, nullptr, POINT{100, 100}, 0));
  OpenMenu* m = WaitLevel();
  ASSERT_NE(nullptr, m);
  ASSERT_EQ((std::vector<std::wstring>{L"First", L"Second", L"Third"}), Names(m));
  m->Hover = 1;
  g_App.Settings.PendingSave = 0;
  // A button's name is text, not a path: separators are fine.
  EXPECT_EQ(1, RenameSmItem(m, 1, L"Tools\\Second"));
  WaitRebuilt(m);
  EXPECT_EQ(1, g_App.Settings.PendingSave);
  EXPECT_STREQ(L"Tools\\Second", GetItem(LIST_SUBMENU | child, 1)->Name);
  EXPECT_EQ((std::vector<std::wstring>{L"First", L"Tools\\Second", L"Third"}), Names(m));
  EXPECT_EQ(1, m->Hover);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SmRename, NewFolderInAChildMenuAddsAChildMenuButton) {
  int child = smtest::MakeChildMenu({L"First"});
  ASSERT_GE(child, 0);
  ASSERT_TRUE(OpenSubMenu(SMT_CHILDMENU, child + 1, nullptr, POINT{100, 100}, 0));
  OpenMenu* m = WaitLevel();
  ASSERT_NE(nullptr, m);
  // The store's count is read first so the test can check that the new folder adds exactly one
  // child menu.
  int menus = g_App.Store.SubMenuCount;
  ASSERT_EQ(1, CreateSmNewFolder(m));
  EXPECT_EQ(2, GetItemCount(LIST_SUBMENU | child));
  EXPECT_EQ(menus + 1, g_App.Store.SubMenuCount);
}

TEST_F(SmRename, APressBesideTheBoxTakesTheNameAndOneInsideDoesNot) {
  MakeFile(L"a.txt");
  OpenMenu* m = Current(L"a.txt");
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(1, BeginSmRename(m));
  HWND box = SmRenameBox();
  SetWindowTextW(box, L"b.txt");
  RECT r;
  GetWindowRect(box, &r);
  // The menu window gets the presses around the box (client points).
  POINT inside = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  POINT icon = {r.left - 4, inside.y};
  ScreenToClient(m->Window, &inside);
  ScreenToClient(m->Window, &icon);
  // A left press inside the box leaves it open and commits nothing. A right press beside it
  // commits the text.
  SendMessageW(m->Window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
  Pump(50);
  EXPECT_TRUE(IsWindow(box));
  EXPECT_FALSE(SmRenameCommitted());
  SendMessageW(m->Window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(icon.x, icon.y));
  EXPECT_TRUE(SmRenameCommitted());
  Pump(50);
  WaitRebuilt(m);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(Exists(dir_->File(L"b.txt")));
  EXPECT_FALSE(Exists(dir_->File(L"a.txt")));
}

TEST_F(SmRename, ANameCommittedToALevelThatClosesIsDropped) {
  MakeFile(L"a.txt");
  OpenMenu* m = Current(L"a.txt");
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(1, BeginSmRename(m));
  SetWindowTextW(SmRenameBox(), L"b.txt");
  SendMessageW(SmRenameBox(), WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(g_App.Wnd.FocusCheckSuspended);
  // Closing the level before the posted name arrives drops the name and clears the focus
  // suspension.
  ASSERT_TRUE(CloseSubMenus(0, 1));
  Pump(50);
  EXPECT_FALSE(SmRenameCommitted());
  EXPECT_FALSE(g_App.Wnd.FocusCheckSuspended) << "the menus would never close on their own again";
  EXPECT_TRUE(Exists(dir_->File(L"a.txt")));
}

TEST_F(SmRename, TheBoxStopsADueCascadeAndANewLevelEndsTheBox) {
  MakeDir(L"sub");
  MakeFile(L"a.txt");
  WriteFileBytes(dir_->File(L"sub\\inner.txt"), "1");
  OpenMenu* m = Current(L"sub");
  ASSERT_NE(nullptr, m);
  // The hover over the folder has its cascade due; the box stops it.
  SetTimer(m->Window, 10, 50, SubMenuCascadeTimerProc);
  ASSERT_EQ(1, BeginSmRename(m));
  Pump(300);
  EXPECT_EQ(1, g_SmTree.Count);
  EXPECT_TRUE(IsSmRenameOpen());
  // A level opened anyway (a drag's hover) takes the box away unrenamed.
  HWND box = SmRenameBox();
  // Forcing a cascade open removes the box without committing it.
  ASSERT_EQ(1, OpenCascadeMenu(m, m->Hover, 1));
  Pump(50);
  EXPECT_EQ(2, g_SmTree.Count);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_FALSE(SmRenameCommitted());
  EXPECT_TRUE(Exists(dir_->File(L"sub")));
}

}  // namespace
