// Interface of the hook library VnHook.dll, shared with the launcher and the
// administrator helper: exported function types, the records handed to
// _VnSetDllData, the session's hook data, the admin request ring and the
// private window messages. Nothing that crosses a process carries a pointer.
#pragma once
#include <windows.h>
#include <stdint.h>

#define HOOKDLL_VERSION 0x02000100u
// dwExtraInfo of input we inject ourselves; the low 8 bits are free.
#define INJECT_SIGNATURE 0xABCDEF00u
// The request mutex: this name, then the key of the session's hook data
// (hooklib/session.h).
#define VN_ADMINREQ_MUTEX L"VANTREL_MUTEX_ADMINREQ"

inline bool IsInjectSignature(ULONG_PTR extraInfo)
{
  return (extraInfo & ~(ULONG_PTR)0xFF) == INJECT_SIGNATURE;
}

// Private window messages (WM_APP is 0x8000).
enum : UINT {
  WMA_HOTKEY = WM_APP + 1,              // wParam hot-key row
  WMA_MOUSECIRCLE = WM_APP + 2,         // wParam circle detector 0 or 1
  WMA_MOUSEACTION = WM_APP + 3,         // wParam action 0..84, lParam place 0..11
  WMA_BUTTONUP = WM_APP + 4,            // wParam 0x80000000 | button bit
  WMA_WINKEYDOWN = WM_APP + 5,
  WMA_WINKEYUP = WM_APP + 6,
  WMA_HOOKTHREAD_INSTALL = WM_APP + 7,  // thread message
  WMA_SHOWLAUNCHER = WM_APP + 8,
  WMA_HIDELAUNCHER = WM_APP + 9,
  WMA_EXECUTE = WM_APP + 10,
  WMA_RECYCLEBIN = WM_APP + 12,
  WMA_AUTOHIDE = WM_APP + 13,
  WMA_UPDATEICONS = WM_APP + 14,
  WMA_SELECTSKIN = WM_APP + 15,
  WMA_RESEARCH = WM_APP + 16,
  WMA_TRAY = WM_APP + 17,
  WMA_WATCHCREATE = WM_APP + 18,
  WMA_WATCHDESTROY = WM_APP + 19,
  WMA_CLOSEMENUS = WM_APP + 20,
  WMA_ADMINERROR = WM_APP + 21,
  WMA_SMREDRAW = WM_APP + 22,
  WMA_SMREDRAWITEM = WM_APP + 23,
  WMA_WORKERDONE = WM_APP + 24,
  WMA_SMREBUILD = WM_APP + 25,
  WMA_SMRENAME = WM_APP + 26,
  WMA_SMRENAMED = WM_APP + 27,
  WMA_DEFERREDDROP = WM_APP + 28,
  WMA_OPENLOCATION = WM_APP + 29,
  WMA_CLOSESUBMENUS = WM_APP + 30,
  // The launcher's own, from its launch threads: wParam a page whose
  // scroll goes back to 0 on the window's thread.
  WMA_RESETSCROLL = WM_APP + 32,
  // A launch thread's sub-menu request (lParam the request it waits on),
  // and a folder menu to be built again.
  WMA_SMHOSTOPEN = WM_APP + 33,
  WMA_SMHOSTREFRESH = WM_APP + 34,
  // A caption a plug-in set on a thread of its own, drawn on the window's.
  WMA_CAPTIONREDRAW = WM_APP + 35,
};

// First argument of _VnSetDllData.
enum DllDataKind : int {
  DLLDATA_MOUSE = 1,     // p UINT32[100] place bits per action, q CircleGestureSettings[2]
  DLLDATA_HOTKEYS = 2,   // p last row index, q HotKeyEntry rows 0..p
  DLLDATA_OPTIONS = 3,   // p UINT32[11] option words, q EdgeMargins
  DLLDATA_SUSPEND = 4,   // p suspend bits
  DLLDATA_MONITORS = 5,  // p rectangle count, q RECT array
};

// Suspend bits (kind 4).
enum : UINT32 {
  HOOKSUSPEND_MOUSEACTIONS = 0x2,
  HOOKSUSPEND_CIRCLES = 0x8,
  HOOKSUSPEND_HOTKEYS = 0x10,
};

enum AdminRequestKind : int {
  ADMINREQ_NONE = 0,
  ADMINREQ_MOUSEHOOK = 1,     // a 1 install, 0 remove
  ADMINREQ_KEYBOARDHOOK = 2,  // a 1 install, 0 remove
  ADMINREQ_PRIORITY = 3,      // a priority class
  ADMINREQ_WINDOWOP = 4,      // a HWND, b AdminWindowOp
};
const int kAdminWindowOpLast = 9;

// HotKeyCode: bits 0-7 virtual key, modifiers below, bits 12-15 the number of
// earlier presses of the same combination required.
typedef WORD HotKeyCode;
enum : WORD {
  HOTKEY_SHIFT = 0x100,
  HOTKEY_CTRL = 0x200,
  HOTKEY_ALT = 0x400,
  HOTKEY_WIN = 0x800,
};

const int kMouseActionCount = 85;   // action numbers 0..84
const int kMouseSettingCount = 100; // words of the kind 1 array
const int kMaxMonitors = 64;
const int kHotKeySlots = 1032;
const int kAdminRingSize = 1024;
const int kOptionWordCount = 11;    // words of the kind 3 array

// One row of the launcher's hot-key table as sent with kind 2.
struct HotKeyEntry {
  int32_t code;   // HotKeyCode in the low 16 bits
  int32_t list;   // page, or 0x8000 | child menu
  int32_t index;  // button
};

struct MouseActionEntry {
  int32_t actionIndex;  // 0..84
  UINT32 whereBits;     // places where the action applies
  UINT32 event;         // event code of the action's row
};

struct CircleGestureSettings {
  int32_t enable;
  int32_t requiredSteps;
  int32_t maxJump;
  int32_t minTravel;
  int32_t page;    // launcher only
  int32_t button;  // launcher only
};

struct EdgeMargin {
  int32_t cx;
  int32_t cy;
};

// Indexed by place type: 0..3 corners TL, TR, BL, BR; 4..7 edges L, T, R, B.
struct EdgeMargins {
  EdgeMargin type[8];
};

struct AdminRequest {
  int32_t kind;  // AdminRequestKind; 0 marks an empty slot
  INT_PTR a;
  INT_PTR b;
};

struct CircleTracker {
  int32_t state;
  int32_t steps;
  POINT anchor;
  POINT corner;
};

// The process that set a hook, and when it started (a process id alone may
// have been given to another process since).
struct HookOwner {
  DWORD process;
  FILETIME started;
};

static_assert(sizeof(HotKeyEntry) == 12, "HotKeyEntry is sent as 12-byte rows");
static_assert(sizeof(MouseActionEntry) == 12, "MouseActionEntry layout");
static_assert(sizeof(CircleGestureSettings) == 24, "CircleGestureSettings is sent as 24 bytes");
static_assert(sizeof(EdgeMargins) == 64, "EdgeMargins is sent as 64 bytes");
static_assert(sizeof(AdminRequest) == 3 * sizeof(INT_PTR),
              "AdminRequest: 24 bytes on x64, 12 on x86");
static_assert(sizeof(CircleTracker) == 24, "CircleTracker layout");
static_assert(sizeof(HookOwner) == 12, "HookOwner layout");

// The click, key and circle sequences of one kind of hook. The low-level
// hooks keep theirs in the process that runs them (hooklib/local.h); the
// ordinary hooks keep theirs in the data.
struct HookSequences {
  int32_t clickState;
  UINT32 swallowedButtons;
  int32_t firstClickButton;
  DWORD lastClickTick;
  POINT lastClickPos;
  int32_t lastButtonMsg;      // the ordinary hook's repeat filter
  DWORD lastButtonMsgTick;
  BYTE lastKeyDown;           // auto-repeat filter
  WORD lastHotKeyCode;        // code of the running multi-press sequence
  int32_t pressCount;
  DWORD lastPressTick;
  CircleTracker circleTrackers[2];
  DWORD circleProgressTick;
  POINT lastMove;
  DWORD lastMoveTick;
  DWORD lastCirclePostTick[2];
  // Changes whenever a click is held back, replayed or dropped: the replay
  // timer of a process or thread that did not see the change stands down.
  LONG replaySerial;
};

// The hook data of one signed-in user in one session: a named section in
// the session's namespace that only that user may open (hooklib/session.h),
// mapped by every process of the user that runs the library, zero when it is
// made. Any of those programs can write it at any moment: every reader takes
// a value once into a local, checks it and uses only the copy. What decides
// which key is sent, where a click goes or which window is acted on is kept
// in the acting process itself (hooklib/local.h). Only the library touches
// it; callers use the exports.
struct SharedHookData {
  // Settings, written by _VnSetDllData.
  int32_t mouseActionCount;   // 0..85
  int32_t notifyButtonUp;
  UINT32 circleEnables;
  UINT32 circleCancelButtons;
  int32_t holdBackClicks;
  UINT32 suspendFlags;
  int32_t hotKeyLast;         // rows 0..hotKeyLast used; below 0 none
  int32_t monitorCount;       // 0..64
  EdgeMargins edgeMargins;
  CircleGestureSettings circleSettings[2];
  RECT monitors[kMaxMonitors];
  MouseActionEntry mouseActions[kMouseActionCount];
  HotKeyCode hotKeys[kHotKeySlots];
  // Key parts (low bytes) present in hotKeys: keys outside it cannot match,
  // which spares the key-state queries for ordinary typing.
  UINT32 hotKeyKeyParts[256 / 32];

  // The sequences of the ordinary hooks, which go on from one program to
  // the next. They only decide whether an action happens.
  HookSequences sequences;

  // The hooks: handles, kinds (bit 0 low-level mouse hook, bit 1 low-level
  // keyboard hook), the window the ordinary hooks post to, and who set them
  // (the system removes a hook with the thread that set it, so the handle
  // of a process that is gone is stale).
  HHOOK mouseHook;
  HHOOK keyboardHook;
  UINT32 hookKinds;
  HWND mouseTarget;
  HWND keyboardTarget;
  HookOwner mouseHookOwner;
  HookOwner keyboardHookOwner;

  // The admin request ring, guarded by the session's request mutex.
  int32_t adminWriteIndex;    // 0..1023
  int32_t adminCount;         // 0..1024
  AdminRequest adminRing[kAdminRingSize];
};

// Another layout of the data is another name: a library of another build
// never maps this one.
const DWORD kHookDataLayout = 1u << 24 | (DWORD)sizeof(SharedHookData);

// The window the ordinary hooks post to: the launcher's main window.
#define VN_LAUNCHER_WND_CLASS L"VantrelWndClass"

enum : UINT32 {
  HOOKKIND_MOUSE_LL = 0x1,
  HOOKKIND_KEYBOARD_LL = 0x2,
};

// Exports (names carry a leading underscore: "_VnGetDllVersion" ...), bound
// with GetProcAddress.
typedef UINT32 (WINAPI* VnGetDllVersionFn)(void);
typedef void (WINAPI* VnSetDllDataFn)(int kind, void* p, void* q);
typedef BOOL (WINAPI* VnOperateMouseHookFn)(int op, HWND target, BOOL lowLevel);
typedef BOOL (WINAPI* VnOperateKeyboardHookFn)(int op, HWND target);
typedef int (WINAPI* VnSetAdminReqFn)(int kind, INT_PTR a, INT_PTR b);
typedef BOOL (WINAPI* VnClearAdminReqFn)(int index);
typedef BOOL (WINAPI* VnGetAdminReqFn)(int* kind, INT_PTR* a, INT_PTR* b);
typedef void (WINAPI* VnCheckMouseCircleFn)(POINT pt);
typedef BOOL (WINAPI* VnCheckPtOnEdgeFn)(POINT pt, int type);
typedef int (WINAPI* VnIsExplorerWindowFn)(HWND window, POINT pt, UINT whereBits, int actionIndex);

// op of _VnOperateMouseHook and _VnOperateKeyboardHook.
enum : int {
  HOOKOP_INSTALL = 1,
  HOOKOP_REMOVE = 2,
};
