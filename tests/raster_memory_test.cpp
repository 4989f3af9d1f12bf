// What the rasterizer keeps after a render of an outline too big for its
// stack pool: a canvas keeps heap cells for its next render and frees them
// with itself; a render without a canvas keeps nothing.
#include "raster_helpers.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZT_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZT_SANITIZER_ALLOCATOR 1
#endif

#if defined(ZT_SANITIZER_ALLOCATOR)
#include <sanitizer/allocator_interface.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Bytes the program holds from the allocator; -1 where it cannot tell.
long long allocated_bytes()
{
#if defined(ZT_SANITIZER_ALLOCATOR)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
#else
    return -1;
#endif
}

// Less than one block of heap cells (128 KiB with 64-bit cells, 96 KiB
// with 32-bit ones).
constexpr long long kSlack = 32 * 1024;

// Runs `draw` and exits with 0 when it left less than kSlack bytes more
// allocated than before.  Run as a death test in the "threadsafe" style,
// which starts the program afresh for it, so nothing that earlier tests
// rendered is held when it begins.
template <typename Draw>
[[noreturn]] void exit_by_bytes_held(Draw draw)
{
    const long long before = allocated_bytes();
    draw();
    const long long held = allocated_bytes() - before;
    fprintf(stderr, "%lld bytes held\n", held);
    exit(held < kSlack ? 0 : 1);
}

// 300 thin spikes across 400 rows: about 600 cells in every row, far more
// than the stack pool holds for the first band.
void add_spikes(zeltra_path_t* path)
{
    for (int i = 0; i < 300; ++i) {
        zeltra_path_move_to(path, 1.5 * i, 0);
        zeltra_path_line_to(path, 1.5 * i + 0.75, 400);
        zeltra_path_line_to(path, 1.5 * i + 1.25, 0);
        zeltra_path_close(path);
    }
}

} // namespace

TEST(RasterMemory, RendersWithoutACanvasKeepNothing)
{
    if (allocated_bytes() < 0)
        GTEST_SKIP() << "no allocator statistics here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zt::Path spikes;
    add_spikes(spikes);
    const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};
    const zeltra_stroke_data_t pen = {1, 4, zeltra_line_cap_butt, zeltra_line_join_miter, nullptr};

    EXPECT_EXIT(exit_by_bytes_held([&] {
                    zt::Outline outline;
                    const zeltra_point_t* p = zeltra_path_get_points(spikes);
                    for (int i = 0; i < 300; ++i) {
                        for (int k = 0; k < 3; ++k)
                            outline.point(static_cast<long>(p[4 * i + k].x * 64),
                                          static_cast<long>(p[4 * i + k].y * 64));
                        outline.end();
                    }
                    zt::Capture capture;
                    zt::render(outline.get(), capture);
                    if (capture.spans.size() < 400u * 300u)
                        exit(2);
                }),
                testing::ExitedWithCode(0), "")
        << "through the function table";
    for (const zeltra_stroke_data_t* stroke : {static_cast<const zeltra_stroke_data_t*>(nullptr), &pen})
        EXPECT_EXIT(exit_by_bytes_held([&] {
                        zeltra_rle_t* rle = zeltra_rle_create();
                        zeltra_rle_rasterize(rle, spikes, &identity, nullptr, stroke, zeltra_fill_rule_non_zero);
                        if (rle->size < 400)
                            exit(2);
                        zeltra_rle_destroy(rle);
                    }),
                    testing::ExitedWithCode(0), "")
            << (stroke ? "a stroke" : "a fill") << " into a span list";
}

TEST(RasterMemory, ACanvasFreesItsCellsWithItself)
{
    if (allocated_bytes() < 0)
        GTEST_SKIP() << "no allocator statistics here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zt::Path spikes;
    add_spikes(spikes);
    EXPECT_EXIT(exit_by_bytes_held([&] {
                    zeltra_surface_t* surface = zeltra_surface_create(450, 400);
                    zeltra_t* cr = zeltra_create(surface);
                    for (int round = 0; round < 2; ++round) {
                        zeltra_add_path(cr, spikes);
                        zeltra_fill_preserve(cr);
                        zeltra_stroke(cr);
                    }
                    if (zt::pixel(surface, 0, 10) == 0)
                        exit(2);
                    zeltra_destroy(cr);
                    zeltra_surface_destroy(surface);
                }),
                testing::ExitedWithCode(0), "");
}
