#!/usr/bin/env bash
# Runs one test program on an X display and in a Wine prefix of its own, so
# that it can run beside the other suites: the mouse pointer, the window in
# front and the chain of input hooks are one per display and prefix.
#   isolated-run.sh [--unmanaged] <name> <display to search from> <program> [args]
# --unmanaged: Wine manages the windows itself. Without a window manager a
# managed window waits about 2 s for each hide; a suite that opens and closes
# hundreds of dialogs takes that option.
set -u
unmanaged=
[ "${1:-}" = --unmanaged ] && { unmanaged=1; shift; }
name=${1:?name}; display=${2:?display}; shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
export VANTREL_WINEPREFIX=${VANTREL_WINEPREFIX:-$root/build/wineprefix}.$name
if [ -n "$unmanaged" ] && [ ! -f "$VANTREL_WINEPREFIX/.vantrel-unmanaged" ]; then
  "$root/tools/wine-run.sh" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null &&
    touch "$VANTREL_WINEPREFIX/.vantrel-unmanaged"
  # That ran without a display: the desktop it started would leave every
  # later window without a graphics driver.
  WINEPREFIX=$VANTREL_WINEPREFIX wineserver -k 2>/dev/null
fi
xvfb-run -a -n "$display" -s "-screen 0 1280x1024x24" "$root/tools/wine-run.sh" "$@"
rc=$?
WINEPREFIX=$VANTREL_WINEPREFIX wineserver -k 2>/dev/null
exit $rc
