#!/usr/bin/env bash
# Runs the x86-64 test suites of a build folder through ctest under Xvfb.
set -uo pipefail
build=${1:?build folder}
root=$(cd "$(dirname "$0")/.." && pwd)
export VANTREL_WINEPREFIX=${VANTREL_WINEPREFIX:-$root/build/wineprefix}
shift
# Every place the launcher looks for its settings, in the order it looks:
# Data\ (and Data\<user>\) beside the built program, then the shared
# prefix's common and per-user AppData\Vantrel; and the staged program
# folders a package is made from. Each file with its size and time.
data_files() {
  local d
  for d in "$build/Data" "$VANTREL_WINEPREFIX/drive_c/ProgramData/Vantrel" \
           "$VANTREL_WINEPREFIX"/drive_c/users/*/AppData/Roaming/Vantrel "$root"/dist/*/Data; do
    [ -e "$d" ] && find "$d" -printf '%p %s %T@\n'
  done | LC_ALL=C sort
}
data_before=$(data_files)
# Each program stops 20 s before ctest's limit of 600 s (e2e: 1200 s, set
# by the suite), so a hang still prints the test it hung in.
export VN_RUN_TIMEOUT=${VN_RUN_TIMEOUT:-580}
# A run that finds no tests (a build with the tests off, a -R that matches
# nothing) fails: it checked nothing.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$build" --output-on-failure --no-tests=error \
  -j"$(nproc)" "$@"
rc=$?
# The lines of each failed check once more at the end, where a cut log keeps them.
log=$build/Testing/Temporary/LastTest.log
if [ "$rc" != 0 ] && [ -f "$log" ]; then
  failed=$(grep -a -A7 ': Failure$' "$log" | head -150)
  [ -n "$failed" ] && printf '%s\n%s\n' "---- failed checks ----" "$failed"
fi
WINEPREFIX=$VANTREL_WINEPREFIX wineserver -k 2>/dev/null
for p in "$VANTREL_WINEPREFIX".*/; do   # suites with prefixes of their own
  [ -d "$p/drive_c" ] && WINEPREFIX=${p%/} wineserver -k 2>/dev/null
done
# Tests write only below their own temporary folders and prefixes: settings
# left where the launcher looks would be what `make run` starts with.
left=$(LC_ALL=C comm -13 <(echo "$data_before") <(data_files) | sed 's/ [^ ]* [^ ]*$//')
if [ -n "$left" ]; then
  echo "run-tests: the tests wrote where the launcher looks for its settings:"
  echo "$left" | sed 's/^/run-tests:   /'
  rc=1
fi
exit $rc
