#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "setup/install.h"
#include "setup/platform.h"
#include "setup/resources/setup_res.h"
#include "setup/state.h"
#include "setup/taskxml.h"
#include "setup/uninstall.h"
#include "support/test_support.h"

namespace {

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
// after /XML as it stood while it ran, and the answer a query writes.
struct TaskRun {
  std::vector<std::wstring> Commands;
  std::string XmlFile;      // what /Create was handed
  std::wstring XmlPath;
  std::string QueryAnswer;  // written where the query's output goes
  std::wstring Folder;      // the desktop user's folders all lie here
} g_task;

BOOL FakeRunHidden(const wchar_t* cmdline) {
  std::wstring line = cmdline;
  g_task.Commands.push_back(line);
  size_t xml = line.find(L"/XML \""), into = line.find(L"> \"");
  if (xml != std::wstring::npos) {
    g_task.XmlPath = line.substr(xml + 6, line.find(L'"', xml + 6) - xml - 6);
    g_task.XmlFile = ReadFileBytes(g_task.XmlPath);
  }
  if (into != std::wstring::npos)
    WriteFileBytes(line.substr(into + 3, line.find(L'"', into + 3) - into - 3), g_task.QueryAnswer);
  return TRUE;
}

HRESULT FakeUserFolder(int, wchar_t* out) {
  wcscpy(out, g_task.Folder.c_str());
  return S_OK;
}

int Vista() { return 600; }
int WindowsXp() { return 501; }

std::wstring TempFolderPath() {
  wchar_t t[MAX_PATH];
  GetTempPathW(MAX_PATH, t);
  return t;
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
    EXPECT_EQ(L"SCHTASKS /Create /TN \"Vantrel\" /F /XML \"" + g_task.XmlPath + L"\"", g_task.Commands[0]);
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
    const std::wstring& line = g_task.Commands[0];
    const std::wstring head = L"CMD /C SCHTASKS /Query /TN \"Vantrel\" /XML ONE > \"";
    ASSERT_EQ(0u, line.compare(0, head.size(), head)) << c.what;
    std::wstring file = line.substr(head.size(), line.size() - head.size() - 1);
    EXPECT_EQ(L'"', line.back());
    EXPECT_EQ(0, _wcsnicmp(TempFolderPath().c_str(), file.c_str(), TempFolderPath().size())) << c.what;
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
