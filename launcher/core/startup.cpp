#include "core/startup.h"
#include "core/dragdrop.h"
#include "core/menucmd.h"
#include "render/dragfeedback.h"
#include "submenu/drag.h"
#include "submenu/searchwnd.h"
#include "submenu/submenu.h"

#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>
#include <ole2.h>
#include <stdio.h>
#include <wchar.h>

#include "core/commands.h"
#include "core/eventlists.h"
#include "core/hookbind.h"
#include "core/hookctl.h"
#include "core/iteminfo.h"
#include "core/launch.h"
#include "core/mainwnd.h"
#include "core/procwatch.h"
#include "core/showhide.h"
#include "state.h"
#include "core/switches.h"
#include "core/ticker.h"
#include "core/tray.h"
#include "core/triggers.h"
#include "core/winhelpers.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/edgerange.h"
#include "render/draw.h"
#include "render/iconcache.h"
#include "render/paint.h"
#include "render/hittest.h"
#include "render/image.h"
#include "render/skinsel.h"
#include "render/skinzip.h"
#include "resources/resource.h"
#include "store/backup.h"
#include "store/datafolder.h"
#include "store/language.h"
#include "store/outlets.h"
#include "store/paths.h"
#include "store/settings.h"
#include "plugins/host.h"
#include "plugins/plugindata.h"

const wchar_t kMainWndClass[] = L"VantrelWndClass";
const wchar_t kDragWndClass[] = L"VnDragWndClass";
const wchar_t kSubMenuWndClass[] = L"VnSubMenuWndClass";
const wchar_t kSmDragWndClass[] = L"VnSmDragWndClass";
const wchar_t kSearchWndClass[] = L"VnSearchWndClass";
const wchar_t kEdgeWndClass[] = L"VnEdgeWndClass";
const wchar_t kProcWatchMutexName[] = L"VANTREL_MUTEX_PROCWATCH";

// --- optional functions -----------------------------------------------------------

static HMODULE TakeLibrary(const wchar_t* name) {
  HMODULE m = GetModuleHandleW(name);
  return m ? m : LoadLibraryW(name);
}

template <typename Fn>
static void Bind(HMODULE module, const char* name, Fn* slot) {
  *slot = module ? (Fn)GetProcAddress(module, name) : nullptr;
}

void BindOptionalFunctions() {
  OptionalApi& a = g_App.Api;
  HMODULE user32 = TakeLibrary(L"user32.dll");
  Bind(user32, "AllowSetForegroundWindow", &a.AllowSetForegroundWindow);
  Bind(user32, "UpdateLayeredWindow", &a.UpdateLayeredWindow);
  Bind(user32, "SetLayeredWindowAttributes", &a.SetLayeredWindowAttributes);
  // Kernel32 and gdi32 carry these too: each library loaded costs start-up
  // about a millisecond.
  HMODULE kernel = TakeLibrary(L"kernel32.dll");
  Bind(kernel, "K32GetModuleFileNameExW", &a.GetModuleFileNameExW);
  if (!a.GetModuleFileNameExW) Bind(TakeLibrary(L"psapi.dll"), "GetModuleFileNameExW", &a.GetModuleFileNameExW);
  HMODULE advapi = TakeLibrary(L"advapi32.dll");
  Bind(advapi, "OpenProcessToken", &a.OpenProcessToken);
  Bind(advapi, "GetTokenInformation", &a.GetTokenInformation);
  Bind(advapi, "DuplicateTokenEx", &a.DuplicateTokenEx);
  Bind(advapi, "LookupPrivilegeValueW", &a.LookupPrivilegeValueW);
  Bind(advapi, "AdjustTokenPrivileges", &a.AdjustTokenPrivileges);
  Bind(advapi, "CreateProcessWithTokenW", &a.CreateProcessWithTokenW);
  HMODULE gdi = TakeLibrary(L"gdi32.dll");
  Bind(gdi, "GdiAlphaBlend", &a.AlphaBlend);
  Bind(gdi, "GdiTransparentBlt", &a.TransparentBlt);
  if (!a.AlphaBlend || !a.TransparentBlt) {
    HMODULE msimg = TakeLibrary(L"msimg32.dll");
    Bind(msimg, "AlphaBlend", &a.AlphaBlend);
    Bind(msimg, "TransparentBlt", &a.TransparentBlt);
  }
}

void BindDpiFunctions() {
  Bind(TakeLibrary(L"shcore.dll"), "GetDpiForMonitor", &g_App.Api.GetDpiForMonitor);
}

void BindDwmFunctions() {
  OptionalApi& a = g_App.Api;
  if (!a.DwmGetWindowAttribute) Bind(TakeLibrary(L"dwmapi.dll"), "DwmGetWindowAttribute", &a.DwmGetWindowAttribute);
}

int EnablePrivilege(const wchar_t* name) {
  const OptionalApi& a = g_App.Api;
  if (GetOSVersion() < 500) return 1;
  if (!name || !a.OpenProcessToken || !a.LookupPrivilegeValueW || !a.AdjustTokenPrivileges) return 0;
  HANDLE token;
  if (!a.OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return 0;
  TOKEN_PRIVILEGES tp = {};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  int ok = 0;
  // AdjustTokenPrivileges succeeds also when it enabled nothing; only
  // ERROR_SUCCESS afterwards means the privilege is really on.
  if (a.LookupPrivilegeValueW(nullptr, name, &tp.Privileges[0].Luid)) {
    SetLastError(ERROR_SUCCESS);
    ok = a.AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
  }
  CloseHandle(token);
  return ok;
}

int SetProcessPriority(DWORD priorityClass, DWORD processId) {
  HANDLE process = OpenProcess(PROCESS_SET_INFORMATION, FALSE, processId);
  if (!process) return 0;
  BOOL ok = SetPriorityClass(process, priorityClass);
  CloseHandle(process);
  if (g_App.RunState & RS_VNADMIN_MODE) QueueAdminRequest(3, (INT_PTR)priorityClass, 0);
  return ok ? 1 : 0;
}

// --- program folder ------------------------------------------------------------------

// --- single instance ------------------------------------------------------------------

HWND FindRunningInstance() {
  wchar_t own[kProgramPathChars];
  DWORD n = GetModuleFileNameW(nullptr, own, kProgramPathChars);
  if (!n || n >= (DWORD)kProgramPathChars) return nullptr;
  // Look at every launcher window: a copy in another folder may run beside us.
  for (HWND w = FindWindowExW(nullptr, nullptr, kMainWndClass, nullptr); w;
       w = FindWindowExW(nullptr, w, kMainWndClass, nullptr)) {
    wchar_t path[kExePathChars];
    if (!GetWindowExePath(w, path, 0)) continue;
    if (!_wcsicmp(path, own)) return w;
  }
  return nullptr;
}

// --- switches --------------------------------------------------------------------------

static void ApplySwitchesAtStart(const StartOptions& o) {
  StartShow show;
  BuildStartShow(&o, g_App.Settings.DispPosition, &show);
  if (show.Page >= 0 && show.Page != g_App.Settings.LastPage) SelectPage(show.Page, 1);
  if (o.Pin) {
    g_App.Settings.Status |= STATUS_PINNED;
    UpdateTopmost(0);
    UpdateSystemButtonState(SLOT_PINBUTTON);
  }
  if (o.VnAdmin) g_App.RunState |= RS_VNADMIN_MODE;
  else if (o.NoHooks) g_App.RunState |= RS_N_MODE;
  if (o.HooksOff) g_App.RunState |= RS_NOHOOKS_SWITCH;
  if (o.HasButtons) {
    ViewModeDesign& d = g_App.Design.ViewMode[(g_App.Settings.Status & STATUS_VIEWMODE2) ? 1 : 0];
    d.ButtonNumX = o.Columns;
    d.ButtonNumY = o.Rows;
    ApplyDesign();
  }
  if (show.Show || g_App.Settings.StandbyPosition) {
    int standby = g_App.Settings.StandbyPosition != 0;
    ShowLauncher(show.Mode, show.X, show.Y, kKeepCurrentPage, !standby);
    if (standby && (show.Mode & 0xFF) == SHOW_LAST_POSITION) MoveToStandbyPosition(1);
  }
}

int ApplyStartOptions(const wchar_t* cmdline, int purpose, HWND target) {
  StartOptions o;
  ParseStartOptions(cmdline, &o);
  switch (purpose) {
    case SO_ASK_REBUILD:
      return o.RebuildIcons;
    case SO_ASK_HOOKS:
      return o.VnAdmin || !o.NoHooks;
    case SO_DELAY:
      if (o.Delay > 0) Sleep((DWORD)o.Delay);
      return 0;
    case SO_FORWARD: {
      ForwardRequest r;
      BuildForwardRequest(&o, &r);
      // Never wait for the other process: it may be busy or hung.
      if (r.PinFirst) SendNotifyMessageW(target, WM_COMMAND, 40005, 0);
      SendNotifyMessageW(target, WMA_SHOWLAUNCHER, r.ShowWParam, r.ShowLParam);
      return 0;
    }
    default:
      ApplySwitchesAtStart(o);
      return 0;
  }
}

// --- window classes ------------------------------------------------------------------------

int RegisterWindowClasses(HINSTANCE instance) {
  struct ClassRow {
    const wchar_t* Name;
    UINT Style;
    WNDPROC Proc;
  };
  // The other windows' procedures come with their windows; until a window
  // of a class is made, the class only reserves the name.
  const ClassRow rows[] = {
      {kMainWndClass, CS_DBLCLKS, MainWndProc},
      {kDragWndClass, 0, DragWndProc},
      {kSubMenuWndClass, CS_DBLCLKS, SubMenuWndProc},
      {kSmDragWndClass, 0, SmDragWndProc},
      {kSearchWndClass, 0, SearchWndProc},
      {kEdgeWndClass, 0, EdgeWndProc},
  };
  for (int i = 0; i < 6; ++i) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = rows[i].Style;
    wc.lpfnWndProc = rows[i].Proc;
    wc.hInstance = instance;
    wc.lpszClassName = rows[i].Name;
    if (i == 0) {
      wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PROGRAM));
      wc.hIconSm = (HICON)LoadImageW(instance, MAKEINTRESOURCEW(IDI_PROGRAM_SMALL), IMAGE_ICON,
                                     GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0);
    }
    if (!RegisterClassExW(&wc)) return 0;
  }
  return 1;
}

// --- shutdown -----------------------------------------------------------------------------

static const DWORD kRunnerStopMs = 3000;
static const DWORD kLaunchWaitMs = 10000;

// Launch threads of the exit list must get their processes started
// before this one ends.
static void WaitForLaunches(DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (g_App.Core.RunningWork > 0 && GetTickCount() - start < timeoutMs) Sleep(20);
}

// --- initialisation --------------------------------------------------------------------------

// The store's way to the hook library (its export is stdcall on x86).
static void SendDllData(int kind, void* p, void* q) {
  if (g_Hook.SetDllData) g_Hook.SetDllData(kind, p, q);
}

// The shell's token, duplicated, for launches as the standard user.
static void KeepShellToken() {
  const OptionalApi& a = g_App.Api;
  if (!a.OpenProcessToken || !a.DuplicateTokenEx) return;
  HWND shell = GetShellWindow();
  DWORD pid = 0;
  if (!shell || !GetWindowThreadProcessId(shell, &pid) || !pid) return;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, TRUE, pid);
  if (!process) return;
  HANDLE token;
  if (a.OpenProcessToken(process, TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY, &token)) {
    HANDLE dup = nullptr;
    if (a.DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityDelegation, TokenPrimary, &dup))
      g_App.Core.StdUserToken = dup;
    CloseHandle(token);
  }
  CloseHandle(process);
}

// Long store operations show the wait cursor; afterwards the cursor is
// chosen again for where the mouse is.
static void SetWaitCursor(int wait) {
  if (wait)
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  else
    UpdateCursor();
}

static int ApplyDesignOutlet() {
  ApplyDesign();
  return 1;
}

static void EnsureProgramSubfolder(const wchar_t* name) {
  wchar_t path[kProgramPathChars];
  if (!BuildProgramFilePath(name, path, kProgramPathChars)) return;
  DWORD attr = GetFileAttributesW(path);
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return;
  if (attr != INVALID_FILE_ATTRIBUTES) DeleteFileW(path);
  CreateDirectoryW(path, nullptr);
}

// The hook library as mapped by the settings reader, which finishes before
// the window is made: the main thread's own load then only binds it.
static HMODULE s_hookPreload;

static void DropHookPreload() {
  if (s_hookPreload) FreeLibrary(s_hookPreload);
  s_hookPreload = nullptr;
}

// The look the settings name (a skin, else the classic look), its fonts,
// and the layout with every image of it at g_App.Design.Dpi.
static void TakeLook() {
  LoadSkin(0);
  SyncViewModeDesign(-1);
  for (int i = 0; i < FONT_COUNT; i++) RecreateFont(i, 0);
  InstallRenderOutlets();
  ApplyDesignAtDpi();
}

// What the settings reader is asked for, and what it did.
struct ReaderTask {
  int Hooks;    // map the hook library
  int Rebuild;  // the icons are rebuilt after the read (/r)
  int Drawn;    // the first frame was drawn at Dpi
  int Dpi;
  int Read;     // the thread's answer
  HANDLE Done;  // set with the answer (null: the thread's end tells)
};

// The settings and then the icon cache of their buttons: 0 the settings
// could not be read, 1 read, 3 read and the cache taken. With the cache,
// the look and the first frame are made too, off screen, at the DPI of the
// monitor the window is made on; the main thread meanwhile makes the
// window, which takes about as long.
static DWORD WINAPI ReadSettingsThread(void* param) {
  ReaderTask* task = static_cast<ReaderTask*>(param);
  // Buttons of files told apart through the shell start COM here.
  DWORD got = ReadSettings() ? 1 : 0;
  if (got && LoadIconCache()) got |= 2;
  EndItemInfoCom();
  // GDI+ comes with the look (its library and OLE's load at this first
  // call, beside the window being made, not before the program's first line).
  Gdiplus::GdiplusStartupInput gdip;
  if (Gdiplus::GdiplusStartup(&g_App.Core.GdiplusToken, &gdip, nullptr) != Gdiplus::Ok) g_App.Core.GdiplusToken = 0;
  // The shell's library too: the main thread's first calls into it, after
  // the window, then find it loaded. The DPI functions are bound here,
  // before the first frame, not on the main thread before the window.
  LoadLibraryW(L"shell32.dll");
  BindDpiFunctions();
  // The tray's pictures: files and resources, no window.
  if (got) LoadSettingsTrayPictures();
  // The store shows the page the settings name as the last one shown.
  if (got && g_App.Settings.LastPage >= 0 && g_App.Settings.LastPage < g_App.Store.PageCount)
    g_App.Store.CurrentPage = g_App.Settings.LastPage;
  if ((got & 2) && !task->Rebuild && LayeredMode()) {
    const POINT origin = {0, 0};
    task->Dpi = GetWindowDpi(nullptr, MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST));
    g_App.Design.Dpi = task->Dpi;
    g_App.Render.Offscreen = 1;
    TakeLook();
    g_App.Render.Offscreen = 0;
    task->Drawn = 1;
  }
  wchar_t path[kProgramPathChars];
  if (got && task->Hooks && BuildProgramFilePath(kHookLibraryName, path, kProgramPathChars))
    s_hookPreload = LoadLibraryW(path);
  // Nothing of the task is touched after this.
  task->Read = (int)got;
  if (task->Done) SetEvent(task->Done);
  return got;
}

// The reader's answer once it has given it; its thread ends on its own
// (an ending thread costs Wine milliseconds). Nothing is answered
// meanwhile: a message sent to the window now would find it half made.
// (The reader sends none: a box it shows has no owner while the window is
// hidden.)
static int FinishReader(HANDLE thread, ReaderTask* task) {
  if (thread)
    WaitForSingleObject(task->Done ? task->Done : thread, INFINITE);
  else
    ReadSettingsThread(task);  // no thread to be had: read here
  if (task->Done) CloseHandle(task->Done);
  if (thread) CloseHandle(thread);
  return task->Read;
}

int InitLauncher(HINSTANCE instance, const wchar_t* cmdline) {
  CoreState& c = g_App.Core;
  g_App.Instance = instance;
  g_App.UiStateFlags |= UIS_AUTOHIDE_ALLOWED;

  c.ElevationType = GetWindowElevationType(nullptr);
  if (c.ElevationType == 1) KeepShellToken();

  InitializeCriticalSection(&c.WatchLock);
  c.WatchLockReady = 1;

  c.WatchMutex = CreateMutexW(nullptr, FALSE, kProcWatchMutexName);
  if (!c.WatchMutex) {
    ShowMessage(IDS_ERR_MEMORY, MB_ICONERROR);
    return 0;
  }

  InitLaunchPlatform();
  InitDragDrop();
  g_StoreOutlets.RemoveWatchEntries = RemoveWatchEntries;

  EnsureProgramSubfolder(L"Plugins");
  EnsureProgramSubfolder(L"Languages");
  EnsureProgramSubfolder(L"Skins");

  g_StoreOutlets.ClassifyItemTarget = ClassifyItemTarget;
  g_StoreOutlets.PrepareNewItem = PreparePluginItem;
  g_StoreOutlets.GetItemIcon = GetItemIcon;
  g_StoreOutlets.SaveIconCache = SaveIconCache;
  ResolveDataFolder();
  // The window is made while the settings are read and the first frame is
  // drawn: making it does not look at them, and each takes about as long
  // as the other. The first call that needs the display sets up its driver
  // (tens of milliseconds under Wine): that too is left until the reader
  // runs.
  ReaderTask task = {};
  task.Hooks = ApplyStartOptions(cmdline, SO_ASK_HOOKS, nullptr);
  task.Rebuild = ApplyStartOptions(cmdline, SO_ASK_REBUILD, nullptr);
  task.Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE reader = CreateThread(nullptr, 0, ReadSettingsThread, &task, 0, nullptr);
  BuildMonitorList();
  HWND w = RegisterWindowClasses(instance) ? CreateMainWindow(instance) : nullptr;
  // After the window: made after OLE's start, Wine's first window of the
  // thread takes some 5 ms longer.
  int com = SUCCEEDED(OleInitialize(nullptr));
  c.OleReady = com;
  com = com && SUCCEEDED(SHGetMalloc(&c.ShellMalloc)) && SUCCEEDED(SHGetDesktopFolder(&c.DesktopFolder));
  int read = FinishReader(reader, &task);
  if (!com) ShowMessage(IDS_ERR_COM, MB_ICONERROR);
  if (!com || !read || !w) {
    DropHookPreload();
    return 0;  // the read has said why
  }
  g_StoreOutlets.SelectPage = SelectPage;
  CollectWinKeyCodes();
  ResetInputState();
  BindInputOutlets();
  BindDialogEntries();

  InitTriggerPlatform();
  BindSubMenuOutlets(instance);
  BindSearchWindow();
  g_StoreOutlets.UpdateCursor = SetWaitCursor;

  if (task.Rebuild || !(read & 2)) SaveIconCache(1);
  // The look and the layout: the skin Design.ini names (or the classic
  // look), then the window takes its size at its last position. The
  // reader's frame serves when the window has the DPI it was drawn at.
  int dpi = GetWindowDpi(w, nullptr);
  if (task.Drawn && task.Dpi == dpi) {
    PlaceWindowOfLayout();
    // The window is hidden: the hooks, which make the launcher callable,
    // come before its picture.
    g_App.Render.PushPending = 1;
  } else {
    g_App.Design.Dpi = dpi;
    TakeLook();
  }
  g_InputOutlets.GetItemFromPoint = GetItemFromPoint;
  g_InputOutlets.IsPointInItemArea = IsPointInItemArea;
  g_InputOutlets.HitTestSizing = HitTestSizing;
  g_InputOutlets.HitTestSkinPart = HitTestSkinPart;
  g_InputOutlets.GetCellRect = GetCellRect;
  g_InputOutlets.ApplyDesign = ApplyDesignOutlet;
  PutTrayIconOnWindow();
  g_BackupSeams.SetTrayBusy = SetTrayBusyPicture;
  ApplyStartOptions(cmdline, SO_APPLY, g_App.MainWnd);
  if (!StartTicker()) {
    DropHookPreload();
    return 0;
  }
  WatchRecycleBin(w);  // without it the bin's buttons keep their picture
  StartPluginHost();

  int hookLibrary = (g_App.RunState & RS_N_MODE) || LoadHookLibrary(1);
  DropHookPreload();
  if (!(g_App.RunState & RS_N_MODE)) {
    if (!hookLibrary) return 0;
    g_StoreOutlets._VnSetDllData = SendDllData;
    SendHookSettings();
    UpdateHookSuspend();
    SetProcessPriority(g_App.Settings.Priority & 0xC1E0, GetCurrentProcessId());
    if (!(g_App.RunState & RS_NOHOOKS_SWITCH) && !SetHooks(1, 0)) return 0;
    InterlockedAnd(&g_App.RunState, ~RS_NOHOOKS_SWITCH);
    StartForegroundTracking();
    if (g_App.Settings.DispOption & DISP_TRAY_ICON) SetTrayIconState(TRAY_ADD);
    if (g_App.Settings.Option1 & OPT1_TRIM_MEMORY) SetProcessWorkingSetSize(GetCurrentProcess(), (SIZE_T)-1, (SIZE_T)-1);
  }
  PushPendingFrame();
  // A timer's message comes only when no other is waiting: input that
  // arrives meanwhile goes first.
  SetTimer(w, TIMER_FIRSTSHOW, USER_TIMER_MINIMUM, nullptr);
  // Shift held while the launcher starts skips the start-up list.
  if (GetAsyncKeyState(VK_SHIFT) >= 0) StartEventList(EVENT_STARTUP);
  return 1;
}

int ReleaseButtonHandles() {
  // A launch or worker still running has yet to copy its button, ID list
  // included: the system takes the handles back when the process ends.
  if (g_App.Core.RunningWork > 0) return 0;
  ItemStore& s = g_App.Store;
  for (int k = 0; k < s.PageCount + s.SubMenuCount; ++k) {
    int n = 0;
    ButtonInfo** table = ListTable(k < s.PageCount ? k : LIST_SUBMENU | (k - s.PageCount), &n);
    for (int i = 0; table && i < n; ++i) {
      ButtonInfo* b = table[i];
      if (!b) continue;
      if (b->ShellItem) CoTaskMemFree(b->ShellItem);
      b->ShellItem = nullptr;
      FreeItemPluginParams(b);
      for (int v = 0; v < 2; ++v) {
        if (b->Icon[v]) DestroyIcon(b->Icon[v]);
        if (b->Overlay[v].Icon) DestroyIcon(b->Overlay[v].Icon);
        b->Icon[v] = b->Overlay[v].Icon = nullptr;
      }
    }
  }
  return 1;
}

void ShutdownLauncher(int normalEnd) {
  CoreState& c = g_App.Core;
  // A runner still going (the start-up list) reads the store: stop it
  // before anything is torn down.
  StopDelayedLaunches(kRunnerStopMs);
  if (normalEnd) {
    RunEventListNow(EVENT_EXIT, INFINITE);
    WaitForLaunches(kLaunchWaitMs);
  }
  // A damaged image found on the way is not met again at the next start.
  if (IconCacheWantsWriting()) SaveIconCache(0);
  UnwatchRecycleBin();
  StopProcessWatch();
  if (c.WatchMutex) {
    CloseHandle(c.WatchMutex);
    c.WatchMutex = nullptr;
  }
  if (c.WatchLockReady) {
    DeleteCriticalSection(&c.WatchLock);
    c.WatchLockReady = 0;
  }
  g_StoreOutlets._VnSetDllData = nullptr;
  StopHookControl(StopTicker());
  EndKeepAwakeAtExit();
  g_BackupSeams.SetTrayBusy = nullptr;
  // The plug-ins leave once nothing else runs that could call into them
  // or report to them: the ticker, the hooks.
  StopPluginHost();
  // A plug-in may ask to close a window and end its program up to its
  // unload: the watch stops after the last one left.
  StopCloseWatcher();
  // The GDI+ fonts among them die before GDI+ does.
  FreeLayout();
  FreeDrawingResources();
  FreeSlotBitmaps();
  CloseSkinArchive();
  if (c.StdUserToken) {
    CloseHandle(c.StdUserToken);
    c.StdUserToken = nullptr;
  }
  ReleaseButtonHandles();
  // The sub-menus, and a tree kept for a parent folder to open next: its
  // folder lists go through the shell allocator, which goes soon.
  ShutdownSubMenus();
  if (c.GdiplusToken) {
    Gdiplus::GdiplusShutdown(c.GdiplusToken);
    c.GdiplusToken = 0;
  }
  if (c.DesktopFolder) {
    c.DesktopFolder->Release();
    c.DesktopFolder = nullptr;
  }
  if (c.ShellMalloc) {
    c.ShellMalloc->Release();
    c.ShellMalloc = nullptr;
  }
  if (c.OleReady) {
    OleUninitialize();
    c.OleReady = 0;
  }
  FreeLanguageLibrary();
  if ((g_App.Settings.DispOption & DISP_TRAY_ICON) && !(g_App.RunState & RS_N_MODE)) SetTrayIconState(TRAY_DELETE);
  FreeTrayIcons();
  wchar_t windows[MAX_PATH];
  if (GetWindowsDirectoryW(windows, MAX_PATH)) SetCurrentDirectoryW(windows);
}
