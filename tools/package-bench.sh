#!/usr/bin/env bash
# Package reader benchmark: makes a 200 MB deflate, Deflate64 and AES-256
# deflate archive of the same text-like data, and a deflate archive of the
# same data cut into 10 000 files (once, cached), then times
# package_bench.exe under Wine and, natively, Info-ZIP unzip -p and 7-Zip
# x -so on the same archives (best of three each, output discarded); and
# the refusal of 16 MB made of end signatures, or of end records whose
# directory lies 128 KiB behind them, and of 128 MB of nested archives (each
# end record's comment holding the ones behind it) or of end records whose
# directories lie at random places.
#   tools/package-bench.sh [build folder]   (default build/x64)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/x64}
work=$build/bench-package
password=Bench-Pass-28
mkdir -p "$work"
cd "$work"
if [ ! -f data.bin ]; then
  python3 - <<'PY'
import random
rng = random.Random(200)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(5000)]
with open("data.bin", "wb") as f:
    left = 200_000_000
    while left > 0:
        chunk = b" ".join(rng.choice(words) for _ in range(200000))[:left]
        f.write(chunk)
        left -= len(chunk)
PY
fi
[ -f deflate.zip ] || zip -q -X deflate.zip data.bin
[ -f deflate64.zip ] || 7zz a -tzip -bd -mm=Deflate64 -mx=5 deflate64.zip data.bin >/dev/null
if [ ! -f many.zip ]; then
  rm -rf many && mkdir many
  python3 - <<'PY'
with open("data.bin", "rb") as f:
    for i in range(10000):
        with open(f"many/{i:05}.txt", "wb") as out:
            out.write(f.read(20000))
PY
  (cd many && zip -q -X -r ../many.zip .)
  rm -rf many
fi
[ -f endsigs.bin ] || python3 -c 'open("endsigs.bin", "wb").write(b"PK\x05\x06" * (4 << 20))'
[ -f farends.bin ] || python3 -c '
import struct
record = b"PK\x05\x06" + bytes(8) + struct.pack("<IIH", 0x20000, 0, 0)
open("farends.bin", "wb").write(record * ((16 << 20) // len(record)))'
# 128 MB each: tiny archives, each end record's comment holding the ones
# behind it; and end records whose directories lie at random places.
[ -f nested128.bin ] || python3 -c '
import struct
unit = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, 0, 0, 0, 1, 0) + b"a"
unit += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0) + b"a"
unit += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, 47, 31, 0xFFFF)
count = (128 << 20) // len(unit)
last = unit[:-2] + struct.pack("<H", 0)
open("nested128.bin", "wb").write(unit * (count - 1) + last)'
[ -f randomends128.bin ] || python3 -c '
import random, struct
rng = random.Random(128)
with open("randomends128.bin", "wb") as f:
    for _ in range(16):
        f.write(b"".join(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, rng.getrandbits(32), rng.getrandbits(32), 0)
                         for _ in range((8 << 20) // 22)))'
[ -f aes256.zip ] || 7zz a -tzip -bd -mm=Deflate -mx=5 -mem=AES256 "-p$password" aes256.zip data.bin >/dev/null

best() {  # best wall time in ms of three runs of the command
  local b=""
  for _ in 1 2 3; do
    local s e
    s=$(date +%s%N)
    "$@" >/dev/null
    e=$(date +%s%N)
    local t=$(( (e - s) / 1000000 ))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
size=$(stat -c %s data.bin)
native() {
  local label=$1; shift
  local ms
  ms=$(best "$@")
  awk -v l="$label" -v s="$size" -v m="$ms" 'BEGIN { printf "%-28s %8.1f MB in %8.1f ms  %7.1f MB/s\n", l, s/1e6, m, s/1e3/m }'
}
echo "package reader (Wine):"
"$root/tools/wine-run.sh" "$build/package_bench.exe" "Z:$work/deflate.zip" - "Z:$work/deflate64.zip" - \
  "Z:$work/aes256.zip" "$password" "Z:$work/many.zip" - "Z:$work/endsigs.bin" '!' "Z:$work/farends.bin" '!' \
  "Z:$work/nested128.bin" '!' "Z:$work/randomends128.bin" '!' |
  tr -d '\r'
echo "native:"
native "unzip -p deflate.zip" unzip -p deflate.zip
native "7zz x -so deflate64.zip" 7zz x -so deflate64.zip
native "7zz x -so aes256.zip" 7zz x -so "-p$password" aes256.zip
native "unzip -p many.zip" unzip -p many.zip
