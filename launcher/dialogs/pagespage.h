// The Pages page of the options sheet: one page at a time, its name, its
// scroll-reset flags and its colour designs, changed live (Cancel restores
// them from the sheet's working copy).
#pragma once
#include <windows.h>

INT_PTR CALLBACK PagesPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The page a typed page number (1-based text) names, or -1 when it names
// none of count pages or the current one.
int PageOfNumberText(const wchar_t* text, int count, int current);
