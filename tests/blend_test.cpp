// Compositing: the operators, solid colours, gradients, textures and the
// paint dispatch, driven through hand-built span lists.
#include "test_util.h"
#include "zeltra.h"

#include <gtest/gtest.h>

#include <math.h>
#include <random>
#include <vector>

namespace {

// The pixel arithmetic written out once more, plainly, as the reference the
// library (and its SIMD kernels) must match bit for bit.
namespace ref {
uint32_t channel(uint32_t v) { return (v + (v >> 8) + 128) >> 8; }
uint32_t scale(uint32_t p, uint32_t a)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= channel(((p >> shift) & 0xFF) * a) << shift;
    return out;
}
uint32_t mix(uint32_t p, uint32_t a, uint32_t q, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= channel(((p >> shift) & 0xFF) * a + ((q >> shift) & 0xFF) * b) << shift;
    return out;
}
uint32_t alpha(uint32_t p) { return p >> 24; }

uint32_t solid(int op, uint32_t k, uint32_t d, uint32_t ca)
{
    switch (op) {
    case zeltra_operator_src:
        return ca == 255 ? k : scale(k, ca) + scale(d, 255 - ca);
    case zeltra_operator_src_over: {
        uint32_t k2 = ca == 255 ? k : scale(k, ca);
        return k2 + scale(d, 255 - alpha(k2));
    }
    case zeltra_operator_dst_in:
        return scale(d, ca == 255 ? alpha(k) : channel(alpha(k) * ca) + 255 - ca);
    default:
        return scale(d, ca == 255 ? 255 - alpha(k) : channel((255 - alpha(k)) * ca) + 255 - ca);
    }
}

uint32_t span(int op, uint32_t s, uint32_t d, uint32_t ca)
{
    switch (op) {
    case zeltra_operator_src:
        return ca == 255 ? s : mix(s, ca, d, 255 - ca);
    case zeltra_operator_src_over:
        if (ca == 255) {
            if (s >= 0xFF000000u)
                return s;
            if (s == 0)
                return d;
            return s + scale(d, 255 - alpha(s));
        } else {
            uint32_t s2 = scale(s, ca);
            return s2 + scale(d, 255 - alpha(s2));
        }
    case zeltra_operator_dst_in:
        return scale(d, ca == 255 ? alpha(s) : channel(alpha(s) * ca) + 255 - ca);
    default:
        return scale(d, ca == 255 ? 255 - alpha(s) : channel((255 - alpha(s)) * ca) + 255 - ca);
    }
}
} // namespace ref

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// A random valid premultiplied pixel, with a fair share of the transparent
// and opaque words that take shortcuts.
uint32_t random_pixel(std::mt19937& rng)
{
    uint32_t kind = rng() % 8;
    if (kind == 0)
        return 0;
    uint32_t a = kind == 1 ? 255 : rng() % 256;
    return argb(a, rng() % (a + 1), rng() % (a + 1), rng() % (a + 1));
}

// A span list over caller storage (the record is public).
struct Spans {
    std::vector<zeltra_span_t> spans;
    zeltra_rle_t rle{};
    Spans& add(int x, int y, int len, int coverage)
    {
        spans.push_back(zeltra_span_t{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(len),
                                      static_cast<uint8_t>(coverage)});
        return *this;
    }
    // One full-coverage span per row.
    Spans& rows(int x, int y0, int y1, int len, int coverage = 255)
    {
        for (int y = y0; y < y1; ++y)
            add(x, y, len, coverage);
        return *this;
    }
    const zeltra_rle_t* get()
    {
        rle.spans = spans.data();
        rle.size = rle.capacity = static_cast<int32_t>(spans.size());
        return &rle;
    }
};

// Blends the current source into rows y0 to y1 - 1, columns x to x + len - 1.
void blend_rows(zt::Canvas& t, int x, int y0, int y1, int len, int coverage = 255)
{
    Spans s;
    s.rows(x, y0, y1, len, coverage);
    zeltra_blend(t.canvas, s.get());
}
void blend_span(zt::Canvas& t, int x, int y, int len, int coverage) { blend_rows(t, x, y, y + 1, len, coverage); }

zeltra_surface_t* image(int w, int h, const std::vector<uint32_t>& pixels)
{
    zeltra_surface_t* s = zeltra_surface_create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            zt::set_pixel(s, x, y, pixels[static_cast<size_t>(y) * w + x]);
    return s;
}

// ---------------------------------------------------------------------------
// Solid colours
// ---------------------------------------------------------------------------

TEST(BlendColor, PartialBlueOverWhite)
{
    zt::Canvas t(4, 1, 0xFFFFFFFF);
    zeltra_color_t blue;
    zeltra_color_init_rgb(&blue, 0, 0, 1);
    Spans s;
    s.add(1, 0, 2, 128);
    zeltra_blend_color(t.canvas, s.get(), &blue);
    EXPECT_EQ(t.at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(t.at(1, 0), argb(255, 127, 127, 255));
    EXPECT_EQ(t.at(2, 0), argb(255, 127, 127, 255));
    EXPECT_EQ(t.at(3, 0), 0xFFFFFFFFu);
}

TEST(BlendColor, ColourWords)
{
    struct Case {
        double r, g, b, a, opacity;
        uint32_t word;
    } cases[] = {
        {1, 0.5, 0, 1, 1, argb(255, 255, 127, 0)},
        {1, 1, 1, 0.5, 1, argb(127, 127, 127, 127)},
        {1, 1, 1, 1, 0.5, argb(127, 127, 127, 127)},
        {0.2, 0.4, 0.6, 1, 1, argb(255, 51, 102, 153)},
    };
    for (const Case& c : cases) {
        zt::Canvas t(1, 1, 0x12345678);
        zeltra_set_operator(t.canvas, zeltra_operator_src);
        zeltra_set_opacity(t.canvas, c.opacity);
        zeltra_color_t color;
        zeltra_color_init_rgba(&color, c.r, c.g, c.b, c.a);
        Spans s;
        s.add(0, 0, 1, 255);
        zeltra_blend_color(t.canvas, s.get(), &color);
        EXPECT_EQ(t.at(0, 0), c.word) << c.r << " " << c.g << " " << c.b << " " << c.a << " " << c.opacity;
    }
}

TEST(BlendColor, OperatorEdgeCases)
{
    struct Case {
        int op;
        double alpha;
        int coverage;
        uint32_t before, after;
    } cases[] = {
        // Source at full coverage writes the word whatever was there.
        {zeltra_operator_src, 1, 255, 0x80402010, 0xFF000000},
        // dst_in with a transparent colour clears; with coverage 0 it keeps.
        {zeltra_operator_dst_in, 0, 255, 0x80402010, 0},
        {zeltra_operator_dst_in, 0, 0, 0x80402010, 0x80402010},
        // dst_out: opaque clears, transparent keeps.
        {zeltra_operator_dst_out, 1, 255, 0x80402010, 0},
        {zeltra_operator_dst_out, 0, 255, 0x80402010, 0x80402010},
        // A transparent colour over anything changes nothing...
        {zeltra_operator_src_over, 0, 200, 0x80402010, 0x80402010},
        // ...and as source it fades the pixel by the coverage.
        {zeltra_operator_src, 0, 255, 0x80402010, 0},
        {zeltra_operator_src, 0, 128, 0xFFFFFFFF, 0x7F7F7F7F},
    };
    for (const Case& c : cases) {
        zt::Canvas t(1, 1, c.before);
        zeltra_set_operator(t.canvas, c.op);
        zeltra_color_t color;
        zeltra_color_init_rgba(&color, 0, 0, 0, c.alpha);
        Spans s;
        s.add(0, 0, 1, c.coverage);
        zeltra_blend_color(t.canvas, s.get(), &color);
        EXPECT_EQ(t.at(0, 0), c.after) << "op " << c.op << " alpha " << c.alpha << " coverage " << c.coverage;
    }
}

TEST(BlendColor, ScaleRounding)
{
    // dst_in by an alpha of 229 scales the channel 152 to 136 (not 137);
    // 255 becomes the factor itself and 0 stays 0.
    zt::Canvas t(1, 1, argb(255, 152, 255, 0));
    zeltra_set_operator(t.canvas, zeltra_operator_dst_in);
    zeltra_color_t color;
    zeltra_color_init_rgba8(&color, 0, 0, 0, 229);
    Spans s;
    s.add(0, 0, 1, 255);
    zeltra_blend_color(t.canvas, s.get(), &color);
    EXPECT_EQ(t.at(0, 0), argb(229, 136, 229, 0));
}

TEST(BlendColor, NothingToDraw)
{
    zt::Canvas t(4, 2, 0x80402010);
    zeltra_color_t red;
    zeltra_color_init_rgb(&red, 1, 0, 0);
    Spans empty;
    zeltra_blend_color(t.canvas, empty.get(), &red);
    zeltra_blend_color(t.canvas, nullptr, &red);
    Spans s;
    s.rows(0, 0, 2, 4);
    zeltra_blend_color(t.canvas, s.get(), nullptr);
    // Operators beyond the last draw nothing, whatever the paint.
    for (int op : {zeltra_operator_exclusion + 1, -1, 1000, INT32_MIN}) {
        zeltra_set_operator(t.canvas, op);
        zeltra_blend_color(t.canvas, s.get(), &red);
        zeltra_blend(t.canvas, s.get());
    }
    const std::string before = zt::surface_hash(t.surface);
    zt::Canvas fresh(4, 2, 0x80402010);
    EXPECT_EQ(zt::surface_hash(fresh.surface), before);
}

// NaN or out-of-range numbers reaching the 8-bit conversions are defined.
TEST(BlendColor, NonFiniteInputs)
{
    zt::Canvas t(2, 1, 0xFFFFFFFF);
    zeltra_set_opacity(t.canvas, NAN);
    EXPECT_EQ(zeltra_get_opacity(t.canvas), 0.0);
    zeltra_set_operator(t.canvas, zeltra_operator_src);
    zeltra_color_t color{NAN, 1e300, -1e300, NAN};
    Spans s;
    s.add(0, 0, 2, 255);
    zeltra_blend_color(t.canvas, s.get(), &color);
    EXPECT_EQ(t.at(0, 0), 0u);
    zeltra_set_opacity(t.canvas, 1);
    color = zeltra_color_t{NAN, NAN, NAN, 1};
    zeltra_blend_color(t.canvas, s.get(), &color);
    EXPECT_EQ(t.at(1, 0), 0xFF000000u);
}

// ---------------------------------------------------------------------------
// The eight composition functions against the reference, on random inputs:
// lengths and offsets that leave every remainder of the four-pixel blocks,
// every coverage class, every operator.
// ---------------------------------------------------------------------------

TEST(Composition, SolidMatchesReference)
{
    std::mt19937 rng(7);
    const int w = 67;
    for (int round = 0; round < 400; ++round) {
        const int op = round % 4;
        std::vector<uint32_t> before(w);
        for (uint32_t& p : before)
            p = random_pixel(rng);
        zt::Canvas t(w, 1);
        for (int x = 0; x < w; ++x)
            zt::set_pixel(t.surface, x, 0, before[x]);
        const int a8 = rng() % 3 == 0 ? 255 : rng() % 256;
        zeltra_color_t color;
        zeltra_color_init_rgba8(&color, rng() % 256, rng() % 256, rng() % 256, a8);
        zeltra_set_operator(t.canvas, op);
        // The word the library builds from the colour.
        const uint32_t alpha8 = static_cast<uint32_t>(color.a * 255.0) & 0xFF;
        const double a = alpha8;
        const uint32_t k = argb(alpha8, static_cast<uint32_t>(color.r * a) & 0xFF,
                                static_cast<uint32_t>(a * color.g) & 0xFF, static_cast<uint32_t>(color.b * a) & 0xFF);
        const int x0 = rng() % 8, len = 1 + rng() % (w - x0 - 1);
        const int coverage = rng() % 3 == 0 ? 255 : rng() % 256;
        Spans s;
        s.add(x0, 0, len, coverage);
        zeltra_blend_color(t.canvas, s.get(), &color);
        for (int x = 0; x < w; ++x) {
            uint32_t expect = x >= x0 && x < x0 + len ? ref::solid(op, k, before[x], coverage) : before[x];
            ASSERT_EQ(t.at(x, 0), expect) << "op " << op << " k " << std::hex << k << " d " << before[x]
                                          << std::dec << " ca " << coverage << " x " << x;
        }
    }
}

TEST(Composition, SpanMatchesReference)
{
    std::mt19937 rng(11);
    const int w = 67;
    for (int round = 0; round < 400; ++round) {
        const int op = round % 4;
        std::vector<uint32_t> src(w), before(w);
        for (int x = 0; x < w; ++x) {
            src[x] = random_pixel(rng);
            before[x] = random_pixel(rng);
        }
        // Runs of opaque and of transparent source pixels reach the
        // all-opaque and all-transparent blocks.
        if (round % 3 == 0)
            for (int x = 8; x < 24; ++x)
                src[x] = x < 16 ? (src[x] | 0xFF000000u) : 0;
        zeltra_surface_t* img = image(w, 1, src);
        zt::Canvas t(w, 1);
        for (int x = 0; x < w; ++x)
            zt::set_pixel(t.surface, x, 0, before[x]);
        zeltra_set_source_surface(t.canvas, img, 0, 0);
        zeltra_set_operator(t.canvas, op);
        const int x0 = rng() % 8, len = 1 + rng() % (w - x0 - 1);
        const int coverage = rng() % 3 == 0 ? 255 : rng() % 256;
        blend_span(t, x0, 0, len, coverage);
        for (int x = 0; x < w; ++x) {
            uint32_t expect = x >= x0 && x < x0 + len ? ref::span(op, src[x], before[x], coverage) : before[x];
            ASSERT_EQ(t.at(x, 0), expect) << "op " << op << " s " << std::hex << src[x] << " d " << before[x]
                                          << std::dec << " ca " << coverage << " x " << x;
        }
        zeltra_surface_destroy(img);
    }
}

TEST(Composition, SourceOverShortcutsAreExact)
{
    // Full coverage: a transparent source leaves even an invalid pixel bit
    // for bit; an opaque one replaces it exactly.
    zeltra_surface_t* img = image(8, 1, {0, 0, 0, 0, 0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030});
    zt::Canvas t(8, 1, 0x12345678);
    zeltra_set_source_surface(t.canvas, img, 0, 0);
    blend_span(t, 0, 0, 8, 255);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(t.at(x, 0), x < 4 ? 0x12345678u : 0xFF102030u);
    zeltra_surface_destroy(img);
}

// A texture drawn onto its own surface reads each source run as it was
// before the composition call, whatever the operator and whichever way the
// runs overlap, in long runs and in runs of a few pixels.
TEST(Composition, OverlappingRows)
{
    std::mt19937 rng(3);
    const int w = 41, h = 3;
    std::vector<uint32_t> pixels(w * h);
    for (uint32_t& p : pixels)
        p = random_pixel(rng);
    for (int run : {0, 3})
    for (int type = 0; type < 2; ++type)
    for (int op = 0; op <= zeltra_operator_exclusion; ++op)
        for (int coverage : {255, 77})
            for (int shift : {1, -1, 2, -2, 3, 5, -6}) {
                zeltra_surface_t* self = image(w, h, pixels);
                zeltra_surface_t* copy = image(w, h, pixels);
                zeltra_surface_t* other = image(w, h, pixels);
                // Tiled spans stay clear of the wrap-around, where one span
                // becomes two calls and the second reads what the first wrote.
                Spans s;
                if (run > 0)
                    s.rows(8, 0, h, run, coverage);
                else if (type == 0)
                    s.rows(0, 0, h, w, coverage);
                else
                    s.rows(8, 0, h, 22, coverage);
                zeltra_t* a = zeltra_create(self);
                zeltra_set_source_surface(a, self, shift, 0);
                zeltra_texture_set_type(zeltra_paint_get_texture(zeltra_get_source(a)), type);
                zeltra_set_operator(a, op);
                zeltra_blend(a, s.get());
                zeltra_t* b = zeltra_create(other);
                zeltra_set_source_surface(b, copy, shift, 0);
                zeltra_texture_set_type(zeltra_paint_get_texture(zeltra_get_source(b)), type);
                zeltra_set_operator(b, op);
                zeltra_blend(b, s.get());
                EXPECT_EQ(zt::surface_hash(self), zt::surface_hash(other))
                    << "run " << run << " type " << type << " op " << op << " coverage " << coverage << " shift "
                    << shift;
                zeltra_destroy(a);
                zeltra_destroy(b);
                zeltra_surface_destroy(self);
                zeltra_surface_destroy(copy);
                zeltra_surface_destroy(other);
            }
}

// ---------------------------------------------------------------------------
// Gradients
// ---------------------------------------------------------------------------

// Paints a vertical linear gradient from (0, 0) to (0, 1024) into a 1 x 1024
// surface: row y shows colour-table entry y.
std::vector<uint32_t> table_of(zeltra_gradient_t* gradient, double state_opacity = 1)
{
    zt::Canvas t(1, 1024);
    zeltra_gradient_set_values_linear(gradient, 0, 0, 0, 1024);
    zeltra_set_source_gradient(t.canvas, gradient);
    zeltra_set_operator(t.canvas, zeltra_operator_src);
    zeltra_set_opacity(t.canvas, state_opacity);
    blend_rows(t, 0, 0, 1024, 1);
    std::vector<uint32_t> out;
    for (int y = 0; y < 1024; ++y)
        out.push_back(t.at(0, y));
    return out;
}

TEST(Gradient, ColourTables)
{
    zeltra_gradient_t* g = zeltra_gradient_create_linear(0, 0, 0, 1024);
    zeltra_gradient_add_stop_rgb(g, 0, 0, 0, 0);
    zeltra_gradient_add_stop_rgb(g, 1, 1, 1, 1);
    std::vector<uint32_t> table = table_of(g);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table[i], 0xFF000000u) << i;
    EXPECT_EQ(table[4], 0xFF010101u);
    EXPECT_EQ(table[512], 0xFF7F7F7Fu);
    EXPECT_EQ(table[1023], 0xFFFEFEFEu); // white is never reached

    // Opacities multiply into the table: 0.5 and 0.5 give the alphas of 0.25.
    zeltra_gradient_set_opacity(g, 0.5);
    std::vector<uint32_t> half = table_of(g, 0.5);
    zeltra_gradient_set_opacity(g, 0.25);
    EXPECT_EQ(half, table_of(g));
    EXPECT_EQ(half[0] >> 24, 63u);
    zeltra_gradient_destroy(g);

    // One stop: the first entry is premultiplied in integers, the rest in
    // doubles.
    g = zeltra_gradient_create_linear(0, 0, 0, 0);
    zeltra_gradient_add_stop_rgba(g, 0, 1, 0.3, 0, 0.5);
    table = table_of(g);
    EXPECT_EQ(table[0], argb(127, 127, 37, 0));
    for (int i = 1; i < 1024; ++i)
        ASSERT_EQ(table[i], argb(127, 127, 38, 0)) << i;
    zeltra_gradient_destroy(g);

    // One opaque red stop in the middle colours everything.
    g = zeltra_gradient_create_linear(0, 0, 0, 0);
    zeltra_gradient_add_stop_rgb(g, 0.5, 1, 0, 0);
    for (uint32_t p : table_of(g))
        ASSERT_EQ(p, 0xFFFF0000u);
    zeltra_gradient_destroy(g);

    // Two stops at one offset make a hard edge.
    g = zeltra_gradient_create_linear(0, 0, 0, 0);
    zeltra_gradient_add_stop_rgb(g, 0.5, 1, 0, 0);
    zeltra_gradient_add_stop_rgb(g, 0.5, 0, 0, 1);
    table = table_of(g);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(table[i], i < 512 ? 0xFFFF0000u : 0xFF0000FFu) << i;
    zeltra_gradient_destroy(g);
}

// A horizontal gradient from (0, 0) to (1024, 0) steps the table in 24.8
// from 255 by 255 per pixel: pixels 0, 1, 2 take entries 0, 1, 2, pixels
// 255 and 256 both take 255, and pixel 1023 takes 1020.
TEST(Gradient, LinearFixedPointSteps)
{
    // A ladder of stops keeps neighbouring entries apart.
    zeltra_gradient_t* g = zeltra_gradient_create_linear(0, 0, 1024, 0);
    zeltra_gradient_add_stop_rgb(g, 0, 0, 0, 0);
    zeltra_gradient_add_stop_rgb(g, 0.25, 1, 0, 0);
    zeltra_gradient_add_stop_rgb(g, 0.5, 1, 1, 0);
    zeltra_gradient_add_stop_rgb(g, 0.75, 1, 1, 1);
    zeltra_gradient_add_stop_rgb(g, 1, 0, 0, 1);
    std::vector<uint32_t> table = table_of(g);
    ASSERT_NE(table[1020], table[1019]);
    ASSERT_NE(table[1020], table[1021]);
    ASSERT_NE(table[255], table[254]);
    ASSERT_NE(table[255], table[256]);

    zeltra_gradient_set_values_linear(g, 0, 0, 1024, 0);
    zt::Canvas t(1024, 1);
    zeltra_set_source_gradient(t.canvas, g);
    blend_span(t, 0, 0, 1024, 255);
    EXPECT_EQ(t.at(0, 0), table[0]);
    EXPECT_EQ(t.at(1, 0), table[1]);
    EXPECT_EQ(t.at(2, 0), table[2]);
    EXPECT_EQ(t.at(255, 0), table[255]);
    EXPECT_EQ(t.at(256, 0), table[255]);
    EXPECT_EQ(t.at(1023, 0), table[1020]);
    zeltra_gradient_destroy(g);
}

// Rows of a vertical black-to-white gradient from (0, 1100) to (0, 2124)
// reach table indices -1 (row 1098), 1024 (row 2125), 2047 (row 3149) and
// 2048 (row 3150).  Entry 0 is black, entry 1023 is 0xFEFEFE.
TEST(Gradient, SpreadRules)
{
    const uint32_t black = 0xFF000000u, grey = 0xFFFEFEFEu;
    struct Case {
        int spread;
        uint32_t minus1, i1024, i2047, i2048;
    } cases[] = {
        {zeltra_spread_method_pad, black, grey, grey, grey},
        {zeltra_spread_method_reflect, black, grey, black, black},
        {zeltra_spread_method_repeat, grey, black, grey, black},
        {7, black, grey, grey, grey},
    };
    for (const Case& c : cases) {
        zeltra_gradient_t* g = zeltra_gradient_create_linear(0, 1100, 0, 2124);
        zeltra_gradient_add_stop_rgb(g, 0, 0, 0, 0);
        zeltra_gradient_add_stop_rgb(g, 1, 1, 1, 1);
        zeltra_gradient_set_spread(g, c.spread);
        zt::Canvas t(1, 3151);
        zeltra_set_source_gradient(t.canvas, g);
        blend_rows(t, 0, 0, 3151, 1);
        EXPECT_EQ(t.at(0, 1098), c.minus1) << c.spread;
        EXPECT_EQ(t.at(0, 2125), c.i1024) << c.spread;
        EXPECT_EQ(t.at(0, 3149), c.i2047) << c.spread;
        EXPECT_EQ(t.at(0, 3150), c.i2048) << c.spread;
        zeltra_gradient_destroy(g);
    }
}

// Long spans are painted in pieces of 1024 pixels, each evaluated afresh
// from its own first pixel: the same as three separate spans.
TEST(Gradient, LongSpansInPieces)
{
    for (int type = 0; type < 2; ++type) {
        zeltra_gradient_t* g = type == 0 ? zeltra_gradient_create_linear(0, 0, 2999, 7)
                                         : zeltra_gradient_create_radial(1200, 0, 1500, 1100, 0, 0);
        zeltra_gradient_add_stop_rgb(g, 0, 1, 0, 0);
        zeltra_gradient_add_stop_rgb(g, 0.5, 0, 1, 0);
        zeltra_gradient_add_stop_rgb(g, 1, 0, 0, 1);
        zt::Canvas whole(2500, 1), parts(2500, 1);
        zeltra_set_source_gradient(whole.canvas, g);
        zeltra_set_source_gradient(parts.canvas, g);
        Spans one, three;
        one.add(0, 0, 2500, 255);
        three.add(0, 0, 1024, 255).add(1024, 0, 1024, 255).add(2048, 0, 452, 255);
        zeltra_blend(whole.canvas, one.get());
        zeltra_blend(parts.canvas, three.get());
        EXPECT_EQ(whole.row(0), parts.row(0)) << type;
        zeltra_gradient_destroy(g);
    }
}

TEST(Gradient, DegenerateGeometry)
{
    // Coincident linear points: every pixel takes entry 0.
    zeltra_gradient_t* g = zeltra_gradient_create_linear(5, 5, 5, 5);
    zeltra_gradient_add_stop_rgb(g, 0, 1, 0, 0);
    zeltra_gradient_add_stop_rgb(g, 1, 0, 0, 1);
    {
        zt::Canvas t(8, 2);
        zeltra_set_source_gradient(t.canvas, g);
        blend_rows(t, 0, 0, 2, 8);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(t.at(x, 1), 0xFFFF0000u);
    }
    zeltra_gradient_destroy(g);

    // Equal circles (a = 0): transparent words, invisible under source-over
    // and fading by coverage under source.
    g = zeltra_gradient_create_radial(4, 4, 3, 4, 4, 3);
    zeltra_gradient_add_stop_rgb(g, 0, 1, 0, 0);
    {
        zt::Canvas t(8, 1, 0xFFFFFFFF);
        zeltra_set_source_gradient(t.canvas, g);
        Spans s;
        s.add(0, 0, 4, 255).add(4, 0, 4, 128);
        zeltra_blend(t.canvas, s.get());
        EXPECT_EQ(t.at(0, 0), 0xFFFFFFFFu);
        zeltra_set_operator(t.canvas, zeltra_operator_src);
        zeltra_blend(t.canvas, s.get());
        EXPECT_EQ(t.at(0, 0), 0u);
        EXPECT_EQ(t.at(7, 0), 0x7F7F7F7Fu);
    }
    zeltra_gradient_destroy(g);
}

TEST(Gradient, RadialFocusInside)
{
    // fr = 0 with the focus inside: every pixel takes a table entry (an
    // opaque one here), and beyond the end circle pad gives the last entry.
    zeltra_gradient_t* g = zeltra_gradient_create_radial(16, 16, 10, 14, 15, 0);
    zeltra_gradient_add_stop_rgb(g, 0, 1, 1, 1);
    zeltra_gradient_add_stop_rgb(g, 1, 0, 0, 1);
    zt::Canvas t(32, 32);
    zeltra_set_source_gradient(t.canvas, g);
    blend_rows(t, 0, 0, 32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(t.at(x, y) >> 24, 255u) << x << "," << y;
    zeltra_gradient_t* twin = zeltra_gradient_create_linear(0, 0, 0, 0);
    zeltra_gradient_add_stop_rgb(twin, 0, 1, 1, 1);
    zeltra_gradient_add_stop_rgb(twin, 1, 0, 0, 1);
    EXPECT_EQ(t.at(0, 0), table_of(twin)[1023]);
    zeltra_gradient_destroy(twin);
    EXPECT_EQ(t.at(14, 15) & 0xFF, 0xFFu);
    EXPECT_GE((t.at(14, 15) >> 16) & 0xFF, 0xF0u);
    zeltra_gradient_destroy(g);
}

// Radial gradients in the geometry of the web's canvas conformance cases,
// filled over red on a 100 x 50 canvas and read at their nine test points:
// a point takes the largest t whose circle, of radius 0 or more, passes
// through it.
TEST(Gradient, RadialCirclesReachPointsAtEitherRoot)
{
    const int points[9][2] = {{1, 1}, {50, 1}, {98, 1}, {1, 25}, {50, 25}, {98, 25}, {1, 48}, {50, 48}, {98, 48}};
    constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;
    auto fill = [](zt::Canvas& t, zeltra_gradient_t* g) {
        zeltra_set_source_gradient(t.canvas, g);
        zeltra_rect(t.canvas, 0, 0, 100, 50);
        zeltra_fill(t.canvas);
    };
    {
        // From radius 200 to a concentric 100: the larger root of every
        // point has a negative radius, the smaller one (t > 1, padded to
        // the last entry: green but for one step of red) does not.
        zeltra_gradient_t* g = zeltra_gradient_create_radial(50, 25, 100, 50, 25, 200);
        zeltra_gradient_add_stop_rgb(g, 0, 1, 0, 0);
        zeltra_gradient_add_stop_rgb(g, 1, 0, 1, 0);
        zt::Canvas t(100, 50, kRed);
        fill(t, g);
        for (const auto& p : points)
            EXPECT_EQ(t.at(p[0], p[1]), 0xFF01FE00u) << p[0] << "," << p[1];
        zeltra_gradient_destroy(g);
    }
    {
        // From (-80, 25, 70) to (0, 25, 150): the start circle touches the
        // end circle from inside, so the equation is linear (a = 0); every
        // point lies between t = 0.0625 and 0.6875, in the green part.
        zeltra_gradient_t* g = zeltra_gradient_create_radial(0, 25, 150, -80, 25, 70);
        zeltra_gradient_add_stop_rgb(g, 0, 1, 0, 0);
        zeltra_gradient_add_stop_rgb(g, 0.01, 0, 1, 0);
        zeltra_gradient_add_stop_rgb(g, 0.99, 0, 1, 0);
        zeltra_gradient_add_stop_rgb(g, 1, 1, 0, 0);
        zt::Canvas t(100, 50, kRed);
        fill(t, g);
        for (const auto& p : points)
            EXPECT_EQ(t.at(p[0], p[1]), kGreen) << p[0] << "," << p[1];
        zeltra_gradient_destroy(g);
    }
    {
        // A focal point of radius 0 on the end circle (a = 0 again): the
        // circles through a point have t = (px^2 + py^2) / (2 cdx px), a
        // radius of 0 or more only right of the focal point.
        zeltra_gradient_t* g = zeltra_gradient_create_radial(100, 25, 50, 50, 25, 0);
        zeltra_gradient_t* twin = zeltra_gradient_create_linear(0, 0, 0, 0);
        for (zeltra_gradient_t* each : {g, twin}) {
            zeltra_gradient_add_stop_rgb(each, 0, 0, 1, 0);
            zeltra_gradient_add_stop_rgb(each, 1, 0, 0, 1);
        }
        const std::vector<uint32_t> table = table_of(twin);
        zt::Canvas t(100, 50, kRed);
        fill(t, g);
        for (int y : {0, 24, 49}) {
            for (int x = 0; x < 100; ++x) {
                const double px = x + 0.5 - 50, py = y + 0.5 - 25;
                const double w = -(0 - (px * px + py * py)) / (2 * (50 * px));
                const double index = w * 1023 + 0.5;
                const uint32_t expected = px < 0 ? kRed : table[index > 1023 ? 1023 : static_cast<int>(index)];
                ASSERT_EQ(t.at(x, y), expected) << x << "," << y;
            }
        }
        zeltra_gradient_destroy(twin);
        zeltra_gradient_destroy(g);
    }
}

// Singular and non-finite matrices draw nothing; huge ones stay defined.
TEST(Gradient, BadMatrices)
{
    const zeltra_matrix_t singular{0, 0, 0, 1, 0, 0}, nan_matrix{NAN, 0, 0, 1, 0, 0},
        huge{1e-300, 0, 0, 1e-300, 0, 0}, far{1, 0, 0, 1, 1e300, -1e300};
    for (int type = 0; type < 2; ++type) {
        zeltra_gradient_t* g = type == 0 ? zeltra_gradient_create_linear(0, 0, 10, 0)
                                         : zeltra_gradient_create_radial(5, 5, 5, 5, 5, 0);
        zeltra_gradient_add_stop_rgb(g, 0, 1, 0, 0);
        zeltra_gradient_add_stop_rgb(g, 1, 0, 0, 1);
        zeltra_gradient_set_spread(g, zeltra_spread_method_repeat);
        for (const zeltra_matrix_t* m : {&singular, &nan_matrix, &huge, &far}) {
            zt::Canvas t(4, 1, 0x11223344);
            zeltra_gradient_set_matrix(g, m);
            zeltra_set_source_gradient(t.canvas, g);
            blend_span(t, 0, 0, 4, 255);
            if (m == &singular || m == &nan_matrix)
                EXPECT_EQ(t.at(0, 0), 0x11223344u);
            // else defined, whatever it draws
        }
        zeltra_gradient_destroy(g);
    }
}

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------

// A w x h image whose pixel (x, y) is opaque with red = y and blue = x.
zeltra_surface_t* numbered(int w, int h)
{
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] = argb(255, y & 0xFF, (x >> 8) & 0xFF, x & 0xFF);
    return image(w, h, px);
}
uint32_t numbered_at(int x, int y) { return argb(255, y & 0xFF, (x >> 8) & 0xFF, x & 0xFF); }

// A texture over an image of its own, both dropped with the holder.
struct Textured {
    zeltra_surface_t* image;
    zeltra_texture_t* texture;
    Textured(zeltra_surface_t* adopted, int type, const zeltra_matrix_t* m = nullptr)
        : image(adopted), texture(zeltra_texture_create(adopted))
    {
        zeltra_texture_set_type(texture, type);
        if (m)
            zeltra_texture_set_matrix(texture, m);
    }
    ~Textured()
    {
        zeltra_texture_destroy(texture);
        zeltra_surface_destroy(image);
    }
};

TEST(Texture, TranslationCases)
{
    const uint32_t keep = 0x01020304;
    struct Case {
        int type;
        double tx, ty;
        int span_x, span_y, len;
        // image column for device column x, or -1 for untouched
        int (*column)(int x);
        int (*row)(int y);
    } cases[] = {
        // Identity: only the columns inside the 4-wide image change.
        {zeltra_texture_type_plain, 0, 0, 2, 1, 8, [](int x) { return x < 4 ? x : -1; }, [](int y) { return y; }},
        // Moved left by 2: pixels 0 and 1 take image pixels 2 and 3.
        {zeltra_texture_type_plain, -2, 0, 0, 0, 8, [](int x) { return x < 2 ? x + 2 : -1; },
         [](int y) { return y; }},
        // Moved by 10.5: the inverse 10.5 truncates to 10.
        {zeltra_texture_type_plain, 10.5, 0, 0, 0, 16, [](int x) { return x >= 10 && x < 14 ? x - 10 : -1; },
         [](int y) { return y; }},
        // Tiled 3 x 3 under the identity and moved right by 1.
        {zeltra_texture_type_tiled, 0, 0, 0, 2, 10, [](int x) { return x % 3; }, [](int y) { return y % 3; }},
        {zeltra_texture_type_tiled, 1, 0, 0, 4, 10, [](int x) { return (x + 2) % 3; },
         [](int y) { return y % 3; }},
        {zeltra_texture_type_tiled, -7, -5, 0, 4, 10, [](int x) { return (x + 7) % 3; },
         [](int y) { return (y + 5) % 3; }},
    };
    for (const Case& c : cases) {
        const int size = c.type == zeltra_texture_type_plain ? 4 : 3;
        zeltra_matrix_t m;
        zeltra_matrix_init_translate(&m, c.tx, c.ty);
        Textured tex(numbered(size, size), c.type, &m);
        zt::Canvas t(16, 6, keep);
        zeltra_set_source_texture(t.canvas, tex.texture);
        blend_span(t, c.span_x, c.span_y, c.len, 255);
        for (int x = 0; x < 16; ++x) {
            int col = x >= c.span_x && x < c.span_x + c.len ? c.column(x) : -1;
            int row = c.row(c.span_y);
            bool inside = col >= 0 && row >= 0 && row < size;
            EXPECT_EQ(t.at(x, c.span_y), inside ? numbered_at(col, row) : keep)
                << "case tx " << c.tx << " type " << c.type << " x " << x;
        }
    }
}

TEST(Texture, ScaledPlainRepeatsEdges)
{
    zeltra_matrix_t m;
    zeltra_matrix_init_scale(&m, 2, 2);
    Textured tex(numbered(4, 4), zeltra_texture_type_plain, &m);
    zt::Canvas t(12, 12);
    zeltra_set_source_texture(t.canvas, tex.texture);
    blend_rows(t, 0, 0, 12, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            int ix = x / 2 < 3 ? x / 2 : 3, iy = y / 2 < 3 ? y / 2 : 3;
            ASSERT_EQ(t.at(x, y), numbered_at(ix, iy)) << x << "," << y;
        }
}

TEST(Texture, OpacityScalesCoverage)
{
    // Texture opacity 0.5: const_alpha 128, so coverage 255 composes at 127.
    Textured tex(image(1, 1, {0xFFFF0000}), zeltra_texture_type_plain);
    zeltra_texture_set_opacity(tex.texture, 0.5);
    zt::Canvas t(1, 1, 0xFF0000FF);
    zeltra_set_source_texture(t.canvas, tex.texture);
    zeltra_set_operator(t.canvas, zeltra_operator_src);
    blend_span(t, 0, 0, 1, 255);
    EXPECT_EQ(t.at(0, 0), ref::mix(0xFFFF0000, 127, 0xFF0000FF, 128));
}

TEST(Texture, RotatedTiled)
{
    // A quarter turn of a tiled 3 x 2 image: device (x, y) samples texture
    // position (y + 0.5, -(x + 0.5)), i.e. column y mod 3 and row
    // (-x - 1) mod 2.
    const zeltra_matrix_t m{0, 1, -1, 0, 0, 0}; // (x, y) -> (-y, x)
    Textured tex(numbered(3, 2), zeltra_texture_type_tiled, &m);
    zt::Canvas t(9, 9);
    zeltra_set_source_texture(t.canvas, tex.texture);
    blend_rows(t, 0, 0, 9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(t.at(x, y), numbered_at(y % 3, ((-x - 1) % 2 + 2) % 2)) << x << "," << y;
}

// An image 40000 pixels wide does not fit 16.16 positions in 32 bits; the
// tiled path steps it in 64 bits and wraps at the true width.
TEST(Texture, LargeTiledImage)
{
    const int w = 40000;
    const zeltra_matrix_t m{2, 0, 0, 1, -79990, 0}; // device x samples (x + 79990.5) / 2
    Textured tex(numbered(w, 1), zeltra_texture_type_tiled, &m);
    zt::Canvas t(30, 1);
    zeltra_set_source_texture(t.canvas, tex.texture);
    blend_span(t, 0, 0, 30, 255);
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(t.at(x, 0), numbered_at((39995 + x / 2) % w, 0)) << x;
}

// Nothing is drawn for a texture without pixels or with a singular matrix;
// far positions and huge matrices are defined.
TEST(Texture, NothingToSample)
{
    const uint32_t keep = 0x11223344;
    zeltra_surface_t* img = numbered(4, 4);
    zeltra_surface_t* empty_w = zeltra_surface_create(0, 4);
    zeltra_surface_t* empty_h = zeltra_surface_create(4, 0);
    Spans s;
    s.add(0, 0, 4, 255);
    for (zeltra_surface_t* surface : {static_cast<zeltra_surface_t*>(nullptr), empty_w, empty_h}) {
        for (int type = 0; type < 2; ++type) {
            zeltra_texture_t* tex = zeltra_texture_create(surface);
            zeltra_texture_set_type(tex, type);
            zt::Canvas t(4, 1, keep);
            zeltra_set_source_texture(t.canvas, tex);
            zeltra_blend(t.canvas, s.get());
            EXPECT_EQ(t.at(0, 0), keep);
            zeltra_texture_destroy(tex);
        }
    }
    {
        // A texture paint holding null, a gradient paint holding null, no paint.
        zt::Canvas t(4, 1, keep);
        zeltra_set_source_texture(t.canvas, nullptr);
        zeltra_blend(t.canvas, s.get());
        zeltra_set_source_gradient(t.canvas, nullptr);
        zeltra_blend(t.canvas, s.get());
        zeltra_set_source(t.canvas, nullptr);
        zeltra_blend(t.canvas, s.get());
        EXPECT_EQ(t.at(0, 0), keep);
    }
    const zeltra_matrix_t singular{2, 0, 0, 0, 0, 0}, nan_matrix{1, 0, 0, 1, NAN, 0};
    const zeltra_matrix_t tiny{1e-300, 0, 0, 1e-300, 0, 0}, far{1, 0, 0, 1, 1e300, 0},
        steep{1e-9, 0, 0, 1e-9, 0, 0}, mirrored{-1e-6, 3, 1e-7, 1, 12345.678, -1e9};
    for (int type = 0; type < 2; ++type) {
        zeltra_texture_t* tex = zeltra_texture_create(img);
        zeltra_texture_set_type(tex, type);
        for (const zeltra_matrix_t* m : {&singular, &nan_matrix, &tiny, &far, &steep, &mirrored}) {
            zt::Canvas t(4, 1, keep);
            zeltra_texture_set_matrix(tex, m);
            zeltra_set_source_texture(t.canvas, tex);
            zeltra_blend(t.canvas, s.get());
            if (m == &singular || m == &nan_matrix)
                EXPECT_EQ(t.at(0, 0), keep);
            // else defined, whatever it draws
        }
        zeltra_texture_destroy(tex);
    }
    zeltra_surface_destroy(img);
    zeltra_surface_destroy(empty_w);
    zeltra_surface_destroy(empty_h);
}

// ---------------------------------------------------------------------------
// Span lists that reach past the surface
// ---------------------------------------------------------------------------

// A surface over caller memory with a frame of guard words around it (and
// between its rows), so that a write outside the surface shows without a
// sanitizer.
struct GuardWords {
    std::vector<uint32_t> memory;
};
// The words first, so that they outlive the surface over them.
struct Guarded : GuardWords, zt::Canvas {
    static constexpr uint32_t kGuard = 0xA5A5A5A5u;
    int w, h;
    Guarded(int width, int height, uint32_t fill = 0)
        : GuardWords{std::vector<uint32_t>(static_cast<size_t>(width + 2) * (height + 2), kGuard)},
          zt::Canvas(zeltra_surface_create_for_data(reinterpret_cast<unsigned char*>(&memory[(width + 2) + 1]), width,
                                                    height, (width + 2) * 4),
                     fill),
          w(width), h(height)
    {
    }
    bool guards_intact() const
    {
        for (int y = 0; y < h + 2; ++y)
            for (int x = 0; x < w + 2; ++x)
                if ((y == 0 || y == h + 1 || x == 0 || x == w + 1) &&
                    memory[static_cast<size_t>(y) * (w + 2) + x] != kGuard)
                    return false;
        return true;
    }
};

// The paints of the cut test: every filler, each sampling by position.
zeltra_paint_t* edge_paint(int kind, zeltra_surface_t* tile)
{
    zeltra_paint_t* paint = nullptr;
    switch (kind) {
    case 0:
        return zeltra_paint_create_rgb(0.2, 0.4, 0.6);
    case 1:
        return zeltra_paint_create_rgba(0.9, 0.1, 0.3, 0.6);
    case 2:
        paint = zeltra_paint_create_linear(-20, 0, 60, 10);
        break;
    case 3:
        paint = zeltra_paint_create_radial(10, 12, 30, 4, 8, 2);
        break;
    default: {
        paint = zeltra_paint_create_for_surface(tile);
        zeltra_texture_t* texture = zeltra_paint_get_texture(paint);
        zeltra_matrix_t m;
        if (kind == 4) {
            zeltra_matrix_init_translate(&m, -3, 2); // whole pixels: straight from the image rows
        } else {
            zeltra_texture_set_type(texture, zeltra_texture_type_tiled);
            zeltra_matrix_init_rotate(&m, 0.4);
        }
        zeltra_texture_set_matrix(texture, &m);
        return paint;
    }
    }
    zeltra_gradient_t* g = zeltra_paint_get_gradient(paint);
    zeltra_gradient_add_stop_rgba(g, 0, 1, 0, 0, 1);
    zeltra_gradient_add_stop_rgba(g, 1, 0, 0, 1, 0.5);
    zeltra_gradient_set_spread(g, zeltra_spread_method_reflect);
    return paint;
}

// A list rasterized without a clip reaches past the surface on every side;
// every filler cuts it there and paints what the canvas paints with its own
// clipped list.
TEST(BlendClip, UnclippedListsAreCutToTheSurface)
{
    constexpr int w = 64, h = 160;
    zeltra_path_t* path = zeltra_path_create();
    zeltra_path_add_circle(path, 10, 80, 100.5);
    zeltra_path_add_rect(path, 50.5, -5, 40, 12.25);
    zeltra_matrix_t identity;
    zeltra_matrix_init_identity(&identity);
    zeltra_rle_t* rle = zeltra_rle_create();
    zeltra_rle_rasterize(rle, path, &identity, nullptr, nullptr, zeltra_fill_rule_non_zero);
    ASSERT_LT(rle->bbox.x, 0);
    ASSERT_LT(rle->bbox.y, 0);
    ASSERT_GT(rle->bbox.x + rle->bbox.w, w);
    ASSERT_GT(rle->bbox.y + rle->bbox.h, h);
    ASSERT_GT(rle->size, 2 * 256); // more than one batch of cut spans
    std::vector<uint32_t> tile_pixels(5 * 3);
    for (size_t i = 0; i < tile_pixels.size(); ++i)
        tile_pixels[i] = argb(255, 40 * static_cast<uint32_t>(i % 5), 80 * static_cast<uint32_t>(i / 5), 200);
    zeltra_surface_t* tile = image(5, 3, tile_pixels);

    for (int kind = 0; kind < 6; ++kind) {
        for (int op : {zeltra_operator_src_over, zeltra_operator_src}) {
            SCOPED_TRACE(testing::Message() << "paint " << kind << " operator " << op);
            zeltra_paint_t* paint = edge_paint(kind, tile);
            Guarded cut(w, h, 0xFF808080u);
            zt::Canvas canvas(w, h, 0xFF808080u);
            for (zeltra_t* z : {cut.canvas, canvas.canvas}) {
                zeltra_set_source(z, paint);
                zeltra_set_operator(z, op);
            }
            zeltra_blend(cut.canvas, rle);
            zeltra_add_path(canvas.canvas, path);
            zeltra_fill(canvas.canvas);
            EXPECT_TRUE(cut.guards_intact());
            EXPECT_EQ(cut.pixels(), canvas.pixels());
            zeltra_paint_destroy(paint);
        }
    }
    zeltra_surface_destroy(tile);
    zeltra_rle_destroy(rle);
    zeltra_path_destroy(path);
}

// Hand-built records: spans cut at the edges, rows outside dropped, and
// records without spans to read draw nothing, through each entry point.
TEST(BlendClip, HandBuiltRecords)
{
    constexpr int w = 6, h = 3;
    constexpr uint32_t kBack = 0xFF000000u, kPaint = 0xFFFF0000u;
    struct Case {
        const char* name;
        std::vector<zeltra_span_t> spans;
        const char* painted; // one row after another, '#' painted
    } cases[] = {
        {"left edge", {{-3, 1, 5, 255}}, "......##.........."},
        {"right edge", {{4, 0, 10, 255}}, "....##............"},
        {"all of a row", {{-32768, 2, 65535, 255}}, "............######"},
        {"beyond the right edge", {{6, 0, 1, 255}, {32767, 1, 65535, 255}}, ".................."},
        {"rows outside", {{0, -1, 6, 255}, {0, 3, 6, 255}, {0, -32768, 6, 255}, {0, 32767, 6, 255}},
         ".................."},
        {"no pixels", {{2, 1, 0, 255}, {-5, 0, 5, 255}}, ".................."},
        {"unsorted, inside and out", {{1, 2, 2, 255}, {0, 7, 3, 255}, {5, 0, 9, 255}}, ".....#.......##..."},
    };
    zeltra_color_t red;
    zeltra_color_init_rgb(&red, 1, 0, 0);
    zeltra_gradient_t* ramp = zeltra_gradient_create_linear(0, 0, 100, 0);
    zeltra_gradient_add_stop_rgb(ramp, 0, 1, 0, 0);
    zeltra_surface_t* red_pixel = image(1, 1, {kPaint});
    zeltra_texture_t* texture = zeltra_texture_create(red_pixel);
    zeltra_texture_set_type(texture, zeltra_texture_type_tiled);
    for (const Case& c : cases) {
        for (int entry = 0; entry < 4; ++entry) {
            SCOPED_TRACE(testing::Message() << c.name << ", entry point " << entry);
            Guarded t(w, h, kBack);
            zeltra_rle_t rle{};
            rle.spans = const_cast<zeltra_span_t*>(c.spans.data());
            rle.size = rle.capacity = static_cast<int32_t>(c.spans.size());
            if (entry == 0) {
                zeltra_set_source_rgb(t.canvas, 1, 0, 0);
                zeltra_blend(t.canvas, &rle);
            } else if (entry == 1) {
                zeltra_blend_color(t.canvas, &rle, &red);
            } else if (entry == 2) {
                zeltra_blend_gradient(t.canvas, &rle, ramp);
            } else {
                zeltra_blend_texture(t.canvas, &rle, texture);
            }
            EXPECT_TRUE(t.guards_intact());
            std::string painted;
            for (uint32_t p : t.pixels())
                painted += p == kPaint ? '#' : p == kBack ? '.' : '?';
            EXPECT_EQ(painted, c.painted);
        }
    }

    // Records without spans to read: a negative size, no array, a size
    // above the capacity.
    zeltra_span_t row = {0, 0, 6, 255};
    for (zeltra_rle_t rle : {zeltra_rle_t{&row, -1, 1, {0, 0, 6, 1}}, zeltra_rle_t{nullptr, 5, 5, {0, 0, 6, 1}},
                             zeltra_rle_t{&row, 2, 1, {0, 0, 6, 2}}}) {
        Guarded t(w, h, kBack);
        zeltra_set_source_rgb(t.canvas, 1, 0, 0);
        zeltra_blend(t.canvas, &rle);
        zeltra_blend_color(t.canvas, &rle, &red);
        zeltra_blend_gradient(t.canvas, &rle, ramp);
        zeltra_blend_texture(t.canvas, &rle, texture);
        EXPECT_EQ(t.pixels(), std::vector<uint32_t>(w * h, kBack));
    }
    zeltra_texture_destroy(texture);
    zeltra_surface_destroy(red_pixel);
    zeltra_gradient_destroy(ramp);
}

} // namespace
