// Another program that hands the launcher a CF_HDROP block of its making,
// whole or damaged:
//   hdropmaker clip KIND PATH   puts the block on the clipboard and ends
//   hdropmaker drop KIND PATH   drags it (OLE) from where the pointer is and
//                               lets go there after a few steps
// KIND: whole (PATH and the list's end), far (the list starts far outside
// the block), open (PATH fills the block to its end, no terminator),
// narrowopen (the same in 8-bit characters). Exit code 0 = done.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <string>
#include <vector>

static std::vector<BYTE> MakeBlock(const std::wstring& kind, const std::wstring& path) {
  std::vector<BYTE> list;
  bool wide = kind != L"narrowopen";
  if (wide) {
    list.assign((const BYTE*)path.c_str(), (const BYTE*)(path.c_str() + path.size()));
  } else {
    std::string narrow(path.begin(), path.end());
    list.assign(narrow.begin(), narrow.end());
  }
  if (kind == L"whole" || kind == L"far") list.insert(list.end(), wide ? 4 : 2, 0);
  std::vector<BYTE> block(sizeof(DROPFILES) + list.size());
  DROPFILES* header = (DROPFILES*)block.data();
  header->pFiles = kind == L"far" ? 0x7FFFFFF0u : (DWORD)sizeof(DROPFILES);
  header->fWide = wide;
  memcpy(block.data() + sizeof(DROPFILES), list.data(), list.size());
  return block;
}

static HGLOBAL ToGlobal(const std::vector<BYTE>& block) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, block.size());
  if (!g) return nullptr;
  memcpy(GlobalLock(g), block.data(), block.size());
  GlobalUnlock(g);
  return g;
}

static int PutOnClipboard(const std::vector<BYTE>& block) {
  for (int tries = 0; tries < 100; ++tries) {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      HGLOBAL g = ToGlobal(block);
      int ok = g && SetClipboardData(CF_HDROP, g) != nullptr;
      CloseClipboard();
      return ok ? 0 : 3;
    }
    Sleep(20);
  }
  return 2;
}

// A data object with the one block, as CF_HDROP in global memory.
class BlockData : public IDataObject {
 public:
  explicit BlockData(const std::vector<BYTE>& block) : block_(block) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&refs_); }
  STDMETHODIMP GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = ToGlobal(block_);
    m->pUnkForRelease = nullptr;
    return m->hGlobal ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC* f) override {
    return f && f->cfFormat == CF_HDROP && (f->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC f = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &f, out);
  }
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  std::vector<BYTE> block_;
  LONG refs_ = 1;
};

// Lets go once the drag has been over the target a few times.
class QuickSource : public IDropSource {
 public:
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
  STDMETHODIMP QueryContinueDrag(BOOL, DWORD) override { return ++asked_ < 6 ? S_OK : DRAGDROP_S_DROP; }
  STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  int asked_ = 0;
};

static int DragFromPointer(const std::vector<BYTE>& block) {
  if (FAILED(OleInitialize(nullptr))) return 4;
  BlockData data(block);
  QuickSource source;
  DWORD effect = 0;
  HRESULT hr = DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
  OleUninitialize();
  return hr == DRAGDROP_S_DROP || hr == DRAGDROP_S_CANCEL ? 0 : 5;
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 1;
  std::wstring mode = argv[1], kind = argv[2];
  if (kind != L"whole" && kind != L"far" && kind != L"open" && kind != L"narrowopen") return 1;
  std::vector<BYTE> block = MakeBlock(kind, argv[3]);
  if (mode == L"clip") return PutOnClipboard(block);
  if (mode == L"drop") return DragFromPointer(block);
  return 1;
}
