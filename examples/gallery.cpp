// gallery - renders every scene of the gallery to a PNG file and writes an
// index.html contact sheet with each picture, its title and its code.
//
//   gallery [output folder] [font file]
//   gallery --strip FILE [font file]   a row of scenes at half size
#include "gallery_scenes.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#ifndef GALLERY_SOURCE
#define GALLERY_SOURCE "examples/gallery_scenes.cpp"
#endif

namespace {

// The code of one scene: the lines between its "scene:" marker and the
// next "end scene" marker in the scenes' source.
std::string scene_code(const std::string& source, const char* name)
{
    std::string marker = std::string("// scene: ") + name + "\n";
    size_t begin = source.find(marker);
    if (begin == std::string::npos)
        return {};
    begin += marker.size();
    size_t end = source.find("// end scene", begin);
    return source.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string html_escape(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += ch;
        }
    }
    return out;
}

} // namespace

// Draws a few scenes side by side at half size into one picture: each in
// its own clipped cell, scaled by the canvas matrix, so the vectors stay
// sharp.
int write_strip(const char* file, const gallery::Assets& assets)
{
    const char* chosen[] = {"shapes", "caps-and-joins", "gradients", "textures", "text", "poster"};
    const int cell_w = 200, cell_h = 150, cells = 6;
    zeltra::Surface strip(cell_w * cells, cell_h);
    zeltra::Canvas canvas(strip);
    int count = 0;
    const gallery::Scene* scenes = gallery::scenes(&count);
    for (int i = 0; i < cells; ++i) {
        for (int k = 0; k < count; ++k) {
            if (std::string(scenes[k].name) != chosen[i])
                continue;
            canvas.save();
            canvas.rect(i * cell_w, 0, cell_w, cell_h);
            canvas.clip();
            canvas.translate(i * cell_w, 0);
            canvas.scale(0.5, 0.5);
            canvas.set_source_rgb(1, 1, 1);
            canvas.paint();
            canvas.set_source_rgb(0, 0, 0);
            scenes[k].draw(canvas, assets);
            canvas.restore();
        }
    }
    strip.write_to_png(file);
    std::printf("%s\n", file);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 2 && std::string(argv[1]) == "--strip") {
        const char* font = argc > 3 ? argv[3] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        return write_strip(argv[2], gallery::make_assets(font));
    }
    std::string out = argc > 1 ? argv[1] : "out/gallery";
    const char* font = argc > 2 ? argv[2] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    std::ifstream in(GALLERY_SOURCE);
    std::stringstream source;
    source << in.rdbuf();

    gallery::Assets assets = gallery::make_assets(font);
    if (!assets.font)
        std::fprintf(stderr, "gallery: cannot load the font %s; text is left out\n", font);

    std::ofstream index(out + "/index.html");
    index << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>zeltra gallery</title>\n"
             "<style>body{font-family:sans-serif;margin:2em;background:#f4f4f6}"
             "figure{display:inline-block;vertical-align:top;margin:1em;background:#fff;padding:1em;"
             "box-shadow:0 1px 3px #0003}pre{font-size:11px;max-width:400px;max-height:260px;overflow:auto;"
             "background:#f8f8f8;padding:.5em}</style></head><body>\n<h1>zeltra gallery</h1>\n";
    int count = 0;
    const gallery::Scene* scenes = gallery::scenes(&count);
    for (int i = 0; i < count; ++i) {
        const gallery::Scene& scene = scenes[i];
        zeltra::Surface surface = gallery::render(scene, assets);
        std::string file = std::string(scene.name) + ".png";
        surface.write_to_png((out + "/" + file).c_str());
        index << "<figure><img src=\"" << file << "\" width=\"" << scene.width << "\" height=\"" << scene.height
              << "\" alt=\"" << scene.title << "\"><figcaption><b>" << html_escape(scene.title)
              << "</b><pre>" << html_escape(scene_code(source.str(), scene.name)) << "</pre></figcaption></figure>\n";
        std::printf("%s/%s\n", out.c_str(), file.c_str());
    }
    index << "</body></html>\n";
    std::printf("%s/index.html\n", out.c_str());
    return index ? 0 : 1;
}
