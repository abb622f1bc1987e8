#include "hooklib/stubs.h"
#include "hooklib/hookenv.h"
#include <initializer_list>
#include <stddef.h>
#include <string.h>

struct HookStubSlot {
  void* volatile target;  // the owner's timer procedure; null while free or sealed
  volatile LONG thread;   // 0 = free
  UINT_PTR id;
};

// What the stubs read; its own page, which stays writable.
struct HookStubData {
  DWORD marker;
  DWORD layout;
  HookStubs* self;
  void* volatile owner;        // the load that uses the page; null once sealed
  void* volatile timerTarget;  // what a claimed slot calls
  void* volatile eventTarget;  // null once sealed
  void* killTimer;
  void* unhookWinEvent;
  void* threadId;
  void* pinModule;
  void* unpinModule;
  HookStubSlot slots[kHookStubSlots];
};

const int kStubPage = 4096;
const DWORD kStubMarker = 0x53486E56;  // "VnHS"
const DWORD kStubLayout = kHookStubLayout;
static_assert(kHookStubLayout == (3 << 16 | sizeof(HookStubData)),
              "another layout of the page, or other stubs, is another version");
const int kEventStubAt = 0;
const int kTimerBodyAt = 512;
const int kSlotStubAt = 1024;
const int kSlotStubSize = 16;
const int kUnwindAt = 3072;  // x64: the function table of the stubs and their unwind codes
static_assert(kSlotStubAt + kHookStubSlots * kSlotStubSize <= kUnwindAt, "stubs fit their page");

// The code page, then the data page.
struct HookStubs {
  BYTE code[kStubPage];
  HookStubData data;
};

// Writes machine code into out for the page at its place in memory (shift
// from out). A memory operand (ModRM 05) is relative to the next
// instruction on x86-64 and absolute on x86: the same opcode bytes serve
// both.
struct StubWriter {
  BYTE* p;
  INT_PTR shift;

  void Bytes(std::initializer_list<BYTE> bytes)
  {
    for (BYTE b : bytes)
      *p++ = b;
  }
  void Mem(std::initializer_list<BYTE> op, const volatile void* target)
  {
    Bytes(op);
#ifdef _WIN64
    INT32 disp = (INT32)((const BYTE*)target - (p + shift + 4));
#else
    UINT32 disp = (UINT32)(UINT_PTR)target;
#endif
    memcpy(p, &disp, 4);
    p += 4;
  }
  // A jump within the page to code already written (at, in out).
  void JumpTo(const BYTE* at)
  {
    Bytes({0xE9});
    INT32 rel = (INT32)(at - (p + 4));
    memcpy(p, &rel, 4);
    p += 4;
  }
  // A near jump (0xE9) or conditional jump (0x0F 0x8x) whose target Land
  // sets.
  BYTE* Jump(std::initializer_list<BYTE> op)
  {
    Bytes(op);
    Bytes({0, 0, 0, 0});
    return p - 4;
  }
  void Land(BYTE* from)
  {
    INT32 rel = (INT32)(p - (from + 4));
    memcpy(from, &rel, 4);
  }
};

const BYTE kJz[] = {0x0F, 0x84}, kJnz[] = {0x0F, 0x85};
const DWORD kPinByAddress = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
static_assert(kPinByAddress == 4, "mov ecx, 4 / push 4 below");

// TIMERPROC (hwnd, msg, id, time), shared by the slots, each of which comes
// with its slot's address in eax/rax. Live: pin the module of the slot's
// target, check the target still stands (a load that left and a new one in
// its place), call it, unpin. Sealed: kill this timer when the slot stands
// for it on this thread.
static void WriteTimerBody(StubWriter& w, HookStubData* d)
{
  const BYTE target = offsetof(HookStubSlot, target), thread = offsetof(HookStubSlot, thread),
             id = offsetof(HookStubSlot, id);
  static_assert(offsetof(HookStubSlot, target) == 0, "[rsi] is the target");
#ifdef _WIN64
  w.Bytes({0x53, 0x56, 0x48, 0x83, 0xEC, 0x48,        // push rbx; push rsi; sub rsp, 72
           0x48, 0x89, 0xC6,                          // mov rsi, rax (the slot)
           0x48, 0x89, 0x4C, 0x24, 0x20,              // the four arguments
           0x48, 0x89, 0x54, 0x24, 0x28,              // to [rsp+32..56]
           0x4C, 0x89, 0x44, 0x24, 0x30,
           0x4C, 0x89, 0x4C, 0x24, 0x38,
           0x48, 0x8B, 0x1E,                          // mov rbx, slot target
           0x48, 0x85, 0xDB});                        // test rbx, rbx
  BYTE* sealed = w.Jump({kJz[0], kJz[1]});
  w.Bytes({0xB9, 4, 0, 0, 0, 0x48, 0x89, 0xDA,        // pin(by address, rbx,
           0x4C, 0x8D, 0x44, 0x24, 0x40});            //     &[rsp+64])
  w.Mem({0xFF, 0x15}, &d->pinModule);
  w.Bytes({0x85, 0xC0});
  BYTE* gone = w.Jump({kJz[0], kJz[1]});
  w.Bytes({0x48, 0x3B, 0x1E});                        // cmp rbx, slot target
  BYTE* moved = w.Jump({kJnz[0], kJnz[1]});
  w.Bytes({0x48, 0x8B, 0x4C, 0x24, 0x20, 0x48, 0x8B, 0x54, 0x24, 0x28,
           0x4C, 0x8B, 0x44, 0x24, 0x30, 0x4C, 0x8B, 0x4C, 0x24, 0x38,
           0xFF, 0xD3,                                // call rbx
           0x48, 0x8B, 0x4C, 0x24, 0x40});            // unpin([rsp+64])
  w.Mem({0xFF, 0x15}, &d->unpinModule);
  BYTE* done = w.Jump({0xE9});
  w.Land(moved);
  w.Bytes({0x48, 0x8B, 0x4C, 0x24, 0x40});
  w.Mem({0xFF, 0x15}, &d->unpinModule);
  w.Land(sealed);
  w.Land(gone);
  w.Mem({0xFF, 0x15}, &d->threadId);
  w.Bytes({0x3B, 0x46, thread});                      // cmp eax, slot thread
  BYTE* other = w.Jump({kJnz[0], kJnz[1]});
  w.Bytes({0x4C, 0x8B, 0x44, 0x24, 0x30,              // mov r8, id
           0x4C, 0x3B, 0x46, id});                    // cmp r8, slot id
  BYTE* ended = w.Jump({kJnz[0], kJnz[1]});
  w.Bytes({0xC7, 0x46, thread, 0, 0, 0, 0,            // slot thread = 0
           0x31, 0xC9, 0x4C, 0x89, 0xC2});            // KillTimer(NULL, id)
  w.Mem({0xFF, 0x15}, &d->killTimer);
  w.Land(done);
  w.Land(other);
  w.Land(ended);
  w.Bytes({0x48, 0x83, 0xC4, 0x48, 0x5E, 0x5B, 0xC3});  // add rsp, 72; pop rsi; pop rbx; ret
  (void)target;
#else
  // [esp] the module, then esi, ebx, the return, hwnd at [esp+16] .. time at [esp+28].
  w.Bytes({0x53, 0x56, 0x6A, 0x00,                    // push ebx; push esi; push 0
           0x89, 0xC6,                                // mov esi, eax (the slot)
           0x8B, 0x5E, target,                        // mov ebx, slot target
           0x85, 0xDB});
  BYTE* sealed = w.Jump({kJz[0], kJz[1]});
  w.Bytes({0x54, 0x53, 0x6A, 0x04});                  // pin(by address, ebx, &[esp])
  w.Mem({0xFF, 0x15}, &d->pinModule);
  w.Bytes({0x85, 0xC0});
  BYTE* gone = w.Jump({kJz[0], kJz[1]});
  w.Bytes({0x3B, 0x5E, target});                      // cmp ebx, slot target
  BYTE* moved = w.Jump({kJnz[0], kJnz[1]});
  for (int i = 0; i < 4; i++)
    w.Bytes({0xFF, 0x74, 0x24, 0x1C});                // push the four arguments again
  w.Bytes({0xFF, 0xD3,                                // call ebx
           0xFF, 0x34, 0x24});                        // unpin([esp])
  w.Mem({0xFF, 0x15}, &d->unpinModule);
  BYTE* done = w.Jump({0xE9});
  w.Land(moved);
  w.Bytes({0xFF, 0x34, 0x24});
  w.Mem({0xFF, 0x15}, &d->unpinModule);
  w.Land(sealed);
  w.Land(gone);
  w.Mem({0xFF, 0x15}, &d->threadId);
  w.Bytes({0x3B, 0x46, thread});                      // cmp eax, slot thread
  BYTE* other = w.Jump({kJnz[0], kJnz[1]});
  w.Bytes({0x8B, 0x44, 0x24, 0x18,                    // mov eax, id
           0x3B, 0x46, id});                          // cmp eax, slot id
  BYTE* ended = w.Jump({kJnz[0], kJnz[1]});
  w.Bytes({0xC7, 0x46, thread, 0, 0, 0, 0,            // slot thread = 0
           0x50, 0x6A, 0x00});                        // KillTimer(NULL, id)
  w.Mem({0xFF, 0x15}, &d->killTimer);
  w.Land(done);
  w.Land(other);
  w.Land(ended);
  w.Bytes({0x83, 0xC4, 0x04, 0x5E, 0x5B,              // add esp, 4; pop esi; pop ebx
           0xC2, 0x10, 0x00});                        // ret 16
#endif
}

// A slot's TIMERPROC: its slot's address, then the shared body.
static void WriteSlotStub(StubWriter& w, HookStubSlot* slot, const BYTE* body)
{
#ifdef _WIN64
  w.Mem({0x48, 0x8D, 0x05}, slot);                    // lea rax, slot
#else
  w.Mem({0xB8}, slot);                                // mov eax, slot
#endif
  w.JumpTo(body);
}

// WINEVENTPROC (hook, event, hwnd, idObject, idChild, thread, time): as the
// timer body, with the page's event target; sealed, it removes its hook.
static void WriteEventStub(StubWriter& w, HookStubData* d)
{
#ifdef _WIN64
  // [rsp+32..48] the last three arguments of the call, [rsp+56..80] the
  // first four as they came, [rsp+88] the module; the last three came at
  // [rsp+144..160].
  w.Bytes({0x53, 0x48, 0x83, 0xEC, 0x60,              // push rbx; sub rsp, 96
           0x48, 0x89, 0x4C, 0x24, 0x38, 0x48, 0x89, 0x54, 0x24, 0x40,
           0x4C, 0x89, 0x44, 0x24, 0x48, 0x4C, 0x89, 0x4C, 0x24, 0x50});
  w.Mem({0x48, 0x8B, 0x1D}, &d->eventTarget);         // mov rbx, eventTarget
  w.Bytes({0x48, 0x85, 0xDB});
  BYTE* sealed = w.Jump({kJz[0], kJz[1]});
  w.Bytes({0xB9, 4, 0, 0, 0, 0x48, 0x89, 0xDA,        // pin(by address, rbx,
           0x4C, 0x8D, 0x44, 0x24, 0x58});            //     &[rsp+88])
  w.Mem({0xFF, 0x15}, &d->pinModule);
  w.Bytes({0x85, 0xC0});
  BYTE* gone = w.Jump({kJz[0], kJz[1]});
  w.Mem({0x48, 0x3B, 0x1D}, &d->eventTarget);         // cmp rbx, eventTarget
  BYTE* moved = w.Jump({kJnz[0], kJnz[1]});
  for (BYTE from : {0x90, 0x98, 0xA0}) {
    w.Bytes({0x48, 0x8B, 0x84, 0x24, from, 0, 0, 0,  // mov rax, [rsp+from]
             0x48, 0x89, 0x44, 0x24, (BYTE)(from - 0x70)});  // mov [rsp+from-112], rax
  }
  w.Bytes({0x48, 0x8B, 0x4C, 0x24, 0x38, 0x48, 0x8B, 0x54, 0x24, 0x40,
           0x4C, 0x8B, 0x44, 0x24, 0x48, 0x4C, 0x8B, 0x4C, 0x24, 0x50,
           0xFF, 0xD3,                                // call rbx
           0x48, 0x8B, 0x4C, 0x24, 0x58});            // unpin([rsp+88])
  w.Mem({0xFF, 0x15}, &d->unpinModule);
  BYTE* done = w.Jump({0xE9});
  w.Land(moved);
  w.Bytes({0x48, 0x8B, 0x4C, 0x24, 0x58});
  w.Mem({0xFF, 0x15}, &d->unpinModule);
  w.Land(sealed);
  w.Land(gone);
  w.Bytes({0x48, 0x8B, 0x4C, 0x24, 0x38});            // UnhookWinEvent(hook)
  w.Mem({0xFF, 0x15}, &d->unhookWinEvent);
  w.Land(done);
  w.Bytes({0x48, 0x83, 0xC4, 0x60, 0x5B, 0xC3});      // add rsp, 96; pop rbx; ret
#else
  // [esp] the module, then ebx, the return, hook at [esp+12] .. time at [esp+36].
  w.Bytes({0x53, 0x6A, 0x00});                        // push ebx; push 0
  w.Mem({0x8B, 0x1D}, &d->eventTarget);               // mov ebx, eventTarget
  w.Bytes({0x85, 0xDB});
  BYTE* sealed = w.Jump({kJz[0], kJz[1]});
  w.Bytes({0x54, 0x53, 0x6A, 0x04});                  // pin(by address, ebx, &[esp])
  w.Mem({0xFF, 0x15}, &d->pinModule);
  w.Bytes({0x85, 0xC0});
  BYTE* gone = w.Jump({kJz[0], kJz[1]});
  w.Mem({0x3B, 0x1D}, &d->eventTarget);               // cmp ebx, eventTarget
  BYTE* moved = w.Jump({kJnz[0], kJnz[1]});
  for (int i = 0; i < 7; i++)
    w.Bytes({0xFF, 0x74, 0x24, 0x24});                // push the seven arguments again
  w.Bytes({0xFF, 0xD3, 0xFF, 0x34, 0x24});            // call ebx; unpin([esp])
  w.Mem({0xFF, 0x15}, &d->unpinModule);
  BYTE* done = w.Jump({0xE9});
  w.Land(moved);
  w.Bytes({0xFF, 0x34, 0x24});
  w.Mem({0xFF, 0x15}, &d->unpinModule);
  w.Land(sealed);
  w.Land(gone);
  w.Bytes({0xFF, 0x74, 0x24, 0x0C});                  // UnhookWinEvent(hook)
  w.Mem({0xFF, 0x15}, &d->unhookWinEvent);
  w.Land(done);
  w.Bytes({0x83, 0xC4, 0x04, 0x5B, 0xC2, 0x1C, 0x00});  // add esp, 4; pop ebx; ret 28
#endif
}

#ifdef _WIN64
// What the system's unwinder needs to step over the event stub and the timer
// body (both "push rbx ..., sub rsp, n"), so that an exception raised, or a
// stack walked, in what they call finds its way out through them. The slot
// stubs move no stack: the unwinder takes them for leaves.
struct StubUnwindInfo {
  BYTE versionAndFlags, prologSize, codeCount, frame;
  BYTE codes[4][2];  // offset in the prolog, operation and its argument
};

struct StubUnwindTable {
  RUNTIME_FUNCTION functions[2];
  StubUnwindInfo info[2];
};
static_assert(kUnwindAt + sizeof(StubUnwindTable) <= kStubPage, "the table fits its page");

const BYTE kUnwindPush = 0, kUnwindAllocSmall = 2, kRbx = 3, kRsi = 6;

// The codes of a prolog "push rbx; [push rsi;] sub rsp, alloc", last first.
static StubUnwindInfo PrologUnwind(bool pushRsi, BYTE alloc)
{
  StubUnwindInfo u = {1, (BYTE)(pushRsi ? 6 : 5), (BYTE)(pushRsi ? 3 : 2), 0, {}};
  int n = 0;
  u.codes[n][0] = u.prologSize;
  u.codes[n++][1] = (BYTE)(kUnwindAllocSmall | (alloc / 8 - 1) << 4);
  if (pushRsi) {
    u.codes[n][0] = 2;
    u.codes[n++][1] = (BYTE)(kUnwindPush | kRsi << 4);
  }
  u.codes[n][0] = 1;
  u.codes[n][1] = (BYTE)(kUnwindPush | kRbx << 4);
  return u;
}

static StubUnwindTable* UnwindTableOf(BYTE* code)
{
  return (StubUnwindTable*)(code + kUnwindAt);
}
#endif

// The page's machine code, written into out (kStubPage bytes) as it is to
// stand at s; false when a part outgrew its place.
static bool WriteStubCode(BYTE* out, HookStubs* s)
{
  memset(out, 0xCC, kStubPage);
  StubWriter w = {out + kEventStubAt, (BYTE*)s->code - out};
  WriteEventStub(w, &s->data);
  bool fits = w.p <= out + kTimerBodyAt;
#ifdef _WIN64
  StubUnwindTable table = {};
  const DWORD infoAt = kUnwindAt + offsetof(StubUnwindTable, info);
  table.functions[0] = {(DWORD)kEventStubAt, (DWORD)(w.p - out), infoAt};
  table.info[0] = PrologUnwind(false, 0x60);
#endif
  w.p = out + kTimerBodyAt;
  WriteTimerBody(w, &s->data);
  fits = fits && w.p <= out + kSlotStubAt;
#ifdef _WIN64
  table.functions[1] = {(DWORD)kTimerBodyAt, (DWORD)(w.p - out),
                        (DWORD)(infoAt + sizeof(StubUnwindInfo))};
  table.info[1] = PrologUnwind(true, 0x48);
  memcpy(UnwindTableOf(out), &table, sizeof(table));
#endif
  for (int i = 0; i < kHookStubSlots && fits; i++) {
    BYTE* at = out + kSlotStubAt + i * kSlotStubSize;
    w.p = at;
    WriteSlotStub(w, &s->data.slots[i], out + kTimerBodyAt);
    fits = w.p <= at + kSlotStubSize;
  }
  return fits;
}

// A page that is given back (one no load could claim) takes its function
// table along.
static void FreeHookStubs(HookStubs* s)
{
#ifdef _WIN64
  RtlDeleteFunctionTable(UnwindTableOf(s->code)->functions);
#endif
  VirtualFree(s, 0, MEM_RELEASE);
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

// What the stubs call besides the library; false when a call is missing.
static bool FillSystemCalls(HookStubData* d)
{
  d->killTimer = SystemCall((void*)g_HookEnv.KillTimer, (void*)KillTimer, L"user32.dll", "KillTimer");
  d->unhookWinEvent = SystemCall((void*)g_HookEnv.UnhookWinEvent, (void*)UnhookWinEvent,
                                 L"user32.dll", "UnhookWinEvent");
  d->threadId = SystemCall((void*)g_HookEnv.ThreadId, (void*)GetCurrentThreadId, L"kernel32.dll",
                           "GetCurrentThreadId");
  d->pinModule = SystemCall((void*)g_HookEnv.PinModule, (void*)GetModuleHandleExW, L"kernel32.dll",
                            "GetModuleHandleExW");
  d->unpinModule = SystemCall((void*)g_HookEnv.UnpinModule, (void*)FreeLibrary, L"kernel32.dll",
                              "FreeLibrary");
  return d->killTimer && d->unhookWinEvent && d->threadId && d->pinModule && d->unpinModule;
}

HookStubs* MakeHookStubs()
{
  HookStubs* s = (HookStubs*)VirtualAlloc(NULL, sizeof(HookStubs), MEM_RESERVE | MEM_COMMIT,
                                          PAGE_READWRITE);
  if (!s)
    return NULL;
  HookStubData* d = &s->data;
  d->marker = kStubMarker;
  d->layout = kStubLayout;
  d->self = s;
  DWORD was;
  if (!FillSystemCalls(d) || !WriteStubCode(s->code, s) ||
      !VirtualProtect(s->code, kStubPage, PAGE_EXECUTE_READ, &was)) {
    VirtualFree(s, 0, MEM_RELEASE);
    return NULL;
  }
  FlushInstructionCache(GetCurrentProcess(), s->code, kStubPage);
#ifdef _WIN64
  if (!RtlAddFunctionTable(UnwindTableOf(s->code)->functions, 2, (DWORD64)(UINT_PTR)s->code)) {
    VirtualFree(s, 0, MEM_RELEASE);
    return NULL;
  }
#endif
  return s;
}

// Whether the memory at at is committed, private, of the page that starts
// at base, with that protection, to end at least.
static bool IsPageMemory(const void* at, const void* base, DWORD protect, const void* end)
{
  MEMORY_BASIC_INFORMATION m;
  if (VirtualQuery(at, &m, sizeof(m)) != sizeof(m))
    return false;
  return m.State == MEM_COMMIT && m.Type == MEM_PRIVATE && m.AllocationBase == base &&
         m.BaseAddress == at && m.Protect == protect &&
         (const BYTE*)m.BaseAddress + m.RegionSize >= (const BYTE*)end;
}

// What a record names is data another program could have written: only a
// page as this build makes it, at that very address, is taken.
static bool IsHookStubPage(const void* page)
{
  if (!page || ((UINT_PTR)page & (kStubPage - 1)))
    return false;
  HookStubs* s = (HookStubs*)page;
  if (!IsPageMemory(s->code, s, PAGE_EXECUTE_READ, s->code + kStubPage) ||
      !IsPageMemory(&s->data, s, PAGE_READWRITE, s + 1))
    return false;
  if (s->data.marker != kStubMarker || s->data.layout != kStubLayout || s->data.self != s)
    return false;
  BYTE code[kStubPage];
  return WriteStubCode(code, s) && !memcmp(code, s->code, kStubPage);
}

// The page is this owner's now, its calls go to the targets.
static bool ClaimPage(HookStubs* s, TIMERPROC timerTarget, WINEVENTPROC eventTarget, void* owner)
{
  HookStubData* d = &s->data;
  if (InterlockedCompareExchangePointer(&d->owner, owner, NULL))
    return false;  // another load of the library uses it
  if (!FillSystemCalls(d)) {
    InterlockedExchangePointer(&d->owner, NULL);
    return false;
  }
  InterlockedExchangePointer(&d->timerTarget, (void*)timerTarget);
  InterlockedExchangePointer(&d->eventTarget, (void*)eventTarget);
  return true;
}

HookStubs* TakeHookStubs(TIMERPROC timerTarget, WINEVENTPROC eventTarget, void* owner)
{
  void* recorded = g_HookEnv.RecordedStubPage();
  bool usable = recorded && IsHookStubPage(recorded);
  if (usable && ClaimPage((HookStubs*)recorded, timerTarget, eventTarget, owner))
    return (HookStubs*)recorded;
  HookStubs* s = MakeHookStubs();
  if (!s)
    return NULL;
  if (!ClaimPage(s, timerTarget, eventTarget, owner)) {
    FreeHookStubs(s);
    return NULL;
  }
  // A page that another load owns now stays recorded: the load after it
  // takes that one.
  if (!usable)
    g_HookEnv.RecordStubPage(s);
  return s;
}

TIMERPROC HookTimerStub(HookStubs* s, int slot)
{
  return (TIMERPROC)(void*)(s->code + kSlotStubAt + slot * kSlotStubSize);
}

WINEVENTPROC HookEventStub(HookStubs* s)
{
  return (WINEVENTPROC)(void*)(s->code + kEventStubAt);
}

DWORD HookStubSlotThread(const HookStubs* s, int slot)
{
  return (DWORD)s->data.slots[slot].thread;
}

void ClaimHookStubSlot(HookStubs* s, int slot)
{
  InterlockedExchangePointer(&s->data.slots[slot].target, s->data.timerTarget);
}

void SetHookStubSlot(HookStubs* s, int slot, DWORD thread, UINT_PTR id)
{
  HookStubSlot& r = s->data.slots[slot];
  InterlockedExchange(&r.thread, 0);
  r.id = id;
  InterlockedExchange(&r.thread, (LONG)thread);
}

void ReleaseHookStubSlot(HookStubs* s, int slot)
{
  HookStubSlot& r = s->data.slots[slot];
  InterlockedExchangePointer(&r.target, NULL);
  InterlockedExchange(&r.thread, 0);
  r.id = 0;
}

void MuteHookStubs(HookStubs* s)
{
  // A stub checks its target again once it holds the module: after this, a
  // call either holds the library (which then cannot be leaving) or finds
  // no target.
  HookStubData* d = &s->data;
  InterlockedExchangePointer(&d->eventTarget, NULL);
  InterlockedExchangePointer(&d->timerTarget, NULL);
  for (HookStubSlot& r : d->slots)
    InterlockedExchangePointer(&r.target, NULL);
}

void SealHookStubs(HookStubs* s)
{
  MuteHookStubs(s);
  InterlockedExchangePointer(&s->data.owner, NULL);
}

// The record: a variable of this process's environment, which holds the
// page's address with the process it was made in. Only this process writes
// its environment (a program that could write our memory could do anything
// to us anyway), and it is nothing another program can make or replace. A
// child process inherits it: the record names another process there, and
// the child makes a page of its own. Whatever it holds, it is only parsed;
// the page it names is checked with VirtualQuery to be a page of ours
// before anything of it is read (IsHookStubPage).
struct StubPageRecord {
  DWORD process;
  UINT64 started;  // the process's start, as another process may get its id later
  UINT64 page;
};

const int kRecordChars = 80;  // longer than any record

void HookStubRecordVariable(wchar_t (&name)[32])
{
  wsprintfW(name, L"VnHookStubs_%lx", (unsigned long)kHookStubLayout);
}

static UINT64 OwnStart()
{
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
    return 0;
  return (UINT64)created.dwHighDateTime << 32 | created.dwLowDateTime;
}

// Hex digits up to the separator (or the end); false on anything else.
static bool ParseHex(const wchar_t*& at, wchar_t end, UINT64* value)
{
  UINT64 v = 0;
  int digits = 0;
  for (; *at && *at != end; at++, digits++) {
    wchar_t c = *at;
    int d = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
    if (d < 0 || digits >= 16)
      return false;
    v = v << 4 | (UINT64)d;
  }
  if (!digits || *at != end)
    return false;
  if (end)
    at++;
  *value = v;
  return true;
}

bool ParseStubPageRecord(const wchar_t* text, DWORD* process, UINT64* started, UINT64* page)
{
  UINT64 p = 0, t = 0, a = 0;
  const wchar_t* at = text;
  if (!ParseHex(at, L':', &p) || !ParseHex(at, L':', &t) || !ParseHex(at, 0, &a) || p > 0xFFFFFFFF)
    return false;
  *process = (DWORD)p;
  *started = t;
  *page = a;
  return true;
}

void* RecordedHookStubPage()
{
  wchar_t name[32], text[kRecordChars];
  HookStubRecordVariable(name);
  DWORD n = GetEnvironmentVariableW(name, text, kRecordChars);
  if (!n || n >= (DWORD)kRecordChars)
    return NULL;
  StubPageRecord r = {};
  if (!ParseStubPageRecord(text, &r.process, &r.started, &r.page))
    return NULL;
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  bool fits = r.page && !(r.page & (kStubPage - 1)) && r.page == (UINT64)(UINT_PTR)r.page &&
              (UINT_PTR)r.page >= (UINT_PTR)si.lpMinimumApplicationAddress &&
              (UINT_PTR)r.page < (UINT_PTR)si.lpMaximumApplicationAddress;
  if (r.process != GetCurrentProcessId() || r.started != OwnStart() || !fits)
    return NULL;
  return (void*)(UINT_PTR)r.page;
}

void FormatStubPageRecord(DWORD process, UINT64 started, UINT64 page, wchar_t (&text)[80])
{
  wsprintfW(text, L"%lx:%08lx%08lx:%08lx%08lx", (unsigned long)process,
            (unsigned long)(started >> 32), (unsigned long)started, (unsigned long)(page >> 32),
            (unsigned long)page);
}

void RecordHookStubPage(void* page)
{
  wchar_t name[32], text[kRecordChars];
  HookStubRecordVariable(name);
  FormatStubPageRecord(GetCurrentProcessId(), OwnStart(), (UINT64)(UINT_PTR)page, text);
  SetEnvironmentVariableW(name, text);
}
