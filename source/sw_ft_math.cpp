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

// The batches run their CORDIC rounds side by side in SSE2 lanes (AVX2
// ones for eight runs); ZELTRA_MATH_PLAIN keeps them scalar (the tests
// compile this unit that way to compare).
#if defined(__SSE2__) && !defined(ZELTRA_MATH_PLAIN)
#define ZELTRA_MATH_SSE2 1
#include <emmintrin.h>
// Eight at a time in AVX2 where the processor has it (chosen at run time).
// Not on Windows, whose compilers do not keep the stack aligned for the
// 32-byte registers.
#if defined(__GNUC__) && !defined(_WIN32)
#define ZELTRA_MATH_AVX2 1
#include <immintrin.h>
#endif
#endif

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

// Whole quarter turns of the vector until theta is within [-45, 45]
// degrees, counted at once so that a huge angle costs no more than a small
// one.
inline void ft_trig_rotate_quarters(SW_FT_Fixed& x, SW_FT_Fixed& y, SW_FT_Angle& theta)
{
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
}

// Round I and the ones after it of one run in scalar registers, unrolled
// by the compiler with constant shifts.  A rotation turns towards theta = 0
// by atan(2^-i): towards the positive side when theta is negative; a
// polarization turns towards y = 0, down when y is positive, and adds up
// the turns.  Without a branch, since the direction of each round is as
// good as random.
template <int I, bool Polarize>
inline void ft_trig_rounds(SW_FT_Fixed& x, SW_FT_Fixed& y, SW_FT_Angle& theta)
{
    constexpr SW_FT_Fixed bias = SW_FT_Fixed(1) << (I - 1);
    constexpr SW_FT_Angle turn = ft_trig_arctan_table[I - 1];
    const SW_FT_Fixed dx = (y + bias) >> I;
    const SW_FT_Fixed dy = (x + bias) >> I;
    const SW_FT_Fixed m = ft_all_ones_if_negative(Polarize ? -y : theta);
    x -= ft_negate_if(dx, m);
    y += ft_negate_if(dy, m);
    theta -= ft_negate_if(turn, m);
    if constexpr (I < 22)
        ft_trig_rounds<I + 1, Polarize>(x, y, theta);
}

// Rotates a (normalised) vector by theta, making it longer by K.
void ft_trig_pseudo_rotate(SW_FT_Vector* vec, SW_FT_Angle theta)
{
    SW_FT_Fixed x = vec->x, y = vec->y;
    ft_trig_rotate_quarters(x, y, theta);
    ft_trig_rounds<1, false>(x, y, theta);
    *vec = {x, y};
}

// Turns a (normalised) vector onto the positive x axis: x becomes the
// length times K and the result is the direction.
SW_FT_Angle ft_trig_pseudo_polarize(SW_FT_Vector* vec)
{
    SW_FT_Fixed x = vec->x, y = vec->y;
    SW_FT_Angle theta = 0;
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
    }

    ft_trig_rounds<1, true>(x, y, theta);

    // The table's rounding errors stay below 32 units: round them away.
    if (theta >= 0)
        theta = (theta + 16) & ~SW_FT_Angle(31);
    else
        theta = -((16 - theta) & ~SW_FT_Angle(31));
    *vec = {x, y};
    return theta;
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
// eight runs in SIMD lanes, and finish each run in scalar code again.

// The quarter turns of a rotation of (x0, 0) by theta: the start vector
// of the rounds and theta within [-45, 45] degrees, as
// ft_trig_rotate_quarters leaves them.
inline void ft_trig_start_rotation(SW_FT_Fixed x0, SW_FT_Angle& theta, SW_FT_Fixed& x, SW_FT_Fixed& y)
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
    // (x0, 0) turned: (x0, 0), (0, x0), (-x0, 0), (0, -x0).
    const SW_FT_Fixed v = turns & 2 ? -x0 : x0;
    x = turns & 1 ? 0 : v;
    y = turns & 1 ? v : 0;
}

// The sector choice of ft_trig_pseudo_polarize.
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

// Rounds the angle of a polarization to a multiple of 32, halves away
// from zero.
inline SW_FT_Angle ft_trig_round_angle(SW_FT_Angle theta)
{
    return theta >= 0 ? (theta + 16) & ~SW_FT_Angle(31) : -((16 - theta) & ~SW_FT_Angle(31));
}

#if ZELTRA_MATH_SSE2
// Round I and the ones after it in four 32-bit lanes, unrolled with
// constant shifts.  Every run starts from a vector whose components are
// below 2^30 in magnitude, and the rounds make it longer by at most 1.1645
// (the gain of rounds 1 to 22) times the square root of 2: x and y stay
// below 1.77e9, with room for a bias of at most 2^21 below 2^31, and theta
// within a few times 2^22, so the lane arithmetic is the word arithmetic.
//
// The registers hold x and y plus the round's rounding bias, so that the
// shifts start right from them; the change to the next round's bias is
// added while the differences are shifted.  The words stay those of the
// plain rounds, only the chain from one round to the next is shorter.
template <int I>
constexpr int ft_trig_bias_step = (I < 22 ? 1 << I : 0) - (1 << (I - 1));

template <int I, bool Polarize>
__attribute__((always_inline)) inline void ft_trig_lane_rounds(__m128i& x, __m128i& y, __m128i& theta)
{
    const __m128i dx = _mm_srai_epi32(y, I);
    const __m128i dy = _mm_srai_epi32(x, I);
    // y > 0 where y holds y + bias.
    const __m128i m = Polarize ? _mm_cmpgt_epi32(y, _mm_set1_epi32(1 << (I - 1))) : _mm_srai_epi32(theta, 31);
    const __m128i step = _mm_set1_epi32(ft_trig_bias_step<I>);
    // x - (dx negated where m is set) is (x + m) - (dx ^ m).
    x = _mm_sub_epi32(_mm_add_epi32(_mm_add_epi32(x, step), m), _mm_xor_si128(dx, m));
    y = _mm_add_epi32(_mm_sub_epi32(_mm_add_epi32(y, step), m), _mm_xor_si128(dy, m));
    const __m128i turn = _mm_set1_epi32(static_cast<int>(ft_trig_arctan_table[I - 1]));
    theta = _mm_sub_epi32(_mm_add_epi32(theta, m), _mm_xor_si128(turn, m));
    if constexpr (I < 22)
        ft_trig_lane_rounds<I + 1, Polarize>(x, y, theta);
}

#if ZELTRA_MATH_AVX2
// The same rounds in eight lanes.
template <int I, bool Polarize>
__attribute__((target("avx2"), always_inline)) inline void ft_trig_lane_rounds8(__m256i& x, __m256i& y, __m256i& theta)
{
    const __m256i dx = _mm256_srai_epi32(y, I);
    const __m256i dy = _mm256_srai_epi32(x, I);
    const __m256i m =
        Polarize ? _mm256_cmpgt_epi32(y, _mm256_set1_epi32(1 << (I - 1))) : _mm256_srai_epi32(theta, 31);
    const __m256i step = _mm256_set1_epi32(ft_trig_bias_step<I>);
    x = _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(x, step), m), _mm256_xor_si256(dx, m));
    y = _mm256_add_epi32(_mm256_sub_epi32(_mm256_add_epi32(y, step), m), _mm256_xor_si256(dy, m));
    const __m256i turn = _mm256_set1_epi32(static_cast<int>(ft_trig_arctan_table[I - 1]));
    theta = _mm256_sub_epi32(_mm256_add_epi32(theta, m), _mm256_xor_si256(turn, m));
    if constexpr (I < 22)
        ft_trig_lane_rounds8<I + 1, Polarize>(x, y, theta);
}

// Whether the processor and the system run AVX2: 0 not yet known, 1 no, 2 yes.
int ft_trig_avx2_state = 0;

inline bool ft_trig_has_avx2()
{
    int state = __atomic_load_n(&ft_trig_avx2_state, __ATOMIC_RELAXED);
    if (state == 0) {
        __builtin_cpu_init();
        state = __builtin_cpu_supports("avx2") ? 2 : 1;
        __atomic_store_n(&ft_trig_avx2_state, state, __ATOMIC_RELAXED);
    }
    return state == 2;
}
#endif

// The lanes of a block, in and out.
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
};

template <bool Polarize>
inline void ft_trig_run_lanes4(ft_trig_lanes& l, int first)
{
    const __m128i one = _mm_set1_epi32(1); // the bias of round 1
    __m128i x = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(l.x + first)), one);
    __m128i y = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(l.y + first)), one);
    __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(l.theta + first));
    ft_trig_lane_rounds<1, Polarize>(x, y, t);
    _mm_store_si128(reinterpret_cast<__m128i*>(l.x + first), x);
    _mm_store_si128(reinterpret_cast<__m128i*>(l.y + first), y);
    _mm_store_si128(reinterpret_cast<__m128i*>(l.theta + first), t);
}

#if ZELTRA_MATH_AVX2
template <bool Polarize>
__attribute__((target("avx2"), noinline)) void ft_trig_run_lanes8(ft_trig_lanes& l)
{
    const __m256i one = _mm256_set1_epi32(1); // the bias of round 1
    __m256i x = _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(l.x)), one);
    __m256i y = _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(l.y)), one);
    __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(l.theta));
    ft_trig_lane_rounds8<1, Polarize>(x, y, t);
    _mm256_store_si256(reinterpret_cast<__m256i*>(l.x), x);
    _mm256_store_si256(reinterpret_cast<__m256i*>(l.y), y);
    _mm256_store_si256(reinterpret_cast<__m256i*>(l.theta), t);
    _mm256_zeroupper();
}
#endif

// The rounds of the first n lanes (the others hold zeros).
template <bool Polarize>
inline void ft_trig_run_lanes(ft_trig_lanes& l, int n)
{
    if (n <= 4) {
        ft_trig_run_lanes4<Polarize>(l, 0);
        return;
    }
#if ZELTRA_MATH_AVX2
    if (ft_trig_has_avx2()) {
        ft_trig_run_lanes8<Polarize>(l);
        return;
    }
#endif
    ft_trig_run_lanes4<Polarize>(l, 0);
    ft_trig_run_lanes4<Polarize>(l, 4);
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
        SW_FT_Fixed x, y;
        ft_trig_start_rotation(v.x, theta, x, y);
        l.x[k] = static_cast<int32_t>(x);
        l.y[k] = static_cast<int32_t>(y);
        l.theta[k] = static_cast<int32_t>(theta);
    }
    ft_trig_run_lanes<false>(l, n);
    for (int k = 0; k < n; ++k)
        out[k] = angle[k] == 0 || length[k] == 0 ? SW_FT_Vector{length[k], 0}
                                                 : ft_trig_rotated_back({l.x[k], l.y[k]}, shift[k]);
}

// Up to eight SW_FT_Atan2 at once, and SW_FT_Vector_Length of the same
// vectors when `length` is not null.  The directions of vectors along an
// axis need no rounds (ft_trig_axis_direction).
void ft_trig_atan2_block(int n, const SW_FT_Vector* d, SW_FT_Angle* out, SW_FT_Fixed* length)
{
    ft_trig_lanes l;
    l.clear_after(n);
    int shift[ft_trig_block_lanes] = {};
    bool rounds = false;
    for (int k = 0; k < n; ++k) {
        SW_FT_Vector v = d[k];
        shift[k] = ft_trig_prenorm(&v);
        l.theta[k] = static_cast<int32_t>(ft_trig_start_polarization(v.x, v.y));
        l.x[k] = static_cast<int32_t>(v.x);
        l.y[k] = static_cast<int32_t>(v.y);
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
        SW_FT_Fixed x, y;
        ft_trig_start_rotation(v.x, theta, x, y);
        l.x[k] = static_cast<int32_t>(x);
        l.y[k] = static_cast<int32_t>(y);
        l.theta[k] = static_cast<int32_t>(theta);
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
        SW_FT_Fixed x, y;
        ft_trig_start_rotation(ft_trig_unit_start, theta, x, y);
        l.x[k] = static_cast<int32_t>(x);
        l.y[k] = static_cast<int32_t>(y);
        l.theta[k] = static_cast<int32_t>(theta);
    }
    ft_trig_run_lanes<false>(l, n);
    for (int k = 0; k < n; ++k)
        out[k] = (l.x[k] + 128) >> 8;
}
#else
// One run after the other, as the single calls do.
void ft_trig_from_polar_block(int n, const SW_FT_Fixed* length, const SW_FT_Angle* angle, SW_FT_Vector* out)
{
    for (int k = 0; k < n; ++k) {
        SW_FT_Vector v = {length[k], 0};
        if (angle[k] != 0 && length[k] != 0) {
            int shift = ft_trig_prenorm(&v);
            ft_trig_pseudo_rotate(&v, angle[k]);
            v = ft_trig_rotated_back(v, shift);
        }
        out[k] = v;
    }
}

void ft_trig_atan2_block(int n, const SW_FT_Vector* d, SW_FT_Angle* out, SW_FT_Fixed* length)
{
    for (int k = 0; k < n; ++k) {
        SW_FT_Vector v = d[k];
        int shift = ft_trig_prenorm(&v);
        SW_FT_Angle theta = ft_trig_pseudo_polarize(&v);
        out[k] = d[k].x == 0 && d[k].y == 0 ? 0 : theta;
        if (length)
            length[k] = ft_trig_length_of(d[k], v.x, shift);
    }
}

void ft_trig_rotate_block(int n, const ft_trig_rotation* r, SW_FT_Vector* out)
{
    for (int k = 0; k < n; ++k) {
        if (r[k].unit) {
            SW_FT_Vector v = {ft_trig_unit_start, 0};
            ft_trig_pseudo_rotate(&v, r[k].angle);
            out[k] = {(v.x + 128) >> 8, (v.y + 128) >> 8};
        } else {
            ft_trig_from_polar_block(1, &r[k].length, &r[k].angle, &out[k]);
        }
    }
}

void ft_trig_cos_block(int n, const SW_FT_Angle* angle, SW_FT_Fixed* out)
{
    for (int k = 0; k < n; ++k) {
        SW_FT_Vector v = {ft_trig_unit_start, 0};
        ft_trig_pseudo_rotate(&v, angle[k]);
        out[k] = (v.x + 128) >> 8;
    }
}
#endif

// Runs blocks of up to eight items over n items: block(i, count).
template <typename Block>
inline void ft_trig_in_blocks(int n, Block block)
{
    for (int i = 0; i < n; i += 8)
        block(i, n - i < 8 ? n - i : 8);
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
    ft_trig_atan2_n(2, v, angle);
    SW_FT_Angle diff = SW_FT_Angle_Diff(angle[0], angle[1]);
    return (diff < 0 ? -diff : diff) > SW_FT_ANGLE_90;
}
