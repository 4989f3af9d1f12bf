// Fuzz harness: the input is a program of canvas calls on a small surface.
// Each call takes an opcode byte and its arguments from the input; doubles
// come out as NaN, infinities, +-1e300, denormals, exact halves, small
// integers or raw bits.  Every path builder, state setter, source kind and
// drawing call is reachable, save and restore in any balance, text with a
// real font (kerned or not), hit tests at hostile points, stroke outlines
// and measurement.
#include "zeltra.h"
#include "fuzz_input.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef ZELTRA_FUZZ_FONT
#define ZELTRA_FUZZ_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

// Named, so that the replay test can include every harness in one unit.
namespace canvas_harness {

class input_t : public fuzz_reader {
public:
    using fuzz_reader::fuzz_reader;
    int32_t any_int() { return static_cast<int32_t>(u32()); }
    // An enumeration value: mostly valid ones, sometimes anything.
    int32_t choice(int32_t count)
    {
        const uint32_t b = u8();
        return b < 240 ? static_cast<int32_t>(b % uint32_t(count)) : any_int();
    }
    double number()
    {
        const uint32_t kind = u8();
        switch (kind % 20) {
        case 0: return NAN;
        case 1: return INFINITY;
        case 2: return -INFINITY;
        case 3: return 1e300;
        case 4: return -1e300;
        case 5: return 4.9406564584124654e-324 * (kind & 0x80 ? -1 : 1); // denormal
        case 6: return 2.2250738585072009e-308 * (kind & 0x80 ? -1 : 1); // largest denormal
        case 7: return static_cast<int8_t>(u8()) + 0.5;                   // exact halves
        case 8: return 0.0;
        case 9: return -0.0;
        case 10: {
            uint64_t bits = u32();
            bits |= uint64_t(u32()) << 32;
            double d;
            memcpy(&d, &bits, sizeof(d));
            return d;
        }
        case 11: return 1e18 * static_cast<int8_t>(u8());
        case 12: return static_cast<int16_t>(u16()) / 256.0;
        case 13: return 1e-300 * static_cast<int8_t>(u8());
        case 14: return static_cast<int16_t>(u16()) * 1e6;
        default: return static_cast<int8_t>(u8()) * 0.75; // device-sized coordinates
        }
    }
};

zeltra_matrix_t matrix_from(input_t& in)
{
    const uint32_t kind = in.u8() % 4;
    double v[6];
    for (double& x : v)
        x = in.number();
    zeltra_matrix_t m;
    if (kind == 0) // singular
        zeltra_matrix_init(&m, v[0], 0, v[1], 0, v[2], v[3]);
    else if (kind == 1) // huge
        zeltra_matrix_init(&m, 1e200, v[0], v[1], -1e200, v[2], v[3]);
    else
        zeltra_matrix_init(&m, v[0], v[1], v[2], v[3], v[4], v[5]);
    return m;
}

void add_stops(input_t& in, zeltra_gradient_t* gradient)
{
    const uint32_t stops = in.u8() % 40;
    for (uint32_t i = 0; i < stops; ++i) {
        double v[5];
        for (double& x : v)
            x = in.number();
        zeltra_gradient_add_stop_rgba(gradient, v[0], v[1], v[2], v[3], v[4]);
    }
}

// The spread, the stops and now and then a matrix of a new gradient.
void shape_gradient(input_t& in, zeltra_gradient_t* gradient)
{
    zeltra_gradient_set_spread(gradient, in.choice(3));
    add_stops(in, gradient);
    if (in.u8() & 1) {
        const zeltra_matrix_t m = matrix_from(in);
        zeltra_gradient_set_matrix(gradient, &m);
    }
}

// Bytes of the font file, read once.
struct font_file_t {
    unsigned char* bytes = nullptr;
    int size = 0;
    font_file_t()
    {
        FILE* f = fopen(ZELTRA_FUZZ_FONT, "rb");
        if (!f)
            return;
        if (fseek(f, 0, SEEK_END) == 0) {
            const long n = ftell(f);
            if (n > 0 && fseek(f, 0, SEEK_SET) == 0) {
                bytes = static_cast<unsigned char*>(malloc(size_t(n)));
                if (bytes && fread(bytes, 1, size_t(n), f) == size_t(n))
                    size = int(n);
            }
        }
        fclose(f);
    }
    ~font_file_t() { free(bytes); }
};

const font_file_t& font_file()
{
    static font_file_t file;
    return file;
}

// Steps that multiply the path's points (appending it to itself, turning
// it into its stroke outline) are skipped beyond this many: repeated, they
// grow it exponentially, and the harness looks for faults, not for the
// time that a path of millions of points takes.
constexpr int kGrowingPointLimit = 1 << 14;

// Work bounds.  Every input must run in about a millisecond under the
// sanitizers, so the calls whose cost grows with the geometry are made only
// where it stays small; what they do with huge or far-away geometry the
// unit tests measure.  Drawing on the small surface is clipped to it and
// cheap; these are not:
// - extents, rendered without a clip over the whole 65536-pixel span
//   range: their cost grows with the length of the path's edges there;
// - dashed strokes: their cost grows with the number of dashes and with
//   the lines the dasher flattens curves into.
constexpr int kPathElements = 1024;     // beyond this the path starts anew
constexpr double kExtentsLength = 4096; // device pixels of edges an extents call walks
constexpr double kPenRadius = 256;      // device pixels, for stroke extents
constexpr double kDashes = 2048;        // dashes a stroke cuts
constexpr double kFlatLines = 8192;     // lines the dasher flattens curves into

// What the current path would cost to measure and to dash.
struct path_cost_t {
    double extents_length; // device pixels, the span range's share, 1-norm
    double dashes;
    double flat_lines;
};

inline double clamp_span(double v) { return v < -32768.0 ? -32768.0 : v > 32768.0 ? 32768.0 : v; }

path_cost_t path_cost(const zeltra_t* canvas)
{
    const zeltra_path_t* path = zeltra_get_path(canvas);
    const zeltra_path_element_t* elements = zeltra_path_get_elements(path);
    const zeltra_point_t* points = zeltra_path_get_points(path);
    const int element_count = zeltra_path_get_element_count(path), point_count = zeltra_path_get_point_count(path);
    zeltra_matrix_t m;
    zeltra_get_matrix(canvas, &m);
    path_cost_t cost = {0, 0, 0};
    double user_length = 0;
    zeltra_point_t last = {0, 0}, last_device = {m.m02, m.m12};
    // A step's length, NaN and infinity as the largest (they cost nothing
    // where they empty the outline, but a bound must not be NaN).
    auto length = [](double dx, double dy) {
        const double l = fabs(dx) + fabs(dy);
        return l < 1e300 ? l : 1e300;
    };
    int cursor = 0;
    for (int i = 0; i < element_count && cursor < point_count; ++i) {
        const int n = elements[i] == zeltra_path_element_cubic_to ? 3 : 1;
        if (elements[i] == zeltra_path_element_move_to)
            cost.dashes += 1;
        double curve = 0;
        for (int k = 0; k < n && cursor < point_count; ++k) {
            const zeltra_point_t p = points[cursor++];
            const zeltra_point_t d = {clamp_span(m.m00 * p.x + m.m01 * p.y + m.m02),
                                      clamp_span(m.m10 * p.x + m.m11 * p.y + m.m12)};
            const double step = length(p.x - last.x, p.y - last.y);
            if (elements[i] != zeltra_path_element_move_to) {
                cost.extents_length += length(d.x - last_device.x, d.y - last_device.y);
                user_length += step;
                curve += step;
            }
            last = p;
            last_device = d;
        }
        // Halving a curve until it is within a quarter unit of its chord
        // takes about sqrt(8 * length) lines for its control polygon.
        if (n == 3)
            cost.flat_lines += sqrt(8.0 * curve) + 1.0;
    }
    const double* pattern = zeltra_get_dash_data(canvas);
    const int count = zeltra_get_dash_count(canvas);
    double period = 0;
    for (int i = 0; i < count; ++i)
        period += pattern[i];
    cost.dashes += period > 0 ? user_length / period * double((count + 1) / 2) : 0;
    return cost;
}

// The pen's radius in device pixels, as the stroke route works it out.
double pen_radius(const zeltra_t* canvas)
{
    zeltra_matrix_t m;
    zeltra_get_matrix(canvas, &m);
    const double dx = m.m00 * 1.4142135623730951 + m.m01 * 1.4142135623730951;
    const double dy = m.m10 * 1.4142135623730951 + m.m11 * 1.4142135623730951;
    return fabs(zeltra_get_line_width(canvas)) * 0.5 * sqrt(dx * dx + dy * dy) * 0.5;
}

bool cheap_stroke(const zeltra_t* canvas, const path_cost_t& cost)
{
    return !zeltra_get_dash_data(canvas) || (cost.dashes <= kDashes && cost.flat_lines <= kFlatLines);
}

void run(zeltra_t* canvas, zeltra_surface_t* texture_surface, zeltra_font_t* font, input_t& in)
{
    zeltra_path_t* path = zeltra_get_path(canvas);
    zeltra_rect_t r;
    double x = 0, y = 0;
    for (int step = 0; step < 256 && !in.done(); ++step) {
        if (zeltra_path_get_element_count(path) > kPathElements)
            zeltra_new_path(canvas);
        // An opcode, then six numbers (read in order here: the order in
        // which a call's arguments are evaluated differs between compilers),
        // then whatever else the step reads.
        const uint32_t op = in.u8() % 61;
        double a[6];
        for (double& v : a)
            v = in.number();
        switch (op) {
        // Path building.
        case 0: zeltra_move_to(canvas, a[0], a[1]); break;
        case 1: zeltra_line_to(canvas, a[0], a[1]); break;
        case 2: zeltra_quad_to(canvas, a[0], a[1], a[2], a[3]); break;
        case 3:
            zeltra_cubic_to(canvas, a[0], a[1], a[2], a[3], a[4], a[5]);
            break;
        case 4: zeltra_rel_move_to(canvas, a[0], a[1]); break;
        case 5: zeltra_rel_line_to(canvas, a[0], a[1]); break;
        case 6: zeltra_rel_quad_to(canvas, a[0], a[1], a[2], a[3]); break;
        case 7:
            zeltra_rel_cubic_to(canvas, a[0], a[1], a[2], a[3], a[4], a[5]);
            break;
        case 8: zeltra_rect(canvas, a[0], a[1], a[2], a[3]); break;
        case 9:
            zeltra_round_rect(canvas, a[0], a[1], a[2], a[3], a[4], a[5]);
            break;
        case 10: zeltra_ellipse(canvas, a[0], a[1], a[2], a[3]); break;
        case 11: zeltra_circle(canvas, a[0], a[1], a[2]); break;
        case 12:
            zeltra_arc(canvas, a[0], a[1], a[2], a[3], a[4], in.choice(2));
            break;
        case 13: zeltra_path_arc_to(path, a[0], a[1], a[2], a[3], a[4]); break;
        case 14: zeltra_path_rel_arc_to(path, a[0], a[1], a[2], a[3], a[4]); break;
        case 15: zeltra_close_path(canvas); break;
        case 16: zeltra_new_path(canvas); break;
        case 17: {
            if (zeltra_path_get_point_count(path) > kGrowingPointLimit)
                break;
            zeltra_path_t* copy = zeltra_path_clone(path);
            const zeltra_matrix_t m = matrix_from(in);
            zeltra_path_add_path(path, copy, in.u8() & 1 ? &m : nullptr);
            zeltra_path_destroy(copy);
            break;
        }
        case 18: zeltra_get_current_point(canvas, &x, &y); break;
        // State.
        case 19: zeltra_set_opacity(canvas, a[0]); break;
        case 20: zeltra_set_operator(canvas, in.choice(zeltra_operator_exclusion + 1)); break;
        case 21: zeltra_set_fill_rule(canvas, in.choice(2)); break;
        case 22: zeltra_set_line_width(canvas, a[0]); break;
        case 23: zeltra_set_line_cap(canvas, in.choice(3)); break;
        case 24: zeltra_set_line_join(canvas, in.choice(3)); break;
        case 25: zeltra_set_miter_limit(canvas, a[0]); break;
        case 26: {
            // Odd counts, zeros, negatives, NaN: whatever the input holds.
            double lengths[9];
            const int count = int(in.u8() % 10);
            for (int i = 0; i < count; ++i) {
                const uint32_t kind = in.u8();
                lengths[i] = kind & 1 ? in.number() : double(kind >> 1 & 7);
            }
            zeltra_set_dash(canvas, a[0], in.u8() & 1 ? lengths : nullptr, count);
            break;
        }
        case 27: zeltra_translate(canvas, a[0], a[1]); break;
        case 28: zeltra_scale(canvas, a[0], a[1]); break;
        case 29: zeltra_rotate(canvas, a[0]); break;
        case 30: {
            const zeltra_matrix_t m = matrix_from(in);
            zeltra_transform(canvas, &m);
            break;
        }
        case 31: {
            const zeltra_matrix_t m = matrix_from(in);
            zeltra_set_matrix(canvas, &m);
            break;
        }
        case 32: zeltra_identity_matrix(canvas); break;
        // Sources.
        case 33: zeltra_set_source_rgba(canvas, a[0], a[1], a[2], a[3]); break;
        case 34: {
            zeltra_gradient_t* g = zeltra_gradient_create_linear(a[0], a[1], a[2], a[3]);
            shape_gradient(in, g);
            zeltra_gradient_set_opacity(g, a[4]);
            zeltra_set_source_gradient(canvas, g);
            zeltra_gradient_destroy(g);
            break;
        }
        case 35: {
            zeltra_gradient_t* g = zeltra_gradient_create_radial(a[0], a[1], a[2], a[3], a[4], a[5]);
            shape_gradient(in, g);
            zeltra_set_source_gradient(canvas, g);
            zeltra_gradient_destroy(g);
            break;
        }
        case 36: {
            zeltra_texture_t* t = zeltra_texture_create(in.u8() % 8 ? texture_surface : nullptr);
            zeltra_texture_set_type(t, in.choice(2));
            zeltra_texture_set_filter(t, in.choice(2));
            const zeltra_matrix_t m = matrix_from(in);
            zeltra_texture_set_matrix(t, &m);
            zeltra_texture_set_opacity(t, a[5]);
            zeltra_set_source_texture(canvas, t);
            zeltra_texture_destroy(t);
            break;
        }
        case 37: zeltra_set_source_surface(canvas, texture_surface, a[0], a[1]); break;
        case 38: zeltra_set_source(canvas, nullptr); break;
        case 39: {
            // A gradient changed after it was set: the state shares it.
            zeltra_paint_t* p = zeltra_get_source(canvas);
            if (p && zeltra_paint_get_type(p) == 1) {
                zeltra_gradient_t* g = zeltra_paint_get_gradient(p);
                if (in.u8() & 1)
                    zeltra_gradient_clear_stops(g);
                add_stops(in, g);
                zeltra_gradient_set_values_radial(g, a[0], a[1], a[2], a[3], a[4],
                                                  a[5]);
            }
            break;
        }
        // Drawing.
        case 40: zeltra_fill(canvas); break;
        case 41: zeltra_fill_preserve(canvas); break;
        case 42:
            if (cheap_stroke(canvas, path_cost(canvas)))
                zeltra_stroke(canvas);
            else
                zeltra_new_path(canvas);
            break;
        case 43:
            if (cheap_stroke(canvas, path_cost(canvas)))
                zeltra_stroke_preserve(canvas);
            break;
        case 44: zeltra_clip(canvas); break;
        case 45: zeltra_clip_preserve(canvas); break;
        case 46: zeltra_reset_clip(canvas); break;
        case 47: zeltra_paint(canvas); break;
        case 48: {
            const path_cost_t cost = path_cost(canvas);
            if (cost.extents_length <= kExtentsLength) {
                zeltra_fill_extents(canvas, &r);
                if (cheap_stroke(canvas, cost) && pen_radius(canvas) <= kPenRadius)
                    zeltra_stroke_extents(canvas, &r);
            }
            zeltra_clip_extents(canvas, &r);
            break;
        }
        case 49: zeltra_save(canvas); break;
        case 50: zeltra_restore(canvas); break;
        // Text.
        case 51: zeltra_set_font(canvas, in.u8() % 8 ? font : nullptr); break;
        case 52: zeltra_set_font_size(canvas, a[0]); break;
        case 53: {
            const uint32_t kind = in.u8();
            zeltra_char(canvas, kind & 1 ? int(in.u8()) : int(in.u32() & 0x1FFFFF), a[0], a[1]);
            break;
        }
        case 54: {
            char text[16];
            const int length = int(in.u8() % 16);
            for (int i = 0; i < length; ++i)
                text[i] = char(in.u8());
            zeltra_textn(canvas, text, in.u8() & 1 ? length : -1, a[0], a[1]);
            break;
        }
        case 55:
            // A filled text run.
            zeltra_text(canvas, "Zeltra \xC3\xA9t\xC3\xA9", a[0], a[1]);
            zeltra_fill(canvas);
            break;
        // Questions about the geometry.
        case 56:
            zeltra_in_fill(canvas, a[0], a[1]);
            zeltra_in_stroke(canvas, a[2], a[3]);
            zeltra_in_clip(canvas, a[4], a[5]);
            break;
        case 57:
            if (zeltra_path_get_point_count(path) <= kGrowingPointLimit)
                zeltra_stroke_to_path(canvas);
            break;
        case 58: {
            // Each call flattens the path, as dashing does: one of each.
            double angle = 0;
            if (in.u8() & 1)
                zeltra_path_get_point_at_length(path, a[0], &x, &y, &angle);
            else
                x = zeltra_path_get_length(path);
            break;
        }
        case 59: zeltra_set_font_kerning(canvas, in.choice(2)); break;
        case 60: {
            // The path stroked outside the canvas with a pen of its own, and
            // the outline measured.
            const int32_t cap = in.choice(3), join = in.choice(3);
            const double lengths[2] = {a[2], a[3]};
            zeltra_stroke_data_t pen = {a[0], a[1], cap, join, zeltra_dash_create(a[4], lengths, 2)};
            const zeltra_matrix_t m = matrix_from(in);
            zeltra_path_t* outline = zeltra_path_stroke_to_path(path, &pen, in.u8() & 1 ? &m : nullptr);
            if (outline)
                zeltra_path_get_point_at_length(outline, a[5], &x, &y, nullptr);
            zeltra_path_destroy(outline);
            zeltra_dash_destroy(pen.dash);
            break;
        }
        }
    }
}

} // namespace canvas_harness

extern "C" int zeltra_fuzz_canvas(const uint8_t* data, size_t size)
{
    using namespace canvas_harness;
    input_t in(data, size);
    const int width = 17 + int(in.u8() % 24), height = 9 + int(in.u8() % 24);
    zeltra_surface_t* surface = zeltra_surface_create(width, height);
    const int texture_width = 1 + int(in.u8() % 6), texture_height = 1 + int(in.u8() % 5);
    zeltra_surface_t* texture = zeltra_surface_create(texture_width, texture_height);
    if (!surface || !texture) {
        zeltra_surface_destroy(surface);
        zeltra_surface_destroy(texture);
        return 0;
    }
    // The texture's pixels come from the input, premultiplied or not.
    unsigned char* pixels = zeltra_surface_get_data(texture);
    const size_t bytes = size_t(zeltra_surface_get_stride(texture)) * size_t(zeltra_surface_get_height(texture));
    for (size_t i = 0; i < bytes; ++i)
        pixels[i] = uint8_t(in.u8() ^ (i * 37));

    const font_file_t& file = font_file();
    zeltra_font_t* font = nullptr;
    if (file.bytes)
        font = zeltra_font_load_from_memory(file.bytes, file.size, 0, 12);

    zeltra_t* canvas = zeltra_create(surface);
    if (canvas)
        run(canvas, texture, font, in);
    // For looking at what an input draws.
    if (const char* png = getenv("ZELTRA_FUZZ_CANVAS_PNG"))
        zeltra_surface_write_to_png(surface, png);
    // Read every pixel, so that anything left uninitialised shows.
    volatile uint32_t sum = 0;
    const unsigned char* out = zeltra_surface_get_data(surface);
    for (int i = 0; i < zeltra_surface_get_stride(surface) * zeltra_surface_get_height(surface); ++i)
        sum = sum + out[i];
    zeltra_destroy(canvas);
    zeltra_font_destroy(font);
    zeltra_surface_destroy(texture);
    zeltra_surface_destroy(surface);
    return 0;
}

ZELTRA_FUZZ_ENTRY_POINT(zeltra_fuzz_canvas)
