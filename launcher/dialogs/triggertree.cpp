/*
 * Builds and reads the check-box trees in which the mouse triggers of one category are bound to a
 * button or to showing the launcher, and formats the texts of triggers, actions and places.
 * FillTriggerTree adds one root per trigger and one child per offered place from g_App.Store.Refs,
 * packing each child's place and owner mark into its param. OnTriggerTreeCheck edits texts, marks
 * and checks as the user clicks. ReadTriggerTree then writes the checked places back into the
 * references.
 */
#include "dialogs/triggertree.h"

#include <commctrl.h>
#include <stdio.h>
#include <wchar.h>

#include "dialogs/dialoghelpers.h"
#include "dialogs/initialpage.h"
#include "resources/resource.h"
#include "state.h"
#include "store/history.h"

// Trigger numbers by category: category c holds kCounts[c] triggers starting at kBases[c]; e.g.
// category 3 holds 75 to 84 and category 4 holds 85 to 99.
static const int kBases[kTriggerCategories] = {0, 25, 50, 75, 85};
static const int kCounts[kTriggerCategories] = {25, 25, 25, 10, 15};
const int kPlaceTextChars = 128;
const int kNodeTextChars = kActionNameChars + kPlaceTextChars + 8;

int GetTriggerBase(int category) {
  return category >= 0 && category < kTriggerCategories ? kBases[category] : 0;
}
int GetTriggerCount(int category) {
  return category >= 0 && category < kTriggerCategories ? kCounts[category] : 0;
}

int GetTriggerStringId(int trigger) {
  if (trigger < 0 || trigger >= kMouseActions) return 0;
  // Triggers below 75 reuse one set of 25 strings per category (30 uses IDS_TRIGGER_FIRST + 5).
  // From 75 on, each trigger has its own string; e.g. 80 uses IDS_TRIGGER_FIRST + 30.
  if (trigger < 75) return IDS_TRIGGER_FIRST + trigger % 25;
  return IDS_TRIGGER_FIRST + 25 + (trigger - 75);
}

int IsPlaceOffered(int trigger, int place) {
  if (place < 0 || place >= kMousePlaces) return 0;
  // Place 0 is left out for triggers 0, 1 and 25; every other place in range is offered.
  return place != 0 || (trigger != 0 && trigger != 1 && trigger != 25);
}

int FormatTriggerText(int trigger, wchar_t* out, int size) {
  wchar_t format[kPlaceTextChars], word[32];
  out[0] = 0;
  if (!LoadStoreString(GetTriggerStringId(trigger), format, kPlaceTextChars)) return 0;
  word[0] = 0;
  // The click word depends on the category; e.g. trigger 30 loads IDS_CLICK + 1. Triggers from 75
  // on have no click word.
  if (trigger < 75) LoadStoreString(IDS_CLICK + trigger / 25, word, 32);
  // The text comes from a language library: its one "%s" takes the click
  // word, anything else is shown as it stands.
  const wchar_t* at = trigger < 75 && GetFormatConversion(format) == 's' ? wcsstr(format, L"%s") : nullptr;
  // The text is copied around its "%s" rather than used as the format; e.g. "%s twice" with word W
  // gives "W twice".
  int n = at ? swprintf(out, size, L"%.*ls%ls%ls", (int)(at - format), format, word, at + 2)
             : swprintf(out, size, L"%ls", format);
  if (n < 0) out[0] = 0;
  return n < 0 ? 0 : n;
}

static const wchar_t* PageName(int page) {
  const ItemStore& s = g_App.Store;
  if (page < 0 || page >= s.PageCount || !s.Pages[page].Name) return L"";
  return s.Pages[page].Name;
}

// The show-launcher action (list LIST_NONE) is named by its target: the last page for index
// LIST_NONE, a submenu owner when bit 0x8000 is set, and otherwise a page. Any other action is
// named by the button's name and its list owner's name. out must hold kActionNameChars.
int FormatActionName(int list, int index, wchar_t* out, int withoutPrefix) {
  out[0] = 0;
  const ItemStore& s = g_App.Store;
  wchar_t part[kActionNameChars];
  if (list == LIST_NONE) {
    const wchar_t* target = L"";
    if (index == LIST_NONE) {
      LoadStoreString(IDS_LAST_PAGE, part, kActionNameChars);
      target = part;
    } else if (index & 0x8000) {
      if ((index & 0x7FFF) < s.SubMenuCount) target = GetListOwnerName(index);
    } else if (index >= 0 && index < s.PageCount) {
      target = PageName(index);
    }
    if (!target) target = L"";
    if (withoutPrefix) {
      swprintf(out, kActionNameChars, L"%ls", target);
    } else {
      wchar_t show[kPlaceTextChars];
      LoadStoreString(IDS_SHOW_LAUNCHER, show, kPlaceTextChars);
      swprintf(out, kActionNameChars, L"%ls - %ls", show, target);
    }
    return (int)wcslen(out);
  }
  ButtonInfo* b = GetItem(list, index);
  if (!b) return 0;
  const wchar_t* owner = GetListOwnerName(list);
  swprintf(out, kActionNameChars, L"%ls - %ls", b->Name ? b->Name : L"", owner ? owner : L"");
  return (int)wcslen(out);
}

// Collects one bit per kind of trigger that shows the launcher: 0x20 for a mouse trigger, 0x40 for
// an edge whose high half is 0xFFFF, 0x80 for an enabled circle gesture, and 0x100 for a hot-key
// list whose first row has a code.
UINT CheckShowTriggers(const References* r) {
  UINT mask = 0;
  for (int t = 0; t < kMouseActions; t++)
    for (int p = 0; p < kMousePlaces; p++)
      if ((r->MousePlaceMask[t] >> p & 1) && r->MouseTargets[t][p].List == LIST_NONE) mask |= 0x20;
  for (int e = 0; e < kEdgeCount; e++)
    if ((r->EdgeAssignment[e] >> 16) == 0xFFFF) mask |= 0x40;
  for (const CircleGestureSettings& c : r->Circle)
    if (c.Enable && c.Page == LIST_NONE) mask |= 0x80;
  if (r->HotKeys.Rows && r->HotKeys.Count >= 0 && r->HotKeys.Rows[0].Code) mask |= 0x100;
  return mask;
}

// --- the tree -----------------------------------------------------------------------------------

enum { CHECK_OFF = 1, CHECK_ON = 2 };

static int GetCheck(HWND tree, HTREEITEM item) {
  // The state image index sits in bits 12-15 of the item state.
  return (int)(SendMessageW(tree, TVM_GETITEMSTATE, (WPARAM)item, TVIS_STATEIMAGEMASK) >> 12);
}

static void SetCheck(HWND tree, HTREEITEM item, int check) {
  TVITEMW tv = {};
  tv.mask = TVIF_STATE;
  tv.hItem = item;
  tv.stateMask = TVIS_STATEIMAGEMASK;
  tv.state = INDEXTOSTATEIMAGEMASK(check);
  SendMessageW(tree, TVM_SETITEMW, 0, (LPARAM)&tv);
}

static LPARAM GetParam(HWND tree, HTREEITEM item) {
  TVITEMW tv = {};
  tv.mask = TVIF_PARAM;
  tv.hItem = item;
  SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)&tv);
  return tv.lParam;
}

static void SetTextAndParam(HWND tree, HTREEITEM item, const wchar_t* text, LPARAM param) {
  TVITEMW tv = {};
  tv.mask = TVIF_TEXT | TVIF_PARAM;
  tv.hItem = item;
  tv.pszText = const_cast<wchar_t*>(text);
  tv.lParam = param;
  SendMessageW(tree, TVM_SETITEMW, 0, (LPARAM)&tv);
}

static HTREEITEM Next(HWND tree, HTREEITEM item, UINT how) {
  return (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, how, (LPARAM)item);
}

// "Place  [ action ]", or the place alone for no action.
static void FormatPlaceText(int place, const wchar_t* action, wchar_t* out) {
  wchar_t name[kPlaceTextChars];
  LoadStoreString(IDS_PLACE_FIRST + place, name, kPlaceTextChars);
  if (action) swprintf(out, kNodeTextChars, L"%ls  [ %ls ]", name, action);
  else swprintf(out, kNodeTextChars, L"%ls", name);
}

static HTREEITEM InsertNode(HWND tree, HTREEITEM parent, const wchar_t* text, LPARAM param, int check) {
  TVINSERTSTRUCTW is = {};
  is.hParent = parent;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
  is.item.pszText = const_cast<wchar_t*>(text);
  is.item.lParam = param;
  is.item.stateMask = TVIS_STATEIMAGEMASK;
  is.item.state = INDEXTOSTATEIMAGEMASK(check);
  return (HTREEITEM)SendMessageW(tree, TVM_INSERTITEMW, 0, (LPARAM)&is);
}

// Without build, only the check-box state image list is detached from the tree and destroyed.
void FillTriggerTree(HWND tree, int category, int list, int index, int build) {
  if (!tree) return;
  if (!build) {
    HIMAGELIST images = (HIMAGELIST)SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_STATE, 0);
    if (images) ImageList_Destroy(images);
    return;
  }
  if (category < 0 || category >= kTriggerCategories) return;
  // The check boxes must be switched on after creation to get their images.
  SetWindowLongPtrW(tree, GWL_STYLE, GetWindowLongPtrW(tree, GWL_STYLE) | TVS_CHECKBOXES);
  const References& r = g_App.Store.Refs;
  const int showMode = list == LIST_NONE;
  HTREEITEM firstOurs = nullptr;
  wchar_t text[kNodeTextChars], action[kActionNameChars];
  for (int row = 0; row < GetTriggerCount(category); row++) {
    int t = GetTriggerBase(category) + row;
    FormatTriggerText(t, text, kNodeTextChars);
    HTREEITEM root = InsertNode(tree, TVI_ROOT, text, GetTriggerStringId(t), CHECK_OFF);
    int anyChecked = 0, anyOurs = 0;
    for (int p = 0; p < kMousePlaces; p++) {
      if (!IsPlaceOffered(t, p)) continue;
      int set = r.MousePlaceMask[t] >> p & 1;
      const MouseTarget& slot = r.MouseTargets[t][p];
      int mark = 0;
      if (set) {
        FormatActionName(slot.List, slot.Index, action, 0);
        FormatPlaceText(p, action, text);
        // A child's param holds the place in its low word and a mark in its high word. The mark is
        // 0 for an empty slot or another item's action and 1 for this item; in show mode it is
        // 0xFFFF for the last page or page + 1 otherwise (page 3 gives 4), so 0 stays free.
        if (showMode && slot.List == LIST_NONE) mark = slot.Index == LIST_NONE ? 0xFFFF : (slot.Index + 1) & 0xFFFF;
        else if (!showMode && slot.List == list && slot.Index == index) mark = 1;
      } else {
        FormatPlaceText(p, nullptr, text);
      }
      HTREEITEM child = InsertNode(tree, root, text, MAKELPARAM(p, mark), set ? CHECK_ON : CHECK_OFF);
      anyChecked |= set;
      if (mark) {
        anyOurs = 1;
        if (!firstOurs) firstOurs = child;
      }
    }
    // A root is checked when any of its places is set, and expanded when one of them belongs to
    // this item.
    if (anyChecked) SetCheck(tree, root, CHECK_ON);
    if (anyOurs) SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
  }
  if (firstOurs) SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)firstOurs);
}

static HTREEITEM HitItem(HWND tree, int byMouse) {
  if (!byMouse) return Next(tree, nullptr, TVGN_CARET);
  DWORD pos = GetMessagePos();
  TVHITTESTINFO hit = {};
  hit.pt.x = (short)LOWORD(pos);
  hit.pt.y = (short)HIWORD(pos);
  ScreenToClient(tree, &hit.pt);
  HTREEITEM item = (HTREEITEM)SendMessageW(tree, TVM_HITTEST, 0, (LPARAM)&hit);
  // Only a click on the check box counts, not one on the node's text.
  return item && (hit.flags & TVHT_ONITEMSTATEICON) ? item : nullptr;
}

// The tree flips the check box itself after the notification: each node
// is set to the opposite of the state it must end in.
int OnTriggerTreeCheck(HWND tree, int category, int list, int index, int byMouse) {
  HTREEITEM item = HitItem(tree, byMouse);
  if (!item) return 0;
  HTREEITEM parent = Next(tree, item, TVGN_PARENT);
  wchar_t text[kNodeTextChars], action[kActionNameChars];
  if (!parent) {
    // Clicking an unchecked root only selects and expands or collapses it: it is set to on, so the
    // tree's flip leaves it off.
    if (GetCheck(tree, item) != CHECK_ON) {
      SetCheck(tree, item, CHECK_ON);
      SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)item);
      SendMessageW(tree, TVM_EXPAND, TVE_TOGGLE, (LPARAM)item);
      return 1;
    }
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = action;
    tv.cchTextMax = kActionNameChars;
    SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)&tv);
    // A checked root clears all its places only after the user confirms; declining sets it to off,
    // so the flip keeps it on.
    if (ShowMessageF(IDS_ASK_DELETE_TRIGGER, MB_OKCANCEL | MB_ICONQUESTION, action) != IDOK) {
      SetCheck(tree, item, CHECK_OFF);
      return 0;
    }
    for (HTREEITEM c = Next(tree, item, TVGN_CHILD); c; c = Next(tree, c, TVGN_NEXT)) {
      int place = LOWORD(GetParam(tree, c));
      FormatPlaceText(place, nullptr, text);
      SetTextAndParam(tree, c, text, MAKELPARAM(place, 0));
      // The tree does not flip the children, so they are set straight to their final state.
      SetCheck(tree, c, CHECK_OFF);
    }
    SetCheck(tree, item, CHECK_ON);
    return 1;
  }
  int place = LOWORD(GetParam(tree, item));
  int becoming = GetCheck(tree, item) != CHECK_ON;
  if (becoming) {
    int mark;
    if (list == LIST_NONE) {
      int page = 0xFFFF;
      // The page chooser starts at 0xFFFF, the last page, and the mark is built as in
      // FillTriggerTree.
      ChooseInitialPage(GetParent(tree), &page);
      mark = page == 0xFFFF ? 0xFFFF : (page + 1) & 0xFFFF;
      FormatActionName(LIST_NONE, page, action, 0);
    } else {
      mark = 1;
      FormatActionName(list, index, action, 0);
    }
    FormatPlaceText(place, action, text);
    SetTextAndParam(tree, item, text, MAKELPARAM(place, mark));
    SetCheck(tree, item, CHECK_OFF);
  } else {
    FormatPlaceText(place, nullptr, text);
    SetTextAndParam(tree, item, text, MAKELPARAM(place, 0));
    SetCheck(tree, item, CHECK_ON);
  }
  // The root follows the clicked child only when no sibling stays checked. The root is set
  // directly, since the tree flips only the clicked node.
  for (HTREEITEM c = Next(tree, parent, TVGN_CHILD); c; c = Next(tree, c, TVGN_NEXT))
    if (c != item && GetCheck(tree, c) == CHECK_ON) return 1;
  SetCheck(tree, parent, becoming ? CHECK_ON : CHECK_OFF);
  return 1;
}

void ReadTriggerTree(HWND tree, int category, int list, int index) {
  if (category < 0 || category >= kTriggerCategories) return;
  References& r = g_App.Store.Refs;
  HTREEITEM root = Next(tree, nullptr, TVGN_ROOT);
  for (int row = 0; row < GetTriggerCount(category) && root; row++, root = Next(tree, root, TVGN_NEXT)) {
    int t = GetTriggerBase(category) + row;
    UINT mask = 0;
    for (HTREEITEM c = Next(tree, root, TVGN_CHILD); c; c = Next(tree, c, TVGN_NEXT)) {
      LPARAM param = GetParam(tree, c);
      int place = LOWORD(param), mark = HIWORD(param);
      if (!IsPlaceOffered(t, place)) continue;
      MouseTarget& slot = r.MouseTargets[t][place];
      if (GetCheck(tree, c) != CHECK_ON) {
        // An unchecked place clears its slot and leaves its bit out of the mask.
        slot = MouseTarget{0, 0};
        continue;
      }
      mask |= 1u << place;
      if (!mark) continue;  // another button's: keep it
      // Mark 0xFFFF becomes the last page, and any other mark m becomes page m - 1; e.g. mark 4
      // gives page 3.
      if (list == LIST_NONE) slot = MouseTarget{LIST_NONE, mark == 0xFFFF ? LIST_NONE : mark - 1};
      else slot = MouseTarget{list, index};
    }
    r.MousePlaceMask[t] = mask;
  }
  // The hold triggers' tree decides whether the mouse watch looks for holds.
  if (kBases[category] == kFirstHoldAction) UpdateHoldActionFlag();
}

void ExpandTriggerTree(HWND tree, int command) {
  if (command != 40060 && command != 40061) return;
  HTREEITEM first = Next(tree, nullptr, TVGN_ROOT);
  for (HTREEITEM n = first; n; n = Next(tree, n, TVGN_NEXT))
    SendMessageW(tree, TVM_EXPAND, command == 40060 ? TVE_EXPAND : TVE_COLLAPSE, (LPARAM)n);
  if (first) SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)first);
}

enum { IDS_EDGE_FUNCTION = 455, IDS_EDGE_NAME_FIRST = 456, IDS_EDGE_IN = 464, IDS_EDGE_OUT = 465, IDS_CIRCLE_PREFIX = 472, IDS_CIRCLE_CLOCKWISE = 473 };

// Names the first trigger found for the item, looking at mouse triggers, then edges, then the two
// circle gestures, and falls back to the no-key string. Returns what swprintf or that
// LoadStoreString call gives.
int DescribeItemTrigger(int list, int index, wchar_t* out) {
  const References& r = g_App.Store.Refs;
  out[0] = 0;
  for (int t = 0; t < kMouseActions; t++) {
    for (int p = 0; p < kMousePlaces; p++) {
      if (!(r.MousePlaceMask[t] & (1u << p))) continue;
      if (r.MouseTargets[t][p].List != list || r.MouseTargets[t][p].Index != index) continue;
      wchar_t trigger[256], place[256];
      FormatTriggerText(t, trigger, 256);
      if (!LoadStoreString(IDS_PLACE_FIRST + p, place, 256)) place[0] = 0;
      return swprintf(out, kActionNameChars, L"%ls - %ls", trigger, place);
    }
  }
  wchar_t head[128], tail[128], way[64];
  for (int e = 0; e < kEdgeCount; e++) {
    UINT v = r.EdgeAssignment[e];
    // Edge values hold list + 1 in the high half and the index in the low half; e.g. list 2, index
    // 5 is 0x00030005. A high half of zero or 0xFFFF names no button.
    if (v <= 0xFFFF || v >= 0xFFFF0000u) continue;
    if ((int)(v >> 16) != list + 1 || (int)(v & 0xFFFF) != index) continue;
    if (!LoadStoreString(IDS_EDGE_FUNCTION, head, 128)) head[0] = 0;
    if (!LoadStoreString(IDS_EDGE_NAME_FIRST + e % 8, tail, 128)) tail[0] = 0;
    // Edges 0-7 are the "in" edges and 8 on are the "out" edges; both share eight names, picked by
    // e % 8.
    if (!LoadStoreString(e < 8 ? IDS_EDGE_IN : IDS_EDGE_OUT, way, 64)) way[0] = 0;
    return swprintf(out, kActionNameChars, L"%ls%ls%ls", head, tail, way);
  }
  for (int c = 0; c < 2; c++) {
    const CircleGestureSettings& g = r.Circle[c];
    if (!g.Enable || g.Page != list || g.Button != index) continue;
    if (!LoadStoreString(IDS_CIRCLE_PREFIX, head, 128)) head[0] = 0;
    if (!LoadStoreString(IDS_CIRCLE_CLOCKWISE + c, tail, 128)) tail[0] = 0;
    return swprintf(out, kActionNameChars, L"%ls%ls", head, tail);
  }
  return LoadStoreString(IDS_KEY_NONE, out, kActionNameChars);
}
