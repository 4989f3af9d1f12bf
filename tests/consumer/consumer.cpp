// Draws a red square through the C++ wrapper, and once more from an SVG
// document, and checks two pixels of each.
#include <zeltra-svg.hpp>
#include <zeltra.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>

int main()
{
    zeltra::Surface surface(16, 16);
    zeltra::Canvas canvas(surface);
    canvas.set_source_rgb(1, 0, 0);
    canvas.rect(4, 4, 8, 8);
    canvas.fill();
    auto pixel = [&](int x, int y) {
        std::uint32_t p;
        std::memcpy(&p, surface.data() + y * surface.stride() + 4 * x, 4);
        return p;
    };
    bool ok = pixel(8, 8) == 0xFFFF0000u && pixel(1, 1) == 0u;
    zeltra::Svg svg = zeltra::Svg::load("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                                        "<rect x='4' y='4' width='8' height='8' fill='red'/></svg>");
    zeltra::Surface drawn = svg.render(16, 16);
    std::uint32_t p, q;
    std::memcpy(&p, drawn.data() + 8 * drawn.stride() + 4 * 8, 4);
    std::memcpy(&q, drawn.data() + 1 * drawn.stride() + 4 * 1, 4);
    ok = ok && p == 0xFFFF0000u && q == 0u;
    std::printf("%s\n", ok ? "ok" : "wrong pixels");
    return ok ? 0 : 1;
}
