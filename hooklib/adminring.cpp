#include "hooklib/adminring.h"
#include "hooklib/local.h"
#include "hooklib/session.h"
#include <string.h>

static const DWORD kMutexWaitMs = 100;
static const DWORD kMutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// Per process: a handle is only valid in the process that opened it.
static HANDLE volatile s_adminMutex;

static HANDLE CreateAdminMutex()
{
  // One per user and session, as the ring is. The elevated helper and the
  // de-elevated launcher share it: whoever creates it lets the user wait on
  // it and release it at medium integrity.
  HookDataOwner owner;
  if (!OwnHookDataOwner(&owner))
    return NULL;
  wchar_t name[kHookDataNameChars];
  AdminMutexName(owner, name);
  PSECURITY_DESCRIPTOR sd = OwnerOnlyDescriptor(owner, kMutexAccess, false);
  if (!sd)
    return NULL;
  SECURITY_ATTRIBUTES sa = {sizeof(sa), sd, FALSE};
  HANDLE h = CreateMutexExW(&sa, name, 0, kMutexAccess);
  if (!h)
    h = OpenMutexW(kMutexAccess, FALSE, name);
  LocalFree(sd);
  return h;
}

HANDLE AdminMutexHandle()
{
  HANDLE h = s_adminMutex;
  if (h)
    return h;
  h = CreateAdminMutex();
  if (!h)
    return NULL;
  HANDLE prev = InterlockedCompareExchangePointer((PVOID volatile*)&s_adminMutex, h, NULL);
  if (prev) {
    CloseHandle(h);
    return prev;
  }
  return h;
}

void CloseAdminMutex()
{
  HANDLE h = InterlockedExchangePointer((PVOID volatile*)&s_adminMutex, NULL);
  if (h)
    CloseHandle(h);
}

// Takes the mutex and returns its handle; NULL on a time-out or when there
// is no mutex.
static HANDLE LockAdminRing()
{
  HANDLE h = AdminMutexHandle();
  if (!h)
    return NULL;
  // An abandoned mutex is ours all the same.
  DWORD r = WaitForSingleObject(h, kMutexWaitMs);
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED ? h : NULL;
}

// The ring's two positions, read once each and checked; out of range, the
// ring is emptied instead of addressing memory past it. Any program of the
// user can write them meanwhile: the callers use these copies alone, and
// every slot they name is masked into the ring.
struct RingPositions {
  int write;  // 0..1023
  int count;  // 0..1024
};

static RingPositions ReadRingPositions(SharedHookData* d)
{
  RingPositions p = {ReadOnce(d->adminWriteIndex), ReadOnce(d->adminCount)};
  if (p.write < 0 || p.write >= kAdminRingSize || p.count < 0 || p.count > kAdminRingSize) {
    memset(d->adminRing, 0, sizeof(d->adminRing));
    p.write = 0;
    p.count = 0;
    d->adminWriteIndex = 0;
    d->adminCount = 0;
  }
  return p;
}

static_assert((kAdminRingSize & (kAdminRingSize - 1)) == 0, "slots are masked into the ring");
const int kRingMask = kAdminRingSize - 1;

static bool IsPriorityClass(INT_PTR c)
{
  switch (c) {
  case IDLE_PRIORITY_CLASS:
  case BELOW_NORMAL_PRIORITY_CLASS:
  case NORMAL_PRIORITY_CLASS:
  case ABOVE_NORMAL_PRIORITY_CLASS:
  case HIGH_PRIORITY_CLASS:
  case REALTIME_PRIORITY_CLASS:
    return true;
  }
  return false;
}

bool IsValidAdminRequest(int kind, INT_PTR a, INT_PTR b)
{
  switch (kind) {
  case ADMINREQ_MOUSEHOOK:
  case ADMINREQ_KEYBOARDHOOK:
    return a == 0 || a == 1;
  case ADMINREQ_PRIORITY:
    return IsPriorityClass(a);
  case ADMINREQ_WINDOWOP:
    return a != 0 && b >= 0 && b <= kAdminWindowOpLast;
  }
  return false;
}

int SetAdminRequest(SharedHookData* d, int kind, INT_PTR a, INT_PTR b)
{
  HANDLE lock = LockAdminRing();
  if (!lock)
    return ReadOnce(d->adminWriteIndex);
  RingPositions p = ReadRingPositions(d);
  if (IsValidAdminRequest(kind, a, b) && p.count < kAdminRingSize) {
    AdminRequest& slot = d->adminRing[p.write & kRingMask];
    slot.kind = kind;
    slot.a = a;
    slot.b = b;
    p.write = (p.write + 1) & kRingMask;
    p.count++;
    d->adminWriteIndex = p.write;
    d->adminCount = p.count;
  }
  ReleaseMutex(lock);
  return p.write;
}

BOOL GetAdminRequest(SharedHookData* d, int* kind, INT_PTR* a, INT_PTR* b)
{
  if (!kind || !a || !b)
    return FALSE;
  HANDLE lock = LockAdminRing();
  if (!lock)
    return FALSE;
  RingPositions p = ReadRingPositions(d);
  BOOL taken = FALSE;
  *kind = 0;
  *a = 0;
  *b = 0;
  while (p.count > 0 && !taken) {
    AdminRequest& slot = d->adminRing[(p.write - p.count) & kRingMask];
    AdminRequest r = ReadOnce(slot);
    memset(&slot, 0, sizeof(slot));
    p.count--;
    d->adminCount = p.count;
    if (IsValidAdminRequest(r.kind, r.a, r.b)) {
      *kind = r.kind;
      *a = r.a;
      *b = r.b;
      taken = TRUE;
    }
  }
  ReleaseMutex(lock);
  return taken;
}

BOOL ClearAdminRequest(SharedHookData* d, int index)
{
  HANDLE lock = LockAdminRing();
  if (!lock)
    return FALSE;
  if (index >= 0 && index < kAdminRingSize)
    memset(&d->adminRing[index], 0, sizeof(AdminRequest));
  ReleaseMutex(lock);
  return TRUE;
}
