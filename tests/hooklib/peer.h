// The tests' side of the built library: files beside the test program, the
// peer process (hook_peer.cpp) and the session's hook data.
#pragma once
#include "hooklib/session.h"
#include "hooklib/vnhook.h"
#include <string>

inline std::wstring BuildFolderFile(const wchar_t* name)
{
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.rfind(L'\\') + 1) + name;
}

// One run of hook_peer.exe; ended when it is still running at the end.
struct Peer {
  PROCESS_INFORMATION pi = {};

  bool Start(const std::wstring& args)
  {
    std::wstring cmd = L"\"" + BuildFolderFile(L"hook_peer.exe") + L"\" " + args;
    STARTUPINFOW si = {sizeof(si)};
    if (!CreateProcessW(NULL, &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
      return false;
    // Wine keeps what a thread owns (its hooks) while a handle to it is open.
    CloseHandle(pi.hThread);
    pi.hThread = NULL;
    return true;
  }
  // The exit code, or STILL_ACTIVE when it has not ended in time.
  DWORD Wait(DWORD ms)
  {
    DWORD code = STILL_ACTIVE;
    if (pi.hProcess && WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0)
      GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }
  ~Peer()
  {
    if (!pi.hProcess)
      return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
      TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
  }
};

// The session's hook data that the library maps, mapped here as well for
// the object's life (the same named section: a view of our own keeps it
// alive while no process of the library maps it).
struct SessionData {
  HANDLE section = NULL;
  SharedHookData* d = nullptr;
  SessionData()
  {
    HookDataOwner owner;
    if (OwnHookDataOwner(&owner))
      d = MapHookData(owner, &section);
  }
  ~SessionData() { UnmapHookData(d, section); }
  SessionData(const SessionData&) = delete;
  SessionData& operator=(const SessionData&) = delete;
};
