#!/usr/bin/env python3
"""Packages for the package end-to-end tests, packed by the build's packer:
make_packages.py STUB MARKER RECORDER OUT_FOLDER."""
import importlib
import os
import random
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
packager = importlib.import_module("make-package")

stub, marker, recorder, out = sys.argv[1:5]
os.makedirs(out, exist_ok=True)
tree = os.path.join(out, "tree")
rng = random.Random(29)
files = {
    "readme.txt": b"package tree\r\n" * 50,
    "data/random.bin": rng.randbytes(70000),
    "data/deeper/zeros.bin": bytes(100000),
    "data/empty.txt": b"",
}
for name, data in files.items():
    path = os.path.join(tree, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def archive(name, program, extra=()):
    path = os.path.join(out, name)
    with zipfile.ZipFile(path, "w") as z:
        z.write(program, os.path.basename(program), zipfile.ZIP_DEFLATED)
        for member in files:
            z.write(os.path.join(tree, member), member, zipfile.ZIP_STORED if member.endswith(".txt")
                    else zipfile.ZIP_DEFLATED)
        for member, data in extra:
            z.writestr(zipfile.ZipInfo(member), data)
    return path


def pack(name, zip_path, **options):
    args = [sys.executable, os.path.join(os.path.dirname(packager.__file__), "make-package.py"), stub, zip_path,
            os.path.join(out, name)]
    for key, value in options.items():
        flag = "--" + key.replace("_", "-")
        args += [flag] if value is True else [flag, value]
    subprocess.run(args, check=True)


# In the temporary folder of the prefix that runs the package: test
# programs in other prefixes run the same packages at the same time.
record = "%TEMP%\\vnsfx-marker-record.txt"
shipped = dict(destination="%temp%", delete=True, skip_confirmation=True, overwrite=True)
# Deleted after the run: the marker notes its start outside the folder.
pack("deleting.exe", archive("deleting.zip", marker), command=f"marker.exe packaged {record}", **shipped)
# Kept: the recorder notes its command line and folder beside itself.
pack("keeping.exe", archive("keeping.zip", recorder), destination="%temp%\\vnsfx-keep", command="vnrecorder.exe",
     skip_confirmation=True, overwrite=True)
# Names climbing out of the destination stay inside it.
pack("climbing.exe", archive("climbing.zip", recorder, [("../../escaped.txt", b"escaped"),
                                                       ("..\\..\\back.txt", b"back")]),
     destination="%temp%\\vnsfx-climb", command="vnrecorder.exe", skip_confirmation=True, overwrite=True)
# An entry whose data no longer matches its CRC, in a payload whose own CRC
# is right: the tree is incomplete, so its command must not run.
broken = archive("broken.zip", marker)
with open(broken, "rb") as f:
    zipped = bytearray(f.read())
at = zipped.find(files["readme.txt"])
zipped[at + 3] ^= 0x01
with open(broken, "wb") as f:
    f.write(zipped)
pack("broken.exe", broken, command=f"marker.exe broken {record}", **shipped)
# An entry in strong encryption (flags 0x3341 in its local header), which
# the program cannot read: refused with a message, its command not run.
strong = archive("strong.zip", marker, [("secret.txt", b"secret")])
with open(strong, "rb") as f:
    zipped = bytearray(f.read())
at = zipped.find(b"secret.txt")
local = zipped.rfind(b"PK\x03\x04", 0, at)
zipped[local + 6:local + 8] = (0x3341).to_bytes(2, "little")
with open(strong, "wb") as f:
    f.write(zipped)
pack("strong.exe", strong, command=f"marker.exe strong {record}", **shipped)
# A setup information file as the command: setupapi writes its value.
inf = os.path.join(out, "install.inf")
with open(inf, "w", newline="\r\n") as f:
    f.write('[Version]\nSignature="$Windows NT$"\n\n[DefaultInstall]\nAddReg=Marks\n\n'
            '[Marks]\nHKCU,"Software\\VantrelPackageTest","Installed",,"from the package"\n')
with zipfile.ZipFile(os.path.join(out, "inf.zip"), "w") as z:
    z.write(inf, "INSTALL.INF")
pack("inf.exe", os.path.join(out, "inf.zip"), destination="%temp%\\vnsfx-inf", command="INSTALL.INF",
     skip_confirmation=True, overwrite=True)
# A start question: answered No, nothing is extracted.
pack("asking.exe", archive("asking.zip", recorder), destination="%temp%\\vnsfx-ask", command="vnrecorder.exe",
     skip_confirmation=True, overwrite=True, caption="Vantrel", question="Install now?")
# One flipped byte in the zip: nothing extracted, nothing run.
with open(os.path.join(out, "deleting.exe"), "rb") as f:
    data = bytearray(f.read())
payload = os.path.getsize(stub) + packager.HEADER_BYTES
data[payload + (len(data) - payload) // 2] ^= 0x01
with open(os.path.join(out, "flipped.exe"), "wb") as f:
    f.write(data)
# An archive of the tree with a password (the program's archive mode).
crypt = os.path.join(out, "crypt.zip")
if os.path.exists(crypt):
    os.remove(crypt)
subprocess.run(["zip", "-q", "-X", "-r", "-P", "Tr0ub4dor&3", crypt] + list(files), cwd=tree, check=True)


# --- archives of other tools, and damaged ones --------------------------------------
import shutil
import struct
import zlib


def tree_zip(path, **zip_options):
    """The tree by Python's zipfile (host 3 on this machine)."""
    with zipfile.ZipFile(path, "w", **zip_options) as z:
        for member in files:
            z.write(os.path.join(tree, member), member, zipfile.ZIP_DEFLATED)
    return path


def central_records(data):
    """(record position, local header offset) of each central record, and the end record's position."""
    end = data.rindex(b"PK\x05\x06")
    count, size, start = struct.unpack_from("<HII", data, end + 10)
    records, at = [], start
    for _ in range(count):
        assert data[at:at + 4] == b"PK\x01\x02"
        n, e, c = struct.unpack_from("<HHH", data, at + 28)
        records.append((at, struct.unpack_from("<I", data, at + 42)[0]))
        at += 46 + n + e + c
    return records, start


def reversed_locals(path):
    """The same archive with its local headers and data in reverse order."""
    data = bytearray(open(path, "rb").read())
    records, start = central_records(data)
    offsets = sorted(offset for _, offset in records)
    pieces = {o: bytes(data[o:n]) for o, n in zip(offsets, offsets[1:] + [start])}
    body, moved = b"", {}
    for o in reversed(offsets):
        moved[o] = len(body)
        body += pieces[o]
    assert len(body) == start
    data[:start] = body
    for at, offset in records:
        struct.pack_into("<I", data, at + 42, moved[offset])
    open(path, "wb").write(data)
    return path


def local_of(data, name):
    """The local header of a member (its name's first appearance: no member's data holds it)."""
    return data.rindex(b"PK\x03\x04", 0, data.index(name.encode()))


def patched(path, change):
    data = bytearray(open(path, "rb").read())
    change(data)
    open(path, "wb").write(data)
    return path


def keeping(name, zip_path, **options):
    """Extracted into %temp%\\vnsfx-<name>, kept, no command unless given."""
    pack(f"{name}.exe", zip_path, destination=f"%temp%\\vnsfx-{name}", skip_confirmation=True, overwrite=True,
         **options)


# Local headers in the reverse of the central directory's order (Info-ZIP's archive).
reordered = os.path.join(out, "reordered.zip")
if os.path.exists(reordered):
    os.remove(reordered)
subprocess.run(["zip", "-q", "-X", "-r", reordered] + list(files), cwd=tree, check=True)
keeping("reordered", reversed_locals(reordered))

# The archive's comment holds a whole other archive: a plain one (Info-ZIP)
# and a Zip64 one (Info-ZIP -fz, with its Zip64 end record and locator).
decoy = os.path.join(out, "decoy")
shutil.rmtree(decoy, ignore_errors=True)
os.makedirs(decoy)
open(os.path.join(decoy, "decoy.txt"), "wb").write(b"from the comment")
for name, flags in (("comment", []), ("comment64", ["-fz"])):
    inner = os.path.join(out, f"{name}-inner.zip")
    if os.path.exists(inner):
        os.remove(inner)
    subprocess.run(["zip", "-q", "-X"] + flags + [inner, "decoy.txt"], cwd=decoy, check=True)
    outer = tree_zip(os.path.join(out, f"{name}.zip"))
    with zipfile.ZipFile(outer, "a") as z:
        z.comment = open(inner, "rb").read()
    keeping(name, outer)

# Written on Unix (host 3, the mode in the high half): an empty file whose
# low half holds the mode as well (its low byte has the MS-DOS folder bit),
# a folder known by its mode alone, a file without write permission.
unix = tree_zip(os.path.join(out, "unix.zip"))
with zipfile.ZipFile(unix, "a") as z:
    for member, mode, low in (("data/unix-empty", 0o100664, 0o100664 & 0xFFFF), ("data/unix-folder", 0o40755, 0),
                              ("data/unix-locked.txt", 0o100444, 0)):
        info = zipfile.ZipInfo(member, (2024, 5, 1, 12, 0, 0))
        info.create_system = 3
        info.external_attr = mode << 16 | low
        z.writestr(info, b"locked" if "locked" in member else b"")
keeping("unix", unix)

# Damaged entries, each in an archive of the tree with a command that must
# not run: readme.txt's local signature broken; the last entry's name length
# running past the end of the file; Zip64 sizes putting data/random.bin's
# data far beyond the file.
def broken_local_signature(d):
    d[local_of(d, "readme.txt") + 3] = 0x05


keeping("damaged", patched(tree_zip(os.path.join(out, "damaged.zip")), broken_local_signature),
        command=f"marker.exe damaged {record}")


def last_name_past_the_end(d):
    records, _ = central_records(d)
    last = max(offset for _, offset in records)
    struct.pack_into("<H", d, last + 26, 0xFFFF)


keeping("namelength", patched(tree_zip(os.path.join(out, "namelength.zip")), last_name_past_the_end),
        command=f"marker.exe namelength {record}")

zip64 = os.path.join(out, "zip64size.zip")
with zipfile.ZipFile(zip64, "w") as z:
    for member in files:
        with open(os.path.join(tree, member), "rb") as src, \
                z.open(zipfile.ZipInfo(member, (2024, 5, 1, 12, 0, 0)), "w", force_zip64=member == "data/random.bin") as dst:
            dst.write(src.read())


def impossible_zip64_size(d):
    local = local_of(d, "data/random.bin")
    n, e = struct.unpack_from("<HH", d, local + 26)
    extra = local + 30 + n
    assert struct.unpack_from("<HH", d, extra) == (1, 16)
    struct.pack_into("<Q", d, extra + 12, 1 << 40)  # the compressed size


keeping("zip64size", patched(zip64, impossible_zip64_size), command=f"marker.exe zip64size {record}")

# A central directory whose second record has lost its signature: not an
# archive this program can read, and nothing of it is extracted.
def broken_central_signature(d):
    records, _ = central_records(d)
    d[records[1][0] + 3] = 0x09


keeping("badcentral", patched(tree_zip(os.path.join(out, "badcentral.zip")), broken_central_signature),
        command=f"marker.exe badcentral {record}")

# A zip without entries: the package opens it and writes nothing.
empty = os.path.join(out, "empty.zip")
with zipfile.ZipFile(empty, "w"):
    pass
keeping("empty", empty)

# Entries that share their bytes (each deflate stream quoting the next
# entry's header and going on into its data): refused before anything is
# written. The ziptools comparison makes the same bomb.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "package"))
ziptools = importlib.import_module("ziptools_diff")
bomb = os.path.join(out, "bomb.zip")
open(bomb, "wb").write(ziptools.overlap_bomb())
keeping("bomb", bomb, command=f"marker.exe bomb {record}")


# A stored entry holding a zip of its own whose end record's comment reaches
# the end of the file: as written, and with the real end record's directory
# size one short (its directory is then found at its offset). Only the real
# archive's entries are written, never the decoy inside.
def hidden(path, damage):
    inner_path = os.path.join(out, "hidden-inner.zip")
    with zipfile.ZipFile(inner_path, "w") as z:
        z.writestr(zipfile.ZipInfo("decoy.txt", (2024, 5, 1, 12, 0, 0)), b"from the hidden archive")
    inner = bytearray(open(inner_path, "rb").read())
    with zipfile.ZipFile(path, "w") as z:
        for member in files:
            z.write(os.path.join(tree, member), member, zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("inner.zip", (2024, 5, 1, 12, 0, 0)), bytes(inner), zipfile.ZIP_STORED)
        z.writestr(zipfile.ZipInfo("last.txt", (2024, 5, 1, 12, 0, 0)), b"behind the inner zip")
    data = bytearray(open(path, "rb").read())
    at = data.index(inner)
    inner_end = at + len(inner) - 22
    struct.pack_into("<H", data, inner_end + 20, len(data) - (inner_end + 22))
    crc = zlib.crc32(data[at:at + len(inner)])
    records, _ = central_records(data)
    for position, offset in records:
        if data[position + 46:position + 46 + 9] == b"inner.zip":
            struct.pack_into("<I", data, position + 16, crc)
            struct.pack_into("<I", data, offset + 14, crc)
    damage(data, len(data) - 22)
    open(path, "wb").write(data)
    return path


def size_one_short(d, end):
    struct.pack_into("<I", d, end + 12, struct.unpack_from("<I", d, end + 12)[0] - 1)


keeping("hidden", hidden(os.path.join(out, "hidden.zip"), lambda d, end: None))
keeping("hiddenshort", hidden(os.path.join(out, "hiddenshort.zip"), size_one_short))
