/*
 * Keeps the list of launched buttons, newest first, as packed item references. The list ends at
 * the first zero reference and holds at most min(MaxMemories, kMaxHistory) entries, with rules
 * that keep some buttons out. Each function here that reads or rewrites the entries holds the
 * RS_HISTORY_BUSY bit between BeginModelBusy and EndModelBusy, redrawing only after release. A
 * failed take returns 0 with the array untouched. A heap copy of the mouse, circle and edge
 * assignments is also kept, which SnapshotAssignments takes, restores or drops.
 */
#include "store/history.h"

#include <string.h>

#include "state.h"
#include "store/outlets.h"

// Example: list 0, index 5 gives 0x00010005. The placeholder and none lists keep their raw value
// in the high half, and only the low 16 bits of index survive.
int MakeItemRef(int list, int index) {
  UINT high = (list == LIST_PLACEHOLDER || list == LIST_NONE) ? static_cast<UINT>(list)
                                                              : static_cast<UINT>(list + 1);
  return static_cast<int>((high << 16) | (static_cast<UINT>(index) & 0xFFFF));
}

int ItemRefList(int ref) {
  UINT v = static_cast<UINT>(ref);
  // Inverse of MakeItemRef: high halves 0xFFFE and 0xFFFF come back raw and any other comes back
  // less one, so 0x00010005 gives list 0.
  return v < 0xFFFE0000u ? static_cast<int>(v >> 16) - 1 : static_cast<int>(v >> 16);
}

int ItemRefIndex(int ref) { return ref & 0xFFFF; }

int WaitModelIdle() {
  DWORD start = GetTickCount();
  while (g_App.RunState & RS_HISTORY_BUSY) {
    // The unsigned tick difference stays correct across the counter's wrap; polls every 10 ms and
    // gives up after 3000 ms.
    if (GetTickCount() - start > 3000) return 0;
    Sleep(10);
  }
  return 1;
}

// Test-and-set: two writers can never both see the bit clear and rewrite
// the array at once.
int BeginModelBusy() {
  DWORD start = GetTickCount();
  for (;;) {
    LONG old = InterlockedOr(&g_App.RunState, RS_HISTORY_BUSY);
    // An attempt that finds the bit set leaves it set, so waiting never disturbs the current
    // owner.
    if (!(old & RS_HISTORY_BUSY)) return 1;
    if (GetTickCount() - start > 3000) return 0;
    Sleep(10);
  }
}

void EndModelBusy() { InterlockedAnd(&g_App.RunState, ~static_cast<LONG>(RS_HISTORY_BUSY)); }

static int CellState(int cell) {
  ItemStore& s = g_App.Store;
  // Pressed wins over hover when both name the same cell.
  return cell == s.PressedCell ? 2 : cell == s.HoverCell ? 1 : 0;
}

void RedrawHistoryButtons() {
  ItemStore& s = g_App.Store;
  if (!g_StoreOutlets.DrawButton) return;
  for (int i = 0; i < s.GridCells; i++) {
    ButtonInfo* b = s.Grid[i].Button;
    // Only history buttons flagged ITEM_SHOW_NEWEST are redrawn, each in its pressed or hover
    // state.
    if (b && ItemTypeOf(b->Type) == IT_HISTORY && (b->Type & ITEM_SHOW_NEWEST)) g_StoreOutlets.DrawButton(i, CellState(i));
  }
}

static bool IsShellFolder(LPCITEMIDLIST pidl) {
  if (!pidl) return false;
  IShellFolder* parent = nullptr;
  LPCITEMIDLIST child = nullptr;
  if (FAILED(SHBindToParent(pidl, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child))) return false;
  SFGAOF attrs = SFGAO_FOLDER;
  HRESULT hr = parent->GetAttributesOf(1, &child, &attrs);
  parent->Release();
  return SUCCEEDED(hr) && (attrs & SFGAO_FOLDER);
}

int IsHistoryExcluded(ButtonInfo* button) {
  if (!button) return 0;
  References& r = g_App.Store.Refs;
  UINT t = ItemTypeOf(button->Type);
  // HistoryFlag bit 2 keeps out power items, bit 1 built-ins, and bit 4 folders, folder-like items
  // and shell items that are folders.
  if ((r.HistoryFlag & 2) && (t & IT_POWER)) return 1;
  if ((r.HistoryFlag & 1) && (t & IT_BUILTIN)) return 1;
  if (r.HistoryFlag & 4) {
    if (t == IT_FOLDER || (t & IT_FOLDERLIKE)) return 1;
    if (t == IT_SHELLITEM && IsShellFolder(button->ShellItem)) return 1;
  }
  // Exclusions are stored as references and compared by the button they resolve to now.
  for (int i = 0; i < r.ExcludedCount; i++) {
    int v = r.Excluded[i];
    if (GetItem(ItemRefList(v), ItemRefIndex(v)) == button) return 1;
  }
  return 0;
}

int ReadNewestHistory(int* ref, int* option) {
  const References& r = g_App.Store.Refs;
  *ref = *option = 0;
  // Both outputs were zeroed first, so a busy timeout or an empty history leaves 0 in them.
  if (!BeginModelBusy()) return 0;
  if (r.History && r.MaxMemories > 0) {
    *ref = r.History[0].Ref;
    *option = r.History[0].Option;
  }
  EndModelBusy();
  return 1;
}

int ReadHistoryOption(const ButtonInfo* button, int* option) {
  const References& r = g_App.Store.Refs;
  *option = 0;
  if (!BeginModelBusy()) return 0;
  int cap = r.MaxMemories < kMaxHistory ? r.MaxMemories : kMaxHistory;
  for (int i = 0; r.History && i < cap && r.History[i].Ref; ++i)
    if (GetItem(ItemRefList(r.History[i].Ref), ItemRefIndex(r.History[i].Ref)) == button) {
      *option = r.History[i].Option;
      break;
    }
  EndModelBusy();
  return 1;
}

int AddHistoryEntry(ButtonInfo* button, int option, int noRecord) {
  ItemStore& s = g_App.Store;
  References& r = s.Refs;
  s.LastLaunched = button;
  // LastLaunched is set even when nothing is recorded; every skip returns 1, and only a busy
  // timeout returns 0.
  if (!r.History || r.MaxMemories <= 0 || noRecord || !button || IsHistoryExcluded(button)) return 1;
  int ref = MakeItemRef(button->List, button->Index);
  if (!ref) return 1;
  if (!BeginModelBusy()) return 0;
  int cap = r.MaxMemories < kMaxHistory ? r.MaxMemories : kMaxHistory;
  HistoryEntry old[kMaxHistory];
  // old holds kMaxHistory entries and cap never exceeds that, so the copy fits.
  memcpy(old, r.History, cap * sizeof(HistoryEntry));
  memset(r.History, 0, cap * sizeof(HistoryEntry));
  r.History[0].Ref = ref;
  r.History[0].Option = option;
  int n = 1;
  // Only the first cap - 1 old entries are looked at: a full history always
  // loses its oldest entry.
  for (int i = 0; i < cap - 1 && old[i].Ref; i++) {
    // Example with cap 3 and history A, B, C: launching B yields B, A and an empty slot, because C
    // lies past the first two.
    if (old[i].Ref == ref) continue;
    r.History[n++] = old[i];
  }
  EndModelBusy();
  // The redraw and the settings mark run only after the bit is released.
  RedrawHistoryButtons();
  MarkSettingsChanged();
  return 1;
}

int PruneHistory() {
  References& r = g_App.Store.Refs;
  if (!r.History || r.MaxMemories <= 0) return 0;
  if (!BeginModelBusy()) return 0;
  int cap = r.MaxMemories < kMaxHistory ? r.MaxMemories : kMaxHistory;
  bool firstGone = false;
  int i = 0;
  while (i < cap && r.History[i].Ref) {
    int v = r.History[i].Ref;
    ButtonInfo* b = GetItem(ItemRefList(v), ItemRefIndex(v));
    if (b && IsHistoryExcluded(b)) {
      if (i == 0) firstGone = true;
      // i is not advanced after a removal, so the entry shifted into slot i is checked too;
      // references that resolve to no button stay.
      memmove(&r.History[i], &r.History[i + 1], (cap - i - 1) * sizeof(HistoryEntry));
      r.History[cap - 1] = HistoryEntry{0, 0};
      continue;
    }
    i++;
  }
  EndModelBusy();
  // History buttons are redrawn only when the newest entry was removed.
  if (firstGone) RedrawHistoryButtons();
  return 1;
}

int ResizeHistory(int n) {
  References& r = g_App.Store.Refs;
  if (n > kMaxHistory) n = kMaxHistory;
  if (!BeginModelBusy()) return 0;
  int ok = 1;
  if (n <= 0) {
    StoreFree(r.History);
    r.History = nullptr;
    r.MaxMemories = 0;
  } else {
    // On failure the old array and MaxMemories stay, and 0 is returned.
    void* p = r.History ? StoreReAlloc(r.History, n * sizeof(HistoryEntry)) : StoreAlloc(n * sizeof(HistoryEntry));
    if (p) {
      r.History = static_cast<HistoryEntry*>(p);
      r.MaxMemories = n;
    } else {
      ok = 0;  // the old array stays
    }
  }
  EndModelBusy();
  return ok;
}

int AddHistoryExclusion(int ref) {
  References& r = g_App.Store.Refs;
  for (int i = 0; i < r.ExcludedCount; i++)
    if (r.Excluded[i] == ref) return 1;
  // Grows by one slot per new reference; a reference already listed is not added again and still
  // returns 1.
  size_t bytes = (r.ExcludedCount + 1) * sizeof(int);
  void* p = r.Excluded ? StoreReAlloc(r.Excluded, bytes) : StoreAlloc(bytes);
  if (!p) return 0;
  r.Excluded = static_cast<int*>(p);
  r.Excluded[r.ExcludedCount++] = ref;
  return 1;
}

struct AssignmentSnapshot {
  UINT* Masks;
  MouseTarget* Places;
  CircleGestureSettings* Circles;
  UINT* Edges;
};

void FreeAssignmentSnapshot() {
  AssignmentSnapshot*& snap = g_App.Store.Snapshot;
  if (!snap) return;
  StoreFree(snap->Masks);
  StoreFree(snap->Places);
  StoreFree(snap->Circles);
  StoreFree(snap->Edges);
  StoreFree(snap);
  snap = nullptr;
}

// op 1 replaces any snapshot with a fresh copy. op 2 writes an existing snapshot back and
// refreshes RS_HOLD_ACTION. Every op other than 1 ends by dropping the snapshot, and only op 1
// running out of memory returns 0.
int SnapshotAssignments(int op) {
  References& r = g_App.Store.Refs;
  AssignmentSnapshot*& snap = g_App.Store.Snapshot;
  if (op == 1) {
    FreeAssignmentSnapshot();
    snap = static_cast<AssignmentSnapshot*>(StoreAlloc(sizeof(AssignmentSnapshot)));
    if (!snap) return 0;
    snap->Masks = static_cast<UINT*>(StoreAlloc(sizeof(r.MousePlaceMask)));
    snap->Places = static_cast<MouseTarget*>(StoreAlloc(sizeof(r.MouseTargets)));
    snap->Circles = static_cast<CircleGestureSettings*>(StoreAlloc(sizeof(r.Circle)));
    snap->Edges = static_cast<UINT*>(StoreAlloc(sizeof(r.EdgeAssignment)));
    if (!snap->Masks || !snap->Places || !snap->Circles || !snap->Edges) {
      FreeAssignmentSnapshot();
      return 0;
    }
    memcpy(snap->Masks, r.MousePlaceMask, sizeof(r.MousePlaceMask));
    memcpy(snap->Places, r.MouseTargets, sizeof(r.MouseTargets));
    memcpy(snap->Circles, r.Circle, sizeof(r.Circle));
    memcpy(snap->Edges, r.EdgeAssignment, sizeof(r.EdgeAssignment));
    return 1;
  }
  if (op == 2 && snap) {
    memcpy(r.MousePlaceMask, snap->Masks, sizeof(r.MousePlaceMask));
    memcpy(r.MouseTargets, snap->Places, sizeof(r.MouseTargets));
    memcpy(r.Circle, snap->Circles, sizeof(r.Circle));
    memcpy(r.EdgeAssignment, snap->Edges, sizeof(r.EdgeAssignment));
    UpdateHoldActionFlag();
  }
  FreeAssignmentSnapshot();
  return 1;
}

void UpdateHoldActionFlag() {
  const References& r = g_App.Store.Refs;
  int held = 0;
  // Stops at the first nonzero mask from kFirstHoldAction up. The bit is set or cleared
  // atomically, so other run-state bits keep their values.
  for (int a = kFirstHoldAction; a < kMouseActions && !held; a++) held = r.MousePlaceMask[a] != 0;
  if (held) InterlockedOr(&g_App.RunState, RS_HOLD_ACTION);
  else InterlockedAnd(&g_App.RunState, ~(LONG)RS_HOLD_ACTION);
}
