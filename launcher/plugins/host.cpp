#include "plugins/host.h"

#include <commctrl.h>
#include <algorithm>
#include <shlwapi.h>
#include <wchar.h>

#include "plugins/plugindata.h"
#include "plugins/services.h"
#include "plugins/vnplugin.h"
#include "state.h"
#include "store/paths.h"

PluginHostSeams g_PluginHostSeams = {::LoadLibraryW, ::GetProcAddress, ::FreeLibrary, ::GetTickCount};

static CRITICAL_SECTION* HostLock() {
  static CRITICAL_SECTION lock;
  static bool ready = [] {
    InitializeCriticalSection(&lock);
    return true;
  }();
  (void)ready;
  return &lock;
}

void LockPlugins() { EnterCriticalSection(HostLock()); }
void UnlockPlugins() { LeaveCriticalSection(HostLock()); }

static PluginHostState& Host() {
  if (!g_App.Plugins) g_App.Plugins = new PluginHostState();
  return *g_App.Plugins;
}

static int Count() {
  LockPlugins();
  int n = (int)Host().List.size();
  UnlockPlugins();
  return n;
}

int IsPluginFileName(const wchar_t* name) {
  if (!name || !name[0] || !wcscmp(name, L".") || !wcscmp(name, L"..")) return 0;
  if (wcspbrk(name, L"\\/:")) return 0;
  if (wcslen(name) >= MAX_PATH) return 0;
  // "con.dll" and its kind open a device, not a file, up to Windows 10.
  wchar_t stem[6] = {};
  size_t n = wcscspn(name, L".");
  if (n == 3 || n == 4) {
    for (size_t i = 0; i < n; i++) stem[i] = towupper(name[i]);
    static const wchar_t* const devices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* d : devices)
      if (!wcscmp(stem, d)) return 0;
    if (n == 4 && (!wcsncmp(stem, L"COM", 3) || !wcsncmp(stem, L"LPT", 3)) && stem[3] >= L'1' && stem[3] <= L'9')
      return 0;
  }
  return 1;
}

int FindPlugin(const wchar_t* fileName) {
  if (!fileName) return -1;
  LockPlugins();
  int found = -1;
  PluginHostState& h = Host();
  for (int i = 0; i < (int)h.List.size(); i++)
    if (!_wcsicmp(h.List[i]->FileName.c_str(), fileName)) {
      found = i;
      break;
    }
  UnlockPlugins();
  return found;
}

int AddPlugin(const wchar_t* fileName, int load) {
  if (!IsPluginFileName(fileName)) return 0;
  if (FindPlugin(fileName) >= 0) return 1;
  std::unique_ptr<PluginRecord> r(new (std::nothrow) PluginRecord());
  if (!r) return 0;
  r->Flags = 0;
  r->Module = nullptr;
  r->Handler = nullptr;
  r->Calls = 0;
  r->Open = 0;
  r->Unloading = 0;
  r->FileName = fileName;
  LockPlugins();
  Host().List.push_back(std::move(r));
  int index = Count() - 1;
  UnlockPlugins();
  return load ? LoadPlugin(index) : 1;
}

static PluginRecord* Record(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  return Host().List[index].get();
}

// Builds <program folder>\Plugins\<file>; 0 when it does not fit.
static int BuildPluginPath(const wchar_t* file, wchar_t* out) {
  wchar_t folder[MAX_PATH];
  if (!BuildProgramFilePath(L"Plugins", folder, MAX_PATH)) return 0;
  if (wcslen(folder) + 1 + wcslen(file) >= MAX_PATH) return 0;
  return PathCombineW(out, folder, file) != nullptr;
}

// A probe shares its library with the loaded plug-in of the same name; once
// that one heard PE_INIT it hears PE_UNLOAD from UnloadPlugin, not the probe.
static void MarkProbesLoaded(const wchar_t* fileName) {
  LockPlugins();
  for (auto& probe : Host().Probe)
    if (!_wcsicmp(probe->FileName.c_str(), fileName)) probe->Flags |= PRF_WASLOADED;
  UnlockPlugins();
}

// Calls of a plug-in's handler made on this thread and not yet returned,
// innermost first: an unload from inside one of them cannot wait for it.
struct PluginCallFrame {
  const PluginRecord* Record;
  PluginCallFrame* Outer;
};
static thread_local PluginCallFrame* t_pluginCalls;

static int IsInsideOnThisThread(const PluginRecord* r) {
  for (PluginCallFrame* f = t_pluginCalls; f; f = f->Outer)
    if (f->Record == r) return 1;
  return 0;
}

HMODULE CallingPluginModule() { return t_pluginCalls ? t_pluginCalls->Record->Module : nullptr; }

// Calls a handler of the record (loaded or probed) with a frame on this
// thread's list.
static int CallFramed(const PluginRecord* r, UINT event, INT_PTR arg1, INT_PTR arg2) {
  PluginCallFrame frame = {r, t_pluginCalls};
  t_pluginCalls = &frame;
  int result = r->Handler(event, arg1, arg2);
  t_pluginCalls = frame.Outer;
  return result;
}

// Calls the handler with the call counted on the record; the count was
// taken by the caller and is given back here.
static int CallCounted(PluginRecord* r, UINT event, INT_PTR arg1, INT_PTR arg2) {
  int result = CallFramed(r, event, arg1, arg2);
  InterlockedDecrement(&r->Calls);
  return result;
}

static int CallPlugin(PluginRecord* r, UINT event, INT_PTR arg1, INT_PTR arg2) {
  InterlockedIncrement(&r->Calls);
  return CallCounted(r, event, arg1, arg2);
}

// The open record at index with a call counted on it; null when there is
// none, or it is not accepted yet, or it is being unloaded.
static PluginRecord* EnterPlugin(int index) {
  LockPlugins();
  PluginRecord* r = Record(index);
  if (r && (!r->Handler || !r->Open)) r = nullptr;
  if (r) InterlockedIncrement(&r->Calls);
  UnlockPlugins();
  return r;
}

static PluginRecord* EnterPluginNamed(const wchar_t* fileName) {
  LockPlugins();
  PluginRecord* r = EnterPlugin(FindPlugin(fileName));
  UnlockPlugins();
  return r;
}

int CallPluginNamed(const wchar_t* fileName, UINT event, INT_PTR arg1, INT_PTR arg2) {
  PluginRecord* r = fileName ? EnterPluginNamed(fileName) : nullptr;
  if (!r) return -1;
  return CallCounted(r, event, arg1, arg2);
}

int IsPluginModule(HMODULE module) {
  if (!module) return 0;
  int found = 0;
  LockPlugins();
  if (g_App.Plugins) {
    for (auto& r : g_App.Plugins->List) found |= r->Module == module;
    for (auto& r : g_App.Plugins->Probe) found |= r->Module == module;
  }
  UnlockPlugins();
  return found;
}

// Waits until no call of the closed records is in progress, handling the
// messages other threads send to this one meanwhile (a plug-in at work on a
// launch thread may be waiting for the launcher's window). 1 when none is
// left within the wait.
static int WaitForPluginCalls(PluginRecord* const* records, int count) {
  DWORD start = g_PluginHostSeams.GetTickCount();
  for (;;) {
    int busy = 0;
    for (int i = 0; i < count; i++) busy |= records[i]->Calls != 0;
    if (!busy) return 1;
    if (g_PluginHostSeams.GetTickCount() - start >= kPluginBusyWaitMs) return 0;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

static int PositionOf(const PluginRecord* r) {
  LockPlugins();
  int found = -1;
  PluginHostState& h = Host();
  for (int i = 0; i < (int)h.List.size(); i++)
    if (h.List[i].get() == r) found = i;
  UnlockPlugins();
  return found;
}

int LoadPlugin(int index) {
  PluginRecord* r = Record(index);
  if (!r) return 0;
  wchar_t path[MAX_PATH];
  HMODULE module = BuildPluginPath(r->FileName.c_str(), path) ? g_PluginHostSeams.LoadLibraryW(path) : nullptr;
  LockPlugins();
  r->Module = module;
  if (module)
    r->Handler = (PluginHandlerFn)(void*)g_PluginHostSeams.GetProcAddress(module, "VnPluginEventHandler");
  UnlockPlugins();
  int ok = r->Handler != nullptr;
  if (ok) {
    MarkProbesLoaded(r->FileName.c_str());
    // The buffer is ours: a plug-in that fills all of it still leaves a
    // terminated name.
    wchar_t name[VN_PLUGIN_NAME_CHARS] = {};
    DWORD version = (DWORD)CallPlugin(r, PE_QUERY, (INT_PTR)name, VN_PLUGIN_NAME_CHARS);
    name[VN_PLUGIN_NAME_CHARS - 1] = 0;
    ok = version >= VN_PLUGIN_VERSION;
  }
  if (ok) {
    LoadPluginData(index);
    ok = CallPlugin(r, PE_INIT, index, (INT_PTR)GetPluginServices()) != 0;
  }
  if (!ok) {
    // Never open: no other thread can be inside it.
    UnloadPlugin(index);
    return 0;
  }
  InterlockedExchange(&r->Open, 1);
  if (r->Flags & PRF_CHANGED) SavePluginData(index);
  return 1;
}

int UnloadPlugin(int index) {
  LockPlugins();
  PluginRecord* r = Record(index);
  if (r && InterlockedExchange(&r->Unloading, 1)) r = nullptr;
  LONG wasOpen = r ? InterlockedExchange(&r->Open, 0) : 0;
  UnlockPlugins();
  if (!r) return 0;
  if (IsInsideOnThisThread(r) || !WaitForPluginCalls(&r, 1)) {
    InterlockedExchange(&r->Open, wasOpen);
    InterlockedExchange(&r->Unloading, 0);
    return 0;
  }
  if (r->Handler) CallPlugin(r, PE_UNLOAD, 0, 0);
  // A caption the plug-in lent us must not outlive its library; a setter
  // that kept the caption busy may lend one yet: the library stays.
  int freeable = ForgetPluginCaption(r->Module);
  // Messages handled during the wait may have moved it; nothing else takes
  // a record that is being unloaded out of the list.
  std::unique_ptr<PluginRecord> gone;
  LockPlugins();
  index = PositionOf(r);
  if (index < 0) {
    UnlockPlugins();
    return 1;  // not listed: no longer loaded, and not ours to free
  }
  PluginHostState& h = Host();
  gone = std::move(h.List[index]);
  h.List.erase(h.List.begin() + index);
  UnlockPlugins();
  if (gone->Module && freeable) g_PluginHostSeams.FreeLibrary(gone->Module);
  for (int i = index; i < Count(); i++) {
    PluginRecord* later = EnterPlugin(i);
    if (later) CallCounted(later, PE_RENUMBER, i, 0);
  }
  return 1;
}

void UnloadAllPlugins() {
  // A record whose unload is under way (this runs from a message handled
  // during its wait) is left to that unload, which still holds it.
  std::vector<PluginRecord*> closing;
  LockPlugins();
  if (g_App.Plugins)
    for (auto& r : Host().List) {
      if (InterlockedExchange(&r->Unloading, 1)) continue;
      InterlockedExchange(&r->Open, 0);
      closing.push_back(r.get());
    }
  UnlockPlugins();
  WaitForPluginCalls(closing.data(), (int)closing.size());
  // In load order, each told before its library goes; no renumbering.
  for (PluginRecord* r : closing)
    if (r->Handler && !r->Calls && !IsInsideOnThisThread(r)) CallPlugin(r, PE_UNLOAD, 0, 0);
  LockPlugins();
  std::vector<std::unique_ptr<PluginRecord>> gone;
  if (g_App.Plugins) {
    std::vector<std::unique_ptr<PluginRecord>>& list = Host().List;
    for (size_t i = 0; i < list.size();) {
      if (std::find(closing.begin(), closing.end(), list[i].get()) == closing.end()) {
        i++;
        continue;
      }
      gone.push_back(std::move(list[i]));
      list.erase(list.begin() + i);
    }
  }
  UnlockPlugins();
  for (auto& r : gone) {
    int freeable = ForgetPluginCaption(r->Module);
    // Still at work on another thread: record and library stay for that
    // call, which the ending program will not wait for.
    if (r->Calls || IsInsideOnThisThread(r.get())) {
      r.release();
      continue;
    }
    if (r->Module && freeable) g_PluginHostSeams.FreeLibrary(r->Module);
  }
}

DWORD GetPluginStateWord() {
  DWORD word = g_App.Settings.Status & (VNS_VIEWMODE2 | VNS_PINNED | VNS_RESTRICTED);
  if (g_App.RunState & RS_HOOKS_ON) word |= VNS_HOOKS_ACTIVE;
  return word;
}

int BroadcastPluginEvent(int code, INT_PTR arg) {
  if (code == PN_SHOWN || code == PN_HIDDEN || (code >= PN_VIEWMODE && code <= PN_UNHOOK))
    arg = (INT_PTR)GetPluginStateWord();
  int result = 1;
  if (!g_App.Plugins) return result;
  // Index by index, each call counted: a handler may unload plug-ins, and
  // the launch road announces its launches from its own thread.
  for (int i = 0; i < Count(); i++)
    if (PluginRecord* r = EnterPlugin(i)) result &= CallCounted(r, (UINT)code, arg, 0);
  return result;
}

int PluginItemEvent(ButtonInfo* item, int event, int ref, int flag) {
  if (!item) return -1;
  return CallPluginNamed(item->File, (UINT)event, ref, flag);
}

// --- the probe list of the Plugins options page ------------------------------------

void FreePluginProbeList() {
  if (!g_App.Plugins) return;
  std::vector<std::unique_ptr<PluginRecord>> probes;
  LockPlugins();
  probes.swap(Host().Probe);
  UnlockPlugins();
  for (auto& r : probes) {
    // A loaded plug-in shares the module: it must not hear PE_UNLOAD, nor a
    // second one after the page unloaded it.
    if (r->Handler && !(r->Flags & PRF_WASLOADED) && FindPlugin(r->FileName.c_str()) < 0)
      CallFramed(r.get(), PE_UNLOAD, 0, 0);
    if (ForgetPluginCaption(r->Module) && r->Module) g_PluginHostSeams.FreeLibrary(r->Module);
  }
}

void FillPluginList(HWND listView) {
  FreePluginProbeList();
  wchar_t pattern[MAX_PATH];
  if (!BuildPluginPath(L"*.dll", pattern)) return;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return;
  if (listView) {
    SendMessageW(listView, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    RECT client;
    GetClientRect(listView, &client);
    LVCOLUMNW column = {};
    column.mask = LVCF_WIDTH;
    column.cx = client.right - client.left;
    SendMessageW(listView, LVM_INSERTCOLUMNW, 0, (LPARAM)&column);
  }
  PluginHostState& h = Host();
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!IsPluginFileName(found.cFileName)) continue;
    wchar_t path[MAX_PATH];
    if (!BuildPluginPath(found.cFileName, path)) continue;
    HMODULE module = g_PluginHostSeams.LoadLibraryW(path);
    if (!module) continue;
    std::unique_ptr<PluginRecord> r(new PluginRecord());
    r->FileName = found.cFileName;
    r->Module = module;
    r->Handler = (PluginHandlerFn)(void*)g_PluginHostSeams.GetProcAddress(module, "VnPluginEventHandler");
    wchar_t name[VN_PLUGIN_NAME_CHARS] = {};
    DWORD version = r->Handler ? (DWORD)CallFramed(r.get(), PE_QUERY, (INT_PTR)name, VN_PLUGIN_NAME_CHARS) : 0;
    name[VN_PLUGIN_NAME_CHARS - 1] = 0;
    int loaded = FindPlugin(r->FileName.c_str()) >= 0;
    r->Flags = loaded ? (UINT)PRF_WASLOADED : 0u;
    if (!loaded &&
        !(version >= VN_PLUGIN_VERSION && CallFramed(r.get(), PE_INIT, -1, (INT_PTR)GetPluginServices()))) {
      if (r->Handler && version >= VN_PLUGIN_VERSION) CallFramed(r.get(), PE_UNLOAD, 0, 0);
      if (ForgetPluginCaption(module)) g_PluginHostSeams.FreeLibrary(module);
      continue;
    }
    LockPlugins();
    h.Probe.push_back(std::move(r));
    int index = (int)h.Probe.size() - 1;
    UnlockPlugins();
    if (!listView) continue;
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = name;
    item.lParam = index;
    int row = (int)SendMessageW(listView, LVM_INSERTITEMW, 0, (LPARAM)&item);
    if (row < 0) continue;
    LVITEMW state = {};
    state.stateMask = LVIS_STATEIMAGEMASK;
    state.state = INDEXTOSTATEIMAGEMASK(loaded ? 2 : 1);
    SendMessageW(listView, LVM_SETITEMSTATE, row, (LPARAM)&state);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  if (listView && SendMessageW(listView, LVM_GETITEMCOUNT, 0, 0) > 0) {
    LVITEMW select = {};
    select.stateMask = select.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(listView, LVM_SETITEMSTATE, 0, (LPARAM)&select);
  }
}

const wchar_t* GetPluginRowFileName(int row) {
  PluginHostState& h = Host();
  if (row < 0 || row >= (int)h.Probe.size()) return nullptr;
  return h.Probe[row]->FileName.c_str();
}

int CallPluginRow(int row, UINT event, INT_PTR arg1, INT_PTR arg2) {
  const wchar_t* file = GetPluginRowFileName(row);
  if (!file) return -1;
  // A loaded plug-in's call is counted: an unload waits for it.
  if (FindPlugin(file) >= 0) return CallPluginNamed(file, event, arg1, arg2);
  const PluginRecord* r = Host().Probe[row].get();
  return r->Handler ? CallFramed(r, event, arg1, arg2) : -1;
}

int IsPluginRowLoaded(int row) {
  const wchar_t* file = GetPluginRowFileName(row);
  return file && FindPlugin(file) >= 0 ? 1 : 0;
}
