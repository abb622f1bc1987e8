/*
 * Tests for the dialog helpers: message boxes with built-in or library texts, the check on format
 * conversions, the file browse wrapper, the helpers for edit, up-down and placement controls, and
 * the common dialog entry points. MessageRecorder and FileDialogRecorder capture the calls, so no
 * box waits for input, and each test reads back what the helper passed. DialogHelpersTest saves
 * g_App and clears the fields the helpers read before each test, then destroys its windows, frees
 * the test language library and restores g_App afterwards. DialogControlsTest builds a real
 * modeless dialog from an in-memory template so the control helpers act on live controls. The last
 * test drives each common dialog through g_DialogSeams with a hook that cancels it as soon as it
 * opens.
 */
#include "dialogs/dialoghelpers.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <limits.h>

#include <string>
#include <vector>

#include "state.h"
#include "resources/resource.h"
#include "support/message_recorder.h"
#include "support/settings_env.h"
#include "support/test_support.h"

namespace {

// Filter text as the dialog gets it: entries with their NULs.
template <size_t N>
std::wstring Entries(const wchar_t (&text)[N]) {
  // N - 1 drops only the literal's own closing NUL and keeps the embedded ones: L"a\0b\0" has N =
  // 5, so the result is the four characters a, NUL, b, NUL.
  return std::wstring(text, N - 1);
}

// Keeps the parts of g_App these tests change and puts them back.
class DialogHelpersTest : public testing::Test {
 protected:
  void SetUp() override {
    // The whole state is copied first, so RestoreAppState can undo every change, including
    // OpenDialogs entries that the tests write directly.
    saved_ = g_App;
    g_App.Instance = nullptr;
    g_App.MainWnd = nullptr;
    g_App.LangModule = nullptr;
    g_App.OpenDialogCount = 0;
    // Only the auto-hide bit is set, so a test can see exactly when ShowMessage clears it and when
    // it comes back.
    g_App.UiStateFlags = UIS_AUTOHIDE_ALLOWED;
  }
  void TearDown() override {
    // Only windows made by MakeWindow are destroyed, and the library is freed only if the test
    // loaded it.
    for (HWND w : windows_) DestroyWindow(w);
    if (lang_) FreeLibrary(lang_);
    RestoreAppState(saved_);
  }

  HWND MakeWindow(bool visible) {
    // A plain popup with no owner, used wherever a test needs a main window or dialog handle; for
    // the owner choice only its visibility matters.
    HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, 50,
                             50, nullptr, nullptr, nullptr, nullptr);
    windows_.push_back(w);
    return w;
  }
  HMODULE LoadTestLanguage() {
    // Loaded as a data file, so its string resources can be read without running its code; the
    // handle is kept for TearDown.
    lang_ = LoadLibraryExW(FixturePath(L"testlang.dll").c_str(), nullptr,
                           LOAD_LIBRARY_AS_DATAFILE);
    return lang_;
  }

  AppState saved_;
  std::vector<HWND> windows_;
  HMODULE lang_ = nullptr;
};

TEST_F(DialogHelpersTest, ShowMessageShowsBuiltInTextAndReturnsAnswer) {
  MessageRecorder rec;
  // Queued answers are returned by the recorded box in place of a user's click.
  rec.Answer(IDYES);
  EXPECT_EQ(IDYES, ShowMessage(IDS_ERR_SAVE, MB_ICONERROR | MB_YESNO));
  ASSERT_EQ(1u, rec.Calls.size());
  const RecordedMessage& m = rec.Calls[0];
  EXPECT_EQ(IDS_ERR_SAVE, m.Id);
  EXPECT_EQ(L"Failed to save the setting data.", m.Text);
  EXPECT_EQ(L"Vantrel", m.Caption);
  EXPECT_EQ((UINT)(MB_ICONERROR | MB_YESNO), m.Flags);
  EXPECT_TRUE(rec.Shown(IDS_ERR_SAVE));
  EXPECT_FALSE(rec.Shown(IDS_ERR_UPDATE));

  // Answers come from the queue, then the default.
  rec.Answer(IDNO);
  // The default applies once the queue is empty: the next call takes the queued IDNO, and the one
  // after gets IDCANCEL.
  rec.DefaultAnswer = IDCANCEL;
  EXPECT_EQ(IDNO, ShowMessage(IDS_ASK_TO_RELATIVE, MB_YESNO));
  EXPECT_EQ(IDCANCEL, ShowMessage(IDS_ASK_TO_RELATIVE, MB_OKCANCEL));
  EXPECT_EQ(2, rec.Count(IDS_ASK_TO_RELATIVE));
}

TEST_F(DialogHelpersTest, ShowMessageOwner) {
  HWND dialog = MakeWindow(true);
  HWND visibleMain = MakeWindow(true);
  HWND hiddenMain = MakeWindow(false);
  // Expected rule, as traced through the table: the top of the open-dialog stack owns the box when
  // a dialog is open and that top is not null; otherwise the main window owns it only while it is
  // visible; otherwise there is no owner.
  struct Case {
    const char* what;
    HWND main;
    bool dialogOpen;  // a stack of two: a hidden window, then top
    HWND top;
    HWND owner;
  } cases[] = {
      {"inside a dialog", visibleMain, true, dialog, dialog},
      {"inside a dialog, launcher hidden", hiddenMain, true, dialog, dialog},
      {"null stack top, launcher shown", visibleMain, true, nullptr, visibleMain},
      {"null stack top, launcher hidden", hiddenMain, true, nullptr, nullptr},
      {"no dialog, launcher shown", visibleMain, false, nullptr, visibleMain},
      {"no dialog, launcher hidden", hiddenMain, false, nullptr, nullptr},
      {"no dialog, no launcher", nullptr, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageRecorder rec;
    g_App.MainWnd = c.main;
    g_App.OpenDialogs[0] = hiddenMain;  // below the top: never the owner
    g_App.OpenDialogs[1] = c.top;
    // A count of 2 makes OpenDialogs[1] the top; a count of 0 means neither entry is looked at.
    g_App.OpenDialogCount = c.dialogOpen ? 2 : 0;
    ShowMessage(IDS_ERR_HOOK, MB_ICONERROR);
    ASSERT_EQ(1u, rec.Calls.size());
    EXPECT_EQ(c.owner, rec.Calls[0].Owner);
  }
}

TEST_F(DialogHelpersTest, AutoHideIsHeldWhileABoxIsUp) {
  MessageRecorder rec;
  // 0x01 is any other bit, set to check that only the auto-hide bit is touched.
  g_App.UiStateFlags = UIS_AUTOHIDE_ALLOWED | 0x01;
  ShowMessage(IDS_ERR_HOOK, MB_ICONERROR);
  // While the box is up, the auto-hide bit is cleared and the other bit is kept; after it returns,
  // the full value is back.
  EXPECT_EQ(0x01u, rec.Calls[0].UiStateFlags);
  EXPECT_EQ(UIS_AUTOHIDE_ALLOWED | 0x01u, g_App.UiStateFlags);

  // A box opened while another is up must not let auto-hide run early.
  UINT afterInner = 0;
  // WhileShown runs while the outer box is up. Calls[0] is the first box, Calls[1] the outer one
  // and Calls[2] the inner one.
  rec.WhileShown = [&] {
    ShowMessage(IDS_ERR_MEMORY, MB_ICONERROR);
    afterInner = g_App.UiStateFlags;
  };
  ShowMessage(IDS_ERR_HOOK, MB_ICONERROR);
  ASSERT_EQ(3u, rec.Calls.size());
  EXPECT_EQ(IDS_ERR_MEMORY, rec.Calls[2].Id);
  EXPECT_EQ(0u, rec.Calls[2].UiStateFlags & UIS_AUTOHIDE_ALLOWED);
  // Read after the inner box has returned while the outer one is still up: the bit stays cleared,
  // so the inner call must restore what it saw rather than set the bit again.
  EXPECT_EQ(0u, afterInner & UIS_AUTOHIDE_ALLOWED);
  EXPECT_EQ(UIS_AUTOHIDE_ALLOWED | 0x01u, g_App.UiStateFlags);
}

TEST_F(DialogHelpersTest, ShowMessageFFormatsTheArgument) {
  MessageRecorder rec;
  ShowMessageF(IDS_LIMIT_ITEMS, MB_ICONWARNING, 1000);
  ShowMessageF(IDS_ASK_DELETE, MB_ICONQUESTION | MB_OKCANCEL, L"Notepad");
  // The argument's own % signs and specifiers come through as plain text; only the format's single
  // %s is expanded.
  ShowMessageF(IDS_ASK_DELETE, MB_ICONQUESTION | MB_OKCANCEL, L"100% %s %d");
  ShowMessage(IDS_ASK_DELETE, MB_OK);  // unformatted: the text as it stands
  ASSERT_EQ(4u, rec.Calls.size());
  EXPECT_EQ(L"Up to 1000 items can be registered per page.", rec.Calls[0].Text);
  EXPECT_EQ((UINT)MB_ICONWARNING, rec.Calls[0].Flags);
  EXPECT_EQ(L"Are you sure you want to delete \"Notepad\"?", rec.Calls[1].Text);
  EXPECT_EQ(L"Are you sure you want to delete \"100% %s %d\"?", rec.Calls[2].Text);
  EXPECT_EQ(L"Are you sure you want to delete \"%s\"?", rec.Calls[3].Text);
  EXPECT_EQ(L"Vantrel", rec.Calls[1].Caption);
}

TEST_F(DialogHelpersTest, ShowMessageFCutsLongTextsToTheBuffer) {
  MessageRecorder rec;
  std::wstring name(3000, L'n');
  ShowMessageF(IDS_ASK_DELETE, MB_OK, name.c_str());
  ASSERT_EQ(1u, rec.Calls.size());
  // 1023 characters, one short of the 1024 the text buffer is expected to hold with its NUL; the
  // 3000-character name is cut off at the end.
  EXPECT_EQ(1023u, rec.Calls[0].Text.size());
  EXPECT_EQ(0u, rec.Calls[0].Text.find(L"Are you sure you want to delete \"nnn"));
}

// 0 means no conversion, 'd' or 's' a single int or string conversion (flags, width and precision
// allowed), and -1 anything else: two conversions, other letters, size prefixes, star widths, a
// four-digit width or a lone trailing %. "%%" counts as plain text.
TEST(GetFormatConversion, AcceptsOnlyOneIntOrString) {
  struct Case {
    const wchar_t* format;
    int kind;
  } cases[] = {
      {L"plain text", 0},
      {L"", 0},
      {L"100%% sure", 0},
      {L"Up to %d items", 'd'},
      {L"Delete \"%s\"?", 's'},
      {L"Submenu %02d", 'd'},
      {L"%-20s|", 's'},
      {L"%.10s and 50%%", 's'},
      {L"%d of %d", -1},
      {L"%s %d", -1},
      {L"%n", -1},
      {L"%x", -1},
      {L"%ls", -1},
      {L"%I64d", -1},
      {L"%*d", -1},
      {L"%.*s", -1},
      {L"%9999d", -1},
      {L"trailing %", -1},
      {L"%%%d%%", 'd'},
  };
  for (const Case& c : cases) {
    // The failure message narrows each wide character to char, which prints correctly only for the
    // ASCII formats used here.
    EXPECT_EQ(c.kind, GetFormatConversion(c.format))
        << std::string(c.format, c.format + wcslen(c.format));
  }
}

TEST_F(DialogHelpersTest, LanguageLibraryTextsAndTheirFormats) {
  ASSERT_TRUE(LoadTestLanguage());
  g_App.LangModule = lang_;
  MessageRecorder rec;
  ShowMessage(IDS_ERR_SAVE, MB_ICONERROR);
  // Ids the library lacks fall back to the built-in English text.
  ShowMessage(IDS_ERR_BACKUP, MB_ICONERROR);             // not in the library
  ShowMessage(IDS_ERR_UPDATE, MB_ICONERROR);             // longer than a message holds
  ShowMessageF(IDS_ASK_DELETE, MB_OKCANCEL, L"Notepad");  // translated, same format
  // The translation's conversion does not match what the caller passes, and the expected result is
  // the built-in English text.
  ShowMessageF(IDS_LIMIT_ITEMS, MB_ICONWARNING, 1000);    // %s where %d is passed
  // The translation has two conversions, and the built-in text is used again.
  ShowMessageF(IDS_LIMIT_PAGES, MB_ICONWARNING, 100);     // two conversions
  ASSERT_EQ(6u, rec.Calls.size());
  EXPECT_EQ(L"Die Einstellungen wurden nicht gespeichert.", rec.Calls[0].Text);
  EXPECT_EQ(L"Failed to write the backup file.", rec.Calls[1].Text);
  EXPECT_EQ(1023u, rec.Calls[2].Text.size());
  // An over-long translation is cut to the same 1023 characters as formatted text.
  EXPECT_EQ(0u, rec.Calls[2].Text.find(L"01234567890123"));
  EXPECT_EQ(L"\u201ENotepad\u201C wirklich l\u00F6schen? 100%", rec.Calls[3].Text);
  EXPECT_EQ(L"Up to 1000 items can be registered per page.", rec.Calls[4].Text);
  EXPECT_EQ(L"You can add pages up to 100.", rec.Calls[5].Text);
}

TEST_F(DialogHelpersTest, ProgramStringsComeFromTheGivenInstance) {
  ASSERT_TRUE(LoadTestLanguage());
  // LangModule stays null here, so the program's own strings are read from Instance, which is
  // pointed at the test library.
  g_App.Instance = (HINSTANCE)lang_;
  MessageRecorder rec;
  ShowMessage(IDS_ERR_SAVE, MB_OK);
  EXPECT_EQ(L"Die Einstellungen wurden nicht gespeichert.", rec.Last()->Text);
}

// --- BrowseForFile --------------------------------------------------------

TEST_F(DialogHelpersTest, BrowseOpenBuildsFilterFlagsAndFolder) {
  TempDir dir;
  FileDialogRecorder rec;
  HWND owner = MakeWindow(false);
  wchar_t path[1024];
  wcscpy(path, dir.File(L"tool.exe").c_str());
  int kinds[] = {FK_PROGRAMS, FK_ALL};
  // With the fifth argument 1 and the seventh 1, the dialog opens in open mode with filter index
  // 1; the cancelled dialog makes the call return false.
  EXPECT_FALSE(BrowseForFile(owner, path, 2, kinds, 1, 0, 1));
  ASSERT_EQ(1u, rec.Calls.size());
  const RecordedFileDialog& c = rec.Calls[0];
  EXPECT_TRUE(c.Open);
  EXPECT_EQ(owner, c.Owner);
  EXPECT_EQ(Entries(L"Programs (*.exe;*.com)\0*.exe;*.com\0All Files (*.*)\0*.*\0"),
            c.Filter);
  EXPECT_EQ(1u, c.FilterIndex);
  // The path is passed through as the file name, and its folder becomes the initial folder.
  EXPECT_EQ(dir.File(L"tool.exe"), c.File);
  // MaxFile is 1024, the size the helper assumes for the path buffer; every caller here passes one
  // that large.
  EXPECT_EQ(1024u, c.MaxFile);
  EXPECT_EQ(dir.Path, c.InitialDir);
  EXPECT_EQ(0x121004u, c.Flags);
  EXPECT_FALSE(c.HasDefExt);
  EXPECT_EQ(sizeof(OPENFILENAMEW), c.StructSize);

  // Setting the sixth argument to 1 drops the 0x100000 bit from the flags; the fifth argument
  // becomes the filter index.
  EXPECT_FALSE(BrowseForFile(owner, path, 2, kinds, 2, 1, 1));
  EXPECT_EQ(0x21004u, rec.Calls[1].Flags);
  EXPECT_EQ(2u, rec.Calls[1].FilterIndex);
}

TEST_F(DialogHelpersTest, BrowseInitialFolder) {
  TempDir dir;
  CreateDirectoryW(dir.File(L"sub").c_str(), nullptr);
  struct Case {
    std::wstring path, folder, file;
  } cases[] = {
      {dir.File(L"sub"), dir.File(L"sub"), L""},                         // a folder
      {dir.File(L"sub\\a.ini"), dir.File(L"sub"), dir.File(L"sub\\a.ini")},
      {dir.File(L"gone\\a.ini"), L"C:", dir.File(L"gone\\a.ini")},       // folder missing
      {L"a.ini", L"C:", L"a.ini"},                                       // no folder part
      {L"", L"C:", L""},
  };
  int kinds[] = {FK_SETTINGS};
  for (const Case& c : cases) {
    // Traced by length only, because the full paths change with the temporary folder.
    SCOPED_TRACE(testing::Message() << c.path.size());
    FileDialogRecorder rec;
    wchar_t path[1024];
    wcscpy(path, c.path.c_str());
    BrowseForFile(nullptr, path, 1, kinds, 1, 0, 1);
    ASSERT_EQ(1u, rec.Calls.size());
    EXPECT_EQ(c.folder, rec.Calls[0].InitialDir);
    EXPECT_EQ(c.file, rec.Calls[0].File);
  }
}

TEST_F(DialogHelpersTest, BrowseSaveAsksBeforeOverwritingAndAddsIni) {
  TempDir dir;
  FileDialogRecorder rec;
  // The recorded dialog reports success with this name, and the helper copies that name back into
  // path.
  rec.Result = TRUE;
  rec.Chosen = dir.File(L"export.ini");
  wchar_t path[1024];
  wcscpy(path, dir.File(L"Vantrel.ini").c_str());
  int kinds[] = {FK_SETTINGS};
  EXPECT_TRUE(BrowseForFile(nullptr, path, 1, kinds, 1, 0, 0));
  ASSERT_EQ(1u, rec.Calls.size());
  const RecordedFileDialog& c = rec.Calls[0];
  EXPECT_FALSE(c.Open);
  // In save mode the flags are exactly the overwrite prompt, and the default extension "ini" is
  // added to names typed without one.
  EXPECT_EQ((DWORD)OFN_OVERWRITEPROMPT, c.Flags);
  EXPECT_EQ(L"ini", c.DefExt);
  EXPECT_EQ(Entries(L"Setting Data Files (*.ini)\0*.ini\0"), c.Filter);
  EXPECT_EQ(dir.Path, c.InitialDir);
  EXPECT_EQ(dir.File(L"export.ini"), std::wstring(path));
}

TEST_F(DialogHelpersTest, BrowseFilterStaysWithinItsBuffer) {
  FileDialogRecorder rec;
  // Every kind, unknown ones among them, far more than fit.
  std::vector<int> kinds;
  // The values cycle from -1 to 5, two hundred of them, far more entries than the filter buffer
  // can hold.
  for (int i = 0; i < 200; ++i) kinds.push_back(i % 7 - 1);
  wchar_t path[1024] = L"";
  BrowseForFile(nullptr, path, (int)kinds.size(), kinds.data(), 1, 0, 1);
  ASSERT_EQ(1u, rec.Calls.size());
  const std::wstring& f = rec.Calls[0].Filter;
  // The filter is filled close to its 1023-character limit but never past it.
  EXPECT_LE(f.size(), 1023u);
  EXPECT_GT(f.size(), 900u);
  // Whole entries only: pairs of name and pattern, the first five kinds in order.
  std::vector<std::wstring> parts;
  // Splits at each NUL. A name or pattern cut midway would have no NUL and fail the ASSERT_NE, and
  // a pattern dropped after its name would leave an odd count.
  for (size_t at = 0; at < f.size();) {
    size_t end = f.find(L'\0', at);
    ASSERT_NE(std::wstring::npos, end);
    parts.push_back(f.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(0u, parts.size() % 2);
  EXPECT_EQ(L"All Files (*.*)", parts[0]);
  EXPECT_EQ(L"Programs (*.exe;*.com)", parts[2]);
  EXPECT_EQ(L"Icon Files (*.exe;*.ico;*.dll;*.icl)", parts[4]);
  EXPECT_EQ(L"*.exe;*.ico;*.dll;*.icl", parts[5]);
  EXPECT_EQ(L"Icon Library Files (*.dll;*.icl)", parts[6]);
  EXPECT_EQ(L"Setting Data Files (*.ini)", parts[8]);
  EXPECT_EQ(L"All Files (*.*)", parts[10]);
}

TEST_F(DialogHelpersTest, BrowseFilterNamesFromTheLanguageLibrary) {
  ASSERT_TRUE(LoadTestLanguage());
  g_App.LangModule = lang_;
  FileDialogRecorder rec;
  wchar_t path[1024] = L"";
  int kinds[] = {FK_ALL, FK_ICONLIBS};
  BrowseForFile(nullptr, path, 2, kinds, 1, 0, 1);
  // The first name is the library's translation; the icon library name comes out in the built-in
  // English text.
  EXPECT_EQ(Entries(L"Alle Dateien (*.*)\0*.*\0Icon Library Files (*.dll;*.icl)\0*.dll;*.icl\0"),
            rec.Calls[0].Filter);
}

// --- Controls of a real dialog ------------------------------------------

enum { kEdit = 100, kUpDown = 101, kOther = 102 };

// In-memory dialog template: items are DWORD aligned, strings UTF-16.
class DialogTemplate {
 public:
  // Header: style, extended style, item count (its index is kept in count_ for Add), then x, y,
  // width and height.
  DialogTemplate() {
    DWORD style = WS_POPUP | DS_MODALFRAME;
    Dword(style);
    Dword(0);
    count_ = words_.size();
    Word(0);  // item count, filled in by Add
    Word(0), Word(0), Word(200), Word(120);
    Word(0), Word(0), Word(0);  // no menu, default class, no title
  }
  void Add(const wchar_t* cls, WORD atom, WORD id, DWORD style, short x, short y, short cx,
           short cy) {
    // Each item must start on a DWORD boundary. An odd count of words puts the next item two bytes
    // off, so one padding word is added.
    if (words_.size() % 2) Word(0);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(x), Word(y), Word(cx), Word(cy), Word(id);
    if (cls) {
      for (const wchar_t* p = cls; *p; ++p) Word(*p);
      Word(0);
    } else {
      // 0xFFFF followed by an atom names a predefined class by ordinal: 0x0081 is the edit class
      // and 0x0082 the static class.
      Word(0xFFFF), Word(atom);
    }
    Word(0);  // no title
    Word(0);  // no creation data
    // Bumps the header's item count so the dialog creates this item.
    ++words_[count_];
  }
  // The pointer is valid only while the template lives and until the next Add, which may move the
  // vector's storage.
  const DLGTEMPLATE* Get() const { return (const DLGTEMPLATE*)words_.data(); }

 private:
  void Word(WORD w) { words_.push_back(w); }
  void Dword(DWORD d) { Word(LOWORD(d)), Word(HIWORD(d)); }
  std::vector<WORD> words_;
  size_t count_;
};

// Returns FALSE for every message, so the default dialog handling does everything.
static INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

class DialogControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The up-down class must be registered before the template names it by class name.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&icc);
    DialogTemplate t;
    t.Add(nullptr, 0x0081, kEdit, ES_AUTOHSCROLL | WS_BORDER, 10, 10, 60, 12);
    t.Add(UPDOWN_CLASSW, 0, kUpDown, UDS_SETBUDDYINT, 70, 10, 10, 12);
    t.Add(nullptr, 0x0082, kPlacementFrameId, SS_LEFT, 10, 30, 150, 60);
    t.Add(nullptr, 0x0081, kOther, WS_BORDER, 5, 5, 20, 10);
    // The dialog style lacks WS_VISIBLE, so the dialog is created hidden; its controls still exist
    // and answer messages.
    dialog_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr,
                                         QuietDialogProc, 0);
    ASSERT_TRUE(dialog_ != nullptr);
    ASSERT_TRUE(GetDlgItem(dialog_, kUpDown) != nullptr);
  }
  void TearDown() override {
    if (dialog_) DestroyWindow(dialog_);
  }
  RECT ClientRectOf(int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog_, id), &r);
    // Converts both corners from screen to dialog client coordinates so they can be compared with
    // MoveWindow positions.
    MapWindowPoints(nullptr, dialog_, (POINT*)&r, 2);
    return r;
  }
  HWND dialog_ = nullptr;
};

// The expected limit is the length of the longer of the two bounds in decimal, sign included: 1000
// and -1000 give "-1000", 5; INT_MIN gives "-2147483648", 11. The range is read back with
// UDM_GETRANGE32 so bounds beyond 16 bits are checked too.
TEST_F(DialogControlsTest, SetEditRangeLimitsDigitsAndSetsRange) {
  struct Case {
    int max, min;
    int chars;
  } cases[] = {
      {1000, -1000, 5}, {10000, 0, 5}, {100, 1, 3},           {100, 0, 3},
      {0, -5, 2},       {9, 0, 1},     {INT_MAX, INT_MIN, 11}, {70000, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max << " " << c.min);
    SetEditRange(dialog_, kEdit, kUpDown, c.max, c.min);
    EXPECT_EQ(c.chars, (int)SendDlgItemMessageW(dialog_, kEdit, EM_GETLIMITTEXT, 0, 0));
    int low = 0, high = 0;
    SendDlgItemMessageW(dialog_, kUpDown, UDM_GETRANGE32, (WPARAM)&low, (LPARAM)&high);
    EXPECT_EQ(c.min, low);
    EXPECT_EQ(c.max, high);
  }
}

TEST_F(DialogControlsTest, GetEditTextAllocCopiesText) {
  // An empty edit and an id with no control both give null.
  EXPECT_EQ(nullptr, GetEditTextAlloc(dialog_, kEdit, EDIT_TEXT_PLAIN));
  EXPECT_EQ(nullptr, GetEditTextAlloc(dialog_, 999, EDIT_TEXT_PLAIN));  // no such control
  SetDlgItemTextW(dialog_, kEdit, L"C:\\Tools\\Gr\u00FC\u00DFe.exe");
  wchar_t* text = GetEditTextAlloc(dialog_, kEdit, EDIT_TEXT_PLAIN);
  ASSERT_TRUE(text != nullptr);
  EXPECT_STREQ(L"C:\\Tools\\Gr\u00FC\u00DFe.exe", text);
  // The copy comes from the process heap, is at least length plus NUL, and the caller frees it
  // with HeapFree.
  EXPECT_GE(HeapSize(GetProcessHeap(), 0, text), (wcslen(text) + 1) * sizeof(wchar_t));
  HeapFree(GetProcessHeap(), 0, text);
}

TEST_F(DialogControlsTest, GetEditTextAllocExpandsAndMakesPathsAbsolute) {
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring folder(program);
  // Relative names are expected to resolve against the test program's folder, not the current
  // directory.
  folder.resize(folder.rfind(L'\\'));
  std::wstring parent = folder.substr(0, folder.rfind(L'\\'));
  SetEnvironmentVariableW(L"VN_DLG_TOOLS", L"C:\\Tools");
  struct Case {
    std::wstring text, expect;
  } cases[] = {
      {L"%VN_DLG_TOOLS%\\x.exe", L"C:\\Tools\\x.exe"},
      {L"tool.exe", folder + L"\\tool.exe"},
      {L"..\\a.txt", parent + L"\\a.txt"},
      {L"C:\\abs\\b.exe", L"C:\\abs\\b.exe"},
      {L"%VN_DLG_UNSET%\\c.exe", L"%VN_DLG_UNSET%\\c.exe"},  // no absolute form: as expanded
      {L"\\\\server\\share\\d.exe", L"\\\\server\\share\\d.exe"},
  };
  for (const Case& c : cases) {
    SetDlgItemTextW(dialog_, kEdit, c.text.c_str());
    wchar_t* text = GetEditTextAlloc(dialog_, kEdit, EDIT_TEXT_ABSOLUTE_PATH);
    ASSERT_TRUE(text != nullptr);
    EXPECT_EQ(c.expect, std::wstring(text));
    HeapFree(GetProcessHeap(), 0, text);
  }
  SetEnvironmentVariableW(L"VN_DLG_TOOLS", nullptr);
  SetDlgItemTextW(dialog_, kEdit, L"");
  // Empty text gives null in the absolute-path mode as well.
  EXPECT_EQ(nullptr, GetEditTextAlloc(dialog_, kEdit, EDIT_TEXT_ABSOLUTE_PATH));
}

TEST_F(DialogControlsTest, PlaceControlInFrameByPercent) {
  // Frame at (20, 30), 200 wide and 100 high. Each percentage is taken of the frame's size: x = 50
  // gives left 20 + 100 = 120, w = 50 gives width 100; 33% of 200 is 66, so the left is 86. A zero
  // or negative value keeps that coordinate or size as it was.
  MoveWindow(GetDlgItem(dialog_, kPlacementFrameId), 20, 30, 200, 100, FALSE);
  struct Case {
    int x, y, w, h;
    RECT expect;  // left, top, right, bottom
  } cases[] = {
      {0, 0, 0, 0, {5, 6, 45, 18}},        // nothing given: stays
      {-5, -1, -100, -2, {5, 6, 45, 18}},  // negative: stays
      {50, 0, 0, 0, {120, 6, 160, 18}},
      {0, 25, 0, 0, {5, 55, 45, 67}},
      {10, 10, 50, 50, {40, 40, 140, 90}},
      {0, 0, 100, 100, {5, 6, 205, 106}},
      {33, 33, 0, 0, {86, 63, 126, 75}},   // 66 and 33: rounded down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.w << " " << c.h);
    // Reset to (5, 6), 40 by 12 before each case, since the previous case moved it.
    MoveWindow(GetDlgItem(dialog_, kOther), 5, 6, 40, 12, FALSE);
    PlaceControlInFrame(dialog_, kOther, c.x, c.y, c.w, c.h);
    RECT r = ClientRectOf(kOther);
    EXPECT_EQ(c.expect.left, r.left);
    EXPECT_EQ(c.expect.top, r.top);
    EXPECT_EQ(c.expect.right, r.right);
    EXPECT_EQ(c.expect.bottom, r.bottom);
  }
}

}  // namespace

// The real dialogs come from their library at the first call: each opens
// (its hook sees it) and its answer, a cancel, comes back as the dialog gave it.
int g_DialogsOpened;
// Counts each dialog when it is initialised and posts a cancel, which is handled once the dialog's
// own message loop runs and closes it without input.
UINT_PTR CALLBACK CloseAtOnce(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return 0;
  ++g_DialogsOpened;
  // The file dialogs' hook window is a child of the dialog itself.
  PostMessageW(GetAncestor(dialog, GA_ROOT), WM_COMMAND, IDCANCEL, 0);
  return 1;
}

TEST(CommonDialogs, EachComesFromItsLibraryOpensAndAnswers) {
  g_DialogsOpened = 0;
  COLORREF custom[16] = {};
  // Only the size member is set in the initializer; every other field starts at zero.
  CHOOSECOLORW color = {sizeof color};
  color.lpCustColors = custom;
  color.Flags = CC_ENABLEHOOK;
  color.lpfnHook = CloseAtOnce;
  // A cancelled dialog makes each entry point return FALSE.
  EXPECT_FALSE(g_DialogSeams.ChooseColorFn(&color));
  EXPECT_EQ(1, g_DialogsOpened) << "colour";

  LOGFONTW font = {};
  lstrcpyW(font.lfFaceName, L"Tahoma");
  CHOOSEFONTW cf = {sizeof cf};
  cf.lpLogFont = &font;
  cf.Flags = CF_ENABLEHOOK | CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS;
  cf.lpfnHook = CloseAtOnce;
  EXPECT_FALSE(g_DialogSeams.ChooseFontFn(&cf));
  EXPECT_EQ(2, g_DialogsOpened) << "font";

  wchar_t file[MAX_PATH] = L"";
  for (bool save : {false, true}) {
    OPENFILENAMEW ofn = {sizeof ofn};
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_ENABLEHOOK | OFN_EXPLORER;
    ofn.lpfnHook = CloseAtOnce;
    EXPECT_FALSE(save ? g_DialogSeams.GetSaveFileNameFn(&ofn) : g_DialogSeams.GetOpenFileNameFn(&ofn));
    // The count carries over, so the open dialog is the third and the save dialog the fourth.
    EXPECT_EQ(save ? 4 : 3, g_DialogsOpened) << (save ? "save" : "open");
  }
}
