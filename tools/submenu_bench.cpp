// Sub-menu benchmark: folder menus of 1 000 and 10 000 files, sorted by name
// and by size, timed until the level is shown and until its builder is
// done (icons come after showing), next to a bare shell enumeration with
// display names and a bare FindFirstFileW loop over the same folder; and
// the longest gap in the window thread's message loop meanwhile, and the
// time until complete over a shell enumeration taken just before. Levels
// are timed layered (as the launcher shows them wherever the system has
// layered windows) and painted. Then a shown folder menu sorted again by
// another key from its general menu, against the same folder opened sorted
// by that key; and a level that merges two folders (the Start Menu case),
// half of whose names are in both.
//   submenu_bench [open|resort|merge] [rounds] [files...]   (default every
//   part, 3 rounds of 1000 and 10000; the median is printed)
#include <shlobj.h>
#include <shlwapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <wctype.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/startup.h"
#include "render/skin.h"
#include "state.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"
#include "tools/bench.h"

static const UINT kDeferredIcons = 0x800000;

static std::wstring MakeFolder(const std::wstring& base, int files, const wchar_t* name = L"bench", int first = 0) {
  std::wstring dir = base + L"\\" + name + std::to_wstring(files);
  CreateDirectoryW(dir.c_str(), nullptr);
  for (int i = first; i < first + files; ++i) {
    // Sizes out of name order, so that the two sorts differ.
    std::wstring f = dir + L"\\file" + std::to_wstring(i) + L".txt";
    HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    DWORD n = 0;
    char data[64] = {};
    WriteFile(h, data, (DWORD)((i * 37) % 64), &n, nullptr);
    CloseHandle(h);
  }
  return dir;
}

static void RemoveFolder(const std::wstring& dir) {
  WIN32_FIND_DATAW fd;
  HANDLE f = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (f != INVALID_HANDLE_VALUE) {
    do {
      if (fd.cFileName[0] != L'.') DeleteFileW((dir + L"\\" + fd.cFileName).c_str());
    } while (FindNextFileW(f, &fd));
    FindClose(f);
  }
  RemoveDirectoryW(dir.c_str());
}

static double BareFind(const std::wstring& dir) {
  double t = Now();
  int n = 0;
  WIN32_FIND_DATAW fd;
  HANDLE f = FindFirstFileW((dir + L"\\*.*").c_str(), &fd);
  if (f != INVALID_HANDLE_VALUE) {
    do n++;
    while (FindNextFileW(f, &fd));
    FindClose(f);
  }
  return n ? Now() - t : -1;
}

static double BareShell(const std::wstring& dir) {
  double t = Now();
  IShellFolder* desktop = nullptr;
  IShellFolder* sf = nullptr;
  LPITEMIDLIST pidl = nullptr;
  SHGetDesktopFolder(&desktop);
  if (!desktop || FAILED(desktop->ParseDisplayName(nullptr, nullptr, (LPWSTR)dir.c_str(), nullptr, &pidl, nullptr)) ||
      FAILED(desktop->BindToObject(pidl, nullptr, IID_IShellFolder, (void**)&sf)))
    return -1;
  IEnumIDList* en = nullptr;
  int n = 0;
  if (sf->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &en) == S_OK) {
    LPITEMIDLIST child;
    while (en->Next(1, &child, nullptr) == S_OK) {
      STRRET sr;
      wchar_t name[260];
      if (SUCCEEDED(sf->GetDisplayNameOf(child, SHGDN_INFOLDER, &sr))) StrRetToBufW(&sr, child, name, 260);
      CoTaskMemFree(child);
      n++;
    }
    en->Release();
  }
  sf->Release();
  desktop->Release();
  CoTaskMemFree(pidl);
  return n ? Now() - t : -1;
}

struct MenuTimes {
  double Shown, Complete, LongestGap;
  int Items;
};

static MenuTimes TimeMenu(const std::wstring& dir, const wchar_t* options) {
  MenuTimes r = {-1, -1, 0, 0};
  double t = Now();
  if (!OpenSubMenu(3, (INT_PTR)dir.c_str(), options, POINT{50, 50}, 0)) return r;
  double last = Now();
  while (Now() - t < 120000) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    double now = Now();
    r.LongestGap = std::max(r.LongestGap, now - last);
    last = now;
    std::vector<SmLevelView> v = SnapshotSubMenus();
    if (r.Shown < 0 && v.size() == 1 && IsWindowVisible(v[0].Window) && !v[0].Names.empty()) {
      r.Shown = now - t;
      r.Items = (int)v[0].Names.size();
    }
    if (r.Shown >= 0 && !RunningSubMenuBuilders()) {
      r.Complete = now - t;
      break;
    }
    Sleep(1);
  }
  CloseSubMenus(0, 1);
  while (RunningSubMenuBuilders()) Sleep(5);
  return r;
}

// The general menu's choice the re-sort takes.
static UINT s_menuChoice;
static UINT ChooseSortEntry(HMENU, UINT, int, int, HWND) { return s_menuChoice; }

// Pumps until the levels are built, shown and their builders done (or
// only until shown): the time taken, -1 after two minutes.
static double WaitSettled(double t, int levels, bool complete) {
  while (Now() - t < 120000) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::vector<SmLevelView> v = SnapshotSubMenus();
    if ((int)v.size() == levels && !v.back().Building && IsWindowVisible(v.back().Window) && !v.back().Names.empty() &&
        (!complete || !RunningSubMenuBuilders()))
      return Now() - t;
    Sleep(1);
  }
  return -1;
}

struct ResortTimes {
  double FirstShown, ToSize, ToExt, ToName, ToSizeAgain;
};

// The folder opened sorted by size (until shown), and opened by name and
// then sorted by size, by extension, by name and by size again from its
// general menu, each until the level shows the new order.
static ResortTimes TimeResort(const std::wstring& dir) {
  ResortTimes r = {-1, -1, -1, -1, -1};
  double t = Now();
  if (OpenSubMenu(3, (INT_PTR)dir.c_str(), L"/ss", POINT{50, 50}, 0)) r.FirstShown = WaitSettled(t, 1, false);
  CloseSubMenus(0, 1);
  while (RunningSubMenuBuilders()) Sleep(5);
  if (!OpenSubMenu(3, (INT_PTR)dir.c_str(), L"", POINT{50, 50}, 0) || WaitSettled(Now(), 1, true) < 0) return r;
  auto choose = [](UINT id) {
    s_menuChoice = id;
    double t = Now();
    ShowSubMenuGeneralMenu(g_SmTree.Stack[0], 1);
    return WaitSettled(t, 1, false);
  };
  r.ToSize = choose(40049);
  r.ToExt = choose(40050);
  r.ToName = choose(40048);
  r.ToSizeAgain = choose(40049);
  WaitSettled(Now(), 1, true);
  CloseSubMenus(0, 1);
  while (RunningSubMenuBuilders()) Sleep(5);
  return r;
}

// A cascade over two folders merged into one level: the time until shown.
static double TimeMergedLevel(const std::wstring& root, const std::wstring& a, const std::wstring& b, int* items) {
  *items = 0;
  if (!OpenSubMenu(3, (INT_PTR)root.c_str(), L"", POINT{50, 50}, 0) || WaitSettled(Now(), 1, true) < 0) return -1;
  LPITEMIDLIST first = nullptr, second = nullptr;
  SHParseDisplayName(a.c_str(), nullptr, &first, 0, nullptr);
  SHParseDisplayName(b.c_str(), nullptr, &second, 0, nullptr);
  double t = Now();
  double took = -1;
  if (first && second && CreateSubMenuWindow(SMK_FOLDER, first, second, nullptr, RECT{300, 50, 400, 70}, nullptr)) {
    second = nullptr;  // the level's now
    took = WaitSettled(t, 2, false);
    std::vector<SmLevelView> v = SnapshotSubMenus();
    if (v.size() == 2) *items = (int)v[1].Names.size();
  }
  CoTaskMemFree(first);
  CoTaskMemFree(second);
  CloseSubMenus(0, 1);
  while (RunningSubMenuBuilders()) Sleep(5);
  return took;
}

static double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

int wmain(int argc, wchar_t** argv) {
  const wchar_t* only = nullptr;
  if (argc > 1 && iswalpha(argv[1][0])) {
    only = argv[1];
    --argc;
    ++argv;
  }
  auto part = [&](const wchar_t* name) { return !only || !lstrcmpiW(only, name); };
  int rounds = argc > 1 ? _wtoi(argv[1]) : 3;
  if (rounds < 1) rounds = 1;
  OleInitialize(nullptr);
  SHGetMalloc(&g_App.Core.ShellMalloc);
  SHGetDesktopFolder(&g_App.Core.DesktopFolder);
  g_App.Instance = GetModuleHandleW(nullptr);
  SetClassicLook();
  ResetSettings();
  BindOptionalFunctions();
  const auto layeredPush = g_App.Api.UpdateLayeredWindow;
  if (!RegisterWindowClasses(g_App.Instance)) {
    fprintf(stderr, "submenu_bench: window classes\n");
    return 1;
  }
  BindSubMenuOutlets(g_App.Instance);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring base = std::wstring(temp) + L"vn-submenu-bench";
  CreateDirectoryW(base.c_str(), nullptr);
  printf("rounds %d (median ms)\n", rounds);
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(_wtoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000};
  for (int files : sizes) {
    std::wstring dir = MakeFolder(base, files);
    std::vector<double> find, shell;
    for (int i = 0; i < rounds; ++i) {
      find.push_back(BareFind(dir));
      shell.push_back(BareShell(dir));
    }
    printf("%5d files: FindFirstFileW loop %8.1f, shell enumeration with names %8.1f\n", files, Median(find),
           Median(shell));
    fflush(stdout);
    for (int layered : {1, 0}) {
      if (!part(L"open")) break;
      g_App.Api.UpdateLayeredWindow = layered ? layeredPush : nullptr;
      if (layered && !layeredPush) continue;
      for (UINT icons : {kDeferredIcons, 0u}) {
        g_App.Settings.Option1 = icons;
        for (const wchar_t* options : {L"", L"/ss"}) {
          std::vector<double> shown, done, gap, ratio;
          int items = 0;
          for (int i = 0; i < rounds; ++i) {
            // The machine's load changes from second to second: each menu is
            // set against a shell enumeration taken just before it.
            double bare = BareShell(dir);
            MenuTimes m = TimeMenu(dir, options);
            shown.push_back(m.Shown);
            done.push_back(m.Complete);
            gap.push_back(m.LongestGap);
            if (bare > 0 && m.Complete >= 0) ratio.push_back(m.Complete / bare);
            items = m.Items;
          }
          printf("  %-7s by %-4s icons %-8s: shown %8.1f, complete %8.1f (%.2fx the shell just before), "
                 "longest loop gap %6.1f, items %d\n",
                 layered ? "layered" : "painted", *options ? "size" : "name", icons ? "deferred" : "at once",
                 Median(shown), Median(done), Median(ratio), Median(gap), items);
          fflush(stdout);
        }
      }
    }
    g_App.Api.UpdateLayeredWindow = layeredPush;
    if (part(L"resort")) {
      g_SubMenuShellPlatform.TrackMenu = ChooseSortEntry;
      for (UINT icons : {kDeferredIcons, 0u}) {
        g_App.Settings.Option1 = icons;
        std::vector<double> first, size, ext, name, again;
        for (int i = 0; i < rounds; ++i) {
          ResortTimes r = TimeResort(dir);
          first.push_back(r.FirstShown);
          size.push_back(r.ToSize);
          ext.push_back(r.ToExt);
          name.push_back(r.ToName);
          again.push_back(r.ToSizeAgain);
        }
        printf("  re-sort, icons %-8s: opened by size shown %8.1f; shown by name, then sorted by size %8.1f, "
               "extension %8.1f, name %8.1f, size again %8.1f\n",
               icons ? "deferred" : "at once", Median(first), Median(size), Median(ext), Median(name), Median(again));
        fflush(stdout);
      }
    }
    if (part(L"merge")) {
      // Half of the second folder's names are in the first one too.
      g_App.Settings.Option1 = kDeferredIcons;
      std::wstring a = MakeFolder(base, files, L"mergeA");
      std::wstring b = MakeFolder(base, files, L"mergeB", files / 2);
      std::wstring root = MakeFolder(base, 1, L"root");
      std::vector<double> merged;
      int items = 0;
      for (int i = 0; i < rounds; ++i) merged.push_back(TimeMergedLevel(root, a, b, &items));
      printf("  merged level of two folders of %d files: shown %8.1f, items %d\n", files, Median(merged), items);
      fflush(stdout);
      for (const std::wstring& d : {a, b, root}) RemoveFolder(d);
    }
    RemoveFolder(dir);
  }
  RemoveDirectoryW(base.c_str());
  return 0;
}
