// icon-sheet: a contact sheet of installed SVG icons drawn by zeltra-svg.
//   icon-sheet OUT.png COUNT SIZE DIR...
// Takes COUNT icons spread evenly over the sorted SVG files under the
// folders (symbolic links skipped, so each picture appears once) and
// draws each at SIZE px on a light sheet, 16 to a row.  Files that fail to
// load leave an empty cell and are named on stderr.
#include <zeltra-svg.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: icon-sheet OUT.png COUNT SIZE DIR...\n");
        return 2;
    }
    const int count = std::atoi(argv[2]), size = std::atoi(argv[3]);
    if (count <= 0 || size <= 0 || size > 512)
        return 2;
    std::vector<std::string> files;
    for (int i = 4; i < argc; ++i) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(argv[i], error); it != fs::recursive_directory_iterator();
             it.increment(error)) {
            if (error)
                break;
            if (!it->is_symlink() && it->is_regular_file() && it->path().extension() == ".svg")
                files.push_back(it->path().string());
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "icon-sheet: no SVG files found\n");
        return 1;
    }
    const int n = std::min<int>(count, int(files.size()));
    const int columns = 16, cell = size + size / 4, rows = (n + columns - 1) / columns;
    zeltra::Surface sheet(columns * cell, rows * cell);
    zeltra::Canvas canvas(sheet);
    canvas.set_source_rgb(0.96, 0.96, 0.95);
    canvas.paint();
    int failed = 0;
    for (int i = 0; i < n; ++i) {
        const std::string& file = files[size_t(i) * files.size() / size_t(n)];
        zeltra_svg_error_t error;
        zeltra::Svg svg = zeltra::Svg::load_file(file.c_str(), &error);
        if (!svg) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), zeltra::Svg::error_message(error));
            ++failed;
            continue;
        }
        zeltra::Surface icon = svg.render(size, size);
        canvas.set_source_surface(icon, (i % columns) * cell + size / 8, (i / columns) * cell + size / 8);
        canvas.paint();
    }
    sheet.write_to_png(argv[1]);
    std::printf("%s: %d icons of %zu (%d failed to load)\n", argv[1], n, files.size(), failed);
    return 0;
}
