// The item dialogs as the launcher opens them: add page, item properties
// with its type options, and register item on the way to a new button.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/iteminfo.h"
#include "core/menucmd.h"
#include "core/winhelpers.h"
#include "dialogs/addpage.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/hotkeyfield.h"
#include "dialogs/itemoptions.h"
#include "dialogs/itemprops.h"
#include "dialogs/registeritem.h"
#include "plugins/host.h"
#include "resources/resource.h"
#include "state.h"
#include "store/history.h"
#include "store/hotkeys.h"
#include "store/lists.h"
#include "store/outlets.h"
#include "store/paths.h"
#include "store/settings.h"
#include "support/child_process.h"
#include "support/dialog_driver.h"
#include "support/settings_env.h"

namespace {

// The buffer starts empty, so a control that cannot be read gives an empty string.
std::wstring Text(HWND d, int id) {
  wchar_t text[512] = L"";
  GetDlgItemTextW(d, id, text, 512);
  return text;
}
// Reads WS_VISIBLE from the style rather than calling IsWindowVisible, so a control counts as
// shown even while its dialog window is not yet visible.
bool Visible(HWND d, int id) { return (GetWindowLongW(GetDlgItem(d, id), GWL_STYLE) & WS_VISIBLE) != 0; }
bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
int Sel(HWND d, int id) { return (int)SendDlgItemMessageW(d, id, CB_GETCURSEL, 0, 0); }
// CB_SETCURSEL sends no notification, so CBN_SELCHANGE is sent by hand for the dialog to react as
// it would to a user choice.
void Select(HWND d, int id, int row) {
  SendDlgItemMessageW(d, id, CB_SETCURSEL, (WPARAM)row, 0);
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, id));
}
void SetText(HWND d, int id, const wchar_t* text) { SetDlgItemTextW(d, id, text); }
// BM_CLICK toggles a check box or radio button as a real click would, and sends BN_CLICKED to the
// dialog.
void Click(HWND d, int id) { SendDlgItemMessageW(d, id, BM_CLICK, 0, 0); }
// A key typed into a hot-key field, without modifiers.
void TypeKey(HWND d, int id, UINT vk) { SendDlgItemMessageW(d, id, WMA_HKKEYDOWN, vk, 0); }

// An empty name adds no backslash, so WindowsFile(L"") is the bare Windows folder path, used below
// as a folder target.
std::wstring WindowsFile(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetWindowsDirectoryW(dir, MAX_PATH);
  return std::wstring(dir) + (name[0] ? L"\\" : L"") + name;
}

void FreeTemplateTexts(ButtonInfo* b) {
  for (wchar_t* text : {b->Name, b->File, b->IconFile}) StoreFree(text);
}

// Adds a button of the given type at the given column, row 0, of a list. An empty file leaves File
// null. The name and file are duplicated with the store's allocator. If AddButton returns null,
// the duplicates are freed here; otherwise the returned button is used as holding them.
ButtonInfo* AddItem(int list, UINT type, const wchar_t* name, const std::wstring& file, int column = 0) {
  NewButtonTemplate t{};
  t.Button.Type = type;
  t.Button.Name = StoreDupString(name);
  t.Button.File = file.empty() ? nullptr : StoreDupString(file.c_str());
  t.Button.Position[0] = t.Button.Position[1] = ItemPos{column, 0};
  t.Control = NBT_KEEP_FIELDS;
  ButtonInfo* b = AddButton(&t, list);
  if (!b) FreeTemplateTexts(&t.Button);
  return b;
}

// The real settings writer behind the store's outlets, and a record of
// what plug-ins were told.
class ItemDialogsTest : public testing::Test {
 protected:
  // The outlet table is saved first and put back in TearDown. In between, every page save rewrites
  // the whole settings file, plug-in events are recorded, and page selection only sets
  // CurrentPage. Every test starts with three pages, so a page added by a test is the fourth.
  void SetUp() override {
    saved_ = g_StoreOutlets;
    g_StoreOutlets.WriteSettings = [](const wchar_t* p, int f) { return WriteSettings(p, (UINT)f); };
    g_StoreOutlets.SavePages = [](const wchar_t*) { return WriteSettings(nullptr, 0); };
    g_StoreOutlets._VnSetDllData = [](int, void*, void*) {};
    g_StoreOutlets.BroadcastPluginEvent = RecordEvent;
    g_StoreOutlets.SelectPage = [](int page, int) { g_App.Store.CurrentPage = page; };
    g_StoreOutlets.ClassifyItemTarget = ClassifyItemTarget;
    s_events.clear();
    BindDialogEntries();
    AddPage(L"Tools");
    AddPage(L"Games");
    AddPage(L"Misc");
  }
  void TearDown() override {
    g_StoreOutlets = saved_;
    // Cleared here as well, so allocation failure set inside a dialog callback cannot carry into
    // the next test.
    g_StoreFailAllocation = nullptr;
  }
  struct Event {
    int Code;
    INT_PTR Arg;
    std::wstring LastPageName;
    COLORREF LastPageColor;
  };
  // Stores the name and first background colour of the last page as they are at the time of the
  // call. This lets a test see whether a new page had its name and design before plug-ins heard of
  // it. With no pages it stores "(none)" and 0. It always returns 1.
  static int RecordEvent(int code, INT_PTR arg) {
    const ItemStore& s = g_App.Store;
    const PageInfo* last = s.PageCount ? &s.Pages[s.PageCount - 1] : nullptr;
    s_events.push_back({code, arg, last && last->Name ? last->Name : L"(none)",
                        last ? last->Design.Sets[0].BG1 : 0});
    return 1;
  }
  std::wstring Settings() { return env_.Text(L"Vantrel.ini"); }

  SettingsEnv env_;
  StoreOutlets saved_;
  static std::vector<Event> s_events;
};
std::vector<ItemDialogsTest::Event> ItemDialogsTest::s_events;

// ---------------------------------------------------------------------------
// Add page

TEST_F(ItemDialogsTest, AddPageNamesTheNextPageAndWritesIt) {
  // The offered text is "Page 4" in every case, since three pages exist. An emptied name still
  // adds the page: it has a null Name and the section gets an empty Name= line. Cancel leaves
  // three pages, the file byte for byte, and no event.
  struct Case {
    const wchar_t* Typed;  // null: keep the offered name
    bool Ok;
    int Count;
    const wchar_t* Name;  // of page 4 in the file; null: no Name key
  } cases[] = {{nullptr, true, 4, L"Page 4"}, {L"", true, 4, nullptr}, {L"Renamed", false, 3, nullptr}};
  for (const Case& c : cases) {
    ClearItemLists();
    for (const wchar_t* n : {L"Tools", L"Games", L"Misc"}) AddPage(n);
    // A distinct default colour, so the recorded event shows the new page already carried its
    // design.
    g_App.Design.PageDefault.Sets[0].BG1 = RGB(1, 2, 3);
    // The file is written before the dialog so a cancelled run can be compared to its exact bytes.
    ASSERT_TRUE(WriteSettings(nullptr, 0));
    std::string before = env_.Bytes(L"Vantrel.ini");
    s_events.clear();
    std::wstring offered;
    WhenDialogOpens([&](HWND d) {
      offered = Text(d, 1380);
      if (c.Typed) SetText(d, 1380, c.Typed);
      ClickButton(d, c.Ok ? IDOK : IDCANCEL);
    });
    ASSERT_TRUE(g_MenuEntries.AddPageDialog);
    // Goes through the menu command, which depends on the dialog entry bound by BindDialogEntries
    // in SetUp.
    OnMenuCommand(CMD_ADD_PAGE, -1, 0);
    EXPECT_EQ(L"Page 4", offered);
    EXPECT_EQ(c.Count, g_App.Store.PageCount);
    if (!c.Ok) {
      EXPECT_EQ(before, env_.Bytes(L"Vantrel.ini"));
      EXPECT_TRUE(s_events.empty());
      continue;
    }
    std::wstring text = Settings();
    EXPECT_NE(std::wstring::npos, text.find(L"[Pages]\r\nCount=4\r\n")) << text.substr(0, 400);
    size_t page = text.find(L"[Page003]\r\n");
    ASSERT_NE(std::wstring::npos, page);
    // Cuts from [Page003] to the next line that begins with "[". Page sections count from 000, so
    // this is the fourth page.
    std::wstring section = text.substr(page, text.find(L"\r\n[", page + 1) - page);
    EXPECT_NE(std::wstring::npos, section.find(std::wstring(L"Name=") + (c.Name ? c.Name : L"") + L"\r\n")) << section;
    EXPECT_EQ(c.Name == nullptr, g_App.Store.Pages[3].Name == nullptr);
    // Plug-ins hear of the page once it has its name and design.
    ASSERT_EQ(1u, s_events.size());
    // Arg is 4, the new page count in every accepted case. CurrentPage 3 shows the new page was
    // selected.
    EXPECT_EQ(0x10005, s_events[0].Code);
    EXPECT_EQ(4, s_events[0].Arg);
    EXPECT_EQ(c.Name ? c.Name : L"(none)", s_events[0].LastPageName);
    EXPECT_EQ(RGB(1, 2, 3), s_events[0].LastPageColor);
    EXPECT_EQ(3, g_App.Store.CurrentPage);
  }
}

// Allocation is made to fail only once the dialog is open, so the dialog itself is created. OK
// then fails: the memory box shows, the result is 0, and no page, write or event follows.
TEST_F(ItemDialogsTest, AddPageOutOfMemoryReportsFailureAndAddsNothing) {
  ASSERT_TRUE(WriteSettings(nullptr, 0));
  std::string before = env_.Bytes(L"Vantrel.ini");
  WhenDialogOpens([](HWND d) {
    g_StoreFailAllocation = [] { return 1; };
    ClickButton(d, IDOK);
  });
  INT_PTR result = RunDialog(153, nullptr, AddPageDlgProc, 0);
  g_StoreFailAllocation = nullptr;
  EXPECT_EQ(0, result);
  EXPECT_EQ(3, g_App.Store.PageCount);
  EXPECT_TRUE(env_.Messages.Shown(IDS_ERR_MEMORY));
  EXPECT_TRUE(s_events.empty());
  EXPECT_EQ(before, env_.Bytes(L"Vantrel.ini"));
}

// ---------------------------------------------------------------------------
// Item type options

struct TypeCase {
  const char* What;
  UINT Type;
  int Flag;
  const wchar_t* File;  // under the Windows folder; null: none
  bool InSubMenu;
  // What the group shows.
  const wchar_t* Group;
  std::vector<int> ShownIds, HiddenIds, CheckedIds, UncheckedIds, DisabledIds;
  const wchar_t* Choice1;  // text of 1074, null: not looked at
  int ListRow;             // selection of 1071, -1: not looked at
  int Priority, Privilege; // rows, -1: list disabled
  UINT After;              // Type after OK without a change
};

// Each case builds a button of Type with Flag, checks which controls are shown, hidden, checked,
// unchecked or disabled, and presses OK without a change. Only two cases end with a Type other
// than the given one: sleep loses 0x20000, and the file button aimed at the Windows folder ends as
// plain 3.
std::vector<TypeCase> TypeCases() {
  // Marks a priority or privilege list that must be disabled.
  const int no = -1;
  return {
      {"program, activate, administrator", 1 | 0x10000 | 0x400000, 0x80, L"notepad.exe", false, L"Additional &Options",
       {1079, 1080, 1071, 1072, 1073}, {1074, 1075, 1076}, {}, {}, {}, nullptr, 1, 1, 2, 1 | 0x10000 | 0x400000},
      {"document, do nothing, standard user", 2 | 0x8000000 | 0x200000, 0x4000, L"win.ini", false, nullptr,
       {1071, 1072}, {1074}, {}, {}, {}, nullptr, 3, 4, 1, 2 | 0x8000000 | 0x200000},
      {"program, default action", 1, 0x20, L"notepad.exe", false, nullptr, {1071}, {}, {}, {}, {1072}, nullptr, 0, 3, 0, 1},
      {"folder as menu, under the button", 3 | 0x80000 | 0x100000 | 0x400000, 0, L"", false, L"Methods to &open folders",
       {1074, 1075, 1076, 1077, 1071}, {1072}, {1076, 1077}, {1074, 1075}, {}, L"Open", 2, no, no,
       3 | 0x80000 | 0x100000 | 0x400000},
      {"folder in explorer", 3 | 0x40000, 0, L"", false, nullptr, {1077}, {}, {1075}, {1076}, {1077, 1071}, nullptr, 0, no,
       no, 3 | 0x40000},
      {"special folder as menu", 0x2005 | 0x80000, 0, nullptr, false, L"Methods to &open folders", {1076}, {}, {1076},
       {1077}, {1071}, nullptr, 0, no, no, 0x2005 | 0x80000},
      {"child menu, auto-open right", 16 | 0x100000 | 0x200000, 0, nullptr, false, L"Additional &Options", {1074, 1071},
       {1075, 1076}, {1074}, {}, {}, L"Auto-open menu on mouseover", 1, no, no, 16 | 0x100000 | 0x200000},
      {"child menu inside a child menu", 16, 0, nullptr, true, nullptr, {1074}, {}, {}, {1074}, {1074, 1071}, nullptr, 0, no,
       no, 16},
      {"recent items", 0x4069 | 0x10000 | 0x20000, 0, nullptr, false, nullptr, {1074, 1077, 1073}, {1075, 1076},
       {1074, 1077}, {}, {}, L"Launch last used item", -1, no, no, 0x4069 | 0x10000 | 0x20000},
      {"last displayed menu, folder contents", 0x406A | 0x20000, 0, nullptr, false, L"Target Menu", {1074, 1075, 1076},
       {}, {1075}, {1074, 1076}, {}, L"Submenus", -1, no, no, 0x406A | 0x20000},
      {"clipboard folder menu", 0x4066 | 0x10000, 0, nullptr, false, nullptr, {1074}, {1075}, {1074}, {}, {},
       L"Open parent folder even if the target is a folder", -1, no, no, 0x4066 | 0x10000},
      {"suspend screen saver", 0x4065, 0, nullptr, false, nullptr, {1074}, {1075}, {}, {1074}, {},
       L"Resume when the cursor leaves the edge", -1, no, no, 0x4065},
      {"shut down, ask and force", 0x1000 | 0x10000 | 0x20000, 0, nullptr, false, nullptr, {1074, 1075}, {1076},
       {1074, 1075}, {}, {}, L"Ask for Confirmation", -1, no, no, 0x1000 | 0x10000 | 0x20000},
      // Sleep cannot be forced: the stored bit goes.
      {"sleep", 0x1003 | 0x10000 | 0x20000, 0, nullptr, false, nullptr, {1074}, {1075, 1076}, {1074}, {}, {},
       L"Ask for Confirmation", -1, no, no, 0x1003 | 0x10000},
      {"url", 4, 0, nullptr, false, L"Additional &Options", {1074}, {1075, 1076}, {}, {}, {1074}, nullptr, -1, no, no, 4},
      {"plug-in item of a plug-in not loaded", 5, 0, nullptr, false, L"Plugin Item &Options", {1074, 1075}, {1076}, {},
       {}, {1074, 1075}, L"Item Properties...", -1, no, no, 5},
      // A packaged app runs like a program, but always with its own rights.
      {"packaged app, close, below normal", 7 | 0x20000, 0x4000, nullptr, false, L"Additional &Options",
       {1079, 1080, 1071, 1072, 1073}, {1074, 1075, 1076}, {}, {}, {}, nullptr, 2, 4, no, 7 | 0x20000},
      // A shell item naming a folder opens like one; its menu options field shows.
      {"folder shell item as menu", 6 | 0x80000, 0, nullptr, false, L"Methods to &open folders",
       {1074, 1075, 1076, 1077, 1071, 1061}, {1072}, {1076}, {1074, 1075, 1077}, {1071}, L"Open", 0, no, no,
       6 | 0x80000},
      // A file button aimed at a folder keeps the program options until OK
      // finds the folder: then only the folder's bits stay.
      {"file button whose target is a folder", 1 | 0x10000, 0x20, L"", false, L"Additional &Options",
       {1079, 1080, 1071, 1072, 1073, 1061}, {1074, 1075, 1076}, {}, {}, {}, nullptr, 1, 3, 0, 3},
  };
}

TEST_F(ItemDialogsTest, EveryItemTypeShowsStoresAndRestoresItsOptions) {
  for (const TypeCase& c : TypeCases()) {
    SCOPED_TRACE(c.What);
    ClearItemLists();
    AddPage(L"Tools");
    int list = 0;
    // For the nested case, a child menu button is made first, and the item goes into that button's
    // submenu list.
    if (c.InSubMenu) {
      ButtonInfo* menu = AddButtonWithDialog(0, -1, 0);
      ASSERT_TRUE(menu);
      list = LIST_SUBMENU | menu->SubMenuIdx;
    }
    // A file in the Windows folder when one is named, "Missing.dll" for type 5, and otherwise
    // empty. Type 4 and packaged items get fixed targets just below.
    std::wstring file = c.File ? WindowsFile(c.File) : (ItemTypeOf(c.Type) == 5 ? L"Missing.dll" : L"");
    if (ItemTypeOf(c.Type) == 4) file = L"https://example.com/";
    if (ItemTypeOf(c.Type) == IT_PACKAGED) file = L"Vendor.Notes_8wekyb3d8bbwe!App";
    ButtonInfo* b = AddItem(list, ItemTypeOf(c.Type), L"Item", file);
    ASSERT_TRUE(b);
    // The case's full value, flags included, replaces what AddItem stored.
    b->Type = c.Type;
    if (ItemTypeOf(c.Type) == IT_SHELLITEM) {
      // ILCreateFromPathW on the Windows folder gives a shell item that names a folder.
      b->ShellItem = ILCreateFromPathW(WindowsFile(L"").c_str());
      ASSERT_TRUE(b->ShellItem);
    }
    b->Flag = c.Flag;
    // A top-level child menu case opens a button made by AddButtonWithDialog instead, the same way
    // the nested case gets its submenu. The item from AddItem stays on the page unused.
    if (ItemTypeOf(c.Type) == 16 && !c.InSubMenu) {
      ButtonInfo* menu = AddButtonWithDialog(0, -1, 0);
      ASSERT_TRUE(menu);
      menu->Type = c.Type;
      b = menu;
    }
    bool opened = false;
    WhenDialogOpens([&](HWND d) {
      opened = true;
      if (c.Group) { EXPECT_EQ(c.Group, Text(d, 1055)); }
      for (int id : c.ShownIds) EXPECT_TRUE(Visible(d, id)) << id;
      for (int id : c.HiddenIds) EXPECT_FALSE(Visible(d, id)) << id;
      for (int id : c.CheckedIds) EXPECT_TRUE(Checked(d, id)) << id;
      for (int id : c.UncheckedIds) EXPECT_FALSE(Checked(d, id)) << id;
      for (int id : c.DisabledIds) EXPECT_FALSE(Enabled(d, id)) << id;
      if (c.Choice1) { EXPECT_EQ(c.Choice1, Text(d, 1074)); }
      if (c.ListRow >= 0) { EXPECT_EQ(c.ListRow, Sel(d, 1071)); }
      // The priority and privilege lists must be enabled exactly when the case gives a row for
      // them.
      EXPECT_EQ(c.Priority >= 0, Enabled(d, 1063));
      EXPECT_EQ(c.Privilege >= 0, Enabled(d, 1064));
      if (c.Priority >= 0) { EXPECT_EQ(c.Priority, Sel(d, 1063)); }
      if (c.Privilege >= 0) { EXPECT_EQ(c.Privilege, Sel(d, 1064)); }
      // Only an emptied target of a file or URL holds OK back.
      EXPECT_TRUE(Enabled(d, IDOK));
      ClickButton(d, IDOK);
    });
    // Afterwards no dialog may still be registered as the open one.
    EXPECT_EQ(1, OpenItemProperties(b));
    EXPECT_TRUE(opened);
    EXPECT_EQ(c.After, b->Type) << std::hex << b->Type;
    // Flag is compared with the button only for types up to 2. For higher types both sides are
    // c.Flag.
    EXPECT_EQ(c.Flag ? c.Flag : 0, ItemTypeOf(c.Type) <= 2 ? b->Flag : c.Flag);
    EXPECT_EQ(nullptr, GetTopOpenDialog());
  }
}

TEST_F(ItemDialogsTest, OptionChoicesReachTheButton) {
  struct Case {
    const char* What;
    UINT Type;
    const wchar_t* File;
    std::vector<int> Clicks;
    int ListRow;  // chosen in 1071 after the clicks, -1 none
    UINT After;
  } cases[] = {
      // Choosing an action enables the advanced options at once.
      {"program: activate", 1, L"notepad.exe", {}, 1, 1 | 0x10000},
      {"program: close", 1 | 0x10000, L"notepad.exe", {}, 2, 1 | 0x20000},
      // Without auto-open no position is stored, whatever the list shows.
      {"folder as menu, no auto-open", 3, L"", {1076}, 2, 3 | 0x80000},
      {"folder as menu, auto-open under", 3, L"", {1076, 1077}, 2, 3 | 0x80000 | 0x100000 | 0x400000},
      {"folder back to open", 3 | 0x80000 | 0x100000 | 0x200000, L"", {1074}, -1, 3},
      {"child menu auto-open off", 16 | 0x100000 | 0x400000, nullptr, {1074}, -1, 16},
      {"recent items: right-click alone is not kept", 0x4069 | 0x10000 | 0x20000, nullptr, {1074}, -1, 0x4069},
      {"last menu: both", 0x406A | 0x10000, nullptr, {1076}, -1, 0x406A},
      {"restart: force only", 0x1001 | 0x10000, nullptr, {1074, 1075}, -1, 0x1001 | 0x20000},
      {"activate, and don't update the icon", 1, L"notepad.exe", {1084}, 1, 1 | 0x10000 | ITEM_KEEP_ICONS},
  };
  // Worked example: type 3 with clicks on 1076 and 1077 and row 2 ends as
  // 3|0x80000|0x100000|0x400000. The same row with 1076 alone ends as 3|0x80000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ClearItemLists();
    AddPage(L"Tools");
    ButtonInfo* b;
    // Child menus come from AddButtonWithDialog, so the button has a submenu behind it.
    if (ItemTypeOf(c.Type) == 16) {
      b = AddButtonWithDialog(0, -1, 0);
    } else {
      b = AddItem(0, ItemTypeOf(c.Type), L"Item", c.File ? WindowsFile(c.File) : L"");
    }
    ASSERT_TRUE(b);
    b->Type = c.Type;
    bool advanced = false;
    WhenDialogOpens([&](HWND d) {
      // Clicks go first and the list choice after, so the chosen row of 1071 is read against the
      // state the clicks left.
      for (int id : c.Clicks) Click(d, id);
      if (c.ListRow >= 0) Select(d, 1071, c.ListRow);
      advanced = Enabled(d, 1072);
      ClickButton(d, IDOK);
    });
    EXPECT_EQ(1, OpenItemProperties(b));
    EXPECT_EQ(c.After, b->Type) << std::hex << b->Type;
    if (ItemTypeOf(c.Type) == 1) { EXPECT_TRUE(advanced); }
  }
}

// ---------------------------------------------------------------------------
// Item properties

TEST_F(ItemDialogsTest, PropertiesOkWritesEveryFieldAndTheFileStartsTheSame) {
  // The button sits on list 1 at column 2. CurrentPage being 1 afterwards shows the dialog
  // switched to that page.
  ButtonInfo* b = AddItem(1, 1, L"Old", WindowsFile(L"notepad.exe"), 2);
  ASSERT_TRUE(b);
  // A file of this version: read back as it is, without upgrade steps.
  g_App.Settings.Version = GetModuleVersion(nullptr);
  ASSERT_TRUE(WriteSettings(nullptr, 0));
  std::wstring dir = WindowsFile(L"");
  WhenDialogOpens([&](HWND d) {
    SetText(d, 1057, L"Editor");
    SetText(d, 1036, WindowsFile(L"regedit.exe").c_str());
    SetText(d, 1058, L"/s file.txt");
    // The directory is typed in quotes and must be stored without them.
    SetText(d, 1059, (L"\"" + dir + L"\"").c_str());
    SetText(d, 1060, L"Edits text");
    Select(d, 1062, 2);  // Maximized
    Select(d, 1063, 5);  // Low
    Select(d, 1064, 2);  // Administrator
    Select(d, 1071, 3);  // Do Nothing
    // 'K' in 1065 becomes the button's Keyboard value. 'J' in 1067 becomes a hot-key row; with no
    // press-count change, the low word is the plain key.
    TypeKey(d, 1065, 'K');
    TypeKey(d, 1067, 'J');
    Click(d, 1085);
    ClickButton(d, IDOK);
  });
  EXPECT_EQ(1, OpenItemProperties(b));
  EXPECT_EQ(1, g_App.Store.CurrentPage);  // the page of the button was shown

  // Run twice: on the live button, then after clearing the lists, resetting settings and reading
  // the file back. So every field must survive a write and a read.
  auto check = [&](ButtonInfo* x) {
    ASSERT_TRUE(x);
    EXPECT_STREQ(L"Editor", x->Name);
    EXPECT_STREQ(WindowsFile(L"regedit.exe").c_str(), x->File);
    EXPECT_STREQ(L"/s file.txt", x->Parameter);
    EXPECT_STREQ(dir.c_str(), x->Directory);
    EXPECT_STREQ(L"Edits text", x->Tip);
    EXPECT_EQ(SW_MAXIMIZE, x->WindowStat);
    EXPECT_EQ(IDLE_PRIORITY_CLASS, x->Flag);
    EXPECT_EQ(1u | 0x400000 | 0x8000000 | 0x20000000, x->Type) << std::hex << x->Type;
    EXPECT_EQ('K', x->Keyboard);
    const HotKeyTable& t = g_App.Store.Refs.HotKeys;
    ASSERT_EQ(1, t.Count);
    // Button hot keys fill rows 1 to Count. Row 0 is set apart, as the taken-keys test below gives
    // it the launcher's own key.
    EXPECT_EQ('J', t.Rows[1].Code & 0xFFFF);
    EXPECT_EQ(1, t.Rows[1].List);
    EXPECT_EQ(x->Index, t.Rows[1].Index);
  };
  check(GetItem(1, 0));
  // Read back from what was written.
  ClearItemLists();
  ResetSettings();
  ASSERT_EQ(0, g_App.Store.PageCount);
  ASSERT_TRUE(ReadSettings());
  check(GetItem(1, 0));
}

// A write that fails shows its box once the store lock is let go: a launch
// thread (here a second thread) takes the lock while the box is up.
TEST_F(ItemDialogsTest, PropertiesSaveThatFailsShowsItsBoxWithTheStoreFree) {
  ButtonInfo* b = AddItem(0, 1, L"Old", WindowsFile(L"notepad.exe"));
  ASSERT_TRUE(b);
  ASSERT_TRUE(WriteSettings(nullptr, 0));
  std::vector<int> taken;  // per box: whether the other thread had the lock within 1 s
  // Runs while the error box is up. A second thread polls the store lock every 5 ms for up to a
  // second and records whether it got the lock.
  env_.Messages.WhileShown = [&] {
    int got = 0;
    std::thread other([&] {
      // The unsigned DWORD subtraction stays correct even if the tick count wraps during the wait.
      for (DWORD start = GetTickCount(); !got && GetTickCount() - start < 1000; Sleep(5))
        if (TryLockStore()) {
          got = 1;
          UnlockStore();
        }
    });
    other.join();
    taken.push_back(got);
  };
  // With the write failing, OK must still keep the new name in memory and show the save error
  // exactly once.
  FailingWrites failing(1);
  WhenDialogOpens([&](HWND d) {
    SetText(d, 1057, L"New");
    ClickButton(d, IDOK);
  });
  EXPECT_EQ(1, OpenItemProperties(b));
  env_.Messages.WhileShown = nullptr;
  EXPECT_EQ(1, env_.Messages.Count(IDS_ERR_SAVE));
  EXPECT_EQ(std::vector<int>{1}, taken) << "the box held the store lock";
  EXPECT_STREQ(L"New", GetItem(0, 0)->Name);
}

TEST_F(ItemDialogsTest, PropertiesCancelChangesNothing) {
  ButtonInfo* b = AddItem(0, 1 | 0x10000, L"Keep", WindowsFile(L"notepad.exe"));
  ASSERT_TRUE(b);
  // Gives the button one hot-key row and a mouse assignment, through slot 3's place mask and first
  // target, so the dialog has a hot key to clear and a mouse text to show.
  ASSERT_EQ(1, SetHotKey(0x241, 0, 0, 1));
  g_App.Store.Refs.MousePlaceMask[3] = 1;
  g_App.Store.Refs.MouseTargets[3][0] = MouseTarget{0, 0};
  ASSERT_TRUE(WriteSettings(nullptr, 0));
  std::string before = env_.Bytes(L"Vantrel.ini");
  std::wstring mouse;
  WhenDialogOpens([&](HWND d) {
    mouse = Text(d, 1069);
    SetText(d, 1057, L"Changed");
    SetText(d, 1036, WindowsFile(L"").c_str());
    Select(d, 1071, 2);
    Click(d, 1068);  // hot key cleared
    TypeKey(d, 1065, 'Q');
    Click(d, 1084);
    ClickButton(d, IDCANCEL);
  });
  EXPECT_EQ(0, OpenItemProperties(b));
  EXPECT_EQ(before, env_.Bytes(L"Vantrel.ini"));
  EXPECT_STREQ(L"Keep", b->Name);
  EXPECT_EQ(1u | 0x10000, b->Type);
  EXPECT_EQ(0, b->Keyboard);
  EXPECT_EQ(1, g_App.Store.Refs.HotKeys.Count);
  EXPECT_EQ(L"X1 click - Anywhere", mouse);
  // Cancel leaves no store snapshot behind.
  EXPECT_EQ(nullptr, g_App.Store.Snapshot);
}

// Collects the kinds passed to the hook-library outlet, and is reached from a lambda with no
// captures.
std::vector<int> s_dllKinds;

// A click on the mouse-launch text opens the dialog as Assign does; what it
// changed is kept by OK (and sent to the hook library), undone by Cancel.
TEST_F(ItemDialogsTest, ClickingTheMouseLaunchTextAssignsAndOnlyOkKeepsIt) {
  ButtonInfo* b = AddItem(0, 1, L"Pad", WindowsFile(L"notepad.exe"));
  ASSERT_TRUE(b);
  g_StoreOutlets._VnSetDllData = [](int kind, void*, void*) { s_dllKinds.push_back(kind); };
  // Cancel runs first, then OK. Before each run the edge assignments are cleared and the file is
  // rewritten, so each run starts from "None".
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    memset(g_App.Store.Refs.EdgeAssignment, 0, sizeof g_App.Store.Refs.EdgeAssignment);
    ASSERT_TRUE(WriteSettings(nullptr, 0));
    std::string before = env_.Bytes(L"Vantrel.ini");
    s_dllKinds.clear();
    bool assigned = false;
    std::wstring textBefore, textAfter;
    WhenDialogOpens([&](HWND d) {
      textBefore = Text(d, 1069);
      // A nested open callback answers the mouse dialog: it sets state image 2 on row 0 of 1146
      // and presses OK.
      WhenDialogOpens([&](HWND m) {
        LVITEMW state = {};
        state.stateMask = LVIS_STATEIMAGEMASK;
        state.state = INDEXTOSTATEIMAGEMASK(2);
        SendDlgItemMessageW(m, 1146, LVM_SETITEMSTATE, 0, (LPARAM)&state);  // Top Left, entering
        ClickButton(m, IDOK);
        assigned = true;
      });
      SendDlgItemMessageW(d, 1069, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
      // The click comes back as a posted command.
      for (int i = 0; i < 500 && !assigned; i++) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
        if (!assigned) Sleep(10);
      }
      textAfter = Text(d, 1069);
      ClickButton(d, ok ? IDOK : IDCANCEL);
    });
    EXPECT_EQ(ok ? 1 : 0, OpenItemProperties(b));
    EXPECT_TRUE(assigned);
    EXPECT_EQ(L"None", textBefore);
    EXPECT_EQ(L"Edge function - Top Left - In", textAfter);
    // On OK, edge slot 0 holds MakeItemRef(0, 0), the file has Edge000=00010000, and the hook
    // library got kind 1 once. On Cancel the slot is 0 again, no kind 1 is sent, and the file is
    // unchanged.
    EXPECT_EQ(ok ? (UINT)MakeItemRef(0, 0) : 0u, g_App.Store.Refs.EdgeAssignment[0]);
    EXPECT_EQ(ok, std::count(s_dllKinds.begin(), s_dllKinds.end(), 1) == 1);
    if (ok) {
      EXPECT_NE(std::wstring::npos, Settings().find(L"Edge000=00010000"));
    } else {
      EXPECT_EQ(before, env_.Bytes(L"Vantrel.ini"));
    }
    EXPECT_EQ(nullptr, g_App.Store.Snapshot);
  }
}

// Emptying the target disables OK. A folder target then turns 1|0x10000|0x400000|ITEM_LOCKED into
// 3|ITEM_LOCKED on OK, so every program option bit goes and only the lock stays.
TEST_F(ItemDialogsTest, ATargetTurnedIntoAFolderKeepsOnlyTheLock) {
  ButtonInfo* b = AddItem(0, 1, L"Prog", WindowsFile(L"notepad.exe"));
  ASSERT_TRUE(b);
  b->Type = 1 | 0x10000 | 0x400000 | ITEM_LOCKED;
  bool okWhileEmpty = true;
  WhenDialogOpens([&](HWND d) {
    SetText(d, 1036, L"");
    okWhileEmpty = Enabled(d, IDOK);
    SetText(d, 1036, WindowsFile(L"").c_str());
    ClickButton(d, IDOK);
  });
  EXPECT_EQ(1, OpenItemProperties(b));
  EXPECT_FALSE(okWhileEmpty);
  EXPECT_EQ(3u | ITEM_LOCKED, b->Type) << std::hex << b->Type;
}

TEST_F(ItemDialogsTest, TakenKeysAreRefused) {
  ButtonInfo* a = AddItem(0, 1, L"First", WindowsFile(L"notepad.exe"), 0);
  ButtonInfo* b = AddItem(0, 1, L"Second", WindowsFile(L"notepad.exe"), 1);
  ButtonInfo* other = AddItem(1, 1, L"Elsewhere", WindowsFile(L"notepad.exe"), 0);
  ASSERT_TRUE(a && b && other);
  a->Keyboard = 'A';
  // Keyboard slot 5 of the launcher settings holds 'B', a key no button may take.
  g_App.Settings.Keyboard[5] = 'B';
  // A table with no button rows, whose row 0 holds 'H'.
  ASSERT_TRUE(ResizeHotKeyTable(0));
  g_App.Store.Refs.HotKeys.Rows[0].Code = 'H';
  struct Case {
    ButtonInfo* Button;
    UINT Key, HotKey;
    int Message;  // 0 none
    WORD KeyAfter;
    int HotRows;
  } cases[] = {
      {b, 'A', 0, 671, 0, 0},          // same page: refused, naming the holder
      {other, 'A', 0, 0, 'A', 0},      // another page: accepted
      {b, 'B', 0, 672, 0, 0},          // a launcher key
      {b, 'C', 'H', 670, 'C', 0},      // the launcher's own show key
      {b, 'C', 'G', 0, 'C', 1},
  };
  // Cases run in order on the same buttons. In the fourth, 'C' is taken while the hot key 'H' is
  // refused, so one refusal does not undo the other field. In the fifth, b already owns 'C', so
  // typing it again clashes with nothing and 'G' adds the only hot-key row.
  for (const Case& c : cases) {
    env_.Messages.Calls.clear();
    WhenDialogOpens([&](HWND d) {
      TypeKey(d, 1065, c.Key);
      if (c.HotKey) TypeKey(d, 1067, c.HotKey);
      ClickButton(d, IDOK);
    });
    OpenItemProperties(c.Button);
    EXPECT_EQ(c.KeyAfter, c.Button->Keyboard) << (char)c.Key;
    EXPECT_EQ(c.HotRows, g_App.Store.Refs.HotKeys.Count) << (char)c.Key;
    if (c.Message) {
      ASSERT_TRUE(env_.Messages.Shown(c.Message)) << c.Message;
      // For a clash on the same page, the message names the holding button in quotes.
      if (c.Message == 671) { EXPECT_NE(std::wstring::npos, env_.Messages.Last()->Text.find(L"\"First\"")); }
    } else {
      EXPECT_TRUE(env_.Messages.Calls.empty()) << env_.Messages.Calls[0].Id;
    }
  }
}

// GetIconInfo fails for a destroyed icon handle. On success it returns bitmap handles the caller
// must delete, which is done here so the check leaks nothing.
bool IconAlive(HICON icon) {
  ICONINFO info = {};
  if (!icon || !GetIconInfo(icon, &info)) return false;
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return true;
}

// The button keeps drawing its own icons while OK shows a refused key's
// box and until the store takes the new ones; then the old ones go.
TEST_F(ItemDialogsTest, OkKeepsTheButtonsIconsAliveUntilItTakesNewOnes) {
  ButtonInfo* a = AddItem(0, 1, L"First", WindowsFile(L"notepad.exe"), 0);
  ButtonInfo* b = AddItem(0, 1, L"Second", WindowsFile(L"notepad.exe"), 1);
  ASSERT_TRUE(a && b);
  a->Keyboard = 'A';
  // Loads b's two icons so there are handles to watch.
  GetItemIcon(b);
  // Static so that the lambdas with no captures below can reach them.
  static HICON s_old[2];
  s_old[0] = b->Icon[0];
  s_old[1] = b->Icon[1];
  ASSERT_TRUE(IconAlive(s_old[0]) && IconAlive(s_old[1]));
  std::vector<int> aliveInBox;
  env_.Messages.WhileShown = [&] { aliveInBox.push_back(IconAlive(s_old[0]) && IconAlive(s_old[1])); };
  // Readers are stopped after the classification, before the lock.
  static std::vector<int> s_aliveAtStop;
  s_aliveAtStop.clear();
  g_StoreOutlets.ReleaseSubMenuButtons = [] { s_aliveAtStop.push_back(IconAlive(s_old[0]) && IconAlive(s_old[1])); };
  WhenDialogOpens([&](HWND d) {
    // 'A' belongs to a on the same page, so OK shows a refusal box. The old icons must still be
    // alive then and when readers are stopped. After OK, any old handle that is not one of b's
    // current icons must be destroyed.
    TypeKey(d, 1065, 'A');
    ClickButton(d, IDOK);
  });
  EXPECT_EQ(1, OpenItemProperties(b));
  env_.Messages.WhileShown = nullptr;
  EXPECT_EQ(std::vector<int>{1}, aliveInBox);
  ASSERT_FALSE(s_aliveAtStop.empty());
  EXPECT_EQ(1, s_aliveAtStop[0]);
  EXPECT_EQ(0, b->Keyboard);
  EXPECT_TRUE(IconAlive(b->Icon[0]) && IconAlive(b->Icon[1]));
  for (HICON old : s_old) {
    if (old != b->Icon[0] && old != b->Icon[1]) { EXPECT_FALSE(IconAlive(old)); }
  }
}

// A nested call while the properties dialog is already open returns 0 and opens nothing.
TEST_F(ItemDialogsTest, PropertiesOpenOnlyWhenNoOtherDialogIs) {
  ButtonInfo* b = AddItem(0, 1, L"Item", WindowsFile(L"notepad.exe"));
  ASSERT_TRUE(b);
  int inner = -1;
  WhenDialogOpens([&](HWND d) {
    inner = OpenItemProperties(b);
    ClickButton(d, IDCANCEL);
  });
  EXPECT_EQ(0, OpenItemProperties(b));
  EXPECT_EQ(0, inner);
}

// A loaded plug-in of our own behind the host's seams: its item options
// try to unload it from inside that very call.
struct OptionsPlugin {
  // The events of the plug-in interface it answers, and its version.
  enum : UINT { kQuery = 1, kPluginOptions = 9, kItemOptions = 10 };
  static const int kVersion = 0x04020000;
  // Calls of each options event, and the last UnloadPlugin result, which stays -1 until an options
  // event arrives.
  static inline int options = 0, pluginOptions = 0, unloadResult = -1;
  static inline HWND owner = nullptr;
  // For either options event it counts the call, keeps the owner window from arg1, and tries to
  // unload its own plug-in by name from inside the call.
  static int WINAPI Handler(UINT event, INT_PTR arg1, INT_PTR) {
    if (event == kQuery) return kVersion;
    if (event == kItemOptions || event == kPluginOptions) {
      (event == kItemOptions ? options : pluginOptions)++;
      owner = (HWND)arg1;
      unloadResult = UnloadPlugin(FindPlugin(L"Opt.dll"));
    }
    return 1;
  }
  // Load returns the test executable's own module and Bind returns Handler for any export name, so
  // no DLL file exists or is loaded.
  static HMODULE WINAPI Load(LPCWSTR) { return GetModuleHandleW(nullptr); }
  static FARPROC WINAPI Bind(HMODULE, LPCSTR) { return (FARPROC)(void*)Handler; }
  static BOOL WINAPI Free(HMODULE) { return TRUE; }
};

// The plug-in item's option buttons call its plug-in as every other call
// does, counted: the plug-in is not unloaded under its own call.
TEST_F(ItemDialogsTest, PluginOptionButtonsCallThePluginCounted) {
  // The host seams are switched to OptionsPlugin's functions and restored at the end of the test.
  PluginHostSeams saved = g_PluginHostSeams;
  g_PluginHostSeams.LoadLibraryW = OptionsPlugin::Load;
  g_PluginHostSeams.GetProcAddress = OptionsPlugin::Bind;
  g_PluginHostSeams.FreeLibrary = OptionsPlugin::Free;
  ASSERT_EQ(1, AddPlugin(L"Opt.dll", 1));
  ButtonInfo* b = AddItem(0, IT_PLUGIN, L"Item", L"Opt.dll");
  ASSERT_TRUE(b);
  HWND dialog = nullptr;
  WhenDialogOpens([&](HWND d) {
    dialog = d;
    // The two clicks produce one call of each options event, both with the properties dialog as
    // owner.
    Click(d, 1074);
    Click(d, 1075);
    ClickButton(d, IDCANCEL);
  });
  EXPECT_EQ(0, OpenItemProperties(b));
  EXPECT_EQ(1, OptionsPlugin::options);
  EXPECT_EQ(1, OptionsPlugin::pluginOptions);
  EXPECT_EQ(dialog, OptionsPlugin::owner);
  EXPECT_EQ(0, OptionsPlugin::unloadResult) << "unloaded during its own call";
  EXPECT_EQ(0, FindPlugin(L"Opt.dll"));
  UnloadAllPlugins();
  g_PluginHostSeams = saved;
}

// The press-count arrows of both key fields, and a full hot-key table.
TEST_F(ItemDialogsTest, PressCountsAndAFullHotKeyTable) {
  ButtonInfo* b = AddItem(0, 1, L"Item", WindowsFile(L"notepad.exe"));
  ASSERT_TRUE(b);
  // Each up-arrow press sends UDN_DELTAPOS with delta -1 and raises the press count shown in the
  // top hex digit. Three ups on 'K' (0x4B) give 0x304B, twelve give 0x904B because the count stops
  // at 9, four downs on 'J' leave 0x004A, and an empty field stays 0.
  struct Case {
    int Field, Spin;
    UINT Key;  // 0: the field stays empty
    int Ups;   // up-arrow presses (delta -1 each)
    WORD Want;
  } cases[] = {{1065, 1021, 'K', 3, 0x304B}, {1065, 1021, 'K', 12, 0x904B}, {1065, 1021, 0, 2, 0},
               {1067, 1022, 'J', 1, 0x104A}, {1067, 1022, 'J', -4, 0x004A}};
  for (const Case& c : cases) {
    WORD shown = 0xFFFF;
    WhenDialogOpens([&](HWND d) {
      if (c.Key) TypeKey(d, c.Field, c.Key);
      for (int i = 0; i < (c.Ups < 0 ? -c.Ups : c.Ups); i++) {
        NMUPDOWN ud = {};
        ud.hdr.hwndFrom = GetDlgItem(d, c.Spin);
        ud.hdr.idFrom = (UINT_PTR)c.Spin;
        ud.hdr.code = UDN_DELTAPOS;
        ud.iDelta = c.Ups < 0 ? 1 : -1;
        SendMessageW(d, WM_NOTIFY, (WPARAM)c.Spin, (LPARAM)&ud);
      }
      ClickButton(d, IDOK);
    });
    b->Keyboard = 0;
    SetHotKey(0, 0, 0, 0);
    OpenItemProperties(b);
    const HotKeyTable& t = g_App.Store.Refs.HotKeys;
    shown = c.Field == 1065 ? b->Keyboard : (t.Count ? (WORD)t.Rows[1].Code : 0);
    EXPECT_EQ(c.Want, shown) << c.Field << " ups " << c.Ups;
    if (t.Count) { SetHotKey(t.Rows[1].Code, 0, 0, 0); }
  }
  // 1024 rows of other buttons: no hot key for this one, but one that has
  // a row may still change it.
  ASSERT_TRUE(ResizeHotKeyTable(kMaxHotKeys));
  HotKeyTable& t = g_App.Store.Refs.HotKeys;
  // Rows 1 to kMaxHotKeys all name list 7, so this button has no row and its hot-key field is
  // disabled. Giving the last row to this button's index enables the field again.
  for (int i = 1; i <= kMaxHotKeys; i++) t.Rows[i] = HotKeyEntry{0x300 + (i % 200), 7, i};
  bool fieldEnabled = true;
  WhenDialogOpens([&](HWND d) {
    fieldEnabled = Enabled(d, 1067);
    ClickButton(d, IDCANCEL);
  });
  OpenItemProperties(b);
  EXPECT_FALSE(fieldEnabled);
  t.Rows[kMaxHotKeys] = HotKeyEntry{0x241, 0, b->Index};
  WhenDialogOpens([&](HWND d) {
    fieldEnabled = Enabled(d, 1067);
    ClickButton(d, IDCANCEL);
  });
  OpenItemProperties(b);
  EXPECT_TRUE(fieldEnabled);
}

// ---------------------------------------------------------------------------
// Register item

TEST(RegisterItemRows, CommandNamesFollowTheWindowsVersion) {
  struct Case {
    int Os, Row, String;
  } cases[] = {{1000, 12, 325}, {599, 12, 333}, {599, 15, 335}, {601, 14, 334}, {602, 14, 327},
               {600, 15, 328},  {499, 15, 335}, {499, 16, 0},   {500, 16, 329}, {1000, 19, 332}, {1000, 20, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.String, CommandRowString(c.Row, c.Os)) << c.Os << " row " << c.Row;
}

TEST_F(ItemDialogsTest, RegisterItemFillsTheTemplateForEachKindOfTarget) {
  struct Case {
    const char* What;
    int Radio;
    const wchar_t* Target;
    int Row;          // row of the chosen list
    bool Convert;     // convert-shortcut box left checked
    bool OkEnabled;   // before OK
    UINT Type;
    const wchar_t* Name;  // null: none
    int Control;
  } cases[] = {
      {"empty target", 1032, L"", 0, true, false, 0, nullptr, 0},
      {"file, convert", 1032, L"C:\\x\\y.lnk", 0, true, true, 0, nullptr, 6},
      {"file, as is", 1032, L"C:\\x\\y.lnk", 0, false, true, 0, nullptr, 4},
      {"desktop", 1033, L"", 0, true, true, 0x2000, L"*", 4},
      {"computer", 1033, L"", 1, true, true, 0x2011, L"*", 4},
      {"pin", 1034, L"", 0, true, true, 0x4002, L"Pin", 4},
      {"shut down asks", 1034, L"", 12, true, true, 0x1000 | 0x10000, L"Shut Down", 4},
      {"disk management", 1034, L"", 19, true, true, 0x8002, L"Disk Management", 4},
  };
  // The dialog opens with 1032 checked and OK disabled. A typed path, or a row of 1037 or 1038
  // after its radio button, enables OK, and choosing a list disables the path field. A file gets
  // Control 6, or 4 with 1043 unchecked. List rows get Control 4 and a type per row, and names
  // marked "*" take the row's own text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    NewButtonTemplate t{};
    bool okEnabled = false;
    std::wstring rowText;
    WhenDialogOpens([&](HWND d) {
      EXPECT_TRUE(Checked(d, 1032));
      EXPECT_FALSE(Enabled(d, IDOK));
      SetText(d, 1036, c.Target);
      if (c.Radio != 1032) {
        Click(d, c.Radio);
        int list = c.Radio == 1033 ? 1037 : 1038;
        Select(d, list, c.Row);
        EXPECT_FALSE(Enabled(d, 1036));
        wchar_t text[256] = L"";
        SendDlgItemMessageW(d, list, CB_GETLBTEXT, (WPARAM)c.Row, (LPARAM)text);
        rowText = text;
      }
      if (!c.Convert) Click(d, 1043);
      okEnabled = Enabled(d, IDOK);
      ClickButton(d, okEnabled ? IDOK : IDCANCEL);
    });
    int result = RunRegisterItemDialog(&t);
    EXPECT_EQ(c.OkEnabled, okEnabled);
    EXPECT_EQ(c.OkEnabled ? 1 : 0, result);
    if (result) {
      EXPECT_EQ(c.Type, t.Button.Type) << std::hex << t.Button.Type;
      EXPECT_EQ(c.Control, t.Control);
      if (c.Radio == 1032) { EXPECT_STREQ(c.Target, t.Button.File); }
      if (!c.Name) { EXPECT_EQ(nullptr, t.Button.Name); }
      else { EXPECT_EQ(c.Name[0] == L'*' ? rowText : std::wstring(c.Name), t.Button.Name ? t.Button.Name : L"(none)"); }
    }
    // Freed after every case, whatever the dialog returned.
    FreeTemplateTexts(&t.Button);
  }
}

// Button 1041 starts picking: the path field and OK hide, 1396 shows, and the dialog takes mouse
// capture. IDCANCEL during picking only ends it and restores the controls. The dialog stays open,
// and OK then stores the typed path with type 0.
TEST_F(ItemDialogsTest, EscapeWhilePickingAWindowOnlyStopsPicking) {
  NewButtonTemplate t{};
  bool hidden = false, shownAgain = false, stillOpen = false;
  WhenDialogOpens([&](HWND d) {
    SetText(d, 1036, L"C:\\kept.exe");
    ClickButton(d, 1041);
    hidden = !Visible(d, 1036) && !Visible(d, IDOK) && Visible(d, 1396) && GetCapture() == d;
    SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    MSG m;
    while (PeekMessageW(&m, d, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    shownAgain = Visible(d, 1036) && Visible(d, IDOK) && !Visible(d, 1396) && GetCapture() != d;
    stillOpen = IsWindow(d) && GetTopOpenDialog() == d;
    ClickButton(d, IDOK);
  });
  EXPECT_EQ(1, RunRegisterItemDialog(&t));
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shownAgain);
  EXPECT_TRUE(stillOpen);
  EXPECT_STREQ(L"C:\\kept.exe", t.Button.File);
  EXPECT_EQ(0u, t.Button.Type);
  FreeTemplateTexts(&t.Button);
}

const wchar_t kPickedAppId[] = L"Vendor.Tool_1a2b!App";
// Every window belongs to the same packaged app (Wine knows none).
HWND PackagedAppOf(HWND window, wchar_t** out) {
  // sizeof counts the terminating null, so the heap copy is a complete string.
  size_t bytes = sizeof kPickedAppId;
  *out = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, bytes);
  memcpy(*out, kPickedAppId, bytes);
  return window;
}

// A packaged app's window picked with Existing Windows: OK makes it a
// packaged-app button named after the window with the program's icon;
// Cancel leaves nothing of the pick in the template (nothing to leak).
TEST_F(ItemDialogsTest, APickedPackagedAppIsTakenByOkAndLeftByCancel) {
  // The editor window is made topmost at 900,650 with size 300 by 200, so the cursor set to
  // 1050,750 lies inside it when the click ends the pick.
  EditorProcess editor;
  ASSERT_TRUE(editor.Start());
  SetWindowPos(editor.Top, HWND_TOPMOST, 900, 650, 300, 200, SWP_NOACTIVATE);
  wchar_t title[256] = L"";
  GetWindowTextW(editor.Top, title, 256);
  auto saved = g_DialogSeams.AppUserModelIdFn;
  g_DialogSeams.AppUserModelIdFn = PackagedAppOf;
  // OK makes the template type 7 with the app id as File, the window title as Name and an IconFile
  // from the program. Cancel leaves Name and IconFile null.
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    NewButtonTemplate t{};
    std::wstring target;
    WhenDialogOpens([&](HWND d) {
      ClickButton(d, 1041);
      SetCursorPos(1050, 750);
      SendMessageW(d, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      target = Text(d, 1036);
      ClickButton(d, ok ? IDOK : IDCANCEL);
    });
    EXPECT_EQ(ok ? 1 : 0, RunRegisterItemDialog(&t));
    EXPECT_EQ(kPickedAppId, target);
    if (ok) {
      EXPECT_EQ(7u, t.Button.Type);
      EXPECT_STREQ(kPickedAppId, t.Button.File);
      EXPECT_STREQ(title, t.Button.Name);
      EXPECT_TRUE(t.Button.IconFile && wcsstr(t.Button.IconFile, L"notepad")) << "the program's icon";
    } else {
      EXPECT_EQ(nullptr, t.Button.Name);
      EXPECT_EQ(nullptr, t.Button.IconFile);
    }
    FreeTemplateTexts(&t.Button);
  }
  g_DialogSeams.AppUserModelIdFn = saved;
}

// Adding on page 2 goes through the register-item outlet, and the button must be in memory and in
// the [Page002] section with its File. A second, cancelled call returns null and leaves the page
// with one item.
TEST_F(ItemDialogsTest, NewButtonThroughRegisterItemIsSavedAndNamed) {
  ASSERT_TRUE(g_StoreOutlets.RegisterItemDialog);
  std::wstring target = WindowsFile(L"notepad.exe");
  WhenDialogOpens([&](HWND d) {
    SetText(d, 1036, target.c_str());
    ClickButton(d, IDOK);
  });
  ButtonInfo* b = AddButtonWithDialog(2, -1, 1);
  ASSERT_TRUE(b);
  EXPECT_EQ(1u, ItemTypeOf(b->Type));
  EXPECT_STREQ(target.c_str(), b->File);
  std::wstring text = Settings();
  size_t page = text.find(L"[Page002]\r\n");
  ASSERT_NE(std::wstring::npos, page);
  EXPECT_NE(std::wstring::npos, text.find(L"File=" + target, page)) << text.substr(page, 300);
  // Cancel adds nothing.
  WhenDialogOpens([](HWND d) { ClickButton(d, IDCANCEL); });
  EXPECT_EQ(nullptr, AddButtonWithDialog(2, -1, 1));
  EXPECT_EQ(1, GetItemCount(2));
}

}  // namespace
