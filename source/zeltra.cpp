// zeltra.cpp - surfaces and PNG output, the graphics state and the canvas.
#include "zeltra-private.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// ---------------------------------------------------------------------------
// Surfaces
// ---------------------------------------------------------------------------

zeltra_surface_t* zeltra_surface_create(int width, int height)
{
    // The byte size must fit a signed 32-bit integer.
    if (width < 0 || height < 0)
        return nullptr;
    int64_t bytes = static_cast<int64_t>(width) * height * 4;
    if (bytes > INT32_MAX)
        return nullptr;
    auto* surface = static_cast<zeltra_surface_t*>(malloc(sizeof(zeltra_surface_t)));
    if (!surface)
        return nullptr;
    surface->ref_count = 1;
    surface->owns_data = 1;
    // calloc(0) may return null or a unique pointer; ask for at least one
    // byte so that a zero-sized surface is told apart from a failure.
    surface->data = static_cast<unsigned char*>(calloc(bytes > 0 ? static_cast<size_t>(bytes) : 1, 1));
    if (!surface->data) {
        free(surface);
        return nullptr;
    }
    surface->width = width;
    surface->height = height;
    surface->stride = width * 4;
    return surface;
}

zeltra_surface_t* zeltra_surface_create_for_data(unsigned char* data, int width, int height, int stride)
{
    auto* surface = static_cast<zeltra_surface_t*>(malloc(sizeof(zeltra_surface_t)));
    if (!surface)
        return nullptr;
    surface->ref_count = 1;
    surface->data = data;
    surface->owns_data = 0;
    surface->width = width;
    surface->height = height;
    surface->stride = stride;
    return surface;
}

zeltra_surface_t* zeltra_surface_reference(zeltra_surface_t* surface)
{
    if (surface)
        ++surface->ref_count;
    return surface;
}

void zeltra_surface_destroy(zeltra_surface_t* surface)
{
    if (!surface || --surface->ref_count > 0)
        return;
    if (surface->owns_data)
        free(surface->data);
    free(surface);
}

int zeltra_surface_get_reference_count(const zeltra_surface_t* surface)
{
    return surface ? surface->ref_count : 0;
}

unsigned char* zeltra_surface_get_data(const zeltra_surface_t* surface) { return surface->data; }
int zeltra_surface_get_width(const zeltra_surface_t* surface) { return surface->width; }
int zeltra_surface_get_height(const zeltra_surface_t* surface) { return surface->height; }
int zeltra_surface_get_stride(const zeltra_surface_t* surface) { return surface->stride; }

void zeltra_surface_write_to_png(const zeltra_surface_t* surface, const char* filename)
{
    const int width = surface->width;
    const int height = surface->height;
    const int stride = surface->stride;
    int64_t bytes = static_cast<int64_t>(height) * stride;
    if (width < 0 || height < 0 || stride < 0 || bytes > INT32_MAX)
        return;
    auto* buffer = static_cast<unsigned char*>(calloc(bytes > 0 ? static_cast<size_t>(bytes) : 1, 1));
    if (!buffer)
        return; // nothing is written rather than a wrong image
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(surface->data + static_cast<size_t>(y) * stride);
        unsigned char* out = buffer + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = row[x];
            uint32_t a = pixel >> 24;
            if (a == 0)
                continue;
            // Un-premultiply; a colour above its alpha is not a valid pixel
            // and is clamped rather than wrapped.
            uint32_t r = ((pixel >> 16) & 0xFF) * 255 / a;
            uint32_t g = ((pixel >> 8) & 0xFF) * 255 / a;
            uint32_t b = (pixel & 0xFF) * 255 / a;
            out[4 * x + 0] = static_cast<unsigned char>(r < 255 ? r : 255);
            out[4 * x + 1] = static_cast<unsigned char>(g < 255 ? g : 255);
            out[4 * x + 2] = static_cast<unsigned char>(b < 255 ? b : 255);
            out[4 * x + 3] = static_cast<unsigned char>(a);
        }
    }
    stbi_write_png(filename, width, height, 4, buffer, stride);
    free(buffer);
}
