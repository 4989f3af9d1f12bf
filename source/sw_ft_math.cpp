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
//
// The rounds are written once over the vector types of zeltra-simd.h: a
// single call runs them in one 32-bit lane, the batches in up to eight
// lanes side by side.  The tests compile this unit once more as the
// library builds it (for the batches, which the library does not export)
// and once with ZELTRA_PLAIN (every lane on its own) and compare them.
#include "zeltra-private.h"
#include "zeltra-simd.h"

ZELTRA_VARIANT_BEGIN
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

// Whole quarter turns of the vector until theta is within [-45, 45]
// degrees, counted at once so that a huge angle costs no more than a small
// one.
inline void ft_trig_rotate_quarters(SW_FT_Fixed& x, SW_FT_Fixed& y, SW_FT_Angle& theta)
{
    ulong_t turns = 0; // counter-clockwise quarter turns, modulo 4
    if (theta < -SW_FT_ANGLE_45) {
        ulong_t excess = static_cast<ulong_t>(-SW_FT_ANGLE_45) - static_cast<ulong_t>(theta);
        ulong_t k = ft_trig_quarter_turns(excess);
        theta = static_cast<SW_FT_Angle>(static_cast<ulong_t>(theta) + k * SW_FT_ANGLE_90);
        turns = 0 - k;
    } else if (theta > SW_FT_ANGLE_45) {
        ulong_t excess = static_cast<ulong_t>(theta - SW_FT_ANGLE_45);
        ulong_t k = ft_trig_quarter_turns(excess);
        theta = static_cast<SW_FT_Angle>(static_cast<ulong_t>(theta) - k * SW_FT_ANGLE_90);
        turns = k;
    }
    const SW_FT_Fixed x0 = x, y0 = y;
    switch (turns & 3) {
    case 1: // (x, y) turned by 90 degrees is (-y, x)
        x = -y0;
        y = x0;
        break;
    case 2:
        x = -x0;
        y = -y0;
        break;
    case 3:
        x = y0;
        y = -x0;
        break;
    }
}

// The sector choice of a polarization: turns the vector by a multiple of
// 90 degrees to within 45 degrees of the positive x axis, and returns the
// turn as the start of the angle.
inline SW_FT_Angle ft_trig_start_polarization(SW_FT_Fixed& x, SW_FT_Fixed& y)
{
    const SW_FT_Fixed x0 = x, y0 = y;
    if (y0 > x0) {
        if (y0 > -x0) {
            x = y0;
            y = -x0;
            return SW_FT_ANGLE_90;
        }
        x = -x0;
        y = -y0;
        return y0 > 0 ? SW_FT_ANGLE_180 : -SW_FT_ANGLE_180;
    }
    if (y0 < -x0) {
        x = -y0;
        y = x0;
        return -SW_FT_ANGLE_90;
    }
    return 0;
}

// Rounds the angle of a polarization to a multiple of 32, halves away from
// zero: the table's rounding errors stay below 32 units.
inline SW_FT_Angle ft_trig_round_angle(SW_FT_Angle theta)
{
    return theta >= 0 ? (theta + 16) & ~SW_FT_Angle(31) : -((16 - theta) & ~SW_FT_Angle(31));
}

// ---- The rounds ---------------------------------------------------------------
//
// Round I and the ones after it, in every lane of V at once, unrolled with
// constant shifts.  A rotation turns towards theta = 0 by atan(2^-i):
// towards the positive side when theta is negative; a polarization turns
// towards y = 0, down when y is positive, and adds up the turns.  Without a
// branch, since the direction of each round is as good as random.
//
// Every run starts from a vector whose components are below 2^30 in
// magnitude (the normalisation sees to it), and the rounds make it longer
// by at most 1.1645 (the gain of rounds 1 to 22) times the square root of
// 2: x and y stay below 1.77e9, with room for a bias of at most 2^21 below
// 2^31, and theta within a few times 2^22.  So 32-bit lanes hold every
// register exactly, in a single call as in a batch.
//
// The registers hold x and y plus the round's rounding bias, so that the
// shifts start right from them; the change to the next round's bias is
// added while the differences are shifted.  The words stay those of the
// plain rounds (x + ((y + bias) >> i) and so on), only the chain from one
// round to the next is shorter.
template <int I>
constexpr int32_t ft_trig_bias_step = (I < 22 ? 1 << I : 0) - (1 << (I - 1));

template <int I, bool Polarize, typename V>
ZELTRA_ALWAYS_INLINE void ft_trig_rounds(V& x, V& y, V& theta)
{
    const V dx = sra32<I>(y);
    const V dy = sra32<I>(x);
    // All ones where the round turns the positive way: y > 0 (y holding
    // y + bias) for a polarization, theta < 0 for a rotation.
    const V m = Polarize ? gt32(y, V::splat32(1 << (I - 1))) : sra32<31>(theta);
    const V step = V::splat32(ft_trig_bias_step<I>);
    // x - (dx negated where m is set) is (x + m) - (dx ^ m).
    x = sub32(add32(add32(x, step), m), dx ^ m);
    y = add32(sub32(add32(y, step), m), dy ^ m);
    theta = sub32(add32(theta, m), V::splat32(static_cast<int32_t>(ft_trig_arctan_table[I - 1])) ^ m);
    if constexpr (I < 22)
        ft_trig_rounds<I + 1, Polarize>(x, y, theta);
}

// The 22 rounds on registers that hold x, y and theta.
template <bool Polarize, typename V>
ZELTRA_ALWAYS_INLINE void ft_trig_run(V& x, V& y, V& theta)
{
    const V one = V::splat32(1); // the bias of round 1
    x = add32(x, one);
    y = add32(y, one);
    ft_trig_rounds<1, Polarize>(x, y, theta);
}

// One run in a 32-bit lane: its inputs are within the lane (see above).
template <bool Polarize>
ZELTRA_ALWAYS_INLINE void ft_trig_run_one(SW_FT_Fixed& x, SW_FT_Fixed& y, SW_FT_Angle& theta)
{
    vec32 lx{static_cast<int32_t>(x)}, ly{static_cast<int32_t>(y)}, lt{static_cast<int32_t>(theta)};
    ft_trig_run<Polarize>(lx, ly, lt);
    x = lx.v;
    y = ly.v;
    theta = lt.v;
}

// Rotates a (normalised) vector by theta, making it longer by K.  Out of
// line, like ft_trig_pseudo_polarize: the exported functions share it.
ZELTRA_NOINLINE void ft_trig_pseudo_rotate(SW_FT_Vector* vec, SW_FT_Angle theta)
{
    SW_FT_Fixed x = vec->x, y = vec->y;
    ft_trig_rotate_quarters(x, y, theta);
    ft_trig_run_one<false>(x, y, theta);
    *vec = {x, y};
}

// Turns a (normalised) vector onto the positive x axis: x becomes the
// length times K and the result is the direction.
ZELTRA_NOINLINE SW_FT_Angle ft_trig_pseudo_polarize(SW_FT_Vector* vec)
{
    SW_FT_Fixed x = vec->x, y = vec->y;
    SW_FT_Angle theta = ft_trig_start_polarization(x, y);
    ft_trig_run_one<true>(x, y, theta);
    *vec = {x, y};
    return ft_trig_round_angle(theta);
}

// SW_FT_Vector_Rotate's scaling back after a pseudo rotation by `shift`.
inline SW_FT_Vector ft_trig_rotated_back(SW_FT_Vector v, int shift)
{
    v.x = ft_trig_downscale(v.x);
    v.y = ft_trig_downscale(v.y);
    if (shift > 0) {
        // Round to nearest, halves away from zero.
        SW_FT_Fixed half = SW_FT_Fixed(1) << (shift - 1);
        return {(v.x + half - (v.x < 0)) >> shift, (v.y + half - (v.y < 0)) >> shift};
    }
    return {ft_shl(v.x, -shift), ft_shl(v.y, -shift)};
}

// SW_FT_Vector_Length of d from the gained length x of its polarization
// after a normalisation by `shift`.
inline SW_FT_Fixed ft_trig_length_of(SW_FT_Vector d, SW_FT_Fixed x, int shift)
{
    if (d.x == 0)
        return static_cast<SW_FT_Fixed>(ft_abs(d.y));
    if (d.y == 0)
        return static_cast<SW_FT_Fixed>(ft_abs(d.x));
    SW_FT_Fixed length = ft_trig_downscale(x);
    if (shift > 0)
        return (length + (SW_FT_Fixed(1) << (shift - 1))) >> shift;
    return ft_shl(length, -shift);
}

// ---- Batches -----------------------------------------------------------------
//
// The batch functions start each run in scalar code (normalisation,
// quarter turns, the sector of a polarization), run the 22 rounds of up to
// eight runs in the lanes of a vector, and finish each run in scalar code
// again.

// The lanes of a block, in and out: eight, one 256-bit vector (longer
// batches run block by block).
constexpr int ft_trig_block_lanes = 8;
struct ft_trig_lanes {
    alignas(32) int32_t x[ft_trig_block_lanes];
    alignas(32) int32_t y[ft_trig_block_lanes];
    alignas(32) int32_t theta[ft_trig_block_lanes];

    // Zeros in the lanes after the first n that the rounds of n runs
    // read (a few stores, cheaper than clearing the whole block).
    void clear_after(int n)
    {
        const int end = n <= 4 ? 4 : ft_trig_block_lanes;
        for (int k = n; k < end; ++k)
            x[k] = y[k] = theta[k] = 0;
    }
    void set(int k, SW_FT_Fixed lx, SW_FT_Fixed ly, SW_FT_Angle lt)
    {
        x[k] = static_cast<int32_t>(lx);
        y[k] = static_cast<int32_t>(ly);
        theta[k] = static_cast<int32_t>(lt);
    }
};

// The rounds of lanes [first, first + V::kLanes).
template <bool Polarize, typename V>
ZELTRA_ALWAYS_INLINE void ft_trig_run_block(ft_trig_lanes& l, int first)
{
    V x = V::load(l.x + first), y = V::load(l.y + first), theta = V::load(l.theta + first);
    ft_trig_run<Polarize>(x, y, theta);
    store(l.x + first, x);
    store(l.y + first, y);
    store(l.theta + first, theta);
}

// The rounds of the first n lanes (the others hold zeros): more than four
// in one 256-bit vector where the processor has them, else in 128-bit
// vectors (one or two, without a call), or one by one without SIMD.
template <bool Polarize>
inline void ft_trig_run_lanes(ft_trig_lanes& l, int n)
{
    const bool done = zeltra_wider_part(n > 4, [&](auto v) ZELTRA_INLINE_LAMBDA {
        ft_trig_run_block<Polarize, decltype(v)>(l, 0);
        return true;
    }, false);
    if (!done)
        for (int first = 0; first < n; first += zeltra_base_vec::kLanes)
            ft_trig_run_block<Polarize, zeltra_base_vec>(l, first);
}

// Up to eight SW_FT_Vector_From_Polar at once.
void ft_trig_from_polar_block(int n, const SW_FT_Fixed* length, const SW_FT_Angle* angle, SW_FT_Vector* out)
{
    ft_trig_lanes l;
    l.clear_after(n);
    int shift[ft_trig_block_lanes] = {};
    for (int k = 0; k < n; ++k) {
        SW_FT_Vector v = {length[k], 0};
        shift[k] = ft_trig_prenorm(&v);
        SW_FT_Angle theta = angle[k];
        ft_trig_rotate_quarters(v.x, v.y, theta);
        l.set(k, v.x, v.y, theta);
    }
    ft_trig_run_lanes<false>(l, n);
    for (int k = 0; k < n; ++k)
        out[k] = angle[k] == 0 || length[k] == 0 ? SW_FT_Vector{length[k], 0}
                                                 : ft_trig_rotated_back({l.x[k], l.y[k]}, shift[k]);
}

// SW_FT_Atan2 of a vector along an axis, or of (0, 0).  The sector choice
// turns such a vector onto the positive x axis, and the rounds then add up
// to exactly 0 for every normalised length from 2^29 to 2^30 (checked over
// all of them): the direction is the sector's.
inline SW_FT_Angle ft_trig_axis_direction(SW_FT_Vector d)
{
    if (d.y == 0)
        return d.x < 0 ? -SW_FT_ANGLE_180 : 0;
    return d.y < 0 ? -SW_FT_ANGLE_90 : SW_FT_ANGLE_90;
}

// Up to eight SW_FT_Atan2 at once, and SW_FT_Vector_Length of the same
// vectors when `length` is not null.  The directions of vectors along an
// axis need no rounds (ft_trig_axis_direction).  Out of line: three
// functions share it.
ZELTRA_NOINLINE void ft_trig_atan2_block(int n, const SW_FT_Vector* d, SW_FT_Angle* out, SW_FT_Fixed* length)
{
    ft_trig_lanes l;
    l.clear_after(n);
    int shift[ft_trig_block_lanes] = {};
    bool rounds = false;
    for (int k = 0; k < n; ++k) {
        SW_FT_Vector v = d[k];
        shift[k] = ft_trig_prenorm(&v);
        const SW_FT_Angle theta = ft_trig_start_polarization(v.x, v.y);
        l.set(k, v.x, v.y, theta);
        rounds = rounds || (d[k].x != 0 && d[k].y != 0);
    }
    if (rounds)
        ft_trig_run_lanes<true>(l, n);
    for (int k = 0; k < n; ++k)
        out[k] = d[k].x == 0 || d[k].y == 0 ? ft_trig_axis_direction(d[k]) : ft_trig_round_angle(l.theta[k]);
    if (length)
        for (int k = 0; k < n; ++k)
            length[k] = ft_trig_length_of(d[k], l.x[k], shift[k]);
}

// Up to eight rotations of ft_trig_rotate_n at once.
void ft_trig_rotate_block(int n, const ft_trig_rotation* r, SW_FT_Vector* out)
{
    ft_trig_lanes l;
    l.clear_after(n);
    int shift[ft_trig_block_lanes] = {};
    for (int k = 0; k < n; ++k) {
        SW_FT_Vector v = {r[k].unit ? ft_trig_unit_start : r[k].length, 0};
        if (!r[k].unit)
            shift[k] = ft_trig_prenorm(&v);
        SW_FT_Angle theta = r[k].angle;
        ft_trig_rotate_quarters(v.x, v.y, theta);
        l.set(k, v.x, v.y, theta);
    }
    ft_trig_run_lanes<false>(l, n);
    for (int k = 0; k < n; ++k) {
        if (r[k].unit)
            out[k] = {(SW_FT_Fixed(l.x[k]) + 128) >> 8, (SW_FT_Fixed(l.y[k]) + 128) >> 8};
        else if (r[k].angle == 0 || r[k].length == 0)
            out[k] = {r[k].length, 0};
        else
            out[k] = ft_trig_rotated_back({l.x[k], l.y[k]}, shift[k]);
    }
}

// Up to eight SW_FT_Cos at once.
void ft_trig_cos_block(int n, const SW_FT_Angle* angle, SW_FT_Fixed* out)
{
    ft_trig_lanes l;
    l.clear_after(n);
    for (int k = 0; k < n; ++k) {
        SW_FT_Angle theta = angle[k];
        SW_FT_Fixed x = ft_trig_unit_start, y = 0;
        ft_trig_rotate_quarters(x, y, theta);
        l.set(k, x, y, theta);
    }
    ft_trig_run_lanes<false>(l, n);
    for (int k = 0; k < n; ++k)
        out[k] = (l.x[k] + 128) >> 8;
}

// Runs blocks of up to eight items over n items: block(i, count).
template <typename Block>
inline void ft_trig_in_blocks(int n, Block block)
{
    for (int i = 0; i < n; i += ft_trig_block_lanes)
        block(i, n - i < ft_trig_block_lanes ? n - i : ft_trig_block_lanes);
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
    *vec = ft_trig_rotated_back(v, shift);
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
    return ft_trig_length_of(*vec, v.x, shift);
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
    (SW_FT_Vector_Rotate)(vec, angle);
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

// ---------------------------------------------------------------------------
// Several at once (zeltra-private.h): the stroker's independent angles and
// offsets computed side by side, with the results of the single calls.
// ---------------------------------------------------------------------------

void ft_trig_from_polar_n(int n, const SW_FT_Fixed* length, const SW_FT_Angle* angle, SW_FT_Vector* out)
{
    ft_trig_in_blocks(n, [&](int i, int count) { ft_trig_from_polar_block(count, length + i, angle + i, out + i); });
}

void ft_trig_atan2_n(int n, const SW_FT_Vector* d, SW_FT_Angle* out)
{
    ft_trig_in_blocks(n, [&](int i, int count) { ft_trig_atan2_block(count, d + i, out + i, nullptr); });
}

void ft_trig_atan2_length_n(int n, const SW_FT_Vector* d, SW_FT_Angle* angle, SW_FT_Fixed* length)
{
    ft_trig_in_blocks(n, [&](int i, int count) { ft_trig_atan2_block(count, d + i, angle + i, length + i); });
}

void ft_trig_rotate_n(int n, const ft_trig_rotation* r, SW_FT_Vector* out)
{
    ft_trig_in_blocks(n, [&](int i, int count) { ft_trig_rotate_block(count, r + i, out + i); });
}

void ft_trig_cos_n(int n, const SW_FT_Angle* angle, SW_FT_Fixed* out)
{
    ft_trig_in_blocks(n, [&](int i, int count) { ft_trig_cos_block(count, angle + i, out + i); });
}

bool ft_trig_directions_turn_back(SW_FT_Vector a, SW_FT_Vector b)
{
    // The CORDIC's directions are within 0.001 degree of the true ones, so
    // the sign of the dot product settles it unless the true angle is
    // within atan(1/64), about 0.9 degrees, of a right angle (or a vector is
    // zero, or too long to multiply here).
    constexpr ulong_t limit = ulong_t(1) << 28;
    if (ft_abs(a.x) < limit && ft_abs(a.y) < limit && ft_abs(b.x) < limit && ft_abs(b.y) < limit) {
        const int64_t dot = int64_t(a.x) * b.x + int64_t(a.y) * b.y;
        const int64_t cross = int64_t(a.x) * b.y - int64_t(a.y) * b.x;
        const int64_t sine = cross < 0 ? -cross : cross;
        if (dot < 0 && -dot * 64 >= sine)
            return true;
        if (dot > 0 && dot * 64 >= sine)
            return false;
    }
    const SW_FT_Vector v[2] = {a, b};
    SW_FT_Angle angle[2];
    (ft_trig_atan2_n)(2, v, angle);
    SW_FT_Angle diff = SW_FT_Angle_Diff(angle[0], angle[1]);
    return (diff < 0 ? -diff : diff) > SW_FT_ANGLE_90;
}

ZELTRA_VARIANT_END
