// What the harnesses share: the byte reader they decode their inputs with
// (past the end every read gives zeros, so any input is a complete
// program) and their entry point.
#ifndef ZELTRA_FUZZ_INPUT_H
#define ZELTRA_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>

class fuzz_reader {
public:
    fuzz_reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool done() const { return p_ >= end_; }
    uint32_t u8() { return p_ < end_ ? *p_++ : 0; }
    // Multi-byte values read their bytes in order (the operands of | are
    // evaluated in either order).
    uint32_t u16()
    {
        const uint32_t low = u8();
        return low | (u8() << 8);
    }
    uint32_t u32()
    {
        const uint32_t low = u16();
        return low | (u16() << 16);
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// A harness's libFuzzer entry point.  The replay test, which builds every
// harness into one program, defines ZELTRA_FUZZ_NO_MAIN.
#ifdef ZELTRA_FUZZ_NO_MAIN
#define ZELTRA_FUZZ_ENTRY_POINT(harness)
#else
#define ZELTRA_FUZZ_ENTRY_POINT(harness) \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return harness(data, size); }
#endif

#endif
