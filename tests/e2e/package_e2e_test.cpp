// The package program under Wine: packages of a small tree, made by the
// build's packer, extracted, their command run, their folder removed.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

struct BoxSeen {
  DWORD Process;
  std::vector<std::wstring>* Captions;
  std::vector<std::wstring>* Texts;
};

BOOL CALLBACK StaticText(HWND child, LPARAM l) {
  wchar_t cls[32] = L"", text[300] = L"";
  GetClassNameW(child, cls, 32);
  if (!_wcsicmp(cls, L"Static") && GetWindowTextW(child, text, 300) > 0) *(std::wstring*)l += text;
  return TRUE;
}

BOOL CALLBACK CloseBoxes(HWND w, LPARAM l) {
  BoxSeen* seen = (BoxSeen*)l;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != seen->Process || !IsWindowVisible(w)) return TRUE;
  wchar_t caption[100] = L"";
  GetWindowTextW(w, caption, 100);
  // The progress and CRC windows come and go by themselves.
  if (!wcscmp(caption, L"Decompressing...") || !caption[0]) return TRUE;
  seen->Captions->push_back(caption);
  if (seen->Texts) {
    std::wstring text;
    EnumChildWindows(w, StaticText, (LPARAM)&text);
    seen->Texts->push_back(text);
  }
  // A Yes/No box cannot be closed: it is answered No.
  if (GetDlgItem(w, IDNO)) PostMessageW(w, WM_COMMAND, IDNO, 0);
  else PostMessageW(w, WM_CLOSE, 0, 0);
  return TRUE;
}

// Runs the package; message boxes it shows are noted (with their texts when
// asked) and closed.
DWORD RunPackage(const std::wstring& exe, std::vector<std::wstring>* boxes, std::vector<std::wstring>* texts = nullptr) {
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 9999;
  DWORD code = 9998;
  for (int i = 0; i < 600; i++) {
    if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) break;
    BoxSeen seen = {pi.dwProcessId, boxes, texts};
    EnumWindows(CloseBoxes, (LPARAM)&seen);
  }
  if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 9997);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return code;
}

std::wstring Sfx(const wchar_t* name) { return FixturePath((std::wstring(L"sfx\\") + name).c_str()); }

std::wstring TempFolder(const wchar_t* name) {
  wchar_t t[MAX_PATH];
  GetTempPathW(MAX_PATH, t);
  return std::wstring(t) + name;
}

std::string Narrow(const std::wstring& w) {
  char b[400];
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, b, sizeof b, nullptr, nullptr);
  return n > 0 ? std::string(b, n - 1) : std::string();
}

bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW d;
  HANDLE f = FindFirstFileW((dir + L"\\*").c_str(), &d);
  if (f != INVALID_HANDLE_VALUE) {
    do {
      std::wstring n = d.cFileName;
      if (n == L"." || n == L"..") continue;
      std::wstring p = dir + L"\\" + n;
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(p);
      } else {
        SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(p.c_str());
      }
    } while (FindNextFileW(f, &d));
    FindClose(f);
  }
  RemoveDirectoryW(dir.c_str());
}

int Lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

const wchar_t* kTree[] = {L"readme.txt", L"data\\random.bin", L"data\\deeper\\zeros.bin", L"data\\empty.txt"};

TEST(PackageE2E, ExtractsTheTreeAndRunsItsCommandOnceEachStart) {
  std::wstring dest = TempFolder(L"vnsfx-keep");
  RemoveTree(dest);
  for (int start = 1; start <= 2; start++) {
    std::vector<std::wstring> boxes;
    EXPECT_EQ(RunPackage(Sfx(L"keeping.exe"), &boxes), 0u) << start;
    EXPECT_TRUE(boxes.empty()) << start;
    for (const wchar_t* name : kTree) {
      ASSERT_TRUE(Exists(dest + L"\\" + name)) << start;
      EXPECT_EQ(ReadFileBytes(dest + L"\\" + name), ReadFileBytes(Sfx((std::wstring(L"tree\\") + name).c_str())));
    }
    EXPECT_EQ(ReadFileBytes(dest + L"\\vnrecorder.exe"), ReadFileBytes(std::wstring(VN_BUILD_DIR) + L"\\vnrecorder.exe"));
    std::string record = ReadFileBytes(dest + L"\\record.txt");
    EXPECT_EQ(Lines(record), start) << record;
    EXPECT_NE(record.find("cwd=" + std::string(dest.begin(), dest.end())), std::string::npos) << record;
  }
  RemoveTree(dest);
}

// Also over what an earlier run left in its folder: that goes first, so the
// command runs from a tree that is the package's alone, and nothing stays.
TEST(PackageE2E, ShippedSettingsRunTheCommandAndRemoveTheFolder) {
  std::wstring record = TempFolder(L"vnsfx-marker-record.txt");
  DeleteFileW(record.c_str());
  std::wstring left = TempFolder(L"~deleting.exe");
  CreateDirectoryW(left.c_str(), nullptr);
  CreateDirectoryW((left + L"\\data").c_str(), nullptr);
  ASSERT_TRUE(WriteFileBytes(left + L"\\data\\planted.dll", "planted"));
  ASSERT_TRUE(WriteFileBytes(left + L"\\stale.txt", "stale"));
  std::vector<std::wstring> boxes;
  EXPECT_EQ(RunPackage(Sfx(L"deleting.exe"), &boxes), 0u);
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : Narrow(boxes[0]));
  std::string marks = ReadFileBytes(record);
  EXPECT_EQ(Lines(marks), 1) << marks;
  EXPECT_EQ(marks.rfind("packaged ", 0), 0u) << marks;
  EXPECT_FALSE(Exists(TempFolder(L"~deleting.exe")));
}

// A window titled "Setup" for eight seconds, as an installer started by a
// command that itself ended at once. (Long enough for the package to reach
// its search: under Xvfb without a window manager, Wine takes about 2 s to
// take down the package's progress window.)
DWORD WINAPI ShowSetupWindow(void*) {
  HWND w = CreateWindowExW(0, L"STATIC", L"Setup", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ULONGLONG end = GetTickCount64() + 8000;
  MSG m;
  while (GetTickCount64() < end) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(20);
  }
  DestroyWindow(w);
  return 0;
}

TEST(PackageE2E, InstallerWindowIsAwaitedBeforeTheFolderGoes) {
  std::wstring record = TempFolder(L"vnsfx-marker-record.txt");
  DeleteFileW(record.c_str());
  HANDLE shower = CreateThread(nullptr, 0, ShowSetupWindow, nullptr, 0, nullptr);
  while (!FindWindowW(nullptr, L"Setup")) Sleep(10);
  ULONGLONG start = GetTickCount64();
  std::vector<std::wstring> boxes;
  EXPECT_EQ(RunPackage(Sfx(L"deleting.exe"), &boxes), 0u);
  ULONGLONG took = GetTickCount64() - start;
  WaitForSingleObject(shower, INFINITE);
  CloseHandle(shower);
  // Gone with the window, long before the 30 s an absent window costs.
  EXPECT_GE(took, 7500u);
  EXPECT_LT(took, 25000u);
  EXPECT_EQ(Lines(ReadFileBytes(record)), 1);
  EXPECT_FALSE(Exists(TempFolder(L"~deleting.exe")));
}

TEST(PackageE2E, FlippedPayloadByteExtractsAndRunsNothing) {
  std::wstring record = TempFolder(L"vnsfx-marker-record.txt");
  DeleteFileW(record.c_str());
  RemoveTree(TempFolder(L"~flipped.exe"));
  std::vector<std::wstring> boxes;
  // Ended before its end: the command line's result, -1 without one.
  EXPECT_EQ(RunPackage(Sfx(L"flipped.exe"), &boxes), (DWORD)-1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], L"Warning");
  EXPECT_FALSE(Exists(record));
  EXPECT_FALSE(Exists(TempFolder(L"~flipped.exe")));
}

TEST(PackageE2E, ClimbingNamesStayInsideTheDestination) {
  std::wstring dest = TempFolder(L"vnsfx-climb");
  RemoveTree(dest);
  std::vector<std::wstring> boxes;
  EXPECT_EQ(RunPackage(Sfx(L"climbing.exe"), &boxes), 0u);
  EXPECT_EQ(ReadFileBytes(dest + L"\\escaped.txt"), "escaped");
  EXPECT_EQ(ReadFileBytes(dest + L"\\back.txt"), "back");
  EXPECT_FALSE(Exists(TempFolder(L"escaped.txt")));
  EXPECT_FALSE(Exists(TempFolder(L"..\\escaped.txt")));
  EXPECT_FALSE(Exists(TempFolder(L"..\\..\\escaped.txt")));
  RemoveTree(dest);
}

TEST(PackageE2E, BrokenEntryStopsTheCommand) {
  std::wstring record = TempFolder(L"vnsfx-marker-record.txt");
  DeleteFileW(record.c_str());
  std::wstring dest = TempFolder(L"~broken.exe");
  RemoveTree(dest);
  std::vector<std::wstring> boxes;
  EXPECT_EQ(RunPackage(Sfx(L"broken.exe"), &boxes), 2u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], L"ZIP-SFX");
  EXPECT_FALSE(Exists(record));
  EXPECT_FALSE(Exists(dest + L"\\readme.txt"));
  EXPECT_TRUE(Exists(dest + L"\\data\\random.bin"));
  RemoveTree(dest);
}

TEST(PackageE2E, StrongEncryptionIsRefusedAndRunsNothing) {
  std::wstring record = TempFolder(L"vnsfx-marker-record.txt");
  DeleteFileW(record.c_str());
  std::vector<std::wstring> boxes, texts;
  EXPECT_EQ(RunPackage(Sfx(L"strong.exe"), &boxes, &texts), (DWORD)-1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], L"ZIP-SFX");
  EXPECT_EQ(texts[0], L"not supported archive format.");
  EXPECT_FALSE(Exists(record));
  EXPECT_FALSE(Exists(TempFolder(L"~strong.exe\\secret.txt")));
  RemoveTree(TempFolder(L"~strong.exe"));
}

TEST(PackageE2E, InfCommandIsInstalledBySetupapi) {
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VantrelPackageTest");
  std::vector<std::wstring> boxes;
  EXPECT_EQ(RunPackage(Sfx(L"inf.exe"), &boxes), 0u);
  EXPECT_TRUE(boxes.empty());
  wchar_t value[100] = L"";
  DWORD size = sizeof value;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\VantrelPackageTest", L"Installed", RRF_RT_REG_SZ, nullptr,
                         value, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(value, L"from the package");
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VantrelPackageTest");
  RemoveTree(TempFolder(L"vnsfx-inf"));
}

TEST(PackageE2E, StartQuestionAnsweredNoExtractsNothing) {
  std::wstring dest = TempFolder(L"vnsfx-ask");
  RemoveTree(dest);
  std::vector<std::wstring> boxes;
  // Without a command line the exit code is the parser's -1.
  EXPECT_EQ(RunPackage(Sfx(L"asking.exe"), &boxes), (DWORD)-1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], L"Vantrel");
  EXPECT_FALSE(Exists(dest));
}

// The program's answers to a password archive: a wrong password, the box
// that says so, then the right one.
struct PasswordRun {
  DWORD Process;
  int Prompts = 0;
  std::vector<std::wstring> Boxes;
};

BOOL CALLBACK AnswerPassword(HWND w, LPARAM l) {
  PasswordRun* run = (PasswordRun*)l;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != run->Process || !IsWindowVisible(w) || !IsWindowEnabled(w)) return TRUE;
  wchar_t caption[100] = L"";
  GetWindowTextW(w, caption, 100);
  if (!wcscmp(caption, L"Password needed")) {
    run->Prompts++;
    SetDlgItemTextW(w, 1004, run->Prompts == 1 ? L"not it" : L"Tr0ub4dor&3");
    PostMessageW(w, WM_COMMAND, IDOK, 0);
  } else if (!wcscmp(caption, L"ZIP-SFX")) {
    std::wstring text;
    EnumChildWindows(w, StaticText, (LPARAM)&text);
    run->Boxes.push_back(text);
    PostMessageW(w, WM_COMMAND, IDOK, 0);
  }
  return TRUE;
}

// /N: the folder is not opened afterwards (an explorer would outlive the test).
TEST(PackageE2E, PasswordIsAskedAgainAfterAWrongOne) {
  std::wstring dest = TempFolder(L"vnsfx-crypt");
  RemoveTree(dest);
  std::wstring exe = std::wstring(VN_BUILD_DIR) + L"\\" + VN_PACKAGE_PROGRAM;
  std::wstring cmd = L"\"" + exe + L"\" /H /O /N \"" + Sfx(L"crypt.zip") + L"\" \"" + dest + L"\"";
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi;
  ASSERT_TRUE(CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  PasswordRun run;
  run.Process = pi.dwProcessId;
  for (int i = 0; i < 600 && WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT; i++) {
    int before = run.Prompts;
    size_t boxes = run.Boxes.size();
    EnumWindows(AnswerPassword, (LPARAM)&run);
    // One answer at a time: the next window comes after this one is gone.
    if (run.Prompts != before || run.Boxes.size() != boxes) Sleep(500);
  }
  if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 9997);
  DWORD code = 9999;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(code, 0u);
  // The right password serves every entry after it.
  EXPECT_EQ(run.Prompts, 2);
  ASSERT_EQ(run.Boxes.size(), 1u);
  EXPECT_EQ(run.Boxes[0], L"Invalid Decryption Password.");
  for (const wchar_t* name : kTree)
    EXPECT_EQ(ReadFileBytes(dest + L"\\" + name), ReadFileBytes(Sfx((std::wstring(L"tree\\") + name).c_str())))
        << Narrow(name);
  RemoveTree(dest);
}

// Archives as other tools write or accept them, and damaged ones, each in a
// package that extracts into %temp%\vnsfx-<name>: local headers in another
// order than the central directory's, a whole other archive (plain or Zip64)
// as the comment, entries written on Unix, a local header that does not
// match its central record, a name running past the end of the file, Zip64
// sizes beyond it, a central directory that has lost a signature, a zip
// without entries (its folder made, nothing in it), entries that share
// their bytes (a zip bomb, refused before anything is written), a stored
// entry holding a zip whose end record's comment reaches the end of the
// file (also with the real end record's directory size one short: the
// directory is found at its offset, every entry written and the damage
// reported): only the real archive's entries. Started twice, the second
// time over what the first wrote.
TEST(PackageE2E, ArchivesOfOtherToolsAndDamagedOnes) {
  struct Case {
    const wchar_t* Name;
    DWORD Exit;
    const wchar_t* Box;  // the text of the one box shown, null for none
    std::vector<std::wstring> Missing;  // files of the tree not written
  } cases[] = {
      {L"reordered", 0, nullptr, {}},
      {L"comment", 0, nullptr, {}},
      {L"comment64", 0, nullptr, {}},
      {L"unix", 0, nullptr, {}},
      {L"empty", 0, nullptr, {std::begin(kTree), std::end(kTree)}},
      {L"damaged", 2, L"CRC Error!", {L"readme.txt"}},
      {L"namelength", 2, L"CRC Error!", {L"data\\empty.txt"}},
      {L"zip64size", 2, L"CRC Error!", {L"data\\random.bin"}},
      {L"badcentral", (DWORD)-1, L"not supported archive format.", {std::begin(kTree), std::end(kTree)}},
      {L"bomb", (DWORD)-1, L"not supported archive format.", {std::begin(kTree), std::end(kTree)}},
      {L"hidden", 0, nullptr, {}},
      {L"hiddenshort", 2, L"CRC Error!", {}},
  };
  std::wstring record = TempFolder(L"vnsfx-marker-record.txt");
  for (const Case& c : cases) {
    std::string what = Narrow(c.Name);
    std::wstring dest = TempFolder((std::wstring(L"vnsfx-") + c.Name).c_str());
    RemoveTree(dest);
    for (int start = 1; start <= 2; start++) {
      DeleteFileW(record.c_str());
      std::vector<std::wstring> boxes, texts;
      EXPECT_EQ(RunPackage(Sfx((std::wstring(c.Name) + L".exe").c_str()), &boxes, &texts), c.Exit) << what << start;
      if (c.Box) {
        ASSERT_EQ(boxes.size(), 1u) << what << start;
        EXPECT_EQ(boxes[0], L"ZIP-SFX") << what;
        EXPECT_EQ(texts[0], c.Box) << what;
      } else {
        EXPECT_TRUE(boxes.empty()) << what << start << ": " << (boxes.empty() ? "" : Narrow(texts[0]));
      }
      // The damaged packages have a command; a tree with a hole is never run.
      EXPECT_FALSE(Exists(record)) << what;
      EXPECT_FALSE(Exists(dest + L"\\decoy.txt")) << what;
      for (const wchar_t* name : kTree) {
        bool missing = std::find(c.Missing.begin(), c.Missing.end(), name) != c.Missing.end();
        EXPECT_EQ(Exists(dest + L"\\" + name), !missing) << what << " " << Narrow(name) << " " << start;
        if (!missing) {
          EXPECT_EQ(ReadFileBytes(dest + L"\\" + name), ReadFileBytes(Sfx((std::wstring(L"tree\\") + name).c_str())))
              << what << " " << Narrow(name);
        }
      }
    }
    if (!wcscmp(c.Name, L"empty")) {
      EXPECT_TRUE(Exists(dest));
    }
    if (!wcscmp(c.Name, L"bomb")) {
      EXPECT_FALSE(Exists(dest + L"\\bomb00.bin"));
    }
    if (!wcsncmp(c.Name, L"hidden", 6)) {
      // The zip inside is the entry's data, and the entry behind it is there.
      EXPECT_TRUE(Exists(dest + L"\\inner.zip")) << what;
      EXPECT_EQ(ReadFileBytes(dest + L"\\last.txt"), "behind the inner zip") << what;
    }
    if (!wcscmp(c.Name, L"unix")) {
      // An empty file, a folder known by its mode alone, a file without write permission.
      DWORD empty = GetFileAttributesW((dest + L"\\data\\unix-empty").c_str());
      DWORD folder = GetFileAttributesW((dest + L"\\data\\unix-folder").c_str());
      DWORD locked = GetFileAttributesW((dest + L"\\data\\unix-locked.txt").c_str());
      ASSERT_NE(empty, INVALID_FILE_ATTRIBUTES);
      EXPECT_FALSE(empty & FILE_ATTRIBUTE_DIRECTORY);
      EXPECT_EQ(ReadFileBytes(dest + L"\\data\\unix-empty"), "");
      ASSERT_NE(folder, INVALID_FILE_ATTRIBUTES);
      EXPECT_TRUE(folder & FILE_ATTRIBUTE_DIRECTORY);
      ASSERT_NE(locked, INVALID_FILE_ATTRIBUTES);
      EXPECT_TRUE(locked & FILE_ATTRIBUTE_READONLY);
      EXPECT_EQ(ReadFileBytes(dest + L"\\data\\unix-locked.txt"), "locked");
    }
    RemoveTree(dest);
  }
}

}  // namespace
