// zeltra-svg.hpp - header-only C++17 wrapper over zeltra-svg.h, in the
// manner of zeltra.hpp: Svg owns one reference to a document.
#ifndef ZELTRA_SVG_HPP
#define ZELTRA_SVG_HPP

#include "zeltra-svg.h"
#include "zeltra.hpp"

#include <string_view>

namespace zeltra {

// Holds one reference to an SVG document and forwards its members to the C interface. The static
// loaders adopt the new reference that the C loader returns, so no extra one is taken. Load first;
// the document can then be measured, or drawn onto a canvas or into a new surface.
class Svg : public Handle<zeltra_svg_t, zeltra_svg_reference, zeltra_svg_destroy, Svg> {
public:
    Svg() noexcept = default;
    // Null documents on failure; error (if given) says why.
    static Svg load(std::string_view bytes, zeltra_svg_error_t* error = nullptr) noexcept
    {
        return adopt(zeltra_svg_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), error));
    }
    static Svg load_file(const char* filename, zeltra_svg_error_t* error = nullptr) noexcept
    {
        return adopt(zeltra_svg_load_from_file(filename, error));
    }
    static const char* error_message(zeltra_svg_error_t error) noexcept { return zeltra_svg_error_message(error); }

    double width() const noexcept
    {
        // Starts at 0 so that the result is defined even if the call stores nothing.
        double w = 0;
        zeltra_svg_get_size(ptr_, &w, nullptr);
        return w;
    }
    double height() const noexcept
    {
        double h = 0;
        zeltra_svg_get_size(ptr_, nullptr, &h);
        return h;
    }
    bool view_box(Rect* box) const noexcept { return zeltra_svg_get_view_box(ptr_, box) != 0; }
    // The string belongs to the document, so keep an Svg alive while using it; one taken from a
    // temporary may dangle.
    const char* skipped() const noexcept { return zeltra_svg_get_skipped(ptr_); }
    void set_current_color(const Color& color) noexcept { zeltra_svg_set_current_color(ptr_, &color); }

    void render(Canvas& canvas) const noexcept { zeltra_svg_render(ptr_, canvas.get()); }
    Surface render(int width, int height, bool keep_aspect = true) const noexcept
    {
        // The new surface arrives with one reference, which the returned Surface takes over;
        // adding another would leak it.
        return Surface::adopt(zeltra_svg_render_to_surface(ptr_, width, height, keep_aspect ? 1 : 0));
    }
};

} // namespace zeltra

#endif // ZELTRA_SVG_HPP
