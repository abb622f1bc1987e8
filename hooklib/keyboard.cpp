#include "hooklib/keyboard.h"
#include "hooklib/hookenv.h"
#include "hooklib/local.h"

static const DWORD kMultiPressMs = 500;
// Sent by some keyboards without a key-up; never treated as auto-repeat.
static const BYTE kRepeatExemptKey = 0xF0;

static bool IsKeyDown(int vk)
{
  return (g_HookEnv.KeyState(vk) & 0x8000) != 0;
}

static bool IsModifierKey(BYTE vk)
{
  return vk >= VK_LSHIFT && vk <= VK_RMENU;
}

static bool HasKeyPart(const SharedHookData* d, BYTE key)
{
  return (ReadOnce(d->hotKeyKeyParts[key >> 5]) >> (key & 31)) & 1;
}

WORD BuildHotKeyCode(BYTE vk, BYTE pending)
{
  WORD code = vk;
  if (IsModifierKey(vk)) {
    if (pending == VK_LWIN || IsKeyDown(VK_LWIN))
      code = VK_LWIN;
    else if (pending == VK_RWIN || IsKeyDown(VK_RWIN))
      code = VK_RWIN;
    else
      code = 0;
  }
  // A held-back key-down never reached the system, so its state reads as up:
  // the pending key counts as held.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT || pending == VK_LSHIFT || pending == VK_RSHIFT ||
      IsKeyDown(VK_SHIFT))
    code |= HOTKEY_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL || pending == VK_LCONTROL || pending == VK_RCONTROL ||
      IsKeyDown(VK_CONTROL))
    code |= HOTKEY_CTRL;
  if (vk == VK_LMENU || vk == VK_RMENU || pending == VK_LMENU || pending == VK_RMENU ||
      IsKeyDown(VK_MENU))
    code |= HOTKEY_ALT;
  if (vk == VK_LWIN || vk == VK_RWIN || pending == VK_LWIN || pending == VK_RWIN ||
      IsKeyDown(VK_LWIN) || IsKeyDown(VK_RWIN))
    code |= HOTKEY_WIN;
  return code;
}

// Sends the key-down this process held back and then the current one, so
// the system sees the combination it would have seen without us. TRUE when
// both went out.
static bool ReplayPendingKey(BYTE vk)
{
  HookLocal& l = g_HookLocal;
  INPUT in[2] = {};
  in[0].type = INPUT_KEYBOARD;
  in[0].ki.wVk = l.pendingKey;
  in[0].ki.dwExtraInfo = INJECT_SIGNATURE;
  in[1].type = INPUT_KEYBOARD;
  in[1].ki.wVk = vk;
  in[1].ki.dwExtraInfo = INJECT_SIGNATURE;
  l.pendingKey = 0;
  l.deferredHotKey = 0;
  return g_HookEnv.Inject(2, in, sizeof(INPUT)) == 2;
}

static void PostHotKey(HWND target, int row)
{
  if (target)
    g_HookEnv.Post(target, WMA_HOTKEY, row, 0);
}

static BOOL MatchKeyUp(SharedHookData* d, BYTE vk, bool lowLevel)
{
  HookLocal& l = g_HookLocal;
  HookSequencesOf(d, lowLevel)->lastKeyDown = 0;
  if (l.pendingKey == vk)
    l.pendingKey = 0;
  int deferred = l.deferredHotKey;
  if (deferred) {
    l.deferredHotKey = 0;
    PostHotKey(KeyboardHookTarget(d, lowLevel), deferred - 1);
  }
  return FALSE;
}

BOOL MatchHotKey(SharedHookData* d, BYTE vk, DWORD time, BOOL down, bool lowLevel)
{
  if (!down)
    return MatchKeyUp(d, vk, lowLevel);
  HookLocal& l = g_HookLocal;
  HookSequences* s = HookSequencesOf(d, lowLevel);
  l.deferredHotKey = 0;
  if (vk != kRepeatExemptKey && vk == ReadOnce(s->lastKeyDown))
    return FALSE;
  s->lastKeyDown = vk;
  if (ReadOnce(d->suspendFlags) & HOOKSUSPEND_HOTKEYS)
    return FALSE;

  int last = ReadOnce(d->hotKeyLast);
  if (last > kHotKeySlots - 1)
    last = kHotKeySlots - 1;
  // The multi-press sequence so far, read at the first row that matches; a
  // count no row asks for matches none.
  WORD seqCode = 0;
  int seqCount = 0;
  DWORD seqTick = 0;
  bool seqRead = false;
  bool fired = false, multiPress = false;
  HWND target = NULL;
  bool targetKnown = false;
  // Ordinary typing: no row has this key part, so no row can match and the
  // key states need not be asked for. A modifier's key part is 0 or a Win key.
  bool mayMatch = vk == 0 ||
                  (last >= 0 && (IsModifierKey(vk) ? HasKeyPart(d, 0) || HasKeyPart(d, VK_LWIN) ||
                                                         HasKeyPart(d, VK_RWIN)
                                                   : HasKeyPart(d, vk)));
  if (mayMatch) {
    WORD code = BuildHotKeyCode(vk, l.pendingKey);
    if (!code)
      return FALSE;
    BYTE keyPart = (BYTE)code;
    // Under the low-level hook a hot key of modifiers or Win alone answers at
    // key-up, so the same keys can still begin an ordinary shortcut.
    bool deferrable = lowLevel && (keyPart == 0 || keyPart == VK_LWIN || keyPart == VK_RWIN);
    const volatile HotKeyCode* rows = d->hotKeys;
    const volatile HotKeyCode* end = rows + (last < 0 ? 0 : last + 1);
    for (const volatile HotKeyCode* at = rows; at < end; at++) {
      WORD row = *at;  // read once
      if ((row & 0xFFF) != code)
        continue;
      int i = (int)(at - rows);
      int presses = row >> 12;
      if (presses)
        multiPress = true;
      if (!seqRead) {
        seqCode = ReadOnce(s->lastHotKeyCode);
        seqCount = ReadOnce(s->pressCount);
        seqTick = ReadOnce(s->lastPressTick);
        if (seqCount < 0 || seqCount > 16)
          seqCount = 16;
        seqRead = true;
      }
      if (seqCode != code || time - seqTick > kMultiPressMs) {
        seqCount = 0;
        seqCode = code;
      }
      if (seqCount != presses)
        continue;
      fired = true;
      if (deferrable && presses == 0) {
        l.pendingKey = vk;
        l.deferredHotKey = i + 1;
      } else {
        if (!targetKnown) {
          target = KeyboardHookTarget(d, lowLevel);
          targetKnown = true;
        }
        PostHotKey(target, i);
        l.deferredHotKey = 0;
      }
    }
  }

  // A key that fires nothing releases a held-back key ahead of itself. If the
  // replay cannot be sent, the key is passed on rather than lost.
  bool replayed = !fired && l.pendingKey && ReplayPendingKey(vk);

  if (multiPress) {
    s->lastHotKeyCode = seqCode;
    s->pressCount = seqCount + 1;
    s->lastPressTick = time;
  } else {
    s->lastHotKeyCode = 0;
    s->pressCount = 0;
  }
  return fired || replayed;
}
