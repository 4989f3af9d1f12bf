// zeltra-image.cpp - surfaces from PNG and JPEG files.
//
// stb_image decodes them, compiled in here with internal linkage and its
// PNG and JPEG decoders alone.  Its decoders have had heap overflows on
// hostile files: nothing reaches them before the header's size has passed
// the bounds below, a JPEG file not before it has passed the checks of
// zeltra-jpeg.cpp (the JPEG decoder of v2.27 writes past its tables and
// reads outside its arrays on files a fuzzer makes within seconds), and
// every block they ask for goes through the checked allocator of this unit.
// The unit is compiled with wrapping signed arithmetic (CMakeLists.txt):
// the JPEG decoder's inverse DCT overflows on absurd coefficients, which
// then give noise, not undefined behaviour.  It keeps no state between
// calls: its only globals are the flags of setters that nothing calls (so
// they stay 0, without thread-local copies), and no failure strings.
#include "zeltra-private.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO // files are read by zeltra_file_read
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STBI_NO_THREAD_LOCALS
// Its asserts check its own invariants only; hostile files fail without
// them in every build type alike.
#define STBI_ASSERT(x) ((void)0)
// Its SIMD code (the JPEG decoder's inverse DCT and colour conversion) is
// left out: the scalar forms give the same pixels on every target.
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

bool is_png(const unsigned char* data, int size)
{
    return size >= 8 && memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0 && !png_starts_with_empty_data(data, size);
}

// The image in a PNG or a JPEG file, which the caller has told apart (the
// decoder tries JPEG first, then PNG).
zeltra_surface_t* decode(const unsigned char* data, int size)
{
    int width = 0, height = 0, components = 0;
    if (!stbi_info_from_memory(data, size, &width, &height, &components))
        return nullptr;
    if (width <= 0 || height <= 0 || width > kImageMaxSide || height > kImageMaxSide ||
        static_cast<int64_t>(width) * height > kImageMaxPixels)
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

using Check = bool (*)(const unsigned char* data, int size);

zeltra_surface_t* load(const unsigned char* data, int size, Check check)
{
    return data && size > 0 && check(data, size) ? decode(data, size) : nullptr;
}

zeltra_surface_t* load_file(const char* filename, Check check)
{
    int32_t size = 0;
    unsigned char* bytes = filename ? zeltra_file_read(filename, &size) : nullptr;
    if (!bytes)
        return nullptr;
    zeltra_surface_t* surface = load(bytes, size, check);
    free(bytes);
    return surface;
}

} // namespace

zeltra_surface_t* zeltra_surface_load_from_png_data(const unsigned char* data, int size)
{
    return load(data, size, is_png);
}

zeltra_surface_t* zeltra_surface_load_from_png(const char* filename) { return load_file(filename, is_png); }

zeltra_surface_t* zeltra_surface_load_from_jpeg_data(const unsigned char* data, int size)
{
    return load(data, size, zeltra_jpeg_check);
}

zeltra_surface_t* zeltra_surface_load_from_jpeg(const char* filename) { return load_file(filename, zeltra_jpeg_check); }
