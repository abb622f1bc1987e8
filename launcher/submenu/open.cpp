// Opening entries of a level: cascades, launches of buttons, files and
// folders through the shell, selections, and the menu's own folder.
#include "submenu/open.h"

#include <shlwapi.h>

#include "common/desktopshell.h"
#include "common/osversion.h"
#include "core/eventlists.h"
#include "core/launch.h"
#include "core/mainwnd.h"
#include "core/shellhelp.h"
#include "core/showhide.h"
#include "core/winhelpers.h"
#include "core/hookbind.h"
#include "state.h"
#include "store/history.h"
#include "store/items.h"
#include "store/paths.h"
#include "submenu/commands.h"
#include "submenu/mouse.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"

// Option1: folders open in the configured file manager.
static const UINT kOpt1FileManager = 0x400000;
// Button type options.
static const UINT kTypeSpecialFolder = 0x2000;
static const UINT kTypeLaunchFolder = 0x80000;

SmOpenPlatform g_SmOpenPlatform;

static void RealLaunch(ButtonInfo* item, UINT flags, POINT* where) { LaunchItem(item, flags, where); }
static int RealElevation() { return GetWindowElevationType(nullptr); }
static int RealConfirm(HWND owner, int count) { return ConfirmManyFiles(owner, count, 0); }
static void RealHideLauncher() { HideLauncher(0, 0, 0); }

// Every launch and shell call in this file goes through g_SmOpenPlatform. The shell calls,
// Elevation, ConfirmManyFiles and HideLauncher are checked for null before use, but LaunchItem is
// called unchecked, so this must run before any entry opens.
void InitSubMenuOpenPlatform() {
  SmOpenPlatform& p = g_SmOpenPlatform;
  p.LaunchItem = RealLaunch;
  p.ShellExecuteExW = ::ShellExecuteExW;
  p.ShellExecuteViaDesktop = ::ShellExecuteViaDesktop;
  p.Elevation = RealElevation;
  p.ConfirmManyFiles = RealConfirm;
  p.HideLauncher = RealHideLauncher;
}

// --- what an entry is ------------------------------------------------------------------------

int IsChildMenuLike(const ButtonInfo* b) {
  // The low 16 bits hold the button type and the higher bits its options. A history button
  // cascades only while bit 0x10000 is clear. With that bit set it launches instead (see
  // LaunchButtonItem).
  UINT t = b->Type & 0xFFFF;
  return t == SMT_CHILDMENU || t == SMT_CLIPBOARD || t == SMT_LAST || (t == SMT_HISTORY && !(b->Type & 0x10000));
}

static int IsFolderLikeButton(const SmItem* it) {
  UINT t = it->Button->Type & 0xFFFF;
  // Type 6 counts as a folder only when the item cascades, while type 3 or the special-folder flag
  // always does.
  return t == 3 || (it->Button->Type & kTypeSpecialFolder) || (t == 6 && it->Cascades);
}

int IsSmContainer(const SmItem* it) {
  if (!it) return 0;
  if (it->Button) {
    const ButtonInfo* b = it->Button;
    UINT t = b->Type & 0xFFFF;
    // History buttons return here so that the folder test never decides for them. Their rule
    // matches IsChildMenuLike.
    if (t == SMT_HISTORY) return !(b->Type & 0x10000);
    return IsChildMenuLike(b) || IsFolderLikeButton(it);
  }
  // A shell entry is a container only when the shell reported SFGAO_FOLDER for it. A null item, or
  // one with neither a Button nor a Pidl, is never a container.
  return it->Pidl && (it->Attributes & SFGAO_FOLDER);
}

// OpenCascadeMenu opens a child menu with kind SubMenuIdx + 1, so index 0 becomes Kind 1 and falls
// in this range.
static int IsButtonMenu(const OpenMenu* m) { return m->Kind >= 1 && m->Kind <= 10000; }

void SmWorkingDirectory(const wchar_t* folderPath, wchar_t* out, int outChars) {
  // A size of zero or less leaves out untouched, not even terminated.
  if (outChars <= 0) return;
  lstrcpynW(out, folderPath ? folderPath : L"", outChars);
  // "C:" alone is the drive's current folder, not its root.
  if (lstrlenW(out) == 2 && out[1] == L':' && outChars > 3) lstrcatW(out, L"\\");
}

// --- buttons -----------------------------------------------------------------------------------

static int LaunchNewestHistoryEntry() {
  int ref = 0, option = 0;
  // A ref of 0 means there is no newest entry. The ref holds both the list and the index within
  // it, and the stored option becomes the launch flags.
  if (!ReadNewestHistory(&ref, &option) || !ref) return 0;
  ButtonInfo* b = GetItem(ItemRefList(ref), ItemRefIndex(ref));
  if (!b) return 0;
  g_SmOpenPlatform.LaunchItem(b, (UINT)option, nullptr);
  return 1;
}

static int LaunchButtonItem(OpenMenu* m, SmItem* it) {
  ButtonInfo* b = it->Button;
  UINT t = b->Type & 0xFFFF;
  // Child-menu buttons cascade and are never launched. The 0 tells the caller that nothing opened.
  if (t == SMT_CHILDMENU) return 0;
  if (IsFolderLikeButton(it) && (b->Type & kTypeLaunchFolder)) {
    // The mask keeps option bits 15 and up, drops the launch-folder bit and adds
    // LF_OPTIONS_OVERRIDE. Example: Type 0x80003 gives 0x80000, which becomes 0 after the bit is
    // removed, so the flags are LF_OPTIONS_OVERRIDE alone.
    g_SmOpenPlatform.LaunchItem(b, ((b->Type & 0xFFFF8000u) & ~kTypeLaunchFolder) | LF_OPTIONS_OVERRIDE, nullptr);
    return 1;
  }
  if (m->Kind == SMK_HISTORY) {
    // Read holding the history's busy flag (a launch elsewhere rewrites it
    // in place): an option not read launches nothing, not the entry bare.
    int option = 0;
    if (!ReadHistoryOption(b, &option)) return 0;
    g_SmOpenPlatform.LaunchItem(b, (UINT)option, nullptr);
    return 1;
  }
  // Inside a button menu, a history button launches the newest history entry, not itself.
  if (t == SMT_HISTORY && IsButtonMenu(m)) return LaunchNewestHistoryEntry();
  g_SmOpenPlatform.LaunchItem(b, 0, nullptr);
  return 1;
}

// --- shell entries -----------------------------------------------------------------------------

static void HideAllLevels() {
  // The levels go from the top down to the root and are only hidden. They stay in g_SmTree until
  // something closes them.
  for (int i = g_SmTree.Count - 1; i >= 0; --i)
    if (g_SmTree.Stack[i]->Window) ShowWindow(g_SmTree.Stack[i]->Window, SW_HIDE);
  if (!(g_App.Settings.Status & STATUS_PINNED) && g_SmOpenPlatform.HideLauncher) g_SmOpenPlatform.HideLauncher();
}

// A shortcut to a folder stands for the folder when folders go to the file
// manager.
static void FollowFolderShortcut(wchar_t* path) {
  // Only .lnk files are followed, compared without case, and only when the launch platform can
  // resolve a target. The target string comes from the process heap and is freed here.
  if (lstrcmpiW(PathFindExtensionW(path), L".lnk") || !g_LaunchPlatform.ShortcutTarget) return;
  wchar_t* target = g_LaunchPlatform.ShortcutTarget(path);
  // Only a folder target replaces the path. A shortcut to a file keeps its own path, so the shell
  // runs the shortcut.
  if (target && PathIsDirectoryW(target)) lstrcpynW(path, target, MAX_PATH);
  if (target) HeapFree(GetProcessHeap(), 0, target);
}

static void OpenShellTarget(LPITEMIDLIST target, LPCITEMIDLIST folder, const wchar_t* parameters) {
  const SmOpenPlatform& p = g_SmOpenPlatform;
  wchar_t dir[1025] = L"", file[MAX_PATH] = L"";
  wchar_t folderPath[MAX_PATH] = L"";
  if (folder && SHGetPathFromIDListW(folder, folderPath)) SmWorkingDirectory(folderPath, dir, 1025);
  SHELLEXECUTEINFOW sei = {};
  sei.cbSize = sizeof sei;
  sei.nShow = SW_SHOWNORMAL;
  // An empty working folder is passed as null rather than as an empty string.
  sei.lpDirectory = dir[0] ? dir : nullptr;
  sei.lpParameters = parameters;
  if (SHGetPathFromIDListW(target, file) && file[0]) {
    wchar_t* filer = nullptr;
    wchar_t* line = nullptr;
    sei.lpFile = file;
    if (g_App.Settings.Option1 & kOpt1FileManager) {
      FollowFolderShortcut(file);
      // A folder, or a shortcut followed to one, goes to the configured file manager instead. The
      // command and its line are heap strings that are freed after the run.
      if (PathIsDirectoryW(file) && (filer = BuildFilerCommandLine(file, parameters, &line)) != nullptr) {
        sei.lpFile = filer;
        sei.lpParameters = line;
      }
    }
    int elevation = p.Elevation ? p.Elevation() : 0;
    // When Elevation reports 0, or GetOSVersion is below 600, ShellExecuteExW runs the target
    // directly.
    if (GetOSVersion() < 600 || elevation == 0) {
      if (p.ShellExecuteExW) p.ShellExecuteExW(&sei);
    } else {
      // Split token: run it with the shell's rights, not ours.
      if (HWND desktop = FindWindowW(L"Progman", L"Program Manager")) BringToForeground(desktop, 0);
      HRESULT hr = p.ShellExecuteViaDesktop
                       ? p.ShellExecuteViaDesktop(sei.lpFile, sei.lpParameters, sei.lpDirectory, nullptr, SW_SHOWNORMAL)
                       : E_NOTIMPL;
      // A failed desktop run, including a missing hook (E_NOTIMPL counts as failure), falls back
      // to the direct call.
      if (FAILED(hr) && p.ShellExecuteExW) p.ShellExecuteExW(&sei);
    }
    if (filer) HeapFree(GetProcessHeap(), 0, filer);
    if (line) HeapFree(GetProcessHeap(), 0, line);
    return;
  }
  // A virtual item has no path: the shell opens it by its list.
  sei.fMask = SEE_MASK_IDLIST | (GetOSVersion() < 501 ? SEE_MASK_INVOKEIDLIST : 0);
  sei.lpIDList = target;
  if (p.ShellExecuteExW) p.ShellExecuteExW(&sei);
}

// An index of -1 opens the level's own folder. Buttons launch without hiding any level, whereas
// shell entries hide every level first. The result is 1 once the shell was asked, whatever it
// answered.
int OpenSubMenuItem(OpenMenu* m, int index, const wchar_t* parameters) {
  if (!m) return 0;
  LPITEMIDLIST target = nullptr;
  if (index == -1) {
    target = ClonePidl(m->Folder);
  } else {
    if (index < 0 || index >= m->ItemCount || !m->Items) return 0;
    SmItem* it = m->Items[index];
    if (it->Button) return LaunchButtonItem(m, it);
    if (!it->Pidl) return 0;
    // SMA_SECOND entries belong to the second folder, so their full list is built from it.
    target = CombinePidl((it->Attributes & SMA_SECOND) ? m->SecondFolder : m->Folder, it->Pidl);
  }
  if (!target) return 0;
  LPITEMIDLIST folder = ClonePidl(m->Folder);
  HideAllLevels();
  OpenShellTarget(target, folder, parameters);
  FreePidl(folder);
  FreePidl(target);
  return 1;
}

// --- selections --------------------------------------------------------------------------------

static void AfterOpened() {
  // When EndIfIdleAfterHide answers nonzero, no close is posted. Otherwise the whole tree from
  // level 0 is asked to close.
  if (!g_App.MainWnd || EndIfIdleAfterHide()) return;
  PostCloseSubMenus(0);
}

static void CloseAbove(const OpenMenu* m) {
  if (m->Level + 1 < g_SmTree.Count) CloseSubMenus(m->Level + 1, 0);
}

int OpenSubMenuSelection(OpenMenu* m, int source) {
  if (!m || !m->Items) return 0;
  int ok = 0;
  // With nothing selected, the hovered entry opens. A container opens only by key or double click.
  // A key cascades child-like buttons and, on multi-column levels, any container. A double click
  // on a plain file opens nothing, because its release already did.
  if (m->SelectionCount <= 0) {
    int cur = m->Hover;
    if (cur < 0 || cur >= m->ItemCount) return 0;
    SmItem* it = m->Items[cur];
    if (it->Attributes & SMA_PLACEHOLDER) return 0;
    if (IsSmContainer(it)) {
      // A released press shows a container by hovering; it opens by key
      // or double click.
      if (source == SMO_SRC_RELEASE) return 0;
      int childLike = it->Button && IsChildMenuLike(it->Button);
      if (source == SMO_SRC_KEY && (childLike || m->Columns > 1)) {
        OpenCurrentCascade(m, 1);
        return 1;
      }
      if (childLike) return 0;
    } else if (source == SMO_SRC_DOUBLE) {
      return 0;  // the release before it opened the entry already
    }
    CloseAbove(m);
    ok = OpenSubMenuItem(m, cur, nullptr);
  } else {
    // With a selection, a release opens nothing, and a double click opens it only over a selected
    // entry. Twenty or more entries ask first, and a refusal opens nothing.
    if (source == SMO_SRC_RELEASE) return 0;
    if (source == SMO_SRC_DOUBLE && !IsSmItemSelected(m, m->Hover)) return 0;
    if (m->SelectionCount >= kSmManyFiles && g_SmOpenPlatform.ConfirmManyFiles &&
        !g_SmOpenPlatform.ConfirmManyFiles(m->Window, m->SelectionCount))
      return 0;
    CloseAbove(m);
    // A copy: a launch may change the level's selection under the loop.
    int n = m->SelectionCount;
    int* picked = (int*)HeapAlloc(GetProcessHeap(), 0, sizeof(int) * n);
    if (!picked) return 0;
    CopyMemory(picked, m->Selection, sizeof(int) * n);
    // SMS_IN_BUTTON stays set across the loop and is cleared afterwards only if it was clear
    // before and the level still exists. The loop stops as soon as the window has left the tree,
    // since m may then be gone. ok is the result of the last entry only.
    LONG held = m->State & SMS_IN_BUTTON;
    InterlockedOr(&m->State, SMS_IN_BUTTON);
    HWND w = m->Window;
    for (int i = 0; i < n && FindLevelOfWindow(w) >= 0; ++i) ok = OpenSubMenuItem(m, picked[i], nullptr);
    if (FindLevelOfWindow(w) >= 0 && !held) InterlockedAnd(&m->State, ~SMS_IN_BUTTON);
    HeapFree(GetProcessHeap(), 0, picked);
  }
  if (ok) AfterOpened();
  return ok;
}

// --- cascades ----------------------------------------------------------------------------------

static LPITEMIDLIST ButtonFolderList(const ButtonInfo* b) {
  LPITEMIDLIST folder = nullptr;
  // For a special folder, the low byte of Type is passed as the folder id.
  if (b->Type & kTypeSpecialFolder) {
    SHGetSpecialFolderLocation(nullptr, (int)(b->Type & 0xFF), &folder);
    return folder;
  }
  if (!b->File || !b->File[0]) return nullptr;
  wchar_t* full = ExpandFullPath(b->File);
  // A path that expands to nothing, or fails to parse, yields null and so opens no level.
  if (full && full[0]) ParsePathToPidl(full, &folder);
  if (full) HeapFree(GetProcessHeap(), 0, full);
  return folder;
}

static int LastMenuKind(const ButtonInfo* b, LPITEMIDLIST* folder) {
  const auto& s = g_App.Settings.SubMenu;
  // Bit 0x10000 asks for the last sub-menu and bit 0x20000 for the last folder. Without either
  // bit, LastMenuType 1 or 2 decides. folder is written only in the folder branch.
  if (b->Type & 0x10000) return s.LastSubMenu ? (int)s.LastSubMenu : SMK_NONE;
  if (!(b->Type & 0x20000) && s.LastMenuType == 1) return s.LastSubMenu ? (int)s.LastSubMenu : SMK_NONE;
  if ((b->Type & 0x20000) || s.LastMenuType == 2) {
    *folder = s.LastFolder ? ClonePidl(s.LastFolder) : nullptr;
    return *folder ? SMK_FOLDER : SMK_NONE;
  }
  return SMK_NONE;
}

int OpenCascadeMenu(OpenMenu* m, int index, int byKeyboard) {
  // The result is 0 only when another child is open above this level for a different entry, which
  // tells the caller to retry. Every other outcome, opened or not, returns 1.
  if (!m || index < 0 || index >= m->ItemCount) return 1;
  SmItem* it = m->Items[index];
  if ((!it->Button && !it->Pidl) || (m->State & SMS_OPENING_CHILD)) return 1;
  if (m->Level + 1 < g_SmTree.Count) return m->OpenChild == index ? 1 : 0;
  // SMS_OPENING_CHILD blocks a second open while this one runs. The pending close timer is stopped
  // so that it cannot shut the new child.
  InterlockedOr(&m->State, SMS_OPENING_CHILD);
  KillTimer(m->Window, SM_TIMER_CLOSECHILD);
  int kind = SMK_FOLDER;
  LPITEMIDLIST folder = nullptr, second = nullptr;
  if (it->Button) {
    const ButtonInfo* b = it->Button;
    UINT t = b->Type & 0xFFFF;
    if (t == 6) folder = b->ShellItem ? ClonePidl(b->ShellItem) : nullptr;
    else if (t == SMT_CHILDMENU) kind = b->SubMenuIdx >= 0 ? b->SubMenuIdx + 1 : SMK_NONE;
    else if (t == SMT_CLIPBOARD) kind = ClipboardFolderPidl(&folder, b->Type, 0) ? SMK_FOLDER : SMK_NONE;
    else if (t == SMT_HISTORY) kind = SMK_HISTORY;
    else if (t == SMT_LAST) kind = LastMenuKind(b, &folder);
    else folder = ButtonFolderList(b);
    // A mapped second folder is looked up only for folder kinds.
    if (kind == SMK_FOLDER && folder) second = MapStartMenuPath(folder);
  } else {
    int fromSecond = (it->Attributes & SMA_SECOND) != 0;
    folder = CombinePidl(fromSecond ? m->SecondFolder : m->Folder, it->Pidl);
    // An entry from the main folder also gets its twin in the second folder, when there is one.
    if (!fromSecond && m->SecondFolder) second = CombinePidl(m->SecondFolder, it->Pidl);
  }
  // With no folder there is nothing to show. The flag is cleared and 1 is returned, so the cascade
  // timer does not retry.
  if (kind == SMK_FOLDER && !folder) {
    FreePidl(second);
    InterlockedAnd(&m->State, ~SMS_OPENING_CHILD);
    return 1;
  }
  RECT anchor = it->Rect;
  // The item rectangle, as two points, is converted to screen coordinates for the child's anchor.
  MapWindowPoints(m->Window, nullptr, (POINT*)&anchor, 2);
  HWND w = m->Window;
  // OpenChild names the entry while its child is being created, and is reset to -1 if creation
  // fails.
  m->OpenChild = index;
  int ok = CreateSubMenuWindow(kind, folder, second, GetWindow(w, GW_OWNER), anchor,
                               byKeyboard ? (const wchar_t*)-1 : nullptr);
  FreePidl(folder);
  // The parent may have gone while the child was made (a refused level).
  if (FindLevelOfWindow(w) < 0) return 1;
  InterlockedAnd(&m->State, ~SMS_OPENING_CHILD);
  if (!ok) {
    m->OpenChild = -1;
    return 1;
  }
  // The mark of the previous child is freed before the new one records this index and name.
  FreeSmItemMark(m->Kind, g_SmTree.Heap, &m->OpenChildName);
  m->OpenChildName = MakeSmItemMark(m->Kind, g_SmTree.Heap, index, it->Name);
  if (m->Hover != index) SetCurrentSmItem(m, index);
  return 1;
}

void OpenCurrentCascade(OpenMenu* m, int byKeyboard) {
  int cur = m->Hover;
  // The hovered entry must be on the visible page. Example: FirstVisible 10, Rows 8 and Columns 2
  // allow indices 10 to 25.
  if (cur < 0 || cur >= m->ItemCount || cur < m->FirstVisible || cur >= m->FirstVisible + m->Rows * m->Columns)
    return;
  if (cur == m->OpenChild && m->Level + 1 < g_SmTree.Count) return;
  if (!IsSmContainer(m->Items[cur]) && !(m->Items[cur]->Button && IsChildMenuLike(m->Items[cur]->Button))) return;
  // Another child is closed first. When that close fails, nothing opens.
  if (m->Level + 1 < g_SmTree.Count && !CloseSubMenus(m->Level + 1, 0)) return;
  OpenCascadeMenu(m, cur, byKeyboard);
}

void CALLBACK SubMenuCascadeTimerProc(HWND w, UINT, UINT_PTR id, DWORD) {
  // The timer fires once. The level is looked up again because its window may have left the tree.
  KillTimer(w, id);
  int level = FindLevelOfWindow(w);
  if (level < 0) return;
  OpenMenu* m = g_SmTree.Stack[level];
  int cur = m->Hover;
  if (cur < m->FirstVisible || cur >= m->FirstVisible + m->Rows * m->Columns || cur >= m->ItemCount) return;
  // Another child is still open: ask again once it is gone.
  if (!OpenCascadeMenu(m, cur, 0)) SetTimer(w, SM_TIMER_CASCADE, 10, SubMenuCascadeTimerProc);
}

void CALLBACK SubMenuCloseChildTimerProc(HWND w, UINT, UINT_PTR id, DWORD) {
  KillTimer(w, id);
  int level = FindLevelOfWindow(w);
  if (level < 0) return;
  // A refused close is retried every 10 ms until it succeeds or the level is gone.
  if (!CloseSubMenus(level + 1, 0)) SetTimer(w, SM_TIMER_CLOSECHILD, 10, SubMenuCloseChildTimerProc);
}

int OpenSubMenuFolder(OpenMenu* m) {
  int ok = OpenSubMenuItem(m, -1, nullptr);
  if (ok && EndIfIdleAfterHide()) return ok;
  // The shell's window comes up before the menus go.
  Sleep(200);
  if (g_App.MainWnd) PostCloseSubMenus(0);
  return ok;
}

// --- the parent folder as a menu ---------------------------------------------------------------

// Kept from the request until the last level of the tree is gone; the
// launcher's window then opens it (WMA_DEFERREDDROP) in the same tree.
static struct {
  // Parent and Second are owned here until they are used or dropped. Select holds the display name
  // of the folder left, and Anchor the root's anchor.
  LPITEMIDLIST Parent, Second;
  wchar_t Select[MAX_PATH];
  RECT Anchor;
} g_ParentRequest;

void DropParentFolderRequest() {
  FreePidl(g_ParentRequest.Parent);
  FreePidl(g_ParentRequest.Second);
  g_ParentRequest.Parent = g_ParentRequest.Second = nullptr;
  InterlockedAnd(&g_SmTree.State, ~SMTS_REOPEN_PARENT);
}

int OpenPendingParentFolder(HWND owner) {
  auto& r = g_ParentRequest;
  LPITEMIDLIST parent = r.Parent, second = r.Second;
  // The lists are taken out first, so the request is used up even when nothing opens.
  r.Parent = r.Second = nullptr;
  // Only into the tree kept for it: any other tree opened meanwhile ended it.
  if (!parent || !g_SmTree.Open || g_SmTree.Count) {
    FreePidl(parent);
    FreePidl(second);
    return 0;
  }
  // Anchor and Select are still read from the request after its lists were taken.
  int ok = CreateSubMenuWindow(SMK_FOLDER, parent, second, owner, r.Anchor, r.Select[0] ? r.Select : nullptr);
  FreePidl(parent);
  return ok;
}

int OpenParentFolderMenu(int level) {
  if (level < 0 || level >= g_SmTree.Count || (g_SmTree.State & SMTS_REOPEN_PARENT)) return 0;
  OpenMenu* root = g_SmTree.Stack[0];
  // A folder root supplies the folder. Otherwise the given level does, and it must be a folder
  // menu.
  OpenMenu* m = root->Kind == SMK_FOLDER ? root : g_SmTree.Stack[level];
  if (m->Kind != SMK_FOLDER || !m->Folder) return 0;
  LPITEMIDLIST parent = nullptr;
  if (!SplitPidl(m->Folder, &parent) || !parent) {
    FreePidl(parent);
    return 0;  // the desktop has no parent
  }
  // Any earlier request is freed before this one is stored. The reopen flag then refuses further
  // requests until the stored one is used or dropped.
  DropParentFolderRequest();
  auto& r = g_ParentRequest;
  r.Parent = parent;
  r.Second = MapStartMenuPath(parent);
  r.Select[0] = 0;
  SHFILEINFOW fi = {};
  // Example: for a level on C:\Work\Docs the parent is C:\Work, and Select holds the display name
  // of Docs so that the cursor can land on it.
  if (SHGetFileInfoW((LPCWSTR)m->Folder, 0, &fi, sizeof fi, SHGFI_PIDL | SHGFI_DISPLAYNAME))
    lstrcpynW(r.Select, fi.szDisplayName, MAX_PATH);
  r.Anchor = root->Anchor;
  InterlockedOr(&g_SmTree.State, SMTS_REOPEN_PARENT);
  PostCloseSubMenus(0);
  return 1;
}
