// The C++ wrapper owns exactly one reference per object: copies take one,
// moves transfer it, destruction drops it.
#include "zeltra.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

TEST(CppWrapper, CopyTakesAReferenceAndMoveTransfersIt)
{
    zeltra::Surface a(8, 8);
    zeltra_surface_t* raw = a.get();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(zeltra_surface_get_reference_count(raw), 1);
    {
        zeltra::Surface b = a;
        EXPECT_EQ(zeltra_surface_get_reference_count(raw), 2);
        zeltra::Surface c = std::move(b);
        EXPECT_EQ(b.get(), nullptr);
        EXPECT_EQ(zeltra_surface_get_reference_count(raw), 2);
        zeltra::Surface& alias = c;
        c = alias; // self-assignment keeps the reference
        EXPECT_EQ(zeltra_surface_get_reference_count(raw), 2);
        zeltra::Canvas canvas(c); // the canvas holds its own
        EXPECT_EQ(zeltra_surface_get_reference_count(raw), 3);
    }
    EXPECT_EQ(zeltra_surface_get_reference_count(raw), 1);
}

TEST(CppWrapper, BorrowedGettersTakeTheirOwnReference)
{
    zeltra::Gradient gradient = zeltra::Gradient::linear(0, 0, 10, 0);
    zeltra::Paint paint = zeltra::Paint::gradient(gradient);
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
    EXPECT_EQ(zeltra_path_get_element_count(canvas.get_path()), 6);
    canvas.fill();
    EXPECT_TRUE(zeltra_path_empty(canvas.get_path()));
    zeltra::Rect clip = canvas.clip_extents();
    EXPECT_EQ(clip.w, 16);
    EXPECT_EQ(clip.h, 16);
    uint32_t p;
    memcpy(&p, surface.data() + 8 * surface.stride() + 8 * 4, 4);
    EXPECT_EQ(p, 0xFF0000FFu);
    zeltra::Path path = zeltra::Path::adopt(zeltra_path_create());
    EXPECT_EQ(zeltra_path_get_reference_count(path.get()), 1); // adopt takes no extra reference
}
