// Files the installer writes in the temporary folder for another program:
// held as written, readable by all and changeable by none while held; a
// file changed before the hold, or kept open for writing, or a link, is
// refused, and a name already taken is never written through.
#include "setup/heldfile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "file_access.h"
#include "support/test_support.h"

namespace {

using namespace setuptest;

const std::string kBytes = "<Task>held</Task>";

TEST(HeldFile, IsReadableByAllAndChangeableByNoneWhileHeld) {
  TempDir dir;
  std::wstring path = dir.File(L"~VN1.tmp");
  HANDLE held = WriteHeldFile(path.c_str(), kBytes.data(), (DWORD)kBytes.size());
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_EQ(kBytes, ReadFileBytes(path));
  EXPECT_TRUE(HeldForReading(AccessNow(path)));
  CloseHandle(held);
  EXPECT_TRUE(Opens(path, GENERIC_WRITE)) << "let go with its handle";
  EXPECT_TRUE(DeleteFileW(path.c_str()));

  // A copy the same way, byte for byte.
  std::wstring program = dir.File(L"VUI2.tmp.exe");
  held = CopyToHeldFile(FixturePath(L"entrylang.dll").c_str(), program.c_str());
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_TRUE(HeldForReading(AccessNow(program)));
  CloseHandle(held);
  EXPECT_EQ(ReadFileBytes(FixturePath(L"entrylang.dll")), ReadFileBytes(program));
  EXPECT_EQ(INVALID_HANDLE_VALUE, CopyToHeldFile(dir.File(L"missing.dll").c_str(), dir.File(L"VUI3.tmp").c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.File(L"VUI3.tmp").c_str()));
}

// Between writing a file and holding it, another program may get at it:
// whatever it did then must show, or keep the hold from being taken.
TEST(HeldFile, IsRefusedWhenItIsNotWhatWasWritten) {
  struct Case {
    const char* What;
    std::string Found;  // what the file holds when it is held
    bool KeptOpenForWriting;
    bool Held;
  } cases[] = {
      {"as written", kBytes, false, true},
      {"rewritten, same length", "<Task>evil</Task>", false, false},
      {"longer", kBytes + "<Exec/>", false, false},
      {"shorter", kBytes.substr(0, 6), false, false},
      {"empty", "", false, false},
      {"as written, but kept open for writing", kBytes, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    std::wstring path = dir.File(L"~VN1.tmp");
    ASSERT_TRUE(WriteFileBytes(path, c.Found));
    HANDLE writer = c.KeptOpenForWriting ? CreateFileW(path.c_str(), GENERIC_WRITE,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                       OPEN_EXISTING, 0, nullptr)
                                         : INVALID_HANDLE_VALUE;
    HANDLE held = HoldFileWithBytes(path.c_str(), kBytes.data(), (DWORD)kBytes.size());
    EXPECT_EQ(c.Held, held != INVALID_HANDLE_VALUE);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  }
}

// A name taken before the installer writes it, by a file or by a link to
// a file the user could not write, is never written through.
TEST(HeldFile, NeverWritesThroughANameAlreadyTaken) {
  TempDir dir;
  std::wstring planted = dir.File(L"~VN1.tmp");
  ASSERT_TRUE(WriteFileBytes(planted, "planted"));
  EXPECT_EQ(INVALID_HANDLE_VALUE, WriteHeldFile(planted.c_str(), kBytes.data(), (DWORD)kBytes.size()));
  EXPECT_EQ("planted", ReadFileBytes(planted));

  std::wstring protectedFile = dir.File(L"system.ini"), link = dir.File(L"~VN2.tmp");
  ASSERT_TRUE(WriteFileBytes(protectedFile, "system"));
  // (Wine answers success to a symbolic link and makes nothing.)
  bool linked = CreateSymbolicLinkW(link.c_str(), protectedFile.c_str(), 0) &&
                GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!linked) linked = CreateHardLinkW(link.c_str(), protectedFile.c_str(), nullptr) != FALSE;
  ASSERT_TRUE(linked) << "no link to a file could be made";
  EXPECT_EQ(INVALID_HANDLE_VALUE, WriteHeldFile(link.c_str(), kBytes.data(), (DWORD)kBytes.size()));
  EXPECT_EQ("system", ReadFileBytes(protectedFile));
}

}  // namespace
