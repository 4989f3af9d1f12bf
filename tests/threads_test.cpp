// Distinct canvases over distinct objects work from distinct threads at
// once: the library keeps no mutable global state.  Eight threads draw
// their own scenes (fills, strokes, gradients, textures, clips and text
// with their own font objects) into their own surfaces, and every thread's
// pixels must equal a single-threaded rendering.  Each scene also draws
// shapes whose cells overflow the rasterizer's first band (a star of many
// tips, text at 200 px), on the canvas and without one, so the heap cells
// of large renders are exercised from every thread.  The tsan preset runs
// this under ThreadSanitizer.
#include "raster_helpers.h"

#include <gtest/gtest.h>

#include <math.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kFont = std::string(ZELTRA_TEST_FONTS) + "/truetype/dejavu/DejaVuSans.ttf";
constexpr int kThreads = 8;
constexpr int kSize = 96;

constexpr int kBigSize = 256;

// A self-intersecting star of `tips` tips around the centre of the big
// surface, reaching past its edges.
void add_star(zeltra_path_t* path, int tips)
{
    const int n = 2 * tips;
    for (int i = 0; i < n; ++i) {
        const int j = (i * 7) % n;
        const double a = 2 * 3.141592653589793 * j / n, r = j % 2 ? 20 : 180;
        const double x = kBigSize / 2 + r * cos(a), y = kBigSize / 2 + r * sin(a);
        i == 0 ? zeltra_path_move_to(path, x, y) : zeltra_path_line_to(path, x, y);
    }
    zeltra_path_close(path);
}

void append_spans(std::vector<unsigned char>& out, const std::vector<zt::Span>& spans)
{
    for (const zt::Span& s : spans) {
        const int v[4] = {s.x, s.y, s.len, s.coverage};
        out.insert(out.end(), reinterpret_cast<const unsigned char*>(v), reinterpret_cast<const unsigned char*>(v + 4));
    }
}

// Shapes too big for the rasterizer's first band: on a canvas, through a
// span list without one, and through the function table.  Their pixels
// and spans.
std::vector<unsigned char> draw_big_shapes(int seed)
{
    zeltra_surface_t* surface = zeltra_surface_create(kBigSize, kBigSize);
    zeltra_t* cr = zeltra_create(surface);
    zeltra_path_t* star = zeltra_path_create();
    add_star(star, 60 + 7 * seed);

    zeltra_set_source_rgba(cr, 0.1 * seed, 0.5, 0.3, 0.8);
    zeltra_set_fill_rule(cr, seed % 2);
    zeltra_add_path(cr, star);
    zeltra_fill_preserve(cr);
    zeltra_set_source_rgb(cr, 0, 0, 0.2 * (seed % 5));
    zeltra_set_line_width(cr, 1 + 0.5 * seed);
    zeltra_stroke(cr);
    zeltra_font_t* font = zeltra_font_load_from_file(kFont.c_str(), 200);
    zeltra_set_font(cr, font);
    zeltra_set_source_rgba(cr, 0.9, 0.1 * seed, 0.4, 0.9);
    const char* words[] = {"g@", "W&", "\xC3\xA9%", "Qk"};
    zeltra_text(cr, words[seed % 4], 5 * seed - 20, 180);
    zeltra_fill_preserve(cr);
    zeltra_set_line_width(cr, 4);
    zeltra_stroke(cr);

    const unsigned char* data = zeltra_surface_get_data(surface);
    std::vector<unsigned char> out(data, data + zeltra_surface_get_stride(surface) * kBigSize);

    // No canvas: a fill and a stroke into span lists of their own.
    const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};
    const zeltra_rect_t clip = {0, 0, kBigSize, kBigSize};
    append_spans(out, zt::fill_spans(star, &identity, &clip, seed % 2));
    zeltra_stroke_data_t pen = {2.0 + seed, 4, zeltra_line_cap_round, zeltra_line_join_miter, nullptr};
    zeltra_rle_t* rle = zeltra_rle_create();
    zeltra_rle_rasterize(rle, star, &identity, nullptr, &pen, zeltra_fill_rule_non_zero);
    append_spans(out, zt::rle_spans(rle));
    zeltra_rle_destroy(rle);

    // The function table, called as its users call it; the results go
    // into the output with the spans.
    zt::Outline outline;
    const zeltra_point_t* points = zeltra_path_get_points(star);
    for (int i = 0; i + 1 < zeltra_path_get_point_count(star); ++i)
        outline.point(static_cast<long>(points[i].x * 64), static_cast<long>(points[i].y * 64));
    outline.end();
    SW_FT_Raster raster = nullptr;
    out.push_back(static_cast<unsigned char>(sw_ft_grays_raster.raster_new(&raster)));
    zt::Capture capture;
    out.push_back(static_cast<unsigned char>(zt::render(outline.get(), capture)));
    sw_ft_grays_raster.raster_done(raster);
    append_spans(out, capture.spans);

    zeltra_font_destroy(font);
    zeltra_path_destroy(star);
    zeltra_destroy(cr);
    zeltra_surface_destroy(surface);
    return out;
}

// One scene per seed; everything it uses is created here and freed again.
std::vector<unsigned char> draw_scene(int seed)
{
    zeltra_surface_t* surface = zeltra_surface_create(kSize, kSize);
    zeltra_t* cr = zeltra_create(surface);
    const double s = 1 + seed * 0.125;

    // A tiled texture of its own.
    zeltra_surface_t* tile = zeltra_surface_create(4, 4);
    uint32_t* texels = reinterpret_cast<uint32_t*>(zeltra_surface_get_data(tile));
    for (int i = 0; i < 16; ++i)
        texels[i] = (i + seed) % 3 ? 0xFF000000u | (0x10203u * uint32_t(i * 13 + seed)) : 0x80400000u;
    zeltra_texture_t* texture = zeltra_texture_create(tile);
    zeltra_texture_set_type(texture, zeltra_texture_type_tiled);
    zeltra_matrix_t m;
    zeltra_matrix_init_rotate(&m, 0.3 * seed);
    zeltra_texture_set_matrix(texture, &m);
    zeltra_set_source_texture(cr, texture);
    zeltra_paint(cr);

    // Gradients.
    zeltra_gradient_t* linear = zeltra_gradient_create_linear(0, 0, 40 * s, 10);
    zeltra_gradient_add_stop_rgba(linear, 0, 1, 0, 0, 1);
    zeltra_gradient_add_stop_rgba(linear, 0.5, 0, 1, 0.2 * seed, 0.6);
    zeltra_gradient_add_stop_rgba(linear, 1, 0, 0, 1, 1);
    zeltra_gradient_set_spread(linear, seed % 3);
    zeltra_set_source_gradient(cr, linear);
    zeltra_round_rect(cr, 4, 4, 60 + seed, 40, 8, 6);
    zeltra_fill(cr);
    zeltra_gradient_t* radial = zeltra_gradient_create_radial(60, 60, 30, 50 + seed, 55, 3);
    zeltra_gradient_add_stop_rgba(radial, 0, 1, 1, 1, 1);
    zeltra_gradient_add_stop_rgba(radial, 1, 0.1 * seed, 0, 0.5, 0.8);
    zeltra_gradient_set_spread(radial, (seed + 1) % 3);
    zeltra_set_source_gradient(cr, radial);
    zeltra_set_operator(cr, zeltra_operator_src_over);
    zeltra_circle(cr, 60, 60, 25 + seed);
    zeltra_fill(cr);

    // Clipped, transformed, even-odd fill and strokes.
    zeltra_save(cr);
    zeltra_circle(cr, 48, 48, 40);
    zeltra_clip(cr);
    zeltra_translate(cr, 48, 48);
    zeltra_rotate(cr, 0.2 * seed);
    zeltra_scale(cr, s, 1 / s);
    zeltra_set_fill_rule(cr, zeltra_fill_rule_even_odd);
    zeltra_set_source_rgba(cr, 0.2, 0.3 * (seed % 4), 0.9, 0.7);
    zeltra_rect(cr, -30, -20, 60, 40);
    zeltra_rect(cr, -15, -10, 30, 20);
    zeltra_fill(cr);
    zeltra_restore(cr);
    const double dashes[] = {4, 2, 1};
    zeltra_set_dash(cr, seed * 0.5, dashes, 3);
    zeltra_set_line_width(cr, 1.5 + 0.25 * seed);
    zeltra_set_line_join(cr, seed % 3);
    zeltra_set_line_cap(cr, (seed + 1) % 3);
    zeltra_set_source_rgb(cr, 0, 0, 0);
    zeltra_move_to(cr, 5, 90);
    zeltra_cubic_to(cr, 30, 50 - seed, 60, 95, 90, 70);
    zeltra_arc(cr, 70, 30, 12, 0, 3 + 0.1 * seed, 0);
    zeltra_stroke(cr);

    // Text with font objects of its own.
    zeltra_font_t* font = zeltra_font_load_from_file(kFont.c_str(), 14 + seed);
    zeltra_set_font(cr, font);
    zeltra_set_source_rgba(cr, 0.1 * seed, 0.05, 0.2, 1);
    zeltra_text(cr, "Zeltra \xC3\xA9t\xC3\xA9", 2, 30 + 5 * seed);
    zeltra_fill(cr);
    zeltra_set_operator(cr, zeltra_operator_dst_out);
    zeltra_char(cr, 'g' + seed, 70, 90);
    zeltra_fill(cr);

    const unsigned char* data = zeltra_surface_get_data(surface);
    std::vector<unsigned char> pixels(data, data + zeltra_surface_get_stride(surface) * kSize);
    const std::vector<unsigned char> big = draw_big_shapes(seed);
    pixels.insert(pixels.end(), big.begin(), big.end());
    zeltra_font_destroy(font);
    zeltra_gradient_destroy(radial);
    zeltra_gradient_destroy(linear);
    zeltra_texture_destroy(texture);
    zeltra_surface_destroy(tile);
    zeltra_destroy(cr);
    zeltra_surface_destroy(surface);
    return pixels;
}

} // namespace

TEST(Threads, RasterHandlesFromEightThreads)
{
    // Creating a raster writes nothing the threads share: each gets the
    // one handle, which the render ignores.  The threads start together,
    // so that their calls overlap.
    SW_FT_Raster first = nullptr;
    ASSERT_EQ(sw_ft_grays_raster.raster_new(&first), 0);
    std::vector<SW_FT_Raster> handles(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &handles, &go] {
            while (!go.load(std::memory_order_relaxed))
                std::this_thread::yield();
            for (int i = 0; i < 1000; ++i)
                sw_ft_grays_raster.raster_new(&handles[t]);
            sw_ft_grays_raster.raster_done(handles[t]);
        });
    go.store(true, std::memory_order_relaxed);
    for (std::thread& t : threads)
        t.join();
    for (SW_FT_Raster h : handles)
        EXPECT_EQ(h, first);
}

TEST(Threads, CanvasesOnDistinctObjectsDrawTheSameFromEightThreads)
{
    std::vector<std::vector<unsigned char>> expected;
    for (int seed = 0; seed < kThreads; ++seed)
        expected.push_back(draw_scene(seed));
    // The scenes differ, and draw something.
    for (int seed = 1; seed < kThreads; ++seed)
        EXPECT_NE(expected[seed], expected[0]);

    std::vector<std::vector<std::vector<unsigned char>>> got(kThreads);
    std::vector<std::thread> threads;
    for (int seed = 0; seed < kThreads; ++seed)
        threads.emplace_back([seed, &got] {
            for (int round = 0; round < 3; ++round)
                got[seed].push_back(draw_scene(seed));
        });
    for (std::thread& t : threads)
        t.join();
    for (int seed = 0; seed < kThreads; ++seed) {
        ASSERT_EQ(got[seed].size(), 3u);
        for (const auto& pixels : got[seed])
            EXPECT_TRUE(pixels == expected[seed]) << "thread " << seed;
    }
}
