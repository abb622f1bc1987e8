/*
 * Supplies the self-extractor's dialogs: themed message boxes, a folder picker, the destination
 * confirmation, the replace and password questions, and the progress window. Each Show function
 * calls SetupDialogColours and runs a modal dialog whose procedure keeps the caller's state record
 * in DWLP_USER, set in WM_INITDIALOG, and destroys the icons it obtained when it ends. A message
 * box takes no procedure of ours, so SfxMessageBox sets a thread-local hook that subclasses the
 * box as it is created and records which button ended it. Resources come from g_SfxResources when
 * set, otherwise from the program itself.
 */
#include "package/dialogs.h"

#include <commctrl.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wchar.h>

#include "package/autocomplete.h"
#include "package/look.h"
#include "package/pipeline.h"
#include "package/resources/package_res.h"
#include "package/sfxheader.h"
#include "package/sfxstate.h"

HINSTANCE g_SfxResources;

namespace {

const wchar_t kCaption[] = L"ZIP-SFX";

HINSTANCE Instance() { return g_SfxResources ? g_SfxResources : GetModuleHandleW(nullptr); }

}  // namespace

// A missing resource gives an empty string; texts are cut at 511 characters.
std::wstring SfxText(UINT id) {
  wchar_t buffer[512];
  int n = LoadStringW(Instance(), id, buffer, 512);
  return n > 0 ? std::wstring(buffer, n) : std::wstring();
}

namespace {

// --- message boxes -------------------------------------------------------------

struct BoxState {
  HHOOK Hook;
  int Result = -1;
};
// Thread-local, so a box on one thread never takes another thread's hook or answer.
thread_local BoxState t_Box;

// Without a parent the window is centred on the primary screen.
void CentreOn(HWND w, HWND parent) {
  RECT r;
  GetWindowRect(w, &r);
  int cx, cy;
  if (parent) {
    RECT p;
    GetWindowRect(parent, &p);
    cx = (p.left + p.right) / 2;
    cy = (p.top + p.bottom) / 2;
  } else {
    cx = GetSystemMetrics(SM_CXSCREEN) / 2;
    cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  }
  SetWindowPos(w, nullptr, cx - (r.right - r.left) / 2, cy - (r.bottom - r.top) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// When another thread owns the foreground, the function joins its input, sets the foreground lock
// timeout to zero for the switch, then restores the value read from the user's desktop settings
// (200000 when unreadable) and detaches. For this thread's own foreground only the show and focus
// calls run.
void ForceForeground(HWND w) {
  HWND front = GetForegroundWindow();
  DWORD other = front ? GetWindowThreadProcessId(front, nullptr) : 0, self = GetCurrentThreadId();
  bool attached = false;
  DWORD timeout = 200000;
  if (other && other != self) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      DWORD value = 0, size = sizeof value, type = 0;
      if (RegQueryValueExW(key, L"ForegroundLockTimeout", nullptr, &type, (BYTE*)&value, &size) == ERROR_SUCCESS &&
          type == REG_DWORD)
        timeout = value;
      RegCloseKey(key);
    }
    attached = AttachThreadInput(self, other, TRUE) != 0;
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, (PVOID)0, 0);
    AllowSetForegroundWindow(ASFW_ANY);
  }
  SetForegroundWindow(w);
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_ASYNCWINDOWPOS | SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
  BringWindowToTop(w);
  ShowWindowAsync(w, SW_SHOW);
  SetFocus(w);
  if (other && other != self) {
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, (PVOID)(UINT_PTR)timeout, 0);
    if (attached) AttachThreadInput(self, other, FALSE);
  }
}

// The default handler lays out the box first; it is then themed, centred on the parent passed as
// reference data, and brought to the front.
LRESULT CALLBACK BoxProc(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR parent) {
  switch (m) {
    case WM_INITDIALOG: {
      LRESULT r = SfxDefSubclass(w, m, wp, lp);
      ApplyDialogTheme(w, nullptr);
      CentreOn(w, (HWND)parent);
      ForceForeground(w);
      return r;
    }
    case WM_COMMAND: {
      int id = LOWORD(wp);
      // Only button ids 1 to 8, 10 and 11 are recorded as the answer.
      if ((id >= 1 && id <= 8) || id == 10 || id == 11) t_Box.Result = id;
      break;
    }
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) != SC_CLOSE) break;
      [[fallthrough]];
    case WM_CLOSE:
      // Closed without an answer: no button counts as pressed.
      t_Box.Result = -1;
      EndDialog(w, IDCANCEL);
      return 0;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      if (HBRUSH b = DialogColour(m, wp)) return (LRESULT)b;
      break;
    // The message box disabled its owner; it is enabled again here.
    case WM_DESTROY:
      if (parent) EnableWindow((HWND)parent, TRUE);
      break;
  }
  return SfxDefSubclass(w, m, wp, lp);
}

// Acts on the first WM_NCCREATE on this thread, the box's window: the hook removes itself so no
// later window is touched, then subclasses the box with its parent as data.
LRESULT CALLBACK BoxHook(int code, WPARAM wp, LPARAM lp) {
  HHOOK hook = t_Box.Hook;
  if (code == HC_ACTION) {
    const CWPRETSTRUCT* c = (const CWPRETSTRUCT*)lp;
    if (c->message == WM_NCCREATE) {
      UnhookWindowsHookEx(hook);
      t_Box.Hook = nullptr;
      SfxSetSubclass(c->hwnd, BoxProc, 1, (DWORD_PTR)GetParent(c->hwnd));
      EnableDialogTexture(c->hwnd, true);
      return 0;
    }
  }
  return CallNextHookEx(hook, code, wp, lp);
}

}  // namespace

int SfxMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  SetupDialogColours();
  t_Box.Result = -1;
  t_Box.Hook = SetWindowsHookExW(WH_CALLWNDPROCRET, BoxHook, nullptr, GetCurrentThreadId());
  int pressed = MessageBoxW(owner, text, caption ? caption : kCaption, type ? type : MB_ICONWARNING);
  // A hook still set means the box was never subclassed, so MessageBoxW's return stands. Otherwise
  // BoxProc's record wins, and when it holds none any return but IDCANCEL is used: closing from
  // the frame returns -1, while pressing Cancel returns IDCANCEL.
  int result = t_Box.Hook ? pressed : t_Box.Result;
  if (!t_Box.Hook && result == -1 && pressed != IDCANCEL) result = pressed;
  t_Box.Result = -1;
  if (t_Box.Hook) UnhookWindowsHookEx(t_Box.Hook);
  t_Box.Hook = nullptr;
  return result;
}

// A zero code shows nothing and returns 0; otherwise the system's text for the code, or its hex
// value when there is none, is shown over the progress window.
int ShowSystemMessage(DWORD code, UINT buttons) {
  if (!code) return 0;
  wchar_t* text = nullptr;
  // The system allocates the text, which LocalFree releases below.
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                 code, 0x400, (LPWSTR)&text, 0, nullptr);
  wchar_t unknown[64];
  if (!text) swprintf(unknown, 64, L"Error 0x%08lX", (unsigned long)code);
  int r = SfxMessageBox(g_Sfx.ProgressWindow, text ? text : unknown, kCaption, buttons | MB_ICONERROR);
  if (text) LocalFree(text);
  return r;
}

// --- folder picker --------------------------------------------------------------

namespace {

// Once up, the picker is themed and the folder passed as data is selected and expanded; in the
// dark look the tree is repainted to take the colours.
int CALLBACK BrowseCallback(HWND w, UINT m, LPARAM, LPARAM data) {
  if (m == BFFM_INITIALIZED) {
    HWND tree = nullptr;
    ApplyDialogTheme(w, L"SysTreeView32", &tree);
    EnableDialogTexture(w, true);
    SendMessageW(w, BFFM_SETSELECTIONW, TRUE, data);
    SendMessageW(w, BFFM_SETEXPANDED, TRUE, data);
    if (g_SfxLook.Dark && tree) RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  }
  return 0;
}

}  // namespace

// path must hold MAX_PATH characters: the picker writes the display name there, replaced by the
// full path on success. Returns 0 when cancelled or when the choice has no file-system path.
int BrowseForDestination(HWND owner, wchar_t* path, const wchar_t* initial) {
  std::wstring title = SfxText(IDS_SFX_BROWSE_TITLE);
  BROWSEINFOW bi = {};
  bi.hwndOwner = owner;
  bi.pszDisplayName = path;
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  if (initial && initial[0]) {
    bi.lpfn = BrowseCallback;
    bi.lParam = (LPARAM)initial;
  }
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
  if (!chosen) return 0;
  wchar_t folder[MAX_PATH];
  int ok = SHGetPathFromIDListW(chosen, folder) ? 1 : 0;
  CoTaskMemFree(chosen);
  if (ok) wcscpy(path, folder);
  return ok;
}

// --- destination ----------------------------------------------------------------

std::wstring ToggleArchiveFolder(const std::wstring& path, const std::wstring& baseName, bool checked) {
  // Checked appends the base name as a last folder. Unchecked cuts at the name's last occurrence
  // when no backslash follows it: "C:\Out\Setup\" loses its backslash, the name is found at 7, and
  // "C:\Out\" remains. The result always ends in a backslash.
  std::wstring p = path;
  if (checked) {
    if (p.empty() || p.back() != L'\\') p += L'\\';
    p += baseName;
  } else {
    if (!p.empty() && p.back() == L'\\') p.pop_back();
    size_t at = baseName.empty() ? std::wstring::npos : p.rfind(baseName);
    if (at != std::wstring::npos && p.find(L'\\', at) == std::wstring::npos) p.resize(at);
  }
  if (p.empty() || p.back() != L'\\') p += L'\\';
  return p;
}

namespace {

// Destination is the caller's buffer of kSfxDestinationUnits characters; the field's text is read
// into it on OK and by the folder and browse buttons.
struct ConfirmState {
  wchar_t* Destination;
  const wchar_t* BaseName;
  HICON Icon;
};

// A double-click ends the text with a backslash when it lacks one and there is room for it and the
// terminator, puts the caret at the end, and is not passed on, so no word gets selected.
LRESULT CALLBACK EditProc(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (m == WM_LBUTTONDBLCLK) {
    int n = GetWindowTextLengthW(w);
    if (n > 0 && n < kSfxDestinationUnits - 2) {
      wchar_t text[kSfxDestinationUnits];
      GetWindowTextW(w, text, kSfxDestinationUnits);
      if (text[n - 1] != L'\\') {
        text[n] = L'\\';
        text[n + 1] = 0;
        SetWindowTextW(w, text);
      }
      n = GetWindowTextLengthW(w);
      SendMessageW(w, EM_SETSEL, n, n);
    }
    return 0;
  }
  return SfxDefSubclass(w, m, wp, lp);
}

void ReadEdit(HWND dialog, wchar_t* destination) {
  GetDlgItemTextW(dialog, IDC_SFX_EDIT, destination, kSfxDestinationUnits);
}

// Marks the change as the dialog's own, so no list opens.
void WriteEdit(HWND dialog, const wchar_t* text) {
  IgnoreNextEditChange();
  SetDlgItemTextW(dialog, IDC_SFX_EDIT, text);
}

INT_PTR CALLBACK ConfirmExtractDlgProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  ConfirmState* s = (ConfirmState*)GetWindowLongPtrW(w, DWLP_USER);
  if (m == WM_INITDIALOG) {
    s = (ConfirmState*)lp;
    SetWindowLongPtrW(w, DWLP_USER, (LONG_PTR)s);
    ApplyDialogTheme(w, nullptr);
    IgnoreNextEditChange();
    SetDlgItemTextW(w, IDC_SFX_EDIT, s->Destination);
    // Posted, so it runs after WM_INITDIALOG has returned; any count past the text puts the caret
    // at its end.
    PostMessageW(GetDlgItem(w, IDC_SFX_EDIT), EM_SETSEL, kSfxDestinationUnits, kSfxDestinationUnits);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    SHFILEINFOW info = {};
    // The shell's icon for this program's file, destroyed in WM_DESTROY.
    if (SHGetFileInfoW(self, 0, &info, sizeof info, SHGFI_ICON | SHGFI_USEFILEATTRIBUTES)) {
      s->Icon = info.hIcon;
      SendDlgItemMessageW(w, IDC_SFX_ICON, STM_SETICON, (WPARAM)info.hIcon, 0);
    }
    SfxSetSubclass(GetDlgItem(w, IDC_SFX_EDIT), EditProc, 1, 0);
    return TRUE;
  }
  // Colours are answered before the state check, so messages that arrive before WM_INITDIALOG get
  // them too.
  if (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) return (INT_PTR)DialogColour(m, wp);
  if (!s) return FALSE;
  // From here every message also reaches the completion code, which watches the field, clicks and
  // activation.
  AutoCompleteOnEdit(w, m, wp, lp, IDC_SFX_EDIT);
  switch (m) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          // Enter picks from the open list, which it also closes.
          if (CloseAutoComplete()) return TRUE;
          ReadEdit(w, s->Destination);
          EndDialog(w, IDOK);
          return TRUE;
        case IDCANCEL:
          // Escape with the list open only closes the list.
          if (CloseAutoComplete()) return TRUE;
          EndDialog(w, IDCANCEL);
          return TRUE;
        case IDC_SFX_NAMEFOLDER: {
          CloseAutoComplete();
          ReadEdit(w, s->Destination);
          // The path is rebuilt from the field as it stands; a result too long for the buffer
          // leaves field and buffer as they were.
          bool checked = IsDlgButtonChecked(w, IDC_SFX_NAMEFOLDER) == BST_CHECKED;
          std::wstring p = ToggleArchiveFolder(s->Destination, s->BaseName, checked);
          if (p.size() < (size_t)kSfxDestinationUnits) {
            wcscpy(s->Destination, p.c_str());
            WriteEdit(w, s->Destination);
          }
          return TRUE;
        }
        case IDC_SFX_BROWSE: {
          ReadEdit(w, s->Destination);
          wchar_t chosen[MAX_PATH] = L"";
          // The picker starts at the typed folder; a choice too long for the buffer is dropped.
          if (BrowseForDestination(w, chosen, s->Destination) && wcslen(chosen) < (size_t)kSfxDestinationUnits) {
            wcscpy(s->Destination, chosen);
            WriteEdit(w, s->Destination);
          }
          return TRUE;
        }
      }
      break;
    case WM_DESTROY:
      SfxRemoveSubclass(GetDlgItem(w, IDC_SFX_EDIT), EditProc, 1);
      if (s->Icon) DestroyIcon(s->Icon);
      s->Icon = nullptr;
      break;
  }
  return FALSE;
}

}  // namespace

INT_PTR ShowConfirmExtract(wchar_t* destination, const wchar_t* archiveBaseName) {
  SetupDialogColours();
  ConfirmState s = {destination, archiveBaseName, nullptr};
  return DialogBoxParamW(Instance(), MAKEINTRESOURCEW(IDD_SFX_CONFIRM), nullptr, ConfirmExtractDlgProc, (LPARAM)&s);
}

// --- replace ----------------------------------------------------------------------

std::wstring GroupedNumber(uint64_t n) {
  // Commas go every three digits from the right: 1234567 has seven digits, so commas come before
  // positions 1 and 4, giving "1,234,567".
  wchar_t digits[32];
  swprintf(digits, 32, L"%llu", (unsigned long long)n);
  std::wstring out;
  size_t len = wcslen(digits);
  for (size_t i = 0; i < len; i++) {
    if (i && (len - i) % 3 == 0) out += L',';
    out += digits[i];
  }
  return out;
}

// "%%" gives a percent sign; each "%s" or "%ls" takes the next of the two arguments, and one past
// the second or a null argument writes nothing. All other characters are copied.
std::wstring FillPattern(const wchar_t* pattern, const wchar_t* first, const wchar_t* second) {
  std::wstring out;
  const wchar_t* args[2] = {first, second};
  int next = 0;
  for (const wchar_t* p = pattern; *p; p++) {
    if (p[0] == L'%' && p[1] == L'%') {
      out += L'%';
      p++;
    } else if (p[0] == L'%' && (p[1] == L's' || (p[1] == L'l' && p[2] == L's'))) {
      if (next < 2 && args[next]) out += args[next];
      next++;
      p += p[1] == L'l' ? 2 : 1;
    } else {
      out += *p;
    }
  }
  return out;
}

// Keeps the resource's first line without its first character and adds a line for a second value:
// "xSize %s\nmore" gives "Size %s\n%s", which FillDetail fills with the size, then the date.
std::wstring ReplaceDetailFormat(const wchar_t* detailString) {
  std::wstring s = detailString ? detailString : L"";
  size_t line = s.find(L'\n');
  if (line != std::wstring::npos) s.resize(line);
  if (!s.empty()) s.erase(0, 1);
  return s + L"\n%s";
}

namespace {

struct ReplaceState {
  const ReplaceQuestion* Q;
  bool* NewerOnly;
  HICON Icons[2];
};

// The date as the system's language writes it; empty when it cannot be.
std::wstring DateText(int64_t unixSeconds) {
  // Computed once: the system's primary language, used with the default sort.
  static LANGID language = (LANGID)(GetSystemDefaultLangID() & 0x3FF);
  ULARGE_INTEGER u;
  // Unix seconds are moved to the 1601 epoch of FILETIME and scaled to 100-nanosecond units.
  u.QuadPart = (uint64_t)(unixSeconds + 11644473600LL) * 10000000ULL;
  FILETIME ft = {u.LowPart, u.HighPart}, local;
  SYSTEMTIME st, back;
  double date;
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) return L"";
  if (!SystemTimeToVariantTime(&st, &date) || !VariantTimeToSystemTime(date, &back)) return L"";
  // The variant round trip must give back every field to the second; otherwise no date is written.
  if (back.wYear != st.wYear || back.wMonth != st.wMonth || back.wDay != st.wDay || back.wHour != st.wHour ||
      back.wMinute != st.wMinute || back.wSecond != st.wSecond)
    return L"";
  BSTR text = nullptr;
  if (FAILED(VarBstrFromDate(date, MAKELCID(language, SORT_DEFAULT), 0, &text)) || !text) return L"";
  std::wstring r = text;
  SysFreeString(text);
  return r;
}

// A zero time or an unwritable date leaves the control's template text.
void FillDetail(HWND w, int id, const std::wstring& format, uint64_t size, int64_t time) {
  if (!time) return;
  std::wstring date = DateText(time);
  if (date.empty()) return;
  SetDlgItemTextW(w, id, FillPattern(format.c_str(), GroupedNumber(size).c_str(), date.c_str()).c_str());
}

INT_PTR CALLBACK ReplaceFileDlgProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  ReplaceState* s = (ReplaceState*)GetWindowLongPtrW(w, DWLP_USER);
  switch (m) {
    case WM_INITDIALOG: {
      s = (ReplaceState*)lp;
      SetWindowLongPtrW(w, DWLP_USER, (LONG_PTR)s);
      ApplyDialogTheme(w, nullptr);
      static std::wstring format;
      if (format.empty()) format = ReplaceDetailFormat(SfxText(IDS_SFX_DETAIL).c_str());
      wchar_t pattern[128];
      // The control's template text is the pattern, filled with the last path component, or the
      // whole path when it has no backslash.
      GetDlgItemTextW(w, IDC_SFX_REPLACE_NAME, pattern, 128);
      const wchar_t* name = wcsrchr(s->Q->Path, L'\\');
      SetDlgItemTextW(w, IDC_SFX_REPLACE_NAME, FillPattern(pattern, name ? name + 1 : s->Q->Path).c_str());
      SHFILEINFOW info = {};
      // Both icons come from the same path, each call giving its own handle, so each is destroyed
      // separately.
      for (int i = 0; i < 2; i++) {
        if (SHGetFileInfoW(s->Q->Path, 0, &info, sizeof info, SHGFI_ICON)) {
          s->Icons[i] = info.hIcon;
          SendDlgItemMessageW(w, i ? IDC_SFX_NEW_ICON : IDC_SFX_OLD_ICON, STM_SETICON, (WPARAM)info.hIcon, 0);
        }
      }
      // Sizes and dates show only when the existing file's time is known.
      if (s->Q->ExistingTime) {
        FillDetail(w, IDC_SFX_OLD_DETAIL, format, s->Q->ExistingSize, s->Q->ExistingTime);
        FillDetail(w, IDC_SFX_NEW_DETAIL, format, s->Q->EntrySize, s->Q->EntryTime);
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        // Results are 6 and 7 (the values of IDYES and IDNO), 100 for yes to all, 6 with NewerOnly
        // set for the newer-only button, and -1 for cancel, which also closes the progress window.
        case IDYES:
          EndDialog(w, 6);
          return TRUE;
        case IDNO:
          EndDialog(w, 7);
          return TRUE;
        case IDC_SFX_YES_ALL:
          EndDialog(w, 100);
          return TRUE;
        case IDC_SFX_NEWER:
          if (s) *s->NewerOnly = true;
          EndDialog(w, 6);
          return TRUE;
        case IDC_SFX_REPLACE_CANCEL:
        case IDCANCEL:
          if (g_Sfx.ProgressWindow) SendMessageW(g_Sfx.ProgressWindow, WM_CLOSE, 0, 0);
          EndDialog(w, -1);
          return TRUE;
      }
      break;
    case WM_DESTROY:
      if (s)
        for (HICON& i : s->Icons)
          if (i) DestroyIcon(i), i = nullptr;
      break;
  }
  if (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) return (INT_PTR)DialogColour(m, wp);
  return FALSE;
}

}  // namespace

INT_PTR ShowReplaceQuestion(HWND owner, const ReplaceQuestion& q, bool* newerOnly) {
  SetupDialogColours();
  ReplaceState s = {&q, newerOnly, {nullptr, nullptr}};
  return DialogBoxParamW(Instance(), MAKEINTRESOURCEW(IDD_SFX_REPLACE), owner, ReplaceFileDlgProc, (LPARAM)&s);
}

// --- password ------------------------------------------------------------------------

namespace {

struct PasswordState {
  const wchar_t* Name;
  char* Password;
  HICON Icon;
};

// The icon is released before the dialog ends, on every button path.
void EndPassword(HWND w, PasswordState* s, INT_PTR result) {
  if (s->Icon) DestroyIcon(s->Icon);
  s->Icon = nullptr;
  EndDialog(w, result);
}

INT_PTR CALLBACK PasswordDlgProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  PasswordState* s = (PasswordState*)GetWindowLongPtrW(w, DWLP_USER);
  switch (m) {
    case WM_INITDIALOG: {
      s = (PasswordState*)lp;
      SetWindowLongPtrW(w, DWLP_USER, (LONG_PTR)s);
      ApplyDialogTheme(w, nullptr);
      SendDlgItemMessageW(w, IDC_SFX_EDIT, EM_SETPASSWORDCHAR, L'*', 0);
      // 127 characters keep the ANSI text and its terminator within the caller's 128-byte buffer.
      SendDlgItemMessageW(w, IDC_SFX_EDIT, EM_LIMITTEXT, 127, 0);
      wchar_t pattern[128];
      GetDlgItemTextW(w, IDC_SFX_PROMPT, pattern, 128);
      SetDlgItemTextW(w, IDC_SFX_PROMPT, FillPattern(pattern, s->Name).c_str());
      wchar_t shell[MAX_PATH];
      UINT n = GetSystemDirectoryW(shell, MAX_PATH - 16);
      if (n > 0 && n < MAX_PATH - 16) {
        wcscat(shell, L"\\shell32.dll");
        s->Icon = ExtractIconW(GetModuleHandleW(nullptr), shell, 44);
        // ExtractIconW returns 1 when the file holds no icons and null when the index is missing;
        // either way the program's own icon is used.
        if (s->Icon == (HICON)1) s->Icon = nullptr;
      }
      // CopyImage gives a private copy that EndPassword may destroy, which the shared handle from
      // LoadIconW is not.
      if (!s->Icon) s->Icon = (HICON)CopyImage(LoadIconW(Instance(), MAKEINTRESOURCEW(IDI_SFX_PROGRAM)),
                                               IMAGE_ICON, 0, 0, 0);
      SendDlgItemMessageW(w, IDC_SFX_ICON, STM_SETICON, (WPARAM)s->Icon, 0);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        // Results are 1 with the typed password, 2 for cancel and 0 for skip; cancel and skip
        // leave the buffer empty.
        case IDOK:
          s->Password[0] = 0;
          GetDlgItemTextA(w, IDC_SFX_EDIT, s->Password, 128);
          s->Password[127] = 0;
          EndPassword(w, s, 1);
          return TRUE;
        case IDCANCEL:
          s->Password[0] = 0;
          EndPassword(w, s, 2);
          return TRUE;
        case IDC_SFX_SKIP:
          s->Password[0] = 0;
          EndPassword(w, s, 0);
          return TRUE;
        case IDC_SFX_UNMASK: {
          bool show = IsDlgButtonChecked(w, IDC_SFX_UNMASK) == BST_CHECKED;
          HWND edit = GetDlgItem(w, IDC_SFX_EDIT);
          // A zero password character shows the text plainly; the repaint makes the change
          // visible.
          SendMessageW(edit, EM_SETPASSWORDCHAR, show ? 0 : L'*', 0);
          InvalidateRect(edit, nullptr, TRUE);
          return TRUE;
        }
      }
      break;
  }
  if (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) return (INT_PTR)DialogColour(m, wp);
  return FALSE;
}

}  // namespace

INT_PTR ShowPasswordQuestion(HWND owner, const wchar_t* entryName, char* password128) {
  SetupDialogColours();
  PasswordState s = {entryName, password128, nullptr};
  return DialogBoxParamW(Instance(), MAKEINTRESOURCEW(IDD_SFX_PASSWORD), owner, PasswordDlgProc, (LPARAM)&s);
}

// --- progress and CRC check ----------------------------------------------------------

namespace {

INT_PTR CALLBACK ProgressDlgProc(HWND w, UINT m, WPARAM wp, LPARAM) {
  switch (m) {
    case WM_INITDIALOG:
      ApplyDialogTheme(w, nullptr);
      return TRUE;
    case WM_COMMAND:
      // The button is disabled so the request is made only once.
      if (LOWORD(wp) == IDCANCEL) {
        // The worker sees it between steps and closes the window itself.
        InterlockedExchange(&g_Sfx.ExtractAbortCode, ABORT_CANCELLED);
        EnableWindow(GetDlgItem(w, IDCANCEL), FALSE);
        return TRUE;
      }
      break;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == SC_CLOSE) {
        // Closing from the frame cancels the same way and takes the window down at once.
        InterlockedExchange(&g_Sfx.ExtractAbortCode, ABORT_CANCELLED);
        SendMessageW(w, WM_CLOSE, 0, 0);
        return TRUE;
      }
      break;
    case WM_CLOSE:
      DestroyWindow(w);
      return TRUE;
    case WM_DESTROY:
      // Clearing the global stops the message and replace code from using a dead window; the
      // posted quit ends the thread's message loop.
      if (g_Sfx.ProgressWindow == w) g_Sfx.ProgressWindow = nullptr;
      PostQuitMessage(0);
      return TRUE;
    case WM_SFX_PROGRESS:
      SendDlgItemMessageW(w, IDC_SFX_BAR, PBM_SETPOS, wp, 0);
      return TRUE;
  }
  if (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) return (INT_PTR)DialogColour(m, wp);
  return FALSE;
}

}  // namespace

// Modeless and without owner; it lasts until closed or destroyed.
HWND CreateProgressWindow() {
  SetupDialogColours();
  return CreateDialogParamW(Instance(), MAKEINTRESOURCEW(IDD_SFX_PROGRESS), nullptr, ProgressDlgProc, 0);
}

HWND CreateCrcWindow() {
  SetupDialogColours();
  return CreateDialogParamW(Instance(), MAKEINTRESOURCEW(IDD_SFX_CRC), nullptr, nullptr, 0);
}
