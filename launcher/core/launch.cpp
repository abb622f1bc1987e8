/*
 * Starts what a button points at, on a thread of its own when one can be made. LaunchItem may swap
 * a history button for its newest entry, decides whether the item opens a menu, and runs the
 * pre-launch steps: the plug-in notice, history and hiding. It then hands a LaunchRequest to
 * ExecuteItemThread, which copies the button under the store lock through RunOnButtonCopy and
 * calls PrepareAndExecuteItem on the copy. PrepareAndExecuteItem checks the path, running
 * instances and clipboard arguments, then dispatches through ExecuteItem or RunItemCore to
 * ShellExecuteItem, CreateProcessItem or ActivatePackagedApp. Every system call that starts
 * something goes through g_LaunchPlatform, and the thread-local t_Copy lets helpers reach a copy's
 * stored record under the lock.
 */
#include "core/launch.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <string.h>
#include <wchar.h>

#include <vector>

#include "common/desktopshell.h"
#include "core/commands.h"
#include "core/dropblock.h"
#include "core/eventlists.h"
#include "core/hookctl.h"
#include "core/hookbind.h"
#include "core/mainwnd.h"
#include "core/procwatch.h"
#include "core/shortcut.h"
#include "core/shellhelp.h"
#include "state.h"
#include "core/winhelpers.h"
#include "store/grid.h"
#include "store/history.h"
#include "store/outlets.h"
#include "store/paths.h"
#include "core/showhide.h"
#include "core/tray.h"

// Item types the road dispatches on beside those of the store.
enum : UINT {
  kProgram = 1,
  kDocument = 2,
  kUrl = 4,
  kPluginItem = 5,
  kPackagedApp = 7,
  kPinCommand = 0x4002,
  kClipboardMenu = 0x4066,
  kLastMenu = 0x406A,
};

// Option1 and DispOption bits read here.
enum : UINT {
  OPT1_CLOSE_SEARCH = 0x20,
  OPT1_VIEWMODE1_AFTER = 0x40,
  OPT1_FILE_MANAGER = 0x400000,
  DISP_BUSY_TRAY = 0x80,
};

// Command id posted to the main window to switch it to view mode 1 after a launch.
static const int kMenuCommandViewMode1 = 40008;
// Upper bound of ActivatePackagedApp's 100 ms polling for a frame window.
static const DWORD kPackagedWindowWaitMs = 3000;
static const int kAssocChars = 1024;
// From this many clipboard files on, ConfirmManyFiles is asked first.
static const int kManyFiles = 20;

static HANDLE Heap() { return GetProcessHeap(); }
static void FreeText(wchar_t* t) {
  if (t) HeapFree(Heap(), 0, t);
}
// Zeroed and one character longer than asked, so text of up to chars characters always stays
// terminated.
static wchar_t* AllocText(size_t chars) {
  return (wchar_t*)HeapAlloc(Heap(), HEAP_ZERO_MEMORY, (chars + 1) * sizeof(wchar_t));
}
static wchar_t* CopyText(const wchar_t* text) {
  if (!text) return nullptr;
  size_t n = wcslen(text);
  wchar_t* c = AllocText(n);
  if (c) memcpy(c, text, n * sizeof(wchar_t));
  return c;
}
static int IsEmpty(const wchar_t* t) { return !t || !*t; }

// Case-insensitive substring search; a null on either side gives null.
static const wchar_t* FindNoCase(const wchar_t* text, const wchar_t* what) {
  if (!text || !what) return nullptr;
  size_t n = wcslen(what);
  for (const wchar_t* p = text; *p; ++p)
    if (!_wcsnicmp(p, what, n)) return p;
  return nullptr;
}

// --- platform ---------------------------------------------------------------------

static int RealGetElevation(HANDLE* token) {
  // RunModeFor and ShellExecuteItem compare this value with 1 and 2; token receives the stored
  // standard-user token.
  if (token) *token = g_App.Core.StdUserToken;
  return g_App.Core.ElevationType;
}

// {45BA127D-10A8-46EA-8AB7-56EA9078943C}, {2E941141-7F97-4756-BA1D-9DECDE894A3D}
static const CLSID kClsidActivationManager = {0x45BA127D, 0x10A8, 0x46EA, {0x8A, 0xB7, 0x56, 0xEA, 0x90, 0x78, 0x94, 0x3C}};
static const IID kIidActivationManager = {0x2E941141, 0x7F97, 0x4756, {0xBA, 0x1D, 0x9D, 0xEC, 0xDE, 0x89, 0x4A, 0x3D}};

// IApplicationActivationManager as the system defines it (MinGW lacks it).
struct VnApplicationActivationManager : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ActivateApplication(LPCWSTR appUserModelId, LPCWSTR arguments, int options,
                                                        DWORD* processId) = 0;
};

// COM is released only when this call's initialization succeeded. A success without an interface
// pointer becomes E_NOINTERFACE, so callers need only test FAILED.
static HRESULT RealActivateApplication(const wchar_t* id, const wchar_t* arguments, DWORD* pid) {
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  VnApplicationActivationManager* manager = nullptr;
  HRESULT hr = CoCreateInstance(kClsidActivationManager, nullptr, CLSCTX_LOCAL_SERVER, kIidActivationManager,
                                (void**)&manager);
  if (SUCCEEDED(hr) && manager) {
    hr = manager->ActivateApplication(id, arguments, 0, pid);
    manager->Release();
  } else if (SUCCEEDED(hr)) {
    hr = E_NOINTERFACE;
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return hr;
}

// Used when CreateProcessWithTokenW is absent: it always fails with ERROR_CALL_NOT_IMPLEMENTED,
// and CreateProcessItem then falls back to CreateProcessW.
static BOOL WINAPI NoCreateProcessWithToken(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                                            LPPROCESS_INFORMATION) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return FALSE;
}

// Read with no window and no search: a launch thread must never wait on a
// vanished target.
static wchar_t* LinkTarget(const wchar_t* lnk) {
  ShortcutInfo info;
  if (!ReadShortcut(lnk, &info)) return nullptr;
  wchar_t* target = info.Target;
  // Takes the target out before the rest of the info is freed; the caller frees it with FreeText.
  info.Target = nullptr;
  FreeShortcutInfo(&info);
  return target;
}

// The launcher commands, triggers and event lists reach the road here.
static void LaunchFromInput(ButtonInfo* item, int flags, POINT* where) { LaunchItem(item, (UINT)flags, where); }
static int DelayedLaunches(ButtonInfo* item, UINT flags) { return StartDelayedLaunches(item, (int)flags); }
static void PowerCommand(UINT options, UINT type) { RunPowerCommand((options & 0xFFFF0000) | (type & 0xFFFF)); }
static void SpecialCommand(ButtonInfo* item, UINT flags) { RunSpecialCommand(item, (int)flags); }
static int ConfirmClipboardFiles(int count) { return ConfirmManyFiles(nullptr, count, 0); }
// A launch thread asks; the window's thread resets the scroll and the grid.
static void PostPageScrollReset(int page) {
  if (g_App.MainWnd) PostMessageW(g_App.MainWnd, WMA_RESETSCROLL, (WPARAM)page, 0);
}

LaunchPlatform g_LaunchPlatform = {};

// Must run before any launch. Members not set here stay null from the zero initializer, and the
// road tests each one before calling it.
void InitLaunchPlatform() {
  LaunchPlatform& p = g_LaunchPlatform;
  p.GetElevation = RealGetElevation;
  p.ShellExecuteExW = ::ShellExecuteExW;
  p.ShellExecuteViaDesktop = ::ShellExecuteViaDesktop;
  p.CreateProcessW = ::CreateProcessW;
  // The system function is used when present, otherwise the always-failing one above.
  p.CreateProcessWithTokenW =
      g_App.Api.CreateProcessWithTokenW ? g_App.Api.CreateProcessWithTokenW : NoCreateProcessWithToken;
  p.ActivateApplication = RealActivateApplication;
  p.ShortcutTarget = LinkTarget;
  p.SetHooks = SetHooks;
  p.SetTrayBusy = SetTrayBusyPicture;
  p.StartDelayedLaunches = DelayedLaunches;
  p.RunPowerCommand = PowerCommand;
  p.RunSpecialCommand = SpecialCommand;
  p.ConfirmManyFiles = ConfirmClipboardFiles;
  p.CreateThread = ::CreateThread;
  p.ResetPageScroll = PostPageScrollReset;
  p.GetButtonScreenRect = GetButtonScreenRect;
  p.UncReachable = PathReachable;
  g_InputOutlets.LaunchItem = LaunchFromInput;
}

// --- command lines ----------------------------------------------------------------

// A bounded writer: every append checks the room left.
struct BoundedText {
  wchar_t* Buf;
  int Cap;  // characters, terminator included
  int Len;
  int Failed;
  int Put(const wchar_t* s, int n) {
    if (Failed) return 0;
    // A negative n means the whole string; a null string adds nothing.
    if (n < 0) n = s ? (int)wcslen(s) : 0;
    if (Len + n >= Cap) {
      Failed = 1;
      return 0;
    }
    if (n) memcpy(Buf + Len, s, n * sizeof(wchar_t));
    Len += n;
    Buf[Len] = 0;
    return 1;
  }
  int Ch(wchar_t c) { return Put(&c, 1); }
};

// Expands a shell open-command template. %1, %0, %L, %V and %D become path; the first %*, %2-%9 or
// %~* becomes parameters, and later ones vanish. An unused path is appended quoted, and unused
// parameters are appended. Template "C:\app.exe" "%1" %* with a.txt and -x gives "C:\app.exe"
// "a.txt" -x, and programChars becomes 13: the 12 characters of the quoted program plus a
// terminator.
int FillCommandTemplate(const wchar_t* tmpl, const wchar_t* path, const wchar_t* parameters, wchar_t* out,
                        int outChars, int* programChars) {
  if (programChars) *programChars = 0;
  if (!tmpl || !path || !out || outChars <= 0) return 0;
  out[0] = 0;
  BoundedText o = {out, outChars, 0, 0};
  int pathUsed = 0, argsUsed = 0;
  int haveArgs = !IsEmpty(parameters);
  for (const wchar_t* p = tmpl; *p; ++p) {
    // A lone % at the very end is copied as it is.
    if (*p != L'%' || !p[1]) {
      o.Ch(*p);
      continue;
    }
    wchar_t c = *++p;
    if (c == L'%') {
      o.Ch(L'%');
    } else if (c == L'1' || c == L'0' || c == L'L' || c == L'l' || c == L'V' || c == L'v' || c == L'D' ||
               c == L'd') {
      o.Put(path, -1);
      pathUsed = 1;
    } else if (c == L'*' || (c >= L'2' && c <= L'9')) {
      // Only the first arguments placeholder inserts the parameters, so "%* %2" does not repeat
      // them.
      if (!argsUsed && haveArgs) o.Put(parameters, -1);
      argsUsed = 1;
    } else if (c == L'~' && p[1] == L'*') {
      ++p;
      if (!argsUsed && haveArgs) o.Put(parameters, -1);
      argsUsed = 1;
    }
    // Other placeholders (%I, %S, %H, %W ...) stand for things a plain
    // start has no value for: they go.
  }
  if (!pathUsed) {
    o.Put(L" \"", 2);
    o.Put(path, -1);
    o.Ch(L'"');
  }
  if (haveArgs && !argsUsed) {
    o.Ch(L' ');
    o.Put(parameters, -1);
  }
  // An overflow leaves an empty output and 0, never a truncated command line.
  if (o.Failed) {
    out[0] = 0;
    return 0;
  }
  if (programChars) {
    // The program part ends where PathGetArgsW finds the arguments, less the separating blanks.
    const wchar_t* args = PathGetArgsW(out);
    int n = (int)(args - out);
    while (n > 0 && out[n - 1] == L' ') --n;
    *programChars = n + 1;
  }
  return 1;
}

// Returns a heap line of kCommandChars, or null when the path is empty, no open command is
// registered, or the line overflows. For a .lnk, the association of its target's extension is
// used, but the .lnk path itself fills the template.
wchar_t* AssocCommandLine(const wchar_t* path, const wchar_t* parameters, int* programChars) {
  if (programChars) *programChars = 0;
  if (IsEmpty(path)) return nullptr;
  const wchar_t* lookup = path;
  wchar_t* linkTarget = nullptr;
  if (!lstrcmpiW(PathFindExtensionW(path), L".lnk")) {
    linkTarget = g_LaunchPlatform.ShortcutTarget ? g_LaunchPlatform.ShortcutTarget(path) : nullptr;
    if (linkTarget) lookup = linkTarget;
  }
  wchar_t tmpl[kAssocChars];
  DWORD n = kAssocChars;
  const wchar_t* ext = PathFindExtensionW(lookup);
  // ASSOCF_NOTRUNCATE makes a too-long template fail instead of coming back cut; a path without an
  // extension has no lookup.
  HRESULT hr = *ext ? AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, ext, L"open", tmpl, &n) : E_FAIL;
  FreeText(linkTarget);
  if (FAILED(hr) || !tmpl[0]) return nullptr;
  wchar_t* out = AllocText(kCommandChars);
  if (!out) return nullptr;
  if (!FillCommandTemplate(tmpl, path, parameters, out, kCommandChars, programChars)) {
    FreeText(out);
    return nullptr;
  }
  return out;
}

// The first placeholder occurrence, matched case-insensitively, is replaced by text. Without one,
// text is appended after a blank, or with no blank when noBlank is set or the command is empty. A
// command that would not fit stays unchanged and 0 is returned. A 20-char command whose
// placeholder takes p chars grows to 20 - p + add chars, which must stay below commandChars.
int InsertClipboardText(wchar_t* command, int commandChars, const wchar_t* text, int noBlank) {
  if (!command || !text || commandChars <= 0) return 0;
  int len = (int)wcslen(command), add = (int)wcslen(text);
  const wchar_t* at = FindNoCase(command, kClipboardPlaceholder);
  if (at) {
    int placeholder = (int)wcslen(kClipboardPlaceholder);
    if (len - placeholder + add >= commandChars) return 0;
    int pos = (int)(at - command);
    // The tail and its terminator move first; the regions overlap when text is longer than the
    // placeholder.
    memmove(command + pos + add, command + pos + placeholder, (len - pos - placeholder + 1) * sizeof(wchar_t));
    memcpy(command + pos, text, add * sizeof(wchar_t));
    return 1;
  }
  int blank = (noBlank || !len) ? 0 : 1;
  if (len + blank + add >= commandChars) return 0;
  if (blank) command[len++] = L' ';
  memcpy(command + len, text, (add + 1) * sizeof(wchar_t));
  return 1;
}

// Empty or null text succeeds without change; otherwise a blank separates it from existing text.
int AppendArgument(wchar_t* command, int commandChars, const wchar_t* text) {
  if (!command || commandChars <= 0) return 0;
  if (IsEmpty(text)) return 1;
  int len = (int)wcslen(command), add = (int)wcslen(text);
  int blank = len ? 1 : 0;
  if (len + blank + add >= commandChars) return 0;
  if (blank) command[len++] = L' ';
  memcpy(command + len, text, (add + 1) * sizeof(wchar_t));
  return 1;
}

static int PutQuotedIf(BoundedText& o, const wchar_t* piece, int n, int quote) {
  if (quote) o.Ch(L'"');
  o.Put(piece, n);
  if (quote) o.Ch(L'"');
  return !o.Failed;
}

// Joins with single blanks and quotes only paths that contain a space; null entries are skipped.
// Returns null on overflow.
wchar_t* JoinClipboardFiles(const wchar_t* const* files, int count) {
  if (!files || count <= 0) return nullptr;
  wchar_t* out = AllocText(kCommandChars);
  if (!out) return nullptr;
  BoundedText o = {out, kCommandChars, 0, 0};
  for (int i = 0; i < count; ++i) {
    if (!files[i]) continue;
    if (o.Len) o.Ch(L' ');
    PutQuotedIf(o, files[i], -1, wcschr(files[i], L' ') != nullptr);
  }
  if (o.Failed) {
    FreeText(out);
    return nullptr;
  }
  return out;
}

// Splits the text at tabs and line breaks, trims the spaces at both ends of each piece, and quotes
// the pieces isFile accepts. "a b" on one line and " c:\x y.txt " on the next, with only the
// second an existing file, give a b "c:\x y.txt". Returns null on overflow.
wchar_t* JoinClipboardText(const wchar_t* text, size_t textChars, int (*isFile)(const wchar_t* piece)) {
  if (!text) return nullptr;
  wchar_t* out = AllocText(kCommandChars);
  wchar_t* piece = AllocText(kCommandChars);
  if (!out || !piece) {
    FreeText(out);
    FreeText(piece);
    return nullptr;
  }
  BoundedText o = {out, kCommandChars, 0, 0};
  const wchar_t* p = text;
  // The block need not end in a terminator within it.
  const wchar_t* stop = text;
  while ((size_t)(stop - text) < textChars && *stop) ++stop;
  while (p < stop && !o.Failed) {
    while (p < stop && (*p == L'\t' || *p == L'\r' || *p == L'\n')) ++p;
    const wchar_t* start = p;
    while (p < stop && *p != L'\t' && *p != L'\r' && *p != L'\n') ++p;
    const wchar_t* end = p;
    while (start < end && *start == L' ') ++start;
    while (end > start && end[-1] == L' ') --end;
    int n = (int)(end - start);
    if (!n) continue;
    // A piece longer than the piece buffer fails the whole join rather than being cut.
    if (n >= kCommandChars) {
      o.Failed = 1;
      break;
    }
    memcpy(piece, start, n * sizeof(wchar_t));
    piece[n] = 0;
    if (o.Len) o.Ch(L' ');
    PutQuotedIf(o, piece, n, isFile && isFile(piece));
  }
  FreeText(piece);
  if (o.Failed) {
    FreeText(out);
    return nullptr;
  }
  return out;
}

static int ExistsOnDisk(const wchar_t* piece) { return GetFileAttributesW(piece) != INVALID_FILE_ATTRIBUTES; }

// Dropped files take precedence over text. tooLong is set only when there was content that could
// not be joined; null with tooLong 0 means the clipboard had nothing usable, or the user declined
// the file list.
wchar_t* GetClipboardArguments(int* tooLong) {
  if (tooLong) *tooLong = 0;
  if (!OpenClipboard(nullptr)) return nullptr;
  wchar_t* result = nullptr;
  if (HANDLE drop = GetClipboardData(CF_HDROP)) {
    HDROP files = (HDROP)drop;
    // The 0xFFFFFFFF index asks DragQueryFileW for the file count; a failed CheckDropBlock yields
    // no files.
    UINT count = CheckDropBlock(drop) ? DragQueryFileW(files, 0xFFFFFFFF, nullptr, 0) : 0;
    // Declined: no clipboard text, and the button starts as it is written.
    int declined = count >= (UINT)kManyFiles && g_LaunchPlatform.ConfirmManyFiles &&
                   !g_LaunchPlatform.ConfirmManyFiles((int)count);
    if (count && !declined) {
      std::vector<wchar_t*> names;
      for (UINT i = 0; i < count; ++i) {
        UINT n = DragQueryFileW(files, i, nullptr, 0);
        wchar_t* name = AllocText(n + 1);
        if (name && DragQueryFileW(files, i, name, n + 1)) names.push_back(name);
        else FreeText(name);
      }
      result = JoinClipboardFiles(names.data(), (int)names.size());
      for (wchar_t* n : names) FreeText(n);
      // Too much to pass on: nothing may start with half a list.
      if (!result && tooLong) *tooLong = 1;
    }
  } else if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    const wchar_t* text = (const wchar_t*)GlobalLock(data);
    if (text) {
      // GlobalSize bounds the scan, since the block need not be terminated.
      result = JoinClipboardText(text, GlobalSize(data) / sizeof(wchar_t), ExistsOnDisk);
      if (!result && tooLong) *tooLong = 1;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return result;
}

// The first class in the order idle to realtime whose bits are set wins: a Flag with both NORMAL
// (0x20) and HIGH (0x80) gives NORMAL. CREATE_UNICODE_ENVIRONMENT is always added.
DWORD CreationFlagsFromItemFlag(UINT flag) {
  // One class only: CreateProcess refuses two, and no other bit of a
  // hand-edited Flag (suspended, debug, new console ...) may come along.
  static const DWORD kOrder[] = {IDLE_PRIORITY_CLASS, BELOW_NORMAL_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS,
                                 ABOVE_NORMAL_PRIORITY_CLASS, HIGH_PRIORITY_CLASS, REALTIME_PRIORITY_CLASS};
  DWORD priority = 0;
  for (DWORD c : kOrder)
    if (flag & c) {
      priority = c;
      break;
    }
  return priority | CREATE_UNICODE_ENVIRONMENT;
}

// With neither option bit set, or with no conditions, every window passes. A condition holds when
// each non-empty part matches: the title contains it, and the class starts with it, both
// case-insensitively. ITEM_MATCH_ALL rejects a window that fails any condition; ITEM_SKIP_MATCHING
// rejects one that meets any.
int WindowMatchesConditions(const wchar_t* title, const wchar_t* className, const TargetWindowCondition* conds,
                            int count, UINT options) {
  if (!(options & (ITEM_MATCH_ALL | ITEM_SKIP_MATCHING)) || !conds || count <= 0) return 1;
  for (int i = 0; i < count; ++i) {
    const TargetWindowCondition& c = conds[i];
    int titleOk = !c.Title[0] || (title && FindNoCase(title, c.Title));
    int classOk = !c.Class[0] || (className && !_wcsnicmp(className, c.Class, wcslen(c.Class)));
    int holds = titleOk && classOk;
    if ((options & ITEM_MATCH_ALL) && !holds) return 0;
    if ((options & ITEM_SKIP_MATCHING) && holds) return 0;
  }
  return 1;
}

// Returns the expanded file manager program and puts its arguments in *out: the parameters, the
// configured FilerParam and the quoted folder, blank-separated, with empty ones skipped. Both are
// null when no file manager is set or anything fails; the caller frees both.
wchar_t* BuildFilerCommandLine(const wchar_t* folder, const wchar_t* parameters, wchar_t** out) {
  if (out) *out = nullptr;
  const SettingsState& set = g_App.Settings;
  if (IsEmpty(set.FilerPath) || !out) return nullptr;
  wchar_t* program = ExpandFullPath(set.FilerPath);
  wchar_t* line = AllocText(kCommandChars);
  wchar_t* quoted = folder ? QuotePath(folder) : nullptr;
  int ok = program && line && (!folder || quoted);
  if (ok) {
    ok = AppendArgument(line, kCommandChars, parameters) && AppendArgument(line, kCommandChars, set.FilerParam) &&
         AppendArgument(line, kCommandChars, quoted);
  }
  FreeText(quoted);
  if (!ok) {
    FreeText(program);
    FreeText(line);
    return nullptr;
  }
  *out = line;
  return program;
}

// --- the copy a thread launches from -----------------------------------------------

// A thread's copy of a button and the record it was taken from. The road
// works on the copy; it goes back to the record, under the store lock,
// only to see that it is still there and to watch its launch.
struct ButtonCopy {
  ButtonInfo Copy;
  // The stored button the copy came from; Serial tells it apart from a new button placed in the
  // same memory.
  ButtonInfo* Record;
  DWORD Serial;
  // Updated by each lookup, so it follows moves of the button.
  int List, Index;
};
// Set only while RunOnButtonCopy's callback runs on this thread; elsewhere it is null.
static thread_local ButtonCopy* t_Copy;

// Only the exact address of this thread's copy counts; a stored button gives null.
static ButtonCopy* CopyOf(const ButtonInfo* item) {
  ButtonCopy* c = t_Copy;
  return c && item == &c->Copy ? c : nullptr;
}

// A stored button is taken as present at its own List and Index. A copy looks up its record by
// serial under the store lock and returns 0 once the record is gone.
int StillStored(ButtonInfo* item, int* list, int* index) {
  ButtonCopy* c = CopyOf(item);
  if (!c) {
    *list = item->List;
    *index = item->Index;
    return 1;
  }
  LockStore();
  int found = FindStoredButton(c->Record, c->Serial, &c->List, &c->Index);
  if (found) {
    // Moved meanwhile: what the road still looks up (its page, its cell)
    // is where it is now.
    item->List = c->List;
    item->Index = c->Index;
    item->Position[0] = c->Record->Position[0];
    item->Position[1] = c->Record->Position[1];
  }
  UnlockStore();
  *list = c->List;
  *index = c->Index;
  return found;
}

// The process watch keeps records: a copy's launch is its record's, while
// the record is still there.
static void WatchLaunch(ButtonInfo* item, DWORD processId) {
  ButtonCopy* c = CopyOf(item);
  if (!c) {
    WatchLaunchedItem(item, processId);
    return;
  }
  LockStore();
  if (FindStoredButton(c->Record, c->Serial, &c->List, &c->Index)) WatchLaunchedItem(c->Record, processId);
  UnlockStore();
}

// The copy's state is cleared at once; the record's only while it is still stored.
static void ForgetWatchedProcess(ButtonInfo* item) {
  item->WatchState = 0;
  ButtonCopy* c = CopyOf(item);
  if (!c) return;
  LockStore();
  if (FindStoredButton(c->Record, c->Serial, &c->List, &c->Index)) c->Record->WatchState = 0;
  UnlockStore();
}

// The copy is made under the lock, and fn runs without it. The outer t_Copy is restored
// afterwards, so a launch started from inside a copy's run keeps working. Returns 0 without
// calling fn when the button is gone or the copy fails.
int RunOnButtonCopy(int list, int index, const ButtonInfo* record, DWORD serial,
                    void (*fn)(ButtonInfo* copy, void* arg), void* arg) {
  ButtonCopy c = {};
  LockStore();
  ButtonInfo* b = FindStoredButton(record, serial, &list, &index) ? GetItem(list, index) : nullptr;
  int ok = b && CopyButtonForThread(b, &c.Copy);
  UnlockStore();
  if (!ok) return 0;
  c.Record = b;
  c.Serial = serial;
  c.List = list;
  c.Index = index;
  ButtonCopy* outer = t_Copy;
  t_Copy = &c;
  fn(&c.Copy, arg);
  t_Copy = outer;
  // Freed right after fn, so fn must keep no pointers into the copy.
  FreeButtonCopy(&c.Copy);
  return 1;
}

// A plug-in's handler may pump messages (a dialog of its own), in which the
// window's thread may delete the button: the button is found again by its
// serial after the call, as a launch thread finds its own. 0 when it went.
static int FoundAgain(ButtonInfo* item, DWORD serial, int* list, int* index) {
  if (CopyOf(item)) return StillStored(item, list, index);
  LockStore();
  int found = FindStoredButton(item, serial, list, index);
  UnlockStore();
  return found;
}

// --- helpers of the road ------------------------------------------------------------

static UINT EffectiveOptions(const ButtonInfo* item, UINT flags) {
  // With the override flag set, the high 16 bits of flags replace all of the item's option bits.
  return (flags & LF_OPTIONS_OVERRIDE) ? (flags & 0xFFFF0000) : (item->Type & 0xFFFF0000);
}

static int ShellItemIsFolder(LPCITEMIDLIST list) {
  if (!list) return 0;
  SHFILEINFOW info = {};
  info.dwAttributes = SFGAO_FOLDER;
  // Asks only for the folder attribute of the item list; a failed query counts as not a folder.
  return SHGetFileInfoW((LPCWSTR)list, 0, &info, sizeof info, SHGFI_PIDL | SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED) &&
         (info.dwAttributes & SFGAO_FOLDER);
}

static int IsFolderItem(const ButtonInfo* item) {
  UINT t = ItemTypeOf(item->Type);
  return t == IT_FOLDER || (t & IT_FOLDERLIKE) || (t == IT_SHELLITEM && ShellItemIsFolder(item->ShellItem));
}

// A watch is needed in two cases: by-process instance handling, which needs the process id, or
// held hooks or a rehook trigger while hooks are not on and N mode is off.
static int WatchTestHolds(const ButtonInfo* item, UINT options) {
  if ((options & ITEM_BY_PROCESS) && (options & (ITEM_ACTIVATE_RUNNING | ITEM_CLOSE_RUNNING | ITEM_SINGLE_INSTANCE)))
    return 1;
  return ((options & ITEM_HOLD_HOOKS) || !IsEmpty(item->RehookTrigger)) &&
         !(g_App.RunState & (RS_HOOKS_ON | RS_N_MODE));
}

static int RunModeFor(UINT options) {
  HANDLE token = nullptr;
  int elevation = g_LaunchPlatform.GetElevation ? g_LaunchPlatform.GetElevation(&token) : 0;
  // Each option applies only at its matching elevation value; otherwise the process inherits the
  // launcher's rights.
  if ((options & ITEM_RUN_ADMIN) && elevation == 2) return RUN_AS_ADMIN;
  if ((options & ITEM_RUN_STANDARD) && elevation == 1) return RUN_AS_STANDARD;
  return RUN_AS_LAUNCHER;
}

static void BringLauncherForward() {
  if (g_App.MainWnd) BringToForeground(g_App.MainWnd, 0);
}

static wchar_t* ExpandedParameter(const ButtonInfo* item) {
  return IsEmpty(item->Parameter) ? nullptr : ExpandEnvPath(item->Parameter);
}

// Splits a command line into its program (unquoted, heap) and the rest.
static wchar_t* SplitProgram(const wchar_t* command, const wchar_t** rest) {
  const wchar_t* args = PathGetArgsW(command);
  int n = (int)(args - command);
  while (n > 0 && command[n - 1] == L' ') --n;
  wchar_t* program = AllocText(n);
  if (!program) return nullptr;
  memcpy(program, command, n * sizeof(wchar_t));
  PathUnquoteSpacesW(program);
  *rest = args;
  return program;
}

// --- dispatch -----------------------------------------------------------------------

int ShellExecuteItem(ButtonInfo* item, const wchar_t* file, const wchar_t* parameters, UINT flags, int mode) {
  if (!item) return 0;
  const LaunchPlatform& p = g_LaunchPlatform;
  UINT t = ItemTypeOf(item->Type);
  UINT options = EffectiveOptions(item, flags);
  wchar_t* ownParams = nullptr;
  wchar_t* ownFile = nullptr;
  wchar_t* directory = nullptr;
  wchar_t* filer = nullptr;
  SHELLEXECUTEINFOW sei = {};
  sei.cbSize = sizeof sei;
  sei.lpFile = file;
  sei.nShow = item->WindowStat;
  if (parameters) {
    sei.lpParameters = parameters;
  } else if (t != kUrl) {
    ownParams = ExpandedParameter(item);
    sei.lpParameters = ownParams;
  }
  // The runas verb is used only from OS version 600 on.
  if (mode == RUN_AS_ADMIN && GetOSVersion() >= 600) sei.lpVerb = L"runas";
  int ok = 1;
  if (t == kProgram || t == kDocument) {
    if (!IsEmpty(item->Directory)) directory = ExpandFullPath(item->Directory);
    sei.lpDirectory = directory;
  } else if (t == kUrl) {
    // With no file given, File and Parameter are joined into one address: search?q= and abc make
    // search?q=abc.
    if (!file) {
      size_t a = item->File ? wcslen(item->File) : 0, b = item->Parameter ? wcslen(item->Parameter) : 0;
      ownFile = AllocText(a + b);
      if (ownFile) {
        if (a) memcpy(ownFile, item->File, a * sizeof(wchar_t));
        if (b) memcpy(ownFile + a, item->Parameter, b * sizeof(wchar_t));
      }
      ok = ownFile != nullptr;
      sei.lpFile = ownFile;
      sei.lpParameters = nullptr;
    }
  } else if (t == IT_FOLDER && (options & ITEM_BY_PROCESS)) {
    ownParams = ownParams ? ownParams : nullptr;
    wchar_t* line = AllocText(kCommandChars);
    BoundedText o = {line, kCommandChars, 0, 0};
    if (line) {
      o.Put(L"/e,\"", 4);
      o.Put(file, -1);
      o.Put(L"\" \"", 3);
      o.Put(sei.lpParameters, -1);
      o.Ch(L'"');
    }
    ok = line && !o.Failed;
    FreeText(ownParams);
    ownParams = line;
    sei.lpFile = L"explorer";
    sei.lpParameters = line;
  } else if ((t == IT_FOLDER || t == IT_SHELLITEM || (t & IT_FOLDERLIKE)) &&
             (g_App.Settings.Option1 & OPT1_FILE_MANAGER)) {
    wchar_t* line = nullptr;
    // Only a plain folder passes its path; other folder-likes open the file manager with no
    // folder.
    filer = BuildFilerCommandLine(t == IT_FOLDER ? file : nullptr, sei.lpParameters, &line);
    FreeText(ownParams);
    ownParams = line;
    ok = filer != nullptr;
    sei.lpFile = filer;
    sei.lpParameters = line;
  }
  if (ok && !sei.lpFile) ok = 0;
  if (ok) {
    HANDLE token = nullptr;
    int elevation = p.GetElevation ? p.GetElevation(&token) : 0;
    // The start is direct below version 600, or when the mode is not standard and elevation is 1.
    // Otherwise it goes through the desktop shell, with a direct start as the fallback.
    if (GetOSVersion() < 600 || (mode != RUN_AS_STANDARD && elevation == 1)) {
      BringLauncherForward();
      ok = p.ShellExecuteExW && p.ShellExecuteExW(&sei);
    } else {
      // Through the desktop the program runs with the shell's rights, not ours.
      HWND desktop = FindWindowW(L"Progman", L"Program Manager");
      // The desktop is brought forward first, so the program it starts may take the foreground.
      if (desktop) BringToForeground(desktop, 0);
      HRESULT hr = p.ShellExecuteViaDesktop
                       ? p.ShellExecuteViaDesktop(sei.lpFile, sei.lpParameters, sei.lpDirectory, sei.lpVerb, sei.nShow)
                       : E_NOTIMPL;
      if (FAILED(hr)) {
        BringLauncherForward();
        ok = p.ShellExecuteExW && p.ShellExecuteExW(&sei);
      }
    }
    ok = ok ? 1 : 0;
  }
  if (ok && !IsEmpty(item->RehookTrigger) && !(g_App.RunState & (RS_HOOKS_ON | RS_N_MODE)))
    WatchLaunch(item, 0);
  FreeText(ownParams);
  FreeText(ownFile);
  FreeText(directory);
  FreeText(filer);
  return ok;
}

// The command line is commandLine as given, the quoted path with expanded parameters for a
// program, or the association line for anything else. The token start is tried only in standard
// mode with a token, and CreateProcessW follows when it fails. Both handles are closed at once;
// only the process id is kept, for the watch.
int CreateProcessItem(ButtonInfo* item, const wchar_t* path, const wchar_t* commandLine, int mode) {
  if (!item || !path) return 0;
  const LaunchPlatform& p = g_LaunchPlatform;
  BringLauncherForward();
  UINT t = ItemTypeOf(item->Type);
  wchar_t* line = AllocText(kCommandChars);
  if (!line) return 0;
  int ok = 1;
  if (commandLine) {
    // A command line too long for the buffer fails instead of being cut.
    ok = (int)wcslen(commandLine) < kCommandChars;
    if (ok) lstrcpyW(line, commandLine);
  } else if (t == kProgram) {
    wchar_t* quoted = QuotePath(path);
    wchar_t* params = ExpandedParameter(item);
    ok = quoted && AppendArgument(line, kCommandChars, quoted) && AppendArgument(line, kCommandChars, params);
    FreeText(quoted);
    FreeText(params);
  } else {
    wchar_t* params = ExpandedParameter(item);
    wchar_t* assoc = AssocCommandLine(path, params, nullptr);
    ok = assoc && (int)wcslen(assoc) < kCommandChars;
    if (ok) lstrcpyW(line, assoc);
    FreeText(assoc);
    FreeText(params);
  }
  wchar_t* directory = (ok && !IsEmpty(item->Directory)) ? ExpandFullPath(item->Directory) : nullptr;
  PROCESS_INFORMATION pi = {};
  if (ok) {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = (WORD)item->WindowStat;
    DWORD creation = CreationFlagsFromItemFlag((UINT)item->Flag);
    HANDLE token = nullptr;
    if (p.GetElevation) p.GetElevation(&token);
    BOOL started = FALSE;
    if (mode == RUN_AS_STANDARD && token && p.CreateProcessWithTokenW)
      started = p.CreateProcessWithTokenW(token, 0, nullptr, line, creation, nullptr, directory, &si, &pi);
    if (!started && p.CreateProcessW)
      started = p.CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, creation, nullptr, directory, &si, &pi);
    ok = started ? 1 : 0;
  }
  if (ok) {
    // Tests the item's own options, not the override in the flags.
    if (WatchTestHolds(item, item->Type & 0xFFFF0000)) WatchLaunch(item, pi.dwProcessId);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
  }
  FreeText(directory);
  FreeText(line);
  return ok;
}

struct PackagedWindowFind {
  DWORD ProcessId;
  HWND Found;
};

static BOOL CALLBACK FindPackagedWindow(HWND w, LPARAM lp) {
  PackagedWindowFind* f = (PackagedWindowFind*)lp;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != f->ProcessId || !IsWindowVisible(w)) return TRUE;
  // The first visible window of the process, taken at its root.
  f->Found = GetAncestor(w, GA_ROOT);
  return FALSE;
}

// Returns 1 once activation succeeds, whatever the window step does. Without arguments, the
// unexpanded Parameter is passed. Priority and minimize or maximize are applied after the start,
// since activation takes no creation flags.
int ActivatePackagedApp(ButtonInfo* item, const wchar_t* arguments) {
  if (!item || ItemTypeOf(item->Type) != kPackagedApp || IsEmpty(item->File)) return 0;
  if (!g_LaunchPlatform.ActivateApplication) return 0;
  DWORD pid = 0;
  const wchar_t* args = arguments ? arguments : item->Parameter;
  if (FAILED(g_LaunchPlatform.ActivateApplication(item->File, args, &pid))) return 0;
  if (WatchTestHolds(item, item->Type & 0xFFFF0000)) WatchLaunch(item, pid);
  if ((UINT)item->Flag & kRaisedPriorityBits) SetProcessPriority((UINT)item->Flag & kRaisedPriorityBits, pid);
  // A normal show state needs nothing afterwards; only minimized and maximized are applied.
  if (item->WindowStat != SW_SHOWNORMAL && pid) {
    PackagedWindowFind f = {pid, nullptr};
    EnumWindows(FindPackagedWindow, (LPARAM)&f);
    HWND w = f.Found;
    wchar_t cls[64];
    // A core window gets its frame parent later, so the parent is polled every 100 ms, up to 31
    // times. With no frame by then, w becomes null and nothing is shown.
    if (w && GetClassNameW(w, cls, 64) && !lstrcmpW(cls, L"Windows.UI.Core.CoreWindow")) {
      HWND frame = nullptr;
      for (DWORD waited = 0; waited <= kPackagedWindowWaitMs; waited += 100) {
        HWND parent = GetParent(w);
        if (parent && GetClassNameW(parent, cls, 64) && !lstrcmpW(cls, L"ApplicationFrameWindow")) {
          frame = parent;
          break;
        }
        Sleep(100);
      }
      w = frame;
    }
    if (w && item->WindowStat == SW_SHOWMINIMIZED) ShowWindow(w, SW_MINIMIZE);
    else if (w && item->WindowStat == SW_SHOWMAXIMIZED) ShowWindow(w, SW_SHOWMAXIMIZED);
  }
  return 1;
}

// --- running instance -------------------------------------------------------------

struct InstanceSearch {
  ButtonInfo* Item;
  UINT Type;
  UINT Options;
  DWORD ProcessId;       // match by process id when set
  const wchar_t* Path;   // else by executable path (or user model id)
  int Found;
};

// Matches by user model id for packaged apps, by process id when one is set, and otherwise by
// executable path, then applies the button's window conditions. For activate and close,
// enumeration goes on, so every matching window is handled.
static BOOL CALLBACK VisitInstanceWindow(HWND w, LPARAM lp) {
  InstanceSearch* s = (InstanceSearch*)lp;
  int match = 0;
  if (s->Type == kPackagedApp) {
    wchar_t* id = nullptr;
    if (GetAppUserModelId(w, &id) && id) {
      match = !lstrcmpiW(id, s->Path);
      FreeText(id);
    }
  } else if (s->ProcessId) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    match = pid == s->ProcessId;
  } else {
    wchar_t exe[kExePathChars];
    exe[0] = 0;
    GetWindowExePath(w, exe, 0);
    match = exe[0] && !lstrcmpiW(exe, s->Path);
  }
  if (!match) return TRUE;
  wchar_t title[1024], cls[256];
  title[0] = cls[0] = 0;
  GetWindowTextW(w, title, 1024);
  GetClassNameW(w, cls, 256);
  if (!WindowMatchesConditions(title, cls, s->Item->TargetWindows, s->Item->TargetWindowCount, s->Options))
    return TRUE;
  if (s->Type == kPackagedApp) {
    wchar_t root[64];
    // Only windows hosted in an application frame count for packaged apps.
    if (!GetClassNameW(GetAncestor(w, GA_ROOT), root, 64) || lstrcmpW(root, L"ApplicationFrameWindow")) return TRUE;
  }
  if (s->Options & ITEM_ACTIVATE_RUNNING) {
    if (IsWindowVisible(w)) {
      // A visible window that fails to come forward keeps any earlier success.
      s->Found = BringToForeground(w, 1) ? 1 : s->Found;
    } else if ((s->Options & ITEM_SHOW_HIDDEN) && lstrcmpW(cls, L"GDI+ Hook Window Class")) {
      if (!IsWindow(w)) {
        s->Found = 0;
      } else {
        // Below 0 counts as failure, 0 means this code shows the window, and above 0 counts as
        // handled.
        int r = RouteWindowOperation(w, 7);
        if (r < 0) {
          s->Found = 0;
        } else if (r == 0) {
          ShowWindow(w, SW_SHOW);
          BringToForeground(w, 1);
          s->Found = 1;
        } else {
          s->Found = 1;
        }
      }
    }
    return TRUE;
  }
  if (s->Options & ITEM_CLOSE_RUNNING) {
    // Found reports the last matching window's close request.
    s->Found = RequestCloseWindow(w, (s->Options & ITEM_FOLDER_MENU) ? 1 : 0);
    return TRUE;
  }
  s->Found = 1;  // single instance: one is enough
  return FALSE;
}

// Only programs, documents and packaged apps with an activate, close or single-instance option are
// searched. The key is, in order: the watched process id (by-process), the expanded TargetProgram,
// the path for a program, the associated executable for a document, or File. Without a key, 0.
// When nothing matched, the stored process id is dropped, so the next launch starts afresh.
int IsRunningInstance(ButtonInfo* item, const wchar_t* path) {
  if (!item) return 0;
  UINT t = ItemTypeOf(item->Type);
  UINT options = item->Type & 0xFFFF0000;
  if (t != kProgram && t != kDocument && t != kPackagedApp) return 0;
  if (!(options & (ITEM_ACTIVATE_RUNNING | ITEM_CLOSE_RUNNING | ITEM_SINGLE_INSTANCE))) return 0;
  // Below version 500, the search is always by process.
  if (GetOSVersion() < 500) options |= ITEM_BY_PROCESS;
  InstanceSearch s = {item, t, options, 0, nullptr, 0};
  wchar_t* key = nullptr;
  if (options & ITEM_BY_PROCESS) {
    if (!item->WatchState) return 0;
    s.ProcessId = (DWORD)item->WatchState;
  } else if (!IsEmpty(item->TargetProgram)) {
    key = ExpandFullPath(item->TargetProgram);
  } else if (t == kProgram) {
    key = CopyText(path);
  } else if (t == kDocument) {
    wchar_t exe[kAssocChars];
    DWORD n = kAssocChars;
    const wchar_t* ext = path ? PathFindExtensionW(path) : L"";
    if (*ext && SUCCEEDED(AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_EXECUTABLE, ext, L"open", exe, &n)))
      key = CopyText(exe);
  } else {
    key = CopyText(item->File);
  }
  if (!s.ProcessId && IsEmpty(key)) {
    FreeText(key);
    return 0;
  }
  s.Path = key;
  EnumWindows(VisitInstanceWindow, (LPARAM)&s);
  FreeText(key);
  if (!s.Found) ForgetWatchedProcess(item);
  return s.Found;
}

// --- clipboard and argument runs ----------------------------------------------------

static int RunItemCore(ButtonInfo* item, const wchar_t* path, const wchar_t* clipboard, const wchar_t* extra,
                       UINT flags) {
  if (!item) return 0;
  UINT t = ItemTypeOf(item->Type);
  wchar_t* command = AllocText(kCommandChars);
  if (!command) return 0;
  wchar_t* params = ExpandedParameter(item);
  int ok = 1;
  if (t == kProgram) {
    wchar_t* quoted = path ? QuotePath(path) : nullptr;
    ok = quoted && AppendArgument(command, kCommandChars, quoted) && AppendArgument(command, kCommandChars, params);
    FreeText(quoted);
  } else if (t == kDocument) {
    wchar_t* assoc = AssocCommandLine(path, params, nullptr);
    ok = assoc && (int)wcslen(assoc) < kCommandChars;
    if (ok) lstrcpyW(command, assoc);
    FreeText(assoc);
  } else if (t == kUrl) {
    ok = AppendArgument(command, kCommandChars, item->File);
    if (ok && !IsEmpty(item->Parameter)) {
      int len = (int)wcslen(command), add = (int)wcslen(item->Parameter);
      ok = len + add < kCommandChars;
      // The parameter continues the address with no blank, as ShellExecuteItem does.
      if (ok) lstrcpyW(command + len, item->Parameter);
    }
  } else if (t == kPackagedApp) {
    ok = AppendArgument(command, kCommandChars, params);
  } else {
    ok = 0;
  }
  // URLs take clipboard text without a blank, so it continues the address.
  if (ok && clipboard) ok = InsertClipboardText(command, kCommandChars, clipboard, t == kUrl);
  if (ok && extra) ok = AppendArgument(command, kCommandChars, extra);
  FreeText(params);
  int done = 0;
  if (ok) {
    UINT options = EffectiveOptions(item, flags);
    if (t == kUrl) {
      done = ShellExecuteItem(item, command, nullptr, flags, RUN_AS_LAUNCHER);
    } else if (t == kPackagedApp) {
      done = ActivatePackagedApp(item, command);
    } else {
      int mode = RunModeFor(options);
      if (mode == RUN_AS_ADMIN || (!((UINT)item->Flag & kRaisedPriorityBits) && !WatchTestHolds(item, options))) {
        const wchar_t* rest = L"";
        wchar_t* program = SplitProgram(command, &rest);
        if (program) done = ShellExecuteItem(item, program, rest, flags, mode);
        FreeText(program);
      } else {
        done = CreateProcessItem(item, path, command, mode);
      }
    }
  }
  FreeText(command);
  return done;
}

int RunItemWithClipboard(ButtonInfo* item, const wchar_t* path, const wchar_t* clipboard, const wchar_t* extra,
                         UINT flags) {
  // Without clipboard text nothing runs, and 0 is returned.
  if (!clipboard) return 0;
  return RunItemCore(item, path, clipboard, extra, flags);
}

int RunItemWithArguments(ButtonInfo* item, const wchar_t* path, const wchar_t* extra, UINT flags) {
  return RunItemCore(item, path, nullptr, extra, flags);
}

// --- execute -----------------------------------------------------------------------

static POINT SubMenuPoint(ButtonInfo* item, UINT flags, POINT* where) {
  POINT pt = {};
  if (where) return *where;
  if ((flags & LF_MENU_AT_DROP) && g_LaunchPlatform.GetDropPoint && g_LaunchPlatform.GetDropPoint(&pt)) return pt;
  HWND w = g_App.MainWnd;
  RECT cell;
  if (w && IsWindowVisible(w) && (flags & (LF_MENU_RIGHT | LF_MENU_BELOW | LF_TRIGGER)) != LF_TRIGGER &&
      g_LaunchPlatform.GetButtonScreenRect && g_LaunchPlatform.GetButtonScreenRect(item, &cell)) {
    if (flags & LF_MENU_RIGHT) {
      pt.x = cell.right + 1;
      pt.y = cell.top;
    } else if (flags & LF_MENU_BELOW) {
      pt.x = cell.left;
      pt.y = cell.bottom + 1;
    } else {
      pt.x = (cell.left + cell.right) / 2;
      pt.y = (cell.top + cell.bottom) / 2;
    }
    return pt;
  }
  GetCursorPos(&pt);
  pt.x += 1;
  pt.y += 1;
  return pt;
}

// The type tests run in a fixed order, and the first that applies handles the item. Power
// commands, plug-in items, submenus, special folders and shell items, packaged apps and built-ins
// come first. Programs and documents follow, through CreateProcessItem, an association line, or a
// plain shell start.
int ExecuteItem(ButtonInfo* item, const wchar_t* path, UINT flags, POINT* where) {
  if (!item) return 0;
  const LaunchPlatform& p = g_LaunchPlatform;
  UINT t = ItemTypeOf(item->Type);
  UINT options = EffectiveOptions(item, flags);
  if (t & IT_POWER && t < IT_FOLDERLIKE) {
    UINT o = options;
    // An unattended power command asks to close instead of activate.
    if (flags & LF_UNATTENDED) o = (o & ~ITEM_ACTIVATE_RUNNING) | ITEM_CLOSE_RUNNING;
    if (p.RunPowerCommand) p.RunPowerCommand(o, t);
    return 1;
  }
  if (t == kPluginItem) {
    if (p.PluginItemEvent) p.PluginItemEvent(item, 7, MakeItemRef(item->List, item->Index), flags & LF_UNATTENDED);
    return 1;
  }
  int folder = t == IT_FOLDER || (t & IT_FOLDERLIKE && t < IT_BUILTIN) ||
               (t == IT_SHELLITEM && ShellItemIsFolder(item->ShellItem));
  if (t == IT_CHILDMENU || (folder && (options & ITEM_FOLDER_MENU))) {
    POINT pt = SubMenuPoint(item, flags, where);
    // The submenu source is the submenu index + 1, the shell item list, or the expanded path.
    INT_PTR source = t == IT_CHILDMENU ? item->SubMenuIdx + 1
                     : t == IT_SHELLITEM ? (INT_PTR)item->ShellItem
                                         : (INT_PTR)path;
    if (p.OpenSubMenu) p.OpenSubMenu(t, source, item->Directory, pt, flags);
    // Tells PrepareAndExecuteItem to skip the after-launch steps for this launch.
    InterlockedOr(&g_App.RunState, RS_SUBMENU_FROM_ITEM);
    return 1;
  }
  if ((t & IT_FOLDERLIKE && t < IT_BUILTIN) || t == IT_SHELLITEM) {
    if (!IsEmpty(item->Parameter) && !(options & ITEM_BY_PROCESS) && (g_App.Settings.Option1 & OPT1_FILE_MANAGER))
      return ShellExecuteItem(item, path, nullptr, flags, RUN_AS_LAUNCHER);
    // By-process opens in explore mode; a show state of 0 becomes SW_SHOWNORMAL.
    UINT show = (UINT)item->WindowStat | (options & ITEM_BY_PROCESS ? kShellOpenExplore : 0);
    if (t == IT_SHELLITEM) ShellOpenItem(item->ShellItem, show ? show : SW_SHOWNORMAL, nullptr, nullptr, nullptr);
    else OpenSpecialFolder(t & 0xFF, show ? show : SW_SHOWNORMAL, nullptr, nullptr, nullptr);
    return 1;
  }
  if (t == kPackagedApp) return ActivatePackagedApp(item, nullptr);
  if (t & IT_BUILTIN && t < 0x8000) {
    if (p.RunSpecialCommand) p.RunSpecialCommand(item, flags);
    return 1;
  }
  int mode = RunModeFor(options);
  if ((t == kProgram || t == kDocument) && mode != RUN_AS_ADMIN &&
      (((UINT)item->Flag & kRaisedPriorityBits) || WatchTestHolds(item, options)))
    return CreateProcessItem(item, path, nullptr, mode);
  // A document with parameters or admin mode needs its associated program's line, since the
  // document itself takes no parameters.
  if (t == kDocument && (!IsEmpty(item->Parameter) || mode == RUN_AS_ADMIN)) {
    wchar_t* params = ExpandedParameter(item);
    wchar_t* command = AssocCommandLine(path, params, nullptr);
    FreeText(params);
    if (!command) return 0;
    const wchar_t* rest = L"";
    wchar_t* program = SplitProgram(command, &rest);
    int ok = program ? ShellExecuteItem(item, program, rest, flags, mode) : 0;
    FreeText(program);
    FreeText(command);
    return ok;
  }
  return ShellExecuteItem(item, path, nullptr, flags, mode);
}

// --- after a launch ----------------------------------------------------------------

static BOOL CALLBACK FindSearchWindowProc(HWND w, LPARAM lp) {
  wchar_t cls[32];
  if (GetClassNameW(w, cls, 32) && !lstrcmpW(cls, kSearchWndClass)) {
    *(HWND*)lp = w;
    return FALSE;
  }
  return TRUE;
}

static int ListPage(int list) {
  const ItemStore& s = g_App.Store;
  // Follows submenus to their parent page; the guard bounds the walk, and a bad index gives -1.
  for (int guard = 0; guard <= kMaxSubMenus && (list & LIST_SUBMENU); ++guard) {
    int m = list & 0x7FFF;
    if (m >= s.SubMenuCount) return -1;
    list = s.SubMenus[m].Page;
  }
  return list < s.PageCount ? list : -1;
}

// Closes the search window, clearing STATUS_SEARCH and marking the settings changed while
// tracking. It switches to view mode 1 and resets the page scroll, each step only when its option
// allows it.
static void AfterSuccess(ButtonInfo* item, UINT steps = AFTER_SEARCH | AFTER_VIEWMODE | AFTER_PAGESCROLL) {
  SettingsState& set = g_App.Settings;
  HWND main = g_App.MainWnd;
  if ((steps & AFTER_SEARCH) && (set.Option1 & OPT1_CLOSE_SEARCH)) {
    if (set.Status & STATUS_SEARCH) {
      set.Status &= ~STATUS_SEARCH;
      if (g_App.RunState & RS_TRACK_CHANGES) MarkSettingsChanged();
    }
    HWND search = nullptr;
    if (main) EnumThreadWindows(GetWindowThreadProcessId(main, nullptr), FindSearchWindowProc, (LPARAM)&search);
    if (search) {
      BringLauncherForward();
      PostMessageW(search, WM_CLOSE, 0, 0);
    }
  }
  if ((steps & AFTER_VIEWMODE) && (set.Option1 & OPT1_VIEWMODE1_AFTER) && main)
    PostMessageW(main, WM_COMMAND, kMenuCommandViewMode1, 0);
  if (!(steps & AFTER_PAGESCROLL)) return;
  // Read under the store lock at the button's place now: a launch thread's
  // copy may be older than a move of its button or of its page, and the
  // tables it walks may have been replaced meanwhile.
  int reset = 0;
  LockStore();
  int list = 0, index = 0;
  int page = StillStored(item, &list, &index) ? ListPage(list) : -1;
  if (page >= 0 && (g_App.Store.Pages[page].Flag & PAGE_RESET_AFTER_LAUNCH)) {
    int vm = CurrentViewMode() ? 1 : 0;
    const PageInfo& info = g_App.Store.Pages[page];
    // Reset only when the page is scrolled in the current view mode, in either of its two scroll
    // slots.
    reset = info.ScrollStat[vm] || info.ScrollStat[2 + vm];
  }
  UnlockStore();
  // Only read here: the scroll, the grid and the picture change together
  // on the window's thread.
  if (reset && g_LaunchPlatform.ResetPageScroll) g_LaunchPlatform.ResetPageScroll(page);
}

void AfterLaunchSuccess(ButtonInfo* item, UINT steps) {
  if (item) AfterSuccess(item, steps);
}

// Every exit goes through finish, which clears the busy tray icon and broadcasts PN_ITEMEXECUTED
// only while reached is set. reached is cleared when the clipboard is too long, or when the button
// or its plug-in item has gone.
void PrepareAndExecuteItem(ButtonInfo* item, UINT flags, POINT* where) {
  if (!item) return;
  const LaunchPlatform& p = g_LaunchPlatform;
  int busy = 0;
  if (!(g_App.RunState & RS_N_MODE) && (g_App.Settings.DispOption & DISP_BUSY_TRAY) && p.SetTrayBusy) {
    p.SetTrayBusy(1);
    busy = 1;
  }
  UINT t = ItemTypeOf(item->Type);
  // Copies: the store may change the button while this thread works.
  int list = item->List, index = item->Index;
  DWORD serial = item->Serial;
  wchar_t* path = nullptr;
  wchar_t* text = nullptr;
  int reached = 0, done = 0;
  // Types up to IT_FOLDER need a File that expands to a path; an unreachable UNC path stops the
  // launch without a report.
  if (t <= IT_FOLDER) {
    if (IsEmpty(item->File) || !(path = ExpandFullPath(item->File))) goto finish;
    if (PathIsUNCW(path) && !(p.UncReachable ? p.UncReachable(path) : PathReachable(path))) goto finish;
  }
  // Deleted while its server was asked: nothing starts, nothing is reported.
  if (!StillStored(item, &list, &index)) goto finish;
  reached = 1;
  // An instance that was activated, closed or found counts as done, and nothing new starts.
  done = IsRunningInstance(item, path);
  if (!done && (t == kProgram || t == kDocument || t == kUrl || t == kPackagedApp) &&
      ((flags & LF_APPEND_CLIPBOARD) || FindNoCase(item->Parameter, kClipboardPlaceholder))) {
    int tooLong = 0;
    text = GetClipboardArguments(&tooLong);
    if (tooLong) {
      reached = 0;
      goto finish;
    }
  }
  // Checked again: gathering the clipboard may wait on ConfirmManyFiles.
  if (!done && !StillStored(item, &list, &index)) {
    reached = 0;
    goto finish;
  }
  if (!done) done = text ? RunItemWithClipboard(item, path, text, nullptr, flags) : ExecuteItem(item, path, flags, where);
  // Gone during its plug-in's call: nothing more of it is read, nor reported.
  if (t == kPluginItem && !FoundAgain(item, serial, &list, &index)) {
    reached = 0;
    goto finish;
  }
  if (done) {
    // A launch that opened a submenu skips the after-launch steps and clears the flag.
    if (g_App.RunState & RS_SUBMENU_FROM_ITEM) InterlockedAnd(&g_App.RunState, ~RS_SUBMENU_FROM_ITEM);
    else AfterSuccess(item);
  }
finish:
  if (busy) p.SetTrayBusy(0);
  if (reached && g_StoreOutlets.BroadcastPluginEvent)
    g_StoreOutlets.BroadcastPluginEvent(PN_ITEMEXECUTED, MakeItemRef(list, index));
  FreeText(text);
  FreeText(path);
}

static void LaunchCopyNow(ButtonInfo* copy, void* flags) {
  // The request may wait: COM for the shell calls on this thread.
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  PrepareAndExecuteItem(copy, *(UINT*)flags, nullptr);
  if (SUCCEEDED(init)) CoUninitialize();
}

// Frees the request. RunningWork goes down by one but never below zero, in a compare-exchange
// loop: 1 becomes 0, and EndIfIdleAfterHide runs once no work is left.
DWORD WINAPI ExecuteItemThread(LPVOID param) {
  LaunchRequest* request = (LaunchRequest*)param;
  if (request) {
    // A button that went before the thread ran is skipped, and so is a new
    // one that took its place (or its block).
    RunOnButtonCopy(request->List, request->Index, request->Record, request->Serial, LaunchCopyNow, &request->Flags);
    HeapFree(Heap(), 0, request);
  }
  LONG left = g_App.Core.RunningWork;
  while (left > 0) {
    LONG seen = InterlockedCompareExchange(&g_App.Core.RunningWork, left - 1, left);
    if (seen == left) {
      --left;
      break;
    }
    left = seen;
  }
  if (left == 0) EndIfIdleAfterHide();
  return 0;
}

void HideForLaunch() {
  // A pinned launcher stays shown.
  if (!(g_App.Settings.Status & STATUS_PINNED)) HideLauncher(0, 0, 0);
}

void LaunchItem(ButtonInfo* item, UINT flags, POINT* where) {
  if (!item) return;
  const LaunchPlatform& p = g_LaunchPlatform;
  UINT t = ItemTypeOf(item->Type);
  // Swaps the history button for its newest entry, which takes its stored options as flags and
  // keeps only LF_FROM_WINDOW of the caller's.
  if (t == IT_HISTORY && (EffectiveOptions(item, flags) & ITEM_SHOW_NEWEST)) {
    int ref = 0, option = 0;
    if (!ReadNewestHistory(&ref, &option)) return;
    ButtonInfo* newest = ref ? GetItem(ItemRefList(ref), ItemRefIndex(ref)) : nullptr;
    if (!newest) return;
    item = newest;
    flags = (UINT)option | (flags & LF_FROM_WINDOW);
    t = ItemTypeOf(item->Type);
  }
  UINT options = EffectiveOptions(item, flags);
  int opensMenu = t == IT_CHILDMENU || t == kClipboardMenu || t == IT_HISTORY || t == kLastMenu;
  if (!opensMenu && (flags & LF_FOLDER_AS_MENU)) opensMenu = IsFolderItem(item);
  else if (!opensMenu && (options & ITEM_FOLDER_MENU)) opensMenu = IsFolderItem(item);

  if (!(flags & LF_SKIP_PRELAUNCH)) {
    int hideOk = 1;
    int list = item->List, index = item->Index;
    DWORD serial = item->Serial;
    if (t == kPluginItem && p.PluginItemEvent) {
      int answer = p.PluginItemEvent(item, 6, MakeItemRef(list, index), flags & LF_UNATTENDED);
      if (!FoundAgain(item, serial, &list, &index)) return;
      // A negative answer leaves hiding allowed, 0 forbids it, and a positive answer allows it.
      if (answer >= 0) hideOk = answer != 0;
    }
    if (!(flags & LF_NO_HISTORY)) {
      AddHistoryEntry(item, (int)flags, opensMenu);
      if (flags & LF_FROM_WINDOW) {
        StartForegroundGuard();
      } else {
        StopForegroundGuard();
        if (hideOk && !opensMenu && t != kPinCommand) {
          // The hidden notice goes to every plug-in, whose handler may
          // pump messages that delete the button.
          HideForLaunch();
          if (!FoundAgain(item, serial, &list, &index)) return;
        }
      }
    }
    // Nonzero means the delayed launches took the item over.
    if (p.StartDelayedLaunches && p.StartDelayedLaunches(item, flags)) return;
  }
  if (!(t & IT_BUILTIN) && t != kPluginItem) {
    g_App.Wnd.PrevForeground = nullptr;
    if (g_App.MainWnd && !IsWindowVisible(g_App.MainWnd)) BringToForeground(g_App.MainWnd, 0);
  }
  if (!opensMenu && t != kPluginItem) {
    LaunchRequest* request = (LaunchRequest*)HeapAlloc(Heap(), HEAP_ZERO_MEMORY, sizeof(LaunchRequest));
    if (request) {
      request->List = item->List;
      request->Index = item->Index;
      request->Flags = flags;
      // A launch thread's copy (a command of its item menu) names its record.
      ButtonCopy* copy = CopyOf(item);
      // A copy names its record, so the new thread copies the stored button again.
      request->Record = copy ? copy->Record : item;
      request->Serial = item->Serial;
      // Counted before the thread exists: /n mode and the exit list must
      // not see nothing running while a launch is about to start.
      InterlockedIncrement(&g_App.Core.RunningWork);
      HANDLE thread = p.CreateThread ? p.CreateThread(nullptr, 0, ExecuteItemThread, request, 0, nullptr) : nullptr;
      if (thread) {
        CloseHandle(thread);
        return;
      }
      // No thread was made: the count is undone, and the launch runs on this thread below.
      InterlockedDecrement(&g_App.Core.RunningWork);
      HeapFree(Heap(), 0, request);
    }
  }
  PrepareAndExecuteItem(item, flags, where);
  EndIfIdleAfterHide();
}
