// The real Vantrel.exe's life around its window: back from sleep it puts
// its tray icon back, and at exit the plug-ins leave only after the ticker
// and the hooks have stopped.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "support/test_support.h"

namespace {

using namespace e2e;

// Whether the tray holds the launcher's icon: a change of nothing answers.
bool InTray(HWND w) {
  NOTIFYICONDATAW icon = {};
  icon.cbSize = sizeof icon;
  icon.hWnd = w;
  icon.uID = 101;
  return Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
}

bool RemoveFromTray(HWND w) {
  NOTIFYICONDATAW icon = {};
  icon.cbSize = sizeof icon;
  icon.hWnd = w;
  icon.uID = 101;
  return Shell_NotifyIconW(NIM_DELETE, &icon) != FALSE;
}

bool ComesIntoTray(HWND w, DWORD timeoutMs = 10000) {
  DWORD start = GetTickCount();
  while (!InTray(w)) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(50);
  }
  return true;
}

// The system sleeps, the tray loses the icon meanwhile, the system wakes:
// by the user (resume from suspend) or by itself (automatic resume), the
// icon is back at once. The resume list runs only once the user is back: a
// wake by a timer alone runs nothing.
TEST(LifecycleE2E, BackFromSleepTheTrayIconIsBack) {
  ProgramFolder folder(true);
  folder.SeedSettings(1, EventListSection(3, {{0, 0}}), {folder.MarkerButton(L"resumed", 0, 0)});  // with the tray icon
  struct Case {
    const char* What;
    std::vector<WPARAM> Wakes;
    size_t Runs;
  } cases[] = {
      {"woken by the user", {PBT_APMRESUMESUSPEND}, 1},
      {"woken by itself", {PBT_APMRESUMEAUTOMATIC}, 0},
      {"woken by itself, then the user came", {PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND}, 1},
  };
  size_t runs = 0;
  for (int start = 0; start < 2; start++) {
    SCOPED_TRACE(start ? "started again from what it wrote" : "first start");
    Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(ComesIntoTray(w)) << "start-up adds the icon";
    for (const Case& c : cases) {
      SCOPED_TRACE(c.What);
      EXPECT_EQ(TRUE, SendMessageW(w, WM_POWERBROADCAST, PBT_APMSUSPEND, 0));
      ASSERT_TRUE(RemoveFromTray(w));
      ASSERT_FALSE(InTray(w));
      for (WPARAM wake : c.Wakes) {
        EXPECT_EQ(TRUE, SendMessageW(w, WM_POWERBROADCAST, wake, 0));
        EXPECT_TRUE(InTray(w));
      }
      runs += c.Runs;
      // A run not wanted would come within this time as the wanted ones do.
      EXPECT_EQ(runs, WaitForMarks(folder, runs + 1, 2000).size());
    }
    EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
    EXPECT_EQ(0, l.Quit());
  }
}

std::string LineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return l;
  return "";
}

// The sample plug-in notes what runs when it comes and when it leaves: the
// hook library, and where each other thread started. The launcher's own
// threads (the ticker, the mouse-hook thread) start in the C runtime.
TEST(LifecycleE2E, PluginsLeaveAfterTheTickerAndTheHooksHaveStopped) {
  ProgramFolder folder(true);
  std::wstring plugins = folder.Dir.File(L"Plugins");
  CreateDirectoryW(plugins.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(FixturePath(L"plugins\\Sample_good.dll").c_str(), (plugins + L"\\Sample.dll").c_str(), FALSE));
  folder.SeedSettings(1, L"\r\n[Plugins]\r\nCount=1\r\nPlugin000=Sample.dll\r\n", {}, L"00b4e021", L"00000835");
  const std::wstring log = plugins + L"\\Sample.dll.log";
  for (int start = 0; start < 2; start++) {
    SCOPED_TRACE(start ? "started again from what it wrote" : "first start");
    DeleteFileW(log.c_str());
    Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(HasModule(l.Info.hProcess, L"VnHook.dll")) << "the hooks run";
    std::string init = LineStarting(LogLines(log), "init ");
    EXPECT_NE(std::string::npos, init.find("msvcrt.dll")) << "the ticker runs when the plug-in comes: " << init;
    EXPECT_EQ(0, l.Quit());
    std::string unload = LineStarting(LogLines(log), "unload ");
    ASSERT_FALSE(unload.empty()) << "the plug-in was unloaded";
    EXPECT_EQ(0u, unload.find("unload hooklib 0 ")) << unload;
    EXPECT_EQ(std::string::npos, unload.find("msvcrt.dll")) << unload;
    EXPECT_EQ(std::string::npos, unload.find("vantrel.exe")) << unload;
    EXPECT_EQ(std::string::npos, (unload + " ").find(" - ")) << "a thread whose start is unknown: " << unload;
    EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  }
}

}  // namespace
