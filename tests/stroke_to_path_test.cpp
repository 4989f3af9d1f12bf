// Stroke outlines as paths: filling the outline that zeltra_stroke_to_path
// leaves draws the stroke's pixels.
#include "test_util.h"

#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

namespace {

// Each test gets fresh 96 by 96 canvases from this, so the pen, matrix and path set on one picture
// cannot reach another.
struct Picture : zt::Canvas {
    Picture() : zt::Canvas(96, 96) {}
};

// Both ways of drawing take their pen from here, so a difference in pixels can only come from the
// outline. The width is fixed at 5, and without dashed the canvas keeps the dash state it already
// has.
void set_pen(zeltra_t* c, const zeltra_matrix_t& m, int cap, int join, bool dashed)
{
    // On 9, off 4, on 0, off 4: the zero-length dash has nothing but its caps to show, an edge
    // case that differs from cap to cap.
    static const double dash[] = {9, 4, 0, 4};
    zeltra_set_matrix(c, &m);
    zeltra_set_line_width(c, 5);
    zeltra_set_line_cap(c, cap);
    zeltra_set_line_join(c, join);
    if (dashed)
        zeltra_set_dash(c, 2, dash, 4);
}

// The order matters: a later test picks the sheared matrix as element 2.
std::vector<zeltra_matrix_t> matrices()
{
    zeltra_matrix_t identity, turned, sheared;
    zeltra_matrix_init_identity(&identity);
    // The turn and the uneven scale are taken about (48, 48), the middle of the 96 by 96 canvas,
    // to keep the picture on it.
    zeltra_matrix_init_rotate_translate(&turned, 0.45, 48, 48);
    zeltra_matrix_scale(&turned, 0.8, 1.1);
    zeltra_matrix_translate(&turned, -48, -48);
    // The determinant is 0.5 * 0.45 - 0.1 * 0.35 = 0.19, so this matrix has the inverse that
    // bringing the outline back to user space needs.
    zeltra_matrix_init(&sheared, 0.5, 0.1, 0.35, 0.45, 11.3, 7.9);
    return {identity, turned, sheared};
}

} // namespace

TEST(StrokeToPath, FillingTheOutlineDrawsTheStrokesPixels)
{
    int index = 0;
    for (const zeltra_matrix_t& m : matrices()) {
        // Caps and joins run as plain integers 0 to 2; with three matrices and dashes on or off
        // that makes 3 * 3 * 3 * 2 = 54 pairs of pictures.
        for (int cap = 0; cap < 3; ++cap) {
            for (int join = 0; join < 3; ++join) {
                for (const bool dashed : {false, true}) {
                    SCOPED_TRACE("matrix " + std::to_string(index) + ", cap " + std::to_string(cap) + ", join " +
                                 std::to_string(join) + (dashed ? ", dashed" : ""));
                    Picture stroked, filled;
                    set_pen(stroked.canvas, m, cap, join, dashed);
                    zt::stroke_fixture(stroked.canvas);
                    zeltra_stroke(stroked.canvas);

                    // The second canvas needs the whole pen as well, because zeltra_stroke_to_path
                    // reads it from the canvas.
                    set_pen(filled.canvas, m, cap, join, dashed);
                    zt::stroke_fixture(filled.canvas);
                    zeltra_stroke_to_path(filled.canvas);
                    // Closed contours of lines and cubics only.
                    const std::vector<int> e = zt::elements(zeltra_get_path(filled.canvas));
                    // This has to stop the test, since front() and back() on an empty vector are
                    // undefined.
                    ASSERT_FALSE(e.empty());
                    EXPECT_EQ(e.front(), zeltra_path_element_move_to);
                    EXPECT_EQ(e.back(), zeltra_path_element_close);
                    for (size_t i = 1; i < e.size(); ++i)
                        if (e[i] == zeltra_path_element_move_to)
                            EXPECT_EQ(e[i - 1], zeltra_path_element_close);
                    // The matrix is still set here: the outline is in user space, and the fill
                    // maps it to pixels as the stroke did.
                    zeltra_fill(filled.canvas);
                    // The hashes must be equal, so there is no tolerance for even one differing
                    // pixel.
                    EXPECT_EQ(zt::surface_hash(filled.surface), zt::surface_hash(stroked.surface));
                }
            }
        }
        ++index;
    }
}

// Under the identity the outline comes back in whole 1/64 units: a butt
// line's stroke is its rectangle, as the stroker exports it (the end cap's
// second point and the first point of the way back coincide).
TEST(StrokeToPath, AButtLineBecomesItsRectangle)
{
    // The line runs to x = 100, past the canvas edge at 96, and the outline still keeps its full
    // length because nothing clips a path.
    Picture p;
    zeltra_set_line_width(p.canvas, 20);
    zeltra_move_to(p.canvas, 0, 0);
    zeltra_line_to(p.canvas, 100, 0);
    zeltra_stroke_to_path(p.canvas);
    const zeltra_path_t* path = zeltra_get_path(p.canvas);
    EXPECT_EQ(zt::elements(path), (std::vector<int>{0, 1, 1, 1, 1, 3}));
    // Half of the width 20 puts the sides at y = 10 and y = -10. The sixth point belongs to the
    // close and repeats the first.
    const double expected[][2] = {{0, 10}, {100, 10}, {100, -10}, {100, -10}, {0, -10}, {0, 10}};
    ASSERT_EQ(zeltra_path_get_point_count(path), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(zt::pt(path, i).x, expected[i][0]) << i;
        EXPECT_EQ(zt::pt(path, i).y, expected[i][1]) << i;
    }
}

TEST(StrokeToPath, ThePathFunctionGivesTheCanvasOutline)
{
    const zeltra_matrix_t m = matrices()[2];
    const double dash[] = {6, 2};
    Picture p;
    // Dashes are off here because the next call sets this test's own pattern.
    set_pen(p.canvas, m, zeltra_line_cap_round, zeltra_line_join_round, false);
    zeltra_set_dash(p.canvas, 0.5, dash, 2);
    zt::stroke_fixture(p.canvas);
    // The clone must be taken before the next call, which replaces the canvas path with its
    // outline.
    zt::Path source(zeltra_path_clone(zeltra_get_path(p.canvas)));
    zeltra_stroke_to_path(p.canvas);

    zeltra_dash_t* pattern = zeltra_dash_create(0.5, dash, 2);
    // These values repeat the canvas pen, width 5 with round caps and joins. The pattern is only
    // pointed to, so it must live until the last call that uses the pen.
    const zeltra_stroke_data_t pen = {5, 4, zeltra_line_cap_round, zeltra_line_join_round, pattern};
    zt::Path outline(zeltra_path_stroke_to_path(source, &pen, &m));
    const zeltra_path_t* expected = zeltra_get_path(p.canvas);
    // Equal element lists also mean equal point counts, so the loop below can index both paths.
    ASSERT_EQ(zt::elements(outline), zt::elements(expected));
    for (int i = 0; i < zeltra_path_get_point_count(expected); ++i) {
        ASSERT_EQ(zt::pt(outline, i).x, zt::pt(expected, i).x) << i;
        ASSERT_EQ(zt::pt(outline, i).y, zt::pt(expected, i).y) << i;
    }

    EXPECT_EQ(zeltra_path_stroke_to_path(nullptr, &pen, &m), nullptr);
    EXPECT_EQ(zeltra_path_stroke_to_path(source, nullptr, &m), nullptr);
    zt::Path unit(zeltra_path_stroke_to_path(source, &pen, nullptr)); // null: the identity
    EXPECT_GT(zeltra_path_get_element_count(unit), 0);
    zeltra_dash_destroy(pattern);
}

TEST(StrokeToPath, AStrokeThatDrawsNothingLeavesAnEmptyPath)
{
    zeltra_matrix_t singular;
    // The determinant is 1 * 0 - 0 * 0 = 0, so no inverse can take an outline back to user space.
    zeltra_matrix_init(&singular, 1, 0, 0, 0, 0, 0); // flattens y: strokes draw, but not in user space
    const struct {
        const char* name;
        double width;
        const zeltra_matrix_t* matrix;
    } cases[] = {
        {"width 0", 0, nullptr},
        {"NaN width", NAN, nullptr},
        {"negative width", -3, nullptr},
        {"singular matrix", 4, &singular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        zeltra_set_line_width(p.canvas, c.width);
        if (c.matrix)
            zeltra_set_matrix(p.canvas, c.matrix);
        zt::stroke_fixture(p.canvas);
        zeltra_stroke_to_path(p.canvas);
        // The fixture had filled the path, so a count of zero shows that it was cleared and not
        // left as it was.
        EXPECT_EQ(zeltra_path_get_element_count(zeltra_get_path(p.canvas)), 0);
    }
    Picture empty;
    zeltra_stroke_to_path(empty.canvas);
    EXPECT_EQ(zeltra_path_get_element_count(zeltra_get_path(empty.canvas)), 0);
    // A null canvas must be accepted; returning from the call is the whole check.
    zeltra_stroke_to_path(nullptr);
}

// A matrix with an inverse whose products overflow: the inverse maps some
// outline points to user points that map back to NaN.  Their round trip
// cannot be checked, so the user point is kept as it is; nothing converts
// NaN to an outline coordinate (the sanitizer suite runs this).
TEST(StrokeToPath, PointsThatMapBackToNaNAreKeptAsTheyAre)
{
    zeltra_matrix_t m;
    // The determinant is 3 * -1e-300 + 1e-300 = -2e-300, small but not zero, so the matrix passes
    // as invertible. Dividing the 1e150 translation by it gives about 5e449, beyond the largest
    // double.
    zeltra_matrix_init(&m, 3, -1e-300, 1, -1e-300, -1e-300, -1e150);
    zeltra_path_t* line = zeltra_path_create();
    zeltra_path_move_to(line, 1, 2);
    zeltra_path_line_to(line, 30, 5);
    zeltra_path_line_to(line, 10, 40);
    const zeltra_stroke_data_t pen = {3, 4, zeltra_line_cap_butt, zeltra_line_join_miter, nullptr};
    zeltra_path_t* outline = zeltra_path_stroke_to_path(line, &pen, &m);
    ASSERT_NE(outline, nullptr);
    // The point values are not compared; the outline only has to exist and hold something.
    EXPECT_GT(zeltra_path_get_element_count(outline), 0);
    zeltra_path_destroy(outline);
    zeltra_path_destroy(line);
}
