/*
 * Tests the admin request ring in the shared hook record. SetAdminRequest validates and appends
 * requests, GetAdminRequest takes them out oldest first and drops entries that fail
 * IsValidAdminRequest, and ClearAdminRequest empties one slot. Each test starts from a fresh
 * NewSharedHookData, and several write adminRing, adminCount and adminWriteIndex directly to act
 * as another process. The ring calls go through a named mutex for this user and session, and
 * MutexHolder holds or abandons that mutex from a second thread.
 */
#include "hooklib/adminring.h"
#include "hooklib/fake_env.h"
#include "hooklib/session.h"
#include <gtest/gtest.h>
#include <process.h>
#include <string>

namespace {

// Any nonzero window will do: validation rejects only a zero window for ADMINREQ_WINDOWOP.
const INT_PTR kWnd = 0x10040;

// The request mutex of this user and session.
std::wstring OwnMutexName()
{
  HookDataOwner owner;
  if (!OwnHookDataOwner(&owner))
    return L"";
  wchar_t name[kHookDataNameChars];
  AdminMutexName(owner, name);
  return name;
}

struct Taken {
  BOOL ok;
  int kind;
  INT_PTR a, b;
};

Taken Take(SharedHookData* d)
{
  // The outputs start at -7 so a test can tell whether GetAdminRequest wrote them: an empty ring
  // zeroes them, while a mutex time-out leaves the -7 in place.
  Taken t = {FALSE, -7, -7, -7};
  t.ok = GetAdminRequest(d, &t.kind, &t.a, &t.b);
  return t;
}

TEST(AdminRing, FullRingDropsTheRequest)
{
  auto d = NewSharedHookData();
  // The expected return is the write index after the call, so the last write gives (1023 + 1) %
  // 1024 = 0; a full ring then refuses the next request and returns the unchanged 0.
  for (int i = 0; i < kAdminRingSize; i++)
    EXPECT_EQ((i + 1) % kAdminRingSize, SetAdminRequest(d.get(), ADMINREQ_WINDOWOP, kWnd + i, i % 10));
  EXPECT_EQ(kAdminRingSize, d->adminCount);
  EXPECT_EQ(0, SetAdminRequest(d.get(), ADMINREQ_PRIORITY, HIGH_PRIORITY_CLASS, 0));
  EXPECT_EQ(kAdminRingSize, d->adminCount);
  for (int i = 0; i < kAdminRingSize; i++) {
    Taken t = Take(d.get());
    ASSERT_TRUE(t.ok) << i;
    ASSERT_EQ(kWnd + i, t.a) << i;
  }
  Taken t = Take(d.get());
  EXPECT_FALSE(t.ok) << "the dropped request never arrives";
}

TEST(AdminRing, OrderSurvivesTheWrapAround)
{
  auto d = NewSharedHookData();
  for (int i = 0; i < 1000; i++)
    SetAdminRequest(d.get(), ADMINREQ_MOUSEHOOK, 1, 0);
  for (int i = 0; i < 1000; i++)
    ASSERT_TRUE(Take(d.get()).ok);
  ASSERT_EQ(1000, d->adminWriteIndex);
  for (int i = 0; i < 60; i++)
    SetAdminRequest(d.get(), ADMINREQ_WINDOWOP, kWnd + i, 3);
  // The 1000 writes plus these 60 make 1060, and wrapping at 1024 slots puts the index at 36.
  EXPECT_EQ(36, d->adminWriteIndex);
  for (int i = 0; i < 60; i++) {
    Taken t = Take(d.get());
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(ADMINREQ_WINDOWOP, t.kind);
    EXPECT_EQ(kWnd + i, t.a);
    EXPECT_EQ(3, t.b);
  }
}

TEST(AdminRing, EmptyRingClearsTheOutputs)
{
  auto d = NewSharedHookData();
  Taken t = Take(d.get());
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(0, t.kind);
  EXPECT_EQ(0, t.a);
  EXPECT_EQ(0, t.b);
}

TEST(AdminRing, ClearEmptiesOneSlotOnly)
{
  auto d = NewSharedHookData();
  SetAdminRequest(d.get(), ADMINREQ_WINDOWOP, kWnd, 1);
  SetAdminRequest(d.get(), ADMINREQ_WINDOWOP, kWnd + 1, 2);
  // Indexes outside the ring still return TRUE but change nothing, as the unchanged slot 0 shows.
  EXPECT_TRUE(ClearAdminRequest(d.get(), -1));
  EXPECT_TRUE(ClearAdminRequest(d.get(), kAdminRingSize));
  EXPECT_EQ(kWnd, d->adminRing[0].a);
  EXPECT_TRUE(ClearAdminRequest(d.get(), 0));
  EXPECT_EQ(0, d->adminRing[0].kind);
  EXPECT_EQ(2, d->adminCount);
  EXPECT_EQ(2, d->adminWriteIndex);
  // The emptied slot is passed over; the next request comes out.
  Taken t = Take(d.get());
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(kWnd + 1, t.a);
  // The count falls by two: the emptied slot is consumed along with the request after it.
  EXPECT_EQ(0, d->adminCount);
}

TEST(AdminRing, RequestValidation)
{
  struct Case {
    int kind;
    INT_PTR a, b;
    bool valid;
  } cases[] = {
      {ADMINREQ_MOUSEHOOK, 1, 0, true},
      {ADMINREQ_MOUSEHOOK, 0, 0, true},
      {ADMINREQ_MOUSEHOOK, 2, 0, false},
      {ADMINREQ_KEYBOARDHOOK, 1, 0, true},
      {ADMINREQ_KEYBOARDHOOK, -1, 0, false},
      {ADMINREQ_PRIORITY, HIGH_PRIORITY_CLASS, 0, true},
      {ADMINREQ_PRIORITY, IDLE_PRIORITY_CLASS, 0, true},
      {ADMINREQ_PRIORITY, 0, 0, false},
      {ADMINREQ_PRIORITY, 0xC1E0, 0, false},
      {ADMINREQ_WINDOWOP, kWnd, 0, true},
      {ADMINREQ_WINDOWOP, kWnd, 9, true},
      {ADMINREQ_WINDOWOP, kWnd, 10, false},
      {ADMINREQ_WINDOWOP, kWnd, -1, false},
      {ADMINREQ_WINDOWOP, 0, 1, false},
      {0, 0, 0, false},
      {5, 1, 0, false},
      {-3, 1, 0, false},
  };
  // Each case is checked through IsValidAdminRequest and again through SetAdminRequest on a fresh
  // record, where a count of 0 means Set refused it.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.a << " " << c.b);
    EXPECT_EQ(c.valid, IsValidAdminRequest(c.kind, c.a, c.b));
    // Set refuses what Get would drop.
    auto d = NewSharedHookData();
    SetAdminRequest(d.get(), c.kind, c.a, c.b);
    EXPECT_EQ(c.valid ? 1 : 0, d->adminCount);
  }
}

TEST(AdminRing, GetDropsRequestsWrittenBadlyByOtherProcesses)
{
  // Another process can write the section directly: whatever it put there
  // must not reach the helper unless it is a request the helper may obey.
  auto d = NewSharedHookData();
  // Only the third entry (b = 7) and the fifth (keyboard hook off) are valid; the others fail on
  // an unknown kind, b = 42 and an unknown priority value.
  AdminRequest raw[] = {
      {9, kWnd, 1},
      {ADMINREQ_WINDOWOP, kWnd, 42},
      {ADMINREQ_WINDOWOP, kWnd, 7},
      {ADMINREQ_PRIORITY, 0x12345, 0},
      {ADMINREQ_KEYBOARDHOOK, 0, 0},
  };
  for (int i = 0; i < 5; i++)
    d->adminRing[i] = raw[i];
  d->adminCount = 5;
  d->adminWriteIndex = 5;
  Taken t = Take(d.get());
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(ADMINREQ_WINDOWOP, t.kind);
  EXPECT_EQ(7, t.b);
  t = Take(d.get());
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(ADMINREQ_KEYBOARDHOOK, t.kind);
  EXPECT_FALSE(Take(d.get()).ok);
  EXPECT_EQ(0, d->adminCount);
}

TEST(AdminRing, IndexesOutOfRangeEmptyTheRing)
{
  struct Case {
    int writeIndex, count;
  } cases[] = {{5000, 1}, {-1, 0}, {3, 1025}, {3, -4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.writeIndex << " " << c.count);
    auto d = NewSharedHookData();
    // A valid request sits in slot 2, just behind write index 3, so only the bad index or count
    // keeps it from being read.
    d->adminRing[2] = {ADMINREQ_MOUSEHOOK, 1, 0};
    d->adminWriteIndex = c.writeIndex;
    d->adminCount = c.count;
    EXPECT_FALSE(Take(d.get()).ok);
    EXPECT_EQ(0, d->adminCount);
    // After the reset the write index restarts at 0, so the new request lands in slot 0, the call
    // returns 1, and the take below reads a = 0 rather than the stale a = 1.
    EXPECT_EQ(1, SetAdminRequest(d.get(), ADMINREQ_MOUSEHOOK, 0, 0));
    Taken t = Take(d.get());
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(0, t.a);
  }
}

// Holds the admin mutex from another thread until told to let go (or, with
// abandon, ends without releasing it).
struct MutexHolder {
  HANDLE taken = CreateEventW(NULL, TRUE, FALSE, NULL);
  HANDLE release = CreateEventW(NULL, TRUE, FALSE, NULL);
  HANDLE thread = NULL;
  bool abandon = false;

  explicit MutexHolder(bool abandonIt) : abandon(abandonIt)
  {
    // Blocks until the thread owns the mutex, for 5 s at most; with abandon it also waits for the
    // thread to exit, which leaves the mutex abandoned.
    thread = (HANDLE)_beginthreadex(NULL, 0, Run, this, 0, NULL);
    WaitForSingleObject(taken, 5000);
    if (abandon)
      WaitForSingleObject(thread, 5000);
  }
  ~MutexHolder()
  {
    SetEvent(release);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    CloseHandle(taken);
    CloseHandle(release);
  }
  static unsigned __stdcall Run(void* p)
  {
    MutexHolder* self = (MutexHolder*)p;
    // OpenMutexW finds only a mutex that already exists, so tests call AdminMutexHandle before
    // building a holder.
    HANDLE m = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, OwnMutexName().c_str());
    WaitForSingleObject(m, INFINITE);
    SetEvent(self->taken);
    if (!self->abandon) {
      // Holds the mutex until the destructor signals release; with abandon the handle is closed
      // without ReleaseMutex.
      WaitForSingleObject(self->release, 10000);
      ReleaseMutex(m);
    }
    CloseHandle(m);
    return 0;
  }
};

TEST(AdminRing, BusyMutexSkipsTheWorkAfter100Ms)
{
  auto d = NewSharedHookData();
  ASSERT_NE(nullptr, AdminMutexHandle());
  SetAdminRequest(d.get(), ADMINREQ_MOUSEHOOK, 1, 0);
  {
    MutexHolder holder(false);
    // GetTickCount advances in steps of about 10 to 16 ms, so the lower bound is 80 rather than
    // 100 ms.
    DWORD start = GetTickCount();
    EXPECT_EQ(1, SetAdminRequest(d.get(), ADMINREQ_KEYBOARDHOOK, 1, 0));
    DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited, 80u);
    EXPECT_LT(waited, 2000u);
    EXPECT_EQ(1, d->adminCount);
    Taken t = Take(d.get());
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(-7, t.kind) << "outputs stay untouched after a time-out";
    EXPECT_EQ(-7, t.a);
    EXPECT_FALSE(ClearAdminRequest(d.get(), 0));
    EXPECT_EQ(1, d->adminRing[0].kind);
  }
  Taken t = Take(d.get());
  EXPECT_TRUE(t.ok);
  EXPECT_EQ(ADMINREQ_MOUSEHOOK, t.kind);
}

TEST(AdminRing, AbandonedMutexCountsAsOwned)
{
  auto d = NewSharedHookData();
  ASSERT_NE(nullptr, AdminMutexHandle());
  MutexHolder holder(true);
  EXPECT_EQ(1, SetAdminRequest(d.get(), ADMINREQ_WINDOWOP, kWnd, 4));
  Taken t = Take(d.get());
  EXPECT_TRUE(t.ok);
  EXPECT_EQ(4, t.b);
}

TEST(AdminRing, EachProcessKeepsItsOwnMutexHandle)
{
  HANDLE h = AdminMutexHandle();
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(h, AdminMutexHandle());
  // The handle keeps the named mutex alive on its own.
  HANDLE byName = OpenMutexW(SYNCHRONIZE, FALSE, OwnMutexName().c_str());
  ASSERT_NE(nullptr, byName);
  CloseHandle(byName);
  // Windows removes a named mutex when its last handle closes, so after this the open by name
  // fails.
  CloseAdminMutex();
  byName = OpenMutexW(SYNCHRONIZE, FALSE, OwnMutexName().c_str());
  EXPECT_EQ(nullptr, byName) << "no other process holds it in this test run";
  if (byName)
    CloseHandle(byName);
  // The next ring call opens it again.
  auto d = NewSharedHookData();
  EXPECT_EQ(1, SetAdminRequest(d.get(), ADMINREQ_MOUSEHOOK, 1, 0));
  EXPECT_NE(nullptr, AdminMutexHandle());
}

}  // namespace
