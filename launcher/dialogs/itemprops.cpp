/*
 * Runs the item properties dialog for one button by editing a member-wise copy of it. Sub-dialogs
 * for icon, chain list, running options, auto-unhook and mouse launch change that copy. On OK the
 * copy's target is reclassified, and texts, icons and lists move into the real button inside a
 * store change scope. The copy shares the button's pointers until then, so every path compares
 * pointers to decide whether a string belongs to the copy alone and must be freed. Cancel frees
 * only such copy-owned data. The state is one static record, reset at each WM_INITDIALOG;
 * OpenItemProperties refuses to open while any tracked dialog is open.
 */
#include "dialogs/itemprops.h"
#include "dialogs/iconsettings.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <wchar.h>

#include "core/commands.h"
#include "core/hookctl.h"
#include "core/iteminfo.h"
#include "core/shellhelp.h"
#include "core/ticker.h"
#include "core/winhelpers.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/colorctl.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/hotkeyfield.h"
#include "dialogs/itemlist.h"
#include "dialogs/itemoptions.h"
#include "dialogs/mouselaunch.h"
#include "dialogs/programopts.h"
#include "dialogs/triggertree.h"
#include "plugins/host.h"
#include "state.h"
#include "store/grid.h"
#include "store/history.h"
#include "store/hotkeys.h"
#include "store/outlets.h"
#include "store/paths.h"

enum : int {
  IDD_ITEM_PROPERTIES = 156,
  IDC_NAME = 1057,
  IDC_TARGET = 1036,
  IDC_TARGET_LABEL = 9700,
  IDC_BROWSE = 1039,
  IDC_PARAMETERS = 1058,
  IDC_START_IN = 1059,
  IDC_START_IN_LABEL = 9701,
  IDC_MENU_HELP = 1061,
  IDC_RUN = 1062,
  IDC_TIP = 1060,
  IDC_KEY = 1065,
  IDC_KEY_SPIN = 1021,
  IDC_KEY_CLEAR = 1066,
  IDC_HOTKEY = 1067,
  IDC_HOTKEY_SPIN = 1022,
  IDC_HOTKEY_CLEAR = 1068,
  IDC_MOUSE_TEXT = 1069,
  IDC_MOUSE_ASSIGN = 1070,
  IDC_CHAIN = 1082,
  IDC_CHANGE_ICON = 1083,
  IDC_KEEP_ICON = 1084,
  IDC_SHELL_MENU = 1085,
  IDS_RUN_FIRST = 340,       // Normal, Minimized, Maximized
  IDS_PRIORITY_FIRST = 343,  // Realtime .. Low
  IDS_PRIVILEGE_FIRST = 349, // Default, Standard User, Administrator
  IDS_URL_LABEL = 352,
  IDS_MENU_OPTIONS_LABEL = 353,
  IDS_HOTKEY_TAKEN = 670,
  IDS_KEY_TAKEN = 671,
  IDS_KEY_BASIC = 672,
  PE_PLUGINOPTIONS = 9,
  PE_ITEMOPTIONS = 10,
};
// Type bit behind the shell-menu box; CommitDialog does not carry it over from the old Type, so it
// is set from the box each time.
const UINT kShellMenuBit = 0x20000000;
const int kNameChars = 259;
// Size of the target description buffer; lstrcpynW and LoadStoreString truncate to it.
const int kFieldChars = 1024;

// The dialog is modal and not re-entrant: one state.
struct ItemPropState {
  ButtonInfo* Button;
  ButtonInfo Copy;  // shares the button's texts until OK gives it its own
  int FolderLike;
  // Low word of the button's row in the hotkey table when the dialog opened, or 0 without a row.
  // CommitDialog compares the new field value with it to release or replace the assignment.
  int OldHotKey;
  // Set when the mouse-launch dialog accepted a change. It forces a settings save on OK and
  // selects the SnapshotAssignments mode on Cancel.
  int MouseChanged;
  HotKeyFieldState* KeyField;
  HotKeyFieldState* HotField;
  // Extracted once on demand by SetUpStartIn and destroyed on WM_DESTROY.
  HICON MenuHelpIcon;
  // Icon and overlay file texts the icon dialog gave the copy: the copy's
  // own, not the button's, so this dialog frees them.
  wchar_t* OwnIconText[2];
};
static ItemPropState s_prop;

static bool IsProgramOptionType(UINT a) { return a == IT_PROGRAM || a == IT_DOCUMENT || a == IT_PACKAGED; }

static void Enable(HWND d, int id, bool on) { EnableWindow(GetDlgItem(d, id), on ? TRUE : FALSE); }

// Unlike the option group's filler, this appends without clearing, so it is called once per combo
// at init.
static void FillCombo(HWND d, int id, int firstString, int count, int select) {
  HWND list = GetDlgItem(d, id);
  for (int i = 0; i < count; i++) {
    wchar_t text[256];
    if (!LoadStoreString(firstString + i, text, 256)) text[0] = 0;
    SendMessageW(list, CB_ADDSTRING, 0, (LPARAM)text);
  }
  SendMessageW(list, CB_SETCURSEL, (WPARAM)select, 0);
}

// Types whose Start in field holds the sub-menu option string.
static bool IsMenuCommand(UINT a) { return a == IT_CHILDMENU || a == 0x4066 || a == IT_HISTORY || a == 0x406A; }

// Keeps the resource's label when the string fails to load.
static void SetLabel(HWND d, int id, int stringId) {
  wchar_t text[256];
  if (LoadStoreString(stringId, text, 256)) SetDlgItemTextW(d, id, text);
}

// What the target field shows for a type it cannot edit.
static void DescribeTarget(const ButtonInfo* b, wchar_t* text) {
  UINT a = ItemTypeOf(b->Type);
  text[0] = 0;
  if (a & IT_FOLDERLIKE) {
    OpenSpecialFolder(a & 0xFF, 0, text, nullptr, nullptr);
  } else if (a == IT_SHELLITEM) {
    if (b->ShellItem) ShellOpenItem(b->ShellItem, 0, text, nullptr, nullptr);
  } else if (a == IT_PLUGIN) {
    LockPlugins();
    int i = b->File ? FindPlugin(b->File) : -1;
    if (i >= 0 && g_App.Plugins && (g_App.Plugins->List[i]->Flags & PRF_DESCRIPTION))
      lstrcpynW(text, g_App.Plugins->List[i]->Description.c_str(), kFieldChars);
    UnlockPlugins();
  } else if (a == IT_PACKAGED) {
    if (b->File) lstrcpynW(text, b->File, kFieldChars);
  } else if (int id = CommandNameId(a)) {
    LoadStoreString(id, text, kFieldChars);
  }
}

// Only types up to IT_URL keep an editable target and Browse; any other type shows its description
// read-only.
static void SetUpTarget(HWND d, const ButtonInfo* b) {
  UINT a = ItemTypeOf(b->Type);
  if (a <= IT_URL) {
    SetDlgItemTextW(d, IDC_TARGET, b->File ? b->File : L"");
    if (a == IT_URL) SetLabel(d, IDC_TARGET_LABEL, IDS_URL_LABEL);
    return;
  }
  wchar_t text[kFieldChars];
  DescribeTarget(b, text);
  // Disabled first: an empty description must not disable OK.
  Enable(d, IDC_TARGET, false);
  Enable(d, IDC_BROWSE, false);
  SetDlgItemTextW(d, IDC_TARGET, text);
}

// Start in is shown for types up to IT_FOLDER, menu commands, special folders and folder shell
// items; any other type gets an empty, disabled field.
static void SetUpStartIn(HWND d, const ButtonInfo* b, int folderLike) {
  UINT a = ItemTypeOf(b->Type);
  bool shown = a <= IT_FOLDER || IsMenuCommand(a) || (a & IT_FOLDERLIKE) || (a == IT_SHELLITEM && folderLike);
  SetDlgItemTextW(d, IDC_START_IN, shown && b->Directory ? b->Directory : L"");
  if (!shown) {
    Enable(d, IDC_START_IN, false);
    return;
  }
  // Items that are neither folder-like nor menu commands keep the ordinary Start in field.
  if (!folderLike && !IsMenuCommand(a)) return;
  // The field holds the sub-menu option string; its help button sits at its right.
  SetLabel(d, IDC_START_IN_LABEL, IDS_MENU_OPTIONS_LABEL);
  HWND field = GetDlgItem(d, IDC_START_IN), help = GetDlgItem(d, IDC_MENU_HELP);
  RECT f, h;
  GetWindowRect(field, &f);
  GetWindowRect(help, &h);
  MapWindowPoints(nullptr, d, (POINT*)&f, 2);
  // The gap scales with DPI in whole pixels: 96 gives 1, 120 still gives 1, and 192 gives 2. It
  // never drops below 1.
  int gap = (int)(GetWindowDpi(d, nullptr) / 96);
  if (gap < 1) gap = 1;
  // Shrinks the field by the help button's width plus the gap; only the width changes, the left
  // edge stays.
  int width = (f.right - f.left) - (h.right - h.left) - gap;
  SetWindowPos(field, nullptr, 0, 0, width, f.bottom - f.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  wchar_t* shell32 = nullptr;
  wchar_t system[MAX_PATH];
  if (GetSystemDirectoryW(system, MAX_PATH)) {
    PathAppendW(system, L"shell32.dll");
    shell32 = system;
  }
  // The icon is extracted at most once per dialog; a failed system-directory lookup just leaves
  // the help button without an image.
  if (shell32 && !s_prop.MenuHelpIcon) ExtractIconExW(shell32, 23, nullptr, &s_prop.MenuHelpIcon, 1);
  if (s_prop.MenuHelpIcon) SendMessageW(help, BM_SETIMAGE, IMAGE_ICON, (LPARAM)s_prop.MenuHelpIcon);
  ShowWindow(help, SW_SHOWNA);
}

// Button rows of the hotkey table run from 1 to Count, and CheckHotKey compares row 0 separately.
// Returns 0 when the button has no row or the table has no rows.
static int HotKeyRowOf(const ButtonInfo* b) {
  const HotKeyTable& t = g_App.Store.Refs.HotKeys;
  for (int i = 1; t.Rows && i <= t.Count; i++)
    if (t.Rows[i].List == b->List && t.Rows[i].Index == b->Index) return i;
  return 0;
}

static void RefreshField(HWND d, int id) { SendDlgItemMessageW(d, id, WMA_HKREFRESH, 0, 0); }

static void RefreshMouseText(HWND d) {
  wchar_t text[kActionNameChars];
  DescribeItemTrigger(s_prop.Button->List, s_prop.Button->Index, text);
  SetDlgItemTextW(d, IDC_MOUSE_TEXT, text);
}

// Resets the shared state, copies the button and fills every control from the original. Returns 0
// only when a hotkey field cannot be made; the caller then calls SnapshotAssignments(3) and ends
// the dialog with 0.
static int InitDialog(HWND d, ButtonInfo* b) {
  // Clears what a previous run left, including the help icon and owned icon texts.
  s_prop = ItemPropState{};
  s_prop.Button = b;
  s_prop.Copy = *b;
  ButtonInfo* c = &s_prop.Copy;
  // Mode 1 here pairs with mode 3 on OK or failure and with 2 or 3 on Cancel.
  SnapshotAssignments(1);
  s_prop.FolderLike = IsFolderLikeItem(b);
  UINT a = ItemTypeOf(b->Type);

  SendDlgItemMessageW(d, IDC_NAME, EM_LIMITTEXT, kNameChars, 0);
  SetDlgItemTextW(d, IDC_NAME, b->Name ? b->Name : L"");
  SetUpTarget(d, b);
  SetDlgItemTextW(d, IDC_TIP, b->Tip ? b->Tip : L"");
  SetDlgItemTextW(d, IDC_PARAMETERS, b->Parameter ? b->Parameter : L"");
  // Parameters are editable for file and URL types, packaged items and folder-like items.
  bool parameters = a <= IT_URL || a == IT_PACKAGED || s_prop.FolderLike;
  Enable(d, IDC_PARAMETERS, parameters);
  SetUpStartIn(d, b, s_prop.FolderLike);
  // Run rows map from SW_MAXIMIZE to 2, from SW_SHOWMINNOACTIVE to 1, and from anything else to 0;
  // CommitDialog writes SW_SHOWNORMAL back for row 0.
  FillCombo(d, IDC_RUN, IDS_RUN_FIRST, 3, b->WindowStat == SW_MAXIMIZE ? 2 : b->WindowStat == SW_SHOWMINNOACTIVE ? 1 : 0);
  Enable(d, IDC_RUN, a <= IT_FOLDER || (a & IT_FOLDERLIKE) || a == IT_SHELLITEM || a == IT_PACKAGED);
  // Filled for every type; SetupItemOptions enables these two and selects their real rows only for
  // program types.
  FillCombo(d, IDC_OPT_PRIORITY, IDS_PRIORITY_FIRST, 6, 3);
  FillCombo(d, IDC_OPT_PRIVILEGE, IDS_PRIVILEGE_FIRST, 3, 0);

  if (!MakeHotKeyField(GetDlgItem(d, IDC_KEY), &s_prop.KeyField, 0)) return 0;
  // KeyField edits the button's Keyboard code; HotField edits the button's row in the global
  // hotkey table.
  s_prop.KeyField->Code = b->Keyboard;
  RefreshField(d, IDC_KEY);
  int row = HotKeyRowOf(b);
  const HotKeyTable& t = g_App.Store.Refs.HotKeys;
  s_prop.OldHotKey = row ? (t.Rows[row].Code & 0xFFFF) : 0;
  // With no row for this button and a full table, no new global hotkey can be added, so the field,
  // spin and clear button are disabled.
  if (!row && t.Count >= kMaxHotKeys) {
    for (int id : {IDC_HOTKEY, IDC_HOTKEY_SPIN, IDC_HOTKEY_CLEAR}) Enable(d, id, false);
  }
  if (!MakeHotKeyField(GetDlgItem(d, IDC_HOTKEY), &s_prop.HotField, 0)) return 0;
  s_prop.HotField->Code = (WORD)s_prop.OldHotKey;
  RefreshField(d, IDC_HOTKEY);

  RefreshMouseText(d);
  // A click on the text acts as Assign.
  SetWindowSubclass(GetDlgItem(d, IDC_MOUSE_TEXT), ClickForwardProc, IDC_MOUSE_TEXT, 0);
  SetupItemOptions(d, c, s_prop.FolderLike);
  CheckDlgButton(d, IDC_KEEP_ICON, (b->Type & ITEM_KEEP_ICONS) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(d, IDC_SHELL_MENU, (b->Type & kShellMenuBit) ? BST_CHECKED : BST_UNCHECKED);
  // URLs, plug-ins, power types and built-in types cannot offer the shell menu.
  Enable(d, IDC_SHELL_MENU, a != IT_URL && a != IT_PLUGIN && !(a & (IT_POWER | IT_BUILTIN)));
  // The option button opens history management or auto-unhook only.
  Enable(d, IDC_OPT_BUTTON, a == IT_HISTORY || IsProgramOptionType(a));
  return 1;
}

// A field that was never made reads as no key.
static WORD FieldCode(const HotKeyFieldState* f) { return f ? f->Code : 0; }

// Clears the code and redraws the field; a null state only redraws.
static void ClearField(HWND d, int id, HotKeyFieldState* f) {
  if (f) f->Code = 0;
  RefreshField(d, id);
}

// A shortcut key another button of this list or the launcher itself uses
// is refused: message, then the field is cleared.
static void CheckShortcutKey(HWND d) {
  HotKeyFieldState* f = s_prop.KeyField;
  int key = FieldCode(f);
  if (!key) return;
  const ButtonInfo* b = s_prop.Button;
  // Gets the button's list and index; a result of 0 or more counts as a clash with that other
  // button.
  int other = FindItemByHotkey(key, b->List, b->Index);
  int taken = 0;
  if (other >= 0) {
    ButtonInfo* o = GetItem(b->List, other);
    // Messages appear only while the dialog is visible; the field is cleared either way.
    if (IsWindowVisible(d)) ShowMessageF(IDS_KEY_TAKEN, MB_ICONWARNING, o && o->Name ? o->Name : L"");
    taken = 1;
  } else {
    // Then the launcher's own keys are checked, and any equal code refuses the key.
    for (int i = 0; i < kLauncherKeyCount && !taken; i++)
      if (g_App.Settings.Keyboard[i] == key) taken = 1;
    if (taken && IsWindowVisible(d)) ShowMessage(IDS_KEY_BASIC, MB_ICONWARNING);
  }
  if (taken) ClearField(d, IDC_KEY, f);
}

static void CheckHotKey(HWND d) {
  HotKeyFieldState* f = s_prop.HotField;
  int code = FieldCode(f);
  const HotKeyTable& t = g_App.Store.Refs.HotKeys;
  // Only row 0 of the hotkey table is checked, and only the low word of its code.
  if (!code || !t.Rows || code != (t.Rows[0].Code & 0xFFFF)) return;
  if (IsWindowVisible(d)) ShowMessage(IDS_HOTKEY_TAKEN, MB_ICONWARNING);
  ClearField(d, IDC_HOTKEY, f);
}

// The spin changes the press count kept in bits 12 to 15 of the code, clamped to 0..9, and acts
// only while a key is set in the low 12 bits. For example, code 0x2041 with iDelta -1 gives count
// 2 - (-1) = 3, so 0x3041; at count 9 a further negative delta stays at 9.
static void OnPressCount(HWND d, const NMUPDOWN* ud) {
  int field = ud->hdr.idFrom == IDC_KEY_SPIN ? IDC_KEY : IDC_HOTKEY;
  HotKeyFieldState* f = field == IDC_KEY ? s_prop.KeyField : s_prop.HotField;
  if (!f || !(f->Code & 0xFFF)) return;
  int count = ((f->Code >> 12) & 0xF) - ud->iDelta;
  count = count < 0 ? 0 : count > 9 ? 9 : count;
  f->Code = (WORD)((f->Code & 0xFFF) | (count << 12));
  RefreshField(d, field);
}

// The button takes text from the copy; its own goes when they differ.
static void TakeText(wchar_t** into, wchar_t* from) {
  // Equal pointers mean the copy still shares the button's text, which must survive the
  // assignment.
  if (*into != from) StoreFree(*into);
  *into = from;
}

// The old text is freed before the field's plain text replaces it.
static void SetFromField(HWND d, int id, wchar_t** into) {
  StoreFree(*into);
  *into = GetEditTextAlloc(d, id, EDIT_TEXT_PLAIN);
}

// Strips one pair of enclosing double quotes in place: "ab" (n 4) moves two characters and ends at
// index 2, and "" becomes empty. A lone quote or an unbalanced quote is left unchanged.
static void Unquote(wchar_t* text) {
  if (!text) return;
  size_t n = wcslen(text);
  if (n >= 2 && text[0] == L'"' && text[n - 1] == L'"') {
    memmove(text, text + 1, (n - 2) * sizeof(wchar_t));
    text[n - 2] = 0;
  }
}

// Child-menu buttons redraw by reshowing their menu window. Page buttons are drawn only when they
// are on the current page or locked, and only when their position in the current view mode has a
// grid cell. The cell is pointed at the button first, then drawn as pressed (2), hover (1) or
// normal (0).
static void RedrawButton(ButtonInfo* b) {
  ItemStore& s = g_App.Store;
  if ((b->List & LIST_SUBMENU) && b->List < LIST_PLACEHOLDER) {
    if (g_StoreOutlets.ShowSubMenuWindow) g_StoreOutlets.ShowSubMenuWindow(b->List);
    return;
  }
  if (b->List != s.CurrentPage && !(b->Type & ITEM_LOCKED)) return;
  int cell = FindGridCell(b->Position[CurrentViewMode()]);
  if (cell < 0 || !g_StoreOutlets.DrawButton) return;
  if (cell < s.GridCells) s.Grid[cell].Button = b;
  g_StoreOutlets.DrawButton(cell, cell == s.PressedCell ? 2 : cell == s.HoverCell ? 1 : 0);
}

// Order matters. Texts are duplicated before classification may replace them, and key clashes and
// classification run before StopStoreReaders and the change scope. Only then does the button take
// the copy's data. Inside the scope, field reads overwrite what the copy brought for name, tip,
// parameters and start-in, and StoreItemOptions writes option bits by the new type.
static void CommitDialog(HWND d) {
  ButtonInfo* b = s_prop.Button;
  ButtonInfo* c = &s_prop.Copy;
  // UpdateCursor(1) here and UpdateCursor(0) at the end bracket the whole commit, including the
  // disk reads of classification.
  if (g_StoreOutlets.UpdateCursor) g_StoreOutlets.UpdateCursor(1);
  UINT t0 = c->Type;
  int settingsChanged = s_prop.MouseChanged;
  // Only the low 16 bits remain for classification; the option bits of t0 are restored selectively
  // after it.
  c->Type &= 0xFFFF;
  UINT oldType = ItemTypeOf(t0);
  // Texts the classification may replace are the copy's own from here on,
  // so nothing it frees is still the button's.
  for (wchar_t** text : {&c->Name, &c->Parameter, &c->Directory, &c->Tip, &c->IconFile})
    *text = *text ? StoreDupString(*text) : nullptr;
  StoreFree(s_prop.OwnIconText[0]);  // the copy holds a duplicate now
  s_prop.OwnIconText[0] = s_prop.OwnIconText[1] = nullptr;  // the overlay text goes to the button
  // Editable types re-read the target and are marked IT_DERIVE before ClassifyItemTarget; other
  // types keep their type and get a duplicate of File.
  if (oldType <= IT_URL) {
    c->File = GetEditTextAlloc(d, IDC_TARGET, EDIT_TEXT_PLAIN);
    c->Type = IT_DERIVE;
  } else {
    c->File = c->File ? StoreDupString(c->File) : nullptr;
  }
  // Off the store lock, which launch threads and plug-ins wait for: a taken
  // key is refused with a box, the classification reads shortcuts and icons
  // from the disk.
  CheckShortcutKey(d);
  // The show key would otherwise be taken by a button row as well.
  CheckHotKey(d);
  // The keep-icons box decides both whether classification loads icons (CIT_ICONS) and whether the
  // save goes through SaveStore or SaveItemChanges.
  bool keepIcon = IsDlgButtonChecked(d, IDC_KEEP_ICON) == BST_CHECKED;
  if (!keepIcon) {
    // The copy shares the button's icons, which it draws meanwhile: new
    // ones are loaded beside them, the old go when the button takes these.
    for (int k = 0; k < 2; k++) c->Icon[k] = c->Overlay[k].Icon = nullptr;
    DropCachedIcons(c);
  }
  ClassifyItemTarget(c, keepIcon ? 0 : CIT_ICONS);
  UINT a = ItemTypeOf(c->Type);
  // Decided on the reclassified copy, so a target that became a folder shell item also takes the
  // parameters field below.
  bool folderShell = a == IT_SHELLITEM && IsFolderLikeItem(c);

  StopStoreReaders();  // the button's texts are replaced below
  {
    StoreChangeScope change;
    // Program-like types keep the bits of 0x8F9F0000, which include the action bits
    // UpdateItemOptionControls put into the copy but exclude OB_RIGHT, OB_UNDER and the shell-menu
    // bit; those are set again below.
    UINT survive = (a == IT_PROGRAM || a == IT_DOCUMENT || a == IT_PACKAGED) ? 0x8F9F0000u : ITEM_LOCKED;
    b->Type = a | (t0 & survive);

    TakeText(&b->File, c->File);
    TakeText(&b->Name, c->Name);
    TakeText(&b->Parameter, c->Parameter);
    TakeText(&b->Directory, c->Directory);
    TakeText(&b->Tip, c->Tip);
    TakeText(&b->IconFile, c->IconFile);
    TakeText(&b->OverlayIcon, c->OverlayIcon);
    TakeText(&b->TargetProgram, c->TargetProgram);
    TakeText(&b->RehookTrigger, c->RehookTrigger);
    // The window list follows the TakeText rule: the button's own list is freed only when the copy
    // brings a different one.
    if (b->TargetWindows != c->TargetWindows) StoreFree(b->TargetWindows);
    b->TargetWindows = c->TargetWindows;
    b->TargetWindowCount = c->TargetWindowCount;
    b->IconIndex = c->IconIndex;
    b->OverlayIdx = c->OverlayIdx;
    for (int k = 0; k < 2; k++) {
      // An icon is destroyed only when the copy no longer shares it; with kept icons the pointers
      // are equal and nothing is destroyed.
      if (b->Icon[k] && b->Icon[k] != c->Icon[k]) DestroyIcon(b->Icon[k]);
      if (b->Overlay[k].Icon && b->Overlay[k].Icon != c->Overlay[k].Icon) DestroyIcon(b->Overlay[k].Icon);
      b->Icon[k] = c->Icon[k];
      b->Overlay[k] = c->Overlay[k];
    }
    memcpy(b->CachedIcon, c->CachedIcon, sizeof b->CachedIcon);
    b->CachedIconSet = c->CachedIconSet;

    // Parameters are read from the field for these new types; for others the copy's parameters
    // taken above stay.
    if (a < IT_PLUGIN || a == IT_PACKAGED || (a & IT_FOLDERLIKE) || folderShell)
      SetFromField(d, IDC_PARAMETERS, &b->Parameter);
    // Plug-ins keep their directory and window state untouched.
    if (a != IT_PLUGIN) {
      SetFromField(d, IDC_START_IN, &b->Directory);
      Unquote(b->Directory);
      int run = (int)SendDlgItemMessageW(d, IDC_RUN, CB_GETCURSEL, 0, 0);
      b->WindowStat = run == 2 ? SW_MAXIMIZE : run == 1 ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL;
    }
    SetFromField(d, IDC_NAME, &b->Name);
    SetFromField(d, IDC_TIP, &b->Tip);
    // Read after CheckShortcutKey, so a refused key is stored as 0.
    b->Keyboard = FieldCode(s_prop.KeyField);

    // A changed global hotkey first releases the old assignment and then registers the new one;
    // clearing the field only releases the old one. For example, old 0x0341 with field 0 calls
    // SetHotKey(0x0341, list, index, 0) and marks settings changed.
    int code = FieldCode(s_prop.HotField), old = s_prop.OldHotKey;
    if (code) {
      if (old && old != code) {
        SetHotKey(old, b->List, b->Index, 0);
        settingsChanged = 1;
      }
      // SetHotKey's return adds to settingsChanged, while a release always counts as a change.
      settingsChanged |= SetHotKey(code, b->List, b->Index, 1);
    } else if (old) {
      SetHotKey(old, b->List, b->Index, 0);
      settingsChanged = 1;
    }

    StoreItemOptions(d, b);
    // The chain list the editor made for the copy becomes the button's; the button's old array is
    // freed only when it is a different one.
    b->ChainBootCount = c->ChainBootCount;
    if (b->ChainBoot != c->ChainBoot) StoreFree(b->ChainBoot);
    b->ChainBoot = c->ChainBoot;
    if (IsDlgButtonChecked(d, IDC_SHELL_MENU) == BST_CHECKED) b->Type |= kShellMenuBit;
    else b->Type &= ~kShellMenuBit;

    RedrawButton(b);
    MarkSettingsChanged();
    // Saved once the lock is let go: a failed write shows its box then.
    if (keepIcon) {
      b->Type |= ITEM_KEEP_ICONS;
      SaveStore(settingsChanged);
    } else {
      SaveItemChanges(settingsChanged);
    }
    // Mouse-launch data is pushed only after the assignment dialog accepted a change.
    if (s_prop.MouseChanged && g_StoreOutlets._VnSetDllData)
      g_StoreOutlets._VnSetDllData(1, g_App.Store.Refs.MousePlaceMask, g_App.Store.Refs.Circle);
    // With search active, PostResearch is asked to run again after the change.
    if (g_StoreOutlets.PostResearch && (g_App.Settings.Status & STATUS_SEARCH)) g_StoreOutlets.PostResearch();
    CollectWinKeyCodes();
    SnapshotAssignments(3);
  }
  if (g_StoreOutlets.UpdateCursor) g_StoreOutlets.UpdateCursor(0);
}

// A chain list the editor made for the copy, not yet the button's.
static void DropCopiedChain() {
  ButtonInfo* c = &s_prop.Copy;
  // Freed only when the chain editor replaced the array; the copy is then pointed back at the
  // button's chain.
  if (c->ChainBoot != s_prop.Button->ChainBoot) StoreFree(c->ChainBoot);
  c->ChainBoot = s_prop.Button->ChainBoot;
  c->ChainBootCount = s_prop.Button->ChainBootCount;
}

// Texts and lists the option dialogs gave the copy are its own; the
// button's are never freed here.
static void DropCopyText(wchar_t** copyText, const wchar_t* buttonText) {
  if (*copyText != buttonText) StoreFree(*copyText);
}

// Releases what the sub-dialogs gave the copy (chain, running-option texts, window conditions and
// icon texts) and leaves the button untouched. SnapshotAssignments gets mode 2 after an accepted
// mouse-launch edit and 3 otherwise.
static void CancelDialog() {
  ButtonInfo* b = s_prop.Button;
  ButtonInfo* c = &s_prop.Copy;
  DropCopiedChain();
  DropCopyText(&c->TargetProgram, b->TargetProgram);
  DropCopyText(&c->RehookTrigger, b->RehookTrigger);
  if (c->TargetWindows != b->TargetWindows) StoreFree(c->TargetWindows);
  SnapshotAssignments(s_prop.MouseChanged ? 2 : 3);
  for (wchar_t*& own : s_prop.OwnIconText) {
    StoreFree(own);
    own = nullptr;
  }
}

// In chained mode the editor hands back a new array and leaves the old one to the caller, so the
// copy's previous array is freed here only when it is not the button's. Cancel in the editor keeps
// everything.
static void EditChain(HWND d) {
  ButtonInfo* c = &s_prop.Copy;
  EventList list = {c->ChainBootCount, c->ChainBoot};
  if (!EditItemList(d, &list, 1)) return;
  if (c->ChainBoot != s_prop.Button->ChainBoot) StoreFree(c->ChainBoot);
  c->ChainBoot = list.Entries;
  c->ChainBootCount = list.Count;
}

// The old program text and window list are remembered because EditRunningOptions may replace them
// in the copy. After OK, the old window list is freed only when neither the button nor the copy
// still holds it.
static void OpenRunningOptions(HWND d) {
  ButtonInfo* b = s_prop.Button;
  ButtonInfo* c = &s_prop.Copy;
  wchar_t* program = c->TargetProgram;
  TargetWindowCondition* windows = c->TargetWindows;
  if (!EditRunningOptions(d, c)) return;
  DropCopyText(&program, b->TargetProgram);
  if (windows != b->TargetWindows && windows != c->TargetWindows) StoreFree(windows);
  // The dialog may have changed the action: the list follows the copy.
  SendDlgItemMessageW(d, IDC_OPT_LIST, CB_SETCURSEL, (WPARAM)RunningActionOf(c->Type), 0);
  UpdateItemOptionControls(d, c, s_prop.FolderLike, 0);
}

// After OK the remembered trigger text goes through DropCopyText, which keeps it when it is the
// button's.
static void OpenAutoUnhook(HWND d) {
  ButtonInfo* c = &s_prop.Copy;
  wchar_t* trigger = c->RehookTrigger;
  if (EditAutoUnhook(d, c)) DropCopyText(&trigger, s_prop.Button->RehookTrigger);
}

// OwnIconText tracks, per slot, a text the icon dialog gave the copy. A superseded one is freed,
// and a text equal to the button's is not tracked. For example, picking a file twice frees the
// first pick on the second OK.
static void ChangeIcon(HWND d) {
  ButtonInfo* c = &s_prop.Copy;
  if (RunDialog(IDD_ICON_SETTINGS, d, IconSettingsDlgProc, (LPARAM)c) != 1) return;
  wchar_t** texts[2] = {&c->IconFile, &c->OverlayIcon};
  wchar_t* buttons[2] = {s_prop.Button->IconFile, s_prop.Button->OverlayIcon};
  for (int i = 0; i < 2; i++) {
    wchar_t* now = *texts[i];
    if (s_prop.OwnIconText[i] && s_prop.OwnIconText[i] != now) StoreFree(s_prop.OwnIconText[i]);
    s_prop.OwnIconText[i] = now != buttons[i] ? now : nullptr;
  }
}

static void BrowseTarget(HWND d) {
  // A UNC path in the field is not handed to the file browser, which starts empty instead.
  wchar_t path[1024] = L"";
  GetDlgItemTextW(d, IDC_TARGET, path, 1024);
  if (PathIsUNCW(path)) path[0] = 0;
  const int kinds[2] = {FK_PROGRAMS, FK_ALL};
  if (BrowseForFile(d, path, 2, kinds, 2, 0, 1)) SetDlgItemTextW(d, IDC_TARGET, path);
}

// Acts on the button, not the copy. CHOICE1 asks the plug-in for this item's options, passing the
// item reference; the other button asks for its general options. Both calls are parented to the
// top open dialog.
static void PluginButton(HWND d, int id) {
  const ButtonInfo* b = s_prop.Button;
  if (ItemTypeOf(b->Type) != IT_PLUGIN || !b->File) return;
  // Counted like every call of a loaded plug-in: an unload meanwhile waits.
  HWND top = GetTopOpenDialog();
  if (id == IDC_OPT_CHOICE1) CallPluginNamed(b->File, PE_ITEMOPTIONS, (INT_PTR)top, MakeItemRef(b->List, b->Index));
  else CallPluginNamed(b->File, PE_PLUGINOPTIONS, (INT_PTR)top, 0);
  (void)d;
}

INT_PTR CALLBACK ItemPropDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  // Every message goes to the open-dialog tracker, which OpenItemProperties and PluginButton
  // query.
  TrackOpenDialog(d, message);
  switch (message) {
    case WM_INITDIALOG:
      // lParam is the button passed by OpenItemProperties.
      if (!InitDialog(d, (ButtonInfo*)lParam)) {
        SnapshotAssignments(3);
        EndDialog(d, 0);
      }
      return TRUE;
    case WM_DESTROY:
      // Destroyed here once, whichever way the dialog ended.
      if (s_prop.MenuHelpIcon) DestroyIcon(s_prop.MenuHelpIcon);
      s_prop.MenuHelpIcon = nullptr;
      return FALSE;
    case WM_HELP:
      ShowHelpTopic(L"dlgItemProp.htm");
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* h = (const NMHDR*)lParam;
      if (h->code == UDN_DELTAPOS && (h->idFrom == IDC_KEY_SPIN || h->idFrom == IDC_HOTKEY_SPIN)) {
        OnPressCount(d, (const NMUPDOWN*)lParam);
        SetWindowLongPtrW(d, DWLP_MSGRESULT, 1);  // the field keeps its own text
        return TRUE;
      }
      break;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case IDOK:
          CommitDialog(d);
          EndDialog(d, 1);
          return TRUE;
        case IDCANCEL:
          CancelDialog();
          EndDialog(d, 0);
          return TRUE;
        case IDHELP:
          ShowHelpTopic(L"dlgItemProp.htm");
          return TRUE;
        case IDC_MENU_HELP:
          ShowHelpTopic(L"extMenuOptions.htm");
          return TRUE;
        case IDC_BROWSE:
          BrowseTarget(d);
          return TRUE;
        case IDC_CHANGE_ICON:
          ChangeIcon(d);
          return TRUE;
        case IDC_TARGET:
          // Only an editable target can disable OK: an empty field turns it off and any text turns
          // it back on.
          if (code == EN_CHANGE && IsWindowEnabled(GetDlgItem(d, IDC_TARGET)))
            EnableWindow(GetDlgItem(d, IDOK), GetWindowTextLengthW(GetDlgItem(d, IDC_TARGET)) > 0);
          return TRUE;
        case IDC_KEY:
        case IDC_HOTKEY:
          // Clash checks run when focus leaves a key field, except when focus moves to Cancel or
          // to that field's own spin, so neither cancelling nor changing the press count triggers
          // a refusal.
          if (code == EN_KILLFOCUS) {
            HWND to = GetFocus();
            int spin = id == IDC_KEY ? IDC_KEY_SPIN : IDC_HOTKEY_SPIN;
            if (to != GetDlgItem(d, IDCANCEL) && to != GetDlgItem(d, spin)) {
              if (id == IDC_KEY) CheckShortcutKey(d);
              else CheckHotKey(d);
            }
          }
          return TRUE;
        case IDC_KEY_CLEAR:
        case IDC_HOTKEY_CLEAR: {
          int field = id == IDC_KEY_CLEAR ? IDC_KEY : IDC_HOTKEY;
          ClearField(d, field, field == IDC_KEY ? s_prop.KeyField : s_prop.HotField);
          SetFocus(GetDlgItem(d, field));
          return TRUE;
        }
        case IDC_MOUSE_ASSIGN:
          // The mouse text is refreshed only after an accepted assignment.
          if (code == BN_CLICKED && OpenMouseLaunch(d, s_prop.Button->List, s_prop.Button->Index)) {
            s_prop.MouseChanged = 1;
            RefreshMouseText(d);
          }
          return TRUE;
        case IDC_CHAIN:
          if (code == BN_CLICKED) EditChain(d);
          return TRUE;
        case IDC_OPT_BUTTON:
          if (code != BN_CLICKED) return TRUE;
          // One button, two dialogs: history management or auto-unhook.
          if (ItemTypeOf(s_prop.Copy.Type) == IT_HISTORY) OpenHistoryManagement(d);
          else if (IsProgramOptionType(ItemTypeOf(s_prop.Copy.Type))) OpenAutoUnhook(d);
          return TRUE;
        case IDC_MOUSE_TEXT:
          // Focus on the read-only text is passed to Assign.
          if (code == EN_SETFOCUS) SetFocus(GetDlgItem(d, IDC_MOUSE_ASSIGN));
          return TRUE;
        case IDC_OPT_CHOICE1:
        case IDC_OPT_CHOICE2:
        case IDC_OPT_CHOICE3:
        case IDC_OPT_CHECK:
          // Other notifications fall through to default handling.
          if (code != BN_CLICKED) break;
          // Plug-in items use the choices as push buttons; other types only update enabled states.
          if (ItemTypeOf(s_prop.Copy.Type) == IT_PLUGIN) PluginButton(d, id);
          else UpdateItemOptionControls(d, &s_prop.Copy, s_prop.FolderLike, 0);
          return TRUE;
        case IDC_OPT_ADVANCED:
          if (code == BN_CLICKED) OpenRunningOptions(d);
          return TRUE;
        case IDC_OPT_LIST:
          if (code == CBN_SELCHANGE) UpdateItemOptionControls(d, &s_prop.Copy, s_prop.FolderLike, IDC_OPT_LIST);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

// The page that shows a button: its own, or for a button in a child menu
// the page of the menu's outermost parent button.
static int PageOfButton(const ButtonInfo* b) {
  const ItemStore& s = g_App.Store;
  int list = b->List;
  // Each step replaces a child-menu list by the page recorded for that menu. The bound of
  // SubMenuCount + 1 steps ends the walk even if parent entries form a cycle, and an index outside
  // SubMenus gives -1.
  for (int depth = 0; depth <= s.SubMenuCount && (list & LIST_SUBMENU) && list < LIST_PLACEHOLDER; depth++) {
    int m = list & 0x7FFF;
    if (m >= s.SubMenuCount) return -1;
    list = s.SubMenus[m].Page;
  }
  return list >= 0 && list < s.PageCount ? list : -1;
}

// Refuses a null button, or any call while another tracked dialog is open. Switches to the
// button's page first, so the button is on the current page when RedrawButton runs. Returns 1 only
// after OK.
int OpenItemProperties(ButtonInfo* b) {
  if (!b || GetTopOpenDialog()) return 0;
  int page = PageOfButton(b);
  if (page >= 0 && page != g_App.Store.CurrentPage && g_StoreOutlets.SelectPage) g_StoreOutlets.SelectPage(page, 1);
  return RunDialog(IDD_ITEM_PROPERTIES, g_App.MainWnd, ItemPropDlgProc, (LPARAM)b) == 1;
}
