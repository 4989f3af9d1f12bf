// The compositing unit compiled twice more into this test, once without its
// AVX2 kernels and once in its plain form (no SIMD, no shortcut that the
// arithmetic does not need), each inside a namespace of its own.  On random
// surfaces, span lists and paints, every build must write the same words
// as the library, whichever kernels the processor gives the library.
#include "zeltra-private.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <math.h>
#include <random>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

// The entry points get names of their own, since argument-dependent lookup
// would find the library's as well.
#define zeltra_blend build_blend
#define zeltra_blend_color build_blend_color
#define zeltra_blend_gradient build_blend_gradient
#define zeltra_blend_texture build_blend_texture

namespace sse2_build {
#define ZELTRA_BLEND_NO_AVX2 1
#include "zeltra-blend.cpp"
#undef ZELTRA_BLEND_NO_AVX2
#undef ZELTRA_BLEND_SSE2
#undef ZELTRA_BLEND_AVX2
#undef ZELTRA_AVX2_FN
} // namespace sse2_build

namespace plain_build {
#define ZELTRA_BLEND_PLAIN 1
#include "zeltra-blend.cpp"
#undef ZELTRA_BLEND_PLAIN
#undef ZELTRA_BLEND_SSE2
#undef ZELTRA_BLEND_AVX2
#undef ZELTRA_AVX2_FN
} // namespace plain_build

#undef zeltra_blend
#undef zeltra_blend_color
#undef zeltra_blend_gradient
#undef zeltra_blend_texture

namespace {

using blend_function = void (*)(zeltra_t*, const zeltra_rle_t*);

struct Build {
    const char* name;
    blend_function blend;
};
const Build kBuilds[] = {{"library", zeltra_blend}, {"sse2", sse2_build::build_blend},
                         {"plain", plain_build::build_blend}};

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
    for (int round = 0; round < 600; ++round) {
        const int op = round % 4;
        const int paint_kind = (round / 4) % 3;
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

// The span test's SSE2 steps against its plain loop and the definition,
// on lists with a span outside now and then, in every place of a step of
// four, past every side, on surfaces up to beyond the span range.
TEST(BlendPaths, SpanTestAgrees)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 4000; ++round) {
        const int w = round % 3 == 0 ? static_cast<int>(rng() % 200000) : static_cast<int>(rng() % 64);
        const int h = round % 5 == 0 ? INT32_MAX : static_cast<int>(rng() % 64);
        std::vector<zeltra_span_t> spans(rng() % 11);
        bool inside = true;
        for (zeltra_span_t& span : spans) {
            const bool out = rng() % 8 == 0;
            const int x = out ? static_cast<int>(rng() % 65536) - 32768 : w > 0 ? static_cast<int>(rng() % w) : 0;
            const int y = out ? static_cast<int>(rng() % 65536) - 32768 : h > 0 ? static_cast<int>(rng() % 64) : 0;
            int len = static_cast<int>(rng() % (out ? 65536 : 64));
            if (!out && x + len > w)
                len = w - x;
            span = {static_cast<int16_t>(x > 32767 ? 32767 : x), static_cast<int16_t>(y), static_cast<uint16_t>(len),
                    255};
            inside = inside && span.x >= 0 && span.y >= 0 && span.y < h && span.x + span.len <= w;
        }
        zeltra_rle_t rle{spans.data(), static_cast<int32_t>(spans.size()), static_cast<int32_t>(spans.size()),
                         {0, 0, 0, 0}};
        ASSERT_EQ(sse2_build::spans_inside(&rle, w, h), inside) << "round " << round;
        ASSERT_EQ(plain_build::spans_inside(&rle, w, h), inside) << "round " << round;
    }
}

// The colour table worked out in runs, whole or entry by entry, against
// the table built as defined.
TEST(BlendPaths, GradientRampMatchesTable)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 3000; ++round) {
        zeltra_gradient_t* g = zeltra_gradient_create_linear(0, 0, 1, 0);
        add_random_stops(rng, g, round % 10 == 0 ? 20 : 1 + static_cast<int>(rng() % 6));
        if (round % 7 == 0) {
            // Offsets written through the stop array, out of order, out of
            // range or NaN: the ramp still agrees with the table.
            auto* stops = const_cast<zeltra_gradient_stop_t*>(zeltra_gradient_get_stops(g));
            const double odd[] = {NAN, -0.5, 1.5, INFINITY, -INFINITY, 0.25};
            stops[rng() % zeltra_gradient_get_stop_count(g)].offset = odd[rng() % 6];
        }
        const double opacity = rng() % 2 ? 1 : unit(rng);
        uint32_t expected[1024], filled[1024];
        plain_build::build_gradient_table(g, opacity, expected);
        const sse2_build::gradient_ramp ramp(g, opacity);
        if (ramp.complete) {
            ramp.fill(filled);
            sse2_build::lazy_table lazy(ramp);
            for (int i = 0; i < 1024; ++i) {
                ASSERT_EQ(filled[i], expected[i]) << "round " << round << " entry " << i;
                ASSERT_EQ(ramp.entry(i), expected[i]) << "round " << round << " entry " << i;
                const int j = (i * 389) % 1024; // out of order
                ASSERT_EQ(lazy[j], expected[j]) << "round " << round << " entry " << j;
            }
        } else {
            EXPECT_TRUE(round % 7 == 0 || zeltra_gradient_get_stop_count(g) > sse2_build::gradient_ramp::kMaxRuns);
        }
        zeltra_gradient_destroy(g);
    }
}

} // namespace
