/*
 * Drives the options sheet's skin, Other and Pages pages through a real property sheet, and checks
 * the pure helpers behind them with case tables. Each dialog test registers a callback with
 * WhenDialogOpens before calling ShowOptionsDialog. The dialog runs modally and calls back once
 * the sheet exists, so the callback reads controls, simulates input and presses OK or Cancel. The
 * helpers imitate user input by changing a control and then sending the page the notification a
 * real user action would raise. The fixture swaps the program path, the optional API table and one
 * outlet pointer for the test's own, and restores them in TearDown. WriteAll snapshots the data
 * folder so a test can demand that Cancel leaves every file byte for byte as it was.
 */
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <prsht.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/startup.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/options.h"
#include "dialogs/otherpage.h"
#include "dialogs/pagespage.h"
#include "dialogs/skinspage.h"
#include "render/image.h"
#include "render/skin.h"
#include "render/skinzip.h"
#include "state.h"
#include "store/datafolder.h"
#include "store/designfile.h"
#include "store/items.h"
#include "store/lists.h"
#include "store/outlets.h"
#include "store/settings.h"
#include "support/dialog_driver.h"
#include "support/settings_env.h"

namespace {

// Returns the page the sheet is showing, so the helpers below act on whichever page a test has
// switched to.
HWND Page(HWND sheet) { return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0); }

// LB_SETCURSEL alone does not notify the parent, so the LBN_SELCHANGE the page listens for is sent
// by hand after moving the selection.
void Pick(HWND page, int id, int row) {
  SendDlgItemMessageW(page, id, LB_SETCURSEL, (WPARAM)row, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), (LPARAM)GetDlgItem(page, id));
}

// A WM_COMMAND sent by hand does not toggle an auto checkbox, so its check state is flipped first.
// The page then reads the same state a real click would leave. Push buttons only get the
// notification.
void Click(HWND page, int id) {
  HWND c = GetDlgItem(page, id);
  wchar_t cls[32];
  GetClassNameW(c, cls, 32);
  LONG style = GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK;
  if (style == BS_AUTOCHECKBOX) CheckDlgButton(page, id, IsDlgButtonChecked(page, id) ? BST_UNCHECKED : BST_CHECKED);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)c);
}

// Lists the item data of each row rather than its text. Row 0 is always reported as "(classic)",
// and any other row with null data is reported as "(none)".
std::vector<std::wstring> Rows(HWND page, int id) {
  std::vector<std::wstring> rows;
  int n = (int)SendDlgItemMessageW(page, id, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; i++) {
    const wchar_t* name = (const wchar_t*)SendDlgItemMessageW(page, id, LB_GETITEMDATA, (WPARAM)i, 0);
    rows.push_back(i == 0 ? L"(classic)" : name ? name : L"(none)");
  }
  return rows;
}

bool ApplyEnabled(HWND sheet) { return IsWindowEnabled(GetDlgItem(sheet, 0x3021)) != 0; }  // the Apply button

// Builds a fake directory-listing record with only the attributes and name filled in. lstrcpynW
// cuts names longer than MAX_PATH.
WIN32_FIND_DATAW Entry(const wchar_t* name, bool folder) {
  WIN32_FIND_DATAW e = {};
  e.dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  lstrcpynW(e.cFileName, name, MAX_PATH);
  return e;
}

// Each case lists names with a folder flag. Picked holds the listing positions PickSkinFolders
// must return; for example, the case with "Basalt" ahead of the dots expects 0 and 3.
TEST(SkinFolders, DotEntriesAreLeftOutWhereverTheListingPutsThem) {
  struct Case {
    const char* What;
    std::vector<std::pair<const wchar_t*, bool>> Listing;
    std::vector<int> Picked;
  };
  const Case cases[] = {
      {"dots first", {{L".", true}, {L"..", true}, {L"Basalt", true}}, {2}},
      {"a skin before the dots", {{L"Basalt", true}, {L".", true}, {L"..", true}, {L"Zed", true}}, {0, 3}},
      {"files are no folder skins", {{L"Basalt.zip", false}, {L"Notes", false}, {L"Dark", true}}, {2}},
      {"names that only begin with dots", {{L".hidden", true}, {L"...", false}, {L"..x", true}}, {0, 2}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<WIN32_FIND_DATAW> entries;
    for (auto& e : c.Listing) entries.push_back(Entry(e.first, e.second));
    // The buffer gets one spare slot and is filled with -1, then it is cut to the returned count,
    // so writes past the returned count show up as a mismatch.
    std::vector<int> picked(entries.size() + 1, -1);
    int n = PickSkinFolders(entries.data(), (int)entries.size(), picked.data());
    picked.resize(n);
    EXPECT_EQ(c.Picked, picked) << c.What;
  }
}

// A program folder with the shipped skin as folder and zip, and skins that
// must not be listed; settings written once to a fresh data folder.
class SheetPagesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The outlet pointer is saved and cleared for the test's run; TearDown puts it back.
    saved_ = g_StoreOutlets._VnSetDllData;
    g_StoreOutlets._VnSetDllData = nullptr;
    // The API table is saved before BindOptionalFunctions overwrites it, so TearDown can restore
    // the caller's bindings.
    savedApi_ = g_App.Api;
    BindOptionalFunctions();
    lstrcpynW(savedProgram_, g_App.ProgramPath, MAX_PATH);
    // Points the program path into a temp folder, so the skins folder is looked up under program_.
    // The shell test checks exactly that path.
    lstrcpynW(g_App.ProgramPath, program_.File(L"Vantrel.exe").c_str(), MAX_PATH);
    g_App.SkinName[0] = 0;
    // Gives the store two pages named Tools and Games; the Pages tests rely on these names and on
    // a count of two.
    AddPage(L"Tools");
    AddPage(L"Games");
    g_App.Store.Refs.MousePlaceMask[2] = 1;
    g_App.Store.Refs.MouseTargets[2][0] = MouseTarget{LIST_NONE, LIST_NONE};
  }
  void TearDown() override {
    // The bitmaps and any open skin archive are released before the skin settings are reset, since
    // a test may end with a zipped skin loaded.
    FreeSlotBitmaps();
    CloseSkinArchive();
    g_App.Skin = SkinSettings{};
    g_App.SkinName[0] = 0;
    g_App.Api = savedApi_;
    g_StoreOutlets._VnSetDllData = saved_;
    lstrcpynW(g_App.ProgramPath, savedProgram_, MAX_PATH);
  }
  void InstallSkins() {
    // Copies the built skins, then adds an empty folder, a .zip that is no archive and a text
    // file. The skins list must show none of these.
    CopyTree(BuildFile(L"Skins"), program_.File(L"Skins"));
    CreateDirectoryW(program_.File(L"Skins\\Empty").c_str(), nullptr);
    WriteFileBytes(program_.File(L"Skins\\Broken.zip"), "PK no archive");
    WriteFileBytes(program_.File(L"Skins\\Notes.txt"), "x");
  }
  void WriteAll() {
    // Writes settings and the design for no skin, then records the folder. Every later Snapshot is
    // compared against files_.
    ASSERT_TRUE(WriteSettings(nullptr, 0));
    wchar_t classic[MAX_PATH];
    ASSERT_TRUE(GetDesignFilePath(classic, L""));
    ASSERT_TRUE(WriteDesign(nullptr, classic));
    files_ = Snapshot();
  }
  // Maps each file name in the data folder to its full bytes, so that map equality means same
  // names and same contents.
  std::map<std::wstring, std::string> Snapshot() {
    std::map<std::wstring, std::string> m;
    for (const std::wstring& f : ListFiles(env_.Dir.Path)) m[f] = env_.Bytes(f.c_str());
    return m;
  }

  SettingsEnv env_;
  TempDir program_;
  // The data folder's contents right after the last WriteAll, or after a test re-snapshots it.
  std::map<std::wstring, std::string> files_;
  void (*saved_)(int, void*, void*) = nullptr;
  OptionalApi savedApi_;
  wchar_t savedProgram_[MAX_PATH];
};

TEST_F(SheetPagesTest, SkinsPageListsFolderAndZipSkinsOnlyAndSelectsTheCurrentOne) {
  InstallSkins();
  struct Case {
    const wchar_t* Current;
    int Selected;
  };
  // Skin names match regardless of case ("\\basalt" selects row 1). A zip name that is not
  // installed falls back to row 0.
  const Case cases[] = {{L"", 0}, {L"\\Basalt", 1}, {L"\\basalt", 1}, {L"Basalt.zip", 2}, {L"Gone.zip", 0}};
  for (const Case& c : cases) {
    lstrcpynW(g_App.SkinName, c.Current, 260);
    std::vector<std::wstring> rows;
    std::wstring first;
    int selected = -1;
    bool buttons = false;
    WhenDialogOpens([&](HWND sheet) {
      HWND page = Page(sheet);
      rows = Rows(page, 1285);
      wchar_t text[64];
      SendDlgItemMessageW(page, 1285, LB_GETTEXT, 0, (LPARAM)text);
      first = text;
      selected = (int)SendDlgItemMessageW(page, 1285, LB_GETCURSEL, 0, 0);
      // Both buttons must be enabled or disabled together; the expectation ties this to any row
      // other than 0 being selected.
      buttons = IsWindowEnabled(GetDlgItem(page, 1287)) && IsWindowEnabled(GetDlgItem(page, 1288));
      PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    ShowOptionsDialog(OPT_PAGE_SKINS);
    EXPECT_EQ((std::vector<std::wstring>{L"(classic)", L"\\Basalt", L"Basalt.zip"}), rows);
    // The first row's visible text differs from what Rows reports, because Rows ignores row 0's
    // data.
    EXPECT_EQ(L"Classic", first);
    EXPECT_EQ(c.Selected, selected);
    EXPECT_EQ(c.Selected != 0, buttons);
  }
}

// Without InstallSkins, program_ has no Skins folder, so only the classic row can appear and
// neither skin button may be enabled.
TEST_F(SheetPagesTest, WithoutASkinsFolderOnlyClassicIsListed) {
  std::vector<std::wstring> rows;
  bool recommended = true, reset = true;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = Page(sheet);
    rows = Rows(page, 1285);
    recommended = IsWindowEnabled(GetDlgItem(page, 1287));
    reset = IsWindowEnabled(GetDlgItem(page, 1288));
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(OPT_PAGE_SKINS);
  EXPECT_EQ((std::vector<std::wstring>{L"(classic)"}), rows);
  EXPECT_FALSE(recommended);
  EXPECT_FALSE(reset);
}

TEST_F(SheetPagesTest, SwitchingSkinsLiveAndCancellingRestoresTheOldSkinAndFiles) {
  InstallSkins();
  WriteAll();
  ViewModeDesign before = g_App.Design.ViewMode[0];
  std::wstring afterFirst, afterSecond;
  std::set<std::wstring> written;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = Page(sheet);
    // Picking a row switches the skin at once, before OK. SkinName is read after each pick to show
    // the live switch.
    Pick(page, 1285, 1);
    afterFirst = g_App.SkinName;
    Pick(page, 1285, 2);
    afterSecond = g_App.SkinName;
    EXPECT_TRUE(ApplyEnabled(sheet));
    // Files listed while the sheet is still open: the count must equal the count before, so
    // switching between skins creates no design file for the folder skin.
    for (auto& f : ListFiles(env_.Dir.Path)) written.insert(f);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  EXPECT_LE(ShowOptionsDialog(OPT_PAGE_SKINS), 0);
  EXPECT_EQ(L"\\Basalt", afterFirst);
  EXPECT_EQ(L"Basalt.zip", afterSecond);
  EXPECT_STREQ(L"", g_App.SkinName);
  EXPECT_FALSE(g_App.Skin.Flags & SKF_ZIPPED);
  EXPECT_EQ(before.ButtonSizeX, g_App.Design.ViewMode[0].ButtonSizeX);
  EXPECT_EQ(before.IconSizeGet, g_App.Design.ViewMode[0].IconSizeGet);
  // Only the skin left first had its design saved: no file for the folder skin.
  EXPECT_EQ(files_.size(), written.size());
  EXPECT_EQ(files_, Snapshot());
}

// A size previewed on Design 2 is part of the design the classic look
// leaves behind: coming back to it shows the size still; Cancel takes the
// size back and leaves every file as it was, byte for byte, also when the
// sheet wrote a design file that did not exist before.
TEST_F(SheetPagesTest, LeavingASkinSavesItsDesignWithThePreviewAndCancelPutsTheFilesBack) {
  InstallSkins();
  // The second pass deletes the classic design file first and re-snapshots. Cancel must then
  // delete the file the sheet wrote, not just restore contents.
  for (bool classicFile : {true, false}) {
    SCOPED_TRACE(classicFile);
    WriteAll();
    if (!classicFile) {
      ASSERT_TRUE(DeleteFileW(env_.Dir.File(L"Classic.vsd").c_str()));
      files_ = Snapshot();
    }
    const int before = g_App.Design.ViewMode[0].ButtonSizeX;
    int previewed = 0, back = 0;
    WhenDialogOpens([&](HWND sheet) {
      // Setting this field's text on the Design 2 page changes ButtonSizeX live, as previewed
      // shows right after.
      SetDlgItemTextW(Page(sheet), 1332, std::to_wstring(before + 11).c_str());
      previewed = g_App.Design.ViewMode[0].ButtonSizeX;
      // Switches the sheet to the skins page. Leaving classic for row 1 and coming back to row 0
      // must bring the previewed size back with the classic design.
      SendMessageW(sheet, PSM_SETCURSEL, OPT_PAGE_SKINS, 0);
      HWND page = Page(sheet);
      Pick(page, 1285, 1);
      Pick(page, 1285, 0);
      back = g_App.Design.ViewMode[0].ButtonSizeX;
      PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_LE(ShowOptionsDialog(OPT_PAGE_DESIGN2), 0);
    EXPECT_EQ(before + 11, previewed);
    EXPECT_EQ(before + 11, back);
    EXPECT_EQ(before, g_App.Design.ViewMode[0].ButtonSizeX);
    EXPECT_EQ(files_, Snapshot());
  }
}

std::vector<std::wstring> Names(const std::map<std::wstring, std::string>& files) {
  std::vector<std::wstring> names;
  for (const auto& f : files) names.push_back(f.first);
  return names;
}

// A disk that fills up halfway through a write.
BOOL WriteHalfThenDiskFull(HANDLE file, const void* bytes, DWORD count, DWORD* written, OVERLAPPED*) {
  // Writes only half the bytes, then fails with ERROR_DISK_FULL, so any save that goes through the
  // seam stops partway.
  WriteFile(file, bytes, count / 2, written, nullptr);
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

// Cancel cannot always put a design file back: when the disk fills up
// halfway, or another program holds the file open, the file the sheet
// wrote stays whole, nothing else is left behind, and the design in use
// comes back all the same.
TEST_F(SheetPagesTest, ACancelThatCannotPutADesignFileBackLeavesTheCurrentOneWhole) {
  InstallSkins();
  struct Case {
    const char* What;
    bool DiskFull, HeldOpen;
  } cases[] = {{"the disk full halfway", true, false}, {"held open by another program", false, true}};
  const std::wstring classic = env_.Dir.File(L"Classic.vsd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteAll();
    const int before = g_App.Design.ViewMode[0].ButtonSizeX;
    std::map<std::wstring, std::string> written;
    HANDLE held = INVALID_HANDLE_VALUE;
    // The write seam is swapped only inside the callback, after the sheet has written the
    // previewed design, so only Cancel's restore meets the failure. It is put back once the dialog
    // returns.
    auto savedWrite = g_DialogSeams.WriteFileFn;
    WhenDialogOpens([&](HWND sheet) {
      SetDlgItemTextW(Page(sheet), 1332, std::to_wstring(before + 11).c_str());
      SendMessageW(sheet, PSM_SETCURSEL, OPT_PAGE_SKINS, 0);
      Pick(Page(sheet), 1285, 1);
      written = Snapshot();
      if (c.DiskFull) g_DialogSeams.WriteFileFn = WriteHalfThenDiskFull;
      // The share mode leaves out FILE_SHARE_DELETE, so while this handle is open the file cannot
      // be deleted or renamed over.
      if (c.HeldOpen)
        held = CreateFileW(classic.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
      PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_LE(ShowOptionsDialog(OPT_PAGE_DESIGN2), 0);
    g_DialogSeams.WriteFileFn = savedWrite;
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    // The open must succeed exactly in the held-open case, otherwise that case proves nothing.
    EXPECT_EQ(!c.HeldOpen, held == INVALID_HANDLE_VALUE);
    // Checks that the preview really reached disk, so "unchanged after Cancel" below means the
    // sheet's file, not the original.
    ASSERT_NE(files_[L"Classic.vsd"], written[L"Classic.vsd"]) << "the sheet wrote the previewed design";
    std::map<std::wstring, std::string> now = Snapshot();
    EXPECT_EQ(Names(written), Names(now)) << "nothing left behind";
    EXPECT_EQ(written[L"Classic.vsd"].size(), now[L"Classic.vsd"].size());
    EXPECT_TRUE(written == now) << "the files stay as the sheet wrote them";
    EXPECT_EQ(before, g_App.Design.ViewMode[0].ButtonSizeX);
    EXPECT_STREQ(L"", g_App.SkinName);
  }
}

TEST_F(SheetPagesTest, ASkinPickedWithOkIsSavedAndReadBack) {
  InstallSkins();
  WriteAll();
  WhenDialogOpens([&](HWND sheet) {
    Pick(Page(sheet), 1285, 1);
    PropSheet_PressButton(sheet, PSBTN_OK);
  });
  EXPECT_GT(ShowOptionsDialog(OPT_PAGE_SKINS), 0);
  EXPECT_STREQ(L"\\Basalt", g_App.SkinName);
  // OK stores the picked skin in Design.ini as a Name line; the surrounding line breaks keep a
  // longer name from matching.
  EXPECT_NE(std::wstring::npos, env_.Text(L"Design.ini").find(L"\r\nName=\\Basalt\r\n"));
  // The classic look's design file holds the design from before the switch.
  EXPECT_EQ(files_[L"Classic.vsd"], env_.Bytes(L"Classic.vsd"));
  // Clearing SkinName before ReadDesign shows the name comes back from disk, not from memory.
  g_App.SkinName[0] = 0;
  ASSERT_TRUE(ReadDesign(nullptr, 1));
  EXPECT_STREQ(L"\\Basalt", g_App.SkinName);
}

TEST_F(SheetPagesTest, ResetTextSettingsTakesTheSkinsFontsAgain) {
  InstallSkins();
  WriteAll();
  int skinSize = 0, afterReset = 0;
  bool changed = false;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = Page(sheet);
    Pick(page, 1285, 1);
    skinSize = g_App.Design.ViewMode[0].Fonts[FONT_BUTTON].Size;
    // The font size is pushed away from the skin's value by 7, so reading the skin's size back
    // after the click proves the reset ran.
    g_App.Design.ViewMode[0].Fonts[FONT_BUTTON].Size = skinSize + 7;
    // Marks the page unchanged, so Apply being enabled afterwards can only come from the click on
    // 1288.
    PropSheet_UnChanged(sheet, page);
    Click(page, 1288);
    afterReset = g_App.Design.ViewMode[0].Fonts[FONT_BUTTON].Size;
    changed = ApplyEnabled(sheet);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(OPT_PAGE_SKINS);
  EXPECT_GT(skinSize, 0);
  EXPECT_EQ(skinSize, afterReset);
  EXPECT_TRUE(changed);
  EXPECT_STREQ(L"", g_App.SkinName);
  EXPECT_EQ(files_, Snapshot());
}

// The shipped skin recommends 64 x 64 buttons in view mode 1: they come in
// with the button; Cancel puts the old look back and leaves every file as it was.
TEST_F(SheetPagesTest, RecommendedSettingsTakeTheSkinsSizesAndCancelPutsThemBack) {
  InstallSkins();
  WriteAll();
  const ViewModeDesign before = g_App.Design.ViewMode[0];
  bool enabled = false, changed = false;
  int sizeX = 0, sizeY = 0;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = Page(sheet);
    Pick(page, 1285, 1);
    PropSheet_UnChanged(sheet, page);
    enabled = IsWindowEnabled(GetDlgItem(page, 1287)) != FALSE;
    // 40 differs from the skin's 64, so reading 64 after the click shows that 1287 applied the
    // skin's sizes.
    g_App.Design.ViewMode[0].ButtonSizeX = g_App.Design.ViewMode[0].ButtonSizeY = 40;
    Click(page, 1287);
    sizeX = g_App.Design.ViewMode[0].ButtonSizeX;
    sizeY = g_App.Design.ViewMode[0].ButtonSizeY;
    changed = ApplyEnabled(sheet);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(OPT_PAGE_SKINS);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(64, sizeX);
  EXPECT_EQ(64, sizeY);
  EXPECT_TRUE(changed);
  EXPECT_STREQ(L"", g_App.SkinName);
  EXPECT_EQ(before.ButtonSizeX, g_App.Design.ViewMode[0].ButtonSizeX);
  EXPECT_EQ(before.ButtonSizeY, g_App.Design.ViewMode[0].ButtonSizeY);
  EXPECT_EQ(files_, Snapshot());
}

TEST_F(SheetPagesTest, OpenTheSkinsFolderGoesToTheShell) {
  auto saved = g_DialogSeams.ShellExecuteExFn;
  // The seam takes a plain function pointer, so the captureless lambda records its arguments in
  // statics instead of captures.
  static std::wstring s_file;
  static int s_show;
  g_DialogSeams.ShellExecuteExFn = [](SHELLEXECUTEINFOW* i) -> BOOL {
    s_file = i->lpFile ? i->lpFile : L"";
    s_show = i->nShow;
    return TRUE;
  };
  WhenDialogOpens([&](HWND sheet) {
    Click(Page(sheet), 1260);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(OPT_PAGE_SKINS);
  // The seam is restored only after the dialog closes, since the click happens inside it.
  g_DialogSeams.ShellExecuteExFn = saved;
  EXPECT_EQ(program_.File(L"Skins"), s_file);
  EXPECT_EQ(SW_SHOWNORMAL, s_show);
}

// --- Other ----------------------------------------------------------------------------------

TEST(OtherPageValues, BackupDaysStayWithinOneToNinetyNine) {
  // Pairs of input and expected value: anything below 1, including negatives, becomes 1, and
  // anything above 99 becomes 99.
  const int cases[][2] = {{-5, 1}, {0, 1}, {1, 1}, {3, 3}, {99, 99}, {100, 99}, {100000, 99}};
  for (auto& c : cases) EXPECT_EQ(c[1], ClampBackupDays(c[0])) << c[0];
}

TEST(OtherPageValues, BackupChoiceTurnsOnOnlyWithAFileAndMakesAChangeDueAtOnce) {
  struct Case {
    const char* What;
    bool OnBefore;
    int Checked, Days;
    const wchar_t* File;
    bool On;
    int Cycle;
    const wchar_t* Stored;
    bool DueNow;
  };
  // A file of only quotes counts as none. A change of file or days while on makes a backup due,
  // while the same file in quotes does not.
  const Case cases[] = {
      {"turned on", false, 1, 5, L"C:\\b.ini", true, 5, L"C:\\b.ini", true},
      {"on without a file stays off", false, 1, 5, L"", false, 3, L"C:\\old.ini", false},
      {"quotes only is no file", false, 1, 5, L"\"\"", false, 3, L"C:\\old.ini", false},
      {"unchanged", true, 1, 3, L"C:\\old.ini", true, 3, L"C:\\old.ini", false},
      {"only the file changed", true, 1, 3, L"C:\\new.ini", true, 3, L"C:\\new.ini", true},
      {"only the days changed", true, 1, 7, L"C:\\old.ini", true, 7, L"C:\\old.ini", true},
      {"quoted file", true, 1, 3, L"\"C:\\old.ini\"", true, 3, L"C:\\old.ini", false},
      {"days clamped", true, 1, 0, L"C:\\old.ini", true, 1, L"C:\\old.ini", true},
      {"turned off keeps file and days", true, 0, 9, L"C:\\new.ini", false, 3, L"C:\\old.ini", false},
  };
  for (const Case& c : cases) {
    SettingsState st = {};
    // Bit 0x40 stands for the other options. The check below demands that only bit 1 changes,
    // whatever the case.
    st.Option1 = 0x40 | (c.OnBefore ? 1u : 0u);
    st.BackupCycle = 3;
    // Starts each case with backup on or off, a three-day cycle, an old file and a nonzero
    // last-backup time. LastBackup becoming 0 marks a backup as due at once.
    st.BackupFile = StoreDupString(L"C:\\old.ini");
    st.LastBackup = 1234;
    ASSERT_TRUE(StoreBackupChoice(&st, c.Checked, c.Days, c.File)) << c.What;
    EXPECT_EQ(c.On, (st.Option1 & 1) != 0) << c.What;
    EXPECT_EQ(0x40u, st.Option1 & ~1u) << c.What;
    EXPECT_EQ(c.Cycle, st.BackupCycle) << c.What;
    EXPECT_STREQ(c.Stored, st.BackupFile) << c.What;
    EXPECT_EQ(c.DueNow ? 0u : 1234u, st.LastBackup) << c.What;
    StoreFree(st.BackupFile);
  }
}

TEST_F(SheetPagesTest, OtherPageWritesEachOptionBitAndTheBackup) {
  struct Box {
    int Id;
    UINT Bit;
  };
  // Each box is paired with the single option bit it must set.
  const Box boxes[] = {{1367, 0x2},   {1368, 0x4},   {1369, 0x8},   {1370, 0x10},
                       {1371, 0x800}, {1372, 0x20},  {1373, 0x40},  {1374, 0x80},
                       {1375, 0x100}, {1376, 0x200}, {1377, 0x400}, {1378, 0x1000}};
  // Starting each round from only this bit, the OK result must be exactly this bit plus the box's
  // bit. So no box touches bits of other pages.
  const UINT kKept = 0x100000;  // a bit of another page
  for (const Box& b : boxes) {
    g_App.Settings.Option1 = kKept;
    WhenDialogOpens([&](HWND sheet) {
      Click(Page(sheet), b.Id);
      PropSheet_PressButton(sheet, PSBTN_OK);
    });
    EXPECT_GT(ShowOptionsDialog(OPT_PAGE_OTHER), 0);
    EXPECT_EQ(kKept | b.Bit, g_App.Settings.Option1) << b.Id;
  }
  // Backup on with a quoted file and too many days; written and read again.
  g_App.Settings.Option1 = 0;
  // A nonzero LastBackup lets the check after OK see it reset to 0 by turning backup on.
  g_App.Settings.LastBackup = 77;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = Page(sheet);
    // The file field stays disabled until backup is turned on, and turning it on enables Apply at
    // once.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1362)));
    Click(page, 1361);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1362)));
    EXPECT_TRUE(ApplyEnabled(sheet));
    SetDlgItemTextW(page, 1362, L"\"C:\\Backups\\vn.ini\"");
    // 150 is above the limit and comes back as 99, and the quotes around the file are removed
    // before storing.
    SetDlgItemTextW(page, 1363, L"150");
    PropSheet_PressButton(sheet, PSBTN_OK);
  });
  EXPECT_GT(ShowOptionsDialog(OPT_PAGE_OTHER), 0);
  EXPECT_EQ(1u, g_App.Settings.Option1);
  EXPECT_EQ(99, g_App.Settings.BackupCycle);
  EXPECT_STREQ(L"C:\\Backups\\vn.ini", g_App.Settings.BackupFile);
  EXPECT_EQ(0u, g_App.Settings.LastBackup);
  std::wstring days, file;
  int row = -1;
  // Opens the sheet again to check that the stored values fill the fields, with the days shown as
  // clamped.
  WhenDialogOpens([&](HWND sheet) {
    HWND page = Page(sheet);
    wchar_t text[300];
    GetDlgItemTextW(page, 1363, text, 300);
    days = text;
    GetDlgItemTextW(page, 1362, text, 300);
    file = text;
    row = (int)SendDlgItemMessageW(page, 1063, CB_GETCURSEL, 0, 0);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(OPT_PAGE_OTHER);
  EXPECT_EQ(L"99", days);
  EXPECT_EQ(L"C:\\Backups\\vn.ini", file);
  EXPECT_EQ(3, row);  // Normal
}

// Turning on backup, editing the file, toggling a box and moving the combo must all be dropped by
// Cancel, both in memory and on disk.
TEST_F(SheetPagesTest, OtherPageCancelLeavesTheFilesAlone) {
  WriteAll();
  SettingsState before = g_App.Settings;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = Page(sheet);
    Click(page, 1361);
    SetDlgItemTextW(page, 1362, L"C:\\x.ini");
    Click(page, 1367);
    SendDlgItemMessageW(page, 1063, CB_SETCURSEL, 5, 0);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(OPT_PAGE_OTHER);
  EXPECT_EQ(before.Option1, g_App.Settings.Option1);
  EXPECT_EQ(before.Priority, g_App.Settings.Priority);
  EXPECT_EQ(files_, Snapshot());
}

// --- Pages ----------------------------------------------------------------------------------

TEST(PageNumbers, ATypedNumberNamesAnotherExistingPage) {
  struct Case {
    const wchar_t* Text;
    int Count, Current, Page;
  };
  // The text is a one-based page number and the result a zero-based index. With three pages and
  // page 0 current, "2" gives 1. "1" gives -1 because it names the current page, as do numbers out
  // of range, empty text, non-numbers and overflow.
  const Case cases[] = {{L"2", 3, 0, 1}, {L"1", 3, 0, -1}, {L"3", 3, 0, 2}, {L"4", 3, 0, -1}, {L"0", 3, 0, -1},
                        {L"", 3, 0, -1}, {L"x", 3, 0, -1}, {L"99999999999", 3, 0, -1}, {L"1", 3, 2, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.Page, PageOfNumberText(c.Text, c.Count, c.Current)) << c.Text;
}

TEST_F(SheetPagesTest, PagesPageRenamesFlagsAndSwitchesPagesLive) {
  WriteAll();
  ItemStore& s = g_App.Store;
  s.CurrentPage = 0;
  std::wstring nameOfSecond;
  bool applyAfterSave = true, applyAfterCopy = false;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = Page(sheet);
    // With two pages the page-number field starts enabled.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1165)));
    SetDlgItemTextW(page, 1380, L"Work");
    EXPECT_STREQ(L"Work", s.Pages[0].Name);
    // Clearing the name field leaves the page with no name at all rather than an empty string.
    SetDlgItemTextW(page, 1380, L"");
    EXPECT_EQ(nullptr, s.Pages[0].Name);
    Click(page, 1346);
    EXPECT_EQ(0x2, s.Pages[0].Flag);
    // Typing a page number switches the current page live and loads that page's name into the name
    // field.
    SetDlgItemTextW(page, 1165, L"2");
    EXPECT_EQ(1, s.CurrentPage);
    wchar_t text[64];
    GetDlgItemTextW(page, 1380, text, 64);
    nameOfSecond = text;
    EXPECT_EQ(nullptr, s.Pages[0].Name);  // showing the page is no edit of it
    Click(page, 1345);
    EXPECT_EQ(0x1, s.Pages[1].Flag);
    // Apply is cleared so the next two readings show which button marks a change: 1360 copies the
    // page design to the default without enabling Apply, and 1359 copies it to page 0 and does.
    PropSheet_UnChanged(sheet, page);
    s.Pages[1].Design.Sets[0].BG1 = RGB(1, 2, 3);
    Click(page, 1360);
    applyAfterSave = ApplyEnabled(sheet);
    EXPECT_EQ(RGB(1, 2, 3), g_App.Design.PageDefault.Sets[0].BG1);
    Click(page, 1359);
    applyAfterCopy = ApplyEnabled(sheet);
    EXPECT_EQ(RGB(1, 2, 3), s.Pages[0].Design.Sets[0].BG1);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(OPT_PAGE_PAGES);
  EXPECT_EQ(L"Games", nameOfSecond);
  EXPECT_FALSE(applyAfterSave);
  EXPECT_TRUE(applyAfterCopy);
  // Cancel: names, flags and designs back, the files as they were.
  EXPECT_STREQ(L"Tools", s.Pages[0].Name);
  EXPECT_EQ(0, s.Pages[0].Flag);
  EXPECT_EQ(0, s.Pages[1].Flag);
  EXPECT_NE(RGB(1, 2, 3), s.Pages[0].Design.Sets[0].BG1);
  EXPECT_NE(RGB(1, 2, 3), g_App.Design.PageDefault.Sets[0].BG1);
  EXPECT_EQ(files_, Snapshot());
}

TEST_F(SheetPagesTest, PreviewsAndDesignButtonsOpenTheDesignOfTheirKind) {
  WriteAll();
  struct Case {
    int Id;
    bool Ok;
    const wchar_t* Title;
  };
  wchar_t tab[128], button[128];
  LoadStoreString(306, tab, 128);
  LoadStoreString(307, button, 128);
  // Each case clicks a control that opens a design dialog, closes it with OK or Cancel, and
  // expects the dialog's title to be one of the two loaded store strings.
  const Case cases[] = {{1347, true, tab}, {1350, false, tab}, {1353, true, button}, {1358, false, button}};
  for (const Case& c : cases) {
    std::wstring title;
    // Starts opposite to the expected value, so the check fails if the callback never runs.
    bool changed = !c.Ok;
    WhenDialogOpens([&](HWND sheet) {
      HWND page = Page(sheet);
      // Registered inside the sheet's callback, this second callback runs for the design dialog
      // that the click below opens.
      WhenDialogOpens([&](HWND design) {
        wchar_t text[128];
        GetWindowTextW(design, text, 128);
        title = text;
        ClickButton(design, c.Ok ? IDOK : IDCANCEL);
      });
      // Apply must be off before the click, so any change afterwards comes from closing the design
      // dialog with OK.
      EXPECT_FALSE(ApplyEnabled(sheet)) << c.Id;
      Click(page, c.Id);
      changed = ApplyEnabled(sheet);
      PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    ShowOptionsDialog(OPT_PAGE_PAGES);
    EXPECT_EQ(c.Title, title) << c.Id;
    EXPECT_EQ(c.Ok, changed) << c.Id;
  }
  EXPECT_EQ(files_, Snapshot());
}

TEST_F(SheetPagesTest, WithOnePageThePageNumberIsDisabled) {
  // Deleting the current second page leaves one page, and the page-number field must then be
  // disabled.
  g_App.Store.CurrentPage = 1;
  ASSERT_EQ(1, DeletePage());
  ASSERT_EQ(1, g_App.Store.PageCount);
  bool enabled = true;
  WhenDialogOpens([&](HWND sheet) {
    enabled = IsWindowEnabled(GetDlgItem(Page(sheet), 1165));
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(OPT_PAGE_PAGES);
  EXPECT_FALSE(enabled);
}

}  // namespace
