// Circle gestures: two detectors (0 clockwise, 1 counter-clockwise) that
// watch every mouse move and post WMA_MOUSECIRCLE when a circle is drawn.
#pragma once
#include "hooklib/vnhook.h"

// One move to pt; a whole circle is posted to the window of the hook that
// saw the move (lowLevel as with OnMouseHookEvent).
void DetectMouseCircle(SharedHookData* d, POINT pt, bool lowLevel);
// Both trackers of the sequences back to idle.
void ResetCircleTrackers(HookSequences* s);
