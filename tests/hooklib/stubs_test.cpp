#include "hooklib/stubs.h"
#include "hooklib/fake_env.h"
#include "hooklib/timers.h"
#include <gtest/gtest.h>

namespace {

FakeHookEnv* s_env;

struct TimerCall {
  HWND wnd;
  UINT msg;
  UINT_PTR id;
  DWORD time;
  LONG held;  // modules the stubs held while this call ran
};
std::vector<TimerCall> s_timerCalls;

void CALLBACK TimerTarget(HWND wnd, UINT msg, UINT_PTR id, DWORD time)
{
  s_timerCalls.push_back({wnd, msg, id, time, s_env->modulesHeld});
}

// The procedure of a later load of the library.
std::vector<UINT_PTR> s_laterCalls;
void CALLBACK LaterTimerTarget(HWND, UINT, UINT_PTR id, DWORD)
{
  s_laterCalls.push_back(id);
}

struct EventCall {
  HWINEVENTHOOK hook;
  DWORD event;
  HWND wnd;
  LONG object, child;
  DWORD thread, time;
  LONG held;
};
std::vector<EventCall> s_eventCalls;

void CALLBACK EventTarget(HWINEVENTHOOK hook, DWORD event, HWND wnd, LONG object, LONG child,
                          DWORD thread, DWORD time)
{
  s_eventCalls.push_back({hook, event, wnd, object, child, thread, time, s_env->modulesHeld});
}

int s_firstLoad, s_laterLoad;  // their addresses tell the owners apart

struct StubFixture {
  FakeHookEnv env;
  HookStubs* stubs;
  StubFixture()
  {
    s_env = &env;
    s_timerCalls.clear();
    s_laterCalls.clear();
    s_eventCalls.clear();
    stubs = TakeHookStubs(TimerTarget, EventTarget, &s_firstLoad);
  }
  // A timer of thread set through slot.
  UINT_PTR SetSlotTimer(int slot, DWORD thread)
  {
    DWORD was = env.thread;
    env.thread = thread;
    ClaimHookStubSlot(stubs, slot);
    UINT_PTR id = g_HookEnv.SetTimer(NULL, 0, 500, HookTimerStub(stubs, slot));
    SetHookStubSlot(stubs, slot, thread, id);
    env.thread = was;
    return id;
  }
};

// The stubs are machine code of their own: every argument, those on the
// stack too, reaches the library's procedure as it was, and the library is
// held mapped while the call lasts.
TEST(HookStubs, PassCallsOnWhileTheLibraryIsMapped)
{
  StubFixture f;
  ASSERT_TRUE(f.stubs);
  const HWND wnd = (HWND)(INT_PTR)0x12345678;
  const UINT_PTR id = (UINT_PTR)-3;
  for (int slot : {0, 17, kHookStubSlots - 1}) {
    SCOPED_TRACE(slot);
    s_timerCalls.clear();
    ClaimHookStubSlot(f.stubs, slot);
    HookTimerStub(f.stubs, slot)(wnd, WM_TIMER, id - slot, 0xDEADBEEF);
    ASSERT_EQ(1u, s_timerCalls.size());
    const TimerCall& c = s_timerCalls[0];
    EXPECT_EQ(wnd, c.wnd);
    EXPECT_EQ((UINT)WM_TIMER, c.msg);
    EXPECT_EQ(id - slot, c.id);
    EXPECT_EQ(0xDEADBEEFu, c.time);
    EXPECT_EQ(1, c.held);
    EXPECT_EQ(0, f.env.modulesHeld);
  }
  HookEventStub(f.stubs)((HWINEVENTHOOK)(INT_PTR)0x77, EVENT_OBJECT_CREATE, wnd, OBJID_WINDOW, -7,
                         0x1111, 0x2222);
  ASSERT_EQ(1u, s_eventCalls.size());
  const EventCall& e = s_eventCalls[0];
  EXPECT_EQ((HWINEVENTHOOK)(INT_PTR)0x77, e.hook);
  EXPECT_EQ((DWORD)EVENT_OBJECT_CREATE, e.event);
  EXPECT_EQ(wnd, e.wnd);
  EXPECT_EQ(OBJID_WINDOW, e.object);
  EXPECT_EQ(-7, e.child);
  EXPECT_EQ(0x1111u, e.thread);
  EXPECT_EQ(0x2222u, e.time);
  EXPECT_EQ(1, e.held);
  EXPECT_EQ(0, f.env.modulesHeld);
}

// Once the library has left, a timer stub kills the one timer its slot
// stands for, on that timer's thread and once; the event stub removes its
// hook; nothing reaches the library, which is not held either.
TEST(HookStubs, OnceSealedTheyOnlyEndTheirOwnTimerOrHook)
{
  StubFixture f;
  ASSERT_TRUE(f.stubs);
  TIMERPROC stub = HookTimerStub(f.stubs, 3);
  UINT_PTR id = f.SetSlotTimer(3, 2);
  f.env.thread = 2;
  UINT_PTR programs = g_HookEnv.SetTimer(NULL, 0, 500, TimerTarget);
  f.env.thread = 3;
  ASSERT_EQ(id, g_HookEnv.SetTimer(NULL, 0, 500, TimerTarget)) << "the same id on another thread";
  HWINEVENTHOOK hook = g_HookEnv.SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, NULL,
                                                 HookEventStub(f.stubs), 0, 0, WINEVENT_OUTOFCONTEXT);
  SealHookStubs(f.stubs);
  EXPECT_EQ(2u, HookStubSlotThread(f.stubs, 3)) << "its timer still stands";

  struct Case {
    const char* what;
    DWORD thread;
    UINT_PTR id;
    bool killed;
  } cases[] = {
      {"on another thread", 3, id, false},
      {"another id", 2, programs, false},
      {"its own timer", 2, id, true},
      {"a late request, the id the program's again", 2, id, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.env.thread = c.thread;
    if (!f.env.Timer(c.id))
      f.env.timers[{c.thread, c.id}] = {500, TimerTarget};
    stub(NULL, WM_TIMER, c.id, 0);
    EXPECT_EQ(c.killed, f.env.Timer(c.id) == nullptr);
  }
  EXPECT_EQ(0u, HookStubSlotThread(f.stubs, 3)) << "the slot is free once its timer has ended";
  f.env.thread = 3;
  ASSERT_EQ(1, f.env.winEventHooks);
  HookEventStub(f.stubs)(hook, EVENT_OBJECT_CREATE, NULL, OBJID_WINDOW, 0, 0, 0);
  EXPECT_EQ(0, f.env.winEventHooks) << "removed by its own thread";
  EXPECT_TRUE(s_timerCalls.empty());
  EXPECT_TRUE(s_eventCalls.empty());
  EXPECT_EQ(0, f.env.pins);
}

// The library leaves between a stub's look at its target and its hold on
// the module (the hold finds the page sealed), or is gone by then (no
// module to hold): the call must not go in, and the timer ends as a
// sealed one does.
TEST(HookStubs, ALibraryLeavingAsAStubCallsIsNotCalled)
{
  for (bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "the module gone" : "sealed meanwhile");
    StubFixture f;
    ASSERT_TRUE(f.stubs);
    UINT_PTR id = f.SetSlotTimer(5, 2);
    f.env.whilePinning = [&] { SealHookStubs(f.stubs); };
    f.env.pinFails = gone;
    f.env.thread = 2;
    HookTimerStub(f.stubs, 5)(NULL, WM_TIMER, id, 0);
    EXPECT_TRUE(s_timerCalls.empty());
    EXPECT_FALSE(f.env.Timer(id)) << "ended as a sealed timer";
    EXPECT_EQ(1, f.env.pins);
    EXPECT_EQ(0, f.env.modulesHeld) << "what was held is let go";

    // The same for the event stub, the library back in the page first.
    f.env.whilePinning = nullptr;
    ASSERT_EQ(f.stubs, TakeHookStubs(TimerTarget, EventTarget, &s_firstLoad));
    f.env.whilePinning = [&] { SealHookStubs(f.stubs); };
    HWINEVENTHOOK hook = g_HookEnv.SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, NULL,
                                                   HookEventStub(f.stubs), 0, 0, 0);
    HookEventStub(f.stubs)(hook, EVENT_OBJECT_CREATE, NULL, OBJID_WINDOW, 0, 0, 0);
    EXPECT_TRUE(s_eventCalls.empty());
    EXPECT_EQ(0, f.env.winEventHooks) << "the hook removed";
    EXPECT_EQ(2, f.env.pins);
    EXPECT_EQ(0, f.env.modulesHeld);
  }
}

// Every load of the library in a process that sets a timer needs the
// page: a later load takes the one an earlier load left and points it at
// itself, keeping away from what the earlier one left in it.
TEST(HookStubs, ALaterLoadTakesThePageAnEarlierOneLeft)
{
  StubFixture f;
  ASSERT_TRUE(f.stubs);
  EXPECT_EQ(f.stubs, f.env.recordedStubPage);
  UINT_PTR left = f.SetSlotTimer(4, 2);
  UINT_PTR done = f.SetSlotTimer(5, 2);
  HWINEVENTHOOK hook = g_HookEnv.SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, NULL,
                                                 HookEventStub(f.stubs), 0, 0, 0);
  f.env.thread = 2;
  ReleaseHookStubSlot(f.stubs, 5);
  g_HookEnv.KillTimer(NULL, done);
  SealHookStubs(f.stubs);

  EXPECT_EQ(f.stubs, TakeHookStubs(LaterTimerTarget, EventTarget, &s_laterLoad));
  EXPECT_EQ(1, f.env.stubPageRecords) << "recorded once";
  EXPECT_EQ(2u, HookStubSlotThread(f.stubs, 4)) << "the slot the earlier load left is taken";
  EXPECT_EQ(0u, HookStubSlotThread(f.stubs, 5));
  ClaimHookStubSlot(f.stubs, 5);
  HookTimerStub(f.stubs, 5)(NULL, WM_TIMER, 99, 0);
  EXPECT_EQ((std::vector<UINT_PTR>{99}), s_laterCalls) << "a slot it claims calls the later load";
  // What the earlier load left ends itself, calling neither load.
  HookTimerStub(f.stubs, 4)(NULL, WM_TIMER, left, 0);
  EXPECT_FALSE(f.env.Timer(left));
  EXPECT_EQ(1u, s_laterCalls.size());
  EXPECT_TRUE(s_timerCalls.empty());
  // The event stub goes to the later load, which judges the hook itself.
  HookEventStub(f.stubs)(hook, EVENT_OBJECT_CREATE, NULL, OBJID_WINDOW, 0, 0, 0);
  EXPECT_EQ(1u, s_eventCalls.size());

  // A page another load of the library still uses is not taken from it.
  HookStubs* other = TakeHookStubs(TimerTarget, EventTarget, &s_firstLoad);
  ASSERT_TRUE(other);
  EXPECT_NE(f.stubs, other);
  EXPECT_EQ(f.stubs, f.env.recordedStubPage) << "the record stays with the first page";
}

// The record names an address that anyone could have written: only a page
// of stubs as this build makes them, at that very address, is taken.
TEST(HookStubs, ARecordThatNamesNoPageOfOursIsNotTaken)
{
  FakeHookEnv env;
  s_env = &env;
  HookStubs* real = TakeHookStubs(TimerTarget, EventTarget, &s_firstLoad);
  ASSERT_TRUE(real);
  SealHookStubs(real);
  // The real page with one byte of its code changed.
  HookStubs* changed = MakeHookStubs();
  ASSERT_TRUE(changed);
  DWORD was;
  ASSERT_TRUE(VirtualProtect(changed, 4096, PAGE_READWRITE, &was));
  ((BYTE*)changed)[600] ^= 0x40;
  ASSERT_TRUE(VirtualProtect(changed, 4096, PAGE_EXECUTE_READ, &was));
  // A page of ours with its marker changed.
  HookStubs* marked = MakeHookStubs();
  ASSERT_TRUE(marked);
  *(DWORD*)((BYTE*)marked + 4096) ^= 1;
  // Its pages copied whole into memory of another kind and protection.
  BYTE* copy = (BYTE*)VirtualAlloc(NULL, 3 * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
  ASSERT_TRUE(copy);
  memcpy(copy, real, 2 * 4096);
  BYTE* inside = (BYTE*)VirtualAlloc(NULL, 4 * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_TRUE(inside);
  std::vector<BYTE> heap(3 * 4096);
  struct Case {
    const char* what;
    void* recorded;
  } cases[] = {
      {"its code changed", changed},
      {"its marker changed", marked},
      {"a copy elsewhere, writable", copy},
      {"inside another block", inside + 4096},
      {"on the heap", heap.data() + 16},
      {"not page-aligned", (BYTE*)real + 8},
      {"nothing mapped there", (void*)(UINT_PTR)0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env.recordedStubPage = c.recorded;
    env.stubPageRecords = 0;
    HookStubs* taken = TakeHookStubs(TimerTarget, EventTarget, &s_laterLoad);
    ASSERT_TRUE(taken);
    EXPECT_NE(c.recorded, (void*)taken);
    EXPECT_NE(real, taken);
    EXPECT_EQ(1, env.stubPageRecords) << "the new page recorded in its place";
    EXPECT_EQ(taken, env.recordedStubPage);
    SealHookStubs(taken);
  }
  env.recordedStubPage = real;
  EXPECT_EQ(real, TakeHookStubs(TimerTarget, EventTarget, &s_laterLoad)) << "the real one is";
  VirtualFree(copy, 0, MEM_RELEASE);
  VirtualFree(inside, 0, MEM_RELEASE);
}

#ifdef _WIN64
// Whether the system's unwinder, started where it is called, steps out
// through every frame up to the function that begins at caller.
struct UnwindProbe {
  static inline void* caller;
  static inline bool reached;
  static inline int frames;

  static void Walk()
  {
    CONTEXT ctx;
    RtlCaptureContext(&ctx);
    reached = false;
    for (frames = 0; frames < 16 && ctx.Rip && !reached; frames++) {
      DWORD64 base = 0;
      PRUNTIME_FUNCTION f = RtlLookupFunctionEntry(ctx.Rip, &base, NULL);
      if (!f) {
        // A leaf: its return address is at the top of the stack.
        ctx.Rip = *(DWORD64*)ctx.Rsp;
        ctx.Rsp += 8;
      } else {
        void* handlerData = NULL;
        DWORD64 frame = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, ctx.Rip, f, &ctx, &handlerData, &frame, NULL);
      }
      DWORD64 at = 0;
      PRUNTIME_FUNCTION in = ctx.Rip ? RtlLookupFunctionEntry(ctx.Rip, &at, NULL) : NULL;
      reached = in && (void*)(UINT_PTR)(at + in->BeginAddress) == caller;
    }
  }
  static void CALLBACK Timer(HWND, UINT, UINT_PTR, DWORD) { Walk(); }
  static void CALLBACK Event(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) { Walk(); }
};

__attribute__((noinline)) void CallTimerStub(TIMERPROC stub)
{
  stub(NULL, WM_TIMER, 1, 0);
  asm volatile("");  // a call, not a jump: this frame stays on the stack
}

__attribute__((noinline)) void CallEventStub(WINEVENTPROC stub)
{
  stub(NULL, EVENT_OBJECT_CREATE, NULL, OBJID_WINDOW, 0, 0, 0);
  asm volatile("");
}

// An exception raised in what a stub calls, and any stack walk there, must
// find its way out through the stub: the page comes with its function table.
TEST(HookStubs, TheUnwinderStepsOutThroughTheStubs)
{
  FakeHookEnv env;
  s_env = &env;
  HookStubs* stubs = TakeHookStubs(UnwindProbe::Timer, UnwindProbe::Event, &s_firstLoad);
  ASSERT_TRUE(stubs);
  for (int slot : {0, kHookStubSlots - 1}) {
    SCOPED_TRACE(slot);
    ClaimHookStubSlot(stubs, slot);
    UnwindProbe::caller = (void*)CallTimerStub;
    CallTimerStub(HookTimerStub(stubs, slot));
    EXPECT_TRUE(UnwindProbe::reached) << "lost after " << UnwindProbe::frames << " frames";
  }
  UnwindProbe::caller = (void*)CallEventStub;
  CallEventStub(HookEventStub(stubs));
  EXPECT_TRUE(UnwindProbe::reached) << "lost after " << UnwindProbe::frames << " frames";
  SealHookStubs(stubs);
}
#endif

}  // namespace
