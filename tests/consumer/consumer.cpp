// Draws a red square through the C++ wrapper and checks two pixels.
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
    std::printf("%s\n", ok ? "ok" : "wrong pixels");
    return ok ? 0 : 1;
}
