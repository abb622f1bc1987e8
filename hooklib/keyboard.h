// Hot-key detection shared by the ordinary and the low-level keyboard hook.
#pragma once
#include "hooklib/vnhook.h"

// The HotKeyCode (low 12 bits) of a key-down of vk with the modifiers held
// now, the key held back (pending) counting as held.
WORD BuildHotKeyCode(BYTE vk, BYTE pending);

// Compares one key event with the hot-key rows and posts WMA_HOTKEY for the
// rows that fire, to the window of this process's hook when lowLevel, else
// to the launcher window the data names; only the low-level hook holds a
// key back for a hot key of modifiers or Win alone. time is the event's tick
// count. TRUE = swallow the event.
BOOL MatchHotKey(SharedHookData* d, BYTE vk, DWORD time, BOOL down, bool lowLevel);
