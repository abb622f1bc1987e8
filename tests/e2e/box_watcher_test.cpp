// The box watcher the end-to-end tests read message boxes through: which
// string a box's text is, and that it sees and answers boxes of a real
// second process however they come up.
#include "e2e/box_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "support/test_support.h"

namespace {

using e2e::BoxWatcher;
using e2e::MessageIdOfText;

TEST(BoxWatcherText, NamesTheStringTheTextWasMadeFrom) {
  const std::vector<std::pair<int, std::wstring>> strings = {
      {10, L"Failed to save."},
      {11, L"Failed to save the setting data."},
      {12, L"The file %s cannot be opened."},
      {13, L"Backup %s is %d days old."},
      {14, L"100%% done"},
      {15, L"%s"},
      {16, L"Vantrel"},
      {17, L"Vantrel will not appear."},
  };
  const struct {
    const wchar_t* Text;
    int Id;
  } cases[] = {
      {L"Failed to save.", 10},
      {L"Failed to save the setting data.", 11},  // the longer string, not its start
      {L"The file C:\\a b.txt cannot be opened.", 12},
      {L"The file  cannot be opened.", 12},  // an empty name
      {L"Backup C:\\x_Backup.ini is 3 days old.", 13},
      {L"100% done", 14},
      {L"Vantrel will not appear.\nYou can force it by starting it again.", 17},  // a hint after the message
      {L"Vantrel", 16},
      {L"Something else entirely", 0},  // "%s" alone names nothing
      {L"", 0},
      {L"The file x cannot be", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Id, MessageIdOfText(c.Text, strings)) << c.Text;
}

// Lines of a file, sorted (boxes of one pass are noted in window order).
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(BoxWatcherE2E, NotesAndAnswersTheBoxesOfTheFoldersPrograms) {
  const struct {
    const wchar_t* Mode;
    std::vector<std::string> Log;      // the watcher's log, sorted
    std::vector<std::string> Answers;  // "<id> <answer>" as the program saw them, sorted
  } cases[] = {
      // One box opened inside the other's message loop: both seen.
      {L"nested", {"101", "102"}, {"101 2", "102 7"}},
      {L"hidden", {"103"}, {"103 2"}},
      // The box of a program the watched one started.
      {L"child", {"104"}, {"104 1"}},
      {L"foreign", {"?Nothing of ours"}, {"0 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Mode, c.Mode + wcslen(c.Mode)));
    TempDir folder;
    std::wstring exe = folder.File(L"boxmaker.exe"), log = folder.File(L"messages.log");
    std::wstring answers = folder.File(L"answers.txt");
    ASSERT_TRUE(CopyFileW(BuildFile(L"boxmaker.exe").c_str(), exe.c_str(), FALSE));
    BoxWatcher watcher(folder.Path, log);
    std::wstring cmd = L"\"" + exe + L"\" " + c.Mode + L" \"" + answers + L"\"";
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    bool ended = WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_TRUE(ended) << "a box was left unanswered";
    ASSERT_TRUE(watcher.Sync());
    EXPECT_EQ(c.Log, SortedLines(ReadFileBytes(log)));
    EXPECT_EQ(c.Answers, SortedLines(ReadFileBytes(answers)));
    EXPECT_EQ((int)c.Log.size(), watcher.Count());
  }
}

// The visible box of class #32770 of process pid, or null.
HWND BoxOf(DWORD pid) {
  for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

// A box seen up is in the log once a sync returns, however the watcher's
// own passes fall, and gone once a wait for the boxes to close returns; the
// boxes of a program elsewhere (here: this test's own) are neither noted
// nor answered.
TEST(BoxWatcherE2E, ABoxUpAtASyncIsNotedAndOthersAreLeftAlone) {
  TempDir folder;
  std::wstring exe = folder.File(L"boxmaker.exe"), log = folder.File(L"messages.log");
  ASSERT_TRUE(CopyFileW(BuildFile(L"boxmaker.exe").c_str(), exe.c_str(), FALSE));
  BoxWatcher watcher(folder.Path, log);
  std::thread ours([] { MessageBoxW(nullptr, L"Out of memory.", L"Vantrel", MB_OK); });
  HWND own = nullptr;
  for (int i = 0; i < 5000 && !own; ++i, Sleep(1)) own = BoxOf(GetCurrentProcessId());
  ASSERT_NE(nullptr, own);

  for (int round = 0; round < 3; ++round) {
    std::wstring cmd = L"\"" + exe + L"\" plain \"" + folder.File(L"answers.txt") + L"\"";
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HWND box = nullptr;
    for (int i = 0; i < 10000 && !box && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; ++i) {
      box = BoxOf(pi.dwProcessId);
      if (!box) Sleep(1);
    }
    // Seen up, or already answered and gone.
    ASSERT_TRUE(box || WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0);
    ASSERT_TRUE(watcher.Sync());
    EXPECT_EQ(round + 1, watcher.Count()) << "round " << round;
    ASSERT_TRUE(watcher.WaitClosed());
    EXPECT_FALSE(box && IsWindow(box)) << "round " << round;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 30000));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  EXPECT_EQ(std::vector<std::string>(3, "104"), SortedLines(ReadFileBytes(log)));
  EXPECT_TRUE(IsWindowVisible(own)) << "the test's own box was answered";
  PostMessageW(own, WM_COMMAND, IDOK, 0);
  ours.join();
}

// Told to leave the boxes, the watcher neither notes nor answers them: the
// test answers as a user would; watching again, it takes the next box.
TEST(BoxWatcherE2E, BoxesLeftToTheTestAreNeitherNotedNorAnswered) {
  TempDir folder;
  std::wstring exe = folder.File(L"boxmaker.exe"), log = folder.File(L"messages.log");
  std::wstring answers = folder.File(L"answers.txt");
  ASSERT_TRUE(CopyFileW(BuildFile(L"boxmaker.exe").c_str(), exe.c_str(), FALSE));
  BoxWatcher watcher(folder.Path, log);
  watcher.SetAnswering(false);
  std::wstring cmd = L"\"" + exe + L"\" hidden \"" + answers + L"\"";
  std::vector<wchar_t> line(cmd.begin(), cmd.end());
  line.push_back(0);
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  HWND box = nullptr;
  for (int i = 0; i < 500 && !box; ++i, Sleep(20)) box = BoxOf(pi.dwProcessId);
  ASSERT_NE(nullptr, box);
  ASSERT_TRUE(watcher.Sync());
  Sleep(1500);
  EXPECT_TRUE(IsWindowVisible(box)) << "the box was answered";
  EXPECT_EQ("", ReadFileBytes(log));
  PostMessageW(box, WM_COMMAND, IDYES, 0);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 10000));
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ("103 6\r\n", ReadFileBytes(answers));

  watcher.SetAnswering(true);
  line.assign(cmd.begin(), cmd.end());
  line.push_back(0);
  ASSERT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 10000));
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  ASSERT_TRUE(watcher.WaitClosed());
  EXPECT_EQ("103\r\n", ReadFileBytes(log));
  EXPECT_EQ("103 6\r\n103 2\r\n", ReadFileBytes(answers));
}

}  // namespace
