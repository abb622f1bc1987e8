// The one service table every plug-in receives with PE_INIT. Each service
// checks its arguments; those a plug-in may call from its own threads guard
// themselves (a try-lock that never waits, or the host lock).
#pragma once
#include <windows.h>

#include "plugins/vnplugin.h"

const PluginServices* GetPluginServices();

// A caption text lent without copy by the plug-in of module, or lying in
// its image, or lent by a plug-in not known, is dropped (the Caption
// setting shows again) before that library is freed; another plug-in's
// caption stays. 0 when a setter kept the caption busy throughout: it may
// still lend a text of that library, which must then stay loaded.
int ForgetPluginCaption(HMODULE module);

// How the caption service has the caption drawn: at once on the window's
// thread, else asked of that thread (only it draws into its back buffer).
// Tests watch and hold them.
struct CaptionSeams {
  void (*Redraw)();
  int (*Post)();  // posts WMA_CAPTIONREDRAW to the launcher window
  void (*Storing)();  // the caption's flag just taken by a setter
};
extern CaptionSeams g_CaptionSeams;

// Command ids the pin, restricted, view-mode and hook services post.
enum : int {
  CMD_PIN_TOGGLE = 40005,
  CMD_RESTRICT_TOGGLE = 40006,
  CMD_VIEWMODE1 = 40008,
  CMD_VIEWMODE2 = 40009,
  CMD_HOOK_TOGGLE = 40010,
};

// The posted message parameters of PostShowLauncher: every argument is a
// 16-bit value, so higher bits cannot spill into the neighbouring field.
void PackShowLauncher(int mode, int x, int y, int page, WPARAM* wParam, LPARAM* lParam);
