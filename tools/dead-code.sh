#!/usr/bin/env bash
# Lists the functions of the programs' own code (launcher, hook library,
# helper, installer, package, common) that nothing in the programs reaches:
# "dead" when no code or table reaches them at all, "tests" when only tests
# or tools (benchmarks, fuzz, vnsettings) do.
#
# A linker's --gc-sections cannot tell: on x86-64 every function's unwind
# entry (.pdata) keeps it. So the x86-64 code is built apart, unoptimised
# (no function vanishes into its callers) with a section per function and
# per datum, and the references between sections are read from the objects'
# relocations: a section is reached from the program entries, the hook
# library's exports and the static constructors, through every relocation
# of a reached section, and a function is reported by where its section
# stands.
#
# Usage: tools/dead-code.sh [build folder]   (default build/sweep; JOBS=3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/sweep}
jobs=${JOBS:-3}

if [ ! -f "$build/CMakeCache.txt" ]; then
  deps=$("$root/tools/build-deps.sh" x86_64)
  flags="-O0 -DNDEBUG -ffunction-sections -fdata-sections"
  cmake --no-warn-unused-cli -S "$root" -B "$build" -G "Unix Makefiles" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" \
    -DVANTREL_DEPS="$deps" -DCMAKE_CXX_FLAGS_RELEASE="$flags" -DCMAKE_C_FLAGS_RELEASE="$flags" >/dev/null
fi
cmake --build "$build" -j"$jobs" -- --no-print-directory >"$build/dead-code-build.log" 2>&1 ||
  { tail -n 30 "$build/dead-code-build.log"; exit 1; }

python3 - "$root" "$build" <<'EOF'
import concurrent.futures, os, re, subprocess, sys
from collections import defaultdict

root, build = sys.argv[1], sys.argv[2]
tool = 'x86_64-w64-mingw32-'

# Objects by the source they come from (CMakeFiles/<target>.dir/<source>.obj).
objects = []
for top, dirs, files in os.walk(os.path.join(build, 'CMakeFiles')):
    for f in files:
        if f.endswith('.obj') and '.dir' in top and not f.endswith('.rc.obj'):
            path = os.path.join(top, f)
            rel = path.split('.dir/', 1)[1][:-4]
            if rel.startswith(('tests/', 'tools/')):
                kind = 'test'
            elif rel.startswith(('launcher/', 'common/', 'hooklib/', 'admin/', 'setup/', 'package/')):
                kind = 'prod'
            else:
                continue
            objects.append((path, rel, kind))

# Symbols the linker or the system reach: program entries, exports.
entries = {'wWinMain', 'WinMain', 'wmain', 'main', 'DllMain', 'DllEntryPoint'}
for top, dirs, files in os.walk(root):
    dirs[:] = [d for d in dirs if not (top == root and d in ('build', 'dist', '.git'))]
    for f in files:
        if f.endswith('.def'):
            for line in open(os.path.join(top, f), errors='replace'):
                m = re.match(r'\s*(\w+)\s*(?:=\s*(\w+))?', line)
                if m and m.group(1) not in ('LIBRARY', 'EXPORTS'):
                    entries.add(m.group(2) or m.group(1))
# The delay-import libraries made at configure time call the binder.
late = os.path.join(build, 'late')
for f in sorted(os.listdir(late)) if os.path.isdir(late) else []:
    out = subprocess.run([tool + 'nm', '-u', os.path.join(late, f)], capture_output=True, text=True).stdout
    entries.update(line.split()[-1] for line in out.splitlines() if line.strip().startswith('U '))
root_sections = re.compile(r'^\.(ctors|dtors|init_array|fini_array|CRT\$|tls)')

sym_re = re.compile(r'^\[\s*\d+\]\(sec\s+(-?\d+)\)\(fl [^)]*\)\(ty\s+(\w+)\)\(scl\s+(\d+)\) \(nx \d+\) 0x[0-9a-f]+ (.+)$')
head_re = re.compile(r'^\s*(\d+)\s+(\S+)\s+[0-9a-f]{8}')

sections = {}                    # (obj, section) -> kind
funcs = defaultdict(list)        # (obj, section) -> [symbol]
comdat = set()                   # (obj, section) of inline and template code
globals_ = defaultdict(list)     # name -> [(obj, section)]
locals_ = {}                     # (obj, name) -> (obj, section)
relocs = defaultdict(set)        # (obj, section) -> {target value}
source = {}
def dump(path):
    return subprocess.run([tool + 'objdump', '-h', '-t', '-r', path], capture_output=True, text=True,
                          check=True).stdout

with concurrent.futures.ThreadPoolExecutor(int(os.environ.get('JOBS', '3'))) as pool:
    dumps = list(pool.map(dump, [o[0] for o in objects]))
for (path, rel, kind), out in zip(objects, dumps):
    source[path] = rel
    names = {}
    prev = None
    current = None
    for line in out.splitlines():
        m = re.match(r'^RELOCATION RECORDS FOR \[(.+)\]:$', line)
        if m:
            current = (path, m.group(1))
            continue
        if current:
            parts = line.split()
            if len(parts) == 3 and re.match(r'^[0-9a-f]+$', parts[0]):
                relocs[current].add(parts[2])
            continue
        m = head_re.match(line)
        if m:
            names[int(m.group(1)) + 1] = m.group(2)
            sections[(path, m.group(2))] = kind
            continue
        if line.startswith('AUX') and prev and 'comdat' in line and not line.rstrip().endswith('comdat 0'):
            comdat.add(prev)
            continue
        prev = None
        m = sym_re.match(line)
        if not m:
            continue
        sec, ty, scl, name = int(m.group(1)), m.group(2), int(m.group(3)), m.group(4)
        if sec <= 0 or sec not in names:
            continue
        where = (path, names[sec])
        if name == names[sec]:
            prev = where
            continue
        if scl == 2:
            globals_[name].append(where)
        locals_[(path, name)] = where
        if ty == '20' and names[sec].startswith('.text'):
            funcs[where].append(name)

def targets(where):
    path = where[0]
    for value in relocs.get(where, ()):
        if (path, value) in sections:
            yield (path, value)
        elif value in globals_:
            yield from globals_[value]      # every copy of an inline function
        elif (path, value) in locals_:
            yield locals_[(path, value)]

def reach(starts):
    seen, pending = set(starts), list(starts)
    while pending:
        for t in targets(pending.pop()):
            if t not in seen:
                seen.add(t)
                pending.append(t)
    return seen

prod_roots = [w for w, k in sections.items() if k == 'prod' and root_sections.match(w[1])]
for name in entries:
    prod_roots += [w for w in globals_.get(name, ()) if sections[w] == 'prod']
test_roots = [w for w, k in sections.items() if k == 'test']
by_prod = reach(prod_roots)
by_test = reach(test_roots)

everything = sorted({n for names in funcs.values() for n in names})
out = subprocess.run([tool + 'c++filt'], input='\n'.join(everything), capture_output=True, text=True).stdout
plain = dict(zip(everything, out.splitlines()))

# Inline and template code of the libraries, and the special members the
# compiler writes, go with the functions that use them.
library = re.compile(r'std::|__gnu_cxx::|Gdiplus::|testing::|operator (new|delete)|(^|::)(\w+)::~?\3\(')
rows = {'dead': set(), 'tests': set(), 'reached': set()}
for where, names in funcs.items():
    if sections[where] != 'prod':
        continue
    state = 'reached' if where in by_prod else 'tests' if where in by_test else 'dead'
    for name in names:
        if where in comdat and library.search(plain[name]):
            continue
        rows[state].add((source[where[0]], plain[name]))

# A source compiled into two targets counts once, by its best reached copy.
rows['tests'] -= rows['reached']
rows['dead'] -= rows['reached'] | rows['tests']
for state, title in (('dead', 'Reached by nothing'), ('tests', 'Reached only from tests and tools')):
    print('%s: %d' % (title, len(rows[state])))
    for rel, name in sorted(rows[state]):
        print('  %-40s %s' % (rel, name))
EOF
