// Pages and child menus as wholes: adding, deleting and moving them, their
// default names, and emptying the store.
#pragma once
#include <windows.h>

struct ButtonInfo;

wchar_t* MakeDefaultListName(int n, int subMenu);
int ResizePageArray(int n);
// Appends a page; -1 when refused (100 pages: message 663) or out of memory.
int AddPage(const wchar_t* name);
int DeletePage();
void MovePage(int to);
int DeleteSubMenu(int n);
// Frees every page, child menu, button and reference table.
void ClearItemStore();

// A page or child menu named across work that may move, renumber or delete
// lists (a question the user answers meanwhile): a page by its serial, a
// child menu by its button. Its number alone may name another list then.
struct ListIdentity {
  const ButtonInfo* Owner;  // a child menu's button (only compared); null for a page
  DWORD Serial;
  int List, Index;  // where the button was
};
// 0 when there is no such list, or no button owns the child menu.
int NoteListIdentity(int list, ListIdentity* id);
// The list's number now; -1 when it is gone.
int FindListAgain(const ListIdentity& id);
