// The canvas: graphics-state defaults, setters, the save/restore stack,
// transformations, path building, fill, clip, paint, extents and text.
#include "test_util.h"
#include "zeltra-private.h"

#include <gtest/gtest.h>

#include <math.h>
#include <utility>
#include <vector>

namespace {

// Exercises the canvas through its public calls and, where those can't show enough, through the
// state record and clip spans of the private header. The tests change state or build a path, draw,
// and compare getters, reference counts or whole pixel buffers with values worked out by hand. A
// path gathers on the canvas until fill, stroke, clip or new_path empties it, while paint and the
// preserve variants leave it, so later steps in a test depend on earlier ones. Expected pixels are
// ARGB words whose colours are already multiplied by alpha. Tests that need glyphs are skipped
// when the font can't be loaded.
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

using zt::Canvas;
using zt::expect_rect;

// Pixels equal to `value` inside [x0, x1) x [y0, y1) and 0 elsewhere.
void expect_box(const Canvas& c, int x0, int y0, int x1, int y1, uint32_t value)
{
    // ASSERT_EQ leaves this helper at the first wrong pixel, so a bad draw gives one message
    // rather than one for each pixel. The calling test still goes on.
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            ASSERT_EQ(c.at(x, y), inside ? value : 0u) << x << "," << y;
        }
}

// Gives null when the font can't be loaded, so callers test the result before use. Otherwise they
// own one reference and release it with zeltra_font_destroy.
zeltra_font_t* test_font(double size)
{
    return zeltra_font_load_from_file(ZELTRA_TEST_FONTS "/truetype/dejavu/DejaVuSans.ttf", size);
}

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

TEST(CanvasState, Defaults)
{
    Canvas c(4, 4);
    zeltra_t* z = c.canvas;
    EXPECT_EQ(zeltra_get_reference_count(z), 1);
    // One reference belongs to the test's Canvas object and the other was taken by the canvas when
    // it was created.
    EXPECT_EQ(zeltra_surface_get_reference_count(c.surface), 2);
    EXPECT_EQ(zeltra_get_opacity(z), 1.0);
    EXPECT_EQ(zeltra_get_operator(z), zeltra_operator_src_over);
    EXPECT_EQ(zeltra_get_fill_rule(z), zeltra_fill_rule_non_zero);
    EXPECT_EQ(zeltra_get_line_width(z), 1.0);
    EXPECT_EQ(zeltra_get_miter_limit(z), 4.0);
    EXPECT_EQ(zeltra_get_line_cap(z), zeltra_line_cap_butt);
    EXPECT_EQ(zeltra_get_line_join(z), zeltra_line_join_miter);
    EXPECT_EQ(zeltra_get_dash_count(z), 0);
    EXPECT_EQ(zeltra_get_dash_offset(z), 0.0);
    EXPECT_EQ(zeltra_get_dash_data(z), nullptr);
    zeltra_matrix_t m;
    zeltra_get_matrix(z, &m);
    zt::expect_matrix(m, 1, 0, 0, 1, 0, 0);
    EXPECT_EQ(zeltra_get_font(z), nullptr);
    EXPECT_EQ(zeltra_get_font_size(z), 0.0);
    zeltra_paint_t* paint = zeltra_get_source(z);
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(zeltra_paint_get_type(paint), zeltra_paint_type_color);
    EXPECT_EQ(zeltra_paint_get_reference_count(paint), 1);
    const zeltra_color_t* color = zeltra_paint_get_color(paint);
    zt::expect_color(*color, 0, 0, 0, 1);
    EXPECT_TRUE(zeltra_path_empty(zeltra_get_path(z)));
    zeltra_rect_t clip;
    zeltra_clip_extents(z, &clip);
    // With no clip set, the extents fall back to the whole 4 x 4 surface.
    expect_rect(clip, 0, 0, 4, 4);

    // A fresh state record has the same defaults.
    zeltra_state_t* state = zeltra_state_create();
    // Null stands for no clipping at all. It differs from an empty region, which blocks all
    // drawing, as ClipIntersections checks.
    EXPECT_EQ(state->clip, nullptr);
    EXPECT_EQ(state->op, zeltra_operator_src_over);
    EXPECT_EQ(state->stroke.width, 1.0);
    EXPECT_EQ(state->opacity, 1.0);
    EXPECT_EQ(state->next, nullptr);
    zeltra_state_destroy(state);
}

TEST(CanvasState, SettersStoreValues)
{
    Canvas c(4, 4);
    zeltra_t* z = c.canvas;
    struct {
        double in, out;
    } opacities[] = {{1.5, 1}, {-0.2, 0}, {0.25, 0.25}, {NAN, 0}, {INFINITY, 1}, {-INFINITY, 0}};
    // Values are clamped to 0..1, so 1.5 becomes 1 and -0.2 becomes 0. NaN is listed because its
    // comparisons are all false, so a plain min and max could let it through; it has to end as 0.
    for (auto o : opacities) {
        zeltra_set_opacity(z, o.in);
        EXPECT_EQ(zeltra_get_opacity(z), o.out) << o.in;
    }
    // Enumerations and stroke numbers are stored unchecked.
    zeltra_set_operator(z, 17);
    EXPECT_EQ(zeltra_get_operator(z), 17);
    zeltra_set_fill_rule(z, -3);
    EXPECT_EQ(zeltra_get_fill_rule(z), -3);
    zeltra_set_line_cap(z, 9);
    EXPECT_EQ(zeltra_get_line_cap(z), 9);
    zeltra_set_line_join(z, zeltra_line_join_bevel);
    EXPECT_EQ(zeltra_get_line_join(z), zeltra_line_join_bevel);
    zeltra_set_line_width(z, -2.5);
    EXPECT_EQ(zeltra_get_line_width(z), -2.5);
    zeltra_set_miter_limit(z, 0.5);
    EXPECT_EQ(zeltra_get_miter_limit(z), 0.5);

    const double lengths[] = {4, 2, 1};
    zeltra_set_dash(z, 1.5, lengths, 3);
    ASSERT_EQ(zeltra_get_dash_count(z), 3);
    EXPECT_EQ(zeltra_get_dash_offset(z), 1.5);
    // Because the lengths are copied, the caller's array may go out of scope while the canvas
    // still uses the dash.
    EXPECT_NE(zeltra_get_dash_data(z), lengths); // a copy
    EXPECT_EQ(zeltra_get_dash_data(z)[2], 1.0);
    // A count of zero removes the dash and leaves a null data pointer, not an empty pattern. A
    // null array does the same even with a count of 2, so the count alone must not lead to a read.
    zeltra_set_dash(z, 0, lengths, 0);
    EXPECT_EQ(zeltra_get_dash_count(z), 0);
    EXPECT_EQ(zeltra_get_dash_data(z), nullptr);
    zeltra_set_dash(z, 0, nullptr, 2);
    EXPECT_EQ(zeltra_get_dash_data(z), nullptr);
}

TEST(CanvasState, Transformations)
{
    Canvas c(4, 4);
    zeltra_t* z = c.canvas;
    zeltra_translate(z, 10, 0);
    zeltra_scale(z, 2, 2);
    zeltra_matrix_t m;
    zeltra_get_matrix(z, &m);
    double x, y;
    zeltra_matrix_map(&m, 1, 0, &x, &y);
    // The scale was added last but acts first: 1 * 2 + 10 = 12.
    EXPECT_EQ(x, 12.0);
    EXPECT_EQ(y, 0.0);

    // transform applies its matrix first, then the current one.
    zeltra_matrix_t shift;
    zeltra_matrix_init_translate(&shift, 1, 1);
    zeltra_transform(z, &shift);
    zeltra_get_matrix(z, &m);
    zeltra_matrix_map(&m, 0, 0, &x, &y);
    // The origin is shifted to (1, 1), scaled to (2, 2) and then moved by 10 to (12, 2).
    EXPECT_EQ(x, 12.0);
    EXPECT_EQ(y, 2.0);

    zeltra_identity_matrix(z);
    zeltra_rotate(z, 0.5);
    zeltra_matrix_t rotation;
    zeltra_matrix_init_rotate(&rotation, 0.5);
    zeltra_get_matrix(z, &m);
    // Comparing bytes is stricter than comparing doubles: rotating the identity must give exactly
    // the bits of init_rotate, down to the sign of a zero.
    EXPECT_EQ(memcmp(&m, &rotation, sizeof m), 0);
    const zeltra_matrix_t custom{1, 2, 3, 4, 5, 6};
    zeltra_set_matrix(z, &custom);
    zeltra_get_matrix(z, &m);
    EXPECT_EQ(memcmp(&m, &custom, sizeof m), 0);
}

TEST(CanvasState, SaveRestore)
{
    Canvas c(40, 40);
    zeltra_t* z = c.canvas;
    // A restore without a save keeps the bottom state.
    zeltra_set_line_width(z, 3);
    // The second call makes sure the first one didn't pop the bottom state. Getters and drawing
    // read z->state, so it must not become null.
    zeltra_restore(z);
    zeltra_restore(z);
    EXPECT_EQ(zeltra_get_line_width(z), 3.0);
    ASSERT_NE(z->state, nullptr);
    EXPECT_EQ(z->state->next, nullptr);

    zeltra_set_line_width(z, 1);
    const double lengths[] = {2, 1};
    zeltra_set_dash(z, 0, lengths, 2);
    // This pointer is borrowed and adds no reference. It stays valid after set_source_rgb replaces
    // the source below, because the saved state still holds the paint.
    zeltra_paint_t* paint = zeltra_get_source(z);
    zeltra_save(z);
    EXPECT_EQ(zeltra_paint_get_reference_count(paint), 2); // shared by both states
    // Unlike the paint, the dash is copied on save. z->state is the current record and next the
    // saved one, so changing the current dash can't reach the saved one.
    EXPECT_NE(zeltra_get_dash_data(z), z->state->next->stroke.dash->data);
    zeltra_set_line_width(z, 5);
    zeltra_set_opacity(z, 0.5);
    zeltra_set_operator(z, zeltra_operator_dst_out);
    zeltra_translate(z, 3, 3);
    zeltra_set_source_rgb(z, 1, 0, 0);
    zeltra_set_dash(z, 0, nullptr, 0);
    zeltra_rect(z, 5, 5, 10, 10);
    zeltra_clip(z);
    zeltra_rect_t clip;
    zeltra_clip_extents(z, &clip);
    // The rectangle at 5 is moved by the translation of 3, which puts the clip at 8 in surface
    // pixels.
    expect_rect(clip, 8, 8, 10, 10);
    zeltra_restore(z);
    EXPECT_EQ(zeltra_get_line_width(z), 1.0);
    EXPECT_EQ(zeltra_get_opacity(z), 1.0);
    EXPECT_EQ(zeltra_get_operator(z), zeltra_operator_src_over);
    EXPECT_EQ(zeltra_get_source(z), paint);
    // The save raised this to 2 and set_source_rgb gave up the inner state's share. The restore
    // then drops the red paint, which leaves the restored state as the one owner.
    EXPECT_EQ(zeltra_paint_get_reference_count(paint), 1);
    EXPECT_EQ(zeltra_get_dash_count(z), 2);
    zeltra_matrix_t m;
    zeltra_get_matrix(z, &m);
    // The x translation of 3 made after the save is gone again.
    EXPECT_EQ(m.m02, 0.0);
    zeltra_clip_extents(z, &clip);
    expect_rect(clip, 0, 0, 40, 40);

    // Destroying a canvas with saved states releases all of them.
    zeltra_save(z);
    zeltra_save(z);
    zeltra_rect(z, 0, 0, 4, 4);
    zeltra_clip(z);
}

TEST(CanvasState, FontSizeIsShared)
{
    Canvas c(4, 4);
    zeltra_t* z = c.canvas;
    // The size goes with the font rather than the state, so without a font there is nowhere to
    // keep 12 and the getter still reads 0.
    zeltra_set_font_size(z, 12); // nothing without a font
    EXPECT_EQ(zeltra_get_font_size(z), 0.0);
    zeltra_font_t* font = test_font(10);
    if (!font)
        GTEST_SKIP() << "no test font";
    zeltra_set_font(z, font);
    EXPECT_EQ(zeltra_font_get_reference_count(font), 2);
    EXPECT_EQ(zeltra_get_font(z), font);
    zeltra_save(z);
    // The test, the saved state and the current state hold one reference each.
    EXPECT_EQ(zeltra_font_get_reference_count(font), 3);
    zeltra_set_font_size(z, 30);
    zeltra_restore(z);
    // Both states point at the same font, so the restore brings back the pointer but not the old
    // size of 10. Code that wants the old size back has to set it again.
    EXPECT_EQ(zeltra_get_font_size(z), 30.0);
    zeltra_set_font(z, font); // the font already held
    // The canvas must end up with one reference as before: a missing release would give 3, a
    // missing retain 1.
    EXPECT_EQ(zeltra_font_get_reference_count(font), 2);
    zeltra_set_font(z, nullptr);
    EXPECT_EQ(zeltra_font_get_reference_count(font), 1);
    zeltra_font_destroy(font);
}

TEST(CanvasState, SourcesAndReferences)
{
    zeltra_surface_t* surface = zeltra_surface_create(8, 8);
    zeltra_t* z = zeltra_create(surface);
    // Setting the current paint again keeps it alive.
    zeltra_paint_t* paint = zeltra_get_source(z);
    // The canvas holds the sole reference to this paint. If the setter released the old paint
    // before retaining the new one, it would free the object it is about to store.
    zeltra_set_source(z, paint);
    EXPECT_EQ(zeltra_paint_get_reference_count(zeltra_get_source(z)), 1);
    EXPECT_EQ(zeltra_paint_get_type(zeltra_get_source(z)), zeltra_paint_type_color);

    const zeltra_color_t color{0.25, 0.5, 0.75, 1};
    zeltra_set_source_color(z, &color);
    EXPECT_EQ(zeltra_paint_get_color(zeltra_get_source(z))->g, 0.5);

    zeltra_gradient_t* gradient = zeltra_gradient_create_linear(0, 0, 1, 1);
    zeltra_set_source_gradient(z, gradient);
    // The gradient is held by the test and by the new paint that wraps it. That paint has a count
    // of 1, so the setter kept no reference beyond the one in the state.
    EXPECT_EQ(zeltra_gradient_get_reference_count(gradient), 2);
    EXPECT_EQ(zeltra_paint_get_reference_count(zeltra_get_source(z)), 1);
    EXPECT_EQ(zeltra_paint_get_gradient(zeltra_get_source(z)), gradient);

    zeltra_surface_t* image = zeltra_surface_create(2, 2);
    zeltra_set_source_surface(z, image, 3.5, -2);
    // Replacing the source frees the paint around the gradient, and that gives back the paint's
    // reference. The image now has two owners, the test and the texture made for it.
    EXPECT_EQ(zeltra_gradient_get_reference_count(gradient), 1);
    EXPECT_EQ(zeltra_surface_get_reference_count(image), 2);
    zeltra_texture_t* texture = zeltra_paint_get_texture(zeltra_get_source(z));
    ASSERT_NE(texture, nullptr);
    zeltra_matrix_t m;
    zeltra_texture_get_matrix(texture, &m);
    // The offset given with the surface ends up as the translation of the texture's matrix.
    zt::expect_matrix(m, 1, 0, 0, 1, 3.5, -2);

    zeltra_texture_t* own = zeltra_texture_create(image);
    zeltra_set_source_texture(z, own);
    EXPECT_EQ(zeltra_texture_get_reference_count(own), 2);
    // A null source is accepted and stored. Dropping the old paint also drops its hold on the
    // texture, which leaves the test's own reference.
    zeltra_set_source(z, nullptr);
    EXPECT_EQ(zeltra_get_source(z), nullptr);
    EXPECT_EQ(zeltra_texture_get_reference_count(own), 1);
    zeltra_texture_destroy(own);
    // This holds only once own is destroyed, since a texture keeps a reference to its surface.
    EXPECT_EQ(zeltra_surface_get_reference_count(image), 1);
    zeltra_surface_destroy(image);
    zeltra_gradient_destroy(gradient);

    // The canvas's own reference to its surface goes with it.
    zt::expect_counted(z, zeltra_reference, zeltra_destroy, zeltra_get_reference_count);
    EXPECT_EQ(zeltra_surface_get_reference_count(surface), 2);
    zeltra_destroy(z);
    EXPECT_EQ(zeltra_surface_get_reference_count(surface), 1);
    EXPECT_EQ(zeltra_surface_get_width(surface), 8);
    zeltra_surface_destroy(surface);
    EXPECT_EQ(zeltra_create(nullptr), nullptr);
}

TEST(CanvasState, CloneSharesAndCopies)
{
    zeltra_state_t* state = zeltra_state_create();
    const double lengths[] = {3, 1};
    state->stroke.dash = zeltra_dash_create(0.5, lengths, 2);
    state->clip = zeltra_rle_create();
    zeltra_state_t* copy = zeltra_state_clone(state);
    // A clone shares the paint by raising its count but gets its own clip and dash. Destroying the
    // copy therefore takes the paint back to 1 and leaves the original's clip and dash intact.
    EXPECT_EQ(copy->paint, state->paint);
    EXPECT_EQ(zeltra_paint_get_reference_count(state->paint), 2);
    EXPECT_NE(copy->clip, state->clip);
    EXPECT_NE(copy->stroke.dash, state->stroke.dash);
    EXPECT_EQ(copy->stroke.dash->data[0], 3.0);
    EXPECT_EQ(copy->next, nullptr);
    zeltra_state_destroy(copy);
    EXPECT_EQ(zeltra_paint_get_reference_count(state->paint), 1);
    zeltra_state_destroy(state);
    EXPECT_EQ(zeltra_state_clone(nullptr), nullptr);
}

TEST(CanvasPath, BuildingForwardsToThePath)
{
    Canvas c(4, 4);
    zeltra_t* z = c.canvas;
    zeltra_path_t* expect = zeltra_path_create();
    // The same call on the canvas and on the path.
    auto both = [&](auto on_canvas, auto on_path, auto... args) {
        // Passing the functions as parameters lets one lambda cover calls of different lengths.
        // The integer arguments become doubles at the call, alike on both sides.
        on_canvas(z, args...);
        on_path(expect, args...);
    };
    both(zeltra_move_to, zeltra_path_move_to, 1, 2);
    both(zeltra_line_to, zeltra_path_line_to, 3, 4);
    both(zeltra_quad_to, zeltra_path_quad_to, 5, 6, 7, 8);
    both(zeltra_cubic_to, zeltra_path_cubic_to, 1, 1, 2, 2, 3, 3);
    // Relative calls start from the current point, so both paths need the same history. The cubic
    // ended at (3, 3), so this moves to (4, 3) and the next line ends at (4, 4).
    both(zeltra_rel_move_to, zeltra_path_rel_move_to, 1, 0);
    both(zeltra_rel_line_to, zeltra_path_rel_line_to, 0, 1);
    both(zeltra_rel_quad_to, zeltra_path_rel_quad_to, 1, 1, 2, 0);
    both(zeltra_rel_cubic_to, zeltra_path_rel_cubic_to, 1, 0, 1, 1, 0, 1);
    both(zeltra_close_path, zeltra_path_close);
    both(zeltra_rect, zeltra_path_add_rect, 0, 0, 2, 3);
    both(zeltra_round_rect, zeltra_path_add_round_rect, 0, 0, 10, 8, 2, 1);
    // There is no separate circle call on the path here, so the expected shape is an ellipse with
    // both radii 2. It therefore can't go through both.
    zeltra_circle(z, 5, 5, 2);
    zeltra_path_add_ellipse(expect, 5, 5, 2, 2);
    both(zeltra_ellipse, zeltra_path_add_ellipse, 5, 5, 3, 1);
    both(zeltra_arc, zeltra_path_add_arc, 0, 0, 4, 0, 1, 1);
    zeltra_path_t* extra = zeltra_path_create();
    zeltra_path_add_rect(extra, 9, 9, 1, 1);
    zeltra_add_path(z, extra);
    // The path call takes a matrix, where null means no transformation. That matches the canvas,
    // whose matrix is still the identity.
    zeltra_path_add_path(expect, extra, nullptr);
    zeltra_path_destroy(extra);

    const zeltra_path_t* path = zeltra_get_path(z);
    // The counts are asserted first because the memcmp calls below read that many entries from
    // both arrays.
    ASSERT_EQ(zeltra_path_get_element_count(path), zeltra_path_get_element_count(expect));
    ASSERT_EQ(zeltra_path_get_point_count(path), zeltra_path_get_point_count(expect));
    EXPECT_EQ(memcmp(zeltra_path_get_elements(path), zeltra_path_get_elements(expect),
                     zeltra_path_get_element_count(path)),
              0);
    EXPECT_EQ(memcmp(zeltra_path_get_points(path), zeltra_path_get_points(expect),
                     sizeof(zeltra_point_t) * zeltra_path_get_point_count(path)),
              0);
    double x, y, ex, ey;
    zeltra_get_current_point(z, &x, &y);
    zeltra_path_get_current_point(expect, &ex, &ey);
    EXPECT_TRUE(x == ex && y == ey);
    zeltra_new_path(z);
    EXPECT_TRUE(zeltra_path_empty(zeltra_get_path(z)));
    zeltra_path_destroy(expect);
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

TEST(CanvasDraw, FillRectangle)
{
    Canvas c(40, 40);
    zeltra_fill(c.canvas); // empty path: nothing
    EXPECT_TRUE(c.blank());
    EXPECT_TRUE(zeltra_path_empty(zeltra_get_path(c.canvas)));

    zeltra_set_source_rgb(c.canvas, 1, 0, 0);
    zeltra_rect(c.canvas, 10, 10, 20, 20);
    zeltra_fill(c.canvas);
    // The edges fall on whole pixels, so there is no partial coverage: pixel 10 is the first one
    // painted and pixel 30 the first one left alone.
    expect_box(c, 10, 10, 30, 30, 0xFFFF0000u);
    EXPECT_TRUE(zeltra_path_empty(zeltra_get_path(c.canvas)));
}

TEST(CanvasDraw, StrokeKeepsOrClearsThePath)
{
    Canvas c(30, 30);
    zeltra_move_to(c.canvas, 10, 10);
    zeltra_line_to(c.canvas, 20, 10);
    zeltra_stroke_preserve(c.canvas);
    // The move and the line are both still there, so the next call has a path to stroke. That call
    // then empties it, as zeltra_fill does.
    EXPECT_EQ(zeltra_path_get_element_count(zeltra_get_path(c.canvas)), 2);
    zeltra_stroke(c.canvas);
    EXPECT_TRUE(zeltra_path_empty(zeltra_get_path(c.canvas)));
    zeltra_rect_t r;
    zeltra_stroke_extents(c.canvas, &r);
    // An empty path gives an all-zero rectangle, so callers get defined values even with nothing
    // to measure.
    expect_rect(r, 0, 0, 0, 0);
}

TEST(CanvasDraw, FillPreserveKeepsThePath)
{
    Canvas c(8, 8);
    zeltra_set_source_rgba(c.canvas, 0, 0, 1, 0.5);
    zeltra_rect(c.canvas, 2, 2, 4, 4);
    zeltra_fill_preserve(c.canvas);
    EXPECT_FALSE(zeltra_path_empty(zeltra_get_path(c.canvas)));
    // Half of 255 is 127.5 and is stored as 127. Blue is multiplied by alpha, so it is 127 as well
    // and not 255.
    expect_box(c, 2, 2, 6, 6, argb(127, 0, 0, 127));
    zeltra_fill(c.canvas);
    // 127 + 127 * (255 - 127) / 255 with the library's rounding.
    expect_box(c, 2, 2, 6, 6, argb(191, 0, 0, 191));
}

TEST(CanvasDraw, ClipIntersections)
{
    Canvas c(80, 80);
    zeltra_t* z = c.canvas;
    zeltra_rect(z, 0, 0, 50, 50);
    zeltra_clip(z);
    EXPECT_TRUE(zeltra_path_empty(zeltra_get_path(z)));
    zeltra_rect(z, 25, 25, 50, 50);
    zeltra_clip_preserve(z);
    EXPECT_FALSE(zeltra_path_empty(zeltra_get_path(z)));
    // clip_preserve kept its rectangle, which would otherwise be filled together with the one
    // added below.
    zeltra_new_path(z);
    zeltra_rect_t clip;
    zeltra_clip_extents(z, &clip);
    // The ranges 0..50 and 25..75 overlap in 25..50, on both axes.
    expect_rect(clip, 25, 25, 25, 25);

    zeltra_set_source_rgb(z, 0, 1, 0);
    zeltra_rect(z, 0, 0, 80, 80);
    zeltra_fill(z);
    expect_box(c, 25, 25, 50, 50, 0xFF00FF00u);

    // A clip that misses the region leaves it empty: nothing draws.
    zeltra_rect(z, 60, 0, 10, 10);
    // The old region ends at 50 and this rectangle starts at 60. The result must stay an empty
    // region and not turn into a null clip, or the white fill and paint below would cover the
    // whole surface.
    zeltra_clip(z);
    zeltra_clip_extents(z, &clip);
    expect_rect(clip, 0, 0, 0, 0);
    zeltra_set_source_rgb(z, 1, 1, 1);
    zeltra_rect(z, 0, 0, 80, 80);
    zeltra_fill(z);
    zeltra_paint(z);
    expect_box(c, 25, 25, 50, 50, 0xFF00FF00u);

    // reset_clip inside a save: restore brings back the saved region.
    zeltra_reset_clip(z);
    zeltra_clip_extents(z, &clip);
    expect_rect(clip, 0, 0, 80, 80);
    zeltra_rect(z, 10, 10, 5, 5);
    zeltra_clip(z);
    zeltra_save(z);
    zeltra_rect(z, 12, 12, 10, 10);
    zeltra_clip(z);
    zeltra_clip_extents(z, &clip);
    // The ranges 10..15 and 12..22 overlap in 12..15, which is 3 wide.
    expect_rect(clip, 12, 12, 3, 3);
    zeltra_reset_clip(z);
    zeltra_clip_extents(z, &clip);
    expect_rect(clip, 0, 0, 80, 80);
    zeltra_restore(z);
    zeltra_clip_extents(z, &clip);
    expect_rect(clip, 10, 10, 5, 5);
}

TEST(CanvasDraw, ClipCoveragesMultiply)
{
    // Clips with half-pixel edges: where the edges meet, 128 * 128 gives 64.
    Canvas c(8, 1);
    zeltra_t* z = c.canvas;
    // This rectangle covers 0.5..4.5, so pixels 0 to 4 get 128, 255, 255, 255, 128. The second
    // covers 0.5..2.5 with 128, 255, 128. The product keeps pixels 0 to 2, and where one side is
    // zero no span remains, hence the size of 3 below.
    zeltra_rect(z, 0.5, 0, 4, 1);
    zeltra_clip(z);
    zeltra_rect(z, 0.5, 0, 2, 1);
    zeltra_clip(z);
    ASSERT_NE(z->state->clip, nullptr);
    ASSERT_EQ(z->state->clip->size, 3);
    EXPECT_EQ(z->state->clip->spans[0].coverage, 64);  // 128 x 128
    EXPECT_EQ(z->state->clip->spans[1].coverage, 255); // 255 x 255
    EXPECT_EQ(z->state->clip->spans[2].coverage, 128); // 255 x 128
    zeltra_set_source_rgb(z, 1, 1, 1);
    zeltra_paint(z);
    // White has 255 in all four channels, so each byte becomes the coverage itself: 64 is 0x40 and
    // 128 is 0x80.
    EXPECT_EQ(c.at(0, 0), 0x40404040u);
    EXPECT_EQ(c.at(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(c.at(2, 0), 0x80808080u);
    EXPECT_EQ(c.at(3, 0), 0u);
}

TEST(CanvasDraw, ClippedDrawsAfterLargerOnesKeepNothingOfThem)
{
    // Products with the clip region are formed in storage the canvas keeps:
    // a small draw after a large one has exactly its own spans.
    Canvas c(40, 40);
    zeltra_t* z = c.canvas;
    zeltra_rect(z, 0, 0, 30, 30);
    zeltra_clip(z);
    zeltra_set_source_rgb(z, 1, 1, 1);
    // The circle runs from y = 1 to 31 and the clip cuts it at 30, so this draw leaves about 29
    // rows of spans in the kept storage. The next one needs three.
    zeltra_circle(z, 16, 16, 15);
    zeltra_fill(z);
    // Wipes the pixels but not the canvas's storage, so anything seen after the next fill was
    // drawn by that fill.
    memset(zeltra_surface_get_data(c.surface), 0, size_t(zeltra_surface_get_stride(c.surface)) * 40);
    zeltra_rect(z, 28, 2, 10, 3);
    zeltra_fill(z);
    // The rectangle reaches x = 38 but the clip ends at 30, which leaves two columns and three
    // rows.
    expect_box(c, 28, 2, 30, 5, 0xFFFFFFFFu);
    zeltra_rect(z, 10, 10, 2, 2);
    zeltra_clip(z); // a later clip: the region is the product
    ASSERT_NE(z->state->clip, nullptr);
    // One span for each of the two rows. The bounds checked below must be those of the product
    // too, not left over from the 30 x 30 region.
    EXPECT_EQ(z->state->clip->size, 2);
    const zeltra_rle_t* clip = z->state->clip;
    EXPECT_EQ((std::vector<int>{clip->bbox.x, clip->bbox.y, clip->bbox.w, clip->bbox.h}),
              (std::vector<int>{10, 10, 2, 2}));
}

TEST(CanvasDraw, PaintCoversTheClipRegion)
{
    Canvas c(16, 12);
    zeltra_set_source_rgb(c.canvas, 0, 0, 1);
    zeltra_rect(c.canvas, 100, 100, 1, 1); // the path plays no part
    zeltra_paint(c.canvas);
    expect_box(c, 0, 0, 16, 12, 0xFF0000FFu);
    // Unlike zeltra_fill, paint doesn't use up the path.
    EXPECT_FALSE(zeltra_path_empty(zeltra_get_path(c.canvas)));
    zeltra_paint(c.canvas); // the second paint reuses the bounds list
    expect_box(c, 0, 0, 16, 12, 0xFF0000FFu);

    Canvas d(16, 12);
    zeltra_rect(d.canvas, 4, 2, 6, 3);
    zeltra_clip(d.canvas);
    zeltra_scale(d.canvas, 5, 5); // nor does the matrix
    zeltra_set_source_rgb(d.canvas, 1, 0, 0);
    zeltra_paint(d.canvas);
    // The clip was fixed in surface pixels before the scale, so the box stays at 4..10 by 2..5 and
    // doesn't grow five times.
    expect_box(d, 4, 2, 10, 5, 0xFFFF0000u);
}

TEST(CanvasDraw, Extents)
{
    Canvas c(100, 100);
    zeltra_t* z = c.canvas;
    zeltra_rect_t r;
    zeltra_fill_extents(z, &r);
    expect_rect(r, 0, 0, 0, 0);
    zeltra_circle(z, -5, 50, 10);
    zeltra_fill_extents(z, &r);
    EXPECT_LT(r.x, 0);
    // Centre -5 and radius 10 give x from -15 to 5. The part left of the surface still counts, so
    // x is negative and the width a full 20.
    expect_rect(r, -15, 40, 20, 20);
    // Neither the clip region nor the surface cuts it.
    zeltra_new_path(z);
    zeltra_rect(z, 0, 0, 10, 10);
    zeltra_clip(z);
    zeltra_rect(z, 90, 95, 30, 20);
    zeltra_scale(z, 1, 1);
    zeltra_fill_extents(z, &r);
    // The rectangle runs to 120 and 115 on a 100 x 100 surface and lies wholly outside the 10 x 10
    // clip, yet it comes back uncut.
    expect_rect(r, 90, 95, 30, 20);
    EXPECT_TRUE(c.blank());
}

TEST(CanvasDraw, InvalidOperatorDrawsNothing)
{
    Canvas c(8, 8);
    for (int op : {4, -1, 255}) {
        // The setter stores any number, so the drawing calls themselves have to turn away values
        // that name no operator.
        zeltra_set_operator(c.canvas, op);
        zeltra_rect(c.canvas, 0, 0, 8, 8);
        zeltra_fill(c.canvas);
        zeltra_paint(c.canvas);
    }
    EXPECT_TRUE(c.blank());
    // With a valid operator set again, the blank result now depends on the null source alone.
    zeltra_set_source(c.canvas, nullptr);
    zeltra_set_operator(c.canvas, zeltra_operator_src);
    zeltra_paint(c.canvas);
    zeltra_rect(c.canvas, 0, 0, 8, 8);
    zeltra_fill(c.canvas);
    EXPECT_TRUE(c.blank());
}

// A surface wider than a span can address: the canvas draws what the span
// records can reach and never a pixel outside its surface.
TEST(CanvasDraw, WideSurface)
{
    Canvas c(40000, 2);
    zeltra_set_source_rgb(c.canvas, 1, 1, 1);
    // The rectangle overshoots the surface at both ends, from -10 to 49990, and covers row 0 only.
    zeltra_rect(c.canvas, -10, 0, 50000, 1);
    zeltra_fill(c.canvas);
    EXPECT_EQ(c.at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(c.at(32766, 0), 0xFFFFFFFFu);
    // The far end lies beyond what the spans can reach. It has to stay clear, and the excess must
    // not wrap round to other pixels or into row 1.
    EXPECT_EQ(c.at(39999, 0), 0u);
    EXPECT_EQ(c.at(0, 1), 0u);
    zeltra_paint(c.canvas);
    // The fill left row 1 clear, so a white pixel here can only come from the paint.
    EXPECT_EQ(c.at(100, 1), 0xFFFFFFFFu);
}

TEST(CanvasDraw, SurfacesWithoutPixels)
{
    // A marker byte that stands in as the pixel data of all three surfaces. They have no pixels,
    // so a write to their first byte is an error and shows up in the last check.
    unsigned char byte = 0x5A;
    for (auto size : {std::pair<int, int>{0, 0}, {0, 5}, {5, 0}}) {
        zeltra_surface_t* surface = zeltra_surface_create_for_data(&byte, size.first, size.second, size.first * 4);
        zeltra_t* z = zeltra_create(surface);
        ASSERT_NE(z, nullptr);
        zeltra_rect(z, -10, -10, 50, 50);
        // The preserve variants keep the path alive, so fill, stroke and clip all see the same
        // rectangle. Paint then runs once with that clip and once after the reset, which covers
        // both ways of finding the region.
        zeltra_fill_preserve(z);
        zeltra_stroke_preserve(z);
        zeltra_clip(z);
        zeltra_paint(z);
        zeltra_reset_clip(z);
        zeltra_paint(z);
        zeltra_destroy(z);
        zeltra_surface_destroy(surface);
    }
    EXPECT_EQ(byte, 0x5A);
}

TEST(CanvasText, WithoutAFont)
{
    Canvas c(8, 8);
    // Without a font the text calls must leave the path empty rather than use a null font. The
    // null string at the end has to be harmless too.
    zeltra_text(c.canvas, "abc", 1, 2);
    zeltra_textn(c.canvas, "abc", 2, 1, 2);
    zeltra_char(c.canvas, 'a', 0, 0);
    zeltra_text(c.canvas, nullptr, 0, 0);
    EXPECT_TRUE(zeltra_path_empty(zeltra_get_path(c.canvas)));
}

TEST(CanvasText, GlyphsAtTheOrigin)
{
    zeltra_font_t* font = test_font(20);
    if (!font)
        GTEST_SKIP() << "no test font";
    Canvas c(8, 8);
    zeltra_set_font(c.canvas, font);
    zeltra_char(c.canvas, 'H', 10, 30);
    zeltra_path_t* glyph = zeltra_font_get_char_path(font, 'H');
    const zeltra_path_t* path = zeltra_get_path(c.canvas);
    ASSERT_EQ(zeltra_path_get_point_count(path), zeltra_path_get_point_count(glyph));
    for (int i = 0; i < zeltra_path_get_point_count(path); ++i) {
        // The comparison is exact, so the glyph's points must be moved by plain addition, with no
        // rounding on the way. glyph belongs to the test and is destroyed below, while path is
        // borrowed from the canvas.
        EXPECT_EQ(zeltra_path_get_points(path)[i].x, zeltra_path_get_points(glyph)[i].x + 10);
        EXPECT_EQ(zeltra_path_get_points(path)[i].y, zeltra_path_get_points(glyph)[i].y + 30);
    }
    zeltra_path_destroy(glyph);

    zeltra_new_path(c.canvas);
    zeltra_text(c.canvas, "Hi", 0, 0);
    zeltra_path_t* run = zeltra_font_get_textn_path(font, "Hi", 2);
    // path was fetched before new_path. It can still be used because new_path empties the canvas's
    // path in place instead of making another.
    EXPECT_EQ(zeltra_path_get_point_count(path), zeltra_path_get_point_count(run));
    zeltra_path_destroy(run);
    zeltra_font_destroy(font);
}

// A space adds no contour of its own: a close after it still returns to
// the start of the contour drawn before it, and so does one after a glyph
// with outlines to the start of that glyph's last contour.
TEST(CanvasText, EmptyGlyphsKeepTheContourStart)
{
    zeltra_font_t* font = test_font(20);
    if (!font)
        GTEST_SKIP() << "no test font";
    Canvas c(8, 8);
    zeltra_set_font(c.canvas, font);
    zeltra_move_to(c.canvas, 10, 10);
    zeltra_line_to(c.canvas, 50, 10);
    zeltra_line_to(c.canvas, 50, 40);
    for (const char* text : {" ", "  "})
        zeltra_text(c.canvas, text, 30, 30);
    zeltra_char(c.canvas, ' ', 30, 30);
    // The open contour began at (10, 10). If a space had left a move_to at (30, 30), this close
    // would return there instead.
    zeltra_close_path(c.canvas);
    double x = 0, y = 0;
    zeltra_get_current_point(c.canvas, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);

    zeltra_char(c.canvas, 'l', 30, 30); // one contour, starting on its own move_to
    const zeltra_path_t* path = zeltra_get_path(c.canvas);
    const int first = 4;                // after move, line, line and close
    // The three spaces must have added no elements, or the glyph would start later than index 4.
    ASSERT_EQ(zeltra_path_get_elements(path)[first], zeltra_path_element_move_to);
    // The element index also works for points here, because moves, lines and closes store one
    // point each. A curve before it would break that match.
    const zeltra_point_t start = zeltra_path_get_points(path)[first];
    zeltra_char(c.canvas, ' ', 60, 30);
    zeltra_close_path(c.canvas);
    zeltra_get_current_point(c.canvas, &x, &y);
    EXPECT_EQ(x, start.x);
    EXPECT_EQ(y, start.y);
    zeltra_font_destroy(font);
}

} // namespace
