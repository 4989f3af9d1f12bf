// Fixed-point arithmetic and CORDIC trigonometry: exact values, the same on
// every target.
#include "sw_ft.h"

#include <gtest/gtest.h>

#include <limits.h>

namespace {

// Pins the fixed-point routines to exact integers, so a change in rounding shows up as a failure.
// Values are 16.16 numbers and angles are degrees in the same format: deg(30) is 0x1E0000, and a
// full turn is 360 * 0x10000. Most tests walk a table of inputs and expected results, first for
// multiplication and division, then for the trigonometry and vector functions. The last test feeds
// extreme values through all of them and mainly asks that each call be well defined.
constexpr SW_FT_Angle deg(long d) { return d * 0x10000L; }

TEST(FixedMath, MulFixRoundsHalvesAwayFromZero)
{
    // The product is divided by 0x10000 and rounded: 3 * 0x8000 is 1.5 and gives 2, -1 * 0x8000 is
    // -0.5 and gives -1, while 1 * 0x7FFF stays just under a half and gives 0.
    struct Case { SW_FT_Long a, b, expect; } cases[] = {
        {0x10000, 0x10000, 0x10000}, {3, 0x8000, 2},   {-3, 0x8000, -2}, {1, 0x8000, 1},
        {-1, 0x8000, -1},            {1, 0x7FFF, 0},   {0x20000, -0x18000, -0x30000},
        {-0x7FFFFFFF, 0x10000, -0x7FFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SW_FT_MulFix(c.a, c.b), c.expect) << c.a << " * " << c.b;
}

TEST(FixedMath, MulDivRoundsAndSaturatesOnZeroDivisor)
{
    // With a zero divisor the signs of the other operands choose the end of the range, so -5 * -5
    // saturates upwards. The last case needs a product of almost 2^62 before the division brings
    // it back into range.
    struct Case { SW_FT_Long a, b, c, expect; } cases[] = {
        {5, 5, 0, 0x7FFFFFFF}, {-5, 5, 0, -0x7FFFFFFF}, {-5, -5, 0, 0x7FFFFFFF},
        {1, 1, 2, 1},          {-1, 1, 2, -1},          {3, -4, -6, 2},
        {640, 46341, 46341, 640}, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SW_FT_MulDiv(c.a, c.b, c.c), c.expect) << c.a << " * " << c.b << " / " << c.c;
}

TEST(FixedMath, DivFixRoundsAndSaturatesOnZeroDivisor)
{
    // The result is a * 0x10000 / b, rounded: 0x20000 / 0x30000 is 43690.67 and gives 43691. A
    // zero divisor saturates by the sign of a, with 0 / 0 counted as positive.
    struct Case { SW_FT_Long a, b, expect; } cases[] = {
        {1, 0, 0x7FFFFFFF},        {-1, 0, -0x7FFFFFFF},          {0, 0, 0x7FFFFFFF},
        {0x10000, 0x30000, 21845}, {0x20000, 0x30000, 2 * 21845 + 1}, {-0x10000, 0x30000, -21845},
        {1, 2, 32768},             {0x10000, -0x40000, -0x4000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SW_FT_DivFix(c.a, c.b), c.expect) << c.a << " / " << c.b;
}

TEST(FixedTrig, SineCosineTangent)
{
    EXPECT_EQ(SW_FT_Cos(0), 65536);
    EXPECT_EQ(SW_FT_Cos(SW_FT_ANGLE_90), 0);
    EXPECT_EQ(SW_FT_Cos(SW_FT_ANGLE_180), -65536);
    // 65536 * cos 45 is 46340.95, so the expected value is the rounded one.
    EXPECT_EQ(SW_FT_Cos(SW_FT_ANGLE_45), 46341);
    EXPECT_EQ(SW_FT_Cos(deg(60)), 32768);
    EXPECT_EQ(SW_FT_Sin(deg(30)), 32768);
    EXPECT_EQ(SW_FT_Sin(-SW_FT_ANGLE_90), -65536);
    EXPECT_EQ(SW_FT_Tan(SW_FT_ANGLE_45), 65536);
    EXPECT_EQ(SW_FT_Tan(0), 0);
}

TEST(FixedTrig, AnglesFarOutsideOneTurnReduceByQuarterTurns)
{
    for (long turns : {-50L, -3L, -1L, 1L, 2L, 7L, 50L}) {
        // Fifty turns are 1179648000 units, which fits even where long has 32 bits, so adding the
        // shift cannot overflow.
        SW_FT_Angle shift = turns * SW_FT_ANGLE_360;
        for (SW_FT_Angle a : {0L, deg(30), SW_FT_ANGLE_45, -SW_FT_ANGLE_45, deg(60), deg(135), -deg(135),
                              SW_FT_ANGLE_180, -SW_FT_ANGLE_180}) {
            EXPECT_EQ(SW_FT_Cos(a + shift), SW_FT_Cos(a)) << a << " + " << turns << " turns";
            EXPECT_EQ(SW_FT_Sin(a + shift), SW_FT_Sin(a)) << a << " + " << turns << " turns";
        }
    }
    EXPECT_EQ(SW_FT_Cos(deg(540)), -65536);
    EXPECT_EQ(SW_FT_Sin(deg(-450)), -65536);
}

TEST(FixedTrig, Atan2TakesXFirst)
{
    EXPECT_EQ(SW_FT_Atan2(1, 0), 0);
    EXPECT_EQ(SW_FT_Atan2(0, 1), 0x5A0000);
    EXPECT_EQ(SW_FT_Atan2(1, 1), 0x2D0000);
    EXPECT_EQ(SW_FT_Atan2(0, -1), -0x5A0000);
    // The negative x axis gives -180 degrees, not +180. Callers that compare angles have to allow
    // for this sign.
    EXPECT_EQ(SW_FT_Atan2(-1, 0), -0xB40000);
    EXPECT_EQ(SW_FT_Atan2(0, 0), 0);
    EXPECT_EQ(SW_FT_Atan2(-6400, 6400), 3 * SW_FT_ANGLE_45);
    EXPECT_EQ(SW_FT_Atan2(-6400, -6400), -3 * SW_FT_ANGLE_45);
}

TEST(FixedTrig, UnitVectors)
{
    struct Case { SW_FT_Angle angle; SW_FT_Pos x, y; } cases[] = {
        {0, 65536, 0}, {SW_FT_ANGLE_90, 0, 65536}, {SW_FT_ANGLE_45, 46341, 46341},
        {SW_FT_ANGLE_180, -65536, 0}, {-SW_FT_ANGLE_90, 0, -65536},
    };
    for (const Case& c : cases) {
        // Arbitrary starting values show that both coordinates are overwritten, including those
        // that become 0.
        SW_FT_Vector v = {123, 456};
        SW_FT_Vector_Unit(&v, c.angle);
        EXPECT_EQ(v.x, c.x) << c.angle;
        EXPECT_EQ(v.y, c.y) << c.angle;
    }
}

TEST(FixedTrig, VectorLength)
{
    // Lengths are rounded to the nearest unit: (1, 1) has length 1.41 and gives 1, and (65536,
    // 65536) has 92681.9 and gives 92682.
    struct Case { SW_FT_Pos x, y, expect; } cases[] = {
        {3, 4, 5},       {3 * 65536, 4 * 65536, 5 * 65536}, {192, 256, 320}, {1, 1, 1},
        {65536, 65536, 92682}, {0, -7, 7}, {-9, 0, 9},      {-3, -4, 5},
    };
    for (const Case& c : cases) {
        SW_FT_Vector v = {c.x, c.y};
        EXPECT_EQ(SW_FT_Vector_Length(&v), c.expect) << c.x << ", " << c.y;
    }
}

TEST(FixedTrig, PolarizeTruncatesTheLength)
{
    SW_FT_Vector v = {3 * 65536, 4 * 65536};
    SW_FT_Fixed length = 0;
    SW_FT_Angle angle = 0;
    SW_FT_Vector_Polarize(&v, &length, &angle);
    // One unit less than SW_FT_Vector_Length gives for the same vector, so the two lengths are not
    // interchangeable in exact comparisons.
    EXPECT_EQ(length, 5 * 65536 - 1);
    // The angle comes in steps of 32 units. The true angle is about 3481934, and 3481920 = 32 *
    // 108810 is the nearest step.
    EXPECT_EQ(angle, 3481920); // 53.1298828125 degrees
    EXPECT_EQ(angle % 32, 0);

    // The zero vector stores nothing.
    SW_FT_Vector zero = {0, 0};
    // Marker values reveal any write to the outputs.
    length = 77;
    angle = 88;
    SW_FT_Vector_Polarize(&zero, &length, &angle);
    EXPECT_EQ(length, 77);
    EXPECT_EQ(angle, 88);
}

TEST(FixedTrig, PolarAndRotation)
{
    SW_FT_Vector v;
    SW_FT_Vector_From_Polar(&v, 65536, SW_FT_ANGLE_90);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 65536);
    SW_FT_Vector_From_Polar(&v, 640, SW_FT_ANGLE_180);
    EXPECT_EQ(v.x, -640);
    EXPECT_EQ(v.y, 0);

    v = {65536, 0};
    SW_FT_Vector_Rotate(&v, deg(30));
    // Cosine and sine of 30 degrees times 65536 are 56755.8 and 32768, so a positive angle turns
    // the x axis towards positive y.
    EXPECT_EQ(v.x, 56756);
    EXPECT_EQ(v.y, 32768);

    // A zero angle or a zero vector leaves the vector alone.
    v = {5, 7};
    SW_FT_Vector_Rotate(&v, 0);
    EXPECT_EQ(v.x, 5);
    EXPECT_EQ(v.y, 7);
    v = {0, 0};
    SW_FT_Vector_Rotate(&v, deg(30));
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
}

// The difference is the second angle minus the first, brought into the range above -180 up to and
// including 180 degrees. From 10 to 350 is 340, which becomes -20; from -1000 to 1000 is 2000, and
// taking off six turns leaves -160.
TEST(FixedTrig, AngleDiffLiesInHalfOpenHalfTurn)
{
    EXPECT_EQ(SW_FT_Angle_Diff(0, SW_FT_ANGLE_180), SW_FT_ANGLE_180);
    EXPECT_EQ(SW_FT_Angle_Diff(0, -SW_FT_ANGLE_180), SW_FT_ANGLE_180);
    EXPECT_EQ(SW_FT_Angle_Diff(deg(10), deg(350)), deg(-20));
    EXPECT_EQ(SW_FT_Angle_Diff(0, deg(540)), SW_FT_ANGLE_180);
    EXPECT_EQ(SW_FT_Angle_Diff(deg(350), deg(10)), deg(20));
    EXPECT_EQ(SW_FT_Angle_Diff(0, -deg(181)), deg(179));
    EXPECT_EQ(SW_FT_Angle_Diff(deg(-1000), deg(1000)), deg(-160));
}

// Inputs far beyond the documented range give unspecified values but must
// stay free of undefined behaviour (checked by the sanitizer build).
TEST(FixedMath, ExtremeInputsAreWellDefined)
{
    const SW_FT_Long extremes[] = {LONG_MIN, LONG_MIN + 1, -0x7FFFFFFFL, -0x40000000L, -1, 0,
                                   1,        0x3FFFFFFFL,  0x40000000L,  0x7FFFFFFFL, LONG_MAX};
    unsigned long sum = 0; // unsigned: the test must not overflow either
    // Conversion to unsigned is defined for negative values too, so each result can be consumed
    // without adding signed numbers.
    auto use = [&sum](SW_FT_Long v) { sum += static_cast<unsigned long>(v); };
    for (SW_FT_Long a : extremes) {
        for (SW_FT_Long b : extremes) {
            use(SW_FT_MulFix(a, b));
            use(SW_FT_DivFix(a, b));
            // Using a as the divisor as well takes the division through zero and both ends of the
            // range.
            use(SW_FT_MulDiv(a, b, a));
            use(SW_FT_MulDiv(a, b, 3));
            use(SW_FT_Atan2(a, b));
            use(SW_FT_Angle_Diff(a, b));
            SW_FT_Vector v = {a, b};
            use(SW_FT_Vector_Length(&v));
            // Both outputs need a starting value because Polarize leaves them unwritten when a and
            // b are both 0, and they are read right after.
            SW_FT_Fixed length = 0;
            SW_FT_Angle angle = 0;
            SW_FT_Vector_Polarize(&v, &length, &angle);
            use(length);
            use(angle);
            // Here b serves as an angle, so the rotation also meets angles at the limits of long.
            SW_FT_Vector_Rotate(&v, b);
            use(v.x);
            SW_FT_Vector_From_Polar(&v, a, b);
            use(v.y);
        }
        use(SW_FT_Cos(a));
        use(SW_FT_Sin(a));
        use(SW_FT_Tan(a));
        SW_FT_Vector u;
        SW_FT_Vector_Unit(&u, a);
        use(u.x);
    }
    // Atan2 of a full-width vector still finds its direction.
    EXPECT_EQ(SW_FT_Atan2(LONG_MAX, LONG_MAX), SW_FT_ANGLE_45);
    // The same -180 degrees as for (-1, 0): the size of the vector must not change the sign chosen
    // on this axis.
    EXPECT_EQ(SW_FT_Atan2(LONG_MIN, 0), -SW_FT_ANGLE_180);
    (void)sum;
}

} // namespace
