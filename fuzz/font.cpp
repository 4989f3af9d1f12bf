// Fuzz harness: the input is a font file.  Every face it holds (and one at
// an offset the input chooses) is opened and asked everything a face and a
// sized font answer: metrics, the outline, advance and box of a sweep of
// codepoints, kerning, text measured and turned into paths, and a filled
// text run.
#include "zeltra.h"
#include "fuzz_input.h"

#include <math.h>
#include <initializer_list>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Named, so that the replay test can include every harness in one unit.
namespace font_harness {

uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// Walks a path's elements and points, so that a bad count shows.
double path_sum(const zeltra_path_t* path)
{
    double sum = zeltra_path_get_element_count(path);
    const zeltra_point_t* p = zeltra_path_get_points(path);
    for (int i = 0; i < zeltra_path_get_point_count(path); ++i)
        sum += p[i].x + p[i].y;
    return sum;
}

void exercise_face(zeltra_font_face_t* face, const uint8_t* data, size_t size)
{
    volatile double sink = 0;
    zeltra_rect_t r;
    sink = sink + zeltra_font_face_get_ascent(face) + zeltra_font_face_get_descent(face) +
           zeltra_font_face_get_line_gap(face) + zeltra_font_face_get_leading(face);
    zeltra_font_face_get_extents(face, &r);
    for (double s : {12.0, 0.0, -3.0, 1e300, -1e300, double(NAN), double(INFINITY)}) {
        zeltra_matrix_t m;
        zeltra_font_face_get_matrix(face, s, &m);
        sink = sink + zeltra_font_face_get_scale(face, s) + m.m00;
    }
    // A sweep of codepoints: the characters of the seed fonts (the built
    // ones' A to D, the real ones' few ASCII letters and a third of their
    // Latin-1 accented ones, composites in TrueType), a few far ones, and
    // codepoints read from the input's first bytes.  Each character the
    // font lacks loads glyph 0 again, so the sweep stays short.
    int codepoints[80];
    int n = 0;
    codepoints[n++] = 0;
    for (const char* c = " ABCDVTWoaeyg.,fi"; *c; ++c)
        codepoints[n++] = *c;
    for (int c = 0xC0; c < 0x100; c += 3)
        codepoints[n++] = c;
    for (int c : {0x100, 0x141, 0x20AC, 0x4E2D, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF, -1, INT32_MIN, INT32_MAX})
        codepoints[n++] = c;
    for (size_t i = 0; i + 4 <= size && i < 4 * 16; i += 4)
        codepoints[n++] = int(be32(data + i) & 0x1FFFFF);
    for (int i = 0; i < n; ++i) {
        zeltra_path_t* path = zeltra_font_face_get_char_path(face, codepoints[i]);
        sink = sink + path_sum(path);
        zeltra_path_destroy(path);
        zeltra_font_face_get_char_extents(face, codepoints[i], &r);
        sink = sink + r.w + zeltra_font_face_get_char_advance(face, codepoints[i]);
    }
    for (int i = 0; i + 1 < n; i += 7)
        sink = sink + zeltra_font_face_get_kerning(face, codepoints[i], codepoints[i + 1]);

    zeltra_font_t* font = zeltra_font_load_from_face(face, 17.5);
    if (!font)
        return;
    const char* fixed = "Zeltra \xC3\xA9t\xC3\xA9 0.5\xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD";
    const char* tail = reinterpret_cast<const char*>(data) + (size > 64 ? size - 64 : 0);
    const int tail_length = int(size > 64 ? 64 : size);
    // A real size and one of the sizes that scale to nothing or to NaN.
    const double odd_sizes[] = {0.0, -1e300, double(NAN)};
    for (double s : {17.5, odd_sizes[size % 3]}) {
        zeltra_font_set_size(font, s);
        sink = sink + zeltra_font_get_text_advance(font, fixed) + zeltra_font_get_textn_advance(font, tail, tail_length);
        zeltra_font_get_text_extents(font, fixed, &r);
        zeltra_font_get_textn_extents(font, tail, tail_length, &r);
        zeltra_path_t* path = zeltra_font_get_text_path(font, fixed);
        sink = sink + path_sum(path);
        zeltra_path_destroy(path);
        path = zeltra_font_get_textn_path(font, tail, tail_length);
        sink = sink + path_sum(path);
        zeltra_path_destroy(path);
        path = zeltra_font_get_char_path(font, 'g');
        zeltra_path_destroy(path);
        zeltra_font_get_char_extents(font, 'g', &r);
        zeltra_font_get_extents(font, &r);
        sink = sink + zeltra_font_get_ascent(font) + zeltra_font_get_kerning(font, 'A', 'V');
    }
    // A filled text run.
    zeltra_font_set_size(font, 13);
    if (zeltra_surface_t* surface = zeltra_surface_create(48, 20)) {
        zeltra_t* canvas = zeltra_create(surface);
        zeltra_set_font(canvas, font);
        zeltra_text(canvas, fixed, 1, 15);
        zeltra_textn(canvas, tail, tail_length, -20, 8);
        zeltra_fill(canvas);
        zeltra_destroy(canvas);
        zeltra_surface_destroy(surface);
    }
    zeltra_font_destroy(font);
}

} // namespace font_harness

// One input, as the fuzzer and the replay test give it.
extern "C" int zeltra_fuzz_font(const uint8_t* data, size_t size)
{
    using namespace font_harness;
    if (size > (1u << 24))
        return 0;
    // An exact-size copy, so that the address sanitizer sees reads past it.
    auto* bytes = static_cast<unsigned char*>(malloc(size ? size : 1));
    if (!bytes)
        return 0;
    memcpy(bytes, data, size);
    zeltra_font_data_t* font_data = zeltra_font_data_load_from_memory(bytes, int(size), 1);
    const int faces = zeltra_font_data_face_count(font_data);
    int offsets[4];
    int count = 0;
    if (faces > 0 && size >= 4 && memcmp(data, "ttcf", 4) == 0) {
        for (int i = 0; i < faces && count < 3; ++i) // the face count checked that the offsets fit
            offsets[count++] = int(be32(data + 12 + 4 * i) & 0x7FFFFFFF);
    } else {
        offsets[count++] = 0;
    }
    if (size >= 8)
        offsets[count++] = int(be32(data + size - 4) % uint32_t(size + 16)) - 8;
    for (int i = 0; i < count; ++i) {
        zeltra_font_face_t* face = zeltra_font_face_load_from_data(font_data, offsets[i]);
        if (face)
            exercise_face(face, data, size);
        zeltra_font_face_destroy(face);
    }
    zeltra_font_data_destroy(font_data);
    return 0;
}

ZELTRA_FUZZ_ENTRY_POINT(zeltra_fuzz_font)
