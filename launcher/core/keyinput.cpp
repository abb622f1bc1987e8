/*
 * Turns key presses on the launcher window into launcher commands, button keys or keyboard presses
 * of a cell. OnKeyDown packs the key and modifier state into a code with MakeKeyCode and looks it
 * up in the settings' keyboard table with FindLauncherKey. A found entry either runs at once,
 * starts a keyboard press on the hovered cell, or, for a modifier-only code, waits in
 * PendingKeyCommand for OnKeyUp to run it on release. While a submenu is open, both handlers pass
 * every key to the submenu outlets instead.
 */
#include "core/keyinput.h"


#include <imm.h>

#include "core/commands.h"
#include "core/input.h"
#include "core/mainwnd.h"
#include "core/menucmd.h"
#include "core/mouseinput.h"
#include "state.h"
#include "core/hookctl.h"
#include "core/ticker.h"
#include "core/triggers.h"
#include "core/winhelpers.h"

// The low four modifier bits move to bits 8-11 above the key byte: a modifier state of 2 with 'A'
// (0x41) gives 0x241.
int MakeKeyCode(int vk, UINT modifiers, int leftWinDown, int rightWinDown) {
  int mods = (int)(modifiers & 0xF) << 8;
  // A modifier key keeps no key byte of its own, except a held Windows key; the left one wins when
  // both are held.
  if (IsModifierKey((UINT)vk)) return mods | (leftWinDown ? VK_LWIN : rightWinDown ? VK_RWIN : 0);
  return mods | (vk & 0xFF);
}

// Such codes have only modifiers or a Windows key, so OnKeyDown leaves them to run at the key
// release.
int IsModifierOnlyCode(int code) {
  int key = code & 0xFF;
  return key == 0 || key == VK_LWIN || key == VK_RWIN;
}

int FindLauncherKey(const WORD* table, int count, int code) {
  // Returns the table index of the code, or -1; code 0 and zero slots never match.
  if (!code) return -1;
  for (int i = 0; i < count; ++i)
    if (table[i] && table[i] == (WORD)code) return i;
  return -1;
}

// Only these entries keep acting while a key auto-repeats; a button key (-1) never does.
int IsRepeatableEntry(int entry) { return entry == 0 || entry == 1 || (entry >= 14 && entry <= 23); }

// Reports composition only while the input context is open and holds a non-empty composition
// string.
int IsImeComposing(HWND window) {
  HIMC imc = ImmGetContext(window);
  if (!imc) return 0;
  int composing = 0;
  if (ImmGetOpenStatus(imc)) composing = ImmGetCompositionStringW(imc, GCS_COMPSTR, nullptr, 0) > 0;
  ImmReleaseContext(window, imc);
  return composing;
}

static HWND FindOwnSearchWindow() {
  // Other processes may own windows of the same class; only one of this process counts.
  HWND w = FindWindowExW(nullptr, nullptr, kSearchWndClass, nullptr);
  for (; w; w = FindWindowExW(nullptr, w, kSearchWndClass, nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId()) return w;
  }
  return nullptr;
}

static int FocusSearchBox() {
  HWND search = FindOwnSearchWindow();
  // Returns 0 for a missing or hidden search window, so Tab falls through to the keyboard table.
  if (!search || !IsWindowVisible(search)) return 0;
  // The search window shows itself and brings its edit field to the front.
  if (g_MenuEntries.ToggleSearchWindow) g_MenuEntries.ToggleSearchWindow(1, 1);
  return 1;
}

static int LauncherTakesKeys() {
  HWND w = g_App.MainWnd;
  return w && IsWindowVisible(w) && !(g_App.Wnd.Flags & WSF_SUBMENU_OPEN);
}

void OnKeyDown(UINT, WPARAM wp, LPARAM lParam) {
  InputState& in = g_App.Input;
  int vk = (int)(wp & 0xFF);
  // Only a new key cancels what waits for a release: a held modifier
  // repeats, and its repeats must not lose the kept item.
  int repeat = (lParam & 0x40000000) != 0;
  if (!repeat) {
    in.PendingKeyCommand = 0;
    ClearKeptItem();
  }
  // The input method owns this key.
  if (vk == VK_PROCESSKEY) return;
  if (vk == VK_ESCAPE && in.RearrangeDrag) {
    CancelRearrangeDrag();
    in.TabDrag = 0;
    return;
  }
  if ((g_App.Wnd.Flags & WSF_SUBMENU_OPEN) && g_InputOutlets.SubMenuKeyDown) {
    g_InputOutlets.SubMenuKeyDown(nullptr, (UINT)vk, 1);
    return;
  }
  if (!LauncherTakesKeys()) return;
  UINT mods = GetKeyModifierState();
  // Tab focuses the search box only with no modifiers and on a fresh press.
  if (vk == VK_TAB && !mods && !repeat && FocusSearchBox()) return;
  int code = MakeKeyCode(vk, mods, IsKeyHeldForKey(VK_LWIN), IsKeyHeldForKey(VK_RWIN));
  int entry = FindLauncherKey(g_App.Settings.Keyboard, kLauncherCommands, code);
  // Checked before any action, so holding a key never repeats a one-shot command.
  if (repeat && !IsRepeatableEntry(entry)) return;
  int ran = 0;
  if (entry < 0) {
    // A button's own key: it runs now, after more presses, or (Windows key
    // and modifier-only keys) on the key release.
    // Its character must not also start a search.
    if (MatchButtonKey(g_App.Store.CurrentPage, (UINT)vk, 0) != 0) {
      MSG m;
      // Drops the character this key already produced.
      PeekMessageW(&m, g_App.MainWnd, WM_CHAR, WM_CHAR, PM_REMOVE);
    }
    return;
  }
  if (entry == kPressKeyEntry) {
    int cell = g_App.Store.HoverCell;
    // No second press starts while any press kind is underway.
    if (cell >= 0 && !(in.Press & PRESS_KINDS)) {
      StartPress(cell, PRESS_KEY);
      if (in.KeyFromHook) in.Press |= PRESS_WINKEY;
      ran = 1;
    }
  } else if (IsModifierOnlyCode(code)) {
    // Stored as entry + 1, so 0 means "nothing pending" even for entry 0.
    in.PendingKeyCommand = entry + 1;
  } else {
    ran = PerformLauncherCommand(entry, 0);
  }
  if (ran) {
    MSG m;
    PeekMessageW(&m, g_App.MainWnd, WM_CHAR, WM_CHAR, PM_REMOVE);
    // A command that ran must not fire again when its modifiers are released.
    in.PendingKeyCommand = 0;
  }
}

void OnKeyUp(UINT, WPARAM wp) {
  InputState& in = g_App.Input;
  if ((g_App.Wnd.Flags & WSF_SUBMENU_OPEN) && g_InputOutlets.SubMenuKeyUp) {
    g_InputOutlets.SubMenuKeyUp(nullptr, (UINT)(wp & 0xFF), 1);
    return;
  }
  if (!LauncherTakesKeys()) return;
  // A keyboard press on a cell ends with its key release.
  if (in.Press & PRESS_KEY) ReleasePress(in.PressCell);
  if (in.PendingKeyCommand) {
    int command = in.PendingKeyCommand - 1;
    in.PendingKeyCommand = 0;
    PerformLauncherCommand(command, 0);
  }
  if (in.RearrangeDrag) return;
  if (in.Press & (PRESS_LEFT | PRESS_RIGHT)) CancelPress();
  RunHoveredItem();
}
