/*
 * Turns each mouse move into progress of two circle detectors kept in the sequences of the hook
 * that saw it. A tracker leaves idle at its first move, then advances on diagonal strokes measured
 * from its corner and accepted only in the order kRules gives its detector. After requiredSteps
 * strokes both trackers go idle and WMA_MOUSECIRCLE is posted, at most once per detector within
 * kRepostMs; a rest, a stalled stroke or a held cancel button resets both.
 */
#include "hooklib/circle.h"
#include "hooklib/hookenv.h"
#include "hooklib/local.h"
#include "hooklib/mouse.h"
#include <limits.h>
#include <string.h>

static const DWORD kRestMs = 200;      // a pointer resting this long ends the circle
static const DWORD kStrokeMs = 500;    // each stroke must follow the last turn within this
static const DWORD kRepostMs = 800;    // one message per detector within this

enum : int { MOVE_LEFT = 1, MOVE_UP = 2, MOVE_RIGHT = 4, MOVE_DOWN = 8 };

// The four stroke states name the last diagonal accepted and, minus 2, index a rule row.
enum : int {
  CIRCLE_IDLE = 0,
  CIRCLE_STARTED = 1,
  STROKE_UP_RIGHT = 2,
  STROKE_DOWN_RIGHT = 3,
  STROKE_DOWN_LEFT = 4,
  STROKE_UP_LEFT = 5,
};

// Detector 0's rows expect up-right, down-right, down-left, up-left in turn, clockwise with y
// growing downward; detector 1's run the other way.
struct StrokeRule {
  int next;     // stroke that continues the circle
  int restart;  // a move this way starts again here
  int follow;   // a move this way drags the corner along
};

// Indexed by detector, then by state - 2 (the last stroke).
static const StrokeRule kRules[2][4] = {
    {
        {STROKE_DOWN_RIGHT, MOVE_LEFT, MOVE_UP},
        {STROKE_DOWN_LEFT, MOVE_UP, MOVE_RIGHT},
        {STROKE_UP_LEFT, MOVE_RIGHT, MOVE_DOWN},
        {STROKE_UP_RIGHT, MOVE_DOWN, MOVE_LEFT},
    },
    {
        {STROKE_UP_LEFT, MOVE_DOWN, MOVE_RIGHT},
        {STROKE_UP_RIGHT, MOVE_LEFT, MOVE_DOWN},
        {STROKE_DOWN_RIGHT, MOVE_UP, MOVE_LEFT},
        {STROKE_DOWN_LEFT, MOVE_RIGHT, MOVE_UP},
    },
};

void ResetCircleTrackers(HookSequences* s)
{
  memset(s->circleTrackers, 0, sizeof(s->circleTrackers));
}

// Also counts as progress, so the kStrokeMs limit runs again from this move.
static void Restart(HookSequences* s, CircleTracker* t, POINT pt, DWORD now)
{
  t->state = CIRCLE_STARTED;
  t->steps = 0;
  t->anchor = t->corner = pt;
  s->circleProgressTick = now;
}

static bool CancelButtonHeld(const SharedHookData* d)
{
  UINT32 cancel = ReadOnce(d->circleCancelButtons);
  // Bits 0x4000, 0x8000 and 0x10000 pair with the left, right and middle buttons; with none set,
  // no button state is asked for.
  if (!(cancel & 0x1C000))
    return false;
  return ((cancel & 0x4000) && IsMouseButtonDown(MOUSEBIT_LEFT)) ||
         ((cancel & 0x8000) && IsMouseButtonDown(MOUSEBIT_RIGHT)) ||
         ((cancel & 0x10000) && IsMouseButtonDown(MOUSEBIT_MIDDLE));
}

// Points and settings may be anything another program wrote: the distances
// are taken without overflow.
static LONGLONG Distance(LONG a, LONG b)
{
  LONGLONG v = (LONGLONG)a - b;
  return v < 0 ? -v : v;
}

void DetectMouseCircle(SharedHookData* d, POINT pt, bool lowLevel)
{
  HookSequences* seq = HookSequencesOf(d, lowLevel);
  DWORD now = g_HookEnv.Tick();
  POINT last = ReadOnce(seq->lastMove);
  // A rest needs the same point as the last move and more than kRestMs since it; the tick is
  // updated only after this check.
  bool rested = pt.x == last.x && pt.y == last.y && now - ReadOnce(seq->lastMoveTick) > kRestMs;
  if (rested || now - ReadOnce(seq->circleProgressTick) > kStrokeMs || CancelButtonHeld(d))
    ResetCircleTrackers(seq);
  seq->lastMoveTick = now;

  int moves = (pt.x < last.x ? MOVE_LEFT : 0) | (pt.y < last.y ? MOVE_UP : 0) |
              (pt.x > last.x ? MOVE_RIGHT : 0) | (pt.y > last.y ? MOVE_DOWN : 0);
  const UINT32 enables = ReadOnce(d->circleEnables);
  for (int i = 0; i < 2; i++) {
    if (!(enables & (1u << i)))
      continue;
    CircleTracker* t = &seq->circleTrackers[i];
    const CircleGestureSettings& settings = d->circleSettings[i];
    // The state that is checked is the one that indexes the rules.
    const int state = ReadOnce(t->state);
    // Idle, as after a reset, and any out-of-range value written from outside begin afresh, so
    // state - 2 always indexes a row of kRules.
    if (state < CIRCLE_STARTED || state > STROKE_UP_LEFT) {
      Restart(seq, t, pt, now);
      continue;
    }
    const int maxJump = ReadOnce(settings.maxJump);
    POINT anchor = ReadOnce(t->anchor);
    if (Distance(pt.x, anchor.x) > maxJump || Distance(pt.y, anchor.y) > maxJump) {
      Restart(seq, t, pt, now);
      continue;
    }
    const int minTravel = ReadOnce(settings.minTravel);
    POINT c = ReadOnce(t->corner);
    // Example: corner (100,100), minTravel 20, last (120,80), pt (125,78): moves is RIGHT|UP, and
    // 25 and 22 both reach 20, so the stroke is up-right.
    bool farLeft = (moves & MOVE_LEFT) && (LONGLONG)c.x - pt.x >= minTravel;
    bool farUp = (moves & MOVE_UP) && (LONGLONG)c.y - pt.y >= minTravel;
    bool farRight = (moves & MOVE_RIGHT) && (LONGLONG)pt.x - c.x >= minTravel;
    bool farDown = (moves & MOVE_DOWN) && (LONGLONG)pt.y - c.y >= minTravel;
    int stroke = farRight && farUp     ? STROKE_UP_RIGHT
                 : farRight && farDown ? STROKE_DOWN_RIGHT
                 : farLeft && farDown  ? STROKE_DOWN_LEFT
                 : farLeft && farUp    ? STROKE_UP_LEFT
                                       : 0;
    bool advance;
    if (state == CIRCLE_STARTED) {
      advance = stroke != 0;
    } else {
      const StrokeRule& rule = kRules[i][state - STROKE_UP_RIGHT];
      advance = stroke == rule.next;
      if (!advance) {
        // Following pushes the corner to pt, so travel is measured from the farthest point of the
        // stroke so far.
        if (moves & rule.restart)
          Restart(seq, t, pt, now);
        else if (moves & rule.follow)
          t->corner = pt;
        continue;
      }
    }
    if (!advance)
      continue;
    int steps = ReadOnce(t->steps);
    // With requiredSteps 4, the first stroke after STARTED gives 1 and the fourth completes the
    // circle; a negative count restarts at 1.
    steps = steps < 0 ? 1 : steps < INT_MAX ? steps + 1 : INT_MAX;
    t->steps = steps;
    if (steps < ReadOnce(settings.requiredSteps)) {
      t->state = stroke;
      t->anchor = t->corner = pt;
      seq->circleProgressTick = now;
      continue;
    }
    // A whole circle: both detectors start over.
    for (CircleTracker& each : seq->circleTrackers) {
      each.state = CIRCLE_IDLE;
      each.steps = 0;
    }
    if (now - ReadOnce(seq->lastCirclePostTick[i]) > kRepostMs) {
      if (HWND target = MouseHookTarget(d, lowLevel))
        g_HookEnv.Post(target, WMA_MOUSECIRCLE, i, 0);
      seq->lastCirclePostTick[i] = now;
    }
    break;
  }
  seq->lastMove = pt;
}
