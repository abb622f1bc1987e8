// Opening a button's location: Explorer with the target selected, its
// folder when the target is gone, the plug-ins folder for a plug-in button,
// or the parent folder as a child menu; recorded at the shell calls. And
// what a failed file operation tells the user, and where its worker leaves
// the drawing.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "core/fileops.h"
#include "core/launch.h"
#include "core/mainwnd.h"
#include "core/menucmd.h"
#include "core/showhide.h"
#include "dialogs/dialoghelpers.h"
#include "core/hookbind.h"
#include "resources/resource.h"
#include "state.h"
#include "store/items.h"
#include "support/test_support.h"

namespace {

// Log of intercepted shell calls, one string per call; SetUp and each table row clear it, so every
// case can expect exactly one entry.
std::vector<std::wstring> g_Shell;

// Takes the place of ShellExecuteExW: logs "file|parameters" with null parts as empty and reports
// success without launching, so opening a folder reads "<folder>|".
BOOL WINAPI RecordShellExecute(SHELLEXECUTEINFOW* sei) {
  g_Shell.push_back(std::wstring(sei->lpFile ? sei->lpFile : L"") + L"|" +
                    (sei->lpParameters ? sei->lpParameters : L""));
  return TRUE;
}

// Takes the place of the submenu entry point: logs the type, the path the ID list resolves to
// (empty when source is null) and only the 0x1000 bit of the flags, which shows as 4096 or 0.
void RecordSubMenu(int type, const void* source, const wchar_t*, POINT, int flags) {
  wchar_t path[MAX_PATH] = L"";
  if (source) SHGetPathFromIDListW((LPCITEMIDLIST)source, path);
  g_Shell.push_back(L"menu " + std::to_wstring(type) + L" " + path + L" " + std::to_wstring(flags & 0x1000));
}

// Swaps the launch and menu entry points for the recorders, zeroes Option1 and puts ProgramPath
// inside the temporary folder, where the plug-in row expects its Plugins folder; TearDown restores
// each saved value.
class Location : public testing::Test {
 protected:
  void SetUp() override {
    savedLaunch_ = g_LaunchPlatform;
    savedMenu_ = g_MenuEntries;
    savedOption_ = g_App.Settings.Option1;
    lstrcpyW(savedProgram_, g_App.ProgramPath);
    g_Shell.clear();
    g_LaunchPlatform.ShellExecuteExW = RecordShellExecute;
    g_MenuEntries.OpenSubMenu = RecordSubMenu;
    g_App.Settings.Option1 = 0;
    lstrcpyW(g_App.ProgramPath, dir_.File(L"Vantrel.exe").c_str());
    WriteFileBytes(dir_.File(L"tool.exe"), "MZ");
    CoInitialize(nullptr);
    // The shell helpers work through the start-up's desktop folder.
    savedDesktop_ = g_App.Core.DesktopFolder;
    savedMalloc_ = g_App.Core.ShellMalloc;
    // Only fills what start-up left empty; the saved pointers tell TearDown which objects this
    // fixture obtained.
    if (!g_App.Core.DesktopFolder) SHGetDesktopFolder(&g_App.Core.DesktopFolder);
    if (!g_App.Core.ShellMalloc) SHGetMalloc(&g_App.Core.ShellMalloc);
  }
  void TearDown() override {
    // Releases only objects obtained in SetUp (the saved pointer was null), and does so before
    // CoUninitialize; objects that existed before are restored untouched.
    if (!savedDesktop_ && g_App.Core.DesktopFolder) g_App.Core.DesktopFolder->Release();
    if (!savedMalloc_ && g_App.Core.ShellMalloc) g_App.Core.ShellMalloc->Release();
    g_App.Core.DesktopFolder = savedDesktop_;
    g_App.Core.ShellMalloc = savedMalloc_;
    CoUninitialize();
    g_LaunchPlatform = savedLaunch_;
    g_MenuEntries = savedMenu_;
    g_App.Settings.Option1 = savedOption_;
    lstrcpyW(g_App.ProgramPath, savedProgram_);
  }
  TempDir dir_;
  LaunchPlatform savedLaunch_;
  MenuEntryPoints savedMenu_;
  UINT savedOption_;
  wchar_t savedProgram_[MAX_PATH];
  IShellFolder* savedDesktop_ = nullptr;
  IMalloc* savedMalloc_ = nullptr;
};

// Each row gives a button type, a target, flags and the single record expected, e.g. the missing
// gone.exe yields "<temp folder>|", type 5 with a bare DLL name yields the Plugins folder, and
// flags 2 yields a type-6 menu for the parent with bit 0x1000 set.
TEST_F(Location, EachButtonOpensWhereItsTargetLies) {
  std::wstring tool = dir_.File(L"tool.exe"), gone = dir_.File(L"gone.exe");
  struct Row {
    const char* Name;
    UINT Type;
    std::wstring File;
    UINT Flags;
    std::wstring Want;
  } rows[] = {
      {"an existing file is selected", 1, tool, 0, L"explorer|/select,\"" + tool + L"\""},
      {"a missing file opens its folder", 1, gone, 0, dir_.Path + L"|"},
      {"a plug-in button opens the plug-ins folder", 5, L"Sample.dll", 0, dir_.File(L"Plugins") + L"|"},
      {"as a menu: the parent folder", 1, tool, 2, L"menu 6 " + dir_.Path + L" 4096"},
  };
  CreateDirectoryW(dir_.File(L"Plugins").c_str(), nullptr);
  for (Row& r : rows) {
    SCOPED_TRACE(r.Name);
    g_Shell.clear();
    ButtonInfo b = {};
    b.Type = r.Type;
    // The button borrows the row's own string buffer, which lives through the call.
    b.File = &r.File[0];
    b.List = -1;
    POINT at = {10, 10};
    OpenItemLocation(&b, r.Flags, &at);
    // ASSERT ends the row before g_Shell[0] is read when nothing was recorded.
    ASSERT_EQ(1u, g_Shell.size());
    EXPECT_EQ(r.Want, g_Shell[0]);
  }
}

// Page numbers passed to ResetPageScroll, in call order.
std::vector<int> g_ScrollResets;
void RecordScrollReset(int page) { g_ScrollResets.push_back(page); }

// Opening where a button's target lies launches nothing: no page goes back
// to its top-left, neither the button's own nor the first.
TEST_F(Location, OpeningALocationLeavesEveryPageScrolled) {
  // Both pages carry PAGE_RESET_AFTER_LAUNCH and scroll state 2 and share one one-button table;
  // the button claims page 1 and then page 0, and in neither case may a reset be recorded although
  // the shell call is.
  std::wstring tool = dir_.File(L"tool.exe");
  // The whole store is saved because Pages and PageButtons are pointed at locals of this test.
  ItemStore saved = g_App.Store;
  PageInfo pages[2] = {};
  ButtonInfo b = {};
  b.Type = 1;
  b.File = &tool[0];
  ButtonInfo* table[1] = {&b};
  ButtonInfo** tables[2] = {table, table};
  for (PageInfo& p : pages) {
    p.Flag = PAGE_RESET_AFTER_LAUNCH;
    for (int& s : p.ScrollStat) s = 2;
    p.Count = 1;
  }
  g_App.Store.Pages = pages;
  g_App.Store.PageButtons = tables;
  g_App.Store.PageCount = 2;
  g_App.Store.SubMenuCount = 0;
  g_LaunchPlatform.ResetPageScroll = RecordScrollReset;
  for (int list : {1, 0}) {
    SCOPED_TRACE(list);
    b.List = list;
    g_Shell.clear();
    g_ScrollResets.clear();
    POINT at = {10, 10};
    OpenItemLocation(&b, 0, &at);
    ASSERT_EQ(1u, g_Shell.size());
    EXPECT_TRUE(g_ScrollResets.empty());
  }
  g_App.Store = saved;
}

// --- failed operations ---------------------------------------------------------------

struct Box {
  // The message-box id and its text, empty when the text was null.
  int Id;
  std::wstring Text;
};
std::vector<Box> g_Boxes;
// g_OpAnswer is what the operation returns; g_OpAborted is copied into fAnyOperationsAborted.
int g_OpAnswer;
int g_OpAborted;

// Records each message box and answers IDOK, so no dialog appears.
int RecordBox(HWND, int id, const wchar_t* text, const wchar_t*, UINT) {
  g_Boxes.push_back({id, text ? text : L""});
  return IDOK;
}
int WINAPI AnswerOperation(LPSHFILEOPSTRUCTW op) {
  op->fAnyOperationsAborted = g_OpAborted;
  return g_OpAnswer;
}

class FailedOperation : public testing::Test {
 protected:
  void SetUp() override {
    savedOps_ = g_FileOpsPlatform;
    savedBox_ = g_DialogSeams.MessageBoxFn;
    g_DialogSeams.MessageBoxFn = RecordBox;
    g_FileOpsPlatform.SHFileOperationW = AnswerOperation;
    g_Boxes.clear();
  }
  void TearDown() override {
    g_FileOpsPlatform = savedOps_;
    g_DialogSeams.MessageBoxFn = savedBox_;
  }
  // Loads a string by id into a 512-character buffer, to be found inside the box text.
  static std::wstring Text(int id) {
    wchar_t text[512];
    LoadStoreString(id, text, 512);
    return text;
  }
  FileOpsPlatform savedOps_;
  int (*savedBox_)(HWND, int, const wchar_t*, const wchar_t*, UINT);
  TempDir dir_;
};

// The operation answers with codes of its own, which share their numbers
// with unrelated system errors: each gets its own text, a system error the
// system's, a cancel none.
TEST_F(FailedOperation, EachCodeOfTheOperationGetsItsOwnMessage) {
  // System text for ERROR_ACCESS_DENIED, expected only for the last row, whose code is a system
  // error rather than one of the operation's own.
  wchar_t denied[512] = L"";
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0, denied,
                 512, nullptr);
  // Per the row names, 0x10000 added to a code marks the destination: 0x10074 gets the same text
  // as 0x74. A set aborted flag silences even a failure code such as 0x78.
  struct Row {
    const char* Name;
    int Code, Aborted;
    int WantText;  // string id, 0 the system's text, -1 no message
  } rows[] = {
      {"done", 0, 0, -1},
      {"the same file (0x71, not the system's error 113)", 0x71, 0, IDS_FILEOP_SAMEPLACE},
      {"into its own subfolder", 0x76, 0, IDS_FILEOP_SAMEPLACE},
      {"several sources, one destination", 0x72, 0, IDS_FILEOP_PAIRS},
      {"a drive's root", 0x74, 0, IDS_FILEOP_ROOT},
      {"a drive's root at the destination", 0x10074, 0, IDS_FILEOP_ROOT},
      {"source access denied", 0x78, 0, IDS_FILEOP_ACCESS},
      {"a path too deep", 0x79, 0, IDS_FILEOP_TOOLONG},
      {"a name too long", 0x81, 0, IDS_FILEOP_TOOLONG},
      {"an invalid name", 0x7C, 0, IDS_FILEOP_BADNAME},
      {"a folder where a file goes", 0x80, 0, IDS_FILEOP_FILEFOLDER},
      {"a read-only disc", 0x83, 0, IDS_FILEOP_DESTDISC},
      {"a file too large", 0x85, 0, IDS_FILEOP_TOOLARGE},
      {"from a disc", 0x86, 0, IDS_FILEOP_SRCDISC},
      {"an unknown error at the destination", 0x10000, 0, IDS_FILEOP_UNKNOWN},
      {"cancelled by the operation", 0x75, 0, -1},
      {"cancelled by the user", ERROR_CANCELLED, 0, -1},
      {"a failure the user stopped", 0x78, 1, -1},
      {"a system error", ERROR_ACCESS_DENIED, 0, 0},
  };
  // The literal's own terminator follows the explicit one, giving the double-null end a source
  // list needs; the paths need not exist since the operation only answers.
  wchar_t sources[] = L"C:\\a.txt\0";
  wchar_t folder[] = L"C:\\target";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    g_Boxes.clear();
    g_OpAnswer = r.Code;
    g_OpAborted = r.Aborted;
    FileOpRequest req = {sources, folder, FO_COPY, FOF_ALLOWUNDO, 0};
    // Only code 0 counts as success (nonzero return); cancels such as 0x75 return 0 yet show no
    // box.
    EXPECT_EQ(r.Code == 0, RunFileOperation(&req) != 0);
    if (r.WantText < 0) {
      EXPECT_TRUE(g_Boxes.empty());
      continue;
    }
    ASSERT_EQ(1u, g_Boxes.size());
    // Every reported failure uses the IDS_FILEOP_FAILED box; the specific reason is checked as a
    // substring of its text.
    EXPECT_EQ(IDS_FILEOP_FAILED, g_Boxes[0].Id);
    std::wstring want = r.WantText ? Text(r.WantText) : std::wstring(denied);
    ASSERT_FALSE(want.empty());
    // The failure output narrows the wide text character by character so it can be printed.
    EXPECT_NE(std::wstring::npos, g_Boxes[0].Text.find(want)) << std::string(g_Boxes[0].Text.begin(), g_Boxes[0].Text.end());
  }
}

// "Create Shortcut" into a folder that cannot take one says so, naming the
// file; the shortcuts that could be made are made.
TEST_F(FailedOperation, AShortcutThatCannotBeMadeIsReported) {
  CoInitialize(nullptr);
  WriteFileBytes(dir_.File(L"one.txt"), "1");
  // One existing file, closed by two nulls.
  std::wstring list = dir_.File(L"one.txt") + L'\0' + L'\0';
  std::wstring missing = dir_.File(L"no such folder");
  // DROPCMD_SHORTCUT into a folder that does not exist: the call returns 0 and one
  // IDS_SHORTCUT_FAILED box names the file.
  FileOpRequest req = {&list[0], &missing[0], FO_COPY, 0, DROPCMD_SHORTCUT};
  EXPECT_EQ(0, RunFileOperation(&req));
  ASSERT_EQ(1u, g_Boxes.size());
  EXPECT_EQ(IDS_SHORTCUT_FAILED, g_Boxes[0].Id);
  EXPECT_NE(std::wstring::npos, g_Boxes[0].Text.find(dir_.File(L"one.txt")));

  g_Boxes.clear();
  std::wstring there = dir_.Path;
  // The same request retargeted to the existing temporary folder returns 1 with no box.
  req.Folder = &there[0];
  EXPECT_EQ(1, RunFileOperation(&req));
  EXPECT_TRUE(g_Boxes.empty());
  CoUninitialize();
}

// The worker runs the operation on its own thread; the Recycle Bin buttons'
// icons are then redrawn by the window's thread, which it only asks.
TEST_F(FailedOperation, TheWorkerLeavesTheIconsToTheWindow) {
  // A hidden popup created on this thread serves as the main window, so anything posted to it
  // lands in this thread's queue.
  HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, w);
  HWND savedWindow = g_App.MainWnd;
  g_App.MainWnd = w;
  // The platform entry points are filled first, then SHFileOperationW alone is replaced, so the
  // worker thread really starts but nothing is deleted.
  InitFileOpsPlatform();
  g_FileOpsPlatform.SHFileOperationW = AnswerOperation;
  g_OpAnswer = 0;
  auto savedMenus = g_MenuEntries;
  g_MenuEntries.RefreshFolderMenus = nullptr;
  // Request and source list are zeroed or copied onto the process heap; the test does not free
  // them after the worker starts.
  FileOpRequest* req = (FileOpRequest*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(FileOpRequest));
  std::wstring list = std::wstring(L"C:\\x.txt") + L'\0' + L'\0';
  req->Sources = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, list.size() * sizeof(wchar_t));
  memcpy(req->Sources, list.data(), list.size() * sizeof(wchar_t));
  req->Operation = FO_DELETE;
  ASSERT_EQ(1, g_FileOpsPlatform.StartFileWorker(req));
  DWORD start = GetTickCount();
  while (g_App.Core.RunningWork && GetTickCount() - start < 5000) Sleep(10);
  EXPECT_EQ(0, g_App.Core.RunningWork);
  MSG m;
  // Filtered to WMA_RECYCLEBIN and removed, so only the worker's redraw request can satisfy this.
  EXPECT_TRUE(PeekMessageW(&m, w, WMA_RECYCLEBIN, WMA_RECYCLEBIN, PM_REMOVE)) << "asked to redraw the icons";
  g_MenuEntries = savedMenus;
  g_App.MainWnd = savedWindow;
  DestroyWindow(w);
}

}  // namespace
