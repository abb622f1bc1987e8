/*
 * Fills and reads the list views of the row-list dialogs: columns, numbered rows, single cells and
 * the selection. Each row starts with its one-based number in column 0, and its cells follow as
 * sub-items from 1.
 */
#include <windows.h>

#include <commctrl.h>
#include <wchar.h>

#include "dialogs/rowlist.h"

// For example row 7 gives " 07" and row 123 gives "123".
void FormatRowNumber(int row, wchar_t* out, int size) {
  // The leading blank keeps two-digit numbers in line with three-digit ones.
  swprintf(out, size, row < 100 ? L" %02d" : L"%02d", row);
}

void AddRowListColumn(HWND list, int index, int stringId, int width) {
  wchar_t text[128] = L"";
  if (stringId) LoadStoreString(stringId, text, 128);
  LVCOLUMNW c = {};
  c.mask = LVCF_TEXT | LVCF_WIDTH;
  c.pszText = text;
  c.cx = width;
  SendMessageW(list, LVM_INSERTCOLUMNW, (WPARAM)index, (LPARAM)&c);
}

void SetRowListCell(HWND list, int row, int cell, const wchar_t* text) {
  LVITEMW it = {};
  it.iSubItem = cell;
  it.pszText = (wchar_t*)(text ? text : L"");
  SendMessageW(list, LVM_SETITEMTEXTW, (WPARAM)row, (LPARAM)&it);
}

void SetRowListRow(HWND list, int row, int insert, const wchar_t* const* cells, int cellCount) {
  wchar_t number[16];
  // Rows are numbered from 1, so list row 0 shows " 01".
  FormatRowNumber(row + 1, number, 16);
  if (insert) {
    LVITEMW it = {};
    it.mask = LVIF_TEXT;
    it.iItem = row;
    it.pszText = number;
    SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&it);
  } else {
    SetRowListCell(list, row, 0, number);
  }
  // Cell i of cells lands in sub-item i + 1; a null cell is written as an empty string by
  // SetRowListCell.
  for (int i = 0; i < cellCount; i++) SetRowListCell(list, row, i + 1, cells[i]);
}

int SelectedListRow(HWND list) { return (int)SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); }

void SelectListRow(HWND list, int row) {
  LVITEMW it = {};
  it.stateMask = it.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&it);
  SendMessageW(list, LVM_ENSUREVISIBLE, (WPARAM)row, FALSE);
}
