#!/usr/bin/python3
"""Writes the seeds of the raster harness: outlines in its input encoding
(fuzz/raster.cpp) -- lines, conics and cubics, several contours, both fill
rules, open contours for the stroker, clipped and unclipped renders.

    python3 fuzz/make_raster_seeds.py fuzz/corpus/raster
"""
import struct

from seed_files import write_seeds

ON, CONIC, CUBIC = 0, 128, 130


FAR = 1 << 23  # pixels: the harness's +-2^29 form of 26.6


def pos(pixels):
    """A coordinate in pixels, as the harness's int16 / 8 form of 26.6, its
    int16 * 4096 form for far-away points, or +-FAR."""
    if abs(pixels) == FAR:
        return bytes([5 if pixels > 0 else 0x85])
    if abs(pixels) >= 64:
        return bytes([4]) + struct.pack("<h", int(round(pixels / 64)))
    return bytes([6]) + struct.pack("<h", int(round(pixels * 64 * 8)))


def render(clip=None):
    if clip is None:
        return bytes([0, 1, 1]) + struct.pack("<hhhh", 0, 0, 0, 0)
    x0, y0, x1, y1 = clip
    return bytes([1, 1, 1]) + struct.pack("<hhhh", x0 * 256, y0 * 256, x1 * 64, y1 * 64)


def outline(contours, even_odd=False, clip=None, radius=2.0, cap=1, join=0, miter=4.0, open_=0):
    points = [p for c in contours for p in c]
    out = bytearray([2]) + struct.pack("<H", len(points)) + bytes([len(contours)])
    for x, y, tag in points:
        out += pos(x) + pos(y) + bytes([tag])
    out += bytes([1])  # explicit ends
    # Explicit ends come as raw int32s through the harness's any_ends path.
    ends, n = [], 0
    for c in contours:
        n += len(c)
        ends.append(n - 1)
    for e in ends:
        out += struct.pack("<i", e) + bytes([open_])
    out += bytes([1 if even_odd else 0]) + (b"" if even_odd else struct.pack("<i", 0))
    out += render(clip)
    out += bytes([0]) + struct.pack("<H", int(radius * 64)) + bytes([0, cap, 0, join, 1])
    out += struct.pack("<I", int(miter * 65536))
    out += render(clip)
    return bytes(out)


SEEDS = {
    "triangle": outline([[(2, 2, ON), (30, 8, ON), (10, 28, ON)]]),
    "curves": outline([[(4, 16, ON), (4, 4, CONIC), (16, 4, ON), (24, 4, CUBIC), (28, 12, CUBIC), (28, 16, ON),
                        (28, 28, CONIC), (4, 28, CONIC)]], clip=(0, 0, 20, 24)),
    "even-odd": outline([[(0, 0, ON), (32, 0, ON), (32, 32, ON), (0, 32, ON)],
                         [(8, 8, ON), (24, 8, ON), (24, 24, ON), (8, 24, ON)]], even_odd=True),
    "open-stroke": outline([[(2, 2, ON), (20, 30, ON), (28, 4, ON)]], radius=3, cap=2, join=2, open_=1),
    "bevel-closed": outline([[(4, 4, ON), (28, 6, ON), (6, 28, ON)]], radius=1.5, cap=0, join=1),
    "subpixel": outline([[(0.1, 0.2, ON), (0.9, 0.3, ON), (0.4, 0.95, ON)]], clip=(0, 0, 1, 1)),
    "far-away": outline([[(-400, -300, ON), (500, 20, ON), (10, 4000, CONIC), (-4000, 30, ON)]]),
    # An edge 2^24 pixels long through a small clip box, cut where it
    # crosses it instead of walked.
    "far-line-through-the-box": outline([[(-FAR, -FAR, ON), (FAR, FAR, ON), (FAR, -FAR, ON)]], clip=(0, 0, 64, 64)),
}


if __name__ == "__main__":
    write_seeds(SEEDS, "fuzz/corpus/raster")
