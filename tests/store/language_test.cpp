#include "store/language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dialoghelpers.h"
#include "resources/resource.h"
#include "state.h"
#include "store/items.h"
#include "store/outlets.h"
#include "support/settings_env.h"
#include "support/test_support.h"

namespace {

// Whether a library file is mapped by this process: a mapped image cannot
// be opened for writing (a library mapped as resources has no module name
// to look it up by).
bool Mapped(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(f);
  return false;
}

TEST(IsLanguageFileName, AcceptsPlainDllNamesOnly) {
  struct Case {
    const wchar_t* Name;
    int Want;
  } cases[] = {
      {L"English.dll", 1},
      {L"english.DLL", 1},
      {L"a.dll", 1},
      {L"Chinese (Simplified).dll", 1},
      {L"..\\English.dll", 0},
      {L"../English.dll", 0},
      {L"sub\\English.dll", 0},
      {L"C:\\Windows\\English.dll", 0},
      {L"C:English.dll", 0},
      {L"\\\\server\\share\\English.dll", 0},
      {L"English.dll:stream", 0},
      {L"English.exe", 0},
      {L"English", 0},
      {L"English.dll ", 0},
      {L".dll", 0},
      {L"..dll", 0},
      {L"Japanese", 0},
      {L"", 0},
      {L"Eng\tlish.dll", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Want, IsLanguageFileName(c.Name)) << "case " << (&c - cases);
  EXPECT_EQ(0, IsLanguageFileName(nullptr));
  std::wstring longName(256, L'x');
  EXPECT_EQ(0, IsLanguageFileName((longName + L".dll").c_str()));
  EXPECT_EQ(1, IsLanguageFileName((std::wstring(250, L'x') + L".dll").c_str()));
}

TEST(IsLanguageVersionAccepted, DigitPointDigitDigitFrom421) {
  struct Case {
    const wchar_t* Text;
    int Want;
  } cases[] = {
      {L"4.21", 1}, {L"4.22", 1}, {L"5.00", 1}, {L"9.99", 1},
      {L"4.20", 0}, {L"3.99", 0}, {L"0.00", 0},
      {L"4,21", 0}, {L"4.2", 0},  {L"4.210", 0}, {L"4.2a", 0}, {L"a.21", 0},
      {L"5.0:", 0},  // the bare arithmetic would take this for 5.0x
      {L"\xFF14.21", 0},  // full-width digit four
      {L"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Want, IsLanguageVersionAccepted(c.Text)) << "case " << (&c - cases);
  EXPECT_EQ(0, IsLanguageVersionAccepted(nullptr));
}

// A program folder of its own, with Languages\ and, when asked, Language.ini.
class LanguageTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_App;
    g_App.LangModule = nullptr;
    g_App.LangFile[0] = 0;
    g_App.LangId = 0;
    g_App.RunState = 0;
    g_App.Settings.PendingSave = 0;
    wsprintfW(g_App.ProgramPath, L"%s\\Vantrel.exe", dir_.Path.c_str());
    ASSERT_TRUE(CreateDirectoryW(dir_.File(L"Languages").c_str(), nullptr));
  }
  void TearDown() override {
    FreeLanguageLibrary();
    RestoreAppState(saved_);
  }

  // Copies fixture lang_<kind>.dll to Languages\<name>.
  void AddLibrary(const wchar_t* kind, const wchar_t* name) {
    std::wstring from = FixturePath((std::wstring(L"lang_") + kind + L".dll").c_str());
    ASSERT_TRUE(CopyFileW(from.c_str(), Lang(name).c_str(), FALSE)) << "fixture " << kind;
  }
  void WriteIndex(const std::wstring& text) { ASSERT_TRUE(WriteUtf16File(Lang(L"Language.ini"), text)); }
  std::wstring Lang(const wchar_t* name) const { return dir_.Path + L"\\Languages\\" + name; }
  void SetLanguageFile(const wchar_t* name) { lstrcpynW(g_App.LangFile, name, 260); }

  static std::wstring Hex(unsigned v) {
    wchar_t buf[16];
    wsprintfW(buf, L"0x%04x", v);
    return buf;
  }

  TempDir dir_;
  AppState saved_;
};

TEST_F(LanguageTest, LoadsOnlyRecentEnoughLibraries) {
  struct Case {
    const wchar_t* Kind;
    bool Loads;
  } cases[] = {
      {L"v421", true}, {L"v500", true}, {L"v999", true},
      {L"v420", false}, {L"comma", false}, {L"short", false}, {L"long", false}, {L"letter", false},
  };
  for (const Case& c : cases) {
    std::wstring name = std::wstring(L"T") + c.Kind + L".dll";
    AddLibrary(c.Kind, name.c_str());
    HMODULE m = LoadLanguageDll(name.c_str());
    EXPECT_EQ(c.Loads, m != nullptr) << "library " << (&c - cases);
    if (m) {
      FreeLibrary(m);
    } else {
      // A refused library is not kept loaded.
      EXPECT_FALSE(Mapped(Lang(name.c_str())));
    }
  }
  EXPECT_EQ(nullptr, LoadLanguageDll(L"Missing.dll"));
}

TEST_F(LanguageTest, NamesThatLeaveTheFolderAreNotLoaded) {
  std::wstring outside = dir_.File(L"Outside.dll");
  ASSERT_TRUE(CopyFileW(FixturePath(L"lang_v421.dll").c_str(), outside.c_str(), FALSE));
  EXPECT_EQ(nullptr, LoadLanguageDll(L"..\\Outside.dll"));
  EXPECT_EQ(nullptr, LoadLanguageDll(outside.c_str()));
  EXPECT_FALSE(Mapped(outside));
}

TEST_F(LanguageTest, StoredNameOutsideTheFolderFallsBackAndIsReplaced) {
  ASSERT_TRUE(CopyFileW(FixturePath(L"lang_v421.dll").c_str(), dir_.File(L"Outside.dll").c_str(), FALSE));
  AddLibrary(L"v421", L"English.dll");
  SetLanguageFile(L"..\\Outside.dll");
  SetLanguage(nullptr);
  EXPECT_STREQ(L"English.dll", g_App.LangFile);
  ASSERT_NE(nullptr, g_App.LangModule);
  EXPECT_FALSE(Mapped(dir_.File(L"Outside.dll")));
  // The replacement is saved.
  EXPECT_TRUE(g_App.RunState & RS_TRACK_CHANGES);
  EXPECT_EQ(1, g_App.Settings.PendingSave);
}

TEST_F(LanguageTest, DefaultFollowsTheUserLanguage) {
  LANGID user = GetUserDefaultLangID();
  ASSERT_NE(0x0411, user) << "a Japanese user takes the built-in resources";
  AddLibrary(L"v421", L"Mine.dll");
  AddLibrary(L"v500", L"English.dll");
  WriteIndex(L"; languages\r\n\r\n[Other]\r\nLID01=0x0401\r\n\r\n[Mine]\r\nLID01=0x0C0A ; Spanish\r\nLID02=" +
             Hex(user) + L"\r\nResourceLangID=0x0a\r\nResourceSubLangID=0x03\r\n");
  ChooseDefaultLanguage();
  EXPECT_STREQ(L"Mine.dll", g_App.LangFile);
  EXPECT_TRUE(Mapped(Lang(L"Mine.dll")));
  wchar_t name[32] = L"";
  LoadStringW(g_App.LangModule, 301, name, 32);
  EXPECT_STREQ(L"Test v421", name);
  EXPECT_EQ(MAKELANGID(0x0a, 0x03), g_App.LangId);
}

TEST_F(LanguageTest, DefaultFallsBackToEnglishThenBuiltIn) {
  LANGID user = GetUserDefaultLangID();
  ASSERT_NE(0x0411, user);
  // The matching library is missing; a gap in the LID numbers ends a section.
  WriteIndex(L"[Gone]\r\nLID01=" + Hex(user) + L"\r\n[Gap]\r\nLID01=0x0401\r\nLID03=" + Hex(user) + L"\r\n");
  AddLibrary(L"v421", L"English.dll");
  ChooseDefaultLanguage();
  EXPECT_STREQ(L"English.dll", g_App.LangFile);
  EXPECT_NE(nullptr, g_App.LangModule);
  FreeLanguageLibrary();

  ASSERT_TRUE(DeleteFileW(Lang(L"English.dll").c_str()));
  SetLanguageFile(L"Gone.dll");
  ChooseDefaultLanguage();
  EXPECT_EQ(nullptr, g_App.LangModule);
  EXPECT_STREQ(kBuiltinLanguage, g_App.LangFile);
  EXPECT_EQ(kBuiltinResourceLanguage, g_App.LangId);
}

// A settings file read again that names no language: the default chosen
// takes the place of the library in use, which is let go, also when the
// built-in resources are all that is left.
TEST_F(LanguageTest, DefaultReplacesTheLibraryInUse) {
  LANGID user = GetUserDefaultLangID();
  ASSERT_NE(0x0411, user);
  AddLibrary(L"v421", L"Mine.dll");
  // Nothing to fall back on but the built-in resources.
  SetLanguageFile(L"Mine.dll");
  SetLanguage(nullptr);
  ASSERT_TRUE(Mapped(Lang(L"Mine.dll")));
  ChooseDefaultLanguage();
  EXPECT_STREQ(kBuiltinLanguage, g_App.LangFile);
  EXPECT_EQ(nullptr, g_App.LangModule) << "the built-in resources are in use, no library";
  EXPECT_FALSE(Mapped(Lang(L"Mine.dll"))) << "the library in use before stays mapped";

  // English.dll to fall back on.
  AddLibrary(L"v500", L"English.dll");
  SetLanguageFile(L"Mine.dll");
  SetLanguage(nullptr);
  ASSERT_TRUE(Mapped(Lang(L"Mine.dll")));
  ChooseDefaultLanguage();
  EXPECT_STREQ(L"English.dll", g_App.LangFile);
  EXPECT_FALSE(Mapped(Lang(L"Mine.dll"))) << "the library in use before stays mapped";
  wchar_t name[32] = L"";
  LoadStringW(g_App.LangModule, 301, name, 32);
  EXPECT_STREQ(L"Test v500", name);
}

TEST_F(LanguageTest, SectionNamesThatCannotBeLibrariesAreSkipped) {
  LANGID user = GetUserDefaultLangID();
  AddLibrary(L"v421", L"English.dll");
  AddLibrary(L"v500", L"Evil.dll");
  // A section name with a folder part, and an overlong one that ends the walk.
  WriteIndex(L"[..\\Languages\\Evil]\r\nLID01=" + Hex(user) + L"\r\n[" + std::wstring(300, L'x') +
             L"]\r\nLID01=0x0401\r\n[Evil]\r\nLID01=" + Hex(user) + L"\r\n");
  ChooseDefaultLanguage();
  EXPECT_STREQ(L"English.dll", g_App.LangFile);
}

TEST_F(LanguageTest, ResourceLanguageFromTheIndex) {
  struct Case {
    const wchar_t* Index;  // nullptr: no Language.ini
    LANGID Want;
  } cases[] = {
      {L"[English]\r\nResourceLangID=0x09\r\nResourceSubLangID=0x00\r\n", 0x0009},
      {L"[English]\r\nResourceLangID=0x09\r\nResourceSubLangID=0x01\r\n", 0x0409},
      {L"[English]\r\nResourceLangID=0x07\r\n", 0x0009},                      // both keys needed
      {L"[Other]\r\nResourceLangID=0x07\r\nResourceSubLangID=0x01\r\n", 0x0009},
      {nullptr, 0x0009},
  };
  SetLanguageFile(L"English.dll");
  for (const Case& c : cases) {
    DeleteFileW(Lang(L"Language.ini").c_str());
    if (c.Index) WriteIndex(c.Index);
    EXPECT_EQ(c.Want, SelectResourceLanguage()) << "case " << (&c - cases);
    EXPECT_EQ(c.Want, g_App.LangId);
  }
  SetLanguageFile(kBuiltinLanguage);
  EXPECT_EQ(kBuiltinResourceLanguage, SelectResourceLanguage());
}

TEST_F(LanguageTest, AnsiIndexIsReadAfterConversion) {
  ASSERT_TRUE(WriteFileBytes(Lang(L"Language.ini"), "[English]\r\nResourceLangID=0x09\r\nResourceSubLangID=0x02\r\n"));
  SetLanguageFile(L"English.dll");
  EXPECT_EQ(0x0809, SelectResourceLanguage());
}

TEST_F(LanguageTest, ShippedEnglishLibraryAndIndex) {
  for (const wchar_t* f : {L"English.dll", L"Language.ini"}) {
    std::wstring from = FixturePath((std::wstring(L"..\\Languages\\") + f).c_str());
    ASSERT_TRUE(CopyFileW(from.c_str(), Lang(f).c_str(), FALSE)) << "built " << (f[0] == L'E' ? "library" : "index");
  }
  SetLanguage(L"English.dll");
  ASSERT_NE(nullptr, g_App.LangModule);
  EXPECT_EQ(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), g_App.LangId);
  wchar_t name[32];
  ASSERT_GT(LoadStringW(g_App.LangModule, 301, name, 32), 0);
  EXPECT_STREQ(L"English", name);
  // The index names it for English-speaking users.
  FreeLanguageLibrary();
  g_App.LangFile[0] = 0;
  if (PRIMARYLANGID(GetUserDefaultLangID()) == LANG_ENGLISH) {
    ChooseDefaultLanguage();
    EXPECT_STREQ(L"English.dll", g_App.LangFile);
  }
}

TEST_F(LanguageTest, SetLanguageSwitchesAndKeepsTheSameName) {
  AddLibrary(L"v421", L"English.dll");
  SetLanguage(L"English.dll");
  HMODULE first = g_App.LangModule;
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(0, g_App.Settings.PendingSave);
  // The same name changes nothing: the library is not reloaded.
  SetLanguage(L"English.dll");
  EXPECT_EQ(first, g_App.LangModule);
  EXPECT_TRUE(Mapped(Lang(L"English.dll")));

  SetLanguage(kBuiltinLanguage);
  EXPECT_EQ(nullptr, g_App.LangModule);
  EXPECT_FALSE(Mapped(Lang(L"English.dll")));
  EXPECT_EQ(kBuiltinResourceLanguage, g_App.LangId);
}

std::vector<std::wstring> g_Told;
int RecordLanguageEvent(int code, INT_PTR arg) {
  if (code == 0x10007) g_Told.push_back((const wchar_t*)arg);
  return 1;
}

// Only a choice of another language reaches the plug-ins, a library's as
// the built-in one's, with the name in use afterwards (a replacement, when
// the chosen library cannot be loaded).
TEST_F(LanguageTest, PluginsHearOfEveryChangeOfLanguageWithTheNameInUse) {
  AddLibrary(L"v421", L"English.dll");
  StoreOutlets saved = g_StoreOutlets;
  g_StoreOutlets.BroadcastPluginEvent = RecordLanguageEvent;
  SetLanguageFile(kBuiltinLanguage);
  struct Case {
    const wchar_t* Chosen;  // null: reload the stored name
    const wchar_t* Told;    // null: nothing
  } cases[] = {
      {L"English.dll", L"English.dll"}, {L"English.dll", nullptr}, {nullptr, nullptr},
      {kBuiltinLanguage, kBuiltinLanguage}, {L"Gone.dll", L"English.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Chosen ? c.Chosen : L"(reload)");
    g_Told.clear();
    SetLanguage(c.Chosen);
    EXPECT_EQ(c.Told ? std::vector<std::wstring>{c.Told} : std::vector<std::wstring>{}, g_Told);
  }
  g_StoreOutlets = saved;
}

// Two threads: a launch's thread holds the library it reads a text from (a
// question, an error box) when the window's thread chooses another
// language. The library it holds stays loaded and readable until it lets
// it go, and goes then.
struct LibraryReader {
  HANDLE Reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  wchar_t Text[64] = L"";
  ~LibraryReader() {
    CloseHandle(Reached);
    CloseHandle(Release);
    CloseHandle(Done);
  }
  static DWORD WINAPI Run(LPVOID p) {
    LibraryReader* r = (LibraryReader*)p;
    HMODULE held = HoldLanguageModule();
    SetEvent(r->Reached);
    WaitForSingleObject(r->Release, 5000);
    if (!held || LoadStringW(held, IDS_LANG_NAME, r->Text, 64) <= 0) r->Text[0] = 0;
    ReleaseLanguageModule(held);
    SetEvent(r->Done);
    return 0;
  }
};

TEST_F(LanguageTest, ALibraryReplacedWhileAnotherThreadReadsItGoesWhenThatThreadIsDone) {
  AddLibrary(L"v500", L"First.dll");
  AddLibrary(L"v999", L"Second.dll");
  SetLanguage(L"First.dll");
  ASSERT_TRUE(Mapped(Lang(L"First.dll")));
  for (const wchar_t* next : {L"Second.dll", kBuiltinLanguage}) {
    SCOPED_TRACE(next);
    LibraryReader reader;
    HANDLE t = CreateThread(nullptr, 0, LibraryReader::Run, &reader, 0, nullptr);
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(reader.Reached, 5000));
    SetLanguage(next);
    EXPECT_STREQ(next, g_App.LangFile);
    EXPECT_TRUE(Mapped(Lang(L"First.dll"))) << "freed under the reader";
    SetEvent(reader.Release);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(reader.Done, 5000));
    WaitForSingleObject(t, 5000);
    CloseHandle(t);
    EXPECT_STREQ(L"Test v500", reader.Text);
    EXPECT_FALSE(Mapped(Lang(L"First.dll"))) << "kept after its last reader";
    SetLanguage(L"First.dll");
  }
  SetLanguage(kBuiltinLanguage);
  EXPECT_FALSE(Mapped(Lang(L"First.dll")));
  EXPECT_FALSE(Mapped(Lang(L"Second.dll")));
}

// The held library is chosen again and replaced again before its reader is
// done. Loaded as a module elsewhere in the process, each choice of it is
// that one handle with a reference more: each of them goes.
TEST_F(LanguageTest, ALibraryReplacedTwiceWhileHeldGivesBackEachReference) {
  AddLibrary(L"v500", L"First.dll");
  AddLibrary(L"v999", L"Second.dll");
  HMODULE elsewhere = LoadLibraryW(Lang(L"First.dll").c_str());
  ASSERT_NE(nullptr, elsewhere);
  SetLanguage(L"First.dll");
  ASSERT_EQ(elsewhere, g_App.LangModule) << "not the one handle";
  LibraryReader reader;
  HANDLE t = CreateThread(nullptr, 0, LibraryReader::Run, &reader, 0, nullptr);
  ASSERT_NE(nullptr, t);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(reader.Reached, 5000));
  for (const wchar_t* next : {L"Second.dll", L"First.dll", L"Second.dll"}) SetLanguage(next);
  SetEvent(reader.Release);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(reader.Done, 5000));
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  EXPECT_STREQ(L"Test v500", reader.Text);
  FreeLibrary(elsewhere);
  EXPECT_FALSE(Mapped(Lang(L"First.dll"))) << "a reference kept after its last reader";
  SetLanguage(kBuiltinLanguage);
  EXPECT_FALSE(Mapped(Lang(L"Second.dll")));
}

// A launch's thread shows boxes and the store names things while the
// window's thread switches between two libraries again and again: every
// text is one library's whole text, never the built-in one of a moment
// without a library, nor a read of one freed meanwhile.
struct SwitchReader {
  volatile LONG Stop = 0;
  volatile LONG Reads = 0;
  volatile LONG Wrong = 0;
  static bool Whole(const wchar_t* t) { return !wcscmp(t, L"Test v500") || !wcscmp(t, L"Test v999"); }
  static DWORD WINAPI Run(LPVOID p) {
    SwitchReader* r = (SwitchReader*)p;
    while (!r->Stop) {
      wchar_t text[64];
      LoadStoreString(IDS_LANG_NAME, text, 64);
      if (!Whole(text)) InterlockedIncrement(&r->Wrong);
      ShowMessageF(IDS_LANG_NAME, MB_OK);
      InterlockedIncrement(&r->Reads);
    }
    return 0;
  }
};
SwitchReader* g_Switch;

TEST_F(LanguageTest, TextsReadOnAnotherThreadWhileTheLanguageChangesAreAlwaysOneLibrarys) {
  AddLibrary(L"v500", L"First.dll");
  AddLibrary(L"v999", L"Second.dll");
  SetLanguage(L"First.dll");
  SwitchReader reader;
  g_Switch = &reader;
  DialogSeams seams = g_DialogSeams;
  g_DialogSeams.MessageBoxFn = [](HWND, int, const wchar_t* text, const wchar_t*, UINT) {
    if (!SwitchReader::Whole(text)) InterlockedIncrement(&g_Switch->Wrong);
    return IDOK;
  };
  HANDLE t = CreateThread(nullptr, 0, SwitchReader::Run, &reader, 0, nullptr);
  ASSERT_NE(nullptr, t);
  int switches = 0;
  // 1.5 s of switching and at least 100 reads, however late a loaded
  // machine starts the reader.
  for (DWORD start = GetTickCount(), spent = 0;
       !reader.Wrong && spent < 30000 && (spent < 1500 || reader.Reads < 100);
       ++switches, spent = GetTickCount() - start)
    SetLanguage(switches % 2 ? L"First.dll" : L"Second.dll");
  InterlockedExchange(&reader.Stop, 1);
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  g_DialogSeams = seams;
  EXPECT_GE(reader.Reads, 100);
  EXPECT_EQ(0, reader.Wrong) << reader.Reads << " reads, " << switches << " switches";
}

}  // namespace
