// The package program's dialogs and message boxes, in the look of look.h:
// the destination question, the CRC check, the progress window with its
// cancel, and the replace and password questions the worker asks.
#pragma once
#include <windows.h>
#include <stdint.h>

#include <string>

// Where the dialogs and texts come from (null: the program itself).
extern HINSTANCE g_SfxResources;
// A string of those resources (empty when missing).
std::wstring SfxText(UINT id);

// A message box centred on its owner (the screen without one) and brought
// to the front. caption null: "ZIP-SFX"; type 0: MB_ICONWARNING. The button
// pressed, or -1 when it was closed otherwise.
int SfxMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
// The system's text for code (nothing for 0) with buttons | MB_ICONERROR,
// owned by the progress window: the button pressed.
int ShowSystemMessage(DWORD code, UINT buttons);
// A folder picker starting at initial (may be null); 1 with path (MAX_PATH)
// set when a folder was chosen.
int BrowseForDestination(HWND owner, wchar_t* path, const wchar_t* initial);

// The destination dialog (204) over destination (kSfxDestinationUnits);
// IDOK or IDCANCEL.
INT_PTR ShowConfirmExtract(wchar_t* destination, const wchar_t* archiveBaseName);
// The check box "create folder as the archive name": the path with the
// archive's name added (checked) or taken away again (unchecked), ending in
// a backslash.
std::wstring ToggleArchiveFolder(const std::wstring& path, const std::wstring& baseName, bool checked);

struct ReplaceQuestion {
  const wchar_t* Path;
  int64_t ExistingTime, EntryTime;  // Unix seconds, 0 none
  uint64_t ExistingSize, EntrySize;
};
// 6 yes, 7 no, 100 yes to all, 6 after Newer (newerOnly set), -1 cancel
// (the progress window closed).
INT_PTR ShowReplaceQuestion(HWND owner, const ReplaceQuestion& q, bool* newerOnly);
// "12,345,678".
std::wstring GroupedNumber(uint64_t n);
// The first line of the detail string, its first character dropped, then
// "\n%s": the size and the date on two lines.
std::wstring ReplaceDetailFormat(const wchar_t* detailString);

// pattern with each "%s" replaced by the next of first, second and "%%"
// by "%" (the texts of the resources are patterns of this kind).
std::wstring FillPattern(const wchar_t* pattern, const wchar_t* first, const wchar_t* second = nullptr);

// 1 OK (password set), 2 cancel, 0 skip (password empty for both).
INT_PTR ShowPasswordQuestion(HWND owner, const wchar_t* entryName, char* password128);

// The modeless progress window (no owner); closing it posts WM_QUIT.
HWND CreateProgressWindow();
// The modeless "CRC checking..." window.
HWND CreateCrcWindow();
