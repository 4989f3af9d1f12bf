// Edges millions of pixels long: cut at the band and the area instead of
// walked cell by cell, with the same coverage inside the area.
#include "sw_ft.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using span_t = std::tuple<int, int, int, int>; // x, y, len, coverage

void collect(int count, const SW_FT_Span* spans, void* user)
{
    auto* out = static_cast<std::vector<span_t>*>(user);
    for (int i = 0; i < count; ++i)
        if (spans[i].len)
            out->push_back({spans[i].x, spans[i].y, spans[i].len, spans[i].coverage});
}

void ignore_box(int, int, int, int, void*) {}

// Renders a closed polygon of 26.6 points, clipped to (0, 0, 64, 48).
std::vector<span_t> render(std::vector<SW_FT_Vector> points)
{
    std::vector<unsigned char> tags(points.size(), SW_FT_CURVE_TAG_ON);
    int end = int(points.size()) - 1;
    unsigned char open = 0;
    SW_FT_Outline outline = {1, int(points.size()), points.data(), tags.data(), &end, &open, 0};
    std::vector<span_t> spans;
    SW_FT_Raster_Params params = {};
    params.source = &outline;
    params.flags = SW_FT_RASTER_FLAG_AA | SW_FT_RASTER_FLAG_DIRECT | SW_FT_RASTER_FLAG_CLIP;
    params.span_func = collect;
    params.bbox_func = ignore_box;
    params.user = &spans;
    params.clip_box = {0, 0, 64, 48};
    EXPECT_EQ(sw_ft_grays_raster.raster_render(nullptr, &params), 1);
    return spans;
}

constexpr SW_FT_Pos kFar = SW_FT_Pos(1) << 30; // 2^24 pixels in 26.6

} // namespace

TEST(RasterLongLines, FarEdgesCoverTheAreaLikeNearOnes)
{
    // The half plane below the diagonal y = x, drawn with edges 2^25 pixels
    // long, is the triangle below the diagonal within the area.
    const std::vector<span_t> far = render({{-kFar, -kFar}, {kFar, kFar}, {kFar, -kFar}});
    const std::vector<span_t> near = render({{0, 0}, {64 * 64, 64 * 64}, {64 * 64, 0}});
    ASSERT_FALSE(near.empty());
    EXPECT_EQ(far, near);

    // A triangle far larger than the area covers all of it fully.
    const std::vector<span_t> all = render({{-kFar, -kFar}, {kFar, -kFar / 3}, {-kFar / 5, kFar}});
    ASSERT_EQ(all.size(), 48u);
    for (int y = 0; y < 48; ++y)
        EXPECT_EQ(all[y], span_t(0, y, 64, 255));

    // A steep edge 2^25 pixels tall that drifts one pixel on the way crosses
    // the area's rows at x = 32.5: a strip half a pixel wide.
    const std::vector<span_t> steep = render({{32 * 64, -kFar}, {33 * 64, kFar}, {33 * 64, -kFar}});
    ASSERT_EQ(steep.size(), 48u);
    for (int y = 0; y < 48; ++y)
        EXPECT_EQ(steep[y], span_t(32, y, 1, 128));
    EXPECT_EQ(steep, render({{2080, -640}, {2080, 3840}, {2112, 3840}, {2112, -640}}));
}
