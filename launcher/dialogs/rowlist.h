// The working list of the dialogs that edit a list of records in a list
// view with a blank row at its end: Count real records, then one zeroed
// spare that typing into the blank row turns into a record.
#pragma once
#include <string.h>

#include "store/items.h"

template <class T>
struct RowList {
  T* Items;   // Count + 1 records, store heap
  int Count;
};

// Copies n records and adds the spare; 0 when out of memory.
template <class T>
int RowListInit(RowList<T>* l, const T* from, int n) {
  if (n < 0) n = 0;
  l->Items = static_cast<T*>(StoreAlloc((n + 1) * sizeof(T)));
  l->Count = 0;
  if (!l->Items) return 0;
  if (n) memcpy(l->Items, from, n * sizeof(T));
  memset(&l->Items[n], 0, sizeof(T));
  l->Count = n;
  return 1;
}

template <class T>
void RowListFree(RowList<T>* l) {
  StoreFree(l->Items);
  l->Items = nullptr;
  l->Count = 0;
}

// The spare becomes record Count and a new zeroed spare follows. On failure
// the list is freed (the dialog ends) and 0 returned.
template <class T>
int RowListGrow(RowList<T>* l) {
  T* bigger = static_cast<T*>(StoreAlloc((l->Count + 2) * sizeof(T)));
  if (!bigger) {
    RowListFree(l);
    return 0;
  }
  memcpy(bigger, l->Items, (l->Count + 1) * sizeof(T));
  memset(&bigger[l->Count + 1], 0, sizeof(T));
  StoreFree(l->Items);
  l->Items = bigger;
  l->Count++;
  return 1;
}

// Swaps two real records; 0 when either is not one.
template <class T>
int RowListSwap(RowList<T>* l, int a, int b) {
  if (a < 0 || b < 0 || a >= l->Count || b >= l->Count || a == b) return 0;
  T keep;
  memcpy(&keep, &l->Items[a], sizeof(T));
  memcpy(&l->Items[a], &l->Items[b], sizeof(T));
  memcpy(&l->Items[b], &keep, sizeof(T));
  return 1;
}

// Removes real record i; later ones move up and the spare is cleared.
template <class T>
int RowListRemove(RowList<T>* l, int i) {
  if (i < 0 || i >= l->Count) return 0;
  memmove(&l->Items[i], &l->Items[i + 1], (l->Count - i) * sizeof(T));
  l->Count--;
  memset(&l->Items[l->Count], 0, sizeof(T));
  return 1;
}

// The records keep(record) accepts, in order, as a new store array (null
// when none); 0 when out of memory, out untouched then.
template <class T, class Keep>
int RowListCollect(const RowList<T>* l, Keep keep, T** out, int* outCount) {
  int n = 0;
  for (int i = 0; i < l->Count; i++) n += keep(l->Items[i]) ? 1 : 0;
  T* kept = nullptr;
  if (n) {
    kept = static_cast<T*>(StoreAlloc(n * sizeof(T)));
    if (!kept) return 0;
    int k = 0;
    for (int i = 0; i < l->Count; i++)
      if (keep(l->Items[i])) memcpy(&kept[k++], &l->Items[i], sizeof(T));
  }
  *out = kept;
  *outCount = n;
  return 1;
}

// List-view side of such a list. Column 0 has no width and holds the row
// number (" %02d" up to 99, then "%02d"); cells are sub-items 1 on.
void FormatRowNumber(int row, wchar_t* out, int size);
void AddRowListColumn(HWND list, int index, int stringId, int width);
// Inserts or rewrites row with its number and cells.
void SetRowListRow(HWND list, int row, int insert, const wchar_t* const* cells, int cellCount);
void SetRowListCell(HWND list, int row, int cell, const wchar_t* text);
int SelectedListRow(HWND list);
void SelectListRow(HWND list, int row);
