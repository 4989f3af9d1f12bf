// Untrusted font files: every structure the parser reads is checked first.
// Faces whose tables are malformed are refused, malformed glyphs are
// empty, and real fonts give exactly the parser's own outlines.
#include "font_builder.h"
#include "test_util.h"
#include "zeltra-private.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

// The parser once more, unchecked, to compare real fonts against.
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

using zt::bytes_t;
using zt::font_builder_t;

const std::string kFonts = ZELTRA_TEST_FONTS;

bytes_t read_file(const std::string& name)
{
    bytes_t bytes;
    FILE* f = fopen(name.c_str(), "rb");
    if (!f)
        return bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

// A face over an exact-size heap copy of the bytes, so that the address
// sanitizer sees any read past them.  The face owns the copy.
zeltra_font_face_t* load(const bytes_t& bytes, int offset = 0)
{
    auto* copy = static_cast<unsigned char*>(malloc(bytes.empty() ? 1 : bytes.size()));
    memcpy(copy, bytes.data(), bytes.size());
    zeltra_font_data_t* data = zeltra_font_data_load_from_memory(copy, int(bytes.size()), 1);
    zeltra_font_face_t* face = zeltra_font_face_load_from_data(data, offset);
    zeltra_font_data_destroy(data);
    return face;
}

struct shape_t {
    std::vector<zeltra_path_element_t> elements;
    std::vector<double> coordinates;
    bool operator==(const shape_t& o) const { return elements == o.elements && coordinates == o.coordinates; }
};

shape_t shape_of(const zeltra_path_t* path)
{
    shape_t s;
    const zeltra_path_element_t* e = zeltra_path_get_elements(path);
    s.elements.assign(e, e + zeltra_path_get_element_count(path));
    const zeltra_point_t* p = zeltra_path_get_points(path);
    for (int i = 0; i < zeltra_path_get_point_count(path); ++i)
        s.coordinates.push_back(p[i].x), s.coordinates.push_back(p[i].y);
    return s;
}

shape_t char_shape(zeltra_font_face_t* face, int codepoint)
{
    zeltra_path_t* path = zeltra_font_face_get_char_path(face, codepoint);
    shape_t s = shape_of(path);
    zeltra_path_destroy(path);
    return s;
}

// The outline as the unchecked parser gives it, in the library's path form.
shape_t parser_shape(const stbtt_fontinfo* info, int glyph)
{
    zeltra_path_t* path = zeltra_path_create();
    stbtt_vertex* v = nullptr;
    const int n = stbtt_GetGlyphShape(info, glyph, &v);
    for (int i = 0; i < n; ++i) {
        switch (v[i].type) {
        case STBTT_vmove: zeltra_path_move_to(path, v[i].x, v[i].y); break;
        case STBTT_vline: zeltra_path_line_to(path, v[i].x, v[i].y); break;
        case STBTT_vcurve: zeltra_path_quad_to(path, v[i].cx, v[i].cy, v[i].x, v[i].y); break;
        case STBTT_vcubic:
            zeltra_path_cubic_to(path, v[i].cx, v[i].cy, v[i].cx1, v[i].cy1, v[i].x, v[i].y);
            break;
        }
    }
    stbtt_FreeShape(info, v);
    shape_t s = shape_of(path);
    zeltra_path_destroy(path);
    return s;
}

// An empty glyph: no outline, box 0, and the advance the font gives it.
void expect_empty_glyph(zeltra_font_face_t* face, int codepoint, double advance)
{
    zeltra_path_t* path = zeltra_font_face_get_char_path(face, codepoint);
    EXPECT_EQ(zeltra_path_get_element_count(path), 0);
    zeltra_path_destroy(path);
    zeltra_rect_t r;
    zeltra_font_face_get_char_extents(face, codepoint, &r);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, 0);
    EXPECT_EQ(r.h, 0);
    EXPECT_EQ(zeltra_font_face_get_char_advance(face, codepoint), advance);
}

bytes_t triangle() { return zt::simple_glyph({{{100, 0}, {300, 600}, {500, 0}}}); }

const shape_t kTriangle = {{zeltra_path_element_move_to, zeltra_path_element_line_to, zeltra_path_element_line_to,
                            zeltra_path_element_line_to},
                           {100, 0, 300, 600, 500, 0, 100, 0}};

} // namespace

// Every glyph that real fonts map a codepoint to comes out exactly as the
// parser reads it unchecked: outline, advance and box.  Composite glyphs
// (DejaVu's accented letters) are assembled by the loader itself.
TEST(FontHardening, RealFontsGiveTheParsersOwnGlyphs)
{
    const struct {
        std::string file;
        int face;
        int min_glyphs;
    } fonts[] = {
        {kFonts + "/truetype/dejavu/DejaVuSans.ttf", 0, 3000},
        {kFonts + "/truetype/dejavu/DejaVuSerif-Bold.ttf", 0, 2000},
        {kFonts + "/opentype/cantarell/Cantarell-Regular.otf", 0, 500},
        {kFonts + "/truetype/wqy/wqy-microhei.ttc", 1, 20000},
    };
    int composites = 0;
    for (const auto& font : fonts) {
        SCOPED_TRACE(font.file);
        const bytes_t bytes = read_file(font.file);
        ASSERT_FALSE(bytes.empty());
        const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), font.face);
        stbtt_fontinfo info;
        memset(&info, 0, sizeof(info));
        ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), offset));
        zeltra_font_face_t* face = load(bytes, offset);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->info.kern != 0, info.kern != 0); // its kerning tables are kept
        EXPECT_EQ(face->info.gpos != 0, info.gpos != 0);
        std::set<int> seen;
        for (int codepoint = 0; codepoint < 0x30000; ++codepoint) {
            const int glyph = stbtt_FindGlyphIndex(&info, codepoint);
            if (!seen.insert(glyph).second)
                continue;
            SCOPED_TRACE(codepoint);
            ASSERT_EQ(char_shape(face, codepoint), parser_shape(&info, glyph));
            int advance = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            stbtt_GetGlyphHMetrics(&info, glyph, &advance, nullptr);
            ASSERT_EQ(zeltra_font_face_get_char_advance(face, codepoint), advance);
            if (!stbtt_GetGlyphBox(&info, glyph, &x1, &y1, &x2, &y2))
                x1 = y1 = x2 = y2 = 0;
            zeltra_rect_t r;
            zeltra_font_face_get_char_extents(face, codepoint, &r);
            ASSERT_EQ(r.x, x1);
            ASSERT_EQ(r.w, x2 - x1);
            ASSERT_EQ(r.y, y1);
            ASSERT_EQ(r.h, y2 - y1);
            if (!info.cff.size) {
                const int g = stbtt__GetGlyfOffset(&info, glyph);
                composites += g >= 0 && ttSHORT(info.data + g) < 0;
            }
        }
        EXPECT_GT(int(seen.size()), font.min_glyphs);
        for (int first : {int('A'), int('T'), int('V'), int('W'), int('L'), 0x4E2D})
            for (int second : {int('V'), int('o'), int('A'), int('y'), 0x6587})
                ASSERT_EQ(zeltra_font_face_get_kerning(face, first, second),
                          stbtt_GetCodepointKernAdvance(&info, first, second));
        zeltra_font_face_destroy(face);
    }
    EXPECT_GT(composites, 500);
}

// The small fonts the tests below break, intact.
TEST(FontHardening, BuiltFontsLoad)
{
    font_builder_t f = zt::truetype_font({triangle(), zt::composite_glyph({{1, 10, 20}, {1, -100, 0}})});
    zeltra_font_face_t* face = load(f.bytes());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(char_shape(face, 'A'), kTriangle);
    shape_t two = char_shape(face, 'B');
    ASSERT_EQ(two.coordinates.size(), 16u);
    EXPECT_EQ(two.coordinates[0], 110);
    EXPECT_EQ(two.coordinates[1], 20);
    EXPECT_EQ(two.coordinates[8], 0);
    EXPECT_EQ(zeltra_font_face_get_char_advance(face, 'A'), 610);
    EXPECT_EQ(zeltra_font_face_get_char_advance(face, 'B'), 620);
    EXPECT_EQ(zeltra_font_face_get_ascent(face), 800);
    EXPECT_EQ(zeltra_font_face_get_scale(face, 1000), 1.0);
    zeltra_font_face_destroy(face);

    // CFF: glyph 1 draws through a local subroutine, glyph 2 through a global one.
    bytes_t box, local_call, global_call, subr;
    for (bytes_t* b : {&box, &local_call, &global_call}) {
        zt::cs_int(*b, 100), zt::cs_int(*b, 0), b->push_back(0x15); // rmoveto
    }
    zt::cs_int(box, 400), zt::cs_int(box, 0), zt::cs_int(box, 0), zt::cs_int(box, 600), box.push_back(0x05);
    box.push_back(0x0E);
    zt::cs_int(subr, 200), zt::cs_int(subr, 600), zt::cs_int(subr, 200), zt::cs_int(subr, -600), subr.push_back(0x05);
    subr.push_back(0x0B);
    zt::cs_int(local_call, -107), local_call.push_back(0x0A), local_call.push_back(0x0E);
    zt::cs_int(global_call, -107), global_call.push_back(0x1D), global_call.push_back(0x0E);
    const shape_t expected = {{zeltra_path_element_move_to, zeltra_path_element_line_to, zeltra_path_element_line_to,
                               zeltra_path_element_line_to},
                              {100, 0, 300, 600, 500, 0, 100, 0}};
    for (bool cid : {false, true}) {
        SCOPED_TRACE(cid);
        font_builder_t c = zt::cff_font({box, local_call, global_call}, {subr}, {subr}, cid);
        face = load(c.bytes());
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(char_shape(face, 'A'), expected);
        EXPECT_EQ(char_shape(face, 'B'), expected);
        EXPECT_EQ(char_shape(face, 0).elements.size(), 4u); // the missing glyph, a box
        zeltra_font_face_destroy(face);
    }
}
