// A real sub-menu tree on this thread over a temporary folder or a child
// menu of a small item store, with the message box and the shell's menu
// calls of the sub-menu windows recorded.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "core/shellhelp.h"
#include "core/startup.h"
#include "dialogs/dialoghelpers.h"
#include "render/skin.h"
#include "resources/resource.h"
#include "state.h"
#include "store/items.h"
#include "store/lists.h"
#include "store/outlets.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"
#include "support/test_support.h"

namespace smtest {

struct ShownMessage {
  int Id;
  std::wstring Text;
  HWND Owner;
};
inline std::vector<ShownMessage>& Messages() {
  static std::vector<ShownMessage> m;
  return m;
}

// The path of an item of a folder.
inline std::wstring PathOf(LPCITEMIDLIST parent, LPCITEMIDLIST item) {
  LPITEMIDLIST full = CombinePidl(parent, item);
  wchar_t path[MAX_PATH] = L"";
  if (full) SHGetPathFromIDListW(full, path);
  FreePidl(full);
  return path;
}

class LevelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    SHGetMalloc(&g_App.Core.ShellMalloc);
    SHGetDesktopFolder(&g_App.Core.DesktopFolder);
    g_App.Instance = GetModuleHandleW(nullptr);
    RegisterWindowClasses(g_App.Instance);
    BindSubMenuOutlets(g_App.Instance);
    // Frames and scroll buttons of their classic size, not what the suite
    // before left (nothing, when the suite runs alone).
    SetClassicLook();
  }
  void SetUp() override {
    platform_ = g_SubMenuShellPlatform;
    box_ = g_DialogSeams.MessageBoxFn;
    Messages().clear();
    g_DialogSeams.MessageBoxFn = [](HWND owner, int id, const wchar_t* text, const wchar_t*, UINT) {
      Messages().push_back({id, text ? text : L"", owner});
      return IDOK;
    };
    dir_ = new TempDir;
    // The pointer is one for the whole prefix and an earlier suite leaves it
    // anywhere: over a level it hovers (and shows tips) on its own. Tests
    // that want it somewhere put it there.
    SetCursorPos(1270, 1010);
  }
  void TearDown() override {
    CloseSubMenus(0, 1);
    Pump(20);
    EXPECT_FALSE(IsSubMenuTreeOpen());
    g_SubMenuShellPlatform = platform_;
    g_DialogSeams.MessageBoxFn = box_;
    delete dir_;
  }
  void MakeFile(const std::wstring& name, int bytes = 1) { WriteFileBytes(dir_->File(name.c_str()), std::string(bytes, 'x')); }
  void MakeDir(const std::wstring& name) { CreateDirectoryW(dir_->File(name.c_str()).c_str(), nullptr); }
  bool Exists(const std::wstring& path) const { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  // Pumps until level 0 has adopted its items; the record of level 0.
  OpenMenu* WaitLevel(DWORD ms = 10000) {
    DWORD start = GetTickCount();
    for (;;) {
      Pump(10);
      std::vector<SmLevelView> v = SnapshotSubMenus();
      if (v.size() == 1 && !v[0].Building && !v[0].Names.empty()) return g_SmTree.Stack[0];
      if (GetTickCount() - start > ms) return nullptr;
    }
  }
  OpenMenu* OpenFolder(const std::wstring& path, const wchar_t* options = L"/sd") {
    if (!OpenSubMenu(3, (INT_PTR)path.c_str(), options, POINT{100, 100}, 0)) return nullptr;
    return WaitLevel();
  }
  // Waits for a rebuild of m started just now to be adopted.
  void WaitRebuilt(OpenMenu* m, DWORD ms = 10000) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
      Pump(10);
      if (!SubMenuBuilderRunning(m) && !m->Built) return;
    }
  }
  static std::vector<std::wstring> Names(const OpenMenu* m) {
    std::vector<std::wstring> n;
    for (int i = 0; i < m->ItemCount; ++i) n.push_back(m->Items[i]->Name ? m->Items[i]->Name : L"");
    return n;
  }
  static int IndexOf(const OpenMenu* m, const wchar_t* name) {
    for (int i = 0; i < m->ItemCount; ++i)
      if (m->Items[i]->Name && !lstrcmpiW(m->Items[i]->Name, name)) return i;
    return -1;
  }
  SubMenuShellPlatform platform_{};
  int (*box_)(HWND, int, const wchar_t*, const wchar_t*, UINT) = nullptr;
  TempDir* dir_ = nullptr;
};

// Holds a builder thread at one of its seams until the test releases it:
// the first time it gets there; later ones pass.
struct BuildGate {
  HANDLE Reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  volatile LONG Builds = 0;
  ~BuildGate() {
    SetEvent(Release);
    CloseHandle(Reached);
    CloseHandle(Release);
  }
  void Hold() {
    if (InterlockedIncrement(&Builds) != 1) return;
    SetEvent(Reached);
    WaitForSingleObject(Release, 10000);
  }
  // Pumps this (the window's) thread until the builder is held.
  bool PumpUntilReached(DWORD ms = 10000) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms;) {
      if (WaitForSingleObject(Reached, 0) == WAIT_OBJECT_0) return true;
      Pump(5);
    }
    return false;
  }
};

// A child menu of buttons named names, owned by a button on page 0.
inline int MakeChildMenu(const std::vector<std::wstring>& names) {
  ClearItemStore();
  AddPage(L"P1");
  NewButtonTemplate t{};
  t.Button.Type = IT_CHILDMENU;
  t.Button.Name = StoreDupString(L"Menu");
  t.Control = NBT_KEEP_FIELDS;
  ButtonInfo* owner = AddButton(&t, 0);
  if (!owner) return -1;
  int list = LIST_SUBMENU | owner->SubMenuIdx;
  int row = 0;
  for (const std::wstring& n : names) {
    NewButtonTemplate b{};
    b.Button.Type = 1;
    b.Button.Name = StoreDupString(n.c_str());
    b.Button.Position[0] = b.Button.Position[1] = ItemPos{0, row++};
    b.Control = NBT_KEEP_FIELDS;
    if (!AddButton(&b, list)) return -1;
  }
  return owner->SubMenuIdx;
}

}  // namespace smtest
