// Start-up and exit of the host with the launcher's outlets (kept apart
// from the plug-ins' own header, whose names the core defines too).
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/launch.h"
#include "plugin_fixture.h"
#include "store/outlets.h"
#include "store/settings.h"

namespace {

std::vector<std::wstring> SettingsNames() {
  const SettingsState& s = g_App.Settings;
  return std::vector<std::wstring>(s.Plugins, s.Plugins + s.PluginCount);
}

TEST_F(PluginHostTest, StartLoadsTheListedPluginsAndBindsTheCallers) {
  Install(L"good", L"A.dll");
  Install(L"old", L"Old.dll");
  Install(L"refuse", L"Refuse.dll");
  Install(L"good", L"C.dll");
  SettingsState& s = g_App.Settings;
  s.Plugins = nullptr;
  s.PluginCount = 0;
  s.PendingSave = 0;
  for (const wchar_t* name : {L"A.dll", L"Old.dll", L"Missing.dll", L"..\\C.dll", L"Refuse.dll", L"C.dll"})
    ASSERT_EQ(1, AddPluginName(name));
  StartPluginHost();
  ASSERT_EQ(2, Count());
  EXPECT_EQ(1, FindPlugin(L"C.dll"));
  EXPECT_EQ((std::vector<std::string>{"1 0 0", "2 1 0"}), Events(L"C.dll")) << "took the index the failed ones left";
  // The settings name the host's list, saved at the exit even when the
  // launcher is never shown: the ones that failed are not tried again.
  EXPECT_EQ((std::vector<std::wstring>{L"A.dll", L"C.dll"}), SettingsNames());
  EXPECT_EQ(1, s.PendingSave);
  EXPECT_TRUE(g_StoreOutlets.BroadcastPluginEvent);
  EXPECT_TRUE(g_LaunchPlatform.PluginItemEvent);
  StopPluginHost();
  EXPECT_EQ(0, Count());
  EXPECT_FALSE(g_StoreOutlets.BroadcastPluginEvent);
  EXPECT_FALSE(g_LaunchPlatform.PluginItemEvent);
  EXPECT_EQ("3 0 0", Events(L"C.dll").back());
  EXPECT_EQ((std::vector<std::wstring>{L"A.dll", L"C.dll"}), SettingsNames()) << "the exit keeps the names";

  // Every one loads: the names stay as they were read, nothing to save.
  s.PendingSave = 0;
  StartPluginHost();
  EXPECT_EQ(2, Count());
  EXPECT_EQ((std::vector<std::wstring>{L"A.dll", L"C.dll"}), SettingsNames());
  EXPECT_EQ(0, s.PendingSave);
  StopPluginHost();
  SetPluginNames(nullptr, 0);
  EXPECT_TRUE(SettingsNames().empty());
}

// A thread that holds the plug-in lock while it changes the list, as a
// plug-in loading there does; it lets go once told to.
struct ListChange {
  HANDLE Held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~ListChange() {
    SetEvent(Go);  // never left waiting by a test that ended early
    CloseHandle(Held);
    CloseHandle(Go);
  }
};
DWORD WINAPI AddUnderTheLock(LPVOID param) {
  ListChange* c = (ListChange*)param;
  LockPlugins();
  SetEvent(c->Held);
  WaitForSingleObject(c->Go, 10000);
  AddPlugin(L"B.dll", 0);
  UnlockPlugins();
  return 0;
}
DWORD WINAPI KeepNames(LPVOID) { return (DWORD)KeepHostListInSettings(); }

// The settings copy the host's list under its lock: held by a thread that
// changes the list, the copy waits for it and gets the list as it was left,
// never one half changed.
TEST_F(PluginHostTest, TheSettingsCopyTheHostsListUnderItsLock) {
  SettingsState& s = g_App.Settings;
  s.Plugins = nullptr;
  s.PluginCount = 0;
  ASSERT_EQ(1, AddPlugin(L"A.dll", 0));
  ListChange change;
  HANDLE changer = CreateThread(nullptr, 0, AddUnderTheLock, &change, 0, nullptr);
  ASSERT_NE(nullptr, changer);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(change.Held, 5000));
  HANDLE keeper = CreateThread(nullptr, 0, KeepNames, nullptr, 0, nullptr);
  ASSERT_NE(nullptr, keeper);
  EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(keeper, 300)) << "the copy waits for the lock";
  SetEvent(change.Go);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(changer, 5000));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(keeper, 5000));
  DWORD changed = 0;
  GetExitCodeThread(keeper, &changed);
  CloseHandle(changer);
  CloseHandle(keeper);
  EXPECT_EQ(1u, changed);
  EXPECT_EQ((std::vector<std::wstring>{L"A.dll", L"B.dll"}), SettingsNames());
  // Nothing changed since: nothing to take.
  EXPECT_EQ(0, KeepHostListInSettings());
  SetPluginNames(nullptr, 0);
}

}  // namespace
