#include "hooklib/mouse.h"
#include "hooklib/circle.h"
#include "hooklib/hookenv.h"
#include "hooklib/local.h"
#include "hooklib/places.h"
#include "hooklib/settings.h"

// Per process: the hooks of one process must not run a path twice at once.
// A click's down and up share one flag: the down may wait for the programs
// it asks while its thread handles what is sent to it, and whatever that
// runs may feed the hook the up meanwhile.
static volatile LONG s_clickBusy;
// The ups that went by while a down was at work: nothing is left to swallow
// of them once it is done.
static volatile LONG s_upsWhileBusy;
static volatile LONG s_moveBusy;
static volatile LONG s_replayBusy;

static const DWORD kRepeatMs = 50;     // the ordinary hook sees some messages twice
static const UINT kMenuWatchMs = 500;

// Event codes by button index (left, right, middle, X1, X2).
static const UINT32 kDownEvent[5] = {0x201, 0x204, 0x207, 0x8067, 0x806A};
static const UINT32 kDoubleEvent[5] = {0x203, 0x206, 0x209, 0x8068, 0x806B};
static const UINT32 kTripleEvent[5] = {0x8064, 0x8065, 0x8066, 0x8069, 0x806C};
static const UINT32 kWheelForward = 0x806D, kWheelBackward = 0x806E;

static int ButtonIndex(int bit)
{
  switch (bit) {
  case MOUSEBIT_LEFT: return 0;
  case MOUSEBIT_RIGHT: return 1;
  case MOUSEBIT_MIDDLE: return 2;
  case MOUSEBIT_X1: return 3;
  case MOUSEBIT_X2: return 4;
  }
  return -1;
}

bool IsMouseButtonDown(int buttonBit)
{
  int vk;
  switch (buttonBit) {
  case MOUSEBIT_LEFT:
  case MOUSEBIT_RIGHT: {
    bool swapped = g_HookEnv.Metric(SM_SWAPBUTTON) != 0;
    vk = (buttonBit == MOUSEBIT_LEFT) != swapped ? VK_LBUTTON : VK_RBUTTON;
    break;
  }
  case MOUSEBIT_MIDDLE: vk = VK_MBUTTON; break;
  case MOUSEBIT_X1: vk = VK_XBUTTON1; break;
  case MOUSEBIT_X2: vk = VK_XBUTTON2; break;
  default: return false;
  }
  return (g_HookEnv.KeyState(vk) & 0x8000) != 0;
}

// b may be anything another program wrote: no overflow.
static bool IsNear(LONG a, LONG b, int limit)
{
  LONGLONG d = (LONGLONG)a - b;
  return (d < 0 ? -d : d) <= limit;
}

// Nothing else is posted for the button: a window that another program named
// gets nothing.
static void PostTo(HWND target, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (target)
    g_HookEnv.Post(target, msg, wParam, lParam);
}

UINT32 ClassifyClick(HookSequences* s, UINT msg, DWORD mouseData, POINT pt, int* button)
{
  *button = 0;
  if (msg >= WM_NCLBUTTONDOWN && msg <= WM_NCXBUTTONDBLCLK)
    msg += WM_LBUTTONDOWN - WM_NCLBUTTONDOWN;
  DWORD now = g_HookEnv.Tick();
  bool xButton1 = (HIWORD(mouseData) & XBUTTON1) != 0;
  // The sequence so far, as another program may have left it: it decides
  // whether this is a double or triple click, nothing more.
  const int clickState = ReadOnce(s->clickState);

  if (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK ||
      msg == WM_XBUTTONDBLCLK) {
    if (clickState < 2) {
      // The system's own double click: take it as ours.
      s->clickState = 2;
      s->lastClickTick = now;
      s->lastClickPos = pt;
      s->swallowedButtons = 0;
      g_HookLocal.closeMenuAtRightUp = false;
      switch (msg) {
      case WM_LBUTTONDBLCLK: *button = MOUSEBIT_LEFT; return 0x203;
      case WM_RBUTTONDBLCLK: *button = MOUSEBIT_RIGHT; return 0x206;
      case WM_MBUTTONDBLCLK: *button = MOUSEBIT_MIDDLE; return 0x209;
      }
      *button = xButton1 ? MOUSEBIT_X1 : MOUSEBIT_X2;
      return xButton1 ? 0x8068 : 0x806B;
    }
    msg -= 2;
  }
  if (msg == WM_MOUSEWHEEL)
    return (short)HIWORD(mouseData) >= 0 ? kWheelForward : kWheelBackward;
  if (msg != WM_LBUTTONDOWN && msg != WM_RBUTTONDOWN && msg != WM_MBUTTONDOWN &&
      msg != WM_XBUTTONDOWN)
    return msg;

  int first = ReadOnce(s->firstClickButton);
  if (now - ReadOnce(s->lastClickTick) > g_HookEnv.DoubleClickTime())
    first = 0;
  s->lastClickTick = now;
  // Extra buttons are often on a hand-held device: no distance test.
  POINT lastPos = ReadOnce(s->lastClickPos);
  bool nearLast = msg == WM_XBUTTONDOWN ||
                  (IsNear(pt.x, lastPos.x, g_HookEnv.Metric(SM_CXDOUBLECLK)) &&
                   IsNear(pt.y, lastPos.y, g_HookEnv.Metric(SM_CYDOUBLECLK)));
  if (!nearLast)
    first = 0;
  s->firstClickButton = first;
  s->lastClickPos = pt;

  int bit;
  switch (msg) {
  case WM_LBUTTONDOWN: bit = MOUSEBIT_LEFT; break;
  case WM_RBUTTONDOWN: bit = MOUSEBIT_RIGHT; break;
  case WM_MBUTTONDOWN: bit = MOUSEBIT_MIDDLE; break;
  default:
    if (HIWORD(mouseData) & XBUTTON1)
      bit = MOUSEBIT_X1;
    else if (HIWORD(mouseData) & XBUTTON2)
      bit = MOUSEBIT_X2;
    else
      return 0;
  }
  *button = bit;
  s->swallowedButtons = ReadOnce(s->swallowedButtons) & ~(UINT32)bit;
  if (bit == MOUSEBIT_RIGHT)
    g_HookLocal.closeMenuAtRightUp = false;
  int index = ButtonIndex(bit);
  if (first == bit) {
    int state = clickState + 1;
    s->clickState = state;
    if (state == 2)
      return kDoubleEvent[index];
    if (state == 3) {
      s->clickState = 0;
      s->firstClickButton = 0;
      return kTripleEvent[index];
    }
  }
  s->clickState = 1;
  s->firstClickButton = bit;
  return kDownEvent[index];
}

BOOL IsHeldButtonMatch(int action)
{
  if (action < 0 || action >= kMouseActionCount)
    return FALSE;
  UINT32 mask = MouseActionTable.row[action].mask;
  for (int bit = MOUSEBIT_LEFT; bit <= MOUSEBIT_X2; bit <<= 1) {
    if ((mask & (UINT32)bit) || !IsMouseButtonDown(bit))
      continue;
    return (mask & ((UINT32)bit << MOUSEHELD_SHIFT)) != 0;
  }
  return (mask & 0x1F0000) == 0;
}

static bool IsOwnThread(DWORD thread)
{
  return thread == g_HookEnv.ThreadId();
}

static bool OwnsMenuWatch()
{
  return IsOwnThread((DWORD)g_HookTimers.menuThread);
}

// Only on the thread that owns the watch; gives it back.
static void StopMenuWatch()
{
  HookTimers& t = g_HookTimers;
  if (t.menuWatch) {
    g_HookEnv.UnhookWinEvent(t.menuWatch);
    t.menuWatch = NULL;
  }
  EndHookTimersOfKind(HOOKTIMER_MENU);
  InterlockedExchange(&t.menuThread, 0);
}

static bool IsPopupMenu(HWND wnd)
{
  wchar_t cls[16];
  return wnd && g_HookEnv.ClassName(wnd, cls, 16) && !lstrcmpW(cls, L"#32768");
}

static void CALLBACK MenuCreateEventProc(HWINEVENTHOOK hook, DWORD event, HWND wnd, LONG idObject,
                                         LONG, DWORD, DWORD)
{
  HookTimers& t = g_HookTimers;
  if (!OwnsMenuWatch() || hook != t.menuWatch) {
    g_HookEnv.UnhookWinEvent(hook);  // a watch we no longer keep
    return;
  }
  if (event != EVENT_OBJECT_CREATE || idObject != OBJID_WINDOW || !IsPopupMenu(wnd))
    return;
  g_HookEnv.Post(wnd, WM_CLOSE, 0, 0);
  StopMenuWatch();
}

static void CALLBACK StopMenuWatchTimerProc(HWND, UINT, UINT_PTR id, DWORD)
{
  if (!BeginHookTimerWork(id).kind)
    return;
  if (OwnsMenuWatch())
    StopMenuWatch();
  EndHookTimer(id);
}

void CloseMenuAndWatch(SharedHookData* d)
{
  HWND menu = g_HookEnv.FindWindowEx(NULL, NULL, L"#32768", NULL);
  if (menu)
    g_HookEnv.Post(menu, WM_CLOSE, 0, 0);
  HookTimers& t = g_HookTimers;
  // Another thread of this process watches already; its own timer ends it.
  // One that has ended took its watch along.
  DWORD self = g_HookEnv.ThreadId();
  LONG owner = InterlockedCompareExchange(&t.menuThread, (LONG)self, 0);
  if (owner && (DWORD)owner != self) {
    if (g_HookEnv.ThreadAlive((DWORD)owner))
      return;
    ForgetEndedHookThreads();
    owner = InterlockedCompareExchange(&t.menuThread, (LONG)self, 0);
    if (owner && (DWORD)owner != self)
      return;
  }
  EndHookTimersOfKind(HOOKTIMER_MENU);
  if (!t.menuWatch)
    t.menuWatch = SetHookWinEvent(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, MenuCreateEventProc);
  // A watch without the timer that ends it would stay for good.
  if (!t.menuWatch || !SetHookTimer(HOOKTIMER_MENU, kMenuWatchMs, StopMenuWatchTimerProc, NULL, 0))
    StopMenuWatch();
}

// Absolute input coordinates (0..65535 over the primary monitor, which is
// what SendInput scales them by), or false while the system names no
// screen size.
static bool ToAbsolute(POINT pt, LONG* ax, LONG* ay)
{
  LONGLONG w = g_HookEnv.Metric(SM_CXSCREEN), h = g_HookEnv.Metric(SM_CYSCREEN);
  if (w <= 0 || h <= 0)
    return false;
  *ax = (LONG)(((LONGLONG)pt.x * 65536 + w - 1) / w);
  *ay = (LONG)(((LONGLONG)pt.y * 65536 + h - 1) / h);
  return true;
}

int BuildReplayInputs(const HookLocal* held, POINT cursorNow, INPUT* inputs, int capacity)
{
  DWORD downFlag, upFlag, data = 0;
  switch (held->heldBackButton) {
  case MOUSEBIT_MIDDLE: downFlag = MOUSEEVENTF_MIDDLEDOWN; upFlag = MOUSEEVENTF_MIDDLEUP; break;
  case MOUSEBIT_X1: downFlag = MOUSEEVENTF_XDOWN; upFlag = MOUSEEVENTF_XUP; data = XBUTTON1; break;
  case MOUSEBIT_X2: downFlag = MOUSEEVENTF_XDOWN; upFlag = MOUSEEVENTF_XUP; data = XBUTTON2; break;
  default: return 0;
  }
  if (capacity < 6)
    return 0;
  int clicks = held->replayClicks == 2 ? 2 : 1;
  LONG ax = 0, ay = 0, bx = 0, by = 0;
  // The middle button acts where it was pressed; without a scale the click
  // goes where the pointer is.
  bool move = held->heldBackButton == MOUSEBIT_MIDDLE && ToAbsolute(held->replayPos, &ax, &ay) &&
              ToAbsolute(cursorNow, &bx, &by);
  int n = 0;
  for (int c = 0; c < clicks; c++) {
    const DWORD flags[2] = {downFlag, upFlag};
    for (DWORD flag : flags) {
      INPUT& in = inputs[n++];
      ZeroMemory(&in, sizeof(in));
      in.type = INPUT_MOUSE;
      in.mi.dwFlags = flag;
      in.mi.mouseData = data;
      in.mi.dwExtraInfo = INJECT_SIGNATURE;
    }
  }
  if (move) {
    inputs[0].mi.dwFlags |= MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[0].mi.dx = ax;
    inputs[0].mi.dy = ay;
    INPUT& back = inputs[n++];
    ZeroMemory(&back, sizeof(back));
    back.type = INPUT_MOUSE;
    back.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    back.mi.dx = bx;
    back.mi.dy = by;
    back.mi.dwExtraInfo = INJECT_SIGNATURE;
  }
  return n;
}

// Ends the pending replay wherever it was set: this thread's timers are
// killed; a timer of another thread or process finds the serial changed when
// it fires, and stands down. The new serial.
static LONG CancelReplay(HookSequences* s)
{
  LONG serial = InterlockedIncrement(&s->replaySerial);
  EndHookTimersOfKind(HOOKTIMER_REPLAY);
  return serial;
}

void ReplayHeldBackClick(HookSequences* s)
{
  CancelReplay(s);
  POINT now = {0, 0};
  g_HookEnv.CursorPos(&now);
  INPUT inputs[6];
  int n = BuildReplayInputs(&g_HookLocal, now, inputs, 6);
  if (n)
    g_HookEnv.Inject(n, inputs, sizeof(INPUT));
  g_HookLocal.heldBackButton = 0;
}

static void CALLBACK ReplayClickTimerProc(HWND, UINT, UINT_PTR id, DWORD)
{
  HookTimer t = BeginHookTimerWork(id);
  if (!t.kind)
    return;
  // The click is replayed only while nothing has come after it, here or in
  // another program: the click it replays is this process's own.
  HookSequences* s = t.sequences;
  HookLocal& held = g_HookLocal;
  if (s && held.heldBackSerial == t.serial && !InterlockedExchange(&s_replayBusy, 1)) {
    if (ReadOnce(s->replaySerial) == t.serial)
      ReplayHeldBackClick(s);
    else
      held.heldBackButton = 0;
    InterlockedExchange(&s_replayBusy, 0);
  }
  EndHookTimer(id);
}

// The timer that replays the click held back; false when none could be set.
static bool SetReplayTimer(HookSequences* s)
{
  LONG serial = InterlockedIncrement(&s->replaySerial);
  g_HookLocal.heldBackSerial = serial;
  return SetHookTimer(HOOKTIMER_REPLAY, g_HookEnv.DoubleClickTime(), ReplayClickTimerProc, s,
                      serial) != 0;
}

// The button of a client-area up message.
static UINT32 ButtonUpBit(UINT msg, DWORD mouseData)
{
  switch (msg) {
  case WM_LBUTTONUP: return MOUSEBIT_LEFT;
  case WM_RBUTTONUP: return MOUSEBIT_RIGHT;
  case WM_MBUTTONUP: return MOUSEBIT_MIDDLE;
  }
  return (HIWORD(mouseData) & XBUTTON1) ? MOUSEBIT_X1 : MOUSEBIT_X2;
}

static void NoteButtonUp(SharedHookData* d, UINT32 bit, bool lowLevel)
{
  if (ReadOnce(d->notifyButtonUp))
    PostTo(MouseHookTarget(d, lowLevel), WMA_BUTTONUP, 0x80000000u | bit, 0);
}

static BOOL ProcessButtonUp(SharedHookData* d, HookSequences* s, UINT msg, DWORD mouseData,
                            bool lowLevel)
{
  UINT32 bit = ButtonUpBit(msg, mouseData);
  BOOL swallow;
  UINT32 swallowed = ReadOnce(s->swallowedButtons);
  if (bit == MOUSEBIT_RIGHT) {
    if (ReadOnce(d->circleEnables))
      ResetCircleTrackers(s);
    s->swallowedButtons = swallowed & ~(UINT32)MOUSEBIT_RIGHT;
    swallow = (swallowed & MOUSEBIT_RIGHT) != 0;
    bool closeMenu = g_HookLocal.closeMenuAtRightUp;
    g_HookLocal.closeMenuAtRightUp = false;
    // The up reaches the window and may open its menu: close that one.
    if (!swallow && closeMenu)
      CloseMenuAndWatch(d);
  } else {
    swallow = (swallowed & bit) != 0;
    if (swallow)
      s->swallowedButtons = swallowed & ~bit;
  }
  NoteButtonUp(d, bit, lowLevel);
  return swallow;
}

// The clicks that may still follow a click: hold it back while they can.
static int HoldBackCandidates(UINT32 event, UINT32 out[2])
{
  switch (event) {
  case 0x207: out[0] = 0x209; out[1] = 0x8066; return 2;
  case 0x209: out[0] = 0x8066; return 1;
  case 0x8067: out[0] = 0x8068; out[1] = 0x8069; return 2;
  case 0x8068: out[0] = 0x8069; return 1;
  case 0x806A: out[0] = 0x806B; out[1] = 0x806C; return 2;
  case 0x806B: out[0] = 0x806C; return 1;
  }
  return 0;
}

// A popup menu is in front of what was clicked: look behind it.
static HWND WindowBehindMenus(POINT pt)
{
  HWND wnd = g_HookEnv.WindowAt(pt);
  if (!IsPopupMenu(wnd))
    return wnd;
  HWND w = wnd;
  for (int guard = 0; guard < 4096; guard++) {
    w = g_HookEnv.RelatedWindow(w, GW_HWNDNEXT);
    if (!w)
      break;
    RECT r;
    if (g_HookEnv.Visible(w) && g_HookEnv.WindowRect(w, &r) && PtInRect(&r, pt))
      return w;
  }
  return wnd;
}

// action is one of the table's rows (checked by the caller).
static void CloseMenuForAction(SharedHookData* d, int action)
{
  UINT32 mask = MouseActionTable.row[action].mask;
  if (mask & (MOUSEBIT_RIGHT | kCloseMenuAtRightUp)) {
    CloseMenuAndWatch(d);
    if (mask & kCloseMenuAtRightUp)
      g_HookLocal.closeMenuAtRightUp = true;
  }
}

// A configured action as the scan took it: copies, checked, which the rest
// of the click uses however the data changes meanwhile.
struct ChosenAction {
  int action;  // 0..84, -1 = none
  UINT32 whereBits;
};

static BOOL ProcessButtonDown(SharedHookData* d, HookSequences* s, UINT msg, POINT pt,
                              DWORD mouseData, bool lowLevel)
{
  HookLocal& held = g_HookLocal;
  // A click held back here stays so only while nothing came after it, here
  // or in another program.
  if (held.heldBackButton && ReadOnce(s->replaySerial) != held.heldBackSerial)
    held.heldBackButton = 0;
  CancelReplay(s);
  int button;
  UINT32 event = ClassifyClick(s, msg, mouseData, pt, &button);
  if (button != held.heldBackButton)
    held.heldBackButton = 0;
  if (!event || (ReadOnce(d->suspendFlags) & HOOKSUSPEND_MOUSEACTIONS))
    return FALSE;

  UINT32 candidates[2] = {0, 0};
  int candidateCount = ReadOnce(d->holdBackClicks) ? HoldBackCandidates(event, candidates) : 0;
  int count = ReadOnce(d->mouseActionCount);
  if (count > kMouseActionCount)
    count = kMouseActionCount;
  ChosenAction chosen = {-1, 0}, candidate = {-1, 0};
  for (int i = 0; i < count; i++) {
    const MouseActionEntry& e = d->mouseActions[i];
    UINT32 entryEvent = ReadOnce(e.event);
    bool isEvent = entryEvent == event;
    bool isCandidate = false;
    for (int c = 0; c < candidateCount; c++)
      isCandidate |= entryEvent == candidates[c];
    if (!isEvent && !isCandidate)
      continue;
    int action = ReadOnce(e.actionIndex);
    if (action < 0 || action >= kMouseActionCount || !IsHeldButtonMatch(action))
      continue;
    ChosenAction found = {action, ReadOnce(e.whereBits)};
    if (isEvent) {
      chosen = found;
      if (!candidateCount)
        break;
    } else {
      candidate = found;
    }
  }
  if (chosen.action < 0 && candidate.action < 0)
    return FALSE;

  HWND window = WindowBehindMenus(pt);
  // The place tests ask other programs (the title bar's answer): whatever
  // they change meanwhile, the action and its places are the copies.
  int place = chosen.action >= 0
                  ? FindActionPlace(d, chosen.whereBits, chosen.action, window, pt)
                  : -1;
  if (place >= 0) {
    PostTo(MouseHookTarget(d, lowLevel), WMA_MOUSEACTION, chosen.action, place);
    // The up of a plain or double left click goes on to its window.
    s->swallowedButtons = (chosen.action == 0 || chosen.action == 25) ? 0 : (UINT32)button;
    CloseMenuForAction(d, chosen.action);
    held.heldBackButton = 0;
    return TRUE;
  }
  if (candidate.action < 0)
    return FALSE;
  held.replayClicks = held.heldBackButton == button ? 2 : 1;
  held.heldBackButton = button;
  held.replayPos = pt;
  if (!SetReplayTimer(s)) {
    // Without a timer a held-back click would be lost: a lone click goes on
    // at once, one with an earlier click held back goes with it, replayed.
    if (held.replayClicks == 1) {
      held.heldBackButton = 0;
      return FALSE;
    }
    ReplayHeldBackClick(s);
  }
  s->swallowedButtons = (UINT32)button;
  CloseMenuForAction(d, candidate.action);
  return TRUE;
}

BOOL ProcessMouseButton(SharedHookData* d, UINT msg, POINT pt, DWORD mouseData, bool lowLevel)
{
  UINT client = msg;
  if (msg >= WM_NCLBUTTONDOWN && msg <= WM_NCXBUTTONDBLCLK)
    client = msg + (WM_LBUTTONDOWN - WM_NCLBUTTONDOWN);
  bool up = client == WM_LBUTTONUP || client == WM_RBUTTONUP || client == WM_MBUTTONUP ||
            client == WM_XBUTTONUP;
  if (InterlockedExchange(&s_clickBusy, 1)) {
    // Judged later, an up could be swallowed for a down that never comes:
    // it goes on, and the down at work swallows no more of that button.
    if (up) {
      InterlockedOr(&s_upsWhileBusy, (LONG)ButtonUpBit(client, mouseData));
      NoteButtonUp(d, ButtonUpBit(client, mouseData), lowLevel);
    }
    return FALSE;
  }
  // An up that slipped in as the last click was letting go concerns that one.
  if (s_upsWhileBusy)
    InterlockedExchange(&s_upsWhileBusy, 0);
  HookSequences* s = HookSequencesOf(d, lowLevel);
  BOOL swallow = up ? ProcessButtonUp(d, s, client, mouseData, lowLevel)
                    : ProcessButtonDown(d, s, msg, pt, mouseData, lowLevel);
  if (UINT32 late = s_upsWhileBusy ? (UINT32)InterlockedExchange(&s_upsWhileBusy, 0) : 0) {
    if (late & MOUSEBIT_RIGHT)
      g_HookLocal.closeMenuAtRightUp = false;
    s->swallowedButtons = ReadOnce(s->swallowedButtons) & ~late;
  }
  InterlockedExchange(&s_clickBusy, 0);
  return swallow;
}

BOOL OnMouseHookEvent(SharedHookData* d, UINT msg, POINT pt, DWORD mouseData,
                      ULONG_PTR extraInfo, bool lowLevel)
{
  if (IsInjectSignature(extraInfo))
    return FALSE;
  if (msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE) {
    if (ReadOnce(d->circleEnables) && !(ReadOnce(d->suspendFlags) & HOOKSUSPEND_CIRCLES) &&
        !InterlockedExchange(&s_moveBusy, 1)) {
      DetectMouseCircle(d, pt, lowLevel);
      InterlockedExchange(&s_moveBusy, 0);
    }
    return FALSE;
  }
  bool button = (msg >= WM_LBUTTONDOWN && msg <= WM_XBUTTONDBLCLK) ||
                (msg >= WM_NCLBUTTONDOWN && msg <= WM_NCXBUTTONDBLCLK);
  if (!button)
    return FALSE;
  if (!lowLevel) {
    HookSequences* s = HookSequencesOf(d, false);
    DWORD now = g_HookEnv.Tick();
    if ((int)msg == ReadOnce(s->lastButtonMsg) && now - ReadOnce(s->lastButtonMsgTick) < kRepeatMs)
      return FALSE;
    s->lastButtonMsgTick = now;
    s->lastButtonMsg = (int)msg;
  }
  return ProcessMouseButton(d, msg, pt, mouseData, lowLevel);
}
