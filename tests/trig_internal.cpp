// The portable trigonometry against long double references.  It is not
// exported, so this suite compiles the geometry unit in (see CMakeLists.txt).
#include "zeltra-private.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <float.h>
#include <math.h>

namespace {

// Reference sine and cosine: reduction by pi/2 in four pieces (the first two
// short enough that k * piece is exact) carried out in long double, then
// sinl/cosl on |r| <= pi/4, where every runtime's long double sine is good.
void ref_sincos(double x, long double* s, long double* c)
{
    const long double k = nearbyintl(x * 0.63661977236758134307553505349005745L);
    // The first two pieces are the doubles below, not long double literals.
    long double r = static_cast<long double>(x) - k * static_cast<long double>(1.5707963267341256);
    r -= k * static_cast<long double>(6.077100506303966e-11);
    r -= k * 2.0222662487959507323765190428442772737e-21L;
    r -= k * 2.3165577250480442772379354523138034342e-41L;
    long double sr = sinl(r), cr = cosl(r);
    switch (static_cast<long long>(k) & 3) {
    case 0: *s = sr; *c = cr; break;
    case 1: *s = cr; *c = -sr; break;
    case 2: *s = -sr; *c = -cr; break;
    default: *s = -cr; *c = sr; break;
    }
}

// Distance of got from the exact value in units of the last place of the
// double nearest to it.
double ulps(double got, long double exact)
{
    int e;
    frexp(static_cast<double>(exact), &e);
    long double ulp = ldexpl(1.0L, e - 53 < -1074 ? -1074 : e - 53);
    return static_cast<double>(fabsl(got - exact) / ulp);
}

struct Lcg {
    uint32_t state;
    double unit() // [0, 1)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
};

// 4000 arguments up to 1e6 in magnitude, spread over the binades, and the
// doubles nearest the multiples of pi/2 up to 1000 turns, where sine or
// cosine is tiny and the reduction is put to the test.
std::vector<double> arguments()
{
    std::vector<double> xs;
    Lcg g = {2024};
    for (int i = 0; i < 4000; ++i) {
        double magnitude = ldexp(1.0, static_cast<int>(g.unit() * 40.0) - 20);
        double x = (g.unit() * 2.0 - 1.0) * magnitude;
        xs.push_back(x);
    }
    for (int k = 1; k <= 4000; ++k)
        xs.push_back(k * 1.5707963267948966);
    return xs;
}

} // namespace

TEST(Trigonometry, SineCosineAndTangentWithinAFewUlp)
{
    if (LDBL_MANT_DIG <= DBL_MANT_DIG)
        GTEST_SKIP() << "long double is no wider than double here";
    double worst_s = 0, worst_c = 0, worst_t = 0;
    for (double x : arguments()) {
        double s, c;
        zeltra_sincos(x, &s, &c);
        long double rs, rc;
        ref_sincos(x, &rs, &rc);
        worst_s = fmax(worst_s, ulps(s, rs));
        worst_c = fmax(worst_c, ulps(c, rc));
        worst_t = fmax(worst_t, ulps(zeltra_tan(x), rs / rc));
        ASSERT_LE(ulps(s, rs), 2.0) << "sin " << x;
        ASSERT_LE(ulps(c, rc), 2.0) << "cos " << x;
        ASSERT_LE(ulps(zeltra_tan(x), rs / rc), 4.0) << "tan " << x;
    }
    printf("worst: sin %.2f cos %.2f tan %.2f ulp\n", worst_s, worst_c, worst_t);
}

TEST(Trigonometry, Atan2WithinAFewUlp)
{
    if (LDBL_MANT_DIG <= DBL_MANT_DIG)
        GTEST_SKIP() << "long double is no wider than double here";
    Lcg g = {77};
    double worst = 0;
    for (int i = 0; i < 4000; ++i) {
        // Both signs, ratios from 2^-30 to 2^30.
        double y = (g.unit() * 2.0 - 1.0) * ldexp(1.0, static_cast<int>(g.unit() * 60.0) - 30);
        double x = (g.unit() * 2.0 - 1.0) * ldexp(1.0, static_cast<int>(g.unit() * 60.0) - 30);
        double e = ulps(zeltra_atan2(y, x), atan2l(y, x));
        worst = fmax(worst, e);
        ASSERT_LE(e, 3.0) << "atan2(" << y << ", " << x << ")";
    }
    printf("worst: atan2 %.2f ulp\n", worst);
}

namespace {

bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(Trigonometry, SpecialCases)
{
    const double inf = INFINITY, nan = NAN;
    for (double x : {nan, inf, -inf}) {
        double s = 0, c = 0;
        zeltra_sincos(x, &s, &c);
        EXPECT_TRUE(isnan(s) && isnan(c)) << x;
        EXPECT_TRUE(isnan(zeltra_tan(x))) << x;
    }
    double s, c;
    zeltra_sincos(0.0, &s, &c);
    EXPECT_TRUE(same_bits(s, 0.0) && same_bits(c, 1.0));
    EXPECT_TRUE(same_bits(zeltra_tan(0.0), 0.0));

    // Huge arguments stay finite and on the unit circle, and no quadrant
    // count overflows (the sanitizer build checks the conversions).
    for (double x : {1.0e7, -1.0e15, 1.0e22, -4.0e18, 9.3e18, 1.0e300, -DBL_MAX, DBL_MAX}) {
        zeltra_sincos(x, &s, &c);
        ASSERT_TRUE(isfinite(s) && isfinite(c)) << x;
        EXPECT_LE(fabs(s), 1.0) << x;
        EXPECT_LE(fabs(c), 1.0) << x;
        EXPECT_NEAR(s * s + c * c, 1.0, 1e-15) << x;
        EXPECT_FALSE(isnan(zeltra_tan(x))) << x;
    }

    const double pi = 3.141592653589793, half = 1.5707963267948966, quarter = 0.7853981633974483;
    const double three_quarters = 2.356194490192345;
    struct Case { double y, x, expected; } cases[] = {
        {0.0, 0.0, 0.0},      {-0.0, 0.0, -0.0},     {0.0, -0.0, pi},        {-0.0, -0.0, -pi},
        {0.0, 5.0, 0.0},      {-0.0, 5.0, -0.0},     {0.0, -5.0, pi},        {-0.0, -5.0, -pi},
        {3.0, 0.0, half},     {3.0, -0.0, half},     {-3.0, 0.0, -half},     {-3.0, -0.0, -half},
        {2.0, inf, 0.0},      {-2.0, inf, -0.0},     {2.0, -inf, pi},        {-2.0, -inf, -pi},
        {inf, 2.0, half},     {-inf, -2.0, -half},   {inf, inf, quarter},    {-inf, inf, -quarter},
        {inf, -inf, three_quarters}, {-inf, -inf, -three_quarters},
        {1.0, 1.0, quarter},  {-1.0, -1.0, -three_quarters},
    };
    for (const Case& k : cases)
        EXPECT_TRUE(same_bits(zeltra_atan2(k.y, k.x), k.expected))
            << "atan2(" << k.y << ", " << k.x << ") = " << zeltra_atan2(k.y, k.x);
    EXPECT_TRUE(isnan(zeltra_atan2(nan, 1.0)));
    EXPECT_TRUE(isnan(zeltra_atan2(1.0, nan)));
    EXPECT_TRUE(isnan(zeltra_atan2(nan, inf)));
}

// The same bits on every target: the outputs of all three functions over
// the accuracy arguments, hashed.
TEST(Trigonometry, IdenticalBitsOnEveryTarget)
{
    std::vector<double> out;
    std::vector<double> xs = arguments();
    for (double x : xs) {
        double s, c;
        zeltra_sincos(x, &s, &c);
        out.push_back(s);
        out.push_back(c);
        out.push_back(zeltra_tan(x));
    }
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
        out.push_back(zeltra_atan2(xs[i], xs[i + 1]));
    for (double x : {1.0e7, 1.0e15, 1.0e22, 1.0e300})
        out.push_back(zeltra_tan(x));
    EXPECT_EQ(zt::sha256(out.data(), out.size() * sizeof(double)),
              "ab5533f4ca25431e991a8ae489aa9eb28e801e508345533576de08ca4b3556ee");
}
