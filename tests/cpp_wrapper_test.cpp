// The C++ wrapper owns exactly one reference per object: copies take one,
// moves transfer it, destruction drops it.
#include "zeltra.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

// Checks the C++ wrapper against the C API beneath it: tests take a raw handle with get() and ask
// the C functions for its reference count, or compare forwarded calls with hand-worked geometry
// and pixels. The counts are exact, so a leaked or doubly dropped reference shows up as a wrong
// number. Each test builds its own objects and shares no state with the others.
TEST(CppWrapper, CopyTakesAReferenceAndMoveTransfersIt)
{
    zeltra::Surface a(8, 8);
    zeltra_surface_t* raw = a.get();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(zeltra_surface_get_reference_count(raw), 1);
    {
        zeltra::Surface b = a;
        EXPECT_EQ(zeltra_surface_get_reference_count(raw), 2);
        // The move empties b, so b and c together drop one reference when the block ends.
        zeltra::Surface c = std::move(b);
        EXPECT_EQ(b.get(), nullptr);
        EXPECT_EQ(zeltra_surface_get_reference_count(raw), 2);
        zeltra::Surface& alias = c;
        c = alias; // self-assignment keeps the reference
        EXPECT_EQ(zeltra_surface_get_reference_count(raw), 2);
        zeltra::Canvas canvas(c); // the canvas holds its own
        EXPECT_EQ(zeltra_surface_get_reference_count(raw), 3);
    }
    // Leaving the block drops the references of c and the canvas, 3 down to 1. raw holds none
    // itself and is valid only while a lives.
    EXPECT_EQ(zeltra_surface_get_reference_count(raw), 1);
}

TEST(CppWrapper, BorrowedGettersTakeTheirOwnReference)
{
    zeltra::Gradient gradient = zeltra::Gradient::linear(0, 0, 10, 0);
    zeltra::Paint paint = zeltra::Paint::gradient(gradient);
    // One reference is held by gradient, the other by paint.
    EXPECT_EQ(zeltra_gradient_get_reference_count(gradient.get()), 2);
    {
        zeltra::Gradient again = paint.get_gradient();
        EXPECT_EQ(again.get(), gradient.get());
        EXPECT_EQ(zeltra_gradient_get_reference_count(gradient.get()), 3);
    }
    EXPECT_EQ(zeltra_gradient_get_reference_count(gradient.get()), 2);

    // A colour paint has no gradient: an empty handle, not a crash.
    zeltra::Paint red = zeltra::Paint::rgb(1, 0, 0);
    EXPECT_FALSE(red.get_gradient());
}

TEST(CppWrapper, ForwardsCanvasCallsUnchanged)
{
    zeltra::Surface surface(16, 16);
    zeltra::Canvas canvas(surface);
    canvas.set_source_rgb(0, 0, 1);
    canvas.rect(4, 4, 8, 8);
    // A rectangle is a move, four lines and a close.
    EXPECT_EQ(zeltra_path_get_element_count(canvas.get_path()), 6);
    canvas.fill();
    EXPECT_TRUE(zeltra_path_empty(canvas.get_path()));
    zeltra::Rect clip = canvas.clip_extents();
    EXPECT_EQ(clip.w, 16);
    EXPECT_EQ(clip.h, 16);
    uint32_t p;
    // Pixel (8, 8): eight rows down, then eight pixels of 4 bytes, inside the square from 4 to 12.
    memcpy(&p, surface.data() + 8 * surface.stride() + 8 * 4, 4);
    EXPECT_EQ(p, 0xFF0000FFu);
    zeltra::Path path = zeltra::Path::adopt(zeltra_path_create());
    EXPECT_EQ(zeltra_path_get_reference_count(path.get()), 1); // adopt takes no extra reference
}

TEST(CppWrapper, ForwardsTheGeometryQuestions)
{
    zeltra::Path line;
    line.move_to(0, 0);
    line.line_to(0, 10);
    EXPECT_EQ(line.length(), 10);
    const zeltra::PathPoint at = line.point_at_length(4);
    EXPECT_EQ(at.point.x, 0);
    EXPECT_EQ(at.point.y, 4);
    // The line runs straight along +y, so its angle is pi / 2.
    EXPECT_EQ(at.angle, 1.5707963267948966);

    const zeltra::StrokeData pen = {2, 4, zeltra_line_cap_butt, zeltra_line_join_miter, nullptr};
    zeltra::Path outline = line.stroke_to_path(pen);
    EXPECT_EQ(zeltra_path_get_reference_count(outline.get()), 1);
    EXPECT_EQ(outline.element_count(), 6); // the line's rectangle, closed

    zeltra::Surface surface(16, 16);
    zeltra::Canvas canvas(surface);
    canvas.add_path(outline);
    // A width of 2 reaches one unit to each side of x = 0: 0.5 is inside the outline, 1.5 is not.
    EXPECT_TRUE(canvas.in_fill(0.5, 5));
    EXPECT_FALSE(canvas.in_fill(1.5, 5));
    EXPECT_TRUE(canvas.in_clip(1.5, 5));
    canvas.set_line_width(2);
    // Stroking the outline's edge at x = 1 covers x from 0 to 2, so 1.5 is now hit.
    EXPECT_TRUE(canvas.in_stroke(1.5, 5));
    canvas.stroke_to_path();
    EXPECT_GT(zeltra_path_get_element_count(canvas.get_path()), 6);

    zeltra::Font font = zeltra::Font::from_file(ZELTRA_TEST_FONTS "/truetype/dejavu/DejaVuSans.ttf", 12);
    ASSERT_TRUE(font);
    canvas.set_font(font);
    EXPECT_FALSE(canvas.get_font_kerning());
    canvas.set_font_kerning(true);
    // The canvas and font share one kerning setting: a change through either is seen through the
    // other.
    EXPECT_TRUE(font.kerning_enabled());
    font.set_kerning_enabled(false);
    EXPECT_FALSE(canvas.get_font_kerning());
}
