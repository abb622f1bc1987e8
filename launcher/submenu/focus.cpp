// Whether the open tree stays when the launcher's focus check asks: the
// user still works in it, or something of it is under way (a handler with
// its box or popup menu up, a drag, a build) that a close must not cut off.
#include <vector>

#include "render/hittest.h"
#include "submenu/drag.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"

const DWORD kSmRebuildHoldMs = 2000;

int SubMenuTreeHeld(const SmFocusView& v) {
  if (v.Count <= 0) return 1;
  // A level on its way before anything shows: nothing to leave yet.
  if ((v.Creating || v.Building) && !v.RootVisible) return 1;
  if (v.Dragging || v.RenameFront) return 1;
  for (int i = 0; i < v.Count; ++i) {
    const SmFocusLevel& l = v.Levels[i];
    if (l.Front || l.Busy || l.DragOver || l.Rebuilding || l.CursorInBody) return 1;
  }
  return 0;
}

int SubMenusHoldFocus(HWND front, POINT cursor) {
  if (!g_SmTree.Open || !g_SmTree.Count) return -1;
  std::vector<SmFocusLevel> levels(g_SmTree.Count);
  SmFocusView v = {};
  v.Creating = (g_SmTree.State & SMTS_CREATING) != 0;
  v.Building = g_SmBuilders > 0;
  v.RootVisible = IsWindowVisible(g_SmTree.Stack[0]->Window);
  v.Dragging = (g_SmTree.State & SMTS_DRAGGING) != 0;
  v.RenameFront = front && IsSmRenameOpen() && front == SmRenameBox();
  v.Levels = levels.data();
  v.Count = g_SmTree.Count;
  for (int i = 0; i < g_SmTree.Count; ++i) {
    OpenMenu* m = g_SmTree.Stack[i];
    SmFocusLevel& l = levels[i];
    HWND w = m->Window;
    // A window the level owns (its rename box) counts as the level.
    l.Front = front && w && (front == w || GetWindow(front, GW_OWNER) == w);
    l.Busy = (m->State & (SMS_IN_BUTTON | SMS_CLOSING)) != 0;
    l.DragOver = IsSmDropOver(w);
    int visible = w && IsWindowVisible(w);
    // Shown and built again: the build's end brings it to the front. A
    // build that does not end (a share that does not answer) holds the
    // menus no longer than a build takes.
    l.Rebuilding = visible && SubMenuBuilding(m) && GetTickCount() - m->BuildStartTick < kSmRebuildHoldMs;
    RECT body;
    if (visible && GetWindowRect(w, &body)) {
      ShrinkByShadowArea(&body, SHADOW_SUBMENU, m->Dpi);
      l.CursorInBody = PtInRect(&body, cursor) != 0;
    }
  }
  return SubMenuTreeHeld(v);
}
