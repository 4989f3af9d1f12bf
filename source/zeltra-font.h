// zeltra-font.h - the face record and its glyph cache: zeltra-font.cpp's
// own, in a header only so that the tests can look inside the cache.  The
// rest of the library knows faces through zeltra.h, and no other unit
// includes stb_truetype.
#ifndef ZELTRA_FONT_H
#define ZELTRA_FONT_H

#include "zeltra-private.h"

// stb_truetype is compiled into zeltra-font.cpp with internal linkage; here
// its declarations serve the face record.
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

struct zeltra_glyph_cache_entry_t {
    int32_t codepoint;
    int32_t advance;
    int32_t x1, y1, x2, y2;
    zeltra_path_t* path;
    int32_t valid; // the entry holds `codepoint`; a fresh face matches nothing
};

struct zeltra_font_face_t {
    int32_t ref_count;
    int32_t ascent;
    int32_t descent;
    int32_t line_gap;
    int32_t x1, y1, x2, y2;
    stbtt_fontinfo info;
    zeltra_font_data_t* data;
    zeltra_glyph_cache_entry_t glyphs[256];
};

#endif // ZELTRA_FONT_H
