// Whole scenes through the canvas, written to PNG for a look and pinned by
// their pixel hashes (the same on every target).
#include "test_util.h"

#include <gtest/gtest.h>

namespace {

// Draws a scene on a w x h canvas, writes it to a PNG for a look and checks
// its pixel hash.
template <typename Draw>
void expect_scene(const char* file, int w, int h, const char* hash, Draw draw)
{
    zt::Canvas c(w, h);
    draw(c.canvas);
    zeltra_surface_write_to_png(c.surface, zt::out_path(file).c_str());
    EXPECT_EQ(c.hash(), hash);
}

void ramp(zeltra_gradient_t* g, double r0, double g0, double b0, double r1, double g1, double b1)
{
    zeltra_gradient_add_stop_rgb(g, 0, r0, g0, b0);
    zeltra_gradient_add_stop_rgb(g, 1, r1, g1, b1);
}

TEST(CanvasScene, Gradients)
{
    expect_scene("canvas_gradients.png", 240, 160,
                 "ae9899a79408e5daf08f15be4630302afb1e0da230b49db1eb79391cd630444c", [](zeltra_t* z) {
        // Background: a diagonal linear ramp over the whole surface.
        zeltra_gradient_t* sky = zeltra_gradient_create_linear(0, 0, 240, 160);
        ramp(sky, 0.1, 0.2, 0.5, 0.9, 0.6, 0.3);
        zeltra_set_source_gradient(z, sky);
        zeltra_paint(z);
        zeltra_gradient_destroy(sky);

        // A sphere: radial gradient with the focus up and left.
        zeltra_gradient_t* ball = zeltra_gradient_create_radial(70, 80, 50, 55, 62, 0);
        zeltra_gradient_add_stop_rgb(ball, 0, 1, 1, 1);
        zeltra_gradient_add_stop_rgb(ball, 0.6, 0.8, 0.1, 0.1);
        zeltra_gradient_add_stop_rgba(ball, 1, 0.3, 0, 0, 1);
        zeltra_set_source_gradient(z, ball);
        zeltra_circle(z, 70, 80, 50);
        zeltra_fill(z);
        zeltra_gradient_destroy(ball);

        // Reflected and repeated stripes in a rotated rounded rectangle, half
        // transparent, clipped to an ellipse.
        zeltra_save(z);
        zeltra_ellipse(z, 175, 80, 60, 70);
        zeltra_clip(z);
        zeltra_translate(z, 175, 80);
        zeltra_rotate(z, 0.4);
        zeltra_gradient_t* stripes = zeltra_gradient_create_linear(-10, 0, 10, 0);
        ramp(stripes, 0, 0.6, 0.2, 1, 1, 0.8);
        zeltra_gradient_set_spread(stripes, zeltra_spread_method_reflect);
        zeltra_set_source_gradient(z, stripes);
        zeltra_set_opacity(z, 0.75);
        zeltra_round_rect(z, -55, -45, 110, 90, 15, 15);
        zeltra_fill(z);
        zeltra_gradient_set_spread(stripes, zeltra_spread_method_repeat);
        zeltra_gradient_set_opacity(stripes, 0.5);
        zeltra_rect(z, -70, 30, 140, 20);
        zeltra_fill(z);
        zeltra_gradient_destroy(stripes);
        zeltra_restore(z);
    });
}

TEST(CanvasScene, Textures)
{
    // An 8 x 8 checker with a translucent red quarter.
    zeltra_surface_t* checker = zeltra_surface_create(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            zt::set_pixel(checker, x, y,
                          x < 4 && y < 4 ? 0x80800000u : ((x / 2 + y / 2) % 2 ? 0xFFF0F0F0u : 0xFF203040u));
    expect_scene("canvas_textures.png", 200, 140,
                 "cb45657c5d2a9ec6d4106d110c87ad9a775f7452ae7d5e31cf317a3d205f9faa", [&](zeltra_t* z) {
        zeltra_set_source_rgb(z, 0.9, 0.9, 0.8);
        zeltra_paint(z);

        // Tiled, rotated and scaled into a circle.
        zeltra_texture_t* tiles = zeltra_texture_create(checker);
        zeltra_texture_set_type(tiles, zeltra_texture_type_tiled);
        zeltra_matrix_t m;
        zeltra_matrix_init_rotate(&m, 0.5);
        zeltra_matrix_scale(&m, 3, 2);
        zeltra_texture_set_matrix(tiles, &m);
        zeltra_set_source_texture(z, tiles);
        zeltra_circle(z, 60, 70, 55);
        zeltra_fill(z);

        // Tiled under a whole-pixel translation, at half opacity.
        zeltra_matrix_init_translate(&m, 3, 5);
        zeltra_texture_set_matrix(tiles, &m);
        zeltra_texture_set_opacity(tiles, 0.5);
        zeltra_set_source_texture(z, tiles);
        zeltra_rect(z, 120, 10, 70, 50);
        zeltra_fill(z);
        zeltra_texture_destroy(tiles);

        // Plain: translated (edges left alone) and scaled (edges repeated).
        zeltra_set_source_surface(z, checker, 130, 75);
        zeltra_rect(z, 120, 70, 30, 30);
        zeltra_fill(z);
        zeltra_save(z);
        zeltra_translate(z, 160, 75);
        zeltra_scale(z, 3, 3);
        zeltra_set_source_surface(z, checker, 0, 0);
        zeltra_rect(z, -1, 0, 12, 20);
        zeltra_fill(z);
        zeltra_restore(z);
        zeltra_surface_destroy(checker);
    });
}

TEST(CanvasScene, Operators)
{
    expect_scene("canvas_operators.png", 200, 120,
                 "c40cc9b073c89b6e0de8c90c616fe18cdae6ecb874e61cdf258b3e06c5e91e32", [](zeltra_t* z) {
        // Four panels on an opaque teal ground, one per operator.
        zeltra_set_source_rgb(z, 0.1, 0.5, 0.5);
        zeltra_paint(z);
        const int ops[] = {zeltra_operator_src, zeltra_operator_src_over, zeltra_operator_dst_in,
                           zeltra_operator_dst_out};
        for (int i = 0; i < 4; ++i) {
            zeltra_save(z);
            zeltra_rect(z, i * 50 + 2, 2, 46, 116);
            zeltra_clip(z);
            zeltra_set_operator(z, ops[i]);
            zeltra_set_source_rgba(z, 1, 0.8, 0, 0.6);
            zeltra_circle(z, i * 50 + 25, 40, 20);
            zeltra_fill(z);
            zeltra_gradient_t* fade = zeltra_gradient_create_linear(0, 70, 0, 115);
            zeltra_gradient_add_stop_rgba(fade, 0, 0.9, 0.1, 0.4, 1);
            zeltra_gradient_add_stop_rgba(fade, 1, 0.9, 0.1, 0.4, 0);
            zeltra_set_source_gradient(z, fade);
            zeltra_gradient_destroy(fade);
            zeltra_rect(z, i * 50 + 5, 70, 40, 45);
            zeltra_fill(z);
            zeltra_restore(z);
        }
    });
}

TEST(CanvasScene, Text)
{
    zeltra_font_t* font = zeltra_font_load_from_file(ZELTRA_TEST_FONTS "/truetype/dejavu/DejaVuSans.ttf", 36);
    ASSERT_NE(font, nullptr);
    expect_scene("canvas_text.png", 220, 100,
                 "825a0af217898d9843df534f04f1af1d78aecbd3ad807439ee27ad21cceaee90", [&](zeltra_t* z) {
        zeltra_set_source_rgb(z, 1, 1, 1);
        zeltra_paint(z);
        zeltra_set_font(z, font);
        zeltra_font_destroy(font);

        // A gradient run of text, then a smaller one, rotated and clipped.
        zeltra_gradient_t* ink = zeltra_gradient_create_linear(10, 0, 200, 0);
        ramp(ink, 0.1, 0.1, 0.6, 0.7, 0.1, 0.3);
        zeltra_set_source_gradient(z, ink);
        zeltra_gradient_destroy(ink);
        zeltra_text(z, "Zeltra \xC3\xA9t\xC3\xA9", 10, 45);
        zeltra_fill(z);

        zeltra_save(z);
        zeltra_rect(z, 0, 55, 220, 30);
        zeltra_clip(z);
        zeltra_set_font_size(z, 20);
        zeltra_translate(z, 20, 90);
        zeltra_rotate(z, -0.15);
        zeltra_set_source_rgba(z, 0, 0.4, 0, 0.7);
        zeltra_char(z, 'g', 0, 0);
        zeltra_textn(z, "lyph path", 4, 14, 0);
        zeltra_fill(z);
        zeltra_restore(z);
        EXPECT_EQ(zeltra_get_font_size(z), 20.0);
    });
}

} // namespace
