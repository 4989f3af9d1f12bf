// Colours, gradients, textures and paints.
#include "test_util.h"
#include "zeltra-private.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Builds colours, gradients, textures and paints through the library's C calls and compares what
// the getters return with literal values. The tests follow the ownership chain upwards: colours
// first, then the gradients and textures that carry opacity, matrix and stops or a surface, then
// the paints that hold one of these. Reference counts are read before and after create, set and
// destroy calls to show who holds what. The tests share no objects, only the two constants below,
// so they can run in any order. The stop capacity is read directly from the gradient's struct,
// which ties that test to the private layout.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using zt::expect_color;

} // namespace

// NaN needs its own case because every ordered comparison with it is false, so a clamp made of
// comparisons gives a result that depends on how they are written. The infinities go to the nearer
// end of the range instead.
TEST(Color, ChannelsAreClampedAndNaNBecomesZero)
{
    zeltra_color_t c;
    zeltra_color_init_rgba(&c, -0.5, 1.5, 0.25, 2);
    expect_color(c, 0, 1, 0.25, 1);
    zeltra_color_init_rgba(&c, kNaN, kInf, -kInf, kNaN);
    expect_color(c, 0, 1, 0, 0);
    // The form without alpha makes an opaque colour, hence the fourth expected value of 1.
    zeltra_color_init_rgb(&c, 0.125, 0.5, 0.75);
    expect_color(c, 0.125, 0.5, 0.75, 1);
}

TEST(Color, EightBitChannelsKeepTheirLowByte)
{
    zeltra_color_t c;
    // Out-of-range integers wrap instead of being clamped. 256 is 0x100 with low byte 0, so it
    // gives 0 where a clamp would give 1, and -1 has low byte 255 and gives 1 where a clamp would
    // give 0.
    zeltra_color_init_rgba8(&c, 256, -1, 128, 255);
    expect_color(c, 0, 1, 128 / 255.0, 1);
    // 0x1FF keeps 0xFF, which is 1, and 0x100 + 51 keeps 51, which is 51 / 255 = 0.2.
    zeltra_color_init_rgb8(&c, 0x1FF, 0x100 + 51, 0);
    expect_color(c, 1, 0.2, 0, 1);
}

TEST(Gradient, CreationDefaults)
{
    zeltra_gradient_t* g = zeltra_gradient_create_linear(1, 2, 3, 4);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(zeltra_gradient_get_reference_count(g), 1);
    EXPECT_EQ(zeltra_gradient_get_type(g), zeltra_gradient_type_linear);
    EXPECT_EQ(zeltra_gradient_get_spread(g), zeltra_spread_method_pad);
    EXPECT_EQ(zeltra_gradient_get_opacity(g), 1.0);
    EXPECT_EQ(zeltra_gradient_get_stop_count(g), 0);
    // Until a first stop is added the stop pointer is null, so a caller must go by the count
    // before reading through it.
    EXPECT_EQ(zeltra_gradient_get_stops(g), nullptr);
    zeltra_matrix_t m;
    zeltra_gradient_get_matrix(g, &m);
    zt::expect_matrix(m, 1, 0, 0, 1, 0, 0);
    // Filled with 9 so that the two zeros expected at the end prove the getter wrote them.
    double v[6] = {9, 9, 9, 9, 9, 9};
    // The radial getter works on a linear gradient too: both kinds share the same value slots, and
    // the four linear coordinates come back in the first four.
    zeltra_gradient_get_values_radial(g, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    const double linear[6] = {1, 2, 3, 4, 0, 0}; // the unused pair reads as zero
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(v[i], linear[i]) << i;
    zeltra_gradient_destroy(g);

    g = zeltra_gradient_create_radial(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(zeltra_gradient_get_type(g), zeltra_gradient_type_radial);
    zeltra_gradient_get_values_radial(g, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(v[i], i + 1) << i;
    zeltra_gradient_destroy(g);
}

TEST(Gradient, SettersAndGetters)
{
    zeltra_gradient_t* g = zeltra_gradient_create_linear(0, 0, 1, 1);
    zeltra_gradient_set_spread(g, 77); // stored unchecked
    EXPECT_EQ(zeltra_gradient_get_spread(g), 77);
    // Six different numbers, so two swapped fields would show in the byte comparison.
    const zeltra_matrix_t in = {2, 3, 4, 5, 6, 7};
    zeltra_gradient_set_matrix(g, &in);
    zeltra_matrix_t out;
    zeltra_gradient_get_matrix(g, &out);
    EXPECT_EQ(memcmp(&in, &out, sizeof(in)), 0);

    // The comparison below is exact, so 0.3 has to come back as the same double, not rounded to a
    // step of 1/255.
    const struct { double in, stored; } opacities[] = {{1.5, 1}, {-0.2, 0}, {0.3, 0.3}, {kNaN, 0}, {kInf, 1}};
    for (const auto& o : opacities) {
        zeltra_gradient_set_opacity(g, o.in);
        EXPECT_EQ(zeltra_gradient_get_opacity(g), o.stored) << o.in;
    }

    // A radial setter on a linear gradient changes the values, not the kind.
    zeltra_gradient_set_values_radial(g, 10, 20, 30, 40, 50, 60);
    EXPECT_EQ(zeltra_gradient_get_type(g), zeltra_gradient_type_linear);
    double cr = 0, untouched = -1;
    // Null output pointers are skipped, so a caller can ask for a single value.
    zeltra_gradient_get_values_radial(g, nullptr, nullptr, &cr, nullptr, nullptr, nullptr);
    EXPECT_EQ(cr, 30);
    // Overwrites the first four of the six values set above, 10 to 40, and leaves 50 and 60 in
    // place.
    zeltra_gradient_set_values_linear(g, -1, -2, -3, -4);
    double x1 = 0, y2 = 0;
    zeltra_gradient_get_values_linear(g, &x1, nullptr, nullptr, &y2);
    EXPECT_EQ(x1, -1);
    EXPECT_EQ(y2, -4);
    zeltra_gradient_get_values_radial(g, nullptr, nullptr, nullptr, nullptr, &untouched, nullptr);
    EXPECT_EQ(untouched, 50); // the linear setter leaves the focal values
    zeltra_gradient_destroy(g);
}

TEST(Gradient, ReferenceCountingAcceptsNull)
{
    zeltra_gradient_t* g = zeltra_gradient_create_linear(0, 0, 1, 0);
    // The helper receives the type's own reference, destroy and count functions, so it serves
    // gradients, textures and paints alike. It has to leave the count as it found it: the next
    // line expects 1, and the destroy after that must be the last release.
    zt::expect_counted(g, zeltra_gradient_reference, zeltra_gradient_destroy, zeltra_gradient_get_reference_count);
    EXPECT_EQ(zeltra_gradient_get_reference_count(g), 1);
    zeltra_gradient_destroy(g);
}

TEST(Gradient, StopsAreSortedAndEqualOffsetsKeepTheirOrder)
{
    zeltra_gradient_t* g = zeltra_gradient_create_linear(0, 0, 1, 0);
    zeltra_gradient_add_stop_rgb(g, 0.5, 1, 0, 0);  // red
    zeltra_gradient_add_stop_rgb(g, 0.2, 0, 1, 0);  // green
    zeltra_gradient_add_stop_rgb(g, 0.5, 0, 0, 1);  // blue, after red
    zeltra_gradient_add_stop_rgba(g, -1, 2, -3, kNaN, 0.5); // offset 0, channels clamped
    zeltra_gradient_add_stop_rgba(g, 7, 0.25, 0.25, 0.25, 0.25); // offset 1
    zeltra_gradient_add_stop_rgba(g, kNaN, 0.75, 0, 0, 1); // NaN offset is 0, after the first 0
    const zeltra_color_t cyan = {0, 1, 1, 1};
    zeltra_gradient_add_stop_color(g, 0.5, &cyan);
    // The struct is filled by hand with an alpha of 7, so the clamp has to happen when the stop is
    // added; it is stored as 1.
    const zeltra_gradient_stop_t stop = {0.2, {1, 1, 1, 7}};
    zeltra_gradient_add_stop(g, &stop);

    ASSERT_EQ(zeltra_gradient_get_stop_count(g), 8);
    const zeltra_gradient_stop_t* s = zeltra_gradient_get_stops(g);
    // By order of insertion, counted from 1, the sorted stops are 4, 6, 2, 8, 1, 3, 7, 5. Within
    // each equal offset the numbers rise, so a later stop goes behind those already there.
    // Gradients with a hard colour edge depend on this, as two stops at one offset would otherwise
    // swap sides.
    const struct { double offset, r, g, b, a; } expected[] = {
        {0, 1, 0, 0, 0.5}, {0, 0.75, 0, 0, 1}, {0.2, 0, 1, 0, 1}, {0.2, 1, 1, 1, 1},
        {0.5, 1, 0, 0, 1}, {0.5, 0, 0, 1, 1}, {0.5, 0, 1, 1, 1}, {1, 0.25, 0.25, 0.25, 0.25},
    };
    for (int i = 0; i < 8; ++i) {
        // Adds the stop's index to failures reported from inside the colour helper, which does not
        // know it.
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i].offset, expected[i].offset);
        expect_color(s[i].color, expected[i].r, expected[i].g, expected[i].b, expected[i].a);
    }
    zeltra_gradient_destroy(g);
}

TEST(Gradient, StopStorageGrowsByDoublingAndSurvivesClear)
{
    zeltra_gradient_t* g = zeltra_gradient_create_linear(0, 0, 1, 0);
    // The first stop allocates room for 8, the ninth doubles it to 16 and the seventeenth to 32.
    const int capacity_after[] = {8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32};
    for (int i = 0; i < 17; ++i) {
        zeltra_gradient_add_stop_rgb(g, i / 16.0, 0, 0, 0);
        EXPECT_EQ(g->stops.capacity, capacity_after[i]) << "stop " << i + 1;
    }
    // Taken after the last growth, so a different address later can only mean that clearing gave
    // the buffer up.
    const zeltra_gradient_stop_t* storage = zeltra_gradient_get_stops(g);
    zeltra_gradient_clear_stops(g);
    EXPECT_EQ(zeltra_gradient_get_stop_count(g), 0);
    EXPECT_EQ(g->stops.capacity, 32);
    zeltra_gradient_add_stop_rgb(g, 0.9, 1, 1, 1);
    EXPECT_EQ(zeltra_gradient_get_stops(g), storage);
    EXPECT_EQ(zeltra_gradient_get_stop_count(g), 1);
    // The earlier pointer sees the new stop because it was written to slot 0 of the kept buffer.
    EXPECT_EQ(storage[0].offset, 0.9);
    zeltra_gradient_destroy(g);
}

TEST(Texture, CreationHoldsTheSurface)
{
    zeltra_surface_t* s = zeltra_surface_create(4, 4);
    zeltra_texture_t* t = zeltra_texture_create(s);
    ASSERT_NE(t, nullptr);
    // One reference is the caller's and one the texture's.
    EXPECT_EQ(zeltra_surface_get_reference_count(s), 2);
    EXPECT_EQ(zeltra_texture_get_reference_count(t), 1);
    EXPECT_EQ(zeltra_texture_get_type(t), zeltra_texture_type_plain);
    EXPECT_EQ(zeltra_texture_get_surface(t), s);
    EXPECT_EQ(zeltra_texture_get_opacity(t), 1.0);
    zeltra_matrix_t m;
    zeltra_texture_get_matrix(t, &m);
    const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(memcmp(&m, &identity, sizeof(m)), 0);

    zeltra_texture_set_type(t, -5); // unchecked
    EXPECT_EQ(zeltra_texture_get_type(t), -5);
    const zeltra_matrix_t in = {1, 2, 3, 4, 5, 6};
    zeltra_texture_set_matrix(t, &in);
    zeltra_texture_get_matrix(t, &m);
    EXPECT_EQ(memcmp(&m, &in, sizeof(m)), 0);
    const struct { double in, stored; } opacities[] = {{3, 1}, {-1, 0}, {0.5, 0.5}, {kNaN, 0}};
    for (const auto& o : opacities) {
        zeltra_texture_set_opacity(t, o.in);
        EXPECT_EQ(zeltra_texture_get_opacity(t), o.stored) << o.in;
    }

    zt::expect_counted(t, zeltra_texture_reference, zeltra_texture_destroy, zeltra_texture_get_reference_count);
    // Extra references to the texture are not passed on to its surface, which still counts two
    // holders.
    EXPECT_EQ(zeltra_surface_get_reference_count(s), 2);
    zeltra_texture_destroy(t);
    EXPECT_EQ(zeltra_surface_get_reference_count(s), 1);
    zeltra_surface_destroy(s);

    zeltra_texture_t* empty = zeltra_texture_create(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(zeltra_texture_get_surface(empty), nullptr);
    zeltra_texture_destroy(empty);
}

TEST(Texture, SetSurfaceReferencesBeforeReleasing)
{
    zeltra_surface_t* a = zeltra_surface_create(2, 2);
    zeltra_surface_t* b = zeltra_surface_create(3, 3);
    zeltra_texture_t* t = zeltra_texture_create(a);
    zeltra_surface_destroy(a); // the texture is now the only holder
    // Setting the surface already held is the risky case. With the new reference taken first the
    // count goes 1, 2, 1; releasing first would take it to 0 and free the surface before it could
    // be referenced again.
    zeltra_texture_set_surface(t, a);
    EXPECT_EQ(zeltra_surface_get_reference_count(a), 1);
    EXPECT_EQ(zeltra_surface_get_width(zeltra_texture_get_surface(t)), 2);
    zeltra_texture_set_surface(t, b); // frees a
    EXPECT_EQ(zeltra_texture_get_surface(t), b);
    EXPECT_EQ(zeltra_surface_get_reference_count(b), 2);
    // Null detaches the surface: the texture gives up its reference and stays valid without one.
    zeltra_texture_set_surface(t, nullptr);
    EXPECT_EQ(zeltra_surface_get_reference_count(b), 1);
    zeltra_texture_destroy(t);
    zeltra_surface_destroy(b);
}

TEST(Paint, ColourPaintsOwnAClampedColour)
{
    zeltra_paint_t* p = zeltra_paint_create_rgba(2, -1, 0.5, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zeltra_paint_get_type(p), zeltra_paint_type_color);
    EXPECT_EQ(zeltra_paint_get_reference_count(p), 1);
    expect_color(*zeltra_paint_get_color(p), 1, 0, 0.5, 1);
    EXPECT_EQ(zeltra_paint_get_gradient(p), nullptr);
    EXPECT_EQ(zeltra_paint_get_texture(p), nullptr);
    zeltra_paint_destroy(p);

    p = zeltra_paint_create_rgb(0.25, kNaN, 9);
    expect_color(*zeltra_paint_get_color(p), 0.25, 0, 1, 1);
    zeltra_paint_destroy(p);

    // Filling the struct directly bypasses the clamping initialisers, so the alpha of -4 reaches
    // the paint, which stores 0.
    zeltra_color_t c = {0.1, 0.2, 0.3, -4};
    p = zeltra_paint_create_color(&c);
    EXPECT_NE(zeltra_paint_get_color(p), &c); // a copy
    expect_color(*zeltra_paint_get_color(p), 0.1, 0.2, 0.3, 0);
    zt::expect_counted(p, zeltra_paint_reference, zeltra_paint_destroy, zeltra_paint_get_reference_count);
    zeltra_paint_destroy(p);
}

TEST(Paint, GradientPaints)
{
    zeltra_paint_t* p = zeltra_paint_create_linear(1, 2, 3, 4);
    // The getter lends its pointer without adding a reference, so g is dead once the paint is
    // destroyed and is fetched anew from the next paint.
    zeltra_gradient_t* g = zeltra_paint_get_gradient(p);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(zeltra_paint_get_type(p), zeltra_paint_type_gradient);
    EXPECT_EQ(zeltra_gradient_get_reference_count(g), 1); // the paint is its only holder
    EXPECT_EQ(zeltra_gradient_get_stop_count(g), 0);
    EXPECT_EQ(zeltra_gradient_get_type(g), zeltra_gradient_type_linear);
    EXPECT_EQ(zeltra_paint_get_color(p), nullptr);
    EXPECT_EQ(zeltra_paint_get_texture(p), nullptr);
    zeltra_paint_destroy(p);

    p = zeltra_paint_create_radial(1, 2, 3, 4, 5, 6);
    g = zeltra_paint_get_gradient(p);
    EXPECT_EQ(zeltra_gradient_get_reference_count(g), 1);
    EXPECT_EQ(zeltra_gradient_get_type(g), zeltra_gradient_type_radial);
    double fr = 0;
    zeltra_gradient_get_values_radial(g, nullptr, nullptr, nullptr, nullptr, nullptr, &fr);
    EXPECT_EQ(fr, 6);
    zeltra_paint_destroy(p);

    // A shared gradient: changes through the caller's reference show in the paint.
    g = zeltra_gradient_create_linear(0, 0, 1, 0);
    // The paint adds its own reference to the caller's, so each side has to release one;
    // destroying the paint brings the count back to 1.
    p = zeltra_paint_create_gradient(g);
    EXPECT_EQ(zeltra_gradient_get_reference_count(g), 2);
    EXPECT_EQ(zeltra_paint_get_gradient(p), g);
    zeltra_gradient_add_stop_rgb(g, 0.5, 1, 1, 1);
    EXPECT_EQ(zeltra_gradient_get_stop_count(zeltra_paint_get_gradient(p)), 1);
    zeltra_paint_destroy(p);
    EXPECT_EQ(zeltra_gradient_get_reference_count(g), 1);
    zeltra_gradient_destroy(g);

    p = zeltra_paint_create_gradient(nullptr); // holds null, draws nothing
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zeltra_paint_get_gradient(p), nullptr);
    zeltra_paint_destroy(p);
}

TEST(Paint, TexturePaints)
{
    zeltra_surface_t* s = zeltra_surface_create(5, 5);
    zeltra_paint_t* p = zeltra_paint_create_for_surface(s);
    // The paint reaches the surface only through the texture made for it. A count of 3 would mean
    // that a reference taken while building the pair was never released.
    EXPECT_EQ(zeltra_surface_get_reference_count(s), 2); // exactly one more
    EXPECT_EQ(zeltra_paint_get_type(p), zeltra_paint_type_texture);
    zeltra_texture_t* t = zeltra_paint_get_texture(p);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(zeltra_texture_get_reference_count(t), 1);
    EXPECT_EQ(zeltra_texture_get_surface(t), s);
    EXPECT_EQ(zeltra_texture_get_type(t), zeltra_texture_type_plain);
    EXPECT_EQ(zeltra_paint_get_color(p), nullptr);
    EXPECT_EQ(zeltra_paint_get_gradient(p), nullptr);
    zeltra_paint_destroy(p);
    EXPECT_EQ(zeltra_surface_get_reference_count(s), 1);

    t = zeltra_texture_create(s);
    p = zeltra_paint_create_texture(t);
    EXPECT_EQ(zeltra_texture_get_reference_count(t), 2);
    zeltra_texture_destroy(t); // the paint keeps the chain alive
    EXPECT_EQ(zeltra_texture_get_reference_count(zeltra_paint_get_texture(p)), 1);
    // The two holders are the caller and the texture, which now lives through the paint alone.
    EXPECT_EQ(zeltra_surface_get_reference_count(s), 2);
    zeltra_paint_destroy(p); // releases texture, then its surface reference
    EXPECT_EQ(zeltra_surface_get_reference_count(s), 1);
    zeltra_surface_destroy(s);

    p = zeltra_paint_create_texture(nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zeltra_paint_get_texture(p), nullptr);
    zeltra_paint_destroy(p);
}
