/*
 * Turns files dropped on a launcher button into actions, and opens the place a button's target
 * lies. Dropped names are read from the HDROP into process-heap text: a double-NUL NameList for
 * shell operations, or one space-joined, quoted argument string for a run. A FileOpRequest or
 * RunRequest is then built on the calling thread and handed through g_FileOpsPlatform to a worker
 * thread, which owns and frees it. Every worker raises g_App.Core.RunningWork before it starts and
 * lowers it through EndCountedWork at the end. InitFileOpsPlatform must run first: with its
 * pointers still null, DropFileOperation and RunItemWithDroppedFiles only return 0.
 */
#include "core/fileops.h"

#include <shlobj.h>
#include <shlwapi.h>

#include "core/eventlists.h"
#include "core/hookbind.h"
#include "core/winhelpers.h"
#include "store/history.h"
#include "store/outlets.h"
#include "core/launch.h"
#include "core/mainwnd.h"
#include "core/menucmd.h"
#include "core/shellhelp.h"
#include "core/tray.h"
#include "core/ticker.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/dialoghelpers.h"
#include "resources/resource.h"
#include "state.h"
#include "store/items.h"
#include "store/paths.h"

// All pointers stay null until InitFileOpsPlatform fills them; tests may swap in their own
// afterwards.
FileOpsPlatform g_FileOpsPlatform;

// Bit of g_App.Settings.Status checked before a dropped-file run hides the launcher.
static const UINT kStatusPinned = 0x2;
static const UINT kOpt1AlwaysHide = 0x80;

static HANDLE Heap() { return GetProcessHeap(); }

// Returns null for null input or a failed allocation; the copy is freed with HeapFreeText.
static wchar_t* HeapCopy(const wchar_t* text) {
  if (!text) return nullptr;
  size_t n = lstrlenW(text) + 1;
  wchar_t* out = (wchar_t*)HeapAlloc(Heap(), 0, n * sizeof(wchar_t));
  if (out) memcpy(out, text, n * sizeof(wchar_t));
  return out;
}

static void HeapFreeText(wchar_t* text) {
  if (text) HeapFree(Heap(), 0, text);
}

// --- name lists --------------------------------------------------------------------

static int Reserve(NameList* list, size_t chars) {
  if (list->Capacity >= chars) return 1;
  // Doubles from the current capacity, or from 256 for an empty list, until the request fits. For
  // example, asking an empty list for 600 characters goes 256, 512, 1024.
  size_t cap = list->Capacity ? list->Capacity : 256;
  while (cap < chars) cap *= 2;
  // The holder counts its room without the terminator it keeps.
  WideStringHolder room = {list->Text, list->Capacity ? list->Capacity - 1 : 0};
  // The list takes the new buffer and capacity only after the grow succeeds; on failure it keeps
  // what it had and the caller sees 0.
  if (!GrowWideBuffer(&room, cap - 1)) return 0;
  list->Text = room.Buffer;
  list->Capacity = cap;
  return 1;
}

// Each name is stored with its own NUL, and one more NUL always follows the last name. For
// example, appending "ab" to an empty list gives "ab\0\0" with Chars 3; then appending "c" writes
// at offset 3 and gives Chars 5.
int AppendName(NameList* list, const wchar_t* name) {
  size_t n = lstrlenW(name);
  // The name, its NUL and the list's final NUL.
  if (!Reserve(list, list->Chars + n + 2)) return 0;
  memcpy(list->Text + list->Chars, name, n * sizeof(wchar_t));
  list->Chars += n + 1;
  list->Text[list->Chars - 1] = 0;
  list->Text[list->Chars] = 0;
  return 1;
}

// Zeroes the list afterwards, so it can be filled again or freed twice without harm.
void FreeNameList(NameList* list) {
  if (list->Text) HeapFree(Heap(), 0, list->Text);
  *list = NameList{};
}

// --- decisions ----------------------------------------------------------------------

UINT ChooseFolderOperation(UINT folderDefault, int fromMenu, int sameRoot, UINT modifiers) {
  // Bit 1 of folderDefault makes copy the default for plain drops. Otherwise copy is the default
  // across drive roots, unless bit 2 is set on a plain drop. Example: folderDefault 0, not from
  // the menu, different roots: copyFirst is 1, so FO_COPY, or FO_MOVE with Shift. Same roots:
  // copyFirst is 0, so FO_MOVE, or FO_COPY with Ctrl.
  int copyFirst = ((folderDefault & 1) && !fromMenu) || ((!(folderDefault & 2) || fromMenu) && !sameRoot);
  if (copyFirst) return (modifiers & MK_SHIFT) ? FO_MOVE : FO_COPY;
  return (modifiers & MK_CONTROL) ? FO_COPY : FO_MOVE;
}

// --- dropped names ----------------------------------------------------------------

wchar_t* DropFileName(HDROP drop, UINT index) {
  // The first call returns the length without its NUL. The buffer gets one more character, and a
  // second call that returns a different length discards the name.
  UINT n = DragQueryFileW(drop, index, nullptr, 0);
  if (!n) return nullptr;
  wchar_t* name = (wchar_t*)HeapAlloc(Heap(), 0, (n + 1) * sizeof(wchar_t));
  if (!name) return nullptr;
  if (DragQueryFileW(drop, index, name, n + 1) != n) {
    HeapFree(Heap(), 0, name);
    return nullptr;
  }
  return name;
}

// With a nonzero separator, an existing *text is taken over and extended, so repeated drops add to
// one argument string. With separator 0 the list starts empty.
int HdropToList(HDROP drop, wchar_t** text, wchar_t separator) {
  if (!drop || !text) return 0;
  // An index of 0xFFFFFFFF asks DragQueryFileW for the number of dropped names.
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  if (!count) return 0;
  NameList list = {};
  if (separator && *text) {
    list.Chars = lstrlenW(*text);
    // The taken-over string's block is known to hold at least its NUL, so Reserve grows from that
    // size.
    list.Capacity = list.Chars + 1;
    list.Text = *text;
  }
  *text = nullptr;
  for (UINT i = 0; i < count; ++i) {
    wchar_t* name = DropFileName(drop, i);
    if (!name) {
      FreeNameList(&list);
      return 0;
    }
    int ok;
    if (!separator) {
      ok = AppendName(&list, name);
    } else {
      // Only blanks trigger quoting; names with other special characters are passed as they are.
      int quote = StrChrW(name, L' ') != nullptr;
      size_t n = lstrlenW(name);
      // Room for the separator, two quotes and the NUL. For example, "a.exe" (5 characters) plus a
      // dropped C:\My File (10) becomes a.exe "C:\My File" with Chars 18.
      ok = Reserve(&list, list.Chars + n + 4);
      if (ok) {
        wchar_t* at = list.Text + list.Chars;
        // No separator goes before the first name, so a fresh list never starts with a blank.
        if (list.Chars) *at++ = separator;
        if (quote) *at++ = L'"';
        memcpy(at, name, n * sizeof(wchar_t));
        at += n;
        if (quote) *at++ = L'"';
        *at = 0;
        list.Chars = at - list.Text;
      }
    }
    HeapFree(Heap(), 0, name);
    if (!ok) {
      FreeNameList(&list);
      return 0;
    }
  }
  *text = list.Text;
  return 1;
}

// --- update pairs -------------------------------------------------------------------

static wchar_t* JoinPath(const wchar_t* folder, const wchar_t* name) {
  // Room for both parts, a backslash and the NUL. The backslash is skipped when the folder is
  // empty or already ends in one: "C:\" plus "a" gives C:\a, and "C:\x" plus "a" gives C:\x\a.
  size_t a = lstrlenW(folder), b = lstrlenW(name);
  wchar_t* out = (wchar_t*)HeapAlloc(Heap(), 0, (a + b + 2) * sizeof(wchar_t));
  if (!out) return nullptr;
  memcpy(out, folder, a * sizeof(wchar_t));
  if (a && folder[a - 1] != L'\\') out[a++] = L'\\';
  memcpy(out + a, name, (b + 1) * sizeof(wchar_t));
  return out;
}

// Each source maps to folder\filename. A missing target adds the whole source as one pair, so a
// missing folder is copied as a tree. Two folders are compared entry by entry, recursing with the
// target folder as the new folder. A file and a folder of the same name add nothing. Returns 0
// only when memory runs out.
int CollectUpdatePairs(const wchar_t* source, const wchar_t* folder, NameList* sources, NameList* targets) {
  if (!source || !folder) return 0;
  wchar_t* target = JoinPath(folder, PathFindFileNameW(source));
  if (!target) return 0;
  int ok = 1;
  WIN32_FILE_ATTRIBUTE_DATA s, t;
  // A junction or link may lead anywhere, even back into itself: its
  // contents are not this folder's to compare or to copy.
  if (!GetFileAttributesExW(source, GetFileExInfoStandard, &s)) {
    ok = 1;  // vanished meanwhile: nothing to update
  } else if (s.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
  } else if (!GetFileAttributesExW(target, GetFileExInfoStandard, &t)) {
    ok = AppendName(sources, source) && AppendName(targets, target);
  } else if (t.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
  } else {
    int sDir = (s.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    int tDir = (t.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (sDir && tDir) {
      wchar_t* pattern = JoinPath(source, L"*");
      WIN32_FIND_DATAW fd;
      HANDLE find = pattern ? FindFirstFileW(pattern, &fd) : INVALID_HANDLE_VALUE;
      if (!pattern) ok = 0;
      if (find != INVALID_HANDLE_VALUE) {
        do {
          // Without this skip, the "." entry would recurse into the same folder without end and
          // ".." would climb to the parent.
          if (!lstrcmpW(fd.cFileName, L".") || !lstrcmpW(fd.cFileName, L"..")) continue;
          wchar_t* child = JoinPath(source, fd.cFileName);
          ok = child && CollectUpdatePairs(child, target, sources, targets);
          HeapFreeText(child);
        } while (ok && FindNextFileW(find, &fd));
        FindClose(find);
      }
      HeapFreeText(pattern);
    } else if (!sDir && !tDir) {
      // Only a strictly newer source is copied; equal or older write times leave the target alone.
      if (CompareFileTime(&s.ftLastWriteTime, &t.ftLastWriteTime) > 0)
        ok = AppendName(sources, source) && AppendName(targets, target);
    }
  }
  HeapFreeText(target);
  return ok;
}

// --- item folders -------------------------------------------------------------------

static const struct {
  // Registry value names under Explorer's Shell Folders key, used only when SHGetFolderPathW fails
  // for that folder id.
  int Csidl;
  const wchar_t* Name;
} kShellFolderNames[] = {
    {0, L"Desktop"},   {2, L"Programs"}, {5, L"Personal"},   {6, L"Favorites"},  {7, L"Startup"},
    {8, L"Recent"},    {9, L"SendTo"},   {11, L"Start Menu"}, {13, L"My Music"}, {14, L"My Video"},
    {34, L"History"},  {39, L"My Pictures"},
};

// Returns a heap copy, or null when neither the shell call nor a table entry with a readable
// registry value gives a path.
static wchar_t* SpecialFolderPath(int csidl) {
  wchar_t path[MAX_PATH];
  if (SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return HeapCopy(path);
  for (const auto& f : kShellFolderNames) {
    if (f.Csidl != csidl) continue;
    // RegGetValueW takes and returns the buffer size in bytes, not characters.
    DWORD size = sizeof path;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                     f.Name, RRF_RT_REG_SZ, nullptr, path, &size) == ERROR_SUCCESS)
      return HeapCopy(path);
  }
  return nullptr;
}

// *out is cleared first, so callers may free it unconditionally. When a path is found it is handed
// over even if the result is 0.
int GetItemFolder(ButtonInfo* item, wchar_t** out, int trustNetwork) {
  if (out) *out = nullptr;
  if (!item || !out) return 0;
  UINT t = ItemTypeOf(item->Type);
  wchar_t* path = nullptr;
  if (item->Type & IT_FOLDERLIKE) {
    // For folder-like buttons the low byte of Type is the shell folder id.
    path = SpecialFolderPath((int)(item->Type & 0xFF));
  } else if (t == IT_SHELLITEM) {
    wchar_t buf[MAX_PATH];
    if (item->ShellItem && SHGetPathFromIDListW(item->ShellItem, buf)) path = HeapCopy(buf);
  } else if (t <= IT_FOLDER && item->File && *item->File) {
    wchar_t* full = ExpandFullPath(item->File);
    path = HeapCopy(full);
    HeapFreeText(full);
  }
  if (!path) return 0;
  *out = path;
  // A UNC path is not probed unless trustNetwork is set: only an IT_FOLDER button then counts as a
  // folder, which avoids a possibly slow network query.
  if (PathIsUNCW(path) && !trustNetwork) return t == IT_FOLDER;
  return PathIsDirectoryW(path) ? 1 : 0;
}

// --- running with dropped files ------------------------------------------------------

struct RunRequest {
  // Item, Serial, List and Index are taken at drop time, so the worker can find the same button
  // again after the store has changed.
  ButtonInfo* Item;
  DWORD Serial;
  int List, Index;
  // Heap text owned by the request and freed by RunWithArgumentsNow.
  wchar_t* Args;
};

// Pairs with the InterlockedIncrement made before each worker starts; only the last finishing
// worker reaches EndIfIdleAfterHide.
static void EndCountedWork() {
  if (InterlockedDecrement(&g_App.Core.RunningWork) == 0) EndIfIdleAfterHide();
}

// On a copy of the button: the store may change while the program starts.
static void RunCopyWithArguments(ButtonInfo* b, void* arg) {
  // Called through RunOnButtonCopy, possibly on a worker thread, so window requests go out as
  // posted messages.
  RunRequest* r = (RunRequest*)arg;
  HWND w = g_App.MainWnd;
  // The launcher hides unless it is pinned; the always-hide option hides it even when pinned.
  if (w && (!(g_App.Settings.Status & kStatusPinned) || (g_App.Settings.Option1 & kOpt1AlwaysHide)))
    PostMessageW(w, WMA_HIDELAUNCHER, 0, 0);
  // The clipboard takes the placeholder's place; the dropped names follow.
  // With the many-files question declined there is no clipboard text and
  // the placeholder stays as written.
  int tooLong = 0;
  // The clipboard is only read when the parameters contain the placeholder. GetClipboardArguments
  // sets tooLong when it refuses the text, and then nothing runs.
  wchar_t* clip = b->Parameter && StrStrIW(b->Parameter, kClipboardPlaceholder) ? GetClipboardArguments(&tooLong)
                                                                                : nullptr;
  // Tray busy is set here and cleared at 283 on every path, since no return lies between the two.
  if (g_LaunchPlatform.SetTrayBusy) g_LaunchPlatform.SetTrayBusy(1);
  wchar_t* path = nullptr;
  // Types above IT_FOLDER have no file to expand and count as reached; a file type counts only
  // when its path expands to a non-empty string.
  int reached = ItemTypeOf(b->Type) > IT_FOLDER;
  if (!reached) {
    // No target to start: nothing ran, so the plug-ins hear of nothing.
    path = ExpandFullPath(b->File);
    reached = path && *path;
  }
  // The question may have waited long: a button deleted meanwhile starts
  // nothing and is not reported; one that moved is reported where it is.
  int list = r->List, index = r->Index;
  // StillStored corrects list and index to where the button stands now; the plug-in event at 284
  // uses these corrected values.
  if (!StillStored(b, &list, &index)) reached = 0;
  if (reached && !tooLong) {
    // The expanded path is preferred; types above IT_FOLDER pass their File text unchanged.
    const wchar_t* target = path ? path : b->File;
    int done = clip ? RunItemWithClipboard(b, target, clip, r->Args, 0) : RunItemWithArguments(b, target, r->Args, 0);
    if (done) AfterLaunchSuccess(b, AFTER_SEARCH | AFTER_VIEWMODE);
  }
  HeapFreeText(clip);
  HeapFreeText(path);
  if (g_LaunchPlatform.SetTrayBusy) g_LaunchPlatform.SetTrayBusy(0);
  if (reached && g_StoreOutlets.BroadcastPluginEvent)
    g_StoreOutlets.BroadcastPluginEvent(PN_ITEMEXECUTED, MakeItemRef(list, index));
}

// The request and its Args are freed here whether or not the callback ran, so callers must not
// touch r afterwards.
static void RunWithArgumentsNow(RunRequest* r) {
  // Only the button the files were dropped on, if it is still there.
  RunOnButtonCopy(r->List, r->Index, r->Item, r->Serial, RunCopyWithArguments, r);
  HeapFreeText(r->Args);
  HeapFree(Heap(), 0, r);
}

// Shell execution needs an apartment-threaded COM thread. CoUninitialize is called only when
// initialization succeeded, which includes S_FALSE.
static DWORD WINAPI RunWorker(void* p) {
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  RunWithArgumentsNow((RunRequest*)p);
  if (SUCCEEDED(init)) CoUninitialize();
  EndCountedWork();
  return 0;
}

// Takes over args: they are freed on every path, either here, in RunWithArgumentsNow, or by the
// worker.
static int StartRunWorkerReal(ButtonInfo* item, wchar_t* args) {
  RunRequest* r = (RunRequest*)HeapAlloc(Heap(), HEAP_ZERO_MEMORY, sizeof(RunRequest));
  if (!r) {
    HeapFreeText(args);
    return 0;
  }
  *r = RunRequest{item, item->Serial, item->List, item->Index, args};
  // Raised before CreateThread, so the worker's EndCountedWork can never run ahead of it.
  InterlockedIncrement(&g_App.Core.RunningWork);
  HANDLE t = CreateThread(nullptr, 0, RunWorker, r, 0, nullptr);
  if (t) {
    CloseHandle(t);
    return 1;
  }
  // No thread: the same on this one.
  RunWithArgumentsNow(r);
  EndCountedWork();
  return 1;
}

// A drop wins over text. Dropped names are joined by blanks and quoted when they contain blanks,
// and the argument text then goes to StartRunWorker, which owns it.
int RunItemWithDroppedFiles(ButtonInfo* item, HDROP drop, const wchar_t* text) {
  if (!item) return 0;
  wchar_t* args = nullptr;
  if (drop) {
    if (!HdropToList(drop, &args, L' ')) return 0;
  } else if (text) {
    args = HeapCopy(text);
    if (!args) return 0;
  } else {
    return 0;
  }
  if (!g_FileOpsPlatform.StartRunWorker) {
    HeapFreeText(args);
    return 0;
  }
  return g_FileOpsPlatform.StartRunWorker(item, args);
}

// --- file operations ------------------------------------------------------------------

void FreeFileOpRequest(FileOpRequest* r) {
  // Accepts null, and frees both strings and the block itself.
  if (!r) return;
  HeapFreeText(r->Sources);
  HeapFreeText(r->Folder);
  HeapFree(Heap(), 0, r);
}

// Shows the first submenu of a menu resource at the cursor and returns the chosen command id.
// TPM_RETURNCMD returns the id instead of posting WM_COMMAND, and the result is 0 when the menu is
// dismissed.
static int TrackDropMenuReal(int menuId, int defaultCommand) {
  HWND w = g_App.MainWnd;
  HMENU top = LoadMenuW(GetMenuModule(menuId), MAKEINTRESOURCEW(menuId));
  if (!top) return 0;
  HMENU popup = GetSubMenu(top, 0);
  if (defaultCommand) SetMenuDefaultItem(popup, defaultCommand, FALSE);
  POINT pt;
  GetCursorPos(&pt);
  // The cursor is set to the arrow, because the drag cursor may still be showing when the menu
  // opens.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  // Set only while the menu is tracked, so other code can tell that a modal menu is open on this
  // window.
  g_App.Wnd.Flags |= WSF_MENU_OPEN;
  int cmd = (int)TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, pt.x, pt.y, 0, w, nullptr);
  g_App.Wnd.Flags &= ~WSF_MENU_OPEN;
  DestroyMenu(top);
  return cmd;
}

// Runs on the drop thread. It builds a FileOpRequest and hands it to the worker, and returns 1
// only when the worker has started.
int DropFileOperation(HDROP drop, const wchar_t* folder, UINT fofFlags, UINT dropFlags, int fromMenu,
                      UINT modifiers) {
  int deleting = (dropFlags & DFO_DELETE) != 0;
  // Only the Recycle Bin button deletes; a folder that could not be found
  // is no reason to.
  if (!drop || (!folder && !deleting) || (folder && deleting)) return 0;
  wchar_t* sources = nullptr;
  // A double-NUL list, as SHFileOperationW expects in pFrom.
  if (!HdropToList(drop, &sources, 0)) return 0;
  UINT op = FO_DELETE;
  if (folder) {
    // Only the first dropped name is compared, because sources points at the first entry of the
    // list.
    int sameRoot = PathIsSameRootW(sources, folder);
    op = ChooseFolderOperation(g_App.Settings.FolderDefault, fromMenu, sameRoot, modifiers);
  }
  int command = 0;
  // The default menu item matches the operation the keys chose, so accepting the default does what
  // a plain drop would do.
  if (dropFlags & DFO_MENU) {
    command = g_FileOpsPlatform.TrackDropMenu
                  ? g_FileOpsPlatform.TrackDropMenu(folder ? IDR_MENU_DROPFOLDER : IDR_MENU_DROPDELETE,
                                                    folder ? (op == FO_COPY ? DROPCMD_COPY : DROPCMD_MOVE)
                                                           : DROPCMD_RECYCLE)
                  : 0;
    // Each menu offers only its own commands.
    int valid = folder ? (command >= DROPCMD_COPY && command <= DROPCMD_SHORTCUT)
                       : (command == DROPCMD_RECYCLE || command == DROPCMD_DELETE);
    if (!valid) {
      HeapFreeText(sources);
      return 0;
    }
    // Update and shortcut keep the computed op; RunFileOperation decides those two by Command
    // alone.
    if (command == DROPCMD_COPY) op = FO_COPY;
    if (command == DROPCMD_MOVE) op = FO_MOVE;
    // The menu's "Move to Recycle Bin" keeps undo whatever the keys said.
    if (command == DROPCMD_RECYCLE) fofFlags |= FOF_ALLOWUNDO;
    if (command == DROPCMD_DELETE) fofFlags &= ~FOF_ALLOWUNDO;
  }
  // On failure, everything allocated so far is released here, and nothing has been handed over
  // yet.
  FileOpRequest* r = (FileOpRequest*)HeapAlloc(Heap(), HEAP_ZERO_MEMORY, sizeof(FileOpRequest));
  wchar_t* target = folder ? HeapCopy(folder) : nullptr;
  if (!r || (folder && !target)) {
    HeapFreeText(sources);
    HeapFreeText(target);
    if (r) HeapFree(Heap(), 0, r);
    return 0;
  }
  *r = FileOpRequest{sources, target, op, fofFlags, command};
  // A started worker owns the request; when no worker starts, it is freed here.
  if (!g_FileOpsPlatform.StartFileWorker || !g_FileOpsPlatform.StartFileWorker(r)) {
    FreeFileOpRequest(r);
    return 0;
  }
  return 1;
}

// Returns -1 for success and cancellations, a string id for the listed operation codes, and 0 for
// anything else. ReportFileOpError then shows a 0 result as a system error number.
int FileOpErrorText(int code) {
  switch (code) {
    case 0:
    case 0x75:  // DE_OPCANCELLED
    case ERROR_CANCELLED:
      return -1;  // the user stopped it: nothing to report
    case 0x71: case 0x76: case 0x7D: return IDS_FILEOP_SAMEPLACE;
    case 0x72: case 0x73: case 0x7A: return IDS_FILEOP_PAIRS;
    case 0x74: case 0x10074: return IDS_FILEOP_ROOT;
    case 0x78: return IDS_FILEOP_ACCESS;
    case 0x79: case 0x81: return IDS_FILEOP_TOOLONG;
    case 0x7C: return IDS_FILEOP_BADNAME;
    case 0x7E: case 0x80: return IDS_FILEOP_FILEFOLDER;
    case 0x82: case 0x83: case 0x84: return IDS_FILEOP_DESTDISC;
    case 0x85: return IDS_FILEOP_TOOLARGE;
    case 0x86: case 0x87: case 0x88: return IDS_FILEOP_SRCDISC;
    case 0xB7: case 0x402: case 0x10000: return IDS_FILEOP_UNKNOWN;
    default: return 0;
  }
}

// The operation's own codes (which collide with system error numbers) get
// their text; other codes are system errors with the system's text.
static void ReportFileOpError(int code, int quiet) {
  int id = FileOpErrorText(code);
  // quiet is fAnyOperationsAborted: once the user has stopped part of the operation, no error box
  // follows.
  if (id < 0 || quiet) return;
  wchar_t text[512];
  if (id > 0) {
    // Falls back to the raw code in decimal and hex, for example 1234 becomes "1234 (0x4D2)".
    if (!LoadStoreString(id, text, 512)) wsprintfW(text, L"%d (0x%X)", code, code);
  } else if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, (DWORD)code, 0,
                             text, 512, nullptr)) {
    wsprintfW(text, L"%d (0x%X)", code, code);
  }
  ShowMessageF(IDS_FILEOP_FAILED, MB_ICONERROR, text);
}

// Three routes. Shortcut makes one link per source and reports the first failure, while still
// trying the rest. Update copies only the newer files as pairs. Every other command is a single
// SHFileOperationW call.
int RunFileOperation(FileOpRequest* r) {
  if (!r || !r->Sources) return 0;
  // A test can replace the shell call; with the pointer null, the real API is used.
  auto shOp = g_FileOpsPlatform.SHFileOperationW ? g_FileOpsPlatform.SHFileOperationW : ::SHFileOperationW;
  if (r->Command == DROPCMD_SHORTCUT) {
    const wchar_t* failed = nullptr;
    for (const wchar_t* s = r->Sources; *s; s += lstrlenW(s) + 1)
      if (!CreateShortcutFile(r->Folder, s) && !failed) failed = s;
    if (failed) ShowMessageF(IDS_SHORTCUT_FAILED, MB_ICONERROR, failed);
    return !failed;
  }
  if (r->Command == DROPCMD_UPDATE) {
    // The balloon stays up while pairs are collected and copied, and is cleared at 480 on every
    // path.
    if (g_MenuEntries.ShowBalloon) g_MenuEntries.ShowBalloon(IDS_UPDATING_FILES, 0);
    NameList from = {}, to = {};
    int ok = 1;
    for (const wchar_t* s = r->Sources; ok && *s; s += lstrlenW(s) + 1) ok = CollectUpdatePairs(s, r->Folder, &from, &to);
    int done = 0;
    // from.Text stays null when nothing is newer: then nothing is copied, no message appears, and
    // 0 is returned.
    if (ok && from.Text) {
      SHFILEOPSTRUCTW op = {};
      op.wFunc = FO_COPY;
      op.pFrom = from.Text;
      op.pTo = to.Text;
      // FOF_MULTIDESTFILES pairs each entry of pFrom with the entry of pTo at the same position.
      op.fFlags = FOF_MULTIDESTFILES | FOF_NOCONFIRMATION | FOF_ALLOWUNDO;
      int code = shOp(&op);
      ReportFileOpError(code, op.fAnyOperationsAborted);
      done = code == 0;
    } else if (!ok) {
      ShowMessage(IDS_ERR_MEMORY, MB_ICONERROR);
    }
    FreeNameList(&from);
    FreeNameList(&to);
    if (g_MenuEntries.ShowBalloon) g_MenuEntries.ShowBalloon(0, 0);
    return done;
  }
  NameList to = {};
  // pTo must be double-NUL too, so the folder goes through a NameList. For a delete, pTo stays
  // null.
  if (r->Folder && !AppendName(&to, r->Folder)) return 0;
  SHFILEOPSTRUCTW op = {};
  op.wFunc = r->Operation;
  op.pFrom = r->Sources;
  op.pTo = to.Text;
  op.fFlags = (FILEOP_FLAGS)r->Flags;
  int code = shOp(&op);
  FreeNameList(&to);
  ReportFileOpError(code, op.fAnyOperationsAborted);
  return code == 0;
}

// Reads r->Command after the operation, so the request is freed only at 505, once nothing reads it
// any more.
static DWORD WINAPI FileWorker(void* p) {
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (g_LaunchPlatform.SetTrayBusy) g_LaunchPlatform.SetTrayBusy(1);
  FileOpRequest* r = (FileOpRequest*)p;
  RunFileOperation(r);
  // The icons are the window's to draw: its thread walks the store.
  if (r->Command != DROPCMD_SHORTCUT && g_App.MainWnd) PostMessageW(g_App.MainWnd, WMA_RECYCLEBIN, 0, 0);
  // Shortcut creation skips both refreshes. Every other operation may have changed folder contents
  // or the Recycle Bin.
  if (r->Command != DROPCMD_SHORTCUT && g_MenuEntries.RefreshFolderMenus) g_MenuEntries.RefreshFolderMenus();
  if (g_LaunchPlatform.SetTrayBusy) g_LaunchPlatform.SetTrayBusy(0);
  FreeFileOpRequest(r);
  if (SUCCEEDED(init)) CoUninitialize();
  EndCountedWork();
  return 0;
}

// Unlike the run worker there is no synchronous fallback: a failed thread undoes the count and
// returns 0, and DropFileOperation then frees the request.
static int StartFileWorkerReal(FileOpRequest* r) {
  InterlockedIncrement(&g_App.Core.RunningWork);
  HANDLE t = CreateThread(nullptr, 0, FileWorker, r, 0, nullptr);
  if (!t) {
    InterlockedDecrement(&g_App.Core.RunningWork);
    return 0;
  }
  CloseHandle(t);
  return 1;
}


// --- locations -------------------------------------------------------------------------

static const UINT kOpt1UseFiler = 0x400000;
// The flags bit asking for a child menu instead of a window, as in OpenItemLocation's flags 0x2.
static const UINT kLocationAsMenu = 0x2;

// Three ways to open. With the filer option, the filer is built for the parent folder. For an
// existing target, explorer runs with /select. For a missing target, the parent folder is opened.
int SelectInExplorer(const wchar_t* path, ButtonInfo* item) {
  if (!path || !*path) return 0;
  wchar_t* full = ExpandFullPath(path);
  wchar_t* parent = full ? GetParentFolder(full) : nullptr;
  int done = 0;
  if (parent) {
    SHELLEXECUTEINFOW sei = {sizeof sei};
    sei.nShow = SW_SHOWNORMAL;
    wchar_t* program = nullptr;
    wchar_t* params = nullptr;
    wchar_t* select = nullptr;
    if (g_App.Settings.Option1 & kOpt1UseFiler) {
      program = BuildFilerCommandLine(parent, nullptr, &params);
      sei.lpFile = program;
      sei.lpParameters = params;
    } else if (GetFileAttributesW(full) != INVALID_FILE_ATTRIBUTES) {
      // Sixteen extra characters cover "/select,", the two quotes and the NUL.
      size_t n = lstrlenW(full) + 16;
      select = (wchar_t*)HeapAlloc(Heap(), 0, n * sizeof(wchar_t));
      if (select) wsprintfW(select, L"/select,\"%s\"", full);
      sei.lpFile = L"explorer";
      sei.lpParameters = select;
    } else {
      sei.lpFile = parent;
    }
    // In the filer case nothing starts when BuildFilerCommandLine gave no program.
    if (sei.lpFile && (sei.lpParameters || !select)) {
      if (g_App.MainWnd) BringToForeground(g_App.MainWnd, 0);
      // The shell call can be replaced for tests, as with SHFileOperationW.
      auto run = g_LaunchPlatform.ShellExecuteExW ? g_LaunchPlatform.ShellExecuteExW : ::ShellExecuteExW;
      done = run(&sei) ? 1 : 0;
    }
    HeapFreeText(select);
    HeapFreeText(program);
    HeapFreeText(params);
  }
  HeapFreeText(parent);
  HeapFreeText(full);
  // Found by its file, the button counts as launched.
  if (done && item) AfterLaunchSuccess(item, AFTER_SEARCH | AFTER_VIEWMODE);
  return done;
}

// The parent of the item's shell location (shell allocator), or null.
static LPITEMIDLIST LocationParent(ButtonInfo* item) {
  // The full PIDL comes from the shell item, the special folder id in the low byte of Type, or the
  // expanded file path. Returns null when none of these gives one.
  UINT t = ItemTypeOf(item->Type);
  LPITEMIDLIST full = nullptr;
  if (t == IT_SHELLITEM) {
    full = item->ShellItem ? ClonePidl(item->ShellItem) : nullptr;
  } else if (item->Type & IT_FOLDERLIKE) {
    if (FAILED(SHGetSpecialFolderLocation(nullptr, (int)(item->Type & 0xFF), &full))) full = nullptr;
  } else if (item->File && *item->File) {
    wchar_t* path = ExpandFullPath(item->File);
    if (path && !ParsePathToPidl(path, &full)) full = nullptr;
    HeapFreeText(path);
  }
  if (!full) return nullptr;
  LPITEMIDLIST parent = nullptr;
  // Only the parent is kept. The full PIDL is freed on every path, and the caller frees the parent
  // with FreePidl.
  if (!SplitPidl(full, &parent)) parent = nullptr;
  FreePidl(full);
  return parent;
}

// Returns null when the newest entry cannot be read or the history is empty (ref 0). Otherwise the
// ref is split into the list and index of the entry's button.
ButtonInfo* ItemLocationSource(ButtonInfo* item) {
  if (!item || ItemTypeOf(item->Type) != IT_HISTORY || !(item->Type & ITEM_SHOW_NEWEST)) return item;
  int ref = 0, option = 0;
  if (!ReadNewestHistory(&ref, &option) || !ref) return nullptr;
  return GetItem(ItemRefList(ref), ItemRefIndex(ref));
}

// Opens where item lies, item already what ItemLocationSource gave.
static void OpenSourceLocation(ButtonInfo* item, UINT flags, const POINT* where) {
  // A null item here is what ItemLocationSource gives for an empty or unreadable history; nothing
  // opens then.
  if (!item) return;
  UINT t = ItemTypeOf(item->Type);
  int asMenu = (flags & kLocationAsMenu) != 0;
  // An explicit point wins; otherwise the menu point comes from the button's cell.
  POINT pt = where ? *where : GetItemMenuPoint(FindItemCell(item), nullptr, (int)flags);
  int window = 0;  // a window opened, not a menu
  if (t == 5) {  // plug-in button: the plug-ins folder
    wchar_t folder[MAX_PATH + 16];
    // Copies at most MAX_PATH characters into a buffer that is 16 longer, leaving room to append
    // "\Plugins".
    lstrcpynW(folder, g_App.ProgramPath, MAX_PATH);
    PathRemoveFileSpecW(folder);
    PathAppendW(folder, L"Plugins");
    if (!asMenu) {
      // A name that does not exist: the folder itself opens.
      PathAppendW(folder, L"Dummy");
      window = SelectInExplorer(folder, item);
    } else {
      LPITEMIDLIST list = nullptr;
      if (ParsePathToPidl(folder, &list) && g_MenuEntries.OpenSubMenu)
        g_MenuEntries.OpenSubMenu(IT_SHELLITEM, list, nullptr, pt, (int)flags | 0x1000);
      FreePidl(list);
    }
  } else if (t <= IT_FOLDER && !asMenu && !(item->Type & IT_FOLDERLIKE) && SelectInExplorer(item->File, item)) {
    window = 1;
  } else {
    LPITEMIDLIST parent = LocationParent(item);
    if (asMenu) {
      if (g_MenuEntries.OpenSubMenu) {
        if (parent) g_MenuEntries.OpenSubMenu(IT_SHELLITEM, parent, nullptr, pt, (int)flags | 0x1000);
        else g_MenuEntries.OpenSubMenu(IT_FOLDERLIKE, nullptr, nullptr, pt, (int)flags | 0x1000);
      }
    } else {
      // Without a parent PIDL, OpenSpecialFolder(0) is opened instead. Only this route counts a
      // success with AFTER_SEARCH alone, because SelectInExplorer has already done its own launch
      // steps.
      window = parent ? ShellOpenItem(parent, SW_SHOWNORMAL, nullptr, nullptr, nullptr) >= 0
                      : OpenSpecialFolder(0, SW_SHOWNORMAL, nullptr, nullptr, nullptr) >= 0;
      if (window) AfterLaunchSuccess(item, AFTER_SEARCH);
    }
    FreePidl(parent);
  }
  // Whichever way the window came, a launcher that made way for it ends
  // here in /n mode: once.
  if (window) EndIfIdleAfterHide();
}

// One item type with the menu flag opens through OpenItemMenuAt. Every other goes through
// ItemLocationSource first, so a history button showing its newest entry opens that entry's
// location.
void OpenItemLocation(ButtonInfo* item, UINT flags, const POINT* where) {
  if (!item) return;
  if (ItemTypeOf(item->Type) == 0x4066 && (flags & kLocationAsMenu)) {
    OpenItemMenuAt(item, (int)flags);
    return;
  }
  OpenSourceLocation(ItemLocationSource(item), flags, where);
}

// LOC_RESOLVED means the caller has already applied ItemLocationSource, so it is not applied
// twice.
static void OpenLocationEntry(ButtonInfo* b, int how, const POINT* where) {
  UINT flags = (how & LOC_AS_MENU) ? kLocationAsMenu : 0;
  if (how & LOC_RESOLVED) OpenSourceLocation(b, flags, where);
  else OpenItemLocation(b, flags, where);
}

// Also registers OpenLocationEntry with g_MenuEntries, so menu code can open locations without
// including this file.
void InitFileOpsPlatform() {
  g_FileOpsPlatform.StartFileWorker = StartFileWorkerReal;
  g_FileOpsPlatform.StartRunWorker = StartRunWorkerReal;
  g_FileOpsPlatform.TrackDropMenu = TrackDropMenuReal;
  g_FileOpsPlatform.SHFileOperationW = ::SHFileOperationW;
  g_MenuEntries.OpenItemLocation = OpenLocationEntry;
}
