#include "dialogs/langdialog.h"

#include <stdio.h>
#include <wchar.h>

#include "core/winhelpers.h"
#include "dialogs/dialogboxes.h"
#include "resources/resource.h"
#include "state.h"
#include "store/language.h"
#include "store/paths.h"

const int kLanguageList = 1035;
const int kNameChars = 260;

// Inserts file at row k, moving later rows up. 0 when out of memory.
static int InsertRow(LanguageList* rows, int k, const wchar_t* file) {
  // k may equal Count, which appends; any index outside 0..Count is refused.
  if (k < 0 || k > rows->Count) return 0;
  if (rows->Count == rows->Capacity) {
    // Capacity doubles, starting at 16: 16, 32, 64 slots.
    int capacity = rows->Capacity ? rows->Capacity * 2 : 16;
    // Files is replaced only after success, so on failure the old array and its rows stay valid.
    void* grown = rows->Files ? HeapReAlloc(rows->Heap, HEAP_ZERO_MEMORY, rows->Files, capacity * sizeof(wchar_t*))
                              : HeapAlloc(rows->Heap, HEAP_ZERO_MEMORY, capacity * sizeof(wchar_t*));
    if (!grown) return 0;
    rows->Files = (wchar_t**)grown;
    rows->Capacity = capacity;
  }
  // A null file stores a null entry; ChooseRow reads that as the built-in language.
  wchar_t* copy = nullptr;
  if (file) {
    size_t n = wcslen(file) + 1;
    copy = (wchar_t*)HeapAlloc(rows->Heap, 0, n * sizeof(wchar_t));
    if (!copy) return 0;
    memcpy(copy, file, n * sizeof(wchar_t));
  }
  // This follows the list box's own insert. With Count 3 and k 1, entries 1 and 2 move to 2 and 3.
  memmove(rows->Files + k + 1, rows->Files + k, (rows->Count - k) * sizeof(wchar_t*));
  rows->Files[k] = copy;
  rows->Count++;
  return 1;
}

void FillLanguageList(HWND list, LanguageList* rows) {
  wchar_t name[kNameChars];
  HINSTANCE program = g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr);
  if (LoadStringW(program, IDS_LANG_NAME, name, kNameChars) <= 0) name[0] = 0;
  int row = (int)SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)name);
  // The built-in row is selected first; a DLL matching the current language file takes the
  // selection later.
  SendMessageW(list, LB_SETCURSEL, (WPARAM)row, 0);
  // Without this row the array would fall out of step with the list, so no DLL is listed either.
  if (row < 0 || !InsertRow(rows, row, nullptr)) return;

  wchar_t pattern[MAX_PATH + 32];
  if (!BuildProgramFilePath(L"Languages\\*.dll", pattern, MAX_PATH + 32)) return;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // The DLL is loaded only to read its name, and files that fail to load are left out.
    HMODULE module = LoadLanguageDll(found.cFileName);
    if (!module) continue;
    // A DLL without the name string is listed under its file name.
    if (LoadStringW(module, IDS_LANG_NAME, name, kNameChars) <= 0) lstrcpynW(name, found.cFileName, kNameChars);
    FreeLibrary(module);
    row = (int)SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)name);
    if (row < 0) break;
    // A row without its file would name the wrong library: stop here.
    if (!InsertRow(rows, row, found.cFileName)) {
      SendMessageW(list, LB_DELETESTRING, (WPARAM)row, 0);
      break;
    }
    if (!_wcsicmp(found.cFileName, g_App.LangFile)) SendMessageW(list, LB_SETCURSEL, (WPARAM)row, 0);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

void FreeLanguageList(LanguageList* rows) {
  // Destroying the heap frees the array and all copies at once; the reset makes a second call do
  // nothing.
  if (rows->Heap) HeapDestroy(rows->Heap);
  *rows = LanguageList{};
}

static void ChooseRow(const LanguageList* rows, int row) {
  // LB_GETCURSEL returns -1 when no row is selected.
  if (row < 0 || row >= rows->Count) return;  // no entry: no change
  // The built-in row has no file.
  SetLanguage(rows->Files[row] ? rows->Files[row] : kBuiltinLanguage);
}

INT_PTR CALLBACK LanguageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackOpenDialog(dialog, message);
  // Static, so every open instance of this dialog shares one list.
  static LanguageList s_rows;
  switch (message) {
    case WM_INITDIALOG:
      s_rows = LanguageList{};
      // If the heap cannot be created the list stays empty, and OK then changes nothing because
      // Count is 0.
      s_rows.Heap = HeapCreate(0, 0, 0);
      if (s_rows.Heap) FillLanguageList(GetDlgItem(dialog, kLanguageList), &s_rows);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        ChooseRow(&s_rows, (int)SendDlgItemMessageW(dialog, kLanguageList, LB_GETCURSEL, 0, 0));
        WriteSettings(nullptr, 0);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      FreeLanguageList(&s_rows);
      return FALSE;
  }
  return FALSE;
}

void ShowLanguageDialog() { RunDialog(IDD_LANGUAGE, GetDialogOwner(), LanguageDlgProc, 0); }
