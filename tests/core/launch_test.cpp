// The launch road: command lines built from registry templates, the
// clipboard and extra arguments (bounded), creation flags, window
// conditions, and which system call, verb, flags and token each kind of
// launch takes for each elevation (recorded through the platform seam).
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <thread>
#include <vector>

#include "core/commands.h"
#include "core/fileops.h"
#include "core/launch.h"
#include "core/fileops.h"
#include "core/menucmd.h"
#include "core/procwatch.h"
#include "core/showhide.h"
#include "core/startup.h"
#include "core/hookbind.h"
#include "render/paint.h"
#include "state.h"
#include "store/history.h"
#include "store/items.h"
#include "store/lists.h"
#include "store/outlets.h"
#include "support/test_support.h"

namespace {

// --- command templates ----------------------------------------------------------

TEST(CommandTemplateTest, PlaceholdersAreSubstitutedNeverFormatted) {
  // The path holds a space, so the cases show where quotes come from: the template's own quotes
  // around "%1", or the quotes added when a template without a placeholder gets the path appended.
  // An unquoted %1 or %L inserts the path bare.
  const wchar_t* path = L"C:\\d\\a b.txt";
  struct Case {
    const wchar_t* tmpl;
    const wchar_t* params;
    const wchar_t* want;
    // Worked numbers: the quoted program "C:\v.exe" is 10 characters, giving 11; the bare C:\v.exe
    // is 8, giving 9; v.exe is 5, giving 6.
    int program;  // length of the program part + 1
  } cases[] = {
      {L"\"C:\\v.exe\" \"%1\"", nullptr, L"\"C:\\v.exe\" \"C:\\d\\a b.txt\"", 11},
      {L"\"C:\\v.exe\" \"%1\" %*", L"-x", L"\"C:\\v.exe\" \"C:\\d\\a b.txt\" -x", 11},
      {L"C:\\v.exe %L", L"-p", L"C:\\v.exe C:\\d\\a b.txt -p", 9},
      {L"C:\\v.exe", nullptr, L"C:\\v.exe \"C:\\d\\a b.txt\"", 9},
      {L"C:\\v.exe", L"-p", L"C:\\v.exe \"C:\\d\\a b.txt\" -p", 9},
      {L"v.exe \"%1\" %2 %3", L"-p", L"v.exe \"C:\\d\\a b.txt\" -p ", 6},
      {L"v.exe %1 %*", nullptr, L"v.exe C:\\d\\a b.txt ", 6},
      // printf directives in registry text are plain text to us.
      {L"v.exe %s%n%x \"%1\"", nullptr, L"v.exe  \"C:\\d\\a b.txt\"", 6},
      {L"v.exe 100%% \"%1\" %I", nullptr, L"v.exe 100% \"C:\\d\\a b.txt\" ", 6},
      {L"v.exe \"%1\" %", nullptr, L"v.exe \"C:\\d\\a b.txt\" %", 6},
      {L"v.exe %~* \"%1\"", L"-q", L"v.exe -q \"C:\\d\\a b.txt\"", 6},
  };
  wchar_t out[256];
  for (const Case& c : cases) {
    // Starts at -1 so that a call which never writes the program length fails the comparison
    // below.
    int program = -1;
    ASSERT_EQ(1, FillCommandTemplate(c.tmpl, path, c.params, out, 256, &program)) << c.want;
    EXPECT_STREQ(c.want, out);
    EXPECT_EQ(c.program, program) << c.want;
  }
}

TEST(CommandTemplateTest, TooLongFailsInsteadOfOverflowing) {
  wchar_t out[32];
  // Filled with '#' so the check below shows that a refused call still writes a terminator at the
  // start.
  for (int i = 0; i < 32; ++i) out[i] = L'#';
  // At 40 characters it cannot fit in 32 slots together with the template, so every call that uses
  // it must return 0.
  std::wstring longPath(40, L'a');
  int program = -1;
  // Each limit: template alone, path, appended path, parameters.
  EXPECT_EQ(0, FillCommandTemplate(L"v.exe \"%1\"", longPath.c_str(), nullptr, out, 32, &program));
  EXPECT_EQ(0, FillCommandTemplate(L"v.exe", L"C:\\x.txt", longPath.c_str(), out, 32, &program));
  EXPECT_EQ(0, FillCommandTemplate(std::wstring(40, L'v').c_str(), L"C:\\x", nullptr, out, 32, &program));
  EXPECT_EQ(L'\0', out[0]);
  // A refused call also sets the program length to 0 instead of leaving the -1 it was given.
  EXPECT_EQ(0, program);
  // Exactly full: 31 characters and the terminator.
  EXPECT_EQ(1, FillCommandTemplate(L"v %1", std::wstring(29, L'p').c_str(), nullptr, out, 32, nullptr));
  EXPECT_EQ(31u, wcslen(out));
  EXPECT_EQ(0, FillCommandTemplate(L"v %1", std::wstring(30, L'p').c_str(), nullptr, out, 32, nullptr));
}

// Cases for InsertClipboardText: the placeholder matches in any case and only its first occurrence
// is replaced. Without a placeholder the text is appended after a blank, or directly when noBlank
// is set. Size counts the terminator: "-a " plus 10 digits is 13 characters and fits in 14, but 11
// digits need 15, so the call returns 0 and leaves the buffer as it was.
TEST(ArgumentTest, ClipboardPlaceholderAndAppending) {
  struct Case {
    const wchar_t* command;
    const wchar_t* text;
    int noBlank;
    int size;
    int ok;
    const wchar_t* want;
  } cases[] = {
      {L"-a <clipboard> -b", L"\"a b\" c", 0, 64, 1, L"-a \"a b\" c -b"},
      {L"-a <CLIPBOARD> -b", L"x", 0, 64, 1, L"-a x -b"},
      {L"<clipboard><clipboard>", L"x", 0, 64, 1, L"x<clipboard>"},  // the first only
      {L"-a", L"x", 0, 64, 1, L"-a x"},
      {L"http://h/?q=", L"x", 1, 64, 1, L"http://h/?q=x"},
      {L"", L"x", 0, 64, 1, L"x"},
      {L"-a <clipboard>", L"0123456789", 0, 14, 1, L"-a 0123456789"},
      {L"-a <clipboard>", L"01234567890", 0, 14, 0, L"-a <clipboard>"},
      {L"-abcdefgh", L"012", 0, 14, 1, L"-abcdefgh 012"},
      {L"-abcdefgh", L"0123", 0, 14, 0, L"-abcdefgh"},
  };
  for (const Case& c : cases) {
    wchar_t buf[64];
    // InsertClipboardText works in place, so each case copies its command into a fresh buffer
    // first.
    lstrcpyW(buf, c.command);
    EXPECT_EQ(c.ok, InsertClipboardText(buf, c.size, c.text, c.noBlank)) << c.want;
    EXPECT_STREQ(c.want, buf);
  }
  // AppendArgument checks against the buffer size of 8. A null or empty argument adds nothing, not
  // even the blank, and still succeeds. "ab cd e" is 7 characters plus the terminator. Adding " f"
  // would need 10, so the call is refused and the text is kept.
  wchar_t buf[8] = L"ab";
  EXPECT_EQ(1, AppendArgument(buf, 8, L"cd"));
  EXPECT_STREQ(L"ab cd", buf);
  EXPECT_EQ(1, AppendArgument(buf, 8, nullptr));
  EXPECT_EQ(1, AppendArgument(buf, 8, L""));
  EXPECT_EQ(1, AppendArgument(buf, 8, L"e"));
  EXPECT_STREQ(L"ab cd e", buf);
  EXPECT_EQ(0, AppendArgument(buf, 8, L"f"));
  EXPECT_STREQ(L"ab cd e", buf);
  // Into an empty buffer no leading blank is added: "xyz" plus the terminator fills all 4 slots.
  wchar_t empty[4] = L"";
  EXPECT_EQ(1, AppendArgument(empty, 4, L"xyz"));
  EXPECT_STREQ(L"xyz", empty);
}

// The predicate JoinClipboardText asks for each piece; the pieces it accepts come out wrapped in
// quotes. The names here are the two pieces the expectations below show quoted.
int IsTwo(const wchar_t* piece) { return !lstrcmpW(piece, L"two") || !lstrcmpW(piece, L"C:\\a b"); }

TEST(ArgumentTest, ClipboardFilesAndText) {
  const wchar_t* files[] = {L"C:\\a b.txt", L"C:\\c.txt"};
  // Only the name with a space is quoted. The result comes from the process heap and must be
  // released with HeapFree; zero files give null instead of an empty string.
  wchar_t* joined = JoinClipboardFiles(files, 2);
  ASSERT_NE(nullptr, joined);
  EXPECT_STREQ(L"\"C:\\a b.txt\" C:\\c.txt", joined);
  HeapFree(GetProcessHeap(), 0, joined);
  EXPECT_EQ(nullptr, JoinClipboardFiles(files, 0));

  // Line breaks and tabs split this text into pieces. Surrounding blanks are trimmed, empty lines
  // drop out, and the pieces are joined with single spaces. "C:\a b" is quoted because the
  // predicate accepts it.
  const wchar_t mixed[] = L"  one \r\n\r\n two\tthree  \n\tC:\\a b\n";
  // ARRAYSIZE counts the terminator, so the stated block size includes it.
  wchar_t* text = JoinClipboardText(mixed, ARRAYSIZE(mixed), IsTwo);
  ASSERT_NE(nullptr, text);
  EXPECT_STREQ(L"one \"two\" three \"C:\\a b\"", text);
  HeapFree(GetProcessHeap(), 0, text);

  // A clipboard block need not hold a terminator: nothing past its end is
  // read, and a terminator inside it still ends the text.
  const struct {
    const wchar_t* Block;
    size_t Chars;
    const wchar_t* Want;
  } bounded[] = {
      {L"one\ttwoXYZ", 7, L"one \"two\""},
      {L"one\0two", 7, L"one"},
      {L"one", 0, L""},
      {L"\r\n\r\n", 2, L""},
  };
  // Chars is the block size in characters. With 7, "one\ttwoXYZ" is read only as far as
  // "one\ttwo", so XYZ never appears. With 0 the result is an empty string, not null.
  for (const auto& c : bounded) {
    SCOPED_TRACE(c.Chars);
    text = JoinClipboardText(c.Block, c.Chars, IsTwo);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ(c.Want, text);
    HeapFree(GetProcessHeap(), 0, text);
  }

  // Text beyond a command line's room is refused, not cut.
  std::wstring huge(kCommandChars + 10, L'x');
  EXPECT_EQ(nullptr, JoinClipboardText(huge.c_str(), huge.size() + 1, IsTwo));
}

// In every case CREATE_UNICODE_ENVIRONMENT is added, and at most one priority class comes out.
// When several class bits are set, as in 0x80|0x4000 or all bits, a single class is chosen. 0
// gives no class at all.
TEST(CreationFlagsTest, OnlyOnePriorityClassAndUnicodeEnvironment) {
  struct Case {
    UINT flag;
    DWORD want;
  } cases[] = {
      {0, CREATE_UNICODE_ENVIRONMENT},
      {0x20, NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT},
      {0x80, HIGH_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT},
      {0x8000, ABOVE_NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT},
      {0x100, REALTIME_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT},
      // Hand-edited: suspended, debugged, new console, detached: all dropped.
      {0x80 | CREATE_SUSPENDED | DEBUG_PROCESS | CREATE_NEW_CONSOLE | DETACHED_PROCESS,
       HIGH_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT},
      {CREATE_SUSPENDED | DEBUG_ONLY_THIS_PROCESS, CREATE_UNICODE_ENVIRONMENT},
      {0xFFFFFFFF, IDLE_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT},
      {0x80 | 0x4000, BELOW_NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, CreationFlagsFromItemFlag(c.flag)) << std::hex << c.flag;
}

TEST(WindowConditionTest, AllOrNoneOfThePairs) {
  // The first condition has only a title and the second only a class. Fields left empty by the
  // zeroing do not constrain a match, as the cases show.
  TargetWindowCondition conds[2] = {};
  lstrcpyW(conds[0].Title, L"report");
  lstrcpyW(conds[1].Class, L"Note");
  struct Case {
    const wchar_t* title;
    const wchar_t* cls;
    UINT options;
    // Cases: with ITEM_MATCH_ALL both pairs must match, ignoring case. With ITEM_SKIP_MATCHING the
    // result is 1 only when neither matches, so "notepad" still counts as a match and gives 0.
    int want;
  } cases[] = {
      {L"Monthly REPORT", L"Notepad", ITEM_MATCH_ALL, 1},
      {L"Monthly REPORT", L"Edit", ITEM_MATCH_ALL, 0},
      {L"Letter", L"Notepad", ITEM_MATCH_ALL, 0},
      {L"Letter", L"Edit", ITEM_SKIP_MATCHING, 1},
      {L"a report", L"Edit", ITEM_SKIP_MATCHING, 0},
      {L"Letter", L"notepad", ITEM_SKIP_MATCHING, 0},
      {L"Letter", L"Edit", 0, 1},  // conditions only count with an option bit
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, WindowMatchesConditions(c.title, c.cls, conds, 2, c.options)) << c.title << " " << c.cls;
}

// --- the road through the seam ----------------------------------------------------

struct Call {
  // One call recorded by a fake. A field the API does not carry stays empty or zero, so an
  // expected Call built with "" or 0 means "not passed". Thread is set by Record.
  std::string Api;
  std::wstring File, Params, Dir, Verb;
  DWORD Flags = 0;
  HANDLE Token = nullptr;
  int Show = 0;
  DWORD Thread = 0;
};
// Launch threads record here as well as the test thread, so every push goes through g_CallLock.
std::vector<Call> g_Calls;
// Pairs of (event code, argument) as broadcast to the plug-ins; the tests read the item reference
// from the second member.
std::vector<std::pair<int, INT_PTR>> g_Events;
// Handed back by FakeElevation. By the case names of the decision table, 2 means limited, 1 means
// elevated and 0 means no elevation information.
int g_Elevation;
HANDLE g_Token;
BOOL g_ShellExecuteOk = TRUE;
HRESULT g_DesktopResult = S_OK;
BOOL g_CreateOk = TRUE;
BOOL g_TokenOk = TRUE;
// The answer FakeConfirm gives to the many-files question; 0 declines it.
int g_ConfirmAnswer = 1;
// The file count the question was asked with; 0 when it was never asked.
int g_Confirmed;
// Initialized once, by the first SetUp of the fixture.
CRITICAL_SECTION g_CallLock;

// Turns a null argument into an empty string, so a missing argument and an empty one compare
// equal.
std::wstring Text(const wchar_t* t) { return t ? t : L""; }
void Record(const Call& c) {
  EnterCriticalSection(&g_CallLock);
  g_Calls.push_back(c);
  // The thread ID is stamped inside the lock, which lets the tests tell a launch thread from the
  // test thread.
  g_Calls.back().Thread = GetCurrentThreadId();
  LeaveCriticalSection(&g_CallLock);
}

int FakeElevation(HANDLE* token) {
  // The token out-pointer may be null, for callers that want only the level.
  if (token) *token = g_Token;
  return g_Elevation;
}
BOOL WINAPI FakeShellExecuteEx(SHELLEXECUTEINFOW* i) {
  Call c;
  c.Api = "ShellExecuteEx";
  // Only the fields the tests compare are kept; nothing is written back into the structure, such
  // as a process handle.
  c.File = Text(i->lpFile);
  c.Params = Text(i->lpParameters);
  c.Dir = Text(i->lpDirectory);
  c.Verb = Text(i->lpVerb);
  c.Show = i->nShow;
  Record(c);
  return g_ShellExecuteOk;
}
HRESULT FakeDesktop(const wchar_t* file, const wchar_t* params, const wchar_t* dir, const wchar_t* verb, int show) {
  Call c;
  c.Api = "Desktop";
  c.File = Text(file);
  c.Params = Text(params);
  c.Dir = Text(dir);
  c.Verb = Text(verb);
  c.Show = show;
  Record(c);
  return g_DesktopResult;
}
BOOL WINAPI FakeCreateProcess(LPCWSTR, LPWSTR cmd, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD flags,
                              LPVOID, LPCWSTR dir, LPSTARTUPINFOW si, LPPROCESS_INFORMATION pi) {
  Call c;
  c.Api = "CreateProcess";
  // The command line, not the application name, is recorded as File, since the launcher puts the
  // quoted program and its arguments there.
  c.File = Text(cmd);
  c.Dir = Text(dir);
  c.Flags = flags;
  // -1 marks a STARTUPINFO whose show state was not meant to be used.
  c.Show = (si->dwFlags & STARTF_USESHOWWINDOW) ? si->wShowWindow : -1;
  Record(c);
  *pi = PROCESS_INFORMATION{};
  return g_CreateOk;
}
BOOL WINAPI FakeCreateWithToken(HANDLE token, DWORD, LPCWSTR, LPWSTR cmd, DWORD flags, LPVOID, LPCWSTR dir,
                                LPSTARTUPINFOW si, LPPROCESS_INFORMATION pi) {
  Call c;
  c.Api = "WithToken";
  c.File = Text(cmd);
  c.Dir = Text(dir);
  c.Flags = flags;
  c.Token = token;
  // Unlike FakeCreateProcess, the show state is taken without looking at dwFlags.
  c.Show = si->wShowWindow;
  Record(c);
  *pi = PROCESS_INFORMATION{};
  return g_TokenOk;
}
HRESULT FakeActivate(const wchar_t* id, const wchar_t* args, DWORD* pid) {
  Call c;
  c.Api = "Activate";
  c.File = Text(id);
  c.Params = Text(args);
  Record(c);
  *pid = 0;
  return REGDB_E_CLASSNOTREG;  // no activation manager, as under Wine
}
int FakeConfirm(int count) {
  g_Confirmed = count;
  return g_ConfirmAnswer;
}
LONG g_RunningAtThreadStart = -1;  // -1: no thread was asked for
bool g_ThreadStartFails = false;
HANDLE WINAPI FakeCreateThread(LPSECURITY_ATTRIBUTES a, SIZE_T size, LPTHREAD_START_ROUTINE proc, LPVOID arg,
                               DWORD flags, LPDWORD id) {
  // Taken at the moment a thread is asked for. The tests expect 1 here, which shows the launcher
  // counts its work before the thread exists.
  g_RunningAtThreadStart = g_App.Core.RunningWork;
  if (g_ThreadStartFails) {
    // Fails the way the real call would, with null and a last error, so the launcher takes its
    // path for a thread that cannot start.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Otherwise a real thread runs the launcher's procedure.
  return ::CreateThread(a, size, proc, arg, flags, id);
}
std::vector<int> g_ScrollResets;
// Called from launch threads, hence the lock around the vector.
void RecordScrollReset(int page) {
  EnterCriticalSection(&g_CallLock);
  g_ScrollResets.push_back(page);
  LeaveCriticalSection(&g_CallLock);
}
int RecordEvent(int code, INT_PTR arg) {
  EnterCriticalSection(&g_CallLock);
  g_Events.push_back({code, arg});
  LeaveCriticalSection(&g_CallLock);
  // Reports the event as handled.
  return 1;
}

// A button whose texts live here.
struct TestButton {
  // The strings own the texts and B points into them.
  std::wstring File, Parameter, Directory;
  ButtonInfo B = {};
  TestButton(UINT type, const wchar_t* file, const wchar_t* param = L"", int flag = 0x20,
             const wchar_t* dir = L"") {
    File = file;
    Parameter = param;
    Directory = dir;
    B.Type = type;
    // An empty text is passed as null, so the launcher sees "no File" rather than an empty one.
    // &File[0] gives the writable pointer the ButtonInfo fields take.
    B.File = File.empty() ? nullptr : &File[0];
    B.Parameter = Parameter.empty() ? nullptr : &Parameter[0];
    B.Directory = Directory.empty() ? nullptr : &Directory[0];
    B.Flag = flag;
    B.WindowStat = SW_SHOWNORMAL;
  }
};

// An extension and class of our own, removed afterwards. Written through
// HKEY_CLASSES_ROOT: Wine does not merge the user's classes into it.
struct TestAssociation {
  std::wstring Ext, Class;
  TestAssociation(const wchar_t* command) {
    wchar_t n[64];
    // The process ID in both names keeps concurrent test processes from sharing or deleting each
    // other's keys.
    wsprintfW(n, L".vnlt%lu", GetCurrentProcessId());
    Ext = n;
    wsprintfW(n, L"VnLaunchTest%lu", GetCurrentProcessId());
    Class = n;
    // The extension's default value names the class, and the class's open command is the template
    // the launcher reads for documents.
    SetValue(Ext, Class);
    SetValue(Class + L"\\shell\\open\\command", command);
  }
  ~TestAssociation() {
    // Both trees are removed, the extension key and the class key with its shell subkeys.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, Ext.c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, Class.c_str());
  }
  static void SetValue(const std::wstring& key, const std::wstring& value) {
    HKEY k;
    // An ASSERT in this void function returns from SetValue only. The constructor then goes on,
    // and the failure shows in the test's result.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
    // The size is in bytes and counts the terminator, as REG_SZ data needs.
    RegSetValueExW(k, nullptr, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
  }
};

class LaunchRoadTest : public testing::Test {
 protected:
  void SetUp() override {
    // A function-local static is initialized once per process, so the critical section is set up
    // on the first SetUp only, however many tests run.
    static bool lockReady = (InitializeCriticalSection(&g_CallLock), true);
    (void)lockReady;
    // Every global the fixture changes is saved here and put back in TearDown, so one test's fakes
    // cannot reach the next test.
    savedPlatform_ = g_LaunchPlatform;
    savedOutlets_ = g_StoreOutlets;
    savedRunState_ = g_App.RunState;
    savedMain_ = g_App.MainWnd;
    // No launcher window by default. The test that needs one to receive a posted message makes its
    // own.
    g_App.MainWnd = nullptr;
    LaunchPlatform& p = g_LaunchPlatform;
    // Reset first, so any entry not assigned below keeps the value of a default-constructed
    // LaunchPlatform.
    p = LaunchPlatform{};
    p.GetElevation = FakeElevation;
    p.ShellExecuteExW = FakeShellExecuteEx;
    p.ShellExecuteViaDesktop = FakeDesktop;
    p.CreateProcessW = FakeCreateProcess;
    p.CreateProcessWithTokenW = FakeCreateWithToken;
    p.ActivateApplication = FakeActivate;
    p.ConfirmManyFiles = FakeConfirm;
    p.CreateThread = FakeCreateThread;
    p.ResetPageScroll = RecordScrollReset;
    // Plug-in broadcasts are recorded instead of sent.
    g_StoreOutlets.BroadcastPluginEvent = RecordEvent;
    // Hooks on: no launch here asks for a process watch by itself.
    g_App.RunState = RS_HOOKS_ON;
    g_Calls.clear();
    g_Events.clear();
    g_Elevation = 2;
    g_Token = nullptr;
    g_ShellExecuteOk = TRUE;
    g_DesktopResult = S_OK;
    g_CreateOk = TRUE;
    g_TokenOk = TRUE;
    g_ConfirmAnswer = 1;
    g_Confirmed = 0;
    g_RunningAtThreadStart = -1;
    g_ThreadStartFails = false;
    g_ScrollResets.clear();
    // No work counted at the start, so the waits for RunningWork to fall to 0 mean this test's
    // launches are finished.
    g_App.Core.RunningWork = 0;
  }
  void TearDown() override {
    g_LaunchPlatform = savedPlatform_;
    g_StoreOutlets = savedOutlets_;
    g_App.RunState = savedRunState_;
    g_App.MainWnd = savedMain_;
  }
  LaunchPlatform savedPlatform_;
  StoreOutlets savedOutlets_;
  LONG savedRunState_ = 0;
  HWND savedMain_ = nullptr;
};

// A handle value the fakes only pass on and compare; no call ever uses it as a real token.
HANDLE const kShellToken = (HANDLE)(INT_PTR)0x1234;

TEST_F(LaunchRoadTest, ElevationDecisionTable) {
  // The association gives documents of the test extension a known command, so the expected calls
  // can name viewer.exe.
  TestAssociation assoc(L"\"C:\\tools\\viewer.exe\" /view \"%1\"");
  std::wstring doc = L"C:\\docs\\letter" + assoc.Ext;
  struct Case {
    const char* name;
    int elevation;
    HANDLE token;
    UINT type;  // item type | option bits
    int flag;
    const wchar_t* file;
    const wchar_t* param;
    HRESULT desktop;
    BOOL tokenOk;
    int result;
    // Expected calls, in order: api, file (or command line), params, verb, flags, token.
    std::vector<Call> want;
  };
  const wchar_t* exe = L"C:\\apps\\tool.exe";
  // Dir, Show and Thread are left out of the expectation and not compared by the loop below.
  auto C = [](const char* api, std::wstring file, std::wstring params, std::wstring verb, DWORD flags, HANDLE token) {
    Call c;
    c.Api = api;
    c.File = file;
    c.Params = params;
    c.Verb = verb;
    c.Flags = flags;
    c.Token = token;
    return c;
  };
  const DWORD U = CREATE_UNICODE_ENVIRONMENT;
  Case cases[] = {
      {"limited, normal priority: through the desktop", 2, nullptr, 1, 0x20, exe, L"-a", S_OK, TRUE, 1,
       {C("Desktop", exe, L"-a", L"", 0, nullptr)}},
      {"limited, high priority: CreateProcess", 2, nullptr, 1, 0x80, exe, L"-a", S_OK, TRUE, 1,
       {C("CreateProcess", L"\"C:\\apps\\tool.exe\" -a", L"", L"", HIGH_PRIORITY_CLASS | U, nullptr)}},
      {"hand-edited Flag: suspended, debug and console bits dropped", 2, nullptr, 1,
       0x80 | CREATE_SUSPENDED | DEBUG_PROCESS | CREATE_NEW_CONSOLE, exe, L"", S_OK, TRUE, 1,
       {C("CreateProcess", L"\"C:\\apps\\tool.exe\"", L"", L"", HIGH_PRIORITY_CLASS | U, nullptr)}},
      {"elevated, standard user, high priority: the shell's token", 1, kShellToken, 1 | ITEM_RUN_STANDARD, 0x80, exe,
       L"", S_OK, TRUE, 1,
       {C("WithToken", L"\"C:\\apps\\tool.exe\"", L"", L"", HIGH_PRIORITY_CLASS | U, kShellToken)}},
      {"elevated, standard user, token refused: CreateProcess", 1, kShellToken, 1 | ITEM_RUN_STANDARD, 0x80, exe, L"",
       S_OK, FALSE, 1,
       {C("WithToken", L"\"C:\\apps\\tool.exe\"", L"", L"", HIGH_PRIORITY_CLASS | U, kShellToken),
        C("CreateProcess", L"\"C:\\apps\\tool.exe\"", L"", L"", HIGH_PRIORITY_CLASS | U, nullptr)}},
      {"elevated, standard user, no token kept: CreateProcess", 1, nullptr, 1 | ITEM_RUN_STANDARD, 0x80, exe, L"",
       S_OK, TRUE, 1, {C("CreateProcess", L"\"C:\\apps\\tool.exe\"", L"", L"", HIGH_PRIORITY_CLASS | U, nullptr)}},
      {"elevated, standard user, normal priority: through the desktop", 1, kShellToken, 1 | ITEM_RUN_STANDARD, 0x20,
       exe, L"", S_OK, TRUE, 1, {C("Desktop", exe, L"", L"", 0, nullptr)}},
      {"elevated, plain: ShellExecuteEx as ourselves", 1, kShellToken, 1, 0x20, exe, L"", S_OK, TRUE, 1,
       {C("ShellExecuteEx", exe, L"", L"", 0, nullptr)}},
      {"elevated, run as administrator: nothing to raise", 1, kShellToken, 1 | ITEM_RUN_ADMIN, 0x20, exe, L"", S_OK,
       TRUE, 1, {C("ShellExecuteEx", exe, L"", L"", 0, nullptr)}},
      {"limited, run as administrator: runas through the desktop, never CreateProcess", 2, nullptr,
       1 | ITEM_RUN_ADMIN, 0x80, exe, L"-a", S_OK, TRUE, 1, {C("Desktop", exe, L"-a", L"runas", 0, nullptr)}},
      {"limited, run as administrator, desktop fails: runas by ShellExecuteEx", 2, nullptr, 1 | ITEM_RUN_ADMIN, 0x20,
       exe, L"", E_FAIL, TRUE, 1,
       {C("Desktop", exe, L"", L"runas", 0, nullptr), C("ShellExecuteEx", exe, L"", L"runas", 0, nullptr)}},
      {"limited, document as administrator: the associated program's command", 2, nullptr, 2 | ITEM_RUN_ADMIN, 0x20,
       doc.c_str(), L"", S_OK, TRUE, 1,
       {C("Desktop", L"C:\\tools\\viewer.exe", L"/view \"" + doc + L"\"", L"runas", 0, nullptr)}},
      {"limited, standard user asked: already standard", 2, nullptr, 1 | ITEM_RUN_STANDARD, 0x80, exe, L"", S_OK,
       TRUE, 1, {C("CreateProcess", L"\"C:\\apps\\tool.exe\"", L"", L"", HIGH_PRIORITY_CLASS | U, nullptr)}},
      {"no elevation information (as under Wine): desktop first", 0, nullptr, 1, 0x20, exe, L"", E_FAIL, TRUE, 1,
       {C("Desktop", exe, L"", L"", 0, nullptr), C("ShellExecuteEx", exe, L"", L"", 0, nullptr)}},
      {"document with a parameter: associated program, parameter after", 2, nullptr, 2, 0x20, doc.c_str(), L"-p",
       S_OK, TRUE, 1, {C("Desktop", L"C:\\tools\\viewer.exe", L"/view \"" + doc + L"\" -p", L"", 0, nullptr)}},
      {"document, high priority: CreateProcess with the association", 2, nullptr, 2, 0x80, doc.c_str(), L"", S_OK,
       TRUE, 1,
       {C("CreateProcess", L"\"C:\\tools\\viewer.exe\" /view \"" + doc + L"\"", L"", L"", HIGH_PRIORITY_CLASS | U,
          nullptr)}},
      {"URL: File directly followed by the Parameter", 2, nullptr, 4, 0x20, L"https://example.invalid/q?", L"x=1",
       S_OK, TRUE, 1, {C("Desktop", L"https://example.invalid/q?x=1", L"", L"", 0, nullptr)}},
      {"packaged app without an activation manager: declined", 2, nullptr, 7, 0x20, L"Vendor.App_1!Main", L"", S_OK,
       TRUE, 0, {C("Activate", L"Vendor.App_1!Main", L"", L"", 0, nullptr)}},
  };
  // What the table shows: a raised priority goes to CreateProcess with the quoted command line,
  // while normal priority goes through the desktop. A failed desktop call falls back to
  // ShellExecuteEx with the same verb. Run as administrator uses the runas verb and, even at 0x80,
  // does not use CreateProcess. From an elevated process, "standard user" uses the kept shell
  // token, and falls back to CreateProcess when there is no token or it is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_Calls.clear();
    g_Elevation = c.elevation;
    g_Token = c.token;
    g_DesktopResult = c.desktop;
    g_TokenOk = c.tokenOk;
    TestButton b(c.type, c.file, c.param, c.flag);
    // Types 1 and 2 of the table get their File as the path argument; the URL (4) and packaged app
    // (7) cases get null.
    const wchar_t* path = (c.type & 0xFFFF) <= 3 ? c.file : nullptr;
    EXPECT_EQ(c.result, ExecuteItem(&b.B, path, 0, nullptr));
    // The count is asserted before the indexed loop, so a short list ends the case instead of
    // reading past g_Calls.
    ASSERT_EQ(c.want.size(), g_Calls.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      const Call& got = g_Calls[i];
      const Call& want = c.want[i];
      EXPECT_EQ(want.Api, got.Api);
      EXPECT_EQ(want.File, got.File);
      EXPECT_EQ(want.Params, got.Params);
      EXPECT_EQ(want.Verb, got.Verb);
      EXPECT_EQ(want.Flags, got.Flags);
      EXPECT_EQ(want.Token, got.Token);
    }
  }
}

TEST_F(LaunchRoadTest, FoldersWindowStateAndDirectory) {
  // Expected below: explorer with "/e," followed by the quoted folder, and then an empty quoted
  // argument.
  TestButton tree(IT_FOLDER | ITEM_BY_PROCESS, L"C:\\data", L"");
  EXPECT_EQ(1, ExecuteItem(&tree.B, L"C:\\data", 0, nullptr));
  ASSERT_EQ(1u, g_Calls.size());
  EXPECT_EQ(L"explorer", g_Calls[0].File);
  EXPECT_EQ(L"/e,\"C:\\data\" \"\"", g_Calls[0].Params);

  // With the file manager setting the folder goes to it, quoted, after its parameters.
  wchar_t filer[] = L"C:\\fm\\fm.exe";
  wchar_t filerParam[] = L"/single";
  // The settings are put back right after the launch and before any ASSERT, so a failing assertion
  // cannot leave them changed for later tests.
  wchar_t* savedPath = g_App.Settings.FilerPath;
  wchar_t* savedParam = g_App.Settings.FilerParam;
  UINT savedOption = g_App.Settings.Option1;
  g_App.Settings.FilerPath = filer;
  g_App.Settings.FilerParam = filerParam;
  g_App.Settings.Option1 |= 0x400000;
  g_Calls.clear();
  TestButton plain(IT_FOLDER, L"C:\\my data", L"/x");
  EXPECT_EQ(1, ExecuteItem(&plain.B, L"C:\\my data", 0, nullptr));
  g_App.Settings.FilerPath = savedPath;
  g_App.Settings.FilerParam = savedParam;
  g_App.Settings.Option1 = savedOption;
  ASSERT_EQ(1u, g_Calls.size());
  EXPECT_EQ(L"C:\\fm\\fm.exe", g_Calls[0].File);
  // Worked order: the button's Parameter /x comes first, then the file manager's own /single, then
  // the folder, quoted because of its space.
  EXPECT_EQ(L"/x /single \"C:\\my data\"", g_Calls[0].Params);

  g_Calls.clear();
  // Flag 0x80 sends this launch through CreateProcess, whose fake records the directory and the
  // STARTUPINFO show state.
  TestButton program(1, L"C:\\apps\\tool.exe", L"", 0x80, L"C:\\work");
  program.B.WindowStat = SW_SHOWMAXIMIZED;
  EXPECT_EQ(1, ExecuteItem(&program.B, L"C:\\apps\\tool.exe", 0, nullptr));
  ASSERT_EQ(1u, g_Calls.size());
  EXPECT_EQ(L"C:\\work", g_Calls[0].Dir);
  EXPECT_EQ(SW_SHOWMAXIMIZED, g_Calls[0].Show);
}

// CF_HDROP with n files named C:\clip\f<i>.txt ("C:\clip\f 0.txt" for the first).
void PutFilesOnClipboard(int n) {
  std::wstring names;
  // Only the first name has a space, so the joined command line shows one quoted and one bare
  // name.
  for (int i = 0; i < n; ++i) names += (i ? L"C:\\clip\\f" + std::to_wstring(i) : std::wstring(L"C:\\clip\\f 0")) +
                                       L".txt" + std::wstring(1, L'\0');
  // The extra terminator ends the list of names; each name already ends in its own.
  names += L'\0';
  // GMEM_ZEROINIT clears the DROPFILES fields this code does not set.
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
  DROPFILES* d = (DROPFILES*)GlobalLock(g);
  // The names start right after the header, which is where d + 1 points.
  d->pFiles = sizeof(DROPFILES);
  d->fWide = TRUE;
  memcpy(d + 1, names.data(), names.size() * sizeof(wchar_t));
  GlobalUnlock(g);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // Once SetClipboardData succeeds the clipboard owns the memory, so it is not freed here.
  SetClipboardData(CF_HDROP, g);
  CloseClipboard();
}

TEST_F(LaunchRoadTest, ClipboardArguments) {
  TempDir dir;
  std::wstring exe = dir.File(L"tool.exe");
  // The target must exist as a file on disk; two bytes are enough for these launches.
  ASSERT_TRUE(WriteFileBytes(exe, "MZ"));
  // With flag 0x80 the launch goes through CreateProcess, so the whole command line, clipboard
  // included, lands in File.
  TestButton b(1, exe.c_str(), L"-a <clipboard> -b", 0x80);

  PutFilesOnClipboard(2);
  PrepareAndExecuteItem(&b.B, 0, nullptr);
  ASSERT_EQ(1u, g_Calls.size());
  // Worked: the quoted program, then -a, then the first file quoted because of its space, then the
  // second bare, then -b.
  EXPECT_EQ(L"\"" + exe + L"\" -a \"C:\\clip\\f 0.txt\" C:\\clip\\f1.txt -b", g_Calls[0].File);
  EXPECT_EQ(0, g_Confirmed);  // two files: no question
  // One PN_ITEMEXECUTED-style broadcast for the one launch.
  ASSERT_EQ(1u, g_Events.size());

  // Twenty files ask first; declined, the button starts all the same,
  // without them: its Parameter as written, placeholder and all, and with
  // flag 0x40 nothing appended. The launch is reported.
  PutFilesOnClipboard(20);
  g_ConfirmAnswer = 0;
  TestButton appending(1, exe.c_str(), L"-x", 0x80);
  struct Declined {
    TestButton* Button;
    UINT Flags;
    std::wstring Want;
  } declined[] = {{&b, 0, L"\"" + exe + L"\" -a <clipboard> -b"},
                  {&appending, LF_APPEND_CLIPBOARD, L"\"" + exe + L"\" -x"}};
  for (const Declined& d : declined) {
    SCOPED_TRACE(testing::Message() << "declined, flags " << d.Flags);
    g_Calls.clear();
    g_Events.clear();
    g_Confirmed = 0;
    PrepareAndExecuteItem(&d.Button->B, d.Flags, nullptr);
    // The question is asked with the number of files on the clipboard.
    EXPECT_EQ(20, g_Confirmed);
    ASSERT_EQ(1u, g_Calls.size());
    EXPECT_EQ(d.Want, g_Calls[0].File);
    EXPECT_EQ(1u, g_Events.size());
  }

  g_Calls.clear();
  g_ConfirmAnswer = 1;
  PrepareAndExecuteItem(&b.B, 0, nullptr);
  ASSERT_EQ(1u, g_Calls.size());
  // Accepted this time: all twenty names are joined in, the last being f19, before -b.
  EXPECT_NE(std::wstring::npos, g_Calls[0].File.find(L"C:\\clip\\f19.txt -b"));

  // Text: appended with flag 0x40 even without the placeholder.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const wchar_t text[] = L"alpha\r\nbeta";
  // sizeof text counts the terminator, so this block is terminated.
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  memcpy(GlobalLock(g), text, sizeof text);
  GlobalUnlock(g);
  SetClipboardData(CF_UNICODETEXT, g);
  CloseClipboard();
  TestButton plain(1, exe.c_str(), L"-x", 0x80);
  g_Calls.clear();
  PrepareAndExecuteItem(&plain.B, LF_APPEND_CLIPBOARD, nullptr);
  ASSERT_EQ(1u, g_Calls.size());
  // The line break between alpha and beta becomes one blank.
  EXPECT_EQ(L"\"" + exe + L"\" -x alpha beta", g_Calls[0].File);
  // (Wine ends a text block without terminator itself: the bound on the
  // block's size is checked on JoinClipboardText.)
  std::thread([] { EXPECT_TRUE(OpenClipboard(nullptr)) << "the launch left the clipboard open"; CloseClipboard(); }).join();
  // Emptied so the following tests do not start with these files or this text on the clipboard.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

TEST_F(LaunchRoadTest, PluginsHearOfEveryAttemptThatReachedTheDispatch) {
  TempDir dir;
  std::wstring exe = dir.File(L"tool.exe");
  ASSERT_TRUE(WriteFileBytes(exe, "MZ"));
  TestButton b(1, exe.c_str(), L"", 0x80);
  // List 2, index 5 travel in the event argument as (list + 1) << 16 | index, which is (3 << 16) |
  // 5 = 196613.
  b.B.List = 2;
  b.B.Index = 5;
  // The start itself fails, yet the attempt has reached the dispatch and is still reported.
  g_CreateOk = FALSE;
  PrepareAndExecuteItem(&b.B, 0, nullptr);
  ASSERT_EQ(1u, g_Calls.size());
  ASSERT_EQ(1u, g_Events.size());
  EXPECT_EQ(PN_ITEMEXECUTED, g_Events[0].first);
  EXPECT_EQ((3 << 16) | 5, g_Events[0].second);

  // No target: nothing starts and nothing is reported.
  g_Calls.clear();
  g_Events.clear();
  // An empty File becomes null in TestButton, so the launch has no target.
  TestButton empty(1, L"", L"", 0x80);
  PrepareAndExecuteItem(&empty.B, 0, nullptr);
  EXPECT_TRUE(g_Calls.empty());
  EXPECT_TRUE(g_Events.empty());
}

// One page whose only button is b; the store as it was comes back after.
struct OneButtonPage {
  // The whole store is copied at construction and given back by the destructor, whatever the test
  // changed in between.
  ItemStore Saved = g_App.Store;
  PageInfo Page = {};
  // One page's table of button pointers, and the table of those tables that the store indexes by
  // page.
  ButtonInfo* Table[1];
  ButtonInfo** Tables[1] = {Table};
  explicit OneButtonPage(ButtonInfo* b) {
    Table[0] = b;
    // List and index 0 make this button MakeItemRef(0, 0) for the history and for the event
    // argument.
    b->List = 0;
    b->Index = 0;
    Page.Count = 1;
    g_App.Store.Pages = &Page;
    g_App.Store.PageButtons = Tables;
    g_App.Store.PageCount = 1;
    g_App.Store.SubMenuCount = 0;
    g_App.Store.Refs.History = nullptr;
    g_App.Store.Refs.MaxMemories = 0;
    // Null, so a test can see the launch set it.
    g_App.Store.LastLaunched = nullptr;
  }
  ~OneButtonPage() { g_App.Store = Saved; }
};

// Waits (up to 5 s) until the plug-ins heard of a launch and nothing runs.
bool WaitForLaunchEnd() {
  // 500 tries of 10 ms each bound the wait at about 5 seconds.
  for (int i = 0; i < 500; ++i) {
    EnterCriticalSection(&g_CallLock);
    // The event list is read under the lock because the launch thread writes to it.
    bool done = !g_Events.empty();
    LeaveCriticalSection(&g_CallLock);
    if (done && g_App.Core.RunningWork == 0) return true;
    Sleep(10);
  }
  return false;
}

TEST_F(LaunchRoadTest, LaunchItemHandsTheButtonToAThread) {
  TempDir dir;
  std::wstring exe = dir.File(L"tool.exe");
  ASSERT_TRUE(WriteFileBytes(exe, "MZ"));
  TestButton b(1, exe.c_str(), L"-t", 0x80);
  OneButtonPage page(&b.B);

  // LaunchItem returns once the thread is asked for; the launch itself runs there.
  LaunchItem(&b.B, 0, nullptr);
  // Counted before the thread existed: nothing may end the program in between.
  EXPECT_EQ(1, g_RunningAtThreadStart);
  ASSERT_TRUE(WaitForLaunchEnd());
  // The launch thread takes its count back down when it ends.
  EXPECT_EQ(0, g_App.Core.RunningWork);
  ASSERT_EQ(1u, g_Calls.size());
  // The call was recorded on a thread other than the test's own.
  EXPECT_NE(GetCurrentThreadId(), g_Calls[0].Thread);
  EXPECT_EQ(L"\"" + exe + L"\" -t", g_Calls[0].File);
  ASSERT_EQ(1u, g_Events.size());
  // List 0 gives 1 << 16 in the high word, the same list + 1 rule as (3 << 16) | 5 for list 2.
  EXPECT_EQ((1 << 16) | 0, g_Events[0].second);
  EXPECT_EQ(&b.B, g_App.Store.LastLaunched);  // recorded for the history
}

void PutTextOnClipboard(const wchar_t* text) {
  // The byte count includes the terminator, which the copy carries over.
  size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
  memcpy(GlobalLock(g), text, bytes);
  GlobalUnlock(g);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, g);
  CloseClipboard();
}

// Text dropped on a program button follows its command on the drop's own
// worker; a "<clipboard>" of its Parameter (any case) takes the clipboard
// first; with the many-files question declined there is no clipboard text
// and the placeholder stays as written.
TEST_F(LaunchRoadTest, DroppedTextFollowsTheClipboardInPlaceOfThePlaceholder) {
  FileOpsPlatform savedOps = g_FileOpsPlatform;
  // Real file operations are bound for the drop; the saved set is put back at the end.
  InitFileOpsPlatform();
  TempDir dir;
  std::wstring exe = dir.File(L"tool.exe");
  ASSERT_TRUE(WriteFileBytes(exe, "MZ"));
  // Every expected command begins with the quoted program and a blank.
  std::wstring q = L"\"" + exe + L"\" ";
  struct Case {
    const char* What;
    const wchar_t* Parameter;
    int ClipFiles;  // 0: the text "alpha", tab, "beta"
    int Answer;     // to the many-files question
    std::wstring Want;
  } cases[] = {
      {"the placeholder takes the clipboard", L"-a <clipboard> -b", 0, 1, q + L"-a alpha beta -b dropped words"},
      {"in any case", L"<CLIPBOARD>", 0, 1, q + L"alpha beta dropped words"},
      {"files of the clipboard", L"<clipboard>", 2, 1, q + L"\"C:\\clip\\f 0.txt\" C:\\clip\\f1.txt dropped words"},
      {"no placeholder, no clipboard", L"-x", 0, 1, q + L"-x dropped words"},
      {"many files declined", L"-a <clipboard> -b", 20, 0, q + L"-a <clipboard> -b dropped words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.ClipFiles) PutFilesOnClipboard(c.ClipFiles);
    else PutTextOnClipboard(L"alpha\tbeta");
    g_ConfirmAnswer = c.Answer;
    TestButton b(1, exe.c_str(), c.Parameter, 0x80);
    OneButtonPage page(&b.B);
    g_Calls.clear();
    g_Events.clear();
    // RunItemWithDroppedFiles returns 1 once the drop's worker is asked for; the launch is awaited
    // below.
    ASSERT_EQ(1, RunItemWithDroppedFiles(&b.B, nullptr, L"dropped words"));
    ASSERT_TRUE(WaitForLaunchEnd());
    ASSERT_EQ(1u, g_Calls.size());
    EXPECT_EQ(c.Want, g_Calls[0].File);
    EXPECT_EQ(1u, g_Events.size());
  }
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  g_FileOpsPlatform = savedOps;
}

std::vector<int> g_TrayBusy;
void RecordTrayBusy(int busy) {
  EnterCriticalSection(&g_CallLock);
  g_TrayBusy.push_back(busy);
  LeaveCriticalSection(&g_CallLock);
}

// Files dropped on a button that names nothing to start (no File, or one
// that expands to nothing): nothing starts, the tray's busy picture goes
// again, and the plug-ins hear of no launch.
TEST_F(LaunchRoadTest, ADropOnAButtonWithoutATargetStartsNothingAndIsNotReported) {
  FileOpsPlatform savedOps = g_FileOpsPlatform;
  InitFileOpsPlatform();
  // An empty value, so %VN_DROP_NOTHING% in File expands to nothing.
  ASSERT_TRUE(SetEnvironmentVariableW(L"VN_DROP_NOTHING", L""));
  g_LaunchPlatform.SetTrayBusy = RecordTrayBusy;
  for (const wchar_t* file : {L"", L"%VN_DROP_NOTHING%"}) {
    // The file names here are ASCII, so widening each wchar_t to char keeps the text for the
    // trace.
    SCOPED_TRACE(testing::Message() << "File=" << std::string(file, file + wcslen(file)));
    TestButton b(1, file, L"-x", 0x80);
    OneButtonPage page(&b.B);
    g_TrayBusy.clear();
    ASSERT_EQ(1, RunItemWithDroppedFiles(&b.B, nullptr, L"dropped words"));
    // Up to about 5 seconds for the drop's worker to end.
    for (int i = 0; i < 500 && g_App.Core.RunningWork; ++i) Sleep(10);
    ASSERT_EQ(0, g_App.Core.RunningWork);
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_TRUE(g_Events.empty()) << "no PN_ITEMEXECUTED";
    // The busy picture is turned on, then off again, even though nothing started.
    EXPECT_EQ((std::vector<int>{1, 0}), g_TrayBusy);
  }
  SetEnvironmentVariableW(L"VN_DROP_NOTHING", nullptr);
  g_FileOpsPlatform = savedOps;
}

TEST_F(LaunchRoadTest, AThreadThatCannotStartLaunchesHereAndIsNotCounted) {
  TempDir dir;
  std::wstring exe = dir.File(L"tool.exe");
  ASSERT_TRUE(WriteFileBytes(exe, "MZ"));
  TestButton b(1, exe.c_str(), L"", 0x80);
  OneButtonPage page(&b.B);
  // The thread cannot start, so the launch runs on this thread: its call carries this thread's ID
  // and the count is back at 0 when LaunchItem returns.
  g_ThreadStartFails = true;
  LaunchItem(&b.B, 0, nullptr);
  // The count was still raised before the thread was asked for, and taken back after the start
  // failed.
  EXPECT_EQ(1, g_RunningAtThreadStart);
  EXPECT_EQ(0, g_App.Core.RunningWork);
  ASSERT_EQ(1u, g_Calls.size());
  EXPECT_EQ(GetCurrentThreadId(), g_Calls[0].Thread);
  EXPECT_EQ(1u, g_Events.size());
}

TEST_F(LaunchRoadTest, NoItemLaunchesNothing) {
  TestButton b(1, L"C:\\apps\\tool.exe", L"", 0x80);
  OneButtonPage page(&b.B);
  // A count from other work, to show that a null item does not touch it.
  g_App.Core.RunningWork = 2;  // other work going on stays as it is
  for (UINT flags : {0u, (UINT)LF_FROM_WINDOW, (UINT)LF_SKIP_PRELAUNCH}) {
    LaunchItem(nullptr, flags, nullptr);
    EXPECT_EQ(-1, g_RunningAtThreadStart) << flags;  // no thread asked for
    EXPECT_EQ(2, g_App.Core.RunningWork) << flags;
  }
  // Gives a thread that was wrongly started time to record a call or an event before the checks.
  Sleep(50);
  EXPECT_TRUE(g_Calls.empty());
  EXPECT_TRUE(g_Events.empty());  // no PN_ITEMEXECUTED
  EXPECT_EQ(nullptr, g_App.Store.LastLaunched);
  // A null item also leaves the foreground guard off.
  EXPECT_FALSE(IsForegroundGuardOn());
  g_App.Core.RunningWork = 0;
}

// A page that goes back to its top-left after a launch: the launch thread
// only asks; the scroll stays as it is until the window's thread resets
// it with its grid.
TEST_F(LaunchRoadTest, AfterALaunchThePageScrollResetIsAskedForNotMade) {
  TempDir dir;
  std::wstring exe = dir.File(L"tool.exe");
  ASSERT_TRUE(WriteFileBytes(exe, "MZ"));
  TestButton b(1, exe.c_str(), L"", 0x80);
  OneButtonPage page(&b.B);
  UINT savedStatus = g_App.Settings.Status;
  // Put back at the end of the test.
  g_App.Settings.Status &= ~STATUS_VIEWMODE2;
  struct Case {
    // Row and Column go into ScrollStat[0] and ScrollStat[2].
    int Flag, Row, Column;
    bool Asked;
  } cases[] = {
      {0x2, 3, 0, true},
      {0x2, 0, 2, true},
      {0x3, 1, 1, true},
      {0x2, 0, 0, false},  // not scrolled
      {0x1, 3, 0, false},  // resets on showing only
      {0x0, 3, 0, false},
  };
  for (const Case& c : cases) {
    g_ScrollResets.clear();
    page.Page.Flag = c.Flag;
    page.Page.ScrollStat[0] = c.Row;
    page.Page.ScrollStat[2] = c.Column;
    // The launch here runs on this thread, so the asks are recorded before the checks. Page index
    // 0 is the page asked for.
    PrepareAndExecuteItem(&b.B, 0, nullptr);
    EXPECT_EQ(c.Asked ? std::vector<int>{0} : std::vector<int>{}, g_ScrollResets) << c.Flag << " " << c.Row;
    // The page's scroll values stay as they were: the launch only asks for a reset.
    EXPECT_EQ(c.Row, page.Page.ScrollStat[0]);
    EXPECT_EQ(c.Column, page.Page.ScrollStat[2]);
  }
  // A failed launch asks for nothing.
  g_ScrollResets.clear();
  g_CreateOk = FALSE;
  page.Page.Flag = 0x2;
  page.Page.ScrollStat[0] = 3;
  PrepareAndExecuteItem(&b.B, 0, nullptr);
  EXPECT_TRUE(g_ScrollResets.empty());
  g_App.Settings.Status = savedStatus;
}

DWORD WINAPI AskForScrollReset(LPVOID) {
  // Called from a thread that is not the window's, as a launch thread would call it.
  g_LaunchPlatform.ResetPageScroll(4);
  return 0;
}

// The road's real entries: threads are the system's, and the scroll reset
// goes to the launcher window as a message its own thread handles.
TEST_F(LaunchRoadTest, StartUpBindsThreadsAndThePostedScrollReset) {
  InputOutlets savedInput = g_InputOutlets;
  // The real entries are bound; TearDown puts back the fixture's fakes and g_InputOutlets is
  // restored at the end.
  InitLaunchPlatform();
  EXPECT_EQ((void*)::CreateThread, (void*)g_LaunchPlatform.CreateThread);
  ASSERT_NE(nullptr, g_LaunchPlatform.ResetPageScroll);
  // A plain popup window owned by this thread stands for the launcher window, to receive the
  // message.
  HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, w);
  g_App.MainWnd = w;
  HANDLE t = ::CreateThread(nullptr, 0, AskForScrollReset, nullptr, 0, nullptr);
  ASSERT_NE(nullptr, t);
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  MSG m;
  // PM_REMOVE with the message filter takes only the reset. It is in this thread's queue because
  // the window belongs to this thread, which shows it was posted.
  ASSERT_TRUE(PeekMessageW(&m, w, WMA_RESETSCROLL, WMA_RESETSCROLL, PM_REMOVE));
  EXPECT_EQ(4u, m.wParam);
  g_App.MainWnd = nullptr;
  DestroyWindow(w);
  g_InputOutlets = savedInput;
}

// --- the store changing under a launch thread -------------------------------------------

// The launch thread stops in its UNC server check until released.
struct ServerGate {
  // Manual-reset events, created unsignaled. Once set, they stay set for every later wait.
  HANDLE Reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~ServerGate() {
    // Release is set before the handles close, so a thread still held is let go first.
    SetEvent(Release);
    CloseHandle(Reached);
    CloseHandle(Release);
  }
};
ServerGate* g_Gate;
// Stands in for the UNC server check. It holds the launch thread for up to 10 seconds, then
// reports the server reachable.
int HeldServerCheck(const wchar_t*) {
  SetEvent(g_Gate->Reached);
  WaitForSingleObject(g_Gate->Release, 10000);
  return 1;
}

// Freed store blocks are filled, so that a read of one shows.
int FillFreed(void* block) {
  // The whole block, as HeapSize reports it, is overwritten, so fields read from a freed button
  // come out as the fill pattern instead of the old values.
  memset(block, 0xDD, HeapSize(GetProcessHeap(), 0, block));
  return 0;
}

ButtonInfo* AddStoreButton(const wchar_t* name, const wchar_t* file) {
  NewButtonTemplate t{};
  t.Button.Type = 1;
  // The strings come from StoreDupString, so the store owns them like those of any stored button.
  t.Button.Name = StoreDupString(name);
  t.Button.File = StoreDupString(file);
  t.Button.Parameter = StoreDupString(L"-p");
  // This sends the launch through CreateProcess, whose fake records the full command line.
  t.Button.Flag = 0x80;  // raised priority: through CreateProcess
  t.Button.WindowStat = SW_SHOWNORMAL;
  t.Control = NBT_KEEP_FIELDS;
  // Added to page 0, after the buttons already there.
  return AddButton(&t, 0);
}

// A deleted button's block kept from the heap and handed to the next
// record the store makes: a new button then has the old one's address.
struct BlockReuse {
  const ButtonInfo* Watched = nullptr;
  void* Kept = nullptr;
};
BlockReuse g_Reuse;
int KeepWatchedBlock(void* block) {
  // Every other block freed meanwhile is filled as FillFreed does.
  if (block != g_Reuse.Watched) return FillFreed(block);
  g_Reuse.Kept = block;
  return 1;
}
void* ReuseKeptBlock(size_t bytes) {
  // The kept block serves one request of exactly a ButtonInfo's size; other sizes, and any later
  // request, get null.
  void* p = bytes == sizeof(ButtonInfo) ? g_Reuse.Kept : nullptr;
  if (p) {
    // Zeroed, so the new button starts from no fields of the deleted one.
    memset(p, 0, bytes);
    g_Reuse.Kept = nullptr;
  }
  return p;
}

// Two threads: a launch held in its UNC check while the window's thread
// changes the store. The thread works on its own copy of the button; a
// button deleted meanwhile starts nothing and is not reported, even when a
// new button took its block and its place; one that only moved, or whose
// page moved, is launched, reported and has its page's scroll put back
// where it is now.
TEST_F(LaunchRoadTest, TheStoreChangingWhileTheServerIsAskedLeavesTheLaunchThreadItsCopy) {
  struct Case {
    const char* What;
    void (*Change)(ButtonInfo* before, ButtonInfo* launched);
    size_t Started;
    int Reported;  // ItemRef, 0 none
    std::vector<int> ScrollResets;
  } cases[] = {
      {"the launched button deleted",
       [](ButtonInfo*, ButtonInfo* b) { ASSERT_EQ(1, DeleteButton(b, 0, -1, 0)); }, 0, 0, {}},
      {"the button before it deleted",
       [](ButtonInfo* before, ButtonInfo*) { ASSERT_EQ(1, DeleteButton(before, 0, -1, 0)); }, 1, MakeItemRef(0, 0),
       {0}},
      {"the launched button deleted and a new one made in its block",
       [](ButtonInfo*, ButtonInfo* b) {
         // Hooks set for this change only; the allocation hook is taken off right after the new
         // button exists.
         g_Reuse = BlockReuse{b, nullptr};
         g_StoreFreeing = KeepWatchedBlock;
         g_StoreAllocating = ReuseKeptBlock;
         ASSERT_EQ(1, DeleteButton(b, 0, -1, 0));
         ButtonInfo* other = AddStoreButton(L"other", L"C:\\apps\\other.exe");
         g_StoreAllocating = nullptr;
         ASSERT_EQ(b, other) << "the new button has the deleted one's block";
         // After the deletion the new button takes index 1, the same block and the same place the
         // launched button had.
         ASSERT_EQ(1, other->Index);
       },
       0, 0, {}},
      {"its page moved behind another",
       [](ButtonInfo*, ButtonInfo*) {
         ASSERT_EQ(1, AddPage(L"P2"));
         g_App.Store.DragPage = 0;
         // P1 moves to index 1, so the launched button is reported as MakeItemRef(1, 1) and the
         // scroll reset is asked for page 1.
         MovePage(2);
         ASSERT_STREQ(L"P1", g_App.Store.Pages[1].Name);
       },
       1, MakeItemRef(1, 1), {1}},
  };
  ItemStore saved = g_App.Store;
  UINT savedStatus = g_App.Settings.Status;
  g_App.Settings.Status &= ~STATUS_VIEWMODE2;
  // What the changes save stays here.
  g_StoreOutlets.SavePages = [](const wchar_t*) { return 1; };
  g_StoreOutlets.WriteSettings = [](const wchar_t*, int) { return 1; };
  g_StoreOutlets.SaveIconCache = [](int) { return 1; };
  // Each case builds its page and buttons on an empty store, and ClearItemStore empties it again
  // at the end of the case.
  g_App.Store = ItemStore();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    g_Calls.clear();
    g_Events.clear();
    g_ScrollResets.clear();
    // AddPage returns the new page's index, 0 on an empty store.
    ASSERT_EQ(0, AddPage(L"P1"));
    // P1 goes back to its top-left after a launch, and it is scrolled.
    g_App.Store.Pages[0].Flag = PAGE_RESET_AFTER_LAUNCH;
    // A scrolled page with the reset flag makes a reset due after a launch.
    g_App.Store.Pages[0].ScrollStat[0] = 2;
    ButtonInfo* before = AddStoreButton(L"before", L"C:\\apps\\before.exe");
    // The UNC path makes the launch ask whether the server is reachable, and that is where the
    // gate holds it.
    ButtonInfo* b = AddStoreButton(L"tool", L"\\\\server\\share\\tool.exe");
    ASSERT_TRUE(before && b);
    ServerGate gate;
    g_Gate = &gate;
    g_LaunchPlatform.UncReachable = HeldServerCheck;
    g_StoreFreeing = FillFreed;

    LaunchItem(b, 0, nullptr);
    // The launch thread is known to be held before the store is changed.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gate.Reached, 5000));
    // What the window's thread would do meanwhile (options, a drop, a plug-in).
    c.Change(before, b);
    SetEvent(gate.Release);
    for (int i = 0; i < 500 && g_App.Core.RunningWork; ++i) Sleep(10);
    EXPECT_EQ(0, g_App.Core.RunningWork);

    EXPECT_EQ(c.Started, g_Calls.size());
    // The emptiness check keeps the index below from reading past the end when a call that should
    // start did not.
    if (c.Started && !g_Calls.empty()) {
      // The command comes from the launch thread's own copy of the button.
      EXPECT_EQ(L"\"\\\\server\\share\\tool.exe\" -p", g_Calls[0].File);
    }
    if (c.Reported) {
      ASSERT_EQ(1u, g_Events.size());
      EXPECT_EQ(c.Reported, g_Events[0].second);
    } else {
      EXPECT_TRUE(g_Events.empty());
    }
    EXPECT_EQ(c.ScrollResets, g_ScrollResets);
    g_StoreFreeing = nullptr;
    g_StoreAllocating = nullptr;
    ClearItemStore();
  }
  g_App.Store = saved;
  g_App.Settings.Status = savedStatus;
}

// The many-files question of a drop stays up until released.
int HeldManyFilesQuestion(int) {
  // Holds the drop's worker inside the question for up to 10 seconds, then answers yes.
  SetEvent(g_Gate->Reached);
  WaitForSingleObject(g_Gate->Release, 10000);
  return 1;
}

// Two threads: files dropped on a button whose command takes the
// clipboard, the drop's worker held in the many-files question while the
// window's thread deletes the button. The answer comes too late: nothing
// starts and nothing is reported.
TEST_F(LaunchRoadTest, ADroppedOnButtonDeletedDuringItsQuestionStartsNothing) {
  FileOpsPlatform savedOps = g_FileOpsPlatform;
  InitFileOpsPlatform();
  TempDir dir;
  std::wstring exe = dir.File(L"tool.exe");
  ASSERT_TRUE(WriteFileBytes(exe, "MZ"));
  // Twenty files make the drop's worker ask the many-files question, where it is held.
  PutFilesOnClipboard(20);
  ItemStore saved = g_App.Store;
  g_App.Store = ItemStore();
  ASSERT_EQ(0, AddPage(L"P1"));
  NewButtonTemplate t{};
  t.Button.Type = 1;
  t.Button.Name = StoreDupString(L"tool");
  t.Button.File = StoreDupString(exe.c_str());
  // The placeholder is what makes the command take the clipboard and so ask the question.
  t.Button.Parameter = StoreDupString(L"<clipboard>");
  t.Button.Flag = 0x80;
  t.Control = NBT_KEEP_FIELDS;
  ButtonInfo* b = AddButton(&t, 0);
  ASSERT_NE(nullptr, b);
  ServerGate gate;
  g_Gate = &gate;
  g_LaunchPlatform.ConfirmManyFiles = HeldManyFilesQuestion;
  g_StoreFreeing = FillFreed;

  ASSERT_EQ(1, RunItemWithDroppedFiles(b, nullptr, L"dropped words"));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gate.Reached, 5000));
  // The button is deleted while the worker is still held in the question.
  ASSERT_EQ(1, DeleteButton(b, 0, -1, 0));
  SetEvent(gate.Release);
  for (int i = 0; i < 500 && g_App.Core.RunningWork; ++i) Sleep(10);
  EXPECT_EQ(0, g_App.Core.RunningWork);
  EXPECT_TRUE(g_Calls.empty()) << "the deleted button's command started";
  EXPECT_TRUE(g_Events.empty()) << "the deleted button was reported";

  g_StoreFreeing = nullptr;
  ClearItemStore();
  g_App.Store = saved;
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  g_FileOpsPlatform = savedOps;
}

// A thread the road asks for stops at its start, counted and before it
// took its copy of the button, until released.
LPTHREAD_START_ROUTINE g_HeldProc;
// Only one held thread at a time: the procedure and argument of the latest call are kept here.
LPVOID g_HeldArg;
DWORD WINAPI HeldStart(LPVOID) {
  SetEvent(g_Gate->Reached);
  WaitForSingleObject(g_Gate->Release, 10000);
  // The launcher's own procedure runs only after the release.
  return g_HeldProc(g_HeldArg);
}
HANDLE WINAPI HeldCreateThread(LPSECURITY_ATTRIBUTES a, SIZE_T size, LPTHREAD_START_ROUTINE proc, LPVOID arg,
                               DWORD flags, LPDWORD id) {
  g_HeldProc = proc;
  g_HeldArg = arg;
  // The real thread runs HeldStart; the launcher's procedure and argument wait in the globals.
  return ::CreateThread(a, size, HeldStart, nullptr, flags, id);
}

bool IconExists(HICON icon) {
  ICONINFO info = {};
  // GetIconInfo fails for an icon that no longer exists. On success the caller owns the bitmaps it
  // returns, so they are deleted.
  if (!GetIconInfo(icon, &info)) return false;
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return true;
}

// Two threads: a launch held before it copied its button while the
// window's thread ends the program (its wait for launches ran out). The
// button's ID list and icons stay for the launch; once nothing runs they go.
TEST_F(LaunchRoadTest, TheEndLeavesTheButtonsHandlesToALaunchStillToCopyThem) {
  ItemStore saved = g_App.Store;
  g_App.Store = ItemStore();
  ASSERT_EQ(0, AddPage(L"P1"));
  NewButtonTemplate t{};
  t.Button.Type = IT_SHELLITEM;
  t.Control = NBT_KEEP_FIELDS;
  ButtonInfo* b = AddButton(&t, 0);
  ASSERT_NE(nullptr, b);
  // The button gets a real ID list, so its content can be compared after ReleaseButtonHandles.
  ASSERT_EQ(S_OK, SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOPDIRECTORY, &b->ShellItem));
  LPITEMIDLIST list = b->ShellItem;
  // A copy, so that releasing the button's handles can destroy it, which a shared icon from
  // LoadIcon would not allow.
  HICON icon = CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
  b->Icon[0] = icon;
  ServerGate gate;
  g_Gate = &gate;
  g_LaunchPlatform.CreateThread = HeldCreateThread;

  LaunchItem(b, 0, nullptr);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gate.Reached, 5000));
  // While a launch is counted, ReleaseButtonHandles returns 0 and leaves the ID list and the icon
  // as they are.
  EXPECT_EQ(0, ReleaseButtonHandles());
  EXPECT_EQ(list, b->ShellItem);
  EXPECT_EQ(icon, b->Icon[0]);
  EXPECT_TRUE(IconExists(icon));
  LPITEMIDLIST same = nullptr;
  ASSERT_EQ(S_OK, SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOPDIRECTORY, &same));
  // Compared by content as well as address, so the check holds only if the list behind the pointer
  // is intact.
  EXPECT_TRUE(b->ShellItem && ILIsEqual(b->ShellItem, same)) << "the ID list is still whole";
  CoTaskMemFree(same);

  // The launch finds its button gone and starts nothing.
  ItemStore kept = g_App.Store;
  g_App.Store = ItemStore();
  SetEvent(gate.Release);
  for (int i = 0; i < 500 && g_App.Core.RunningWork; ++i) Sleep(10);
  ASSERT_EQ(0, g_App.Core.RunningWork);
  g_App.Store = kept;
  // With nothing running, the call releases the handles: the ID list pointer is cleared and the
  // icon is destroyed.
  EXPECT_EQ(1, ReleaseButtonHandles());
  EXPECT_EQ(nullptr, b->ShellItem);
  EXPECT_FALSE(IconExists(icon));
  EXPECT_TRUE(g_Calls.empty());
  ClearItemStore();
  g_App.Store = saved;
}

// The history's busy flag belongs to whoever took it with the store's
// test-and-set. A thread takes and holds it again and again, as a history
// menu being built does, and looks whether anyone clears it under it while
// this thread reads the newest entry in each way the launcher does.
struct HistoryHolder {
  // Shared with the test thread without a lock, hence volatile and the Interlocked updates.
  volatile LONG Stop = 0;
  volatile LONG ClearedUnderMe = 0;
  volatile LONG Holds = 0;
  static DWORD WINAPI Run(LPVOID p) {
    HistoryHolder* h = (HistoryHolder*)p;
    while (!h->Stop) {
      // Holds and the inner loop run only while the flag is taken by this thread.
      if (BeginModelBusy()) {
        InterlockedIncrement(&h->Holds);
        // While holding, the thread looks 300 times for the flag cleared by someone else.
        for (int i = 0; i < 300; ++i)
          if (!(g_App.RunState & RS_HISTORY_BUSY)) {
            InterlockedIncrement(&h->ClearedUnderMe);
            break;
          }
        EndModelBusy();
      }
      // An empty pause between holds, so the readers can take the flag too.
      for (volatile int i = 0; i < 300; ++i) {
      }
    }
    return 0;
  }
};

void RecordMenu(int type, const void*, const wchar_t*, POINT, int) {
  Call c;
  c.Api = "Menu";
  // Only the menu type is kept, in Flags.
  c.Flags = (DWORD)type;
  Record(c);
}

TEST_F(LaunchRoadTest, OnlyTheStoreTakesAndReleasesTheHistorysBusyFlag) {
  TempDir dir;
  std::wstring exe = dir.File(L"tool.exe");
  ASSERT_TRUE(WriteFileBytes(exe, "MZ"));
  TestButton newest(1, exe.c_str(), L"", 0x80);
  // A history button showing the newest entry; its empty File becomes null.
  TestButton history(IT_HISTORY | ITEM_SHOW_NEWEST, L"");
  OneButtonPage page(&newest.B);
  // The newest entry refers to the page's one button at MakeItemRef(0, 0).
  HistoryEntry entries[4] = {{MakeItemRef(0, 0), 0}};
  g_App.Store.Refs.History = entries;
  g_App.Store.Refs.MaxMemories = 4;
  // Launches run on this thread, so each read finishes before the next starts.
  g_ThreadStartFails = true;  // launches run here
  MenuEntryPoints savedMenus = g_MenuEntries;
  // The location menu is recorded instead of shown.
  g_MenuEntries.OpenSubMenu = RecordMenu;
  POINT at = {10, 10};
  struct Reader {
    const char* What;
    void (*Read)(ButtonInfo* history, POINT* at);
  } readers[] = {
      {"launching it", [](ButtonInfo* h, POINT*) { LaunchItem(h, LF_NO_HISTORY, nullptr); }},
      {"opening its location as a menu", [](ButtonInfo* h, POINT* at) { OpenItemLocation(h, 0x2, at); }},
      {"drawing it", [](ButtonInfo* h, POINT*) { ShownButton(h); }},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.What);
    HistoryHolder holder;
    HANDLE t = CreateThread(nullptr, 0, HistoryHolder::Run, &holder, 0, nullptr);
    ASSERT_NE(nullptr, t);
    DWORD start = GetTickCount();
    int reads = 0;
    // Reads go on for up to 1.5 seconds, or until the holder sees its flag cleared.
    while (GetTickCount() - start < 1500 && !holder.ClearedUnderMe) {
      r.Read(&history.B, &at);
      reads++;
    }
    InterlockedExchange(&holder.Stop, 1);
    WaitForSingleObject(t, 5000);
    CloseHandle(t);
    EXPECT_EQ(0, holder.ClearedUnderMe) << reads << " reads, " << holder.Holds << " holds";
    EXPECT_GT(holder.Holds, 0);
    EXPECT_FALSE(g_App.RunState & RS_HISTORY_BUSY) << "left taken";
    // Cleared by hand, so a flag left taken cannot affect the next reader.
    InterlockedAnd(&g_App.RunState, ~RS_HISTORY_BUSY);
  }
  // At least one reader must have reached the newest entry and recorded a launch or a menu.
  EXPECT_FALSE(g_Calls.empty()) << "the newest entry was never reached";
  g_MenuEntries = savedMenus;
}

}  // namespace
