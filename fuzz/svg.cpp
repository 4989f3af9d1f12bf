// Fuzz harness: the input is an SVG document.  It is loaded from memory
// and, when it loads, rendered into a small surface (aspect kept or
// stretched) and onto a rotated, scaled canvas with a clip, so that every
// element, paint, clip, mask and layer path is reachable on few pixels.
// The last byte chooses the sizes; the whole input is the document.
#include "zeltra-svg.h"
#include "fuzz_input.h"

#include <stddef.h>
#include <stdint.h>

extern "C" int zeltra_fuzz_svg(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0; // the limits are tested on their own; keep runs fast
    zeltra_svg_t* svg = zeltra_svg_load_from_memory(data, int(size), nullptr);
    if (!svg)
        return 0;
    const uint32_t choice = size ? data[size - 1] : 0;
    double w = 0, h = 0;
    zeltra_svg_get_size(svg, &w, &h);
    zeltra_rect_t box;
    zeltra_svg_get_view_box(svg, &box);
    (void)zeltra_svg_get_skipped(svg);
    zeltra_surface_t* s = zeltra_svg_render_to_surface(svg, 8 + int(choice % 24), 8 + int((choice / 24) % 24),
                                                       int(choice & 1));
    zeltra_surface_destroy(s);

    zeltra_surface_t* target = zeltra_surface_create(20, 20);
    zeltra_t* canvas = zeltra_create(target);
    zeltra_rect(canvas, 2, 2, 15, 15);
    zeltra_clip(canvas);
    zeltra_translate(canvas, 10, 10);
    zeltra_rotate(canvas, 0.5);
    zeltra_scale(canvas, w > 0 ? 20 / w : 1, h > 0 ? 10 / h : 1);
    zeltra_color_t c = {0.2, 0.4, 0.6, 0.8};
    zeltra_svg_set_current_color(svg, &c);
    zeltra_svg_render(svg, canvas);
    zeltra_destroy(canvas);
    zeltra_surface_destroy(target);
    zeltra_svg_destroy(svg);
    return 0;
}

ZELTRA_FUZZ_ENTRY_POINT(zeltra_fuzz_svg)
