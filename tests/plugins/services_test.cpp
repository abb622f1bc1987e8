/*
 * Checks the launcher's plug-in service table: which of its pointer slots are filled, how show
 * arguments are packed, and how each service posts to, draws on or stores into the launcher. Most
 * tests use a fixture that makes a message-only window the launcher window and reads back what the
 * services post to its queue. The caption tests replace the redraw, post and storing seams in
 * g_CaptionSeams, often to hold a second thread inside a service while the window's thread reads,
 * paints or unloads; each restores the seams it changed. The item test hooks the store's
 * allocation and freeing to hold a plug-in's thread and to count frees.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "core/hookbind.h"
#include "core/mainwnd.h"
#include "plugin_fixture.h"
#include "plugins/plugindata.h"
#include "plugins/services.h"
#include "render/paint.h"
#include "resources/resource.h"
#include "store/history.h"
#include "store/items.h"
#include "store/lists.h"
#include "store/settings.h"

namespace {

// Views the service table as a flat array of pointer slots, so a test can look at every slot by
// its position.
void* const* Slots() { return reinterpret_cast<void* const*>(GetPluginServices()); }

// The table is read as six groups of sixteen slots, and slot s of group g is at g * 16 + s. The
// filled slots come to 7 + 7 + 4 + 2 + 11 + 1 = 32; every other slot of the 96 must be null.
TEST(PluginServiceTable, OnlyTheListedSlotsAreFilled) {
  std::set<int> want;
  for (int s = 0; s <= 6; s++) want.insert(0 * 16 + s);
  for (int s = 0; s <= 6; s++) want.insert(1 * 16 + s);
  for (int s = 0; s <= 3; s++) want.insert(2 * 16 + s);
  for (int s = 0; s <= 1; s++) want.insert(3 * 16 + s);
  for (int s = 0; s <= 10; s++) want.insert(4 * 16 + s);
  want.insert(5 * 16 + 0);
  std::set<int> got;
  for (int i = 0; i < 96; i++)
    if (Slots()[i]) got.insert(i);
  EXPECT_EQ(want, got);
  // Two calls giving the same pointer means every plug-in is handed one shared table.
  EXPECT_EQ(GetPluginServices(), GetPluginServices()) << "one table for all";
}

TEST(PluginServiceTable, ShowArgumentsStayInTheirSixteenBits) {
  struct Case {
    int Mode, X, Y, Page;
    WPARAM W;
    LPARAM L;
  };
  // WPARAM is Page in the high sixteen bits and Mode in the low; LPARAM is Y high and X low, each
  // cut to sixteen bits. In the second case Mode 0x12345 keeps 0x2345 and Page 0x7FFF0004 keeps
  // 0x0004, giving 0x00042345. In the third, X -5 becomes 0xFFFB and Y -1 becomes 0xFFFF.
  const Case cases[] = {
      {1, 10, 20, 3, 0x00030001, 0x0014000A},
      {0x12345, 0x1FFFF, 0x10002, 0x7FFF0004, 0x00042345, 0x0002FFFF},
      {0, -5, -1, -1, 0xFFFF0000, (LPARAM)0xFFFFFFFBu},
  };
  for (const Case& c : cases) {
    WPARAM w;
    LPARAM l;
    PackShowLauncher(c.Mode, c.X, c.Y, c.Page, &w, &l);
    EXPECT_EQ(c.W, w);
    EXPECT_EQ(c.L, l);
  }
}

// The launcher window is a message-only window of the test; what the
// services post is read back from its queue.
class PluginServicesTest : public PluginHostTest {
 protected:
  void SetUp() override {
    PluginHostTest::SetUp();
    // HWND_MESSAGE keeps the window off screen while it still has a queue that PostMessage can
    // reach and Drain can read.
    g_App.MainWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(g_App.MainWnd);
    Svc = GetPluginServices();
  }
  void TearDown() override {
    // A redraw asked and not handled here would keep the next one from
    // being asked.
    CaptionSeams saved = g_CaptionSeams;
    g_CaptionSeams.Redraw = [] {};
    // A no-op Redraw lets any pending caption be taken here without drawing anything.
    DrawPendingCaption();
    g_CaptionSeams = saved;
    DestroyWindow(g_App.MainWnd);
    g_App.MainWnd = nullptr;
    PluginHostTest::TearDown();
  }
  struct Posted {
    UINT Message;
    WPARAM W;
    LPARAM L;
    bool operator==(const Posted& o) const { return Message == o.Message && W == o.W && L == o.L; }
  };
  // Takes every message waiting for the launcher window, in the order it was posted, and empties
  // the queue for the next check.
  std::vector<Posted> Drain() {
    std::vector<Posted> out;
    MSG m;
    while (PeekMessageW(&m, g_App.MainWnd, 0, 0, PM_REMOVE)) out.push_back({m.message, m.wParam, m.lParam});
    return out;
  }
  const PluginServices* Svc;
};

TEST_F(PluginServicesTest, StateServicesPostOnlyWhenTheStateDiffers) {
  struct Case {
    const char* What;
    UINT Status;
    LONG RunState;
    int (*Call)(const PluginServices*, int);
    int Arg;
    int Command;  // 0: nothing posted
  };
  auto pin = [](const PluginServices* s, int a) { return s->SetPinned(a); };
  auto restrict = [](const PluginServices* s, int a) { return s->SetRestricted(a); };
  auto unhook = [](const PluginServices* s, int a) { return s->SetUnhooked(a); };
  auto view = [](const PluginServices* s, int a) { return s->SetViewMode(a); };
  // A service posts a WM_COMMAND only when the state asked for differs from the state in Status or
  // RunState, and returns 1 either way. Any nonzero argument counts as on, as the pin with 7
  // shows.
  const Case cases[] = {
      {"pin while pinned", STATUS_PINNED, 0, pin, 1, 0},
      {"unpin while pinned", STATUS_PINNED, 0, pin, 0, CMD_PIN_TOGGLE},
      {"pin while not", 0, 0, pin, 7, CMD_PIN_TOGGLE},
      {"unpin while not", 0, 0, pin, 0, 0},
      {"restrict while restricted", STATUS_RESTRICTED, 0, restrict, 1, 0},
      {"lift restriction", STATUS_RESTRICTED, 0, restrict, 0, CMD_RESTRICT_TOGGLE},
      {"release active hooks", 0, RS_HOOKS_ON, unhook, 1, CMD_HOOK_TOGGLE},
      {"release released hooks", 0, 0, unhook, 1, 0},
      {"restore released hooks", 0, 0, unhook, 0, CMD_HOOK_TOGGLE},
      {"restore active hooks", 0, RS_HOOKS_ON, unhook, 0, 0},
      {"first view mode", STATUS_VIEWMODE2, 0, view, 0, CMD_VIEWMODE1},
      {"second view mode", 0, 0, view, 2, CMD_VIEWMODE2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    g_App.Settings.Status = c.Status;
    g_App.RunState = c.RunState;
    EXPECT_EQ(1, c.Call(Svc, c.Arg));
    std::vector<Posted> want;
    // No command expected means the queue must be empty.
    if (c.Command) want.push_back({WM_COMMAND, (WPARAM)c.Command, 0});
    EXPECT_EQ(want, Drain());
  }
  EXPECT_EQ(1, Svc->PostHideLauncher());
  EXPECT_EQ(1, Svc->PostShowLauncher(0x10001, -2, 3, 2));
  // The show arguments pack as in PackShowLauncher: Page 2 and Mode 0x10001 cut to 1 give 0x20001,
  // and Y 3 over X -2 cut to 0xFFFE gives 0x3FFFE.
  EXPECT_EQ((std::vector<Posted>{{WMA_HIDELAUNCHER, 0x10000, 1}, {WMA_SHOWLAUNCHER, 0x20001, 0x3FFFE}}), Drain());
  DestroyWindow(g_App.MainWnd);
  g_App.MainWnd = nullptr;
  // With no launcher window the service has nowhere to post and returns 0.
  EXPECT_EQ(0, Svc->PostHideLauncher()) << "no window, nothing posted";
}

TEST_F(PluginServicesTest, SkinSelectionIsRefusedWhileADialogIsOpen) {
  EXPECT_EQ(1, Svc->PostSelectSkin(L"Basalt"));
  std::vector<Posted> got = Drain();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ((UINT)WMA_SELECTSKIN, got[0].Message);
  // The name pointer in wParam still reads the name once the message is taken from the queue.
  EXPECT_STREQ(L"Basalt", reinterpret_cast<const wchar_t*>(got[0].W));
  HWND dialog = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  // One open dialog counted is enough for the service to refuse the skin.
  g_App.OpenDialogs[0] = dialog;
  g_App.OpenDialogCount = 1;
  EXPECT_EQ(0, Svc->PostSelectSkin(L"Basalt"));
  g_App.OpenDialogCount = 0;
  DestroyWindow(dialog);
  EXPECT_EQ(0, Svc->PostSelectSkin(nullptr));
  // A 300-character name is refused rather than shortened, since the shortened name could select a
  // different skin.
  EXPECT_EQ(0, Svc->PostSelectSkin(std::wstring(300, L'n').c_str())) << "a cut name is another skin";
  EXPECT_TRUE(Drain().empty());
  EXPECT_STREQ(L"", Svc->GetSkinInfo(nullptr));
  EXPECT_STREQ(L"", Svc->GetSkinInfo(L"No such skin"));
  // The skins folder is derived from the program path the fixture set, so it is Prog\Skins under
  // the temporary folder.
  EXPECT_EQ(Program + L"\\Skins", Svc->GetSkinsFolder());
}

TEST_F(PluginServicesTest, CaptionIsCopiedCutOrLentAsAsked) {
  wchar_t lent[] = L"lent text";
  // Mode 0 lends the text: the caption points at the caller's own array, which must outlive its
  // use.
  EXPECT_EQ(1, Svc->SetCaptionText(lent, 0));
  EXPECT_EQ(lent, g_App.Render.CaptionText);
  std::wstring big(2000, L'c');
  EXPECT_EQ(1, Svc->SetCaptionText(big.c_str(), 1));
  EXPECT_EQ(g_App.Render.CaptionBuffer, g_App.Render.CaptionText);
  // Mode 1 copies into the caption buffer, cut to 1023 characters, so 2000 characters come out as
  // 1023.
  EXPECT_EQ(1023u, wcslen(g_App.Render.CaptionBuffer));
  // A null text puts the caption back onto the caption buffer.
  EXPECT_EQ(1, Svc->SetCaptionText(nullptr, 0));
  EXPECT_EQ(g_App.Render.CaptionBuffer, g_App.Render.CaptionText);
  // Nothing lent any more: an unload leaves the caption alone.
  ForgetPluginCaption(GetModuleHandleW(nullptr));
  // The caption points at the buffer and nothing is lent, so the unload finds nothing to take.
  EXPECT_EQ(g_App.Render.CaptionBuffer, g_App.Render.CaptionText);
}

// Where the caption is drawn: the threads the drawing ran on.
struct CaptionDraws {
  // The redraw seam can run on any thread, so the list of drawing threads is kept under this lock.
  CRITICAL_SECTION Lock;
  std::vector<DWORD> Threads;
  CaptionDraws() { InitializeCriticalSection(&Lock); }
  ~CaptionDraws() { DeleteCriticalSection(&Lock); }
};
// The seam lambdas capture nothing, so they reach the record of draws through this global.
CaptionDraws* g_Draws;

// A plug-in's own thread sets the caption: it only hands the text over and
// asks the window's thread, once for any number of texts, to take and draw
// the newest (the launcher window does at that message). On the window's
// thread it is drawn at once.
TEST_F(PluginServicesTest, ACaptionSetOnAnotherThreadIsDrawnOnlyOnTheWindowsThread) {
  CaptionDraws draws;
  g_Draws = &draws;
  CaptionSeams saved = g_CaptionSeams;
  g_CaptionSeams.Redraw = [] {
    EnterCriticalSection(&g_Draws->Lock);
    g_Draws->Threads.push_back(GetCurrentThreadId());
    LeaveCriticalSection(&g_Draws->Lock);
  };
  // Sets a caption on the window's thread first; the draw it causes is cleared next, so only later
  // draws are counted.
  EXPECT_EQ(1, Svc->SetCaptionText(L"before", 1));
  draws.Threads.clear();
  struct Plugin {
    // Sets two texts in a row on the plug-in's thread and returns the sum of both results, which
    // is 2 when both succeed.
    static DWORD WINAPI Run(LPVOID svc) {
      const PluginServices* s = (const PluginServices*)svc;
      return (DWORD)(s->SetCaptionText(L"older", 1) + s->SetCaptionText(L"from a plug-in's thread", 1));
    }
  };
  HANDLE thread = CreateThread(nullptr, 0, Plugin::Run, (LPVOID)Svc, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
  DWORD result = 0;
  GetExitCodeThread(thread, &result);
  CloseHandle(thread);
  EXPECT_EQ(2u, result);
  // On another thread the text is only handed over, so the window still shows the text set before.
  EXPECT_STREQ(L"before", g_App.Render.CaptionText) << "the window's text written on another thread";
  EXPECT_TRUE(draws.Threads.empty()) << "drawn on the plug-in's thread";
  // Two texts set bring one redraw message: the second set finds a redraw already asked for.
  EXPECT_EQ((std::vector<Posted>{{WMA_CAPTIONREDRAW, 0, 0}}), Drain()) << "the window's thread asked once";
  // The window procedure handles the redraw message by taking the newest text and drawing it on
  // its own thread.
  EXPECT_EQ(0, MainWndProc(g_App.MainWnd, WMA_CAPTIONREDRAW, 0, 0));
  EXPECT_EQ((std::vector<DWORD>{GetCurrentThreadId()}), draws.Threads);
  EXPECT_STREQ(L"from a plug-in's thread", g_App.Render.CaptionText);

  draws.Threads.clear();
  // On the window's own thread the service draws at once instead of posting.
  EXPECT_EQ(1, Svc->SetCaptionText(L"here", 1));
  EXPECT_EQ((std::vector<DWORD>{GetCurrentThreadId()}), draws.Threads);
  EXPECT_STREQ(L"here", g_App.Render.CaptionText);
  EXPECT_TRUE(Drain().empty()) << "drawn here, nothing asked";
  g_CaptionSeams = saved;
}

// The window's thread paints the caption (held halfway through reading
// its text) while a plug-in's thread sets a copied one: the paint reads
// one whole text, the new one comes with the redraw message.
TEST_F(PluginServicesTest, APaintReadsOneWholeCaptionWhileAnotherThreadSetsOne) {
  CaptionSeams saved = g_CaptionSeams;
  g_CaptionSeams.Redraw = [] {};
  // Static, so the setter thread can read the newer text without capturing it; 600 characters let
  // the read stop halfway at 300.
  static const std::wstring older(600, L'a'), newer(600, L'b');
  EXPECT_EQ(1, Svc->SetCaptionText(older.c_str(), 1));
  struct Setter {
    // A manual-reset event keeps the setter waiting until the paint has read its first half.
    HANDLE Go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Setter() { CloseHandle(Go); }
    static DWORD WINAPI Run(LPVOID p) {
      Setter* s = (Setter*)p;
      // Without the start signal within 5 s the thread sets nothing and returns 0, which fails the
      // result check below.
      if (WaitForSingleObject(s->Go, 5000) != WAIT_OBJECT_0) return 0;
      return (DWORD)GetPluginServices()->SetCaptionText(newer.c_str(), 1);
    }
  } setter;
  HANDLE thread = CreateThread(nullptr, 0, Setter::Run, &setter, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  // The paint's read, stopped halfway while the other thread sets its text.
  const wchar_t* text = CurrentCaptionText();
  std::wstring drawn(text, text + 300);
  SetEvent(setter.Go);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
  // Reads the second half through the same pointer after the setter is done, so the drawn text is
  // mixed if the set wrote into it.
  drawn += text + 300;
  DWORD result = 0;
  GetExitCodeThread(thread, &result);
  CloseHandle(thread);
  EXPECT_EQ(1u, result);
  EXPECT_TRUE(drawn == older) << "a mixed caption was drawn";
  // The newer text reaches the caption only when the pending redraw is taken.
  DrawPendingCaption();
  EXPECT_TRUE(newer == CurrentCaptionText());
  g_CaptionSeams = saved;
}

// A plug-in's thread held inside the caption service, after it lent its
// text, until released (3 s at most).
struct CaptionHold {
  // Id of the lending thread; Hold blocks that thread only, so the window's thread passes the same
  // seams freely.
  DWORD Thread = 0;
  HANDLE Reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~CaptionHold() {
    CloseHandle(Reached);
    CloseHandle(Release);
  }
  // Signals that the lending thread is inside the service, then blocks it until Release is set or
  // 3 s have passed.
  void Hold() {
    if (GetCurrentThreadId() != Thread) return;
    SetEvent(Reached);
    WaitForSingleObject(Release, 3000);
  }
  // A plug-in's thread lending text as the caption; the seams that call
  // Hold stop it there.
  HANDLE Lend(const PluginServices* svc, const wchar_t* text) {
    Services = svc;
    Text = text;
    return CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  static DWORD WINAPI Run(LPVOID self) {
    CaptionHold* h = (CaptionHold*)self;
    // Records the id before the service call, so Hold can already tell this thread apart from the
    // window's thread.
    h->Thread = GetCurrentThreadId();
    return (DWORD)h->Services->SetCaptionText(h->Text, 0);
  }
  const PluginServices* Services = nullptr;
  const wchar_t* Text = nullptr;
};
CaptionHold* g_CaptionHold;

// The plug-in is unloaded meanwhile: its lent text leaves the caption at
// once, whatever the setter's thread does.
TEST_F(PluginServicesTest, AnUnloadTakesALentCaptionWithoutWaitingForItsSetter) {
  CaptionHold hold;
  g_CaptionHold = &hold;
  CaptionSeams saved = g_CaptionSeams;
  g_CaptionSeams.Redraw = [] { g_CaptionHold->Hold(); };
  // Holds the setter in whichever seam it reaches first, whether redraw or post; the post seam
  // reports success.
  g_CaptionSeams.Post = [] { return g_CaptionHold->Hold(), 1; };
  static wchar_t lent[] = L"lent on a plug-in's thread";
  HANDLE thread = hold.Lend(Svc, lent);
  ASSERT_NE(nullptr, thread);
  // From here the setter is held inside the service, with its text already lent.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hold.Reached, 5000));
  DWORD start = GetTickCount();
  ForgetPluginCaption(GetModuleHandleW(nullptr));  // a lender not known: any unload takes it
  DWORD took = GetTickCount() - start;
  EXPECT_LT(took, 1000u) << "the unload waited for the setter";
  // After the unload the caption no longer points at the lent text, even though the setter has not
  // returned.
  EXPECT_NE(lent, g_App.Render.CaptionText);
  SetEvent(hold.Release);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
  CloseHandle(thread);
  g_CaptionSeams = saved;
}

// A plug-in's thread is held storing the caption it lends when the window's
// thread unloads the plug-in: the unload waits a moment, not for the
// setter, and leaves the library loaded for the text the setter may lend.
TEST_F(PluginServicesTest, AnUnloadDuringACaptionBeingStoredKeepsTheLibrary) {
  // Installs the good sample as Cap.dll, named alone in the settings, so the host loads exactly
  // one plug-in at index 0.
  ASSERT_NO_FATAL_FAILURE(NameOnlyPlugin(L"good", L"Cap.dll"));
  StartPluginHost();
  ASSERT_EQ(1, Count());
  CaptionHold hold;
  g_CaptionHold = &hold;
  CaptionSeams saved = g_CaptionSeams;
  g_CaptionSeams.Redraw = [] {};
  // The hold is placed where the service stores the lent text, so the unload meets a store in
  // progress.
  g_CaptionSeams.Storing = [] { g_CaptionHold->Hold(); };
  static wchar_t lent[] = L"lent while the plug-in goes";
  HANDLE thread = hold.Lend(Svc, lent);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hold.Reached, 5000));
  DWORD start = GetTickCount();
  // Unloads the plug-in while the setter is still held storing its caption.
  EXPECT_EQ(1, UnloadPlugin(0));
  EXPECT_LT(GetTickCount() - start, 2000u) << "the unload waited for the setter";
  EXPECT_EQ(0, Count());
  // The module handle is still found by path, so the library stays mapped even though the plug-in
  // is gone from the list.
  HMODULE kept = GetModuleHandleW((Plugins + L"\\Cap.dll").c_str());
  EXPECT_NE(nullptr, kept) << "the library went while its caption was being stored";
  SetEvent(hold.Release);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
  CloseHandle(thread);
  g_CaptionSeams = saved;
  // Puts the caption back onto the buffer, so nothing points into the library freed next.
  EXPECT_EQ(1, Svc->SetCaptionText(nullptr, 0));
  // Drops the reference to the library the unload left loaded.
  if (kept) FreeLibrary(kept);
  StopPluginHost();
}

TEST_F(PluginServicesTest, LanguageStringsAreCutToTheBufferAndCheckTheirArguments) {
  HMODULE self = GetModuleHandleW(nullptr);
  wchar_t full[260], cut[4] = {L'x', L'x', L'x', L'x'};
  // The returned count is the string's length without its terminator, so it matches wcslen.
  int n = Svc->LoadLangString(self, IDS_LANG_NAME, full, 260);
  ASSERT_GT(n, 3);
  EXPECT_EQ((size_t)n, wcslen(full));
  // A buffer of 4 holds 3 characters and the terminator, and 3 is returned.
  EXPECT_EQ(3, Svc->LoadLangString(self, IDS_LANG_NAME, cut, 4));
  EXPECT_EQ(std::wstring(full, 3), cut);
  wchar_t none[8] = L"old";
  // A string id that is not in the resources returns 0 and leaves the buffer empty rather than
  // holding its old text.
  EXPECT_EQ(0, Svc->LoadLangString(self, 65000, none, 8));
  EXPECT_STREQ(L"", none);
  // A null buffer, or a size of zero or below, returns 0 without writing.
  EXPECT_EQ(0, Svc->LoadLangString(self, IDS_LANG_NAME, nullptr, 8));
  EXPECT_EQ(0, Svc->LoadLangString(self, IDS_LANG_NAME, full, 0));
  EXPECT_EQ(0, Svc->LoadLangString(self, IDS_LANG_NAME, full, -5));
  const wchar_t* display = nullptr;
  // The language name handed out is the same text as IDS_LANG_NAME.
  Svc->GetLanguageName(&display);
  ASSERT_TRUE(display);
  EXPECT_STREQ(full, display);
}

TEST_F(PluginServicesTest, DataAndItemServicesCheckIndexesReferencesAndSlots) {
  // Registers one plug-in, so index 0 is the only valid plug-in index in this test.
  ASSERT_EQ(1, AddPlugin(L"Data.dll", 0));
  // A null section stores under General, which the read with the explicit section name shows.
  EXPECT_EQ(1, Svc->SetPluginIntValue(0, nullptr, L"K", 3));
  EXPECT_EQ(3, Svc->GetPluginIntValue(0, L"General", L"K", 0));
  // Index 1 is one past the single plug-in, and INT_MIN is far below zero; both are refused with
  // 0.
  EXPECT_EQ(0, Svc->SetPluginIntValue(1, nullptr, L"K", 3));
  EXPECT_EQ(0, Svc->SetPluginIntValue(INT_MIN, nullptr, L"K", 3));
  // A null key is refused with a null result.
  EXPECT_EQ(nullptr, Svc->SetPluginStrValue(0, nullptr, nullptr, L"x"));
  EXPECT_EQ(nullptr, Svc->GetPluginStrValue(-1, nullptr, L"K"));
  EXPECT_EQ(1, Svc->DeletePluginValue(0, nullptr, L"K"));
  EXPECT_EQ(0, Svc->SavePluginDataNow(-1));
  EXPECT_EQ(1, Svc->SavePluginDataNow(0));
  EXPECT_EQ(0, Svc->SetPluginDescription(9, L"x"));
  // No item behind these references.
  for (int ref : {0, 0x10000, 0x7FFF0005, -1}) {
    // With no item behind a reference, the setters fail and the getters give their default, -4 or
    // null.
    EXPECT_EQ(0, Svc->SetItemPluginInt(ref, 0, 1));
    EXPECT_EQ(nullptr, Svc->SetItemPluginStr(ref, 0, L"x"));
    EXPECT_EQ(-4, Svc->GetItemPluginInt(ref, 0, -4));
    EXPECT_EQ(nullptr, Svc->GetItemPluginStr(ref, 0));
  }
}

// Two threads: a plug-in's own thread (a launch's or a drop's, where it
// hears PN_ITEMEXECUTED) sets an item's plug-in string while the window's
// thread deletes the button. The thread is held inside the service, after
// it found the button, for at most 500 ms. The deletion waits for the
// service: no string of the button is freed twice (kept from the heap
// here, so that a second free shows instead of corrupting it).
struct ServiceHold {
  DWORD Thread = 0;
  HANDLE Reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Set once with InterlockedExchange, so only the first allocation on the plug-in's thread is
  // held.
  volatile LONG Held = 0;
  // Every block handed to the freeing hook; a block inserted a second time counts as freed twice.
  std::set<void*> Freed;
  int FreedTwice = 0;
  ~ServiceHold() {
    CloseHandle(Reached);
    CloseHandle(Release);
  }
};
ServiceHold* g_Hold;

TEST_F(PluginServicesTest, AnItemValueSetOnAPluginsThreadIsNeverFreedUnderIt) {
  static CRITICAL_SECTION freeing;
  // A function-local static is initialised only once, so the critical section is set up once
  // however often the test runs.
  static bool ready = (InitializeCriticalSection(&freeing), true);
  (void)ready;
  ServiceHold hold;
  g_Hold = &hold;
  ASSERT_EQ(0, g_App.Store.PageCount);
  ASSERT_EQ(0, AddPage(L"P1"));
  NewButtonTemplate t{};
  t.Button.Type = 5;
  t.Button.Name = StoreDupString(L"plug-in item");
  t.Control = NBT_KEEP_FIELDS;
  ButtonInfo* b = AddButton(&t, 0);
  ASSERT_NE(nullptr, b);
  // Gives the button strings in all four plug-in slots, so the deletion has strings of its own to
  // free.
  for (int slot = 0; slot < 4; slot++) ASSERT_NE(nullptr, SetItemPluginString(b, slot, L"old"));
  // Returning 1 keeps each block out of the heap; the test frees them itself at the end.
  g_StoreFreeing = [](void* block) {
    EnterCriticalSection(&freeing);
    if (!g_Hold->Freed.insert(block).second) g_Hold->FreedTwice++;
    LeaveCriticalSection(&freeing);
    return 1;
  };
  // The service's first allocation (its copy of the new text) is the hold.
  g_StoreFailAllocation = [] {
    // Only the plug-in's thread and only its first allocation stop here; every allocation still
    // succeeds, as the hook returns 0.
    if (GetCurrentThreadId() == g_Hold->Thread && !InterlockedExchange(&g_Hold->Held, 1)) {
      SetEvent(g_Hold->Reached);
      // At most 500 ms, so a deletion that waits for the service still finishes.
      WaitForSingleObject(g_Hold->Release, 500);
    }
    return 0;
  };
  struct Plugin {
    static DWORD WINAPI Run(LPVOID svc) {
      // Sets slot 3 of the first item on page 0, the button made above, which the window's thread
      // then deletes under it.
      g_Hold->Thread = GetCurrentThreadId();
      ((const PluginServices*)svc)->SetItemPluginStr(MakeItemRef(0, 0), 3, L"new");
      g_Hold->Thread = 0;
      return 0;
    }
  };
  HANDLE thread = CreateThread(nullptr, 0, Plugin::Run, (LPVOID)Svc, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hold.Reached, 5000));
  // Deletes the button while the plug-in's thread is held inside the service after finding it.
  EXPECT_EQ(1, DeleteButton(b, 0, -1, 0));
  SetEvent(hold.Release);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
  CloseHandle(thread);
  g_StoreFailAllocation = nullptr;
  g_StoreFreeing = nullptr;
  EXPECT_EQ(0, hold.FreedTwice) << "a string of the deleted button was freed twice";
  EXPECT_EQ(0, GetItemCount(0));
  // Returns the blocks the freeing hook kept from the heap, each once.
  for (void* block : hold.Freed) HeapFree(GetProcessHeap(), 0, block);
  ClearItemStore();
}

TEST_F(PluginServicesTest, WindowOperationsActOnWindowsOnly) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VnPluginTarget";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"target", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                           wc.hInstance, nullptr);
  ASSERT_TRUE(w);
  // A window the test owns is shown, made topmost and back, and hidden, each checked on its real
  // state.
  EXPECT_EQ(1, Svc->PluginWindowOperation(w, VNW_SHOW));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(1, Svc->PluginWindowOperation(w, VNW_TOGGLE_TOPMOST));
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(1, Svc->PluginWindowOperation(w, VNW_TOGGLE_TOPMOST));
  EXPECT_FALSE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // Operation numbers outside the known ones return 1 and leave the window as it was.
  EXPECT_EQ(1, Svc->PluginWindowOperation(w, 12));
  EXPECT_EQ(1, Svc->PluginWindowOperation(w, -1));
  EXPECT_TRUE(IsWindowVisible(w)) << "unknown operations do nothing";
  EXPECT_EQ(1, Svc->PluginWindowOperation(w, VNW_HIDE));
  EXPECT_FALSE(IsWindowVisible(w));
  // An arbitrary handle value that is not a window returns 1 for every operation from 0 to 9.
  for (int op = 0; op <= 9; op++) EXPECT_EQ(1, Svc->PluginWindowOperation((HWND)(INT_PTR)0x12345, op)) << op;
  // Close posts WM_CLOSE to the window rather than destroying it, so the message is found in its
  // queue.
  EXPECT_EQ(1, Svc->PluginWindowOperation(w, VNW_CLOSE));
  MSG m;
  EXPECT_TRUE(PeekMessageW(&m, w, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  DestroyWindow(w);
}

}  // namespace
