/*
 * Fills, enables and reads back the option group of the item properties dialog. Each choice is
 * stored as a bit of the button's Type above its low 16 bits, and the priority class is stored in
 * Flag. SetupItemOptions picks the texts, list rows, check states and placements for the working
 * copy's type. UpdateItemOptionControls keeps dependent controls enabled after each click.
 * StoreItemOptions writes the controls into the real button once its type is final. For program,
 * document and packaged items the running-action choice goes into the copy's Type at once, so it
 * reaches the button through that Type rather than through StoreItemOptions.
 */
#include "dialogs/itemoptions.h"

#include <shlwapi.h>
#include <wchar.h>

#include "core/iteminfo.h"
#include "core/shellhelp.h"
#include "dialogs/dialoghelpers.h"
#include "plugins/host.h"
#include "state.h"
#include "store/language.h"
#include "store/paths.h"

enum : int {
  IDS_ACTION_LABEL = 354,
  IDS_ACTION_FIRST = 355,  // Default, Activate, Close, Do Nothing
  IDS_AUTO_UNHOOK = 361,
  IDS_FOLDER_GROUP = 362,
  IDS_FOLDER_FIRST = 363,  // Open, Open in Explorer, Open as Menu
  IDS_AUTO_OPEN = 366,
  IDS_POSITION_LABEL = 367,
  IDS_POSITION_FIRST = 368,  // Cursor Position, Right of, Under the Button
  IDS_LAUNCH_LAST = 371,
  IDS_HISTORY_RCLICK = 372,
  IDS_HISTORY_MANAGE = 373,
  IDS_TARGET_GROUP = 374,
  IDS_TARGET_FIRST = 375,  // Submenus, Folder Contents, Both
  IDS_OPEN_PARENT = 378,
  IDS_RESUME_ON_LEAVE = 379,
  IDS_ASK_CONFIRM = 380,
  IDS_FORCE_SHUTDOWN = 381,
  IDS_PLUGIN_GROUP = 382,
  IDS_PLUGIN_ITEM = 383,
  IDS_PLUGIN_OPTIONS = 384,
};

// Option bits of Type.
enum : UINT {
  OB_FIRST = 0x10000,   // Activate; command switch one
  OB_SECOND = 0x20000,  // Close; command switch two
  OB_EXPLORER = 0x40000,
  OB_MENU = 0x80000,
  OB_AUTO_OPEN = 0x100000,
  OB_RIGHT = 0x200000,  // also: run as standard user
  OB_UNDER = 0x400000,  // also: run as administrator
  OB_NOTHING = 0x8000000,
};

// Index is the row of the priority list; the two functions below map between rows and these class
// values.
static const int kPriorityClasses[6] = {REALTIME_PRIORITY_CLASS,     HIGH_PRIORITY_CLASS,
                                        ABOVE_NORMAL_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS,
                                        BELOW_NORMAL_PRIORITY_CLASS, IDLE_PRIORITY_CLASS};

// An out-of-range row, such as the -1 that CB_GETCURSEL returns with nothing selected, yields
// NORMAL_PRIORITY_CLASS.
int PriorityClassOfRow(int row) { return kPriorityClasses[row >= 0 && row < 6 ? row : 3]; }

// Linear search; a Flag of 0 or any value not in the table lands on row 3, so the list always has
// a selection.
int PriorityRowOfClass(int value) {
  for (int i = 0; i < 6; i++)
    if (kPriorityClasses[i] == value) return i;
  return 3;
}

static bool IsProgramType(UINT a) { return a == IT_PROGRAM || a == IT_DOCUMENT || a == IT_PACKAGED; }
// A button in a child menu's list rather than on a page; lists at or above LIST_PLACEHOLDER are
// excluded even with the submenu bit set.
static bool InSubMenu(const ButtonInfo* b) { return (b->List & LIST_SUBMENU) && b->List < LIST_PLACEHOLDER; }

// A shell item counts as a folder when ShellOpenItem, asked for its name, reports 1; an item
// without a ShellItem never does.
static int IsShellFolderItem(const ButtonInfo* b) {
  if (!b->ShellItem) return 0;
  wchar_t name[MAX_PATH];
  return ShellOpenItem(b->ShellItem, 0, name, nullptr, nullptr) == 1;
}

// Decides by kind first and by disk second: folder and folder-like types answer at once, shell
// items ask the shell, and only types up to IT_DOCUMENT with a non-empty File reach the file
// system. The expanded path is handed to StoreFree whether or not it was used.
int IsFolderLikeItem(const ButtonInfo* b) {
  UINT a = ItemTypeOf(b->Type);
  if (a == IT_FOLDER || (a & IT_FOLDERLIKE)) return 1;
  if (a == IT_SHELLITEM) return IsShellFolderItem(b);
  if (a > IT_DOCUMENT || !b->File || !b->File[0]) return 0;
  wchar_t* full = ExpandFullPath(b->File);
  int folder = 0;
  // UNC paths are never queried and count as not a folder; a missing target
  // (INVALID_FILE_ATTRIBUTES) also gives 0.
  if (full && !PathIsUNCW(full)) {
    DWORD attr = GetFileAttributesW(full);
    folder = attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
  }
  StoreFree(full);
  return folder;
}

// SW_SHOWNA shows a control without activating it, so focus stays where it was.
static void Show(HWND d, int id, bool on) { ShowWindow(GetDlgItem(d, id), on ? SW_SHOWNA : SW_HIDE); }
static void Enable(HWND d, int id, bool on) { EnableWindow(GetDlgItem(d, id), on ? TRUE : FALSE); }
static bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
static void Check(HWND d, int id, bool on) { CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED); }

static void SetString(HWND d, int id, int stringId) {
  wchar_t text[512];
  if (!LoadStoreString(stringId, text, 512)) text[0] = 0;
  SetDlgItemTextW(d, id, text);
}

// Replaces the combo's rows with count consecutive strings starting at firstString, then selects
// row select. A string that fails to load still adds an empty row, so row indexes keep matching
// the bits they stand for.
static void FillList(HWND d, int id, int firstString, int count, int select) {
  HWND list = GetDlgItem(d, id);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; i++) {
    wchar_t text[256];
    if (!LoadStoreString(firstString + i, text, 256)) text[0] = 0;
    SendMessageW(list, CB_ADDSTRING, 0, (LPARAM)text);
  }
  SendMessageW(list, CB_SETCURSEL, (WPARAM)select, 0);
}

static int Selection(HWND d, int id) { return (int)SendDlgItemMessageW(d, id, CB_GETCURSEL, 0, 0); }

static void SetButtonStyle(HWND d, int id, UINT style) { SendDlgItemMessageW(d, id, BM_SETSTYLE, style, TRUE); }

// Two placements: the first for the built-in resources, the second for a
// language library.
static void Place2(HWND d, int id, const int (&builtIn)[4], const int (&library)[4]) {
  // Comparing the language file name with the built-in one picks the set; the four numbers go to
  // PlaceControlInFrame unchanged.
  const int* p = !wcscmp(g_App.LangFile, kBuiltinLanguage) ? builtIn : library;
  PlaceControlInFrame(d, id, p[0], p[1], p[2], p[3]);
}

// OB_UNDER is tested first, so a Type with both position bits shows row 2.
static int PositionRow(UINT type) { return (type & OB_UNDER) ? 2 : (type & OB_RIGHT) ? 1 : 0; }
// Inverse of PositionRow: row 0 and a missing selection (-1) both leave the position bits clear.
static UINT PositionBit(HWND d) {
  int row = Selection(d, IDC_OPT_LIST);
  return row == 1 ? (UINT)OB_RIGHT : row == 2 ? (UINT)OB_UNDER : 0u;
}

// There are three layouts. Program-like types get the action list, priority, privilege and the
// auto-unhook button. Folder-like items get the position list plus open-mode radios. Every other
// type uses the three choices, as check boxes except for plug-ins and type 0x406A. A child menu
// that is not folder-like takes the position list here and then continues into the generic part
// below. Every path ends in UpdateItemOptionControls, so enabled states match the initial checks.
void SetupItemOptions(HWND d, ButtonInfo* copy, int folderLike) {
  UINT type = copy->Type, a = ItemTypeOf(type);
  if (IsProgramType(a)) {
    Enable(d, IDC_OPT_PRIORITY, true);
    SendDlgItemMessageW(d, IDC_OPT_PRIORITY, CB_SETCURSEL, (WPARAM)PriorityRowOfClass(copy->Flag), 0);
    // Packaged items leave the privilege list disabled.
    if (a != IT_PACKAGED) {
      Enable(d, IDC_OPT_PRIVILEGE, true);
      // The order here differs from PositionRow: OB_RIGHT is tested first, so a Type with both
      // bits shows row 1.
      int row = (type & OB_RIGHT) ? 1 : (type & OB_UNDER) ? 2 : 0;
      SendDlgItemMessageW(d, IDC_OPT_PRIVILEGE, CB_SETCURSEL, (WPARAM)row, 0);
    }
    SetString(d, IDC_OPT_LABEL, IDS_ACTION_LABEL);
    Show(d, IDC_OPT_LABEL, true);
    Show(d, IDC_OPT_LINE, true);
    // Action rows are 0 default (no bit), 1 OB_FIRST, 2 OB_SECOND and 3 OB_NOTHING; the first bit
    // found in that order decides the row.
    int action = (type & OB_FIRST) ? 1 : (type & OB_SECOND) ? 2 : (type & OB_NOTHING) ? 3 : 0;
    FillList(d, IDC_OPT_LIST, IDS_ACTION_FIRST, 4, action);
    Show(d, IDC_OPT_LIST, true);
    // For programs the choice controls are hidden and the Advanced button takes their place.
    for (int id : {IDC_OPT_CHOICE1, IDC_OPT_CHOICE2, IDC_OPT_CHOICE3}) Show(d, id, false);
    Show(d, IDC_OPT_ADVANCED, true);
    SetString(d, IDC_OPT_BUTTON, IDS_AUTO_UNHOOK);
    Show(d, IDC_OPT_BUTTON, true);
    UpdateItemOptionControls(d, copy, folderLike, 0);
    return;
  }
  if (folderLike || a == IT_CHILDMENU) {
    SetString(d, IDC_OPT_LABEL, IDS_POSITION_LABEL);
    FillList(d, IDC_OPT_LIST, IDS_POSITION_FIRST, 3, PositionRow(type));
    Show(d, IDC_OPT_LABEL, true);
    Show(d, IDC_OPT_LIST, true);
    if (folderLike) {
      SetString(d, IDC_OPT_GROUP, IDS_FOLDER_GROUP);
      for (int i = 0; i < 3; i++) SetString(d, IDC_OPT_CHOICE1 + i, IDS_FOLDER_FIRST + i);
      // Open-mode radios: OB_EXPLORER selects the second, OB_MENU the third, and neither selects
      // the first.
      int open = (type & OB_EXPLORER) ? 1 : (type & OB_MENU) ? 2 : 0;
      CheckRadioButton(d, IDC_OPT_CHOICE1, IDC_OPT_CHOICE3, IDC_OPT_CHOICE1 + open);
      SetString(d, IDC_OPT_CHECK, IDS_AUTO_OPEN);
      Check(d, IDC_OPT_CHECK, (type & OB_AUTO_OPEN) != 0);
      Show(d, IDC_OPT_CHECK, true);
      Place2(d, IDC_OPT_LABEL, {16, 79, 78, 0}, {18, 67, 76, 0});
      Place2(d, IDC_OPT_LIST, {37, 76, 0, 0}, {20, 79, 0, 0});
      UpdateItemOptionControls(d, copy, folderLike, 0);
      return;
    }
  }
  // The generic layout starts with all three choices placed one below another; the branches below
  // hide, relabel or move them.
  PlaceControlInFrame(d, IDC_OPT_CHOICE1, 0, 18, 0, 0);
  PlaceControlInFrame(d, IDC_OPT_CHOICE2, 0, 36, 0, 0);
  PlaceControlInFrame(d, IDC_OPT_CHOICE3, 0, 54, 0, 0);
  // Nothing stands beside them here: room for the long command texts.
  for (int id : {IDC_OPT_CHOICE1, IDC_OPT_CHOICE2, IDC_OPT_CHOICE3}) PlaceControlInFrame(d, id, 0, 0, 94, 0);
  // Type 0x406A and plug-ins keep their resource styles; every other type turns the choices into
  // independent check boxes.
  if (a != IT_PLUGIN && a != 0x406A)
    for (int id : {IDC_OPT_CHOICE1, IDC_OPT_CHOICE2, IDC_OPT_CHOICE3}) SetButtonStyle(d, id, BS_AUTOCHECKBOX);
  if (a == 0x406A) {
    SetString(d, IDC_OPT_GROUP, IDS_TARGET_GROUP);
    for (int i = 0; i < 3; i++) SetString(d, IDC_OPT_CHOICE1 + i, IDS_TARGET_FIRST + i);
    // OB_FIRST selects the first radio and OB_SECOND the second; with both clear the third is
    // selected.
    int target = (type & OB_FIRST) ? 0 : (type & OB_SECOND) ? 1 : 2;
    CheckRadioButton(d, IDC_OPT_CHOICE1, IDC_OPT_CHOICE3, IDC_OPT_CHOICE1 + target);
  } else if (a == IT_CHILDMENU) {
    Show(d, IDC_OPT_CHOICE2, false);
    Show(d, IDC_OPT_CHOICE3, false);
    SetString(d, IDC_OPT_CHOICE1, IDS_AUTO_OPEN);
    Check(d, IDC_OPT_CHOICE1, (type & OB_AUTO_OPEN) != 0);
    // A menu inside a menu opens as its parent's cascade, never on its own.
    if (InSubMenu(copy)) Enable(d, IDC_OPT_CHOICE1, false);
    Place2(d, IDC_OPT_LABEL, {12, 37, 82, 0}, {14, 33, 80, 0});
    Place2(d, IDC_OPT_LIST, {34, 34, 0, 0}, {16, 45, 0, 0});
  } else if (a == IT_HISTORY) {
    Show(d, IDC_OPT_CHOICE2, false);
    Show(d, IDC_OPT_CHOICE3, false);
    SetString(d, IDC_OPT_CHOICE1, IDS_LAUNCH_LAST);
    // The two history bits appear as two checks; UpdateItemOptionControls enables the second only
    // while the first is checked.
    Check(d, IDC_OPT_CHOICE1, (type & OB_FIRST) != 0);
    SetString(d, IDC_OPT_CHECK, IDS_HISTORY_RCLICK);
    Check(d, IDC_OPT_CHECK, (type & OB_SECOND) != 0);
    Show(d, IDC_OPT_CHECK, true);
    PlaceControlInFrame(d, IDC_OPT_CHECK, 0, 34, 0, 0);
    SetString(d, IDC_OPT_BUTTON, IDS_HISTORY_MANAGE);
    Show(d, IDC_OPT_BUTTON, true);
    PlaceControlInFrame(d, IDC_OPT_BUTTON, 0, 65, 0, 0);
  } else if (a == 0x4066 || a == 0x4065) {
    Show(d, IDC_OPT_CHOICE2, false);
    Show(d, IDC_OPT_CHOICE3, false);
    // Types 0x4066 and 0x4065 share one check on OB_FIRST and differ only in its text.
    SetString(d, IDC_OPT_CHOICE1, a == 0x4066 ? IDS_OPEN_PARENT : IDS_RESUME_ON_LEAVE);
    Check(d, IDC_OPT_CHOICE1, (type & OB_FIRST) != 0);
    PlaceControlInFrame(d, IDC_OPT_CHOICE1, 0, 0, 0, 18);
  } else if (a & IT_POWER) {
    Show(d, IDC_OPT_CHOICE3, false);
    SetString(d, IDC_OPT_CHOICE1, IDS_ASK_CONFIRM);
    Check(d, IDC_OPT_CHOICE1, (type & OB_FIRST) != 0);
    // Sleep and hibernate cannot be forced.
    if (a == 0x1003 || a == 0x1004) {
      Show(d, IDC_OPT_CHOICE2, false);
    } else {
      SetString(d, IDC_OPT_CHOICE2, IDS_FORCE_SHUTDOWN);
      Check(d, IDC_OPT_CHOICE2, (type & OB_SECOND) != 0);
    }
  } else if (a == IT_PLUGIN) {
    Show(d, IDC_OPT_CHOICE3, false);
    SetString(d, IDC_OPT_GROUP, IDS_PLUGIN_GROUP);
    // For plug-ins the two choices become push buttons that call into the plug-in. They are
    // enabled only when FindPlugin finds the item's File among the loaded plug-ins.
    for (int id : {IDC_OPT_CHOICE1, IDC_OPT_CHOICE2}) SetButtonStyle(d, id, BS_PUSHBUTTON);
    SetString(d, IDC_OPT_CHOICE1, IDS_PLUGIN_ITEM);
    SetString(d, IDC_OPT_CHOICE2, IDS_PLUGIN_OPTIONS);
    PlaceControlInFrame(d, IDC_OPT_CHOICE1, 0, 0, 89, 20);
    PlaceControlInFrame(d, IDC_OPT_CHOICE2, 0, 43, 89, 20);
    bool loaded = copy->File && FindPlugin(copy->File) >= 0;
    Enable(d, IDC_OPT_CHOICE1, loaded);
    Enable(d, IDC_OPT_CHOICE2, loaded);
  } else {
    // Any other type shows only its first choice, disabled.
    Enable(d, IDC_OPT_CHOICE1, false);
    Show(d, IDC_OPT_CHOICE2, false);
    Show(d, IDC_OPT_CHOICE3, false);
  }
  UpdateItemOptionControls(d, copy, folderLike, 0);
}

// Called with id 0 after an option click, or with IDC_OPT_LIST after a list change so focus
// returns to the list. Only the program branch writes to the copy; the others toggle enabled
// states from the current checks.
void UpdateItemOptionControls(HWND d, ButtonInfo* copy, int folderLike, int id) {
  UINT a = ItemTypeOf(copy->Type);
  if (IsProgramType(a)) {
    // Clears OB_FIRST, OB_SECOND and OB_NOTHING (~0xF7FCFFFF is 0x08030000) before setting the one
    // bit of the chosen row; row 0 or no selection leaves all three clear.
    copy->Type &= 0xF7FCFFFFu;
    static const UINT kAction[4] = {0, OB_FIRST, OB_SECOND, OB_NOTHING};
    int row = Selection(d, IDC_OPT_LIST);
    if (row > 0 && row < 4) copy->Type |= kAction[row];
    // Advanced is available only for a non-default action: row 2 (OB_SECOND) enables it, while row
    // 0 disables it.
    Enable(d, IDC_OPT_ADVANCED, row > 0);
    if (id == IDC_OPT_LIST) SetFocus(GetDlgItem(d, IDC_OPT_LIST));
  } else if (folderLike) {
    // Auto-open depends on the as-menu radio, and the position controls need both on; selecting
    // the Explorer radio therefore disables all three.
    bool asMenu = Checked(d, IDC_OPT_CHOICE3);
    Enable(d, IDC_OPT_CHECK, asMenu);
    bool where = asMenu && Checked(d, IDC_OPT_CHECK);
    Enable(d, IDC_OPT_LABEL, where);
    Enable(d, IDC_OPT_LIST, where);
  } else if (a == IT_CHILDMENU) {
    bool where = Checked(d, IDC_OPT_CHOICE1);
    Enable(d, IDC_OPT_LABEL, where);
    Enable(d, IDC_OPT_LIST, where);
  } else if (!InSubMenu(copy)) {
    Enable(d, IDC_OPT_CHECK, Checked(d, IDC_OPT_CHOICE1));
  }
}

// Called on the button after its type was reclassified, so the branch follows the new type while
// the controls still hold what was set up for the old one. Each branch clears only the bits it
// owns before setting them from the controls.
void StoreItemOptions(HWND d, ButtonInfo* b) {
  UINT a = ItemTypeOf(b->Type);
  if (IsProgramType(a)) {
    // Action bits are not written here; they reach the button through the copy's Type, which
    // UpdateItemOptionControls already set.
    b->Type &= ~(OB_RIGHT | OB_UNDER);
    // The class value itself is stored in Flag; no selection maps to the normal class.
    b->Flag = PriorityClassOfRow(Selection(d, IDC_OPT_PRIORITY));
    if (a != IT_PACKAGED) {
      int row = Selection(d, IDC_OPT_PRIVILEGE);
      if (row == 1) b->Type |= OB_RIGHT;
      if (row == 2) b->Type |= OB_UNDER;
    }
  } else if (a == IT_FOLDER || (a & IT_FOLDERLIKE) || (a == IT_SHELLITEM && IsShellFolderItem(b))) {
    // Clears OB_EXPLORER through OB_UNDER (0x007C0000), so an unchecked choice removes its bit.
    b->Type &= 0xFF83FFFFu;
    if (Checked(d, IDC_OPT_CHOICE2)) b->Type |= OB_EXPLORER;
    if (Checked(d, IDC_OPT_CHOICE3)) {
      b->Type |= OB_MENU;
      // Auto-open and position are stored only with the as-menu radio on, matching what
      // UpdateItemOptionControls enabled.
      if (Checked(d, IDC_OPT_CHECK)) b->Type |= OB_AUTO_OPEN | PositionBit(d);
    }
  } else if (a == IT_CHILDMENU) {
    // Clears OB_AUTO_OPEN, OB_RIGHT and OB_UNDER (0x00700000).
    b->Type &= 0xFF8FFFFFu;
    if (Checked(d, IDC_OPT_CHOICE1)) b->Type |= OB_AUTO_OPEN | PositionBit(d);
  } else if (a == 0x4065 || a == 0x4066) {
    b->Type = (b->Type & ~OB_FIRST) | (Checked(d, IDC_OPT_CHOICE1) ? (UINT)OB_FIRST : 0u);
  } else if (a == IT_HISTORY) {
    b->Type &= ~(OB_FIRST | OB_SECOND);
    // OB_SECOND is kept only together with OB_FIRST, so clearing the first check also drops the
    // right-click bit.
    if (Checked(d, IDC_OPT_CHOICE1)) b->Type |= OB_FIRST | (Checked(d, IDC_OPT_CHECK) ? (UINT)OB_SECOND : 0u);
  } else if (a == 0x406A) {
    b->Type &= ~(OB_FIRST | OB_SECOND);
    if (Checked(d, IDC_OPT_CHOICE1)) b->Type |= OB_FIRST;
    if (Checked(d, IDC_OPT_CHOICE2)) b->Type |= OB_SECOND;
  } else if (a & IT_POWER) {
    b->Type &= ~(OB_FIRST | OB_SECOND);
    if (Checked(d, IDC_OPT_CHOICE1)) b->Type |= OB_FIRST;
    if (Checked(d, IDC_OPT_CHOICE2)) b->Type |= OB_SECOND;
  }
}

// The order fixes the string ids: entry i is named by string kCommandNameFirst + i.
const UINT kCommandTypes[kCommandCount] = {0x4002, 0x4001, 0x4004, 0x4000, 0x4003, 0x4069, 0x406A,
                                           0x4066, 0x4064, 0x4065, 0x4067, 0x4068, 0x1000, 0x1001,
                                           0x1002, 0x1003, 0x1004, 0x8000, 0x8001, 0x8002};

// Linear search: 0x4001 sits at index 1 and gives 314, and a type not in the table gives 0.
int CommandNameId(UINT type) {
  for (int i = 0; i < kCommandCount; i++)
    if (kCommandTypes[i] == type) return kCommandNameFirst + i;
  return 0;
}
