// Mouse actions: the button processor shared by the ordinary and the
// low-level mouse hook, the click classifier, the held-button match, the
// popup-menu closer and the replay of held-back clicks.
#pragma once
#include "hooklib/local.h"
#include "hooklib/timers.h"
#include "hooklib/vnhook.h"

// Button bits, and the held-button bits of MouseActionTable masks.
enum : int {
  MOUSEBIT_LEFT = 0x1,
  MOUSEBIT_RIGHT = 0x2,
  MOUSEBIT_MIDDLE = 0x4,
  MOUSEBIT_X1 = 0x8,
  MOUSEBIT_X2 = 0x10,
  MOUSEHELD_SHIFT = 16,  // held bit = button bit << 16
};
// In a MouseActionTable mask: the right button held. Such an action also
// closes the popup menu that opens at the next right-button-up.
const UINT32 kCloseMenuAtRightUp = 0x20000;

// One event of either mouse hook (already known to be HC_ACTION). Injected
// events pass untouched; lowLevel skips the repeat filter of the ordinary
// hook and posts to the window given to this process's hook (an ordinary
// hook posts to the launcher window the data names). TRUE = swallow the
// event.
BOOL OnMouseHookEvent(SharedHookData* d, UINT msg, POINT pt, DWORD mouseData,
                      ULONG_PTR extraInfo, bool lowLevel);

// The button processor: button-ups, downs, double clicks and the wheel.
BOOL ProcessMouseButton(SharedHookData* d, UINT msg, POINT pt, DWORD mouseData, bool lowLevel);

// Turns a button message into its event code (0 = none) and button bit, in
// the click sequence s.
UINT32 ClassifyClick(HookSequences* s, UINT msg, DWORD mouseData, POINT pt, int* button);

// TRUE when the buttons held now are the ones action's row asks for.
BOOL IsHeldButtonMatch(int action);

// Logical button (after swapping) down now.
bool IsMouseButtonDown(int buttonBit);

// Posts WM_CLOSE to an open popup menu and closes the next one that opens
// within 500 ms.
void CloseMenuAndWatch(SharedHookData* d);

// The replay timer's work: ends the pending replay of the sequences s and
// sends the click(s) this process held back.
void ReplayHeldBackClick(HookSequences* s);

// Fills inputs with the replay of the click held back (button, clicks and
// point from held); the count (0 = none).
int BuildReplayInputs(const HookLocal* held, POINT cursorNow, INPUT* inputs, int capacity);
