/*
 * Drives the folder and menu pages of the options sheet, plus a cancel across three pages, and
 * checks the stored settings, what a second opening shows and when the relayout entry fires. SetUp
 * writes a settings file from fixed values, swaps g_MenuEntries.RelayoutSearchWindow for a counter
 * and saves the font chooser seam; TearDown puts both back. Run opens the sheet at a page index,
 * lets drive work on the current page, then presses OK or Cancel. Tests then check g_App.Settings,
 * reread the file with ReadSettings, or compare file bytes to show that Cancel wrote nothing.
 */
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <gtest/gtest.h>
#include <prsht.h>

#include <functional>
#include <string>

#include "core/menucmd.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/folderpages.h"
#include "dialogs/options.h"
#include "render/design.h"
#include "state.h"
#include "store/items.h"
#include "store/paths.h"
#include "store/settings.h"
#include "support/dialog_driver.h"
#include "support/message_recorder.h"
#include "support/settings_env.h"

namespace {

HWND CurrentPage(HWND sheet) { return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0); }

std::wstring Text(HWND dialog, int id) {
  wchar_t text[1024];
  GetDlgItemTextW(dialog, id, text, 1024);
  return text;
}

void Click(HWND page, int id) {
  HWND button = GetDlgItem(page, id);
  // Radio buttons and check boxes toggle themselves on BM_CLICK and notify.
  SendMessageW(button, BM_CLICK, 0, 0);
}

void Type(HWND page, int id, const wchar_t* text) { SetDlgItemTextW(page, id, text); }
void LeaveEdit(HWND page, int id) {
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), (LPARAM)GetDlgItem(page, id));
}

const wchar_t* Or(const wchar_t* s) { return s ? s : L""; }

// Counts calls made through the relayout entry while the fixture's counter is installed; reset to
// 0 in each SetUp.
int s_refreshes;
void CountRefresh() { s_refreshes++; }

class FolderPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before replacing so TearDown can restore them; tests that set ChooseFontFn depend on
    // that restore.
    savedRefresh_ = g_MenuEntries.RelayoutSearchWindow;
    savedChooseFont_ = g_DialogSeams.ChooseFontFn;
    g_MenuEntries.RelayoutSearchWindow = CountRefresh;
    s_refreshes = 0;
    ResetAllDesigns();
    SettingsState& st = g_App.Settings;
    st.FolderDefault = 1;
    // Clears the Option1 and DispOption bits the tests set through check boxes, so each starts
    // with them off; the numbers below are what the menu test expects the page to show first.
    st.Option1 &= ~0x3C00000u;
    st.DispOption &= ~0x600u;
    ReplaceSettingText(&st.FilerPath, nullptr);
    ReplaceSettingText(&st.FilerParam, nullptr);
    st.SubMenu.CountLimit = 0;
    st.SubMenu.ItemWidth = 0;
    st.SubMenu.Rows = 0;
    st.SubMenu.Columns = 1;
    st.AutoMenuDelay = 400;
    st.DragMenuDelay = 1500;
    st.SubMenu.ScrollWait = 300;
    st.SubMenu.ScrollInterval = 80;
    st.SubMenu.ScrollLines = 3;
    st.SubMenu.IconSize = 16;
    st.SubMenu.KeySelTimeout = 1000;
    // A file of this version: read back as it is, without upgrade steps.
    st.Version = GetModuleVersion(nullptr);
    ASSERT_TRUE(WriteSettings(nullptr, 0));
  }
  void TearDown() override {
    g_MenuEntries.RelayoutSearchWindow = savedRefresh_;
    g_DialogSeams.ChooseFontFn = savedChooseFont_;
  }

  // Opens the sheet on a page, runs drive on it, and presses OK or Cancel.
  int Run(int pageIndex, std::function<void(HWND page)> drive, bool ok = true) {
    WhenDialogOpens([&](HWND sheet) {
      HWND page = CurrentPage(sheet);
      drive(page);
      PropSheet_PressButton(sheet, ok ? PSBTN_OK : PSBTN_CANCEL);
    });
    return ShowOptionsDialog(pageIndex);
  }

  SettingsEnv env_;
  // Null until SetUp stores the real entries.
  void (*savedRefresh_)() = nullptr;
  BOOL (*savedChooseFont_)(CHOOSEFONTW*) = nullptr;
};

// Rows run in order against shared settings, so the loop resets FolderDefault, the filer bit, path
// and parameters first. Open buttons start at 1211 and drop buttons at 1214. Open row 2 with drop
// row 1 stores 0x80002. Open row 1 with drop row 2 stores 0x40000, and the 0x80000, 0x100 and 0x2
// bits of the earlier 0x80102 are gone.
TEST_F(FolderPagesTest, FolderPageStoresOpenMethodDropAndFileManager) {
  struct Case {
    const char* What;
    UINT FolderDefaultBefore;
    int OpenRow, DropRow;  // -1: left as shown
    bool UseFiler;
    const wchar_t* Path;
    const wchar_t* Param;
    UINT FolderDefault;
    bool FilerBit;
    const wchar_t* StoredPath;
    const wchar_t* StoredParam;
  } cases[] = {
      {"a quoted path is stored without its quotes", 1, -1, -1, true, L"\"C:\\Tools\\File Manager\\fm.exe\"",
       L"/e \"%1\"", 0x1, true, L"C:\\Tools\\File Manager\\fm.exe", L"/e \"%1\""},
      {"an empty path clears the option and the parameters", 1, -1, -1, true, L"", L"/e", 0x1, false, L"", L""},
      {"unchecked, the path is dropped", 1, -1, -1, false, L"C:\\fm.exe", L"/x", 0x1, false, L"", L""},
      {"open as menu, move on drop", 1, 2, 1, false, L"", L"", 0x80002, false, L"", L""},
      {"Explorer with the system's drop; other bits do not survive", 0x80102, 1, 2, false, L"", L"", 0x40000,
       false, L"", L""},
      {"the groups show what is stored", 0x40002, -1, -1, false, L"", L"", 0x40002, false, L"", L""},
  };
  for (const Case& c : cases) {
    SettingsState& st = g_App.Settings;
    st.FolderDefault = c.FolderDefaultBefore;
    st.Option1 &= ~0x400000u;
    ReplaceSettingText(&st.FilerPath, nullptr);
    ReplaceSettingText(&st.FilerParam, nullptr);
    BOOL enabledBefore = TRUE, enabledAfter[4] = {};
    bool focused = false;
    EXPECT_GT(Run(OPT_PAGE_FOLDERS, [&](HWND page) {
      // The path edit is disabled until box 1217 is checked; checking it enables the four listed
      // controls and moves focus to the path.
      enabledBefore = IsWindowEnabled(GetDlgItem(page, 1218));
      if (c.OpenRow >= 0) Click(page, 1211 + c.OpenRow);
      if (c.DropRow >= 0) Click(page, 1214 + c.DropRow);
      if (c.UseFiler) {
        Click(page, 1217);
        const int ids[4] = {1218, 1056, 1219, 1220};
        for (int i = 0; i < 4; i++) enabledAfter[i] = IsWindowEnabled(GetDlgItem(page, ids[i]));
        focused = GetFocus() == GetDlgItem(page, 1218);
      }
      // Typing happens even when the box is unchecked, so that case shows a typed path is dropped
      // on OK.
      Type(page, 1218, c.Path);
      Type(page, 1220, c.Param);
    }), 0) << c.What;
    EXPECT_FALSE(enabledBefore) << c.What;
    if (c.UseFiler) {
      for (BOOL e : enabledAfter) EXPECT_TRUE(e) << c.What;
      EXPECT_TRUE(focused) << c.What;
    }
    EXPECT_EQ(c.FolderDefault, st.FolderDefault) << c.What;
    EXPECT_EQ(c.FilerBit, (st.Option1 & 0x400000u) != 0) << c.What;
    EXPECT_STREQ(c.StoredPath, Or(st.FilerPath)) << c.What;
    EXPECT_STREQ(c.StoredParam, Or(st.FilerParam)) << c.What;

    // A second start reads the same back, and the page shows it.
    st.FolderDefault = 0xFFFF;
    ReplaceSettingText(&st.FilerPath, L"x");
    ASSERT_EQ(1, ReadSettings());
    EXPECT_EQ(c.FolderDefault, st.FolderDefault) << c.What;
    EXPECT_STREQ(c.StoredPath, Or(st.FilerPath)) << c.What;
    EXPECT_EQ(c.FilerBit, (st.Option1 & 0x400000u) != 0) << c.What;
    std::wstring shownPath;
    BOOL checked = FALSE, open[3] = {}, drop[3] = {};
    // Cancelled: this run only reads what the page shows.
    Run(OPT_PAGE_FOLDERS, [&](HWND page) {
      shownPath = Text(page, 1218);
      checked = IsDlgButtonChecked(page, 1217);
      for (int i = 0; i < 3; i++) open[i] = IsDlgButtonChecked(page, 1211 + i);
      for (int i = 0; i < 3; i++) drop[i] = IsDlgButtonChecked(page, 1214 + i);
    }, false);
    EXPECT_EQ(c.StoredPath, shownPath) << c.What;
    EXPECT_EQ(c.FilerBit, checked != FALSE) << c.What;
    // Expected buttons from the stored word: 0x40000 selects open row 1, 0x80000 row 2, neither
    // row 0; value 1 selects drop row 0, value 2 row 1, neither row 2. For 0x40002 that gives open
    // row 1 and drop row 1.
    int openRow = (c.FolderDefault & 0x40000) ? 1 : (c.FolderDefault & 0x80000) ? 2 : 0;
    int dropRow = (c.FolderDefault & 1) ? 0 : (c.FolderDefault & 2) ? 1 : 2;
    for (int i = 0; i < 3; i++) EXPECT_EQ(i == openRow, open[i] != FALSE) << c.What << " open row " << i;
    for (int i = 0; i < 3; i++) EXPECT_EQ(i == dropRow, drop[i] != FALSE) << c.What << " drop row " << i;
  }
}

// The typed %VN_FM_DIR% path is expanded before the browse dialog is filled: it gets the existing
// fm.exe as its file and its folder as the start folder. The chosen other.exe, never written to
// disk, replaces the edit text at once and is stored on OK.
TEST_F(FolderPagesTest, BrowseOffersProgramsFromTheExpandedPath) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File(L"fm.exe"), "MZ"));
  // Affects this process only and is cleared at the end of the test.
  SetEnvironmentVariableW(L"VN_FM_DIR", dir.Path.c_str());
  FileDialogRecorder files;
  files.Result = TRUE;
  files.Chosen = dir.File(L"other.exe");
  std::wstring shown;
  EXPECT_GT(Run(OPT_PAGE_FOLDERS, [&](HWND page) {
    Click(page, 1217);
    Type(page, 1218, L"%VN_FM_DIR%\\fm.exe");
    Click(page, 1056);
    shown = Text(page, 1218);
  }), 0);
  ASSERT_EQ(1u, files.Calls.size());
  const RecordedFileDialog& d = files.Calls[0];
  EXPECT_TRUE(d.Open);
  EXPECT_EQ(1u, d.FilterIndex);
  EXPECT_EQ(0u, d.Filter.find(L"Programs (*.exe;*.com)"));
  EXPECT_NE(std::wstring::npos, d.Filter.find(L"All Files"));
  EXPECT_EQ(dir.File(L"fm.exe"), d.File);
  EXPECT_EQ(dir.Path, d.InitialDir);
  EXPECT_EQ(dir.File(L"other.exe"), shown);
  EXPECT_STREQ(dir.File(L"other.exe").c_str(), Or(g_App.Settings.FilerPath));
  SetEnvironmentVariableW(L"VN_FM_DIR", nullptr);
}

TEST_F(FolderPagesTest, MenuPageClampsEveryNumberAndStoresTheBoxes) {
  struct Number {
    int Edit;
    const wchar_t* Typed;
    int Want;
    int* Setting;
  };
  SettingsState& st = g_App.Settings;
  const Number numbers[] = {
      {1221, L"0", 0, &st.SubMenu.CountLimit},         // 0 = unlimited stays
      {1222, L"1001", 1000, &st.SubMenu.ItemWidth},
      {1223, L"100", 100, &st.SubMenu.Rows},
      {1224, L"0", 1, &st.SubMenu.Columns},            // never no column
      {1225, L"", 0, &st.AutoMenuDelay},               // empty: the lower bound
      {1226, L"10000", 10000, &st.DragMenuDelay},
      {1227, L"250", 250, &st.SubMenu.ScrollWait},
      {1228, L"5", 10, &st.SubMenu.ScrollInterval},
      {1229, L"0", 1, &st.SubMenu.ScrollLines},
      {1231, L"300", 256, &st.SubMenu.IconSize},
      {1236, L"20000", 10000, &st.SubMenu.KeySelTimeout},
  };
  std::wstring shown[11];
  EXPECT_GT(Run(OPT_PAGE_MENUS, [&](HWND page) {
    // Read before typing; these must match the values SetUp wrote, listed in initial.
    for (int i = 0; i < 11; i++) shown[i] = Text(page, numbers[i].Edit);
    for (const Number& n : numbers) Type(page, n.Edit, n.Typed);
    // One click each on boxes cleared by SetUp gives Option1 0x3800000 within its 0x3C00000 mask
    // and DispOption 0x400 within 0x600, leaving the filer bit 0x400000 off.
    for (int id : {1230, 1235, 1237, 1234}) Click(page, id);
  }), 0);
  const wchar_t* initial[11] = {L"0", L"0", L"0", L"1", L"400", L"1500", L"300", L"80", L"3", L"16", L"1000"};
  for (int i = 0; i < 11; i++) EXPECT_EQ(initial[i], shown[i]) << numbers[i].Edit;
  for (const Number& n : numbers) EXPECT_EQ(n.Want, *n.Setting) << n.Edit;
  EXPECT_EQ(0x3800000u, st.Option1 & 0x3C00000u);
  EXPECT_EQ(0x400u, st.DispOption & 0x600u);

  // A second start reads them back.
  for (const Number& n : numbers) *n.Setting = -5;
  st.Option1 &= ~0x3800000u;
  ASSERT_EQ(1, ReadSettings());
  for (const Number& n : numbers) EXPECT_EQ(n.Want, *n.Setting) << n.Edit;
  EXPECT_EQ(0x3800000u, st.Option1 & 0x3800000u);
}

// Icon size 5 is not taken while typing and stays 32; on leaving the edit it is clamped to 16 and
// applied. 48 is in range and applies at once. Large icons (0x200) and the chosen font (200
// tenths, stored as 20) also apply while the sheet is open. Opening causes no relayout.
TEST_F(FolderPagesTest, MenuPageIconSizeLargeIconsAndFontPreviewLiveAndCancelPutsThemBack) {
  SettingsState& st = g_App.Settings;
  st.SubMenu.IconSize = 32;
  FontEntry before = g_App.Design.ViewMode[0].Fonts[FONT_SUBMENU];
  // The bytes before opening, to show that Cancel left the file as it was.
  std::string file = env_.Bytes(L"Vantrel.ini");
  // Stub chooser that always answers 20-point bold DejaVu Sans without showing a dialog; TearDown
  // restores the saved one.
  g_DialogSeams.ChooseFontFn = [](CHOOSEFONTW* cf) -> BOOL {
    cf->iPointSize = 200;
    cf->nFontType = BOLD_FONTTYPE;
    lstrcpynW(cf->lpLogFont->lfFaceName, L"DejaVu Sans", LF_FACESIZE);
    return TRUE;
  };
  int afterFive = 0, afterLeave = 0, afterTyping = 0, refreshesAtOpen = -1;
  UINT largeAtOnce = 0;
  int fontSize = 0;
  EXPECT_LE(Run(OPT_PAGE_MENUS, [&](HWND page) {
    refreshesAtOpen = s_refreshes;
    Type(page, 1231, L"5");
    afterFive = st.SubMenu.IconSize;
    LeaveEdit(page, 1231);
    afterLeave = st.SubMenu.IconSize;
    Type(page, 1231, L"48");
    afterTyping = st.SubMenu.IconSize;
    Click(page, 1233);
    largeAtOnce = st.DispOption & 0x200;
    Click(page, 1232);
    fontSize = g_App.Design.ViewMode[0].Fonts[FONT_SUBMENU].Size;
  }, false), 0);
  EXPECT_EQ(0, refreshesAtOpen);
  EXPECT_EQ(32, afterFive);
  EXPECT_EQ(16, afterLeave);
  EXPECT_EQ(48, afterTyping);
  EXPECT_EQ(0x200u, largeAtOnce);
  EXPECT_EQ(20, fontSize);
  EXPECT_EQ(5, s_refreshes);  // leave, typing, large icons, font; Cancel
  // Cancel: the working copy comes back, the file is untouched.
  EXPECT_EQ(32, st.SubMenu.IconSize);
  EXPECT_EQ(0u, st.DispOption & 0x200);
  const FontEntry& after = g_App.Design.ViewMode[0].Fonts[FONT_SUBMENU];
  EXPECT_EQ(before.Size, after.Size);
  EXPECT_EQ(before.Flag, after.Flag);
  EXPECT_STREQ(before.Face, after.Face);
  EXPECT_EQ(file, env_.Bytes(L"Vantrel.ini"));
}

// Changes made on three pages of one sheet, switching pages by index, then Cancel: each touched
// setting returns to its value before opening and the file bytes stay the same.
TEST_F(FolderPagesTest, CancelAfterChangesOnEveryPageLeavesTheFileAlone) {
  std::string file = env_.Bytes(L"Vantrel.ini");
  SettingsState& st = g_App.Settings;
  UINT folderDefault = st.FolderDefault, option1 = st.Option1, dispOption = st.DispOption;
  UINT dispPosition = st.DispPosition;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    Click(page, 1213);
    Click(page, 1217);
    Type(page, 1218, L"C:\\fm.exe");
    // The current page is fetched again after each switch, since the controls belong to the new
    // page.
    PropSheet_SetCurSel(sheet, nullptr, OPT_PAGE_MENUS);
    page = CurrentPage(sheet);
    Type(page, 1224, L"4");
    Click(page, 1230);
    PropSheet_SetCurSel(sheet, nullptr, OPT_PAGE_DISPLAY);
    page = CurrentPage(sheet);
    // The same two steps as Pick in the display tests: set the row, then send CBN_SELCHANGE by
    // hand.
    SendDlgItemMessageW(page, 1261, CB_SETCURSEL, 3, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1261, CBN_SELCHANGE), (LPARAM)GetDlgItem(page, 1261));
    Click(page, 1266);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  EXPECT_LE(ShowOptionsDialog(OPT_PAGE_FOLDERS), 0);
  EXPECT_EQ(folderDefault, st.FolderDefault);
  EXPECT_EQ(option1, st.Option1);
  EXPECT_EQ(dispOption, st.DispOption);
  EXPECT_EQ(dispPosition, st.DispPosition);
  EXPECT_EQ(1, st.SubMenu.Columns);
  EXPECT_EQ(file, env_.Bytes(L"Vantrel.ini"));
}

}  // namespace
