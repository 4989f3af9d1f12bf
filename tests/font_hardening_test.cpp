// Untrusted font files: every structure the parser reads is checked first.
// Faces whose tables are malformed are refused, malformed glyphs are
// empty, and real fonts give exactly the parser's own outlines.
#include "font_builder.h"
#include "test_util.h"
#include "zeltra-font.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

// The parser once more, unchecked, to compare real fonts against.
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace {

using zt::bytes_t;
using zt::font_builder_t;

const std::string kFonts = ZELTRA_TEST_FONTS;

using zt::read_file;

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

namespace {

// 'A' is glyph 1; the cmap subtable starts at byte 12 of its table, and its
// segment arrays run from 26 (ends), 32 (starts), 36 (deltas), 40 (range
// offsets).
font_builder_t triangle_font() { return zt::truetype_font({triangle()}); }

bytes_t format12_cmap(uint32_t groups)
{
    bytes_t c;
    zt::put16(c, 0), zt::put16(c, 1);
    zt::put16(c, 3), zt::put16(c, 10), zt::put32(c, 12);
    zt::put16(c, 12), zt::put16(c, 0), zt::put32(c, 28), zt::put32(c, 0), zt::put32(c, groups);
    zt::put32(c, 'A'), zt::put32(c, 'A'), zt::put32(c, 1);
    return c;
}

} // namespace

TEST(FontHardening, RefusesFacesWhoseTablesTheParserWouldOverrun)
{
    using patch_t = void (*)(font_builder_t&);
    const struct {
        const char* name;
        patch_t patch;
    } cases[] = {
        {"head shorter than its fields", [](font_builder_t& f) { f.tables["head"].resize(51); }},
        {"zero units per em", [](font_builder_t& f) { zt::set16(f.tables["head"], 18, 0); }},
        {"unknown loca format", [](font_builder_t& f) { zt::set16(f.tables["head"], 50, 2); }},
        {"hhea shorter than its fields", [](font_builder_t& f) { f.tables["hhea"].resize(35); }},
        {"no full horizontal metrics", [](font_builder_t& f) { zt::set16(f.tables["hhea"], 34, 0); }},
        {"hmtx shorter than hhea says", [](font_builder_t& f) { f.tables["hmtx"].pop_back(); }},
        {"more horizontal metrics than hmtx holds", [](font_builder_t& f) { zt::set16(f.tables["hhea"], 34, 3); }},
        {"maxp shorter than its count", [](font_builder_t& f) { f.tables["maxp"].resize(5); }},
        {"no cmap", [](font_builder_t& f) { f.tables.erase("cmap"); }},
        {"cmap records past the table", [](font_builder_t& f) { zt::set16(f.tables["cmap"], 2, 100); }},
        {"cmap subtable past the table",
         [](font_builder_t& f) { zt::set32(f.tables["cmap"], 8, uint32_t(f.tables["cmap"].size())); }},
        {"cmap subtable offset wrapping round",
         [](font_builder_t& f) { zt::set32(f.tables["cmap"], 8, 0xFFFFFFF0u); }},
        {"format 4 segment arrays past the table", [](font_builder_t& f) { zt::set16(f.tables["cmap"], 18, 0x2000); }},
        {"format 4 search past the segments", [](font_builder_t& f) { zt::set16(f.tables["cmap"], 24, 0x0200); }},
        {"format 4 search of 65535 halvings", [](font_builder_t& f) { zt::set16(f.tables["cmap"], 22, 0xFFFF); }},
        {"format 4 glyph ids past the table", [](font_builder_t& f) { zt::set16(f.tables["cmap"], 40, 0x100); }},
        {"format 12 groups past the table", [](font_builder_t& f) { f.tables["cmap"] = format12_cmap(0x01000000); }},
        {"format 0 map past the table",
         [](font_builder_t& f) {
             bytes_t& c = f.tables["cmap"];
             c.resize(12);
             zt::put16(c, 0), zt::put16(c, 262), zt::put16(c, 0), c.push_back(0);
         }},
        {"neither glyf nor CFF", [](font_builder_t& f) { f.tables.erase("glyf"); }},
        {"glyf without loca", [](font_builder_t& f) { f.tables.erase("loca"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        font_builder_t f = triangle_font();
        c.patch(f);
        zeltra_font_face_t* face = load(f.bytes());
        EXPECT_EQ(face, nullptr);
        zeltra_font_face_destroy(face);
    }
    // A format 12 map that fits is read.
    font_builder_t f = triangle_font();
    f.tables["cmap"] = format12_cmap(1);
    zeltra_font_face_t* face = load(f.bytes());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(char_shape(face, 'A'), kTriangle);
    zeltra_font_face_destroy(face);
}

// Every cut of every table: no read past the bytes.  Cuts of the tables
// read at load time refuse the face; cut glyph data empties glyphs.
TEST(FontHardening, CutTables)
{
    const font_builder_t base = zt::truetype_font({triangle(), zt::composite_glyph({{1, 5, 5}, {1, 50, 0}})});
    for (const auto& [tag, table] : base.tables) {
        for (size_t size = 0; size < table.size(); ++size) {
            SCOPED_TRACE(tag + " cut to " + std::to_string(size));
            font_builder_t f = base;
            f.tables[tag].resize(size);
            zeltra_font_face_t* face = load(f.bytes());
            if (tag == "glyf" || tag == "loca") {
                ASSERT_NE(face, nullptr);
                // Glyphs past a cut loca are missing: they are glyph 0.
                const int glyphs = tag == "loca" ? int(size / 4) - 1 : 3;
                for (int glyph : {0, 1, 2}) {
                    const int c = glyph ? 'A' + glyph - 1 : 0;
                    zeltra_path_destroy(zeltra_font_face_get_char_path(face, c));
                    EXPECT_EQ(zeltra_font_face_get_char_advance(face, c), glyph < glyphs ? 600 + 10 * glyph : 600);
                }
            } else if ((tag != "maxp" || size < 6) && (tag != "head" || size < 52)) {
                EXPECT_EQ(face, nullptr);
            }
            zeltra_font_face_destroy(face);
        }
    }
    bytes_t box;
    zt::cs_int(box, 0), zt::cs_int(box, 0), box.push_back(0x15);
    zt::cs_int(box, 500), zt::cs_int(box, 700), box.push_back(0x05), box.push_back(0x0E);
    bytes_t subr = {uint8_t(139 + 20), uint8_t(139 + 20), 0x05, 0x0B};
    const font_builder_t cff = zt::cff_font({box, box}, {subr}, {subr});
    const size_t length = cff.tables.at("CFF ").size();
    for (size_t size = 0; size < length; ++size) {
        SCOPED_TRACE("CFF cut to " + std::to_string(size));
        font_builder_t f = cff;
        f.tables["CFF "].resize(size);
        EXPECT_EQ(load(f.bytes()), nullptr);
    }
}

TEST(FontHardening, MalformedGlyphsAreEmpty)
{
    const auto chain = [](int depth) {
        std::vector<bytes_t> glyphs;
        for (int k = 1; k < depth; ++k)
            glyphs.push_back(zt::composite_glyph({{k + 1, 1, 0}}));
        glyphs.push_back(triangle());
        return zt::truetype_font(glyphs);
    };
    // Leaves of two points (three vertices), in composites that declare a
    // box of 6200 units, room for the 6144 vertices of 2048 leaves.
    const auto fan_out = [](int levels) {
        std::vector<bytes_t> glyphs;
        for (int k = 1; k <= levels; ++k)
            glyphs.push_back(zt::composite_glyph({{k + 1, 0, 0}, {k + 1, 1, 0}}, -3100, -3100, 3100, 3100));
        glyphs.push_back(zt::simple_glyph({{{0, 0}, {10, 0}}}));
        return zt::truetype_font(glyphs);
    };
    // A simple glyph whose header declares another box.
    const auto declaring = [](bytes_t g, int x1, int y1, int x2, int y2) {
        zt::set16(g, 2, uint32_t(x1)), zt::set16(g, 4, uint32_t(y1));
        zt::set16(g, 6, uint32_t(x2)), zt::set16(g, 8, uint32_t(y2));
        return zt::truetype_font({g});
    };
    // n points running between the corners of a 500-unit box, and n points
    // a unit apart along a line (a short outline in a box n + 1 across).
    const auto zigzag = [](int n) {
        std::vector<std::pair<int, int>> points;
        for (int i = 0; i < n; ++i)
            points.push_back({i % 2 ? 500 : 0, (i / 2) % 2 ? 500 : 0});
        return zt::simple_glyph({points});
    };
    const auto comb = [](int n) {
        std::vector<std::pair<int, int>> points;
        for (int i = 0; i < n; ++i)
            points.push_back({i, i % 2});
        return zt::simple_glyph({points});
    };
    const struct {
        const char* name;
        font_builder_t font;
    } cases[] = {
        {"glyph offset past glyf",
         [] {
             font_builder_t f = triangle_font();
             bytes_t& loca = f.tables["loca"];
             zt::set32(loca, 4, uint32_t(f.tables["glyf"].size()) + 8);
             zt::set32(loca, 8, uint32_t(f.tables["glyf"].size()) + 40);
             return f;
         }()},
        {"more points than the glyph holds",
         [] {
             bytes_t g = triangle();
             zt::set16(g, 10, 199);
             return zt::truetype_font({g});
         }()},
        {"more contours than the glyph holds",
         [] {
             bytes_t g = triangle();
             zt::set16(g, 0, 0x4000);
             return zt::truetype_font({g});
         }()},
        {"instructions past the glyph",
         [] {
             bytes_t g = triangle();
             zt::set16(g, 12, 0x8000);
             return zt::truetype_font({g});
         }()},
        {"a last contour of one off-curve point",
         zt::truetype_font({zt::simple_glyph({{{0, 0}, {10, 10}, {20, 0}}, {{30, 30}}}, true)})},
        {"a composite naming itself", zt::truetype_font({zt::composite_glyph({{1, 0, 0}})})},
        {"composite coordinates beyond 16 bits",
         zt::truetype_font({zt::composite_glyph({{2, 30000, 0}}), zt::simple_glyph({{{0, 0}, {30000, 10}, {0, 20}}})})},
        {"scaled composite beyond 16 bits",
         zt::truetype_font({zt::composite_glyph({{2, 0, 0, 1.99}}), zt::simple_glyph({{{0, 0}, {20000, 10}, {0, 20}}})})},
        {"composites nested 20 deep", chain(20)},
        {"composites fanning out to 8192 leaves", fan_out(13)},
        {"composite records past the glyph",
         [] {
             bytes_t g = zt::composite_glyph({{2, 0, 0}});
             zt::set16(g, 10, 0x0023); // more components follow
             return zt::truetype_font({g, triangle()});
         }()},
        // Garbage that reads as a glyph: nothing like a real glyph of the
        // box it declares.
        {"points far outside the declared box", declaring(triangle(), 100, 0, 110, 10)},
        {"an inverted box", declaring(triangle(), 500, 0, 100, 600)},
        {"a box 17 ems across", declaring(triangle(), 0, 0, 17000, 600)},
        {"more points than a glyph of its box has", zt::truetype_font({comb(400)})},
        {"an outline longer than a glyph of its box has",
         zt::truetype_font({zt::composite_glyph({{2, 0, 0}, {2, 0, 0}}), zigzag(64)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        font_builder_t f = c.font;
        zeltra_font_face_t* face = load(f.bytes());
        ASSERT_NE(face, nullptr);
        expect_empty_glyph(face, 'A', 610);
        EXPECT_EQ(char_shape(face, 0).elements.size(), 5u); // the box is unharmed
        zeltra_font_face_destroy(face);
    }

    // Within the limits, nesting and fan-out are followed.
    font_builder_t f = chain(15);
    zeltra_font_face_t* face = load(f.bytes());
    shape_t shifted = kTriangle;
    for (size_t i = 0; i < shifted.coordinates.size(); i += 2)
        shifted.coordinates[i] += 14;
    EXPECT_EQ(char_shape(face, 'A'), shifted);
    zeltra_font_face_destroy(face);
    f = fan_out(11); // 4094 component records
    face = load(f.bytes());
    EXPECT_EQ(char_shape(face, 'A').elements.size(), 3u << 11);
    zeltra_font_face_destroy(face);
    // Half as long, and nearly as full as their boxes allow: drawn.
    f = zt::truetype_font({zt::composite_glyph({{2, 0, 0}}), zigzag(64), comb(120)});
    face = load(f.bytes());
    EXPECT_EQ(char_shape(face, 'A').elements.size(), 65u);
    EXPECT_EQ(char_shape(face, 'C').elements.size(), 121u);
    zeltra_font_face_destroy(face);
}

// A glyph table record pointing one byte into the file: every glyph reads
// garbage that mostly fits the table.  What is left drawn of the first 592
// characters is less than the real font draws of them; unchecked, it was
// 500 times more (6.9 million path elements, up to 64877 in one glyph).
TEST(FontHardening, GarbageFromAMisplacedGlyphTableIsEmpty)
{
    const bytes_t real = read_file(kFonts + "/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_GT(real.size(), 12u);
    bytes_t damaged = real;
    bool moved = false;
    const uint32_t tables = uint32_t(real[4]) << 8 | real[5];
    for (uint32_t i = 0; i < tables; ++i)
        if (memcmp(&real[12 + 16 * i], "glyf", 4) == 0)
            zt::set32(damaged, 12 + 16 * i + 8, 1), moved = true;
    ASSERT_TRUE(moved);
    size_t elements[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        zeltra_font_face_t* face = load(k ? damaged : real);
        ASSERT_NE(face, nullptr);
        for (int codepoint = 0; codepoint < 0x250; ++codepoint)
            elements[k] += char_shape(face, codepoint).elements.size();
        zeltra_font_face_destroy(face);
    }
    EXPECT_GT(elements[0], 10000u);
    EXPECT_LT(elements[1], elements[0]);
}

// Charstrings are run dry first: subroutine trees that would take hours,
// coordinates past the int range and glyphs in no font dict are empty.
TEST(FontHardening, MalformedCharstringsAreEmpty)
{
    bytes_t box;
    zt::cs_int(box, 0), zt::cs_int(box, 0), box.push_back(0x15);
    zt::cs_int(box, 500), zt::cs_int(box, 700), box.push_back(0x05), box.push_back(0x0E);
    // Subroutine k calls subroutine k + 1 eight times (bias 107); the last
    // draws 24 lines of 32000 units.
    auto tree = [](int levels, uint8_t call) {
        std::vector<bytes_t> subrs;
        for (int k = 0; k < levels; ++k) {
            bytes_t s;
            for (int i = 0; i < 8; ++i)
                zt::cs_int(s, k + 1 - 107), s.push_back(call);
            s.push_back(0x0B);
            subrs.push_back(s);
        }
        bytes_t leaf;
        for (int i = 0; i < 24; ++i)
            zt::cs_int(leaf, 32000), zt::cs_int(leaf, 0);
        leaf.push_back(0x05), leaf.push_back(0x0B);
        subrs.push_back(leaf);
        return subrs;
    };
    auto caller = [](uint8_t call) {
        bytes_t g;
        zt::cs_int(g, 0), zt::cs_int(g, 0), g.push_back(0x15);
        zt::cs_int(g, -107), g.push_back(call), g.push_back(0x0E);
        return g;
    };
    {
        // 8^9 calls, within the parser's nesting limit of 10.
        font_builder_t f = zt::cff_font({box, caller(0x0A)}, tree(9, 0x0A), {});
        zeltra_font_face_t* face = load(f.bytes());
        ASSERT_NE(face, nullptr);
        expect_empty_glyph(face, 'A', 610);
        zeltra_font_face_destroy(face);
    }
    {
        // 8^4 * 24 lines of 32000 run past 2^31; 8^3 * 24 do not, but no
        // glyph of the box that their 16-bit ends leave runs 393 million
        // units either.
        font_builder_t f = zt::cff_font({box, caller(0x1D), caller(0x0A)}, tree(3, 0x0A), tree(4, 0x1D));
        zeltra_font_face_t* face = load(f.bytes());
        ASSERT_NE(face, nullptr);
        expect_empty_glyph(face, 'A', 610);
        expect_empty_glyph(face, 'B', 620);
        zeltra_font_face_destroy(face);
    }
    {
        // A CID font whose selector sends glyph 1 to a dict it does not have.
        bytes_t subr = {uint8_t(139 + 20), uint8_t(139 + 20), 0x05, 0x0B};
        font_builder_t f = zt::cff_font({box, caller(0x0A), caller(0x1D)}, {subr}, {subr}, true);
        zeltra_font_face_t* face = load(f.bytes());
        EXPECT_EQ(char_shape(face, 'A').elements.size(), 3u);
        zeltra_font_face_destroy(face);
        bytes_t& cff = f.tables["CFF "];
        cff[cff.size() - 3] = 5;
        face = load(f.bytes());
        ASSERT_NE(face, nullptr);
        expect_empty_glyph(face, 'A', 610);
        EXPECT_EQ(char_shape(face, 'B').elements.size(), 3u);
        zeltra_font_face_destroy(face);
    }
}

// A kern or GPOS table the parser would overrun is dropped: the face loads
// without that table's kerning.
TEST(FontHardening, MalformedKerningIsDropped)
{
    font_builder_t f = zt::truetype_font({triangle(), triangle()});
    f.tables["kern"] = zt::kern_table(1);
    zeltra_font_face_t* face = load(f.bytes());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(zeltra_font_face_get_kerning(face, 'A', 'B'), -50);
    EXPECT_EQ(zeltra_font_face_get_kerning(face, 'B', 'A'), 0);
    zeltra_font_face_destroy(face);

    f.tables["kern"] = zt::kern_table(1000);
    face = load(f.bytes());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->info.kern, 0);
    EXPECT_EQ(zeltra_font_face_get_kerning(face, 'A', 'B'), 0);
    zeltra_font_face_destroy(face);

    // GPOS comes first; a broken one leaves the kern table in charge.
    f.tables["kern"] = zt::kern_table(1);
    bytes_t& gpos = f.tables["GPOS"];
    zt::put16(gpos, 1), zt::put16(gpos, 0), zt::put16(gpos, 0), zt::put16(gpos, 0), zt::put16(gpos, 0xFFF0);
    face = load(f.bytes());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->info.gpos, 0);
    EXPECT_EQ(zeltra_font_face_get_kerning(face, 'A', 'B'), -50);
    zeltra_font_face_destroy(face);
}
