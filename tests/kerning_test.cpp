// Optional pair kerning in text layout: off by default, and when on, each
// character after the first moves by the kerning of its pair in the
// advance, the extents and the path alike.
#include "font_builder.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A font of two box glyphs, 'A' (advance 610) and 'B' (620), whose kern
// table moves B by -50 units after A; 1000 units per em.
struct KernedFont {
    zeltra_font_t* font = nullptr;
    KernedFont()
    {
        zt::font_builder_t f = zt::truetype_font({zt::simple_glyph({{{0, 0}, {0, 500}, {400, 500}, {400, 0}}}),
                                                  zt::simple_glyph({{{50, 0}, {50, 600}, {450, 600}, {450, 0}}})});
        f.tables["kern"] = zt::kern_table(1);
        const zt::bytes_t bytes = f.bytes();
        auto* copy = static_cast<unsigned char*>(malloc(bytes.size()));
        memcpy(copy, bytes.data(), bytes.size());
        font = zeltra_font_load_from_memory(copy, int(bytes.size()), 1, 100);
    }
    ~KernedFont() { zeltra_font_destroy(font); }
};

std::vector<zeltra_point_t> points_of(const zeltra_path_t* path)
{
    const zeltra_point_t* p = zeltra_path_get_points(path);
    return std::vector<zeltra_point_t>(p, p + zeltra_path_get_point_count(path));
}

} // namespace

TEST(Kerning, MovesEachCharacterByItsPairInAdvanceExtentsAndPath)
{
    KernedFont k;
    ASSERT_NE(k.font, nullptr);
    const double s = zeltra_font_get_scale(k.font);
    EXPECT_EQ(zeltra_font_get_kerning(k.font, 'A', 'B'), -50 * s);
    EXPECT_EQ(zeltra_font_get_kerning(k.font, 'B', 'A'), 0);
    EXPECT_EQ(zeltra_font_get_kerning_enabled(k.font), 0); // off by default

    zt::Path plain(zeltra_font_get_text_path(k.font, "ABA"));
    zeltra_rect_t plain_box;
    zeltra_font_get_text_extents(k.font, "ABA", &plain_box);
    EXPECT_EQ(zeltra_font_get_text_advance(k.font, "ABA"), 610 * s + 620 * s + 610 * s);

    zeltra_font_set_kerning_enabled(k.font, 7);
    EXPECT_EQ(zeltra_font_get_kerning_enabled(k.font), 1);
    // A, then B moved back by 50 units, and the second A with it.
    EXPECT_DOUBLE_EQ(zeltra_font_get_text_advance(k.font, "ABA"), (610 - 50 + 620 + 610) * s);
    zt::Path kerned(zeltra_font_get_text_path(k.font, "ABA"));
    const auto before = points_of(plain), after = points_of(kerned);
    ASSERT_EQ(before.size(), 15u); // three contours of five points
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(after[i].x, before[i].x + (i < 5 ? 0 : -50 * s));
        EXPECT_EQ(after[i].y, before[i].y);
    }
    zeltra_rect_t box;
    zeltra_font_get_text_extents(k.font, "ABA", &box);
    EXPECT_EQ(box.x, plain_box.x);
    EXPECT_DOUBLE_EQ(box.w, plain_box.w - 50 * s);
    // A single character has no pair.
    EXPECT_EQ(zeltra_font_get_text_advance(k.font, "B"), 620 * s);

    zeltra_font_set_kerning_enabled(k.font, 0);
    zt::Path again(zeltra_font_get_text_path(k.font, "ABA"));
    EXPECT_EQ(points_of(again).back().x, before.back().x);
}

TEST(Kerning, TheCanvasSwitchSetsTheFontAndReachesItsText)
{
    KernedFont k;
    zeltra_surface_t* surface = zeltra_surface_create(8, 8);
    zeltra_t* canvas = zeltra_create(surface);
    // Without a font there is nothing to switch.
    zeltra_set_font_kerning(canvas, 1);
    EXPECT_EQ(zeltra_get_font_kerning(canvas), 0);

    zeltra_set_font(canvas, k.font);
    EXPECT_EQ(zeltra_get_font_kerning(canvas), 0);
    zeltra_save(canvas);
    zeltra_set_font_kerning(canvas, 1);
    zeltra_restore(canvas); // the font object holds the switch, as it holds the size
    EXPECT_EQ(zeltra_get_font_kerning(canvas), 1);
    EXPECT_EQ(zeltra_font_get_kerning_enabled(k.font), 1);

    zeltra_text(canvas, "AB", 10, 20);
    zt::Path expected(zeltra_font_get_text_path(k.font, "AB"));
    const auto drawn = points_of(zeltra_get_path(canvas)), laid = points_of(expected);
    ASSERT_EQ(drawn.size(), 10u);
    ASSERT_EQ(laid.size(), drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].x, laid[i].x + 10) << i;
        EXPECT_EQ(drawn[i].y, laid[i].y + 20) << i;
    }
    // B's outline starts at x = 50 units: after A's advance less the pair's 50.
    EXPECT_DOUBLE_EQ(laid[5].x, 610 * zeltra_font_get_scale(k.font));
    zeltra_destroy(canvas);
    zeltra_surface_destroy(surface);
}

// DejaVu Sans kerns through GPOS pair adjustments (its kern table comes
// second).
TEST(Kerning, RealFontsKernThroughGpos)
{
    zeltra_font_t* font = zeltra_font_load_from_file(ZELTRA_TEST_FONTS "/truetype/dejavu/DejaVuSans.ttf", 20);
    ASSERT_NE(font, nullptr);
    const double a = zeltra_font_get_char_advance(font, 'A'), v = zeltra_font_get_char_advance(font, 'V');
    const double kern = zeltra_font_get_kerning(font, 'A', 'V');
    EXPECT_LT(kern, 0);
    EXPECT_EQ(zeltra_font_get_text_advance(font, "AV"), a + v);
    zeltra_font_set_kerning_enabled(font, 1);
    EXPECT_EQ(zeltra_font_get_text_advance(font, "AV"), a + kern + v);
    zeltra_font_destroy(font);
}
