// Settings of older and newer versions: versioned copies and the upgrade
// steps, against before/after files traced by hand from the step table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state.h"
#include "render/design.h"
#include "resources/resource.h"
#include "store/backup.h"
#include "store/items.h"
#include "store/paths.h"
#include "store/settings.h"
#include "store/upgrade.h"
#include "support/settings_env.h"

namespace {

struct Golden {
  const wchar_t* Folder;
  const wchar_t* Copy;  // versioned copy of Vantrel.ini
  const wchar_t* DesignCopy;
  bool DesignWritten;  // older than the margins: the design gets them
};

const Golden kGolden[] = {
    {L"upgrade250", L"Vantrel250.ini", L"Design250.ini", true},
    {L"upgrade320", L"Vantrel320.ini", L"Design320.ini", false},
    {L"newer", L"Vantrel430.ini", L"Design430.ini", false},
};

TEST(SettingsUpgrade, OlderAndNewerFilesBecomeTheCurrentFormat) {
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(testing::Message() << std::string(g.Folder, g.Folder + wcslen(g.Folder)));
    SettingsEnv env;
    std::wstring folder = g.Folder;
    ASSERT_TRUE(env.Install((folder + L"\\Vantrel.ini").c_str()));
    if (!env.Install((folder + L"\\Design.ini").c_str(), L"Design.ini")) {
      ASSERT_TRUE(WriteUtf16File(env.File(L"Design.ini"), L"\r\n[Skin]\r\nName=\r\n"));
    }
    std::string oldSettings = env.Bytes(L"Vantrel.ini");
    std::string oldDesign = env.Bytes(L"Design.ini");

    ASSERT_EQ(1, ReadSettings());
    EXPECT_EQ(SettingsFixture((folder + L"\\expected.ini").c_str()), env.Bytes(L"Vantrel.ini"));
    EXPECT_EQ(oldSettings, env.Bytes(g.Copy));
    EXPECT_EQ(oldDesign, env.Bytes(g.DesignCopy));
    if (g.DesignWritten)
      EXPECT_NE(std::wstring::npos, env.Text(L"Design.ini").find(L"\r\n[Margin]\r\n"));
    else
      EXPECT_EQ(oldDesign, env.Bytes(L"Design.ini")) << "the upgrade writes the settings only";
    std::string design = env.Bytes(L"Design.ini");
    EXPECT_TRUE(env.Messages.Calls.empty());

    // Upgraded once: the next start runs nothing and copies nothing.
    DeleteFileW(env.File(g.Copy).c_str());
    std::string upgraded = env.Bytes(L"Vantrel.ini");
    ASSERT_EQ(1, ReadSettings());
    EXPECT_EQ(upgraded, env.Bytes(L"Vantrel.ini"));
    EXPECT_EQ(design, env.Bytes(L"Design.ini"));
    EXPECT_FALSE(env.Exists(g.Copy));
  }
}

TEST(SettingsUpgrade, MarginsAndSearchWindowOfOldFilesMoveIntoTheDesign) {
  SettingsEnv env;
  ResetSettings();
  g_App.Settings.Status = 0;
  for (ViewModeDesign& vm : g_App.Design.ViewMode) {
    memset(vm.Margin, 0, sizeof vm.Margin);
    vm.SearchWindowX = vm.SearchWindowY = vm.SearchWindowW = 9;
  }
  const wchar_t* text = L"\xFEFF\r\n[General]\r\n\r\n[Search]\r\nPosX=100\r\nWidth=300\r\n";
  ASSERT_EQ(1, RunSettingsUpgrade(text, 0x02070000));
  // The margins come once the design is read, only for such old settings.
  EXPECT_EQ(0, ApplyUpgradeMargins(0x02070100));
  EXPECT_EQ(0, g_App.Design.ViewMode[0].Margin[MARGIN_CAPTION].left);
  EXPECT_EQ(1, ApplyUpgradeMargins(0x02070000));
  for (const ViewModeDesign& vm : g_App.Design.ViewMode) {
    EXPECT_EQ(4, vm.Margin[MARGIN_CAPTION].left);
    EXPECT_EQ(2, vm.Margin[MARGIN_CAPTION].top);
    EXPECT_EQ(6, vm.Margin[MARGIN_BUTTONICON].top);
    EXPECT_EQ(2, vm.Margin[MARGIN_BUTTONTEXT].bottom);
  }
  const ViewModeDesign& current = g_App.Design.ViewMode[0];
  EXPECT_EQ(100, current.SearchWindowX);
  EXPECT_EQ(0, current.SearchWindowY) << "a missing key gives 0";
  EXPECT_EQ(300, current.SearchWindowW);
  EXPECT_EQ(9, g_App.Design.ViewMode[1].SearchWindowX) << "only the current view mode";
}

TEST(SettingsUpgrade, StepsAtOrAboveTheirThresholdDoNothing) {
  SettingsEnv env;
  ResetSettings();
  g_App.Settings.Keyboard[26] = 0x50;
  g_App.Settings.Option1 = 0x2000000;
  g_App.Settings.Mouse.Button[0] = 40;
  // 2.7.0.0 itself is not older than the step of 2.7.0.0.
  ASSERT_EQ(1, RunSettingsUpgrade(L"", 0x04020000));
  EXPECT_EQ(0x50, g_App.Settings.Keyboard[26]);
  EXPECT_EQ(0x2000000u, g_App.Settings.Option1);
  EXPECT_EQ(40, g_App.Settings.Mouse.Button[0]);
}

TEST(SettingsUpgrade, VersionedCopyNamesAndMissingFiles) {
  SettingsEnv env;
  ASSERT_TRUE(WriteUtf16File(env.File(L"Vantrel.ini"), L"\r\n[General]\r\n"));
  CopyVersionedFiles(0x04010000);
  EXPECT_TRUE(env.Exists(L"Vantrel410.ini"));
  EXPECT_FALSE(env.Exists(L"Design410.ini")) << "no Design.ini, no copy, no complaint";
  CopyVersionedFiles(0x0A0B0C0D);
  EXPECT_TRUE(env.Exists(L"Vantrel1122.ini"));
}

// Through the real read of a whole old file (2.5.0.0, whose design has no
// margins yet): the margins the upgrade gives stay after the design is
// read; the design is written with them at that start, and at the next,
// which upgrades nothing, neither changed nor written. The same design
// beside current settings reads without margins.
TEST(SettingsUpgrade, TheMarginsOfAnOldFileOutliveItsDesign) {
  SettingsEnv env;
  ASSERT_TRUE(env.Install(L"upgrade250\\Vantrel.ini"));
  ASSERT_TRUE(env.Install(L"upgrade250\\Design.ini", L"Design.ini"));
  std::string old = env.Bytes(L"Design.ini");
  static const RECT kMargins[MARGIN_COUNT] = {{4, 2, 4, 0}, {5, 0, 5, 0}, {0, 6, 0, 2}, {2, 0, 2, 2}};
  std::string written;
  for (int start = 1; start <= 2; start++) {
    for (ViewModeDesign& vm : g_App.Design.ViewMode) memset(vm.Margin, 0, sizeof vm.Margin);
    ASSERT_EQ(1, ReadSettings()) << "start " << start;
    EXPECT_EQ(start == 1, env.Exists(L"Vantrel250.ini")) << "start " << start;
    DeleteFileW(env.File(L"Vantrel250.ini").c_str());
    for (int mode = 0; mode < 2; mode++)
      for (int i = 0; i < MARGIN_COUNT; i++) {
        const RECT& m = g_App.Design.ViewMode[mode].Margin[i];
        EXPECT_TRUE(EqualRect(&m, &kMargins[i])) << "start " << start << " view mode " << mode << " margin " << i << ": "
                                                 << m.left << "," << m.top << "," << m.right << "," << m.bottom;
      }
    if (start == 1) {
      written = env.Bytes(L"Design.ini");
      EXPECT_NE(old, written) << "the design was not written with its margins";
      EXPECT_NE(std::wstring::npos, env.Text(L"Design.ini").find(L"[Margin]"));
    } else {
      EXPECT_EQ(written, env.Bytes(L"Design.ini"));
    }
  }
  ASSERT_TRUE(env.Install(L"upgrade250\\Design.ini", L"Design.ini"));
  ASSERT_EQ(1, ReadSettings());
  for (int mode = 0; mode < 2; mode++)
    for (int i = 0; i < MARGIN_COUNT; i++) {
      const RECT& m = g_App.Design.ViewMode[mode].Margin[i];
      EXPECT_TRUE(!m.left && !m.top && !m.right && !m.bottom) << "view mode " << mode << " margin " << i;
    }
  EXPECT_EQ(old, env.Bytes(L"Design.ini")) << "current settings rewrote the design";
}

// An old file whose page list cannot be read: its pages, launcher keys and
// click actions become today's defaults, and the rest is still upgraded
// from its own version (a copy kept beside it), not taken as today's.
TEST(SettingsUpgrade, AnOldFileWithABadPageListIsStillUpgraded) {
  SettingsEnv env;
  // 4.0.0.0: the option word is rebuilt (0x80 -> 0x1, 0x1 -> 0x20) and the
  // layouts become per view mode.
  std::wstring text = L"\r\n[General]\r\nVersion=04000000\r\nOption1=00000081\r\nDispOption=000008b5\r\n"
                      L"Language=Japanese\r\n\r\n[Pages]\r\nCount=0\r\n";
  ASSERT_TRUE(WriteUtf16File(env.File(L"Vantrel.ini"), text));
  std::string old = env.Bytes(L"Vantrel.ini");
  SetDefaultLauncherKeys();
  std::vector<WORD> defaultKeys(g_App.Settings.Keyboard, g_App.Settings.Keyboard + kLauncherKeyCount);

  ASSERT_EQ(1, ReadSettings());
  EXPECT_EQ(GetModuleVersion(nullptr), g_App.Settings.Version);
  EXPECT_EQ(0x21u, g_App.Settings.Option1);
  EXPECT_TRUE(g_App.Settings.DispOption & DISP_SEPARATE_VIEWMODES);
  EXPECT_EQ(old, env.Bytes(L"Vantrel400.ini")) << "the old file is kept under its version";
  EXPECT_EQ(old, env.Bytes(L"Vantrel.ini.bad"));
  EXPECT_GE(g_App.Store.PageCount, 1);
  EXPECT_EQ(defaultKeys, std::vector<WORD>(g_App.Settings.Keyboard, g_App.Settings.Keyboard + kLauncherKeyCount))
      << "today's keys are not moved by the steps";

  // Written with today's version: the next start changes nothing.
  DeleteFileW(env.File(L"Vantrel400.ini").c_str());
  ASSERT_EQ(1, ReadSettings());
  EXPECT_EQ(0x21u, g_App.Settings.Option1);
  EXPECT_FALSE(env.Exists(L"Vantrel400.ini"));
}

}  // namespace
