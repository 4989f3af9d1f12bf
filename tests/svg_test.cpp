// zeltra-svg: documents of tests/data/svg render the recorded pixels on
// every target; hostile documents are refused with their reason; sizes,
// numbers, colours and the API's contracts.
#include "zeltra-svg.hpp"
#include "test_util.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const char* kOpen = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'";

std::string doc(const std::string& attributes, const std::string& body)
{
    return std::string(kOpen) + " " + attributes + ">" + body + "</svg>";
}

zeltra::Svg load(const std::string& text, zeltra_svg_error_t* error = nullptr)
{
    return zeltra::Svg::load(text, error);
}

zeltra_svg_error_t load_error(const std::string& text)
{
    zeltra_svg_error_t error = -1;
    zeltra::Svg svg = load(text, &error);
    EXPECT_EQ(!svg, error != zeltra_svg_error_none);
    return error;
}

// The one pixel of a document rendered at 1 x 1.
uint32_t one_pixel(const std::string& text)
{
    zeltra::Svg svg = load(text);
    if (!svg)
        return 0xdeadbeef;
    zeltra::Surface s = svg.render(1, 1, false);
    return zt::pixel(s.get(), 0, 0);
}

} // namespace

// Each file at its size (or a scaled one), hashed as the gallery is.
TEST(SvgFiles, RenderTheRecordedPixels)
{
    const struct {
        const char* file;
        int width, height;
        const char* hash;
    } cases[] = {
        {"shapes.svg", 48, 48, "1e5e6161199db84082c0de3f4a9e5f99eefcc1f463d7e6a5ddc6a5d27d2c84be"},
        {"path-grammar.svg", 48, 48, "a18bbfa57cf4670ad913fbcb9c5a68521eaf8d26e6c65d703074e4e7bd02fb36"},
        {"arcs.svg", 96, 96, "1cbe6b0fd5c62191248f775d2f55bc97402697947bf07b77725b22e63ce73495"},
        {"transforms.svg", 48, 48, "dc4fe57f7655cbaf16849f770ed248d58cc81031fe4d903526fef11d60ade868"},
        {"linear-gradient.svg", 48, 48, "b84ac05c74cb72c46d5386f1c7a58a29ef30083e03cdf49283eafdb202534dc9"},
        {"radial-gradient.svg", 48, 48, "590cc270305ebdc26184ef9cf9beda1f055ab7f7a6bee382cd49c496dc4a46bb"},
        {"clip-paths.svg", 48, 48, "687ec77b9df28197a137781db293aad9cc0535b03cce66c80736cc7075351397"},
        {"opacity-mask.svg", 48, 48, "5214f90bc6ca96d2b3a731289b2253537b6dcdc3a20580cc76f4f2a2d2d63a51"},
        {"use-symbol.svg", 48, 48, "15d48161344ddfa3a62ff5f11b479599b923ad8844b45864b8e796d0a2b890b7"},
        {"style-sheet.svg", 48, 48, "1892ec336040c011676df46a3bdf411efbcdc487757b88b98a51c40f1df6b2ad"},
        {"colours.svg", 48, 48, "888576a1d575b0809cdada90254f348831901e70a5c33bebe8c03f34d0d61603"},
        {"strokes.svg", 96, 96, "c2005f6da6c0eea18fdf8b92182ecf16390aed2562ca4e147f27565cc971390d"},
        {"viewports.svg", 64, 32, "74d42cc9db4bb9d52369f63e7dda3aa30c80bff83eb745f6a751b5b8121bc7f0"},
        {"skipped.svg", 24, 24, "b7596543defc67185e96d987ef4f82b60a97b36b56a85f8eed8e1ae61857b35f"},
    };
    for (const auto& c : cases) {
        zeltra_svg_error_t error;
        const std::string name = zt::data_path((std::string("svg/") + c.file).c_str());
        zeltra::Svg svg = zeltra::Svg::load_file(name.c_str(), &error);
        ASSERT_TRUE(svg) << c.file << ": " << zeltra::Svg::error_message(error);
        zeltra::Surface s = svg.render(c.width, c.height);
        ASSERT_TRUE(s);
        const std::string out = zt::out_path((std::string("svg-") + c.file + ".png").c_str());
        s.write_to_png(out.c_str());
        EXPECT_EQ(zt::surface_hash(s.get()), c.hash) << c.file << " on " << ZELTRA_TARGET_NAME;
    }
}

// Every limit refuses with its own reason; the documents just inside the
// nesting limit still load.
TEST(SvgLoad, RefusesHostileDocumentsWithTheirReason)
{
    auto nested = [](int depth) {
        std::string s = std::string(kOpen) + ">";
        for (int i = 1; i < depth; ++i)
            s += "<g>";
        for (int i = 1; i < depth; ++i)
            s += "</g>";
        return s + "</svg>";
    };
    // Ten uses of the level below at each of six levels: a million
    // rectangles from a kilobyte.
    std::string fan = "<defs><rect id='l0' width='1' height='1'/>";
    for (int level = 1; level <= 6; ++level) {
        fan += "<g id='l" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; ++i)
            fan += "<use href='#l" + std::to_string(level - 1) + "'/>";
        fan += "</g>";
    }
    fan += "</defs><use href='#l6'/>";
    // A chain of uses, each of the one before: nesting through references.
    auto chain = [](int length) {
        std::string s = "<defs><rect id='u0' width='1' height='1'/>";
        for (int i = 1; i < length; ++i)
            s += "<use id='u" + std::to_string(i) + "' href='#u" + std::to_string(i - 1) + "'/>";
        return s + "</defs><use href='#u" + std::to_string(length - 1) + "'/>";
    };
    std::string big(size_t(64) * 1024 * 1024 + 1, ' ');
    big.replace(0, 70, doc("", "").c_str());

    const struct {
        const char* name;
        std::string text;
        zeltra_svg_error_t error;
    } cases[] = {
        {"depth 256", nested(256), zeltra_svg_error_none},
        {"depth 257", nested(257), zeltra_svg_error_depth},
        {"uses 100 deep", doc("", chain(100)), zeltra_svg_error_none},
        {"uses 300 deep", doc("", chain(300)), zeltra_svg_error_depth},
        {"entity declaration",
         "<!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;'>]>" + doc("", "<g id='&b;'/>"),
         zeltra_svg_error_entity},
        {"use of itself", doc("", "<use id='u' href='#u'/>"), zeltra_svg_error_use_cycle},
        {"use of an ancestor", doc("", "<g id='g'><g><use xlink:href='#g'/></g></g>"), zeltra_svg_error_use_cycle},
        {"uses of each other", doc("", "<defs><g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g></defs><use href='#a'/>"),
         zeltra_svg_error_use_cycle},
        {"use of its symbol", doc("", "<symbol id='s'><use href='#s'/></symbol><use href='#s'/>"), zeltra_svg_error_use_cycle},
        {"a million rendered elements", doc("", fan), zeltra_svg_error_elements},
        {"over 64 MiB", big, zeltra_svg_error_too_large},
        {"UTF-16", std::string("\xff\xfe<\0s\0v\0g\0", 10), zeltra_svg_error_encoding},
        {"mismatched end tag", doc("", "<g></h>"), zeltra_svg_error_syntax},
        {"unknown entity", doc("", "<g id='&nbsp;'/>"), zeltra_svg_error_syntax},
        {"unclosed root", std::string(kOpen) + "><g/>", zeltra_svg_error_syntax},
        {"two roots", doc("", "") + "<svg/>", zeltra_svg_error_syntax},
        {"unquoted attribute", doc("", "<rect width=4/>"), zeltra_svg_error_syntax},
        {"no svg root", "<html xmlns='http://www.w3.org/2000/svg'/>", zeltra_svg_error_no_svg},
        {"foreign root", "<svg xmlns='http://example.org/'/>", zeltra_svg_error_no_svg},
        {"empty", "", zeltra_svg_error_syntax},
    };
    for (const auto& c : cases)
        EXPECT_EQ(load_error(c.text), c.error) << c.name;

    // Unused uses cost as much as drawn ones only where they are drawn: the
    // same fan without the final use loads.
    std::string unused = fan.substr(0, fan.size() - std::string("<use href='#l6'/>").size());
    EXPECT_EQ(load_error(doc("", unused)), zeltra_svg_error_none);

    zeltra_svg_error_t error = -1;
    EXPECT_EQ(zeltra_svg_load_from_memory(nullptr, 10, &error), nullptr);
    EXPECT_EQ(error, zeltra_svg_error_argument);
    EXPECT_EQ(zeltra_svg_load_from_memory("<svg/>", -1, &error), nullptr);
    EXPECT_EQ(error, zeltra_svg_error_argument);
    EXPECT_EQ(zeltra_svg_load_from_file(zt::out_path("no-such-file.svg").c_str(), &error), nullptr);
    EXPECT_EQ(error, zeltra_svg_error_file);
    // Each reason has its own words.
    std::vector<std::string> messages;
    for (int e = zeltra_svg_error_none; e <= zeltra_svg_error_no_svg + 1; ++e) {
        const std::string m = zeltra_svg_error_message(e);
        for (const std::string& other : messages)
            EXPECT_NE(m, other) << e;
        messages.push_back(m);
    }
    EXPECT_EQ(messages.back(), "unknown error");
}

// Numbers are read by the library's own decimal reader: exact where a
// double holds the value, correctly rounded for short decimals, clamped
// at 1e30 beyond, and the units convert at 96 px per inch.
TEST(SvgLoad, SizesReadNumbersAndUnits)
{
    const struct {
        const char* width;
        double expected;
    } cases[] = {
        {"1.5", 1.5},
        {"0.1", 0.1},
        {".3e1", 3},
        {"5.", 5},
        {"+7px", 7},
        {"1e2", 100},
        {"1E-2", 0.01},
        {"9007199254740993", 9007199254740992.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"1e31", 1e30},
        {"1e999999999", 1e30},
        {"1234567890123456789012345678901234567890", 1e30},
        {"1e-999999999", 0},
        {"-4", 0},
        {"12pt", 16},
        {"3pc", 48},
        {"1in", 96},
        {"2em", 32},
        {"25.4mm", 96},
        {"2.54cm", 96},
        {"50%", 10},
        {"junk", 20},
    };
    for (const auto& c : cases) {
        zeltra::Svg svg = load(doc(std::string("viewBox='0 0 20 30' width='") + c.width + "'", ""));
        ASSERT_TRUE(svg) << c.width;
        EXPECT_DOUBLE_EQ(svg.width(), c.expected) << c.width;
        EXPECT_EQ(svg.height(), 30) << c.width;
    }
    // Without a view box: 100 x 100; percentages of nothing are of that.
    zeltra::Svg plain = load(doc("height='25%'", ""));
    EXPECT_EQ(plain.width(), 100);
    EXPECT_EQ(plain.height(), 25);
    zeltra_rect_t box{-1, -1, -1, -1};
    EXPECT_FALSE(plain.view_box(&box));
    EXPECT_EQ(box.w, -1);
    zeltra::Svg boxed = load(doc("viewBox='-1,2.5 10e0 .5'", ""));
    ASSERT_TRUE(boxed.view_box(&box));
    EXPECT_EQ(box.x, -1);
    EXPECT_EQ(box.y, 2.5);
    EXPECT_EQ(box.w, 10);
    EXPECT_EQ(box.h, 0.5);
    // A view box without area is no view box.
    EXPECT_FALSE(load(doc("viewBox='0 0 0 10'", "")).view_box(&box));

    // Huge coordinates draw nothing and cost nothing: clamped numbers stay
    // finite through every product.
    zeltra::Svg huge = load(doc("width='4' height='4'", "<path d='M-1e999 0L1e999 1e999 0 1e999z' stroke='#000' "
                                                         "stroke-width='1e999'/><circle r='1e300' fill='red'/>"));
    ASSERT_TRUE(huge);
    zeltra::Surface s = huge.render(4, 4);
    ASSERT_TRUE(s);
}

// Colours in their CSS forms, on one pixel (premultiplied ARGB).
TEST(SvgStyle, ColoursOpacitiesAndTheCascade)
{
    const struct {
        const char* paint;
        const char* attributes;
        uint32_t pixel;
    } colours[] = {
        {"#f80", "", 0xffff8800u},
        {"#FF8000", "", 0xffff8000u},
        {"#ff800080", "", 0x80804000u},
        {"#f808", "", 0x88884800u},
        {"rgb(255, 128, 0)", "", 0xffff8000u},
        {"rgb(100%,50%,0%)", "", 0xffff8000u},
        {"rgba(255,0,0,0.5)", "", 0x80800000u},
        {"hsl(120, 100%, 50%)", "", 0xff00ff00u},
        {"LightGoldenRodYellow", "", 0xfffafad2u},
        {"yellowgreen", "", 0xff9acd32u},
        {"aliceblue", "", 0xfff0f8ffu},
        {"transparent", "", 0u},
        {"none", "", 0u},
        {"#12345", "", 0xff000000u},        // an invalid colour keeps the initial black
        {"url(#none) #00f", "", 0xff0000ffu}, // the fallback of a missing paint server
        {"url(#none)", "", 0u},
        {"#fff", "fill-opacity='0.5'", 0x7f7f7f7fu},
        {"#fff", "fill-opacity='50%' opacity='0.5'", 0x3f3f3f3fu},
        {"#fff", "style='fill:#000 ; fill-opacity : 1'", 0xff000000u},
    };
    for (const auto& c : colours) {
        const std::string rect = std::string("<rect width='1' height='1' fill='") + c.paint + "' " + c.attributes + "/>";
        EXPECT_EQ(one_pixel(doc("width='1' height='1'", rect)), c.pixel) << c.paint << " " << c.attributes;
    }

    // The cascade: presentation attribute < sheet (by specificity, then
    // order) < style="" < !important.
    const std::string sheet = "<style>@import url(x.css); rect{fill:#010101} .c{fill:#020202} rect.c{fill:#030303}"
                              " @media screen { rect { fill: #ff0000 } } #i{fill:#040404} g rect{fill:#ff0000}"
                              " .late{fill:#050505} .imp{fill:#060606!important}</style>";
    auto styled = [&](const std::string& attributes) {
        return one_pixel(doc("width='1' height='1'", sheet + "<rect width='1' height='1' fill='#ffffff' " + attributes + "/>"));
    };
    EXPECT_EQ(styled(""), 0xff010101u);
    EXPECT_EQ(styled("class='c'"), 0xff030303u);
    EXPECT_EQ(styled("class='c late'"), 0xff030303u) << "rect.c is more specific than .late";
    EXPECT_EQ(styled("class='late' id='i'"), 0xff040404u);
    EXPECT_EQ(styled("id='i' style='fill:#070707'"), 0xff070707u);
    EXPECT_EQ(styled("class='imp' style='fill:#070707'"), 0xff060606u);

    // currentColor: the document's colour, else the settable one.
    const std::string current = doc("width='1' height='1'", "<rect width='1' height='1' fill='currentColor'/>");
    zeltra::Svg svg = load(current);
    EXPECT_EQ(zt::pixel(svg.render(1, 1).get(), 0, 0), 0xff000000u);
    svg.set_current_color(zeltra::Color{0, 0, 1, 0.5});
    EXPECT_EQ(zt::pixel(svg.render(1, 1).get(), 0, 0), 0x7f00007fu);
    zeltra::Svg themed = load(doc("width='1' height='1'", "<style>.ColorScheme-Text{color:#ff0000}</style>"
                                  "<rect class='ColorScheme-Text' width='1' height='1' style='fill:currentColor'/>"));
    themed.set_current_color(zeltra::Color{0, 0, 1, 1});
    EXPECT_EQ(zt::pixel(themed.render(1, 1).get(), 0, 0), 0xffff0000u);
}

TEST(SvgApi, SkippedFeaturesAreNamed)
{
    EXPECT_STREQ(load(doc("", "<rect width='1' height='1'/>")).skipped(), "");
    zeltra::Svg svg = load(doc("", "<text>a</text><filter id='f'><feGaussianBlur/></filter><g filter='url(#f)'/>"
                                   "<pattern id='p'/><rect width='1' height='1' fill='url(#p)' marker-end='url(#m)'/>"
                                   "<marker id='m'/><image/><set/><script>alert(1)</script><foreignObject/><blink/>"));
    ASSERT_TRUE(svg);
    EXPECT_STREQ(svg.skipped(),
                 "text, filter, marker, image, pattern, animation, script, foreignObject, unknown elements");
}

// Drawing onto a canvas under its matrix gives the same pixels as the
// surface of that size; sizes follow the aspect; the canvas state is kept.
TEST(SvgApi, RenderOntoACanvasAndIntoSurfaces)
{
    const std::string name = zt::data_path("svg/shapes.svg");
    zeltra::Svg svg = zeltra::Svg::load_file(name.c_str());
    ASSERT_TRUE(svg);
    zeltra::Surface direct = svg.render(96, 96);

    zeltra::Surface target(96, 96);
    zeltra::Canvas canvas(target);
    canvas.scale(2, 2);
    canvas.set_source_rgb(1, 0, 0);
    canvas.set_operator(zeltra_operator_dst_out);
    canvas.set_opacity(0.5);
    svg.render(canvas);
    EXPECT_EQ(zt::surface_hash(target.get()), zt::surface_hash(direct.get()));
    EXPECT_EQ(canvas.get_operator(), zeltra_operator_dst_out);
    EXPECT_EQ(canvas.get_opacity(), 0.5);
    zeltra_matrix_t m;
    zeltra_get_matrix(canvas.get(), &m);
    EXPECT_EQ(m.m00, 2);
    const zeltra_color_t* source = zeltra_paint_get_color(zeltra_get_source(canvas.get()));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->r, 1);

    zeltra::Svg wide = load(doc("width='40' height='20'", "<rect width='40' height='20' fill='#00f'/>"));
    const struct {
        int w, h;
        bool keep;
        int out_w, out_h;
        uint32_t corner, centre;
    } sizes[] = {
        {0, 0, true, 40, 20, 0xff0000ff, 0xff0000ff},
        {80, 0, true, 80, 40, 0xff0000ff, 0xff0000ff},
        {0, 5, true, 10, 5, 0xff0000ff, 0xff0000ff},
        {20, 20, true, 20, 20, 0, 0xff0000ff},   // centred: empty bands above and below
        {20, 20, false, 20, 20, 0xff0000ff, 0xff0000ff},
    };
    for (const auto& c : sizes) {
        zeltra::Surface s = wide.render(c.w, c.h, c.keep);
        ASSERT_TRUE(s);
        EXPECT_EQ(s.width(), c.out_w);
        EXPECT_EQ(s.height(), c.out_h);
        EXPECT_EQ(zt::pixel(s.get(), 0, 0), c.corner) << c.w << "x" << c.h;
        EXPECT_EQ(zt::pixel(s.get(), s.width() / 2, s.height() / 2), c.centre) << c.w << "x" << c.h;
    }
    EXPECT_FALSE(wide.render(16385, 10));

    // Counted like the core's objects.
    EXPECT_EQ(zeltra_svg_get_reference_count(wide.get()), 1);
    {
        zeltra::Svg copy = wide;
        EXPECT_EQ(zeltra_svg_get_reference_count(wide.get()), 2);
    }
    zt::expect_counted(wide.get(), zeltra_svg_reference, zeltra_svg_destroy, zeltra_svg_get_reference_count);
    EXPECT_EQ(zeltra_svg_get_reference_count(wide.get()), 1);
}

// Paths are UTF-8 on every system (on Windows too).
TEST(SvgApi, LoadsFilesByUtf8Names)
{
    const std::string name = zt::out_path("ic\xc3\xb4ne-\xe4\xb8\xad.svg");
    const std::string text = doc("width='3' height='2'", "");
#ifdef _WIN32
    // The test writes the file through the same conversion the library uses.
    wchar_t wide[512];
    MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide, 512);
    FILE* f = _wfopen(wide, L"wb");
#else
    FILE* f = fopen(name.c_str(), "wb");
#endif
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    zeltra_svg_error_t error;
    zeltra::Svg svg = zeltra::Svg::load_file(name.c_str(), &error);
    ASSERT_TRUE(svg) << zeltra::Svg::error_message(error);
    EXPECT_EQ(svg.width(), 3);
}

// Layers (group opacity, clip surfaces, masks) are paid in pixels of the
// canvas's clip box: past 2^28 pixels in one render, layered elements are
// no longer drawn, so that a small document cannot mean hours of work on a
// large canvas.
TEST(SvgRender, LayersStopAtTheirPixelBudget)
{
    std::string body;
    for (int i = 0; i < 20; ++i)
        body += "<g opacity='0.5'><rect x='" + std::to_string(i) + "' width='1' height='1' fill='#fff'/></g>";
    zeltra::Svg svg = load(doc("width='20' height='1'", body));
    ASSERT_TRUE(svg);
    // 4096 x 4096 is 2^24 pixels a layer: sixteen of them fit.
    zeltra::Surface s = svg.render(4096 * 20, 4096, false);
    ASSERT_FALSE(s) << "wider than 16384: refused";
    zeltra::Surface target(4096, 4096);
    zeltra::Canvas canvas(target);
    canvas.scale(4096.0 / 20, 4096);
    svg.render(canvas);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(zt::pixel(target.get(), int(4096.0 / 20 * i + 100), 2000), i < 16 ? 0x7f7f7f7fu : 0u) << i;
}

// Rendering never changes a document: threads may draw one at once.
TEST(SvgRender, ThreadsShareADocument)
{
    const std::string name = zt::data_path("svg/opacity-mask.svg");
    zeltra::Svg svg = zeltra::Svg::load_file(name.c_str());
    ASSERT_TRUE(svg);
    const std::string expected = zt::surface_hash(svg.render(40, 40).get());
    std::string hashes[4];
    std::vector<std::thread> threads;
    for (std::string& h : hashes)
        threads.emplace_back([&svg, &h] {
            for (int i = 0; i < 8; ++i)
                h = zt::surface_hash(svg.render(40, 40).get());
        });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& h : hashes)
        EXPECT_EQ(h, expected);
}
