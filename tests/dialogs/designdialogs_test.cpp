/*
 * Tests the design dialogs and the controls they use: the colour combo and colour button
 * subclasses, the gradient, shadow and row-combo helpers, the per-kind design dialog opened by
 * EditPageDesign, and the Design 1 and Design 2 pages of the options sheet. Each dialog is driven
 * from a callback given to WhenDialogOpens, which reads and changes controls and then presses OK
 * or Cancel. Results are checked after the modal call returns. The colour and font pickers are
 * swapped through g_DialogSeams. The sheet fixture keeps the bytes of both settings files so a
 * test can check that Cancel leaves them unchanged.
 */
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <prsht.h>

#include <map>
#include <string>
#include <vector>

#include "core/winhelpers.h"
#include "dialogs/colorctl.h"
#include "dialogs/designedit.h"
#include "dialogs/designpages.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/hotkeyfield.h"
#include "dialogs/options.h"
#include "state.h"
#include "store/lists.h"
#include "store/settings.h"
#include "support/dialog_driver.h"
#include "support/settings_env.h"

namespace {

// Page controls live on the current page's window, not on the sheet, so every sheet test looks
// them up through this.
HWND CurrentPage(HWND sheet) { return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0); }

// Reads at most 1023 characters plus the terminator.
std::wstring Text(HWND dialog, int id) {
  wchar_t text[1024];
  GetDlgItemTextW(dialog, id, text, 1024);
  return text;
}

// Typed into an edit: the text, then the notification the edit sends.
void Type(HWND dialog, int id, const wchar_t* text) { SetDlgItemTextW(dialog, id, text); }

// --- the colour controls --------------------------------------------------------------------

// A parent window that records the commands its children send.
struct Host {
  HWND Window = nullptr;
  // Static because Proc has no instance to write to. Every new Host clears it.
  static std::vector<std::pair<int, int>> Commands;  // id, code
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND) Commands.push_back({LOWORD(wp), HIWORD(wp)});
    return DefWindowProcW(w, m, wp, lp);
  }
  Host() {
    WNDCLASSW c = {};
    c.lpfnWndProc = Proc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"VnColorHost";
    // A second Host registers the same class again. That call fails, but the class from the first
    // registration stays usable.
    RegisterClassW(&c);
    Window = CreateWindowW(L"VnColorHost", L"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, c.hInstance, nullptr);
    Commands.clear();
  }
  ~Host() { DestroyWindow(Window); }
};
std::vector<std::pair<int, int>> Host::Commands;

// An owner-drawn drop-down list with id 1293, subclassed with ColorComboProc. The reference data
// is the address of Slot, which WMA_CTLINIT fills with the control's state and destruction clears.
struct ComboFixture {
  Host host;
  HWND Combo;
  ColorComboState* Slot = nullptr;
  explicit ComboFixture(int single) {
    Combo = CreateWindowW(L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | WS_VSCROLL, 0, 0, 100,
                          200, host.Window, (HMENU)1293, GetModuleHandleW(nullptr), nullptr);
    SetWindowSubclass(Combo, ColorComboProc, 1293, (DWORD_PTR)&Slot);
    SendMessageW(Combo, WMA_CTLINIT, 0, 0);
    // Single can only be set after WMA_CTLINIT, because the state exists only from then on.
    if (Slot) Slot->Single = single;
  }
  // The pair goes in wParam and lParam. The return value is the row the combo selected for it.
  int Select(COLORREF a, COLORREF b) {
    SendMessageW(Combo, WMA_SELECTCOLORS, a, b);
    return (int)SendMessageW(Combo, CB_GETCURSEL, 0, 0);
  }
  int Count() { return (int)SendMessageW(Combo, CB_GETCOUNT, 0, 0); }
  // Each row's item data points to its ColorPair.
  ColorPair Item(int i) { return *(const ColorPair*)SendMessageW(Combo, CB_GETITEMDATA, i, 0); }
};

TEST(ColorControls, PairComboPicksThePresetOrOneCustomEntry) {
  struct Case {
    int Single;
    COLORREF First, Second;
    int Selected;
  } cases[] = {
      {0, 0xFFFFFF, 0xA0A0A0, 0},
      {0, 0xFFA4A4, 0xD90000, 2},
      {0, 0xFFA4A4, 0x404000, 5},   // same first colour as 2: the second decides
      {0, 0xFFFFFF, 0xFFFFFF, 14},
      {0, 0x006AFF, 0x006AFF, 16},
      {1, 0xFFA4A4, 0x123456, 2},   // single mode: the first preset with that colour
      {1, 0xFFFFFF, 0x000000, 0},
      {1, 0x202020, 0x202020, 15},
      {0, 0xFFFFFF, 0x123456, 17},  // no preset pair
      {1, 0x123456, 0x123456, 17},
  };
  // Seventeen preset rows. A pair that matches none adds one custom row at index 17, so the count
  // becomes 18.
  for (const Case& c : cases) {
    ComboFixture f(c.Single);
    ASSERT_TRUE(f.Slot);
    ASSERT_EQ(17, f.Count());
    EXPECT_EQ(c.Selected, f.Select(c.First, c.Second)) << std::hex << c.First << " " << c.Second;
    EXPECT_EQ(c.Selected == 17 ? 18 : 17, f.Count());
  }
  // The presets as stored, against the published table.
  ComboFixture f(0);
  // The first kColorPairPresetCount rows hold ColorPairPresets in table order.
  for (int i = 0; i < kColorPairPresetCount; i++) {
    EXPECT_EQ(ColorPairPresets[i].First, f.Item(i).First) << i;
    EXPECT_EQ(ColorPairPresets[i].Second, f.Item(i).Second) << i;
  }
  // Three fixed values pin the table itself, not just the copy in the combo.
  EXPECT_EQ(0x97FDFBu, ColorPairPresets[1].First);
  EXPECT_EQ(0x1D8BA3u, ColorPairPresets[1].Second);
  EXPECT_EQ(0x24CEFFu, ColorPairPresets[6].Second);
}

// There is only ever one custom row: a second unmatched pair overwrites row 17 instead of
// appending a new one.
TEST(ColorControls, CustomEntryIsAddedOnceAndReused) {
  ComboFixture f(0);
  EXPECT_EQ(17, f.Select(RGB(1, 2, 3), RGB(4, 5, 6)));
  EXPECT_EQ(17, f.Select(RGB(7, 8, 9), RGB(10, 11, 12)));
  EXPECT_EQ(18, f.Count());
  EXPECT_EQ(RGB(7, 8, 9), f.Item(17).First);
  EXPECT_EQ(RGB(10, 11, 12), f.Item(17).Second);
  // A preset again leaves the custom entry in place.
  EXPECT_EQ(3, f.Select(0xA0A0FF, 0x2020A0));
  EXPECT_EQ(18, f.Count());
  // Single mode stores the first colour twice.
  f.Slot->Single = 1;
  EXPECT_EQ(17, f.Select(RGB(9, 9, 9), RGB(1, 1, 1)));
  EXPECT_EQ(RGB(9, 9, 9), f.Item(17).Second);
  // Destroying the combo sets Slot back to null, so no pointer to the freed state remains.
  DestroyWindow(f.Combo);
  EXPECT_EQ(nullptr, f.Slot);
}

TEST(ColorControls, ComboItemHeightFollowsTheDpi) {
  struct Case {
    int Dpi, Height;
  } cases[] = {{72, 16}, {96, 16}, {120, 20}, {144, 24}, {192, 32}, {200, 33}};
  // The height is 16 at 96 dpi, scaled and truncated, and never below 16. For example, 200 gives
  // 200*16/96 = 33.3, so 33, and 72 stays 16.
  for (const Case& c : cases) EXPECT_EQ(c.Height, ColorComboItemHeight(c.Dpi)) << c.Dpi;
}

// Replaces ChooseColorFn with a captureless lambda that records each CHOOSECOLORW and, when Result
// is TRUE, writes Chosen into rgbResult. The members are static because the lambda can't capture.
// The destructor puts the saved function back, so the swap lasts only for the object's scope.
struct ChooseColorStandIn {
  static BOOL Result;
  static COLORREF Chosen;
  static std::vector<CHOOSECOLORW> Calls;
  BOOL (*saved)(CHOOSECOLORW*);
  ChooseColorStandIn() : saved(g_DialogSeams.ChooseColorFn) {
    Calls.clear();
    g_DialogSeams.ChooseColorFn = [](CHOOSECOLORW* c) -> BOOL {
      Calls.push_back(*c);
      if (Result) c->rgbResult = Chosen;
      return Result;
    };
  }
  ~ChooseColorStandIn() { g_DialogSeams.ChooseColorFn = saved; }
};
BOOL ChooseColorStandIn::Result;
COLORREF ChooseColorStandIn::Chosen;
std::vector<CHOOSECOLORW> ChooseColorStandIn::Calls;

TEST(ColorControls, ColorButtonAsksTheColorDialogAndNotifiesEitherWay) {
  ChooseColorStandIn dialog;
  Host host;
  HWND button = CreateWindowW(L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 0, 20, 20, host.Window,
                              (HMENU)1294, GetModuleHandleW(nullptr), nullptr);
  ColorButtonState* slot = nullptr;
  SetWindowSubclass(button, ColorButtonProc, 1294, (DWORD_PTR)&slot);
  // WMA_CTLINIT returns 1 and keeps its lParam, 7, as the button's Param.
  ASSERT_EQ(1, SendMessageW(button, WMA_CTLINIT, 0, 7));
  ASSERT_TRUE(slot);
  EXPECT_EQ(7, slot->Param);
  SendMessageW(button, WMA_SETCOLOR, 0, RGB(10, 20, 30));
  struct Case {
    BOOL Ok;
    COLORREF Chosen, After;
  } cases[] = {{TRUE, RGB(200, 100, 50), RGB(200, 100, 50)}, {FALSE, RGB(1, 1, 1), RGB(200, 100, 50)}};
  COLORREF before = RGB(10, 20, 30);
  for (const Case& c : cases) {
    Host::Commands.clear();
    ChooseColorStandIn::Result = c.Ok;
    ChooseColorStandIn::Chosen = c.Chosen;
    // A full down-and-up click is what opens the colour dialog.
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    SendMessageW(button, WM_LBUTTONUP, 0, 0);
    ASSERT_FALSE(ChooseColorStandIn::Calls.empty());
    const CHOOSECOLORW& call = ChooseColorStandIn::Calls.back();
    EXPECT_EQ(button, call.hwndOwner);
    // The dialog opens on the colour held before the click, with the RGB-init, full-open and
    // any-colour flags.
    EXPECT_EQ(before, call.rgbResult);
    EXPECT_EQ((DWORD)(CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR), call.Flags);
    EXPECT_TRUE(call.lpCustColors);
    // A cancelled dialog (FALSE) keeps the previous colour, so the second case still reads the
    // colour from the first.
    EXPECT_EQ(c.After, (COLORREF)SendMessageW(button, WMA_GETCOLOR, 0, 0));
    // The owner hears of the click after the colour dialog closed.
    bool clicked = false;
    for (auto& cmd : Host::Commands) clicked |= cmd.first == 1294 && cmd.second == STN_CLICKED;
    EXPECT_TRUE(clicked) << c.Ok;
    before = c.After;
  }
  // Every colour button shares one set of custom colours.
  EXPECT_EQ(ChooseColorStandIn::Calls[0].lpCustColors, ChooseColorStandIn::Calls[1].lpCustColors);
  DestroyWindow(button);
  EXPECT_EQ(nullptr, slot);
}

// The command is posted, so the queue is pumped before counting. Exactly one command arrives,
// carrying kForwardedClickId rather than the control's own id 1062.
TEST(ColorControls, ClickForwarderPostsItsCommandAndSwallowsTheClick) {
  Host host;
  HWND icon = CreateWindowW(L"STATIC", L"", WS_CHILD | SS_NOTIFY, 0, 0, 20, 20, host.Window, (HMENU)1062,
                            GetModuleHandleW(nullptr), nullptr);
  SetWindowSubclass(icon, ClickForwardProc, 1062, 0);
  SendMessageW(icon, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  ASSERT_EQ(1u, Host::Commands.size());
  EXPECT_EQ(kForwardedClickId, Host::Commands[0].first);
  DestroyWindow(icon);
}

// --- the editor's codes -------------------------------------------------------------------

TEST(DesignEditor, GradientCodesOfTheListAndBack) {
  struct Case {
    int Item;
    UINT Code;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0x11}, {5, 0x12}, {6, 0x13}, {7, 0x14}};
  // List items 0 to 3 give codes 1 to 4, and items 4 to 7 give 0x11 to 0x14. GradientItemOfFlag
  // ignores bits 0x40 and 0x300, so for example 0x352 (0x12 | 0x40 | 0x300) gives item 5.
  for (const Case& c : cases) {
    EXPECT_EQ(c.Code, GradientCodeOfItem(c.Item)) << c.Item;
    EXPECT_EQ(c.Item, GradientItemOfFlag(c.Code | 0x40 | 0x300)) << c.Item;
  }
  // Codes without a list item show the first.
  EXPECT_EQ(0, GradientItemOfFlag(0));
  EXPECT_EQ(0, GradientItemOfFlag(0x10));
  EXPECT_EQ(0, GradientItemOfFlag(0x7));
  // The new code replaces the old one: 2 then 1 is 1, not 3.
  EXPECT_EQ(1u, ReplaceGradientCode(2, 1));
  // Only the gradient code is swapped. 0x452 keeps 0x440 and takes 1, giving 0x441. 0x101 keeps
  // 0x100 and takes 0x14, giving 0x114.
  EXPECT_EQ(0x441u, ReplaceGradientCode(0x452, 1));
  EXPECT_EQ(0x114u, ReplaceGradientCode(0x101, 0x14));
}

TEST(DesignEditor, ShadowTransparencyPercent) {
  struct Case {
    int Percent, Alpha;
  } stored[] = {{0, 255}, {50, 127}, {100, 0}, {1, 252}, {-5, 255}, {140, 0}};
  // Alpha is 255 scaled by the opacity left, truncated, with percents clamped to 0..100. So 50%
  // gives 255*50/100 = 127.5, stored as 127, and 1% gives 252.
  for (const Case& c : stored) EXPECT_EQ(c.Alpha, ShadowAlphaOfPercent(c.Percent)) << c.Percent;
  struct Shown {
    int Alpha, Percent;
  } shown[] = {{255, 0}, {127, 50}, {0, 100}, {128, 49}, {1, 99}, {254, 0}};
  // The reverse also truncates. Alpha 128 gives (255-128)*100/255 = 49.8, shown as 49, and 254
  // gives 0.
  for (const Shown& c : shown) EXPECT_EQ(c.Percent, ShadowPercentOfAlpha(c.Alpha)) << c.Alpha;
}

TEST(DesignEditor, RowCombosOfEveryColumn) {
  struct Case {
    int Id, Combo;
  } cases[] = {{1307, 1305}, {1308, 1306}, {1305, 1305}, {1309, 1305}, {1301, 1299}, {1302, 1300},
               {1303, 1299}, {1294, 1293}, {1295, 1293}, {1296, 1293}, {1297, -1},  {1, -1}};
  // Each colour control maps to the combo of its row, and a combo maps to itself. Ids outside any
  // row, such as 1297 or 1, give -1.
  for (const Case& c : cases) EXPECT_EQ(c.Combo, FindColorRowCombo(c.Id)) << c.Id;
}

// --- the design dialogs -------------------------------------------------------------------

class DesignDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each test edits the design of a freshly added page, created inside the SettingsEnv built for
    // the fixture.
    AddPage(L"Tools");
    page_ = &g_App.Store.Pages[0];
  }
  // Clears the skin name and design counts that the skin tests set, so later tests open the
  // classic dialog.
  void TearDown() override {
    g_App.SkinName[0] = 0;
    g_App.Skin.DesignCount[0] = g_App.Skin.DesignCount[1] = 0;
  }
  SettingsEnv env_;
  PageInfo* page_ = nullptr;
};

TEST_F(DesignDialogTest, ClassicDialogStoresTheChosenGradientInPlaceOfTheOld) {
  struct Case {
    UINT Flag;  // stored before
    int Item;   // picked in the list
    bool Solid;
    UINT Expected;
  } cases[] = {
      {0x002, 0, false, 0x001},
      {0x013, 1, false, 0x002},
      {0x104, 5, false, 0x112},
      {0x401, 7, true, 0x454},
      {0x042, 3, false, 0x004},
  };
  // The list's code replaces the old code, and bit 0x40 follows the Solid radio. For example,
  // 0x401 with item 7 and Solid gives 0x400 | 0x40 | 0x14 = 0x454, while 0x042 with item 3, not
  // solid, gives 0x004. Solid also copies BG1 into BG2 and hides the list.
  for (const Case& c : cases) {
    DesignColors& d = page_->Design.Sets[PD_BUTTONN];
    d.Flag = c.Flag;
    d.BG1 = RGB(10, 10, 10);
    d.BG2 = RGB(200, 200, 200);
    DesignColors before = d;
    int shownItem = -1;
    bool listShown = true;
    std::wstring title;
    WhenDialogOpens([&](HWND dialog) {
      wchar_t t[64];
      GetWindowTextW(dialog, t, 64);
      title = t;
      HWND list = GetDlgItem(dialog, 1383);
      shownItem = (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
      SendMessageW(list, LB_SETCURSEL, (WPARAM)c.Item, 0);
      if (c.Solid) {
        CheckRadioButton(dialog, 1297, 1298, 1298);
        ClickButton(dialog, 1298);
      } else {
        CheckRadioButton(dialog, 1297, 1298, 1297);
        ClickButton(dialog, 1297);
      }
      listShown = IsWindowVisible(list) != FALSE;
      ClickButton(dialog, IDOK);
    });
    // EditPageDesign returns 1 on OK and 0 on Cancel. A null owner is accepted.
    ASSERT_EQ(1, EditPageDesign(nullptr, page_, PD_BUTTONN));
    EXPECT_EQ(L"Button Design", title);
    EXPECT_EQ(GradientItemOfFlag(c.Flag), shownItem) << c.Flag;
    EXPECT_EQ(!c.Solid, listShown) << c.Flag;
    EXPECT_EQ(c.Expected, d.Flag) << std::hex << c.Flag;
    EXPECT_EQ(before.BG1, d.BG1);
    EXPECT_EQ(c.Solid ? before.BG1 : before.BG2, d.BG2);
  }
}

TEST_F(DesignDialogTest, TextShadowAndSwapAreStoredAndCancelKeepsTheDesign) {
  DesignColors& d = page_->Design.Sets[PD_TABS];
  d.TextClr1 = RGB(1, 1, 1);
  d.TextClr2 = RGB(250, 0, 0);
  d.Flag = 0x201;
  d.ShadowWidth = 3;
  d.ShadowAlpha = 255;
  DesignColors before = d;
  g_App.Settings.DispOption = (g_App.Settings.DispOption & ~0x100Cu) | 0x4;  // a caption is drawn
  int text2Enabled = -1, text1Enabled = -1;
  std::wstring title, width, percent;
  WhenDialogOpens([&](HWND dialog) {
    text1Enabled = IsWindowEnabled(GetDlgItem(dialog, 1307));
    wchar_t t[64];
    GetWindowTextW(dialog, t, 64);
    title = t;
    // The fields show the stored width 3 and alpha 255 as 0 percent.
    width = Text(dialog, 1313);
    percent = Text(dialog, 1316);
    ClickButton(dialog, 1309);  // swap the text colours
    SendDlgItemMessageW(dialog, 1311, CB_SETCURSEL, 0, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1311, CBN_SELCHANGE), (LPARAM)GetDlgItem(dialog, 1311));
    text2Enabled = IsWindowEnabled(GetDlgItem(dialog, 1308));
    // Row 3 of shadow combo 1311 puts 0x400 into the shadow bits, turning 0x201 into 0x401.
    SendDlgItemMessageW(dialog, 1311, CB_SETCURSEL, 3, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1311, CBN_SELCHANGE), (LPARAM)GetDlgItem(dialog, 1311));
    // Width 250 is stored as 100, and 50 percent becomes alpha 127 through ShadowAlphaOfPercent.
    Type(dialog, 1313, L"250");
    Type(dialog, 1316, L"50");
    ClickButton(dialog, IDOK);
  });
  ASSERT_EQ(1, EditPageDesign(nullptr, page_, PD_TABS));
  EXPECT_EQ(L"Tab Design", title);
  EXPECT_EQ(1, text1Enabled);
  EXPECT_EQ(L"3", width);
  EXPECT_EQ(L"0", percent);
  EXPECT_EQ(0, text2Enabled);  // shadow None: the second text colour is off
  EXPECT_EQ(RGB(250, 0, 0), d.TextClr1);
  EXPECT_EQ(RGB(1, 1, 1), d.TextClr2);
  EXPECT_EQ(0x401u, d.Flag);
  EXPECT_EQ(100, d.ShadowWidth);
  EXPECT_EQ(127, d.ShadowAlpha);

  // Cancel after the same changes stores nothing.
  d = before;
  WhenDialogOpens([&](HWND dialog) {
    ClickButton(dialog, 1309);
    Type(dialog, 1313, L"9");
    ClickButton(dialog, IDCANCEL);
  });
  EXPECT_EQ(0, EditPageDesign(nullptr, page_, PD_TABS));
  // Cancel must leave every byte of the design set as it was, even after the swap and the typed
  // width.
  EXPECT_EQ(0, memcmp(&before, &d, sizeof d));
}

// In both design dialogs, as on Design 1, the text colours count only while
// a caption is drawn (a caption mode of DispOption 0x100C, and no skin that
// suppresses it); the second text colour and the shadow fields also need a
// shadow.
TEST_F(DesignDialogTest, TextColoursFollowTheCaptionModeInBothDialogs) {
  struct Case {
    bool Skin;  // dialog 154, else 155
    UINT Caption;
    UINT SkinFlags;
    UINT Shadow;  // Flag bits 0x700
    bool Text, ShadowFields;
  } cases[] = {
      {false, 0x4, 0, 0x200, true, true},     {false, 0x8, 0, 0, true, false},
      {false, 0x1000, 0, 0x400, true, true},  {false, 0, 0, 0x200, false, false},
      {true, 0x4, 0, 0x100, true, true},      {true, 0, 0, 0x100, false, false},
      {true, 0x4, 0x2, 0x100, false, false},  {true, 0x1000, 0, 0, true, false},
  };
  UINT savedDisp = g_App.Settings.DispOption;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Skin ? "154" : "155") << std::hex << " caption " << c.Caption << " skin "
                                    << c.SkinFlags << " shadow " << c.Shadow);
    // A non-empty skin name opens the dialog with pattern field 1381. Skin flag 0x2 suppresses the
    // caption, just like caption mode 0.
    lstrcpyW(g_App.SkinName, c.Skin ? L"Basalt" : L"");
    g_App.Skin.Flags = c.SkinFlags;
    g_App.Settings.DispOption = (savedDisp & ~0x100Cu) | c.Caption;
    page_->Design.Sets[PD_BUTTONN].Flag = c.Shadow | 0x1;
    std::map<int, bool> enabled;
    bool hasPattern = false;
    WhenDialogOpens([&](HWND dialog) {
      hasPattern = GetDlgItem(dialog, 1381) != nullptr;
      for (int id : {1305, 1306, 1307, 1308, 1309, 1310, 1311, 1313, 1316})
        enabled[id] = IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
      ClickButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, EditPageDesign(nullptr, page_, PD_BUTTONN));
    EXPECT_EQ(c.Skin, hasPattern);
    // Ids 1305, 1307, 1310 and 1311 depend on the caption alone. Ids 1306, 1308, 1309, 1313 and
    // 1316 also need non-zero shadow bits.
    for (int id : {1305, 1307, 1310, 1311}) EXPECT_EQ(c.Text, enabled[id]) << id;
    for (int id : {1306, 1308, 1309, 1313, 1316}) EXPECT_EQ(c.ShadowFields, enabled[id]) << id;
  }
  // DispOption and the skin flags are global, so they are put back after the loop.
  g_App.Settings.DispOption = savedDisp;
  g_App.Skin.Flags = 0;
}

// Returns two CLR_INVALID values when there is no selection (CB_ERR) or the row has no item data.
ColorPair SelectedPair(HWND dialog, int combo) {
  HWND c = GetDlgItem(dialog, combo);
  LRESULT data = SendMessageW(c, CB_GETITEMDATA, (WPARAM)SendMessageW(c, CB_GETCURSEL, 0, 0), 0);
  return data && data != CB_ERR ? *(const ColorPair*)data : ColorPair{CLR_INVALID, CLR_INVALID};
}
COLORREF ButtonColor(HWND dialog, int id) { return (COLORREF)SendDlgItemMessageW(dialog, id, WMA_GETCOLOR, 0, 0); }
void ClickColorButton(HWND dialog, int id) {
  SendDlgItemMessageW(dialog, id, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  SendDlgItemMessageW(dialog, id, WM_LBUTTONUP, 0, 0);
}
// CB_SETCURSEL sends no notification, so CBN_SELCHANGE is sent by hand, as a user's pick would
// send it.
void PickRow(HWND dialog, int combo, int row) {
  SendDlgItemMessageW(dialog, combo, CB_SETCURSEL, (WPARAM)row, 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), (LPARAM)GetDlgItem(dialog, combo));
}
// Two pairs are equal when both colours match.
bool operator==(const ColorPair& a, const ColorPair& b) { return a.First == b.First && a.Second == b.Second; }

// A colour picked on a button shows in its row's combo; a pair picked in the
// background combo sets both buttons and, with automatic frame colours, the
// frame's too.
TEST_F(DesignDialogTest, ColorButtonsAndTheirRowCombosFollowEachOther) {
  ChooseColorStandIn chooser;
  ChooseColorStandIn::Result = TRUE;
  ChooseColorStandIn::Chosen = RGB(12, 34, 56);
  DesignColors& d = page_->Design.Sets[PD_BUTTONN];
  d.Flag = 0x001;
  d.BG1 = RGB(1, 2, 3);
  d.BG2 = RGB(4, 5, 6);
  d.Frame1 = d.Frame2 = RGB(7, 8, 9);
  ColorPair frameCombo{}, bgCombo{}, preset{}, frameAfter{}, bgButtons{}, frameButtons{};
  WhenDialogOpens([&](HWND dialog) {
    // A colour picked on frame button 1301 shows in frame combo 1299 as that colour twice, because
    // that combo is single-coloured.
    ClickColorButton(dialog, 1301);
    frameCombo = SelectedPair(dialog, 1299);
    // Button 1294 sets only the first background colour, so combo 1293 shows the chosen colour
    // next to the kept BG2 of RGB(4, 5, 6).
    ClickColorButton(dialog, 1294);
    bgCombo = SelectedPair(dialog, 1293);
    // With box 1304 checked, picking preset row 2 of the background combo sets both background
    // buttons and the first frame colour. The second frame button then reads 0.
    CheckDlgButton(dialog, 1304, BST_CHECKED);
    preset = *(const ColorPair*)SendDlgItemMessageW(dialog, 1293, CB_GETITEMDATA, 2, 0);
    PickRow(dialog, 1293, 2);
    bgButtons = {ButtonColor(dialog, 1294), ButtonColor(dialog, 1295)};
    frameButtons = {ButtonColor(dialog, 1301), ButtonColor(dialog, 1302)};
    frameAfter = SelectedPair(dialog, 1299);
    ClickButton(dialog, IDOK);
  });
  ASSERT_EQ(1, EditPageDesign(nullptr, page_, PD_BUTTONN));
  const COLORREF chosen = RGB(12, 34, 56);
  EXPECT_TRUE((frameCombo == ColorPair{chosen, chosen}));
  EXPECT_TRUE((bgCombo == ColorPair{chosen, RGB(4, 5, 6)}));
  EXPECT_TRUE(bgButtons == preset);
  EXPECT_TRUE((frameButtons == ColorPair{preset.First, 0}));
  // A frame combo is single-coloured: only its first colour counts.
  EXPECT_EQ(preset.First, frameAfter.First);
  EXPECT_EQ(preset.First, d.BG1);
  EXPECT_EQ(preset.Second, d.BG2);
  EXPECT_EQ(preset.First, d.Frame1);
  EXPECT_EQ(0u, d.Frame2);
}

TEST_F(DesignDialogTest, SkinDialogSetsThePatternOfTheWholeKind) {
  lstrcpyW(g_App.SkinName, L"Basalt");
  g_App.Skin.DesignCount[0] = 2;
  g_App.Skin.DesignCount[1] = 3;
  PageDesign& pd = page_->Design;
  for (int i = 0; i < PD_COUNT; i++) pd.Sets[i].Pattern = 0;
  pd.Sets[PD_BUTTONH].Flag = 0x102;
  pd.Sets[PD_BUTTONN].Flag = 0;
  bool hasList = true, patternEnabled = false;
  std::wstring shown;
  WhenDialogOpens([&](HWND dialog) {
    hasList = GetDlgItem(dialog, 1383) != nullptr;
    patternEnabled = IsWindowEnabled(GetDlgItem(dialog, 1381)) != FALSE;
    shown = Text(dialog, 1381);
    // The field is one-based: stored 0 shows as 1. A typed 7 is cut to 3 and stored as 2 in every
    // set from PD_BUTTONN to PD_BUTTOND, while the tab sets keep 0.
    Type(dialog, 1381, L"7");  // beyond the three designs
    shown += L"," + Text(dialog, 1381);
    ClickButton(dialog, IDOK);
  });
  ASSERT_EQ(1, EditPageDesign(nullptr, page_, PD_BUTTONH));
  EXPECT_FALSE(hasList);
  EXPECT_TRUE(patternEnabled);
  EXPECT_EQ(L"1,3", shown);
  for (int i = PD_BUTTONN; i <= PD_BUTTOND; i++) EXPECT_EQ(2, pd.Sets[i].Pattern) << i;
  for (int i = PD_TABN; i <= PD_TABS; i++) EXPECT_EQ(0, pd.Sets[i].Pattern) << i;
  // Without a list the stored gradient stays; bit 0 for a design without one.
  EXPECT_EQ(0x102u, pd.Sets[PD_BUTTONH].Flag);
  WhenDialogOpens([&](HWND dialog) { ClickButton(dialog, IDOK); });
  ASSERT_EQ(1, EditPageDesign(nullptr, page_, PD_BUTTONN));
  EXPECT_EQ(1u, pd.Sets[PD_BUTTONN].Flag);
}

// --- the design pages -----------------------------------------------------------------------

class DesignPagesTest : public testing::Test {
 protected:
  // If the pointer is unset, the system SetLayeredWindowAttributes is plugged in so the trackbar
  // is enabled. A mouse target is set before the first WriteSettings, so the baseline bytes of
  // Vantrel.ini and Design.ini already contain it.
  void SetUp() override {
    AddPage(L"Tools");
    savedLayered_ = g_App.Api.SetLayeredWindowAttributes;
    if (!savedLayered_) g_App.Api.SetLayeredWindowAttributes = SetLayeredWindowAttributes;
    g_App.Store.Refs.MousePlaceMask[2] = 1;
    g_App.Store.Refs.MouseTargets[2][0] = MouseTarget{LIST_NONE, LIST_NONE};
    ASSERT_TRUE(WriteSettings(nullptr, 0));
    settings_ = env_.Bytes(L"Vantrel.ini");
    design_ = env_.Bytes(L"Design.ini");
  }
  void TearDown() override { g_App.Api.SetLayeredWindowAttributes = savedLayered_; }
  bool FilesUnchanged() { return env_.Bytes(L"Vantrel.ini") == settings_ && env_.Bytes(L"Design.ini") == design_; }
  // Written again after the sheet, the settings are the old bytes.
  void ExpectRestoredBytes() {
    EXPECT_TRUE(FilesUnchanged());
    // A fresh write must reproduce the baseline. That proves Cancel restored the values in memory,
    // not just left the files alone.
    ASSERT_TRUE(WriteSettings(nullptr, 0));
    EXPECT_EQ(settings_, env_.Bytes(L"Vantrel.ini"));
    EXPECT_EQ(design_, env_.Bytes(L"Design.ini"));
  }

  SettingsEnv env_;
  std::string settings_, design_;
  BOOL(WINAPI* savedLayered_)(HWND, COLORREF, BYTE, DWORD) = nullptr;
};

TEST_F(DesignPagesTest, TransparencyTrackbarStoresAlphaAndCancelRestoresIt) {
  struct Case {
    int Position, Alpha;
    bool InactiveEnabled;
  } cases[] = {{0, 25, true}, {1, 25, true}, {2, 25, true}, {10, 127, true}, {19, 242, true}, {20, 255, false}};
  for (const Case& c : cases) {
    // Position p gives alpha 255*p/20, truncated, with positions below 2 treated as 2. So 10 gives
    // 127, 19 gives 242, and 0 or 1 give 25. Reading the alpha back gives the position, with 0 and
    // 1 coming back as 2.
    EXPECT_EQ(c.Alpha, AlphaOfTrackbarPosition(c.Position)) << c.Position;
    EXPECT_EQ(c.Position < 2 ? 2 : c.Position, AlphaTrackbarPosition(c.Alpha)) << c.Position;
  }
  int startAlpha = g_App.Settings.Alpha;
  std::vector<int> alphas;
  std::vector<bool> enabled;
  int shownPosition = -1;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    HWND bar = GetDlgItem(page, 1291);
    shownPosition = (int)SendMessageW(bar, TBM_GETPOS, 0, 0);
    for (const Case& c : cases) {
      SendMessageW(bar, TBM_SETPOS, TRUE, c.Position);
      // TB_ENDTRACK makes the page store the alpha at once, so each step can be read from
      // g_App.Settings while the sheet is open. At position 20, control 1292 is disabled.
      SendMessageW(page, WM_HSCROLL, TB_ENDTRACK, (LPARAM)bar);
      alphas.push_back(g_App.Settings.Alpha);
      enabled.push_back(IsWindowEnabled(GetDlgItem(page, 1292)) != FALSE);
    }
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(OPT_PAGE_DESIGN1);
  EXPECT_EQ(AlphaTrackbarPosition(startAlpha), shownPosition);
  ASSERT_EQ(6u, alphas.size());
  for (size_t i = 0; i < alphas.size(); i++) {
    EXPECT_EQ(cases[i].Alpha, alphas[i]) << cases[i].Position;
    EXPECT_EQ(cases[i].InactiveEnabled, enabled[i]) << cases[i].Position;
  }
  EXPECT_EQ(startAlpha, g_App.Settings.Alpha);
  ExpectRestoredBytes();
}

// The window colours on Design 1 reach the launcher while the sheet is
// open; Cancel puts them back and leaves both files alone.
TEST_F(DesignPagesTest, Design1WindowColorsAreLiveAndCancelRestoresThem) {
  ChooseColorStandIn chooser;
  ChooseColorStandIn::Result = TRUE;
  ChooseColorStandIn::Chosen = RGB(90, 80, 70);
  const DesignColors before = g_App.Design.Window;
  ColorPair preset{};
  DesignColors afterCombo{}, afterButton{};
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    preset = *(const ColorPair*)SendDlgItemMessageW(page, 1293, CB_GETITEMDATA, 4, 0);
    // Preset row 4 changes g_App.Design.Window.BG1 immediately, and the frame button then writes
    // Frame1, both before any OK.
    PickRow(page, 1293, 4);
    afterCombo = g_App.Design.Window;
    ClickColorButton(page, 1301);
    afterButton = g_App.Design.Window;
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(OPT_PAGE_DESIGN1);
  ASSERT_NE(before.BG1, preset.First);
  EXPECT_EQ(preset.First, afterCombo.BG1);
  EXPECT_EQ(RGB(90, 80, 70), afterButton.Frame1);
  EXPECT_EQ(0, memcmp(&before, &g_App.Design.Window, sizeof before));
  ExpectRestoredBytes();
}

TEST_F(DesignPagesTest, TransparencyIsOffWithoutLayeredWindows) {
  // Without SetLayeredWindowAttributes the trackbar is disabled, and OK stores alpha 255 even
  // though 100 was set.
  g_App.Api.SetLayeredWindowAttributes = nullptr;
  g_App.Settings.Alpha = 100;
  bool barEnabled = true;
  WhenDialogOpens([&](HWND sheet) {
    barEnabled = IsWindowEnabled(GetDlgItem(CurrentPage(sheet), 1291)) != FALSE;
    PropSheet_PressButton(sheet, PSBTN_OK);
  });
  ShowOptionsDialog(OPT_PAGE_DESIGN1);
  EXPECT_FALSE(barEnabled);
  EXPECT_EQ(255, g_App.Settings.Alpha);
}

TEST_F(DesignPagesTest, CaptionModeAndTheTwoBoxesCalled1321) {
  g_App.Settings.DispOption = (g_App.Settings.DispOption & ~0x100Cu) | 0x4;
  ViewModeDesign& v = g_App.Design.ViewMode[0];
  v.Flag &= ~(0x100u | 0x400u);
  int shownRow = -1;
  bool textEnabledWithout = true;
  UINT flagAfterDesign1 = 0, flagAfterDesign2 = 0, dispAfter = 0;
  std::wstring caption;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    shownRow = (int)SendDlgItemMessageW(page, 1318, CB_GETCURSEL, 0, 0);
    // Row 1 shows the 0x4 caption mode set above. Row 3 stores 0x1000 in DispOption straight away.
    SendDlgItemMessageW(page, 1318, CB_SETCURSEL, 3, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1318, CBN_SELCHANGE), (LPARAM)GetDlgItem(page, 1318));
    dispAfter = g_App.Settings.DispOption & 0x100C;
    Type(page, 1319, L"Hello [caption]");
    caption = g_App.Settings.Caption ? g_App.Settings.Caption : L"";
    // Box 1321 sets 0x100 of the view-mode flag on Design 1, and 0x400 on Design 2.
    CheckDlgButton(page, 1321, BST_CHECKED);
    ClickButton(page, 1321);
    flagAfterDesign1 = v.Flag & 0x500;
    // Row 0 draws no caption, which disables both caption edit 1319 and text colour 1307.
    SendDlgItemMessageW(page, 1318, CB_SETCURSEL, 0, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1318, CBN_SELCHANGE), (LPARAM)GetDlgItem(page, 1318));
    textEnabledWithout = IsWindowEnabled(GetDlgItem(page, 1319)) || IsWindowEnabled(GetDlgItem(page, 1307));
    SendMessageW(sheet, PSM_SETCURSEL, OPT_PAGE_DESIGN2, 0);
    page = CurrentPage(sheet);
    CheckDlgButton(page, 1321, BST_CHECKED);
    ClickButton(page, 1321);
    flagAfterDesign2 = v.Flag & 0x500;
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(OPT_PAGE_DESIGN1);
  EXPECT_EQ(1, shownRow);
  EXPECT_EQ(0x1000u, dispAfter);
  EXPECT_EQ(L"Hello [caption]", caption);
  EXPECT_EQ(0x100u, flagAfterDesign1);
  EXPECT_FALSE(textEnabledWithout);
  EXPECT_EQ(0x500u, flagAfterDesign2);
  EXPECT_EQ(0x4u, g_App.Settings.DispOption & 0x100C);
  // Cancel puts back both the caption mode and the 0x500 bits.
  EXPECT_EQ(0u, v.Flag & 0x500);
}

TEST_F(DesignPagesTest, Design2ClampsSizesLiveAndCancelLeavesBothFilesAlone) {
  ViewModeDesign& v = g_App.Design.ViewMode[0];
  ViewModeDesign before = v;
  struct Case {
    int Id;
    const wchar_t* Typed;
    const wchar_t* Shown;
    int ViewModeDesign::*Field;
    int Stored;
  } cases[] = {
      {1324, L"600", L"500", &ViewModeDesign::TabSizeX, 500},
      {1325, L"150", L"100", &ViewModeDesign::TabSizeY, 100},
      {1332, L"77", L"77", &ViewModeDesign::ButtonSizeX, 77},
      {1333, L"9999", L"500", &ViewModeDesign::ButtonSizeY, 500},
      {1335, L"300", L"256", &ViewModeDesign::IconSizeDisp, 256},
  };
  std::vector<std::wstring> shown;
  std::vector<int> stored;
  UINT flagsWhileOpen = 0;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    for (const Case& c : cases) {
      // Typed sizes are clamped and stored live: tabs to 500 by 100, buttons to 500, and the shown
      // icon size to 256. Each clamp also rewrites the edit.
      Type(page, c.Id, c.Typed);
      shown.push_back(Text(page, c.Id));
      stored.push_back(v.*c.Field);
    }
    // Flipping boxes 1327, 1326 and 1338 must flip exactly the 0x13 bits of the flag compared with
    // the opening value.
    for (int id : {1327, 1326, 1338}) {
      CheckDlgButton(page, id, IsDlgButtonChecked(page, id) ? BST_UNCHECKED : BST_CHECKED);
      ClickButton(page, id);
    }
    flagsWhileOpen = v.Flag;
    // Selects the row of 1336 that does not match bit 0x8, so that the flag holds one more live
    // change for Cancel to undo.
    SendDlgItemMessageW(page, 1336, CB_SETCURSEL, (v.Flag & 0x8) ? 0 : 1, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1336, CBN_SELCHANGE), (LPARAM)GetDlgItem(page, 1336));
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(OPT_PAGE_DESIGN2);
  ASSERT_EQ(5u, shown.size());
  for (size_t i = 0; i < shown.size(); i++) {
    EXPECT_EQ(cases[i].Shown, shown[i]) << cases[i].Id;
    EXPECT_EQ(cases[i].Stored, stored[i]) << cases[i].Id;
  }
  EXPECT_EQ((before.Flag ^ 0x13u) & 0x13u, flagsWhileOpen & 0x13u);
  EXPECT_EQ(before.TabSizeX, v.TabSizeX);
  EXPECT_EQ(before.Flag, v.Flag);
  ExpectRestoredBytes();
}

TEST_F(DesignPagesTest, Design2OkStoresFillDirectionAndSourceIconSize) {
  ViewModeDesign& v = g_App.Design.ViewMode[0];
  v.Flag &= ~0x200u;
  WhenDialogOpens([&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    // OK with row 1 of 1344 sets bit 0x200, the 9 typed in 1334 becomes an IconSizeGet of 16, and
    // the files are rewritten.
    SendDlgItemMessageW(page, 1344, CB_SETCURSEL, 1, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1344, CBN_SELCHANGE), (LPARAM)GetDlgItem(page, 1344));
    SetDlgItemTextW(page, 1334, L"9");
    PropSheet_PressButton(sheet, PSBTN_OK);
  });
  EXPECT_GT(ShowOptionsDialog(OPT_PAGE_DESIGN2), 0);
  EXPECT_EQ(0x200u, v.Flag & 0x200u);
  EXPECT_EQ(16, v.IconSizeGet);
  EXPECT_FALSE(FilesUnchanged());
}

TEST_F(DesignPagesTest, SeparateDesignsAsksOnlyWhenOnAtOpening) {
  struct Case {
    bool OnAtOpen;
    int Answer;
    bool Asked, CheckedAfter;
  } cases[] = {
      {true, IDCANCEL, true, true},
      {true, IDOK, true, false},
      {false, IDOK, false, false},
  };
  for (const Case& c : cases) {
    env_.Messages.Calls.clear();
    env_.Messages.Answer(c.Answer);
    // The question, message 683, is asked only if DISP_SEPARATE_VIEWMODES was on when the sheet
    // opened. Answering Cancel keeps the box checked and the bit set, while OK clears both.
    if (c.OnAtOpen) g_App.Settings.DispOption |= DISP_SEPARATE_VIEWMODES;
    else g_App.Settings.DispOption &= ~DISP_SEPARATE_VIEWMODES;
    bool checkedAfter = true;
    UINT bitAfter = 1;
    WhenDialogOpens([&](HWND sheet) {
      HWND page = CurrentPage(sheet);
      if (!c.OnAtOpen) {  // switched on first, then off again
        CheckDlgButton(page, 1343, BST_CHECKED);
        ClickButton(page, 1343);
      }
      CheckDlgButton(page, 1343, BST_UNCHECKED);
      ClickButton(page, 1343);
      checkedAfter = IsDlgButtonChecked(page, 1343) == BST_CHECKED;
      bitAfter = g_App.Settings.DispOption & DISP_SEPARATE_VIEWMODES;
      PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    ShowOptionsDialog(OPT_PAGE_DESIGN2);
    EXPECT_EQ(c.Asked, env_.Messages.Shown(683)) << c.OnAtOpen << c.Answer;
    EXPECT_EQ(c.CheckedAfter, checkedAfter) << c.OnAtOpen << c.Answer;
    EXPECT_EQ(c.CheckedAfter, bitAfter != 0) << c.OnAtOpen << c.Answer;
    if (c.Asked) {
      const RecordedMessage* m = env_.Messages.Last();
      EXPECT_EQ((UINT)(MB_OKCANCEL | MB_ICONQUESTION), m->Flags);
      EXPECT_NE(std::wstring::npos, m->Text.find(L"View Mode 2 will be overwritten with those from View Mode 1"));
      EXPECT_TRUE(m->Owner);
    }
    env_.Messages.Answers.clear();
  }
}

TEST_F(DesignPagesTest, AdjustPositionFollowsEachFieldAndCancelRestores) {
  struct Case {
    int Page, Button, Margin;
  } cases[] = {
      {OPT_PAGE_DESIGN1, 1322, MARGIN_CAPTION},
      {OPT_PAGE_DESIGN2, 1329, MARGIN_TABTEXT},
      {OPT_PAGE_DESIGN2, 1337, MARGIN_BUTTONICON},
      {OPT_PAGE_DESIGN2, 1341, MARGIN_BUTTONTEXT},
  };
  for (const Case& c : cases) {
    for (int ok = 0; ok < 2; ok++) {
      // Each adjust button edits one margin RECT. Fields 1389 to 1392 show its left, top, right
      // and bottom.
      RECT& m = g_App.Design.ViewMode[0].Margin[c.Margin];
      m = RECT{3, -4, 5, 6};
      std::wstring shown;
      RECT live = {};
      std::wstring clamped;
      bool applyBefore = true, applyAfter = false;
      WhenDialogOpens([&](HWND sheet) {
        HWND page = CurrentPage(sheet);
        applyBefore = IsWindowEnabled(GetDlgItem(sheet, 0x3021)) != FALSE;
        WhenDialogOpens([&](HWND dialog) {
          for (int id = 1389; id <= 1392; id++) shown += Text(dialog, id) + L" ";
          // Values are clamped to -1000..1000 and written into the margin as typed. OK keeps them
          // and enables sheet control 0x3021, while Cancel puts the RECT back.
          Type(dialog, 1390, L"1500");
          clamped = Text(dialog, 1390);
          Type(dialog, 1389, L"-1000");
          Type(dialog, 1392, L"-2000");
          live = m;
          ClickButton(dialog, ok ? IDOK : IDCANCEL);
        });
        ClickButton(page, c.Button);
        applyAfter = IsWindowEnabled(GetDlgItem(sheet, 0x3021)) != FALSE;
        PropSheet_PressButton(sheet, PSBTN_OK);
      });
      ShowOptionsDialog(c.Page);
      EXPECT_EQ(L"3 -4 5 6 ", shown) << c.Button;
      // A margin kept with OK is a change of the sheet; one cancelled is none.
      EXPECT_FALSE(applyBefore) << c.Button;
      EXPECT_EQ(ok != 0, applyAfter) << c.Button;
      EXPECT_EQ(L"1000", clamped);
      EXPECT_EQ(-1000, live.left) << c.Button;
      EXPECT_EQ(1000, live.top) << c.Button;
      EXPECT_EQ(-1000, live.bottom) << c.Button;
      if (ok) {
        EXPECT_EQ(-1000, m.left) << c.Button;
        EXPECT_EQ(1000, m.top);
      } else {
        EXPECT_EQ(3, m.left) << c.Button;
        EXPECT_EQ(-4, m.top);
        EXPECT_EQ(6, m.bottom);
      }
    }
  }
}

// The font dialog answers with 14-point Tahoma.
BOOL ChooseTahoma14(CHOOSEFONTW* cf) {
  // iPointSize is in tenths of a point, so 140 is 14 points.
  cf->iPointSize = 140;
  cf->nFontType = REGULAR_FONTTYPE;
  cf->lpLogFont->lfWeight = 400;
  cf->lpLogFont->lfItalic = 0;
  lstrcpyW(cf->lpLogFont->lfFaceName, L"Tahoma");
  return TRUE;
}

TEST_F(DesignPagesTest, FontButtonsPickTheirFontAndCancelPutsItBack) {
  struct Case {
    int Page, Button, Font;
  } cases[] = {
      {OPT_PAGE_DESIGN1, 1323, FONT_CAPTION},
      {OPT_PAGE_DESIGN2, 1330, FONT_TABA},
      {OPT_PAGE_DESIGN2, 1331, FONT_TABB},
      {OPT_PAGE_DESIGN2, 1342, FONT_BUTTON},
  };
  BOOL (*saved)(CHOOSEFONTW*) = g_DialogSeams.ChooseFontFn;
  g_DialogSeams.ChooseFontFn = ChooseTahoma14;
  for (const Case& c : cases) {
    FontEntry& f = g_App.Design.ViewMode[0].Fonts[c.Font];
    f.Size = 9;
    lstrcpyW(f.Face, L"Arial");
    int others[FONT_COUNT];
    for (int i = 0; i < FONT_COUNT; i++) others[i] = g_App.Design.ViewMode[0].Fonts[i].Size;
    int sizeWhileOpen = 0;
    std::wstring faceWhileOpen;
    bool othersKept = true;
    // Each font button writes only its own FontEntry while the sheet is open, and Cancel restores
    // size 9 and Arial.
    WhenDialogOpens([&](HWND sheet) {
      ClickButton(CurrentPage(sheet), c.Button);
      sizeWhileOpen = f.Size;
      faceWhileOpen = f.Face;
      for (int i = 0; i < FONT_COUNT; i++)
        if (i != c.Font) othersKept &= g_App.Design.ViewMode[0].Fonts[i].Size == others[i];
      PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    ShowOptionsDialog(c.Page);
    EXPECT_EQ(14, sizeWhileOpen) << c.Button;
    EXPECT_EQ(L"Tahoma", faceWhileOpen) << c.Button;
    EXPECT_TRUE(othersKept) << c.Button;
    EXPECT_EQ(9, f.Size) << c.Button;
    EXPECT_STREQ(L"Arial", f.Face);
  }
  // The font seam is put back only after every case has run.
  g_DialogSeams.ChooseFontFn = saved;
}

}  // namespace
