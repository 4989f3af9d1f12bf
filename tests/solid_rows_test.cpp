// Solid fills and strokes without a clip region composite straight from the
// rasterizer: coverage lanes through their own kernel, spans as they come,
// no span list.  That fast path must write the words of the span list's
// route: the lane kernel of every build (tests/CMakeLists.txt) against the
// spans of the same coverage, and whole drawings against the rasterization
// into a span list blended by zeltra_blend.
#include "zeltra-private.h"

#include <gtest/gtest.h>

#include <math.h>
#include <random>
#include <vector>

namespace blend_built {
// Taking the type from the global function keeps these declarations in step with the private
// header when a signature changes. Each namespace still needs its own separately compiled
// definition at link time.
decltype(::zeltra_solid_rows_init) zeltra_solid_rows_init;
decltype(::zeltra_solid_rows_lane) zeltra_solid_rows_lane;
} // namespace blend_built
namespace blend_no_avx2 {
decltype(::zeltra_solid_rows_init) zeltra_solid_rows_init;
decltype(::zeltra_solid_rows_lane) zeltra_solid_rows_lane;
} // namespace blend_no_avx2
namespace blend_plain {
decltype(::zeltra_solid_rows_init) zeltra_solid_rows_init;
decltype(::zeltra_solid_rows_lane) zeltra_solid_rows_lane;
} // namespace blend_plain

namespace {

// Dropping the low 8 bits leaves 24, and 16777216 is 2^24, so the result runs from 0 up to but not
// including 1. Every step is exact in a double.
double unit(std::mt19937& rng) { return (rng() >> 8) / 16777216.0; }

uint32_t* row_of(zeltra_surface_t* s, int y)
{
    // The stride counts bytes, so the offset is added to the byte pointer before the cast to
    // words.
    return reinterpret_cast<uint32_t*>(zeltra_surface_get_data(s) + static_cast<ptrdiff_t>(y) * zeltra_surface_get_stride(s));
}

// Valid premultiplied words, with runs of transparent and of opaque ones.
void random_pixels(std::mt19937& rng, zeltra_surface_t* s)
{
    const int w = zeltra_surface_get_width(s), h = zeltra_surface_get_height(s);
    for (int y = 0; y < h; ++y) {
        uint32_t* p = row_of(s, y);
        // No increment here: the inner loop advances x, and its own x < w test cuts the last run
        // at the row's end.
        for (int x = 0; x < w;) {
            const uint32_t kind = rng() % 4;
            for (int run = 1 + static_cast<int>(rng() % 16); run > 0 && x < w; --run, ++x) {
                // The kind holds for the whole run, while kinds 2 and 3 draw a new alpha for each
                // pixel. Taking each channel modulo a + 1 keeps it at or below alpha: a = 0 gives
                // the word 0, a = 255 allows the full range.
                const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
                p[x] = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | rng() % (a + 1);
            }
        }
    }
}

bool same_pixels(zeltra_surface_t* a, zeltra_surface_t* b)
{
    // Only width * 4 bytes of a row are compared, so padding up to the stride cannot cause a
    // mismatch. Both surfaces must have the same size, because the bounds come from a alone.
    for (int y = 0; y < zeltra_surface_get_height(a); ++y)
        if (memcmp(row_of(a, y), row_of(b, y), static_cast<size_t>(zeltra_surface_get_width(a)) * 4) != 0)
            return false;
    return true;
}

// A random colour, operator and opacity, all of which take the fast path
// (no transparent word).
void random_paint(std::mt19937& rng, zeltra_t* canvas)
{
    // Alpha stays at 0.05 or more and the opacity below at 0.5 or more. Their product is at least
    // 0.025, about 6 of 255, so the colour does not round to transparent, which the fast path
    // would decline under src_over.
    const double a = rng() % 3 == 0 ? 1.0 : 0.05 + 0.95 * unit(rng);
    zeltra_set_source_rgba(canvas, unit(rng), unit(rng), unit(rng), a);
    zeltra_set_operator(canvas, rng() % 2 ? zeltra_operator_src_over : zeltra_operator_src);
    zeltra_set_opacity(canvas, rng() % 2 ? 1.0 : 0.5 + 0.5 * unit(rng));
}

// The init and lane of one entry belong together: init fills the record that lane then reads.
struct LaneBuild {
    const char* name;
    decltype(::zeltra_solid_rows_init)* init;
    decltype(::zeltra_solid_rows_lane)* lane;
};
const LaneBuild kLaneBuilds[] = {
    {"built", blend_built::zeltra_solid_rows_init, blend_built::zeltra_solid_rows_lane},
    {"no AVX2", blend_no_avx2::zeltra_solid_rows_init, blend_no_avx2::zeltra_solid_rows_lane},
    {"plain", blend_plain::zeltra_solid_rows_init, blend_plain::zeltra_solid_rows_lane},
};

TEST(SolidRows, LaneKernelWritesTheWordsOfTheSpans)
{
    std::mt19937 rng(1405);
    // With x0 from 0 to 8 and len at most kWidth - x0, a lane never passes the row's end: x0 = 8
    // allows 152 pixels, the last at column 159.
    constexpr int kWidth = 160;
    for (int trial = 0; trial < 400; ++trial) {
        // A lane with runs of 0, of 255, of one value and of random values,
        // at any offset and length (blocks of every width and the rest).
        const int x0 = static_cast<int>(rng() % 9), len = 1 + static_cast<int>(rng() % (kWidth - x0));
        std::vector<uint8_t> coverage(static_cast<size_t>(len));
        for (int i = 0; i < len;) {
            const uint32_t kind = rng() % 4;
            const uint8_t value = static_cast<uint8_t>(rng());
            for (int run = 1 + static_cast<int>(rng() % 20); run > 0 && i < len; --run, ++i)
                coverage[i] = kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? value : static_cast<uint8_t>(rng());
        }
        zeltra_rle_t* rle = zeltra_rle_create();
        // Equal neighbours merge into one span and runs of zero leave a gap. With x0 = 3, coverage
        // 0 0 9 9 255 gives a span at x = 5 of length 2 and coverage 9, then one at x = 7 of
        // length 1 and coverage 255.
        for (int i = 0; i < len;) {
            int j = i + 1;
            while (j < len && coverage[j] == coverage[i])
                ++j;
            if (coverage[i] != 0) {
                ASSERT_TRUE(zeltra_array_reserve(rle->spans, rle->capacity, rle->size + 1));
                rle->spans[rle->size++] = {static_cast<int16_t>(x0 + i), 1, static_cast<uint16_t>(j - i),
                                           coverage[i]};
            }
            i = j;
        }

        // Separate seeds let each build replay the same background and the same paint without
        // disturbing rng, which goes on to the next trial.
        const uint32_t seed = rng(), paint_seed = rng();
        std::mt19937 pixels(seed), paint(paint_seed);
        // The lane goes to row 1 of three, so a write that strays into the row above or below
        // shows up in the comparison.
        zeltra_surface_t* expected = zeltra_surface_create(kWidth, 3);
        random_pixels(pixels, expected);
        zeltra_t* canvas = zeltra_create(expected);
        random_paint(paint, canvas);
        // An all-zero lane makes no spans. The expected surface then keeps its background, and the
        // kernel must leave its own unchanged too.
        if (rle->size > 0)
            zeltra_blend(canvas, rle);

        for (const LaneBuild& build : kLaneBuilds) {
            SCOPED_TRACE(build.name);
            pixels.seed(seed);
            zeltra_surface_t* actual = zeltra_surface_create(kWidth, 3);
            random_pixels(pixels, actual);
            zeltra_t* target = zeltra_create(actual);
            paint.seed(paint_seed);
            random_paint(paint, target);
            zeltra_solid_rows rows;
            // The paint must be set before init, and a refusal has to stop the test because lane
            // would read an unfilled record.
            ASSERT_TRUE(build.init(&rows, target)) << "trial " << trial;
            build.lane(&rows, x0, 1, len, coverage.data());
            EXPECT_TRUE(same_pixels(expected, actual)) << "trial " << trial;
            zeltra_destroy(target);
            zeltra_surface_destroy(actual);
        }
        zeltra_destroy(canvas);
        zeltra_surface_destroy(expected);
        zeltra_rle_destroy(rle);
    }
}

// Paints that keep the span list's route: the fast path declines them.
TEST(SolidRows, OtherPaintsTakeTheSpanRoute)
{
    zeltra_surface_t* surface = zeltra_surface_create(8, 8);
    zeltra_t* canvas = zeltra_create(surface);
    zeltra_solid_rows rows;
    zeltra_set_source_rgba(canvas, 1, 0, 0, 0.5);
    EXPECT_TRUE(blend_built::zeltra_solid_rows_init(&rows, canvas));
    zeltra_set_operator(canvas, zeltra_operator_dst_out);
    EXPECT_FALSE(blend_built::zeltra_solid_rows_init(&rows, canvas)) << "another operator";
    // Back to an operator that was accepted above, so that the next refusal can only come from the
    // colour.
    zeltra_set_operator(canvas, zeltra_operator_src_over);
    zeltra_set_source_rgba(canvas, 1, 0, 0, 0);
    EXPECT_FALSE(blend_built::zeltra_solid_rows_init(&rows, canvas)) << "a transparent colour over";
    // The only stop is opaque red, so the refusal is due to the kind of paint and not to
    // transparency.
    zeltra_gradient_t* g = zeltra_gradient_create_linear(0, 0, 8, 0);
    zeltra_gradient_add_stop_rgba(g, 0, 1, 0, 0, 1);
    zeltra_set_source_gradient(canvas, g);
    EXPECT_FALSE(blend_built::zeltra_solid_rows_init(&rows, canvas)) << "a gradient";
    zeltra_gradient_destroy(g);
    zeltra_destroy(canvas);
    zeltra_surface_destroy(surface);
}

// Random shapes on a canvas: polygons under both rules, curves, rectangles
// (their own sweep), strokes, shapes reaching past the surface, large
// sparse ones (row lists instead of the dense grid), and a row of long
// shallow edges (lanes that fill up).
void random_shape(std::mt19937& rng, zeltra_t* canvas, int w, int h)
{
    // One shape in three may be up to about three surface widths across, the others about half a
    // width. For w = 300 that is 2 to 902 against 2 to 152.
    const double size = 2 + unit(rng) * (rng() % 3 == 0 ? 3 * w : w / 2.0);
    // Centres reach a tenth of the surface beyond each side: -30 to 330 for w = 300.
    const double cx = unit(rng) * w * 1.2 - 0.1 * w, cy = unit(rng) * h * 1.2 - 0.1 * h;
    switch (rng() % 4) {
    case 0:
    case 1: {
        // Whole-pixel vertices too: edges along pixel borders give cells of
        // exactly full coverage.
        const bool whole = rng() % 3 == 0;
        auto at = [&](double centre) { return whole ? floor(centre + (unit(rng) - 0.5) * size) : centre + (unit(rng) - 0.5) * size; };
        const int n = 3 + static_cast<int>(rng() % 38);
        zeltra_move_to(canvas, at(cx), at(cy));
        for (int i = 1; i < n; ++i) {
            const double x = at(cx), y = at(cy);
            if (rng() % 4 == 0)
                zeltra_cubic_to(canvas, cx + (unit(rng) - 0.5) * size, cy + (unit(rng) - 0.5) * size,
                                cx + (unit(rng) - 0.5) * size, cy + (unit(rng) - 0.5) * size, x, y);
            else
                zeltra_line_to(canvas, x, y);
        }
        zeltra_close_path(canvas);
        break;
    }
    case 2:
        zeltra_rect(canvas, cx, cy, size * unit(rng), size * unit(rng));
        // The second rectangle starts 2 pixels in from the first, so they usually overlap and the
        // two fill rules give different results.
        if (rng() % 2)
            zeltra_rect(canvas, cx + 2, cy + 2, size * unit(rng), size * unit(rng));
        break;
    default:
        // A thin band that starts and ends 5 pixels outside the surface. Its edges shift by at
        // most 6 pixels over w + 10 columns, so on the 1200-pixel surface one edge crosses a pixel
        // row over 200 columns or more.
        zeltra_move_to(canvas, -5, cy);
        zeltra_line_to(canvas, w + 5, cy + unit(rng) * 6);
        zeltra_line_to(canvas, w + 5, cy + 7);
        zeltra_line_to(canvas, -5, cy + 1 + unit(rng) * 6);
        zeltra_close_path(canvas);
        break;
    }
}

TEST(SolidRows, DrawingsWriteTheWordsOfTheSpanRoute)
{
    std::mt19937 rng(1406);
    const int kSizes[][2] = {{64, 48}, {300, 200}, {1200, 12}};
    for (int trial = 0; trial < 240; ++trial) {
        const int w = kSizes[trial % 3][0], h = kSizes[trial % 3][1];
        const uint32_t seed = rng();
        std::mt19937 pixels(seed);
        zeltra_surface_t* fast = zeltra_surface_create(w, h);
        zeltra_surface_t* spans = zeltra_surface_create(w, h);
        random_pixels(pixels, fast);
        pixels.seed(seed);
        random_pixels(pixels, spans);
        zeltra_t* canvas = zeltra_create(fast);
        zeltra_t* reference = zeltra_create(spans);

        const uint32_t paint_seed = rng();
        std::mt19937 paint(paint_seed);
        random_paint(paint, canvas);
        paint.seed(paint_seed);
        random_paint(paint, reference);
        // Both canvases get the matrix, set before the path is built; the rasterization below
        // reads it back from the canvas.
        if (rng() % 3 == 0) {
            zeltra_matrix_t m;
            zeltra_matrix_init_rotate(&m, unit(rng) * 6.3);
            zeltra_set_matrix(canvas, &m);
            zeltra_set_matrix(reference, &m);
        }
        const zeltra_fill_rule_t rule = rng() % 2 ? zeltra_fill_rule_even_odd : zeltra_fill_rule_non_zero;
        // Rule, line width and join are set on the canvas alone. The reference only blends a
        // finished span list, and these settings reach that list through the rasterize call.
        zeltra_set_fill_rule(canvas, rule);
        const bool stroke = rng() % 3 == 0;
        zeltra_set_line_width(canvas, 0.5 + unit(rng) * 12);
        zeltra_set_line_join(canvas, static_cast<zeltra_line_join_t>(rng() % 3));
        random_shape(rng, canvas, w, h);

        // The preserving calls keep the path, which is fetched again below to build the reference
        // from the same shape.
        if (stroke)
            zeltra_stroke_preserve(canvas);
        else
            zeltra_fill_preserve(canvas);
        // Without this check a drawing that fell back to the span route would be compared with
        // that same route and pass without testing anything.
        EXPECT_EQ(canvas->rle->size, 0) << "trial " << trial << ": the fast path keeps no span list";

        zeltra_rle_t* rle = zeltra_rle_create();
        // Shapes may reach far outside the surface, so the list is cut to the surface's bounds
        // before it is blended.
        const zeltra_rect_t clip = {0, 0, static_cast<double>(w), static_cast<double>(h)};
        zeltra_rle_rasterize(rle, zeltra_get_path(canvas), &canvas->state->matrix, &clip,
                             stroke ? &canvas->state->stroke : nullptr, rule);
        zeltra_blend(reference, rle);
        EXPECT_TRUE(same_pixels(fast, spans)) << "trial " << trial << (stroke ? " (stroke)" : " (fill)");

        zeltra_rle_destroy(rle);
        zeltra_destroy(canvas);
        zeltra_destroy(reference);
        zeltra_surface_destroy(fast);
        zeltra_surface_destroy(spans);
    }
}

} // namespace
