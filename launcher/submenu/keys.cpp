// Keys of the open sub-menus: assigned keys run commands, a child menu's
// buttons answer their own shortcut keys, and typing selects by name.
#include "submenu/keys.h"
#include "submenu/drag.h"

#include "core/hookctl.h"
#include "core/mainwnd.h"
#include "core/triggers.h"
#include "core/hookbind.h"
#include "state.h"
#include "store/items.h"
#include "submenu/commands.h"
#include "submenu/open.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"

// Option1: keys go to the level under the mouse cursor.
static const UINT kOpt1KeysUnderMouse = 0x2000000;
static const int kSubMenuKeySlot = 48;  // slots 48..79 hold commands 48..79

// Exact matches are tried first, so a key bound with Shift keeps its own command; only then is
// Shift dropped for the cursor moves. For example, Shift+Down is 0x128, and with nothing bound to
// it the lookup falls back to the command holding 0x28.
int FindSubMenuKeyCommand(const WORD* keys, UINT code) {
  // A code with no virtual key in its low byte, such as a modifier alone, matches nothing.
  if (!keys || !(code & 0xFF)) return -1;
  for (int c = SMCMD_UP; c <= SMCMD_GENERAL_MENU; ++c)
    if (keys[c - SMCMD_UP + kSubMenuKeySlot] == (WORD)code) return c;
  // Shift with a cursor move extends the selection.
  if (code & 0x100) {
    UINT plain = code & ~0x100u;
    for (int c = SMCMD_UP; c <= SMCMD_LAST; ++c)
      if (keys[c - SMCMD_UP + kSubMenuKeySlot] == (WORD)plain) return c;
  }
  return -1;
}

// Visits each index once, wrapping: with count 5 and start 3 it visits 3, 4, 0, 1, 2. Names
// shorter than chars are skipped, so the compare never reads past a name's end.
int FindTypedItem(const wchar_t* const* names, int count, int start, const wchar_t* prefix, int chars) {
  if (count <= 0 || chars <= 0 || !prefix) return -1;
  if (start < 0 || start >= count) start = 0;
  for (int k = 0; k < count; ++k) {
    int i = (start + k) % count;
    if (!names[i]) continue;
    int n = lstrlenW(names[i]);
    if (n < chars) continue;
    if (CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, names[i], chars, prefix, chars) == CSTR_EQUAL) return i;
  }
  return -1;
}

// A null window stands for the deepest open level; a window outside the tree gives null.
static OpenMenu* LevelFor(HWND window) {
  if (!g_SmTree.Count) return nullptr;
  if (!window) return g_SmTree.Stack[g_SmTree.Count - 1];
  int i = FindLevelOfWindow(window);
  return i >= 0 ? g_SmTree.Stack[i] : nullptr;
}

static int IsButtonMenu(const OpenMenu* m) { return m->Kind >= 1 && m->Kind <= 10000; }

// Returns the level that should take the key instead of m, or null to keep it on m. Forwarded
// calls pass forward 0, so a key is passed on at most once. Keyboard mode, cursor and close-child
// commands, or the option being off send the key to the deepest level. Otherwise it goes to the
// level under the cursor.
HWND FindKeyTargetMenu(OpenMenu* m, int, int forward, int command) {
  if (!m || !g_SmTree.Count || !forward) return nullptr;
  OpenMenu* top = g_SmTree.Stack[g_SmTree.Count - 1];
  HWND fallback = top != m ? top->Window : nullptr;
  if ((g_SmTree.State & SMTS_KEYBOARD) || (command >= SMCMD_UP && command <= SMCMD_RIGHT) ||
      command == SMCMD_CLOSE_CHILD || !(g_App.Settings.Option1 & kOpt1KeysUnderMouse))
    return fallback;
  POINT p;
  GetCursorPos(&p);
  int under = FindLevelOfWindow(WindowFromPoint(p));
  if (under < 0) return fallback;
  return under == m->Level ? nullptr : g_SmTree.Stack[under]->Window;
}

// Modifier state bits 1, 2, 4 and 8 become 0x100, 0x200, 0x400 and 0x800: key 0x41 with state 3
// gives 0x341.
static UINT CurrentKeyCode(UINT key) {
  UINT mods = GetKeyModifierState();
  UINT code = key & 0xFF;
  if (mods & 1) code |= 0x100;
  if (mods & 2) code |= 0x200;
  if (mods & 4) code |= 0x400;
  if (mods & 8) code |= 0x800;
  return code;
}

// A button ran from the menus: they close, and a launcher started only for
// it ends.
static void CloseAfterButtonRan() {
  if (!g_App.MainWnd || EndIfIdleAfterHide()) return;
  PostCloseSubMenus(0);
}

void SubMenuKeyDown(HWND window, UINT key, int forward) {
  g_App.Input.PendingKeyCommand = 0;
  if ((g_SmTree.State & SMTS_DRAGGING) && key == VK_ESCAPE) {
    CancelSubMenuDrag(1);
    return;
  }
  OpenMenu* m = LevelFor(window);
  if (!m) return;
  int command = FindSubMenuKeyCommand(g_App.Settings.Keyboard, CurrentKeyCode(key));
  if (HWND other = FindKeyTargetMenu(m, 0, forward, command)) {
    SubMenuKeyDown(other, key, 0);
    return;
  }
  // Cleared first so only this key can set it; SubMenuChar drops the character of a key that set
  // it.
  InterlockedAnd(&g_SmTree.State, ~SMTS_KEY_TAKEN);
  if (command >= 0) {
    if (RunSubMenuCommand(m, command, 0)) InterlockedOr(&g_SmTree.State, SMTS_KEY_TAKEN);
    return;
  }
  if (!IsButtonMenu(m)) return;
  // SelectHoverMenuItem reads and clears this to find the level to select in.
  g_SmInput.KeyLevel = m->Level;
  if (MatchButtonKey((m->Kind - 1) | LIST_SUBMENU, key, 0) == -1) {
    InterlockedOr(&g_SmTree.State, SMTS_KEY_TAKEN);
    CloseAfterButtonRan();
  }
}

void SubMenuKeyUp(HWND window, UINT key, int forward) {
  OpenMenu* m = LevelFor(window);
  if (!m) return;
  if (HWND other = FindKeyTargetMenu(m, 0, forward, 0)) {
    SubMenuKeyUp(other, key, 0);
    return;
  }
  if (!IsButtonMenu(m) || !RunHoveredItem()) return;
  CloseAfterButtonRan();
}

void SubMenuChar(HWND window, wchar_t ch, int forward) {
  OpenMenu* m = LevelFor(window);
  if (!m || (g_SmTree.State & SMTS_KEY_TAKEN)) return;
  if (HWND other = FindKeyTargetMenu(m, 0, forward, 0)) {
    SubMenuChar(other, ch, 0);
    return;
  }
  if (ch < L' ' || !m->Items) return;  // control characters select nothing
  SmInputState& s = g_SmInput;
  DWORD now = GetTickCount();
  DWORD timeout = g_App.Settings.SubMenu.KeySelTimeout > 0 ? (DWORD)g_App.Settings.SubMenu.KeySelTimeout : 1000;
  int len = lstrlenW(s.Typed);
  // The unsigned difference stays right across tick wrap. A pause of at least the timeout, 1000 ms
  // by default, starts a new prefix in cycling mode.
  if (len && now - s.TypedTick >= timeout) {
    s.Typed[0] = 0;
    len = 0;
    s.Cycling = 1;
  }
  s.TypedTick = now;
  if (len < 259) {
    s.Typed[len++] = ch;
    s.Typed[len] = 0;
  }
  int start = m->Hover >= 0 ? m->Hover : 0;
  int chars = len;
  // Repeating the first letter cycles: after a, a the buffer holds aa, but only one character is
  // compared, starting from the item after the hover. Any other letter ends cycling, and the whole
  // buffer is matched from the hover itself.
  if (s.Cycling) {
    if (ch == s.Typed[0]) {
      chars = 1;
      start = (m->Hover < 0 || m->Hover >= m->ItemCount - 1) ? 0 : m->Hover + 1;
    } else {
      s.Cycling = 0;
    }
  }
  const wchar_t** names = (const wchar_t**)HeapAlloc(GetProcessHeap(), 0, sizeof(wchar_t*) * (m->ItemCount + 1));
  if (!names) return;
  for (int i = 0; i < m->ItemCount; ++i)
    names[i] = (m->Items[i]->Button || m->Items[i]->Pidl) ? m->Items[i]->Name : nullptr;
  int found = FindTypedItem(names, m->ItemCount, start, s.Typed, chars);
  HeapFree(GetProcessHeap(), 0, names);
  if (found < 0) return;
  SelectSubMenuIndex(m, found, 0);
  KeepSubMenuCursor();
}

void SelectHoverMenuItem(int, ButtonInfo* button) {
  int level = g_SmInput.KeyLevel;
  // Cleared before any check, so one key selects at most once; the key counts as taken even when
  // nothing matches.
  g_SmInput.KeyLevel = -1;
  if (level < 0 || level >= g_SmTree.Count) return;
  InterlockedOr(&g_SmTree.State, SMTS_KEY_TAKEN);
  OpenMenu* m = g_SmTree.Stack[level];
  if (!IsButtonMenu(m)) return;
  int found = -1;
  for (int i = 0; i < m->ItemCount && found < 0; ++i)
    if (button && m->Items[i]->Button == button) found = i;
  if (found < 0) return;
  SelectSubMenuIndex(m, found, 0);
  OpenCurrentCascade(m, 1);
}
