// Opening a button's location: Explorer with the target selected, its
// folder when the target is gone, the plug-ins folder for a plug-in button,
// or the parent folder as a child menu; recorded at the shell calls.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "core/fileops.h"
#include "core/launch.h"
#include "core/menucmd.h"
#include "state.h"
#include "store/items.h"
#include "support/test_support.h"

namespace {

std::vector<std::wstring> g_Shell;

BOOL WINAPI RecordShellExecute(SHELLEXECUTEINFOW* sei) {
  g_Shell.push_back(std::wstring(sei->lpFile ? sei->lpFile : L"") + L"|" +
                    (sei->lpParameters ? sei->lpParameters : L""));
  return TRUE;
}

void RecordSubMenu(int type, const void* source, const wchar_t*, POINT, int flags) {
  wchar_t path[MAX_PATH] = L"";
  if (source) SHGetPathFromIDListW((LPCITEMIDLIST)source, path);
  g_Shell.push_back(L"menu " + std::to_wstring(type) + L" " + path + L" " + std::to_wstring(flags & 0x1000));
}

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
    if (!g_App.Core.DesktopFolder) SHGetDesktopFolder(&g_App.Core.DesktopFolder);
    if (!g_App.Core.ShellMalloc) SHGetMalloc(&g_App.Core.ShellMalloc);
  }
  void TearDown() override {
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
    b.File = &r.File[0];
    b.List = -1;
    POINT at = {10, 10};
    OpenItemLocation(&b, r.Flags, &at);
    ASSERT_EQ(1u, g_Shell.size());
    EXPECT_EQ(r.Want, g_Shell[0]);
  }
}

}  // namespace
