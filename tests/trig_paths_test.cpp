// The fixed-point trigonometry built twice more as variants
// (tests/CMakeLists.txt): as the library builds it (for its batch
// functions, which the library does not export) and in its plain form
// (every CORDIC run in a lane of its own, one after the other).  On random
// inputs of every range, the library's functions and the batches that run
// up to eight CORDICs side by side must give the plain results.
#include "zeltra-private.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace math_built {
decltype(::ft_trig_from_polar_n) ft_trig_from_polar_n;
decltype(::ft_trig_atan2_n) ft_trig_atan2_n;
decltype(::ft_trig_atan2_length_n) ft_trig_atan2_length_n;
decltype(::ft_trig_cos_n) ft_trig_cos_n;
decltype(::ft_trig_rotate_n) ft_trig_rotate_n;
decltype(::ft_trig_rotate_remembered) ft_trig_rotate_remembered;
decltype(::ft_trig_directions_turn_back) ft_trig_directions_turn_back;
} // namespace math_built

namespace math_plain {
decltype(::SW_FT_Cos) SW_FT_Cos;
decltype(::SW_FT_Tan) SW_FT_Tan;
decltype(::SW_FT_Atan2) SW_FT_Atan2;
decltype(::SW_FT_Angle_Diff) SW_FT_Angle_Diff;
decltype(::SW_FT_Vector_Unit) SW_FT_Vector_Unit;
decltype(::SW_FT_Vector_Rotate) SW_FT_Vector_Rotate;
decltype(::SW_FT_Vector_Length) SW_FT_Vector_Length;
decltype(::SW_FT_Vector_From_Polar) SW_FT_Vector_From_Polar;
} // namespace math_plain

namespace {

// A component of any size: mostly like the stroker's (26.6 pixels, 16.16
// lengths), now and then tiny, zero, or as wide as SW_FT_Fixed allows.
SW_FT_Fixed random_component(std::mt19937& rng)
{
    const uint32_t kind = rng() % 8;
    const SW_FT_Fixed sign = rng() % 2 ? -1 : 1;
    if (kind == 0)
        return 0;
    if (kind == 1)
        return sign * static_cast<SW_FT_Fixed>(rng() % 3);
    if (kind == 2) {
        const int bits = static_cast<int>(sizeof(SW_FT_Fixed) * 8 - 2);
        return sign * static_cast<SW_FT_Fixed>((static_cast<uint64_t>(rng()) << 32 | rng()) >> (64 - bits));
    }
    return sign * static_cast<SW_FT_Fixed>(rng() % (1u << (8 + rng() % 20)));
}

SW_FT_Angle random_angle(std::mt19937& rng)
{
    if (rng() % 10 == 0) // whole quarter turns, and beyond one turn
        return static_cast<SW_FT_Angle>(static_cast<int>(rng() % 17) - 8) * SW_FT_ANGLE_90;
    return static_cast<SW_FT_Angle>(static_cast<int64_t>(rng() % (2u * 0x5A00000u)) - 0x5A00000);
}

TEST(TrigPaths, FunctionsMatchThePlainBuild)
{
    std::mt19937 rng(5);
    for (int i = 0; i < 200000; ++i) {
        const SW_FT_Angle angle = random_angle(rng);
        const SW_FT_Fixed x = random_component(rng), y = random_component(rng);
        ASSERT_EQ(SW_FT_Cos(angle), math_plain::SW_FT_Cos(angle)) << angle;
        ASSERT_EQ(SW_FT_Tan(angle), math_plain::SW_FT_Tan(angle)) << angle;
        ASSERT_EQ(SW_FT_Atan2(x, y), math_plain::SW_FT_Atan2(x, y)) << x << ", " << y;
        ASSERT_EQ(SW_FT_Angle_Diff(angle, x), math_plain::SW_FT_Angle_Diff(angle, x)) << angle << ", " << x;
        SW_FT_Vector a = {x, y}, b = {x, y};
        SW_FT_Vector_Rotate(&a, angle);
        math_plain::SW_FT_Vector_Rotate(&b, angle);
        ASSERT_TRUE(a.x == b.x && a.y == b.y) << x << ", " << y << " by " << angle;
        a = b = {x, y};
        ASSERT_EQ(SW_FT_Vector_Length(&a), math_plain::SW_FT_Vector_Length(&b)) << x << ", " << y;
        SW_FT_Vector_From_Polar(&a, x, angle);
        math_plain::SW_FT_Vector_From_Polar(&b, x, angle);
        ASSERT_TRUE(a.x == b.x && a.y == b.y) << x << " at " << angle;
    }
}

TEST(TrigPaths, BatchesMatchSingleCalls)
{
    std::mt19937 rng(6);
    for (int round = 0; round < 30000; ++round) {
        const int n = 1 + static_cast<int>(rng() % 9);
        SW_FT_Fixed lengths[9], cosines[9], norms[9];
        SW_FT_Angle angles[9], directions[9], polar_directions[9];
        SW_FT_Vector d[9], polar[9];
        for (int k = 0; k < n; ++k) {
            lengths[k] = rng() % 4 == 0 ? random_component(rng) : static_cast<SW_FT_Fixed>(rng() % 400000);
            angles[k] = rng() % 8 == 0 ? 0 : random_angle(rng);
            d[k] = {random_component(rng), random_component(rng)};
        }
        math_built::ft_trig_from_polar_n(n, lengths, angles, polar);
        math_built::ft_trig_atan2_n(n, d, directions);
        math_built::ft_trig_cos_n(n, angles, cosines);
        math_built::ft_trig_atan2_length_n(n, d, polar_directions, norms);
        // Polar vectors and unit vectors mixed in one batch.
        ft_trig_rotation rotations[9];
        SW_FT_Vector rotated[9];
        for (int k = 0; k < n; ++k)
            rotations[k] = {lengths[k], angles[k], rng() % 3 == 0};
        math_built::ft_trig_rotate_n(n, rotations, rotated);
        for (int k = 0; k < n; ++k) {
            SW_FT_Vector expected;
            math_plain::SW_FT_Vector_From_Polar(&expected, lengths[k], angles[k]);
            ASSERT_TRUE(polar[k].x == expected.x && polar[k].y == expected.y)
                << lengths[k] << " at " << angles[k] << " (" << k << " of " << n << ")";
            ASSERT_EQ(directions[k], math_plain::SW_FT_Atan2(d[k].x, d[k].y)) << d[k].x << ", " << d[k].y;
            ASSERT_EQ(cosines[k], math_plain::SW_FT_Cos(angles[k])) << angles[k];
            ASSERT_EQ(polar_directions[k], directions[k]);
            if (rotations[k].unit)
                math_plain::SW_FT_Vector_Unit(&expected, angles[k]);
            ASSERT_TRUE(rotated[k].x == expected.x && rotated[k].y == expected.y)
                << lengths[k] << " at " << angles[k] << (rotations[k].unit ? " (unit)" : "");
            SW_FT_Vector v = d[k];
            ASSERT_EQ(norms[k], math_plain::SW_FT_Vector_Length(&v)) << d[k].x << ", " << d[k].y;
        }
    }
}

// The memo's fast path must give what the runs give, whether a rotation
// is remembered, evicted by others of its set, or not on a multiple of 45
// degrees at all.  The rotations come from a pool small enough to repeat
// and large enough to overflow sets.
TEST(TrigPaths, RememberedRotationsMatchTheRuns)
{
    std::mt19937 rng(9);
    std::vector<ft_trig_rotation> pool;
    for (int i = 0; i < 300; ++i) {
        const SW_FT_Angle angle = rng() % 6 == 0 ? random_angle(rng)
                                                 : static_cast<SW_FT_Angle>(static_cast<int>(rng() % 33) - 16) *
                                                       SW_FT_ANGLE_45;
        const SW_FT_Fixed length = rng() % 4 == 0 ? random_component(rng) : static_cast<SW_FT_Fixed>(rng() % 200);
        pool.push_back({length, angle, rng() % 4 == 0});
    }
    static ft_trig_memo memo; // zeroed: empty
    for (int round = 0; round < 20000; ++round) {
        const int n = 1 + static_cast<int>(rng() % 9);
        ft_trig_rotation r[9];
        for (int k = 0; k < n; ++k)
            r[k] = pool[rng() % (round < 10000 ? 40 : pool.size())];
        SW_FT_Vector remembered[9], run[9];
        math_built::ft_trig_rotate_remembered(&memo, n, r, remembered);
        math_built::ft_trig_rotate_n(n, r, run);
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(remembered[k].x == run[k].x && remembered[k].y == run[k].y)
                << r[k].length << " at " << r[k].angle << (r[k].unit ? " (unit)" : "");
    }
}

// The shortcut of ft_trig_directions_turn_back must agree with the
// directions themselves, above all for vectors near a right angle to each
// other, where it has to fall back on them.
TEST(TrigPaths, TurningBackMatchesTheDirections)
{
    std::mt19937 rng(7);
    auto exact = [](SW_FT_Vector a, SW_FT_Vector b) {
        SW_FT_Angle d = math_plain::SW_FT_Angle_Diff(math_plain::SW_FT_Atan2(a.x, a.y),
                                                           math_plain::SW_FT_Atan2(b.x, b.y));
        return (d < 0 ? -d : d) > SW_FT_ANGLE_90;
    };
    for (int i = 0; i < 400000; ++i) {
        SW_FT_Vector a = {random_component(rng), random_component(rng)};
        SW_FT_Vector b;
        if (i % 2) {
            b = {random_component(rng), random_component(rng)};
        } else {
            // Turned by about 90 degrees either way (within two degrees),
            // scaled, and nudged by a unit or two.
            const SW_FT_Angle turn = (rng() % 2 ? SW_FT_ANGLE_90 : -SW_FT_ANGLE_90) +
                                     static_cast<SW_FT_Angle>(rng() % 0x40000) - 0x20000;
            const SW_FT_Fixed scale = 1 + static_cast<SW_FT_Fixed>(rng() % 0x30000);
            const SW_FT_Fixed ax = a.x % (1 << 24), ay = a.y % (1 << 24);
            const SW_FT_Vector u = {SW_FT_MulFix(ax, scale), SW_FT_MulFix(ay, scale)};
            b = u;
            math_plain::SW_FT_Vector_Rotate(&b, turn);
            b.x += static_cast<SW_FT_Fixed>(rng() % 5) - 2;
            b.y += static_cast<SW_FT_Fixed>(rng() % 5) - 2;
            a = {ax, ay};
        }
        ASSERT_EQ(math_built::ft_trig_directions_turn_back(a, b), exact(a, b))
            << a.x << ", " << a.y << " and " << b.x << ", " << b.y;
    }
}

// The batches take the directions of vectors along an axis without the
// rounds.  Over lengths spread across the whole normalised range, and
// beyond it on either side, they must match the rounds.
TEST(TrigPaths, AxisDirectionsMatchTheRounds)
{
    std::vector<SW_FT_Fixed> lengths = {1, 2, 3, 0x3FFFFFFF, 0x40000000};
    for (SW_FT_Fixed x = SW_FT_Fixed(1) << 29; x <= SW_FT_Fixed(1) << 30; x += 1999)
        lengths.push_back(x);
    std::mt19937 rng(8);
    for (int i = 0; i < 10000; ++i)
        lengths.push_back(std::abs(random_component(rng)) | 1);
    for (SW_FT_Fixed length : lengths) {
        const SW_FT_Vector d[4] = {{length, 0}, {0, length}, {-length, 0}, {0, -length}};
        SW_FT_Angle directions[4];
        math_built::ft_trig_atan2_n(4, d, directions);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(directions[k], math_plain::SW_FT_Atan2(d[k].x, d[k].y)) << d[k].x << ", " << d[k].y;
    }
}

} // namespace
