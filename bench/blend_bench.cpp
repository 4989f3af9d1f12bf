// Compositing throughput: full-coverage 512 x 512 span lists through each
// kind of paint, in pixels per second.
#include "zeltra.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Builds one list of spans that covers the whole 512 x 512 canvas and times zeltra_blend() on it
// under different sources. Each benchmark makes its own Scene, sets the source (and perhaps the
// operator) on its canvas, then calls run(), so setup stays outside the timed loop. The edge-span
// benchmark replaces the list and has its own loop, because it reports spans rather than pixels.
// The background is written once per Scene, so later iterations blend over the result of earlier
// ones.
constexpr int kSize = 512;

// Members are initialised in declaration order, so surface must stay above canvas, whose
// initialiser uses it.
struct Scene {
    zeltra_surface_t* surface = zeltra_surface_create(kSize, kSize);
    zeltra_t* canvas = zeltra_create(surface);
    std::vector<zeltra_span_t> spans;
    zeltra_rle_t rle{};

    Scene()
    {
        // One span per row: x 0, row y, length 512, coverage 255. The cast on y is needed because
        // braces reject a narrowing conversion of a variable.
        for (int y = 0; y < kSize; ++y)
            spans.push_back(zeltra_span_t{0, static_cast<int16_t>(y), kSize, 255});
        // rle only borrows the vector's storage, so a change to spans means setting the pointer
        // and the size again.
        rle.spans = spans.data();
        rle.size = rle.capacity = static_cast<int32_t>(spans.size());
        // An opaque grey background, so that blending has work to do.
        uint32_t* pixels = reinterpret_cast<uint32_t*>(zeltra_surface_get_data(surface));
        for (int i = 0; i < kSize * kSize; ++i)
            pixels[i] = 0xFF808080u;
    }
    ~Scene()
    {
        zeltra_destroy(canvas);
        zeltra_surface_destroy(surface);
    }
    void run(benchmark::State& state)
    {
        for (auto _ : state) {
            zeltra_blend(canvas, &rle);
            // Makes the compiler assume that memory is read here, so the pixel writes cannot be
            // dropped.
            benchmark::ClobberMemory();
        }
        // Each iteration covers 512 * 512 = 262144 pixels; kIsRate divides the total by the
        // elapsed time.
        state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSize * kSize,
                                                        benchmark::Counter::kIsRate);
    }
};

void BM_SolidFill(benchmark::State& state)
{
    Scene scene;
    zeltra_set_source_rgb(scene.canvas, 0.2, 0.4, 0.6);
    scene.run(state);
}
BENCHMARK(BM_SolidFill);

void BM_SolidSourceOverHalfAlpha(benchmark::State& state)
{
    Scene scene;
    zeltra_set_source_rgba(scene.canvas, 0.2, 0.4, 0.6, 0.5);
    scene.run(state);
}
BENCHMARK(BM_SolidSourceOverHalfAlpha);

// The spans of outline edges: a pixel or two of partial coverage each, so
// that the cost per span (not per pixel) shows.
void BM_SolidEdgeSpans(benchmark::State& state)
{
    Scene scene;
    scene.spans.clear();
    // x runs from 0 to 496 in steps of 16, which gives 32 spans a row and 16384 in all. Lengths
    // cycle through 1, 2 and 3, and coverage stays between 40 and 232, so no span is fully
    // covered.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x + 3 <= kSize; x += 16)
            scene.spans.push_back(zeltra_span_t{static_cast<int16_t>(x), static_cast<int16_t>(y),
                                                static_cast<uint16_t>(1 + (x / 16) % 3),
                                                static_cast<uint8_t>(40 + x % 200)});
    // Refilling may have moved the vector's storage, so the pointer is taken again along with the
    // new size.
    scene.rle.spans = scene.spans.data();
    scene.rle.size = scene.rle.capacity = static_cast<int32_t>(scene.spans.size());
    zeltra_set_source_rgba(scene.canvas, 0.2, 0.4, 0.6, 0.8);
    for (auto _ : state) {
        zeltra_blend(scene.canvas, &scene.rle);
        benchmark::ClobberMemory();
    }
    state.counters["spans/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * scene.rle.size,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SolidEdgeSpans);

// Every operator after the first four on the same span list as
// BM_SolidSourceOverHalfAlpha: the operator is the argument.
void BM_SolidOperator(benchmark::State& state)
{
    Scene scene;
    zeltra_set_source_rgba(scene.canvas, 0.2, 0.4, 0.6, 0.5);
    zeltra_set_operator(scene.canvas, static_cast<zeltra_operator_t>(state.range(0)));
    scene.run(state);
}
// DenseRange includes both ends and registers one run for each integer between them.
BENCHMARK(BM_SolidOperator)->DenseRange(zeltra_operator_clear, zeltra_operator_exclusion);

// The middle stop has alpha 0.5, so the gradient is not opaque throughout.
void add_stops(zeltra_gradient_t* gradient)
{
    zeltra_gradient_add_stop_rgba(gradient, 0, 1, 0, 0, 1);
    zeltra_gradient_add_stop_rgba(gradient, 0.5, 0, 1, 0, 0.5);
    zeltra_gradient_add_stop_rgba(gradient, 1, 0, 0, 1, 1);
}

void BM_LinearGradient(benchmark::State& state)
{
    Scene scene;
    // The far corner (512, 512) projects to offset 1.2 on this axis, so the reflect spread is used
    // within the canvas.
    zeltra_gradient_t* gradient = zeltra_gradient_create_linear(0, 0, kSize, kSize / 3.0);
    add_stops(gradient);
    zeltra_gradient_set_spread(gradient, zeltra_spread_method_reflect);
    zeltra_set_source_gradient(scene.canvas, gradient);
    // The local handle is given up before run(), so drawing relies on what the canvas holds since
    // the setter call.
    zeltra_gradient_destroy(gradient);
    scene.run(state);
}
BENCHMARK(BM_LinearGradient);

void BM_RadialGradient(benchmark::State& state)
{
    Scene scene;
    zeltra_gradient_t* gradient = zeltra_gradient_create_radial(256, 256, 200, 200, 220, 10);
    add_stops(gradient);
    zeltra_gradient_set_spread(gradient, zeltra_spread_method_repeat);
    zeltra_set_source_gradient(scene.canvas, gradient);
    zeltra_gradient_destroy(gradient);
    scene.run(state);
}
BENCHMARK(BM_RadialGradient);

// The argument is the filter: nearest (0) or bilinear (1).
void BM_TransformedTiledTexture(benchmark::State& state)
{
    Scene scene;
    zeltra_surface_t* tile = zeltra_surface_create(64, 48);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(zeltra_surface_get_data(tile));
    // Runs of 7 translucent and 14 opaque pixels. The period of 21 does not divide the width of
    // 64, so the pattern shifts by one pixel from row to row.
    for (int i = 0; i < 64 * 48; ++i)
        pixels[i] = (i / 7) % 3 == 0 ? 0x80402010u : 0xFF00FF00u;
    zeltra_texture_t* texture = zeltra_texture_create(tile);
    zeltra_texture_set_type(texture, zeltra_texture_type_tiled);
    zeltra_matrix_t matrix;
    zeltra_matrix_init_rotate(&matrix, 0.3);
    zeltra_matrix_scale(&matrix, 1.7, 1.3);
    zeltra_texture_set_matrix(texture, &matrix);
    zeltra_texture_set_filter(texture, static_cast<zeltra_texture_filter_t>(state.range(0)));
    zeltra_set_source_texture(scene.canvas, texture);
    zeltra_texture_destroy(texture);
    zeltra_surface_destroy(tile);
    scene.run(state);
}
BENCHMARK(BM_TransformedTiledTexture)->Arg(zeltra_texture_filter_nearest)->Arg(zeltra_texture_filter_bilinear);

} // namespace
