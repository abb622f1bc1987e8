// The real launcher with plug-ins: the sample plug-in beside a broken one
// and one of too old an interface, its events in order, its service calls,
// its data file kept across two starts, unloaded before the program ends.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "e2e/screen_capture.h"
#include "hooklib/vnhook.h"
#include "support/test_support.h"

namespace {

using namespace e2e;

// Waits until the log holds a line that starts with prefix.
bool WaitForLine(const std::wstring& path, const std::string& prefix, DWORD timeoutMs = 5000) {
  DWORD start = GetTickCount();
  do {
    for (const std::string& l : LogLines(path))
      if (l.rfind(prefix, 0) == 0) return true;
    Sleep(20);
  } while (GetTickCount() - start < timeoutMs);
  return false;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct PluginFolder : ProgramFolder {
  PluginFolder() : ProgramFolder(true) {
    std::wstring plugins = Dir.File(L"Plugins");
    CreateDirectoryW(plugins.c_str(), nullptr);
    EXPECT_TRUE(CopyFileW(FixturePath(L"plugins\\Sample_good.dll").c_str(), (plugins + L"\\Sample.dll").c_str(), FALSE));
    EXPECT_TRUE(CopyFileW(FixturePath(L"plugins\\Sample_old.dll").c_str(), (plugins + L"\\Old.dll").c_str(), FALSE));
    EXPECT_TRUE(WriteFileBytes(plugins + L"\\Broken.dll", "MZ but nothing else"));
    // The broken one first: the sample takes index 0 when it leaves.
    SeedSettings(2,
                 L"\r\n[Plugins]\r\nCount=4\r\nPlugin000=Broken.dll\r\nPlugin001=Sample.dll\r\n"
                 L"Plugin002=Old.dll\r\nPlugin003=..\\Sample.dll\r\n",
                 {L"Type=00000005\r\nName=Plug\r\nFile=Sample.dll\r\nViewMode1Pos=0,0\r\nViewMode2Pos=0,0\r\n"
                  L"PluginInt01=7\r\n"},
                 L"00b4e021", L"00000835");  // no tray icon: Wine's tray would cover the caption
  }
  std::wstring Log() const { return Dir.File(L"Plugins\\Sample.dll.log"); }
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    for (const std::string& l : LogLines(Log()))
      if (l.rfind("event ", 0) == 0 || l.rfind("executed ", 0) == 0) out.push_back(l);
    return out;
  }
};

// The [Plugins] section of the settings, its header and blank line left out.
std::wstring PluginsSection(const ProgramFolder& folder) {
  std::wstring text = folder.SettingsText();
  size_t at = text.find(L"\r\n[Plugins]\r\n");
  if (at == std::wstring::npos) return L"(none)";
  at += 13;
  size_t end = text.find(L"\r\n[", at);
  return text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
}

// One run: start, show, hide, run the plug-in item, exit. The events the
// sample saw, in order.
std::vector<std::string> RunOnce(PluginFolder& folder, const wchar_t* shotName) {
  DeleteFileW(folder.Log().c_str());
  Launcher l;
  HWND w = l.StartReady(folder, L"");
  EXPECT_NE(nullptr, w);
  if (!w) return {};
  SendMessageW(w, WMA_SHOWLAUNCHER, MAKEWPARAM(0x205, 0), 0);
  EXPECT_TRUE(BecomesVisible(w));
  EXPECT_TRUE(l.Answers());
  if (shotName) CaptureAndKeep(w, shotName);
  SendMessageW(w, WMA_HIDELAUNCHER, 0, 0);
  EXPECT_TRUE(BecomesVisible(w, false));
  PostMessageW(w, WMA_EXECUTE, 0, 0);  // page 0, button 0: the plug-in item
  EXPECT_TRUE(WaitForLine(folder.Log(), "event 10003 ", 15000));
  EXPECT_TRUE(l.Running()) << "the broken plug-ins did not stop it";
  EXPECT_EQ(0, l.Quit());
  return folder.Events();
}

TEST(PluginE2E, TheSamplePluginSeesShowHideAndALaunchInOrderAndLeavesBeforeExit) {
  PluginFolder folder;
  std::vector<std::string> events = RunOnce(folder, L"plugin_shown.bmp");
  // Query and init at index 0, shown and hidden with the state word (hooks
  // on), the item launched (6), executed (7) and announced, unloaded last.
  const std::vector<std::string> want = {
      "event 1 0 0",         "event 2 0 0",     "event 10001 65536 0", "event 10002 65536 0",
      "event 6 65536 0",     "event 7 65536 0", "executed 65536",      "event 10003 65536 0",
      "event 3 0 0"};
  EXPECT_EQ(want, events);
  std::vector<std::string> log = LogLines(folder.Log());
  EXPECT_TRUE(Has(log, "svc version 04020200")) << "the program's own version";
  EXPECT_TRUE(Has(log, "svc window 1 module 1"));
  EXPECT_TRUE(Has(log, "svc pages 2 current 0"));
  EXPECT_TRUE(Has(log, "svc slot07 0 slot51 0"));
  EXPECT_TRUE(Has(log, "svc starts 1"));
  EXPECT_TRUE(Has(log, "svc caption 1"));
  EXPECT_TRUE(Has(log, "svc badkey 0"));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog())) << "refused plug-ins are dropped silently";
  std::string data = ReadFileBytes(folder.Dir.File(L"Data\\PluginData\\Sample.ini"));
  ASSERT_FALSE(data.empty()) << "values set in PE_INIT are written at once";
  // The settings name the plug-in that loaded, and none of those that failed.
  EXPECT_EQ(L"Count=1\r\nPlugin000=Sample.dll\r\n", PluginsSection(folder));

  // Started again from what it wrote: the same events, the counter read back.
  std::vector<std::string> again = RunOnce(folder, nullptr);
  EXPECT_EQ(want, again);
  EXPECT_TRUE(Has(LogLines(folder.Log()), "svc starts 2"));
}

// The settings keep the plug-ins that loaded, in their order: one whose
// library is missing or that refuses PE_INIT is named no more after a start
// and an exit, even one in which the launcher was never shown, and is not
// tried at the next start.
TEST(PluginE2E, PluginsThatFailToLoadLeaveTheSettingsTheOthersKeepTheirOrder) {
  ProgramFolder folder(true);
  std::wstring plugins = folder.Dir.File(L"Plugins");
  CreateDirectoryW(plugins.c_str(), nullptr);
  for (const wchar_t* name : {L"\\Second.dll", L"\\Sample.dll"})
    ASSERT_TRUE(CopyFileW(FixturePath(L"plugins\\Sample_good.dll").c_str(), (plugins + name).c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(FixturePath(L"plugins\\Sample_refuse.dll").c_str(), (plugins + L"\\Refuse.dll").c_str(), FALSE));
  folder.SeedSettings(1, L"\r\n[Plugins]\r\nCount=4\r\nPlugin000=Missing.dll\r\nPlugin001=Second.dll\r\n"
                         L"Plugin002=Refuse.dll\r\nPlugin003=Sample.dll\r\n");
  const std::wstring kept = L"Count=2\r\nPlugin000=Second.dll\r\nPlugin001=Sample.dll\r\n";
  const std::wstring refuseLog = plugins + L"\\Refuse.dll.log";
  for (int start = 0; start < 2; start++) {
    SCOPED_TRACE(start ? "the second start" : "the first start");
    DeleteFileW(refuseLog.c_str());
    Launcher l;
    ASSERT_NE(nullptr, l.StartReady(folder, L""));
    // Each takes the index the ones before it leave.
    EXPECT_TRUE(WaitForLine(plugins + L"\\Second.dll.log", "event 2 0 "));
    EXPECT_TRUE(WaitForLine(plugins + L"\\Sample.dll.log", "event 2 1 "));
    EXPECT_EQ(0, l.Quit());
    EXPECT_EQ(kept, PluginsSection(folder));
    std::vector<std::string> refused = LogLines(refuseLog);
    if (start == 0) EXPECT_TRUE(Has(refused, "event 2 1 0")) << "it was tried, at the index the missing one left";
    else EXPECT_TRUE(refused.empty()) << "tried again";
  }
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// The language chosen in the language dialog, as the user chooses it: the
// plug-ins hear of a library as of the built-in texts, each start from what
// the one before wrote. (Both rows are named "English": the shipped library
// is the built-in texts; the row selected at opening is the language in use.)
TEST(PluginE2E, TheSamplePluginHearsOfEachLanguageChosen) {
  PluginFolder folder;
  std::wstring text = folder.SettingsText();
  size_t at = text.find(L"Language=English.dll\r\n");
  ASSERT_NE(std::wstring::npos, at);
  text.replace(at, 20, L"Language=Japanese");
  ASSERT_TRUE(WriteUtf16File(folder.Settings(), text));
  const struct {
    const wchar_t* Stored;  // before the start
    const char* Told;
    const wchar_t* Chosen;
  } starts[] = {{L"Japanese", "language English.dll", L"English.dll"}, {L"English.dll", "language Japanese", L"Japanese"}};
  for (const auto& s : starts) {
    SCOPED_TRACE(s.Told);
    EXPECT_EQ(s.Stored, folder.GeneralValue(L"Language"));
    DeleteFileW(folder.Log().c_str());
    Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(WaitForLine(folder.Log(), "event 2 "));
    // OK on the language in use tells nothing; the other row is the change.
    for (bool change : {false, true}) {
      PostMessageW(w, WM_COMMAND, 40002, 0);
      HWND dialog = WaitDialog(l, L"Choose Language");
      ASSERT_NE(nullptr, dialog);
      HWND list = GetDlgItem(dialog, 1035);
      ASSERT_EQ(2, (int)SendMessageW(list, LB_GETCOUNT, 0, 0));
      int row = (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
      ASSERT_GE(row, 0);
      if (change) SendMessageW(list, LB_SETCURSEL, (WPARAM)(1 - row), 0);
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
      ASSERT_TRUE(WaitGone(dialog));
      ASSERT_TRUE(l.Answers());
    }
    EXPECT_TRUE(WaitForLine(folder.Log(), s.Told));
    EXPECT_EQ(s.Chosen, folder.GeneralValue(L"Language")) << "written when the dialog closes";
    EXPECT_EQ(0, l.Quit());
    std::vector<std::string> told;
    for (const std::string& line : LogLines(folder.Log()))
      if (line.rfind("language ", 0) == 0) told.push_back(line);
    EXPECT_EQ(std::vector<std::string>{s.Told}, told) << "once, for the change alone";
  }
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

}  // namespace
