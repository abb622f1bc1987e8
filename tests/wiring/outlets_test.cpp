// The launcher's real start-up, run in this process from a program folder
// of its own: after InitLauncher every entry of every table of calls into
// neighbours and platform seams must be filled. A table entry that only a
// test fills is a path the shipped program never takes.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/dragdrop.h"
#include "core/fileops.h"
#include "core/eventlists.h"
#include "core/hookbind.h"
#include "core/hookctl.h"
#include "core/launch.h"
#include "core/menucmd.h"
#include "core/showhide.h"
#include "core/shortcut.h"
#include "core/startup.h"
#include "core/ticker.h"
#include "core/tray.h"
#include "core/triggers.h"
#include "dialogs/dialoghelpers.h"
#include "render/iconcache.h"
#include "render/layout.h"
#include "render/skinxml.h"
#include "plugins/host.h"
#include "state.h"
#include "store/backup.h"
#include "store/ini.h"
#include "store/outlets.h"
#include "support/message_recorder.h"
#include "support/test_support.h"

namespace {

// One table of function pointers, seen as an array of pointers. Bytes is the table's sizeof, and
// Fields[i] names slot i.
struct Table {
  const char* Name;
  const void* Address;
  size_t Bytes;
  std::vector<const char*> Fields;  // in declaration order
};

// Every table of function pointers the launcher calls through, with its
// fields; the count check below catches a field added without a name here.
std::vector<Table> Tables() {
  // Each entry pairs a global with its sizeof. EveryTableEntryIsFilled requires Bytes to equal the
  // number of names times sizeof(void*): on x86-64, TrayOutlets with 4 names must be 32 bytes. A
  // field added to a table without a name here breaks that equality. IniWriteFile and
  // HotKeyRowHandler are single pointers, so each has one name.
  return {
      {"StoreOutlets", &g_StoreOutlets, sizeof g_StoreOutlets,
       {"SavePages", "WriteSettings", "SaveIconCache", "RepaintMainWindow", "DrawButton", "CalcMainWindowLayout",
        "LayoutTabs", "BuildTabImages", "BuildBackgroundBitmaps", "SelectPage", "HideTooltip", "ResetCaption",
        "UpdateCursor", "PostResearch", "ShowSubMenuWindow", "_VnSetDllData", "BroadcastPluginEvent",
        "RemoveWatchEntries", "RegisterItemDialog", "OpenItemProperties", "ClassifyItemTarget", "PrepareNewItem", "GetItemIcon",
        "StopSearch",
        "ReleaseSubMenuButtons", "SubMenusRenumbered"}},
      {"InputOutlets", &g_InputOutlets, sizeof g_InputOutlets,
       {"LaunchItem", "GetItemFromPoint", "IsPointInItemArea", "HitTestSizing", "HitTestSkinPart", "GetCellRect",
        "SetHoverButton", "SetHoverTab", "ApplyDesign", "CloseSubMenus", "SubMenuTreeId", "SubMenusHoldFocus",
        "ShowHelpTopic",
        "SubMenuKeyDown", "SubMenuKeyUp", "SubMenuChar", "SubMenuDragHover", "SubMenuDropPlace", "CancelSubMenuDrag",
        "SubMenuHostMessage"}},
      {"TickerOutlets", &g_TickerOutlets, sizeof g_TickerOutlets,
       {"CheckHotEdge", "CheckHoldAction", "CheckSubMenuFocus", "EndDrag", "ReleaseGuardExpired",
        "ClearReleaseBits"}},
      {"TrayOutlets", &g_TrayOutlets, sizeof g_TrayOutlets,
       {"DispatchTrayClick", "HasTrayDoubleClick", "ShowTrayMenu", "NotifyIcon"}},
      {"MenuEntryPoints", &g_MenuEntries, sizeof g_MenuEntries,
       {"AboutDialog", "LanguageDialog", "HotkeyListDialog", "OptionsDialog", "AddPageDialog", "UpdateAllIcons",
        "ShowBalloon", "SetTrayState", "SetHooks", "RefreshAppHookState", "ToggleSearchWindow",
        "RelayoutSearchWindow", "MoveSearchWindowAlong", "SearchAlphaChanged", "SearchWinKeyDown", "OpenItemLocation",
        "ShowItemContextMenu", "OpenSubMenu", "TrayBusyAnimation",
        "RefreshFolderMenus"}},
      {"LaunchPlatform", &g_LaunchPlatform, sizeof g_LaunchPlatform,
       {"GetElevation", "ShellExecuteExW", "ShellExecuteViaDesktop", "CreateProcessW", "CreateProcessWithTokenW",
        "ActivateApplication", "ConfirmManyFiles", "StartDelayedLaunches", "RunPowerCommand", "RunSpecialCommand",
        "OpenSubMenu", "PluginItemEvent", "SetTrayBusy", "GetButtonScreenRect", "GetDropPoint", "ResetPageScroll",
        "CreateThread", "ShortcutTarget", "SetHooks", "UncReachable"}},
      {"TriggerPlatform", &g_TriggerPlatform, sizeof g_TriggerPlatform,
       {"Tick", "Show", "Launch", "SetTimer", "KillTimer", "Post", "DoubleClickTime", "Metric", "WindowAt",
        "NcHitTest", "PtOnEdge", "ExplorerPlace", "ScreenToClient", "KeyState", "SuspendWord", "ModifierState",
        "OpenInSubMenu", "EndKeepAwake"}},
      {"SystemSeams", &g_SystemSeams, sizeof g_SystemSeams,
       {"ExitSession", "SuspendState", "EmptyRecycleBin", "MonitorOff", "StartScreenSaver", "SystemParameters",
        "EnablePrivilege", "Sleep", "HtmlHelp"}},
      {"ShowHideSeams", &g_ShowHideSeams, sizeof g_ShowHideSeams, {"GetCursorPos", "GetMonitors"}},
      {"LayoutSeams", &g_LayoutSeams, sizeof g_LayoutSeams, {"MeasureText", "RefreshImages"}},
      {"IconCacheSeams", &g_IconCacheSeams, sizeof g_IconCacheSeams, {"WriteFile"}},
      {"SkinXmlSeams", &g_SkinXmlSeams, sizeof g_SkinXmlSeams, {"LoadSlotImage", "ScreenBitsPerPixel"}},
      {"DialogSeams", &g_DialogSeams, sizeof g_DialogSeams,
       {"MessageBoxFn", "GetOpenFileNameFn", "GetSaveFileNameFn", "ShellExecuteExFn", "SetClipboardDataFn", "ChooseFontFn",
        "ChooseColorFn", "AppUserModelIdFn", "WriteFileFn"}},
      {"ShortcutPlatform", &g_ShortcutPlatform, sizeof g_ShortcutPlatform, {"CreateShellItem"}},
      {"BackupSeams", &g_BackupSeams, sizeof g_BackupSeams, {"Today", "SetTrayBusy"}},
      {"IniWriteFile", &g_IniWriteFile, sizeof g_IniWriteFile, {"WriteFile"}},
      {"HotKeyRowHandler", &g_HotKeyRowHandler, sizeof g_HotKeyRowHandler, {"Handler"}},
      {"HookBindings", &g_Hook, sizeof g_Hook,
       {"Module", "GetDllVersion", "SetDllData", "OperateMouseHook", "OperateKeyboardHook", "SetAdminReq",
        "ClearAdminReq", "CheckPtOnEdge", "IsExplorerWindow"}},
      {"PluginHostSeams", &g_PluginHostSeams, sizeof g_PluginHostSeams,
       {"LoadLibraryW", "GetProcAddress", "FreeLibrary", "GetTickCount"}},
      {"DropTargetPlatform", &g_DropPlatform, sizeof g_DropPlatform,
       {"CellAt", "CellItem", "DraggedCell", "ConfirmMany", "AddButton", "AfterAdd", "PageIsColumnFirst",
        "SetDragOver", "FolderDefault"}},
      {"FileOpsPlatform", &g_FileOpsPlatform, sizeof g_FileOpsPlatform,
       {"StartFileWorker", "StartRunWorker", "TrackDropMenu", "SHFileOperationW"}},
  };
}

// Entries whose neighbour is not part of the program yet: each must still
// be empty, so that this list shrinks as they arrive (none left today).
const std::set<std::string> kNotBuiltYet = {};

// The launcher is started once for the whole suite in the static suite hooks, so every test below
// sees the same started state. State that must outlive the test objects is kept in static members.
class StartedLauncher : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The program folder gets VnHook.dll from the build folder and an empty Data folder. g_App's
    // program and data paths point into it before InitLauncher runs.
    dir_ = new TempDir;
    CopyFileW(BuildFile(L"VnHook.dll").c_str(), dir_->File(L"VnHook.dll").c_str(), FALSE);
    CreateDirectoryW(dir_->File(L"Data").c_str(), nullptr);
    wcscpy(g_App.ProgramPath, dir_->File(L"Vantrel.exe").c_str());
    wcscpy(g_App.DataFolderPath, dir_->File(L"Data").c_str());
    // The recorder exists before start-up, so any message box shown during it is recorded;
    // StartsWithoutAMessage expects none.
    messages_ = new MessageRecorder;
    HINSTANCE self = GetModuleHandleW(nullptr);
    // Hooks loaded but off: nothing of this test reaches other programs.
    // Start-up registers the window classes itself.
    started_ = InitLauncher(self, L"/nh");
    // A nonzero result shows that start-up registered the main window class in this module.
    classes_ = GetClassInfoW(self, L"VantrelWndClass", &class_);
  }
  static void TearDownTestSuite() {
    // The main window goes before ShutdownLauncher, which is given the start-up result. The
    // recorder and the folder go last.
    if (g_App.MainWnd) DestroyWindow(g_App.MainWnd);
    ShutdownLauncher(started_);
    delete messages_;
    delete dir_;
  }
  static TempDir* dir_;
  static MessageRecorder* messages_;
  static int classes_, started_;
  static WNDCLASSW class_;
};
// Out-of-class definitions of the static members; they stay zero until SetUpTestSuite runs.
TempDir* StartedLauncher::dir_;
MessageRecorder* StartedLauncher::messages_;
int StartedLauncher::classes_, StartedLauncher::started_;
WNDCLASSW StartedLauncher::class_;

TEST_F(StartedLauncher, StartsWithoutAMessage) {
  ASSERT_TRUE(classes_);
  ASSERT_TRUE(started_);
  ASSERT_NE(nullptr, g_App.MainWnd);
  // gtest streams the message only when the expectation fails, so Calls[0] is read only when Calls
  // is not empty.
  EXPECT_TRUE(messages_->Calls.empty()) << "message " << messages_->Calls[0].Id;
  // The shell tells the window of Recycle Bin changes.
  EXPECT_NE(0u, g_App.Ticker.RecycleBinWatch);
}

// The window takes drops from other programs once it is shown: its target
// is registered at the first showing (a hidden window takes none).
TEST_F(StartedLauncher, TheShownWindowIsADropTarget) {
  ASSERT_TRUE(started_);
  // The probe serves only to test whether a target is registered. Its reference is released at the
  // end.
  IDropTarget* probe = new CDropTarget(nullptr);
  ASSERT_FALSE(IsWindowVisible(g_App.MainWnd));
  // While the window is hidden, registering succeeds, which shows that no target is registered
  // yet. It is revoked at once to leave the window as it was.
  EXPECT_EQ(S_OK, RegisterDragDrop(g_App.MainWnd, probe));
  EXPECT_EQ(S_OK, RevokeDragDrop(g_App.MainWnd));
  ShowWindow(g_App.MainWnd, SW_SHOWNA);
  // Once the window is shown without activation, a second registration is refused, so showing
  // registered the window's own target.
  EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(g_App.MainWnd, probe));
  ShowWindow(g_App.MainWnd, SW_HIDE);
  // After hiding and showing again the target is still the registered one; the window is left
  // hidden for the tests after.
  ShowWindow(g_App.MainWnd, SW_SHOWNA);  // shown again: still the one target
  EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(g_App.MainWnd, probe));
  ShowWindow(g_App.MainWnd, SW_HIDE);
  probe->Release();
}

TEST_F(StartedLauncher, EveryTableEntryIsFilled) {
  ASSERT_TRUE(started_);
  std::set<std::string> seen;
  for (const Table& t : Tables()) {
    // The size is checked before any slot is read, so the loop below stays inside the table.
    ASSERT_EQ(t.Bytes, t.Fields.size() * sizeof(void*)) << t.Name << ": a field has no name in this test";
    const void* const* slot = static_cast<const void* const*>(t.Address);
    for (size_t i = 0; i < t.Fields.size(); ++i) {
      std::string name = std::string(t.Name) + "." + t.Fields[i];
      seen.insert(name);
      // Names on kNotBuiltYet must still be null and every other name filled; with the list empty,
      // every entry must be filled.
      if (kNotBuiltYet.count(name))
        EXPECT_EQ(nullptr, slot[i]) << name << " is filled now: take it off the list of neighbours not built";
      else
        EXPECT_NE(nullptr, slot[i]) << name << " is empty after the real start-up";
    }
  }
  // Each name still on kNotBuiltYet must match a real entry, so a misspelt name there fails
  // instead of being ignored.
  for (const std::string& name : kNotBuiltYet) EXPECT_TRUE(seen.count(name)) << name << " names no entry";
}

}  // namespace
