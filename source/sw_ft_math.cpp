// sw_ft_math.cpp - integer fixed-point arithmetic and trigonometry for the
// stroker: rounded 16.16 multiply and divide, and a 22-round CORDIC for
// sine, cosine, tangent, arctangent, rotation and vector length.
//
// The scalar types are as wide as the platform's long.  The algorithms are
// exact for components below 2^30 and give the same results on every
// target there.  Larger inputs give meaningless but well-defined results:
// magnitudes and shifts go through unsigned arithmetic, so no input can
// overflow a signed integer, and the CORDIC registers always stay within
// 32 bits because normalisation looks at the full width of the vector.
#include "zeltra-private.h"

namespace {

using ulong_t = unsigned long; // same width as SW_FT_Long on every target

// atan(2^-i) in 16.16 degrees, rounded, for i = 1 .. 22.
constexpr SW_FT_Angle ft_trig_arctan_table[22] = {
    1740967, 919879, 466945, 234379, 117304, 58666, 29335, 14668, 7334, 3667, 1833,
    917,     458,    229,    115,    57,     29,    14,    7,     4,    2,    1};

// 2^32 / K, where K is the gain of the 22 rounds; its upper 24 bits are the
// length of a unit vector before a rotation.
constexpr uint64_t SW_FT_CORDIC_SCALE = 0xDBD95B16u;
constexpr SW_FT_Pos ft_trig_unit_start = static_cast<SW_FT_Pos>(SW_FT_CORDIC_SCALE >> 8);
// Vectors are scaled so that their highest bit lands here before a run.
constexpr int SW_FT_CORDIC_NORM_BIT = 29;

inline uint64_t ft_abs64(SW_FT_Long v)
{
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

inline ulong_t ft_abs(SW_FT_Long v)
{
    return v < 0 ? 0 - static_cast<ulong_t>(v) : static_cast<ulong_t>(v);
}

// The magnitude m with the sign applied, wrapped to the width of a long.
inline SW_FT_Long ft_signed(bool negative, uint64_t m)
{
    ulong_t u = static_cast<ulong_t>(m);
    return static_cast<SW_FT_Long>(negative ? 0 - u : u);
}

inline SW_FT_Long ft_shl(SW_FT_Long v, int shift)
{
    return static_cast<SW_FT_Long>(static_cast<ulong_t>(v) << shift);
}

inline SW_FT_Angle ft_angle_sub(SW_FT_Angle a, SW_FT_Angle b)
{
    return static_cast<SW_FT_Angle>(static_cast<ulong_t>(a) - static_cast<ulong_t>(b));
}

// Index of the highest set bit; 0 for 0.
inline int ft_highest_bit(ulong_t v)
{
    return v ? int(sizeof(ulong_t) * 8 - 1) - __builtin_clzl(v) : 0;
}

// Quarter turns that bring an angle `excess` (> 0) beyond +-45 degrees back
// within them: ceil(excess / 90 degrees), without a division for the angles
// of one turn that the stroker uses.
inline ulong_t ft_trig_quarter_turns(ulong_t excess)
{
    const ulong_t quarter = SW_FT_ANGLE_90;
    if (excess <= 4 * quarter)
        return 1 + (excess > quarter) + (excess > 2 * quarter) + (excess > 3 * quarter);
    return excess / quarter + (excess % quarter != 0);
}

// All ones when v < 0, else 0 (an arithmetic shift of the sign).
inline SW_FT_Long ft_all_ones_if_negative(SW_FT_Long v)
{
    return v >> (sizeof(SW_FT_Long) * 8 - 1);
}

// -v when mask is all ones, v when it is 0.  The CORDIC registers stay
// within 32 bits, so the negation cannot overflow.
inline SW_FT_Long ft_negate_if(SW_FT_Long v, SW_FT_Long mask) { return (v ^ mask) - mask; }

// Scales the vector by a power of two so that the highest bit of |x| | |y|
// is SW_FT_CORDIC_NORM_BIT; returns the left shift applied (negative for a
// right shift).
int ft_trig_prenorm(SW_FT_Vector* vec)
{
    int m = ft_highest_bit(ft_abs(vec->x) | ft_abs(vec->y));
    if (m <= SW_FT_CORDIC_NORM_BIT) {
        int shift = SW_FT_CORDIC_NORM_BIT - m;
        vec->x = ft_shl(vec->x, shift);
        vec->y = ft_shl(vec->y, shift);
        return shift;
    }
    int shift = m - SW_FT_CORDIC_NORM_BIT;
    vec->x >>= shift;
    vec->y >>= shift;
    return -shift;
}

// Undoes the gain of the rounds: sign(v) * round(|v| / K).
SW_FT_Fixed ft_trig_downscale(SW_FT_Fixed v)
{
    uint64_t m = (ft_abs64(v) * SW_FT_CORDIC_SCALE + (uint64_t(1) << 32)) >> 32;
    return ft_signed(v < 0, m);
}

// Rotates the (normalised) vector by theta, making it longer by K.
void ft_trig_pseudo_rotate(SW_FT_Vector* vec, SW_FT_Angle theta)
{
    SW_FT_Fixed x = vec->x;
    SW_FT_Fixed y = vec->y;

    // Whole quarter turns until theta is within [-45, 45] degrees, counted
    // at once so that a huge angle costs no more than a small one.
    const ulong_t quarter = SW_FT_ANGLE_90;
    if (theta < -SW_FT_ANGLE_45) {
        ulong_t excess = static_cast<ulong_t>(-SW_FT_ANGLE_45) - static_cast<ulong_t>(theta);
        ulong_t turns = ft_trig_quarter_turns(excess);
        theta = static_cast<SW_FT_Angle>(static_cast<ulong_t>(theta) + turns * quarter);
        for (ulong_t i = 0; i < (turns & 3); ++i) {
            SW_FT_Fixed t = y;
            y = -x;
            x = t;
        }
    } else if (theta > SW_FT_ANGLE_45) {
        ulong_t excess = static_cast<ulong_t>(theta - SW_FT_ANGLE_45);
        ulong_t turns = ft_trig_quarter_turns(excess);
        theta = static_cast<SW_FT_Angle>(static_cast<ulong_t>(theta) - turns * quarter);
        for (ulong_t i = 0; i < (turns & 3); ++i) {
            SW_FT_Fixed t = -y;
            y = x;
            x = t;
        }
    }

    // Each round turns towards theta = 0 by atan(2^-i): towards the
    // positive side when theta is negative.  Without a branch, since the
    // direction of each round is as good as random.
    for (int i = 1; i <= 22; ++i) {
        SW_FT_Fixed bias = SW_FT_Fixed(1) << (i - 1);
        SW_FT_Fixed dx = (y + bias) >> i;
        SW_FT_Fixed dy = (x + bias) >> i;
        const SW_FT_Fixed back = ft_all_ones_if_negative(theta);
        x -= ft_negate_if(dx, back);
        y += ft_negate_if(dy, back);
        theta -= ft_negate_if(ft_trig_arctan_table[i - 1], back);
    }
    vec->x = x;
    vec->y = y;
}

// Turns the (normalised) vector onto the positive x axis: x becomes its
// length times K and the result is its direction.
SW_FT_Angle ft_trig_pseudo_polarize(SW_FT_Vector* vec)
{
    SW_FT_Fixed x = vec->x;
    SW_FT_Fixed y = vec->y;
    SW_FT_Angle theta;

    if (y > x) {
        if (y > -x) {
            theta = SW_FT_ANGLE_90;
            SW_FT_Fixed t = y;
            y = -x;
            x = t;
        } else {
            theta = y > 0 ? SW_FT_ANGLE_180 : -SW_FT_ANGLE_180;
            x = -x;
            y = -y;
        }
    } else if (y < -x) {
        theta = -SW_FT_ANGLE_90;
        SW_FT_Fixed t = -y;
        y = x;
        x = t;
    } else {
        theta = 0;
    }

    // Each round turns towards y = 0 by atan(2^-i), adding up the turns;
    // without a branch, as above.
    for (int i = 1; i <= 22; ++i) {
        SW_FT_Fixed bias = SW_FT_Fixed(1) << (i - 1);
        SW_FT_Fixed dx = (y + bias) >> i;
        SW_FT_Fixed dy = (x + bias) >> i;
        const SW_FT_Fixed down = ft_all_ones_if_negative(-y); // y > 0
        x -= ft_negate_if(dx, down);
        y += ft_negate_if(dy, down);
        theta -= ft_negate_if(ft_trig_arctan_table[i - 1], down);
    }

    // The table's rounding errors stay below 32 units: round them away.
    if (theta >= 0)
        theta = (theta + 16) & ~SW_FT_Angle(31);
    else
        theta = -((16 - theta) & ~SW_FT_Angle(31));

    vec->x = x;
    vec->y = y;
    return theta;
}

} // namespace

SW_FT_Long SW_FT_MulFix(SW_FT_Long a, SW_FT_Long b)
{
    uint64_t m = (ft_abs64(a) * ft_abs64(b) + 0x8000u) >> 16;
    return ft_signed((a < 0) != (b < 0), m);
}

SW_FT_Long SW_FT_MulDiv(SW_FT_Long a, SW_FT_Long b, SW_FT_Long c)
{
    bool negative = (a < 0) != (b < 0);
    if (c == 0)
        return negative ? -0x7FFFFFFFL : 0x7FFFFFFFL;
    uint64_t d = ft_abs64(c);
    uint64_t m = (ft_abs64(a) * ft_abs64(b) + d / 2) / d;
    return ft_signed(negative != (c < 0), m);
}

SW_FT_Long SW_FT_DivFix(SW_FT_Long a, SW_FT_Long b)
{
    if (b == 0)
        return a < 0 ? -0x7FFFFFFFL : 0x7FFFFFFFL;
    uint64_t d = ft_abs64(b);
    uint64_t m = ((ft_abs64(a) << 16) + d / 2) / d;
    return ft_signed((a < 0) != (b < 0), m);
}

SW_FT_Fixed SW_FT_Cos(SW_FT_Angle angle)
{
    SW_FT_Vector v = {ft_trig_unit_start, 0};
    ft_trig_pseudo_rotate(&v, angle);
    return (v.x + 128) >> 8;
}

SW_FT_Fixed SW_FT_Sin(SW_FT_Angle angle)
{
    return SW_FT_Cos(ft_angle_sub(SW_FT_ANGLE_90, angle));
}

SW_FT_Fixed SW_FT_Tan(SW_FT_Angle angle)
{
    SW_FT_Vector v = {ft_trig_unit_start, 0};
    ft_trig_pseudo_rotate(&v, angle);
    return SW_FT_DivFix(v.y, v.x);
}

SW_FT_Angle SW_FT_Atan2(SW_FT_Fixed x, SW_FT_Fixed y)
{
    if (x == 0 && y == 0)
        return 0;
    SW_FT_Vector v = {x, y};
    ft_trig_prenorm(&v);
    return ft_trig_pseudo_polarize(&v);
}

void SW_FT_Vector_Unit(SW_FT_Vector* vec, SW_FT_Angle angle)
{
    SW_FT_Vector v = {ft_trig_unit_start, 0};
    ft_trig_pseudo_rotate(&v, angle);
    vec->x = (v.x + 128) >> 8;
    vec->y = (v.y + 128) >> 8;
}

void SW_FT_Vector_Rotate(SW_FT_Vector* vec, SW_FT_Angle angle)
{
    SW_FT_Vector v = *vec;
    if (angle == 0 || (v.x == 0 && v.y == 0))
        return;

    int shift = ft_trig_prenorm(&v);
    ft_trig_pseudo_rotate(&v, angle);
    v.x = ft_trig_downscale(v.x);
    v.y = ft_trig_downscale(v.y);

    if (shift > 0) {
        // Round to nearest, halves away from zero.
        SW_FT_Fixed half = SW_FT_Fixed(1) << (shift - 1);
        vec->x = (v.x + half - (v.x < 0)) >> shift;
        vec->y = (v.y + half - (v.y < 0)) >> shift;
    } else {
        vec->x = ft_shl(v.x, -shift);
        vec->y = ft_shl(v.y, -shift);
    }
}

SW_FT_Fixed SW_FT_Vector_Length(SW_FT_Vector* vec)
{
    SW_FT_Vector v = *vec;
    if (v.x == 0)
        return static_cast<SW_FT_Fixed>(ft_abs(v.y));
    if (v.y == 0)
        return static_cast<SW_FT_Fixed>(ft_abs(v.x));

    int shift = ft_trig_prenorm(&v);
    ft_trig_pseudo_polarize(&v);
    SW_FT_Fixed length = ft_trig_downscale(v.x);
    if (shift > 0)
        return (length + (SW_FT_Fixed(1) << (shift - 1))) >> shift;
    return ft_shl(length, -shift);
}

void SW_FT_Vector_Polarize(SW_FT_Vector* vec, SW_FT_Fixed* length, SW_FT_Angle* angle)
{
    SW_FT_Vector v = *vec;
    if (v.x == 0 && v.y == 0)
        return;

    int shift = ft_trig_prenorm(&v);
    SW_FT_Angle theta = ft_trig_pseudo_polarize(&v);
    SW_FT_Fixed l = ft_trig_downscale(v.x);
    *length = shift >= 0 ? l >> shift : ft_shl(l, -shift);
    *angle = theta;
}

void SW_FT_Vector_From_Polar(SW_FT_Vector* vec, SW_FT_Fixed length, SW_FT_Angle angle)
{
    vec->x = length;
    vec->y = 0;
    SW_FT_Vector_Rotate(vec, angle);
}

SW_FT_Angle SW_FT_Angle_Diff(SW_FT_Angle angle1, SW_FT_Angle angle2)
{
    // The representative of angle2 - angle1 in (-180, 180] degrees.  The
    // differences of the stroker's angles lie within one turn, where the
    // remainder is the difference itself: no division for them.
    SW_FT_Angle delta = ft_angle_sub(angle2, angle1);
    if (delta <= -SW_FT_ANGLE_360 || delta >= SW_FT_ANGLE_360)
        delta %= SW_FT_ANGLE_360;
    if (delta <= -SW_FT_ANGLE_180)
        delta += SW_FT_ANGLE_360;
    else if (delta > SW_FT_ANGLE_180)
        delta -= SW_FT_ANGLE_360;
    return delta;
}
