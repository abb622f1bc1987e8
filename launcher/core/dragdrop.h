// OLE drag and drop of the launcher: a data object with its format
// enumerator, the drop source that drags a button out of the window, and the
// drop target that takes files, text and shell items dropped on the window.
// The item drop source is a base other windows derive their own from.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

struct ButtonInfo;
struct NewButtonTemplate;

// Format bits a drop target keeps at drag entry.
enum : UINT { DF_TEXT = 1, DF_FILES = 2, DF_SHELLITEMS = 4 };

// The registered "Shell IDList Array" format (RegisterDragFormats).
extern UINT g_ShellIdListFormat;
void RegisterDragFormats();

// IUnknown of an object that serves one interface I (iid): Release at zero
// deletes it through its virtual destructor.
template <class I, const IID& iid>
class CUnknownOf : public I {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return (ULONG)n;
  }

 protected:
  virtual ~CUnknownOf() {}

 private:
  volatile LONG refs_ = 1;
};

// Live objects per class, for the reference-count checks.
enum { DDO_DATAOBJECT, DDO_ENUMFORMAT, DDO_DROPSOURCE, DDO_DROPTARGET, DDO_KINDS };
extern volatile LONG g_DragDropLive[DDO_KINDS];

class CDataObject : public CUnknownOf<IDataObject, IID_IDataObject> {
 public:
  explicit CDataObject(int capacity);
  STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC* format) override;
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override;
  STDMETHODIMP SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
  int Count() const { return count_; }

 private:
  virtual ~CDataObject();
  int Find(const FORMATETC* format) const;
  static const int kMaxPairs = 3;
  FORMATETC formats_[kMaxPairs];
  STGMEDIUM media_[kMaxPairs];
  int capacity_, count_;
};

class CEnumFORMATETC : public CUnknownOf<IEnumFORMATETC, IID_IEnumFORMATETC> {
 public:
  CEnumFORMATETC(const FORMATETC* formats, int count, int cursor);
  STDMETHODIMP Next(ULONG count, FORMATETC* out, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumFORMATETC** out) override;

 private:
  virtual ~CEnumFORMATETC();
  static const int kMax = 3;
  FORMATETC formats_[kMax];
  int count_, cursor_;
};

// NotifyDragState states.
enum { DDS_START = 1, DDS_FEEDBACK = 2, DDS_LEFT = 4, DDS_ENTERED = 5, DDS_END = 7 };
// GetDragItemInfo kinds.
enum { DII_COUNT = 1, DII_FILES = 2, DII_TEXT = 3, DII_PARENT = 4, DII_CHILD = 5 };

// A drop source that drags items: the shared QueryContinueDrag and
// GiveFeedback, and what each window answers about its dragged items.
class CItemDropSource : public CUnknownOf<IDropSource, IID_IDropSource> {
 public:
  CItemDropSource();
  STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keys) override;
  STDMETHODIMP GiveFeedback(DWORD effect) override;
  // DII_COUNT: number of items; DII_FILES: 1 files, 2 URL, 0 other;
  // DII_TEXT: the length of item index's text, or the text into out
  // (length + 1 characters); DII_PARENT / DII_CHILD: a list into
  // *(LPITEMIDLIST*)out (the caller frees it) and its size.
  virtual int GetDragItemInfo(int kind, int index, void* out) = 0;
  virtual void NotifyDragState(int state) = 0;

 protected:
  virtual ~CItemDropSource();
  int outside_;
};

// The launcher window's source: the one button being dragged.
class CDropSource : public CItemDropSource {
 public:
  CDropSource(int list, int index);
  int GetDragItemInfo(int kind, int index, void* out) override;
  void NotifyDragState(int state) override;

 private:
  ButtonInfo* Item() const;
  int list_, index_;
};

// GetDragItemInfo of one button (kinds other than DII_COUNT).
int DescribeDraggedButton(ButtonInfo* b, int kind, void* out);

// Builds the data object of source's items and runs the drag; 1 when a
// drag took place.
int StartItemDrag(CItemDropSource* source);
// The data object StartItemDrag hands to DoDragDrop (null when no format
// could be made); the caller releases it.
CDataObject* BuildDragData(CItemDropSource* source);

// Calls the launcher's drop target makes into its neighbours; tests record
// through them. Bound by InitDragDrop.
struct DropTargetPlatform {
  int (*CellAt)(POINTL screen);         // grid cell under a point, -1 none
  ButtonInfo* (*CellItem)(int cell);    // the cell's button or null
  int (*DraggedCell)();                 // cell of the button dragged out, -1
  int (*ConfirmMany)(int count);        // 1 go on
  ButtonInfo* (*AddButton)(NewButtonTemplate* tmpl, int list);
  // After new buttons were added: grid, saving, properties.
  void (*AfterAdd)(int added, int cell);
  int (*PageIsColumnFirst)();
  void (*SetDragOver)(int over, int cell);  // hover state of the window
  UINT (*FolderDefault)();
};
extern DropTargetPlatform g_DropPlatform;

// The effect of a drop on a target item (null for an empty cell).
// firstPath: the first dropped file, or null; keys: MK_ bits.
DWORD DropEffectForItem(ButtonInfo* item, UINT formats, const wchar_t* firstPath, UINT keys);

class CDropTarget : public CUnknownOf<IDropTarget, IID_IDropTarget> {
 public:
  explicit CDropTarget(HWND window);
  STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
  STDMETHODIMP DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
  STDMETHODIMP DragLeave() override;
  STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
  // MK_ bits at entry; 0 when no outside drag is over the window.
  DWORD EntryKeys() const { return entryKeys_; }

 protected:
  virtual ~CDropTarget();
  int DropFiles(IDataObject* data, ButtonInfo* item, int cell, DWORD keys);
  int DropText(IDataObject* data, ButtonInfo* item, int cell);
  int DropShellItems(IDataObject* data, ButtonInfo* item, int cell);
  void ResetDrag();
  HWND window_;
  DWORD entryKeys_;
  int cancelled_;
  UINT formats_;
  wchar_t* firstPath_;
  int lastRun_;
};

// The launcher window's target: created and registered with the window,
// revoked and released with it.
int RegisterLauncherDropTarget(HWND window);
void RevokeLauncherDropTarget(HWND window);
// Key state at entry of the drag over the launcher window (0 none).
DWORD LauncherDragKeys();
// Starts the drag of the button at list, index out of the launcher window.
int StartButtonDrag(int list, int index, int cell);
void InitDragDrop();
