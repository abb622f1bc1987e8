/*
 * Brings the installer up. RunSetup takes the desktop user's token and profile, then works out the
 * folder Setup.exe runs from and the install folder: the Uninstall entry's, else one under the
 * user's Program Files. It then picks the language library and closes running launcher windows.
 * Finally it either lets the command line start an uninstall or shows the wizard. All of this
 * lands in g_Setup. The install folder must be set before the language is chosen, because settings
 * files are looked for under it. UnloadShellUserProfile releases the token, profile and library on
 * every way out.
 */
#include "setup/start.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wchar.h>

#include <initializer_list>

#include "common/syslib.h"
#include "setup/platform.h"
#include "setup/setuplogic.h"
#include "setup/state.h"
#include "setup/uninstall.h"
#include "setup/wizard.h"

BOOL ReadPreviousInstallDir() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  // Set as soon as the key exists, even when its UninstallString cannot be read or parsed.
  g_Setup.PreviousInstall = TRUE;
  wchar_t command[261] = L"";
  // 520 bytes is 260 characters, so with command[260] forced to 0 the text always ends inside the
  // 261-character buffer.
  DWORD bytes = 520, type = 0;
  LONG read = RegQueryValueExW(key, L"UninstallString", nullptr, &type, (BYTE*)command, &bytes);
  command[260] = 0;
  RegCloseKey(key);
  wchar_t folder[MAX_PATH];
  if (read != ERROR_SUCCESS || type != REG_SZ || !ParseUninstallString(command, folder)) return FALSE;
  wcscpy(g_Setup.InstallFolder, folder);
  return TRUE;
}

HMODULE LoadSetupLanguageDll(const wchar_t* path) {
  // Only its strings and dialogs are used: mapped as resources, no code of
  // a library from a folder others can write to runs in this elevated
  // process. Systems before the image-resource flag take the data file.
  HMODULE library = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  // Only ERROR_INVALID_PARAMETER leads to the second try; any other failure ends here.
  if (!library && GetLastError() == ERROR_INVALID_PARAMETER)
    library = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!library) return nullptr;
  wchar_t version[8] = L"";
  // String 300 must be exactly four characters long and pass AcceptSetupLanguageVersion. A library
  // failing either check is freed and NULL lets the caller fall back.
  if (LoadStringW(library, 300, version, 8) == 4 && AcceptSetupLanguageVersion(version)) return library;
  FreeLibrary(library);
  return nullptr;
}

static BOOL UseLanguageLibrary(const wchar_t* path) {
  // The file's own name, with the ".dll" a bare library name stands for,
  // so that the uninstaller can copy it (a data file has no module name).
  wchar_t file[MAX_PATH];
  // PathFindExtensionW points at the terminator when there is no extension, so "English" becomes
  // "English.dll" while "English.dll" stays as is. A path that does not fit gives a negative
  // result and FALSE.
  if (swprintf(file, MAX_PATH, L"%ls%ls", path, *PathFindExtensionW(path) ? L"" : L".dll") < 0) return FALSE;
  HMODULE library = LoadSetupLanguageDll(file);
  if (!library) return FALSE;
  g_Setup.LanguageDll = library;
  wcscpy(g_Setup.LanguagePath, file);
  return TRUE;
}

BOOL SelectLanguageFromIni(const wchar_t* settingsFile) {
  if (GetFileAttributesW(settingsFile) == INVALID_FILE_ATTRIBUTES) return FALSE;
  wchar_t name[260];
  GetPrivateProfileStringW(L"General", L"Language", L"", name, 260, settingsFile);
  // TRUE with no library chosen: an empty name or this one keeps the program's own resources.
  // Every FALSE from here on lets the caller try the next settings file.
  if (!name[0] || !_wcsicmp(name, L"Japanese")) return TRUE;
  // The name is a file of the Languages folder, never a path elsewhere.
  if (wcschr(name, L'\\') || wcschr(name, L'/') || wcschr(name, L':')) return FALSE;
  wchar_t path[MAX_PATH];
  if (swprintf(path, MAX_PATH, L"%lsLanguages\\%ls", g_Setup.SetupFolder, name) < 0) return FALSE;
  return UseLanguageLibrary(path);
}

BOOL FindSettingsFileLanguage() {
  wchar_t path[MAX_PATH], user[257];
  DWORD chars = 257;
  swprintf(path, MAX_PATH, L"%lsData\\Vantrel.ini", g_Setup.InstallFolder);
  if (SelectLanguageFromIni(path)) return TRUE;
  // The order is the install folder's Data, then the subfolder of Data named after the process
  // user, then the shared and per-user application data folders. The first file that settles the
  // language wins.
  if (GetUserNameW(user, &chars) && swprintf(path, MAX_PATH, L"%lsData\\%ls\\Vantrel.ini", g_Setup.InstallFolder, user) > 0 &&
      SelectLanguageFromIni(path))
    return TRUE;
  if (g_SetupPlatform.OsVersion() < 500) return FALSE;
  for (int csidl : {CSIDL_COMMON_APPDATA, CSIDL_APPDATA}) {
    wchar_t base[MAX_PATH];
    if (SUCCEEDED(g_SetupPlatform.GetUserFolderPath(csidl, base)) &&
        swprintf(path, MAX_PATH, L"%ls\\Vantrel\\Vantrel.ini", base) > 0 && SelectLanguageFromIni(path))
      return TRUE;
  }
  return FALSE;
}

void SelectLanguageById(LANGID language) {
  // This id keeps the program's own resources; no library is loaded.
  if (language == 1041) return;
  wchar_t list[MAX_PATH], sections[1000] = L"";
  swprintf(list, MAX_PATH, L"%lsLanguages\\Language.ini", g_Setup.SetupFolder);
  GetPrivateProfileSectionNamesW(sections, 1000, list);
  // Each section of Language.ini names a library file in Languages, and its keys LID01, LID02 and
  // so on list the ids it serves. A section's list ends at its first missing or empty key.
  for (const wchar_t* section = sections; *section; section += wcslen(section) + 1) {
    for (int i = 1; i < 100; ++i) {
      wchar_t key[8], value[20];
      swprintf(key, 8, L"LID%02d", i);
      if (!GetPrivateProfileStringW(section, key, L"", value, 20, list) || !value[0]) break;
      if (ParseLanguageListId(value) != language) continue;
      wchar_t path[MAX_PATH];
      if (!wcschr(section, L'\\') && !wcschr(section, L'/') &&
          swprintf(path, MAX_PATH, L"%lsLanguages\\%ls", g_Setup.SetupFolder, section) > 0 && UseLanguageLibrary(path))
        return;
      // The first matching id decides. When its library cannot be used, English follows rather
      // than a later section with the same id.
      goto english;
    }
  }
english:
  wchar_t english[MAX_PATH];
  swprintf(english, MAX_PATH, L"%lsLanguages\\English.dll", g_Setup.SetupFolder);
  // With English unusable too, the program's own resources are used and no library path is left
  // for the uninstaller to copy.
  if (!UseLanguageLibrary(english)) g_Setup.LanguagePath[0] = 0;
}

static BOOL CALLBACK CollectLauncher(HWND window, LPARAM param) {
  wchar_t name[64];
  if (GetClassNameW(window, name, 64) && !_wcsicmp(name, kLauncherClass)) {
    HWND* found = (HWND*)param;
    // Only the first window of the class is kept; the enumeration still runs to its end.
    if (!*found) *found = window;
  }
  return TRUE;
}

BOOL CloseRunningLaunchers(DWORD waitMs) {
  // Windows are closed one at a time and the list is taken again after each, so each launcher gets
  // its own waitMs. With 5000 that is up to 50 waits of 100 ms. FALSE comes as soon as one
  // launcher outlives its wait.
  for (;;) {
    HWND launcher = nullptr;
    EnumWindows(CollectLauncher, (LPARAM)&launcher);
    if (!launcher) return TRUE;
    PostMessageW(launcher, WM_CLOSE, 0, 0);
    DWORD waited = 0;
    while (IsWindow(launcher)) {
      if (waited >= waitMs) return FALSE;
      g_SetupPlatform.Sleep(100);
      waited += 100;
    }
  }
}

void UnloadShellUserProfile() {
  if (g_Setup.LanguageDll) FreeLibrary(g_Setup.LanguageDll);
  g_Setup.LanguageDll = nullptr;
  if (g_Setup.ShellToken) {
    // The profile is unloaded while its token is still open. All three fields are reset, so a
    // second call does nothing.
    if (g_Setup.Profile) UnloadShellProfile(g_Setup.ShellToken, g_Setup.Profile);
    CloseHandle(g_Setup.ShellToken);
  }
  g_Setup.ShellToken = nullptr;
  g_Setup.Profile = nullptr;
}

int RunSetup(HINSTANCE instance, const wchar_t* cmdline) {
  g_Setup.Instance = instance;
  // Without the desktop user's token and profile nothing runs; whatever part was taken is
  // released.
  if (!g_SetupPlatform.TakeShellUserToken()) {
    UnloadShellUserProfile();
    return 0;
  }
  DWORD n = GetModuleFileNameW(nullptr, g_Setup.SetupFolder, MAX_PATH);
  wchar_t* slash = n && n < MAX_PATH ? wcsrchr(g_Setup.SetupFolder, L'\\') : nullptr;
  // Cutting after the last backslash leaves the folder with the trailing backslash that every path
  // built from SetupFolder expects.
  if (slash) slash[1] = 0;
  if (!ReadPreviousInstallDir()) {
    wchar_t programs[MAX_PATH];
    g_SetupPlatform.GetUserFolderPath(CSIDL_PROGRAM_FILES, programs);
    swprintf(g_Setup.InstallFolder, MAX_PATH, L"%ls\\Vantrel\\", programs);
  }
  // The language is settled before launchers are closed and the command line is handled, so later
  // messages and dialogs use it.
  if (!FindSettingsFileLanguage()) SelectLanguageById(GetUserDefaultLangID());
  if (!CloseRunningLaunchers(5000)) {
    UnloadShellUserProfile();
    return 0;
  }
  int result = 0;
  // TRUE means an uninstall request was handled, so the wizard is skipped and 0 returned.
  if (!ParseSetupCommandLine(cmdline)) {
    SetCurrentDirectoryW(g_Setup.SetupFolder);
    typedef BOOL(WINAPI * InitFn)(const INITCOMMONCONTROLSEX*);
    HMODULE cc = LoadCommonControls();
    // InitCommonControlsEx is looked up by name; when it cannot be found, ShowSetupWizard still
    // runs without it.
    InitFn init = cc ? (InitFn)(void*)GetProcAddress(cc, "InitCommonControlsEx") : nullptr;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    if (init) init(&icc);
    ShowSetupWizard();
    result = 1;
  }
  UnloadShellUserProfile();
  return result;
}
