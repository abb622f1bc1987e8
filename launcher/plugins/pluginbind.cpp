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

// The settings name the host's list: a plug-in that failed to load is
// not tried again at every start. 1 when the names changed.
static int KeepHostListInSettings() {
  if (!g_App.Plugins) return SetPluginNames(nullptr, 0);
  std::vector<const wchar_t*> names;
  for (const auto& r : g_App.Plugins->List) names.push_back(r->FileName.c_str());
  return SetPluginNames(names.data(), (int)names.size());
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
