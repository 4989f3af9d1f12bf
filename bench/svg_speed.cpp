// svg_speed: zeltra-svg against librsvg in-process.  Both read every file
// of a list from bytes already in memory, parse it and render it at
// SIZE x SIZE onto a new surface, once per file per round; the best of
// three rounds is printed with the ratio.  librsvg (and cairo under it) is
// linked into this program alone.
//   svg_speed LIST [SIZE...]   (default sizes 64 and 256)
#include "zeltra-svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double zeltra_round(const std::vector<std::string>& files, int size)
{
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& f : files) {
        zeltra_svg_t* svg = zeltra_svg_load_from_memory(f.data(), int(f.size()), nullptr);
        if (!svg)
            continue;
        zeltra_surface_t* s = zeltra_svg_render_to_surface(svg, size, size, 0);
        zeltra_surface_destroy(s);
        zeltra_svg_destroy(svg);
    }
    return seconds_since(start);
}

double rsvg_round(const std::vector<std::string>& files, int size)
{
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& f : files) {
        RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(f.data()), gsize(f.size()), nullptr);
        if (!h)
            continue;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(s);
        RsvgRectangle viewport{0, 0, double(size), double(size)};
        rsvg_handle_render_document(h, cr, &viewport, nullptr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        g_object_unref(h);
    }
    return seconds_since(start);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: svg_speed LIST [SIZE...]\n");
        return 2;
    }
    std::vector<std::string> files;
    std::ifstream list(argv[1]);
    std::string name;
    while (std::getline(list, name)) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (!name.empty())
            files.push_back(s.str());
    }
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(atoi(argv[i]));
    if (sizes.empty())
        sizes = {64, 256};
    printf("%zu files in memory\n", files.size());
    for (int size : sizes) {
        double z = 1e30, r = 1e30;
        for (int round = 0; round < 3; ++round) {
            const double zt = zeltra_round(files, size), rt = rsvg_round(files, size);
            z = zt < z ? zt : z;
            r = rt < r ? rt : r;
        }
        printf("%d px: zeltra-svg %.3f s (%.1f us/icon), librsvg %.3f s (%.1f us/icon): %.2fx faster\n", size, z,
               1e6 * z / double(files.size()), r, 1e6 * r / double(files.size()), r / z);
    }
    return 0;
}
