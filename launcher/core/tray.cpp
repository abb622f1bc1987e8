/*
 * Keeps the launcher's notification-area icon and its tooltip window. An icon set comes from a
 * user file, used only when it holds more than four icons and every one of them extracts, or else
 * from built-in resources that are loaded per slot on first use. The state picture is chosen from
 * keep-awake, restricted and hook state, animation frames are stepped from the ticker's thread,
 * and a failed change is retried through the ticker and, where needed, the icon is added again.
 * Shell calls go through g_TrayOutlets.NotifyIcon and shared state lives in g_App.Tray and
 * g_App.RunState bits.
 */
#include "core/tray.h"

#include <commctrl.h>
#include <shellapi.h>

#include "core/eventlists.h"
#include "core/hookbind.h"
#include "core/mainwnd.h"
#include "core/showhide.h"
#include "state.h"
#include "core/switches.h"
#include "core/ticker.h"
#include "core/winhelpers.h"
#include "resources/resource.h"
#include "store/items.h"
#include "store/language.h"
#include "store/outlets.h"
#include "store/paths.h"
#include "store/settings.h"

// Default entry of the NotifyIcon outlet; the outlet table can put another function in its place.
static BOOL WINAPI RealNotifyIcon(DWORD message, PNOTIFYICONDATAW data) { return Shell_NotifyIconW(message, data); }

TrayOutlets g_TrayOutlets = {nullptr, nullptr, nullptr, RealNotifyIcon};

// When the outlet entry has been cleared, the shell is called directly.
static BOOL NotifyIcon(DWORD message, NOTIFYICONDATAW* data) {
  return g_TrayOutlets.NotifyIcon ? g_TrayOutlets.NotifyIcon(message, data) : Shell_NotifyIconW(message, data);
}

static const wchar_t kTrayTip[] = L"Vantrel";

static TrayState& Tr() { return g_App.Tray; }

// --- pure parts -----------------------------------------------------------------------------

int TrayStateIconIndex(int keepAwake, int restricted, int hooksOn) {
  // Keep-awake outranks the other states: keepAwake 1 with restricted 1 still gives 2. Slot 1
  // means restricted or hooks off, and slot 0 is returned only when hooks are on and nothing is
  // restricted.
  if (keepAwake) return 2;
  if (restricted || !hooksOn) return 1;
  return 0;
}

int NextTrayFrame(int frame, int count) {
  int next = frame + 1;
  // Wraps past the last icon and also lifts anything below the first frame, such as the -1 of a
  // stopped animation; with count 5, frame 4 gives next 5 and so kFirstTrayFrame.
  return next >= count || next < kFirstTrayFrame ? kFirstTrayFrame : next;
}

int BuiltinTrayIconResource(int slot) {
  // Slots 0..2 map one to one from IDI_TRAY_NORMAL, and 3 and 4 reuse the normal picture. From
  // slot 5 on, two slots share each resource: 5 and 6 give IDI_TRAY_NORMAL+3, and 7 and 8 give +4.
  if (slot < 0 || slot >= kBuiltinTrayIcons) return 0;
  if (slot <= 2) return IDI_TRAY_NORMAL + slot;
  if (slot <= 4) return IDI_TRAY_NORMAL;
  return IDI_TRAY_NORMAL + (slot + 1) / 2;
}

// The count comes from ExtractIconExW with index -1, so a file must hold at least five icons, and
// an error result of 0 fails as well.
int IconFileCountUsable(int count) { return count > 4; }

// Returns the client message to post, or 0 for anything but mouse-button messages. Client
// coordinates are moved to the screen by the tip's origin, and non-client ones are already on the
// screen and get the matching client number. Example: pt (5,3) with tip origin (100,200) and owner
// origin (90,150) gives out (15,53).
UINT MapToolTipMouseMessage(UINT message, POINT pt, POINT tipClientOrigin, POINT ownerClientOrigin, POINT* out) {
  POINT screen;
  if (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK) {
    screen = POINT{pt.x + tipClientOrigin.x, pt.y + tipClientOrigin.y};
  } else if (message >= WM_NCLBUTTONDOWN && message <= WM_NCMBUTTONDBLCLK) {
    screen = pt;
    message += WM_LBUTTONDOWN - WM_NCLBUTTONDOWN;
  } else {
    return 0;
  }
  *out = POINT{screen.x - ownerClientOrigin.x, screen.y - ownerClientOrigin.y};
  return message;
}

// --- icon set -----------------------------------------------------------------------------------

static void DestroyIconsOfSet() {
  // The icons are destroyed, but the array and Count stay; the entries are zeroed so built-in
  // slots can be loaded again lazily.
  TrayState& t = Tr();
  for (int i = 0; t.Icons && i < t.Count; ++i)
    if (t.Icons[i]) DestroyIcon(t.Icons[i]);
  if (t.Icons) ZeroMemory(t.Icons, t.Count * sizeof(HICON));
}

static int SizeIconArray(int count) {
  TrayState& t = Tr();
  HANDLE heap = GetProcessHeap();
  // Resizing keeps the old contents and zeroes any added entries; on failure the old array and
  // Count stay unchanged.
  void* p = t.Icons ? HeapReAlloc(heap, HEAP_ZERO_MEMORY, t.Icons, count * sizeof(HICON))
                    : HeapAlloc(heap, HEAP_ZERO_MEMORY, count * sizeof(HICON));
  if (!p) return 0;
  t.Icons = (HICON*)p;
  t.Count = count;
  return 1;
}

static int LoadIconFile(const wchar_t* file) {
  TrayState& t = Tr();
  int count = (int)ExtractIconExW(file, -1, nullptr, nullptr, 0);
  if (!IconFileCountUsable(count) || !SizeIconArray(count)) return 0;
  t.Builtin = 0;
  // Large ones too: some systems hand out no small icons without them.
  HICON* large = (HICON*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof(HICON));
  // On failure the array stays sized for the file and empty, and LoadIconSet then falls back to
  // the built-in set.
  if (!large) return 0;
  int got = (int)ExtractIconExW(file, 0, large, t.Icons, (UINT)count);
  for (int i = 0; i < count; ++i)
    if (large[i]) DestroyIcon(large[i]);
  HeapFree(GetProcessHeap(), 0, large);
  // A partial set is thrown away: with Builtin cleared, TrayIconOfSlot would hand out a null icon
  // for any slot that is missing.
  int complete = got >= count;
  for (int i = 0; complete && i < count; ++i) complete = t.Icons[i] != nullptr;
  if (complete) return 1;
  DestroyIconsOfSet();
  return 0;
}

// Only the normal picture now: each costs about a millisecond of start-up,
// and the others may never be shown.
static int LoadBuiltinIcons() {
  if (!SizeIconArray(kBuiltinTrayIcons)) return 0;
  // With Builtin set, TrayIconOfSlot loads every other slot from resources the first time it is
  // asked for.
  Tr().Builtin = 1;
  TrayIconOfSlot(0);
  return 1;
}

static int LoadIconSet(const wchar_t* iconFile) {
  TrayState& t = Tr();
  // Old icons go first; the array is kept and resized by whichever loader succeeds.
  DestroyIconsOfSet();
  if (!t.Icons && !SizeIconArray(kBuiltinTrayIcons)) return 0;
  int ok = iconFile && iconFile[0] && LoadIconFile(iconFile);
  if (!ok) ok = LoadBuiltinIcons();
  // An animation frame left over from a larger set is brought back to the first frame.
  if (t.Frame >= t.Count) t.Frame = kFirstTrayFrame;
  return ok;
}

void PutTrayIconOnWindow() {
  TrayState& t = Tr();
  // Slot 0 becomes the window class's small icon, which also applies to other windows of that
  // class.
  if (g_App.MainWnd && t.Icons && t.Count > 0 && t.Icons[0])
    SetClassLongPtrW(g_App.MainWnd, GCLP_HICONSM, (LONG_PTR)t.Icons[0]);
}

int LoadTrayIcons(const wchar_t* iconFile) {
  int ok = LoadIconSet(iconFile);
  if (ok) PutTrayIconOnWindow();
  return ok;
}

int LoadSettingsTrayPictures() {
  const SettingsState& s = g_App.Settings;
  wchar_t* file = nullptr;
  // A file is used only with DISP_TRAY_ICON_FILE on and a non-empty name; the expanded path is
  // heap memory, freed once loading is done.
  if ((s.DispOption & DISP_TRAY_ICON_FILE) && s.TrayIconFile && s.TrayIconFile[0]) file = ExpandFullPath(s.TrayIconFile);
  int ok = LoadIconSet(file);
  if (file) HeapFree(GetProcessHeap(), 0, file);
  return ok;
}

int LoadSettingsTrayIcons() {
  int ok = LoadSettingsTrayPictures();
  if (ok) PutTrayIconOnWindow();
  return ok;
}

void FreeTrayIcons() {
  TrayState& t = Tr();
  DestroyIconsOfSet();
  if (t.Icons) HeapFree(GetProcessHeap(), 0, t.Icons);
  t.Icons = nullptr;
  t.Count = 0;
  // After this, TrayIconOfSlot returns null until a set is loaded again.
  t.Builtin = 0;
}

// --- the icon -------------------------------------------------------------------------------------

static int IsOneShot() { return (g_App.RunState & RS_N_MODE) != 0; }
static int TrayWanted() { return (g_App.Settings.DispOption & DISP_TRAY_ICON) != 0; }

HICON TrayIconOfSlot(int slot) {
  TrayState& t = Tr();
  if (!t.Icons || slot < 0 || slot >= t.Count) return nullptr;
  // A file set returns the slot as it is. A built-in slot still empty is loaded at small-icon
  // size.
  if (t.Icons[slot] || !t.Builtin) return t.Icons[slot];
  HINSTANCE inst = g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr);
  HICON icon = (HICON)LoadImageW(inst, MAKEINTRESOURCEW(BuiltinTrayIconResource(slot)), IMAGE_ICON,
                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0);
  // The animation steps from the ticker's thread: one loader wins.
  if (icon && InterlockedCompareExchangePointer((void**)&t.Icons[slot], icon, nullptr) != nullptr) DestroyIcon(icon);
  // Every caller returns whatever the slot holds, and any copy that lost the race has already been
  // destroyed.
  return t.Icons[slot];
}

static int StateSlot() {
  return TrayStateIconIndex(g_PowerSave.KeepAwake != 0, (g_App.Settings.Status & STATUS_RESTRICTED) != 0,
                            (g_App.RunState & RS_HOOKS_ON) != 0);
}

static void InitNotifyData(NOTIFYICONDATAW* nid) {
  ZeroMemory(nid, sizeof *nid);
  nid->cbSize = sizeof *nid;
  // At shutdown the window is gone, but the icon is still filed under it.
  nid->hWnd = g_App.MainWnd ? g_App.MainWnd : Tr().Owner;
  nid->uID = kTrayIconId;
}

static int ModifyIcon(int slot) {
  NOTIFYICONDATAW nid;
  InitNotifyData(&nid);
  nid.uFlags = NIF_ICON;
  nid.hIcon = TrayIconOfSlot(slot);
  // A failed change sets Tick to kTickRetrySoon, so the ticker's 5-minute duties run within a
  // second.
  if (NotifyIcon(NIM_MODIFY, &nid)) return 1;
  InterlockedExchange(&g_App.Ticker.Tick, kTickRetrySoon);
  return 0;
}

int SetTrayIconState(int how) {
  // In N mode the tray is never touched; when no tray icon is wanted, only deletion gets through.
  if (IsOneShot()) return 0;
  if (!TrayWanted() && how != TRAY_DELETE) return 0;
  TrayState& t = Tr();
  NOTIFYICONDATAW nid;
  InitNotifyData(&nid);
  switch (how) {
    case TRAY_DELETE:
      // The flag is cleared even when the deletion fails, so balloons and refreshes stop at once.
      InterlockedAnd(&g_App.RunState, ~RS_TRAY_ADDED);
      return NotifyIcon(NIM_DELETE, &nid) ? 1 : 0;
    case TRAY_ADD:
      nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
      nid.uCallbackMessage = WMA_TRAY;
      nid.hIcon = TrayIconOfSlot(StateSlot());
      lstrcpynW(nid.szTip, kTrayTip, ARRAYSIZE(nid.szTip));
      if (!NotifyIcon(NIM_ADD, &nid)) return 0;
      // Owner keeps the window the icon was filed under, which InitNotifyData uses once MainWnd is
      // gone.
      t.Owner = nid.hWnd;
      InterlockedOr(&g_App.RunState, RS_TRAY_ADDED);
      return 1;
    case TRAY_STATE:
      return ModifyIcon(StateSlot());
    case TRAY_ANIMATE:
      InterlockedExchange(&t.Frame, kFirstTrayFrame);
      // Countdown 1 has the next AdvanceTrayAnimation call step the frame.
      InterlockedExchange(&t.Countdown, 1);
      return ModifyIcon(kFirstTrayFrame);
    case TRAY_STOP:
      // Frame -1 means no animation; the tick is also set so the 5-minute duties run within a
      // second.
      InterlockedExchange(&t.Frame, -1);
      InterlockedExchange(&g_App.Ticker.Tick, kTickRetrySoon);
      return ModifyIcon(StateSlot());
    case TRAY_NEXT: {
      LONG next = NextTrayFrame(t.Frame, t.Count);
      InterlockedExchange(&t.Frame, next);
      return ModifyIcon(next);
    }
    default:
      return 0;
  }
}

// The failed change has the ticker send the picture again within a
// second; a tray that lost the icon (it restarted, or the system slept)
// needs it added again, or every retry fails the same way. Only while the
// window it is filed under lives: at the end the tray has dropped the icon
// of the window gone, and one added then would outlive the launcher. A
// change that failed because the icon was deleted meanwhile adds nothing.
static void SendStatePictureOrAdd(LONG mustHave) {
  if (SetTrayIconState(TRAY_STATE)) return;
  HWND w = g_App.MainWnd;
  // mustHave is RS_TRAY_ADDED from a refresh; resume passes 0, so the icon is added again whatever
  // the flag says.
  if (w && IsWindow(w) && (g_App.RunState & mustHave) == mustHave) SetTrayIconState(TRAY_ADD);
}

void RefreshTrayStateIcon() {
  // Until the icon is added there is nothing to change (the hooks are set
  // before it is): a failed change would only have the ticker try again.
  if (!IsOneShot() && TrayWanted() && (g_App.RunState & RS_TRAY_ADDED)) SendStatePictureOrAdd(RS_TRAY_ADDED);
}

// TRAY_STOP leaves Frame at -1; TRAY_ANIMATE sets it to a real frame.
int IsTrayAnimating() { return Tr().Frame >= 0; }

void AdvanceTrayAnimation() {
  TrayState& t = Tr();
  if (t.Frame < 0) return;
  // Countdown is reset to 1, so each later call decrements it to 0 and steps: while animating, the
  // picture changes on every call.
  if (InterlockedDecrement(&t.Countdown) > 0) return;
  InterlockedExchange(&t.Countdown, 1);
  if (!IsOneShot() && TrayWanted()) SetTrayIconState(TRAY_NEXT);
}

void UpdateAllIcons() {
  // The wait cursor shows during the rebuild; the animation and the balloon mark the work and are
  // cleared after it.
  HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  int tray = !IsOneShot() && TrayWanted();
  if (tray) SetTrayIconState(TRAY_ANIMATE);
  ShowBalloonTextId(IDS_UPDATING_ICONS, 0);
  if (g_StoreOutlets.SaveIconCache) g_StoreOutlets.SaveIconCache(1);
  if (g_StoreOutlets.CalcMainWindowLayout) g_StoreOutlets.CalcMainWindowLayout();
  if (g_StoreOutlets.RepaintMainWindow) g_StoreOutlets.RepaintMainWindow(RP_FRAME | RP_TABS | RP_BUTTONS | RP_PUSH);
  if (g_StoreOutlets.PostResearch) g_StoreOutlets.PostResearch();
  // An empty title and text clear the balloon.
  ShowBalloonTip(L"", L"", 0);
  if (tray) SetTrayIconState(TRAY_STOP);
  // The outlet chooses the cursor when it is bound; otherwise the one from before comes back.
  if (g_StoreOutlets.UpdateCursor)
    g_StoreOutlets.UpdateCursor(0);
  else
    SetCursor(before);
}

void SetTrayBusyPicture(int busy) {
  if (IsOneShot() || !TrayWanted()) return;
  SetTrayIconState(busy ? TRAY_ANIMATE : TRAY_STOP);
}

// --- balloons -----------------------------------------------------------------------------------

int ShowBalloonTip(const wchar_t* title, const wchar_t* text, UINT timeMs) {
  // Balloons ride on the icon, so nothing is shown until the icon has been added.
  if (!(g_App.RunState & RS_TRAY_ADDED)) return 0;
  NOTIFYICONDATAW nid;
  InitNotifyData(&nid);
  nid.uFlags = NIF_INFO;
  lstrcpynW(nid.szInfoTitle, title ? title : L"", ARRAYSIZE(nid.szInfoTitle));
  lstrcpynW(nid.szInfo, text ? text : L"", ARRAYSIZE(nid.szInfo));
  nid.dwInfoFlags = NIIF_INFO;
  if (!NotifyIcon(NIM_MODIFY, &nid)) return 0;
  // With timeMs, TrayBalloonTimerProc clears the balloon later; 0 leaves it until something
  // replaces it.
  if (timeMs && g_App.MainWnd) SetTimer(g_App.MainWnd, TIMER_BALLOON, timeMs, TrayBalloonTimerProc);
  return 1;
}

void CALLBACK TrayBalloonTimerProc(HWND window, UINT, UINT_PTR id, DWORD) {
  // One-shot: the timer ends itself before it clears the balloon.
  KillTimer(window, id);
  ShowBalloonTip(L"", L"", 0);
}

void ShowBalloonTextId(int id, UINT timeMs) {
  wchar_t text[256];
  // The text is cut at 255 characters, and the tip name serves as the title.
  LoadLanguageString(id, text, ARRAYSIZE(text));
  ShowBalloonTip(kTrayTip, text, timeMs);
}

// --- clicks -----------------------------------------------------------------------------------------

static void ShowFromTray() {
  // Shows at the last position with auto-hide armed for this showing and keeps the current page.
  ShowLauncher(SHOW_LAST_POSITION | SHOW_AUTOHIDE | SHOW_FROM_OUTSIDE, 0, 0, kKeepCurrentPage, 1);
}

void OnTrayMessage(UINT m) {
  HWND w = g_App.MainWnd;
  if (!w) return;
  // Mouse callbacks go to the click outlet first; when it handles one, the pending tray-menu flag
  // is dropped.
  if (m >= WM_LBUTTONDOWN && m <= WM_MOUSEHWHEEL && g_TrayOutlets.DispatchTrayClick &&
      g_TrayOutlets.DispatchTrayClick(m)) {
    g_App.Wnd.Flags &= ~WSF_TRAY_MENU;
    // The double click's action ran: the single click waiting for it
    // must not show the launcher as well.
    if (m == WM_LBUTTONDBLCLK) KillTimer(w, TIMER_TRAYCLICK);
    return;
  }
  switch (m) {
    case WM_LBUTTONDOWN:
      if (IsWindowVisible(w)) {
        BringToForeground(w, 0);
      } else if (HWND dialog = GetTopOpenDialog()) {
        BringToForeground(dialog, 0);
      } else if (g_TrayOutlets.HasTrayDoubleClick && g_TrayOutlets.HasTrayDoubleClick()) {
        // With a double-click action bound, the single click waits one double-click time;
        // OnTrayClickTimer then shows the launcher unless a double click killed the timer first.
        SetTimer(w, TIMER_TRAYCLICK, GetDoubleClickTime(), nullptr);
      } else {
        ShowFromTray();
      }
      break;
    case WM_RBUTTONDOWN:
      // Marks the tray menu as pending between the press and the release.
      g_App.Wnd.Flags |= WSF_TRAY_MENU;
      break;
    case WM_RBUTTONUP:
      BringToForeground(w, 0);
      if (g_TrayOutlets.ShowTrayMenu) g_TrayOutlets.ShowTrayMenu();
      // When the launcher is hidden after the menu, all window flags are reset, not just the menu
      // bit.
      if (!IsWindowVisible(w)) g_App.Wnd.Flags = 0;
      break;
    default:
      break;
  }
}

void OnTrayClickTimer() {
  if (g_App.MainWnd) KillTimer(g_App.MainWnd, TIMER_TRAYCLICK);
  ShowFromTray();
}

void OnTaskbarCreated() {
  // The taskbar was created again, so the icon is added back when it is wanted.
  if (!IsOneShot() && TrayWanted()) SetTrayIconState(TRAY_ADD);
}

void RestoreTrayIconAfterResume() {
  if (!IsOneShot() && TrayWanted()) SendStatePictureOrAdd(0);
}

// --- tooltip window -------------------------------------------------------------------------------

static UINT CurrentMouseKeys() {
  // Builds the MK_ bits that a client mouse message's wParam carries; only the three buttons,
  // Shift and Control are read.
  UINT k = 0;
  if (GetKeyState(VK_LBUTTON) < 0) k |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) k |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) k |= MK_MBUTTON;
  if (GetKeyState(VK_SHIFT) < 0) k |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) k |= MK_CONTROL;
  return k;
}

LRESULT CALLBACK ToolTipSubclassProc(HWND tip, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC own = Tr().ToolTipProc;
  if (message == WM_NCDESTROY) {
    // The original procedure is put back before the window ends, and the stored handle is
    // forgotten if it is this tip.
    SetWindowLongPtrW(tip, GWLP_WNDPROC, (LONG_PTR)own);
    if (Tr().ToolTip == tip) Tr().ToolTip = nullptr;
  } else if ((message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK) ||
             (message >= WM_NCLBUTTONDOWN && message <= WM_NCMBUTTONDBLCLK)) {
    if (HWND owner = g_App.MainWnd) {
      POINT tipOrigin = {0, 0}, ownerOrigin = {0, 0}, at;
      POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
      ClientToScreen(tip, &tipOrigin);
      ClientToScreen(owner, &ownerOrigin);
      if (UINT forward = MapToolTipMouseMessage(message, pt, tipOrigin, ownerOrigin, &at)) {
        // A non-client message's wParam is a hit-test code; its client
        // equivalent carries the key state instead.
        WPARAM keys = forward == message ? wParam : CurrentMouseKeys();
        // Coordinates are packed as signed 16-bit values, so points left of or above the owner
        // stay negative.
        PostMessageW(owner, forward, keys, MAKELPARAM((WORD)(short)at.x, (WORD)(short)at.y));
      }
    }
  }
  // Every message, forwarded or not, still reaches the tooltip's own procedure.
  return own ? CallWindowProcW(own, tip, message, wParam, lParam) : DefWindowProcW(tip, message, wParam, lParam);
}

int CreateToolTip() {
  TrayState& t = Tr();
  HWND owner = g_App.MainWnd;
  // Destroying the old tip also runs its WM_NCDESTROY, which clears t.ToolTip.
  if (t.ToolTip) DestroyWindow(t.ToolTip);
  t.ToolTip = nullptr;
  DWORD style = WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP;
  if (g_App.Settings.DispOption & DISP_TOOLTIPS_BALLOON) style |= TTS_BALLOON;
  HINSTANCE inst = g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr);
  if (!EnsureCommonControls()) return 0;
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", style, 0, 0, 10, 10, owner, nullptr, inst, nullptr);
  if (!tip) return 0;
  SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The returned old procedure is what ToolTipSubclassProc chains to.
  t.ToolTipProc = (WNDPROC)SetWindowLongPtrW(tip, GWLP_WNDPROC, (LONG_PTR)ToolTipSubclassProc);
  // TipsDelay is the initial delay, and the reshow delay is 0, so moving between tools shows tips
  // at once.
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(g_App.Settings.TipsDelay, 0));
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_RESHOW, 0);
  int width = g_App.Settings.TipsWidth;
  // A TipsWidth of 0 becomes -1, which lifts the width limit.
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, width ? width : -1);
  // The tip starts inactive while the launcher is hidden; per ticker.h, auto-hide's AH_MARK_ACTIVE
  // step activates it.
  if (!owner || !IsWindowVisible(owner)) SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  t.ToolTip = tip;
  return 1;
}
