// End to end: the distribution that make dist stages (dist\x64) installed by
// its Setup.exe driven through the wizard, over a hook library held by
// another process, then removed by the installed Setup.exe /r driven through
// its dialogs; and the package make dist writes (dist\mobral64W.exe) run as
// shipped. Runs in a Wine prefix of its own: it writes the machine's
// Uninstall key.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const wchar_t kInstall[] = L"C:\\VnSetupTest\\Vantrel\\";
const wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantrel";

std::wstring Dist() { return std::wstring(VN_DIST_DIR) + L"\\x64"; }
std::wstring DistPackage() { return std::wstring(VN_DIST_DIR) + L"\\" + VN_DIST_PACKAGE; }

HANDLE Start(const std::wstring& exe, const std::wstring& args) {
  std::wstring line = L"\"" + exe + L"\" " + args;
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

struct Find { const wchar_t* title; int child; HWND found; };
BOOL CALLBACK FindTop(HWND w, LPARAM p) {
  Find* f = (Find*)p;
  wchar_t cls[64], text[128];
  GetClassNameW(w, cls, 64);
  GetWindowTextW(w, text, 128);
  if (!IsWindowVisible(w) || wcscmp(cls, L"#32770")) return TRUE;
  if (f->title && wcscmp(text, f->title)) return TRUE;
  if (f->child) {
    // the wizard's page is a grandchild
    HWND page = PropSheet_GetCurrentPageHwnd(w);
    if (!GetDlgItem(w, f->child) && !(page && GetDlgItem(page, f->child))) return TRUE;
  }
  f->found = w;
  return FALSE;
}

// ms 0: one look.
HWND WaitDialog(const wchar_t* title, int child, DWORD ms = 20000) {
  for (DWORD t = 0;; t += 100) {
    Find f = {title, child, nullptr};
    EnumWindows(FindTop, (LPARAM)&f);
    if (f.found || t >= ms) return f.found;
    Sleep(100);
  }
}

// Ends a started helper on every way out of the test, so nothing keeps
// the run's output open.
struct Ended {
  HANDLE Process;
  ~Ended() {
    if (Process) {
      TerminateProcess(Process, 0);
      CloseHandle(Process);
    }
  }
};

// The static text of a message box.
std::wstring BoxText(HWND box) {
  wchar_t text[1024] = L"";
  GetDlgItemTextW(box, 0xFFFF, text, 1024);
  return text;
}

// With VN_SETUP_SHOTS naming a folder, a request file there asks the
// watcher outside Wine to take a picture of the screen, and the test waits
// until it is taken (other windows' pixels are not readable from here).
void Shot(HWND w, const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  if (!GetEnvironmentVariableW(L"VN_SETUP_SHOTS", folder, MAX_PATH)) return;
  Sleep(500);
  std::wstring request = std::wstring(folder) + L"\\" + name + L".request";
  WriteFileBytes(request, "");
  for (int i = 0; i < 100 && GetFileAttributesW(request.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
}

std::wstring RegValue(const wchar_t* name) {
  wchar_t data[600] = L"";
  DWORD bytes = sizeof data;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kKey, name, RRF_RT_REG_SZ, nullptr, data, &bytes) != ERROR_SUCCESS)
    return L"<none>";
  return data;
}

std::wstring UserFolder(int csidl) {
  wchar_t path[MAX_PATH] = L"";
  SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);
  return path;
}

bool ShortcutTarget(const std::wstring& link, std::wstring* target, std::wstring* args) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* sl = nullptr;
  IPersistFile* pf = nullptr;
  bool ok = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&sl)) &&
            SUCCEEDED(sl->QueryInterface(IID_IPersistFile, (void**)&pf)) && SUCCEEDED(pf->Load(link.c_str(), STGM_READ));
  if (ok) {
    wchar_t t[MAX_PATH] = L"", a[260] = L"";
    sl->GetPath(t, MAX_PATH, nullptr, 0);
    sl->GetArguments(a, 260);
    *target = t;
    *args = a;
  }
  if (pf) pf->Release();
  if (sl) sl->Release();
  CoUninitialize();
  return ok;
}

HANDLE DuplicateOf(HANDLE h) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
  return copy;
}

bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Every file of the distribution, byte for byte, and nothing else (the
// files below the folders named in extra aside, such as the data folder a
// started launcher makes).
void ExpectSameTree(const std::wstring& got, std::set<std::wstring> extra = {}) {
  std::set<std::wstring> want = ListFiles(Dist()), have;
  ASSERT_TRUE(want.count(L"Setup.exe") && want.count(L"Languages\\English.dll") && want.count(L"Skins\\Basalt.zip"))
      << want.size() << " files in " << Narrow(Dist());
  for (const std::wstring& f : ListFiles(got)) {
    bool aside = false;
    for (const std::wstring& e : extra) aside |= !f.compare(0, e.size() + 1, e + L"\\");
    if (!aside) have.insert(f);
  }
  EXPECT_TRUE(have == want) << have.size() << " files in " << Narrow(got) << " against " << want.size();
  for (const std::wstring& f : want)
    EXPECT_TRUE(ReadFileBytes(Dist() + L"\\" + f) == ReadFileBytes(got + L"\\" + f)) << Narrow(f);
}

std::wstring ImageOfWindow(HWND w) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  wchar_t path[MAX_PATH] = L"";
  DWORD chars = MAX_PATH;
  if (p && !QueryFullProcessImageNameW(p, 0, path, &chars)) path[0] = 0;
  if (p) CloseHandle(p);
  return path;
}

// The launcher window whose program is image, waiting up to ms.
HWND WaitLauncherOf(const std::wstring& image, DWORD ms) {
  for (DWORD t = 0;; t += 100) {
    for (HWND w = FindWindowExW(nullptr, nullptr, L"VantrelWndClass", nullptr); w;
         w = FindWindowExW(nullptr, w, L"VantrelWndClass", nullptr))
      if (!_wcsicmp(ImageOfWindow(w).c_str(), image.c_str())) return w;
    if (t >= ms) return nullptr;
    Sleep(100);
  }
}

}  // namespace

TEST(SetupEndToEnd, InstallsOverAHeldLibraryAndUninstalls) {
  ASSERT_TRUE(Exists(Dist() + L"\\Setup.exe"));
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
  RemoveTree(L"C:\\VnSetupTest");
  // Desktop shell stand-in: the installer takes the desktop user's token from it.
  HANDLE shell = Start(BuildFile(L"shellstandin.exe"), L"");
  ASSERT_TRUE(shell);
  Ended endShell = {shell};
  Sleep(1500);

  // An earlier hook library, mapped by this process while Setup replaces it.
  CreateDirectoryW(L"C:\\VnSetupTest", nullptr);
  CreateDirectoryW(L"C:\\VnSetupTest\\Vantrel", nullptr);
  std::wstring hook = std::wstring(kInstall) + L"VnHook.dll";
  ASSERT_TRUE(WriteFileBytes(hook, ReadFileBytes(Dist() + L"\\VnHook.dll") + std::string(64, 'x')));
  HMODULE held = LoadLibraryW(hook.c_str());
  ASSERT_TRUE(held);

  HANDLE setup = Start(Dist() + L"\\Setup.exe", L"");
  ASSERT_TRUE(setup);
  Ended endSetup = {DuplicateOf(setup)};
  HWND sheet = WaitDialog(nullptr, 2002);
  ASSERT_TRUE(sheet) << "no wizard";
  HWND page = PropSheet_GetCurrentPageHwnd(sheet);
  Shot(sheet, L"setup-options.png");
  SetDlgItemTextW(page, 2002, kInstall);
  SendDlgItemMessageW(page, 2007, BM_CLICK, 0, 0);  // desktop shortcut
  // The start options of the Startup shortcut.
  PostMessageW(page, WM_COMMAND, 2006, 0);
  HWND options = WaitDialog(L"Startup Options", 2018);
  ASSERT_TRUE(options);
  SendDlgItemMessageW(options, 2017, BM_CLICK, 0, 0);
  SetDlgItemTextW(options, 2018, L"2");
  SendDlgItemMessageW(options, 2013, BM_CLICK, 0, 0);
  Shot(options, L"setup-startoptions.png");
  SendMessageW(options, WM_COMMAND, IDOK, 0);
  Sleep(300);
  PropSheet_PressButton(sheet, PSBTN_NEXT);
  // The progress page runs its steps and ends with the success text.
  std::wstring status;
  for (int i = 0; i < 300; ++i) {
    HWND progressPage = PropSheet_GetCurrentPageHwnd(sheet);
    wchar_t text[512] = L"";
    if (progressPage) GetDlgItemTextW(progressPage, 2010, text, 512);
    status = text;
    if (status.find(L"successfully installed") != std::wstring::npos || status.find(L"error") != std::wstring::npos)
      break;
    HWND box = WaitDialog(L"Vantrel", 0xFFFF, 0);
    ASSERT_FALSE(box) << "message: " << std::string(BoxText(box).begin(), BoxText(box).end());
    Sleep(100);
  }
  EXPECT_NE(std::wstring::npos, status.find(L"successfully installed"));
  Shot(sheet, L"setup-progress.png");
  PropSheet_PressButton(sheet, PSBTN_FINISH);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(setup, 20000));
  CloseHandle(setup);
  FreeLibrary(held);
  HWND started = WaitLauncherOf(std::wstring(kInstall) + L"Vantrel.exe", 20000);
  EXPECT_TRUE(started) << "Finish did not start the installed launcher";

  // The whole tree identical, the folder skin's sub-folders included.
  std::wstring installed = kInstall;
  installed.pop_back();
  ExpectSameTree(installed, {L"Data"});
  // The Uninstall entry, every value (Wine lists values sorted by name, so
  // the order they were written in is not visible here).
  for (const wchar_t* name : {L"DisplayName", L"DisplayIcon", L"DisplayVersion", L"Publisher", L"InstallLocation",
                              L"UninstallString", L"URLInfoAbout", L"HelpLink", L"URLUpdateInfo", L"Contact"})
    EXPECT_NE(L"<none>", RegValue(name)) << std::string(name, name + wcslen(name));
  EXPECT_EQ(L"Vantrel", RegValue(L"DisplayName"));
  EXPECT_EQ(L"4.22", RegValue(L"DisplayVersion"));
  EXPECT_EQ(std::wstring(kInstall), RegValue(L"InstallLocation"));
  EXPECT_EQ(std::wstring(kInstall) + L"Vantrel.exe", RegValue(L"DisplayIcon"));
  EXPECT_EQ(L"\"" + std::wstring(kInstall) + L"Setup.exe\" /r", RegValue(L"UninstallString"));
  // The shortcuts read back.
  std::wstring target, args;
  ASSERT_TRUE(ShortcutTarget(UserFolder(CSIDL_STARTUP) + L"\\Vantrel.lnk", &target, &args));
  EXPECT_EQ(0, _wcsicmp((std::wstring(kInstall) + L"Vantrel.exe").c_str(), target.c_str()));
  EXPECT_EQ(L" /p2 /m", args);
  ASSERT_TRUE(ShortcutTarget(UserFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Vantrel.lnk", &target, &args));
  EXPECT_EQ(0, _wcsicmp((std::wstring(kInstall) + L"Vantrel.exe").c_str(), target.c_str()));

  // A second run offers what the first one wrote.
  setup = Start(std::wstring(kInstall) + L"Setup.exe", L"");
  sheet = WaitDialog(nullptr, 2002);
  ASSERT_TRUE(sheet);
  page = PropSheet_GetCurrentPageHwnd(sheet);
  wchar_t folder[MAX_PATH];
  GetDlgItemTextW(page, 2002, folder, MAX_PATH);
  EXPECT_STREQ(kInstall, folder);
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(page, 2004));
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(page, 2007));
  PropSheet_PressButton(sheet, PSBTN_CANCEL);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(setup, 20000));
  CloseHandle(setup);

  // Settings of the desktop user and of all users, whose removal the
  // uninstaller asks about.
  std::wstring settings[] = {UserFolder(CSIDL_APPDATA) + L"\\Vantrel", UserFolder(CSIDL_COMMON_APPDATA) + L"\\Vantrel"};
  for (const std::wstring& folder : settings) {
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(folder + L"\\Vantrel.ini", "[General]\r\n"));
  }
  // Uninstall: a foreign file in Data, held open, is reported and kept.
  std::wstring data = std::wstring(kInstall) + L"Data";
  CreateDirectoryW(data.c_str(), nullptr);
  std::wstring foreign = data + L"\\foreign.txt";
  HANDLE keep = CreateFileW(foreign.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, keep);
  HANDLE remover = Start(std::wstring(kInstall) + L"Setup.exe", L"/r");
  HWND ask = WaitDialog(L"Vantrel", 0xFFFF);
  ASSERT_TRUE(ask);
  EXPECT_NE(std::wstring::npos, BoxText(ask).find(L"Are you sure"));
  Shot(ask, L"uninstall-confirm.png");
  SendMessageW(ask, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(remover, 20000));
  CloseHandle(remover);
  // The copy reports the kept file and the folder it keeps, then the result.
  int reported = 0, askedSettings = 0;
  HWND done = nullptr;
  for (int i = 0; i < 300 && !done; ++i) {
    HWND box = WaitDialog(L"Vantrel", 0xFFFF, 0);
    if (box) {
      std::wstring text = BoxText(box);
      if (text.find(L"foreign.txt") != std::wstring::npos) {
        if (!reported++) Shot(box, L"uninstall-delete-failed.png");
      }
      if (text.find(L"settings") != std::wstring::npos) {
        // Asked once, before anything goes; the settings go too.
        if (!askedSettings++) Shot(box, L"uninstall-settings.png");
        EXPECT_TRUE(Exists(std::wstring(kInstall) + L"Vantrel.exe"));
        SendMessageW(box, WM_COMMAND, IDYES, 0);
      } else {
        SendMessageW(box, WM_COMMAND, IDOK, 0);
      }
    }
    HWND dlg = WaitDialog(L"Uninstall Vantrel", 2026, 0);
    if (dlg && IsWindowEnabled(GetDlgItem(dlg, IDCANCEL))) done = dlg;
    Sleep(100);
  }
  ASSERT_TRUE(done);
  EXPECT_GE(reported, 1);
  EXPECT_EQ(1, askedSettings);
  wchar_t result[512];
  GetDlgItemTextW(done, 2026, result, 512);
  EXPECT_NE(std::wstring::npos, std::wstring(result).find(L"not empty")) << std::string(result, result + wcslen(result));
  Shot(done, L"uninstall-result.png");
  SendMessageW(done, WM_COMMAND, IDCANCEL, 0);
  Sleep(500);
  CloseHandle(keep);

  EXPECT_TRUE(Exists(foreign));
  EXPECT_FALSE(started && IsWindow(started)) << "the uninstaller left the launcher running";
  // Only the foreign file and its folder are left of the install folder.
  EXPECT_EQ(std::set<std::wstring>{L"Data\\foreign.txt"}, ListFiles(installed));
  for (const wchar_t* f : {L"Vantrel.exe", L"VnHook.dll", L"Setup.exe", L"VnAdmin.exe", L"Skins", L"Languages",
                           L"Plugins", L"Docs"})
    EXPECT_FALSE(Exists(std::wstring(kInstall) + f)) << Narrow(f);
  for (const std::wstring& folder : settings) EXPECT_FALSE(Exists(folder)) << Narrow(folder);
  EXPECT_EQ(L"<none>", RegValue(L"DisplayName"));
  EXPECT_FALSE(Exists(UserFolder(CSIDL_STARTUP) + L"\\Vantrel.lnk"));
  EXPECT_FALSE(Exists(UserFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Vantrel.lnk"));

  RemoveTree(L"C:\\VnSetupTest");
}

namespace {

// Programs named as the system's, which note every start in record.txt
// beside themselves.
void PlantPrograms(const std::wstring& folder) {
  DeleteFileW((folder + L"\\record.txt").c_str());
  for (const wchar_t* name : {L"SCHTASKS.exe", L"CMD.exe"})
    EXPECT_TRUE(CopyFileW(BuildFile(L"vnrecorder.exe").c_str(), (folder + L"\\" + name).c_str(), FALSE));
}

void RemovePlanted(const std::wstring& folder) {
  for (const wchar_t* name : {L"SCHTASKS.exe", L"CMD.exe", L"record.txt"}) DeleteFileW((folder + L"\\" + name).c_str());
}

// Language libraries that ran their code: "<library>.ran" files in folder.
std::set<std::wstring> RanLibraries(const std::wstring& folder) {
  std::set<std::wstring> ran;
  for (const std::wstring& f : ListFiles(folder))
    if (f.size() > 4 && !_wcsicmp(f.c_str() + f.size() - 4, L".ran")) ran.insert(f);
  return ran;
}

// The progress page's final text.
std::wstring InstallResult(HWND sheet) {
  for (int i = 0; i < 300; ++i) {
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    wchar_t text[512] = L"";
    if (page) GetDlgItemTextW(page, 2010, text, 512);
    std::wstring status = text;
    if (status.find(L"successfully installed") != std::wstring::npos || status.find(L"error") != std::wstring::npos)
      return status;
    Sleep(100);
  }
  return L"";
}

}  // namespace

// Setup runs elevated from a folder others can write to (the package's in
// the temporary folder), and its uninstaller copy from the temporary folder
// itself: a SCHTASKS.exe or CMD.exe planted there is never started, and a
// language library there never runs its code. An uninstall that keeps the
// settings says where they are.
TEST(SetupEndToEnd, NothingPlantedBesideSetupRuns) {
  const std::wstring install = L"C:\\VnPlantTest\\Vantrel\\";
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
  RemoveTree(L"C:\\VnPlantTest");
  TempDir dir;
  std::wstring setup = dir.File(L"setup");
  CopyTree(Dist(), setup);
  PlantPrograms(setup);
  // The library Setup picks for the user's language, with code of its own.
  ASSERT_TRUE(CopyFileW(FixturePath(L"entrylang.dll").c_str(), (setup + L"\\Languages\\English.dll").c_str(), FALSE));
  wchar_t tempPath[MAX_PATH];
  GetTempPathW(MAX_PATH, tempPath);
  std::wstring temp = tempPath;
  temp.pop_back();
  PlantPrograms(temp);
  for (const std::wstring& f : RanLibraries(temp)) DeleteFileW((temp + L"\\" + f).c_str());  // of an earlier run
  HANDLE shell = Start(BuildFile(L"shellstandin.exe"), L"");
  ASSERT_TRUE(shell);
  Ended endShell = {shell};
  Sleep(1500);

  // Installed with the logon task (SCHTASKS /Create, and /Run at Finish).
  HANDLE run = Start(setup + L"\\Setup.exe", L"");
  ASSERT_TRUE(run);
  Ended endRun = {DuplicateOf(run)};
  HWND sheet = WaitDialog(nullptr, 2002);
  ASSERT_TRUE(sheet) << "no wizard";
  HWND page = PropSheet_GetCurrentPageHwnd(sheet);
  SetDlgItemTextW(page, 2002, install.c_str());
  if (IsDlgButtonChecked(page, 2004) != BST_CHECKED) SendDlgItemMessageW(page, 2004, BM_CLICK, 0, 0);
  if (IsDlgButtonChecked(page, 2005) != BST_CHECKED) SendDlgItemMessageW(page, 2005, BM_CLICK, 0, 0);
  PropSheet_PressButton(sheet, PSBTN_NEXT);
  std::wstring status = InstallResult(sheet);
  EXPECT_NE(std::wstring::npos, status.find(L"successfully installed")) << Narrow(status);
  PropSheet_PressButton(sheet, PSBTN_FINISH);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run, 20000));
  CloseHandle(run);

  // Again: the earlier task is asked for (CMD with SCHTASKS /Query).
  run = Start(setup + L"\\Setup.exe", L"");
  sheet = WaitDialog(nullptr, 2002);
  ASSERT_TRUE(sheet);
  PropSheet_PressButton(sheet, PSBTN_CANCEL);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run, 20000));
  CloseHandle(run);
  EXPECT_EQ("", ReadFileBytes(setup + L"\\record.txt")) << "a program planted beside Setup ran";
  EXPECT_EQ(std::set<std::wstring>{}, RanLibraries(setup));

  // Uninstalled by the copy in the temporary folder (SCHTASKS /Delete),
  // with the library in use copied there too; the settings are kept.
  std::wstring settings = UserFolder(CSIDL_APPDATA) + L"\\Vantrel";
  CreateDirectoryW(settings.c_str(), nullptr);
  ASSERT_TRUE(WriteFileBytes(settings + L"\\Vantrel.ini", "[General]\r\nLanguage=English.dll\r\n"));
  HANDLE remover = Start(install + L"Setup.exe", L"/r");
  HWND ask = WaitDialog(L"Vantrel", 0xFFFF);
  ASSERT_TRUE(ask);
  SendMessageW(ask, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(remover, 20000));
  CloseHandle(remover);
  HWND done = nullptr;
  int askedSettings = 0;
  std::wstring firstStatus;
  for (int i = 0; i < 300 && !done; ++i) {
    if (HWND box = WaitDialog(L"Vantrel", 0xFFFF, 0)) {
      std::wstring text = BoxText(box);
      askedSettings += text.find(L"settings") != std::wstring::npos;
      EXPECT_NE(std::wstring::npos, text.find(L"settings")) << Narrow(text);
      SendMessageW(box, WM_COMMAND, IDNO, 0);
    }
    HWND dlg = WaitDialog(L"Uninstall Vantrel", 2026, 0);
    if (dlg && firstStatus.empty()) {
      wchar_t text[256] = L"";
      GetDlgItemTextW(dlg, 2026, text, 256);
      firstStatus = text;
    }
    if (dlg && IsWindowEnabled(GetDlgItem(dlg, IDCANCEL))) done = dlg;
    Sleep(100);
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(1, askedSettings);
  // The copy, started while it and the library copy were held, loaded the
  // library: the dialog is the library's.
  EXPECT_EQ(L"Uninstalling (entry test)...", firstStatus);
  wchar_t result[1024];
  GetDlgItemTextW(done, 2026, result, 1024);
  EXPECT_EQ(L"Vantrel has been uninstalled.\n\nYour settings were kept in:\n" + settings, std::wstring(result));
  Shot(done, L"uninstall-kept-settings.png");
  SendMessageW(done, WM_COMMAND, IDCANCEL, 0);
  Sleep(1000);

  EXPECT_EQ("", ReadFileBytes(temp + L"\\record.txt")) << "a program planted in the temporary folder ran";
  EXPECT_EQ(std::set<std::wstring>{}, RanLibraries(temp));
  EXPECT_TRUE(Exists(settings + L"\\Vantrel.ini"));
  EXPECT_FALSE(Exists(install + L"Setup.exe"));
  EXPECT_EQ(L"<none>", RegValue(L"DisplayName"));

  RemovePlanted(temp);
  RemoveTree(settings);
  RemoveTree(L"C:\\VnPlantTest");
  DeleteFileW((UserFolder(CSIDL_STARTUP) + L"\\Vantrel.lnk").c_str());
}

namespace {

const wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// The paths of the deletions scheduled for the next restart, in order.
std::vector<std::wstring> RestartDeletions() {
  std::vector<std::wstring> paths;
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManager, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                   nullptr, &bytes) != ERROR_SUCCESS)
    return paths;
  std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 2, 0);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManager, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                   data.data(), &bytes) != ERROR_SUCCESS)
    return paths;
  // Pairs of source and target; an empty target deletes the source.
  for (const wchar_t* at = data.data(); *at;) {
    std::wstring from = at;
    at += from.size() + 1;
    std::wstring to = at;
    at += to.size() + 1;
    if (to.empty()) paths.push_back(from.compare(0, 4, L"\\??\\") ? from : from.substr(4));
  }
  return paths;
}

void ClearRestartDeletions() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, L"PendingFileRenameOperations");
  RegCloseKey(key);
}

}  // namespace

// The temporary folder on another volume (a drive of its own) and files of
// the installation in use: each is renamed beside itself, to go at the next
// restart, and so are the folders that stay only for them, after them; the
// last page says that the install folder goes then, and no box asks the
// user to delete anything.
TEST(SetupEndToEnd, FilesInUseGoAtTheNextRestartWithTheirFolders) {
  const std::wstring install = L"C:\\VnRestartTest\\Vantrel";
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
  RemoveTree(L"C:\\VnRestartTest");
  ClearRestartDeletions();
  // No settings: nothing to ask.
  for (int csidl : {CSIDL_APPDATA, CSIDL_COMMON_APPDATA}) RemoveTree(UserFolder(csidl) + L"\\Vantrel");
  CreateDirectoryW(L"C:\\VnRestartTest", nullptr);
  CopyTree(Dist(), install);
  // Installed as the installer leaves it.
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  std::wstring location = install + L"\\", command = L"\"" + install + L"\\Setup.exe\" /r";
  RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, (const BYTE*)location.c_str(), (DWORD)(location.size() + 1) * 2);
  RegSetValueExW(key, L"UninstallString", 0, REG_SZ, (const BYTE*)command.c_str(), (DWORD)(command.size() + 1) * 2);
  RegCloseKey(key);
  // A temporary folder on a volume of its own (Wine's Z: is the host's
  // root; /dev/shm lies on another file system than the prefix).
  wchar_t oldTemp[MAX_PATH] = L"", oldTmp[MAX_PATH] = L"";
  GetEnvironmentVariableW(L"TEMP", oldTemp, MAX_PATH);
  GetEnvironmentVariableW(L"TMP", oldTmp, MAX_PATH);
  std::wstring temp = L"Z:\\dev\\shm\\vnsetup" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  std::wstring probe = install + L"\\probe.txt";
  ASSERT_TRUE(WriteFileBytes(probe, "probe"));
  ASSERT_FALSE(MoveFileExW(probe.c_str(), (temp + L"\\probe.txt").c_str(), 0))
      << "the temporary folder lies on the install folder's volume here";
  DeleteFileW(probe.c_str());
  // The hook library and a language library, in use by this process.
  HMODULE hook = LoadLibraryW((install + L"\\VnHook.dll").c_str());
  HMODULE language = LoadLibraryW((install + L"\\Languages\\English.dll").c_str());
  ASSERT_TRUE(hook && language);
  HANDLE shell = Start(BuildFile(L"shellstandin.exe"), L"");
  ASSERT_TRUE(shell);
  Ended endShell = {shell};
  Sleep(1500);

  SetEnvironmentVariableW(L"TEMP", temp.c_str());
  SetEnvironmentVariableW(L"TMP", temp.c_str());
  HANDLE remover = Start(install + L"\\Setup.exe", L"/r");
  SetEnvironmentVariableW(L"TEMP", oldTemp);
  SetEnvironmentVariableW(L"TMP", oldTmp);
  ASSERT_TRUE(remover);
  HWND ask = WaitDialog(L"Vantrel", 0xFFFF);
  ASSERT_TRUE(ask);
  SendMessageW(ask, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(remover, 20000));
  CloseHandle(remover);
  HWND done = nullptr;
  std::vector<std::wstring> boxes;
  for (int i = 0; i < 300 && !done; ++i) {
    if (HWND box = WaitDialog(L"Vantrel", 0xFFFF, 0)) {
      boxes.push_back(BoxText(box));
      SendMessageW(box, WM_COMMAND, IDOK, 0);
    }
    HWND dlg = WaitDialog(L"Uninstall Vantrel", 2026, 0);
    if (dlg && IsWindowEnabled(GetDlgItem(dlg, IDCANCEL))) done = dlg;
    Sleep(100);
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(std::vector<std::wstring>{}, boxes);
  wchar_t result[1024];
  GetDlgItemTextW(done, 2026, result, 1024);
  EXPECT_EQ(L"Vantrel has been uninstalled.\n\nThese files and folders will be deleted when the computer restarts:\n" +
                install,
            std::wstring(result));
  Shot(done, L"uninstall-at-restart.png");
  SendMessageW(done, WM_COMMAND, IDCANCEL, 0);
  Sleep(1000);

  // Left: the two libraries under names of ours, each beside where it was.
  std::set<std::wstring> left = ListFiles(install);
  ASSERT_EQ(2u, left.size());
  std::wstring hookAside = install + L"\\" + *left.rbegin(), languageAside = install + L"\\" + *left.begin();
  EXPECT_EQ(0, left.begin()->compare(0, 13, L"Languages\\~VN")) << Narrow(*left.begin());
  EXPECT_EQ(0, left.rbegin()->compare(0, 3, L"~VN")) << Narrow(*left.rbegin());
  EXPECT_TRUE(ReadFileBytes(hookAside) == ReadFileBytes(Dist() + L"\\VnHook.dll"));
  // Scheduled each before the folder that holds it; the uninstaller's own
  // copy goes then too.
  std::vector<std::wstring> deletions = RestartDeletions(), ours;
  for (const std::wstring& d : deletions)
    if (!_wcsnicmp(d.c_str(), install.c_str(), install.size())) ours.push_back(d);
  EXPECT_EQ((std::vector<std::wstring>{hookAside, languageAside, install + L"\\Languages", install}), ours);
  bool copy = false;
  for (const std::wstring& d : deletions) copy |= d.find(L"VUI") != std::wstring::npos;
  EXPECT_TRUE(copy) << "the uninstaller's copy is not scheduled";

  ClearRestartDeletions();
  FreeLibrary(hook);
  FreeLibrary(language);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
  RemoveTree(L"C:\\VnRestartTest");
  RemoveTree(temp);
}

// The shipped package: it extracts the whole distribution into a folder of
// its own in the temporary folder and starts the Setup.exe found there; the
// installed launcher runs from the install folder when the wizard finishes,
// and the package then removes what it extracted.
TEST(SetupEndToEnd, ThePackageStartsSetupAndTheInstalledLauncherRuns) {
  std::wstring package = DistPackage();
  ASSERT_TRUE(Exists(package));
  // What an earlier run left in the package's folder is never installed.
  wchar_t tempPath[MAX_PATH];
  GetTempPathW(MAX_PATH, tempPath);
  std::wstring left = std::wstring(tempPath) + L"~" + VN_DIST_PACKAGE;
  CreateDirectoryW(left.c_str(), nullptr);
  CreateDirectoryW((left + L"\\Plugins").c_str(), nullptr);
  ASSERT_TRUE(WriteFileBytes(left + L"\\Plugins\\planted.dll", "planted"));
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
  RemoveTree(L"C:\\VnSetupTest");
  HANDLE shell = Start(BuildFile(L"shellstandin.exe"), L"");
  ASSERT_TRUE(shell);
  Ended endShell = {shell};
  Sleep(1500);

  HANDLE packer = Start(package, L"");
  ASSERT_TRUE(packer);
  Ended endPacker = {DuplicateOf(packer)};
  HWND sheet = WaitDialog(nullptr, 2002, 60000);
  ASSERT_TRUE(sheet) << "no wizard";
  // Setup runs from the package's folder in the temporary folder.
  std::wstring setupImage = ImageOfWindow(sheet);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  wchar_t longTemp[MAX_PATH];
  GetLongPathNameW(temp, longTemp, MAX_PATH);
  EXPECT_EQ(0, _wcsnicmp(setupImage.c_str(), longTemp, wcslen(longTemp))) << std::string(setupImage.begin(), setupImage.end());
  std::wstring extracted = setupImage.substr(0, setupImage.find_last_of(L'\\'));
  // Extracted byte for byte, and nothing else beside it.
  ExpectSameTree(extracted);

  HWND page = PropSheet_GetCurrentPageHwnd(sheet);
  SetDlgItemTextW(page, 2002, kInstall);
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(page, 2004));  // started with the user's logon
  PropSheet_PressButton(sheet, PSBTN_NEXT);
  std::wstring status;
  for (int i = 0; i < 300; ++i) {
    HWND progressPage = PropSheet_GetCurrentPageHwnd(sheet);
    wchar_t text[512] = L"";
    if (progressPage) GetDlgItemTextW(progressPage, 2010, text, 512);
    status = text;
    if (status.find(L"successfully installed") != std::wstring::npos || status.find(L"error") != std::wstring::npos)
      break;
    Sleep(100);
  }
  ASSERT_NE(std::wstring::npos, status.find(L"successfully installed")) << std::string(status.begin(), status.end());
  PropSheet_PressButton(sheet, PSBTN_FINISH);

  HWND launcher = WaitLauncherOf(std::wstring(kInstall) + L"Vantrel.exe", 20000);
  ASSERT_TRUE(launcher) << "the installed launcher did not start";
  // The launcher answers, and quits from its menu.
  DWORD_PTR answer = 0;
  EXPECT_TRUE(SendMessageTimeoutW(launcher, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer));
  DWORD pid = 0;
  GetWindowThreadProcessId(launcher, &pid);
  HANDLE running = OpenProcess(SYNCHRONIZE, FALSE, pid);
  PostMessageW(launcher, WM_COMMAND, 40004, 0);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(running, 20000));
  if (running) CloseHandle(running);

  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(packer, 30000));
  DWORD code = 1;
  GetExitCodeProcess(packer, &code);
  CloseHandle(packer);
  EXPECT_EQ(0u, code);
  EXPECT_FALSE(Exists(extracted)) << "the extracted folder was left behind";
  EXPECT_TRUE(Exists(std::wstring(kInstall) + L"Vantrel.exe"));
  EXPECT_FALSE(Exists(std::wstring(kInstall) + L"Plugins\\planted.dll"));

  // Not through the uninstaller here: the other test covers it.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
  DeleteFileW((UserFolder(CSIDL_STARTUP) + L"\\Vantrel.lnk").c_str());
  DeleteFileW((UserFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Vantrel.lnk").c_str());
  RemoveTree(L"C:\\VnSetupTest");
}

// The same package opened as an archive (/H /N /O, no command run) gives
// back the staged distribution byte for byte.
TEST(SetupEndToEnd, ThePackageHoldsTheStagedDistributionByteForByte) {
  TempDir dir;
  std::wstring copy = dir.File(L"package.exe");
  ASSERT_TRUE(CopyFileW(DistPackage().c_str(), copy.c_str(), FALSE));
  HANDLE packer = Start(copy, L"/H /N /O \"" + copy + L"\"");
  ASSERT_TRUE(packer);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(packer, 60000));
  DWORD code = 1;
  GetExitCodeProcess(packer, &code);
  CloseHandle(packer);
  EXPECT_EQ(0u, code);
  std::set<std::wstring> got = ListFiles(dir.Path), want = ListFiles(Dist());
  got.erase(L"package.exe");
  ASSERT_FALSE(want.empty());
  EXPECT_TRUE(got == want) << got.size() << " files against " << want.size();
  for (const std::wstring& f : want)
    EXPECT_TRUE(ReadFileBytes(Dist() + L"\\" + f) == ReadFileBytes(dir.File(f.c_str())))
        << std::string(f.begin(), f.end());
}
