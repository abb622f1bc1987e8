/*
 * Gives each settings test a data folder of its own and a backup clock it controls. The
 * constructor points g_App's data folder at the temporary folder, installs FixedToday as the
 * backup seam's clock and empties the settings and item store; the destructor empties them again
 * and clears the folder path. The helpers read and write fixture and UTF-16 files in that folder.
 * FailingWrites swaps the INI write call for one that fails part way at a chosen write.
 */
#include "support/settings_env.h"

#include "state.h"
#include "store/backup.h"
#include "store/ini.h"
#include "store/lists.h"
#include "store/settings.h"

// FixedToday reads this value once it is installed as g_BackupSeams.Today. SetToday moves the
// clock for the current test, and each new SettingsEnv resets it to kToday.
static UINT g_FixedDay = SettingsEnv::kToday;
static UINT FixedToday() { return g_FixedDay; }

void SettingsEnv::SetToday(UINT day) { g_FixedDay = day; }

static void ClearState() {
  ResetSettings();
  ClearItemStore();
  g_App.RunState = 0;
  g_App.OpenDialogCount = 0;
}

SettingsEnv::SettingsEnv() {
  lstrcpynW(g_App.DataFolderPath, Dir.Path.c_str(), ARRAYSIZE(g_App.DataFolderPath));
  g_App.DataFolderMode = 0;
  g_FixedDay = kToday;
  g_BackupSeams.Today = FixedToday;
  ClearState();
}

SettingsEnv::~SettingsEnv() {
  ClearState();
  g_App.DataFolderPath[0] = 0;
}

std::string SettingsFixture(const wchar_t* relative) {
  return ReadFileBytes(FixturePath((std::wstring(L"settings\\") + relative).c_str()));
}

bool SettingsEnv::Install(const wchar_t* fixture, const wchar_t* as) const {
  std::string bytes = SettingsFixture(fixture);
  return !bytes.empty() && WriteFileBytes(File(as), bytes);
}

std::wstring SettingsEnv::Text(const wchar_t* name) const {
  std::string b = Bytes(name);
  if (b.size() < 2) return std::wstring();
  // The first two bytes (the BOM) are skipped and the rest is read as UTF-16 units. An odd last
  // byte is dropped by the division: 7 bytes give 2 characters. A missing file reads as empty and
  // gives "".
  return std::wstring(reinterpret_cast<const wchar_t*>(b.data() + 2), (b.size() - 2) / 2);
}

bool SettingsEnv::Exists(const wchar_t* name) const {
  return GetFileAttributesW(File(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Utf16Bytes(const std::wstring& text) {
  std::string bytes("\xFF\xFE", 2);
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  return bytes;
}

void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with) {
  // The search resumes after the inserted text, so a replacement that contains what is not matched
  // again: replacing "a" by "aa" in "a" gives "aa" and ends.
  for (size_t at = 0; (at = text.find(what, at)) != std::wstring::npos; at += with.size())
    text.replace(at, what.size(), with);
}

static FailingWrites* g_Failing;

static BOOL WINAPI FailingWriteFile(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED ov) {
  // The FailAt-th call, counted from 1, writes only the first half: a 5-byte write puts 2 bytes
  // and returns FALSE with ERROR_DISK_FULL. For a 1-byte write half is 0, so nothing is written
  // and written reports 0.
  if (++g_Failing->Calls == g_Failing->FailAt) {
    // A disk that fills up half way: part of the data lands, then the error.
    DWORD half = size / 2;
    DWORD put = 0;
    if (half) WriteFile(h, data, half, &put, ov);
    if (written) *written = put;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return WriteFile(h, data, size, written, ov);
}

FailingWrites::FailingWrites(int k) : FailAt(k) {
  g_Failing = this;
  g_IniWriteFile = FailingWriteFile;
}

FailingWrites::~FailingWrites() {
  g_IniWriteFile = WriteFile;
  g_Failing = nullptr;
}

void RestoreAppState(const AppState& saved) {
  SettingsState live = g_App.Settings;
  g_App = saved;
  TakeOwnedSettings(&g_App.Settings, &live);
}
