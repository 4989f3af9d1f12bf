// Shared helpers of the test suite.
#ifndef ZELTRA_TEST_UTIL_H
#define ZELTRA_TEST_UTIL_H

#include "zeltra.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace zt {

// The whole contents of a file (empty when it cannot be read).
inline std::vector<unsigned char> read_file(const std::string& name)
{
    std::vector<unsigned char> bytes;
    FILE* f = fopen(name.c_str(), "rb");
    if (!f)
        return bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

// SHA-256 of a byte range, as 64 lowercase hex digits.
inline std::string sha256(const void* bytes, size_t size)
{
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    std::vector<uint8_t> msg(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    uint64_t bits = static_cast<uint64_t>(size) * 8;
    msg.push_back(0x80);
    while (msg.size() % 64 != 56)
        msg.push_back(0);
    for (int i = 7; i >= 0; --i)
        msg.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    for (size_t off = 0; off < msg.size(); off += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t(msg[off + 4 * i]) << 24) | (uint32_t(msg[off + 4 * i + 1]) << 16) |
                   (uint32_t(msg[off + 4 * i + 2]) << 8) | uint32_t(msg[off + 4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
    }
    char out[65];
    for (int i = 0; i < 8; ++i)
        snprintf(out + 8 * i, 9, "%08x", h[i]);
    return std::string(out, 64);
}

// SHA-256 of a surface's pixels, row by row (bytes past width * 4 excluded),
// each pixel as its native 32-bit word in little-endian byte order.
inline std::string surface_hash(const zeltra_surface_t* surface)
{
    int w = zeltra_surface_get_width(surface), h = zeltra_surface_get_height(surface);
    int stride = zeltra_surface_get_stride(surface);
    const unsigned char* data = zeltra_surface_get_data(surface);
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(row[x] >> (8 * i)));
    }
    return sha256(bytes.data(), bytes.size());
}

inline uint32_t pixel(const zeltra_surface_t* surface, int x, int y)
{
    const unsigned char* row = zeltra_surface_get_data(surface) + static_cast<size_t>(y) * zeltra_surface_get_stride(surface);
    uint32_t p;
    memcpy(&p, row + 4 * x, 4);
    return p;
}

inline void set_pixel(zeltra_surface_t* surface, int x, int y, uint32_t p)
{
    unsigned char* row = zeltra_surface_get_data(surface) + static_cast<size_t>(y) * zeltra_surface_get_stride(surface);
    memcpy(row + 4 * x, &p, 4);
}

// A canvas on a surface of its own, every pixel `fill` to begin with; both
// are dropped with the holder.
struct Canvas {
    zeltra_surface_t* surface;
    zeltra_t* canvas;
    Canvas(int w, int h, uint32_t fill = 0) : Canvas(zeltra_surface_create(w, h), fill) {}
    // Over a surface the holder takes over.
    Canvas(zeltra_surface_t* adopted, uint32_t fill) : surface(adopted), canvas(zeltra_create(adopted))
    {
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                set_pixel(surface, x, y, fill);
    }
    ~Canvas()
    {
        zeltra_destroy(canvas);
        zeltra_surface_destroy(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    int width() const { return zeltra_surface_get_width(surface); }
    int height() const { return zeltra_surface_get_height(surface); }
    uint32_t at(int x, int y) const { return pixel(surface, x, y); }
    std::vector<uint32_t> row(int y) const
    {
        std::vector<uint32_t> out;
        for (int x = 0; x < width(); ++x)
            out.push_back(at(x, y));
        return out;
    }
    // Row after row.
    std::vector<uint32_t> pixels() const
    {
        std::vector<uint32_t> out;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                out.push_back(at(x, y));
        return out;
    }
    bool blank() const
    {
        for (uint32_t p : pixels())
            if (p)
                return false;
        return true;
    }
    std::string hash() const { return surface_hash(surface); }
};

// Records of doubles, field by field (as EXPECT_EQ compares doubles), both
// printed when they differ.
inline void expect_rect(const zeltra_rect_t& r, double x, double y, double w, double h)
{
    EXPECT_EQ((std::vector<double>{r.x, r.y, r.w, r.h}), (std::vector<double>{x, y, w, h}));
}
inline void expect_matrix(const zeltra_matrix_t& m, double m00, double m10, double m01, double m11, double m02,
                          double m12)
{
    EXPECT_EQ((std::vector<double>{m.m00, m.m10, m.m01, m.m11, m.m02, m.m12}),
              (std::vector<double>{m00, m10, m01, m11, m02, m12}));
}
inline void expect_color(const zeltra_color_t& c, double r, double g, double b, double a)
{
    EXPECT_EQ((std::vector<double>{c.r, c.g, c.b, c.a}), (std::vector<double>{r, g, b, a}));
}

template <typename T>
struct Exactly {
    using type = T;
};

// The rules every counted object follows: _reference returns its argument
// and adds a reference, _destroy drops one, and all three take null.  The
// object (when there is one) keeps the references it had.
template <typename T>
void expect_counted(typename Exactly<T>::type* object, T* (*reference)(T*), void (*destroy)(T*),
                    int (*count)(const T*))
{
    if (object) {
        const int before = count(object);
        EXPECT_EQ(reference(object), object);
        EXPECT_EQ(count(object), before + 1);
        destroy(object);
        EXPECT_EQ(count(object), before);
    }
    EXPECT_EQ(reference(nullptr), nullptr);
    EXPECT_EQ(count(nullptr), 0);
    destroy(nullptr);
}

// A path owned by a test: created empty (or adopted), destroyed with its
// holder.
struct Path {
    zeltra_path_t* p;
    Path() : p(zeltra_path_create()) {}
    explicit Path(zeltra_path_t* adopted) : p(adopted) {}
    ~Path() { zeltra_path_destroy(p); }
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    operator zeltra_path_t*() const { return p; }
    zeltra_path_t* operator->() const { return p; }
};

// The element kinds of a path, as ints for readable comparisons.
inline std::vector<int> elements(const zeltra_path_t* p)
{
    const zeltra_path_element_t* e = zeltra_path_get_elements(p);
    return std::vector<int>(e, e + zeltra_path_get_element_count(p));
}

inline const zeltra_point_t& pt(const zeltra_path_t* p, int i) { return zeltra_path_get_points(p)[i]; }

// Strokes worth testing, in a 96-unit square: corners sharper and blunter
// than the miter limit of 4, a curve, a closed triangle and a lone point
// (which only round and square caps draw).
inline void stroke_fixture(zeltra_t* c)
{
    zeltra_move_to(c, 8, 10);
    zeltra_line_to(c, 80, 18);
    zeltra_line_to(c, 12, 30);
    zeltra_line_to(c, 14, 60);
    zeltra_cubic_to(c, 40, 90, 60, 36, 88, 80);
    zeltra_move_to(c, 60, 44);
    zeltra_line_to(c, 84, 46);
    zeltra_line_to(c, 70, 62);
    zeltra_close_path(c);
    zeltra_move_to(c, 30, 80);
    zeltra_line_to(c, 30, 80);
}

// Path of a file written by the tests (a folder of the build tree).
inline std::string out_path(const char* name) { return std::string(ZELTRA_TEST_OUT) + "/" + name; }
inline std::string data_path(const char* name) { return std::string(ZELTRA_TEST_DATA) + "/" + name; }

} // namespace zt

#endif
