// Rules of the search window: what the user's launcher keys and click
// actions do there, which keys stay with the edit field, and how the
// window's place follows the mouse, the launcher and the DPI.
#include <gtest/gtest.h>

#include "core/commands.h"
#include "render/design.h"
#include "state.h"
#include "store/backup.h"
#include "store/settings.h"
#include "submenu/searchrules.h"

namespace {

TEST(SearchRules, LauncherCommandsActOnTheSelectedHitOrTheWholeLauncher) {
  struct Case {
    int Command, ViewMode, Kind, Id;
  } cases[] = {
      {15, 0, SA_SELECT_UP, 0},    {17, 0, SA_SELECT_DOWN, 0},   {24, 0, SA_LAUNCH, 0},
      {27, 0, SA_ITEM, 40063},     {28, 0, SA_ITEM, 40064},      {29, 0, SA_ITEM, 40065},
      {30, 0, SA_ITEM_AT, 40067},  {33, 0, SA_ITEM, 40041},      {34, 0, SA_ITEM, 40032},
      {35, 0, SA_ITEM_AT, 40033},  {36, 0, SA_SHELL_MENU, 0},    {37, 0, SA_BUTTON_MENU, 0},
      {38, 0, SA_CLOSE, 0},        {39, 0, SA_MENU, 40005},      {40, 0, SA_MENU, 40006},
      {41, 0, SA_MENU, 40007},     {44, 0, SA_MENU, 40019},      {45, 0, SA_MENU, 40003},
      {47, 0, SA_MENU, 40004},
      // Switching goes to the other view mode.
      {42, 0, SA_MENU, 40009},     {42, 1, SA_MENU, 40008},
      // Grid, page and editing commands mean nothing among the hits.
      {0, 0, SA_NONE, 0},          {14, 0, SA_NONE, 0},          {16, 0, SA_NONE, 0},
      {18, 0, SA_NONE, 0},         {25, 0, SA_NONE, 0},          {26, 0, SA_NONE, 0},
      {31, 0, SA_NONE, 0},         {32, 0, SA_NONE, 0},          {43, 0, SA_NONE, 0},
      {46, 0, SA_NONE, 0},         {-1, 0, SA_NONE, 0},          {48, 0, SA_NONE, 0},
  };
  for (const Case& c : cases) {
    SearchAction a = SearchActionFor(c.Command, c.ViewMode);
    EXPECT_EQ(c.Kind, a.Kind) << "command " << c.Command;
    EXPECT_EQ(c.Id, a.Id) << "command " << c.Command;
  }
  // Only the per-hit commands want a selected hit.
  for (int kind : {SA_LAUNCH, SA_ITEM, SA_ITEM_AT, SA_SHELL_MENU, SA_BUTTON_MENU}) EXPECT_TRUE(SearchActionNeedsHit(kind));
  for (int kind : {SA_NONE, SA_SELECT_UP, SA_SELECT_DOWN, SA_CLOSE, SA_MENU}) EXPECT_FALSE(SearchActionNeedsHit(kind));
}

TEST(SearchRules, KeysAreLookedUpInTheLaunchersOwnKeyTable) {
  SetDefaultLauncherKeys();
  const WORD* keys = g_App.Settings.Keyboard;
  struct Case {
    int Vk;
    UINT Mods;
    int LeftWin, RightWin;
    int Command;
  } cases[] = {
      {VK_RETURN, 0, 0, 0, 24},    // press
      {VK_RETURN, 2, 0, 0, 29},    // Ctrl: open its folder
      {VK_RETURN, 1, 0, 0, 30},    // Shift: the folder as a menu
      {VK_RETURN, 4, 0, 0, 36},    // Alt: shell menu
      {'B', 2, 0, 0, 37},          // button menu
      {VK_UP, 0, 0, 0, 15},        {VK_DOWN, 0, 0, 0, 17},
      {VK_ESCAPE, 0, 0, 0, 38},    {VK_F1, 0, 0, 0, 45},
      {VK_F4, 4, 0, 0, 47},        // exit
      {'F', 2, 0, 0, 41},          // the search command itself
      {'A', 0, 0, 0, -1},          // a plain letter is typed
      {VK_F2, 0, 0, 0, -1},        // a key of the sub-menu section only
      {VK_SHIFT, 1, 0, 0, -1},     // a lone modifier
      {VK_CONTROL, 2, 0, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.Command, SearchKeyCommand(keys, kLauncherCommands, c.Vk, c.Mods, c.LeftWin, c.RightWin))
        << "vk " << c.Vk << " mods " << c.Mods;

  // A modifier held with a Windows key counts as that Windows key.
  WORD table[kLauncherCommands] = {};
  table[39] = (WORD)(((1 | 8) << 8) | VK_LWIN);
  table[40] = (WORD)(((2 | 8) << 8) | VK_RWIN);
  EXPECT_EQ(39, SearchKeyCommand(table, kLauncherCommands, VK_SHIFT, 1 | 8, 1, 0));
  EXPECT_EQ(40, SearchKeyCommand(table, kLauncherCommands, VK_CONTROL, 2 | 8, 0, 1));
  EXPECT_EQ(-1, SearchKeyCommand(table, kLauncherCommands, VK_SHIFT, 1, 0, 0));
}

TEST(SearchRules, ClicksTakeTheButtonRowOverAHitAndTheCaptionRowBeside) {
  ClickActionTable t = {};
  t.Button[1] = 30 + 1;  // middle click over a hit: its folder as a menu
  t.Caption[1] = 41 + 1;
  t.Button[13] = 37 + 1;
  t.Caption[4] = 1;  // "previous page", which the window leaves alone
  struct Case {
    int Code, OverHit, Command;
  } cases[] = {
      {1, 1, 30}, {1, 0, 41}, {13, 1, 37}, {13, 0, -1},  // an empty entry is no command
      {4, 0, 0},  {4, 1, -1}, {-1, 1, -1}, {kClickCodes, 1, -1}, {99, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Command, SearchClickCommand(t, c.Code, c.OverHit)) << c.Code << " " << c.OverHit;
}

TEST(SearchRules, CaretKeysAndPlainErasingAlwaysEditTheText) {
  struct Case {
    int Vk;
    UINT Mods;
    int Stays;
  } cases[] = {
      {VK_LEFT, 0, 1},   {VK_RIGHT, 0, 1}, {VK_LEFT, 1, 1}, {VK_RIGHT, 2, 1},
      {VK_BACK, 0, 1},   {VK_DELETE, 0, 1},
      // With a modifier they may be launcher keys.
      {VK_BACK, 1, 0},   {VK_BACK, 2, 0},  {VK_DELETE, 4, 0}, {VK_DELETE, 8, 0},
      {VK_UP, 0, 0},     {VK_RETURN, 0, 0}, {VK_HOME, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Stays, SearchKeyStaysInEdit(c.Vk, c.Mods)) << c.Vk << " " << c.Mods;
}

// One row per hit until the rows and the fixed part fill the work area.
TEST(SearchRules, TheListStopsWhereTheWorkAreaDoes) {
  struct Case {
    int Hits, Work, Fixed, Row, Rows;
  } cases[] = {
      {0, 1000, 40, 20, 0},      {3, 1000, 40, 20, 3},    {48, 1000, 40, 20, 48},
      {49, 1000, 40, 20, 48},    {15100, 1000, 40, 20, 48},  // a one-letter text over a big store
      {5, 30, 40, 20, 1},        // no room at all: still the first hit
      {5, 1000, 40, 0, 1},       // no row height yet
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.Rows, SearchShownRows(c.Hits, c.Work, c.Fixed, c.Row)) << c.Hits << " hits in " << c.Work;
}

TEST(SearchRules, MouseSizingKeepsTheLeastWidthAndMovesTheWhole) {
  struct Case {
    int Mode, Dx, Dy, Dpi;
    SearchPlace Expect;
  } cases[] = {
      {SEARCH_SIZE_LEFT, 30, 0, 96, {130, 50, 170}},
      {SEARCH_SIZE_LEFT, -40, 0, 96, {60, 50, 240}},
      {SEARCH_SIZE_LEFT, 150, 0, 96, {200, 50, 100}},   // stops at 100 pixels, the right edge stays
      {SEARCH_SIZE_LEFT, 150, 0, 144, {150, 50, 150}},  // 100 x 1.5
      {SEARCH_SIZE_RIGHT, 25, 9, 96, {100, 50, 225}},
      {SEARCH_SIZE_RIGHT, -150, 0, 96, {100, 50, 100}},
      {SEARCH_SIZE_RIGHT, -150, 0, 144, {100, 50, 150}},
      {SEARCH_MOVE, -20, 35, 96, {80, 85, 200}},
      {0, 20, 20, 96, {100, 50, 200}},  // not sizing
  };
  for (const Case& c : cases) {
    SearchPlace p = SizeSearchPlace(SearchPlace{100, 50, 200}, c.Mode, c.Dx, c.Dy, c.Dpi);
    EXPECT_EQ(c.Expect.X, p.X) << c.Mode << " " << c.Dx;
    EXPECT_EQ(c.Expect.Y, p.Y) << c.Mode << " " << c.Dx;
    EXPECT_EQ(c.Expect.Width, p.Width) << c.Mode << " " << c.Dx;
  }
}

TEST(SearchRules, EdgesOfTheWindowSizeItAndTheRestMovesIt) {
  RECT w = {100, 100, 300, 200};
  RECT area = {6, 0, 6, 0};
  struct Case {
    int X, Y, Dpi, Code;
  } cases[] = {
      {100, 150, 96, SEARCH_SIZE_LEFT}, {105, 150, 96, SEARCH_SIZE_LEFT}, {106, 150, 96, SEARCH_MOVE},
      {299, 150, 96, SEARCH_SIZE_RIGHT}, {294, 150, 96, SEARCH_SIZE_RIGHT}, {293, 150, 96, SEARCH_MOVE},
      {108, 150, 144, SEARCH_SIZE_LEFT}, {109, 150, 144, SEARCH_MOVE},  // 6 x 1.5
      {99, 150, 96, SEARCH_MOVE},        {300, 150, 96, SEARCH_MOVE},   // outside
      {200, 100, 96, SEARCH_MOVE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Code, SearchHitCode(w, area, c.Dpi, POINT{c.X, c.Y})) << c.X << " " << c.Dpi;
}

TEST(SearchRules, ThePlaceIsKeptRelativeToTheLauncherAndComesBack) {
  ViewModeDesign d = {};
  RECT launcher = {200, 100, 500, 400};
  RECT noShadow = {0, 0, 0, 0};
  // Nothing kept: right below the launcher, as wide.
  SearchPlace p = SearchPlaceFromDesign(d, launcher, noShadow, noShadow, 96);
  EXPECT_EQ(200, p.X);
  EXPECT_EQ(400, p.Y);
  EXPECT_EQ(300, p.Width);
  // Below the visible body: the shadows of both windows are left out.
  p = SearchPlaceFromDesign(d, launcher, RECT{4, 2, 6, 8}, RECT{3, 5, 1, 1}, 96);
  EXPECT_EQ(200 + 4 - 3, p.X);
  EXPECT_EQ(400 - 8 - 5, p.Y);
  EXPECT_EQ(300 - 4 - 6 + 3 + 1, p.Width);
  p = SearchPlaceFromDesign(d, launcher, RECT{4, 2, 6, 8}, RECT{2, 4, 2, 2}, 144);
  EXPECT_EQ(200 + 6 - 3, p.X);
  EXPECT_EQ(400 - 12 - 6, p.Y);
  EXPECT_EQ(300 - 6 - 9 + 3 + 3, p.Width);
  // A narrow launcher still gives the least width.
  p = SearchPlaceFromDesign(d, RECT{0, 0, 60, 40}, noShadow, noShadow, 96);
  EXPECT_EQ(100, p.Width);

  // Sized and moved by the user: kept relative to the launcher...
  SearchPlace moved = KeepSearchPlace(&d, launcher, SearchPlace{150, 420, 260}, 96, 96);
  EXPECT_EQ(150, moved.X);
  EXPECT_EQ(-50, d.SearchWindowX);
  EXPECT_EQ(320, d.SearchWindowY);
  EXPECT_EQ(260, d.SearchWindowW);
  // ... so it comes back there, and follows a moved launcher.
  p = SearchPlaceFromDesign(d, launcher, RECT{4, 2, 6, 8}, noShadow, 96);
  EXPECT_EQ(150, p.X);
  EXPECT_EQ(420, p.Y);
  EXPECT_EQ(260, p.Width);
  p = SearchPlaceFromDesign(d, RECT{10, 20, 310, 320}, noShadow, noShadow, 96);
  EXPECT_EQ(-40, p.X);
  EXPECT_EQ(340, p.Y);

  // Laid out at 96 DPI and now at 144: the kept values grow by half and
  // y and width are taken from them.
  ViewModeDesign e = {};
  p = KeepSearchPlace(&e, launcher, SearchPlace{220, 420, 200}, 96, 144);
  EXPECT_EQ(30, e.SearchWindowX);
  EXPECT_EQ(480, e.SearchWindowY);
  EXPECT_EQ(300, e.SearchWindowW);
  EXPECT_EQ(100 + 480, p.Y);
  EXPECT_EQ(300, p.Width);
  // The same DPI or an unknown layout DPI keeps the values as they are.
  p = KeepSearchPlace(&e, launcher, SearchPlace{220, 420, 200}, 0, 144);
  EXPECT_EQ(320, e.SearchWindowY);
  EXPECT_EQ(200, p.Width);
}

}  // namespace
