// Bilinear texture filtering against the interpolation in doubles at the
// same 16.16 positions, and nearest sampling unchanged.
#include "test_util.h"
#include "zeltra.h"

#include <gtest/gtest.h>

#include <math.h>
#include <random>
#include <vector>

namespace {

// Alpha is forced to 255 about a quarter of the time and otherwise falls anywhere in 0..255. Each
// colour channel is taken modulo a + 1, so it never exceeds alpha and the pixel is valid
// premultiplied ARGB; with a = 0 the whole word is 0.
uint32_t random_pixel(std::mt19937& rng)
{
    const uint32_t a = rng() % 4 == 0 ? 255 : rng() % 256;
    return a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | rng() % (a + 1);
}

// Pixels are stored row after row, so pixel (x, y) is at index y * w + x.
struct Drawn {
    std::vector<uint32_t> pixels;
    zeltra_matrix_t inverse; // device to texture space
};

// The texture drawn with `src` over whole rows of a w x h surface.
Drawn draw(zeltra_surface_t* image, int type, int filter, const zeltra_matrix_t& m, int w, int h)
{
    zeltra_surface_t* target = zeltra_surface_create(w, h);
    zeltra_t* canvas = zeltra_create(target);
    zeltra_texture_t* texture = zeltra_texture_create(image);
    zeltra_texture_set_type(texture, type);
    zeltra_texture_set_filter(texture, filter);
    zeltra_texture_set_matrix(texture, &m);
    zeltra_set_source_texture(canvas, texture);
    zeltra_set_operator(canvas, zeltra_operator_src);
    // One full-coverage span per row goes straight to the blender, so no path rasterization or
    // edge antialiasing affects the pixels being compared.
    std::vector<zeltra_span_t> spans;
    for (int y = 0; y < h; ++y)
        spans.push_back({0, static_cast<int16_t>(y), static_cast<uint16_t>(w), 255});
    zeltra_rle_t rle{spans.data(), h, h, {0, 0, w, h}};
    zeltra_blend(canvas, &rle);
    Drawn d;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.pixels.push_back(zt::pixel(target, x, y));
    // The matrix given to the texture maps texture to device space; the copy is inverted in place
    // because the expected values are worked out from device pixels back to texels.
    d.inverse = m;
    zeltra_matrix_invert(&d.inverse);
    zeltra_texture_destroy(texture);
    zeltra_destroy(canvas);
    zeltra_surface_destroy(target);
    return d;
}

int64_t position(double v) { return static_cast<int64_t>(v * 65536); }

TEST(TextureFilter, BilinearMatchesDoubles)
{
    std::mt19937 rng(5);
    const int w = 45, h = 9;
    for (int round = 0; round < 120; ++round) {
        // Sizes start at 1, so some images have a single row or column, where both neighbours on
        // that axis resolve to the same texel.
        const int iw = 1 + static_cast<int>(rng() % 9), ih = 1 + static_cast<int>(rng() % 7);
        zeltra_surface_t* image = zeltra_surface_create(iw, ih);
        for (int y = 0; y < ih; ++y)
            for (int x = 0; x < iw; ++x)
                zt::set_pixel(image, x, y, random_pixel(rng));
        zeltra_matrix_t m;
        zeltra_matrix_init_rotate(&m, (rng() % 1000) / 1000.0 * 6.3);
        // Both scale factors stay above zero (at least 0.4 and 0.28), which keeps the matrix
        // invertible.
        const double scale = 0.4 + (rng() % 1000) / 250.0;
        zeltra_matrix_scale(&m, scale, scale * (0.7 + (rng() % 100) / 150.0));
        zeltra_matrix_translate(&m, (rng() % 1000) / 37.0 - 10, (rng() % 1000) / 91.0 - 5);
        const int type = round % 2;
        const Drawn d = draw(image, type, zeltra_texture_filter_bilinear, m, w, h);
        const zeltra_matrix_t& v = d.inverse;
        // The step is truncated once and then added repeatedly, so its error builds up along the
        // row. Recomputing each position from x would drop that drift and compare against slightly
        // different places.
        const int64_t fdx = position(v.m00), fdy = position(v.m10);
        for (int y = 0; y < h; ++y) {
            // The positions the sampler steps: a span's first pixel centre,
            // then one step per pixel.
            int64_t fx = position(v.m01 * (y + 0.5) + v.m00 * 0.5 + v.m02);
            int64_t fy = position(v.m11 * (y + 0.5) + v.m10 * 0.5 + v.m12);
            for (int x = 0; x < w; ++x, fx += fdx, fy += fdy) {
                // Texel centres lie at half units, hence the shift: position 1.0 gives sx = 0.5,
                // midway between texels 0 and 1.
                const double sx = fx / 65536.0 - 0.5, sy = fy / 65536.0 - 0.5;
                // Rounding down keeps the weights in [0, 1) left of the origin too: sx = -0.25
                // gives x0 = -1 and ax = 0.75.
                const double x0 = floor(sx), y0 = floor(sy), ax = sx - x0, ay = sy - y0;
                auto texel = [&](double tx, double ty) {
                    int64_t ix = static_cast<int64_t>(tx), iy = static_cast<int64_t>(ty);
                    if (type == 0) {
                        // Type 0 repeats the edge texel for neighbours outside the image.
                        ix = ix < 0 ? 0 : ix >= iw ? iw - 1 : ix;
                        iy = iy < 0 ? 0 : iy >= ih ? ih - 1 : iy;
                    } else {
                        // The remainder of a negative number is negative in C++, so the width is
                        // added before the second modulo: -1 with iw = 4 gives -1, then 3.
                        ix = ((ix % iw) + iw) % iw;
                        iy = ((iy % ih) + ih) % ih;
                    }
                    return zt::pixel(image, static_cast<int>(ix), static_cast<int>(iy));
                };
                const uint32_t c00 = texel(x0, y0), c10 = texel(x0 + 1, y0), c01 = texel(x0, y0 + 1),
                               c11 = texel(x0 + 1, y0 + 1);
                const uint32_t got = d.pixels[static_cast<size_t>(y) * w + x];
                for (int shift = 0; shift < 32; shift += 8) {
                    auto c = [&](uint32_t p) { return static_cast<double>((p >> shift) & 0xFF); };
                    const double expected = (c(c00) * (1 - ax) + c(c10) * ax) * (1 - ay) +
                                            (c(c01) * (1 - ax) + c(c11) * ax) * ay;
                    // The bound lets a channel be at most one level away from the correctly
                    // rounded value.
                    ASSERT_LT(fabs(c(got) - expected), 1.5)
                        << "round " << round << " type " << type << " pixel " << x << ", " << y << " channel "
                        << shift / 8;
                }
                // All channels share the same weights, so interpolating premultiplied texels must
                // not lift red above alpha.
                ASSERT_LE((got >> 16) & 0xFF, got >> 24) << "premultiplied";
            }
        }
        zeltra_surface_destroy(image);
    }
}

// Nearest is the default and keeps the sampler's pixels; under a
// translation by whole pixels bilinear draws the texels themselves, plain
// textures nothing beyond the image.
TEST(TextureFilter, NearestAndWholeTranslations)
{
    std::mt19937 rng(8);
    zeltra_surface_t* image = zeltra_surface_create(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            zt::set_pixel(image, x, y, random_pixel(rng));
    zeltra_texture_t* texture = zeltra_texture_create(image);
    EXPECT_EQ(zeltra_texture_get_filter(texture), zeltra_texture_filter_nearest);
    zeltra_texture_set_filter(texture, 7);
    EXPECT_EQ(zeltra_texture_get_filter(texture), 7);
    zeltra_texture_destroy(texture);

    zeltra_matrix_t m;
    zeltra_matrix_init_rotate(&m, 0.7);
    zeltra_matrix_scale(&m, 1.7, 1.3);
    for (int type = 0; type < 2; ++type) {
        // Any value but bilinear acts as nearest.
        EXPECT_EQ(draw(image, type, 7, m, 20, 10).pixels,
                  draw(image, type, zeltra_texture_filter_nearest, m, 20, 10).pixels);
        zeltra_matrix_t shift;
        zeltra_matrix_init_translate(&shift, 3, -2);
        // Whole shifts put each pixel centre on a texel centre: pixel 5 maps to 5.5 - 3 = 2.5, so
        // sx = 2 and ax = 0, leaving all the weight on texel 2.
        EXPECT_EQ(draw(image, type, zeltra_texture_filter_bilinear, shift, 20, 10).pixels,
                  draw(image, type, zeltra_texture_filter_nearest, shift, 20, 10).pixels);
    }
    // A half-pixel translation mixes neighbours evenly: texels 0 and 1 of
    // an opaque row, 255 and 0 in blue, give 128 between them.
    zeltra_surface_t* row = zeltra_surface_create(2, 1);
    zt::set_pixel(row, 0, 0, 0xFF0000FFu);
    zt::set_pixel(row, 1, 0, 0xFF000000u);
    zeltra_matrix_init_translate(&m, 0.5, 0);
    const Drawn d = draw(row, zeltra_texture_type_plain, zeltra_texture_filter_bilinear, m, 4, 1);
    // Pixel 0 lies halfway between texel -1, clamped to 0, and texel 0, giving 255. Pixel 1
    // averages 255 and 0 to 127.5, rounded up to 0x80. Pixels 2 and 3 see only the clamped last
    // texel.
    EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0xFF0000FFu, 0xFF000080u, 0xFF000000u, 0xFF000000u}));
    zeltra_surface_destroy(row);
    zeltra_surface_destroy(image);
}

} // namespace
