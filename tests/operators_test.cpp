// The operators after the first four against their formulas evaluated in
// doubles: the Porter-Duff set and the W3C separable blend modes on
// straight colours, mixed with the destination by the coverage.
#include "test_util.h"
#include "zeltra.h"

#include <gtest/gtest.h>

#include <math.h>
#include <algorithm>
#include <random>
#include <vector>

namespace {

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

uint32_t random_pixel(std::mt19937& rng)
{
    const uint32_t kind = rng() % 6;
    if (kind == 0)
        return 0;
    const uint32_t a = kind == 1 ? 255 : rng() % 256;
    // Channels at 0, at the alpha and at half of it reach the case splits.
    auto channel = [&]() -> uint32_t {
        switch (rng() % 5) {
        case 0: return 0;
        case 1: return a;
        case 2: return a / 2;
        default: return rng() % (a + 1);
        }
    };
    const uint32_t r = channel(), g = channel(), b = channel();
    return argb(a, r, g, b);
}

// B(cb, cs) of the W3C definitions, on straight colours 0..1.
double blend_function(int op, double cb, double cs)
{
    auto hard_light = [](double b, double s) { return s <= 0.5 ? 2 * s * b : b + (2 * s - 1) - b * (2 * s - 1); };
    switch (op) {
    case zeltra_operator_multiply: return cs * cb;
    case zeltra_operator_screen: return cs + cb - cs * cb;
    case zeltra_operator_overlay: return hard_light(cs, cb);
    case zeltra_operator_darken: return fmin(cs, cb);
    case zeltra_operator_lighten: return fmax(cs, cb);
    case zeltra_operator_color_dodge: return cb == 0 ? 0 : cs >= 1 ? 1 : fmin(1, cb / (1 - cs));
    case zeltra_operator_color_burn: return cb >= 1 ? 1 : cs == 0 ? 0 : 1 - fmin(1, (1 - cb) / cs);
    case zeltra_operator_hard_light: return hard_light(cb, cs);
    case zeltra_operator_soft_light: {
        if (cs <= 0.5)
            return cb - (1 - 2 * cs) * cb * (1 - cb);
        const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : sqrt(cb);
        return cb + (2 * cs - 1) * (d - cb);
    }
    case zeltra_operator_difference: return fabs(cs - cb);
    default: return cs + cb - 2 * cs * cb; // exclusion
    }
}

// One channel of op(s, d) in 0..255 units; sa and da are the alphas.
double reference(int op, double s, double sa, double d, double da, bool alpha)
{
    const double as = sa / 255, ad = da / 255;
    switch (op) {
    case zeltra_operator_clear: return 0;
    case zeltra_operator_dst: return d;
    case zeltra_operator_dst_over: return s * (1 - ad) + d;
    case zeltra_operator_src_in: return s * ad;
    case zeltra_operator_src_out: return s * (1 - ad);
    case zeltra_operator_src_atop: return s * ad + d * (1 - as);
    case zeltra_operator_dst_atop: return s * (1 - ad) + d * as;
    case zeltra_operator_xor: return s * (1 - ad) + d * (1 - as);
    case zeltra_operator_add: return fmin(s + d, 255);
    default: break;
    }
    const double over = s * (1 - ad) + d * (1 - as);
    if (alpha)
        return over + 255 * as * ad;
    const double cs = sa > 0 ? s / sa : 0, cb = da > 0 ? d / da : 0;
    return over + 255 * as * ad * blend_function(op, cb, cs);
}

// Every channel of the composed pixel within 1.5 of the double evaluation
// (so within 1 of it rounded), and equal to it where it is a whole number.
void expect_near(int op, uint32_t s, uint32_t d, uint32_t ca, uint32_t got, const char* what)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const double r = reference(op, (s >> shift) & 0xFF, s >> 24, (d >> shift) & 0xFF, d >> 24, shift == 24);
        const double dc = (d >> shift) & 0xFF;
        const double expected = r * (ca / 255.0) + dc * (1 - ca / 255.0);
        const double channel = (got >> shift) & 0xFF;
        const bool whole = fabs(expected - round(expected)) < 1e-9;
        if (whole ? channel != round(expected) : fabs(channel - expected) >= 1.5) {
            ADD_FAILURE() << what << " op " << op << std::hex << " s " << s << " d " << d << std::dec << " ca " << ca
                          << " channel " << shift / 8 << ": " << channel << ", expected " << expected;
            return;
        }
    }
}

constexpr int kPixels = 37; // every remainder of the 8- and 4-pixel blocks

// Rows of a texture source through each operator at coverages 0, 1, 128,
// 254 and 255 and every texture opacity (which scales the coverage), and a
// solid colour at every state opacity (which scales the colour's alpha).
TEST(Operators, MatchTheirFormulas)
{
    std::mt19937 rng(17);
    std::vector<zeltra_span_t> spans;
    const int coverages[] = {0, 1, 128, 254, 255};
    for (int y = 0; y < 5; ++y)
        spans.push_back({0, static_cast<int16_t>(y), kPixels, static_cast<uint8_t>(coverages[y])});
    zeltra_rle_t rle{};
    rle.spans = spans.data();
    rle.size = rle.capacity = 5;

    for (int op = zeltra_operator_clear; op <= zeltra_operator_exclusion; ++op) {
        for (int opacity = 0; opacity < 256; ++opacity) {
            std::vector<uint32_t> src(kPixels * 5), dst(kPixels * 5);
            for (size_t i = 0; i < src.size(); ++i) {
                src[i] = random_pixel(rng);
                dst[i] = random_pixel(rng);
            }
            zeltra_surface_t* image = zeltra_surface_create(kPixels, 5);
            zeltra_surface_t* target = zeltra_surface_create(kPixels, 5);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < kPixels; ++x) {
                    zt::set_pixel(image, x, y, src[y * kPixels + x]);
                    zt::set_pixel(target, x, y, dst[y * kPixels + x]);
                }
            zeltra_t* canvas = zeltra_create(target);
            zeltra_texture_t* texture = zeltra_texture_create(image);
            zeltra_texture_set_opacity(texture, opacity / 255.0);
            zeltra_set_source_texture(canvas, texture);
            zeltra_set_operator(canvas, op);
            zeltra_blend(canvas, &rle);
            const uint32_t const_alpha = static_cast<uint32_t>(opacity / 255.0 * 256.0);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < kPixels; ++x)
                    expect_near(op, src[y * kPixels + x], dst[y * kPixels + x], coverages[y] * const_alpha >> 8,
                                zt::pixel(target, x, y), "texture");

            // A solid colour: the word the library builds from it.
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < kPixels; ++x)
                    zt::set_pixel(target, x, y, dst[y * kPixels + x]);
            const uint32_t s = src[0];
            zeltra_color_t color;
            const uint32_t a8 = s >> 24;
            if (a8 == 0)
                zeltra_color_init_rgba(&color, 0.5, 0.25, 1, 0);
            else
                zeltra_color_init_rgba(&color, ((s >> 16) & 0xFF) / double(a8), ((s >> 8) & 0xFF) / double(a8),
                                       (s & 0xFF) / double(a8), a8 / 255.0);
            zeltra_set_opacity(canvas, opacity / 255.0);
            zeltra_blend_color(canvas, &rle, &color);
            const uint32_t alpha8 = static_cast<uint32_t>(opacity / 255.0 * color.a * 255.0) & 0xFF;
            const double fa = alpha8;
            const uint32_t k = argb(alpha8, static_cast<uint32_t>(color.r * fa) & 0xFF,
                                    static_cast<uint32_t>(fa * color.g) & 0xFF,
                                    static_cast<uint32_t>(color.b * fa) & 0xFF);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < kPixels; ++x)
                    expect_near(op, k, dst[y * kPixels + x], coverages[y], zt::pixel(target, x, y), "solid");
            zeltra_texture_destroy(texture);
            zeltra_destroy(canvas);
            zeltra_surface_destroy(target);
            zeltra_surface_destroy(image);
            if (HasFailure())
                return;
        }
    }
}

// floor(sqrt(v)), exactly.
uint64_t root_down(uint64_t v)
{
    uint64_t r = static_cast<uint64_t>(sqrt(static_cast<double>(v)));
    while (r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

// color_dodge, color_burn and soft_light bit for bit against their integer
// formulas: as ad B in units of 1/255^2 (channels as bytes) with the
// quotients and the root rounded down, then the rounding of every operator.
uint32_t quotient_reference(int op, uint32_t s, uint32_t d)
{
    const uint32_t as = s >> 24, ad = d >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF, asad = as * ad;
        int64_t t = asad;
        if (shift < 24 && op == zeltra_operator_color_dodge) {
            t = dc == 0 ? 0 : sc >= as ? asad : std::min(asad, dc * as * as / (as - sc));
        } else if (shift < 24 && op == zeltra_operator_color_burn) {
            t = dc >= ad ? asad : sc == 0 ? 0 : asad - std::min(asad, (ad - dc) * as * as / sc);
        } else if (shift < 24) {
            const int64_t k = int64_t(as) - 2 * int64_t(sc), d64 = dc, a64 = ad;
            if (ad == 0)
                t = d64 * as;
            else if (k >= 0)
                t = d64 * as - k * d64 * (a64 - d64) / a64;
            else if (4 * dc <= ad)
                t = d64 * as - k * d64 * (16 * d64 * d64 - 12 * d64 * a64 + 3 * a64 * a64) / (a64 * a64);
            else
                t = d64 * as + int64_t(root_down(uint64_t(k * k) * dc * ad)) + k * d64;
        }
        const uint32_t n = static_cast<uint32_t>(sc * (255 - ad) + dc * (255 - as) + t);
        out |= ((n + (n >> 8) + 128) >> 8) << shift;
    }
    return out;
}

// The word zeltra_blend_color makes of a colour, and that colour.
uint32_t colour_word(uint32_t s, zeltra_color_t* color)
{
    const uint32_t a = s >> 24;
    if (a == 0) {
        zeltra_color_init_rgba(color, 0, 0, 0, 0);
        return 0;
    }
    zeltra_color_init_rgba(color, ((s >> 16) & 0xFF) / double(a), ((s >> 8) & 0xFF) / double(a), (s & 0xFF) / double(a),
                           a / 255.0);
    const double fa = a;
    return argb(a, static_cast<uint32_t>(color->r * fa) & 0xFF, static_cast<uint32_t>(fa * color->g) & 0xFF,
                static_cast<uint32_t>(color->b * fa) & 0xFF);
}

// Every pair of the alphas and channels where the formulas split (as = 0,
// ad = 0, s = as, d = ad, d = 0, s = 0, 2 s = as, 4 d = ad and their
// neighbours), and random pixels, as a texture row and as a solid colour
// over a row of backdrops.
TEST(Operators, QuotientsAndRootsRoundDown)
{
    std::vector<uint32_t> pixels;
    for (uint32_t a : {0u, 1u, 2u, 4u, 100u, 127u, 128u, 254u, 255u})
        for (uint32_t c : {0u, std::min(1u, a), a / 4, std::min(a, a / 4 + 1), a / 2, std::min(a, a / 2 + 1),
                           a > 0 ? a - 1 : 0, a})
            pixels.push_back(argb(a, c, a - c, c / 2));
    std::mt19937 rng(19);
    for (int i = 0; i < 67; ++i) // a row that ends in a partial block
        pixels.push_back(random_pixel(rng));
    const int n = static_cast<int>(pixels.size());
    for (int op : {zeltra_operator_color_dodge, zeltra_operator_color_burn, zeltra_operator_soft_light}) {
        zeltra_surface_t* image = zeltra_surface_create(n, 1);
        zeltra_surface_t* target = zeltra_surface_create(n, 1);
        zeltra_t* canvas = zeltra_create(target);
        zeltra_set_operator(canvas, op);
        zeltra_span_t span{0, 0, static_cast<uint16_t>(n), 255};
        zeltra_rle_t rle{&span, 1, 1, {0, 0, n, 1}};
        for (int shift = 0; shift < n; ++shift) {
            // Texture: source i over backdrop i + shift.
            for (int x = 0; x < n; ++x) {
                zt::set_pixel(image, x, 0, pixels[x]);
                zt::set_pixel(target, x, 0, pixels[(x + shift) % n]);
            }
            zeltra_set_source_surface(canvas, image, 0, 0);
            zeltra_blend(canvas, &rle);
            for (int x = 0; x < n; ++x)
                ASSERT_EQ(zt::pixel(target, x, 0), quotient_reference(op, pixels[x], pixels[(x + shift) % n]))
                    << "texture op " << op << std::hex << " s " << pixels[x] << " d " << pixels[(x + shift) % n];
            // Solid: source shift over every backdrop, and over all of them
            // made opaque (the backdrop the wide loops take apart), there
            // also with every channel 64 or more (soft light's root alone).
            zeltra_color_t color;
            const uint32_t k = colour_word(pixels[shift], &color);
            for (uint32_t opaque : {0u, 0xFF000000u, 0xFF404040u}) {
                for (int x = 0; x < n; ++x)
                    zt::set_pixel(target, x, 0, pixels[x] | opaque);
                zeltra_blend_color(canvas, &rle, &color);
                for (int x = 0; x < n; ++x)
                    ASSERT_EQ(zt::pixel(target, x, 0), quotient_reference(op, k, pixels[x] | opaque))
                        << "solid op " << op << std::hex << " s " << k << " d " << (pixels[x] | opaque);
            }
        }
        zeltra_destroy(canvas);
        zeltra_surface_destroy(target);
        zeltra_surface_destroy(image);
    }
}

// A few results worked out by hand: the case splits of the blend modes and
// the exact cases of the Porter-Duff set.
TEST(Operators, WorkedExamples)
{
    struct Case {
        int op;
        uint32_t s, d, result;
    } cases[] = {
        {zeltra_operator_clear, 0xFF102030, 0x80402010, 0},
        {zeltra_operator_dst, 0xFF102030, 0x80402010, 0x80402010},
        {zeltra_operator_src_in, 0xFFFFFFFF, 0x80402010, 0x80808080},
        {zeltra_operator_src_out, 0xFFFFFFFF, 0xFF402010, 0},
        {zeltra_operator_xor, 0xFF0000FF, 0xFF00FF00, 0},
        {zeltra_operator_add, 0x80808080, 0x90909090, 0xFFFFFFFF},
        {zeltra_operator_dst_over, 0xFF0000FF, 0x00000000, 0xFF0000FF},
        // Opaque white screened over anything is white; multiplied, it
        // keeps the destination.
        {zeltra_operator_screen, 0xFFFFFFFF, 0xFF336699, 0xFFFFFFFF},
        {zeltra_operator_multiply, 0xFFFFFFFF, 0xFF336699, 0xFF336699},
        // Opaque grey 128 over opaque grey 64.
        {zeltra_operator_multiply, 0xFF808080, 0xFF404040, 0xFF202020},
        {zeltra_operator_darken, 0xFF808080, 0xFF404040, 0xFF404040},
        {zeltra_operator_lighten, 0xFF808080, 0xFF404040, 0xFF808080},
        {zeltra_operator_difference, 0xFF808080, 0xFF404040, 0xFF404040},
        // Dodge: a black backdrop stays black, a white source makes white.
        {zeltra_operator_color_dodge, 0xFF808080, 0xFF000000, 0xFF000000},
        {zeltra_operator_color_dodge, 0xFFFFFFFF, 0xFF404040, 0xFFFFFFFF},
        // Burn: a white backdrop stays white, a black source makes black.
        {zeltra_operator_color_burn, 0xFF808080, 0xFFFFFFFF, 0xFFFFFFFF},
        {zeltra_operator_color_burn, 0xFF000000, 0xFF808080, 0xFF000000},
        // Transparent source: every blend mode keeps the destination.
        {zeltra_operator_soft_light, 0, 0x80402010, 0x80402010},
        {zeltra_operator_overlay, 0, 0x80402010, 0x80402010},
    };
    for (const Case& c : cases) {
        zeltra_surface_t* image = zeltra_surface_create(1, 1);
        zeltra_surface_t* target = zeltra_surface_create(1, 1);
        zt::set_pixel(image, 0, 0, c.s);
        zt::set_pixel(target, 0, 0, c.d);
        zeltra_t* canvas = zeltra_create(target);
        zeltra_set_source_surface(canvas, image, 0, 0);
        zeltra_set_operator(canvas, c.op);
        zeltra_span_t span{0, 0, 1, 255};
        zeltra_rle_t rle{&span, 1, 1, {0, 0, 1, 1}};
        zeltra_blend(canvas, &rle);
        EXPECT_EQ(zt::pixel(target, 0, 0), c.result) << "op " << c.op << std::hex << " s " << c.s << " d " << c.d;
        zeltra_destroy(canvas);
        zeltra_surface_destroy(target);
        zeltra_surface_destroy(image);
    }
}

} // namespace
