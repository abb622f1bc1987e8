/*
 * Implements OLE drag and drop for the launcher. One side carries a dragged button as text, a
 * CF_HDROP file list and a "Shell IDList Array" block, using a data object, a format enumerator
 * and drop sources that report the drag's progress to the feedback display. BuildDragData fills
 * the data object by asking the source through GetDragItemInfo, and StartItemDrag then runs
 * DoDragDrop. On the other side, the launcher window's drop target reads the offered formats and
 * the first path once in DragEnter. DragOver and Drop reuse them, and Drop tries files, then text,
 * then shell items until one succeeds. Neighbours are reached only through g_DropPlatform, whose
 * entries are checked for null before each call.
 */
#include "core/dragdrop.h"

#include <shellapi.h>
#include <shlwapi.h>

#include "core/dropblock.h"
#include "core/eventlists.h"
#include "core/fileops.h"
#include "core/launch.h"
#include "core/mainwnd.h"
#include "core/mouseinput.h"
#include "core/shellhelp.h"
#include "core/triggers.h"
#include "render/dragfeedback.h"
#include "render/hittest.h"
#include "render/paint.h"
#include "state.h"
#include "store/grid.h"
#include "store/items.h"
#include "store/paths.h"
#include "store/outlets.h"
#include "store/settings.h"

// Stays 0 until RegisterDragFormats runs. While it is 0, no shell list is stored or detected.
UINT g_ShellIdListFormat;
// Live-object counts per kind: each constructor increments its slot and each destructor decrements
// it, with interlocked operations.
volatile LONG g_DragDropLive[DDO_KINDS];
DropTargetPlatform g_DropPlatform;

// Registers only once; later calls keep the stored number.
void RegisterDragFormats() {
  if (!g_ShellIdListFormat) g_ShellIdListFormat = RegisterClipboardFormatW(L"Shell IDList Array");
}

// All formats here are content-aspect, whole-object (lindex -1), HGLOBAL media.
static FORMATETC MakeFormat(CLIPFORMAT cf) { return FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// --- data object --------------------------------------------------------------------

CDataObject::CDataObject(int capacity) : formats_(), media_(), count_(0) {
  // Clamped to 0..kMaxPairs, and SetData refuses pairs beyond it. BuildDragData asks for 3: text,
  // files and shell list.
  capacity_ = capacity < 0 ? 0 : capacity > kMaxPairs ? kMaxPairs : capacity;
  InterlockedIncrement(&g_DragDropLive[DDO_DATAOBJECT]);
}

CDataObject::~CDataObject() {
  // The object owns every medium SetData accepted, so each one is released here.
  for (int i = 0; i < count_; ++i) ReleaseStgMedium(&media_[i]);
  InterlockedDecrement(&g_DragDropLive[DDO_DATAOBJECT]);
}

// Matches on the clipboard format and any shared tymed bit. The first stored pair wins, so a
// second pair with the same format is never returned.
int CDataObject::Find(const FORMATETC* f) const {
  for (int i = 0; i < count_; ++i)
    if (formats_[i].cfFormat == f->cfFormat && (formats_[i].tymed & f->tymed)) return i;
  return -1;
}

STDMETHODIMP CDataObject::QueryGetData(FORMATETC* f) {
  if (!f) return E_INVALIDARG;
  if (f->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (f->lindex != -1) return DV_E_LINDEX;
  return Find(f) >= 0 ? S_OK : DV_E_FORMATETC;
}

// The caller always gets its own medium, so its ReleaseStgMedium cannot free the stored one.
STDMETHODIMP CDataObject::GetData(FORMATETC* f, STGMEDIUM* medium) {
  if (!medium) return E_POINTER;
  HRESULT hr = QueryGetData(f);
  if (hr != S_OK) return hr;
  int i = Find(f);
  const STGMEDIUM& m = media_[i];
  *medium = STGMEDIUM{};
  medium->tymed = m.tymed;
  // A medium with a release object is handed out as is, and the extra AddRef keeps it alive for
  // both holders.
  if (m.pUnkForRelease) {
    // The owner of the medium keeps it alive for the caller.
    *medium = m;
    m.pUnkForRelease->AddRef();
    return S_OK;
  }
  // Otherwise the HGLOBAL is duplicated; a failed duplication reports out of memory.
  medium->hGlobal = (HGLOBAL)OleDuplicateData(m.hGlobal, formats_[i].cfFormat, 0);
  return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  // Canonical formats are not supported; only the output's target device is cleared.
  if (out) out->ptd = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CDataObject::SetData(FORMATETC* f, STGMEDIUM* medium, BOOL release) {
  if (!f || !medium) return E_INVALIDARG;
  // A full object refuses with E_OUTOFMEMORY and leaves the medium with the caller; StoreBlock
  // frees it in that case.
  if (count_ >= capacity_) return E_OUTOFMEMORY;
  STGMEDIUM copy = *medium;
  // With release FALSE the caller keeps its medium, so only HGLOBAL can be copied. With release
  // TRUE the medium is taken as is, whatever its tymed.
  if (!release) {
    if (medium->tymed != TYMED_HGLOBAL) return DV_E_TYMED;
    copy.hGlobal = (HGLOBAL)OleDuplicateData(medium->hGlobal, f->cfFormat, 0);
    // The copy is this object's own, so it must not point at the caller's release object.
    copy.pUnkForRelease = nullptr;
    if (!copy.hGlobal) return E_OUTOFMEMORY;
  }
  formats_[count_] = *f;
  media_[count_] = copy;
  ++count_;
  return S_OK;
}

STDMETHODIMP CDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Only the get direction is listed. The enumerator receives a copy of the formats as they are
  // now.
  if (direction != DATADIR_GET) return E_NOTIMPL;
  *out = new (std::nothrow) CEnumFORMATETC(formats_, count_, 0);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// --- format enumerator -------------------------------------------------------------

CEnumFORMATETC::CEnumFORMATETC(const FORMATETC* formats, int count, int cursor) : formats_() {
  // The formats are copied, so the enumerator does not depend on the data object afterwards; count
  // and cursor are clamped into range.
  count_ = count < 0 ? 0 : count > kMax ? kMax : count;
  for (int i = 0; i < count_; ++i) formats_[i] = formats[i];
  cursor_ = cursor < 0 ? 0 : cursor > count_ ? count_ : cursor;
  InterlockedIncrement(&g_DragDropLive[DDO_ENUMFORMAT]);
}

CEnumFORMATETC::~CEnumFORMATETC() { InterlockedDecrement(&g_DragDropLive[DDO_ENUMFORMAT]); }

STDMETHODIMP CEnumFORMATETC::Next(ULONG count, FORMATETC* out, ULONG* fetched) {
  // Asking for more than one format requires a place to report how many were fetched.
  if (!out || (count > 1 && !fetched)) return E_INVALIDARG;
  ULONG n = 0;
  while (n < count && cursor_ < count_) out[n++] = formats_[cursor_++];
  if (fetched) *fetched = n;
  // For example, with 3 formats, cursor at 2 and Next(2), one format is copied, fetched is 1 and
  // the result is S_FALSE.
  return n == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumFORMATETC::Skip(ULONG count) {
  // Skip moves at most to the end. For example, with 1 left, Skip(3) moves 1 and returns S_FALSE.
  ULONG left = (ULONG)(count_ - cursor_);
  cursor_ += (int)(count < left ? count : left);
  return count <= left ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumFORMATETC::Reset() {
  cursor_ = 0;
  return S_OK;
}

STDMETHODIMP CEnumFORMATETC::Clone(IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CEnumFORMATETC(formats_, count_, cursor_);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// --- drop sources ----------------------------------------------------------------

CItemDropSource::CItemDropSource() : outside_(0) { InterlockedIncrement(&g_DragDropLive[DDO_DROPSOURCE]); }

CItemDropSource::~CItemDropSource() { InterlockedDecrement(&g_DragDropLive[DDO_DROPSOURCE]); }

STDMETHODIMP CItemDropSource::QueryContinueDrag(BOOL escape, DWORD keys) {
  // Escape, or both buttons held at once, cancels the drag. Either single button keeps it going,
  // and releasing all buttons drops. Both endings first report DDS_END.
  int left = (keys & MK_LBUTTON) != 0, right = (keys & MK_RBUTTON) != 0;
  if (escape || (left && right)) {
    NotifyDragState(DDS_END);
    return DRAGDROP_S_CANCEL;
  }
  if (left || right) return S_OK;
  NotifyDragState(DDS_END);
  return DRAGDROP_S_DROP;
}

STDMETHODIMP CItemDropSource::GiveFeedback(DWORD effect) {
  // outside_ records whether the last effect was none. Only a change notifies, so DDS_LEFT and
  // DDS_ENTERED come once per crossing, while DDS_FEEDBACK comes on every call.
  if (effect != DROPEFFECT_NONE && outside_) {
    outside_ = 0;
    NotifyDragState(DDS_ENTERED);
  } else if (effect == DROPEFFECT_NONE && !outside_) {
    outside_ = 1;
    NotifyDragState(DDS_LEFT);
  }
  NotifyDragState(DDS_FEEDBACK);
  return DRAGDROP_S_USEDEFAULTCURSORS;
}

CDropSource::CDropSource(int list, int index) : list_(list), index_(index) {}

// The button is looked up on each call, so a button removed mid-drag yields null.
ButtonInfo* CDropSource::Item() const { return GetItem(list_, index_); }

// The button's full identifier list (shell allocator), or null.
static LPITEMIDLIST ButtonPidl(ButtonInfo* b) {
  // Shell items are cloned. Folder-like types take the special-folder number from Type's low byte.
  // Types up to IT_FOLDER parse their expanded path, and anything else has no list.
  UINT t = ItemTypeOf(b->Type);
  if (t == IT_SHELLITEM) return b->ShellItem ? ClonePidl(b->ShellItem) : nullptr;
  LPITEMIDLIST list = nullptr;
  if (b->Type & IT_FOLDERLIKE) {
    if (FAILED(SHGetSpecialFolderLocation(nullptr, (int)(b->Type & 0xFF), &list))) return nullptr;
    return list;
  }
  if (t > IT_FOLDER || !b->File) return nullptr;
  wchar_t* full = ExpandFullPath(b->File);
  if (!full) return nullptr;
  if (!ParsePathToPidl(full, &list)) list = nullptr;
  HeapFree(GetProcessHeap(), 0, full);
  return list;
}

// The path text of a dragged button (heap), or null.
static wchar_t* ButtonText(ButtonInfo* b) {
  // Shell items yield their file-system path, and fail when they have none. Type 4 copies File
  // without expanding it, and types 1..IT_FOLDER expand it. The result is freed with HeapFree.
  UINT t = ItemTypeOf(b->Type);
  wchar_t buf[MAX_PATH];
  if (t == IT_SHELLITEM) {
    if (!b->ShellItem || !SHGetPathFromIDListW(b->ShellItem, buf)) return nullptr;
    size_t n = lstrlenW(buf) + 1;
    wchar_t* out = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, n * sizeof(wchar_t));
    if (out) memcpy(out, buf, n * sizeof(wchar_t));
    return out;
  }
  if (!b->File || !*b->File) return nullptr;
  if (t == 4) {
    size_t n = lstrlenW(b->File) + 1;
    wchar_t* out = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, n * sizeof(wchar_t));
    if (out) memcpy(out, b->File, n * sizeof(wchar_t));
    return out;
  }
  if (t >= 1 && t <= IT_FOLDER) return ExpandFullPath(b->File);
  return nullptr;
}

int CDropSource::GetDragItemInfo(int kind, int index, void* out) {
  ButtonInfo* b = Item();
  // Returning -1 for a vanished button makes BuildDragData stop at its count check.
  if (!b) return kind == DII_COUNT ? -1 : 0;
  if (kind == DII_COUNT) return 1;
  // A source of this kind holds one button, so only text index 0 exists.
  if (kind == DII_TEXT && index != 0) return 0;
  return DescribeDraggedButton(b, kind, out);
}

int DescribeDraggedButton(ButtonInfo* b, int kind, void* out) {
  if (!b) return 0;
  UINT t = ItemTypeOf(b->Type);
  switch (kind) {
    case DII_FILES:
      // 1 means the button can be carried as a file and shell list, and 2 marks type 4.
      // BuildDragData builds the CF_HDROP and shell-list blocks only for 1.
      if (t <= IT_FOLDER || t == IT_SHELLITEM || (b->Type & IT_FOLDERLIKE)) return 1;
      return t == 4 ? 2 : 0;
    case DII_TEXT: {
      wchar_t* text = ButtonText(b);
      // Returns the length without the terminator. With a null out it only measures, so callers
      // size the buffer as length + 1.
      int n = text ? lstrlenW(text) : 0;
      if (out && text) memcpy(out, text, (n + 1) * sizeof(wchar_t));
      if (text) HeapFree(GetProcessHeap(), 0, text);
      return n;
    }
    case DII_PARENT:
    case DII_CHILD: {
      // out receives a new list owned by the caller: the parent from SplitPidl for DII_PARENT, or
      // a fresh copy of the last item for DII_CHILD. The return value is its byte size.
      if (!out) return 0;
      *(LPITEMIDLIST*)out = nullptr;
      LPITEMIDLIST full = ButtonPidl(b);
      if (!full) return 0;
      LPITEMIDLIST parent = nullptr;
      LPCITEMIDLIST last = SplitPidl(full, &parent);
      LPITEMIDLIST result = nullptr;
      if (last) result = kind == DII_PARENT ? parent : CombinePidl(nullptr, last);
      if (kind == DII_CHILD) FreePidl(parent);
      FreePidl(full);
      *(LPITEMIDLIST*)out = result;
      return result ? (int)PidlSize(result) : 0;
    }
    default:
      return 0;
  }
}

// Drag state changes show up in the feedback display as a button drag.
void CDropSource::NotifyDragState(int state) { ShowDragFeedback(state, DFT_BUTTON, 1); }

// Bytes of the leading items every list shares, short of each list's last
// item: the common parent of the lists.
static UINT SharedParentBytes(const LPITEMIDLIST* lists, int n) {
  // Walks lists[0] one item at a time and never takes its last item. The walk stops before any
  // list whose item at that offset differs in size or bytes, or is that list's last item. For
  // example, A\B\c and A\B\d share the bytes of A and B. A single list shares all but its last
  // item.
  UINT shared = 0;
  for (const BYTE* a = (const BYTE*)lists[0];;) {
    USHORT cb = ((const SHITEMID*)a)->cb;
    const BYTE* next = a + cb;
    // lists[0]'s last item stays a child.
    if (!cb || !((const SHITEMID*)next)->cb) return shared;
    for (int i = 1; i < n; ++i) {
      const BYTE* b = (const BYTE*)lists[i] + shared;
      USHORT bc = ((const SHITEMID*)b)->cb;
      if (bc != cb || !((const SHITEMID*)(b + bc))->cb || memcmp(a, b, cb)) return shared;
    }
    shared += cb;
    a = next;
  }
}

// The "Shell IDList Array" block of the items: their common parent, then
// each item relative to it (entries from the two folders of a merged menu
// have different parents).
static HGLOBAL MakeShellIdListBlock(CItemDropSource* source, int n);

// Zero-filled blocks supply the terminators and unused header fields that the builders below leave
// unwritten.
static HGLOBAL AllocShared(SIZE_T bytes) { return GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, bytes); }

// Hands the block to the data object, which takes ownership. On failure the block is freed here,
// so it is never leaked; returns 1 when stored.
static int StoreBlock(CDataObject* data, CLIPFORMAT cf, HGLOBAL block) {
  if (!block) return 0;
  FORMATETC f = MakeFormat(cf);
  STGMEDIUM m = {};
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = block;
  if (FAILED(data->SetData(&f, &m, TRUE))) {
    GlobalFree(block);
    return 0;
  }
  return 1;
}

CDataObject* BuildDragData(CItemDropSource* source) {
  if (!source) return nullptr;
  // A non-positive count means nothing can be dragged, and no drag starts.
  int n = source->GetDragItemInfo(DII_COUNT, 0, nullptr);
  if (n <= 0) return nullptr;
  CDataObject* data = new (std::nothrow) CDataObject(3);
  if (!data) return nullptr;
  // Each item's text, sized from the texts themselves.
  wchar_t** texts = (wchar_t**)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, n * sizeof(wchar_t*));
  SIZE_T chars = 0;
  for (int i = 0; texts && i < n; ++i) {
    // Each text is fetched twice: once to size its buffer, once to fill it.
    int len = source->GetDragItemInfo(DII_TEXT, i, nullptr);
    if (len <= 0) continue;
    texts[i] = (wchar_t*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (len + 1) * sizeof(wchar_t));
    if (texts[i]) source->GetDragItemInfo(DII_TEXT, i, texts[i]);
    if (texts[i]) chars += lstrlenW(texts[i]) + 1;
  }
  if (texts && chars) {
    // Texts are joined with single spaces. chars counts each text plus one slot, so the block
    // fits. For example, paths of 5 and 7 chars give chars 14 and a 15-char block, of which
    // 5+1+7+1 = 14 are used.
    HGLOBAL block = AllocShared((chars + 1) * sizeof(wchar_t));
    if (wchar_t* p = block ? (wchar_t*)GlobalLock(block) : nullptr) {
      wchar_t* at = p;
      for (int i = 0; i < n; ++i) {
        if (!texts[i] || !*texts[i]) continue;
        if (at != p) *at++ = L' ';
        size_t k = lstrlenW(texts[i]);
        memcpy(at, texts[i], k * sizeof(wchar_t));
        at += k;
      }
      *at = 0;
      GlobalUnlock(block);
      StoreBlock(data, CF_UNICODETEXT, block);
    } else if (block) {
      GlobalFree(block);
    }
  }
  // With the one-button source, index 0's answer stands for the whole drag.
  if (texts && source->GetDragItemInfo(DII_FILES, 0, nullptr) == 1) {
    // CF_HDROP: the header, each path with its NUL, a final NUL; none
    // without a path (a special folder has only its identifier list).
    SIZE_T bytes = sizeof(DROPFILES) + sizeof(wchar_t);
    // For example, one 10-char path needs the header, 22 bytes for the path and 2 for the final
    // NUL. The zeroed header leaves the drop point and fNC at 0.
    int paths = 0;
    for (int i = 0; i < n; ++i) {
      if (!texts[i] || !*texts[i]) continue;
      bytes += (lstrlenW(texts[i]) + 1) * sizeof(wchar_t);
      ++paths;
    }
    HGLOBAL block = paths ? AllocShared(bytes) : nullptr;
    if (BYTE* p = block ? (BYTE*)GlobalLock(block) : nullptr) {
      DROPFILES* df = (DROPFILES*)p;
      df->pFiles = sizeof(DROPFILES);
      df->fWide = TRUE;
      wchar_t* at = (wchar_t*)(p + sizeof(DROPFILES));
      for (int i = 0; i < n; ++i) {
        if (!texts[i] || !*texts[i]) continue;
        size_t k = lstrlenW(texts[i]) + 1;
        memcpy(at, texts[i], k * sizeof(wchar_t));
        at += k;
      }
      *at = 0;
      GlobalUnlock(block);
      StoreBlock(data, CF_HDROP, block);
    } else if (block) {
      GlobalFree(block);
    }
    // The shell list is offered even when no path exists, so special folders can still be dropped.
    if (g_ShellIdListFormat) StoreBlock(data, (CLIPFORMAT)g_ShellIdListFormat, MakeShellIdListBlock(source, n));
  }
  for (int i = 0; texts && i < n; ++i)
    if (texts[i]) HeapFree(GetProcessHeap(), 0, texts[i]);
  if (texts) HeapFree(GetProcessHeap(), 0, texts);
  // A data object with no formats is released, so StartItemDrag does not start a drag.
  if (!data->Count()) {
    data->Release();
    return nullptr;
  }
  return data;
}

static HGLOBAL MakeShellIdListBlock(CItemDropSource* source, int n) {
  // Rebuilds each item's full list from its parent and child. Any failure or empty list clears
  // all, and then no block is made.
  LPITEMIDLIST* full = (LPITEMIDLIST*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, n * sizeof(LPITEMIDLIST));
  int all = full != nullptr;
  for (int i = 0; all && i < n; ++i) {
    LPITEMIDLIST parent = nullptr, child = nullptr;
    source->GetDragItemInfo(DII_PARENT, i, &parent);
    source->GetDragItemInfo(DII_CHILD, i, &child);
    full[i] = parent && child ? CombinePidl(parent, child) : nullptr;
    FreePidl(parent);
    FreePidl(child);
    all = full[i] && ((const SHITEMID*)full[i])->cb;
  }
  HGLOBAL block = nullptr;
  if (all) {
    UINT shared = SharedParentBytes(full, n);
    // Layout: cidl plus n+1 offsets make 4n+8 header bytes. After that comes the shared parent
    // with a 2-byte terminator, then each list's remainder past the shared bytes.
    SIZE_T total = 4 * (SIZE_T)n + 8 + shared + sizeof(USHORT);
    for (int i = 0; i < n; ++i) total += PidlSize(full[i]) - shared;
    block = AllocShared(total);
    if (BYTE* p = block ? (BYTE*)GlobalLock(block) : nullptr) {
      CIDA* cida = (CIDA*)p;
      cida->cidl = (UINT)n;
      // For example, with n = 2 and shared = 20, the parent starts at 16 and the first child at
      // 16+20+2 = 38.
      UINT at = 4 * (UINT)n + 8;
      cida->aoffset[0] = at;
      memcpy(p + at, full[0], shared);  // the zeroed block ends it
      at += shared + sizeof(USHORT);
      for (int i = 0; i < n; ++i) {
        UINT size = PidlSize(full[i]) - shared;
        cida->aoffset[i + 1] = at;
        memcpy(p + at, (const BYTE*)full[i] + shared, size);
        at += size;
      }
      GlobalUnlock(block);
    } else if (block) {
      GlobalFree(block);
      block = nullptr;
    }
  }
  for (int i = 0; full && i < n; ++i) FreePidl(full[i]);
  if (full) HeapFree(GetProcessHeap(), 0, full);
  return block;
}

int StartItemDrag(CItemDropSource* source) {
  CDataObject* data = BuildDragData(source);
  if (!data) return 0;
  // DDS_START is shown before the modal DoDragDrop loop. The effect the target chose is not used,
  // and 1 means only that the drag ran.
  source->NotifyDragState(DDS_START);
  DWORD effect = DROPEFFECT_NONE;
  DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
  data->Release();
  return 1;
}

// --- the decision ---------------------------------------------------------------

DWORD DropEffectForItem(ButtonInfo* item, UINT formats, const wchar_t* firstPath, UINT keys) {
  // t is 0 over an empty cell.
  UINT t = item ? ItemTypeOf(item->Type) : 0;
  if (formats & DF_FILES) {
    // Files over an empty cell become new buttons. Types 1, 2, 7 and the recycle bin take them as
    // a move, and a child menu takes them as a link.
    if (!item) return DROPEFFECT_LINK;
    if (t == 1 || t == 2 || t == 7 || t == IT_RECYCLEBIN) return DROPEFFECT_MOVE;
    if (t == IT_CHILDMENU) return DROPEFFECT_LINK;
    wchar_t* folder = nullptr;
    int isFolder = GetItemFolder(item, &folder, 0);
    DWORD effect = DROPEFFECT_NONE;
    if (isFolder) {
      // Without a first path the folder gets a copy. Otherwise ChooseFolderOperation decides from
      // the folder default, whether both are on the same root, and the keys; FO_COPY maps to copy
      // and anything else to move.
      if (!firstPath) {
        effect = DROPEFFECT_COPY;
      } else {
        // The platform hook, when set, takes precedence over the stored setting.
        UINT fd = g_DropPlatform.FolderDefault ? g_DropPlatform.FolderDefault() : g_App.Settings.FolderDefault;
        UINT op = ChooseFolderOperation(fd, 0, PathIsSameRootW(firstPath, folder), keys);
        effect = op == FO_COPY ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
      }
    }
    if (folder) HeapFree(GetProcessHeap(), 0, folder);
    return effect;
  }
  if (formats & DF_TEXT) {
    // Text can become a new button or run an item of type 1, 2 or 7. Shell items can only become
    // new buttons.
    if (!item || t == 1 || t == 2 || t == 7 || t == IT_CHILDMENU) return DROPEFFECT_LINK;
    return DROPEFFECT_NONE;
  }
  if (formats & DF_SHELLITEMS) return (!item || t == IT_CHILDMENU) ? DROPEFFECT_LINK : DROPEFFECT_NONE;
  return DROPEFFECT_NONE;
}

// --- the launcher window's drop target -------------------------------------------

CDropTarget::CDropTarget(HWND window)
    : window_(window), entryKeys_(0), cancelled_(0), formats_(0), firstPath_(nullptr), lastRun_(0) {
  InterlockedIncrement(&g_DragDropLive[DDO_DROPTARGET]);
}

CDropTarget::~CDropTarget() {
  // The first path is the only heap data the target owns.
  if (firstPath_) HeapFree(GetProcessHeap(), 0, firstPath_);
  InterlockedDecrement(&g_DragDropLive[DDO_DROPTARGET]);
}

void CDropTarget::ResetDrag() {
  // cancelled_ and formats_ are kept; DragEnter resets them for the next drag.
  entryKeys_ = 0;
  if (firstPath_) HeapFree(GetProcessHeap(), 0, firstPath_);
  firstPath_ = nullptr;
}

STDMETHODIMP CDropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
  // Keys at entry are kept for the drop, where the mouse button that started the drag chooses
  // between menu and plain operations.
  entryKeys_ = keys;
  cancelled_ = 0;
  formats_ = 0;
  if (firstPath_) HeapFree(GetProcessHeap(), 0, firstPath_);
  firstPath_ = nullptr;
  if (data) {
    FORMATETC text = MakeFormat(CF_UNICODETEXT), files = MakeFormat(CF_HDROP);
    FORMATETC shell = MakeFormat((CLIPFORMAT)g_ShellIdListFormat);
    if (data->QueryGetData(&text) == S_OK) formats_ |= DF_TEXT;
    if (data->QueryGetData(&files) == S_OK) formats_ |= DF_FILES;
    if (g_ShellIdListFormat && data->QueryGetData(&shell) == S_OK) formats_ |= DF_SHELLITEMS;
    STGMEDIUM m = {};
    // The first file's path is kept for the same-root test in DropEffectForItem.
    if ((formats_ & DF_FILES) && data->GetData(&files, &m) == S_OK) {
      // Files whose block is damaged count as no files at all.
      if (!CheckDropBlock(m.hGlobal)) {
        formats_ &= ~DF_FILES;
      } else if (HDROP drop = (HDROP)GlobalLock(m.hGlobal)) {
        firstPath_ = DropFileName(drop, 0);
        GlobalUnlock(m.hGlobal);
      }
      ReleaseStgMedium(&m);
    }
  }
  // RealSetDragOver starts the hover timers only when the cell changes. Entering over the cell
  // that already has hover would start none, hence the explicit start below.
  int hover = g_App.Store.HoverCell;
  DragOver(keys, pt, effect);
  // Entering over the cell the mouse was on: that cell's timers start here.
  if (hover >= 0 && hover == g_App.Store.HoverCell && g_DropPlatform.CellAt && g_DropPlatform.CellAt(pt) == hover &&
      window_ == g_App.MainWnd)
    StartDragHoverTimers(hover);
  return S_OK;
}

STDMETHODIMP CDropTarget::DragOver(DWORD keys, POINTL pt, DWORD* effect) {
  DWORD wanted = DROPEFFECT_NONE;
  // SetDragOver runs on every move, so hover and timers follow the cursor.
  int cell = g_DropPlatform.CellAt ? g_DropPlatform.CellAt(pt) : -1;
  if (g_DropPlatform.SetDragOver) g_DropPlatform.SetDragOver(1, cell);
  int dragged = g_DropPlatform.DraggedCell ? g_DropPlatform.DraggedCell() : -1;
  // No effect is offered with no recognised formats, over no cell, or over the button being
  // dragged.
  if (formats_ && cell >= 0 && cell != dragged) {
    ButtonInfo* item = g_DropPlatform.CellItem ? g_DropPlatform.CellItem(cell) : nullptr;
    wanted = DropEffectForItem(item, formats_, firstPath_, keys);
  }
  // A refusal says so: the source must not show or do anything else.
  if (effect) *effect = wanted;
  return wanted == DROPEFFECT_NONE ? E_INVALIDARG : S_OK;
}

// The press-and-hold and drag-hover timers of the window: a drag that left
// keeps a pending close (timer 9), a drop ends them all.
static void KillDropTimers(HWND window, int all) {
  // A null window makes this a no-op.
  if (!window) return;
  KillTimer(window, TIMER_PRESSHOLD);
  KillTimer(window, TIMER_DRAGHOVER_PAGE);
  if (all) KillTimer(window, TIMER_DRAGHOVER_MENU);
}

STDMETHODIMP CDropTarget::DragLeave() {
  // The menu hover timer survives, so a pending close still fires after the drag has left.
  ResetDrag();
  KillDropTimers(window_, 0);
  if (g_DropPlatform.SetDragOver) g_DropPlatform.SetDragOver(0, -1);
  return S_OK;
}

static void AdvanceCell(ItemPos* pos, int columnFirst) {
  // Moves to the next cell: down a row when filling column-first, otherwise right. For example,
  // (2,3) becomes (2,4) column-first or (3,3) row-first.
  if (columnFirst) pos->PosY += 1;
  else pos->PosX += 1;
  if (pos->PosX < 0) pos->PosX = 0;
  if (pos->PosY < 0) pos->PosY = 0;
}

// Where a new button goes: the cell's child menu or the current page, and
// its place on the page.
static int DropList(ButtonInfo* item, int cell, ItemPos* pos) {
  // A child-menu target places the button in its menu at position 0,0. Otherwise it goes on the
  // current page at the cell's column and row, or 0,0 when the cell is outside the grid.
  ItemStore& s = g_App.Store;
  *pos = ItemPos{0, 0};
  if (item && ItemTypeOf(item->Type) == IT_CHILDMENU) return LIST_SUBMENU | item->SubMenuIdx;
  if (cell >= 0 && cell < s.GridCells && s.Grid) *pos = ItemPos{s.Grid[cell].Column, s.Grid[cell].Row};
  return s.CurrentPage;
}

int CDropTarget::DropFiles(IDataObject* data, ButtonInfo* item, int cell, DWORD keys) {
  // cancelled_ records a declined confirmation. DropShellItems sees it and adds nothing for the
  // same drop.
  if (cancelled_) return 0;
  FORMATETC f = MakeFormat(CF_HDROP);
  STGMEDIUM m = {};
  if (data->GetData(&f, &m) != S_OK) return 0;
  HDROP drop = CheckDropBlock(m.hGlobal) ? (HDROP)GlobalLock(m.hGlobal) : nullptr;
  int done = 0;
  // Querying index 0xFFFFFFFF returns the file count; a damaged block gives 0, and nothing
  // happens.
  UINT count = drop ? DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) : 0;
  UINT t = item ? ItemTypeOf(item->Type) : 0;
  if (!count) {
  } else if (!item || t == IT_CHILDMENU) {
    if (g_DropPlatform.ConfirmMany && !g_DropPlatform.ConfirmMany((int)count)) {
      cancelled_ = 1;
    } else if (g_DropPlatform.AddButton) {
      ItemPos pos;
      int list = DropList(item, cell, &pos);
      int onPage = !(list & LIST_SUBMENU);
      int columnFirst = g_DropPlatform.PageIsColumnFirst && g_DropPlatform.PageIsColumnFirst();
      int added = 0;
      for (UINT i = 0; i < count; ++i) {
        wchar_t* name = DropFileName(drop, i);
        if (!name) break;
        NewButtonTemplate tmpl;
        memset(&tmpl, 0, sizeof tmpl);
        // Holding Shift at the drop leaves out bit 2.
        tmpl.Control = 4 | (onPage ? 1 : 0) | ((keys & MK_SHIFT) ? 0 : 2);  // add flags of dropped files
        int vm = CurrentViewMode();
        // Only the current view mode's position is set.
        tmpl.Button.Position[vm] = pos;
        size_t n = lstrlenW(name) + 1;
        tmpl.Button.File = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, n * sizeof(wchar_t));
        if (tmpl.Button.File) memcpy(tmpl.Button.File, name, n * sizeof(wchar_t));
        HeapFree(GetProcessHeap(), 0, name);
        ButtonInfo* b = tmpl.Button.File ? g_DropPlatform.AddButton(&tmpl, list) : nullptr;
        // The first failure stops the loop. A template that AddButton did not take is freed here.
        if (!b) {
          FreeNewButtonTemplate(&tmpl);
          break;
        }
        ++added;
        // Buttons in a child menu all keep position 0,0.
        if (onPage) AdvanceCell(&pos, columnFirst);
      }
      if (g_DropPlatform.AfterAdd) g_DropPlatform.AfterAdd(added, cell);
      // The drop counts as handled even if no button was added.
      done = 1;
    }
  } else if (t == 1 || t == 2 || t == 7) {
    if (g_DropPlatform.ConfirmMany && !g_DropPlatform.ConfirmMany((int)count)) {
      cancelled_ = 1;
    } else {
      lastRun_ = RunItemWithDroppedFiles(item, drop, nullptr);
      done = lastRun_;
    }
  } else if (t == IT_RECYCLEBIN) {
    UINT fof = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
    // The recycle bin keeps undo by default. A left-button drag with Shift held at the drop
    // deletes without undo, and a right-button drag adds DFO_MENU.
    if ((entryKeys_ & MK_LBUTTON) && (keys & MK_SHIFT)) fof = FOF_NOCONFIRMATION;
    UINT flags = (UINT)DFO_DELETE | ((entryKeys_ & MK_RBUTTON) ? (UINT)DFO_MENU : 0u);
    done = DropFileOperation(drop, nullptr, fof, flags, 0, keys);
  } else {
    wchar_t* folder = nullptr;
    // A folder that cannot be found takes nothing.
    if (GetItemFolder(item, &folder, 0))
      done = DropFileOperation(drop, folder, FOF_ALLOWUNDO, (entryKeys_ & MK_RBUTTON) ? (UINT)DFO_MENU : 0u, 0, keys);
    if (folder) HeapFree(GetProcessHeap(), 0, folder);
  }
  if (drop) GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  return done;
}

int CDropTarget::DropText(IDataObject* data, ButtonInfo* item, int cell) {
  FORMATETC f = MakeFormat(CF_UNICODETEXT);
  STGMEDIUM m = {};
  if (data->GetData(&f, &m) != S_OK) return 0;
  // Unlike DropFiles, a declined confirmation earlier in the same drop does not stop this handler.
  const wchar_t* text = (const wchar_t*)GlobalLock(m.hGlobal);
  int done = 0;
  UINT t = item ? ItemTypeOf(item->Type) : 0;
  // The block may lack its terminator: read no further than it reaches.
  SIZE_T max = text ? GlobalSize(m.hGlobal) / sizeof(wchar_t) : 0;
  // For example, a 6-byte block without a NUL gives at most n = 3.
  size_t n = 0;
  while (n < max && text[n]) ++n;
  if (!n) {
  } else if (item && (t == 1 || t == 2 || t == 7)) {
    wchar_t* copy = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (n + 1) * sizeof(wchar_t));
    if (copy) {
      memcpy(copy, text, n * sizeof(wchar_t));
      copy[n] = 0;
      lastRun_ = RunItemWithDroppedFiles(item, nullptr, copy);
      done = lastRun_;
      HeapFree(GetProcessHeap(), 0, copy);
    }
  } else if ((!item || t == IT_CHILDMENU) && g_DropPlatform.AddButton) {
    NewButtonTemplate tmpl;
    memset(&tmpl, 0, sizeof tmpl);
    // A single text button is added, with the text as its File.
    tmpl.Control = 1;
    ItemPos pos;
    int list = DropList(item, cell, &pos);
    tmpl.Button.Position[CurrentViewMode()] = pos;
    tmpl.Button.File = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (n + 1) * sizeof(wchar_t));
    if (tmpl.Button.File) {
      memcpy(tmpl.Button.File, text, n * sizeof(wchar_t));
      tmpl.Button.File[n] = 0;
      if (g_DropPlatform.AddButton(&tmpl, list)) {
        if (g_DropPlatform.AfterAdd) g_DropPlatform.AfterAdd(1, cell);
        done = 1;
      } else {
        FreeNewButtonTemplate(&tmpl);
      }
    }
  }
  if (text) GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  return done;
}

// Bytes of the identifier list at off of a block (its terminator counted),
// or 0 when it runs past the block's end.
static SIZE_T PidlSizeInBlock(const BYTE* block, SIZE_T size, SIZE_T off) {
  // Walks the list item by item, checking that each 2-byte size fits before reading it. A size
  // below 2 would not move past its own header, so it is rejected.
  for (SIZE_T at = off;;) {
    // Testing at > size first keeps size - at from wrapping.
    if (at > size || size - at < sizeof(USHORT)) return 0;
    USHORT cb;
    memcpy(&cb, block + at, sizeof cb);
    // For example, in a 10-byte block with off 4, an item of size 4 followed by a terminator at 8
    // gives 8+2-4 = 6.
    if (!cb) return at + sizeof(USHORT) - off;
    if (cb < sizeof(USHORT)) return 0;
    at += cb;
  }
}

int CDropTarget::DropShellItems(IDataObject* data, ButtonInfo* item, int cell) {
  if (cancelled_ || !g_ShellIdListFormat) return 0;
  // Shell items are taken only by an empty cell or a child menu.
  if (item && ItemTypeOf(item->Type) != IT_CHILDMENU) return 0;
  FORMATETC f = MakeFormat((CLIPFORMAT)g_ShellIdListFormat);
  STGMEDIUM m = {};
  if (data->GetData(&f, &m) != S_OK) return 0;
  const BYTE* p = (const BYTE*)GlobalLock(m.hGlobal);
  SIZE_T size = p ? GlobalSize(m.hGlobal) : 0;
  const CIDA* cida = (const CIDA*)p;
  int done = 0;
  // The table and the lists come from another program: each must lie
  // inside the block (the count is checked by division: a product can
  // wrap on 32 bits).
  UINT count = p && size >= 8 ? cida->cidl : 0;
  // The header needs 4 + 4(count+1) = 4count+8 bytes, so count may not exceed (size-8)/4.
  if (count && count > (size - 8) / 4) count = 0;
  if (count && !PidlSizeInBlock(p, size, cida->aoffset[0])) count = 0;
  if (count && g_DropPlatform.ConfirmMany && !g_DropPlatform.ConfirmMany((int)count)) {
    cancelled_ = 1;
    count = 0;
  }
  if (count && g_DropPlatform.AddButton) {
    LPCITEMIDLIST parent = (LPCITEMIDLIST)(p + cida->aoffset[0]);
    ItemPos pos;
    int list = DropList(item, cell, &pos);
    int onPage = !(list & LIST_SUBMENU);
    int columnFirst = g_DropPlatform.PageIsColumnFirst && g_DropPlatform.PageIsColumnFirst();
    int added = 0;
    for (UINT i = 0; i < count; ++i) {
      UINT off = cida->aoffset[i + 1];
      // Each child is checked before use, and the first bad one ends the loop.
      if (!PidlSizeInBlock(p, size, off)) break;
      LPITEMIDLIST full = CombinePidl(parent, (LPCITEMIDLIST)(p + off));
      if (!full) break;
      SHFILEINFOW info = {};
      // With SHGFI_PIDL the list is passed where a path would go. An item without a display name
      // is skipped and its list freed.
      if (!SHGetFileInfoW((LPCWSTR)full, 0, &info, sizeof info, SHGFI_PIDL | SHGFI_DISPLAYNAME)) {
        FreePidl(full);
        continue;
      }
      NewButtonTemplate tmpl;
      memset(&tmpl, 0, sizeof tmpl);
      tmpl.Control = 5;
      tmpl.Button.Type = IT_SHELLITEM;
      tmpl.Button.ShellItem = full;
      tmpl.Button.Position[CurrentViewMode()] = pos;
      size_t n = lstrlenW(info.szDisplayName) + 1;
      tmpl.Button.Name = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, n * sizeof(wchar_t));
      if (tmpl.Button.Name) memcpy(tmpl.Button.Name, info.szDisplayName, n * sizeof(wchar_t));
      // The list is the template's from here: a button that went took it.
      if (!tmpl.Button.Name || !g_DropPlatform.AddButton(&tmpl, list)) {
        FreeNewButtonTemplate(&tmpl);
        break;
      }
      ++added;
      if (onPage) AdvanceCell(&pos, columnFirst);
    }
    if (g_DropPlatform.AfterAdd) g_DropPlatform.AfterAdd(added, cell);
    // Unlike DropFiles, a drop that added nothing reports failure, so Drop refuses it.
    done = added > 0;
  }
  if (p) GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  return done;
}

// The screen point of the latest drop. It stays set after the drop so menus opened for it appear
// there.
static POINT s_lastDrop;
static int s_haveDrop;

STDMETHODIMP CDropTarget::Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
  // The source never deletes anything itself after a move here.
  if (effect) *effect = DROPEFFECT_NONE;
  // The point is recorded before any handler runs, so a menu opened by the drop finds it.
  s_lastDrop = POINT{pt.x, pt.y};
  s_haveDrop = 1;
  int cell = g_DropPlatform.CellAt ? g_DropPlatform.CellAt(pt) : -1;
  int dragged = g_DropPlatform.DraggedCell ? g_DropPlatform.DraggedCell() : -1;
  // A drop ends every hover timer, including the menu one.
  KillDropTimers(window_, 1);
  if (g_DropPlatform.SetDragOver) g_DropPlatform.SetDragOver(0, -1);
  // Dropping with no data, outside the grid, or onto the dragged button itself is refused.
  if (!data || cell < 0 || cell == dragged) {
    ResetDrag();
    return E_INVALIDARG;
  }
  // The window is brought forward only while no sub-menu is open.
  if (!(g_App.Wnd.Flags & WSF_SUBMENU_OPEN) && window_) SetForegroundWindow(window_);
  ButtonInfo* item = g_DropPlatform.CellItem ? g_DropPlatform.CellItem(cell) : nullptr;
  lastRun_ = 0;
  // Handlers run in order, and the first that succeeds ends the chain.
  int done = ((formats_ & DF_FILES) && DropFiles(data, item, cell, keys)) ||
             ((formats_ & DF_TEXT) && DropText(data, item, cell)) ||
             ((formats_ & DF_SHELLITEMS) && DropShellItems(data, item, cell));
  ResetDrag();
  return done ? S_OK : E_INVALIDARG;
}

// --- binding -----------------------------------------------------------------------

static CDropTarget* s_launcherTarget;
// Grid cell of the button this launcher is dragging, or -1. DragOver and Drop compare against it
// so a button is never dropped onto itself.
static int s_draggedCell = -1;

int RegisterLauncherDropTarget(HWND window) {
  // Registers once. RegisterDragDrop takes its own reference, and this module keeps the creation
  // reference until revocation.
  if (s_launcherTarget) return 1;
  CDropTarget* t = new (std::nothrow) CDropTarget(window);
  if (!t) return 0;
  if (FAILED(RegisterDragDrop(window, t))) {
    t->Release();
    return 0;
  }
  s_launcherTarget = t;
  return 1;
}

void RevokeLauncherDropTarget(HWND window) {
  if (!s_launcherTarget) return;
  RevokeDragDrop(window);
  s_launcherTarget->Release();
  s_launcherTarget = nullptr;
}

// Keys at the start of the current or latest drag over the launcher, or 0 when no target is
// registered.
DWORD LauncherDragKeys() { return s_launcherTarget ? s_launcherTarget->EntryKeys() : 0; }

int StartButtonDrag(int list, int index, int cell) {
  CDropSource* source = new (std::nothrow) CDropSource(list, index);
  if (!source) return 0;
  // DoDragDrop is modal, so the cell is set only while this button's drag runs.
  s_draggedCell = cell;
  int done = StartItemDrag(source);
  s_draggedCell = -1;
  source->Release();
  return done;
}

static int RealCellAt(POINTL pt) {
  POINT p = {pt.x, pt.y};
  // Grid cell under the screen point, found without a pixel test.
  return GetItemFromPoint(&p, HIT_BUTTONS, 0);
}

static ButtonInfo* RealCellItem(int cell) {
  ItemStore& s = g_App.Store;
  // Out-of-range cells or a missing grid give no button.
  if (cell < 0 || cell >= s.GridCells || !s.Grid) return nullptr;
  return s.Grid[cell].Button;
}

static int RealDraggedCell() { return s_draggedCell; }

static int RealConfirmMany(int count) { return ConfirmManyFiles(g_App.MainWnd, count, 1); }

static void RealAfterAdd(int added, int cell) {
  // Adding nothing changes nothing. Adding several rebuilds the grid before saving, caching and
  // repainting.
  if (added <= 0) return;
  if (added > 1) RebuildButtonGrid(0);
  SavePages(nullptr);
  if (g_StoreOutlets.SaveIconCache) g_StoreOutlets.SaveIconCache(0);
  if (g_StoreOutlets.RepaintMainWindow) g_StoreOutlets.RepaintMainWindow(RP_BUTTONS | RP_PUSH);
  if ((g_App.Settings.Option1 & OPT1_PROPERTIES_AFTER_ADD) && g_App.MainWnd) {
    // The cell is recorded before posting, so the properties command knows which button was added.
    g_App.Input.LastMenuItem = cell;
    PostMessageW(g_App.MainWnd, WM_COMMAND, 40041, cell);
  }
}

// Vertical view modes fill new buttons column-first.
static int RealColumnFirst() { return ViewModeVertical(CurrentViewMode()); }

static void RealSetDragOver(int over, int cell) {
  g_App.Layout.DragActive = over;
  DragOverTab(over);
  // Leaving clears hover and stops the hover timers. A new cell moves hover and restarts them,
  // while staying on the same cell lets running timers expire.
  if (!over) {
    SetHoverButton(-1, 0);
    StopDragHoverTimers();
  } else if (cell != g_App.Store.HoverCell) {
    SetHoverButton(cell, 0);
    // Held over a child-menu or folder button, the drag opens it.
    StartDragHoverTimers(cell);
  }
}

static UINT RealFolderDefault() { return g_App.Settings.FolderDefault; }

// Menus opened for a drop open where it was made.
static int LastDropPoint(POINT* out) {
  // Reports 0 until the first drop.
  if (!s_haveDrop || !out) return 0;
  *out = s_lastDrop;
  return 1;
}

void InitDragDrop() {
  // Until this runs every hook is null, so CellAt gives -1 and the target refuses all drops. The
  // format is registered first so DragEnter and BuildDragData can see it.
  RegisterDragFormats();
  InitFileOpsPlatform();
  g_DropPlatform.CellAt = RealCellAt;
  g_DropPlatform.CellItem = RealCellItem;
  g_DropPlatform.DraggedCell = RealDraggedCell;
  g_DropPlatform.ConfirmMany = RealConfirmMany;
  g_DropPlatform.AddButton = AddButton;
  g_DropPlatform.AfterAdd = RealAfterAdd;
  g_DropPlatform.PageIsColumnFirst = RealColumnFirst;
  g_DropPlatform.SetDragOver = RealSetDragOver;
  g_DropPlatform.FolderDefault = RealFolderDefault;
  g_LaunchPlatform.GetDropPoint = LastDropPoint;
}
