#!/usr/bin/python3
"""Writes the seeds of the image harness (fuzz/corpus/image) and the photo
of the gallery (examples/images): small PNG files of every kind the loader
reads.  Needs Debian's python3-pil for the palette and 1-bit files; 16-bit
and interlaced files are written by hand below (Pillow writes neither).  The output is committed; run this only
to change it:  /usr/bin/python3 fuzz/make_image_seeds.py"""
import math
import os
import random
import struct
import zlib

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEEDS = os.path.join(ROOT, "fuzz", "corpus", "image")
IMAGES = os.path.join(ROOT, "examples", "images")


def photo(w, h, seed=7):
    """A photo-like scene: a sky ramp, a sun with a soft rim, hills with
    grain, a translucent edge at the top (RGBA)."""
    rng = random.Random(seed)
    pixels = []
    for y in range(h):
        for x in range(w):
            t = y / max(h - 1, 1)
            r, g, b = 70 + 120 * t, 130 + 80 * t, 230 - 40 * t
            d = math.hypot(x - w * 0.7, y - h * 0.3) / (h * 0.18)
            if d < 1.3:
                k = 1 if d < 1 else (1.3 - d) / 0.3
                r, g, b = r + (255 - r) * k, g + (220 - g) * k, b + (120 - b) * k
            hill = h * (0.65 + 0.12 * math.sin(x / w * 6.3 + 1.1) + 0.05 * math.sin(x / w * 17))
            if y > hill:
                shade = 0.6 + 0.4 * (y - hill) / (h - hill + 1)
                r, g, b = 40 * shade, 120 * shade, 50 * shade
            n = rng.uniform(-9, 9)
            a = 255 if y > 2 else 120 + 45 * y
            pixels.append(tuple(int(max(0, min(255, v + n))) for v in (r, g, b)) + (a,))
    return pixels


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(w, h, colour_type, depth, rows, interlace=0):
    """A PNG file of the given raw rows (callable (x, y) -> bytes of one
    pixel, big-endian samples); Adam7 passes when interlace is 1."""
    if interlace:
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    else:
        passes = [(0, 0, 1, 1)]
    raw = b""
    for x0, y0, dx, dy in passes:
        xs = list(range(x0, w, dx))
        if not xs:
            continue
        for y in range(y0, h, dy):
            raw += b"\0" + b"".join(rows(x, y) for x in xs)
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, interlace)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    os.makedirs(SEEDS, exist_ok=True)
    os.makedirs(IMAGES, exist_ok=True)
    w, h = 24, 16
    pixels = photo(w, h)
    rgba = Image.new("RGBA", (w, h))
    rgba.putdata(pixels)
    rgba.save(os.path.join(SEEDS, "rgba.png"), optimize=True)
    rgb = rgba.convert("RGB")
    rgb.save(os.path.join(SEEDS, "rgb.png"), optimize=True)
    rgb.convert("1").save(os.path.join(SEEDS, "gray1.png"))
    rgb.convert("L").save(os.path.join(SEEDS, "gray8.png"))
    rgb.convert("P", palette=Image.ADAPTIVE, colors=16).save(os.path.join(SEEDS, "palette.png"))
    rgba.convert("LA").save(os.path.join(SEEDS, "gray_alpha.png"))

    def sample16(v):
        return struct.pack(">H", v * 257)

    with open(os.path.join(SEEDS, "rgb16.png"), "wb") as f:
        f.write(png(w, h, 2, 16, lambda x, y: b"".join(sample16(c) for c in pixels[y * w + x][:3])))
    with open(os.path.join(SEEDS, "rgba16_interlaced.png"), "wb") as f:
        f.write(png(w, h, 6, 16, lambda x, y: b"".join(sample16(c) for c in pixels[y * w + x]), 1))
    with open(os.path.join(SEEDS, "rgba_interlaced.png"), "wb") as f:
        f.write(png(w, h, 6, 8, lambda x, y: bytes(pixels[y * w + x]), 1))

    # The gallery's photo: the same scene, larger.
    w, h = 96, 64
    big = Image.new("RGBA", (w, h))
    big.putdata(photo(w, h, 11))
    big.save(os.path.join(IMAGES, "photo.png"), optimize=True)


if __name__ == "__main__":
    main()
