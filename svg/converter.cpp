// zeltra-svg: renders an SVG file into a PNG file.
//   zeltra-svg in.svg out.png [--width N] [--height N] [--background COLOUR]
//                             [--stretch] [--color COLOUR]
// Without a size the document's own is used; with one side only the other
// follows its aspect; with both the picture keeps its aspect, centred,
// unless --stretch.  COLOUR is any CSS colour (#rgb, #rrggbb, rgb(), names).
#include "zeltra-svg.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

int usage()
{
    fprintf(stderr, "usage: zeltra-svg in.svg out.png [--width N] [--height N] [--background COLOUR]\n"
                    "                  [--stretch] [--color COLOUR]\n");
    return 2;
}

// A colour through the library's own parser: a rectangle filled with it
// inside a group of another fill, rendered at one pixel.  An invalid colour
// is ignored there, so the rectangle shows the group's: two groups of
// different fills tell it.
bool render_colour(const char* text, const char* group, uint32_t* pixel)
{
    std::string doc = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'><g fill='") + group +
                      "'><rect width='1' height='1' fill=\"" + text + "\"/></g></svg>";
    zeltra_svg_t* svg = zeltra_svg_load_from_memory(doc.data(), int(doc.size()), nullptr);
    if (!svg)
        return false;
    zeltra_surface_t* s = zeltra_svg_render_to_surface(svg, 1, 1, 0);
    zeltra_svg_destroy(svg);
    if (!s)
        return false;
    memcpy(pixel, zeltra_surface_get_data(s), 4);
    zeltra_surface_destroy(s);
    return true;
}

bool parse_colour(const char* text, zeltra_color_t* out)
{
    uint32_t p, q;
    if (strpbrk(text, "\"<>&") || !render_colour(text, "#000001", &p) || !render_colour(text, "#000002", &q) || p != q)
        return false;
    // The pixel is premultiplied.
    const double a = (p >> 24) / 255.0;
    if (a > 0)
        zeltra_color_init_rgba(out, ((p >> 16) & 255) / 255.0 / a, ((p >> 8) & 255) / 255.0 / a,
                               (p & 255) / 255.0 / a, a);
    else
        zeltra_color_init_rgba(out, 0, 0, 0, 0);
    return true;
}

bool parse_size(const char* text, int* out)
{
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (!end || *end || v <= 0 || v > 16384)
        return false;
    *out = int(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const char* in = nullptr;
    const char* out = nullptr;
    int width = 0, height = 0;
    bool stretch = false, background = false, colour = false;
    zeltra_color_t bg{0, 0, 0, 0}, current{0, 0, 0, 1};
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        if (!strcmp(a, "--width") && has_value) {
            if (!parse_size(argv[++i], &width))
                return usage();
        } else if (!strcmp(a, "--height") && has_value) {
            if (!parse_size(argv[++i], &height))
                return usage();
        } else if (!strcmp(a, "--background") && has_value) {
            if (!parse_colour(argv[++i], &bg)) {
                fprintf(stderr, "zeltra-svg: not a colour: %s\n", argv[i]);
                return 2;
            }
            background = true;
        } else if (!strcmp(a, "--color") && has_value) {
            if (!parse_colour(argv[++i], &current)) {
                fprintf(stderr, "zeltra-svg: not a colour: %s\n", argv[i]);
                return 2;
            }
            colour = true;
        } else if (!strcmp(a, "--stretch")) {
            stretch = true;
        } else if (a[0] == '-' && a[1] == '-') {
            return usage();
        } else if (!in) {
            in = a;
        } else if (!out) {
            out = a;
        } else {
            return usage();
        }
    }
    if (!in || !out)
        return usage();
    zeltra_svg_error_t error;
    zeltra_svg_t* svg = zeltra_svg_load_from_file(in, &error);
    if (!svg) {
        fprintf(stderr, "zeltra-svg: %s: %s\n", in, zeltra_svg_error_message(error));
        return 1;
    }
    if (colour)
        zeltra_svg_set_current_color(svg, &current);
    if (*zeltra_svg_get_skipped(svg))
        fprintf(stderr, "zeltra-svg: %s: skipped %s\n", in, zeltra_svg_get_skipped(svg));
    zeltra_surface_t* picture = zeltra_svg_render_to_surface(svg, width, height, stretch ? 0 : 1);
    zeltra_svg_destroy(svg);
    if (!picture) {
        fprintf(stderr, "zeltra-svg: %s: cannot render at that size\n", in);
        return 1;
    }
    if (background) {
        const int w = zeltra_surface_get_width(picture), h = zeltra_surface_get_height(picture);
        zeltra_surface_t* flat = zeltra_surface_create(w, h);
        zeltra_t* c = flat ? zeltra_create(flat) : nullptr;
        if (!c) {
            zeltra_surface_destroy(flat);
            zeltra_surface_destroy(picture);
            fprintf(stderr, "zeltra-svg: out of memory\n");
            return 1;
        }
        zeltra_set_source_color(c, &bg);
        zeltra_paint(c);
        zeltra_set_source_surface(c, picture, 0, 0);
        zeltra_paint(c);
        zeltra_destroy(c);
        zeltra_surface_destroy(picture);
        picture = flat;
    }
    // Writing PNG files fails silently: an old file must not pass for a new one.
    remove(out);
    zeltra_surface_write_to_png(picture, out);
    zeltra_surface_destroy(picture);
    FILE* check = fopen(out, "rb");
    if (!check) {
        fprintf(stderr, "zeltra-svg: cannot write %s\n", out);
        return 1;
    }
    fclose(check);
    return 0;
}
