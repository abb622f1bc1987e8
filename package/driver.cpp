/*
 * Runs a self-extracting package, or a zip named on the command line, from start to finish. RunSfx
 * finds the payload header behind the program, opens the zip behind it, may check its CRC, settles
 * and prepares the destination, then runs the header's command or opens the folder.
 * ExtractWithProgress runs the extraction on a worker thread while this thread pumps the progress
 * window's messages; the worker's questions reach dialogs owned by g_Sfx.ProgressWindow through
 * the callbacks below. g_SfxSettings holds the header's settings for the whole run, and InstallInf
 * starts processes through g_SfxProcess. Every exit of RunSfx after AttachArchive detaches the
 * archive and closes the file.
 */
#include "package/driver.h"

#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include <commctrl.h>
#include <process.h>

#include "common/zip.h"
#include "package/dialogs.h"
#include "package/resources/package_res.h"
#include "package/sfxstate.h"
#include "package/stream.h"
#include "package/worker.h"
#include "package/zipread.h"

SfxPayloadHeader g_SfxSettings;
SfxProcessCalls g_SfxProcess = {CreateProcessW};

namespace {

const wchar_t kCaption[] = L"ZIP-SFX";

// Boxes of the driver have no owner; the id form loads its text from the resources and uses the
// fixed caption.
int Box(const wchar_t* text, const wchar_t* caption, UINT flags) { return SfxMessageBox(nullptr, text, caption, flags); }
int Box(UINT id, UINT flags) { return Box(SfxText(id).c_str(), kCaption, flags); }

// The worker's questions, owned by the progress window.
int AskMessage(void*, const wchar_t* text, UINT flags) {
  return SfxMessageBox(g_Sfx.ProgressWindow, text, kCaption, flags);
}

// Maps the dialog's codes to the worker's: 6 with Newer checked becomes REPLACE_NEWER, and any
// value not listed (-1 when the progress window closed) becomes REPLACE_CANCEL.
int AskReplace(void*, const wchar_t* name, int64_t existingTime, uint64_t existingSize, int64_t entryTime,
               uint64_t entrySize) {
  // ReplaceQuestion lists both times before both sizes, so the arguments are reordered here.
  ReplaceQuestion q = {name, existingTime, entryTime, existingSize, entrySize};
  bool newer = false;
  INT_PTR r = ShowReplaceQuestion(g_Sfx.ProgressWindow, q, &newer);
  if (r == 6) return newer ? REPLACE_NEWER : REPLACE_YES;
  if (r == 7) return REPLACE_NO;
  if (r == 100) return REPLACE_ALL;
  return REPLACE_CANCEL;
}

int AskPassword(void*, const wchar_t* name, char* password) {
  INT_PTR r = ShowPasswordQuestion(g_Sfx.ProgressWindow, name, password);
  // 1 is OK and 0 is skip; 2 and anything else cancel.
  return r == 1 ? PASSWORD_OK : r == 0 ? PASSWORD_SKIP : PASSWORD_CANCEL;
}

int AskSystemMessage(void*, DWORD code, UINT buttons) { return ShowSystemMessage(code, buttons); }

void ShowCurrent(void*, const wchar_t* name) {
  // The window is null when it could not be created; the name is then dropped.
  if (HWND w = g_Sfx.ProgressWindow) SetDlgItemTextW(w, IDC_SFX_CURRENT, name);
}

// Lives on ExtractWithProgress's stack, which joins the thread before returning; Result stays -1
// until the worker has finished.
struct WorkerRun {
  SfxExtraction* Run;
  HWND Progress;
  int Result;
};

unsigned __stdcall WorkerThread(void* p) {
  WorkerRun* w = (WorkerRun*)p;
  // The context is null; none of these callbacks reads it.
  SfxWorkerCallbacks cb = {nullptr, AskReplace, AskPassword, AskMessage, ShowCurrent, AskSystemMessage};
  w->Result = ExtractEntries(w->Run, cb);
  // The driver's message loop ends with the window.
  if (IsWindow(w->Progress)) PostMessageW(w->Progress, WM_CLOSE, 0, 0);
  return (unsigned)w->Result;
}

// The extraction behind the progress window; the worker's result, or -1
// when it could not start.
int ExtractWithProgress(SfxExtraction* run, int64_t fileSize) {
  // Without a window the extraction still runs, with no message loop, and the thread is simply
  // joined.
  HWND progress = CreateProgressWindow();
  if (progress) {
    ShowWindow(progress, SW_SHOW);
    // The range counts 10240-byte units: a 1,024,000-byte file gives 0 to 100.
    SendDlgItemMessageW(progress, IDC_SFX_BAR, PBM_SETRANGE32, 0, (LPARAM)(fileSize / 10240));
  }
  // Set before the thread starts, so the worker's first question already has its owner.
  g_Sfx.ProgressWindow = progress;
  WorkerRun w = {run, progress, -1};
  HANDLE thread = (HANDLE)_beginthreadex(nullptr, 0, WorkerThread, &w, 0, nullptr);
  if (!thread) {
    if (progress) DestroyWindow(progress);
    g_Sfx.ProgressWindow = nullptr;
    return -1;
  }
  if (progress) {
    MSG m;
    // Ends on WM_QUIT, which the window's closing posts, whether the worker closed it or the user;
    // a GetMessageW error (-1) also ends it.
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      if (IsWindow(progress) && IsDialogMessageW(progress, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // The loop can end while the worker is still running, so the thread is joined before w and run
  // leave scope.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  g_Sfx.ProgressWindow = nullptr;
  if (IsWindow(progress)) DestroyWindow(progress);
  // A WM_QUIT left by the window's end must not end a later loop.
  MSG m;
  PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  return w.Result;
}

// Windows cannot delete a folder that is a process's current directory.
void LeaveFolder() {
  // Any folder that is not removed here will do; the system folder is one.
  wchar_t system[MAX_PATH];
  if (GetSystemDirectoryW(system, MAX_PATH)) SetCurrentDirectoryW(system);
}

// A 64-bit build runs only on 64-bit Windows; a 32-bit build asks IsWow64Process, and a system
// without that function is taken as 32-bit.
bool RunsOn64BitWindows() {
#ifdef _WIN64
  return true;
#else
  typedef BOOL(WINAPI * IsWow64Fn)(HANDLE, PBOOL);
  IsWow64Fn isWow64 = (IsWow64Fn)(void*)GetProcAddress(GetModuleHandleW(L"kernel32"), "IsWow64Process");
  BOOL wow = FALSE;
  return isWow64 && isWow64(GetCurrentProcess(), &wow) && wow;
#endif
}

}  // namespace

// Returns 1 when the path is missing, 0 when it is a file. With withFiles false only folders that
// are empty are removed, so any folder still holding a file fails and gives 0.
int RemoveFolderTree(const wchar_t* folder, bool withFiles) {
  std::wstring base = folder;
  while (!base.empty() && base.back() == L'\\') base.pop_back();
  DWORD a = GetFileAttributesW(base.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return 1;
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  // A junction or symbolic link goes itself; what it leads to is not ours.
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryW(base.c_str()) || DeleteFileW(base.c_str());
  int ok = 1;
  WIN32_FIND_DATAW d;
  // When the listing cannot be opened, removing the folder is still tried.
  HANDLE f = FindFirstFileW((base + L"\\*").c_str(), &d);
  if (f != INVALID_HANDLE_VALUE) {
    do {
      if (!wcscmp(d.cFileName, L".") || !wcscmp(d.cFileName, L"..")) continue;
      std::wstring child = base + L"\\" + d.cFileName;
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A linked subfolder is removed as a link by the check at the top of the recursive call;
        // its target is never walked.
        if (!RemoveFolderTree(child.c_str(), withFiles)) ok = 0;
      } else if (withFiles) {
        // Attributes of a link would be set on its target.
        if (!(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(child.c_str())) ok = 0;
      }
    } while (FindNextFileW(f, &d));
    FindClose(f);
  }
  // A child's failure is kept even when the folder itself goes.
  return RemoveDirectoryW(base.c_str()) && ok;
}

// Tries the name, then name.1 up to name.99, emptying each candidate before creating it; when
// creation fails the next number is tried. On success folder holds the name with a backslash, e.g.
// "C:\T\pkg" becoming "C:\T\pkg.1\" when "C:\T\pkg" could not be recreated.
int MakeFreshFolder(wchar_t* folder, size_t units) {
  std::wstring base = folder;
  while (!base.empty() && base.back() == L'\\') base.pop_back();
  for (int n = 0; n < 100; n++) {
    std::wstring name = n ? base + L"." + std::to_wstring(n) : base;
    // Leaves room for the backslash and the terminator.
    if (name.size() + 1 >= units) return 0;
    // What an earlier run left, or someone else put, is never used.
    RemoveFolderTree(name.c_str(), true);
    if (CreateDirectoryW(name.c_str(), nullptr)) {
      wcscpy(folder, (name + L"\\").c_str());
      return 1;
    }
  }
  return 0;
}

// Relative forms are taken against folder, which ends in a backslash: "" gives folder, "app" and
// ".\app" give folder+"app", "\app" (not "\\") gives folder+"app". With folder "C:\dl\", "..\out"
// climbs to "C:" and gives "C:\out\"; climbing past the first backslash returns 0. "D:" and
// absolute paths stay.
int NormaliseDestination(const wchar_t* destination, const wchar_t* folder, wchar_t* out, size_t units) {
  std::wstring d = destination, f = folder;
  for (auto& c : d)
    if (c == L'/') c = L'\\';
  if (!d.empty() && d.back() == L'\\') d.pop_back();
  if (d.empty()) {
    d = f;
  } else if (d.find(L'\\') == std::wstring::npos && d.back() != L':') {
    d = f + d;
  } else if (d.compare(0, 2, L".\\") == 0) {
    d = f + d.substr(2);
  } else if (d[0] == L'\\' && (d.size() < 2 || d[1] != L'\\')) {
    d = f + d.substr(1);
  } else if (d.compare(0, 3, L"..\\") == 0) {
    std::wstring base = f;
    if (!base.empty() && base.back() == L'\\') base.pop_back();
    while (d.compare(0, 3, L"..\\") == 0) {
      size_t cut = base.rfind(L'\\');
      if (cut == std::wstring::npos) return 0;
      base.resize(cut);
      d = d.substr(3);
    }
    d = base + L"\\" + d;
  }
  // Wildcards, quotes and redirection signs make the path unusable, so 0 is returned.
  if (d.find_first_of(L"*?\"<>|") != std::wstring::npos) return 0;
  while (!d.empty() && d.back() == L' ') d.pop_back();
  if (d.empty() || d.back() != L'\\') d += L'\\';
  // Without room for the terminator the result is refused, and out is left as it was.
  if (d.size() >= units) return 0;
  wcscpy(out, d.c_str());
  return 1;
}

// Reads from start to the end of the file, or until a read fails, in 64 KiB blocks kept static
// rather than on the stack. A failed seek returns 0.
uint32_t PayloadCrc(HANDLE file, int64_t start, HWND window) {
  LARGE_INTEGER at;
  at.QuadPart = start;
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return 0;
  static uint8_t block[65536];
  uint32_t crc = 0;
  uint64_t done = 0;
  DWORD got;
  while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) {
    crc = ZipCrc32(crc, block, got);
    done += got;
    if (!window) continue;
    Sleep(0);
    // The position counts 102400-byte units like the range CheckPayloadCrc sets: 1,024,000 bytes
    // end at 10.
    SendDlgItemMessageW(window, IDC_SFX_BAR, PBM_SETPOS, (WPARAM)(done / 102400), 0);
    MSG m;
    // At most one message per block is handled, enough to keep the window drawn while the check
    // runs.
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE) && !IsDialogMessageW(window, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  return crc;
}

// Returns the CRC on a match and 0 after the warning; RunSfx passes a nonzero expected value only,
// so a match never reads as failure.
uint32_t CheckPayloadCrc(HANDLE file, uint32_t expected, int64_t fileSize, int64_t start) {
  HWND window = CreateCrcWindow();
  if (window) {
    ShowWindow(window, SW_SHOW);
    SendDlgItemMessageW(window, IDC_SFX_BAR, PBM_SETRANGE32, 0, (LPARAM)((fileSize - start) / 102400));
  }
  uint32_t crc = PayloadCrc(file, start, window);
  if (window) DestroyWindow(window);
  if (crc == expected) return crc;
  Box(SfxText(IDS_SFX_CRC_ERROR).c_str(), L"Warning", MB_ICONERROR);
  return 0;
}

// A setup information file goes to setupapi's installer, by rundll32 from
// the system folder, named as the program to start (no search can put
// another in its place), and is waited for.
static int InstallInf(const std::wstring& path, const std::wstring& dir) {
  wchar_t shortPath[MAX_PATH], system[MAX_PATH];
  // The 8.3 form has no blanks, as the unquoted command line needs; the long path is used when
  // there is no short one or it does not fit.
  DWORD n = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    wcsncpy(shortPath, path.c_str(), MAX_PATH - 1);
    shortPath[MAX_PATH - 1] = 0;
  }
  UINT s = GetSystemDirectoryW(system, MAX_PATH);
  if (s == 0 || s >= MAX_PATH) return 0;
  std::wstring program = std::wstring(system) + L"\\rundll32.exe";
  std::wstring line = L"\"" + program + L"\" setupapi,InstallHinfSection DefaultInstall 132 " + shortPath;
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi;
#ifndef _WIN64
  // A package for 64-bit Windows installs into the real system folder.
  typedef BOOL(WINAPI * DisableFn)(PVOID*);
  typedef BOOL(WINAPI * RevertFn)(PVOID);
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  DisableFn off = (DisableFn)(void*)GetProcAddress(kernel, "Wow64DisableWow64FsRedirection");
  RevertFn on = (RevertFn)(void*)GetProcAddress(kernel, "Wow64RevertWow64FsRedirection");
  PVOID redirection = nullptr;
  // Redirection is switched off only for kind '6' and only around CreateProcess, so the rest of
  // this thread keeps normal paths.
  bool switched = g_SfxSettings.Kind == '6' && off && on && off(&redirection);
#endif
  BOOL started =
      g_SfxProcess.CreateProcess(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi);
#ifndef _WIN64
  if (switched) on(redirection);
#endif
  // 1 after the installer has ended; its exit code is not read.
  if (!started) return 0;
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return 1;
}

// The command is relative to folder. A whole path ending in ".inf" goes to InstallInf; otherwise
// the text after "X.exe " becomes parameters, e.g. "setup.exe /q a.txt" gives file "setup.exe" and
// parameters "/q a.txt". The scan starts behind folder, so dots in folder are never taken.
int RunAfterExtract(const wchar_t* command, const wchar_t* folder, bool wait) {
  std::wstring path = std::wstring(folder) + command, params;
  size_t lastDot = path.rfind(L'.');
  if (lastDot != std::wstring::npos && _wcsicmp(path.c_str() + lastDot, L".inf") == 0)
    return InstallInf(path, path.substr(0, path.rfind(L'\\') + 1));
  // Parameters follow the program's ".exe" and a blank; they may hold dots
  // of their own (file names), so the last dot does not decide.
  for (size_t at = wcslen(folder); at + 4 < path.size(); at++) {
    if (path[at] == L'.' && towupper(path[at + 1]) == L'E' && towupper(path[at + 2]) == L'X' &&
        towupper(path[at + 3]) == L'E' && path[at + 4] == L' ') {
      params = path.substr(at + 5);
      path.resize(at + 4);
      break;
    }
  }
  std::wstring dir = path.substr(0, path.rfind(L'\\') + 1);
  SHELLEXECUTEINFOW sei = {};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS;
  sei.lpFile = path.c_str();
  sei.lpParameters = params.empty() ? nullptr : params.c_str();
  sei.lpDirectory = dir.c_str();
  sei.nShow = SW_SHOW;
  if (!ShellExecuteExW(&sei)) return 0;
  // No process handle (a document handed to a running program) leaves nothing to wait for.
  if (!sei.hProcess) return 1;
  WaitForInputIdle(sei.hProcess, INFINITE);
  Sleep(100);
  DWORD code = 0;
  // Without wait the program is only started and given time to become idle.
  if (!GetExitCodeProcess(sei.hProcess, &code) || !wait) {
    CloseHandle(sei.hProcess);
    return 1;
  }
  bool wasRunning = code == STILL_ACTIVE;
  if (wasRunning)
    while (WaitForSingleObject(sei.hProcess, 0) == WAIT_TIMEOUT) Sleep(100);
  CloseHandle(sei.hProcess);
  Sleep(1000);
  // A bootstrapper may leave the work to an installer of another process.
  wchar_t className[64] = L"", title[64] = L"";
  HWND installer = nullptr;
  // At least 10 ms a try: about 2 seconds for a program that was still running, about 30 seconds
  // for one that had already ended. Without an installer window the result is 0, though the
  // program ran; RunSfx ignores the value.
  for (int tries = wasRunning ? 200 : 3000; tries > 0 && !installer; tries--) {
    Sleep(10);
    installer = FindInstallerWindow(className, title);
  }
  if (!installer) return 0;
  while (FindWindowW(className[0] ? className : nullptr, title[0] ? title : nullptr)) Sleep(100);
  return 1;
}

// Looks for the two installer classes in order, then a window titled "Setup". It writes the name
// that matched and clears className when no class matched, and title as well when nothing matched.
HWND FindInstallerWindow(wchar_t* className, wchar_t* title) {
  static const wchar_t* const kClasses[] = {L"MsiDialogCloseClass", L"InstallShield_Win"};
  for (const wchar_t* c : kClasses) {
    if (HWND w = FindWindowW(c, nullptr)) {
      wcscpy(className, c);
      return w;
    }
  }
  className[0] = 0;
  if (HWND w = FindWindowW(nullptr, L"Setup")) {
    wcscpy(title, L"Setup");
    return w;
  }
  title[0] = 0;
  return nullptr;
}

// An explicit exit code wins; otherwise a completed run gives 0 and any other the parsed value,
// e.g. {2,1} gives 2, {0,1} gives 0, {0,0} with parsed 1 gives 1.
int SfxExitCode(const SfxRunResult& run, int parsed) {
  if (run.ExitCode != 0) return run.ExitCode;
  return run.Result != 0 ? 0 : parsed;
}

// An empty archive means package mode: the program's own file is read. Result stays 0 on cancel or
// when nothing could be opened, becomes 1 once a destination is settled, and goes back to 0 on a
// later failure.
SfxRunResult RunSfx(const wchar_t* module, const wchar_t* archive, const wchar_t* cmdDestination) {
  SfxRunResult r = {0, 0};
  bool packageMode = !archive[0];
  const wchar_t* source = packageMode ? module : archive;
  HANDLE file = CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return r;
  LARGE_INTEGER size;
  GetFileSizeEx(file, &size);
  int64_t payload = 0;
  bool temporary = false;
  wchar_t destination[kSfxDestinationUnits] = L"", temporaryFolder[kSfxDestinationUnits] = L"";
  // At most units-1 are copied, so the zeroed array keeps its terminator.
  if (cmdDestination[0]) wcsncpy(destination, cmdDestination, kSfxDestinationUnits - 1);
  if (packageMode) {
    uint8_t head[4096];
    DWORD got = 0;
    ReadFile(file, head, sizeof head, &got, nullptr);
    // The header must start within the first 4096 bytes and before the file's end; 0 means none
    // was found.
    payload = FindPayloadOffset(head, got);
    if (payload == 0 || payload >= size.QuadPart) {
      CloseHandle(file);
      return r;
    }
    uint8_t bytes[kSfxHeaderBytes];
    LARGE_INTEGER at;
    at.QuadPart = payload;
    SfxPayloadHeader header;
    if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, bytes, sizeof bytes, &got, nullptr) &&
        ReadSfxHeader(bytes, got, &header)) {
      // A header of kind '6' is refused unless Windows is 64-bit.
      if (header.Kind == '6' && !RunsOn64BitWindows()) {
        Box(IDS_SFX_NOT_WIN32, MB_ICONERROR);
        CloseHandle(file);
        return r;
      }
      TakeHeaderSettings(&g_SfxSettings, header);
      // True marks destination as the template's temporary folder; a copy is kept to test whether
      // the user changed it.
      temporary = ExpandFolderTemplate(destination, header, module);
      if (temporary) wcscpy(temporaryFolder, destination);
    } else {
      payload = -1;  // no header: the whole file is read as a zip
    }
  }
  // The worker sets both; they are cleared so a value from an earlier run is not read.
  g_Sfx.ExtractAbortCode = ABORT_NONE;
  g_Sfx.LastErrorString = 0;
  AttachArchive(file);
  // The zip of a package begins behind its header: the program in front is
  // never searched for an end record.
  if (!OpenZipArchive(ArchiveSize(), payload > 0 ? payload + kSfxHeaderBytes : 0)) {
    Box(IDS_SFX_NOT_SUPPORTED, MB_ICONERROR);
    DetachArchive();
    CloseHandle(file);
    return r;
  }
  // Any answer but Yes ends the run before the CRC check and with Result 0.
  if (g_SfxSettings.QuestionText[0] &&
      Box(g_SfxSettings.QuestionText, g_SfxSettings.QuestionCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    DetachArchive();
    CloseHandle(file);
    return r;
  }
  if (payload > 0 && g_SfxSettings.PayloadCrc) {
    if (!CheckPayloadCrc(file, g_SfxSettings.PayloadCrc, size.QuadPart, payload + kSfxHeaderBytes)) {
      // A damaged payload is still extracted when nothing runs afterwards; with a command the run
      // stops.
      if (g_SfxSettings.Command[0]) {
        DetachArchive();
        CloseHandle(file);
        return r;
      }
    }
  }
  // The CRC check read to the file's end, so the archive is set back to the zip's start.
  ArchiveSeek(payload > 0 ? payload + kSfxHeaderBytes : 0);

  // The source's folder with its backslash, e.g. "C:\dl\" for "C:\dl\pack.exe" (base "pack"); a
  // name without a folder leaves it empty.
  wchar_t folder[MAX_PATH];
  wcsncpy(folder, source, MAX_PATH - 1);
  folder[MAX_PATH - 1] = 0;
  wchar_t* cut = wcsrchr(folder, L'\\');
  if (cut) cut[1] = 0;
  else folder[0] = 0;
  // The archive's name without its last extension, for the dialog's check box.
  const wchar_t* slash = wcsrchr(source, L'\\');
  std::wstring base = slash ? slash + 1 : source;
  size_t dot = base.rfind(L'.');
  if (dot != std::wstring::npos) base.resize(dot);
  while (!base.empty() && base.back() == L' ') base.pop_back();
  wchar_t dest[kSfxDestinationUnits];
  for (;;) {
    if (!g_SfxSettings.SkipConfirmation && ShowConfirmExtract(destination, base.c_str()) != IDOK) {
      DetachArchive();
      CloseHandle(file);
      return r;
    }
    // The dialog is shown again until the destination normalises.
    if (NormaliseDestination(destination, folder, dest, kSfxDestinationUnits)) break;
    if (g_SfxSettings.SkipConfirmation) {
      // Nobody to ask again: the header's destination cannot be used.
      Box(L"Invalid file-name.", kCaption, MB_ICONERROR);
      DetachArchive();
      CloseHandle(file);
      return r;
    }
    // Asked again with the folder the relative forms are taken against.
    if (wcslen(destination) + 1 < (size_t)kSfxDestinationUnits && destination[0] != L'\\' &&
        !(destination[0] && destination[1] == L':')) {
      std::wstring shown = std::wstring(folder) + destination;
      if (shown.size() < (size_t)kSfxDestinationUnits) wcscpy(destination, shown.c_str());
    }
  }
  r.Result = 1;
  // The temporary folder is emptied afterwards: only the one the template
  // named, never a folder the user chose instead.
  if (temporary) {
    // The template's folder lacks the final backslash that dest has, so one is added; case is
    // ignored.
    std::wstring named = std::wstring(temporaryFolder) + L"\\";
    temporary = _wcsicmp(named.c_str(), dest) == 0;
  }
  if (temporary) {
    // The elevated installer runs from here: a folder of our own, empty.
    if (!MakeFreshFolder(dest, kSfxDestinationUnits)) {
      Box(IDS_SFX_FORBIDS_WRITING, MB_ICONERROR);
      r.Result = 0;  // a failure, not the user's choice
      DetachArchive();
      CloseHandle(file);
      return r;
    }
  } else if (GetFileAttributesW(dest) == INVALID_FILE_ATTRIBUTES) {
    std::wstring question = FillPattern(SfxText(IDS_SFX_ASK_CREATE).c_str(), dest);
    const wchar_t* text = question.c_str();
    // OverwriteWithoutAsking also skips this question.
    if (!g_SfxSettings.OverwriteWithoutAsking && Box(text, kCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
      DetachArchive();
      CloseHandle(file);
      return r;
    }
    if (!CreateFolderPath(dest)) {
      Box(IDS_SFX_FORBIDS_WRITING, MB_ICONERROR);
      r.Result = 0;
      DetachArchive();
      CloseHandle(file);
      return r;
    }
  }
  SfxExtraction run;
  run.Destination = dest;
  run.OverwriteWithoutAsking = g_SfxSettings.OverwriteWithoutAsking != 0;
  // A list is kept only when a command will run.
  run.ListForDeletion = g_SfxSettings.DeleteAfterRun && g_SfxSettings.Command[0];
  int worker = ExtractWithProgress(&run, size.QuadPart);
  DetachArchive();
  CloseHandle(file);
  // A refusal of the reader (strong encryption) that nobody showed yet.
  if (g_Sfx.LastErrorString) Box((UINT)g_Sfx.LastErrorString, MB_ICONERROR);
  // worker is -1 when the thread could not start.
  if (g_Sfx.ExtractAbortCode != ABORT_NONE || worker != 0) {
    r.Result = 0;
    return r;
  }
  // A broken tree is never handed to the installer.
  if (run.Failed > 0) {
    // Result stays 1, so SfxExitCode gives 2.
    r.ExitCode = 2;
    return r;
  }
  if (g_SfxSettings.Command[0]) {
    // The program is waited for only when its files are deleted afterwards.
    RunAfterExtract(g_SfxSettings.Command, dest, g_SfxSettings.DeleteAfterRun != 0);
    if (g_SfxSettings.DeleteAfterRun) {
      LeaveFolder();
      for (const std::wstring& p : run.DeleteList) {
        SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(p.c_str());
      }
      // With withFiles false only folders left empty go; files not on the list stay in place.
      if (temporary) RemoveFolderTree(dest, false);
    }
  } else if (g_SfxSettings.OpenFolderAfterwards) {
    MessageBeep(MB_ICONASTERISK);
    ShellExecuteW(nullptr, L"open", dest, nullptr, nullptr, SW_SHOWDEFAULT);
  }
  return r;
}
