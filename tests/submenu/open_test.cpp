// Buttons opened from a level go down the launch road with the option the
// history gave them; the history is read only while its busy flag is held,
// as a launch elsewhere rewrites it in place.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include "state.h"
#include "store/history.h"
#include "store/items.h"
#include "store/lists.h"
#include "submenu/open.h"
#include "submenu/records.h"
#include "submenu/submenu.h"

namespace {

struct Launch {
  ButtonInfo* Item;
  UINT Flags;
};
std::vector<Launch> g_Launches;
void RecordLaunch(ButtonInfo* item, UINT flags, POINT*) { g_Launches.push_back({item, flags}); }

// A page with a program and a history button showing its newest entry, a
// history of four entries, and a level holding one entry for a button.
class HistoryLaunchTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_App.Store;
    savedPlatform_ = g_SmOpenPlatform;
    g_App.Store = ItemStore();
    ASSERT_EQ(0, AddPage(L"P1"));
    Program = AddOne(1, L"tool");
    History = AddOne(IT_HISTORY | ITEM_SHOW_NEWEST, L"newest");
    ASSERT_TRUE(Program && History);
    memset(entries_, 0, sizeof entries_);
    entries_[0] = HistoryEntry{MakeItemRef(0, Program->Index), kOption};
    g_App.Store.Refs.History = entries_;
    g_App.Store.Refs.MaxMemories = 4;
    g_SmOpenPlatform.LaunchItem = RecordLaunch;
    g_Launches.clear();
    InterlockedAnd(&g_App.RunState, ~RS_HISTORY_BUSY);
  }
  void TearDown() override {
    g_App.Store.Refs.History = nullptr;
    g_App.Store.Refs.MaxMemories = 0;
    ClearItemStore();
    g_App.Store = saved_;
    g_SmOpenPlatform = savedPlatform_;
  }
  static ButtonInfo* AddOne(UINT type, const wchar_t* name) {
    NewButtonTemplate t{};
    t.Button.Type = type;
    t.Button.Name = StoreDupString(name);
    t.Control = NBT_KEEP_FIELDS;
    return AddButton(&t, 0);
  }
  // A level of kind with b as its only entry; opening it launches b.
  int Open(int kind, ButtonInfo* b) {
    SmItem item{};
    item.Button = b;
    SmItem* items[1] = {&item};
    OpenMenu m{};
    m.Kind = kind;
    m.Items = items;
    m.ItemCount = 1;
    return OpenSubMenuItem(&m, 0, nullptr);
  }

  static const int kOption = 0x80;
  ButtonInfo* Program = nullptr;
  ButtonInfo* History = nullptr;
  HistoryEntry entries_[4];
  ItemStore saved_;
  SmOpenPlatform savedPlatform_{};
};

// The rewrite a launch makes (AddHistoryEntry): the flag taken, the array
// emptied and filled again with the new entry first. The writer is held
// with the array empty until released, or HoldMs at most.
struct HeldRewrite {
  HANDLE Reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HistoryEntry Next = {};
  DWORD HoldMs = 300;
  ~HeldRewrite() {
    CloseHandle(Reached);
    CloseHandle(Release);
  }
  static DWORD WINAPI Run(LPVOID p) {
    HeldRewrite* h = (HeldRewrite*)p;
    if (!BeginModelBusy()) return 1;
    References& r = g_App.Store.Refs;
    memset(r.History, 0, r.MaxMemories * sizeof(HistoryEntry));
    SetEvent(h->Reached);
    WaitForSingleObject(h->Release, h->HoldMs);
    r.History[0] = h->Next;
    EndModelBusy();
    return 0;
  }
};

TEST_F(HistoryLaunchTest, AnEntryOfTheHistoryMenuWaitsForARewriteOfTheHistory) {
  HeldRewrite rewrite;
  rewrite.Next = HistoryEntry{MakeItemRef(0, Program->Index), kOption | 0x4};
  HANDLE t = CreateThread(nullptr, 0, HeldRewrite::Run, &rewrite, 0, nullptr);
  ASSERT_NE(nullptr, t);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(rewrite.Reached, 5000));
  // The writer holds the flag with the array empty: the launch waits for it.
  EXPECT_EQ(1, Open(SMK_HISTORY, Program));
  SetEvent(rewrite.Release);
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  ASSERT_EQ(1u, g_Launches.size());
  EXPECT_EQ(Program, g_Launches[0].Item);
  EXPECT_EQ((UINT)(kOption | 0x4), g_Launches[0].Flags) << "the option of an emptied history";
  EXPECT_FALSE(g_App.RunState & RS_HISTORY_BUSY);
}

// A rewrite of the history holds its flag past the readers' bound: neither
// the history menu's entry nor a child menu's history button launches,
// rather than launching without the entry's options.
TEST_F(HistoryLaunchTest, NothingIsLaunchedWhenTheHistoryStaysBusy) {
  const struct {
    const char* What;
    int Kind;
    ButtonInfo* Button;
  } cases[] = {{"an entry of the history menu", SMK_HISTORY, Program}, {"a child menu's history button", 1, History}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    g_Launches.clear();
    ASSERT_EQ(1, BeginModelBusy());
    EXPECT_EQ(0, Open(c.Kind, c.Button));
    EndModelBusy();
    EXPECT_TRUE(g_Launches.empty());
  }
}

// A history button in a child menu launches the newest entry. The reader
// is held at its first read of the history (the array lies on a guard page;
// the handler of its fault is the barrier) while a writer starts a rewrite
// of the history, held with the array emptied. A reader that holds the
// busy flag keeps the writer out until it has read; one that only looked
// at the flag reads the emptied array and launches nothing.
struct GuardedRead {
  DWORD Reader = 0;
  HANDLE Writer = nullptr;
  HeldRewrite Rewrite;
};
GuardedRead* g_Guarded;

LONG CALLBACK HoldTheReader(EXCEPTION_POINTERS* e) {
  if (e->ExceptionRecord->ExceptionCode != STATUS_GUARD_PAGE_VIOLATION || !g_Guarded ||
      GetCurrentThreadId() != g_Guarded->Reader || g_Guarded->Writer)
    return EXCEPTION_CONTINUE_SEARCH;
  g_Guarded->Writer = CreateThread(nullptr, 0, HeldRewrite::Run, &g_Guarded->Rewrite, 0, nullptr);
  // The writer gets in at once unless the reader holds the flag.
  WaitForSingleObject(g_Guarded->Rewrite.Reached, 300);
  return EXCEPTION_CONTINUE_EXECUTION;
}

TEST_F(HistoryLaunchTest, TheNewestEntryOfAChildMenusHistoryButtonIsReadHoldingTheFlag) {
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  HistoryEntry* page = (HistoryEntry*)VirtualAlloc(nullptr, si.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(nullptr, page);
  memcpy(page, entries_, sizeof entries_);
  g_App.Store.Refs.History = page;
  GuardedRead guarded;
  guarded.Reader = GetCurrentThreadId();
  guarded.Rewrite.HoldMs = 2000;
  guarded.Rewrite.Next = HistoryEntry{MakeItemRef(0, History->Index), 0x4};
  g_Guarded = &guarded;
  PVOID handler = AddVectoredExceptionHandler(1, HoldTheReader);
  ASSERT_NE(nullptr, handler);
  DWORD old;
  ASSERT_TRUE(VirtualProtect(page, si.dwPageSize, PAGE_READWRITE | PAGE_GUARD, &old));

  int opened = Open(1, History);
  SetEvent(guarded.Rewrite.Release);
  ASSERT_NE(nullptr, guarded.Writer) << "the reader never read the history";
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(guarded.Writer, 5000));
  CloseHandle(guarded.Writer);
  RemoveVectoredExceptionHandler(handler);
  g_Guarded = nullptr;
  EXPECT_EQ(1, opened) << "the newest entry was read from the emptied history";
  ASSERT_EQ(1u, g_Launches.size());
  EXPECT_EQ(Program, g_Launches[0].Item);
  EXPECT_EQ((UINT)kOption, g_Launches[0].Flags);
  EXPECT_EQ(guarded.Rewrite.Next.Ref, page[0].Ref) << "the rewrite came after";
  EXPECT_FALSE(g_App.RunState & RS_HISTORY_BUSY);
  g_App.Store.Refs.History = nullptr;
  VirtualFree(page, 0, MEM_RELEASE);
}

}  // namespace
