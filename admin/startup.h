// The helper's start and end: its window classes and windows, the hook
// library bound from its own folder, a running launcher of that folder
// closed (and the helpers started before this one gone), the launcher
// started again de-elevated, and the release of all of it on every way out.
#pragma once
#include <windows.h>

// How long a running launcher gets to close its window, and then to end
// its process (its hooks go with it).
const DWORD kCloseLauncherMs = 300000;
const DWORD kLauncherEndMs = 30000;

int RegisterAdminClasses(HINSTANCE instance);
BOOL InitAdmin(HINSTANCE instance, const wchar_t* cmdline);
// load TRUE: LoadLibrary of VnHook.dll in g_Admin.ProgramFolder, version checked
// (651) and three exports bound (652). load FALSE: unloads it, retrying for
// up to 3 s.
BOOL BindHookLibrary(BOOL load);
// Whether this helper is to end before it serves: a newer helper that takes
// over posted WM_CLOSE to the admin window (looked for here, as the start
// runs before the message loop), or the window is gone.
BOOL AskedToEnd();
// A running launcher of g_Admin.LauncherPath gets WM_CLOSE every 100 ms
// until its window is gone, then up to kLauncherEndMs to end. FALSE when the
// window stays, or when we are asked to end meanwhile.
BOOL CloseRunningLauncher();
// The window handle of "/x<number>" in the command line (the switch is
// found anywhere, in any case), or NULL.
HWND ParseCloseSwitch(const wchar_t* cmdline);
// Each helper of helperPath started before this one (a process other than
// ownPid) is asked to end (WM_CLOSE to its admin window) and awaited to its
// end, its launcher closed whenever one is up (it may still be starting),
// for up to kLauncherEndMs in all. FALSE when a launcher does not close
// (CloseRunningLauncher), or when we are asked to end meanwhile.
BOOL TakeOverFromOlderHelpers(const wchar_t* helperPath, DWORD ownPid);
// Requests still in the ring were queued for a helper that is gone. Taking
// them is the first use of the hook library's data in this process: it then
// maps the data, and makes the ring's mutex, of the user it acts as.
void DropLeftoverRequests();
// The start once the library is bound: the older helpers and their
// launcher taken over from, the leftover requests dropped
// (StartLauncherDeElevated), our launcher started and the request timer set. FALSE when a step fails or a newer
// helper asked us to end meanwhile: we then end without serving, and a
// launcher we started is left to that helper.
BOOL TakeOverAndStartLauncher(const wchar_t* helperPath, DWORD ownPid, const wchar_t* cmdline);
LRESULT CALLBACK AdminWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CleanupAdmin();
