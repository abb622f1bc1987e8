/*
 * Provides the shared dialog plumbing: message boxes with text from the language library, file
 * open and save pickers, and small helpers for edit boxes, control placement and owned setting
 * strings. The table g_DialogSeams holds the functions this file calls for boxes and pickers, plus
 * clipboard, shell launch, font, colour and file-write entries. Its default entries call the real
 * functions, and the common dialogs are resolved from comdlg32.dll on first use. Every box passes
 * through ShowText, which withdraws the launcher's auto-hide permission while any box is open. A
 * formatted message uses a translated format only when it takes the same single conversion as the
 * built-in one, so the caller's arguments always match.
 */
#include "dialogs/dialoghelpers.h"

#include <commctrl.h>
#include <shlwapi.h>
#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

#include "common/syslib.h"
#include "core/procwatch.h"
#include "state.h"
#include "resources/resource.h"
#include "store/items.h"
#include "store/language.h"
#include "store/paths.h"

// The id is part of the seam's signature and is unused here; the real box shows only the text,
// caption and flags.
static int RealMessageBox(HWND owner, int, const wchar_t* text, const wchar_t* caption, UINT flags) {
  return MessageBoxW(owner, text, caption, flags);
}
// The common dialogs come from their library when first asked for: loaded
// with the program it would start its printer support at every start.
template <typename Arg>
static BOOL CallCommonDialog(const char* name, Arg* arg) {
  // When SystemFunction yields no function, the wrapper returns FALSE, which is the same result as
  // a cancelled dialog.
  auto fn = (BOOL(WINAPI*)(Arg*))SystemFunction(L"comdlg32.dll", name);
  return fn && fn(arg);
}

static BOOL RealGetOpenFileName(OPENFILENAMEW* ofn) { return CallCommonDialog("GetOpenFileNameW", ofn); }
static BOOL RealGetSaveFileName(OPENFILENAMEW* ofn) { return CallCommonDialog("GetSaveFileNameW", ofn); }

static BOOL RealShellExecuteEx(SHELLEXECUTEINFOW* info) { return ShellExecuteExW(info); }

static HANDLE RealSetClipboardData(UINT format, HANDLE data) { return SetClipboardData(format, data); }

static BOOL RealChooseFont(CHOOSEFONTW* cf) { return CallCommonDialog("ChooseFontW", cf); }
static BOOL RealChooseColor(CHOOSECOLORW* choose) { return CallCommonDialog("ChooseColorW", choose); }

static BOOL RealWriteFile(HANDLE file, const void* bytes, DWORD count, DWORD* written, OVERLAPPED* overlapped) {
  return WriteFile(file, bytes, count, written, overlapped);
}

// The initializer is positional, so its order must follow the DialogSeams member order;
// GetAppUserModelId goes in directly, without a wrapper.
DialogSeams g_DialogSeams = {RealMessageBox,       RealGetOpenFileName, RealGetSaveFileName, RealShellExecuteEx,
                             RealSetClipboardData, RealChooseFont,      RealChooseColor,     GetAppUserModelId,
                             RealWriteFile};

static const wchar_t kCaption[] = L"Vantrel";
const int kMessageChars = 1024;

static HINSTANCE ProgramModule() { return g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr); }

// Top of the open-dialog stack, else the launcher window while it is shown.
static HWND GetMessageOwner() {
  // The count is checked against kMaxOpenDialogs before indexing, so an overlarge count cannot
  // read past the array. With no dialog open and the launcher hidden, the box gets no owner.
  int n = g_App.OpenDialogCount;
  if (n > 0 && n <= kMaxOpenDialogs && g_App.OpenDialogs[n - 1]) return g_App.OpenDialogs[n - 1];
  if (g_App.MainWnd && IsWindowVisible(g_App.MainWnd)) return g_App.MainWnd;
  return nullptr;
}

static int ShowText(HWND owner, int id, const wchar_t* text, UINT flags) {
  // A box runs its own message loop, so another box may open inside it; the
  // launcher may auto-hide again only when the last one is gone.
  static LONG boxesUp;
  if (!owner) owner = GetMessageOwner();
  // The counter is interlocked because a launch's box is shown on its own thread, as noted in
  // ShowFormatted.
  InterlockedIncrement(&boxesUp);
  g_App.UiStateFlags &= ~UIS_AUTOHIDE_ALLOWED;
  int result = g_DialogSeams.MessageBoxFn(owner, id, text, kCaption, flags);
  // Only the decrement that reaches zero restores the flag. For example, with two nested boxes,
  // closing the inner one takes the count from 2 to 1 and leaves auto-hide off.
  if (InterlockedDecrement(&boxesUp) == 0) g_App.UiStateFlags |= UIS_AUTOHIDE_ALLOWED;
  return result;
}

int ShowMessageText(int id, const wchar_t* text, UINT mbFlags) { return ShowText(nullptr, id, text, mbFlags); }

// The loaded text is shown without formatting, so any % signs in it appear literally.
int ShowMessage(int id, UINT mbFlags) {
  wchar_t text[kMessageChars];
  LoadLanguageString(id, text, kMessageChars);
  return ShowText(nullptr, id, text, mbFlags);
}

// Returns 0 when the format has no conversion, the letter 'd' or 's' when it has exactly one, and
// -1 for any other conversion or a second one. For example, "%-5d of %%" gives 'd' because %% is
// skipped, "%s %s" gives -1 at the second %s, and "%5ld" gives -1 because 'l' is not accepted.
int GetFormatConversion(const wchar_t* format) {
  int found = 0;
  for (const wchar_t* p = format; *p; ++p) {
    if (*p != L'%') continue;
    // A trailing lone % reaches the NUL here and returns -1 below, so the loop never steps past
    // the terminator.
    if (*++p == L'%') continue;
    while (*p == L'-' || *p == L'+' || *p == L' ' || *p == L'0') ++p;
    // Widths beyond three digits only serve to blow up the output.
    for (int i = 0; i < 3 && *p >= L'0' && *p <= L'9'; ++i) ++p;
    if (*p == L'.') {
      ++p;
      for (int i = 0; i < 3 && *p >= L'0' && *p <= L'9'; ++i) ++p;
    }
    // A fourth width digit lands here as the conversion character, so "%1000d" returns -1.
    if ((*p != L'd' && *p != L's') || found) return -1;
    found = *p;
  }
  return found;
}

static int ShowFormatted(HWND owner, int id, UINT mbFlags, va_list args) {
  // The built-in text says what the caller passes; a language library's text
  // is used only when it asks for exactly the same.
  wchar_t builtin[kMessageChars];
  // A missing built-in string becomes empty, which has conversion 0 and so is formatted as plain
  // text.
  if (LoadStringW(ProgramModule(), id, builtin, kMessageChars) <= 0) builtin[0] = 0;
  int conversion = GetFormatConversion(builtin);
  // A built-in text with an unsupported or repeated conversion is shown as it stands, with no
  // argument substitution and no translation.
  if (conversion < 0) return ShowText(owner, id, builtin, mbFlags);

  wchar_t translated[kMessageChars];
  const wchar_t* format = builtin;
  // A launch's box comes on its own thread: the library stays while read.
  HMODULE lang = HoldLanguageModule();
  // For example, a built-in "%d files" with a translated "%s" keeps the built-in format, because
  // 'd' and 's' differ. The translation is copied into a local buffer before the module is
  // released.
  if (lang && LoadStringW(lang, id, translated, kMessageChars) > 0 && GetFormatConversion(translated) == conversion)
    format = translated;
  ReleaseLanguageModule(lang);

  wchar_t text[kMessageChars];
  // The capacity is one short of the buffer, and the next line writes the NUL, because _vsnwprintf
  // leaves the text unterminated when the output fills it.
  _vsnwprintf(text, kMessageChars - 1, format, args);
  text[kMessageChars - 1] = 0;
  return ShowText(owner, id, text, mbFlags);
}

// The arguments must match the single %d or %s in the built-in text for id.
int ShowMessageF(int id, UINT mbFlags, ...) {
  va_list args;
  va_start(args, mbFlags);
  int result = ShowFormatted(nullptr, id, mbFlags, args);
  va_end(args);
  return result;
}

// A null owner still falls back to GetMessageOwner.
int ShowMessageFOver(HWND owner, int id, UINT mbFlags, ...) {
  va_list args;
  va_start(args, mbFlags);
  int result = ShowFormatted(owner, id, mbFlags, args);
  va_end(args);
  return result;
}

// Each row is one entry of the picker's type list: the language string id of the label, the text
// appended to the label, and the pattern.
struct FileKindFilter {
  int NameId;
  const wchar_t* Suffix;
  const wchar_t* Pattern;
};
// The rows are indexed directly by the kind numbers passed to BrowseForFile, so their order is
// part of that interface.
static const FileKindFilter kFileKindFilters[] = {
    {IDS_FILTER_ALL, L" (*.*)", L"*.*"},
    {IDS_FILTER_PROGRAMS, L" (*.exe;*.com)", L"*.exe;*.com"},
    {IDS_FILTER_ICONS, L" (*.exe;*.ico;*.dll;*.icl)", L"*.exe;*.ico;*.dll;*.icl"},
    {IDS_FILTER_ICONLIBS, L" (*.dll;*.icl)", L"*.dll;*.icl"},
    {IDS_FILTER_SETTINGS, L" (*.ini)", L"*.ini"},
};
const int kFilterChars = 1024;
const int kBrowsePathChars = 1024;

// "name (suffix)\0pattern\0" per kind and a closing NUL. Kinds that are
// unknown or no longer fit are left out.
static void BuildFileFilter(const int* kinds, int count, wchar_t* filter) {
  size_t len = 0;
  for (int i = 0; i < count; ++i) {
    int k = kinds[i];
    if (k < 0 || k >= (int)(sizeof kFileKindFilters / sizeof kFileKindFilters[0])) continue;
    const FileKindFilter& kind = kFileKindFilters[k];
    wchar_t name[260];
    LoadLanguageString(kind.NameId, name, 260);
    size_t nameLen = wcslen(name), suffixLen = wcslen(kind.Suffix), patternLen = wcslen(kind.Pattern);
    // The count includes both NULs. For example, an 8-character label plus " (*.exe;*.com)" (14) +
    // 1 + "*.exe;*.com" (11) + 1 needs 35 characters.
    size_t need = nameLen + suffixLen + 1 + patternLen + 1;
    // The limit leaves room for the closing NUL; the break also drops every later kind, even a
    // shorter one.
    if (len + need > kFilterChars - 1) break;
    wmemcpy(filter + len, name, nameLen);
    // The suffix is copied with its NUL, which becomes the separator between the label and the
    // pattern.
    wmemcpy(filter + len + nameLen, kind.Suffix, suffixLen + 1);
    len += nameLen + suffixLen + 1;
    wmemcpy(filter + len, kind.Pattern, patternLen + 1);
    len += patternLen + 1;
  }
  // When no kind is written, the filter is a lone NUL and BrowseForFile passes no filter.
  filter[len] = 0;
}

static bool IsFolder(const wchar_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL BrowseForFile(HWND owner, wchar_t* path, int count, const int* kinds, int filterIndex,
                   int noDereference, int open) {
  wchar_t filter[kFilterChars];
  BuildFileFilter(kinds, count, filter);

  // path must hold kBrowsePathChars characters, because nMaxFile says so and the last one is
  // forced to NUL here.
  path[kBrowsePathChars - 1] = 0;
  wchar_t folder[kBrowsePathChars];
  wcscpy(folder, path);
  // A folder path becomes the start folder with an empty file name. Otherwise the start folder is
  // the path's parent, or C: when that parent is empty or is not a folder.
  if (path[0] && IsFolder(path)) {
    path[0] = 0;
  } else {
    PathRemoveFileSpecW(folder);
    if (!folder[0] || !IsFolder(folder)) wcscpy(folder, L"C:");
  }

  OPENFILENAMEW ofn = {};
  // Systems before 2000 refuse the larger structure.
  ofn.lStructSize = GetOSVersion() < 500 ? OPENFILENAME_SIZE_VERSION_400W : sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter[0] ? filter : nullptr;
  ofn.nFilterIndex = filterIndex;
  ofn.lpstrFile = path;
  ofn.nMaxFile = kBrowsePathChars;
  ofn.lpstrInitialDir = folder;
  // Open mode requires an existing file and hides the read-only box; save mode asks before
  // overwriting and adds .ini when no extension is typed.
  if (open) {
    ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_NONETWORKBUTTON;
    if (!noDereference) ofn.Flags |= OFN_NODEREFERENCELINKS;
    return g_DialogSeams.GetOpenFileNameFn(&ofn);
  }
  ofn.Flags = OFN_OVERWRITEPROMPT;
  ofn.lpstrDefExt = L"ini";
  return g_DialogSeams.GetSaveFileNameFn(&ofn);
}

void SetEditRange(HWND dialog, int editId, int updownId, int max, int min) {
  wchar_t digits[16];
  // The limit is the length of the longer decimal; for example, max 100 and min -5 give 3 and 2
  // characters, so the limit is 3.
  int maxChars = wsprintfW(digits, L"%d", max);
  int minChars = wsprintfW(digits, L"%d", min);
  SendDlgItemMessageW(dialog, editId, EM_LIMITTEXT, maxChars > minChars ? maxChars : minChars, 0);
  // The 32-bit message keeps ranges beyond a short intact.
  SendDlgItemMessageW(dialog, updownId, UDM_SETRANGE32, (WPARAM)min, (LPARAM)max);
}

// Returns null for a missing control, empty text or a failed allocation. In
// EDIT_TEXT_ABSOLUTE_PATH mode, environment variables are expanded and the path is made absolute;
// when that conversion fails, the expanded text is returned.
wchar_t* GetEditTextAlloc(HWND dialog, int editId, int mode) {
  HWND edit = GetDlgItem(dialog, editId);
  int len = edit ? GetWindowTextLengthW(edit) : 0;
  if (len <= 0) return nullptr;
  HANDLE heap = GetProcessHeap();
  wchar_t* text = (wchar_t*)HeapAlloc(heap, HEAP_ZERO_MEMORY, (len + 1) * sizeof(wchar_t));
  if (!text) return nullptr;
  GetWindowTextW(edit, text, len + 1);
  if (!text[0]) {
    HeapFree(heap, 0, text);
    return nullptr;
  }
  if (mode != EDIT_TEXT_ABSOLUTE_PATH) return text;

  wchar_t* expanded = ExpandEnvPath(text);
  HeapFree(heap, 0, text);
  if (!expanded) return nullptr;
  wchar_t* absolute = nullptr;
  if (MakeAbsolutePath(expanded, &absolute) && absolute) {
    HeapFree(heap, 0, expanded);
    return absolute;
  }
  return expanded;
}

void PlaceControlInFrame(HWND dialog, int id, int x, int y, int width, int height) {
  // Values are percentages of the placement frame, in dialog client coordinates, and a value of
  // zero or below keeps the control's current edge or size. For example, a frame with left 10 and
  // width 200 and x of 25 puts the control's left at 10 + 25*200/100 = 60.
  HWND frame = GetDlgItem(dialog, kPlacementFrameId);
  HWND control = GetDlgItem(dialog, id);
  if (!frame || !control) return;
  RECT f, c;
  GetWindowRect(frame, &f);
  MapWindowPoints(nullptr, dialog, (POINT*)&f, 2);
  GetWindowRect(control, &c);
  MapWindowPoints(nullptr, dialog, (POINT*)&c, 2);
  // The frame sizes are long long so that percent times size cannot overflow int.
  long long fw = f.right - f.left, fh = f.bottom - f.top;
  int left = x > 0 ? f.left + (int)(x * fw / 100) : c.left;
  int top = y > 0 ? f.top + (int)(y * fh / 100) : c.top;
  int w = width > 0 ? (int)(width * fw / 100) : c.right - c.left;
  int h = height > 0 ? (int)(height * fh / 100) : c.bottom - c.top;
  MoveWindow(control, left, top, w, h, FALSE);
}

// Unparsable text yields min, and a value outside min..max is clamped and written back. For
// example, with 0..20, an entry of 35 becomes 20 in both the box and the result; a value already
// in range leaves the text untouched.
int ClampEditValue(HWND dialog, int editId, int min, int max) {
  BOOL ok = FALSE;
  int value = (int)GetDlgItemInt(dialog, editId, &ok, TRUE);
  int clamped = !ok ? min : value < min ? min : value > max ? max : value;
  if (!ok || clamped != value) SetDlgItemInt(dialog, editId, (UINT)clamped, TRUE);
  return clamped;
}

// The slot owns its string through StoreDupString and StoreFree; null or empty text frees the old
// string and leaves the slot null.
void ReplaceSettingText(wchar_t** slot, const wchar_t* text) {
  wchar_t* copy = text && text[0] ? StoreDupString(text) : nullptr;
  if (text && text[0] && !copy) return;  // out of memory: keep the old text
  StoreFree(*slot);
  *slot = copy;
}
