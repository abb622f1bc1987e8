// The package program's questions and their look: the pure rules as
// tables, the dialogs driven from a second thread as a user would.
#include "package/dialogs.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "package/autocomplete.h"
#include "package/look.h"
#include "package/resources/package_res.h"
#include "package/sfxstate.h"
#include "support/test_support.h"

namespace {

// Each row gives whether visual styles are on, the release id, the apps-use-light value and the
// expected answer: dark needs all three, so release 1809, light 1 or styles off each turn it off,
// while 1903 and 2009 both pass. DPI 144 counts as large and 120 does not.
TEST(PackageLook, DarkOnlyWithStylesANewEnoughReleaseAndDarkApps) {
  struct Case {
    bool themed;
    const char* release;
    DWORD light;
    bool dark;
  } cases[] = {
      {true, "1903", 0, true},  {true, "2009", 0, true},  {true, "1903", 1, false},
      {true, "1809", 0, false}, {true, "", 0, false},     {false, "2009", 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(DecideDark(c.themed, c.release, c.light), c.dark) << c.release;
  EXPECT_TRUE(IsLargeDpi(144));
  EXPECT_FALSE(IsLargeDpi(120));
}

// The decision read through the seams, and the brushes it gives.
struct PackageLookColours : ::testing::Test {
  // The seam lambdas capture nothing, so the values they hand back are kept in these statics and
  // set by Use before each decision.
  static bool s_Themed;
  static const char* s_Release;
  static DWORD s_Light;
  // A copy of the seams taken when the fixture is built, put back in TearDown so later tests see
  // the seams as they were.
  SfxLookSeams saved = g_SfxLookSeams;
  // Installs seams that report the given values and a fixed DPI of 96, then releases the current
  // look before setting up colours, so each call recomputes the decision and brushes from the
  // seams just set.
  void Use(bool themed, const char* release, DWORD light) {
    s_Themed = themed;
    s_Release = release;
    s_Light = light;
    g_SfxLookSeams.ThemeActive = [] { return s_Themed; };
    g_SfxLookSeams.ReleaseId = [](char* out, DWORD bytes) { lstrcpynA(out, s_Release, (int)bytes); };
    g_SfxLookSeams.AppsUseLightTheme = [] { return s_Light; };
    g_SfxLookSeams.SystemDpi = []() -> UINT { return 96; };
    ReleaseDialogLook();
    SetupDialogColours();
  }
  // Brushes are released while the test seams are still in place, and only then are the saved
  // seams restored.
  void TearDown() override {
    ReleaseDialogLook();
    g_SfxLookSeams = saved;
  }
};
bool PackageLookColours::s_Themed;
const char* PackageLookColours::s_Release;
DWORD PackageLookColours::s_Light;

// Reads the colour a solid brush was made with, so a test can compare brushes by colour.
COLORREF BrushColour(HBRUSH b) {
  LOGBRUSH lb = {};
  GetObjectW(b, sizeof lb, &lb);
  return lb.lbColor;
}

// Checks the three outcomes in turn: a light decision paints static controls with the system
// window colour, a dark one paints static controls and the dialog 32,32,32 with white text, and
// styles off gives no dark look.
TEST_F(PackageLookColours, ColoursFollowTheDecision) {
  Use(true, "2009", 1);  // no dark apps: the window colour
  EXPECT_FALSE(g_SfxLook.Dark);
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(BrushColour(DialogColour(WM_CTLCOLORSTATIC, (WPARAM)dc)), GetSysColor(COLOR_WINDOW));
  // Messages that are not colour requests get no brush.
  EXPECT_EQ(DialogColour(WM_PAINT, (WPARAM)dc), nullptr);
  Use(true, "2009", 0);
  EXPECT_TRUE(g_SfxLook.Dark);
  EXPECT_EQ(BrushColour(DialogColour(WM_CTLCOLORSTATIC, (WPARAM)dc)), RGB(32, 32, 32));
  // The dark answer also sets the text colour on the DC it was given.
  EXPECT_EQ(GetTextColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(BrushColour(DialogColour(WM_CTLCOLORDLG, (WPARAM)dc)), RGB(32, 32, 32));
  // The screen DC is shared, so its text colour is put back to black before it is released.
  SetTextColor(dc, 0);
  ReleaseDC(nullptr, dc);
  Use(false, "2009", 0);  // styles off: nothing dark, and nothing to theme
  EXPECT_FALSE(g_SfxLook.Dark);
  // A bare popup is enough for ApplyDialogTheme; it returns 0 with styles off and 1 for a themed
  // but older release.
  HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(ApplyDialogTheme(w, nullptr), 0);
  Use(true, "1809", 0);
  EXPECT_EQ(ApplyDialogTheme(w, nullptr), 1);
  DestroyWindow(w);
}

// A dark push button is painted into a 60 by 24 memory bitmap and two pixels are read: the centre
// at 30,12 and the left edge at 0,12. Not pushed, the fill is 32,32,32 inside a grey-text edge;
// pushed, fill and edge are both 114,114,114.
TEST_F(PackageLookColours, DarkPushButtonsShowTheirStateInTheirFill) {
  Use(true, "2009", 0);
  HWND b = CreateWindowExW(0, L"BUTTON", L"", WS_POPUP | BS_PUSHBUTTON, 0, 0, 60, 24, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_TRUE(b);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 60, 24);
  SelectObject(dc, bmp);
  struct Case {
    WPARAM pushed;
    COLORREF centre, edge;
  } cases[] = {{FALSE, RGB(32, 32, 32), GetSysColor(COLOR_GRAYTEXT)}, {TRUE, RGB(114, 114, 114), RGB(114, 114, 114)}};
  for (const Case& c : cases) {
    SendMessageW(b, BM_SETSTATE, c.pushed, 0);
    PaintDarkButton(b, dc);
    EXPECT_EQ(GetPixel(dc, 30, 12), c.centre) << c.pushed;
    EXPECT_EQ(GetPixel(dc, 0, 12), c.edge) << c.pushed;
  }
  DeleteDC(dc);
  DeleteObject(bmp);
  ReleaseDC(nullptr, screen);
  DestroyWindow(b);
}

// FillPattern fills each %s in order, turns %% into one percent sign, treats %ls like %s, and
// leaves a placeholder with no argument empty, as the trailing %s in the third check shows.
// GroupedNumber puts a comma every three digits, up to the largest 64-bit value.
TEST(PackageTexts, PatternsSizesAndDetails) {
  EXPECT_EQ(FillPattern(L"'%s'\n\npassword protected.", L"a.txt"), L"'a.txt'\n\npassword protected.");
  EXPECT_EQ(FillPattern(L"The Folder '%s' does not exist.", L"C:\\x\\"), L"The Folder 'C:\\x\\' does not exist.");
  EXPECT_EQ(FillPattern(L"100%% %s %ls %s", L"a", L"b"), L"100% a b ");
  // A name with its own percent signs is taken as it is.
  EXPECT_EQ(FillPattern(L"'%s'", L"50%s.txt"), L"'50%s.txt'");
  EXPECT_EQ(GroupedNumber(0), L"0");
  EXPECT_EQ(GroupedNumber(999), L"999");
  EXPECT_EQ(GroupedNumber(1000), L"1,000");
  EXPECT_EQ(GroupedNumber(12345678), L"12,345,678");
  EXPECT_EQ(GroupedNumber(18446744073709551615ull), L"18,446,744,073,709,551,615");
  // The detail format loses its doubled percent and its whole second line becomes a plain %s.
  EXPECT_EQ(ReplaceDetailFormat(L"%%s Bytes\nModified: %02d"), L"%s Bytes\n%s");
}

// Ticking appends the name and a backslash, adding a separator first if the path lacks one;
// unticking strips only a final segment equal to the name, with or without its trailing backslash.
TEST(PackageTexts, ArchiveFolderCheckBoxAddsAndTakesAwayTheName) {
  struct Case {
    const wchar_t* path;
    bool checked;
    const wchar_t* expected;
  } cases[] = {
      {L"C:\\Temp", true, L"C:\\Temp\\tools\\"},
      {L"C:\\Temp\\", true, L"C:\\Temp\\tools\\"},
      {L"C:\\Temp\\tools\\", false, L"C:\\Temp\\"},
      {L"C:\\Temp\\tools", false, L"C:\\Temp\\"},
      // The name earlier in the path, with a folder behind it, stays.
      {L"C:\\tools\\out\\", false, L"C:\\tools\\out\\"},
      {L"C:\\Temp\\", false, L"C:\\Temp\\"},
  };
  // The failure message carries the index of the failing case.
  for (const Case& c : cases)
    EXPECT_EQ(ToggleArchiveFolder(c.path, L"tools", c.checked), c.expected) << (&c - cases);
}

// A typed destination is trimmed to a well-formed path: the first letter becomes an upper-case
// drive, any second character becomes the colon, anything but a backslash after the colon is
// dropped, and text from a bad character or a doubled backslash onward is cut. WriteBack says
// whether the edit must be given the new text; turning a slash into a backslash does not need it,
// and a UNC path passes unchanged.
TEST(PackageCompletion, TypedTextStaysAWellFormedPath) {
  struct Case {
    const wchar_t* typed;
    int caret;  // -1: at the end
    const wchar_t* shown;
    bool writeBack;
  } cases[] = {
      {L"c", -1, L"C", true},
      {L"cd", -1, L"C:", true},  // any second character becomes the colon
      {L"C:x", -1, L"C:", true},
      {L"C:\\Pro", -1, L"C:\\Pro", false},
      {L"C:/Pro", -1, L"C:\\Pro", false},
      {L"C:\\Pro*gram", -1, L"C:\\Pro", true},
      {L"C:\\a:b", -1, L"C:\\a", true},
      {L"C:\\a\\\\", -1, L"C:\\a\\", true},
      {L"C:\\a\\\\b", 6, L"C:\\a\\b", true},
      {L"\\\\server\\share", -1, L"\\\\server\\share", false},
  };
  for (const Case& c : cases) {
    std::wstring typed = c.typed;
    TypedDestination r = FixTypedDestination(typed, c.caret < 0 ? (int)typed.size() : c.caret);
    EXPECT_EQ(r.Text, c.shown) << (&c - cases);
    EXPECT_EQ(r.WriteBack, c.writeBack) << (&c - cases);
    // Whatever is cut, the caret never points past the end of the fixed text.
    EXPECT_LE(r.Caret, (int)r.Text.size()) << (&c - cases);
  }
}

// Under a temp folder, the prefix al matches Alpha and alps without regard to case, while the
// hidden and system folders and the plain file Alfile are skipped, giving 2. A trailing backslash
// lists every visible folder (Alpha, alps, Beta), and a bare root or a bare server name lists
// none.
TEST(PackageCompletion, ListsVisibleSubFoldersThatBeginWithTheTypedPart) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring root = std::wstring(temp) + L"vnsfx-complete";
  for (const wchar_t* sub : {L"", L"\\Alpha", L"\\alps", L"\\Beta", L"\\Alhidden", L"\\Alsystem"})
    CreateDirectoryW((root + sub).c_str(), nullptr);
  SetFileAttributesW((root + L"\\Alhidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW((root + L"\\Alsystem").c_str(), FILE_ATTRIBUTE_SYSTEM);
  HANDLE f = CreateFileW((root + L"\\Alfile").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(f);
  CStringListW found;
  EXPECT_EQ(CollectSubFolders(root + L"\\al", &found), 2);
  EXPECT_TRUE(found.Contains((root + L"\\Alpha").c_str()));
  // The stored name is alps, so a match on ALPS shows Contains ignores case.
  EXPECT_TRUE(found.Contains((root + L"\\ALPS").c_str()));
  found.RemoveAll();
  EXPECT_EQ(CollectSubFolders(root + L"\\", &found), 3);
  found.RemoveAll();
  EXPECT_EQ(CollectSubFolders(L"\\", &found), 0);
  EXPECT_EQ(CollectSubFolders(L"\\\\server", &found), 0);
  DeleteFileW((root + L"\\Alfile").c_str());
  // Attributes go back to normal before each removal, and the root goes last, after its
  // sub-folders are gone.
  for (const wchar_t* sub : {L"\\Alpha", L"\\alps", L"\\Beta", L"\\Alhidden", L"\\Alsystem", L""}) {
    SetFileAttributesW((root + sub).c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW((root + sub).c_str());
  }
}

// Add stores its own copy, as changing the buffer afterwards leaves one in place; order is kept
// past the first block. RemoveFirst drops the head, one, and returns the entry now first, 0,
// leaving 300.
TEST(PackageCompletion, TextListKeepsOrderAndCopies) {
  CStringListW list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.First(), nullptr);
  wchar_t text[16] = L"one";
  list.Add(text);
  wcscpy(text, L"changed");
  for (int i = 0; i < 300; i++) list.Add(std::to_wstring(i).c_str());  // grows past its first block
  EXPECT_EQ(list.Count(), 301);
  EXPECT_STREQ(list.First(), L"one");
  EXPECT_STREQ(list.Next(), L"0");
  EXPECT_STREQ(list.Last(), L"299");
  EXPECT_STREQ(list.RemoveFirst(), L"0");
  EXPECT_EQ(list.Count(), 300);
  EXPECT_TRUE(list.Contains(L"150"));
  EXPECT_FALSE(list.Contains(L"one"));
}

// --- dialogs, driven from a second thread -------------------------------------------

struct Driver {
  // Runs on the driving thread once the window is found; it gets the window's handle.
  std::function<void(HWND)> Act;
  const wchar_t* Caption;
  DWORD Process = GetCurrentProcessId();
};

// EnumWindows callback: matches a visible top-level window of this process whose caption equals
// the one wanted, stores it and returns FALSE to stop the enumeration. Captions are read into 100
// characters, so longer ones are cut before comparing.
BOOL CALLBACK FindCaption(HWND w, LPARAM l) {
  auto* found = (std::pair<const wchar_t*, HWND>*)l;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t caption[100] = L"";
  GetWindowTextW(w, caption, 100);
  if (pid == GetCurrentProcessId() && IsWindowVisible(w) && !wcscmp(caption, found->first)) {
    found->second = w;
    return FALSE;
  }
  return TRUE;
}

// Polls every 20 ms, up to 500 times (about ten seconds), for the window; if it never shows up the
// action is not run.
DWORD WINAPI DriveThread(void* p) {
  Driver* d = (Driver*)p;
  std::pair<const wchar_t*, HWND> found = {d->Caption, nullptr};
  for (int i = 0; i < 500 && !found.second; i++) {
    Sleep(20);
    EnumWindows(FindCaption, (LPARAM)&found);
  }
  if (found.second) d->Act(found.second);
  return 0;
}

// Runs show() while the driver acts on the window titled caption.
template <typename Show>
auto Drive(const wchar_t* caption, std::function<void(HWND)> act, Show show) {
  // The driver thread starts before show() because show() sits in the dialog's own message loop
  // until the driver's messages end it; afterwards the thread gets up to 15 seconds to finish
  // before its handle is closed.
  Driver d{act, caption};
  HANDLE t = CreateThread(nullptr, 0, DriveThread, &d, 0, nullptr);
  auto r = show();
  WaitForSingleObject(t, 15000);
  CloseHandle(t);
  return r;
}

// Loads the built package program as a data and resource image so dialogs and strings come from
// its real resources, and registers the progress control class. TearDown clears g_SfxResources
// before the module is freed.
struct PackageDialogs : ::testing::Test {
  HMODULE Program = nullptr;
  void SetUp() override {
    std::wstring path = std::wstring(VN_BUILD_DIR) + L"\\" + VN_PACKAGE_PROGRAM;
    Program = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(Program) << "the package program is built beside the tests";
    g_SfxResources = Program;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
  }
  void TearDown() override {
    g_SfxResources = nullptr;
    if (Program) FreeLibrary(Program);
  }
};

// Closing from the title bar makes the box answer -1, while a Yes button answers IDYES.
TEST_F(PackageDialogs, MessageBoxClosedByItsTitleBarAnswersNothing) {
  int closed = Drive(L"Box test", [](HWND w) { PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0); },
                     [] { return SfxMessageBox(nullptr, L"Go on?", L"Box test", MB_OKCANCEL); });
  EXPECT_EQ(closed, -1);
  int yes = Drive(L"Box test", [](HWND w) { PostMessageW(w, WM_COMMAND, IDYES, 0); },
                  [] { return SfxMessageBox(nullptr, L"Go on?", L"Box test", MB_YESNO); });
  EXPECT_EQ(yes, IDYES);
}

// The box is clicked three times so it ends ticked: the edit text is read after the first tick and
// after the untick, and OK then writes the ticked path back into the caller's buffer.
TEST_F(PackageDialogs, ArchiveFolderCheckBoxAndOkGiveTheDestination) {
  wchar_t destination[MAX_PATH] = L"C:\\Temp";
  std::wstring afterTick, afterUntick;
  INT_PTR r = Drive(L"Confirm Extracting",
                    [&](HWND w) {
                      HWND box = GetDlgItem(w, IDC_SFX_NAMEFOLDER);
                      wchar_t text[MAX_PATH];
                      SendMessageW(box, BM_CLICK, 0, 0);
                      GetDlgItemTextW(w, IDC_SFX_EDIT, text, MAX_PATH);
                      afterTick = text;
                      SendMessageW(box, BM_CLICK, 0, 0);
                      GetDlgItemTextW(w, IDC_SFX_EDIT, text, MAX_PATH);
                      afterUntick = text;
                      SendMessageW(box, BM_CLICK, 0, 0);
                      PostMessageW(w, WM_COMMAND, IDOK, 0);
                    },
                    [&] { return ShowConfirmExtract(destination, L"tools"); });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(afterTick, L"C:\\Temp\\tools\\");
  EXPECT_EQ(afterUntick, L"C:\\Temp\\");
  EXPECT_STREQ(destination, L"C:\\Temp\\tools\\");
}

TEST_F(PackageDialogs, TypingOpensTheFolderListAndOkWhileItIsOpenOnlyClosesIt) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring root = std::wstring(temp) + L"vnsfx-typed";
  for (const wchar_t* sub : {L"", L"\\Alpha", L"\\Alps", L"\\Beta"}) CreateDirectoryW((root + sub).c_str(), nullptr);
  wchar_t destination[MAX_PATH];
  lstrcpynW(destination, (root + L"\\").c_str(), MAX_PATH);
  int rows = -1;
  bool open = false, closedByEnter = false, dialogStayed = false;
  std::wstring picked;
  INT_PTR r = Drive(L"Confirm Extracting",
                    [&](HWND w) {
                      HWND edit = GetDlgItem(w, IDC_SFX_EDIT);
                      // A selection past the end puts the caret after the last character, so the
                      // typed A is appended.
                      SendMessageW(edit, EM_SETSEL, 1000, 1000);
                      SendMessageW(edit, WM_CHAR, L'A', 0);
                      open = IsAutoCompleteOpen();
                      if (open) rows = (int)SendMessageW(AutoCompleteList(), LB_GETCOUNT, 0, 0);
                      SendMessageW(AutoCompleteList(), LB_SETCURSEL, 1, 0);
                      // Enter with the list open takes the row and leaves the dialog open.
                      SendMessageW(w, WM_COMMAND, IDOK, 0);
                      closedByEnter = !IsAutoCompleteOpen();
                      dialogStayed = IsWindow(w) && IsWindowVisible(w);
                      wchar_t text[MAX_PATH];
                      GetDlgItemTextW(w, IDC_SFX_EDIT, text, MAX_PATH);
                      picked = text;
                      PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
                    },
                    [&] { return ShowConfirmExtract(destination, L"tools"); });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_TRUE(open);
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(closedByEnter);
  EXPECT_TRUE(dialogStayed);
  EXPECT_EQ(picked, root + L"\\A") << "OK with the list open only closed it";
  for (const wchar_t* sub : {L"\\Alpha", L"\\Alps", L"\\Beta", L""}) RemoveDirectoryW((root + sub).c_str());
}

// OK returns 1 and copies the typed password; Skip returns 0 and Cancel returns 2, and both leave
// the buffer empty rather than old. The edit starts masked with '*', the unmask button clears the
// mask character, and the prompt begins with the quoted file name.
TEST_F(PackageDialogs, PasswordIsReadableOnlyWhileUnmasked) {
  struct Case {
    int button;
    INT_PTR result;
    const char* password;
  } cases[] = {{IDOK, 1, "Tr0ub4dor&3"}, {IDC_SFX_SKIP, 0, ""}, {IDCANCEL, 2, ""}};
  for (const Case& c : cases) {
    char password[128] = "old";
    WPARAM masked = 0, unmasked = 0;
    std::wstring prompt;
    INT_PTR r = Drive(L"Password needed",
                      [&](HWND w) {
                        SetDlgItemTextW(w, IDC_SFX_EDIT, L"Tr0ub4dor&3");
                        masked = SendDlgItemMessageW(w, IDC_SFX_EDIT, EM_GETPASSWORDCHAR, 0, 0);
                        SendDlgItemMessageW(w, IDC_SFX_UNMASK, BM_CLICK, 0, 0);
                        unmasked = SendDlgItemMessageW(w, IDC_SFX_EDIT, EM_GETPASSWORDCHAR, 0, 0);
                        wchar_t text[300];
                        GetDlgItemTextW(w, IDC_SFX_PROMPT, text, 300);
                        prompt = text;
                        PostMessageW(w, WM_COMMAND, c.button, 0);
                      },
                      [&] { return ShowPasswordQuestion(nullptr, L"secret.txt", password); });
    EXPECT_EQ(r, c.result);
    EXPECT_STREQ(password, c.password);
    EXPECT_EQ(masked, (WPARAM)L'*');
    EXPECT_EQ(unmasked, 0u);
    EXPECT_EQ(prompt.rfind(L"'secret.txt'", 0), 0u) << "the name fills the prompt";
  }
}

// Each button gives its own answer: Yes 6, No 7, Yes to all 100, Newer 6 with the newer flag set,
// Cancel -1. The dialog shows only the quoted file name, not the folder, and the first detail line
// starts with the grouped size and Bytes.
TEST_F(PackageDialogs, ReplaceAnswersAndNewerMode) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring path = std::wstring(temp) + L"vnsfx-replace.txt";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(f);
  ReplaceQuestion q = {path.c_str(), 1700000000, 1800000000, 1234567, 42};
  struct Case {
    int button;
    INT_PTR result;
    bool newer;
  } cases[] = {{IDYES, 6, false}, {IDNO, 7, false}, {IDC_SFX_YES_ALL, 100, false}, {IDC_SFX_NEWER, 6, true},
               {IDC_SFX_REPLACE_CANCEL, -1, false}};
  for (const Case& c : cases) {
    bool newer = false;
    std::wstring name, detail;
    INT_PTR r = Drive(L"Confirm File Replace",
                      [&](HWND w) {
                        wchar_t text[300];
                        GetDlgItemTextW(w, IDC_SFX_REPLACE_NAME, text, 300);
                        name = text;
                        GetDlgItemTextW(w, IDC_SFX_OLD_DETAIL, text, 300);
                        detail = text;
                        PostMessageW(w, WM_COMMAND, c.button, 0);
                      },
                      [&] { return ShowReplaceQuestion(nullptr, q, &newer); });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(newer, c.newer);
    EXPECT_EQ(name, L"'vnsfx-replace.txt'");
    EXPECT_EQ(detail.rfind(L"1,234,567 Bytes\n", 0), 0u) << "size and date on two lines";
  }
  DeleteFileW(path.c_str());
}

// Cancel only sets the abort code and leaves the window for the worker to close; WM_CLOSE then
// destroys it and posts WM_QUIT to this thread. The abort code is reset before and after so other
// tests start from ABORT_NONE.
TEST_F(PackageDialogs, CancelInTheProgressWindowAsksTheWorkerToStop) {
  g_Sfx.ExtractAbortCode = ABORT_NONE;
  HWND w = CreateProgressWindow();
  ASSERT_TRUE(w);
  SendMessageW(w, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(g_Sfx.ExtractAbortCode, ABORT_CANCELLED);
  EXPECT_TRUE(IsWindow(w)) << "the worker closes it";
  SendMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  MSG m;
  EXPECT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "closing ends the driver's loop";
  g_Sfx.ExtractAbortCode = ABORT_NONE;
}

}  // namespace
