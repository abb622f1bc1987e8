// OLE drops and mouse drags of a test program on the launcher's windows:
// a drop source that lets go after a few steps, the shell's data object of
// real files, a folder on the Linux side of the prefix, and a left-button
// drag with the real pointer.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "e2e/screen_capture.h"
#include "support/test_support.h"

namespace e2e {

// Drops as soon as the drag has been over the target a few times.
class QuickDropSource : public IDropSource {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }
  STDMETHODIMP QueryContinueDrag(BOOL, DWORD) override { return ++asked_ < 6 ? S_OK : DRAGDROP_S_DROP; }
  STDMETHODIMP GiveFeedback(DWORD effect) override {
    lastEffect_ = effect;
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
  DWORD lastEffect_ = 0;

 private:
  ULONG refs_ = 1;
  int asked_ = 0;
};

// The shell's data object for files of one folder.
inline IDataObject* ShellDataObject(const std::wstring& folder, const std::vector<std::wstring>& names) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop))) return nullptr;
  LPITEMIDLIST parentList = nullptr;
  IShellFolder* parent = nullptr;
  std::wstring f = folder;
  if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, &f[0], nullptr, &parentList, nullptr)))
    desktop->BindToObject(parentList, nullptr, IID_IShellFolder, (void**)&parent);
  desktop->Release();
  CoTaskMemFree(parentList);
  if (!parent) return nullptr;
  std::vector<LPITEMIDLIST> children;
  for (std::wstring n : names) {
    LPITEMIDLIST child = nullptr;
    if (SUCCEEDED(parent->ParseDisplayName(nullptr, nullptr, &n[0], nullptr, &child, nullptr)))
      children.push_back(child);
  }
  IDataObject* data = nullptr;
  if (children.size() == names.size())
    parent->GetUIObjectOf(nullptr, (UINT)children.size(), (LPCITEMIDLIST*)children.data(), IID_IDataObject,
                          nullptr, (void**)&data);
  for (LPITEMIDLIST c : children) CoTaskMemFree(c);
  parent->Release();
  return data;
}

struct DropResult {
  HRESULT Hr = E_FAIL;
  DWORD LastEffect = 0;
};

// An OLE drag of the files from this program, let go over the point.
inline DropResult DropFilesAt(POINT at, const std::wstring& folder, const std::vector<std::wstring>& names) {
  DropResult r;
  if (!MovePointer(at.x, at.y)) return r;
  IDataObject* data = ShellDataObject(folder, names);
  if (!data) return r;
  QuickDropSource source;
  DWORD effect = 0;
  r.Hr = DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
  r.LastEffect = source.lastEffect_;
  data->Release();
  return r;
}

// A data object of one text (CF_UNICODETEXT), as an editor drags a selection.
class TextDataObject : public IDataObject {
 public:
  explicit TextDataObject(const std::wstring& text) : text_(text) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }
  STDMETHODIMP GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
    size_t bytes = (text_.size() + 1) * sizeof(wchar_t);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!g) return E_OUTOFMEMORY;
    memcpy(GlobalLock(g), text_.c_str(), bytes);
    GlobalUnlock(g);
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = g;
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC* f) override {
    return f && f->cfFormat == CF_UNICODETEXT && (f->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC f = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &f, out);
  }
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  std::wstring text_;
  ULONG refs_ = 1;
};

// An OLE drag of a text from this program, let go over the point.
inline DropResult DropTextAt(POINT at, const std::wstring& text) {
  DropResult r;
  if (!MovePointer(at.x, at.y)) return r;
  TextDataObject data(text);
  QuickDropSource source;
  DWORD effect = 0;
  r.Hr = DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
  r.LastEffect = source.lastEffect_;
  return r;
}

// The clipboard holds only the block given (which it then owns).
inline bool PutOnClipboard(UINT format, HGLOBAL g) {
  if (!g) return false;
  if (!OpenClipboard(nullptr)) {
    GlobalFree(g);
    return false;
  }
  EmptyClipboard();
  bool ok = SetClipboardData(format, g) != nullptr;
  CloseClipboard();
  return ok;
}

// The clipboard holds text, as after a copy in an editor.
inline bool PutClipboardText(const std::wstring& text) {
  size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!g) return false;
  memcpy(GlobalLock(g), text.c_str(), bytes);
  GlobalUnlock(g);
  return PutOnClipboard(CF_UNICODETEXT, g);
}

// The clipboard holds a list of files, as after a copy in a file manager.
inline bool PutClipboardFiles(const std::vector<std::wstring>& paths) {
  std::wstring list;
  for (const std::wstring& p : paths) (list += p) += L'\0';
  list += L'\0';
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
  if (!g) return false;
  DROPFILES* d = (DROPFILES*)GlobalLock(g);
  d->pFiles = sizeof(DROPFILES);
  d->fWide = TRUE;
  memcpy(d + 1, list.data(), list.size() * sizeof(wchar_t));
  GlobalUnlock(g);
  return PutOnClipboard(CF_HDROP, g);
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline bool WaitExists(const std::wstring& path, DWORD ms = 8000) {
  DWORD start = GetTickCount();
  while (!Exists(path)) {
    if (GetTickCount() - start > ms) return false;
    Sleep(50);
  }
  return true;
}

// A folder on the Linux side of the prefix (Z: is /), removed at the end.
struct HostFolder {
  std::wstring Path;
  HostFolder() {
    static int made;
    wchar_t name[64];
    wsprintfW(name, L"Z:\\tmp\\vn-drop-%lu-%lu-%d", GetCurrentProcessId(), GetTickCount(), ++made);
    Path = name;
    CreateDirectoryW(Path.c_str(), nullptr);
  }
  ~HostFolder() { RemoveTree(Path); }
  std::wstring File(const wchar_t* n) const { return Path + L"\\" + n; }
};

// A left press, real pointer moves in steps, release: a hand on the mouse.
inline bool DragWithMouse(POINT from, POINT to, const std::wstring& shot) {
  if (!MovePointer(from.x, from.y) || !RunXdotool(L"mousedown 1")) return false;
  Sleep(200);
  for (int i = 1; i <= 4; ++i) {
    if (!MovePointer(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4)) return false;
    Sleep(150);
  }
  if (!shot.empty()) {
    RECT all = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    std::unique_ptr<Canvas> c = CaptureScreen(all);
    WriteBmpFile(BuildFile(shot.c_str()).c_str(), c->Bits, c->Width, -c->Height);
  }
  return RunXdotool(L"mouseup 1");
}

// The middle of the 7 x 3 grid is the middle of the window; cells are 58
// pixels apart (as the input tests measure them).
inline POINT CellCenter(HWND w, int row, int column) {
  RECT r = WindowRect(w);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  return POINT{cx + (column - 3) * 58, cy + (row - 1) * 58};
}

// An OLE drag of files from this program on a thread of its own, held
// until Drop is set: the test moves the real pointer meanwhile.
struct HeldDrag {
  std::wstring Folder;
  std::vector<std::wstring> Names;
  HANDLE Drop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HRESULT Hr = E_FAIL;
  ~HeldDrag() {
    CloseHandle(Drop);
    CloseHandle(Done);
  }
  class Source : public IDropSource {
   public:
    explicit Source(HANDLE drop) : drop_(drop) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
      if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
        *out = this;
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP QueryContinueDrag(BOOL, DWORD) override {
      return WaitForSingleObject(drop_, 0) == WAIT_OBJECT_0 ? DRAGDROP_S_DROP : S_OK;
    }
    STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

   private:
    HANDLE drop_;
  };
  static DWORD WINAPI Run(void* p) {
    HeldDrag* d = (HeldDrag*)p;
    OleInitialize(nullptr);
    if (IDataObject* data = ShellDataObject(d->Folder, d->Names)) {
      Source source(d->Drop);
      DWORD effect = 0;
      d->Hr = DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
      data->Release();
    }
    SetEvent(d->Done);
    OleUninitialize();
    return 0;
  }
};

}  // namespace e2e
