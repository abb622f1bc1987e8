// Shortcut (.lnk) files made as the shell makes them, for the tests that
// read them back or drop them.
#pragma once
#include <windows.h>

#include <string>

// A shortcut to a file or folder with the fields given (null: none).
bool MakeShortcut(const std::wstring& lnk, const std::wstring& target, const wchar_t* args, const wchar_t* dir,
                  const wchar_t* comment, WORD hotKey, int show, const wchar_t* iconFile = nullptr, int iconIndex = 0);
// A shortcut to a special folder that has no path (CSIDL_DRIVES ...): it
// holds an item identifier list and no file name; an icon location when
// iconFile is given.
bool MakeSpecialFolderShortcut(const std::wstring& lnk, int csidl, const wchar_t* iconFile = nullptr,
                               int iconIndex = 0);
