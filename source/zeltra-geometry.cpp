// zeltra-geometry.cpp - points, rectangles, matrices, paths, arcs and curve
// flattening.
#include "zeltra-private.h"

#include <math.h>

// ---------------------------------------------------------------------------
// Portable trigonometry (see zeltra-private.h for why).  Only IEEE basic
// operations are used, so every target rounds identically.
// ---------------------------------------------------------------------------

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kThreeQuarterPi = 2.356194490192345;
constexpr double kSixthPi = 0.5235987755982989;
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kTanTwelfthPi = 0.2679491924311227;

// pi/2 split into two 32-bit pieces and a remainder: k * piece is exact for
// |k| < 2^20, which keeps the reduction exact to about 1e-25 there.
constexpr double kHalfPi1 = 1.5707963267341256;
constexpr double kHalfPi2 = 6.077100506303966e-11;
constexpr double kHalfPi3 = 2.0222662487959506e-21;

// Taylor coefficients; on |r| <= pi/4 the truncation error is below 1e-19.
inline double sin_kernel(double r)
{
    double z = r * r;
    double p = 8.22063524662433e-18;
    p = p * z - 2.8114572543455206e-15;
    p = p * z + 7.647163731819816e-13;
    p = p * z - 1.6059043836821613e-10;
    p = p * z + 2.505210838544172e-08;
    p = p * z - 2.7557319223985893e-06;
    p = p * z + 0.0001984126984126984;
    p = p * z - 0.008333333333333333;
    p = p * z + 0.16666666666666666;
    return r - r * z * p;
}

inline double cos_kernel(double r)
{
    double z = r * r;
    double p = 1.5619206968586225e-16;
    p = p * z - 4.779477332387385e-14;
    p = p * z + 1.1470745597729725e-11;
    p = p * z - 2.08767569878681e-09;
    p = p * z + 2.755731922398589e-07;
    p = p * z - 2.48015873015873e-05;
    p = p * z + 0.001388888888888889;
    p = p * z - 0.041666666666666664;
    // p holds -(1/4! - z/6! + ...), so cos r = 1 - z/2 + z^2/4! - ...
    return 1.0 - (0.5 * z + z * z * p);
}

// atan on [-tan(pi/12), tan(pi/12)] by its series, 14 terms.
inline double atan_kernel(double u)
{
    constexpr double c[] = {0.3333333333333333,  0.2,
                            0.14285714285714285, 0.1111111111111111,
                            0.09090909090909091, 0.07692307692307693,
                            0.06666666666666667, 0.058823529411764705,
                            0.05263157894736842, 0.047619047619047616,
                            0.043478260869565216, 0.04,
                            0.037037037037037035};
    double z = u * u;
    // p = 1/3 - z/5 + z^2/7 - ... - z^13/29 by Horner's rule.
    double p = 0.034482758620689655;
    for (int i = 12; i >= 0; --i)
        p = c[i] - z * p;
    return u - u * z * p;
}

// atan of a non-negative finite t.
double atan_positive(double t)
{
    bool inverted = t > 1.0;
    if (inverted)
        t = 1.0 / t;
    double a;
    if (t > kTanTwelfthPi)
        a = kSixthPi + atan_kernel((t * kSqrt3 - 1.0) / (t + kSqrt3));
    else
        a = atan_kernel(t);
    return inverted ? kHalfPi - a : a;
}

// Brings a large finite x into [-2pi, 2pi].  Subtracting 2pi * 2^e (its
// exact 32-bit piece) while r >= 2pi * 2^e is exact by Sterbenz's lemma, and
// the count n of whole turns is exact below 2^53, so the remainder stays
// accurate up to about 1e15; beyond that the rest of the turn is not
// corrected and the result is merely defined.
double reduce_large(double x)
{
    constexpr double kTurn1 = 4.0 * kHalfPi1;
    double r = fabs(x);
    double n = 0.0;
    int exponent_r, exponent_turn;
    frexp(r, &exponent_r);
    frexp(kTurn1, &exponent_turn);
    for (int e = exponent_r - exponent_turn; e >= 0; --e) {
        double d = ldexp(kTurn1, e);
        if (r >= d) {
            r -= d;
            n += ldexp(1.0, e);
        }
    }
    if (n < 9007199254740992.0)
        r = (r - n * (4.0 * kHalfPi2)) - n * (4.0 * kHalfPi3);
    return x < 0.0 ? -r : r;
}

} // namespace

void zeltra_sincos(double x, double* s, double* c)
{
    if (!isfinite(x)) {
        *s = *c = x - x; // NaN
        return;
    }
    if (fabs(x) > 1.0e6)
        x = reduce_large(x);
    double r = x;
    int64_t quadrant = 0;
    if (fabs(x) > kQuarterPi) {
        double k = floor(x * kTwoOverPi + 0.5);
        r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
        // Beyond 2^62 the quadrant is meaningless; keep it defined.
        quadrant = fabs(k) < 4.0e18 ? static_cast<int64_t>(k) : 0;
    }
    double sr = sin_kernel(r);
    double cr = cos_kernel(r);
    switch (quadrant & 3) {
    case 0: *s = sr; *c = cr; break;
    case 1: *s = cr; *c = -sr; break;
    case 2: *s = -sr; *c = -cr; break;
    default: *s = -cr; *c = sr; break;
    }
}

double zeltra_tan(double x)
{
    double s, c;
    zeltra_sincos(x, &s, &c);
    return s / c;
}

double zeltra_atan2(double y, double x)
{
    if (isnan(x) || isnan(y))
        return x + y;
    if (y == 0.0) {
        if (x > 0.0 || (x == 0.0 && !signbit(x)))
            return y;
        return copysign(kPi, y);
    }
    if (x == 0.0)
        return copysign(kHalfPi, y);
    if (isinf(x)) {
        if (isinf(y))
            return copysign(x > 0.0 ? kQuarterPi : kThreeQuarterPi, y);
        return x > 0.0 ? copysign(0.0, y) : copysign(kPi, y);
    }
    if (isinf(y))
        return copysign(kHalfPi, y);
    double a = atan_positive(fabs(y) / fabs(x));
    if (x < 0.0)
        a = kPi - a;
    return copysign(a, y);
}
