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
inline vec32 operator^(vec32 a, vec32 b) { return {a.v ^ b.v}; }
template <int N> inline vec32 sra32(vec32 a) { return {a.v >> N}; }
inline vec32 gt32(vec32 a, vec32 b) { return {a.v > b.v ? -1 : 0}; }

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
};

ZELTRA_ALWAYS_INLINE void store(void* p, vec128 a) { _mm_storeu_si128(static_cast<__m128i*>(p), a.v); }
ZELTRA_ALWAYS_INLINE vec128 add32(vec128 a, vec128 b) { return {_mm_add_epi32(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 sub32(vec128 a, vec128 b) { return {_mm_sub_epi32(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 add16(vec128 a, vec128 b) { return {_mm_add_epi16(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 sub16(vec128 a, vec128 b) { return {_mm_sub_epi16(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 mul16(vec128 a, vec128 b) { return {_mm_mullo_epi16(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 operator|(vec128 a, vec128 b) { return {_mm_or_si128(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 operator&(vec128 a, vec128 b) { return {_mm_and_si128(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 operator^(vec128 a, vec128 b) { return {_mm_xor_si128(a.v, b.v)}; }
template <int N> ZELTRA_ALWAYS_INLINE vec128 srl16(vec128 a) { return {_mm_srli_epi16(a.v, N)}; }
template <int N> ZELTRA_ALWAYS_INLINE vec128 srl32(vec128 a) { return {_mm_srli_epi32(a.v, N)}; }
template <int N> ZELTRA_ALWAYS_INLINE vec128 sll32(vec128 a) { return {_mm_slli_epi32(a.v, N)}; }
template <int N> ZELTRA_ALWAYS_INLINE vec128 sra32(vec128 a) { return {_mm_srai_epi32(a.v, N)}; }
ZELTRA_ALWAYS_INLINE vec128 eq32(vec128 a, vec128 b) { return {_mm_cmpeq_epi32(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 gt32(vec128 a, vec128 b) { return {_mm_cmpgt_epi32(a.v, b.v)}; }
// Whether every bit of a mask is set.
ZELTRA_ALWAYS_INLINE bool all_set(vec128 m) { return _mm_movemask_epi8(m.v) == 0xFFFF; }
ZELTRA_ALWAYS_INLINE vec128 widen_lo8(vec128 a) { return {_mm_unpacklo_epi8(a.v, _mm_setzero_si128())}; }
ZELTRA_ALWAYS_INLINE vec128 widen_hi8(vec128 a) { return {_mm_unpackhi_epi8(a.v, _mm_setzero_si128())}; }
// 16-bit lanes to bytes, saturating: lo's lanes, then hi's.
ZELTRA_ALWAYS_INLINE vec128 narrow16(vec128 lo, vec128 hi) { return {_mm_packus_epi16(lo.v, hi.v)}; }
ZELTRA_ALWAYS_INLINE vec128 interleave_lo32(vec128 a, vec128 b) { return {_mm_unpacklo_epi32(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE vec128 interleave_hi32(vec128 a, vec128 b) { return {_mm_unpackhi_epi32(a.v, b.v)}; }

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
};

ZELTRA_AVX2_FN void store(void* p, vec256 a) { _mm256_storeu_si256(static_cast<__m256i*>(p), a.v); }
ZELTRA_AVX2_FN vec256 add32(vec256 a, vec256 b) { return {_mm256_add_epi32(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 sub32(vec256 a, vec256 b) { return {_mm256_sub_epi32(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 add16(vec256 a, vec256 b) { return {_mm256_add_epi16(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 sub16(vec256 a, vec256 b) { return {_mm256_sub_epi16(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 mul16(vec256 a, vec256 b) { return {_mm256_mullo_epi16(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 operator|(vec256 a, vec256 b) { return {_mm256_or_si256(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 operator&(vec256 a, vec256 b) { return {_mm256_and_si256(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 operator^(vec256 a, vec256 b) { return {_mm256_xor_si256(a.v, b.v)}; }
template <int N> ZELTRA_AVX2_FN vec256 srl16(vec256 a) { return {_mm256_srli_epi16(a.v, N)}; }
template <int N> ZELTRA_AVX2_FN vec256 srl32(vec256 a) { return {_mm256_srli_epi32(a.v, N)}; }
template <int N> ZELTRA_AVX2_FN vec256 sll32(vec256 a) { return {_mm256_slli_epi32(a.v, N)}; }
template <int N> ZELTRA_AVX2_FN vec256 sra32(vec256 a) { return {_mm256_srai_epi32(a.v, N)}; }
ZELTRA_AVX2_FN vec256 eq32(vec256 a, vec256 b) { return {_mm256_cmpeq_epi32(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 gt32(vec256 a, vec256 b) { return {_mm256_cmpgt_epi32(a.v, b.v)}; }
ZELTRA_AVX2_FN bool all_set(vec256 m) { return _mm256_movemask_epi8(m.v) == -1; }
ZELTRA_AVX2_FN vec256 widen_lo8(vec256 a) { return {_mm256_unpacklo_epi8(a.v, _mm256_setzero_si256())}; }
ZELTRA_AVX2_FN vec256 widen_hi8(vec256 a) { return {_mm256_unpackhi_epi8(a.v, _mm256_setzero_si256())}; }
ZELTRA_AVX2_FN vec256 narrow16(vec256 lo, vec256 hi) { return {_mm256_packus_epi16(lo.v, hi.v)}; }
ZELTRA_AVX2_FN vec256 interleave_lo32(vec256 a, vec256 b) { return {_mm256_unpacklo_epi32(a.v, b.v)}; }
ZELTRA_AVX2_FN vec256 interleave_hi32(vec256 a, vec256 b) { return {_mm256_unpackhi_epi32(a.v, b.v)}; }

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

// A lambda that always inlines, as the kernels it runs do: the lambdas
// handed to the two functions below and the small ones inside kernels.
#define ZELTRA_INLINE_LAMBDA __attribute__((always_inline))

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
