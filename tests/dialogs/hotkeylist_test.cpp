/*
 * Checks the dialog that lists every assigned hot key: its list-view rows and columns, the menu
 * command that opens it, how submenu items are named, and the copy button that puts the rows on
 * the clipboard as tab-separated lines. The fixture adds the pages Tools and Games with one named
 * item each and a hot key for each item, so every test starts from two rows. Clipboard writes go
 * through g_DialogSeams, which one test swaps to see what happens when the clipboard refuses the
 * data.
 */
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "core/menucmd.h"
#include "core/winhelpers.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/hotkeylist.h"
#include "dialogs/triggertree.h"
#include "state.h"
#include "store/hotkeys.h"
#include "store/lists.h"
#include "store/outlets.h"
#include "support/dialog_driver.h"
#include "support/settings_env.h"

namespace {

// Both positions get the same column and row. When AddButton fails, the duplicated name is freed
// here because no button took it.
ButtonInfo* AddNamed(int list, const wchar_t* name, int column, int row, UINT type = 1) {
  NewButtonTemplate t{};
  t.Button.Type = type;
  t.Button.Name = StoreDupString(name);
  t.Button.Position[0] = t.Button.Position[1] = ItemPos{column, row};
  t.Control = NBT_KEEP_FIELDS;
  ButtonInfo* b = AddButton(&t, list);
  if (!b) StoreFree(t.Button.Name);
  return b;
}

std::wstring KeyName(int code) {
  wchar_t text[256];
  FormatHotKeyName(code, text, 256, 0);
  return text;
}

// The buffer starts empty, so a failed LVM_GETITEMTEXTW gives an empty string.
std::wstring Cell(HWND list, int row, int column) {
  wchar_t text[256] = L"";
  LVITEMW it = {};
  it.iSubItem = column;
  it.pszText = text;
  it.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&it);
  return text;
}

std::wstring ClipboardText() {
  std::wstring text;
  // Returns empty when the clipboard cannot be opened or holds no Unicode text.
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* p = (const wchar_t*)GlobalLock(h)) {
      text = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return text;
}

class HotKeyListTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_StoreOutlets._VnSetDllData;
    g_StoreOutlets._VnSetDllData = [](int, void*, void*) {};
    AddPage(L"Tools");
    AddPage(L"Games");
    ASSERT_TRUE(AddNamed(0, L"Notes", 1, 2));
    ASSERT_TRUE(AddNamed(1, L"Chess", 4, 0));
    // Binds 0x241 to Notes and 0x642 to Chess, giving the two base rows; SetHotKey returns 1 on
    // success.
    ASSERT_EQ(1, SetHotKey(0x241, 0, 0, 1));
    ASSERT_EQ(1, SetHotKey(0x642, 1, 0, 1));
  }
  void TearDown() override { g_StoreOutlets._VnSetDllData = saved_; }
  SettingsEnv env_;
  void (*saved_)(int, void*, void*) = nullptr;
};

TEST_F(HotKeyListTest, ListsEveryHotKeyAndCopiesThemAsTabSeparatedLines) {
  struct Case {
    int ShowCode;
    int Rows;
  } cases[] = {{0, 2}, {0x253, 3}};
  for (const Case& c : cases) {
    g_App.Store.Refs.HotKeys.Rows[0].Code = c.ShowCode;
    g_App.Store.Refs.HotKeys.Rows[0].List = 1;
    int rows = -1;
    std::wstring first, notes[4], clip;
    WhenDialogOpens([&](HWND dialog) {
      HWND list = GetDlgItem(dialog, 1398);
      rows = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
      first = Cell(list, 0, 0);
      // Notes is row 0, or row 1 when the extra row leads.
      for (int k = 0; k < 4; k++) notes[k] = Cell(list, c.ShowCode ? 1 : 0, k);
      ClickButton(dialog, 1399);
      clip = ClipboardText();
      ClickButton(dialog, IDOK);
    });
    // The menu command's entry as start-up binds it.
    BindDialogEntries();
    ASSERT_TRUE(g_MenuEntries.HotkeyListDialog);
    g_MenuEntries.HotkeyListDialog();
    EXPECT_EQ(c.Rows, rows);
    EXPECT_EQ(c.ShowCode != 0, first == L"000-000.000") << first;
    // Page 0, row 3, column 2.
    EXPECT_EQ(L"000-003.002", notes[0]);
    EXPECT_EQ(L"Tools", notes[1]);
    EXPECT_EQ(L"Notes", notes[2]);
    EXPECT_EQ(KeyName(0x241), notes[3]);
    // The copy starts with a header line and ends every line with CRLF; the extra row has an empty
    // page column and the name FormatActionName gives for LIST_NONE.
    std::wstring want = L"Page\tItem\tHotkey\r\n";
    if (c.ShowCode) {
      wchar_t show[kActionNameChars];
      FormatActionName(LIST_NONE, 1, show, 0);
      want += std::wstring(L"\t") + show + L"\t" + KeyName(0x253) + L"\r\n";
    }
    want += L"Tools\tNotes\t" + KeyName(0x241) + L"\r\n";
    want += L"Games\tChess\t" + KeyName(0x642) + L"\r\n";
    EXPECT_EQ(want, clip);
    // Leaving through OK closes the dialog completely.
    EXPECT_EQ(nullptr, GetTopOpenDialog());
  }
}

TEST_F(HotKeyListTest, ASubMenuItemNamesItsParentButton) {
  ButtonInfo* parent = AddNamed(1, L"Games Menu", 0, 1, IT_CHILDMENU);
  ASSERT_TRUE(parent);
  // A submenu list is LIST_SUBMENU combined with the parent's SubMenuIdx.
  int menu = LIST_SUBMENU | parent->SubMenuIdx;
  ASSERT_TRUE(AddNamed(menu, L"Solitaire", 0, 3));
  ASSERT_EQ(1, SetHotKey(0x353, menu, 0, 1));
  std::wstring cells[4], clip;
  bool owned = false;
  WhenDialogOpens([&](HWND dialog) {
    HWND list = GetDlgItem(dialog, 1398);
    // The Solitaire row is the third, after the two fixture rows.
    for (int k = 0; k < 4; k++) cells[k] = Cell(list, 2, k);
    ClickButton(dialog, 1399);
    clip = ClipboardText();
    // Windows takes the data only from a clipboard opened by a window.
    owned = GetClipboardOwner() == dialog;
    ClickButton(dialog, IDOK);
  });
  BindDialogEntries();
  g_MenuEntries.HotkeyListDialog();
  EXPECT_TRUE(owned);
  // Column 0 and row 3 show as 001 and 004, both plus one.
  EXPECT_EQ(L"000-004.001", cells[0]);
  EXPECT_EQ(L"Games Menu (Submenu)", cells[1]);
  EXPECT_EQ(L"Solitaire", cells[2]);
  EXPECT_EQ(KeyName(0x353), cells[3]);
  EXPECT_NE(std::wstring::npos, clip.find(L"\r\nGames Menu (Submenu)\tSolitaire\t" + KeyName(0x353) + L"\r\n")) << clip;
}

HANDLE s_offered;

TEST_F(HotKeyListTest, ABlockTheClipboardRefusesIsFreed) {
  auto saved = g_DialogSeams.SetClipboardDataFn;
  // Stores the offered handle and returns null, as a refused SetClipboardData does.
  g_DialogSeams.SetClipboardDataFn = [](UINT, HANDLE data) -> HANDLE {
    s_offered = data;
    return nullptr;
  };
  s_offered = nullptr;
  int copied = -1;
  WhenDialogOpens([&](HWND dialog) {
    copied = CopyHotKeyList(GetDlgItem(dialog, 1398));
    ClickButton(dialog, IDOK);
  });
  ShowHotKeyListDialog();
  g_DialogSeams.SetClipboardDataFn = saved;
  EXPECT_EQ(0, copied);
  ASSERT_TRUE(s_offered);
  // The copy reports 0, and the refused block is freed: GlobalFlags answers GMEM_INVALID_HANDLE.
  EXPECT_EQ((UINT)GMEM_INVALID_HANDLE, GlobalFlags(s_offered));
}

TEST(HotKeyListCopy, NothingForNoWindowOrAnEmptyList) {
  // A null window copies nothing and builds no text.
  EXPECT_EQ(0, CopyHotKeyList(nullptr));
  EXPECT_EQ(nullptr, BuildHotKeyListText(nullptr));
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", LVS_REPORT, 0, 0, 100, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(list);
  // A list view with no rows also copies nothing.
  EXPECT_EQ(0, CopyHotKeyList(list));
  DestroyWindow(list);
}

}  // namespace
