// The two option dialogs of a program button: what to do when its program
// already runs, and releasing the hooks around its launch. Both edit the
// item properties dialog's working copy; new texts and lists they give it
// are fresh blocks, and the caller frees what they replaced.
#pragma once
#include <windows.h>

struct ButtonInfo;

INT_PTR CALLBACK RunningProgramDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AutoUnhookDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialogs 159 and 160 over owner; 1 after OK.
int EditRunningOptions(HWND owner, ButtonInfo* copy);
int EditAutoUnhook(HWND owner, ButtonInfo* copy);

// Already-running action bits of Type: 0 Default, 1 Activate, 2 Close,
// 3 Do Nothing.
int RunningActionOf(UINT type);
// The path field's text without surrounding quotes, as a new store block;
// null when empty.
wchar_t* UnquotedPathText(HWND dialog, int editId);
