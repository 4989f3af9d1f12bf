// Hit testing: zeltra_in_fill, zeltra_in_stroke and zeltra_in_clip answer
// what the drawing gives the point's pixel, checked against the pixels the
// same drawing puts on a surface.
#include "test_util.h"

#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <string>

namespace {

constexpr int kSize = 48;

// A canvas over a transparent surface; an opaque black fill or stroke
// leaves its coverage in the alpha byte.
struct Drawing : zt::Canvas {
    Drawing() : zt::Canvas(kSize, kSize) {}
    int alpha(int x, int y) const { return int(at(x, y) >> 24); }
};

// A self-intersecting star (its centre is wound twice), a circle and a
// 100-sided polygon (more points than the small-outline storage holds).
void fill_fixture(zeltra_t* c)
{
    zeltra_move_to(c, 24, 2);
    zeltra_line_to(c, 37.3, 43.1);
    zeltra_line_to(c, 2.5, 17.6);
    zeltra_line_to(c, 45.5, 17.6);
    zeltra_line_to(c, 10.7, 43.1);
    zeltra_close_path(c);
    zeltra_circle(c, 14.2, 15.7, 9.35);
    for (int i = 0; i < 100; ++i) {
        const double a = i * 0.0628318530717958, r = i % 2 ? 7 : 9.5;
        const double x = 33.5 + r * cos(a), y = 33.25 + r * sin(a);
        i == 0 ? zeltra_move_to(c, x, y) : zeltra_line_to(c, x, y);
    }
    zeltra_close_path(c);
}

// The user points that the matrix maps to two places inside every device
// pixel, and the pixel.
void for_each_probe(const zeltra_matrix_t& m, const std::function<void(double, double, int, int)>& probe)
{
    zeltra_matrix_t inverse = m;
    ASSERT_EQ(zeltra_matrix_invert(&inverse), 1);
    for (int py = 0; py < kSize; ++py)
        for (int px = 0; px < kSize; ++px)
            for (const double f : {0.5, 0.2}) {
                double x, y;
                zeltra_matrix_map(&inverse, px + f, py + 1 - f, &x, &y);
                probe(x, y, px, py);
            }
}

zeltra_matrix_t identity()
{
    zeltra_matrix_t m;
    zeltra_matrix_init_identity(&m);
    return m;
}

// Rotated, unevenly scaled and moved: the fill fixture stays on the
// surface.
zeltra_matrix_t turned()
{
    zeltra_matrix_t m;
    zeltra_matrix_init_rotate_translate(&m, 0.3, 24, 24);
    zeltra_matrix_scale(&m, 0.9, 0.75);
    zeltra_matrix_translate(&m, -24, -24);
    return m;
}

// The same at half size, for the 96-unit stroke fixture.
zeltra_matrix_t halved(zeltra_matrix_t m)
{
    zeltra_matrix_scale(&m, 0.5, 0.5);
    return m;
}

} // namespace

TEST(HitTest, InFillAnswersTheDrawnCoverageOfThePointsPixel)
{
    // 7 is no fill rule: it fills non-zero, and so does the hit test.
    for (const int rule : {int(zeltra_fill_rule_non_zero), int(zeltra_fill_rule_even_odd), 7}) {
        for (const zeltra_matrix_t& m : {identity(), turned()}) {
            SCOPED_TRACE("rule " + std::to_string(rule) + ", m00 " + std::to_string(m.m00));
            Drawing d;
            zeltra_set_matrix(d.canvas, &m);
            zeltra_set_fill_rule(d.canvas, rule);
            fill_fixture(d.canvas);
            zeltra_fill_preserve(d.canvas);
            const std::string drawn = zt::surface_hash(d.surface);
            const int elements = zeltra_path_get_element_count(zeltra_get_path(d.canvas));
            int partial = 0;
            for_each_probe(m, [&](double x, double y, int px, int py) {
                const int a = d.alpha(px, py);
                partial += a > 0 && a < 255;
                ASSERT_EQ(zeltra_in_fill(d.canvas, x, y), a >= 128) << px << ", " << py << " alpha " << a;
            });
            EXPECT_GT(partial, 100); // the edges were asked about
            // Nothing drawn, the path kept.
            EXPECT_EQ(zt::surface_hash(d.surface), drawn);
            EXPECT_EQ(zeltra_path_get_element_count(zeltra_get_path(d.canvas)), elements);
        }
    }
}

TEST(HitTest, InStrokeAnswersTheDrawnCoverageForEveryCapAndJoin)
{
    const double dash[] = {14, 6, 1, 6};
    for (int cap = 0; cap < 3; ++cap) {
        for (int join = 0; join < 3; ++join) {
            for (const bool dashed : {false, true}) {
                // Each combination under one of the two matrices.
                const zeltra_matrix_t m = halved((cap + join + dashed) % 2 ? turned() : identity());
                SCOPED_TRACE("cap " + std::to_string(cap) + ", join " + std::to_string(join) +
                             (dashed ? ", dashed" : ""));
                Drawing d;
                zeltra_set_matrix(d.canvas, &m);
                zeltra_set_line_width(d.canvas, 9);
                zeltra_set_line_cap(d.canvas, cap);
                zeltra_set_line_join(d.canvas, join);
                if (dashed)
                    zeltra_set_dash(d.canvas, 2, dash, 4);
                zt::stroke_fixture(d.canvas);
                zeltra_stroke_preserve(d.canvas);
                for_each_probe(m, [&](double x, double y, int px, int py) {
                    const int a = d.alpha(px, py);
                    ASSERT_EQ(zeltra_in_stroke(d.canvas, x, y), a >= 128) << px << ", " << py << " alpha " << a;
                });
            }
        }
    }
}

TEST(HitTest, APointOnAnEdgeAnswersByHowMuchOfItsPixelIsInside)
{
    Drawing d;
    zeltra_rect(d.canvas, 10.5, 10, 10.25, 10); // pixel 10 half covered, pixel 20 three quarters
    zeltra_rect(d.canvas, 30.75, 10, 5, 10);    // pixel 30 a quarter
    const struct {
        double x;
        int inside;
    } cases[] = {
        {10.1, 1}, // outside the shape, in a half-covered pixel
        {10.5, 1}, {20.7, 1}, {20.9, 1}, // 20.9 lies outside the shape too
        {21.0, 0}, {30.9, 0},            // inside the shape, in a pixel a quarter covered
        {31.0, 1}, {9.99, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zeltra_in_fill(d.canvas, c.x, 15), c.inside) << c.x;
}

TEST(HitTest, InClipAnswersTheClipRegion)
{
    Drawing d;
    // No clip region: the surface.
    EXPECT_EQ(zeltra_in_clip(d.canvas, 0, 0), 1);
    EXPECT_EQ(zeltra_in_clip(d.canvas, kSize - 0.01, kSize - 0.01), 1);
    EXPECT_EQ(zeltra_in_clip(d.canvas, kSize, 3), 0);
    EXPECT_EQ(zeltra_in_clip(d.canvas, -0.5, 3), 0);

    // Two clips, the second under a matrix: their coverages multiply.
    const zeltra_matrix_t m = turned();
    zeltra_circle(d.canvas, 24, 24, 17.3);
    zeltra_clip(d.canvas);
    zeltra_set_matrix(d.canvas, &m);
    zeltra_rect(d.canvas, 6.4, 12.2, 40, 17.5);
    zeltra_clip(d.canvas);
    zeltra_paint(d.canvas);
    for_each_probe(m, [&](double x, double y, int px, int py) {
        const int a = d.alpha(px, py);
        ASSERT_EQ(zeltra_in_clip(d.canvas, x, y), a >= 128) << px << ", " << py << " alpha " << a;
    });

    zeltra_reset_clip(d.canvas);
    zeltra_identity_matrix(d.canvas);
    EXPECT_EQ(zeltra_in_clip(d.canvas, 1, 1), 1);
}

TEST(HitTest, BadPointsAndNullCanvasesAnswerZero)
{
    Drawing d;
    // A rectangle far larger than the span range: the fill covers every
    // pixel that a hit test can name.
    zeltra_rect(d.canvas, -1e7, -1e7, 2e7, 2e7);
    zeltra_set_line_width(d.canvas, 1e5);
    EXPECT_EQ(zeltra_in_fill(d.canvas, 0, 0), 1);
    EXPECT_EQ(zeltra_in_fill(d.canvas, -32768, 32766.5), 1);
    EXPECT_EQ(zeltra_in_stroke(d.canvas, -1e7, 0), 0); // beyond the span range
    const double bad[] = {NAN, INFINITY, -INFINITY, 32767, -32769, 1e300};
    for (const double v : bad) {
        SCOPED_TRACE(v);
        EXPECT_EQ(zeltra_in_fill(d.canvas, v, 1), 0);
        EXPECT_EQ(zeltra_in_fill(d.canvas, 1, v), 0);
        EXPECT_EQ(zeltra_in_stroke(d.canvas, v, 1), 0);
        EXPECT_EQ(zeltra_in_clip(d.canvas, 1, v), 0);
    }
    // A matrix that maps every point to NaN.
    zeltra_matrix_t m = identity();
    m.m02 = NAN;
    zeltra_set_matrix(d.canvas, &m);
    EXPECT_EQ(zeltra_in_fill(d.canvas, 0, 0), 0);
    EXPECT_EQ(zeltra_in_clip(d.canvas, 0, 0), 0);

    EXPECT_EQ(zeltra_in_fill(nullptr, 0, 0), 0);
    EXPECT_EQ(zeltra_in_stroke(nullptr, 0, 0), 0);
    EXPECT_EQ(zeltra_in_clip(nullptr, 0, 0), 0);
}
