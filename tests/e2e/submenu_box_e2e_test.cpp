// A level's own message box in the real launcher: the delete confirmation
// of a button in a cascaded child menu, answered as a user answers it (Esc,
// the Enter key, a click on OK); the menus stay in front, the level shows
// again without the button when it went, and the next start shows the same.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "e2e/screen_capture.h"
#include "e2e/submenu_windows.h"
#include "hooklib/vnhook.h"
#include "support/test_support.h"

namespace e2e {
namespace {

struct BoxFind {
  DWORD Pid;
  HWND Found;
};

BOOL CALLBACK NoteBox(HWND w, LPARAM lp) {
  BoxFind* f = (BoxFind*)lp;
  wchar_t cls[16];
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == f->Pid && IsWindowVisible(w) && GetClassNameW(w, cls, 16) && !lstrcmpW(cls, L"#32770")) {
    f->Found = w;
    return FALSE;
  }
  return TRUE;
}

// The message box the launcher shows, waiting for it (null: none came).
HWND WaitMessageBox(const Launcher& l, DWORD timeoutMs = 5000) {
  for (DWORD start = GetTickCount();; Sleep(50)) {
    BoxFind f = {l.Info.dwProcessId, nullptr};
    EnumWindows(NoteBox, (LPARAM)&f);
    if (f.Found || GetTickCount() - start > timeoutMs) return f.Found;
  }
}

std::wstring TextOf(HWND w) {
  wchar_t text[256] = L"";
  SendMessageW(w, WM_GETTEXT, 256, (LPARAM)text);
  return text;
}

// The text of the box's message (its static control that is no icon).
std::wstring BoxMessage(HWND box) {
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[16];
    if (GetClassNameW(c, cls, 16) && !lstrcmpiW(cls, L"Static") && !TextOf(c).empty()) return TextOf(c);
  }
  return L"";
}

// Started and shown as StartAndShow does, its message boxes left on the
// screen for the test to answer.
HWND StartShowingBoxes(Launcher& l, const ProgramFolder& folder) {
  folder.Boxes->SetAnswering(false);
  return StartAndShow(l, folder);
}

// Seeded: the page button "Child" opens child menu 0 (First, Second,
// Inner), whose "Inner" opens child menu 1 (X, Y, Z).
void SeedNestedChildMenus(const ProgramFolder& folder) {
  folder.SeedSettings(1, L"", {Button(0x10, L"Child", L"", L"", 0, L"SubMenuIdx=0\r\n")});
  std::string bytes = ReadFileBytes(folder.Settings());
  std::wstring text((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
  text = text.substr(0, text.find(L"[SubMenus]")) +
         L"[SubMenus]\r\nCount=2\r\n\r\n[SubMenu000]\r\nPage=00000000\r\nButton=0\r\nCount=3\r\n\r\n[Btn000]\r\n" +
         Button(1, L"First", L"C:\\windows\\notepad.exe", L"", 0) + L"\r\n[Btn001]\r\n" +
         Button(1, L"Second", L"C:\\windows\\notepad.exe", L"", 1) + L"\r\n[Btn002]\r\n" +
         Button(0x10, L"Inner", L"", L"", 2, L"SubMenuIdx=1\r\n") +
         L"\r\n[SubMenu001]\r\nPage=00008000\r\nButton=2\r\nCount=3\r\n\r\n[Btn000]\r\n" +
         Button(1, L"X", L"C:\\windows\\notepad.exe", L"", 0) + L"\r\n[Btn001]\r\n" +
         Button(1, L"Y", L"C:\\windows\\notepad.exe", L"", 1) + L"\r\n[Btn002]\r\n" +
         Button(1, L"Z", L"C:\\windows\\notepad.exe", L"", 2);
  EXPECT_TRUE(WriteUtf16File(folder.Settings(), text));
}

// Opens "Child" and cascades into "Inner" from the keyboard: the two
// levels, the child level last.
std::vector<HWND> OpenInner(const Launcher& l, HWND w) {
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  std::vector<HWND> m = WaitMenus(l, 1);
  if (m.size() != 1) return m;
  for (DWORD start = GetTickCount(); GetForegroundWindow() != m[0] && GetTickCount() - start < 3000;) Sleep(50);
  InjectKeys({VK_HOME});
  InjectKeys({VK_DOWN});
  InjectKeys({VK_DOWN});
  InjectKeys({VK_RIGHT});
  return WaitMenus(l, 2);
}

// The levels that stay for a while after a box went: what the focus check
// and a retried close leave of the tree.
std::vector<HWND> MenusAfterSettling(const Launcher& l, size_t count) {
  Sleep(1500);
  return WaitMenus(l, count, 3000);
}

// Each level shows on the screen where it stands (none under the
// launcher's window): the classic frame, and the face of every row beside
// its right end; one of them has the keyboard.
void ExpectInFront(const std::vector<HWND>& levels, int itemHeight) {
  Sleep(300);
  for (HWND level : levels) {
    std::unique_ptr<Canvas> shown = CaptureScreen(WindowRect(level));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), shown->At(0, 0) & 0xFFFFFF);
    for (int y = 3 + itemHeight / 2; y < shown->Height - 3; y += itemHeight) {
      COLORREF face = shown->At(shown->Width - 5, y) & 0xFFFFFF;
      EXPECT_TRUE(face == GetSysColor(COLOR_MENU) || face == GetSysColor(COLOR_HIGHLIGHT)) << std::hex << face;
    }
  }
  EXPECT_NE(levels.end(), std::find(levels.begin(), levels.end(), GetForegroundWindow()));
}

// The ways a user answers the box: a key on it, or a click on its OK button.
bool AnswerBox(HWND box, WORD key) {
  if (key) return AnswerBoxWithKey(box, key);
  HWND ok = GetDlgItem(box, IDOK);
  if (!ok) return false;
  RECT r = WindowRect(ok);
  POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  if (!MovePointer(at.x, at.y)) return false;
  InjectClick(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, &at);
  for (DWORD start = GetTickCount(); IsWindow(box) && GetTickCount() - start < 5000;) Sleep(50);
  return !IsWindow(box);
}

TEST(SubMenuBoxE2e, TheLevelStaysInFrontWhateverTheDeleteConfirmationsAnswer) {
  ProgramFolder folder(true);
  SeedNestedChildMenus(folder);
  const struct {
    const char* What;
    int Row;        // the entry current when Delete is pressed
    bool All;       // every entry selected first (Ctrl+A)
    WORD Key;       // the key that answers the box; 0: a click on OK
    const wchar_t* Question;
    std::vector<std::wstring> After;
    const wchar_t* Shot;
  } cases[] = {
      // Nothing deleted: the launcher's window must not keep the front,
      // where the focus check would close the menus.
      {"Esc on one entry", 1, false, VK_ESCAPE, L"Are you sure you want to delete \"Y\"?", {L"X", L"Y", L"Z"},
       L"submenu-after-delete-cancel.png"},
      {"Esc on three selected", 0, true, VK_ESCAPE, L"Delete 3 selected items.\nAre you sure you want to continue?",
       {L"X", L"Y", L"Z"}, L"submenu-after-delete-selected-cancel.png"},
      {"Enter on one entry", 1, false, VK_RETURN, L"Are you sure you want to delete \"Y\"?", {L"X", L"Z"},
       L"submenu-after-delete-box.png"},
      {"a click on OK", 0, false, 0, L"Are you sure you want to delete \"X\"?", {L"Z"},
       L"submenu-after-delete-click.png"},
  };
  int item = 0;
  {
    Launcher l;
    HWND w = StartShowingBoxes(l, folder);
    ASSERT_NE(nullptr, w);
    ReleaseHeldInput();
    std::vector<HWND> m = OpenInner(l, w);
    ASSERT_EQ(2u, m.size());
    item = (ClientHeight(m[0]) - 6) / 3;
    ASSERT_EQ(3 * item + 6, ClientHeight(m[1]));
    HWND child = m[1];
    for (DWORD start = GetTickCount(); GetForegroundWindow() != m[0] && GetTickCount() - start < 3000;) Sleep(50);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.What);
      // The keys go to the level in front, which hands them to the child.
      InjectKeys({VK_HOME});
      for (int i = 0; i < c.Row; ++i) InjectKeys({VK_DOWN});
      if (c.All) InjectKeys({VK_CONTROL, 'A'});
      InjectKeys({VK_DELETE});
      HWND box = WaitMessageBox(l);
      ASSERT_NE(nullptr, box);
      EXPECT_EQ(c.Question, BoxMessage(box));
      if (c.Key == VK_RETURN) Keep({m[0], m[1], box}, L"submenu-delete-box.png");
      Sleep(1000);  // the focus check runs meanwhile
      ASSERT_TRUE(AnswerBox(box, c.Key));
      m = MenusAfterSettling(l, 2);
      ASSERT_EQ(2u, m.size()) << "the menus closed after the box";
      EXPECT_EQ(child, m[1]);
      int rows = (int)c.After.size();
      EXPECT_EQ(rows * item + 6, ClientHeight(m[1]));
      ExpectInFront(m, item);
      Keep({w, m[0], m[1]}, c.Shot);
      if (c.All) InjectKeys({VK_CONTROL, 'D'});
      EXPECT_EQ(c.After, EntryNames(m[1], rows));
    }
    PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
    ASSERT_EQ(0u, WaitMenus(l, 0).size());
    EXPECT_EQ(0, l.Quit());
  }
  // The next start reads what was written: Inner holds Z alone.
  Launcher again;
  HWND w = StartShowingBoxes(again, folder);
  ASSERT_NE(nullptr, w);
  ReleaseHeldInput();
  std::vector<HWND> m = OpenInner(again, w);
  ASSERT_EQ(2u, m.size());
  EXPECT_EQ(item + 6, ClientHeight(m[1]));
  Keep({w, m[0], m[1]}, L"submenu-after-delete-next-start.png");
  EXPECT_EQ(std::vector<std::wstring>{L"Z"}, EntryNames(m[1], 1));
  EXPECT_EQ(0, again.Quit());
}

}  // namespace
}  // namespace e2e
