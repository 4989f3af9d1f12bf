// The compositing unit built twice more as variants (tests/CMakeLists.txt):
// without its AVX2 kernels, and in its plain form (no SIMD, no shortcut
// that the arithmetic does not need).  On random surfaces, span lists and
// paints, every build must write the same words as the library, whichever
// kernels the processor gives the library.
#include "zeltra-private.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <math.h>
#include <random>
#include <vector>

namespace blend_no_avx2 {
decltype(::zeltra_blend) zeltra_blend;
}
namespace blend_plain {
decltype(::zeltra_blend) zeltra_blend;
}

namespace {

using blend_function = void (*)(zeltra_t*, const zeltra_rle_t*);

struct Build {
    const char* name;
    blend_function blend;
};
const Build kBuilds[] = {{"library", zeltra_blend}, {"no AVX2", blend_no_avx2::zeltra_blend},
                         {"plain", blend_plain::zeltra_blend}};

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Valid premultiplied words, with runs of transparent and of opaque ones
// (the shortcuts of source-over) and of equal ones.
void random_pixels(std::mt19937& rng, uint32_t* p, int n)
{
    for (int i = 0; i < n;) {
        int run = 1 + static_cast<int>(rng() % 24);
        uint32_t kind = rng() % 6;
        for (; run > 0 && i < n; --run, ++i) {
            uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
            p[i] = kind == 0 ? 0 : argb(a, rng() % (a + 1), rng() % (a + 1), rng() % (a + 1));
            if (kind == 5 && i > 0)
                p[i] = p[i - 1];
        }
    }
}

zeltra_surface_t* random_surface(std::mt19937& rng, int w, int h)
{
    zeltra_surface_t* s = zeltra_surface_create(w, h);
    for (int y = 0; y < h; ++y)
        random_pixels(rng, reinterpret_cast<uint32_t*>(zeltra_surface_get_data(s) +
                                                       static_cast<ptrdiff_t>(y) * zeltra_surface_get_stride(s)),
                      w);
    return s;
}

// Sorted, non-overlapping spans over a w x h surface: short and long runs,
// every coverage class.
std::vector<zeltra_span_t> random_spans(std::mt19937& rng, int w, int h)
{
    std::vector<zeltra_span_t> spans;
    for (int y = 0; y < h; ++y) {
        int x = static_cast<int>(rng() % 9);
        while (x < w) {
            int len = rng() % 4 == 0 ? 1 + static_cast<int>(rng() % (w - x)) : 1 + static_cast<int>(rng() % 20);
            if (x + len > w)
                len = w - x;
            uint32_t c = rng() % 3;
            int coverage = c == 0 ? 255 : c == 1 ? static_cast<int>(rng() % 256) : 128;
            spans.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(len),
                             static_cast<uint8_t>(coverage)});
            x += len + static_cast<int>(rng() % 5);
        }
    }
    return spans;
}

double unit(std::mt19937& rng) { return (rng() >> 8) / 16777216.0; }

zeltra_matrix_t random_matrix(std::mt19937& rng, int kind)
{
    zeltra_matrix_t m;
    switch (kind) {
    case 0:
        zeltra_matrix_init_identity(&m);
        break;
    case 1: // whole and fractional translations
        zeltra_matrix_init_translate(&m, static_cast<int>(rng() % 300) - 150 + (rng() % 2 ? 0.5 : 0),
                                     static_cast<int>(rng() % 40) - 20);
        break;
    default:
        zeltra_matrix_init_rotate(&m, unit(rng) * 6.3);
        zeltra_matrix_scale(&m, 0.3 + 2 * unit(rng), 0.3 + 2 * unit(rng));
        zeltra_matrix_translate(&m, unit(rng) * 80 - 40, unit(rng) * 20 - 10);
        break;
    }
    return m;
}

// A stop offset, often one where the table's entry tests are decided: an
// entry's own position, one 2^-53 beside it, the ends.
double random_offset(std::mt19937& rng, double from)
{
    switch (rng() % 6) {
    case 0:
        return (static_cast<int>(rng() % 1024) + 0.5) / 1024;
    case 1:
        return nextafter((static_cast<int>(rng() % 1024) + 0.5) / 1024, rng() % 2 ? 0.0 : 1.0);
    case 2:
        return rng() % 2 ? 0.0 : 1.0;
    case 3:
        return from; // a hard edge
    case 4:
        return nextafter(from, 1.0); // a very steep one
    default:
        return from + unit(rng) * 0.4;
    }
}

// Stops in increasing order (the gradient sorts them anyway).
void add_random_stops(std::mt19937& rng, zeltra_gradient_t* g, int count)
{
    double offset = rng() % 2 ? 0 : unit(rng) * 0.3;
    for (int i = 0; i < count; ++i) {
        zeltra_gradient_add_stop_rgba(g, offset, unit(rng), unit(rng), unit(rng), rng() % 3 ? unit(rng) : 1);
        offset = random_offset(rng, offset);
        if (offset > 1)
            offset = 1;
    }
}

zeltra_gradient_t* random_gradient(std::mt19937& rng, int w, int h)
{
    zeltra_gradient_t* g =
        rng() % 2 ? zeltra_gradient_create_linear(unit(rng) * w, unit(rng) * h, unit(rng) * w, unit(rng) * h)
                  : zeltra_gradient_create_radial(unit(rng) * w, unit(rng) * h, 1 + unit(rng) * w,
                                                  unit(rng) * w, unit(rng) * h, rng() % 2 ? 0 : unit(rng) * 8);
    add_random_stops(rng, g, rng() % 8 == 0 ? 24 : 1 + static_cast<int>(rng() % 5));
    zeltra_gradient_set_spread(g, static_cast<zeltra_spread_method_t>(rng() % 3));
    if (rng() % 3 == 0)
        zeltra_gradient_set_opacity(g, unit(rng));
    zeltra_matrix_t m = random_matrix(rng, static_cast<int>(rng() % 3));
    zeltra_gradient_set_matrix(g, &m);
    return g;
}

TEST(BlendPaths, BuildsAgree)
{
    std::mt19937 rng(2024);
    const int w = 150;
    constexpr int kOperators = zeltra_operator_exclusion + 1;
    for (int round = 0; round < 50 * kOperators; ++round) {
        const int op = round % kOperators;
        const int paint_kind = (round / kOperators) % 3;
        // Small lists take the shortcuts for few pixels, larger ones not.
        const int h = round % 8 < 4 ? 6 : 24;
        const uint32_t seed = static_cast<uint32_t>(rng());
        std::vector<zeltra_span_t> spans = random_spans(rng, w, h);
        if (round % 5 == 0) {
            // Some spans past an edge: every build cuts them the same way.
            for (zeltra_span_t& span : spans) {
                const uint32_t r = rng() % 16;
                span.x = static_cast<int16_t>(r == 0 ? span.x - 40 : span.x);
                span.y = static_cast<int16_t>(r == 1 ? -1 : r == 2 ? h : span.y);
                span.len = static_cast<uint16_t>(r == 3 ? span.len + 100 : span.len);
            }
        }
        zeltra_rle_t rle{};
        rle.spans = spans.data();
        rle.size = rle.capacity = static_cast<int32_t>(spans.size());

        zeltra_paint_t* paint = nullptr;
        zeltra_surface_t* image = nullptr;
        if (paint_kind == 0) {
            paint = zeltra_paint_create_rgba(unit(rng), unit(rng), unit(rng), rng() % 3 ? 1 : unit(rng));
        } else if (paint_kind == 1) {
            zeltra_gradient_t* g = random_gradient(rng, w, h);
            paint = zeltra_paint_create_gradient(g);
            zeltra_gradient_destroy(g);
        } else {
            image = random_surface(rng, 1 + static_cast<int>(rng() % 90), 1 + static_cast<int>(rng() % 9));
            zeltra_texture_t* t = zeltra_texture_create(image);
            zeltra_texture_set_type(t, static_cast<zeltra_texture_type_t>(rng() % 2));
            zeltra_texture_set_filter(t, static_cast<zeltra_texture_filter_t>(rng() % 2));
            zeltra_matrix_t m = random_matrix(rng, static_cast<int>(rng() % 3));
            zeltra_texture_set_matrix(t, &m);
            if (rng() % 3 == 0)
                zeltra_texture_set_opacity(t, unit(rng));
            paint = zeltra_paint_create_texture(t);
            zeltra_texture_destroy(t);
        }
        const double opacity = rng() % 3 ? 1 : unit(rng);

        std::string expected;
        for (const Build& build : kBuilds) {
            std::mt19937 fill(seed);
            zeltra_surface_t* target = random_surface(fill, w, h);
            zeltra_t* canvas = zeltra_create(target);
            zeltra_set_source(canvas, paint);
            zeltra_set_operator(canvas, op);
            zeltra_set_opacity(canvas, opacity);
            build.blend(canvas, &rle);
            const std::string hash = zt::surface_hash(target);
            if (expected.empty())
                expected = hash;
            EXPECT_EQ(hash, expected) << build.name << " round " << round << " op " << op << " paint "
                                      << paint_kind;
            zeltra_destroy(canvas);
            zeltra_surface_destroy(target);
        }
        zeltra_paint_destroy(paint);
        zeltra_surface_destroy(image);
    }
}

// Solid spans, partly and fully covered, of every length up to 40 pixels
// at every start column modulo 16 (every alignment of a 64-byte line and
// of the 256-bit and 128-bit blocks), under every operator: the library's
// widest loops, the 128-bit ones and the plain formulas write the same
// words.
TEST(BlendPaths, SolidSpansAtEveryAlignment)
{
    const int w = 64;
    std::vector<zeltra_span_t> spans;
    const uint8_t coverages[] = {255, 0, 1, 128, 254, 255, 37};
    int y = 0;
    for (int x = 0; x < 16; ++x)
        for (int len = 1; len <= 40; ++len, ++y)
            spans.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(len),
                             coverages[y % 7]});
    zeltra_rle_t rle{};
    rle.spans = spans.data();
    rle.size = rle.capacity = static_cast<int32_t>(spans.size());
    const zeltra_color_t colors[] = {{0.2, 0.4, 0.6, 1}, {0.9, 0.1, 0.5, 0.5}, {0, 0, 0, 0}, {1, 1, 1, 0.01}};
    for (int op = 0; op <= zeltra_operator_exclusion; ++op) {
        for (const zeltra_color_t& color : colors) {
            std::string expected;
            for (const Build& build : kBuilds) {
                std::mt19937 fill(static_cast<uint32_t>(op));
                zeltra_surface_t* target = random_surface(fill, w, y);
                zeltra_t* canvas = zeltra_create(target);
                zeltra_set_source_rgba(canvas, color.r, color.g, color.b, color.a);
                zeltra_set_operator(canvas, op);
                build.blend(canvas, &rle);
                const std::string hash = zt::surface_hash(target);
                if (expected.empty())
                    expected = hash;
                EXPECT_EQ(hash, expected) << build.name << " op " << op << " alpha " << color.a;
                zeltra_destroy(canvas);
                zeltra_surface_destroy(target);
            }
        }
    }
}

// Solid colours and destinations with channels at the branches of the
// blend modes (0, half the alpha, one more, the alpha) at alphas from 0 to
// 255, under every operator after the first four, at full and partial
// coverage: every build writes the plain formulas' words.
TEST(BlendPaths, SolidColoursAtTheBranches)
{
    const uint32_t alphas[] = {0, 1, 2, 127, 128, 200, 254, 255};
    auto channel = [](uint32_t a, uint32_t k) {
        const uint32_t values[] = {0, a / 2, a / 2 + 1 < a ? a / 2 + 1 : a, a};
        return values[k];
    };
    // One row per alpha, one column per choice of the three channels.
    const int w = 64, h = 8;
    std::vector<uint32_t> backdrop;
    for (uint32_t a : alphas)
        for (uint32_t k = 0; k < 64; ++k)
            backdrop.push_back(argb(a, channel(a, k & 3), channel(a, k >> 2 & 3), channel(a, k >> 4)));
    const uint8_t coverages[] = {255, 90};
    std::vector<zeltra_span_t> spans;
    for (int y = 0; y < h; ++y)
        spans.push_back({0, static_cast<int16_t>(y), w, coverages[y % 2]});
    zeltra_rle_t rle{spans.data(), h, h, {0, 0, w, h}};

    auto draw = [&](blend_function blend, int op, uint32_t color) {
        zeltra_surface_t* target = zeltra_surface_create(w, h);
        for (int i = 0; i < w * h; ++i)
            zt::set_pixel(target, i % w, i / w, backdrop[i]);
        zeltra_t* canvas = zeltra_create(target);
        // The colour whose word is `color` (each channel truncated from c * alpha).
        const uint32_t a = color >> 24;
        auto component = [&](int shift) {
            const uint32_t c = (color >> shift) & 0xFF;
            return c == a ? 1.0 : (c + 0.5) / a;
        };
        zeltra_set_source_rgba(canvas, component(16), component(8), component(0), a == 255 ? 1.0 : (a + 0.5) / 255);
        zeltra_set_operator(canvas, op);
        blend(canvas, &rle);
        std::vector<uint32_t> words;
        for (int i = 0; i < w * h; ++i)
            words.push_back(zt::pixel(target, i % w, i / w));
        zeltra_destroy(canvas);
        zeltra_surface_destroy(target);
        return words;
    };
    for (uint32_t a : alphas) {
        for (uint32_t ks : {0x1Bu, 0x24u, 0x39u}) { // red, green and blue at values 1 2 3, 2 1 0, 3 2 1
            const uint32_t color = argb(a, channel(a, ks >> 4), channel(a, ks >> 2 & 3), channel(a, ks & 3));
            ASSERT_EQ(draw(zeltra_blend, zeltra_operator_src, color)[w - 1], color) << "the colour's word";
            for (int op = zeltra_operator_clear; op <= zeltra_operator_exclusion; ++op) {
                const std::vector<uint32_t> expected = draw(blend_plain::zeltra_blend, op, color);
                for (const Build& build : kBuilds)
                    ASSERT_EQ(draw(build.blend, op, color), expected)
                        << build.name << " op " << op << std::hex << " colour " << color;
            }
        }
    }
}

// A texture draws an image row itself when its matrix is a translation
// (truncated to whole pixels), and samples each pixel centre otherwise.
// An ulp or two away from the identity the sampler must give the translation
// path's pixels, moved by the difference of the two roundings: the
// translation path truncates the device-to-image offset towards zero, the
// sampler takes the texel under the pixel centre, which rounds it half up.
TEST(BlendPaths, TextureTranslationMatchesTheSampler)
{
    std::mt19937 rng(31);
    zeltra_surface_t* image = random_surface(rng, 40, 12);
    // Texture scales whose inverses, the device-to-image scales, lie one ulp
    // above 1 and two below.
    const double scales[] = {1 - 0x1p-52, 1 + 0x1p-52};
    // Spans whose image pixels stay inside the image for every offset below
    // (outside it a plain texture repeats its edge under the sampler and
    // draws nothing under a translation).
    std::vector<zeltra_span_t> spans;
    for (int y = 4; y < 8; ++y)
        spans.push_back({5, static_cast<int16_t>(y), static_cast<uint16_t>(10 + y), static_cast<uint8_t>(200 + y)});
    zeltra_rle_t rle{};
    rle.spans = spans.data();
    rle.size = rle.capacity = static_cast<int32_t>(spans.size());

    auto draw = [&](int type, zeltra_matrix_t m) {
        zeltra_surface_t* target = zeltra_surface_create(40, 12);
        zeltra_t* canvas = zeltra_create(target);
        zeltra_texture_t* t = zeltra_texture_create(image);
        zeltra_texture_set_type(t, type);
        zeltra_texture_set_matrix(t, &m);
        zeltra_paint_t* paint = zeltra_paint_create_texture(t);
        zeltra_set_source(canvas, paint);
        zeltra_blend(canvas, &rle);
        const std::string hash = zt::surface_hash(target);
        zeltra_paint_destroy(paint);
        zeltra_texture_destroy(t);
        zeltra_destroy(canvas);
        zeltra_surface_destroy(target);
        return hash;
    };
    const double offsets[] = {0, 2, -3, 1.25, 2.75, -1.25, -2.75, 0.4, -0.6};
    for (int type : {zeltra_texture_type_plain, zeltra_texture_type_tiled}) {
        for (double tx : offsets) {
            for (double ty : offsets) {
                // The texture matrix translates by (tx, ty): device pixels map
                // back to the image by (-tx, -ty).
                const double dx = -tx, dy = -ty;
                zeltra_matrix_t shifted;
                zeltra_matrix_init_translate(&shifted, -floor(dx + 0.5), -floor(dy + 0.5));
                const std::string sampled = draw(type, shifted);
                zeltra_matrix_t translated;
                zeltra_matrix_init_translate(&translated, tx, ty);
                if (trunc(dx) == floor(dx + 0.5) && trunc(dy) == floor(dy + 0.5))
                    EXPECT_EQ(draw(type, translated), sampled) << type << " by " << tx << ", " << ty;
                for (double m00 : scales) {
                    zeltra_matrix_t near = translated;
                    near.m00 = m00;
                    near.m11 = m00;
                    zeltra_matrix_t inverse = near;
                    ASSERT_TRUE(zeltra_matrix_invert(&inverse));
                    ASSERT_FALSE(inverse.m00 == 1 && inverse.m11 == 1) << "the sampler is not taken";
                    EXPECT_EQ(draw(type, near), sampled) << type << " by " << tx << ", " << ty << " scale " << m00;
                }
            }
        }
    }
    zeltra_surface_destroy(image);
}

// Renders the colour table of a gradient: a linear gradient from x = 0.5
// to 1023.5 puts the centre of pixel x at table position x, and source at
// full coverage copies the entry, so that row x of `spans` shows entry x.
std::vector<uint32_t> rendered_table(blend_function blend, zeltra_gradient_t* g, double opacity,
                                     const std::vector<zeltra_span_t>& spans, int rows)
{
    zeltra_surface_t* target = zeltra_surface_create(1024, rows);
    zeltra_t* canvas = zeltra_create(target);
    zeltra_paint_t* paint = zeltra_paint_create_gradient(g);
    zeltra_set_source(canvas, paint);
    zeltra_set_operator(canvas, zeltra_operator_src);
    zeltra_set_opacity(canvas, opacity);
    zeltra_rle_t rle{};
    rle.spans = const_cast<zeltra_span_t*>(spans.data());
    rle.size = rle.capacity = static_cast<int32_t>(spans.size());
    blend(canvas, &rle);
    const uint32_t* row = reinterpret_cast<const uint32_t*>(zeltra_surface_get_data(target));
    std::vector<uint32_t> entries(row, row + 1024);
    zeltra_paint_destroy(paint);
    zeltra_destroy(canvas);
    zeltra_surface_destroy(target);
    return entries;
}

// Lists that reach outside the surface (rows above and below, columns left
// and right, lengths past the edge) draw exactly what the same spans cut to
// the surface by hand draw, in every build; nothing lands outside a row.
TEST(BlendPaths, SpansReachingOutsideAreCut)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 600; ++round) {
        const int w = 1 + static_cast<int>(rng() % 64), h = 1 + static_cast<int>(rng() % 48);
        std::vector<zeltra_span_t> spans(rng() % 12), cut;
        for (zeltra_span_t& span : spans) {
            const bool out = rng() % 3 == 0;
            const int x = out ? static_cast<int>(rng() % (w + 200)) - 100 : static_cast<int>(rng() % w);
            const int y = out ? static_cast<int>(rng() % (h + 20)) - 10 : static_cast<int>(rng() % h);
            const int len = static_cast<int>(rng() % (out ? 300 : w - x + 1));
            span = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(len),
                    static_cast<uint8_t>(rng() % 2 ? 255 : rng() % 256)};
            const int x0 = x < 0 ? 0 : x, x1 = x + len > w ? w : x + len;
            if (y >= 0 && y < h && x1 > x0)
                cut.push_back({static_cast<int16_t>(x0), static_cast<int16_t>(y), static_cast<uint16_t>(x1 - x0),
                               span.coverage});
        }
        const zeltra_color_t color = {unit(rng), unit(rng), unit(rng), rng() % 2 ? 1 : unit(rng)};
        const int op = static_cast<int>(rng() % 4);
        auto draw = [&](blend_function blend, std::vector<zeltra_span_t>& list) {
            std::mt19937 fill(static_cast<uint32_t>(round));
            zeltra_surface_t* target = random_surface(fill, w, h);
            zeltra_t* canvas = zeltra_create(target);
            zeltra_set_source_rgba(canvas, color.r, color.g, color.b, color.a);
            zeltra_set_operator(canvas, op);
            zeltra_rle_t rle{list.data(), static_cast<int32_t>(list.size()), static_cast<int32_t>(list.size()),
                             {0, 0, 0, 0}};
            blend(canvas, &rle);
            const std::string hash = zt::surface_hash(target);
            zeltra_destroy(canvas);
            zeltra_surface_destroy(target);
            return hash;
        };
        const std::string expected = draw(blend_plain::zeltra_blend, cut);
        for (const Build& build : kBuilds)
            ASSERT_EQ(draw(build.blend, spans), expected) << build.name << " round " << round;
    }
}

// The colour table worked out in runs, whole (many pixels), entry by entry
// when pixels ask for them in order and out of order (few pixels), against
// the table built entry by entry as defined (the plain variant).
TEST(BlendPaths, GradientRampMatchesTable)
{
    std::vector<zeltra_span_t> whole, in_order, out_of_order;
    for (int y = 0; y < 3; ++y) // more pixels than the lazy table serves
        whole.push_back({0, static_cast<int16_t>(y), 1024, 255});
    in_order.push_back({0, 0, 1024, 255});
    for (int i = 0; i < 1024; ++i)
        out_of_order.push_back({static_cast<int16_t>((i * 389) % 1024), 0, 1, 255});
    const std::vector<zeltra_span_t>* lists[] = {&whole, &in_order, &out_of_order};

    // Black to white: entry 4 holds 1 in each colour, entry 512 holds 127.
    zeltra_gradient_t* g = zeltra_gradient_create_linear(0.5, 0, 1023.5, 0);
    zeltra_gradient_add_stop_rgba(g, 0, 0, 0, 0, 1);
    zeltra_gradient_add_stop_rgba(g, 1, 1, 1, 1, 1);
    const std::vector<uint32_t> grey = rendered_table(blend_plain::zeltra_blend, g, 1, whole, 3);
    EXPECT_EQ(grey[3], 0xFF000000u);
    EXPECT_EQ(grey[4], 0xFF010101u);
    EXPECT_EQ(grey[512], 0xFF7F7F7Fu);
    EXPECT_EQ(grey[1023], 0xFFFEFEFEu);
    zeltra_gradient_destroy(g);

    std::mt19937 rng(99);
    for (int round = 0; round < 3000; ++round) {
        g = zeltra_gradient_create_linear(0.5, 0, 1023.5, 0);
        add_random_stops(rng, g, round % 10 == 0 ? 20 : 1 + static_cast<int>(rng() % 6));
        if (round % 7 == 0) {
            // Offsets written through the stop array, out of order, out of
            // range or NaN: the ramp still agrees with the table.
            auto* stops = const_cast<zeltra_gradient_stop_t*>(zeltra_gradient_get_stops(g));
            const double odd[] = {NAN, -0.5, 1.5, INFINITY, -INFINITY, 0.25};
            stops[rng() % zeltra_gradient_get_stop_count(g)].offset = odd[rng() % 6];
        }
        const double opacity = rng() % 2 ? 1 : unit(rng);
        const std::vector<uint32_t> expected = rendered_table(blend_plain::zeltra_blend, g, opacity, whole, 3);
        for (int k = 0; k < 3; ++k) {
            const std::vector<uint32_t> got = rendered_table(zeltra_blend, g, opacity, *lists[k], k == 0 ? 3 : 1);
            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ(got[i], expected[i]) << "round " << round << " entry " << i << " spans " << k;
        }
        zeltra_gradient_destroy(g);
    }
}

} // namespace
