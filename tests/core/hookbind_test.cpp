/*
 * Checks how the hook library in the program folder is bound and released: LoadHookLibrary(1)
 * either binds the module and its exports into g_Hook or refuses with one error message, and
 * LoadHookLibrary(0) clears the bindings and unmaps the file. Each test gets its own temporary
 * folder with ProgramPath set inside it, and TearDown unloads before the saved application state
 * is put back.
 */
#include "core/hookbind.h"

#include <gtest/gtest.h>

#include <string>

#include "state.h"
#include "resources/resource.h"
#include "support/message_recorder.h"
#include "support/settings_env.h"
#include "support/test_support.h"

namespace {

// A program folder of its own; VnHook.dll there is one of the stand-ins.
class HookBindTest : public testing::Test {
 protected:
  // The whole application state is copied so RestoreAppState can undo the ProgramPath change and
  // any bindings.
  void SetUp() override {
    saved_ = g_App;
    wsprintfW(g_App.ProgramPath, L"%s\\Vantrel.exe", dir_.Path.c_str());
  }
  void TearDown() override {
    // Unloads before restoring, so no library from the temporary folder stays mapped.
    LoadHookLibrary(0);
    RestoreAppState(saved_);
  }
  // Copies the named fixture over VnHook.dll, overwriting any earlier copy.
  void Install(const wchar_t* kind) {
    std::wstring from = FixturePath((std::wstring(L"fakehook_") + kind + L".dll").c_str());
    ASSERT_TRUE(CopyFileW(from.c_str(), dir_.File(L"VnHook.dll").c_str(), FALSE)) << "fixture " << kind;
  }
  // A module handle looked up by full path shows whether the process still maps that file.
  bool LibraryLoaded() { return GetModuleHandleW(dir_.File(L"VnHook.dll").c_str()) != nullptr; }

  TempDir dir_;
  AppState saved_;
};

TEST_F(HookBindTest, RefusedLibrariesTellWhyAndAreNotKept) {
  struct Case {
    const wchar_t* Kind;  // nullptr: no library at all
    int Message;
  } cases[] = {
      {nullptr, IDS_ERR_DLLLOAD},
      {L"badversion", IDS_ERR_DLLVERSION},
      {L"noexport", IDS_ERR_DLLLOAD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    // Deleted first so the null case finds no library; later cases install their own.
    DeleteFileW(dir_.File(L"VnHook.dll").c_str());
    if (c.Kind) Install(c.Kind);
    MessageRecorder rec;
    EXPECT_EQ(0, LoadHookLibrary(1));
    ASSERT_EQ(1u, rec.Calls.size());
    EXPECT_EQ(c.Message, rec.Calls[0].Id);
    // MB_ICONMASK keeps only the icon bits, which must be the error icon.
    EXPECT_EQ((UINT)MB_ICONERROR, rec.Calls[0].Flags & MB_ICONMASK);
    EXPECT_EQ(nullptr, g_Hook.Module);
    EXPECT_EQ(nullptr, g_Hook.SetDllData);
    EXPECT_FALSE(LibraryLoaded());
  }
}

TEST_F(HookBindTest, BindsAllExportsAndUnloads) {
  Install(L"good");
  MessageRecorder rec;
  ASSERT_EQ(1, LoadHookLibrary(1));
  EXPECT_TRUE(rec.Calls.empty());
  EXPECT_TRUE(LibraryLoaded());
  EXPECT_NE(nullptr, g_Hook.GetDllVersion);
  EXPECT_NE(nullptr, g_Hook.SetDllData);
  EXPECT_NE(nullptr, g_Hook.OperateMouseHook);
  EXPECT_NE(nullptr, g_Hook.OperateKeyboardHook);
  EXPECT_NE(nullptr, g_Hook.SetAdminReq);
  EXPECT_NE(nullptr, g_Hook.ClearAdminReq);
  EXPECT_NE(nullptr, g_Hook.CheckPtOnEdge);
  EXPECT_NE(nullptr, g_Hook.IsExplorerWindow);
  // Loading again keeps the one binding.
  HMODULE m = g_Hook.Module;
  EXPECT_EQ(1, LoadHookLibrary(1));
  EXPECT_EQ(m, g_Hook.Module);

  EXPECT_EQ(1, LoadHookLibrary(0));
  EXPECT_EQ(nullptr, g_Hook.Module);
  EXPECT_EQ(nullptr, g_Hook.IsExplorerWindow);
  EXPECT_FALSE(LibraryLoaded());
  // Unloading what is not loaded is fine.
  EXPECT_EQ(1, LoadHookLibrary(0));
}

}  // namespace
