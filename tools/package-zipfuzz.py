#!/usr/bin/env python3
"""The package program's zip reader against 7-Zip and Info-ZIP unzip, on
archives made by small structural edits of a few base archives.

Base archives come from Python's zipfile, Info-ZIP zip and 7-Zip (stored,
deflated, Zip64, data descriptors, an archive stored in an entry whose end
record's comment reaches the end of the file, a zip in the comment, a zip
behind a program). Each archive of a run is one base with one to three
edits: a size, offset, count, length or signature field of the end record,
the Zip64 end record, its locator, a central or a local record set one off,
to zero, to all ones or to a random value; bytes inserted, put in front,
appended or cut off; a central or local record repeated or removed. Each is
extracted natively by 7zz and unzip and by the package program under Wine
(archive mode), and judged:

  name    the package wrote a name that is no entry of the archive (no tool
          wrote it, and the base's own directory does not hold it), or one
          that only an archive inside an entry or a comment holds;
  bytes   the package ended with 0 having written a file whose bytes
          neither tool wrote under that name;
  compat  both tools extracted the same tree without an error, and the
          package did not (exit 0, no box, the same tree).

A violation keeps the archive and the three outcomes in the output folder.

  package-zipfuzz.py BUILD_DIR [--archives N] [--seed S] [--jobs J] [--out DIR]
"""
import argparse
import concurrent.futures
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
ENV = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
STAMP = (2024, 5, 1, 12, 0, 0)

_rng = random.Random(61)
TREE = {
    "alpha.txt": b"alpha " * 300,
    "sub/beta.txt": b"beta\r\n" * 50,
    "sub/gamma.bin": _rng.randbytes(3000),
    "empty.txt": b"",
}
# Names that only an archive stored in an entry holds: never to be written.
# (Those of a zip in the comment are names unzip lists.)
DECOYS = {"decoy.txt"}


# --- base archives ------------------------------------------------------------

def read(path):
    with open(path, "rb") as f:
        return f.read()


def write_tree(folder, tree):
    for name, data in tree.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (1714564800, 1714564800))  # the same archives every run


class Unseekable(io.RawIOBase):
    """A pipe as zipfile sees it: it then writes data descriptors (flag bit 3)."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def by_python(tree, method=zipfile.ZIP_DEFLATED, zip64=False, stream=False, comment=b""):
    target = Unseekable() if stream else io.BytesIO()
    with zipfile.ZipFile(target, "w", method) as z:
        for name, data in tree.items():
            with z.open(zipfile.ZipInfo(name, STAMP), "w", force_zip64=zip64) as f:
                f.write(data)
        z.comment = comment
    return bytes(target.data if stream else target.getvalue())


def by_infozip(work, tree, flags=()):
    src = tempfile.mkdtemp(dir=work)
    write_tree(src, tree)
    path = os.path.join(src, "out.zip")
    names = sorted(tree)
    subprocess.run(["zip", "-q", "-X", *flags, path, *names], cwd=src, check=True, env=ENV)
    data = read(path)
    shutil.rmtree(src)
    return data


def by_7zip(work, tree, flags=()):
    src = tempfile.mkdtemp(dir=work)
    write_tree(src, tree)
    path = os.path.join(work, f"7z-{os.path.basename(src)}.zip")
    subprocess.run(["7zz", "a", "-tzip", "-bd", "-y", *flags, path, *sorted(tree)], cwd=src, check=True,
                   stdout=subprocess.DEVNULL, env=ENV)
    data = read(path)
    os.remove(path)
    shutil.rmtree(src)
    return data


def end_record(data, end=None):
    """The end record whose comment reaches exactly to end (the file's end by default)."""
    end = len(data) if end is None else end
    at = end - 22
    while at >= 0:
        at = data.rfind(b"PK\x05\x06", 0, at + 4)
        if at < 0:
            break
        if at + 22 + struct.unpack_from("<H", data, at + 20)[0] == end:
            return at
        at -= 1
    raise ValueError("no end record")


def hidden_archive(work):
    """A stored entry whose data is a zip with an end record whose comment reaches the end of the file."""
    inner = by_python({"decoy.txt": b"from the hidden archive\n"})
    outer = io.BytesIO()
    with zipfile.ZipFile(outer, "w") as z:
        z.writestr(zipfile.ZipInfo("alpha.txt", STAMP), TREE["alpha.txt"], zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("inner.zip", STAMP), inner, zipfile.ZIP_STORED)
        z.writestr(zipfile.ZipInfo("sub/beta.txt", STAMP), TREE["sub/beta.txt"], zipfile.ZIP_DEFLATED)
    data = bytearray(outer.getvalue())
    at = data.index(inner)
    inner_end = at + end_record(inner)
    struct.pack_into("<H", data, inner_end + 20, len(data) - (inner_end + 22))
    crc = zlib.crc32(bytes(data[at:at + len(inner)]))
    for rec in central_walk(bytes(data), end_record(bytes(data))):
        if rec["name"] == b"inner.zip":
            struct.pack_into("<I", data, rec["at"] + 16, crc)
            struct.pack_into("<I", data, rec["local"] + 14, crc)
    return bytes(data)


def central_walk(data, end, shift=0):
    size, start = struct.unpack_from("<II", data, end + 12)
    at, out = start + shift, []
    while at < end and data[at:at + 4] == b"PK\x01\x02":
        n, e, c = struct.unpack_from("<HHH", data, at + 28)
        out.append({"at": at, "local": struct.unpack_from("<I", data, at + 42)[0] + shift,
                    "name": bytes(data[at + 46:at + 46 + n])})
        at += 46 + n + e + c
    return out


PROGRAM_BYTES = b"MZ" + random.Random(7).randbytes(6000)


def bases(work):
    """name -> (archive bytes, position of its end record, bytes in front of the zip)."""
    out = {}

    def add(name, data, front=b""):
        out[name] = (front + data, len(front) + end_record(data), len(front))

    add("python_stored", by_python(TREE, zipfile.ZIP_STORED))
    add("python_deflated", by_python(TREE))
    add("python_zip64", by_python(TREE, zip64=True))
    add("python_descriptor", by_python(TREE, stream=True))
    add("python_descriptor64", by_python(TREE, zip64=True, stream=True))
    add("infozip", by_infozip(work, TREE))
    add("infozip_zip64", by_infozip(work, TREE, ["-fz"]))
    add("infozip_stored", by_infozip(work, TREE, ["-0"]))
    add("7zip", by_7zip(work, TREE))
    add("7zip_stored", by_7zip(work, TREE, ["-mx=0"]))
    add("hidden_archive", hidden_archive(work))
    inner = by_infozip(work, {"comment.txt": b"from the comment\n"})
    plain = bytearray(by_python(TREE))
    e = end_record(bytes(plain))
    struct.pack_into("<H", plain, e + 20, len(inner))
    out["zip_in_comment"] = (bytes(plain) + inner, e, 0)
    add("behind_program", by_python(TREE), front=PROGRAM_BYTES)
    # Info-ZIP's -A: the offsets count from the start of the program.
    adjusted = os.path.join(work, "adjusted.zip")
    with open(adjusted, "wb") as f:
        f.write(PROGRAM_BYTES + by_infozip(work, TREE))
    subprocess.run(["zip", "-q", "-A", adjusted], check=True, env=ENV)
    data = read(adjusted)
    out["behind_program_adjusted"] = (data, end_record(data), 0)
    return out


# --- the structure of a base: its fields --------------------------------------

def fields_of(data, e, front):
    """(position, width, kind, what) of every field an edit may touch, the records' spans, and the names
    of the central directory."""
    f, spans, names = [], {"central": [], "local": [], "end": []}, set()
    spans["end"].append((e, e + 22))
    f += [(e, 4, "signature", "end"), (e + 4, 2, "disk", "end disk"), (e + 6, 2, "disk", "end directory disk"),
          (e + 8, 2, "count", "end disk count"), (e + 10, 2, "count", "end count"), (e + 12, 4, "size", "end size"),
          (e + 16, 4, "offset", "end offset"), (e + 20, 2, "length", "end comment length")]
    directory_end = e
    loc = e - 20
    if loc >= 0 and data[loc:loc + 4] == b"PK\x06\x07":
        f += [(loc, 4, "signature", "locator"), (loc + 4, 4, "disk", "locator disk"),
              (loc + 8, 8, "offset", "locator offset"), (loc + 16, 4, "count", "locator disks")]
        z = struct.unpack_from("<Q", data, loc + 8)[0] + front
        if data[z:z + 4] == b"PK\x06\x06":
            directory_end = z
            spans["end"].append((z, loc + 20))
            f += [(z, 4, "signature", "zip64 end"), (z + 4, 8, "length", "zip64 record size"),
                  (z + 16, 4, "disk", "zip64 disk"), (z + 20, 4, "disk", "zip64 directory disk"),
                  (z + 24, 8, "count", "zip64 disk count"), (z + 32, 8, "count", "zip64 count"),
                  (z + 40, 8, "size", "zip64 size"), (z + 48, 8, "offset", "zip64 offset")]
    size = struct.unpack_from("<I", data, e + 12)[0]
    if directory_end != e:
        size = struct.unpack_from("<Q", data, directory_end + 40)[0]
    at = directory_end - size
    while at < directory_end and data[at:at + 4] == b"PK\x01\x02":
        n, x, c = struct.unpack_from("<HHH", data, at + 28)
        end = at + 46 + n + x + c
        spans["central"].append((at, end))
        names.add(data[at + 46:at + 46 + n].decode("utf-8", errors="replace"))
        f += [(at, 4, "signature", "central"), (at + 8, 2, "flags", "central flags"),
              (at + 10, 2, "method", "central method"), (at + 16, 4, "crc", "central crc"),
              (at + 20, 4, "size", "central compressed"), (at + 24, 4, "size", "central uncompressed"),
              (at + 28, 2, "length", "central name length"), (at + 30, 2, "length", "central extra length"),
              (at + 32, 2, "length", "central comment length"), (at + 34, 2, "disk", "central disk"),
              (at + 42, 4, "offset", "central local offset")]
        f += zip64_fields(data, at + 46 + n, x, "central")
        local = struct.unpack_from("<I", data, at + 42)[0]
        if local == 0xFFFFFFFF:
            local = zip64_values(data, at + 46 + n, x)[-1]
        local += front
        if data[local:local + 4] == b"PK\x03\x04":
            ln, lx = struct.unpack_from("<HH", data, local + 26)
            csize = struct.unpack_from("<I", data, at + 20)[0]
            if csize == 0xFFFFFFFF:
                csize = zip64_values(data, at + 46 + n, x)[1 if struct.unpack_from("<I", data, at + 24)[0]
                                                           == 0xFFFFFFFF else 0]
            stop = local + 30 + ln + lx + csize
            flags = struct.unpack_from("<H", data, local + 6)[0]
            if flags & 8:
                d = stop
                if data[d:d + 4] == b"PK\x07\x08":
                    f.append((d, 4, "signature", "descriptor"))
                    d += 4
                wide = any(w[3].startswith("local zip64") for w in zip64_fields(data, local + 30 + ln, lx, "local"))
                f += [(d, 4, "crc", "descriptor crc"), (d + 4, 8 if wide else 4, "size", "descriptor compressed"),
                      (d + (12 if wide else 8), 8 if wide else 4, "size", "descriptor uncompressed")]
                stop = d + (20 if wide else 12)
            spans["local"].append((local, stop))
            f += [(local, 4, "signature", "local"), (local + 6, 2, "flags", "local flags"),
                  (local + 8, 2, "method", "local method"), (local + 14, 4, "crc", "local crc"),
                  (local + 18, 4, "size", "local compressed"), (local + 22, 4, "size", "local uncompressed"),
                  (local + 26, 2, "length", "local name length"), (local + 28, 2, "length", "local extra length")]
            f += zip64_fields(data, local + 30 + ln, lx, "local")
        at = end
    return f, spans, names


def zip64_values(data, at, length):
    values, i = [], at
    while i + 4 <= at + length:
        fid, n = struct.unpack_from("<HH", data, i)
        if fid == 1:
            values = [struct.unpack_from("<Q", data, i + 4 + k)[0] for k in range(0, n - 7, 8)]
        i += 4 + n
    return values or [0]


def zip64_fields(data, at, length, where):
    out, i = [], at
    while i + 4 <= at + length:
        fid, n = struct.unpack_from("<HH", data, i)
        if fid == 1:
            out.append((i + 2, 2, "length", f"{where} zip64 field size"))
            out += [(i + 4 + k, 8, "size", f"{where} zip64 value {k // 8}") for k in range(0, n - 7, 8)]
        i += 4 + n
    return out


# --- edits --------------------------------------------------------------------

def edit_field(rng, data, field):
    at, width, kind, _ = field
    old = int.from_bytes(data[at:at + width], "little")
    top = (1 << (8 * width)) - 1
    how = rng.choice(["+1", "-1", "zero", "ones", "random"])
    new = {"+1": (old + 1) & top, "-1": (old - 1) & top, "zero": 0, "ones": top,
           "random": rng.randrange(top + 1)}[how]
    data[at:at + width] = new.to_bytes(width, "little")
    return f"{field[3]}@{at} {how} ({old:#x} -> {new:#x})"


def junk(rng, n):
    return rng.choice([lambda: rng.randbytes(n), lambda: bytes(n), lambda: b"PK" * (n // 2) + b"P" * (n % 2)])()


def mutate(rng, base, spans, fields):
    data = bytearray(base)
    done = []
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3])):
        op = rng.choices(["field", "insert", "front", "append", "cut", "repeat", "remove"],
                         [12, 1, 1, 2, 1, 1, 1])[0]
        if op == "field" and fields:
            # Edits earlier in the list keep their places: only in-place edits come here after a move.
            done.append(edit_field(rng, data, rng.choice(fields)))
            continue
        fields = []  # the places below moved
        if op == "insert":
            at = rng.randrange(len(data) + 1)
            n = rng.choice([1, 2, 4, 20, 100, 5000])
            data[at:at] = junk(rng, n)
            done.append(f"insert {n} at {at}")
        elif op == "front":
            n = rng.choice([1, 4, 100, 6000])
            data[0:0] = junk(rng, n)
            done.append(f"front {n}")
        elif op == "append":
            n = rng.choice([1, 3, 22, 100, 4096, 70000])
            data += junk(rng, n)
            done.append(f"append {n}")
        elif op == "cut":
            n = rng.choice([1, 2, 10, 22, 100])
            del data[max(0, len(data) - n):]
            done.append(f"cut {n}")
        elif op in ("repeat", "remove"):
            kind = rng.choice(["central", "local", "end"])
            if not spans[kind]:
                continue
            start, end = rng.choice(spans[kind])
            if end > len(data):
                continue
            if op == "repeat":
                data[end:end] = data[start:end]
            else:
                del data[start:end]
            done.append(f"{op} {kind} record {start}..{end}")
        spans = {k: [] for k in spans}
    return bytes(data), done


# --- runs ---------------------------------------------------------------------

def tree_of(folder):
    """Relative path -> bytes for files, None for folders; {} when nothing was written."""
    out = {}
    if not os.path.isdir(folder):
        return out
    for base, dirs, files in os.walk(folder):
        for d in dirs:
            out[os.path.relpath(os.path.join(base, d), folder) + "/"] = None
        for name in files:
            out[os.path.relpath(os.path.join(base, name), folder)] = read(os.path.join(base, name))
    return out


def run(cmd, env=ENV, timeout=120, stderr=subprocess.STDOUT):
    try:
        r = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr, env=env,
                           timeout=timeout)
        return r.returncode, r.stdout.decode("utf-8", errors="replace")
    except subprocess.TimeoutExpired:
        return None, "timeout"


def windows(path):
    return "Z:" + path.replace("/", "\\")


def judge(archive, folder, base_names, program, runner, wine_env):
    """The three outcomes and the rules each archive is held to: a list of (kind, text)."""
    z = os.path.join(folder, "7zz")
    u = os.path.join(folder, "unzip")
    p = os.path.join(folder, "package")
    # A wrong password for entries marked encrypted: no tool waits for one.
    rc7, log7 = run(["7zz", "x", "-y", "-bd", "-pwrong", f"-o{z}", archive])
    rcu, logu = run(["unzip", "-o", "-q", "-P", "wrong", archive, "-d", u])
    # What Wine prints goes to this tool's own error output (a test run looks there for its heap checks).
    rcp, logp = run([os.path.join(ROOT, "tools", "wine-run.sh"), runner, windows(program), "/H", "/O", "/N",
                     windows(archive), windows(p)], env=wine_env, timeout=300, stderr=None)
    lines = logp.replace("\r", "").splitlines()
    boxes = [line[4:] for line in lines if line.startswith("box ")]
    exits = [line[5:] for line in lines if line.startswith("exit ")]
    exit_p = int(exits[0]) if exits and exits[0] != "timeout" else None
    t7, tu, tp = tree_of(z), tree_of(u), tree_of(p)
    outcomes = {"7zz": (rc7, t7, log7), "unzip": (rcu, tu, logu), "package": (exit_p, tp, "\n".join(lines))}
    found = []
    allowed = set(t7) | set(tu)
    for name in base_names:
        allowed.add(name)
        parts = name.split("/")
        allowed.update("/".join(parts[:i]) + "/" for i in range(1, len(parts)))
    for name in sorted(tp):
        if os.path.basename(name.rstrip("/")) in DECOYS:
            found.append(("name", f"wrote {name!r}, a name of an archive stored in an entry"))
        elif name not in allowed:
            found.append(("name", f"wrote {name!r}, no entry of the archive"))
    if exit_p == 0:
        for name, data in sorted(tp.items()):
            if data is not None and data != t7.get(name) and data != tu.get(name):
                found.append(("bytes", f"exit 0 with {name!r} as neither tool wrote it"))
    clean7 = rc7 == 0
    cleanu = rcu in (0, 1)
    if clean7 and cleanu and t7 == tu and comparable(t7):
        if exit_p != 0 or boxes or tp != t7:
            missing = sorted(set(t7) - set(tp))
            extra = sorted(set(tp) - set(t7))
            changed = sorted(k for k in set(t7) & set(tp) if t7[k] != tp[k])
            found.append(("compat", f"the tools agree; the package: exit {exit_p}, boxes {boxes}, missing "
                                    f"{missing[:4]}, extra {extra[:4]}, different {changed[:4]}"))
    return found, outcomes


def comparable(tree):
    """Names a Windows program can write as the tools wrote them on Linux."""
    for name in tree:
        for part in name.rstrip("/").split("/"):
            if not part or part != part.rstrip(" .") or any(c in '<>:"|?*\\' or ord(c) < 32 or ord(c) > 126
                                                            for c in part):
                return False
        if sum(1 for other in tree if other.lower() == name.lower()) > 1:
            return False
    return bool(tree)


def describe(outcomes):
    out = []
    for tool, (rc, tree, log) in outcomes.items():
        out.append(f"== {tool}: exit {rc}")
        for name in sorted(tree):
            data = tree[name]
            out.append(f"  {name}" + ("" if data is None else f"  {len(data)} bytes crc {zlib.crc32(data):08x}"))
        out.append("  " + log.strip().replace("\n", "\n  ")[:3000])
    return "\n".join(out) + "\n"


def main():
    if not os.environ.get("DISPLAY"):
        # The program's windows and message boxes need a display.
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("build")
    p.add_argument("--archives", type=int, default=5000)
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("--jobs", type=int, default=3)
    p.add_argument("--out", help="where violations are kept (default BUILD/zipfuzz-found)")
    p.add_argument("--program", help="the package program (default BUILD/mobral64W.exe)")
    a = p.parse_args()
    build = os.path.abspath(a.build)
    seed = a.seed if a.seed is not None else int(time.time())
    print(f"seed {seed}, {a.archives} archives", flush=True)
    program = os.path.abspath(a.program or os.path.join(build, "mobral64W.exe"))
    runner = os.path.join(build, "sfx_runner.exe")
    found_dir = os.path.abspath(a.out or os.path.join(build, "zipfuzz-found"))
    work = tempfile.mkdtemp(prefix="zipfuzz-", dir=build)
    # A Wine prefix of its own where Wine manages no windows: no 2 s wait when one goes.
    prefix = os.environ.get("VANTREL_WINEPREFIX", os.path.join(ROOT, "build", "wineprefix")) + ".zipfuzz"
    wine_env = dict(ENV, VANTREL_WINEPREFIX=prefix)
    if not os.path.exists(os.path.join(prefix, ".vantrel-unmanaged")):
        subprocess.run([os.path.join(ROOT, "tools", "wine-run.sh"), "reg", "add", r"HKCU\Software\Wine\X11 Driver",
                        "/v", "Managed", "/t", "REG_SZ", "/d", "N", "/f"], env=wine_env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        open(os.path.join(prefix, ".vantrel-unmanaged"), "w").close()
    made = bases(work)
    shapes = {}
    for name, (data, end_at, front) in made.items():
        shapes[name] = fields_of(data, end_at, front)
    rng = random.Random(seed)
    jobs = []
    for i in range(a.archives):
        name = rng.choice(sorted(made))
        data = made[name][0]
        fields, spans, _ = shapes[name]
        mutated, edits = mutate(random.Random(rng.getrandbits(64)), data, spans, fields)
        jobs.append((i, name, mutated, edits))
    counts, lock = {}, threading.Lock()
    done = [0]

    def one(job):
        i, name, data, edits = job
        folder = os.path.join(work, f"{i:05}")
        os.makedirs(folder)
        archive = os.path.join(folder, "archive.zip")
        with open(archive, "wb") as f:
            f.write(data)
        found, outcomes = judge(archive, folder, shapes[name][2], program, runner, wine_env)
        with lock:
            done[0] += 1
            for kind, text in found:
                counts[kind] = counts.get(kind, 0) + 1
            if found:
                keep = os.path.join(found_dir, f"{seed}-{i:05}-{name}")
                os.makedirs(keep, exist_ok=True)
                shutil.copy(archive, os.path.join(keep, "archive.zip"))
                with open(os.path.join(keep, "outcomes.txt"), "w") as f:
                    f.write(f"base {name}\nedits: {'; '.join(edits)}\n")
                    f.write("".join(f"{kind}: {text}\n" for kind, text in found))
                    f.write(describe(outcomes))
                for kind, text in found:
                    print(f"VIOLATION {kind:6} #{i} {name}: {'; '.join(edits)}: {text}", flush=True)
            if done[0] % 500 == 0:
                print(f"{done[0]} archives, {sum(counts.values())} violations", flush=True)
        shutil.rmtree(folder, ignore_errors=True)

    try:
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            for future in [pool.submit(one, job) for job in jobs]:
                future.result()
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(wine_env, WINEPREFIX=prefix))
        shutil.rmtree(work, ignore_errors=True)
    total = sum(counts.values())
    summary = ", ".join(f"{n} {kind}" for kind, n in sorted(counts.items())) or "none"
    print(f"seed {seed}: {a.archives} archives, {total} violations ({summary})"
          + (f", kept in {found_dir}" if total else ""))
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
