// Reading shortcut (.lnk) files. Safe on worker threads: the link is resolved
// with no window and no search, so a missing target never blocks.
#pragma once
#include <windows.h>

// What a shortcut holds; strings are process-heap blocks (null when absent).
struct ShortcutInfo {
  wchar_t* Target;
  wchar_t* IconLocation;
  int IconIndex;
  wchar_t* Arguments;
  wchar_t* WorkingDirectory;
  int ShowCmd;
  WORD HotKey;
  wchar_t* Comment;
};

// ReadShortcut flags.
enum { SHORTCUT_LINK_ONLY = 1 };

// 1 when the shortcut names a target; out is filled (and must be freed) only
// then. The target, arguments and comment come from the shell's property
// store of the file (the only source of an installer's advertised
// shortcut), else from the link itself. SHORTCUT_LINK_ONLY, for callers
// that want only the icon location: the link alone is read, and 1 when it
// loads, with a target or without one (a link to the computer).
int ReadShortcut(const wchar_t* path, ShortcutInfo* out, int flags = 0);
void FreeShortcutInfo(ShortcutInfo* info);

// The shell's item of a path (SHCreateItemFromParsingName); tests stand in
// an item whose property store they fill.
struct ShortcutPlatform {
  HRESULT(WINAPI* CreateShellItem)(PCWSTR path, IBindCtx* context, REFIID riid, void** out);
};
extern ShortcutPlatform g_ShortcutPlatform;
