// Picks one of the five fonts of the current view mode's design with the
// system font dialog, which gains an anti-alias check box.
#pragma once
#include <windows.h>
#include <commdlg.h>

// Check box the dialog's strikeout box becomes.
const int kAntiAliasCheckId = 1055;

// 1 when the user chose a font (design entry and its HFONT updated), 0 on
// Cancel or a bad index.
int ChooseDesignFont(HWND owner, int index);
UINT_PTR CALLBACK FontDialogHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The pure halves, for the tests: the dialog's starting LOGFONT and the
// entry's fields taken from an answered dialog.
void BuildChooserLogfont(const struct FontEntry* entry, int dpi, LOGFONTW* out);
void TakeChosenFont(struct FontEntry* entry, const CHOOSEFONTW* cf);
