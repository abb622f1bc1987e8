#!/usr/bin/env bash
# Stages the program folder of one architecture from a build folder: the four
# programs and the folders the installer copies (Languages, Skins, and
# Plugins and Docs when the build made them).
set -euo pipefail
build=${1:?build folder}; out=${2:?dist folder}
for f in Vantrel.exe VnHook.dll VnAdmin.exe Setup.exe Languages/English.dll Languages/Language.ini Skins; do
  [ -e "$build/$f" ] || { echo "stage-dist: $f missing in $build" >&2; exit 1; }
done
rm -rf "$out"; mkdir -p "$out"
cp "$build"/{Vantrel.exe,VnHook.dll,VnAdmin.exe,Setup.exe} "$out/"
for d in Languages Skins Plugins Docs; do
  if [ -d "$build/$d" ]; then cp -r "$build/$d" "$out/"; fi
done
echo "stage-dist: $out"; ls "$out"
