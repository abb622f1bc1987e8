// Drag and drop on the sub-menus of the real launcher: files dropped from
// this program through OLE on a folder level's entry and on the level
// itself, a child-menu button moved inside its menu with the real mouse,
// saved at exit and in its new place at the next start, and a button of
// the window rearranged into a child menu its drag opened.
#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "e2e/ole_drop.h"
#include "e2e/submenu_windows.h"
#include "support/test_support.h"

namespace e2e {
namespace {

// Each test starts from the settings file that SetUp writes. Page button "Child" at cell (0,0)
// owns child menu 0, which holds the marker buttons one, two and three in rows 0 to 2. The folder
// button "Files" at cell (0,1) lists root_. The file is then read back after Quit to see what the
// launcher wrote.
class SubMenuDragE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // DropFilesAt and HeldDrag take OLE drag and drop from this process, so OLE is started here
    // and TearDown ends it.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    // root_ holds one subfolder, inbox, and one file, readme.txt, so the level of "Files" opens
    // with exactly two rows, which the first test checks.
    root_ = files_.File(L"menu");
    CreateDirectoryW(root_.c_str(), nullptr);
    CreateDirectoryW((root_ + L"\\inbox").c_str(), nullptr);
    WriteFileBytes(root_ + L"\\readme.txt", "r");
    folder_.SeedSettings(1, L"", {Button(0x10, L"Child", L"", L"", 0, L"SubMenuIdx=0\r\n"),
                                  Button(0x80003, L"Files", root_, L"/sd", 1)});
    // The settings are UTF-16 behind a 2-byte byte-order mark: skipping 2 bytes and halving the
    // rest gives the characters, e.g. 402 bytes become 200 wchar_t.
    std::string bytes = ReadFileBytes(folder_.Settings());
    std::wstring text((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
    size_t at = text.find(L"[SubMenus]");
    ASSERT_NE(std::wstring::npos, at);
    // Everything from [SubMenus] on is replaced, so the seeded file must end with that section.
    // Page=00000000 and Button=0 tie child menu 0 to the first page button, "Child".
    text = text.substr(0, at) + L"[SubMenus]\r\nCount=1\r\n\r\n[SubMenu000]\r\nPage=00000000\r\nButton=0\r\nCount=3\r\n\r\n[Btn000]\r\n" +
           folder_.MarkerButton(L"one", 0, 0) + L"\r\n[Btn001]\r\n" + folder_.MarkerButton(L"two", 1, 0) +
           L"\r\n[Btn002]\r\n" + folder_.MarkerButton(L"three", 2, 0);
    ASSERT_TRUE(WriteUtf16File(folder_.Settings(), text));
  }
  void TearDown() override { OleUninitialize(); }

  // The screen point in the middle of row r of a single-column level.
  static POINT Row(HWND menu, int r, int item) {
    // The 3 added to the window top is the level's frame. For example, with item 20 and a top of
    // 100, row 2 is at y = 100 + 3 + 40 + 10 = 153.
    RECT w = WindowRect(menu);
    return POINT{(w.left + w.right) / 2, w.top + 3 + r * item + item / 2};
  }
  // A left press at from and the real pointer moved to to in steps; the
  // button stays down.
  static bool PressAndMove(POINT from, POINT to) {
    // The button goes down at from and stays down, and the 200 ms let the launcher take the press
    // before any motion.
    if (!MovePointer(from.x, from.y) || !RunXdotool(L"mousedown 1")) return false;
    Sleep(200);
    // The pointer arrives in four quarter steps, e.g. x from 100 to 180 passes 120, 140, 160 and
    // 180, so the launcher sees a drag move rather than a single jump.
    for (int i = 1; i <= 4; ++i) {
      if (!MovePointer(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4)) return false;
      Sleep(150);
    }
    // The button is still down, so every caller ends the drag itself with "mouseup 1".
    return true;
  }
  // The pointer pressed at from, moved over the button at over and held
  // there past the drag delay; true when a menu opened.
  static bool HoldDragOver(const Launcher& l, POINT from, POINT over) {
    if (!PressAndMove(from, over)) return false;
    // Alternate one-pixel moves (+0, +1, +0, +1) keep the drag reporting motion over the same
    // button for about 800 ms.
    for (int i = 0; i < 4; ++i) {
      Sleep(200);
      MovePointer(over.x + (i % 2), over.y);
    }
    // The result is true only when exactly one level is open within 4 s.
    return WaitMenus(l, 1, 4000).size() == 1;
  }
  // Names of the buttons of child menu 0 in the saved settings, in order.
  std::vector<std::wstring> SavedChildButtons() const {
    std::string bytes = ReadFileBytes(folder_.Settings());
    std::wstring text = bytes.size() > 2 ? std::wstring((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2) : L"";
    std::vector<std::wstring> names;
    // With no [SubMenu000] the list is empty. With no [SubMenu001], end is npos, so the scan runs
    // to the end of the file.
    size_t at = text.find(L"[SubMenu000]");
    if (at == std::wstring::npos) return names;
    size_t end = text.find(L"[SubMenu001]", at);
    // Search from k + 1 so that the same Name= is not found again. Only names before [SubMenu001]
    // count, so buttons of a nested menu stay out.
    for (size_t k = text.find(L"Name=", at); k != std::wstring::npos && k < end; k = text.find(L"Name=", k + 1))
      names.push_back(text.substr(k + 5, text.find(L"\r\n", k) - k - 5));
    return names;
  }
  ProgramFolder folder_{true};
  TempDir files_;
  // This is the folder listed by "Files", filled in SetUp.
  std::wstring root_;
};

TEST_F(SubMenuDragE2e, FilesDroppedOnAFolderLevelAreCopiedAndTheLevelShowsThem) {
  HostFolder sources;  // on Z:, another drive: the drop copies
  WriteFileBytes(sources.File(L"letter.txt"), "dear");
  WriteFileBytes(sources.File(L"extra.txt"), "more");
  Launcher l;
  HWND w = StartAndShow(l, folder_);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
  // Index 1 executes "Files"; WaitMenus gives the open levels.
  PostMessageW(w, WMA_EXECUTE, 1, 0);  // "Files"
  std::vector<HWND> m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  // A level's client height is 6 pixels of frame plus its rows, so with two rows the row height is
  // (height - 6) / 2.
  int item = (ClientHeight(m[0]) - 6) / 2;
  ASSERT_EQ(2, RowsOf(m[0], item));

  // Row 0 is the folder "inbox".
  DropResult r = DropFilesAt(Row(m[0], 0, item), sources.Path, {L"letter.txt"});
  EXPECT_EQ(DRAGDROP_S_DROP, r.Hr);
  // The source lies on another drive, so the effect is a copy.
  EXPECT_EQ((DWORD)DROPEFFECT_COPY, r.LastEffect);
  ASSERT_TRUE(WaitExists(root_ + L"\\inbox\\letter.txt"));
  EXPECT_EQ("dear", ReadFileBytes(root_ + L"\\inbox\\letter.txt"));
  EXPECT_TRUE(Exists(sources.File(L"letter.txt"))) << "copied, not moved";

  // Over the file row the level's own folder takes it, and the level is
  // built again with one row more.
  r = DropFilesAt(Row(m[0], 1, item), sources.Path, {L"extra.txt"});
  EXPECT_EQ(DRAGDROP_S_DROP, r.Hr);
  ASSERT_TRUE(WaitExists(root_ + L"\\extra.txt"));
  DWORD start = GetTickCount();
  while (RowsOf(m[0], item) != 3 && GetTickCount() - start < 8000) Sleep(100);
  EXPECT_EQ(3, RowsOf(m[0], item)) << "the open level shows the new file";
  Keep({m[0]}, L"submenu-drop-folder.png");
  // An empty message log means no message box came up during the test.
  EXPECT_EQ("", ReadFileBytes(folder_.MessageLog()));
  EXPECT_EQ(0, l.Quit());
}

TEST_F(SubMenuDragE2e, AButtonMovedInsideItsChildMenuIsSavedAndStaysThereAtTheNextStart) {
  {
    Launcher l;
    HWND w = StartAndShow(l, folder_);
    ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
    PostMessageW(w, WMA_EXECUTE, 0, 0);  // "Child"
    std::vector<HWND> m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    // There are three rows: one, two and three.
    int item = (ClientHeight(m[0]) - 6) / 3;
    ASSERT_EQ(3, RowsOf(m[0], item));
    // "one" let go over "three": it goes before it. The screen is taken
    // with the button still held, the mark above "three".
    ASSERT_TRUE(PressAndMove(Row(m[0], 0, item), Row(m[0], 2, item)));
    Keep({m[0], w}, L"submenu-drag-mark.png");
    // Letting go drops "one" before "three".
    ASSERT_TRUE(RunXdotool(L"mouseup 1"));
    ASSERT_TRUE(l.Answers());
    Sleep(500);
    m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size()) << "the menu stays open";
    Keep({m[0]}, L"submenu-drag-dropped.png");
    // The buttons are marker buttons, so an empty list means none of them was started.
    EXPECT_EQ("", MarkNames(folder_)) << "a drag launches nothing";
    EXPECT_EQ(0, l.Quit());
  }
  // This is checked after Quit, since the move is written at exit.
  EXPECT_EQ((std::vector<std::wstring>{L"two", L"one", L"three"}), SavedChildButtons());

  Launcher again;
  HWND w = StartAndShow(again, folder_);
  ASSERT_NE(nullptr, w);
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  std::vector<HWND> m = WaitMenus(again, 1);
  ASSERT_EQ(1u, m.size());
  int item = (ClientHeight(m[0]) - 6) / 3;
  Keep({m[0]}, L"submenu-drag-moved.png");
  // Row 0 now holds "two", so clicking it must start only that marker.
  Click(m[0], 0, item);
  WaitForMarks(folder_, 1);
  EXPECT_EQ("two", MarkNames(folder_)) << "the first row is the button moved down";
  EXPECT_EQ(0, again.Quit());
}

TEST_F(SubMenuDragE2e, FilesHeldOverAChildMenuButtonOpenItAndRunTheEntryTheyAreDroppedOn) {
  HostFolder sources;
  WriteFileBytes(sources.File(L"note.txt"), "n");
  Launcher l;
  HWND w = StartAndShow(l, folder_);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
  // The drag begins with the pointer already on "Child", so it is over the button from its first
  // move.
  POINT child = CellCenter(w, 0, 0);
  ASSERT_TRUE(MovePointer(child.x, child.y));
  HeldDrag drag;
  drag.Folder = sources.Path;
  drag.Names = {L"note.txt"};
  // The thread holds the file drag while this thread moves the pointer, and it drops only when
  // drag.Drop is set.
  HANDLE thread = CreateThread(nullptr, 0, HeldDrag::Run, &drag, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  // Nudged within the button so that the drag is seen over it.
  for (int i = 0; i < 3; ++i) {
    Sleep(150);
    MovePointer(child.x + i, child.y);
  }
  std::vector<HWND> m = WaitMenus(l, 1, 6000);
  bool opened = m.size() == 1;
  if (opened) {
    int item = (ClientHeight(m[0]) - 6) / 3;
    // Row 1 is "two", the entry the file is dropped on.
    POINT two = Row(m[0], 1, item);
    MovePointer(two.x, two.y);
    Sleep(300);
    MovePointer(two.x + 2, two.y);
    Sleep(400);
    Keep({w, m[0]}, L"submenu-drag-hover.png");
  }
  // The drop is released before the assert on opened, so a failed open still ends the drag and the
  // thread.
  SetEvent(drag.Drop);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(drag.Done, 10000));
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  ASSERT_TRUE(opened) << "the child menu opens under the held drag";
  WaitForMarks(folder_, 1);
  EXPECT_EQ("two", MarkNames(folder_)) << "the entry under the drop runs with the file";
  EXPECT_EQ(0, l.Quit());
}

TEST_F(SubMenuDragE2e, FilesHeldOverATabOpenItsPage) {
  ProgramFolder folder(false);
  folder.SeedSettings(2, L"", {folder.MarkerButton(L"first", 0, 0)});
  HostFolder sources;
  WriteFileBytes(sources.File(L"page.txt"), "p");
  Launcher l;
  HWND w = StartShown(l, folder, L"/n /l");
  ASSERT_NE(nullptr, w);
  // The second tab lies right of the first, both as wide as their names.
  RECT r = WindowRect(w);
  POINT tab = {r.left + 92, r.top + 33};
  // The drag starts 60 pixels left of and below the tab and only then comes onto it.
  ASSERT_TRUE(MovePointer(tab.x - 60, tab.y + 60));
  HeldDrag drag;
  drag.Folder = sources.Path;
  drag.Names = {L"page.txt"};
  HANDLE thread = CreateThread(nullptr, 0, HeldDrag::Run, &drag, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  Sleep(300);
  // Six alternating one-pixel moves, about 900 ms in all, hold the drag over the second tab.
  for (int i = 0; i < 6; ++i) {
    MovePointer(tab.x + (i % 2), tab.y);
    Sleep(150);
  }
  Keep({w}, L"tab-drag-hover.png");
  SetEvent(drag.Drop);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(drag.Done, 10000));
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  EXPECT_EQ(0, l.Quit());
  // The page change is written at exit, so it is read after Quit; "1" is the second page.
  EXPECT_EQ(L"1", folder.GeneralValue(L"LastPage")) << "the page under the drag became the current one";
}

TEST_F(SubMenuDragE2e, WithCtrlAtTheDropTheButtonIsCopiedAndTheMenuKeepsIt) {
  Launcher l;
  HWND w = StartAndShow(l, folder_);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  std::vector<HWND> m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  int item = (ClientHeight(m[0]) - 6) / 3;
  ASSERT_TRUE(PressAndMove(Row(m[0], 0, item), Row(m[0], 2, item)));
  // Ctrl goes down while the button is still held and stays down until after the release, so the
  // drop sees it.
  ASSERT_TRUE(RunXdotool(L"keydown ctrl"));
  Sleep(200);
  ASSERT_TRUE(RunXdotool(L"mouseup 1"));
  Sleep(200);
  ASSERT_TRUE(RunXdotool(L"keyup ctrl"));
  ASSERT_TRUE(l.Answers());
  m = WaitMenus(l, 1);
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(4, RowsOf(m[0], item)) << "the open menu shows the copy";
  Keep({m[0]}, L"submenu-drag-copied.png");
  EXPECT_EQ(0, l.Quit());
  // The copy stands before "three", where it was let go, and the original "one" keeps row 0.
  EXPECT_EQ((std::vector<std::wstring>{L"one", L"two", L"one", L"three"}), SavedChildButtons());
}

// Child menu 0 gets a fourth button, "Nested", that owns child menu 1 with
// one button, "inner".
void AddNestedMenu(const ProgramFolder& folder) {
  std::string bytes = ReadFileBytes(folder.Settings());
  std::wstring text((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
  // Only the menu count changes, to 2, since a second child menu is appended.
  size_t at = text.find(L"[SubMenus]\r\nCount=1");
  ASSERT_NE(std::wstring::npos, at);
  text.replace(at, 20, L"[SubMenus]\r\nCount=2");
  size_t count = text.find(L"Button=0\r\nCount=3");
  ASSERT_NE(std::wstring::npos, count);
  text.replace(count, 18, L"Button=0\r\nCount=4");
  // The end of the section for "three" is its ViewMode2Pos line, and the new Btn003 and SubMenu001
  // go directly after it.
  size_t end = text.find(L"ViewMode2Pos=2,0\r\n", text.find(L"Name=three"));
  ASSERT_NE(std::wstring::npos, end);
  end += 18;
  text.insert(end, L"\r\n[Btn003]\r\n" + Button(0x10, L"Nested", L"", L"", 0, L"SubMenuIdx=1\r\n") +
                       L"\r\n[SubMenu001]\r\nPage=00008000\r\nButton=3\r\nCount=1\r\n\r\n[Btn000]\r\n" +
                       folder.MarkerButton(L"inner", 0, 0));
  ASSERT_TRUE(WriteUtf16File(folder.Settings(), text));
}

TEST_F(SubMenuDragE2e, HeldOverAChildMenuButtonTheDragOpensItAndTheButtonMovesIntoThatMenu) {
  AddNestedMenu(folder_);
  {
    Launcher l;
    HWND w = StartAndShow(l, folder_);
    ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
    PostMessageW(w, WMA_EXECUTE, 0, 0);
    std::vector<HWND> m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    // Child menu 0 now has four rows, "Nested" being the last.
    int item = (ClientHeight(m[0]) - 6) / 4;
    ASSERT_EQ(4, RowsOf(m[0], item));
    // "one" is dragged onto row 3, "Nested", and the button stays down.
    ASSERT_TRUE(PressAndMove(Row(m[0], 0, item), Row(m[0], 3, item)));
    // Held over "Nested" for longer than the menu delay: its level opens.
    std::vector<HWND> two = WaitMenus(l, 2, 4000);
    bool opened = two.size() == 2;
    if (opened) {
      // The nested level uses the same row height as its parent.
      POINT inner = Row(two[1], 0, item);
      MovePointer(inner.x - 5, inner.y);
      Sleep(200);
      MovePointer(inner.x, inner.y);
      Sleep(300);
      Keep({m[0], two[1]}, L"submenu-drag-nested.png");
    }
    // The button is released before the assert, so a failure leaves no button held.
    ASSERT_TRUE(RunXdotool(L"mouseup 1"));
    ASSERT_TRUE(opened) << "the held drag opens the child menu under it";
    ASSERT_TRUE(l.Answers());
    Sleep(500);
    EXPECT_EQ("", MarkNames(folder_));
    EXPECT_EQ(0, l.Quit());
  }
  std::string bytes = ReadFileBytes(folder_.Settings());
  std::wstring text((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
  size_t second = text.find(L"[SubMenu001]");
  ASSERT_NE(std::wstring::npos, second);
  size_t one = text.find(L"Name=one"), inner = text.find(L"Name=inner");
  // "one" must now lie inside SubMenu001 and before "inner", the entry it was let go over.
  EXPECT_GT(one, second) << "moved into the nested menu";
  EXPECT_LT(one, inner) << "before the entry it was let go over";
  EXPECT_EQ((std::vector<std::wstring>{L"two", L"three", L"Nested"}), SavedChildButtons()) << "gone from the first menu";
}

// Page 1 gets a third button, "dragme", at row 1, column 3; a drag held
// over a button opens its menu after 600 ms.
void AddPageButton(const ProgramFolder& folder) {
  std::string bytes = ReadFileBytes(folder.Settings());
  std::wstring text((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
  // The delay line goes right after the PressHoldB line, whose 17 characters include its CRLF.
  size_t at = text.find(L"PressHoldB=1000\r\n");
  ASSERT_NE(std::wstring::npos, at);
  text.insert(at + 17, L"DragMenuDelay=600\r\n");
  // The Count directly before [ScrollStat] is the button count of the page section; it becomes 3.
  size_t count = text.find(L"Count=2\r\n\r\n[ScrollStat]");
  ASSERT_NE(std::wstring::npos, count);
  text.replace(count, 7, L"Count=3");
  size_t menus = text.find(L"\r\n[SubMenus]");
  ASSERT_NE(std::wstring::npos, menus);
  // Inserted just before [SubMenus], the button becomes the last section of the page, as Btn002.
  text.insert(menus, L"\r\n[Btn002]\r\n" + folder.MarkerButton(L"dragme", 1, 3));
  ASSERT_TRUE(WriteUtf16File(folder.Settings(), text));
}

TEST_F(SubMenuDragE2e, AButtonRearrangedInTheWindowOpensAChildMenuAndGoesIntoIt) {
  AddPageButton(folder_);
  {
    Launcher l;
    HWND w = StartAndShow(l, folder_);
    ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
    // Held over "Child" for longer than the drag delay: its menu opens.
    bool opened = HoldDragOver(l, CellCenter(w, 1, 3), CellCenter(w, 0, 0));
    std::vector<HWND> m = Menus(l);
    opened = opened && m.size() == 1;
    // The row height is only known when a level opened; otherwise it stays 0.
    int item = opened ? (ClientHeight(m[0]) - 6) / 3 : 0;
    if (opened) {
      POINT two = Row(m[0], 1, item);
      MovePointer(two.x - 4, two.y);
      Sleep(200);
      MovePointer(two.x, two.y);
      Sleep(300);
      Keep({w, m[0]}, L"launcher-drag-into-menu.png");
    }
    ASSERT_TRUE(RunXdotool(L"mouseup 1"));
    ASSERT_TRUE(opened) << "the held drag opens the child menu";
    ASSERT_TRUE(l.Answers());
    Sleep(500);
    m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size()) << "the menu stays open";
    // Dropped over "two", dragme adds a fourth row.
    EXPECT_EQ(4, RowsOf(m[0], item)) << "the open menu shows the button";
    Keep({w, m[0]}, L"launcher-drag-into-menu-dropped.png");
    EXPECT_EQ("", MarkNames(folder_)) << "a drag launches nothing";
    EXPECT_EQ(0, l.Quit());
  }
  // dragme stands between "one" and "two", before the entry it was let go over.
  EXPECT_EQ((std::vector<std::wstring>{L"one", L"dragme", L"two", L"three"}), SavedChildButtons());
  std::string bytes = ReadFileBytes(folder_.Settings());
  std::wstring text((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
  EXPECT_GT(text.find(L"Name=dragme"), text.find(L"[SubMenu000]")) << "gone from the page";

  Launcher again;
  HWND w = StartAndShow(again, folder_);
  ASSERT_NE(nullptr, w);
  PostMessageW(w, WMA_EXECUTE, 0, 0);  // "Child"
  std::vector<HWND> m = WaitMenus(again, 1);
  ASSERT_EQ(1u, m.size());
  int item = (ClientHeight(m[0]) - 6) / 4;
  Click(m[0], 1, item);
  WaitForMarks(folder_, 1);
  EXPECT_EQ("dragme", MarkNames(folder_)) << "the second row is the button dragged in";
  EXPECT_EQ(0, again.Quit());
}

TEST_F(SubMenuDragE2e, AButtonHeldOverAFolderButtonOpensItsMenuAndStillMovesOnTheGrid) {
  AddPageButton(folder_);
  {
    Launcher l;
    HWND w = StartAndShow(l, folder_);
    ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
    // Cell (0,1) is the folder button "Files"; holding over it opens its level, yet the drag goes
    // on.
    bool opened = HoldDragOver(l, CellCenter(w, 1, 3), CellCenter(w, 0, 1));
    // Away to an empty cell of the grid: the mark stands before it.
    POINT cell = CellCenter(w, 2, 5);
    // The two moves end on the empty cell (2,5), so the drop is on the grid.
    MovePointer(cell.x - 5, cell.y);
    Sleep(200);
    MovePointer(cell.x, cell.y);
    Sleep(300);
    Keep({w}, L"launcher-drag-mark.png");
    ASSERT_TRUE(RunXdotool(L"mouseup 1"));
    ASSERT_TRUE(opened) << "the held drag opens the folder's menu";
    ASSERT_TRUE(l.Answers());
    Sleep(500);
    EXPECT_TRUE(Menus(l).empty()) << "let go on the grid, no menu stays";
    EXPECT_EQ("", MarkNames(folder_)) << "a drag launches nothing";
    EXPECT_EQ(0, l.Quit());
  }
  std::string bytes = ReadFileBytes(folder_.Settings());
  std::wstring text((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
  size_t at = text.find(L"Name=dragme");
  ASSERT_NE(std::wstring::npos, at);
  EXPECT_LT(at, text.find(L"[SubMenu000]")) << "still on the page";
  size_t pos = text.find(L"ViewMode1Pos=", at);
  ASSERT_NE(std::wstring::npos, pos);
  // The 16 characters are "ViewMode1Pos=" (13) plus "2,5".
  EXPECT_EQ(L"ViewMode1Pos=2,5", text.substr(pos, 16));
}

TEST_F(SubMenuDragE2e, AButtonDraggedFromAChildMenuOntoAPageCellMovesThere) {
  {
    Launcher l;
    HWND w = StartAndShow(l, folder_);
    ASSERT_NE(nullptr, w) << ReadFileBytes(folder_.MessageLog());
    PostMessageW(w, WMA_EXECUTE, 0, 0);  // "Child"
    std::vector<HWND> m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    int item = (ClientHeight(m[0]) - 6) / 3;
    // The drag takes "one" from row 0 of the level straight to the page cell (1,4).
    ASSERT_TRUE(PressAndMove(Row(m[0], 0, item), CellCenter(w, 1, 4)));
    Keep({w, m[0]}, L"submenu-drag-page.png");
    ASSERT_TRUE(RunXdotool(L"mouseup 1"));
    ASSERT_TRUE(l.Answers());
    Sleep(500);
    EXPECT_EQ("", MarkNames(folder_)) << "a drag launches nothing";
    EXPECT_EQ(0, l.Quit());
  }
  // After the drop only "two" and "three" remain in the child menu.
  EXPECT_EQ((std::vector<std::wstring>{L"two", L"three"}), SavedChildButtons());

  Launcher again;
  HWND w = StartAndShow(again, folder_);
  ASSERT_NE(nullptr, w);
  POINT cell = CellCenter(w, 1, 4);
  ASSERT_TRUE(MovePointer(cell.x, cell.y));
  // A left click on cell (1,4) must start "one", the button moved there.
  InjectClick(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
  WaitForMarks(folder_, 1);
  EXPECT_EQ("one", MarkNames(folder_)) << "the cell holds the button moved out of the menu";
  EXPECT_EQ(0, again.Quit());
}

}  // namespace
}  // namespace e2e
