// The gallery's scenes: each draws one feature of the library onto a fresh
// canvas.  Shared by the gallery program and by the test that pins every
// scene's pixels on all four targets.
#ifndef ZELTRA_GALLERY_SCENES_HPP
#define ZELTRA_GALLERY_SCENES_HPP

#include <zeltra.hpp>

namespace gallery {

// What scenes draw with besides the canvas.
struct Assets {
    zeltra::Font font;       // a real TrueType font; scenes skip text without one
    zeltra::Surface pattern; // a small image for texture scenes
    zeltra::Surface photo;      // examples/images/photo.png
    zeltra::Surface photo_jpeg; // examples/images/photo.jpg, the same scene opaque
};

struct Scene {
    const char* name;  // file name stem
    const char* title; // caption
    int width;
    int height;
    void (*draw)(zeltra::Canvas& canvas, const Assets& assets);
};

// All scenes, in gallery order.
const Scene* scenes(int* count);

// Builds the assets: the font from `font_path` at size 16 (null font when it
// cannot be loaded), the pattern image and the photos, read from the folder
// GALLERY_IMAGES names.
Assets make_assets(const char* font_path);

// Renders a scene onto a new opaque-white surface.
zeltra::Surface render(const Scene& scene, const Assets& assets);

} // namespace gallery

#endif
