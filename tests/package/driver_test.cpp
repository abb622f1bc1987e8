#include "package/driver.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/zip.h"
#include "package/dialogs.h"
#include "support/test_support.h"
#include "tests/package/zipbuild.h"

namespace {

TEST(Driver, DestinationsAreResolvedAgainstTheArchivesFolder) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* expected;  // nullptr: refused
  } cases[] = {
      {L"", L"C:\\a\\b\\"},
      {L"out", L"C:\\a\\b\\out\\"},
      {L".\\out", L"C:\\a\\b\\out\\"},
      {L"\\out", L"C:\\a\\b\\out\\"},
      {L"..\\out", L"C:\\a\\out\\"},
      {L"..\\..\\out", L"C:\\out\\"},
      {L"..\\..\\..\\out", nullptr},
      {L"D:\\x/y/", L"D:\\x\\y\\"},
      {L"\\\\server\\share", L"\\\\server\\share\\"},
      {L"sub\\dir  ", L"sub\\dir\\"},
      {L"D:", L"D:\\"},
      {L"out*", nullptr},
      {L"C:\\a|b", nullptr},
  };
  for (const Case& c : cases) {
    wchar_t out[MAX_PATH];
    int ok = NormaliseDestination(c.typed, L"C:\\a\\b\\", out, MAX_PATH);
    EXPECT_EQ(ok, c.expected ? 1 : 0) << "case " << (&c - cases);
    if (ok && c.expected) {
      EXPECT_STREQ(out, c.expected);
    }
  }
}

bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A tree as an earlier run or someone else might leave it: files (one
// read-only), a sub-folder, and a linked folder that leads out.
struct LeftTree {
  TempDir Root;
  std::wstring Folder = Root.File(L"~package.exe"), Outside = Root.File(L"outside");
  bool Linked = false;
  LeftTree() {
    CreateDirectoryW(Folder.c_str(), nullptr);
    CreateDirectoryW((Folder + L"\\sub").c_str(), nullptr);
    CreateDirectoryW(Outside.c_str(), nullptr);
    WriteFileBytes(Folder + L"\\Setup.exe", "planted");
    WriteFileBytes(Folder + L"\\sub\\userenv.dll", "planted");
    SetFileAttributesW((Folder + L"\\sub\\userenv.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteFileBytes(Outside + L"\\keep.txt", "not ours");
    CreateDirectoryW((Outside + L"\\inner").c_str(), nullptr);
    Linked = MakeLinkedFolder(Folder + L"\\link", Outside);
  }
};

TEST(Driver, FolderTreesGoWithoutFollowingLinks) {
  for (bool withFiles : {true, false}) {
    LeftTree t;
    ASSERT_TRUE(t.Linked) << "no linked folder could be made";
    int removed = RemoveFolderTree((t.Folder + L"\\").c_str(), withFiles);
    // What the link leads to is untouched, its folders included.
    EXPECT_EQ(ListFiles(t.Outside), std::set<std::wstring>{L"keep.txt"}) << withFiles;
    EXPECT_TRUE(Exists(t.Outside + L"\\inner")) << withFiles;
    if (withFiles) {
      // Windows removes the link itself; Wine cannot remove a host link,
      // and then the folder that holds it stays (the call says so).
      EXPECT_EQ(removed, Exists(t.Folder) ? 0 : 1);
      EXPECT_FALSE(Exists(t.Folder + L"\\Setup.exe"));
      EXPECT_FALSE(Exists(t.Folder + L"\\sub"));
    } else {
      // The files are the delete list's; the folders holding them stay.
      EXPECT_EQ(removed, 0);
      EXPECT_TRUE(Exists(t.Folder + L"\\Setup.exe"));
      EXPECT_TRUE(Exists(t.Folder + L"\\sub\\userenv.dll"));
    }
  }
  EXPECT_EQ(RemoveFolderTree(L"C:\\no such folder\\", true), 1);
}

// The temporary destination is always a new, empty folder: what was left
// there goes first; when it cannot, a fresh name beside it is taken.
TEST(Driver, TemporaryDestinationIsAFreshEmptyFolder) {
  TempDir root;
  std::wstring base = root.File(L"~package.exe");
  CreateDirectoryW(base.c_str(), nullptr);
  CreateDirectoryW((base + L"\\sub").c_str(), nullptr);
  WriteFileBytes(base + L"\\sub\\stale.dll", "left");
  wchar_t folder[MAX_PATH];
  wcscpy(folder, (base + L"\\").c_str());
  ASSERT_EQ(MakeFreshFolder(folder, MAX_PATH), 1);
  EXPECT_EQ(std::wstring(folder), base + L"\\");
  EXPECT_TRUE(ListFiles(base).empty());
  EXPECT_FALSE(Exists(base + L"\\sub"));

  // A file held open by another program cannot go: the next name is used,
  // and a stale one of that name is emptied as well.
  WriteFileBytes(base + L"\\held.txt", "held");
  HANDLE held = CreateFileW((base + L"\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  CreateDirectoryW((base + L".1").c_str(), nullptr);
  WriteFileBytes(base + L".1\\stale.txt", "left");
  wcscpy(folder, (base + L"\\").c_str());
  int made = MakeFreshFolder(folder, MAX_PATH);
  CloseHandle(held);
  ASSERT_EQ(made, 1);
  EXPECT_EQ(std::wstring(folder), base + L".1\\");
  EXPECT_TRUE(ListFiles(base + L".1").empty());
  EXPECT_TRUE(Exists(base + L"\\held.txt"));
  // A file standing where the folder should be is removed neither.
  std::wstring file = root.File(L"~file.exe");
  WriteFileBytes(file, "a file");
  wcscpy(folder, (file + L"\\").c_str());
  ASSERT_EQ(MakeFreshFolder(folder, MAX_PATH), 1);
  EXPECT_EQ(std::wstring(folder), file + L".1\\");
  EXPECT_EQ(ReadFileBytes(file), "a file");
}

// A package as the packer makes it: the built program, its header, the zip.
std::string PackageOf(const std::string& zip, const wchar_t* destination, const wchar_t* command, bool crcRight) {
  SfxPayloadHeader h = {};
  memcpy(h.Magic, "MOBRAL", 6);
  h.Kind = '3';
  h.Charset = 'U';
  wcscpy(h.Destination, destination);
  wcscpy(h.Command, command);
  h.OverwriteWithoutAsking = 1;
  h.SkipConfirmation = 1;
  h.PayloadCrc = ZipCrc32(0, zip.data(), zip.size()) ^ (crcRight ? 0 : 1);
  std::string image = ReadFileBytes(std::wstring(VN_BUILD_DIR) + L"\\" + VN_PACKAGE_PROGRAM);
  return image + std::string((const char*)&h, sizeof h) + zip;
}

// The texts of the boxes this process shows while it runs, each closed.
struct BoxCloser {
  std::vector<std::wstring> Texts;
  HANDLE Thread = nullptr;
  volatile bool Stop = false;
  BoxCloser() { Thread = CreateThread(nullptr, 0, Run, this, 0, nullptr); }
  ~BoxCloser() { Finish(); }
  void Finish() {
    if (!Thread) return;
    Stop = true;
    WaitForSingleObject(Thread, INFINITE);
    CloseHandle(Thread);
    Thread = nullptr;
  }
  static BOOL CALLBACK Text(HWND child, LPARAM l) {
    wchar_t cls[32] = L"", text[300] = L"";
    GetClassNameW(child, cls, 32);
    if (!_wcsicmp(cls, L"Static") && GetWindowTextW(child, text, 300) > 0) *(std::wstring*)l += text;
    return TRUE;
  }
  static BOOL CALLBACK Close(HWND w, LPARAM l) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t caption[100] = L"";
    GetWindowTextW(w, caption, 100);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || !IsWindowEnabled(w) || !caption[0] ||
        !wcscmp(caption, L"Decompressing..."))
      return TRUE;
    std::wstring text;
    EnumChildWindows(w, Text, (LPARAM)&text);
    ((BoxCloser*)l)->Texts.push_back(std::wstring(caption) + L": " + text);
    PostMessageW(w, WM_CLOSE, 0, 0);
    return TRUE;
  }
  static DWORD WINAPI Run(void* p) {
    BoxCloser* self = (BoxCloser*)p;
    while (!self->Stop) {
      size_t before = self->Texts.size();
      EnumWindows(Close, (LPARAM)self);
      Sleep(self->Texts.size() != before ? 300 : 20);  // the closed box is gone before the next look
    }
    return 0;
  }
};

struct PackageRuns : ::testing::Test {
  HMODULE Program = nullptr;
  void SetUp() override {
    std::wstring path = std::wstring(VN_BUILD_DIR) + L"\\" + VN_PACKAGE_PROGRAM;
    Program = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(Program) << "the package program is built beside the tests";
    g_SfxResources = Program;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
  }
  void TearDown() override {
    g_SfxResources = nullptr;
    if (Program) FreeLibrary(Program);
  }
};

// Package mode, where the command line's result is -1: a run that ends
// before its end is -1 too, whatever stopped it; entries that failed keep 2.
TEST_F(PackageRuns, ExitCodeTellsHowTheRunEnded) {
  std::vector<BuildEntry> good = {{"first.txt", "first"}, {"victim.txt", "victim"}, {"last.txt", "last"}};
  std::string zip = BuildZip(good);
  std::string damaged = zip, broken = zip;
  damaged[damaged.find("victim.txt") - 30] = 'X';
  broken[broken.find("PK\x01\x02", broken.find("PK\x01\x02") + 4)] = 'X';
  const std::set<std::wstring> all = {L"first.txt", L"victim.txt", L"last.txt"}, none;
  struct Case {
    const char* What;
    const std::string* Zip;
    const wchar_t* Command;
    bool CrcRight;
    int Exit;
    std::vector<std::wstring> Boxes;
    std::set<std::wstring> Files;
    bool FolderBlocked;  // a file where the destination's parent would be
  } cases[] = {
      {"well formed", &zip, L"", true, 0, {}, all},
      {"payload CRC wrong, with a command", &zip, L"never.exe", false, -1, {L"Warning: CRC check error!"}, none},
      {"payload CRC wrong, no command", &zip, L"", false, 0, {L"Warning: CRC check error!"}, all},
      {"a damaged entry", &damaged, L"never.exe", true, 2, {L"ZIP-SFX: CRC Error!"}, {L"first.txt", L"last.txt"}},
      {"a broken central directory", &broken, L"never.exe", true, -1,
       {L"ZIP-SFX: not supported archive format."}, none},
      {"the destination cannot be created", &zip, L"never.exe", true, -1,
       {L"ZIP-SFX: Cannot create a folder.\nThis archive forbids writing."}, none, true},
  };
  for (const Case& c : cases) {
    TempDir root;
    std::wstring out = root.File(L"out");
    if (c.FolderBlocked) {
      ASSERT_TRUE(WriteFileBytes(root.File(L"blocker"), "a file"));
      out = root.File(L"blocker\\out");
    }
    std::wstring package = root.File(L"package.exe");
    ASSERT_TRUE(WriteFileBytes(package, PackageOf(*c.Zip, out.c_str(), c.Command, c.CrcRight)));
    ClearSfxSettings(&g_SfxSettings);
    BoxCloser boxes;
    int exit = SfxExitCode(RunSfx(package.c_str(), L"", L""), -1);
    boxes.Finish();
    EXPECT_EQ(exit, c.Exit) << c.What;
    EXPECT_EQ(boxes.Texts, c.Boxes) << c.What;
    EXPECT_EQ(ListFiles(out), c.Files) << c.What;
  }
  // A package that cannot read itself did nothing: no success to report.
  TempDir root;
  EXPECT_EQ(SfxExitCode(RunSfx(root.File(L"gone.exe").c_str(), L"", L""), -1), -1);
}

struct StartSeen {
  std::wstring Application, Line;
  int Calls = 0;
};
StartSeen g_StartSeen;

BOOL WINAPI RecordStart(LPCWSTR application, LPWSTR line, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                        LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION) {
  g_StartSeen.Calls++;
  g_StartSeen.Application = application ? application : L"(none)";
  g_StartSeen.Line = line;
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// The installer the package starts for a setup information file is the
// system folder's rundll32, named as the program to start: no search can
// put another in its place.
TEST(Driver, SetupInformationFileGoesToTheSystemFoldersRundll32) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  std::wstring rundll = std::wstring(system) + L"\\rundll32.exe";
  SfxProcessCalls saved = g_SfxProcess;
  g_SfxProcess.CreateProcess = RecordStart;
  g_StartSeen = StartSeen();
  TempDir folder;
  WriteFileBytes(folder.File(L"Setup.INF"), "[Version]\r\n");
  int started = RunAfterExtract(L"Setup.INF", (folder.Path + L"\\").c_str(), true);
  g_SfxProcess = saved;
  EXPECT_EQ(started, 0);
  EXPECT_EQ(g_StartSeen.Calls, 1);
  EXPECT_EQ(g_StartSeen.Application, rundll);
  EXPECT_EQ(g_StartSeen.Line.rfind(L"\"" + rundll + L"\" setupapi,InstallHinfSection DefaultInstall 132 ", 0), 0u)
      << std::string(g_StartSeen.Line.begin(), g_StartSeen.Line.end());
}

}  // namespace
