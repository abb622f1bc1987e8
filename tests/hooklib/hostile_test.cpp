// The session's hook data as another program of the user may leave it: any
// word of it with any value, written before an event, between a click held
// back and its replay, while the window under the pointer is asked its hit
// test, or right after every read of the ring's positions. Whatever it
// writes, it may decide whether an action happens, never which key is sent,
// where a click goes, which window is posted to, nor an action or row
// outside the tables; nothing is written outside the data.
#include "hooklib/adminring.h"
#include "hooklib/changing_field.h"
#include "hooklib/fake_env.h"
#include "hooklib/keyboard.h"
#include "hooklib/mouse.h"
#include "hooklib/places.h"
#include "hooklib/settings.h"
#include <gtest/gtest.h>
#include <limits.h>
#include <functional>

namespace {

const HWND kTarget = (HWND)(INT_PTR)0x4242;
const HWND kPlainWindow = (HWND)(INT_PTR)0x100;
// A handle another program might name: a window of ours that is not the target.
const HWND kOtherWindow = (HWND)(INT_PTR)0x4300;

// What another program writes into one word: keys, buttons, counts around
// the tables' ends, points far away, extremes, another window's handle.
const int32_t kHostileValues[] = {'Z', VK_RETURN, VK_LWIN, MOUSEBIT_X1, 2, 85, 1024, -1, 5000,
                                  -600, INT_MIN, INT_MAX, (int32_t)(INT_PTR)kOtherWindow};
const size_t kWords = sizeof(SharedHookData) / sizeof(int32_t);

void WriteWord(SharedHookData* d, size_t word, int32_t value)
{
  ((int32_t*)d)[word] = value;
}

// Each word with each value, a fresh fixture for each.
void ForEachHostileWord(const std::function<void(size_t word, int32_t value)>& run)
{
  for (size_t word = 0; word < kWords; word++)
    for (int32_t value : kHostileValues) {
      run(word, value);
      if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure()) {
        ADD_FAILURE() << "word " << word << " (byte " << word * 4 << ") = " << value;
        return;
      }
    }
}

struct HostileFixture {
  FakeHookEnv env;
  std::unique_ptr<SharedHookData> d = NewSharedHookData();
  // One stub page for all the fixtures, as a process keeps one for all the
  // loads of the library: each lets it go as the library does when it leaves.
  static inline void* stubPage;

  ~HostileFixture()
  {
    CancelHookTimers();
    stubPage = env.recordedStubPage;
  }
  HostileFixture()
  {
    env.recordedStubPage = stubPage;
    g_HookLocal.mouseTarget = g_HookLocal.keyboardTarget = kTarget;
    d->mouseTarget = d->keyboardTarget = kTarget;
    AddLauncherWindow(env, kTarget);
    env.windows[kOtherWindow].cls = L"OtherProgramsWindow";
    env.windows[kPlainWindow].cls = L"PlainWindow";
    env.windows[kPlainWindow].rect = {0, 0, 1920, 1080};
    env.windowAtPoint = kPlainWindow;
    RECT screen = {0, 0, 1920, 1080};
    ApplyDllData(d.get(), DLLDATA_MONITORS, (void*)1, &screen);
  }
  void ConfigureActions(std::initializer_list<std::pair<int, UINT32>> actions, bool holdBack)
  {
    UINT32 where[kMouseSettingCount] = {};
    for (auto a : actions)
      where[a.first] = a.second;
    ApplyDllData(d.get(), DLLDATA_MOUSE, where, nullptr);
    UINT32 options[kOptionWordCount] = {holdBack ? 0x20000u : 0u};
    ApplyDllData(d.get(), DLLDATA_OPTIONS, options, nullptr);
  }
  // What was posted went to the target, and named an action, place, row or
  // detector of the tables.
  void ExpectPostsWithinTheTables() const
  {
    for (const PostedMessage& m : env.posted) {
      EXPECT_EQ(kTarget, m.wnd) << std::hex << m.msg;
      switch (m.msg) {
      case WMA_MOUSEACTION:
        EXPECT_LT(m.wParam, (WPARAM)kMouseActionCount);
        EXPECT_LE(m.lParam, (LPARAM)PLACE_FOLDER);
        EXPECT_GE(m.lParam, 0);
        break;
      case WMA_HOTKEY: EXPECT_LT(m.wParam, (WPARAM)kHotKeySlots); break;
      case WMA_MOUSECIRCLE: EXPECT_LT(m.wParam, 2u); break;
      case WMA_BUTTONUP: EXPECT_EQ(0x80000000u, m.wParam & 0xFFFFFFE0u); break;
      case WM_CLOSE: break;  // a popup menu
      default: ADD_FAILURE() << "posted " << std::hex << m.msg;
      }
    }
  }
};

// SendInput's absolute coordinates of a point on the 1920 x 1080 screen.
LONG AbsoluteX(LONG x) { return (LONG)(((LONGLONG)x * 65536 + 1919) / 1920); }
LONG AbsoluteY(LONG y) { return (LONG)(((LONGLONG)y * 65536 + 1079) / 1080); }

// A middle click held back for a double click, then anything written, then
// its timer: the replay, if any, is that click (the middle button, once) at
// the point it was made, and the pointer goes back to where it is.
TEST(HostileData, AWordWrittenBeforeAReplayChangesNothingReplayed)
{
  for (bool lowLevel : {true, false}) {
    SCOPED_TRACE(lowLevel ? "low-level hook" : "ordinary hook");
    ForEachHostileWord([lowLevel](size_t word, int32_t value) {
      HostileFixture f;
      f.ConfigureActions({{27, WHERE_ANYWHERE}}, true);
      f.env.cursor = {700, 300};
      ASSERT_TRUE(OnMouseHookEvent(f.d.get(), WM_MBUTTONDOWN, {40, 50}, 0, 0, lowLevel));
      f.env.tick += 100;
      ASSERT_TRUE(OnMouseHookEvent(f.d.get(), WM_MBUTTONUP, {40, 50}, 0, 0, lowLevel));
      ASSERT_TRUE(f.env.injected.empty());
      WriteWord(f.d.get(), word, value);
      if (UINT_PTR replay = FindHookTimer(HOOKTIMER_REPLAY, f.env.thread))
        f.env.FireTimer(replay);
      int downs = 0;
      for (const INPUT& in : f.env.injected) {
        ASSERT_EQ((DWORD)INPUT_MOUSE, in.type);
        DWORD flags = in.mi.dwFlags;
        EXPECT_FALSE(flags & (MOUSEEVENTF_XDOWN | MOUSEEVENTF_XUP | MOUSEEVENTF_LEFTDOWN |
                              MOUSEEVENTF_RIGHTDOWN)) << "a button the user did not press";
        downs += (flags & MOUSEEVENTF_MIDDLEDOWN) != 0;
        if (flags & MOUSEEVENTF_ABSOLUTE) {
          bool atClick = in.mi.dx == AbsoluteX(40) && in.mi.dy == AbsoluteY(50);
          bool atPointer = in.mi.dx == AbsoluteX(700) && in.mi.dy == AbsoluteY(300);
          EXPECT_TRUE(atClick || atPointer) << "a click sent to " << in.mi.dx << "," << in.mi.dy;
        }
      }
      EXPECT_LE(downs, 1) << "more clicks than the user made";
      f.ExpectPostsWithinTheTables();
    });
  }
}

// Keys typed with anything written first, or between the key's down and
// up: no key is sent that the user did not type, and no row posted outside
// the table.
TEST(HostileData, AWordWrittenAroundAKeySendsNoKey)
{
  for (int run = 0; run < 4; run++) {
    bool between = run & 1, lowLevel = run < 2;
    SCOPED_TRACE(testing::Message() << (between ? "written between down and up" : "written before the key")
                                    << (lowLevel ? ", low-level hook" : ", ordinary hook"));
    ForEachHostileWord([between, lowLevel](size_t word, int32_t value) {
      HostileFixture f;
      HotKeyEntry rows[2] = {{0x64B, 0, 0}, {0x85B, 0, 0}};  // Ctrl+Alt+K, Win alone
      ApplyDllData(f.d.get(), DLLDATA_HOTKEYS, (void*)(INT_PTR)1, rows);
      if (!between)
        WriteWord(f.d.get(), word, value);
      MatchHotKey(f.d.get(), 'A', f.env.tick, TRUE, lowLevel);
      if (between)
        WriteWord(f.d.get(), word, value);
      MatchHotKey(f.d.get(), 'A', f.env.tick + 20, FALSE, lowLevel);
      EXPECT_TRUE(f.env.injected.empty()) << "a key was sent";
      f.ExpectPostsWithinTheTables();
    });
  }
}

// The window under the pointer is asked its hit test: its program runs
// meanwhile and writes the data. The action posted is the one the scan
// chose, at a place of the table, or none.
TEST(HostileData, AWordWrittenDuringTheHitTestPostsTheChosenActionOrNone)
{
  for (bool lowLevel : {true, false}) {
    SCOPED_TRACE(lowLevel ? "low-level hook" : "ordinary hook");
    ForEachHostileWord([lowLevel](size_t word, int32_t value) {
      HostileFixture f;
      f.ConfigureActions({{0, WHERE_TITLEBAR}, {1, WHERE_TITLEBAR | WHERE_ANYWHERE}}, false);
      f.env.windows[kPlainWindow].ncHit = HTCAPTION;
      f.env.whileHitTesting = [&] { WriteWord(f.d.get(), word, value); };
      OnMouseHookEvent(f.d.get(), WM_LBUTTONDOWN, {300, 10}, 0, 0, lowLevel);
      f.env.tick += 100;
      OnMouseHookEvent(f.d.get(), WM_LBUTTONUP, {300, 10}, 0, 0, lowLevel);
      f.ExpectPostsWithinTheTables();
      for (const PostedMessage& m : f.env.posted) {
        if (m.msg == WMA_MOUSEACTION) {
          EXPECT_EQ(0u, m.wParam) << "not the action the scan chose";
        }
      }
    });
  }
}

// Moves and clicks with anything written first: the circle detector and
// the place tests read what they index once; nothing faults, and what is
// posted stays within the tables.
TEST(HostileData, AWordWrittenBeforeMovesAndClicksPostsWithinTheTables)
{
  for (bool lowLevel : {true, false}) {
    SCOPED_TRACE(lowLevel ? "low-level hook" : "ordinary hook");
    ForEachHostileWord([lowLevel](size_t word, int32_t value) {
      HostileFixture f;
      f.ConfigureActions({{0, 0x1FF}, {2, WHERE_ANYWHERE}}, true);
      CircleGestureSettings circles[2] = {{1, 4, 200, 20, 0, 0}, {1, 4, 200, 20, 0, 0}};
      ApplyDllData(f.d.get(), DLLDATA_MOUSE, nullptr, circles);
      WriteWord(f.d.get(), word, value);
      for (int i = 0; i < 8; i++) {
        f.env.tick += 30;
        OnMouseHookEvent(f.d.get(), WM_MOUSEMOVE, {100 + 40 * (i & 1), 100 + 40 * ((i >> 1) & 1)}, 0,
                         0, lowLevel);
      }
      OnMouseHookEvent(f.d.get(), WM_LBUTTONDOWN, {0, 0}, 0, 0, lowLevel);
      f.env.tick += 100;
      OnMouseHookEvent(f.d.get(), WM_LBUTTONUP, {0, 0}, 0, 0, lowLevel);
      for (int type = 0; type < 8; type++)
        CheckPtOnEdge(f.d.get(), {0, 0}, type);
      f.ExpectPostsWithinTheTables();
    });
  }
}

// The ring's positions change right after every read, as a program that
// keeps the count full and turns the write index negative would make them:
// the helper's side and the launcher's side address only the ring's slots.
TEST(HostileData, RingPositionsChangingAfterEveryReadAddressOnlyTheRing)
{
  struct Case {
    const char* what;
    bool take;  // the helper's side, else the launcher's
    std::vector<int32_t> index, count;
  } cases[] = {
      {"take, index turning to -600", true, {-600}, {1024}},
      {"take, index turning to -355", true, {-355}, {1024}},
      {"take, index turning to INT_MIN", true, {INT_MIN}, {1024}},
      {"take, count turning past the ring", true, {5}, {5000}},
      {"queue, index turning to -600", false, {-600}, {3}},
      {"queue, index turning past the ring", false, {5000}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HookDataPages pages;
    SharedHookData* d = pages.d;
    ASSERT_TRUE(d);
    // Everything but the ring and its positions keeps a pattern.
    memset(d, 0xA5, offsetof(SharedHookData, adminWriteIndex));
    SharedHookData before;
    memcpy(&before, d, sizeof(before));
    d->adminWriteIndex = 5;
    d->adminCount = c.take ? 1024 : 3;
    {
      ChangingFields hostile({{&d->adminWriteIndex, c.index, 0}, {&d->adminCount, c.count, 0}});
      int kind;
      INT_PTR a, b;
      if (c.take) {
        for (int i = 0; i < 4; i++)
          GetAdminRequest(d, &kind, &a, &b);
      } else {
        for (int i = 0; i < 4; i++)
          SetAdminRequest(d, ADMINREQ_MOUSEHOOK, 1, 0);
      }
      EXPECT_GT(hostile.Reads(0), 0) << "the index was read";
    }
    EXPECT_EQ(0, memcmp(&before, d, offsetof(SharedHookData, adminWriteIndex)))
        << "written outside the ring";
  }
}

}  // namespace
