// zeltra-simd.h - one small vector layer for the kernels of every width:
// vec32 (one 32-bit lane in a scalar register), vec128 (four lanes, SSE2)
// and vec256 (eight lanes, AVX2).  A kernel is written once as a template
// over the vector type V; the functions at the end pick the type it runs
// with.
//
// The operations are those the kernels need, named by lane width: add32
// adds 32-bit lanes, mul16 multiplies 16-bit lanes (keeping the low 16
// bits), srl16<n> shifts 16-bit lanes right, and so on.  The byte unpacks
// (widen_lo8, widen_hi8), the pack (narrow16) and the 32-bit interleaves
// work within each 128-bit half, as the instructions do, so a kernel that
// spreads per-pixel factors with interleave_lo32/hi32 lines them up with
// widen_lo8/hi8 at every width.
//
// vec256 functions carry the AVX2 target and are plain inline functions:
// they inline into the AVX2 entry points (which carry the target too),
// through the kernels in between, which are always inlined.
#ifndef ZELTRA_SIMD_H
#define ZELTRA_SIMD_H

#include "zeltra-cpu.h"

#include <stdint.h>
#include <string.h>

// ---------------------------------------------------------------------------
// vec32: one signed 32-bit lane, for kernels that also run one item at a
// time (the CORDIC rounds of a single call).
// ---------------------------------------------------------------------------

struct vec32 {
    int32_t v;
    static constexpr int kLanes = 1;
    static vec32 load(const void* p)
    {
        vec32 a;
        memcpy(&a.v, p, sizeof a.v);
        return a;
    }
    static vec32 splat32(int32_t k) { return {k}; }
};

inline void store(void* p, vec32 a) { memcpy(p, &a.v, sizeof a.v); }

// Wrapping 32-bit arithmetic, as the vector lanes have it.
inline vec32 add32(vec32 a, vec32 b) { return {static_cast<int32_t>(static_cast<uint32_t>(a.v) + static_cast<uint32_t>(b.v))}; }
inline vec32 sub32(vec32 a, vec32 b) { return {static_cast<int32_t>(static_cast<uint32_t>(a.v) - static_cast<uint32_t>(b.v))}; }
inline vec32 mul32(vec32 a, vec32 b) { return {static_cast<int32_t>(static_cast<uint32_t>(a.v) * static_cast<uint32_t>(b.v))}; }
inline vec32 operator^(vec32 a, vec32 b) { return {a.v ^ b.v}; }
template <int N> inline vec32 sra32(vec32 a) { return {a.v >> N}; }
template <int N> inline vec32 srl32(vec32 a) { return {static_cast<int32_t>(static_cast<uint32_t>(a.v) >> N)}; }
template <int N> inline vec32 sll32(vec32 a) { return {static_cast<int32_t>(static_cast<uint32_t>(a.v) << N)}; }
inline vec32 operator&(vec32 a, vec32 b) { return {a.v & b.v}; }
inline vec32 operator|(vec32 a, vec32 b) { return {a.v | b.v}; }
inline vec32 gt32(vec32 a, vec32 b) { return {a.v > b.v ? -1 : 0}; }

// The single-precision lanes beside each integer type (float_lanes<V>):
// plain float for vec32, vecf128 and vecf256 for the vectors.  Every
// operation is one IEEE operation per lane (SSE on every target, i386
// included), so a float formula gives the same bits at every width.  Kernels
// that compute with integers below 2^24 in them get exact integer results.
inline float to_float(vec32 a) { return static_cast<float>(a.v); }
inline vec32 truncate_to_int(float a) { return {static_cast<int32_t>(a)}; }
inline float min_lanes(float a, float b) { return a < b ? a : b; } // as minps
inline float max_lanes(float a, float b) { return a > b ? a : b; } // as maxps
inline float sqrt_lanes(float a) { return __builtin_sqrtf(a); }
inline bool le_lanes(float a, float b) { return a <= b; }
inline bool eq_lanes(float a, float b) { return a == b; }
inline float select_lanes(bool m, float a, float b) { return m ? a : b; }
// Whether every lane, or some lane, of a comparison's mask is set.
inline bool all_lanes(bool m) { return m; }
inline bool any_lanes(bool m) { return m; }

template <typename V> struct float_lanes_of;
template <> struct float_lanes_of<vec32> { using type = float; };
template <typename V> using float_lanes = typename float_lanes_of<V>::type;

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>

// ---------------------------------------------------------------------------
// vec128: four 32-bit lanes (eight 16-bit, sixteen 8-bit) in SSE2.
// ---------------------------------------------------------------------------

struct vec128 {
    __m128i v;
    static constexpr int kLanes = 4;
    using half = vec32; // the next narrower type, for what is left after the blocks
    static ZELTRA_ALWAYS_INLINE vec128 load(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
    static ZELTRA_ALWAYS_INLINE vec128 zero() { return {_mm_setzero_si128()}; }
    static ZELTRA_ALWAYS_INLINE vec128 splat32(uint32_t k) { return {_mm_set1_epi32(static_cast<int>(k))}; }
    static ZELTRA_ALWAYS_INLINE vec128 splat16(uint32_t k) { return {_mm_set1_epi16(static_cast<short>(k))}; }
    // Four bytes from p, each zero-extended to a 32-bit lane.
    static ZELTRA_ALWAYS_INLINE vec128 load_u8(const uint8_t* p)
    {
        int32_t b;
        memcpy(&b, p, sizeof b);
        const __m128i z = _mm_setzero_si128();
        return {_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(b), z), z)};
    }
};

ZELTRA_ALWAYS_INLINE void store(void* p, vec128 a) { _mm_storeu_si128(static_cast<__m128i*>(p), a.v); }
ZELTRA_ALWAYS_INLINE vec128 add32(vec128 a, vec128 b) { return {_mm_add_epi32(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 sub32(vec128 a, vec128 b) { return {_mm_sub_epi32(a.v, b.v)}; }
// The low 32 bits of the products (SSE2 multiplies two lanes at a time).
ZELTRA_ALWAYS_INLINE vec128 mul32(vec128 a, vec128 b)
{
    const __m128i even = _mm_mul_epu32(a.v, b.v), odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), _mm_srli_epi64(b.v, 32));
    return {_mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08))};
}
ZELTRA_ALWAYS_INLINE vec128 add16(vec128 a, vec128 b) { return {_mm_add_epi16(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 sub16(vec128 a, vec128 b) { return {_mm_sub_epi16(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 mul16(vec128 a, vec128 b) { return {_mm_mullo_epi16(a.v, b.v)}; }
// The high 16 bits of the unsigned 32-bit products.
ZELTRA_ALWAYS_INLINE vec128 mulhi_u16(vec128 a, vec128 b) { return {_mm_mulhi_epu16(a.v, b.v)}; }
// Unsigned a + b, saturating at 0xFFFF.
ZELTRA_ALWAYS_INLINE vec128 adds_u16(vec128 a, vec128 b) { return {_mm_adds_epu16(a.v, b.v)}; }
// Unsigned a - b, 0 where b > a.
ZELTRA_ALWAYS_INLINE vec128 subs_u16(vec128 a, vec128 b) { return {_mm_subs_epu16(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 operator|(vec128 a, vec128 b) { return {_mm_or_si128(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 operator&(vec128 a, vec128 b) { return {_mm_and_si128(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 operator^(vec128 a, vec128 b) { return {_mm_xor_si128(a.v, b.v)}; }
template <int N> ZELTRA_ALWAYS_INLINE vec128 srl16(vec128 a) { return {_mm_srli_epi16(a.v, N)}; }
template <int N> ZELTRA_ALWAYS_INLINE vec128 srl32(vec128 a) { return {_mm_srli_epi32(a.v, N)}; }
template <int N> ZELTRA_ALWAYS_INLINE vec128 sll32(vec128 a) { return {_mm_slli_epi32(a.v, N)}; }
template <int N> ZELTRA_ALWAYS_INLINE vec128 sra32(vec128 a) { return {_mm_srai_epi32(a.v, N)}; }
ZELTRA_ALWAYS_INLINE vec128 eq32(vec128 a, vec128 b) { return {_mm_cmpeq_epi32(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 gt32(vec128 a, vec128 b) { return {_mm_cmpgt_epi32(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 gt16(vec128 a, vec128 b) { return {_mm_cmpgt_epi16(a.v, b.v)}; }
// Unsigned 16-bit minimum and maximum (SSE2 has the signed ones: the bias
// of 0x8000 maps the one order onto the other).
ZELTRA_ALWAYS_INLINE vec128 min_u16(vec128 a, vec128 b)
{
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    return {_mm_xor_si128(_mm_min_epi16(_mm_xor_si128(a.v, bias), _mm_xor_si128(b.v, bias)), bias)};
}
ZELTRA_ALWAYS_INLINE vec128 max_u16(vec128 a, vec128 b)
{
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    return {_mm_xor_si128(_mm_max_epi16(_mm_xor_si128(a.v, bias), _mm_xor_si128(b.v, bias)), bias)};
}
ZELTRA_ALWAYS_INLINE vec128 adds_u8(vec128 a, vec128 b) { return {_mm_adds_epu8(a.v, b.v)}; }
// Whether every bit of a mask is set.
ZELTRA_ALWAYS_INLINE bool all_set(vec128 m) { return _mm_movemask_epi8(m.v) == 0xFFFF; }
ZELTRA_ALWAYS_INLINE vec128 widen_lo8(vec128 a) { return {_mm_unpacklo_epi8(a.v, _mm_setzero_si128())}; }
ZELTRA_ALWAYS_INLINE vec128 widen_hi8(vec128 a) { return {_mm_unpackhi_epi8(a.v, _mm_setzero_si128())}; }
// 16-bit lanes to bytes, saturating: lo's lanes, then hi's.
ZELTRA_ALWAYS_INLINE vec128 narrow16(vec128 lo, vec128 hi) { return {_mm_packus_epi16(lo.v, hi.v)}; }
ZELTRA_ALWAYS_INLINE vec128 interleave_lo32(vec128 a, vec128 b) { return {_mm_unpacklo_epi32(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 interleave_hi32(vec128 a, vec128 b) { return {_mm_unpackhi_epi32(a.v, b.v)}; }

// Four single-precision lanes; comparisons give masks of all-ones lanes.
struct vecf128 {
    __m128 v;
    vecf128() = default;
    ZELTRA_ALWAYS_INLINE vecf128(__m128 x) : v(x) {}
    ZELTRA_ALWAYS_INLINE vecf128(float x) : v(_mm_set1_ps(x)) {}
};
ZELTRA_ALWAYS_INLINE vecf128 operator+(vecf128 a, vecf128 b) { return _mm_add_ps(a.v, b.v); }
ZELTRA_ALWAYS_INLINE vecf128 operator-(vecf128 a, vecf128 b) { return _mm_sub_ps(a.v, b.v); }
ZELTRA_ALWAYS_INLINE vecf128 operator*(vecf128 a, vecf128 b) { return _mm_mul_ps(a.v, b.v); }
ZELTRA_ALWAYS_INLINE vecf128 operator/(vecf128 a, vecf128 b) { return _mm_div_ps(a.v, b.v); }
ZELTRA_ALWAYS_INLINE vecf128 min_lanes(vecf128 a, vecf128 b) { return _mm_min_ps(a.v, b.v); }
ZELTRA_ALWAYS_INLINE vecf128 max_lanes(vecf128 a, vecf128 b) { return _mm_max_ps(a.v, b.v); }
ZELTRA_ALWAYS_INLINE vecf128 sqrt_lanes(vecf128 a) { return _mm_sqrt_ps(a.v); }
ZELTRA_ALWAYS_INLINE vecf128 le_lanes(vecf128 a, vecf128 b) { return _mm_cmple_ps(a.v, b.v); }
ZELTRA_ALWAYS_INLINE vecf128 eq_lanes(vecf128 a, vecf128 b) { return _mm_cmpeq_ps(a.v, b.v); }
ZELTRA_ALWAYS_INLINE vecf128 select_lanes(vecf128 m, vecf128 a, vecf128 b)
{
    return _mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v));
}
ZELTRA_ALWAYS_INLINE bool all_lanes(vecf128 m) { return _mm_movemask_ps(m.v) == 0xF; }
ZELTRA_ALWAYS_INLINE bool any_lanes(vecf128 m) { return _mm_movemask_ps(m.v) != 0; }
ZELTRA_ALWAYS_INLINE vecf128 to_float(vec128 a) { return _mm_cvtepi32_ps(a.v); }
ZELTRA_ALWAYS_INLINE vec128 truncate_to_int(vecf128 a) { return {_mm_cvttps_epi32(a.v)}; }
template <> struct float_lanes_of<vec128> { using type = vecf128; };

// ---------------------------------------------------------------------------
// vec256: eight 32-bit lanes in AVX2, the same operations.
// ---------------------------------------------------------------------------

#define ZELTRA_AVX2_FN ZELTRA_TARGET_AVX2 inline

struct vec256 {
    __m256i v;
    static constexpr int kLanes = 8;
    using half = vec128;
    static ZELTRA_AVX2_FN vec256 load(const void* p) { return {_mm256_loadu_si256(static_cast<const __m256i*>(p))}; }
    static ZELTRA_AVX2_FN vec256 zero() { return {_mm256_setzero_si256()}; }
    static ZELTRA_AVX2_FN vec256 splat32(uint32_t k) { return {_mm256_set1_epi32(static_cast<int>(k))}; }
    static ZELTRA_AVX2_FN vec256 splat16(uint32_t k) { return {_mm256_set1_epi16(static_cast<short>(k))}; }
    static ZELTRA_AVX2_FN vec256 load_u8(const uint8_t* p)
    {
        return {_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
    }
};

ZELTRA_AVX2_FN void store(void* p, vec256 a) { _mm256_storeu_si256(static_cast<__m256i*>(p), a.v); }
ZELTRA_AVX2_FN vec256 add32(vec256 a, vec256 b) { return {_mm256_add_epi32(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 sub32(vec256 a, vec256 b) { return {_mm256_sub_epi32(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 mul32(vec256 a, vec256 b) { return {_mm256_mullo_epi32(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 add16(vec256 a, vec256 b) { return {_mm256_add_epi16(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 sub16(vec256 a, vec256 b) { return {_mm256_sub_epi16(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 mul16(vec256 a, vec256 b) { return {_mm256_mullo_epi16(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 mulhi_u16(vec256 a, vec256 b) { return {_mm256_mulhi_epu16(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 adds_u16(vec256 a, vec256 b) { return {_mm256_adds_epu16(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 subs_u16(vec256 a, vec256 b) { return {_mm256_subs_epu16(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 operator|(vec256 a, vec256 b) { return {_mm256_or_si256(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 operator&(vec256 a, vec256 b) { return {_mm256_and_si256(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 operator^(vec256 a, vec256 b) { return {_mm256_xor_si256(a.v, b.v)}; }
template <int N> ZELTRA_AVX2_FN vec256 srl16(vec256 a) { return {_mm256_srli_epi16(a.v, N)}; }
template <int N> ZELTRA_AVX2_FN vec256 srl32(vec256 a) { return {_mm256_srli_epi32(a.v, N)}; }
template <int N> ZELTRA_AVX2_FN vec256 sll32(vec256 a) { return {_mm256_slli_epi32(a.v, N)}; }
template <int N> ZELTRA_AVX2_FN vec256 sra32(vec256 a) { return {_mm256_srai_epi32(a.v, N)}; }
ZELTRA_AVX2_FN vec256 eq32(vec256 a, vec256 b) { return {_mm256_cmpeq_epi32(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 gt32(vec256 a, vec256 b) { return {_mm256_cmpgt_epi32(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 gt16(vec256 a, vec256 b) { return {_mm256_cmpgt_epi16(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 min_u16(vec256 a, vec256 b) { return {_mm256_min_epu16(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 max_u16(vec256 a, vec256 b) { return {_mm256_max_epu16(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 adds_u8(vec256 a, vec256 b) { return {_mm256_adds_epu8(a.v, b.v)}; }
ZELTRA_AVX2_FN bool all_set(vec256 m) { return _mm256_movemask_epi8(m.v) == -1; }
ZELTRA_AVX2_FN vec256 widen_lo8(vec256 a) { return {_mm256_unpacklo_epi8(a.v, _mm256_setzero_si256())}; }
ZELTRA_AVX2_FN vec256 widen_hi8(vec256 a) { return {_mm256_unpackhi_epi8(a.v, _mm256_setzero_si256())}; }
ZELTRA_AVX2_FN vec256 narrow16(vec256 lo, vec256 hi) { return {_mm256_packus_epi16(lo.v, hi.v)}; }
ZELTRA_AVX2_FN vec256 interleave_lo32(vec256 a, vec256 b) { return {_mm256_unpacklo_epi32(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 interleave_hi32(vec256 a, vec256 b) { return {_mm256_unpackhi_epi32(a.v, b.v)}; }

struct vecf256 {
    __m256 v;
    vecf256() = default;
    ZELTRA_AVX2_FN vecf256(__m256 x) : v(x) {}
    ZELTRA_AVX2_FN vecf256(float x) : v(_mm256_set1_ps(x)) {}
};
ZELTRA_AVX2_FN vecf256 operator+(vecf256 a, vecf256 b) { return _mm256_add_ps(a.v, b.v); }
ZELTRA_AVX2_FN vecf256 operator-(vecf256 a, vecf256 b) { return _mm256_sub_ps(a.v, b.v); }
ZELTRA_AVX2_FN vecf256 operator*(vecf256 a, vecf256 b) { return _mm256_mul_ps(a.v, b.v); }
ZELTRA_AVX2_FN vecf256 operator/(vecf256 a, vecf256 b) { return _mm256_div_ps(a.v, b.v); }
ZELTRA_AVX2_FN vecf256 min_lanes(vecf256 a, vecf256 b) { return _mm256_min_ps(a.v, b.v); }
ZELTRA_AVX2_FN vecf256 max_lanes(vecf256 a, vecf256 b) { return _mm256_max_ps(a.v, b.v); }
ZELTRA_AVX2_FN vecf256 sqrt_lanes(vecf256 a) { return _mm256_sqrt_ps(a.v); }
ZELTRA_AVX2_FN vecf256 le_lanes(vecf256 a, vecf256 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ); }
ZELTRA_AVX2_FN vecf256 eq_lanes(vecf256 a, vecf256 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ); }
ZELTRA_AVX2_FN vecf256 select_lanes(vecf256 m, vecf256 a, vecf256 b) { return _mm256_blendv_ps(b.v, a.v, m.v); }
ZELTRA_AVX2_FN bool all_lanes(vecf256 m) { return _mm256_movemask_ps(m.v) == 0xFF; }
ZELTRA_AVX2_FN bool any_lanes(vecf256 m) { return _mm256_movemask_ps(m.v) != 0; }
ZELTRA_AVX2_FN vecf256 to_float(vec256 a) { return _mm256_cvtepi32_ps(a.v); }
ZELTRA_AVX2_FN vec256 truncate_to_int(vecf256 a) { return {_mm256_cvttps_epi32(a.v)}; }
template <> struct float_lanes_of<vec256> { using type = vecf256; };

#undef ZELTRA_AVX2_FN
#endif // __SSE2__

// ---------------------------------------------------------------------------
// Choosing the width
// ---------------------------------------------------------------------------

// The baseline vector type: vec128 where the unit compiles SIMD kernels,
// vec32 in a unit without them.
#if ZELTRA_SSE2
using zeltra_base_vec = vec128;
#else
using zeltra_base_vec = vec32;
#endif

#if ZELTRA_AVX2
// f(vec256{}) in a function compiled for AVX2, so that the kernels f runs
// inline into it with their 256-bit operations.
template <typename F>
ZELTRA_TARGET_AVX2 ZELTRA_NOINLINE auto zeltra_run_avx2(F f)
{
    return f(vec256{});
}
#endif

// The one place that decides which instruction set a kernel runs with.
// Both take a generic lambda marked ZELTRA_INLINE_LAMBDA.
//
// zeltra_with_widest(f): all of the work at the widest width that the unit
// compiles and the processor runs, f(vec256{}) or f(zeltra_base_vec{}).
template <typename F>
ZELTRA_ALWAYS_INLINE auto zeltra_with_widest(F f)
{
#if ZELTRA_AVX2
    if (zeltra_cpu_has_avx2())
        return zeltra_run_avx2(f);
#endif
    return f(zeltra_base_vec{});
}

// zeltra_wider_part(wide, f, none): the part of the work for a type wider
// than the baseline, f(vec256{}), where the processor runs it and `wide`
// says the work is worth the call; else `none`.  The caller's baseline
// loops then do the rest, so the wide function holds its own blocks only.
template <typename F, typename R>
ZELTRA_ALWAYS_INLINE R zeltra_wider_part(bool wide, F f, R none)
{
#if ZELTRA_AVX2
    if (wide && zeltra_cpu_has_avx2())
        return zeltra_run_avx2(f);
#else
    (void)wide;
    (void)f;
#endif
    return none;
}

#endif
