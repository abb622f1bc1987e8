/*
 * Test helpers for a program run under Wine: temporary folders and file trees, whole-file reads
 * and writes, fixture and build paths, message pumping and foreground checks, and commands run on
 * the host. RunHostCommand starts the host shell through StartHostCommand and waits for a marker
 * file whose host name comes from HostFileName. MakeLinkedFolder falls back on RunHostCommand when
 * Windows makes no link. FrontWatch installs a hook for this thread that adds windows activated
 * while in front to Fronts; WaitFor pumps messages so that the hook gets to run.
 */
#include "support/test_support.h"

TempDir::TempDir() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  static LONG counter;
  for (;;) {
    wchar_t name[MAX_PATH + 64];
    // Names join base, process id and a counter shared by all TempDirs of the process, such as
    // "vn4120_3". A name already taken makes CreateDirectoryW fail, and the loop tries the next
    // number.
    wsprintfW(name, L"%svn%lu_%ld", base, GetCurrentProcessId(), InterlockedIncrement(&counter));
    if (CreateDirectoryW(name, nullptr)) {
      Path = name;
      return;
    }
  }
}

TempDir::~TempDir() { RemoveTree(Path); }

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L"..")) continue;
      std::wstring child = path + L"\\" + fd.cFileName;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // A read-only file refuses deletion, so its attributes are reset first. No step here
        // reports failure; a folder with anything left in it stays.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryW(path.c_str());
}

void CopyTree(const std::wstring& from, const std::wstring& to) {
  // The target may already exist, in which case creation fails and the copy goes on. FALSE lets
  // CopyFileW overwrite files of the same name.
  CreateDirectoryW(to.c_str(), nullptr);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((from + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L"..")) continue;
    std::wstring source = from + L"\\" + fd.cFileName, target = to + L"\\" + fd.cFileName;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      CopyTree(source, target);
    else
      CopyFileW(source.c_str(), target.c_str(), FALSE);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

static void CollectFiles(const std::wstring& folder, const std::wstring& prefix, std::set<std::wstring>* out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L"..")) continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      CollectFiles(folder + L"\\" + fd.cFileName, prefix + fd.cFileName + L"\\", out);
    else
      out->insert(prefix + fd.cFileName);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

std::set<std::wstring> ListFiles(const std::wstring& folder) {
  std::set<std::wstring> files;
  CollectFiles(folder, L"", &files);
  return files;
}

std::string ReadFileBytes(const std::wstring& path) {
  std::string out;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  char buf[65536];
  DWORD got;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
  CloseHandle(h);
  return out;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  // CREATE_ALWAYS truncates an existing file. The data goes in one WriteFile call, and the result
  // is true only when every byte was written.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  BOOL ok = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
  CloseHandle(h);
  return ok && put == bytes.size();
}

bool WriteUtf16File(const std::wstring& path, const std::wstring& text) {
  std::string bytes("\xFF\xFE", 2);
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  return WriteFileBytes(path, bytes);
}

std::wstring FixturePath(const wchar_t* name) {
  // The build-time directory may use forward slashes; they become backslashes before name is
  // appended.
  std::wstring p = VN_FIXTURE_DIR;
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return p + L"\\" + name;
}

std::wstring BuildFile(const wchar_t* name) {
  std::wstring p = VN_BUILD_DIR;
  p += L"/";
  p += name;
  for (wchar_t& c : p)
    if (c == L'/') c = L'\\';
  return p;
}

void Pump(DWORD ms) {
  DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(5);
  } while (GetTickCount() - start < ms);
}

bool BringToFront(HWND w, DWORD timeoutMs) {
  for (DWORD start = GetTickCount();;) {
    // Each attempt sets the front and pumps for 50 ms, then checks it. The timeout is checked only
    // after a failed check.
    SetForegroundWindow(w);
    Pump(50);
    if (GetForegroundWindow() == w) return true;
    if (GetTickCount() - start > timeoutMs) return false;
  }
}

static thread_local FrontWatch* t_FrontWatch;

// A window is activated once it is the foreground window: what it was sent
// then says that it came to the front.
static LRESULT CALLBACK NoteFront(int code, WPARAM wp, LPARAM lp) {
  const CWPRETSTRUCT* m = (const CWPRETSTRUCT*)lp;
  // WH_CALLWNDPROCRET runs after the window handled the message. Only an activating WM_ACTIVATE
  // whose window is then in front is noted. t_FrontWatch is thread_local, like the hook installed
  // only for this thread.
  if (code == HC_ACTION && t_FrontWatch && m->message == WM_ACTIVATE && LOWORD(m->wParam) != WA_INACTIVE &&
      GetForegroundWindow() == m->hwnd)
    t_FrontWatch->Fronts.push_back(m->hwnd);
  return CallNextHookEx(nullptr, code, wp, lp);
}

FrontWatch::FrontWatch() {
  t_FrontWatch = this;
  // Hook stays null if installation fails, and the destructor then unhooks nothing.
  Hook = SetWindowsHookExW(WH_CALLWNDPROCRET, NoteFront, nullptr, GetCurrentThreadId());
}

FrontWatch::~FrontWatch() {
  if (Hook) UnhookWindowsHookEx(Hook);
  t_FrontWatch = nullptr;
}

bool FrontWatch::WaitFor(HWND w, DWORD timeoutMs) {
  for (DWORD start = GetTickCount();;) {
    // Fronts is checked before each pump, so a window noted before WaitFor began counts at once.
    for (HWND f : Fronts)
      if (f == w) return true;
    if (GetTickCount() - start > timeoutMs) return false;
    Pump(10);
  }
}

std::wstring HostFileName(const std::wstring& path) {
  typedef char*(CDECL * UnixNameFn)(const wchar_t*);
  // This export exists only in Wine's kernel32. Elsewhere GetProcAddress gives null and the result
  // is "".
  UnixNameFn toUnix = (UnixNameFn)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
  char* name = toUnix ? toUnix(path.c_str()) : nullptr;
  if (!name) return L"";
  // The host's names are UTF-8.
  std::wstring out(MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name, -1, &out[0], (int)out.size());
  out.resize(out.empty() ? 0 : out.size() - 1);
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

bool StartHostCommand(const std::wstring& command) {
  std::wstring cmd = L"/bin/sh -c \"" + command + L"\"";
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi = {};
  return CreateProcessW(L"/bin/sh", &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != FALSE;
}

bool RunHostCommand(const std::wstring& command, DWORD timeoutMs) {
  static LONG runs;
  wchar_t base[MAX_PATH], name[MAX_PATH + 64];
  GetTempPathW(MAX_PATH, base);
  // The marker name is unique per process and per call. Any stale file is deleted first, and the
  // appended touch makes the file appear only after the command has finished. The wait polls every
  // 20 ms.
  wsprintfW(name, L"%svn-host-%lu-%ld.done", base, GetCurrentProcessId(), InterlockedIncrement(&runs));
  std::wstring done = HostFileName(name);
  if (done.empty()) return false;
  DeleteFileW(name);
  if (!StartHostCommand(command + L"; touch '" + done + L"'")) return false;
  for (DWORD start = GetTickCount(); GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES; Sleep(20))
    if (GetTickCount() - start > timeoutMs) return false;
  DeleteFileW(name);
  return true;
}

bool MakeLinkedFolder(const std::wstring& link, const std::wstring& target) {
  // (Some systems answer success and make nothing.)
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) ||
      GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // Fallback: ln -s run on the host with both host paths. Either way, the loop below polls up to
    // 60 times 50 ms, about 3 s.
    std::wstring a = HostFileName(link), b = HostFileName(target);
    if (!a.empty() && !b.empty()) RunHostCommand(L"ln -s '" + b + L"' '" + a + L"'", 5000);
  }
  // Wine may take a moment to see a link the host made.
  DWORD attrs = INVALID_FILE_ATTRIBUTES;
  for (int i = 0; i < 60 && attrs == INVALID_FILE_ATTRIBUTES; ++i) {
    attrs = GetFileAttributesW(link.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) Sleep(50);
  }
  // The result needs the reparse-point attribute, not only existence, so a plain folder at link
  // gives false.
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT);
}
