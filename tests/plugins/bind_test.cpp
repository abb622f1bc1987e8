// Start-up and exit of the host with the launcher's outlets (kept apart
// from the plug-ins' own header, whose names the core defines too).
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>

#include "core/iteminfo.h"
#include "core/launch.h"
#include "core/showhide.h"
#include "plugin_fixture.h"
#include "plugins/plugindata.h"
#include "store/history.h"
#include "store/items.h"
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

// A window of this thread whose message deletes a button, as the user's
// Delete in the launcher would while a plug-in's dialog runs the messages.
const UINT kDeleteMessage = WM_APP + 77;
ButtonInfo* g_ToDelete;
LRESULT CALLBACK DeletingProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kDeleteMessage && g_ToDelete) {
    DeleteButton(g_ToDelete, 0, -1, 0);
    g_ToDelete = nullptr;
    return 0;
  }
  return DefWindowProcW(w, message, wParam, lParam);
}

// Freed store blocks are kept as they were, so that a read of a deleted
// button sees its old values instead of another block's.
std::set<void*> g_Kept;
int KeepFreed(void* block) { return g_Kept.insert(block), 1; }

// A plug-in item launched on the window's thread. The plug-in's handler of
// event 6 or 7, or of the notice that the launch hid the window, runs this
// thread's messages, among them one that deletes the button. The road finds
// the button gone after the call and goes no further with it: after event 6
// or the notice no history entry, no event 7; after event 7 no report of a
// launch under a reference that names another button now.
TEST_F(PluginHostTest, APluginItemDeletedWhileItsHandlerRunsMessagesGoesNoFurther) {
  ASSERT_NO_FATAL_FAILURE(NameOnlyPlugin(L"good", L"Item.dll"));
  SettingsState& s = g_App.Settings;
  StartPluginHost();
  ASSERT_EQ(1, Count());
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DeletingProc;
  wc.lpszClassName = L"VnDeletingWindow";
  RegisterClassW(&wc);
  HWND deleter = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, deleter);
  // A shown launcher window that the launch hides, telling the plug-ins.
  HWND shown = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, shown);
  g_App.MainWnd = shown;
  g_App.Settings.StandbyPosition = 0;
  ItemStore saved = g_App.Store;
  HistoryEntry entries[4];
  g_StoreFreeing = KeepFreed;
  const struct {
    const char* What;
    UINT Event;
    bool Executed;
  } cases[] = {{"during event 6", 6, false},  // launch
               {"during event 7", 7, true},   // execute
               {"during the hidden notice", PN_HIDDEN, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Pinned: nothing to hide, but for the notice's case.
    if (c.Event == PN_HIDDEN) s.Status &= ~STATUS_PINNED;
    else s.Status |= STATUS_PINNED;
    ShowWindow(shown, SW_SHOWNA);
    g_App.Store = ItemStore();
    ASSERT_EQ(0, AddPage(L"P1"));
    NewButtonTemplate t{};
    t.Button.Type = 5;
    t.Button.Name = StoreDupString(L"item");
    t.Button.File = StoreDupString(L"Item.dll");
    t.Control = NBT_KEEP_FIELDS;
    ButtonInfo* item = AddButton(&t, 0);
    ASSERT_NE(nullptr, item);
    NewButtonTemplate o{};
    o.Button.Type = 1;
    o.Button.Name = StoreDupString(L"next");
    o.Control = NBT_KEEP_FIELDS;
    ButtonInfo* next = AddButton(&o, 0);
    ASSERT_NE(nullptr, next);
    memset(entries, 0, sizeof entries);
    g_App.Store.Refs.History = entries;
    g_App.Store.Refs.MaxMemories = 4;
    wchar_t name[64];
    wsprintfW(name, L"VnSamplePump%u-%lu", c.Event, GetCurrentProcessId());
    HANDLE pump = CreateEventW(nullptr, TRUE, FALSE, name);
    ASSERT_NE(nullptr, pump);
    size_t before = Log(L"Item.dll").size();
    g_ToDelete = item;
    ASSERT_TRUE(PostMessageW(deleter, kDeleteMessage, 0, 0));

    LaunchItem(item, 0, nullptr);
    CloseHandle(pump);
    EXPECT_EQ(nullptr, g_ToDelete) << "deleted inside the handler";
    ASSERT_EQ(1, GetItemCount(0));
    EXPECT_EQ(next, GetItem(0, 0)) << "the next button took the deleted one's place";
    std::vector<std::string> all = Log(L"Item.dll");
    std::vector<std::string> heard(all.begin() + before, all.end());
    std::string pumped = "pumped " + std::to_string(c.Event);
    EXPECT_NE(heard.end(), std::find(heard.begin(), heard.end(), pumped));
    int executes = 0, reports = 0;
    for (const std::string& l : heard) {
      executes += l.rfind("event 7 ", 0) == 0;
      reports += l.rfind("event 10003 ", 0) == 0;
    }
    EXPECT_EQ(c.Executed ? 1 : 0, executes) << "the deleted button was executed";
    EXPECT_EQ(0, reports) << "a launch reported under the next button's reference";
    EXPECT_NE(item, g_App.Store.LastLaunched);
    if (!c.Executed) {
      EXPECT_EQ(0, entries[0].Ref) << "a history entry of the deleted button";
    }
    g_App.Store.Refs.History = nullptr;
    g_App.Store.Refs.MaxMemories = 0;
    ClearItemStore();
  }
  g_StoreFreeing = nullptr;
  for (void* block : g_Kept) HeapFree(GetProcessHeap(), 0, block);
  g_Kept.clear();
  g_App.Store = saved;
  DestroyWindow(deleter);
  g_App.MainWnd = nullptr;
  DestroyWindow(shown);
  StopPluginHost();
  SetPluginNames(nullptr, 0);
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

// A new plug-in item added as Register Item adds it: its plug-in hears of it
// once the store is free, so that the handler can wait for a thread of its
// own that sets the item's first value through the item-value service.
TEST_F(PluginHostTest, ANewPluginItemIsPreparedWhileTheStoreIsFree) {
  ASSERT_NO_FATAL_FAILURE(NameOnlyPlugin(L"good", L"Sample.dll"));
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
