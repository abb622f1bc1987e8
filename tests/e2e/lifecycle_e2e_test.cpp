// The real Vantrel.exe's life around its window: back from sleep it puts
// its tray icon back.
#include <gtest/gtest.h>
#include <windows.h>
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
// icon is back at once.
TEST(LifecycleE2E, BackFromSleepTheTrayIconIsBack) {
  ProgramFolder folder(true);
  folder.SeedSettings(1);  // with the tray icon
  for (int start = 0; start < 2; start++) {
    SCOPED_TRACE(start ? "started again from what it wrote" : "first start");
    Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(ComesIntoTray(w)) << "start-up adds the icon";
    for (WPARAM wake : {(WPARAM)PBT_APMRESUMESUSPEND, (WPARAM)PBT_APMRESUMEAUTOMATIC}) {
      SCOPED_TRACE(wake == PBT_APMRESUMESUSPEND ? "woken by the user" : "woken by itself");
      EXPECT_EQ(TRUE, SendMessageW(w, WM_POWERBROADCAST, PBT_APMSUSPEND, 0));
      ASSERT_TRUE(RemoveFromTray(w));
      ASSERT_FALSE(InTray(w));
      EXPECT_EQ(TRUE, SendMessageW(w, WM_POWERBROADCAST, wake, 0));
      EXPECT_TRUE(InTray(w));
    }
    EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
    EXPECT_EQ(0, l.Quit());
  }
}

}  // namespace
