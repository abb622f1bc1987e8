#include "package/driver.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/test_support.h"

namespace {

TEST(Driver, DestinationsAreResolvedAgainstTheArchivesFolder) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* expected;  // nullptr: refused
  } cases[] = {
      {L"", L"C:\\a\\b\\"},
      {L"out", L"C:\\a\\b\\out\\"},
      {L".\\out", L"C:\\a\\b\\out\\"},
      {L"\\out", L"C:\\a\\b\\out\\"},
      {L"..\\out", L"C:\\a\\out\\"},
      {L"..\\..\\out", L"C:\\out\\"},
      {L"..\\..\\..\\out", nullptr},
      {L"D:\\x/y/", L"D:\\x\\y\\"},
      {L"\\\\server\\share", L"\\\\server\\share\\"},
      {L"sub\\dir  ", L"sub\\dir\\"},
      {L"D:", L"D:\\"},
      {L"out*", nullptr},
      {L"C:\\a|b", nullptr},
  };
  for (const Case& c : cases) {
    wchar_t out[MAX_PATH];
    int ok = NormaliseDestination(c.typed, L"C:\\a\\b\\", out, MAX_PATH);
    EXPECT_EQ(ok, c.expected ? 1 : 0) << "case " << (&c - cases);
    if (ok && c.expected) {
      EXPECT_STREQ(out, c.expected);
    }
  }
}

bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A tree as an earlier run or someone else might leave it: files (one
// read-only), a sub-folder, and a linked folder that leads out.
struct LeftTree {
  TempDir Root;
  std::wstring Folder = Root.File(L"~package.exe"), Outside = Root.File(L"outside");
  bool Linked = false;
  LeftTree() {
    CreateDirectoryW(Folder.c_str(), nullptr);
    CreateDirectoryW((Folder + L"\\sub").c_str(), nullptr);
    CreateDirectoryW(Outside.c_str(), nullptr);
    WriteFileBytes(Folder + L"\\Setup.exe", "planted");
    WriteFileBytes(Folder + L"\\sub\\userenv.dll", "planted");
    SetFileAttributesW((Folder + L"\\sub\\userenv.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteFileBytes(Outside + L"\\keep.txt", "not ours");
    CreateDirectoryW((Outside + L"\\inner").c_str(), nullptr);
    Linked = MakeLinkedFolder(Folder + L"\\link", Outside);
  }
};

TEST(Driver, FolderTreesGoWithoutFollowingLinks) {
  for (bool withFiles : {true, false}) {
    LeftTree t;
    ASSERT_TRUE(t.Linked) << "no linked folder could be made";
    int removed = RemoveFolderTree((t.Folder + L"\\").c_str(), withFiles);
    // What the link leads to is untouched, its folders included.
    EXPECT_EQ(ListFiles(t.Outside), std::set<std::wstring>{L"keep.txt"}) << withFiles;
    EXPECT_TRUE(Exists(t.Outside + L"\\inner")) << withFiles;
    if (withFiles) {
      // Windows removes the link itself; Wine cannot remove a host link,
      // and then the folder that holds it stays (the call says so).
      EXPECT_EQ(removed, Exists(t.Folder) ? 0 : 1);
      EXPECT_FALSE(Exists(t.Folder + L"\\Setup.exe"));
      EXPECT_FALSE(Exists(t.Folder + L"\\sub"));
    } else {
      // The files are the delete list's; the folders holding them stay.
      EXPECT_EQ(removed, 0);
      EXPECT_TRUE(Exists(t.Folder + L"\\Setup.exe"));
      EXPECT_TRUE(Exists(t.Folder + L"\\sub\\userenv.dll"));
    }
  }
  EXPECT_EQ(RemoveFolderTree(L"C:\\no such folder\\", true), 1);
}

// The temporary destination is always a new, empty folder: what was left
// there goes first; when it cannot, a fresh name beside it is taken.
TEST(Driver, TemporaryDestinationIsAFreshEmptyFolder) {
  TempDir root;
  std::wstring base = root.File(L"~package.exe");
  CreateDirectoryW(base.c_str(), nullptr);
  CreateDirectoryW((base + L"\\sub").c_str(), nullptr);
  WriteFileBytes(base + L"\\sub\\stale.dll", "left");
  wchar_t folder[MAX_PATH];
  wcscpy(folder, (base + L"\\").c_str());
  ASSERT_EQ(MakeFreshFolder(folder, MAX_PATH), 1);
  EXPECT_EQ(std::wstring(folder), base + L"\\");
  EXPECT_TRUE(ListFiles(base).empty());
  EXPECT_FALSE(Exists(base + L"\\sub"));

  // A file held open by another program cannot go: the next name is used,
  // and a stale one of that name is emptied as well.
  WriteFileBytes(base + L"\\held.txt", "held");
  HANDLE held = CreateFileW((base + L"\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  CreateDirectoryW((base + L".1").c_str(), nullptr);
  WriteFileBytes(base + L".1\\stale.txt", "left");
  wcscpy(folder, (base + L"\\").c_str());
  int made = MakeFreshFolder(folder, MAX_PATH);
  CloseHandle(held);
  ASSERT_EQ(made, 1);
  EXPECT_EQ(std::wstring(folder), base + L".1\\");
  EXPECT_TRUE(ListFiles(base + L".1").empty());
  EXPECT_TRUE(Exists(base + L"\\held.txt"));
  // A file standing where the folder should be is removed neither.
  std::wstring file = root.File(L"~file.exe");
  WriteFileBytes(file, "a file");
  wcscpy(folder, (file + L"\\").c_str());
  ASSERT_EQ(MakeFreshFolder(folder, MAX_PATH), 1);
  EXPECT_EQ(std::wstring(folder), file + L".1\\");
  EXPECT_EQ(ReadFileBytes(file), "a file");
}

}  // namespace
