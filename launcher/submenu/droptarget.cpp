// OLE for the sub-menu levels: the drop target of each level window (files
// copied or moved into a folder entry or the menu's folder, a program entry
// run with them, new buttons in a child menu) and the drop source of
// entries dragged out to other programs.
#include <windows.h>
#include <shlwapi.h>

#include <new>

#include "core/dragdrop.h"
#include "core/dropblock.h"
#include "core/hookbind.h"
#include "core/fileops.h"
#include "core/mainwnd.h"
#include "core/shellhelp.h"
#include "core/shortcut.h"
#include "state.h"
#include "store/items.h"
#include "store/lists.h"
#include "store/paths.h"
#include "submenu/commands.h"
#include "submenu/drag.h"
#include "submenu/mouse.h"
#include "submenu/open.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"

volatile LONG g_SmDragDropLive[2];

// Option1: levels open while something is dragged over their entry.
static const UINT kOpt1OpenOnDrag = 0x1000000;
// The level window an outside drag is over, if any.
static HWND g_DropOver;

int IsSmDropOver(HWND window) { return window && g_DropOver == window; }

// Characters of a path without its trailing separators; a drive's root
// keeps its own.
static int TrimmedLength(const wchar_t* path, int n) {
  while (n > 0 && path[n - 1] == L'\\' && !(n == 3 && path[1] == L':')) --n;
  return n;
}

int FirstLiesIn(const wchar_t* first, const wchar_t* folder) {
  if (!first || !folder) return 0;
  // Compared in place: a dropped name may be longer than any fixed buffer.
  int parent = TrimmedLength(first, (int)(PathFindFileNameW(first) - first));
  int length = TrimmedLength(folder, lstrlenW(folder));
  return parent && parent == length && CompareStringOrdinal(first, parent, folder, length, TRUE) == CSTR_EQUAL;
}

namespace {

OpenMenu* LevelOf(HWND w) {
  int i = w ? FindLevelOfWindow(w) : -1;
  return i >= 0 ? g_SmTree.Stack[i] : nullptr;
}

int IsChildLevel(const OpenMenu* m) { return m->Kind >= 1 && m->Kind <= 10000; }

// The entry under a screen point; an entry reaches one pixel further down
// so that no gap lies between two of them.
int ItemAt(const OpenMenu* m, POINTL pt) {
  if (!m->Items) return -1;
  POINT p = {pt.x, pt.y};
  ScreenToClient(m->Window, &p);
  int last = m->FirstVisible + m->Rows * m->Columns;
  for (int i = m->FirstVisible; i < m->ItemCount && i < last; ++i) {
    const RECT& r = m->Items[i]->Rect;
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom + 1) return i;
  }
  return -1;
}

// The full path of a folder entry, a shortcut followed to its target.
int EntryPath(const OpenMenu* m, int i, wchar_t* out) {
  out[0] = 0;
  if (i < 0 || i >= m->ItemCount || !m->Items[i]->Pidl) return 0;
  const SmItem* it = m->Items[i];
  LPCITEMIDLIST folder = (it->Attributes & SMA_SECOND) && m->SecondFolder ? m->SecondFolder : m->Folder;
  LPITEMIDLIST full = CombinePidl(folder, it->Pidl);
  int ok = full && SHGetPathFromIDListW(full, out);
  FreePidl(full);
  if (!ok) return 0;
  if ((it->Attributes & SFGAO_LINK) || !lstrcmpiW(PathFindExtensionW(out), L".lnk")) {
    ShortcutInfo info;
    if (ReadShortcut(out, &info)) {
      if (info.Target && *info.Target && lstrlenW(info.Target) < MAX_PATH) lstrcpyW(out, info.Target);
      FreeShortcutInfo(&info);
    }
  }
  return 1;
}

int MenuFolderPath(const OpenMenu* m, wchar_t* out) {
  out[0] = 0;
  return m->Folder && SHGetPathFromIDListW(m->Folder, out) && out[0];
}

DWORD FolderEffect(const wchar_t* first, const wchar_t* folder, DWORD keys) {
  int sameRoot = first && PathIsSameRootW(first, folder);
  if (sameRoot) return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
  return (keys & MK_SHIFT) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
}

int IsProgramPath(const wchar_t* path) { return IsExecutableExtension(PathFindExtensionW(path)); }

// The button that owns a child menu.
ButtonInfo* OwnerOf(int kind) {
  ItemStore& s = g_App.Store;
  int n = kind - 1;
  if (n < 0 || n >= s.SubMenuCount || !s.SubMenus) return nullptr;
  return GetItem(s.SubMenus[n].Page, s.SubMenus[n].Button);
}

class CSmDropTarget : public CDropTarget {
 public:
  explicit CSmDropTarget(HWND w) : CDropTarget(w) { InterlockedIncrement(&g_SmDragDropLive[1]); }
  STDMETHODIMP DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
  STDMETHODIMP DragLeave() override;
  STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

 private:
  ~CSmDropTarget() override { InterlockedDecrement(&g_SmDragDropLive[1]); }
  DWORD EffectAt(OpenMenu* m, int i, DWORD keys);
  int DropOnFolderLevel(OpenMenu* m, int i, IDataObject* data, DWORD keys);
};

DWORD CSmDropTarget::EffectAt(OpenMenu* m, int i, DWORD keys) {
  if (IsChildLevel(m)) {
    DWORD e = DROPEFFECT_NONE;
    if (i >= 0 && m->Items[i]->Button && !IsSmDraggedEntry(m, i)) e = DropEffectForItem(m->Items[i]->Button, formats_, firstPath_, keys);
    return e != DROPEFFECT_NONE ? e : DROPEFFECT_LINK;
  }
  if (m->Kind != SMK_FOLDER || !(formats_ & DF_FILES)) return DROPEFFECT_NONE;
  wchar_t path[MAX_PATH];
  if (i >= 0 && EntryPath(m, i, path) && !(firstPath_ && !lstrcmpiW(firstPath_, path))) {
    if (PathIsDirectoryW(path)) return FolderEffect(firstPath_, path, keys);
    if (IsProgramPath(path)) return DROPEFFECT_MOVE;
  }
  if (!MenuFolderPath(m, path) || FirstLiesIn(firstPath_, path)) return DROPEFFECT_NONE;
  return FolderEffect(firstPath_, path, keys);
}

STDMETHODIMP CSmDropTarget::DragOver(DWORD keys, POINTL pt, DWORD* effect) {
  if (effect) *effect = DROPEFFECT_NONE;
  OpenMenu* m = LevelOf(window_);
  if (!formats_ || !m || !m->Items) return E_INVALIDARG;
  int i = ItemAt(m, pt);
  DWORD wanted = EffectAt(m, i, keys);
  // The hover follows the drag; a folder level opens its sub-folders only
  // when the options ask for it.
  NoteSubMenuEventPoint(window_, MAKELPARAM((short)pt.x, (short)pt.y), 1);
  // Held over a scroll button, the drag scrolls the level.
  g_DropOver = window_;
  SubMenuScrollButtonAction(m, WM_MOUSEMOVE);
  if (FindLevelOfWindow(window_) >= 0) SubMenuMouseMove(m, 1);
  if (FindLevelOfWindow(window_) >= 0 && !IsChildLevel(m) && !(g_App.Settings.Option1 & kOpt1OpenOnDrag))
    KillTimer(window_, SM_TIMER_CASCADE);
  if (effect) *effect = wanted;
  return wanted == DROPEFFECT_NONE ? E_INVALIDARG : S_OK;
}

STDMETHODIMP CSmDropTarget::DragLeave() {
  if (g_DropOver == window_) g_DropOver = nullptr;
  ResetDrag();
  if (OpenMenu* m = LevelOf(window_)) SubMenuHoverItem(m, 0);
  return S_OK;
}

// Paths of an HDROP, each quoted when it holds blanks, joined by blanks.
wchar_t* QuotedPaths(HDROP drop) {
  wchar_t* text = nullptr;
  return HdropToList(drop, &text, L' ') ? text : nullptr;
}

int CSmDropTarget::DropOnFolderLevel(OpenMenu* m, int i, IDataObject* data, DWORD keys) {
  if (cancelled_ || !(formats_ & DF_FILES)) return 0;
  FORMATETC f = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  if (data->GetData(&f, &medium) != S_OK) return 0;
  HDROP drop = CheckDropBlock(medium.hGlobal) ? (HDROP)GlobalLock(medium.hGlobal) : nullptr;
  int done = 0;
  UINT dropFlags = (entryKeys_ & MK_RBUTTON) ? (UINT)DFO_MENU : 0u;
  wchar_t path[MAX_PATH];
  int entry = i >= 0 && EntryPath(m, i, path) && !(firstPath_ && !lstrcmpiW(firstPath_, path));
  if (!drop) {
  } else if (entry && PathIsDirectoryW(path)) {
    done = DropFileOperation(drop, path, FOF_ALLOWUNDO, dropFlags, 1, keys);
  } else if (entry && IsProgramPath(path)) {
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    if (g_SmOpenPlatform.ConfirmManyFiles && !g_SmOpenPlatform.ConfirmManyFiles(m->Window, (int)count)) {
      cancelled_ = 1;
    } else if (wchar_t* args = QuotedPaths(drop)) {
      done = OpenSubMenuItem(m, i, args);
      HeapFree(GetProcessHeap(), 0, args);
      if (done && g_App.MainWnd) PostCloseSubMenus(0);
    }
  } else if (MenuFolderPath(m, path) && !FirstLiesIn(firstPath_, path)) {
    done = DropFileOperation(drop, path, FOF_ALLOWUNDO, dropFlags, 1, keys);
  }
  if (drop) GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  return done;
}

STDMETHODIMP CSmDropTarget::Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
  // The source never deletes anything itself after a move here.
  if (effect) *effect = DROPEFFECT_NONE;
  if (g_DropOver == window_) g_DropOver = nullptr;
  KillTimer(window_, SM_TIMER_SCROLL);
  if (g_App.MainWnd)
    for (UINT t : {TIMER_PRESSHOLD, TIMER_DRAGHOVER_PAGE, TIMER_DRAGHOVER_MENU}) KillTimer(g_App.MainWnd, t);
  OpenMenu* m = LevelOf(window_);
  int done = 0;
  if (m && m->Items && data) {
    int i = ItemAt(m, pt);
    if (IsChildLevel(m)) {
      ButtonInfo* under = i >= 0 && !IsSmDraggedEntry(m, i) ? m->Items[i]->Button : nullptr;
      ButtonInfo* candidates[2] = {under, OwnerOf(m->Kind)};
      for (ButtonInfo* b : candidates) {
        if (!b) continue;
        lastRun_ = 0;
        done = ((formats_ & DF_FILES) && DropFiles(data, b, -1, keys)) ||
               ((formats_ & DF_TEXT) && DropText(data, b, -1)) ||
               ((formats_ & DF_SHELLITEMS) && DropShellItems(data, b, -1));
        if (!done) continue;
        if (lastRun_ && g_App.MainWnd) PostCloseSubMenus(0);
        break;
      }
    } else if (m->Kind == SMK_FOLDER) {
      done = DropOnFolderLevel(m, i, data, keys);
    }
  }
  ResetDrag();
  return done ? S_OK : E_INVALIDARG;
}

class CSmDropSource : public CItemDropSource {
 public:
  CSmDropSource() { InterlockedIncrement(&g_SmDragDropLive[0]); }
  int GetDragItemInfo(int kind, int index, void* out) override { return DescribeSmDragItems(kind, index, out); }
  void NotifyDragState(int state) override {
    if (state == DDS_START) ShowSmDragWindow(1);
    else if (state == DDS_FEEDBACK) ShowSmDragWindow(2);
    else if (state == DDS_LEFT) ShowSmDragWindow(4);
    else if (state == DDS_ENTERED) ShowSmDragWindow(5);
    else if (state == DDS_END) ShowSmDragWindow(6);
  }

 private:
  ~CSmDropSource() override { InterlockedDecrement(&g_SmDragDropLive[0]); }
};

}  // namespace

IDropSource* NewSmDropSource() { return new (std::nothrow) CSmDropSource(); }
IDropTarget* NewSmDropTarget(HWND w) { return new (std::nothrow) CSmDropTarget(w); }

int RegisterSmDropTarget(HWND w) {
  IDropTarget* t = NewSmDropTarget(w);
  if (!t) return 0;
  HRESULT hr = RegisterDragDrop(w, t);
  // OLE holds its own reference while registered.
  t->Release();
  return SUCCEEDED(hr);
}

void RevokeSmDropTarget(HWND w) { RevokeDragDrop(w); }

int RunSmOleDrag() {
  IDropSource* source = NewSmDropSource();
  if (!source) return 0;
  int ran = StartItemDrag(static_cast<CItemDropSource*>(source));
  source->Release();
  return ran;
}
