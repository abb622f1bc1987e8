#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <thread>


#include "plugins/host.h"
#include "plugins/plugindata.h"
#include "plugins/services.h"
#include "plugins/vnplugin.h"
#include "plugin_fixture.h"
#include "store/items.h"

namespace {

using Lines = std::vector<std::string>;

// What one library in Plugins\ does to the loader: loaded or not, and the
// events it saw (its log stays empty when it never got a handler).
struct LoadCase {
  const char* What;
  const wchar_t* Kind;  // fixture, "text" for a text file, null for none
  int Loaded;
  Lines Events;
};

TEST_F(PluginHostTest, LoaderAcceptsOnlyAWorkingPluginOfTheVersion) {
  const LoadCase cases[] = {
      {"missing file", nullptr, 0, {}},
      {"not a PE file", L"text", 0, {}},
      {"no export", L"noexport", 0, {}},
      {"one below the version", L"old", 0, {"1 0 0", "3 0 0"}},
      {"the version exactly", L"exact", 1, {"1 0 0", "2 0 0"}},
      {"a later version", L"good", 1, {"1 0 0", "2 0 0"}},
      {"refused at PE_INIT", L"refuse", 0, {"1 0 0", "2 0 0", "3 0 0"}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::wstring name = L"P.dll";
    DeleteFileW((Plugins + L"\\" + name).c_str());
    DeleteFileW((Plugins + L"\\" + name + L".log").c_str());
    if (c.Kind && !wcscmp(c.Kind, L"text"))
      ASSERT_TRUE(WriteFileBytes(Plugins + L"\\" + name, "not a library\r\n"));
    else if (c.Kind)
      Install(c.Kind, name);
    EXPECT_EQ(c.Loaded, AddPlugin(name.c_str(), 1));
    EXPECT_EQ(c.Loaded, Count());
    EXPECT_EQ(c.Loaded ? 0 : -1, FindPlugin(name.c_str()));
    EXPECT_EQ(c.Events, Events(name));
    EXPECT_EQ(c.Loaded != 0, Loaded(name)) << "a refused library is freed";
    UnloadAllPlugins();
    EXPECT_FALSE(Loaded(name));
  }
}

TEST_F(PluginHostTest, NamesThatLeaveThePluginsFolderOrNameADeviceAreRefused) {
  Install(L"good", L"Sample.dll");
  ASSERT_TRUE(CreateDirectoryW((Plugins + L"\\sub").c_str(), nullptr));
  Install(L"good", L"sub\\Sample.dll");
  const wchar_t* names[] = {L"..\\Plugins\\Sample.dll", L"sub\\Sample.dll", L"sub/Sample.dll",
                            L"C:Sample.dll", L"Sample.dll:stream", L"", L"..", L"con.dll", L"NUL", L"com1.dll",
                            L"LPT9.x"};
  for (size_t i = 0; i < ARRAYSIZE(names); i++) {
    const wchar_t* n = names[i];
    SCOPED_TRACE(testing::Message() << "name #" << i);
    EXPECT_EQ(0, AddPlugin(n, 0));
    EXPECT_EQ(0, AddPlugin(n, 1));
    EXPECT_EQ(0, Count());
  }
  EXPECT_EQ(0, AddPlugin(nullptr, 1));
  EXPECT_EQ(-1, FindPlugin(nullptr));
  // Names that only look alike stay allowed.
  for (const wchar_t* n : {L"console.dll", L"com10.dll", L"nul1.dll"}) EXPECT_TRUE(IsPluginFileName(n)) << n;
}

TEST_F(PluginHostTest, ANameInOtherCaseIsTheSamePlugin) {
  Install(L"good", L"Sample.dll");
  ASSERT_EQ(1, AddPlugin(L"Sample.dll", 1));
  EXPECT_EQ(1, AddPlugin(L"SAMPLE.DLL", 1));
  EXPECT_EQ(1, AddPlugin(L"sample.dll", 0));
  EXPECT_EQ(1, Count());
  EXPECT_EQ(0, FindPlugin(L"sAmPlE.dLl"));
  EXPECT_EQ((Lines{"1 0 0", "2 0 0"}), Events(L"Sample.dll")) << "loaded once";
}

TEST_F(PluginHostTest, UnloadingRenumbersTheLaterPluginsInOrder) {
  for (const wchar_t* n : {L"A.dll", L"B.dll", L"C.dll"}) {
    Install(L"good", n);
    ASSERT_EQ(1, AddPlugin(n, 1));
  }
  UnloadPlugin(0);
  EXPECT_EQ((Lines{"1 0 0", "2 0 0", "3 0 0"}), Events(L"A.dll"));
  EXPECT_EQ((Lines{"1 0 0", "2 1 0", "4 0 0"}), Events(L"B.dll"));
  EXPECT_EQ((Lines{"1 0 0", "2 2 0", "4 1 0"}), Events(L"C.dll"));
  EXPECT_FALSE(Loaded(L"A.dll"));
  EXPECT_EQ(0, FindPlugin(L"B.dll"));
  EXPECT_EQ(1, FindPlugin(L"C.dll"));
  UnloadPlugin(5);
  UnloadPlugin(-1);
  EXPECT_EQ(2, Count());
  EXPECT_EQ(0, LoadPlugin(2));
  EXPECT_EQ(0, LoadPlugin(-1));
  // Exit: each told once, in load order, no renumbering, libraries freed.
  UnloadAllPlugins();
  EXPECT_EQ("3 0 0", Events(L"B.dll").back());
  EXPECT_EQ("3 0 0", Events(L"C.dll").back());
  EXPECT_EQ(4u, Events(L"C.dll").size());
  EXPECT_FALSE(Loaded(L"B.dll") || Loaded(L"C.dll"));
}

TEST_F(PluginHostTest, BroadcastSendsTheStateWordWhereItBelongsAndAndsTheResults) {
  EXPECT_EQ(1, BroadcastPluginEvent(PN_SHOWN, 77)) << "nobody listening";
  Install(L"good", L"Sample.dll");
  ASSERT_EQ(1, AddPlugin(L"Sample.dll", 1));
  g_App.Settings.Status = STATUS_PINNED | STATUS_RESTRICTED | 0x100;
  g_App.RunState = RS_HOOKS_ON;
  const int codes[] = {PN_SHOWN, PN_HIDDEN, PN_ITEMEXECUTED, PN_PAGECHANGED, PN_PAGESRESET,
                       PN_VIEWMODE, PN_PIN, PN_RESTRICT, PN_UNHOOK};
  for (int code : codes) EXPECT_EQ(1, BroadcastPluginEvent(code, 77));
  Lines got = Events(L"Sample.dll");
  got.erase(got.begin(), got.begin() + 2);
  // 0x10006: pinned, restricted, hooks active; the other bits of Status stay out.
  EXPECT_EQ((Lines{"10001 65542 0", "10002 65542 0", "10003 77 0", "10004 77 0", "10006 77 0",
                   "10008 65542 0", "10009 65542 0", "1000a 65542 0", "1000b 65542 0"}),
            got);
  g_App.RunState = 0;
  g_App.Settings.Status = STATUS_VIEWMODE2;
  EXPECT_EQ(1u, GetPluginStateWord());
}

TEST_F(PluginHostTest, ValuesWrittenDuringInitAreSavedAtOnceAndReadAtTheNextLoad) {
  Install(L"good", L"Sample.dll");
  ASSERT_EQ(1, AddPlugin(L"Sample.dll", 1));
  std::wstring file = Data + L"\\PluginData\\Sample.ini";
  std::string first = ReadFileBytes(file);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(0u, g_App.Plugins->List[0]->Flags & PRF_CHANGED);
  UnloadPlugin(0);
  ASSERT_EQ(1, AddPlugin(L"Sample.dll", 1));
  EXPECT_EQ(2, GetPluginInt(0, L"Counters", L"Starts", 0)) << "read back, counted on";
  EXPECT_STREQ(L"Sample [one]", GetPluginString(0, nullptr, L"Name"));
  Lines log = Log(L"Sample.dll");
  EXPECT_NE(std::find(log.begin(), log.end(), "svc badkey 0"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "svc wrongindex -7"), log.end());
}

TEST_F(PluginHostTest, ItemEventsReachThePluginTheItemNames) {
  Install(L"good", L"Sample.dll");
  ASSERT_EQ(1, AddPlugin(L"Sample.dll", 1));
  ButtonInfo item = {};
  wchar_t other[] = L"Other.dll", same[] = L"SAMPLE.dll";
  item.File = other;
  EXPECT_EQ(-1, PluginItemEvent(&item, PE_ITEMLAUNCH, 0x10003, 1));
  EXPECT_EQ(-1, PluginItemEvent(nullptr, PE_ITEMLAUNCH, 0x10003, 1));
  item.File = same;
  EXPECT_EQ(1, PluginItemEvent(&item, PE_ITEMLAUNCH, 0x10003, 1));
  EXPECT_EQ("6 65539 1", Events(L"Sample.dll").back());
}

// The sample plug-in held inside PE_ITEMEXECUTE on a launch thread until
// the test lets it go.
struct HeldExecute {
  HANDLE Inside = CreateEventW(nullptr, TRUE, FALSE, L"VnSampleInsideExecute");
  HANDLE Release = CreateEventW(nullptr, TRUE, FALSE, L"VnSampleReleaseExecute");
  wchar_t File[16] = L"Sample.dll";
  ButtonInfo Item = {};
  int Result = 0;
  std::thread Launch;

  HeldExecute() {
    Item.File = File;
    Launch = std::thread([this] { Result = PluginItemEvent(&Item, PE_ITEMEXECUTE, 0x10001, 0); });
  }
  bool IsInside() { return WaitForSingleObject(Inside, 5000) == WAIT_OBJECT_0; }
  void Finish() {
    SetEvent(Release);
    if (Launch.joinable()) Launch.join();
  }
  ~HeldExecute() {
    Finish();
    CloseHandle(Inside);
    CloseHandle(Release);
  }
};

size_t LineAt(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) - lines.begin();
}

// The UI thread unloads the plug-in while a launch thread is inside its
// PE_ITEMEXECUTE: PE_UNLOAD and the freeing wait until the call returned.
TEST_F(PluginHostTest, UnloadWaitsForAnExecuteInProgressOnALaunchThread) {
  Install(L"good", L"Sample.dll");
  ASSERT_EQ(1, AddPlugin(L"Sample.dll", 1));
  HeldExecute held;
  ASSERT_TRUE(held.IsInside());
  std::atomic<bool> unloadReturned(false);
  // Lets the call go once the unload has had its chance to act on it.
  std::thread releaser([&] {
    for (int i = 0; i < 30 && !unloadReturned; i++) Sleep(10);
    held.Finish();
  });
  int unloaded = UnloadPlugin(0);
  unloadReturned = true;
  releaser.join();
  EXPECT_EQ(1, unloaded);
  EXPECT_EQ(1, held.Result);
  EXPECT_EQ(0, Count());
  Lines log = Log(L"Sample.dll");
  ASSERT_LT(LineAt(log, "executed 65537"), log.size());
  ASSERT_LT(LineAt(log, "event 3 0 0"), log.size());
  EXPECT_LT(LineAt(log, "executed 65537"), LineAt(log, "event 3 0 0")) << "PE_UNLOAD during its own call";
  EXPECT_FALSE(Loaded(L"Sample.dll"));
}

// A clock that runs a second at each look.
DWORD WINAPI FastClock(void) {
  static DWORD clock;
  return clock += 1000;
}

// A call that outlasts the wait: the plug-in stays loaded and unheard of
// any unload, the launch road keeps using it, and a later unload works.
TEST_F(PluginHostTest, UnloadGivesUpOnACallThatOutlastsTheWait) {
  Install(L"good", L"Sample.dll");
  ASSERT_EQ(1, AddPlugin(L"Sample.dll", 1));
  HeldExecute held;
  ASSERT_TRUE(held.IsInside());
  auto saved = g_PluginHostSeams.GetTickCount;
  g_PluginHostSeams.GetTickCount = FastClock;
  EXPECT_EQ(0, UnloadPlugin(0));
  g_PluginHostSeams.GetTickCount = saved;
  EXPECT_EQ(1, Count());
  EXPECT_EQ(0, FindPlugin(L"Sample.dll"));
  EXPECT_TRUE(Loaded(L"Sample.dll"));
  EXPECT_EQ(LineAt(Events(L"Sample.dll"), "3 0 0"), Events(L"Sample.dll").size()) << "never told";
  ButtonInfo item = {};
  wchar_t file[] = L"Sample.dll";
  item.File = file;
  EXPECT_EQ(1, PluginItemEvent(&item, PE_ITEMLAUNCH, 0x10002, 0)) << "still open for calls";
  held.Finish();
  EXPECT_EQ(1, UnloadPlugin(0));
  EXPECT_EQ("3 0 0", Events(L"Sample.dll").back());
  EXPECT_FALSE(Loaded(L"Sample.dll"));
}

// A window of the UI thread that, sent WM_APP, lets the held call end and
// right then unloads plug-in 0 (WM_APP + 1: unloads every plug-in, as the
// program's end does).
struct NestedUnload {
  static inline int result;
  static inline HANDLE release;
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_APP || m == WM_APP + 1) SetEvent(release);
    if (m == WM_APP) result = UnloadPlugin(0);
    if (m == WM_APP + 1) UnloadAllPlugins();
    return DefWindowProcW(w, m, wp, lp);
  }
  // A window of this thread to send those to.
  static HWND Make() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"VnNestedUnload";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
};

// While the UI thread waits for the call, it handles what other threads
// send it; one such message unloads the same plug-in again, another every
// plug-in. Neither may free the record the first unload is waiting on: the
// second unload is refused, the unload of all leaves that plug-in to it.
TEST_F(PluginHostTest, AnUnloadArrivingDuringTheWaitForTheSamePluginLeavesItToTheFirst) {
  for (UINT message : {WM_APP, WM_APP + 1}) {
    SCOPED_TRACE(message == WM_APP ? "the same plug-in unloaded again" : "every plug-in unloaded");
    Install(L"good", L"Sample.dll");
    DeleteFileW((Plugins + L"\\Sample.dll.log").c_str());
    ASSERT_EQ(1, AddPlugin(L"Sample.dll", 1));
    NestedUnload::result = -1;
    HWND w = NestedUnload::Make();
    ASSERT_TRUE(w);
    HeldExecute held;
    NestedUnload::release = held.Release;
    ASSERT_TRUE(held.IsInside());
    // The call is held until the message is handled: it comes during the wait.
    DWORD_PTR answer = 0;
    LRESULT handled = 0;
    std::thread other([&] { handled = SendMessageTimeoutW(w, message, 0, 0, SMTO_NORMAL, 10000, &answer); });
    EXPECT_EQ(1, UnloadPlugin(0));
    other.join();
    held.Finish();
    DestroyWindow(w);
    EXPECT_NE(0, handled) << "the message came during the wait";
    if (message == WM_APP) {
      EXPECT_EQ(0, NestedUnload::result);
    }
    EXPECT_EQ(0, Count());
    Lines events = Events(L"Sample.dll");
    EXPECT_EQ(1, std::count(events.begin(), events.end(), "3 0 0")) << "told once";
    EXPECT_FALSE(Loaded(L"Sample.dll"));
  }
}

// A handler of our own behind the loader's seams: on PN_SHOWN it unloads
// its own plug-in, and notes whether it heard PE_UNLOAD while still inside.
struct SelfUnloader {
  static inline int inside = 0, unloadInside = 0, unloadResult = -1, unloads = 0;
  static int WINAPI Handler(UINT event, INT_PTR, INT_PTR) {
    switch (event) {
      case PE_QUERY:
        return (int)VN_PLUGIN_VERSION;
      case PE_UNLOAD:
        unloads++;
        unloadInside += inside;
        return 1;
      case PN_SHOWN:
        inside = 1;
        unloadResult = UnloadPlugin(0);
        inside = 0;
        return 1;
    }
    return 1;
  }
  static HMODULE WINAPI Load(LPCWSTR) { return GetModuleHandleW(nullptr); }
  static FARPROC WINAPI Bind(HMODULE, LPCSTR) { return (FARPROC)(void*)Handler; }
  static BOOL WINAPI Free(HMODULE) { return TRUE; }
};

TEST_F(PluginHostTest, APluginThatUnloadsItselfInsideItsOwnCallStaysLoaded) {
  PluginHostSeams saved = g_PluginHostSeams;
  g_PluginHostSeams.LoadLibraryW = SelfUnloader::Load;
  g_PluginHostSeams.GetProcAddress = SelfUnloader::Bind;
  g_PluginHostSeams.FreeLibrary = SelfUnloader::Free;
  ASSERT_EQ(1, AddPlugin(L"Self.dll", 1));
  DWORD start = GetTickCount();
  BroadcastPluginEvent(PN_SHOWN, 0);
  EXPECT_LT(GetTickCount() - start, 1000u) << "no wait for a call on this very thread";
  EXPECT_EQ(0, SelfUnloader::unloadInside) << "PE_UNLOAD during its own call";
  EXPECT_EQ(0, SelfUnloader::unloadResult);
  EXPECT_EQ(1, Count());
  EXPECT_EQ(1, UnloadPlugin(0));
  EXPECT_EQ(1, SelfUnloader::unloads);
  g_PluginHostSeams = saved;
}

// Each sample lends its own caption text on PN_SHOWN; the last one shown
// is on the caption. Only its own unload takes it away.
TEST_F(PluginHostTest, ACaptionLentByAPluginGoesWithItAndWithNoOther) {
  Install(L"good", L"A.dll");
  Install(L"good", L"B.dll");
  ASSERT_EQ(1, AddPlugin(L"A.dll", 1));
  ASSERT_EQ(1, AddPlugin(L"B.dll", 1));
  BroadcastPluginEvent(PN_SHOWN, 0);
  const wchar_t* shown = g_App.Render.CaptionText;
  ASSERT_NE(nullptr, shown);
  EXPECT_STREQ(L"Sample plug-in caption", shown);
  HMODULE b = GetModuleHandleW((Plugins + L"\\B.dll").c_str());
  HMODULE from = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 shown, &from));
  ASSERT_EQ(b, from) << "B, shown last, lent the caption";
  UnloadPlugin(0);
  EXPECT_EQ(shown, g_App.Render.CaptionText) << "A's unload leaves B's caption";
  UnloadPlugin(0);
  EXPECT_EQ(nullptr, g_App.Render.CaptionText);
}

// A plug-in that ends its handler with the caption service (a tail call:
// the service sees the launcher's return address) and lends heap text,
// freed when it leaves. The caption goes with that plug-in only.
TEST_F(PluginHostTest, AHeapCaptionLentThroughATailCallGoesWithItsPlugin) {
  Install(L"good", L"Other.dll");
  Install(L"heapcaption", L"Heap.dll");
  ASSERT_EQ(1, AddPlugin(L"Other.dll", 1));
  ASSERT_EQ(1, AddPlugin(L"Heap.dll", 1));
  BroadcastPluginEvent(PN_SHOWN, 0);
  const wchar_t* shown = g_App.Render.CaptionText;
  ASSERT_NE(nullptr, shown);
  ASSERT_STREQ(L"Heap caption", shown) << "shown last";
  HMODULE from = nullptr;
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  shown, &from))
      << "the text lies outside any image";
  UnloadPlugin(FindPlugin(L"Other.dll"));
  EXPECT_EQ(shown, g_App.Render.CaptionText) << "another plug-in's unload leaves it";
  UnloadPlugin(FindPlugin(L"Heap.dll"));
  EXPECT_EQ(nullptr, g_App.Render.CaptionText) << "the caption would draw freed memory";
}

// A caption lent from a thread in no plug-in's call, by code that is no
// plug-in's: who lent it is not known, so any plug-in's unload takes it.
TEST_F(PluginHostTest, ACaptionOfALenderNotKnownGoesAtAnyUnload) {
  Install(L"good", L"A.dll");
  ASSERT_EQ(1, AddPlugin(L"A.dll", 1));
  static wchar_t text[] = L"Whose?";
  std::thread lender([] { GetPluginServices()->SetCaptionText(text, 0); });
  lender.join();
  ASSERT_EQ(text, g_App.Render.CaptionText);
  UnloadPlugin(0);
  EXPECT_EQ(nullptr, g_App.Render.CaptionText);
}

// The Plugins options page's list: loaded plug-ins checked, usable ones
// unchecked, the rest not listed; the probed libraries go with the list.
TEST_F(PluginHostTest, ThePluginListShowsUsableLibrariesAndWhichAreLoaded) {
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | LVS_REPORT, 0, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_TRUE(list);
  FillPluginList(list);
  EXPECT_EQ(0, SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) << "an empty folder";
  Install(L"good", L"A.dll");
  Install(L"exact", L"B.dll");
  Install(L"old", L"C.dll");
  Install(L"refuse", L"D.dll");
  Install(L"noexport", L"E.dll");
  ASSERT_TRUE(WriteFileBytes(Plugins + L"\\F.dll", "text"));
  ASSERT_EQ(1, AddPlugin(L"A.dll", 1));
  FillPluginList(list);
  ASSERT_EQ(2, SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  wchar_t text[300];
  for (int row = 0; row < 2; row++) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    item.stateMask = LVIS_STATEIMAGEMASK | LVIS_SELECTED;
    item.iItem = row;
    item.pszText = text;
    item.cchTextMax = 300;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&item));
    // The sample fills the whole name buffer: the row shows 255 units.
    EXPECT_EQ(std::wstring(255, L'S'), text);
    EXPECT_EQ(row, (int)item.lParam);
    EXPECT_EQ(row == 0 ? 2u : 1u, (item.state & LVIS_STATEIMAGEMASK) >> 12) << "checked when loaded";
    EXPECT_EQ(row == 0, (item.state & LVIS_SELECTED) != 0);
  }
  EXPECT_STREQ(L"A.dll", GetPluginRowFileName(0));
  EXPECT_EQ(1, IsPluginRowLoaded(0));
  EXPECT_EQ(0, IsPluginRowLoaded(1));
  EXPECT_EQ(0, IsPluginRowLoaded(2));
  EXPECT_EQ((Lines{"1 0 0", "2 -1 0"}), Events(L"B.dll")) << "probed with index -1";
  EXPECT_EQ((Lines{"1 0 0", "2 -1 0", "3 0 0"}), Events(L"D.dll"));
  EXPECT_FALSE(Loaded(L"C.dll") || Loaded(L"D.dll") || Loaded(L"E.dll"));
  FreePluginProbeList();
  EXPECT_FALSE(Loaded(L"B.dll"));
  EXPECT_TRUE(Loaded(L"A.dll")) << "the loaded plug-in stays";
  EXPECT_EQ((Lines{"1 0 0", "2 0 0", "1 0 0"}), Events(L"A.dll")) << "queried, never unloaded by the page";
  DestroyWindow(list);
}

// --- the sample's note of what runs ---------------------------------------------------

// The entry of a module's import table through which it calls a function of
// another library, or null.
void** ImportSlot(HMODULE module, const char* library, const char* function) {
  BYTE* base = (BYTE*)module;
  IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
  IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return nullptr;
  for (IMAGE_IMPORT_DESCRIPTOR* d = (IMAGE_IMPORT_DESCRIPTOR*)(base + dir.VirtualAddress); d->Name; d++) {
    if (lstrcmpiA((const char*)(base + d->Name), library)) continue;
    IMAGE_THUNK_DATA* names = (IMAGE_THUNK_DATA*)(base + d->OriginalFirstThunk);
    IMAGE_THUNK_DATA* slots = (IMAGE_THUNK_DATA*)(base + d->FirstThunk);
    for (; names->u1.AddressOfData; names++, slots++) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      IMAGE_IMPORT_BY_NAME* name = (IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData);
      if (!strcmp((const char*)name->Name, function)) return (void**)&slots->u1.Function;
    }
  }
  return nullptr;
}

// A thread of this process that runs until it is told to end.
struct PassingThread {
  HANDLE End = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD Id = 0;
  HANDLE Thread = CreateThread(nullptr, 0, Run, End, 0, &Id);
  static DWORD WINAPI Run(LPVOID end) {
    WaitForSingleObject((HANDLE)end, 20000);
    return 0;
  }
  // Ends it and lets go of it: its id then opens nothing.
  void Finish() {
    SetEvent(End);
    if (!Thread) return;
    WaitForSingleObject(Thread, 5000);
    CloseHandle(Thread);
    Thread = nullptr;
  }
  ~PassingThread() {
    Finish();
    CloseHandle(End);
  }
};
PassingThread* g_Passing;

// The sample's OpenThread: the passing thread ends just before the sample
// looks at it, after its list of threads was taken.
HANDLE WINAPI OpenAfterThePassingThreadEnded(DWORD access, BOOL inherit, DWORD id) {
  if (g_Passing && id == g_Passing->Id) g_Passing->Finish();
  return OpenThread(access, inherit, id);
}

// Two threads: one listed by the sample as it notes what runs at its
// unload, held until the sample opens it and ending right then. A thread
// that is gone is left out of the note, not noted as started nowhere known.
TEST_F(PluginHostTest, TheSampleLeavesOutAThreadThatEndedWhileItLooked) {
  Install(L"good", L"Sample.dll");
  ASSERT_EQ(1, AddPlugin(L"Sample.dll", 1));
  HMODULE sample = GetModuleHandleW((Plugins + L"\\Sample.dll").c_str());
  ASSERT_NE(nullptr, sample);
  void** slot = ImportSlot(sample, "kernel32.dll", "OpenThread");
  ASSERT_NE(nullptr, slot);
  DWORD old = 0;
  ASSERT_TRUE(VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old));
  *slot = (void*)OpenAfterThePassingThreadEnded;
  VirtualProtect(slot, sizeof *slot, old, &old);
  PassingThread passing;
  ASSERT_NE(nullptr, passing.Thread);
  g_Passing = &passing;

  EXPECT_EQ(1, UnloadPlugin(0));
  g_Passing = nullptr;
  EXPECT_EQ(nullptr, passing.Thread) << "the sample never looked at the passing thread";
  std::string unload;
  for (const std::string& l : Log(L"Sample.dll"))
    if (l.rfind("unload ", 0) == 0) unload = l;
  ASSERT_FALSE(unload.empty());
  EXPECT_EQ(std::string::npos, (unload + " ").find(" - ")) << unload;
}

}  // namespace
