#!/usr/bin/env python3
"""The package program against the zip tools. A table of small archives is
made here (Python's zipfile, Info-ZIP zip, 7-Zip, and byte-level edits of
their output); each is extracted natively by 7-Zip (7zz) and Info-ZIP unzip,
and by the real package program under Wine, in archive mode (the zip named
on its command line) and in package mode (the zip behind the program).

Where both tools extract cleanly the package extracts the same tree with
exit code 0 and no box; entries that share bytes are refused with the
archive message and nothing written; where the tools disagree the package
does as one of them did, and never ends with 0 while an entry is missing.
An archive whose own end record is damaged never gives the names of a zip
stored in one of its entries, and an entry whose central and local records
disagree (both tools fail it) never ends the run with 0.

  ziptools_diff.py BUILD_DIR [--program EXE] [--modes archive,package] [--keep] [ROW ...]
"""
import argparse
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import importlib  # noqa: E402

packager = importlib.import_module("make-package")

REFUSED = "ZIP-SFX: not supported archive format."
ENV = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")

rng = random.Random(55)
TREE = {
    "alpha.txt": b"alpha " * 300,
    "sub/beta.txt": b"beta\r\n" * 50,
    "sub/deeper/gamma.bin": rng.randbytes(5000),
    "empty.txt": b"",
}


# --- archives -----------------------------------------------------------------

def write_tree(folder, tree):
    for name, data in tree.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def by_python(tree, comment=b"", method=zipfile.ZIP_DEFLATED):
    path = os.path.join(WORK, "py.zip")
    with zipfile.ZipFile(path, "w", method) as z:
        for name, data in tree.items():
            z.writestr(zipfile.ZipInfo(name, (2024, 5, 1, 12, 0, 0)), data)
        z.comment = comment
    return read(path)


def by_infozip(tree, flags=()):
    src = tempfile.mkdtemp(dir=WORK)
    write_tree(src, tree)
    path = os.path.join(WORK, "iz.zip")
    if os.path.exists(path):
        os.remove(path)
    subprocess.run(["zip", "-q", "-X", "-r", *flags, path, "."], cwd=src, check=True, env=ENV)
    return read(path)


def by_7zip(tree):
    src = tempfile.mkdtemp(dir=WORK)
    write_tree(src, tree)
    path = os.path.join(WORK, "7z.zip")
    if os.path.exists(path):
        os.remove(path)
    subprocess.run(["7zz", "a", "-tzip", "-bd", "-y", path, "."], cwd=src, check=True, stdout=subprocess.DEVNULL,
                   env=ENV)
    return read(path)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def end_record(data):
    return data.rindex(b"PK\x05\x06")


def central_records(data):
    """(position, local header offset, name) of each central record."""
    end = end_record(data)
    size, start = struct.unpack_from("<II", data, end + 12)
    records, at = [], start
    while at < start + size:
        assert data[at:at + 4] == b"PK\x01\x02"
        n, e, c = struct.unpack_from("<HHH", data, at + 28)
        records.append((at, struct.unpack_from("<I", data, at + 42)[0], bytes(data[at + 46:at + 46 + n])))
        at += 46 + n + e + c
    return records


def with_comment(data, comment):
    data = bytearray(data)
    struct.pack_into("<H", data, end_record(data) + 20, len(comment))
    return bytes(data) + comment


def rewrite_locals(data, change):
    """The archive with each entry's local header rebuilt: change(name, local name) gives the new local
    name; every offset behind a changed header is moved."""
    records = central_records(data)
    end = end_record(data)
    start = struct.unpack_from("<I", data, end + 16)[0]
    order = sorted(records, key=lambda r: r[1])
    bounds = [r[1] for r in order] + [start]
    body, moved = b"", {}
    for (at, offset, name), following in zip(order, bounds[1:]):
        n, e = struct.unpack_from("<HH", data, offset + 26)
        local_name = data[offset + 30:offset + 30 + n]
        new_name = change(name, local_name)
        header = bytearray(data[offset:offset + 30])
        struct.pack_into("<H", header, 26, len(new_name))
        moved[offset] = len(body)
        body += bytes(header) + new_name + data[offset + 30 + n:following]
    central = bytearray(data[start:end])
    for at, offset, _ in records:
        struct.pack_into("<I", central, at - start + 42, moved[offset])
    tail = bytearray(data[end:])
    struct.pack_into("<I", tail, 16, len(body))
    return body + bytes(central) + bytes(tail)


def count_overflow():
    """65 537 entries (one file, the rest the same folder again) under an end record of old writers:
    no Zip64 records, the 16-bit count wrapped to 1."""
    path = os.path.join(WORK, "many.zip")
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with zipfile.ZipFile(path, "w") as z:
            z.writestr(zipfile.ZipInfo("alpha.txt", (2024, 5, 1, 12, 0, 0)), TREE["alpha.txt"])
            for _ in range(65536):
                folder = zipfile.ZipInfo("d/", (2024, 5, 1, 12, 0, 0))
                folder.external_attr = 0x10
                z.writestr(folder, b"")
    data = read(path)
    end = end_record(data)
    locator = data.rindex(b"PK\x06\x07", 0, end)
    zip64 = data.rindex(b"PK\x06\x06", 0, locator)
    size, offset = struct.unpack_from("<QQ", data, zip64 + 40)
    tail = bytearray(data[end:end + 22])
    struct.pack_into("<HHII", tail, 8, 1, 1, size, offset)
    return data[:zip64] + bytes(tail)


def zip64_count_garbage():
    data = bytearray(by_infozip(TREE, ["-fz"]))
    zip64 = data.rindex(b"PK\x06\x06")
    struct.pack_into("<QQ", data, zip64 + 24, 0x0123456789AB, 0xBA9876543210)
    return bytes(data)


def end_count_wrong():
    data = bytearray(by_7zip(TREE))
    end = end_record(data)
    struct.pack_into("<HH", data, end + 8, 2, 2)
    return bytes(data)


def local_names_in_code_page():
    """Central names in UTF-8 (flag 11), local names in code page 437."""
    tree = {"caf\u00e9.txt": b"coffee\n", "na\u00efve/r\u00e9sum\u00e9.txt": b"cv\n", "alpha.txt": TREE["alpha.txt"]}
    data = by_python(tree)
    return rewrite_locals(data, lambda name, local: name.decode("utf-8").encode("cp437"))


def local_names_empty():
    return rewrite_locals(by_infozip(TREE), lambda name, local: b"")


def unicode_path_field():
    """Central names in code page 437 with an Info-ZIP Unicode Path field (0x7075) holding the
    UTF-8 name; the local headers carry the UTF-8 names themselves."""
    names = ["caf\u00e9.txt", "\u00fcber/stra\u00dfe.txt"]
    path = os.path.join(WORK, "up.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for i, name in enumerate(names):
            info = zipfile.ZipInfo(name, (2024, 5, 1, 12, 0, 0))
            z.writestr(info, f"entry {i}\n".encode())
    data = read(path)
    records = central_records(data)
    start, end = records[0][0], end_record(data)
    central = b""
    for at, offset, raw in records:
        n, e, c = struct.unpack_from("<HHH", data, at + 28)
        name = raw.decode("utf-8")
        legacy = name.encode("cp437")
        field = struct.pack("<B", 1) + struct.pack("<I", zlib.crc32(legacy)) + raw
        extra = data[at + 46 + n:at + 46 + n + e] + struct.pack("<HH", 0x7075, len(field)) + field
        head = bytearray(data[at:at + 46])
        struct.pack_into("<H", head, 8, struct.unpack_from("<H", head, 8)[0] & ~0x800)
        struct.pack_into("<HH", head, 28, len(legacy), len(extra))
        central += bytes(head) + legacy + extra + data[at + 46 + n + e:at + 46 + n + e + c]
    body = bytearray(data[:start])
    for _, offset, _ in records:  # the local headers say no UTF-8 either
        struct.pack_into("<H", body, offset + 6, struct.unpack_from("<H", body, offset + 6)[0] & ~0x800)
    tail = bytearray(data[end:])
    struct.pack_into("<I", tail, 12, len(central))
    return bytes(body) + central + bytes(tail)


def local_header(name, crc, csize, usize, method):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0x6000, 0x58A1, crc, csize, usize, len(name), 0) + name


def central_record(name, crc, csize, usize, method, offset):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0x6000, 0x58A1, crc, csize, usize,
                       len(name), 0, 0, 0, 0, 0, offset) + name


def end_of(records, central_start, central_size, comment=b""):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, records, records, central_size, central_start,
                       len(comment)) + comment


def overlap_bomb(files=12, kernel_bytes=2_000_000):
    """Entries that share their bytes: each deflate stream quotes the next entry's local header in a
    stored block and goes on into that entry's stream; all end in one compressed kernel."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    kernel = c.compress(bytes(kernel_bytes)) + c.flush()
    names = [f"bomb{i:02}.bin".encode() for i in range(files)]
    # From the last entry back: its data, then the header in front of it.
    data, output = kernel, bytes(kernel_bytes)
    headers = [None] * files
    for i in reversed(range(files)):
        crc = zlib.crc32(output)
        headers[i] = local_header(names[i], crc, len(data), len(output), 8)
        if i:
            quote = struct.pack("<BHH", 0, len(headers[i]), len(headers[i]) ^ 0xFFFF)
            data = quote + headers[i] + data
            output = headers[i] + output
    body, offsets, sizes = b"", [], []
    for i in range(files):
        offsets.append(len(body))
        body += headers[i]
        if i < files - 1:
            body += struct.pack("<BHH", 0, len(headers[i + 1]), len(headers[i + 1]) ^ 0xFFFF)
    body += kernel
    central = b""
    for i in range(files):
        crc, csize, usize = struct.unpack_from("<III", headers[i], 14)
        central += central_record(names[i], crc, csize, usize, 8, offsets[i])
    return body + central + end_of(files, len(body), len(central))


def overlap_shared():
    """Two central records naming one stored entry: the same bytes written twice."""
    payload = b"shared bytes\n" * 100
    crc = zlib.crc32(payload)
    body = local_header(b"one.txt", crc, len(payload), len(payload), 0) + payload
    central = central_record(b"one.txt", crc, len(payload), len(payload), 0, 0)
    central += central_record(b"two.txt", crc, len(payload), len(payload), 0, 0)
    return body + central + end_of(2, len(body), len(central))


def hidden_archive():
    """A stored entry whose data is a zip of its own, with an end record whose comment reaches exactly to
    the end of the file; the real archive lists three other entries."""
    inner = by_python({"decoy.txt": b"from the hidden archive\n"})
    path = os.path.join(WORK, "outer.zip")
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("alpha.txt", (2024, 5, 1, 12, 0, 0)), TREE["alpha.txt"],
                   zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("inner.zip", (2024, 5, 1, 12, 0, 0)), inner, zipfile.ZIP_STORED)
        z.writestr(zipfile.ZipInfo("sub/beta.txt", (2024, 5, 1, 12, 0, 0)), TREE["sub/beta.txt"],
                   zipfile.ZIP_DEFLATED)
    data = bytearray(read(path))
    at = data.index(inner)
    inner_end = at + end_record(inner)
    struct.pack_into("<H", data, inner_end + 20, len(data) - (inner_end + 22))
    patched = bytes(data[at:at + len(inner)])
    crc = zlib.crc32(patched)
    for position, offset, name in central_records(data):
        if name == b"inner.zip":
            struct.pack_into("<I", data, position + 16, crc)
            struct.pack_into("<I", data, offset + 14, crc)
    return bytes(data)


def hidden_with(change):
    """The hidden archive with its own end record (and what stands before it) changed."""
    def make():
        data = bytearray(hidden_archive())
        return change(data, len(data) - 22)
    return make


def end_size(delta):
    def change(data, end):
        struct.pack_into("<I", data, end + 12, struct.unpack_from("<I", data, end + 12)[0] + delta)
        return bytes(data)
    return change


def offset_marker(data, end):
    struct.pack_into("<I", data, end + 16, 0xFFFFFFFF)
    return bytes(data)


def zip64_records(data, end, size_delta=0, offset_delta=0, locator_at=None):
    """A Zip64 end record and locator put in front of the (right) end record."""
    count, size, offset = struct.unpack_from("<HII", data, end + 10)
    zip64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, size + size_delta,
                        offset + offset_delta)
    locator = struct.pack("<IIQI", 0x07064B50, 0, end if locator_at is None else locator_at, 1)
    return bytes(data[:end]) + zip64 + locator + bytes(data[end:])


def end_disk(data, end):
    """The disk holding the directory said to be 1: both tools overlook it."""
    struct.pack_into("<H", data, end + 6, 1)
    return bytes(data)


def local_unicode_path():
    """Central record a.txt without an extra block; the local header carries a Unicode Path field
    (with the CRC of a.txt) giving another name."""
    path = os.path.join(WORK, "lup.zip")
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("a.txt", (2024, 5, 1, 12, 0, 0)), b"named by the central record\n")
    data = read(path)
    field = struct.pack("<BI", 1, zlib.crc32(b"a.txt")) + b"renamed-by-local.txt"
    extra = struct.pack("<HH", 0x7075, len(field)) + field
    n = struct.unpack_from("<H", data, 26)[0]
    header = bytearray(data[:30])
    struct.pack_into("<H", header, 28, len(extra))
    local = bytes(header) + data[30:30 + n] + extra
    body = local + data[30 + n:central_records(data)[0][0]]
    central = bytearray(data[central_records(data)[0][0]:end_record(data)])
    tail = bytearray(data[end_record(data):])
    struct.pack_into("<I", tail, 16, len(body))
    return body + bytes(central) + bytes(tail)


def empty_directory_counted():
    """The end record's directory size 0 while its count (3) and offset name the central records."""
    data = bytearray(hidden_archive())
    struct.pack_into("<I", data, len(data) - 22 + 12, 0)
    return bytes(data)


def descriptor32_zip64_local():
    """Flag bit 3, a Zip64 extra field in the local header, and a 32-bit data descriptor (with its
    signature) behind the data, as some streaming writers make them."""
    entries = [(b"alpha.txt", TREE["alpha.txt"]), (b"sub/beta.txt", TREE["sub/beta.txt"])]
    body, central = b"", b""
    for name, payload in entries:
        crc = zlib.crc32(payload)
        extra = struct.pack("<HHQQ", 1, 16, 0, 0)
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 8, 0, 0x6000, 0x58A1, 0, 0xFFFFFFFF, 0xFFFFFFFF,
                            len(name), len(extra)) + name + extra
        record = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 8, 0, 0x6000, 0x58A1, crc, len(payload),
                             len(payload), len(name), 0, 0, 0, 0, 0, len(body)) + name
        body += local + payload + struct.pack("<IIII", 0x08074B50, crc, len(payload), len(payload))
        central += record
    return body + central + end_of(len(entries), len(body), len(central))


def with_entry_change(name, change):
    """The Python archive of the tree with one central record of name changed."""
    def make():
        data = bytearray(by_python(TREE, method=zipfile.ZIP_STORED))
        for at, offset, raw in central_records(bytes(data)):
            if raw == name:
                change(data, at, offset)
        return bytes(data)
    return make


class Unseekable(io.RawIOBase):
    """A pipe as zipfile sees it: it then writes data descriptors (flag bit 3)."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def empty_extra_into_next():
    """An empty entry written to a pipe whose local extra length is one longer than the bytes before its
    data descriptor: the block runs one byte into the descriptor."""
    out = Unseekable()
    with zipfile.ZipFile(out, "w") as z:
        for name in ("empty.txt", "alpha.txt"):
            with z.open(zipfile.ZipInfo(name, (2024, 5, 1, 12, 0, 0)), "w") as f:
                f.write(TREE.get(name, b""))
    data = bytearray(out.data)
    struct.pack_into("<H", data, 28, 1)
    return bytes(data)


def locator_only(data, end):
    """A Zip64 locator in front of the end record naming a place where no Zip64 end record stands."""
    return bytes(data[:end]) + struct.pack("<IIQI", 0x07064B50, 0, 3, 1) + bytes(data[end:])


def zip_in_comment():
    inner = by_infozip({"decoy.txt": b"from the comment\n"})
    return with_comment(by_python(TREE), inner)


# Each row: its name, how its archive is made, and what the package must do:
#   "tools"   both tools extract it cleanly, the package the same tree;
#   "extract" the tools stumble (over an entry count that the central records
#             belie, a zip in the comment) but 7-Zip writes every entry; the
#             package writes 7-Zip's tree, with 0;
#   "refuse"  entries that share bytes: refused, nothing written;
#   "outer"   the archive's own end record is damaged (its directory found
#             by its other fields, or not at all), and an entry holds a zip
#             whose end record is sound: the package writes the real
#             archive's tree with 0, or fails with another exit code, and
#             never writes a name of the zip inside;
#   "fail"    a central record contradicts its local header: both tools fail
#             that entry, and the package ends with another exit code than 0.
ROWS = [
    ("plain_infozip", lambda: by_infozip(TREE), "tools"),
    ("comment_one_short", lambda: with_comment(by_python(TREE), b"a comment") + b"!", "tools"),
    ("junk_appended", lambda: by_infozip(TREE) + b"JUNK" * 40, "tools"),
    ("junk_after_comment", lambda: with_comment(by_infozip(TREE), b"a comment") + bytes(4096), "tools"),
    ("copied_too_long", lambda: by_7zip(TREE) + b"\0\0\0", "tools"),
    ("count_overflow", count_overflow, "tools"),
    ("end_count_wrong", end_count_wrong, "extract"),
    ("zip64_count_garbage", zip64_count_garbage, "extract"),
    ("local_names_code_page", local_names_in_code_page, "tools"),
    ("local_names_empty", local_names_empty, "tools"),
    ("unicode_path_field", unicode_path_field, "tools"),
    ("overlap_quoted_headers", overlap_bomb, "refuse"),
    ("overlap_shared_entry", overlap_shared, "refuse"),
    ("hidden_archive", hidden_archive, "tools"),
    ("hidden_size_short", hidden_with(end_size(-1)), "outer"),
    ("hidden_size_over", hidden_with(end_size(1)), "outer"),
    ("hidden_offset_marker", hidden_with(offset_marker), "outer"),
    ("hidden_zip64_size", hidden_with(lambda d, e: zip64_records(d, e, size_delta=1)), "outer"),
    ("hidden_zip64_offset", hidden_with(lambda d, e: zip64_records(d, e, offset_delta=-1)), "outer"),
    ("hidden_locator_nowhere", hidden_with(locator_only), "outer"),
    ("hidden_end_record_cut", hidden_with(lambda d, e: bytes(d[:e])), "outer"),
    ("local_unicode_path", local_unicode_path, "tools"),
    ("empty_directory_counted", empty_directory_counted, "outer"),
    # unzip looks 66,000 bytes back and on to the start of its 8 KiB block: this one is within its reach.
    ("junk_70000", lambda: by_python({"alpha.txt": TREE["alpha.txt"]}) + bytes(70000), "tools"),
    ("descriptor32_zip64_local", descriptor32_zip64_local, "tools"),
    ("end_disk_number", hidden_with(end_disk), "tools"),
    ("empty_extra_into_next", empty_extra_into_next, "tools"),
    ("central_method_unknown", with_entry_change(b"alpha.txt", lambda d, c, l: struct.pack_into("<H", d, c + 10,
                                                                                                 0xFFFF)), "fail"),
    ("central_flags_differ", with_entry_change(b"alpha.txt", lambda d, c, l: struct.pack_into("<H", d, c + 8, 1)),
     "fail"),
    # unzip takes the archive in the comment, 7-Zip the real one: only 7-Zip's is right.
    ("zip_in_comment", zip_in_comment, "extract"),
]


# --- extraction ---------------------------------------------------------------

def tree_of(folder):
    """Relative path -> bytes for files, -> None for folders; None when the folder is missing."""
    if not os.path.isdir(folder):
        return None
    out = {}
    for base, dirs, files in os.walk(folder):
        for d in dirs:
            out[os.path.relpath(os.path.join(base, d), folder) + "/"] = None
        for f in files:
            out[os.path.relpath(os.path.join(base, f), folder)] = read(os.path.join(base, f))
    return out


def run_tool(cmd):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=ENV, timeout=300)
    return r.returncode, r.stdout.decode(errors="replace")


def windows(path):
    return "Z:" + path.replace("/", "\\")


def run_package(args):
    cmd = [os.path.join(ROOT, "tools", "wine-run.sh"), RUNNER] + args
    # What Wine prints goes to the test's output, where its heap checks are looked for.
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=None, env=WINE_ENV, timeout=600)
    lines = r.stdout.decode("utf-8", errors="replace").replace("\r", "").splitlines()
    boxes = [l[4:] for l in lines if l.startswith("box ")]
    exits = [l[5:] for l in lines if l.startswith("exit ")]
    return (int(exits[0]) if exits and exits[0] != "timeout" else None), boxes


def real_tree(data):
    """The tree an archive holds, as Python's zipfile reads it: its folders too."""
    out = {}
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        for info in z.infolist():
            parts = info.filename.split("/")
            for i in range(1, len(parts)):
                out["/".join(parts[:i]) + "/"] = None
            if not info.is_dir():
                out[info.filename] = z.read(info)
    return out


def outcome(exit_ok, tree):
    return "clean" if exit_ok and tree else "failed"


def check_row(name, make, expect):
    folder = os.path.join(WORK, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    archive = os.path.join(folder, "archive.zip")
    with open(archive, "wb") as f:
        f.write(make())
    results, problems = {}, []
    rc, log = run_tool(["7zz", "x", "-y", "-bd", f"-o{folder}/7zz", archive])
    results["7zz"] = (rc == 0, tree_of(f"{folder}/7zz"), rc)
    rc, log = run_tool(["unzip", "-o", "-q", archive, "-d", f"{folder}/unzip"])
    # unzip's 1 is a warning with every file extracted.
    results["unzip"] = (rc in (0, 1), tree_of(f"{folder}/unzip"), rc)
    clean = {tool: r[0] and r[1] is not None for tool, r in results.items()}
    agree = all(clean.values()) and results["7zz"][1] == results["unzip"][1]
    package = os.path.join(folder, "package.exe")
    with open(PROGRAM, "rb") as f:
        image = f.read()
    for mode in MODES:
        out = os.path.join(folder, f"mobral-{mode}")
        if mode == "archive":
            exit_code, boxes = run_package([windows(PROGRAM), "/H", "/O", "/N", windows(archive), windows(out)])
        else:
            header = packager.pack_header({"kind": "3", "charset": "U", "destination": windows(out),
                                           "overwrite": 1, "skip_confirmation": 1,
                                           "crc": zlib.crc32(read(archive))})
            with open(package, "wb") as f:
                f.write(image + header + read(archive))
            exit_code, boxes = run_package([windows(package)])
        got = tree_of(out)
        where = f"{mode} mode"
        if expect == "refuse":
            if exit_code in (0, None) or boxes != [REFUSED] or got:
                problems.append(f"{where}: not refused before writing (exit {exit_code}, boxes {boxes}, "
                                f"{len(got or {})} paths written)")
        elif expect == "outer":
            real = real_tree(hidden_archive())
            if exit_code == 0 and (boxes or got != real):
                problems.append(f"{where}: exit 0 without the real archive's tree (boxes {boxes}, "
                                f"{describe(got, real)})")
            elif exit_code != 0 and not set(got or {}) <= set(real):
                problems.append(f"{where}: wrote names of no entry (exit {exit_code}, "
                                f"{sorted(set(got) - set(real))[:5]})")
        elif expect == "fail":
            if exit_code in (0, None):
                problems.append(f"{where}: an entry both tools fail, and exit {exit_code} (boxes {boxes}, "
                                f"{len(got or {})} paths written)")
        elif expect == "extract":
            want = results["7zz"][1]
            if exit_code != 0 or boxes or got != want:
                problems.append(f"{where}: not every entry written (exit {exit_code}, boxes {boxes}, "
                                f"{describe(got, want)})")
        elif agree:
            if exit_code != 0 or boxes or got != results["7zz"][1]:
                problems.append(f"{where}: the tools agree, the package does not (exit {exit_code}, boxes {boxes}, "
                                f"{describe(got, results['7zz'][1])})")
        else:
            # One of the tools' outcomes: 0 only with the whole tree of a tool that extracted cleanly.
            matches = [tool for tool, (ok, tree, _) in results.items()
                       if (exit_code == 0 and not boxes and ok and got == tree) or (exit_code != 0 and not ok)]
            if not matches:
                problems.append(f"{where}: like neither tool (exit {exit_code}, boxes {boxes}, "
                                f"{describe(got, results['7zz'][1])})")
    if expect == "fail" and any(clean.values()):
        problems.append("the tools do not both fail it: " +
                        ", ".join(f"{tool} exit {r[2]}" for tool, r in results.items()))
    if expect == "tools" and not agree:
        problems.append("the tools do not both extract it cleanly: " +
                        ", ".join(f"{tool} exit {r[2]}" for tool, r in results.items()))
    tools = ", ".join(f"{tool} {'clean' if clean[tool] else 'failed'} (exit {r[2]})" for tool, r in results.items())
    return problems, tools


def describe(got, want):
    if got is None:
        return "nothing written"
    if want is None:
        return f"{len(got)} paths written"
    missing = sorted(set(want) - set(got))
    extra = sorted(set(got) - set(want))
    changed = sorted(k for k in set(want) & set(got) if want[k] != got[k])
    return f"missing {missing[:5]}, extra {extra[:5]}, different {changed[:5]}"


def main():
    global WORK, PROGRAM, RUNNER, WINE_ENV, MODES
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--program", help="the package program (default: BUILD/mobral64W.exe)")
    p.add_argument("--keep", action="store_true", help="keep the work folder")
    p.add_argument("--modes", default="archive,package", help="archive, package or both (default)")
    p.add_argument("rows", nargs="*")
    a = p.parse_intermixed_args()
    build = os.path.abspath(a.build)
    PROGRAM = os.path.abspath(a.program or os.path.join(build, "mobral64W.exe"))
    RUNNER = os.path.join(build, "sfx_runner.exe")
    MODES = a.modes.split(",")
    WORK = tempfile.mkdtemp(prefix="ziptools-", dir=build)
    # A Wine prefix of our own where Wine manages the windows: no 2 s wait when the progress window goes.
    prefix = os.environ.get("VANTREL_WINEPREFIX", os.path.join(ROOT, "build", "wineprefix")) + ".ziptools"
    WINE_ENV = dict(ENV, VANTREL_WINEPREFIX=prefix)
    if not os.path.exists(os.path.join(prefix, ".vantrel-unmanaged")):
        subprocess.run([os.path.join(ROOT, "tools", "wine-run.sh"), "reg", "add", r"HKCU\Software\Wine\X11 Driver",
                        "/v", "Managed", "/t", "REG_SZ", "/d", "N", "/f"], env=WINE_ENV,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        subprocess.run(["wineserver", "-k"], env=dict(WINE_ENV, WINEPREFIX=prefix))
        open(os.path.join(prefix, ".vantrel-unmanaged"), "w").close()
    failed = []
    try:
        for name, make, expect in ROWS:
            if a.rows and name not in a.rows:
                continue
            problems, tools = check_row(name, make, expect)
            print(f"{'FAIL' if problems else 'ok  '} {name:26} {tools}", flush=True)
            for problem in problems:
                print(f"       {problem}", flush=True)
            if problems:
                failed.append(name)
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(WINE_ENV, WINEPREFIX=prefix))
        if not a.keep:
            shutil.rmtree(WORK, ignore_errors=True)
    print(f"{len(failed)} rows failed" + (": " + " ".join(failed) if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
