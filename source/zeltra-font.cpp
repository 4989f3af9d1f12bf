// zeltra-font.cpp - font data, faces with their glyph cache, sized fonts and
// UTF-8 text measurement.  stb_truetype is compiled into this unit with
// internal linkage, so none of its symbols leaves the library.
#include "zeltra-private.h"

#include <stdio.h>

#define STB_TRUETYPE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// ---------------------------------------------------------------------------
// Reading untrusted font bytes
//
// stb_truetype follows whatever offsets a file contains.  Before a face is
// opened its table directory and every table it lists must lie inside the
// bytes we were given.
// ---------------------------------------------------------------------------

uint32_t read_u16(const unsigned char* p) { return (uint32_t(p[0]) << 8) | p[1]; }

uint32_t read_u32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool directory_fits(const zeltra_font_data_t* data, int offset)
{
    if (!data->data || data->size < 0 || offset < 0 || offset > data->size)
        return false;
    const uint64_t size = static_cast<uint64_t>(data->size);
    const uint64_t room = size - static_cast<uint64_t>(offset);
    if (room < 12)
        return false;
    const unsigned char* directory = data->data + offset;
    const uint32_t tables = read_u16(directory + 4);
    if ((room - 12) / 16 < tables)
        return false;
    for (uint32_t i = 0; i < tables; ++i) {
        const unsigned char* record = directory + 12 + 16 * i;
        const uint64_t start = read_u32(record + 8);
        const uint64_t length = read_u32(record + 12);
        if (start > size || length > size - start)
            return false;
    }
    return true;
}

// A negative codepoint can only be missing; keeping it from the cmap lookup
// also keeps the byte-table format from indexing before its table.
int glyph_index(const stbtt_fontinfo* info, int codepoint)
{
    return codepoint < 0 ? 0 : stbtt_FindGlyphIndex(info, codepoint);
}

// ---------------------------------------------------------------------------
// Glyph cache
// ---------------------------------------------------------------------------

void fill_entry(zeltra_font_face_t* face, zeltra_glyph_cache_entry_t* entry, int codepoint)
{
    entry->codepoint = codepoint;
    if (entry->path)
        zeltra_path_clear(entry->path);
    else
        entry->path = zeltra_path_create();
    // Without a path the entry answers this query but is filled again next time.
    entry->valid = entry->path != nullptr;

    const stbtt_fontinfo* info = &face->info;
    const int glyph = glyph_index(info, codepoint);
    if (zeltra_path_t* path = entry->path) {
        stbtt_vertex* vertices = nullptr;
        const int count = stbtt_GetGlyphShape(info, glyph, &vertices);
        for (int i = 0; i < count; ++i) {
            const stbtt_vertex& v = vertices[i];
            switch (v.type) {
            case STBTT_vmove:
                zeltra_path_move_to(path, v.x, v.y);
                break;
            case STBTT_vline:
                zeltra_path_line_to(path, v.x, v.y);
                break;
            case STBTT_vcurve:
                zeltra_path_quad_to(path, v.cx, v.cy, v.x, v.y);
                break;
            case STBTT_vcubic:
                zeltra_path_cubic_to(path, v.cx, v.cy, v.cx1, v.cy1, v.x, v.y);
                break;
            default:
                break;
            }
        }
        stbtt_FreeShape(info, vertices);
    }

    int advance = 0;
    stbtt_GetGlyphHMetrics(info, glyph, &advance, nullptr);
    entry->advance = advance;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!stbtt_GetGlyphBox(info, glyph, &x1, &y1, &x2, &y2))
        x1 = y1 = x2 = y2 = 0; // an empty glyph such as a space
    entry->x1 = x1;
    entry->y1 = y1;
    entry->x2 = x2;
    entry->y2 = y2;
}

// The direct-mapped entry of a codepoint, filled for it.
const zeltra_glyph_cache_entry_t* glyph_entry(zeltra_font_face_t* face, int codepoint)
{
    zeltra_glyph_cache_entry_t* entry = &face->glyphs[static_cast<uint32_t>(codepoint) & 0xFF];
    if (!entry->valid || entry->codepoint != codepoint)
        fill_entry(face, entry, codepoint);
    return entry;
}

void box_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, zeltra_rect_t* rect)
{
    // Differences in 64 bits: the box comes from the font's own numbers.
    rect->x = x1;
    rect->y = y1;
    rect->w = static_cast<double>(static_cast<int64_t>(x2) - x1);
    rect->h = static_cast<double>(static_cast<int64_t>(y2) - y1);
}

// Font units to user units: (s, 0, 0, -s) placed with the glyph origin at
// (x, 0).
void glyph_matrix(double s, double x, zeltra_matrix_t* m)
{
    zeltra_matrix_init_translate(m, x, 0.0);
    zeltra_matrix_scale(m, s, -s);
}

// ---------------------------------------------------------------------------
// UTF-8
//
// Lenient decoding: continuation bytes are taken whatever their value, and
// a stray continuation byte met as a lead byte stands for itself.  A
// sequence cut off by the end of the text ends the text.
// ---------------------------------------------------------------------------

constexpr uint8_t trailing[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
};

// The marker bits that the accumulation leaves in a sequence of 1 + n bytes.
constexpr uint32_t offsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                 0x03C82080u, 0xFA082080u, 0x82082080u};

int32_t as_signed(uint32_t c)
{
    return c <= INT32_MAX ? static_cast<int32_t>(c) : -static_cast<int32_t>(~c) - 1;
}

// Calls visit(codepoint) for every character of the text.
template <typename Visit>
void decode_utf8(const char* text, int length, Visit&& visit)
{
    if (!text || length <= 0)
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (p < end) {
        const int n = trailing[*p];
        if (end - p <= n)
            return;
        uint32_t c = 0;
        for (int i = 0; i < n; ++i)
            c = (c + *p++) << 6;
        c += *p++;
        c -= offsets[n];
        visit(as_signed(c));
    }
}

int text_length(const char* text)
{
    if (!text)
        return 0;
    const size_t length = strlen(text);
    return length > INT32_MAX ? INT32_MAX : static_cast<int>(length);
}

} // namespace

// ---------------------------------------------------------------------------
// Font data
// ---------------------------------------------------------------------------

zeltra_font_data_t* zeltra_font_data_load_from_memory(unsigned char* data, int size, int owns)
{
    auto* font_data = static_cast<zeltra_font_data_t*>(malloc(sizeof(zeltra_font_data_t)));
    if (!font_data) {
        if (owns)
            free(data); // the bytes were handed over
        return nullptr;
    }
    font_data->ref_count = 1;
    font_data->data = data;
    font_data->size = size;
    font_data->owns_data = owns;
    return font_data;
}

zeltra_font_data_t* zeltra_font_data_load_from_file(const char* filename)
{
    if (!filename)
        return nullptr;
    FILE* file = fopen(filename, "rb");
    if (!file)
        return nullptr;
    unsigned char* bytes = nullptr;
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        length = ftell(file);
    // The size is kept as a signed 32-bit count.
    bool ok = length >= 0 && length <= INT32_MAX && fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes = static_cast<unsigned char*>(malloc(length > 0 ? static_cast<size_t>(length) : 1));
        ok = bytes && fread(bytes, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    }
    fclose(file);
    if (!ok) {
        free(bytes);
        return nullptr;
    }
    return zeltra_font_data_load_from_memory(bytes, static_cast<int>(length), 1);
}

zeltra_font_data_t* zeltra_font_data_reference(zeltra_font_data_t* data)
{
    return zeltra_object_reference(data);
}

void zeltra_font_data_destroy(zeltra_font_data_t* data)
{
    if (!zeltra_object_release(data))
        return;
    if (data->owns_data)
        free(data->data);
    free(data);
}

int zeltra_font_data_get_reference_count(const zeltra_font_data_t* data) { return zeltra_object_reference_count(data); }

int zeltra_font_data_face_count(const zeltra_font_data_t* data)
{
    // stb_truetype reads the 4-byte tag, and for a collection its 12-byte
    // header; a collection whose offset table runs past the end is no font.
    if (!data->data || data->size < 4)
        return 0;
    const bool collection = memcmp(data->data, "ttcf", 4) == 0;
    if (collection && data->size < 12)
        return 0;
    const int count = stbtt_GetNumberOfFonts(data->data);
    if (collection && (count < 0 || static_cast<uint64_t>(count) > (static_cast<uint64_t>(data->size) - 12) / 4))
        return 0;
    return count;
}

// ---------------------------------------------------------------------------
// Font faces
// ---------------------------------------------------------------------------

zeltra_font_face_t* zeltra_font_face_load_from_data(zeltra_font_data_t* data, int offset)
{
    if (!data || !directory_fits(data, offset))
        return nullptr;
    stbtt_fontinfo info;
    memset(&info, 0, sizeof(info)); // the parser leaves some fields unset
    if (!stbtt_InitFont(&info, data->data, offset))
        return nullptr;
    auto* face = static_cast<zeltra_font_face_t*>(malloc(sizeof(zeltra_font_face_t)));
    if (!face)
        return nullptr;
    face->ref_count = 1;
    face->data = zeltra_font_data_reference(data);
    face->info = info;
    int ascent = 0, descent = 0, line_gap = 0;
    stbtt_GetFontVMetrics(&face->info, &ascent, &descent, &line_gap);
    face->ascent = ascent;
    face->descent = descent;
    face->line_gap = line_gap;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    stbtt_GetFontBoundingBox(&face->info, &x1, &y1, &x2, &y2);
    face->x1 = x1;
    face->y1 = y1;
    face->x2 = x2;
    face->y2 = y2;
    memset(face->glyphs, 0, sizeof(face->glyphs)); // no entry valid, no path
    return face;
}

zeltra_font_face_t* zeltra_font_face_load_from_memory(unsigned char* data, int size, int owns)
{
    zeltra_font_data_t* font_data = zeltra_font_data_load_from_memory(data, size, owns);
    zeltra_font_face_t* face = zeltra_font_face_load_from_data(font_data, 0);
    zeltra_font_data_destroy(font_data);
    return face;
}

zeltra_font_face_t* zeltra_font_face_load_from_file(const char* filename)
{
    zeltra_font_data_t* font_data = zeltra_font_data_load_from_file(filename);
    zeltra_font_face_t* face = zeltra_font_face_load_from_data(font_data, 0);
    zeltra_font_data_destroy(font_data);
    return face;
}

zeltra_font_face_t* zeltra_font_face_reference(zeltra_font_face_t* face)
{
    return zeltra_object_reference(face);
}

void zeltra_font_face_destroy(zeltra_font_face_t* face)
{
    if (!zeltra_object_release(face))
        return;
    for (auto& entry : face->glyphs)
        zeltra_path_destroy(entry.path);
    zeltra_font_data_destroy(face->data);
    free(face);
}

int zeltra_font_face_get_reference_count(const zeltra_font_face_t* face) { return zeltra_object_reference_count(face); }

double zeltra_font_face_get_ascent(const zeltra_font_face_t* face) { return face->ascent; }
double zeltra_font_face_get_descent(const zeltra_font_face_t* face) { return face->descent; }
double zeltra_font_face_get_line_gap(const zeltra_font_face_t* face) { return face->line_gap; }

double zeltra_font_face_get_leading(const zeltra_font_face_t* face)
{
    return static_cast<double>(static_cast<int64_t>(face->ascent) - face->descent + face->line_gap);
}

void zeltra_font_face_get_extents(const zeltra_font_face_t* face, zeltra_rect_t* extents)
{
    box_rect(face->x1, face->y1, face->x2, face->y2, extents);
}

double zeltra_font_face_get_kerning(const zeltra_font_face_t* face, int first, int second)
{
    const stbtt_fontinfo* info = &face->info;
    if (!info->kern && !info->gpos)
        return 0.0;
    return stbtt_GetGlyphKernAdvance(info, glyph_index(info, first), glyph_index(info, second));
}

double zeltra_font_face_get_scale(const zeltra_font_face_t* face, double size)
{
    return stbtt_ScaleForMappingEmToPixels(&face->info, static_cast<float>(size));
}

void zeltra_font_face_get_matrix(const zeltra_font_face_t* face, double size, zeltra_matrix_t* matrix)
{
    const double s = zeltra_font_face_get_scale(face, size);
    matrix->m00 = s;
    matrix->m10 = 0.0;
    matrix->m01 = 0.0;
    matrix->m11 = -s;
    matrix->m02 = 0.0;
    matrix->m12 = 0.0;
}

zeltra_path_t* zeltra_font_face_get_char_path(zeltra_font_face_t* face, int codepoint)
{
    return zeltra_path_reference(glyph_entry(face, codepoint)->path);
}

void zeltra_font_face_get_char_extents(zeltra_font_face_t* face, int codepoint, zeltra_rect_t* extents)
{
    const zeltra_glyph_cache_entry_t* entry = glyph_entry(face, codepoint);
    box_rect(entry->x1, entry->y1, entry->x2, entry->y2, extents);
}

double zeltra_font_face_get_char_advance(zeltra_font_face_t* face, int codepoint)
{
    return glyph_entry(face, codepoint)->advance;
}

const char* zeltra_font_face_get_style(const zeltra_font_face_t*) { return nullptr; }
const char* zeltra_font_face_get_family(const zeltra_font_face_t*) { return nullptr; }

// ---------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------

zeltra_font_t* zeltra_font_load_from_face(zeltra_font_face_t* face, double size)
{
    if (!face)
        return nullptr;
    auto* font = static_cast<zeltra_font_t*>(malloc(sizeof(zeltra_font_t)));
    if (!font)
        return nullptr;
    font->ref_count = 1;
    font->size = size;
    font->face = zeltra_font_face_reference(face);
    return font;
}

namespace {

zeltra_font_t* font_taking_face(zeltra_font_face_t* face, double size)
{
    zeltra_font_t* font = zeltra_font_load_from_face(face, size);
    zeltra_font_face_destroy(face);
    return font;
}

} // namespace

zeltra_font_t* zeltra_font_load_from_memory(unsigned char* data, int size, int owns, double font_size)
{
    return font_taking_face(zeltra_font_face_load_from_memory(data, size, owns), font_size);
}

zeltra_font_t* zeltra_font_load_from_file(const char* filename, double size)
{
    return font_taking_face(zeltra_font_face_load_from_file(filename), size);
}

zeltra_font_t* zeltra_font_load_from_data(zeltra_font_data_t* data, int offset, double size)
{
    return font_taking_face(zeltra_font_face_load_from_data(data, offset), size);
}

zeltra_font_t* zeltra_font_reference(zeltra_font_t* font)
{
    return zeltra_object_reference(font);
}

void zeltra_font_destroy(zeltra_font_t* font)
{
    if (!zeltra_object_release(font))
        return;
    zeltra_font_face_destroy(font->face);
    free(font);
}

int zeltra_font_get_reference_count(const zeltra_font_t* font) { return zeltra_object_reference_count(font); }

zeltra_font_face_t* zeltra_font_get_face(const zeltra_font_t* font) { return font->face; }

void zeltra_font_set_face(zeltra_font_t* font, zeltra_font_face_t* face)
{
    // Reference first: the new face may be the one held now.
    zeltra_font_face_reference(face);
    zeltra_font_face_destroy(font->face);
    font->face = face;
}

void zeltra_font_set_size(zeltra_font_t* font, double size) { font->size = size; }
double zeltra_font_get_size(const zeltra_font_t* font) { return font->size; }

const char* zeltra_font_get_style(const zeltra_font_t* font) { return zeltra_font_face_get_style(font->face); }
const char* zeltra_font_get_family(const zeltra_font_t* font) { return zeltra_font_face_get_family(font->face); }

double zeltra_font_get_scale(const zeltra_font_t* font) { return zeltra_font_face_get_scale(font->face, font->size); }

double zeltra_font_get_ascent(const zeltra_font_t* font)
{
    return zeltra_font_face_get_ascent(font->face) * zeltra_font_get_scale(font);
}

double zeltra_font_get_descent(const zeltra_font_t* font)
{
    return zeltra_font_face_get_descent(font->face) * zeltra_font_get_scale(font);
}

double zeltra_font_get_line_gap(const zeltra_font_t* font)
{
    return zeltra_font_face_get_line_gap(font->face) * zeltra_font_get_scale(font);
}

double zeltra_font_get_leading(const zeltra_font_t* font)
{
    return zeltra_font_face_get_leading(font->face) * zeltra_font_get_scale(font);
}

double zeltra_font_get_kerning(const zeltra_font_t* font, int first, int second)
{
    return zeltra_font_face_get_kerning(font->face, first, second) * zeltra_font_get_scale(font);
}

double zeltra_font_get_char_advance(const zeltra_font_t* font, int codepoint)
{
    return glyph_entry(font->face, codepoint)->advance * zeltra_font_get_scale(font);
}

zeltra_path_t* zeltra_font_get_char_path(const zeltra_font_t* font, int codepoint)
{
    zeltra_path_t* path = zeltra_path_create();
    if (!path)
        return nullptr;
    zeltra_matrix_t m;
    zeltra_font_face_get_matrix(font->face, font->size, &m);
    if (const zeltra_path_t* glyph = glyph_entry(font->face, codepoint)->path)
        zeltra_path_add_path(path, glyph, &m);
    return path;
}

void zeltra_font_get_char_extents(const zeltra_font_t* font, int codepoint, zeltra_rect_t* extents)
{
    zeltra_matrix_t m;
    zeltra_font_face_get_matrix(font->face, font->size, &m);
    zeltra_font_face_get_char_extents(font->face, codepoint, extents);
    zeltra_matrix_map_rect(&m, extents, extents);
}

void zeltra_font_get_extents(const zeltra_font_t* font, zeltra_rect_t* extents)
{
    zeltra_matrix_t m;
    zeltra_font_face_get_matrix(font->face, font->size, &m);
    zeltra_font_face_get_extents(font->face, extents);
    zeltra_matrix_map_rect(&m, extents, extents);
}

// Text is laid out on the baseline from x = 0, each glyph advancing the pen
// by its own advance: no kerning, no character treated specially.

double zeltra_font_get_textn_advance(const zeltra_font_t* font, const char* utf8, int length)
{
    const double s = zeltra_font_get_scale(font);
    double x = 0.0;
    decode_utf8(utf8, length, [&](int32_t c) { x += glyph_entry(font->face, c)->advance * s; });
    return x;
}

double zeltra_font_get_text_advance(const zeltra_font_t* font, const char* utf8)
{
    return zeltra_font_get_textn_advance(font, utf8, text_length(utf8));
}

void zeltra_font_get_textn_extents(const zeltra_font_t* font, const char* utf8, int length, zeltra_rect_t* extents)
{
    const double s = zeltra_font_get_scale(font);
    double x = 0.0;
    zeltra_rect_init_invalid(extents);
    decode_utf8(utf8, length, [&](int32_t c) {
        const zeltra_glyph_cache_entry_t* entry = glyph_entry(font->face, c);
        zeltra_matrix_t m;
        glyph_matrix(s, x, &m);
        zeltra_rect_t box;
        box_rect(entry->x1, entry->y1, entry->x2, entry->y2, &box);
        zeltra_matrix_map_rect(&m, &box, &box);
        zeltra_rect_unite(extents, &box);
        x += entry->advance * s;
    });
}

void zeltra_font_get_text_extents(const zeltra_font_t* font, const char* utf8, zeltra_rect_t* extents)
{
    zeltra_font_get_textn_extents(font, utf8, text_length(utf8), extents);
}

zeltra_path_t* zeltra_font_get_textn_path(const zeltra_font_t* font, const char* utf8, int length)
{
    zeltra_path_t* path = zeltra_path_create();
    if (!path)
        return nullptr;
    const double s = zeltra_font_get_scale(font);
    double x = 0.0;
    decode_utf8(utf8, length, [&](int32_t c) {
        const zeltra_glyph_cache_entry_t* entry = glyph_entry(font->face, c);
        if (entry->path) {
            zeltra_matrix_t m;
            glyph_matrix(s, x, &m);
            zeltra_path_add_path(path, entry->path, &m);
        }
        x += entry->advance * s;
    });
    return path;
}

zeltra_path_t* zeltra_font_get_text_path(const zeltra_font_t* font, const char* utf8)
{
    return zeltra_font_get_textn_path(font, utf8, text_length(utf8));
}
