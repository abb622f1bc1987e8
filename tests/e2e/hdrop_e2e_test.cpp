// File lists that another program hands the real launcher, through the
// clipboard and by an OLE drop: a whole CF_HDROP block is used, a damaged
// one (its list outside the block, or without its end) is taken as no files
// at all, and the launcher lives on.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "e2e/ole_drop.h"
#include "e2e/submenu_windows.h"
#include "hooklib/vnhook.h"
#include "support/test_support.h"

namespace e2e {
namespace {

// Runs the block maker (mode clip or drop) and waits for it; its exit code.
DWORD RunMaker(const wchar_t* mode, const wchar_t* kind, const std::wstring& path) {
  std::wstring exe = BuildFile(L"hdropmaker.exe");
  std::wstring cmd = L"\"" + exe + L"\" " + mode + L" " + kind + L" \"" + path + L"\"";
  std::vector<wchar_t> buf(cmd.begin(), cmd.end());
  buf.push_back(0);
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(exe.c_str(), buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 100;
  DWORD code = 101;
  if (WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return code;
}

struct BlockCase {
  const wchar_t* Kind;
  bool Used;
};
// The damaged ones first: the whole one at the end shows the launcher
// still doing its work.
const BlockCase kBlocks[] = {{L"far", false}, {L"open", false}, {L"narrowopen", false}, {L"whole", true}};

// The clipboard folder button opens the folder the clipboard's file list
// names; a damaged list names none, and the button opens its level with the
// one placeholder entry instead.
TEST(HdropE2E, TheClipboardFolderMenuShowsTheFolderOnlyOfAWholeFileList) {
  TempDir files;
  std::wstring clipped = files.File(L"clipped");
  ASSERT_TRUE(CreateDirectoryW(clipped.c_str(), nullptr));
  WriteFileBytes(clipped + L"\\first.txt", "1");
  WriteFileBytes(clipped + L"\\second.txt", "2");
  ProgramFolder folder(true);
  folder.SeedSettings(1, L"", {Button(0x4066, L"Clip", L"", L"", 0)});
  Launcher l;
  HWND w = StartAndShow(l, folder);
  ASSERT_NE(nullptr, w);
  int item = 0;  // the height of a row, from the placeholder's level
  for (const BlockCase& c : kBlocks) {
    SCOPED_TRACE(std::string(c.Kind, c.Kind + wcslen(c.Kind)));
    ASSERT_EQ(0u, RunMaker(L"clip", c.Kind, clipped));
    PostMessageW(w, WMA_EXECUTE, 0, 0);
    std::vector<HWND> menus = WaitMenus(l, 1);
    ASSERT_TRUE(l.Running()) << "the launcher ended";
    EXPECT_TRUE(l.Answers());
    ASSERT_EQ(1u, menus.size());
    if (!c.Used) {
      if (!item) {
        item = ClientHeight(menus[0]) - 6;
        Keep(menus, L"hdrop_clipboard_damaged.png");
      }
      EXPECT_EQ(1, RowsOf(menus[0], item)) << "the placeholder alone";
    } else {
      ASSERT_GT(item, 0);
      EXPECT_EQ(2, RowsOf(menus[0], item));
      Keep(menus, L"hdrop_clipboard_whole.png");
      EXPECT_EQ((std::vector<std::wstring>{L"first.txt", L"second.txt"}), FolderEntryNames(menus[0]));
    }
    PostMessageW(w, WMA_CLOSESUBMENUS, 0, 0);
    EXPECT_TRUE(WaitMenus(l, 0).empty());
  }
  EXPECT_EQ(0, l.Quit());
}

// Files dropped on a program button start it with them; a damaged list is
// refused and starts nothing.
TEST(HdropE2E, ADamagedDropStartsNothingAndAWholeOneStartsTheProgram) {
  HostFolder sources;
  std::wstring dropped = sources.File(L"dropped.txt");
  WriteFileBytes(dropped, "x");
  ProgramFolder folder(false);
  folder.SeedSettings(1, L"", {folder.MarkerButton(L"started", 1, 3)});
  Launcher l;
  HWND w = StartShown(l, folder, L"/n /l");
  ASSERT_NE(nullptr, w);
  POINT at = CellCenter(w, 1, 3);
  for (const BlockCase& c : kBlocks) {
    SCOPED_TRACE(std::string(c.Kind, c.Kind + wcslen(c.Kind)));
    ASSERT_TRUE(MovePointer(at.x, at.y));
    ASSERT_EQ(0u, RunMaker(L"drop", c.Kind, dropped));
    std::vector<Mark> marks = c.Used ? WaitForMarks(folder, 1) : (Sleep(1500), folder.Marks());
    ASSERT_TRUE(l.Running()) << "the launcher ended";
    EXPECT_TRUE(l.Answers());
    EXPECT_EQ(c.Used ? 1u : 0u, marks.size());
  }
  EXPECT_EQ("started", MarkNames(folder));
  EXPECT_EQ(0, l.Quit());
}

// The recorder's command lines (record.txt beside it, one "cmd=..." line
// per start), waited for until there are count of them.
std::vector<std::string> RecordedCommands(const std::wstring& record, size_t count) {
  std::vector<std::string> cmds;
  for (DWORD start = GetTickCount(); GetTickCount() - start < 15000; Sleep(20)) {
    cmds.clear();
    std::string bytes = ReadFileBytes(record);
    for (size_t at = 0, end; (end = bytes.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string line = bytes.substr(at, end - at);
      cmds.push_back(line.substr(4, line.find('\t') - 4));
    }
    if (cmds.size() >= count) break;
  }
  return cmds;
}

// The arguments the recorder got at its last start (behind its own path),
// waited for until it started count times.
std::string LastArguments(const std::wstring& record, size_t count) {
  std::vector<std::string> cmds = RecordedCommands(record, count);
  if (cmds.size() != count) return "(" + std::to_string(cmds.size()) + " starts)";
  std::string args = cmds.back().substr(cmds.back().find("vnrecorder.exe") + 14);
  if (!args.empty() && args[0] == '"') args.erase(0, 1);
  while (!args.empty() && args.back() == ' ') args.pop_back();
  return args;
}

// A button whose parameter takes the clipboard: the files of a whole list
// follow its own argument; a damaged list gives what an empty clipboard
// gives.
TEST(HdropE2E, ClipboardArgumentsComeOnlyFromAWholeFileList) {
  HostFolder sources;
  std::wstring clipped = sources.File(L"clipped.txt");
  WriteFileBytes(clipped, "x");
  ProgramFolder folder(true);
  std::wstring recorder = folder.Dir.File(L"vnrecorder.exe");
  ASSERT_TRUE(CopyFileW(BuildFile(L"vnrecorder.exe").c_str(), recorder.c_str(), FALSE));
  std::wstring record = folder.Dir.File(L"record.txt");
  folder.SeedSettings(1, L"", {L"Type=00000001\r\nName=Rec\r\nFile=" + recorder +
                               L"\r\nParameter=-x <clipboard>\r\nViewMode1Pos=0,0\r\nViewMode2Pos=0,0\r\n"});
  Launcher l;
  HWND w = l.StartReady(folder, L"");
  ASSERT_NE(nullptr, w);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  size_t starts = 1;
  const std::string empty = LastArguments(record, starts);
  ASSERT_EQ(0u, empty.find(" -x"));
  std::string narrowPath(clipped.begin(), clipped.end());
  for (const BlockCase& c : kBlocks) {
    SCOPED_TRACE(std::string(c.Kind, c.Kind + wcslen(c.Kind)));
    ASSERT_EQ(0u, RunMaker(L"clip", c.Kind, clipped));
    PostMessageW(w, WMA_EXECUTE, 0, 0);
    std::string args = LastArguments(record, ++starts);
    ASSERT_TRUE(l.Running()) << "the launcher ended";
    EXPECT_EQ(c.Used ? " -x " + narrowPath : empty, args);
  }
  EXPECT_EQ(0, l.Quit());
}

}  // namespace
}  // namespace e2e
