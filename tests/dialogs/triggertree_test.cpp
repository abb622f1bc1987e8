/*
 * Tests the mouse trigger catalogue, the naming of actions and item triggers, the check for ways
 * to show the launcher, the initial page dialog, the About texts and the trigger tree. Most tests
 * write assignments straight into g_App.Store.Refs and read results back from there. Fixtures hold
 * a SettingsEnv for their run and add pages and buttons through the store's own calls. The tree
 * tests drive a real tree view in a fixed order: FillTriggerTree builds it from Refs, PressSpace
 * stands in for the Space key, and ReadTriggerTree writes the checks back into Refs. Dialogs are
 * scripted through WhenDialogOpens, and message boxes through MessageRecorder.
 */
#include "dialogs/triggertree.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/about.h"
#include "dialogs/initialpage.h"
#include "dialogs/options.h"
#include "resources/resource.h"
#include "state.h"
#include "store/history.h"
#include "store/lists.h"
#include "support/message_recorder.h"
#include "support/settings_env.h"
#include "support/dialog_driver.h"

namespace {

// Puts the button at the same column in both position slots and adds it to list. The duplicated
// name is freed here only when AddButton fails; on success it stays with the new button.
ButtonInfo* AddNamed(int list, const wchar_t* name, int column) {
  NewButtonTemplate t{};
  t.Button.Type = 1;
  t.Button.Name = StoreDupString(name);
  t.Button.Position[0] = t.Button.Position[1] = ItemPos{column, 0};
  t.Control = NBT_KEEP_FIELDS;
  ButtonInfo* b = AddButton(&t, list);
  if (!b) StoreFree(t.Button.Name);
  return b;
}

std::wstring TriggerText(int t) {
  wchar_t text[256];
  FormatTriggerText(t, text, 256);
  return text;
}

TEST(TriggerCatalogue, TextsAndPlaces) {
  struct Case {
    int Trigger;
    const wchar_t* Text;
    int Places;
  } cases[] = {
      {0, L"Left click", 11},
      {1, L"Right click", 11},
      {2, L"Middle click", 12},
      {5, L"Left button + Right click", 12},
      {24, L"X2 button + X1 click", 12},
      {25, L"Left double-click", 11},
      {26, L"Right double-click", 12},
      {55, L"Left button + Right triple-click", 12},
      {75, L"Left button + Wheel Up", 12},
      {84, L"X2 button + Wheel Down", 12},
      {85, L"Press and Hold the Left button", 12},
      {99, L"Press and Hold the X1 and X2 buttons", 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Text, TriggerText(c.Trigger)) << c.Trigger;
    int places = 0;
    // A trigger offered in 11 places rather than 12 lacks the Anywhere place. The tree tests show
    // this for left click and left double-click, whose first child is the top left of the screen.
    for (int p = 0; p < kMousePlaces; p++) places += IsPlaceOffered(c.Trigger, p);
    EXPECT_EQ(c.Places, places) << c.Trigger;
  }
  // Categories are contiguous. Each base is the sum of the counts before it, and all counts
  // together come to kMouseActions.
  int total = 0;
  for (int c = 0; c < kTriggerCategories; c++) {
    EXPECT_EQ(total, GetTriggerBase(c));
    total += GetTriggerCount(c);
  }
  EXPECT_EQ(kMouseActions, total);
  // kMousePlaces is one past the last place, so nothing is offered there.
  EXPECT_FALSE(IsPlaceOffered(2, kMousePlaces));
}

// Two pages, "Tools" and an unnamed one, with an "Editor" button on page 0.
class ActionNames : public testing::Test {
 protected:
  void SetUp() override {
    AddPage(L"Tools");
    AddPage(nullptr);
    button_ = AddNamed(0, L"Editor", 0);
  }
  SettingsEnv env_;
  ButtonInfo* button_ = nullptr;
};

TEST_F(ActionNames, NamesLauncherPagesAndButtons) {
  ASSERT_TRUE(button_);
  struct Case {
    int List, Index, WithoutPrefix;
    const wchar_t* Text;
  } cases[] = {
      {LIST_NONE, LIST_NONE, 0, L"Show Vantrel - Last Displayed Page"},
      {LIST_NONE, LIST_NONE, 1, L"Last Displayed Page"},
      {LIST_NONE, 0, 0, L"Show Vantrel - Tools"},
      {LIST_NONE, 0, 1, L"Tools"},
      {LIST_NONE, 1, 0, L"Show Vantrel - "},  // a page without a name
      {LIST_NONE, 7, 0, L"Show Vantrel - "},  // no such page
      {0, button_->Index, 0, L"Editor - Tools"},
      {0, 5, 0, L""},  // a button that is gone
      {3, 0, 0, L""},
  };
  // A LIST_NONE list names the launcher itself, and a LIST_NONE index names the last displayed
  // page. WithoutPrefix drops the "Show Vantrel - " part. A button's text is its name followed by
  // its page's name. An index with no button, or a list with no page, gives an empty string.
  for (const Case& c : cases) {
    wchar_t out[kActionNameChars];
    FormatActionName(c.List, c.Index, out, c.WithoutPrefix);
    EXPECT_EQ(std::wstring(c.Text), out) << c.List << "," << c.Index;
  }
}

// Which way a button's edge is crossed reads from the string table.
TEST(ItemTrigger, EdgesEnteredAndLeftAndCircles) {
  // Refs is restored at the end so later tests see the state they expect.
  References saved = g_App.Store.Refs;
  References& r = g_App.Store.Refs;
  struct Case {
    int Slot;  // edge entry, or -1 for the counter-clockwise circle
    const wchar_t* Text;
  } cases[] = {
      {3, L"Edge function - Bottom Right - In"},
      {14, L"Edge function - Right Side - Out"},
      {-1, L"Circle - Counterclockwise"},
  };
  for (const Case& c : cases) {
    memset(r.EdgeAssignment, 0, sizeof r.EdgeAssignment);
    memset(r.MousePlaceMask, 0, sizeof r.MousePlaceMask);
    r.Circle[0] = r.Circle[1] = CircleGestureSettings{};
    // The high word holds the list plus one, so 3 stands for list 2. Slot 3 reads as "Bottom Right
    // - In" and slot 14 as "Right Side - Out".
    if (c.Slot >= 0) r.EdgeAssignment[c.Slot] = (3u << 16) | 7;  // list 2, index 7
    else r.Circle[1] = CircleGestureSettings{1, 0, 0, 0, 2, 7};
    wchar_t out[kActionNameChars];
    DescribeItemTrigger(2, 7, out);
    EXPECT_EQ(std::wstring(c.Text), out) << c.Slot;
  }
  g_App.Store.Refs = saved;
}

TEST(ShowTriggers, MaskAndWarning) {
  References r = {};
  HotKeyEntry rows[1] = {};
  // The result has one bit for each kind of trigger that shows the launcher. Mouse places and
  // edges that point at buttons add nothing.
  EXPECT_EQ(0u, CheckShowTriggers(&r));
  r.MousePlaceMask[3] = 1u << 2;
  r.MouseTargets[3][2] = MouseTarget{0, 4};  // a button: not a way to show
  r.EdgeAssignment[5] = (1u << 16) | 2;     // a button again
  EXPECT_EQ(0u, CheckShowTriggers(&r));
  r.HotKeys.Rows = rows;
  r.HotKeys.Count = 0;
  rows[0].Code = 0x241;
  // The single row counts even though HotKeys.Count is 0, which gives bit 0x100.
  EXPECT_EQ(0x100u, CheckShowTriggers(&r));
  r.MouseTargets[3][2] = MouseTarget{LIST_NONE, LIST_NONE};
  r.EdgeAssignment[9] = 0xFFFF0000u;
  r.Circle[1] = CircleGestureSettings{1, 0, 0, 0, LIST_NONE, 0};
  // A place, an edge and a circle that each point at the launcher add 0x20, 0x40 and 0x80 between
  // them: 0x100 + 0xE0 = 0x1E0.
  EXPECT_EQ(0x1E0u, CheckShowTriggers(&r));
  r.MousePlaceMask[3] = 0;  // the slot alone does not count
  EXPECT_EQ(0x1C0u, CheckShowTriggers(&r));

  struct Case {
    UINT Mask, Restraint;
    int NoWarning, Id;
  } cases[] = {
      {0, 0, 0, IDS_NO_SHOW_TRIGGER},      {0x20, 0, 0, 0},
      {0x20, 0x10, 0, IDS_NEVER_SHOWN_RESTRICTED}, {0x60, 0x60, 0, IDS_NEVER_SHOWN_RESTRICTED},
      {0x60, 0x20, 0, 0},                  {0, 0, 1, 0},
      {0x20, 0x10, 1, 0},
  };
  // A mask of 0 warns of no show trigger at all. A nonzero NoWarning silences both the missing and
  // the restricted warnings in the rows shown.
  for (const Case& c : cases)
    EXPECT_EQ(c.Id, GetShowTriggerWarning(c.Mask, c.Restraint, c.NoWarning)) << c.Mask << " " << c.Restraint;
}

TEST(InitialPage, RowsAndStoredValues) {
  // Row 0 stands for the last displayed page (0xFFFF), and page k sits at row k + 1. With 3 pages,
  // page 2 is row 3 and page 3 has no row.
  EXPECT_EQ(0, GetInitialPageRow(0xFFFF, 3));
  EXPECT_EQ(1, GetInitialPageRow(0, 3));
  EXPECT_EQ(3, GetInitialPageRow(2, 3));
  EXPECT_EQ(-1, GetInitialPageRow(3, 3));  // beyond the last page: no row
  EXPECT_EQ(0xFFFF, GetInitialPageValue(0, 3));
  EXPECT_EQ(2, GetInitialPageValue(3, 3));
  // Row 0, no selection and any row past the pages all map back to 0xFFFF.
  EXPECT_EQ(0xFFFF, GetInitialPageValue(CB_ERR, 3));  // nothing chosen
  EXPECT_EQ(0xFFFF, GetInitialPageValue(4, 3));
}

TEST(InitialPage, DialogListsPagesAndStoresTheChoice) {
  SettingsEnv env;
  AddPage(L"Tools");
  AddPage(nullptr);
  struct Case {
    int Start;
    int Select;  // -2 leave as it opens
    int Expected;
    int Rows;
    int Shown;   // selected row when it opened
  } cases[] = {
      {0xFFFF, -2, 0xFFFF, 3, 0},
      {1, -2, 1, 3, 2},
      {0xFFFF, 2, 1, 3, 0},
      {9, -2, 0xFFFF, 3, -1},  // no row selected: OK keeps a valid value
  };
  for (const Case& c : cases) {
    // shown starts at -3, which no CB_GETCURSEL result can be, so a callback that never ran shows
    // up as a failure.
    int page = c.Start, rows = 0, shown = -3;
    std::wstring second;
    WhenDialogOpens([&](HWND d) {
      // 1379 is read here as the page combo box: row 0, then one row for each page.
      HWND combo = GetDlgItem(d, 1379);
      rows = (int)SendMessageW(combo, CB_GETCOUNT, 0, 0);
      shown = (int)SendMessageW(combo, CB_GETCURSEL, 0, 0);
      wchar_t text[64] = {};
      SendMessageW(combo, CB_GETLBTEXT, 2, (LPARAM)text);
      second = text;
      if (c.Select != -2) SendMessageW(combo, CB_SETCURSEL, (WPARAM)c.Select, 0);
      ClickButton(d, IDOK);
    });
    // OK returns 1 and stores the chosen value. With Start 9 no row is selected, yet OK still
    // stores 0xFFFF. Choosing row 2 stores page 1.
    EXPECT_EQ(1, ChooseInitialPage(nullptr, &page));
    EXPECT_EQ(c.Expected, page);
    EXPECT_EQ(c.Rows, rows);
    EXPECT_EQ(c.Shown, shown);
    EXPECT_EQ(L"2. ", second);  // a page without a name: its number only
  }
  int page = 1;
  WhenDialogOpens([](HWND d) { SendMessageW(d, WM_COMMAND, IDCANCEL, 0); });
  // Cancel returns 0 and leaves page as it was.
  EXPECT_EQ(0, ChooseInitialPage(nullptr, &page));
  EXPECT_EQ(1, page);
}

TEST(About, VersionAndLinkTargets) {
  struct Case {
    DWORD Version;
    int Is64;
    const wchar_t* Text;
  } cases[] = {
      {0x04020200, 1, L"Vantrel 64-bit Version 4.22"},
      {0x04020200, 0, L"Vantrel Version 4.22"},
      {0x04020100, 1, L"Vantrel 64-bit Version 4.21"},
      {0x050000FF, 1, L"Vantrel 64-bit Version 5.00"},  // the revision is not shown
      // One character per part: a part above 9 is no digit.
      {0x0A0B0C00, 0, L"Vantrel Version :.;<"},
  };
  for (const Case& c : cases) {
    wchar_t text[128];
    // Each of the top three bytes becomes one character, '0' plus its value, so 0x04020200 reads
    // "4.22", and 0x0A becomes ':'. The low byte, the revision, is dropped. Is64 adds " 64-bit".
    FormatAboutVersion(c.Version, c.Is64, text, 128);
    EXPECT_STREQ(c.Text, text) << std::hex << c.Version;
  }

  wchar_t target[kLinkTargetChars];
  BuildLinkTarget(L"a@b.example", 1, target, kLinkTargetChars);
  EXPECT_STREQ(L"mailto:a@b.example?subject=[Vantrel]", target);
  BuildLinkTarget(L"https://x.example/", 0, target, kLinkTargetChars);
  EXPECT_STREQ(L"https://x.example/", target);
  std::wstring longMail(3000, L'm');
  // With the mail flag the target is "mailto:" followed by the address and the subject suffix. The
  // 3000-character address is cut to 1017 characters so that the 18-character suffix still fits
  // whole. The result is the length written: 7 + 1017 + 18 = 1042.
  int n = BuildLinkTarget(longMail.c_str(), 1, target, kLinkTargetChars);
  EXPECT_EQ(7 + 1017 + 18, n);
  EXPECT_EQ(std::wstring(L"?subject=[Vantrel]"), std::wstring(target + n - 18));
}

// --- the tree ----------------------------------------------------------------------------------

class TriggerTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    AddPage(L"Tools");
    AddPage(L"Games");
    button_ = AddNamed(0, L"Editor", 0);
    other_ = AddNamed(0, L"Other", 1);
    InitCommonControls();
    // The window is created without TVS_CHECKBOXES; the first fill adds that style.
    tree_ = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_POPUP | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0, 300, 300,
                            nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // The all-zero fill runs before the window goes, as the tests also run it before deleting all
    // items for a refill.
    FillTriggerTree(tree_, 0, 0, 0, 0);
    DestroyWindow(tree_);
  }
  References& R() { return g_App.Store.Refs; }
  HTREEITEM Root(int row) {
    HTREEITEM n = TreeView_GetRoot(tree_);
    while (n && row--) n = TreeView_GetNextSibling(tree_, n);
    return n;
  }
  HTREEITEM Child(HTREEITEM root, int k) {
    HTREEITEM n = TreeView_GetChild(tree_, root);
    while (n && k--) n = TreeView_GetNextSibling(tree_, n);
    return n;
  }
  // The state image index sits in bits 12 to 15: 1 is unchecked and 2 is checked.
  int Check(HTREEITEM n) { return (int)(TreeView_GetItemState(tree_, n, TVIS_STATEIMAGEMASK) >> 12); }
  std::wstring Text(HTREEITEM n) {
    wchar_t text[512] = {};
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = n;
    tv.pszText = text;
    tv.cchTextMax = 512;
    TreeView_GetItem(tree_, &tv);
    return text;
  }
  int Count(HTREEITEM parent) {
    int k = 0;
    for (HTREEITEM n = parent ? TreeView_GetChild(tree_, parent) : TreeView_GetRoot(tree_); n;
         n = TreeView_GetNextSibling(tree_, n))
      k++;
    return k;
  }
  // Space on the selected item, then the flip the tree view makes itself.
  int PressSpace(HTREEITEM n, int list, int index, int category = 0) {
    TreeView_SelectItem(tree_, n);
    // The handler runs before the check changes, while the item still shows its old state. The
    // flip below is made whatever the handler returned.
    int r = OnTriggerTreeCheck(tree_, category, list, index, 0);
    TreeView_SetCheckState(tree_, n, Check(n) != 2);
    return r;
  }

  SettingsEnv env_;
  ButtonInfo* button_ = nullptr;
  ButtonInfo* other_ = nullptr;
  HWND tree_ = nullptr;
};

TEST_F(TriggerTreeTest, FillShowsAssignmentsOfTheCategory) {
  // Bit p of MousePlaceMask[t] turns on place p of trigger t, and MouseTargets[t][p] holds that
  // place's list and index.
  R().MousePlaceMask[2] = (1u << 0) | (1u << 10);  // middle click: anywhere, desktop
  // List LIST_NONE with index 1 shows the launcher on page 1, "Games".
  R().MouseTargets[2][0] = MouseTarget{LIST_NONE, 1};
  R().MouseTargets[2][10] = MouseTarget{0, other_->Index};
  FillTriggerTree(tree_, 0, LIST_NONE, 0, 1);
  EXPECT_TRUE(GetWindowLongPtrW(tree_, GWL_STYLE) & TVS_CHECKBOXES);
  // Category 0 has 25 triggers at the root. Category 3 adds 10 more, so the count becomes 35.
  ASSERT_EQ(25, Count(nullptr));
  EXPECT_EQ(L"Left click", Text(Root(0)));
  EXPECT_EQ(11, Count(Root(0)));
  EXPECT_EQ(L"Top Left of the Screen", Text(Child(Root(0), 0)));
  HTREEITEM middle = Root(2);
  EXPECT_EQ(12, Count(middle));
  EXPECT_EQ(2, Check(middle));
  EXPECT_EQ(1, Check(Root(0)));
  // An assigned place shows its action's name in brackets after two spaces. A trigger with any
  // assigned place is checked.
  EXPECT_EQ(L"Anywhere  [ Show Vantrel - Games ]", Text(Child(middle, 0)));
  EXPECT_EQ(L"Desktop  [ Other - Tools ]", Text(Child(middle, 10)));
  EXPECT_EQ(2, Check(Child(middle, 0)));
  EXPECT_EQ(1, Check(Child(middle, 1)));
  // The first of ours is selected and its trigger expanded.
  EXPECT_EQ(Child(middle, 0), TreeView_GetSelection(tree_));
  EXPECT_TRUE(TreeView_GetItemState(tree_, middle, TVIS_EXPANDED) & TVIS_EXPANDED);

  FillTriggerTree(tree_, 3, LIST_NONE, 0, 1);  // the wheel: appended below
  EXPECT_EQ(35, Count(nullptr));
}

TEST_F(TriggerTreeTest, ItemModeKeepsOtherButtonsSlotsOnReadBack) {
  R().MousePlaceMask[5] = (1u << 3) | (1u << 4);
  R().MouseTargets[5][3] = MouseTarget{0, other_->Index};
  R().MouseTargets[5][4] = MouseTarget{0, button_->Index};
  // Item mode: only places that point at this button, or that get checked for it, are changed when
  // read back.
  FillTriggerTree(tree_, 0, 0, button_->Index, 1);
  HTREEITEM t = Root(5);
  // Unchecking ours and checking a new place for ours.
  EXPECT_EQ(1, PressSpace(Child(t, 4), 0, button_->Index));
  EXPECT_EQ(1, Check(Child(t, 4)));
  EXPECT_EQ(1, PressSpace(Child(t, 7), 0, button_->Index));
  EXPECT_EQ(L"Right Side of the Screen  [ Editor - Tools ]", Text(Child(t, 7)));
  ReadTriggerTree(tree_, 0, 0, button_->Index);
  // Place 4 was unchecked and place 7 checked, while place 3 of the other button stays set.
  EXPECT_EQ((1u << 3) | (1u << 7), R().MousePlaceMask[5]);
  EXPECT_EQ(other_->Index, R().MouseTargets[5][3].Index);  // another button's slot stays
  EXPECT_EQ(0, R().MouseTargets[5][4].List);                // cleared to {0, 0}
  EXPECT_EQ(0, R().MouseTargets[5][4].Index);
  EXPECT_EQ(button_->Index, R().MouseTargets[5][7].Index);
}

// The hold triggers' tree, read back, sets the run-state bit that makes the
// mouse watch look for holds, and clears it with the last hold assignment;
// the other trees leave it; a restored snapshot brings its own state back.
TEST_F(TriggerTreeTest, TheHoldTreeDecidesWhetherHoldsAreWatched) {
  const LONG savedRunState = g_App.RunState;
  // The bit is cleared atomically, and the run state saved above is put back at the end.
  InterlockedAnd(&g_App.RunState, ~(LONG)RS_HOLD_ACTION);
  auto holdWatched = [] { return (g_App.RunState & RS_HOLD_ACTION) != 0; };
  FillTriggerTree(tree_, 4, 0, button_->Index, 1);
  // Category 4 starts at trigger 85, so root 2 is trigger 87, the place mask checked below.
  HTREEITEM hold = Root(2);  // press and hold the middle button
  EXPECT_EQ(1, PressSpace(Child(hold, 10), 0, button_->Index, 4));
  ReadTriggerTree(tree_, 4, 0, button_->Index);
  EXPECT_EQ(1u << 10, R().MousePlaceMask[87]);
  EXPECT_TRUE(holdWatched());
  // Another tree read back changes nothing of it.
  FillTriggerTree(tree_, 0, 0, 0, 0);
  TreeView_DeleteAllItems(tree_);
  FillTriggerTree(tree_, 0, 0, button_->Index, 1);
  ReadTriggerTree(tree_, 0, 0, button_->Index);
  EXPECT_TRUE(holdWatched());
  // The last hold assignment gone: no more watching.
  FillTriggerTree(tree_, 0, 0, 0, 0);
  TreeView_DeleteAllItems(tree_);
  FillTriggerTree(tree_, 4, 0, button_->Index, 1);
  EXPECT_EQ(1, PressSpace(Child(Root(2), 10), 0, button_->Index, 4));
  ReadTriggerTree(tree_, 4, 0, button_->Index);
  EXPECT_EQ(0u, R().MousePlaceMask[87]);
  EXPECT_FALSE(holdWatched());
  // Back to the snapshot taken with a hold assigned elsewhere.
  R().MousePlaceMask[99] = 1;
  // Snapshot 1 is taken while trigger 99 holds an assignment. Snapshot 2 restores it, together
  // with the watch bit.
  ASSERT_EQ(1, SnapshotAssignments(1));
  R().MousePlaceMask[99] = 0;
  // Recomputes the bit from Refs, which now hold no hold assignment.
  UpdateHoldActionFlag();
  EXPECT_FALSE(holdWatched());
  SnapshotAssignments(2);
  EXPECT_EQ(1u, R().MousePlaceMask[99]);
  EXPECT_TRUE(holdWatched());
  R().MousePlaceMask[99] = 0;
  g_App.RunState = savedRunState;
}

TEST_F(TriggerTreeTest, ParentFollowsItsChildrenAndDeletionAsks) {
  MessageRecorder messages;
  FillTriggerTree(tree_, 4, 0, button_->Index, 1);
  HTREEITEM hold = Root(0);
  // The trigger starts unchecked because the button has no hold assignment.
  EXPECT_EQ(1, Check(hold));
  PressSpace(Child(hold, 2), 0, button_->Index);
  EXPECT_EQ(2, Check(hold));  // the first checked place checks the trigger
  PressSpace(Child(hold, 5), 0, button_->Index);
  PressSpace(Child(hold, 2), 0, button_->Index);
  EXPECT_EQ(2, Check(hold));  // one still checked
  PressSpace(Child(hold, 5), 0, button_->Index);
  EXPECT_EQ(1, Check(hold));  // the last one unchecked
  // Toggling single places never asks.
  EXPECT_TRUE(messages.Calls.empty());

  PressSpace(Child(hold, 1), 0, button_->Index);
  PressSpace(Child(hold, 6), 0, button_->Index);
  messages.Answer(IDCANCEL);
  // Unchecking a checked trigger asks first. Cancel returns 0 and keeps every place, as the checks
  // below show.
  EXPECT_EQ(0, PressSpace(hold, 0, button_->Index));
  ASSERT_EQ(1u, messages.Calls.size());
  EXPECT_EQ(L"Are you sure you want to delete all assignment to \"Press and Hold the Left button\"?",
            messages.Calls[0].Text);
  EXPECT_EQ(2, Check(hold));
  EXPECT_EQ(2, Check(Child(hold, 6)));
  messages.Answer(IDOK);
  // With OK every place of the trigger is unchecked and loses its bracketed name. Read back, this
  // leaves trigger 85 with no places.
  EXPECT_EQ(1, PressSpace(hold, 0, button_->Index));
  EXPECT_EQ(1, Check(hold));
  EXPECT_EQ(1, Check(Child(hold, 1)));
  EXPECT_EQ(L"Top Left of the Screen", Text(Child(hold, 1)));
  ReadTriggerTree(tree_, 4, 0, button_->Index);
  EXPECT_EQ(0u, R().MousePlaceMask[85]);
  // An unchecked trigger is not checked by a click on it.
  EXPECT_EQ(1, PressSpace(hold, 0, button_->Index));
  EXPECT_EQ(1, Check(hold));
}

TEST_F(TriggerTreeTest, ShowModeAsksForThePage) {
  FillTriggerTree(tree_, 1, LIST_NONE, 0, 1);
  // Category 1 starts at trigger 25, so root 1 is trigger 26.
  HTREEITEM dbl = Root(1);  // right double-click
  WhenDialogOpens([](HWND d) {
    // Row 2 of the page dialog is page 1, "Games".
    SendDlgItemMessageW(d, 1379, CB_SETCURSEL, 2, 0);
    ClickButton(d, IDOK);
  });
  PressSpace(Child(dbl, 9), LIST_NONE, 0, 1);
  EXPECT_EQ(L"Title Bar  [ Show Vantrel - Games ]", Text(Child(dbl, 9)));
  // OK on the row the dialog opens with keeps index LIST_NONE, the last displayed page.
  WhenDialogOpens([](HWND d) { ClickButton(d, IDOK); });
  PressSpace(Child(dbl, 10), LIST_NONE, 0, 1);
  ReadTriggerTree(tree_, 1, LIST_NONE, 0);
  EXPECT_EQ((1u << 9) | (1u << 10), R().MousePlaceMask[26]);
  EXPECT_EQ(LIST_NONE, R().MouseTargets[26][9].List);
  EXPECT_EQ(1, R().MouseTargets[26][9].Index);
  EXPECT_EQ(LIST_NONE, R().MouseTargets[26][10].Index);  // the last displayed page
  // Left double-click has no "Anywhere": its first place is the top left.
  EXPECT_EQ(L"Top Left of the Screen", Text(Child(Root(0), 0)));
}

TEST_F(TriggerTreeTest, ExpandAndFoldAll) {
  FillTriggerTree(tree_, 3, LIST_NONE, 0, 1);
  // 40060 expands every root, and 40061 folds them all again; after folding, the selection rests
  // on the first root.
  ExpandTriggerTree(tree_, 40060);
  for (int i = 0; i < 10; i++) EXPECT_TRUE(TreeView_GetItemState(tree_, Root(i), TVIS_EXPANDED) & TVIS_EXPANDED);
  ExpandTriggerTree(tree_, 40061);
  for (int i = 0; i < 10; i++) EXPECT_FALSE(TreeView_GetItemState(tree_, Root(i), TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_EQ(Root(0), TreeView_GetSelection(tree_));
}

}  // namespace
