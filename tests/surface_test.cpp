// Surfaces and PNG output.
#include "test_util.h"
#include "zeltra-private.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>

#include <vector>

// Checks surfaces through their C functions: creation with zeroed pixels, refusal of impossible
// sizes, wrapping of caller memory, reference counting and PNG output. Each test makes its own
// surface and destroys it at the end, so no state passes between tests. The PNG tests write a
// surface to a file, decode it again with stb_image and compare plain RGBA bytes. That round trip
// tests the stored image, with premultiplied ARGB going in and straight alpha coming out.
TEST(Surface, CreateIsZeroFilledWithTightStride)
{
    zeltra_surface_t* s = zeltra_surface_create(7, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(zeltra_surface_get_reference_count(s), 1);
    EXPECT_EQ(zeltra_surface_get_width(s), 7);
    EXPECT_EQ(zeltra_surface_get_height(s), 3);
    EXPECT_EQ(zeltra_surface_get_stride(s), 28);
    const unsigned char* d = zeltra_surface_get_data(s);
    for (int i = 0; i < 7 * 3 * 4; ++i)
        ASSERT_EQ(d[i], 0) << i;
    EXPECT_EQ(s->owns_data, 1);
    zeltra_surface_destroy(s);
}

TEST(Surface, RejectsNegativeAndOversizedDimensions)
{
    // The byte size must fit a signed 32-bit integer.
    EXPECT_EQ(zeltra_surface_create(-1, 10), nullptr);
    EXPECT_EQ(zeltra_surface_create(10, -1), nullptr);
    // The stride of 65536 * 4 = 2^18 bytes is fine by itself, but 32768 rows of it make 2^33
    // bytes.
    EXPECT_EQ(zeltra_surface_create(65536, 32768), nullptr);
    EXPECT_EQ(zeltra_surface_create(INT32_MAX, 2), nullptr);
    // Sizes whose byte count passes 64 bits, and a stride beyond an int.
    EXPECT_EQ(zeltra_surface_create(INT32_MAX, INT32_MAX), nullptr);
    // INT32_MAX / 4 + 1 is 2^29, so the stride would be 2^31 and is refused even though a height
    // of 0 needs no bytes.
    EXPECT_EQ(zeltra_surface_create(INT32_MAX / 4 + 1, 0), nullptr);
    // Empty surfaces are valid objects, not errors. The last width is the largest allowed:
    // 536870911 * 4 = 2147483644 still fits an int.
    for (auto size : {std::pair<int, int>{0, 0}, {0, INT32_MAX}, {INT32_MAX / 4, 0}}) {
        zeltra_surface_t* empty = zeltra_surface_create(size.first, size.second);
        ASSERT_NE(empty, nullptr) << size.first << " x " << size.second;
        EXPECT_EQ(zeltra_surface_get_stride(empty), size.first * 4);
        zeltra_surface_destroy(empty);
    }
}

// Everything that touches the pixels trusts the numbers of a surface over
// caller memory: those that cannot describe memory give no surface.
TEST(Surface, CallerMemoryWithImpossibleNumbers)
{
    unsigned char bytes[64] = {};
    struct Case {
        unsigned char* data;
        int width, height, stride;
        bool made;
    } cases[] = {
        {bytes, -1, 2, 16, false},
        {bytes, 2, -1, 8, false},
        {nullptr, 2, 2, 8, false},
        {bytes, 4, 2, 15, false},             // stride below 4 * width
        {bytes, 4, 2, -16, false},            // upwards rows
        {bytes, 1, 32768, 65536, false},      // stride * height of 2^31
        {bytes, INT32_MAX, 1, INT32_MAX, false},
        {bytes, 1, 32767, 65536, true},       // 2^31 - 65536 bytes: it fits
        {bytes, 4, 2, 16, true},
        {bytes, 4, 2, 20, true},
        {nullptr, 0, 0, 0, true},             // no pixels, no memory needed
        {nullptr, 0, 7, 0, true},
        {nullptr, 5, 0, 20, true},
    };
    for (const Case& c : cases) {
        // One accepted case describes almost 2^31 bytes over a 64-byte array, so creation must
        // only check the numbers and this loop must not access pixels.
        zeltra_surface_t* s = zeltra_surface_create_for_data(c.data, c.width, c.height, c.stride);
        EXPECT_EQ(s != nullptr, c.made) << c.width << " x " << c.height << " stride " << c.stride;
        // Refused cases arrive here as null, which destroy has to accept.
        zeltra_surface_destroy(s);
    }
}

TEST(Surface, CallerMemoryIsNeverFreedOrTouched)
{
    // Eight pixels take 32 of the 40 bytes in a row, so the fill value also covers 8 bytes of
    // padding per row.
    std::vector<unsigned char> mem(5 * 40, 0xAB);
    zeltra_surface_t* s = zeltra_surface_create_for_data(mem.data(), 8, 5, 40);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(zeltra_surface_get_data(s), mem.data());
    EXPECT_EQ(zeltra_surface_get_stride(s), 40);
    EXPECT_EQ(s->owns_data, 0);
    zt::expect_counted(s, zeltra_surface_reference, zeltra_surface_destroy, zeltra_surface_get_reference_count);
    EXPECT_EQ(zeltra_surface_get_reference_count(s), 1);
    zeltra_surface_destroy(s);
    // The vector still owns the bytes after the surface is gone. Reading them now shows that
    // neither wrapping nor destroying changed them.
    for (unsigned char c : mem)
        ASSERT_EQ(c, 0xAB);
}

TEST(Surface, NullIsAcceptedByTheCountingFunctions)
{
    zt::expect_counted(nullptr, zeltra_surface_reference, zeltra_surface_destroy, zeltra_surface_get_reference_count);
}

namespace {

// Decodes a file to tightly packed RGBA, so channel c of pixel (x, y) is at (y * w + x) * 4 + c. A
// failed load gives an empty vector, so callers start w and h at 0 and assert the size before
// indexing.
std::vector<unsigned char> read_png(const std::string& path, int* w, int* h)
{
    int comp = 0;
    unsigned char* px = stbi_load(path.c_str(), w, h, &comp, 4);
    std::vector<unsigned char> out;
    if (px) {
        // The cast makes the whole product a size_t, and the copy lets the decoder's buffer be
        // freed here.
        out.assign(px, px + static_cast<size_t>(*w) * *h * 4);
        stbi_image_free(px);
    }
    return out;
}

} // namespace

TEST(SurfacePng, UnpremultipliesAndSkipsStridePadding)
{
    // 3 x 2 pixels in rows of 20 bytes: the padding is filled with junk that
    // must neither enter the image nor skew it.
    std::vector<unsigned char> mem(2 * 20, 0x5A);
    zeltra_surface_t* s = zeltra_surface_create_for_data(mem.data(), 3, 2, 20);
    // Values are premultiplied ARGB. Un-premultiplying truncates: 0x80402000 has red 0x40 and
    // alpha 0x80, and 64 * 255 / 128 = 127.5 becomes 127. In the last pixel red exceeds alpha, so
    // 255 * 255 / 64 has to be clamped to 255.
    const uint32_t pixels[2][3] = {
        {0xFF102030u, 0x80402000u, 0x00000000u},
        {0x02010000u, 0xFFFFFFFFu, 0x40FF0000u}, // the last breaks the invariant
    };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            zt::set_pixel(s, x, y, pixels[y][x]);
    std::string file = zt::out_path("surface-png.png");
    // A file left by an earlier run would otherwise let the test pass when nothing was written.
    remove(file.c_str());
    zeltra_surface_write_to_png(s, file.c_str());
    int w = 0, h = 0;
    std::vector<unsigned char> rgba = read_png(file, &w, &h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    const unsigned char expected[2][3][4] = {
        {{0x10, 0x20, 0x30, 0xFF}, {127, 63, 0, 128}, {0, 0, 0, 0}},
        {{127, 0, 0, 2}, {255, 255, 255, 255}, {255, 0, 0, 0x40}},
    };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(rgba[(y * 3 + x) * 4 + c], expected[y][x][c]) << x << "," << y << " channel " << c;
    zeltra_surface_destroy(s);
}

TEST(SurfacePng, TransparentSurfaceGivesAllZeroPixels)
{
    zeltra_surface_t* s = zeltra_surface_create(4, 4);
    std::string file = zt::out_path("surface-clear.png");
    zeltra_surface_write_to_png(s, file.c_str());
    int w = 0, h = 0;
    std::vector<unsigned char> rgba = read_png(file, &w, &h);
    // An empty result would pass the loop below without a single check, so the size is asserted
    // first.
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 4);
    for (unsigned char c : rgba)
        ASSERT_EQ(c, 0);
    zeltra_surface_destroy(s);
}
