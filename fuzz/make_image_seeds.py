#!/usr/bin/python3
"""Writes the seeds of the image harness (fuzz/corpus/image) and the photos
of the gallery (examples/images): small PNG and JPEG files of every kind the
loaders read, and JPEG files broken by hand in the ways the JPEG checks
refuse.  Needs Debian's python3-pil (the palette and 1-bit PNG files, every
JPEG file) and libjpeg-turbo-progs (jpegtran, for restart intervals);
16-bit and interlaced PNG files are written by hand below (Pillow writes
neither).  The output is committed; run this only to change it:
/usr/bin/python3 fuzz/make_image_seeds.py"""
import math
import os
import random
import struct
import subprocess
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


def jpeg_segments(data):
    """The segments of a JPEG file up to its first scan: (marker, offset of
    the marker, length field)."""
    out, i = [], 2
    while i + 4 <= len(data):
        marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
        out.append((marker, i, length))
        if marker == 0xDA:
            break
        i += 2 + length
    return out


def write_jpegs(rgb):
    """Every JPEG kind: baseline 4:2:0, 4:2:2 and 4:4:4, progressive, grey,
    restart intervals (jpegtran), an odd size; a flat colour and a gradient
    whose pixels the tests know; and broken files."""
    def save(image, name, **options):
        image.save(os.path.join(SEEDS, name), **options)

    save(rgb, "baseline.jpg", quality=80)  # 4:2:0
    save(rgb, "subsampled422.jpg", quality=80, subsampling=1)
    save(rgb, "subsampled444.jpg", quality=80, subsampling=0)
    save(rgb, "progressive.jpg", quality=80, progressive=True)
    save(rgb.convert("L"), "gray.jpg", quality=80)
    save(rgb.convert("L"), "gray_progressive.jpg", quality=80, progressive=True)
    save(rgb.resize((13, 7)), "odd_size.jpg", quality=80)
    for mode, name in (("-optimize", "restart.jpg"), ("-progressive", "restart_progressive.jpg")):
        with open(os.path.join(SEEDS, name), "wb") as f:
            subprocess.run(["jpegtran", mode, "-restart", "1B", os.path.join(SEEDS, "baseline.jpg")], stdout=f,
                           check=True)
    save(Image.new("RGB", (16, 16), (200, 100, 50)), "flat.jpg", quality=95, subsampling=0)
    ramp = Image.new("RGB", (32, 8))
    ramp.putdata([(8 * x, 255 - 8 * x, 128) for y in range(8) for x in range(32)])
    save(ramp, "gradient.jpg", quality=95, subsampling=0)

    # Broken by hand, one fault each, from the baseline seed.
    with open(os.path.join(SEEDS, "baseline.jpg"), "rb") as f:
        good = f.read()
    segments = jpeg_segments(good)
    dht = [s for s in segments if s[0] == 0xC4]
    sof = [s for s in segments if s[0] == 0xC0][0]
    sos = [s for s in segments if s[0] == 0xDA][0]
    broken = {}
    # A table of more codes than its arrays hold: 16 lengths of 255 codes.
    at = dht[0][1] + 5
    broken["broken_dht_count.jpg"] = good[:at] + bytes([255] * 16) + good[at + 16:]
    # Codes of one bit: three do not fit.
    counts = bytes([3] + [0] * 15)
    broken["broken_dht_overfull.jpg"] = good[:at] + counts + good[at + 16:]
    # A size of 12 in a DC table.
    first_value = at + 16
    broken["broken_dht_value.jpg"] = good[:first_value] + bytes([12]) + good[first_value + 1:]
    # Entropy-coded data cut short by the end of the image.
    start = sos[1] + 2 + sos[2]
    broken["broken_truncated_scan.jpg"] = good[:start + 40] + b"\xff\xd9"
    # A scan naming a component the frame lacks.
    broken["broken_sos_component.jpg"] = good[:sos[1] + 5] + bytes([9]) + good[sos[1] + 6:]
    # A height beyond 16384 pixels.
    broken["broken_sof_size.jpg"] = good[:sof[1] + 5] + struct.pack(">H", 20000) + good[sof[1] + 7:]
    # Four components.
    broken["broken_sof_components.jpg"] = good[:sof[1] + 9] + bytes([4]) + good[sof[1] + 10:]
    # A restart interval of one MCU with no restart markers: the decoder
    # would stop after the first MCU and leave the second unwritten.
    broken["broken_restart_missing.jpg"] = good[:sof[1]] + b"\xff\xdd\x00\x04\x00\x01" + good[sof[1]:]
    # A scan using Huffman tables never defined (3 of 0-3).
    broken["broken_undefined_table.jpg"] = good[:sos[1] + 6] + bytes([0x33]) + good[sos[1] + 7:]
    # Entropy-coded data of sixteen 1 bits: no code of the DC table.
    broken["broken_invalid_code.jpg"] = good[:start] + b"\xff\x00\xff\x00" + good[start + 4:]
    # A progressive file without its DC scan: the AC scans read
    # coefficients never written.
    with open(os.path.join(SEEDS, "progressive.jpg"), "rb") as f:
        prog = f.read()
    first = prog.index(b"\xff\xda")
    end = first + 2
    while not (prog[end] == 0xFF and prog[end + 1] not in (0x00, 0xFF) and not 0xD0 <= prog[end + 1] <= 0xD7):
        end += 1
    broken["broken_progressive_no_dc.jpg"] = prog[:first] + prog[end:]
    for name, data in broken.items():
        with open(os.path.join(SEEDS, name), "wb") as f:
            f.write(data)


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

    write_jpegs(rgb)

    # The gallery's photos: the same scene, larger; as JPEG opaque.
    w, h = 96, 64
    big = Image.new("RGBA", (w, h))
    big.putdata(photo(w, h, 11))
    big.save(os.path.join(IMAGES, "photo.png"), optimize=True)
    big.convert("RGB").save(os.path.join(IMAGES, "photo.jpg"), quality=85, progressive=True)


if __name__ == "__main__":
    main()
