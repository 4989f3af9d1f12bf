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
    // read.  The first n are cleared too (set() fills them afterwards): a
    // size known when compiling is a few vector stores, where a loop from
    // n became three calls of memset.
    void clear_after(int n)
    {
        if (n <= 4) {
            for (int k = 0; k < 4; ++k)
                x[k] = y[k] = theta[k] = 0;
        } else {
            for (int k = 0; k < ft_trig_block_lanes; ++k)
                x[k] = y[k] = theta[k] = 0;
        }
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

#if ZELTRA_AVX2
// ---- Whole runs in the lanes -------------------------------------------------
//
// Where the processor has AVX2, a block whose inputs 32-bit lanes hold
// exactly also starts and finishes its runs in the lanes, eight at once and
// without a branch: the scalar steps above, word for word.  That is the
// case for lengths and vector components below 2^30 in magnitude (the
// normalisation then only shifts left, by 29 minus the highest bit) and
// for angles within 32 bits (abs included), which covers every run of the
// stroker but those of absurd coordinates; other blocks take the scalar
// steps.  The tests compare both with the plain build on random inputs.

constexpr SW_FT_Long ft_trig_lane_limit = SW_FT_Long(1) << 30;

inline bool ft_trig_lane_component(SW_FT_Long v)
{
    return v > -ft_trig_lane_limit && v < ft_trig_lane_limit;
}

inline bool ft_trig_lane_angle(SW_FT_Angle a)
{
    return a >= -SW_FT_Angle(INT32_MAX) && a <= SW_FT_Angle(INT32_MAX);
}

// The inputs of a block, one word per lane (the lanes after the block's
// runs hold zeros, which no result is read from).
struct ft_trig_lane_inputs {
    alignas(32) int32_t a[ft_trig_block_lanes]; // length, or x
    alignas(32) int32_t b[ft_trig_block_lanes]; // angle, or y
    alignas(32) int32_t unit[ft_trig_block_lanes]; // all ones for a unit vector
};

#define FT_LANES ZELTRA_TARGET_AVX2 inline

FT_LANES __m256i ft_lanes_load(const int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
FT_LANES void ft_lanes_store(int32_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
FT_LANES __m256i ft_lanes_splat(int32_t k) { return _mm256_set1_epi32(k); }
// b where the mask is set, else a.
FT_LANES __m256i ft_lanes_select(__m256i mask, __m256i b, __m256i a) { return _mm256_blendv_epi8(a, b, mask); }
FT_LANES __m256i ft_lanes_negate(__m256i v) { return _mm256_sub_epi32(_mm256_setzero_si256(), v); }

// ft_highest_bit of each lane for 0 < u < 2^31: the exponent of u as a
// float, one less where rounding to 24 bits carried it up to the next
// power of two.
FT_LANES __m256i ft_lanes_highest_bit(__m256i u)
{
    const __m256i bits = _mm256_castps_si256(_mm256_cvtepi32_ps(u));
    const __m256i e = _mm256_sub_epi32(_mm256_srli_epi32(bits, 23), ft_lanes_splat(127));
    const __m256i power = _mm256_sllv_epi32(ft_lanes_splat(1), e);
    return _mm256_add_epi32(e, _mm256_cmpgt_epi32(power, u));
}

// ft_trig_downscale for |v| < 2^31: the high word of |v| times the scale,
// plus the 2^32 the scalar form adds before its shift, with the sign.
FT_LANES __m256i ft_lanes_downscale(__m256i v)
{
    const __m256i scale = ft_lanes_splat(static_cast<int32_t>(SW_FT_CORDIC_SCALE));
    const __m256i a = _mm256_abs_epi32(v);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a, scale), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), scale);
    const __m256i m = _mm256_add_epi32(_mm256_blend_epi32(even, odd, 0xAA), ft_lanes_splat(1));
    const __m256i sign = _mm256_srai_epi32(v, 31);
    return _mm256_sub_epi32(_mm256_xor_si256(m, sign), sign);
}

// 2^(s - 1) in each lane, 0 where s is 0: the rounding term of a shift
// right by s.
FT_LANES __m256i ft_lanes_half(__m256i s) { return _mm256_srli_epi32(_mm256_sllv_epi32(ft_lanes_splat(1), s), 1); }

// ft_trig_rotated_back of one component: downscaled, then shifted right by
// s >= 0, rounding halves away from zero.
FT_LANES __m256i ft_lanes_rotated_back(__m256i v, __m256i s)
{
    const __m256i d = ft_lanes_downscale(v);
    // -1 where d < 0 and there is a shift.
    const __m256i toward = _mm256_and_si256(_mm256_srai_epi32(d, 31), _mm256_cmpgt_epi32(s, _mm256_setzero_si256()));
    return _mm256_srav_epi32(_mm256_add_epi32(_mm256_add_epi32(d, ft_lanes_half(s)), toward), s);
}

// ft_trig_rotate_quarters: the quarter turns t (modulo 4) that bring each
// angle within [-45, 45] degrees, and the angle left.  Beyond 45 degrees
// either way, ceil((|theta| - 45 degrees) / 90 degrees) turns, found as
// floor((|theta| - 45 degrees - 1) / 2^17 / 45) + 1; the division by 45 of
// a quotient below 2^14 is exact as a product with 23302 shifted by 20.
FT_LANES void ft_lanes_quarters(__m256i& theta, __m256i& t)
{
    const __m256i magnitude = _mm256_abs_epi32(theta);
    const __m256i beyond = _mm256_cmpgt_epi32(magnitude, ft_lanes_splat(SW_FT_ANGLE_45));
    const __m256i q = _mm256_srli_epi32(_mm256_sub_epi32(magnitude, ft_lanes_splat(SW_FT_ANGLE_45 + 1)), 17);
    __m256i k = _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(q, ft_lanes_splat(23302)), 20), ft_lanes_splat(1));
    k = _mm256_and_si256(k, beyond);
    const __m256i turns = ft_lanes_select(_mm256_srai_epi32(theta, 31), ft_lanes_negate(k), k);
    theta = _mm256_sub_epi32(theta, _mm256_mullo_epi32(turns, ft_lanes_splat(SW_FT_ANGLE_90)));
    t = _mm256_and_si256(turns, ft_lanes_splat(3));
}

// The runs of ft_trig_rotate_block (unit vectors and SW_FT_Vector_From_Polar
// mixed, as in.unit says): the rotated vectors in x and y.
FT_LANES void ft_lanes_rotate(const ft_trig_lane_inputs& in, int32_t* out_x, int32_t* out_y)
{
    const __m256i length = ft_lanes_load(in.a), angle = ft_lanes_load(in.b), unit = ft_lanes_load(in.unit);
    const __m256i zero = _mm256_setzero_si256();
    // The start (length shifted to bit 29, or the unit length) and its shift.
    __m256i shift = _mm256_sub_epi32(ft_lanes_splat(SW_FT_CORDIC_NORM_BIT),
                                     ft_lanes_highest_bit(_mm256_abs_epi32(length)));
    shift = _mm256_andnot_si256(unit, shift);
    const __m256i start =
        ft_lanes_select(unit, ft_lanes_splat(static_cast<int32_t>(ft_trig_unit_start)), _mm256_sllv_epi32(length, shift));
    // (start, 0) turned by t quarter turns: (s, 0), (0, s), (-s, 0), (0, -s).
    __m256i theta = angle, t;
    ft_lanes_quarters(theta, t);
    const __m256i odd = _mm256_cmpeq_epi32(_mm256_and_si256(t, ft_lanes_splat(1)), ft_lanes_splat(1));
    const __m256i signed_start = ft_lanes_select(_mm256_cmpgt_epi32(t, ft_lanes_splat(1)), ft_lanes_negate(start), start);
    vec256 x{ft_lanes_select(odd, zero, signed_start)}, y{ft_lanes_select(odd, signed_start, zero)}, th{theta};
    ft_trig_run<false>(x, y, th);
    // Unit vectors: rounded to 16.16.  Polar vectors: downscaled and
    // shifted back, rounding halves away from zero; (length, 0) itself for
    // the angle 0 or the length 0.
    const __m256i bias = ft_lanes_splat(128);
    const __m256i ux = _mm256_srai_epi32(_mm256_add_epi32(x.v, bias), 8);
    const __m256i uy = _mm256_srai_epi32(_mm256_add_epi32(y.v, bias), 8);
    const __m256i plain = _mm256_andnot_si256(
        unit, _mm256_or_si256(_mm256_cmpeq_epi32(angle, zero), _mm256_cmpeq_epi32(length, zero)));
    __m256i rx = ft_lanes_select(plain, length, ft_lanes_rotated_back(x.v, shift));
    __m256i ry = _mm256_andnot_si256(plain, ft_lanes_rotated_back(y.v, shift));
    rx = ft_lanes_select(unit, ux, rx);
    ry = ft_lanes_select(unit, uy, ry);
    ft_lanes_store(out_x, rx);
    ft_lanes_store(out_y, ry);
}

// The runs of ft_trig_atan2_block: the directions, and the lengths of the
// same vectors (SW_FT_Vector_Length).  `rounds` false: every vector lies
// along an axis (or is zero), which needs no rounds.
FT_LANES void ft_lanes_polarize(const ft_trig_lane_inputs& in, bool rounds, int32_t* out_angle, int32_t* out_length)
{
    const __m256i dx = ft_lanes_load(in.a), dy = ft_lanes_load(in.b);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ax = _mm256_abs_epi32(dx), ay = _mm256_abs_epi32(dy);
    const __m256i shift =
        _mm256_sub_epi32(ft_lanes_splat(SW_FT_CORDIC_NORM_BIT), ft_lanes_highest_bit(_mm256_or_si256(ax, ay)));
    const __m256i on_x = _mm256_cmpeq_epi32(dy, zero), on_y = _mm256_cmpeq_epi32(dx, zero);
    // Along an axis: the direction of the sector, the length of the one
    // component.
    const __m256i axis_angle =
        ft_lanes_select(on_x, ft_lanes_select(_mm256_cmpgt_epi32(zero, dx), ft_lanes_splat(-SW_FT_ANGLE_180), zero),
                        ft_lanes_select(_mm256_cmpgt_epi32(zero, dy), ft_lanes_splat(-SW_FT_ANGLE_90),
                                        ft_lanes_splat(SW_FT_ANGLE_90)));
    const __m256i axis_length = ft_lanes_select(on_y, ay, ax);
    const __m256i axis = _mm256_or_si256(on_x, on_y);
    if (!rounds) {
        ft_lanes_store(out_angle, axis_angle);
        ft_lanes_store(out_length, axis_length);
        return;
    }
    // The sector (ft_trig_start_polarization) of the normalised vector.
    const __m256i x = _mm256_sllv_epi32(dx, shift), y = _mm256_sllv_epi32(dy, shift);
    const __m256i nx = ft_lanes_negate(x), ny = ft_lanes_negate(y);
    const __m256i above = _mm256_cmpgt_epi32(y, x);
    const __m256i left = _mm256_cmpgt_epi32(y, nx);   // y > -x
    const __m256i below = _mm256_cmpgt_epi32(nx, y);  // y < -x
    const __m256i first = _mm256_and_si256(above, left);        // 90 degrees
    const __m256i second = _mm256_andnot_si256(left, above);    // +-180 degrees
    const __m256i third = _mm256_andnot_si256(above, below);    // -90 degrees
    const __m256i half_turn =
        ft_lanes_select(_mm256_cmpgt_epi32(y, zero), ft_lanes_splat(SW_FT_ANGLE_180), ft_lanes_splat(-SW_FT_ANGLE_180));
    vec256 rx{ft_lanes_select(first, y, ft_lanes_select(second, nx, ft_lanes_select(third, ny, x)))};
    vec256 ry{ft_lanes_select(first, nx, ft_lanes_select(second, ny, ft_lanes_select(third, x, y)))};
    vec256 th{ft_lanes_select(first, ft_lanes_splat(SW_FT_ANGLE_90),
                              ft_lanes_select(second, half_turn,
                                              ft_lanes_select(third, ft_lanes_splat(-SW_FT_ANGLE_90), zero)))};
    ft_trig_run<true>(rx, ry, th);
    // ft_trig_round_angle and ft_trig_length_of.
    const __m256i up = _mm256_andnot_si256(ft_lanes_splat(31), _mm256_add_epi32(th.v, ft_lanes_splat(16)));
    const __m256i down =
        ft_lanes_negate(_mm256_andnot_si256(ft_lanes_splat(31), _mm256_sub_epi32(ft_lanes_splat(16), th.v)));
    const __m256i angle = ft_lanes_select(_mm256_cmpgt_epi32(zero, th.v), down, up);
    const __m256i length = _mm256_srav_epi32(_mm256_add_epi32(ft_lanes_downscale(rx.v), ft_lanes_half(shift)), shift);
    ft_lanes_store(out_angle, ft_lanes_select(axis, axis_angle, angle));
    ft_lanes_store(out_length, ft_lanes_select(axis, axis_length, length));
}

#undef FT_LANES

// Blocks of ft_trig_rotate_block, ft_trig_from_polar_block and
// ft_trig_cos_block in the lanes: false when an input is out of their
// range or the processor has no AVX2.
template <typename Input>
bool ft_trig_rotate_in_lanes(int n, Input input, int32_t* x, int32_t* y)
{
    ft_trig_lane_inputs in = {};
    for (int k = 0; k < n; ++k) {
        SW_FT_Fixed length;
        SW_FT_Angle angle;
        bool unit;
        input(k, length, angle, unit);
        if (!ft_trig_lane_angle(angle) || (!unit && !ft_trig_lane_component(length)))
            return false;
        in.a[k] = unit ? 0 : static_cast<int32_t>(length);
        in.b[k] = static_cast<int32_t>(angle);
        in.unit[k] = unit ? -1 : 0;
    }
    return zeltra_wider_part(true, [&](auto) ZELTRA_INLINE_LAMBDA {
        ft_lanes_rotate(in, x, y);
        return true;
    }, false);
}

// A block of ft_trig_atan2_block in the lanes; false when a component is
// out of their range or the processor has no AVX2.
bool ft_trig_atan2_in_lanes(int n, const SW_FT_Vector* d, SW_FT_Angle* out, SW_FT_Fixed* length)
{
    ft_trig_lane_inputs in = {};
    bool rounds = false;
    for (int k = 0; k < n; ++k) {
        if (!ft_trig_lane_component(d[k].x) || !ft_trig_lane_component(d[k].y))
            return false;
        in.a[k] = static_cast<int32_t>(d[k].x);
        in.b[k] = static_cast<int32_t>(d[k].y);
        rounds = rounds || (d[k].x != 0 && d[k].y != 0);
    }
    alignas(32) int32_t angles[ft_trig_block_lanes], lengths[ft_trig_block_lanes];
    if (!zeltra_wider_part(true, [&](auto) ZELTRA_INLINE_LAMBDA {
            ft_lanes_polarize(in, rounds, angles, lengths);
            return true;
        }, false))
        return false;
    for (int k = 0; k < n; ++k)
        out[k] = angles[k];
    if (length)
        for (int k = 0; k < n; ++k)
            length[k] = lengths[k];
    return true;
}
#endif // ZELTRA_AVX2

// Up to eight SW_FT_Vector_From_Polar at once.
void ft_trig_from_polar_block(int n, const SW_FT_Fixed* length, const SW_FT_Angle* angle, SW_FT_Vector* out)
{
#if ZELTRA_AVX2
    alignas(32) int32_t x[ft_trig_block_lanes], y[ft_trig_block_lanes];
    const auto input = [&](int k, SW_FT_Fixed& l, SW_FT_Angle& a, bool& unit) {
        l = length[k];
        a = angle[k];
        unit = false;
    };
    if (ft_trig_rotate_in_lanes(n, input, x, y)) {
        for (int k = 0; k < n; ++k)
            out[k] = {x[k], y[k]};
        return;
    }
#endif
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
#if ZELTRA_AVX2
    if (ft_trig_atan2_in_lanes(n, d, out, length))
        return;
#endif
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
#if ZELTRA_AVX2
    alignas(32) int32_t x[ft_trig_block_lanes], y[ft_trig_block_lanes];
    const auto input = [&](int k, SW_FT_Fixed& l, SW_FT_Angle& a, bool& unit) {
        l = r[k].length;
        a = r[k].angle;
        unit = r[k].unit;
    };
    if (ft_trig_rotate_in_lanes(n, input, x, y)) {
        for (int k = 0; k < n; ++k)
            out[k] = {x[k], y[k]};
        return;
    }
#endif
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
#if ZELTRA_AVX2
    alignas(32) int32_t x[ft_trig_block_lanes], y[ft_trig_block_lanes];
    const auto input = [&](int k, SW_FT_Fixed& l, SW_FT_Angle& a, bool& unit) {
        l = 0;
        a = angle[k];
        unit = true;
    };
    if (ft_trig_rotate_in_lanes(n, input, x, y)) {
        for (int k = 0; k < n; ++k)
            out[k] = x[k]; // the x of the unit vector
        return;
    }
#endif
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
    return ft_trig_angle_diff(angle1, angle2);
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

namespace {

// The memo's set for a rotation on a multiple of 45 degrees; -1 for other
// angles, which are not remembered.
inline int ft_trig_memo_set(const ft_trig_rotation& r)
{
    // A multiple of 45 degrees is one of whole degrees first (16.16).
    if ((r.angle & 0xFFFF) != 0 || r.angle % SW_FT_ANGLE_45 != 0)
        return -1;
    const uint32_t turns = static_cast<uint32_t>(r.angle / SW_FT_ANGLE_45);
    uint32_t h = static_cast<uint32_t>(r.length) ^ ((turns * 2 + uint32_t(r.unit)) * 0x9E3779B1u);
    // Every bit of the key into the low bits.
    h = (h ^ (h >> 16)) * 0x85EBCA6Bu;
    h = (h ^ (h >> 13)) * 0xC2B2AE35u;
    return static_cast<int>((h ^ (h >> 16)) % ft_trig_memo::kSets);
}

inline bool ft_trig_memo_holds(const ft_trig_memo::entry& e, const ft_trig_rotation& r)
{
    return e.used && e.length == r.length && e.angle == r.angle && e.unit == r.unit;
}

} // namespace

void ft_trig_rotate_remembered(ft_trig_memo* memo, int n, const ft_trig_rotation* r, SW_FT_Vector* out)
{
    ft_trig_in_blocks(n, [&](int i, int count) {
        int sets[ft_trig_block_lanes];
        bool any = false;
        for (int k = 0; k < count; ++k) {
            sets[k] = ft_trig_memo_set(r[i + k]);
            any = any || sets[k] >= 0;
        }
        if (!any) { // nothing to look up or keep: the block as it is
            ft_trig_rotate_block(count, r + i, out + i);
            return;
        }
        ft_trig_rotation missed[ft_trig_block_lanes];
        int where[ft_trig_block_lanes], missed_sets[ft_trig_block_lanes];
        int misses = 0;
        for (int k = i; k < i + count; ++k) {
            const int set = sets[k - i];
            if (set >= 0) {
                ft_trig_memo::entry* ways = memo->entries[set];
                if (ft_trig_memo_holds(ways[0], r[k])) {
                    out[k] = ways[0].out;
                    continue;
                }
                if (ft_trig_memo_holds(ways[1], r[k])) {
                    out[k] = ways[1].out;
                    continue;
                }
            }
            missed[misses] = r[k];
            where[misses] = k;
            missed_sets[misses++] = set;
        }
        if (misses == 0)
            return;
        SW_FT_Vector found[ft_trig_block_lanes];
        ft_trig_rotate_block(misses, missed, found);
        for (int j = 0; j < misses; ++j) {
            out[where[j]] = found[j];
            if (missed_sets[j] >= 0) {
                // The newest in way 0, the one before it in way 1.
                ft_trig_memo::entry* ways = memo->entries[missed_sets[j]];
                ways[1] = ways[0];
                ways[0] = {missed[j].length, missed[j].angle, found[j], missed[j].unit, true};
            }
        }
    });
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
