/*
 * Drives the options sheet's display page through real dialog messages and checks what reaches
 * g_App.Settings and the settings file. Each fixture test starts from a file written in SetUp. Run
 * opens the sheet on the display page, hands the current page to a drive callback that reads and
 * changes controls, and then presses OK or Cancel. The test then checks the settings, often after
 * ReadSettings, to show the values came back from the file. A standalone test covers the helpers
 * that pack one position row per way into a single word.
 */
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <prsht.h>

#include <functional>
#include <string>

#include "core/tray.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/displaypage.h"
#include "dialogs/options.h"
#include "resources/resource.h"
#include "state.h"
#include "store/paths.h"
#include "store/settings.h"
#include "support/dialog_driver.h"
#include "support/message_recorder.h"
#include "support/settings_env.h"
#include "support/test_support.h"

namespace {

// Used right after opening, this returns the page passed to ShowOptionsDialog.
HWND CurrentPage(HWND sheet) { return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0); }

// Reads at most 1023 characters plus the terminator; longer text would be cut.
std::wstring Text(HWND dialog, int id) {
  wchar_t text[1024];
  GetDlgItemTextW(dialog, id, text, 1024);
  return text;
}

void Click(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }
// CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a user
// pick would produce is sent to the page by hand; without it the page would not react to the new
// row.
void Pick(HWND page, int id, int row) {
  SendDlgItemMessageW(page, id, CB_SETCURSEL, (WPARAM)row, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)GetDlgItem(page, id));
}
int Row(HWND page, int id) { return (int)SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0); }
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
// Sends the notification the page gets when focus leaves the edit, so code that checks or clamps
// on leaving runs without moving the real focus.
void LeaveEdit(HWND page, int id) {
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), (LPARAM)GetDlgItem(page, id));
}
// Turns a null setting string into an empty one so cleared text can be compared.
const wchar_t* Or(const wchar_t* s) { return s ? s : L""; }

TEST(DisplayPositions, EachWayKeepsItsOwnFourBits) {
  struct Case {
    UINT Before;
    int Way, Row;
    UINT After;
  } cases[] = {
      {0, 0, 1, 0x1},        {0, 1, 4, 0x80},        {0x80, 0, 3, 0x84},    {0x84, 1, 0, 0x4},
      {0xFFFF, 3, 2, 0x2FFF}, {0x1234, 2, 0, 0x1034}, {0, 3, 4, 0x8000},     {0x8, 0, 5, 0x0},
      {0x8, 4, 1, 0x8},       {0x8, -1, 1, 0x8},
  };
  // Traced from the table: row r from 1 to 4 sets bit r-1 of the four bits at 4*way, so way 1 row
  // 4 gives 0x8 << 4 = 0x80. Row 0 or row 5 clears those bits (0x8, way 0, row 5 gives 0). Other
  // ways keep theirs (0xFFFF, way 3, row 2 gives 0x2FFF). A way outside 0..3 returns the word
  // unchanged.
  for (const Case& c : cases)
    EXPECT_EQ(c.After, SetDisplayPosition(c.Before, c.Way, c.Row)) << std::hex << c.Before << " " << c.Way << " " << c.Row;
  struct Read {
    UINT Word;
    int Way, Row;
  } reads[] = {{0, 0, 0}, {0x1, 0, 1}, {0x80, 1, 4}, {0x80, 0, 0}, {0x2000, 3, 2}, {0x6, 0, 2}, {0x1, 4, 0}};
  // Reading goes the other way: the lowest set bit of the way's four bits names the row, so 0x6
  // for way 0 reads row 2; empty bits or a way outside range read row 0.
  for (const Read& r : reads) EXPECT_EQ(r.Row, DisplayPositionRow(r.Word, r.Way)) << std::hex << r.Word << " " << r.Way;
}

class DisplayPageTest : public ::testing::Test {
 protected:
  // Known start: way 0 at row 2 (0x2), shown X 100 and Y -20, standby off, tray icon on with no
  // icon file.
  void SetUp() override {
    SettingsState& st = g_App.Settings;
    st.DispPosition = 0x2;  // clicks: previous position
    st.ShowPosX = 100;
    st.ShowPosY = -20;
    st.StandbyPosition = 0;
    st.StandbyPosX = st.StandbyPosY = 0;
    st.DispOption = 0x10 | DISP_TRAY_ICON;
    st.TipsDelay = 500;
    st.TipsWidth = 0;
    ReplaceSettingText(&st.TrayIconFile, nullptr);
    // A file of this version: read back as it is, without upgrade steps.
    st.Version = GetModuleVersion(nullptr);
    // A fatal failure here skips the test body, so no test runs without its written file.
    ASSERT_TRUE(WriteSettings(nullptr, 0));
  }

  // drive is captured by reference, so the open callback has to run while Run is still executing;
  // the tests expect a positive result after OK and zero or less after Cancel.
  int Run(std::function<void(HWND page)> drive, bool ok = true) {
    WhenDialogOpens([&](HWND sheet) {
      HWND page = CurrentPage(sheet);
      drive(page);
      PropSheet_PressButton(sheet, ok ? PSBTN_OK : PSBTN_CANCEL);
    });
    return ShowOptionsDialog(OPT_PAGE_DISPLAY);
  }

  SettingsEnv env_;
};

// Traced from 0x2: way 0 opens at row 2 with the coordinate edits disabled. Way 1 shows row 0
// because its bits are empty, and picking row 4 there sets 0x80 and enables both edits. Back on
// way 0 the page still shows row 2, so the stored word is 0x82. On leaving the edit, -10001 is
// clamped to -10000; standby X 20000 is stored as 10000.
TEST_F(DisplayPageTest, WaysPositionsCoordinatesAndStandbyAreStoredAndReadBack) {
  SettingsState& st = g_App.Settings;
  int shownRow = -1, edgesRow = -1, clicksRowAgain = -1;
  bool coordsAtStart = true, coordsSpecified = false, standbyComboAtStart = true, standbyCoords = false,
       pinnedAtStart = true, pinnedAfter = false;
  std::wstring shownY, clampedX;
  EXPECT_GT(Run([&](HWND page) {
    shownRow = Row(page, 1261);
    coordsAtStart = Enabled(page, 1264);
    shownY = Text(page, 1265);
    standbyComboAtStart = Enabled(page, 1270);
    pinnedAtStart = Enabled(page, 1267);
    Pick(page, 1204, 1);  // Edges
    edgesRow = Row(page, 1261);
    Pick(page, 1261, 4);  // Specified Coordinates
    coordsSpecified = Enabled(page, 1264) && Enabled(page, 1265);
    Pick(page, 1204, 0);
    clicksRowAgain = Row(page, 1261);
    SetDlgItemTextW(page, 1264, L"-10001");
    LeaveEdit(page, 1264);
    clampedX = Text(page, 1264);
    SetDlgItemTextW(page, 1265, L"-10000");
    Click(page, 1268);
    Pick(page, 1270, 4);
    standbyCoords = Enabled(page, 1273) && Enabled(page, 1274);
    SetDlgItemTextW(page, 1273, L"20000");
    SetDlgItemTextW(page, 1274, L"-7");
    // 1267 starts disabled and is enabled only after 1266 is clicked, as pinnedAtStart and
    // pinnedAfter check.
    Click(page, 1266);
    pinnedAfter = Enabled(page, 1267);
    Click(page, 1267);
  }), 0);
  EXPECT_EQ(2, shownRow);
  EXPECT_FALSE(coordsAtStart);
  EXPECT_EQ(L"-20", shownY);
  EXPECT_FALSE(standbyComboAtStart);
  EXPECT_FALSE(pinnedAtStart);
  EXPECT_EQ(0, edgesRow);
  EXPECT_TRUE(coordsSpecified);
  EXPECT_EQ(2, clicksRowAgain);
  EXPECT_EQ(L"-10000", clampedX);
  EXPECT_TRUE(standbyCoords);
  EXPECT_TRUE(pinnedAfter);
  // Edges got bit 7; clicks kept bit 1; X and Y are shared by all ways.
  EXPECT_EQ(0x82u, st.DispPosition);
  EXPECT_EQ(-10000, st.ShowPosX);
  EXPECT_EQ(-10000, st.ShowPosY);
  // Standby row 4 is stored as 5, and 5 is shown again as row 4 below, so the stored value is the
  // row plus one and 0 means standby off.
  EXPECT_EQ(5u, st.StandbyPosition);
  EXPECT_EQ(10000, st.StandbyPosX);
  EXPECT_EQ(-7, st.StandbyPosY);
  EXPECT_EQ(0x801u, st.DispOption & 0x801u);

  // Poisons the fields so the checks after ReadSettings can pass only on values read from the file
  // written on OK.
  st.DispPosition = 0;
  st.ShowPosX = st.StandbyPosition = 0;
  ASSERT_EQ(1, ReadSettings());
  EXPECT_EQ(0x82u, st.DispPosition);
  EXPECT_EQ(-10000, st.ShowPosX);
  EXPECT_EQ(5u, st.StandbyPosition);
  EXPECT_EQ(0x801u, st.DispOption & 0x801u);
  // Standby on: the page shows it with its coordinates enabled.
  bool standbyShown = false;
  int standbyRow = -1;
  // This run keeps the default OK, so unchecking standby is saved and StandbyPosition drops to 0.
  Run([&](HWND page) {
    standbyShown = IsDlgButtonChecked(page, 1268) == BST_CHECKED && Enabled(page, 1273);
    standbyRow = Row(page, 1270);
    Click(page, 1268);  // and off again
  });
  EXPECT_TRUE(standbyShown);
  EXPECT_EQ(4, standbyRow);
  EXPECT_EQ(0u, st.StandbyPosition);
}

// The five listed controls follow box 1234: enabled at start, disabled after one click, enabled
// again after the second click before OK. A delay of 99999 is held to 10000 and width 320 is kept.
TEST_F(DisplayPageTest, TooltipValuesAreClampedAndTheirControlsFollowTheBox) {
  SettingsState& st = g_App.Settings;
  bool enabledOn[5] = {}, enabledOff[5] = {true, true, true, true, true};
  const int ids[5] = {1275, 1276, 1278, 1281, 1025};
  EXPECT_GT(Run([&](HWND page) {
    for (int i = 0; i < 5; i++) enabledOn[i] = Enabled(page, ids[i]);
    Click(page, 1275);
    Click(page, 1276);
    SetDlgItemTextW(page, 1278, L"99999");
    SetDlgItemTextW(page, 1281, L"320");
    Click(page, 1234);
    for (int i = 0; i < 5; i++) enabledOff[i] = Enabled(page, ids[i]);
    Click(page, 1234);
  }), 0);
  for (int i = 0; i < 5; i++) {
    EXPECT_TRUE(enabledOn[i]) << ids[i];
    EXPECT_FALSE(enabledOff[i]) << ids[i];
  }
  EXPECT_EQ(0x70u, st.DispOption & 0x70u);
  EXPECT_EQ(10000, st.TipsDelay);
  EXPECT_EQ(320, st.TipsWidth);
}

TEST_F(DisplayPageTest, TrayFileNeedsFiveIconsAndGoesWithTheTrayIcon) {
  SettingsState& st = g_App.Settings;
  std::wstring four = FixturePath(L"icons4.dll"), five = FixturePath(L"icons5.dll");
  // The four-icon fixture must really hold four icons, or the warning cases would test nothing.
  ASSERT_EQ(4u, ExtractIconExW(four.c_str(), -1, nullptr, nullptr, 0));
  // A file named without a folder lies in the program folder, for the check as for the tray.
  wchar_t program[MAX_PATH];
  // ProgramPath is pointed at a fixture so bare names resolve to the fixture folder, and it is put
  // back after the loop.
  lstrcpynW(program, g_App.ProgramPath, MAX_PATH);
  lstrcpynW(g_App.ProgramPath, FixturePath(L"Vantrel.exe").c_str(), MAX_PATH);
  struct Case {
    const wchar_t* File;
    bool Warned;
  } cases[] = {{four.c_str(), true}, {five.c_str(), false}, {L"icons5.dll", false}, {L"icons4.dll", true}, {L"", false}};
  // Per case, edit 1284 starts disabled until 1283 is checked, and the name is checked on leaving
  // the edit. A four-icon file, with or without a folder, gives one warning with MB_ICONWARNING;
  // five icons or an empty name give none. The name is stored either way, and DISP_TRAY_ICON_FILE
  // is set only for a non-empty name.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.File[0] ? c.File : L"(none)"));
    // Clears recorded message boxes so the count covers this case alone.
    env_.Messages.Calls.clear();
    bool fileEnabled = true;
    EXPECT_GT(Run([&](HWND page) {
      fileEnabled = Enabled(page, 1284);
      Click(page, 1283);
      SetDlgItemTextW(page, 1284, c.File);
      LeaveEdit(page, 1284);
    }), 0);
    EXPECT_FALSE(fileEnabled);
    EXPECT_EQ(c.Warned ? 1 : 0, env_.Messages.Count(IDS_TRAY_FILE_ICONS)) << (int)c.Warned;
    if (c.Warned) {
      EXPECT_NE(std::wstring::npos, env_.Messages.Last()->Text.find(L"more than 5 icons"));
      EXPECT_EQ((UINT)MB_ICONWARNING, env_.Messages.Last()->Flags & MB_ICONMASK);
    }
    // The tray takes a file that loads (built-in icons stand in for a short one).
    EXPECT_EQ(c.File[0] != 0, (st.DispOption & DISP_TRAY_ICON_FILE) != 0);
    EXPECT_STREQ(c.File, Or(st.TrayIconFile));
    // Unchecks the file box and saves through OK, so the next case starts with the file option
    // off.
    Run([&](HWND page) {
      if (IsDlgButtonChecked(page, 1283)) Click(page, 1283);
    });
  }
  lstrcpynW(g_App.ProgramPath, program, MAX_PATH);

  // Unchecking the tray icon takes the alternative icons and the file with it.
  EXPECT_GT(Run([&](HWND page) {
    Click(page, 1283);
    SetDlgItemTextW(page, 1284, five.c_str());
  }), 0);
  ASSERT_STREQ(five.c_str(), Or(st.TrayIconFile));
  bool fileOnEnabled = true;
  // Clicking 1282 turns the tray icon off and disables 1283. On OK both tray bits and the stored
  // file are cleared, and ReadSettings confirms this from the file.
  EXPECT_GT(Run([&](HWND page) {
    Click(page, 1282);
    fileOnEnabled = Enabled(page, 1283);
  }), 0);
  EXPECT_FALSE(fileOnEnabled);
  EXPECT_EQ(0u, st.DispOption & (DISP_TRAY_ICON | DISP_TRAY_ICON_FILE));
  EXPECT_STREQ(L"", Or(st.TrayIconFile));
  ASSERT_EQ(1, ReadSettings());
  EXPECT_EQ(0u, st.DispOption & (DISP_TRAY_ICON | DISP_TRAY_ICON_FILE));
  EXPECT_STREQ(L"", Or(st.TrayIconFile));
}

// Even in a cancelled run, browsing through 1056 puts the choice into the edit at once and checks
// it, so the four-icon file still warns; the file dialog is shown once, with filter index 1 and
// icon libraries listed first.
TEST_F(DisplayPageTest, BrowseOffersIconLibrariesAndChecksTheChoice) {
  FileDialogRecorder files;
  files.Result = TRUE;
  files.Chosen = FixturePath(L"icons4.dll");
  std::wstring shown;
  EXPECT_LE(Run([&](HWND page) {
    Click(page, 1283);
    Click(page, 1056);
    shown = Text(page, 1284);
  }, false), 0);
  ASSERT_EQ(1u, files.Calls.size());
  EXPECT_EQ(1u, files.Calls[0].FilterIndex);
  EXPECT_EQ(0u, files.Calls[0].Filter.find(L"Icon Library Files (*.dll;*.icl)"));
  EXPECT_EQ(FixturePath(L"icons4.dll"), shown);
  EXPECT_EQ(1, env_.Messages.Count(IDS_TRAY_FILE_ICONS));
}

}  // namespace
