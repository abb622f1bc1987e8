// Drag and drop of the launcher window: the COM objects' reference counts,
// the data object's formats, and what a drop on each kind of target does,
// recorded at the calls that would add buttons, run programs or move files.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/dragdrop.h"
#include "core/fileops.h"
#include "core/mainwnd.h"
#include "core/shellhelp.h"
#include "input_fixture.h"
#include "state.h"
#include "store/items.h"
#include "support/test_support.h"

namespace {

// --- reference counting ------------------------------------------------------------

struct LiveBaseline {
  // Live-object counts per DDO_ kind taken at construction, so a test measures only the objects it
  // made itself.
  LONG At[DDO_KINDS];
  LiveBaseline() {
    for (int i = 0; i < DDO_KINDS; ++i) At[i] = g_DragDropLive[i];
  }
  // Objects of this kind alive now, minus those alive at the snapshot.
  LONG Delta(int kind) const { return g_DragDropLive[kind] - At[kind]; }
};

// Queries the own interface and IUnknown (each one more reference), refuses
// a foreign one with a null pointer, and frees the object at the last Release.
void CheckCounting(IUnknown* object, REFIID own, REFIID foreign, int kind, const LiveBaseline& base) {
  // An object fresh from new holds one reference and counts as one live object.
  ASSERT_EQ(1, base.Delta(kind));
  IUnknown* asOwn = nullptr;
  ASSERT_EQ(S_OK, object->QueryInterface(own, (void**)&asOwn));
  EXPECT_EQ(object, asOwn);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IUnknown, (void**)&unknown));
  // Preset to a non-null value so the check below can see that a refused QueryInterface cleared
  // the out pointer.
  void* p = (void*)1;
  EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(foreign, &p));
  EXPECT_EQ(nullptr, p);
  // The creating reference, the two successful queries and this AddRef make 4.
  EXPECT_EQ(4u, object->AddRef());
  EXPECT_EQ(3u, object->Release());
  EXPECT_EQ(2u, unknown->Release());
  EXPECT_EQ(1u, asOwn->Release());
  // After three Releases one reference is left, so the object still counts as alive.
  EXPECT_EQ(1, base.Delta(kind));
  EXPECT_EQ(0u, object->Release());
  EXPECT_EQ(0, base.Delta(kind));
}

// All four COM classes go through the same sequence. Each LiveBaseline sits in its own block, so
// each snapshot covers one object.
TEST(DragDropCounting, EachObjectLivesUntilItsLastRelease) {
  {
    LiveBaseline base;
    CheckCounting(new CDataObject(3), IID_IDataObject, IID_IDropTarget, DDO_DATAOBJECT, base);
  }
  {
    LiveBaseline base;
    FORMATETC f = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    CheckCounting(new CEnumFORMATETC(&f, 1, 0), IID_IEnumFORMATETC, IID_IDataObject, DDO_ENUMFORMAT, base);
  }
  {
    LiveBaseline base;
    CheckCounting(new CDropSource(0, 0), IID_IDropSource, IID_IDropTarget, DDO_DROPSOURCE, base);
  }
  {
    LiveBaseline base;
    CheckCounting(new CDropTarget(nullptr), IID_IDropTarget, IID_IDropSource, DDO_DROPTARGET, base);
  }
}

// The enumerator and its clone count as two DDO_ENUMFORMAT objects. The data object reaches 0 and
// goes while both still live, so neither holds a reference on it. Each enumerator goes only at its
// own last Release.
TEST(DragDropCounting, EnumeratorsAndClonesOutliveTheirDataObjectAndGoWithTheirOwnRelease) {
  LiveBaseline base;
  CDataObject* data = new CDataObject(3);
  IEnumFORMATETC* e = nullptr;
  ASSERT_EQ(S_OK, data->EnumFormatEtc(DATADIR_GET, &e));
  IEnumFORMATETC* clone = nullptr;
  ASSERT_EQ(S_OK, e->Clone(&clone));
  EXPECT_EQ(2, base.Delta(DDO_ENUMFORMAT));
  EXPECT_EQ(0u, data->Release());
  EXPECT_EQ(0, base.Delta(DDO_DATAOBJECT));
  EXPECT_EQ(0u, e->Release());
  EXPECT_EQ(1, base.Delta(DDO_ENUMFORMAT));
  EXPECT_EQ(0u, clone->Release());
  EXPECT_EQ(0, base.Delta(DDO_ENUMFORMAT));
}

// --- the data object ----------------------------------------------------------------

HGLOBAL TextBlock(const wchar_t* text) {
  // The byte count includes the terminating null; for example, L"abc" gives 8.
  size_t n = (wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
  memcpy(GlobalLock(h), text, n);
  GlobalUnlock(h);
  return h;
}

HGLOBAL DropBlock(const std::vector<std::wstring>& files) {
  // Room is made for the header plus one extra wide char, the list's final null, which
  // GMEM_ZEROINIT supplies. For example, {L"C:\\a"} takes sizeof(DROPFILES) + 2 + 10 bytes.
  size_t bytes = sizeof(DROPFILES) + sizeof(wchar_t);
  for (const auto& f : files) bytes += (f.size() + 1) * sizeof(wchar_t);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  BYTE* p = (BYTE*)GlobalLock(h);
  ((DROPFILES*)p)->pFiles = sizeof(DROPFILES);
  ((DROPFILES*)p)->fWide = TRUE;
  // The names start right after the header, as pFiles says, and each is followed by its own null.
  wchar_t* at = (wchar_t*)(p + sizeof(DROPFILES));
  for (const auto& f : files) {
    memcpy(at, f.c_str(), (f.size() + 1) * sizeof(wchar_t));
    at += f.size() + 1;
  }
  GlobalUnlock(h);
  return h;
}

// fRelease is TRUE, so the data object owns the block once SetData succeeds. The ASSERT only
// returns from this helper.
void Put(CDataObject* data, CLIPFORMAT cf, HGLOBAL block) {
  FORMATETC f = {cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m = {};
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = block;
  ASSERT_EQ(S_OK, data->SetData(&f, &m, TRUE));
}

// QueryGetData checks the format, the aspect, lindex (only -1) and the medium (only
// TYMED_HGLOBAL). A held format asked on another medium answers DV_E_FORMATETC, like a format the
// object lacks.
TEST(DataObject, AnswersOnlyWhatItHoldsAndHandsOutCopies) {
  CDataObject* data = new CDataObject(3);
  Put(data, CF_UNICODETEXT, TextBlock(L"abc"));
  FORMATETC text = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  FORMATETC files = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  struct Row {
    FORMATETC Format;
    HRESULT Want;
  } rows[] = {
      {text, S_OK},
      {files, DV_E_FORMATETC},
      {{CF_UNICODETEXT, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL}, DV_E_DVASPECT},
      {{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, 0, TYMED_HGLOBAL}, DV_E_LINDEX},
      {{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM}, DV_E_FORMATETC},
  };
  // The format number is printed so failing rows can be told apart.
  for (Row& r : rows) EXPECT_EQ(r.Want, data->QueryGetData(&r.Format)) << r.Format.cfFormat;

  STGMEDIUM m = {};
  ASSERT_EQ(S_OK, data->GetData(&text, &m));
  wchar_t* p = (wchar_t*)GlobalLock(m.hGlobal);
  EXPECT_STREQ(L"abc", p);
  p[0] = L'X';  // the caller's copy: the object keeps its own
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  ASSERT_EQ(S_OK, data->GetData(&text, &m));
  EXPECT_STREQ(L"abc", (wchar_t*)GlobalLock(m.hGlobal));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);

  // Three pairs at most.
  Put(data, CF_HDROP, DropBlock({L"C:\\a"}));
  Put(data, CF_TEXT, TextBlock(L"x"));
  FORMATETC more = {CF_OEMTEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM extra = {};
  extra.tymed = TYMED_HGLOBAL;
  extra.hGlobal = TextBlock(L"y");
  // CDataObject(3) holds three format-and-medium pairs, so a fourth SetData fails with
  // E_OUTOFMEMORY. The block then still belongs to the caller and is freed here.
  EXPECT_EQ(E_OUTOFMEMORY, data->SetData(&more, &extra, TRUE));
  GlobalFree(extra.hGlobal);

  IEnumFORMATETC* e = nullptr;
  // Only the get direction has an enumerator.
  EXPECT_EQ(E_NOTIMPL, data->EnumFormatEtc(DATADIR_SET, &e));
  ASSERT_EQ(S_OK, data->EnumFormatEtc(DATADIR_GET, &e));
  FORMATETC got[4];
  ULONG n = 0;
  // Formats come back in the order they were set: CF_UNICODETEXT, CF_HDROP, CF_TEXT. After one is
  // skipped, asking for four yields two and S_FALSE because fewer were left.
  EXPECT_EQ(S_OK, e->Skip(1));
  EXPECT_EQ(S_FALSE, e->Next(4, got, &n));
  ASSERT_EQ(2u, n);
  EXPECT_EQ(CF_HDROP, got[0].cfFormat);
  EXPECT_EQ(CF_TEXT, got[1].cfFormat);
  EXPECT_EQ(S_OK, e->Reset());
  // A null count pointer is accepted when one element is asked for.
  EXPECT_EQ(S_OK, e->Next(1, got, nullptr));
  EXPECT_EQ(CF_UNICODETEXT, got[0].cfFormat);
  IEnumFORMATETC* clone = nullptr;
  // The clone copies the position, which is one past the first format.
  ASSERT_EQ(S_OK, e->Clone(&clone));
  EXPECT_EQ(S_OK, clone->Next(1, got, nullptr));
  EXPECT_EQ(CF_HDROP, got[0].cfFormat);  // the clone goes on where the original was
  clone->Release();
  e->Release();
  data->Release();
}

// The shell helpers work through the start-up's desktop folder and allocator.
struct ShellHelpers {
  // Default member initialisers run before the constructor body, so these hold the pointers as
  // they were before anything is fetched.
  IShellFolder* SavedDesktop = g_App.Core.DesktopFolder;
  IMalloc* SavedMalloc = g_App.Core.ShellMalloc;
  ShellHelpers() {
    CoInitialize(nullptr);
    // They are fetched only when start-up has not set them already.
    if (!g_App.Core.DesktopFolder) SHGetDesktopFolder(&g_App.Core.DesktopFolder);
    if (!g_App.Core.ShellMalloc) SHGetMalloc(&g_App.Core.ShellMalloc);
  }
  ~ShellHelpers() {
    // Only what this helper fetched is released, then the saved pointers come back before COM is
    // uninitialised.
    if (!SavedDesktop && g_App.Core.DesktopFolder) g_App.Core.DesktopFolder->Release();
    if (!SavedMalloc && g_App.Core.ShellMalloc) g_App.Core.ShellMalloc->Release();
    g_App.Core.DesktopFolder = SavedDesktop;
    g_App.Core.ShellMalloc = SavedMalloc;
    CoUninitialize();
  }
};

// --- the drop decision --------------------------------------------------------------

struct DropLog {
  // Each fake appends a line here, and the tests compare the whole list, so the order of the calls
  // is checked as well.
  std::vector<std::string> Calls;
  // The fake menu returns this as the chosen command; 0 plays a dismissed menu.
  int MenuAnswer = 0;
  int MenuAsked = 0;
  UINT FolderDefault = 0;
  // These are what CellAt, CellItem, DraggedCell and ConfirmMany return: the cell, its button
  // (null for an empty cell), the dragged cell (-1 for none) and the many-files answer.
  int Cell = 0;
  ButtonInfo* Item = nullptr;
  int Dragged = -1;
  int Confirm = 1;
} g_Log;

// Keeps the low byte of each wide char, which is enough for the ASCII test paths. Null gives "".
std::string Narrow(const wchar_t* w) {
  std::string s;
  for (; w && *w; ++w) s += (char)*w;
  return s;
}

// Logs the operation, the number of sources, whether a target folder was given, the flags in hex
// and any menu command. It then frees the request and reports a started worker with 1.
int FakeStartFileWorker(FileOpRequest* r) {
  const char* op = r->Operation == FO_COPY ? "copy" : r->Operation == FO_MOVE ? "move" : "delete";
  char flags[16];
  wsprintfA(flags, "%x", r->Flags);
  int n = 0;
  // Sources is a run of null-terminated names ended by an empty one, so n counts the names.
  for (const wchar_t* s = r->Sources; *s; s += lstrlenW(s) + 1) ++n;
  g_Log.Calls.push_back(std::string(op) + " " + std::to_string(n) + (r->Folder ? " into folder" : "") +
                        " flags " + flags + (r->Command ? " cmd " + std::to_string(r->Command) : ""));
  FreeFileOpRequest(r);
  return 1;
}
// The argument string is freed from the process heap, since the drop code hands it over with the
// call.
int FakeStartRunWorker(ButtonInfo*, wchar_t* args) {
  g_Log.Calls.push_back("run " + Narrow(args));
  HeapFree(GetProcessHeap(), 0, args);
  return 1;
}
// Records the menu id and its default command, then answers with the scripted choice.
int FakeTrackMenu(int menuId, int defaultCommand) {
  g_Log.MenuAsked = menuId;
  g_Log.Calls.push_back("menu " + std::to_string(menuId) + " default " + std::to_string(defaultCommand));
  return g_Log.MenuAnswer;
}
int FakeCellAt(POINTL) { return g_Log.Cell; }
ButtonInfo* FakeCellItem(int) { return g_Log.Item; }
int FakeDragged() { return g_Log.Dragged; }
// Logs how many files the drop asked about; the scripted answer decides whether they are added.
int FakeConfirm(int count) {
  g_Log.Calls.push_back("confirm " + std::to_string(count));
  return g_Log.Confirm;
}
// Frees the template's texts and shell item list and returns a static button, so the add counts as
// done.
ButtonInfo* FakeAddButton(NewButtonTemplate* t, int list) {
  // Files and text come as a File, shell items as a list and a Name.
  const wchar_t* what = t->Button.File ? PathFindFileNameW(t->Button.File) : t->Button.Name;
  g_Log.Calls.push_back("add " + Narrow(what) + " list " + std::to_string(list) + " control " +
                        std::to_string(t->Control));
  if (t->Button.File) HeapFree(GetProcessHeap(), 0, t->Button.File);
  if (t->Button.Name) HeapFree(GetProcessHeap(), 0, t->Button.Name);
  FreePidl(t->Button.ShellItem);
  static ButtonInfo added;
  return &added;
}
// Logs how many buttons the drop added in all.
void FakeAfterAdd(int added, int) { g_Log.Calls.push_back("saved " + std::to_string(added)); }
UINT FakeFolderDefault() { return g_Log.FolderDefault; }

// Swaps the drop target's and the file operations' platform hooks for the fakes above. TearDown
// restores them, with the folder default, after each test.
class DropDecision : public testing::Test {
 protected:
  void SetUp() override {
    savedDrop_ = g_DropPlatform;
    savedOps_ = g_FileOpsPlatform;
    savedSettings_ = g_App.Settings.FolderDefault;
    // g_Log is global, so each test starts from a clean record.
    g_Log = DropLog{};
    // The clipboard formats, g_ShellIdListFormat among them, must exist before any data object
    // uses them.
    RegisterDragFormats();
    // Starting from an empty hook table leaves no hook from an earlier run in place.
    g_DropPlatform = DropTargetPlatform{};
    g_DropPlatform.CellAt = FakeCellAt;
    g_DropPlatform.CellItem = FakeCellItem;
    g_DropPlatform.DraggedCell = FakeDragged;
    g_DropPlatform.ConfirmMany = FakeConfirm;
    g_DropPlatform.AddButton = FakeAddButton;
    g_DropPlatform.AfterAdd = FakeAfterAdd;
    g_DropPlatform.FolderDefault = FakeFolderDefault;
    g_FileOpsPlatform.StartFileWorker = FakeStartFileWorker;
    g_FileOpsPlatform.StartRunWorker = FakeStartRunWorker;
    g_FileOpsPlatform.TrackDropMenu = FakeTrackMenu;
    // The folder lies on C:, the "other drive" files on Z: (the Linux side).
    folder_ = dir_.File(L"target");
    CreateDirectoryW(folder_.c_str(), nullptr);
  }
  void TearDown() override {
    g_DropPlatform = savedDrop_;
    g_FileOpsPlatform = savedOps_;
    g_App.Settings.FolderDefault = savedSettings_;
  }
  ShellHelpers shell_;
  TempDir dir_;
  std::wstring folder_;
  DropTargetPlatform savedDrop_;
  FileOpsPlatform savedOps_;
  UINT savedSettings_;
};

// Kinds of button under the drop point, built in the switch below. DRAGGED_SELF is a folder that
// is also the cell being dragged.
enum Target { EMPTY, PROGRAM, DOCUMENT, RECYCLE, CHILDMENU, FOLDER, MISSING_FOLDER, URL, DRAGGED_SELF };
// Bits: FILES puts CF_HDROP in the data object and TEXT puts CF_UNICODETEXT.
enum Formats { FILES = 1, TEXT = 2, FILES_AND_TEXT = 3 };

struct DropRow {
  const char* Name;
  Target Kind;
  Formats Offered;
  // 1 takes the two files from the temporary folder, 0 takes the Z:\tmp names.
  int SameDrive;
  UINT FolderDefault;
  DWORD EntryKeys;  // MK_ bits when the drag came in
  DWORD DropKeys;   // MK_ bits at the drop
  int MenuAnswer;
  DWORD WantEffect;
  std::vector<std::string> WantCalls;
};

// Each row runs DragEnter, DragOver and Drop on a fresh target and data object, then compares the
// effect and the logged calls. On the same drive a folder takes a move and Ctrl turns it into a
// copy; across drives it copies and Shift moves. A right drag shows menu 131 or 132 and acts on
// the chosen command, doing nothing when dismissed. Refused targets give DROPEFFECT_NONE and no
// calls.
TEST_F(DropDecision, EachTargetKindTakesTheOperationItsKindKeysAndDrivesGive) {
  const DWORD L = MK_LBUTTON, R = MK_RBUTTON, SH = MK_SHIFT, CT = MK_CONTROL;
  const DropRow rows[] = {
      {"empty cell adds a button per file", EMPTY, FILES, 1, 0, L, 0, 0, DROPEFFECT_LINK,
       {"confirm 2", "add a.txt list 0 control 7", "add b.txt list 0 control 7", "saved 2"}},
      {"empty cell with Shift adds unclassified", EMPTY, FILES, 1, 0, L, SH, 0, DROPEFFECT_LINK,
       {"confirm 2", "add a.txt list 0 control 5", "add b.txt list 0 control 5", "saved 2"}},
      {"program runs with the files", PROGRAM, FILES, 1, 0, L, 0, 0, DROPEFFECT_MOVE, {"confirm 2", "run @a.txt @b.txt"}},
      {"document runs with dropped text", DOCUMENT, TEXT, 1, 0, L, 0, 0, DROPEFFECT_LINK, {"run some words"}},
      {"recycle bin deletes with undo", RECYCLE, FILES, 1, 0, L, 0, 0, DROPEFFECT_MOVE,
       {"delete 2 flags 50"}},
      {"recycle bin with Shift deletes for good", RECYCLE, FILES, 1, 0, L, SH, 0, DROPEFFECT_MOVE,
       {"delete 2 flags 10"}},
      {"recycle bin, right drag, menu keeps undo", RECYCLE, FILES, 1, 0, R, SH, 40046, DROPEFFECT_MOVE,
       {"menu 132 default 40046", "delete 2 flags 50 cmd 40046"}},
      {"recycle bin, right drag, delete completely", RECYCLE, FILES, 1, 0, R, 0, 40047, DROPEFFECT_MOVE,
       {"menu 132 default 40046", "delete 2 flags 10 cmd 40047"}},
      {"child menu adds into its menu", CHILDMENU, FILES, 1, 0, L, 0, 0, DROPEFFECT_LINK,
       {"confirm 2", "add a.txt list 32771 control 6", "add b.txt list 32771 control 6", "saved 2"}},
      {"folder, same drive moves", FOLDER, FILES, 1, 0, L, 0, 0, DROPEFFECT_MOVE,
       {"move 2 into folder flags 40"}},
      {"folder, same drive, Ctrl copies", FOLDER, FILES, 1, 0, L, CT, 0, DROPEFFECT_COPY,
       {"copy 2 into folder flags 40"}},
      {"folder, other drive copies", FOLDER, FILES, 0, 0, L, 0, 0, DROPEFFECT_COPY, {"copy 2 into folder flags 40"}},
      {"folder, other drive, Shift moves", FOLDER, FILES, 0, 0, L, SH, 0, DROPEFFECT_MOVE,
       {"move 2 into folder flags 40"}},
      {"folder, copy by default, same drive", FOLDER, FILES, 1, 1, L, 0, 0, DROPEFFECT_COPY,
       {"copy 2 into folder flags 40"}},
      {"folder, move by default, other drive", FOLDER, FILES, 0, 2, L, 0, 0, DROPEFFECT_MOVE,
       {"move 2 into folder flags 40"}},
      {"folder, right drag, menu copies", FOLDER, FILES, 1, 0, R, 0, 40042, DROPEFFECT_MOVE,
       {"menu 131 default 40043", "copy 2 into folder flags 40 cmd 40042"}},
      {"folder, right drag, menu dismissed", FOLDER, FILES, 1, 0, R, 0, 0, DROPEFFECT_MOVE,
       {"menu 131 default 40043"}},
      {"folder that is missing refuses", MISSING_FOLDER, FILES, 1, 0, L, 0, 0, DROPEFFECT_NONE, {}},
      {"recycle bin refuses text", RECYCLE, TEXT, 1, 0, L, 0, 0, DROPEFFECT_NONE, {}},
      {"URL button refuses files", URL, FILES, 1, 0, L, 0, 0, DROPEFFECT_NONE, {}},
      {"the dragged button itself refuses", DRAGGED_SELF, FILES, 1, 0, L, 0, 0, DROPEFFECT_NONE, {}},
      {"program with files and text runs once with the files", PROGRAM, FILES_AND_TEXT, 1, 0, L, 0, 0,
       DROPEFFECT_MOVE, {"confirm 2", "run @a.txt @b.txt"}},
  };
  // The Z: names are only passed on to the fakes, which never open them.
  std::wstring near1 = dir_.File(L"a.txt"), near2 = dir_.File(L"b.txt");
  std::wstring far1 = L"Z:\\tmp\\a.txt", far2 = L"Z:\\tmp\\b.txt";
  // A folder path that is never created, used by the MISSING_FOLDER row.
  std::wstring missing = dir_.File(L"gone");
  for (const DropRow& row : rows) {
    SCOPED_TRACE(row.Name);
    g_Log = DropLog{};
    g_Log.FolderDefault = row.FolderDefault;
    g_App.Settings.FolderDefault = row.FolderDefault;
    g_Log.MenuAnswer = row.MenuAnswer;
    // Each row gets a fresh zeroed button, filled by kind below. An EMPTY row leaves it unused.
    ButtonInfo item = {};
    std::wstring file;
    switch (row.Kind) {
      case EMPTY: break;
      case PROGRAM: item.Type = 1; file = L"C:\\windows\\notepad.exe"; break;
      case DOCUMENT: item.Type = 2; file = L"C:\\windows\\win.ini"; break;
      case RECYCLE: item.Type = IT_RECYCLEBIN; break;
      case CHILDMENU: item.Type = IT_CHILDMENU; item.SubMenuIdx = 3; break;
      case FOLDER: item.Type = IT_FOLDER; file = folder_; break;
      case MISSING_FOLDER: item.Type = IT_FOLDER; file = missing; break;
      case URL: item.Type = 4; file = L"http://example.invalid/"; break;
      case DRAGGED_SELF: item.Type = IT_FOLDER; file = folder_; g_Log.Dragged = 0; break;
    }
    // This points into file, which lives to the end of the iteration, past the Drop.
    item.File = file.empty() ? nullptr : &file[0];
    // A null button from CellItem makes the target treat the cell as empty.
    g_Log.Item = row.Kind == EMPTY ? nullptr : &item;

    CDataObject* data = new CDataObject(3);
    std::vector<std::wstring> files = row.SameDrive ? std::vector<std::wstring>{near1, near2}
                                                    : std::vector<std::wstring>{far1, far2};
    if (row.Offered & FILES) Put(data, CF_HDROP, DropBlock(files));
    if (row.Offered & TEXT) Put(data, CF_UNICODETEXT, TextBlock(L"some words"));
    CDropTarget* target = new CDropTarget(nullptr);
    POINTL pt = {5, 5};
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // DragEnter gets the row's mouse button plus the drop's Shift and Ctrl bits, so entry and
    // drag-over see the same modifiers.
    target->DragEnter(data, row.EntryKeys | (row.DropKeys & (MK_SHIFT | MK_CONTROL)), pt, &effect);
    EXPECT_EQ(row.WantEffect, effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // DragOver gets only the drop keys, and it answers a refused target with E_INVALIDARG.
    HRESULT over = target->DragOver(row.DropKeys, pt, &effect);
    EXPECT_EQ(row.WantEffect, effect);
    EXPECT_EQ(row.WantEffect == DROPEFFECT_NONE ? E_INVALIDARG : S_OK, over);
    // The drop itself goes where the drag-over said (a refused drag-over
    // never drops); a refused target still takes nothing when asked.
    effect = DROPEFFECT_MOVE;
    target->Drop(data, row.DropKeys, pt, &effect);
    EXPECT_EQ((DWORD)DROPEFFECT_NONE, effect) << "the source must never delete after a move";
    EXPECT_EQ(0u, target->Release());
    EXPECT_EQ(0u, data->Release());

    // Each '@' in an expected line becomes the folder of the row's files, so "run @a.txt @b.txt"
    // names full paths.
    std::vector<std::string> want;
    for (std::string w : row.WantCalls) {
      for (size_t at; (at = w.find('@')) != std::string::npos;)
        w.replace(at, 1, Narrow((row.SameDrive ? dir_.Path + L"\\" : std::wstring(L"Z:\\tmp\\")).c_str()));
      want.push_back(w);
    }
    // The whole call list must match in order, including the confirm line before adds and runs.
    EXPECT_EQ(want, g_Log.Calls);
  }
}

// ConfirmMany answers 0, so the two files are refused. The text in the same data object still
// becomes one button, and Drop returns S_OK.
TEST_F(DropDecision, ManyFilesRefusedAddNothingButTextInTheSameDropStillMakesOneButton) {
  g_Log.Item = nullptr;
  g_Log.Confirm = 0;
  CDataObject* data = new CDataObject(3);
  Put(data, CF_HDROP, DropBlock({L"C:\\a", L"C:\\b"}));
  Put(data, CF_UNICODETEXT, TextBlock(L"C:\\note.txt"));
  CDropTarget* target = new CDropTarget(nullptr);
  DWORD effect = 0;
  target->DragEnter(data, MK_LBUTTON, POINTL{1, 1}, &effect);
  EXPECT_EQ(S_OK, target->Drop(data, 0, POINTL{1, 1}, &effect));
  EXPECT_EQ((std::vector<std::string>{"confirm 2", "add note.txt list 0 control 1", "saved 1"}), g_Log.Calls);
  target->Release();
  data->Release();
}

// DropFileOperation straight: nothing is deleted for want of a folder, and
// each drop menu offers only its own commands.
TEST_F(DropDecision, NothingIsDeletedWithoutTheRecycleBinAsking) {
  // DropFileOperation reads the locked DROPFILES block as an HDROP. It returns 0 and starts
  // nothing when there is no folder and no DFO_DELETE, when both are given, or when the menu
  // answer belongs to the other menu. Only a matching pairing starts a worker and returns 1.
  HGLOBAL block = DropBlock({dir_.File(L"keep.txt")});
  HDROP drop = (HDROP)GlobalLock(block);
  struct Row {
    const char* Name;
    const wchar_t* Folder;
    UINT DropFlags;
    int Menu;
    int Want;
    std::vector<std::string> Calls;
  } rows[] = {
      {"no folder, no recycle bin", nullptr, 0, 0, 0, {}},
      {"no folder, menu asked", nullptr, DFO_MENU, 40046, 0, {}},
      {"a folder and a delete at once", folder_.c_str(), DFO_DELETE, 0, 0, {}},
      {"recycle bin menu answered with a folder command", nullptr, DFO_DELETE | DFO_MENU, 40042, 0,
       {"menu 132 default 40046"}},
      {"folder menu answered with delete", folder_.c_str(), DFO_MENU, 40047, 0, {"menu 131 default 40043"}},
      {"recycle bin", nullptr, DFO_DELETE, 0, 1, {"delete 1 flags 10"}},
      {"recycle bin menu: moving to the bin keeps undo", nullptr, DFO_DELETE | DFO_MENU, 40046, 1,
       {"menu 132 default 40046", "delete 1 flags 50 cmd 40046"}},
      {"recycle bin menu: deleting completely", nullptr, DFO_DELETE | DFO_MENU, 40047, 1,
       {"menu 132 default 40046", "delete 1 flags 10 cmd 40047"}},
      {"folder menu: update", folder_.c_str(), DFO_MENU, 40044, 1,
       {"menu 131 default 40043", "move 1 into folder flags 10 cmd 40044"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    g_Log = DropLog{};
    g_App.Settings.FolderDefault = 0;
    g_Log.MenuAnswer = r.Menu;
    EXPECT_EQ(r.Want, DropFileOperation(drop, r.Folder, FOF_NOCONFIRMATION, r.DropFlags, 0, 0));
    EXPECT_EQ(r.Calls, g_Log.Calls);
  }
  GlobalUnlock(block);
  GlobalFree(block);
}

// --- shell item lists ---------------------------------------------------------------

// A "Shell IDList Array" block: the count, the offsets, the parent list
// and the children, as another program hands it over.
std::vector<BYTE> ShellIdListBlock(LPCITEMIDLIST parent, const std::vector<LPCITEMIDLIST>& children) {
  // The layout is that of a CIDA: a UINT count n, then n + 1 UINT offsets with the parent first,
  // then the lists. 4 * n + 8 covers the count and the table, so for one child the parent starts
  // at byte 12.
  UINT n = (UINT)children.size();
  std::vector<BYTE> block(4 * n + 8);
  memcpy(&block[0], &n, 4);
  // Each list goes at the block's current end, whose offset is written to its slot before the
  // bytes are appended.
  auto append = [&](LPCITEMIDLIST list, size_t slot) {
    UINT at = (UINT)block.size();
    memcpy(&block[4 + 4 * slot], &at, 4);
    const BYTE* p = (const BYTE*)list;
    block.insert(block.end(), p, p + PidlSize(list));
  };
  append(parent, 0);
  for (UINT i = 0; i < n; ++i) append(children[i], i + 1);
  return block;
}

// Copies the bytes into a moveable global block, the medium SetData takes.
HGLOBAL Block(const std::vector<BYTE>& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// Reads a slot's table offset; slot 0 is the parent and slot i + 1 is child i.
UINT Offset(const std::vector<BYTE>& block, int slot) {
  UINT at;
  memcpy(&at, &block[4 + 4 * slot], 4);
  return at;
}
// Writes the low bytes of value at a byte position, for example 2 bytes over an item's size field
// at the start of a list.
void SetWord(std::vector<BYTE>& block, size_t at, UINT value, int bytes) { memcpy(&block[at], &value, bytes); }

// Shell items dropped on an empty cell become buttons of their own; a
// block whose table or lists reach past its end adds nothing it cannot read.
TEST_F(DropDecision, ShellItemsBecomeButtonsAndABrokenBlockAddsOnlyWhatLiesInside) {
  // The parent is the target folder's list, and each child is the last item of a file in it.
  LPITEMIDLIST parent = nullptr;
  ASSERT_TRUE(ParsePathToPidl(folder_.c_str(), &parent));
  std::vector<LPITEMIDLIST> files;
  std::vector<LPCITEMIDLIST> children;
  for (const wchar_t* name : {L"one.txt", L"two.txt", L"three.txt"}) {
    std::wstring path = folder_ + L"\\" + name;
    WriteFileBytes(path, "x");
    LPITEMIDLIST full = nullptr, dummy = nullptr;
    ASSERT_TRUE(ParsePathToPidl(path.c_str(), &full));
    files.push_back(full);
    // SplitPidl's parent part is freed at once, while full is kept in files until the test ends.
    children.push_back(SplitPidl(full, &dummy));
    FreePidl(dummy);
  }
  const std::vector<BYTE> good = ShellIdListBlock(parent, children);
  const UINT size = (UINT)good.size();
  // A sound block asks once about three files and adds each as a shell item on the empty cell.
  const std::string all[] = {"confirm 3", "add one.txt list 0 control 5", "add two.txt list 0 control 5",
                             "add three.txt list 0 control 5", "saved 3"};
  // Each row damages a copy of the sound block. A count of 0x40000000 makes 4 * count exactly
  // 2^32, which is 0 in 32-bit arithmetic. Byte 4 holds the parent's offset and byte 12 the second
  // child's. 0xFFF0 over an item's first two bytes makes the item reach past the end. A broken
  // parent or table adds nothing, while a broken second child keeps the first.
  struct Row {
    const char* Name;
    void (*Break)(std::vector<BYTE>& block);
    std::vector<std::string> Want;
  } rows[] = {
      {"a sound block", [](std::vector<BYTE>&) {}, {all[0], all[1], all[2], all[3], all[4]}},
      {"a count that wraps the table's size on 32 bits", [](std::vector<BYTE>& b) { SetWord(b, 0, 0x40000000u, 4); },
       {}},
      {"the largest count", [](std::vector<BYTE>& b) { SetWord(b, 0, 0xFFFFFFFFu, 4); }, {}},
      {"a table one entry longer than the block", [](std::vector<BYTE>& b) { SetWord(b, 0, (UINT)(b.size() - 8) / 4 + 1, 4); },
       {}},
      {"the parent past the end", [](std::vector<BYTE>& b) { SetWord(b, 4, (UINT)b.size(), 4); }, {}},
      {"the parent's first item running past the end",
       [](std::vector<BYTE>& b) { SetWord(b, Offset(b, 0), 0xFFF0, 2); }, {}},
      // A table broken at the second item is read no further.
      {"the second item past the end", [](std::vector<BYTE>& b) { SetWord(b, 12, (UINT)b.size() - 1, 4); },
       {all[0], all[1], "saved 1"}},
      {"the second item's list running past the end",
       [](std::vector<BYTE>& b) { SetWord(b, Offset(b, 2), 0xFFF0, 2); }, {all[0], all[1], "saved 1"}},
  };
  // Each row starts from a fresh record and a fresh copy, so no damage carries over.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    g_Log = DropLog{};
    std::vector<BYTE> block = good;
    row.Break(block);
    // The offsets were computed for the sound block's size, so a Break that changed the size would
    // test something else.
    ASSERT_EQ(size, block.size());
    CDataObject* data = new CDataObject(3);
    Put(data, (CLIPFORMAT)g_ShellIdListFormat, Block(block));
    CDropTarget* target = new CDropTarget(nullptr);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    target->DragEnter(data, MK_LBUTTON, POINTL{1, 1}, &effect);
    // When copy or link is offered, an empty cell takes shell items as a link.
    EXPECT_EQ((DWORD)DROPEFFECT_LINK, effect);
    HRESULT hr = target->Drop(data, 0, POINTL{1, 1}, &effect);
    // Drop reports E_INVALIDARG when it added nothing and S_OK otherwise.
    EXPECT_EQ(row.Want.empty() ? E_INVALIDARG : S_OK, hr);
    EXPECT_EQ(row.Want, g_Log.Calls);
    target->Release();
    data->Release();
  }
  FreePidl(parent);
  for (LPITEMIDLIST f : files) FreePidl(f);
}

// An add that fails after the store classified the target: the template
// holds what the drop put in and what the classification added (a tip, an
// icon). One whose button went again meanwhile: the button took the fields
// (the list is kept here to see it is not freed again) and left none.
enum FailedAdd { ADD_REFUSED, ADD_WENT };
// Which failure FailingAddButton plays for the current row.
FailedAdd g_FailedAdd;
// The non-null texts left in the refused template, which the drop must free through the store.
std::vector<void*> g_TemplateTexts;
HICON g_TemplateIcon;
// The shell item list taken over in ADD_WENT; the test checks it and frees it later.
LPITEMIDLIST g_TakenList;
ButtonInfo* FailingAddButton(NewButtonTemplate* t, int) {
  ButtonInfo& b = t->Button;
  // Takes over the list, frees the texts and zeroes the template, so the drop code finds nothing
  // of its own to free.
  if (g_FailedAdd == ADD_WENT) {
    g_TakenList = b.ShellItem;
    HeapFree(GetProcessHeap(), 0, b.File);
    HeapFree(GetProcessHeap(), 0, b.Name);
    memset(&b, 0, sizeof b);
    return nullptr;
  }
  // Adds a tip and an icon, so the drop must free more than it put in.
  b.Tip = StoreDupString(L"tip");
  b.Icon[0] = g_TemplateIcon = CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
  for (void* text : {(void*)b.File, (void*)b.Name, (void*)b.Tip})
    if (text) g_TemplateTexts.push_back(text);
  return nullptr;
}

std::vector<void*> g_FreedBlocks;
// Installed as g_StoreFreeing, this records each block the store frees.
int RecordFreed(void* block) {
  g_FreedBlocks.push_back(block);
  return 0;
}

// Each row drops one file, as a file list, as text or as a shell item, onto an empty cell whose
// add fails. Only what gets freed is checked.
TEST_F(DropDecision, AFailedAddFreesWhatTheTemplateHeldAndNoListTwice) {
  LPITEMIDLIST parent = nullptr, full = nullptr, dummy = nullptr;
  ASSERT_TRUE(ParsePathToPidl(folder_.c_str(), &parent));
  std::wstring path = folder_ + L"\\one.txt";
  WriteFileBytes(path, "x");
  ASSERT_TRUE(ParsePathToPidl(path.c_str(), &full));
  LPCITEMIDLIST child = SplitPidl(full, &dummy);
  const std::vector<BYTE> items = ShellIdListBlock(parent, {child});
  g_DropPlatform.AddButton = FailingAddButton;
  // From here on every block freed through the store is recorded, until the hook is reset after
  // the loop.
  g_StoreFreeing = RecordFreed;
  struct Row {
    const char* Name;
    CLIPFORMAT Format;
    FailedAdd How;
  } rows[] = {
      {"files", CF_HDROP, ADD_REFUSED},
      {"text", CF_UNICODETEXT, ADD_REFUSED},
      {"shell items", (CLIPFORMAT)g_ShellIdListFormat, ADD_REFUSED},
      {"shell items whose button went", (CLIPFORMAT)g_ShellIdListFormat, ADD_WENT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    g_Log = DropLog{};
    g_FailedAdd = row.How;
    g_TemplateTexts.clear();
    g_FreedBlocks.clear();
    g_TemplateIcon = nullptr;
    g_TakenList = nullptr;
    CDataObject* data = new CDataObject(3);
    if (row.Format == CF_HDROP) Put(data, CF_HDROP, DropBlock({path}));
    else if (row.Format == CF_UNICODETEXT) Put(data, CF_UNICODETEXT, TextBlock(path.c_str()));
    else Put(data, row.Format, Block(items));
    CDropTarget* target = new CDropTarget(nullptr);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    target->DragEnter(data, MK_LBUTTON, POINTL{1, 1}, &effect);
    target->Drop(data, 0, POINTL{1, 1}, &effect);
    target->Release();
    data->Release();
    // The two texts are the one the drop set (File or Name) and the added tip; both must be among
    // the freed blocks.
    if (row.How == ADD_REFUSED) {
      EXPECT_EQ(2u, g_TemplateTexts.size());
      for (void* text : g_TemplateTexts)
        EXPECT_NE(g_FreedBlocks.end(), std::find(g_FreedBlocks.begin(), g_FreedBlocks.end(), text)) << "a text leaked";
      ICONINFO info = {};
      // GetIconInfo fails for a destroyed icon handle, so FALSE shows the icon was destroyed.
      EXPECT_FALSE(GetIconInfo(g_TemplateIcon, &info)) << "the icon leaked";
    } else {
      ASSERT_TRUE(g_TakenList);
      // HeapValidate checks that the list's block is still allocated; the test then frees it
      // itself.
      EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, g_TakenList)) << "the button's list was freed again";
      FreePidl(g_TakenList);
    }
  }
  g_StoreFreeing = nullptr;
  FreePidl(dummy);
  FreePidl(full);
  FreePidl(parent);
}

// A drop ends the window's press-and-hold and drag-hover timers; a drag
// that only leaves keeps the pending close of a menu it opened (timer 9).
TEST_F(DropDecision, ALeaveAndADropEndTheirTimers) {
  // A hidden popup STATIC window gives the target real timers to end.
  HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, w);
  // The timers are listed in the order of Row.Left.
  const UINT_PTR timers[] = {TIMER_PRESSHOLD, TIMER_DRAGHOVER_PAGE, TIMER_DRAGHOVER_MENU};
  struct Row {
    const char* Name;
    bool Drop;
    bool Left[3];  // still set afterwards: 4, 8, 9
  } rows[] = {{"drag left", false, {false, false, true}}, {"dropped", true, {false, false, false}}};
  for (const Row& r : rows) {
    // All three are set anew for each row, with a period long enough that none fires during the
    // check.
    for (UINT_PTR id : timers) SetTimer(w, id, 100000, nullptr);
    CDropTarget* target = new CDropTarget(w);
    DWORD effect = 0;
    if (r.Drop) target->Drop(nullptr, 0, POINTL{1, 1}, &effect);
    else target->DragLeave();
    target->Release();
    // KillTimer returns nonzero only for a timer still set, and it also removes that timer, so the
    // next row starts with none left.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.Left[i], KillTimer(w, timers[i]) != FALSE) << r.Name << " timer " << timers[i];
  }
  DestroyWindow(w);
}

// Default 0 moves on the same drive and copies across drives; Shift forces a move and Ctrl a copy.
// Default 1 copies and default 2 moves. From a child menu, rows {1, 1, 1} and {2, 1, 0} follow the
// drive rule instead, moving and copying.
TEST(FolderOperation, CopyOrMoveByDefaultsDriveKeysAndChildMenu) {
  struct Row {
    UINT FolderDefault;
    int FromMenu, SameRoot;
    UINT Keys;
    UINT Want;
  } rows[] = {
      {0, 0, 0, 0, FO_COPY},          {0, 0, 0, MK_SHIFT, FO_MOVE},   {0, 0, 1, 0, FO_MOVE},
      {0, 0, 1, MK_CONTROL, FO_COPY}, {1, 0, 1, 0, FO_COPY},          {1, 0, 1, MK_SHIFT, FO_MOVE},
      {1, 1, 1, 0, FO_MOVE},          {2, 0, 0, 0, FO_MOVE},          {2, 1, 0, 0, FO_COPY},
      {2, 1, 1, 0, FO_MOVE},          {3, 0, 0, MK_CONTROL, FO_COPY}, {0, 1, 0, MK_SHIFT, FO_MOVE},
  };
  // Every field is printed so a failing row can be identified.
  for (const Row& r : rows)
    EXPECT_EQ(r.Want, ChooseFolderOperation(r.FolderDefault, r.FromMenu, r.SameRoot, r.Keys))
        << r.FolderDefault << " menu " << r.FromMenu << " same " << r.SameRoot << " keys " << r.Keys;
}

// --- the drag out ------------------------------------------------------------------

// What the data object of a drag holds, read as a receiving program reads it.
struct DragData {
  // Stays false when BuildDragData gave no data object.
  bool Made = false;
  std::wstring Text;
  bool HasFiles = false;
  std::vector<std::wstring> Files;
  bool HasItems = false;
  std::vector<std::wstring> Items;  // the path of the parent and item i together
};

// Reads the text, the file list and the shell items, each only when GetData offers it. It then
// releases the data object, taking over the caller's reference.
DragData ReadDragData(CDataObject* data) {
  DragData d;
  if (!data) return d;
  d.Made = true;
  FORMATETC f = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m = {};
  if (data->GetData(&f, &m) == S_OK) {
    d.Text = (const wchar_t*)GlobalLock(m.hGlobal);
    GlobalUnlock(m.hGlobal);
    ReleaseStgMedium(&m);
  }
  f.cfFormat = CF_HDROP;
  if (data->GetData(&f, &m) == S_OK) {
    d.HasFiles = true;
    HDROP drop = (HDROP)GlobalLock(m.hGlobal);
    // An index of 0xFFFFFFFF makes DragQueryFileW return the number of names.
    UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      wchar_t* name = DropFileName(drop, i);
      // "?" marks a name DropFileName could not return, so a miss shows up in the comparison.
      d.Files.push_back(name ? name : L"?");
      if (name) HeapFree(GetProcessHeap(), 0, name);
    }
    GlobalUnlock(m.hGlobal);
    ReleaseStgMedium(&m);
  }
  // The shell IDList block is read as a CIDA: offset 0 is the parent and offset i + 1 is item i.
  f.cfFormat = (CLIPFORMAT)g_ShellIdListFormat;
  if (data->GetData(&f, &m) == S_OK) {
    d.HasItems = true;
    const BYTE* p = (const BYTE*)GlobalLock(m.hGlobal);
    const CIDA* c = (const CIDA*)p;
    for (UINT i = 0; i < c->cidl; ++i) {
      // Joining parent and item gives an absolute list to take the path from, or "?" when either
      // step fails.
      LPITEMIDLIST full = CombinePidl((LPCITEMIDLIST)(p + c->aoffset[0]), (LPCITEMIDLIST)(p + c->aoffset[i + 1]));
      wchar_t path[MAX_PATH] = L"?";
      if (!full || !SHGetPathFromIDListW(full, path)) lstrcpyW(path, L"?");
      d.Items.push_back(path);
      FreePidl(full);
    }
    GlobalUnlock(m.hGlobal);
    ReleaseStgMedium(&m);
  }
  // Releases the reference BuildDragData handed out.
  data->Release();
  return d;
}

// InputTest supplies the pages and buttons; shell helpers and a temporary folder are added for the
// paths.
class ButtonDragOut : public InputTest {
 protected:
  ShellHelpers shell_;
  TempDir dir_;
};

// The launcher's source answers from the pressed button: a file or folder
// goes out as its path, its file name and its shell item; a URL as text;
// a special folder only as its shell item.
TEST_F(ButtonDragOut, TheDataObjectOfAButtonCarriesWhatItsKindHas) {
  // The formats must be registered before BuildDragData uses the shell IDList format.
  MakePages(1);
  RegisterDragFormats();
  std::wstring doc = dir_.File(L"doc.txt"), url = L"http://example.invalid/";
  WriteFileBytes(doc, "d");
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  struct Row {
    const char* Name;
    UINT Type;
    std::wstring File;
    bool Made;
    std::wstring Text;
    bool HasFiles;
    std::vector<std::wstring> Files;
    bool HasItems;
    std::vector<std::wstring> Items;
  } rows[] = {
      {"a document", 2, doc, true, doc, true, {doc}, true, {doc}},
      {"a folder", 3, dir_.Path, true, dir_.Path, true, {dir_.Path}, true, {dir_.Path}},
      {"a URL", 4, url, true, url, false, {}, false, {}},
      {"a special folder", IT_FOLDERLIKE | CSIDL_WINDOWS, L"", true, L"", false, {}, true, {windows}},
      {"a plug-in item", 5, L"Sample.dll", false, L"", false, {}, false, {}},
  };
  int column = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    // Each row gets its own column on page 0, so no two buttons share a cell.
    ButtonInfo* b = Add(0, r.Name, column++, 0, r.Type);
    ASSERT_NE(nullptr, b);
    // An empty File, as for the special folder, leaves the button's File as Add set it.
    if (!r.File.empty()) b->File = StoreDupString(r.File.c_str());
    // The source finds its button by list and index.
    CDropSource* source = new CDropSource(b->List, b->Index);
    // For the plug-in item BuildDragData returns null, which ReadDragData reports as Made false.
    DragData d = ReadDragData(BuildDragData(source));
    source->Release();
    EXPECT_EQ(r.Made, d.Made);
    EXPECT_EQ(r.Text, d.Text);
    EXPECT_EQ(r.HasFiles, d.HasFiles) << "a file list only with file names in it";
    EXPECT_EQ(r.Files, d.Files);
    EXPECT_EQ(r.HasItems, d.HasItems);
    EXPECT_EQ(r.Items, d.Items);
  }
}

// Entries of the two folders of a merged folder menu: their shell items
// share the common parent, each item relative to it.
class FolderEntriesSource : public CItemDropSource {
 public:
  std::vector<std::wstring> Paths;
  // DII_COUNT answers the number of paths, and DII_FILES answers nonzero. DII_TEXT copies the path
  // when out is given and returns its length, so a null out asks only for the length. Other kinds
  // put a new list in out (the parent for DII_PARENT, otherwise the last item alone) and return
  // its size, or 0 on failure.
  int GetDragItemInfo(int kind, int index, void* out) override {
    if (kind == DII_COUNT) return (int)Paths.size();
    if (kind == DII_FILES) return 1;
    if (index < 0 || index >= (int)Paths.size()) return 0;
    if (kind == DII_TEXT) {
      if (out) lstrcpyW((wchar_t*)out, Paths[index].c_str());
      return (int)Paths[index].size();
    }
    LPITEMIDLIST full = nullptr, parent = nullptr;
    if (!ParsePathToPidl(Paths[index].c_str(), &full)) return 0;
    LPCITEMIDLIST last = SplitPidl(full, &parent);
    // The parent from SplitPidl is kept only for DII_PARENT; otherwise the last item is copied
    // alone and the parent is freed.
    LPITEMIDLIST result = kind == DII_PARENT ? parent : CombinePidl(nullptr, last);
    if (kind != DII_PARENT) FreePidl(parent);
    FreePidl(full);
    *(LPITEMIDLIST*)out = result;
    return result ? (int)PidlSize(result) : 0;
  }
  void NotifyDragState(int) override {}
};

// a and b lie in different folders, so each item must carry its own path back instead of both
// sitting under a's folder.
TEST_F(ButtonDragOut, EntriesOfTwoFoldersGoOutUnderTheirCommonParent) {
  RegisterDragFormats();
  CreateDirectoryW(dir_.File(L"mine").c_str(), nullptr);
  CreateDirectoryW(dir_.File(L"all").c_str(), nullptr);
  std::wstring a = dir_.File(L"mine\\a.txt"), b = dir_.File(L"all\\b.txt");
  WriteFileBytes(a, "a");
  WriteFileBytes(b, "b");
  FolderEntriesSource* source = new FolderEntriesSource;
  source->Paths = {a, b};
  DragData d = ReadDragData(BuildDragData(source));
  source->Release();
  EXPECT_EQ((std::vector<std::wstring>{a, b}), d.Files);
  EXPECT_EQ((std::vector<std::wstring>{a, b}), d.Items) << "each item as it lies, not under the first one's folder";
}

// The drop source tells its window where the drag is: entering and leaving
// targets by the effect the feedback shows, and the end by the keys.
class StateRecorder : public CItemDropSource {
 public:
  // The states reported through NotifyDragState since the last clear.
  std::vector<int> States;
  int GetDragItemInfo(int, int, void*) override { return 0; }
  void NotifyDragState(int state) override { States.push_back(state); }
};

// The steps run in order on one source, so state carries over between them. DDS_LEFT comes only
// when the effect turns to none, DDS_ENTERED only when it turns back, and DDS_FEEDBACK on every
// GiveFeedback. One button held continues; both buttons or Escape cancel, and letting go drops,
// each ending with DDS_END.
TEST(DropSource, FeedbackAndKeysTellTheWindowWhereTheDragIs) {
  StateRecorder* source = new StateRecorder;
  const DWORD L = MK_LBUTTON, R = MK_RBUTTON;
  struct Step {
    const char* What;
    bool Feedback;  // GiveFeedback(effect), else QueryContinueDrag(escape, keys)
    DWORD Effect;
    BOOL Escape;
    DWORD Keys;
    HRESULT Want;
    std::vector<int> States;
  } steps[] = {
      {"over a target", true, DROPEFFECT_COPY, FALSE, 0, DRAGDROP_S_USEDEFAULTCURSORS, {DDS_FEEDBACK}},
      {"off every target", true, DROPEFFECT_NONE, FALSE, 0, DRAGDROP_S_USEDEFAULTCURSORS, {DDS_LEFT, DDS_FEEDBACK}},
      {"still off", true, DROPEFFECT_NONE, FALSE, 0, DRAGDROP_S_USEDEFAULTCURSORS, {DDS_FEEDBACK}},
      {"over one again", true, DROPEFFECT_MOVE, FALSE, 0, DRAGDROP_S_USEDEFAULTCURSORS, {DDS_ENTERED, DDS_FEEDBACK}},
      {"the left button held", false, 0, FALSE, L, S_OK, {}},
      {"the right button held", false, 0, FALSE, R, S_OK, {}},
      {"both buttons cancel", false, 0, FALSE, L | R, DRAGDROP_S_CANCEL, {DDS_END}},
      {"Escape cancels", false, 0, TRUE, L, DRAGDROP_S_CANCEL, {DDS_END}},
      {"let go, it drops", false, 0, FALSE, 0, DRAGDROP_S_DROP, {DDS_END}},
  };
  for (const Step& s : steps) {
    source->States.clear();
    // GiveFeedback asks for the default cursors in every step.
    HRESULT hr = s.Feedback ? source->GiveFeedback(s.Effect) : source->QueryContinueDrag(s.Escape, s.Keys);
    EXPECT_EQ(s.Want, hr) << s.What;
    EXPECT_EQ(s.States, source->States) << s.What;
  }
  source->Release();
}

// --- dropped names ------------------------------------------------------------------

TEST(DroppedNames, ListsTakeNamesOfAnyLengthAndQuoteOnlyWhatHoldsBlanks) {
  // A path of 409 characters, well over MAX_PATH, shows that names are not cut to a fixed buffer.
  std::wstring longName = L"C:\\" + std::wstring(400, L'x') + L"\\f.txt";
  HGLOBAL block = DropBlock({longName, L"C:\\with blank\\b.txt", L"C:\\c"});
  HDROP drop = (HDROP)GlobalLock(block);
  wchar_t* list = nullptr;
  // Separator 0 gives a run of null-terminated names ended by an empty one.
  ASSERT_EQ(1, HdropToList(drop, &list, 0));
  const wchar_t* at = list;
  EXPECT_EQ(longName, std::wstring(at));
  at += lstrlenW(at) + 1;
  EXPECT_STREQ(L"C:\\with blank\\b.txt", at);
  at += lstrlenW(at) + 1;
  EXPECT_STREQ(L"C:\\c", at);
  at += lstrlenW(at) + 1;
  EXPECT_EQ(0, *at);
  HeapFree(GetProcessHeap(), 0, list);

  // Appended to what is there, a separator first.
  list = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, 8 * sizeof(wchar_t));
  lstrcpyW(list, L"-x");
  // A nonzero separator appends to the existing heap string, putting a separator before each name
  // and quoting only the name with a blank. The result is longer than the 8 characters first
  // allocated, so a larger block comes back through the pointer.
  ASSERT_EQ(1, HdropToList(drop, &list, L' '));
  EXPECT_EQ(L"-x " + longName + L" \"C:\\with blank\\b.txt\" C:\\c", std::wstring(list));
  HeapFree(GetProcessHeap(), 0, list);

  wchar_t* name = DropFileName(drop, 0);
  ASSERT_NE(nullptr, name);
  EXPECT_EQ(longName, std::wstring(name));
  HeapFree(GetProcessHeap(), 0, name);
  // An index past the last name gives null.
  EXPECT_EQ(nullptr, DropFileName(drop, 3));
  GlobalUnlock(block);
  GlobalFree(block);
}

// --- update copies ------------------------------------------------------------------

void WriteAt(const std::wstring& path, int minutesAgo) {
  // Writes the file, then sets its last write time back by minutesAgo minutes.
  ASSERT_TRUE(WriteFileBytes(path, "data"));
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t = {{now.dwLowDateTime, now.dwHighDateTime}};
  // FILETIME counts 100-nanosecond units, so a minute is 60 * 10^7 of them and 60 minutes go back
  // 36,000,000,000.
  t.QuadPart -= (ULONGLONG)minutesAgo * 60 * 10000000;
  FILETIME ft = {t.LowPart, t.HighPart};
  SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
}

// Splits a null-separated list ended by an empty name and drops the first strip.size() characters
// of each, the temporary folder's path.
std::vector<std::wstring> Names(const NameList& list, const std::wstring& strip) {
  std::vector<std::wstring> out;
  for (const wchar_t* s = list.Text; s && *s; s += lstrlenW(s) + 1) out.push_back(std::wstring(s).substr(strip.size()));
  return out;
}

// The source folder is mirrored under the destination by its own name, so src pairs with dst\src.
// A newer source file and a file missing in the target pair up. An older file does not, nor a file
// whose target name is a folder.
TEST(UpdatePairs, NewerAndMissingFilesPairUpFolderByFolder) {
  TempDir dir;
  std::wstring src = dir.File(L"src"), dst = dir.File(L"dst");
  for (const wchar_t* d : {L"src", L"src\\sub", L"dst", L"dst\\src", L"dst\\src\\sub"})
    CreateDirectoryW(dir.File(d).c_str(), nullptr);
  WriteAt(dir.File(L"src\\newer.txt"), 1);
  WriteAt(dir.File(L"dst\\src\\newer.txt"), 60);
  WriteAt(dir.File(L"src\\older.txt"), 60);
  WriteAt(dir.File(L"dst\\src\\older.txt"), 1);
  WriteAt(dir.File(L"src\\sub\\only.txt"), 5);
  WriteAt(dir.File(L"src\\filevsfolder"), 5);
  // This has the same name as the source file but is a folder in the target.
  CreateDirectoryW(dir.File(L"dst\\src\\filevsfolder").c_str(), nullptr);
  NameList from = {}, to = {};
  // The order of the pairs is not fixed, so both lists are sorted before they are compared.
  ASSERT_EQ(1, CollectUpdatePairs(src.c_str(), dst.c_str(), &from, &to));
  std::vector<std::wstring> f = Names(from, dir.Path), t = Names(to, dir.Path);
  std::sort(f.begin(), f.end());
  std::sort(t.begin(), t.end());
  EXPECT_EQ((std::vector<std::wstring>{L"\\src\\newer.txt", L"\\src\\sub\\only.txt"}), f);
  EXPECT_EQ((std::vector<std::wstring>{L"\\dst\\src\\newer.txt", L"\\dst\\src\\sub\\only.txt"}), t);
  FreeNameList(&from);
  FreeNameList(&to);

  // A single new file pairs with its place in the folder.
  ASSERT_EQ(1, CollectUpdatePairs(dir.File(L"src\\sub\\only.txt").c_str(), dst.c_str(), &from, &to));
  EXPECT_EQ((std::vector<std::wstring>{L"\\dst\\only.txt"}), Names(to, dir.Path));
  FreeNameList(&from);
  FreeNameList(&to);
}

// A linked folder inside the source gives no pairs, whether or not the target has a folder of that
// name.
TEST(UpdatePairs, LinkedFoldersAreNotFollowed) {
  TempDir dir;
  for (const wchar_t* d : {L"src", L"elsewhere", L"dst", L"dst\\src", L"dst\\src\\link"})
    CreateDirectoryW(dir.File(d).c_str(), nullptr);
  WriteAt(dir.File(L"elsewhere\\secret.txt"), 1);
  // A link in the source leading out of it. The fixture itself must hold:
  // without a linked folder the test would prove nothing.
  std::wstring link = dir.File(L"src\\link"), targetDir = dir.File(L"elsewhere");
  ASSERT_TRUE(MakeLinkedFolder(link, targetDir)) << "no linked folder could be made";
  // The file elsewhere must be reachable through the link; otherwise the check below would pass
  // without any link being crossed.
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.File(L"src\\link\\secret.txt").c_str()));
  // Whether or not the target has the folder already, the link is left
  // alone: copied, it would bring along what lies elsewhere.
  for (bool targetThere : {true, false}) {
    // The second pass removes the target's folder of the link's name.
    if (!targetThere) {
      ASSERT_TRUE(RemoveDirectoryW(dir.File(L"dst\\src\\link").c_str()));
    }
    NameList from = {}, to = {};
    ASSERT_EQ(1, CollectUpdatePairs(dir.File(L"src").c_str(), dir.File(L"dst").c_str(), &from, &to));
    // Nothing under src may be paired, so the content behind the link is never copied.
    EXPECT_EQ(std::vector<std::wstring>{}, Names(from, dir.Path)) << (targetThere ? "target there" : "target missing");
    FreeNameList(&from);
    FreeNameList(&to);
  }
}

}  // namespace
