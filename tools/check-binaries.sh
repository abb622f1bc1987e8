#!/usr/bin/env bash
# Checks that every built program and library imports only Windows system DLLs
# (a fully static build), and prints what each one imports.
set -uo pipefail
build=${1:?build folder}; arch=${2:?x64|x86}
if [ "$arch" = x64 ]; then od=x86_64-w64-mingw32-objdump; else od=i686-w64-mingw32-objdump; fi
system='^(kernel32|user32|gdi32|gdiplus|comctl32|comdlg32|shell32|shlwapi|ole32|oleaut32|advapi32|version|netapi32|imm32|psapi|userenv|msimg32|powrprof|msvcrt|ws2_32|uxtheme|dwmapi|shcore|winmm|crypt32|bcrypt|secur32|rpcrt4|setupapi|wtsapi32|ntdll|api-ms-win-.*)\.dll$'
fail=0; n=0
while IFS= read -r f; do
  n=$((n+1))
  bad=$($od -p "$f" | awk '/DLL Name:/{print tolower($3)}' | grep -Ev "$system")
  if [ -n "$bad" ]; then echo "check-binaries: $f imports non-system DLLs: $bad"; fail=1; fi
done < <(find "$build" -maxdepth 2 \( -name '*.exe' -o -name '*.dll' \) -not -path '*/CMakeFiles/*')
[ $n -gt 0 ] || { echo "check-binaries: nothing built in $build"; exit 1; }

# VnHook.dll: exactly the ten exports, undecorated on both arches, no COM
# import, and no shared section: a section of the image is one per machine,
# which every program of every signed-in user that loads the file could
# write; the library's data lives in a section of the session and user.
hook=$build/VnHook.dll
want='_VnCheckMouseCircle _VnCheckPtOnEdge _VnClearAdminReq _VnGetAdminReq _VnGetDllVersion _VnIsExplorerWindow _VnOperateKeyboardHook _VnOperateMouseHook _VnSetAdminReq _VnSetDllData'
if [ ! -f "$hook" ]; then
  echo "check-binaries: $hook missing"; fail=1
else
  got=$($od -p "$hook" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[/{print $3}' | sort | xargs)
  if [ "$got" != "$want" ]; then
    echo "check-binaries: $hook exports '$got', expected '$want'"; fail=1
  fi
  # It is mapped into every program that receives input: COM must not come
  # with it (it loads ole32 itself when a click needs UI Automation).
  com=$($od -p "$hook" | awk '/DLL Name:/{print tolower($3)}' | grep -E '^(ole32|oleaut32)\.dll$' | xargs)
  if [ -n "$com" ]; then
    echo "check-binaries: $hook imports $com"; fail=1
  fi
  shared=$($od -h "$hook" | awk '/^ *[0-9]+ /{name=$2; getline; if ($0 ~ /SHARED/) print name}' | xargs)
  if [ -n "$shared" ]; then
    echo "check-binaries: $hook has shared sections: $shared"; fail=1
  fi
  [ $fail -eq 0 ] && echo "check-binaries: $hook exports the ten entry points, imports no COM, shares no section"
fi
# The launcher, its helper and the hook library keep every section on a
# page boundary in the file too: Wine maps such an image page by page as it
# is used, and reads any other one whole at every start. So does the bare
# program the start-up benchmark compares the launcher with.
for f in Vantrel.exe VnAdmin.exe VnHook.dll bench_bare.exe; do
  [ -f "$build/$f" ] || { echo "check-binaries: $build/$f missing"; fail=1; continue; }
  if msg=$(python3 -c '
import struct, sys
d = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", d, 0x3C)[0]
count, opt = struct.unpack_from("<HH", d, pe + 6)[0], struct.unpack_from("<H", d, pe + 20)[0]
align = struct.unpack_from("<I", d, pe + 24 + 36)[0]
bad = []
at = pe + 24 + opt
for i in range(count):
    name = d[at:at + 8].rstrip(b"\0").decode(errors="replace")
    rsize, raw = struct.unpack_from("<II", d, at + 16)
    if rsize and raw % 4096: bad.append("%s at %#x" % (name, raw))
    at += 40
if align != 4096 or bad:
    raise SystemExit("file alignment %#x, sections off a page: %s" % (align, ", ".join(bad) or "none"))
' "$build/$f" 2>&1); then :; else echo "check-binaries: $f is not page-aligned in its file ($msg)"; fail=1; fi
done
[ $fail -eq 0 ] && echo "check-binaries: Vantrel.exe, VnAdmin.exe, VnHook.dll and bench_bare.exe have their sections on page boundaries"
# VnAdmin.exe: starts elevated (requireAdministrator in its embedded
# manifest) with the launcher's Windows 10, DPI and common-controls entries,
# version 4.2.2.0; the launcher itself never asks for elevation.
res="$(dirname "$0")/pe-resource.py"
admin=$build/VnAdmin.exe
if [ ! -f "$admin" ]; then
  echo "check-binaries: $admin missing"; fail=1
else
  am=$(python3 "$res" "$admin" 24 1) || { echo "check-binaries: $admin has no manifest"; fail=1; }
  lm=$(python3 "$res" "$build/Vantrel.exe" 24 1) || { echo "check-binaries: Vantrel.exe has no manifest"; fail=1; }
  grep -q 'requestedExecutionLevel level="requireAdministrator"' <<<"$am" ||
    { echo "check-binaries: $admin does not request requireAdministrator"; fail=1; }
  if grep -q 'requireAdministrator\|highestAvailable' <<<"$lm"; then
    echo "check-binaries: Vantrel.exe asks for elevation"; fail=1
  fi
  for entry in 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' 'dpiAware xmlns' 'dpiAwareness xmlns' \
               'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'; do
    a=$(grep -F "$entry" <<<"$am" | xargs); l=$(grep -F "$entry" <<<"$lm" | xargs)
    if [ -z "$a" ] || [ "$a" != "$l" ]; then echo "check-binaries: $admin manifest differs from the launcher's at: $entry"; fail=1; fi
  done
  ver=$(python3 "$res" "$admin" 16 | python3 -c '
import struct, sys
d = sys.stdin.buffer.read(); i = d.find(struct.pack("<I", 0xFEEF04BD))
if i < 0: sys.exit(1)
ms, ls = struct.unpack_from("<II", d, i + 8)
print("%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))') || ver=none
  [ "$ver" = 4.2.2.0 ] || { echo "check-binaries: $admin has version $ver, not 4.2.2.0"; fail=1; }
  [ $fail -eq 0 ] && echo "check-binaries: $admin requests requireAdministrator, manifest entries as the launcher's, version $ver"
fi
# The sample plug-in, built from the public plug-in header alone: its one
# export is the plain name the launcher asks for (no stdcall "@12" on x86).
sample=$build/fixtures/plugins/Sample_good.dll
if [ -f "$sample" ]; then
  got=$($od -p "$sample" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[/{print $3}' | xargs)
  if [ "$got" != VnPluginEventHandler ]; then
    echo "check-binaries: $sample exports '$got', expected 'VnPluginEventHandler'"; fail=1
  else
    echo "check-binaries: $sample exports VnPluginEventHandler undecorated"
  fi
fi
# The package program: its own dialogs, a manifest that never asks for
# elevation, common controls 6, and no import of the common controls (they
# are loaded from the system folder by full path, never from beside it).
if [ "$arch" = x64 ]; then sfx=$build/mobral64W.exe; else sfx=$build/mobralW.exe; fi
if [ ! -f "$sfx" ]; then
  echo "check-binaries: $sfx missing"; fail=1
else
  pm=$(python3 "$res" "$sfx" 24 1) || { echo "check-binaries: $sfx has no manifest"; fail=1; }
  grep -q 'level="asInvoker"' <<<"$pm" || { echo "check-binaries: $sfx manifest does not run as invoker"; fail=1; }
  grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$pm" ||
    { echo "check-binaries: $sfx manifest lacks common controls 6"; fail=1; }
  for id in 103 204 1000 2007 2008; do
    python3 "$res" "$sfx" 5 $id >/dev/null 2>&1 || { echo "check-binaries: $sfx lacks dialog $id"; fail=1; }
  done
  if $od -p "$sfx" | awk '/DLL Name:/{print tolower($3)}' | grep -qx comctl32.dll; then
    echo "check-binaries: $sfx imports comctl32.dll"; fail=1
  fi
  [ $fail -eq 0 ] && echo "check-binaries: $sfx has its five dialogs, an invoker manifest with common controls 6, no comctl32 import"
fi
# Setup.exe and VnAdmin.exe run elevated, and Setup and the package run from
# folders others can write to (downloads, the temporary folder): they, and
# the hook library the helper maps, import only known DLLs, which Windows
# always takes from the system folder, never from beside the program. What
# else they need they load from the system folder by full path at run time.
# gdiplus (side-by-side) and difxapi are not protected that way everywhere.
known='^(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|comdlg32|imm32|msvcrt|psapi|rpcrt4|sechost|setupapi|shcore|ws2_32|combase|clbcatq|coml2|imagehlp|msctf|normaliz|nsi|wldap32|ntdll)\.dll$'
for prog in "$build/Setup.exe" "$build/VnAdmin.exe" "$build/VnHook.dll" "$sfx"; do
  [ -f "$prog" ] || { echo "check-binaries: $prog missing"; fail=1; continue; }
  other=$($od -p "$prog" | awk '/DLL Name:/{print tolower($3)}' | grep -Ev "$known" | xargs)
  if [ -n "$other" ]; then
    echo "check-binaries: $prog imports DLLs that are not known system DLLs: $other"; fail=1
  else
    echo "check-binaries: $prog imports known system DLLs only"
  fi
done
# The launcher loads the common dialogs, the common controls, the network
# library, GDI+, OLE and the shell when something first needs them:
# imported, they are set up at every start before its first line (the
# dialogs' printer support and the controls' class registration each cost
# tens of milliseconds under Wine). All but the dialogs and the network
# library are bound late through delay-import tables that name them.
late=$($od -p "$build/Vantrel.exe" | awk '/DLL Name:/{print tolower($3)}' |
  grep -E '^(comdlg32|comctl32|netapi32|gdiplus|ole32|oleaut32|shell32|shlwapi)\.dll$' | xargs)
named=1
for dll in COMCTL32 GDIPLUS OLE32 OLEAUT32 SHELL32 SHLWAPI; do
  grep -qa "$dll.dll" "$build/Vantrel.exe" || { echo "check-binaries: Vantrel.exe names no late-bound $dll.dll"; named=0; }
done
if [ -n "$late" ]; then echo "check-binaries: Vantrel.exe imports $late"; fail=1
elif [ $named -eq 0 ]; then fail=1
else echo "check-binaries: Vantrel.exe loads the common dialogs and controls, the network library, GDI+, OLE and the shell at first use"; fi
# Every slot of a late-bound library must start out pointing at its
# first-call thunk in the program's code: a slot left at zero is a call to
# address 0 (the x86 linker drops the stubs of functions called only
# through their slot).
nm=${od%objdump}nm
if ! $nm "$build/Vantrel.exe" | python3 -c '
import struct, sys
exe = sys.argv[1]
d = open(exe, "rb").read()
pe = struct.unpack_from("<I", d, 0x3C)[0]
count, = struct.unpack_from("<H", d, pe + 6)
opt_size, = struct.unpack_from("<H", d, pe + 20)
magic, = struct.unpack_from("<H", d, pe + 24)
wide = magic == 0x20B
base = struct.unpack_from("<Q", d, pe + 48)[0] if wide else struct.unpack_from("<I", d, pe + 52)[0]
sections = []
at = pe + 24 + opt_size
for i in range(count):
    vsize, va, rsize, raw = struct.unpack_from("<IIII", d, at + 8)
    flags, = struct.unpack_from("<I", d, at + 36)
    sections.append((va, max(vsize, rsize), raw, flags))
    at += 40
def read(rva, fmt):
    for va, size, raw, flags in sections:
        if va <= rva < va + size:
            return struct.unpack_from(fmt, d, raw + rva - va)[0]
    raise SystemExit("rva %x outside the image" % rva)
def in_code(va_abs):
    rva = va_abs - base
    return any(va <= rva < va + size and flags & 0x20000000 for va, size, raw, flags in sections)
ptr = "<Q" if wide else "<I"
step = 8 if wide else 4
bad = []
libs = 0
for line in sys.stdin:
    parts = line.split()
    if len(parts) != 3 or "__DELAY_IMPORT_DESCRIPTOR_" not in parts[2]:
        continue
    libs += 1
    desc = int(parts[0], 16) - base
    name = read(read(desc + 4, "<I"), "<16s").split(b"\0")[0].decode()
    iat, names = read(desc + 12, "<I"), read(desc + 16, "<I")
    i = 0
    while read(names + i * step, ptr):
        if not in_code(read(iat + i * step, ptr)):
            bad.append("%s slot %d" % (name, i))
        i += 1
if not libs:
    raise SystemExit("no late-bound libraries found")
if bad:
    raise SystemExit("slots not pointing at a thunk: " + ", ".join(bad[:10]))
' "$build/Vantrel.exe"; then
  echo "check-binaries: Vantrel.exe has late-bound slots that do not start at their thunks"; fail=1
else
  echo "check-binaries: every late-bound slot of Vantrel.exe starts at its thunk"
fi
# The stub carries nothing behind its image: a payload appended to it sits
# where the program looks for it (the last section's end).
if [ -f "$sfx" ]; then
  off=$(python3 -c '
import importlib.util, os, sys
spec = importlib.util.spec_from_file_location("mp", sys.argv[1])
mp = importlib.util.module_from_spec(spec); spec.loader.exec_module(mp)
data = open(sys.argv[2], "rb").read()
print(mp.payload_offset(data), len(data))' "$(dirname "$0")/make-package.py" "$sfx")
  set -- $off
  if [ "$1" != "$2" ]; then echo "check-binaries: $sfx payload offset $1, file size $2"; fail=1
  else echo "check-binaries: $sfx payload offset is its size ($2)"; fi
fi
[ $fail -eq 0 ] && echo "check-binaries: $n $arch binaries import only system DLLs"
exit $fail
