#include "hooklib/stubs.h"
#include "hooklib/hookenv.h"
#include <initializer_list>
#include <string.h>

struct HookStubSlot {
  volatile LONG thread;
  UINT_PTR id;
};

// What the stubs read; its own page, which stays writable.
struct HookStubData {
  void* volatile timerTarget;  // null once sealed
  void* volatile eventTarget;
  void* killTimer;
  void* unhookWinEvent;
  void* threadId;
  volatile LONG running;
  HookStubSlot slots[kHookStubSlots];
};

const int kStubPage = 4096;
const int kEventStubAt = 0;
const int kSlotStubAt = 128;
const int kSlotStubSize = 112;
static_assert(kSlotStubAt + kHookStubSlots * kSlotStubSize <= kStubPage, "stubs fit their page");

// The code page, then the data page.
struct HookStubs {
  BYTE code[kStubPage];
  HookStubData data;
};

// Writes machine code. A memory operand (ModRM 05) is relative to the next
// instruction on x86-64 and absolute on x86: the same opcode bytes serve both.
struct StubWriter {
  BYTE* p;

  void Bytes(std::initializer_list<BYTE> bytes)
  {
    for (BYTE b : bytes)
      *p++ = b;
  }
  void Mem(std::initializer_list<BYTE> op, const volatile void* target)
  {
    Bytes(op);
#ifdef _WIN64
    INT32 disp = (INT32)((const BYTE*)target - (p + 4));
#else
    UINT32 disp = (UINT32)(UINT_PTR)target;
#endif
    memcpy(p, &disp, 4);
    p += 4;
  }
  // A short conditional jump whose target is set by Land.
  BYTE* Jump(BYTE op)
  {
    Bytes({op, 0});
    return p - 1;
  }
  void Land(BYTE* from) { *from = (BYTE)(p - (from + 1)); }
};

// TIMERPROC (hwnd, msg, id, time) of one slot.
static void WriteTimerStub(StubWriter& w, HookStubData* d, HookStubSlot* slot)
{
  w.Mem({0xF0, 0xFF, 0x05}, &d->running);  // lock inc running
#ifdef _WIN64
  w.Mem({0x48, 0x8B, 0x05}, &d->timerTarget);         // mov rax, timerTarget
  w.Bytes({0x48, 0x85, 0xC0});                        // test rax, rax
  BYTE* sealed = w.Jump(0x74);                        // jz sealed
  w.Bytes({0x48, 0x83, 0xEC, 0x28, 0xFF, 0xD0,        // sub rsp, 40; call rax
           0x48, 0x83, 0xC4, 0x28});                  // add rsp, 40
  w.Mem({0xF0, 0xFF, 0x0D}, &d->running);             // lock dec running
  w.Bytes({0xC3});                                    // ret
  w.Land(sealed);
  w.Mem({0xF0, 0xFF, 0x0D}, &d->running);
  w.Bytes({0x41, 0x50, 0x48, 0x83, 0xEC, 0x20});      // push r8; sub rsp, 32
  w.Mem({0xFF, 0x15}, &d->threadId);                  // call threadId
  w.Bytes({0x48, 0x83, 0xC4, 0x20, 0x41, 0x58});      // add rsp, 32; pop r8
  w.Mem({0x3B, 0x05}, &slot->thread);                 // cmp eax, slot thread
  BYTE* other = w.Jump(0x75);
  w.Mem({0x4C, 0x3B, 0x05}, &slot->id);               // cmp r8, slot id
  BYTE* ended = w.Jump(0x75);
  w.Bytes({0x31, 0xC0});                              // xor eax, eax
  w.Mem({0x89, 0x05}, &slot->thread);                 // slot thread = 0
  w.Bytes({0x31, 0xC9, 0x4C, 0x89, 0xC2});            // KillTimer(NULL, id)
  w.Mem({0xFF, 0x25}, &d->killTimer);
  w.Land(other);
  w.Land(ended);
  w.Bytes({0xC3});
#else
  w.Mem({0x8B, 0x05}, &d->timerTarget);               // mov eax, timerTarget
  w.Bytes({0x85, 0xC0});                              // test eax, eax
  BYTE* sealed = w.Jump(0x74);
  for (int i = 0; i < 4; i++)
    w.Bytes({0xFF, 0x74, 0x24, 0x10});                // push the four arguments again
  w.Bytes({0xFF, 0xD0});                              // call eax
  w.Mem({0xF0, 0xFF, 0x0D}, &d->running);
  w.Bytes({0xC2, 0x10, 0x00});                        // ret 16
  w.Land(sealed);
  w.Mem({0xF0, 0xFF, 0x0D}, &d->running);
  w.Mem({0xFF, 0x15}, &d->threadId);                  // call threadId
  w.Mem({0x3B, 0x05}, &slot->thread);
  BYTE* other = w.Jump(0x75);
  w.Bytes({0x8B, 0x44, 0x24, 0x0C});                  // mov eax, id
  w.Mem({0x3B, 0x05}, &slot->id);
  BYTE* ended = w.Jump(0x75);
  w.Mem({0xC7, 0x05}, &slot->thread);                 // slot thread = 0
  w.Bytes({0, 0, 0, 0});
  w.Bytes({0x50, 0x6A, 0x00});                        // KillTimer(NULL, id)
  w.Mem({0xFF, 0x15}, &d->killTimer);
  w.Land(other);
  w.Land(ended);
  w.Bytes({0xC2, 0x10, 0x00});
#endif
}

// WINEVENTPROC (hook, event, hwnd, idObject, idChild, thread, time).
static void WriteEventStub(StubWriter& w, HookStubData* d)
{
  w.Mem({0xF0, 0xFF, 0x05}, &d->running);
#ifdef _WIN64
  w.Mem({0x48, 0x8B, 0x05}, &d->eventTarget);
  w.Bytes({0x48, 0x85, 0xC0});
  BYTE* sealed = w.Jump(0x74);
  w.Bytes({0x48, 0x83, 0xEC, 0x38,                    // sub rsp, 56
           0x4C, 0x8B, 0x54, 0x24, 0x60, 0x4C, 0x89, 0x54, 0x24, 0x20,  // the three
           0x4C, 0x8B, 0x54, 0x24, 0x68, 0x4C, 0x89, 0x54, 0x24, 0x28,  // arguments on
           0x4C, 0x8B, 0x54, 0x24, 0x70, 0x4C, 0x89, 0x54, 0x24, 0x30,  // the stack again
           0xFF, 0xD0, 0x48, 0x83, 0xC4, 0x38});      // call rax; add rsp, 56
  w.Mem({0xF0, 0xFF, 0x0D}, &d->running);
  w.Bytes({0xC3});
  w.Land(sealed);
  w.Mem({0xF0, 0xFF, 0x0D}, &d->running);
  w.Mem({0xFF, 0x25}, &d->unhookWinEvent);            // UnhookWinEvent(hook)
#else
  w.Mem({0x8B, 0x05}, &d->eventTarget);
  w.Bytes({0x85, 0xC0});
  BYTE* sealed = w.Jump(0x74);
  for (int i = 0; i < 7; i++)
    w.Bytes({0xFF, 0x74, 0x24, 0x1C});
  w.Bytes({0xFF, 0xD0});
  w.Mem({0xF0, 0xFF, 0x0D}, &d->running);
  w.Bytes({0xC2, 0x1C, 0x00});                        // ret 28
  w.Land(sealed);
  w.Mem({0xF0, 0xFF, 0x0D}, &d->running);
  w.Bytes({0xFF, 0x74, 0x24, 0x04});                  // UnhookWinEvent(hook)
  w.Mem({0xFF, 0x15}, &d->unhookWinEvent);
  w.Bytes({0xC2, 0x1C, 0x00});
#endif
}

// The system's function behind an entry of the hook environment. The
// library calls system functions through jumps in its own image, which go
// with it: a stub must hold the function itself.
static void* SystemCall(void* entry, void* ownJump, const wchar_t* dll, const char* name)
{
  if (entry != ownJump)
    return entry;  // a stand-in of the tests
  HMODULE module = GetModuleHandleW(dll);
  return module ? (void*)GetProcAddress(module, name) : NULL;
}

HookStubs* MakeHookStubs(TIMERPROC timerTarget, WINEVENTPROC eventTarget)
{
  HookStubs* s = (HookStubs*)VirtualAlloc(NULL, sizeof(HookStubs), MEM_RESERVE | MEM_COMMIT,
                                          PAGE_READWRITE);
  if (!s)
    return NULL;
  HookStubData* d = &s->data;
  d->killTimer = SystemCall((void*)g_HookEnv.KillTimer, (void*)KillTimer, L"user32.dll", "KillTimer");
  d->unhookWinEvent = SystemCall((void*)g_HookEnv.UnhookWinEvent, (void*)UnhookWinEvent,
                                 L"user32.dll", "UnhookWinEvent");
  d->threadId = SystemCall((void*)g_HookEnv.ThreadId, (void*)GetCurrentThreadId, L"kernel32.dll",
                           "GetCurrentThreadId");
  d->timerTarget = (void*)timerTarget;
  d->eventTarget = (void*)eventTarget;
  StubWriter w = {s->code + kEventStubAt};
  WriteEventStub(w, d);
  bool fits = w.p <= s->code + kSlotStubAt;
  for (int i = 0; i < kHookStubSlots && fits; i++) {
    BYTE* at = s->code + kSlotStubAt + i * kSlotStubSize;
    w.p = at;
    WriteTimerStub(w, d, &d->slots[i]);
    fits = w.p <= at + kSlotStubSize;
  }
  DWORD was;
  if (!fits || !d->killTimer || !d->unhookWinEvent || !d->threadId ||
      !VirtualProtect(s->code, kStubPage, PAGE_EXECUTE_READ, &was)) {
    VirtualFree(s, 0, MEM_RELEASE);
    return NULL;
  }
  FlushInstructionCache(GetCurrentProcess(), s->code, kStubPage);
  return s;
}

void FreeUnusedHookStubs(HookStubs* s)
{
  VirtualFree(s, 0, MEM_RELEASE);
}

TIMERPROC HookTimerStub(HookStubs* s, int slot)
{
  return (TIMERPROC)(void*)(s->code + kSlotStubAt + slot * kSlotStubSize);
}

WINEVENTPROC HookEventStub(HookStubs* s)
{
  return (WINEVENTPROC)(void*)(s->code + kEventStubAt);
}

void SetHookStubSlot(HookStubs* s, int slot, DWORD thread, UINT_PTR id)
{
  HookStubSlot& r = s->data.slots[slot];
  InterlockedExchange(&r.thread, 0);
  r.id = id;
  InterlockedExchange(&r.thread, (LONG)thread);
}

LONG CountHookStubCalls(const HookStubs* s)
{
  return s->data.running;
}

void SealHookStubs(HookStubs* s)
{
  // A stub counts its call before it reads the target: once this exchange is
  // done, a call either is counted already or finds no target.
  InterlockedExchangePointer((void* volatile*)&s->data.timerTarget, NULL);
  InterlockedExchangePointer((void* volatile*)&s->data.eventTarget, NULL);
}

BOOL AreHookStubsSealed(const HookStubs* s)
{
  return s->data.timerTarget == NULL;
}
