/*
 * Keeps the hotkey table, one row per key code from index 1 to Count with row 0 unused. It sends
 * the whole table to the _VnSetDllData outlet whenever a code is added or removed.
 */
#include "store/hotkeys.h"

#include <string.h>

#include "state.h"
#include "dialogs/dialoghelpers.h"
#include "resources/resource.h"
#include "store/items.h"
#include "store/outlets.h"

void SendHotKeyTable() {
  HotKeyTable& hk = g_App.Store.Refs.HotKeys;
  if (g_StoreOutlets._VnSetDllData)
    g_StoreOutlets._VnSetDllData(2, reinterpret_cast<void*>(static_cast<INT_PTR>(hk.Count)), hk.Rows);
}

// Allocates n + 1 rows because row 0 is never used; on failure the message is shown and the table
// stays as it was.
int ResizeHotKeyTable(int n) {
  HotKeyTable& hk = g_App.Store.Refs.HotKeys;
  if (n < 0) n = 0;
  size_t bytes = (n + 1) * sizeof(HotKeyEntry);
  void* p = hk.Rows ? StoreReAlloc(hk.Rows, bytes) : StoreAlloc(bytes);
  if (!p) {
    ShowStoreMessage(IDS_ERR_MEMORY, MB_ICONERROR, 0);
    return 0;
  }
  hk.Rows = static_cast<HotKeyEntry*>(p);
  hk.Count = n;
  return 1;
}

int SetHotKey(int key, int list, int index, int set) {
  HotKeyTable& hk = g_App.Store.Refs.HotKeys;
  // Only the low 16 bits of key identify a row.
  int code = key & 0xFFFF;
  int row = 0;
  for (int i = 1; hk.Rows && i <= hk.Count; i++) {
    if ((hk.Rows[i].Code & 0xFFFF) == code) {
      row = i;
      break;
    }
  }
  if (row && set) {
    // Returns 0 when the key already targets this item.
    if (hk.Rows[row].List == list && hk.Rows[row].Index == index) return 0;
    hk.Rows[row].List = list;
    hk.Rows[row].Index = index;
    return 1;  // the hook library holds only the codes
  }
  if (row) {
    // Example: with Count 3, clearing row 2 moves row 3 into it, Count becomes 2 and the old row 3
    // is zeroed.
    memmove(&hk.Rows[row], &hk.Rows[row + 1], (hk.Count - row) * sizeof(HotKeyEntry));
    hk.Count--;
    memset(&hk.Rows[hk.Count + 1], 0, sizeof(HotKeyEntry));
    // A failed shrink keeps the larger block.
    if (void* p = HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, hk.Rows, (hk.Count + 1) * sizeof(HotKeyEntry)))
      hk.Rows = static_cast<HotKeyEntry*>(p);
    SendHotKeyTable();
    return 1;
  }
  // Clearing a key that has no row, or adding one past kMaxHotKeys, changes nothing and returns 0.
  if (!set || hk.Count >= kMaxHotKeys) return 0;
  int n = hk.Count;
  if (!ResizeHotKeyTable(n + 1)) return 0;
  hk.Rows[n + 1] = HotKeyEntry{code, list, index};
  SendHotKeyTable();
  return 1;
}
