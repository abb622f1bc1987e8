// The item list editor (event lists, chained launches, history exclusions)
// and the Events and Plugins option pages.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <prsht.h>

#include <string>
#include <thread>
#include <vector>

#include "core/winhelpers.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/itemlist.h"
#include "dialogs/itemprops.h"
#include "dialogs/listpages.h"
#include "dialogs/mouselaunch.h"
#include "dialogs/options.h"
#include "plugins/host.h"
#include "resources/resource.h"
#include "state.h"
#include "store/history.h"
#include "store/lists.h"
#include "store/outlets.h"
#include "store/settings.h"
#include "support/dialog_driver.h"
#include "support/settings_env.h"

namespace {

// Control IDs of the item list editor that the helpers below pass to GetDlgItem and
// SendDlgItemMessageW, so they must match the editor's dialog template.
enum : int {
  IDC_ITEMS = 1086,
  IDC_LIST_CHOOSER = 1087,
  IDC_BUTTON_CHOOSER = 1088,
  IDC_DELAY = 1089,
  IDC_ADD = 1090,
  IDC_UP = 1091,
  IDC_DOWN = 1092,
  IDC_DELETE = 1093,
};

// Adds a type-1 button named name to page list, with both positions at (column, 0), and returns
// it. The name is duplicated with StoreDupString. If AddButton returns null, the test frees that
// copy itself.
ButtonInfo* AddAt(int list, const wchar_t* name, int column) {
  NewButtonTemplate t{};
  t.Button.Type = 1;
  t.Button.Name = StoreDupString(name);
  t.Button.Position[0] = t.Button.Position[1] = ItemPos{column, 0};
  t.Control = NBT_KEEP_FIELDS;
  ButtonInfo* b = AddButton(&t, list);
  if (!b) StoreFree(t.Button.Name);
  return b;
}

// Builds an entry array with StoreAlloc, so the code under test can StoreFree it or replace it
// like any stored list. The values are copied in order, and no spare slot is added after them.
EventEntry* Entries(std::initializer_list<EventEntry> list) {
  EventEntry* e = (EventEntry*)StoreAlloc(sizeof(EventEntry) * list.size());
  int i = 0;
  for (const EventEntry& x : list) e[i++] = x;
  return e;
}

// Reads the text of one list view cell through a 256-character buffer that starts empty, so a
// failed read gives L"". Column 1 holds the list, 2 the button and 3 the delay.
std::wstring Cell(HWND d, int row, int column) {
  wchar_t text[256] = L"";
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 256;
  SendDlgItemMessageW(d, IDC_ITEMS, LVM_GETITEMTEXTW, row, (LPARAM)&item);
  return text;
}
// Counts every row, including the editor's trailing empty row. So two entries give 3.
int Rows(HWND d) { return (int)SendDlgItemMessageW(d, IDC_ITEMS, LVM_GETITEMCOUNT, 0, 0); }
bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
// Only adds selected and focused to row; earlier states are not cleared. A row of -1 would apply
// the state to every item.
void Select(HWND d, int row) {
  LVITEMW state = {};
  state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendDlgItemMessageW(d, IDC_ITEMS, LVM_SETITEMSTATE, row, (LPARAM)&state);
}
// Sends a synthetic NM_DBLCLK straight to the dialog, as the list view would, without moving the
// mouse. A row of -1 stands for a click below the last row.
void DoubleClick(HWND d, int row, int column) {
  NMITEMACTIVATE a = {};
  a.hdr.hwndFrom = GetDlgItem(d, IDC_ITEMS);
  a.hdr.idFrom = IDC_ITEMS;
  a.hdr.code = NM_DBLCLK;
  a.iItem = row;
  a.iSubItem = column;
  SendMessageW(d, WM_NOTIFY, IDC_ITEMS, (LPARAM)&a);
}
// Picks the chooser's entry whose item data is value, then leaves it.
void Choose(HWND d, int id, int value) {
  // If several entries carry the same item data, the last one found stays selected.
  HWND box = GetDlgItem(d, id);
  int n = (int)SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; i++)
    if ((int)SendMessageW(box, CB_GETITEMDATA, i, 0) == value) SendMessageW(box, CB_SETCURSEL, i, 0);
  SendMessageW(box, CB_SHOWDROPDOWN, FALSE, 0);
  // Focus goes back to the list so the chooser loses focus. The tests read the cell right after
  // this, so the edit has to be finished by then.
  SetFocus(GetDlgItem(d, IDC_ITEMS));
}
// Like Choose, focus is moved to the list so the delay edit ends before the next step reads the
// cell.
void TypeDelay(HWND d, const wchar_t* text) {
  SetDlgItemTextW(d, IDC_DELAY, text);
  SetFocus(GetDlgItem(d, IDC_ITEMS));
}
// Focus is moved to OK first. Another test shows that OK pressed while the list has focus opens
// the next column instead of accepting.
void Ok(HWND d) {
  SetFocus(GetDlgItem(d, IDOK));
  ClickButton(d, IDOK);
}

// The expected list, button index and delay of one entry; the entry's fourth field is not checked.
struct Want {
  int List, Index, Delay;
};
// The count is asserted first so the loop never indexes past the array. Being an ASSERT inside a
// void helper, a failure only returns from this helper, not from the test.
void ExpectEntries(const EventEntry* e, int count, std::vector<Want> want) {
  ASSERT_EQ((int)want.size(), count);
  for (int i = 0; i < count; i++) {
    EXPECT_EQ(want[i].List, e[i].List) << i;
    EXPECT_EQ(want[i].Index, e[i].Index) << i;
    EXPECT_EQ(want[i].Delay, e[i].Delay) << i;
  }
}

// Page 0 "Tools" holds C (column 2), A (column 0), B (column 1); page 1
// "Games" holds Chess; page 2 "Empty" holds nothing.
class ItemListTest : public testing::Test {
 protected:
  // The outlets are swapped so that settings writes go through WriteSettings into env_'s folder.
  // Page saves become settings writes, DLL data is dropped, and page selection only records the
  // page. C is added before A and B, so insertion indexes (C 0, A 1, B 2) differ from grid order
  // (A, B, C).
  void SetUp() override {
    saved_ = g_StoreOutlets;
    g_StoreOutlets.WriteSettings = [](const wchar_t* p, int f) { return WriteSettings(p, (UINT)f); };
    g_StoreOutlets.SavePages = [](const wchar_t*) { return WriteSettings(nullptr, 0); };
    g_StoreOutlets._VnSetDllData = [](int, void*, void*) {};
    g_StoreOutlets.SelectPage = [](int page, int) { g_App.Store.CurrentPage = page; };
    BindDialogEntries();
    AddPage(L"Tools");
    AddPage(L"Games");
    AddPage(L"Empty");
    ASSERT_TRUE(AddAt(0, L"C", 2));
    ASSERT_TRUE(AddAt(0, L"A", 0));
    ASSERT_TRUE(AddAt(0, L"B", 1));
    ASSERT_TRUE(AddAt(1, L"Chess", 0));
  }
  // Restores the outlets and clears any allocation-failure hook, so neither leaks into the next
  // test.
  void TearDown() override {
    g_StoreOutlets = saved_;
    g_StoreFailAllocation = nullptr;
  }
  // The first event list; the tests fill its Entries and Count directly before opening the editor.
  EventList& Startup() { return g_App.Store.Refs.AutoBoot[0]; }

  SettingsEnv env_;
  StoreOutlets saved_;
};

// CopyValidEntries keeps, in order, only entries whose page and button exist. Tools has buttons 0
// to 2 and there are three pages, so index 7, list 9, a negative list and a missing child menu are
// dropped. An index of -1 means no button and is kept.
TEST_F(ItemListTest, StaleEntriesAreLeftOutAndLaterOnesKept) {
  struct Case {
    const char* Name;
    std::vector<EventEntry> From;
    std::vector<Want> Kept;
  } cases[] = {
      {"all valid", {{0, 1, 10, 0}, {1, 0, 0, 0}}, {{0, 1, 10}, {1, 0, 0}}},
      {"stale button in the middle", {{0, 0, 1, 0}, {0, 7, 2, 0}, {1, 0, 3, 0}}, {{0, 0, 1}, {1, 0, 3}}},
      {"stale list first", {{9, 0, 1, 0}, {0, 2, 2, 0}}, {{0, 2, 2}}},
      {"child menu that does not exist", {{LIST_SUBMENU | 3, 0, 1, 0}, {0, 0, 5, 0}}, {{0, 0, 5}}},
      {"no button chosen is not stale", {{2, -1, 0, 0}}, {{2, -1, 0}}},
      {"negative list", {{-1, 0, 0, 0}, {1, 0, 4, 0}}, {{1, 0, 4}}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int count = -1;
    // Even for no input the copy is non-null, and it holds one entry past count.
    EventEntry* copy = CopyValidEntries(c.From.data(), (int)c.From.size(), &count);
    ASSERT_TRUE(copy);
    ExpectEntries(copy, count, c.Kept);
    // The spare entry of the empty row is zeroed.
    EXPECT_EQ(0, copy[count].List);
    EXPECT_EQ(0, copy[count].Index);
    EXPECT_EQ(0, copy[count].Delay);
    StoreFree(copy);
  }
}

// Event lists floor delays at 0 and chained lists at -1000000, and both cap at 1000000. Typed is a
// long long, so 5000000000 is clamped to 1000000 rather than wrapping first.
TEST(ItemListDelay, ClampsToTheRangeOfTheList) {
  struct Case {
    long long Typed;
    int Negative;
    int Stored;
  } cases[] = {{-1000000, 1, -1000000}, {-1000001, 1, -1000000}, {-5, 0, 0}, {-5, 1, -5},
               {1000000, 0, 1000000}, {1000001, 0, 1000000}, {5000000000LL, 1, 1000000}, {250, 0, 250}};
  for (const Case& c : cases) EXPECT_EQ(c.Stored, ClampEntryDelay(c.Typed, c.Negative)) << c.Typed;
}

TEST_F(ItemListTest, EventListEditorShowsEveryValidEntryAndOkKeepsThem) {
  // B of Tools (index 2), a button that is gone, then Chess of Games.
  Startup().Entries = Entries({{0, 2, 300, 0}, {0, 9, 0, 0}, {1, 0, 0, 0}});
  Startup().Count = 3;
  int rows = 0;
  std::wstring first, firstDelay, second, secondDelay;
  WhenDialogOpens([&](HWND d) {
    rows = Rows(d);
    first = Cell(d, 0, 2);
    firstDelay = Cell(d, 0, 3);
    second = Cell(d, 1, 1) + L"/" + Cell(d, 1, 2);
    secondDelay = Cell(d, 1, 3);
    Ok(d);
  });
  ASSERT_EQ(1, EditItemList(nullptr, &Startup(), 0));
  EXPECT_EQ(3, rows);  // two entries and the empty row
  EXPECT_EQ(L"B", first);
  EXPECT_EQ(L"    300ms", firstDelay);
  EXPECT_EQ(L"Games/Chess", second);
  EXPECT_EQ(L"     None", secondDelay);
  ExpectEntries(Startup().Entries, Startup().Count, {{0, 2, 300}, {1, 0, 0}});
}

// One row is built up step by step: list, button, delay, then a list change. Then a row with no
// button is made on the empty page. At the end one row is moved and the button states are checked,
// and OK has to drop the row without a button.
TEST_F(ItemListTest, RowsAreAddedMovedAndDeletedAndRowsWithoutAButtonDropped) {
  Startup().Entries = Entries({{1, 0, 40, 0}});
  Startup().Count = 1;
  std::wstring added, addedDelay, emptyRowButton, afterListChange;
  bool upAtTop = true, downAtLast = true, deleteOnEmptyRow = true, upWhileOpen = true;
  WhenDialogOpens([&](HWND d) {
    // A new row on Tools takes its first button in grid order: A.
    ClickButton(d, IDC_ADD);
    // While the chooser of the new row is open, neither Up nor Delete may be enabled.
    upWhileOpen = Enabled(d, IDC_UP) || Enabled(d, IDC_DELETE);
    Choose(d, IDC_LIST_CHOOSER, 0);
    added = Cell(d, 1, 2);
    DoubleClick(d, 1, 3);
    // -5 is clamped to 0 because event lists take no negative delays, so the cell reads None.
    TypeDelay(d, L"-5");  // an event list has no negative delays
    addedDelay = Cell(d, 1, 3);
    // The button chooser on the same row picks C.
    DoubleClick(d, 1, 2);
    // Item data 0 is the first button in insertion order, C, and not A, the first in grid order.
    Choose(d, IDC_BUTTON_CHOOSER, 0);
    DoubleClick(d, 1, 3);
    TypeDelay(d, L"1200");
    // Changing the row's list to Games resets the delay and takes Chess.
    DoubleClick(d, 1, 1);
    // Moving the row to Games resets its delay, so the 1200 typed for C is lost and 77 is typed
    // again.
    Choose(d, IDC_LIST_CHOOSER, 1);
    afterListChange = Cell(d, 1, 2) + L"|" + Cell(d, 1, 3);
    DoubleClick(d, 1, 3);
    TypeDelay(d, L"77");
    // A row on the empty page has no button.
    DoubleClick(d, -1, 2);
    Choose(d, IDC_LIST_CHOOSER, 2);
    emptyRowButton = Cell(d, 2, 2);
    Select(d, 0);
    upAtTop = Enabled(d, IDC_UP);
    // Row 0 (Chess, 40) swaps with row 1 (Chess, 77). Row 2 is the button-less row, and row 3 is
    // the empty row.
    ClickButton(d, IDC_DOWN);  // Chess(77) first, Chess(40) second
    Select(d, 2);
    downAtLast = Enabled(d, IDC_DOWN);
    Select(d, 3);
    deleteOnEmptyRow = Enabled(d, IDC_DELETE);
    Ok(d);
  });
  ASSERT_EQ(1, EditItemList(nullptr, &Startup(), 0));
  EXPECT_FALSE(upWhileOpen);
  EXPECT_EQ(L"A", added);
  EXPECT_EQ(L"     None", addedDelay);
  EXPECT_EQ(L"Chess|     None", afterListChange);
  EXPECT_EQ(L"", emptyRowButton);
  EXPECT_FALSE(upAtTop);
  EXPECT_FALSE(downAtLast);
  EXPECT_FALSE(deleteOnEmptyRow);
  // The row on the Empty page had no button, so OK kept only the two Chess rows, in their moved
  // order.
  ExpectEntries(Startup().Entries, Startup().Count, {{1, 0, 77}, {1, 0, 40}});
}

TEST_F(ItemListTest, DeleteAndCancel) {
  struct Case {
    const char* Name;
    // No case uses -1. Passed to Select, it would select every row.
    int DeleteRow;  // -1 none
    bool Ok;
    std::vector<Want> After;
  } cases[] = {
      {"delete the first", 0, true, {{0, 2, 2}, {1, 0, 3}}},
      {"delete the last", 2, true, {{0, 1, 1}, {0, 2, 2}}},
      {"delete on the empty row does nothing", 3, true, {{0, 1, 1}, {0, 2, 2}, {1, 0, 3}}},
      {"cancel keeps the old list", 0, false, {{0, 1, 1}, {0, 2, 2}, {1, 0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case frees the previous list and starts again from the same three entries.
    StoreFree(Startup().Entries);
    Startup().Entries = Entries({{0, 1, 1, 0}, {0, 2, 2, 0}, {1, 0, 3, 0}});
    Startup().Count = 3;
    EventEntry* before = Startup().Entries;
    WhenDialogOpens([&](HWND d) {
      Select(d, c.DeleteRow);
      ClickButton(d, IDC_DELETE);
      if (c.Ok) Ok(d);
      else ClickButton(d, IDCANCEL);
    });
    EXPECT_EQ(c.Ok ? 1 : 0, EditItemList(nullptr, &Startup(), 0));
    if (!c.Ok) {
      // After Cancel the list still points at the very array it had before, so the editor never
      // touched the stored list.
      EXPECT_EQ(before, Startup().Entries);
    }
    ExpectEntries(Startup().Entries, Startup().Count, c.After);
  }
}

// With focus in the list, the first OK press opens the list chooser of the selected row and the
// second opens its button chooser. The dialog stays open through both.
TEST_F(ItemListTest, EnterInTheListOpensTheNextColumnAndOkElsewhereAccepts) {
  Startup().Entries = Entries({{0, 1, 0, 0}});
  Startup().Count = 1;
  int firstOpen = 0, secondOpen = 0;
  int stillOpen = 0;
  WhenDialogOpens([&](HWND d) {
    SetFocus(GetDlgItem(d, IDC_ITEMS));
    ClickButton(d, IDOK);  // column 1 of the selected row
    firstOpen = IsWindowVisible(GetDlgItem(d, IDC_LIST_CHOOSER));
    SetFocus(GetDlgItem(d, IDC_ITEMS));
    ClickButton(d, IDOK);  // then column 2
    secondOpen = IsWindowVisible(GetDlgItem(d, IDC_BUTTON_CHOOSER));
    stillOpen = IsWindowVisible(d);
    SetFocus(GetDlgItem(d, IDC_ITEMS));
    Ok(d);
  });
  ASSERT_EQ(1, EditItemList(nullptr, &Startup(), 0));
  EXPECT_TRUE(firstOpen);
  EXPECT_TRUE(secondOpen);
  EXPECT_TRUE(stillOpen);
  ExpectEntries(Startup().Entries, Startup().Count, {{0, 1, 0}});
}

// The chain goes into the properties dialog's copy; only that dialog's OK
// gives it to the button, and the file holds it afterwards.
TEST_F(ItemListTest, ChainedLaunchesTakeNegativeDelaysAndWaitForThePropertiesOk) {
  // Runs once with Cancel and once with OK on the properties dialog. Each pass gives button A
  // (insertion index 1 of Tools) a fresh one-entry chain.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "properties OK" : "properties Cancel");
    ButtonInfo* a = GetItem(0, 1);
    ASSERT_TRUE(a);
    StoreFree(a->ChainBoot);
    a->ChainBoot = Entries({{1, 0, 100, 0}});
    a->ChainBootCount = 1;
    EventEntry* before = a->ChainBoot;
    int untouchedMeanwhile = 0;
    WhenDialogOpens([&](HWND props) {
      // Registered only once the properties dialog is open, so it drives the list editor that
      // control 1082 opens.
      WhenDialogOpens([&](HWND d) {
        DoubleClick(d, 0, 3);
        // -1000001 lies below the chained range, so it is stored as -1000000; negatives are
        // allowed here.
        TypeDelay(d, L"-1000001");
        ClickButton(d, IDC_ADD);
        Choose(d, IDC_LIST_CHOOSER, 0);  // A of Tools
        Ok(d);
      });
      ClickButton(props, 1082);
      // Taken after the editor's OK but before the properties dialog's OK. The button must still
      // hold its old array and count at that point.
      untouchedMeanwhile = a->ChainBoot == before && a->ChainBootCount == 1;
      if (ok) Ok(props);
      else ClickButton(props, IDCANCEL);
    });
    OpenItemProperties(a);
    EXPECT_TRUE(untouchedMeanwhile);
    if (!ok) {
      EXPECT_EQ(before, a->ChainBoot);
      ExpectEntries(a->ChainBoot, a->ChainBootCount, {{1, 0, 100}});
      continue;
    }
    // The Chess entry got the clamped delay, and the added row on Tools took A, insertion index 1.
    ExpectEntries(a->ChainBoot, a->ChainBootCount, {{1, 0, -1000000}, {0, 1, 0}});
  }
}

TEST_F(ItemListTest, NewExclusionsReplaceTheOldOnlyWhenComplete) {
  References& r = g_App.Store.Refs;
  const int oldA = MakeItemRef(0, 0), oldB = MakeItemRef(1, 0);
  // The {0, -1} entry has no button, so a complete replacement holds only the three other refs.
  EventEntry chosen[] = {{0, 1, 0, 0}, {0, -1, 0, 0}, {0, 2, 0, 0}, {1, 0, 0, 0}};
  struct Case {
    const char* Name;
    int FailAt;  // store allocation that fails, 0 none
    std::vector<int> After;
  } cases[] = {
      {"complete", 0, {MakeItemRef(0, 1), MakeItemRef(0, 2), MakeItemRef(1, 0)}},
      {"first fails", 1, {oldA, oldB}},
      {"third fails", 3, {oldA, oldB}},
  };
  // Static because g_StoreFailAllocation is given a lambda without captures.
  static int s_calls, s_failAt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StoreFree(r.Excluded);
    r.Excluded = nullptr;
    r.ExcludedCount = 0;
    ASSERT_TRUE(AddHistoryExclusion(oldA));
    ASSERT_TRUE(AddHistoryExclusion(oldB));
    s_calls = 0;
    s_failAt = c.FailAt;
    // Fails only the FailAt-th store allocation from here on. Whether the first or the third
    // fails, the call returns 0 and the old two exclusions stay in place.
    g_StoreFailAllocation = [] { return ++s_calls == s_failAt ? 1 : 0; };
    EXPECT_EQ(c.FailAt ? 0 : 1, ReplaceHistoryExclusions(chosen, 4));
    g_StoreFailAllocation = nullptr;
    ASSERT_EQ((int)c.After.size(), r.ExcludedCount);
    for (int i = 0; i < r.ExcludedCount; i++) EXPECT_EQ(c.After[i], r.Excluded[i]) << i;
  }
}

TEST_F(ItemListTest, HistoryManagementStoresFlagsExclusionsAndSize) {
  References& r = g_App.Store.Refs;
  ASSERT_TRUE(ResizeHistory(10));
  memset(r.History, 0, sizeof(HistoryEntry) * 10);
  r.History[0] = HistoryEntry{MakeItemRef(0, 1), 0};  // A
  r.History[1] = HistoryEntry{MakeItemRef(1, 0), 0};  // Chess
  r.HistoryFlag = 1;
  ASSERT_TRUE(AddHistoryExclusion(MakeItemRef(0, 2)));  // B
  // Index 9 does not exist on Tools, so this exclusion is stale. It is neither shown nor kept, and
  // the list has 2 rows: B and the empty row.
  ASSERT_TRUE(AddHistoryExclusion(MakeItemRef(0, 9)));  // gone
  int rows = 0;
  WhenDialogOpens([&](HWND d) {
    rows = Rows(d);
    CheckDlgButton(d, 1132, BST_UNCHECKED);
    CheckDlgButton(d, 1133, BST_CHECKED);
    // 250 is above the highest allowed value, so 100 is stored in MaxMemories and in the ini file.
    SetDlgItemTextW(d, 1130, L"250");  // clamped to 100
    ClickButton(d, IDC_ADD);
    Choose(d, IDC_LIST_CHOOSER, 0);  // A, which is in the history
    Ok(d);
  });
  ASSERT_EQ(1, OpenHistoryManagement(nullptr));
  EXPECT_EQ(2, rows);
  // Only the low three bits are compared. The two check boxes turned the value 1 into 2.
  EXPECT_EQ(2u, r.HistoryFlag & 7);
  ASSERT_EQ(2, r.ExcludedCount);
  EXPECT_EQ(MakeItemRef(0, 2), r.Excluded[0]);
  EXPECT_EQ(MakeItemRef(0, 1), r.Excluded[1]);
  EXPECT_EQ(100, r.MaxMemories);
  // Excluding A also removes it from the history, so Chess moves up to slot 0 and slot 1 is
  // cleared.
  EXPECT_EQ(MakeItemRef(1, 0), r.History[0].Ref);  // A pruned
  EXPECT_EQ(0, r.History[1].Ref);
  // What was written is what the next start reads.
  std::wstring ini = env_.Text(L"Vantrel.ini");
  EXPECT_NE(std::wstring::npos, ini.find(L"MaxMemories=100")) << ini.substr(0, 400);
}

// The history is cleared with control 1135 and then the dialog is cancelled. The clear must still
// hold, the array keep its size and address, and the settings file must be written.
TEST_F(ItemListTest, ClearHistoryStaysClearedAfterCancel) {
  References& r = g_App.Store.Refs;
  ASSERT_TRUE(ResizeHistory(5));
  memset(r.History, 0, sizeof(HistoryEntry) * 5);
  r.History[0] = HistoryEntry{MakeItemRef(0, 1), 0};
  HistoryEntry* array = r.History;
  WhenDialogOpens([&](HWND d) {
    ClickButton(d, 1135);
    ClickButton(d, IDCANCEL);
  });
  EXPECT_EQ(0, OpenHistoryManagement(nullptr));
  EXPECT_EQ(array, r.History);  // not resized
  EXPECT_EQ(5, r.MaxMemories);
  EXPECT_EQ(0, r.History[0].Ref);
  EXPECT_TRUE(env_.Exists(L"Vantrel.ini"));
}

// The clear is held at its first write into the history (the array's page
// stays read-only until then), and meanwhile another thread tries to take
// the history's busy flag, as a launch thread recording an entry does: it
// must not get it while the clear writes.
struct HeldHistoryWrite {
  // The single page that holds the history during the test. Faults at other addresses are passed
  // on.
  static HistoryEntry* Page;
  // Counts the held writes. After the first, the page is writable, so a correct clear faults
  // exactly once.
  static int Writes;
  static int OtherTookTheFlag;
  // Only write faults (ExceptionInformation[0] == 1) inside Page's 4096 bytes are handled. The
  // writing thread stays stopped while a second thread tries to set RS_HISTORY_BUSY. If that
  // thread finds the flag clear, it took the flag, so it records that and gives the flag back.
  static LONG CALLBACK OnWrite(EXCEPTION_POINTERS* e) {
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2 || r->ExceptionInformation[0] != 1)
      return EXCEPTION_CONTINUE_SEARCH;
    const BYTE* at = (const BYTE*)r->ExceptionInformation[1];
    if (at < (const BYTE*)Page || at >= (const BYTE*)Page + 4096) return EXCEPTION_CONTINUE_SEARCH;
    Writes++;
    std::thread launch([] {
      LONG old = InterlockedOr(&g_App.RunState, RS_HISTORY_BUSY);
      if (!(old & RS_HISTORY_BUSY)) {
        OtherTookTheFlag = 1;
        EndModelBusy();
      }
    });
    // Joined before resuming, so the probe runs entirely while the clear is held at its write.
    launch.join();
    DWORD was;
    VirtualProtect(Page, 4096, PAGE_READWRITE, &was);
    // The page is made writable before returning, so the faulting write runs again and succeeds.
    return EXCEPTION_CONTINUE_EXECUTION;
  }
};
HistoryEntry* HeldHistoryWrite::Page;
int HeldHistoryWrite::Writes;
int HeldHistoryWrite::OtherTookTheFlag;

TEST_F(ItemListTest, ClearHistoryHoldsTheBusyFlagWhileItWrites) {
  References& r = g_App.Store.Refs;
  HistoryEntry* saved = r.History;
  int savedMax = r.MaxMemories;
  // A whole committed page stands in for the history array, so its protection can be switched to
  // read-only and back.
  HistoryEntry* page = (HistoryEntry*)VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(nullptr, page);
  page[0] = HistoryEntry{MakeItemRef(0, 1), 0};
  r.History = page;
  r.MaxMemories = 10;
  DWORD was;
  ASSERT_TRUE(VirtualProtect(page, 4096, PAGE_READONLY, &was));
  HeldHistoryWrite::Page = page;
  HeldHistoryWrite::Writes = 0;
  HeldHistoryWrite::OtherTookTheFlag = 0;
  // A first argument of 1 puts the handler ahead of other vectored handlers.
  PVOID handler = AddVectoredExceptionHandler(1, HeldHistoryWrite::OnWrite);
  ASSERT_NE(nullptr, handler);
  WhenDialogOpens([](HWND d) {
    ClickButton(d, 1135);
    ClickButton(d, IDCANCEL);
  });
  OpenHistoryManagement(nullptr);
  RemoveVectoredExceptionHandler(handler);
  // Writable again whatever happened, before the entry is read and the page freed.
  VirtualProtect(page, 4096, PAGE_READWRITE, &was);
  EXPECT_EQ(1, HeldHistoryWrite::Writes);
  EXPECT_EQ(0, HeldHistoryWrite::OtherTookTheFlag) << "a launch wrote the history beside the clear";
  EXPECT_EQ(0, page[0].Ref);
  // The clear must give the busy flag back when it finishes.
  EXPECT_FALSE(g_App.RunState & RS_HISTORY_BUSY) << "left taken";
  r.History = saved;
  r.MaxMemories = savedMax;
  VirtualFree(page, 0, MEM_RELEASE);
}

// ---------------------------------------------------------------------------
// Events page

HWND CurrentPage(HWND sheet) { return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0); }

// For each event list, the list's button on the Events page (1238 + list) opens the editor twice.
// The first editor is cancelled, and the second adds Chess.
TEST_F(ItemListTest, EventsPageEditsEachListAndTheSheetCancelKeepsTheEdit) {
  for (int list = 0; list < kEventLists; list++) {
    SCOPED_TRACE(list);
    std::wstring cancelText;
    WhenDialogOpens([&](HWND sheet) {
      HWND page = CurrentPage(sheet);
      // Cancel in the editor leaves the sheet's Cancel as it was.
      WhenDialogOpens([](HWND d) { ClickButton(d, IDCANCEL); });
      ClickButton(page, 1238 + list);
      wchar_t text[64] = L"";
      GetDlgItemTextW(sheet, IDCANCEL, text, 64);
      cancelText = text;
      WhenDialogOpens([](HWND d) {
        ClickButton(d, IDC_ADD);
        Choose(d, IDC_LIST_CHOOSER, 1);
        Ok(d);
      });
      ClickButton(page, 1238 + list);
      // Posted rather than sent, so the sheet's Cancel runs after this handler has returned.
      PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    g_App.Settings.PendingSave = 0;
    ShowOptionsDialog(7);
    EXPECT_EQ(L"Cancel", cancelText);
    // Cancelling the sheet does not undo the editor's OK, and a save is still pending.
    EXPECT_EQ(1, g_App.Settings.PendingSave) << "saved at exit though the sheet was cancelled";
    ExpectEntries(g_App.Store.Refs.AutoBoot[list].Entries, g_App.Store.Refs.AutoBoot[list].Count, {{1, 0, 0}});
  }
}

// ---------------------------------------------------------------------------
// Plugins page

// A program folder with Plugins\Sample.dll (the sample plug-in, which logs
// every event it gets to Plugins\Sample.dll.log).
class PluginsPageTest : public testing::Test {
 protected:
  // The whole AppState is saved and later partly restored. ProgramPath points at an exe in a
  // temporary folder whose Plugins subfolder holds a copy of the sample plug-in.
  void SetUp() override {
    saved_ = g_App;
    Plugins = Program.Path + L"\\Plugins";
    ASSERT_TRUE(CreateDirectoryW(Plugins.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(VN_SAMPLE_PLUGIN, (Plugins + L"\\Sample.dll").c_str(), FALSE));
    wcscpy(g_App.ProgramPath, (Program.Path + L"\\Vantrel.exe").c_str());
    g_App.Plugins = nullptr;
    AddPage(L"Tools");
    g_App.Store.Refs.MousePlaceMask[2] = 1;
    g_App.Store.Refs.MouseTargets[2][0] = MouseTarget{LIST_NONE, LIST_NONE};
  }
  void TearDown() override {
    // The probe list is freed and the plug-ins unloaded before the host object is deleted and the
    // saved one put back.
    FreePluginProbeList();
    UnloadAllPlugins();
    delete g_App.Plugins;
    g_App.Plugins = saved_.Plugins;
    wcscpy(g_App.ProgramPath, saved_.ProgramPath);
  }
  // Splits the log at CRLF and keeps each line that starts with "event ", without that prefix; a
  // final line with no CRLF is skipped. For example, "event 3 x\r\n" gives "3 x".
  std::vector<std::string> Events() {
    std::string bytes = ReadFileBytes(Plugins + L"\\Sample.dll.log");
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
      if (bytes.compare(start, 6, "event ") == 0) out.push_back(bytes.substr(start + 6, end - start - 6));
    return out;
  }
  // rfind(prefix, 0) == 0 is a starts-with test. The trailing space in a prefix such as "8 " keeps
  // it from also counting "80 ...".
  int EventCount(const char* prefix) {
    int n = 0;
    for (auto& e : Events()) n += e.rfind(prefix, 0) == 0;
    return n;
  }
  // 0 while no host object exists.
  int Loaded() { return g_App.Plugins ? (int)g_App.Plugins->List.size() : 0; }
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> out;
    for (int i = 0; i < g_App.Settings.PluginCount; i++) out.push_back(g_App.Settings.Plugins[i]);
    return out;
  }
  struct Seen {
    // -1 marks a value that was never read.
    int Rows = -1, Checked = -1, About = -1, Options = -1;
  };
  // Opens the sheet on the Plugins page, reads the row, sets its check box
  // and presses OK (or Cancel).
  Seen RunPage(int check, bool ok = true) {
    Seen seen;
    WhenDialogOpens([&](HWND sheet) {
      HWND page = CurrentPage(sheet);
      HWND list = GetDlgItem(page, 1257);
      seen.Rows = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
      // The state image index sits in bits 12 to 15. For list view check boxes, 2 means checked
      // and 1 means unchecked.
      seen.Checked = (int)((SendMessageW(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK) >> 12) & 0xF) == 2;
      seen.About = IsWindowEnabled(GetDlgItem(page, 1258));
      seen.Options = IsWindowEnabled(GetDlgItem(page, 1259));
      // Every run presses 1258 once, whatever the row's state.
      ClickButton(page, 1258);
      LVITEMW state = {};
      state.stateMask = LVIS_STATEIMAGEMASK;
      state.state = INDEXTOSTATEIMAGEMASK(check ? 2 : 1);
      SendMessageW(list, LVM_SETITEMSTATE, 0, (LPARAM)&state);
      // Posted so the sheet closes only after this handler has returned.
      PostMessageW(sheet, PSM_PRESSBUTTON, ok ? PSBTN_OK : PSBTN_CANCEL, 0);
    });
    ShowOptionsDialog(9);
    return seen;
  }

  SettingsEnv env_;
  TempDir Program;
  std::wstring Plugins;

 private:
  AppState saved_;
};

TEST_F(PluginsPageTest, CheckingLoadsAndUncheckingUnloadsThroughTheHost) {
  // Listed but not loaded: about works, options do not; Cancel loads nothing.
  Seen first = RunPage(1, false);
  EXPECT_EQ(1, first.Rows);
  EXPECT_EQ(0, first.Checked);
  EXPECT_EQ(1, first.About);
  EXPECT_EQ(0, first.Options);
  EXPECT_EQ(1, EventCount("8 "));
  EXPECT_EQ(0, Loaded());

  // Checked and OK: loaded as plug-in 0 and kept in the settings.
  Seen second = RunPage(1);
  // Seen reads the row before the check is set, so it is still unchecked on this run.
  EXPECT_EQ(0, second.Checked);
  ASSERT_EQ(1, Loaded());
  // The lookup ignores case, so "sample.DLL" finds the plug-in loaded as index 0.
  EXPECT_EQ(0, FindPlugin(L"sample.DLL"));
  EXPECT_EQ(std::vector<std::wstring>{L"Sample.dll"}, Names());
  // Counts the "2 0 " events so far, to show the next OK sends none more.
  int initsBefore = EventCount("2 0 ");

  // Loaded: the row is checked, options work; OK with it checked loads nothing twice.
  Seen third = RunPage(1);
  EXPECT_EQ(1, third.Checked);
  EXPECT_EQ(1, third.Options);
  EXPECT_EQ(1, Loaded());
  EXPECT_EQ(initsBefore, EventCount("2 0 ")) << "no second PE_INIT of the loaded plug-in";

  // Unchecked: unloaded, gone from the settings.
  int unloadsBefore = EventCount("3 ");
  RunPage(0);
  EXPECT_EQ(0, Loaded());
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(unloadsBefore + 1, EventCount("3 ")) << "one PE_UNLOAD: from the host, none from the page's probe";
  // Null here means the page's own probe did not keep the library in the process.
  EXPECT_EQ(nullptr, GetModuleHandleW((Plugins + L"\\Sample.dll").c_str())) << "the page let its library go";
}

TEST_F(PluginsPageTest, ALoadedPluginIsFoundWhateverTheCaseOfItsName) {
  // Loaded and stored under an upper-case name, while the file on disk is named Sample.dll.
  ASSERT_EQ(1, AddPlugin(L"SAMPLE.DLL", 1));
  ASSERT_EQ(1, AddPluginName(L"SAMPLE.DLL"));
  Seen seen = RunPage(1);
  EXPECT_EQ(1, seen.Checked);
  EXPECT_EQ(1, seen.Options);
  EXPECT_EQ(1, Loaded());
  // A checked OK keeps the one name, whatever the case of the file.
  RunPage(1);
  EXPECT_EQ(std::vector<std::wstring>{L"SAMPLE.DLL"}, Names());
  // Unchecking unloads it and drops the name as stored.
  RunPage(0);
  EXPECT_EQ(0, Loaded());
  EXPECT_TRUE(Names().empty());
}

// Unchecked while a launch thread is inside the plug-in's PE_ITEMEXECUTE
// past the unload's wait: the user is told, and the plug-in stays loaded,
// checked and in the settings; it never hears PE_UNLOAD during that call.
DWORD WINAPI RunningClock(void) {
  // Every reading of the host's tick count advances by 1000 (1000, 2000, ...), so a timeout
  // measured with it runs out after a few readings without real time passing.
  static DWORD clock;
  return clock += 1000;
}

TEST_F(PluginsPageTest, UncheckingAPluginAtWorkTellsTheUserAndKeepsIt) {
  RunPage(1);
  ASSERT_EQ(1, Loaded());
  // Named events the sample plug-in uses: inside is signalled once it is in the call, and release
  // lets the call return.
  HANDLE inside = CreateEventW(nullptr, TRUE, FALSE, L"VnSampleInsideExecute");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"VnSampleReleaseExecute");
  wchar_t file[] = L"Sample.dll";
  ButtonInfo item = {};
  item.File = file;
  // Runs the plug-in call on its own thread, which stays there until release is set.
  std::thread launch([&] { PluginItemEvent(&item, 7 /* PE_ITEMEXECUTE */, 0x10001, 0); });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(inside, 5000));
  // Static because the message box seam is given a lambda without captures.
  static std::vector<std::pair<int, std::wstring>> boxes;
  boxes.clear();
  DialogSeams savedDialogs = g_DialogSeams;
  g_DialogSeams.MessageBoxFn = [](HWND, int id, const wchar_t* text, const wchar_t*, UINT) {
    boxes.push_back({id, text});
    return IDOK;
  };
  auto savedClock = g_PluginHostSeams.GetTickCount;
  g_PluginHostSeams.GetTickCount = RunningClock;
  // Unchecking while the call is still running; the host's clock is swapped only for this run.
  RunPage(0);
  g_PluginHostSeams.GetTickCount = savedClock;
  g_DialogSeams = savedDialogs;
  // Only now may the held call return, and the thread is joined before the checks.
  SetEvent(release);
  launch.join();
  CloseHandle(inside);
  CloseHandle(release);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(IDS_PLUGIN_BUSY, boxes[0].first);
  EXPECT_NE(std::wstring::npos, boxes[0].second.find(L"Sample.dll")) << "names the plug-in";
  EXPECT_EQ(1, Loaded());
  EXPECT_EQ(std::vector<std::wstring>{L"Sample.dll"}, Names());
  EXPECT_EQ(0, EventCount("3 "));
  // A later run finds the plug-in still loaded and shows its row checked.
  EXPECT_EQ(1, RunPage(1).Checked) << "shown as loaded again";
}

// ---------------------------------------------------------------------------
// Direct mouse launch

TEST(EdgeRows, PairEachPlaceEnteringAndLeaving) {
  // Rows alternate between the two halves of the slots: row 2k maps to slot k and row 2k+1 to slot
  // k + 8. For example, row 1 gives slot 8 and row 6 gives slot 3.
  const int slots[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
  for (int row = 0; row < 16; row++) EXPECT_EQ(slots[row], EdgeSlotOfRow(row)) << row;
}

// State image 2 checks the row and 1 clears it.
void SetRowCheck(HWND list, int row, bool checked) {
  LVITEMW state = {};
  state.stateMask = LVIS_STATEIMAGEMASK;
  state.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  SendMessageW(list, LVM_SETITEMSTATE, row, (LPARAM)&state);
}
bool RowChecked(HWND list, int row) {
  return ((SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) >> 12) & 0xF) == 2;
}

// Button A (page 0, index 1) gets its gestures; Chess (page 1, index 0)
// holds some already.
TEST_F(ItemListTest, DirectMouseLaunchAssignsEdgesAndCirclesToTheButton) {
  References& r = g_App.Store.Refs;
  // A is insertion index 1 of Tools and Chess is index 0 of Games.
  const UINT a = (UINT)MakeItemRef(0, 1), chess = (UINT)MakeItemRef(1, 0);
  memset(r.EdgeAssignment, 0, sizeof r.EdgeAssignment);
  r.EdgeAssignment[8] = chess;        // row 1: Top Left, leaving
  r.EdgeAssignment[3] = a;            // row 6: Bottom Right, entering
  r.EdgeAssignment[4] = 0xFFFF0000u;  // row 8: shows the launcher
  r.Circle[0] = CircleGestureSettings{1, 7, 500, 5, 1, 0};  // Chess, left untouched
  r.Circle[1] = CircleGestureSettings{1, 7, 500, 5, 1, 0};  // Chess, unchecked below
  // Wheel (category 3, trigger 75) at "Anywhere" is A's already.
  r.MousePlaceMask[75] = 1;
  r.MouseTargets[75][0] = MouseTarget{0, 1};
  // Rows start as they were shown, before anything is changed. Row0 defaults to true, so its check
  // has to read false.
  struct Seen {
    bool Row1 = false, Row6 = false, Row8 = false, Row0 = true;
    std::wstring Row1Name, Clockwise, Counter;
    bool CounterEnabled = false;
    int Pictures = 0;
    bool PicturesInOrder = true;
  } seen;
  WhenDialogOpens([&](HWND d) {
    HWND list = GetDlgItem(d, 1146);
    // Each row shows the picture of its own edge.
    HIMAGELIST images = (HIMAGELIST)SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0);
    seen.Pictures = images ? ImageList_GetImageCount(images) : 0;
    for (int row = 0; row < 16; row++) {
      LVITEMW pic = {};
      pic.mask = LVIF_IMAGE;
      pic.iItem = row;
      SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&pic);
      // Each row must use the image whose index equals the row.
      if (pic.iImage != row) seen.PicturesInOrder = false;
    }
    seen.Row0 = RowChecked(list, 0);
    seen.Row1 = RowChecked(list, 1);
    seen.Row6 = RowChecked(list, 6);
    seen.Row8 = RowChecked(list, 8);
    wchar_t text[256] = L"";
    LVITEMW item = {};
    item.iSubItem = 1;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, 1, (LPARAM)&item);
    seen.Row1Name = text;
    GetDlgItemTextW(d, 1168, text, 256);
    seen.Clockwise = text;
    // Selecting rows changes no check box and no assignment.
    LVITEMW select = {};
    select.stateMask = select.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 2, (LPARAM)&select);
    SetRowCheck(list, 0, true);   // Top Left entering: A
    SetRowCheck(list, 1, false);  // Chess's leaving edge: removed
    SetRowCheck(list, 6, true);   // already A's: no change
    // Unchecks the counterclockwise circle, which empties its text and disables its field.
    SendDlgItemMessageW(d, 1167, BM_CLICK, 0, 0);  // counterclockwise: off
    GetDlgItemTextW(d, 1169, text, 256);
    seen.Counter = text;
    seen.CounterEnabled = IsWindowEnabled(GetDlgItem(d, 1169)) != 0;
    Ok(d);
  });
  ASSERT_EQ(1, OpenMouseLaunch(nullptr, 0, 1));
  EXPECT_EQ(16, seen.Pictures);
  EXPECT_TRUE(seen.PicturesInOrder);
  EXPECT_FALSE(seen.Row0);
  EXPECT_TRUE(seen.Row1);
  EXPECT_TRUE(seen.Row6);
  EXPECT_TRUE(seen.Row8);
  EXPECT_EQ(L"Chess - Games", seen.Row1Name);
  EXPECT_EQ(L"Chess - Games", seen.Clockwise);
  EXPECT_EQ(L"", seen.Counter);
  EXPECT_FALSE(seen.CounterEnabled);
  EXPECT_EQ(a, r.EdgeAssignment[0]);
  // Unchecking row 1 removes Chess's leaving edge, even though the dialog was opened for A.
  EXPECT_EQ(0u, r.EdgeAssignment[8]);
  EXPECT_EQ(a, r.EdgeAssignment[3]);
  // An assignment that does not name a button survives OK unchanged.
  EXPECT_EQ(0xFFFF0000u, r.EdgeAssignment[4]);
  for (int slot : {1, 2, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}) EXPECT_EQ(0u, r.EdgeAssignment[slot]) << slot;
  // Circle[0] still names Chess, since only the counterclockwise circle was touched.
  EXPECT_EQ(1, r.Circle[0].Enable);
  EXPECT_EQ(1, r.Circle[0].Page);
  EXPECT_EQ(0, r.Circle[0].Button);
  EXPECT_EQ(0, r.Circle[1].Enable);
  EXPECT_EQ(LIST_NONE, r.Circle[1].Page);
  // The hidden wheel tree is read too: A keeps its wheel click.
  EXPECT_EQ(1u, r.MousePlaceMask[75]);
  EXPECT_EQ(0, r.MouseTargets[75][0].List);
  EXPECT_EQ(1, r.MouseTargets[75][0].Index);
}

// Clicking 1166 assigns the clockwise circle to B, the button the dialog was opened for. The text
// shows "B - Tools" in both runs, but only OK stores that and the row 15 edge, which is slot 15.
// Cancel leaves the circle off and slot 15 empty.
TEST_F(ItemListTest, DirectMouseLaunchCancelAndACircleCheckedForTheButton) {
  References& r = g_App.Store.Refs;
  memset(r.EdgeAssignment, 0, sizeof r.EdgeAssignment);
  r.Circle[0] = CircleGestureSettings{0, 7, 500, 5, LIST_NONE, 0};
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    std::wstring shown;
    WhenDialogOpens([&](HWND d) {
      SendDlgItemMessageW(d, 1166, BM_CLICK, 0, 0);
      wchar_t text[256] = L"";
      GetDlgItemTextW(d, 1168, text, 256);
      shown = text;
      SetRowCheck(GetDlgItem(d, 1146), 15, true);
      if (ok) Ok(d);
      else ClickButton(d, IDCANCEL);
    });
    EXPECT_EQ(ok ? 1 : 0, OpenMouseLaunch(nullptr, 0, 2));
    EXPECT_EQ(L"B - Tools", shown);
    EXPECT_EQ(ok ? 1 : 0, r.Circle[0].Enable);
    EXPECT_EQ(ok ? 0 : LIST_NONE, r.Circle[0].Page);
    EXPECT_EQ(ok ? (UINT)MakeItemRef(0, 2) : 0u, r.EdgeAssignment[15]);
  }
}

}  // namespace
