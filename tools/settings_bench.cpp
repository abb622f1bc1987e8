// settings_bench: times reading and writing a settings file of 100 pages of
// 100 buttons each, every text field filled: once with texts of everyday
// length, once with long ones.
//   settings_bench [rounds] [reads]
// With a count of reads, only reads the everyday file that often (for a
// profiler).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "state.h"
#include "dialogs/dialoghelpers.h"
#include "store/ini.h"
#include "store/items.h"
#include "store/paths.h"
#include "store/lists.h"
#include "store/settings.h"
#include "tools/ini_sample.h"

// Installed in wmain as the dialog seam's message box, so every message the settings code raises
// only prints its id and is answered IDOK, and no dialog stops a timed run.
static int PrintMessage(HWND, int id, const wchar_t*, const wchar_t*, UINT) {
  printf("message %d\n", id);
  return IDOK;
}

// Chooses the text form in Text: false for the first Run, then set true in wmain before the second
// Run, so both runs use the same file name with different text lengths.
static bool g_Long;

// Formats into a stack buffer and returns a store-owned copy from StoreDupString; for p=3, i=7 and
// "Button" the everyday form is "Button 3-7", the long one "Button of button 7 on page 3 [with a
// bracket] and some more words".
static wchar_t* Text(const wchar_t* what, int p, int i) {
  wchar_t buf[256];
  if (g_Long)
    wsprintfW(buf, L"%s of button %d on page %d [with a bracket] and some more words", what, i, p);
  else
    wsprintfW(buf, L"%s %d-%d", what, p, i);
  return StoreDupString(buf);
}

// Replaces the whole store with pages x perPage buttons; any failed allocation returns false at
// once and leaves the store partly built.
static bool FillStore(int pages, int perPage) {
  ItemStore& st = g_App.Store;
  ClearItemStore();
  st.Pages = static_cast<PageInfo*>(StoreAlloc(pages * sizeof(PageInfo)));
  st.PageButtons = static_cast<ButtonInfo***>(StoreAlloc(pages * sizeof(ButtonInfo**)));
  if (!st.Pages || !st.PageButtons) return false;
  st.PageCount = pages;
  for (int p = 0; p < pages; p++) {
    st.Pages[p].Name = Text(L"Page", p, 0);
    st.PageButtons[p] = static_cast<ButtonInfo**>(StoreAlloc(perPage * sizeof(ButtonInfo*)));
    if (!st.PageButtons[p]) return false;
    for (int i = 0; i < perPage; i++) {
      ButtonInfo* b = static_cast<ButtonInfo*>(StoreAlloc(sizeof(ButtonInfo)));
      if (!b) return false;
      b->List = p;
      b->Index = i;
      b->Type = 1;
      b->Name = Text(L"Button", p, i);
      b->File = Text(L"C:\\Program Files\\Vendor\\Program\\program.exe", p, i);
      b->Parameter = Text(L"/x --y", p, i);
      b->Directory = Text(L"C:\\Program Files\\Vendor", p, i);
      b->Tip = Text(L"Starts the program", p, i);
      b->RehookTrigger = Text(L"helper.exe", p, i);
      b->IconFile = Text(L"C:\\Icons\\icon.ico", p, i);
      b->OverlayIcon = Text(L"C:\\Icons\\overlay.ico", p, i);
      b->TargetProgram = Text(L"program.exe", p, i);
      // Lays the 100 buttons of a page out ten to a row, the same in both view modes: i=37 gives
      // {7, 3}.
      b->Position[0] = b->Position[1] = ItemPos{i % 10, i / 10};
      b->Keyboard = 0x241;
      st.PageButtons[p][i] = b;
      st.Pages[p].Count++;
    }
  }
  return true;
}

static double Ms(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) {
  return (b.QuadPart - a.QuadPart) * 1000.0 / f.QuadPart;
}

// Writes the store built here to the data folder set in wmain, then times each round's raw file
// read, store clear, ReadSettings, WriteSettings and SavePages separately.
static int Run(const wchar_t* folder, int rounds) {
  ResetSettings();
  lstrcpyW(g_App.LangFile, L"Japanese");
  g_App.Settings.Version = GetModuleVersion(nullptr);
  // The comma operator prints first and then returns 1.
  if (!FillStore(100, 100) || !WriteSettings(nullptr, 0)) return printf("setting up failed\n"), 1;

  wchar_t path[MAX_PATH];
  wsprintfW(path, L"%s\\Vantrel.ini", folder);
  WIN32_FILE_ATTRIBUTE_DATA info;
  // Only the low 32 bits of the size are printed.
  GetFileAttributesExW(path, GetFileExInfoStandard, &info);
  printf("%s texts: %lu bytes, 100 pages x 100 buttons\n", g_Long ? "long" : "everyday", info.nFileSizeLow);

  LARGE_INTEGER f, a, b;
  QueryPerformanceFrequency(&f);
  std::vector<double> reads, writes, pages;
  int buttons = 0;
  std::vector<double> files, clears;
  for (int r = 0; r < rounds; r++) {
    wchar_t* text = nullptr;
    QueryPerformanceCounter(&a);
    // Times the file's text load alone; the text it returns is released with HeapFree on the
    // process heap.
    ReadSettingsFile(nullptr, &text, 0);
    QueryPerformanceCounter(&b);
    files.push_back(Ms(a, b, f));
    HeapFree(GetProcessHeap(), 0, text);
    // A start reads into an empty store.
    QueryPerformanceCounter(&a);
    ClearItemStore();
    QueryPerformanceCounter(&b);
    clears.push_back(Ms(a, b, f));
    QueryPerformanceCounter(&a);
    int ok = ReadSettings();
    QueryPerformanceCounter(&b);
    reads.push_back(Ms(a, b, f));
    if (!ok) return printf("read failed\n"), 1;
    // Recounted after every read, so the count printed is from the last round and shows whether
    // all 10 000 buttons came back.
    buttons = 0;
    for (int p = 0; p < g_App.Store.PageCount; p++) buttons += g_App.Store.Pages[p].Count;
    QueryPerformanceCounter(&a);
    ok = WriteSettings(nullptr, 0);
    QueryPerformanceCounter(&b);
    writes.push_back(Ms(a, b, f));
    if (!ok) return printf("write failed\n"), 1;
    QueryPerformanceCounter(&a);
    ok = SavePages(nullptr);
    QueryPerformanceCounter(&b);
    pages.push_back(Ms(a, b, f));
    if (!ok) return printf("save pages failed\n"), 1;
  }
  printf("buttons read back: %d\n", buttons);
  // Takes the vector by value so the sort leaves the caller's samples alone; the median is
  // v[size/2], index 2 for both 4 and 5 rounds, and front() needs at least one sample, which
  // wmain's rounds >= 1 gives.
  auto report = [](const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    printf("  %-13s min %7.2f ms  median %7.2f ms  max %7.2f ms\n", what, v.front(), v[v.size() / 2], v.back());
  };
  report("ReadSettings", reads);
  report("  file alone", files);
  report("ClearItemStore", clears);
  report("WriteSettings", writes);
  report("SavePages", pages);
  return 0;
}

// The INI writer alone: 10 000 button sections of 20 keys each.
static void TimeIniWriter(const wchar_t* folder, int rounds) {
  wchar_t path[MAX_PATH];
  wsprintfW(path, L"%s\\writer.ini", folder);
  LARGE_INTEGER f, a, b;
  QueryPerformanceFrequency(&f);
  std::vector<double> times;
  for (int r = 0; r < rounds; r++) {
    QueryPerformanceCounter(&a);
    IniFile file;
    int ok = OpenIniFile(&file, path);
    if (ok) {
      ok = WriteSampleButtons(&file, 10000);
      ok &= CloseIniFile(&file, ok);
    }
    QueryPerformanceCounter(&b);
    if (!ok) {
      printf("INI writer failed\n");
      return;
    }
    times.push_back(Ms(a, b, f));
  }
  std::sort(times.begin(), times.end());
  printf("INI writer, 10000 sections x 20 keys: min %7.2f ms  median %7.2f ms  max %7.2f ms\n", times.front(),
         times[times.size() / 2], times.back());
  DeleteFileW(path);
}

// Reads the everyday file again and again, nothing else.
static int ReadOnly(int reads) {
  ResetSettings();
  g_App.Settings.Version = GetModuleVersion(nullptr);
  if (!FillStore(100, 100) || !WriteSettings(nullptr, 0)) return printf("setting up failed\n"), 1;
  for (int r = 0; r < reads; r++)
    if (!ReadSettings()) return printf("read failed\n"), 1;
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  // Zero, negative or non-numeric counts become 1 round; a reads count of zero or less runs the
  // full benchmark.
  int rounds = argc > 1 ? _wtoi(argv[1]) : 5;
  if (rounds < 1) rounds = 1;
  int readOnly = argc > 2 ? _wtoi(argv[2]) : 0;
  wchar_t temp[MAX_PATH], folder[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // GetTempPathW's result ends in a backslash, so no separator is added; the process id keeps
  // concurrent runs apart.
  wsprintfW(folder, L"%svnbench%lu", temp, GetCurrentProcessId());
  CreateDirectoryW(folder, nullptr);
  // Run and ReadOnly find their settings here: Run reads Vantrel.ini from this folder for its
  // size.
  lstrcpynW(g_App.DataFolderPath, folder, ARRAYSIZE(g_App.DataFolderPath));
  g_App.Instance = GetModuleHandleW(nullptr);
  g_DialogSeams.MessageBoxFn = PrintMessage;

  int rc;
  if (readOnly > 0) {
    rc = ReadOnly(readOnly);
  } else {
    TimeIniWriter(folder, rounds);
    rc = Run(folder, rounds);
    g_Long = true;
    // The long-text run overwrites the same files and only runs if the first succeeded.
    if (!rc) rc = Run(folder, rounds);
  }

  ClearItemStore();
  ResetSettings();
  // writer.ini is deleted by TimeIniWriter itself; these are the files the settings writes leave.
  for (const wchar_t* name : {L"Vantrel.ini", L"Design.ini"}) {
    wchar_t path[MAX_PATH];
    wsprintfW(path, L"%s\\%s", folder, name);
    DeleteFileW(path);
  }
  RemoveDirectoryW(folder);
  return rc;
}
