// Commands of the host's shell, which the end-to-end tests drive the X
// display with: they leave this program's handles alone and, when asked,
// return only once the command has run.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/test_support.h"

namespace {

// Fills the stack below the caller with h: what Wine's process start then
// hands back for a Unix program's handles is this value.
__attribute__((noinline)) void SmearStack(HANDLE h) {
  volatile HANDLE slots[4096];
  for (volatile HANDLE& s : slots) s = h;
}

bool IsOpen(HANDLE h) {
  DWORD flags;
  return GetHandleInformation(h, &flags) != FALSE;
}

DWORD WINAPI WaitForStop(void* stop) { return WaitForSingleObject((HANDLE)stop, INFINITE); }

TEST(HostCommand, LeavesTheHandlesOfThisProgramOpen) {
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, WaitForStop, stop, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  const struct {
    const char* Name;
    bool Wait;
  } runs[] = {{"started", false}, {"run to its end", true}};
  for (const auto& run : runs) {
    for (HANDLE h : {stop, thread}) {
      SmearStack(h);
      ASSERT_TRUE(run.Wait ? RunHostCommand(L"true") : StartHostCommand(L"true")) << run.Name;
      EXPECT_TRUE(IsOpen(h)) << run.Name << ": a handle of ours was closed";
    }
  }
  SetEvent(stop);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
  CloseHandle(thread);
  CloseHandle(stop);
}

TEST(HostCommand, ARunReturnsOnceTheCommandIsDone) {
  TempDir dir;
  std::wstring file = dir.File(L"late.txt");
  std::wstring host = HostFileName(file);
  ASSERT_FALSE(host.empty());
  ASSERT_TRUE(RunHostCommand(L"sleep 0.5; echo done > '" + host + L"'"));
  EXPECT_EQ("done\n", ReadFileBytes(file)) << "written before the run returned";
  EXPECT_FALSE(RunHostCommand(L"sleep 3", 300)) << "a command still running after the time given";
}

}  // namespace
