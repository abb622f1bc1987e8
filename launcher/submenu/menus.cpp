// Menu trees and their levels: opening, cascading, closing from the top
// down, the last menu, and the clipboard folder.
#include "submenu/submenu.h"
#include "submenu/commands.h"
#include "submenu/keys.h"
#include "submenu/mouse.h"
#include "submenu/open.h"

#include <shellapi.h>
#include <shlwapi.h>

#include "core/commands.h"
#include "core/dropblock.h"
#include "core/hookctl.h"
#include "core/menucmd.h"
#include "core/triggers.h"
#include "core/launch.h"
#include "core/mainwnd.h"
#include "core/shellhelp.h"
#include "core/startup.h"
#include "core/winhelpers.h"
#include "render/draw.h"
#include "render/skin.h"
#include "core/hookbind.h"
#include "state.h"
#include "store/outlets.h"
#include "store/settings.h"
#include "submenu/drag.h"
#include "submenu/searchwnd.h"
#include "submenu/tree.h"

SubMenuTree g_SmTree;
volatile LONG g_SmBuilders;

// --- heap ---------------------------------------------------------------------------

static SmHeap* NewSmHeap() {
  HANDLE h = HeapCreate(0, 0, 0);
  if (!h) return nullptr;
  SmHeap* heap = (SmHeap*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(SmHeap));
  if (!heap) {
    HeapDestroy(h);
    return nullptr;
  }
  heap->Heap = h;
  heap->Refs = 1;
  return heap;
}

void ReleaseSmHeap(SmHeap* heap) {
  if (!heap || InterlockedDecrement(&heap->Refs) > 0) return;
  HeapDestroy(heap->Heap);
  HeapFree(GetProcessHeap(), 0, heap);
}

void* SmAlloc(SmHeap* heap, size_t bytes) { return HeapAlloc(heap->Heap, HEAP_ZERO_MEMORY, bytes ? bytes : 1); }
void SmFree(SmHeap* heap, void* block) {
  if (block) HeapFree(heap->Heap, 0, block);
}

wchar_t* SmCopyText(SmHeap* heap, const wchar_t* text) {
  if (!text) return nullptr;
  size_t n = wcslen(text) + 1;
  wchar_t* copy = (wchar_t*)SmAlloc(heap, n * sizeof(wchar_t));
  if (copy) memcpy(copy, text, n * sizeof(wchar_t));
  return copy;
}

void FreeSmItem(SmHeap* heap, SmItem* it) {
  if (!it) return;
  SmFree(heap, it->Name);
  if (!it->Button) {  // folder entries own their texts, icon and list
    SmFree(heap, it->Extension);
    if (it->Icon) DestroyIcon(it->Icon);
    FreePidl(it->Pidl);
  }
  SmFree(heap, it);
}

void DetachSmButton(SmHeap* heap, SmItem* it) {
  it->Button = nullptr;
  SmFree(heap, it->Name);
  it->Name = nullptr;
  it->Icon = nullptr;
  it->Overlay = nullptr;
  it->Attributes |= SMA_PLACEHOLDER;
}

void FreeSmItemArray(SmHeap* heap, SmItem** items, int count) {
  if (!items) return;
  for (int i = 0; i < count; ++i) FreeSmItem(heap, items[i]);
  SmFree(heap, items);
}

void ReleaseSmLevel(OpenMenu* m) {
  SmLevelOwners* o = OwnersOf(m);
  if (InterlockedDecrement(&o->Owners) > 0) return;
  SmHeap* heap = o->Heap;
  FreeSmItemArray(heap, m->Items, m->ItemCount);
  FreeSmItemArray(heap, m->Built, m->BuiltCount);
  FreeSmIconSet(heap, m->IconResults);
  SmFree(heap, (void*)m->Places);
  SmFree(heap, (void*)m->BuiltPlaces);
  if (m->AdoptEvent) CloseHandle(m->AdoptEvent);
  FreePidl(m->Folder);
  FreePidl(m->SecondFolder);
  SmFree(heap, m->Selection);
  SmFree(heap, m->OptionText);
  if (m->Builder) CloseHandle(m->Builder);
  SmFree(heap, o);
  ReleaseSmHeap(heap);
}

// --- the tree -------------------------------------------------------------------------

static int IsChildKind(int kind) { return kind >= 1 && kind <= 10000; }

static void SeedClassicTextColors() {
  if (HasSkin()) return;
  // Whole designs: a skin shown before leaves its shadows and outlines.
  for (int i = 0; i < SKT_COUNT; ++i) g_App.SkinText.TextColors[i] = ClassicItemDesign(i);
}

static void ResetFonts() {
  for (int i = 1; i < g_SmTree.FontCount; ++i)
    if (g_SmTree.Fonts[i].Owned && g_SmTree.Fonts[i].Font.Font) DeleteObject(g_SmTree.Fonts[i].Font.Font);
  g_SmTree.FontCount = 1;
  SubMenuFontEntry& e = g_SmTree.Fonts[0];
  e.Dpi = LauncherDpi();
  e.Font = CurrentViewDesign()->Fonts[FONT_SUBMENU];
  e.Owned = 0;
}

static void EndTree() {
  DropParentFolderRequest();
  ResetFonts();
  FreeSmUrlIcons();
  g_SmTree.FontCount = 0;
  if (g_SmTree.Heap) {
    SmFree(g_SmTree.Heap, g_SmTree.Stack);
    ReleaseSmHeap(g_SmTree.Heap);
  }
  g_SmTree.Heap = nullptr;
  g_SmTree.Stack = nullptr;
  g_SmTree.Count = 0;
  g_SmTree.Open = 0;
  g_App.Wnd.Flags &= ~WSF_SUBMENU_OPEN;
  UpdateHookSuspend();
}

int IsSubMenuTreeOpen() { return g_SmTree.Open; }

DWORD SubMenuTreeId() { return g_SmTree.Open ? g_SmTree.Serial : 0; }

void PostCloseSubMenus(int level) {
  HWND to = g_App.MainWnd ? g_App.MainWnd : g_SmTree.Host;
  // The last tree's number even once it closed: the message then closes
  // nothing, where 0 would close the next tree.
  if (to && level >= 0 && g_SmTree.Serial) PostMessageW(to, WMA_CLOSESUBMENUS, (WPARAM)level, (LPARAM)g_SmTree.Serial);
}

int FindLevelOfWindow(HWND w) {
  for (int i = 0; i < g_SmTree.Count; ++i)
    if (g_SmTree.Stack[i]->Window == w) return i;
  return -1;
}

static void CopyOptionText(const wchar_t* text) {
  g_SmTree.OptionText[0] = 0;
  if (text) lstrcpynW(g_SmTree.OptionText, text, kSmOptionChars + 1);
}

static void ParseTreeOptions(UINT bits, POINT* position) {
  ParseSubMenuOptions(g_SmTree.OptionText, CurrentSubMenuDefaults(), bits, &g_SmTree.Options, position);
  // "/t" turns the tips on; DispOption may have done so already.
  if (g_SmTree.Options.Tooltips) InterlockedOr(&g_SmTree.State, SMTS_TIPS);
}

// The kind the last-menu type reopens, with its stored option text.
static int LastMenuKind(UINT type, LPITEMIDLIST* folder, const wchar_t** text) {
  const SettingsState& s = g_App.Settings;
  int which = (type & SMT_LAST_CHILD) ? 1 : (type & SMT_LAST_FOLDER) ? 2 : s.SubMenu.LastMenuType;
  if (which == 1) {
    *text = s.SubMenu.LastOptionS;
    int kind = (int)s.SubMenu.LastSubMenu;
    return IsChildKind(kind) && kind - 1 < g_App.Store.SubMenuCount ? kind : SMK_NONE;
  }
  if (which == 2 && s.SubMenu.LastFolder) {
    *text = s.SubMenu.LastOptionF;
    *folder = ClonePidl(s.SubMenu.LastFolder);
    return *folder ? SMK_FOLDER : SMK_NONE;
  }
  return SMK_NONE;
}

struct HostRequest {
  UINT Type;
  INT_PTR Source;
  const wchar_t* Options;
  POINT Point;
  UINT Flags;
};
// The request a launch thread waits on; any process can send the message,
// so no other address is taken for one, and it is taken once. One request
// at a time.
static SRWLOCK s_hostLock = SRWLOCK_INIT;
static const HostRequest* volatile s_hostPending;
// The thread the tree's windows belong to.
static DWORD s_treeThread;

// The launcher's window takes the requests; without one (tools, tests) a
// message window of the tree's own.
static HWND HostWindow() { return g_SmTree.Host ? g_SmTree.Host : g_App.MainWnd; }

int OpenSubMenu(UINT type, INT_PTR source, const wchar_t* options, POINT pt, UINT flags) {
  // Windows of the tree belong to the launcher's thread; a launch thread
  // hands the request over and waits, so its ID list stays valid.
  if (s_treeThread && GetCurrentThreadId() != s_treeThread) {
    // Without the window (the launcher is ending) nothing opens.
    HWND host = HostWindow();
    if (!host) return 0;
    HostRequest r = {type, source, options, pt, flags};
    AcquireSRWLockExclusive(&s_hostLock);
    s_hostPending = &r;
    int opened = (int)SendMessageW(host, WMA_SMHOSTOPEN, 0, (LPARAM)&r);
    s_hostPending = nullptr;
    ReleaseSRWLockExclusive(&s_hostLock);
    return opened;
  }
  if (g_SmTree.Open && !CloseSubMenus(0, 0)) return 0;
  // A tree kept for a parent folder not opened yet: this one replaces it.
  if (g_SmTree.Open && !g_SmTree.Count) EndTree();
  if (g_SmTree.Open) return 0;
  HWND main = g_App.MainWnd;
  g_SmTree.Open = 1;
  // Never 0, which names whichever tree is open.
  if (!++g_SmTree.Serial) g_SmTree.Serial = 1;
  g_SmTree.Count = 0;
  g_SmTree.State = (g_SmTree.State & SMTS_DRAGGING) | ((g_App.Settings.DispOption & DISP_MENU_TIPS) ? (LONG)SMTS_TIPS : 0);
  ResetFonts();
  SeedClassicTextColors();
  CopyOptionText(options);
  UINT bits = (flags & SMF_SHOW_HIDDEN) ? (UINT)SMO_HIDDEN : 0u;
  ParseTreeOptions(bits, &pt);

  UINT t = type & 0xFFFF;
  int kind = SMK_FOLDER;
  LPITEMIDLIST folder = nullptr;
  int ownFolder = 0;
  if (t == SMT_CHILDMENU) {
    kind = (int)source;
    if (!IsChildKind(kind) || kind - 1 >= g_App.Store.SubMenuCount) kind = SMK_NONE;
  } else if (t == SMT_HISTORY) {
    kind = SMK_HISTORY;
  } else if (t == SMT_CLIPBOARD) {
    if (!ClipboardFolderPidl(&folder, type, flags)) kind = SMK_NONE;
  } else if (t == SMT_LAST) {
    const wchar_t* stored = nullptr;
    kind = LastMenuKind(type, &folder, &stored);
    if (!options || !*options) {
      CopyOptionText(stored);
      ParseTreeOptions(bits, nullptr);
    }
  }
  g_SmTree.Heap = NewSmHeap();
  if (g_SmTree.Heap) g_SmTree.Stack = (OpenMenu**)SmAlloc(g_SmTree.Heap, sizeof(OpenMenu*));
  if (!g_SmTree.Heap || !g_SmTree.Stack) {
    FreePidl(folder);
    EndTree();
    return 0;
  }
  LPITEMIDLIST second = nullptr;
  if (kind == SMK_FOLDER && !folder) {
    if (t == 6) folder = ClonePidl((LPCITEMIDLIST)source);
    else if (type & SMT_SPECIAL) SHGetSpecialFolderLocation(nullptr, (int)(type & 0xFF), &folder);
    else if (source && *(const wchar_t*)source) ParsePathToPidl((const wchar_t*)source, &folder);
    if (!folder) {
      EndTree();
      return 0;
    }
    ownFolder = 1;
  }
  if (ownFolder) second = MapStartMenuPath(folder);
  if (main) BringToForeground(main, 0);
  RECT anchor = {pt.x, pt.y, pt.x, pt.y};
  // Opened from the search window (and it is up): the menu belongs to it.
  HWND owner = main;
  HWND search = SearchWindow();
  if ((flags & SMF_SEARCH_OWNER) && search && IsWindowVisible(search)) owner = search;
  int ok = CreateSubMenuWindow(kind, folder, second, owner, anchor, nullptr);
  FreePidl(folder);
  if (!ok) {
    if (!g_SmTree.Count) EndTree();
    return 0;
  }
  g_SmTree.OpenedTick = GetTickCount();
  g_App.Wnd.SubMenuOpenedTick = g_SmTree.OpenedTick;
  g_App.Wnd.Flags |= WSF_SUBMENU_OPEN;
  UpdateHookSuspend();
  return 1;
}

int CreateSubMenuWindow(int kind, LPCITEMIDLIST folder, LPITEMIDLIST second, HWND owner, RECT anchor,
                        const wchar_t* cursorName) {
  SmHeap* heap = g_SmTree.Heap;
  if ((g_SmTree.State & SMTS_CLOSING) || !heap || !g_SmTree.Open) {
    FreePidl(second);
    return 0;
  }
  if (folder) {
    SHFILEINFOW info = {};
    info.dwAttributes = SFGAO_FOLDER;
    if (!SHGetFileInfoW((LPCWSTR)folder, 0, &info, sizeof info, SHGFI_PIDL | SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED) ||
        !(info.dwAttributes & SFGAO_FOLDER)) {
      FreePidl(second);
      return 0;
    }
  }
  OpenMenu** grown = (OpenMenu**)HeapReAlloc(heap->Heap, HEAP_ZERO_MEMORY, g_SmTree.Stack,
                                             (g_SmTree.Count + 1) * sizeof(OpenMenu*));
  SmLevelOwners* o = grown ? (SmLevelOwners*)SmAlloc(heap, sizeof(SmLevelOwners)) : nullptr;
  if (grown) g_SmTree.Stack = grown;
  if (!o) {
    FreePidl(second);
    return 0;
  }
  o->Heap = heap;
  o->Owners = 1;
  InterlockedIncrement(&heap->Refs);
  OpenMenu* m = &o->Menu;
  m->Kind = kind;
  m->Folder = folder ? ClonePidl(folder) : nullptr;
  m->SecondFolder = second;
  m->Selection = (int*)SmAlloc(heap, sizeof(int));
  m->Level = g_SmTree.Count;
  m->Hover = m->Pressed = m->OpenChild = -1;
  m->Anchor = anchor;
  m->ScrollState[0] = m->ScrollState[1] = 3;
  m->AdoptEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_SmTree.OptionText[0]) m->OptionText = SmCopyText(heap, g_SmTree.OptionText);
  m->CountLimit = g_SmTree.Options.CountLimit;
  m->IconSize = g_SmTree.Options.IconSize;
  if (cursorName == (const wchar_t*)-1) m->State |= SMS_CURSOR_FIRST;
  else if (cursorName) m->CursorName = kind == SMK_FOLDER ? SmCopyText(heap, cursorName) : (wchar_t*)cursorName;
  UINT parsed = g_SmTree.Options.Bits;
  m->Bits = (m->Level == 0 || (parsed & SMO_IN_CHILDREN)) ? parsed | SMO_FULL
                                                          : (parsed & (SMO_HIDDEN | SMO_NO_ICONS)) | SMO_BY_NAME;
  if ((folder && !m->Folder) || !m->Selection || !m->AdoptEvent || (g_SmTree.OptionText[0] && !m->OptionText)) {
    ReleaseSmLevel(m);
    return 0;
  }
  DWORD ex = WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES | (SubMenusLayered() ? WS_EX_LAYERED : 0);
  m->Window = CreateWindowExW(ex, kSubMenuWndClass, L"Vantrel", WS_POPUP, 0, 0, 1,
                              1, owner, nullptr, g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr), nullptr);
  if (!m->Window) {
    ReleaseSmLevel(m);
    return 0;
  }
  m->Tooltip = CreateSubMenuTooltip(m->Window);
  RegisterSmDropTarget(m->Window);
  g_SmTree.Stack[g_SmTree.Count++] = m;
  InterlockedOr(&g_SmTree.State, SMTS_CREATING);
  // A name being typed belongs to a level the new one covers: it goes.
  if (IsSmRenameOpen()) PostMessageW(SmRenameBox(), WM_CLOSE, 0, 0);
  if (!StartSubMenuBuilder(m)) {
    CloseSubMenus(m->Level, 0);
    return 0;
  }
  return 1;
}

// --- closing --------------------------------------------------------------------------

static int StopSubMenuBuilder(OpenMenu* m, int force) {
  if (!SubMenuBuilderRunning(m)) return 1;
  StopSubMenuBuild(m);
  for (int i = 0; i < 10; ++i)
    if (WaitForSingleObject(m->Builder, 10) == WAIT_OBJECT_0) return 1;
  if (!force) return 0;
  // Never end a thread that may hold the shell's or the heap's locks: the
  // level is hidden and handed to its builder, which frees it when it ends.
  InterlockedOr(&m->State, SMS_DETACHED);
  ShowWindow(m->Window, SW_HIDE);
  return 1;
}

static void RememberLastMenu(const OpenMenu* top) {
  SettingsState& s = g_App.Settings;
  wchar_t*& text = IsChildKind(top->Kind) ? s.SubMenu.LastOptionS : s.SubMenu.LastOptionF;
  wchar_t* copy = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (wcslen(g_SmTree.OptionText) + 1) * sizeof(wchar_t));
  if (IsChildKind(top->Kind)) {
    s.SubMenu.LastMenuType = 1;
    s.SubMenu.LastSubMenu = (UINT)top->Kind;
  } else {
    LPITEMIDLIST folder = ClonePidl(top->Folder);
    if (!folder) {
      if (copy) HeapFree(GetProcessHeap(), 0, copy);
      return;
    }
    s.SubMenu.LastMenuType = 2;
    if (s.SubMenu.LastFolder) CoTaskMemFree(s.SubMenu.LastFolder);
    s.SubMenu.LastFolder = folder;
  }
  if (copy) {
    wcscpy(copy, g_SmTree.OptionText);
    if (text) HeapFree(GetProcessHeap(), 0, text);
    text = copy;
  }
  MarkSettingsChanged();
}

int CloseSubMenus(int level, int force) {
  if (level < 0 || level >= g_SmTree.Count) return 1;
  InterlockedOr(&g_SmTree.State, SMTS_CLOSING);
  if (level == 0) {
    const OpenMenu* top = g_SmTree.Stack[g_SmTree.Count - 1];
    if ((top->Kind == SMK_FOLDER && top->Folder) || IsChildKind(top->Kind)) RememberLastMenu(top);
  }
  int closed = 1;
  while (g_SmTree.Count > level) {
    OpenMenu* m = g_SmTree.Stack[g_SmTree.Count - 1];
    if ((m->State & SMS_IN_BUTTON) || !StopSubMenuBuilder(m, force)) {
      closed = 0;
      break;
    }
    InterlockedOr(&m->State, SMS_CLOSING);
    int before = g_SmTree.Count;
    SendMessageW(m->Window, WM_CLOSE, 0, 0);
    // Gone from the stack (its window destroyed, or kept hidden for a drag).
    if (g_SmTree.Count == before) {
      closed = 0;
      break;
    }
  }
  InterlockedAnd(&g_SmTree.State, ~SMTS_CLOSING);
  return closed;
}

void ShutdownSubMenus() {
  InterlockedAnd(&g_SmTree.State, ~SMTS_REOPEN_PARENT);
  if (g_SmTree.Open) CloseSubMenus(0, SMCLOSE_FORCE);
  // Also a tree kept for a parent folder whose message the launcher's
  // window never took: its heap, fonts and folder go with it.
  if (g_SmTree.Open && !g_SmTree.Count) EndTree();
  DropParentFolderRequest();
}

// WM_DESTROY of a level: the level leaves the stack by identity, whatever
// its position.
void DestroyOpenMenu(OpenMenu* m) {
  int at = -1;
  for (int i = 0; i < g_SmTree.Count; ++i)
    if (g_SmTree.Stack[i] == m) at = i;
  if (at < 0) return;
  // A builder still running (or loading icons) ends without the window.
  StopSubMenuBuild(m);
  for (int i = at; i + 1 < g_SmTree.Count; ++i) {
    g_SmTree.Stack[i] = g_SmTree.Stack[i + 1];
    g_SmTree.Stack[i]->Level = i;
  }
  g_SmTree.Count--;
  if (at > 0 && at - 1 < g_SmTree.Count) {
    OpenMenu* parent = g_SmTree.Stack[at - 1];
    FreeSmItemMark(parent->Kind, g_SmTree.Heap, &parent->OpenChildName);
    parent->OpenChild = -1;
  }
  if (m->BackDc) DeleteDC(m->BackDc);
  if (m->BackBitmap) DeleteObject(m->BackBitmap);
  FreeSmMarkBuffer(m);
  m->BackDc = nullptr;
  m->BackBitmap = nullptr;
  FreeSmItemMark(m->Kind, g_SmTree.Heap, &m->OpenChildName);
  FreeSmItemMark(m->Kind, g_SmTree.Heap, &m->CursorName);
  m->Window = nullptr;
  ReleaseSmLevel(m);
  if (!g_SmTree.Count) {
    // The parent folder asked for opens in this tree, its heap, fonts and
    // options kept, once the launcher's window takes the message.
    HWND to = HostWindow();
    if ((g_SmTree.State & SMTS_REOPEN_PARENT) && to && PostMessageW(to, WMA_DEFERREDDROP, 0, 0))
      InterlockedAnd(&g_SmTree.State, ~SMTS_REOPEN_PARENT);
    else
      EndTree();
  }
  RaiseDragWindows();
}

// --- clipboard folder -------------------------------------------------------------

void CleanClipboardPath(const wchar_t* text, size_t textChars, wchar_t* out, int outChars) {
  if (outChars <= 0) return;
  int n = 0;
  for (size_t i = 0; text && i < textChars && text[i] && n < outChars - 1; ++i) {
    wchar_t c = text[i];
    out[n++] = (c == L'\t' || c == L'\n' || c == L'\r' || c == L'"') ? L' ' : c;
  }
  out[n] = 0;
  PathRemoveBlanksW(out);
}

int ClipboardFolderPidl(LPITEMIDLIST* out, UINT type, UINT flags) {
  *out = nullptr;
  wchar_t path[MAX_PATH] = L"";
  if (!OpenClipboard(nullptr)) return 0;
  if (HANDLE drop = GetClipboardData(CF_HDROP)) {
    // Another program's block: a damaged one names no folder.
    if (!CheckDropBlock(drop) || !DragQueryFileW((HDROP)drop, 0, path, MAX_PATH)) path[0] = 0;
  } else if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    // The clipboard's block may be any size and need not end in a
    // terminator within it: read no further than the block.
    const wchar_t* text = (const wchar_t*)GlobalLock(data);
    if (text) {
      CleanClipboardPath(text, GlobalSize(data) / sizeof(wchar_t), path, MAX_PATH);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  if (!path[0]) return 0;
  if (!PathIsDirectoryW(path) || (type & SMT_LAST_CHILD)) PathRemoveFileSpecW(path);
  if (!path[0] || !PathFileExistsW(path)) return 0;
  if (flags & 0x2) PathRemoveFileSpecW(path);
  return ParsePathToPidl(path, out) && *out;
}

// --- requests from other threads and buttons in open menus ---------------------------

// The parent folder a level asked for, in the tree kept for it.
static void OpenDeferredParent() {
  HWND owner = g_App.MainWnd;
  if (!g_SmTree.Open || g_SmTree.Count) {
    OpenPendingParentFolder(owner);  // nothing to open into: only freed
    return;
  }
  // A new root: a close posted for what was there before leaves it.
  if (!++g_SmTree.Serial) g_SmTree.Serial = 1;
  if (!OpenPendingParentFolder(owner)) {
    if (!g_SmTree.Count) EndTree();
    return;
  }
  g_SmTree.OpenedTick = GetTickCount();
  g_App.Wnd.SubMenuOpenedTick = g_SmTree.OpenedTick;
}

static LRESULT OnHostMessage(UINT message, LPARAM lParam) {
  if (message == WMA_DEFERREDDROP) {
    OpenDeferredParent();
    return 0;
  }
  if (message == WMA_SMHOSTOPEN) {
    if (!lParam) return 0;
    void* want = (void*)lParam;
    if (InterlockedCompareExchangePointer((void* volatile*)&s_hostPending, nullptr, want) != want) return 0;
    const HostRequest* r = (const HostRequest*)want;
    return OpenSubMenu(r->Type, r->Source, r->Options, r->Point, r->Flags);
  }
  if (message == WMA_SMHOSTREFRESH) RefreshFrontFolderMenu();
  return 0;
}

static LRESULT CALLBACK HostWndProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMA_SMHOSTOPEN || message == WMA_SMHOSTREFRESH || message == WMA_DEFERREDDROP)
    return OnHostMessage(message, lParam);
  // Without a launcher window (tools, tests) levels ask here to be closed.
  if (message == WMA_CLOSESUBMENUS) {
    if (lParam && (DWORD)lParam != SubMenuTreeId()) return 1;  // meant for a tree closed since
    return CloseSubMenus((int)wParam, SMCLOSE_FORCE);
  }
  return DefWindowProcW(w, message, wParam, lParam);
}

void RefreshFrontFolderMenu() {
  if (!g_SmTree.Open || g_SmTree.Count <= 0 || (g_SmTree.State & SMTS_CLOSING)) return;
  OpenMenu* m = g_SmTree.Stack[g_SmTree.Count - 1];
  if (m->Kind != SMK_FOLDER || !m->Window) return;
  if (IsSpecialFolderPidl(m->Folder, CSIDL_BITBUCKET)) {
    PostCloseSubMenus(0);
    return;
  }
  // Built again with the same window (a builder still loading icons is
  // replaced); the open child is found by name.
  m->SelectionCount = 0;
  RebuildSubMenuLevel(m->Level);
}

// From the file-operation worker: the window thread does the refresh.
static void PostFolderRefresh() {
  if (HWND host = HostWindow()) PostMessageW(host, WMA_SMHOSTREFRESH, 0, 0);
}

static void OpenOutlet(UINT type, INT_PTR source, const wchar_t* options, POINT pt, UINT flags) {
  OpenSubMenu(type, source, options, pt, flags);
}
static void OpenEntry(int type, const void* source, const wchar_t* options, POINT pt, int flags) {
  OpenSubMenu((UINT)type, (INT_PTR)source, options, pt, (UINT)flags);
}
static void ShowChildMenuWindow(int list) {
  for (int i = 0; i < g_SmTree.Count; ++i)
    if (g_SmTree.Stack[i]->Kind == (list & 0x7FFF) + 1) RebuildSubMenuLevel(i);
}

void OpenButtonInSubMenu(ButtonInfo* item) {
  if (!item) return;
  // A shortcut key matched in a level of child menus: that level opens the
  // button's menu in place, as a cascade of its own.
  if (g_SmInput.KeyLevel >= 0) {
    SelectHoverMenuItem(0, item);
    return;
  }
  POINT pt;
  GetCursorPos(&pt);
  pt.x += 1;
  pt.y += 1;
  LaunchItem(item, LF_FOLDER_AS_MENU | LF_TRIGGER, &pt);
}

// Keys the launcher window passes on: the cursor over the menus follows.
static void KeyDownFromLauncher(HWND window, UINT key, int forward) {
  SubMenuKeyDown(window, key, forward);
  SetSubMenuCursor();
}

static void KeyUpFromLauncher(HWND window, UINT key, int forward) {
  SubMenuKeyUp(window, key, forward);
  SetSubMenuCursor();
}

void BindSubMenuOutlets(HINSTANCE instance) {
  // A window more costs start-up about 2 ms under Wine: the launcher's own
  // serves when there is one.
  if (!g_SmTree.Host && !g_App.MainWnd) {
    static const wchar_t kHostClass[] = L"VnSubMenuHostClass";
    WNDCLASSW wc = {};
    wc.lpfnWndProc = HostWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = kHostClass;
    RegisterClassW(&wc);
    g_SmTree.Host = CreateWindowExW(0, kHostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  }
  s_treeThread = GetCurrentThreadId();
  g_InputOutlets.SubMenuHostMessage = OnHostMessage;
  g_LaunchPlatform.OpenSubMenu = OpenOutlet;
  g_MenuEntries.OpenSubMenu = OpenEntry;
  g_InputOutlets.CloseSubMenus = CloseSubMenus;
  g_InputOutlets.SubMenuTreeId = SubMenuTreeId;
  g_InputOutlets.SubMenusHoldFocus = SubMenusHoldFocus;
  g_InputOutlets.SubMenuKeyDown = KeyDownFromLauncher;
  g_InputOutlets.SubMenuKeyUp = KeyUpFromLauncher;
  g_InputOutlets.SubMenuChar = SubMenuChar;
  g_InputOutlets.SubMenuDragHover = LauncherDragHover;
  g_InputOutlets.SubMenuDropPlace = LauncherDropPlace;
  g_InputOutlets.CancelSubMenuDrag = CancelSubMenuDrag;
  InitSubMenuOpenPlatform();
  g_StoreOutlets.ShowSubMenuWindow = ShowChildMenuWindow;
  BindSubMenuStoreOutlets();
  g_TriggerPlatform.OpenInSubMenu = OpenButtonInSubMenu;
  g_MenuEntries.RefreshFolderMenus = PostFolderRefresh;
}
