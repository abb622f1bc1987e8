#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <shlobj.h>

#include <string>
#include <vector>

#include "setup/install.h"
#include "setup/platform.h"
#include "setup/resources/setup_res.h"
#include "setup/state.h"
#include "setup/taskxml.h"
#include "setup/uninstall.h"
#include "support/test_support.h"
#include "file_access.h"
#include "setup_resources.h"

namespace {

using namespace setuptest;

std::vector<int> g_messages;

int RecordMessage(int id, UINT, const wchar_t*) {
  g_messages.push_back(id);
  return IDOK;
}
void WINAPI NoSleep(DWORD) {}
int Windows10() { return 1000; }

struct SetupSeam {
  SetupPlatform saved = g_SetupPlatform;
  SetupSeam() {
    g_messages.clear();
    g_SetupPlatform.ShowMessage = RecordMessage;
    g_SetupPlatform.Sleep = NoSleep;
    g_SetupPlatform.OsVersion = Windows10;
    g_SetupPlatform.MoveFileExW = ::MoveFileExW;
    g_SetupPlatform.FindFirstFileW = ::FindFirstFileW;
    g_SetupPlatform.FindNextFileW = ::FindNextFileW;
    g_SetupPlatform.FindClose = ::FindClose;
    UseSetupResources();
  }
  ~SetupSeam() { g_SetupPlatform = saved; }
};

void Put(const std::wstring& path) { ASSERT_TRUE(WriteFileBytes(path, "data")); }

}  // namespace

// Folder skins are sub-folders of Skins: their files are listed and their
// folders made; other data folders give only their own files.
TEST(InstallSteps, ListsSkinTreesAndCopiesThem) {
  SetupSeam seam;
  TempDir from, to;
  for (const wchar_t* d : {L"Docs", L"Docs\\old", L"Languages", L"Skins", L"Skins\\Basalt", L"Skins\\Basalt\\parts"})
    CreateDirectoryW(from.File(d).c_str(), nullptr);
  for (const wchar_t* f : {L"Docs\\readme.txt", L"Docs\\old\\skip.txt", L"Languages\\English.dll",
                           L"Skins\\Basalt.zip", L"Skins\\Basalt\\skin.xml", L"Skins\\Basalt\\parts\\tab.png"})
    Put(from.File(f));
  wcscpy(g_Setup.SetupFolder, (from.Path + L"\\").c_str());
  wcscpy(g_Setup.InstallFolder, (to.Path + L"\\").c_str());
  g_Setup.CopyFiles = TRUE;
  ASSERT_EQ(5, ListInstallFiles());
  std::vector<std::wstring> listed(g_Setup.Files, g_Setup.Files + g_Setup.FileCount);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ((std::vector<std::wstring>{L"Docs\\readme.txt", L"Languages\\English.dll", L"Skins\\Basalt.zip",
                                       L"Skins\\Basalt\\parts\\tab.png", L"Skins\\Basalt\\skin.xml"}),
            listed);
  for (const std::wstring& f : listed) EXPECT_TRUE(CopyInstallFile(f.c_str()));
  EXPECT_EQ("data", ReadFileBytes(to.File(L"Skins\\Basalt\\parts\\tab.png")));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(to.File(L"Docs\\old").c_str()));
  FreeInstallFiles();
  // Settings only (installing into the setup folder): nothing is listed.
  g_Setup.CopyFiles = FALSE;
  EXPECT_EQ(0, ListInstallFiles());
  FreeInstallFiles();
  EXPECT_TRUE(g_messages.empty());
}

TEST(InstallSteps, CopyFailuresAreReported) {
  SetupSeam seam;
  TempDir from, to;
  wcscpy(g_Setup.SetupFolder, (from.Path + L"\\").c_str());
  wcscpy(g_Setup.InstallFolder, (to.Path + L"\\").c_str());
  EXPECT_FALSE(CopyInstallFile(L"Vantrel.exe"));  // no source
  EXPECT_EQ(std::vector<int>{914}, g_messages);
  // A file where the install folder should be.
  g_messages.clear();
  Put(to.File(L"blocked"));
  EXPECT_FALSE(EnsureInstallFolder((to.Path + L"\\blocked\\deeper\\").c_str()));
  EXPECT_EQ(std::vector<int>{911}, g_messages);
}

// A file another program holds is reported and kept, its folder too; the
// rest goes.
TEST(Uninstall, FolderTreeKeepsWhatItCannotRemove) {
  SetupSeam seam;
  TempDir dir;
  std::wstring data = dir.File(L"Data");
  CreateDirectoryW(data.c_str(), nullptr);
  CreateDirectoryW((data + L"\\user").c_str(), nullptr);
  Put(data + L"\\Vantrel.ini");
  Put(data + L"\\user\\Vantrel.ini");
  Put(data + L"\\foreign.txt");
  SetFileAttributesW((data + L"\\Vantrel.ini").c_str(), FILE_ATTRIBUTE_READONLY);
  HANDLE held = CreateFileW((data + L"\\foreign.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_FALSE(DeleteFolderTree(data.c_str()));
  CloseHandle(held);
  EXPECT_EQ((std::vector<int>{917, 918}), g_messages);
  EXPECT_EQ((std::set<std::wstring>{L"foreign.txt"}), ListFiles(data));
  g_messages.clear();
  EXPECT_TRUE(DeleteFolderTree(data.c_str()));
  EXPECT_TRUE(DeleteFolderTree(data.c_str()));  // gone already
  EXPECT_TRUE(g_messages.empty());
}

// A linked folder inside the tree goes as a link; what it leads to stays.
TEST(Uninstall, FolderTreeNeverFollowsALinkOut) {
  SetupSeam seam;
  TempDir dir;
  std::wstring data = dir.File(L"Data"), elsewhere = dir.File(L"elsewhere");
  CreateDirectoryW(data.c_str(), nullptr);
  CreateDirectoryW(elsewhere.c_str(), nullptr);
  Put(data + L"\\Vantrel.ini");
  Put(elsewhere + L"\\keep.txt");
  ASSERT_TRUE(MakeLinkedFolder(data + L"\\link", elsewhere)) << "no linked folder could be made";
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((data + L"\\link\\keep.txt").c_str()));
  BOOL removed = DeleteFolderTree(data.c_str());
  EXPECT_EQ((std::set<std::wstring>{L"keep.txt"}), ListFiles(elsewhere));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((data + L"\\Vantrel.ini").c_str()));
  // Windows removes the link itself; Wine cannot remove a host link, and
  // the uninstaller then names it and the folder that still holds it.
  if (removed) {
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(data.c_str()));
  } else {
    EXPECT_EQ(std::vector<int>(2, IDS_SETUP_FOLDER_FAILED), g_messages);
  }
}

// A file whose path would not fit below the install folder is no silent
// gap: it is named, and the installation ends as failed.
TEST(InstallSteps, PathTooLongForTheInstallFolderFailsTheInstallation) {
  SetupSeam seam;
  TempDir from, to;
  std::wstring install = to.Path + L"\\" + std::wstring(150, L'i') + L"\\";
  ASSERT_TRUE(CreateDirectoryW(install.c_str(), nullptr));
  CreateDirectoryW(from.File(L"Plugins").c_str(), nullptr);
  std::wstring longName = std::wstring(259 - install.size() - 8, L'p');  // install + "Plugins\" + name = 259
  Put(from.File(L"Plugins\\short.dll"));
  Put(from.File((L"Plugins\\" + longName).c_str()));
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(from.File((L"Plugins\\" + longName).c_str()).c_str()));
  wcscpy(g_Setup.SetupFolder, (from.Path + L"\\").c_str());
  wcscpy(g_Setup.InstallFolder, install.c_str());
  g_Setup.CopyFiles = TRUE;
  g_Setup.Step = 0;
  EXPECT_TRUE(RunInstallStep(nullptr, nullptr));
  ASSERT_EQ(1, g_Setup.FileCount);
  EXPECT_STREQ(L"Plugins\\short.dll", g_Setup.Files[0]);
  EXPECT_TRUE(g_Setup.Failed);
  EXPECT_EQ(std::vector<int>{IDS_SETUP_COPY_FAILED}, g_messages);
  FreeInstallFiles();
  g_Setup.Failed = FALSE;
}

namespace {

// SCHTASKS as a fake: the command lines it was given, the file named
// after /XML as it stood while it ran and what others could do to it, and
// the answer a query writes to its standard output.
struct TaskRun {
  std::vector<std::wstring> Applications;  // what was started
  std::vector<std::wstring> Commands;
  std::vector<bool> Outputs;  // whether a standard output was handed over
  std::string XmlFile;        // what /Create was handed
  std::wstring XmlPath;
  FileAccess XmlAccess;       // while /Create ran
  std::wstring OutputPath;    // the query's output file
  FileAccess OutputAccess;    // while the query ran
  std::string QueryAnswer;    // written to the standard output
  std::wstring Folder;        // the desktop user's folders all lie here
} g_task;

BOOL FakeRunHidden(const wchar_t* application, const wchar_t* cmdline, HANDLE output) {
  std::wstring line = cmdline;
  g_task.Applications.push_back(application ? application : L"(none)");
  g_task.Commands.push_back(line);
  g_task.Outputs.push_back(output != nullptr);
  size_t xml = line.find(L"/XML \"");
  if (xml != std::wstring::npos) {
    g_task.XmlPath = line.substr(xml + 6, line.find(L'"', xml + 6) - xml - 6);
    g_task.XmlFile = ReadFileBytes(g_task.XmlPath);
    g_task.XmlAccess = AccessNow(g_task.XmlPath);
  }
  if (output) {
    wchar_t path[MAX_PATH] = L"";
    DWORD n = GetFinalPathNameByHandleW(output, path, MAX_PATH, 0);
    g_task.OutputPath = n && n < MAX_PATH ? path : L"";
    if (!g_task.OutputPath.compare(0, 4, L"\\\\?\\")) g_task.OutputPath.erase(0, 4);
    if (!g_task.OutputPath.empty()) g_task.OutputAccess = AccessNow(g_task.OutputPath);
    DWORD put;
    WriteFile(output, g_task.QueryAnswer.data(), (DWORD)g_task.QueryAnswer.size(), &put, nullptr);
  }
  return TRUE;
}

HRESULT FakeUserFolder(int, wchar_t* out) {
  wcscpy(out, g_task.Folder.c_str());
  return S_OK;
}

int Vista() { return 600; }
int WindowsXp() { return 501; }

// A program of the system folder, by the full path of that folder.
std::wstring SystemProgram(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\" + name;
}

std::wstring TempFolderPath() {
  wchar_t t[MAX_PATH];
  GetTempPathW(MAX_PATH, t);
  return t;
}

std::wstring LongPath(const std::wstring& path) {
  wchar_t l[MAX_PATH];
  DWORD n = GetLongPathNameW(path.c_str(), l, MAX_PATH);
  return n && n < MAX_PATH ? l : path;
}

}  // namespace

TEST(LogonTask, RegisteredFromAFileThatHoldsExactlyTheXml) {
  struct Case {
    int (*os)();
    bool runs;
  } cases[] = {{Windows10, true}, {Vista, true}, {WindowsXp, false}};
  for (const Case& c : cases) {
    SetupSeam seam;
    TempDir desktop;
    g_task = TaskRun();
    g_task.Folder = desktop.Path;
    g_SetupPlatform.RunHidden = FakeRunHidden;
    g_SetupPlatform.GetUserFolderPath = FakeUserFolder;
    g_SetupPlatform.OsVersion = c.os;
    Put(desktop.File(L"Vantrel.lnk"));  // a Startup shortcut of an earlier choice
    wcscpy(g_Setup.InstallFolder, L"C:\\Program Files\\Vantrel & Co\\");
    wcscpy(g_Setup.StartupOptions, L" /p2 /m");
    RegisterLogonTask();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(desktop.File(L"Vantrel.lnk").c_str())) << c.runs;
    if (!c.runs) {
      EXPECT_TRUE(g_task.Commands.empty());
      continue;
    }
    ASSERT_EQ(1u, g_task.Commands.size());
    EXPECT_EQ(SystemProgram(L"schtasks.exe"), g_task.Applications[0]);
    EXPECT_EQ(L"\"" + SystemProgram(L"schtasks.exe") + L"\" /Create /TN \"Vantrel\" /F /XML \"" + g_task.XmlPath + L"\"",
              g_task.Commands[0]);
    // A fresh name in the temporary folder, gone again afterwards.
    EXPECT_EQ(0, _wcsnicmp(TempFolderPath().c_str(), g_task.XmlPath.c_str(), TempFolderPath().size()));
    EXPECT_NE(std::wstring::npos, g_task.XmlPath.find(L"~VN"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(g_task.XmlPath.c_str()));
    // The text alone, in the ANSI code page: no terminator, escaped path.
    wchar_t* xml = BuildLogonTaskXml(g_Setup.InstallFolder, g_Setup.StartupOptions);
    ASSERT_TRUE(xml);
    char ansi[4096];
    int n = WideCharToMultiByte(CP_ACP, 0, xml, -1, ansi, sizeof ansi, nullptr, nullptr);
    HeapFree(GetProcessHeap(), 0, xml);
    ASSERT_GT(n, 1);
    EXPECT_EQ(std::string(ansi, n - 1), g_task.XmlFile);
    EXPECT_EQ(std::string::npos, g_task.XmlFile.find('\0'));
    EXPECT_NE(std::string::npos, g_task.XmlFile.find("<Command>\"C:\\Program Files\\Vantrel &amp; Co\\VnAdmin.exe\"</Command>"
                                                      "<Arguments> /p2 /m</Arguments>"));
    // What the task runs at the highest level is held as written until
    // SCHTASKS has read it: another program of the user could read it, but
    // not write, delete or rename it.
    EXPECT_TRUE(HeldForReading(g_task.XmlAccess));
  }
}

TEST(LogonTask, QueryAnswerGivesTheStartOptions) {
  wchar_t* task = BuildLogonTaskXml(L"C:\\Vantrel\\", L" /p3 /s10:20");
  char ansi[4096];
  WideCharToMultiByte(CP_ACP, 0, task, -1, ansi, sizeof ansi, nullptr, nullptr);
  HeapFree(GetProcessHeap(), 0, task);
  struct Case {
    const char* what;
    int (*os)();
    std::string answer;
    BOOL found;
    const wchar_t* options;  // afterwards
  } cases[] = {
      {"our task", Windows10, ansi, TRUE, L" /p3 /s10:20"},
      {"no such task", Windows10, "", FALSE, L" /n"},
      {"task without arguments", Windows10, "<Task><Actions><Exec><Command>x</Command></Exec></Actions></Task>", TRUE, L""},
      {"arguments outside an action", Windows10, "<Arguments> /p9</Arguments>", FALSE, L" /n"},
      {"before version 600 nothing is asked", WindowsXp, ansi, FALSE, L" /n"},
  };
  for (const Case& c : cases) {
    SetupSeam seam;
    g_task = TaskRun();
    g_task.QueryAnswer = c.answer;
    g_SetupPlatform.RunHidden = FakeRunHidden;
    g_SetupPlatform.OsVersion = c.os;
    wcscpy(g_Setup.StartupOptions, L" /n");
    EXPECT_EQ(c.found, ReadTaskArguments()) << c.what;
    EXPECT_STREQ(c.options, g_Setup.StartupOptions) << c.what;
    if (c.os == WindowsXp) {
      EXPECT_TRUE(g_task.Commands.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(1u, g_task.Commands.size()) << c.what;
    // SCHTASKS itself, its output into a file of ours: no CMD, whose
    // AutoRun command the user sets.
    EXPECT_EQ(SystemProgram(L"schtasks.exe"), g_task.Applications[0]) << c.what;
    EXPECT_EQ(L"\"" + SystemProgram(L"schtasks.exe") + L"\" /Query /TN \"Vantrel\" /XML ONE", g_task.Commands[0]) << c.what;
    EXPECT_TRUE(g_task.Outputs[0]) << c.what;
    // A new file in the temporary folder, nobody else's to write while
    // SCHTASKS writes it, gone again afterwards.
    const std::wstring& file = g_task.OutputPath;
    EXPECT_EQ(0, _wcsnicmp(LongPath(TempFolderPath()).c_str(), file.c_str(), LongPath(TempFolderPath()).size()))
        << c.what;
    EXPECT_FALSE(g_task.OutputAccess.Write) << c.what;
    EXPECT_FALSE(g_task.OutputAccess.Rename) << c.what;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(file.c_str())) << c.what;
  }
}

// The settings go only when the user says so; without any settings there
// is nothing to ask. Kept settings keep Data and with it the install folder,
// and the removal still counts as complete.
TEST(Uninstall, SettingsGoOnlyOnRequest) {
  struct Case {
    const char* what;
    bool settings;  // Data and the two settings folders exist
    int answer;
    bool asked, removed;
  } cases[] = {
      {"yes", true, IDYES, true, true},
      {"no", true, IDNO, true, false},
      {"closed", true, IDCANCEL, true, false},
      {"nothing to ask about", false, IDYES, false, false},
  };
  for (const Case& c : cases) {
    SetupSeam seam;
    static int s_answer;
    s_answer = c.answer;
    g_SetupPlatform.ShowMessage = [](int id, UINT, const wchar_t*) {
      g_messages.push_back(id);
      return s_answer;
    };
    TempDir root;
    g_task = TaskRun();
    g_task.Folder = root.File(L"AppData");
    g_SetupPlatform.GetUserFolderPath = FakeUserFolder;
    g_SetupPlatform.RunHidden = FakeRunHidden;
    std::wstring install = root.File(L"Vantrel\\"), settings = g_task.Folder + L"\\Vantrel";
    CreateDirectoryW(g_task.Folder.c_str(), nullptr);
    CreateDirectoryW(install.c_str(), nullptr);
    for (const wchar_t* d : {L"Plugins", L"Skins", L"Languages"}) CreateDirectoryW((install + d).c_str(), nullptr);
    for (const wchar_t* f : {L"Vantrel.exe", L"VnHook.dll", L"Setup.exe", L"VnAdmin.exe", L"Plugins\\p.dll",
                             L"Skins\\Basalt.zip", L"Languages\\English.dll"})
      Put(install + f);
    if (c.settings) {
      CreateDirectoryW((install + L"Data").c_str(), nullptr);
      Put(install + L"Data\\Vantrel.ini");
      CreateDirectoryW(settings.c_str(), nullptr);
      Put(settings + L"\\Vantrel.ini");
    }
    wcscpy(g_Setup.InstallFolder, install.c_str());
    EXPECT_EQ(c.removed, (bool)AskRemoveSettings()) << c.what;
    EXPECT_EQ(c.asked ? std::vector<int>{IDS_SETUP_ASK_SETTINGS} : std::vector<int>{}, g_messages) << c.what;
    g_messages.clear();
    EXPECT_TRUE(RunUninstall()) << c.what;
    EXPECT_TRUE(g_messages.empty()) << c.what;
    bool kept = c.settings && !c.removed;
    EXPECT_EQ(kept, GetFileAttributesW((install + L"Data\\Vantrel.ini").c_str()) != INVALID_FILE_ATTRIBUTES) << c.what;
    EXPECT_EQ(kept, GetFileAttributesW((settings + L"\\Vantrel.ini").c_str()) != INVALID_FILE_ATTRIBUTES) << c.what;
    // Everything else is gone; the install folder too unless it holds Data.
    std::set<std::wstring> left = ListFiles(root.File(L"Vantrel"));
    EXPECT_EQ(kept ? std::set<std::wstring>{L"Data\\Vantrel.ini"} : std::set<std::wstring>{}, left) << c.what;
    EXPECT_EQ(kept, GetFileAttributesW(install.c_str()) != INVALID_FILE_ATTRIBUTES) << c.what;
    g_Setup.RemoveSettings = FALSE;
  }
}

// Every program the elevated installer starts is the system folder's, named
// as the application and quoted at the head of its command line: a
// SCHTASKS.exe or CMD.exe beside Setup.exe or in the current folder is
// never taken.
TEST(ProcessStarts, NameTheSystemFoldersProgram) {
  struct Case {
    const char* What;
    void (*Run)();
    const wchar_t* Program;
    const wchar_t* Arguments;  // what follows the quoted program
  } cases[] = {
      {"logon task", [] { RegisterLogonTask(); }, L"schtasks.exe", L" /Create /TN \"Vantrel\" /F /XML \""},
      {"task query", [] { ReadTaskArguments(); }, L"schtasks.exe", L" /Query /TN \"Vantrel\" /XML ONE"},
      {"uninstall", [] { RunUninstall(); }, L"schtasks.exe", L" /Delete /TN \"Vantrel\" /F"},
  };
  for (const Case& c : cases) {
    SetupSeam seam;
    TempDir root;
    g_task = TaskRun();
    g_task.Folder = root.Path;
    g_SetupPlatform.RunHidden = FakeRunHidden;
    g_SetupPlatform.GetUserFolderPath = FakeUserFolder;
    wcscpy(g_Setup.InstallFolder, root.File(L"Vantrel\\").c_str());
    wcscpy(g_Setup.StartupOptions, L"");
    c.Run();
    ASSERT_EQ(1u, g_task.Applications.size()) << c.What;
    std::wstring program = SystemProgram(c.Program);
    EXPECT_EQ(program, g_task.Applications[0]) << c.What;
    std::wstring head = L"\"" + program + L"\"" + c.Arguments;
    EXPECT_EQ(head, g_task.Commands[0].substr(0, head.size())) << c.What;
    // Nothing on the line is left to a search by name.
    EXPECT_EQ(std::wstring::npos, g_task.Commands[0].find(L"SCHTASKS")) << c.What;
  }
}

namespace {

std::vector<std::wstring> g_moves;  // destinations, "restart:<path>" for a deletion at the next restart

// Windows with the temporary folder on another volume: a plain move there
// fails; one that may copy copies, and when it cannot delete the original
// it leaves it in place and still reports success. Elsewhere the real move.
BOOL WINAPI MoveWithTempElsewhere(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!to) {
    g_moves.push_back(std::wstring(L"restart:") + from);
    return TRUE;
  }
  g_moves.push_back(to);
  std::wstring folder(to);
  folder.erase(folder.find_last_of(L'\\') + 1);
  if (_wcsicmp(folder.c_str(), TempFolderPath().c_str())) return ::MoveFileExW(from, to, flags);
  if (!(flags & MOVEFILE_COPY_ALLOWED)) {
    SetLastError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  if (!CopyFileW(from, to, TRUE)) return FALSE;
  DeleteFileW(from);
  return TRUE;
}

BOOL WINAPI RecordedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  g_moves.push_back(to ? to : std::wstring(L"restart:") + from);
  return ::MoveFileExW(from, to, flags);
}

void RemoveMovedCopies() {
  for (const std::wstring& m : g_moves)
    if (m.compare(0, 8, L"restart:")) DeleteFileW(m.c_str());
}

}  // namespace

// A file in use is moved out of the way, never copied: a copy would leave
// the original where it is. A mapped library can be renamed though not
// deleted; a file held open by another program cannot even be renamed.
TEST(FilesInUse, AreMovedAsideOrReported) {
  struct Case {
    const char* What;
    bool Mapped;      // else held open without sharing deletion
    bool TempElsewhere;
    bool Gone;
    const wchar_t* AsideIn;  // "temp", "beside" or NULL
  } cases[] = {
      {"mapped, temporary folder on the volume", true, false, true, L"temp"},
      {"mapped, temporary folder elsewhere", true, true, true, L"beside"},
      {"held open, temporary folder on the volume", false, false, false, nullptr},
      {"held open, temporary folder elsewhere", false, true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    for (int copying = 0; copying < 2; ++copying) {
      SetupSeam seam;
      g_moves.clear();
      g_SetupPlatform.MoveFileExW = c.TempElsewhere ? MoveWithTempElsewhere : RecordedMove;
      TempDir from, to;
      std::wstring target = to.File(L"VnHook.dll");
      ASSERT_TRUE(CopyFileW(FixturePath(L"lang_v421.dll").c_str(), target.c_str(), FALSE));
      ASSERT_TRUE(WriteFileBytes(from.File(L"VnHook.dll"), "new library"));
      HMODULE mapped = nullptr;
      HANDLE held = INVALID_HANDLE_VALUE;
      if (c.Mapped) mapped = LoadLibraryW(target.c_str());
      else held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_TRUE(mapped || held != INVALID_HANDLE_VALUE);
      BOOL done;
      if (copying) {
        wcscpy(g_Setup.SetupFolder, (from.Path + L"\\").c_str());
        wcscpy(g_Setup.InstallFolder, (to.Path + L"\\").c_str());
        done = CopyInstallFile(L"VnHook.dll");
      } else {
        done = DeleteInstallFile(to.Path.c_str(), L"VnHook.dll");
      }
      EXPECT_EQ(c.Gone, (bool)done) << copying;
      std::string now = ReadFileBytes(target);
      if (copying) EXPECT_EQ(c.Gone, now == "new library") << "the new file is in place";
      else EXPECT_EQ(c.Gone, GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES);
      int want = copying ? IDS_SETUP_IN_USE : IDS_SETUP_DELETE_FAILED;
      EXPECT_EQ(c.Gone ? std::vector<int>{} : std::vector<int>{want}, g_messages) << copying;
      // Where the old file went: one plain move, no copy left behind.
      std::wstring aside;
      for (const std::wstring& m : g_moves)
        if (m.compare(0, 8, L"restart:") && GetFileAttributesW(m.c_str()) != INVALID_FILE_ATTRIBUTES) aside = m;
      if (!c.AsideIn) {
        EXPECT_EQ(L"", aside) << copying;
      } else if (!wcscmp(c.AsideIn, L"temp")) {
        EXPECT_EQ(0, _wcsnicmp(TempFolderPath().c_str(), aside.c_str(), TempFolderPath().size())) << copying;
      } else {
        // Beside the file, and gone at the next restart.
        EXPECT_EQ(0, _wcsnicmp((to.Path + L"\\~VN").c_str(), aside.c_str(), to.Path.size() + 4)) << copying;
        EXPECT_NE(g_moves.end(), std::find(g_moves.begin(), g_moves.end(), L"restart:" + aside)) << copying;
      }
      if (mapped) FreeLibrary(mapped);
      if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
      RemoveMovedCopies();
      g_Setup.LeftBehindCount = 0;
      g_Setup.AtRestartCount = 0;
    }
  }
}

namespace {

// A folder walk as Windows gives it on NTFS: in name order, each step the
// next name after the last one shown, in the folder as it is at that step;
// a name added during the walk shows up when it sorts later.
struct LiveWalk {
  std::wstring Folder, Last;
  bool Started = false;
};

BOOL WINAPI LiveFindNext(HANDLE find, LPWIN32_FIND_DATAW found) {
  LiveWalk* walk = (LiveWalk*)find;
  WIN32_FIND_DATAW entry, best;
  bool any = false;
  HANDLE h = ::FindFirstFileW((walk->Folder + L"\\*").c_str(), &entry);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (walk->Started && _wcsicmp(entry.cFileName, walk->Last.c_str()) <= 0) continue;
      if (!any || _wcsicmp(entry.cFileName, best.cFileName) < 0) best = entry;
      any = true;
    } while (::FindNextFileW(h, &entry));
    ::FindClose(h);
  }
  if (!any) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *found = best;
  walk->Last = best.cFileName;
  walk->Started = true;
  return TRUE;
}

HANDLE WINAPI LiveFindFirst(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
  LiveWalk* walk = new LiveWalk;
  walk->Folder = pattern;
  walk->Folder.erase(walk->Folder.find_last_of(L'\\'));
  if (LiveFindNext(walk, found)) return walk;
  delete walk;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}

BOOL WINAPI LiveFindClose(HANDLE find) {
  delete (LiveWalk*)find;
  return TRUE;
}

int g_waits;
void WINAPI CountWait(DWORD) { ++g_waits; }

// A library mapped from path: it can be renamed, not deleted.
HMODULE MapAt(const std::wstring& path) {
  if (!CopyFileW(FixturePath(L"lang_v421.dll").c_str(), path.c_str(), FALSE)) return nullptr;
  return LoadLibraryW(path.c_str());
}

// The moves into folder that took place (the file is there now).
std::vector<std::wstring> MovesInto(const std::wstring& folder) {
  std::vector<std::wstring> into;
  for (const std::wstring& m : g_moves)
    if (m.compare(0, 8, L"restart:") && !_wcsnicmp(m.c_str(), (folder + L"\\").c_str(), folder.size() + 1) &&
        m.find(L'\\', folder.size() + 1) == std::wstring::npos && GetFileAttributesW(m.c_str()) != INVALID_FILE_ATTRIBUTES)
      into.push_back(m);
  return into;
}

std::vector<std::wstring> RestartEntries() {
  std::vector<std::wstring> entries;
  for (const std::wstring& m : g_moves)
    if (!m.compare(0, 8, L"restart:")) entries.push_back(m.substr(8));
  return entries;
}

// The lines of a text.
std::vector<std::wstring> Lines(std::wstring text) {
  std::vector<std::wstring> lines;
  for (;;) {
    size_t nl = text.find(L'\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::wstring::npos) return lines;
    text.erase(0, nl + 1);
  }
}

}  // namespace

// A file in use in a folder the uninstaller walks, with the temporary
// folder on another volume, is renamed beside itself into that folder: the
// walk must not meet it again under its new name (and wait, rename it and
// schedule it again).
TEST(Uninstall, AFileMovedBesideItselfIsMetOnce) {
  SetupSeam seam;
  g_moves.clear();
  g_waits = 0;
  g_SetupPlatform.MoveFileExW = MoveWithTempElsewhere;
  g_SetupPlatform.Sleep = CountWait;
  g_SetupPlatform.FindFirstFileW = LiveFindFirst;
  g_SetupPlatform.FindNextFileW = LiveFindNext;
  g_SetupPlatform.FindClose = LiveFindClose;
  g_Setup.AtRestartCount = 0;
  TempDir dir;
  std::wstring plugins = dir.File(L"Plugins");
  CreateDirectoryW(plugins.c_str(), nullptr);
  HMODULE mapped = MapAt(plugins + L"\\a.dll");
  ASSERT_TRUE(mapped);
  Put(plugins + L"\\b.txt");
  EXPECT_TRUE(DeleteFolderTree(plugins.c_str()));
  EXPECT_EQ(1, g_waits) << "the file in use was met again";
  std::vector<std::wstring> aside = MovesInto(plugins);
  ASSERT_EQ(1u, aside.size());
  EXPECT_EQ((std::set<std::wstring>{aside[0].substr(plugins.size() + 1)}), ListFiles(plugins));
  EXPECT_EQ((std::vector<std::wstring>{aside[0], plugins}), RestartEntries());
  EXPECT_TRUE(g_messages.empty());
  FreeLibrary(mapped);
  DeleteFileW(aside[0].c_str());
  g_Setup.AtRestartCount = 0;
}

// Files in use moved beside themselves go at the next restart, and so do
// the folders that stay only for them, each after what it holds; the last
// page names what goes then (a folder for what it holds). A folder that
// also keeps something else stays, and is named as before.
TEST(Uninstall, FilesInUseGoAtRestartWithTheFoldersTheyKeep) {
  struct Case {
    const char* What;
    bool TempElsewhere;
    bool PluginInUse;  // besides VnHook.dll
    bool HeldOpen;     // Plugins\held.dll, which cannot even be renamed
    bool Settings;     // Data with settings, kept
    // <hook> and <plugin>: where VnHook.dll and Plugins\p.dll went;
    // <install>: the install folder.
    std::vector<std::wstring> Restart;
    std::vector<std::wstring> Page;
  } cases[] = {
      {"temporary folder elsewhere", true, false, false, false, {L"<hook>", L"<install>"},
       {L"Vantrel has been uninstalled.", L"", L"These files and folders will be deleted when the computer restarts:",
        L"<install>"}},
      {"a plug-in in use too", true, true, false, false,
       {L"<hook>", L"<plugin>", L"<install>\\Plugins", L"<install>"},
       {L"Vantrel has been uninstalled.", L"", L"These files and folders will be deleted when the computer restarts:",
        L"<install>"}},
      {"and a file held open", true, false, true, false, {L"<hook>"},
       {L"Cannot delete the folder \"<install>\\\" because it is not empty.", L"Delete it manually.", L"",
        L"These files and folders could not be deleted:", L"<install>\\Plugins\\held.dll", L"",
        L"These files and folders will be deleted when the computer restarts:", L"<hook>"}},
      {"settings kept", true, false, false, true, {L"<hook>"},
       {L"Vantrel has been uninstalled.", L"", L"Your settings were kept in:", L"<install>\\Data", L"",
        L"These files and folders will be deleted when the computer restarts:", L"<hook>"}},
      {"temporary folder on the volume", false, true, false, false, {}, {L"Vantrel has been uninstalled."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SetupSeam seam;
    g_moves.clear();
    g_SetupPlatform.ShowMessage = [](int id, UINT, const wchar_t*) {
      g_messages.push_back(id);
      return IDNO;
    };
    g_SetupPlatform.MoveFileExW = c.TempElsewhere ? MoveWithTempElsewhere : RecordedMove;
    g_SetupPlatform.FindFirstFileW = LiveFindFirst;
    g_SetupPlatform.FindNextFileW = LiveFindNext;
    g_SetupPlatform.FindClose = LiveFindClose;
    TempDir root;
    g_task = TaskRun();
    g_task.Folder = root.File(L"User");
    g_SetupPlatform.GetUserFolderPath = FakeUserFolder;
    g_SetupPlatform.RunHidden = FakeRunHidden;
    std::wstring install = root.File(L"Vantrel"), plugins = install + L"\\Plugins";
    CreateDirectoryW(install.c_str(), nullptr);
    CreateDirectoryW(plugins.c_str(), nullptr);
    for (const wchar_t* f : {L"Vantrel.exe", L"Setup.exe", L"VnAdmin.exe"}) Put(install + L"\\" + f);
    std::vector<HMODULE> mapped = {MapAt(install + L"\\VnHook.dll")};
    if (c.PluginInUse) mapped.push_back(MapAt(plugins + L"\\p.dll"));
    else Put(plugins + L"\\p.dll");
    for (HMODULE m : mapped) ASSERT_TRUE(m);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.HeldOpen) {
      Put(plugins + L"\\held.dll");
      held = CreateFileW((plugins + L"\\held.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    }
    if (c.Settings) {
      CreateDirectoryW((install + L"\\Data").c_str(), nullptr);
      Put(install + L"\\Data\\Vantrel.ini");
    }
    wcscpy(g_Setup.InstallFolder, (install + L"\\").c_str());
    AskRemoveSettings();
    g_messages.clear();
    BOOL ok = RunUninstall();
    wchar_t text[4096];
    FormatUninstallResult(ok, text, 4096);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    std::vector<std::wstring> hook = MovesInto(install), plugin = MovesInto(plugins);
    auto fill = [&](std::wstring w) {
      for (auto [mark, path] : {std::pair<std::wstring, std::wstring>{L"<install>", install},
                                {L"<hook>", hook.empty() ? L"?" : hook[0]}, {L"<plugin>", plugin.empty() ? L"?" : plugin[0]}})
        for (size_t at; (at = w.find(mark)) != std::wstring::npos;) w.replace(at, mark.size(), path);
      return w;
    };
    std::vector<std::wstring> restart, page;
    for (const std::wstring& w : c.Restart) restart.push_back(fill(w));
    for (const std::wstring& w : c.Page) page.push_back(fill(w));
    EXPECT_EQ(restart, RestartEntries());
    EXPECT_EQ(page, Lines(text));
    // Only the folder that keeps what cannot go is named in a message box.
    std::vector<int> want;
    if (c.HeldOpen) want = {IDS_SETUP_DELETE_FAILED, IDS_SETUP_FOLDER_FAILED};
    EXPECT_EQ(want, g_messages);
    for (HMODULE m : mapped) FreeLibrary(m);
    for (const std::wstring& m : g_moves)
      if (m.compare(0, 8, L"restart:")) DeleteFileW(m.c_str());
    g_Setup.RemoveSettings = FALSE;
    g_Setup.LeftBehindCount = 0;
    g_Setup.AtRestartCount = 0;
  }
}

// The last page names what stays, and where: the settings the user kept,
// and what could not be deleted.
TEST(Uninstall, LastPageNamesWhatWasLeftAndWhere) {
  struct Case {
    const char* What;
    int Answer;     // to the settings question
    bool Foreign;   // a file another program holds open in Plugins
    bool Ok;
    std::vector<std::wstring> Lines;  // after the first line; {} : the result alone
  } cases[] = {
      {"everything goes", IDYES, false, true, {}},
      {"settings kept", IDNO, false, true,
       {L"", L"Your settings were kept in:", L"<install>Data", L"<appdata>\\Vantrel"}},
      {"a file held open", IDYES, true, false,
       {L"Delete it manually.", L"", L"These files and folders could not be deleted:", L"<install>Plugins\\held.dll"}},
      {"both", IDNO, true, false,
       {L"Delete it manually.", L"", L"Your settings were kept in:", L"<install>Data", L"<appdata>\\Vantrel", L"",
        L"These files and folders could not be deleted:", L"<install>Plugins\\held.dll"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SetupSeam seam;
    static int s_answer;
    s_answer = c.Answer;
    g_SetupPlatform.ShowMessage = [](int id, UINT, const wchar_t*) {
      g_messages.push_back(id);
      return s_answer;
    };
    TempDir root;
    g_task = TaskRun();
    g_task.Folder = root.Path;
    // The shared and the user's application data apart, the other folders here.
    g_SetupPlatform.GetUserFolderPath = [](int csidl, wchar_t* out) {
      const wchar_t* sub = csidl == CSIDL_APPDATA ? L"\\AppData" : csidl == CSIDL_COMMON_APPDATA ? L"\\Common" : L"";
      wcscpy(out, (g_task.Folder + sub).c_str());
      return S_OK;
    };
    g_SetupPlatform.RunHidden = FakeRunHidden;
    std::wstring install = root.File(L"Vantrel\\"), appdata = root.File(L"AppData");
    CreateDirectoryW(appdata.c_str(), nullptr);
    CreateDirectoryW(install.c_str(), nullptr);
    CreateDirectoryW((install + L"Plugins").c_str(), nullptr);
    CreateDirectoryW((install + L"Data").c_str(), nullptr);
    CreateDirectoryW((appdata + L"\\Vantrel").c_str(), nullptr);
    for (const wchar_t* f : {L"Vantrel.exe", L"Plugins\\held.dll", L"Data\\Vantrel.ini"}) Put(install + f);
    Put(appdata + L"\\Vantrel\\Vantrel.ini");
    HANDLE held = c.Foreign ? CreateFileW((install + L"Plugins\\held.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, 0, nullptr)
                            : INVALID_HANDLE_VALUE;
    wcscpy(g_Setup.InstallFolder, install.c_str());
    AskRemoveSettings();
    BOOL ok = RunUninstall();
    EXPECT_EQ(c.Ok, (bool)ok);
    wchar_t text[4096];
    FormatUninstallResult(ok, text, 4096);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    std::vector<std::wstring> lines;
    for (std::wstring t = text;;) {
      size_t nl = t.find(L'\n');
      lines.push_back(t.substr(0, nl));
      if (nl == std::wstring::npos) break;
      t.erase(0, nl + 1);
    }
    std::wstring first = c.Ok ? L"Vantrel has been uninstalled."
                              : L"Cannot delete the folder \"" + install + L"\" because it is not empty.";
    EXPECT_EQ(first, lines[0]);
    std::vector<std::wstring> want;
    for (std::wstring w : c.Lines) {
      for (auto [mark, path] : {std::pair<std::wstring, std::wstring>{L"<install>", install}, {L"<appdata>", appdata}})
        if (!w.compare(0, mark.size(), mark)) w = path + w.substr(mark.size());
      want.push_back(w);
    }
    EXPECT_EQ(want, std::vector<std::wstring>(lines.begin() + 1, lines.end()));
    g_Setup.RemoveSettings = FALSE;
    g_Setup.LeftBehindCount = 0;
  }
}

// More than the page can name: the first ones, then how many more.
TEST(Uninstall, LastPageCountsWhatItCannotName) {
  SetupSeam seam;
  TempDir dir;
  std::wstring folder = dir.File(L"Skins");
  CreateDirectoryW(folder.c_str(), nullptr);
  std::vector<HANDLE> held;
  for (int i = 0; i < kLeftBehindNamed + 3; ++i) {
    std::wstring f = folder + L"\\s" + std::to_wstring(10 + i) + L".png";
    Put(f);
    held.push_back(CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  }
  g_Setup.LeftBehindCount = 0;
  g_Setup.RemoveSettings = TRUE;
  EXPECT_FALSE(DeleteFolderTree(folder.c_str()));
  for (HANDLE h : held) CloseHandle(h);
  // Each file, and not the folder that stays only for them.
  EXPECT_EQ(kLeftBehindNamed + 3, g_Setup.LeftBehindCount);
  wcscpy(g_Setup.InstallFolder, (dir.Path + L"\\").c_str());
  wchar_t text[4096];
  FormatUninstallResult(FALSE, text, 4096);
  std::wstring t = text;
  EXPECT_EQ(L"\nand 3 more", t.substr(t.size() - 11));
  int named = 0;
  for (size_t at = 0; (at = t.find(L".png", at)) != std::wstring::npos; ++at) ++named;
  EXPECT_EQ(kLeftBehindNamed, named);
  g_Setup.RemoveSettings = FALSE;
  g_Setup.LeftBehindCount = 0;
}

namespace {
INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
}  // namespace

// The last page grows to its text: every line whole, Close below it.
TEST(Uninstall, LastPageGrowsToItsText) {
  SetupSeam seam;
  struct Case {
    const char* What;
    std::wstring Text;
  } cases[] = {
      {"short", L"Vantrel has been uninstalled."},
      {"long path", L"Vantrel has been uninstalled.\n\nYour settings were kept in:\nC:\\Users\\" + std::wstring(120, L'u') +
                        L"\\AppData\\Roaming\\Vantrel"},
      {"many lines", L"Cannot delete the folder.\n\nThese files and folders could not be deleted:\nC:\\1\nC:\\2\nC:\\3\n"
                     L"C:\\4\nC:\\5\nC:\\6\nC:\\7\nC:\\8\nand 4 more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    HWND d = CreateDialogParamW(SetupTemplateModule(IDD_UNINSTALL), MAKEINTRESOURCEW(IDD_UNINSTALL), nullptr,
                                PlainDialogProc, 0);
    ASSERT_TRUE(d);
    HWND status = GetDlgItem(d, IDC_UNINSTALL_STATUS), close = GetDlgItem(d, IDCANCEL);
    RECT before;
    GetWindowRect(d, &before);
    SetWindowTextW(status, c.Text.c_str());
    FitStatusText(d);
    RECT need = {}, have, button, client, box;
    HDC dc = GetDC(status);
    HGDIOBJ font = SelectObject(dc, (HGDIOBJ)SendMessageW(status, WM_GETFONT, 0, 0));
    DrawTextW(dc, c.Text.c_str(), -1, &need, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, font);
    ReleaseDC(status, dc);
    GetWindowRect(status, &have);
    GetWindowRect(close, &button);
    GetWindowRect(d, &box);
    GetClientRect(d, &client);
    MapWindowPoints(nullptr, d, (POINT*)&have, 2);
    MapWindowPoints(nullptr, d, (POINT*)&button, 2);
    EXPECT_GE(have.right - have.left, need.right);
    EXPECT_GE(have.bottom - have.top, need.bottom);
    EXPECT_GT(button.top, have.bottom);
    EXPECT_LE(button.bottom, client.bottom);
    EXPECT_LE(button.right, client.right);
    // Never smaller than the template.
    EXPECT_GE(box.right - box.left, before.right - before.left);
    EXPECT_GE(box.bottom - box.top, before.bottom - before.top);
    DestroyWindow(d);
  }
}

namespace {

// The uninstaller's start of its copy, as a fake: what it was handed, and
// what another program could do to the copies at that moment.
struct HandOver {
  bool Starts = true;
  int Calls = 0;
  std::wstring Program, Parameters, Folder, Library;
  std::string ProgramBytes, LibraryBytes;
  FileAccess ProgramAccess, LibraryAccess;
} g_handOver;

BOOL WINAPI FakeStartCopy(SHELLEXECUTEINFOW* info) {
  HandOver& h = g_handOver;
  h.Calls++;
  h.Program = info->lpFile;
  h.Parameters = info->lpParameters ? info->lpParameters : L"";
  h.Folder = info->lpDirectory ? info->lpDirectory : L"";
  h.ProgramBytes = ReadFileBytes(h.Program);
  h.ProgramAccess = AccessNow(h.Program);
  if (!h.Parameters.compare(0, 4, L"/x /")) {
    h.Library = h.Parameters.substr(4);
    h.LibraryBytes = ReadFileBytes(h.Library);
    h.LibraryAccess = AccessNow(h.Library);
  }
  info->hProcess = nullptr;
  info->hInstApp = (HINSTANCE)(INT_PTR)(h.Starts ? 42 : SE_ERR_FNF);
  return h.Starts;
}

std::wstring OwnProgram() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

}  // namespace

// The installed Setup.exe /r hands over to a copy of itself in the
// temporary folder, which the user can write to, and the copy runs
// elevated: it and the library copy it is to load are held as copied
// (nobody can write, replace or delete them, the loader can still map
// them) until the copy has started.
TEST(Uninstall, HandsOverToACopyHeldAsCopiedUntilItStarts) {
  struct Case {
    const char* What;
    bool Library;
    bool Starts;
  } cases[] = {
      {"with a language library", true, true},
      {"with the built-in texts", false, true},
      {"the copy does not start", false, false},
  };
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);
  const std::string self = ReadFileBytes(OwnProgram());
  ASSERT_FALSE(self.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SetupSeam seam;
    g_handOver = HandOver();
    g_handOver.Starts = c.Starts;
    g_SetupPlatform.ShellExecuteExW = FakeStartCopy;
    TempDir dir;
    std::wstring library = dir.File(L"English.dll");
    ASSERT_TRUE(CopyFileW(FixturePath(L"entrylang.dll").c_str(), library.c_str(), FALSE));
    wcscpy(g_Setup.LanguagePath, c.Library ? library.c_str() : L"");
    EXPECT_TRUE(ParseSetupCommandLine(L"/r"));
    std::vector<int> want = {IDS_SETUP_CONFIRM_UNINSTALL};
    if (!c.Starts) want.push_back(IDS_SETUP_UNINSTALL_START);
    EXPECT_EQ(want, g_messages);
    ASSERT_EQ(1, g_handOver.Calls);
    const HandOver& h = g_handOver;
    std::wstring temp = TempFolderPath();
    EXPECT_EQ(temp, h.Folder);
    EXPECT_EQ(0, _wcsnicmp(h.Program.c_str(), (temp + L"VUI").c_str(), temp.size() + 3));
    EXPECT_EQ(L".tmp.exe", h.Program.substr(h.Program.size() - 8));
    EXPECT_TRUE(h.ProgramBytes == self) << "not a copy of the running program";
    EXPECT_TRUE(HeldForReading(h.ProgramAccess));
    if (c.Library) {
      EXPECT_EQ(0, _wcsnicmp(h.Library.c_str(), (temp + L"VUI").c_str(), temp.size() + 3));
      EXPECT_EQ(ReadFileBytes(library), h.LibraryBytes);
      EXPECT_TRUE(HeldForReading(h.LibraryAccess));
    } else {
      EXPECT_EQ(L"/x", h.Parameters);
    }
    // Let go afterwards; a copy that did not start is gone.
    EXPECT_EQ(c.Starts, Opens(h.Program, GENERIC_WRITE));
    EXPECT_EQ(c.Starts, (bool)DeleteFileW(h.Program.c_str()));
    if (c.Library) {
      EXPECT_EQ(c.Starts, (bool)DeleteFileW(h.Library.c_str()));
    }
    g_Setup.LanguagePath[0] = 0;
    SetCurrentDirectoryW(current);
  }
}
