/*
 * Saves the global application state and the outlet tables before each test, resets them, and
 * points launches, hover changes and the options dialog at recorders that fill g_InputLog, so
 * tests check what would have run instead of running it. TearDown stops delayed launches, empties
 * the store, puts the saved tables back and frees the saved state. MakePages and Add build the
 * pages and buttons that tests then drive.
 */
#include "input_fixture.h"

#include <stdio.h>

#include "support/settings_env.h"

InputLog g_InputLog;

// Keeps only the low byte of each wide character; a null pointer gives an empty string.
static std::string Narrow(const wchar_t* w) {
  std::string s;
  for (; w && *w; ++w) s += (char)*w;
  return s;
}

static void RecordLaunch(ButtonInfo* b, int flags, POINT* where) {
  char f[16];
  // Flags are logged in hex, so flags 4 log as "a 4" and 0x10 as "a 10".
  sprintf(f, "%x", flags);
  g_InputLog.Launches.push_back(Narrow(b ? b->Name : L"?") + " " + f);
  // Where gets one entry per launch, empty when no point was passed, so its indexes match those of
  // Launches.
  g_InputLog.Where.push_back(where ? std::to_string(where->x) + "," + std::to_string(where->y) : "");
}

static void RecordHover(int cell) { g_InputLog.Hover.push_back(cell); }
static void RecordOptions(int) { g_InputLog.Options++; }

void InputTest::SetUp() {
  // saved_ is a heap-allocated AppState copy-constructed from g_App; TearDown restores from it and
  // deletes it.
  saved_ = new AppState(g_App);
  savedStore_ = g_StoreOutlets;
  savedInput_ = g_InputOutlets;
  savedMenu_ = g_MenuEntries;
  savedSystem_ = g_SystemSeams;
  g_InputLog = InputLog();
  ClearItemStore();
  g_App.RunState = 0;
  g_App.MainWnd = nullptr;
  g_App.Wnd = MainWindowState{};
  g_App.Settings = SettingsState{};
  g_App.Core.RunningWork = 0;
  ResetInputState();
  g_StoreOutlets = StoreOutlets();
  g_InputOutlets = InputOutlets();
  g_InputOutlets.LaunchItem = RecordLaunch;
  g_InputOutlets.SetHoverButton = RecordHover;
  g_MenuEntries = MenuEntryPoints();
  g_MenuEntries.OptionsDialog = RecordOptions;
  S().Set = StoreSettings();
  for (ViewModeDesign& d : g_App.Design.ViewMode) {
    d.Flag = 0;
    d.ButtonNumX = 4;
    d.ButtonNumY = 3;
  }
}

void InputTest::TearDown() {
  StopDelayedLaunches(3000);
  ClearItemStore();
  g_StoreOutlets = savedStore_;
  g_InputOutlets = savedInput_;
  g_MenuEntries = savedMenu_;
  g_SystemSeams = savedSystem_;
  RestoreAppState(*saved_);
  delete saved_;
}

void InputTest::MakePages(int n) {
  for (int i = 0; i < n; i++) {
    wchar_t name[8];
    swprintf(name, 8, L"P%d", i + 1);
    // Each new page must come back with index i, so the pages are 0..n-1; a failed ASSERT leaves
    // this helper only, not the test.
    ASSERT_EQ(i, AddPage(name));
  }
  S().CurrentPage = 0;
  RebuildButtonGrid(1);
}

ButtonInfo* InputTest::Add(int page, const char* name, int column, int row, UINT type) {
  NewButtonTemplate t{};
  t.Button.Type = type;
  // Widens each byte as it is.
  std::wstring w(name, name + strlen(name));
  t.Button.Name = StoreDupString(w.c_str());
  t.Button.Position[0] = t.Button.Position[1] = ItemPos{column, row};
  t.Control = NBT_KEEP_FIELDS;
  ButtonInfo* b = AddButton(&t, page);
  // The duplicated name is freed here only when AddButton returns null, and null is then returned.
  if (!b) StoreFree(t.Button.Name);
  RebuildButtonGrid(0);
  return b;
}
