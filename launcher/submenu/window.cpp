// The window of a level: painting, closing and destruction, the builder's
// notices, and the hand-over of keys and mouse messages to their handlers.
#include <windows.h>
#include <windowsx.h>
#include <imm.h>
#include <limits.h>

#include "core/hookbind.h"
#include "core/mainwnd.h"
#include "core/shellhelp.h"
#include "core/winhelpers.h"
#include "state.h"
#include "submenu/commands.h"
#include "submenu/drag.h"
#include "submenu/keys.h"
#include "submenu/mouse.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"

static OpenMenu* LevelOf(HWND w) {
  int i = FindLevelOfWindow(w);
  return i >= 0 ? g_SmTree.Stack[i] : nullptr;
}

static void Paint(HWND w, OpenMenu* m) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  if (!dc) return;
  RECT c;
  GetClientRect(w, &c);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = mem ? CreateCompatibleBitmap(dc, c.right, c.bottom) : nullptr;
  if (mem && bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    if (m && m->Items) RedrawSubMenu(mem, m);
    else FillRect(mem, &c, GetSysColorBrush(COLOR_MENU));
    BitBlt(dc, 0, 0, c.right, c.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
  }
  if (bmp) DeleteObject(bmp);
  if (mem) DeleteDC(mem);
  EndPaint(w, &ps);
}

static LRESULT OnClose(HWND w, OpenMenu* m) {
  if (!m) return DefWindowProcW(w, WM_CLOSE, 0, 0);
  if (SubMenuBuilderRunning(m) && !(m->State & SMS_DETACHED)) {
    StopSubMenuBuild(m);
    for (int i = 0; i < 10 && WaitForSingleObject(m->Builder, 10) != WAIT_OBJECT_0; ++i) {
    }
    if (SubMenuBuilderRunning(m)) return 1;
  }
  if (m->Level != g_SmTree.Count - 1) return 1;
  // The level entries are dragged from leaves the menus but its window
  // stays, hidden, until the drag ends: it holds the mouse.
  if (KeepSmDragSourceWindow(w)) {
    ShowWindow(w, SW_HIDE);
    DestroyOpenMenu(m);
    return 0;
  }
  DestroyWindow(w);
  return 0;
}

// build: the number of the build that finished, or 0 when a builder ended
// that a queued rebuild waits for.
static void OnWorkerDone(OpenMenu* m, WPARAM which, LPARAM build) {
  if (!m || (WPARAM)m != which) return;
  if (!build) {
    // The builder posts this just before it ends.
    if (m->State & (SMS_STOP | SMS_DETACHED)) return;
    if (m->RebuildQueued && m->Builder) WaitForSingleObject(m->Builder, 2000);
    if (m->RebuildQueued && !SubMenuBuilderRunning(m)) StartSubMenuBuilder(m);
    return;
  }
  // The thread may still look up icons; its handle stays until it ends.
  SubMenuBuilderRunning(m);
  if (m->State & (SMS_STOP | SMS_DETACHED)) {
    if (!(g_SmTree.State & SMTS_CLOSING)) PostMessageW(m->Window, WM_CLOSE, 0, 0);
    return;
  }
  // A newer build replaced this one: its items are not the level's.
  if ((LONG)build != m->BuildNumber || m->AdoptedBuild == m->BuildNumber) return;
  // Some shell folders enumerate fully only on the window's thread.
  if (!m->BuildResult) BuildSubMenuNow(m);
  AdoptBuiltItems(m);
}

static int TakeIconResult(SmItem* it, SmIconResult* r) {
  if (!it->Pidl || (it->Attributes & SMA_ICON_LOADED)) return 0;
  if (r->Icon) {
    if (it->Icon) DestroyIcon(it->Icon);
    it->Icon = r->Icon;
    r->Icon = nullptr;
  } else if (r->ImageIndex >= 0) {
    it->ImageIndex = r->ImageIndex;
  } else {
    return 0;
  }
  it->Attributes |= SMA_ICON_LOADED;
  return 1;
}

// Where the build's entry which stands now: a sort since may have moved it.
static int CurrentPlaceOf(const OpenMenu* m, int which) {
  int at = m->Places && which < m->ItemCount ? (int)m->Places[which] : which;
  if (at >= 0 && at < m->ItemCount && m->Items[at]->BuildIndex == which) return at;
  for (int i = 0; i < m->ItemCount; ++i)
    if (m->Items[i]->BuildIndex == which) return i;
  return -1;
}

// Deferred icons of the adopted build: which names an entry the builder
// filled in the level's icon set (by its place in the build), or -1 for the
// whole set, which the window then takes over. Nothing is taken from the
// message but the two numbers (any program may post one). Entry notices
// already queued are taken along, so a screenful of icons costs one redraw.
static void OnDeferredIcon(HWND w, OpenMenu* m, WPARAM which, LPARAM build) {
  int from = INT_MAX, to = -1, whole = 0;
  for (MSG next;;) {
    SmIconSet* set = m ? m->IconResults : nullptr;
    if (set && (LONG)build == m->BuildNumber && m->AdoptedBuild == (LONG)build && set->Build == (LONG)build &&
        set->Count == m->ItemCount) {
      if (which == (WPARAM)-1) {
        if (InterlockedCompareExchangePointer((PVOID volatile*)&m->IconResults, nullptr, set) == set) {
          for (int i = 0; i < set->Count; ++i) {
            int built = m->Items[i]->BuildIndex;
            if (built >= 0 && built < set->Count) TakeIconResult(m->Items[i], &set->Items[built]);
          }
          FreeSmIconSet(OwnersOf(m)->Heap, set);
          whole = 1;
        }
      } else if (which < (WPARAM)set->Count) {
        int at = CurrentPlaceOf(m, (int)which);
        if (at >= 0 && TakeIconResult(m->Items[at], &set->Items[which])) {
          if (at < from) from = at;
          if (at > to) to = at;
        }
      }
    }
    // Entries only: the whole set comes on its own turn.
    if (whole || !PeekMessageW(&next, w, WMA_SMREDRAWITEM, WMA_SMREDRAWITEM, PM_NOREMOVE) ||
        next.wParam == (WPARAM)-1)
      break;
    PeekMessageW(&next, w, WMA_SMREDRAWITEM, WMA_SMREDRAWITEM, PM_REMOVE);
    which = next.wParam;
    build = next.lParam;
  }
  if (whole) RefreshSubMenu(m);
  else if (to >= 0) RedrawSubMenuItems(m, from, to);
}

LRESULT CALLBACK SubMenuWndProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  OpenMenu* m = LevelOf(w);
  switch (message) {
    case WM_PAINT:
      // A layered level shows what was pushed from its back buffer.
      if (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED) return DefWindowProcW(w, message, wParam, lParam);
      Paint(w, m);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_CLOSE:
      return OnClose(w, m);
    case WM_DESTROY:
      RevokeSmDropTarget(w);
      ForgetSmRename(w);
      if (m) DestroyOpenMenu(m);
      return 0;
    case WM_CAPTURECHANGED:
      // Taken away in the middle of a move of buttons: nothing is dropped.
      if ((g_SmTree.State & SMTS_DRAGGING) && SmButtonMoveActive() && (HWND)lParam != w) CancelSubMenuDrag(1);
      return 0;
    case WMA_WORKERDONE:
      OnWorkerDone(m, wParam, lParam);
      return 0;
    case WMA_SMREDRAW:
      // wParam the level when posted; the window names its level itself,
      // since levels below may have closed since.
      if (m) DrawWholeSubMenu(m);
      return 0;
    case WMA_SMREDRAWITEM:
      OnDeferredIcon(w, m, wParam, lParam);
      return 0;
    case WM_ACTIVATE:
      // Typed letters select items: no input method in between.
      if (LOWORD(wParam) != WA_INACTIVE && !GetTopOpenDialog()) {
        if (HIMC imc = ImmGetContext(w)) {
          if (ImmGetOpenStatus(imc)) ImmSetOpenStatus(imc, FALSE);
          ImmReleaseContext(w, imc);
        }
      }
      return 0;
    case WMA_SMRENAME:
      if (m) BeginSmRename(m);
      return 0;
    case WMA_SMRENAMED:
      if (m) FinishSmRename(m, wParam);
      return 0;
    case WM_INITMENUPOPUP:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_MENUCHAR: {
      // The shell's owner-drawn submenus ("Send to", "Open with").
      LRESULT answer = 0;
      if (ForwardShellMenuMessage(message, wParam, lParam, &answer)) return answer;
      return DefWindowProcW(w, message, wParam, lParam);
    }
    case WM_ACTIVATEAPP:
      if (!wParam) CheckSubMenuFocus();
      return 0;
    case WM_NOTIFY:
      if (lParam && ((NMHDR*)lParam)->code == TTN_GETDISPINFOW) SubMenuTooltipText(w, (NMTTDISPINFOW*)lParam);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      SubMenuKeyDown(w, (UINT)wParam, 1);
      SetSubMenuCursor();
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      SubMenuKeyUp(w, 0, 1);
      SetSubMenuCursor();
      return 0;
    case WM_CHAR:
      SubMenuChar(w, (wchar_t)wParam, 1);
      return 0;
    case WM_SETCURSOR:
      SetSubMenuCursor();
      return TRUE;
    case WM_MOUSEMOVE: {
      if (!m && SmButtonMoveActive() && w == KeptSmDragSourceWindow()) {
        NoteSubMenuEventPoint(w, lParam, 0);
        SubMenuDragHover(1);
        return 0;
      }
      if (!m || !m->Items || IsSmRenameOpen()) return 0;
      TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, w, 0};
      TrackMouseEvent(&tme);
      NoteSubMenuEventPoint(w, lParam, 0);
      int moved = SubMenuMouseAction(m, WM_MOUSEMOVE);
      if (FindLevelOfWindow(w) < 0) return 0;
      if (SubMenuScrollButtonAction(m, WM_MOUSEMOVE) || moved) KillTimer(w, SM_TIMER_HOLD);
      if (!(g_SmTree.State & SMTS_DRAGGING) && g_App.MainWnd) {
        KillTimer(g_App.MainWnd, TIMER_PRESSHOLD);
        KillTimer(g_App.MainWnd, TIMER_DRAGHOVER_PAGE);
        KillTimer(g_App.MainWnd, TIMER_DRAGHOVER_MENU);
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      if (!m || !m->Items || IsSmRenameOpen()) return 0;
      for (UINT_PTR id = SM_TIMER_CASCADE; id <= SM_TIMER_SCROLL; ++id) KillTimer(w, id);
      {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(w, &p);
        NoteSubMenuEventPoint(w, MAKELPARAM(p.x, p.y), 0);
      }
      SubMenuMouseAction(m, WM_MOUSELEAVE);
      if (FindLevelOfWindow(w) >= 0) SubMenuScrollButtonAction(m, WM_MOUSELEAVE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_XBUTTONDOWN:
      NoteSubMenuEventPoint(w, lParam, 0);
      SubMenuMouseButton(w, message, wParam, 1);
      return message == WM_XBUTTONDOWN ? TRUE : 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      NoteSubMenuEventPoint(w, lParam, 1);
      SubMenuMouseButton(w, message, wParam, 1);
      return 0;
    default:
      return DefWindowProcW(w, message, wParam, lParam);
  }
}
