// zeltra-png.cpp - surfaces from PNG files.
//
// stb_image decodes them, compiled in here with internal linkage and its
// PNG decoder alone.  (Its JPEG decoder, v2.27 as libstb-dev ships it,
// writes past its Huffman tables and reads outside its arrays on files a
// fuzzer makes within seconds, so it is left out.)  Its decoders have had
// heap overflows on hostile files: nothing reaches them before the header's
// size has passed the bounds below, and every block they ask for goes
// through the checked allocator of this unit.  It keeps no state between
// calls: its only globals are the flags of setters that nothing calls (so
// they stay 0, without thread-local copies), and no failure strings.
#include "zeltra-private.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO // files are read by zeltra_file_read
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STBI_NO_THREAD_LOCALS
// Its asserts check its own invariants only; hostile files fail without
// them in every build type alike.
#define STBI_ASSERT(x) ((void)0)
// Its SIMD code serves the JPEG decoder alone.
#define STBI_NO_SIMD
// A side of 2^14 pixels at most: stb_image refuses larger ones itself too.
#define STBI_MAX_DIMENSIONS (1 << 14)

namespace {
// stb_image adds its own sizes to the products it checks; no block beyond
// 2^31 bytes (an image of 2^28 pixels is 2^30 bytes of RGBA) is needed.
constexpr size_t kLargestBlock = size_t(1) << 31;
void* image_malloc(size_t size) { return size <= kLargestBlock ? malloc(size) : nullptr; }
void* image_realloc(void* p, size_t size) { return size <= kLargestBlock ? realloc(p, size) : nullptr; }
} // namespace
#define STBI_MALLOC(size) image_malloc(size)
#define STBI_REALLOC(p, size) image_realloc(p, size)
#define STBI_FREE(p) free(p)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wshadow"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

// The largest image accepted: 2^14 pixels a side and 2^28 pixels in all.
constexpr int kMaxSide = 1 << 14;
constexpr int64_t kMaxPixels = int64_t(1) << 28;

// c * a / 255 with the rounding of the compositing unit's pixel_scale.
inline uint32_t premultiply_channel(uint32_t c, uint32_t a)
{
    const uint32_t t = c * a;
    return (t + (t >> 8) + 128) >> 8;
}

// Whether a PNG file's image data starts with an empty IDAT chunk: the
// decoder then copies 0 bytes to a null block, which C leaves undefined.
// Such files are refused (encoders do not write them).
bool png_starts_with_empty_data(const unsigned char* data, int64_t size)
{
    for (int64_t i = 8; i + 8 <= size;) {
        const uint32_t length = uint32_t(data[i]) << 24 | data[i + 1] << 16 | data[i + 2] << 8 | data[i + 3];
        if (memcmp(data + i + 4, "IDAT", 4) == 0)
            return length == 0;
        i += 12 + static_cast<int64_t>(length);
    }
    return false;
}

zeltra_surface_t* decode(const unsigned char* data, int size)
{
    if (!data || size <= 0 || png_starts_with_empty_data(data, size))
        return nullptr;
    int width = 0, height = 0, components = 0;
    if (!stbi_info_from_memory(data, size, &width, &height, &components))
        return nullptr;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<int64_t>(width) * height > kMaxPixels)
        return nullptr;
    int w = 0, h = 0;
    unsigned char* rgba = stbi_load_from_memory(data, size, &w, &h, &components, 4);
    if (!rgba)
        return nullptr;
    zeltra_surface_t* surface = w == width && h == height ? zeltra_surface_create(w, h) : nullptr;
    if (surface) {
        const unsigned char* in = rgba;
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(surface->data + static_cast<size_t>(y) * surface->stride);
            for (int x = 0; x < w; ++x, in += 4) {
                const uint32_t a = in[3];
                row[x] = a << 24 | premultiply_channel(in[0], a) << 16 | premultiply_channel(in[1], a) << 8 |
                         premultiply_channel(in[2], a);
            }
        }
    }
    stbi_image_free(rgba);
    return surface;
}

} // namespace

zeltra_surface_t* zeltra_surface_load_from_png_data(const unsigned char* data, int size) { return decode(data, size); }

zeltra_surface_t* zeltra_surface_load_from_png(const char* filename)
{
    int32_t size = 0;
    unsigned char* bytes = filename ? zeltra_file_read(filename, &size) : nullptr;
    if (!bytes)
        return nullptr;
    zeltra_surface_t* surface = decode(bytes, size);
    free(bytes);
    return surface;
}
