// Surfaces from PNG and JPEG files: every kind of file the seeds hold, the
// premultiplication, JPEG pixels against known colours, and the files that
// must give null.
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string seed(const char* name) { return std::string(ZELTRA_TEST_IMAGES) + "/" + name; }

std::vector<uint32_t> pixels(const zeltra_surface_t* s)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < zeltra_surface_get_height(s); ++y)
        for (int x = 0; x < zeltra_surface_get_width(s); ++x)
            out.push_back(zt::pixel(s, x, y));
    return out;
}

uint32_t crc32(const std::vector<unsigned char>& bytes, size_t from)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) {
        c ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

void put32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

// A PNG file of one IHDR (8-bit RGBA) for the given size and an IDAT of
// two bytes that inflate to nothing (or of `idat`).
std::vector<unsigned char> png_header(uint32_t width, uint32_t height,
                                      std::vector<unsigned char> idat = {0x78, 0x9C})
{
    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* kind, std::vector<unsigned char> data) {
        put32(out, static_cast<uint32_t>(data.size()));
        std::vector<unsigned char> body(kind, kind + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        put32(out, crc32(body, 0));
    };
    std::vector<unsigned char> ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", idat);
    chunk("IEND", {});
    return out;
}

// Every PNG kind decodes to the picture of the 8-bit RGBA seed: 16-bit
// samples keep their high byte, interlacing changes nothing, and the
// colour-only and grey files give opaque pixels.
TEST(Image, EveryPngKind)
{
    zeltra_surface_t* rgba = zeltra_surface_load_from_png(seed("rgba.png").c_str());
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(zeltra_surface_get_width(rgba), 24);
    ASSERT_EQ(zeltra_surface_get_height(rgba), 16);
    for (const char* same : {"rgba_interlaced.png", "rgba16_interlaced.png"}) {
        zeltra_surface_t* s = zeltra_surface_load_from_png(seed(same).c_str());
        ASSERT_NE(s, nullptr) << same;
        EXPECT_EQ(pixels(s), pixels(rgba)) << same;
        zeltra_surface_destroy(s);
    }
    zeltra_surface_t* rgb = zeltra_surface_load_from_png(seed("rgb.png").c_str());
    zeltra_surface_t* rgb16 = zeltra_surface_load_from_png(seed("rgb16.png").c_str());
    ASSERT_TRUE(rgb && rgb16);
    EXPECT_EQ(pixels(rgb16), pixels(rgb));
    // The seeds' top rows are translucent: the colour-only file holds the
    // same colours, opaque; the RGBA file holds them premultiplied.
    for (int x = 0; x < 24; ++x) {
        const uint32_t straight = zt::pixel(rgb, x, 0), pre = zt::pixel(rgba, x, 0);
        ASSERT_EQ(straight >> 24, 255u);
        const uint32_t a = pre >> 24;
        EXPECT_EQ(a, 120u);
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t t = ((straight >> shift) & 0xFF) * a;
            EXPECT_EQ((pre >> shift) & 0xFF, (t + (t >> 8) + 128) >> 8) << x;
        }
    }
    struct Kind {
        const char* name;
        bool opaque, grey;
    } kinds[] = {{"gray1.png", true, true}, {"gray8.png", true, true}, {"palette.png", true, false},
                 {"gray_alpha.png", false, true}};
    for (const Kind& k : kinds) {
        zeltra_surface_t* s = zeltra_surface_load_from_png(seed(k.name).c_str());
        ASSERT_NE(s, nullptr) << k.name;
        EXPECT_EQ(zeltra_surface_get_width(s), 24) << k.name;
        for (uint32_t p : pixels(s)) {
            if (k.opaque)
                EXPECT_EQ(p >> 24, 255u) << k.name;
            if (k.grey)
                EXPECT_TRUE(((p >> 16) & 0xFF) == (p & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF)) << k.name;
        }
        zeltra_surface_destroy(s);
    }
    // 1-bit: black and white only.
    zeltra_surface_t* bits = zeltra_surface_load_from_png(seed("gray1.png").c_str());
    for (uint32_t p : pixels(bits))
        EXPECT_TRUE(p == 0xFF000000u || p == 0xFFFFFFFFu) << std::hex << p;
    zeltra_surface_destroy(bits);
    zeltra_surface_destroy(rgb16);
    zeltra_surface_destroy(rgb);
    zeltra_surface_destroy(rgba);
}

// Every JPEG kind of the seeds: opaque, of its size; the colour ones near
// the picture of the PNG seed (lossy, mean error of green below 8), the
// grey ones grey.
TEST(Image, EveryJpegKind)
{
    zeltra_surface_t* reference = zeltra_surface_load_from_png(seed("rgb.png").c_str());
    ASSERT_NE(reference, nullptr);
    struct Kind {
        const char* name;
        int width, height;
        bool grey;
    } kinds[] = {{"baseline.jpg", 24, 16, false},     {"subsampled422.jpg", 24, 16, false},
                 {"subsampled444.jpg", 24, 16, false}, {"progressive.jpg", 24, 16, false},
                 {"restart.jpg", 24, 16, false},      {"restart_progressive.jpg", 24, 16, false},
                 {"gray.jpg", 24, 16, true},          {"gray_progressive.jpg", 24, 16, true},
                 {"odd_size.jpg", 13, 7, false}};
    for (const Kind& k : kinds) {
        zeltra_surface_t* s = zeltra_surface_load_from_jpeg(seed(k.name).c_str());
        ASSERT_NE(s, nullptr) << k.name;
        ASSERT_EQ(zeltra_surface_get_width(s), k.width) << k.name;
        ASSERT_EQ(zeltra_surface_get_height(s), k.height) << k.name;
        const std::vector<uint32_t> got = pixels(s), want = pixels(reference);
        long error = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i] >> 24, 255u) << k.name;
            if (k.grey)
                EXPECT_TRUE(((got[i] >> 16) & 0xFF) == (got[i] & 0xFF) && ((got[i] >> 8) & 0xFF) == (got[i] & 0xFF))
                    << k.name;
            error += labs(static_cast<long>((got[i] >> 8) & 0xFF) - static_cast<long>((want[i] >> 8) & 0xFF));
        }
        if (k.width == 24 && !k.grey)
            EXPECT_LT(error / static_cast<long>(got.size()), 8) << k.name << ": mean green error";
        zeltra_surface_destroy(s);
    }
    zeltra_surface_destroy(reference);
}

// Known colours: a flat colour comes back exactly, a ramp within the
// error of its quality (95, no subsampling).
TEST(Image, JpegColours)
{
    zeltra_surface_t* flat = zeltra_surface_load_from_jpeg(seed("flat.jpg").c_str());
    ASSERT_NE(flat, nullptr);
    for (uint32_t p : pixels(flat))
        ASSERT_EQ(p, 0xFFC86432u);
    zeltra_surface_destroy(flat);
    zeltra_surface_t* ramp = zeltra_surface_load_from_jpeg(seed("gradient.jpg").c_str());
    ASSERT_NE(ramp, nullptr);
    ASSERT_EQ(zeltra_surface_get_width(ramp), 32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t p = zt::pixel(ramp, x, y);
            const int want[3] = {8 * x, 255 - 8 * x, 128};
            EXPECT_EQ(p >> 24, 255u);
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(abs(static_cast<int>((p >> (16 - 8 * c)) & 0xFF) - want[c]), 2) << x << "," << y;
        }
    zeltra_surface_destroy(ramp);
}

// Files the JPEG checks refuse, each broken in one way (see
// fuzz/make_image_seeds.py): tables beyond their arrays or their code space,
// symbols out of range, tables never defined, a code of no table, scans cut
// short or stopping at a missing restart marker, coefficients read before
// they are written, sizes and component counts out of bounds.  Every prefix
// of a good file is refused too, and each loader refuses the other format.
TEST(Image, RefusedJpegFiles)
{
    for (const char* name :
         {"broken_dht_count.jpg", "broken_dht_overfull.jpg", "broken_dht_value.jpg", "broken_undefined_table.jpg",
          "broken_invalid_code.jpg", "broken_truncated_scan.jpg", "broken_restart_missing.jpg",
          "broken_progressive_no_dc.jpg", "broken_sos_component.jpg", "broken_sof_size.jpg",
          "broken_sof_components.jpg"})
        EXPECT_EQ(zeltra_surface_load_from_jpeg(seed(name).c_str()), nullptr) << name;
    EXPECT_EQ(zeltra_surface_load_from_jpeg(nullptr), nullptr);
    EXPECT_EQ(zeltra_surface_load_from_jpeg_data(nullptr, 10), nullptr);
    for (const char* name : {"restart.jpg", "restart_progressive.jpg"}) {
        const std::vector<unsigned char> jpeg = zt::read_file(seed(name));
        ASSERT_FALSE(jpeg.empty());
        EXPECT_EQ(zeltra_surface_load_from_jpeg_data(jpeg.data(), 0), nullptr);
        for (size_t keep = 1; keep < jpeg.size(); ++keep)
            ASSERT_EQ(zeltra_surface_load_from_jpeg_data(jpeg.data(), static_cast<int>(keep)), nullptr) << keep;
        EXPECT_EQ(zeltra_surface_load_from_png_data(jpeg.data(), static_cast<int>(jpeg.size())), nullptr);
    }
    const std::vector<unsigned char> png = zt::read_file(seed("rgba.png"));
    EXPECT_EQ(zeltra_surface_load_from_jpeg_data(png.data(), static_cast<int>(png.size())), nullptr);
}

TEST(Image, RefusedFiles)
{
    EXPECT_EQ(zeltra_surface_load_from_png(nullptr), nullptr);
    EXPECT_EQ(zeltra_surface_load_from_png(seed("no such file.png").c_str()), nullptr);
    EXPECT_EQ(zeltra_surface_load_from_png_data(nullptr, 10), nullptr);
    std::vector<unsigned char> png = zt::read_file(seed("rgba.png"));
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(zeltra_surface_load_from_png_data(png.data(), 0), nullptr);
    EXPECT_EQ(zeltra_surface_load_from_png_data(png.data(), -5), nullptr);
    // Cut short, or its header or its data spoilt.
    for (size_t keep : {size_t(8), size_t(40), png.size() / 2, png.size() - 13})
        EXPECT_EQ(zeltra_surface_load_from_png_data(png.data(), static_cast<int>(keep)), nullptr) << keep;
    std::vector<unsigned char> bad = png;
    bad[1] = 'Q';
    EXPECT_EQ(zeltra_surface_load_from_png_data(bad.data(), static_cast<int>(bad.size())), nullptr);
    // Formats stb_image knows but the library does not read: GIF, BMP.
    const unsigned char gif[] = "GIF89a\x01\x00\x01\x00\x00\x00\x00;";
    EXPECT_EQ(zeltra_surface_load_from_png_data(gif, sizeof gif), nullptr);
    const unsigned char bmp[] = "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0";
    EXPECT_EQ(zeltra_surface_load_from_png_data(bmp, sizeof bmp), nullptr);
    // Sizes beyond 2^14 a side are refused from the header alone.
    for (auto size : {std::pair<uint32_t, uint32_t>{16385, 1}, {1, 16385}, {0x7FFFFFFF, 0x7FFFFFFF}, {0, 4}}) {
        std::vector<unsigned char> header = png_header(size.first, size.second);
        EXPECT_EQ(zeltra_surface_load_from_png_data(header.data(), static_cast<int>(header.size())), nullptr)
            << size.first << " x " << size.second;
    }
    // The largest size passes the header check and fails on its empty data;
    // empty image data at the start is refused.
    std::vector<unsigned char> largest = png_header(16384, 16384);
    EXPECT_EQ(zeltra_surface_load_from_png_data(largest.data(), static_cast<int>(largest.size())), nullptr);
    std::vector<unsigned char> empty = png_header(2, 2, {});
    EXPECT_EQ(zeltra_surface_load_from_png_data(empty.data(), static_cast<int>(empty.size())), nullptr);
}

} // namespace
