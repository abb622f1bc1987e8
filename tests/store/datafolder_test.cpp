/*
 * Tests how the launcher picks its data folder, names design files and moves data between the
 * shared and per-user folders. The fixture points the program path into a fresh temporary folder,
 * so the shared folder is Prog\Data and the per-user folder is Prog\Data\<login name>; it asks the
 * shell where the two real AppData\Vantrel folders are. Each test plants files with Put, clears
 * the resolved path through Resolve, then checks the returned path, the mode number and the files
 * on disk. SetUp refuses to run when a settings file already sits in either AppData folder, and
 * TearDown removes only what a test could have added there.
 */
#include <gtest/gtest.h>
#include <lmcons.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "state.h"
#include "store/datafolder.h"
#include "support/settings_env.h"
#include "support/test_support.h"

namespace {

bool IsFolder(const std::wstring& path) { return PathIsDirectoryW(path.c_str()) != FALSE; }

// Both files and folders count, since only a failed attribute lookup means absent.
bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The program sits in a temporary folder; both AppData\Vantrel folders of the
// test prefix are cleaned of whatever a test put there.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole app state is saved here and put back in TearDown, because the tests write
    // ProgramPath, DataFolderPath, SkinName and the data-folder mode into the global.
    saved_ = g_App;
    Program = Temp.Path + L"\\Prog";
    ASSERT_TRUE(CreateDirectoryW(Program.c_str(), nullptr));
    // The executable itself is never created; the expected Shared and PerUser paths below are
    // built from its folder.
    wcscpy(g_App.ProgramPath, (Program + L"\\Vantrel.exe").c_str());
    Shared = Program + L"\\Data";

    wchar_t name[UNLEN + 1];
    DWORD chars = ARRAYSIZE(name);
    // chars goes in as the buffer size in characters and UNLEN + 1 leaves room for any login name
    // plus its terminator.
    ASSERT_TRUE(GetUserNameW(name, &chars));
    User = name;
    PerUser = Shared + L"\\" + User;

    wchar_t folder[MAX_PATH];
    // FALSE asks the shell only where the folder is, without creating it.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE));
    CommonAppData = std::wstring(folder) + L"\\Vantrel";
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, folder, CSIDL_APPDATA, FALSE));
    UserAppData = std::wstring(folder) + L"\\Vantrel";
    for (auto* f : {&CommonAppData, &UserAppData}) {
      // Left over from elsewhere it would decide every case below.
      ASSERT_FALSE(Exists(*f + L"\\Vantrel.ini")) << "stale " << *f;
      // Pushed in the same order as TearDown's folders array, so entry 0 is the common folder and
      // entry 1 the user's.
      existed_.push_back(IsFolder(*f));
    }
  }

  void TearDown() override {
    const std::wstring* folders[] = {&CommonAppData, &UserAppData};
    for (int i = 0; i < 2; i++) {
      // A folder that did not exist before the test is removed whole; one that did loses only the
      // files and the PluginData tree a test may have put there.
      if (!existed_[i]) {
        RemoveTree(*folders[i]);
      } else {
        for (const wchar_t* f : {L"Vantrel.ini", L"Design.ini", L"VnIcons.bin"})
          DeleteFileW((*folders[i] + L"\\" + f).c_str());
        // Toggle tests move whole PluginData trees into these folders, so the tree goes as well as
        // the loose files.
        RemoveTree(*folders[i] + L"\\PluginData");
      }
    }
    RestoreAppState(saved_);
  }

  // Empties the resolved path so ResolveDataFolder decides afresh (ResolvedOncePerRun shows a
  // filled path is returned as it is), and sets a mode no case expects, so a mode check passes
  // only if resolution writes one.
  const wchar_t* Resolve() {
    g_App.DataFolderPath[0] = 0;
    g_App.DataFolderMode = 99;
    return ResolveDataFolder();
  }

  void Put(const std::wstring& path, const char* bytes = "x") {
    std::wstring folder = path.substr(0, path.rfind(L'\\'));
    MakeFolders(folder);
    ASSERT_TRUE(WriteFileBytes(path, bytes)) << path;
  }

  // Builds missing parents first by recursing on the part before the last backslash, stopping at
  // the first folder that exists; a failed CreateDirectoryW is not checked here and shows up as a
  // failed write in Put.
  void MakeFolders(const std::wstring& folder) {
    if (IsFolder(folder)) return;
    MakeFolders(folder.substr(0, folder.rfind(L'\\')));
    CreateDirectoryW(folder.c_str(), nullptr);
  }

  // Reads the globals rather than a returned pointer, so it also checks the state
  // ToggleDataFolderSharing leaves behind.
  void ExpectData(const std::wstring& folder, int mode) {
    EXPECT_STREQ(g_App.DataFolderPath, folder.c_str());
    EXPECT_EQ(g_App.DataFolderMode, mode);
  }

  TempDir Temp;
  std::wstring Program, Shared, PerUser, User, CommonAppData, UserAppData;

 private:
  AppState saved_;
  std::vector<bool> existed_;
};

// Each case plants the settings file in the winner and every folder after it, so a folder must
// beat all later ones; the order is Data, Data\<user>, common AppData, user AppData, with modes 2,
// 0, 3 and 1.
TEST_F(DataFolderTest, SettingsFileDecidesInOrder) {
  struct {
    const char* Name;
    std::vector<std::wstring> Holding;  // folders that hold a Vantrel.ini
    std::wstring Expected;
    int Mode;
  } cases[] = {
      {"shared wins", {Shared, PerUser, CommonAppData, UserAppData}, Shared, 2},
      {"per-user before AppData", {PerUser, CommonAppData, UserAppData}, PerUser, 0},
      {"common before own AppData", {CommonAppData, UserAppData}, CommonAppData, 3},
      {"own AppData", {UserAppData}, UserAppData, 1},
  };
  for (auto& c : cases) {
    for (auto& folder : c.Holding) Put(folder + L"\\Vantrel.ini");
    EXPECT_STREQ(Resolve(), c.Expected.c_str()) << c.Name;
    EXPECT_EQ(g_App.DataFolderMode, c.Mode) << c.Name;
    // Removed before the next case, since a settings file left in an earlier folder would decide
    // every later case.
    for (auto& folder : c.Holding) DeleteFileW((folder + L"\\Vantrel.ini").c_str());
  }
}

TEST_F(DataFolderTest, ResolvedOncePerRun) {
  Put(PerUser + L"\\Vantrel.ini");
  const wchar_t* first = Resolve();
  Put(Shared + L"\\Vantrel.ini");  // appears later: no effect until re-resolved
  // Called without Resolve's reset, so the path already filled in stays: the same buffer comes
  // back and the mode stays 0 although Shared now holds settings.
  EXPECT_EQ(ResolveDataFolder(), first);
  ExpectData(PerUser, 0);
}

TEST_F(DataFolderTest, FirstRunCreatesPerUserFolder) {
  // With settings nowhere, the per-user folder is chosen and created, and no settings file is
  // written into AppData along the way.
  EXPECT_STREQ(Resolve(), PerUser.c_str());
  EXPECT_EQ(g_App.DataFolderMode, 0);
  EXPECT_TRUE(IsFolder(PerUser));
  EXPECT_FALSE(Exists(UserAppData + L"\\Vantrel.ini"));
}

// Wine keeps no read-only mark on folders and the tests run as root, so a
// file named Data stands in for a program folder without write access:
// creating Data fails either way.
TEST_F(DataFolderTest, UnwritableProgramFolderFallsBackToAppData) {
  // Data is a file, so neither Data nor Data\<user> can become a folder and resolution falls to
  // the user's AppData, which it creates.
  Put(Shared, "not a folder");
  EXPECT_STREQ(Resolve(), UserAppData.c_str());
  EXPECT_EQ(g_App.DataFolderMode, 1);
  EXPECT_TRUE(IsFolder(UserAppData));
}

TEST_F(DataFolderTest, DesignFileNames) {
  // SkinName is the fallback the null case reads; its .zip is dropped like any other name's.
  wcscpy(g_App.DataFolderPath, L"C:\\D");
  wcscpy(g_App.SkinName, L"Current.zip");
  struct {
    const wchar_t* Skin;
    const wchar_t* Path;  // empty: refused
  } cases[] = {
      {L"\\Glass", L"C:\\D\\[FOLDER]_Glass.vsd"},
      {L"\\My.Skin", L"C:\\D\\[FOLDER]_My.Skin.vsd"},
      {L"Glass.zip", L"C:\\D\\Glass.vsd"},
      {L"my.skin.zip", L"C:\\D\\my.skin.vsd"},
      {L"Blue", L"C:\\D\\Blue.vsd"},
      {L"", L"C:\\D\\Classic.vsd"},
      {nullptr, L"C:\\D\\Current.vsd"},
      // Names from the design file may not lead out of the data folder.
      {L"..\\..\\evil.zip", L""},
      {L"\\..\\evil", L""},
      {L"\\a\\b", L""},
      {L"sub/evil.zip", L""},
      {L"C:evil.zip", L""},
      {L"x.zip:stream", L""},
      {L"..", L""},
  };
  for (auto& c : cases) {
    // Prefilled with junk so a refusal is seen to clear the buffer to an empty string, not leave
    // it as it was.
    wchar_t out[MAX_PATH] = L"junk";
    // The result is 1 when a path was built and 0 when the name was refused.
    EXPECT_EQ(GetDesignFilePath(out, c.Skin), c.Path[0] ? 1 : 0) << (c.Skin ? c.Skin : L"null");
    EXPECT_STREQ(out, c.Path) << (c.Skin ? c.Skin : L"null");
  }
  // A name of MAX_PATH characters cannot fit together with the folder and extension, so the call
  // refuses and empties the buffer.
  std::wstring longName(MAX_PATH, L'a');
  wchar_t out[MAX_PATH];
  EXPECT_EQ(GetDesignFilePath(out, longName.c_str()), 0);
  EXPECT_STREQ(out, L"");
}

TEST_F(DataFolderTest, SingleUserModeOnAndOff) {
  Put(PerUser + L"\\Vantrel.ini", "settings");
  Put(PerUser + L"\\Design.ini", "design");
  Put(PerUser + L"\\Glass.vsd", "glass");
  Put(PerUser + L"\\PluginData\\clock.dat", "clock");
  Put(PerUser + L"\\PluginData\\deep\\more.dat", "more");
  // The folder under Data named for another user stands for someone else's per-user data, which
  // the move back down must leave in place.
  Put(Shared + L"\\alice\\Vantrel.ini", "alice's");
  ASSERT_STREQ(Resolve(), PerUser.c_str());

  // On: everything moves up and the empty per-user folder goes.
  EXPECT_EQ(ToggleDataFolderSharing(), 1);
  ExpectData(Shared, 2);
  EXPECT_EQ(ReadFileBytes(Shared + L"\\Vantrel.ini"), "settings");
  EXPECT_EQ(ReadFileBytes(Shared + L"\\Design.ini"), "design");
  EXPECT_EQ(ReadFileBytes(Shared + L"\\Glass.vsd"), "glass");
  EXPECT_EQ(ReadFileBytes(Shared + L"\\PluginData\\clock.dat"), "clock");
  EXPECT_EQ(ReadFileBytes(Shared + L"\\PluginData\\deep\\more.dat"), "more");
  // Exists also sees folders, so this shows the emptied per-user folder itself was deleted.
  EXPECT_FALSE(Exists(PerUser));

  // Off: files and PluginData move down; other users' folders and the
  // shared folder itself stay.
  Put(Shared + L"\\VnIcons.bin", "icons");
  // VnIcons.bin exists only in Shared, so finding it in PerUser shows that files move down whether
  // or not they came up.
  EXPECT_EQ(ToggleDataFolderSharing(), 1);
  ExpectData(PerUser, 0);
  EXPECT_EQ(ReadFileBytes(PerUser + L"\\Vantrel.ini"), "settings");
  EXPECT_EQ(ReadFileBytes(PerUser + L"\\VnIcons.bin"), "icons");
  EXPECT_EQ(ReadFileBytes(PerUser + L"\\PluginData\\deep\\more.dat"), "more");
  EXPECT_FALSE(Exists(Shared + L"\\Vantrel.ini"));
  EXPECT_FALSE(Exists(Shared + L"\\PluginData"));
  EXPECT_EQ(ReadFileBytes(Shared + L"\\alice\\Vantrel.ini"), "alice's");
  EXPECT_TRUE(IsFolder(Shared));
}

// The same toggle from AppData moves between the user's and the common AppData folder, modes 1 and
// 3.
TEST_F(DataFolderTest, SingleUserModeInAppData) {
  Put(UserAppData + L"\\Vantrel.ini", "settings");
  Put(UserAppData + L"\\PluginData\\p.dat", "plugin");
  ASSERT_STREQ(Resolve(), UserAppData.c_str());

  EXPECT_EQ(ToggleDataFolderSharing(), 1);
  ExpectData(CommonAppData, 3);
  EXPECT_EQ(ReadFileBytes(CommonAppData + L"\\Vantrel.ini"), "settings");
  EXPECT_EQ(ReadFileBytes(CommonAppData + L"\\PluginData\\p.dat"), "plugin");
  // The emptied source folder is deleted in both directions, as the check after the second toggle
  // shows for the common folder.
  EXPECT_FALSE(Exists(UserAppData));

  EXPECT_EQ(ToggleDataFolderSharing(), 1);
  ExpectData(UserAppData, 1);
  EXPECT_EQ(ReadFileBytes(UserAppData + L"\\Vantrel.ini"), "settings");
  EXPECT_FALSE(Exists(CommonAppData));
}

// A settings file already at the target: nothing moves and the launcher keeps
// its folder, instead of switching to the stale settings and leaving its own
// behind.
TEST_F(DataFolderTest, ToggleRefusedWhenSettingsCannotMove) {
  Put(Shared + L"\\Vantrel.ini", "current");
  Put(Shared + L"\\Design.ini", "design");
  Put(Shared + L"\\PluginData\\p.dat", "plugin");
  Put(PerUser + L"\\Vantrel.ini", "stale");
  ASSERT_STREQ(Resolve(), Shared.c_str());

  // 0 with the mode still 2; the checks on PerUser below show Design.ini and PluginData never
  // moved, so the refusal comes before any file moves.
  EXPECT_EQ(ToggleDataFolderSharing(), 0);
  ExpectData(Shared, 2);
  EXPECT_EQ(ReadFileBytes(Shared + L"\\Vantrel.ini"), "current");
  EXPECT_EQ(ReadFileBytes(Shared + L"\\Design.ini"), "design");
  EXPECT_EQ(ReadFileBytes(Shared + L"\\PluginData\\p.dat"), "plugin");
  EXPECT_EQ(ReadFileBytes(PerUser + L"\\Vantrel.ini"), "stale");
  EXPECT_FALSE(Exists(PerUser + L"\\Design.ini"));
  EXPECT_FALSE(Exists(PerUser + L"\\PluginData"));
}

TEST_F(DataFolderTest, ToggleRefusedWhenTargetCannotBeMade) {
  Put(PerUser + L"\\Vantrel.ini", "current");
  ASSERT_STREQ(Resolve(), PerUser.c_str());
  // Switching off again later needs Data\<user>; a file there blocks it.
  ASSERT_EQ(ToggleDataFolderSharing(), 1);
  // The first toggle removed Data\<user>, so a file can now take its name.
  Put(PerUser, "a file");
  EXPECT_EQ(ToggleDataFolderSharing(), 0);
  ExpectData(Shared, 2);
  EXPECT_EQ(ReadFileBytes(Shared + L"\\Vantrel.ini"), "current");
}

// Once the settings moved, the switch stands; a file that could not follow
// stays behind with the source folder and the result says so.
TEST_F(DataFolderTest, PartialMoveStillSwitches) {
  Put(PerUser + L"\\Vantrel.ini", "settings");
  Put(PerUser + L"\\Design.ini", "mine");
  Put(PerUser + L"\\Glass.vsd", "glass");
  Put(Shared + L"\\Design.ini", "theirs");
  ASSERT_STREQ(Resolve(), PerUser.c_str());

  // 0 reports the Design.ini that could not move, yet the mode is 2: settings and Glass.vsd moved,
  // and each folder keeps its own Design.ini untouched.
  EXPECT_EQ(ToggleDataFolderSharing(), 0);
  ExpectData(Shared, 2);
  EXPECT_EQ(ReadFileBytes(Shared + L"\\Vantrel.ini"), "settings");
  EXPECT_EQ(ReadFileBytes(Shared + L"\\Glass.vsd"), "glass");
  EXPECT_EQ(ReadFileBytes(Shared + L"\\Design.ini"), "theirs");
  EXPECT_EQ(ReadFileBytes(PerUser + L"\\Design.ini"), "mine");
}

// MoveDataFiles(from, to, name) moves one named entry and returns 1 only when all of it moved; a
// file already at the target is never overwritten.
TEST_F(DataFolderTest, MoveDataFiles) {
  std::wstring from = Temp.Path + L"\\from", to = Temp.Path + L"\\to";
  Put(from + L"\\a.txt", "a");
  Put(from + L"\\tree\\b.txt", "b");
  Put(from + L"\\tree\\sub\\c.txt", "c");
  Put(from + L"\\tree\\sub\\taken.txt", "mine");
  Put(to + L"\\tree\\sub\\taken.txt", "theirs");
  Put(from + L"\\clash.txt", "mine");
  Put(to + L"\\clash.txt", "theirs");

  EXPECT_EQ(MoveDataFiles(from.c_str(), to.c_str(), L"a.txt"), 1);
  EXPECT_EQ(ReadFileBytes(to + L"\\a.txt"), "a");
  EXPECT_FALSE(Exists(from + L"\\a.txt"));

  EXPECT_EQ(MoveDataFiles(from.c_str(), to.c_str(), L"clash.txt"), 0);
  EXPECT_EQ(ReadFileBytes(from + L"\\clash.txt"), "mine");
  EXPECT_EQ(ReadFileBytes(to + L"\\clash.txt"), "theirs");

  // A tree moves into an existing folder; what cannot move stays behind.
  EXPECT_EQ(MoveDataFiles(from.c_str(), to.c_str(), L"tree"), 0);
  // Files merge into the existing to\tree\sub; only taken.txt, which already exists at the target,
  // stays behind, which is why the call returned 0.
  EXPECT_EQ(ReadFileBytes(to + L"\\tree\\b.txt"), "b");
  EXPECT_EQ(ReadFileBytes(to + L"\\tree\\sub\\c.txt"), "c");
  EXPECT_EQ(ReadFileBytes(to + L"\\tree\\sub\\taken.txt"), "theirs");
  EXPECT_EQ(ReadFileBytes(from + L"\\tree\\sub\\taken.txt"), "mine");
  EXPECT_FALSE(Exists(from + L"\\tree\\b.txt"));

  // A name that does not exist counts as a failure.
  EXPECT_EQ(MoveDataFiles(from.c_str(), to.c_str(), L"missing.txt"), 0);
  for (const wchar_t* bad : {L"..", L".", L"", L"tree\\sub", L"..\\from\\clash.txt"})
    EXPECT_EQ(MoveDataFiles(from.c_str(), to.c_str(), bad), 0) << bad;
  // None of the refused names moved anything: tree\sub is still in the source.
  EXPECT_TRUE(IsFolder(from + L"\\tree\\sub"));
}

}  // namespace
