/*
 * Keeps the destination field's text a well-formed drive or UNC path and offers a drop-down of its
 * matching sub-folders. Each EN_CHANGE runs OnChange, which corrects the text with
 * FixTypedDestination, writes it back, fills the shared CStringListW with CollectSubFolders, and
 * then opens the pop-up list or closes it. All state lives in the one record g_Ac: the edit, the
 * list, a flag that swallows the next change after this code writes the field itself, and a thread
 * keyboard hook that lives as long as the list. Picking a row writes it into the field with that
 * flag set, so a pick starts no new search.
 */
#include "package/autocomplete.h"

#include <wchar.h>

#include "package/look.h"

// --- the list of texts -----------------------------------------------------------

const wchar_t* CStringListW::Add(const wchar_t* text) {
  // The pointers live in one movable, zero-filled global block that grows 256 slots at a time and
  // is locked only for each access by Items and unlocked by Done; a failed grow leaves the list as
  // it was and returns nullptr.
  if (count_ == capacity_) {
    int grown = capacity_ + 256;
    HGLOBAL b = block_ ? GlobalReAlloc(block_, grown * sizeof(wchar_t*), GMEM_MOVEABLE | GMEM_ZEROINIT)
                       : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, grown * sizeof(wchar_t*));
    if (!b) return nullptr;
    block_ = b;
    capacity_ = grown;
  }
  // Each text is copied with its terminator onto the process heap; the returned pointer is the
  // list's copy, valid until removed.
  size_t n = wcslen(text) + 1;
  wchar_t* copy = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, n * sizeof(wchar_t));
  if (!copy) return nullptr;
  wmemcpy(copy, text, n);
  wchar_t** items = Items();
  items[count_++] = copy;
  Done();
  return copy;
}

// Frees every copy, then the block, and resets count, capacity and the First/Next cursor; with no
// block only the counters are reset.
void CStringListW::RemoveAll() {
  if (wchar_t** items = Items()) {
    for (int i = 0; i < count_; i++) HeapFree(GetProcessHeap(), 0, items[i]);
    Done();
  }
  if (block_) GlobalFree(block_);
  block_ = nullptr;
  count_ = capacity_ = cursor_ = 0;
}

const wchar_t* CStringListW::First() {
  cursor_ = 0;
  return Next();
}

const wchar_t* CStringListW::Next() {
  if (cursor_ >= count_) return nullptr;
  wchar_t** items = Items();
  const wchar_t* t = items[cursor_++];
  Done();
  return t;
}

const wchar_t* CStringListW::Last() const {
  if (!count_) return nullptr;
  wchar_t** items = Items();
  const wchar_t* t = items[count_ - 1];
  Done();
  return t;
}

// Drops the oldest text, shifts the rest down one slot and clears the freed slot, returning the
// new first text or nullptr. The cursor steps back one so a walk in progress skips nothing.
const wchar_t* CStringListW::RemoveFirst() {
  if (!count_) return nullptr;
  wchar_t** items = Items();
  HeapFree(GetProcessHeap(), 0, items[0]);
  memmove(items, items + 1, (count_ - 1) * sizeof(wchar_t*));
  items[--count_] = nullptr;
  const wchar_t* t = count_ ? items[0] : nullptr;
  Done();
  if (cursor_ > 0) cursor_--;
  return t;
}

bool CStringListW::Contains(const wchar_t* text) const {
  wchar_t** items = Items();
  bool found = false;
  for (int i = 0; items && i < count_ && !found; i++) found = !lstrcmpiW(items[i], text);
  Done();
  return found;
}

// --- the text ----------------------------------------------------------------------

TypedDestination FixTypedDestination(const std::wstring& typed, int caret) {
  // WriteBack turns true only when a step changes the text, and the caret then usually goes to the
  // end. Trace: "c/foo" becomes "C/foo", then "C\foo"; its second character is no colon, so it
  // becomes one ("C:foo"), and as the third is no backslash the text is cut to "C:", caret 2.
  TypedDestination r = {typed, caret, false};
  std::wstring& t = r.Text;
  if (!t.empty() && t[0] >= L'a' && t[0] <= L'z') {
    t[0] = (wchar_t)(t[0] - L'a' + L'A');
    r.WriteBack = true;
    r.Caret = (int)t.size();
  }
  for (wchar_t& c : t)
    if (c == L'/') c = L'\\';
  // Text not starting with a backslash counts as a drive path: the second character is forced to a
  // colon, and all after it goes unless the third is a backslash.
  if (t.size() >= 2 && t[0] != L'\\') {
    bool changed = false;
    if (t[1] != L':') {
      t[1] = L':';
      changed = true;
    }
    if (t.size() >= 3 && t[2] != L'\\') {
      t.resize(2);
      changed = true;
    }
    if (changed) {
      r.WriteBack = true;
      r.Caret = (int)t.size();
    }
  }
  if (t.size() >= 3) {
    // The search starts at the third character, so the drive colon passes. Example: "C:\a:b" is
    // cut at 4 to "C:\a", and the caret (old size 6 minus 1) is clamped to 4.
    size_t bad = t.find_first_of(L":*?\"<>|", 2);
    if (bad != std::wstring::npos) {
      size_t old = t.size();
      t.resize(bad);
      r.WriteBack = true;
      r.Caret = (int)old - 1;
      if (r.Caret > (int)t.size()) r.Caret = (int)t.size();
      return r;
    }
  }
  // A backslash typed right after another, at a caret past the third character, is removed:
  // "C:\a\\b" with caret 6 becomes "C:\a\b", caret 5. The bound keeps a UNC path's leading pair.
  if (r.Caret > 3 && r.Caret <= (int)t.size() && t[r.Caret - 1] == L'\\' && t[r.Caret - 2] == L'\\') {
    t.erase(r.Caret - 1, 1);
    r.Caret--;
    r.WriteBack = true;
  }
  if (t.size() > 2 && t.back() == L'\\' && t[t.size() - 2] == L'\\') {
    t.pop_back();
    r.WriteBack = true;
    r.Caret = (int)t.size();
  }
  return r;
}

int CollectSubFolders(const std::wstring& text, CStringListW* out) {
  std::wstring t = text;
  bool unc = t.size() >= 2 && t[0] == L'\\' && t[1] == L'\\';
  // Returns 0 for a lone backslash and for UNC text whose fourth character is a backslash.
  if (t == L"\\" || (unc && t.size() > 3 && t[3] == L'\\')) return 0;
  // A server name alone has no folder to list yet.
  if (unc && t.find(L'\\', 2) == std::wstring::npos) return 0;
  // A lone drive letter or "X:" is completed, so "D" searches "D:\*".
  if (t.size() == 1 && iswalpha(t[0])) t += L":\\";
  else if (t.size() == 2 && t[1] == L':') t += L"\\";
  // Up to the last backslash is the folder, the rest the prefix: "D:\Pro" searches "D:\Pro*".
  size_t cut = t.rfind(L'\\');
  if (cut == std::wstring::npos) return 0;
  std::wstring folder = t.substr(0, cut), prefix = t.substr(cut + 1);
  if (unc) {
    // A UNC path that is itself an existing folder lists its own contents instead of its siblings.
    DWORD a = GetFileAttributesW(t.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
      folder = t;
      while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
      prefix.clear();
      // A bare server name has no folders of its own.
      if (folder.find(L'\\', 2) == std::wstring::npos) return 0;
    }
  }
  WIN32_FIND_DATAW d;
  HANDLE f = FindFirstFileW((folder + L"\\" + prefix + L"*").c_str(), &d);
  if (f == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do {
    // Only visible, non-system folders are kept, each as a full path; the count covers only
    // entries actually added.
    if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (d.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    if (!wcscmp(d.cFileName, L".") || !wcscmp(d.cFileName, L"..")) continue;
    if (out->Add((folder + L"\\" + d.cFileName).c_str())) n++;
  } while (FindNextFileW(f, &d));
  FindClose(f);
  return n;
}

// --- the drop-down --------------------------------------------------------------------

namespace {

// Hot is the row the mouse last selected, -1 for none; Corner pins the list's top-left, and
// OffPrimary freezes its size on a monitor other than the primary.
struct Completion {
  HWND Edit;
  HWND List;
  bool Ignore;
  POINT Corner;
  SIZE MinTrack;
  bool OffPrimary;
  int Hot = -1;
  HHOOK Hook;
  CStringListW* Candidates;
};
Completion g_Ac;

CStringListW& Candidates() {
  if (!g_Ac.Candidates) g_Ac.Candidates = new CStringListW();
  return *g_Ac.Candidates;
}

// Ignore is set first, so OnChange swallows the EN_CHANGE this write causes.
void SetEditText(const wchar_t* text) {
  if (!g_Ac.Edit) return;
  g_Ac.Ignore = true;
  SetWindowTextW(g_Ac.Edit, text);
  int n = GetWindowTextLengthW(g_Ac.Edit);
  SendMessageW(g_Ac.Edit, EM_SETSEL, n, n);
}

void PickRow(int row) {
  if (!g_Ac.List || row < 0) return;
  int n = (int)SendMessageW(g_Ac.List, LB_GETTEXTLEN, row, 0);
  if (n < 0 || n > 4096) return;
  std::wstring text(n + 1, L'\0');
  SendMessageW(g_Ac.List, LB_GETTEXT, row, (LPARAM)&text[0]);
  text.resize(n);
  SetEditText(text.c_str());
}

// A keyboard hook on this thread, so arrows and Tab move through the list while focus stays in the
// edit. Bit 31 of lp marks a release, so moves act on key-down only; they wrap, Shift+Tab counts
// as up, Page Down goes to the last row and Page Up to the first. The key is always passed on.
LRESULT CALLBACK KeyHook(int code, WPARAM key, LPARAM lp) {
  if (code == HC_ACTION && g_Ac.List && !(lp & 0x80000000)) {
    int count = (int)SendMessageW(g_Ac.List, LB_GETCOUNT, 0, 0);
    int sel = (int)SendMessageW(g_Ac.List, LB_GETCURSEL, 0, 0);
    int next = -2;
    WPARAM k = key;
    if (k == VK_TAB) k = (GetKeyState(VK_SHIFT) < 0) ? VK_UP : VK_DOWN;
    if (k == VK_DOWN) next = sel + 1 >= count ? 0 : sel + 1;
    else if (k == VK_UP) next = sel <= 0 ? count - 1 : sel - 1;
    else if (k == VK_NEXT) next = count - 1;
    else if (k == VK_PRIOR) next = 0;
    if (next >= 0 && count > 0) {
      SendMessageW(g_Ac.List, LB_SETCURSEL, next, 0);
      PickRow(next);
    }
  }
  if (code == HC_ACTION && g_Ac.List && key == VK_RETURN) {
    int sel = (int)SendMessageW(g_Ac.List, LB_GETCURSEL, 0, 0);
    if (sel >= 0) PickRow(sel);
  }
  return CallNextHookEx(g_Ac.Hook, code, key, lp);
}

LRESULT CALLBACK ListProc(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  switch (m) {
    // With the list gone, its hook is removed too and IsAutoCompleteOpen turns false.
    case WM_DESTROY:
      g_Ac.List = nullptr;
      g_Ac.Hot = -1;
      if (g_Ac.Hook) UnhookWindowsHookEx(g_Ac.Hook);
      g_Ac.Hook = nullptr;
      break;
    case WM_GETMINMAXINFO: {
      MINMAXINFO* mm = (MINMAXINFO*)lp;
      mm->ptMinTrackSize.x = g_Ac.MinTrack.cx;
      mm->ptMinTrackSize.y = g_Ac.MinTrack.cy;
      break;
    }
    // Every move is pinned to Corner; off the primary monitor the size is kept as well.
    case WM_WINDOWPOSCHANGING: {
      WINDOWPOS* p = (WINDOWPOS*)lp;
      p->x = g_Ac.Corner.x;
      p->y = g_Ac.Corner.y;
      if (g_Ac.OffPrimary) p->flags |= SWP_NOSIZE;
      break;
    }
    case WM_CTLCOLORLISTBOX:
      if (HBRUSH b = DialogColour(m, wp)) return (LRESULT)b;
      break;
    case WM_MOUSEMOVE: {
      LRESULT hit = SendMessageW(w, LB_ITEMFROMPOINT, 0, lp);
      int row = HIWORD(hit) ? -1 : LOWORD(hit);
      if (row != g_Ac.Hot && row >= 0) {
        g_Ac.Hot = row;
        SendMessageW(w, LB_SETCURSEL, row, 0);
      }
      break;
    }
    // A click on a row copies it into the field and closes the list; the high word is nonzero
    // outside the rows.
    case WM_LBUTTONDOWN: {
      LRESULT hit = SendMessageW(w, LB_ITEMFROMPOINT, 0, lp);
      if (!HIWORD(hit)) {
        PickRow(LOWORD(hit));
        DestroyWindow(w);
        return 0;
      }
      break;
    }
  }
  return SfxDefSubclass(w, m, wp, lp);
}

void FitList() {
  HWND list = g_Ac.List;
  HDC dc = GetDC(list);
  HGDIOBJ was = SelectObject(dc, (HFONT)SendMessageW(list, WM_GETFONT, 0, 0));
  // Height starts at 48 pixels and grows one row per candidate, measured in the list's own font:
  // 16-pixel rows and 5 candidates give 128.
  int widest = 0, height = 48;
  for (const wchar_t* t = Candidates().First(); t; t = Candidates().Next()) {
    SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)t);
    SIZE s = {0, 0};
    GetTextExtentPoint32W(dc, t, (int)wcslen(t), &s);
    if (s.cx > widest) widest = s.cx;
  }
  int row = (int)SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
  if (row <= 0) row = 16;
  height += row * Candidates().Count();
  SelectObject(dc, was);
  ReleaseDC(list, dc);

  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT at;
  GetWindowRect(list, &at);
  HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
  RECT trayRect = {};
  // The bar counts as horizontal when the tray is lower than the work area; the room below the
  // list then comes from the work area plus the bar, otherwise from the virtual screen, less 60
  // pixels either way.
  bool horizontalBar = tray && GetWindowRect(tray, &trayRect) &&
                       (trayRect.bottom - trayRect.top) < (work.bottom - work.top);
  int available, availableWidth;
  if (horizontalBar) {
    available = (work.bottom - work.top) + (trayRect.bottom - trayRect.top) - at.top - 60;
    availableWidth = (work.right - work.left) - at.left - 60;
  } else {
    available = GetSystemMetrics(SM_CYVIRTUALSCREEN) - row - 48 - at.top - 60;
    availableWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN) - at.left - 60;
  }
  if (available / row > 4) available -= row / 2;
  int width = at.right - at.left;
  // Too wide for the room, the list is clamped and scrolls sideways; otherwise it only widens to
  // the widest text plus 48.
  if (widest + 48 > availableWidth) {
    width = availableWidth;
    SendMessageW(list, LB_SETHORIZONTALEXTENT, widest + 8, 0);
  } else if (widest + 48 > width) {
    width = widest + 48;
  }
  int h = height < available ? height : available;
  if (g_Ac.OffPrimary) h = at.bottom - at.top;
  if (h < row) h = row;
  // The user may shrink the list by three rows each way below its fitted size.
  g_Ac.MinTrack.cx = width - 3 * row;
  g_Ac.MinTrack.cy = h - 3 * row;
  SetWindowPos(list, HWND_TOP, at.left, at.top, width, h, SWP_NOACTIVATE);
}

void OpenList(const RECT& edit) {
  // Starts under the edit, 20 pixels narrower, 16 pixels per candidate up to 16; FitList sets the
  // real size.
  int rows = Candidates().Count() < 16 ? Candidates().Count() : 16;
  RECT r = {edit.left, edit.bottom, edit.right - 20, edit.bottom + 16 * rows};
  if (!g_Ac.List) {
    // A pop-up of the dialog that never takes the activation, so the dialog
    // keeps it (a child of the desktop, the other way to get that, is never
    // drawn under Wine).
    DWORD ex = WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE | WS_EX_NOACTIVATE | (g_SfxLook.Dark ? 0 : WS_EX_DLGMODALFRAME);
    g_Ac.List = CreateWindowExW(ex, L"LISTBOX", L"",
                                WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                                    LBS_HASSTRINGS | LBS_WANTKEYBOARDINPUT | LBS_NOTIFY,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, GetAncestor(g_Ac.Edit, GA_ROOT),
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!g_Ac.List) return;
    g_Ac.Corner = {r.left, r.top};
    HMONITOR mon = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi = {sizeof mi};
    // Off the primary monitor the list opens a third of that monitor's work area high, and FitList
    // keeps that height.
    g_Ac.OffPrimary = GetMonitorInfoW(mon, &mi) && !(mi.dwFlags & MONITORINFOF_PRIMARY);
    if (g_Ac.OffPrimary)
      SetWindowPos(g_Ac.List, nullptr, r.left, r.top, r.right - r.left, (mi.rcWork.bottom - mi.rcWork.top) / 3,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(g_Ac.List, WM_SETFONT, SendMessageW(g_Ac.Edit, WM_GETFONT, 0, 0), FALSE);
    SfxSetSubclass(g_Ac.List, ListProc, 1, 0);
    if (!g_Ac.Hook) g_Ac.Hook = SetWindowsHookExW(WH_KEYBOARD, KeyHook, nullptr, GetCurrentThreadId());
  } else {
    SendMessageW(g_Ac.List, LB_RESETCONTENT, 0, 0);
  }
  FitList();
  ShowWindow(g_Ac.List, SW_SHOWNOACTIVATE);
}

void OnChange() {
  if (g_Ac.Ignore) {
    g_Ac.Ignore = false;
    return;
  }
  if (g_Ac.List) SendMessageW(g_Ac.List, LB_RESETCONTENT, 0, 0);
  Candidates().RemoveAll();
  DWORD start = 0, end = 0;
  SendMessageW(g_Ac.Edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
  wchar_t buffer[1041] = L"";
  GetWindowTextW(g_Ac.Edit, buffer, 1041);
  std::wstring typed = buffer;
  int caret = (int)end;
  TypedDestination fixed = FixTypedDestination(typed, caret);
  if (fixed.WriteBack) {
    g_Ac.Ignore = true;
    SetWindowTextW(g_Ac.Edit, fixed.Text.c_str());
    SendMessageW(g_Ac.Edit, EM_SETSEL, fixed.Caret, fixed.Caret);
  }
  if (CollectSubFolders(fixed.Text, &Candidates()) == 0) {
    CloseAutoComplete();
  } else {
    RECT edit;
    GetWindowRect(g_Ac.Edit, &edit);
    OpenList(edit);
  }
  // When the text was not rewritten, the caret returns to where it was typed unless that was the
  // end.
  if (!fixed.WriteBack && caret != (int)fixed.Text.size()) SendMessageW(g_Ac.Edit, EM_SETSEL, caret, caret);
}

}  // namespace

void IgnoreNextEditChange() { g_Ac.Ignore = true; }

bool CloseAutoComplete() {
  bool open = g_Ac.List != nullptr;
  if (g_Ac.List) DestroyWindow(g_Ac.List);
  g_Ac.List = nullptr;
  Candidates().RemoveAll();
  return open;
}

bool IsAutoCompleteOpen() { return g_Ac.List != nullptr; }
HWND AutoCompleteList() { return g_Ac.List; }

void AutoCompleteOnEdit(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int editId) {
  g_Ac.Edit = GetDlgItem(dialog, editId);
  switch (message) {
    case WM_DESTROY:
      CloseAutoComplete();
      g_Ac.Edit = nullptr;
      break;
    case WM_ACTIVATE:
      // Closes the list when the dialog is deactivated or, by a nonzero high word, minimized.
      if (LOWORD(wParam) == WA_INACTIVE || HIWORD(wParam)) CloseAutoComplete();
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      CloseAutoComplete();
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == editId && HIWORD(wParam) == EN_CHANGE) OnChange();
      break;
  }
  (void)lParam;
}
