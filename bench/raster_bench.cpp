// Fill rasterization: path conversion, cell accumulation, sweep and span
// list appends, measured through zeltra_rle_rasterize.  Reports spans per
// second next to the time per fill.
#include "zeltra.h"
#include "sw_ft.h"

#include <benchmark/benchmark.h>

#include <math.h>

namespace {

const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};

// Fills `path` repeatedly into one reused span list.
void run_fill(benchmark::State& state, const zeltra_path_t* path, int rule, const zeltra_rect_t* clip)
{
    zeltra_rle_t* rle = zeltra_rle_create();
    int64_t spans = 0;
    for (auto _ : state) {
        zeltra_rle_clear(rle);
        zeltra_rle_rasterize(rle, path, &identity, clip, nullptr, rule);
        spans += rle->size;
        benchmark::DoNotOptimize(rle->spans);
    }
    state.counters["spans"] = benchmark::Counter(static_cast<double>(spans), benchmark::Counter::kIsRate);
    state.counters["spans/fill"] = static_cast<double>(rle->size);
    zeltra_rle_destroy(rle);
}

void BM_Circle256(benchmark::State& state)
{
    zeltra_path_t* p = zeltra_path_create();
    zeltra_path_add_circle(p, 140.3, 140.7, 128);
    run_fill(state, p, zeltra_fill_rule_non_zero, nullptr);
    zeltra_path_destroy(p);
}
BENCHMARK(BM_Circle256);

// A 40-vertex star whose every edge crosses the others: the even-odd and
// non-zero fills differ.
void BM_Star40(benchmark::State& state)
{
    zeltra_path_t* p = zeltra_path_create();
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * ((i * 17) % n) / n;
        double r = (i % 2) ? 150.0 : 200.0;
        double x = 210 + r * cos(a), y = 210 + r * sin(a);
        if (i == 0)
            zeltra_path_move_to(p, x, y);
        else
            zeltra_path_line_to(p, x, y);
    }
    zeltra_path_close(p);
    run_fill(state, p, static_cast<int>(state.range(0)), nullptr);
    zeltra_path_destroy(p);
}
BENCHMARK(BM_Star40)->Arg(zeltra_fill_rule_non_zero)->Arg(zeltra_fill_rule_even_odd)->ArgName("even_odd");

// A 1000-pixel-wide band of one-pixel bars at fractional positions, four
// rows tall: state.range(0) bars, three cells each per row.  150 bars fit
// the stack pool; 300 need the heap retry of single rows.
void BM_ComplexRow(benchmark::State& state)
{
    zeltra_path_t* p = zeltra_path_create();
    const int bars = static_cast<int>(state.range(0));
    const double pitch = 1000.0 / bars;
    for (int i = 0; i < bars; ++i)
        zeltra_path_add_rect(p, i * pitch + 0.3, 0.5, 1.0, 4.0);
    zeltra_rect_t clip = {0, 0, 1000, 8};
    run_fill(state, p, zeltra_fill_rule_non_zero, &clip);
    zeltra_path_destroy(p);
}
BENCHMARK(BM_ComplexRow)->Arg(150)->Arg(300)->ArgName("bars");

// Many glyph-sized shapes, one fill each: a 16-pixel ring (even-odd) with a
// stem, the size of text.
void BM_Glyphs16(benchmark::State& state)
{
    const int count = 100;
    zeltra_path_t* glyphs[count];
    for (int i = 0; i < count; ++i) {
        glyphs[i] = zeltra_path_create();
        double x = (i % 10) * 20 + 0.25 * (i % 4), y = (i / 10) * 20 + 0.125 * (i % 8);
        zeltra_path_add_circle(glyphs[i], x + 8, y + 8, 7.5);
        zeltra_path_add_circle(glyphs[i], x + 8, y + 8, 4.5);
        zeltra_path_add_rect(glyphs[i], x + 13, y, 2.5, 16);
    }
    zeltra_rle_t* rle = zeltra_rle_create();
    int64_t spans = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            zeltra_rle_clear(rle);
            zeltra_rle_rasterize(rle, glyphs[i], &identity, nullptr, nullptr, zeltra_fill_rule_even_odd);
            spans += rle->size;
        }
        benchmark::DoNotOptimize(rle->spans);
    }
    state.counters["spans"] = benchmark::Counter(static_cast<double>(spans), benchmark::Counter::kIsRate);
    state.counters["glyphs"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                  benchmark::Counter::kIsRate);
    zeltra_rle_destroy(rle);
    for (zeltra_path_t* g : glyphs)
        zeltra_path_destroy(g);
}
BENCHMARK(BM_Glyphs16);

} // namespace
