#!/usr/bin/python3
"""Writes the seeds of the canvas harness: short programs in its input
language (fuzz/canvas.cpp) that fill, stroke, clip and paint with every
kind of source, so that fuzzing starts from drawings that draw.

    python3 fuzz/make_canvas_seeds.py fuzz/corpus/canvas
"""
import struct

from seed_files import write_seeds

OPS = {name: i for i, name in enumerate("""
move_to line_to quad_to cubic_to rel_move_to rel_line_to rel_quad_to rel_cubic_to rect round_rect
ellipse circle arc arc_to rel_arc_to close new_path add_path current_point opacity operator fill_rule
line_width line_cap line_join miter_limit dash translate scale rotate transform set_matrix identity rgba
linear radial texture source_surface no_source change_gradient fill fill_preserve stroke stroke_preserve
clip clip_preserve reset_clip paint extents save restore font font_size char textn text_fill
hit_tests stroke_to_path measure kerning path_stroke""".split())}


def num(v):
    """A double in the harness encoding: int16 / 256 (kind 12), or the special kinds."""
    special = {"nan": 0, "inf": 1, "-inf": 2, "big": 3, "-big": 4, "denormal": 5}
    if isinstance(v, str):
        return bytes([special[v]])
    return bytes([12]) + struct.pack("<h", int(round(v * 256)))


def prog(width, height, *calls):
    """Each call: (name, [up to six numbers], extra bytes read after them)."""
    out = bytearray([width - 17, height - 9, 3, 2])
    out += bytes((i * 29 + 7) & 0xFF for i in range(4 * 4 * 3))  # texture pixels: 4 x 3, stride 16
    for call in calls:
        name, numbers, extra = (call + ([], b""))[:3] if len(call) < 3 else call
        numbers = list(numbers) + [0] * (6 - len(numbers))
        out.append(OPS[name])
        out += b"".join(num(v) for v in numbers) + bytes(extra)
    return bytes(out)


def matrix(m00, m10, m01, m11, m02, m12):
    return bytes([2]) + b"".join(num(v) for v in (m00, m10, m01, m11, m02, m12))


def stops(*s):
    out = bytearray([len(s)])
    for stop in s:
        out += b"".join(num(v) for v in stop)
    return bytes(out)


def dash(offset, *lengths):
    return bytes([len(lengths)]) + b"".join(bytes([1]) + num(v) for v in lengths) + bytes([1])


SEEDS = {
    "fill-rect": prog(32, 24, ("rgba", [1, 0.5, 0, 1]), ("rect", [2.5, 3.25, 20, 11]), ("fill",)),
    "stroke-dash": prog(
        40, 30, ("line_width", [3]), ("line_join", [], b"\1"), ("line_cap", [], b"\2"),
        ("dash", [1.5], dash(1.5, 5, 2, 7)), ("circle", [20, 15, 10]), ("rgba", [0, 0, 1, 0.75]), ("stroke",)),
    "miter-zigzag": prog(
        40, 30, ("line_width", [4]), ("line_join", [], b"\0"), ("miter_limit", [10]),
        ("move_to", [2, 2]), ("line_to", [20, 28]), ("line_to", [22, 2]), ("line_to", [38, 28]), ("stroke",)),
    "linear-reflect": prog(
        36, 20, ("linear", [0, 0, 10, 5, 1], b"\1" + stops((0, 1, 0, 0, 1), (0.3, 0, 1, 0, 0.5), (0.3, 0, 0, 1, 1),
                                                          (0.8, 1, 1, 0, 1), (1, 0, 0, 0, 0)) + b"\0"),
        ("rect", [0, 0, 36, 20]), ("fill",)),
    "radial-repeat": prog(
        30, 30, ("radial", [15, 15, 12, 10, 12, 2], b"\2" + stops((0, 1, 1, 1, 1), (1, 0, 0, 0.5, 1)) + b"\1"
                 + matrix(1, 0.25, 0, 1, 0, 0)),
        ("paint",)),
    "texture-tiled": prog(
        32, 24, ("texture", [0, 0, 0, 0, 0, 0.75], b"\1\1" + matrix(0.5, 0.5, -0.5, 0.5, 10, 0)),
        ("round_rect", [2, 2, 28, 20, 6, 4]), ("fill",)),
    "texture-plain": prog(
        32, 24, ("source_surface", [4.5, 3]), ("operator", [], b"\1"), ("paint",),
        ("operator", [], b"\3"), ("ellipse", [16, 12, 9, 5]), ("fill",)),
    "clip-save-restore": prog(
        32, 32, ("save",), ("circle", [16, 16, 12]), ("clip",), ("save",), ("rect", [0, 10, 32, 8]), ("clip",),
        ("rgba", [0, 1, 0, 1]), ("paint",), ("restore",), ("restore",), ("restore",),
        ("rgba", [1, 0, 0, 0.5]), ("rect", [4, 4, 6, 6]), ("fill",), ("extents",)),
    "arcs": prog(
        40, 40, ("move_to", [5, 35]), ("arc_to", [5, 5, 35, 5, 10]), ("arc_to", [35, 35, 5, 35, 6]),
        ("arc", [20, 20, 8, 0, 4.5], b"\1"), ("line_width", [2.5]), ("stroke",), ("circle", [20, 20, 12]),
        ("fill",)),
    "text": prog(
        40, 24, ("font", [], b"\1"), ("font_size", [14]), ("rgba", [0, 0, 0, 1]), ("text_fill", [1, 18]),
        ("textn", [2, 12], b"\5Ab\xc3\xa9g\1"), ("stroke",), ("char", [20, 22], b"\1g"), ("fill",)),
    "transform-even-odd": prog(
        32, 32, ("translate", [16, 16]), ("rotate", [0.5]), ("scale", [1.5, 0.75]), ("fill_rule", [], b"\1"),
        ("rect", [-10, -10, 20, 20]), ("rect", [-5, -5, 10, 10]), ("fill_preserve",), ("identity",),
        ("line_width", [0.5]), ("stroke",)),
    "geometry-questions": prog(
        40, 30, ("line_width", [4]), ("line_join", [], b"\1"), ("move_to", [4, 4]), ("line_to", [30, 8]),
        ("cubic_to", [40, 20, 10, 30, 20, 12]), ("hit_tests", [10, 5, 30, 8, 2, 2]), ("measure", [12], b"\1"),
        ("dash", [1], dash(1, 6, 2)), ("stroke_to_path",), ("rgba", [0, 0.5, 0, 1]), ("fill_preserve",),
        ("hit_tests", [20, 10, 20, 10, "nan", 1]),
        ("path_stroke", [2, 4, 5, 3, 0], b"\0\1" + matrix(1, 0.2, 0, 1, 0, 0) + b"\1"), ("fill",),
        ("font", [], b"\1"), ("kerning", [], b"\1"), ("font_size", [14]), ("text_fill", [1, 26])),
    "absurd": prog(
        24, 16, ("line_width", ["big"]), ("move_to", ["nan", 3]), ("line_to", [10, "inf"]),
        ("cubic_to", [1, 2, "big", 4, 5, 6]), ("stroke_preserve",), ("line_width", ["denormal"]),
        ("dash", [0], bytes([2, 1]) + num("inf") + bytes([0, 1])), ("stroke",),
        ("scale", [0, 0]), ("circle", [3, 3, 3]), ("fill",)),
}


if __name__ == "__main__":
    write_seeds(SEEDS, "fuzz/corpus/canvas")
