// zeltra-cpu.h - which instruction sets the kernels are compiled for, which
// one runs, and the compiler helpers around them.  Nothing else in the
// library tests the processor or spells a target attribute.
#ifndef ZELTRA_CPU_H
#define ZELTRA_CPU_H

#include <atomic>

// Every target is built by GCC or clang (MinGW GCC for Windows); these are
// their spellings, so no guard is needed around them.
#define ZELTRA_ALWAYS_INLINE __attribute__((always_inline)) inline
#define ZELTRA_NOINLINE __attribute__((noinline))
// A lambda that always inlines, as the loops it runs in do (the kernels'
// lambdas, the cell walk's steps).
#define ZELTRA_INLINE_LAMBDA __attribute__((always_inline))
// A function compiled for processors with AVX2 inside a unit compiled for
// the baseline.  It may only run after zeltra_cpu_has_avx2() said yes.
#define ZELTRA_TARGET_AVX2 __attribute__((target("avx2")))

// What a unit compiles: ZELTRA_SSE2, the 128-bit kernels (SSE2 is the
// baseline of every target: the i386 builds ask for it), and ZELTRA_AVX2,
// the 256-bit ones beside them, chosen at run time.  The tests compile
// units once more with ZELTRA_NO_AVX2 (the 128-bit kernels alone) and with
// ZELTRA_PLAIN (no SIMD and none of the shortcuts a unit does not need)
// and compare those variants with the library.
#if defined(__SSE2__) && !defined(ZELTRA_PLAIN)
#define ZELTRA_SSE2 1
#if !defined(ZELTRA_NO_AVX2)
#define ZELTRA_AVX2 1
#endif
#endif

// Windows: MinGW GCC keeps the stack aligned to 16 bytes only and cannot
// realign it for spilled 256-bit registers, and versions of it move such
// spills with the aligned instruction, which faults unless the address is
// a multiple of 32 (the GCC 12 of these builds writes unaligned moves, but
// nothing promises that).  The Windows builds are therefore assembled with
// -Wa,-muse-unaligned-vector-move (CMakeLists.txt), which writes every
// aligned vector move as the unaligned one (just as fast on aligned data),
// and tests/check_library.sh fails on any aligned 32-byte move relative to
// the stack in either DLL.  With that, AVX2 runs on Windows as on Linux,
// and its kernels may spill and call.

// Whether the processor and the system run AVX2 (the compiler's runtime
// checks that the system saves the 256-bit registers), asked once per
// library.  Threads that ask at the same time each find out and store the
// same answer; the atomic keeps that free of a data race.
inline bool zeltra_cpu_has_avx2()
{
    static std::atomic<int> known{0}; // 0: not asked yet, 1: no, 2: yes
    int state = known.load(std::memory_order_relaxed);
    if (state == 0) {
        __builtin_cpu_init();
        state = __builtin_cpu_supports("avx2") ? 2 : 1;
        known.store(state, std::memory_order_relaxed);
    }
    return state == 2;
}

// Asks for the cache line at p ahead of a write to it.
ZELTRA_ALWAYS_INLINE void zeltra_prefetch_for_write(const void* p) { __builtin_prefetch(p, 1); }

#endif
