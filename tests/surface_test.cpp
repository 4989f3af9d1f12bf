// Surfaces and PNG output.
#include "test_util.h"
#include "zeltra-private.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>

#include <vector>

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
    EXPECT_EQ(zeltra_surface_create(65536, 32768), nullptr);
    EXPECT_EQ(zeltra_surface_create(INT32_MAX, 2), nullptr);
    zeltra_surface_t* empty = zeltra_surface_create(0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(zeltra_surface_get_stride(empty), 0);
    zeltra_surface_destroy(empty);
}

TEST(Surface, CallerMemoryIsNeverFreedOrTouched)
{
    std::vector<unsigned char> mem(5 * 40, 0xAB);
    zeltra_surface_t* s = zeltra_surface_create_for_data(mem.data(), 8, 5, 40);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(zeltra_surface_get_data(s), mem.data());
    EXPECT_EQ(zeltra_surface_get_stride(s), 40);
    EXPECT_EQ(s->owns_data, 0);
    zeltra_surface_reference(s);
    EXPECT_EQ(zeltra_surface_get_reference_count(s), 2);
    zeltra_surface_destroy(s);
    EXPECT_EQ(zeltra_surface_get_reference_count(s), 1);
    zeltra_surface_destroy(s);
    for (unsigned char c : mem)
        ASSERT_EQ(c, 0xAB);
}

TEST(Surface, NullIsAcceptedByTheCountingFunctions)
{
    EXPECT_EQ(zeltra_surface_reference(nullptr), nullptr);
    zeltra_surface_destroy(nullptr);
    EXPECT_EQ(zeltra_surface_get_reference_count(nullptr), 0);
}

namespace {

std::vector<unsigned char> read_png(const std::string& path, int* w, int* h)
{
    int comp = 0;
    unsigned char* px = stbi_load(path.c_str(), w, h, &comp, 4);
    std::vector<unsigned char> out;
    if (px) {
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
    const uint32_t pixels[2][3] = {
        {0xFF102030u, 0x80402000u, 0x00000000u},
        {0x02010000u, 0xFFFFFFFFu, 0x40FF0000u}, // the last breaks the invariant
    };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            zt::set_pixel(s, x, y, pixels[y][x]);
    std::string file = zt::out_path("surface-png.png");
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
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 4);
    for (unsigned char c : rgba)
        ASSERT_EQ(c, 0);
    zeltra_surface_destroy(s);
}
