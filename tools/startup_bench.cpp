// Start-up benchmark: Vantrel.exe (from a temporary copy of the program
// folder, with a 100-page settings file in its Data folder) against a bare
// window program (bench_bare.exe, from the same folder) that only creates
// one window. Times from CreateProcess to the main window existing and to
// the window answering a message (ready for input); prints medians and the
// ratios. The same window made by this console program is timed too: Wine
// starts console programs sooner than window programs.
//   startup_bench [runs]          (run from the build folder, under Wine)
//   startup_bench --read [reads]  only the settings read, that often
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>
#include "tools/bench.h"
#include "tools/render_scene.h"
#include "core/mainwnd.h"
#include "dialogs/dialoghelpers.h"
#include "store/lists.h"
#include "render/iconcache.h"
#include "render/skinsel.h"

static const wchar_t kBareClass[] = L"VnBenchBareWindow";
static const wchar_t kMainClass[] = L"VantrelWndClass";
static const DWORD kSettleMs = 500;

static LRESULT CALLBACK BareProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(w, m, wp, lp);
}

// One registered class, one window, a message loop, in a console program.
static int RunBare() {
  WNDCLASSEXW wc = {sizeof wc};
  wc.lpfnWndProc = BareProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kBareClass;
  RegisterClassExW(&wc);
  CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kBareClass, L"bare", WS_POPUP, 0, 0, 1, 1, nullptr,
                  nullptr, wc.hInstance, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

static HWND FindProcessWindow(const wchar_t* cls, DWORD pid) {
  for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w; w = FindWindowExW(nullptr, w, cls, nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid) return w;
  }
  return nullptr;
}

struct Sample {
  double Window;  // ms to the window existing
  double Ready;   // ms to the window answering
};

static bool TimeStart(const std::wstring& exe, const std::wstring& args, const std::wstring& dir,
                      const wchar_t* cls, Sample* out, DWORD readyMs = 30000) {
  std::wstring cmd = L"\"" + exe + L"\" " + args;
  std::vector<wchar_t> buf(cmd.begin(), cmd.end());
  buf.push_back(0);
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi;
  // Each start from a quiet system: right after another process has ended,
  // Wine is still tearing it down, and the next start pays 30 to 50 ms of it.
  Sleep(kSettleMs);
  double t0 = Now();
  if (!CreateProcessW(exe.c_str(), buf.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi))
    return false;
  HWND w = nullptr;
  // Looked for once a millisecond: a tighter loop keeps Wine's server busy
  // with its requests, and every start measured waited about 30 ms behind them.
  while (!(w = FindProcessWindow(cls, pi.dwProcessId))) {
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0 || Now() - t0 > 30000) break;
    Sleep(1);
  }
  bool ok = w != nullptr;
  if (ok) {
    out->Window = Now() - t0;
    // Ready: the window answers a message. (WaitForInputIdle cannot tell:
    // COM start-up already pumps messages before the window exists.)
    DWORD_PTR r;
    ok = SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, readyMs, &r) != 0;
    out->Ready = Now() - t0;
    // The launcher ends on its exit command; the bare window on WM_CLOSE.
    PostMessageW(w, wcscmp(cls, kMainClass) ? WM_CLOSE : WM_COMMAND, wcscmp(cls, kMainClass) ? 0 : 40004, 0);
  }
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return ok;
}

static bool WriteUtf16(const std::wstring& path, const std::wstring& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put;
  WORD bom = 0xFEFF;
  BOOL ok = WriteFile(h, &bom, 2, &put, nullptr) &&
            WriteFile(h, text.data(), (DWORD)(text.size() * sizeof(wchar_t)), &put, nullptr);
  CloseHandle(h);
  return ok != FALSE;
}

// A UTF-16 file's text without its byte order mark; empty when unreadable.
static std::wstring ReadUtf16(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return L"";
  std::vector<char> bytes(GetFileSize(h, nullptr));
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(h, bytes.data(), (DWORD)bytes.size(), &got, nullptr);
  CloseHandle(h);
  if (got < 2 || *(const WORD*)bytes.data() != 0xFEFF) return L"";
  return std::wstring((const wchar_t*)(bytes.data() + 2), (got - 2) / 2);
}

// Starts the launcher, pins and unpins it (a change, so that its exit saves
// everything), and ends it.
static void SaveOnce(const std::wstring& exe, const std::wstring& args, const std::wstring& dir) {
  std::wstring cmd = L"\"" + exe + L"\" " + args;
  std::vector<wchar_t> buf(cmd.begin(), cmd.end());
  buf.push_back(0);
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(exe.c_str(), buf.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) return;
  HWND w = nullptr;
  for (int i = 0; i < 3000 && !(w = FindProcessWindow(kMainClass, pi.dwProcessId)); ++i) Sleep(10);
  if (w) {
    for (int i = 0; i < 2; ++i) SendMessageW(w, WM_COMMAND, 40005, 0);
    PostMessageW(w, WM_COMMAND, 40004, 0);
  }
  if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

// A settings file with 100 pages of 100 buttons each, every text field
// filled; the icons come from files of the prefix, so the first start has
// real pictures to put in the cache.
static std::wstring HundredPageSettings() {
  std::wstring t = L"\r\n[General]\r\nVersion=04020200\r\nLastPage=0\r\nOption1=00b4e021\r\n"
                   L"DispOption=000008b5\r\nLanguage=English.dll\r\n";
  t += L"\r\n[Pages]\r\nCount=100\r\n";
  t.reserve(13 << 20);
  wchar_t line[2048];
  for (int p = 0; p < 100; ++p) {
    swprintf(line, 2048, L"\r\n[Page%03d]\r\nName=Page %d\r\nFlag=00000000\r\nCount=100\r\n", p, p + 1);
    t += line;
    t += L"\r\n[ScrollStat]\r\nViewMode1=0,0\r\nViewMode2=0,0\r\n";
    for (int b = 0; b < 100; ++b) {
      swprintf(line, 2048,
               L"\r\n[Btn%03d]\r\nType=00000001\r\nName=Program %d on page %d\r\n"
               L"File=C:\\windows\\system32\\notepad.exe\r\nParameter=/p \"C:\\users\\Public\\file %d-%d.txt\"\r\n"
               L"Directory=C:\\users\\Public\r\nWindowStat=1\r\nFlag=00000000\r\n"
               L"Tip=Opens file %d of page %d in the editor\r\nKeyboard=0000\r\n"
               L"ViewMode1Pos=%d,%d\r\nViewMode2Pos=%d,%d\r\nRehookTrigger=notepad.exe\r\n"
               L"IconFile=C:\\windows\\system32\\shell32.dll\r\nIconIndex=%d\r\n"
               L"OverlayIcon=C:\\windows\\system32\\shell32.dll\r\nOverlayIdx=%d\r\n"
               L"Overlay1Size=50\r\nOverlay1BasePos=3\r\nOverlay1OffsetX=0\r\nOverlay1OffsetY=0\r\n"
               L"Overlay2Size=50\r\nOverlay2BasePos=3\r\nOverlay2OffsetX=0\r\nOverlay2OffsetY=0\r\n"
               L"TargetProgram=notepad.exe\r\n",
               b, b + 1, p + 1, p, b, b, p, b / 10, b % 10, b / 10, b % 10, (p * 100 + b) % 40, 1 + b % 3);
      t += line;
    }
  }
  t += L"\r\n[SubMenus]\r\nCount=0\r\n";
  return t;
}

static double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

static int QuietMessage(HWND, int id, const wchar_t*, const wchar_t*, UINT) {
  fwprintf(stderr, L"startup_bench: message %d\n", id);
  return IDOK;
}

// Where the start-up's own time goes: its steps run here, in this process,
// on the folder the timed starts used (the settings file and the icon cache
// they wrote), in the order the launcher takes them.
static void TimePhases(const std::wstring& dir, int runs) {
  InitRenderProcess();
  g_DialogSeams.MessageBoxFn = QuietMessage;
  swprintf(g_App.ProgramPath, MAX_PATH, L"%ls\\Vantrel.exe", dir.c_str());
  lstrcpynW(g_App.DataFolderPath, (dir + L"\\Data").c_str(), ARRAYSIZE(g_App.DataFolderPath));
  std::vector<double> read, icons, look, layout;
  int buttons = 0;
  for (int i = 0; i < runs; ++i) {
    // A start reads into an empty store: the last run's is let go untimed.
    ClearItemStore();
    double t0 = Now();
    if (!ReadSettings()) {
      fwprintf(stderr, L"startup_bench: the settings could not be read in process\n");
      return;
    }
    double t1 = Now();
    int cached = LoadIconCache();
    double t2 = Now();
    if (!g_App.MainWnd && !CreateMainWindow(g_App.Instance)) return;
    double t3 = Now();
    g_App.Design.Dpi = GetWindowDpi(g_App.MainWnd, nullptr);
    LoadSkin(0);
    SyncViewModeDesign(-1);
    for (int f = 0; f < FONT_COUNT; f++) RecreateFont(f, 0);
    InstallRenderOutlets();
    double t4 = Now();
    ApplyDesign();
    double t5 = Now();
    if (!cached) fwprintf(stderr, L"startup_bench: the icon cache did not load in process\n");
    read.push_back(t1 - t0);
    icons.push_back(t2 - t1);
    look.push_back(t4 - t3);
    layout.push_back(t5 - t4);
    buttons = 0;
    for (int p = 0; p < g_App.Store.PageCount; p++) buttons += g_App.Store.Pages[p].Count;
  }
  wprintf(L"  in process, median of %d (%d buttons read):\n", runs, buttons);
  wprintf(L"    settings read          %8.1f ms\n", Median(read));
  wprintf(L"    icon cache             %8.1f ms\n", Median(icons));
  wprintf(L"    skin and fonts         %8.1f ms\n", Median(look));
  wprintf(L"    layout and first draw  %8.1f ms\n", Median(layout));
}

// Only the settings read of the 100-page file, that often (for a profiler).
static int TimeSettingsRead(int runs) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  std::wstring dir = std::wstring(tmp) + L"vnread" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"\\Data").c_str(), nullptr);
  if (!WriteUtf16(dir + L"\\Data\\Vantrel.ini", HundredPageSettings())) return 1;
  g_DialogSeams.MessageBoxFn = QuietMessage;
  swprintf(g_App.ProgramPath, MAX_PATH, L"%ls\\Vantrel.exe", dir.c_str());
  lstrcpynW(g_App.DataFolderPath, (dir + L"\\Data").c_str(), ARRAYSIZE(g_App.DataFolderPath));
  // Saved once as the launcher saves, the folder holds its design file too.
  if (!ReadSettings() || !WriteSettings(nullptr, 0)) return 1;
  std::vector<double> read;
  for (int i = 0; i < runs; ++i) {
    ClearItemStore();  // untimed, as above
    double t0 = Now();
    if (!ReadSettings()) break;
    read.push_back(Now() - t0);
  }
  std::vector<double> sorted = read;
  std::sort(sorted.begin(), sorted.end());
  if (!sorted.empty())
    wprintf(L"settings read, 100 pages x 100 buttons: first timed %.1f ms (after one read and save in this process), then median %.1f ms, min %.1f ms "
            L"(%d reads)\n", read[0], Median(std::vector<double>(read.begin() + 1, read.end())), sorted[0],
            (int)read.size());
  RemoveTree(dir);
  return sorted.empty();
}

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && !wcscmp(argv[1], L"--bare")) return RunBare();
  if (argc > 1 && !wcscmp(argv[1], L"--read")) return TimeSettingsRead(argc > 2 ? _wtoi(argv[2]) : 21);
  int runs = argc > 1 ? _wtoi(argv[1]) : 21;
  if (runs < 1) runs = 21;

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring buildDir(self);
  buildDir.resize(buildDir.rfind(L'\\'));

  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  std::wstring dir = std::wstring(tmp) + L"vnbench" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"\\Data").c_str(), nullptr);
  CreateDirectoryW((dir + L"\\Languages").c_str(), nullptr);
  std::wstring exe = dir + L"\\Vantrel.exe";
  if (!CopyFileW((buildDir + L"\\Vantrel.exe").c_str(), exe.c_str(), FALSE)) {
    fwprintf(stderr, L"startup_bench: no Vantrel.exe beside the benchmark\n");
    RemoveTree(dir);
    return 1;
  }
  CopyFileW((buildDir + L"\\Languages\\English.dll").c_str(), (dir + L"\\Languages\\English.dll").c_str(), FALSE);
  CopyFileW((buildDir + L"\\Languages\\Language.ini").c_str(), (dir + L"\\Languages\\Language.ini").c_str(), FALSE);
  bool hooks = CopyFileW((buildDir + L"\\VnHook.dll").c_str(), (dir + L"\\VnHook.dll").c_str(), FALSE) != FALSE;
  std::wstring bare = dir + L"\\bench_bare.exe";
  if (!CopyFileW((buildDir + L"\\bench_bare.exe").c_str(), bare.c_str(), FALSE)) {
    fwprintf(stderr, L"startup_bench: no bench_bare.exe beside the benchmark\n");
    RemoveTree(dir);
    return 1;
  }
  std::wstring settings = dir + L"\\Data\\Vantrel.ini";
  std::wstring seed = HundredPageSettings();
  // Without the hook library the launcher runs as /n (no hooks, no tray).
  std::wstring args = hooks ? L"" : L"/n";

  // The first start builds the icon cache of every button; the timed starts
  // read it.
  WriteUtf16(settings, seed);
  Sample first;
  // (It extracts every button's icons: minutes for ten thousand.)
  double firstStart = TimeStart(exe, args, dir, kMainClass, &first, 900000) ? first.Ready : -1;
  // A user's folder also holds the files the launcher writes when it saves
  // (the design among them): a start with a change taken back saves them,
  // and the timed starts read what it wrote.
  SaveOnce(exe, args, dir);
  std::wstring saved = ReadUtf16(settings);
  bool designWritten = GetFileAttributesW((dir + L"\\Data\\Design.ini").c_str()) != INVALID_FILE_ATTRIBUTES;
  if (saved.find(L"[Page099]") != std::wstring::npos && designWritten) seed = saved;
  else fwprintf(stderr, L"startup_bench: the launcher did not save its settings and design\n");
  WIN32_FILE_ATTRIBUTE_DATA cache = {};
  bool cached = GetFileAttributesExW((dir + L"\\Data\\VnIcons.bin").c_str(), GetFileExInfoStandard, &cache) &&
                cache.nFileSizeLow > 0;

  std::vector<double> lw, lr, bw, br, cw, cr;
  for (int i = 0; i < runs; ++i) {
    WriteUtf16(settings, seed);  // every run reads the same file
    Sample s;
    if (TimeStart(exe, args, dir, kMainClass, &s)) {
      lw.push_back(s.Window);
      lr.push_back(s.Ready);
    }
    if (TimeStart(bare, L"", dir, kBareClass, &s)) {
      bw.push_back(s.Window);
      br.push_back(s.Ready);
    }
    if (TimeStart(self, L"--bare", dir, kBareClass, &s)) {
      cw.push_back(s.Window);
      cr.push_back(s.Ready);
    }
  }
  // The launcher must really have read the hundred pages: show it, go to
  // the last page, exit, and find that page saved.
  WriteUtf16(settings, seed);
  bool pagesRead = false;
  double firstShow = -1;
  {
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    std::vector<wchar_t> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    if (CreateProcessW(exe.c_str(), buf.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) {
      HWND w = nullptr;
      for (int i = 0; i < 3000 && !(w = FindProcessWindow(kMainClass, pi.dwProcessId)); ++i) Sleep(10);
      DWORD_PTR r;
      if (w && SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &r)) {
        const UINT showLauncher = 0x8008;
        // Its first showing, as a hot key asks for it once the start-up is over.
        Sleep(kSettleMs);
        double t0 = Now();
        SendMessageW(w, showLauncher, 0xFFFF0205, 0);
        firstShow = Now() - t0;
        SendMessageW(w, showLauncher, 0x00630205, 0);
        PostMessageW(w, WM_COMMAND, 40004, 0);
      }
      if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
      HANDLE h = CreateFileW(settings.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        std::vector<char> bytes(GetFileSize(h, nullptr));
        DWORD got = 0;
        ReadFile(h, bytes.data(), (DWORD)bytes.size(), &got, nullptr);
        CloseHandle(h);
        std::wstring text((const wchar_t*)bytes.data(), got / 2);
        pagesRead = text.find(L"\r\nLastPage=99\r\n") != std::wstring::npos;
      }
    }
  }
  WriteUtf16(settings, seed);
  bool phases = cached && pagesRead;
  if (!phases) fwprintf(stderr, L"startup_bench: no phases without the launcher's own files\n");
  if (!pagesRead) fwprintf(stderr, L"startup_bench: the launcher did not keep the 100-page settings\n");
  if (lw.empty() || bw.empty() || cw.empty()) {
    fwprintf(stderr, L"startup_bench: no successful runs\n");
    RemoveTree(dir);
    return 1;
  }
  double mlw = Median(lw), mlr = Median(lr), mbw = Median(bw), mbr = Median(br);
  wprintf(L"startup_bench: %d runs, 100 pages x 100 buttons (%u KB, %ls), hook library %ls\n", runs,
          (unsigned)(seed.size() * 2 / 1024), pagesRead ? L"read" : L"NOT read", hooks ? L"loaded" : L"absent (/n)");
  wprintf(L"  icon cache    %ls (%u KB), built by a first start of %.1f ms\n", cached ? L"full" : L"MISSING",
          (unsigned)(cache.nFileSizeLow / 1024), firstStart);
  wprintf(L"  Vantrel.exe   window %8.1f ms   ready %8.1f ms\n", mlw, mlr);
  wprintf(L"  bare program  window %8.1f ms   ready %8.1f ms\n", mbw, mbr);
  wprintf(L"  ratio         window %8.2f      ready %8.2f\n", mlw / mbw, mlr / mbr);
  double mcw = Median(cw), mcr = Median(cr);
  wprintf(L"  console program making the same window: window %.1f ms, ready %.1f ms (ratio %.2f)\n", mcw, mcr,
          mlr / mcr);
  if (firstShow >= 0) wprintf(L"  first showing of the started launcher: %.1f ms\n", firstShow);
  if (phases) TimePhases(dir, runs);
  if (g_App.MainWnd) DestroyWindow(g_App.MainWnd);
  RemoveTree(dir);
  return pagesRead ? 0 : 1;
}
