// First-run defaults, the automatic backup, export of the settings and the
// design.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>
#include <thread>

#include "state.h"
#include "render/design.h"
#include "resources/resource.h"
#include "store/backup.h"
#include "store/designfile.h"
#include "store/items.h"
#include "store/paths.h"
#include "store/lists.h"
#include "store/outlets.h"
#include "store/settings.h"
#include "support/settings_env.h"

namespace {

// Read-only view of the global settings: checks read through S(), while the tests write through
// g_App.Settings directly.
const SettingsState& S() { return g_App.Settings; }

// Formats a value as eight zero-padded lowercase hex digits, so 0x1a becomes "0000001a". This is
// the form the settings file uses for the version and day stamps, as the LastBackup= check further
// down relies on.
std::wstring Hex8(UINT v) {
  wchar_t buf[16];
  wsprintfW(buf, L"%08x", v);
  return buf;
}

// Display name of a shell special folder on the machine running the test, so the expected
// first-run file matches locally named folders. It gives an empty string when the location cannot
// be had, and the zeroed info also leaves it empty if SHGetFileInfoW fills nothing. The item list
// is freed only after SHGetFileInfoW has used it.
std::wstring ShellName(int csidl) {
  LPITEMIDLIST pidl = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &pidl))) return L"";
  SHFILEINFOW info = {};
  SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_DISPLAYNAME);
  CoTaskMemFree(pidl);
  return info.szDisplayName;
}

// Current user's name for building the "<user>_Backup.ini" path, or an empty string if
// GetUserNameW fails. The buffer holds 257 characters and len starts at that size.
std::wstring UserName() {
  wchar_t user[257];
  DWORD len = 257;
  return GetUserNameW(user, &len) ? user : L"";
}

// ---- first run ------------------------------------------------------------------

TEST(FirstRun, WritesTheDefaultsOfANewInstallation) {
  // SettingsEnv starts each test with its own settings folder, and a first read there produces the
  // defaults.
  SettingsEnv env;
  ASSERT_EQ(1, ReadSettings());
  std::wstring backup = env.File((UserName() + L"_Backup.ini").c_str());

  // The fixture is stored as raw bytes. Two leading bytes are skipped and the rest is read as
  // UTF-16 units, so a 42-byte fixture gives 20 characters.
  std::string fixture = SettingsFixture(L"firstrun\\expected.ini");
  ASSERT_GT(fixture.size(), 2u);
  std::wstring expected(reinterpret_cast<const wchar_t*>(fixture.data() + 2), (fixture.size() - 2) / 2);
  // Each placeholder stands for a value that depends on the build, the run or the machine, so it
  // is filled in before the whole text is compared.
  ReplaceAll(expected, L"@VERSION@", Hex8(GetModuleVersion(nullptr)));
  ReplaceAll(expected, L"@TODAY@", Hex8(SettingsEnv::kToday));
  ReplaceAll(expected, L"@BACKUPFILE@", backup);
  ReplaceAll(expected, L"@LANGUAGE@", g_App.LangFile);
  ReplaceAll(expected, L"@NAME_DRIVES@", ShellName(CSIDL_DRIVES));
  ReplaceAll(expected, L"@NAME_CONTROLS@", ShellName(CSIDL_CONTROLS));
  ReplaceAll(expected, L"@NAME_PERSONAL@", ShellName(CSIDL_PERSONAL));
  ReplaceAll(expected, L"@NAME_BITBUCKET@", ShellName(CSIDL_BITBUCKET));
  EXPECT_EQ(expected, env.Text(L"Vantrel.ini"));
  EXPECT_TRUE(env.Exists(L"Design.ini"));
  EXPECT_FALSE(env.Exists(L"Vantrel.ini.bad"));
  // A clean first run shows no message box at all.
  EXPECT_TRUE(env.Messages.Calls.empty());

  // In memory as well as in the file; a second start reads the same back.
  ASSERT_EQ(3, g_App.Store.PageCount);
  ASSERT_EQ(5, g_App.Store.Pages[0].Count);
  EXPECT_EQ(0x14065u, g_App.Store.PageButtons[0][4]->Type);
  EXPECT_EQ(10, g_App.Store.Refs.MaxMemories);
  ASSERT_NE(nullptr, g_App.Store.Refs.History);
  // Corners get their least margin from the start, not only once read back.
  for (int t = 0; t < 4; t++) {
    EXPECT_EQ(1, S().EdgeMargins[t].cx) << t;
    EXPECT_EQ(1, S().EdgeMargins[t].cy) << t;
  }
  EXPECT_EQ(0, S().EdgeMargins[4].cx);
  // The second read must leave the file byte for byte as the first run wrote it, so reading back
  // rewrites nothing.
  std::string written = env.Bytes(L"Vantrel.ini");
  ASSERT_EQ(1, ReadSettings());
  EXPECT_EQ(written, env.Bytes(L"Vantrel.ini"));
  EXPECT_EQ(5, g_App.Store.Pages[0].Count);
  EXPECT_EQ(0x221, S().Keyboard[0]);
  EXPECT_EQ(1, S().EdgeMargins[0].cx);
}

// A default button the store runs out of memory for after classifying it:
// what the classification gave the template (a tip, an icon) goes with it.
std::vector<void*> s_classifiedTexts, s_freedBlocks;
// The hooks below are lambdas without captures, so they share their state through these
// namespace-scope variables.
HICON s_classifiedIcon;
int s_failNext;

TEST(FirstRun, ADefaultButtonWithoutMemoryLeavesNothingOfItsTemplate) {
  SettingsEnv env;
  StoreOutlets saved = g_StoreOutlets;
  s_classifiedTexts.clear();
  s_freedBlocks.clear();
  s_classifiedIcon = nullptr;
  s_failNext = 0;
  // Acts only on the first classification, while s_classifiedIcon is still null. It gives the
  // template a tip and an icon, records the name and tip pointers, and arms the next allocation to
  // fail.
  g_StoreOutlets.ClassifyItemTarget = [](ButtonInfo* b, int) {
    if (s_classifiedIcon) return;
    b->Tip = StoreDupString(L"tip");
    b->Icon[0] = s_classifiedIcon = CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
    s_classifiedTexts = {b->Name, b->Tip};
    s_failNext = 1;  // the new button's record
  };
  // Returns the armed flag once and clears it, so exactly one allocation fails: the one that
  // follows the classification.
  g_StoreFailAllocation = [] {
    int fail = s_failNext;
    s_failNext = 0;
    return fail;
  };
  // Records every block the store frees, so the test can check that the template's texts were
  // among them.
  g_StoreFreeing = [](void* block) {
    s_freedBlocks.push_back(block);
    return 0;
  };
  ReadSettings();
  // Hooks are restored before any assertion, because a failing ASSERT returns early and would
  // leave them installed for later tests.
  g_StoreFailAllocation = nullptr;
  g_StoreFreeing = nullptr;
  g_StoreOutlets = saved;
  ASSERT_TRUE(s_classifiedIcon);
  EXPECT_TRUE(env.Messages.Shown(IDS_ERR_MEMORY));
  for (void* text : s_classifiedTexts)
    EXPECT_NE(s_freedBlocks.end(), std::find(s_freedBlocks.begin(), s_freedBlocks.end(), text)) << "a text leaked";
  ICONINFO info = {};
  // GetIconInfo fails on a destroyed icon handle, so FALSE shows the copied icon was released.
  EXPECT_FALSE(GetIconInfo(s_classifiedIcon, &info)) << "the icon leaked";
}

// The default pages' design is part of what a first run writes, so that the
// next start draws the pages as the first one did and rewrites nothing.
TEST(FirstRun, TheDefaultPageDesignIsWrittenAndReadBack) {
  SettingsEnv env;
  ASSERT_EQ(1, ReadSettings());
  // A fresh InitPageDesign result is the reference that every page read back must equal byte for
  // byte.
  PageDesign def = {};
  InitPageDesign(&def);
  EXPECT_EQ(0xFFFFFFu, def.Sets[PD_BUTTONN].BG1);
  std::wstring design = env.Text(L"Design.ini");
  // The sections must appear in order: [PageDefault], then [Page000] to [Page002]. Each search
  // starts past the previous match, and no fourth page may follow, since three pages are created.
  size_t at = design.find(L"\r\n[PageDefault]\r\n");
  ASSERT_NE(std::wstring::npos, at);
  for (const wchar_t* page : {L"\r\n[Page000]\r\n", L"\r\n[Page001]\r\n", L"\r\n[Page002]\r\n"}) {
    size_t next = design.find(page, at + 1);
    ASSERT_NE(std::wstring::npos, next);
    at = next;
  }
  EXPECT_EQ(std::wstring::npos, design.find(L"[Page003]"));

  std::string settings = env.Bytes(L"Vantrel.ini"), designBytes = env.Bytes(L"Design.ini");
  // Starts two and three: each page's design is zeroed first, so the values compared can only come
  // from Design.ini and not from what the last read left behind.
  for (int start = 2; start <= 3; start++) {
    SCOPED_TRACE(start);
    ItemStore& st = g_App.Store;
    for (int i = 0; i < st.PageCount; i++) memset(&st.Pages[i].Design, 0, sizeof(PageDesign));
    ASSERT_EQ(1, ReadSettings());
    ASSERT_EQ(3, st.PageCount);
    for (int i = 0; i < 3; i++) EXPECT_EQ(0, memcmp(&def, &st.Pages[i].Design, sizeof def)) << "page " << i;
    // Saving what was read changes neither file.
    ASSERT_EQ(1, WriteSettings(nullptr, 0));
    EXPECT_EQ(settings, env.Bytes(L"Vantrel.ini"));
    EXPECT_EQ(designBytes, env.Bytes(L"Design.ini"));
  }
  EXPECT_TRUE(env.Messages.Calls.empty());
}

// Settings lost, or whose page list cannot be read, beside a design of the
// user's: the first-run set-up keeps that design on disk and uses it.
TEST(FirstRun, AUsersDesignIsKeptBesideLostOrBadSettings) {
  const struct {
    const char* What;
    const wchar_t* Settings;  // null: no file
  } cases[] = {
      {"no settings file", nullptr},
      {"a page list that cannot be read", L"\r\n[General]\r\nVersion=@VERSION@\r\nLanguage=Japanese\r\n\r\n[Pages]\r\nCount=0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    SettingsEnv env;
    // The user's design is written with two changed values and its bytes kept, then the designs
    // are reset so 9 and 13 can only come back by reading the file.
    ResetAllDesigns();
    g_App.Design.ViewMode[0].ButtonNumX = 9;
    g_App.Design.ViewMode[0].Margin[MARGIN_CAPTION].left = 13;
    ASSERT_EQ(1, WriteDesign(nullptr, nullptr));
    std::string mine = env.Bytes(L"Design.ini");
    ResetAllDesigns();
    // The second case writes the current version but a page list with Count=0, which is the page
    // list that cannot be read.
    if (c.Settings) {
      std::wstring text = c.Settings;
      ReplaceAll(text, L"@VERSION@", Hex8(GetModuleVersion(nullptr)));
      ASSERT_TRUE(WriteUtf16File(env.File(L"Vantrel.ini"), text));
    }
    ASSERT_EQ(1, ReadSettings());
    // The first-run set-up still builds its three default pages.
    EXPECT_EQ(3, g_App.Store.PageCount);
    EXPECT_EQ(mine, env.Bytes(L"Design.ini")) << "the design was replaced";
    EXPECT_EQ(9, g_App.Design.ViewMode[0].ButtonNumX);
    EXPECT_EQ(13, g_App.Design.ViewMode[0].Margin[MARGIN_CAPTION].left);
    // Reset so the next case and later tests start from the default design.
    ResetAllDesigns();
  }
}

// A backup file left from an earlier installation is reported once, at the first run that finds
// it.
TEST(FirstRun, WarnsOnceAboutAnEarlierBackupFile) {
  SettingsEnv env;
  std::wstring backup = env.File((UserName() + L"_Backup.ini").c_str());
  ASSERT_TRUE(WriteUtf16File(backup, L"\r\n[General]\r\n"));
  ASSERT_EQ(1, ReadSettings());
  ASSERT_EQ(1, env.Messages.Count(IDS_PREVIOUS_BACKUP));
  const RecordedMessage* m = env.Messages.Last();
  EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), m->Flags & MB_ICONMASK);
  EXPECT_EQ(std::wstring(L"Vantrel"), m->Caption);
  EXPECT_EQ(std::wstring(L"A previous backup file was found.\n\n") + backup +
                L"\n\nThis file will be overwritten within 3 day(s) by the current settings.\n"
                L"Move it to another folder if you want to keep it.",
            m->Text);
  // The flag that would let the message hide itself is clear, so the warning stays until
  // dismissed.
  EXPECT_EQ(0u, m->UiStateFlags & UIS_AUTOHIDE_ALLOWED);
  // The next start reads the file and says nothing.
  ASSERT_EQ(1, ReadSettings());
  EXPECT_EQ(1, env.Messages.Count(IDS_PREVIOUS_BACKUP));
}

TEST(FirstRun, DefaultListNames) {
  SettingsEnv env;
  // A second argument of 0 gives a page name with the number as is; 1 gives a submenu name padded
  // to two digits. Both strings belong to the store and are freed with StoreFree.
  wchar_t* page = MakeDefaultListName(12, 0);
  wchar_t* menu = MakeDefaultListName(3, 1);
  ASSERT_NE(nullptr, page);
  ASSERT_NE(nullptr, menu);
  EXPECT_EQ(std::wstring(L"Page 12"), page);
  EXPECT_EQ(std::wstring(L"Submenu 03"), menu);
  StoreFree(page);
  StoreFree(menu);
}

// ---- range check ---------------------------------------------------------------

TEST(Validate, EveryReplacementMarksTheSettingsOnceShown) {
  SettingsEnv env;
  // Out-of-range values are replaced: Alpha 10 becomes 255 and an icon size of 300 becomes 16.
  // PendingSave is set only once RS_TRACK_CHANGES is on and something was actually replaced.
  ResetSettings();
  g_App.Settings.Alpha = 10;
  ValidateGlobalSettings();
  EXPECT_EQ(255, S().Alpha);
  EXPECT_EQ(0, S().PendingSave) << "not tracked before the launcher was shown";
  g_App.RunState |= RS_TRACK_CHANGES;
  ValidateGlobalSettings();
  EXPECT_EQ(0, S().PendingSave) << "nothing to replace";
  g_App.Settings.SubMenu.IconSize = 300;
  ValidateGlobalSettings();
  EXPECT_EQ(16, S().SubMenu.IconSize);
  EXPECT_EQ(1, S().PendingSave);
}

// ---- automatic backup -----------------------------------------------------------

class AutoBackupTest : public ::testing::Test {
 protected:
  SettingsEnv env;
  std::wstring backup;

  // Loads the round-trip settings, points the backup at backup.ini in the test folder, and turns
  // the automatic backup on with a 3-day cycle.
  void SetUp() override {
    ASSERT_TRUE(env.Install(L"roundtrip\\Vantrel.ini"));
    ASSERT_EQ(1, ReadSettings());
    backup = env.File(L"backup.ini");
    SetBackupFile(backup.c_str());
    g_App.Settings.Option1 |= OPT1_AUTO_BACKUP;
    g_App.Settings.BackupCycle = 3;
  }
  // The old store string is freed before the new one is duplicated, so repeated calls leak
  // nothing.
  void SetBackupFile(const wchar_t* path) {
    StoreFree(g_App.Settings.BackupFile);
    g_App.Settings.BackupFile = StoreDupString(path);
  }
};

TEST_F(AutoBackupTest, WritesEveryCycleAndMovesTheDayOn) {
  // Two days since the last backup is short of the 3-day cycle and writes nothing. At exactly
  // three days the backup is written and LastBackup becomes today.
  g_App.Settings.LastBackup = SettingsEnv::kToday - 2;
  EXPECT_EQ(0, AutoBackupSettings());
  EXPECT_FALSE(env.Exists(L"backup.ini"));
  g_App.Settings.LastBackup = SettingsEnv::kToday - 3;
  EXPECT_EQ(1, AutoBackupSettings());
  EXPECT_EQ(SettingsEnv::kToday, S().LastBackup);
  std::wstring text = env.Text(L"backup.ini");
  EXPECT_EQ(0u, text.find(L"\r\n[General]\r\n"));
  EXPECT_NE(std::wstring::npos, text.find(L"\r\n[SubMenus]\r\n"));
  EXPECT_NE(std::wstring::npos, text.find(L"\r\n[Window]\r\n")) << "the design follows the settings";
  // The backup records the new LastBackup, so it is taken after the day is moved on.
  EXPECT_NE(std::wstring::npos, text.find(L"LastBackup=" + Hex8(SettingsEnv::kToday)));
  // Same day again: nothing to do.
  EXPECT_EQ(0, AutoBackupSettings());
  // Three more days make the next cycle due again.
  SettingsEnv::SetToday(SettingsEnv::kToday + 3);
  EXPECT_EQ(1, AutoBackupSettings());
  EXPECT_TRUE(env.Messages.Calls.empty());
}

TEST_F(AutoBackupTest, RunsOnlyOnTheThreadThatOwnsTheWindow) {
  // A message-only window stands in as the main window. From a worker thread the backup returns 0
  // and writes nothing; on the owning thread it runs.
  HWND window = CreateWindowW(L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);
  g_App.MainWnd = window;
  g_App.Settings.LastBackup = 0;
  int fromWorker = -1;
  std::thread worker([&] { fromWorker = AutoBackupSettings(); });
  worker.join();
  EXPECT_EQ(0, fromWorker);
  EXPECT_FALSE(env.Exists(L"backup.ini"));
  EXPECT_EQ(1, AutoBackupSettings());
  EXPECT_TRUE(env.Exists(L"backup.ini"));
  g_App.MainWnd = nullptr;
  DestroyWindow(window);
}

TEST_F(AutoBackupTest, ClockSetBackGivesABackupAtTheNextCheck) {
  // A last backup 40 days in the future means the clock went back. Validation resets it to 0, so
  // the next check backs up at once.
  g_App.Settings.LastBackup = SettingsEnv::kToday + 40;
  ValidateGlobalSettings();
  EXPECT_EQ(0u, S().LastBackup);
  EXPECT_EQ(1, AutoBackupSettings());
}

TEST_F(AutoBackupTest, ExpandsVariablesAndCreatesMissingFolders) {
  // The variable expands to the test folder, and the missing folders one and two are created on
  // the way. The variable is removed afterwards.
  ASSERT_TRUE(SetEnvironmentVariableW(L"VNBACKUPTEST", env.Dir.Path.c_str()));
  SetBackupFile(L"%VNBACKUPTEST%\\one\\two\\backup.ini");
  g_App.Settings.LastBackup = 0;
  EXPECT_EQ(1, AutoBackupSettings());
  EXPECT_TRUE(env.Exists(L"one\\two\\backup.ini"));
  SetEnvironmentVariableW(L"VNBACKUPTEST", nullptr);
}

// Auto backup turned off, an open dialog, an empty path and a path ending in a backslash each
// return 0. LastBackup stays 0, so the next check tries again.
TEST_F(AutoBackupTest, RefusesWhenOffBusyOrWithoutAFile) {
  g_App.Settings.LastBackup = 0;
  g_App.Settings.Option1 &= ~OPT1_AUTO_BACKUP;
  EXPECT_EQ(0, AutoBackupSettings());
  g_App.Settings.Option1 |= OPT1_AUTO_BACKUP;
  g_App.OpenDialogCount = 1;
  EXPECT_EQ(0, AutoBackupSettings());
  g_App.OpenDialogCount = 0;
  SetBackupFile(L"");
  EXPECT_EQ(0, AutoBackupSettings());
  SetBackupFile((env.Dir.Path + L"\\folder\\").c_str());
  EXPECT_EQ(0, AutoBackupSettings());
  EXPECT_EQ(0u, S().LastBackup);
  EXPECT_TRUE(env.Messages.Calls.empty());
}

TEST_F(AutoBackupTest, FailingBackupIsSilentKeepsTheOldFileAndWaitsACycle) {
  std::string old = Utf16Bytes(L"\r\n[General]\r\nold backup\r\n");
  ASSERT_TRUE(WriteFileBytes(backup, old));
  g_App.Settings.LastBackup = 0;
  {
    // One write is made to fail. The old backup survives untouched, no .tmp file is left, and no
    // message appears.
    FailingWrites failing(1);
    EXPECT_EQ(0, AutoBackupSettings());
    EXPECT_EQ(1, failing.Calls);
  }
  EXPECT_EQ(old, env.Bytes(L"backup.ini"));
  EXPECT_FALSE(env.Exists(L"backup.ini.tmp"));
  EXPECT_TRUE(env.Messages.Calls.empty());
  // The day still moves on after a failure, so the next attempt waits a full cycle.
  EXPECT_EQ(SettingsEnv::kToday, S().LastBackup);
  EXPECT_EQ(0, AutoBackupSettings());
}

TEST_F(AutoBackupTest, UnwritableFolderIsSilent) {
  // A file where a folder should be: the folder cannot be made.
  ASSERT_TRUE(WriteFileBytes(env.File(L"blocked"), "x"));
  SetBackupFile((env.Dir.Path + L"\\blocked\\sub\\backup.ini").c_str());
  g_App.Settings.LastBackup = 0;
  EXPECT_EQ(0, AutoBackupSettings());
  EXPECT_TRUE(env.Messages.Calls.empty());
}

// ---- export ------------------------------------------------------------------------

class ExportTest : public ::testing::Test {
 protected:
  SettingsEnv env;
  // Records each file dialog shown and answers with Result and Chosen.
  FileDialogRecorder dialog;

  void SetUp() override {
    ASSERT_TRUE(env.Install(L"roundtrip\\Vantrel.ini"));
    ASSERT_EQ(1, ReadSettings());
  }
};

TEST_F(ExportTest, SettingsGoToTheChosenFileWithTheDesign) {
  // The backup file's folder does not exist: the data folder is proposed.
  StoreFree(g_App.Settings.BackupFile);
  g_App.Settings.BackupFile = StoreDupString(env.File(L"no such folder\\backup.ini").c_str());
  // Settings are saved first so Vantrel.ini matches what the export writes. Because the backup's
  // folder is missing, Vantrel.ini in the data folder is proposed.
  ASSERT_EQ(1, WriteSettings(nullptr, 0));
  dialog.Result = TRUE;
  dialog.Chosen = env.File(L"exported.ini");
  ASSERT_EQ(1, ExportSettings(EXPORT_SETTINGS));
  ASSERT_EQ(1u, dialog.Calls.size());
  const RecordedFileDialog& d = dialog.Calls[0];
  EXPECT_FALSE(d.Open);
  EXPECT_EQ(env.File(L"Vantrel.ini"), d.File);
  EXPECT_NE(0u, d.Flags & OFN_OVERWRITEPROMPT);
  EXPECT_NE(std::wstring::npos, d.Filter.find(L"Setting Data Files"));
  std::wstring settings = env.Text(L"Vantrel.ini");
  std::wstring exported = env.Text(L"exported.ini");
  // The export begins with the full settings text, and the design's [Skin] section comes after it.
  EXPECT_EQ(0u, exported.find(settings));
  EXPECT_NE(std::wstring::npos, exported.find(L"\r\n[Skin]\r\n", settings.size()));
  EXPECT_TRUE(env.Messages.Calls.empty());
}

TEST_F(ExportTest, DesignGoesAloneAndTheBackupFolderIsProposed) {
  CreateDirectoryW(env.File(L"keep").c_str(), nullptr);
  StoreFree(g_App.Settings.BackupFile);
  g_App.Settings.BackupFile = StoreDupString(env.File(L"keep\\mine.ini").c_str());
  dialog.Result = TRUE;
  dialog.Chosen = env.File(L"keep\\look.ini");
  ASSERT_EQ(1, ExportSettings(EXPORT_DESIGN));
  // For a design export, Design.ini is proposed in the backup file's folder because that folder
  // exists.
  EXPECT_EQ(env.File(L"keep\\Design.ini"), dialog.Calls[0].File);
  std::wstring text = env.Text(L"keep\\look.ini");
  EXPECT_EQ(0u, text.find(L"\r\n[Skin]\r\n"));
  EXPECT_EQ(std::wstring::npos, text.find(L"[General]"));
}

TEST_F(ExportTest, CancelAndOpenDialogsDoNothing) {
  dialog.Result = FALSE;
  // A cancelled dialog returns 0. With a dialog already open, the export returns 0 without showing
  // one, so only one call is recorded.
  EXPECT_EQ(0, ExportSettings(EXPORT_SETTINGS));
  g_App.OpenDialogCount = 1;
  dialog.Result = TRUE;
  dialog.Chosen = env.File(L"x.ini");
  EXPECT_EQ(0, ExportSettings(EXPORT_SETTINGS));
  EXPECT_EQ(1u, dialog.Calls.size());
  EXPECT_FALSE(env.Exists(L"x.ini"));
  EXPECT_TRUE(env.Messages.Calls.empty());
}

TEST_F(ExportTest, AFileThatCannotBeWrittenIsReported) {
  std::wstring missing = env.File(L"no such folder\\out.ini");
  dialog.Result = TRUE;
  for (int what : {EXPORT_SETTINGS, EXPORT_DESIGN}) {
    // Messages are cleared for each kind of export, so the single save error is counted per kind.
    env.Messages.Calls.clear();
    dialog.Chosen = missing;
    EXPECT_EQ(0, ExportSettings(what));
    EXPECT_EQ(1, env.Messages.Count(IDS_ERR_SAVE));
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), env.Messages.Last()->Flags & MB_ICONMASK);
  }
}

}  // namespace
