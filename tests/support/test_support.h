// Helpers shared by the test suites.
#pragma once
#include <windows.h>
#include <set>
#include <string>
#include <vector>

// A fresh folder under the (Wine prefix's) temporary folder, removed with
// everything in it when the object goes.
struct TempDir {
  std::wstring Path;  // no trailing backslash
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::wstring File(const wchar_t* name) const { return Path + L"\\" + name; }
};

// Whole file as bytes; empty when missing.
std::string ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// UTF-16LE text with BOM, as the settings files are stored.
bool WriteUtf16File(const std::wstring& path, const std::wstring& text);
// Path of a fixture made at build time.
std::wstring FixturePath(const wchar_t* name);
// Path of a file of the build folder (name with forward slashes allowed).
std::wstring BuildFile(const wchar_t* name);
void RemoveTree(const std::wstring& path);
// A folder link at link leading to target: a junction where the system makes
// one, else a symbolic link made on the host side. True when link is then a
// reparse point.
bool MakeLinkedFolder(const std::wstring& link, const std::wstring& target);
// The host's name of a file of the prefix; "" outside Wine.
std::wstring HostFileName(const std::wstring& path);
// Starts a command of the host's shell (the tests run under Wine), for
// the programs of the X display (xdotool, xwd). Wine fills in no handles
// for a Unix program: what CreateProcess gives back is whatever its stack
// held, which may be a handle of ours, so it is never closed or waited on.
bool StartHostCommand(const std::wstring& command);
// The same, returning once the command has run to its end (it leaves a
// file behind for that); false when it did not start or end in time.
bool RunHostCommand(const std::wstring& command, DWORD timeoutMs = 15000);
// Copies the folder from with everything in it to to (created as needed).
void CopyTree(const std::wstring& from, const std::wstring& to);
// Every file below folder, as paths relative to it ("Data\\Design.ini").
std::set<std::wstring> ListFiles(const std::wstring& folder);
// Dispatches this thread's messages for at least ms milliseconds.
void Pump(DWORD ms);
// Brings w to the front and sees it still there a moment later (with no
// window manager Wine may hand the front on to the desktop, and another
// program's window may take it); false after timeoutMs.
bool BringToFront(HWND w, DWORD timeoutMs = 3000);

// Notes each window of this thread that becomes the window in front while
// the watch lives. Wine, with managed windows and no window manager, hands
// the front on to the desktop a moment after a popup took it for the first
// time: whether the code put a window in front is seen from this note.
struct FrontWatch {
  FrontWatch();
  ~FrontWatch();
  FrontWatch(const FrontWatch&) = delete;
  FrontWatch& operator=(const FrontWatch&) = delete;
  // Dispatches this thread's messages until w came to the front since the
  // watch began; false after timeoutMs.
  bool WaitFor(HWND w, DWORD timeoutMs = 3000);
  HHOOK Hook;
  std::vector<HWND> Fronts;  // in the order they came to the front
};

// Puts a value back as it was when the guard goes, also when a failed
// ASSERT leaves the test early: a seam table or an entry point a test
// replaces must not stay replaced for the tests after it.
template <typename T>
struct ScopedRestore {
  explicit ScopedRestore(T& target) : Target(target), Saved(target) {}
  ~ScopedRestore() { Target = Saved; }
  ScopedRestore(const ScopedRestore&) = delete;
  ScopedRestore& operator=(const ScopedRestore&) = delete;
  T& Target;
  T Saved;
};
