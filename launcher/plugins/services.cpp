#include "plugins/services.h"

#include <wchar.h>

#include "core/hookbind.h"
#include "core/mainwnd.h"
#include "core/winhelpers.h"
#include "hooklib/vnhook.h"
#include "plugins/host.h"
#include "plugins/plugindata.h"
#include "render/paint.h"
#include "render/skinsel.h"
#include "resources/resource.h"
#include "state.h"
#include "store/datafolder.h"
#include "store/items.h"
#include "store/language.h"
#include "store/paths.h"

static_assert(sizeof(PluginServices) == 96 * sizeof(void*), "six groups of sixteen slots");

// One flag per guarded service: a caller that finds it taken returns at once.
struct TryLock {
  volatile LONG* Flag;
  bool Taken;
  explicit TryLock(volatile LONG* flag) : Flag(flag), Taken(InterlockedExchange(flag, 1) == 0) {}
  ~TryLock() {
    if (Taken) InterlockedExchange(Flag, 0);
  }
};

static volatile LONG s_captionBusy, s_skinsFolderBusy, s_skinInfoBusy, s_selectSkinBusy, s_windowOpBusy,
    s_languageBusy;

// --- group 0 -------------------------------------------------------------------------

static DWORD VNAPI SvcGetLauncherVersion() { return GetModuleVersion(nullptr); }

static HWND VNAPI SvcGetMainWindow(HMODULE* module) {
  if (module) *module = GetModuleHandleW(nullptr);
  return g_App.MainWnd;
}

static DWORD VNAPI SvcGetDisplayState() { return GetPluginStateWord(); }
static int VNAPI SvcGetPageCount() { return g_App.Store.PageCount; }
static int VNAPI SvcGetCurrentPage() { return g_App.Store.CurrentPage; }

static const wchar_t* VNAPI SvcGetLanguageName(const wchar_t** displayName) {
  static wchar_t name[260];
  if (displayName) {
    TryLock lock(&s_languageBusy);
    // Re-entered (or raced): the text is handed out as it stands.
    if (lock.Taken) {
      // Asked on a plug-in's thread: the library stays while read.
      HMODULE lang = HoldLanguageModule();
      if (LoadStringW(lang ? lang : GetModuleHandleW(nullptr), IDS_LANG_NAME, name, 260) <= 0) name[0] = 0;
      ReleaseLanguageModule(lang);
    }
    *displayName = name;
  }
  return g_App.LangFile;
}

static const wchar_t* VNAPI SvcGetDataFolder() { return ResolveDataFolder(); }

// --- group 1 -------------------------------------------------------------------------

void PackShowLauncher(int mode, int x, int y, int page, WPARAM* wParam, LPARAM* lParam) {
  *wParam = (WPARAM)(((DWORD)(page & 0xFFFF) << 16) | (DWORD)(mode & 0xFFFF));
  *lParam = (LPARAM)(((DWORD)(y & 0xFFFF) << 16) | (DWORD)(x & 0xFFFF));
}

static int Post(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND w = g_App.MainWnd;
  return w && PostMessageW(w, message, wParam, lParam) ? 1 : 0;
}

static int VNAPI SvcPostShowLauncher(int mode, int x, int y, int page) {
  WPARAM wp;
  LPARAM lp;
  PackShowLauncher(mode, x, y, page, &wp, &lp);
  return Post(WMA_SHOWLAUNCHER, wp, lp);
}

static int VNAPI SvcPostHideLauncher() { return Post(WMA_HIDELAUNCHER, 0x10000, 1); }

static int VNAPI SvcSetViewMode(int second) {
  return Post(WM_COMMAND, second ? CMD_VIEWMODE2 : CMD_VIEWMODE1, 0);
}

// Posts the toggle only when the state bit differs from the wish.
static int PostToggleUnless(DWORD bit, int wanted, int command) {
  int now = (GetPluginStateWord() & bit) != 0;
  if (now == (wanted != 0)) return 1;
  return Post(WM_COMMAND, command, 0);
}

static int VNAPI SvcSetPinned(int pinned) { return PostToggleUnless(VNS_PINNED, pinned, CMD_PIN_TOGGLE); }
static int VNAPI SvcSetRestricted(int on) { return PostToggleUnless(VNS_RESTRICTED, on, CMD_RESTRICT_TOGGLE); }
// release: the hooks go when they are active, come back when released.
static int VNAPI SvcSetUnhooked(int release) {
  return PostToggleUnless(VNS_HOOKS_ACTIVE, !release, CMD_HOOK_TOGGLE);
}

// The text a plug-in lent without copy, while the caption shows it, and the
// library of the plug-in that lent it (null: not known, so any plug-in's
// unload takes it). Both change only under the caption's flag.
static const wchar_t* s_lentCaption;
static HMODULE s_lentBy;
// Only the window's thread writes the caption's buffer, which its paint
// reads: a text copied on another thread waits here (under the flag) for
// the redraw message, of which one at a time is on its way.
static wchar_t s_pendingCaption[kCaptionChars];
static bool s_captionPending;
static volatile LONG s_redrawPosted;

static void RedrawCaption() {
  if (g_App.MainWnd) DrawCaption(nullptr, nullptr, 1);
}
static int PostCaptionRedraw() { return Post(WMA_CAPTIONREDRAW, 0, 0); }
static void StoringCaption() {}

CaptionSeams g_CaptionSeams = {RedrawCaption, PostCaptionRedraw, StoringCaption};

// Only the window's thread draws into its back buffer.
static int OnWindowThread() {
  HWND w = g_App.MainWnd;
  return w && GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId();
}

static void AskForCaptionRedraw() {
  if (InterlockedExchange(&s_redrawPosted, 1)) return;
  if (!g_CaptionSeams.Post()) InterlockedExchange(&s_redrawPosted, 0);
}

static void RedrawCaptionFromHere() {
  if (OnWindowThread()) g_CaptionSeams.Redraw();
  else AskForCaptionRedraw();
}

void DrawPendingCaption() {
  InterlockedExchange(&s_redrawPosted, 0);
  TryLock lock(&s_captionBusy);
  // A setter is storing: asked again, the message comes back after it.
  if (!lock.Taken) {
    AskForCaptionRedraw();
    return;
  }
  RenderState& r = g_App.Render;
  if (s_captionPending) {
    s_captionPending = false;
    lstrcpynW(r.CaptionBuffer, s_pendingCaption, kCaptionChars);
    r.CaptionText = r.CaptionBuffer;
    s_lentCaption = nullptr;
  }
  g_CaptionSeams.Redraw();
}

// The library holding an address (the plug-in whose code called us), or null.
static HMODULE ModuleAt(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          (LPCWSTR)address, &module))
    return nullptr;
  return module;
}

// The plug-in lending a caption: the one whose call this thread is in (a
// plug-in that ends its handler with this service leaves no return address
// of its own: a tail call); on a plug-in's own thread the library the call
// came from, when that is a plug-in's. Null when not known.
static HMODULE CaptionLender(void* returnAddress) {
  HMODULE calling = CallingPluginModule();
  if (calling) return calling;
  HMODULE from = ModuleAt(returnAddress);
  return IsPluginModule(from) ? from : nullptr;
}

// noinline: the return address must be the caller's.
static __attribute__((noinline)) int VNAPI SvcSetCaptionText(const wchar_t* text, int copy) {
  HMODULE lender = text && !copy ? CaptionLender(__builtin_return_address(0)) : nullptr;
  int here = OnWindowThread();
  {
    TryLock lock(&s_captionBusy);
    if (!lock.Taken) return 0;
    g_CaptionSeams.Storing();
    RenderState& r = g_App.Render;
    if (text && copy && !here) {
      // A text lent before stays shown (and known as lent) until this moves in.
      lstrcpynW(s_pendingCaption, text, kCaptionChars);
      s_captionPending = true;
    } else if (!text) {
      s_captionPending = false;
      r.CaptionText = r.CaptionBuffer;
      s_lentCaption = nullptr;
    } else if (copy) {
      s_captionPending = false;
      lstrcpynW(r.CaptionBuffer, text, kCaptionChars);
      r.CaptionText = r.CaptionBuffer;
      s_lentCaption = nullptr;
    } else {
      s_captionPending = false;
      s_lentBy = lender;
      s_lentCaption = text;
      r.CaptionText = text;
    }
    // Drawn holding the flag: a call from inside the drawing is refused.
    if (here) {
      g_CaptionSeams.Redraw();
      return 1;
    }
  }
  // Another thread only stores the text; the window's thread draws it.
  AskForCaptionRedraw();
  return 1;
}

int ForgetPluginCaption(HMODULE module) {
  if (!module) return 1;
  // Waits for a caption being set: its text must be seen together with who
  // lent it. A setter holds the flag only to store the text, or on the
  // window's thread to draw it; past the bound the text goes all the same,
  // and the caller keeps the library, which a setter still storing may lend.
  const DWORD kWaitMs = 250;
  DWORD start = GetTickCount();
  bool taken;
  while (!(taken = InterlockedExchange(&s_captionBusy, 1) == 0) && GetTickCount() - start < kWaitMs) Sleep(1);
  const wchar_t* lent = s_lentCaption;
  if (lent && (!s_lentBy || s_lentBy == module || ModuleAt(lent) == module)) {
    s_lentCaption = nullptr;
    s_lentBy = nullptr;
    if (g_App.Render.CaptionText == lent) g_App.Render.CaptionText = nullptr;
  } else {
    lent = nullptr;
  }
  if (taken) InterlockedExchange(&s_captionBusy, 0);
  if (lent) RedrawCaptionFromHere();
  return taken ? 1 : 0;
}

// --- group 2 -------------------------------------------------------------------------

static const wchar_t* VNAPI SvcGetSkinsFolder() {
  static wchar_t folder[MAX_PATH];
  TryLock lock(&s_skinsFolderBusy);
  if (lock.Taken && !BuildProgramFilePath(L"Skins", folder, MAX_PATH)) folder[0] = 0;
  return folder;
}

static const wchar_t* VNAPI SvcGetSkinName() { return g_App.SkinName; }

static const wchar_t* VNAPI SvcGetSkinInfo(const wchar_t* skinName) {
  static wchar_t info[260];
  TryLock lock(&s_skinInfoBusy);
  if (!lock.Taken) return info;
  info[0] = 0;
  wchar_t* text = nullptr;
  if (skinName && skinName[0] && wcslen(skinName) < kSkinNameChars && GetSkinInfoText(&text, skinName, 0) && text)
    lstrcpynW(info, text, 260);
  if (text) HeapFree(GetProcessHeap(), 0, text);
  return info;
}

static int VNAPI SvcPostSelectSkin(const wchar_t* skinName) {
  TryLock lock(&s_selectSkinBusy);
  if (!lock.Taken || !skinName) return 0;
  // A cut name would select some other skin.
  if (wcslen(skinName) >= kSkinNameChars) return 0;
  return QueueSkinSelection(skinName);
}

// --- group 3 -------------------------------------------------------------------------

// Entry id mod 16 of a string block, bounds-checked against the resource size.
static int CopyStringEntry(const WORD* block, DWORD bytes, UINT id, wchar_t* buffer, int size) {
  const WORD* end = block + bytes / sizeof(WORD);
  const WORD* p = block;
  for (UINT i = 0; i < id % 16; i++) {
    if (p >= end || *p > (size_t)(end - p - 1)) return -1;
    p += 1 + *p;
  }
  if (p >= end || *p > (size_t)(end - p - 1) || *p == 0) return -1;
  int n = *p < (WORD)(size - 1) ? *p : size - 1;
  memcpy(buffer, p + 1, n * sizeof(wchar_t));
  buffer[n] = 0;
  return n;
}

static int VNAPI SvcLoadLangString(HMODULE module, UINT id, wchar_t* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (id > 0xFFFF) return 0;
  HRSRC res = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), SelectResourceLanguage());
  HGLOBAL loaded = res ? LoadResource(module, res) : nullptr;
  const WORD* block = loaded ? (const WORD*)LockResource(loaded) : nullptr;
  if (block) {
    int n = CopyStringEntry(block, SizeofResource(module, res), id, buffer, size);
    if (n > 0) return n;
  }
  int n = LoadStringW(module, id, buffer, size);
  if (n <= 0) buffer[0] = 0;
  return n > 0 ? n : 0;
}

static INT_PTR VNAPI SvcLangDialogBox(HMODULE module, UINT id, HWND owner, VnDialogProc proc, LPARAM param) {
  if (id > 0xFFFF || !EnsureCommonControls()) return -1;
  HRSRC res = FindResourceExW(module, RT_DIALOG, MAKEINTRESOURCEW(id), SelectResourceLanguage());
  HGLOBAL loaded = res ? LoadResource(module, res) : nullptr;
  const DLGTEMPLATE* tmpl = loaded ? (const DLGTEMPLATE*)LockResource(loaded) : nullptr;
  if (tmpl) return DialogBoxIndirectParamW(module, tmpl, owner, proc, param);
  return DialogBoxParamW(module, MAKEINTRESOURCEW(id), owner, proc, param);
}

// --- group 4 -------------------------------------------------------------------------

static int VNAPI SvcSetPluginDescription(int index, const wchar_t* text) { return SetPluginDescription(index, text); }
static int VNAPI SvcSetPluginIntValue(int index, const wchar_t* section, const wchar_t* key, int value) {
  return SetPluginInt(index, section, key, value);
}
static const wchar_t* VNAPI SvcSetPluginStrValue(int index, const wchar_t* section, const wchar_t* key,
                                                 const wchar_t* text) {
  return SetPluginString(index, section, key, text);
}
static int VNAPI SvcGetPluginIntValue(int index, const wchar_t* section, const wchar_t* key, int defaultValue) {
  return GetPluginInt(index, section, key, defaultValue);
}
static const wchar_t* VNAPI SvcGetPluginStrValue(int index, const wchar_t* section, const wchar_t* key) {
  return GetPluginString(index, section, key);
}
static int VNAPI SvcSavePluginDataNow(int index) { return SavePluginData(index); }

// Item values: the store lock keeps the button and its values from being
// freed while a plug-in's thread (a launch's, a drop's) is at them; the host
// lock keeps two plug-in threads from growing one list at the same time.
// The store's lock comes first, as on the window's thread.
struct ItemValueLock {
  ItemValueLock() {
    LockStore();
    LockPlugins();
  }
  ~ItemValueLock() {
    UnlockPlugins();
    UnlockStore();
  }
};
static int VNAPI SvcSetItemPluginInt(VnItemRef ref, int slot, int value) {
  ItemValueLock lock;
  return SetItemPluginInt(ItemFromRef(ref), slot, value);
}
static const wchar_t* VNAPI SvcSetItemPluginStr(VnItemRef ref, int slot, const wchar_t* text) {
  ItemValueLock lock;
  return SetItemPluginString(ItemFromRef(ref), slot, text);
}
static int VNAPI SvcGetItemPluginInt(VnItemRef ref, int slot, int defaultValue) {
  ItemValueLock lock;
  return GetItemPluginInt(ItemFromRef(ref), slot, defaultValue);
}
static const wchar_t* VNAPI SvcGetItemPluginStr(VnItemRef ref, int slot) {
  ItemValueLock lock;
  return GetItemPluginString(ItemFromRef(ref), slot);
}
static int VNAPI SvcDeletePluginValue(int index, const wchar_t* section, const wchar_t* key) {
  return DeletePluginValue(index, section, key);
}

// --- group 5 -------------------------------------------------------------------------

static int VNAPI SvcPluginWindowOperation(HWND window, int operation) {
  TryLock lock(&s_windowOpBusy);
  if (!lock.Taken) return 0;
  switch (operation) {
    case VNW_FOREGROUND:
      BringToForeground(window, 0);
      return 1;
    case VNW_CLOSE:
      if (!IsWindow(window)) return 1;
      if (GetWindowElevationType(window) != 1)
        PostMessageW(window, WM_CLOSE, 0, 0);
      else if (g_App.RunState & RS_VNADMIN_MODE)
        QueueAdminRequest(4, (INT_PTR)window, VNW_CLOSE);
      return 1;
    case VNW_CLOSE_WATCH:
      if (IsWindow(window)) RequestCloseWindow(window, 1);
      return 1;
    default:
      break;
  }
  if (operation < VNW_MAXIMIZE || operation > VNW_TOGGLE_TOPMOST) return 1;
  if (!IsWindow(window) || RouteWindowOperation(window, operation) != 0) return 1;
  switch (operation) {
    case VNW_MAXIMIZE:
      ShowWindow(window, SW_SHOWMAXIMIZED);
      break;
    case VNW_MINIMIZE:
      ShowWindow(window, SW_MINIMIZE);
      break;
    case VNW_RESTORE: {
      BOOL wasVisible = IsWindowVisible(window);
      ShowWindow(window, SW_RESTORE);
      if (!wasVisible) BringToForeground(window, 0);
      break;
    }
    case VNW_HIDE:
      ShowWindow(window, SW_HIDE);
      break;
    case VNW_SHOW:
      ShowWindow(window, SW_SHOW);
      BringToForeground(window, 0);
      break;
    case VNW_BOTTOM:
      SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      break;
    case VNW_TOGGLE_TOPMOST: {
      HWND after = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) ? HWND_NOTOPMOST : HWND_TOPMOST;
      SetWindowPos(window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      break;
    }
  }
  return 1;
}

// --- the table -----------------------------------------------------------------------

static PluginServices MakeTable() {
  PluginServices t = {};
  t.GetLauncherVersion = SvcGetLauncherVersion;
  t.GetMainWindow = SvcGetMainWindow;
  t.GetDisplayState = SvcGetDisplayState;
  t.GetPageCount = SvcGetPageCount;
  t.GetCurrentPage = SvcGetCurrentPage;
  t.GetLanguageName = SvcGetLanguageName;
  t.GetDataFolder = SvcGetDataFolder;
  t.PostShowLauncher = SvcPostShowLauncher;
  t.PostHideLauncher = SvcPostHideLauncher;
  t.SetViewMode = SvcSetViewMode;
  t.SetPinned = SvcSetPinned;
  t.SetRestricted = SvcSetRestricted;
  t.SetUnhooked = SvcSetUnhooked;
  t.SetCaptionText = SvcSetCaptionText;
  t.GetSkinsFolder = SvcGetSkinsFolder;
  t.GetSkinName = SvcGetSkinName;
  t.GetSkinInfo = SvcGetSkinInfo;
  t.PostSelectSkin = SvcPostSelectSkin;
  t.LoadLangString = SvcLoadLangString;
  t.LangDialogBox = SvcLangDialogBox;
  t.SetPluginDescription = SvcSetPluginDescription;
  t.SetPluginIntValue = SvcSetPluginIntValue;
  t.SetPluginStrValue = SvcSetPluginStrValue;
  t.GetPluginIntValue = SvcGetPluginIntValue;
  t.GetPluginStrValue = SvcGetPluginStrValue;
  t.SavePluginDataNow = SvcSavePluginDataNow;
  t.SetItemPluginInt = SvcSetItemPluginInt;
  t.SetItemPluginStr = SvcSetItemPluginStr;
  t.GetItemPluginInt = SvcGetItemPluginInt;
  t.GetItemPluginStr = SvcGetItemPluginStr;
  t.DeletePluginValue = SvcDeletePluginValue;
  t.PluginWindowOperation = SvcPluginWindowOperation;
  return t;
}

const PluginServices* GetPluginServices() {
  static const PluginServices table = MakeTable();
  return &table;
}
