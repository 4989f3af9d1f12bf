// svg_reference: zeltra-svg against reference pictures.  For every SVG file
// of a list it renders the file in-process at SIZE x SIZE (stretched, as
// the reference renderer does for a given width and height) and compares
// it with REFDIR/<n>.png, the reference picture of line n of the list.
// An icon passes when at most 1% of its pixels differ by more than 40/255
// in a premultiplied channel.  Writes one tab-separated line per icon:
//   file  score(% of pixels differing)  pass|FAIL  features  note
// and prints the pass rate.
//   svg_reference LIST SIZE REFDIR OUT.tsv
#include "zeltra-svg.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_text(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The features an icon uses, from its text (for the report).
std::string features(const std::string& text)
{
    static const struct {
        const char* needle;
        const char* name;
    } kinds[] = {{"<linearGradient", "linear-gradient"}, {"<radialGradient", "radial-gradient"},
                 {"<clipPath", "clip"}, {"<mask", "mask"}, {"opacity", "opacity"}, {"<filter", "filter"},
                 {"<text", "text"}, {"dasharray", "dash"}, {"<use", "use"}, {"<style", "style-sheet"},
                 {"<pattern", "pattern"}, {"<image", "image"}, {"marker", "marker"}, {"transform", "transform"},
                 {"stroke", "stroke"}, {"<symbol", "symbol"}};
    std::string out;
    for (const auto& k : kinds)
        if (text.find(k.needle) != std::string::npos) {
            if (!out.empty())
                out += ",";
            out += k.name;
        }
    return out.empty() ? "-" : out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: svg_reference LIST SIZE REFDIR OUT.tsv\n");
        return 2;
    }
    const int size = atoi(argv[2]);
    std::ifstream list(argv[1]);
    std::ofstream out(argv[4]);
    std::string file;
    int index = 0, passed = 0, total = 0;
    while (std::getline(list, file)) {
        ++index;
        if (file.empty())
            continue;
        ++total;
        const std::string text = read_text(file);
        zeltra_svg_error_t error;
        zeltra_svg_t* svg = zeltra_svg_load_from_memory(text.data(), int(text.size()), &error);
        std::string note = svg ? zeltra_svg_get_skipped(svg) : zeltra_svg_error_message(error);
        if (svg && !note.empty())
            note = "skipped " + note;
        const std::string ref_name = std::string(argv[3]) + "/" + std::to_string(index) + ".png";
        int rw = 0, rh = 0, channels = 0;
        unsigned char* ref = stbi_load(ref_name.c_str(), &rw, &rh, &channels, 4);
        zeltra_surface_t* s = svg ? zeltra_svg_render_to_surface(svg, size, size, 0) : nullptr;
        double score = 100;
        if (!ref) {
            // The reference renderer refused the file: compare with nothing.
            note += note.empty() ? "no reference picture" : "; no reference picture";
            rw = rh = size;
        }
        if (s && rw == size && rh == size) {
            int differ = 0;
            const unsigned char* zd = zeltra_surface_get_data(s);
            const int stride = zeltra_surface_get_stride(s);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    uint32_t p;
                    memcpy(&p, zd + y * stride + x * 4, 4);
                    const int za = int(p >> 24), zr = int((p >> 16) & 255), zg = int((p >> 8) & 255), zb = int(p & 255);
                    int ra = 0, rr = 0, rg = 0, rb = 0;
                    if (ref) {
                        const unsigned char* q = ref + (size_t(y) * size_t(rw) + size_t(x)) * 4;
                        ra = q[3];
                        rr = (q[0] * ra + 127) / 255;
                        rg = (q[1] * ra + 127) / 255;
                        rb = (q[2] * ra + 127) / 255;
                    }
                    const int d = abs(za - ra) > 40 || abs(zr - rr) > 40 || abs(zg - rg) > 40 || abs(zb - rb) > 40;
                    differ += d;
                }
            score = 100.0 * differ / (double(size) * size);
        } else if (!s && !ref) {
            score = 0; // both refuse it
        }
        const bool pass = score <= 1.0;
        passed += pass;
        char line[64];
        snprintf(line, sizeof(line), "%.2f", score);
        out << file << '\t' << line << '\t' << (pass ? "pass" : "FAIL") << '\t' << features(text) << '\t'
            << (note.empty() ? "-" : note) << '\n';
        zeltra_surface_destroy(s);
        zeltra_svg_destroy(svg);
        stbi_image_free(ref);
    }
    printf("%d px: %d of %d icons pass (%.2f%%)\n", size, passed, total, total ? 100.0 * passed / total : 0.0);
    return 0;
}
