// Fuzz harness: the input is an image file for zeltra_surface_load_from_png_data
// and zeltra_surface_load_from_jpeg_data (each refuses the other's files at
// their first bytes).  A surface that comes back is checked (premultiplied,
// of a size within the bounds) and drawn scaled and rotated with both
// filters, so that every pixel of it is read.
#include "zeltra.h"
#include "fuzz_input.h"

#include <initializer_list>
#include <stdint.h>
#include <stdlib.h>

// Named, so that the replay test can include every harness in one unit.
namespace image_harness {

void draw(zeltra_surface_t* image)
{
    zeltra_surface_t* target = zeltra_surface_create(24, 16);
    zeltra_t* canvas = zeltra_create(target);
    zeltra_texture_t* texture = zeltra_texture_create(image);
    zeltra_matrix_t m;
    zeltra_matrix_init_rotate(&m, 0.4);
    zeltra_matrix_scale(&m, 24.0 / zeltra_surface_get_width(image), 16.0 / zeltra_surface_get_height(image));
    zeltra_texture_set_matrix(texture, &m);
    for (int filter = 0; filter < 2; ++filter) {
        zeltra_texture_set_filter(texture, filter);
        zeltra_texture_set_type(texture, filter);
        zeltra_set_source_texture(canvas, texture);
        zeltra_paint(canvas);
    }
    zeltra_texture_destroy(texture);
    zeltra_destroy(canvas);
    zeltra_surface_destroy(target);
}

void check(zeltra_surface_t* image)
{
    const int w = zeltra_surface_get_width(image), h = zeltra_surface_get_height(image);
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        abort();
    const unsigned char* bytes = zeltra_surface_get_data(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = bytes + static_cast<size_t>(y) * zeltra_surface_get_stride(image) + 4 * x;
            if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3])
                abort(); // not premultiplied
        }
    // Large images are not drawn: the harness looks for faults in decoding.
    if (static_cast<int64_t>(w) * h <= 1 << 16)
        draw(image);
    zeltra_surface_destroy(image);
}

} // namespace image_harness

extern "C" int zeltra_fuzz_image(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    for (auto load : {zeltra_surface_load_from_png_data, zeltra_surface_load_from_jpeg_data})
        if (zeltra_surface_t* image = load(data, static_cast<int>(size)))
            image_harness::check(image);
    return 0;
}

ZELTRA_FUZZ_ENTRY_POINT(zeltra_fuzz_image)
