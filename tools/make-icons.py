#!/usr/bin/env python3
"""Draws the program and tray icons of Vantrel into launcher/resources/icons/.

The icons are a 2 x 2 grid of rounded tiles; the tile colours tell the
state (normal, hooks released, keep-awake) and the animation frames move a
highlight round the grid. Writes 32-bit ICO files with sizes 16, 32 and 48.
Run it again after changing the drawing; the output is committed.
"""
import os
import struct
import sys

SIZES = (16, 32, 48)

NORMAL = ((0x2F, 0x6F, 0xD8), (0x4C, 0x9A, 0xF0))
RELEASED = ((0x70, 0x70, 0x70), (0x9C, 0x9C, 0x9C))
AWAKE = ((0xD8, 0x7A, 0x1F), (0xF2, 0xA6, 0x3C))
HIGHLIGHT = (0xF5, 0xF8, 0xFF)


def tile_mask(n, x, y, x0, y0, x1, y1, r):
    """Coverage (0..1) of a rounded rectangle at pixel (x, y), 4x4 samples."""
    hits = 0
    for sy in range(4):
        for sx in range(4):
            px = x + (sx + 0.5) / 4
            py = y + (sy + 0.5) / 4
            if px < x0 or px > x1 or py < y0 or py > y1:
                continue
            cx = min(max(px, x0 + r), x1 - r)
            cy = min(max(py, y0 + r), y1 - r)
            if (px - cx) ** 2 + (py - cy) ** 2 <= r * r:
                hits += 1
    return hits / 16.0


def draw(n, colours, lit):
    """BGRA rows top-down; lit is the tile (0..3) drawn in the highlight."""
    gap = max(1.0, n / 16.0)
    pad = max(1.0, n / 16.0)
    half = (n - 2 * pad - gap) / 2
    radius = max(1.0, n / 10.0)
    tiles = []
    for i in range(4):
        tx = pad + (i % 2) * (half + gap)
        ty = pad + (i // 2) * (half + gap)
        tiles.append((tx, ty, tx + half, ty + half))
    rows = []
    for y in range(n):
        row = bytearray()
        for x in range(n):
            px = (0, 0, 0, 0)
            for i, (x0, y0, x1, y1) in enumerate(tiles):
                a = tile_mask(n, x, y, x0, y0, x1, y1, radius)
                if a <= 0:
                    continue
                if i == lit:
                    c = HIGHLIGHT
                else:
                    # top tiles lighter, as if lit from above
                    c = colours[1] if i < 2 else colours[0]
                px = (c[2], c[1], c[0], int(round(a * 255)))
                break
            row += bytes(px)
        rows.append(bytes(row))
    return rows


def ico_bytes(images):
    """images: list of (size, rows) with rows top-down BGRA."""
    header = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    blobs = b""
    offset = 6 + 16 * len(images)
    for n, rows in images:
        bih = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
        pixels = b"".join(reversed(rows))
        mask_stride = ((n + 31) // 32) * 4
        mask = bytes(mask_stride * n)
        blob = bih + pixels + mask
        entries += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(blob), offset)
        blobs += blob
        offset += len(blob)
    return header + entries + blobs


def draw_swap(n):
    """Two dark arrows side by side, left pointing up and right down: the
    swap buttons of the colour rows."""
    rows = []
    half = n / 2.0
    for y in range(n):
        row = bytearray()
        for x in range(n):
            a = 0
            for left, up in ((True, True), (False, False)):
                cx = n * (0.3 if left else 0.7)
                yy = y + 0.5 if up else n - (y + 0.5)
                tip = n * 0.12
                head = n * 0.5
                if tip <= yy <= head and abs(x + 0.5 - cx) <= (yy - tip) * 0.9:
                    a = 255
                elif head < yy <= n * 0.9 and abs(x + 0.5 - cx) <= max(1.0, n / 12.0):
                    a = 255
            row += bytes((0x30, 0x30, 0x30, a))
        rows.append(bytes(row))
    return rows


# Screen edges in the order of the edge list: four corners, then the left,
# top, right and bottom sides.
EDGES = ("tl", "tr", "bl", "br", "left", "top", "right", "bottom")
EDGE_IN = (0x2F, 0x6F, 0xD8)
EDGE_OUT = (0xD8, 0x7A, 0x1F)


def draw_edge(n, edge, leaving):
    """A screen with one corner or side marked, and an arrow towards it
    (arriving, blue) or away from it (leaving, orange)."""
    frame = (0x50, 0x50, 0x50)
    face = (0xF4, 0xF4, 0xF4)
    mark = EDGE_OUT if leaving else EDGE_IN
    x0, y0, x1, y1 = 0.5, n * 0.125, n - 0.5, n * 0.875
    line = max(1.0, n / 16.0)
    k = n * 0.34  # corner mark size
    t = n * 0.2   # side mark thickness

    def marked(px, py):
        left, right = px < x0 + k, px > x1 - k
        top, bottom = py < y0 + k * 0.8, py > y1 - k * 0.8
        return {"tl": left and top, "tr": right and top, "bl": left and bottom, "br": right and bottom,
                "left": px < x0 + t and y0 + k * 0.6 < py < y1 - k * 0.6,
                "right": px > x1 - t and y0 + k * 0.6 < py < y1 - k * 0.6,
                "top": py < y0 + t and x0 + k < px < x1 - k,
                "bottom": py > y1 - t and x0 + k < px < x1 - k}[edge]

    # The arrow runs from the centre towards the mark (or the other way).
    tx = {"tl": 0.3, "tr": 0.7, "bl": 0.3, "br": 0.7, "left": 0.28, "right": 0.72, "top": 0.5, "bottom": 0.5}[edge]
    ty = {"tl": 0.35, "tr": 0.35, "bl": 0.65, "br": 0.65, "left": 0.5, "right": 0.5, "top": 0.36, "bottom": 0.64}[edge]
    mx, my = n * 0.5, n * 0.5
    ddx, ddy = n * tx - mx, n * ty - my
    if leaving:  # from the mark out past the centre
        cx, cy, hx, hy = mx + ddx, my + ddy, mx - ddx * 0.6, my - ddy * 0.6
    else:  # from beyond the centre up to the mark, the tip short of it
        cx, cy, hx, hy = mx - ddx * 0.6, my - ddy * 0.6, mx + ddx * 0.8, my + ddy * 0.8
    dx, dy = hx - cx, hy - cy
    length = max(1e-6, (dx * dx + dy * dy) ** 0.5)
    ux, uy = dx / length, dy / length
    head = n * 0.22

    def arrow(px, py):
        rx, ry = px - cx, py - cy
        along = rx * ux + ry * uy
        across = abs(-rx * uy + ry * ux)
        if along < 0 or along > length:
            return False
        if along > length - head:
            return across <= (length - along) * 0.75
        return across <= max(0.75, n / 18.0)

    rows = []
    for y in range(n):
        row = bytearray()
        for x in range(n):
            hits = {"frame": 0, "mark": 0, "arrow": 0, "face": 0}
            for sy in range(4):
                for sx in range(4):
                    px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                    if not (x0 <= px <= x1 and y0 <= py <= y1):
                        continue
                    if px < x0 + line or px > x1 - line or py < y0 + line or py > y1 - line:
                        hits["frame"] += 1
                    elif marked(px, py):
                        hits["mark"] += 1
                    elif arrow(px, py):
                        hits["arrow"] += 1
                    else:
                        hits["face"] += 1
            total = sum(hits.values())
            if not total:
                row += bytes((0, 0, 0, 0))
                continue
            colour = [0.0, 0.0, 0.0]
            for key, c in (("frame", frame), ("mark", mark), ("arrow", (0x30, 0x30, 0x30)), ("face", face)):
                for i in range(3):
                    colour[i] += c[i] * hits[key] / total
            row += bytes((int(colour[2]), int(colour[1]), int(colour[0]), int(round(total * 255 / 16))))
        rows.append(bytes(row))
    return rows


def write(path, colours, lit):
    data = ico_bytes([(n, draw(n, colours, lit)) for n in SIZES])
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "launcher", "resources", "icons")
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "program.ico"), NORMAL, -1)
    write(os.path.join(out, "tray-normal.ico"), NORMAL, -1)
    write(os.path.join(out, "tray-released.ico"), RELEASED, -1)
    write(os.path.join(out, "tray-awake.ico"), AWAKE, -1)
    with open(os.path.join(out, "swap.ico"), "wb") as f:
        f.write(ico_bytes([(n, draw_swap(n)) for n in SIZES]))
    for e, edge in enumerate(EDGES):
        for leaving in (0, 1):
            name = "edge-%s-%s.ico" % (edge, "out" if leaving else "in")
            with open(os.path.join(out, name), "wb") as f:
                f.write(ico_bytes([(n, draw_edge(n, edge, leaving)) for n in (16, 24, 32)]))
    # animation: the highlight walks round the grid clockwise
    for frame, lit in enumerate((0, 1, 3)):
        write(os.path.join(out, "tray-busy%d.ico" % (frame + 1)), NORMAL, lit)


if __name__ == "__main__":
    main()
