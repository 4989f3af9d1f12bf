// zeltra-blend.cpp - compositing: the four operators applied to a solid
// colour or to a row of source pixels, and the colour, gradient and texture
// fillers that feed them from a span list.
//
// Pixels are premultiplied ARGB words.  All channel arithmetic works on two
// channels per 32-bit multiply (blue/red in one word, green/alpha in the
// other), or one channel per 16-bit lane in the vector kernels, with the
// rounding shifts of pixel_scale: no pixel loop divides.  Only the
// gradient colour tables premultiply their entries by a true division by
// 255, once per entry.
//
// The kernels are written once over the vector types of zeltra-simd.h and
// run at the widest width the processor has; every width computes the
// words of the scalar formulas.  The tests compile this unit once more
// with ZELTRA_NO_AVX2 and once with ZELTRA_PLAIN (no SIMD and none of the
// shortcuts that the arithmetic does not need) and compare both with the
// library.
#include "zeltra-private.h"
#include "zeltra-simd.h"

#include <math.h>

ZELTRA_VARIANT_BEGIN
namespace {

#if ZELTRA_PLAIN
constexpr bool kPlain = true;
#else
constexpr bool kPlain = false;
#endif

// ---------------------------------------------------------------------------
// Channel arithmetic
// ---------------------------------------------------------------------------

inline uint32_t alpha_of(uint32_t p) { return p >> 24; }

// Every channel of p times a / 255, rounded as (c*a + (c*a >> 8) + 128) >> 8.
// This is not exactly c*a/255 rounded (152 * 229 gives 136, not 137), but
// it is exact for a = 255 and for c = 255, and needs no division.
inline uint32_t pixel_scale(uint32_t p, uint32_t a)
{
    uint32_t t = (p & 0x00FF00FFu) * a;
    t = ((t + ((t >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    uint32_t u = ((p >> 8) & 0x00FF00FFu) * a;
    u = (u + ((u >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
    return u | t;
}

// p * a + q * b per channel with a + b = 255, one rounding for the sum.
inline uint32_t pixel_mix(uint32_t p, uint32_t a, uint32_t q, uint32_t b)
{
    uint32_t t = (p & 0x00FF00FFu) * a + (q & 0x00FF00FFu) * b;
    t = ((t + ((t >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    uint32_t u = ((p >> 8) & 0x00FF00FFu) * a + ((q >> 8) & 0x00FF00FFu) * b;
    u = (u + ((u >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
    return u | t;
}

// One 8-bit value times a / 255 with the rounding of pixel_scale.
inline uint32_t scale8(uint32_t v, uint32_t a)
{
    uint32_t t = v * a;
    return (t + (t >> 8) + 128) >> 8;
}

// ---------------------------------------------------------------------------
// Conversions that never hand an out-of-range double to the integer
// conversion: NaN becomes 0, values beyond the type saturate.  In range
// they truncate towards zero like a plain cast.
// ---------------------------------------------------------------------------

inline int32_t trunc_i32(double v)
{
    if (v > -2147483649.0 && v < 2147483648.0)
        return static_cast<int32_t>(v);
    if (v != v)
        return 0;
    return v < 0 ? INT32_MIN : INT32_MAX;
}

// Saturates at +-2^limit_bits.
inline int64_t trunc_i64(double v, int limit_bits)
{
    const double limit = static_cast<double>(int64_t(1) << limit_bits);
    if (v > -limit && v < limit)
        return static_cast<int64_t>(v);
    if (v != v)
        return 0;
    return v < 0 ? -(int64_t(1) << limit_bits) : (int64_t(1) << limit_bits);
}

// A double in 0..255 becomes an 8-bit channel by truncation towards zero;
// out-of-range values (an opacity or colour component beyond 0..1) keep
// the low 8 bits, the same on every target, instead of an undefined
// conversion.
inline uint32_t low8(double v) { return static_cast<uint32_t>(trunc_i32(v)) & 0xFFu; }

// Remainder with the sign of the divisor (divisor > 0).
inline int64_t floor_mod(int64_t v, int64_t m)
{
    int64_t r = v % m;
    return r < 0 ? r + m : r;
}

// ---------------------------------------------------------------------------
// The same arithmetic on vectors of pixels (zeltra-simd.h), each channel
// widened to a 16-bit lane of its own.  There c*a + (c*a >> 8) + 128 never
// exceeds 65407, so the lane arithmetic is bit for bit the word arithmetic
// above, at every width.
// ---------------------------------------------------------------------------

// Per 16-bit lane (v + (v >> 8) + 128) >> 8, the rounding of pixel_scale.
template <typename V>
ZELTRA_ALWAYS_INLINE V round255(V v)
{
    return srl16<8>(add16(add16(v, srl16<8>(v)), V::splat16(128)));
}

// pixel_scale of each pixel of p by a factor in 16-bit lanes: lo for the
// pixels that widen_lo8 widens, hi for the others (see alphas).
template <typename V>
ZELTRA_ALWAYS_INLINE V scale(V p, V lo, V hi)
{
    return narrow16(round255(mul16(widen_lo8(p), lo)), round255(mul16(widen_hi8(p), hi)));
}
template <typename V>
ZELTRA_ALWAYS_INLINE V scale(V p, V f)
{
    return scale(p, f, f);
}

// pixel_mix of each pixel: p * a + q * b <= 255 * 255 still fits a lane.
template <typename V>
ZELTRA_ALWAYS_INLINE V mix(V p, V a, V q, V b)
{
    return narrow16(round255(add16(mul16(widen_lo8(p), a), mul16(widen_lo8(q), b))),
                    round255(add16(mul16(widen_hi8(p), a), mul16(widen_hi8(q), b))));
}

// scale8 of 16-bit lanes.
template <typename V>
ZELTRA_ALWAYS_INLINE V scale8(V v, V a)
{
    return round255(mul16(v, a));
}

// 255 - v per 16-bit lane.
template <typename V>
ZELTRA_ALWAYS_INLINE V inverse(V v)
{
    return sub16(V::splat16(255), v);
}

// A factor per pixel (a, one 32-bit lane each, below 256) over the four
// 16-bit lanes of that pixel, lined up with scale's factors: lo for the
// pixels widen_lo8 takes, hi for the others; alphas does it with the alpha
// of each pixel of p.
template <typename V>
ZELTRA_ALWAYS_INLINE void factors(V a, V& lo, V& hi)
{
    a = a | sll32<16>(a); // a a per pixel
    lo = interleave_lo32(a, a);
    hi = interleave_hi32(a, a);
}
template <typename V>
ZELTRA_ALWAYS_INLINE void alphas(V p, V& lo, V& hi)
{
    factors(srl32<24>(p), lo, hi); // 0 a 0 a ... in 16-bit lanes
}

// d scaled per pixel by factor(alpha of the same pixel of s).
template <typename V, typename Factor>
ZELTRA_ALWAYS_INLINE V scale_by_alpha(V s, V d, Factor factor)
{
    V lo, hi;
    alphas(s, lo, hi);
    return scale(d, factor(lo), factor(hi));
}

// s + d * (255 - alpha(s)).
template <typename V>
ZELTRA_ALWAYS_INLINE V over(V s, V d)
{
    return add32(s, scale_by_alpha(s, d, [](V a) ZELTRA_INLINE_LAMBDA { return inverse(a); }));
}

template <typename V>
ZELTRA_ALWAYS_INLINE bool all_opaque(V s)
{
    const V top = V::splat32(0xFF000000u);
    return all_set(eq32(s & top, top));
}

// ---------------------------------------------------------------------------
// Operators as functors: a solid operator maps a destination pixel, a span
// operator a source and a destination pixel; each has the formula for one
// word and for a vector of them.  Everything that depends only on the
// colour or on const_alpha is a member, worked out once per call (the
// vector forms splat the members, which the compilers hoist out of the
// loops).  A new operator is one more such functor and its table entries.
// ---------------------------------------------------------------------------

struct op_fill {            // d = k
    uint32_t k;
    uint32_t operator()(uint32_t) const { return k; }
    template <typename V> ZELTRA_ALWAYS_INLINE V operator()(V) const { return V::splat32(k); }
};
struct op_add_scaled {      // d = k + d * f
    uint32_t k, f;
    uint32_t operator()(uint32_t d) const { return k + pixel_scale(d, f); }
    template <typename V> ZELTRA_ALWAYS_INLINE V operator()(V d) const { return add32(V::splat32(k), scale(d, V::splat16(f))); }
};
struct op_scale {           // d = d * f
    uint32_t f;
    uint32_t operator()(uint32_t d) const { return pixel_scale(d, f); }
    template <typename V> ZELTRA_ALWAYS_INLINE V operator()(V d) const { return scale(d, V::splat16(f)); }
};

struct op_source_mix {      // d = s * ca + d * (255 - ca)
    uint32_t ca, ica;
    explicit op_source_mix(uint32_t c) : ca(c), ica(255 - c) {}
    uint32_t operator()(uint32_t s, uint32_t d) const { return pixel_mix(s, ca, d, ica); }
    template <typename V> ZELTRA_ALWAYS_INLINE V operator()(V s, V d) const { return mix(s, V::splat16(ca), d, V::splat16(ica)); }
};
// Full coverage: d = s + d * (255 - alpha(s)).  Opaque sources store and
// transparent ones keep d, which is what the formula gives them too
// (d * 0 = 0, 0 + d * 255 = d); a vector takes the shortcut when all its
// pixels allow it.
struct op_source_over {
    uint32_t operator()(uint32_t s, uint32_t d) const
    {
        if (s >= 0xFF000000u)
            return s;
        if (s == 0)
            return d;
        return s + pixel_scale(d, 255 - alpha_of(s));
    }
    template <typename V> ZELTRA_ALWAYS_INLINE V operator()(V s, V d) const
    {
        if (all_opaque(s))
            return s;
        if (all_set(eq32(s, V::zero())))
            return d;
        return over(s, d);
    }
};
struct op_source_over_ca {  // s' = s * ca; d = s' + d * (255 - alpha(s'))
    uint32_t ca;
    explicit op_source_over_ca(uint32_t c) : ca(c) {}
    uint32_t operator()(uint32_t s, uint32_t d) const
    {
        uint32_t k = pixel_scale(s, ca);
        return k + pixel_scale(d, 255 - alpha_of(k));
    }
    template <typename V> ZELTRA_ALWAYS_INLINE V operator()(V s, V d) const { return over(scale(s, V::splat16(ca)), d); }
};
struct op_destination_in {  // d = d * alpha(s)
    uint32_t operator()(uint32_t s, uint32_t d) const { return pixel_scale(d, alpha_of(s)); }
    template <typename V> ZELTRA_ALWAYS_INLINE V operator()(V s, V d) const
    {
        return scale_by_alpha(s, d, [](V a) ZELTRA_INLINE_LAMBDA { return a; });
    }
};
struct op_destination_in_ca { // d = d * (alpha(s) * ca + 255 - ca)
    uint32_t ca, ica;
    explicit op_destination_in_ca(uint32_t c) : ca(c), ica(255 - c) {}
    uint32_t operator()(uint32_t s, uint32_t d) const { return pixel_scale(d, scale8(alpha_of(s), ca) + ica); }
    template <typename V> ZELTRA_ALWAYS_INLINE V operator()(V s, V d) const
    {
        const V c = V::splat16(ca), ic = V::splat16(ica);
        return scale_by_alpha(s, d, [=](V a) ZELTRA_INLINE_LAMBDA { return add16(scale8(a, c), ic); });
    }
};
struct op_destination_out { // d = d * (255 - alpha(s))
    uint32_t operator()(uint32_t s, uint32_t d) const { return pixel_scale(d, 255 - alpha_of(s)); }
    template <typename V> ZELTRA_ALWAYS_INLINE V operator()(V s, V d) const
    {
        return scale_by_alpha(s, d, [](V a) ZELTRA_INLINE_LAMBDA { return inverse(a); });
    }
};
struct op_destination_out_ca { // d = d * ((255 - alpha(s)) * ca + 255 - ca)
    uint32_t ca, ica;
    explicit op_destination_out_ca(uint32_t c) : ca(c), ica(255 - c) {}
    uint32_t operator()(uint32_t s, uint32_t d) const
    {
        return pixel_scale(d, scale8(255 - alpha_of(s), ca) + ica);
    }
    template <typename V> ZELTRA_ALWAYS_INLINE V operator()(V s, V d) const
    {
        const V c = V::splat16(ca), ic = V::splat16(ica);
        return scale_by_alpha(s, d, [=](V a) ZELTRA_INLINE_LAMBDA { return add16(scale8(inverse(a), c), ic); });
    }
};

// ---------------------------------------------------------------------------
// The operators after the first four: the rest of the Porter-Duff set and
// the separable blend modes (source-over compositing).
//
// Per channel, with s and d the source and destination channel, as and ad
// their alphas, all 0..255 and premultiplied, every operator but add is
//     n = s * fa + d * fb + t
// in units of 1/255^2: fa = fa0 + fa1 * ad and fb = fb0 + fb1 * as from its
// row of kBlendFormulas, t its blend term (0 for Porter-Duff).  The alpha
// channel takes the same fa and fb with t = as * ad for the blend modes.
// The channel is round255(n) = (n + (n >> 8) + 128) >> 8, the rounding of
// pixel_scale; add is min(s + d, 255).  For valid pixels n is a whole
// number in [0, alpha's n], so 16-bit lanes with wrapping arithmetic hold
// the result of the products and sums exactly.  color_dodge and
// color_burn take their quotient rounded down (quotient_channel16), which
// keeps n whole.  soft_light's quotients by the destination and its root
// are rounded down too; it computes its whole n in single-precision lanes
// (soft_light_term), where integers below 2^24 are exact, and cuts it to
// [0, alpha's n] before round255.
// ---------------------------------------------------------------------------

// The kernels: the Porter-Duff rows (their formula is data) and one for
// each blend mode.
enum blend_kernel : int32_t {
    kPorterDuff, kMultiply, kScreen, kOverlay, kDarken, kLighten, kColorDodge, kColorBurn, kHardLight,
    kSoftLight, kDifference, kExclusion,
    kQuotient // color_dodge or color_burn by the formula's kernel (in no row of kBlendFormulas)
};

// The modes computed in single-precision lanes (whole numbers there).
constexpr bool in_floats(blend_kernel k) { return k == kSoftLight; }
// The modes that divide by the source (quotient_source).
constexpr bool divides(blend_kernel k) { return k == kColorDodge || k == kColorBurn || k == kQuotient; }
// The modes whose loops work out a part of the source apart, once per span
// for a solid colour.
[[maybe_unused]] constexpr bool has_source_part(blend_kernel k) { return in_floats(k) || divides(k); }

// The numbers of one operator, as 16-bit lanes (0xFFFF is -1): the
// Porter-Duff factors, and `add` (not 0) for min(s + d, 255).
struct blend_formula {
    uint16_t fa0, fa1, fb0, fb1, add;
    blend_kernel kernel;
};

// Indexed by operator - kFirstBlendOperator.
constexpr int32_t kFirstBlendOperator = zeltra_operator_clear;
constexpr uint16_t kMinus1 = 0xFFFF;
constexpr uint16_t kAll = 0xFFFF;
constexpr blend_formula kBlendFormulas[] = {
    // fa0, fa1, fb0, fb1, add, kernel
    {0, 0, 0, 0, 0, kPorterDuff},                 // clear:    0
    {0, 0, 255, 0, 0, kPorterDuff},               // dst:      d
    {255, kMinus1, 255, 0, 0, kPorterDuff},       // dst_over: s (1 - ad) + d
    {0, 1, 0, 0, 0, kPorterDuff},                 // src_in:   s ad
    {255, kMinus1, 0, 0, 0, kPorterDuff},         // src_out:  s (1 - ad)
    {0, 1, 255, kMinus1, 0, kPorterDuff},         // src_atop: s ad + d (1 - as)
    {255, kMinus1, 0, 1, 0, kPorterDuff},         // dst_atop: s (1 - ad) + d as
    {255, kMinus1, 255, kMinus1, 0, kPorterDuff}, // xor:      s (1 - ad) + d (1 - as)
    {0, 0, 0, 0, kAll, kPorterDuff},              // add:      min(s + d, 1)
    // The blend modes: s (1 - ad) + d (1 - as) + t, t in blend_channel16,
    // quotient_channel16 and soft_light_term.
    {0, 0, 0, 0, 0, kMultiply},   {0, 0, 0, 0, 0, kScreen},     {0, 0, 0, 0, 0, kOverlay},
    {0, 0, 0, 0, 0, kDarken},     {0, 0, 0, 0, 0, kLighten},    {0, 0, 0, 0, 0, kColorDodge},
    {0, 0, 0, 0, 0, kColorBurn},  {0, 0, 0, 0, 0, kHardLight},  {0, 0, 0, 0, 0, kSoftLight},
    {0, 0, 0, 0, 0, kDifference}, {0, 0, 0, 0, 0, kExclusion},
};
constexpr int32_t kOperatorCount = kFirstBlendOperator + sizeof kBlendFormulas / sizeof *kBlendFormulas;
static_assert(kOperatorCount == zeltra_operator_exclusion + 1, "one formula per operator");

// One 16-bit lane in a scalar, with the wrapping arithmetic of the vector
// lanes, so that the formulas below are written once for both.  Only the
// word form uses it, and only the plain variant has a word form that runs.
struct lane16 {
    uint32_t v;
    static lane16 splat16(uint32_t k) { return {k & 0xFFFF}; }
};
[[maybe_unused]] inline lane16 add16(lane16 a, lane16 b) { return {(a.v + b.v) & 0xFFFF}; }
[[maybe_unused]] inline lane16 sub16(lane16 a, lane16 b) { return {(a.v - b.v) & 0xFFFF}; }
[[maybe_unused]] inline lane16 mul16(lane16 a, lane16 b) { return {(a.v * b.v) & 0xFFFF}; }
template <int N> inline lane16 srl16(lane16 a) { return {a.v >> N}; }
[[maybe_unused]] inline lane16 operator&(lane16 a, lane16 b) { return {a.v & b.v}; }
[[maybe_unused]] inline lane16 operator^(lane16 a, lane16 b) { return {a.v ^ b.v}; }
[[maybe_unused]] inline lane16 operator|(lane16 a, lane16 b) { return {a.v | b.v}; }
[[maybe_unused]] inline lane16 gt16(lane16 a, lane16 b) // signed, as the vector compare
{
    return {static_cast<int16_t>(a.v) > static_cast<int16_t>(b.v) ? 0xFFFFu : 0u};
}
[[maybe_unused]] inline lane16 mulhi_u16(lane16 a, lane16 b) { return {a.v * b.v >> 16}; }
[[maybe_unused]] inline lane16 adds_u16(lane16 a, lane16 b) { return {a.v + b.v < 0xFFFF ? a.v + b.v : 0xFFFFu}; }
[[maybe_unused]] inline lane16 subs_u16(lane16 a, lane16 b) { return {a.v > b.v ? a.v - b.v : 0u}; }
[[maybe_unused]] inline lane16 min_u16(lane16 a, lane16 b) { return a.v < b.v ? a : b; }
[[maybe_unused]] inline lane16 max_u16(lane16 a, lane16 b) { return a.v > b.v ? a : b; }

// m ? a : b per lane, m all ones or zero.
template <typename L>
ZELTRA_ALWAYS_INLINE L select16(L m, L a, L b)
{
    return b ^ ((a ^ b) & m);
}

// The constants of one operator in 16-bit lanes, L a vector type or lane16;
// `alpha` holds all ones in the alpha lanes and 0 in the others.
template <typename L>
struct blend_lanes {
    L fa0, fa1, fb0, fb1, alpha;
    bool add;
    ZELTRA_ALWAYS_INLINE blend_lanes(const blend_formula& f, L alpha_lanes)
        : fa0(L::splat16(f.fa0)), fa1(L::splat16(f.fa1)), fb0(L::splat16(f.fb0)), fb1(L::splat16(f.fb1)),
          alpha(alpha_lanes), add(f.add != 0)
    {
    }
};

// n of one channel in 16-bit lanes: the factors and the blend term t, the
// W3C blend function B(cs, cb) times as ad (cs = s / as, cb = d / ad)
// multiplied out.  Where t does not come to as ad in the alpha lanes, the
// part that does is added there.
template <blend_kernel Kernel, typename L>
ZELTRA_ALWAYS_INLINE L blend_channel16(L s, L as, L d, L ad, const blend_lanes<L>& k)
{
    auto twice = [](L v) ZELTRA_INLINE_LAMBDA { return add16(v, v); };
    auto sad = [&]() ZELTRA_INLINE_LAMBDA { return mul16(s, ad); };
    auto das = [&]() ZELTRA_INLINE_LAMBDA { return mul16(d, as); };
    // cs <= 1/2 (hard light) or cb <= 1/2 (overlay): 2 s d, else as ad - 2 (ad - d)(as - s).
    auto hard = [&](L high) ZELTRA_INLINE_LAMBDA {
        return select16(high, sub16(mul16(as, ad), twice(mul16(sub16(ad, d), sub16(as, s)))),
                        twice(mul16(s, d)));
    };
    L t = L::splat16(0);
    switch (Kernel) {
    case kMultiply:   t = mul16(s, d); break;                                      // cs cb
    case kScreen:     t = sub16(add16(sad(), das()), mul16(s, d)); break;          // cs + cb - cs cb
    case kOverlay:    t = hard(gt16(twice(d), ad)); break;                    // hard_light(cb, cs)
    case kDarken:     t = min_u16(sad(), das()); break;                            // min(cs, cb)
    case kLighten:    t = max_u16(sad(), das()); break;                            // max(cs, cb)
    case kHardLight:  t = hard(gt16(twice(s), as)); break;
    case kDifference: {                                                            // |cs - cb|
        const L a = sad(), b = das(), m = min_u16(a, b);
        t = add16(sub16(add16(a, b), twice(m)), m & k.alpha);
        break;
    }
    case kExclusion: {                                                             // cs + cb - 2 cs cb
        const L sd = mul16(s, d);
        t = add16(sub16(add16(sad(), das()), twice(sd)), sd & k.alpha);
        break;
    }
    default:
        break;
    }
    // The blend modes' factors are always 1 - ad and 1 - as.
    const L fa = Kernel == kPorterDuff ? add16(k.fa0, mul16(k.fa1, ad)) : sub16(L::splat16(255), ad);
    const L fb = Kernel == kPorterDuff ? add16(k.fb0, mul16(k.fb1, as)) : sub16(L::splat16(255), as);
    return add16(add16(mul16(s, fa), mul16(d, fb)), t);
}

// The alpha lanes of the pixels that widen_lo8 and widen_hi8 spread out.
template <typename V>
ZELTRA_ALWAYS_INLINE V alpha_lanes()
{
    return interleave_lo32(V::zero(), V::splat32(0xFFFF0000u));
}

template <blend_kernel Kernel, typename V>
ZELTRA_ALWAYS_INLINE V blend_pixels16(V s, V d, const blend_lanes<V>& k)
{
    if (Kernel == kPorterDuff && k.add) // the same for every block of a call
        return adds_u8(s, d);
    V as_lo, as_hi, ad_lo, ad_hi;
    alphas(s, as_lo, as_hi);
    alphas(d, ad_lo, ad_hi);
    return narrow16(round255(blend_channel16<Kernel>(widen_lo8(s), as_lo, widen_lo8(d), ad_lo, k)),
                    round255(blend_channel16<Kernel>(widen_hi8(s), as_hi, widen_hi8(d), ad_hi, k)));
}

template <blend_kernel Kernel>
inline uint32_t blend_pixel16(uint32_t s, uint32_t d, const blend_formula& f)
{
    const blend_lanes<lane16> colour(f, lane16{0}), alpha(f, lane16{0xFFFF});
    uint32_t out = 0;
    const lane16 as{s >> 24}, ad{d >> 24};
    for (int shift = 0; shift < 32; shift += 8) {
        const lane16 sc{(s >> shift) & 0xFF}, dc{(d >> shift) & 0xFF};
        uint32_t r = round255(blend_channel16<Kernel>(sc, as, dc, ad, shift == 24 ? alpha : colour)).v;
        if (Kernel == kPorterDuff && f.add)
            r = sc.v + dc.v < 255 ? sc.v + dc.v : 255;
        out |= r << shift;
    }
    return out;
}

// color_dodge and color_burn, whose quotients divide by the source: per
// colour channel, in units of 1/255^2,
//     dodge: t = min(as ad, floor(d as^2 / (as - s)))         cb / (1 - cs)
//     burn:  t = as ad - min(as ad, floor((ad - d) as^2 / s))   (1 - cb) / cs
// x = d or ad - d times the source's quotient as^2 / q (q = as - s or s),
// from its whole part a and its fraction rounded up to 16 bits f:
// x a + (x f >> 16) is exactly floor(x as^2 / q) for every x <= 255,
// because the true fraction x (as^2 mod q) / q stays at least 1/q >= 1/255
// short of the next whole number and rounding f up adds less than
// 255 / 2^16 < 1/255.  The sum saturates at 2^16 - 1 and is set to 2^16 - 1
// beyond x = limit = ceil(255 q / as) - 1, from where the quotient passes
// 255 as >= as ad: the min is as ad there anyway, and every x whose x a
// leaves 16 bits is beyond it.  q = 0 (dodge's cs >= 1, burn's cs = 0)
// takes a = 2^16 - 1, f = 0 and limit 0: as ad for every x > 0, and so do
// the alpha lanes, where the term comes to as ad.
struct quotient_factors {
    uint32_t a, f, limit; // 16 bits each
};

// floor(2^16 / v) for v = 2..255, and 2^16 - 1 for 1: the divisions of the
// factors (a row has a pixel's worth at every pixel) as products.
struct reciprocal_table {
    uint16_t m[256];
    constexpr reciprocal_table() : m()
    {
        m[1] = 0xFFFF;
        for (uint32_t v = 2; v < 256; ++v)
            m[v] = static_cast<uint16_t>(65536 / v);
    }
};
constexpr reciprocal_table kReciprocals;

// floor(x / v) and the remainder, x < 2^16, v = 1..255: x m / 2^16 falls
// short of x / v by less than x / 2^16 < 1 (v = 1 too), so one step
// corrects it.  divide_lanes is the same in 16-bit lanes.
inline uint32_t divide16(uint32_t x, uint32_t v, uint32_t* rest)
{
    uint32_t q = (x * kReciprocals.m[v]) >> 16;
    uint32_t r = x - q * v;
    if (r >= v) {
        ++q;
        r -= v;
    }
    *rest = r;
    return q;
}

// One channel's factors: s and as of the source, alpha for the alpha lane.
inline quotient_factors quotient_factors_of(bool burn, uint32_t s, uint32_t as, bool alpha)
{
    const uint32_t q = alpha ? 0 : burn ? s : as > s ? as - s : 0;
    if (q == 0)
        return {0xFFFF, 0, 0};
    // a = floor(as^2 / q); f = ceil(2^16 (as^2 mod q) / q) a byte at a time.
    // q is at most as here (burn's s above as makes no valid pixel: any
    // factors will do).
    uint32_t b, r1, r2, unused;
    const uint32_t a = divide16(as * as, q, &b);
    const uint32_t f1 = divide16(b << 8, q, &r1), f2 = divide16(r1 << 8, q, &r2);
    const uint32_t limit = as == 0 ? 0 : divide16(255 * q + as - 1, as, &unused) - 1;
    return {a, (f1 << 8) + f2 + (r2 != 0), limit};
}

// The factors of a pixel's four lanes, each as two words (lanes 0-1, 2-3).
// Out of line, as every kernel and width needs it.
struct quotient_words {
    uint32_t w[3][2]; // a, f, limit
};

ZELTRA_NOINLINE quotient_words quotient_words_of(bool burn, uint32_t p)
{
    quotient_factors f[4];
#pragma GCC unroll 1 // one copy of the divisions: the channels overlap anyway
    for (int c = 0; c < 4; ++c)
        f[c] = quotient_factors_of(burn, (p >> (8 * c)) & 0xFF, p >> 24, c == 3);
    quotient_words w;
    for (int h = 0; h < 2; ++h) {
        w.w[0][h] = f[2 * h].a | f[2 * h + 1].a << 16;
        w.w[1][h] = f[2 * h].f | f[2 * h + 1].f << 16;
        w.w[2][h] = f[2 * h].limit | f[2 * h + 1].limit << 16;
    }
    return w;
}

template <typename L>
ZELTRA_ALWAYS_INLINE L divide_lanes(L x, L v, L m, L* rest)
{
    const L q = mulhi_u16(x, m), r = sub16(x, mul16(q, v));
    const L over = gt16(r, sub16(v, L::splat16(1))); // r < 2 v <= 510
    *rest = sub16(r, v & over);
    return sub16(q, over);
}

#if ZELTRA_SSE2
// reciprocal_table's entries for the lanes of v.
ZELTRA_ALWAYS_INLINE vec128 reciprocals_of(vec128 v)
{
    uint16_t lanes[8];
    store(lanes, v);
    for (uint16_t& lane : lanes)
        lane = kReciprocals.m[lane & 0xFF];
    return vec128::load(lanes);
}

// quotient_factors_of in the lanes of half a block of a row (s, as
// widened).  Out of line: a row's blocks alone take it, twice a block.
ZELTRA_NOINLINE void quotient_factor_lanes(bool burn, vec128 s, vec128 as, vec128* a, vec128* f, vec128* limit)
{
    using V = vec128;
    const V colour = alpha_lanes<V>() ^ V::splat16(0xFFFF);
    const V q = (burn ? s : subs_u16(as, s)) & colour, one = V::splat16(1);
    const V mq = reciprocals_of(q);
    V b, r1, r2, unused;
    const V whole = divide_lanes(mul16(as, as), q, mq, &b);
    const V f1 = divide_lanes(mul16(b, V::splat16(256)), q, mq, &r1);
    const V f2 = divide_lanes(mul16(r1, V::splat16(256)), q, mq, &r2);
    const V steps = divide_lanes(add16(mul16(q, V::splat16(255)), sub16(as, one)), as, reciprocals_of(as), &unused);
    const V divides = gt16(q, V::zero()); // q = 0: 2^16 - 1, 0, 0
    *a = select16(divides, whole, V::splat16(0xFFFF));
    *f = add16(add16(mul16(f1, V::splat16(256)), f2), srl16<15>(sub16(V::zero(), r2))) & divides;
    *limit = sub16(steps, one) & divides & gt16(as, V::zero());
}
#endif

// The source's lanes of one channel for quotient_channel16: 255 s, g = -s
// (or as - s where burn is set), as, 255 - as, the factors, and all ones
// in burn for burn in the form of either.
template <typename L>
struct quotient_lanes {
    L c0, g, as, c1, a, f, limit, burn;
};

// The forms of quotient_channel16: dodge, burn, or either by the lanes.
enum quotient_form : int32_t { kDodgeForm, kBurnForm, kEitherForm };

[[maybe_unused]] constexpr quotient_form quotient_form_of(blend_kernel k)
{
    return k == kColorDodge ? kDodgeForm : k == kColorBurn ? kBurnForm : kEitherForm;
}

template <typename L>
ZELTRA_ALWAYS_INLINE quotient_lanes<L> quotient_lanes_of(L s, L as, L a, L f, L limit, L burn)
{
    return {mul16(s, L::splat16(255)), sub16(as & burn, s), as, sub16(L::splat16(255), as), a, f, limit, burn};
}

// n of one channel in 16-bit lanes: s (1 - ad) + d (1 - as) + t as
// 255 s - s ad + d (255 - as) + t; burn's as ad - min(as ad, quotient) as
// the saturating difference, or in the form of either with its as ad in g.
template <quotient_form Form, typename L>
ZELTRA_ALWAYS_INLINE L quotient_channel16(const quotient_lanes<L>& k, L d, L ad)
{
    L x = d;
    if (Form == kBurnForm)
        x = sub16(ad, d);
    if (Form == kEitherForm) // ad - d where burn is set: ad + (-d)
        x = add16(ad & k.burn, sub16(d ^ k.burn, k.burn));
    const L asad = mul16(k.as, ad);
    const L quotient = adds_u16(mul16(x, k.a), mulhi_u16(x, k.f)) | gt16(x, k.limit);
    L t = min_u16(asad, quotient);
    if (Form == kBurnForm)
        t = subs_u16(asad, quotient);
    if (Form == kEitherForm) // -t where burn is set
        t = sub16(t ^ k.burn, k.burn);
    return add16(add16(mul16(d, k.c1), add16(k.c0, mul16(k.g, ad))), t);
}

// The word form: the factors of each channel, then its lanes.
template <bool Burn>
inline uint32_t quotient_pixel16(uint32_t s, uint32_t d)
{
    const quotient_words w = quotient_words_of(Burn, s);
    uint32_t out = 0;
    const lane16 as{s >> 24}, ad{d >> 24};
    for (int c = 0; c < 4; ++c) {
        auto lane = [&](int j) { return lane16{w.w[j][c >> 1] >> (16 * (c & 1)) & 0xFFFF}; };
        const lane16 sc{(s >> (8 * c)) & 0xFF}, dc{(d >> (8 * c)) & 0xFF};
        const quotient_lanes<lane16> k = quotient_lanes_of(sc, as, lane(0), lane(1), lane(2), lane16{0});
        out |= round255(quotient_channel16<Burn ? kBurnForm : kDodgeForm>(k, dc, ad)).v << (8 * c);
    }
    return out;
}

// The source's part for a block of V: its lanes for the pixels that
// widen_lo8 and widen_hi8 spread out.  A block of one colour (every block
// of a solid colour) divides once; blocks wider than the baseline are a
// solid colour's alone (blend_loop).
template <typename V>
struct quotient_source {
    quotient_lanes<V> lanes[2];
};

// burn: of color_burn; either: for quotient_channel16's form of either.
template <typename V>
ZELTRA_ALWAYS_INLINE quotient_source<V> quotient_source_of(V s, bool burn, bool either)
{
    uint32_t pixels[V::kLanes];
    store(pixels, s);
    V as_lo, as_hi;
    alphas(s, as_lo, as_hi);
    V k[2][3]; // a, f and limit of each half
    int same = 1;
    while (same < V::kLanes && pixels[same] == pixels[0])
        ++same;
    if (V::kLanes > 4 || same == V::kLanes) { // a solid colour: one pixel's lanes, repeated
        const quotient_words w = quotient_words_of(burn, pixels[0]);
        for (int j = 0; j < 3; ++j)
            k[0][j] = k[1][j] = interleave_lo32(V::splat32(w.w[j][0]), V::splat32(w.w[j][1]));
    } else {
        if constexpr (V::kLanes == 4) {
            quotient_factor_lanes(burn, widen_lo8(s), as_lo, &k[0][0], &k[0][1], &k[0][2]);
            quotient_factor_lanes(burn, widen_hi8(s), as_hi, &k[1][0], &k[1][1], &k[1][2]);
        }
    }
    const V burns = V::splat16(burn && either ? 0xFFFF : 0);
    return {{quotient_lanes_of(widen_lo8(s), as_lo, k[0][0], k[0][1], k[0][2], burns),
             quotient_lanes_of(widen_hi8(s), as_hi, k[1][0], k[1][1], k[1][2], burns)}};
}

template <blend_kernel Kernel, typename V>
ZELTRA_ALWAYS_INLINE V blend_pixels_quotient(const quotient_source<V>& p, V d, bool opaque = false)
{
    constexpr quotient_form kForm = quotient_form_of(Kernel);
    V ad_lo = V::splat16(255), ad_hi = ad_lo; // what an opaque block has
    if (!opaque)
        alphas(d, ad_lo, ad_hi);
    return narrow16(round255(quotient_channel16<kForm>(p.lanes[0], widen_lo8(d), ad_lo)),
                    round255(quotient_channel16<kForm>(p.lanes[1], widen_hi8(d), ad_hi)));
}

// soft_light in whole numbers held by single-precision lanes F (float, or a
// vector of them; integers below 2^24 are exact there), beside the integer
// lanes V that check its root.  Per colour channel, k = as - 2 s:
//     k >= 0:          t = d as - floor(k d (ad - d) / ad)
//     k < 0, 4d <= ad: t = d as + floor(-k d (16 d^2 - 12 d ad + 3 ad^2) / ad^2)
//     k < 0, 4d > ad:  t = d as + floor(sqrt(k^2 d ad)) - (-k) d
// with a quotient of 0 where ad = 0 (d is 0 there).  What depends on the
// source alone is worked out apart (float_source), once per span for a
// solid colour; the divisors' reciprocals once per pixel for its three
// channels.
template <typename V>
struct float_source {
    using F = float_lanes<V>;
    F s[3], as, fb, k[3], ka[3], na0; // channels, alpha, 255 - as, k and |k| of each channel, 255 as
    V k2[3];                          // k^2
};

template <typename V>
ZELTRA_ALWAYS_INLINE float_source<V> float_source_of(V s)
{
    using F = float_lanes<V>;
    const V low8 = V::splat32(0xFF);
    float_source<V> p;
    p.s[0] = to_float(s & low8);
    p.s[1] = to_float(srl32<8>(s) & low8);
    p.s[2] = to_float(srl32<16>(s) & low8);
    p.as = to_float(srl32<24>(s));
    p.fb = F(255.0f) - p.as;
    p.na0 = F(255.0f) * p.as;
    for (int c = 0; c < 3; ++c) {
        p.k[c] = p.as - F(2.0f) * p.s[c];
        p.ka[c] = max_lanes(p.k[c], F(0.0f) - p.k[c]);
        p.k2[c] = truncate_to_int(p.ka[c] * p.ka[c]);
    }
    return p;
}

// m ? a() : b() per lane, calling only the branches some lane takes (for a
// solid colour the source's branch is the same in every lane).
template <typename M, typename A, typename B>
ZELTRA_ALWAYS_INLINE auto choose_lanes(M m, A a, B b)
{
    using F = decltype(a()); // M is bool for single floats
    const bool any = any_lanes(m);
    F x = F(0.0f);
    if (any)
        x = a();
    if (all_lanes(m))
        return x;
    const F y = b();
    return any ? select_lanes(m, x, y) : y;
}

// floor(x / v) of whole x >= 0 and v >= 0 below 2^24, rv = 1 / v (1 for v =
// 0, where x is 0): x rv is within 0.01 of x / v, so e below is floor(x /
// v) or one more, and x - e v, exact, tells which.
template <typename F>
ZELTRA_ALWAYS_INLINE F floor_quotient(F x, F v, F rv)
{
    const F e = to_float(truncate_to_int(x * rv + F(0.5f)));
    return select_lanes(le_lanes(e * v, x), e, e - F(1.0f));
}

// The blend term t of one channel c of float_source p, r = 1 / max(ad, 1).
// Every product below is a whole number under 2^24, so exact.  The root:
// e = round(|k| sqrt(d ad)) is within 0.01 of the true root, so floor or
// one more; k^2 d ad - e^2 (below 2^17 in size) in wrapping 32-bit lanes
// tells which.
template <typename V>
ZELTRA_ALWAYS_INLINE float_lanes<V> soft_light_term(const float_source<V>& p, int c, float_lanes<V> d,
                                                    float_lanes<V> ad, float_lanes<V> r)
{
    using F = float_lanes<V>;
    const F k = p.k[c], ka = p.ka[c];
    const F x = choose_lanes(
        le_lanes(F(0.0f), k),
        [&]() ZELTRA_INLINE_LAMBDA { return F(0.0f) - floor_quotient(k * d * (ad - d), ad, r); },
        [&]() ZELTRA_INLINE_LAMBDA {
            return choose_lanes(
                le_lanes(F(4.0f) * d, ad),
                [&]() ZELTRA_INLINE_LAMBDA {
                    // -k times d (16 d^2 - 12 d ad + 3 ad^2) = ad^2 q + rest.
                    const F ad2 = ad * ad, r2 = r * r;
                    const F num = d * ((F(16.0f) * d - F(12.0f) * ad) * d + F(3.0f) * ad2);
                    const F q = floor_quotient(num, ad2, r2);
                    return ka * q + floor_quotient(ka * (num - q * ad2), ad2, r2);
                },
                [&]() ZELTRA_INLINE_LAMBDA {
                    const F y = d * ad;
                    const V e = truncate_to_int(ka * sqrt_lanes(y) + F(0.5f));
                    const V over = sra32<31>(sub32(mul32(p.k2[c], truncate_to_int(y)), mul32(e, e)));
                    return to_float(add32(e, over)) - ka * d;
                });
        });
    return d * p.as + x;
}

// (v + (v >> 8) + 128) >> 8 of two values v <= 255^2 side by side in each
// 32-bit lane, bits 0-15 and 16-31: the bytes come out at bits 0-7 and
// 16-23.  Vectors round them as 16-bit lanes, a word as pixel_scale rounds
// two channels.
template <typename V>
ZELTRA_ALWAYS_INLINE V round255_pairs(V v)
{
    if constexpr (V::kLanes > 1) {
        return round255(v);
    } else {
        const V low8 = V::splat32(0x00FF00FF);
        return srl32<8>(add32(add32(v, srl32<8>(v) & low8), V::splat32(0x00800080))) & low8;
    }
}

// soft_light's 1 / max(ad, 1) for the last block's alphas: a block of the
// same alphas (an opaque backdrop, or any of one alpha) takes it without
// dividing again, which would give the same bits.
template <typename F>
struct reciprocals {
    F ad, r;
    ZELTRA_ALWAYS_INLINE reciprocals() : ad(-1.0f), r(1.0f) {} // no alpha is -1
    ZELTRA_ALWAYS_INLINE F of(F a)
    {
        if (!all_lanes(eq_lanes(a, ad))) {
            ad = a;
            r = F(1.0f) / max_lanes(a, F(1.0f));
        }
        return r;
    }
};

// soft_light, one channel of every pixel per vector of 32-bit lanes: V is
// vec32 for one pixel, or a vector type.
template <typename V>
ZELTRA_ALWAYS_INLINE V blend_pixels_float(const float_source<V>& p, V d, reciprocals<float_lanes<V>>& inverse)
{
    using F = float_lanes<V>;
    const V low8 = V::splat32(0xFF);
    const F dc[3] = {to_float(d & low8), to_float(srl32<8>(d) & low8), to_float(srl32<16>(d) & low8)};
    const F ad = to_float(srl32<24>(d));
    const F fa = F(255.0f) - ad, r = inverse.of(ad);
    // as (255 - ad) + ad (255 - as) + as ad, exact, and never above 255^2.
    const F na = p.na0 + ad * p.fb;
    auto colour = [&](int c) ZELTRA_INLINE_LAMBDA {
        // Whole, and in [0, na] but for invalid pixels.
        const F n = min_lanes(p.s[c] * fa + dc[c] * p.fb + soft_light_term(p, c, dc[c], ad, r), na);
        return truncate_to_int(max_lanes(n, F(0.0f)));
    };
    // Blue and red, green and alpha, each pair rounded at once.
    return round255_pairs(colour(0) | sll32<16>(colour(2))) |
           sll32<8>(round255_pairs(colour(1) | sll32<16>(truncate_to_int(na))));
}

// A span operator of the table: the formula at full coverage; below it the
// result mixed with d by the coverage, lerp(d, op(s, d), ca) with the
// rounding of pixel_mix.  One functor per kernel and width, its constants
// in lanes once per call; the operators of a kernel differ in data.
// The loops hand each block the source's part (source_of: the source
// itself, quotient_source or float_source) and apply works out the rest.
template <blend_kernel Kernel, typename V>
struct op_blend {
    blend_lanes<V> k;
    V ca, ica;
    bool full;
    bool burn; // color_burn (the kernel of kQuotient)
    mutable reciprocals<float_lanes<V>> inverse; // of the blocks so far
    ZELTRA_ALWAYS_INLINE op_blend(const blend_formula& f, uint32_t c)
        : k(f, alpha_lanes<V>()), ca(V::splat16(c)), ica(V::splat16(255 - c)), full(c == 255),
          burn(f.kernel == kColorBurn)
    {
    }
    ZELTRA_ALWAYS_INLINE auto source_of(V s) const
    {
        if constexpr (in_floats(Kernel))
            return float_source_of(s);
        else if constexpr (divides(Kernel))
            return quotient_source_of(s, burn, Kernel == kQuotient);
        else
            return s;
    }
    template <typename Source>
    ZELTRA_ALWAYS_INLINE V apply(const Source& s, V d) const
    {
        V r;
        if constexpr (in_floats(Kernel))
            r = blend_pixels_float(s, d, inverse);
        else if constexpr (divides(Kernel))
            r = blend_pixels_quotient<Kernel>(s, d);
        else
            r = blend_pixels16<Kernel>(s, d, k);
        return full ? r : mix(r, ca, d, ica);
    }
    // apply to a block of opaque pixels d.
    template <typename Source>
    ZELTRA_ALWAYS_INLINE V apply_opaque(const Source& s, V d) const
    {
        const V r = blend_pixels_quotient<Kernel>(s, d, true);
        return full ? r : mix(r, ca, d, ica);
    }
};

template <blend_kernel Kernel>
struct op_blend<Kernel, vec32> {
    const blend_formula& f;
    uint32_t ca, ica;
    op_blend(const blend_formula& formula, uint32_t c) : f(formula), ca(c), ica(255 - c) {}
    // The word form, for units without 128-bit kernels (the plain variant of
    // the tests); out of line: the loops call it for their last pixels only.
    ZELTRA_NOINLINE uint32_t operator()(uint32_t s, uint32_t d) const
    {
        uint32_t r;
        if constexpr (in_floats(Kernel)) {
            reciprocals<float> inverse;
            r = static_cast<uint32_t>(blend_pixels_float(float_source_of(vec32{static_cast<int32_t>(s)}),
                                                                 vec32{static_cast<int32_t>(d)}, inverse)
                                          .v);
        } else if constexpr (divides(Kernel)) {
            r = quotient_pixel16<Kernel == kColorBurn>(s, d);
        } else {
            r = blend_pixel16<Kernel>(s, d, f);
        }
        return ca == 255 ? r : pixel_mix(r, ca, d, ica);
    }
};

// Span operators whose result is the source wherever a whole vector of it
// is opaque: their loops then store it without reading the destination.
// (The plain variant has no whole vectors.)
template <typename Op> [[maybe_unused]] constexpr bool stores_opaque_source = false;
template <> [[maybe_unused]] constexpr bool stores_opaque_source<op_source_over> = true;

// ---------------------------------------------------------------------------
// The loops, written once over the vector type V: blocks of V from pixel i
// on, then blocks of each narrower type, then pixel by pixel (vec32: the
// word formulas).  A span loop may run with source and destination
// overlapping (a texture drawn onto its own surface); every result depends
// only on the pixels at its own index, so walking backwards when the
// destination starts inside the source gives the result of reading the
// whole source first.  Blocks keep that property: each loads before it
// stores.
// ---------------------------------------------------------------------------

template <typename V, typename Op>
ZELTRA_ALWAYS_INLINE int solid_blocks(uint32_t* dest, int i, int length, Op op)
{
    for (; i + V::kLanes <= length; i += V::kLanes)
        store(dest + i, op(V::load(dest + i)));
    return i;
}

// A plain fill, 64 bytes per loop turn: wide stores matter even where
// memory bounds the speed (one 16-byte store per turn runs at a third of
// the speed of two).
constexpr int kFillBlock = 16; // pixels

template <typename V>
ZELTRA_ALWAYS_INLINE int solid_blocks(uint32_t* dest, int i, int length, op_fill op)
{
    const V k = V::splat32(op.k);
    for (; i + kFillBlock <= length; i += kFillBlock)
        for (int j = 0; j < kFillBlock; j += V::kLanes)
            store(dest + i + j, k);
    for (; i + V::kLanes <= length; i += V::kLanes)
        store(dest + i, k);
    return i;
}

template <typename V, typename Op>
ZELTRA_ALWAYS_INLINE void solid_run(uint32_t* dest, int i, int length, Op op)
{
    if constexpr (V::kLanes == 1) {
        for (; i < length; ++i)
            dest[i] = op(dest[i]);
    } else {
        solid_run<typename V::half>(dest, solid_blocks<V>(dest, i, length, op), length, op);
    }
}

template <typename V, typename Op>
ZELTRA_ALWAYS_INLINE int span_blocks(uint32_t* dest, int i, int length, const uint32_t* src, Op op)
{
    for (; i + V::kLanes <= length; i += V::kLanes) {
        const V s = V::load(src + i);
        if (stores_opaque_source<Op> && all_opaque(s))
            store(dest + i, s);
        else
            store(dest + i, op(s, V::load(dest + i)));
    }
    return i;
}

template <typename V, typename Op>
ZELTRA_ALWAYS_INLINE void span_run(uint32_t* dest, int i, int length, const uint32_t* src, Op op)
{
    if constexpr (V::kLanes == 1) {
        for (; i < length; ++i)
            dest[i] = op(src[i], dest[i]);
    } else {
        span_run<typename V::half>(dest, span_blocks<V>(dest, i, length, src, op), length, src, op);
    }
}

// Pixels [0, i) from the end down; returns how many remain at the start.
template <typename V, typename Op>
ZELTRA_ALWAYS_INLINE int span_blocks_backwards(uint32_t* dest, int i, const uint32_t* src, Op op)
{
    for (; i >= V::kLanes; i -= V::kLanes)
        store(dest + i - V::kLanes, op(V::load(src + i - V::kLanes), V::load(dest + i - V::kLanes)));
    return i;
}

template <typename V, typename Op>
ZELTRA_ALWAYS_INLINE void span_run_backwards(uint32_t* dest, int i, const uint32_t* src, Op op)
{
    if constexpr (V::kLanes == 1) {
        while (i-- > 0)
            dest[i] = op(src[i], dest[i]);
    } else {
        span_run_backwards<typename V::half>(dest, span_blocks_backwards<V>(dest, i, src, op), src, op);
    }
}

// The loops of one call.  Spans of a pixel or two (anti-aliased edges make
// many) and of less than one 256-bit block stay in the baseline loops; the
// 256-bit blocks of longer ones run in a function of their own.
template <typename Op>
inline void solid_loop(uint32_t* dest, int length, Op op)
{
    if (length < 4)
        return solid_run<vec32>(dest, 0, length, op);
    const int i = zeltra_wider_part(length >= 8, [=](auto v) ZELTRA_INLINE_LAMBDA {
        return solid_blocks<decltype(v)>(dest, 0, length, op);
    }, 0);
    solid_run<zeltra_base_vec>(dest, i, length, op);
}

inline bool destination_inside_source(const uint32_t* dest, const uint32_t* src, int length)
{
    uintptr_t d = reinterpret_cast<uintptr_t>(dest), s = reinterpret_cast<uintptr_t>(src);
    return d > s && d < s + static_cast<uintptr_t>(length) * 4;
}

template <typename Op>
inline void span_loop(uint32_t* dest, int length, const uint32_t* src, Op op)
{
    if (destination_inside_source(dest, src, length)) {
        const int i = zeltra_wider_part(length >= 8, [=](auto v) ZELTRA_INLINE_LAMBDA {
            return span_blocks_backwards<decltype(v)>(dest, length, src, op);
        }, length);
        return span_run_backwards<zeltra_base_vec>(dest, i, src, op);
    }
    const int i = zeltra_wider_part(length >= 8, [=](auto v) ZELTRA_INLINE_LAMBDA {
        return span_blocks<decltype(v)>(dest, 0, length, src, op);
    }, 0);
    span_run<zeltra_base_vec>(dest, i, length, src, op);
}

// ---------------------------------------------------------------------------
// The eight composition functions
// ---------------------------------------------------------------------------

using solid_function = void (*)(uint32_t* dest, int length, uint32_t color, uint32_t const_alpha);
using span_function = void (*)(uint32_t* dest, int length, const uint32_t* src, uint32_t const_alpha);

// Coverage 0 leaves the destination as it is under every operator (each
// formula then multiplies it by 255), so those calls return at once.

void composition_solid_source(uint32_t* dest, int length, uint32_t color, uint32_t const_alpha)
{
    if (const_alpha == 255)
        return solid_loop(dest, length, op_fill{color});
    if (const_alpha == 0)
        return;
    solid_loop(dest, length, op_add_scaled{pixel_scale(color, const_alpha), 255 - const_alpha});
}

void composition_solid_source_over(uint32_t* dest, int length, uint32_t color, uint32_t const_alpha)
{
    if (const_alpha == 0)
        return;
    if (const_alpha != 255)
        color = pixel_scale(color, const_alpha);
    if (color == 0)
        return;
    uint32_t f = 255 - alpha_of(color);
    if (f == 0)
        return solid_loop(dest, length, op_fill{color});
    solid_loop(dest, length, op_add_scaled{color, f});
}

// Destination-in and -out of a solid colour: d = d * f.  Out of line: both
// share it.
ZELTRA_NOINLINE void solid_scale(uint32_t* dest, int length, uint32_t f)
{
    if (f == 255)
        return;
    if (f == 0)
        return solid_loop(dest, length, op_fill{0});
    solid_loop(dest, length, op_scale{f});
}

void composition_solid_destination_in(uint32_t* dest, int length, uint32_t color, uint32_t const_alpha)
{
    uint32_t a = alpha_of(color);
    solid_scale(dest, length, const_alpha == 255 ? a : scale8(a, const_alpha) + 255 - const_alpha);
}

void composition_solid_destination_out(uint32_t* dest, int length, uint32_t color, uint32_t const_alpha)
{
    uint32_t a = 255 - alpha_of(color);
    solid_scale(dest, length, const_alpha == 255 ? a : scale8(a, const_alpha) + 255 - const_alpha);
}

void composition_source(uint32_t* dest, int length, const uint32_t* src, uint32_t const_alpha)
{
    if (const_alpha == 255) {
        if (length > 0)
            memmove(dest, src, static_cast<size_t>(length) * 4);
        return;
    }
    if (const_alpha == 0)
        return;
    span_loop(dest, length, src, op_source_mix(const_alpha));
}

// A span operator under every coverage: Full at 255, Partial (made from
// the coverage) below it; coverage 0 keeps d.
template <typename Full, typename Partial>
void composition_of(uint32_t* dest, int length, const uint32_t* src, uint32_t const_alpha)
{
    if (const_alpha == 255)
        return span_loop(dest, length, src, Full{});
    if (const_alpha == 0)
        return;
    span_loop(dest, length, src, Partial(const_alpha));
}

constexpr span_function composition_source_over = composition_of<op_source_over, op_source_over_ca>;
constexpr span_function composition_destination_in = composition_of<op_destination_in, op_destination_in_ca>;
constexpr span_function composition_destination_out = composition_of<op_destination_out, op_destination_out_ca>;

// A span function applied to a few pixels: for the two operators that
// fills mostly draw, their formula inline instead of a call (edge pixels
// come as spans of a pixel or two).  Each covers every const_alpha: at 255
// the first is the full-coverage form (an opaque source replaces d, a
// transparent one keeps it), the second a copy; at 0 both keep d.  Walks
// backwards where the destination starts inside the source, like the loops.
// The few pixels of compose_span by the formula of source-over or source,
// walking backwards where the destination starts inside the source, like
// the loops.  Out of line: every filler composes through it.
ZELTRA_NOINLINE void compose_few(bool over, uint32_t* dest, int length, const uint32_t* src, uint32_t ca)
{
    const bool backwards = destination_inside_source(dest, src, length);
    auto run = [=](auto op) ZELTRA_INLINE_LAMBDA {
        if (backwards)
            span_run_backwards<vec32>(dest, length, src, op);
        else
            span_run<vec32>(dest, 0, length, src, op);
    };
    if (over)
        run(op_source_over_ca(ca));
    else
        run(op_source_mix(ca));
}

inline void compose_span(span_function compose, uint32_t* dest, int length, const uint32_t* src, uint32_t ca)
{
    if (!kPlain && length < 4 && (compose == composition_source_over || compose == composition_source))
        return compose_few(compose == composition_source_over, dest, length, src, ca);
    compose(dest, length, src, ca);
}

#if ZELTRA_SSE2
// A solid colour through a kernel of 16-bit lanes: whatever depends on the
// source alone is the same for every pixel (hard light's branch too), so
// n multiplies out, once per span, to
//     n = c0 + c1 d + c2 ad                      (linear)
// with overlay choosing its c1 and c2 per pixel by its branch on d, and
// darken, lighten and difference as
//     n = c0 + c1 d - m - (m & v),  m = max or min of c2 ad and d as.
// The lanes wrap as the kernels' lanes do and n is the same polynomial in
// them, so every word is the kernel's word.
enum solid_form : int32_t { kLinearForm, kOverlayForm, kMinForm, kMaxForm };

constexpr solid_form solid_form_of(blend_kernel k)
{
    return k == kOverlay                        ? kOverlayForm
           : k == kDarken                       ? kMaxForm
           : k == kLighten || k == kDifference ? kMinForm
                                                : kLinearForm;
}

// The constants of one colour per channel, in word order (alpha last),
// repeated for the four pixels of the widest vector's lanes.  Overlay: u
// and v turn c1 and c2 of 2 d <= ad into those of 2 d > ad (by xor).  The
// min and max forms: u is as, v the channels that take m twice.
struct solid_terms {
    uint16_t lanes[5][16]; // c0, c1, c2, u, v
};

// Out of line, one for every kernel: a span's set-up, in the lanes of two
// pixels of the colour.
ZELTRA_NOINLINE solid_terms solid_terms_of(blend_kernel kernel, const blend_formula& f, uint32_t color)
{
    using L = vec128;
    const L word = L::splat32(color), s = widen_lo8(word), k255 = L::splat16(255), zero = L::zero();
    const L colour = alpha_lanes<L>() ^ L::splat16(0xFFFF);
    L as, unused;
    alphas(word, as, unused);
    auto twice = [](L x) ZELTRA_INLINE_LAMBDA { return add16(x, x); };
    // The blend modes: s (1 - ad) + d (1 - as) + their term.
    L c0 = mul16(s, k255), c1 = sub16(k255, as), c2 = sub16(zero, s), u = zero, v = zero;
    switch (kernel) {
    case kPorterDuff: // s (fa0 + fa1 ad) + d (fb0 + fb1 as)
        c0 = mul16(s, L::splat16(f.fa0));
        c1 = add16(L::splat16(f.fb0), mul16(L::splat16(f.fb1), as));
        c2 = mul16(s, L::splat16(f.fa1));
        break;
    case kMultiply: // s d
        c1 = add16(c1, s);
        break;
    case kScreen: // s ad + d as - s d
        c1 = sub16(k255, s);
        c2 = zero;
        break;
    case kExclusion: // s ad + d as - 2 s d (s d once in the alpha)
        c1 = sub16(sub16(k255, s), s & colour);
        c2 = zero;
        break;
    case kHardLight: { // 2 s d, or where 2 s > as: (2 s - as) ad + 2 (as - s) d
        const L high = gt16(twice(s), as);
        c1 = add16(c1, select16(high, twice(sub16(as, s)), twice(s)));
        c2 = add16(c2, high & sub16(twice(s), as));
        break;
    }
    case kOverlay: // the same, branching on 2 d > ad
        u = add16(c1, twice(sub16(as, s))) ^ add16(c1, twice(s));
        v = add16(c2, sub16(twice(s), as)) ^ c2;
        c1 = add16(c1, twice(s));
        break;
    default: // darken, lighten: s ad + d as - m; difference: s ad + d as - 2 m (m once in the alpha)
        c1 = k255;
        c2 = s;
        u = as;
        v = kernel == kDifference ? colour : zero;
        break;
    }
    solid_terms t;
    const L lanes[] = {c0, c1, c2, u, v};
    for (int k = 0; k < 5; ++k) {
        store(t.lanes[k], lanes[k]);
        store(t.lanes[k] + 8, lanes[k]);
    }
    return t;
}

template <solid_form Form, typename V>
struct op_solid16 {
    V c0, c1, c2, u, v, ca, ica;
    bool full;
    ZELTRA_ALWAYS_INLINE op_solid16(const solid_terms& t, uint32_t c)
        : c0(V::load(t.lanes[0])), c1(V::load(t.lanes[1])), c2(V::load(t.lanes[2])), u(V::load(t.lanes[3])),
          v(V::load(t.lanes[4])), ca(V::splat16(c)), ica(V::splat16(255 - c)), full(c == 255)
    {
    }
    // n of the pixels' channels d, alphas ad.
    ZELTRA_ALWAYS_INLINE V channels(V d, V ad) const
    {
        if (Form == kLinearForm)
            return add16(c0, add16(mul16(c1, d), mul16(c2, ad)));
        if (Form == kOverlayForm) {
            const V high = gt16(add16(d, d), ad);
            return add16(c0, add16(mul16(c1 ^ (u & high), d), mul16(c2 ^ (v & high), ad)));
        }
        const V a = mul16(c2, ad), b = mul16(d, u);
        const V m = Form == kMaxForm ? max_u16(a, b) : min_u16(a, b);
        return sub16(sub16(add16(c0, mul16(c1, d)), m), m & v);
    }
    ZELTRA_ALWAYS_INLINE V operator()(V d) const
    {
        V ad_lo, ad_hi;
        alphas(d, ad_lo, ad_hi);
        const V r = narrow16(round255(channels(widen_lo8(d), ad_lo)), round255(channels(widen_hi8(d), ad_hi)));
        return full ? r : mix(r, ca, d, ica);
    }
};

// The shortest span of a solid colour that solid_blend takes: working out
// the constants costs about what the forms save on 24 to 32 pixels
// (measured on spans of 1 to 64 pixels with AVX2), so shorter spans keep
// the kernels' loop.
constexpr int kSolidBlendLength = 32;

// A span of a solid colour for the wide part of solid_blend.
struct solid_span {
    const solid_terms* terms;
    uint32_t* dest;
    int length;
    uint32_t const_alpha;
};

// A span of a solid colour through one form, the last few pixels through a
// block of four.  The wide part's lambda holds a reference to the span
// alone, so that it is handed over in a register.
template <solid_form Form>
ZELTRA_NOINLINE void solid_blend(blend_kernel kernel, const blend_formula& f, uint32_t color, uint32_t* dest,
                                 int length, uint32_t const_alpha)
{
    const solid_terms terms = solid_terms_of(kernel, f, color);
    const solid_span span{&terms, dest, length, const_alpha};
    int i = zeltra_wider_part(length >= 8, [&span](auto v) ZELTRA_INLINE_LAMBDA {
        using V = decltype(v);
        const op_solid16<Form, V> op(*span.terms, span.const_alpha);
        uint32_t* const dest = span.dest;
        const int length = span.length;
        int j = 0;
        for (; j + V::kLanes <= length; j += V::kLanes)
            store(dest + j, op(V::load(dest + j)));
        return j;
    }, 0);
    if (i == length)
        return;
    const op_solid16<Form, vec128> op(terms, const_alpha);
    uint32_t block[4] = {};
    for (; i < length; i += 4) {
        const int n = length - i < 4 ? length - i : 4;
        uint32_t* d = n < 4 ? block : dest + i;
        for (int k = 0; d == block && k < n; ++k)
            block[k] = dest[i + k];
        store(d, op(vec128::load(d)));
        for (int k = 0; d == block && k < n; ++k)
            dest[i + k] = block[k];
    }
}
#endif

// The operators of kBlendFormulas: one loop per blend mode and one for
// the Porter-Duff rows; each operator has a span and a solid function that
// call it with its number.
// The loop of one kernel: forwards at every width, backwards (a texture
// drawn onto its own surface, rare) pixel by pixel.  Source pixel i is
// src[i & src_mask]: a row (all ones) or, for a solid colour, the first
// eight words of it (0), so that a colour needs no row of copies.  Where
// the unit has 128-bit kernels, single pixels (backwards, and the last
// few of a span) go through one 128-bit block of copies, so that the
// library holds no word form of the kernels (its lanes compute the same
// bits; the tests' plain variant runs the word forms).
template <blend_kernel Kernel>
ZELTRA_NOINLINE void blend_loop(const blend_formula& f, uint32_t* dest, int length, const uint32_t* src,
                                uint32_t src_mask, uint32_t const_alpha)
{
#if ZELTRA_SSE2
    if constexpr (!has_source_part(Kernel)) {
        if (length >= kSolidBlendLength && !src_mask && !f.add)
            return solid_blend<solid_form_of(Kernel)>(Kernel, f, src[0], dest, length, const_alpha);
    }
    // Pixels [0, n) of d and s (n < 4) as one block.
    auto few = [&](uint32_t* d, const uint32_t* s, int n) {
        uint32_t block[4] = {}, source[4] = {};
        memcpy(block, d, static_cast<size_t>(n) * 4);
        if (src_mask)
            memcpy(source, s, static_cast<size_t>(n) * 4);
        blend_loop<Kernel>(f, block, 4, src_mask ? source : s, src_mask, const_alpha);
        memcpy(d, block, static_cast<size_t>(n) * 4);
    };
    if (src_mask && destination_inside_source(dest, src, length)) {
        for (int i = length; i-- > 0;)
            few(dest + i, src + i, 1);
        return;
    }
#else
    const op_blend<Kernel, vec32> one(f, const_alpha);
    if (src_mask && destination_inside_source(dest, src, length))
        return span_run_backwards<vec32>(dest, length, src, one);
#endif
    auto blocks = [=](auto v, int i) ZELTRA_INLINE_LAMBDA {
        using V = decltype(v);
        const op_blend<Kernel, V> op(f, const_alpha);
        if constexpr (has_source_part(Kernel)) {
            // A solid colour's part (its divisions) before the first block
            // only, a row's at every block.
            if (i + V::kLanes > length || (Kernel == kQuotient && V::kLanes > 4 && src_mask))
                return i;
            auto source = op.source_of(V::load(src + (i & src_mask)));
            for (;;) {
                store(dest + i, op.apply(source, V::load(dest + i)));
                i += V::kLanes;
                if (i + V::kLanes > length)
                    return i;
                if (src_mask)
                    source = op.source_of(V::load(src + i));
            }
        } else {
            for (; i + V::kLanes <= length; i += V::kLanes)
                store(dest + i, op.apply(V::load(src + (i & src_mask)), V::load(dest + i)));
        }
        return i;
    };
    // soft_light's wide blocks are a solid colour's over an opaque backdrop
    // alone (soft_light_loop): its kernel keeps to the baseline width.
    int i = 0;
    if constexpr (Kernel != kSoftLight)
        i = zeltra_wider_part(length >= 8, [=](auto v) ZELTRA_INLINE_LAMBDA { return blocks(v, 0); }, 0);
#if ZELTRA_SSE2
    i = blocks(vec128{}, i);
    if (i < length)
        few(dest + i, src + (i & src_mask), length - i);
#else
    for (; i < length; ++i)
        dest[i] = one(src[i & src_mask], dest[i]);
#endif
}

#if ZELTRA_SSE2
// color_dodge and color_burn: a solid colour's wide blocks over an opaque
// backdrop in the kernel's own form; the rest in the form of either, one
// loop for both (rows at the baseline width: their divisions outweigh the
// width).
template <blend_kernel Kernel>
ZELTRA_NOINLINE void quotient_loop(const blend_formula& f, uint32_t* dest, int length, const uint32_t* src,
                                   uint32_t src_mask, uint32_t const_alpha)
{
    const int i = zeltra_wider_part(length >= 8 && !src_mask, [=](auto v) ZELTRA_INLINE_LAMBDA {
        using V = decltype(v);
        const op_blend<Kernel, V> op(f, const_alpha);
        const auto source = op.source_of(V::load(src));
        uint32_t* const d = dest;
        const int n = length;
        int j = 0;
        // An opaque backdrop (the usual one), in the form with ad = 255
        // worked out, which is the same arithmetic; the first block of
        // another and what follows it go to the loop of both.
        for (; j + V::kLanes <= n; j += V::kLanes) {
            const V b = V::load(d + j);
            if (!all_opaque(b))
                break;
            store(d + j, op.apply_opaque(source, b));
        }
        return j;
    }, 0);
    blend_loop<kQuotient>(f, dest + i, length - i, src_mask ? src + i : src, src_mask, const_alpha);
}
#else
template <blend_kernel Kernel> constexpr auto quotient_loop = blend_loop<Kernel>;
#endif

#if ZELTRA_SSE2
// One channel of a solid colour for soft_light_opaque_channel: whether k
// < 0, and lanes of |k|, k^2, 255 + k and -k.
template <typename V>
struct soft_light_channel {
    bool negative;
    V k, k2, k255;
    float_lanes<V> minus_k;
};

// One channel of soft_light's solid colour over an opaque block, in 32-bit
// lanes: its byte of n = 255 d - floor(k d (255 - d) / 255) for k >= 0,
// (255 + k) d + floor(sqrt(k^2 255 d)) for k < 0 and d >= 64
// (soft_light_term with ad = 255), d the low byte of b.  The quotient and
// the root are checked as there.  Sets *general where a lane takes the
// polynomial (d < 64).
template <typename V>
ZELTRA_ALWAYS_INLINE V soft_light_opaque_channel(V b, const soft_light_channel<V>& c, bool* general)
{
    using F = float_lanes<V>;
    const V d = b & V::splat32(0xFF), d255 = sub32(sll32<8>(d), d);
    V n;
    if (!c.negative) {
        const V x = mul32(mul32(d, c.k), sub32(V::splat32(255), d));
        const V e = truncate_to_int(to_float(x) * F(1.0f / 255.0f) + F(0.5f)); // floor or one more
        n = sub32(d255, add32(e, gt32(sub32(sll32<8>(e), e), x)));
    } else {
        *general = *general || !all_set(gt32(d, V::splat32(63)));
        const V e = truncate_to_int(c.minus_k * sqrt_lanes(to_float(d255)) + F(0.5f));
        const V root = add32(e, sra32<31>(sub32(mul32(c.k2, d255), mul32(e, e))));
        n = add32(mul32(d, c.k255), root);
    }
    return srl32<8>(add32(add32(n, srl32<8>(n)), V::splat32(128)));
}

// soft_light: a valid solid colour's wide blocks at full coverage over an
// opaque backdrop, with ad = 255 worked out, channel by channel in the
// branch of its k.  The first block of another backdrop or coverage, or one
// where the polynomial is needed, and what follows it go to the kernel's
// loop.  Its loops turn once per channel, so that the library keeps its
// size.
ZELTRA_NOINLINE void soft_light_loop(const blend_formula& f, uint32_t* dest, int length, const uint32_t* src,
                                     uint32_t src_mask, uint32_t const_alpha)
{
    const uint32_t as = src[0] >> 24;
    bool wide = length >= 8 && !src_mask && const_alpha == 255;
    for (int c = 0; c < 3; ++c)
        wide = wide && ((src[0] >> (8 * c)) & 0xFF) <= as;
    const int i = zeltra_wider_part(wide, [=](auto v) ZELTRA_INLINE_LAMBDA {
        using V = decltype(v);
        using F = float_lanes<V>;
        soft_light_channel<V> channels[3];
#pragma GCC unroll 1
        for (int c = 0; c < 3; ++c) {
            const int32_t k = static_cast<int32_t>(as - 2 * ((src[0] >> (8 * c)) & 0xFF));
            channels[c] = {k < 0, V::splat32(static_cast<uint32_t>(k < 0 ? -k : k)),
                           V::splat32(static_cast<uint32_t>(k * k)), V::splat32(static_cast<uint32_t>(255 + k)),
                           F(static_cast<float>(-k))};
        }
        int j = 0;
        for (; j + V::kLanes <= length; j += V::kLanes) {
            const V b = V::load(dest + j);
            if (!all_opaque(b))
                break;
            bool general = false;
            // Each channel's byte in at the top, the last ending at bits 16-23.
            V r = V::zero(), c = b;
#pragma GCC unroll 1
            for (int ch = 0; ch < 3; ++ch, c = srl32<8>(c))
                r = srl32<8>(r) | sll32<24>(soft_light_opaque_channel(c, channels[ch], &general));
            r = srl32<8>(r) | V::splat32(0xFF000000u);
            if (general)
                break;
            store(dest + j, r);
        }
        return j;
    }, 0);
    blend_loop<kSoftLight>(f, dest + i, length - i, src, src_mask, const_alpha);
}
#else
constexpr auto soft_light_loop = blend_loop<kSoftLight>;
#endif

using blend_loop_function = void (*)(const blend_formula&, uint32_t*, int, const uint32_t*, uint32_t, uint32_t);
constexpr blend_loop_function kBlendLoops[] = {
    blend_loop<kPorterDuff>, blend_loop<kMultiply>,  blend_loop<kScreen>,     blend_loop<kOverlay>,
    blend_loop<kDarken>,     blend_loop<kLighten>,   quotient_loop<kColorDodge>, quotient_loop<kColorBurn>,
    blend_loop<kHardLight>,  soft_light_loop,         blend_loop<kDifference>, blend_loop<kExclusion>};

// clear and dst do without the source: d' = d (1 - c), exactly the
// rounding of the mix of r = 0 with d, and d' = d.  True when op is one.
inline bool compose_without_source(int32_t op, uint32_t* dest, int length, uint32_t const_alpha)
{
    if (op == zeltra_operator_clear)
        solid_scale(dest, length, 255 - const_alpha);
    return op == zeltra_operator_clear || op == zeltra_operator_dst;
}

inline void composition_blend(int32_t op, uint32_t* dest, int length, const uint32_t* src, uint32_t const_alpha)
{
    if (const_alpha == 0 || compose_without_source(op, dest, length, const_alpha))
        return;
    const blend_formula& f = kBlendFormulas[op - kFirstBlendOperator];
    kBlendLoops[f.kernel](f, dest, length, src, ~0u, const_alpha);
}

// A solid colour: eight copies of it (the widest vector) stand for the row.
ZELTRA_NOINLINE void composition_solid_blend(int32_t op, uint32_t* dest, int length, uint32_t color,
                                             uint32_t const_alpha)
{
    if (const_alpha == 0 || compose_without_source(op, dest, length, const_alpha))
        return;
    const uint32_t copies[8] = {color, color, color, color, color, color, color, color};
    const blend_formula& f = kBlendFormulas[op - kFirstBlendOperator];
    kBlendLoops[f.kernel](f, dest, length, copies, 0, const_alpha);
}

template <int32_t Op>
void composition_of_table(uint32_t* dest, int length, const uint32_t* src, uint32_t const_alpha)
{
    composition_blend(Op, dest, length, src, const_alpha);
}
template <int32_t Op>
void composition_solid_of_table(uint32_t* dest, int length, uint32_t color, uint32_t const_alpha)
{
    composition_solid_blend(Op, dest, length, color, const_alpha);
}

template <int32_t... Ops> struct operator_tables {
    static constexpr solid_function solid[] = {composition_solid_source, composition_solid_source_over,
                                               composition_solid_destination_in,
                                               composition_solid_destination_out,
                                               composition_solid_of_table<Ops>...};
    static constexpr span_function span[] = {composition_source, composition_source_over,
                                             composition_destination_in, composition_destination_out,
                                             composition_of_table<Ops>...};
};
using tables = operator_tables<4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23>;
static_assert(sizeof tables::span / sizeof *tables::span == kOperatorCount, "every operator has functions");

// Indexed by the operator value; only valid operators may index them.
constexpr const solid_function* composition_solid_map = tables::solid;
constexpr const span_function* composition_map = tables::span;

inline bool valid_operator(zeltra_operator_t op) { return static_cast<uint32_t>(op) < kOperatorCount; }

// ---------------------------------------------------------------------------
// Shared pieces of the fillers
// ---------------------------------------------------------------------------

// Spans longer than this are filled and composed in pieces of this many
// pixels, each from a source buffer of the call (4 KB on the stack): long
// enough that the work per piece hides its set-up, short enough for the
// buffer to stay in the first-level cache with the destination.
constexpr int kPieceLength = 1024;

// A gradient's colour table: kTableSize entries, entry i for the ramp
// position (i + 0.5) / kTableSize.  Positions along the ramp are carried in
// table units, t * kTableLast, so that 0 and 1 land on the first and the
// last entry; reflect runs through the table and back, one period of
// kReflectPeriod units.
constexpr int kTableSize = 1024;
constexpr int kTableLast = kTableSize - 1;
constexpr int kReflectPeriod = 2 * kTableSize;

inline bool has_spans(const zeltra_rle_t* rle) { return zeltra_rle_readable(rle) > 0; }

// Span lists come from callers too, and a list rasterized without a clip
// reaches past the surface.  Whether every span lies inside a surface of
// width w and height h: x | y | (w - (x + len)) | (h - 1 - y) is negative
// exactly for a span that leaves it, so the test ORs that of every span
// and looks at the sign once, without a branch per span; the canvas's own
// lists, which always lie inside, pass in one quick pass.
static_assert(sizeof(zeltra_span_t) == 8 && offsetof(zeltra_span_t, y) == 2 && offsetof(zeltra_span_t, len) == 4,
              "span layout");
inline bool spans_inside(const zeltra_rle_t* rle, int32_t w, int32_t h)
{
    // Spans reach no further than 32767 + 65535: larger sizes change nothing.
    constexpr int32_t kReach = 1 << 17;
    w = w < kReach ? w : kReach;
    h = h < kReach ? h : kReach;
    const zeltra_span_t* spans = rle->spans;
    const int32_t n = rle->size;
    int32_t i = 0;
    int32_t signs = 0;
#if ZELTRA_SSE2
    // The fast path, four spans a step: their (x, y) words side by side,
    // and their (len, coverage) words.
    const __m128i width = _mm_set1_epi32(w), last_row = _mm_set1_epi32(h - 1), low16 = _mm_set1_epi32(0xFFFF);
    __m128i any = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(spans + i)));
        const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(spans + i + 2)));
        const __m128i xy = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i len = _mm_and_si128(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))), low16);
        const __m128i x = _mm_srai_epi32(_mm_slli_epi32(xy, 16), 16);
        const __m128i y = _mm_srai_epi32(xy, 16);
        const __m128i right = _mm_sub_epi32(width, _mm_add_epi32(x, len));
        const __m128i below = _mm_sub_epi32(last_row, y);
        any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(x, y), _mm_or_si128(right, below)));
    }
    signs = _mm_movemask_ps(_mm_castsi128_ps(any));
#endif
    int32_t rest = 0;
    for (; i < n; ++i) {
        const int32_t x = spans[i].x, y = spans[i].y;
        rest |= x | y | (w - (x + spans[i].len)) | (h - 1 - y);
    }
    return signs == 0 && rest >= 0;
}

// The spans of a list that lie inside the target surface, as lists for a
// filler: the list itself when all of its spans do, else batches of its
// spans cut to the surface (rows outside dropped, columns cut to
// [0, width)), in the list's order.  The filler is called from one place,
// `while (const zeltra_rle_t* part = parts.next())`, so that it is
// compiled as it would be without the cut.
class spans_inside_surface {
public:
    spans_inside_surface(const zeltra_surface_t* target, const zeltra_rle_t* rle)
        : rle_(rle), w_(target->width), h_(target->height), whole_(spans_inside(rle, target->width, target->height))
    {
    }
    spans_inside_surface(const spans_inside_surface&) = delete;
    spans_inside_surface& operator=(const spans_inside_surface&) = delete;

    // The next list, null after the last.
    const zeltra_rle_t* next()
    {
        if (whole_) {
            const zeltra_rle_t* whole = at_ == 0 ? rle_ : nullptr;
            at_ = rle_->size;
            return whole;
        }
        part_ = {batch_, 0, kBatch, {0, 0, 0, 0}};
        for (; at_ < rle_->size && part_.size < kBatch; ++at_) {
            const zeltra_span_t& span = rle_->spans[at_];
            if (span.y < 0 || span.y >= h_)
                continue;
            const int64_t end = int64_t(span.x) + span.len;
            const int64_t x0 = span.x < 0 ? 0 : span.x, x1 = end < w_ ? end : w_;
            if (x1 > x0)
                batch_[part_.size++] = {static_cast<int16_t>(x0), span.y, static_cast<uint16_t>(x1 - x0),
                                        span.coverage};
        }
        return part_.size > 0 ? &part_ : nullptr;
    }

private:
    static constexpr int32_t kBatch = 256;
    const zeltra_rle_t* rle_;
    int64_t w_, h_;
    bool whole_;
    int32_t at_ = 0;
    zeltra_rle_t part_;
    zeltra_span_t batch_[kBatch];
};

inline uint32_t* pixel_at(const zeltra_surface_t* surface, int x, int y)
{
    return reinterpret_cast<uint32_t*>(surface->data + static_cast<ptrdiff_t>(y) * surface->stride +
                                       static_cast<ptrdiff_t>(x) * 4);
}

// The edge pixels of a large outline lie in rows and columns far apart:
// the solid span loops ask for the destination line of the span a few
// ahead.  Eight spans: the spans of one edge or two take about as long as
// a line needs to come from memory, and a line asked for much earlier may
// be gone again when its span comes.
constexpr int32_t kPrefetchSpans = 8;
inline void prefetch_span(const zeltra_surface_t* target, const zeltra_rle_t* rle, int32_t i)
{
    if (i + kPrefetchSpans < rle->size) {
        const zeltra_span_t& ahead = rle->spans[i + kPrefetchSpans];
        zeltra_prefetch_for_write(pixel_at(target, ahead.x, ahead.y));
    }
}

inline bool matrix_finite(const zeltra_matrix_t& m)
{
    return isfinite(m.m00) && isfinite(m.m10) && isfinite(m.m01) && isfinite(m.m11) && isfinite(m.m02) &&
           isfinite(m.m12);
}

// paint space -> user space -> device space, inverted to map device pixels
// back into paint space.  A singular or non-finite result draws nothing.
inline bool device_to_paint(const zeltra_matrix_t& paint, const zeltra_matrix_t& state, zeltra_matrix_t* out)
{
    zeltra_matrix_multiply(out, &paint, &state);
    return zeltra_matrix_invert(out) && matrix_finite(*out);
}

// ---------------------------------------------------------------------------
// Gradients
// ---------------------------------------------------------------------------

inline uint32_t straight_word(const zeltra_color_t& c, double opacity)
{
    return low8(c.a * opacity * 255) << 24 | low8(c.r * 255) << 16 | low8(c.g * 255) << 8 | low8(c.b * 255);
}

inline uint32_t premultiply(uint32_t w)
{
    uint32_t a = w >> 24;
    uint32_t r = ((w >> 16) & 0xFF) * a / 255, g = ((w >> 8) & 0xFF) * a / 255, b = (w & 0xFF) * a / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

// The colour table entry by entry, its reference form.  Entry 0 and the
// entries up to the first stop's offset take the first colour; each pair
// of stops then fills the entries whose positions lie before its second
// offset with the mix of its two straight (not premultiplied) words by the
// entry's place between the offsets, premultiplied afterwards; the rest
// takes the last colour, premultiplied in doubles.  Positions are summed
// 1 / kTableSize at a time from entry 1 on; every such sum is exact.
void build_gradient_table(const zeltra_gradient_t* gradient, double opacity, uint32_t* table)
{
    const zeltra_gradient_stop_t* stops = gradient->stops.data;
    const int count = gradient->stops.size;
    const double step = 1.0 / kTableSize;

    uint32_t first = premultiply(straight_word(stops[0].color, opacity));
    table[0] = first;
    int pos = 1;
    double fpos = 1.5 / kTableSize;
    while (pos < kTableSize && stops[0].offset >= fpos) {
        table[pos++] = first;
        fpos += step;
    }

    for (int i = 0; i + 1 < count; ++i) {
        const zeltra_gradient_stop_t& cur = stops[i];
        const zeltra_gradient_stop_t& next = stops[i + 1];
        if (!(next.offset > fpos) || pos > kTableLast)
            continue;
        const double delta = 1 / (next.offset - cur.offset);
        const uint32_t w0 = straight_word(cur.color, opacity), w1 = straight_word(next.color, opacity);
        do {
            int32_t d = trunc_i32((fpos - cur.offset) * delta * 255);
            d = d < 0 ? 0 : d > 255 ? 255 : d;
            table[pos] = premultiply(pixel_mix(w0, 255 - d, w1, static_cast<uint32_t>(d)));
            fpos += step;
            ++pos;
        } while (next.offset > fpos && pos <= kTableLast);
    }

    // The rest takes the last colour, premultiplied in doubles.
    const zeltra_color_t& last = stops[count - 1].color;
    uint32_t alpha = low8(opacity * last.a * 255);
    double a = alpha;
    uint32_t word = alpha << 24 | low8(last.r * a) << 16 | low8(a * last.g) << 8 | low8(last.b * a);
    for (; pos < kTableSize; ++pos)
        table[pos] = word;
}

#if !ZELTRA_PLAIN

// The ramp position of table entry `pos`, (pos + 0.5) / kTableSize.  The
// loop above sums 1 / kTableSize steps from 1.5 / kTableSize; every such
// sum is exact, so this is the same double.
inline double entry_position(int pos) { return (pos + 0.5) * (1.0 / kTableSize); }

// The first entry from `pos` on (kTableSize if none) whose position is beyond
// `offset` (Above) or at least `offset` (!Above); positions grow with the
// entry, so a guess is corrected by a step or two of the exact test.
template <bool Above>
int first_entry_reaching(int pos, double offset)
{
    auto reached = [offset](int p) { return Above ? entry_position(p) > offset : entry_position(p) >= offset; };
    const double at = offset * kTableSize - 0.5;
    const double guess = Above ? floor(at) + 1 : ceil(at);
    int end = guess < pos ? pos : guess > kTableSize ? kTableSize : static_cast<int>(guess);
    while (end > pos && reached(end - 1))
        --end;
    while (end < kTableSize && !reached(end))
        ++end;
    return end;
}

// How the entries of a colour table fall into runs: entry 0 and the
// leading copies of the first stop, one run for each pair of stops that
// fills any entry (a mix of the pair's straight words), and the tail in the
// last stop's colour.  The same words as build_gradient_table, entry by
// entry; with the runs known, the table is filled a run at a time, or only
// where pixels look.
struct gradient_ramp {
    // Room for the runs of sixteen pairs of stops, more than gradients have
    // as a rule; with more pairs that fill entries the table is built by
    // build_gradient_table.
    static constexpr int kMaxRuns = 16;
    struct run {
        int32_t end;
        double offset; // of the pair's first stop
        double delta;  // 1 / (difference of the two offsets)
        uint32_t w0, w1;
    };
    uint32_t first, last;
    int32_t lead_end; // entries [0, lead_end) are `first`
    int32_t tail;     // entries [tail, kTableSize) are `last`
    int32_t run_count;
    bool complete;    // every run fitted
    run runs[kMaxRuns];

    gradient_ramp(const zeltra_gradient_t* gradient, double opacity)
    {
        const zeltra_gradient_stop_t* stops = gradient->stops.data;
        const int count = gradient->stops.size;
        first = premultiply(straight_word(stops[0].color, opacity));
        last = 0;
        lead_end = tail = run_count = 0;
        // The runs follow from stops in order within [0, 1], as the
        // gradient keeps them; offsets written through the stop array may
        // break that, and such stops take build_gradient_table.
        complete = true;
        for (int i = 0; i < count && complete; ++i)
            complete = stops[i].offset >= (i > 0 ? stops[i - 1].offset : 0.0) && stops[i].offset <= 1;
        if (!complete)
            return;
        int pos = first_entry_reaching<true>(1, stops[0].offset);
        lead_end = pos;
        for (int i = 0; i + 1 < count && pos < kTableSize; ++i) {
            const zeltra_gradient_stop_t& cur = stops[i];
            const zeltra_gradient_stop_t& next = stops[i + 1];
            if (!(next.offset > entry_position(pos)))
                continue;
            if (run_count == kMaxRuns) {
                complete = false;
                return;
            }
            run& r = runs[run_count++];
            r.end = first_entry_reaching<false>(pos, next.offset);
            r.offset = cur.offset;
            r.delta = 1 / (next.offset - cur.offset);
            r.w0 = straight_word(cur.color, opacity);
            r.w1 = straight_word(next.color, opacity);
            pos = r.end;
        }
        tail = pos;
        const zeltra_color_t& c = stops[count - 1].color;
        const uint32_t alpha = low8(opacity * c.a * 255);
        const double a = alpha;
        last = alpha << 24 | low8(c.r * a) << 16 | low8(a * c.g) << 8 | low8(c.b * a);
    }

    static int32_t mix_factor(const run& r, int pos)
    {
        int32_t d = trunc_i32((entry_position(pos) - r.offset) * r.delta * 255);
        return d < 0 ? 0 : d > 255 ? 255 : d;
    }
    static uint32_t mix_word(const run& r, int32_t d)
    {
        return premultiply(pixel_mix(r.w0, 255 - static_cast<uint32_t>(d), r.w1, static_cast<uint32_t>(d)));
    }

#if ZELTRA_SSE2
    // Entries of run r eight at a time, in SIMD: the mixing factors in
    // doubles by the same operations (clamping before the conversion gives
    // what clamping after trunc_i32 gives, NaN included), then the mix and
    // the premultiplication per channel in 16-bit lanes, which hold every
    // intermediate value; c * a / 255 is (c * a * 0x8081) >> 23, exact for
    // every 16-bit product.
    struct run_mixer {
        __m128d half, step, offset, delta, c255, zero;
        __m128i c0[4], c1[4]; // blue, green, red, alpha of the two words

        explicit run_mixer(const run& r)
            : half(_mm_set1_pd(0.5)), step(_mm_set1_pd(1.0 / kTableSize)), offset(_mm_set1_pd(r.offset)),
              delta(_mm_set1_pd(r.delta)), c255(_mm_set1_pd(255.0)), zero(_mm_setzero_pd())
        {
            for (int c = 0; c < 4; ++c) {
                c0[c] = _mm_set1_epi16(static_cast<short>((r.w0 >> (8 * c)) & 0xFF));
                c1[c] = _mm_set1_epi16(static_cast<short>((r.w1 >> (8 * c)) & 0xFF));
            }
        }
        // The factors of two entries whose numbers are in p.
        __m128i two_factors(__m128d p) const
        {
            const __m128d v =
                _mm_mul_pd(_mm_mul_pd(_mm_sub_pd(_mm_mul_pd(_mm_add_pd(p, half), step), offset), delta), c255);
            return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, zero), c255));
        }
        // Channel c of the mixed straight words, for the factors d.
        __m128i channel(int c, __m128i d, __m128i id) const
        {
            const __m128i x = _mm_add_epi16(_mm_mullo_epi16(c0[c], id), _mm_mullo_epi16(c1[c], d));
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), _mm_set1_epi16(128)), 8);
        }
        static __m128i premultiplied(__m128i v, __m128i a)
        {
            return _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(v, a), _mm_set1_epi16(static_cast<short>(0x8081))),
                                  7);
        }
        void block(int pos, uint32_t* out) const
        {
            // Entry numbers as doubles, two by two (small integers: exact).
            const __m128d p = _mm_set_pd(pos + 1, pos), two = _mm_set1_pd(2.0), four = _mm_set1_pd(4.0);
            const __m128d q = _mm_add_pd(p, four);
            const __m128i f01 = _mm_unpacklo_epi64(two_factors(p), two_factors(_mm_add_pd(p, two)));
            const __m128i f23 = _mm_unpacklo_epi64(two_factors(q), two_factors(_mm_add_pd(q, two)));
            const __m128i d = _mm_packs_epi32(f01, f23);
            const __m128i id = _mm_sub_epi16(_mm_set1_epi16(255), d);
            const __m128i a = channel(3, d, id);
            const __m128i blue = premultiplied(channel(0, d, id), a);
            const __m128i green = premultiplied(channel(1, d, id), a);
            const __m128i red = premultiplied(channel(2, d, id), a);
            const __m128i lo = _mm_or_si128(blue, _mm_slli_epi16(green, 8));
            const __m128i hi = _mm_or_si128(red, _mm_slli_epi16(a, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(lo, hi));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(lo, hi));
        }
    };
#endif

    // One entry of a complete ramp.
    uint32_t entry(int pos) const
    {
        if (pos < lead_end)
            return first;
        if (pos >= tail)
            return last;
        const run* r = runs;
        while (pos >= r->end)
            ++r;
        return mix_word(*r, mix_factor(*r, pos));
    }

    // Entries [from, to) of the table of a complete ramp.  A run's mixing
    // factor never falls, so each factor's word is worked out once.
    void fill(uint32_t* table, int from = 0, int to = kTableSize) const
    {
        int pos = from;
        const int lead = lead_end < to ? lead_end : to;
        for (; pos < lead; ++pos)
            table[pos] = first;
        const int mixed = tail < to ? tail : to;
        if (pos < mixed) {
            const run* r = runs;
            while (pos >= r->end)
                ++r;
            for (; pos < mixed; ++r) {
                const int end = r->end < mixed ? r->end : mixed;
#if ZELTRA_SSE2
                if (pos + 8 <= end) {
                    const run_mixer mixer(*r);
                    for (; pos + 8 <= end; pos += 8)
                        mixer.block(pos, table + pos);
                }
#endif
                int32_t last_d = -1;
                uint32_t word = 0;
                for (; pos < end; ++pos) {
                    const int32_t d = mix_factor(*r, pos);
                    if (d != last_d) {
                        word = mix_word(*r, d);
                        last_d = d;
                    }
                    table[pos] = word;
                }
            }
        }
        for (; pos < to; ++pos)
            table[pos] = last;
    }
};

// Up to this many pixels a gradient's colour table is filled lazily: two
// pixels per entry of the table.  Neighbouring pixels mostly share entries,
// so such a list looks at a small part of the table, and working that part
// out entry by entry costs less than filling the whole table in runs.
constexpr int64_t kLazyTablePixels = 2 * kTableSize;

// Whether the spans of `rle` cover no more than `limit` pixels.
bool covered_pixels_at_most(const zeltra_rle_t* rle, int64_t limit)
{
    int64_t sum = 0;
    for (int32_t i = 0; i < rle->size && sum <= limit; ++i)
        sum += rle->spans[i].len;
    return sum <= limit;
}

// A colour table whose entries are worked out when a pixel first asks for
// them: for span lists of few pixels, which mostly look at few entries.
// Once many have been asked for, the rest of the table is filled in one
// go, which costs less per entry: a run fills eight entries in the time one
// entry takes alone, so after three eighths of the table (384 entries)
// filling the rest costs less than asking on.
struct lazy_table {
    static constexpr int kEntriesAlone = 3 * kTableSize / 8;
    const gradient_ramp& ramp;
    int computed = 0;
    uint64_t known[kTableSize / 64]; // one bit per entry
    uint32_t words[kTableSize];

    explicit lazy_table(const gradient_ramp& r) : ramp(r) { memset(known, 0, sizeof known); }
    uint32_t operator[](int32_t i)
    {
        const uint64_t bit = uint64_t(1) << (i & 63);
        if (!(known[i >> 6] & bit)) {
            if (++computed <= kEntriesAlone) {
                words[i] = ramp.entry(i);
                known[i >> 6] |= bit;
            } else {
                ramp.fill(words);
                memset(known, 0xFF, sizeof known);
            }
        }
        return words[i];
    }
};

#endif

// Table index under a spread method; any value but reflect and repeat pads.
struct spread_pad {
    static int32_t index(int32_t i) { return i < 0 ? 0 : i > kTableLast ? kTableLast : i; }
};
struct spread_reflect {
    static int32_t index(int32_t i)
    {
        int32_t r = i % kReflectPeriod;
        if (r < 0)
            r += kReflectPeriod;
        return r > kTableLast ? kReflectPeriod - 1 - r : r;
    }
};
struct spread_repeat {
    static int32_t index(int32_t i)
    {
        int32_t r = i % kTableSize;
        return r < 0 ? r + kTableSize : r;
    }
};

// A table index from a ramp position in table units, rounded half up.
inline int32_t round_index(double w) { return trunc_i32(w * kTableLast + 0.5); }

// Linear positions step in 24.8 fixed point, rounded to the nearest
// entry by the half added at the start.  The range, the 32-bit integers
// shifted right by 9 (the 8 bits of the fraction and one more), leaves room
// for that half and for the truncation that the steps add up.
constexpr int kStepBits = 8;
constexpr int32_t kStepOne = 1 << kStepBits;
constexpr double kStepLow = INT32_MIN >> (kStepBits + 1);  // -4194304
constexpr double kStepHigh = INT32_MAX >> (kStepBits + 1); //  4194303
// A change of the position per pixel below this (in table units) moves it
// by less than a hundredth of an entry over a whole piece: the piece takes
// the entry of its first pixel.
constexpr double kFlatStep = 0.00001;

struct linear_values {
    double dx, dy, off, l;
    double inc; // (m00 dx + m10 dy) * kTableLast: the change of t per pixel
};

// `table` is the colour table: a plain array, or a lazy_table.
template <typename Spread, typename Table>
void linear_piece(uint32_t* buffer, int n, int x, int y, const zeltra_matrix_t& m, const linear_values& v,
                  Table& table)
{
    if (v.l == 0) {
        for (int i = 0; i < n; ++i)
            buffer[i] = table[0];
        return;
    }
    // The position of the piece's first pixel centre.  The order of these
    // operations is frozen: another order rounds differently and moves
    // pixels to a neighbouring entry.
    const double rx = x + 0.5, ry = y + 0.5;
    const double mx = m.m01 * ry + m.m00 * rx + m.m02;
    const double my = m.m11 * ry + m.m10 * rx + m.m12;
    double t = (mx * v.dx + my * v.dy + v.off) * kTableLast;
    const double inc = v.inc;

    if (inc > -kFlatStep && inc < kFlatStep) {
        int64_t fixed = static_cast<int64_t>(trunc_i32(t * kStepOne)) + kStepOne / 2;
        uint32_t word = table[Spread::index(static_cast<int32_t>(fixed >> kStepBits))];
        for (int i = 0; i < n; ++i)
            buffer[i] = word;
        return;
    }
    const double end = n * inc + t;
    // Fixed-point steps while both ends of the piece lie within the range;
    // the start is checked too, since a far start with a steep step could
    // still end in range.
    if (end > kStepLow && end < kStepHigh && t > kStepLow && t < kStepHigh) {
        int32_t value = static_cast<int32_t>(t * kStepOne) + kStepOne / 2;
        const int32_t step = static_cast<int32_t>(inc * kStepOne);
        for (int i = 0; i < n; ++i) {
            buffer[i] = table[Spread::index(value >> kStepBits)];
            value += step;
        }
        return;
    }
    // Far from the ramp, in doubles.  This path scales the position, which
    // is in table units already, by kTableLast / kTableSize once more; the
    // pictures of far gradient positions depend on that factor, so it stays.
    for (int i = 0; i < n; ++i) {
        buffer[i] = table[Spread::index(trunc_i32(t * (1.0 / kTableSize) * kTableLast + 0.5))];
        t += inc;
    }
}

struct radial_values {
    double cdx, cdy, dr, sqrfr, a, inv2a, fx, fy, fr;
    bool extended;
    // What every piece shares, worked out once (the same expressions).
    double dr_fr;  // dr * fr
    double four_a; // 4 * a
    double db;     // 2 * (cdx * m00 + cdy * m10)
    double db_db;  // db * db
    double m00_m00, m10_m10;
    double inv2a2; // inv2a * inv2a
    double dddet;
    double dbs;    // db * inv2a
};

template <typename Spread, typename Table>
void radial_piece(uint32_t* buffer, int n, int x, int y, const zeltra_matrix_t& m, const radial_values& v,
                  Table& table)
{
    // The start point, in an order of operations that is frozen as for the
    // linear gradients.
    const double rx = x + 0.5, ry = y + 0.5;
    const double px = m.m01 * ry + m.m02 + m.m00 * rx - v.fx;
    const double py = m.m12 + m.m11 * ry + m.m10 * rx - v.fy;
    if (v.a == 0) {
        // The focal circle touches the end circle from inside: the
        // equation is linear, b t + c = 0, and its one root is the circle
        // of the point (a division per pixel, for this one rare shape).
        double qx = px, qy = py;
        for (int i = 0; i < n; ++i) {
            const double b = 2 * (v.dr_fr + v.cdx * qx + v.cdy * qy);
            const double c = v.sqrfr - (qx * qx + qy * qy);
            uint32_t word = 0;
            if (b != 0) {
                const double w = -c / b;
                if (v.dr * w + v.fr >= 0)
                    word = table[Spread::index(round_index(w))];
            }
            buffer[i] = word;
            qx += m.m00;
            qy += m.m10;
        }
        return;
    }
    const double b = 2 * (v.dr_fr + v.cdx * px + v.cdy * py);
    const double db = v.db;
    const double inv2a2 = v.inv2a2;
    double det = (b * b - v.four_a * (v.sqrfr - (px * px + py * py))) * inv2a2;
    double bs = b * v.inv2a;
    // The differences only matter from the second pixel on.
    double ddet = 0;
    if (n > 1)
        ddet = (2 * b * db + v.db_db + v.four_a * (2 * (px * m.m00 + py * m.m10) + v.m00_m00 + v.m10_m10)) * inv2a2;
    const double dddet = v.dddet;
    const double dbs = v.dbs;

    if (!v.extended) {
        for (int i = 0; i < n; ++i) {
            // A det made negative by rounding gives NaN, which gives index 0.
            buffer[i] = table[Spread::index(round_index(sqrt(det) - bs))];
            det += ddet;
            bs += dbs;
            ddet += dddet;
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        // The larger root where its circle has a radius of 0 or more, else
        // the smaller one where its circle has (an end circle smaller than
        // the focal one reaches inner points only at the smaller root).
        uint32_t word = 0;
        if (det >= 0) {
            const double root = sqrt(det);
            double w = root - bs;
            if (!(v.dr * w + v.fr >= 0))
                w = -root - bs;
            if (v.dr * w + v.fr >= 0)
                word = table[Spread::index(round_index(w))];
        }
        buffer[i] = word;
        det += ddet;
        bs += dbs;
        ddet += dddet;
    }
}

// Runs `fill_piece` over every span in pieces of at most kPieceLength pixels and
// composites each piece.
template <typename FillPiece>
void blend_pieces(const zeltra_surface_t* target, const zeltra_rle_t* rle, span_function compose,
                  FillPiece fill_piece)
{
    uint32_t buffer[kPieceLength];
    for (int32_t s = 0; s < rle->size; ++s) {
        const zeltra_span_t& span = rle->spans[s];
        int x = span.x;
        int remaining = span.len;
        uint32_t* dest = pixel_at(target, x, span.y);
        while (remaining > 0) {
            int n = remaining < kPieceLength ? remaining : kPieceLength;
            fill_piece(buffer, n, x, span.y);
            compose_span(compose, dest, n, buffer, span.coverage);
            dest += n;
            x += n;
            remaining -= n;
        }
    }
}

template <typename Spread, typename Table>
void blend_gradient_spread(const zeltra_surface_t* target, const zeltra_rle_t* rle, span_function compose,
                           const zeltra_gradient_t* gradient, const zeltra_matrix_t& m, Table& table)
{
    const double* values = gradient->values;
    if (gradient->type == zeltra_gradient_type_linear) {
        linear_values v;
        v.dx = values[2] - values[0];
        v.dy = values[3] - values[1];
        v.l = v.dx * v.dx + v.dy * v.dy;
        v.off = 0;
        if (v.l != 0) {
            v.dx = v.dx / v.l;
            v.dy = v.dy / v.l;
            v.off = values[0] * -v.dx - values[1] * v.dy;
        }
        v.inc = (m.m00 * v.dx + m.m10 * v.dy) * kTableLast;
        blend_pieces(target, rle, compose, [&](uint32_t* buffer, int n, int x, int y) {
            linear_piece<Spread>(buffer, n, x, y, m, v, table);
        });
        return;
    }
    radial_values v;
    v.fx = values[3];
    v.fy = values[4];
    v.fr = values[5];
    v.cdx = values[0] - v.fx;
    v.cdy = values[1] - v.fy;
    v.dr = values[2] - v.fr;
    v.sqrfr = v.fr * v.fr;
    v.a = v.dr * v.dr - v.cdx * v.cdx - v.cdy * v.cdy;
    v.inv2a = 1 / (v.a + v.a);
    v.extended = v.fr != 0 || v.a <= 0;
    v.dr_fr = v.dr * v.fr;
    v.four_a = 4 * v.a;
    v.db = 2 * (v.cdx * m.m00 + v.cdy * m.m10);
    v.db_db = v.db * v.db;
    v.m00_m00 = m.m00 * m.m00;
    v.m10_m10 = m.m10 * m.m10;
    v.inv2a2 = v.inv2a * v.inv2a;
    v.dddet = (2 * v.db * v.db + 4 * v.a * 2 * (v.m00_m00 + v.m10_m10)) * v.inv2a2;
    v.dbs = v.db * v.inv2a;
    blend_pieces(target, rle, compose, [&](uint32_t* buffer, int n, int x, int y) {
        radial_piece<Spread>(buffer, n, x, y, m, v, table);
    });
}

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------

struct texture_sampler {
    zeltra_matrix_t matrix;     // device space -> texture space
    const unsigned char* data;
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t const_alpha;        // 0..256
    bool bilinear;              // the filter; else the nearest texel
};

inline const uint32_t* texel_row(const texture_sampler& t, int64_t y)
{
    return reinterpret_cast<const uint32_t*>(t.data + static_cast<ptrdiff_t>(y) * t.stride);
}

inline uint32_t span_alpha(const zeltra_span_t& span, const texture_sampler& t)
{
    return (static_cast<uint32_t>(span.coverage) * static_cast<uint32_t>(t.const_alpha)) >> 8;
}

// Texture position of a span's first pixel centre, 16.16.  Positions beyond
// 2^30 texels saturate; they lie far outside any image either way.
constexpr int kPositionBits = 46;

// The order of operations is frozen, as for the gradients: another order
// rounds differently and moves pixels to a neighbouring texel.
inline void span_origin(const zeltra_matrix_t& m, int x, int y, int64_t* fx, int64_t* fy)
{
    *fx = trunc_i64((m.m01 * (y + 0.5) + m.m00 * (x + 0.5) + m.m02) * 65536, kPositionBits);
    *fy = trunc_i64((m.m11 * (y + 0.5) + m.m10 * (x + 0.5) + m.m12) * 65536, kPositionBits);
}

// The image pixel nearest to each position, clamped to the edge pixels.
template <typename Pos>
void sample_clamped(uint32_t* buffer, int n, Pos fx, Pos fy, Pos fdx, Pos fdy, const texture_sampler& t)
{
    const Pos w1 = t.width - 1, h1 = t.height - 1;
    for (int i = 0; i < n; ++i) {
        Pos px = fx >> 16, py = fy >> 16;
        px = px < 0 ? 0 : px > w1 ? w1 : px;
        py = py < 0 ? 0 : py > h1 ? h1 : py;
        buffer[i] = texel_row(t, static_cast<int64_t>(py))[px];
        fx += fdx;
        fy += fdy;
    }
}

// Bilinear filtering.  A pixel centre at the 16.16 texture position p
// (the one the nearest sampler looks up) samples at p - 1/2, rounded to
// 1/256 of a texel: u = (p - 0x7F80) >> 8, the texels x0 = u >> 8 and
// x0 + 1 (the same for y) with the weights 256 - ax and ax, ax = u & 0xFF.
// Per channel, with the texels c00 c10 (row y0) and c01 c11 (row y0 + 1):
//     c = ((c00 (256 - ax) + c10 ax) (256 - ay) + (c01 (256 - ax) + c11 ax) ay + 32768) >> 16
// one rounding of the exact sum.  The kernels split each row sum h into
// 256 hh + hl, so that every product fits 16 bits: c = (A + (B >> 8) + 128)
// >> 8 with A and B the vertical sums of hh and hl, the same number.
constexpr int kBilinearBlock = 64; // pixels gathered before they are filtered
struct bilinear_texels {
    uint32_t t00[kBilinearBlock], t10[kBilinearBlock], t01[kBilinearBlock], t11[kBilinearBlock];
    uint32_t weights[kBilinearBlock]; // ax | ay << 16
};

inline uint32_t bilinear_word(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t w)
{
    const uint32_t ax = w & 0xFFFF, ay = w >> 16, ix = 256 - ax, iy = 256 - ay;
    auto pair = [=](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        const uint32_t top = (a & 0x00FF00FFu) * ix + (b & 0x00FF00FFu) * ax;
        const uint32_t bottom = (c & 0x00FF00FFu) * ix + (d & 0x00FF00FFu) * ax;
        const uint32_t high = ((top >> 8) & 0x00FF00FFu) * iy + ((bottom >> 8) & 0x00FF00FFu) * ay;
        const uint32_t low = (top & 0x00FF00FFu) * iy + (bottom & 0x00FF00FFu) * ay;
        return ((high + ((low >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    };
    return pair(p00, p10, p01, p11) | pair(p00 >> 8, p10 >> 8, p01 >> 8, p11 >> 8) << 8;
}

// The same on vectors: 16-bit lanes, the weights spread over the four lanes
// of their pixel as alphas spreads an alpha.
template <typename V>
ZELTRA_ALWAYS_INLINE V bilinear_half(V p00, V p10, V p01, V p11, V ax, V ay)
{
    const V ix = sub16(V::splat16(256), ax), iy = sub16(V::splat16(256), ay), low8 = V::splat16(0xFF);
    const V top = add16(mul16(p00, ix), mul16(p10, ax)), bottom = add16(mul16(p01, ix), mul16(p11, ax));
    const V high = add16(mul16(srl16<8>(top), iy), mul16(srl16<8>(bottom), ay));
    const V low = add16(mul16(top & low8, iy), mul16(bottom & low8, ay));
    return srl16<8>(add16(add16(high, srl16<8>(low)), V::splat16(128)));
}

template <typename V>
ZELTRA_ALWAYS_INLINE void spread(V w, V& lo, V& hi)
{
    w = w | sll32<16>(w);
    lo = interleave_lo32(w, w);
    hi = interleave_hi32(w, w);
}

template <typename V>
ZELTRA_ALWAYS_INLINE int bilinear_blocks(uint32_t* out, int i, int n, const bilinear_texels& q)
{
    for (; i + V::kLanes <= n; i += V::kLanes) {
        const V w = V::load(q.weights + i);
        V axl, axh, ayl, ayh;
        spread(w & V::splat32(0xFFFF), axl, axh);
        spread(srl32<16>(w), ayl, ayh);
        const V a = V::load(q.t00 + i), b = V::load(q.t10 + i), c = V::load(q.t01 + i), d = V::load(q.t11 + i);
        store(out + i, narrow16(bilinear_half(widen_lo8(a), widen_lo8(b), widen_lo8(c), widen_lo8(d), axl, ayl),
                                bilinear_half(widen_hi8(a), widen_hi8(b), widen_hi8(c), widen_hi8(d), axh, ayh)));
    }
    return i;
}

// Filters the n gathered pixels into out.
void bilinear_filter(uint32_t* out, int n, const bilinear_texels& q)
{
    int i = zeltra_wider_part(n >= 8, [&](auto v) ZELTRA_INLINE_LAMBDA {
        return bilinear_blocks<decltype(v)>(out, 0, n, q);
    }, 0);
#if ZELTRA_SSE2
    i = bilinear_blocks<vec128>(out, i, n, q);
#endif
    for (; i < n; ++i)
        out[i] = bilinear_word(q.t00[i], q.t10[i], q.t01[i], q.t11[i], q.weights[i]);
}

// The filtered pixels of n positions, kBilinearBlock at a time: `next`
// gives each 16.16 position in turn, `edges` the two texel columns or rows
// of a texel number (clamped or wrapped).
// Out of line, so that the nearest samplers around the calls stay as they
// were.
template <typename Next, typename Edges>
ZELTRA_NOINLINE void sample_bilinear(uint32_t* buffer, int n, const texture_sampler& t, Next next, Edges edges)
{
    bilinear_texels q;
    for (int start = 0; start < n; start += kBilinearBlock) {
        const int m = n - start < kBilinearBlock ? n - start : kBilinearBlock;
        for (int i = 0; i < m; ++i) {
            int64_t fx, fy;
            next(&fx, &fy);
            const int64_t ux = (fx - 0x7F80) >> 8, uy = (fy - 0x7F80) >> 8;
            int64_t x0, x1, y0, y1;
            edges(ux >> 8, t.width, &x0, &x1);
            edges(uy >> 8, t.height, &y0, &y1);
            const uint32_t* r0 = texel_row(t, y0);
            const uint32_t* r1 = texel_row(t, y1);
            q.t00[i] = r0[x0];
            q.t10[i] = r0[x1];
            q.t01[i] = r1[x0];
            q.t11[i] = r1[x1];
            q.weights[i] = static_cast<uint32_t>(ux & 0xFF) | static_cast<uint32_t>(uy & 0xFF) << 16;
        }
        bilinear_filter(buffer + start, m, q);
    }
}

// Plain textures: the texels beyond the edges are the edge texels.
inline void clamped_pair(int64_t i, int32_t size, int64_t* a, int64_t* b)
{
    *a = i < 0 ? 0 : i >= size ? size - 1 : i;
    *b = i + 1 < 0 ? 0 : i + 1 >= size ? size - 1 : i + 1;
}
// Tiled textures: i is at least -1 and below size (the position runs in
// [0, size) texels).
inline void wrapped_pair(int64_t i, int32_t size, int64_t* a, int64_t* b)
{
    *a = i < 0 ? i + size : i;
    *b = *a + 1 == size ? 0 : *a + 1;
}

void blend_transformed_argb(const zeltra_surface_t* target, span_function compose, const zeltra_rle_t* rle,
                            const texture_sampler& t)
{
    const int64_t fdx = trunc_i64(t.matrix.m00 * 65536, kPositionBits);
    const int64_t fdy = trunc_i64(t.matrix.m10 * 65536, kPositionBits);
    const int64_t adx = fdx < 0 ? -fdx : fdx, ady = fdy < 0 ? -fdy : fdy;
    uint32_t buffer[kPieceLength];
    for (int32_t s = 0; s < rle->size; ++s) {
        const zeltra_span_t& span = rle->spans[s];
        int64_t fx, fy;
        span_origin(t.matrix, span.x, span.y, &fx, &fy);
        // 32-bit positions when the whole span stays in range, else 64-bit;
        // both give the same pixels.
        const int64_t reach = static_cast<int64_t>(span.len);
        const bool narrow = (fx < 0 ? -fx : fx) + reach * adx <= INT32_MAX &&
                            (fy < 0 ? -fy : fy) + reach * ady <= INT32_MAX;
        const uint32_t ca = span_alpha(span, t);
        uint32_t* dest = pixel_at(target, span.x, span.y);
        for (int remaining = span.len; remaining > 0;) {
            int n = remaining < kPieceLength ? remaining : kPieceLength;
            if (t.bilinear)
                sample_bilinear(buffer, n, t, [&, x = fx, y = fy](int64_t* px, int64_t* py) mutable {
                    *px = x;
                    *py = y;
                    x += fdx;
                    y += fdy;
                }, clamped_pair);
            else if (narrow)
                sample_clamped<int32_t>(buffer, n, static_cast<int32_t>(fx), static_cast<int32_t>(fy),
                                        static_cast<int32_t>(fdx), static_cast<int32_t>(fdy), t);
            else
                sample_clamped<int64_t>(buffer, n, fx, fy, fdx, fdy, t);
            compose_span(compose, dest, n, buffer, ca);
            fx += fdx * n;
            fy += fdy * n;
            dest += n;
            remaining -= n;
        }
    }
}

// Tiled sampling: px and py run in [0, sw) and [0, sh) and step by the
// reduced increments, which are kept non-negative so that the sum never
// leaves [0, 2 sw).  32-bit words hold that while the image is below 32768
// pixels each way; larger images step in 64 bits.
template <typename Pos>
inline void step_wrapped(Pos& px, Pos& py, Pos stepx, Pos stepy, Pos sw, Pos sh)
{
    px += stepx;
    if (px >= sw)
        px -= sw;
    py += stepy;
    if (py >= sh)
        py -= sh;
}

template <typename Pos>
void sample_tiled(uint32_t* buffer, int n, Pos px, Pos py, Pos stepx, Pos stepy, Pos sw, Pos sh,
                  const texture_sampler& t)
{
    for (int i = 0; i < n; ++i) {
        buffer[i] = texel_row(t, static_cast<int64_t>(py >> 16))[px >> 16];
        step_wrapped(px, py, stepx, stepy, sw, sh);
    }
}

void blend_transformed_tiled_argb(const zeltra_surface_t* target, span_function compose, const zeltra_rle_t* rle,
                                  const texture_sampler& t)
{
    const int64_t fdx = trunc_i64(t.matrix.m00 * 65536, kPositionBits);
    const int64_t fdy = trunc_i64(t.matrix.m10 * 65536, kPositionBits);
    const int64_t sw = static_cast<int64_t>(t.width) << 16, sh = static_cast<int64_t>(t.height) << 16;
    const int64_t stepx = floor_mod(fdx, sw), stepy = floor_mod(fdy, sh);
    const bool narrow = t.width < 32768 && t.height < 32768;
    uint32_t buffer[kPieceLength];
    for (int32_t s = 0; s < rle->size; ++s) {
        const zeltra_span_t& span = rle->spans[s];
        int64_t fx, fy;
        span_origin(t.matrix, span.x, span.y, &fx, &fy);
        const uint32_t ca = span_alpha(span, t);
        uint32_t* dest = pixel_at(target, span.x, span.y);
        for (int remaining = span.len; remaining > 0;) {
            int n = remaining < kPieceLength ? remaining : kPieceLength;
            const int64_t px = floor_mod(fx, sw), py = floor_mod(fy, sh);
            if (t.bilinear)
                sample_bilinear(buffer, n, t, [&, x = px, y = py](int64_t* qx, int64_t* qy) mutable {
                    *qx = x;
                    *qy = y;
                    step_wrapped(x, y, stepx, stepy, sw, sh);
                }, wrapped_pair);
            else if (narrow)
                sample_tiled<uint32_t>(buffer, n, static_cast<uint32_t>(px), static_cast<uint32_t>(py),
                                       static_cast<uint32_t>(stepx), static_cast<uint32_t>(stepy),
                                       static_cast<uint32_t>(sw), static_cast<uint32_t>(sh), t);
            else
                sample_tiled<uint64_t>(buffer, n, static_cast<uint64_t>(px), static_cast<uint64_t>(py),
                                       static_cast<uint64_t>(stepx), static_cast<uint64_t>(stepy),
                                       static_cast<uint64_t>(sw), static_cast<uint64_t>(sh), t);
            compose_span(compose, dest, n, buffer, ca);
            fx += fdx * n;
            fy += fdy * n;
            dest += n;
            remaining -= n;
        }
    }
}

// Bilinear filtering under a translation by whole pixels samples texel
// centres, where it gives the texels themselves: the translation path.
inline bool whole_translation(const zeltra_matrix_t& m) { return m.m02 == floor(m.m02) && m.m12 == floor(m.m12); }

// Whole-pixel translation: compose straight from the image rows.
void blend_translated_plain(const zeltra_surface_t* target, span_function compose, const zeltra_rle_t* rle,
                            const texture_sampler& t, int64_t dx, int64_t dy)
{
    for (int32_t s = 0; s < rle->size; ++s) {
        const zeltra_span_t& span = rle->spans[s];
        const int64_t sy = span.y + dy;
        if (sy < 0 || sy >= t.height)
            continue;
        int64_t sx = span.x + dx;
        if (sx >= t.width)
            continue;
        int64_t x = span.x;
        int64_t length = span.len;
        const int64_t end = sx + length;
        if (sx < 0) {
            x = -dx;
            length += sx;
            sx = 0;
        }
        if (end > t.width)
            length = t.width - sx;
        if (length <= 0)
            continue;
        compose_span(compose, pixel_at(target, static_cast<int>(x), span.y), static_cast<int>(length),
                     texel_row(t, sy) + sx, span_alpha(span, t));
    }
}

void blend_translated_tiled(const zeltra_surface_t* target, span_function compose, const zeltra_rle_t* rle,
                            const texture_sampler& t, int64_t dx, int64_t dy)
{
    const int64_t xoff = floor_mod(dx, t.width), yoff = floor_mod(dy, t.height);
    // Spans mostly start near the column of the span before (the edge
    // pixels and the inside of a row take turns) or step down one row: the
    // remainders carry over without a division.
    int64_t last_x = INT64_MIN, last_sx = 0, last_y = INT64_MIN, last_sy = 0;
    for (int32_t s = 0; s < rle->size; ++s) {
        const zeltra_span_t& span = rle->spans[s];
        if (kPlain || span.x != last_x) {
            const int64_t step = last_x == INT64_MIN ? t.width : span.x - last_x;
            if (!kPlain && step > -t.width && step < t.width) {
                last_sx += step;
                if (last_sx < 0)
                    last_sx += t.width;
                else if (last_sx >= t.width)
                    last_sx -= t.width;
            } else {
                last_sx = floor_mod(xoff + span.x, t.width);
            }
            last_x = span.x;
        }
        if (kPlain || span.y != last_y) {
            last_sy = !kPlain && span.y == last_y + 1 ? (last_sy + 1 == t.height ? 0 : last_sy + 1)
                                                      : floor_mod(yoff + span.y, t.height);
            last_y = span.y;
        }
        int64_t sx = last_sx;
        const int64_t sy = last_sy;
        const uint32_t* row = texel_row(t, sy);
        const uint32_t ca = span_alpha(span, t);
        int x = span.x;
        for (int remaining = span.len; remaining > 0;) {
            int64_t n = t.width - sx;
            if (remaining < n)
                n = remaining;
            if (kPieceLength < n)
                n = kPieceLength;
            compose_span(compose, pixel_at(target, x, span.y), static_cast<int>(n), row + sx, ca);
            x += static_cast<int>(n);
            remaining -= static_cast<int>(n);
            sx = 0;
        }
    }
}

template <typename Table>
void blend_gradient_table(const zeltra_surface_t* target, const zeltra_rle_t* rle, span_function compose,
                          const zeltra_gradient_t* gradient, const zeltra_matrix_t& m, Table& table)
{
    switch (gradient->spread) {
    case zeltra_spread_method_reflect:
        return blend_gradient_spread<spread_reflect>(target, rle, compose, gradient, m, table);
    case zeltra_spread_method_repeat:
        return blend_gradient_spread<spread_repeat>(target, rle, compose, gradient, m, table);
    default:
        return blend_gradient_spread<spread_pad>(target, rle, compose, gradient, m, table);
    }
}

// Spans of a solid colour under source or source-over, the whole list in
// one loop over V: the fully covered spans (most of a fill) by `op`, what
// the operator does at coverage 255, the others by d = k + d * f, with k
// the colour at the span's coverage and f what remains of d (for source
// 255 - coverage, for source-over 255 - alpha(k)).  That is their operator's
// formula; coverage 0 and a transparent k give f = 255, which keeps d
// exactly.  One call for the list: for the short spans of an outline's
// edges a call per span through the operator table costs more than their
// pixels.
template <bool Source, typename Op>
void solid_spans(const zeltra_surface_t* target, const zeltra_rle_t* rle, uint32_t word, Op op)
{
    zeltra_with_widest([=](auto v) ZELTRA_INLINE_LAMBDA {
        using V = decltype(v);
        for (int32_t i = 0; i < rle->size; ++i) {
            const zeltra_span_t& span = rle->spans[i];
            uint32_t* dest = pixel_at(target, span.x, span.y);
            prefetch_span(target, rle, i);
            if (span.coverage == 255) {
                solid_run<V>(dest, 0, span.len, op);
                continue;
            }
            const uint32_t k = pixel_scale(word, span.coverage);
            const op_add_scaled partial{k, Source ? 255 - span.coverage : 255 - alpha_of(k)};
            solid_run<V>(dest, 0, span.len, partial);
        }
    });
}

// zeltra_blend_color's loop: by the full-coverage form of the operator
// where it has a loop of its own, else a call per span.
void blend_solid(const zeltra_surface_t* target, const zeltra_rle_t* rle, solid_function compose, uint32_t word)
{
    if (!kPlain) {
        if (compose == composition_solid_source)
            return solid_spans<true>(target, rle, word, op_fill{word});
        if (compose == composition_solid_source_over && word != 0 && alpha_of(word) != 255)
            return solid_spans<false>(target, rle, word, op_add_scaled{word, 255 - alpha_of(word)});
    }
    for (int32_t i = 0; i < rle->size; ++i) {
        const zeltra_span_t& span = rle->spans[i];
        compose(pixel_at(target, span.x, span.y), span.len, word, span.coverage);
    }
}

// The premultiplied word of a colour at the state's opacity, and the solid
// function that composites it (an opaque colour over anything is the
// colour itself); op is valid.
inline solid_function solid_compose_of(const zeltra_state_t* state, const zeltra_color_t* color, uint32_t* word)
{
    const uint32_t alpha8 = low8(state->opacity * color->a * 255.0);
    const double a = alpha8;
    *word = alpha8 << 24 | low8(color->r * a) << 16 | low8(a * color->g) << 8 | low8(color->b * a);
    return alpha8 == 255 && state->op == zeltra_operator_src_over ? composition_solid_source
                                                                  : composition_solid_map[state->op];
}

// One pixel of a coverage lane: the formula of solid_spans' partial spans,
// which at coverage 255 is that of its full ones (pixel_scale by 255 is
// exact, by 0 gives 0), and at coverage 0 keeps d.
template <bool Source>
inline uint32_t lane_pixel(uint32_t word, uint32_t c, uint32_t d)
{
    const uint32_t k = pixel_scale(word, c);
    return k + pixel_scale(d, Source ? 255 - c : 255 - alpha_of(k));
}

// A coverage lane, blocks of V from pixel i on: lane_pixel for each pixel,
// with blocks of coverage 255 (the full-coverage operator, as in
// solid_spans) and of coverage 0 (nothing) taken whole.
template <bool Source, typename V>
ZELTRA_ALWAYS_INLINE void lane_run(uint32_t* dest, int i, int length, const uint8_t* coverage, uint32_t word)
{
    if constexpr (V::kLanes == 1) {
        for (; i < length; ++i)
            dest[i] = lane_pixel<Source>(word, coverage[i], dest[i]);
    } else {
        static_assert(V::kLanes <= 8, "a block's coverage fits 64 bits");
        constexpr uint64_t kFull = V::kLanes == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * V::kLanes)) - 1;
        const V k_full = V::splat32(word);
        const V f_full = V::splat16(255 - alpha_of(word));
        for (; i + V::kLanes <= length; i += V::kLanes) {
            uint64_t bytes = 0;
            memcpy(&bytes, coverage + i, V::kLanes);
            if (bytes == 0)
                continue;
            if (bytes == kFull) {
                store(dest + i, Source ? k_full : add32(k_full, scale(V::load(dest + i), f_full)));
                continue;
            }
            V lo, hi;
            factors(V::load_u8(coverage + i), lo, hi);
            const V k = scale(k_full, lo, hi);
            const V d = V::load(dest + i);
            store(dest + i, Source ? add32(k, scale(d, inverse(lo), inverse(hi))) : over(k, d));
        }
        lane_run<Source, typename V::half>(dest, i, length, coverage, word);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

void zeltra_solid_rows_spans(int count, const SW_FT_Span* spans, void* user)
{
    const zeltra_solid_rows* rows = static_cast<const zeltra_solid_rows*>(user);
    zeltra_rle_t part = {};
    part.spans = reinterpret_cast<zeltra_span_t*>(const_cast<SW_FT_Span*>(spans));
    part.size = part.capacity = count;
    const uint32_t word = rows->word;
    if (rows->source)
        solid_spans<true>(rows->target, &part, word, op_fill{word});
    else
        solid_spans<false>(rows->target, &part, word, op_add_scaled{word, 255 - alpha_of(word)});
}

void zeltra_solid_rows_lane(void* user, int32_t x, int32_t y, int32_t len, const uint8_t* coverage)
{
    const zeltra_solid_rows* rows = static_cast<const zeltra_solid_rows*>(user);
    uint32_t* dest = pixel_at(rows->target, x, y);
    const uint32_t word = rows->word;
    // The few pixels of a steep edge's lane stay out of the wide kernels.
    if (len < 4) {
        if (rows->source)
            lane_run<true, vec32>(dest, 0, len, coverage, word);
        else
            lane_run<false, vec32>(dest, 0, len, coverage, word);
        return;
    }
    zeltra_with_widest([=](auto v) ZELTRA_INLINE_LAMBDA {
        if (rows->source)
            lane_run<true, decltype(v)>(dest, 0, len, coverage, word);
        else
            lane_run<false, decltype(v)>(dest, 0, len, coverage, word);
    });
}

bool zeltra_solid_rows_init(zeltra_solid_rows* out, const zeltra_t* canvas)
{
    const zeltra_state_t* state = canvas->state;
    const zeltra_paint_t* paint = state->paint;
    if (!paint || paint->type != zeltra_paint_type_color || !paint->color || !valid_operator(state->op))
        return false;
    uint32_t word;
    const solid_function compose = solid_compose_of(state, paint->color, &word);
    // The two routes of blend_solid's own loop.
    if (compose == composition_solid_source)
        out->source = true;
    else if (compose == composition_solid_source_over && word != 0 && alpha_of(word) != 255)
        out->source = false;
    else
        return false;
    out->rows.lane = zeltra_solid_rows_lane; // this unit's own, in a variant too
    out->target = canvas->surface;
    out->word = word;
    return true;
}

void zeltra_blend_color(zeltra_t* canvas, const zeltra_rle_t* rle, const zeltra_color_t* color)
{
    if (!color || !has_spans(rle))
        return;
    const zeltra_state_t* state = canvas->state;
    if (!valid_operator(state->op))
        return;
    const zeltra_surface_t* target = canvas->surface;
    uint32_t word;
    const solid_function compose = solid_compose_of(state, color, &word);
    spans_inside_surface parts(target, rle);
    while (const zeltra_rle_t* part = parts.next())
        blend_solid(target, part, compose, word);
}

void zeltra_blend_gradient(zeltra_t* canvas, const zeltra_rle_t* rle, const zeltra_gradient_t* gradient)
{
    if (!gradient || gradient->stops.size <= 0 || !gradient->stops.data || !has_spans(rle))
        return;
    const zeltra_state_t* state = canvas->state;
    if (!valid_operator(state->op))
        return;
    zeltra_matrix_t m;
    if (!device_to_paint(gradient->matrix, state->matrix, &m))
        return;

    const double opacity = state->opacity * gradient->opacity;
    const span_function compose = composition_map[state->op];
    const zeltra_surface_t* target = canvas->surface;
#if !ZELTRA_PLAIN
    // A few pixels look at a few entries: work out only those.
    const gradient_ramp ramp(gradient, opacity);
    if (ramp.complete && covered_pixels_at_most(rle, kLazyTablePixels)) {
        lazy_table table(ramp);
        spans_inside_surface parts(target, rle);
        while (const zeltra_rle_t* part = parts.next())
            blend_gradient_table(target, part, compose, gradient, m, table);
        return;
    }
    uint32_t table[kTableSize];
    if (ramp.complete)
        ramp.fill(table);
    else
        build_gradient_table(gradient, opacity, table);
#else
    uint32_t table[kTableSize];
    build_gradient_table(gradient, opacity, table);
#endif
    const uint32_t* entries = table;
    spans_inside_surface parts(target, rle);
    while (const zeltra_rle_t* part = parts.next())
        blend_gradient_table(target, part, compose, gradient, m, entries);
}

void zeltra_blend_texture(zeltra_t* canvas, const zeltra_rle_t* rle, const zeltra_texture_t* texture)
{
    if (!texture || !has_spans(rle))
        return;
    const zeltra_surface_t* image = texture->surface;
    if (!image || !image->data || image->width <= 0 || image->height <= 0)
        return;
    const zeltra_state_t* state = canvas->state;
    if (!valid_operator(state->op))
        return;

    texture_sampler t;
    if (!device_to_paint(texture->matrix, state->matrix, &t.matrix))
        return;
    t.data = image->data;
    t.width = image->width;
    t.height = image->height;
    t.stride = image->stride;
    const int32_t ca = trunc_i32(state->opacity * texture->opacity * 256.0);
    t.const_alpha = ca < 0 ? 0 : ca > 256 ? 256 : ca;
    t.bilinear = texture->filter == zeltra_texture_filter_bilinear;

    const span_function compose = composition_map[state->op];
    const zeltra_surface_t* target = canvas->surface;
    const bool tiled = texture->type != zeltra_texture_type_plain;
    const zeltra_matrix_t& m = t.matrix;
    const bool translation =
        m.m00 == 1 && m.m10 == 0 && m.m01 == 0 && m.m11 == 1 && !(t.bilinear && !whole_translation(m));
    const int64_t dx = trunc_i64(m.m02, 62), dy = trunc_i64(m.m12, 62);
    spans_inside_surface parts(target, rle);
    while (const zeltra_rle_t* part = parts.next()) {
        if (translation && tiled)
            blend_translated_tiled(target, compose, part, t, dx, dy);
        else if (translation)
            blend_translated_plain(target, compose, part, t, dx, dy);
        else if (tiled)
            blend_transformed_tiled_argb(target, compose, part, t);
        else
            blend_transformed_argb(target, compose, part, t);
    }
}

void zeltra_blend(zeltra_t* canvas, const zeltra_rle_t* rle)
{
    if (!has_spans(rle))
        return;
    const zeltra_paint_t* paint = canvas->state->paint;
    if (!paint)
        return;
    switch (paint->type) {
    case zeltra_paint_type_color:
        return (zeltra_blend_color)(canvas, rle, paint->color);
    case zeltra_paint_type_gradient:
        return (zeltra_blend_gradient)(canvas, rle, paint->gradient);
    default:
        return (zeltra_blend_texture)(canvas, rle, paint->texture);
    }
}
ZELTRA_VARIANT_END
