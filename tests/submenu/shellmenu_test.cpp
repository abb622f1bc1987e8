// Shell verbs, copied path names and context menus of real sub-menu
// levels. Which verb goes to which items is checked at the sub-menu seam:
// under Wine the shell's "delete" asks in its own modal box and
// "properties" opens its modal sheet, neither of which a test can answer,
// and the shell's context menu is modal too. "copy" runs for real once;
// copying paths uses the real clipboard.
#include "submenu/level_fixture.h"

#include "core/hookbind.h"
#include "submenu/options.h"

namespace {

using smtest::LevelTest;

struct VerbCall {
  std::string Verb;
  std::vector<std::wstring> Paths;
};
std::vector<VerbCall> g_Verbs;
HRESULT RecordVerb(LPCITEMIDLIST parent, LPCITEMIDLIST* items, int count, HWND, const char* verb) {
  VerbCall c{verb, {}};
  for (int i = 0; i < count; ++i) c.Paths.push_back(smtest::PathOf(parent, items[i]));
  g_Verbs.push_back(c);
  return S_OK;
}

int g_MenuAnswer;
std::vector<VerbCall> g_Menus;
int RecordMenu(LPCITEMIDLIST parent, LPCITEMIDLIST* items, int count, HWND, POINT) {
  VerbCall c{"menu", {}};
  for (int i = 0; i < count; ++i) c.Paths.push_back(smtest::PathOf(parent, items[i]));
  g_Menus.push_back(c);
  return g_MenuAnswer;
}

// The general menu: what it offered, and the entry "chosen".
UINT g_Choice;
std::vector<std::pair<UINT, UINT>> g_Offered;  // command, state
int g_Tracked;
UINT ChooseEntry(HMENU menu, UINT, int, int, HWND) {
  ++g_Tracked;
  g_Offered.clear();
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    UINT id = GetMenuItemID(menu, i);
    if (id && id != (UINT)-1) g_Offered.push_back({id, GetMenuState(menu, id, MF_BYCOMMAND)});
  }
  return g_Choice;
}
UINT StateOf(UINT id) {
  for (auto& o : g_Offered)
    if (o.first == id) return o.second;
  return (UINT)-1;
}

class SmShellMenu : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    g_Verbs.clear();
    g_Menus.clear();
    g_Offered.clear();
    g_Tracked = 0;
    g_MenuAnswer = SCM_NONE;
    g_SubMenuShellPlatform.InvokeVerb = RecordVerb;
    g_SubMenuShellPlatform.ContextMenu = RecordMenu;
    g_SubMenuShellPlatform.TrackMenu = ChooseEntry;
    MakeDir(L"sub");
    MakeFile(L"a.txt", 30);
    MakeFile(L"b.txt", 10);
    MakeFile(L"c.doc", 20);
  }
  void Select(OpenMenu* m, std::vector<int> indices) {
    m->Selection = (int*)HeapReAlloc(g_SmTree.Heap->Heap, 0, m->Selection, (indices.size() + 1) * sizeof(int));
    for (size_t i = 0; i < indices.size(); ++i) m->Selection[i] = indices[i];
    m->SelectionCount = (int)indices.size();
  }
  std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"(not opened)";
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
      const wchar_t* p = (const wchar_t*)GlobalLock(h);
      if (p) text = p;
      GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
  }
};

TEST(SmSortWord, TheSameKeyReversesAndAnotherKeySortsAscending) {
  const struct {
    UINT Old, Key, New;
  } cases[] = {
      {SMO_BY_NAME, SMO_BY_NAME, SMO_BY_NAME | SMO_REVERSE},
      {SMO_BY_NAME | SMO_REVERSE, SMO_BY_NAME, SMO_BY_NAME},
      {SMO_BY_NAME | SMO_REVERSE, SMO_BY_SIZE, SMO_BY_SIZE},
      {SMO_BY_SIZE | SMO_MIXED, SMO_BY_SIZE, SMO_BY_SIZE | SMO_MIXED | SMO_REVERSE},
      {0, SMO_BY_EXT, SMO_BY_EXT},
      {SMO_BY_WRITE | SMO_REVERSE, SMO_BY_WRITE, SMO_BY_WRITE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Old);
    EXPECT_EQ(c.New, NextSmSortBits(c.Old, c.Key));
  }
}

TEST(SmPathText, WholeEntriesWithLineEndsAndNeverPastTheBuffer) {
  const wchar_t* paths[] = {L"C:\\a.txt", L"", L"C:\\bb.txt", nullptr, L"C:\\ccc.txt"};
  wchar_t out[64];
  EXPECT_EQ(33, FormatSmPathText(paths, 5, 1, out, 64));
  EXPECT_STREQ(L"C:\\a.txt\r\nC:\\bb.txt\r\nC:\\ccc.txt\r\n", out);
  EXPECT_EQ(8, FormatSmPathText(paths, 1, 0, out, 64));
  EXPECT_STREQ(L"C:\\a.txt", out);
  // Room for the first entry and half the second: only the first.
  wchar_t small[16];
  for (wchar_t& c : small) c = L'#';
  EXPECT_EQ(10, FormatSmPathText(paths, 5, 1, small, 15));
  EXPECT_STREQ(L"C:\\a.txt\r\n", small);
  EXPECT_EQ(L'#', small[15]);
  EXPECT_EQ(0, FormatSmPathText(paths, 5, 1, small, 5));
  EXPECT_STREQ(L"", small);
}

TEST_F(SmShellMenu, CopyPathNameGivesOneLinePerSelectedEntryOrThePlainPath) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  ASSERT_EQ((std::vector<std::wstring>{L"sub", L"a.txt", L"b.txt", L"c.doc"}), Names(m));
  Select(m, {1, 2, 3});
  ASSERT_EQ(1, CopySmItemPaths(m));
  EXPECT_EQ(dir_->File(L"a.txt") + L"\r\n" + dir_->File(L"b.txt") + L"\r\n" + dir_->File(L"c.doc") + L"\r\n",
            ClipboardText());
  m->SelectionCount = 0;
  m->Hover = 2;
  ASSERT_EQ(1, CopySmItemPaths(m));
  EXPECT_EQ(dir_->File(L"b.txt"), ClipboardText());
  // The clipboard was closed again: this process can open it.
  ASSERT_TRUE(OpenClipboard(nullptr));
  CloseClipboard();
  m->Hover = -1;
  EXPECT_EQ(0, CopySmItemPaths(m));
}

TEST_F(SmShellMenu, VerbsGoToTheSelectionElseTheCurrentEntry) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  m->Hover = 1;
  const struct {
    int Command;
    const char* Verb;
  } verbs[] = {{SMC_CUT, "cut"}, {SMC_COPY, "copy"}, {SMC_DELETE, "delete"}, {SMC_PROPERTIES, "properties"}};
  for (const auto& v : verbs) {
    SCOPED_TRACE(v.Verb);
    g_Verbs.clear();
    ASSERT_EQ(1, InvokeSmShellVerb(m, v.Command));
    ASSERT_EQ(1u, g_Verbs.size());
    EXPECT_EQ(v.Verb, g_Verbs[0].Verb);
    EXPECT_EQ(std::vector<std::wstring>{dir_->File(L"a.txt")}, g_Verbs[0].Paths);
  }
  Select(m, {0, 3});
  g_Verbs.clear();
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_COPY));
  ASSERT_EQ(1u, g_Verbs.size());
  EXPECT_EQ((std::vector<std::wstring>{dir_->File(L"sub"), dir_->File(L"c.doc")}), g_Verbs[0].Paths);
  EXPECT_EQ(2, m->SelectionCount);  // copying keeps the selection
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_DELETE));
  EXPECT_EQ(0, m->SelectionCount);  // deleting empties it
  m->Hover = -1;
  g_Verbs.clear();
  EXPECT_EQ(0, InvokeSmShellVerb(m, SMC_COPY));
  EXPECT_TRUE(g_Verbs.empty());
}

TEST_F(SmShellMenu, TheRealCopyVerbPutsTheFileOnTheClipboard) {
  g_SubMenuShellPlatform = platform_;
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  m->Hover = 1;
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_COPY));
  ASSERT_TRUE(OpenClipboard(nullptr));
  wchar_t path[MAX_PATH] = L"";
  if (HANDLE drop = GetClipboardData(CF_HDROP)) DragQueryFileW((HDROP)drop, 0, path, MAX_PATH);
  CloseClipboard();
  EXPECT_EQ(dir_->File(L"a.txt"), std::wstring(path));
  EXPECT_TRUE(Exists(dir_->File(L"a.txt")));
}

TEST_F(SmShellMenu, PasteGoesIntoAFolderEntryElseIntoTheMenusFolder) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  m->Hover = 1;  // a.txt
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_PASTE));
  m->Hover = 0;  // sub
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_PASTE));
  ASSERT_EQ(2u, g_Verbs.size());
  EXPECT_EQ("paste", g_Verbs[0].Verb);
  EXPECT_EQ(std::vector<std::wstring>{dir_->Path}, g_Verbs[0].Paths);
  EXPECT_EQ(std::vector<std::wstring>{dir_->File(L"sub")}, g_Verbs[1].Paths);
}

TEST_F(SmShellMenu, ASelectionOverTwoMergedFoldersKeepsTheFirstEntrysFolder) {
  TempDir other;
  WriteFileBytes(other.File(L"b2.txt"), "1");
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  // Entry 2 as if it came from the second folder of a merged Start Menu.
  ASSERT_TRUE(ParsePathToPidl(other.Path.c_str(), &m->SecondFolder));
  LPITEMIDLIST b2 = nullptr;
  ASSERT_TRUE(ParsePathToPidl(other.File(L"b2.txt").c_str(), &b2));
  LPITEMIDLIST parent = nullptr;
  LPITEMIDLIST last = ClonePidl(SplitPidl(b2, &parent));
  FreePidl(parent);
  FreePidl(b2);
  FreePidl(m->Items[2]->Pidl);
  m->Items[2]->Pidl = last;
  m->Items[2]->Attributes |= SMA_SECOND;

  Select(m, {1, 2, 3});
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_DELETE));
  ASSERT_EQ(1u, g_Verbs.size());
  EXPECT_EQ((std::vector<std::wstring>{dir_->File(L"a.txt"), dir_->File(L"c.doc")}), g_Verbs[0].Paths);
  Select(m, {2, 3});
  g_Verbs.clear();
  ASSERT_EQ(1, InvokeSmShellVerb(m, SMC_CUT));
  EXPECT_EQ(std::vector<std::wstring>{other.File(L"b2.txt")}, g_Verbs[0].Paths);
}

TEST_F(SmShellMenu, RightClickOverAnEntryShowsItsShellMenuElseTheGeneralMenu) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  RECT r = m->Items[2]->Rect;
  POINT on = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(m->Window, &on);
  SendMessageW(m->Window, WM_CONTEXTMENU, (WPARAM)m->Window, MAKELPARAM(on.x, on.y));
  ASSERT_EQ(1u, g_Menus.size());
  EXPECT_EQ(std::vector<std::wstring>{dir_->File(L"b.txt")}, g_Menus[0].Paths);
  EXPECT_EQ(2, m->Hover);
  EXPECT_EQ(0, g_Tracked);
  // From the keyboard with a current entry: its menu too.
  SendMessageW(m->Window, WM_CONTEXTMENU, (WPARAM)m->Window, (LPARAM)-1);
  EXPECT_EQ(2u, g_Menus.size());
  // Away from every entry: the general menu.
  RECT w;
  GetWindowRect(m->Window, &w);
  SendMessageW(m->Window, WM_CONTEXTMENU, (WPARAM)m->Window, MAKELPARAM(w.right + 20, w.bottom + 20));
  EXPECT_EQ(1, g_Tracked);
  EXPECT_EQ(2u, g_Menus.size());
}

TEST_F(SmShellMenu, AShellMenuThatOpenedOrDeletedLeavesTheLevelByItsRules) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  m->Hover = 1;
  Select(m, {1, 2});
  g_MenuAnswer = SCM_DELETE;
  ASSERT_EQ(1, ShowSmShellMenu(m, 0));
  ASSERT_EQ(1u, g_Menus.size());
  EXPECT_EQ(2u, g_Menus[0].Paths.size());
  EXPECT_EQ(0, m->SelectionCount);
  EXPECT_EQ(0, g_SmTree.State & SMTS_POPUP);
  EXPECT_EQ(0, m->State & SMS_IN_BUTTON);
  // Nothing to show a menu for.
  m->Hover = -1;
  EXPECT_EQ(0, ShowSmShellMenu(m, 0));
}

TEST_F(SmShellMenu, GeneralMenuSortEntriesReverseOnASecondChoice) {
  OpenMenu* m = OpenFolder(dir_->Path, L"/ss");
  ASSERT_NE(nullptr, m);
  ASSERT_EQ((std::vector<std::wstring>{L"sub", L"b.txt", L"c.doc", L"a.txt"}), Names(m));
  const struct {
    UINT Choice;
    UINT Checked;  // the radio mark shown before the choice
    std::vector<std::wstring> After;
  } steps[] = {
      {40048, 40049, {L"sub", L"a.txt", L"b.txt", L"c.doc"}},
      {40048, 40048, {L"sub", L"c.doc", L"b.txt", L"a.txt"}},  // name twice: reversed, not by size
      {40048, 40048, {L"sub", L"a.txt", L"b.txt", L"c.doc"}},
      {40049, 40048, {L"sub", L"b.txt", L"c.doc", L"a.txt"}},
      {40050, 40049, {L"sub", L"c.doc", L"a.txt", L"b.txt"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Choice);
    g_Choice = s.Choice;
    EXPECT_EQ(0, ShowSubMenuGeneralMenu(m, 1));
    EXPECT_NE(0u, StateOf(s.Checked) & MF_CHECKED);
    WaitRebuilt(m);
    EXPECT_EQ(s.After, Names(m));
  }
}

TEST_F(SmShellMenu, GeneralMenuMarksAndTheCommandsItHandsBack) {
  OpenMenu* m = OpenFolder(dir_->Path, nullptr);
  ASSERT_NE(nullptr, m);
  m->Hover = -1;
  g_Choice = 0;
  EXPECT_EQ(0, ShowSubMenuGeneralMenu(m, 0));
  EXPECT_NE(0u, StateOf(40054) & MF_GRAYED);
  EXPECT_EQ(0u, StateOf(40052) & MF_CHECKED);
  m->Hover = 1;
  const struct {
    UINT Choice;
    int Command;
  } back[] = {{40052, SMC_TOGGLE_TIPS}, {40053, SMC_SELECT_ALL}, {40054, SMC_DESELECT_ALL},
              {40057, SMC_OPEN_FOLDER}, {40058, SMC_PARENT_MENU}};
  for (const auto& b : back) {
    SCOPED_TRACE(b.Choice);
    g_Choice = b.Choice;
    EXPECT_EQ(b.Command, ShowSubMenuGeneralMenu(m, 1));
    EXPECT_EQ(0u, StateOf(40054) & MF_GRAYED);
  }
  // Paste from the general menu goes into the menu's folder.
  m->Hover = -1;
  g_Choice = 40055;
  ShowSubMenuGeneralMenu(m, 1);
  ASSERT_EQ(1u, g_Verbs.size());
  EXPECT_EQ("paste", g_Verbs[0].Verb);
  EXPECT_EQ(std::vector<std::wstring>{dir_->Path}, g_Verbs[0].Paths);
  // Create Folder makes one.
  g_Choice = 40056;
  ShowSubMenuGeneralMenu(m, 1);
  EXPECT_TRUE(PathIsDirectoryW(dir_->File(L"New Folder").c_str()));
}

TEST_F(SmShellMenu, NoGeneralMenuInTheHistory) {
  ASSERT_TRUE(OpenSubMenu(SMT_HISTORY, 0, nullptr, POINT{100, 100}, 0));
  OpenMenu* m = WaitLevel();
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(0, ShowSubMenuGeneralMenu(m, 1));
  EXPECT_EQ(0, g_Tracked);
}

TEST_F(SmShellMenu, DeletingSelectedButtonsDeletesThoseRecordsAndSavesOnce) {
  int child = smtest::MakeChildMenu({L"B0", L"B1", L"B2", L"B3", L"B4", L"B5", L"B6", L"B7"});
  ASSERT_GE(child, 0);
  int saves = 0;
  static int* s_saves;
  s_saves = &saves;
  StoreOutlets kept = g_StoreOutlets;
  g_StoreOutlets.SavePages = [](const wchar_t*) { return ++*s_saves, 1; };
  g_StoreOutlets.WriteSettings = [](const wchar_t*, int) { return ++*s_saves, 1; };
  ASSERT_TRUE(OpenSubMenu(SMT_CHILDMENU, child + 1, nullptr, POINT{100, 100}, 0));
  OpenMenu* m = WaitLevel();
  ASSERT_NE(nullptr, m);
  Select(m, {2, 5, 7});
  ASSERT_EQ(1, DeleteSmButtons(m));
  ASSERT_EQ(1u, smtest::Messages().size());
  EXPECT_EQ(IDS_ASK_DELETE_SELECTED, smtest::Messages()[0].Id);
  EXPECT_NE(std::wstring::npos, smtest::Messages()[0].Text.find(L"3"));
  std::vector<std::wstring> left;
  for (int i = 0; i < GetItemCount(LIST_SUBMENU | child); ++i) left.push_back(GetItem(LIST_SUBMENU | child, i)->Name);
  EXPECT_EQ((std::vector<std::wstring>{L"B0", L"B1", L"B3", L"B4", L"B6"}), left);
  EXPECT_EQ(1, saves);
  WaitRebuilt(m);
  EXPECT_EQ(left, Names(m));
  g_StoreOutlets = kept;
  ClearItemStore();
}

}  // namespace
