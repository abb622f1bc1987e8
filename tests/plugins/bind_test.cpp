// Start-up and exit of the host with the launcher's outlets (kept apart
// from the plug-ins' own header, whose names the core defines too).
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "core/iteminfo.h"
#include "core/launch.h"
#include "plugin_fixture.h"
#include "plugins/plugindata.h"
#include "store/lists.h"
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

// A new plug-in item added as Register Item adds it: its plug-in hears of it
// once the store is free, so that the handler can wait for a thread of its
// own that sets the item's first value through the item-value service.
TEST_F(PluginHostTest, ANewPluginItemIsPreparedWhileTheStoreIsFree) {
  Install(L"good", L"Sample.dll");
  SettingsState& s = g_App.Settings;
  s.Plugins = nullptr;
  s.PluginCount = 0;
  ASSERT_EQ(1, AddPluginName(L"Sample.dll"));
  StoreOutlets savedOutlets = g_StoreOutlets;
  g_StoreOutlets = StoreOutlets{};
  g_StoreOutlets.ClassifyItemTarget = ClassifyItemTarget;
  g_StoreOutlets.PrepareNewItem = PreparePluginItem;
  StartPluginHost();
  ASSERT_EQ(0, AddPage(L"One"));
  NewButtonTemplate t{};
  t.Button.Type = IT_PLUGIN;
  t.Button.Name = StoreDupString(L"Item");
  t.Button.File = StoreDupString(L"Sample.dll");
  ButtonInfo* b = AddButton(&t, 0);
  ASSERT_TRUE(b);
  std::vector<std::string> log = Log(L"Sample.dll");
  auto at = [&log](const char* line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  EXPECT_LT(at("event 5 65536 0"), at("item value set 1"));
  EXPECT_LT(at("item value set 1"), at("prepared 65536 after its thread")) << "its thread waited for the store";
  EXPECT_LT(at("prepared 65536 after its thread"), (long)log.size());
  EXPECT_EQ(77, GetItemPluginInt(b, 0, -1));
  StopPluginHost();
  ClearItemStore();
  SetPluginNames(nullptr, 0);
  g_StoreOutlets = savedOutlets;
}

}  // namespace
