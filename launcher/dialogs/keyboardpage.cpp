/*
 * The keyboard property-sheet page edits the launcher command keys (chosen by category and
 * command), the show hot key with its press count and page, a set of option boxes and a timeout.
 * InitPage copies the settings into a zeroed KeyboardPageState that is attached to DWLP_USER and
 * freed on WM_DESTROY. Edits change only that working copy and mark the sheet changed. Apply
 * writes it back to g_App.Settings, sends the show key to row 0 of the hot key table through
 * StoreShowHotKey, and marks the options dirty. Key codes keep the key in the low 12 bits and a
 * count of 0 to 9 in the top four bits.
 */
#include "dialogs/keyboardpage.h"

#include <commctrl.h>
#include <prsht.h>
#include <string.h>

#include "core/hookctl.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/hotkeyfield.h"
#include "dialogs/initialpage.h"
#include "dialogs/options.h"
#include "dialogs/triggertree.h"
#include "state.h"
#include "store/hotkeys.h"

enum {
  IDC_CATEGORY = 1193,
  IDC_COMMANDS = 9500,
  IDC_KEY = 1065,
  IDC_KEY_CLEAR = 1066,
  IDC_SHOW_KEY = 1067,
  IDC_SHOW_CLEAR = 1068,
  IDC_PRESS_SPIN = 1021,
  IDC_PAGE_LABEL = 1200,
  IDC_PAGE_NAME = 1201,
  IDC_PAGE_CHANGE = 1202,
  IDC_HIDE_ON_LEAVE = 1147,
  IDC_WAIT_TIMEOUT = 1199,
  IDC_TIMEOUT = 1089,
  IDC_TIMEOUT_SPIN = 1022,
  IDC_TIMEOUT_UNIT = 9501,
  IDS_CATEGORY_FIRST = 485,
  IDS_COMMAND_FIRST = 489,
};
// Commands below this index form one group and the rest form another; the first three categories
// exactly cover indexes 0 to 47.
const int kMainWindowCommands = 48;
const int kMaxTimeout = 10000;
const UINT kHideOnLeave = 0x10000;

struct CommandCategory {
  int First, Count;
};
// Each category is a contiguous run of command indexes, for example {14, 24} covers commands 14 to
// 37.
static const CommandCategory kCategories[4] = {{0, 14}, {14, 24}, {38, 10}, {48, 32}};

// Check boxes and their KeyboardOption bits.
static const struct {
  int Id;
  UINT Bit;
} kOptionBoxes[5] = {{1199, 0x1}, {1195, 0x4}, {1196, 0x8}, {1197, 0x10}, {1198, 0x20}};

// Gives command the code and removes that code from every other command in the same group,
// returning how many lost it. Example: codes[3] = 0x41 and assigning 0x41 to command 5 sets
// codes[3] to 0 and returns 1; assigning it to command 50 leaves codes[3] alone. A zero code only
// clears the command.
int AssignLauncherKey(WORD* codes, int command, WORD code) {
  if (!codes || command < 0 || command >= kLauncherKeyCount) return 0;
  int first = command < kMainWindowCommands ? 0 : kMainWindowCommands;
  int last = command < kMainWindowCommands ? kMainWindowCommands : kLauncherKeyCount;
  int taken = 0;
  if (code) {
    for (int k = first; k < last; k++) {
      if (k != command && codes[k] == code) {
        codes[k] = 0;
        taken++;
      }
    }
  }
  codes[command] = code;
  return taken;
}

// Moves the count in the top four bits by one and holds it within 0 to 9; a code with no key part
// is returned unchanged. Example: 0x2041 up gives 0x3041, and 0x9041 up stays 0x9041.
WORD StepPressCount(WORD code, int up) {
  if (!(code & 0x0FFF)) return code;
  int n = (code >> 12) + (up ? 1 : -1);
  n = n < 0 ? 0 : n > 9 ? 9 : n;
  return (WORD)((code & 0x0FFF) | (n << 12));
}

// Row 0 holds the show hot key, and rows 1 to Count hold the other hot keys. The function returns
// 1 only when row 0's code changed, and resends the table only in that case.
int StoreShowHotKey(WORD code, int page) {
  HotKeyTable& t = g_App.Store.Refs.HotKeys;
  if (!t.Rows && !ResizeHotKeyTable(t.Count)) return 0;
  int changed = (WORD)t.Rows[0].Code != code;
  if (changed) {
    t.Rows[0].Code = code;
    // Only the first other row with the same code is dropped: the rows after it slide down one
    // place and the freed last row is zeroed before the shrink.
    for (int i = 1; code && i <= t.Count; i++) {
      if ((WORD)t.Rows[i].Code != code) continue;
      memmove(&t.Rows[i], &t.Rows[i + 1], (t.Count - i) * sizeof(HotKeyEntry));
      int n = t.Count - 1;
      memset(&t.Rows[t.Count], 0, sizeof(HotKeyEntry));
      // A failed shrink keeps the larger block.
      if (!ResizeHotKeyTable(n)) t.Count = n;
      break;
    }
    SendHotKeyTable();
  }
  // Without a key there is no page either: the row is as a table that
  // never had a show hot key holds it.
  t.Rows[0].List = code ? page : 0;
  return changed;
}

// Per-page working copy; it is zero-filled, so Category starts at 0 and both field pointers stay
// null until the fields are made.
struct KeyboardPageState {
  WORD Codes[kLauncherKeyCount];
  HotKeyFieldState* Key;   // field 1065
  HotKeyFieldState* Show;  // field 1067
  int Category;
  int ShowPage;
  // This is a counter, not a flag, so nested SetFieldCode calls still suppress EN_CHANGE until the
  // outermost call returns.
  int Loading;  // the page itself is rewriting a field
};

static KeyboardPageState* State(HWND page) { return (KeyboardPageState*)GetWindowLongPtrW(page, DWLP_USER); }

static void Changed(HWND page) { PropSheet_Changed(GetParent(page), page); }

// Turns the list row into a global command index. For example, category 2 row 3 gives 41. Returns
// -1 when nothing is selected (LB_GETCURSEL gives -1) or the row lies past the category.
static int SelectedCommand(HWND page, const KeyboardPageState* s) {
  int row = (int)SendDlgItemMessageW(page, IDC_COMMANDS, LB_GETCURSEL, 0, 0);
  if (row < 0 || row >= kCategories[s->Category].Count) return -1;
  return kCategories[s->Category].First + row;
}

static void SetFieldCode(HWND page, KeyboardPageState* s, int id, WORD code) {
  HotKeyFieldState* f = id == IDC_KEY ? s->Key : s->Show;
  if (!f) return;
  f->Code = code;
  // The refresh can send EN_CHANGE; Loading keeps OnCommand from treating that as a user edit.
  s->Loading++;
  SendDlgItemMessageW(page, id, WMA_HKREFRESH, 0, 0);
  s->Loading--;
}

static void ShowCommandKey(HWND page, KeyboardPageState* s) {
  int command = SelectedCommand(page, s);
  SetFieldCode(page, s, IDC_KEY, command >= 0 ? s->Codes[command] : 0);
}

static void FillCommands(HWND page, KeyboardPageState* s) {
  HWND list = GetDlgItem(page, IDC_COMMANDS);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const CommandCategory& c = kCategories[s->Category];
  for (int k = c.First; k < c.First + c.Count; k++) {
    wchar_t name[256];
    LoadStoreString(IDS_COMMAND_FIRST + k, name, 256);
    SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)name);
  }
  // Row 0 is always selected after a refill, so the key field follows the category change at once.
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  ShowCommandKey(page, s);
}

static void ShowInitialPage(HWND page, const KeyboardPageState* s) {
  wchar_t name[kActionNameChars];
  FormatActionName(LIST_NONE, s->ShowPage, name, 1);
  SetDlgItemTextW(page, IDC_PAGE_NAME, name);
}

// A cleared show hot key takes its page with it, as the next opening
// shows it.
static void OnShowKeyChanged(HWND page, KeyboardPageState* s) {
  if (s->Show && !s->Show->Code && s->ShowPage != LIST_NONE) {
    s->ShowPage = LIST_NONE;
    ShowInitialPage(page, s);
  }
}

// Press count, clear button, page choice and hide option apply only while a show key is set.
static void EnableShowControls(HWND page, const KeyboardPageState* s) {
  BOOL on = s->Show && s->Show->Code != 0;
  const int ids[] = {IDC_PRESS_SPIN, IDC_SHOW_CLEAR, IDC_PAGE_LABEL, IDC_PAGE_NAME, IDC_PAGE_CHANGE, IDC_HIDE_ON_LEAVE};
  for (int id : ids) EnableWindow(GetDlgItem(page, id), on);
}

static void EnableTimeout(HWND page) {
  BOOL on = IsDlgButtonChecked(page, IDC_WAIT_TIMEOUT) == BST_CHECKED;
  const int ids[] = {IDC_TIMEOUT, IDC_TIMEOUT_SPIN, IDC_TIMEOUT_UNIT};
  for (int id : ids) EnableWindow(GetDlgItem(page, id), on);
}

static int ReadTimeout(HWND page) {
  BOOL ok;
  int v = (int)GetDlgItemInt(page, IDC_TIMEOUT, &ok, TRUE);
  // Unreadable text becomes 0 and values are held to 0 through 10000; the box is rewritten only
  // when the value changed. For example, 12000 is shown again as 10000.
  int clamped = !ok || v < 0 ? 0 : v > kMaxTimeout ? kMaxTimeout : v;
  if (!ok || clamped != v) SetDlgItemInt(page, IDC_TIMEOUT, (UINT)clamped, TRUE);
  return clamped;
}

static int InitPage(HWND page) {
  KeyboardPageState* s = (KeyboardPageState*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(KeyboardPageState));
  if (!s) return 0;
  // The state is attached before any control is touched, so notifications raised during setup find
  // it, and WM_DESTROY frees it even when setup fails here.
  SetWindowLongPtrW(page, DWLP_USER, (LONG_PTR)s);
  memcpy(s->Codes, g_App.Settings.Keyboard, sizeof s->Codes);
  if (!MakeHotKeyField(GetDlgItem(page, IDC_KEY), &s->Key, 0) ||
      !MakeHotKeyField(GetDlgItem(page, IDC_SHOW_KEY), &s->Show, 0))
    return 0;
  for (int c = 0; c < 4; c++) {
    wchar_t name[256];
    LoadStoreString(IDS_CATEGORY_FIRST + c, name, 256);
    SendDlgItemMessageW(page, IDC_CATEGORY, CB_ADDSTRING, 0, (LPARAM)name);
  }
  SendDlgItemMessageW(page, IDC_CATEGORY, CB_SETCURSEL, 0, 0);
  FillCommands(page, s);

  const HotKeyTable& t = g_App.Store.Refs.HotKeys;
  // A table with no rows counts as having no show key, and then no page is chosen.
  WORD show = t.Rows ? (WORD)t.Rows[0].Code : 0;
  s->ShowPage = show ? t.Rows[0].List : LIST_NONE;
  SetFieldCode(page, s, IDC_SHOW_KEY, show);
  ShowInitialPage(page, s);
  EnableShowControls(page, s);

  const SettingsState& st = g_App.Settings;
  for (const auto& box : kOptionBoxes)
    CheckDlgButton(page, box.Id, (st.KeyboardOption & box.Bit) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, IDC_HIDE_ON_LEAVE, (st.Option1 & kHideOnLeave) ? BST_CHECKED : BST_UNCHECKED);
  int timeout = st.HotkeyTimeout < 0 ? 0 : st.HotkeyTimeout > kMaxTimeout ? kMaxTimeout : st.HotkeyTimeout;
  SetDlgItemInt(page, IDC_TIMEOUT, (UINT)timeout, TRUE);
  SetEditRange(page, IDC_TIMEOUT, IDC_TIMEOUT_SPIN, kMaxTimeout, 0);
  EnableTimeout(page);
  return 1;
}

// The page applies its changes in order: launcher keys, then the show hot key row, then the option
// bits and timeout.
static void Apply(HWND page) {
  BeginPageApply(page);
  KeyboardPageState* s = State(page);
  if (!s) return;
  SettingsState& st = g_App.Settings;
  memcpy(st.Keyboard, s->Codes, sizeof s->Codes);
  MarkOptionsDirty();
  CollectWinKeyCodes();
  StoreShowHotKey(s->Show ? s->Show->Code : 0, s->ShowPage);
  MarkOptionsDirty();
  // Starting from the stored value keeps every KeyboardOption bit that has no check box here.
  UINT option = st.KeyboardOption;
  for (const auto& box : kOptionBoxes) {
    if (IsDlgButtonChecked(page, box.Id) == BST_CHECKED) option |= box.Bit;
    else option &= ~box.Bit;
  }
  st.KeyboardOption = option;
  if (IsDlgButtonChecked(page, IDC_HIDE_ON_LEAVE) == BST_CHECKED) st.Option1 |= kHideOnLeave;
  else st.Option1 &= ~kHideOnLeave;
  st.HotkeyTimeout = ReadTimeout(page);
  MarkOptionsDirty();
}

// Only the selected command's key is shown, so a command in the same group that lost this code
// shows its new empty key only when selected.
static void OnKeyChanged(HWND page, KeyboardPageState* s) {
  int command = SelectedCommand(page, s);
  if (command < 0 || !s->Key) return;
  AssignLauncherKey(s->Codes, command, s->Key->Code);
  Changed(page);
}

static void OnCommand(HWND page, KeyboardPageState* s, int id, int code) {
  switch (id) {
    case IDC_CATEGORY:
      if (code == CBN_SELCHANGE) {
        int c = (int)SendDlgItemMessageW(page, IDC_CATEGORY, CB_GETCURSEL, 0, 0);
        // An out-of-range selection falls back to the first category, which keeps kCategories
        // indexing valid.
        s->Category = c >= 0 && c < 4 ? c : 0;
        FillCommands(page, s);
      }
      break;
    case IDC_COMMANDS:
      if (code == LBN_SELCHANGE) ShowCommandKey(page, s);
      break;
    case IDC_KEY:
      if (code == EN_CHANGE && !s->Loading) OnKeyChanged(page, s);
      break;
    case IDC_KEY_CLEAR:
      if (code == BN_CLICKED) {
        // SetFieldCode suppresses EN_CHANGE, so the cleared key is assigned explicitly.
        SetFieldCode(page, s, IDC_KEY, 0);
        OnKeyChanged(page, s);
      }
      break;
    case IDC_SHOW_KEY:
      if (code == EN_CHANGE && !s->Loading) {
        OnShowKeyChanged(page, s);
        EnableShowControls(page, s);
        Changed(page);
      }
      break;
    case IDC_SHOW_CLEAR:
      if (code == BN_CLICKED) {
        SetFieldCode(page, s, IDC_SHOW_KEY, 0);
        OnShowKeyChanged(page, s);
        EnableShowControls(page, s);
        Changed(page);
      }
      break;
    case IDC_PAGE_NAME:
      // A read-only name: the focus goes on to the button that changes it.
      if (code == EN_SETFOCUS) PostMessageW(page, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(page, IDC_PAGE_CHANGE), TRUE);
      break;
    case IDC_PAGE_CHANGE:
      if (code == BN_CLICKED && ChooseInitialPage(page, &s->ShowPage)) {
        ShowInitialPage(page, s);
        Changed(page);
      }
      break;
    // 1199 is also the first option box, bit 0x1, and Apply stores it together with the others.
    case IDC_WAIT_TIMEOUT:
      if (code == BN_CLICKED) {
        EnableTimeout(page);
        if (IsDlgButtonChecked(page, IDC_WAIT_TIMEOUT) == BST_CHECKED) SetFocus(GetDlgItem(page, IDC_TIMEOUT));
        Changed(page);
      }
      break;
    case IDC_TIMEOUT:
      if (code == EN_CHANGE) Changed(page);
      else if (code == EN_KILLFOCUS) ReadTimeout(page);
      break;
    case IDC_HIDE_ON_LEAVE:
    // These are the remaining option boxes from kOptionBoxes.
    case 1195:
    case 1196:
    case 1197:
    case 1198:
      if (code == BN_CLICKED) Changed(page);
      break;
  }
}

INT_PTR CALLBACK KeyboardPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // A failed setup cancels the whole sheet instead of leaving a half-built page.
      if (!InitPage(page)) PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
      return TRUE;
    case WM_COMMAND:
      if (KeyboardPageState* s = State(page)) OnCommand(page, s, LOWORD(wParam), HIWORD(wParam));
      return FALSE;
    case WM_NOTIFY: {
      const NMHDR* h = (const NMHDR*)lParam;
      KeyboardPageState* s = State(page);
      if (s && h->code == UDN_DELTAPOS && h->idFrom == IDC_PRESS_SPIN) {
        if (s->Show && (s->Show->Code & 0x0FFF)) {
          // A negative delta raises the count. The change is made only while a key part exists,
          // and only a real change marks the sheet.
          WORD next = StepPressCount(s->Show->Code, ((const NMUPDOWN*)lParam)->iDelta < 0);
          if (next != s->Show->Code) {
            SetFieldCode(page, s, IDC_SHOW_KEY, next);
            Changed(page);
          }
        }
        // The up-down keeps no position of its own: every click is a step.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      // Every other notification, including apply, goes to the shared page handler with this
      // page's Apply.
      return HandlePageNotify(page, h, OPT_PAGE_KEYBOARD, Apply) ? TRUE : FALSE;
    }
    case WM_DESTROY:
      if (KeyboardPageState* s = State(page)) {
        // The fields clear their slots in this record as they go.
        DestroyWindow(GetDlgItem(page, IDC_KEY));
        DestroyWindow(GetDlgItem(page, IDC_SHOW_KEY));
        // Clearing the pointer first means any message after the free finds no state.
        SetWindowLongPtrW(page, DWLP_USER, 0);
        HeapFree(GetProcessHeap(), 0, s);
      }
      return FALSE;
  }
  return FALSE;
}
