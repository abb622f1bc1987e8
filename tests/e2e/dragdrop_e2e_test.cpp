// Drops on the real launcher window from this program, through OLE as any
// other program drops (the shell's data object of real files), and a button
// rearranged with the real mouse. Results are read where the files are.
#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "e2e/ole_drop.h"
#include "e2e/screen_capture.h"
#include "hooklib/vnhook.h"
#include "support/shortcut_files.h"
#include "support/test_support.h"

using namespace e2e;

namespace {

std::wstring FolderButton(const std::wstring& folder, int row, int column) {
  return L"Type=00000003\r\nName=Target\r\nFile=" + folder + L"\r\nViewMode1Pos=" + std::to_wstring(row) + L"," +
         std::to_wstring(column) + L"\r\nViewMode2Pos=" + std::to_wstring(row) + L"," + std::to_wstring(column) +
         L"\r\n";
}

std::wstring SettingsText(const ProgramFolder& folder) {
  std::string bytes = ReadFileBytes(folder.Settings());
  if (bytes.size() < 2) return L"";
  return std::wstring((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
}

class DropE2E : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
  void TearDown() override { OleUninitialize(); }
};

TEST_F(DropE2E, FilesDroppedOnAFolderButtonAreCopiedIntoItsFolder) {
  HostFolder target, sources;
  WriteFileBytes(sources.File(L"one.txt"), "first");
  WriteFileBytes(sources.File(L"two words.txt"), "second");
  ProgramFolder folder(false);
  folder.SeedSettings(1, L"FolderDefault=00000001\r\n", {FolderButton(target.Path, 1, 3)});
  Launcher l;
  HWND w = StartShown(l, folder, L"/n /l");
  ASSERT_NE(nullptr, w);
  DropResult r = DropFilesAt(CellCenter(w, 1, 3), sources.Path, {L"one.txt", L"two words.txt"});
  EXPECT_EQ(DRAGDROP_S_DROP, r.Hr);
  EXPECT_EQ((DWORD)DROPEFFECT_COPY, r.LastEffect) << "a folder button copies by default";
  ASSERT_TRUE(WaitExists(target.File(L"two words.txt")));
  EXPECT_EQ("first", ReadFileBytes(target.File(L"one.txt")));
  EXPECT_EQ("second", ReadFileBytes(target.File(L"two words.txt")));
  // Copied, not moved.
  EXPECT_TRUE(Exists(sources.File(L"one.txt")));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, l.Quit());
}

// A launcher started hidden registers its drop target once its start-up is
// over, without being shown or brought to the front; the first showing
// then takes drops at once.
TEST_F(DropE2E, AHiddenStartRegistersTheDropTargetUnseenAndTheFirstShowingTakesDrops) {
  HostFolder target, sources;
  WriteFileBytes(sources.File(L"one.txt"), "first");
  ProgramFolder folder(true);
  folder.SeedSettings(1, L"", {FolderButton(target.Path, 1, 3)});
  Launcher l;
  HWND w = l.StartReady(folder, L"");
  ASSERT_NE(nullptr, w);
  bool registered = false;
  for (DWORD start = GetTickCount(); GetTickCount() - start < 3000; Sleep(20))
    if ((registered = GetPropW(w, L"OleDropTargetInterface") != nullptr)) break;
  EXPECT_TRUE(registered) << "no drop target before the first showing";
  EXPECT_FALSE(Visible(w));
  EXPECT_NE(w, GetForegroundWindow());

  SendMessageW(w, WMA_SHOWLAUNCHER, MAKEWPARAM(0x205, 0), 0);
  ASSERT_TRUE(BecomesVisible(w));
  DropResult r = DropFilesAt(CellCenter(w, 1, 3), sources.Path, {L"one.txt"});
  EXPECT_EQ(DRAGDROP_S_DROP, r.Hr);
  ASSERT_TRUE(WaitExists(target.File(L"one.txt")));
  EXPECT_EQ("first", ReadFileBytes(target.File(L"one.txt")));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, l.Quit());
}

TEST_F(DropE2E, ADropOnAFolderButtonWhoseFolderIsMissingIsRefusedAndDeletesNothing) {
  HostFolder sources;
  WriteFileBytes(sources.File(L"keep.txt"), "keep");
  std::wstring missing = sources.Path + L"-gone";
  ProgramFolder folder(false);
  folder.SeedSettings(1, L"", {FolderButton(missing, 1, 3)});
  Launcher l;
  HWND w = StartShown(l, folder, L"/n /l");
  ASSERT_NE(nullptr, w);
  DropResult r = DropFilesAt(CellCenter(w, 1, 3), sources.Path, {L"keep.txt"});
  EXPECT_EQ((DWORD)DROPEFFECT_NONE, r.LastEffect);
  EXPECT_EQ(DRAGDROP_S_DROP, r.Hr);
  Sleep(1500);  // a worker, had one started, would have run by now
  EXPECT_EQ("keep", ReadFileBytes(sources.File(L"keep.txt")));
  EXPECT_FALSE(Exists(missing));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, l.Quit());
}

TEST_F(DropE2E, AProgramDroppedOnAnEmptyCellBecomesAButtonThatTheNextStartKeeps) {
  HostFolder sources;
  CopyFileW(BuildFile(L"marker.exe").c_str(), sources.File(L"dropped.exe").c_str(), FALSE);
  ProgramFolder folder(false);
  folder.SeedSettings(1, L"");
  Launcher l;
  HWND w = StartShown(l, folder, L"/n /l");
  ASSERT_NE(nullptr, w);
  DropResult r = DropFilesAt(CellCenter(w, 1, 4), sources.Path, {L"dropped.exe"});
  EXPECT_EQ((DWORD)DROPEFFECT_LINK, r.LastEffect);
  ASSERT_TRUE(l.Answers());
  EXPECT_EQ(0, l.Quit());
  std::wstring saved = SettingsText(folder);
  std::wstring file = L"File=" + sources.File(L"dropped.exe");
  EXPECT_NE(std::wstring::npos, saved.find(file)) << "the new button is saved";
  EXPECT_NE(std::wstring::npos, saved.find(L"ViewMode1Pos=1,4")) << "at the cell it was dropped on";

  // The second start reads it back and writes it again unchanged.
  Launcher again;
  HWND w2 = StartShown(again, folder, L"/n /l");
  ASSERT_NE(nullptr, w2);
  ASSERT_TRUE(ChangeAndTakeBack(again, w2));
  EXPECT_EQ(0, again.Quit());
  saved = SettingsText(folder);
  EXPECT_NE(std::wstring::npos, saved.find(file));
  EXPECT_NE(std::wstring::npos, saved.find(L"ViewMode1Pos=1,4"));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// Text dropped on a program button whose Parameter holds "<clipboard>": the
// clipboard takes the placeholder's place and the dropped text follows, at
// this start and at the next one from what it wrote.
TEST_F(DropE2E, TextDroppedOnAClipboardButtonFollowsTheClipboardText) {
  ProgramFolder folder(false);
  std::wstring recorder = folder.Recorder();
  const std::wstring parameter = L"Parameter=-a <clipboard> -b\r\n";
  folder.SeedSettings(1, L"", {L"Type=00000001\r\nName=Rec\r\nFile=" + recorder + L"\r\n" + parameter +
                               L"ViewMode1Pos=1,3\r\nViewMode2Pos=1,3\r\n"});
  for (size_t start = 0; start < 2; start++) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(PutClipboardText(L"from the clipboard"));
    Launcher l;
    HWND w = StartShown(l, folder, L"/n /l");
    ASSERT_NE(nullptr, w);
    DropResult r = DropTextAt(CellCenter(w, 1, 3), L"dropped text");
    EXPECT_EQ(DRAGDROP_S_DROP, r.Hr);
    std::vector<std::wstring> lines = folder.RecordLines(start + 1);
    ASSERT_EQ(start + 1, lines.size());
    EXPECT_NE(std::wstring::npos, lines[start].find(L"\" -a from the clipboard -b dropped text\t")) << lines[start];
    ASSERT_TRUE(ChangeAndTakeBack(l, w));
    EXPECT_EQ(0, l.Quit());
    EXPECT_NE(std::wstring::npos, SettingsText(folder).find(parameter));
  }
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// The arguments behind the recorder's own path in one of its lines (the
// path may come quoted or not, blanks at the end cut).
std::wstring RecordedArguments(const std::wstring& line) {
  size_t at = line.find(L"vnrecorder.exe");
  if (at == std::wstring::npos) return L"(no recorder start)";
  at += 14;
  if (at < line.size() && line[at] == L'"') at++;
  std::wstring args = line.substr(at, line.find(L'\t', at) - at);
  while (!args.empty() && args.back() == L' ') args.pop_back();
  return args;
}

// Twenty files on the clipboard and a button whose Parameter holds
// "<clipboard>": the launcher asks first, and a user who cancels still gets
// the program, started with the Parameter as written; so when the button is
// clicked, and when text is dropped on it (the text following), at this
// start and at the next one from what it wrote.
TEST_F(DropE2E, ACancelledManyFilesQuestionStillStartsTheClipboardButtonAsWritten) {
  HostFolder sources;
  std::vector<std::wstring> copied;
  for (int i = 0; i < 20; i++) {
    copied.push_back(sources.File((L"copied " + std::to_wstring(i) + L".txt").c_str()));
    WriteFileBytes(copied.back(), "x");
  }
  ProgramFolder folder(false);
  std::wstring recorder = folder.Recorder();
  const std::wstring parameter = L"Parameter=-a <clipboard> -b\r\n";
  folder.SeedSettings(1, L"", {L"Type=00000001\r\nName=Rec\r\nFile=" + recorder + L"\r\n" + parameter +
                               L"ViewMode1Pos=1,3\r\nViewMode2Pos=1,3\r\n"});
  size_t starts = 0;
  for (int start = 0; start < 2; start++) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(PutClipboardFiles(copied));
    Launcher l;
    HWND w = StartShown(l, folder, L"/n /l");
    ASSERT_NE(nullptr, w);
    POINT at = CellCenter(w, 1, 3);
    ASSERT_TRUE(MovePointer(at.x, at.y));
    InjectClick(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    std::vector<std::wstring> lines = folder.RecordLines(++starts);
    ASSERT_EQ(starts, lines.size()) << "clicked, the question cancelled: the program starts";
    EXPECT_EQ(L" -a <clipboard> -b", RecordedArguments(lines.back())) << lines.back();
    DropResult r = DropTextAt(at, L"dropped text");
    EXPECT_EQ(DRAGDROP_S_DROP, r.Hr);
    lines = folder.RecordLines(++starts);
    ASSERT_EQ(starts, lines.size()) << "text dropped, the question cancelled: the program starts";
    EXPECT_EQ(L" -a <clipboard> -b dropped text", RecordedArguments(lines.back())) << lines.back();
    ASSERT_TRUE(ChangeAndTakeBack(l, w));
    EXPECT_EQ(0, l.Quit());
    EXPECT_NE(std::wstring::npos, SettingsText(folder).find(parameter));
  }
  EXPECT_EQ("668\r\n668\r\n668\r\n668\r\n", ReadFileBytes(folder.MessageLog()));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

// A shortcut that names no file (one to the computer's drives) dropped on an
// empty cell: the button keeps the shortcut as its target, at the next start
// too, instead of an empty target that would start nothing.
TEST_F(DropE2E, AShortcutToAPlaceWithoutAPathDroppedOnAnEmptyCellKeepsTheShortcut) {
  HostFolder sources;
  ASSERT_TRUE(MakeSpecialFolderShortcut(sources.File(L"Computer.lnk"), CSIDL_DRIVES));
  ProgramFolder folder(false);
  folder.SeedSettings(1, L"");
  const std::wstring file = L"File=" + sources.File(L"Computer.lnk") + L"\r\n";
  for (int start = 0; start < 2; start++) {
    SCOPED_TRACE(start);
    Launcher l;
    HWND w = StartShown(l, folder, L"/n /l");
    ASSERT_NE(nullptr, w);
    if (start == 0) {
      DropResult r = DropFilesAt(CellCenter(w, 1, 4), sources.Path, {L"Computer.lnk"});
      EXPECT_EQ((DWORD)DROPEFFECT_LINK, r.LastEffect);
      ASSERT_TRUE(l.Answers());
    } else {
      ASSERT_TRUE(ChangeAndTakeBack(l, w));
    }
    EXPECT_EQ(0, l.Quit());
    std::wstring saved = SettingsText(folder);
    size_t at = saved.find(L"[Btn000]");
    ASSERT_NE(std::wstring::npos, at) << "the new button is saved";
    EXPECT_EQ(at, saved.rfind(L"[Btn", saved.size())) << "one button";
    EXPECT_NE(std::wstring::npos, saved.find(file, at)) << std::string(saved.begin() + at, saved.end());
    EXPECT_NE(std::wstring::npos, saved.find(L"ViewMode1Pos=1,4", at));
  }
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// A drag with the right button held, run on a thread of its own: the drop
// waits while the launcher shows its drop menu.
struct RightDrag {
  std::wstring Folder;
  std::vector<std::wstring> Names;
  HANDLE Pressed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Dropped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND Grip = nullptr;
  DropResult Result;
  ~RightDrag() {
    CloseHandle(Pressed);
    CloseHandle(Ready);
    CloseHandle(Dropped);
    CloseHandle(Finish);
  }
  static DWORD WINAPI Run(void* p) {
    RightDrag* d = (RightDrag*)p;
    OleInitialize(nullptr);
    // The right button goes down on a window of this thread, so that the
    // drag starts with it held.
    d->Grip = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 700, 700, 60,
                              60, nullptr, nullptr, nullptr, nullptr);
    SetEvent(d->Ready);
    DWORD start = GetTickCount();
    while (GetKeyState(VK_RBUTTON) >= 0 && GetTickCount() - start < 8000) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      Sleep(10);
    }
    WaitForSingleObject(d->Pressed, 8000);
    IDataObject* data = ShellDataObject(d->Folder, d->Names);
    if (data) {
      QuickDropSource source;
      DWORD effect = 0;
      d->Result.Hr = DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
      d->Result.LastEffect = source.lastEffect_;
      data->Release();
    }
    DestroyWindow(d->Grip);
    SetEvent(d->Dropped);
    // The apartment stays until the launcher is gone.
    WaitForSingleObject(d->Finish, 30000);
    OleUninitialize();
    return 0;
  }
};

// The popup menu window on the screen, or null.
HWND FindPopupMenu(DWORD ms) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND m = FindWindowW(L"#32768", nullptr);
    if (m && IsWindowVisible(m)) return m;
    if (GetTickCount() - start > ms) return nullptr;
    Sleep(50);
  }
}

TEST_F(DropE2E, ARightButtonDropAsksWithTheDropMenuAndDoesWhatIsChosen) {
  HostFolder target, sources;
  WriteFileBytes(sources.File(L"menu.txt"), "chosen");
  ProgramFolder folder(false);
  folder.SeedSettings(1, L"FolderDefault=00000001\r\n", {FolderButton(target.Path, 1, 3)});
  Launcher l;
  HWND w = StartShown(l, folder, L"/n /l");
  ASSERT_NE(nullptr, w);
  POINT cell = CellCenter(w, 1, 3);

  RightDrag drag;
  drag.Folder = sources.Path;
  drag.Names = {L"menu.txt"};
  HANDLE thread = CreateThread(nullptr, 0, RightDrag::Run, &drag, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(drag.Ready, 5000));
  ASSERT_TRUE(MovePointer(730, 730));
  ASSERT_TRUE(RunXdotool(L"mousedown 3"));
  Sleep(400);
  ASSERT_TRUE(MovePointer(cell.x, cell.y));
  SetEvent(drag.Pressed);

  HWND menu = FindPopupMenu(8000);
  ASSERT_NE(nullptr, menu) << "the drop menu";
  Sleep(500);
  RECT mr;
  GetWindowRect(menu, &mr);
  RECT shot = {mr.left - 120, mr.top - 80, mr.right + 40, mr.bottom + 40};
  std::unique_ptr<Canvas> c = CaptureScreen(shot);
  WriteBmpFile(BuildFile(L"drop_menu.bmp").c_str(), c->Bits, c->Width, -c->Height);
  // The button comes up beside the menu; then the entry's underlined
  // letter chooses "Move" over the default "Copy".
  ASSERT_TRUE(RunXdotool(L"mouseup 3"));
  Sleep(500);
  EXPECT_TRUE(IsWindowVisible(menu)) << "letting the button go keeps the menu";
  PostMessageW(menu, WM_CHAR, L'm', 0);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(drag.Dropped, 10000));
  ASSERT_TRUE(WaitExists(target.File(L"menu.txt")));
  EXPECT_EQ("chosen", ReadFileBytes(target.File(L"menu.txt")));
  EXPECT_FALSE(Exists(sources.File(L"menu.txt"))) << "moved, as chosen";
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, l.Quit());
  SetEvent(drag.Finish);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
}

TEST_F(DropE2E, AButtonDraggedToAnotherCellStaysThereAfterTheNextStart) {
  ProgramFolder folder(false);
  folder.SeedSettings(1, L"", {folder.MarkerButton(L"moved", 1, 1), folder.MarkerButton(L"stays", 0, 0)});
  Launcher l;
  HWND w = StartShown(l, folder, L"/n /l");
  ASSERT_NE(nullptr, w);
  ASSERT_TRUE(DragWithMouse(CellCenter(w, 1, 1), CellCenter(w, 1, 5), L"drag_insert_mark.bmp"));
  ASSERT_TRUE(l.Answers());
  Sleep(300);
  EXPECT_EQ("", MarkNames(folder)) << "a drag launches nothing";
  EXPECT_EQ(0, l.Quit());
  std::wstring saved = SettingsText(folder);
  size_t at = saved.find(L"Name=moved");
  ASSERT_NE(std::wstring::npos, at);
  size_t pos = saved.find(L"ViewMode1Pos=", at);
  ASSERT_NE(std::wstring::npos, pos);
  EXPECT_EQ(L"ViewMode1Pos=1,5", saved.substr(pos, 16));

  Launcher again;
  HWND w2 = StartShown(again, folder, L"/n /l");
  ASSERT_NE(nullptr, w2);
  // The moved button answers a click at its new cell.
  ASSERT_TRUE(MovePointer(CellCenter(w2, 1, 5).x, CellCenter(w2, 1, 5).y));
  InjectClick(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
  WaitForMarks(folder, 1);
  EXPECT_EQ("moved", MarkNames(folder));
  EXPECT_EQ(0, again.Quit());
}

}  // namespace
