// Renaming an entry in a box laid over it (a file or folder on disk, or a
// button's name) and making a new folder whose rename box opens at once.
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include "core/shellhelp.h"
#include "core/winhelpers.h"
#include "dialogs/dialoghelpers.h"
#include "core/hookbind.h"
#include "render/draw.h"
#include "render/skin.h"
#include "resources/resource.h"
#include "state.h"
#include "store/items.h"
#include "store/outlets.h"
#include "store/settings.h"
#include "submenu/mouse.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"

static const int kRenameChars = 260;
static const int kRenamePathChars = 1024;

static HWND g_RenameBox;
static HWND g_RenameMenu;  // the level window the box belongs to
static int g_RenameCommitted;
static HWND g_RenameTarget;  // the level window a committed name was posted to
static wchar_t g_RenameText[kRenameChars + 1];

HWND SmRenameBox() { return g_RenameBox; }
int IsSmRenameOpen() { return g_RenameBox && IsWindow(g_RenameBox); }
int SmRenameCommitted() { return g_RenameCommitted; }

// From Enter in the box until the level took the name, the menus may lose
// the foreground (the shell's own message, our refusal) without closing.
static void SetCommitted(HWND target) {
  g_RenameCommitted = target != nullptr;
  g_RenameTarget = target;
  g_App.Wnd.FocusCheckSuspended = target != nullptr;
}

void ForgetSmRename(HWND menu) {
  // The name was on its way to a level that is gone.
  if (g_RenameCommitted && g_RenameTarget == menu) SetCommitted(nullptr);
}

// --- names ------------------------------------------------------------------------

int CheckSmNewName(const wchar_t* name) {
  if (!name || !name[0]) return SMN_EMPTY;
  // "." and ".." name the folder itself and its parent; the system drops
  // trailing dots and blanks, so a name of nothing else is one of those.
  const wchar_t* p = name;
  while (*p == L'.' || *p == L' ') ++p;
  if (!*p) return SMN_DOTS;
  for (p = name; *p; ++p)
    if (*p < 32 || wcschr(L"\\/:*?\"<>|", *p)) return SMN_BAD_CHAR;
  return SMN_OK;
}

int PickSmNewFolderName(const wchar_t* folder, const wchar_t* base, int (*exists)(const wchar_t* path),
                        wchar_t* out, int outChars) {
  if (!folder || !base || !exists || !out || outChars <= 0) return 0;
  out[0] = 0;
  int len = lstrlenW(folder);
  int slash = len && folder[len - 1] != L'\\';
  wchar_t name[kRenameChars + 16];
  for (int n = 1; n <= 9999; ++n) {
    if (n == 1) lstrcpynW(name, base, kRenameChars);
    else wsprintfW(name, L"%.260s (%d)", base, n);
    if (len + slash + lstrlenW(name) >= outChars) return 0;
    wsprintfW(out, slash ? L"%s\\%s" : L"%s%s", folder, name);
    if (!exists(out)) return 1;
  }
  out[0] = 0;
  return 0;
}

// --- helpers ----------------------------------------------------------------------

static int IsChildKind(int kind) { return kind >= 1 && kind <= 10000; }

static OpenMenu* LevelOfWindow(HWND w) {
  int i = FindLevelOfWindow(w);
  return i >= 0 ? g_SmTree.Stack[i] : nullptr;
}

// The full path of a folder entry (MAX_PATH characters), 0 without one.
static int EntryPath(const OpenMenu* m, const SmItem* it, wchar_t* path) {
  path[0] = 0;
  if (it->Button || !it->Pidl || (it->Attributes & SMA_PLACEHOLDER)) return 0;
  LPITEMIDLIST full = CombinePidl((it->Attributes & SMA_SECOND) ? m->SecondFolder : m->Folder, it->Pidl);
  int ok = full && SHGetPathFromIDListW(full, path) && path[0];
  FreePidl(full);
  return ok;
}

// Builds the level again; the entry named by CursorName (or SelectAfter)
// becomes current.
static void RebuildLevel(OpenMenu* m) {
  if (!IsChildKind(m->Kind) && m->Level + 1 < g_SmTree.Count) CloseSubMenus(m->Level + 1, 0);
  RebuildSubMenuLevel(m->Level);
}

static void SetCursorName(OpenMenu* m, const wchar_t* name) {
  SmFree(g_SmTree.Heap, m->CursorName);
  m->CursorName = SmCopyText(g_SmTree.Heap, name);
}

// --- the box ----------------------------------------------------------------------

static LRESULT CALLBACK SmRenameEditProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR) {
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        GetWindowTextW(box, g_RenameText, kRenameChars);
        if (!g_RenameText[0]) return 0;  // an empty name: the box stays
        SetCommitted(g_RenameMenu);
        PostMessageW(g_RenameMenu, WMA_SMRENAMED, (WPARAM)g_RenameText, 0);
        PostMessageW(box, WM_CLOSE, 0, 0);
        return 0;
      }
      if (wParam == VK_ESCAPE) {
        PostMessageW(box, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS;
    case WM_NCDESTROY:
      if (g_RenameBox == box) {
        g_RenameBox = nullptr;
        g_RenameMenu = nullptr;
      }
      RemoveWindowSubclass(box, SmRenameEditProc, id);
      break;
  }
  return DefSubclassProc(box, message, wParam, lParam);
}

int BeginSmRename(OpenMenu* m) {
  if (g_RenameBox || m->SelectionCount || m->Kind == SMK_HISTORY || m->Kind == SMK_NONE || !m->Items) return 0;
  if (m->Hover < 0 || m->Hover >= m->ItemCount) return 0;
  SmItem* it = m->Items[m->Hover];
  if (it->Attributes & SMA_PLACEHOLDER) return 0;
  wchar_t path[MAX_PATH];
  const wchar_t* text;
  if (it->Button) {
    text = it->Button->Name ? it->Button->Name : L"";
  } else {
    if (!EntryPath(m, it, path) || !PathFileExistsW(path) || PathIsRootW(path)) return 0;
    text = PathFindFileNameW(path);
  }
  if (m->Level + 1 < g_SmTree.Count && !CloseSubMenus(m->Level + 1, 0)) return 0;
  // A cascade due from the hover would cover the box.
  KillTimer(m->Window, SM_TIMER_CASCADE);
  RECT r = it->Rect;
  int icon = m->IconSize ? m->IconSize : 16;
  r.left += ScaleForDpi(g_App.Skin.ItemInterval + icon, m->Dpi);
  MapWindowPoints(m->Window, nullptr, (POINT*)&r, 2);
  if (!EnsureCommonControls()) return 0;
  HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_POPUP | ES_AUTOHSCROLL, r.left, r.top,
                             r.right - r.left + 1, r.bottom - r.top + 1, m->Window, nullptr,
                             g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr), nullptr);
  if (!box) return 0;
  g_RenameBox = box;
  g_RenameMenu = m->Window;
  if (m->Font && m->Font->Font.Font) SendMessageW(box, WM_SETFONT, (WPARAM)m->Font->Font.Font, FALSE);
  SendMessageW(box, EM_LIMITTEXT, kRenameChars - 1, 0);
  SetWindowTextW(box, text);
  SendMessageW(box, EM_SETSEL, 0, -1);
  SetWindowSubclass(box, SmRenameEditProc, 1, 0);
  // Shown only once it holds the name: never an empty box for a moment.
  ShowWindow(box, SW_SHOW);
  SetForegroundWindow(box);
  SetFocus(box);
  return 1;
}

void FinishSmRename(OpenMenu* m, WPARAM text) {
  // Only the box's own buffer: a pointer posted by anyone else is ignored.
  if (!g_RenameCommitted || text != (WPARAM)g_RenameText) return;
  wchar_t name[kRenameChars + 1];
  lstrcpynW(name, g_RenameText, kRenameChars + 1);
  RenameSmItem(m, m->Hover, name);
  SetCommitted(nullptr);
}

int RenameSmItem(OpenMenu* m, int index, const wchar_t* name) {
  if (!m->Items || index < 0 || index >= m->ItemCount || !name || !name[0]) return 1;
  SmItem* it = m->Items[index];
  HWND w = m->Window;
  if (it->Button) {
    wchar_t* copy = StoreDupString(name);
    if (!copy) return 0;
    ButtonInfo* b = it->Button;
    StopStoreReaders();  // readers elsewhere may hold the old name
    {
      StoreChangeScope change;
      if (b->Name) StoreFree(b->Name);
      b->Name = copy;
    }
    MarkSettingsChanged();
    if ((g_App.Settings.Status & STATUS_SEARCH) && g_StoreOutlets.PostResearch) g_StoreOutlets.PostResearch();
    m->SelectAfter = index + 1;
  } else {
    wchar_t path[MAX_PATH];
    if (!EntryPath(m, it, path) || PathIsRootW(path)) return 1;
    const wchar_t* leaf = PathFindFileNameW(path);
    if (!lstrcmpiW(leaf, name)) return 1;
    // The shell would take a path here and move the entry elsewhere.
    if (CheckSmNewName(name) != SMN_OK) {
      LONG held = InterlockedOr(&m->State, SMS_IN_BUTTON) & SMS_IN_BUTTON;
      // Owned by the level, as the shell's own refusal would be: closing
      // the box gives the foreground back to the menus, not to the launcher,
      // whose taking it would close them.
      ShowMessageFOver(w, IDS_BAD_NEW_NAME, MB_ICONEXCLAMATION | MB_OK, name);
      if ((m = LevelOfWindow(w)) && !held) InterlockedAnd(&m->State, ~SMS_IN_BUTTON);
      return 0;
    }
    int folderChars = (int)(leaf - path);
    int nameChars = lstrlenW(name);
    if (folderChars + nameChars + 2 > kRenamePathChars) return 0;
    wchar_t from[kRenamePathChars] = {};
    wchar_t to[kRenamePathChars] = {};
    lstrcpynW(from, path, kRenamePathChars - 1);
    memcpy(to, path, folderChars * sizeof(wchar_t));
    memcpy(to + folderChars, name, nameChars * sizeof(wchar_t));
    LONG held = InterlockedOr(&m->State, SMS_IN_BUTTON) & SMS_IN_BUTTON;
    int r = g_SubMenuShellPlatform.RenamePath(w, from, to);
    if (!(m = LevelOfWindow(w))) return r == 0;
    if (!held) InterlockedAnd(&m->State, ~SMS_IN_BUTTON);
    if (r) return 0;
    SetCursorName(m, name);
  }
  // The foreground stays where it is: handing it to the launcher (or
  // switching it at all) lets the focus check close the tree.
  RebuildLevel(m);
  return 1;
}

// --- new folder -------------------------------------------------------------------

static int PathTaken(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

int CreateSmNewFolder(OpenMenu* m) {
  if (IsChildKind(m->Kind)) {
    AddButtonWithDialog((m->Kind - 1) | LIST_SUBMENU, 0, 0);
    return 1;
  }
  if (m->Kind != SMK_FOLDER || !m->Folder) return 0;
  wchar_t folder[MAX_PATH];
  if (!SHGetPathFromIDListW(m->Folder, folder) || !folder[0]) return 0;
  wchar_t base[kRenameChars];
  LoadSubMenuString(IDS_NEW_FOLDER, base, kRenameChars);
  if (!base[0]) lstrcpyW(base, L"New Folder");
  wchar_t made[MAX_PATH];
  if (!PickSmNewFolderName(folder, base, PathTaken, made, MAX_PATH)) return 0;
  if (!CreateDirectoryW(made, nullptr)) return 0;
  SetCursorName(m, PathFindFileNameW(made));
  InterlockedOr(&m->State, SMS_RENAME_AFTER);
  RebuildLevel(m);
  return 1;
}
