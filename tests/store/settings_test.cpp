// Vantrel.ini reading and writing: round trip against files written from the
// format by the fixture script, value ranges, ANSI files, broken files and
// writes that fail half way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state.h"
#include "resources/resource.h"
#include "store/backup.h"
#include "store/ini.h"
#include "store/items.h"
#include "store/outlets.h"
#include "store/paths.h"
#include "store/settings.h"
#include "support/settings_env.h"

// Returns text naming a broken store rule, or an empty string when every rule holds. The tests
// compare it with "" so that EXPECT_EQ prints the returned text when a check fails.
std::string CheckStoreInvariants();  // invariants_test.cpp

namespace {

// Read-only views of the global settings and item store. The tests check what ReadSettings left
// there and never change state through them.
const SettingsState& S() { return g_App.Settings; }
const ItemStore& Store() { return g_App.Store; }

// Maps a null pointer to "(null)" so that EXPECT_EQ can tell an absent string from an empty one.
// Str(nullptr) gives "(null)", while a FilerPath read from "FilerPath=" gives "".
std::wstring Str(const wchar_t* s) { return s ? s : L"(null)"; }

// A file of [General] lines and a page list that needs no repair.
std::wstring GeneralFile(const std::wstring& general, const std::wstring& more = L"") {
  // The caller's general lines land inside [General] because they come before any other header.
  // The "more" text follows them and must open with its own "\r\n[...]" header. After it come a
  // one-page list with no buttons and an empty [SubMenus], so the page part always reads.
  return L"\r\n[General]\r\nVersion=04020200\r\nLanguage=Japanese\r\n" + general + more +
         L"\r\n[Pages]\r\nCount=1\r\n\r\n[Page000]\r\nName=P\r\nCount=0\r\n\r\n[SubMenus]\r\nCount=0\r\n";
}

// Counts occurrences that do not overlap. Each search restarts just past the last match, so "aa"
// is found once in "aaa".
size_t CountOf(const std::wstring& text, const std::wstring& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::wstring::npos; at += what.size()) n++;
  return n;
}

// gtest builds a new fixture object for each TEST_F, so every test starts with its own
// SettingsEnv.
class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsEnv env;

  // An ASSERT inside a void helper returns only from the helper. The calling test goes on, and its
  // next ReadSettings check is what fails.
  void WriteSettingsText(const std::wstring& text) { ASSERT_TRUE(WriteUtf16File(env.File(L"Vantrel.ini"), text)); }
};

// ---- round trip -------------------------------------------------------------------

TEST_F(SettingsFileTest, CurrentFileIsReadWithoutRewriteAndWrittenBackByteForByte) {
  // Install puts a fixture file in place. The bytes are kept so the test can prove that reading
  // alone leaves the file as it was.
  ASSERT_TRUE(env.Install(L"roundtrip\\Vantrel.ini"));
  std::string original = env.Bytes(L"Vantrel.ini");

  ASSERT_EQ(1, ReadSettings());
  EXPECT_EQ(original, env.Bytes(L"Vantrel.ini")) << "a current file is not rewritten on reading";
  // A file already at the current version gets no extra copy beside it.
  EXPECT_FALSE(env.Exists(L"Vantrel422.ini"));

  // A null path writes the default files. The full write also produces Design.ini and leaves no
  // Vantrel.ini.tmp once it has finished.
  ASSERT_EQ(1, WriteSettings(nullptr, 0));
  EXPECT_EQ(original, env.Bytes(L"Vantrel.ini"));
  EXPECT_TRUE(env.Exists(L"Design.ini"));
  EXPECT_FALSE(env.Exists(L"Vantrel.ini.tmp"));

  // Saving only the pages must also reproduce the file byte for byte. No message may have been
  // shown to the user during any of the three steps.
  ASSERT_EQ(1, SavePages(nullptr));
  EXPECT_EQ(original, env.Bytes(L"Vantrel.ini"));
  EXPECT_TRUE(env.Messages.Calls.empty());
}

TEST_F(SettingsFileTest, ReadingFillsEverySection) {
  ASSERT_TRUE(env.Install(L"roundtrip\\Vantrel.ini"));
  ASSERT_EQ(1, ReadSettings());
  const SettingsState& s = S();
  const References& r = Store().Refs;

  // Each expectation pins one value from the round-trip fixture, so a reader that drops or
  // misplaces a section fails here by name.
  EXPECT_EQ(0x04020200u, s.Version);
  EXPECT_EQ(-40, s.LastPosY);
  EXPECT_EQ(0x28B5u, s.DispOption);
  EXPECT_EQ(0x4000u, s.Priority);
  EXPECT_EQ(std::wstring(L"%APPDATA%\\Vantrel\\[old]\\backup.ini"), Str(s.BackupFile));
  EXPECT_EQ(std::wstring(L"Vantrel \u2014 Tools \u00fc"), Str(s.Caption));
  EXPECT_EQ(std::wstring(L"Japanese"), g_App.LangFile);
  EXPECT_EQ(10, r.MaxMemories);
  // Ref is an int, so a hex value with the top bit set is compared through a cast of the same
  // constant.
  EXPECT_EQ(static_cast<int>(0x80010001), r.History[1].Ref);
  EXPECT_EQ(0, r.History[3].Ref);
  ASSERT_EQ(2, r.ExcludedCount);
  EXPECT_EQ(0x30000, r.Excluded[1]);
  EXPECT_EQ(std::wstring(L"note[pad]"), Str(s.Search.LastWord));
  EXPECT_EQ(250, s.Unhook.DelayTime);
  ASSERT_EQ(2, s.TargetCount);
  EXPECT_EQ(std::wstring(L"MSPaintApp"), s.Targets[1].Class);
  EXPECT_EQ(24, s.SubMenu.IconSize);
  ASSERT_NE(nullptr, s.SubMenu.LastFolder);
  // The item-ID list is read from its hex text. Only its first ID's byte count is checked here.
  EXPECT_EQ(6, s.SubMenu.LastFolder->mkid.cb);
  EXPECT_EQ(2, r.HotKeys.Count);
  EXPECT_EQ(0x8000, r.HotKeys.Rows[2].List);
  EXPECT_EQ(0x1243, r.HotKeys.Rows[2].Code);
  EXPECT_EQ(3, s.ForceShutdown);
  EXPECT_EQ(0x80010000u, r.EdgeAssignment[15]);
  EXPECT_EQ(10, s.EdgeMargins[5].cx);
  EXPECT_EQ(0x6u, r.MousePlaceMask[87]);
  EXPECT_EQ(3, r.MouseTargets[87][2].Index);
  // Reading the mouse assignments also sets a run-state flag when one of them is a press-and-hold
  // action.
  EXPECT_TRUE(g_App.RunState & RS_HOLD_ACTION) << "action 87 is a press-and-hold action";
  EXPECT_EQ(400, r.Circle[0].MaxJump);
  ASSERT_EQ(2, r.AutoBoot[0].Count);
  EXPECT_EQ(0x8000, r.AutoBoot[0].Entries[1].List);
  EXPECT_EQ(-200, r.AutoBoot[2].Entries[0].Delay);
  ASSERT_EQ(2, s.PluginCount);
  EXPECT_EQ(std::wstring(L"Clock.dll"), s.Plugins[1]);

  ASSERT_EQ(3, Store().PageCount);
  EXPECT_EQ(std::wstring(L"Main [1]"), Str(Store().Pages[0].Name));
  EXPECT_EQ(1, Store().Pages[0].ScrollStat[1]);
  ASSERT_EQ(4, Store().Pages[0].Count);
  const ButtonInfo* b = Store().PageButtons[0][0];
  EXPECT_EQ(0x241, b->Keyboard);
  EXPECT_EQ(1, b->Position[1].PosX);
  EXPECT_EQ(0, b->Position[1].PosY);
  ASSERT_EQ(2, b->ChainBootCount);
  EXPECT_EQ(-100, b->ChainBoot[1].Delay);
  ASSERT_EQ(1, b->TargetWindowCount);
  EXPECT_EQ(std::wstring(L"Notepad"), b->TargetWindows[0].Class);
  // A button that holds a shell item carries no file path at the same time.
  const ButtonInfo* shell = Store().PageButtons[0][1];
  ASSERT_NE(nullptr, shell->ShellItem);
  EXPECT_EQ(4, shell->ShellItem->mkid.cb);
  EXPECT_EQ(nullptr, shell->File);
  const ButtonInfo* plugin = Store().PageButtons[0][3];
  ASSERT_NE(nullptr, plugin->PluginInts);
  EXPECT_EQ((std::vector<int>{3, -7}), *plugin->PluginInts);
  ASSERT_NE(nullptr, plugin->PluginStrs);
  ASSERT_EQ(2u, plugin->PluginStrs->size());
  // The stored "a[b" shows the writer's escape ("[" followed by a backslash) is undone on reading.
  // An empty plug-in string stays an entry rather than being dropped.
  EXPECT_EQ(std::wstring(L"a[b"), (*plugin->PluginStrs)[0]);
  EXPECT_EQ(std::wstring(L""), (*plugin->PluginStrs)[1]);
  EXPECT_EQ(-2, plugin->Overlay[0].OffsetX);

  ASSERT_EQ(2, Store().SubMenuCount);
  EXPECT_EQ(0x8000, Store().SubMenus[1].Page);
  EXPECT_EQ(0x8001, Store().SubMenuButtons[1][0]->List);
  EXPECT_EQ(1, Store().SubMenuButtons[0][1]->SubMenuIdx);
}

TEST_F(SettingsFileTest, SavingPagesTwiceLeavesOnePageList) {
  ASSERT_TRUE(env.Install(L"roundtrip\\Vantrel.ini"));
  ASSERT_EQ(1, ReadSettings());
  ASSERT_EQ(1, SavePages(nullptr));
  // A second save must replace the page list it wrote the first time, not append another one. So
  // each section header appears once.
  ASSERT_EQ(1, SavePages(nullptr));
  std::wstring text = env.Text(L"Vantrel.ini");
  EXPECT_EQ(1u, CountOf(text, L"[Pages]"));
  EXPECT_EQ(1u, CountOf(text, L"[SubMenus]"));
  EXPECT_EQ(1u, CountOf(text, L"[General]"));
}

TEST_F(SettingsFileTest, SavePagesWritesTheStoreAndKeepsEverythingBefore) {
  ASSERT_TRUE(env.Install(L"roundtrip\\Vantrel.ini"));
  ASSERT_EQ(1, ReadSettings());
  std::wstring before = env.Text(L"Vantrel.ini");
  ButtonInfo* b = g_App.Store.PageButtons[1][0];
  StoreFree(b->Name);
  b->Name = StoreDupString(L"Renamed [x]");
  // A setting changed in memory only: SavePages leaves the settings part alone.
  g_App.Settings.Alpha = 99;

  ASSERT_EQ(1, SavePages(nullptr));
  std::wstring after = env.Text(L"Vantrel.ini");
  // Everything before the first "\r\n[Pages]" is the settings part, which SavePages must copy
  // unchanged.
  size_t cut = before.find(L"\r\n[Pages]");
  ASSERT_NE(std::wstring::npos, cut);
  EXPECT_EQ(before.substr(0, cut), after.substr(0, cut));
  // A "[" inside a value is written followed by a backslash. So "Renamed [x]" appears as "Renamed
  // [\x]" and cannot be taken for a section header.
  EXPECT_NE(std::wstring::npos, after.find(L"Name=Renamed [\\x]\r\n"));
  EXPECT_EQ(std::wstring::npos, after.find(L"Alpha=99"));
}

TEST_F(SettingsFileTest, SavePagesFindsAPageListFarIntoTheFile) {
  // Long application targets put [Pages] well past the first read.
  std::wstring targets = L"\r\n[Suppression]\r\nCount=60\r\n";
  // Sixty targets, each with a 1000-character caption, push [Pages] far from the start of the
  // file.
  for (int i = 0; i < 60; i++) {
    wchar_t head[64];
    wsprintfW(head, L"\r\n[Target%03d]\r\nFlags=00000002\r\nExe=a.exe\r\nClass=\r\nCaption=", i);
    targets += head + std::wstring(1000, L'c') + L"\r\n";
  }
  WriteSettingsText(GeneralFile(L"", targets));
  ASSERT_EQ(1, ReadSettings());
  ASSERT_EQ(60, S().TargetCount);
  ASSERT_EQ(1, WriteSettings(nullptr, WS_SETTINGS_ONLY));
  std::string written = env.Bytes(L"Vantrel.ini");
  // This guards the setup. If the written file no longer passes 128 KiB, the test stops here
  // instead of passing without reaching a far page list.
  ASSERT_GT(written.size(), 128u * 1024);
  ASSERT_EQ(1, SavePages(nullptr));
  // SavePages must locate the page list wherever it lies and write back identical bytes.
  EXPECT_EQ(written, env.Bytes(L"Vantrel.ini"));
}

TEST_F(SettingsFileTest, SavePagesRewritesAnAnsiFileAsUtf16) {
  ASSERT_TRUE(env.Install(L"ansi\\Vantrel.ini"));
  ASSERT_EQ(1, ReadSettings());
  std::wstring caption = Str(S().Caption);
  // The file on disk is ANSI again (another program wrote it back).
  ASSERT_TRUE(env.Install(L"ansi\\Vantrel.ini"));
  ASSERT_EQ(1, SavePages(nullptr));
  std::wstring text = env.Text(L"Vantrel.ini");
  // FF FE is the little-endian UTF-16 byte-order mark, so the whole file, settings part included,
  // was converted. The caption found in it equals the one read from the ANSI text.
  EXPECT_EQ("\xFF\xFE", env.Bytes(L"Vantrel.ini").substr(0, 2));
  EXPECT_EQ(0u, text.find(L"\r\n[General]\r\n"));
  EXPECT_NE(std::wstring::npos, text.find(L"Caption=" + caption + L"\r\n"));
  EXPECT_EQ(1u, CountOf(text, L"[Pages]"));
}

TEST_F(SettingsFileTest, SavePagesWithoutAFileOrPageListReturnsZero) {
  // With no settings file at all there is nothing to save into. With a file that has no [Pages]
  // section, SavePages returns 0 and leaves the bytes untouched.
  EXPECT_EQ(0, SavePages(nullptr));
  WriteSettingsText(L"\r\n[General]\r\nAlpha=200\r\n");
  std::string before = env.Bytes(L"Vantrel.ini");
  EXPECT_EQ(0, SavePages(nullptr));
  EXPECT_EQ(before, env.Bytes(L"Vantrel.ini"));
}

TEST_F(SettingsFileTest, WriteSettingsWithPathCarriesTheDesignOrNot) {
  ASSERT_TRUE(env.Install(L"roundtrip\\Vantrel.ini"));
  ASSERT_EQ(1, ReadSettings());
  std::wstring full = env.File(L"full.ini");
  std::wstring only = env.File(L"only.ini");
  // A full write to a path gives settings followed by the design sections. The settings-only write
  // to another path must equal the default Vantrel.ini exactly.
  ASSERT_EQ(1, WriteSettings(full.c_str(), 0));
  // Settings only, with a path: the file is still ended and committed.
  ASSERT_EQ(1, WriteSettings(only.c_str(), WS_SETTINGS_ONLY));
  std::wstring settingsText = env.Text(L"Vantrel.ini");
  EXPECT_EQ(settingsText, env.Text(L"only.ini"));
  std::wstring fullText = env.Text(L"full.ini");
  // The full file begins with the settings text, and its [Skin] section is searched for only after
  // that text.
  EXPECT_EQ(0u, fullText.find(settingsText));
  EXPECT_NE(std::wstring::npos, fullText.find(L"\r\n[Skin]\r\n", settingsText.size()));
  EXPECT_NE(std::wstring::npos, fullText.find(L"\r\n[Window]\r\n"));
  // The second write works on the same file again: nothing held open.
  ASSERT_EQ(1, WriteSettings(only.c_str(), WS_SETTINGS_ONLY));
  EXPECT_TRUE(DeleteFileW(only.c_str()));
}

TEST_F(SettingsFileTest, PendingSaveClearsOnlyOnAWriteToTheDataFolder) {
  ASSERT_TRUE(env.Install(L"roundtrip\\Vantrel.ini"));
  ASSERT_EQ(1, ReadSettings());
  // The flag is cleared first, so the following checks see only what MarkSettingsChanged and the
  // writes do to it.
  g_App.Settings.PendingSave = 0;
  MarkSettingsChanged();
  EXPECT_EQ(0, S().PendingSave) << "changes are tracked only once the launcher was shown";
  g_App.RunState |= RS_TRACK_CHANGES;
  MarkSettingsChanged();
  EXPECT_EQ(1, S().PendingSave);
  // A write to any other path leaves the pending flag set. Only the write to the default data
  // files clears it.
  ASSERT_EQ(1, WriteSettings(env.File(L"copy.ini").c_str(), 0));
  EXPECT_EQ(1, S().PendingSave);
  ASSERT_EQ(1, WriteSettings(nullptr, 0));
  EXPECT_EQ(0, S().PendingSave);
}

// A plug-in list with numbers missing (an entry deleted by hand) keeps every
// name after the gap, also through the next write.
TEST_F(SettingsFileTest, PluginListGapsAreSkippedNotTheEnd) {
  // Each case pairs a [Plugins] body with the names that must be read from it. Names are kept in
  // file order, gaps are skipped, and a number at or past Count is ignored: Plugin005 with Count=2
  // is not read.
  struct Case {
    const wchar_t* Section;
    std::vector<std::wstring> Names;
  } cases[] = {
      {L"Count=4\r\nPlugin000=A.dll\r\nPlugin002=C.dll\r\nPlugin003=D.dll\r\n", {L"A.dll", L"C.dll", L"D.dll"}},
      {L"Count=3\r\nPlugin001=B.dll\r\nPlugin002=C.dll\r\n", {L"B.dll", L"C.dll"}},
      {L"Count=2\r\nPlugin000=A.dll\r\nPlugin005=F.dll\r\n", {L"A.dll"}},  // past the count
      {L"Count=2\r\n", {}},
  };
  for (const Case& c : cases) {
    WriteSettingsText(GeneralFile(L"", L"\r\n[Plugins]\r\n" + std::wstring(c.Section)));
    ASSERT_EQ(1, ReadSettings());
    // PluginCount bounds the Plugins array, so this copies exactly the names read.
    std::vector<std::wstring> read(S().Plugins, S().Plugins + S().PluginCount);
    EXPECT_EQ(c.Names, read) << c.Section;
    ASSERT_EQ(1, WriteSettings(nullptr, 0));
    ASSERT_EQ(1, ReadSettings());
    std::vector<std::wstring> again(S().Plugins, S().Plugins + S().PluginCount);
    EXPECT_EQ(c.Names, again) << c.Section;
    std::wstring text = env.Text(L"Vantrel.ini");
    // After the write the names are numbered again from 000 without gaps. A, C and D come back as
    // Plugin000, Plugin001 and Plugin002.
    for (size_t i = 0; i < c.Names.size(); i++) {
      wchar_t key[32];
      swprintf(key, 32, L"\r\nPlugin%03u=", (unsigned)i);
      EXPECT_NE(std::wstring::npos, text.find(key + c.Names[i] + L"\r\n")) << c.Section;
    }
  }
}

// ---- values and ranges ------------------------------------------------------------

struct RangeCase {
  // Lines that do not start with "\r" go into [General]. Lines that start with it are whole
  // sections placed after [General].
  const wchar_t* Lines;  // [General] lines, or sections after it
  const wchar_t* Name;
  // A function with no arguments that reads the field under test after ReadSettings.
  long long (*Get)();
  long long Expected;
};

// Turns an expression into a lambda without captures, which converts to the Get function pointer.
// The cast lets signed and unsigned fields both compare with the long long Expected.
#define FIELD(expr) [] { return static_cast<long long>(expr); }
// Where a limit matters, rows come in pairs on either side of it: HideDelay 10000 is kept while
// 10001 falls back to 300, and Alpha 25 is kept while 10 becomes 255. A missing [Keyboard] or
// [Mouse] section keeps the defaults, but a present one clears every entry it does not name.
const RangeCase kRangeCases[] = {
    {L"Alpha=10\r\n", L"Alpha 10", FIELD(S().Alpha), 255},
    {L"Alpha=25\r\n", L"Alpha 25", FIELD(S().Alpha), 25},
    {L"BackupCycle=0\r\n", L"BackupCycle 0", FIELD(S().BackupCycle), 3},
    {L"BackupCycle=99\r\n", L"BackupCycle 99", FIELD(S().BackupCycle), 99},
    {L"Priority=00000000\r\n", L"Priority 0", FIELD(S().Priority), 0x20},
    {L"Priority=00004000\r\n", L"Priority below normal", FIELD(S().Priority), 0x4000},
    {L"PressHoldG=-1\r\n", L"PressHoldG negative", FIELD(S().PressHoldG), 800},
    {L"HideDelay=10001\r\n", L"HideDelay 10001", FIELD(S().HideDelay), 300},
    {L"HideDelay=10000\r\n", L"HideDelay 10000", FIELD(S().HideDelay), 10000},
    {L"DragMenuDelay=-5\r\n", L"DragMenuDelay negative", FIELD(S().DragMenuDelay), 1500},
    {L"ShowPosX=-10001\r\n", L"ShowPosX", FIELD(S().ShowPosX), 0},
    {L"StandbyPosition=00000006\r\n", L"StandbyPosition", FIELD(S().StandbyPosition), 0},
    {L"TipsWidth=10001\r\n", L"TipsWidth", FIELD(S().TipsWidth), 0},
    {L"Status=000000ff\r\nOption1=00000018\r\n", L"Status masked", FIELD(S().Status), 0xF},
    {L"Status=00000006\r\nOption1=00b4e021\r\n", L"pin and restricted dropped", FIELD(S().Status), 0},
    {L"Option1=ffffffff\r\n", L"Option1 top bits", FIELD(S().Option1), 0x3FFFFFF},
    {L"KeyboardOption=00000007\r\n", L"KeyboardOption bit 1", FIELD(S().KeyboardOption), 5},
    {L"LastPage=5\r\n", L"LastPage past the pages", FIELD(S().LastPage), 0},
    {L"LastBackup=00030000\r\n", L"LastBackup in the future", FIELD(S().LastBackup), 0},
    {L"LastBackup=00025000\r\n", L"LastBackup in the past", FIELD(S().LastBackup), 0x25000},
    {L"", L"DispOption missing reads 0", FIELD(S().DispOption), 0},
    {L"", L"Restraint missing reads 0", FIELD(S().Restraint), 0},
    {L"\r\n[History]\r\nMaxMemories=101\r\n", L"MaxMemories 101", FIELD(Store().Refs.MaxMemories), 10},
    {L"\r\n[History]\r\nMaxMemories=0\r\n", L"MaxMemories 0", FIELD(Store().Refs.MaxMemories), 0},
    {L"", L"no [History]", FIELD(Store().Refs.MaxMemories), 10},
    {L"\r\n[SubMenu]\r\nIconSize=300\r\n", L"IconSize 300", FIELD(S().SubMenu.IconSize), 16},
    {L"\r\n[SubMenu]\r\nScrollInterval=5\r\n", L"ScrollInterval 5", FIELD(S().SubMenu.ScrollInterval), 80},
    {L"\r\n[SubMenu]\r\nColumns=0\r\n", L"Columns 0", FIELD(S().SubMenu.Columns), 1},
    {L"\r\n[FolderMenu]\r\nRows=7\r\n", L"old [FolderMenu]", FIELD(S().SubMenu.Rows), 7},
    {L"\r\n[Unhook]\r\nDelayTime=20000\r\n", L"DelayTime", FIELD(S().Unhook.DelayTime), 100},
    {L"\r\n[Circle0]\r\nNumber=0\r\n", L"circle Number 0", FIELD(Store().Refs.Circle[0].RequiredSteps), 7},
    {L"\r\n[Circle0]\r\nNumber=41\r\n", L"circle Number 41", FIELD(Store().Refs.Circle[0].RequiredSteps), 7},
    {L"\r\n[Circle1]\r\nMaximum=10000\r\nMinimum=5\r\n", L"circle Maximum", FIELD(Store().Refs.Circle[1].MaxJump),
     500},
    {L"\r\n[Circle1]\r\nMaximum=3\r\nMinimum=4\r\n", L"circle Maximum below Minimum",
     FIELD(Store().Refs.Circle[1].MaxJump), 500},
    {L"\r\n[Circle1]\r\nMinimum=100\r\n", L"circle Minimum", FIELD(Store().Refs.Circle[1].MinTravel), 5},
    {L"\r\n[Keyboard]\r\n[HotKey]\r\nCount=5000\r\n\r\n[HotKey000]\r\nCode=0241\r\n\r\n[HotKey001]\r\nCode=0242\r\n",
     L"HotKey Count 5000 read as found", FIELD(Store().Refs.HotKeys.Count), 1},
    {L"\r\n[Keyboard]\r\n[HotKey]\r\nCount=-3\r\n\r\n[HotKey000]\r\nCode=0241\r\n\r\n[HotKey001]\r\nCode=0242\r\n",
     L"HotKey Count negative", FIELD(Store().Refs.HotKeys.Count), 0},
    {L"\r\n[Edge]\r\nRange01=0\r\nRange02=-4\r\n", L"corner margin raised", FIELD(S().EdgeMargins[0].cy), 1},
    {L"\r\n[Edge]\r\nRange51=0\r\n", L"edge margin kept", FIELD(S().EdgeMargins[5].cx), 0},
    {L"\r\n[Keyboard]\r\nPage000=0241\r\n", L"keys cleared when [Keyboard] exists", FIELD(S().Keyboard[1]), 0},
    {L"", L"default keys without [Keyboard]", FIELD(S().Keyboard[1]), 0x222},
    {L"\r\n[Mouse]\r\nButton001=7\r\n", L"clicks cleared when [Mouse] exists", FIELD(S().Mouse.Button[0]), 0},
    {L"", L"default clicks without [Mouse]", FIELD(S().Mouse.Button[0]), 36},
};
#undef FIELD

TEST_F(SettingsFileTest, ValuesAreBroughtIntoRangeAfterReading) {
  for (const RangeCase& c : kRangeCases) {
    std::wstring lines = c.Lines;
    // An empty Lines string also counts as general, so it yields the plain minimal file.
    bool general = lines.empty() || lines[0] != L'\r';
    // Each case rewrites the file before reading, so no case sees values left by the one before
    // it.
    WriteSettingsText(general ? GeneralFile(lines) : GeneralFile(L"", lines));
    ASSERT_EQ(1, ReadSettings()) << c.Name;
    EXPECT_EQ(c.Expected, c.Get()) << c.Name;
  }
}

TEST_F(SettingsFileTest, MissingStringsKeepTheirValueAndEmptyOnesAreRead) {
  // Defaults are set first, then two strings are given values. The read must keep Caption, which
  // the file lacks, and empty FilerPath, which the file gives as "FilerPath=".
  ResetSettings();
  g_App.Settings.Caption = StoreDupString(L"Kept");
  g_App.Settings.FilerPath = StoreDupString(L"C:\\old.exe");
  WriteSettingsText(GeneralFile(L"FilerPath=\r\n"));
  ASSERT_EQ(1, ReadSettings());
  EXPECT_EQ(std::wstring(L"Kept"), Str(S().Caption));
  EXPECT_EQ(std::wstring(L""), Str(S().FilerPath));
  // Numbers never keep theirs: a missing one reads 0 (then its range check).
  EXPECT_EQ(0, S().ShowDelay);
}

TEST_F(SettingsFileTest, ButtonWithoutTypeStaysUnclassifiedAndTailKeysAreNotMistaken) {
  // The button has no Type line. Its IconFile key ends in "File=", so key lookup must match whole
  // keys from the start of a line.
  WriteSettingsText(
      L"\r\n[General]\r\nVersion=04020200\r\nLanguage=Japanese\r\n\r\n[Pages]\r\nCount=1\r\n\r\n[Page000]\r\n"
      L"Name=P\r\nCount=1\r\n\r\n[Btn000]\r\nName=N\r\nIconFile=C:\\i.ico\r\nIconIndex=3\r\n\r\n[SubMenus]\r\n"
      L"Count=0\r\n");
  ASSERT_EQ(1, ReadSettings());
  ASSERT_EQ(1, Store().Pages[0].Count);
  const ButtonInfo* b = Store().PageButtons[0][0];
  EXPECT_EQ(nullptr, b->File) << "File= is not found inside IconFile=";
  EXPECT_EQ(std::wstring(L"C:\\i.ico"), Str(b->IconFile));
  // IconIndex is also found, even though the key Icon would be its prefix.
  EXPECT_EQ(3, b->IconIndex);
}

// A file of many pages: every page and button as written, the texts in the
// store's block (freeing one there must not reach the heap), the child
// menus' texts after them, and the buttons without a type classified on the
// reading thread, once each.
DWORD g_ReadingThread;
// Every button handed to the classify hook, in call order, so the test can compare the count with
// the buttons that lacked a type.
std::vector<const ButtonInfo*> g_Classified;
// Set once any call arrives on a thread other than the one that ran ReadSettings.
bool g_ClassifiedElsewhere;
// Stands in for the store's classify hook: it notes the calling thread and the button, and
// classifies nothing.
void NoteClassified(ButtonInfo* b, int) {
  g_ClassifiedElsewhere |= GetCurrentThreadId() != g_ReadingThread;
  g_Classified.push_back(b);
}

TEST_F(SettingsFileTest, ManyPagesAreReadWhole) {
  // One hundred pages of 60 buttons give 6000 buttons to read.
  const int pages = 100, buttons = 60;
  std::wstring t = L"\r\n[General]\r\nVersion=04020200\r\nLanguage=Japanese\r\n\r\n[Pages]\r\nCount=100\r\n";
  wchar_t line[512];
  for (int p = 0; p < pages; p++) {
    // The first ViewMode1 number is p % 3 and must come back in the page's ScrollStat[0].
    swprintf(line, 512, L"\r\n[Page%03d]\r\nName=Page %d\r\nCount=%d\r\n\r\n[ScrollStat]\r\nViewMode1=%d,0\r\n", p, p,
             buttons, p % 3);
    t += line;
    for (int b = 0; b < buttons; b++) {
      // Type is 0 when b % 7 is 0, which gives 9 untyped buttons on each page (0, 7, …, 56) and
      // 900 in all. The tip's escaped bracket must read back as a plain "[". The first position
      // number is b / 10 and must arrive in PosY, the second in PosX.
      swprintf(line, 512,
               L"\r\n[Btn%03d]\r\nType=%08x\r\nName=B%d-%d\r\nFile=C:\\f%d\\%d.exe\r\nTip=tip [\\%d] %d\r\n"
               L"ViewMode1Pos=%d,%d\r\n",
               b, b % 7 ? 1 : 0, p, b, p, b, p, b, b / 10, b % 10);
      t += line;
    }
  }
  t += L"\r\n[SubMenus]\r\nCount=1\r\n\r\n[SubMenu000]\r\nPage=00000000\r\nButton=0\r\nCount=2\r\n"
       L"\r\n[Btn000]\r\nType=00000001\r\nName=Menu A\r\n\r\n[Btn001]\r\nType=00000001\r\nName=Menu B\r\n";
  WriteSettingsText(t);
  // The store's classify hook is swapped for the recorder only around the read, and put back right
  // after it.
  auto saved = g_StoreOutlets.ClassifyItemTarget;
  g_StoreOutlets.ClassifyItemTarget = NoteClassified;
  g_ReadingThread = GetCurrentThreadId();
  g_Classified.clear();
  g_ClassifiedElsewhere = false;
  ASSERT_EQ(1, ReadSettings());
  g_StoreOutlets.ClassifyItemTarget = saved;

  ASSERT_EQ(pages, Store().PageCount);
  int unclassified = 0;
  for (int p = 0; p < pages; p++) {
    const PageInfo& page = Store().Pages[p];
    ASSERT_EQ(L"Page " + std::to_wstring(p), Str(page.Name));
    ASSERT_EQ(buttons, page.Count) << p;
    EXPECT_EQ(p % 3, page.ScrollStat[0]);
    for (int b = 0; b < buttons; b++) {
      const ButtonInfo* x = Store().PageButtons[p][b];
      wchar_t want[64];
      swprintf(want, 64, L"B%d-%d", p, b);
      ASSERT_EQ(want, Str(x->Name));
      swprintf(want, 64, L"C:\\f%d\\%d.exe", p, b);
      ASSERT_EQ(want, Str(x->File));
      swprintf(want, 64, L"tip [%d] %d", p, b);
      ASSERT_EQ(want, Str(x->Tip));
      ASSERT_EQ(p, x->List);
      ASSERT_EQ(b, x->Index);
      ASSERT_EQ(b / 10, x->Position[0].PosY);
      ASSERT_EQ(b % 10, x->Position[0].PosX);
      // Both the button's name and its record must lie in the store's text block, not in separate
      // heap blocks.
      ASSERT_TRUE(InTextBlock(&Store().Texts, x->Name)) << p << " " << b;
      ASSERT_TRUE(InTextBlock(&Store().Texts, x)) << p << " " << b;  // the record too
      unclassified += x->Type == 0;
    }
  }
  // Each untyped button is classified exactly once, so the recorded calls equal the count of
  // buttons still of type 0.
  EXPECT_EQ(static_cast<size_t>(unclassified), g_Classified.size());
  EXPECT_FALSE(g_ClassifiedElsewhere);
  ASSERT_EQ(1, Store().SubMenuCount);
  ASSERT_EQ(2, Store().SubMenus[0].Count);
  EXPECT_EQ(std::wstring(L"Menu B"), Str(Store().SubMenuButtons[0][1]->Name));
  EXPECT_TRUE(InTextBlock(&Store().Texts, Store().SubMenuButtons[0][1]->Name));
  // Written and read again: the same file.
  ASSERT_EQ(1, WriteSettings(nullptr, 0));
  std::string written = env.Bytes(L"Vantrel.ini");
  ASSERT_EQ(1, ReadSettings());
  ASSERT_EQ(1, WriteSettings(nullptr, 0));
  EXPECT_TRUE(written == env.Bytes(L"Vantrel.ini"));
}

// ---- ANSI and broken files --------------------------------------------------------

TEST_F(SettingsFileTest, AnsiFileIsReadThroughTheCodePageAndRewrittenAsUtf16) {
  ASSERT_TRUE(env.Install(L"ansi\\Vantrel.ini"));
  std::string ansi = env.Bytes(L"Vantrel.ini");
  ASSERT_EQ(1, ReadSettings());
  wchar_t expected[64];
  // The expected caption is converted with the same system ANSI code page the reader uses, so the
  // check holds whatever code page the machine runs.
  int n = MultiByteToWideChar(CP_ACP, 0, "Caf\xe9 \xfc" "ber", -1, expected, 64);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::wstring(expected), Str(S().Caption));
  ASSERT_EQ(1, Store().PageCount);
  std::string now = env.Bytes(L"Vantrel.ini");
  ASSERT_GE(now.size(), 2u);
  EXPECT_EQ("\xFF\xFE", now.substr(0, 2));
  std::wstring text = env.Text(L"Vantrel.ini");
  EXPECT_NE(std::wstring::npos, text.find(std::wstring(L"Caption=") + expected + L"\r\n"));
  EXPECT_EQ(0u, text.find(L"\r\n[General]\r\nVersion=04020200\r\n"));
  // Converting an ANSI file writes only the settings part, with no design sections. Because the
  // file was readable, no .bad copy is made.
  EXPECT_EQ(std::wstring::npos, text.find(L"[Skin]")) << "the ANSI rewrite is the settings only";
  EXPECT_FALSE(env.Exists(L"Vantrel.ini.bad"));
  // Read again: now a plain current file.
  ASSERT_EQ(1, ReadSettings());
  EXPECT_EQ(std::wstring(expected), Str(S().Caption));
}

TEST_F(SettingsFileTest, UnreadableFileIsSetAsideBeforeTheDefaultsReplaceIt) {
  // The explicit length keeps every byte, control characters included, in the 27-byte string.
  std::string junk("\x01\x02garbage without sections\x03", 27);
  ASSERT_TRUE(WriteFileBytes(env.File(L"Vantrel.ini"), junk));
  ASSERT_EQ(1, ReadSettings());
  // The unreadable bytes are moved to Vantrel.ini.bad unchanged. The defaults, with three pages,
  // are then read and written in the file's place.
  EXPECT_EQ(junk, env.Bytes(L"Vantrel.ini.bad"));
  EXPECT_EQ(3, Store().PageCount);
  EXPECT_NE(std::wstring::npos, env.Text(L"Vantrel.ini").find(L"\r\n[Pages]\r\nCount=3\r\n"));
}

TEST_F(SettingsFileTest, EmptyFileIsAFirstRunWithoutCopy) {
  // An empty file counts as a first run: defaults come in, and there is nothing worth setting
  // aside.
  ASSERT_TRUE(WriteFileBytes(env.File(L"Vantrel.ini"), ""));
  ASSERT_EQ(1, ReadSettings());
  EXPECT_FALSE(env.Exists(L"Vantrel.ini.bad"));
  EXPECT_EQ(3, Store().PageCount);
}

struct BadCase {
  const wchar_t* File;
  bool SetAside;  // a copy Vantrel.ini.bad is expected
  // Extra checks for a case; null when the bounds and the set-aside check are enough.
  void (*Check)();
};

// Files that cannot be used at all are set aside and replaced by the defaults, which hold three
// pages. The others are read as far as they go: huge_counts reads counts only as far as entries
// exist, and long_values cuts strings to 259 or 1023 characters. The pages_* files keep their
// settings (Alpha 111) while their page list is replaced.
const BadCase kBadCases[] = {
    {L"truncated_1.ini", true, [] { EXPECT_EQ(3, Store().PageCount); }},
    {L"truncated_2.ini", true, [] { EXPECT_EQ(3, Store().PageCount); }},
    {L"truncated_3.ini", true, nullptr},
    {L"truncated_101.ini", true, [] { EXPECT_EQ(3, Store().PageCount); }},
    {L"truncated_7666.ini", true, [] { EXPECT_EQ(3, Store().PageCount); }},
    {L"truncated_7667.ini", true, [] { EXPECT_EQ(3, Store().PageCount); }},
    {L"truncated_15329.ini", false, nullptr},
    {L"truncated_15331.ini", false, nullptr},
    {L"random_1.ini", true, nullptr},
    {L"random_17.ini", true, nullptr},
    {L"random_4096.ini", true, nullptr},
    {L"random_65537.ini", true, nullptr},
    {L"random_utf16.ini", true, nullptr},
    {L"huge_counts.ini", false,
     [] {
       const SettingsState& s = S();
       const References& r = Store().Refs;
       EXPECT_EQ(1, s.TargetCount);
       EXPECT_EQ(1, r.HotKeys.Count);
       EXPECT_EQ(0x242, r.HotKeys.Rows[1].Code);
       EXPECT_EQ(1u, r.MousePlaceMask[1]);
       EXPECT_EQ(2, r.AutoBoot[0].Count);
       EXPECT_EQ(1, s.PluginCount);
       EXPECT_EQ(100, Store().PageCount);
       ASSERT_EQ(2, Store().Pages[0].Count);
       EXPECT_EQ(0, Store().Pages[1].Count);
       const ButtonInfo* b = Store().PageButtons[0][0];
       EXPECT_EQ(1, b->ChainBootCount);
       EXPECT_EQ(1, b->TargetWindowCount);
       ASSERT_NE(nullptr, Store().PageButtons[0][1]->PluginInts);
       EXPECT_EQ(2u, Store().PageButtons[0][1]->PluginInts->size());
       EXPECT_EQ(0, Store().SubMenuCount);
     }},
    {L"no_values.ini", true,
     [] {
       EXPECT_EQ(255, S().Alpha);
       EXPECT_EQ(3, Store().PageCount);
     }},
    {L"long_values.ini", false,
     [] {
       const SettingsState& s = S();
       EXPECT_EQ(259u, wcslen(s.BackupFile));
       EXPECT_EQ(1023u, wcslen(s.Caption));
       EXPECT_EQ(1023u, wcslen(s.FilerParam));
       EXPECT_LT(wcslen(g_App.LangFile), 260u);
       EXPECT_EQ(1023u, wcslen(s.Search.LastWord));
       ASSERT_EQ(1, s.TargetCount);
       EXPECT_EQ(259u, wcslen(s.Targets[0].Exe));
       EXPECT_EQ(1023u, wcslen(s.Targets[0].Caption));
       EXPECT_EQ(259u, wcslen(s.Plugins[0]));
       ASSERT_EQ(1, Store().Pages[0].Count);
       const ButtonInfo* b = Store().PageButtons[0][0];
       EXPECT_EQ(1023u, wcslen(b->Name));
       EXPECT_EQ(259u, wcslen(b->IconFile));
       EXPECT_EQ(1023u, wcslen(b->TargetWindows[0].Title));
     }},
    {L"bad_hex.ini", false,
     [] {
       EXPECT_EQ(0u, S().Status);
       EXPECT_EQ(nullptr, S().SubMenu.LastFolder);
       EXPECT_EQ(0, S().Keyboard[0]);
       EXPECT_EQ(0x241, S().Keyboard[1]);
       ASSERT_EQ(2, Store().Pages[0].Count);
       EXPECT_EQ(nullptr, Store().PageButtons[0][0]->ShellItem);
       EXPECT_EQ(nullptr, Store().PageButtons[0][1]->ShellItem);
     }},
    {L"pages_zero.ini", true, [] { EXPECT_EQ(111, S().Alpha); }},
    {L"pages_negative.ini", true, [] { EXPECT_EQ(111, S().Alpha); }},
    {L"pages_101.ini", true, [] { EXPECT_EQ(111, S().Alpha); }},
    {L"pages_missing.ini", true,
     [] {
       EXPECT_EQ(111, S().Alpha);
       EXPECT_EQ(std::wstring(L"Vantrel"), Str(S().Caption));
     }},
    {L"bracket_value.ini", true, nullptr},
    {L"gaps.ini", false,
     [] {
       ASSERT_EQ(3, Store().PageCount);
       EXPECT_EQ(std::wstring(L"Second"), Str(Store().Pages[0].Name));
       // Pages are numbered again after the gaps are skipped, and a page takes only the buttons
       // listed under its own header.
       EXPECT_EQ(1, Store().Pages[0].Count) << "buttons of the next page are not taken";
       EXPECT_EQ(std::wstring(L"Third"), Str(Store().Pages[1].Name));
       EXPECT_EQ(1, Store().Pages[1].Count);
       EXPECT_EQ(0, Store().Pages[2].Count);
     }},
};

TEST(SettingsBadFiles, EveryBrokenFileGivesDefaultsOrWhatCanBeRead) {
  for (const BadCase& c : kBadCases) {
    SCOPED_TRACE(testing::Message() << std::string(c.File, c.File + wcslen(c.File)));
    SettingsEnv env;
    ASSERT_TRUE(env.Install((std::wstring(L"bad\\") + c.File).c_str()));
    std::string original = env.Bytes(L"Vantrel.ini");
    ASSERT_EQ(1, ReadSettings());
    // Whatever a broken file holds, the store ends up with 1 to 100 pages of at most 1000 buttons
    // each, and no out-of-memory message is shown.
    ASSERT_GE(Store().PageCount, 1);
    ASSERT_LE(Store().PageCount, 100);
    for (int p = 0; p < Store().PageCount; p++) ASSERT_LE(Store().Pages[p].Count, 1000);
    EXPECT_EQ(c.SetAside, env.Exists(L"Vantrel.ini.bad"));
    if (c.SetAside) {
      EXPECT_EQ(original, env.Bytes(L"Vantrel.ini.bad"));
      EXPECT_EQ(0u, env.Text(L"Vantrel.ini").find(L"\r\n[General]\r\n"));
    }
    if (c.Check) c.Check();
    EXPECT_EQ(0, env.Messages.Count(IDS_ERR_MEMORY));
    // Whatever was read can be written and read back.
    ASSERT_EQ(1, WriteSettings(nullptr, 0));
    ASSERT_EQ(1, ReadSettings());
  }
}

TEST(SettingsBadFiles, UnreadableVersionRunsEveryStepAndKeepsACopy) {
  SettingsEnv env;
  // A version that is not hex still lets every upgrade step run. A copy named Vantrel0.ini is
  // kept, and the rewritten file carries the running module's version.
  ASSERT_TRUE(WriteUtf16File(env.File(L"Vantrel.ini"),
                             L"\r\n[General]\r\nVersion=zz\r\nLanguage=Japanese\r\n\r\n[Pages]\r\nCount=1\r\n"
                             L"\r\n[Page000]\r\nName=P\r\nCount=0\r\n"));
  ASSERT_EQ(1, ReadSettings());
  EXPECT_TRUE(env.Exists(L"Vantrel0.ini"));
  EXPECT_EQ(GetModuleVersion(nullptr), S().Version);
  EXPECT_NE(std::wstring::npos, env.Text(L"Vantrel.ini").find(L"Version=04020200\r\n"));
}

// ---- reading again ----------------------------------------------------------------

// Bytes in use in every heap of the process (the process heap, the C
// runtime's, the shell allocator's).
SIZE_T HeapBytesInUse() {
  // GetProcessHeaps returns the total number of heaps, which may exceed the array, so the loop
  // below stops at whichever bound is smaller.
  HANDLE heaps[128];
  DWORD n = GetProcessHeaps(ARRAYSIZE(heaps), heaps);
  SIZE_T used = 0;
  for (DWORD i = 0; i < n && i < ARRAYSIZE(heaps); i++) {
    // A heap that cannot be locked is skipped rather than walked while other threads change it.
    if (!HeapLock(heaps[i])) continue;
    // A zeroed entry, with a null lpData, makes HeapWalk start at the heap's first block.
    PROCESS_HEAP_ENTRY e = {};
    while (HeapWalk(heaps[i], &e))
      if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) used += e.cbData;
    HeapUnlock(heaps[i]);
  }
  return used;
}

// Bytes of files and libraries mapped into the process (a language
// library is such a mapping, and no heap holds it).
SIZE_T MappedBytes() {
  SIZE_T mapped = 0;
  MEMORY_BASIC_INFORMATION m;
  // Walks the address space region by region from address zero, until VirtualQuery no longer fills
  // a whole record.
  for (const BYTE* at = nullptr; VirtualQuery(at, &m, sizeof m) == sizeof m;) {
    if (m.State == MEM_COMMIT && (m.Type == MEM_IMAGE || m.Type == MEM_MAPPED)) mapped += m.RegionSize;
    const BYTE* next = static_cast<const BYTE*>(m.BaseAddress) + m.RegionSize;
    // Stops if the next address does not move forward, which happens when it wraps past the top of
    // the address space.
    if (next <= at) break;
    at = next;
  }
  return mapped;
}

struct RereadCase {
  // The fixture is reinstalled before every read, because reads of ANSI, upgraded or broken files
  // rewrite it.
  const wchar_t* Fixture;  // below the settings fixtures; null: an empty file
  const wchar_t* Design;   // installed beside it, or null
};

// Every kind of what a read allocates: the settings' texts and item-ID list,
// suppression targets, plug-in names, event lists, hot keys, history,
// pages and child menus with their buttons; and the roads that replace part
// of it (upgrade and rewrite, ANSI, first run for the pages or for all).
const RereadCase kRereadCases[] = {
    {L"roundtrip\\Vantrel.ini", nullptr},    {L"newer\\Vantrel.ini", nullptr},
    {L"upgrade250\\Vantrel.ini", L"upgrade250\\Design.ini"}, {L"ansi\\Vantrel.ini", nullptr},
    {L"bad\\huge_counts.ini", nullptr},      {L"bad\\long_values.ini", nullptr},
    {L"bad\\pages_missing.ini", nullptr},    {nullptr, nullptr},
};

// One process reads settings file after settings file (the fuzz tool does):
// each read gives back what the one before it held, so the heap stays flat.
TEST(SettingsReadAgain, EveryReadFreesWhatTheReadBeforeItHeld) {
  for (const RereadCase& c : kRereadCases) {
    SCOPED_TRACE(testing::Message() << (c.Fixture ? std::string(c.Fixture, c.Fixture + wcslen(c.Fixture)) : "empty"));
    SettingsEnv env;
    // Restores the same starting files before each read, so every read takes the same path and
    // frees what the last one held.
    auto readOnce = [&]() {
      if (c.Fixture) {
        ASSERT_TRUE(env.Install(c.Fixture));
      } else {
        ASSERT_TRUE(WriteFileBytes(env.File(L"Vantrel.ini"), ""));
      }
      if (c.Design) {
        ASSERT_TRUE(env.Install(c.Design, L"Design.ini"));
      }
      ASSERT_EQ(1, ReadSettings());
    };
    // The first reads settle what stays for the process (the language, caches).
    for (int i = 0; i < 3; i++) ASSERT_NO_FATAL_FAILURE(readOnce());
    SIZE_T heapBefore = HeapBytesInUse(), mappedBefore = MappedBytes();
    ASSERT_GT(heapBefore, 0u) << "the heaps can be walked";
    ASSERT_GT(mappedBefore, 0u) << "the mappings can be listed";
    const int kReads = 20;
    for (int i = 0; i < kReads; i++) ASSERT_NO_FATAL_FAILURE(readOnce());
    // The difference is taken in signed numbers, so shrinking gives a negative value instead of
    // wrapping to a huge one.
    long long heapGrowth = static_cast<long long>(HeapBytesInUse()) - static_cast<long long>(heapBefore);
    long long mappedGrowth = static_cast<long long>(MappedBytes()) - static_cast<long long>(mappedBefore);
    // A few blocks or pages of Wine's own may come and go; a leak grows with
    // every read.
    EXPECT_LT(heapGrowth, 1024) << "heap bytes in use after " << kReads << " more reads";
    // The allowed growth over 20 reads is far smaller than a per-read leak of a few pages would
    // produce.
    EXPECT_LT(mappedGrowth, 64 * 1024) << "bytes mapped after " << kReads << " more reads";
    EXPECT_EQ(0, env.Messages.Count(IDS_ERR_MEMORY));
  }
}

// ---- writes that fail half way ----------------------------------------------------

// Runs op with the k-th file write failing, for every k until op gets through
// without reaching it. Each file must then hold its old or its new contents,
// never a mix, the file whose write failed its old ones, and no temporary
// file may stay behind.
void CheckEveryFailingWrite(SettingsEnv& env, const std::vector<const wchar_t*>& files,
                            const std::vector<std::string>& oldBytes, int (*prepare)(), int (*op)(),
                            bool quiet) {
  std::vector<std::string> newBytes;
  {
    // One clean run, with no write failing, records each file's new bytes to compare against
    // below.
    for (size_t i = 0; i < files.size(); i++) ASSERT_TRUE(WriteFileBytes(env.File(files[i]), oldBytes[i]));
    ASSERT_EQ(1, prepare());
    ASSERT_EQ(1, op());
    for (const wchar_t* f : files) newBytes.push_back(env.Bytes(f));
  }
  for (int k = 1;; k++) {
    SCOPED_TRACE(testing::Message() << "write " << k << " fails");
    // Every round starts from the old bytes and a fresh prepare, so failures do not pile up from
    // round to round.
    for (size_t i = 0; i < files.size(); i++) ASSERT_TRUE(WriteFileBytes(env.File(files[i]), oldBytes[i]));
    ASSERT_EQ(1, prepare());
    env.Messages.Calls.clear();
    int result;
    int calls;
    {
      // Writes counted by FailingWrites fail from the k-th one on while it is in scope. Calls
      // tells how many writes op made.
      FailingWrites failing(k);
      result = op();
      calls = failing.Calls;
    }
    bool reached = calls >= k;
    // If op never reached write k, it succeeded with every write it needed, so all failure points
    // have been tried.
    if (!reached) {
      EXPECT_EQ(1, result);
      break;
    }
    EXPECT_EQ(0, result);
    // A failed save reports the save error exactly once, unless the caller marks the operation
    // quiet.
    EXPECT_EQ(quiet ? 0 : 1, env.Messages.Count(IDS_ERR_SAVE));
    int unchanged = 0;
    for (size_t i = 0; i < files.size(); i++) {
      std::string now = env.Bytes(files[i]);
      EXPECT_TRUE(now == oldBytes[i] || now == newBytes[i]) << "partial file";
      unchanged += now == oldBytes[i];
      EXPECT_FALSE(env.Exists((std::wstring(files[i]) + L".tmp").c_str()));
    }
    // At least one file must still hold its old bytes: the one whose write failed.
    EXPECT_GE(unchanged, 1) << "the failed write changed nothing";
    // Ends the test if op keeps reaching the failing write, instead of looping without end.
    ASSERT_LT(k, 200);
  }
}

// A store big enough that a commit takes several writes.
int ReadAndGrow() {
  if (!ReadSettings()) return 0;
  // Four hundred buttons with long names make a commit take several writes, so failures can fall
  // at many points.
  for (int i = 0; i < 400; i++) {
    NewButtonTemplate t = {};
    t.Button.Type = 1;
    t.Button.Name = StoreDupString(L"a button with a long enough name to fill the file quickly");
    t.Button.File = StoreDupString(L"C:\\Program Files\\Some Vendor\\Some Program\\program.exe");
    t.Control = NBT_KEEP_FIELDS;
    if (!AddButton(&t, 2)) return 0;
  }
  // The caption changes too, so the settings part of the new file also differs from the old one.
  StoreFree(g_App.Settings.Caption);
  g_App.Settings.Caption = StoreDupString(L"Changed");
  return 1;
}

TEST(SettingsFailedWrites, WriteSettingsLeavesEachFileOldOrNew) {
  SettingsEnv env;
  std::string settings = SettingsFixture(L"roundtrip\\Vantrel.ini");
  std::string design = Utf16Bytes(L"\r\n[Skin]\r\nName=\r\n\r\n[Window]\r\nFlag=00000200\r\n");
  // Both files are checked together: after any failing write each is old or new, never a mix.
  CheckEveryFailingWrite(env, {L"Vantrel.ini", L"Design.ini"}, {settings, design}, ReadAndGrow,
                         [] { return WriteSettings(nullptr, 0); }, false);
}

TEST(SettingsFailedWrites, SavePagesLeavesTheFileOldOrNew) {
  SettingsEnv env;
  std::string settings = SettingsFixture(L"roundtrip\\Vantrel.ini");
  CheckEveryFailingWrite(env, {L"Vantrel.ini"}, {settings}, ReadAndGrow, [] { return SavePages(nullptr); },
                         false);
}

TEST(SettingsFailedWrites, ExportOfTheDesignLeavesTheFileOldOrNew) {
  SettingsEnv env;
  std::string settings = SettingsFixture(L"roundtrip\\Vantrel.ini");
  std::string old = Utf16Bytes(L"\r\n[Skin]\r\nName=old\r\n");
  ASSERT_TRUE(WriteFileBytes(env.File(L"Vantrel.ini"), settings));
  // Static storage lets the lambda without captures below use the path and still convert to
  // int(*)().
  static std::wstring target;
  target = env.File(L"export.ini");
  CheckEveryFailingWrite(env, {L"export.ini"}, {old}, [] { return ReadSettings(); },
                         [] { return ExportSettingsTo(target.c_str(), EXPORT_DESIGN); }, false);
}

// ---- child-menu ownership of a damaged file --------------------------------------

// Buttons of a list in file form.
std::wstring Buttons(const std::vector<std::wstring>& bodies) {
  std::wstring out;
  for (size_t i = 0; i < bodies.size(); i++) {
    wchar_t head[16];
    // Buttons are numbered from Btn000 in the order given, which is the order the reader expects
    // within a list.
    wsprintfW(head, L"Btn%03d", (int)i);
    out += L"\r\n[" + std::wstring(head) + L"]\r\n" + bodies[i];
  }
  return out;
}
// Type 1 with a file path: a plain button that names no child menu.
std::wstring PlainButton(const wchar_t* name) { return L"Type=00000001\r\nName=" + std::wstring(name) + L"\r\nFile=C:\\x.exe\r\n"; }
// Type 00000010 with SubMenuIdx: a child-menu button that names child menu subMenu.
std::wstring MenuButton(const wchar_t* name, int subMenu) {
  return L"Type=00000010\r\nName=" + std::wstring(name) + L"\r\nSubMenuIdx=" + std::to_wstring(subMenu) + L"\r\n";
}

// Every list by name: "P1: Owner Stray | 0: a | 1: b0 b1".
std::wstring StoreLists() {
  // Pages print under their names and child menus under their numbers. For example "P: Owner Stray
  // | 0: a | 1: b0".
  std::wstring out;
  auto list = [&](const std::wstring& head, int l) {
    out += (out.empty() ? L"" : L" | ") + head + L":";
    for (int i = 0; i < GetItemCount(l); i++) out += L" " + Str(GetItem(l, i)->Name);
  };
  for (int p = 0; p < Store().PageCount; p++) list(Str(Store().Pages[p].Name), p);
  // LIST_SUBMENU combined with the menu number addresses child menu m as a list.
  for (int m = 0; m < Store().SubMenuCount; m++) list(std::to_wstring(m), LIST_SUBMENU | m);
  return out;
}

// A child-menu button owns the child menu it names only when that child
// menu names it back and does not hang below it. Deleting a button that
// does not own one (a damaged or hand-edited file) deletes no child menu,
// and what stays is written and read back the same; the hot key into the
// first child menu still names its button.
TEST_F(SettingsFileTest, AChildMenuButtonOwnsOnlyAChildMenuThatNamesIt) {
  struct Case {
    const char* What;
    std::wstring PageButtons;  // page 0
    // The body lines of [SubMenu001] that name its parent list and the button in it.
    std::wstring Menu1;        // [SubMenu001]'s Page and Button
    std::wstring Menu1Buttons;
    const wchar_t* Deleted;   // the list and name of the button deleted
    std::wstring After;
  } cases[] = {
      {"two buttons name one child menu", Buttons({MenuButton(L"Owner", 0), MenuButton(L"Stray", 0)}),
       L"Page=0000\r\nButton=9\r\n", Buttons({PlainButton(L"b0")}), L"Stray", L"P: Owner | 0: a | 1: b0"},
      {"the child menu names another button", Buttons({MenuButton(L"Owner", 0), MenuButton(L"Stray", 1)}),
       L"Page=0000\r\nButton=0\r\n", Buttons({PlainButton(L"b0")}), L"Stray", L"P: Owner | 0: a | 1: b0"},
      {"the child menu names a plain button", Buttons({MenuButton(L"Owner", 0), MenuButton(L"Stray", 1), PlainButton(L"Plain")}),
       L"Page=0000\r\nButton=2\r\n", Buttons({PlainButton(L"b0")}), L"Stray", L"P: Owner Plain | 0: a | 1: b0"},
      {"a number past the child menus", Buttons({MenuButton(L"Owner", 0), MenuButton(L"Stray", 7)}),
       L"Page=0000\r\nButton=5\r\n", Buttons({PlainButton(L"b0")}), L"Stray", L"P: Owner | 0: a | 1: b0"},
      {"a child menu below its own owner", Buttons({MenuButton(L"Owner", 0)}), L"Page=8001\r\nButton=0\r\n",
       Buttons({MenuButton(L"Stray", 1), PlainButton(L"b1")}), L"Stray", L"P: Owner | 0: a | 1: b1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The page's Count line must match the number of [Btn headers in the case's buttons.
    size_t pageButtons = CountOf(c.PageButtons, L"[Btn");
    // Child menu 0 always belongs to page P's first button, the Owner. The second hot key row
    // points at the only button of child menu 0, which must still be "a" after the deletion.
    WriteSettingsText(L"\r\n[General]\r\nVersion=04020200\r\nLanguage=Japanese\r\n"
                      L"\r\n[HotKey]\r\nCount=1\r\n\r\n[HotKey000]\r\nCode=0000\r\nPage=0\r\nButton=0\r\n"
                      L"\r\n[HotKey001]\r\nCode=0241\r\nPage=32768\r\nButton=0\r\n"
                      L"\r\n[Pages]\r\nCount=1\r\n\r\n[Page000]\r\nName=P\r\nCount=" + std::to_wstring(pageButtons) +
                      L"\r\n" + c.PageButtons + L"\r\n[SubMenus]\r\nCount=2\r\n\r\n[SubMenu000]\r\nPage=0000\r\nButton=0\r\n"
                      L"Count=1\r\n" + Buttons({PlainButton(L"a")}) + L"\r\n[SubMenu001]\r\n" + c.Menu1 + L"Count=" +
                      std::to_wstring(CountOf(c.Menu1Buttons, L"[Btn")) + L"\r\n" + c.Menu1Buttons);
    ASSERT_EQ(1, ReadSettings());
    // Child menus read without an owner are marked so; the rest holds.
    EXPECT_EQ("", CheckStoreInvariants());
    ButtonInfo* owner = GetItem(0, 0);
    ASSERT_NE(nullptr, owner);
    EXPECT_EQ(0, owner->SubMenuIdx) << "the owner keeps its child menu";
    ButtonInfo* stray = nullptr;
    // The button to delete lies on the page or in child menu 1. It is found by name because its
    // position differs from case to case.
    for (int l : {0, LIST_SUBMENU | 1})
      for (int i = 0; i < GetItemCount(l); i++)
        if (!lstrcmpW(GetItem(l, i)->Name, c.Deleted)) stray = GetItem(l, i);
    ASSERT_NE(nullptr, stray);
    // A button whose child menu does not name it back owns none, so deleting it cannot delete a
    // child menu.
    EXPECT_EQ(-1, stray->SubMenuIdx) << "owns no child menu";

    ASSERT_EQ(1, DeleteButton(stray, 0, -1, 2));
    // After the deletion only the stray button is gone. Every child menu and its buttons remain,
    // in the same order.
    EXPECT_EQ(c.After, StoreLists());
    EXPECT_EQ("", CheckStoreInvariants());
    ASSERT_EQ(1, Store().Refs.HotKeys.Count);
    // Deleting a button must not move the hot key's target: the row still resolves to button "a".
    EXPECT_EQ(L"a", Str(GetItem(Store().Refs.HotKeys.Rows[1].List, Store().Refs.HotKeys.Rows[1].Index)->Name));

    // The next start reads what was written: nothing more goes.
    ASSERT_EQ(1, ReadSettings());
    EXPECT_EQ(c.After, StoreLists());
    EXPECT_EQ(0, GetItem(0, 0)->SubMenuIdx);
    EXPECT_EQ("", CheckStoreInvariants());
    ASSERT_EQ(1, Store().Refs.HotKeys.Count);
    EXPECT_EQ(L"a", Str(GetItem(Store().Refs.HotKeys.Rows[1].List, Store().Refs.HotKeys.Rows[1].Index)->Name));
    // The damaged layout is repaired silently, with no message to the user in any step.
    EXPECT_TRUE(env.Messages.Calls.empty());
  }
}

}  // namespace
