// Stroke rasterization through zeltra_rle_rasterize: dashing, conversion,
// the stroker, export and the non-zero fill of the stroke's outline, into
// one reused span list cut to a 512 x 512 surface.  Each shape runs at
// widths 1, 3 and 20 and reports strokes per second.
#include "zeltra.h"
#include "sw_ft.h"

#include <benchmark/benchmark.h>

#include <math.h>

#include <vector>

namespace {

const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};
const zeltra_rect_t surface = {0, 0, 512, 512};

void run_stroke(benchmark::State& state, const zeltra_path_t* path, zeltra_line_cap_t cap, zeltra_line_join_t join,
                zeltra_dash_t* dash = nullptr)
{
    const zeltra_stroke_data_t stroke = {static_cast<double>(state.range(0)), 4.0, cap, join, dash};
    zeltra_rle_t* rle = zeltra_rle_create();
    for (auto _ : state) {
        zeltra_rle_clear(rle);
        zeltra_rle_rasterize(rle, path, &identity, &surface, &stroke, zeltra_fill_rule_non_zero);
        benchmark::DoNotOptimize(rle->spans);
    }
    state.counters["strokes"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["spans/stroke"] = static_cast<double>(rle->size);
    zeltra_rle_destroy(rle);
}

// A closed 40-vertex star whose edges cross: 40 sharp corners, miter joins
// (the sharpest beyond the limit, so bevelled).
zeltra_path_t* polygon40()
{
    zeltra_path_t* p = zeltra_path_create();
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * ((i * 17) % n) / n;
        const double r = (i % 2) ? 150.0 : 230.0;
        const double x = 256 + r * cos(a), y = 256 + r * sin(a);
        if (i == 0)
            zeltra_path_move_to(p, x, y);
        else
            zeltra_path_line_to(p, x, y);
    }
    zeltra_path_close(p);
    return p;
}

// A zigzag polyline of 40 vertices across the surface.
zeltra_path_t* polyline40()
{
    zeltra_path_t* p = zeltra_path_create();
    for (int i = 0; i < 40; ++i) {
        const double x = 16 + i * 12.0, y = (i % 2) ? 60.0 + i * 10.0 : 20.0 + i * 10.0;
        if (i == 0)
            zeltra_path_move_to(p, x, y);
        else
            zeltra_path_line_to(p, x, y);
    }
    return p;
}

void BM_StrokePolygon40(benchmark::State& state)
{
    zeltra_path_t* p = polygon40();
    run_stroke(state, p, zeltra_line_cap_butt, zeltra_line_join_miter);
    zeltra_path_destroy(p);
}
BENCHMARK(BM_StrokePolygon40)->ArgName("width")->Arg(1)->Arg(3)->Arg(20);

void BM_StrokeRoundRect(benchmark::State& state)
{
    zeltra_path_t* p = zeltra_path_create();
    zeltra_path_add_round_rect(p, 40.5, 60.25, 420, 380, 60, 40);
    run_stroke(state, p, zeltra_line_cap_butt, zeltra_line_join_round);
    zeltra_path_destroy(p);
}
BENCHMARK(BM_StrokeRoundRect)->ArgName("width")->Arg(1)->Arg(3)->Arg(20);

// An open wave of eight cubics with round caps: curve offsetting and the
// round corners between curve pieces.
void BM_StrokeCurve(benchmark::State& state)
{
    zeltra_path_t* p = zeltra_path_create();
    zeltra_path_move_to(p, 20, 256);
    for (int i = 0; i < 8; ++i) {
        const double x = 20 + i * 59.0, s = (i % 2) ? -1.0 : 1.0;
        zeltra_path_cubic_to(p, x + 20, 256 - s * 200, x + 40, 256 + s * 120, x + 59, 256);
    }
    run_stroke(state, p, zeltra_line_cap_round, zeltra_line_join_round);
    zeltra_path_destroy(p);
}
BENCHMARK(BM_StrokeCurve)->ArgName("width")->Arg(1)->Arg(3)->Arg(20);

// The 40-vertex polyline dashed 12 on, 6 off: some 130 dashes, each its
// own open contour with two caps.
void BM_StrokeDashedPolyline(benchmark::State& state)
{
    zeltra_path_t* p = polyline40();
    const double pattern[] = {12, 6};
    zeltra_dash_t* dash = zeltra_dash_create(0, pattern, 2);
    run_stroke(state, p, zeltra_line_cap_square, zeltra_line_join_miter, dash);
    zeltra_dash_destroy(dash);
    zeltra_path_destroy(p);
}
BENCHMARK(BM_StrokeDashedPolyline)->ArgName("width")->Arg(1)->Arg(3)->Arg(20);

// The stroker alone on the polygon's outline (parse, count, export), to
// tell its share of a stroke from the rasterizer's.
void BM_StrokerOnlyPolygon40(benchmark::State& state)
{
    zeltra_path_t* p = polygon40();
    const int n = zeltra_path_get_point_count(p);
    const zeltra_point_t* pts = zeltra_path_get_points(p);
    std::vector<SW_FT_Vector> points;
    for (int i = 0; i < n - 1; ++i) // the close's point is the start again
        points.push_back({static_cast<SW_FT_Pos>(pts[i].x * 64), static_cast<SW_FT_Pos>(pts[i].y * 64)});
    points.push_back(points[0]);
    std::vector<unsigned char> tags(points.size(), SW_FT_CURVE_TAG_ON);
    int end = static_cast<int>(points.size()) - 1;
    unsigned char closed = 0;
    const SW_FT_Outline source = {1, static_cast<int>(points.size()), points.data(), tags.data(), &end, &closed, 0};

    std::vector<SW_FT_Vector> out_points(1024);
    std::vector<unsigned char> out_tags(1024);
    std::vector<int> out_ends(16);
    std::vector<unsigned char> out_open(16);
    const SW_FT_Fixed radius = static_cast<SW_FT_Fixed>(state.range(0) * 32);
    for (auto _ : state) {
        SW_FT_Stroker* stroker = nullptr;
        SW_FT_Stroker_New(&stroker);
        SW_FT_Stroker_Set(stroker, radius, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED, 0x40000);
        SW_FT_Stroker_ParseOutline(stroker, &source);
        SW_FT_UInt count = 0, contours = 0;
        SW_FT_Stroker_GetCounts(stroker, &count, &contours);
        SW_FT_Outline out = {0, 0, out_points.data(), out_tags.data(), out_ends.data(), out_open.data(), 0};
        if (count <= out_points.size() && contours <= out_ends.size())
            SW_FT_Stroker_Export(stroker, &out);
        SW_FT_Stroker_Done(stroker);
        benchmark::DoNotOptimize(out.point_count);
    }
    state.counters["strokes"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    zeltra_path_destroy(p);
}
BENCHMARK(BM_StrokerOnlyPolygon40)->ArgName("width")->Arg(1)->Arg(3)->Arg(20);

} // namespace
