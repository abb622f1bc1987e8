// The item store in the real Vantrel.exe: damaged positions under the grid
// line commands, the plug-in list through a write, buttons dragged by a
// real pointer being saved, and a button deleted from a file whose
// child-menu ownership is damaged.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "e2e/submenu_windows.h"
#include "hooklib/vnhook.h"
#include "support/test_support.h"

namespace {

using namespace e2e;

// Runs one xdotool command line on the X display and waits until it has
// done all of it.
bool Xdo(const std::wstring& commands) { return RunHostCommand(L"xdotool " + commands); }

std::wstring MoveTo(POINT p) { return L"mousemove " + std::to_wstring(p.x) + L" " + std::to_wstring(p.y) + L" sleep 0.15 "; }

// Vantrel.ini as text (UTF-16 without its byte-order mark).
std::wstring SettingsText(const ProgramFolder& folder) {
  std::string bytes = ReadFileBytes(folder.Settings());
  if (bytes.size() < 2) return L"";
  return std::wstring((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
}

// The lines of one section, from its header to the next one.
std::wstring Section(const std::wstring& text, const std::wstring& name) {
  size_t at = text.find(L"\r\n[" + name + L"]\r\n");
  if (at == std::wstring::npos) return L"";
  at += name.size() + 6;
  size_t end = text.find(L"\r\n[", at);
  return text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
}

// Waits up to timeoutMs for the settings file to satisfy ok.
template <class Pred>
bool SettingsBecome(const ProgramFolder& folder, Pred ok, DWORD timeoutMs = 5000) {
  DWORD start = GetTickCount();
  for (;;) {
    if (ok(SettingsText(folder))) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(50);
  }
}

// The page lists of the file for a failure message.
std::string Shown(const ProgramFolder& folder);

std::wstring Button(const wchar_t* name, const std::wstring& row, const std::wstring& column) {
  return L"Type=00000001\r\nName=" + std::wstring(name) + L"\r\nFile=C:\\windows\\notepad.exe\r\nViewMode1Pos=" + row +
         L"," + column + L"\r\nViewMode2Pos=" + row + L"," + column + L"\r\n";
}

// The page lists of the file: "[Page000] a(1,3) b(1,4) | [Page001] ..." with
// each button's name and its ViewMode1Pos.
std::wstring PageButtons(const std::wstring& text) {
  std::wstring out;
  size_t at = 0;
  for (;;) {
    size_t head = text.find(L"\r\n[", at);
    if (head == std::wstring::npos) break;
    size_t close = text.find(L"]", head);
    std::wstring name = text.substr(head + 3, close - head - 3);
    at = close;
    if (name.rfind(L"Page", 0) == 0 && name != L"Pages") {
      out += (out.empty() ? L"" : L" | ") + name + L":";
    } else if (name.rfind(L"Btn", 0) == 0) {
      std::wstring body = Section(text.substr(head), name);
      auto value = [&](const wchar_t* key) {
        size_t k = body.find(std::wstring(key) + L"=");
        if (k == std::wstring::npos) return std::wstring();
        k += wcslen(key) + 1;
        return body.substr(k, body.find(L"\r\n", k) - k);
      };
      out += L" " + value(L"Name") + L"(" + value(L"ViewMode1Pos") + L")";
    } else if (name == L"SubMenus") {
      break;
    }
  }
  return out;
}

std::string Shown(const ProgramFolder& folder) {
  std::wstring w = PageButtons(SettingsText(folder));
  return std::string(w.begin(), w.end());
}

// Screen point of the middle of a grid cell (row, column) of the default
// classic window: 7 x 3 cells of 58 pixels below a 22-pixel caption and a
// 22-pixel tab strip, inside a 6-pixel frame with the button area's 1-pixel
// margin.
POINT CellPoint(HWND w, int row, int column) {
  RECT r = WindowRect(w);
  return POINT{r.left + 7 + column * 58 + 29, r.top + 44 + row * 58 + 29};
}
// The middle of the tab of page p (tabs of 58 pixels from x = 7).
POINT TabPoint(HWND w, int page) {
  RECT r = WindowRect(w);
  return POINT{r.left + 7 + page * 58 + 29, r.top + 33};
}

const int kMax = 0x7FFFFFFF;

// A file with coordinates at the largest int (hand-edited or damaged) starts,
// and the row and column commands of the context menu neither end the
// program nor run past the largest coordinate.
TEST(StoreE2E, DamagedPositionsSurviveTheGridLineCommands) {
  ProgramFolder folder(false);
  std::wstring max = std::to_wstring(kMax), nearMax = std::to_wstring(kMax - 1);
  folder.SeedSettings(1, L"", {Button(L"farColumn", L"1", max), Button(L"farRow", max, L"3"), Button(L"plain", L"1", L"0"),
                               Button(L"nearFar", L"1", nearMax)});
  Launcher l;
  HWND w = l.StartReady(folder, L"/n /s100:100");
  ASSERT_NE(nullptr, w);
  ASSERT_TRUE(BecomesVisible(w));
  struct Step {
    int Command;
    const wchar_t* After;
  } steps[] = {
      // Insert Empty Row at row 1: the far columns move down, the last row cannot.
      {40037, L"Page000: farColumn(2,2147483647) farRow(2147483647,3) plain(2,0) nearFar(2,2147483646)"},
      // Insert Empty Column at column 3: the far row moves on, the last column cannot.
      {40038, L"Page000: farColumn(2,2147483647) farRow(2147483647,4) plain(2,0) nearFar(2,2147483647)"},
      // Delete Empty Row at row 1 (empty now): everything below comes up.
      {40039, L"Page000: farColumn(1,2147483647) farRow(2147483646,4) plain(1,0) nearFar(1,2147483647)"},
      // Delete Empty Column at column 3 (empty): everything right of it comes back.
      {40040, L"Page000: farColumn(1,2147483646) farRow(2147483646,3) plain(1,0) nearFar(1,2147483646)"},
  };
  for (const Step& s : steps) {
    // The command goes to the cell of the context menu, as when chosen from it.
    ASSERT_TRUE(Xdo(MoveTo(CellPoint(w, 1, 3)) + L"click 3 sleep 0.4 key Escape sleep 0.2"));
    ASSERT_TRUE(l.Answers()) << s.Command;
    PostMessageW(w, WM_COMMAND, s.Command, 0);
    ASSERT_TRUE(l.Answers()) << s.Command;
    ASSERT_TRUE(l.Running()) << s.Command;
    EXPECT_TRUE(SettingsBecome(folder, [&](const std::wstring& t) { return PageButtons(t) == s.After; }))
        << s.Command << ": " << Shown(folder);
  }
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, l.Quit());
}

// A [Plugins] list with a number missing keeps its later names when the
// launcher writes its settings, and again after a start from that file.
TEST(StoreE2E, APluginListWithAGapKeepsItsLaterEntries) {
  ProgramFolder folder(true);
  // Plug-ins that load: the settings keep those alone.
  std::wstring plugins = folder.Dir.File(L"Plugins");
  CreateDirectoryW(plugins.c_str(), nullptr);
  for (const wchar_t* name : {L"\\Clock.dll", L"\\Notes.dll", L"\\Tray.dll"})
    ASSERT_TRUE(CopyFileW(FixturePath(L"plugins\\Sample_good.dll").c_str(), (plugins + name).c_str(), FALSE));
  folder.SeedSettings(3, L"\r\n[Plugins]\r\nCount=4\r\nPlugin000=Clock.dll\r\nPlugin002=Notes.dll\r\nPlugin003=Tray.dll\r\n");
  const std::wstring want = L"Count=3\r\nPlugin000=Clock.dll\r\nPlugin001=Notes.dll\r\nPlugin002=Tray.dll\r\n";
  for (int page : {1, 2}) {
    Launcher l;
    HWND w = l.StartReady(folder, L"/m");
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(BecomesVisible(w));
    // Shown once: a page change is a pending change, written at exit.
    SendMessageW(w, WMA_SHOWLAUNCHER, MAKEWPARAM(0x205, page), 0);
    ASSERT_EQ(0, l.Quit());
    EXPECT_EQ(std::to_wstring(page), folder.GeneralValue(L"LastPage"));
    EXPECT_EQ(want, Section(SettingsText(folder), L"Plugins")) << "start " << page;
  }
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// A button dragged with the real pointer: a Ctrl-drag copies it, a drag
// over another page's tab moves it there; either is in the file at once.
TEST(StoreE2E, DraggedButtonsAreSaved) {
  ProgramFolder folder(false);
  folder.SeedSettings(2, L"PageDelay=100\r\n", {Button(L"a", L"1", L"3"), Button(L"b", L"0", L"0")});
  Launcher l;
  HWND w = l.StartReady(folder, L"/n /s100:100");
  ASSERT_NE(nullptr, w);
  ASSERT_TRUE(BecomesVisible(w));
  POINT from = CellPoint(w, 1, 3), right = CellPoint(w, 1, 5);
  POINT halfway = {from.x + 30, from.y};

  // Ctrl held at the release: a copy at the cell dropped on.
  ASSERT_TRUE(Xdo(MoveTo(from) + L"mousedown 1 sleep 0.1 " + MoveTo(halfway) + MoveTo(right) +
                  L"keydown ctrl sleep 0.2 mouseup 1 sleep 0.1 keyup ctrl"));
  ASSERT_TRUE(l.Answers());
  EXPECT_TRUE(SettingsBecome(folder, [](const std::wstring& t) {
    return PageButtons(t) == L"Page000: a(1,3) b(0,0) a(1,5) | Page001:";
  })) << Shown(folder);

  // Over the second tab the page changes; the drop moves the button there.
  ASSERT_TRUE(Xdo(MoveTo(CellPoint(w, 0, 0)) + L"mousedown 1 sleep 0.1 " +
                  MoveTo(POINT{CellPoint(w, 0, 0).x + 30, CellPoint(w, 0, 0).y}) + MoveTo(TabPoint(w, 1)) +
                  L"sleep 0.5 " + MoveTo(CellPoint(w, 2, 2)) + L"mouseup 1 sleep 0.2"));
  ASSERT_TRUE(l.Answers());
  EXPECT_TRUE(SettingsBecome(folder, [](const std::wstring& t) {
    return PageButtons(t) == L"Page000: a(1,3) a(1,5) | Page001: b(2,2)";
  })) << Shown(folder);
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, l.Quit());
}

// Starts the launcher with its message boxes shown (no message log), as a
// user has them: the test answers them itself.
bool StartWithBoxes(Launcher& l, const ProgramFolder& folder, const wchar_t* args) {
  folder.Boxes->SetAnswering(false);
  return l.Start(folder, args) && l.Ready();
}

// Presses button id of the launcher's message box once it shows; its text,
// or "" when none showed.
std::wstring AnswerBox(const Launcher& l, int id, DWORD timeoutMs = 8000) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    for (HWND box = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); box;
         box = FindWindowExW(nullptr, box, L"#32770", nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(box, &pid);
      if (pid != l.Info.dwProcessId || !IsWindowVisible(box)) continue;
      wchar_t text[512] = L"";
      if (HWND label = GetDlgItem(box, 0xFFFF)) SendMessageW(label, WM_GETTEXT, 512, (LPARAM)text);
      PostMessageW(box, WM_COMMAND, id, 0);
      return text;
    }
    Sleep(50);
  }
  return L"";
}

// The marker's starts that came after the first `from`, joined by blanks.
std::string MarksFrom(const ProgramFolder& folder, size_t from) {
  std::string names;
  std::vector<Mark> marks = folder.Marks();
  for (size_t i = from; i < marks.size(); i++) names += (names.empty() ? "" : " ") + marks[i].Name;
  return names;
}

// Child menu 0 (A1 A2) belongs to MenuA, 1 (B1) to MenuB, 2 (Stray C1) to
// MenuC; Stray, a child-menu button too, names child menu 0 as well (a
// damaged or hand-edited file). Three hot keys start A2, B1 and C1.
void SeedDamagedOwnership(const ProgramFolder& folder) {
  folder.SeedSettings(1,
                      L"\r\n[HotKey]\r\nCount=3\r\n\r\n[HotKey000]\r\nCode=0000\r\nPage=0\r\nButton=0\r\n"
                      L"\r\n[HotKey001]\r\nCode=0641\r\nPage=32768\r\nButton=1\r\n"
                      L"\r\n[HotKey002]\r\nCode=0642\r\nPage=32769\r\nButton=0\r\n"
                      L"\r\n[HotKey003]\r\nCode=0643\r\nPage=32770\r\nButton=1\r\n",
                      {e2e::Button(0x10, L"MenuA", L"", L"", 0, L"SubMenuIdx=0\r\n"),
                       e2e::Button(0x10, L"MenuB", L"", L"", 1, L"SubMenuIdx=1\r\n"),
                       e2e::Button(0x10, L"MenuC", L"", L"", 2, L"SubMenuIdx=2\r\n")});
  std::wstring text = SettingsText(folder);
  size_t at = text.find(L"[SubMenus]");
  ASSERT_NE(std::wstring::npos, at);
  auto menu = [](int n, int owner, const std::vector<std::wstring>& buttons) {
    std::wstring t = L"\r\n[SubMenu00" + std::to_wstring(n) + L"]\r\nPage=0000\r\nButton=" + std::to_wstring(owner) +
                     L"\r\nCount=" + std::to_wstring(buttons.size()) + L"\r\n";
    for (size_t b = 0; b < buttons.size(); b++) t += L"\r\n[Btn00" + std::to_wstring(b) + L"]\r\n" + buttons[b];
    return t;
  };
  std::wstring stray = L"Type=00000010\r\nName=Stray\r\nSubMenuIdx=0\r\n";
  text = text.substr(0, at) + L"[SubMenus]\r\nCount=3\r\n" +
         menu(0, 0, {folder.MarkerButton(L"A1", 0, 0), folder.MarkerButton(L"A2", 1, 0)}) +
         menu(1, 1, {folder.MarkerButton(L"B1", 0, 0)}) + menu(2, 2, {stray, folder.MarkerButton(L"C1", 1, 0)});
  ASSERT_TRUE(WriteUtf16File(folder.Settings(), text));
}

// Presses the three hot keys (as the hook library reports them): the names
// the marker noted for them.
std::string PressHotKeys(const Launcher& l, const ProgramFolder& folder) {
  size_t before = folder.Marks().size();
  for (WPARAM row = 1; row <= 3; row++) {
    PostMessageW(l.Window(0), WMA_HOTKEY, row, 0);
    WaitForMarks(folder, before + row);
  }
  return MarksFrom(folder, before);
}

// A file whose child-menu ownership is damaged: the stray child-menu
// button is deleted the way a user does it, from its child menu (the
// Delete key, the question answered OK). After a restart every other child
// menu and every hot key still starts what it started before.
TEST(StoreE2E, DeletingAButtonOfADamagedFileLeavesTheOtherChildMenus) {
  ProgramFolder folder(true);
  SeedDamagedOwnership(folder);
  {
    Launcher l;
    ASSERT_TRUE(StartWithBoxes(l, folder, L"/nh"));
    HWND w = l.Window(0);
    SendMessageW(w, WMA_SHOWLAUNCHER, MAKEWPARAM(0x300, 0xFFFF), 0);
    ASSERT_TRUE(BecomesVisible(w) && l.Answers());
    EXPECT_EQ("A2 B1 C1", PressHotKeys(l, folder));

    PostMessageW(w, WMA_EXECUTE, 2, 0);  // MenuC
    std::vector<HWND> m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    int item = (ClientHeight(m[0]) - 6) / 2;
    ASSERT_EQ(2, RowsOf(m[0], item));
    RECT c;
    GetClientRect(m[0], &c);
    PostMessageW(m[0], WM_MOUSEMOVE, 0, MAKELPARAM(c.right / 2, 3 + item / 2));  // Stray
    PostMessageW(m[0], WM_KEYDOWN, VK_DELETE, 0);
    std::wstring asked = AnswerBox(l, IDOK);
    EXPECT_NE(std::wstring::npos, asked.find(L"Stray")) << "asked: " << std::string(asked.begin(), asked.end());
    ASSERT_TRUE(l.Answers());
    // The box took the focus from the menus, which may have closed.
    if (!Menus(l).empty()) {
      PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
      WaitMenus(l, 0);
    }
    PostMessageW(w, WMA_EXECUTE, 2, 0);
    m = WaitMenus(l, 1);
    ASSERT_EQ(1u, m.size());
    EXPECT_EQ(1, RowsOf(m[0], item)) << "MenuC keeps C1 alone";
    Keep({m[0]}, L"store-deleted-stray.png");
    EXPECT_EQ(0, l.Quit());
  }
  std::wstring saved = SettingsText(folder);
  EXPECT_EQ(std::wstring::npos, saved.find(L"Name=Stray")) << "the deletion was saved";
  EXPECT_NE(std::wstring::npos, saved.find(L"Name=A2")) << "child menu 0 was saved";

  // From here on no box is expected: the watcher notes any.
  folder.Boxes->SetAnswering(true);
  Launcher l;
  HWND w = StartAndShow(l, folder);
  ASSERT_NE(nullptr, w) << ReadFileBytes(folder.MessageLog());
  // Each child menu shows its own buttons, and each starts its own program.
  struct Menu {
    WPARAM Owner;
    int Rows;
    const char* Starts;
  } menus[] = {{1, 1, "B1"}, {0, 2, "A1 A2"}, {2, 1, "C1"}};
  int item = 0;
  for (const Menu& menu : menus) {
    SCOPED_TRACE(menu.Starts);
    size_t before = folder.Marks().size();
    for (int row = 0; row < menu.Rows; row++) {
      PostMessageW(w, WMA_EXECUTE, menu.Owner, 0);
      std::vector<HWND> m = WaitMenus(l, 1);
      ASSERT_EQ(1u, m.size());
      if (!item) item = ClientHeight(m[0]) - 6;  // MenuB's one row
      ASSERT_EQ(menu.Rows, RowsOf(m[0], item));
      Click(m[0], row, item);
      WaitForMarks(folder, before + row + 1);
      WaitMenus(l, 0);
    }
    EXPECT_EQ(menu.Starts, MarksFrom(folder, before));
  }
  EXPECT_EQ("A2 B1 C1", PressHotKeys(l, folder));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, l.Quit());
}

}  // namespace
