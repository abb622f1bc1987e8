// Shell verbs, copied path names and the context menus of a sub-menu
// level: the shell's menu of its entries, the general menu of the level
// and the button menu of an entry in a child menu of buttons.
#include <shlwapi.h>

#include <vector>

#include "core/menucmd.h"
#include "core/shellhelp.h"
#include "core/winhelpers.h"
#include "dialogs/dialoghelpers.h"
#include "core/hookbind.h"
#include "render/draw.h"
#include "render/skin.h"
#include "resources/resource.h"
#include "state.h"
#include "store/history.h"
#include "store/items.h"
#include "store/outlets.h"
#include "store/settings.h"
#include "submenu/commands.h"
#include "submenu/mouse.h"
#include "submenu/open.h"
#include "submenu/sort.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"

// The launcher's menu-tracking bit (shared with the shell context menu).
static const UINT kUiMenuOpen = 0x1;
// "Exclude from History" in the button menu of a history level.
static const UINT kCmdExcludeHistory = 40069;
// Upper bound of the copied text; whole entries beyond it are left out.
static const int kMaxPathTextChars = 1 << 20;

// --- platform ---------------------------------------------------------------------

static HRESULT RealInvokeVerb(LPCITEMIDLIST parent, LPCITEMIDLIST* items, int count, HWND owner, const char* verb) {
  IShellFolder* desktop = g_App.Core.DesktopFolder;
  if (!desktop || count <= 0) return E_FAIL;
  IShellFolder* folder = nullptr;
  // The desktop itself cannot be bound: its items are the desktop's.
  if (!parent || !parent->mkid.cb || FAILED(desktop->BindToObject(parent, nullptr, IID_IShellFolder, (void**)&folder)))
    folder = nullptr;
  IShellFolder* use = folder ? folder : desktop;
  IContextMenu* menu = nullptr;
  HRESULT hr = use->GetUIObjectOf(nullptr, (UINT)count, items, IID_IContextMenu, nullptr, (void**)&menu);
  if (SUCCEEDED(hr) && menu) {
    CMINVOKECOMMANDINFO ici = {};
    ici.cbSize = sizeof ici;
    ici.hwnd = owner;
    ici.lpVerb = verb;
    ici.nShow = SW_SHOWNORMAL;
    hr = menu->InvokeCommand(&ici);
    menu->Release();
  } else if (SUCCEEDED(hr)) {
    hr = E_FAIL;
  }
  if (folder) folder->Release();
  return hr;
}

static int RealRenamePath(HWND owner, const wchar_t* from, const wchar_t* to) {
  SHFILEOPSTRUCTW op = {};
  op.hwnd = owner;
  op.wFunc = FO_RENAME;
  op.pFrom = from;
  op.pTo = to;
  op.fFlags = FOF_ALLOWUNDO;
  int r = SHFileOperationW(&op);
  return r ? r : (op.fAnyOperationsAborted ? -1 : 0);
}

static UINT RealTrackMenu(HMENU menu, UINT flags, int x, int y, HWND owner) {
  return (UINT)TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

SubMenuShellPlatform g_SubMenuShellPlatform = {RealInvokeVerb, ShellContextMenu, RealRenamePath, RealTrackMenu};

// --- helpers ----------------------------------------------------------------------

static int IsChildKind(int kind) { return kind >= 1 && kind <= 10000; }

static LPCITEMIDLIST FolderOf(const OpenMenu* m, const SmItem* it) {
  return (it->Attributes & SMA_SECOND) ? m->SecondFolder : m->Folder;
}

static int IsShellEntry(const SmItem* it) { return it && !it->Button && it->Pidl && !(it->Attributes & SMA_PLACEHOLDER); }

static SmItem* CurrentItem(const OpenMenu* m) {
  return m->Items && m->Hover >= 0 && m->Hover < m->ItemCount ? m->Items[m->Hover] : nullptr;
}

static void PostCloseToLauncher(int level) {
  if (g_App.MainWnd) PostCloseSubMenus(level);
}

static void RedrawLevel(OpenMenu* m) {
  RefreshSubMenu(m);
  UpdateWindow(m->Window);
}

static void ClearSelection(OpenMenu* m) {
  if (!m->SelectionCount) return;
  m->SelectionCount = 0;
  RedrawLevel(m);
}

// After a verb that may have changed the folder: the Recycle Bin's level
// closes (with those above), another is placed again when it was hidden.
void ShowSmLevelAgain(OpenMenu* m, int closeAll) {
  if (m->Kind == SMK_FOLDER && m->Folder && IsSpecialFolderPidl(m->Folder, CSIDL_BITBUCKET)) {
    PostCloseToLauncher(closeAll ? 0 : m->Level);
    return;
  }
  ShowSubMenuWindow(m->Level, 0);
}

static OpenMenu* LevelOfWindow(HWND w) {
  int i = FindLevelOfWindow(w);
  return i >= 0 ? g_SmTree.Stack[i] : nullptr;
}

// While a popup or message box of a level is up: the level may not close
// and the cursor item stays. Both bits get back what they were: a mouse
// handler further up may still hold the level and go on with its record.
struct PopupGuard {
  HWND Window;
  LONG Held, Popup;
  explicit PopupGuard(OpenMenu* m) : Window(m->Window) {
    Held = InterlockedOr(&m->State, SMS_IN_BUTTON) & SMS_IN_BUTTON;
    Popup = InterlockedOr(&g_SmTree.State, SMTS_POPUP) & SMTS_POPUP;
  }
  ~PopupGuard() {
    if (!Popup) InterlockedAnd(&g_SmTree.State, ~SMTS_POPUP);
    if (OpenMenu* m = LevelOfWindow(Window))
      if (!Held) InterlockedAnd(&m->State, ~SMS_IN_BUTTON);
  }
};

// Where a menu opened by the mouse appears: at the point of the click that
// asked for it (the pointer may be elsewhere by now), else at the cursor.
static POINT MenuPoint(int fromMouse) {
  POINT pt;
  if (fromMouse) return SubMenuEventPoint();
  GetCursorPos(&pt);
  return pt;
}

static void ItemCenter(const OpenMenu* m, const SmItem* it, POINT* pt) {
  pt->x = (it->Rect.left + it->Rect.right + 1) / 2;
  pt->y = (it->Rect.top + it->Rect.bottom + 1) / 2;
  ClientToScreen(m->Window, pt);
}

// --- entry sets and verbs ----------------------------------------------------------

int CollectSmItemPidls(OpenMenu* m, LPCITEMIDLIST** list, LPCITEMIDLIST* folder) {
  *list = nullptr;
  *folder = nullptr;
  if (!m->Items) return 0;
  SmItem* cur = CurrentItem(m);
  if (!m->SelectionCount) {
    if (!IsShellEntry(cur)) return 0;
    LPCITEMIDLIST* one = (LPCITEMIDLIST*)HeapAlloc(GetProcessHeap(), 0, sizeof(LPCITEMIDLIST));
    if (!one) return 0;
    one[0] = cur->Pidl;
    *list = one;
    *folder = FolderOf(m, cur);
    return 1;
  }
  LPCITEMIDLIST* all = (LPCITEMIDLIST*)HeapAlloc(GetProcessHeap(), 0, m->SelectionCount * sizeof(LPCITEMIDLIST));
  if (!all) return 0;
  int n = 0;
  LPCITEMIDLIST decided = nullptr;
  for (int k = 0; k < m->SelectionCount; ++k) {
    int i = m->Selection[k];
    if (i < 0 || i >= m->ItemCount || !IsShellEntry(m->Items[i])) continue;
    LPCITEMIDLIST f = FolderOf(m, m->Items[i]);
    if (!n) decided = f;
    else if (f != decided) continue;  // the other half of a merged Start Menu
    all[n++] = m->Items[i]->Pidl;
  }
  if (!n) {
    HeapFree(GetProcessHeap(), 0, all);
    return 0;
  }
  *list = all;
  *folder = decided;
  return n;
}

int InvokeSmShellVerb(OpenMenu* m, int command) {
  if (m->Kind != SMK_FOLDER || !m->Folder) return 0;
  const char* verb = command == SMC_CUT        ? "cut"
                     : command == SMC_COPY     ? "copy"
                     : command == SMC_PASTE    ? "paste"
                     : command == SMC_DELETE   ? "delete"
                     : command == SMC_PROPERTIES ? "properties"
                                                : nullptr;
  if (!verb) return 0;
  HWND w = m->Window;
  int level = m->Level;
  if (command == SMC_PASTE) {
    SmItem* cur = CurrentItem(m);
    LPCITEMIDLIST parent = nullptr;
    LPCITEMIDLIST item = nullptr;
    LPITEMIDLIST split = nullptr;
    if (IsShellEntry(cur) && (cur->Attributes & SFGAO_FOLDER)) {
      parent = FolderOf(m, cur);
      item = cur->Pidl;
    } else {
      item = SplitPidl(m->Folder, &split);  // nothing for the desktop itself
      parent = split;
    }
    if (!item) return 0;
    g_SubMenuShellPlatform.InvokeVerb(parent, &item, 1, w, verb);
    FreePidl(split);
  } else {
    LPCITEMIDLIST* list = nullptr;
    LPCITEMIDLIST folder = nullptr;
    int n = CollectSmItemPidls(m, &list, &folder);
    if (!n) return 0;
    g_SubMenuShellPlatform.InvokeVerb(folder, list, n, w, verb);
    HeapFree(GetProcessHeap(), 0, list);
  }
  Sleep(10);
  // The properties sheet stays on its own: every menu closes.
  if (command == SMC_PROPERTIES) {
    PostCloseToLauncher(0);
    return 1;
  }
  // The shell may have run a modal loop: look the level up again.
  m = LevelOfWindow(w);
  if (!m || m->Level != level) return 1;
  if (command == SMC_PASTE || command == SMC_DELETE) {
    ClearSelection(m);
    if (command == SMC_PASTE) ShowSmLevelAgain(g_SmTree.Stack[0], 1);
    else ShowSmLevelAgain(m, 0);
  }
  return 1;
}

// --- path names -------------------------------------------------------------------

int FormatSmPathText(const wchar_t* const* paths, int count, int lineEnds, wchar_t* out, int outChars) {
  if (!out || outChars <= 0) return 0;
  int used = 0;
  out[0] = 0;
  for (int i = 0; i < count; ++i) {
    if (!paths[i] || !paths[i][0]) continue;
    int n = lstrlenW(paths[i]);
    int need = n + (lineEnds ? 2 : 0);
    if (need > outChars - 1 - used) break;
    memcpy(out + used, paths[i], n * sizeof(wchar_t));
    used += n;
    if (lineEnds) {
      out[used++] = L'\r';
      out[used++] = L'\n';
    }
    out[used] = 0;
  }
  return used;
}

// Puts text on the clipboard; the block is the clipboard's once placed,
// else freed here, and an opened clipboard is always closed.
static int PutClipboardText(const wchar_t* text, int chars) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, (chars + 1) * sizeof(wchar_t));
  if (!block) return 0;
  wchar_t* p = (wchar_t*)GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    return 0;
  }
  memcpy(p, text, chars * sizeof(wchar_t));
  p[chars] = 0;
  GlobalUnlock(block);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(block);
    return 0;
  }
  int placed = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
  if (!placed) GlobalFree(block);
  return placed;
}

int CopySmItemPaths(OpenMenu* m) {
  if (m->Kind != SMK_FOLDER || !m->Items) return 0;
  SmItem* cur = CurrentItem(m);
  int single = !m->SelectionCount;
  if (single && !IsShellEntry(cur)) return 0;
  int count = single ? 1 : m->SelectionCount;
  wchar_t(*paths)[MAX_PATH] = (wchar_t(*)[MAX_PATH])HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof *paths);
  const wchar_t** list = (const wchar_t**)HeapAlloc(GetProcessHeap(), 0, count * sizeof(wchar_t*));
  int result = 0;
  if (paths && list) {
    size_t total = 1;
    for (int k = 0; k < count; ++k) {
      list[k] = paths[k];
      int i = single ? m->Hover : m->Selection[k];
      if (i < 0 || i >= m->ItemCount || !IsShellEntry(m->Items[i])) continue;
      LPITEMIDLIST full = CombinePidl(FolderOf(m, m->Items[i]), m->Items[i]->Pidl);
      if (!full || !SHGetPathFromIDListW(full, paths[k])) paths[k][0] = 0;
      FreePidl(full);
      total += lstrlenW(paths[k]) + 2;
    }
    int cap = total < (size_t)kMaxPathTextChars ? (int)total : kMaxPathTextChars;
    wchar_t* text = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, cap * sizeof(wchar_t));
    if (text) {
      int n = FormatSmPathText(list, count, !single, text, cap);
      if (n) result = PutClipboardText(text, n);
      HeapFree(GetProcessHeap(), 0, text);
    }
  }
  if (list) HeapFree(GetProcessHeap(), 0, list);
  if (paths) HeapFree(GetProcessHeap(), 0, paths);
  return result;
}

// --- the shell menu ---------------------------------------------------------------

int ShowSmShellMenu(OpenMenu* m, int fromMouse) {
  SmItem* cur = CurrentItem(m);
  POINT pt = MenuPoint(fromMouse);
  if (!fromMouse && cur) ItemCenter(m, cur, &pt);
  HWND w = m->Window;
  int level = m->Level;
  if (m->Kind != SMK_FOLDER) {
    if (m->Kind == SMK_NONE || !cur || !cur->Button) return 0;
    PopupGuard guard(m);
    if (g_MenuEntries.ShowItemContextMenu) g_MenuEntries.ShowItemContextMenu(cur->Button, &pt);
    return 1;
  }
  LPCITEMIDLIST* list = nullptr;
  LPCITEMIDLIST folder = nullptr;
  int n = CollectSmItemPidls(m, &list, &folder);
  if (!n) return 0;
  int code;
  {
    PopupGuard guard(m);
    code = g_SubMenuShellPlatform.ContextMenu(folder, list, n, w, pt);
  }
  HeapFree(GetProcessHeap(), 0, list);
  Sleep(10);
  if (code == SCM_OPEN || code == SCM_RUNAS || code == SCM_PROPERTIES) {
    PostCloseToLauncher(0);
    return 1;
  }
  m = LevelOfWindow(w);
  if (!m || m->Level != level) return 1;
  if (code == SCM_PASTE) {
    ClearSelection(m);
    ShowSmLevelAgain(g_SmTree.Stack[0], 1);
  } else if (code == SCM_DELETE || code == SCM_UNDELETE) {
    ClearSelection(m);
    ShowSmLevelAgain(m, 0);
  }
  return 1;
}

// --- the general menu -------------------------------------------------------------

UINT NextSmSortBits(UINT sortBits, UINT key) { return NextSortWord(sortBits, key); }

static UINT SortKeyOf(UINT bits) {
  for (UINT key : {(UINT)SMO_BY_NAME, (UINT)SMO_BY_SIZE, (UINT)SMO_BY_EXT, (UINT)SMO_BY_WRITE})
    if (bits & key) return key;
  return 0;
}

// A new order of the entries shown, in memory: the folder is not read
// again. Entries of equal keys keep the order they had.
static void ResortSubMenu(OpenMenu* m, UINT sortBits) {
  if (m->Level + 1 < g_SmTree.Count) CloseSubMenus(m->Level + 1, 0);
  // A level above whose builder would not stop stays open: it follows its
  // entry to wherever the new order puts it.
  int childOpen = m->Level + 1 < g_SmTree.Count;
  SmItem* child = childOpen && m->OpenChild >= 0 && m->OpenChild < m->ItemCount ? m->Items[m->OpenChild] : nullptr;
  m->SelectionCount = 0;
  UINT bits = (m->Bits & ~(UINT)SMO_SORT_MASK) | (sortBits & SMO_SORT_MASK);
  m->FirstVisible = 0;
  m->Hover = m->Pressed = -1;
  // A build not yet taken over brings its own items: it is made again
  // with the new order instead.
  if (SubMenuBuilding(m) || !m->Items) {
    m->Bits = bits;
    StartSubMenuBuilder(m);
    return;
  }
  InterlockedOr(&m->State, SMS_BUILDING);
  InterlockedIncrement(&g_SmBuilders);
  SetSubMenuCursor();
  if (bits & SMO_KEY_MASK) ReadMissingSmFileData(m);
  SortSmItems(m->Items, m->ItemCount, bits, (m->State & SMS_COMPUTER) != 0);
  NoteSmItemPlaces(m);
  InterlockedAnd(&m->State, ~SMS_BUILDING);
  InterlockedDecrement(&g_SmBuilders);
  m->Bits = bits;
  if (child) {
    for (int i = 0; i < m->ItemCount; ++i)
      if (m->Items[i] == child) m->OpenChild = i;
    // Its entry shows, so that the level above stands beside something.
    SmGridView g = {m->ItemCount, m->Rows, m->Columns, 0, -1};
    if (m->OpenChild >= m->Rows * m->Columns)
      m->FirstVisible = ClampScrollFirst(ComputeRevealFirst(g, m->OpenChild), m->ItemCount, m->Rows, m->Columns);
  }
  LayoutSubMenuItems(m);
  UpdateSubMenuTooltipTools(m);
  SubMenuScrollButtonState(m, 0, 0);
  RedrawWholeSubMenu(m);
  if (child && m->Level + 1 < g_SmTree.Count) ReanchorSubMenuLevels(m->Level + 1);
  SetSubMenuCursor();
}

static HMENU LoadSmMenu(int id) {
  HMENU menu = nullptr;
  if (g_App.LangModule) menu = LoadMenuW(g_App.LangModule, MAKEINTRESOURCEW(id));
  if (!menu) menu = LoadMenuW(g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
  return menu;
}

static ButtonInfo* ChildMenuOwner(int kind) {
  const ItemStore& s = g_App.Store;
  if (!IsChildKind(kind) || kind - 1 >= s.SubMenuCount) return nullptr;
  return GetItem(s.SubMenus[kind - 1].Page, s.SubMenus[kind - 1].Button);
}

static UINT TrackLevelMenu(OpenMenu* m, HMENU popup, POINT pt) {
  AppendMenuKeyNames(popup, 0);
  g_App.UiStateFlags |= kUiMenuOpen;
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  UINT id;
  {
    PopupGuard guard(m);
    id = g_SubMenuShellPlatform.TrackMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, pt.x, pt.y, m->Window);
  }
  g_App.UiStateFlags &= ~kUiMenuOpen;
  POINT now;
  if (GetCursorPos(&now)) SetCursorPos(now.x, now.y);  // the launcher sets its cursor again
  return id;
}

int ShowSubMenuGeneralMenu(OpenMenu* m, int fromMouse) {
  if (m->Kind == SMK_HISTORY || m->Kind == SMK_NONE) return 0;
  HMENU top = nullptr, popup = nullptr;
  ButtonInfo* owner = nullptr;
  if (IsChildKind(m->Kind)) {
    owner = ChildMenuOwner(m->Kind);
    if (owner) top = BuildButtonMenu(owner, &popup);
  } else {
    top = LoadSmMenu(IDR_MENU_FOLDERMENU);
    popup = top ? GetSubMenu(top, 0) : nullptr;
    UINT key = SortKeyOf(m->Bits);
    if (popup && key) {
      UINT id = key == SMO_BY_NAME ? 40048 : key == SMO_BY_SIZE ? 40049 : key == SMO_BY_EXT ? 40050 : 40051;
      CheckMenuRadioItem(popup, 40048, 40051, id, MF_BYCOMMAND);
    }
  }
  if (!popup) {
    if (top) DestroyMenu(top);
    return 0;
  }
  CheckMenuItem(popup, 40052, MF_BYCOMMAND | ((g_SmTree.State & SMTS_TIPS) ? MF_CHECKED : MF_UNCHECKED));
  if (m->Hover < 0 && !m->SelectionCount) EnableMenuItem(popup, 40054, MF_BYCOMMAND | MF_GRAYED);
  POINT pt = MenuPoint(fromMouse);
  if (!fromMouse) {
    RECT r;
    GetWindowRect(m->Window, &r);
    const SkinSettings& k = g_App.Skin;
    int dpi = m->Dpi;
    int left = r.left + ScaleForDpi(k.SubMenuShadow.left, dpi);
    int right = r.right - ScaleForDpi(k.SubMenuShadow.right, dpi);
    pt.x = left + ((right - left) * 2 + 2) / 3;
    pt.y = m->Anchor.top;
  }
  HWND w = m->Window;
  int level = m->Level;
  UINT id = TrackLevelMenu(m, popup, pt);
  DestroyMenu(top);
  m = LevelOfWindow(w);
  if (!m || m->Level != level || !id) return 0;
  switch (id) {
    case 40048:
    case 40049:
    case 40050:
    case 40051: {
      if (m->Kind != SMK_FOLDER) break;
      UINT key = id == 40048 ? SMO_BY_NAME : id == 40049 ? SMO_BY_SIZE : id == 40050 ? SMO_BY_EXT : SMO_BY_WRITE;
      ResortSubMenu(m, NextSmSortBits(m->Bits & SMO_SORT_MASK, key));
      return 0;
    }
    case 40052:
      return SMC_TOGGLE_TIPS;
    case 40053:
      return SMC_SELECT_ALL;
    case 40054:
      return SMC_DESELECT_ALL;
    case 40055:
      InvokeSmShellVerb(m, SMC_PASTE);
      return 0;
    case 40056:
      CreateSmNewFolder(m);
      return 0;
    case 40057:
      // The menu's own folder, whatever entry the cursor is on.
      OpenSubMenuFolder(m);
      return 0;
    case 40058:
      return SMC_PARENT_MENU;
    case 40059:
      PostCloseToLauncher(level);
      return 0;
    default:
      break;
  }
  if (owner && IsChildKind(m->Kind)) {
    DoItemCommand((int)id, owner, 0, nullptr);
    if ((id == 40026 || id == 40027) && LevelOfWindow(w)) RebuildSubMenuLevel(level);
  }
  return 0;
}

// --- the button menu and deleting buttons -----------------------------------------

// The history's own entry of the button menu.
static void AddHistoryEntries(HMENU popup) {
  wchar_t text[128];
  LoadStoreString(IDS_EXCLUDE_HISTORY, text, 128);
  AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(popup, MF_STRING, kCmdExcludeHistory, text);
}

// The button is never recorded again: its entries leave the history, the
// settings keep the exclusion, and the level shows what is left.
static void ExcludeFromHistory(OpenMenu* m, ButtonInfo* b) {
  if (!AddHistoryExclusion(MakeItemRef(b->List, b->Index))) return;
  PruneHistory();
  if (g_StoreOutlets.WriteSettings) g_StoreOutlets.WriteSettings(nullptr, 0);
  if (m->Level + 1 < g_SmTree.Count) CloseSubMenus(m->Level + 1, 0);
  m->SelectionCount = 0;
  m->Hover = m->Pressed = -1;
  StartSubMenuBuilder(m);
}

int ShowSmButtonMenu(OpenMenu* m, int byCommand) {
  SmItem* cur = CurrentItem(m);
  if (!cur || !cur->Button) return 0;
  ButtonInfo* b = cur->Button;
  int swapped = (b->Type & 0x20000000) != 0;
  POINT pt = MenuPoint(1);
  if (byCommand ? !swapped : swapped) {
    PopupGuard guard(m);
    if (g_MenuEntries.ShowItemContextMenu) g_MenuEntries.ShowItemContextMenu(b, &pt);
    return 1;
  }
  HMENU popup = nullptr;
  HMENU top = BuildButtonMenu(b, &popup);
  if (!top) return 0;
  if (m->Kind == SMK_HISTORY) AddHistoryEntries(popup);
  HWND w = m->Window;
  int level = m->Level;
  UINT id = TrackLevelMenu(m, popup, pt);
  DestroyMenu(top);
  m = LevelOfWindow(w);
  if (!m || m->Level != level || !id) return 1;
  if (id == 40036) {
    if (DeleteSmButtons(m) && (m = LevelOfWindow(w))) RebuildSubMenuLevel(m->Level);
    return 1;
  }
  // Both open a menu, which ends this tree: the launcher does it later.
  if (id == 40033 || id == 40067) {
    PostSmOpenLocation(m, b, id == 40067 ? (UINT)OLF_ITEM_AS_MENU : 0u);
    return 1;
  }
  if (id == kCmdExcludeHistory) {
    if (m->Kind == SMK_HISTORY) ExcludeFromHistory(m, b);
    return 1;
  }
  DoItemCommand((int)id, b, 128, nullptr);
  // The folder's window takes the place of the menus as of the launcher,
  // as a button run from them does.
  if (id == 40032) {
    PostCloseToLauncher(0);
    return 1;
  }
  m = LevelOfWindow(w);
  if (!m) return 1;
  if (id == 40026 || id == 40027) {
    RebuildSubMenuLevel(m->Level);
  } else if (id == 40031 || id == 40041 || id == 40068) {
    if (m->Level + 1 < g_SmTree.Count) CloseSubMenus(m->Level + 1, 0);
    ShowSmLevelAgain(m, 0);
  }
  return 1;
}

static int AskAndDeleteSmButtons(OpenMenu* m) {
  if (m->Level + 1 < g_SmTree.Count) CloseSubMenus(m->Level + 1, 0);
  HWND w = m->Window;
  int deleted = 0;
  if (m->SelectionCount) {
    int answer;
    {
      PopupGuard guard(m);
      answer = ShowMessageF(IDS_ASK_DELETE_SELECTED, MB_ICONQUESTION | MB_OKCANCEL, m->SelectionCount);
    }
    if (answer != IDOK || !(m = LevelOfWindow(w))) return 0;
    // Records, not indices: the list closes up after every deletion, and
    // the first one makes the level let go of its buttons.
    std::vector<ButtonInfo*> chosen;
    for (int k = 0; k < m->SelectionCount; ++k) {
      int i = m->Selection[k];
      if (i >= 0 && i < m->ItemCount && m->Items[i]->Button) chosen.push_back(m->Items[i]->Button);
    }
    m->SelectionCount = 0;
    for (ButtonInfo* b : chosen)
      if (DeleteButton(b, 0, 0, 0)) deleted = 1;
    // One save for all: it keeps every reference any of them moved.
    if (deleted) SaveItemChanges(0);
    if (!(m = LevelOfWindow(w))) return deleted;
  } else {
    SmItem* cur = CurrentItem(m);
    if (!cur || !cur->Button) return 0;
    ButtonInfo* b = cur->Button;
    int gone;
    {
      PopupGuard guard(m);
      gone = DeleteButton(b, 0, 0, 6);
    }
    if (!(m = LevelOfWindow(w))) return gone != 0;
    if (gone) {
      for (int i = 0; i < m->ItemCount; ++i)
        if (m->Items[i]->Button == b) DetachSmButton(OwnersOf(m)->Heap, m->Items[i]);
      deleted = 1;
    }
  }
  if (deleted && (m = LevelOfWindow(w))) RebuildSubMenuLevel(m->Level);
  return deleted;
}

int DeleteSmButtons(OpenMenu* m) {
  if (!IsChildKind(m->Kind) || !m->Items) return 0;
  HWND w = m->Window;
  int deleted = AskAndDeleteSmButtons(m);
  // The question's box belongs to the launcher's window, which takes the
  // front when the box closes; with nothing deleted no rebuild takes it
  // back, and the focus check would close the menus.
  if (!deleted && LevelOfWindow(w) && !GetTopOpenDialog()) {
    BringToForeground(w, 0);
    RaiseSubMenuLevels();
  }
  return deleted;
}
