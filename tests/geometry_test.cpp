// Rectangles and matrices.
#include "test_util.h"
#include "zeltra-private.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

zeltra_rect_t rect(double x, double y, double w, double h) { return {x, y, w, h}; }

using zt::expect_matrix;
using zt::expect_rect;

} // namespace

TEST(Rect, InitAndPredicates)
{
    zeltra_rect_t r;
    zeltra_rect_init(&r, 1, 2, 3, 4);
    expect_rect(r, 1, 2, 3, 4);
    zeltra_rect_init_empty(&r);
    expect_rect(r, 0, 0, 0, 0);
    // The invalid rectangle is marked by negative sizes, which keeps it distinct from the empty
    // one at 0 x 0.
    zeltra_rect_init_invalid(&r);
    expect_rect(r, 0, 0, -1, -1);

    // One negative side is enough to make a rectangle invalid, and every invalid one also counts
    // as empty. A zero side alone makes it empty but still valid.
    struct Case { zeltra_rect_t r; int empty, invalid; } cases[] = {
        {rect(0, 0, 1, 1), 0, 0},  {rect(0, 0, 0, 1), 1, 0},   {rect(0, 0, 1, 0), 1, 0},
        {rect(0, 0, -1, 1), 1, 1}, {rect(5, 5, 1, -0.5), 1, 1}, {rect(0, 0, -1, -1), 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zeltra_rect_empty(&c.r), c.empty) << c.r.w << " x " << c.r.h;
        EXPECT_EQ(zeltra_rect_invalid(&c.r), c.invalid) << c.r.w << " x " << c.r.h;
    }
}

TEST(Rect, UniteAndIntersect)
{
    const zeltra_rect_t invalid = rect(0, 0, -1, -1);
    // An intersection runs from the larger start to the smaller end. For the disjoint pair that is
    // 20 to 10, hence the width of -10; for the overlap x runs from 4 to 10 and y from 0 to 3. An
    // invalid operand is ignored and the other rectangle comes back, while an empty valid one
    // still stretches a union to its position.
    struct Case {
        const char* what;
        void (*op)(zeltra_rect_t*, const zeltra_rect_t*);
        zeltra_rect_t a, b, expected;
    } cases[] = {
        {"disjoint intersection is invalid", zeltra_rect_intersect, rect(0, 0, 10, 10), rect(20, 20, 5, 5),
         rect(20, 20, -10, -10)},
        {"touching intersection is empty", zeltra_rect_intersect, rect(0, 0, 10, 10), rect(10, 0, 5, 5),
         rect(10, 0, 0, 5)},
        {"overlap", zeltra_rect_intersect, rect(0, 0, 10, 10), rect(4, -2, 10, 5), rect(4, 0, 6, 3)},
        {"intersect with invalid source", zeltra_rect_intersect, rect(1, 2, 3, 4), invalid, rect(1, 2, 3, 4)},
        {"intersect into invalid", zeltra_rect_intersect, invalid, rect(3, 4, 5, 6), rect(3, 4, 5, 6)},
        {"unite with invalid source", zeltra_rect_unite, rect(1, 2, 3, 4), invalid, rect(1, 2, 3, 4)},
        {"unite into invalid", zeltra_rect_unite, invalid, rect(3, 4, 5, 6), rect(3, 4, 5, 6)},
        {"empty but valid counts", zeltra_rect_unite, rect(0, 0, 0, 0), rect(5, 5, 1, 1), rect(0, 0, 6, 6)},
        {"bounding box", zeltra_rect_unite, rect(-1, 3, 2, 2), rect(4, -5, 1, 1), rect(-1, -5, 6, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zeltra_rect_t r = c.a;
        c.op(&r, &c.b);
        expect_rect(r, c.expected.x, c.expected.y, c.expected.w, c.expected.h);
    }
    // The negative width left by disjoint rectangles is what callers can test for; rectangles that
    // only touch give width 0, which is not invalid.
    zeltra_rect_t r = rect(0, 0, 10, 10), s = rect(20, 20, 5, 5);
    zeltra_rect_intersect(&r, &s);
    EXPECT_TRUE(zeltra_rect_invalid(&r));
}

TEST(Matrix, ElementaryMatrices)
{
    zeltra_matrix_t m;
    // The six numbers go in the order m00, m10, m01, m11, m02, m12, that is column by column with
    // the translation last.
    zeltra_matrix_init(&m, 1, 2, 3, 4, 5, 6);
    expect_matrix(m, 1, 2, 3, 4, 5, 6);
    zeltra_matrix_init_identity(&m);
    expect_matrix(m, 1, 0, 0, 1, 0, 0);
    zeltra_matrix_init_translate(&m, 3, -4);
    expect_matrix(m, 1, 0, 0, 1, 3, -4);
    zeltra_matrix_init_scale(&m, 2, 0.5);
    expect_matrix(m, 2, 0, 0, 0.5, 0, 0);

    // Shear: (1, tan y, tan x, 1, 0, 0).
    zeltra_matrix_init_shear(&m, 0.7853981633974483, 0);
    EXPECT_EQ(m.m00, 1);
    EXPECT_EQ(m.m10, 0);
    // The angle is a quarter of pi rounded to a double, so its tangent is compared with a
    // tolerance, while the entries that don't depend on it must be exact.
    EXPECT_NEAR(m.m01, 1.0, 2e-16);
    EXPECT_EQ(m.m11, 1);
    zeltra_matrix_init_shear(&m, 0, -0.5);
    EXPECT_NEAR(m.m10, -0.5463024898437905, 1e-16);
    EXPECT_EQ(m.m01, 0);

    zeltra_matrix_init_rotate(&m, kHalfPi);
    // The double nearest to half pi has a cosine that is tiny but not zero, whereas its sine
    // rounds to exactly 1. Both diagonal entries are that cosine and must be equal to the last
    // bit.
    EXPECT_NEAR(m.m00, 0, 1e-16);
    EXPECT_EQ(m.m10, 1);
    EXPECT_EQ(m.m01, -1);
    EXPECT_EQ(m.m00, m.m11);
    EXPECT_EQ(m.m02, 0);
    EXPECT_EQ(m.m12, 0);
    zeltra_matrix_init_rotate(&m, 0);
    // The m01 entry is the negated sine, so an angle of zero gives negative zero there.
    expect_matrix(m, 1, 0, -0.0, 1, 0, 0);
}

TEST(Matrix, RotationAboutAPoint)
{
    zeltra_matrix_t m;
    zeltra_matrix_init_rotate_translate(&m, kHalfPi, 1, 1);
    double x, y;
    // The point (2, 1) lies one unit right of the centre (1, 1), so a quarter turn takes it to (1,
    // 2). The centre itself must stay put.
    zeltra_matrix_map(&m, 2, 1, &x, &y);
    EXPECT_NEAR(x, 1, 1e-15);
    EXPECT_NEAR(y, 2, 1e-15);
    zeltra_matrix_map(&m, 1, 1, &x, &y);
    EXPECT_NEAR(x, 1, 1e-15);
    EXPECT_NEAR(y, 1, 1e-15);

    // The relative form applies the rotation before the existing matrix.
    zeltra_matrix_init_translate(&m, 10, 0);
    zeltra_matrix_rotate_translate(&m, kPi, 1, 0);
    // The half turn about (1, 0) takes (2, 0) to the origin, and the translation then moves it to
    // (10, 0). The opposite order would end at (-10, 0).
    zeltra_matrix_map(&m, 2, 0, &x, &y);
    EXPECT_NEAR(x, 10, 1e-15);
    EXPECT_NEAR(y, 0, 1e-15);
}

TEST(Matrix, MultiplyOrderAndAliasing)
{
    zeltra_matrix_t a, b, m;
    zeltra_matrix_init(&a, 1, 2, 3, 4, 5, 6);
    zeltra_matrix_init(&b, 7, 8, 9, 10, 11, 12);
    // a first, then b.
    zeltra_matrix_multiply(&m, &a, &b);
    // For example m00 is 1*7 + 2*9 = 25, and m02 is 5*7 + 6*9 + 11 = 100.
    expect_matrix(m, 25, 28, 57, 64, 100, 112);
    double x, y, ax, ay, bx, by;
    zeltra_matrix_map(&a, 3, -2, &ax, &ay);
    zeltra_matrix_map(&b, ax, ay, &bx, &by);
    zeltra_matrix_map(&m, 3, -2, &x, &y);
    // Exact comparison works because all values are small integers: (3, -2) goes to (2, 4) through
    // a, and on to (61, 68) through b.
    EXPECT_EQ(x, bx);
    EXPECT_EQ(y, by);

    // The product may overwrite either factor.
    m = a;
    // The product must be complete before any entry is stored. If m00 were already 7 when m10 is
    // computed, m10 would come out as 7*2 + 2*4 = 22 instead of 10.
    zeltra_matrix_multiply(&m, &m, &m);
    expect_matrix(m, 7, 10, 15, 22, 28, 40);
    m = a;
    zeltra_matrix_multiply(&m, &m, &b);
    expect_matrix(m, 25, 28, 57, 64, 100, 112);
    m = b;
    zeltra_matrix_multiply(&m, &a, &m);
    expect_matrix(m, 25, 28, 57, 64, 100, 112);
}

TEST(Matrix, RelativeOperationsActInUserSpace)
{
    zeltra_matrix_t m;
    double x, y;
    zeltra_matrix_init_identity(&m);
    zeltra_matrix_translate(&m, 10, 0);
    zeltra_matrix_scale(&m, 2, 2);
    // The operation added last acts on the point first: 1 is scaled to 2, then moved to 12.
    // Translating first would give 22.
    zeltra_matrix_map(&m, 1, 0, &x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 0);

    zeltra_matrix_init_scale(&m, 2, 3);
    zeltra_matrix_rotate(&m, kHalfPi); // rotate first, then scale
    // The quarter turn takes (1, 0) to (0, 1), which the y scale stretches to 3; scaling first
    // would leave 2.
    zeltra_matrix_map(&m, 1, 0, &x, &y);
    EXPECT_NEAR(x, 0, 1e-15);
    EXPECT_EQ(y, 3);

    zeltra_matrix_init_translate(&m, 0, 5);
    zeltra_matrix_shear(&m, 0.7853981633974483, 0);
    // The shear moves (0, 2) to (2, 2) before the translation lifts it to (2, 7). Sheared after
    // the translation, x would be 7.
    zeltra_matrix_map(&m, 0, 2, &x, &y);
    EXPECT_NEAR(x, 2, 1e-15);
    EXPECT_EQ(y, 7);
}

TEST(Matrix, Invert)
{
    zeltra_matrix_t m;
    zeltra_matrix_init_scale(&m, 2, 0);
    // A zero determinant returns 0 and leaves the matrix as it was.
    EXPECT_EQ(zeltra_matrix_invert(&m), 0);
    expect_matrix(m, 2, 0, 0, 0, 0, 0);

    zeltra_matrix_init_translate(&m, 3, 4);
    EXPECT_EQ(zeltra_matrix_invert(&m), 1);
    // The off-diagonal zeros are negated by the inversion, which makes them negative zeros.
    expect_matrix(m, 1, -0.0, -0.0, 1, -3, -4);

    // Entries are products with the reciprocal of the determinant (-2).
    zeltra_matrix_init(&m, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(zeltra_matrix_invert(&m), 1);
    // With the reciprocal -0.5, m00 is 4 * -0.5 = -2 and m02 is (3*6 - 4*5) * -0.5 = 1. Halving is
    // exact in binary, so no tolerance is needed.
    expect_matrix(m, -2, 1, 1.5, -0.5, 1, -2);

    zeltra_matrix_init(&m, 0.3, -1.7, 2.9, 0.11, 40, -7);
    // Inversion happens in place, so it works on a copy and the original stays available for the
    // product.
    zeltra_matrix_t inv = m, both;
    ASSERT_EQ(zeltra_matrix_invert(&inv), 1);
    zeltra_matrix_multiply(&both, &m, &inv);
    EXPECT_NEAR(both.m00, 1, 1e-15);
    EXPECT_NEAR(both.m10, 0, 1e-15);
    EXPECT_NEAR(both.m01, 0, 1e-15);
    EXPECT_NEAR(both.m11, 1, 1e-15);
    // The translation terms carry offsets as large as 40, whose rounding error is larger too,
    // hence the wider tolerance.
    EXPECT_NEAR(both.m02, 0, 1e-13);
    EXPECT_NEAR(both.m12, 0, 1e-13);

    // A NaN determinant is not zero: the matrix is inverted, into NaNs.
    zeltra_matrix_init(&m, NAN, 0, 0, 1, 0, 0);
    EXPECT_EQ(zeltra_matrix_invert(&m), 1);
    EXPECT_TRUE(isnan(m.m00));
}

TEST(Matrix, MapPointAndRect)
{
    zeltra_matrix_t m;
    zeltra_matrix_init(&m, 1, 2, 3, 4, 5, 6);
    zeltra_point_t p = {1, 1};
    // Source and destination are the same point, so y must be computed from the old x: 2 + 4 + 6 =
    // 12, not 2*9 + 4 + 6 = 28.
    zeltra_matrix_map_point(&m, &p, &p); // in place
    EXPECT_EQ(p.x, 9);
    EXPECT_EQ(p.y, 12);

    zeltra_matrix_init_rotate(&m, kHalfPi);
    zeltra_rect_t r = rect(0, 0, 2, 1);
    // The result is the box around the mapped corners: the quarter turn spreads them over x from
    // -1 to 0 and y from 0 to 2, so width and height swap.
    zeltra_matrix_map_rect(&m, &r, &r);
    EXPECT_NEAR(r.x, -1, 1e-15);
    EXPECT_NEAR(r.y, 0, 1e-15);
    EXPECT_NEAR(r.w, 1, 1e-15);
    EXPECT_NEAR(r.h, 2, 1e-15);

    zeltra_matrix_init(&m, -2, 0, 0, 3, 1, 1);
    zeltra_rect_t s = rect(1, 1, 2, 2), d;
    zeltra_matrix_map_rect(&m, &s, &d);
    // The negative scale reverses the x edges: 1 and 3 map to -1 and -5. The result still has its
    // left edge at -5 and a positive width of 4.
    expect_rect(d, -5, 4, 4, 6);
}

// Rotations, shears and rotations about a point hold the same bits on all
// four targets (the trigonometry is the library's own, not the runtime's).
TEST(Matrix, IdenticalBitsOnEveryTarget)
{
    std::vector<zeltra_matrix_t> ms;
    // The angles mix small, negative and very large values with quarter and half turns, so the
    // trigonometry is tested far outside a single turn as well.
    const double angles[] = {0.1, 0.5, 1.0, kHalfPi, 2.0, kPi, -0.75, 4.5, 100.0, 12345.678, -1.0e7};
    for (double a : angles) {
        zeltra_matrix_t m;
        zeltra_matrix_init_rotate(&m, a);
        ms.push_back(m);
        zeltra_matrix_init_shear(&m, a, a * 0.25);
        ms.push_back(m);
        zeltra_matrix_init_rotate_translate(&m, a, 3.5, -7.25);
        ms.push_back(m);
        zeltra_matrix_init_translate(&m, 1, 2);
        zeltra_matrix_rotate(&m, a);
        zeltra_matrix_scale(&m, 3, 0.5);
        // The scale gives a determinant near 1.5 at every angle, so the inversion has to succeed.
        ASSERT_EQ(zeltra_matrix_invert(&m), 1);
        ms.push_back(m);
    }
    // The hash covers the raw bytes of all 44 matrices in the order they were added. One changed
    // bit, even the sign of a zero, alters it, and so does adding or reordering angles.
    EXPECT_EQ(zt::sha256(ms.data(), ms.size() * sizeof(zeltra_matrix_t)),
              "501fc5b1152f37eadca76cabdf17f956e59ac3c0f0691b96572523c9c9427f44");
}
