// The plug-in host bound to the launcher's callers at start-up and
// released at exit.
#include "core/launch.h"
#include "plugins/host.h"
#include "state.h"
#include "store/outlets.h"
#include "store/settings.h"

static int LaunchPluginEvent(ButtonInfo* item, int event, int ref, int flag) {
  return PluginItemEvent(item, event, ref, flag);
}

int KeepHostListInSettings() {
  // Copied whole under the lock: a plug-in loading on another thread may
  // change the list (and free a record's name) meanwhile. Only the copy
  // runs under it; the settings take the names after.
  std::vector<std::wstring> names;
  LockPlugins();
  if (g_App.Plugins)
    for (const auto& r : g_App.Plugins->List) names.push_back(r->FileName);
  UnlockPlugins();
  std::vector<const wchar_t*> list;
  for (const std::wstring& n : names) list.push_back(n.c_str());
  return SetPluginNames(list.data(), (int)list.size());
}

void StartPluginHost() {
  SettingsState& s = g_App.Settings;
  for (int i = 0; i < s.PluginCount; i++) AddPlugin(s.Plugins[i], 0);
  // A plug-in that fails leaves the list and the next one takes its index.
  for (int i = 0; i < (int)(g_App.Plugins ? g_App.Plugins->List.size() : 0);)
    if (LoadPlugin(i)) i++;
  // Saved at the exit even when the launcher is never shown.
  if (KeepHostListInSettings()) s.PendingSave = 1;
  g_StoreOutlets.BroadcastPluginEvent = BroadcastPluginEvent;
  g_LaunchPlatform.PluginItemEvent = LaunchPluginEvent;
}

void StopPluginHost() {
  g_LaunchPlatform.PluginItemEvent = nullptr;
  g_StoreOutlets.BroadcastPluginEvent = nullptr;
  FreePluginProbeList();
  UnloadAllPlugins();
}
