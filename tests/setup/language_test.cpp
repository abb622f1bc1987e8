// The installer's language library: mapped as resources only (it runs
// elevated, often from a folder others can write to), its strings and
// dialog templates used all the same, its file name kept for the
// uninstaller's copy.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "setup/platform.h"
#include "setup/resources/setup_res.h"
#include "setup/start.h"
#include "setup/state.h"
#include "support/test_support.h"
#include "setup_resources.h"

namespace {

INT_PTR CALLBACK NoDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::wstring StatusOfUninstallDialog() {
  HWND d = CreateDialogParamW(SetupTemplateModule(IDD_UNINSTALL), MAKEINTRESOURCEW(IDD_UNINSTALL), nullptr,
                              NoDialogProc, 0);
  wchar_t text[128] = L"";
  GetDlgItemTextW(d, IDC_UNINSTALL_STATUS, text, 128);
  DestroyWindow(d);
  return text;
}

}  // namespace

TEST(SetupLanguage, LibraryIsMappedAsResourcesAndItsCodeNeverRuns) {
  struct Case {
    const char* What;
    const wchar_t* Settings;  // Data\Vantrel.ini of the install folder, or NULL: chosen by language id
  } cases[] = {
      {"named in the settings", L"[General]\r\nLanguage=Entry.dll\r\n"},
      {"listed for the user's language", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir setup, install;
    CreateDirectoryW(setup.File(L"Languages").c_str(), nullptr);
    std::wstring library = setup.File(L"Languages\\Entry.dll");
    ASSERT_TRUE(CopyFileW(FixturePath(L"entrylang.dll").c_str(), library.c_str(), FALSE));
    // The list names the section; the library file is that name and ".dll".
    ASSERT_TRUE(WriteFileBytes(setup.File(L"Languages\\Language.ini"), "[Entry]\r\nLID01=0x0409\r\n"));
    SetupState saved = g_Setup;
    UseSetupResources();
    wcscpy(g_Setup.SetupFolder, (setup.Path + L"\\").c_str());
    wcscpy(g_Setup.InstallFolder, (install.Path + L"\\").c_str());
    g_Setup.LanguageDll = nullptr;
    if (c.Settings) {
      CreateDirectoryW(install.File(L"Data").c_str(), nullptr);
      ASSERT_TRUE(WriteFileBytes(install.File(L"Data\\Vantrel.ini"), std::string(c.Settings, c.Settings + wcslen(c.Settings))));
      EXPECT_TRUE(SelectLanguageFromIni(install.File(L"Data\\Vantrel.ini").c_str()));
    } else {
      SelectLanguageById(0x0409);
    }
    ASSERT_NE(nullptr, g_Setup.LanguageDll);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((library + L".ran").c_str())) << "its entry point ran";
    EXPECT_EQ(0, _wcsicmp(library.c_str(), g_Setup.LanguagePath));
    wchar_t name[64];
    EXPECT_TRUE(LoadSetupString(301, name, 64));
    EXPECT_STREQ(L"Entry test", name);
    // What the library lacks comes from the program.
    EXPECT_TRUE(LoadSetupString(IDS_SETUP_UNINSTALLED, name, 64));
    EXPECT_STREQ(L"Vantrel has been uninstalled.", name);
    EXPECT_EQ((HINSTANCE)g_Setup.LanguageDll, SetupTemplateModule(IDD_UNINSTALL));
    EXPECT_EQ(L"Uninstalling (entry test)...", StatusOfUninstallDialog());
    UnloadShellUserProfile();
    EXPECT_TRUE(DeleteFileW(library.c_str())) << "the library stays mapped";
    g_Setup = saved;
  }
}

// The uninstaller's copy loads the library copy named on its command line
// from the temporary folder.
TEST(SetupLanguage, CopyInTheTemporaryFolderIsMappedAsResources) {
  TempDir temp;
  std::wstring copy = temp.File(L"VUI1A2B.tmp");
  ASSERT_TRUE(CopyFileW(FixturePath(L"entrylang.dll").c_str(), copy.c_str(), FALSE));
  HMODULE library = LoadSetupLanguageDll(copy.c_str());
  ASSERT_NE(nullptr, library);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((copy + L".ran").c_str())) << "its entry point ran";
  wchar_t name[64] = L"";
  EXPECT_EQ(10, LoadStringW(library, 301, name, 64));
  FreeLibrary(library);
  EXPECT_TRUE(DeleteFileW(copy.c_str()));
}
