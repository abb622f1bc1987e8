#!/usr/bin/env bash
# Packs one staged program folder behind the package program of its
# processor, with the shipped header: extracted into the temporary folder,
# Setup.exe run, then removed.
#   make-dist-packages.sh PACKAGE_PROGRAM STAGED_FOLDER OUT
set -euo pipefail
program=${1:?package program}; staged=${2:?staged folder}; out=${3:?package to write}
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$staged/Setup.exe" ] || { echo "make-dist-packages: $staged/Setup.exe missing" >&2; exit 1; }
zip=$(mktemp -u "${out%.exe}.XXXXXX.zip")
trap 'rm -f "$zip"' EXIT
(cd "$staged" && zip -q -r -X "$zip" .)
python3 "$here/make-package.py" "$program" "$zip" "$out" \
  --destination '%temp%' --command setup.exe --delete --skip-confirmation --overwrite
python3 "$here/make-package.py" --check "$out"
