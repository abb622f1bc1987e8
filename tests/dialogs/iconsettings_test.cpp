/*
 * Runs the icon settings dialog with a ButtonInfo as its init parameter and checks what it writes
 * back into that ButtonInfo. Each fixture test queues a callback with WhenDialogOpens that reads
 * and edits controls by id and then presses OK or Cancel. Run returns the dialog result, and the
 * test then inspects b_. SetUp allocates File, and TearDown frees File, IconFile and OverlayIcon,
 * so a test that expects the dialog to replace one of them keeps and frees the old pointer itself.
 * One test checks the clamping and default helpers without opening the dialog.
 */
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "dialogs/dialogboxes.h"
#include "dialogs/iconsettings.h"
#include "state.h"
#include "store/items.h"
#include "support/dialog_driver.h"
#include "support/settings_env.h"

namespace {

// GetDlgItemTextW cuts longer text to fit the 1024-character buffer and ends it with a null.
std::wstring Text(HWND dialog, int id) {
  wchar_t text[1024];
  GetDlgItemTextW(dialog, id, text, 1024);
  return text;
}

// The stateMask limits the change to the selected and focused bits, so other row state is kept, as
// with a user click on that row.
void SelectRow(HWND dialog, int list, int row) {
  LVITEMW it = {};
  it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  it.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendDlgItemMessageW(dialog, list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&it);
}

int Rows(HWND dialog, int list) { return (int)SendDlgItemMessageW(dialog, list, LVM_GETITEMCOUNT, 0, 0); }

// For example, "notepad.exe" gives the system directory, a backslash, then notepad.exe.
std::wstring SystemFile(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetSystemDirectoryW(dir, MAX_PATH);
  return std::wstring(dir) + L"\\" + name;
}

// A typed size below 0 is stored as 0, and a size above 128 is stored as 128; -5 gives 0 and 200
// gives 128. A default only fills zero inputs: target 0 gets size 16 and position 4, and target 1
// gets size 10 and position 4. Nonzero size and position pass through unchanged.
TEST(IconSettings, OverlaySizeAndDefaults) {
  struct Case {
    int Typed, Stored;
  } sizes[] = {{-5, 0}, {0, 0}, {64, 64}, {128, 128}, {129, 128}, {200, 128}};
  for (const Case& c : sizes) EXPECT_EQ(c.Stored, ClampOverlaySize(c.Typed)) << c.Typed;
  struct Default {
    int Target, Size, Pos, WantSize, WantPos;
  } defaults[] = {{0, 0, 0, 16, 4}, {1, 0, 0, 10, 4}, {0, 24, 2, 24, 2}, {1, 8, 1, 8, 1}};
  for (const Default& d : defaults) {
    int size = d.Size, pos = d.Pos;
    DefaultOverlaySetting(d.Target, &size, &pos);
    EXPECT_EQ(d.WantSize, size) << d.Target;
    EXPECT_EQ(d.WantPos, pos) << d.Target;
  }
}

class IconSettingsTest : public testing::Test {
 protected:
  // Type 1 with notepad.exe gives the dialog a target with its own icon. shell32.dll is used as
  // the icon file, and later checks expect more than ten rows from it.
  void SetUp() override {
    b_.Type = 1;
    b_.File = StoreDupString(SystemFile(L"notepad.exe").c_str());
    shell32_ = SystemFile(L"shell32.dll");
  }
  // The dialog's OK can set IconFile and OverlayIcon, so the fixture frees whatever pointers the
  // test ends with.
  void TearDown() override {
    StoreFree(b_.File);
    StoreFree(b_.IconFile);
    StoreFree(b_.OverlayIcon);
  }
  // The ButtonInfo address is the init LPARAM. The tests expect 1 back for OK and 0 for Cancel.
  INT_PTR Run() { return RunDialog(IDD_ICON_SETTINGS, nullptr, IconSettingsDlgProc, (LPARAM)&b_); }

  SettingsEnv env_;
  ButtonInfo b_{};
  std::wstring shell32_;
};

// Worked trace: typing 200 reads back as 128 at once. Two presses of 1109 and one of 1115 leave
// overlay 0 at OffsetY -2 and OffsetX 1. For overlay 1, 1112 steps down, then choosing row 0 of
// 1108 gives BasePos 1 and drops that step. The later 1114 alone leaves OffsetX -1 and OffsetY 0.
TEST_F(IconSettingsTest, ChosenMainIconAndOverlayAreStored) {
  std::wstring shownMain, clamped;
  int mainRows = 0, overlayRows = 0;
  bool overlayOffAtStart = false;
  WhenDialogOpens([&](HWND d) {
    shownMain = Text(d, 1101);
    // With no overlay icon given, the overlay file field starts disabled and is enabled only
    // through the 1100 box.
    overlayOffAtStart = !IsWindowEnabled(GetDlgItem(d, 1102));
    SetDlgItemTextW(d, 1101, shell32_.c_str());
    mainRows = Rows(d, 1094);
    SelectRow(d, 1094, 5);
    CheckDlgButton(d, 1100, BST_CHECKED);
    ClickButton(d, 1100);
    SetDlgItemTextW(d, 1102, shell32_.c_str());
    overlayRows = Rows(d, 1095);
    SelectRow(d, 1095, 2);
    SetDlgItemTextW(d, 1105, L"200");
    clamped = Text(d, 1105);
    ClickButton(d, 1109);  // buttons: up, up, right
    ClickButton(d, 1109);
    ClickButton(d, 1115);
    ClickButton(d, 1112);  // menus: down, then a new corner resets it
    SendDlgItemMessageW(d, 1108, CB_SETCURSEL, 0, 0);
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(1108, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, 1108));
    ClickButton(d, 1114);  // menus: left
    ClickButton(d, IDOK);
  });
  ASSERT_EQ(1, Run());
  EXPECT_EQ(SystemFile(L"notepad.exe"), shownMain);
  EXPECT_TRUE(overlayOffAtStart);
  EXPECT_GT(mainRows, 5);
  EXPECT_EQ(mainRows, overlayRows);
  EXPECT_EQ(L"128", clamped);
  ASSERT_TRUE(b_.IconFile);
  EXPECT_EQ(shell32_, b_.IconFile);
  EXPECT_EQ(5, b_.IconIndex);
  ASSERT_TRUE(b_.OverlayIcon);
  EXPECT_EQ(shell32_, b_.OverlayIcon);
  EXPECT_EQ(2, b_.OverlayIdx);
  const OverlaySetting& o = b_.Overlay[0];
  EXPECT_EQ(128, o.Size);
  EXPECT_EQ(4, o.BasePos);
  EXPECT_EQ(1, o.OffsetX);
  EXPECT_EQ(-2, o.OffsetY);
  const OverlaySetting& m = b_.Overlay[1];
  EXPECT_EQ(10, m.Size);
  EXPECT_EQ(1, m.BasePos);
  EXPECT_EQ(-1, m.OffsetX);
  EXPECT_EQ(0, m.OffsetY);
}

// A given IconFile and index make the dialog show that file and preselect row 7. Pressing 1117
// goes back to the target's own icon, so OK stores a null IconFile and index 0.
TEST_F(IconSettingsTest, DefaultIconOfTheTargetStoresNoIconFile) {
  b_.IconFile = StoreDupString(shell32_.c_str());
  b_.IconIndex = 7;
  // Kept aside because OK sets b_.IconFile to null, which leaves this text out of TearDown's
  // reach.
  wchar_t* given = b_.IconFile;
  std::wstring shown;
  int selected = -1;
  WhenDialogOpens([&](HWND d) {
    shown = Text(d, 1101);
    selected = (int)SendDlgItemMessageW(d, 1094, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    ClickButton(d, 1117);  // the target's own icon again
    ClickButton(d, IDOK);
  });
  ASSERT_EQ(1, Run());
  EXPECT_EQ(shell32_, shown);
  EXPECT_EQ(7, selected);
  EXPECT_EQ(nullptr, b_.IconFile);
  EXPECT_EQ(0, b_.IconIndex);
  StoreFree(given);  // the copy's text stays the caller's to free
}

TEST_F(IconSettingsTest, OverlayOffRemovesItAndCancelChangesNothing) {
  b_.OverlayIcon = StoreDupString(shell32_.c_str());
  b_.OverlayIdx = 3;
  b_.Overlay[0] = OverlaySetting{20, 2, 5, 6, nullptr};
  wchar_t* given = b_.OverlayIcon;
  // A bytewise copy, pointers included, so after Cancel the memcmp shows that no field and no
  // pointer changed.
  ButtonInfo before = b_;
  bool checked = false;
  WhenDialogOpens([&](HWND d) {
    checked = IsDlgButtonChecked(d, 1100) == BST_CHECKED;
    SetDlgItemTextW(d, 1101, shell32_.c_str());
    SelectRow(d, 1094, 4);
    ClickButton(d, IDCANCEL);
  });
  EXPECT_EQ(0, Run());
  EXPECT_TRUE(checked);
  EXPECT_EQ(0, memcmp(&before, &b_, sizeof b_));

  // Unchecking the overlay box and pressing OK sets OverlayIcon to null but keeps setting 0's
  // stored size and offsets.
  WhenDialogOpens([&](HWND d) {
    CheckDlgButton(d, 1100, BST_UNCHECKED);
    ClickButton(d, 1100);
    ClickButton(d, IDOK);
  });
  ASSERT_EQ(1, Run());
  EXPECT_EQ(nullptr, b_.OverlayIcon);
  EXPECT_EQ(20, b_.Overlay[0].Size);
  EXPECT_EQ(5, b_.Overlay[0].OffsetX);
  StoreFree(given);
}

// The recorder answers the file dialog with TRUE and shell32.dll and records each call. The dialog
// must ask once, as an open dialog with the icon filter first and the current target as the
// initial file, and must then list the chosen file's icons.
TEST_F(IconSettingsTest, BrowseOffersIconFilesAndFollowsShortcuts) {
  FileDialogRecorder files;
  files.Result = TRUE;
  files.Chosen = shell32_;
  std::wstring field;
  int rows = 0;
  WhenDialogOpens([&](HWND d) {
    ClickButton(d, 1103);
    field = Text(d, 1101);
    rows = Rows(d, 1094);
    ClickButton(d, IDCANCEL);
  });
  EXPECT_EQ(0, Run());
  ASSERT_EQ(1u, files.Calls.size());
  const RecordedFileDialog& c = files.Calls[0];
  EXPECT_TRUE(c.Open);
  EXPECT_EQ(1u, c.FilterIndex);
  EXPECT_EQ(0u, c.Filter.rfind(L"Icon Files", 0));
  // With OFN_NODEREFERENCELINKS clear, choosing a shortcut returns the file it points to.
  EXPECT_EQ(0u, c.Flags & OFN_NODEREFERENCELINKS);
  EXPECT_EQ(SystemFile(L"notepad.exe"), c.File);
  EXPECT_EQ(shell32_, field);
  EXPECT_GT(rows, 10);
}

}  // namespace
