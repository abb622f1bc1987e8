#!/usr/bin/env bash
# Runs a Windows program of a test through wine-run.sh and passes when it
# ended as expected: with the exit code given (or any but 0: nonzero) and
# a line of its output matching each pattern (extended regular expression).
#   expect-run.sh <code|nonzero> [pattern ...] -- <program> [args]
# ctest alone cannot ask for both: a pass pattern makes it ignore the code.
set -u
want=${1:?exit code}; shift
patterns=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do patterns+=("$1"); shift; done
[ "${1:-}" = -- ] || { echo "expect-run: no -- before the program" >&2; exit 2; }
shift
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp "${TMPDIR:-/tmp}/vnexpect.XXXXXX")
"$root/tools/wine-run.sh" "$@" >"$out" 2>&1
rc=$?
cat "$out"
ok=1
case $want in
  nonzero) [ "$rc" != 0 ] || { echo "expect-run: $1 ended with 0, expected a failure"; ok=; } ;;
  *) [ "$rc" = "$want" ] || { echo "expect-run: $1 ended with $rc, expected $want"; ok=; } ;;
esac
for p in "${patterns[@]}"; do
  tr -d '\r' <"$out" | grep -Eq -- "$p" || { echo "expect-run: no line of its output matches: $p"; ok=; }
done
rm -f "$out"
[ -n "$ok" ]
