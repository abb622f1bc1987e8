/*
 * Tests how design fonts are chosen. BuildChooserLogfont turns a stored entry into the LOGFONT the
 * dialog starts from, and ChooseDesignFont runs the chooser through g_DialogSeams.ChooseFontFn and
 * writes the answer back to the current view mode's entry. Most tests install AnsweringChooseFont,
 * which records its input in file-level statics and answers from s_answer. The last test runs the
 * system dialog with a watching hook in front of FontDialogHookProc, driven by a timer. The
 * fixture saves the whole seam table in its constructor and restores it in its destructor.
 */
#include <windows.h>

#include <commdlg.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dialogs/dialoghelpers.h"
#include "dialogs/fontchooser.h"
#include "render/design.h"
#include "state.h"
#include "store/settings.h"
#include "support/settings_env.h"

namespace {

// What the dialog was given, and how the stand-in answers.
struct FontAnswer {
  BOOL Result = TRUE;
  int PointSize = 120;  // tenths
  WORD FontType = REGULAR_FONTTYPE;
  LONG Weight = FW_NORMAL;
  BYTE Italic = 0;
  const wchar_t* Face = L"Tahoma";
  // Returned in lCustData, which carries the anti-alias bit to and from the dialog.
  LPARAM CustData = 0;
};

FontAnswer s_answer;
CHOOSEFONTW s_seen;
LOGFONTW s_seenFont;
int s_calls;

// Copies the request and its LOGFONT before answering, so tests can check what the dialog was
// given; on a FALSE result cf is left untouched.
BOOL AnsweringChooseFont(CHOOSEFONTW* cf) {
  s_calls++;
  s_seen = *cf;
  s_seenFont = *cf->lpLogFont;
  if (!s_answer.Result) return FALSE;
  cf->iPointSize = s_answer.PointSize;
  cf->nFontType = s_answer.FontType;
  cf->lpLogFont->lfWeight = s_answer.Weight;
  cf->lpLogFont->lfItalic = s_answer.Italic;
  lstrcpynW(cf->lpLogFont->lfFaceName, s_answer.Face, LF_FACESIZE);
  cf->lCustData = s_answer.CustData;
  return TRUE;
}

class FontChooserTest : public ::testing::Test {
 protected:
  FontChooserTest() : saved_(g_DialogSeams) {}
  ~FontChooserTest() override { g_DialogSeams = saved_; }
  // Both view modes' submenu entries get 9 points, italic and anti-alias in Liberation Sans, with
  // all fonts rebuilt; each start, manual SetUp calls included, is the first view mode with shared
  // designs.
  void SetUp() override {
    g_DialogSeams.ChooseFontFn = AnsweringChooseFont;
    ResetAllDesigns();
    g_App.Settings.Status &= ~STATUS_VIEWMODE2;
    g_App.Settings.DispOption &= ~DISP_SEPARATE_VIEWMODES;
    for (int m = 0; m < 2; m++) {
      FontEntry& e = g_App.Design.ViewMode[m].Fonts[FONT_SUBMENU];
      e.Size = 9;
      e.Flag = FEF_ITALIC | FEF_ANTIALIAS;
      lstrcpynW(e.Face, L"Liberation Sans", kFaceChars);
    }
    for (int i = 0; i < FONT_COUNT; i++) RecreateFont(i, 0);
    s_answer = FontAnswer{};
    s_calls = 0;
  }

  SettingsEnv env_;
  DialogSeams saved_;
};

// Height is minus size times dpi over 72, rounded: 9 pt at 96 gives -12, at 144 gives -18, and 10
// pt at 96 is 13.33, so -13. Weight is FW_BOLD for bold entries and 0 otherwise, italic follows
// FEF_ITALIC, and FEF_ANTIALIAS changes nothing here.
TEST(FontChooserLogfont, SizeStyleAndFaceAtTheDpi) {
  struct Case {
    int Size, Dpi;
    UINT Flag;
    LONG Height, Weight;
    BYTE Italic;
  } cases[] = {
      {9, 96, 0, -12, 0, 0},
      {9, 144, FEF_BOLD, -18, FW_BOLD, 0},
      {72, 120, FEF_ITALIC | FEF_ANTIALIAS, -120, 0, 1},
      {10, 96, FEF_BOLD | FEF_ITALIC, -13, FW_BOLD, 1},
  };
  for (const Case& c : cases) {
    FontEntry e = {};
    e.Size = c.Size;
    e.Flag = c.Flag;
    lstrcpynW(e.Face, L"Tahoma", kFaceChars);
    LOGFONTW lf;
    // The 0x5A fill means every field checked below must have been written by the call.
    memset(&lf, 0x5A, sizeof lf);
    BuildChooserLogfont(&e, c.Dpi, &lf);
    EXPECT_EQ(c.Height, lf.lfHeight) << c.Size << "pt at " << c.Dpi;
    EXPECT_EQ(c.Weight, lf.lfWeight) << c.Size;
    EXPECT_EQ(c.Italic, lf.lfItalic) << c.Size;
    EXPECT_EQ(DEFAULT_CHARSET, lf.lfCharSet);
    EXPECT_EQ(0x12, lf.lfPitchAndFamily);
    EXPECT_EQ(0, lf.lfWidth);
    EXPECT_EQ(0, lf.lfUnderline);
    EXPECT_EQ(0, lf.lfQuality);
    EXPECT_STREQ(L"Tahoma", lf.lfFaceName);
  }
}

TEST_F(FontChooserTest, TheAnswerBecomesTheEntryOfTheCurrentViewMode) {
  struct Case {
    const char* What;
    FontAnswer Answer;
    bool SecondMode, Separate;
    int Size;
    UINT Flag;
    const wchar_t* Face;
  } cases[] = {
      {"a bold face counts even with the weight left as it was",
       {TRUE, 110, BOLD_FONTTYPE, FW_NORMAL, 0, L"DejaVu Sans", FEF_ANTIALIAS}, false, false, 11,
       FEF_BOLD | FEF_ANTIALIAS, L"DejaVu Sans"},
      {"a heavy weight is bold, the italic box italic", {TRUE, 140, REGULAR_FONTTYPE, FW_HEAVY, 1, L"Tahoma", 0},
       false, false, 14, FEF_BOLD | FEF_ITALIC, L"Tahoma"},
      {"only the anti-alias bit of the hook's answer is kept",
       {TRUE, 90, ITALIC_FONTTYPE | SCREEN_FONTTYPE, FW_NORMAL, 0, L"Tahoma", 0x7FF}, false, false, 9,
       FEF_ITALIC | FEF_ANTIALIAS, L"Tahoma"},
      {"sizes beyond the dialog's limits are held to 72", {TRUE, 1000, REGULAR_FONTTYPE, FW_NORMAL, 0, L"Tahoma", 0},
       false, false, 72, 0, L"Tahoma"},
      {"and below them to 1", {TRUE, 5, REGULAR_FONTTYPE, FW_NORMAL, 0, L"Tahoma", 0}, false, false, 1, 0, L"Tahoma"},
      {"the second view mode's entry when it is shown", {TRUE, 160, REGULAR_FONTTYPE, FW_NORMAL, 0, L"Tahoma", 0},
       true, true, 16, 0, L"Tahoma"},
  };
  // SetUp is called by hand so each row starts from the same 9-point entries. Bold comes from
  // BOLD_FONTTYPE or a heavy weight, italic from lfItalic or ITALIC_FONTTYPE, and only
  // FEF_ANTIALIAS survives from the returned 0x7FF. Sizes are tenths over ten, held to 1..72: 1000
  // gives 72 and 5 gives 1.
  for (const Case& c : cases) {
    SetUp();
    s_answer = c.Answer;
    if (c.SecondMode) g_App.Settings.Status |= STATUS_VIEWMODE2;
    if (c.Separate) g_App.Settings.DispOption |= DISP_SEPARATE_VIEWMODES;
    int mode = c.SecondMode ? 1 : 0;
    // Kept to show that a changed entry gets a new font object.
    HFONT before = g_App.Design.ViewMode[mode].Fonts[FONT_SUBMENU].Font;
    EXPECT_EQ(1, ChooseDesignFont(nullptr, FONT_SUBMENU)) << c.What;
    const FontEntry& e = g_App.Design.ViewMode[mode].Fonts[FONT_SUBMENU];
    EXPECT_EQ(c.Size, e.Size) << c.What;
    EXPECT_EQ(c.Flag, e.Flag) << c.What;
    EXPECT_STREQ(c.Face, e.Face) << c.What;
    EXPECT_NE(nullptr, e.Font) << c.What;
    EXPECT_NE(before, e.Font) << c.What;
    // With shared designs the other view mode follows the change; with DISP_SEPARATE_VIEWMODES it
    // keeps 9.
    const FontEntry& other = g_App.Design.ViewMode[1 - mode].Fonts[FONT_SUBMENU];
    if (c.Separate) {
      EXPECT_EQ(9, other.Size) << c.What << ": the other view mode keeps its own";
    } else {
      EXPECT_EQ(c.Size, other.Size) << c.What << ": shared designs follow";
    }
  }
}

// The dialog is given size limits 1 to 72, the entry's anti-alias bit in lCustData and
// FontDialogHookProc. From the italic, non-bold entry, its LOGFONT has italic 1 and weight 0.
TEST_F(FontChooserTest, DialogStartsFromTheEntryWithTheSizeLimits) {
  EXPECT_EQ(1, ChooseDesignFont(nullptr, FONT_SUBMENU));
  ASSERT_EQ(1, s_calls);
  EXPECT_EQ((DWORD)0x2049, s_seen.Flags);
  EXPECT_EQ(1, s_seen.nSizeMin);
  EXPECT_EQ(72, s_seen.nSizeMax);
  EXPECT_EQ((LPARAM)FEF_ANTIALIAS, s_seen.lCustData);
  EXPECT_EQ(FontDialogHookProc, s_seen.lpfnHook);
  EXPECT_EQ(sizeof(CHOOSEFONTW), s_seen.lStructSize);
  EXPECT_STREQ(L"Liberation Sans", s_seenFont.lfFaceName);
  EXPECT_EQ(1, s_seenFont.lfItalic);
  EXPECT_EQ(0, s_seenFont.lfWeight);
  EXPECT_LT(s_seenFont.lfHeight, 0);
}

// Only the first call reaches the chooser: indexes -1 and FONT_COUNT return 0 before it is called,
// and the cancelled answer changes no byte of either entry.
TEST_F(FontChooserTest, CancelAndBadIndexesLeaveTheDesignAlone) {
  s_answer.Result = FALSE;
  FontEntry before[2];
  for (int m = 0; m < 2; m++) before[m] = g_App.Design.ViewMode[m].Fonts[FONT_SUBMENU];
  EXPECT_EQ(0, ChooseDesignFont(nullptr, FONT_SUBMENU));
  EXPECT_EQ(0, ChooseDesignFont(nullptr, -1));
  EXPECT_EQ(0, ChooseDesignFont(nullptr, FONT_COUNT));
  EXPECT_EQ(1, s_calls);
  for (int m = 0; m < 2; m++)
    EXPECT_EQ(0, memcmp(&before[m], &g_App.Design.ViewMode[m].Fonts[FONT_SUBMENU], sizeof(FontEntry))) << m;
}

// The real system dialog with the hook: a test hook sits in front of it to
// see the strikeout box before and after, then drives the dialog.
struct HookView {
  int WidthBefore = 0, WidthAfter = 0;
  bool StrikeoutLeft = true, Visible = false, Enabled = false, CheckedAtStart = false;
  std::wstring Text;
};
HookView s_view;
HWND s_fontDialog;
std::function<void(HWND)> s_drive;

// Fires every 30 ms and returns until the font dialog is visible; it then kills its own timer,
// records the anti-alias box's state and runs the case's drive.
void CALLBACK DriveFontDialog(HWND, UINT, UINT_PTR id, DWORD) {
  if (!s_fontDialog || !IsWindowVisible(s_fontDialog)) return;
  KillTimer(nullptr, id);
  HWND box = GetDlgItem(s_fontDialog, kAntiAliasCheckId);
  s_view.Visible = box && IsWindowVisible(box);
  s_view.Enabled = box && IsWindowEnabled(box);
  s_view.CheckedAtStart = IsDlgButtonChecked(s_fontDialog, kAntiAliasCheckId) == BST_CHECKED;
  wchar_t text[64] = L"";
  GetDlgItemTextW(s_fontDialog, kAntiAliasCheckId, text, 64);
  s_view.Text = text;
  s_drive(s_fontDialog);
}

// On WM_INITDIALOG, measures control 1040, runs the program's hook, then checks that 1040 is gone
// and measures the anti-alias box, which the test expects to be 30 wider. The timer has no window,
// so SetTimer picks the id that DriveFontDialog kills.
UINT_PTR CALLBACK WatchingHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    RECT r = {};
    GetWindowRect(GetDlgItem(dialog, 1040), &r);
    s_view.WidthBefore = r.right - r.left;
    UINT_PTR result = FontDialogHookProc(dialog, message, wParam, lParam);
    s_view.StrikeoutLeft = GetDlgItem(dialog, 1040) != nullptr;
    GetWindowRect(GetDlgItem(dialog, kAntiAliasCheckId), &r);
    s_view.WidthAfter = r.right - r.left;
    s_fontDialog = dialog;
    SetTimer(nullptr, 0, 30, DriveFontDialog);
    return result;
  }
  return FontDialogHookProc(dialog, message, wParam, lParam);
}

// Keeps every field ChooseDesignFont set and only puts the watching hook in place of the
// program's.
BOOL WatchedChooseFont(CHOOSEFONTW* cf) {
  cf->lpfnHook = WatchingHook;
  return ChooseFontW(cf);
}

// Sends the WM_COMMAND a click on that button would send.
void Press(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id)); }

TEST_F(FontChooserTest, SystemDialogGainsTheAntiAliasBoxReadOnlyOnOk) {
  g_DialogSeams.ChooseFontFn = WatchedChooseFont;
  struct Case {
    const char* What;
    bool Toggle;
    int Button;
    int Result;
    UINT AntiAlias;
  } cases[] = {
      {"toggled and cancelled", true, IDCANCEL, 0, FEF_ANTIALIAS},
      {"left as it was", false, IDOK, 1, FEF_ANTIALIAS},
      {"toggled off and OK", true, IDOK, 1, 0},
      {"toggled on again and OK", true, IDOK, 1, FEF_ANTIALIAS},
  };
  // Rows share one SetUp and run in order, each starting from the previous row's end: the cancel
  // keeps anti-alias on, the third row turns it off and the fourth turns it back on.
  for (const Case& c : cases) {
    s_view = HookView{};
    s_fontDialog = nullptr;
    s_drive = [&c](HWND dialog) {
      if (c.Toggle) {
        HWND box = GetDlgItem(dialog, kAntiAliasCheckId);
        SendMessageW(box, BM_CLICK, 0, 0);
      }
      Press(dialog, c.Button);
    };
    UINT before = g_App.Design.ViewMode[0].Fonts[FONT_SUBMENU].Flag & FEF_ANTIALIAS;
    EXPECT_EQ(c.Result, ChooseDesignFont(nullptr, FONT_SUBMENU)) << c.What;
    EXPECT_FALSE(s_view.StrikeoutLeft) << c.What;
    EXPECT_TRUE(s_view.Visible) << c.What;
    EXPECT_TRUE(s_view.Enabled) << c.What;
    EXPECT_EQ(before != 0, s_view.CheckedAtStart) << c.What;
    EXPECT_EQ(L"&Anti-alias", s_view.Text) << c.What;
    EXPECT_EQ(s_view.WidthBefore + 30, s_view.WidthAfter) << c.What;
    EXPECT_EQ(c.AntiAlias, g_App.Design.ViewMode[0].Fonts[FONT_SUBMENU].Flag & FEF_ANTIALIAS) << c.What;
  }
}

}  // namespace
